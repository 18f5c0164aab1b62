// Port writes, pending output and end of job: the lower StartDocPort with
// its time-outs, the status-only document, the lower write, the pending-
// output writer, the three data writes, the IOCTL wrapper with the soft
// cancel, EndDocPort with the trailer, ReadPort and the abandoning of sent jobs.
#include <algorithm>
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

const char kStatusDocName[] = "QERMON Doc";
// How long end of document waits for the printer to confirm a cancel. The
// printer's job was ended in PJL (or the port reset) before the wait: the
// confirmation only tells the status software, so the port is not held
// for it.
constexpr DWORD kCancelConfirmWaitMs = 8000;
constexpr DWORD kCancelConfirmStepMs = 4000;
// Pending output left at end of document when nothing polls the port.
constexpr DWORD kEndFlushLimitMs = 60000;

bool AppendPending(LmPortContext *c, const BYTE *data, DWORD n) {
  if (!n) return true;
  uint64_t total = uint64_t(c->pendingLength) + n;
  if (total > 0x7FFFFFFF) return false;
  auto *p = static_cast<BYTE *>(LmAlloc(size_t(total)));
  if (!p) return false;
  if (c->pendingLength) memcpy(p, c->pendingOutput, c->pendingLength);
  memcpy(p + c->pendingLength, data, n);
  LmFree(c->pendingOutput);
  c->pendingOutput = p;
  c->pendingLength = DWORD(total);
  return true;
}

void DropPendingFront(LmPortContext *c, DWORD n) {
  if (n >= c->pendingLength) {
    LmFree(c->pendingOutput);
    c->pendingOutput = nullptr;
    c->pendingLength = 0;
    return;
  }
  memmove(c->pendingOutput, c->pendingOutput + n, c->pendingLength - n);
  c->pendingLength -= n;
}

// Up to 10 attempts 100 ms apart while nothing goes out.
BOOL WriteRetrying(LmPortContext *c, const BYTE *data, DWORD size, DWORD *written, DWORD *error) {
  *written = 0;
  *error = 0;
  bool usb = LmIsUsbName(c->portName);
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt) Sleep(100);
    DWORD w = 0;
    BOOL ok = LmLowerWrite(c, data, size, &w);
    if (!ok) *error = GetLastError();
    if (w) {
      *written = w;
      return TRUE;
    }
    if (!ok && (usb || c->portGone)) return FALSE;
  }
  return FALSE;
}

void KeepTail(LmPortContext *c, const BYTE *data, DWORD n) {
  DWORD keep = std::min<DWORD>(n, LM_TAIL_SIZE);
  memcpy(c->tail, data + (n - keep), keep);
  c->tailLength = keep;
}

HANDLE OpenPrinterFor(LmPortContext *c, bool *opened) {
  *opened = false;
  if (c->currentNode && c->currentNode->printer) return c->currentNode->printer;
  HANDLE h = nullptr;
  if (c->printerName && OpenPrinterW(c->printerName, &h, nullptr)) {
    *opened = true;
    return h;
  }
  return nullptr;
}

}  // namespace

namespace {

// USB: a read returns what has come, or waits 10 ms for a first byte.
constexpr COMMTIMEOUTS kUsbTimeouts = {0xFFFFFFFF, 0xFFFFFFFF, 10, 0, 10000};
constexpr COMMTIMEOUTS kReadTimeouts = {10, 0, 100, 0, 0};

}  // namespace

BOOL LmLowerStartDoc(LmPortContext *c, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
  if (c->portKind & PK_COM) Sleep(100);
  if (!c->lowerMonitor.pfnStartDocPort) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  DOC_INFO_1W plain{};
  if (!docInfo && level == 1) docInfo = reinterpret_cast<LPBYTE>(&plain);
  BOOL ok = c->lowerMonitor.pfnStartDocPort(c->lowerPort, printerName, jobId, level, docInfo);
  DWORD e = GetLastError();
  if (LmIsUsbName(c->portName) && c->lowerMonitor.pfnSetPortTimeOuts) {
    COMMTIMEOUTS t = kUsbTimeouts;
    c->lowerMonitor.pfnSetPortTimeOuts(c->lowerPort, &t, 0);
  }
  SetLastError(e);
  return ok;
}

