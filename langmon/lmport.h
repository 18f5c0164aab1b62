// The language monitor's per-port state and its internal functions.
//
// A port context goes through these states:
//   open (OpenPortEx) -> in job (StartDocPort .. EndDocPort) -> open ... -> closing -> freed
// Invariants:
//   1. JF_ACTIVE is set exactly between a successful StartDocPort and its EndDocPort;
//   2. JF_LOWER_DOC is set exactly while a document (the job's own or a
//      status-only one) is open on the lower port;
//   3. the port mutex is taken before the port lock, and the global lock is
//      never taken while a port lock is held;
//   4. sent-job records and the printer nodes change only under the port lock;
//   5. pendingOutput holds bytes accepted for the port and not yet written, in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "langmon/lmsrm.h"
#include "win/winnetwk.h"
#include "win/windows.h"
#include "win/winsplp.h"

// ---- job flags ----
#define JF_ACTIVE 0x00000001u
#define JF_POLL_WANTED 0x00000002u
#define JF_POLL_STARTED 0x00000004u
#define JF_HEADER_SENT 0x00000010u
#define JF_HEADER_PENDING 0x00000020u
#define JF_LOWER_DOC 0x00000040u
#define JF_MODEL 0x00000080u
#define JF_CANCEL_REQUESTED 0x00000200u
#define JF_NO_DOCUMENT 0x00001000u
#define JF_DEVICE_SILENT 0x00002000u
#define JF_RECONNECTED 0x00008000u
#define JF_JOBS_ABANDONED 0x00040000u
#define JF_JOB_DELETING 0x00100000u
#define JF_CANCEL_SEEN 0x00800000u
#define JF_MANAGER_EVENT 0x04000000u
#define JF_JOB_GONE 0x10000000u
#define JF_CLOSING 0x40000000u

// ---- port kinds ----
#define PK_OPEN 0x01u
#define PK_LOCAL 0x02u
#define PK_BIDI 0x04u
#define PK_COM 0x10u
#define PK_OTHER 0x20u
#define PK_NETWORK 0x40u
#define PK_TCPIP 0x80u

#define LM_CONTEXT_TAG 0x4F50u  // "PO"
#define LM_TAIL_SIZE 80
#define LM_PORT_MUTEX_WAIT 30000
#define LM_SUPPORTED_CLASS 0x0000000400000000ull

struct LmPortContext;

// One printer that printed through the port, with its status-manager binding.
struct LmPrinterNode {
  LmPrinterNode *next;
  WCHAR *printerName;
  HANDLE printer;  // OpenPrinterW handle, or NULL
  uint64_t modelClass;
  HMODULE manager;  // the status manager DLL, or NULL
  HANDLE managerHandle;
  FARPROC entries[SRM_ENTRY_COUNT];
  BOOL suspended;
  DWORD lastPortBits;
  BOOL lastPortBitsValid;
};

struct LmSentJob {
  DWORD jobId;
  char startName[81];
  char endName[81];
  LmPrinterNode *node;
  LmSentJob *next;
};

// One status variable (see lmstatus.cpp for the template).
struct StatusVariable {
  const char *name;
  uint64_t modelMask;
  BYTE *value;
  DWORD size;  // -1: variable size, 4 + count x elementSize
  DWORD elementSize;
  DWORD kind;
  BOOL changed;
  DWORD group;
  DWORD flags;
};
#define LM_STATUS_ROWS 46
#define SVF_PUBLISH_ALL 0x1u
#define SVF_KEEP 0x2u
#define SVF_STORE_EQUAL 0x10u
#define SVF_JOB_START 0x100u
#define SVF_JOB_END 0x200u

struct LmPortContext {
  DWORD tag;
  DWORD size;
  LmPortContext *next;
  WCHAR *portName;  // inside this block
  // The job path, the polling thread and the notification threads all test
  // and change the flags and the mode: each change is one atomic step.
  std::atomic<DWORD> jobFlags;
  WCHAR *printerName;
  DWORD jobId;
  DWORD docLevel;
  BYTE *docInfo;  // heap copy of DOC_INFO_1W/2W with its strings
  HANDLE lowerPort;
  DWORD portKind;
  LmPrinterNode *printerNodes;
  LmPrinterNode *currentNode;
  LmSentJob *sentHead, *sentTail;
  StatusVariable *statusTable;
  BYTE parserState[64];
  BYTE *pendingOutput;
  DWORD pendingLength;
  HANDLE portMutex;
  HANDLE pollStopEvent;
  HANDLE closeEvent;
  HANDLE suspendDoneEvent;
  // Auto-reset; set each time the polling thread lets go of the port after a
  // pass: ClosePort follows the passes instead of looking again on a timer.
  HANDLE pollPassEvent;
  HANDLE pollThread;  // the polling thread, owned here; NULL when none runs
  CRITICAL_SECTION portLock;
  MONITOR2 lowerMonitor;
  std::atomic<DWORD> portMode;
  uint64_t modelClass;
  char jobIdText[25];
  char endName[81];
  int sniffState;
  BYTE tail[LM_TAIL_SIZE];
  DWORD tailLength;
  BOOL tailHeld;
  // job path
  BOOL beganWithUel, stopScan, softCancel, dataPathUsed, portBusy, trailerSent;
  LONG oneByteTick;  // -1: none
  BOOL usbPartial;
  BYTE usbNextByte;
  DWORD usbRemaining;
  DWORD setJobCount;
  DWORD endCommand;  // what those calls say: last page ejected, or only sent when its end went unreported
  // The spooler's last WritePort of the job left bytes the port did not
  // take: at EndDocPort the job has not reached the printer whole.
  BOOL jobIncomplete;
  // The job's last bytes that the port took: how the job leaves the printer.
  BYTE dataEnd[LM_TAIL_SIZE];
  DWORD dataEndLength;
  // The lower port failed as a port that is gone (cable, connection);
  // nothing more is written to it until the next document opens.
  std::atomic<BOOL> portGone;
  DWORD silentSince;  // GetTickCount when the printer stopped answering, 0 while it answers
  HANDLE priorityThread;
  int savedPriority;
  BOOL prioritySaved;
  // port writes
  DWORD lastWriteError;
  BOOL writeRefused, ecpContinue, ecpSkipped, cancelConfirmed, resetRequested;
  LONG bufferFree;
  BYTE bufferUnit;
  signed char bufferUnitsFree;
  DWORD endTick;
  // ieee 1284 mode cache
  DWORD modeRead, modeWrite;
  BOOL modeKnown;
  // WCHAR port name follows
};

