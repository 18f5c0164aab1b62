// The host root and the translation of Windows paths to paths under it.
//
// Drive C: is <root>/c. Every translated path stays below it: "..", other
// drives, UNC and device paths are refused, and so is any path that runs
// through a symbolic link planted inside the root. Windows names are
// case-insensitive, Linux names are not, so a component that is missing
// under the exact case is looked up among the directory's entries.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "hostpath.h"
#include "object.h"
#include "orvu/filestamp.h"
#include "sys.h"
#include "win/host.h"
#include "win/hostfile.h"

namespace host {

namespace {

std::mutex g_lock;
std::list<std::string> g_roots;  // HostGetRoot's pointers stay valid after a change
bool g_rootSet = false;
// The root's text once set, for HostGetRoot without the lock; written under g_lock after the
// string is in place, so every thread that sees the pointer sees the text.
std::atomic<const char *> g_rootText{nullptr};
std::u16string g_cwd = u"C:\\";
uint64_t g_contextStamp = 1;  // a new value at every change of root or current directory
std::atomic<mode_t> g_fileMode{0600};
std::atomic<mode_t> g_dirMode{0700};

void ForgetFolders();

DWORD MakeDirs(const std::string &path) {
  const Sys &s = SysGet();
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    i = j + 1;
    if (cur.empty()) continue;
    if (s.mkdir(cur.c_str(), g_dirMode) != 0 && errno != EEXIST) return SysErrorToWin(errno);
  }
  struct stat st;
  if (s.stat(path.c_str(), &st) != 0) return SysErrorToWin(errno);
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_SUCCESS;
}

const char *const kTree[] = {
    "c/WINDOWS/system32/spool/drivers/x64/3",
    "c/WINDOWS/system32/spool/drivers/w32x86/3",
    "c/WINDOWS/system32/spool/drivers/w32x86/2",
    "c/WINDOWS/system32/spool/PRINTERS",
    "c/WINDOWS/TEMP",
};

// Called with g_lock held.
DWORD SetRootLocked(const char *unixDir) {
  if (!unixDir || !*unixDir) return ERROR_INVALID_PARAMETER;
  std::string dir = unixDir;
  if (dir[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return SysErrorToWin(errno);
    dir = std::string(cwd) + "/" + dir;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  for (const char *sub : kTree) {
    DWORD e = MakeDirs(dir + "/" + sub);
    if (e) return e;
  }
  g_roots.push_back(dir);
  g_rootSet = true;
  g_rootText.store(g_roots.back().c_str(), std::memory_order_release);
  ForgetFolders();
  g_cwd = u"C:\\";
  ++g_contextStamp;
  return ERROR_SUCCESS;
}

std::string DefaultRoot() {
  if (const char *r = getenv("ORVU_HOST_ROOT"); r && *r) return r;
  if (const char *x = getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/orvu-host";
  const char *home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/orvu-host";
}

// Called with g_lock held.
const std::string *RootLocked() {
  if (!g_rootSet && SetRootLocked(DefaultRoot().c_str()) != ERROR_SUCCESS) return nullptr;
  return &g_roots.back();
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool IsReserved(char16_t c, bool wild) {
  if (c < 32) return true;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|': return true;
    case u'*': case u'?': return !wild;
    default: return false;
  }
}

bool HasWildcard(const std::u16string &s) {
  return s.find_first_of(u"*?") != std::u16string::npos;
}

// Splits s into components, applying "." and ".." to stack.
void Apply(const char16_t *s, size_t n, std::vector<std::u16string> *stack, bool *escaped) {
  size_t i = 0;
  while (i < n) {
    while (i < n && IsSep(s[i])) ++i;
    size_t j = i;
    while (j < n && !IsSep(s[j])) ++j;
    if (j == i) break;
    std::u16string c(s + i, j - i);
    i = j;
    if (c == u".") continue;
    if (c == u"..") {
      if (stack->empty()) *escaped = true;
      else stack->pop_back();
      continue;
    }
    // Windows ignores trailing dots and spaces in a name; a name of only
    // those ("...") means nothing.
    while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.pop_back();
    if (c.empty()) continue;
    stack->push_back(std::move(c));
  }
}

std::u16string Join(char16_t drive, const std::vector<std::u16string> &parts) {
  std::u16string t;
  t += drive;
  t += u":\\";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) t += u'\\';
    t += parts[k];
  }
  return t;
}

// The entries of folders looked through for a name under another case (or
// for one that is not there: the data core asks for its absent files at
// every look), kept while the folder's times show no entry added, removed
// or renamed since. A folder whose times have not settled when it is looked
// at is not kept: a change in the same tick of the clock would leave them.
struct Listing {
  orvu::FileStamp stamp;
  std::vector<std::pair<std::u16string, std::string>> names;  // as compared, as on disk
  uint64_t used = 0;
};

constexpr size_t kListings = 16;
constexpr size_t kListingMaxNames = 4096;
std::mutex g_listingLock;
std::map<std::string, Listing> g_listings;  // by the folder's path
uint64_t g_listingClock = 0;

bool Lookup(const std::vector<std::pair<std::u16string, std::string>> &names, const std::u16string &name,
            std::string *found) {
  for (const auto &n : names)
    if (NameEqualNoCase(n.first, name)) {
      *found = n.second;
      return true;
    }
  return false;
}

void ForgetListings() {
  std::lock_guard<std::mutex> l(g_listingLock);
  g_listings.clear();
}

// Finds an entry of dir equal to name without case; returns its name on disk.
bool FindNoCase(const std::string &dir, const std::u16string &name, std::string *found) {
  const Sys &s = SysGet();
  // The folder's times are read before its entries: a change made while
  // they are read moves them past what is kept.
  const long long began = orvu::FileStamp::NowNs();
  struct stat st;
  bool known = s.stat(dir.c_str(), &st) == 0;
  const orvu::FileStamp now = known ? orvu::FileStamp::Of(st) : orvu::FileStamp();
  if (known) {
    std::lock_guard<std::mutex> l(g_listingLock);
    auto it = g_listings.find(dir);
    if (it != g_listings.end()) {
      const Listing &k = it->second;
      if (k.stamp == now) {
        it->second.used = ++g_listingClock;
        return Lookup(k.names, name, found);
      }
      g_listings.erase(it);
    }
  }
  DIR *d = s.opendir(dir.c_str());
  if (!d) return false;
  Listing k;
  while (struct dirent *e = s.readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    k.names.emplace_back(Utf8ToUtf16(e->d_name), e->d_name);
  }
  s.closedir(d);
  bool ok = Lookup(k.names, name, found);
  if (known && now.SettledBefore(began) && k.names.size() <= kListingMaxNames) {
    k.stamp = now;
    std::lock_guard<std::mutex> l(g_listingLock);
    if (g_listings.size() >= kListings) {
      auto oldest = g_listings.begin();
      for (auto it = g_listings.begin(); it != g_listings.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      g_listings.erase(oldest);
    }
    k.used = ++g_listingClock;
    g_listings[dir] = std::move(k);
  }
  return ok;
}

// Folders found by earlier walks, so that a path below one of them costs
// one look at that folder instead of one per folder of the path. Only
// folders whose every name was found as written are kept (a name found
// under another case may meet an exact one made later). Each is held open
// and taken again only while the kernel still places that very directory
// at the path it had: a folder or any folder above it moved, removed or
// replaced, or a link put in its place, changes that path.
struct KnownFolder {
  std::string root;   // the root it was found under
  std::string upath;  // as PathResolve gives it
  std::string where;  // as the kernel names it
  int fd = -1;        // O_PATH
  uint64_t used = 0;
};

constexpr size_t kKnownFolders = 64;
std::mutex g_knownLock;
std::map<std::u16string, KnownFolder> g_known;  // by the Windows path under the drive
uint64_t g_knownClock = 0;

std::u16string FolderKey(const std::vector<std::u16string> &parts, size_t n) {
  std::u16string k;
  for (size_t i = 0; i < n; ++i) {
    if (i) k += u'\\';
    k += parts[i];
  }
  return k;
}

// Called with g_knownLock held.
void DropFolder(std::map<std::u16string, KnownFolder>::iterator it) {
  SysGet().close(it->second.fd);
  g_known.erase(it);
}

// This process's descriptor folder, held open: the link of a held folder
// is then read by its one name instead of a walk through /proc/self. A
// child of fork() opens its own (the parent's lists the parent's) and
// leaves the inherited one alone, as it may be another file by then.
std::atomic<unsigned> g_forks{0};
[[maybe_unused]] const int g_forkWatch =
    pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
std::mutex g_fdDirLock;
int g_fdDir = -1;
unsigned g_fdDirForks = 0;

int FdDir() {
  std::lock_guard<std::mutex> l(g_fdDirLock);
  const unsigned forks = g_forks.load(std::memory_order_relaxed);
  if (g_fdDir < 0 || g_fdDirForks != forks) {
    g_fdDir = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    g_fdDirForks = forks;
  }
  return g_fdDir;
}

// Where the kernel places the folder held at fd. Any answer but the true
// one only makes the caller walk the path again, so a descriptor folder
// that stopped being one costs a walk, never a wrong folder.
std::string HeldFolderPath(int fd) {
  const int dir = FdDir();
  if (dir < 0) return KernelPathOf(fd);
  char name[16], buf[4096];
  snprintf(name, sizeof name, "%d", fd);
  ssize_t n = readlinkat(dir, name, buf, sizeof buf);
  if (n < 0 && (errno == EBADF || errno == ENOTDIR)) {
    // Closed by somebody else: no longer ours to close.
    std::lock_guard<std::mutex> l(g_fdDirLock);
    if (g_fdDir == dir) g_fdDir = -1;
  }
  if (n <= 0 || size_t(n) >= sizeof buf) return KernelPathOf(fd);
  return std::string(buf, size_t(n));
}

// The folder of the first n parts, if known and still where it was: its
// path goes to *upath.
bool KnownFolderOf(const std::string &root, const std::vector<std::u16string> &parts, size_t n, std::string *upath) {
  std::lock_guard<std::mutex> l(g_knownLock);
  auto it = g_known.find(FolderKey(parts, n));
  if (it == g_known.end()) return false;
  if (it->second.root != root || HeldFolderPath(it->second.fd) != it->second.where) {
    DropFolder(it);
    return false;
  }
  it->second.used = ++g_knownClock;
  *upath = it->second.upath;
  return true;
}

// Keeps the folder a walk found at upath (st: what lstat said of it).
void RememberFolder(const std::string &root, const std::vector<std::u16string> &parts, size_t n,
                    const std::string &upath, const struct stat &st) {
  const Sys &s = SysGet();
  int fd = s.open(upath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, 0);
  if (fd < 0) return;
  struct stat now;
  std::string where = KernelPathOf(fd);
  if (where.empty() || s.fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    s.close(fd);  // changed while it was walked, or no kernel name: not kept
    return;
  }
  std::lock_guard<std::mutex> l(g_knownLock);
  std::u16string key = FolderKey(parts, n);
  if (auto it = g_known.find(key); it != g_known.end()) DropFolder(it);
  if (g_known.size() >= kKnownFolders) {
    auto oldest = g_known.begin();
    for (auto it = g_known.begin(); it != g_known.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    DropFolder(oldest);
  }
  KnownFolder &f = g_known[key];
  f.root = root;
  f.upath = upath;
  f.where = std::move(where);
  f.fd = fd;
  f.used = ++g_knownClock;
}

// Lets go of the folders found under earlier roots.
void ForgetFolders() {
  ForgetListings();
  std::lock_guard<std::mutex> l(g_knownLock);
  while (!g_known.empty()) DropFolder(g_known.begin());
}

}  // namespace

std::string KernelPathOf(int fd) {
  char link[32], buf[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = SysGet().readlink(link, buf, sizeof buf);
  if (n <= 0 || size_t(n) >= sizeof buf) return std::string();
  return std::string(buf, size_t(n));
}

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return Upper(c);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs upper/lower as even/odd, except where the
    // pairs are shifted by one (0x139..0x148, 0x179..0x17E).
    bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (shifted) return (c & 1) ? c : char16_t(c - 1);
    return (c & 1) ? char16_t(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 0x20);
  return c;
}

bool NameEqualNoCase(const char16_t *a, size_t na, const char16_t *b, size_t nb) {
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

std::string RootDir() {
  std::lock_guard<std::mutex> l(g_lock);
  const std::string *r = RootLocked();
  return r ? *r : std::string();
}

std::u16string PathCurrentDir() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_cwd;
}

uint64_t PathContextStamp() {
  std::lock_guard<std::mutex> l(g_lock);
  RootLocked();  // a default root set now is a new context
  return g_contextStamp;
}

void PathSetCurrentDir(const std::u16string &canonical) {
  std::lock_guard<std::mutex> l(g_lock);
  g_cwd = canonical;
  ++g_contextStamp;
}

mode_t CreateFileMode() { return g_fileMode; }
mode_t CreateDirMode() { return g_dirMode; }

namespace {

// PathMakeFull, also giving the drive path's components (none for UNC and
// device paths).
DWORD MakeFull(const WCHAR *winPath, FullPath *out, std::vector<std::u16string> *parts) {
  *out = FullPath();
  parts->clear();
  size_t n = Wcslen(winPath);
  if (n == 0) return ERROR_PATH_NOT_FOUND;
  const char16_t *s = winPath;
  out->trailingSep = IsSep(s[n - 1]);
  if (n >= 2 && IsSep(s[0]) && IsSep(s[1])) {
    bool device = n >= 4 && (s[2] == u'.' || s[2] == u'?') && IsSep(s[3]);
    out->kind = device ? FullPath::Device : FullPath::Unc;
    out->text.assign(s, n);
    for (auto &c : out->text)
      if (c == u'/') c = u'\\';
    return ERROR_SUCCESS;
  }
  std::u16string cwd = PathCurrentDir();
  size_t start = 0;
  char16_t drive = cwd[0];
  bool rooted = false;
  if (n >= 2 && s[1] == u':' && ((s[0] >= u'a' && s[0] <= u'z') || (s[0] >= u'A' && s[0] <= u'Z'))) {
    drive = Upper(s[0]);
    start = 2;
    rooted = n > 2 && IsSep(s[2]);
    // "X:name" is relative to the current directory of drive X; only the
    // current drive has one, the others start at their root.
    if (!rooted && drive != cwd[0]) rooted = true;
  } else if (IsSep(s[0])) {
    rooted = true;
  }
  bool escaped = false;
  if (!rooted) Apply(cwd.data() + 3, cwd.size() - 3, parts, &escaped);
  Apply(s + start, n - start, parts, &escaped);
  out->drive = drive;
  out->escaped = escaped;
  out->text = Join(drive, *parts);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD PathMakeFull(const WCHAR *winPath, FullPath *out) {
  std::vector<std::u16string> parts;
  return MakeFull(winPath, out, &parts);
}

DWORD PathResolve(const WCHAR *winPath, HostPath *out, unsigned flags) {
  *out = HostPath();
  if (!winPath) return ERROR_INVALID_PARAMETER;
  FullPath full;
  // The components as the full path's text holds them: no separators,
  // no "." or "..", no trailing dots or spaces.
  std::vector<std::u16string> parts;
  DWORD e = MakeFull(winPath, &full, &parts);
  if (e) return e;
  if (full.kind != FullPath::Drive || full.drive != u'C' || full.escaped) return ERROR_ACCESS_DENIED;
  for (size_t k = 0; k < parts.size(); ++k) {
    bool wild = (flags & kPathWildcardLast) && k + 1 == parts.size();
    for (char16_t c : parts[k])
      if (IsReserved(c, wild)) return ERROR_INVALID_NAME;
  }

  std::string root = RootDir();
  if (root.empty()) return ERROR_PATH_NOT_FOUND;
  const Sys &s = SysGet();
  std::string cur;
  struct stat st;
  const size_t folders = parts.empty() ? 0 : parts.size() - 1;  // the parts above the last
  size_t from = 0;
  if (folders > 0 && KnownFolderOf(root, parts, folders, &cur)) {
    from = folders;
  } else {
    cur = root + "/c";
    if (s.lstat(cur.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
    if (!S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  }

  bool present = true;  // cur exists as a directory
  bool asWritten = true;  // every folder so far was found under the name asked
  std::string parent = cur;
  for (size_t k = from; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    parent = cur;
    std::string name = Utf16ToUtf8(parts[k].data(), parts[k].size());
    if (!present) {
      cur += "/" + name;
      continue;
    }
    if (last && (flags & kPathWildcardLast) && HasWildcard(parts[k])) {
      cur += "/" + name;
      out->parentOk = true;
      present = false;
      continue;
    }
    std::string cand = cur + "/" + name;
    int r = s.lstat(cand.c_str(), &st);
    if (r != 0 && errno == ENOENT) {
      std::string found;
      if (FindNoCase(cur, parts[k], &found)) {
        cand = cur + "/" + found;
        parts[k] = Utf8ToUtf16(found);
        asWritten = false;
        r = s.lstat(cand.c_str(), &st);
      }
    }
    cur = cand;
    if (r != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return SysErrorToWin(errno);
      out->parentOk = last;
      present = false;
      continue;
    }
    if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (last) {
      out->parentOk = true;
      out->exists = true;
      out->mode = st.st_mode;
      out->st = st;
    } else if (!S_ISDIR(st.st_mode)) {
      present = false;  // a file where a directory should be
    } else if (k + 1 == folders && asWritten) {
      RememberFolder(root, parts, folders, cur, st);
    }
  }
  if (parts.empty()) {
    out->isRoot = out->exists = out->parentOk = true;
    out->mode = st.st_mode;
    out->st = st;
    parent = cur;
  }
  out->upath = cur;
  out->upathParent = parent;
  out->win = Join(u'C', parts);
  if (!parts.empty()) out->name = parts.back();
  return ERROR_SUCCESS;
}

std::u16string AnsiToWide(const char *s, size_t n) {
  std::u16string w;
  if (!s || n == 0 || n > size_t(INT32_MAX)) return w;
  int need = MultiByteToWideChar(CP_ACP, 0, s, int(n), nullptr, 0);
  if (need <= 0) return w;
  w.resize(size_t(need));
  int got = MultiByteToWideChar(CP_ACP, 0, s, int(n), w.data(), need);
  w.resize(size_t(got > 0 ? got : 0));
  return w;
}

std::u16string AnsiToWide(const char *s) { return AnsiToWide(s, s ? std::strlen(s) : 0); }

std::string WideToAnsi(const char16_t *s, size_t n) {
  std::string a;
  if (!s || n == 0 || n > size_t(INT32_MAX) / 4) return a;
  int need = WideCharToMultiByte(CP_ACP, 0, s, int(n), nullptr, 0, nullptr, nullptr);
  if (need <= 0) return a;
  a.resize(size_t(need));
  int got = WideCharToMultiByte(CP_ACP, 0, s, int(n), a.data(), need, nullptr, nullptr);
  a.resize(size_t(got > 0 ? got : 0));
  return a;
}

DWORD CopyOutW(const std::u16string &s, WCHAR *buf, DWORD cch) {
  if (!buf || cch <= s.size()) return DWORD(s.size() + 1);
  std::memcpy(buf, s.data(), s.size() * sizeof(WCHAR));
  buf[s.size()] = 0;
  return DWORD(s.size());
}

DWORD CopyOutA(const std::u16string &s, char *buf, DWORD cch) {
  std::string a = WideToAnsi(s.data(), s.size());
  if (!buf || cch <= a.size()) return DWORD(a.size() + 1);
  std::memcpy(buf, a.data(), a.size());
  buf[a.size()] = 0;
  return DWORD(a.size());
}

}  // namespace host

using namespace host;

extern "C" {

BOOL HostSetRoot(const char *unixDir) {
  std::lock_guard<std::mutex> l(g_lock);
  DWORD e = SetRootLocked(unixDir);
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

const char *HostGetRoot(void) {
  if (const char *r = g_rootText.load(std::memory_order_acquire)) return r;
  std::lock_guard<std::mutex> l(g_lock);
  const std::string *r = RootLocked();
  return r ? r->c_str() : nullptr;
}

BOOL HostPathToUnix(LPCWSTR winPath, char *out, DWORD cchOut) {
  HostPath p;
  DWORD e = PathResolve(winPath, &p);
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  if (!out || cchOut <= p.upath.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, p.upath.c_str(), p.upath.size() + 1);
  return TRUE;
}

BOOL HostPathStat(LPCWSTR winPath, struct stat *st) {
  HostPath p;
  DWORD e = PathResolve(winPath, &p);
  if (!e && !p.exists) e = ERROR_FILE_NOT_FOUND;
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  *st = p.st;
  return TRUE;
}

void HostSetFileModes(DWORD fileMode, DWORD dirMode) {
  g_fileMode = mode_t(fileMode & 07777);
  g_dirMode = mode_t(dirMode & 07777);
}

}  // extern "C"
