// Modules: LoadLibrary over dlopen, entry points called as Windows calls
// them, module file names, and the resource tables of loaded modules.
//
// An HMODULE is the module's base address as dladdr reports it
// (dli_fbase), so a module finds its own handle from one of its addresses.
// A module mapped as a data file gets the address of its mapping with the
// low bit set; only the resource functions and FreeLibrary take it.
//
// Invariants, all under the loader lock:
//  1. images holds one record per base address; a record with ours == true
//     has refs >= 1 and its own dlopen handle.
//  2. attached is true exactly while DLL_PROCESS_ATTACH has returned TRUE
//     and DLL_PROCESS_DETACH has not been sent.
//  3. A record that was found rather than loaded (the executable, modules
//     linked at start-up) is dropped when its base no longer maps its path.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hostpath.h"
#include "object.h"
#include "res.h"
#include "sys.h"
#include "win/host.h"
#include "win/hostfile.h"
#include "win/windows.h"

namespace host {
namespace {

constexpr uintptr_t kDataFileBit = 1;

struct Module {
  uintptr_t base = 0;
  bool dataFile = false;
  bool ours = false;  // loaded through LoadLibrary
  void *dl = nullptr;
  std::string path;  // canonical Unix path
  int refs = 0;
  PDLL_ENTRY entry = nullptr;
  bool attached = false;
  uint64_t seq = 0;  // load order, for the detach calls at exit
  void *map = nullptr;
  size_t mapLen = 0;
  bool resDone = false;
  DWORD resErr = ERROR_SUCCESS;
  ResTable res;
  // The dynamic linker's add and remove counts when a found record was last
  // checked against the mapped objects.
  unsigned long long seenAdds = ~0ull, seenSubs = ~0ull;
};

// A module loaded by a full Windows path, as it was asked for under a root:
// a driver's configuration DLL is loaded again at every DC and document
// event, so the name finds it while the watch of its path (made before
// the path was first looked up) reports no change.
struct Named {
  std::string root;
  std::u16string name;
  uintptr_t base;
  HPATHWATCH watch;
};

struct Loader {
  std::recursive_mutex mu;
  std::map<uintptr_t, std::unique_ptr<Module>> images;
  std::vector<Named> named;  // the newest last
  std::map<uintptr_t, std::unique_ptr<Module>> data;
  uint64_t seq = 0;
  std::set<std::string> exitHooked;  // paths whose first load hooked exit
};

// Never destroyed: modules may still call in while the process exits.
Loader &L() {
  static Loader *l = new Loader;
  return *l;
}

// ---- the objects the dynamic linker has mapped ----------------------------

struct ObjInfo {
  uintptr_t base = 0;
  std::string path;
  ElfW(Addr) addr = 0;
  const ElfW(Phdr) *phdr = nullptr;
  int phnum = 0;
};

// A process keeps its executable: read once.
std::string ExePath() {
  static const std::string *path = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return new std::string(n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string());
  }();
  return *path;
}

uintptr_t ObjBase(const dl_phdr_info *info) {
  uintptr_t low = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD) low = std::min<uintptr_t>(low, info->dlpi_phdr[i].p_vaddr);
  if (low == UINTPTR_MAX) return 0;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return info->dlpi_addr + (low & ~(page - 1));
}

// Every mapped object; the first is the executable.
std::vector<ObjInfo> Objects() {
  std::vector<ObjInfo> out;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *ctx) {
        auto *v = static_cast<std::vector<ObjInfo> *>(ctx);
        ObjInfo o;
        o.base = ObjBase(info);
        o.path = info->dlpi_name ? info->dlpi_name : "";
        if (v->empty()) o.path = ExePath();
        o.addr = info->dlpi_addr;
        o.phdr = info->dlpi_phdr;
        o.phnum = info->dlpi_phnum;
        if (o.base) v->push_back(std::move(o));
        return 0;
      },
      &out);
  return out;
}

bool FindObject(uintptr_t base, ObjInfo *out) {
  for (ObjInfo &o : Objects())
    if (o.base == base) {
      *out = std::move(o);
      return true;
    }
  return false;
}

uintptr_t ExeBase() {
  static const uintptr_t base = [] {
    auto objs = Objects();
    return objs.empty() ? uintptr_t(0) : objs[0].base;
  }();
  return base;
}

