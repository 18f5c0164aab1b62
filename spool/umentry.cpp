// The spooler's user-mode driver hooks, the per-job context, the parser
// thread and the hand-off of the spooler's buffers to it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cddd.h"
#include "core/environ.h"
#include "core/logout.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "spool/spoolctx.h"
#include "spool/spoolint.h"
#include "win/winspool.h"

namespace {

// The mode the last job of this process read; a job whose printer has no
// value takes it.
LONG iThroughMode = 0;

bool validContext(const StreamJobContext* ctx) {
  if (!ctx) return false;
  DWORD sig;
  memcpy(&sig, ctx, sizeof sig);
  return sig == SJC_SIGNATURE;
}

bool threadEnded(const StreamJobContext* ctx) { return __atomic_load_n(&ctx->parserDone, __ATOMIC_SEQ_CST) != 0; }

bool forwarded(const StreamJobContext* ctx) { return ctx->throughMode == 1 || ctx->throughMode == 2; }

void copyName(WCHAR* dst, LPCWSTR src, size_t maxChars) {
  size_t i = 0;
  for (; src && src[i] && i < maxChars; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Releases the registration with the document monitor without running it.
int pxdm_Reset(HZDM h) {
  if (!h) return 6;
  UnInitializeDocMon(h);
  return 1;
}

void dropDocMon(StreamJobContext* ctx, bool execute) {
  HZDM h = ctx->docMonJob;
  if (!h) return;
  ctx->docMonJob = nullptr;
  if (execute)
    pxdm_Go(h);
  else
    pxdm_Reset(h);
}

// ---- The ring's two sides ------------------------------------------------

uint64_t ringHead(const StreamJobContext* ctx) { return __atomic_load_n(&ctx->ringHead, __ATOMIC_SEQ_CST); }
uint64_t ringTail(const StreamJobContext* ctx) { return __atomic_load_n(&ctx->ringTail, __ATOMIC_SEQ_CST); }

// A side that may sleep wakes only when the other says so (invariant 2).
void wake(LONG* waits, HANDLE event) {
  // Looked at first: a locked exchange per buffer costs more than the look.
  if (!__atomic_load_n(waits, __ATOMIC_SEQ_CST)) return;
  LONG one = 1;
  if (__atomic_compare_exchange_n(waits, &one, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) SetEvent(event);
}

// Sleeps until ready() holds; the flag tells the other side to wake us.
// asleep() runs once the flag is up.
template <class Ready, class Asleep>
void sleepUntil(LONG* waits, HANDLE event, Ready ready, Asleep asleep) {
  while (!ready()) {
    __atomic_store_n(waits, 1, __ATOMIC_SEQ_CST);
    asleep();
    if (!ready()) WaitForSingleObject(event, INFINITE);
    __atomic_store_n(waits, 0, __ATOMIC_SEQ_CST);
  }
}
template <class Ready>
void sleepUntil(LONG* waits, HANDLE event, Ready ready) {
  sleepUntil(waits, event, ready, [] {});
}

// Spooler side: the parser is woken when what waits for it is worth a
// wake-up, or when force (full ring, flush, end of input).
void wakeParser(StreamJobContext* ctx, bool force) {
  if (!__atomic_load_n(&ctx->readerWaits, __ATOMIC_SEQ_CST)) return;
  if (force || ringHead(ctx) - ringTail(ctx) >= SJC_RING_WAKE) wake(&ctx->readerWaits, ctx->dataReady);
}

// Parser side: the spooler sleeps on a full ring or for a drain.
void wakeSpooler(StreamJobContext* ctx) { wake(&ctx->writerWaits, ctx->dataConsumed); }

bool parserGone(const StreamJobContext* ctx) {
  return !SjcGood(ctx) || __atomic_load_n(&ctx->parserDone, __ATOMIC_SEQ_CST);
}

void postEndOfInput(StreamJobContext* ctx) {
  __atomic_store_n(&ctx->inputEnded, 1, __ATOMIC_SEQ_CST);
  wakeParser(ctx, true);
}

// Waits until the parser has taken every byte put so far and run every
// group it could (it sleeps for more), or is gone.
void drainRing(StreamJobContext* ctx) {
  if (!ctx->parserThread) return;
  if (ringHead(ctx) != ringTail(ctx)) wakeParser(ctx, true);
  sleepUntil(&ctx->writerWaits, ctx->dataConsumed, [ctx] {
    return parserGone(ctx) ||
           (ringHead(ctx) == ringTail(ctx) && __atomic_load_n(&ctx->readerWaits, __ATOMIC_SEQ_CST));
  });
}

// Copies the buffer into the ring, sleeping while it is full.
void putRing(StreamJobContext* ctx, const BYTE* p, DWORD count) {
  uint64_t head = ctx->ringHead;  // only this side writes it
  while (count && !parserGone(ctx)) {
    uint64_t room = SJC_RING_SIZE - (head - ringTail(ctx));
    if (room == 0) {
      wakeParser(ctx, true);
      sleepUntil(&ctx->writerWaits, ctx->dataConsumed,
                 [ctx, head] { return parserGone(ctx) || head - ringTail(ctx) < SJC_RING_SIZE; });
      continue;
    }
    DWORD at = static_cast<DWORD>(head % SJC_RING_SIZE);
    DWORD n = static_cast<DWORD>(std::min<uint64_t>({room, count, SJC_RING_SIZE - at}));
    memcpy(ctx->ring + at, p, n);
    p += n;
    count -= n;
    head += n;
    __atomic_store_n(&ctx->ringHead, head, __ATOMIC_SEQ_CST);
    wakeParser(ctx, false);
  }
}

// Through modes 1 and 2 on the spooler's thread: the bytes go to the output
// as the copy mode writes them, without a hand-off.
void forwardThrough(StreamJobContext* ctx, const BYTE* p, DWORD count) {
  if (ctx->throughMode != 1) return;
  if (PutData(ctx, p, count) < 0 && jobOutput_isWritable(ctx) && !SjcAborted(ctx)) SjcFail(ctx);
}

void releaseContext(StreamJobContext* ctx) {
  const XLStageOps* st = SjcStages(ctx);
  if ((ctx->colorState || ctx->cgsState) && st->abort) st->abort(ctx);
  if (ctx->jobData) jobOutput_disable(ctx);
  dropDocMon(ctx, false);
  XLDataListFree(ctx, &ctx->linkedImages);
  std::free(ctx->jclBlock);
  if (ctx->heap) HeapDestroy(ctx->heap);
  if (ctx->dataReady) CloseHandle(ctx->dataReady);
  if (ctx->dataConsumed) CloseHandle(ctx->dataConsumed);
  if (ctx->parserThread) CloseHandle(ctx->parserThread);
  std::free(ctx->ring);
  DeleteCriticalSection(&ctx->devmodeLock);
  DeleteCriticalSection(&ctx->throughLock);
  std::free(ctx);
}

LONG readThroughMode(StreamJobContext* ctx) {
  DWORD type = 0, value = 0, needed = 0;
  DWORD rc = GetPrinterDataW(ctx->printer, const_cast<LPWSTR>(u"UmThroughMode"), &type,
                             reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
  if (rc == ERROR_SUCCESS && needed == sizeof value) {
    __atomic_store_n(&iThroughMode, static_cast<LONG>(value), __ATOMIC_RELAXED);
    return static_cast<LONG>(value);
  }
  return __atomic_load_n(&iThroughMode, __ATOMIC_RELAXED);
}

// The end of input in modes 1 to 6: the last bytes go out, and a printer
// that refuses them fails the job; an aborted job's buffered bytes are
// dropped, not flushed.
void closeThrough(StreamJobContext* ctx) {
  bool writable = jobOutput_isWritable(ctx) != 0;
  bool aborted = SjcAborted(ctx);
  if (jobOutput_close(ctx, aborted ? FALSE : TRUE) < 0 && writable && !aborted) SjcFail(ctx);
  jobOutput_disable(ctx);
}

// Posts the end of input and waits until the job has done with it. Modes 1
// and 2 have no parser thread: their end runs here, as the parser's would.
void finishInput(StreamJobContext* ctx) {
  postEndOfInput(ctx);
  if (ctx->parserThread) {
    WaitForSingleObject(ctx->parserThread, INFINITE);
    return;
  }
  // An abort from another thread meets a write in progress here: the
  // output closes once that write is done (invariant 5). The forward's side
  // of the fence is free; this side pays it.
  EnterCriticalSection(&ctx->throughLock);
  FlushProcessWriteBuffers();
  sleepUntil(
      &ctx->finisherWaits, ctx->dataConsumed,
      [ctx] { return __atomic_load_n(&ctx->forwarding, __ATOMIC_ACQUIRE) == 0; },
      [] { FlushProcessWriteBuffers(); });
  if (!threadEnded(ctx)) {
    dropDocMon(ctx, SjcGood(ctx) && !SjcAborted(ctx));
    if (SjcGood(ctx))
      closeThrough(ctx);
    else
      jobOutput_disable(ctx);
    __atomic_store_n(&ctx->parserDone, 1, __ATOMIC_SEQ_CST);
  }
  LeaveCriticalSection(&ctx->throughLock);
}

// The job's mode, read once before its first buffer: the spooler's thread
// must know it to forward modes 1 and 2 itself. A mode above 0 opens the
// output at once; above 6 the stream is then processed as in mode 0.
void startThroughMode(StreamJobContext* ctx) {
  LONG mode = readThroughMode(ctx);
  if (mode < 0) mode = 0;
  ctx->openedMode = mode;
  ctx->throughMode = mode > 6 ? 0 : mode;
  if (mode > 0) {
    jobOutput_enable(ctx);
    jobOutput_open(ctx, ctx->printer, u"test doc");
  }
}

DWORD WINAPI Parser(LPVOID param) {
  auto* ctx = static_cast<StreamJobContext*>(param);
  const LONG mode = ctx->openedMode;
  switch (mode) {
    case 5:
    case 6:
      XLParseTags(ctx, mode == 5);
      break;
    default:
      // 0, 3, 4 and every value nothing writes: grouped, and above 6
      // processed as 0.
      XLParseGroups(ctx);
      break;
  }
  if (mode >= 1 && mode <= 6) closeThrough(ctx);
  if (mode == 0 || mode == 3 || mode == 4 || mode > 6) {
    const XLStageOps* st = SjcStages(ctx);
    if (st->exitColor) st->exitColor(ctx);
    if (st->exitCgs) st->exitCgs(ctx);
  }
  // A spooler still waiting for room or a drain is released.
  __atomic_store_n(&ctx->parserDone, 1, __ATOMIC_SEQ_CST);
  wakeSpooler(ctx);
  return 0;
}

}  // namespace

void SjcFail(StreamJobContext* ctx) { __atomic_store_n(&ctx->jobGood, 0, __ATOMIC_SEQ_CST); }

const XLStageOps* SjcStages(const StreamJobContext* ctx) {
  return ctx->stages ? ctx->stages : XLStages_Neutral();
}

// ---- Hand-off -------------------------------------------------------------

namespace {

DWORD refuseInput(StreamJobContext* ctx) {
  dropDocMon(ctx, false);
  jobOutput_disable(ctx);
  wakeSpooler(ctx);
  return 0;
}

}  // namespace

DWORD GetData(StreamJobContext* ctx, BYTE* destination, DWORD count) {
  if (!SjcGood(ctx)) return refuseInput(ctx);
  DWORD got = 0;
  uint64_t tail = ctx->ringTail;  // only this side writes it
  while (got < count) {
    if (SjcAborted(ctx)) {
      dropDocMon(ctx, false);
      // What the aborted job still had in the ring goes nowhere.
      if (__atomic_load_n(&ctx->inputEnded, __ATOMIC_SEQ_CST)) break;
    }
    uint64_t filled = ringHead(ctx) - tail;
    if (filled == 0) {
      if (__atomic_load_n(&ctx->inputEnded, __ATOMIC_SEQ_CST) && ringHead(ctx) == tail) {
        dropDocMon(ctx, true);
        break;
      }
      // A spooler draining the ring learns that everything has run.
      sleepUntil(
          &ctx->readerWaits, ctx->dataReady,
          [ctx, tail] { return ringHead(ctx) != tail || __atomic_load_n(&ctx->inputEnded, __ATOMIC_SEQ_CST); },
          [ctx] { wakeSpooler(ctx); });
      if (!SjcGood(ctx)) return refuseInput(ctx);
      continue;
    }
    DWORD at = static_cast<DWORD>(tail % SJC_RING_SIZE);
    DWORD n = static_cast<DWORD>(std::min<uint64_t>({filled, count - got, SJC_RING_SIZE - at}));
    memcpy(destination + got, ctx->ring + at, n);
    got += n;
    const uint64_t before = tail;
    tail += n;
    __atomic_store_n(&ctx->ringTail, tail, __ATOMIC_SEQ_CST);
    // The spooler sleeps only on a full ring or for a drain: it is told each
    // time another quarter of the ring has come free and when it is empty.
    if (filled == n || before / SJC_RING_ROOM != tail / SJC_RING_ROOM) wakeSpooler(ctx);
  }
  return got;
}

LONG PutData(StreamJobContext* ctx, const BYTE* bytes, DWORD count) {
  if (SjcAborted(ctx)) return -1;
  if (jobOutput_spool_write(ctx, bytes, count) < 0) return -1;
  return static_cast<LONG>(count);
}

BOOL DataAvail(StreamJobContext* ctx, const BYTE* buffer, DWORD count, DWORD* written) {
  if (forwarded(ctx)) {
    // Invariant 5 without a locked instruction per buffer: the end of input
    // orders these plain stores against its own with a process-wide fence.
    __atomic_store_n(&ctx->forwarding, 1, __ATOMIC_RELAXED);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    if (!__atomic_load_n(&ctx->inputEnded, __ATOMIC_ACQUIRE)) forwardThrough(ctx, buffer, count);
    __atomic_store_n(&ctx->forwarding, 0, __ATOMIC_RELEASE);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    if (__atomic_load_n(&ctx->finisherWaits, __ATOMIC_RELAXED)) wake(&ctx->finisherWaits, ctx->dataConsumed);
  } else {
    putRing(ctx, buffer, count);
  }
  BOOL good = SjcGood(ctx) ? TRUE : FALSE;
  if (written) *written = good ? count : 0;
  return good;
}

// ---- Workers ----------------------------------------------------------------

static HANDLE StartJob(HANDLE printer, DWORD jobId, bool needModel) {
  auto* ctx = static_cast<StreamJobContext*>(std::calloc(1, sizeof(StreamJobContext)));
  if (!ctx) return nullptr;
  InitializeCriticalSection(&ctx->devmodeLock);
  InitializeCriticalSection(&ctx->throughLock);
  ctx->signature = SJC_SIGNATURE;
  ctx->printer = printer;
  ctx->jobId = jobId;
  ctx->state = SJC_STATE_CREATED;
  ctx->stages = XLStages_Default();
  ctx->heap = HeapCreate(0, 1, 0);
  if (!ctx->heap) {
    releaseContext(ctx);
    return nullptr;
  }
  if (LPBYTE info = MyGetPrinter(printer, 2)) {
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info);
    copyName(ctx->portName, pi->pPortName, 259);
    copyName(ctx->printerName, pi->pPrinterName, 255);
    GlobalFree(info);
  }
  ctx->dataReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ctx->dataConsumed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!ctx->dataReady || !ctx->dataConsumed) {
    releaseContext(ctx);
    return nullptr;
  }
  ctx->jobGood = 1;
  PFINFO f = cddd_Open(printer);
  if (!f && needModel) {
    releaseContext(ctx);
    return nullptr;
  }
  if (f) {
    pd_GetPrinterData(printer, ctx->printerData, f);
    LPWSTR root = nullptr;
    if (ddd_GetPrinterInfo_orderedString(f->main, 30, 0, &root) == 0 && root) TFReg_SetRegRoot(root);
    std::free(root);
    cddd_Close(f);
  }
  startThroughMode(ctx);
  // Modes 1 and 2 hand nothing over and parse nothing (invariant 5).
  if (forwarded(ctx)) return ctx;
  ctx->ring = static_cast<BYTE*>(std::malloc(SJC_RING_SIZE));
  if (ctx->ring) ctx->parserThread = CreateThread(nullptr, 0, Parser, ctx, 0, nullptr);
  if (!ctx->parserThread) {
    releaseContext(ctx);
    return nullptr;
  }
  return ctx;
}

static HANDLE DDI_DrvSplStartDoc(HANDLE printer, DWORD jobId) { return StartJob(printer, jobId, true); }

HANDLE SpoolStartJobWithoutModel(HANDLE printer, DWORD jobId) { return StartJob(printer, jobId, false); }

static BOOL DDI_DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD count, PDWORD written) {
  if (written) *written = 0;
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!SjcGood(ctx) || threadEnded(ctx)) return FALSE;
  if (!buffer && count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (count == 0) return TRUE;
  return DataAvail(ctx, static_cast<const BYTE*>(buffer), count, written);
}

static BOOL DDI_DrvSplEndDoc(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return TRUE;
  __atomic_or_fetch(&ctx->state, SJC_STATE_ENDDOC, __ATOMIC_SEQ_CST);
  // No more input comes: the parser finishes the job's last group and its
  // output now, so that a failure there is the document's result.
  finishInput(ctx);
  return SjcGood(ctx) ? TRUE : FALSE;
}

static void DDI_DrvSplClose(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return;
  finishInput(ctx);
  ctx->signature = 0;
  releaseContext(ctx);
}

static BOOL DDI_DrvSplStartPage(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return TRUE;
  // The job-start copy needs the settings records handed over so far: the
  // parser runs them first, and a page's records have run by its start.
  drainRing(ctx);
  EnterCriticalSection(&ctx->devmodeLock);
  if (ctx->startPageCount++ == 0) memcpy(ctx->jobStartDevmode, ctx->devmode, VRD_FULL_SIZE);
  LeaveCriticalSection(&ctx->devmodeLock);
  return TRUE;
}

static BOOL DDI_DrvSplEndPage(HANDLE) { return TRUE; }

static void DDI_DrvSplAbort(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return;
  __atomic_or_fetch(&ctx->state, SJC_STATE_ABORTED, __ATOMIC_SEQ_CST);
  // The parser may be freeing the job output right now (a job gone bad
  // drops it in GetData): it ends before the output is looked at here.
  finishInput(ctx);
  if (!jobOutput_isOpened(ctx)) return;
  const XLStageOps* st = SjcStages(ctx);
  if (st->abort) st->abort(ctx);
  std::free(ctx->jclBlock);
  ctx->jclBlock = nullptr;
  ctx->jclBlockSize = 0;
  jobOutput_close(ctx, FALSE);
  jobOutput_disable(ctx);
}

// ---- Exports ----------------------------------------------------------------

extern "C" {

DRVEXPORT HANDLE WINAPI DrvSplStartDoc(HANDLE printer, DWORD jobId) {
  Logout_InDDIFunctionTraceLog(u"DrvSplStartDoc");
  HANDLE h = DDI_DrvSplStartDoc(printer, jobId);
  Logout_OutDDIFunctionTraceLog(u"DrvSplStartDoc RetValue = 0x%08X",
                                static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h)));
  return h;
}

