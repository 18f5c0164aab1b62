// The trace switch, the line forms and the trace file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/logout.h"
#include "core/resstr.h"
#include "tests/support/hosttest.h"
#include "win/windows.h"

namespace {

namespace fs = std::filesystem;

// Runs the trace against a private root folder. The switch file sits in C:\drv beside the DLL
// path, and the trace goes to a folder the fixture does not create, so a test can tell whether
// tracing made it.
class Trace : public hosttest::HostTest {
 protected:
  // The folder has to exist before Switch can write orvu.cfg into it.
  void SetUp() override {
    HostTest::SetUp();
    CreateDirectoryW(u"C:\\drv", nullptr);
    resource_startToUse(nullptr, u"C:\\drv\\orvuui.dll");
    Logout_SetTraceFile(u"c:\\DEBUG_LOG\\WINNT", u"\\DDI_PRNUI_TRACE_LOG.txt");
  }
  // Undoes the set-up in reverse, so no trace file is still open when the base fixture finishes.
  void TearDown() override {
    Logout_SetTraceFile(nullptr, nullptr);  // drops a file held open
    resource_finishToUse();
    HostTest::TearDown();
  }
  // Changing the file is followed by a fresh read of the status, so the new value counts for the
  // next trace line. A failed ASSERT leaves only this helper, not the calling test.
  void Switch(const char16_t *value) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"DEFAULT", u"Log", value, u"C:\\drv\\orvu.cfg"));
    Logout_SetLogoutStatus();
  }
  fs::path LogFolder() { return fs::path(RootDir()) / "drive_c"; }
  // A refused path and a missing file come back as marker texts, so a failed comparison tells them
  // apart from an empty log.
  std::string Log() {
    char upath[4096];
    if (!HostPathToUnix(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt", upath, sizeof upath)) return "<bad>";
    std::ifstream f(upath, std::ios::binary);
    if (!f) return "<none>";
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string LogPath() {
    char upath[4096];
    if (!HostPathToUnix(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt", upath, sizeof upath)) return "";
    return upath;
  }
  // Writes one line of each kind and expects success from each, even when the switch suppresses
  // the line.
  void WriteAll() {
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvDocumentPropertySheets"));
    EXPECT_TRUE(Logout_OutputString(u"free %d", 7));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DrvDocumentPropertySheets RetValue = %ld", -1));
  }
};

TEST_F(Trace, SwitchValues) {
  struct Case {
    const char16_t *value;
    DWORD status;
  };
  // A value counts only as lower-case 0x followed by one to eight hex digits; anything else gives
  // 0 as a whole. 0x12g is not read as 0x12, and the nine digits of 0x000000001 give 0 although
  // their value is 1.
  const Case cases[] = {
      {u"0x3", 3},         {u"0x1", 1},         {u"0X3", 0},        {u"3", 0},
      {u"0x", 0},          {u"0x0", 0},         {u"0x12g", 0},      {u"0x80000003", 0x80000003},
      {u"0xFFFFFFFF", ~0u}, {u"0x123456789", 0}, {u"0x000000001", 0},
  };
  for (const Case &c : cases) {
    Switch(c.value);
    EXPECT_EQ(Logout_GetLogoutStatus(), c.status) << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value));
  }
  // Without the file the status must fall back to 0 when read again, not keep the last value.
  DeleteFileW(u"C:\\drv\\orvu.cfg");
  Logout_SetLogoutStatus();
  EXPECT_EQ(Logout_GetLogoutStatus(), 0u) << "no switch file: off";
}

TEST_F(Trace, EntryAndExitLinesOnlyWithBitOne) {
  Switch(u"0x3");
  WriteAll();
  // Bit 0x2 adds the entry and exit lines, bit 0x1 lets text through. The exit line is followed by
  // an empty line.
  EXPECT_EQ(Log(), "IN <<DrvDocumentPropertySheets\nfree 7\nOUT>>DrvDocumentPropertySheets RetValue = -1\n\n");
  // Removed so that the next comparison sees only the lines written with 0x1.
  ASSERT_TRUE(DeleteFileW(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt"));
  Switch(u"0x1");
  WriteAll();
  EXPECT_EQ(Log(), "free 7\n");
  // Turned on again, the entry and exit lines come back at once.
  Switch(u"0x3");
  EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvSplWritePrinter"));
  EXPECT_EQ(Log(), "free 7\nIN <<DrvSplWritePrinter\n");
}

TEST_F(Trace, OffAndDebuggerWriteNoFile) {
  // The three values are off, bit 0x2 without bit 0x1, and both bits with the top bit, which sends
  // the trace to the debugger.
  for (const char16_t *v : {u"0", u"0x2", u"0x80000003"}) {
    Switch(v);
    EXPECT_TRUE(Logout_OpenFile());
    WriteAll();
    EXPECT_TRUE(Logout_CloseFile());
    EXPECT_FALSE(fs::exists(LogFolder() / "DEBUG_LOG")) << "no folder for a trace that is off or goes to the debugger";
  }
}

TEST_F(Trace, LineLengthLimit) {
  Switch(u"0x1");
  // 513 characters are the most a line may have. With 514 the call fails and writes nothing at
  // all, not a shortened line.
  std::u16string line(513, u'a');
  EXPECT_TRUE(Logout_OutputString(u"%s", line.c_str()));
  line += u'b';
  EXPECT_FALSE(Logout_OutputString(u"%s", line.c_str()));
  EXPECT_EQ(Log(), std::string(513, 'a') + "\n");
}

TEST_F(Trace, FormatterFollowsWindowsRules) {
  Switch(u"0x1");
  // In a wide format %s takes a wide string and %S a narrow one, the reverse of what a POSIX
  // printf expects; %I64d is the 64-bit integer.
  EXPECT_TRUE(Logout_OutputString(u"[%5d|%-4x|%08X|%#x|%u|%S|%.2s|%c|%%|%I64d]", 42, 0xab, 0xbeefu, 255, 4000000000u,
                                  "ansi", u"wide", u'Z', -5000000000ll));
  EXPECT_EQ(Log(), "[   42|ab  |0000BEEF|0xff|4000000000|ansi|wi|Z|%|-5000000000]\n");
}

TEST_F(Trace, HeldOpenAcrossLinesAndCounted) {
  Switch(u"0x1");
  ASSERT_TRUE(Logout_OpenFile());
  // Opens are counted: after two, the first close leaves the file held and only the second lets
  // go.
  ASSERT_TRUE(Logout_OpenFile());
  EXPECT_TRUE(Logout_OutputString(u"one"));
  EXPECT_TRUE(Logout_CloseFile());
  EXPECT_TRUE(Logout_OutputString(u"two"));  // still held by the first user
  EXPECT_TRUE(Logout_CloseFile());
  EXPECT_TRUE(Logout_OutputString(u"three"));  // opened and closed around the line
  EXPECT_EQ(Log(), "one\ntwo\nthree\n");
}

TEST_F(Trace, FileModeAndPlantedLinksRefused) {
  Switch(u"0x1");
  ASSERT_TRUE(Logout_OutputString(u"x"));
  const std::string log = LogPath();  // taken now: a planted link makes the path refused
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // 022 are the write bits of group and others.
  EXPECT_EQ(st.st_mode & 022, 0u) << "others cannot write the trace";

  // A symbolic link planted in place of the file.
  std::string victim = RootDir() + "/victim";
  { std::ofstream(victim) << "keep"; }
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
  EXPECT_FALSE(Logout_OutputString(u"through a symlink"));
  EXPECT_FALSE(Logout_OpenFile());
  // A hard link.
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
  EXPECT_FALSE(Logout_OutputString(u"through a hard link"));
  // Checked after both attempts. The text has no line end, so anything appended by either would
  // show in this first line.
  std::ifstream f(victim);
  std::string content;
  std::getline(f, content);
  EXPECT_EQ(content, "keep");
}

TEST_F(Trace, PlantedFolderLinkRefused) {
  Switch(u"0x1");
  std::string elsewhere = RootDir() + "/elsewhere";
  // The target is a real folder, so the refusal comes from the link itself and not from a target
  // that is missing.
  fs::create_directories(elsewhere);
  char upath[4096];
  ASSERT_TRUE(HostPathToUnix(u"c:\\DEBUG_LOG", upath, sizeof upath));
  ASSERT_EQ(symlink(elsewhere.c_str(), upath), 0);
  EXPECT_FALSE(Logout_OutputString(u"x"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
