/*
 * Exercises the Win32 file calls against a temporary root in which drive C: is an ordinary host
 * directory. Files are prepared and inspected with plain host calls, so each result is checked
 * from the outside and not only through the API under test. Errors are compared with a preset last
 * error, which also shows when a successful call leaves it alone. Sharing is tested between
 * handles and between processes, and writing through a replaced table of system calls. The last
 * test links in a file from a second root and checks that changes stay on this side.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/hosttest.h"
#include "win/kernel/object.h"
#include "win/kernel/sys.h"
#include "win/windows.h"

namespace {

// Set as the last error before a call. Finding it afterwards means the call did not touch the
// error, which differs from a call that sets ERROR_SUCCESS.
constexpr DWORD kSentinel = 0xDEADBEEF;
// Shares everything, so a refused open must come from the other handle's terms or from the file.
constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FileTest : public hosttest::HostTest {
 protected:
  // Takes out a replaced table of system calls even when a test stops while one is in place.
  void TearDown() override { host::SysSet(nullptr); }
  // The host sees names exactly as spelled, while the API ignores case; several tests use this to
  // find out which spelling ended up on disk.
  std::string Unix(const char *rel) { return RootDir() + "/c/" + rel; }
  // The stream is a temporary that closes at the end of the statement, so the data is in the file
  // before the next call looks at it.
  void Put(const char *rel, const std::string &data) { std::ofstream(Unix(rel), std::ios::binary) << data; }
  // A missing file reads as empty, like an empty one; use Exists to tell them apart.
  std::string Get(const char *rel) {
    std::ifstream f(Unix(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // lstat does not follow links, so a link counts as present even if its target is gone.
  bool Exists(const char *rel) {
    struct stat st;
    return lstat(Unix(rel).c_str(), &st) == 0;
  }
};

TEST_F(FileTest, CreationDispositions) {
  struct Case {
    DWORD disp;
    bool exists;
    bool ok;
    // kSentinel stands for an error left untouched and ERROR_SUCCESS for one set to 0.
    // CREATE_ALWAYS and OPEN_ALWAYS set it even when they succeed, because that is how a caller
    // learns whether the file was there.
    DWORD err;
    const char *after;  // content afterwards
  } cases[] = {
      {CREATE_NEW, false, true, kSentinel, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, kSentinel, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, kSentinel, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disp << " exists " << c.exists);
    unlink(Unix("f.txt").c_str());
    if (c.exists) Put("f.txt", "old");
    SetLastError(kSentinel);
    // The file is prepared as f.txt and opened as F.txt, so finding it depends on matching without
    // case.
    HANDLE h = CreateFileW(u"C:\\F.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disp, 0, nullptr);
    EXPECT_EQ(c.ok, h != INVALID_HANDLE_VALUE);
    EXPECT_EQ(c.err, GetLastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.after) {
      // An existing file keeps the name it had, even when it is emptied; a new one takes the
      // spelling of the call.
      EXPECT_EQ(c.after, Get(c.exists ? "f.txt" : "F.txt"));
    } else {
      EXPECT_FALSE(Exists("f.txt") || Exists("F.txt"));
    }
    // Removes the file under its other spelling, or the next round would find it where none should
    // exist.
    unlink(Unix("F.txt").c_str());
    // Without the folder every disposition reports the path.
    SetLastError(kSentinel);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"C:\\nodir\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disp, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
  }
  // The refused opens must not leave a handle behind either.
  EXPECT_EQ(0u, host::HandleCount());
}

TEST_F(FileTest, ShareModesBetweenHandles) {
  struct Case {
    // The rule works both ways: the second open's access must be shared by the first, and the
    // first one's access by the second. For the row GENERIC_READ with kAll, then GENERIC_READ with
    // 0, the first allows the second, but the second does not allow the reading already going on.
    DWORD access1, share1, access2, share2;
    bool ok;
  } cases[] = {
      {GENERIC_WRITE, 0, GENERIC_WRITE, FILE_SHARE_WRITE, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},
      {GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_WRITE, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},
      {GENERIC_READ, kAll, GENERIC_READ, 0, false},  // the second denies what the first holds
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {0, 0, GENERIC_WRITE, 0, true},  // an open without data access takes no part
      {GENERIC_WRITE, 0, 0, 0, true},
  };
  Put("s.txt", "data");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                    << c.share2);
    HANDLE a = CreateFileW(u"C:\\s.txt", c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, a);
    SetLastError(kSentinel);
    // Another spelling of the same file: sharing goes by the file and not by the name used to open
    // it.
    HANDLE b = CreateFileW(u"C:\\S.TXT", c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(c.ok, b != INVALID_HANDLE_VALUE);
    if (!c.ok) {
      EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
    }
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    CloseHandle(a);
    // Once the first is closed nothing stands in the way.
    b = CreateFileW(u"C:\\s.txt", c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, b);
    CloseHandle(b);
  }
}

TEST_F(FileTest, RefusedOpenLeavesTheFileAlone) {
  Put("keep.txt", "precious");
  HANDLE a = CreateFileW(u"C:\\keep.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  // Both dispositions would empty the file, so sharing has to be decided before anything is cut.
  // The content is compared once the holder is closed.
  for (DWORD disp : {DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
    SetLastError(kSentinel);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"C:\\keep.txt", GENERIC_WRITE, kAll, nullptr, disp, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
  }
  SetLastError(kSentinel);
  // The holder shares reading only. Deleting and moving both need FILE_SHARE_DELETE from every
  // open handle, so they fail with the same error.
  EXPECT_FALSE(DeleteFileW(u"C:\\keep.txt"));
  EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
  EXPECT_FALSE(MoveFileW(u"C:\\keep.txt", u"C:\\moved.txt"));
  EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(a);
  EXPECT_EQ("precious", Get("keep.txt"));
  // This holder shares deletion, so the delete succeeds while the handle is still open. The name
  // is looked for only after the handle is closed.
  a = CreateFileW(u"C:\\keep.txt", GENERIC_READ, kAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(DeleteFileW(u"C:\\keep.txt"));
  CloseHandle(a);
  EXPECT_FALSE(Exists("keep.txt"));
}

TEST_F(FileTest, ShareModesHoldAcrossProcesses) {
  Put("x.txt", "x");
  // One pipe for each direction: the child reports that it holds the file, and the parent later
  // tells it to end. Between the two messages the file is known to be open in the other process.
  int toParent[2], toChild[2];
  ASSERT_EQ(0, pipe(toParent));
  ASSERT_EQ(0, pipe(toChild));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Opened after the fork, so the parent has no handle of its own to the file and can learn of
    // this one only from outside its process.
    HANDLE h = CreateFileW(u"C:\\x.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char c = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);
    // Leaves at once, without the test framework's or the fixture's cleanup, which belongs to the
    // parent.
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried its open. Without this wait the parent could come first and
  // meet no conflict.
  ASSERT_EQ(1, read(toParent[0], &c, 1));
  ASSERT_EQ('y', c);
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"C:\\x.txt", GENERIC_WRITE, kAll, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
  // Reading is what the child shares, and kAll accepts the child's writing, so both sides agree.
  HANDLE r = CreateFileW(u"C:\\x.txt", GENERIC_READ, kAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, r);
  CloseHandle(r);
  // Releases the child from its read, so that the waitpid below can return.
  ASSERT_EQ(1, write(toChild[1], "q", 1));
  int status;
  waitpid(pid, &status, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST_F(FileTest, DeleteOnCloseAndReadOnly) {
  HANDLE h = CreateFileW(u"C:\\tmp.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // The flag takes effect at the close and not before: the name is visible for as long as the
  // handle lives.
  EXPECT_TRUE(Exists("tmp.bin"));
  CloseHandle(h);
  EXPECT_FALSE(Exists("tmp.bin"));

  // The attribute binds later opens. The handle that creates the file may still write to it, which
  // the three bytes below rely on.
  h = CreateFileW(u"C:\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesW(u"C:\\ro.txt"));
  // CREATE_ALWAYS is refused as well, so a read-only file cannot be emptied by creating it again;
  // its content is checked further down.
  for (DWORD disp : {DWORD(OPEN_EXISTING), DWORD(CREATE_ALWAYS)}) {
    SetLastError(kSentinel);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"C:\\ro.txt", GENERIC_WRITE, 0, nullptr, disp, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  }
  EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ("abc", Get("ro.txt"));
  h = CreateFileW(u"C:\\ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  SetLastError(kSentinel);
  // The handle was opened for reading only, so this refusal comes from the access asked for at the
  // open, whatever the file's attributes.
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  CloseHandle(h);
}

// A table that lets writes through a few bytes at a time, interrupts every
// other call and runs out of space after a budget.
struct FaultyDisk {
  // Not reset between cases, so whether a case begins with an interruption depends on how many
  // calls came before it. The results must not depend on that.
  static inline int calls = 0;
  static inline size_t budget = 0;
  static ssize_t Write(int fd, const void *buf, size_t n) {
    // Interrupts even-numbered calls. Ten bytes starting on an odd call go through as 3,
    // interrupted, 3, interrupted, 3, interrupted, 1.
    if (++calls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    // Comes after the interruption test, so even a full disk may answer EINTR first, and the
    // caller has to try again before it learns of ENOSPC.
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    // The smallest of what is asked, three bytes and the space left: with a budget of 5 the writes
    // are 3 and then 2.
    size_t k = std::min({n, size_t(3), budget});
    budget -= k;
    // The accepted part is really written, so the file's size and content can be compared with the
    // reported count.
    return host::SysDefault().write(fd, buf, k);
  }
};

TEST_F(FileTest, WritesRetryShortAndInterruptedCallsAndReportAFullDisk) {
  // A copy of the normal table with one entry exchanged; the other calls keep working as usual.
  host::Sys faulty = host::SysDefault();
  faulty.write = FaultyDisk::Write;
  struct Case {
    size_t budget;
    bool ok;
    // The count holds for a failed write too: with a budget of 5, five bytes are in the file and
    // reported, though the call fails.
    DWORD written;
  } cases[] = {{100, true, 10}, {5, false, 5}, {0, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.budget);
    HANDLE h = CreateFileW(u"C:\\w.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FaultyDisk::budget = c.budget;
    // In place for the one WriteFile only, so that opening, measuring and closing the file use the
    // real calls.
    host::SysSet(&faulty);
    // A number no case expects, so that a count of 0 has to be stored by the call.
    DWORD n = 12345;
    SetLastError(kSentinel);
    BOOL ok = WriteFile(h, "0123456789", 10, &n, nullptr);
    host::SysSet(nullptr);
    EXPECT_EQ(c.ok, bool(ok));
    EXPECT_EQ(c.written, n);
    if (!c.ok) {
      EXPECT_EQ(DWORD(ERROR_DISK_FULL), GetLastError());
    }
    EXPECT_EQ(c.written, GetFileSize(h, nullptr));
    CloseHandle(h);
    EXPECT_EQ(std::string("0123456789").substr(0, c.written), Get("w.bin"));
  }
}

TEST_F(FileTest, FilePointerProtocol) {
  HANDLE h = CreateFileW(u"C:\\p.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // 0x1FFFFFFFF: the low part looks like the failure value.
  LONG high = 1;
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, LONG(0xFFFFFFFF), &high, FILE_BEGIN));
  // The returned value equals the failure value, so only the last error tells them apart. A
  // success must therefore overwrite the sentinel with NO_ERROR.
  EXPECT_EQ(DWORD(NO_ERROR), GetLastError());
  EXPECT_EQ(1, high);
  // Without the high part a position past 4 GiB is refused and nothing moves.
  LONG zero = 0;
  // With a high part of 0 the low word is unsigned, so the pointer goes to 4294967280, 16 bytes
  // below 4 GiB. The refusals that follow start from here.
  EXPECT_EQ(0xFFFFFFF0u, SetFilePointer(h, LONG(0xFFFFFFF0), &zero, FILE_BEGIN));
  // Without the high part the distance is signed.
  SetLastError(kSentinel);
  // The same bits are now -16 from the beginning, which lies before the start of the file.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, LONG(0xFFFFFFF0), nullptr, FILE_BEGIN));
  EXPECT_EQ(DWORD(ERROR_NEGATIVE_SEEK), GetLastError());
  SetLastError(kSentinel);
  // 0xFFFFFFF0 + 0x100 is 0x1000000F0, which does not fit the 32 bits that can be returned.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0x100, nullptr, FILE_CURRENT));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // A move by 0 reads the position and proves that neither refusal changed it.
  EXPECT_EQ(0xFFFFFFF0u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  // Negative moves from the end; SetEndOfFile cuts at the pointer.
  DWORD n;
  ASSERT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
  // 6 - 2 = 4, so the cut below drops the e and the f.
  EXPECT_EQ(4u, SetFilePointer(h, -2, nullptr, FILE_END));
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER sz;
  EXPECT_TRUE(GetFileSizeEx(h, &sz));
  EXPECT_EQ(4, sz.QuadPart);
  EXPECT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  char buf[8] = {};
  // Asks for 8 bytes and gets the 4 there are. The rest of buf is still zero, which ends the
  // string for the comparison.
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(4u, n);
  EXPECT_STREQ("abcd", buf);
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: success, nothing read
  EXPECT_EQ(0u, n);
  CloseHandle(h);
  SetLastError(kSentinel);
  // Nothing is opened after the close, so the old value cannot meanwhile stand for another object.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(FileTest, CopyMoveAndDirectories) {
  Put("a.txt", "alpha");
  SetLastError(kSentinel);
  // TRUE forbids replacing an existing target; here there is none yet.
  EXPECT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", TRUE));
  EXPECT_EQ("alpha", Get("b.txt"));
  // B.TXT is the b.txt just made, so the copy counts as onto an existing file.
  EXPECT_FALSE(CopyFileW(u"C:\\a.txt", u"C:\\B.TXT", TRUE));
  EXPECT_EQ(DWORD(ERROR_FILE_EXISTS), GetLastError());
  Put("a.txt", "alpha2");
  EXPECT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", FALSE));
  EXPECT_EQ("alpha2", Get("b.txt"));
  EXPECT_FALSE(CopyFileW(u"C:\\none.txt", u"C:\\c.txt", FALSE));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());

  // A move does not replace its target, and it reports ERROR_ALREADY_EXISTS where the copy above
  // reports ERROR_FILE_EXISTS.
  EXPECT_FALSE(MoveFileW(u"C:\\a.txt", u"C:\\b.txt"));
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_TRUE(MoveFileW(u"C:\\a.txt", u"C:\\WINDOWS\\m.txt"));
  EXPECT_EQ("alpha2", Get("WINDOWS/m.txt"));
  EXPECT_FALSE(Exists("a.txt"));

  struct Case {
    // One shape for the three calls; the lambdas fill in the second argument that CreateDirectoryW
    // has and the others lack.
    BOOL (*fn)(const WCHAR *);
    const char16_t *path;
    DWORD err;
  } cases[] = {
      {[](const WCHAR *p) { return CreateDirectoryW(p, nullptr); }, u"C:\\d", 0},
      {[](const WCHAR *p) { return CreateDirectoryW(p, nullptr); }, u"C:\\D", ERROR_ALREADY_EXISTS},
      {[](const WCHAR *p) { return CreateDirectoryW(p, nullptr); }, u"C:\\x\\y", ERROR_PATH_NOT_FOUND},
      {[](const WCHAR *p) { return CreateDirectoryW(p, nullptr); }, u"C:\\d\\e", 0},
      {RemoveDirectoryW, u"C:\\d", ERROR_DIR_NOT_EMPTY},
      {RemoveDirectoryW, u"C:\\b.txt", ERROR_DIRECTORY},
      {RemoveDirectoryW, u"C:\\zz", ERROR_FILE_NOT_FOUND},
      {RemoveDirectoryW, u"C:\\", ERROR_ACCESS_DENIED},
      {RemoveDirectoryW, u"C:\\d\\E", 0},
      {DeleteFileW, u"C:\\d", ERROR_ACCESS_DENIED},
      {DeleteFileW, u"C:\\zz\\q", ERROR_PATH_NOT_FOUND},
      {DeleteFileW, u"C:\\B.txt", 0},
  };
  // The rows build on each other and must stay in order: d has to exist before D collides with it,
  // and d\e has to be inside when removing d fails as not empty. An err of 0 means success with
  // the last error left as it was.
  for (const Case &c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(c.err == 0, bool(c.fn(c.path))) << host::Utf16ToUtf8(c.path);
    EXPECT_EQ(c.err ? c.err : kSentinel, GetLastError()) << host::Utf16ToUtf8(c.path);
  }
  struct stat st;
  ASSERT_EQ(0, stat(Unix("d").c_str(), &st));
  // New directories are open to their owner alone on the host side.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // d is still there because its removal was refused, and only the directory inside it was removed
  // afterwards.
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(u"c:\\D"));
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"C:\\d\\nothing"));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(FileTest, FindMatchesWildcardsWithoutCase) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\d", nullptr));
  for (const char *n : {"d/Alpha.txt", "d/beta.TXT", "d/gamma.dat", "d/noext"}) Put(n, "x");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\d\\sub", nullptr));
  // A link that leads out of the root. Its name would match *.txt and *, yet no row below lists
  // it: the search passes over it.
  ASSERT_EQ(0, symlink("/etc/passwd", Unix("d/link.txt").c_str()));
  struct Case {
    const char16_t *pattern;
    // A pattern of *.* also matches names without a dot, while *. matches only those. A pattern
    // that ends in a backslash names nothing and finds no file.
    std::set<std::string> names;
    DWORD err;
  } cases[] = {
      {u"C:\\d\\*.txt", {"Alpha.txt", "beta.TXT"}, 0},
      {u"C:\\D\\*", {".", "..", "Alpha.txt", "beta.TXT", "gamma.dat", "noext", "sub"}, 0},
      {u"C:\\d\\*.*", {".", "..", "Alpha.txt", "beta.TXT", "gamma.dat", "noext", "sub"}, 0},
      {u"C:\\d\\?AMMA.*", {"gamma.dat"}, 0},
      {u"C:\\d\\*.", {".", "..", "noext", "sub"}, 0},
      {u"C:\\d\\ALPHA.TXT", {"Alpha.txt"}, 0},
      {u"C:\\d\\SUB", {"sub"}, 0},
      {u"C:\\d\\*.none", {}, ERROR_FILE_NOT_FOUND},
      {u"C:\\d\\", {}, ERROR_FILE_NOT_FOUND},
      {u"C:\\nodir\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"D:\\*", {}, ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(host::Utf16ToUtf8(c.pattern));
    WIN32_FIND_DATAW fd;
    SetLastError(kSentinel);
    HANDLE h = FindFirstFileW(c.pattern, &fd);
    if (c.err) {
      EXPECT_EQ(INVALID_HANDLE_VALUE, h);
      EXPECT_EQ(c.err, GetLastError());
      continue;
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::set<std::string> got;
    std::string first = host::Utf16ToUtf8(fd.cFileName);
    // A set forgets the order, so the place of "." at the front is checked separately.
    if (c.names.count(".")) {
      EXPECT_EQ(".", first);
    }
    // FindFirstFileW has already delivered an entry, so it is stored before asking for the next.
    do {
      got.insert(host::Utf16ToUtf8(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    // Shows that the loop ended because the names ran out and not through some other failure.
    EXPECT_EQ(DWORD(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_EQ(c.names, got);
    EXPECT_TRUE(FindClose(h));
  }
  // The drive root lists no "." and "..".
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"C:\\*", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  do {
    EXPECT_NE(u'.', fd.cFileName[0]);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  HANDLE f = CreateFileW(u"C:\\d\\noext", GENERIC_READ, kAll, nullptr, OPEN_EXISTING, 0, nullptr);
  // A handle to an open file is valid but of the wrong kind. FindClose must refuse it and leave it
  // open for the CloseHandle below.
  EXPECT_FALSE(FindClose(f));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  CloseHandle(f);
}

TEST_F(FileTest, DirectoryFunctionsReturnSizesTheWindowsWay) {
  struct Case {
    // Size first, then buffer. The system and Windows directory calls take them the other way
    // round, so lambdas swap them.
    DWORD (*fn)(DWORD, WCHAR *);
    std::u16string want;
  } cases[] = {
      {GetTempPathW, u"C:\\WINDOWS\\TEMP\\"},
      {[](DWORD n, WCHAR *b) { return DWORD(GetSystemDirectoryW(b, n)); }, u"C:\\WINDOWS\\system32"},
      {[](DWORD n, WCHAR *b) { return DWORD(GetWindowsDirectoryW(b, n)); }, u"C:\\WINDOWS"},
      {GetCurrentDirectoryW, u"C:\\"},
  };
  for (const Case &c : cases) {
    DWORD len = DWORD(c.want.size());
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(len + 1, c.fn(len, buf));      // one short: the size with the NUL
    EXPECT_EQ(len + 1, c.fn(0, nullptr));
    EXPECT_EQ(len, c.fn(len + 1, buf));      // fits: the length without it
    EXPECT_EQ(c.want, buf);
    EXPECT_EQ(len, c.fn(len + 2, buf));
  }
  char a[MAX_PATH];
  EXPECT_EQ(16u, GetTempPathA(MAX_PATH, a));
  EXPECT_STREQ("C:\\WINDOWS\\TEMP\\", a);

  SetLastError(kSentinel);
  // The parent exists and only the last part is missing, hence the error for a file and not the
  // one for a path.
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\WINDOWS\\nothing"));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
  Put("WINDOWS/file", "");
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\WINDOWS\\file"));
  EXPECT_EQ(DWORD(ERROR_DIRECTORY), GetLastError());
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\WINDOWS"));

  struct Full {
    const char16_t *in, *out;
    // In C:\WINDOWS\a\b.txt the b is at offset 13. A result ending in a backslash has no file
    // part, and the pointer must then be null.
    int filePart;  // offset of the file part, -1 for none
  } full[] = {
      {u"a\\b.txt", u"C:\\WINDOWS\\a\\b.txt", 13},
      {u"C:\\x\\..\\..\\y", u"C:\\y", 3},
      {u"\\x\\", u"C:\\x\\", -1},
      {u"c:/p/./q", u"C:\\p\\q", 5},
      {u"..", u"C:\\", -1},
  };
  for (const Full &f : full) {
    WCHAR buf[MAX_PATH];
    WCHAR *part = nullptr;
    std::u16string want = f.out;
    // Room for the text but not for its NUL, so the answer is the size including it.
    EXPECT_EQ(want.size() + 1, GetFullPathNameW(f.in, DWORD(want.size()), buf, &part));
    EXPECT_EQ(want.size(), GetFullPathNameW(f.in, MAX_PATH, buf, &part));
    EXPECT_EQ(want, buf);
    // The pointer must lead into the caller's buffer, since the offset is counted from there.
    EXPECT_EQ(f.filePart < 0 ? nullptr : buf + f.filePart, part) << host::Utf16ToUtf8(f.in);
  }
}

TEST_F(FileTest, TempFileNames) {
  WCHAR name[MAX_PATH];
  SetLastError(kSentinel);
  // The prefix is cut to three letters and the number to its low 16 bits: KVPQRS and 0x51234 give
  // KVP and 1234.
  EXPECT_EQ(0x1234u, GetTempFileNameW(u"C:\\WINDOWS\\TEMP", u"KVPQRS", 0x51234, name));
  EXPECT_EQ(std::u16string(u"C:\\WINDOWS\\TEMP\\KVP1234.tmp"), name);
  EXPECT_FALSE(Exists("WINDOWS/TEMP/KVP1234.tmp"));  // a given number creates nothing

  // A number of 0 asks the call to find a free one and to create the file. The directory ends in a
  // backslash here and not in the later call; both forms are accepted.
  UINT n1 = GetTempFileNameW(u"C:\\WINDOWS\\TEMP\\", u"KVF", 0, name);
  ASSERT_NE(0u, n1);
  std::string first = host::Utf16ToUtf8(name);
  // 16 for the directory with its backslash, 3 for the prefix, 4 hex digits and 4 for .tmp. The
  // offsets 19 and 23 below follow from this.
  ASSERT_EQ(27u, first.size());
  EXPECT_EQ("C:\\WINDOWS\\TEMP\\KVF", first.substr(0, 19));
  EXPECT_EQ(".tmp", first.substr(23));
  char hex[5];
  snprintf(hex, sizeof hex, "%04X", n1);
  EXPECT_EQ(hex, first.substr(19, 4));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesW(name));
  // The next numbers are taken: the call steps past them.
  for (UINT k = 1; k <= 2; ++k) {
    char taken[64];
    // The mask keeps the number in four digits: after FFFF comes 0000.
    snprintf(taken, sizeof taken, "WINDOWS/TEMP/KVF%04X.tmp", (n1 + k) & 0xFFFF);
    Put(taken, "");
  }
  UINT n2 = GetTempFileNameW(u"C:\\WINDOWS\\TEMP", u"KVF", 0, name);
  // Which number comes instead is left open; it only has to be none of the three in use.
  EXPECT_NE(0u, n2);
  EXPECT_NE(n1, n2);
  EXPECT_NE((n1 + 1) & 0xFFFF, n2);
  EXPECT_NE((n1 + 2) & 0xFFFF, n2);

  SetLastError(kSentinel);
  EXPECT_EQ(0u, GetTempFileNameW(u"C:\\nowhere", u"KVF", 0, name));
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
  // 253 units already. A backslash, KVF, at least one digit and .tmp bring it to 262 or more,
  // beyond MAX_PATH, so the call must refuse before it fills name.
  std::u16string longDir = u"C:\\" + std::u16string(250, u'd');
  EXPECT_EQ(0u, GetTempFileNameW(longDir.c_str(), u"KVF", 1, name));
  EXPECT_EQ(DWORD(ERROR_BUFFER_OVERFLOW), GetLastError());
}

// A file linked in from outside the root (as installed drivers and fonts
// are) becomes the root's own before anything writes it: the other name
// keeps its bytes and its times, a reader shares the one file.
TEST_F(FileTest, WritesToALinkedFileNeverReachItsOtherName) {
  // A second temporary root, used only as a place outside the first for the file's other name.
  hosttest::TempRoot outside;
  const std::string source = outside.dir() + "/shared.bin";
  struct Case {
    const char *what;
    std::function<bool()> change;  // through C:\l.bin
    const char *after;             // what C:\l.bin holds then (it held "old bytes")
    // Whether C:\l.bin must have parted from the shared file by then. Every change needs that;
    // reading must not cause it.
    bool ownFile;
  } cases[] = {
      {"written in place", [] {
         // Three bytes over the start of "old bytes" leave the rest, so the root's own file must
         // have received the old content before the write.
         HANDLE h = CreateFileW(u"C:\\l.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         DWORD n = 0;
         bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, "NEW", 3, &n, nullptr);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return ok;
       }, "NEW bytes", true},
      {"opened always for writing", [] {
         HANDLE h = CreateFileW(u"C:\\l.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
         // Cuts the file at its own end, so the content stays the same; the open for writing has
         // to separate the file all the same.
         bool ok = h != INVALID_HANDLE_VALUE && SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                   SetEndOfFile(h);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return ok;
       }, "old bytes", true},
      {"created always", [] {
         HANDLE h = CreateFileW(u"C:\\l.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return h != INVALID_HANDLE_VALUE;
       }, "", true},
      {"truncated", [] {
         HANDLE h = CreateFileW(u"C:\\l.bin", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return h != INVALID_HANDLE_VALUE;
       }, "", true},
      {"copied over", [this] {
         // Made through the host, so that the copy onto the link is the only API call in this
         // case.
         Put("other.bin", "copied");
         return bool(CopyFileW(u"C:\\other.bin", u"C:\\l.bin", FALSE));
       }, "copied", true},
      {"read", [] {
         HANDLE h = CreateFileW(u"C:\\l.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         char buf[8];
         DWORD n = 0;
         bool ok = h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &n, nullptr);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return ok;
       }, "old bytes", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string before = "old bytes";
    { std::ofstream(source, std::ios::binary | std::ios::trunc) << before; }
    ASSERT_EQ(0, chmod(source.c_str(), 0640));
    struct stat was;
    // Taken after the write and the chmod and before the link, so it is the state the other name
    // has to keep.
    ASSERT_EQ(0, stat(source.c_str(), &was));
    // Drops the name left by the previous case, so that each case starts from a fresh link.
    std::remove(Unix("l.bin").c_str());
    // Has to give a real second name here and not a copy: the reading case expects one inode for
    // both.
    ASSERT_EQ(0, host::SysLinkOrCopy(source.c_str(), Unix("l.bin").c_str()));
    ASSERT_TRUE(k.change()) << GetLastError();
    std::ifstream in(source, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), before) << "the other name's bytes";
    struct stat src, mine;
    ASSERT_EQ(0, stat(source.c_str(), &src));
    ASSERT_EQ(0, stat(Unix("l.bin").c_str(), &mine));
    // Compared to the nanosecond, so even a write that put the same bytes back would be likely to
    // show.
    EXPECT_EQ(src.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(src.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(src.st_mode, was.st_mode);
    // Different inode numbers mean two files, equal ones a single file under two names.
    EXPECT_EQ(mine.st_ino != src.st_ino, k.ownFile);
    EXPECT_EQ(mine.st_mode & 0777, 0640u) << "the root's file keeps the permissions";
    EXPECT_EQ(Get("l.bin"), k.after);
  }
}

}  // namespace
