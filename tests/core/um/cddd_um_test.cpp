// The printer's model kept for the process: lent again while its files and
// the printer's registry records stand, read anew when either changed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/coreplat.h"
#include "core/kvlib.h"
#include "dma.h"
#include "tests/core/devmode_fixture.h"
#include "win/host.h"
#include "win/kernel/hostpath.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kFaxDriver[] = u"Orvu F550";
constexpr char16_t kFaxPrinter[] = u"F550";
constexpr char16_t kFaxModel[] = u"Orvu C550 Fax";

class CdddCache : public devmodetest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    // The fax model of the same printer, as a second driver and printer.
    HostSetRunAsSystem(TRUE);
    std::u16string deps = u"ORVUF55L.DDD";
    deps.push_back(0);
    deps += u"ORVUC5R.DLL";
    deps.push_back(0);
    HOST_DRIVER_W d{};
    d.pName = kFaxDriver;
    d.sourceDir = ORVU_SAMPLE_MODELS;
    d.pDataFile = u"ORVUF550.DDD";
    d.pDependentFiles = deps.c_str();
    bool ok = HostInstallDriver(&d) && HostSpoolAddPrinter(kFaxPrinter, u"LPT2:", kFaxDriver);
    HostSetRunAsSystem(FALSE);
    ASSERT_TRUE(ok) << GetLastError();
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kFaxPrinter), &fax_, nullptr));
    cddd_Close(sample_);
    sample_ = nullptr;
    Settle();
  }
  void TearDown() override {
    if (fax_) ClosePrinter(fax_);
    ModelTest::TearDown();
  }

  // A parse is kept only once its files are older than the file clock's
  // tick: a change made while they were read must not look like them.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  static std::u16string ModelOf(HANDLE printer) {
    PFINFO f = cddd_Open(printer);
    if (!f) return u"(none)";
    LPWSTR name = cdddGetModelName(f, nullptr);
    std::u16string s = name ? name : u"(no name)";
    free(name);
    cddd_Close(f);
    return s;
  }

  std::string Unix(const char16_t *file) {
    char buf[4096];
    EXPECT_TRUE(HostPathToUnix(sampleprinter::InDriverDir(file).c_str(), buf, sizeof buf));
    return buf;
  }

  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The model file of the same size, its model now "Orvu D550 PCL XL".
  static void RenameInPlace(const std::string &model, std::string bytes) {
    size_t at = bytes.find("C550 PCL XL");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'D';
    std::fstream out(model, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  HANDLE fax_ = nullptr;
};

TEST_F(CdddCache, AClosedHandleIsLentAgainAndTwoHeldAtOnceAreTwo) {
  PFINFO first = cddd_Open(printer_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cddd_Close(first), 1);
  PFINFO again = cddd_Open(printer_);
  EXPECT_EQ(again, first) << "the parse was not kept";
  // Held together, two callers never share one (the reader moves inside it).
  PFINFO second = cddd_Open(printer_);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, again);
  EXPECT_EQ(cddd_Close(second), 1);
  EXPECT_EQ(cddd_Close(again), 1);
}

TEST_F(CdddCache, TwoPrintersOfTwoModelsStayApart) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL") << round;
    EXPECT_EQ(ModelOf(fax_), kFaxModel) << round;
  }
  // Both held at once, each kept back to its own printer.
  PFINFO a = cddd_Open(printer_), b = cddd_Open(fax_);
  ASSERT_TRUE(a && b);
  cddd_Close(b);
  cddd_Close(a);
  EXPECT_EQ(ModelOf(fax_), kFaxModel);
  EXPECT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
}

