#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/kernel/object.h"
#include "win/kernel/sys.h"
#include "win/windows.h"

namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;
// A NUL-separated list literal with its final NUL.
#define LIST(s) std::u16string(s, sizeof(s) / sizeof(char16_t) - 1)

const char kIni[] =
    "; leading comment\r\n"
    "[General]\r\n"
    "  Name  =  Value with spaces  \r\n"
    "Quoted=\"in quotes\"\r\n"
    "Single='single'\r\n"
    "Mismatch=\"open\r\n"
    "Empty=\r\n"
    "name=second wins never\r\n"
    "bare line\r\n"
    "Num=42abc\r\n"
    "Hex=0x1F\r\n"
    "Neg=-7\r\n"
    "Junk=abc\r\n"
    "\r\n"
    "[ Second ]\n"
    "k=v\n"
    "[general]\r\n"
    "Only=in duplicate\r\n"
    "[Last]\r\n"
    "tail=no newline";

class ProfileTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Put("WINDOWS/test.ini", std::string(kIni, sizeof kIni - 1));
  }
  void TearDown() override { host::SysSet(nullptr); }
  std::string Unix(const char *rel) { return RootDir() + "/c/" + rel; }
  void Put(const char *rel, const std::string &data) { std::ofstream(Unix(rel), std::ios::binary) << data; }
  std::string Get(const char *rel) {
    std::ifstream f(Unix(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Rewritten in place with contents of the same size, its time put back.
  void RewriteKeepingTime(const char *rel, const char *contents) {
    struct stat before;
    ASSERT_EQ(0, stat(Unix(rel).c_str(), &before));
    Put(rel, contents);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Unix(rel).c_str(), times, 0));
  }
  void ReplaceByRename(const char *rel, const char *contents) {
    Put("WINDOWS/new.tmp", contents);
    ASSERT_EQ(0, rename(Unix("WINDOWS/new.tmp").c_str(), Unix(rel).c_str()));
  }
  // make run here or, when other, by a child process.
  void Make(const std::function<void()> &make, bool other) {
    if (!other) return make();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      make();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_EQ(0, status);
  }
  std::u16string Str(const char16_t *app, const char16_t *key, const char16_t *def = u"DEF",
                     const char16_t *file = u"test.ini") {
    WCHAR buf[256];
    DWORD n = GetPrivateProfileStringW(app, key, def, buf, 256, file);
    return std::u16string(buf, n);
  }
};