void LmSetReadTimeouts(LmPortContext *c) {
  if (!c->lowerMonitor.pfnSetPortTimeOuts) return;
  COMMTIMEOUTS t = kReadTimeouts;
  c->lowerMonitor.pfnSetPortTimeOuts(c->lowerPort, &t, 0);
}

void LmSetNoWaitReads(LmPortContext *c, BOOL noWait) {
  if (!c->lowerMonitor.pfnSetPortTimeOuts) return;
  COMMTIMEOUTS t = LmIsUsbName(c->portName) ? kUsbTimeouts : kReadTimeouts;
  if (noWait) {
    // Reads return at once with what has come, even nothing.
    t.ReadIntervalTimeout = 0xFFFFFFFF;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
  }
  c->lowerMonitor.pfnSetPortTimeOuts(c->lowerPort, &t, 0);
}

BOOL LmOpenStatusDoc(LmPortContext *c) {
  WCHAR name[sizeof kStatusDocName];
  for (size_t i = 0; i < sizeof kStatusDocName; ++i) name[i] = WCHAR(kStatusDocName[i]);
  DOC_INFO_3W di{name, nullptr, nullptr, 0};
  if (!LmLowerStartDoc(c, c->printerName, 0xFFFFFFFF, 3, reinterpret_cast<LPBYTE>(&di))) return FALSE;
  c->jobFlags |= JF_LOWER_DOC;
  return TRUE;
}

void LmLowerEndDoc(LmPortContext *c) {
  BOOL ok = c->lowerMonitor.pfnEndDocPort ? c->lowerMonitor.pfnEndDocPort(c->lowerPort) : FALSE;
  if (c->portKind & PK_COM) Sleep(100);
  if (ok) c->jobFlags &= ~JF_LOWER_DOC;
}

void LmCloseStatusDoc(LmPortContext *c) { LmLowerEndDoc(c); }

BOOL LmLowerWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten) {
  *pWritten = 0;
  c->lastWriteError = 0;
  bool ecpJob = (c->portMode & 2) && (c->jobFlags & JF_ACTIVE);
  if (ecpJob && c->bufferUnitsFree < 2) {
    c->ecpContinue = FALSE;
    Sleep(300);
    LmQueryDeviceId(c);
    if (c->bufferUnitsFree < 2) {
      c->writeRefused = TRUE;
      c->ecpContinue = FALSE;
      return FALSE;
    }
    c->ecpContinue = TRUE;
  }
  c->writeRefused = FALSE;
  if (!c->lowerMonitor.pfnWritePort) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (c->portGone) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  BOOL ok = c->lowerMonitor.pfnWritePort(c->lowerPort, const_cast<LPBYTE>(data), size, pWritten);
  DWORD e = ok ? 0 : GetLastError();
  if (!ok && LmIsPortGoneError(e)) c->portGone = TRUE;
  if (!ok && LmIsUsbName(c->portName)) {
    c->writeRefused = TRUE;
    c->lastWriteError = e;
    if (LmIsXpOrLater() && (c->jobFlags & JF_ACTIVE) && e == ERROR_CANCELLED && !(c->jobFlags & JF_DEVICE_SILENT))
      LmAbandonSentJobs(c, FALSE);
  }
  if (ecpJob && (*pWritten || e == ERROR_TIMEOUT)) c->ecpContinue = TRUE;
  SetLastError(e);
  return ok;
}

BOOL LmWriteWithPending(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten, BOOL keepOnFailure,
                        BOOL modelOnly) {
  *pWritten = 0;
  if (modelOnly && (!(c->portKind & PK_BIDI) || !(c->jobFlags & JF_MODEL))) return FALSE;
  bool openedHere = false;
  if (!(c->jobFlags & JF_LOWER_DOC)) {
    if (!LmOpenStatusDoc(c)) return FALSE;
    openedHere = true;
  }
  BOOL result = TRUE;
  DWORD error = 0;
  bool keepData = false;
  if (c->pendingLength) {
    DWORD w = 0;
    if (!WriteRetrying(c, c->pendingOutput, c->pendingLength, &w, &error) && w == 0) {
      result = FALSE;
    } else if (w >= c->pendingLength) {
      DropPendingFront(c, w);
    } else {
      DropPendingFront(c, w);
      result = FALSE;
      error = 0;
    }
    if (w == 1) c->oneByteTick = LONG(GetTickCount());
    if (!result) keepData = keepOnFailure;
  }
  if (result && size) {
    DWORD w = 0;
    if (!WriteRetrying(c, data, size, &w, &error) && w == 0) {
      result = FALSE;
      keepData = keepOnFailure;
    } else {
      AppendPending(c, data + w, size - w);
      *pWritten = w;
      error = 0;
    }
    if (w == 1) c->oneByteTick = LONG(GetTickCount());
  }
  if (keepData && size) AppendPending(c, data, size);
  if (openedHere) LmCloseStatusDoc(c);
  if ((c->portMode & 2) && (c->jobFlags & JF_ACTIVE) && result) c->bufferFree -= LONG(*pWritten);
  SetLastError(result ? 0 : error);
  return result;
}

