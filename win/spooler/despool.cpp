// Despooling: a job whose document is complete goes from its spool file
// to its printer's port, as the print processor sends it. The port is
// reached through the language monitor that the printer's driver names
// (loaded once per process, over the host's port monitor), else through
// the port monitor alone. Ports stay open between jobs: a language
// monitor's polling and its record of the jobs it sent live with the port.
//
// Job states here:
//   queued --claim--> printing --all bytes taken, EndDocPort--> printed
//     (removed, or kept with PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) or, through
//     a language monitor, complete until its last page is ejected;
//   printing --port refused or failed--> error (job and spool file kept);
//   any --JOB_STATUS_DELETING seen--> removed, the rest never sent.
// Invariants:
//   1. one job at a time on a port: a port entry's busy lock is held from
//      StartDocPort to EndDocPort;
//   2. every StartDocPort that succeeded gets its EndDocPort, so the next
//      job may start on the port;
//   3. no spooler lock is held while a monitor runs: monitors call the
//      spooler back (jobs, printers, port status) from this and their own
//      threads;
//   4. a port is opened and closed only under its entry's open lock, which a
//      printer-data request holds while it asks the monitor: a request
//      does not wait for a job on the port to end, and the port it asks
//      stays open while it does.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "despool.h"
#include "portlist.h"
#include "spool_printer.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// Large enough that a job goes to the port in few writes (each a frame and
// its answer), small enough that a cancel is seen soon.
constexpr DWORD kChunk = 256 * 1024;
// A view of the spool file at a time: whole chunks, whole mapping units,
// and small, as its pages count in the process's memory while it is mapped.
constexpr DWORD kWindow = 4 * kChunk;
constexpr DWORD kRetryPauseMs = 200;
std::atomic<DWORD> g_retryMs{90000};

struct LoadedMonitor {
  std::string file;  // the DLL as a Unix path: another host root loads its own
  HOST_MONITOR m{};
};

struct PortEntry {
  std::u16string name;
  std::string target;  // where the port led when it was opened
  LoadedMonitor *lm = nullptr;  // nullptr: the port monitor alone
  std::atomic<HANDLE> port{nullptr};
  std::mutex busy;
  std::mutex openLock;
};

struct State {
  std::mutex lock;
  std::mutex loadLock;  // a monitor's InitializePrintMonitor2 runs once
  // Monitors stay loaded for the process: their threads may outlive a port.
  std::vector<LoadedMonitor *> monitors;
  std::map<std::pair<std::string, std::u16string>, std::shared_ptr<PortEntry>> ports;  // host root, port
  LPMONITOR2 pm = nullptr;
  HANDLE hPm = nullptr;
};

State &S() {
  static State *s = new State;
  return *s;
}

LPMONITOR2 PortMonitor(HANDLE *hMonitor) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.pm) s.pm = HostPortMonitor(nullptr, &s.hPm);
  *hMonitor = s.hPm;
  return s.pm;
}

const MONITOR2 *Top(const PortEntry &e) {
  HANDLE unused;
  return e.lm ? e.lm->m.table : PortMonitor(&unused);
}

// A monitor or DLL name from the registry becomes a path: one plain name.
bool PlainName(const std::u16string &n) {
  if (n.empty() || n == u"." || n == u"..") return false;
  for (char16_t c : n)
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  return true;
}

// The DLL of a monitor: the "Driver" value of its key, as a monitor
// installed on Windows has it, else the driver package's <name>.dll.
std::u16string MonitorDll(const std::u16string &name) {
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + name, dll;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
    spool::RegGetString(k, u"Driver", &dll);
    RegCloseKey(k);
  }
  return dll.empty() ? name + u".dll" : dll;
}

// The language monitor of the printer's driver; *out stays nullptr when the
// driver names none. Returns 0 or the error that keeps the job from it.
DWORD MonitorFor(const std::u16string &printer, LoadedMonitor **out) {
  *out = nullptr;
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return GetLastError();
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  BOOL ok = needed && GetPrinterDriverW(h, nullptr, 3, buf.data(), needed, &needed);
  ClosePrinter(h);
  if (!ok) return 0;  // no installed driver: nothing names a monitor
  DRIVER_INFO_3W di;
  memcpy(&di, buf.data(), sizeof di);
  if (!di.pMonitorName || !di.pMonitorName[0]) return 0;
  std::u16string name = di.pMonitorName, dll = MonitorDll(name);
  if (!PlainName(name) || !PlainName(dll)) return ERROR_INVALID_NAME;
  std::u16string path = std::u16string(spool::kDriverDir) + u"\\" + dll;
  char unixPath[4096];
  if (!HostPathToUnix(path.c_str(), unixPath, sizeof unixPath)) return GetLastError();
  State &s = S();
  std::lock_guard<std::mutex> load(s.loadLock);
  {
    std::lock_guard<std::mutex> g(s.lock);
    for (LoadedMonitor *m : s.monitors)
      if (m->file == unixPath) {
        *out = m;
        return 0;
      }
  }
  // Loaded outside the state lock: its attach and initialisation may call the spooler.
  auto *m = new LoadedMonitor;
  m->file = unixPath;
  if (!HostMonitorLoad(path.c_str(), name.c_str(), &m->m)) {
    DWORD e = GetLastError();
    delete m;
    return e ? e : DWORD(ERROR_MOD_NOT_FOUND);
  }
  std::lock_guard<std::mutex> g(s.lock);
  s.monitors.push_back(m);
  *out = m;
  return 0;
}

