// The database underneath: persistence across processes, a writer killed
// mid-stream, several threads, damaged files, a change of host root.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "regtest.h"
#include "win/registry/regdb.h"
#include "win/hostfile.h"

// POSIX leaves this declaration to the program.
extern char **environ;

namespace {

using regtest::RegTest;

// Both the switch and the data for a child: if it is set, the RegistryChild tests run, and its
// value is the host root they open.
const char kChildRoot[] = "ORVU_REG_CHILD_ROOT";
const int kChildFd = 3;    // where a child reports each committed write
const int kCreditFd = 4;   // one byte from the parent for each write it may make

// Starts this test binary again running only `test`, with the host root in
// the environment and, when given, the report and credit descriptors.
pid_t SpawnChild(const char *test, const std::string &root, int reportFd = -1, int creditFd = -1) {
  std::string filter = std::string("--gtest_filter=") + test;
  std::string env = std::string(kChildRoot) + "=" + root;
  std::vector<char *> envp;
  // An inherited setting is dropped, since with two entries of one name the child might find the
  // old one first. The comparison covers the name without its NUL.
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, kChildRoot, sizeof kChildRoot - 1) != 0) envp.push_back(*e);
  // envp and argv point into these strings, so they have to live until posix_spawn has returned.
  envp.push_back(env.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char *argv[] = {self, filter.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The pipe ends are made with O_CLOEXEC and vanish in the child; the copies made by dup2 do not
  // carry that flag and stay open under the fixed numbers.
  if (reportFd >= 0) posix_spawn_file_actions_adddup2(&fa, reportFd, kChildFd);
  if (creditFd >= 0) posix_spawn_file_actions_adddup2(&fa, creditFd, kCreditFd);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The child's own test report would mix with the parent's, so its standard output is thrown
  // away. A failed assertion there reaches the parent through the exit status.
  posix_spawn_file_actions_adddup2(&fa, devnull, 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, self, &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(devnull);
  // posix_spawn returns its error number instead of setting errno. Callers test for a pid above
  // zero before they wait.
  return rc == 0 ? pid : -1;
}

// Follows the shell's way of joining both outcomes in one number: a normal exit gives its status,
// a signal gives 128 plus its number, so SIGKILL is 137. A failed wait gives -1.
int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The part run in a child process: skipped unless started by a parent.
bool EnterChild() {
  // In an ordinary run of the test binary the variable is missing and the child tests skip
  // themselves.
  const char *root = std::getenv(kChildRoot);
  if (!root) return false;
  // Without the parent's root the test would work on another registry. The abort ends the child by
  // a signal, which WaitChild turns into a nonzero result.
  if (!HostSetRoot(root)) std::abort();
  // The name under which the parent's tests look for the results, so that HKEY_CURRENT_USER is the
  // same hive in both processes.
  HostSetUser(u"tester", FALSE);
  return true;
}

// The child tests use no fixture: RegTest would give them a fresh root of their own, while they
// have to work in the parent's. SpawnChild finds them by name, so a renamed test needs its callers
// changed too.
TEST(RegistryChild, WriteValues) {
  if (!EnterChild()) GTEST_SKIP() << "runs only as a child";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  const char16_t s[] = u"from the child";
  // sizeof counts the NUL, 15 characters or 30 bytes, which is what Bytes() yields in the parent's
  // comparison.
  ASSERT_EQ(RegSetValueExW(k, u"text", 0, REG_SZ, reinterpret_cast<const BYTE *>(s), sizeof s), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(RegistryChild, WriteUntilKilled) {
  if (!EnterChild()) GTEST_SKIP() << "runs only as a child";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kill", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  char credit;
  // Blocks until the parent grants a write, so the child never makes more than it was allowed. The
  // loop also ends when the parent closes its end and read returns 0.
  for (uint32_t i = 0; read(kCreditFd, &credit, 1) == 1; ++i) {
    std::u16string name = u"v" + std::u16string(1, char16_t(0x4E00 + i));  // no case to fold
    // A sizeable value, so that the kill often lands inside a write.
    std::vector<uint32_t> data(512, i);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE *>(data.data()),
                             DWORD(data.size() * 4)),
              ERROR_SUCCESS);
    // Sent only after the registry call has returned, so a number in the pipe stands for a
    // finished commit. Four bytes go into a pipe in one piece, so the parent never reads half a
    // number.
    if (write(kChildFd, &i, sizeof i) != sizeof i) std::abort();
  }
}

TEST(RegistryChild, DeleteSub) {
  if (!EnterChild()) GTEST_SKIP() << "runs only as a child";
  // Needs Sub to exist and to have no subkeys; otherwise the call fails, and with it the child's
  // exit status.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Child\\Sub"), ERROR_SUCCESS);
}

// Makes the same keys and sets the same values as its parent, at once: each
// call must succeed whatever the other commits meanwhile.
TEST(RegistryChild, Contend) {
  if (!EnterChild()) GTEST_SKIP() << "runs only as a child";
  for (int i = 0; i < 300; ++i) {
    // With 6 keys and 5 values the pairs repeat after 30 turns, so 300 turns write each of the 30
    // values ten times.
    std::u16string key = u"Software\\Race\\k" + std::u16string(1, char16_t(u'a' + i % 6));
    std::u16string value = u"v" + std::u16string(1, char16_t(u'a' + i % 5));
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const DWORD v = DWORD(i);
    ASSERT_EQ(RegSetValueExW(k, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
}

class StoreTest : public RegTest {};

// A call whose reads find nothing to change commits nothing: the change
// stamp stays (and with it what other processes and readers kept).
TEST_F(StoreTest, ACallThatChangesNothingCommitsNothing) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Same");
  HKEY empty = Create(HKEY_CURRENT_USER, u"Software\\Same\\Empty");
  ASSERT_EQ(SetDword(k, u"v", 1), ERROR_SUCCESS);
  // Returns the error rather than expecting success, and closes its handle, because what counts
  // here is the commit and not the key.
  auto make = [](HKEY base, const char16_t *path) {
    HKEY h = nullptr;
    LONG e = RegCreateKeyExW(base, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (h) RegCloseKey(h);
    return e;
  };
  // The same four bytes SetDword stored for 1, so the row that uses it changes nothing but the
  // type.
  const DWORD one = 1;
  // The rows run in order and build on each other: v starts as the DWORD 1, becomes binary, then
  // 2, and the last row empties k with Empty and New below it.
  struct Case {
    const char *what;
    std::function<LONG()> call;
    LONG result;
    bool moves;
  } cases[] = {
      {"an existing key made", [&] { return make(HKEY_CURRENT_USER, u"software\\SAME"); }, ERROR_SUCCESS, false},
      {"a value set to what it holds", [&] { return SetDword(k, u"V", 1); }, ERROR_SUCCESS, false},
      {"an empty key emptied", [&] { return RegDeleteTreeW(empty, nullptr); }, ERROR_SUCCESS, false},
      {"a missing value deleted", [&] { return RegDeleteValueW(k, u"none"); }, ERROR_FILE_NOT_FOUND, false},
      {"a missing key deleted", [&] { return RegDeleteKeyW(k, u"none"); }, ERROR_FILE_NOT_FOUND, false},
      {"the same bytes as another type",
       [&] { return RegSetValueExW(k, u"v", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&one), sizeof one); },
       ERROR_SUCCESS, true},
      {"other bytes", [&] { return SetDword(k, u"v", 2); }, ERROR_SUCCESS, true},
      {"a new key", [&] { return make(k, u"New"); }, ERROR_SUCCESS, true},
      {"a key with a value emptied", [&] { return RegDeleteTreeW(k, nullptr); }, ERROR_SUCCESS, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ULONGLONG before = 0, after = 0;
    ASSERT_EQ(HostRegChangeStamp(&before), ERROR_SUCCESS);
    EXPECT_EQ(c.call(), c.result);
    ASSERT_EQ(HostRegChangeStamp(&after), ERROR_SUCCESS);
    // Checks both directions: a change has to move the stamp, and a call that found nothing to do,
    // whether it succeeded or failed, has to leave it.
    EXPECT_EQ(after != before, c.moves);
  }
  LONG e = 0;
  DWORD type = 0;
  Get(k, u"v", &e, &type);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND) << "the tree's values went";
}

// Two processes making the same keys and setting the same values at once:
// a call that began reading before the other's commit runs again, none fails.
TEST_F(StoreTest, ProcessesWritingTheSameKeysAtOnceAllSucceed) {
  // Made before the child starts, so that sw is valid for the whole loop and the race is about the
  // keys below it.
  HKEY sw = Create(HKEY_CURRENT_USER, u"Software\\Race");
  pid_t pid = SpawnChild("RegistryChild.Contend", RootDir());
  ASSERT_GT(pid, 0);
  int failures = 0;
  for (int i = 0; i < 300; ++i) {
    // Starts three keys further on than the child and goes round the same six. The numbers written
    // differ too, 1000 and up against 0 to 299, so neither side finds its value already stored.
    std::u16string key = u"k" + std::u16string(1, char16_t(u'a' + (i + 3) % 6));
    std::u16string value = u"v" + std::u16string(1, char16_t(u'a' + i % 5));
    HKEY k = nullptr;
    if (RegCreateKeyExW(sw, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ||
        SetDword(k, value.c_str(), DWORD(1000 + i)) || RegCloseKey(k))
      ++failures;
  }
  EXPECT_EQ(WaitChild(pid), 0);
  EXPECT_EQ(failures, 0);
  DWORD subKeys = 0;
  ASSERT_EQ(RegQueryInfoKeyW(sw, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // One key for each of the letters a to f: two processes making the same key at once must not
  // leave it there twice.
  EXPECT_EQ(subKeys, 6u);
}

TEST_F(StoreTest, ValuesPersistAcrossProcesses) {
  // The parent has the database open already while the child writes.
  HKEY mine = Create(HKEY_CURRENT_USER, u"Software\\Parent");
  ASSERT_EQ(SetDword(mine, u"p", 1), ERROR_SUCCESS);
  pid_t pid = SpawnChild("RegistryChild.WriteValues", RootDir());
  ASSERT_GT(pid, 0);
  // Waits for the child's end, so that its commit is complete before the parent looks.
  ASSERT_EQ(WaitChild(pid), 0);
  LONG e;
  HKEY k = Open(HKEY_CURRENT_USER, u"software\\child", KEY_READ, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  EXPECT_EQ(Get(k, u"TEXT"), Bytes(u"from the child"));
  // The child's commit must not have disturbed what the parent wrote earlier through its open
  // connection.
  EXPECT_EQ(Get(mine, u"p"), std::string("\1\0\0\0", 4));
}

// What this process read before another process committed is read anew:
// each kind of answer, asked before and after the other's commit.
TEST_F(StoreTest, ReadsSeeAnotherProcesssCommits) {
  HKEY sw = Create(HKEY_CURRENT_USER, u"Software");
  HKEY child = Create(sw, u"Child");
  ASSERT_EQ(SetSz(child, u"text", u"the parent's"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(child, u"other", 7), ERROR_SUCCESS);
  HKEY sub = Create(child, u"Sub");
  // Closed here because the key is to be deleted by another process further down.
  Close(sub);
  auto counts = [&] {
    DWORD keys = 0, values = 0, longest = 0;
    EXPECT_EQ(RegQueryInfoKeyW(child, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, &longest,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    return std::to_string(keys) + "/" + std::to_string(values) + "/" + std::to_string(longest);
  };
  // Index 0 is "text", the value set first. Rewriting a value keeps its place, so the child's new
  // text must show up here as well.
  auto firstValue = [&] {
    WCHAR name[16];
    DWORD cch = 16, cb = 64, type = 0;
    BYTE data[64];
    LONG e = RegEnumValueW(child, 0, name, &cch, nullptr, &type, data, &cb);
    return e ? std::string("error") : std::string(reinterpret_cast<const char *>(data), cb);
  };
  // Joins the data of all values into one string with a bar after each, so that a change in any of
  // them changes the result.
  auto all = [&] {
    std::string out;
    EXPECT_EQ(HostRegReadValues(
                  child,
                  [](void *ctx, LPCWSTR, DWORD, DWORD, const BYTE *d, DWORD n) {
                    static_cast<std::string *>(ctx)->append(reinterpret_cast<const char *>(d), n).push_back('|');
                    return TRUE;
                  },
                  &out),
              ERROR_SUCCESS);
    return out;
  };
  auto subAlive = [&] {
    WCHAR name[16];
    DWORD cch = 16;
    return RegEnumKeyExW(child, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  };
  // The answers of four different calls are taken now, because each might be kept separately and
  // go stale by itself.
  const std::string text = Get(child, u"text"), first = firstValue(), whole = all(), before = counts();
  ASSERT_TRUE(subAlive());
  ULONGLONG stamp = 0, machine = 0, again = 0;
  ASSERT_EQ(HostRegChangeStamp(&stamp), ERROR_SUCCESS);
  ASSERT_EQ(HostRegMachineChangeStamp(&machine), ERROR_SUCCESS);
  // Asked twice: the second answer may come from what the first read.
  ASSERT_EQ(Get(child, u"text"), text);
  ASSERT_EQ(counts(), before);

  pid_t pid = SpawnChild("RegistryChild.WriteValues", RootDir());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitChild(pid), 0);
  EXPECT_EQ(Get(child, u"text"), Bytes(u"from the child"));
  EXPECT_NE(firstValue(), first);
  EXPECT_NE(all(), whole);
  // The numbers go from 1/2/26 to 1/2/30: "the parent's" takes 26 bytes with its NUL and "from the
  // child" 30.
  EXPECT_NE(counts(), before);  // the longest value is longer
  EXPECT_EQ(HostRegChangeStamp(&again), ERROR_SUCCESS);
  EXPECT_NE(again, stamp);
  EXPECT_EQ(HostRegMachineChangeStamp(&again), ERROR_SUCCESS);
  // The machine's stamp moves as well, though the child wrote only below its user's hive.
  EXPECT_NE(again, machine);

  // A key removed by another process, and its name looked up again.
  for (int i = 0; i < 2; ++i) {
    // Looked up twice so that the second answer may come from what the first one left behind.
    LONG found = 0;
    Close(Open(child, u"Sub", KEY_READ, &found));
    ASSERT_EQ(found, ERROR_SUCCESS);
  }
  pid = SpawnChild("RegistryChild.DeleteSub", RootDir());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitChild(pid), 0);
  // A make of it, which may answer from what was kept, finds it gone.
  DWORD disp = 0;
  Close(Create(child, u"Sub", KEY_ALL_ACCESS, &disp));
  // A stale answer would say that an existing key was opened. The key made here is deleted again
  // right after, so that the checks below find nothing.
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  ASSERT_EQ(RegDeleteKeyW(child, u"Sub"), ERROR_SUCCESS);
  EXPECT_FALSE(subAlive());
  LONG e = 0;
  Open(child, u"Sub", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);

  // The registry's notices and the host's path watches come from one
  // instance of the process.
  const LPCWSTR paths[] = {u"C:\\WINDOWS"};
  HPATHWATCH w = HostPathWatch(paths, 1);
  ASSERT_NE(w, nullptr);
  int instances = 0;
  // An inotify instance appears among the process's descriptors as a link to "anon_inode:inotify",
  // so counting those links counts the instances.
  for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code a link that cannot be read gives an empty path instead of throwing.
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec).string() == "anon_inode:inotify") ++instances;
  }
  EXPECT_EQ(instances, 1);
  HostPathWatchClose(w);
}

// Our write began on what this process kept: its commit keeps it. Another
// process's commit right after ours (before the registry looks at the files
// again) is still seen by the next call, a read or a write.
TEST_F(StoreTest, AnotherProcesssCommitRightAfterOursIsSeen) {
  // The hook passed to OnOwnCommit is a lambda without captures, so what it needs has to be
  // reachable as statics. They are assigned again before use.
  static std::string root;
  static const char *childTest;
  static int commits;
  root = RootDir();
  struct Case {
    const char *child;
    std::function<void(HKEY)> check;
  } cases[] = {
      {"RegistryChild.WriteValues", [](HKEY k) { EXPECT_EQ(Get(k, u"text"), Bytes(u"from the child")); }},
      {"RegistryChild.DeleteSub",
       [this](HKEY k) {
         DWORD disp = 0;
         Close(Create(k, u"Sub", KEY_ALL_ACCESS, &disp));
         EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
       }},
  };
  HKEY child = Create(HKEY_CURRENT_USER, u"Software\\Child");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.child);
    // Each round puts back what a child changes: the text is the parent's again and Sub exists.
    ASSERT_EQ(SetSz(child, u"text", u"the parent's"), ERROR_SUCCESS);
    Close(Create(child, u"Sub"));
    // Read until answered from what was kept.
    for (int i = 0; i < 3; ++i) {
      LONG e = 0;
      Close(Open(child, u"Sub", KEY_READ, &e));
      ASSERT_EQ(e, ERROR_SUCCESS);
      ASSERT_EQ(Get(child, u"text"), Bytes(u"the parent's"));
    }
    childTest = c.child;
    commits = 0;
    reg::OnOwnCommit([] {
      // Only the first commit starts the child, and the hook waits for it. The other process has
      // therefore committed before our own SetDword returns, which is the moment under test.
      if (commits++ == 0) {
        pid_t pid = SpawnChild(childTest, root);
        // An assertion in the hook could not stop the test around it, so a child that fails ends
        // the process.
        if (pid <= 0 || WaitChild(pid) != 0) std::abort();
      }
    });
    // The row's index, 0 and then 1, so that the second round writes a new value too. The same
    // number again would commit nothing and the hook would not run.
    const LONG e = SetDword(child, u"mine", DWORD(&c - cases));
    // Taken off before anything else, since the second row's check makes a key and so commits
    // again.
    reg::OnOwnCommit(nullptr);
    ASSERT_EQ(e, ERROR_SUCCESS);
    ASSERT_EQ(commits, 1) << "the write kept nothing";
    c.check(child);
  }
}

// After each kind of own write, what the registry answers from what it kept
// is what the database holds: everything read before (twice, so that it is
// kept), the write, the same reads again, then again with nothing kept.
TEST_F(StoreTest, KeptAnswersAfterOwnWritesAreTheDatabases) {
  // With the clock standing still, times in the snapshots change only when the test moves it.
  HostClockSetManual(TRUE);
  HostClockSetMs(130000000000000ULL);
  HKEY sw = Create(HKEY_CURRENT_USER, u"Software");
  HKEY base = Create(sw, u"Kept");
  // Everything readable below base, and names that are not there.
  std::function<void(HKEY, std::string &)> read = [&](HKEY k, std::string &out) {
    // Filled in this order: subkeys, longest subkey name, longest class, values, longest value
    // name, longest data.
    DWORD n[6] = {};
    FILETIME ft = {};
    out += std::to_string(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5],
                                           nullptr, &ft));
    for (DWORD v : n) out += "," + std::to_string(v);
    out += "@" + std::to_string(ft.dwLowDateTime) + "." + std::to_string(ft.dwHighDateTime) + "\n";
    for (DWORD i = 0;; ++i) {
      WCHAR name[32], data[32];
      DWORD cch = 32, cb = sizeof data, type = 0;
      LONG e = RegEnumValueW(k, i, name, &cch, nullptr, &type, reinterpret_cast<BYTE *>(data), &cb);
      if (e) {
        out += "values end " + std::to_string(e) + "\n";
        break;
      }
      std::u16string nm(name, cch);
      DWORD t2 = 0;
      // Each value is read by place and again by name, and both answers go into the text, so a
      // stale one on either way shows.
      std::string again = Get(k, nm.c_str(), nullptr, &t2);
      out += "v " + std::string(nm.begin(), nm.end()) + " " + std::to_string(type) + " " +
             std::string(reinterpret_cast<const char *>(data), cb) + "|" + again + std::to_string(t2) + "\n";
    }
    LONG e = 0;
    // That a name is missing can be kept as an answer too. Two of the rows below create "gone", as
    // a key and as a value, and would expose a stale one.
    Get(k, u"gone", &e);
    out += "gone value " + std::to_string(e) + "\n";
    HKEY none = nullptr;
    out += "gone key " + std::to_string(RegOpenKeyExW(k, u"gone", 0, KEY_READ, &none)) + "\n";
    if (none) RegCloseKey(none);
    out += "all";
    HostRegReadValues(
        k,
        [](void *ctx, LPCWSTR, DWORD, DWORD type, const BYTE *d, DWORD size) {
          *static_cast<std::string *>(ctx) += std::to_string(type) + ":" + std::string(reinterpret_cast<const char *>(d), size) + ";";
          return TRUE;
        },
        &out);
    out += "\n";
    for (DWORD i = 0;; ++i) {
      WCHAR name[32];
      DWORD cch = 32;
      e = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
      if (e) {
        out += "keys end " + std::to_string(e) + "\n";
        break;
      }
      std::u16string nm(name, cch);
      out += "k " + std::string(nm.begin(), nm.end()) + "\n";
      HKEY sub = nullptr;
      // A fatal assertion works only in a function returning void, which is why read appends to
      // out and snapshot does the returning.
      ASSERT_EQ(RegOpenKeyExW(k, nm.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
      read(sub, out);
      RegCloseKey(sub);
    }
  };
  auto snapshot = [&] {
    std::string out;
    read(base, out);
    return out;
  };
  const DWORD one = 1;
  // Makes the path if needed, sets one value and closes the handle, so that no handle of these
  // keys is left open when a row deletes them.
  auto setAt = [](HKEY k, const char16_t *path, const char16_t *name, DWORD type, const void *data, DWORD size) {
    HKEY h = nullptr;
    LONG e = RegCreateKeyExW(k, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (!e) e = RegSetValueExW(h, name, 0, type, static_cast<const BYTE *>(data), size);
    if (h) RegCloseKey(h);
    return e;
  };
  struct Case {
    const char *what;
    std::function<LONG(HKEY)> write;
  } cases[] = {
      {"a key made", [&](HKEY k) { HKEY h = nullptr; LONG e = RegCreateKeyExW(k, u"gone", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr); if (h) RegCloseKey(h); return e; }},
      {"a value added", [](HKEY k) { return SetDword(k, u"gone", 5); }},
      {"a value changed", [](HKEY k) { return SetSz(k, u"a", u"longer than before"); }},
      {"a value's type changed",
       [&](HKEY k) { return RegSetValueExW(k, u"b", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&one), sizeof one); }},
      {"a value deleted", [](HKEY k) { return RegDeleteValueW(k, u"a"); }},
      {"a key deleted", [](HKEY k) { return RegDeleteKeyW(k, u"Leaf"); }},
      {"a tree deleted", [](HKEY k) { return RegDeleteTreeW(k, u"Tree"); }},
      {"a key emptied", [](HKEY k) { return RegDeleteTreeW(k, nullptr); }},
      {"a value set below", [&](HKEY k) { return setAt(k, u"Tree\\Deep", u"d", REG_DWORD, &one, sizeof one); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from the same tree: values a and b, Leaf with one value, and
    // Tree\Deep\Deeper with values on its two lower levels.
    ASSERT_EQ(RegDeleteTreeW(base, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(base, u"a", u"first"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(base, u"b", 1), ERROR_SUCCESS);
    ASSERT_EQ(setAt(base, u"Leaf", u"l", REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
    // The size is in bytes: "x" and its NUL are two characters of two bytes each.
    ASSERT_EQ(setAt(base, u"Tree\\Deep", u"d", REG_SZ, u"x", 4), ERROR_SUCCESS);
    ASSERT_EQ(setAt(base, u"Tree\\Deep\\Deeper", u"e", REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
    const std::string before = snapshot();
    // The second reading fills whatever is kept only on repetition, and must already agree with
    // the first.
    ASSERT_EQ(snapshot(), before);
    static int commits;
    commits = 0;
    reg::OnOwnCommit([] { ++commits; });
    // The write gets a time one second later than the setup, so a key time that was kept but
    // should have changed shows up in the snapshot.
    HostClockAdvanceMs(1000);
    const LONG e = c.write(base);
    reg::OnOwnCommit(nullptr);
    ASSERT_EQ(e, ERROR_SUCCESS);
    EXPECT_GT(commits, 0) << "the write kept nothing";
    const std::string kept = snapshot();
    // Without this a write that had no effect would pass, since both later snapshots would then
    // agree with each other.
    EXPECT_NE(kept, before);
    // Drops what was kept, so the next snapshot comes from the database and serves as the truth
    // for the one before it.
    HostRegistryForget();
    EXPECT_EQ(kept, snapshot());
  }
  HostClockSetManual(FALSE);
}

// Emptying takes every key and value below the two roots in one commit, as
// deleting both trees would: a root that held anything gets a new time, an
// empty registry commits nothing.
TEST_F(StoreTest, EmptyingIsDeletingBothTrees) {
  HostClockSetManual(TRUE);
  HostClockSetMs(130000000000000ULL);
  struct Root {
    DWORD keys = 0, values = 0;
    ULONGLONG time = 0;
  };
  auto root = [](HKEY h) {
    Root r;
    FILETIME ft = {};
    EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &r.keys, nullptr, nullptr, &r.values, nullptr, nullptr,
                               nullptr, &ft),
              ERROR_SUCCESS);
    // The two halves joined give one count of 100 ns units, comparable with the clock's
    // milliseconds times 10000.
    r.time = ULONGLONG(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    return r;
  };
  auto stamp = [] {
    ULONGLONG s = 0;
    EXPECT_EQ(HostRegChangeStamp(&s), ERROR_SUCCESS);
    return s;
  };
  HKEY deep = Create(HKEY_CURRENT_USER, u"Software\\A\\B");
  ASSERT_EQ(SetDword(deep, u"v", 1), ERROR_SUCCESS);
  HostSetUser(u"tester", TRUE);
  Create(HKEY_CLASSES_ROOT, u".x");
  // Values on the root key itself have to go too, although the root stays; keys alone would not
  // test that.
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"at the root", 2), ERROR_SUCCESS);
  HostSetUser(u"tester", FALSE);

  // Sets the time of the emptying apart from the times at which the keys above were made.
  HostClockAdvanceMs(1000);
  const ULONGLONG now = HostClockNowMs() * 10000;
  const ULONGLONG before = stamp();
  ASSERT_EQ(HostRegistryEmpty(), ERROR_SUCCESS);
  EXPECT_NE(stamp(), before);
  for (HKEY h : {HKEY_LOCAL_MACHINE, HKEY_USERS}) {
    const Root r = root(h);
    EXPECT_EQ(r.keys, 0u);
    EXPECT_EQ(r.values, 0u);
    EXPECT_EQ(r.time, now);
  }
  LONG e = 0;
  // deep was open while its key was removed, so it reports the deletion as after any other way of
  // deleting.
  Get(deep, u"v", &e);
  EXPECT_EQ(e, ERROR_KEY_DELETED);

  // Only the machine's root held anything: only its time moves.
  HostSetUser(u"tester", TRUE);
  Create(HKEY_LOCAL_MACHINE, u"Software");
  HostSetUser(u"tester", FALSE);
  HostClockAdvanceMs(1000);
  ASSERT_EQ(HostRegistryEmpty(), ERROR_SUCCESS);
  EXPECT_EQ(root(HKEY_LOCAL_MACHINE).time, HostClockNowMs() * 10000);
  // HKEY_USERS was empty already and keeps the time of the first emptying, one second earlier.
  EXPECT_EQ(root(HKEY_USERS).time, now);

  const ULONGLONG empty = stamp();
  ASSERT_EQ(HostRegistryEmpty(), ERROR_SUCCESS);
  // The third call finds both roots empty, so there is nothing to commit and the stamp stays.
  EXPECT_EQ(stamp(), empty);
  // The user's hive is made again when next used.
  HKEY again = Create(HKEY_CURRENT_USER, u"Software\\A");
  EXPECT_EQ(SetDword(again, u"v", 3), ERROR_SUCCESS);
  HostClockSetManual(FALSE);
}

// The change stamp moves with every commit, this process's or another's,
// and with every database opened anew; reads leave it alone.
TEST_F(StoreTest, ChangeStampMovesWithEveryCommitAndEveryDatabase) {
  auto stamp = [] {
    ULONGLONG s = 0;
    EXPECT_EQ(HostRegChangeStamp(&s), ERROR_SUCCESS);
    return s;
  };
  EXPECT_EQ(HostRegChangeStamp(nullptr), ERROR_INVALID_PARAMETER);
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Stamp");
  // Taken after Create, whose own commit would otherwise be counted against the read below.
  ULONGLONG before = stamp();
  Get(k, u"none");
  EXPECT_EQ(stamp(), before) << "a read moved it";

  ASSERT_EQ(SetDword(k, u"v", 1), ERROR_SUCCESS);
  ULONGLONG own = stamp();
  EXPECT_NE(own, before) << "this process's commit";

  pid_t pid = SpawnChild("RegistryChild.WriteValues", RootDir());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitChild(pid), 0);
  ULONGLONG other = stamp();
  EXPECT_NE(other, own) << "another process's commit";

  // Closed while it is still valid, because handles do not outlive HostRegistryClose.
  Close(k);
  HostRegistryClose();
  ULONGLONG reopened = stamp();
  // Nothing was committed between the two looks, so the difference comes from opening the file
  // anew. A reader that compares stamps therefore also notices a reopened database.
  EXPECT_NE(reopened, other) << "the same file opened again";
  hosttest::TempRoot elsewhere;
  ASSERT_TRUE(HostSetRoot(elsewhere.dir().c_str()));
  EXPECT_NE(stamp(), reopened) << "another host root";
  // Goes back to the fixture's root before the temporary one is destroyed, so that TearDown works
  // on the root it expects.
  ASSERT_TRUE(HostSetRoot(RootDir().c_str()));
}

// The machine's stamp stays over a user's changes to the own hive and moves
// with every change outside it, another process's commits (whatever they
// changed) and a database opened anew.
TEST_F(StoreTest, MachineStampMovesWithEveryChangeOutsideAUsersOwnKeys) {
  auto machine = [] {
    ULONGLONG s = 0;
    EXPECT_EQ(HostRegMachineChangeStamp(&s), ERROR_SUCCESS);
    return s;
  };
  EXPECT_EQ(HostRegMachineChangeStamp(nullptr), ERROR_INVALID_PARAMETER);
  HostSetUser(u"tester", TRUE);
  HKEY user = Create(HKEY_CURRENT_USER, u"Software\\Mine");
  HKEY lm = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Theirs");
  // The hive of "other" is made beforehand. Making it within a row would be a change outside a
  // user's keys and would move the stamp there.
  Create(HKEY_USERS, u"other\\Software");
  auto make = [](HKEY base, const char16_t *path, REGSAM sam) {
    HKEY h = nullptr;
    LONG e = RegCreateKeyExW(base, path, 0, nullptr, 0, sam, nullptr, &h, nullptr);
    if (h) RegCloseKey(h);
    return e;
  };
  // The rows depend on their order: a value is set before it is deleted, and a\b is made before b
  // and then the rest of a are removed. user and lm are captured by reference because the last row
  // replaces them.
  struct Case {
    const char *what;
    std::function<LONG()> change;
    bool moves;
  } cases[] = {
      {"a user's value set", [&] { return SetDword(user, u"v", 1); }, false},
      {"a user's value deleted", [&] { return RegDeleteValueW(user, u"v"); }, false},
      {"a user's key made", [&] { return make(user, u"a\\b", KEY_ALL_ACCESS); }, false},
      {"a user's key deleted", [&] { return RegDeleteKeyW(user, u"a\\b"); }, false},
      {"a user's tree deleted", [&] { return RegDeleteTreeW(user, u"a"); }, false},
      {"another user's key made, by name", [&] { return make(HKEY_USERS, u"other\\Software\\x", KEY_ALL_ACCESS); }, false},
      {"a machine key opened as made", [&] { return make(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Theirs", KEY_READ); },
       false},
      {"a machine value set", [&] { return SetDword(lm, u"v", 1); }, true},
      {"a machine value deleted", [&] { return RegDeleteValueW(lm, u"v"); }, true},
      {"a machine key made", [&] { return make(lm, u"k", KEY_ALL_ACCESS); }, true},
      {"a machine key deleted", [&] { return RegDeleteKeyW(lm, u"k"); }, true},
      {"a class key made", [&] { return make(HKEY_CLASSES_ROOT, u".fuz", KEY_ALL_ACCESS); }, true},
      {"a user's hive made", [&] { return make(HKEY_USERS, u"third", KEY_ALL_ACCESS); }, true},
      {"a user's hive deleted", [&] { return RegDeleteTreeW(HKEY_USERS, u"third"); }, true},
      {"a user's hive made by a write under it", [&] {
         // This user has no hive yet, so the first write has to make one below HKEY_USERS, and
         // that is what moves the stamp.
         HostSetUser(u"newcomer", TRUE);
         LONG e = SetDword(HKEY_CURRENT_USER, u"first", 1);
         HostSetUser(u"tester", TRUE);
         return e;
       }, true},
      {"another process's change to its user's keys", [&] {
         pid_t pid = SpawnChild("RegistryChild.WriteValues", RootDir());
         return pid > 0 && WaitChild(pid) == 0 ? LONG(ERROR_SUCCESS) : LONG(ERROR_GEN_FAILURE);
       }, true},
      {"the database opened anew", [&] {
         // Both handles would be invalid after the close, so they are closed first and opened
         // again for the fixture to release.
         for (HKEY h : {user, lm}) Close(h);
         HostRegistryClose();
         user = Create(HKEY_CURRENT_USER, u"Software\\Mine");
         lm = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Theirs");
         return LONG(ERROR_SUCCESS);
       }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ULONGLONG before = machine();
    ASSERT_EQ(c.change(), ERROR_SUCCESS);
    EXPECT_EQ(machine() != before, c.moves);
    // Two looks in a row must agree, or readers would take each look for a change.
    EXPECT_EQ(machine(), machine()) << "a look moved it";
  }
}

// A writer killed at any moment loses nothing it had reported committed,
// and the file stays readable; the parent writes meanwhile too.
TEST_F(StoreTest, KilledWriterLosesNothingCommitted) {
  HKEY mine = Create(HKEY_CURRENT_USER, u"Software\\Alongside");
  DWORD parentWrites = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int fds[2], credits[2];
    // O_CLOEXEC keeps the parent's ends of both pipes out of the child. If the child held the
    // writing end of the credits, its read would never see the end of the pipe.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(credits, O_CLOEXEC), 0);
    pid_t pid = SpawnChild("RegistryChild.WriteUntilKilled", RootDir(), fds[1], credits[0]);
    // The parent gives up its copy of the writing end; otherwise reading the reports would block
    // for ever once the child is dead.
    close(fds[1]);
    close(credits[0]);
    ASSERT_GT(pid, 0);
    // Few writes, each synced to disk; the kill comes while the child is
    // still allowed a few more, so it often lands inside one.
    const int64_t killAt = 2 + round * 5;
    // Round 0 has killAt 2 and 6 credits: the child may make writes 0 to 5, and the kill comes
    // once number 2 is reported, with up to three more still under way.
    std::string allow(size_t(killAt + 4), 'w');
    ASSERT_EQ(write(credits[1], allow.data(), allow.size()), ssize_t(allow.size()));
    int64_t last = -1;
    uint32_t n;
    while (last < killAt && read(fds[0], &n, sizeof n) == sizeof n) {
      last = n;
      // After each even number the parent commits as well, so the two processes meet on the same
      // database.
      if (n % 2 == 0) {
        ASSERT_EQ(SetDword(mine, u"count", ++parentWrites), ERROR_SUCCESS);
      }
    }
    // Reports still in the pipe after the kill are read too: those writes were committed before
    // the child died, so they raise last and must be found below.
    kill(pid, SIGKILL);
    while (read(fds[0], &n, sizeof n) == sizeof n) last = n;
    close(fds[0]);
    close(credits[1]);
    // Proves that the child died from the kill. A failed assertion in it would have ended it with
    // an ordinary exit status.
    EXPECT_EQ(WaitChild(pid), 128 + SIGKILL);
    ASSERT_GE(last, killAt);

    LONG e;
    HKEY k = Open(HKEY_CURRENT_USER, u"Software\\Kill", KEY_READ, &e);
    ASSERT_EQ(e, ERROR_SUCCESS);
    // Runs up to the last number reported. One more write may have been committed without its
    // report getting out, and that one is left unchecked.
    for (uint32_t i = 0; i <= uint32_t(last); ++i) {
      std::u16string name = u"v" + std::u16string(1, char16_t(0x4E00 + i));  // no case to fold
      std::string v = Get(k, name.c_str(), &e);
      ASSERT_EQ(e, ERROR_SUCCESS) << "lost write " << i;
      ASSERT_EQ(v.size(), 2048u);
      uint32_t first;
      // The child fills each value with its own number, 512 times 4 bytes, so the first word tells
      // whether name and data belong together.
      std::memcpy(&first, v.data(), 4);
      ASSERT_EQ(first, i);
    }
    Close(k);
    // Each round starts the values again.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Kill"), ERROR_SUCCESS);
  }
  // The parent's counter holds its last number, so the killed writers did not undo commits of
  // another process either.
  EXPECT_EQ(Get(mine, u"count"), std::string(reinterpret_cast<const char *>(&parentWrites), 4));
}

// A child of fork() must not use the connection it inherited.
TEST_F(StoreTest, ForkedChildUsesAConnectionOfItsOwn) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Fork");
  ASSERT_EQ(SetDword(k, u"before", 1), ERROR_SUCCESS);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Uses the handle made before the fork, for a write and for a read of what the parent had
    // committed.
    bool ok = SetDword(k, u"child", 2) == ERROR_SUCCESS && Get(k, u"before").size() == 4;
    // _exit skips destructors and exit handlers, which in this copy of the process would clean up
    // the root the parent still uses.
    _exit(ok ? 0 : 1);
  }
  EXPECT_EQ(WaitChild(pid), 0);
  EXPECT_EQ(Get(k, u"child"), std::string("\2\0\0\0", 4));
  EXPECT_EQ(SetDword(k, u"after", 3), ERROR_SUCCESS) << "the parent's connection is intact";
}

TEST_F(StoreTest, ThreadsShareTheRegistry) {
  HKEY base = Create(HKEY_CURRENT_USER, u"Threads");
  std::vector<std::thread> ts;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // The first letter is the thread's and the second the turn's, so no two threads make the
        // same key: 4 times 25 gives the 100 expected below.
        std::u16string name = u"k" + std::u16string(1, char16_t(u'a' + t)) + char16_t(u'a' + i);
        HKEY k = nullptr;
        if (RegCreateKeyExW(base, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ||
            SetDword(k, u"v", DWORD(i)) || RegCloseKey(k))
          ++failures;
      }
    });
  }
  // The threads use locals of this test by reference, so they have to end before the results are
  // read.
  for (auto &t : ts) t.join();
  EXPECT_EQ(failures.load(), 0);
  DWORD subKeys = 0;
  ASSERT_EQ(RegQueryInfoKeyW(base, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 100u);
}

TEST_F(StoreTest, ANewRootIsANewRegistry) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Roots");
  ASSERT_EQ(SetDword(k, u"v", 1), ERROR_SUCCESS);
  hosttest::TempRoot other;
  ASSERT_TRUE(HostSetRoot(other.dir().c_str()));
  LONG e;
  HKEY o = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Roots", 0, KEY_READ, &o), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetDword(k, u"v", 2), ERROR_INVALID_HANDLE) << "a handle into the old registry";
  ASSERT_TRUE(HostSetRoot(RootDir().c_str()));
  HostRegistryClose();  // as if the process had started again
  // Coming back to the first root does not revive the handle: closing the registry ends it for
  // good, and the key has to be opened again.
  EXPECT_EQ(SetDword(k, u"v", 3), ERROR_INVALID_HANDLE);
  HKEY again = Open(HKEY_CURRENT_USER, u"Roots", KEY_READ, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  // Still the value from before the switch, so neither of the two refused writes reached the
  // database.
  EXPECT_EQ(Get(again, u"v"), std::string("\1\0\0\0", 4));
}

// Counts the disk syncs of every database file the registry opens while it
// is SQLite's default file system; each file's calls go to the real one.
class SyncCounter {
 public:
  // Starts from a copy of the default file system, so that calls other than opening a file stay as
  // they were. It has to be built before the registry opens its database, because a connection
  // keeps the file system it began with.
  SyncCounter() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "orvu-sync-counter";
    // SQLite allocates this many bytes for each file. Our File comes first and the real file's
    // structure lies right behind it.
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
    // The file methods are handed a file but not the file system's data, so the sync wrapper finds
    // the counter through this static. There can be one counter at a time.
    self_ = this;
    EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
  }
  ~SyncCounter() {
    HostRegistryClose();  // no connection may outlive its file system
    sqlite3_vfs_unregister(&vfs_);
    // Registering the real one again with 1 makes it the default once more for the tests that
    // follow.
    sqlite3_vfs_register(real_, 1);
    self_ = nullptr;
  }
  int syncs() const { return syncs_.load(); }

 private:
  struct File {
    // Has to stay the first member, because SQLite sees a File only as its sqlite3_file.
    sqlite3_file base;
    sqlite3_file *real;
  };
  static sqlite3_file *R(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }
  static int Open(sqlite3_vfs *v, sqlite3_filename name, sqlite3_file *f, int flags, int *out) {
    auto *me = static_cast<SyncCounter *>(v->pAppData);
    File *w = reinterpret_cast<File *>(f);
    // The first byte behind our own structure, in the space that szOsFile reserved.
    w->real = reinterpret_cast<sqlite3_file *>(w + 1);
    // SQLite closes a file after a failed open only if its methods are set, so they stay null
    // until the real file has some.
    w->base.pMethods = nullptr;
    int rc = me->real_->xOpen(me->real_, name, w->real, flags, out);
    if (w->real->pMethods) {
      // One table serves every file. That works because the wrappers look up the real methods
      // through R(f) on each call and take nothing from the copy but its version.
      me->methods_ = *w->real->pMethods;
      Wrap(&me->methods_);
      w->base.pMethods = &me->methods_;
    }
    return rc;
  }
  // Every call but the sync goes straight through.
  static void Wrap(sqlite3_io_methods *m) {
    // Lambdas without captures turn into the plain function pointers SQLite expects.
    m->xClose = [](sqlite3_file *f) {
      int rc = R(f)->pMethods->xClose(R(f));
      f->pMethods = nullptr;
      return rc;
    };
    m->xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return R(f)->pMethods->xRead(R(f), b, n, o); };
    m->xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
      return R(f)->pMethods->xWrite(R(f), b, n, o);
    };
    m->xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return R(f)->pMethods->xTruncate(R(f), n); };
    m->xSync = [](sqlite3_file *f, int flags) {
      // Atomic, since SQLite may sync on whichever thread is using the connection.
      ++self_->syncs_;
      return R(f)->pMethods->xSync(R(f), flags);
    };
    m->xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return R(f)->pMethods->xFileSize(R(f), n); };
    m->xLock = [](sqlite3_file *f, int l) { return R(f)->pMethods->xLock(R(f), l); };
    m->xUnlock = [](sqlite3_file *f, int l) { return R(f)->pMethods->xUnlock(R(f), l); };
    m->xCheckReservedLock = [](sqlite3_file *f, int *r) { return R(f)->pMethods->xCheckReservedLock(R(f), r); };
    m->xFileControl = [](sqlite3_file *f, int op, void *a) { return R(f)->pMethods->xFileControl(R(f), op, a); };
    m->xSectorSize = [](sqlite3_file *f) { return R(f)->pMethods->xSectorSize(R(f)); };
    m->xDeviceCharacteristics = [](sqlite3_file *f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); };
    // A version 1 table ends before these fields. The shared memory calls, which a write-ahead log
    // needs, came with version 2, and the fetch calls with version 3.
    if (m->iVersion < 2) return;
    m->xShmMap = [](sqlite3_file *f, int i, int sz, int ext, void volatile **p) {
      return R(f)->pMethods->xShmMap(R(f), i, sz, ext, p);
    };
    m->xShmLock = [](sqlite3_file *f, int o, int n, int fl) { return R(f)->pMethods->xShmLock(R(f), o, n, fl); };
    m->xShmBarrier = [](sqlite3_file *f) { R(f)->pMethods->xShmBarrier(R(f)); };
    m->xShmUnmap = [](sqlite3_file *f, int d) { return R(f)->pMethods->xShmUnmap(R(f), d); };
    if (m->iVersion < 3) return;
    m->xFetch = [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return R(f)->pMethods->xFetch(R(f), o, n, p); };
    m->xUnfetch = [](sqlite3_file *f, sqlite3_int64 o, void *p) { return R(f)->pMethods->xUnfetch(R(f), o, p); };
  }

  sqlite3_vfs *real_ = nullptr;
  // SQLite keeps the pointer to this structure and does not copy it, so it has to live for as long
  // as it is registered.
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::atomic<int> syncs_{0};
  static inline SyncCounter *self_ = nullptr;
};

// A registry made in a new root syncs nothing while it has only its empty
// schema and lazy commits; its commits still reach the disk when asked.
TEST_F(StoreTest, ANewRegistrySyncsOnlyWhenItsCommitsAreFlushed) {
  HostRegistryClose();
  hosttest::TempRoot fresh;
  // Declared after fresh and therefore destroyed before it: the registry is closed while its
  // directory still exists.
  SyncCounter counter;
  ASSERT_TRUE(HostSetRoot(fresh.dir().c_str()));
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Fresh");
  ASSERT_EQ(SetDword(k, u"v", 7), ERROR_SUCCESS);
  EXPECT_EQ(counter.syncs(), 0) << "the new file's creation and a lazy commit";
  ASSERT_EQ(RegFlushKey(k), ERROR_SUCCESS);
  EXPECT_GE(counter.syncs(), 2) << "the log and the file, at the flush";
  // The base for the next two checks: a flush with nothing new adds no sync, and one after another
  // commit does.
  const int flushed = counter.syncs();
  ASSERT_EQ(RegFlushKey(k), ERROR_SUCCESS);
  EXPECT_EQ(counter.syncs(), flushed) << "a flush with nothing committed since the last";
  ASSERT_EQ(SetDword(k, u"v", 8), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(k), ERROR_SUCCESS);
  EXPECT_GT(counter.syncs(), flushed) << "a flush after a commit";
  Close(k);
  // Opened anew, so that the value below is read from the file and not from memory.
  HostRegistryClose();
  LONG e;
  HKEY again = Open(HKEY_CURRENT_USER, u"Software\\Fresh", KEY_READ, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  // The escape is octal, so \10 is the 8 written last.
  EXPECT_EQ(Get(again, u"v"), std::string("\10\0\0\0", 4));
  Close(again);
  ASSERT_TRUE(HostSetRoot(RootDir().c_str()));
}

class DamagedStoreTest : public RegTest {
 protected:
  std::string DbPath() const { return RootDir() + "/registry.db"; }
  // The shortest call that makes the registry open its database, returning the error as it comes;
  // Create would report it as a test failure. The handle is closed here, so repeated calls leave
  // none behind.
  static LONG Touch() {
    HKEY h = nullptr;
    LONG e = RegCreateKeyExW(HKEY_CURRENT_USER, u"X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (h) RegCloseKey(h);
    return e;
  }
};

TEST_F(DamagedStoreTest, ForeignOrGarbageFilesAreReportedCorrupt) {
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"text", std::string(5000, 'x')},
      {"sqlite header, garbage after", std::string("SQLite format 3\0", 16) + std::string(4080, '\xFF')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The old connection has to go before the file is replaced, or it would go on working with
    // what it had opened.
    HostRegistryClose();
    std::ofstream(DbPath(), std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(Touch(), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(Touch(), ERROR_REGISTRY_CORRUPT) << "and stays so, without a crash";
  }
}

// Well-formed SQLite files that are not a registry of ours.
TEST_F(DamagedStoreTest, ForeignDatabasesAreNotTakenOver) {
  const char *cases[] = {
      "CREATE TABLE other(x)",
      // Our marks, but not our tables.
      "PRAGMA application_id=1330795079; PRAGMA user_version=1; CREATE TABLE regkey(id)",
      // A newer layout than this code knows.
      "PRAGMA application_id=1330795079; PRAGMA user_version=7",
  };
  for (const char *sql : cases) {
    SCOPED_TRACE(sql);
    HostRegistryClose();
    // Removes what the row before left, so that each database is built from nothing by SQLite
    // itself.
    std::filesystem::remove(DbPath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(Touch(), ERROR_REGISTRY_CORRUPT);
  }
}

TEST_F(DamagedStoreTest, DamagedPagesGiveErrorsNotCrashes) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Big");
  std::vector<BYTE> blob(3000, 0x5A);
  for (int i = 0; i < 40; ++i) {
    // From turn 32 on the letters are a to h, which name the same values as A to H. So 32 values
    // of 3000 bytes stay, enough to spread over many pages.
    std::u16string name = u"v" + std::u16string(1, char16_t(u'A' + i));
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_BINARY, blob.data(), DWORD(blob.size())), ERROR_SUCCESS);
  }
  Close(k);
  // Everything is closed before the file is damaged, so the later answer has to come from the
  // damaged file.
  HostRegistryClose();
  {
    std::fstream f(DbPath(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(0, std::ios::end);
    auto size = std::streamoff(f.tellg());
    ASSERT_GT(size, 8192);
    std::string junk(size_t(size - 4096), '\xA5');
    // The first 4096 bytes, with SQLite's header, stay as they are. The file still looks like a
    // database, and the damage shows only when further pages are read.
    f.seekp(4096);
    f.write(junk.data(), std::streamsize(junk.size()));
  }
  LONG e;
  Open(HKEY_CURRENT_USER, u"Big", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_REGISTRY_CORRUPT);
}

// Keys whose parents form a loop (a file damaged while a handle is open):
// emptying one of them ends, and takes what hangs below.
TEST_F(DamagedStoreTest, ATreeWhoseParentsLoopIsEmptiedAndTheWalkEnds) {
  HKEY top = Create(HKEY_CURRENT_USER, u"Loop");
  HKEY a = Create(top, u"A");
  HKEY b = Create(a, u"B");
  Close(Create(b, u"C"));
  ASSERT_EQ(SetDword(b, u"v", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(a, u"w", 1), ERROR_SUCCESS);
  // a stays open on purpose: once its parent is changed, no path from the root leads to it, and
  // the handle is the only way in.
  Close(b);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
  // For statements that give exactly one row with one number. It reads through the test's own
  // connection and so sees the tables themselves, not the registry's answers.
  auto count = [&](const char *sql) {
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
  };
  // A's parent becomes B, its own child.
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE regkey SET parent = (SELECT id FROM regkey WHERE fold = X'0042') "
                         "WHERE fold = X'0041'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_changes(db), 1);
  // Below A lies B, and below B lie C and A again. The walk has to notice that it is back at its
  // start, or it would neither end nor spare A.
  ASSERT_EQ(RegDeleteTreeW(a, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(count("SELECT count(*) FROM regkey WHERE fold IN (X'0041', X'0042', X'0043')"), 1) << "A alone stays";
  // The values of A and of B are gone, and no others were set in this test, so the whole table is
  // empty.
  EXPECT_EQ(count("SELECT count(*) FROM regval"), 0);
  sqlite3_close(db);
  Close(a);
  Close(top);
}

TEST_F(DamagedStoreTest, AnUnopenableFileIsAnIoFailure) {
  HostRegistryClose();
  // A directory in the file's place cannot be opened as a database, which is a failure of access
  // and not of content, hence the other error.
  std::filesystem::create_directory(DbPath());
  EXPECT_EQ(Touch(), ERROR_REGISTRY_IO_FAILED);
  std::filesystem::remove(DbPath());
  // The link's target exists and can be read, so the refusal must come from the link itself. The
  // remove below takes away the link and not the file it points to.
  std::filesystem::create_symlink("/etc/passwd", DbPath());
  EXPECT_EQ(Touch(), ERROR_REGISTRY_IO_FAILED) << "a link planted in the root is not followed";
  std::filesystem::remove(DbPath());
  // The earlier failures are not remembered: the next call tries the path again and makes a new
  // database.
  EXPECT_EQ(Touch(), ERROR_SUCCESS) << "and the registry recovers once the path is free";
}

}  // namespace
