// GetPrinterDataFromPort requests by value name: the control values that
// steer polling and ask for a refresh, the service tag, and the installed-
// option values ("LM_") that the PCL XL user interface reads.
//
// Every answer returns FALSE; the last error tells the caller which kind:
// 122 with the needed size, or 87 with the answer in the buffer (or for a
// name not known).
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

// These are matched as prefixes in LmPortDataByName. A longer name passes there and may cause a
// refresh, but LmAnswerOptionValue compares whole names and turns it down with 87.
constexpr const char *kOptionNames[] = {"LM_InputTray",         "LM_SysName", "LM_MemorySizeInKByte",
                                        "LM_MemorySizeInMByte", "LM_RamDisk", "LM_DuplexModule",
                                        "LM_HardDisk"};
constexpr DWORD kMinimum = 4;
// Refresh results go out through AnswerDword as unsigned words, so -19 reaches the caller as
// 0xFFFFFFED.
constexpr LONG kRefreshNothing = -19, kRefreshSilent = -37, kRefreshBusy = -38, kRefreshOtherModel = -80;
const char kUel[] = "\x1B%-12345X";
// Counts the escape byte and the eight characters after it, without the terminator.
constexpr DWORD kUelLen = 9;

// valueName equals lit (whole) or begins with it.
bool WideIs(LPCWSTR w, const char *lit) {
  size_t i = 0;
  for (; lit[i]; ++i)
    if (w[i] != WCHAR(BYTE(lit[i]))) return false;
  return w[i] == 0;
}
bool WideStarts(LPCWSTR w, const char *lit) {
  // A name shorter than lit fails at its own terminator, so nothing behind its end is read.
  for (size_t i = 0; lit[i]; ++i)
    if (w[i] != WCHAR(BYTE(lit[i]))) return false;
  return true;
}

BOOL Answer(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The 4-byte rule of the control values: a short or missing buffer gets
// the needed size and 122, else the value and 87.
BOOL AnswerDword(DWORD value, LPWSTR output, DWORD outputSize, LPDWORD pNeeded) {
  if (pNeeded) *pNeeded = kMinimum;
  // Callers also use this branch on purpose: AnswerDword(0, nullptr, 0, pNeeded) reports the size
  // without starting the work asked for.
  if (!output || outputSize < kMinimum) return Answer(ERROR_INSUFFICIENT_BUFFER);
  memcpy(output, &value, 4);
  return Answer(ERROR_INVALID_PARAMETER);
}

// LmRefreshStatus tests this before it takes the port mutex and again after, since a job may start
// during the wait.
bool Busy(LmPortContext *c) { return c->sentHead || (c->jobFlags & JF_ACTIVE) || c->portBusy; }

// The refresh groups that a ";"-separated list of names asks for.
DWORD RefreshGroups(LmPortContext *c, const char *list, size_t n) {
  // Empty entries are passed over, as are names of 64 characters or more and names not in the
  // table. For "A;;B" the passes start at 0, 2 and 3, and the middle one has length 0. A zero byte
  // ends the list before n.
  DWORD groups = 0;
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    while (end < n && list[end] != ';' && list[end]) ++end;
    char name[64];
    size_t l = end - i;
    if (l && l < sizeof name) {
      memcpy(name, list + i, l);
      name[l] = 0;
      if (StatusVariable *r = LmFindStatusVariable(name, c->statusTable, c, FALSE)) {
        // Once the trailer is sent, these two move to group 0x2. The change is stored in the
        // status table and outlasts this call, which is one reason why the caller holds the port
        // lock.
        if ((strcmp(name, "PrinterQueue") == 0 || strcmp(name, "PrintingJobInfo2") == 0) && c->trailerSent)
          r->group = 0x2;
        groups |= r->group;
      }
    }
    if (end < n && !list[end]) break;
    i = end + 1;
  }
  return groups;
}