std::pair<std::string, std::u16string> PortKey(const std::u16string &port) {
  std::u16string upper = port;
  for (char16_t &c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return {HostGetRoot(), upper};
}

// Opens the port through the entry's monitor; the open lock is held. The
// target is set before the handle, which a job reads without that lock.
bool OpenLocked(PortEntry &e, const std::u16string &printer) {
  if (e.port) return true;  // a printer-data request opened it meanwhile
  HANDLE hPm = nullptr;
  LPMONITOR2 pm = PortMonitor(&hPm);
  std::u16string port = e.name, prn = printer;
  HANDLE opened = nullptr;
  BOOL ok = FALSE;
  if (!e.lm) {
    ok = pm->pfnOpenPort(hPm, port.data(), &opened);
  } else if (e.lm->m.table->pfnOpenPortEx) {
    ok = e.lm->m.table->pfnOpenPortEx(e.lm->m.hMonitor, hPm, port.data(), prn.data(), &opened, pm);
  } else {
    SetLastError(ERROR_INVALID_PRINT_MONITOR);
  }
  if (!ok) return false;
  spool::PortTarget(e.name.c_str(), &e.target);
  e.port = opened;
  return true;
}

// Opens the port for a job; the busy lock is held.
bool OpenEntry(PortEntry &e, const std::u16string &printer) {
  std::lock_guard<std::mutex> g(e.openLock);
  return OpenLocked(e, printer);
}

// Closes the port; the busy lock is held.
void CloseEntry(PortEntry &e) {
  std::lock_guard<std::mutex> g(e.openLock);
  if (HANDLE h = e.port.exchange(nullptr)) Top(e)->pfnClosePort(h);
}

// The entry for a port, made when missing; an entry of another monitor
// (the printer on the port changed its driver) is closed first.
std::shared_ptr<PortEntry> EntryFor(const std::u16string &port, LoadedMonitor *lm) {
  State &s = S();
  std::shared_ptr<PortEntry> e, stale;
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto &slot = s.ports[PortKey(port)];
    if (slot && slot->lm != lm) stale = std::move(slot);
    if (!slot) {
      slot = std::make_shared<PortEntry>();
      slot->name = port;
      slot->lm = lm;
    }
    e = slot;
  }
  if (stale) {
    std::lock_guard<std::mutex> b(stale->busy);
    CloseEntry(*stale);
  }
  return e;
}

void DropJob(DWORD jobId) {
  HostSpoolRemoveJob(jobId);
  spool::UmForgetJobFile(jobId);
}

bool Cancelled(DWORD jobId) {
  DWORD status = 0;
  return !spool::JobStatusOf(jobId, &status) || (status & JOB_STATUS_DELETING);
}

BOOL Failed(DWORD jobId, DWORD error) {
  // Whatever a monitor said of the job on its way out, it was not printed.
  HostSpoolSetJobStatus(jobId, JOB_STATUS_ERROR, JOB_STATUS_PRINTING | JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE);
  SetLastError(error ? error : DWORD(ERROR_CAN_NOT_COMPLETE));
  return FALSE;
}

enum class Sent { All, Failed, Cancelled };

// Writes one piece to the open document, again with the rest after a short
// write, until all is taken. A port that takes nothing (TRUE with 0 bytes,
// or a time-out) is given the retry time; any other failure ends the job.
Sent SendPiece(PortEntry &e, DWORD jobId, BYTE *data, DWORD got, ULONGLONG *idleSince, DWORD *error) {
  const MONITOR2 *top = Top(e);
  DWORD at = 0;
  while (at < got) {
    DWORD written = 0;
    SetLastError(0);
    BOOL ok = top->pfnWritePort(e.port, data + at, got - at, &written);
    DWORD err = GetLastError();
    written = written > got - at ? got - at : written;  // never more than it was given
    at += written;
    if (!ok && err != ERROR_TIMEOUT) {
      *error = err;
      return Sent::Failed;
    }
    if (written) {
      *idleSince = 0;
      continue;
    }
    ULONGLONG now = GetTickCount64();
    if (!*idleSince) {
      *idleSince = now;
    } else if (now - *idleSince >= g_retryMs.load()) {
      *error = ERROR_TIMEOUT;
      return Sent::Failed;
    }
    if (Cancelled(jobId)) return Sent::Cancelled;
    Sleep(kRetryPauseMs);
  }
  return Sent::All;
}

