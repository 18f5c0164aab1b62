// The language monitor's back channel: the PJL reply parser, the device ID's
// fields and its Base64 status block, the installed-option values answered
// as "LM_" printer data, the control requests by value name and the polling
// thread.
//
// The parsers and decoders here are pure (no port, no heap, no lock) so
// that they can be fuzzed and tested on their own; the functions that take
// an LmPortContext apply their results to the port's status variables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "langmon/lmport.h"

// ===================== status block =====================

#define LM_STS_TEXT 60
#define LM_STS_BYTES 45

// The 45-byte status block, fields in host order.
//   off size  field
//    0   4    code (bits 8-11 class, 0-7 index)
//    4   2    hwError        6  2  hwDetail
//    8   1    jobIndicator   9  1  memory32 (units of 32 MB)
//   10   2    cover (bit 0 set: closed)
//   12   8    toner[4]      20  2  drum
//   22   1    cru2          23  1  units
//   24  10    tray[5] (slots 2001, 1, 2, 3, 4)
//   34   2    feed          36  2  options
//   38   4    error         42  1  bufferUnit  43 1 bufferUnitsFree  44 1 spare
struct LmStatusBlock {
  DWORD code;
  WORD hwError, hwDetail;
  BYTE jobIndicator, memory32;
  WORD cover;
  WORD toner[4];
  WORD drum;
  BYTE cru2, units;
  WORD tray[5];
  WORD feed, options;
  DWORD error;
  BYTE bufferUnit, bufferUnitsFree, spare;
};

// TRUE when text[0..n) is exactly 60 characters of the standard Base64
// alphabet ("=" counts as 0) and so gives the 45 bytes of a block.
BOOL LmDecodeStatusBlock(const char *text, size_t n, LmStatusBlock *block);
// The 45 raw (big-endian) bytes of a block, for tests and the simulated printer.
void LmPackStatusBlock(const LmStatusBlock *block, BYTE raw[LM_STS_BYTES]);
// Base64 of the 45 bytes: 60 characters and a NUL.
void LmEncodeStatusBlock(const BYTE raw[LM_STS_BYTES], char text[LM_STS_TEXT + 1]);

// A 12-byte PrinterBinConfig entry.
//   0 WORD tray  2 WORD capacity class  4 WORD size number  6 BYTE level
//   7 BYTE media  8 DWORD 0
struct LmBinEntry {
  WORD tray, capacity, size;
  BYTE level, media;
  DWORD zero;
};
static_assert(sizeof(LmBinEntry) == 12);
// An 8-byte PrinterOptConfig entry: option kind, option ID, extra value.
struct LmOptEntry {
  WORD kind, id;
  DWORD extra;
};
static_assert(sizeof(LmOptEntry) == 8);

#define LM_TRAY_SLOTS 5

// What one status block says, before the job state of the port is applied.
struct LmBlockEval {
  DWORD mappedState;  // from the status code alone
  DWORD state;        // after the cover, jam, supplies and feeder rules
  DWORD memoryKb, memoryMb;  // 0: byte 9 was 0
  DWORD coverOpen;
  BYTE tonerRemain[4], cruRemain[4];
  DWORD paperJam;
  DWORD binCount;
  LmBinEntry bins[LM_TRAY_SLOTS];
  DWORD trayList[LM_TRAY_SLOTS][8];  // the installed-option tray records
  BOOL hardDisk, option3001, ramDisk;
  BYTE supplies[4], periodic[4];
  BOOL hwErrorSet;
  DWORD hwError;
  BYTE bufferUnit, bufferUnitsFree;
  DWORD bufferFree;
  BOOL feederKnown;
  DWORD currentFeeder;
  BYTE noPaper2[8];
  BOOL drumWorse;  // the drum's supply priority is below every toner's
};
// Evaluates a block; the feeder values only when sent jobs are queued.
void LmEvalStatusBlock(const LmStatusBlock *block, BOOL sentJobsQueued, LmBlockEval *out);
// The printer state of a status code alone.
DWORD LmStateOfCode(DWORD code);
// PrinterStatus words and icon of a printer state; FALSE when it has no row.
BOOL LmPrinterStatusOfState(DWORD state, DWORD words[3], DWORD *icon);
// Paper code and dimensions (0.1 mm) of a size number; FALSE when unknown.
BOOL LmPaperOfSize(WORD sizeNumber, DWORD *paperCode, LONG *dim1, LONG *dim2);

