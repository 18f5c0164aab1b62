// Documents on printer handles: StartDocPrinterW, StartPagePrinter,
// WritePrinter, EndPagePrinter, EndDocPrinter, AbortPrinter and the close of
// a handle. A document's bytes go into its job's spool file. When the
// printer's data "SPLUserModePrinterDriver" names a module, the spooler
// loads it from the driver directory and routes the document through its
// DrvSpl* hooks; the driver writes its output with WritePrinter on a second
// handle of the same printer, whose bytes go into the job.
//
// Document states of a handle: none -> started (StartDocPrinterW) ->
// ended (EndDocPrinter: the driver's end hook ran, its close waits for the
// handle's close or the next document) -> none (ClosePrinter, AbortPrinter).
// Invariants:
//   1. A handle has at most one document; a driver handle belongs to one.
//   2. No spooler lock is held while a driver hook runs: the hooks call
//      back into the spooler from another thread.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "despool.h"
#include "spool_printer.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"

#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

namespace {

struct Hooks {
  HANDLE(WINAPI *startDoc)(HANDLE, DWORD);
  BOOL(WINAPI *write)(HANDLE, LPVOID, DWORD, PDWORD);
  BOOL(WINAPI *endDoc)(HANDLE);
  void(WINAPI *close)(HANDLE);
  BOOL(WINAPI *startPage)(HANDLE);
  BOOL(WINAPI *endPage)(HANDLE);
  void(WINAPI *abort)(HANDLE);
};

struct Doc {
  DWORD jobId = 0;
  std::u16string spoolFile;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::mutex fileLock;
  // Writes on their way to the file (the driver hands over a few KB at a
  // time; each write to the file costs the kernel per call and per page
  // touched). A failed write of them fails every later write and the end.
  std::vector<BYTE> pending;
  uint64_t fileBytes = 0;  // written to the file so far
  DWORD writeError = 0;
  HMODULE module = nullptr;
  Hooks hooks{};
  HANDLE driverJob = nullptr;
  HANDLE driverHandle = nullptr;  // the handle the driver writes to
  bool ended = false;
};

struct Docs {
  std::mutex lock;
  std::map<HANDLE, std::shared_ptr<Doc>> byHandle;        // application handles
  std::map<HANDLE, std::shared_ptr<Doc>> byDriverHandle;  // the drivers' own
  std::map<DWORD, std::u16string> files;                  // job -> spool file
  // Driver modules stay loaded once loaded, as a spooler keeps them: no
  // attach and detach around every job.
  std::map<std::u16string, HMODULE> modules;
};

Docs &D() {
  static Docs *d = new Docs;
  return *d;
}

std::shared_ptr<Doc> docOf(HANDLE h) {
  Docs &d = D();
  std::lock_guard<std::mutex> g(d.lock);
  auto it = d.byHandle.find(h);
  return it == d.byHandle.end() ? nullptr : it->second;
}

std::shared_ptr<Doc> driverDocOf(HANDLE h) {
  Docs &d = D();
  std::lock_guard<std::mutex> g(d.lock);
  auto it = d.byDriverHandle.find(h);
  return it == d.byDriverHandle.end() ? nullptr : it->second;
}

// The file is written in whole buffers at offsets that are multiples of
// their size: the page cache then holds it in large folios, cheaper to fill
// and to drop at the job's end than page-sized writes at any offset.
constexpr size_t kSpoolBuffer = 256 * 1024;

bool writeLocked(Doc &doc, const BYTE *p, size_t n) {
  DWORD w = 0;
  if (!WriteFile(doc.file, p, DWORD(n), &w, nullptr) || w != n) {
    // Bytes the caller was told were taken are lost: the document fails.
    doc.writeError = GetLastError() ? GetLastError() : DWORD(ERROR_WRITE_FAULT);
    return false;
  }
  doc.fileBytes += n;
  return true;
}

// Writes what waits for the file; false (and the error kept) when it fails.
bool flushLocked(Doc &doc) {
  if (doc.writeError) return false;
  if (doc.pending.empty()) return true;
  writeLocked(doc, doc.pending.data(), doc.pending.size());
  doc.pending.clear();
  return !doc.writeError;
}

bool appendToJob(Doc &doc, const void *buf, DWORD n, LPDWORD written) {
  DWORD status = 0;
  if (spool::JobStatusOf(doc.jobId, &status) && (status & JOB_STATUS_DELETING)) {
    // A cancelled job takes no more bytes: its writer stops.
    if (written) *written = 0;
    SetLastError(ERROR_PRINT_CANCELLED);
    return false;
  }
  std::lock_guard<std::mutex> g(doc.fileLock);
  if (written) *written = 0;
  if (doc.file == INVALID_HANDLE_VALUE) return false;
  if (doc.writeError) {
    SetLastError(doc.writeError);
    return false;
  }
  if (doc.pending.capacity() < kSpoolBuffer) doc.pending.reserve(kSpoolBuffer);
  const BYTE *p = static_cast<const BYTE *>(buf);
  size_t left = n;
  while (left) {
    // Up to the next multiple of the buffer's size (a reader's flush may
    // have left the file between two).
    const size_t room = kSpoolBuffer - size_t(doc.fileBytes % kSpoolBuffer) - doc.pending.size();
    if (doc.pending.empty() && left >= room) {
      // Whole buffers straight from the caller's.
      const size_t whole = room + (left - room) / kSpoolBuffer * kSpoolBuffer;
      if (!writeLocked(doc, p, whole)) break;
      p += whole;
      left -= whole;
      continue;
    }
    const size_t take = std::min(room, left);
    doc.pending.insert(doc.pending.end(), p, p + take);
    p += take;
    left -= take;
    if (take == room && !flushLocked(doc)) break;
  }
  if (doc.writeError) {
    SetLastError(doc.writeError);
    return false;
  }
  if (written) *written = n;
  return true;
}

// Puts a running job's waiting bytes into its spool file (for a reader of
// the file while the job spools).
void flushJob(DWORD jobId) {
  std::vector<std::shared_ptr<Doc>> docs;
  {
    Docs &d = D();
    std::lock_guard<std::mutex> g(d.lock);
    for (auto &kv : d.byHandle)
      if (kv.second->jobId == jobId) docs.push_back(kv.second);
  }
  for (auto &doc : docs) {
    std::lock_guard<std::mutex> g(doc->fileLock);
    if (doc->file != INVALID_HANDLE_VALUE) flushLocked(*doc);
  }
}

enum class Named { None, Module, Refused };

// The module a printer names for its user-mode hooks: a plain file name in
// the driver directory; a name with a path is refused, never loaded.
Named driverModulePath(HANDLE h, std::u16string *path) {
  WCHAR name[MAX_PATH] = {};
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type,
                             reinterpret_cast<LPBYTE>(name), sizeof name - sizeof(WCHAR), &needed);
  if (rc == ERROR_MORE_DATA) return Named::Refused;
  if (rc != ERROR_SUCCESS || !name[0]) return Named::None;
  if (type != REG_SZ) return Named::Refused;
  for (const WCHAR *p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return Named::Refused;
  *path = std::u16string(spool::kDriverDir) + u"\\" + name;
  return Named::Module;
}

bool bindHooks(HMODULE m, Hooks *k) {
  auto get = [m](const char *n) { return reinterpret_cast<void *>(GetProcAddress(m, n)); };
  k->startDoc = reinterpret_cast<decltype(k->startDoc)>(get("DrvSplStartDoc"));
  k->write = reinterpret_cast<decltype(k->write)>(get("DrvSplWritePrinter"));
  k->endDoc = reinterpret_cast<decltype(k->endDoc)>(get("DrvSplEndDoc"));
  k->close = reinterpret_cast<decltype(k->close)>(get("DrvSplClose"));
  k->startPage = reinterpret_cast<decltype(k->startPage)>(get("DrvSplStartPage"));
  k->endPage = reinterpret_cast<decltype(k->endPage)>(get("DrvSplEndPage"));
  k->abort = reinterpret_cast<decltype(k->abort)>(get("DrvSplAbort"));
  return k->startDoc && k->write && k->endDoc && k->close;
}

// Closes the driver's job, its handle and the spool file; the document is
// gone from the maps afterwards. A complete document goes on to its port;
// one whose last bytes did not reach its file does not, and false says so.
bool finishDoc(HANDLE h, const std::shared_ptr<Doc> &doc, bool complete) {
  if (doc->driverJob) doc->hooks.close(doc->driverJob);
  doc->driverJob = nullptr;
  if (doc->driverHandle) {
    {
      Docs &d = D();
      std::lock_guard<std::mutex> g(d.lock);
      d.byDriverHandle.erase(doc->driverHandle);
    }
    ClosePrinter(doc->driverHandle);
    doc->driverHandle = nullptr;
  }
  doc->module = nullptr;
  DWORD lost = 0;
  {
    std::lock_guard<std::mutex> g(doc->fileLock);
    if (doc->file != INVALID_HANDLE_VALUE) {
      if (complete && !flushLocked(*doc)) lost = doc->writeError;
      CloseHandle(doc->file);
    }
    doc->file = INVALID_HANDLE_VALUE;
    doc->pending = {};
  }
  HostSpoolSetJobStatus(doc->jobId, lost ? JOB_STATUS_ERROR : 0, JOB_STATUS_SPOOLING);
  {
    Docs &d = D();
    std::lock_guard<std::mutex> g(d.lock);
    d.byHandle.erase(h);
  }
  if (lost) {
    SetLastError(lost);
    return false;
  }
  if (complete) spool::DespoolCompleteJob(doc->jobId);
  return true;
}

HMODULE loadDriver(const std::u16string &path) {
  // Keyed by the file it is, so that another host root loads its own.
  char unixPath[4096];
  if (!HostPathToUnix(path.c_str(), unixPath, sizeof unixPath)) return nullptr;
  std::u16string key(unixPath, unixPath + strlen(unixPath));
  Docs &d = D();
  {
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.modules.find(key);
    if (it != d.modules.end()) return it->second;
  }
  // Loaded outside the lock: its attach may call the spooler.
  HMODULE m = LoadLibraryW(path.c_str());
  if (!m) return nullptr;
  std::lock_guard<std::mutex> g(d.lock);
  auto [it, fresh] = d.modules.emplace(key, m);
  if (!fresh) FreeLibrary(m);
  return it->second;
}

std::u16string printerNameOf(HANDLE h) {
  std::u16string name;
  ACCESS_MASK access = 0;
  if (!spool::PrinterFromHandle(h, &name, &access)) return {};
  return name;
}

}  // namespace

