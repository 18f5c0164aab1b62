// The job queue: GetJobW, SetJobW, EnumJobsW (levels 1 and 2) over jobs
// of the printers in the printer store. A job is {id, printer, document,
// user, status} plus the count of every SetJobW command it received, which
// tests read back. Jobs live in memory: a restarted spooler has none.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "despool.h"
#include "jobpack.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "kernel/object.h"
#include "spool_printer.h"
#include "win/windows.h"

namespace {

// Keeps every print job in one process-wide map under one mutex, which the functions below take
// before they touch a job. A job enters as spooling through HostSpoolAddJob and can be claimed for
// a port once HostSpoolSetJobStatus has cleared that bit. JobClaimForPort then marks it printing,
// and the port's progress comes back as SetJobW commands. Depending on JobRemoveAtEject, the last
// of these commands also takes the job out. GetJobW and EnumJobsW copy jobs out in two steps,
// counting all strings first and placing them only if they fit.
struct Job {
  DWORD id = 0;
  std::u16string printer, doc, user;
  DWORD status = 0;
  // Keyed by JOB_CONTROL code. JobRemoveAtEject also reads it to learn whether the end of the job
  // was already reported.
  std::map<DWORD, DWORD> commands;
  bool removeAtEject = false;  // sent through a language monitor, not kept once printed
};

struct Queue {
  std::mutex lock;
  // Ids are handed out rising, so walking the map gives the order of adding; job positions and
  // EnumJobsW's FirstJob rest on that.
  std::map<DWORD, Job> jobs;
  // Starts at 1 because HostSpoolAddJob returns 0 for failure.
  DWORD nextJob = 1;
};

Queue &Q() {
  // Never freed, so the lock and the map stay usable while the process tears down its statics.
  static Queue *q = new Queue;
  return *q;
}

std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Must count exactly what PlaceJob places, since Place() checks no bounds. "RAW" counts 8 bytes,
// three characters and the terminator; level 2's "winprint" adds 18.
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
  // The strings go in the order CountJob counts them.
  auto place = [&](auto ji) {
    // ji arrives zeroed, so fields not set here reach the caller as zero. The string pointers are
    // absolute addresses inside the caller's buffer.
    ji.JobId = j.id;
    ji.pPrinterName = pk.Place(j.printer);
    ji.pMachineName = pk.Place(u"");
    ji.pUserName = pk.Place(j.user);
    ji.pDocument = pk.Place(j.doc);
    ji.pDatatype = pk.Place(u"RAW");
    // Level 1 records lack these members, so the branch has to be dropped at compile time.
    if constexpr (std::is_same_v<decltype(ji), JOB_INFO_2W>) {
      ji.pNotifyName = pk.Place(j.user);
      ji.pPrintProcessor = pk.Place(u"winprint");
      ji.pParameters = pk.Place(u"");
    }
    ji.Status = j.status;
    ji.Priority = 1;
    ji.Position = position;
    // Copied bytewise, so the caller's buffer needs no particular alignment.
    memcpy(at, &ji, sizeof ji);
  };
  if (level == 1)
    place(JOB_INFO_1W{});
  else
    place(JOB_INFO_2W{});
}

// Any level but 1 gets the level 2 size, so KeptLevel must have passed the level first.
size_t JobRecordSize(DWORD level) { return level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W); }

// The job record levels the queue answers with: 1 and 2.
bool KeptLevel(DWORD level) {
  if (level == 1 || level == 2) return true;
  SetLastError(ERROR_INVALID_LEVEL);
  return false;
}

}  // namespace

extern "C" {

// nextJob is not rewound, so a new job does not take the id of one dropped here.
void HostSpoolResetJobs(void) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  q.jobs.clear();
}

DWORD HostSpoolAddJob(LPCWSTR printerName, LPCWSTR docName, LPCWSTR userName) {
  spool::PrinterRec rec;
  if (!printerName || !spool::PrinterLoad(printerName, &rec)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  Job j;
  j.id = q.nextJob++;
  // The record's name is kept rather than the caller's, because the handle calls compare it
  // exactly with the name PrinterFromHandle gives.
  j.printer = rec.name;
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
  // Clearing comes first, so a bit named in both masks ends up set: 0x18 with 0x08 cleared and
  // 0x01 set gives 0x11.
  it->second.status = (it->second.status & ~clearBits) | setBits;
  return TRUE;
}

BOOL HostSpoolRemoveJob(DWORD jobId) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  return q.jobs.erase(jobId) ? TRUE : FALSE;
}

