// Job start and the PJL job wrapper: StartDocPort, the data path of
// WritePort, the job-start sniffer, the 24-character job identifier, the
// header and trailer texts, the IEEE 1284 negotiation and the sent-job queue.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

const char kUel[] = "\x1B%-12345X";
constexpr DWORD kUelLen = 9;

bool At(const BYTE *p, size_t left, const char *lit, size_t n) { return left >= n && memcmp(p, lit, n) == 0; }

// The copy is one block: the structure first, then its strings, with the structure's pointers
// aimed into that same block, so a single LmFree releases everything. For level 1 only the shorter
// structure is read from the caller and the remaining fields stay zero. Null input, another level
// or a failed allocation gives null.
BYTE *CopyDocInfo(DWORD level, const BYTE *di) {
  if (!di || (level != 1 && level != 2)) return nullptr;
  DOC_INFO_2W src{};
  memcpy(&src, di, level == 1 ? sizeof(DOC_INFO_1W) : sizeof(DOC_INFO_2W));
  LPWSTR strs[3] = {src.pDocName, src.pOutputFile, src.pDatatype};
  size_t total = sizeof(DOC_INFO_2W);
  for (auto *s : strs)
    if (s) total += (size_t(lstrlenW(s)) + 1) * sizeof(WCHAR);
  auto *out = static_cast<BYTE *>(LmAlloc(total));
  if (!out) return nullptr;
  DOC_INFO_2W dst = src;
  size_t at = sizeof(DOC_INFO_2W);
  LPWSTR *fields[3] = {&dst.pDocName, &dst.pOutputFile, &dst.pDatatype};
  for (int i = 0; i < 3; ++i) {
    if (!strs[i]) continue;
    size_t n = (size_t(lstrlenW(strs[i])) + 1) * sizeof(WCHAR);
    memcpy(out + at, strs[i], n);
    *fields[i] = reinterpret_cast<LPWSTR>(out + at);
    at += n;
  }
  memcpy(out, &dst, sizeof dst);
  return out;
}

// The new name is duplicated before the old one is freed, so a failed allocation leaves the
// previous name in place.
void TakePrinterName(LmPortContext *c, LPCWSTR name) {
  if (!name || (c->printerName && lstrcmpW(c->printerName, name) == 0)) return;
  WCHAR *d = LmDupW(name);
  if (!d) return;
  LmFree(c->printerName);
  c->printerName = d;
}

// StartDocPort and WritePort do not take the mutex of a network port, so they must not release it
// either.
void ReleaseMutexUnlessNetwork(LmPortContext *c) {
  if (!(c->portKind & PK_NETWORK)) ReleaseMutex(c->portMutex);
}

// dst needs room for 81 bytes. strncpy writes no terminator when src has 80 characters or more, so
// the last byte is set by hand.
void CopyName(char *dst, const char *src) {
  strncpy(dst, src, 80);
  dst[80] = 0;
}

// Keeps a sliding window of the last LM_TAIL_SIZE bytes the port took, across calls of any size.
// Once the window is full, n new bytes push out the n oldest; a block of at least the window's
// size replaces it whole.
void KeepDataEnd(LmPortContext *c, const BYTE *data, DWORD n) {
  if (n >= LM_TAIL_SIZE) {
    memcpy(c->dataEnd, data + n - LM_TAIL_SIZE, LM_TAIL_SIZE);
    c->dataEndLength = LM_TAIL_SIZE;
    return;
  }
  DWORD keep = std::min<DWORD>(c->dataEndLength, LM_TAIL_SIZE - n);
  // Source and destination overlap when the kept bytes slide to the front, hence memmove. This
  // must come before the new bytes are copied in behind them.
  memmove(c->dataEnd, c->dataEnd + c->dataEndLength - keep, keep);
  memcpy(c->dataEnd + keep, data, n);
  c->dataEndLength = keep + n;
}

}  // namespace

