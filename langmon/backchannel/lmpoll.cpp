// The polling thread of a port: between jobs and during them it reads the
// device ID, flushes pending output and reads the printer's replies on a
// fixed cycle, for as long as a job, a wake request or a warming printer
// asks for it. Also the reconciliation of the port's printer nodes with
// the printers that use this monitor, and the reset of a port's job state.
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

constexpr WCHAR kMonitorName[] = u"Ravozo Rodazid Language Monitor for Tarvo Laser Printer M770";
constexpr WCHAR kModuleName[] = u"ORVULM";
constexpr DWORD kWakeTimerMs = 360000;
constexpr DWORD kOneByteQuietMs = 20000;
// A printer silent this long after its jobs went out will not report their
// end: they are given up as sent, so neither the queue nor ClosePort waits
// for them.
constexpr DWORD kSilentGiveUpMs = 30000;
constexpr DWORD kJobFlagsKeptAtReset = 0xF4401D4Eu;
const char kUel[] = "\x1B%-12345X";

void SetExtStatusBit(LmPortContext *c, DWORD bit, bool on) {
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("PrinterExtStatus", c->statusTable, c, FALSE);
  DWORD v = 0;
  if (r && r->value) memcpy(&v, r->value, 4);
  LeaveCriticalSection(&c->portLock);
  v = on ? (v | bit) : (v & ~bit);
  LmSetAndPublish(c, "PrinterExtStatus", &v, 4);
}

// Job paused in the spooler: JobStatus bit 0x2.
void FollowSpoolerJob(LmPortContext *c) {
  HANDLE h = c->currentNode ? c->currentNode->printer : nullptr;
  if (!h) return;
  DWORD needed = 0;
  GetJobW(h, c->jobId, 1, nullptr, 0, &needed);
  if (!needed || needed > 0x100000) return;
  auto *buf = static_cast<BYTE *>(LmAlloc(needed));
  if (!buf) return;
  if (GetJobW(h, c->jobId, 1, buf, needed, &needed)) {
    JOB_INFO_1W j;
    memcpy(&j, buf, sizeof j);
    LmSetJobStatusBits(c, 0x2, (j.Status & JOB_STATUS_PAUSED) != 0);
  }
  LmFree(buf);
}

// With no job active and none waiting, a job no longer keeps polling.
void CheckJobStarted(LmPortContext *c, LmBackState *s, bool markUstatus) {
  if ((c->jobFlags & JF_ACTIVE) || c->sentHead) return;
  if (markUstatus && s->jobStarted && (c->portKind & PK_BIDI)) s->ustatusOffPending = TRUE;
  s->jobStarted = FALSE;
  c->ecpContinue = FALSE;
}

void DropPending(LmPortContext *c) {
  EnterCriticalSection(&c->portLock);
  LmFree(c->pendingOutput);
  c->pendingOutput = nullptr;
  c->pendingLength = 0;
  LeaveCriticalSection(&c->portLock);
}

void StopActions(LmPortContext *c, LmBackState *s) {
  if (s->suspendRequested && c->sentHead) {
    EnterCriticalSection(&c->portLock);
    while (c->sentHead) LmGiveUpSentJob(c, c->sentHead);
    LeaveCriticalSection(&c->portLock);
  }
  if (s->ustatusOffPending && !(c->jobFlags & JF_CLOSING)) LmUstatusOff(c);
  LmReconcilePrinterNodes(c);
  SetExtStatusBit(c, 0x10, false);
  // The request flags were cleared when the thread decided to end: one set
  // since then belongs to the next round.
  s->suspendRequested = s->ustatusOffPending = FALSE;
  if (!c->printerNodes && (c->jobFlags & JF_POLL_WANTED)) {
    LmSetPrinterExtStatus(c);
    LmResetPrinterStatusOpen(c);
    LmRefreshErrorValues(c, TRUE);
  }
  LmPortReset(c);
}