// Runs with the port mutex held. The result 0 means that the exchange was carried out, not that
// the printer has replied, since the results of the reads are not looked at.
LONG RefreshTalk(LmPortContext *c, LmBackState *s, LmPrinterNode *node, DWORD groups) {
  LmQueryDeviceId(c);
  DWORD w[3];
  // Without group 0x8 or 0x10 nothing is sent as PJL and the device ID query is all the work. A
  // silent printer is then reported only if group 0x2 was asked for.
  if (!(groups & (0x8 | 0x10))) {
    bool have = LmReadPrinterStatus(c, w);
    return (groups & 0x2) && have && (w[1] & 0x100) ? kRefreshSilent : 0;
  }
  if (!LmReadPrinterStatus(c, w)) return kRefreshNothing;
  if (w[1] & 0x100) return kRefreshSilent;
  if (!(c->modelClass & node->modelClass)) return kRefreshOtherModel;
  if (w[2] & (0x1000 | 0x8 | 0x200)) return kRefreshBusy;
  bool opened = false;
  // A document that a job has already opened is used as it is. The flag makes sure that only a
  // document opened here is closed at the end.
  if (!(c->jobFlags & JF_LOWER_DOC)) {
    if (!LmOpenStatusDoc(c)) return kRefreshNothing;
    opened = true;
    if (!LmIsUsbName(c->portName)) LmSetReadTimeouts(c);
  }
  // Drained before the query goes out, so that older replies are not mixed with the new ones.
  LmDrainBackChannel(FALSE, c);
  // With both queries the text takes 9 + 18 + 22 + 9 = 58 bytes, so a further query needs a larger
  // buffer.
  char text[64];
  DWORD len = 0;
  auto put = [&](const char *p, DWORD n) {
    memcpy(text + len, p, n);
    len += n;
  };
  put(kUel, kUelLen);
  if (groups & 0x8) {
    put("@PJL INFO STATUS\r\n", 18);
    s->serviceTagWanted = TRUE;
  }
  if (groups & 0x10) {
    put("@PJL INFO SERVICETAG\r\n", 22);
    s->serviceTagWanted = TRUE;
  }
  put(kUel, kUelLen);
  DWORD written = 0;
  LONG answer = 0;
  // A write that takes only part of the text counts as busy, and no replies are read.
  if (!LmWriteWithPending(c, reinterpret_cast<BYTE *>(text), len, &written, FALSE, FALSE) || written < len) {
    answer = kRefreshBusy;
  } else {
    // Five reads with 300 ms after each give the printer at least 1.5 seconds to answer.
    for (int i = 0; i < 5; ++i) {
      LmReadReplies(c, TRUE);
      Sleep(300);
    }
  }
  if (opened) LmCloseStatusDoc(c);
  return answer;
}

}  // namespace

LONG LmRefreshStatus(LPCWSTR printerName, LmPortContext *c) {
  LmBackState *s = LmBackOf(c);
  if (s) s->serviceTagWanted = FALSE;
  if (!s || !printerName || !*printerName || !c->statusTable) return kRefreshNothing;
  // Nodes and their managers are brought up to date first, because the search below needs the node
  // of this printer with a live manager handle.
  LmReconcilePrinterNodes(c);
  LmRebindStatusManagers(c);
  if (!(c->portKind & PK_BIDI)) return kRefreshNothing;
  LmPrinterNode *node = nullptr;
  for (LmPrinterNode *n = c->printerNodes; n; n = n->next)
    if (lstrcmpW(n->printerName, printerName) == 0) node = n;
  if (!node || !node->managerHandle) return kRefreshNothing;
  DWORD needed = 0;
  // The first call passes no buffer and only learns the size, so the two "too small" results are
  // as good as SRM_OK. Sizes of 0 or above 65536 are refused.
  LONG r = LmManagerGet(node, "RefreshStatus", nullptr, 0, &needed);
  if ((r != SRM_OK && r != SRM_MORE_DATA && r != SRM_BUFFER_SMALL) || needed == 0 || needed > 0x10000)
    return kRefreshNothing;
  // One more byte than the manager asks for, so that the list ends inside it.
  auto *list = static_cast<char *>(LmAlloc(needed + 1));
  if (!list) return kRefreshNothing;
  DWORD got = 0;
  if (LmManagerGet(node, "RefreshStatus", list, needed, &got) != SRM_OK) {
    LmFree(list);
    return kRefreshNothing;
  }
  list[needed] = 0;
  // RefreshGroups reads the status table and may change a group in it, hence the lock.
  EnterCriticalSection(&c->portLock);
  DWORD groups = RefreshGroups(c, list, needed);
  LeaveCriticalSection(&c->portLock);
  LmFree(list);
  if (!groups) return kRefreshNothing;
  // While polling runs, groups 0x1 and 0x2 are refused unless 0x4 is also asked for: 0x2 with 0x8
  // ends here, 0x2 with 0x4 goes on.
  if ((groups & (0x1 | 0x2)) && !(groups & 0x4) && (c->jobFlags & JF_POLL_STARTED)) return kRefreshNothing;
  if (Busy(c)) return kRefreshNothing;
  if (!LmTakePortMutex(c)) return kRefreshBusy;
  LONG answer;
  if (Busy(c))
    answer = kRefreshNothing;
  else
    answer = RefreshTalk(c, s, node, groups);
  LmGivePortMutex(c);
  // Done after the mutex is given back, and only when polling has not been started.
  if (!(c->jobFlags & JF_POLL_STARTED)) LmPortReset(c);
  return answer;
}

