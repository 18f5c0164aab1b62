// Watches over looked-up paths: every change that could make a look at the
// file differ is seen, made by this process or another; changes beside the
// path are not.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/hosttest.h"
#include "win/hostfile.h"
#include "win/kernel/object.h"
#include "win/windows.h"

namespace {

namespace fs = std::filesystem;

class PathWatchTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    std::ofstream(RootDir() + "/c/WINDOWS/win.ini") << "[a]";
  }
  // Runs change in a child process, as another program would make it.
  static void InAnotherProcess(const std::function<void()> &change) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      change();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
  }
};

TEST_F(PathWatchTest, EveryChangeOnThePathIsSeenAndNoneBesideIt) {
  const std::string c = RootDir() + "/c";
  struct Case {
    const char *what;
    const char *file;  // watched, under C:\<case>\b
    std::function<void(const std::string &dir)> change;  // dir: c/<case>
    bool seen;
  } cases[] = {
      {"written", "f", [](const std::string &d) { std::ofstream(d + "/b/f", std::ios::app) << "y"; }, true},
      {"attributes", "f", [](const std::string &d) { fs::permissions(d + "/b/f", fs::perms::owner_read); }, true},
      {"replaced by a rename", "f", [](const std::string &d) {
         std::ofstream(d + "/b/g") << "z";
         fs::rename(d + "/b/g", d + "/b/f");
       }, true},
      {"removed", "f", [](const std::string &d) { fs::remove(d + "/b/f"); }, true},
      {"its folder renamed", "f", [](const std::string &d) { fs::rename(d + "/b", d + "/b2"); }, true},
      {"the folder above moved away and back", "f", [](const std::string &d) {
         fs::rename(d, d + ".away");
         fs::rename(d + ".away", d);
       }, true},
      {"an absent file made under another case", "none", [](const std::string &d) {
         std::ofstream(d + "/b/NONE") << "n";
       }, true},
      {"an absent file's folder made", "x\\none", [](const std::string &d) { fs::create_directory(d + "/b/X"); },
       true},
      {"other files beside it and in the drive", "f", [&](const std::string &d) {
         std::ofstream(d + "/b/other") << "o";
         std::ofstream(d + "/b/other", std::ios::app) << "p";
         fs::remove(d + "/b/other");
         std::ofstream(c + "/fav.ini") << "[x]";
         fs::create_directory(d + "/b3");
       }, false},
  };
  int n = 0;
  for (const Case &k : cases) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (other ? ", by another process" : ""));
      const std::string name = "case" + std::to_string(n++);
      const std::string dir = c + "/" + name;
      fs::create_directories(dir + "/b");
      std::ofstream(dir + "/b/f") << "x";
      const std::u16string path = u"C:\\" + host::Utf8ToUtf16(name) + u"\\b\\" + host::Utf8ToUtf16(k.file);
      const LPCWSTR paths[] = {u"C:\\WINDOWS\\win.ini", path.c_str()};
      HPATHWATCH w = HostPathWatch(paths, 2);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(HostPathWatchUnchanged(w));
      if (other)
        InAnotherProcess([&] { k.change(dir); });
      else
        k.change(dir);
      EXPECT_EQ(k.seen, !HostPathWatchUnchanged(w));
      // A change once seen stays seen.
      EXPECT_EQ(k.seen, !HostPathWatchUnchanged(w));
      HostPathWatchClose(w);
    }
  }
}

// Watches share the kernel's marks: closing one leaves the others seeing;
// a watch made after a change vouches only for what came after it.
TEST_F(PathWatchTest, WatchesOfOneFileStandApart) {
  const std::string f = RootDir() + "/c/WINDOWS/win.ini";
  const LPCWSTR paths[] = {u"C:\\WINDOWS\\win.ini"};
  HPATHWATCH a = HostPathWatch(paths, 1), b = HostPathWatch(paths, 1);
  ASSERT_TRUE(a && b);
  HostPathWatchClose(a);
  std::ofstream(f, std::ios::app) << ";";
  EXPECT_FALSE(HostPathWatchUnchanged(b));
  HPATHWATCH c = HostPathWatch(paths, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(HostPathWatchUnchanged(c));
  fs::remove(f);
  EXPECT_FALSE(HostPathWatchUnchanged(c));
  // The file made again is a new one to watch.
  std::ofstream(f) << "[a]";
  HPATHWATCH d = HostPathWatch(paths, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(HostPathWatchUnchanged(d));
  EXPECT_FALSE(HostPathWatchUnchanged(c));
  HostPathWatchClose(b);
  HostPathWatchClose(c);
  HostPathWatchClose(d);
  // Paths the host refuses cannot be watched.
  const LPCWSTR outside[] = {u"C:\\..\\..\\etc\\passwd"};
  EXPECT_EQ(HostPathWatch(outside, 1), nullptr);
}

// A child of fork shares the parent's notification queue: its watches made
// before the fork answer changed, and what it watches anew is its own.
TEST_F(PathWatchTest, AChildOfForkWatchesOnItsOwn) {
  const std::string f = RootDir() + "/c/WINDOWS/win.ini";
  const LPCWSTR paths[] = {u"C:\\WINDOWS\\win.ini"};
  HPATHWATCH w = HostPathWatch(paths, 1);
  ASSERT_NE(w, nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int bad = 0;
    if (HostPathWatchUnchanged(w)) bad |= 1;
    HPATHWATCH mine = HostPathWatch(paths, 1);
    if (!mine || !HostPathWatchUnchanged(mine)) bad |= 2;
    std::ofstream(f, std::ios::app) << ";";
    if (mine && HostPathWatchUnchanged(mine)) bad |= 4;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // The child's write reached the parent's queue, not taken by the child.
  EXPECT_FALSE(HostPathWatchUnchanged(w));
  HostPathWatchClose(w);
}

}  // namespace
