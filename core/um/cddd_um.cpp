// Opening a printer's model file in user mode: its path from the printer's
// driver information, and the administrator's pre-configuration with it.
//
// Every entry point asks for the model again, many times a call. A parse is
// kept for the process and lent out again while nothing it was built from
// changed:
//   - the printer's data-file path, kept per host root and printer name
//     with the stamp of the registry's machine keys it was read under (the
//     printer's and driver's records lie there: the settings a user stores
//     under the own hive leave it);
//   - the parsed handle, kept per host root and data-file path with the
//     identity (device, inode, size, change and modification times) of the
//     model file, its linked file and the pre-configuration file (or their
//     absence), taken after the parse under a watch of those files and the
//     folders they are found through (win/hostfile.h): while the watch
//     sees no change, no path is resolved again; once it sees one, the
//     files are looked at again under a new watch.
// Invariants: (1) a handle is held by one caller at a time (the reader
// moves cursors and builds indexes inside it): lent handles are off the
// idle list until cddd_Close gives them back; (2) a parse whose files were
// changed too shortly before it began to tell the change apart by time is
// never kept (a rewrite of the same size in the same clock tick would look
// alike); (3) an idle handle is freed only once off the list, never while
// lent; the idle ones go with the module.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/cddd.h"
#include "core/preconfig.h"
#include "core/prndata.h"
#include "orvu/filestamp.h"
#include "registry/hostreg.h"
#include "win/host.h"
#include "win/hostfile.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

LPWSTR cdddGetFileName(HANDLE printer) {
  if (!printer) return nullptr;
  auto *info = reinterpret_cast<DRIVER_INFO_2W *>(MyGetPrinterDriver(printer, 2));
  if (!info) return nullptr;
  LPWSTR path = info->pDataFile && *info->pDataFile ? cddd_CopyString(info->pDataFile) : nullptr;
  GlobalFree(info);
  return path;
}

namespace {

// Opens the model and its pre-configuration; *cfg gets the latter's path
// (free()), when the model names one.
PFINFO OpenModel(LPCWSTR path, LPWSTR *cfg) {
  *cfg = nullptr;
  if (!path) return nullptr;
  PFINFO f = cdddAllocFinfo();
  if (!f) return nullptr;
  if (ddd_OpenFile(path, nullptr, f->main, f->linked) != DDD_OK) {
    cddd_HandleFree(f);
    return nullptr;
  }
  // A missing pre-configuration file is no failure: the handle carries none.
  *cfg = PreConfig_GetPreConfigFileName(f->main);
  LPWSTR model = cdddGetModelName(f, nullptr);
  if (*cfg && model) f->preconfig = PreConfig_OpenFileEx(model, *cfg);
  free(model);
  return f;
}

// A file as it stood when looked at; absent files are all alike.
struct FileId {
  bool present = false;
  orvu::FileStamp stamp;