void LmQueryServiceTag(LmPortContext *c, BYTE *buffer, DWORD size) {
  LmBackState *s = LmBackOf(c);
  if (!s) {
    memset(buffer, 0, size);
    return;
  }
  memset(s->serviceTagText, 0, sizeof s->serviceTagText);
  // 1 is the starting value and stays if the port is not bidirectional, has no status table, its
  // mutex is not obtained, or no tag arrives. Only a received tag sets 0. LmPortDataByName hands
  // the value out later under "LM_ServiceTagStatus".
  s->serviceTagStatus = 1;
  if (!(c->portKind & PK_BIDI) || !c->statusTable) {
  } else if (c->sentHead) {
    s->serviceTagStatus = 1906;
  } else if (LmTakePortMutex(c)) {
    s->serviceTagRunning = TRUE;
    bool opened = false;
    // Noted before anything is opened, so that a job's own document is not closed below.
    bool hadDoc = (c->jobFlags & JF_LOWER_DOC) != 0;
    LmQueryDeviceId(c);
    if (c->jobFlags & JF_DEVICE_SILENT) {
      s->serviceTagStatus = 1167;
    } else if (!hadDoc && !LmOpenStatusDoc(c)) {
      s->serviceTagStatus = 1;
    } else {
      opened = !hadDoc;
      if (!LmIsUsbName(c->portName)) LmSetReadTimeouts(c);
      LmDrainBackChannel(FALSE, c);
      char q[40];
      memcpy(q, kUel, kUelLen);
      memcpy(q + kUelLen, "@PJL INFO SERVICETAG\r\n", 22);
      memcpy(q + kUelLen + 22, kUel, kUelLen);
      DWORD written = 0;
      bool sent = LmWriteWithPending(c, reinterpret_cast<BYTE *>(q), 40, &written, FALSE, FALSE) && written == 40;
      // A query taken in part, say 20 of 40 bytes, is not repeated. After 3 seconds a write
      // without new bytes decides whether it counts as sent.
      if (!sent && written > 0) {
        Sleep(3000);
        DWORD w2 = 0;
        sent = LmWriteWithPending(c, nullptr, 0, &w2, FALSE, FALSE) != FALSE;
      }
      if (!sent) {
        s->serviceTagStatus = 1906;
      } else {
        // Up to ten reads, 300 ms apart. The text was cleared at the start, so a first byte other
        // than zero means that a tag has come in since; a failed read ends the loop at once.
        for (int i = 0; i < 10; ++i) {
          if (!LmReadReplies(c, FALSE)) {
            s->serviceTagStatus = 1906;
            break;
          }
          if (s->serviceTagText[0]) {
            s->serviceTagStatus = 0;
            break;
          }
          Sleep(300);
        }
      }
    }
    if (opened) LmCloseStatusDoc(c);
    s->serviceTagRunning = FALSE;
    LmGivePortMutex(c);
  }
  // The buffer is cleared in full even on failure. At most 8 bytes of the tag are copied, so a tag
  // of 8 in a buffer of 8 has no terminator.
  memset(buffer, 0, size);
  if (s->serviceTagStatus == 0) memcpy(buffer, s->serviceTagText, size < 8 ? size : 8);
}

// The caller must hold the port mutex: the loop gives it up for each pause and takes it again
// afterwards.
void LmUsbCancelWait(LmPortContext *c) {
  if (!LmIsUsbName(c->portName)) return;
  DWORD start = GetTickCount();
  bool cleared = false;
  // A printer that never takes the bytes, or a port that went, does not
  // hold the cancel for ever.
  constexpr DWORD kGiveUpMs = 120000;
  // The unsigned difference stays right when the tick count wraps. With 4 seconds of sleep in each
  // pass, the limit of 120 seconds allows about 30 tries.
  while (c->writeRefused && c->lastWriteError != ERROR_CANCELLED && !(c->jobFlags & JF_DEVICE_SILENT) &&
         !c->portGone && GetTickCount() - start < kGiveUpMs) {
    if (!cleared && GetTickCount() - start > 60000) {
      LmSetJobStatusBits(c, 0x4, FALSE);
      cleared = true;
    }
    // The port is free for the polling thread and the job path meanwhile.
    LmGivePortMutex(c);
    Sleep(4000);
    LmTakePortMutex(c);
    // The other threads had the port during the pause and may have found the printer silent, so
    // this is tested again before the write.
    if (c->jobFlags & JF_DEVICE_SILENT) break;
    DWORD written = 0;
    LmLowerWrite(c, c->tail, c->tailLength < LM_TAIL_SIZE ? c->tailLength : LM_TAIL_SIZE, &written);
  }
}