// The installed model file changed on disk after a parse was kept.
TEST_F(CdddCache, AModelFileChangedOnDiskIsReadAgain) {
  const std::string model = Unix(u"ORVUC550.DDD"), linked = Unix(u"ORVUC55L.DDD");
  const std::string faxModel = Unix(u"ORVUF550.DDD");
  const std::string original = Read(model), originalLinked = Read(linked);
  struct Case {
    const char *what;
    std::function<void()> change;
    std::u16string expect;
  } cases[] = {
      {"replaced by another file", [&] {
         fs::copy_file(faxModel, model + ".new", fs::copy_options::overwrite_existing);
         fs::rename(model + ".new", model);
       }, kFaxModel},
      {"rewritten in place, same size", [&] { RenameInPlace(model, original); }, u"Orvu D550 PCL XL"},
      {"rewritten in place by another process", [&] {
         pid_t pid = fork();
         ASSERT_GE(pid, 0);
         if (pid == 0) {
           RenameInPlace(model, original);
           _exit(0);
         }
         int status = 0;
         ASSERT_EQ(pid, waitpid(pid, &status, 0));
       }, u"Orvu D550 PCL XL"},
      {"its linked file removed", [&] { fs::remove(linked); }, u"(none)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
    c.change();
    EXPECT_EQ(ModelOf(printer_), c.expect);
    std::ofstream(model, std::ios::binary | std::ios::trunc) << original;
    std::ofstream(linked, std::ios::binary | std::ios::trunc) << originalLinked;
    Settle();
  }
}

// The driver's folder swapped for another whose files are as old, each
// time a watch over the model file is made: whatever was read between two
// swaps, what is lent afterwards is the model in place.
int g_swaps = 0;
std::string g_model, g_other;

void SwapDriverFolder() {
  const std::string dir = fs::path(g_model).parent_path().string();
  fs::rename(dir, dir + ".away");
  fs::rename(g_other, dir);
  fs::rename(dir + ".away", g_other);
  ++g_swaps;
}

TEST_F(CdddCache, AFolderSwappedWhileTheModelIsReadIsSeen) {
  g_model = Unix(u"ORVUC550.DDD");
  g_other = fs::path(g_model).parent_path().string() + ".other";
  fs::copy(fs::path(g_model).parent_path(), g_other, fs::copy_options::recursive);
  fs::copy_file(Unix(u"ORVUF550.DDD"), g_other + "/ORVUC550.DDD", fs::copy_options::overwrite_existing);
  // A kept parse of the sample's, made stale, and every file settled.
  ASSERT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
  fs::last_write_time(g_model, fs::file_time_type::clock::now());
  Settle();
  g_swaps = 0;
  host::PathWatchOnResolved([](const std::string &upath, int look) {
    if (upath == g_model && look == 0) SwapDriverFolder();
  });
  const std::string read = host::Utf16ToUtf8(ModelOf(printer_).c_str());
  host::PathWatchOnResolved(nullptr);
  ASSERT_GT(g_swaps, 0);
  EXPECT_EQ(ModelOf(printer_), g_swaps % 2 ? kFaxModel : u"Orvu C550 PCL XL")
      << "read " << read << " across " << g_swaps << " swaps";
  if (g_swaps % 2) SwapDriverFolder();
  EXPECT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
}

TEST_F(CdddCache, APreConfigurationFileAddedOrRemovedIsSeen) {
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->preconfig, nullptr);
  cddd_Close(f);
  const std::string cfg = Unix(u"ORVUC55L.cfg");
  fs::copy_file(std::string(ORVU_SAMPLE_PRECONFIG) + "/ORVUC55L.cfg", cfg);
  f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->preconfig, nullptr);
  cddd_Close(f);
  Settle();
  ASSERT_NE((f = cddd_Open(printer_)), nullptr);
  cddd_Close(f);
  fs::remove(cfg);
  f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->preconfig, nullptr);
  cddd_Close(f);
}