// ---- process-wide state (lmentry.cpp) ----
struct LmGlobals {
  HANDLE heap;
  CRITICAL_SECTION lock;
  LmPortContext *ports;
  PMONITORINIT init;
  DWORD osMajor, osMinor;
  DWORD waitingMask;
};
extern LmGlobals g_lm;

void *LmAlloc(size_t n);
void LmFree(void *p);
WCHAR *LmDupW(LPCWSTR s);
BOOL LmIsXpOrLater();
BOOL LmIsUsbName(LPCWSTR name);
BOOL LmIsComName(LPCWSTR name);
BOOL LmIsLptPort(const LmPortContext *c);
// Reads a DWORD from the monitor's registry root through MONITORREG.
BOOL LmReadMonitorDword(LPCWSTR valueName, DWORD *out);
BOOL LmOpenPortEx(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR portName, LPWSTR printerName, PHANDLE pHandle,
                  LPMONITOR2 lowerMonitor);
BOOL WINAPI LmClosePort(HANDLE hPort);
DWORD LmClassifyPort(LmPortContext *c);
// A handle that is one of the open contexts (under the global lock), else NULL.
LmPortContext *LmLookupContext(HANDLE h);

// ---- job start (lmjob.cpp) ----
BOOL WINAPI LmStartDocPort(HANDLE hPort, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
BOOL WINAPI LmWritePort(HANDLE hPort, LPBYTE buffer, DWORD size, LPDWORD pWritten);
uint16_t LmCrc16Arc(const BYTE *data, size_t n);
void LmMakeJobId(char text[25]);
void LmFormatJobId(char text[25], const char *computerName, size_t nameLength, DWORD tick);
#define LM_HDR_UEL 0x1u
#define LM_HDR_STATUS 0x2u
#define LM_HDR_JOB 0x4u
#define LM_HDR_ALL 0x7u
#define LM_TRL_LEADIN 0x1u
#define LM_TRL_UEL 0x2u  // a universal exit before the EOJ line
DWORD LmWriteJobHeader(char *text, DWORD request, const LmPortContext *c);
DWORD LmWriteJobTrailer(char *text, DWORD request, const LmPortContext *c, const char *name);
void LmSniffJobStart(LmPortContext *c, const BYTE *buffer, DWORD size);
// TRUE when a job's last bytes leave the printer reading PJL (a universal
// exit followed by PJL lines only).
BOOL LmDataEndsInPjl(const BYTE *data, DWORD n);
LmSentJob *LmAppendSentJob(LmPortContext *c, DWORD jobId, LmPrinterNode *node);
// The printer reported the job's end: the spooler hears its last page is out.
void LmCompleteSentJob(LmPortContext *c, LmSentJob *job);
// The job left the host whole, but its end was never reported: the spooler
// hears it was sent, not that it printed.
void LmGiveUpSentJob(LmPortContext *c, LmSentJob *job);
// Unlinks and frees the record after telling the spooler the command (0: nothing).
void LmEndSentJob(LmPortContext *c, LmSentJob *job, DWORD command);
void LmFreeSentJobs(LmPortContext *c);
// Whether sent jobs wait for their end report, read under the port lock.
BOOL LmSentJobsLeft(LmPortContext *c);
void LmResetJobFields(LmPortContext *c);
void LmNegotiate1284(LmPortContext *c, BOOL startDocForm);

// ---- port writes and end of job (lmwrite.cpp) ----
BOOL LmLowerStartDoc(LmPortContext *c, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
void LmSetReadTimeouts(LmPortContext *c);
// Reads that take only what has already come (noWait), or the port's own
// read time-outs again (those of USB or of LmSetReadTimeouts).
void LmSetNoWaitReads(LmPortContext *c, BOOL noWait);
BOOL LmOpenStatusDoc(LmPortContext *c);
void LmCloseStatusDoc(LmPortContext *c);
void LmLowerEndDoc(LmPortContext *c);
BOOL LmLowerWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten);
BOOL LmWriteWithPending(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten, BOOL keepOnFailure,
                        BOOL modelOnly);
BOOL LmParallelWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten);
BOOL LmEcpWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten);
BOOL LmUsbWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten);
BOOL LmPortIoctl(LmPortContext *c, DWORD controlId, LPWSTR valueName, LPWSTR input, DWORD inputSize,
                 LPWSTR output, DWORD outputSize, LPDWORD pReturned);
