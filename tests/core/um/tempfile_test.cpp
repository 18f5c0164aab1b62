// The per-user list of temporary document-property files and its purge.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/tempfile.h"
#include "tests/support/hosttest.h"
#include "win/windows.h"

namespace {

// 86,400,000 ms. The ull suffix keeps products in 64 bits: 30 days are 2,592,000,000 ms, beyond a
// signed 32-bit integer.
constexpr ULONGLONG kDayMs = 86400ull * 1000;

// Fixture for the list of temporary files. owner_ and instance_ identify this process, so an entry
// carrying both counts as live. Tests plant entries with putEntry, move the clock on with ageBy
// and then let the purge decide.
class TempList : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    RegTempFile_CurrentOwner(&owner_, &instance_);
  }
  void TearDown() override {
    // ageBy leaves the clock in manual mode, which must not carry over into later tests.
    HostClockSetManual(FALSE);
    HostTest::TearDown();
  }

  // The file takes its time from the clock at this moment, so it has to exist before ageBy moves
  // the clock on.
  static std::u16string makeFile(const char16_t *name) {
    std::u16string path = std::u16string(u"C:\\WINDOWS\\TEMP\\") + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    return path;
  }
  static bool exists(const std::u16string &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Raw values of a list key: name → 532 bytes.
  static void putEntry(const char16_t *key, const char16_t *name, const std::u16string &path, DWORD owner,
                       DWORD instance) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    // The path fills the 524 bytes in front of the owner, the owner stands at 524 and the instance
    // at 528, which makes 532. Zeroing the array ends the path with a terminator.
    BYTE raw[REGTEMPFILE_ENTRY_SIZE] = {};
    memcpy(raw, path.c_str(), path.size() * 2);
    memcpy(raw + 524, &owner, 4);
    memcpy(raw + 528, &instance, 4);
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_BINARY, raw, sizeof raw), 0);
    RegCloseKey(k);
  }
  static bool hasValue(const char16_t *key, const char16_t *name) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != 0) return false;
    LONG rc = RegQueryValueExW(k, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(k);
    return rc == 0;
  }
  static int entryCount(const char16_t *key) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != 0) return 0;
    int n = 0;
    for (DWORD i = 0;; ++i) {
      WCHAR name[260];
      // RegEnumValueW replaces the capacity with the length of the name it returns, so it has to
      // be set again for each value.
      DWORD cch = 260;
      if (RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != 0) break;
      // Nine UTF-16 characters are 18 bytes. The comparison is exact, so a lower-case qfaxinfo_
      // name is not counted.
      if (memcmp(name, u"QFaxInfo_", 18) == 0) ++n;
    }
    RegCloseKey(k);
    return n;
  }
  static void ageBy(ULONGLONG ms) {
    ULONGLONG now = HostClockNowMs();
    HostClockSetManual(TRUE);
    HostClockSetMs(now + ms);
  }

  DWORD owner_ = 0, instance_ = 0;
};

// A process id that no longer runs.
DWORD deadPid() {
  pid_t p = fork();
  // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
  // copied from the test process.
  if (p == 0) _exit(0);
  // Without the wait the child would stay a zombie and its process ID would still be taken.
  waitpid(p, nullptr, 0);
  return static_cast<DWORD>(p);
}

TEST_F(TempList, PurgeKeepsOrDropsByFileOwnerAndAge) {
  enum Owner { Live, Reused, Dead };
  struct Case {
    const char *what;
    const char16_t *file;  // null: the file is missing
    Owner owner;
    ULONGLONG ageMs;
    bool entryStays, fileStays;
  };
  // The age limit for files of dead owners lies between the six and the eight days tried here. A
  // file without the driver's kind of name loses its entry but stays on disk.
  const Case cases[] = {
      {"missing file goes whatever the owner", nullptr, Live, 0, false, false},
      {"open sheet keeps an old file", u"KVF0001.tmp", Live, 30 * kDayMs, true, true},
      {"dead owner, eight days", u"KVF0002.tmp", Dead, 8 * kDayMs, false, false},
      {"dead owner, six days", u"KVF0003.tmp", Dead, 6 * kDayMs, true, true},
      {"reused process id counts as dead", u"KVF0004.tmp", Reused, 8 * kDayMs, false, false},
      {"a file not of the driver's kind is never deleted", u"report.doc", Dead, 8 * kDayMs, false, true},
  };
  DWORD dead = deadPid();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the running clock, so that each file is made now. Otherwise the ages would add up,
    // and the six-day case would start after the 38 days of the cases before it.
    HostClockSetManual(FALSE);
    std::u16string path = c.file ? makeFile(c.file) : u"C:\\WINDOWS\\TEMP\\KVF00FF.tmp";
    DWORD o = c.owner == Dead ? dead : owner_;
    // The same process ID with another instance stands for a later process that was given the ID
    // again.
    DWORD inst = c.owner == Reused ? instance_ + 1 : instance_;
    putEntry(kRegTempFileKey, u"QFaxInfo_1", path, o, inst);
    ageBy(c.ageMs);
    RegTempFile_TryAllDelete(kRegTempFileKey);
    EXPECT_EQ(hasValue(kRegTempFileKey, u"QFaxInfo_1"), c.entryStays);
    EXPECT_EQ(exists(path), c.fileStays);
    // Each case uses the value name QFaxInfo_1, so whatever the purge kept must go before the next
    // one. For a dropped entry these calls find nothing.
    DeleteFileW(path.c_str());
    HKEY k;
    RegOpenKeyExW(HKEY_CURRENT_USER, kRegTempFileKey, 0, KEY_ALL_ACCESS, &k);
    RegDeleteValueW(k, u"QFaxInfo_1");
    RegCloseKey(k);
  }
}

