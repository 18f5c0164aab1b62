// The printer records, their driver data and the forms list the spooler
// keeps between calls: every change to what they were read from is seen at
// the next call, whoever made it (this process, another one, a new registry).
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// Checks that answers already read once do not go stale when the registry behind them changes. The
// table-driven tests read a value twice, apply a change and compare the next read with the wanted
// text; their cases run in order and build on each other's results. Changes come from spooler
// calls, direct registry writes or a forked child, while reads mostly go through the handle the
// fixture opened beforehand. Small helpers flatten a record into one string, so a failed read is
// compared like any other answer.
constexpr const char16_t *kOffice = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office";
constexpr const char16_t *kForms = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";

// Runs f in a child process (its own registry connection); true when the
// child reports success.
bool InAnotherProcess(const std::function<bool()> &f) {
  pid_t pid = fork();
  // _exit ends the child without running destructors or exit handlers, so it cannot tear down the
  // fixture it shares a copy of. Whatever f changes in memory is lost with the child; only the
  // exit code and outside effects such as registry writes reach the parent.
  if (pid == 0) _exit(f() ? 0 : 1);
  int status = 0;
  // Waiting here means the child's change is complete before the parent reads again. A failed
  // fork, a failed wait and a child killed by a signal all count as false.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes as the spooler does (the machine keys are the system's).
LONG SetMachineString(const char16_t *path, const char16_t *value, const std::u16string &s) {
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &k);
  if (rc == ERROR_SUCCESS) {
    // The size is in bytes and includes the terminating null: "FILE:" is 6 units, so 12 bytes.
    rc = RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(s.c_str()),
                        DWORD((s.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
  }
  // Reached on success and failure alike. It sets FALSE and does not restore an earlier value, so
  // a caller already running as system would lose that here.
  HostSetRunAsSystem(FALSE);
  return rc;
}

// Opens the key without creating it, so a missing key returns the open's error and a missing value
// the delete's.
LONG DeleteMachineValue(const char16_t *path, const char16_t *value) {
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &k);
  if (rc == ERROR_SUCCESS) {
    rc = RegDeleteValueW(k, value);
    RegCloseKey(k);
  }
  HostSetRunAsSystem(FALSE);
  return rc;
}

class KeptRecords : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    ASSERT_TRUE(HostSpoolAddPrinter(u"Office", u"LPT1:", u"Orvu C550"));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h_, nullptr));
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, and then the handle may still be null.
    if (h_) ClosePrinter(h_);
    HostSpoolReset();
  }
  // The printer's port and comment as GetPrinterW gives them, "error" when
  // it fails. Asked until the buffer fits: another thread may change it.
  static std::u16string Port(HANDLE h) {
    std::vector<BYTE> buf;
    // The first round has an empty buffer and serves to learn the size. If the record grows
    // between two calls, the next round takes the new size; after eight rounds it gives up.
    for (int tries = 0; tries < 8; ++tries) {
      DWORD need = 0;
      if (GetPrinterW(h, 2, buf.data(), DWORD(buf.size()), &need)) {
        const auto *pi = reinterpret_cast<const PRINTER_INFO_2W *>(buf.data());
        // Port and comment are joined by a bar, and a null string counts as empty: port FILE:
        // without a comment gives "FILE:|".
        return std::u16string(pi->pPortName ? pi->pPortName : u"") + u"|" + (pi->pComment ? pi->pComment : u"");
      }
      // Any error other than lack of space ends the loop, which is how a deleted printer becomes
      // "error".
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      buf.assign(need, 0);
    }
    return u"error";
  }
  // The user forms' names and widths' last digits as EnumFormsW lists them.
  static std::u16string UserForms(HANDLE h) {
    std::vector<BYTE> buf;
    for (int tries = 0; tries < 8; ++tries) {
      DWORD need = 0, n = 0;
      if (EnumFormsW(h, 1, buf.data(), DWORD(buf.size()), &need, &n)) {
        std::u16string out;
        const auto *f = reinterpret_cast<const FORM_INFO_1W *>(buf.data());
        // Forms without the user flag are skipped, so the result is empty until a test adds one. A
        // width of 1001 gives "Mine=1;", which is why the tests use widths that differ in the last
        // digit.
        for (DWORD i = 0; i < n; ++i)
          if (f[i].Flags == FORM_USER)
            out += std::u16string(f[i].pName) + u"=" + std::u16string(1, char16_t(u'0' + f[i].Size.cx % 10)) + u";";
        return out;
      }
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      buf.assign(need, 0);
    }
    return u"error";
  }
  static BOOL AddForm(HANDLE h, const char16_t *name, LONG cx) {
    // The printable area covers the whole sheet, and the height is fixed because the tests tell
    // forms apart by width.
    FORM_INFO_1W fi{FORM_USER, const_cast<LPWSTR>(name), {cx, 1000}, {0, 0, cx, 1000}};
    return AddFormW(h, 1, reinterpret_cast<LPBYTE>(&fi));
  }
  HANDLE h_ = nullptr;
};