// A block stamped 5000 is fresh from tick 5000 to 5999 and stale from 6000. A tick below the
// stamp, as after a wrap, counts as stale too.
BOOL LmOptionStampStale(const LmOptionValues *v, DWORD now) {
  if (!v->haveBlock) return TRUE;
  DWORD until = v->stamp + 1000;  // 32-bit sum, as the tick count wraps
  return now >= until || now < v->stamp;
}

BOOL LmAnswerOptionValue(const LmOptionValues *v, BOOL silent, const char *name, BYTE *out, DWORD outSize,
                         LPDWORD pNeeded) {
  // A silent printer answers 0xFFFFFFFF for whatever name is asked, even an unknown one, and this
  // goes before the size query.
  if (silent) {
    if (out && outSize >= 4) {
      DWORD minus = 0xFFFFFFFF;
      memcpy(out, &minus, 4);
    }
    return Answer(ERROR_INVALID_PARAMETER);
  }
  BYTE value[4 + LM_TRAY_SLOTS * 32];
  DWORD size = 0;
  auto put32 = [&](DWORD x) {
    memcpy(value, &x, 4);
    size = 4;
  };
  auto put16 = [&](WORD x) {
    memcpy(value, &x, 2);
    size = 2;
  };
  // Without a status block the size can still be asked for, but the caller's buffer is left
  // untouched.
  bool data = v->haveBlock;
  if (strcmp(name, "LM_SysName") == 0) {
    memcpy(value, v->sysName, 32);
    size = 32;
  } else if (strcmp(name, "LM_MemorySizeInKByte") == 0) {
    put32(v->memoryKb);
  } else if (strcmp(name, "LM_MemorySizeInMByte") == 0) {
    put32(v->memoryMb);
  } else if (strcmp(name, "LM_HardDisk") == 0) {
    put16(v->hardDisk);
  } else if (strcmp(name, "LM_RamDisk") == 0) {
    put16(v->ramDisk);
  } else if (strcmp(name, "LM_DuplexModule") == 0) {
    put16(v->duplex);
  } else if (strcmp(name, "LM_InputTray") == 0) {
    // Without a block the size is given for all slots, so the buffer will do for any later count.
    // With three trays the value takes 4 + 3 * 32 = 100 bytes.
    DWORD count = data ? (v->trayCount > LM_TRAY_SLOTS ? LM_TRAY_SLOTS : v->trayCount) : LM_TRAY_SLOTS;
    memcpy(value, &count, 4);
    memcpy(value + 4, v->trays, count * 32);
    size = 4 + count * 32;
  } else {
    return Answer(ERROR_INVALID_PARAMETER);
  }
  // Only a size of 0 asks for the needed size. Unlike the control values, a short buffer gets the
  // value cut to fit, with 87.
  if (outSize == 0) {
    if (pNeeded) *pNeeded = size;
    return Answer(ERROR_INSUFFICIENT_BUFFER);
  }
  if (data && out) memcpy(out, value, outSize < size ? outSize : size);
  return Answer(ERROR_INVALID_PARAMETER);
}