// The spool file read into a buffer of our own, for a file the host cannot
// map.
Sent SendByReading(PortEntry &e, DWORD jobId, HANDLE file, DWORD *error) {
  std::vector<BYTE> buf(kChunk);
  ULONGLONG idleSince = 0;
  for (;;) {
    if (Cancelled(jobId)) return Sent::Cancelled;
    DWORD got = 0;
    if (!ReadFile(file, buf.data(), kChunk, &got, nullptr)) {
      *error = GetLastError();
      return Sent::Failed;
    }
    if (got == 0) return Sent::All;
    Sent s = SendPiece(e, jobId, buf.data(), got, &idleSince, error);
    if (s != Sent::All) return s;
  }
}

// Sends the spool file in chunks. The file is read through copy views of
// it, a window at a time: its bytes go to the port from the page cache, not
// copied into a buffer first, and a monitor that writes into the buffer it
// is given changes private pages only, never the file.
Sent SendFile(PortEntry &e, DWORD jobId, HANDLE file, DWORD *error) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return SendByReading(e, jobId, file, error);
  HANDLE map = CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
  if (!map) return SendByReading(e, jobId, file, error);
  const uint64_t total = uint64_t(size.QuadPart);
  ULONGLONG idleSince = 0;
  Sent sent = Sent::All;
  for (uint64_t at = 0; sent == Sent::All && at < total; at += kWindow) {
    const DWORD len = DWORD(std::min<uint64_t>(kWindow, total - at));
    auto *view = static_cast<BYTE *>(MapViewOfFile(map, FILE_MAP_COPY, DWORD(at >> 32), DWORD(at), len));
    if (!view) {
      *error = GetLastError();
      sent = Sent::Failed;
      break;
    }
    for (DWORD off = 0; sent == Sent::All && off < len; off += kChunk) {
      if (Cancelled(jobId)) {
        sent = Sent::Cancelled;
        break;
      }
      sent = SendPiece(e, jobId, view + off, std::min(kChunk, len - off), &idleSince, error);
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(map);
  return sent;
}

BOOL Despool(DWORD jobId) {
  spool::JobView job;
  switch (spool::JobClaimForPort(jobId, &job)) {
    case spool::JobClaim::Missing: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    case spool::JobClaim::Busy: SetLastError(ERROR_INVALID_PRINTER_STATE); return FALSE;
    case spool::JobClaim::Deleting:
      DropJob(jobId);
      SetLastError(ERROR_PRINT_CANCELLED);
      return FALSE;
    case spool::JobClaim::Claimed: break;
  }
  spool::PrinterRec rec;
  if (!spool::PrinterLoad(job.printer.c_str(), &rec)) return Failed(jobId, GetLastError());
  std::u16string port = rec.port.substr(0, rec.port.find(u','));  // a pool prints on its first port
  if (port.empty()) return Failed(jobId, ERROR_UNKNOWN_PORT);
  std::u16string path;
  if (!spool::UmJobSpoolFile(jobId, &path)) return Failed(jobId, ERROR_FILE_NOT_FOUND);
  LoadedMonitor *lm = nullptr;
  if (DWORD e = MonitorFor(rec.name, &lm)) return Failed(jobId, e);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(jobId, GetLastError());

  std::shared_ptr<PortEntry> entry = EntryFor(port, lm);
  std::unique_lock<std::mutex> busy(entry->busy);
  std::u16string printer = rec.name, doc = job.doc;
  DOC_INFO_1W di{doc.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
  auto start = [&] {
    return Top(*entry)->pfnStartDocPort(entry->port, printer.data(), jobId, 1, reinterpret_cast<LPBYTE>(&di));
  };
  std::string target;
  if (entry->port && spool::PortTarget(port.c_str(), &target) && target != entry->target) CloseEntry(*entry);
  BOOL started = entry->port && start();
  if (!started) {
    // Never opened, or its connection went since the last job: once more afresh.
    CloseEntry(*entry);
    started = OpenEntry(*entry, printer) && start();
  }
  if (!started) {
    DWORD e = GetLastError();
    CloseHandle(file);
    return Failed(jobId, e);
  }
  DWORD error = 0;
  Sent sent = SendFile(*entry, jobId, file, &error);
  CloseHandle(file);
  const MONITOR2 *top = Top(*entry);
  if (sent == Sent::Cancelled && !lm && top->pfnGetPrinterDataFromPort) {
    // The device drops what it holds of the job. A language monitor finds
    // the job deleting at EndDocPort and ends it its own way.
    BYTE init = PARALLEL_INIT;
    DWORD returned = 0;
    top->pfnGetPrinterDataFromPort(entry->port, IOCTL_PAR_SET_INFORMATION, nullptr, reinterpret_cast<LPWSTR>(&init),
                                   1, nullptr, 0, &returned);
  }
  SetLastError(0);
  BOOL ended = top->pfnEndDocPort(entry->port);
  if (!ended && !error) error = GetLastError();
  // The connection below may be gone: the next job opens the port afresh.
  if (sent == Sent::Failed) CloseEntry(*entry);
  busy.unlock();

  if (sent == Sent::Cancelled) {
    DropJob(jobId);
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
  }
  if (sent == Sent::Failed || !ended) return Failed(jobId, error);
  bool keep = (rec.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
  if (lm) {
    // Sent to the printer; the monitor tells when its last page is out.
    HostSpoolSetJobStatus(jobId, JOB_STATUS_COMPLETE, JOB_STATUS_PRINTING);
    if (!keep && spool::JobRemoveAtEject(jobId)) DropJob(jobId);
  } else {
    HostSpoolSetJobStatus(jobId, JOB_STATUS_PRINTED, JOB_STATUS_PRINTING);
    if (!keep) DropJob(jobId);
  }
  SetLastError(0);
  return TRUE;
}

// A value asked of the language monitor by name, in two calls: its size
// first (no buffer), then its bytes into a buffer of exactly that size. The
// monitor answers both with FALSE and says by the last error what it did:
// ERROR_INSUFFICIENT_BUFFER with the size when it has the value, and
// ERROR_INVALID_PARAMETER once it has copied it (a monitor that answers
// TRUE is taken at its word too). The open lock is held.
DWORD AskMonitor(PortEntry &e, LPCWSTR value, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  auto ask = e.lm->m.table->pfnGetPrinterDataFromPort;
  std::u16string name = value;
  DWORD size = 0;
  SetLastError(0);
  BOOL ok = ask(e.port, 0, name.data(), nullptr, 0, nullptr, 0, &size);
  DWORD err = GetLastError();
  if (!ok && err != ERROR_INSUFFICIENT_BUFFER && err != ERROR_MORE_DATA) return ERROR_FILE_NOT_FOUND;
  *pcbNeeded = size;
  if (pType) *pType = REG_BINARY;
  if ((size && !pData) || nSize < size) return ERROR_MORE_DATA;
  if (!size) return ERROR_SUCCESS;
  DWORD unused = 0;
  SetLastError(0);
  ok = ask(e.port, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(pData), size, &unused);
  err = GetLastError();
  if (ok || err == ERROR_INVALID_PARAMETER) return ERROR_SUCCESS;
  return err ? err : DWORD(ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace spool {

BOOL DespoolCompleteJob(DWORD jobId) { return Despool(jobId); }

DWORD PortPrinterData(const std::u16string &printer, LPCWSTR value, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
  // Only a printer that talks with its printer through a language monitor.
  PrinterRec rec;
  if (!value || !*value || !PrinterLoad(printer.c_str(), &rec) || !(rec.attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI))
    return ERROR_FILE_NOT_FOUND;
  std::u16string port = rec.port.substr(0, rec.port.find(u','));
  LoadedMonitor *lm = nullptr;
  if (port.empty() || MonitorFor(rec.name, &lm) || !lm || !lm->m.table->pfnGetPrinterDataFromPort)
    return ERROR_FILE_NOT_FOUND;
  std::shared_ptr<PortEntry> entry = EntryFor(port, lm);
  std::lock_guard<std::mutex> g(entry->openLock);
  if (!OpenLocked(*entry, rec.name)) return ERROR_FILE_NOT_FOUND;
  return AskMonitor(*entry, value, pType, pData, nSize, pcbNeeded);
}

}  // namespace spool

extern "C" {

BOOL HostDespoolJob(DWORD jobId) { return Despool(jobId); }

void HostDespoolSetRetryTimeout(DWORD ms) { g_retryMs = ms; }

void HostDespoolClosePorts(void) {
  State &s = S();
  std::string root = HostGetRoot();
  std::vector<std::shared_ptr<PortEntry>> mine;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Ports of an earlier host root are forgotten, not closed: their
    // monitor's registry and printers are gone with that root.
    for (auto &p : s.ports)
      if (p.first.first == root) mine.push_back(p.second);
    s.ports.clear();
  }
  for (auto &e : mine) {
    std::lock_guard<std::mutex> b(e->busy);
    CloseEntry(*e);
  }
}

}  // extern "C"
