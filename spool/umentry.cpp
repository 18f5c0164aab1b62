// The spooler's user-mode driver hooks, the per-job context, the parser
// thread and the hand-off of the spooler's buffers to it.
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

bool threadEnded(const StreamJobContext* ctx) {
  return !ctx->parserThread || WaitForSingleObject(ctx->parserThread, 0) == WAIT_OBJECT_0;
}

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

void postEndOfInput(StreamJobContext* ctx) {
  ctx->bytesLeft = -1;
  SetEvent(ctx->dataReady);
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
  DeleteCriticalSection(&ctx->devmodeLock);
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

void copyThrough(StreamJobContext* ctx, bool write) {
  BYTE piece[1024];
  for (;;) {
    DWORD n = GetData(ctx, piece, sizeof piece);
    if (n && write && PutData(ctx, piece, n) < 0 && jobOutput_isWritable(ctx) && !(ctx->state & SJC_STATE_ABORTED))
      SjcFail(ctx);
    if (n < sizeof piece) break;
  }
}

DWORD WINAPI Parser(LPVOID param) {
  auto* ctx = static_cast<StreamJobContext*>(param);
  LONG mode = readThroughMode(ctx);
  if (mode < 0) mode = 0;
  ctx->throughMode = mode;
  if (mode > 0) {
    jobOutput_enable(ctx);
    jobOutput_open(ctx, ctx->printer, u"test doc");
  }
  switch (mode) {
    case 1:
    case 2:
      copyThrough(ctx, mode == 1);
      break;
    case 5:
    case 6:
      XLParseTags(ctx, mode == 5);
      break;
    default:
      // 0, 3, 4 and every value nothing writes: grouped, and above 6
      // processed as 0.
      if (mode > 6) ctx->throughMode = 0;
      XLParseGroups(ctx);
      break;
  }
  if (mode >= 1 && mode <= 6) {
    // The last bytes go out here: a printer that refuses them fails the job.
    bool writable = jobOutput_isWritable(ctx) != 0;
    if (jobOutput_close(ctx, TRUE) < 0 && writable && !(ctx->state & SJC_STATE_ABORTED)) SjcFail(ctx);
    jobOutput_disable(ctx);
  }
  if (mode == 0 || mode == 3 || mode == 4 || mode > 6) {
    const XLStageOps* st = SjcStages(ctx);
    if (st->exitColor) st->exitColor(ctx);
    if (st->exitCgs) st->exitCgs(ctx);
  }
  if (!SjcGood(ctx)) SetEvent(ctx->dataConsumed);
  return 0;
}

}  // namespace

void SjcFail(StreamJobContext* ctx) { __atomic_store_n(&ctx->jobGood, 0, __ATOMIC_SEQ_CST); }

const XLStageOps* SjcStages(const StreamJobContext* ctx) {
  return ctx->stages ? ctx->stages : XLStages_Neutral();
}

// ---- Hand-off -------------------------------------------------------------

DWORD GetData(StreamJobContext* ctx, BYTE* destination, DWORD count) {
  if (!SjcGood(ctx)) {
    dropDocMon(ctx, false);
    jobOutput_disable(ctx);
    SetEvent(ctx->dataConsumed);
    return 0;
  }
  DWORD got = 0;
  while (got < count) {
    if (!ctx->bufferTaken) {
      WaitForSingleObject(ctx->dataReady, INFINITE);
      ctx->bufferTaken = 1;
    }
    if (ctx->state & SJC_STATE_ABORTED) dropDocMon(ctx, false);
    if (ctx->bytesLeft < 0) {
      dropDocMon(ctx, true);
      break;
    }
    DWORD n = count - got;
    if (static_cast<DWORD>(ctx->bytesLeft) < n) n = static_cast<DWORD>(ctx->bytesLeft);
    if (n) memcpy(destination + got, ctx->input, n);
    ctx->input += n;
    ctx->bytesLeft -= static_cast<LONG>(n);
    got += n;
    if (ctx->bytesLeft == 0) {
      ctx->bufferTaken = 0;
      SetEvent(ctx->dataConsumed);
    }
  }
  return got;
}

LONG PutData(StreamJobContext* ctx, const BYTE* bytes, DWORD count) {
  if (ctx->state & SJC_STATE_ABORTED) return -1;
  if (jobOutput_spool_write(ctx, bytes, count) < 0) return -1;
  return static_cast<LONG>(count);
}

BOOL DataAvail(StreamJobContext* ctx, const BYTE* buffer, DWORD count, DWORD* written) {
  // Larger buffers are posted in parts: bytesLeft is signed 32-bit.
  DWORD done = 0;
  while (done < count && SjcGood(ctx)) {
    DWORD part = count - done;
    if (part > 0x40000000u) part = 0x40000000u;
    ctx->input = buffer + done;
    ctx->bytesLeft = static_cast<LONG>(part);
    SetEvent(ctx->dataReady);
    WaitForSingleObject(ctx->dataConsumed, INFINITE);
    done += part;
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
  ctx->parserThread = CreateThread(nullptr, 0, Parser, ctx, 0, nullptr);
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
  ctx->state |= SJC_STATE_ENDDOC;
  // No more input comes: the parser finishes the job's last group and its
  // output now, so that a failure there is the document's result.
  postEndOfInput(ctx);
  WaitForSingleObject(ctx->parserThread, INFINITE);
  return SjcGood(ctx) ? TRUE : FALSE;
}

static void DDI_DrvSplClose(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return;
  postEndOfInput(ctx);
  WaitForSingleObject(ctx->parserThread, INFINITE);
  ctx->signature = 0;
  releaseContext(ctx);
}

static BOOL DDI_DrvSplStartPage(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return TRUE;
  EnterCriticalSection(&ctx->devmodeLock);
  if (ctx->startPageCount++ == 0) memcpy(ctx->jobStartDevmode, ctx->devmode, VRD_FULL_SIZE);
  LeaveCriticalSection(&ctx->devmodeLock);
  return TRUE;
}

static BOOL DDI_DrvSplEndPage(HANDLE) { return TRUE; }

static void DDI_DrvSplAbort(HANDLE job) {
  auto* ctx = static_cast<StreamJobContext*>(job);
  if (!validContext(ctx)) return;
  ctx->state |= SJC_STATE_ABORTED;
  // The parser may be freeing the job output right now (a job gone bad
  // drops it in GetData): it ends before the output is looked at here.
  postEndOfInput(ctx);
  WaitForSingleObject(ctx->parserThread, INFINITE);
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
