// The registry list of the page store's temporary files and its purge.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "spool/pagestore.h"
#include "spool/spoolint.h"
#include "tests/support/hosttest.h"
#include "win/hostuser.h"
#include "win/kernel/sys.h"
#include "win/windows.h"

namespace {

constexpr const char16_t* kRoot = u"Software\\Orvu Test\\";

class TempStoreTest : public hosttest::HostTest {
 protected:
  void TearDown() override { HostSetRunAsSystem(FALSE); }
  void SetUp() override {
    HostTest::SetUp();
    // The list lies under the machine key, which the spooler's account may write.
    HostSetRunAsSystem(TRUE);
    TFReg_SetRegRoot(kRoot);
  }
  static bool Listed(const std::u16string& path) {
    std::u16string key = std::u16string(kRoot) + u"TempFile\\";
    for (char16_t c : path) key += c == u'\\' ? u'/' : c;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  static bool Exists(const std::u16string& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
  }
  static void Make(const std::u16string& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
};

TEST_F(TempStoreTest, PurgeDeletesOnlyItsOwnFilesAndForgetsEveryEntry) {
  WCHAR own[MAX_PATH];
  drvio_tmpFileName_make(own);  // made by the system's naming, so it exists
  ASSERT_TRUE(Exists(own));
  const std::u16string gone = u"C:\\WINDOWS\\TEMP\\KVPFFFF.tmp";
  const std::u16string foreign = u"C:\\precious.txt";
  Make(foreign);
  for (const std::u16string& p : {std::u16string(own), gone, foreign}) {
    ASSERT_EQ(TFReg_Entry(p.c_str()), 0);
    ASSERT_TRUE(Listed(p));
  }
  EXPECT_EQ(TFReg_TryAllDelete(), 0);
  EXPECT_FALSE(Exists(own));
  EXPECT_TRUE(Exists(foreign));  // an entry never deletes another file
  for (const std::u16string& p : {std::u16string(own), gone, foreign}) EXPECT_FALSE(Listed(p));
}

TEST_F(TempStoreTest, PurgeWithoutListFails) { EXPECT_EQ(TFReg_TryAllDelete(), -1); }

TEST_F(TempStoreTest, TooLongRootKeepsTheOneInForce) {
  TFReg_SetRegRoot(std::u16string(200, u'x').c_str());
  WCHAR own[MAX_PATH];
  drvio_tmpFileName_make(own);
  ASSERT_EQ(TFReg_Entry(own), 0);
  EXPECT_TRUE(Listed(own));
}

TEST_F(TempStoreTest, FileReadsOnlyWhatWasWrittenAndIsGoneAfterClose) {
  TempFile t;
  tempFile_init(&t, FALSE, nullptr);
  EXPECT_EQ(tempFile_status(&t), -1);
  ASSERT_EQ(tempFile_open(&t), 0);
  std::u16string name = t.name;
  EXPECT_TRUE(Listed(name));
  ASSERT_EQ(tempFile_write(&t, "abcdef", 6), 6);
  EXPECT_EQ(tempFile_getWritten(&t), 6u);
  char b[8] = {};
  ASSERT_EQ(tempFile_seekSet(&t, 2), 0);
  EXPECT_EQ(tempFile_read(&t, b, 4), 4);
  EXPECT_EQ(std::string(b, 4), "cdef");
  EXPECT_EQ(tempFile_read(&t, b, 1), -1);  // past the data
  EXPECT_EQ(tempFile_seekSet(&t, 7), -1);
  tempFile_stop_access(&t);
  EXPECT_EQ(tempFile_write(&t, "x", 1), -1);
  EXPECT_EQ(tempFile_closeAndDelete(&t), 0);
  EXPECT_FALSE(Exists(name));
  EXPECT_FALSE(Listed(name));
}

TEST_F(TempStoreTest, EmptiedFileStaysListedAndTakesNewBytesFromItsStart) {
  TempFile t;
  tempFile_init(&t, FALSE, nullptr);
  EXPECT_EQ(tempFile_empty(&t), -1);  // nothing open
  ASSERT_EQ(tempFile_open(&t), 0);
  std::u16string name = t.name;
  ASSERT_EQ(tempFile_write(&t, "abcdef", 6), 6);
  ASSERT_EQ(tempFile_seekSet(&t, 2), 0);
  ASSERT_EQ(tempFile_empty(&t), 0);
  EXPECT_EQ(tempFile_getWritten(&t), 0u);
  EXPECT_EQ(tempFile_seekSet(&t, 1), -1);
  EXPECT_EQ(std::u16string(t.name), name);
  EXPECT_TRUE(Listed(name));
  ASSERT_EQ(tempFile_write(&t, "xy", 2), 2);
  char b[4] = {};
  ASSERT_EQ(tempFile_seekSet(&t, 0), 0);
  EXPECT_EQ(tempFile_read(&t, b, 2), 2);
  EXPECT_EQ(std::string(b, 2), "xy");
  EXPECT_EQ(tempFile_read(&t, b, 1), -1);
  tempFile_stop_access(&t);
  EXPECT_EQ(tempFile_empty(&t), -1);  // a cancelled file is not used again
  EXPECT_EQ(tempFile_closeAndDelete(&t), 0);
  EXPECT_FALSE(Exists(name));
}

// A purge that found the list empty is not run again while nothing
// commits; whatever is entered since, under any root, is purged.
TEST_F(TempStoreTest, EntriesMadeAfterAPurgeAreFoundByTheNext) {
  EXPECT_EQ(TFReg_TryAllDelete(), -1);  // no list yet
  WCHAR own[MAX_PATH];
  drvio_tmpFileName_make(own);
  ASSERT_EQ(TFReg_Entry(own), 0);
  EXPECT_EQ(TFReg_TryAllDelete(), 0);
  EXPECT_FALSE(Exists(own));
  EXPECT_EQ(TFReg_TryAllDelete(), 0);  // found empty, and again
  // Entered without this module, as another process would.
  drvio_tmpFileName_make(own);
  std::u16string key = std::u16string(kRoot) + u"TempFile\\";
  for (const char16_t* c = own; *c; ++c) key += *c == u'\\' ? u'/' : *c;
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key.c_str(), &h), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(TFReg_TryAllDelete(), 0);
  EXPECT_FALSE(Exists(own));
  EXPECT_FALSE(Listed(own));
  EXPECT_EQ(TFReg_TryAllDelete(), 0);
  // Another root: its own list, read afresh.
  constexpr const char16_t* kOther = u"Software\\Orvu Other\\";
  TFReg_SetRegRoot(kOther);
  EXPECT_EQ(TFReg_TryAllDelete(), -1);
  drvio_tmpFileName_make(own);
  ASSERT_EQ(TFReg_Entry(own), 0);
  TFReg_SetRegRoot(kRoot);
  EXPECT_EQ(TFReg_TryAllDelete(), 0);
  EXPECT_TRUE(Exists(own));  // listed under the other root only
  TFReg_SetRegRoot(kOther);
  EXPECT_EQ(TFReg_TryAllDelete(), 0);
  EXPECT_FALSE(Exists(own));
}

// A disk that takes `budget` more bytes, then is full.
struct FullDisk {
  static inline size_t budget = 0;
  static inline int retries = 0;
  static inline bool answer = false;
  static ssize_t Write(int fd, const void* buf, size_t n) {
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    size_t k = n < budget ? n : budget;
    budget -= k;
    return host::SysDefault().write(fd, buf, k);
  }
  // The system calls of a disk with `left` bytes free.
  static host::Sys Table(size_t left) {
    host::Sys s = host::SysDefault();
    s.write = Write;
    budget = left;
    return s;
  }
  static BOOL Retry(const TempFile*) {
    ++retries;
    budget = 1 << 20;  // the user made room
    return answer;
  }
};

TEST_F(TempStoreTest, FailedWriteRetriesOnlyTheMissingBytesOrStops) {
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry);
    TempFile t;
    tempFile_init(&t, FALSE, nullptr);
    ASSERT_EQ(tempFile_open(&t), 0);
    host::Sys faulty = FullDisk::Table(3);
    FullDisk::retries = 0;
    FullDisk::answer = retry;
    tempFile_setRetry(FullDisk::Retry);
    host::SysSet(&faulty);
    int r = tempFile_write(&t, "abcdef", 6);
    host::SysSet(nullptr);
    tempFile_setRetry(nullptr);
    EXPECT_EQ(FullDisk::retries, 1);
    if (retry) {
      EXPECT_EQ(r, 6);
      EXPECT_EQ(tempFile_getWritten(&t), 6u);
      char b[6];
      ASSERT_EQ(tempFile_seekSet(&t, 0), 0);
      ASSERT_EQ(tempFile_read(&t, b, 6), 6);
      EXPECT_EQ(std::string(b, 6), "abcdef");
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(tempFile_write(&t, "x", 1), -1);  // no access after a cancel
    }
    tempFile_closeAndDelete(&t);
  }
}