TEST_F(TempList, PurgeWalksEveryEntryAndLeavesOtherValues) {
  DWORD dead = deadPid();
  std::u16string a = makeFile(u"KVF0A01.tmp"), b = makeFile(u"KVF0A02.tmp"), c = makeFile(u"KVF0A03.tmp");
  putEntry(kRegTempFileOldKey, u"QFaxInfo_1", a, dead, 0);
  putEntry(kRegTempFileOldKey, u"QFaxInfo_7", b, owner_, instance_);
  // Lies behind a deleted and a kept entry. Deleting a value during a walk by index moves later
  // values down, so a walk that just counts on could miss this one.
  putEntry(kRegTempFileOldKey, u"QFaxInfo_9", c, dead, 0);
  putEntry(kRegTempFileOldKey, u"qfaxinfo_2", a, dead, 0);  // the prefix is case-sensitive
  ageBy(8 * kDayMs);
  RegFile_DeleteTmpFile();
  EXPECT_FALSE(exists(a));
  EXPECT_TRUE(exists(b));
  EXPECT_FALSE(exists(c));
  EXPECT_TRUE(hasValue(kRegTempFileOldKey, u"QFaxInfo_7"));
  EXPECT_TRUE(hasValue(kRegTempFileOldKey, u"qfaxinfo_2"));
  EXPECT_EQ(entryCount(kRegTempFileOldKey), 1);
}

// With 1 and 3 taken, the new file gets 2. The same path in other letter case adds nothing, and
// the changed owner then takes 4, as 1 to 3 are full.
TEST_F(TempList, AddOnceTakesTheLowestFreeNumber) {
  std::u16string f = makeFile(u"KVF0B01.tmp");
  putEntry(kRegTempFileKey, u"QFaxInfo_1", makeFile(u"KVF0B02.tmp"), owner_, instance_);
  putEntry(kRegTempFileKey, u"QFaxInfo_3", makeFile(u"KVF0B03.tmp"), owner_, instance_);
  RegFile_SetTmpFile(nullptr, f.c_str());
  EXPECT_TRUE(hasValue(kRegTempFileKey, u"QFaxInfo_2"));
  std::u16string lower = u"c:\\windows\\temp\\kvf0b01.TMP";
  RegFile_SetTmpFile(nullptr, lower.c_str());
  EXPECT_EQ(entryCount(kRegTempFileKey), 3) << "the same file from the same owner is listed once";
  EXPECT_TRUE(RegTempFile_IsRegistered(f.c_str()));
  RegTempFile_Add(f.c_str(), owner_ + 1, instance_);
  EXPECT_TRUE(hasValue(kRegTempFileKey, u"QFaxInfo_4")) << "another owner makes another entry";
}

TEST_F(TempList, PathThatDoesNotFitIsRefused) {
  // The directory has 16 characters, so the name fills the path up to 261. With its terminator
  // that is 262 characters or 524 bytes, exactly the space in front of the owner; one more would
  // leave no room for the terminator.
  std::u16string p = u"C:\\WINDOWS\\TEMP\\" + std::u16string(261 - 16, u'a');
  RegTempFile_Add(p.c_str(), owner_, instance_);
  EXPECT_EQ(entryCount(kRegTempFileKey), 1) << "261 characters fit";
  p += u'a';
  RegTempFile_Add(p.c_str(), owner_, instance_);
  EXPECT_EQ(entryCount(kRegTempFileKey), 1);
}

TEST_F(TempList, DriverFileNames) {
  struct Case {
    const char16_t *path;
    int expect;
  };
  // The path is judged after ".." is resolved: "sub\.." leads back into the temp directory and
  // passes, while "TEMP\.." leads out of it and fails. The file must lie directly in that
  // directory, and letter case does not count.
  const Case cases[] = {
      {u"C:\\WINDOWS\\TEMP\\KVF1A2B.tmp", 1},
      {u"c:\\windows\\temp\\kvf00a1.TMP", 1},
      {u"C:\\WINDOWS\\TEMP\\sub\\..\\KVF1A2B.tmp", 1},
      {u"C:\\WINDOWS\\TEMP\\..\\KVF1A2B.tmp", 0},
      {u"C:\\WINDOWS\\TEMP\\sub\\KVF1A2B.tmp", 0},
      {u"C:\\WINDOWS\\system32\\KVF1A2B.tmp", 0},
      {u"C:\\WINDOWS\\TEMP\\KVP1A2B.tmp", 0},
      {u"C:\\WINDOWS\\TEMP\\KVF1A2B.exe", 0},
      {u"C:\\WINDOWS\\TEMP\\", 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(RegTempFile_IsDriverTempName(cases[i].path), cases[i].expect) << "case " << i;
  std::u16string f = makeFile(u"KVF0C01.tmp");
  EXPECT_FALSE(RegTempFile_IsRegistered(f.c_str())) << "not listed";
}

TEST_F(TempList, OwnerAlive) {
  EXPECT_TRUE(RegTempFile_IsOwnerAlive(owner_, instance_));
  // Flipping the lowest bit always gives a different instance, so a matching process ID is not
  // enough to be alive.
  EXPECT_FALSE(RegTempFile_IsOwnerAlive(owner_, instance_ ^ 1));
  EXPECT_FALSE(RegTempFile_IsOwnerAlive(deadPid(), instance_));
  EXPECT_FALSE(RegTempFile_IsOwnerAlive(0, 0));
}

}  // namespace