// Bitwise CRC with the reflected polynomial 0xA001 and a start value of 0, low bit first. The
// single byte 0x01 gives 0xC0C1; no data gives 0.
uint16_t LmCrc16Arc(const BYTE *data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

// The text is 2 + 10 + 4 + 8 = 24 hex digits plus the terminator: a fixed 03, the first five name
// bytes, the CRC and the tick count. The name "AB" starts it with 034142000000. Shorter names are
// padded with 00; of longer ones only the CRC covers the rest.
void LmFormatJobId(char text[25], const char *name, size_t n, DWORD tick) {
  if (!name) n = 0;
  char *p = text;
  p += snprintf(p, 3, "%02X", 3u);
  for (size_t i = 0; i < 5; ++i) p += snprintf(p, 3, "%02X", i < n ? unsigned(BYTE(name[i])) : 0u);
  // Without a name the CRC runs over eight asterisks, since a CRC over nothing would be 0.
  const char *crcOver = n ? name : "********";
  size_t crcLen = n ? n : 8;
  snprintf(p, 13, "%04X%08X", unsigned(LmCrc16Arc(reinterpret_cast<const BYTE *>(crcOver), crcLen)),
           unsigned(tick));
}

// Tries a stack buffer first and, only if the name is too long for it, one heap buffer of the size
// the system reported. Every failure ends in n = 0, so an identifier is produced in any case,
// built from the placeholder and the tick count.
void LmMakeJobId(char text[25]) {
  char small[255];
  DWORD n = sizeof small;
  char *name = small;
  char *big = nullptr;
  if (!GetComputerNameA(small, &n)) {
    if (GetLastError() == ERROR_BUFFER_OVERFLOW && n > 0 && n < 0x10000) {
      big = static_cast<char *>(LmAlloc(n + 1));
      DWORD m = n + 1;
      if (big && GetComputerNameA(big, &m)) {
        name = big;
        n = m;
      } else {
        n = 0;
      }
    } else {
      n = 0;
    }
  }
  LmFormatJobId(text, n ? name : nullptr, n, GetTickCount());
  LmFree(big);
}

// Returns the length without the terminator and does not check the room in text. With all three
// parts on a bidirectional port and a 24-character identifier that is 9 + 85 + 42 = 136 bytes;
// WritePort supplies 1024. A port that is not bidirectional gets neither the status requests nor
// the NAME.
DWORD LmWriteJobHeader(char *text, DWORD request, const LmPortContext *c) {
  bool bidi = c->portKind & PK_BIDI;
  DWORD n = 0;
  auto put = [&](const char *s) {
    size_t l = strlen(s);
    memcpy(text + n, s, l);
    n += DWORD(l);
  };
  if (request & LM_HDR_UEL) put(kUel);
  if (bidi && (request & LM_HDR_STATUS)) {
    put("@PJL USTATUS DEVICE=ON\r\n");
    put("@PJL USTATUS JOB=ON\r\n");
    put("@PJL USTATUS PAGE=ON\r\n");
    put("@PJL INFO STATUS\r\n");
  }
  if (request & LM_HDR_JOB) {
    put("@PJL JOB");
    if (bidi) {
      put(" NAME=\"");
      put(c->jobIdText);
      put("\"");
    }
    put("\r\n");
  }
  text[n] = 0;
  return n;
}

// Like the header, this relies on the caller for room. The longest form, with the lead-in and a
// name cut at 80 characters, is 10 + 8 + 88 + 2 + 9 = 117 bytes plus the terminator.
DWORD LmWriteJobTrailer(char *text, DWORD request, const LmPortContext *c, const char *name) {
  DWORD n = 0;
  auto put = [&](const char *s, size_t l) {
    memcpy(text + n, s, l);
    n += DWORD(l);
  };
  if (request & LM_TRL_LEADIN) {
    // 0x04 is the end-of-file character that closes a PostScript job; it has to reach the
    // interpreter before the universal exit switches the printer back to PJL.
    put("\x04", 1);
    put(kUel, kUelLen);
  } else if ((request & LM_TRL_UEL) || c->sniffState == -1) {
    // The job left the printer in its page-description language: without
    // a universal exit first, the EOJ line would be printed as data.
    put(kUel, kUelLen);
  }
  put("@PJL EOJ", 8);
  if (c->portKind & PK_BIDI) {
    size_t l = strnlen(name ? name : "", 80);
    put(" NAME=\"", 7);
    put(name ? name : "", l);
    put("\"", 1);
  }
  put("\r\n", 2);
  put(kUel, kUelLen);
  text[n] = 0;
  return n;
}

// Classifies a job by its first buffer. State 0 is undecided, 2 follows a @PJL JOB line, 1 follows
// a hold line, a switch to PostScript or a bare PostScript header, and -1 is anything else.
// WritePort calls this only in state 0 and no path leaves it at 0, so later buffers are not
// examined.
void LmSniffJobStart(LmPortContext *c, const BYTE *buf, DWORD size) {
  if (c->sniffState == 1 || c->sniffState == 2) return;
  if (!buf) size = 0;
  if (At(buf, size, kUel, kUelLen)) {
    c->beganWithUel = TRUE;
    c->stopScan = FALSE;
    size_t i = kUelLen;
    while (i < size && !c->stopScan) {
      const BYTE *line = buf + i;
      size_t left = size - i;
      if (At(line, left, "@PJL JOB", 8)) {
        c->sniffState = 2;
        // softCancel is set here only if a hold line came earlier in the buffer. That line has
        // already stored endName, so the JOB line just takes the mark back and moves the state
        // from 1 to 2.
        if (c->softCancel)
          c->softCancel = FALSE;
        else
          CopyName(c->endName, c->jobIdText);
      } else if (At(line, left, "@PJL SET HOLD", 13)) {
        if (c->sniffState != 2) {
          c->sniffState = 1;
          c->softCancel = TRUE;
          CopyName(c->endName, c->jobIdText);
        }
      } else if (At(line, left, "@PJL ENTER", 10)) {
        // After ENTER the data belongs to the page language, where a line that happens to look
        // like PJL must not be read as a command.
        c->stopScan = TRUE;
        // "@PJL ENTER LANGUAGE=" is 20 characters long, so the language name starts at offset 20
        // and the line needs 30 bytes for the comparison.
        if (left >= 30 && memcmp(line + 20, "POSTSCRIPT", 10) == 0 && !c->softCancel) {
          c->sniffState = 1;
          c->softCancel = TRUE;
          CopyName(c->endName, c->jobIdText);
        }
      }
      const void *lf = memchr(line, 0x0A, left);
      if (!lf) break;
      i = size_t(static_cast<const BYTE *>(lf) - buf) + 1;
    }
    if (c->sniffState == 0) c->sniffState = -1;
  } else if (At(buf, size, "%!PS-Adobe", 10)) {
    c->sniffState = 1;
    c->softCancel = TRUE;
    CopyName(c->endName, c->jobIdText);
  } else {
    c->sniffState = -1;
  }
}

namespace {

// The position of the last universal exit in data[0..n), or -1.
long LastUel(const BYTE *data, DWORD n) {
  // The index is signed on purpose: with n = 5 it starts at -4 and the loop does not run, where an
  // unsigned value would wrap around.
  for (long i = long(n) - long(kUelLen); i >= 0; --i)
    if (memcmp(data + i, kUel, kUelLen) == 0) return i;
  return -1;
}

}  // namespace

// Tells whether the data leaves the printer reading PJL. A universal exit followed by "@PJL
// EOJ\r\n", or by nothing, gives TRUE; one followed by "%!PS" gives FALSE, as does data without an
// exit.
BOOL LmDataEndsInPjl(const BYTE *data, DWORD n) {
  long u = LastUel(data, n);
  if (u < 0) return FALSE;
  // After the exit only PJL lines: the printer reads the next line as PJL.
  for (DWORD i = DWORD(u) + kUelLen; i < n;) {
    if (data[i] == '\r' || data[i] == '\n') {
      ++i;
      continue;
    }
    // The data may stop inside the prefix: with fewer than four bytes left, those present are
    // compared, so a final "@P" still counts as the start of a PJL line.
    if (n - i < 4 ? memcmp(data + i, "@PJL", n - i) != 0 : memcmp(data + i, "@PJL", 4) != 0) return FALSE;
    const void *lf = memchr(data + i, '\n', n - i);
    // An unterminated last line that began with @PJL counts as PJL too.
    if (!lf) break;
    i = DWORD(static_cast<const BYTE *>(lf) - data) + 1;
  }
  return TRUE;
}

// Call with the port lock held. next is not written here, so the end of the list depends on
// LmAlloc returning zeroed memory.
LmSentJob *LmAppendSentJob(LmPortContext *c, DWORD jobId, LmPrinterNode *node) {
  auto *j = static_cast<LmSentJob *>(LmAlloc(sizeof(LmSentJob)));
  if (!j) return nullptr;
  j->jobId = jobId;
  j->node = node;
  if (c->sentTail)
    c->sentTail->next = j;
  else
    c->sentHead = j;
  c->sentTail = j;
  return j;
}

// Only takes the record out of the list, moving sentTail back when the last one goes; the caller
// still owns it. A record that is not in the list changes nothing.
static void Unlink(LmPortContext *c, LmSentJob *job) {
  LmSentJob *prev = nullptr;
  for (LmSentJob *j = c->sentHead; j; prev = j, j = j->next)
    if (j == job) {
      (prev ? prev->next : c->sentHead) = j->next;
      if (c->sentTail == j) c->sentTail = prev;
      break;
    }
}

// The spooler is told first, because the printer handle and job number are read from the record
// that is freed at the end; job must not be used after the call. With command 0, or a node without
// an open printer, the record goes without a word to the spooler. Loops that run until sentHead is
// null rely on the removal happening in every case.
void LmEndSentJob(LmPortContext *c, LmSentJob *job, DWORD command) {
  if (!job) return;
  if (command && job->node && job->node->printer) SetJobW(job->node->printer, job->jobId, 0, nullptr, command);
  Unlink(c, job);
  LmFree(job);
}

void LmCompleteSentJob(LmPortContext *c, LmSentJob *job) { LmEndSentJob(c, job, JOB_CONTROL_LAST_PAGE_EJECTED); }

// Reports the job as sent rather than as printed, for a printer that did not confirm the end of
// it.
void LmGiveUpSentJob(LmPortContext *c, LmSentJob *job) { LmEndSentJob(c, job, JOB_CONTROL_SENT_TO_PRINTER); }

BOOL LmSentJobsLeft(LmPortContext *c) {
  EnterCriticalSection(&c->portLock);
  BOOL left = c->sentHead != nullptr;
  LeaveCriticalSection(&c->portLock);
  return left;
}

// Unlike LmEndSentJob this sends no command to the spooler, so the jobs keep whatever state they
// have there. It takes no lock itself; LmPortReset calls it under the port lock.
void LmFreeSentJobs(LmPortContext *c) {
  while (LmSentJob *j = c->sentHead) {
    c->sentHead = j->next;
    LmFree(j);
  }
  c->sentTail = nullptr;
}

void LmResetJobFields(LmPortContext *c) {
  // State 0 is what makes the next WritePort examine its buffer, so this reset must happen once
  // per job and before its first data.
  c->sniffState = 0;
  c->endName[0] = 0;
  c->beganWithUel = c->stopScan = c->softCancel = FALSE;
  c->trailerSent = c->dataPathUsed = c->tailHeld = FALSE;
  c->tailLength = 0;
  c->usbPartial = FALSE;
  c->usbRemaining = 0;
  c->setJobCount = 0;
  c->endCommand = JOB_CONTROL_LAST_PAGE_EJECTED;
  c->jobIncomplete = FALSE;
  c->dataEndLength = 0;
  c->cancelConfirmed = FALSE;
  c->ecpSkipped = FALSE;
  c->oneByteTick = -1;
}

// Tries to bring the write direction to mode 0x100 and records success as bit 2 of portMode, which
// later selects LmEcpWrite. The two forms differ when the mode cannot be read: the start of a job
// goes on with zero modes, while the write path gives up and leaves portMode alone.
void LmNegotiate1284(LmPortContext *c, BOOL startDocForm) {
  if (!c->lowerMonitor.pfnGetPrinterDataFromPort) return;
  EnterCriticalSection(&c->portLock);
  DWORD modes[2] = {0, 0}, got = 0;
  BOOL ok = c->lowerMonitor.pfnGetPrinterDataFromPort(c->lowerPort, IOCTL_IEEE1284_GET_MODE, nullptr, nullptr, 0,
                                                      reinterpret_cast<LPWSTR>(modes), 4, &got);
  if (!ok && !startDocForm) {
    LeaveCriticalSection(&c->portLock);
    return;
  }
  WORD rd = WORD(modes[0] & 0xFFFF), wr = WORD(modes[0] >> 16);
  if (ok && wr == 0x100) {
    // StartDocPort cleared the bit just before the call, so a port already in this mode has to get
    // it back here.
    if (startDocForm) c->portMode |= 2;
    LeaveCriticalSection(&c->portLock);
    return;
  }
  WORD caps = 0;
  if (c->lowerMonitor.pfnGetPrinterDataFromPort(c->lowerPort, IOCTL_PAR_GET_DEVICE_CAPS, nullptr, nullptr, 0,
                                                reinterpret_cast<LPWSTR>(&caps), 2, &got) &&
      (caps & 0x100)) {
    // The read mode is passed back unchanged; only the write mode is to change. The answer starts
    // as zeros, so a call that fills nothing in counts as a refusal below.
    WORD in[2] = {rd, 0x100}, answer[2] = {0, 0};
    c->lowerMonitor.pfnGetPrinterDataFromPort(c->lowerPort, IOCTL_IEEE1284_NEGOTIATE, nullptr,
                                              reinterpret_cast<LPWSTR>(in), 4, reinterpret_cast<LPWSTR>(answer), 4,
                                              &got);
    c->portMode |= 2;
    if (answer[1] != 0x100) {
      // Refused: the pair of modes found at the start is asked for again, and the bit set above is
      // withdrawn.
      WORD back[2] = {rd, wr};
      c->lowerMonitor.pfnGetPrinterDataFromPort(c->lowerPort, IOCTL_IEEE1284_NEGOTIATE, nullptr,
                                                reinterpret_cast<LPWSTR>(back), 4, reinterpret_cast<LPWSTR>(answer),
                                                4, &got);
      c->portMode &= ~2u;
    }
  }
  LeaveCriticalSection(&c->portLock);
}

// The port mutex is held across the whole setup, so a polling cycle does not see a half-prepared
// job. Each failure after the wait has to release it, and a failure after JF_ACTIVE was set must
// clear that flag too, or every later job would get ERROR_BUSY.
BOOL WINAPI LmStartDocPort(HANDLE hPort, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
  LmPortContext *c = LmLookupContext(hPort);
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The document name is the first field of the structure. Without one nothing is opened: the call
  // succeeds before the mutex is taken and JF_ACTIVE stays as it was.
  if (level != 1 && docInfo) {
    LPWSTR docName;
    memcpy(&docName, docInfo, sizeof docName);
    if (!docName) {
      c->jobFlags |= JF_NO_DOCUMENT;
      TakePrinterName(c, printerName);
      return TRUE;
    }
  }
  c->jobFlags &= ~JF_MANAGER_EVENT;
  if (!(c->portKind & PK_NETWORK)) {
    // A local port keeps waiting; any other goes on after one slice, since
    // nothing polls it and so nothing holds it for long.
    while (WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT) == WAIT_TIMEOUT && (c->portKind & PK_LOCAL)) {
    }
  }
  c->portBusy = TRUE;
  TakePrinterName(c, printerName);
  if (c->jobFlags & JF_ACTIVE) {
    ReleaseMutexUnlessNetwork(c);
    c->portBusy = FALSE;
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  c->jobFlags |= JF_ACTIVE;
  {
    HKEY k;
    // A nonzero REG_DWORD replaces portMode at each job start. Otherwise the present mode stays,
    // except that 0, which LmQueryDeviceId leaves after an idle printer fell silent, becomes 1.
    DWORD mode = 0, cb = sizeof mode, type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvo\\Ravozo Rodazid\\Printers", 0, KEY_READ, &k) ==
        ERROR_SUCCESS) {
      if (RegQueryValueExW(k, u"MyPortMode", nullptr, &type, reinterpret_cast<BYTE *>(&mode), &cb) != ERROR_SUCCESS ||
          type != REG_DWORD)
        mode = 0;
      RegCloseKey(k);
    }
    if (mode)
      c->portMode = mode;
    else if (c->portMode == 0)
      c->portMode = 1;
  }
  if (c->jobFlags & JF_LOWER_DOC) LmCloseStatusDoc(c);
  if (!LmLowerStartDoc(c, printerName, jobId, level, docInfo)) {
    // On USB a refused start does not fail the job: JF_LOWER_DOC stays clear and WritePort tries
    // to open the document again. Any other port undoes its state and fails.
    if (!LmIsUsbName(c->portName)) {
      // Saved first, since the cleanup calls may overwrite the thread's last error.
      DWORD e = GetLastError();
      c->jobFlags &= ~JF_ACTIVE;
      ReleaseMutexUnlessNetwork(c);
      c->portBusy = FALSE;
      SetLastError(e);
      return FALSE;
    }
  } else {
    if (LmIsLptPort(c)) {
      c->portMode &= ~2u;
      LmNegotiate1284(c, TRUE);
    }
    if (!LmIsUsbName(c->portName)) LmSetReadTimeouts(c);
    c->jobFlags |= JF_LOWER_DOC;
    c->portGone = FALSE;
  }
  // With JF_DEVICE_SILENT cleared, a failing ID query below counts as a new silence: silentSince
  // starts afresh and the printers are shown the offline state again.
  c->jobFlags &= ~(JF_HEADER_SENT | JF_CANCEL_REQUESTED | JF_DEVICE_SILENT | JF_JOB_DELETING | JF_CANCEL_SEEN);
  c->jobId = jobId;
  // A port without a back channel is done here: no node, no header, no polling and no sent-job
  // record.
  if (!(c->portKind & PK_BIDI)) {
    LmResetJobFields(c);
    ReleaseMutexUnlessNetwork(c);
    return TRUE;
  }
  EnterCriticalSection(&c->portLock);
  c->currentNode = LmFindOrCreateNode(c, c->printerName);
  LeaveCriticalSection(&c->portLock);
  LmQueryDeviceId(c);
  EnterCriticalSection(&c->portLock);
  if (c->currentNode) c->jobFlags |= JF_HEADER_PENDING;
  // Jobs still queued may have their end reports waiting in the back channel, so it is drained
  // only when there are none. The answers are taken under the lock because they are used after it
  // is released.
  bool queued = c->sentHead != nullptr;
  bool haveNode = c->currentNode != nullptr;
  LeaveCriticalSection(&c->portLock);
  // What an earlier printer session left on the back channel is no news of this job.
  if (!queued) LmDrainBackChannel(FALSE, c);
  // While this thread holds the port mutex the polling thread cannot begin a cycle, so the request
  // may come before the job's record and fields are complete.
  if (haveNode) LmPollingJobStarted(c);
  EnterCriticalSection(&c->portLock);
  LmFree(c->docInfo);
  c->docInfo = CopyDocInfo(level, docInfo);
  c->docLevel = level;
  // This test has to precede the append, which makes sentHead non-null. With an earlier job still
  // queued the bit is left as it is.
  if (!c->sentHead && (c->jobFlags & JF_HEADER_PENDING)) LmSetPrintingBit(c, TRUE);
  if (c->currentNode) LmAppendSentJob(c, jobId, c->currentNode);
  LmMakeJobId(c->jobIdText);
  LeaveCriticalSection(&c->portLock);
  LmFillSendingJobInfo(c);
  LmSetJobStatusBits(c, 0x1, TRUE);
  DWORD prio = 0;
  if (LmReadMonitorDword(u"PrintingPriority", &prio)) {
    c->priorityThread = GetCurrentThread();
    c->savedPriority = 0;  // the host's threads all run at normal priority
    c->prioritySaved = TRUE;
    SetThreadPriority(c->priorityThread, int(prio));
  }
  // The job's fields are reset while the port mutex is still held: the
  // polling cycle reads them under it.
  LmResetPageCounters(c);
  c->jobFlags &= ~JF_JOBS_ABANDONED;
  LmResetJobFields(c);
  ReleaseMutexUnlessNetwork(c);
  return TRUE;
}