  bool operator==(const FileId &o) const { return present == o.present && (!present || stamp == o.stamp); }
};

std::string UnixPath(const std::u16string &winPath);

// Looked at through the host's path rules each time, as an open would: a
// folder the host no longer reaches (moved out and linked back from
// outside the root) makes the file absent, though its inode is the same.
FileId Identify(const std::u16string &winPath) {
  FileId id;
  struct stat st;
  if (winPath.empty() || !HostPathStat(winPath.c_str(), &st)) return id;
  id.present = true;
  id.stamp = orvu::FileStamp::Of(st);
  return id;
}

struct CloseWatch {
  void operator()(HPATHWATCH w) const { HostPathWatchClose(w); }
};
using Watch = std::unique_ptr<HOST_PATH_WATCH, CloseWatch>;

// What one parse was built from.
struct Source {
  std::string key;                // host root and data-file path
  std::vector<std::u16string> files; // model, linked and pre-configuration files
  std::vector<FileId> ids;        // each as it stood after the parse
  ULONGLONG serial = 0;           // this parse's own, never given twice
  // Made before the files were last looked at: while it sees no change,
  // they are as they were. Changed under the cache's lock only.
  mutable Watch watch;
};

std::atomic<ULONGLONG> g_serials{0};

Watch WatchFiles(const std::vector<std::u16string> &files) {
  std::vector<LPCWSTR> paths;
  for (const std::u16string &f : files) paths.push_back(f.c_str());
  return Watch(HostPathWatch(paths.data(), DWORD(paths.size())));
}

bool StillCurrent(const Source &s) {
  if (s.watch && HostPathWatchUnchanged(s.watch.get())) return true;
  // Something near them moved (or there is no watch): the files are looked
  // at under a new watch, which vouches for them from then on.
  Watch fresh = WatchFiles(s.files);
  for (size_t i = 0; i < s.files.size(); ++i)
    if (!(Identify(s.files[i]) == s.ids[i])) return false;
  s.watch = std::move(fresh);
  return true;
}

struct PrinterPath {
  ULONGLONG stamp;
  std::u16string path;
};

struct Idle {
  PFINFO f;
  std::shared_ptr<const Source> source;
};

// Enough for an entry point's nested opens of a few printers.
constexpr size_t kMaxIdle = 8;
constexpr size_t kMaxPrinters = 64;

void FreeIdle(std::vector<Idle> &gone) {
  for (Idle &i : gone) {
    ddd_CloseFile(i.f->main, i.f->linked);
    cddd_HandleFree(i.f);
  }
}

struct Cache {
  std::mutex lock;
  std::map<std::string, PrinterPath> printers;           // host root and printer name
  std::vector<Idle> idle;                                // the oldest first
  std::map<PFINFO, std::shared_ptr<const Source>> lent;  // handles out with a caller
  std::mutex parse;  // the reader's open keeps process-wide state

