// What the host's spooler adds for itself: setting up printers, jobs and
// ports for tests and tools, the host's own port monitor, and loading a
// language monitor the way the spooler does. None of these are Windows
// functions.
#pragma once

#include "windef.h"
#include "winsplp.h"

WIN_BEGIN_DECLS

// Forgets every printer, job, port target and port status.
HOSTAPI void HostSpoolReset(void);

// A printer with its name, port and driver, added to the printer store as
// HostAddPrinter does, except that the driver need not be installed.
HOSTAPI BOOL HostSpoolAddPrinter(LPCWSTR printerName, LPCWSTR portName, LPCWSTR driverName);

// Queues a job on a printer; returns its job ID (0 on failure).
HOSTAPI DWORD HostSpoolAddJob(LPCWSTR printerName, LPCWSTR docName, LPCWSTR userName);
// Sets or clears status bits of a job (a test deleting a job sets
// JOB_STATUS_DELETING, as the spooler does when a user cancels).
HOSTAPI BOOL HostSpoolSetJobStatus(DWORD jobId, DWORD setBits, DWORD clearBits);
// Removes a job, as the spooler does once it is deleted.
HOSTAPI BOOL HostSpoolRemoveJob(DWORD jobId);
// The bytes a job's document wrote (its spool file), in the two-pass form:
// FALSE with ERROR_INSUFFICIENT_BUFFER and *needed when cbBuf is too small.
HOSTAPI BOOL HostSpoolJobData(DWORD jobId, LPBYTE buffer, DWORD cbBuf, LPDWORD needed);
// How many times SetJobW gave the command to this job (0 for no job).
HOSTAPI DWORD HostSpoolJobCommandCount(DWORD jobId, DWORD command);

// The last PORT_INFO_3 status set through SetPortW for a port; FALSE when
// none was set.
HOSTAPI BOOL HostSpoolGetPortStatus(LPCWSTR portName, DWORD *status, DWORD *severity);
// How many SetPortW level 3 calls the port has had.
HOSTAPI DWORD HostSpoolPortStatusCount(LPCWSTR portName);

// Where a port of the host's port monitor leads. target is
// "unix:<socket path>" (the simulated printer's framed device protocol:
// device ID, writes with acceptance, back channel) or "tcp:<host>:<port>"
// (a raw stream, as a network printer takes); "ecp:<socket path>" is the
// framed device on a parallel cable whose port offers ECP hardware mode.
// fPortType is what EnumPortsW level 2 reports for it.
HOSTAPI BOOL HostPortSetTarget(LPCWSTR portName, const char *target, DWORD fPortType);

// The host's port monitor ("Local Port"), as its InitializePrintMonitor2 gives it.
HOSTAPI LPMONITOR2 HostPortMonitor(PMONITORINIT init, PHANDLE phMonitor);

// Loads a language or port monitor DLL as the spooler does: its key under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Monitors\<monitorName> is
// created, a MONITORINIT with the registry callbacks is built and the DLL's
// InitializePrintMonitor2 called. The loaded monitor stays until
// HostMonitorUnload.
typedef struct _HOST_MONITOR {
  HMODULE module;
  LPMONITOR2 table;
  HANDLE hMonitor;
  MONITORINIT init;
} HOST_MONITOR;
HOSTAPI BOOL HostMonitorLoad(LPCWSTR dllName, LPCWSTR monitorName, HOST_MONITOR *out);
HOSTAPI void HostMonitorUnload(HOST_MONITOR *m);
// The MONITORREG callbacks over the registry (their keys are HKEYs).
HOSTAPI PMONITORREG HostMonitorReg(void);

// ---- despooling -------------------------------------------------------------
// A job whose document is complete goes to its printer's port at once, on
// the thread that completed it (EndDocPrinter, or the close of the handle
// for a job of a user-mode driver): through the language monitor the
// driver names, else through the port monitor alone. A job printed through
// the port monitor alone is removed; one that went through a language
// monitor stays, JOB_STATUS_COMPLETE, until the monitor reports its last
// page ejected. PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS keeps them (with
// JOB_STATUS_PRINTED). A job the port refused stays with JOB_STATUS_ERROR.

// Sends a queued job that is not spooling or printing (one left in error)
// to its port again. FALSE with the last error when it did not get there.
HOSTAPI BOOL HostDespoolJob(DWORD jobId);
// How long a port may take nothing before the job fails with ERROR_TIMEOUT
// (default 90,000 ms, on the host clock).
HOSTAPI void HostDespoolSetRetryTimeout(DWORD ms);
// Closes every port the despooler keeps open between jobs, through its
// monitor; the language monitors stay loaded. Call before the printers or
// the host root go.
HOSTAPI void HostDespoolClosePorts(void);

// ---- the printer store ------------------------------------------------------
// Printers live in HKLM "SYSTEM\CurrentControlSet\Control\Print\Printers\<name>"
// (printer data in its "PrinterDriverData" subkey), drivers under
// "...\Print\Environments\Windows x64\Drivers\Version-3\<driver>" with their
// files in C:\WINDOWS\system32\spool\drivers\x64\3. The set-up functions
// below do what the spooler service does as the system account, whoever
// the process runs as.

typedef struct _HOST_PRINTER_W {
  LPCWSTR pPrinterName;  // no "\" and no control characters
  LPCWSTR pPortName;
  LPCWSTR pDriverName;   // must be installed (HostInstallDriver)
  LPCWSTR pComment;      // optional
  LPCWSTR pLocation;     // optional
  LPCWSTR pShareName;    // optional
  DWORD Attributes;      // 0: PRINTER_ATTRIBUTE_LOCAL
} HOST_PRINTER_W;
HOSTAPI BOOL HostAddPrinter(const HOST_PRINTER_W *printer);
HOSTAPI BOOL HostDeletePrinter(LPCWSTR printerName);
// The name a printer handle was opened with, from the handle alone (no
// look in the printer store), in the two-pass form: FALSE with
// ERROR_INSUFFICIENT_BUFFER and *needed (characters with the NUL) when
// cch is too small, ERROR_INVALID_HANDLE for what is no open printer handle.
HOSTAPI BOOL HostSpoolPrinterName(HANDLE printer, LPWSTR name, DWORD cch, LPDWORD needed);

typedef struct _HOST_DRIVER_W {
  LPCWSTR pName;           // the driver's name, one registry key
  const char *sourceDir;   // Unix folder the files are copied from (the build's bin/)
  LPCWSTR pDriverPath;     // file names only; "x.dll" is copied as "x.so"
  LPCWSTR pDataFile;
  LPCWSTR pConfigFile;
  LPCWSTR pHelpFile;       // optional
  LPCWSTR pDependentFiles; // optional, a list of names each ended by NUL, ended by an empty one
  LPCWSTR pMonitorName;    // optional
  LPCWSTR pDefaultDataType;  // optional
  // The files in sourceDir stay as they are while the driver is installed
  // (a build's own): they are linked in where the file system allows.
  BOOL linkFiles;
} HOST_DRIVER_W;
// Copies (or links) the driver's files into the driver directory and records
// the driver. A name that is not a plain file name fails with ERROR_INVALID_NAME.
HOSTAPI BOOL HostInstallDriver(const HOST_DRIVER_W *driver);

WIN_END_DECLS