// Without a retry hook of its own the store asks the user with the warning
// box: its text names the drive, OK retries the missing bytes, Cancel
// stops. The spooler's account has no desktop: nobody is asked, it stops.
TEST_F(TempStoreTest, FailedWriteAsksTheUserWhereSomeoneCanAnswer) {
  struct Case {
    bool system;
    int answer;
    int result;
    DWORD boxes;
  } cases[] = {{false, IDOK, 6, 1}, {false, IDCANCEL, -1, 1}, {true, IDOK, -1, 0}};
  static int answer = 0;
  HostUserSetMessageBoxScript(
      [](HWND, LPCWSTR, LPCWSTR, UINT, void*) -> int {
        FullDisk::budget = 1 << 20;  // the user made room
        return answer;
      },
      nullptr);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.answer);
    answer = k.answer;
    TempFile t;
    tempFile_init(&t, FALSE, nullptr);
    ASSERT_EQ(tempFile_open(&t), 0);
    host::Sys faulty = FullDisk::Table(3);
    HostSetRunAsSystem(k.system);
    DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
    host::SysSet(&faulty);
    int r = tempFile_write(&t, "abcdef", 6);
    host::SysSet(nullptr);
    HostSetRunAsSystem(TRUE);
    WCHAR text[512] = {};
    UINT type = 0;
    EXPECT_EQ(HostUserLastMessageBox(text, 512, &type) - before, k.boxes);
    EXPECT_EQ(r, k.result);
    if (k.boxes) {
      EXPECT_EQ(type, UINT(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND));
      std::u16string shown(text);
      WCHAR drive = t.name[1] == u':' ? WCHAR(t.name[0] & ~0x20) : u' ';
      EXPECT_NE(shown.find(std::u16string(1, drive) + u"ドライブ"), std::u16string::npos);
    }
    tempFile_closeAndDelete(&t);
  }
  HostUserSetMessageBoxScript(nullptr, nullptr);
}

}  // namespace