// ===================== device ID fields =====================

// Where the fields of a device ID text stand (pointers into the text,
// lengths up to the field's ";" or the text's end).
struct LmDeviceIdFields {
  const char *mfg, *mdl, *cmd, *sts;
  size_t mfgLen, mdlLen, cmdLen, stsLen;
};
// Walks "KEY:value;" fields of text[0..n); never reads past n.
void LmScanDeviceId(const char *text, size_t n, LmDeviceIdFields *f);
// TRUE when the text, up to 256 trailing spaces ignored, ends with ";".
BOOL LmDeviceIdComplete(const char *text, size_t n);
// EmulationInfo of a CMD value: a count and the codes, ascending; returns
// the bytes written into out (at most 4 + 4 x 2).
DWORD LmEmulationInfo(const char *cmd, size_t n, DWORD out[3]);
// A string value cut to 31 characters and NUL-padded to 32 bytes.
void LmCopyField32(char dst[32], const char *src, size_t n);
// One row of the model table: a printer's MDL, a driver's name, the class.
struct LmModelRow {
  const char *mdl;
  const char16_t *driver;
  uint64_t modelClass;
};
const LmModelRow *LmModelTable(size_t *count);
// The model class of an MDL value, 0 when no row of the model table names it.
uint64_t LmModelClassOf(const char *mdl, size_t n);
// The model class of a printer's driver name, 0 when no row names it.
uint64_t LmModelClassOfDriver(const WCHAR *driver);

// ===================== PJL reply parser =====================

#define LM_PJL_READ_MAX 1024
// What is kept of a reply that has not completed. A printer that streams
// without form feeds loses what lies beyond, and parsing picks up again at
// the next reply header.
#define LM_PJL_KEEP_MAX 8192

enum LmPjlEventKind {
  LPE_DISPLAY = 1,    // data: 132-byte PrinterDisplay value
  LPE_JOB_START,      // START
  LPE_JOB_END,        // END
  LPE_JOB_NAME,       // text: the 24 characters of the name
  LPE_JOB_ID,         // a: the spooler job ID of an "MSJOB n" name
  LPE_PAGE,           // a: page number of a USTATUS PAGE reply
  LPE_COLORPAGE,      // a
  LPE_COVERAGE,       // a: the colour letter, b: the value
  LPE_BWPAGE,         // a
  LPE_CANCELED,       // a: 1 for "HOST_CALCELED", 0 for no value
  LPE_PAGECOUNT,      // a
  LPE_SERVICETAG,     // text: 7 characters
  LPE_CONFIG_BEGIN,   // INFO CONFIG reply starts
  LPE_CONFIG_INTRAY,  // a: tray, b: size class (2 or 3)
  LPE_CONFIG_DUPLEX,
  LPE_CONFIG_OUTTRAY2,
  LPE_VARIABLE,       // text: status variable name, a: value
  LPE_REPLY_DONE,     // a: the reply's header row (index into the top-level table)
  LPE_REPLY_DROPPED,  // an incomplete reply given up
};

struct LmPjlEvent {
  int kind;
  DWORD a, b;
  const char *text;
  size_t textLen;
  const BYTE *data;
};

struct LmPjlSink {
  void *user;
  void (*event)(void *user, const LmPjlEvent *e, BOOL publish);
};