TEST_F(ProfileTest, LooksUpValuesTheWindowsWay) {
  struct Case {
    const char16_t *app, *key, *want;
  } cases[] = {
      {u"General", u"Name", u"Value with spaces"},
      {u"GENERAL", u" name ", u"Value with spaces"},  // the first key of the first section wins
      {u"General", u"Quoted", u"in quotes"},
      {u"General", u"Single", u"single"},
      {u"General", u"Mismatch", u"\"open"},
      {u"General", u"Empty", u""},
      {u"General", u"bare line", u""},
      {u"General", u"Only", u"DEF"},  // only in the later duplicate section
      {u"Second", u"K", u"v"},
      {u"Last", u"tail", u"no newline"},
      {u"General", u"missing", u"DEF"},
      {u"Nowhere", u"k", u"DEF"},
      {u"leading comment", u"x", u"DEF"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(std::u16string(c.want), Str(c.app, c.key)) << host::Utf16ToUtf8(c.app) << "/" << host::Utf16ToUtf8(c.key);
  // The default loses its trailing blanks; a NULL default is empty.
  EXPECT_EQ(u"d", Str(u"x", u"y", u"d  "));
  EXPECT_EQ(u"", Str(u"x", u"y", nullptr));
  SetLastError(kSentinel);
  EXPECT_EQ(u"DEF", Str(u"General", u"Name", u"DEF", u"C:\\WINDOWS\\none.ini"));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
  // A file name with a folder is taken as it is.
  EXPECT_EQ(u"v", Str(u"Second", u"k", u"", u"C:\\WINDOWS\\TEST.INI"));

  struct IntCase {
    const char16_t *key;
    INT def;
    UINT want;
  } ints[] = {{u"Num", 5, 42}, {u"Hex", 5, 0x1F}, {u"Neg", 5, UINT(-7)},
              {u"Junk", 5, 0}, {u"Empty", 5, 5},  {u"missing", 9, 9}};
  for (const IntCase &c : ints)
    EXPECT_EQ(c.want, GetPrivateProfileIntW(u"General", c.key, c.def, u"test.ini")) << host::Utf16ToUtf8(c.key);
  EXPECT_EQ(42u, GetPrivateProfileIntA("general", "NUM", 1, "test.ini"));
}

TEST_F(ProfileTest, ListsAndShortBuffers) {
  const std::u16string names = LIST(u"General\0Second\0general\0Last\0\0");
  const std::u16string keys =
      LIST(u"Name\0Quoted\0Single\0Mismatch\0Empty\0name\0bare line\0Num\0Hex\0Neg\0Junk\0\0");
  struct Case {
    const char16_t *app;
    std::u16string want;
  } cases[] = {{nullptr, names}, {u"general", keys}};
  for (const Case &c : cases) {
    DWORD full = DWORD(c.want.size());
    for (DWORD size : {full + 1, full, full - 1, full - 5, DWORD(3), DWORD(2), DWORD(1)}) {
      SCOPED_TRACE(testing::Message() << (c.app ? "keys" : "names") << " size " << size);
      std::u16string buf(size + 2, u'#');
      DWORD n = GetPrivateProfileStringW(c.app, nullptr, u"", buf.data(), size, u"test.ini");
      if (size >= full) {
        EXPECT_EQ(full - 1, n);
        EXPECT_EQ(c.want, buf.substr(0, full));
      } else if (size >= 2) {
        EXPECT_EQ(size - 2, n);
        EXPECT_EQ(c.want.substr(0, size - 2), buf.substr(0, size - 2));
        EXPECT_EQ(u'\0', buf[size - 2]);
        EXPECT_EQ(u'\0', buf[size - 1]);
      } else {
        EXPECT_EQ(0u, n);
        EXPECT_EQ(u'\0', buf[0]);
      }
      EXPECT_EQ(u'#', buf[size]);  // nothing written past nSize
    }
  }
  WCHAR sn[64];
  EXPECT_EQ(names.size() - 1, GetPrivateProfileSectionNamesW(sn, 64, u"test.ini"));
  // A single string cut short returns nSize-1 and stays terminated.
  WCHAR small[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(4u, GetPrivateProfileStringW(u"General", u"Name", u"", small, 5, u"test.ini"));
  EXPECT_EQ(std::u16string(u"Valu"), small);
  EXPECT_EQ(u'#', small[5]);
  EXPECT_EQ(0u, GetPrivateProfileStringW(u"General", u"Name", u"", small, 0, u"test.ini"));

  WCHAR sec[128];
  const std::u16string want = LIST(u"k=v\0\0");
  EXPECT_EQ(4u, GetPrivateProfileSectionW(u"second", sec, 128, u"test.ini"));
  EXPECT_EQ(want, std::u16string(sec, 5));
  char a[128];
  EXPECT_EQ(4u, GetPrivateProfileSectionA("Second", a, 128, "test.ini"));
  EXPECT_EQ(std::string("k=v\0\0", 5), std::string(a, 5));
  EXPECT_EQ(0u, GetPrivateProfileSectionW(u"nowhere", sec, 128, u"test.ini"));
  EXPECT_EQ(u'\0', sec[0]);
  char as[8];
  EXPECT_EQ(7u, GetPrivateProfileStringA("General", "Name", "", as, 8, "test.ini"));
  EXPECT_STREQ("Value w", as);
}

TEST_F(ProfileTest, WritesChangeOnlyWhatTheyMean) {
  EXPECT_TRUE(WritePrivateProfileStringW(u"general", u"NAME", u"new", u"test.ini"));
  EXPECT_EQ(u"new", Str(u"General", u"Name"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"General", u"Added", u"1", u"test.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Fresh", u"k", u"v", u"test.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Second", u"k", nullptr, u"test.ini"));  // NULL string: the key goes
  EXPECT_TRUE(WritePrivateProfileStringW(u"Last", nullptr, nullptr, u"test.ini"));  // NULL key: the section goes
  EXPECT_TRUE(WritePrivateProfileStringW(u"Nowhere", u"k", nullptr, u"test.ini"));
  std::string text = Get("WINDOWS/test.ini");
  EXPECT_NE(std::string::npos, text.find("; leading comment\r\n[General]\r\nName=new\r\nQuoted=\"in quotes\"\r\n"));
  EXPECT_NE(std::string::npos, text.find("Junk=abc\r\nAdded=1\r\n\r\n[ Second ]\r\n[general]"));
  EXPECT_NE(std::string::npos, text.find("[Fresh]\r\nk=v\r\n"));
  EXPECT_EQ(std::string::npos, text.find("[Last]"));
  EXPECT_EQ(u"DEF", Str(u"Second", u"k"));

  EXPECT_TRUE(WritePrivateProfileSectionW(u"general", u"a=1\0b = 2\0", u"test.ini"));
  EXPECT_EQ(u"2", Str(u"General", u"b"));
  EXPECT_EQ(u"DEF", Str(u"General", u"Quoted"));
  EXPECT_TRUE(WritePrivateProfileSectionW(u"Fresh", nullptr, u"test.ini"));
  EXPECT_EQ(u"DEF", Str(u"Fresh", u"k"));

  // Nothing that would change the file's structure gets in.
  for (auto [app, key, val] : {std::tuple{u"S", u"k", u"a\r\n[x]"}, std::tuple{u"S]", u"k", u"v"},
                               std::tuple{u"S", u"k=1", u"v"}, std::tuple{u"S\n", u"k", u"v"}}) {
    SetLastError(kSentinel);
    EXPECT_FALSE(WritePrivateProfileStringW(app, key, val, u"test.ini"));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  }
  SetLastError(kSentinel);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\nodir\\x.ini"));
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
  EXPECT_TRUE(WritePrivateProfileStringA("New", "key", "val", "made.ini"));
  EXPECT_EQ("[New]\r\nkey=val\r\n", Get("WINDOWS/made.ini"));
  struct stat st;
  ASSERT_EQ(0, stat(Unix("WINDOWS/made.ini").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(ProfileTest, KeepsTheEncoding) {
  std::u16string text = u"[Sect]\r\nKey=\u00e9t\u00e9 \u4e2d\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
  Put("WINDOWS/wide.ini", bytes);
  EXPECT_EQ(u"\u00e9t\u00e9 \u4e2d", Str(u"sect", u"key", u"", u"wide.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sect", u"Other", u"\u4e2d", u"wide.ini"));
  std::string after = Get("WINDOWS/wide.ini");
  ASSERT_GE(after.size(), bytes.size());
  EXPECT_EQ(bytes, after.substr(0, bytes.size()));
  EXPECT_EQ(u"\u4e2d", Str(u"Sect", u"Other", u"", u"wide.ini"));

  Put("WINDOWS/utf8.ini", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n");
  EXPECT_EQ(u"\u00e9", Str(u"S", u"k", u"", u"utf8.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"j", u"x", u"utf8.ini"));
  EXPECT_EQ("\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\nj=x\r\n", Get("WINDOWS/utf8.ini"));

  // ANSI: a byte above 0x7F is a character of the ANSI code page.
  Put("WINDOWS/ansi.ini", "[S]\r\nk=caf\xE9\r\n");
  EXPECT_EQ(u"caf\u00e9", Str(u"S", u"k", u"", u"ansi.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"j", u"\u00fc", u"ansi.ini"));
  EXPECT_EQ("[S]\r\nk=caf\xE9\r\nj=\xFC\r\n", Get("WINDOWS/ansi.ini"));
}

TEST_F(ProfileTest, BrokenFilesReadSafely) {
  const char raw[] = "[A]\r\nk=v\0hidden\r\n[B\r\nx=1\n\n\x01\x02\xFF\xFE=\r\n=nokey\r\n";
  std::string junk(raw, sizeof raw - 1);
  junk += std::string(100000, 'z') + "=long\r\n[C]";
  Put("WINDOWS/junk.ini", junk);
  EXPECT_EQ(u"v", Str(u"A", u"k", u"", u"junk.ini"));
  EXPECT_EQ(u"1", Str(u"B", u"x", u"", u"junk.ini"));
  EXPECT_EQ(u"nokey", Str(u"B", u"", u"", u"junk.ini"));
  WCHAR names[64];
  EXPECT_EQ(6u, GetPrivateProfileSectionNamesW(names, 64, u"junk.ini"));
  EXPECT_EQ(LIST(u"A\0B\0C\0\0"), std::u16string(names, 7));
  // An odd byte count in a UTF-16 file is not read past.
  Put("WINDOWS/odd.ini", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0X", 17));
  EXPECT_EQ(u"v", Str(u"S", u"k", u"", u"odd.ini"));
}

// A file read again answers from what it holds now: rewritten at once with
// the same length and time stamp by another writer, renamed over, cut to
// nothing, or deleted, between reads of the same key.
TEST_F(ProfileTest, EveryReadSeesTheFileAsItIsNow) {
  struct Step {
    const char *contents;  // nullptr: the file is deleted
    const char16_t *want;
  } steps[] = {{"[S]\r\nk=one\r\n", u"one"}, {"[S]\r\nk=two\r\n", u"two"}, {"[S]\r\nk=one\r\n", u"one"},
               {"", u"DEF"},                   {nullptr, u"DEF"},              {"[S]\r\nk=two\r\n", u"two"}};
  for (const Step &st : steps) {
    SCOPED_TRACE(st.contents ? st.contents : "(deleted)");
    if (st.contents) Put("WINDOWS/again.ini", st.contents);
    else ASSERT_EQ(0, unlink(Unix("WINDOWS/again.ini").c_str()));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st.want, Str(u"S", u"k", u"DEF", u"again.ini"));
  }
  // Our own write, then a read of the file it left.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"own", u"again.ini"));
  EXPECT_EQ(u"own", Str(u"S", u"k", u"DEF", u"again.ini"));
  // Two files with the same bytes keep their own answers when one changes.
  Put("WINDOWS/twin.ini", "[S]\r\nk=own\r\n");
  Put("WINDOWS/again.ini", "[S]\r\nk=new\r\n");
  EXPECT_EQ(u"own", Str(u"S", u"k", u"DEF", u"twin.ini"));
  EXPECT_EQ(u"new", Str(u"S", u"k", u"DEF", u"again.ini"));
}

// Opens of the files a read looks at.
int g_opens = 0;
int CountingOpen(const char *path, int flags, mode_t mode) {
  ++g_opens;
  return ::open(path, flags, mode);
}

// A file left alone long enough to be answered from what was read of it:
// every change made behind the reader's back is still seen, and a file
// not changed is not read again.
TEST_F(ProfileTest, AFileLeftAloneIsReadOnceAndEveryChangeIsSeen) {
  const std::string path = Unix("WINDOWS/kept.ini"), twin = Unix("WINDOWS/twin.ini");
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  struct Change {
    const char *what;
    std::function<void()> make;
    const char16_t *want;
  } changes[] = {
      {"rewritten in place, same size, time put back",
       [&] { RewriteKeepingTime("WINDOWS/kept.ini", "[S]\r\nk=two\r\n"); }, u"two"},
      {"replaced by rename", [&] { ReplaceByRename("WINDOWS/kept.ini", "[S]\r\nk=six\r\n"); }, u"six"},
      {"removed", [&] { ASSERT_EQ(0, unlink(path.c_str())); }, u"DEF"},
      {"its folder renamed away",
       [&] { ASSERT_EQ(0, rename(Unix("WINDOWS").c_str(), Unix("WINDOWS.old").c_str())); }, u"DEF"},
      {"written through the host", [&] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"own", u"kept.ini")); },
       u"own"},
  };
  host::Sys counting = host::SysDefault();
  counting.open = CountingOpen;
  for (const Change &c : changes) {
    // Fresh from its writer or left alone long enough for its stamps to
    // vouch for it; changed here or by another process.
    for (int how = 0; how < 4; ++how) {
      const bool settled = how & 1, other = how & 2;
      SCOPED_TRACE(std::string(c.what) + (settled ? ", settled" : ", fresh") + (other ? ", by another process" : ""));
      if (access(Unix("WINDOWS.old").c_str(), F_OK) == 0) {
        ASSERT_EQ(0, rename(Unix("WINDOWS.old").c_str(), Unix("WINDOWS").c_str()));
      }
      Put("WINDOWS/kept.ini", "[S]\r\nk=one\r\n");
      Put("WINDOWS/twin.ini", "[S]\r\nk=one\r\n");
      if (settled) settle();
      EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"kept.ini"));
      EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"twin.ini"));
      host::SysSet(&counting);
      g_opens = 0;
      EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"kept.ini"));
      EXPECT_EQ(0, g_opens);
      host::SysSet(nullptr);
      Make(c.make, other);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(c.want, Str(u"S", u"k", u"DEF", u"kept.ini"));
      // The other file keeps its own answer.
      if (access(Unix("WINDOWS.old").c_str(), F_OK) != 0) {
        EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"twin.ini"));
      }
    }
  }
  // A flush lets go of what was kept: the next read reads the file.
  settle();
  EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"twin.ini"));
  host::SysSet(&counting);
  g_opens = 0;
  EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"twin.ini"));
  EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"twin.ini"));
  EXPECT_EQ(1, g_opens);
  host::SysSet(nullptr);
  // Our own write to a file kept, then changed again by another at once
  // with the same size: the read after each sees it.
  settle();
  EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"twin.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"two", u"twin.ini"));
  EXPECT_EQ(u"two", Str(u"S", u"k", u"DEF", u"twin.ini"));
  Put("WINDOWS/twin.ini", "[S]\r\nk=ten\r\n");
  EXPECT_EQ(u"ten", Str(u"S", u"k", u"DEF", u"twin.ini"));
}

