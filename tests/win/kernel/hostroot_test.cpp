/*
 * Checks how Windows paths become Unix paths under a root directory that holds drive C as /c, and
 * which paths are refused with which error. The fixture's Translate wraps HostPathToUnix, and
 * several tests compare its answer with RootDir() plus a suffix. Others go through HostPathStat,
 * GetFileAttributesW or CreateFileW, so the same rules are seen from the file calls too. Some
 * tests look a path up, change the disk behind it and look again, because an answer kept from the
 * first look must not outlive the change. The tests that swap the root or the host::Sys table put
 * it back before they end.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/hosttest.h"
#include "win/hostfile.h"
#include "win/kernel/object.h"
#include "win/kernel/sys.h"
#include "win/windows.h"

namespace {

// Planted as the last error before a call, so a failure that sets no error shows up as this value
// and not as a code left by an earlier call.
constexpr DWORD kSentinel = 0xDEADBEEF;

class HostRootTest : public hosttest::HostTest {
 protected:
  // The Unix path of p, or the error that refused it.
  std::string Translate(const char16_t *p, DWORD *err) {
    char buf[4096];
    SetLastError(kSentinel);
    *err = HostPathToUnix(p, buf, sizeof buf) ? ERROR_SUCCESS : GetLastError();
    // On refusal buf is not read, since nothing says it was filled; callers get an empty string
    // and tell the cases apart by *err.
    return *err ? std::string() : std::string(buf);
  }
};

TEST_F(HostRootTest, CreatesTheWindowsTree) {
  for (const char *d : {"/c/WINDOWS/system32/spool/drivers/x64/3", "/c/WINDOWS/system32/spool/drivers/w32x86/3",
                        "/c/WINDOWS/system32/spool/drivers/w32x86/2", "/c/WINDOWS/system32/spool/PRINTERS",
                        "/c/WINDOWS/TEMP"}) {
    struct stat st;
    EXPECT_EQ(0, stat((RootDir() + d).c_str(), &st)) << d;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
  }
  struct stat st;
  // The look must fail: DEBUG_LOG is not part of the tree that a fresh root starts with.
  EXPECT_NE(0, stat((RootDir() + "/c/DEBUG_LOG").c_str(), &st));
  EXPECT_EQ(RootDir(), HostGetRoot());
}

// A root set on one thread is the root another thread reads next, whole.
TEST_F(HostRootTest, ANewRootIsSeenByEveryThread) {
  hosttest::TempRoot other;
  const std::string first = RootDir(), second = other.dir();
  // The step the reader is waiting for: 1 is the first root, 2 the second, 3 means both were seen
  // in that order. The main thread switches roots only at 2, so the first root has certainly been
  // read before it goes.
  std::atomic<int> wanted{1};
  std::atomic<bool> bad{false};
  std::thread reader([&] {
    // Sees the first root, then (after the switch) the second, never anything else.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The time limit matters after the switch: if the second root never shows up, the loop ends
    // with wanted still at 2, and the check after the join fails instead of the join hanging.
    for (int phase = 1; phase <= 2 && std::chrono::steady_clock::now() < end;) {
      const std::string now = HostGetRoot();
      // A string that is neither root would be a mix of the two, which is how a torn read would
      // look.
      if (now != first && now != second) bad = true;
      if (now == (phase == 1 ? first : second)) wanted = ++phase;
      std::this_thread::yield();
    }
  });
  while (wanted.load() < 2) std::this_thread::yield();
  EXPECT_TRUE(HostSetRoot(second.c_str()));
  reader.join();
  EXPECT_EQ(wanted.load(), 3) << "the new root not seen";
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(second, HostGetRoot());
  // Back to the fixture's root while the second TempRoot still exists; it is destroyed when the
  // test returns.
  ASSERT_TRUE(HostSetRoot(first.c_str()));
  EXPECT_EQ(first, HostGetRoot());
}

// Dot components are resolved before anything is joined to the root: C:\x\..\y\.\z drops x and the
// single dot and gives /c/y/z. Climbing above the drive is refused, not clamped, so
// C:\WINDOWS\..\..\etc\passwd fails at its second "..". Trailing dots and blanks are cut from a
// component, so "a." becomes a and "..." vanishes. Other drives, shares and device prefixes are
// access errors, while forbidden characters, control characters and a second colon are name
// errors.
TEST_F(HostRootTest, TranslatesAndConfines) {
  // unixSuffix is null for the refused paths, whose translation is then not compared; their error
  // code is the whole expectation.
  struct Case {
    const char16_t *path;
    DWORD err;
    const char *unixSuffix;
  } cases[] = {
      {u"C:\\a\\b", 0, "/c/a/b"},
      {u"c:/a/b", 0, "/c/a/b"},
      {u"C:\\", 0, "/c"},
      {u"\\a", 0, "/c/a"},
      {u"a\\b", 0, "/c/a/b"},
      {u"C:a", 0, "/c/a"},
      {u"C:\\x\\..\\y\\.\\z", 0, "/c/y/z"},
      {u"C:\\a.\\b  ", 0, "/c/a/b"},
      {u"C:\\a\\...\\b", 0, "/c/a/b"},
      {u"C:\\..", ERROR_ACCESS_DENIED, nullptr},
      {u"C:\\WINDOWS\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED, nullptr},
      {u"..\\x", ERROR_ACCESS_DENIED, nullptr},
      {u"D:\\x", ERROR_ACCESS_DENIED, nullptr},
      {u"d:x", ERROR_ACCESS_DENIED, nullptr},
      {u"\\\\server\\share\\x", ERROR_ACCESS_DENIED, nullptr},
      {u"//server/share", ERROR_ACCESS_DENIED, nullptr},
      {u"\\\\.\\PhysicalDrive0", ERROR_ACCESS_DENIED, nullptr},
      {u"\\\\?\\C:\\x", ERROR_ACCESS_DENIED, nullptr},
      {u"\\\\?\\unix\\etc\\passwd", ERROR_ACCESS_DENIED, nullptr},
      {u"C:\\a<b", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a|b", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a\"b", ERROR_INVALID_NAME, nullptr},
      {u"C:\\file:stream", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a*", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a?\\b", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a\x01z", ERROR_INVALID_NAME, nullptr},
      {u"", ERROR_PATH_NOT_FOUND, nullptr},
  };
  for (const Case &c : cases) {
    DWORD err;
    std::string got = Translate(c.path, &err);
    std::string shown = host::Utf16ToUtf8(c.path);
    EXPECT_EQ(c.err, err) << shown;
    if (c.unixSuffix) {
      EXPECT_EQ(RootDir() + c.unixSuffix, got) << shown;
    }
  }
}

TEST_F(HostRootTest, NamesMatchWithoutCaseAndNewNamesKeepTheirs) {
  DWORD err;
  // Components that exist take the spelling on disk, so windows\SYSTEM32 becomes WINDOWS/system32.
  // New.TXT does not exist yet and keeps the spelling asked for.
  EXPECT_EQ(RootDir() + "/c/WINDOWS/system32/New.TXT", Translate(u"c:\\windows\\SYSTEM32\\New.TXT", &err));
  // The folder name has letters outside ASCII, so folding only A to Z would miss it in the next
  // lookup.
  ASSERT_EQ(0, mkdir((RootDir() + "/c/WINDOWS/Ünï").c_str(), 0700));
  EXPECT_EQ(RootDir() + "/c/WINDOWS/Ünï/x", Translate(u"C:\\Windows\\üNÏ\\x", &err));
  // An exact match wins over a case-folded one, also one made after a
  // path below the folded one was looked up.
  EXPECT_EQ(RootDir() + "/c/WINDOWS/system32/x", Translate(u"C:\\windows\\system32\\x", &err));
  // Needs a case-sensitive file system below the root, where windows and WINDOWS can stand side by
  // side.
  ASSERT_EQ(0, mkdir((RootDir() + "/c/windows").c_str(), 0700));
  EXPECT_EQ(RootDir() + "/c/windows", Translate(u"C:\\windows", &err));
  // The new folder is empty, so system32 and x are simply kept as asked. An answer below WINDOWS
  // would come from the lookup made before the mkdir.
  EXPECT_EQ(RootDir() + "/c/windows/system32/x", Translate(u"C:\\windows\\system32\\x", &err));
}

// A link is refused wherever it stands in the path, in the middle (out\passwd) or at the end (OUT,
// PW), and also when it is reached by a name in another case.
TEST_F(HostRootTest, RefusesPathsThroughSymbolicLinks) {
  std::string c = RootDir() + "/c";
  ASSERT_EQ(0, symlink("/etc", (c + "/out").c_str()));
  // This link points back inside the root and is refused all the same: being a link decides, not
  // where it leads.
  ASSERT_EQ(0, symlink((c + "/WINDOWS").c_str(), (c + "/in").c_str()));
  ASSERT_EQ(0, symlink("/etc/passwd", (c + "/WINDOWS/pw").c_str()));
  for (const char16_t *p : {u"C:\\out\\passwd", u"C:\\OUT", u"C:\\in\\system32", u"C:\\windows\\PW"}) {
    DWORD err;
    Translate(p, &err);
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), err) << host::Utf16ToUtf8(p);
  }
  SetLastError(kSentinel);
  // Opening the file gives the same refusal as translating its path.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"C:\\WINDOWS\\pw", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}

// Paths are looked up again and again below the same folders; what was
// found of them must give way to what is on disk now.
TEST_F(HostRootTest, FoldersChangedAfterALookAreSeen) {
  namespace fs = std::filesystem;
  const std::string c = RootDir() + "/c";
  hosttest::TempRoot outside;
  struct Case {
    const char *what;
    std::function<void(const std::string &dir)> change;  // dir: c/<case>, holding b/f
    DWORD err;  // of GetFileAttributesW on C:\<case>\b\f, 0: found
  } cases[] = {
      {"folder moved out and linked back", [&](const std::string &d) {
         // A rename cannot cross file systems, so both temporary roots have to lie on the same
         // one.
         fs::rename(d + "/b", outside.dir() + "/b1");
         fs::create_directory_symlink(outside.dir() + "/b1", d + "/b");
       }, ERROR_ACCESS_DENIED},
      {"folder above moved out and linked back", [&](const std::string &d) {
         fs::rename(d, outside.dir() + "/a2");
         fs::create_directory_symlink(outside.dir() + "/a2", d);
       }, ERROR_ACCESS_DENIED},
      {"folder linked to another inside", [&](const std::string &d) {
         fs::create_directories(c + "/other/b");
         std::ofstream(c + "/other/b/f") << "x";
         fs::remove_all(d);
         // The target lies inside the root and does hold b/f, so following the link would find a
         // file; the expected answer is still a refusal.
         fs::create_directory_symlink(c + "/other", d);
       }, ERROR_ACCESS_DENIED},
      {"folder removed", [](const std::string &d) { fs::remove_all(d + "/b"); }, ERROR_PATH_NOT_FOUND},
      {"folder made again without the file", [](const std::string &d) {
         // The parent folder is back and only the last name is missing, which is a missing file.
         // In the case before, b itself is gone, which is a missing path.
         fs::remove_all(d + "/b");
         fs::create_directory(d + "/b");
       }, ERROR_FILE_NOT_FOUND},
      {"folder renamed by the host", [](const std::string &d) {
         // From .../c/case5 the substr keeps "/case5", so the source is "/case5\b": no drive
         // letter, mixed separators, taken from the root of the drive.
         EXPECT_TRUE(MoveFileW((host::Utf8ToUtf16(d.substr(d.rfind('/'))) + u"\\b").c_str(), u"C:\\gone"));
       }, ERROR_PATH_NOT_FOUND},
      {"nothing", [](const std::string &) {}, 0},
  };
  int n = 0;
  for (const Case &k : cases) {
    std::string name = "case" + std::to_string(n++);
    // Each case works in a folder of its own, so a folder one case has removed or linked away does
    // not disturb the next.
    fs::create_directories(c + "/" + name + "/b");
    std::ofstream(c + "/" + name + "/b/f") << "x";
    std::u16string path = u"C:\\" + host::Utf8ToUtf16(name) + u"\\b\\f";
    // Two successful looks before the change, so whatever is remembered about these folders is in
    // place when the disk changes.
    for (int i = 0; i < 2; ++i) ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << k.what;
    k.change(c + "/" + name);
    SetLastError(kSentinel);
    DWORD attrs = GetFileAttributesW(path.c_str());
    // GetLastError counts only on failure; a found file reads as 0, as the last case expects.
    EXPECT_EQ(k.err, attrs == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0u) << k.what;
  }
}

// The look at a file through the host's rules: the file the path resolves
// to, never what a link or a path out of the root would reach.
TEST_F(HostRootTest, StatLooksAtTheFileThePathResolvesTo) {
  const std::string dir = RootDir() + "/c/WINDOWS";
  // The temporary stream is closed at the end of the statement, so its three bytes are on disk
  // before lstat takes the size.
  std::ofstream(dir + "/Seen.ini") << "[a]";
  ASSERT_EQ(0, symlink((dir + "/Seen.ini").c_str(), (dir + "/link.ini").c_str()));
  struct stat want;
  ASSERT_EQ(0, lstat((dir + "/Seen.ini").c_str(), &want));
  // A missing folder and a missing file both give ERROR_FILE_NOT_FOUND here, unlike
  // GetFileAttributesW in the test above, which tells them apart.
  struct Case {
    const char16_t *path;
    DWORD err;
  } cases[] = {
      {u"C:\\WINDOWS\\Seen.ini", 0},
      {u"c:\\windows\\SEEN.INI", 0},
      {u"C:\\WINDOWS\\none.ini", ERROR_FILE_NOT_FOUND},
      {u"C:\\none\\Seen.ini", ERROR_FILE_NOT_FOUND},
      {u"C:\\WINDOWS\\link.ini", ERROR_ACCESS_DENIED},
      {u"C:\\..\\c\\WINDOWS\\Seen.ini", ERROR_ACCESS_DENIED},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(host::Utf16ToUtf8(k.path));
    struct stat st = {};
    SetLastError(kSentinel);
    BOOL ok = HostPathStat(k.path, &st);
    EXPECT_EQ(k.err, ok ? 0u : GetLastError());
    if (!k.err) {
      // The inode proves it is the very same file, whichever case the path was spelled in.
      EXPECT_EQ(st.st_ino, want.st_ino);
      EXPECT_EQ(st.st_size, want.st_size);
    }
  }
  // A file written again under the same name is looked at anew.
  std::filesystem::remove(dir + "/Seen.ini");
  std::ofstream(dir + "/Seen.ini") << "[longer]";
  struct stat st = {};
  ASSERT_TRUE(HostPathStat(u"C:\\WINDOWS\\Seen.ini", &st));
  // "[longer]" has 8 bytes and the earlier "[a]" had 3, so a remembered size would show.
  EXPECT_EQ(st.st_size, 8);
}

// Folders looked through for a name under another case, or for one that is
// not there: a settled folder is read once, and every entry added, removed
// or renamed since is seen at the next look.
std::atomic<int> g_folderReads{0};
// Takes the place of opendir in the host::Sys table and passes each call on, so the count tells
// how often a folder was really read.
DIR *CountedOpendir(const char *path) {
  ++g_folderReads;
  return opendir(path);
}

TEST_F(HostRootTest, FoldersLookedThroughAreReadAgainOnlyWhenChanged) {
  namespace fs = std::filesystem;
  const std::string c = RootDir() + "/c";
  struct Case {
    const char *what;
    std::function<void(const std::string &dir)> change;  // dir holds Data.CFG
    const char16_t *asked;
    const char *onDisk;  // what the name becomes
  } cases[] = {
      {"nothing", [](const std::string &) {}, u"DATA.cfg", "Data.CFG"},
      {"a file made under another case", [](const std::string &d) { std::ofstream(d + "/Miss.CFG") << "x"; },
       u"miss.cfg", "Miss.CFG"},
      {"the file removed", [](const std::string &d) { fs::remove(d + "/Data.CFG"); }, u"DATA.cfg", "DATA.cfg"},
      {"the file renamed", [](const std::string &d) { fs::rename(d + "/Data.CFG", d + "/Other.cfg"); },
       u"OTHER.CFG", "Other.cfg"},
      {"the folder made again", [](const std::string &d) {
         fs::remove_all(d);
         fs::create_directory(d);
         std::ofstream(d + "/MISS.cfg") << "x";
       }, u"miss.CFG", "MISS.cfg"},
  };
  // All folders are made before the one sleep below, so every one of them has settled when its
  // turn comes.
  for (size_t i = 0; i < std::size(cases); ++i) {
    fs::create_directories(c + "/f" + std::to_string(i));
    std::ofstream(c + "/f" + std::to_string(i) + "/Data.CFG") << "x";
  }
  // Past the clock's tick: a folder changed within it is read at every look.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Starts from a copy of the current table, so every other call keeps working and only opendir is
  // counted.
  host::Sys counted = host::SysGet();
  counted.opendir = CountedOpendir;
  host::SysSet(&counted);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &k = cases[i];
    SCOPED_TRACE(k.what);
    const std::string dir = c + "/f" + std::to_string(i);
    const std::u16string win = u"C:\\F" + host::Utf8ToUtf16(std::to_string(i)) + u"\\";
    DWORD err;
    // The first two looks, one hit and one miss, may read the folder; the count starts after them.
    EXPECT_EQ(dir + "/Data.CFG", Translate((win + u"data.cfg").c_str(), &err));
    EXPECT_EQ(dir + "/miss.cfg", Translate((win + u"miss.cfg").c_str(), &err));
    g_folderReads = 0;
    // Both names are spelled differently from the first looks, so the answer has to come from the
    // folder's known entries and not from a remembered path.
    EXPECT_EQ(dir + "/Data.CFG", Translate((win + u"DATA.CFG").c_str(), &err));
    EXPECT_EQ(dir + "/Miss.cfg", Translate((win + u"Miss.cfg").c_str(), &err));
    EXPECT_EQ(g_folderReads.load(), 0) << "an unchanged folder read again";
    k.change(dir);
    // Where nothing matches any more, the asked spelling comes back: with Data.CFG removed,
    // DATA.cfg stays DATA.cfg.
    EXPECT_EQ(dir + "/" + k.onDisk, Translate((win + k.asked).c_str(), &err));
  }
  // The table is a local handed over by address, so it is taken out before it goes out of scope.
  // The checks above are EXPECTs, which do not return early, so this line is reached even when
  // they fail.
  host::SysSet(nullptr);
}

TEST_F(HostRootTest, RelativePathsFollowTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\windows\\system32"));
  WCHAR buf[MAX_PATH];
  // The length leaves out the terminator: 3 for C:\, 7 for WINDOWS, 1 for the separator and 8 for
  // system32 make 19. The directory is reported as spelled on disk, not as it was set.
  EXPECT_EQ(19u, GetCurrentDirectoryW(MAX_PATH, buf));
  EXPECT_EQ(std::u16string(u"C:\\WINDOWS\\system32"), buf);
  DWORD err;
  EXPECT_EQ(RootDir() + "/c/WINDOWS/system32/spool", Translate(u"spool", &err));
  EXPECT_EQ(RootDir() + "/c/WINDOWS/TEMP", Translate(u"..\\temp", &err));
  // A drive letter without a separator still means the current directory, while the leading
  // separator in the next check means the root of the drive.
  EXPECT_EQ(RootDir() + "/c/WINDOWS/system32/x", Translate(u"C:x", &err));
  EXPECT_EQ(RootDir() + "/c/y", Translate(u"\\y", &err));
  // Two steps up from C:\WINDOWS\system32 reach C:\, and the third would leave it.
  EXPECT_EQ("", Translate(u"..\\..\\..\\x", &err));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), err);
}

TEST_F(HostRootTest, ShortBufferIsRefused) {
  std::string want = RootDir() + "/c/a";
  // Filled with x so that a missing terminator would show as an extra letter in the last
  // comparison.
  std::string buf(want.size() + 1, 'x');
  SetLastError(kSentinel);
  // One byte short: the path itself would fit, but not its terminator.
  EXPECT_FALSE(HostPathToUnix(u"C:\\a", buf.data(), DWORD(want.size())));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_TRUE(HostPathToUnix(u"C:\\a", buf.data(), DWORD(want.size() + 1)));
  EXPECT_EQ(want, buf.c_str());
}

}  // namespace