// What the registry says of the printer's driver, changed after a parse was kept.
TEST_F(CdddCache, APrinterDriverChangedInTheRegistryIsSeen) {
  const std::u16string print = u"SYSTEM\\CurrentControlSet\\Control\\Print\\";
  const std::u16string printer = print + u"Printers\\" + sampleprinter::kPrinter;
  const std::u16string driver = print + u"Environments\\Windows x64\\Drivers\\Version-3\\" + sampleprinter::kDriver;
  struct Case {
    std::u16string key;
    const char16_t *value, *changed, *original;
  } cases[] = {
      {printer, u"Printer Driver", kFaxDriver, sampleprinter::kDriver},
      {driver, u"Data File", u"ORVUF550.DDD", u"ORVUC550.DDD"},
  };
  auto set = [](const std::u16string &key, const char16_t *name, const std::u16string &text) {
    HostSetRunAsSystem(TRUE);
    HKEY k = nullptr;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k);
    if (!e) e = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                               DWORD((text.size() + 1) * sizeof(WCHAR)));
    if (k) RegCloseKey(k);
    HostSetRunAsSystem(FALSE);
    return e;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
    ASSERT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
    ASSERT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
    ASSERT_EQ(set(c.key, c.value, c.changed), ERROR_SUCCESS);
    EXPECT_EQ(ModelOf(printer_), kFaxModel);
    ASSERT_EQ(set(c.key, c.value, c.original), ERROR_SUCCESS);
    EXPECT_EQ(ModelOf(printer_), u"Orvu C550 PCL XL");
  }
}