BOOL LmParallelWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten) {
  *pWritten = 0;
  if (c->tailHeld) {
    DWORD n = std::min<DWORD>(LM_TAIL_SIZE, size);
    DWORD w = 0;
    LmLowerWrite(c, c->tail, n, &w);
    if (w < LM_TAIL_SIZE || size < LM_TAIL_SIZE) {
      // The window slides: unsent held bytes, then as many new bytes as went out.
      BYTE window[LM_TAIL_SIZE];
      DWORD keep = LM_TAIL_SIZE - w;
      memcpy(window, c->tail + w, keep);
      memcpy(window + keep, data, w);
      memcpy(c->tail, window, LM_TAIL_SIZE);
      *pWritten = w;
      return TRUE;
    }
    c->tailHeld = FALSE;
  }
  if (size <= LM_TAIL_SIZE) {
    LmLowerWrite(c, data, size, pWritten);
    return TRUE;
  }
  DWORD w = 0;
  LmLowerWrite(c, data, size - LM_TAIL_SIZE, &w);
  if (w < size - LM_TAIL_SIZE) {
    // Only what went out is accepted; nothing is held back yet.
    *pWritten = w;
    return TRUE;
  }
  memcpy(c->tail, data + w, LM_TAIL_SIZE);
  c->tailLength = LM_TAIL_SIZE;
  c->tailHeld = TRUE;
  *pWritten = w + LM_TAIL_SIZE;
  return TRUE;
}

BOOL LmEcpWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten) {
  DWORD n = std::min<DWORD>(size, 4096);
  BOOL ok = LmLowerWrite(c, data, n, pWritten);
  if (!ok && GetLastError() == ERROR_TIMEOUT) c->lastWriteError = ERROR_TIMEOUT;
  if (n) KeepTail(c, data, n);
  c->bufferFree -= LONG(*pWritten);
  return TRUE;
}

BOOL LmUsbWrite(LmPortContext *c, const BYTE *data, DWORD size, LPDWORD pWritten) {
  BOOL ok = LmLowerWrite(c, data, size, pWritten);
  if (!ok && GetLastError() == ERROR_TIMEOUT) c->lastWriteError = ERROR_TIMEOUT;
  if (size <= 4096) {
    if (size) KeepTail(c, data, size);
  } else {
    memcpy(c->tail, data + 4016, LM_TAIL_SIZE);
    c->tailLength = LM_TAIL_SIZE;
  }
  return TRUE;
}