struct LmPjlParser {
  int currentRow;  // index into the top-level table, -1 none
  int lastResult;  // 5 complete, 6 in progress
  BOOL skipping;   // skipping an unknown reply to its form feed
  BOOL resync;     // the kept rest overflowed: also stop at the next "@PJL" line
  BOOL inquireMode;
  BOOL seenTwice;
  BOOL heldValid;
  DWORD heldLength;
  DWORD partialLength;
  char held[LM_PJL_KEEP_MAX];
  char partial[LM_PJL_KEEP_MAX];
  char work[LM_PJL_KEEP_MAX + LM_PJL_READ_MAX + 1];
};

void LmPjlReset(LmPjlParser *p);  // everything, the kept rest too
// Parses one reply from text[*cursor..n): 0 done (go on at *cursor),
// 1 the rest from *cursor is incomplete, 2 stop.
int LmDispatchReply(LmPjlParser *p, const char *text, size_t n, size_t *cursor, const LmPjlSink *sink,
                    BOOL publish);
// Parses newly read bytes after what was kept, keeping an incomplete rest.
void LmPjlFeed(LmPjlParser *p, const BYTE *bytes, size_t n, const LmPjlSink *sink, BOOL publish);
// PrinterDisplay (132 bytes) of a DISPLAY value's UTF-8 text.
void LmBuildDisplay(const char *utf8, size_t n, BYTE out[132]);

// ===================== per-port state of the back channel =====================

struct LmPreparedJob {
  BOOL active;
  DWORD flags;  // SVF_JOB_START, SVF_JOB_END, 0x2 valid
  BYTE info[320];
};

struct LmPageCounters {
  DWORD colorPages, bwPages;
  uint64_t sumC, sumM, sumY, sumK;
  DWORD lastC, lastM, lastY, lastK, lastColorPages;
  BOOL skipCoverage;
};

struct LmReportedJob {
  BYTE info[320];
  DWORD flags;
  LmReportedJob *next;
};

// The installed-option values of the port ("LM_" printer data).
struct LmOptionValues {
  BOOL haveBlock;
  DWORD stamp;  // GetTickCount of the last accepted block
  char sysName[32];
  DWORD memoryKb, memoryMb;
  WORD hardDisk, ramDisk, duplex;
  DWORD trayCount;
  DWORD trays[LM_TRAY_SLOTS][8];
};

struct LmNotify;

struct LmBackState {
  LmPjlParser parser;
  LmPreparedJob prepared;
  LmPageCounters pages;
  DWORD lastPageNumber;
  LmReportedJob *reportedJobs;
  LmOptionValues options;
  char serviceTagText[8];
  DWORD serviceTagStatus;
  BOOL serviceTagWanted;
  BOOL serviceTagRunning;
  // polling controls
  // Set by the job path and the notification threads, read by the poller.
  std::atomic<BOOL> suspendRequested, wakeRequested, jobStarted, wakeTimer, ustatusOffPending;
  DWORD wakeStart;
  DWORD cancelBlocks;  // status blocks in a row that say "cancelled" while jobs wait
  BOOL drumWorse;      // the last block rated the drum below every toner
  DWORD passes;
  // Counts every request for polling, under the port lock: a polling thread
  // ends only when none came since it decided to.
  DWORD pollRequests;
  LmNotify *notify;  // the notification threads of the port's nodes
};

// The port's own state, made on first use; freed by LmBackRelease.
LmBackState *LmBackOf(LmPortContext *c);
void LmBackRelease(LmPortContext *c);

// ---- small port helpers (lmpoll_state.cpp) ----
// Stores a status value (under the port lock held by the caller) and marks
// it changed; TRUE when stored.
BOOL LmStoreStatus(LmPortContext *c, const char *name, const void *data, DWORD size);
// PrinterStatus words; FALSE (and zeros) when there is no value yet.
BOOL LmReadPrinterStatus(LmPortContext *c, DWORD w[3]);
// Pushes the current PrinterStatus as port status for every printer node.
void LmPushStatusToNodes(LmPortContext *c);
// The port mutex, not taken on network ports; TRUE when held (or not needed).
BOOL LmTakePortMutex(LmPortContext *c);
void LmGivePortMutex(LmPortContext *c);