// On a bidirectional port, TRUE with fewer bytes than offered, even 0, is the normal way to say
// "not now": the spooler offers the rest again. FALSE is kept for bad arguments and a port that is
// gone. A job's first calls may take nothing until its header is out.
BOOL WINAPI LmWritePort(HANDLE hPort, LPBYTE buffer, DWORD size, LPDWORD pWritten) {
  LmPortContext *c = LmLookupContext(hPort);
  if (!c || !pWritten || (!buffer && size)) {
    if (pWritten) *pWritten = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pWritten = 0;
  if (!(c->portKind & PK_BIDI)) {
    BOOL ok = LmLowerWrite(c, buffer, size, pWritten);
    c->jobIncomplete = *pWritten < size;
    return ok;
  }
  // Assumed incomplete until the bytes are counted, so the early returns below leave the right
  // answer behind.
  c->jobIncomplete = size != 0;
  if (c->portGone) {
    // The cable or connection went: the spooler ends the job now instead
    // of offering its bytes again for minutes.
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  bool network = c->portKind & PK_NETWORK;
  bool usb = LmIsUsbName(c->portName);
  if (!network && WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT) == WAIT_TIMEOUT) {
    SetLastError(0);
    return TRUE;
  }
  // The mutex is released before the pause so that polling can run meanwhile. It must be held on
  // entry, and the caller must return at once with the result.
  auto leave = [&](DWORD waitAfter) {
    ReleaseMutexUnlessNetwork(c);
    if (waitAfter) Sleep(waitAfter);
    c->jobIncomplete = *pWritten < size;
    if (c->portGone) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    SetLastError(0);
    return TRUE;
  };
  c->dataPathUsed = TRUE;
  // After a partial write the spooler should offer at least the remainder. If 1000 of 4096 bytes
  // went, 3096 are left; a following call with 512 suggests that the job changed, so the spooler
  // is asked whether it is being deleted.
  if (LmIsXpOrLater() && usb && c->usbPartial) {
    if (size < c->usbRemaining && c->currentNode && c->currentNode->printer) {
      DWORD needed = 0;
      GetJobW(c->currentNode->printer, c->jobId, 1, nullptr, 0, &needed);
      if (needed) {
        auto *ji = static_cast<BYTE *>(LmAlloc(needed));
        JOB_INFO_1W j;
        if (ji && GetJobW(c->currentNode->printer, c->jobId, 1, ji, needed, &needed)) {
          memcpy(&j, ji, sizeof j);
          if (j.Status & JOB_STATUS_DELETING) c->jobFlags |= JF_JOB_DELETING;
        }
        LmFree(ji);
      }
    }
    c->usbPartial = FALSE;
    c->usbRemaining = 0;
  }
  // Nothing is written on this pass even if the printer answers the query; the next call finds the
  // flag cleared and goes on.
  if (usb && (c->jobFlags & JF_DEVICE_SILENT) && !(c->jobFlags & JF_JOB_DELETING)) {
    Sleep(4000);
    LmQueryDeviceId(c);
    return leave(10000);
  }
  if (usb && !(c->jobFlags & JF_LOWER_DOC)) {
    if (!LmLowerStartDoc(c, c->printerName, c->jobId, 1, nullptr)) return leave(4000);
    c->jobFlags |= JF_LOWER_DOC;
    c->portGone = FALSE;
  }
  if (c->sniffState == 0) {
    LmSniffJobStart(c, buffer, size);
    // The trailer's EOJ names the header's job, so the printer's end
    // report matches the record whichever EOJ ends that job.
    EnterCriticalSection(&c->portLock);
    if (c->sentTail) {
      CopyName(c->sentTail->startName, c->jobIdText);
      CopyName(c->sentTail->endName, c->jobIdText);
    }
    LeaveCriticalSection(&c->portLock);
  }
  if (c->jobFlags & JF_HEADER_PENDING) {
    bool wasSilent = c->jobFlags & JF_DEVICE_SILENT;
    // The ID is read again before each header attempt, except within 20 seconds of one that got
    // exactly one byte through, the same quiet time that LmPollCycle keeps.
    if (!(c->jobFlags & JF_HEADER_SENT) || c->oneByteTick == -1 ||
        GetTickCount() - DWORD(c->oneByteTick) > 20000) {
      c->oneByteTick = -1;
      LmQueryDeviceId(c);
    }
    if (wasSilent && !(c->jobFlags & JF_DEVICE_SILENT)) return leave(2000);
    if (c->jobFlags & JF_MODEL) {
      c->jobFlags &= ~JF_RECONNECTED;
      char header[1024];
      DWORD n = 0;
      // JF_HEADER_SENT is set even when only part of the header went. On the next call n stays 0,
      // and the write just flushes what is still pending instead of sending a second header.
      if (!(c->jobFlags & JF_HEADER_SENT)) n = LmWriteJobHeader(header, LM_HDR_ALL, c);
      if (LmIsLptPort(c)) LmNegotiate1284(c, FALSE);
      DWORD w = 0;
      BOOL ok = LmWriteWithPending(c, reinterpret_cast<BYTE *>(header), n, &w, FALSE, FALSE);
      if (ok) {
        if ((c->portMode & 2) && (c->jobFlags & JF_ACTIVE)) c->ecpContinue = TRUE;
        c->jobFlags &= ~JF_JOBS_ABANDONED;
        c->jobFlags |= JF_HEADER_SENT;
        if (n == 0 || w == n) {
          c->jobFlags &= ~JF_HEADER_PENDING;
        } else {
          c->oneByteTick = (w == 1) ? LONG(GetTickCount()) : -1;
          return leave(0);
        }
      } else {
        if (n) c->oneByteTick = (w == 1) ? LONG(GetTickCount()) : -1;
        return leave(0);
      }
    } else {
      // The printer answers but is not a supported model: the job goes on without a header. A
      // silent printer keeps the header pending until it is known what is connected.
      if (!(c->jobFlags & JF_DEVICE_SILENT))
        c->jobFlags &= ~JF_HEADER_PENDING;
      else
        return leave(0);
    }
    // A job for another printer goes out as it came: its own universal
    // exit stays, since no header of ours stands in front of it.
    if (c->beganWithUel && (c->jobFlags & JF_MODEL)) {
      *pWritten = kUelLen;
      // The job's own nine-byte exit is reported as taken but not sent, because the header already
      // began with one. The spooler continues at byte 9. This happens once: JF_HEADER_PENDING is
      // clear by now, and the sniffer does not run again on the shifted data.
      return leave(0);
    }
  }
  if (c->jobFlags & JF_JOB_DELETING) {
    *pWritten = size;
    // Data of a job being deleted is reported as taken and thrown away, so the spooler can finish
    // with it quickly.
    c->jobFlags &= ~JF_HEADER_PENDING;
  } else if (usb) {
    LmUsbWrite(c, buffer, size, pWritten);
  } else if (c->portMode & 2) {
    LmEcpWrite(c, buffer, size, pWritten);
  } else {
    LmParallelWrite(c, buffer, size, pWritten);
  }
  // Only the bytes the port took are recorded, so those offered again later do not appear twice.
  if (!(c->jobFlags & JF_JOB_DELETING)) KeepDataEnd(c, buffer, *pWritten);
  c->portBusy = TRUE;
  ReleaseMutexUnlessNetwork(c);
  c->jobIncomplete = *pWritten < size;
  if (c->portGone) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  // These pauses come after the mutex is released and keep the spooler from offering the same
  // bytes again at once to a port that has just timed out or refused them.
  if ((((c->portMode & 2) && c->ecpContinue) || usb) && c->lastWriteError == ERROR_TIMEOUT) Sleep(1000);
  if ((c->portMode & 2) && c->writeRefused) Sleep(1000);
  if (usb) {
    if (*pWritten < size) {
      c->usbPartial = TRUE;
      c->usbNextByte = buffer[*pWritten];
      c->usbRemaining = size - *pWritten;
    } else {
      c->usbPartial = FALSE;
      c->usbRemaining = 0;
    }
  }
  SetLastError(0);
  return TRUE;
}
