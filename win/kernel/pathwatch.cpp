// Watches over what the look-up of a few Windows paths depends on, so that
// a reader who keeps what it parsed from them asks the kernel one question
// (are there notifications?) instead of resolving every path again.
//
// One inotify instance for the process. A path is watched along the folders
// it is found through, from the drive's folder down: each folder for its
// entries (only the name the path goes on with counts, compared as the host
// compares names, so that an entry made under another case is seen), the
// file itself for its content and attributes. The notifications are queued
// by the kernel as the change is made, by this process or any other, so a
// drained queue that names nothing of a watch means nothing it depends on
// changed since it was made. What inotify cannot tell (a full queue, a
// watch the kernel dropped, a fork) counts as a change: the caller then
// looks at its files the slow way.
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hostpath.h"
#include "object.h"
#include "win/hostfile.h"

namespace host {
struct WatchMark;
}

struct HOST_PATH_WATCH {
  struct Use {
    int wd;
    uint64_t mark;        // which mark under that number (the kernel may give a number again)
    host::WatchMark *at;  // that mark: kept in its place while a watch uses it
    const uint64_t *nameAt;  // its entry for name, valid while at still has the id mark
    std::u16string name;  // the folded name of a folder's entry; empty for the file's own watch
    bool content;         // the file's own watch: what it holds may change without the path meaning another
  };
  std::vector<Use> marks;
  std::vector<std::pair<std::string, bool>> looked;  // each path's file, and whether it was there
  uint64_t armed = 0;    // the generation it was made at
  uint64_t checked = 0;  // the generation it was last found unchanged at
  unsigned forks = 0;
};

namespace host {

namespace {

constexpr uint32_t kFolderMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

std::u16string FoldName(const std::u16string &s) {
  std::u16string r(s);
  for (auto &c : r) c = FoldChar(c);
  return r;
}

}  // namespace

struct WatchMark {
  uint64_t id = 0;
  bool dead = false;  // the kernel dropped it (the thing is gone)
  int uses = 0;
  uint64_t self = 0;                         // the last change to the watched thing itself
  uint64_t gone = 0;                         // the last time it was removed, moved or dropped
  uint64_t last = 0;                         // the last of any change asked about
  std::map<std::u16string, uint64_t> names;  // the last change to each entry asked for
  std::map<std::u16string, int> nameUses;
};

namespace {

using Mark = WatchMark;

std::atomic<unsigned> g_forks{0};
[[maybe_unused]] const int g_forkWatch =
    pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });

struct State {
  std::mutex lock;
  int fd = -1;
  unsigned forks = 0;  // g_forks when fd was opened
  uint64_t gen = 1;
  uint64_t overflow = 0;  // the last time the queue overflowed
  uint64_t ids = 0;
  std::map<int, Mark> marks;
};

State &S() {
  static State *s = new State;  // used by other modules' static destructors
  return *s;
}

// Opens the instance (again in a child of fork: the inherited one shares
// its queue with the parent, whose notifications it must not take).
bool Ready(State &s) {
  const unsigned f = g_forks.load(std::memory_order_relaxed);
  if (s.fd >= 0 && s.forks == f) return true;
  if (s.fd >= 0) close(s.fd);
  s.marks.clear();
  s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  s.forks = f;
  ++s.gen;
  return s.fd >= 0;
}

// Reads what is queued into the marks; seen, when given, is shown each
// notice first.
template <class Seen>
void Drain(State &s, Seen seen) {
  alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    ssize_t n = read(s.fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more queued
    }
    const uint64_t g = ++s.gen;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
      at += ssize_t(sizeof(inotify_event) + e->len);
      seen(*e);
      if (e->mask & IN_Q_OVERFLOW) {
        s.overflow = g;
        continue;
      }
      auto it = s.marks.find(e->wd);
      if (it == s.marks.end()) continue;
      Mark &m = it->second;
      if (e->len == 0 || (e->mask & kSelf)) {
        m.self = m.last = g;
        if (e->mask & kSelf) m.gone = g;
      } else if (e->mask & ~uint32_t(IN_ATTRIB | IN_ISDIR)) {
        // An entry's attributes are its own mark's to report: every thing
        // on a path is watched itself.
        auto nm = m.names.find(FoldName(Utf8ToUtf16(std::string(e->name))));
        if (nm != m.names.end()) nm->second = m.last = g;
      }
      if (e->mask & IN_IGNORED) m.dead = true;
    }
  }
}

