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
#include "win/kernel/hostpath.h"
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
  // What watch w says of a change made here or by another process; when
  // renewable, renewed it vouches again and sees the next write to file.
  static void Sees(HPATHWATCH w, bool other, const std::function<void()> &change, bool seen, bool renewable,
                   const std::string &file) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(HostPathWatchUnchanged(w));
    if (other)
      InAnotherProcess(change);
    else
      change();
    EXPECT_EQ(seen, !HostPathWatchUnchanged(w));
    // A change once seen stays seen.
    EXPECT_EQ(seen, !HostPathWatchUnchanged(w));
    ASSERT_EQ(renewable, bool(HostPathWatchRenew(w)));
    if (renewable) {
      EXPECT_TRUE(HostPathWatchUnchanged(w));
      std::ofstream(file, std::ios::app) << "w";
      EXPECT_FALSE(HostPathWatchUnchanged(w));
    }
  }
};

TEST_F(PathWatchTest, EveryChangeOnThePathIsSeenAndNoneBesideIt) {
  const std::string c = RootDir() + "/c";
  struct Case {
    const char *what;
    const char *file;  // watched, under C:\<case>\b
    std::function<void(const std::string &dir)> change;  // dir: c/<case>
    bool seen;
    bool renewable = false;  // the same file still at the path
  } cases[] = {
      {"written", "f", [](const std::string &d) { std::ofstream(d + "/b/f", std::ios::app) << "y"; }, true, true},
      {"attributes", "f",
       [](const std::string &d) { fs::permissions(d + "/b/f", fs::perms::owner_read | fs::perms::owner_write); }, true,
       true},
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
       }, false, true},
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
      Sees(w, other, [&] { k.change(dir); }, k.seen, k.renewable, dir + "/b/f");
      HostPathWatchClose(w);
    }
  }
}

// Files of the host's own, by their host paths: the same changes seen, the
// folder's other entries not.
TEST_F(PathWatchTest, HostFilesAreWatchedByTheirPaths) {
  struct Case {
    const char *what;
    std::function<void(const std::string &db)> change;
    bool seen, renewable;
  } cases[] = {
      {"written", [](const std::string &db) { std::ofstream(db, std::ios::app) << "y"; }, true, true},
      {"its absent log made", [](const std::string &db) { std::ofstream(db + "-wal") << "l"; }, true, false},
      {"replaced by a rename", [](const std::string &db) {
         std::ofstream(db + ".new") << "n";
         fs::rename(db + ".new", db);
       }, true, false},
      {"removed", [](const std::string &db) { fs::remove(db); }, true, false},
      {"a file beside it", [](const std::string &db) { std::ofstream(db + "-shm") << "s"; }, false, true},
  };
  int n = 0;
  for (const Case &k : cases) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (other ? ", by another process" : ""));
      const std::string dir = RootDir() + "/host" + std::to_string(n++);
      fs::create_directory(dir);
      const std::string db = dir + "/store.db", wal = db + "-wal";
      std::ofstream(db) << "x";
      const char *const files[] = {db.c_str(), wal.c_str()};
      HPATHWATCH w = HostPathWatchHostFiles(files, 2);
      Sees(w, other, [&] { k.change(db); }, k.seen, k.renewable, db);
      HostPathWatchClose(w);
    }
  }
  const char *const relative[] = {"store.db"};
  EXPECT_EQ(HostPathWatchHostFiles(relative, 1), nullptr);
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
  // A child letting go of what it inherited leaves the parent's marks be.
  InAnotherProcess([&] { HostPathWatchClose(w); });
  EXPECT_TRUE(HostPathWatchUnchanged(w));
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

// A change made while the watch is being made, after its path was looked
// up and before its marks were in: what a look finds once the watch stands
// is what it watches, and the next change to it is seen.
std::function<void()> g_between;

TEST_F(PathWatchTest, AChangeWhileTheWatchIsMadeIsWatchedFromThen) {
  const std::string c = RootDir() + "/c";
  struct Case {
    const char *what;
    const char *path;  // under C:\<case>
    const char *made;  // what the change makes, under c/<case>; the file is the last part
  } cases[] = {
      {"the file made", "b\\new", "b/new"},
      {"its folders made", "x\\y\\new", "x/y/new"},
      {"its folder made under another case", "B2\\new", "b2/new"},
  };
  host::PathWatchOnResolved([](const std::string &, int) {
    if (auto f = std::move(g_between)) {
      g_between = nullptr;
      f();
    }
  });
  int n = 0;
  for (const Case &k : cases) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (other ? ", by another process" : ""));
      const std::string name = "made" + std::to_string(n++);
      const std::string dir = c + "/" + name;
      fs::create_directories(dir + "/b");
      const std::string file = dir + "/" + k.made;
      auto make = [file] {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file) << "x";
      };
      g_between = [&] {
        if (other)
          InAnotherProcess(make);
        else
          make();
      };
      const std::u16string path = u"C:\\" + host::Utf8ToUtf16(name) + u"\\" + host::Utf8ToUtf16(k.path);
      const LPCWSTR paths[] = {path.c_str()};
      HPATHWATCH w = HostPathWatch(paths, 1);
      EXPECT_FALSE(g_between) << "the change was made";
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(HostPathWatchUnchanged(w));
      auto write = [file] { std::ofstream(file, std::ios::app) << "y"; };
      if (other)
        InAnotherProcess(write);
      else
        write();
      EXPECT_FALSE(HostPathWatchUnchanged(w)) << "the file written after the watch was made";
      HostPathWatchClose(w);
    }
  }
  host::PathWatchOnResolved(nullptr);
}

}  // namespace