// The dynamic linker's counts of objects added and removed (both ~0 where
// it keeps none): while they stay the same, every object is where it was.
// Resource and name look-ups ask this instead of walking every object.
std::pair<unsigned long long, unsigned long long> LinkerCounts() {
  std::pair<unsigned long long, unsigned long long> counts{~0ull, ~0ull};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t size, void *ctx) {
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
          *static_cast<std::pair<unsigned long long, unsigned long long> *>(ctx) = {info->dlpi_adds,
                                                                                    info->dlpi_subs};
        return 1;
      },
      &counts);
  return counts;
}

uintptr_t BaseOf(const void *addr) {
  Dl_info di;
  if (!addr || !dladdr(addr, &di) || !di.dli_fbase) return 0;
  return reinterpret_cast<uintptr_t>(di.dli_fbase);
}

std::string Canonical(const std::string &p) {
  // The kernel names what it opened in one call, where realpath looks at
  // every folder of the path.
  int fd = open(p.c_str(), O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    std::string where = KernelPathOf(fd);
    close(fd);
    static constexpr std::string_view kGone = " (deleted)";
    bool gone = where.size() >= kGone.size() && std::string_view(where).substr(where.size() - kGone.size()) == kGone;
    if (!where.empty() && where[0] == '/' && !gone) return where;
  }
  char buf[PATH_MAX];
  if (!realpath(p.c_str(), buf)) return {};
  return buf;
}