void Drain(State &s) {
  Drain(s, [](const inotify_event &) {});
}

// Lets go of the watch's marks from the from-th on.
void Release(State &s, const HOST_PATH_WATCH &w, size_t from = 0) {
  // Made on an instance this process no longer has, or shares with the
  // parent it was forked from: removing a mark there removes the parent's.
  if (w.forks != s.forks || w.forks != g_forks.load(std::memory_order_relaxed)) return;
  for (size_t i = from; i < w.marks.size(); ++i) {
    const HOST_PATH_WATCH::Use &u = w.marks[i];
    auto it = s.marks.find(u.wd);
    if (it == s.marks.end()) continue;
    Mark &m = it->second;
    // A mark made anew in the place of the one used still counts this use:
    // the place is let go only when no watch points at it.
    if (m.id == u.mark)
      if (auto nu = m.nameUses.find(u.name); nu != m.nameUses.end() && --nu->second == 0) {
        m.nameUses.erase(nu);
        m.names.erase(u.name);
      }
    if (--m.uses == 0) {
      if (!m.dead) inotify_rm_watch(s.fd, u.wd);
      s.marks.erase(it);
    }
  }
}

bool Add(State &s, HOST_PATH_WATCH &w, const std::string &upath, uint32_t mask, const std::u16string &name,
         bool content = false) {
  int wd = inotify_add_watch(s.fd, upath.c_str(), mask | IN_DONT_FOLLOW);
  if (wd < 0) return false;
  Mark &m = s.marks[wd];
  // A number the kernel gives again after dropping its watch is a new mark:
  // the watches of the old one keep seeing it gone.
  if (!m.id || m.dead) {
    const int uses = m.uses;
    m = Mark();
    m.uses = uses;
    m.id = ++s.ids;
  }
  ++m.uses;
  std::u16string folded = FoldName(name);
  const uint64_t *nameAt = nullptr;
  if (!folded.empty()) {
    if (m.nameUses[folded]++ == 0) m.names[folded] = 0;
    nameAt = &m.names.find(folded)->second;
  }
  w.marks.push_back(HOST_PATH_WATCH::Use{wd, m.id, &m, nameAt, std::move(folded), content});
  return true;
}

// Marks the folders the path was found through and, when it was there, the
// file; the notifications of a change made while they are added are queued
// like any other.
bool MarkPath(State &s, HOST_PATH_WATCH &w, const HostPath &p) {
  const std::string root = RootDir();
  const std::string drive = root + "/c";
  if (p.upath.compare(0, drive.size(), drive) != 0) return false;
  // root/c, then each folder below it, each watched for the next name.
  std::vector<std::string> names;
  for (size_t at = drive.size(); at < p.upath.size();) {
    size_t next = p.upath.find('/', at + 1);
    if (next == std::string::npos) next = p.upath.size();
    names.push_back(p.upath.substr(at + 1, next - at - 1));
    at = next;
  }
  if (!Add(s, w, root, kFolderMask, u"c")) return false;
  std::string dir = drive;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!Add(s, w, dir, kFolderMask, Utf8ToUtf16(names[i]))) {
      // Past the folders that are there: the deepest one watches for the
      // next to come.
      return errno == ENOENT || errno == ENOTDIR;
    }
    dir += "/" + names[i];
  }
  w.looked.emplace_back(p.upath, p.exists);
  if (p.exists && !Add(s, w, p.upath, S_ISDIR(p.mode) ? kFolderMask : kFileMask, u"", !S_ISDIR(p.mode)))
    return errno == ENOENT;  // gone in between: the folder's mark has it
  return true;
}

// The same thing at the same place: what the marks were put on is what a
// look now finds.
bool SameFind(const HostPath &a, const HostPath &b) {
  if (a.upath != b.upath || a.exists != b.exists) return false;
  return !a.exists || ((a.mode & S_IFMT) == (b.mode & S_IFMT) && a.st.st_ino == b.st.st_ino &&
                       a.st.st_dev == b.st.st_dev);
}

std::atomic<void (*)(const std::string &, int)> g_resolved{nullptr};