BOOL LmPortIoctl(LmPortContext *c, DWORD controlId, LPWSTR valueName, LPWSTR input, DWORD inputSize,
                 LPWSTR output, DWORD outputSize, LPDWORD pReturned) {
  bool ecpJob = (c->portMode & 2) && (c->jobFlags & JF_ACTIVE);
  if (controlId == IOCTL_PAR_QUERY_DEVICE_ID && ecpJob) {
    if (c->ecpContinue) {
      c->ecpSkipped = TRUE;
      if (pReturned) *pReturned = 1;
      return TRUE;
    }
    Sleep(200);
  }
  EnterCriticalSection(&c->portLock);
  if (!c->lowerMonitor.pfnGetPrinterDataFromPort) {
    LeaveCriticalSection(&c->portLock);
    return FALSE;
  }
  BOOL result;
  bool supported = (c->modelClass & LM_SUPPORTED_CLASS) != 0;
  if ((controlId == 7 || controlId == IOCTL_PAR_SET_INFORMATION) && supported) {
    // The printer's job of ours is ended in PJL rather than by a reset:
    // a PostScript or held job after its end-of-file byte, any other after
    // a universal exit, so the printer drops the rest and reports the end
    // under the job's own name.
    if ((c->jobFlags & JF_HEADER_SENT) && !c->trailerSent) {
      char text[1024];
      DWORD n = LmWriteJobTrailer(text, c->softCancel ? LM_TRL_LEADIN : LM_TRL_UEL, c, c->jobIdText);
      if (c->sentTail) {
        strncpy(c->sentTail->endName, c->jobIdText, 80);
        c->sentTail->endName[80] = 0;
      }
      DWORD w = 0;
      LmWriteWithPending(c, reinterpret_cast<BYTE *>(text), n, &w, TRUE, FALSE);
      c->trailerSent = TRUE;
      c->tailHeld = FALSE;
    }
    LeaveCriticalSection(&c->portLock);
    LmAbandonSentJobs(c, TRUE);
    return FALSE;
  }
  result = c->lowerMonitor.pfnGetPrinterDataFromPort(c->lowerPort, controlId, valueName, input, inputSize, output,
                                                     outputSize, pReturned);
  DWORD e = GetLastError();
  LeaveCriticalSection(&c->portLock);
  if (controlId == IOCTL_PAR_SET_INFORMATION && input && inputSize >= 1 && (c->portKind & PK_LOCAL)) {
    BYTE mode;
    memcpy(&mode, input, 1);
    if (mode == PARALLEL_INIT) c->resetRequested = TRUE;
  }
  SetLastError(e);
  return result;
}

BOOL LmAbandonSentJobs(LmPortContext *c, BOOL cancel) {
  EnterCriticalSection(&c->portLock);
  LmFreeReportedJobs(c);
  BOOL result = FALSE;
  bool sendingCleared = false;
  bool active = c->jobFlags & JF_ACTIVE;
  if (active && (c->jobFlags & JF_HEADER_SENT) && c->sentTail) {
    if (cancel) {
      c->jobFlags |= JF_JOB_DELETING | JF_JOBS_ABANDONED;
      LmPrinterNode *n = c->sentTail->node;
      if (n && n->printer) SetJobW(n->printer, c->sentTail->jobId, 0, nullptr, JOB_CONTROL_DELETE);
      LmSetJobStatusBits(c, 0x4, TRUE);
      result = TRUE;
    }
    if (c->currentNode) {
      LmClearSendingJobInfo(c);
      sendingCleared = true;
    }
  }
  if (c->sentHead) {
    StatusVariable *pj = LmFindStatusVariable("PrintingJobInfo2", c->statusTable, c, TRUE);
    if (pj && pj->value) {
      DWORD id = c->sentHead->jobId, zero = 0;
      memcpy(pj->value + 288, &id, 4);
      memcpy(pj->value + 292, &zero, 4);
      pj->changed = TRUE;
      LmPublishChangedStatus(c);
    }
    c->jobFlags |= JF_JOBS_ABANDONED;
  }
  Sleep(200);
  LmPublishPrinterQueue(c, 0);
  // Jobs given up on left the host whole, but no printer said they printed.
  while (c->sentHead && c->sentHead != c->sentTail) {
    LmGiveUpSentJob(c, c->sentHead);
    c->jobFlags |= JF_JOBS_ABANDONED;
  }
  if ((!active || sendingCleared) && c->sentHead) {
    if (active) {
      ++c->setJobCount;
      if (c->jobFlags & JF_HEADER_SENT) c->endCommand = JOB_CONTROL_SENT_TO_PRINTER;
      LmFreeSentJobs(c);
    } else {
      LmGiveUpSentJob(c, c->sentHead);
    }
  }
  if (!c->sentHead) LmSetPrintingBit(c, FALSE);
  if (c->portMode & 2) c->ecpContinue = FALSE;
  LeaveCriticalSection(&c->portLock);
  return result;
}

DWORD LmCountWaitingJobs(LmPortContext *c) {
  bool opened;
  HANDLE h = OpenPrinterFor(c, &opened);
  if (!h) return 0;
  DWORD needed = 0, count = 0, waiting = 0;
  EnumJobsW(h, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count);
  if (needed) {
    auto *buf = static_cast<BYTE *>(LmAlloc(needed));
    if (buf && EnumJobsW(h, 0, 0xFFFFFFFF, 1, buf, needed, &needed, &count))
      for (DWORD i = 0; i < count; ++i) {
        JOB_INFO_1W j;
        memcpy(&j, buf + i * sizeof j, sizeof j);
        if (!(j.Status & g_lm.waitingMask)) ++waiting;
      }
    LmFree(buf);
  }
  if (opened) ClosePrinter(h);
  return waiting;
}

