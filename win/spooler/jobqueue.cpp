// The spooler's printers as the job functions see them, and the job queue:
// OpenPrinterW, ClosePrinter, GetPrinterW (levels 2 and 4), EnumPrintersW
// (level 4), GetJobW, SetJobW, EnumJobsW (levels 1 and 2).
//
// Printers are held in memory until the spooler's printer store takes them
// over; a job is {id, printer, document, user, status} plus the count of
// every SetJobW command it received, which tests read back.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobpack.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "kernel/object.h"
#include "win/windows.h"

namespace {

constexpr DWORD kPrinterSig = 0x4E525053;  // "SPRN"

struct Printer {
  std::u16string name, port, driver;
};

struct Job {
  DWORD id = 0;
  std::u16string printer, doc, user;
  DWORD status = 0;
  std::map<DWORD, DWORD> commands;
};

struct PrinterHandle {
  DWORD sig = kPrinterSig;
  std::u16string name;
};

struct Queue {
  std::mutex lock;
  std::vector<Printer> printers;
  std::map<DWORD, Job> jobs;
  std::vector<std::unique_ptr<PrinterHandle>> handles;
  DWORD nextJob = 1;
};

Queue &Q() {
  static Queue *q = new Queue;
  return *q;
}

std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

Printer *FindPrinter(Queue &q, const std::u16string &name) {
  for (auto &p : q.printers)
    if (p.name.size() == name.size() && lstrcmpiW(p.name.c_str(), name.c_str()) == 0) return &p;
  return nullptr;
}

// Resolves a printer handle under the queue lock; NULL with ERROR_INVALID_HANDLE.
PrinterHandle *Resolve(Queue &q, HANDLE h) {
  for (auto &ph : q.handles)
    if (ph.get() == h && ph->sig == kPrinterSig) return ph.get();
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

void CountJob(spool::Packer &pk, const Job &j, DWORD level) {
  pk.Count(j.printer);
  pk.Count(u"");  // machine
  pk.Count(j.user);
  pk.Count(j.doc);
  pk.Count(u"RAW");
  if (level == 2) {
    pk.Count(j.user);  // notify name
    pk.Count(u"winprint");
    pk.Count(u"");
  }
}

void PlaceJob(spool::Packer &pk, const Job &j, DWORD level, LPBYTE at, DWORD position) {
  if (level == 1) {
    JOB_INFO_1W ji{};
    ji.JobId = j.id;
    ji.pPrinterName = pk.Place(j.printer);
    ji.pMachineName = pk.Place(u"");
    ji.pUserName = pk.Place(j.user);
    ji.pDocument = pk.Place(j.doc);
    ji.pDatatype = pk.Place(u"RAW");
    ji.Status = j.status;
    ji.Priority = 1;
    ji.Position = position;
    memcpy(at, &ji, sizeof ji);
  } else {
    JOB_INFO_2W ji{};
    ji.JobId = j.id;
    ji.pPrinterName = pk.Place(j.printer);
    ji.pMachineName = pk.Place(u"");
    ji.pUserName = pk.Place(j.user);
    ji.pDocument = pk.Place(j.doc);
    ji.pDatatype = pk.Place(u"RAW");
    ji.pNotifyName = pk.Place(j.user);
    ji.pPrintProcessor = pk.Place(u"winprint");
    ji.pParameters = pk.Place(u"");
    ji.Status = j.status;
    ji.Priority = 1;
    ji.Position = position;
    memcpy(at, &ji, sizeof ji);
  }
}

size_t JobRecordSize(DWORD level) { return level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W); }

}  // namespace

extern "C" {

void HostSpoolResetJobs(void) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  q.printers.clear();
  q.jobs.clear();
  // Handles stay valid objects so that a stale one is refused, not freed twice.
  for (auto &h : q.handles) h->sig = 0;
}

BOOL HostSpoolAddPrinter(LPCWSTR printerName, LPCWSTR portName, LPCWSTR driverName) {
  if (!printerName || !*printerName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  if (FindPrinter(q, printerName)) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return FALSE;
  }
  q.printers.push_back({Str(printerName), Str(portName), Str(driverName)});
  return TRUE;
}

DWORD HostSpoolAddJob(LPCWSTR printerName, LPCWSTR docName, LPCWSTR userName) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  Printer *p = printerName ? FindPrinter(q, printerName) : nullptr;
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  Job j;
  j.id = q.nextJob++;
  j.printer = p->name;
  j.doc = Str(docName);
  j.user = Str(userName);
  j.status = JOB_STATUS_SPOOLING;
  DWORD id = j.id;
  q.jobs[id] = std::move(j);
  return id;
}

BOOL HostSpoolSetJobStatus(DWORD jobId, DWORD setBits, DWORD clearBits) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto it = q.jobs.find(jobId);
  if (it == q.jobs.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  it->second.status = (it->second.status & ~clearBits) | setBits;
  return TRUE;
}