std::string DirOf(const std::string &p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string BaseName(const std::string &p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// ---- names and search -------------------------------------------------------

// "x.dll" is "x.so"; a name without extension gets ".so"; a trailing dot
// says "no extension", as on Windows.
std::string MapExtension(std::string f) {
  if (!f.empty() && f.back() == '.') {
    f.pop_back();
    return f;
  }
  size_t dot = f.rfind('.');
  if (dot == std::string::npos) return f + ".so";
  if (strcasecmp(f.c_str() + dot, ".dll") == 0) return f.substr(0, dot) + ".so";
  return f;
}

bool IsRegularFile(const std::string &p) {
  struct stat st;
  return SysGet().stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file name in dir, matched without case when the exact name is absent.
bool FindInDir(const std::string &dir, const std::string &name, std::string *out) {
  std::string exact = dir + "/" + name;
  if (IsRegularFile(exact)) {
    *out = exact;
    return true;
  }
  const Sys &sys = SysGet();
  DIR *d = sys.opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent *e = sys.readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && IsRegularFile(dir + "/" + e->d_name)) {
      *out = dir + "/" + e->d_name;
      found = true;
      break;
    }
  }
  sys.closedir(d);
  return found;
}

std::string HostDir(const char16_t *win) {
  char buf[PATH_MAX];
  if (!HostPathToUnix(win, buf, sizeof buf)) return {};
  return buf;
}

constexpr char16_t kUnixPrefix[] = u"\\\\?\\unix";
constexpr size_t kUnixPrefixLen = 8;

bool HasUnixPrefix(const std::u16string &w) {
  return w.size() > kUnixPrefixLen && w.compare(0, kUnixPrefixLen, kUnixPrefix) == 0 &&
         w[kUnixPrefixLen] == u'\\';
}

std::string ModuleDirOf(const void *addr) {
  Dl_info di;
  if (!addr || !dladdr(addr, &di)) return {};
  uintptr_t base = reinterpret_cast<uintptr_t>(di.dli_fbase);
  std::string p = base == ExeBase() ? ExePath() : (di.dli_fname ? di.dli_fname : "");
  p = Canonical(p);
  return p.empty() ? std::string() : DirOf(p);
}

// The name with the file's extension as it is on disk; sep: the last
// separator.
std::u16string MappedName(const std::u16string &name, size_t sep) {
  return name.substr(0, sep + 1) +
         Utf8ToUtf16(MapExtension(Utf16ToUtf8(name.data() + sep + 1, name.size() - sep - 1)));
}

bool IsDrivePath(const std::u16string &n) {
  return n.size() > 3 && ((n[0] >= u'A' && n[0] <= u'Z') || (n[0] >= u'a' && n[0] <= u'z')) && n[1] == u':' &&
         (n[2] == u'\\' || n[2] == u'/');
}

// Finds the file a LoadLibrary name stands for. Returns ERROR_SUCCESS and
// its Unix path, or the error to report.
DWORD ResolveName(const std::u16string &name, const void *caller, std::string *out) {
  if (HasUnixPrefix(name)) {
    std::string p = Utf16ToUtf8(name.data() + kUnixPrefixLen, name.size() - kUnixPrefixLen);
    std::replace(p.begin(), p.end(), '\\', '/');
    return FindInDir(DirOf(p), MapExtension(BaseName(p)), out) ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND;
  }
  size_t sep = name.find_last_of(u"\\/:");
  if (sep != std::u16string::npos) {
    std::u16string mapped = MappedName(name, sep);
    char buf[PATH_MAX];
    if (!HostPathToUnix(mapped.c_str(), buf, sizeof buf)) return GetLastError();
    std::string p = buf;
    return FindInDir(DirOf(p), BaseName(p), out) ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND;
  }
  std::string file = MapExtension(Utf16ToUtf8(name.data(), name.size()));
  const std::string dirs[] = {ModuleDirOf(caller), DirOf(Canonical(ExePath())), HostDir(u"C:\\WINDOWS\\system32"),
                              HostDir(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3")};
  for (const std::string &d : dirs)
    if (!d.empty() && FindInDir(d, file, out)) return ERROR_SUCCESS;
  return ERROR_MOD_NOT_FOUND;
}

// A Unix path as GetModuleFileNameW shows it: under the host root as a
// C: path, elsewhere behind the "\\?\unix" prefix.
// The root's C: folder as the kernel names it, kept while a watch of it
// reports no change: module file names are asked for at every document.
// Under the loader lock.
std::string CanonicalCDir() {
  struct Kept {
    std::string root, cdir;
    HPATHWATCH watch = nullptr;
  };
  static Kept *kept = new Kept;
  const char *r = HostGetRoot();
  const std::string root = r ? r : "";
  if (kept->watch && kept->root == root && HostPathWatchUnchanged(kept->watch)) return kept->cdir;
  HostPathWatchClose(kept->watch);
  const LPCWSTR paths[] = {u"C:\\"};
  kept->watch = HostPathWatch(paths, 1);
  kept->root = root;
  kept->cdir = Canonical(HostDir(u"C:\\"));
  return kept->cdir;
}

std::u16string WindowsPathOf(const std::string &unix) {
  std::string cdir = CanonicalCDir();
  std::u16string out;
  std::string rest;
  if (!cdir.empty() && unix.size() > cdir.size() && unix.compare(0, cdir.size(), cdir) == 0 &&
      unix[cdir.size()] == '/') {
    out = u"C:";
    rest = unix.substr(cdir.size());
  } else {
    out = kUnixPrefix;
    rest = unix;
  }
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return out + Utf8ToUtf16(rest);
}

// ---- entry points -------------------------------------------------------------

// The module's own export of that name, not one of a library it uses.
void *OwnSymbol(void *dl, uintptr_t base, const char *name) {
  void *sym = dlsym(dl, name);
  return sym && BaseOf(sym) == base ? sym : nullptr;
}

BOOL CallEntry(Module &m, DWORD reason, LPVOID reserved) {
  if (!m.entry) return TRUE;
  return m.entry(reinterpret_cast<HINSTANCE>(m.base), reason, reserved);
}

// Modules still loaded at exit hear DLL_PROCESS_DETACH with lpvReserved
// non-NULL, the last loaded first. They stay mapped: other exit handlers
// may still run their code.
void DetachAllAtExit() {
  Loader &l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  std::vector<std::pair<uint64_t, uintptr_t>> order;
  for (auto &kv : l.images)
    if (kv.second->ours && kv.second->attached) order.emplace_back(kv.second->seq, kv.first);
  std::sort(order.rbegin(), order.rend());
  for (auto &o : order) {
    auto it = l.images.find(o.second);
    if (it == l.images.end() || !it->second->attached) continue;
    it->second->attached = false;
    CallEntry(*it->second, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
  }
}

// ---- loading ------------------------------------------------------------------

HMODULE AsHandle(uintptr_t v) { return reinterpret_cast<HMODULE>(v); }

HMODULE LoadData(const std::string &path, int fd, size_t size) {
  Loader &l = L();
  for (auto &kv : l.data)
    if (kv.second->path == path) {
      ++kv.second->refs;
      return AsHandle(kv.first | kDataFileBit);
    }
  if (size == 0) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  void *map = SysGet().mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto m = std::make_unique<Module>();
  m->base = reinterpret_cast<uintptr_t>(map);
  m->dataFile = true;
  m->ours = true;
  m->path = path;
  m->refs = 1;
  m->map = map;
  m->mapLen = size;
  uintptr_t base = m->base;
  l.data[base] = std::move(m);
  return AsHandle(base | kDataFileBit);
}

HMODULE LoadImage(const std::string &path, DWORD flags) {
  Loader &l = L();
  dlerror();
  void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char *msg = dlerror();
    // A library it needs is missing: the module cannot be found as a whole.
    SetLastError(msg && std::strstr(msg, "cannot open shared object file") ? ERROR_MOD_NOT_FOUND
                                                                           : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  link_map *lm = nullptr;
  uintptr_t base = 0;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) == 0 && lm) base = BaseOf(lm->l_ld);
  if (!base) {
    dlclose(dl);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  bool resolve = !(flags & DONT_RESOLVE_DLL_REFERENCES);
  auto it = l.images.find(base);
  if (it != l.images.end() && it->second->ours) {
    dlclose(dl);  // the record keeps its own handle
    Module &m = *it->second;
    ++m.refs;
    if (resolve && !m.attached) {
      m.attached = true;
      if (!CallEntry(m, DLL_PROCESS_ATTACH, nullptr)) {
        m.attached = false;
        --m.refs;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
      }
    }
    return AsHandle(base);
  }
  auto m = std::make_unique<Module>();
  m->base = base;
  m->ours = true;
  m->dl = dl;
  m->path = path;
  m->refs = 1;
  m->seq = ++l.seq;
  void *entry = OwnSymbol(dl, base, "DllMain");
  if (!entry) entry = OwnSymbol(dl, base, "DllEntryPoint");
  m->entry = reinterpret_cast<PDLL_ENTRY>(entry);
  Module &mr = *m;
  l.images[base] = std::move(m);
  if (resolve) {
    mr.attached = true;
    if (!CallEntry(mr, DLL_PROCESS_ATTACH, nullptr)) {
      // As on Windows: the module hears its detach at once and goes.
      mr.attached = false;
      CallEntry(mr, DLL_PROCESS_DETACH, nullptr);
      auto gone = l.images.find(base);
      std::unique_ptr<Module> hold = std::move(gone->second);
      l.images.erase(gone);
      dlclose(hold->dl);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  // Exit handlers run last-registered first. Hooking exit again once the
  // module's static objects exist (and its entry point made its own) lets
  // the detach calls come before their destructors, as on Windows.
  if (l.exitHooked.insert(path).second) std::atexit(DetachAllAtExit);
  return AsHandle(base);
}

void ForgetNamed(Loader &l, size_t i) {
  HostPathWatchClose(l.named[i].watch);
  l.named.erase(l.named.begin() + ptrdiff_t(i));
}

// The module loaded by this name under this root, one more reference
// taken, while nothing on its path changed.
HMODULE FindNamed(const std::string &root, const std::u16string &name) {
  Loader &l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  for (size_t i = l.named.size(); i-- > 0;) {
    Named &n = l.named[i];
    if (n.name != name || n.root != root) continue;
    auto it = l.images.find(n.base);
    if (it == l.images.end() || !it->second->ours || !it->second->attached ||
        !HostPathWatchUnchanged(n.watch)) {
      ForgetNamed(l, i);
      return nullptr;
    }
    ++it->second->refs;
    return AsHandle(n.base);
  }
  return nullptr;
}

void RememberNamed(const std::string &root, const std::u16string &name, HMODULE h, HPATHWATCH watch) {
  constexpr size_t kMaxNamed = 16;
  Loader &l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  const auto base = reinterpret_cast<uintptr_t>(h);
  auto it = l.images.find(base);
  if (!watch || it == l.images.end() || !it->second->ours || !it->second->attached) {
    HostPathWatchClose(watch);
    return;
  }
  for (size_t i = l.named.size(); i-- > 0;)
    if (l.named[i].name == name && l.named[i].root == root) ForgetNamed(l, i);
  if (l.named.size() >= kMaxNamed) ForgetNamed(l, 0);
  l.named.push_back({root, name, base, watch});
}

HMODULE LoadFound(LPCWSTR name, DWORD flags, const void *caller) {
  std::string found;
  DWORD err = ResolveName(name, caller, &found);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return nullptr;
  }
  std::string path = Canonical(found);
  const Sys &sys = SysGet();
  int fd = path.empty() ? -1 : sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  struct stat st;
  unsigned char head[kResHeaderMin] = {};
  ssize_t got = sys.fstat(fd, &st) == 0 ? sys.pread(fd, head, sizeof head, 0) : -1;
  bool asData = flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  HMODULE h = nullptr;
  Loader &l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  if (got >= 0 && ResLooksLikeResFile(head, static_cast<size_t>(got))) {
    // A resource-only module: its code, if it had any, is never run.
    h = LoadData(path, fd, static_cast<size_t>(st.st_size));
  } else if (got >= 4 && std::memcmp(head, ELFMAG, SELFMAG) == 0) {
    if (asData) {
      for (auto &kv : l.images)
        if (kv.second->ours && kv.second->path == path) {
          ++kv.second->refs;
          h = AsHandle(kv.first);
          break;
        }
      if (!h) h = LoadData(path, fd, static_cast<size_t>(st.st_size));
    } else {
      h = LoadImage(path, flags);
    }
  } else {
    SetLastError(ERROR_BAD_EXE_FORMAT);
  }
  sys.close(fd);
  return h;
}

HMODULE LoadImpl(LPCWSTR name, HANDLE hFile, DWORD flags, const void *caller) {
  if (!name || !name[0] || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string asked = name;
  const bool byName = flags == 0 && IsDrivePath(asked);
  std::string root;
  HPATHWATCH watch = nullptr;
  if (byName) {
    const char *r = HostGetRoot();
    root = r ? r : "";
    if (HMODULE h = FindNamed(root, asked)) return h;
    const std::u16string mapped = MappedName(asked, asked.find_last_of(u"\\/:"));
    const LPCWSTR paths[] = {mapped.c_str()};
    watch = HostPathWatch(paths, 1);
  }
  HMODULE h = LoadFound(name, flags, caller);
  if (byName && h) RememberNamed(root, asked, h, watch);
  else HostPathWatchClose(watch);
  return h;
}

// The record of an image handle (NULL: the executable), found or made for
// modules that were not loaded through LoadLibrary.
Module *ImageRecord(HMODULE h) {
  Loader &l = L();
  uintptr_t base = h ? reinterpret_cast<uintptr_t>(h) : ExeBase();
  auto it = l.images.find(base);
  if (it != l.images.end() && it->second->ours) return it->second.get();
  const auto counts = LinkerCounts();
  if (it != l.images.end() && counts.first != ~0ull && it->second->seenAdds == counts.first &&
      it->second->seenSubs == counts.second)
    return it->second.get();
  ObjInfo o;
  if (!FindObject(base, &o)) {
    if (it != l.images.end()) l.images.erase(it);
    return nullptr;
  }
  std::string path = Canonical(o.path);
  if (it != l.images.end() && it->second->path == path) {
    it->second->seenAdds = counts.first;
    it->second->seenSubs = counts.second;
    return it->second.get();
  }
  auto m = std::make_unique<Module>();
  m->base = base;
  m->path = path;
  m->seenAdds = counts.first;
  m->seenSubs = counts.second;
  Module *p = m.get();
  l.images[base] = std::move(m);
  return p;
}

void ParseResources(Module &m) {
  m.resDone = true;
  const void *img = nullptr;
  size_t len = 0;
  bool found = false;
  if (m.dataFile) {
    if (ResLooksLikeResFile(m.map, m.mapLen)) {
      img = m.map;
      len = m.mapLen;
      found = true;
    } else {
      found = ResFindInElfFile(m.map, m.mapLen, &img, &len);
    }
  } else {
    ObjInfo o;
    if (FindObject(m.base, &o))
      for (int i = 0; i < o.phnum && !found; ++i)
        if (o.phdr[i].p_type == PT_NOTE)
          found = ResFindInNotes(reinterpret_cast<const void *>(o.addr + o.phdr[i].p_vaddr), o.phdr[i].p_memsz, &img,
                                 &len);
  }
  m.resErr = found ? ResParse(img, len, &m.res) : ERROR_RESOURCE_DATA_NOT_FOUND;
}

// The record of an HMODULE of any kind, for functions that accept data
// files too.
Module *AnyRecord(HMODULE h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v & kDataFileBit) {
    auto it = L().data.find(v & ~kDataFileBit);
    return it == L().data.end() ? nullptr : it->second.get();
  }
  return ImageRecord(h);
}

// The Windows form of a module's file name; false with the last error set.
bool FileNameOf(HMODULE h, std::u16string *out) {
  if (reinterpret_cast<uintptr_t>(h) & kDataFileBit) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(L().mu);
  Module *m = ImageRecord(h);
  if (!m || m->path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  *out = WindowsPathOf(m->path);
  return true;
}

// Copies as GetModuleFileName does: a name that does not fit is cut,
// terminated, and reported with nSize and ERROR_INSUFFICIENT_BUFFER.
template <class C>
DWORD CopyName(const std::basic_string<C> &s, C *buf, DWORD n) {
  if (n == 0 || !buf) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (s.size() < n) {
    std::memcpy(buf, s.data(), s.size() * sizeof(C));
    buf[s.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(s.size());
  }
  std::memcpy(buf, s.data(), (n - 1) * sizeof(C));
  buf[n - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

}  // namespace

void ModuleLock() { L().mu.lock(); }
void ModuleUnlock() { L().mu.unlock(); }

const ResTable *ModuleResources(HMODULE h) {
  std::lock_guard<std::recursive_mutex> lock(L().mu);
  Module *m = AnyRecord(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!m->resDone) ParseResources(*m);
  if (m->resErr != ERROR_SUCCESS) {
    SetLastError(m->resErr);
    return nullptr;
  }
  return &m->res;
}

}  // namespace host

using host::L;

extern "C" {

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return host::LoadImpl(lpLibFileName, hFile, dwFlags, __builtin_return_address(0));
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  return host::LoadImpl(lpLibFileName, nullptr, 0, __builtin_return_address(0));
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int n = MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, nullptr, 0);
  if (n <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, w.data(), n);
  return host::LoadImpl(w.c_str(), nullptr, 0, __builtin_return_address(0));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  host::Loader &l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  auto v = reinterpret_cast<uintptr_t>(hLibModule);
  auto &table = (v & host::kDataFileBit) ? l.data : l.images;
  auto it = table.find(v & ~host::kDataFileBit);
  if (!hLibModule || it == table.end() || !it->second->ours) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second->refs > 0) return TRUE;
  std::unique_ptr<host::Module> m = std::move(it->second);
  table.erase(it);
  for (size_t i = l.named.size(); i-- > 0;)
    if (!m->dataFile && l.named[i].base == m->base) host::ForgetNamed(l, i);
  if (m->dataFile) {
    host::SysGet().munmap(m->map, m->mapLen);
    return TRUE;
  }
  if (m->attached) {
    m->attached = false;
    host::CallEntry(*m, DLL_PROCESS_DETACH, nullptr);
  }
  dlclose(m->dl);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (IS_INTRESOURCE(lpProcName)) {
    // Exports by ordinal do not exist here.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(hModule) & host::kDataFileBit) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(L().mu);
  host::Module *m = host::ImageRecord(hModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void *dl = m->dl;
  bool temp = false;
  if (!dl) {
    dl = hModule ? dlopen(m->path.c_str(), RTLD_LAZY | RTLD_NOLOAD) : dlopen(nullptr, RTLD_LAZY);
    temp = dl != nullptr;
  }
  void *sym = dl ? host::OwnSymbol(dl, m->base, lpProcName) : nullptr;
  if (temp) dlclose(dl);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string name;
  if (!host::FileNameOf(hModule, &name)) return 0;
  return host::CopyName(name, lpFilename, nSize);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::u16string name;
  if (!host::FileNameOf(hModule, &name)) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string a(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, name.c_str(), static_cast<int>(name.size()), a.data(), n, nullptr, nullptr);
  return host::CopyName(a, lpFilename, nSize);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return host::AsHandle(host::ExeBase());
  std::u16string name = lpModuleName;
  size_t sep = name.find_last_of(u"\\/:");
  size_t start = sep == std::u16string::npos ? 0 : sep + 1;
  std::string want = host::MapExtension(host::Utf16ToUtf8(name.data() + start, name.size() - start));
  std::string wantPath;
  if (sep != std::u16string::npos) {
    if (host::ResolveName(name, nullptr, &wantPath) != ERROR_SUCCESS) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    wantPath = host::Canonical(wantPath);
  }
  auto matches = [&](const std::string &path) {
    return wantPath.empty() ? strcasecmp(host::BaseName(path).c_str(), want.c_str()) == 0 : path == wantPath;
  };
  std::lock_guard<std::recursive_mutex> lock(L().mu);
  for (auto &kv : L().images)
    if (kv.second->ours && matches(kv.second->path)) return host::AsHandle(kv.first);
  for (const host::ObjInfo &o : host::Objects())
    if (!o.path.empty() && matches(host::Canonical(o.path))) return host::AsHandle(o.base);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  // Threads are never announced to modules here, so there is nothing to
  // turn off; the handle is still checked.
  std::lock_guard<std::recursive_mutex> lock(L().mu);
  if (!hLibModule || (reinterpret_cast<uintptr_t>(hLibModule) & host::kDataFileBit) ||
      !host::ImageRecord(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE HostModuleFromAddress(const void *addr) { return host::AsHandle(host::BaseOf(addr)); }

}  // extern "C"
