// Inside the spooler: sending a complete job through its printer's
// language monitor (or the port monitor alone) to the port, and what the
// job queue and the document code give the despooler.
#pragma once

#include <string>

#include "win/windows.h"

namespace spool {

// Sends a job whose document is complete to its port, on the calling
// thread; no spooler lock may be held. FALSE with the last error when the
// job did not reach the port (it is then in error, or gone when cancelled).
BOOL DespoolCompleteJob(DWORD jobId);

// A printer-data value that the printer's data lacks, as the language
// monitor on its port answers it (GetPrinterDataFromPort by value name),
// for a printer with bidirectional support whose driver names a monitor.
// The spooler's answer: ERROR_SUCCESS with the value (REG_BINARY),
// ERROR_MORE_DATA with its size, ERROR_FILE_NOT_FOUND when the monitor has
// no such value (or there is no monitor to ask, or the port cannot be opened).
DWORD PortPrinterData(const std::u16string &printer, LPCWSTR value, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded);

// ---- the documents' spool files (umdrv.cpp) ----
// The spool file of a job; false when the job has none.
bool UmJobSpoolFile(DWORD jobId, std::u16string *path);
// Deletes a job's spool file and forgets it.
void UmForgetJobFile(DWORD jobId);

// ---- the job queue (jobqueue.cpp) ----
struct JobView {
  std::u16string printer, doc;
  DWORD status = 0;
};
enum class JobClaim { Claimed, Missing, Busy, Deleting };
// Takes a queued job for the port: Claimed sets JOB_STATUS_PRINTING and
// clears the error and end bits; a job still spooling or printing is Busy.
JobClaim JobClaimForPort(DWORD jobId, JobView *out);
// The job's status bits; false when there is no such job.
bool JobStatusOf(DWORD jobId, DWORD *status);
// The job goes at the monitor's JOB_CONTROL_LAST_PAGE_EJECTED. True when
// that has come already (the caller removes the job).
bool JobRemoveAtEject(DWORD jobId);

}  // namespace spool
