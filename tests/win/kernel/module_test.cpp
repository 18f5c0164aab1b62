/*
 * Exercises the module loader with small test modules that write their entry-point calls to a
 * shared log. A test loads and frees modules, then compares the log's whole text, so both the
 * calls and their order are checked. The fixture empties the log before each test. Loads are
 * balanced by frees, because a module left loaded would not attach again in a later test. Files
 * copied into temporary roots or linked there show how paths, letter case and the root in use
 * decide which module a name means.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

namespace fs = std::filesystem;

// Set as the last error before a call, so that the code read afterwards is known to come from that
// call and not from an earlier one.
constexpr DWORD kSentinel = 0xDEADBEEF;

// GetProcAddress's result as the function type it really has.
template <class F>
F Proc(HMODULE h, const char *name) {
  // The step through void (*)() goes by way of the generic function type that GCC's cast warning
  // accepts. A null result stays null, so callers can test for a missing name.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(h, name)));
}

// The log the test modules write their entry-point calls to.
struct ModLog {
  // The handle is never freed, which keeps the log's library loaded and both function pointers
  // valid for the rest of the run. A missing log aborts, since the tests that read it would mean
  // nothing.
  ModLog() {
    HMODULE h = LoadLibraryW(u"tmodlog.so");
    if (!h) std::abort();
    text = Proc<const char *(*)()>(h, "TmodLogText");
    clear = Proc<void (*)()>(h, "TmodLogClear");
    if (!text || !clear) std::abort();
  }
  const char *(*text)();
  void (*clear)();
};

ModLog &Log() {
  static ModLog l;
  return l;
}

std::string ExeDir() {
  return fs::canonical("/proc/self/exe").parent_path().string();
}

// The "\\?\unix" form of a Unix path, as GetModuleFileNameW shows modules
// outside the host root.
std::u16string UnixForm(const std::string &p) {
  std::u16string w = u"\\\\?\\unix";
  for (char c : p) w += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return w;
}

class ModuleTest : public hosttest::HostTest {
 protected:
  // The log outlives a single test, so it is emptied here for tests to compare its full text from
  // their first event on.
  void SetUp() override {
    HostTest::SetUp();
    Log().clear();
  }
};

TEST_F(ModuleTest, LoadsByDllNameWithoutCaseAndCountsReferences) {
  HMODULE h = LoadLibraryW(u"TMODA.DLL");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_STREQ(Log().text(), "a attach");
  EXPECT_EQ(LoadLibraryW(u"tmoda"), h);  // no extension: ".so"
  EXPECT_EQ(GetModuleHandleW(u"tmoda.dll"), h);
  EXPECT_STREQ(Log().text(), "a attach") << "attach only on the first load";

  auto name = Proc<const char *(*)()>(h, "TmodName");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(), "a");
  EXPECT_EQ(HostModuleFromAddress(reinterpret_cast<const void *>(name)), h);

  // Two loads took two references and GetModuleHandleW took none. The first free therefore leaves
  // the module attached, and the second sends the detach.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_STREQ(Log().text(), "a attach");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_STREQ(Log().text(), "a attach,a detach");
  EXPECT_EQ(GetModuleHandleW(u"tmoda.dll"), nullptr);
  SetLastError(kSentinel);
  // The handle's value is now stale and must be refused with an error, not counted down again.
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ModuleTest, GetProcAddressFindsOnlyTheModulesOwnNames) {
  HMODULE h = LoadLibraryW(u"tmodb.dll");
  ASSERT_NE(h, nullptr);
  struct Case {
    LPCSTR name;
  } cases[] = {
      {"NoSuchFunction"},
      {"TmodLog"},  // exported by a library tmodb uses, not by tmodb
      {MAKEINTRESOURCEA(1)},
  };
  // The failing name is not printed, because MAKEINTRESOURCEA(1) is an ordinal in the form of a
  // pointer and cannot be read as a string.
  for (const Case &c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetProcAddress(h, c.name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, EntryPointFalseUnloadsWithInitFailed) {
  SetLastError(kSentinel);
  EXPECT_EQ(LoadLibraryW(u"tmodfail.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // The entry point records its attach and then returns FALSE. The loader still owes it a detach
  // call before the module goes away.
  EXPECT_STREQ(Log().text(), "fail attach,fail detach");
  EXPECT_EQ(GetModuleHandleW(u"tmodfail.dll"), nullptr);
}

TEST_F(ModuleTest, EntryPointNamedDllEntryPointAndNoCallsWhenNotResolved) {
  HMODULE h = LoadLibraryW(u"tmodentry.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_STREQ(Log().text(), "entry attach,entry detach");

  // The first half left its events in the log. Without this the empty text expected below, which
  // shows that neither the load nor the free called the entry point, could not be seen.
  Log().clear();
  h = LoadLibraryExW(u"tmoda.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_STREQ(Log().text(), "");
}

TEST_F(ModuleTest, LoadsFromInsideAnEntryPoint) {
  HMODULE h = LoadLibraryW(u"tmodnest.dll");
  ASSERT_NE(h, nullptr);
  // The outer module records each event before it loads or frees tmodb, so its own entry comes
  // first both times. It holds the only reference to tmodb, so freeing the outer module unloads
  // both.
  EXPECT_STREQ(Log().text(), "nest attach,b attach");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_STREQ(Log().text(), "nest attach,b attach,nest detach,b detach");
}

TEST_F(ModuleTest, BareNameSearchStartsInTheCallersDirectory) {
  HMODULE ldr = LoadLibraryW((UnixForm(ExeDir()) + u"\\tmodsub\\tmodldr.dll").c_str());
  ASSERT_NE(ldr, nullptr) << GetLastError();
  // The load has to be made by code inside tmodsub, because the caller's directory starts the
  // search. The same bare name asked for from this executable fails below. The pointer is good
  // only while ldr stays loaded.
  auto loadNeighbour = Proc<HMODULE (*)(LPCWSTR)>(ldr, "TmodLoadNeighbour");
  ASSERT_NE(loadNeighbour, nullptr);

  SetLastError(kSentinel);
  EXPECT_EQ(LoadLibraryW(u"tmodnb.dll"), nullptr) << "not beside the executable";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE nb = loadNeighbour(u"tmodnb.dll");
  ASSERT_NE(nb, nullptr);
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nb, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), UnixForm(ExeDir() + "/tmodsub/tmodnb.so"));
  EXPECT_TRUE(FreeLibrary(nb));
  EXPECT_TRUE(FreeLibrary(ldr));
}

TEST_F(ModuleTest, WindowsPathsUnderTheHostRoot) {
  const std::string drv = RootDir() + "/c/WINDOWS/system32/spool/drivers/x64/3";
  ASSERT_TRUE(fs::is_directory(drv));
  // The mixed-case name on disk is asked for below as copied.dll, so the lookup must both ignore
  // case and turn .dll into .so. The reported path then carries the spelling on disk:
  // Windows\System32 comes back as WINDOWS\system32.
  fs::copy_file(ExeDir() + "/tmodsub/tmodnb.so", drv + "/Copied.so");

  HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\copied.dll");
  ASSERT_NE(h, nullptr) << GetLastError();
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(h, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\Copied.so");
  // The driver directory is on the search path of bare names too.
  EXPECT_EQ(LoadLibraryW(u"copied.dll"), h);
  // The bare name found the loaded module and added a second reference, so two frees are due.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));

  SetLastError(kSentinel);
  EXPECT_EQ(LoadLibraryW(u"C:\\WINDOWS\\missing.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(kSentinel);
  EXPECT_EQ(LoadLibraryW(u"C:\\..\\..\\..\\etc\\passwd."), nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

// A module asked for again by the same C: path while it is loaded is that
// module, until what the path leads to changes, here or in another
// process, or the path is asked for under another root.
TEST_F(ModuleTest, AFullPathFindsItsLoadedModuleUntilThePathChanges) {
  const std::string win = RootDir() + "/c/WINDOWS";
  fs::create_directories(win + "/plug");
  fs::create_directories(win + "/plugB");
  fs::copy_file(ExeDir() + "/tmoda.so", win + "/plug/cfg.so");
  fs::copy_file(ExeDir() + "/tmodb.so", win + "/plugB/cfg.so");
  const char16_t *kName = u"C:\\WINDOWS\\plug\\cfg.dll";
  // Tells which file a handle came from by asking the module for its built-in name. A failed load
  // gives "(none)", so the comparison fails without calling through a null pointer.
  auto nameOf = [](HMODULE h) {
    auto name = h ? Proc<const char *(*)()>(h, "TmodName") : nullptr;
    return std::string(name ? name() : "(none)");
  };
  HMODULE a = LoadLibraryW(kName);
  ASSERT_EQ(nameOf(a), "a") << GetLastError();
  EXPECT_EQ(LoadLibraryW(kName), a);
  EXPECT_EQ(LoadLibraryW(u"c:/windows/PLUG/cfg.dll"), a) << "another spelling of the path";
  EXPECT_STREQ(Log().text(), "a attach");

  // Another process puts another folder in its place: the path, found
  // without case, now leads to b's file.
  const std::string swap = "mv '" + win + "/plug' '" + win + "/plug.old' && mv '" + win + "/plugB' '" + win + "/PLUG'";
  // The moves run in a shell, so this process makes none of them itself. Module a is still loaded
  // at this point, and an answer remembered for the path alone would wrongly return it.
  ASSERT_EQ(std::system(swap.c_str()), 0);
  HMODULE b = LoadLibraryW(kName);
  EXPECT_EQ(nameOf(b), "b");
  EXPECT_EQ(LoadLibraryW(kName), b);

  // The same name under another root is that root's file.
  hosttest::TempRoot other;
  ASSERT_TRUE(HostSetRoot(other.dir().c_str()));
  fs::create_directories(other.dir() + "/c/WINDOWS/plug");
  fs::copy_file(ExeDir() + "/tmodentry.so", other.dir() + "/c/WINDOWS/plug/cfg.so");
  HMODULE e = LoadLibraryW(kName);
  EXPECT_EQ(nameOf(e), "entry");
  EXPECT_TRUE(FreeLibrary(e));
  // Must come before the next load, since the same C: name would otherwise still lead to the other
  // root's file.
  ASSERT_TRUE(HostSetRoot(RootDir().c_str()));
  EXPECT_EQ(LoadLibraryW(kName), b) << "back on the first root";

  // Three loads returned b: two after the swap and one back on the first root. Module a was also
  // loaded three times, counting the other spelling.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(b));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(a));
  EXPECT_STREQ(Log().text(), "a attach,b attach,entry attach,entry detach,b detach,a detach");
  // Unloaded, the name loads the file anew.
  HMODULE again = LoadLibraryW(kName);
  EXPECT_EQ(nameOf(again), "b");
  EXPECT_TRUE(FreeLibrary(again));
}

// A module's file name is a C: path when its file lies in the C: folder of
// the root in use.
TEST_F(ModuleTest, TheFileNameFollowsTheRoot) {
  hosttest::TempRoot other;
  const std::string otherC = other.dir() + "/c";
  fs::create_directories(otherC + "/WINDOWS");
  fs::copy_file(ExeDir() + "/tmoda.so", otherC + "/WINDOWS/named.so");
  HMODULE h = LoadLibraryW(UnixForm(otherC + "/WINDOWS/named.so").c_str());
  ASSERT_NE(h, nullptr) << GetLastError();
  // Asks again at each call, so one handle can be named under different roots without being
  // reloaded.
  auto name = [&] {
    WCHAR path[MAX_PATH] = {};
    EXPECT_GT(GetModuleFileNameW(h, path, MAX_PATH), 0u);
    return std::u16string(path);
  };
  // The loader reports the file with links resolved, so the expected name starts from the
  // canonical folder and not from the path that was loaded.
  const std::u16string outside = UnixForm(fs::canonical(otherC).string() + "/WINDOWS/named.so");
  EXPECT_EQ(name(), outside);
  ASSERT_TRUE(HostSetRoot(other.dir().c_str()));
  EXPECT_EQ(name(), u"C:\\WINDOWS\\named.so") << "under the module's own root";
  ASSERT_TRUE(HostSetRoot(RootDir().c_str()));
  EXPECT_EQ(name(), outside);
  EXPECT_TRUE(FreeLibrary(h));
}

// A module is known by the file itself: reached through a link it is the
// module already loaded from the file's own path, and named by that path.
TEST_F(ModuleTest, ALinkedPathIsTheModuleOfItsFile) {
  hosttest::TempRoot outside;
  const std::string real = outside.dir() + "/real";
  fs::create_directories(real);
  fs::copy_file(ExeDir() + "/tmodsub/tmodnb.so", real + "/linked.so");
  // Two kinds of link are covered: a linked folder on the way to the file, and a link that is the
  // last part of the path.
  fs::create_directory_symlink(real, outside.dir() + "/link");
  fs::create_symlink(real + "/linked.so", real + "/alias.so");

  HMODULE h = LoadLibraryW(UnixForm(real + "/linked.so").c_str());
  ASSERT_NE(h, nullptr) << GetLastError();
  for (const std::string &via : {outside.dir() + "/link/linked.so", real + "/alias.so"}) {
    // Each load through a link adds a reference that the next line drops, so the first load's
    // reference is the one left for the final free.
    EXPECT_EQ(LoadLibraryW(UnixForm(via).c_str()), h) << via;
    EXPECT_TRUE(FreeLibrary(h));
  }
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(h, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), UnixForm(fs::canonical(real).string() + "/linked.so"));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(UnixForm(real + "/linked.so").c_str()), nullptr);
}

TEST_F(ModuleTest, FilesThatAreNotModules) {
  const std::string dir = RootDir() + "/c/WINDOWS/system32";
  std::ofstream(dir + "/text.so") << "not a shared library\n";
  std::ofstream(dir + "/empty.so");
  struct Case {
    const char16_t *name;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {u"text.dll", 0, ERROR_BAD_EXE_FORMAT},
      {u"empty.dll", 0, ERROR_BAD_EXE_FORMAT},
      {u"text.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
      {u"nosuchmodule.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"", 0, ERROR_INVALID_PARAMETER},
  };
  // A file that exists but is no module gives a different error from one that is absent, even when
  // asked for as data. An empty name is refused as a parameter, not searched for.
  for (const Case &c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(LoadLibraryExW(c.name, nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST_F(ModuleTest, ModuleFileNameTruncation) {
  HMODULE h = LoadLibraryW(u"tmodb.dll");
  ASSERT_NE(h, nullptr);
  const std::u16string full = UnixForm(ExeDir() + "/tmodb.so");
  const DWORD len = static_cast<DWORD>(full.size());
  struct Case {
    DWORD size;
    DWORD ret;
    DWORD error;
    size_t chars;  // characters of the name that arrive
  } cases[] = {
      {1, 1, ERROR_INSUFFICIENT_BUFFER, 0},
      {len, len, ERROR_INSUFFICIENT_BUFFER, len - 1},
      {len + 1, len, ERROR_SUCCESS, len},
      {len + 2, len, ERROR_SUCCESS, len},
  };
  // The size includes the terminator. With size len, len - 1 characters arrive and len is
  // returned; with len + 1 the whole name arrives and len is returned again. Only the last error
  // tells the two apart, so success must set it too.
  for (const Case &c : cases) {
    // Four spare marked characters keep buf[c.size] a valid index and show any write past the
    // stated size.
    std::u16string buf(c.size + 4, u'#');
    SetLastError(kSentinel);
    EXPECT_EQ(GetModuleFileNameW(h, buf.data(), c.size), c.ret) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    EXPECT_EQ(buf.substr(0, c.chars), full.substr(0, c.chars));
    EXPECT_EQ(buf[c.chars], u'\0');
    EXPECT_EQ(buf[c.size], u'#') << "wrote past the buffer";
  }
  SetLastError(kSentinel);
  EXPECT_EQ(GetModuleFileNameW(h, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char a[8];
  // Eight bytes hold seven characters and the terminator, and the return value is the buffer size,
  // as in the wide form.
  EXPECT_EQ(GetModuleFileNameA(h, a, sizeof a), sizeof a);
  EXPECT_STREQ(a, "\\\\?\\uni");
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, TheExecutable) {
  HMODULE exe = GetModuleHandleW(nullptr);
  ASSERT_NE(exe, nullptr);
  // Static storage lies in the executable's own image, where a local variable would be on the
  // stack and belong to no module.
  static int here;
  EXPECT_EQ(HostModuleFromAddress(&here), exe);
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), UnixForm(fs::canonical("/proc/self/exe").string()));
  EXPECT_TRUE(DisableThreadLibraryCalls(exe));
  SetLastError(kSentinel);
  // An address inside a module is not that module's handle, so it is refused.
  EXPECT_FALSE(DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(&here)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetModuleHandleW(u"nosuchmodule.dll"), nullptr);
}

TEST_F(ModuleTest, ConcurrentLoadsAndFreesPairAttachWithDetach) {
  // Half the threads ask for a copy by its C: path, which finds a loaded
  // module by that path.
  fs::copy_file(ExeDir() + "/tmoda.so", RootDir() + "/c/WINDOWS/system32/tmoda.so");
  std::vector<std::thread> threads;
  // The thread number is captured by value because t changes while the threads run. Odd numbers
  // take the C: path and even ones the bare name.
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([t] {
      const char16_t *name = t % 2 ? u"C:\\WINDOWS\\system32\\tmoda.dll" : u"tmoda.dll";
      for (int i = 0; i < 40; ++i) {
        HMODULE h = LoadLibraryW(name);
        if (!h || !FreeLibrary(h)) std::abort();
      }
    });
  for (auto &t : threads) t.join();
  const std::string log = Log().text();
  // The number of attaches depends on timing, since overlapping loads share one: between 1 and 240
  // for 6 threads of 40 rounds. Only the match with the detaches is fixed.
  size_t attaches = 0, detaches = 0;
  for (size_t p = 0; (p = log.find("a attach", p)) != std::string::npos; ++p) ++attaches;
  for (size_t p = 0; (p = log.find("a detach", p)) != std::string::npos; ++p) ++detaches;
  EXPECT_GE(attaches, 1u);
  EXPECT_EQ(attaches, detaches);
  // "a detach" is 8 characters long, so its last occurrence must start 8 before the end of the
  // log.
  EXPECT_EQ(log.rfind("a detach"), log.size() - 8) << "ends unloaded";
  EXPECT_EQ(GetModuleHandleW(u"tmoda.dll"), nullptr);
}

TEST_F(ModuleTest, ModulesStillLoadedAtExitHearDetachInReverseOrder) {
  // The block runs in a child process, whose log the parent cannot read, so the modules' lines on
  // stderr are matched instead. They print them only when the detach call has a non-null reserved
  // argument. Module b was loaded last and so hears first.
  EXPECT_EXIT(
      {
        LoadLibraryW(u"tmoda.dll");
        LoadLibraryW(u"tmodb.dll");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "b detach at exit\na detach at exit");
}

}  // namespace