DRVEXPORT BOOL WINAPI DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD count,
                                                                     PDWORD written) {
  Logout_InDDIFunctionTraceLog(u"DrvSplWritePrinter");
  BOOL r = DDI_DrvSplWritePrinter(job, buffer, count, written);
  Logout_OutDDIFunctionTraceLog(u"DrvSplWritePrinter RetValue = %d", r);
  return r;
}

DRVEXPORT BOOL WINAPI DrvSplEndDoc(HANDLE job) {
  Logout_InDDIFunctionTraceLog(u"DrvSplEndDoc");
  BOOL r = DDI_DrvSplEndDoc(job);
  Logout_OutDDIFunctionTraceLog(u"DrvSplEndDoc");
  return r;
}

DRVEXPORT void WINAPI DrvSplClose(HANDLE job) {
  Logout_InDDIFunctionTraceLog(u"DrvSplClose");
  DDI_DrvSplClose(job);
  Logout_OutDDIFunctionTraceLog(u"DrvSplClose");
}

DRVEXPORT BOOL WINAPI DrvSplStartPage(HANDLE job) {
  Logout_InDDIFunctionTraceLog(u"DrvSplStartPage");
  BOOL r = DDI_DrvSplStartPage(job);
  Logout_OutDDIFunctionTraceLog(u"DrvSplStartPage RetValue = %d", r);
  return r;
}

DRVEXPORT BOOL WINAPI DrvSplEndPage(HANDLE job) {
  Logout_InDDIFunctionTraceLog(u"DrvSplEndPage");
  BOOL r = DDI_DrvSplEndPage(job);
  Logout_OutDDIFunctionTraceLog(u"DrvSplEndPage RetValue = %d", r);
  return r;
}

DRVEXPORT void WINAPI DrvSplAbort(HANDLE job) {
  Logout_InDDIFunctionTraceLog(u"DrvSplAbort");
  DDI_DrvSplAbort(job);
  Logout_OutDDIFunctionTraceLog(u"DrvSplAbort");
}

}  // extern "C"