DWORD Requests(LmPortContext *c, LmBackState *s) {
  EnterCriticalSection(&c->portLock);
  DWORD n = s->pollRequests;
  LeaveCriticalSection(&c->portLock);
  return n;
}

// What a round of polling starts with.
void BeginRound(LmPortContext *c, LmBackState *s) {
  ResetEvent(c->pollStopEvent);
  if (c->suspendDoneEvent) ResetEvent(c->suspendDoneEvent);
  s->wakeTimer = TRUE;
  s->wakeStart = GetTickCount();
}

DWORD WINAPI PollingThread(LPVOID param) {
  auto *c = static_cast<LmPortContext *>(param);
  LmBackState *s = LmBackOf(c);
  bool held = false;
  for (;;) {
    LmReconcilePrinterNodes(c);
    SetExtStatusBit(c, 0x10, true);
    // Requests counted up to here are seen by the stop rule below; a later
    // one keeps the thread going.
    DWORD seen = s ? Requests(c, s) : 0;
    if (s && LmPollingGoesOn(c, s, GetTickCount())) {
      for (;;) {
        seen = Requests(c, s);
        if ((c->jobFlags & JF_POLL_WANTED) && !LmPollingGoesOn(c, s, GetTickCount())) break;
        if (++s->passes % 3 == 0) LmReconcilePrinterNodes(c);
        if (!c->printerNodes || !(c->jobFlags & JF_POLL_WANTED)) {
          held = !(c->jobFlags & JF_CLOSING) && LmTakePortMutex(c);
          if (!c->printerNodes || !(c->jobFlags & JF_POLL_WANTED)) break;
          if (held) ReleaseMutex(c->portMutex);
          held = false;
        }
        HANDLE waits[2] = {c->portMutex, c->pollStopEvent};
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, LM_PORT_MUTEX_WAIT);
        if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED_0) continue;
        LmRebindStatusManagers(c);
        if (c->jobFlags & JF_ACTIVE) FollowSpoolerJob(c);
        CheckJobStarted(c, s, false);
        if (!LmPollingGoesOn(c, s, GetTickCount())) {
          ReleaseMutex(c->portMutex);
          SetEvent(c->pollPassEvent);
          continue;
        }
        DWORD start = GetTickCount(), took = 0;
        if (c->printerNodes || c->sentHead) {
          LmPollCycle(c);
          took = GetTickCount() - start;
          CheckJobStarted(c, s, true);
        }
        ReleaseMutex(c->portMutex);
        SetEvent(c->pollPassEvent);
        WaitForSingleObject(c->pollStopEvent,
                            LmPollWaitMs((c->jobFlags & JF_ACTIVE) != 0, c->sentHead != nullptr, took));
      }
    }
    bool closing = (c->jobFlags & JF_CLOSING) != 0;
    // Closing too: the close sends what the port has not taken under the
    // port, and the cleanup must not reset the port's state beside it.
    if (!held) held = LmTakePortMutex(c);
    if (!s) break;
    // The cleanup resets the port's job state: it runs only with the port
    // held and only when no job or wake asked for polling since the stop
    // rule said to end. A job that starts while the port is held here asks
    // after the cleanup and gets the next round.
    EnterCriticalSection(&c->portLock);
    bool stay = (c->jobFlags & JF_POLL_WANTED) && !closing && (!held || s->pollRequests != seen);
    if (!stay) {
      s->wakeRequested = s->jobStarted = s->wakeTimer = FALSE;
      seen = s->pollRequests;
    }
    LeaveCriticalSection(&c->portLock);
    if (!stay) {
      StopActions(c, s);
      EnterCriticalSection(&c->portLock);
      stay = (c->jobFlags & JF_POLL_WANTED) && !(c->jobFlags & JF_CLOSING) && s->pollRequests != seen;
      if (stay)
        BeginRound(c, s);
      else
        c->jobFlags &= ~JF_POLL_STARTED;
      LeaveCriticalSection(&c->portLock);
    }
    if (held && !(c->portKind & PK_NETWORK)) ReleaseMutex(c->portMutex);
    held = false;
    if (!stay) break;
  }
  if (!s) {
    if (held && !(c->portKind & PK_NETWORK)) ReleaseMutex(c->portMutex);
    c->jobFlags &= ~JF_POLL_STARTED;
  }
  if (c->suspendDoneEvent) SetEvent(c->suspendDoneEvent);
  return 0;
}

}  // namespace