// Each change is made after the record was read (and read again, so the
// second answer came from what was kept), then the record is asked for.
TEST_F(KeptRecords, APrinterRecordSeesEveryChange) {
  // The order matters: the second case still expects the port written by the first, and the third
  // loses the child's comment because the printer was created anew.
  struct Case {
    const char *what;
    std::function<bool()> change;
    std::u16string want;
  } cases[] = {
      {"this process's write", [] { return SetMachineString(kOffice, u"Port", u"FILE:") == ERROR_SUCCESS; },
       u"FILE:|"},
      {"another process's write",
       [] {
         return InAnotherProcess([] { return SetMachineString(kOffice, u"Description", u"by the child") == 0; });
       },
       u"FILE:|by the child"},
      {"another process deletes and adds it again",
       [] {
         // The parent's handle stays open through the delete and the add, and must then show the
         // new record.
         return InAnotherProcess([] {
           return HostDeletePrinter(u"Office") && HostSpoolAddPrinter(u"Office", u"COM2:", u"Orvu C550");
         });
       },
       u"COM2:|"},
      {"this process deletes it", [] { return HostDeletePrinter(u"Office") != FALSE; }, u"error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string before = Port(h_);
    // A second equal read makes sure that the change below meets a record that has already been
    // kept.
    ASSERT_EQ(Port(h_), before);
    ASSERT_TRUE(c.change());
    EXPECT_EQ(Port(h_), c.want);
  }
  HANDLE again = nullptr;
  SetLastError(0);
  // The handle's failure is not enough: opening by name must fail too, here with another letter
  // case.
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"OFFICE"), &again, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

// The driver's values under the printer, read whole and kept the same way.
TEST_F(KeptRecords, PrinterDataSeesEveryChange) {
  HostSetUser(u"admin", TRUE);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  // Writing goes through this handle, opened with full access, while reading stays on h_, so a
  // change made through one handle must show through another.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &admin, &all));
  auto value = [&] {
    WCHAR buf[32] = {};
    DWORD type = 0, need = 0;
    DWORD rc = GetPrinterDataW(h_, const_cast<LPWSTR>(u"Model"), &type, reinterpret_cast<LPBYTE>(buf), sizeof buf,
                               &need);
    // A failure becomes text with the last digit of its code, so 2 gives "rc 2". The value is
    // absent before the first case, so a failed read is compared twice there as well.
    return rc ? u"rc " + std::u16string(1, char16_t(u'0' + rc % 10)) : std::u16string(buf);
  };
  auto set = [](HANDLE h, const char16_t *v) {
    // The length counts the terminating null: "first" is sent as 6 units, 12 bytes.
    return SetPrinterDataW(h, const_cast<LPWSTR>(u"Model"), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t *>(v)),
                           DWORD((std::char_traits<char16_t>::length(v) + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  };
  struct Case {
    const char *what;
    std::function<bool()> change;
    std::u16string want;
  } cases[] = {
      {"this process sets it", [&] { return set(admin, u"first"); }, u"first"},
      {"this process sets it again", [&] { return set(admin, u"second"); }, u"second"},
      {"another process sets it", [&] { return InAnotherProcess([&] { return set(admin, u"theirs"); }); }, u"theirs"},
      {"another process removes it",
       [&] {
         return InAnotherProcess([&] { return DeletePrinterDataW(admin, const_cast<LPWSTR>(u"Model")) == 0; });
       },
       u"rc 2"},  // ERROR_FILE_NOT_FOUND: the port has no monitor to ask
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string before = value();
    ASSERT_EQ(value(), before);
    ASSERT_TRUE(c.change());
    EXPECT_EQ(value(), c.want);
  }
  ClosePrinter(admin);
}

// A driver's record, asked for at every look at the printer's model.
TEST_F(KeptRecords, ADriverRecordSeesEveryChange) {
  const std::string src = RootDir() + "/src";
  std::filesystem::create_directories(src);
  for (const char *f : {"a.ddd", "b.ddd", "ui.so", "km.so"}) {
    std::ofstream(src + "/" + f) << f;
  }
  HOST_DRIVER_W d{};
  d.pName = u"Orvu C550";
  // The structure borrows this pointer, so src has to live until the install in the first case has
  // run.
  d.sourceDir = src.c_str();
  d.pDriverPath = u"km.dll";
  d.pDataFile = u"a.ddd";
  d.pConfigFile = u"ui.dll";
  auto data = [&] {
    DWORD need = 0;
    GetPrinterDriverW(h_, nullptr, 2, nullptr, 0, &need);
    // The extra byte keeps the buffer from being empty when the first call reports no size, as it
    // may before a driver is installed.
    std::vector<BYTE> buf(need + 1);
    if (!GetPrinterDriverW(h_, nullptr, 2, buf.data(), DWORD(buf.size()), &need)) return std::u16string(u"error");
    const auto *di = reinterpret_cast<const DRIVER_INFO_2W *>(buf.data());
    std::u16string path = di->pDataFile ? di->pDataFile : u"";
    // Keeps what follows the last backslash. Without one, rfind gives npos, adding 1 wraps to 0
    // and the whole string is returned.
    return path.substr(path.rfind(u'\\') + 1);
  };
  // The last part of the key must match the driver name given to the printer in SetUp, or the
  // child would write to a record the printer does not use.
  constexpr const char16_t *kDriver =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Orvu C550";
  struct Case {
    const char *what;
    std::function<bool()> change;
    std::u16string want;
  } cases[] = {
      {"this process installs it", [&] { return HostInstallDriver(&d) != FALSE; }, u"a.ddd"},
      {"another process changes it",
       [&] { return InAnotherProcess([&] { return SetMachineString(kDriver, u"Data File", u"b.ddd") == 0; }); },
       u"b.ddd"},
  };
  // The printer names its driver before that is installed, so the lookup has to fail first; that
  // failure must not outlive the install.
  ASSERT_EQ(data(), u"error");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string before = data();
    ASSERT_EQ(data(), before);
    ASSERT_TRUE(c.change()) << GetLastError();
    EXPECT_EQ(data(), c.want);
  }
}

// A record kept from one registry is not another registry's.
TEST_F(KeptRecords, ANewRootHasItsOwnPrinters) {
  ASSERT_EQ(Port(h_), u"LPT1:|");
  hosttest::TempRoot other;
  // h_ stays open across the switch and is not used again until the first root is back.
  ASSERT_TRUE(HostSetRoot(other.dir().c_str()));
  HANDLE h = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  // The same name with another port shows which registry an answer came from.
  ASSERT_TRUE(HostSpoolAddPrinter(u"Office", u"COM1:", u"Orvu C550"));
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"office"), &h, nullptr));
  EXPECT_EQ(Port(h), u"COM1:|");
  ClosePrinter(h);
  // The first root returns before other is destroyed at the end of the test, and TearDown then
  // works on the root the printer was made in.
  ASSERT_TRUE(HostSetRoot(RootDir().c_str()));
  EXPECT_EQ(Port(h_), u"LPT1:|");
}