BOOL LmPortDataByName(LmPortContext *c, LPCWSTR name, LPWSTR output, DWORD outputSize, LPDWORD pNeeded) {
  LmBackState *s = LmBackOf(c);
  if (!c || !name || !s) return Answer(ERROR_INVALID_PARAMETER);
  if (WideIs(name, "IsWakeup")) return AnswerDword(330, output, outputSize, pNeeded);
  if (WideStarts(name, "Refresh:")) {
    c->jobFlags &= ~JF_MANAGER_EVENT;
    if (!output || outputSize < kMinimum) return AnswerDword(0, nullptr, 0, pNeeded);
    // A running job is answered with -38 here, before LmRefreshStatus, whose own first busy test
    // would give -19. The printer name begins after the eight characters of "Refresh:".
    LONG answer = (c->jobFlags & JF_ACTIVE) || c->portBusy ? kRefreshBusy : LmRefreshStatus(name + 8, c);
    return AnswerDword(DWORD(answer), output, outputSize, pNeeded);
  }
  if (WideIs(name, "Wake Up")) {
    c->jobFlags &= ~JF_MANAGER_EVENT;
    if (!output || outputSize < kMinimum) return AnswerDword(0, nullptr, 0, pNeeded);
    LONG answer = 0;
    // A request already pending is not made twice; the caller gets -19.
    if (s->wakeRequested) {
      answer = kRefreshNothing;
    } else {
      LmRequestPolling(c, &s->wakeRequested);
      // On ports of this kind the nodes are brought up to date right here and the request is
      // withdrawn at once.
      if (c->portKind & PK_OTHER) {
        LmReconcilePrinterNodes(c);
        s->wakeRequested = FALSE;
      }
    }
    return AnswerDword(DWORD(answer), output, outputSize, pNeeded);
  }
  if (WideIs(name, "Stop Polling")) {
    if (!output || outputSize < kMinimum) return AnswerDword(0, nullptr, 0, pNeeded);
    // 0 tells the caller that a pending request was withdrawn, -19 that there was none.
    LONG answer = s->wakeRequested ? 0 : kRefreshNothing;
    s->wakeRequested = FALSE;
    return AnswerDword(DWORD(answer), output, outputSize, pNeeded);
  }
  if (WideIs(name, "Suspend")) {
    if (!output || outputSize < kMinimum) return AnswerDword(0, nullptr, 0, pNeeded);
    if (c->jobFlags & JF_ACTIVE) return AnswerDword(DWORD(kRefreshNothing), output, outputSize, pNeeded);
    if (c->jobFlags & JF_POLL_STARTED) {
      // The flag is set before the event, so that a thread woken by it finds the request. The wait
      // is limited to 4 seconds, and the answer is 0 however it ends.
      s->suspendRequested = TRUE;
      if (c->pollStopEvent) SetEvent(c->pollStopEvent);
      if (c->suspendDoneEvent) WaitForSingleObject(c->suspendDoneEvent, 4000);
    }
    return AnswerDword(0, output, outputSize, pNeeded);
  }
  for (const char *opt : kOptionNames) {
    if (!WideStarts(name, opt)) continue;
    // The values are read under the port lock that a status block is
    // applied under: a job's block may renew them meanwhile.
    EnterCriticalSection(&c->portLock);
    const BOOL stale = LmOptionStampStale(&s->options, GetTickCount());
    LeaveCriticalSection(&c->portLock);
    if (stale) {
      c->jobFlags &= ~JF_MANAGER_EVENT;
      LmReconcilePrinterNodes(c);
      // If the mutex is not obtained, the answer comes from the values already held.
      if (LmTakePortMutex(c)) {
        LmQueryDeviceId(c);
        LmGivePortMutex(c);
      }
    }
    char ansi[256];
    size_t i = 0;
    // Characters outside ASCII become '?', which no option name contains, so such a name ends with
    // 87. A name longer than 255 characters is refused below.
    for (; name[i] && i < sizeof ansi - 1; ++i) ansi[i] = name[i] < 0x80 ? char(name[i]) : '?';
    if (name[i]) return Answer(ERROR_INVALID_PARAMETER);
    ansi[i] = 0;
    EnterCriticalSection(&c->portLock);
    const BOOL answer = LmAnswerOptionValue(&s->options, (c->jobFlags & JF_DEVICE_SILENT) != 0, ansi,
                                            reinterpret_cast<BYTE *>(output), outputSize, pNeeded);
    // Kept across the unlock, because the last error is the real answer and must reach the caller
    // unchanged.
    const DWORD error = GetLastError();
    LeaveCriticalSection(&c->portLock);
    SetLastError(error);
    return answer;
  }
  // Must be tested before "LM_ServiceTag", which is a prefix of this name; in the other order a
  // question for the status would start a new query.
  if (WideStarts(name, "LM_ServiceTagStatus")) {
    c->jobFlags &= ~JF_MANAGER_EVENT;
    return AnswerDword(s->serviceTagStatus, output, outputSize, pNeeded);
  }
  if (WideStarts(name, "LM_ServiceTag")) {
    c->jobFlags &= ~JF_MANAGER_EVENT;
    if (!output || outputSize < kMinimum) return AnswerDword(0, nullptr, 0, pNeeded);
    // The caller sees 87 whether or not a tag was read; the status value tells the two apart.
    LmQueryServiceTag(c, reinterpret_cast<BYTE *>(output), outputSize);
    if (pNeeded) *pNeeded = kMinimum;
    return Answer(ERROR_INVALID_PARAMETER);
  }
  return Answer(ERROR_INVALID_PARAMETER);
}