// The marks go by what the path resolved to, and a change made before the
// mark that would have seen it is queued nowhere: a folder made under the
// path (or under another case of a name), a file made or replaced. So the
// path is looked up again once they are in, and marked anew until both
// looks agree; from then on every change is queued.
bool Watch(State &s, HOST_PATH_WATCH &w, LPCWSTR winPath, HostPath *found = nullptr) {
  constexpr int kTries = 8;
  for (int i = 0; i < kTries; ++i) {
    const size_t marks = w.marks.size(), looked = w.looked.size();
    HostPath p, again;
    if (PathResolve(winPath, &p) != ERROR_SUCCESS) return false;
    if (auto hook = g_resolved.load(std::memory_order_acquire)) hook(p.upath, i);
    if (!MarkPath(s, w, p)) return false;
    if (PathResolve(winPath, &again) != ERROR_SUCCESS) return false;
    if (SameFind(p, again)) {
      if (found) *found = std::move(again);
      return true;
    }
    Release(s, w, marks);
    w.marks.resize(marks);
    w.looked.resize(looked);
  }
  return false;  // changing all the time: the caller looks the slow way
}

// A file of the host's own (no Windows path leads there): its folder for
// the entry of its name, and the file when it is there.
bool WatchHostFile(State &s, HOST_PATH_WATCH &w, const std::string &upath) {
  const size_t slash = upath.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == upath.size()) return false;
  if (!Add(s, w, upath.substr(0, slash), kFolderMask, Utf8ToUtf16(upath.substr(slash + 1)))) return false;
  if (!Add(s, w, upath, kFileMask, u"", true)) return errno == ENOENT;
  return true;
}

// What the watch's own marks saw since it was armed; content: the files'
// contents and attributes are asked about too.
bool Quiet(const State &s, const HOST_PATH_WATCH &w, bool content) {
  if (s.overflow > w.armed) return false;
  // The marks are the watch's own to look at: each stays where it is while
  // the watch uses it (a mark made anew in its place has another id).
  for (const HOST_PATH_WATCH::Use &u : w.marks) {
    const Mark &m = *u.at;
    if (m.id != u.mark || m.dead) return false;
    if (m.last <= w.armed) continue;
    if ((u.content && !content ? m.gone : m.self) > w.armed) return false;
    if (u.nameAt && *u.nameAt > w.armed) return false;
  }
  return true;
}

// The instance is the one the watch was made on, and what it queued is read.
bool Current(State &s, const HOST_PATH_WATCH &w) {
  if (w.forks != g_forks.load(std::memory_order_relaxed) || w.forks != s.forks || s.fd < 0) return false;
  Drain(s);
  return true;
}

template <class Each>
HPATHWATCH Make(DWORD count, Each each) {
  State &s = S();
  auto *w = new HOST_PATH_WATCH;
  std::lock_guard<std::mutex> l(s.lock);
  if (!Ready(s)) {
    delete w;
    return nullptr;
  }
  w->forks = s.forks;
  // Whatever is queued came before the watch: taken now, it is not counted
  // against it.
  Drain(s);
  w->armed = w->checked = s.gen;
  for (DWORD i = 0; i < count; ++i) {
    if (!each(s, *w, i)) {
      Release(s, *w);
      delete w;
      return nullptr;
    }
  }
  return w;
}

}  // namespace

void PathWatchOnResolved(void (*hook)(const std::string &upath, int look)) {
  g_resolved.store(hook, std::memory_order_release);
}

namespace {

// Whether notice e tells of a change to what u watches; name: e's entry
// name folded, made at the first need.
bool Touches(const HOST_PATH_WATCH::Use &u, const inotify_event &e, std::u16string *name) {
  if (e.wd != u.wd) return false;
  if (u.name.empty() || e.len == 0 || (e.mask & kSelf)) return true;
  if (!(e.mask & ~uint32_t(IN_ATTRIB | IN_ISDIR))) return false;
  if (name->empty()) *name = FoldName(Utf8ToUtf16(std::string(e.name)));
  return *name == u.name;
}

}  // namespace

HPATHWATCH PathWatchFound(LPCWSTR winPath, HostPath *found) {
  if (!winPath || !found) return nullptr;
  return Make(1, [&](State &s, HOST_PATH_WATCH &w, DWORD) { return Watch(s, w, winPath, found); });
}