BOOL LmIsPortGoneError(DWORD error) {
  return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_BROKEN_PIPE ||
         error == ERROR_INVALID_HANDLE;
}

void LmFlushPending(LmPortContext *c, DWORD limitMs) {
  ULONGLONG start = GetTickCount64();
  while (c->pendingLength && !c->portGone) {
    DWORD before = c->pendingLength, w = 0;
    LmWriteWithPending(c, nullptr, 0, &w, FALSE, FALSE);
    if (!c->pendingLength || GetTickCount64() - start >= limitMs) break;
    // A port that fails at once is given the same pause as one that refuses.
    if (c->pendingLength == before) Sleep(100);
  }
  if (c->pendingLength) DropPendingFront(c, c->pendingLength);
}

BOOL WINAPI LmEndDocPort(HANDLE hPort) {
  LmPortContext *c = LmLookupContext(hPort);
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (c->jobFlags & JF_NO_DOCUMENT) {
    c->jobFlags &= ~JF_NO_DOCUMENT;
    return TRUE;
  }
  if (!(c->portKind & PK_BIDI)) {
    c->jobFlags &= ~JF_LOWER_DOC;
    if (c->lowerMonitor.pfnEndDocPort) c->lowerMonitor.pfnEndDocPort(c->lowerPort);
    if (c->portKind & PK_COM) Sleep(100);
    c->jobFlags &= ~JF_ACTIVE;
    // A job the port did not take whole did not print: the spooler keeps it in error.
    HANDLE h = nullptr;
    if (!c->jobIncomplete && c->printerName && OpenPrinterW(c->printerName, &h, nullptr)) {
      SetJobW(h, c->jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
      ClosePrinter(h);
    }
    return TRUE;
  }
  bool network = c->portKind & PK_NETWORK;
  if (!network) WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT);
  c->jobFlags &= ~JF_JOB_GONE;
  if (!(c->jobFlags & JF_LOWER_DOC) && !c->portGone) LmOpenStatusDoc(c);
  bool opened;
  HANDLE h = OpenPrinterFor(c, &opened);
  if (h) {
    DWORD needed = 0, status = 0;
    bool have = false;
    GetJobW(h, c->jobId, 1, nullptr, 0, &needed);
    if (needed) {
      auto *buf = static_cast<BYTE *>(LmAlloc(needed));
      if (buf && GetJobW(h, c->jobId, 1, buf, needed, &needed)) {
        JOB_INFO_1W j;
        memcpy(&j, buf, sizeof j);
        status = j.Status;
        have = true;
      }
      LmFree(buf);
    }
    if (have && (status & JOB_STATUS_DELETING)) {
      LmSetJobStatusBits(c, 0x4, TRUE);
      // Only what the printer says after the request confirms it, unless
      // the cancel was the printer's own.
      if (!(c->jobFlags & JF_JOB_DELETING)) c->cancelConfirmed = FALSE;
      // A supported printer's job is ended in PJL here; any other port is reset.
      BYTE init = PARALLEL_INIT;
      DWORD ret = 0;
      if (!c->portGone)
        LmPortIoctl(c, IOCTL_PAR_SET_INFORMATION, nullptr, reinterpret_cast<LPWSTR>(&init), 1, nullptr, 0, &ret);
      Sleep(1000);
      c->jobFlags |= JF_CANCEL_REQUESTED | JF_CANCEL_SEEN;
      // A confirmation that does not come within a few seconds is not waited for.
      ULONGLONG start = GetTickCount64();
      for (;;) {
        ULONGLONG waited = GetTickCount64() - start;
        if (c->cancelConfirmed || (c->jobFlags & JF_DEVICE_SILENT) || !(c->jobFlags & JF_POLL_WANTED) ||
            c->portGone || waited >= kCancelConfirmWaitMs)
          break;
        if (!network) ReleaseMutex(c->portMutex);
        Sleep(DWORD(std::min<ULONGLONG>(kCancelConfirmStepMs, kCancelConfirmWaitMs - waited)));
        if (!network) WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT);
      }
    } else {
      bool printerReports = c->printerNodes && c->printerNodes->managerHandle && (c->portKind & PK_BIDI) &&
                            !network && (c->jobFlags & JF_POLL_STARTED) && c->dataPathUsed &&
                            (c->jobFlags & JF_HEADER_SENT) && (c->jobFlags & JF_MODEL);
      if (!printerReports) ++c->setJobCount;
    }
    if (opened) ClosePrinter(h);
  }
  // Only a job that went out under our header gets a trailer: a job for
  // another printer leaves the port as it came. Its EOJ carries the name
  // of its JOB line, so the printer's end-of-job report names this job.
  if (!c->trailerSent && (c->jobFlags & JF_HEADER_SENT) && !c->portGone) {
    if ((c->portMode & 2) && (c->jobFlags & JF_ACTIVE)) {
      c->ecpContinue = FALSE;
      LmQueryDeviceId(c);
      c->ecpContinue = TRUE;
    }
    if (!(c->jobFlags & (JF_CANCEL_REQUESTED | JF_CANCEL_SEEN)) && c->sniffState != 0) {
      const char *name = c->endName[0] ? c->endName : c->jobIdText;
      char text[1024 + LM_TAIL_SIZE];
      DWORD at = 0;
      bool usb = LmIsUsbName(c->portName);
      if (!usb && !(c->portMode & 2) && c->tailHeld) {
        memcpy(text, c->tail, LM_TAIL_SIZE);
        at = LM_TAIL_SIZE;
      }
      // The EOJ line must reach the printer's PJL reader: a job that left
      // it in a page-description language, or was cut short inside one,
      // gets a universal exit first.
      bool inPjl = !c->jobIncomplete && LmDataEndsInPjl(c->dataEnd, c->dataEndLength);
      at += LmWriteJobTrailer(text + at, inPjl ? 0 : LM_TRL_UEL, c, name);
      EnterCriticalSection(&c->portLock);
      if (c->sentTail) {
        size_t n = strnlen(name, 80);
        memcpy(c->sentTail->endName, name, n);
        c->sentTail->endName[n] = 0;
      }
      LeaveCriticalSection(&c->portLock);
      DWORD w = 0;
      LmWriteWithPending(c, reinterpret_cast<BYTE *>(text), at, &w, TRUE, FALSE);
      c->tailHeld = FALSE;
      c->trailerSent = TRUE;
    }
  } else if (c->tailHeld && !(c->jobFlags & (JF_CANCEL_REQUESTED | JF_CANCEL_SEEN)) && !c->portGone) {
    // The held window is the job's own last bytes: they go out even without a trailer.
    DWORD w = 0;
    LmWriteWithPending(c, c->tail, LM_TAIL_SIZE, &w, TRUE, FALSE);
    c->tailHeld = FALSE;
  }
  if (c->jobIncomplete) {
    // The job did not reach the printer whole: nothing says it printed,
    // and no end report of the printer is waited for.
    EnterCriticalSection(&c->portLock);
    if (c->sentTail && c->sentTail->jobId == c->jobId) LmEndSentJob(c, c->sentTail, 0);
    LeaveCriticalSection(&c->portLock);
    c->setJobCount = 0;
  }
  if (c->jobFlags & JF_LOWER_DOC) LmLowerEndDoc(c);
  LmFree(c->docInfo);
  c->docInfo = nullptr;
  LmResetPageCounters(c);
  if (!(c->jobFlags & JF_JOBS_ABANDONED)) LmClearSendingJobInfo(c);
  LmSetJobStatusBits(c, 0x107, FALSE);
  bool headerSent = c->jobFlags & JF_HEADER_SENT;
  if (!headerSent || !c->dataPathUsed) LmPublishPrinterQueue(c, 0);
  if (!c->dataPathUsed) {
    EnterCriticalSection(&c->portLock);
    while (LmSentJob *j = c->sentHead) {
      if (j == c->sentTail) {
        c->setJobCount += 2;
        c->sentHead = j->next;
        LmFree(j);
      } else {
        LmGiveUpSentJob(c, j);
      }
    }
    c->sentTail = nullptr;
    LeaveCriticalSection(&c->portLock);
    LmSetPrintingBit(c, FALSE);
  }
  if ((c->jobFlags & JF_JOBS_ABANDONED) || !headerSent) {
    if (!(c->jobFlags & JF_JOBS_ABANDONED)) LmAbandonSentJobs(c, FALSE);
    LmSetPrintingBit(c, FALSE);
    c->jobFlags &= ~JF_JOBS_ABANDONED;
    c->jobFlags |= JF_RECONNECTED;
  }
  if (!headerSent) {
    EnterCriticalSection(&c->portLock);
    LmFreeSentJobs(c);
    LeaveCriticalSection(&c->portLock);
  }
  c->endTick = GetTickCount();
  c->jobFlags &= ~JF_ACTIVE;
  if (LmCountWaitingJobs(c) == 0) c->ecpContinue = FALSE;
  if (!network) ReleaseMutex(c->portMutex);
  c->portBusy = FALSE;
  if (c->prioritySaved) {
    SetThreadPriority(c->priorityThread, c->savedPriority);
    c->prioritySaved = FALSE;
  }
  if (!(c->jobFlags & JF_POLL_STARTED) && c->pendingLength) LmFlushPending(c, kEndFlushLimitMs);
  if (c->setJobCount > 0 && !c->jobIncomplete) {
    HANDLE p = OpenPrinterFor(c, &opened);
    if (p) {
      for (DWORD i = 0; i < std::min<DWORD>(c->setJobCount, 2); ++i) SetJobW(p, c->jobId, 0, nullptr, c->endCommand);
      if (opened) ClosePrinter(p);
    }
  }
  c->jobFlags &= ~(JF_CANCEL_REQUESTED | JF_CANCEL_SEEN);
  c->portMode &= ~2u;
  return TRUE;
}