// A write starts from the file as it is: a change made after the last read,
// here or by another process, by the same size or by a rename, is kept.
TEST_F(ProfileTest, AWriteAfterAReadKeepsWhatChangedSince) {
  struct Change {
    const char *what;
    std::function<void()> make;
  } changes[] = {
      {"rewritten in place, same size, time put back",
       [&] { RewriteKeepingTime("WINDOWS/rmw.ini", "[S]\r\nk=two\r\n"); }},
      {"replaced by rename", [&] { ReplaceByRename("WINDOWS/rmw.ini", "[S]\r\nk=two\r\n"); }},
  };
  for (const Change &c : changes) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (other ? ", by another process" : ""));
      Put("WINDOWS/rmw.ini", "[S]\r\nk=one\r\n");
      EXPECT_EQ(u"one", Str(u"S", u"k", u"DEF", u"rmw.ini"));
      Make(c.make, other);
      ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"add", u"x", u"rmw.ini"));
      EXPECT_EQ("[S]\r\nk=two\r\nadd=x\r\n", Get("WINDOWS/rmw.ini"));
      EXPECT_EQ(u"two", Str(u"S", u"k", u"DEF", u"rmw.ini"));
    }
  }
}

// What a write leaves is what the next read answers without reading the
// file again, unless someone changed the file since: at once after the
// write, or while its new file was being moved into place.
std::function<void()> g_whileMoved;
int MoveThen(const char *from, const char *to) {
  int rc = ::rename(from, to);
  if (rc == 0 && g_whileMoved) g_whileMoved();
  return rc;
}