TEST_F(KeptRecords, TheFormsListSeesEveryChange) {
  HostSetUser(u"admin", TRUE);
  struct Case {
    const char *what;
    std::function<bool(HANDLE)> change;
    std::u16string want;
  } cases[] = {
      {"this process adds one", [](HANDLE h) { return AddForm(h, u"Mine", 1001) != FALSE; }, u"Mine=1;"},
      {"this process changes it",
       [](HANDLE h) {
         FORM_INFO_1W fi{FORM_USER, const_cast<LPWSTR>(u"Mine"), {1002, 1000}, {0, 0, 1002, 1000}};
         return SetFormW(h, const_cast<LPWSTR>(u"Mine"), 1, reinterpret_cast<LPBYTE>(&fi)) != FALSE;
       },
       u"Mine=2;"},
      {"another process adds one",
       [](HANDLE h) { return InAnotherProcess([h] { return AddForm(h, u"Theirs", 1003) != FALSE; }); },
       u"Mine=2;Theirs=3;"},
      {"another process removes one",
       [](HANDLE) { return InAnotherProcess([] { return DeleteMachineValue(kForms, u"Mine") == ERROR_SUCCESS; }); },
       u"Theirs=3;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string before = UserForms(h_);
    ASSERT_EQ(UserForms(h_), before);
    ASSERT_TRUE(c.change(h_));
    EXPECT_EQ(UserForms(h_), c.want);
  }
  DWORD need = 0;
  // Lookup by name must agree with the list: the removed form is gone from both.
  EXPECT_FALSE(GetFormW(h_, const_cast<LPWSTR>(u"Mine"), 1, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FORM_NAME));
}

// Readers in parallel with a writer: each answer is one the writer made,
// and once it is done every reader sees its last.
TEST_F(KeptRecords, ThreadsReadWhileTheRecordChanges) {
  HostSetUser(u"admin", TRUE);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::mutex seenLock;
  std::u16string seen;  // the first wrong answer
  auto bad = [&](const std::u16string &what) {
    std::lock_guard<std::mutex> g(seenLock);
    // The counter goes up under the lock, so exactly one caller finds it at zero and stores its
    // text; later wrong answers are only counted.
    if (!wrong++) seen = what;
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      HANDLE h = nullptr;
      if (!OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, nullptr)) {
        bad(u"open");
        return;
      }
      while (!done) {
        const std::u16string p = Port(h);
        // The writer switches between these two ports, so any other text means a torn or failed
        // read.
        if (p != u"LPT1:|" && p != u"LPT2:|") bad(p);
        const std::u16string f = UserForms(h);
        if (f != u"" && f != u"Mine=1;") bad(f);
      }
      // Read after done was seen as true, and done is set after the last change, so nothing older
      // is acceptable here.
      const std::u16string last = Port(h) + UserForms(h);
      if (last != u"LPT2:|Mine=1;") bad(u"last " + last);
      ClosePrinter(h);
    });
  // The last round has i = 19, which is odd, so the port ends as LPT2:, the value the readers
  // expect at the end.
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(SetMachineString(kOffice, u"Port", i % 2 ? u"LPT2:" : u"LPT1:"), ERROR_SUCCESS);
  ASSERT_TRUE(AddForm(h_, u"Mine", 1001));
  done = true;
  // Joining first means that seen can be read below without the lock.
  for (auto &t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0) << std::string(seen.begin(), seen.end());
}

}  // namespace
