// The shell's "open" and the help requests: recorded, nothing shown, and
// an opener program runs only for a web address or an existing file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/hosttest.h"
#include "win/hostshell.h"
#include "win/hostuser.h"
#include "win/windows.h"

namespace {

// Sends open and help requests through ShellExecuteW and WinHelpW, then reads back what the host
// recorded. HostShellRequests and HostUserHelpRequests return running counts, so a test takes the
// count first and expects one more afterwards. One test names an opener in ORVU_HOST_OPENER, and
// TearDown unsets it so that the next test starts without one.
class ShellTest : public hosttest::HostTest {
 protected:
  void TearDown() override { unsetenv("ORVU_HOST_OPENER"); }
  // ShellExecuteW returns a status in the form of a handle: above 32 is success, lower values are
  // SE_ERR codes.
  INT_PTR Open(LPCWSTR target) {
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", target, u"", u"", SW_SHOW));
  }
};

TEST_F(ShellTest, RequestsAreRecordedAndRunNothingWithoutAnOpener) {
  DWORD before = HostShellRequests(nullptr);
  EXPECT_GT(Open(u"https://www.example.com/drivers"), 32);
  HOSTSHELLREQUEST last{};
  EXPECT_EQ(HostShellRequests(&last), before + 1);
  EXPECT_EQ(std::u16string(last.verb), u"open");
  EXPECT_EQ(std::u16string(last.file), u"https://www.example.com/drivers");
  EXPECT_EQ(last.show, SW_SHOW);
  EXPECT_EQ(Open(u""), SE_ERR_FNF);
}

TEST_F(ShellTest, AnOpenerGetsOnlyAWebAddressOrAnExistingFileAsOneArgument) {
  // The opener writes its arguments, one a line, where the test reads them.
  std::string log = RootDir() + "/opened.txt";
  std::string script = RootDir() + "/opener.sh";
  {
    // The inner block closes the stream, so the script is complete and no longer open for writing
    // when it is run.
    std::ofstream s(script);
    // Quoting "$@" keeps each argument whole, so an address split at its & would show as extra
    // lines.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  setenv("ORVU_HOST_OPENER", script.c_str(), 1);
  HANDLE f = CreateFileW(u"C:\\manual.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  EXPECT_EQ(Open(u"https://example.com/a b;rm -rf x"), SE_ERR_FNF);  // not a plain address, nor a file
  EXPECT_GT(Open(u"https://example.com/page?x=1&y=2"), 32);
  EXPECT_GT(Open(u"C:\\manual.txt"), 32);
  EXPECT_EQ(Open(u"C:\\missing.txt"), SE_ERR_FNF);
  EXPECT_EQ(Open(u"ftp://example.com"), SE_ERR_FNF);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"print", u"C:\\manual.txt", nullptr, nullptr, 0)),
            SE_ERR_NOASSOC);
  std::string lines, line;
  // Nothing waits here: the opener must have finished before ShellExecuteW returned.
  std::ifstream in(log);
  while (std::getline(in, line)) lines += line + "\n";
  char unix[4096];
  ASSERT_TRUE(HostPathToUnix(u"C:\\manual.txt", unix, sizeof unix));
  // Exactly two lines, in call order, show that the four refused requests never reached the
  // opener.
  EXPECT_EQ(lines, "https://example.com/page?x=1&y=2\n" + std::string(unix) + "\n");
}

TEST_F(ShellTest, HelpIsRecordedNotShown) {
  DWORD before = HostUserHelpRequests(nullptr);
  EXPECT_TRUE(WinHelpW(nullptr, u"C:\\driver\\orvu.hlp", HELP_CONTEXT, 42730));
  HOSTHELPREQUEST last{};
  EXPECT_EQ(HostUserHelpRequests(&last), before + 1);
  EXPECT_EQ(std::u16string(last.file), u"C:\\driver\\orvu.hlp");
  EXPECT_EQ(last.command, UINT(HELP_CONTEXT));
  EXPECT_EQ(last.data, ULONG_PTR(42730));
}

}  // namespace