TEST_F(ProfileTest, AReadAfterOurWriteSeesWhatOthersChangedSince) {
  const std::string path = Unix("WINDOWS/own.ini");
  struct Change {
    const char *what;
    std::function<void()> make;
    const char16_t *want;
  } changes[] = {
      {"nothing", nullptr, u"w2"},
      {"rewritten in place, same size, time put back",
       [&] { RewriteKeepingTime("WINDOWS/own.ini", "[S]\r\nk=xx\r\nn=w2\r\n"); }, u"xx"},
      {"replaced by rename", [&] { ReplaceByRename("WINDOWS/own.ini", "[S]\r\nk=yy\r\n"); }, u"yy"},
      {"removed", [&] { ASSERT_EQ(0, unlink(path.c_str())); }, u"DEF"},
  };
  host::Sys counting = host::SysDefault();
  counting.open = CountingOpen;
  host::Sys moving = host::SysDefault();
  moving.rename = MoveThen;
  for (const Change &c : changes) {
    for (int how = 0; how < 4; ++how) {
      const bool whileMoved = how & 1, other = how & 2;
      if (!c.make && how) continue;
      SCOPED_TRACE(std::string(c.what) + (whileMoved ? ", while our file was moved in" : ", after our write") +
                   (other ? ", by another process" : ""));
      Put("WINDOWS/own.ini", "[S]\r\nk=w0\r\n");
      EXPECT_EQ(u"w0", Str(u"S", u"k", u"DEF", u"own.ini"));
      ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"w1", u"own.ini"));
      if (whileMoved) {
        g_whileMoved = [&] { Make(c.make, other); };
        host::SysSet(&moving);
      }
      ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"n", u"w2", u"own.ini"));
      host::SysSet(nullptr);
      g_whileMoved = nullptr;
      if (c.make && !whileMoved) Make(c.make, other);
      host::SysSet(&counting);
      g_opens = 0;
      EXPECT_EQ(c.want, Str(u"S", c.make ? u"k" : u"n", u"DEF", u"own.ini"));
      host::SysSet(nullptr);
      // Our writes, nothing else: answered from what was written.
      if (!c.make) {
        EXPECT_EQ(0, g_opens);
        EXPECT_EQ(u"w1", Str(u"S", u"k", u"DEF", u"own.ini"));
        EXPECT_EQ("[S]\r\nk=w1\r\nn=w2\r\n", Get("WINDOWS/own.ini"));
      }
    }
  }
}