bool PathWatchReplaceFile(HPATHWATCH w, const std::string &from, const struct stat &made, const std::string &upath,
                          const std::function<int()> &replace, int *err) {
  State &s = S();
  std::lock_guard<std::mutex> l(s.lock);
  // A watch of this one path, the folder it is in watched for its name,
  // and the file it replaces (when there was one) by its own mark.
  const size_t slash = upath.rfind('/');
  bool keep = w && slash != std::string::npos && w->looked.size() == 1 && w->looked[0].first == upath &&
              Current(s, *w);
  const bool had = keep && w->looked[0].second;
  size_t parent = 0;
  if (keep && w->marks.size() >= (had ? 2u : 1u)) {
    parent = w->marks.size() - (had ? 2 : 1);
    const HOST_PATH_WATCH::Use &u = w->marks[parent];
    keep = u.nameAt && u.name == FoldName(Utf8ToUtf16(upath.substr(slash + 1))) && (!had || w->marks.back().content);
  } else {
    keep = false;
  }
  // The new file marked under its own name first: from then on every change
  // to it is queued, its move into place included.
  HOST_PATH_WATCH fresh;
  fresh.forks = s.forks;
  struct stat st;
  keep = keep && Add(s, fresh, from, kFileMask, u"", true) && lstat(from.c_str(), &st) == 0 &&
         st.st_ino == made.st_ino && st.st_dev == made.st_dev;
  if (keep) {
    Drain(s);
    keep = Quiet(s, *w, true);
  }
  *err = replace();
  if (!keep || *err) {
    Release(s, fresh);
    return false;
  }
  // The replace itself is the new name in the folder and the new file's
  // move, once each; the old file goes with its mark. Any other notice of
  // what the watch looks at is another's change.
  const int oldWd = had ? w->marks.back().wd : -1, newWd = fresh.marks[0].wd;
  bool named = false, moved = false, other = false;
  Drain(s, [&](const inotify_event &e) {
    std::u16string name;
    if (e.mask & IN_Q_OVERFLOW) {
      other = true;
    } else if (e.wd == newWd) {
      other |= e.mask != IN_MOVE_SELF || moved;
      moved = true;
    } else if (e.wd == oldWd) {
    } else if (Touches(w->marks[parent], e, &name) && e.len && !(e.mask & kSelf)) {
      other |= e.mask != IN_MOVED_TO || named;
      named = true;
    } else {
      for (const HOST_PATH_WATCH::Use &u : w->marks) other |= Touches(u, e, &name);
    }
  });
  if (other || !named || !moved) {
    Release(s, fresh);
    return false;
  }
  if (had) {
    Release(s, *w, w->marks.size() - 1);
    w->marks.pop_back();
  }
  w->marks.push_back(std::move(fresh.marks[0]));
  w->looked[0].second = true;
  w->armed = w->checked = s.gen;
  return true;
}

}  // namespace host

using namespace host;

extern "C" {

HPATHWATCH HostPathWatch(const LPCWSTR *winPaths, DWORD count) {
  if (!winPaths) return nullptr;
  return Make(count, [&](State &s, HOST_PATH_WATCH &w, DWORD i) { return winPaths[i] && Watch(s, w, winPaths[i]); });
}

HPATHWATCH HostPathWatchHostFiles(const char *const *paths, DWORD count) {
  if (!paths) return nullptr;
  return Make(count, [&](State &s, HOST_PATH_WATCH &w, DWORD i) { return paths[i] && WatchHostFile(s, w, paths[i]); });
}

BOOL HostPathWatchUnchanged(HPATHWATCH w) {
  if (!w) return FALSE;
  State &s = S();
  std::lock_guard<std::mutex> l(s.lock);
  if (!Current(s, *w)) return FALSE;
  // Nothing read since the last look: nothing to look through.
  if (s.gen == w->checked) return TRUE;
  if (!Quiet(s, *w, true)) return FALSE;
  w->checked = s.gen;
  return TRUE;
}

BOOL HostPathWatchRenew(HPATHWATCH w) {
  if (!w) return FALSE;
  State &s = S();
  std::lock_guard<std::mutex> l(s.lock);
  if (!Current(s, *w) || !Quiet(s, *w, false)) return FALSE;
  w->armed = w->checked = s.gen;
  return TRUE;
}

void HostPathWatchClose(HPATHWATCH w) {
  if (!w) return;
  State &s = S();
  {
    std::lock_guard<std::mutex> l(s.lock);
    Release(s, *w);
  }
  delete w;
}

}  // extern "C"