// Zero means either no such job or a command it never received; the counts go when the job is
// removed.
DWORD HostSpoolJobCommandCount(DWORD jobId, DWORD command) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto it = q.jobs.find(jobId);
  if (it == q.jobs.end()) return 0;
  auto c = it->second.commands.find(command);
  return c == it->second.commands.end() ? 0 : c->second;
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  std::u16string printer;
  if (!spool::PrinterFromHandle(hPrinter, &printer, nullptr)) return FALSE;
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  if (!KeptLevel(Level)) return FALSE;
  auto it = q.jobs.find(JobId);
  // Another printer's job is answered just like an id that does not exist.
  if (it == q.jobs.end() || it->second.printer != printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  spool::Packer pk(pJob, cbBuf, JobRecordSize(Level));
  CountJob(pk, it->second, Level);
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  // Positions start at 1 and count only this printer's jobs. With jobs 3 and 5 on it and job 4 on
  // another, job 5 gets position 2.
  DWORD pos = 1;
  for (auto &j : q.jobs) {
    if (j.first == JobId) break;
    pos += j.second.printer == printer;
  }
  PlaceJob(pk, it->second, Level, pJob, pos);
  return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  std::u16string printer;
  if (!spool::PrinterFromHandle(hPrinter, &printer, nullptr)) return FALSE;
  Queue &q = Q();
  // A unique_lock, because the lock has to be dropped before the function ends.
  std::unique_lock<std::mutex> g(q.lock);
  if (Level != 0 || pJob) {
    // Changing a job's record is not needed by anything yet.
    HostStub("SetJobW(level>0)");
    return FALSE;
  }
  auto it = q.jobs.find(JobId);
  if (it == q.jobs.end() || it->second.printer != printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Job &j = it->second;
  bool gone = false;
  switch (Command) {
    case JOB_CONTROL_PAUSE: j.status |= JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESUME: j.status &= ~DWORD(JOB_STATUS_PAUSED); break;
    case JOB_CONTROL_CANCEL:
    // Only marks the job: it stays in the map, and JobClaimForPort refuses it from now on.
    case JOB_CONTROL_DELETE: j.status |= JOB_STATUS_DELETING; break;
    case JOB_CONTROL_RESTART: j.status |= JOB_STATUS_RESTART; break;
    case JOB_CONTROL_SENT_TO_PRINTER: j.status |= JOB_STATUS_PRINTED; break;
    case JOB_CONTROL_LAST_PAGE_EJECTED: j.status |= JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE; break;
    // Leaves before the count below, so only accepted commands are counted.
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  ++j.commands[Command];
  // Either end of a monitored job: printed, or sent with no report to come.
  bool ends = Command == JOB_CONTROL_LAST_PAGE_EJECTED || Command == JOB_CONTROL_SENT_TO_PRINTER;
  if (ends && j.removeAtEject) {
    // j and it dangle from here on; what follows uses JobId alone.
    q.jobs.erase(it);
    gone = true;
  }
  // UmForgetJobFile runs without the queue's lock. The mutex is not recursive, so a call from
  // there back into the queue would otherwise deadlock.
  g.unlock();
  if (gone) spool::UmForgetJobFile(JobId);
  return TRUE;
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  std::u16string printer;
  if (!spool::PrinterFromHandle(hPrinter, &printer, nullptr)) return FALSE;
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  if (!KeptLevel(Level)) return FALSE;
  // Pointers into the map, good only while the lock is held.
  std::vector<const Job *> list;
  DWORD index = 0;
  for (auto &j : q.jobs) {
    if (j.second.printer != printer) continue;
    // index counts this printer's jobs alone. With its jobs 3, 5, 8 and 9, FirstJob 1 and NoJobs 2
    // skip job 3 and return 5 and 8, at positions 2 and 3.
    if (index++ < FirstJob) continue;
    if (list.size() >= NoJobs) break;
    list.push_back(&j.second);
  }
  spool::Packer pk(pJob, cbBuf, list.size() * JobRecordSize(Level));
  // Every job is counted before one is placed: the strings of all records share the space behind
  // the whole record array.
  for (auto *j : list) CountJob(pk, *j, Level);
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  for (size_t i = 0; i < list.size(); ++i)
    PlaceJob(pk, *list[i], Level, pJob + i * JobRecordSize(Level), FirstJob + DWORD(i) + 1);
  *pcReturned = DWORD(list.size());
  return TRUE;
}

}  // extern "C"

namespace spool {

// The view is filled for any job found, claimed or not, and its status is the one before the
// claim.
JobClaim JobClaimForPort(DWORD jobId, JobView *out) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto it = q.jobs.find(jobId);
  if (it == q.jobs.end()) return JobClaim::Missing;
  Job &j = it->second;
  out->printer = j.printer;
  out->doc = j.doc;
  out->status = j.status;
  // Tested before Busy, so a job deleted while still spooling is reported as deleting.
  if (j.status & JOB_STATUS_DELETING) return JobClaim::Deleting;
  if (j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) return JobClaim::Busy;
  // Test and mark happen under one lock, so two ports cannot both claim a job. Results of an
  // earlier run are cleared, which lets a printed job be claimed again.
  j.status = (j.status & ~DWORD(JOB_STATUS_ERROR | JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) | JOB_STATUS_PRINTING;
  return JobClaim::Claimed;
}

bool JobStatusOf(DWORD jobId, DWORD *status) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto it = q.jobs.find(jobId);
  if (it == q.jobs.end()) return false;
  *status = it->second.status;
  return true;
}

// True means no end report is awaited: the job is gone or its end was reported. False leaves the
// removal to SetJobW. The lock keeps a report from slipping in between the test and the flag.
bool JobRemoveAtEject(DWORD jobId) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto it = q.jobs.find(jobId);
  if (it == q.jobs.end()) return true;
  if (it->second.commands.count(JOB_CONTROL_LAST_PAGE_EJECTED) || it->second.commands.count(JOB_CONTROL_SENT_TO_PRINTER))
    return true;
  it->second.removeAtEject = true;
  return false;
}

DWORD JobCount(const std::u16string &printer) {
  Queue &q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  DWORD n = 0;
  // Compares without regard to case, unlike the handle calls, and counts jobs of any status still
  // in the map.
  for (auto &j : q.jobs) n += lstrcmpiW(j.second.printer.c_str(), printer.c_str()) == 0;
  return n;
}

}  // namespace spool