// What a read answers straight after our write is what the file it left
// says when read afresh: lines that read back as something else, texts
// the file's encoding cannot hold, many edits in a row.
TEST_F(ProfileTest, AReadAfterOurWriteAnswersWhatTheFileSays) {
  struct Case {
    const char *what;
    std::string file;
    std::function<void()> write;
  } cases[] = {
      {"a key that reads back as a header", "[S]\r\nk=v\r\n",
       [] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"[T", u"v", u"rb.ini")); }},
      {"a section line that reads back as a header", "[S]\r\nk=v\r\n",
       [] { ASSERT_TRUE(WritePrivateProfileSectionW(u"S", u"a=1\0[U]\0b=2\0", u"rb.ini")); }},
      {"a text the code page cannot hold", "[S]\r\nk=v\r\n",
       [] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00e9\u4e00", u"rb.ini")); }},
      {"a text in a UTF-16 file", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12),
       [] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u4e00\U0001F600", u"rb.ini")); }},
      {"many edits of one line", "[S]\r\nk=v\r\n",
       [] {
         for (int i = 0; i < 300; ++i)
           ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", std::u16string(40, char16_t(u'a' + i % 26)).c_str(),
                                                  u"rb.ini"));
       }},
  };
  auto answers = [&] {
    WCHAR buf[512];
    std::u16string all(buf, GetPrivateProfileSectionNamesW(buf, 512, u"rb.ini"));
    for (const char16_t *s : {u"S", u"T", u"U", u"[T"}) {
      all += u'|' + std::u16string(buf, GetPrivateProfileSectionW(s, buf, 512, u"rb.ini"));
      all += u'|' + Str(s, u"k", u"DEF", u"rb.ini");
    }
    return all;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Put("WINDOWS/rb.ini", c.file);
    answers();
    c.write();
    const std::u16string after = answers();
    ASSERT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"rb.ini"));
    EXPECT_EQ(answers(), after);
  }
}