BOOL WINAPI LmEndDocPort(HANDLE hPort);
BOOL WINAPI LmReadPort(HANDLE hPort, LPBYTE buffer, DWORD size, LPDWORD pRead);
BOOL LmAbandonSentJobs(LmPortContext *c, BOOL cancel);
// A lower error that says the port itself is gone, not busy.
BOOL LmIsPortGoneError(DWORD error);
// Writes what the port has not taken yet, for at most limitMs; drops it
// when the port does not take it by then. The port mutex is held.
void LmFlushPending(LmPortContext *c, DWORD limitMs);
DWORD LmCountWaitingJobs(LmPortContext *c);
BOOL WINAPI LmGetPrinterDataFromPort(HANDLE hPort, DWORD controlId, LPWSTR valueName, LPWSTR input,
                                     DWORD inputSize, LPWSTR output, DWORD outputSize, LPDWORD pNeeded);

// ---- device ID (lmdevid.cpp) ----
// Reads the device ID through the lower monitor and sets JF_MODEL,
// JF_DEVICE_SILENT and modelClass and applies what the ID reports. Returns
// FALSE when no supported model answered.
BOOL LmQueryDeviceId(LmPortContext *c);
// The model class of an IEEE 1284 device ID (its two-byte length first),
// 0 for none; the MDL value is copied into mdl (NUL-terminated) when given.
uint64_t LmParseDeviceId(const BYTE *id, size_t n, char *mdl, size_t mdlSize);

// ---- status variables (lmstatus.cpp) ----
StatusVariable *LmNewStatusTable();
void LmFreeStatusTable(StatusVariable *t);
StatusVariable *LmFindStatusVariable(const char *name, StatusVariable *table, const LmPortContext *c, BOOL create);
BOOL LmSetStatusVariable(StatusVariable *row, const void *data, DWORD size, BOOL force);
DWORD LmPublishChangedStatus(LmPortContext *c);
DWORD LmPublishAllStatus(LmPortContext *c, LmPrinterNode *node);
// Sets a named value, marks it changed when stored, publishes; TRUE when stored.
BOOL LmSetAndPublish(LmPortContext *c, const char *name, const void *data, DWORD size);
void LmSetPrinterStatusWords(LmPortContext *c, DWORD w0, DWORD w1, DWORD w2);
void LmResetPrinterStatusOpen(LmPortContext *c);
void LmSetPrinterExtStatus(LmPortContext *c);
void LmSetPrintingBit(LmPortContext *c, BOOL on);
void LmSetJobStatusBits(LmPortContext *c, DWORD bits, BOOL set);
void LmClearJobStatus(LmPortContext *c);
void LmFillSendingJobInfo(LmPortContext *c);
void LmClearSendingJobInfo(LmPortContext *c);
void LmPublishPrinterQueue(LmPortContext *c, DWORD count);
void LmInitialStatusValues(LmPortContext *c);
void LmRefreshErrorValues(LmPortContext *c, BOOL mark);
void LmRefreshDisplayValues(LmPortContext *c, BOOL mark);
void LmPushPrinterStatus(LmPortContext *c, LmPrinterNode *node, const DWORD status[3]);
BOOL LmSetPortStatus(LmPortContext *c, const DWORD status[3]);
// The port-status change bits and PORT_INFO_3 values for a PrinterStatus.
DWORD LmPortStatusBits(const DWORD status[3]);
void LmPortStatusFor(const DWORD status[3], DWORD *dwStatus, DWORD *dwSeverity);

// ---- printer nodes and the status manager (lmmanager.cpp) ----
// Makes a node (and starts its notification thread) when none has the name.
// A new node of a suspended printer gets no publication at once.
LmPrinterNode *LmFindOrCreateNode(LmPortContext *c, LPCWSTR printerName, BOOL suspended = FALSE);
// Frees every node; the notification threads must have been stopped first.
void LmFreeNodes(LmPortContext *c);
// Stops the node's notification thread, then unlinks and frees it; called
// without the port lock held.
void LmReleaseNode(LmPortContext *c, LmPrinterNode *n);
LONG LmManagerUpdate(LmPrinterNode *n, const char *name, const void *data, DWORD size);
LONG LmManagerGet(LmPrinterNode *n, const char *name, void *data, DWORD size, DWORD *needed);
// A printer name or driver name that can stand as one registry key or
// inside an object name: no backslash, no control character.
BOOL LmNameIsSafe(LPCWSTR name);