  ~Cache();
} g_cache;

// Trivially destroyed, so still readable once g_cache is gone (another
// module's exit path may close a handle after this module's statics).
bool g_gone = false;

// The idle parses go with the module; handles still lent are freed by
// their holders' closes.
Cache::~Cache() {
  std::lock_guard<std::mutex> g(lock);
  FreeIdle(idle);
  idle.clear();
  g_gone = true;
}

Cache *C() { return g_gone ? nullptr : &g_cache; }

// Compared within the process only: the characters' bytes as they lie.
std::string Key(const char *root, const std::u16string &s) {
  const size_t n = root ? strlen(root) : 0;
  std::string k;
  k.reserve(n + 1 + s.size() * sizeof(char16_t));
  k.append(root ? root : "", n);
  k.push_back('\0');
  k.append(reinterpret_cast<const char *>(s.data()), s.size() * sizeof(char16_t));
  return k;
}

std::string UnixPath(const std::u16string &winPath) {
  char buf[4096];
  return !winPath.empty() && HostPathToUnix(winPath.c_str(), buf, sizeof buf) ? std::string(buf) : std::string();
}

// The printer's data-file path, from the driver information unless the
// registry's machine keys are as they were when it was last read.
bool DataFilePath(HANDLE printer, const char *root, std::u16string *path) {
  WCHAR name[256];
  DWORD needed = 0;
  ULONGLONG stamp = 0;
  Cache *c = C();
  const bool stamped =
      c && HostSpoolPrinterName(printer, name, 256, &needed) && HostRegMachineChangeStamp(&stamp) == ERROR_SUCCESS;
  std::string key = stamped ? Key(root, name) : std::string();
  if (stamped) {
    std::lock_guard<std::mutex> g(c->lock);
    auto it = c->printers.find(key);
    if (it != c->printers.end() && it->second.stamp == stamp) {
      *path = it->second.path;
      return true;
    }
  }
  LPWSTR p = cdddGetFileName(printer);
  if (!p) return false;
  *path = p;
  free(p);
  if (stamped) {
    // Read after the stamp: a change in between only makes the next look read again.
    std::lock_guard<std::mutex> g(c->lock);
    if (c->printers.size() >= kMaxPrinters && !c->printers.count(key)) c->printers.clear();
    c->printers[key] = PrinterPath{stamp, *path};
  }
  return true;
}

// The newest idle handle of this model that still matches its files, taken
// off the list; those found stale on the way are freed.
PFINFO TakeIdle(Cache &c, const std::string &key) {
  std::vector<Idle> stale;
  PFINFO found = nullptr;
  {
    std::lock_guard<std::mutex> g(c.lock);
    for (size_t i = c.idle.size(); i-- > 0 && !found;) {
      if (c.idle[i].source->key != key) continue;
      Idle it = std::move(c.idle[i]);
      c.idle.erase(c.idle.begin() + static_cast<std::ptrdiff_t>(i));
      if (StillCurrent(*it.source)) {
        found = it.f;
        c.lent[found] = std::move(it.source);
      } else {
        stale.push_back(std::move(it));
      }
    }
  }
  FreeIdle(stale);
  if (found) {
    // As an open of the file sets it, under the lock opens take.
    std::lock_guard<std::mutex> g(c.parse);
    dwDACCESSSTATICPackedDDDFormatVersion = found->main->formatVersion;
  }
  return found;
}

PFINFO OpenFresh(Cache &c, const std::string &key, LPCWSTR path) {
  long long began = orvu::FileStamp::NowNs();
  LPWSTR cfg = nullptr;
  PFINFO f = nullptr;
  // The model file's path watched from before it is read: a folder on it
  // swapped before the later watch stood leaves the files' stamps as old as
  // ever, though they are other files than the ones read.
  const Watch before = WatchFiles({std::u16string(path)});
  {
    std::lock_guard<std::mutex> g(c.parse);
    f = OpenModel(path, &cfg);
  }
  if (!f) return nullptr;
  auto src = std::make_shared<Source>();
  src->key = key;
  src->files.push_back(path);
  if (f->linked->isOpen) src->files.push_back(f->linked->path);
  if (cfg) src->files.push_back(cfg);
  free(cfg);
  bool keep = true;
  src->watch = WatchFiles(src->files);
  for (const std::u16string &file : src->files) {
    src->ids.push_back(Identify(file));
    const FileId &id = src->ids.back();
    if (id.present && !id.stamp.SettledBefore(began)) keep = false;
    if (UnixPath(file).empty()) keep = false;  // a path the host would not resolve cannot be watched
  }
  if (!src->ids[0].present) keep = false;
  // Its contents are the stamps' to vouch for (the read's own close counts
  // as a write): the watch tells that the path still leads to that file.
  if (!before || !HostPathWatchRenew(before.get())) keep = false;
  if (keep) {
    src->serial = g_serials.fetch_add(1, std::memory_order_relaxed) + 1;
    std::lock_guard<std::mutex> g(c.lock);
    c.lent[f] = std::move(src);
  }
  return f;
}

}  // namespace

PFINFO cddd_OpenPath(LPCWSTR path) {
  LPWSTR cfg = nullptr;
  PFINFO f = OpenModel(path, &cfg);
  free(cfg);
  return f;
}

PFINFO cddd_Open(HANDLE printer) {
  if (!printer) return nullptr;
  const char *root = HostGetRoot();
  std::u16string path;
  if (!DataFilePath(printer, root, &path)) return nullptr;
  Cache *c = C();
  if (!c) return cddd_OpenPath(path.c_str());
  std::string key = Key(root, path);
  if (PFINFO f = TakeIdle(*c, key)) return f;
  return OpenFresh(*c, key, path.c_str());
}

BOOL cdddReturnHandle(PFINFO f) {
  Cache *c = C();
  if (!c) return FALSE;
  std::vector<Idle> gone;
  {
    std::lock_guard<std::mutex> g(c->lock);
    auto it = c->lent.find(f);
    if (it == c->lent.end()) return FALSE;
    c->idle.push_back(Idle{f, std::move(it->second)});
    c->lent.erase(it);
    while (c->idle.size() > kMaxIdle) {
      gone.push_back(c->idle.front());
      c->idle.erase(c->idle.begin());
    }
  }
  FreeIdle(gone);
  return TRUE;
}

ULONGLONG cdddKeptSerial(PFINFO f) {
  Cache *c = C();
  if (!c || !f) return 0;
  std::lock_guard<std::mutex> g(c->lock);
  auto it = c->lent.find(f);
  return it == c->lent.end() ? 0 : it->second->serial;
}