// The user interface and the renderer ask in parallel: each caller gets a
// handle of its own printer's model, never one another caller holds.
TEST_F(CdddCache, ThreadsOpeningBothPrintersGetTheirOwnModel) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      HANDLE p = t % 2 ? fax_ : printer_;
      const char16_t *expect = t % 2 ? kFaxModel : u"Orvu C550 PCL XL";
      for (int i = 0; i < 50; ++i) {
        PFINFO f = cddd_Open(p);
        LPWSTR name = f ? cdddGetModelName(f, nullptr) : nullptr;
        // Reading moves the handle's own cursor: shared, the reads would tangle.
        ULONG_PTR v = 0;
        WORD type = 0;
        if (!name || std::u16string(name) != expect || !cdddGetDefaultDataInfo(f, 0x0007, &v, &type, nullptr))
          ++wrong[size_t(t)];
        free(name);
        cddd_Close(f);
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The defaults of a printer, built once and handed out again: each time the
// same bytes as a build over a parse of the same files that is not kept,
// whichever input changed in between.
class KeptDefaults : public CdddCache {
 protected:
  struct Blocks {
    std::vector<BYTE> dm, pd;
    int result = -1;
    bool operator==(const Blocks &o) const { return dm == o.dm && pd == o.pd && result == o.result; }
  };
  enum Which { kBoth, kDevmode, kPrinterData };

  // The defaults over a handle, which is then closed; kept: whether the
  // handle is one the cache lent.
  static Blocks Built(PFINFO f, bool kept, const char16_t *device, Which which) {
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    EXPECT_EQ(cdddKeptSerial(f) != 0, kept);
    Blocks b;
    b.dm.assign(VRD_FULL_SIZE, 0xCC);
    b.pd.assign(DDM_PRINTERDATA_SIZE, 0xCC);
    b.result = cdm_SetDefaultDevmode(f, which == kPrinterData ? nullptr : b.dm.data(),
                                     which == kDevmode ? nullptr : b.pd.data(), device);
    cddd_Close(f);
    return b;
  }
  // Through the printer's kept model, as every entry point asks.
  Blocks Kept(const char16_t *device = u"C550", Which which = kBoth, HANDLE printer = nullptr) {
    return Built(cddd_Open(printer ? printer : printer_), true, device, which);
  }
  // Over the same files opened by path: never kept, built anew.
  static Blocks Fresh(const char16_t *device = u"C550", Which which = kBoth,
                      const char16_t *file = u"ORVUC550.DDD") {
    return Built(cddd_OpenPath(sampleprinter::InDriverDir(file).c_str()), false, device, which);
  }
};

// The settings DLL's own writer, but the copies written one higher.
PFN_DMA_SETVALUE g_realSet = nullptr;
WORD CopiesOneHigher(WORD id, void *dm, void *pd, WORD type, DWORD size, const void *value) {
  if (id == 0x000C && size == 2) {
    SHORT v = 0;
    memcpy(&v, value, 2);
    ++v;
    return g_realSet(id, dm, pd, type, size, &v);
  }
  return g_realSet(id, dm, pd, type, size, value);
}

TEST_F(KeptDefaults, EachInputTheyAreMadeOfIsSeen) {
  const Blocks original = Fresh();
  ASSERT_EQ(original.result, 1);
  const std::string model = Unix(u"ORVUC550.DDD"), cfg = Unix(u"ORVUC55L.cfg");
  const std::string bytes = Read(model);
  struct Case {
    const char *what;
    std::function<void()> change, undo;
    std::function<Blocks()> expect;  // built anew under the change
    const char16_t *device;
    Which which;
  } cases[] = {
      {"another device name", [] {}, [] {}, [] { return Fresh(u"Other"); }, u"Other", kBoth},
      {"the DEVMODE alone", [] {}, [] {}, [] { return Fresh(u"C550", kDevmode); }, u"C550", kDevmode},
      {"the printer data alone", [] {}, [] {}, [] { return Fresh(u"C550", kPrinterData); }, u"C550", kPrinterData},
      {"the model rewritten in place", [&] { RenameInPlace(model, bytes); },
       [&] { std::ofstream(model, std::ios::binary | std::ios::trunc) << bytes; }, [] { return Fresh(); }, u"C550",
       kBoth},
      {"a pre-configuration added",
       [&] { fs::copy_file(std::string(ORVU_SAMPLE_PRECONFIG) + "/ORVUC55L.cfg", cfg); },
       [&] { fs::remove(cfg); }, [] { return Fresh(); }, u"C550", kBoth},
      {"the stand-in's own resource file",
       [&] {
         // Beside the deliverables, as its own string names it.
         fs::copy_file(ORVU_SAMPLE_MODELS "/../../bin/cdmres.zrs", Unix(u"cdmres.zrs"));
         resource_finishToUse();
         resource_startToUse(module_, nullptr);
         ASSERT_NE(resource_get_hInstance(), nullptr);
       },
       [] {
         resource_finishToUse();
         resource_startToUse(nullptr, sampleprinter::InDriverDir(u"orvuui.dll").c_str());
       },
       [] { return Fresh(); }, u"C550", kBoth},
      {"a user of a Letter country",
       [] {
         HostSetUserLocale(0x0409);
         kvlib_ForgetLocaleDefaults();
       },
       [] {
         HostSetUserLocale(0x0407);
         kvlib_ForgetLocaleDefaults();
       },
       [] { return Fresh(); }, u"C550", kBoth},
      {"the settings DLL bound anew",
       [] {
         g_realSet = reinterpret_cast<PFN_DMA_SETVALUE>(corePlat_SettingsEntry("dma_SetValue"));
         ASSERT_NE(g_realSet, nullptr);
         ddm_AccessBindDirect(reinterpret_cast<PFN_DMA_GETVALUE>(corePlat_SettingsEntry("dma_GetValue")),
                              CopiesOneHigher);
       },
       [] { ddm_AccessBindDirect(nullptr, nullptr); }, [] { return Fresh(); }, u"C550", kBoth},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Kept(), original);
    ASSERT_EQ(Kept(), original);
    c.change();
    Settle();  // a parse of files just changed is not kept
    const Blocks expect = c.expect();
    EXPECT_FALSE(expect == original) << "the change changes nothing: the case shows nothing";
    EXPECT_EQ(Kept(c.device, c.which), expect);
    EXPECT_EQ(Kept(c.device, c.which), expect);
    c.undo();
    Settle();
    EXPECT_EQ(Kept(), original);
  }
}

// Threads of two printers of two models ask at once: each gets its own
// printer's defaults, as a build of its own would give.
TEST_F(KeptDefaults, ThreadsGetTheirPrintersOwn) {
  const Blocks sample = Fresh(), fax = Fresh(u"C550", kBoth, u"ORVUF550.DDD");
  ASSERT_FALSE(sample == fax);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i)
        if (!(Kept(u"C550", kBoth, t % 2 ? fax_ : printer_) == (t % 2 ? fax : sample))) ++wrong[size_t(t)];
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