// Readers in parallel with a writer of the same file: each read answers a
// value the file held, and the last write is what a read then finds.
TEST_F(ProfileTest, ReadsInParallelWithWritesSeeWholeValues) {
  Put("WINDOWS/shared.ini", "[S]\r\nk=v0\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        WCHAR buf[16];
        DWORD n = GetPrivateProfileStringW(u"S", u"k", u"", buf, 16, u"shared.ini");
        if (n < 2 || buf[0] != u'v') ++bad;
      }
    });
  for (int i = 1; i <= 49; ++i) {
    std::u16string v = u"v" + std::u16string(1, char16_t(u'0' + i % 10));
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", v.c_str(), u"shared.ini"));
  }
  stop = true;
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(0, bad.load());
  EXPECT_EQ(u"v9", Str(u"S", u"k", u"DEF", u"shared.ini"));
}

// A disk that fills up while the new file is written.
ssize_t FullDisk(int, const void *, size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(ProfileTest, AFailedWriteKeepsTheOldFile) {
  std::string before = Get("WINDOWS/test.ini");
  host::Sys full = host::SysDefault();
  full.write = FullDisk;
  host::SysSet(&full);
  SetLastError(kSentinel);
  BOOL ok = WritePrivateProfileStringW(u"General", u"Name", u"lost", u"test.ini");
  host::SysSet(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(DWORD(ERROR_DISK_FULL), GetLastError());
  EXPECT_EQ(before, Get("WINDOWS/test.ini"));
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"C:\\WINDOWS\\test.ini.*", &fd);
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);  // no temporary file left behind
}

}  // namespace