BOOL LmPollingGoesOn(LmPortContext *c, LmBackState *s, DWORD now) {
  if (s->suspendRequested) {
    if (c->jobFlags & JF_ACTIVE) {
      s->suspendRequested = FALSE;  // a job is printing: polling stays
    } else {
      if (c->sentHead && (c->portKind & PK_BIDI)) {
        s->ustatusOffPending = TRUE;
        s->wakeRequested = s->jobStarted = s->wakeTimer = FALSE;
      }
      return FALSE;
    }
  }
  if (s->wakeTimer) {
    DWORD w[3];
    LmReadPrinterStatus(c, w);
    if (!(w[2] & (0x40 | 0x10)) || now - s->wakeStart >= kWakeTimerMs) s->wakeTimer = FALSE;
  }
  return s->wakeRequested || s->jobStarted || s->wakeTimer;
}

DWORD LmPollWaitMs(BOOL jobActive, BOOL sentQueued, DWORD cycleMs) {
  if (jobActive) return cycleMs >= 3000 ? 0 : 3000 - cycleMs;
  return sentQueued ? 3000 : 4000;
}

BOOL LmRequestPolling(LmPortContext *c, std::atomic<BOOL> *flag) {
  LmBackState *s = LmBackOf(c);
  if (!s) return FALSE;
  bool polled = (c->portKind & (PK_LOCAL | PK_COM)) != 0;
  EnterCriticalSection(&c->portLock);
  if (flag) *flag = TRUE;
  ++s->pollRequests;
  // A running thread, ending or not, serves the request; otherwise this
  // caller is the one that starts the next.
  bool start = polled && !(c->jobFlags & JF_POLL_STARTED);
  if (start) c->jobFlags |= JF_POLL_STARTED;
  LeaveCriticalSection(&c->portLock);
  if (!polled) return FALSE;
  if (!start) return TRUE;
  if (c->pollThread) {
    // The thread of an earlier round cleared JF_POLL_STARTED as its last
    // step under the port lock: it is past all of the port's state.
    WaitForSingleObject(c->pollThread, INFINITE);
    CloseHandle(c->pollThread);
    c->pollThread = nullptr;
  }
  c->jobFlags |= JF_POLL_WANTED;
  // One stop event for the port's life, reset for each round, never replaced.
  if (!c->pollStopEvent) c->pollStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = nullptr;
  if (c->pollStopEvent) {
    BeginRound(c, s);
    t = CreateThread(nullptr, 0x4000, PollingThread, c, CREATE_SUSPENDED, nullptr);
  }
  if (!t) {
    c->jobFlags &= ~JF_POLL_STARTED;
    return FALSE;
  }
  SetThreadPriority(t, (c->portMode & 2) ? -1 : -2);
  c->pollThread = t;
  ResumeThread(t);
  return TRUE;
}

BOOL LmStartPollingThread(LmPortContext *c) { return LmRequestPolling(c, nullptr); }

void LmPollingJobStarted(LmPortContext *c) {
  if (LmBackState *s = LmBackOf(c)) LmRequestPolling(c, &s->jobStarted);
}

