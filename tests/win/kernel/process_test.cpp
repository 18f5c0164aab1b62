// Child processes: a program under the host root started with its
// arguments split as the platform splits them, waited for, its exit code;
// what is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/hosttest.h"
#include "win/windows.h"
#include "win/winuser.h"

namespace {

// The script under C:\tools stands in for a real program: it appends each argument in brackets to
// a log and exits with 7, so a test can tell from the log what the child received.
class ProcessTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\tools", nullptr));
    char unix[4096];
    ASSERT_TRUE(HostPathToUnix(u"C:\\tools\\note.sh", unix, sizeof unix));
    script_ = unix;
    log_ = RootDir() + "/ran.txt";
    std::ofstream s(script_);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" << log_ << "'; done\nexit 7\n";
    // Closed before chmod and the start: buffered text must reach the file, and Linux refuses to
    // execute a file still open for writing.
    s.close();
    ASSERT_EQ(chmod(script_.c_str(), 0700), 0);
  }
  // A log that was never created reads as an empty string.
  std::string Log() {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string script_, log_;
};

TEST_F(ProcessTest, StartsTheProgramWithItsArgumentsAndReportsItsExit) {
  // The quotes keep two words as one argument and lose themselves, while \" leaves a literal
  // quote, so a\"b arrives as a"b.
  std::u16string cmd = uR"(C:\tools\note.sh one "two words" a\"b)";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si,
                             &pi));
  // The exit code is only final once the wait has succeeded; the ten-second limit keeps a stuck
  // child from hanging the test.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(Log(), "[one][two words][a\"b]");
}

TEST_F(ProcessTest, NamesThatAreNoProgramOfTheHostAreRefused) {
  std::string plain = RootDir() + "/plain.txt";
  // The temporary stream closes at the end of the statement, leaving a file without execute
  // permission.
  std::ofstream(plain) << "x";
  std::u16string plainW(plain.begin(), plain.end());
  struct Case {
    std::u16string cmd;
    DWORD error;
  } cases[] = {
      {u"C:\\tools\\missing.exe", ERROR_FILE_NOT_FOUND},
      {u"sh -c \"touch x\"", ERROR_FILE_NOT_FOUND},  // no search path
      {plainW, ERROR_ACCESS_DENIED},                 // not executable
  };
  for (Case &c : cases) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Cleared for each case, so an error left by the previous one cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(nullptr, c.cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(Log(), "");
}

}  // namespace