namespace spool {

void UmDocClose(HANDLE h) {
  if (std::shared_ptr<Doc> doc = docOf(h)) {
    if (!doc->ended && doc->driverJob) doc->hooks.endDoc(doc->driverJob);
    finishDoc(h, doc, true);
  }
}

bool UmJobSpoolFile(DWORD jobId, std::u16string *path) {
  Docs &d = D();
  std::lock_guard<std::mutex> g(d.lock);
  auto it = d.files.find(jobId);
  if (it == d.files.end()) return false;
  *path = it->second;
  return true;
}

void UmForgetJobFile(DWORD jobId) {
  std::u16string path;
  {
    Docs &d = D();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.files.find(jobId);
    if (it == d.files.end()) return;
    path = it->second;
    d.files.erase(it);
  }
  DeleteFileW(path.c_str());
}

}  // namespace spool

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  std::u16string printer = printerNameOf(hPrinter);
  if (printer.empty()) return 0;
  if (Level < 1 || Level > 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (!pDocInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (std::shared_ptr<Doc> old = docOf(hPrinter)) {
    if (!old->ended) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
    finishDoc(hPrinter, old, true);
  }
  // The three levels begin alike.
  auto *info = reinterpret_cast<DOC_INFO_1W *>(pDocInfo);
  auto doc = std::make_shared<Doc>();
  WCHAR user[65] = {};
  DWORD cch = 65;
  if (!GetUserNameW(user, &cch)) user[0] = 0;
  doc->jobId = HostSpoolAddJob(printer.c_str(), info->pDocName, user);
  if (!doc->jobId) return 0;
  std::u16string dir = std::u16string(u"C:\\WINDOWS\\system32\\spool\\PRINTERS");
  CreateDirectoryW(dir.c_str(), nullptr);
  char num[16];
  snprintf(num, sizeof num, "\\%05lu.SPL", static_cast<unsigned long>(doc->jobId));
  doc->spoolFile = dir;
  for (const char *p = num; *p; ++p) doc->spoolFile += static_cast<char16_t>(*p);
  doc->file = CreateFileW(doc->spoolFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (doc->file == INVALID_HANDLE_VALUE) {
    HostSpoolRemoveJob(doc->jobId);
    return 0;
  }
  {
    Docs &d = D();
    std::lock_guard<std::mutex> g(d.lock);
    d.files[doc->jobId] = doc->spoolFile;
    d.byHandle[hPrinter] = doc;
  }
  std::u16string modulePath;
  Named named = driverModulePath(hPrinter, &modulePath);
  if (named != Named::None) {
    if (named == Named::Module) doc->module = loadDriver(modulePath);
    bool ok = doc->module && bindHooks(doc->module, &doc->hooks) &&
              OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &doc->driverHandle, nullptr);
    if (ok) {
      {
        Docs &d = D();
        std::lock_guard<std::mutex> g(d.lock);
        d.byDriverHandle[doc->driverHandle] = doc;
      }
      doc->driverJob = doc->hooks.startDoc(doc->driverHandle, doc->jobId);
      ok = doc->driverJob != nullptr;
    }
    if (!ok) {
      finishDoc(hPrinter, doc, false);
      HostSpoolRemoveJob(doc->jobId);
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return 0;
    }
  }
  return doc->jobId;
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  if (!pBuf && cbBuf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The driver's own output goes into the job.
  if (std::shared_ptr<Doc> doc = driverDocOf(hPrinter)) return appendToJob(*doc, pBuf, cbBuf, pcWritten);
  if (printerNameOf(hPrinter).empty()) return FALSE;
  std::shared_ptr<Doc> doc = docOf(hPrinter);
  if (!doc || doc->ended) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  if (doc->driverJob) return doc->hooks.write(doc->driverJob, pBuf, cbBuf, pcWritten);
  return appendToJob(*doc, pBuf, cbBuf, pcWritten);
}

namespace {

std::shared_ptr<Doc> runningDoc(HANDLE h) {
  if (printerNameOf(h).empty()) return nullptr;
  std::shared_ptr<Doc> doc = docOf(h);
  if (!doc || doc->ended) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  return doc;
}

}  // namespace

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  std::shared_ptr<Doc> doc = runningDoc(hPrinter);
  if (!doc) return FALSE;
  return doc->driverJob && doc->hooks.startPage ? doc->hooks.startPage(doc->driverJob) : TRUE;
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  std::shared_ptr<Doc> doc = runningDoc(hPrinter);
  if (!doc) return FALSE;
  return doc->driverJob && doc->hooks.endPage ? doc->hooks.endPage(doc->driverJob) : TRUE;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  std::shared_ptr<Doc> doc = runningDoc(hPrinter);
  if (!doc) return FALSE;
  doc->ended = true;
  if (!doc->driverJob) return finishDoc(hPrinter, doc, true);
  // The driver's close, at the handle's close, runs its last group; the job
  // is complete after it.
  return doc->hooks.endDoc(doc->driverJob);
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  std::shared_ptr<Doc> doc = runningDoc(hPrinter);
  if (!doc) return FALSE;
  doc->ended = true;
  if (doc->driverJob && doc->hooks.abort) doc->hooks.abort(doc->driverJob);
  finishDoc(hPrinter, doc, false);
  spool::UmForgetJobFile(doc->jobId);
  HostSpoolRemoveJob(doc->jobId);
  return TRUE;
}

BOOL HostSpoolJobData(DWORD jobId, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
  std::u16string path;
  {
    Docs &d = D();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.files.find(jobId);
    if (it == d.files.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    path = it->second;
  }
  flushJob(jobId);
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return FALSE;
  DWORD size = GetFileSize(f, nullptr);
  *needed = size;
  BOOL ok = FALSE;
  if (size == INVALID_FILE_SIZE) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
  } else if (cbBuf < size || (!buffer && size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  } else {
    DWORD got = 0;
    ok = size == 0 || (ReadFile(f, buffer, size, &got, nullptr) && got == size);
  }
  CloseHandle(f);
  return ok;
}