void LmPollCycle(LmPortContext *c) {
  bool opened = false;
  LONG oneByte = c->oneByteTick;
  bool quiet = oneByte != -1 && GetTickCount() - DWORD(oneByte) < kOneByteQuietMs;
  if (!quiet && (c->portKind & PK_BIDI)) {
    if (!(c->jobFlags & JF_LOWER_DOC) && LmOpenStatusDoc(c)) {
      opened = true;
      LmSetReadTimeouts(c);
    }
    LmQueryDeviceId(c);
    if ((c->jobFlags & JF_DEVICE_SILENT) && c->silentSince && !(c->jobFlags & JF_ACTIVE) && c->sentHead &&
        GetTickCount() - c->silentSince >= kSilentGiveUpMs)
      LmAbandonSentJobs(c, FALSE);
  }
  if (c->pendingLength && !(c->jobFlags & JF_ACTIVE) && !(c->jobFlags & JF_CANCEL_SEEN)) {
    DWORD w = 0;
    LmWriteWithPending(c, nullptr, 0, &w, FALSE, FALSE);
  }
  if (c->sentHead || (c->jobFlags & JF_ACTIVE)) {
    LmReadReplies(c, TRUE);
    if (c->bufferUnitsFree > 0) --c->bufferUnitsFree;
  }
  if (opened) LmCloseStatusDoc(c);
}

void LmUstatusOff(LmPortContext *c) {
  DWORD w[3];
  LmReadPrinterStatus(c, w);
  if ((w[1] & 0x100) || !(c->jobFlags & JF_MODEL) || (w[2] & (0x1000 | 0x200))) return;
  char text[64];
  DWORD n = 0;
  memcpy(text, kUel, 9);
  n += 9;
  memcpy(text + n, "@PJL USTATUSOFF\r\n", 17);
  n += 17;
  memcpy(text + n, kUel, 9);
  n += 9;
  DWORD written = 0;
  LmWriteWithPending(c, reinterpret_cast<BYTE *>(text), n, &written, FALSE, FALSE);
  DropPending(c);
}

void LmPortReset(LmPortContext *c) {
  LmBackState *s = LmBackOf(c);
  c->jobFlags &= kJobFlagsKeptAtReset;
  LmRefreshErrorValues(c, TRUE);
  LmClearJobStatus(c);
  LmResetPageCounters(c);
  LmRefreshDisplayValues(c, TRUE);
  c->ecpContinue = FALSE;
  c->ecpSkipped = FALSE;
  c->oneByteTick = -1;
  // A closing port's close sends what is pending (the job's trailer) and
  // drops only what the port will not take.
  if (!(c->jobFlags & JF_CLOSING)) DropPending(c);
  EnterCriticalSection(&c->portLock);
  if (s) {
    LmPjlReset(&s->parser);
    memset(&s->prepared, 0, sizeof s->prepared);
  }
  LmFreeSentJobs(c);
  LeaveCriticalSection(&c->portLock);
  LmFreeReportedJobs(c);
  if (!s || !s->serviceTagWanted) {
    const DWORD cleared[3] = {0, 0, 0};
    for (LmPrinterNode *n = c->printerNodes; n; n = n->next) LmPushPrinterStatus(c, n, cleared);
  }
  c->portBusy = FALSE;
}

namespace {

// The names a printer's driver may give this monitor: its own, and the
// name of its module, which the host's spooler installs it under.
bool IsThisMonitor(LPCWSTR name) {
  return name && (lstrcmpW(name, kMonitorName) == 0 || lstrcmpiW(name, kModuleName) == 0);
}

// The printer's driver names this monitor as its language monitor.
bool PrinterUsesThisMonitor(LPCWSTR printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return false;
  DWORD dn = 0;
  bool ours = false;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &dn);
  if (dn && dn < 0x100000) {
    auto *d = static_cast<BYTE *>(LmAlloc(dn));
    if (d && GetPrinterDriverW(h, nullptr, 3, d, dn, &dn)) {
      DRIVER_INFO_3W di;
      memcpy(&di, d, sizeof di);
      ours = IsThisMonitor(di.pMonitorName);
    }
    LmFree(d);
  }
  ClosePrinter(h);
  return ours;
}

// A printer shared from another machine (\\server\share) is served there.
bool IsSharePort(LPCWSTR port) { return port && port[0] == u'\\' && port[1] == u'\\'; }

}  // namespace