BOOL HostSpoolRemoveJob(DWORD jobId) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  return q.jobs.erase(jobId) ? TRUE : FALSE;
}

DWORD HostSpoolJobCommandCount(DWORD jobId, DWORD command) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto it = q.jobs.find(jobId);
  if (it == q.jobs.end()) return 0;
  auto c = it->second.commands.find(command);
  return c == it->second.commands.end() ? 0 : c->second;
}

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  Printer *p = pPrinterName ? FindPrinter(q, pPrinterName) : nullptr;
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  auto h = std::make_unique<PrinterHandle>();
  h->name = p->name;
  *phPrinter = h.get();
  q.handles.push_back(std::move(h));
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  for (auto it = q.handles.begin(); it != q.handles.end(); ++it)
    if (it->get() == hPrinter) {
      if ((*it)->sig != kPrinterSig) break;
      q.handles.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  PrinterHandle *h = Resolve(q, hPrinter);
  if (!h) return FALSE;
  Printer *p = FindPrinter(q, h->name);
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  if (Level == 4) {
    spool::Packer pk(pPrinter, cbBuf, sizeof(PRINTER_INFO_4W));
    pk.Count(p->name);
    if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
    PRINTER_INFO_4W pi{};
    pi.pPrinterName = pk.Place(p->name);
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    memcpy(pPrinter, &pi, sizeof pi);
    return TRUE;
  }
  if (Level == 2) {
    spool::Packer pk(pPrinter, cbBuf, sizeof(PRINTER_INFO_2W));
    pk.Count(p->name);
    pk.Count(p->port);
    pk.Count(p->driver);
    if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = pk.Place(p->name);
    pi.pPortName = pk.Place(p->port);
    pi.pDriverName = pk.Place(p->driver);
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    DWORD n = 0;
    for (auto &j : q.jobs) n += j.second.printer == p->name;
    pi.cJobs = n;
    memcpy(pPrinter, &pi, sizeof pi);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_LEVEL);
  return FALSE;
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (Level != 4) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (Name && *Name) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  std::vector<Printer *> list;
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME))
    for (auto &p : q.printers) list.push_back(&p);
  spool::Packer pk(pPrinterEnum, cbBuf, list.size() * sizeof(PRINTER_INFO_4W));
  for (auto *p : list) pk.Count(p->name);
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  for (size_t i = 0; i < list.size(); ++i) {
    PRINTER_INFO_4W pi{};
    pi.pPrinterName = pk.Place(list[i]->name);
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    memcpy(pPrinterEnum + i * sizeof pi, &pi, sizeof pi);
  }
  *pcReturned = DWORD(list.size());
  return TRUE;
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  PrinterHandle *h = Resolve(q, hPrinter);
  if (!h) return FALSE;
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  auto it = q.jobs.find(JobId);
  if (it == q.jobs.end() || it->second.printer != h->name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  spool::Packer pk(pJob, cbBuf, JobRecordSize(Level));
  CountJob(pk, it->second, Level);
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  DWORD pos = 1;
  for (auto &j : q.jobs) {
    if (j.first == JobId) break;
    pos += j.second.printer == h->name;
  }
  PlaceJob(pk, it->second, Level, pJob, pos);
  return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  PrinterHandle *h = Resolve(q, hPrinter);
  if (!h) return FALSE;
  if (Level != 0 || pJob) {
    // Changing a job's record is not needed by anything yet.
    HostStub("SetJobW(level>0)");
    return FALSE;
  }
  auto it = q.jobs.find(JobId);
  if (it == q.jobs.end() || it->second.printer != h->name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Job &j = it->second;
  switch (Command) {
    case JOB_CONTROL_PAUSE: j.status |= JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESUME: j.status &= ~DWORD(JOB_STATUS_PAUSED); break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE: j.status |= JOB_STATUS_DELETING; break;
    case JOB_CONTROL_RESTART: j.status |= JOB_STATUS_RESTART; break;
    case JOB_CONTROL_SENT_TO_PRINTER: j.status |= JOB_STATUS_PRINTED; break;
    case JOB_CONTROL_LAST_PAGE_EJECTED: j.status |= JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  ++j.commands[Command];
  return TRUE;
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  PrinterHandle *h = Resolve(q, hPrinter);
  if (!h) return FALSE;
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<const Job *> list;
  DWORD index = 0;
  for (auto &j : q.jobs) {
    if (j.second.printer != h->name) continue;
    if (index++ < FirstJob) continue;
    if (list.size() >= NoJobs) break;
    list.push_back(&j.second);
  }
  spool::Packer pk(pJob, cbBuf, list.size() * JobRecordSize(Level));
  for (auto *j : list) CountJob(pk, *j, Level);
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  for (size_t i = 0; i < list.size(); ++i)
    PlaceJob(pk, *list[i], Level, pJob + i * JobRecordSize(Level), FirstJob + DWORD(i) + 1);
  *pcReturned = DWORD(list.size());
  return TRUE;
}

}  // extern "C"