BOOL WINAPI LmReadPort(HANDLE hPort, LPBYTE buffer, DWORD size, LPDWORD pRead) {
  LmPortContext *c = LmLookupContext(hPort);
  if (!c || !pRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pRead = 0;
  bool network = c->portKind & PK_NETWORK;
  if (!network) WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT);
  bool opened = false;
  if (!(c->jobFlags & JF_LOWER_DOC)) {
    if (!LmOpenStatusDoc(c)) {
      if (!network) ReleaseMutex(c->portMutex);
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
    opened = true;
  }
  // A failed read stays a failure: the bytes were never read, so no count
  // is made up for them.
  BOOL ok = c->lowerMonitor.pfnReadPort ? c->lowerMonitor.pfnReadPort(c->lowerPort, buffer, size, pRead) : FALSE;
  DWORD e = ok ? 0 : GetLastError();
  if (opened) LmCloseStatusDoc(c);
  if (!network) ReleaseMutex(c->portMutex);
  SetLastError(e);
  return ok;
}

BOOL WINAPI LmGetPrinterDataFromPort(HANDLE hPort, DWORD controlId, LPWSTR valueName, LPWSTR input,
                                     DWORD inputSize, LPWSTR output, DWORD outputSize, LPDWORD pNeeded) {
  LmPortContext *c = LmLookupContext(hPort);
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (controlId == 0) return LmPortDataByName(c, valueName, output, outputSize, pNeeded);
  bool network = c->portKind & PK_NETWORK;
  if (!network) WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT);
  if (!c->lowerMonitor.pfnGetPrinterDataFromPort) {
    if (!network) ReleaseMutex(c->portMutex);
    return FALSE;
  }
  if (controlId == 7 || controlId == IOCTL_PAR_SET_INFORMATION) {
    if ((c->jobFlags & JF_ACTIVE) && !(c->jobFlags & JF_JOB_GONE)) LmSetJobStatusBits(c, 0x4, TRUE);
    c->jobFlags |= JF_CANCEL_REQUESTED;
  }
  if (!(c->jobFlags & JF_LOWER_DOC) && !LmOpenStatusDoc(c)) {
    if (!network) ReleaseMutex(c->portMutex);
    return FALSE;
  }
  if (controlId == 7) LmUsbCancelWait(c);
  BOOL r = LmPortIoctl(c, controlId, valueName, input, inputSize, output, outputSize, pNeeded);
  DWORD e = GetLastError();
  if (controlId == 7 && (c->jobFlags & JF_ACTIVE)) Sleep(1000);
  if (!network) ReleaseMutex(c->portMutex);
  SetLastError(e);
  return r;
}