void LmReconcilePrinterNodes(LmPortContext *c) {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  if (!needed || needed > 0x400000) return;
  auto *buf = static_cast<BYTE *>(LmAlloc(needed));
  if (!buf) return;
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buf, needed, &needed, &count)) count = 0;
  if (uint64_t(count) * sizeof(PRINTER_INFO_5W) > needed) count = 0;
  auto printerAt = [&](DWORD i) {
    PRINTER_INFO_5W p;
    memcpy(&p, buf + i * sizeof p, sizeof p);
    return p;
  };
  // Which listed printers are this port's: on this port, not a share, with
  // a driver of this monitor.
  auto *ours = static_cast<BYTE *>(LmAlloc(count ? count : 1));
  for (DWORD i = 0; ours && i < count; ++i) {
    PRINTER_INFO_5W p = printerAt(i);
    ours[i] = p.pPrinterName && p.pPortName && lstrcmpiW(p.pPortName, c->portName) == 0 &&
              !IsSharePort(p.pPortName) && PrinterUsesThisMonitor(p.pPrinterName);
  }
  // A node whose printer is listed but is no longer this port's goes (it
  // moved, or its driver uses another monitor). A printer that is gone
  // altogether ends its node through the printer-deleted event.
  for (;;) {
    LmPrinterNode *gone = nullptr;
    EnterCriticalSection(&c->portLock);
    for (LmPrinterNode *n = c->printerNodes; n && !gone && ours; n = n->next) {
      if (n == c->currentNode && (c->jobFlags & JF_ACTIVE)) continue;
      for (DWORD i = 0; i < count && !gone; ++i) {
        PRINTER_INFO_5W p = printerAt(i);
        if (p.pPrinterName && n->printerName && lstrcmpW(p.pPrinterName, n->printerName) == 0 && !ours[i])
          gone = n;
      }
    }
    LeaveCriticalSection(&c->portLock);
    if (!gone) break;
    LmReleaseNode(c, gone);
  }
  for (DWORD i = 0; ours && i < count; ++i) {
    if (!ours[i]) continue;
    PRINTER_INFO_5W p = printerAt(i);
    // Publications go to a printer only while its bidirectional support is on.
    BOOL suspended = (p.Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) ? FALSE : TRUE;
    EnterCriticalSection(&c->portLock);
    LmPrinterNode *n = LmFindOrCreateNode(c, p.pPrinterName, suspended);
    if (n) n->suspended = suspended;
    LeaveCriticalSection(&c->portLock);
    if (n) LmStartNotificationThread(c, n);
  }
  LmFree(ours);
  LmFree(buf);
  EnterCriticalSection(&c->portLock);
  if (c->printerNodes) {
    bool known = false;
    for (LmPrinterNode *n = c->printerNodes; n; n = n->next)
      if (c->printerName && lstrcmpW(n->printerName, c->printerName) == 0) known = true;
    if (!known) {
      WCHAR *name = LmDupW(c->printerNodes->printerName);
      if (name) {
        LmFree(c->printerName);
        c->printerName = name;
      }
    }
  }
  LeaveCriticalSection(&c->portLock);
}

void LmRebindStatusManagers(LmPortContext *c) {
  EnterCriticalSection(&c->portLock);
  for (LmPrinterNode *n = c->printerNodes; n; n = n->next) {
    if (!n->managerHandle) continue;
    DWORD stop = 0, needed = 0;
    if (LmManagerGet(n, "TerminateManager", &stop, sizeof stop, &needed) != SRM_OK || !stop) continue;
    // The status software asked its manager to go: the node keeps its
    // printer and goes on without publications.
    if (n->entries[1]) reinterpret_cast<PFN_SRM_CLOSEMANAGER>(n->entries[1])(n->managerHandle);
    n->managerHandle = nullptr;
    if (n->manager) FreeLibrary(n->manager);
    n->manager = nullptr;
    memset(n->entries, 0, sizeof n->entries);
  }
  LeaveCriticalSection(&c->portLock);
}