// ---- applying to the port (lmstsblk_apply.cpp, lmpjl_apply.cpp) ----
// Applies the fields of a device ID read for a supported model (or, when
// supported is FALSE, only the manufacturer and model); id is the answer of
// IOCTL_PAR_QUERY_DEVICE_ID (two length bytes, then the text), got the
// bytes returned.
void LmApplyDeviceId(LmPortContext *c, const BYTE *id, DWORD got, BOOL supported);
// TRUE when a status variable changed.
BOOL LmApplyStatusBlock(const LmStatusBlock *block, LmPortContext *c);
// Adds (or replaces) or removes the PrinterOptConfig entry id/id.
void LmSetOption(LmPortContext *c, WORD id, DWORD extra, BOOL present);
// Reads and parses what the back channel holds; FALSE only when it cannot be opened.
BOOL LmReadReplies(LmPortContext *c, BOOL publish);
// The 100 ms pause after the printer reports a job's end (see lmpjl_apply.cpp).
void LmPauseAfterJobEnd(LmPortContext *c);
void LmDrainBackChannel(BOOL wait, LmPortContext *c);
void LmResetPageCounters(LmPortContext *c);
void LmFreeReportedJobs(LmPortContext *c);

// ---- requests by value name (lmportdata.cpp) ----
// Answers GetPrinterDataFromPort with controlId 0. Always FALSE, with the
// last error 122 (needed size in *pNeeded) or 87.
BOOL LmPortDataByName(LmPortContext *c, LPCWSTR valueName, LPWSTR output, DWORD outputSize, LPDWORD pNeeded);
// Option-value answer over a port's values, without the refresh.
BOOL LmAnswerOptionValue(const LmOptionValues *v, BOOL silent, const char *name, BYTE *out, DWORD outSize,
                         LPDWORD pNeeded);
// TRUE when the option values must be read again at tick now.
BOOL LmOptionStampStale(const LmOptionValues *v, DWORD now);

LONG LmRefreshStatus(LPCWSTR printerName, LmPortContext *c);
// Control ID 7 on a USB port whose last write was refused: hands the last
// bytes of the job down again every 4 s, the port mutex released between,
// until the port takes them, the write was cancelled or the printer is silent.
// Called with the port mutex held (or tried for).
void LmUsbCancelWait(LmPortContext *c);
// Fills size bytes: the tag and NULs, or zeros; sets serviceTagStatus.
void LmQueryServiceTag(LmPortContext *c, BYTE *buffer, DWORD size);

// ---- polling (lmpoll.cpp) ----
// The stop rule: TRUE while polling is to go on. May change the controls.
BOOL LmPollingGoesOn(LmPortContext *c, LmBackState *s, DWORD now);
// How long the polling thread waits after a cycle that took cycleMs.
DWORD LmPollWaitMs(BOOL jobActive, BOOL sentQueued, DWORD cycleMs);
BOOL LmStartPollingThread(LmPortContext *c);
// Sets the request flag (when given) and counts the request under the port
// lock, then starts a polling thread unless one runs; a thread that is
// ending goes on for it instead of clearing it.
BOOL LmRequestPolling(LmPortContext *c, std::atomic<BOOL> *flag);
// A job started on the port: it keeps polling going until it is done.
void LmPollingJobStarted(LmPortContext *c);
void LmReconcilePrinterNodes(LmPortContext *c);
// The node's notification thread (one per node; TRUE when it runs).
BOOL LmStartNotificationThread(LmPortContext *c, LmPrinterNode *node);
// Stops and joins the notification threads of one node, or of all nodes
// when node is NULL; to be called before nodes are freed.
void LmStopNotificationThreads(LmPortContext *c, LmPrinterNode *node);
void LmRebindStatusManagers(LmPortContext *c);
void LmPollCycle(LmPortContext *c);
void LmUstatusOff(LmPortContext *c);
void LmPortReset(LmPortContext *c);
