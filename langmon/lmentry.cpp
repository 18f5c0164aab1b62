// Entry of the language monitor: the DLL entry, InitializePrintMonitor2,
// the private heap, the list of port contexts, opening, classifying and
// closing ports.
#include <cstring>

#include "langmon/backchannel/lmback.h"

// The spooler loads the DLL, calls InitializePrintMonitor2 and gets a table of functions, through
// which it opens and closes ports. An opened port is a context in the list at g_lm.ports, and the
// context's address is the handle. The global lock guards that list, while a context's port lock
// guards its queue and nodes. Opening builds a context, links it and opens the lower monitor's
// port. Closing runs the other way: output is flushed, threads end, the lower port closes, and the
// context is unlinked and freed.
LmGlobals g_lm;

namespace {

// Filled once when the DLL is loaded. The spooler gets a pointer to it, so it has to last as long
// as the module.
MONITOR2 g_table;
// ClosePort: how long pending output may take to go out, and how long the
// printer may take to report the jobs sent.
constexpr DWORD kCloseFlushMs = 10000;
// Counted from the start of the close, so time spent on the mutex and on flushing is part of it.
constexpr DWORD kCloseWaitMs = 120000;

// The pointer is cleared along with the length, so the later LmFree in FreeContext has nothing
// left to free.
void DropPendingOutput(LmPortContext *c) {
  LmFree(c->pendingOutput);
  c->pendingOutput = nullptr;
  c->pendingLength = 0;
}

// Its address is the monitor handle. InitializePrintMonitor2 allocates it and LmShutdown frees it.
struct MonitorBlock {
  PMONITORINIT init;
};

VOID WINAPI LmShutdown(HANDLE hMonitor) {
  if (hMonitor) LmFree(hMonitor);
  // From here on LmReadMonitorDword fails cleanly instead of using the spooler's structure.
  g_lm.init = nullptr;
}

BOOL WINAPI LmOpenPortExEntry(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR portName, LPWSTR printerName,
                              PHANDLE pHandle, struct _MONITOR2 *lower) {
  return LmOpenPortEx(hMonitor, hMonitorPort, portName, printerName, pHandle, lower);
}

// Functions not assigned here stay null from the memset.
void BuildTable() {
  memset(&g_table, 0, sizeof g_table);
  g_table.cbSize = sizeof(MONITOR2);
  g_table.pfnOpenPortEx = LmOpenPortExEntry;
  g_table.pfnStartDocPort = LmStartDocPort;
  g_table.pfnWritePort = LmWritePort;
  g_table.pfnReadPort = LmReadPort;
  g_table.pfnEndDocPort = LmEndDocPort;
  g_table.pfnClosePort = LmClosePort;
  g_table.pfnGetPrinterDataFromPort = LmGetPrinterDataFromPort;
  g_table.pfnShutdown = LmShutdown;
}

// Only s is folded to upper case, so the prefix must be given in capitals. A string shorter than
// the prefix fails at its terminator and isn't read further.
bool StartsNoCase(LPCWSTR s, const char *prefix) {
  for (; *prefix; ++prefix, ++s) {
    WCHAR c = *s;
    if (c >= u'a' && c <= u'z') c = WCHAR(c - 32);
    if (c != WCHAR(*prefix)) return false;
  }
  return true;
}

// Just the first character after LPT is tested: LPT1 and LPT10 pass, LPT0 doesn't.
bool IsLptName(LPCWSTR n) { return lstrlenW(n) > 3 && StartsNoCase(n, "LPT") && n[3] >= u'1' && n[3] <= u'9'; }

// The port-type test: EnumPortsW level 2, the port found by exact name.
bool PortTypePasses(LPCWSTR name, bool usbRule) {
  BYTE *buf = nullptr;
  DWORD needed = 0, count = 0;
  bool listed = false, pass = false, ok = false;
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    if (attempt) Sleep(300);
    // The call without a buffer is meant to fail with ERROR_INSUFFICIENT_BUFFER and report the
    // size. Another error gets one more try after a pause, then a fixed size is used.
    if (!EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      Sleep(300);
      if (!EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        needed = 3072;
    }
    if (needed == 0) needed = 3072;
    buf = static_cast<BYTE *>(LmAlloc(needed));
    if (!buf) return false;
    // The list can grow between the two calls. This then fails, and the second attempt asks for
    // the size again.
    if (EnumPortsW(nullptr, 2, buf, needed, &needed, &count)) {
      ok = true;
      for (DWORD i = 0; i < count; ++i) {
        PORT_INFO_2W pi;
        memcpy(&pi, buf + i * sizeof pi, sizeof pi);
        // pPortName points into buf, so the comparison has to come before the buffer is freed.
        if (pi.pPortName && lstrcmpW(pi.pPortName, name) == 0) {
          listed = true;
          // A USB port must have type 0 and an LPT port exactly 1.
          pass = usbRule ? pi.fPortType == 0 : pi.fPortType == 1;
          break;
        }
      }
    }
    LmFree(buf);
    buf = nullptr;
  }
  if (!ok) return false;
  // A port missing from the list passes. It is refused only if it is listed with the wrong type or
  // the list couldn't be read.
  return !listed || pass;
}

bool ParallelPortPasses(LPCWSTR name) {
  DWORD v = 0;
  // The registry value has the name of the port. Bit 0 set turns the port down; without a value it
  // passes.
  if (LmReadMonitorDword(name, &v) && (v & 1)) return false;
  // The host has no PC-98 keyboards, so the hardware-description path of
  // those machines never applies.
  return true;
}

// A port belongs here if either key has a subkey with exactly its name. A root that can't be
// opened is skipped.
bool IsTcpipPort(LPCWSTR name) {
  static const char16_t *const kRoots[] = {
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV TCP/IP RPU Port\\Ports",
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TV TCP/IP RPU Port\\Ports"};
  for (auto *root : kRoots) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, root, 0, KEY_READ, &k) != ERROR_SUCCESS) continue;
    bool found = false;
    WCHAR sub[1024];
    for (DWORD i = 0; !found; ++i) {
      // The call overwrites the size with the length of the name, so it is set again for each
      // subkey.
      DWORD cch = 1024;
      if (RegEnumKeyExW(k, i, sub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      found = lstrcmpW(sub, name) == 0;
    }
    RegCloseKey(k);
    if (found) return true;
  }
  return false;
}

// The context must be out of the list and its threads ended. portName isn't freed separately
// because it lies in the same allocation as the context.
void FreeContext(LmPortContext *c) {
  LmBackRelease(c);
  if (c->statusTable) LmFreeStatusTable(c->statusTable);
  LmFreeSentJobs(c);
  LmFreeNodes(c);
  LmFree(c->printerName);
  LmFree(c->docInfo);
  LmFree(c->pendingOutput);
  if (c->portMutex) CloseHandle(c->portMutex);
  if (c->closeEvent) CloseHandle(c->closeEvent);
  if (c->pollPassEvent) CloseHandle(c->pollPassEvent);
  if (c->suspendDoneEvent) CloseHandle(c->suspendDoneEvent);
  if (c->pollStopEvent) CloseHandle(c->pollStopEvent);
  // Deleted after the helpers above have run, since the lock has to exist as long as something may
  // enter it.
  DeleteCriticalSection(&c->portLock);
  LmFree(c);
}

}  // namespace

// ---- helpers ---------------------------------------------------------------

void *LmAlloc(size_t n) { return g_lm.heap ? HeapAlloc(g_lm.heap, HEAP_ZERO_MEMORY, n ? n : 1) : nullptr; }

// Null is accepted, which lets FreeContext clean up a context that was only partly filled.
void LmFree(void *p) {
  if (p && g_lm.heap) HeapFree(g_lm.heap, 0, p);
}

// Null means either no input or no memory. The caller owns the copy and frees it with LmFree.
WCHAR *LmDupW(LPCWSTR s) {
  if (!s) return nullptr;
  size_t n = (size_t(lstrlenW(s)) + 1) * sizeof(WCHAR);
  auto *d = static_cast<WCHAR *>(LmAlloc(n));
  if (d) memcpy(d, s, n);
  return d;
}

// True from version 5.1 on. Until the version has been read, the answer is FALSE.
BOOL LmIsXpOrLater() { return g_lm.osMajor > 5 || (g_lm.osMajor == 5 && g_lm.osMinor > 0); }

// Needs at least six characters, such as USB001, and a number from 1 to 128, so USB000 and USB129
// fail. Text after the digits isn't looked at.
BOOL LmIsUsbName(LPCWSTR n) {
  if (!n || lstrlenW(n) < 6 || !StartsNoCase(n, "USB")) return FALSE;
  unsigned v = 0;
  const WCHAR *p = n + 3;
  int digits = 0;
  for (; *p >= u'0' && *p <= u'9' && digits < 6; ++p, ++digits) v = v * 10 + unsigned(*p - u'0');
  return digits > 0 && v >= 1 && v <= 128;
}

BOOL LmIsLptPort(const LmPortContext *c) { return IsLptName(c->portName); }

BOOL LmIsComName(LPCWSTR n) { return n && lstrlenW(n) > 3 && StartsNoCase(n, "COM") && n[3] >= u'1' && n[3] <= u'9'; }

// Goes through the registry functions the spooler supplied. *out is written only on success, so a
// default set by the caller survives a failure.
BOOL LmReadMonitorDword(LPCWSTR valueName, DWORD *out) {
  PMONITORINIT mi = g_lm.init;
  if (!mi || !mi->pMonitorReg || !mi->pMonitorReg->fpOpenKey) return FALSE;
  HANDLE key = nullptr;
  if (mi->pMonitorReg->fpOpenKey(mi->hckRegistryRoot, u"", KEY_READ, &key, mi->hSpooler) != ERROR_SUCCESS)
    return FALSE;
  DWORD type = 0, v = 0, cb = sizeof v;
  LONG rc = mi->pMonitorReg->fpQueryValue(key, valueName, &type, reinterpret_cast<BYTE *>(&v), &cb, mi->hSpooler);
  // Closed before the result is looked at, so the key is released on failure too.
  mi->pMonitorReg->fpCloseKey(key, mi->hSpooler);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || cb != sizeof v) return FALSE;
  *out = v;
  return TRUE;
}

// The handle is compared with the listed addresses before anything is read through it, so an
// unknown one gives null. The global lock is no longer held on return.
LmPortContext *LmLookupContext(HANDLE h) {
  if (!h) return nullptr;
  EnterCriticalSection(&g_lm.lock);
  LmPortContext *found = nullptr;
  for (LmPortContext *c = g_lm.ports; c; c = c->next)
    if (c == h && c->tag == LM_CONTEXT_TAG) found = c;
  LeaveCriticalSection(&g_lm.lock);
  return found;
}

// The first matching test decides, so a TCP/IP port is recognised by its registry entry whatever
// it is called. A USB name that fails the port-type test falls through and ends as PK_OTHER.
DWORD LmClassifyPort(LmPortContext *c) {
  LPCWSTR n = c->portName;
  DWORD k = PK_OPEN;
  size_t len = size_t(lstrlenW(n));
  if (IsTcpipPort(n)) {
    k |= PK_TCPIP;
  } else if (LmIsUsbName(n) && PortTypePasses(n, true)) {
    k |= PK_LOCAL | PK_BIDI;
  } else if (IsLptName(n) && PortTypePasses(n, false)) {
    WCHAR remote[512];
    DWORD cch = 512;
    // An LPT name can be redirected to a network share, and then there is no local port behind it.
    if (WNetGetConnectionW(n, remote, &cch) == ERROR_SUCCESS) {
      k |= PK_NETWORK;
    } else {
      k = PK_OPEN | PK_LOCAL;
      if (ParallelPortPasses(n)) k |= PK_BIDI;
    }
  } else if (LmIsComName(n)) {
    k |= PK_COM;
  } else if (len > 2 && n[0] == u'\\' && n[1] == u'\\') {
    size_t more = 0, first = 0;
    for (size_t i = 2; i < len; ++i)
      if (n[i] == u'\\') {
        if (!more) first = i;
        ++more;
      }
    // \\server\share: one more backslash with a name on each side of it.
    k |= (more == 1 && first > 2 && first + 1 < len) ? PK_NETWORK : PK_OTHER;
  } else {
    k |= PK_OTHER;
  }
  c->portKind = k;
  return k;
}

// The global lock is held from the search for a duplicate until the port is ready, so two calls
// can't open the same name and LmLookupContext can't return a half-built context.
BOOL LmOpenPortEx(HANDLE, HANDLE hMonitorPort, LPWSTR portName, LPWSTR printerName, PHANDLE pHandle,
                  LPMONITOR2 lower) {
  if (!portName || !pHandle || !lower || !lower->pfnOpenPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lstrcmpW(portName, u"NExx:") == 0) {
    SetLastError(ERROR_INVALID_PRINT_MONITOR);
    return FALSE;
  }
  EnterCriticalSection(&g_lm.lock);
  for (LmPortContext *c = g_lm.ports; c; c = c->next)
    if (lstrcmpiW(c->portName, portName) == 0) {
      LeaveCriticalSection(&g_lm.lock);
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
  size_t nameBytes = (size_t(lstrlenW(portName)) + 1) * sizeof(WCHAR);
  // Context and name share one block, with the name right behind the structure. The memory is
  // zeroed, so fields not set below start as 0.
  auto *c = static_cast<LmPortContext *>(LmAlloc(sizeof(LmPortContext) + nameBytes));
  if (!c) {
    LeaveCriticalSection(&g_lm.lock);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  c->tag = LM_CONTEXT_TAG;
  c->size = DWORD(sizeof(LmPortContext) + nameBytes);
  c->portName = reinterpret_cast<WCHAR *>(c + 1);
  memcpy(c->portName, portName, nameBytes);
  if (printerName && *printerName) c->printerName = LmDupW(printerName);
  c->jobFlags = JF_RECONNECTED;
  c->portMutex = CreateMutexW(nullptr, FALSE, nullptr);
  c->closeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  c->suspendDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // This event resets itself when a wait ends, so one signal stands for one pass. The two above
  // stay set until they are reset.
  c->pollPassEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  InitializeCriticalSection(&c->portLock);
  c->statusTable = LmNewStatusTable();
  c->modeRead = 4;
  c->modeWrite = 1;
  LmResetJobFields(c);
  // The table is copied, so the context doesn't depend on the caller's structure.
  memcpy(&c->lowerMonitor, lower, sizeof(MONITOR2));
  LmInitialStatusValues(c);
  LmPortContext **tailp = &g_lm.ports;
  while (*tailp) tailp = &(*tailp)->next;
  *tailp = c;
  if (!c->lowerMonitor.pfnOpenPort(hMonitorPort, portName, &c->lowerPort)) {
    // Saved first, because the cleanup that follows may change the last error.
    DWORD e = GetLastError();
    *tailp = nullptr;
    // The context was the last in the list and the lock is still held, so clearing the tail
    // pointer has unlinked it completely.
    FreeContext(c);
    LeaveCriticalSection(&g_lm.lock);
    SetLastError(e);
    return FALSE;
  }
  *pHandle = c;
  LmClassifyPort(c);
  LmSetPrinterExtStatus(c);
  LmResetPrinterStatusOpen(c);
  LeaveCriticalSection(&g_lm.lock);
  return TRUE;
}

BOOL WINAPI LmClosePort(HANDLE hPort) {
  if (!hPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LmPortContext *c = LmLookupContext(hPort);
  // An unknown or already closed handle counts as closed.
  if (!c) return TRUE;
  c->jobFlags |= JF_CLOSING;
  ULONGLONG start = GetTickCount64();
  // What the port has not taken yet (a trailer, say) goes out before the
  // port does: the printer's job would otherwise never end.
  {
    DWORD w = WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT);
    // Without a lower port the pending output has nowhere to go and is dropped.
    if (!c->lowerPort) DropPendingOutput(c);
    else LmFlushPending(c, kCloseFlushMs);
    // An abandoned mutex also belongs to this thread and must be released; after a timeout it
    // isn't ours.
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED_0) ReleaseMutex(c->portMutex);
  }
  // The sent-job queue is read under the port lock it changes under. Only
  // a polling thread and an answering printer can complete the jobs, so
  // only then is there anything to wait for.
  auto sentPending = [c] {
    return LmSentJobsLeft(c) && c->pollThread && (c->jobFlags & JF_POLL_STARTED) && !(c->jobFlags & JF_DEVICE_SILENT);
  };
  // The polling thread reads the printer's report: it is woken to read at
  // once rather than after its pause, and the close looks again when that
  // pass is over (or the thread ended), so the wait ends when the printer
  // answers.
  while (sentPending()) {
    ULONGLONG spent = GetTickCount64() - start;
    // This test also keeps the subtraction in the wait below from going negative.
    if (spent >= kCloseWaitMs) break;
    if (c->pollStopEvent) SetEvent(c->pollStopEvent);
    HANDLE waits[2] = {c->pollThread, c->pollPassEvent};
    WaitForMultipleObjects(c->pollPassEvent ? 2 : 1, waits, FALSE, DWORD(kCloseWaitMs - spent));
  }
  // The threads close handles of their own: they end before anything of
  // the context goes, and the one owner of each handle closes it.
  c->jobFlags &= ~JF_POLL_WANTED;
  // The flag is cleared before the signal, so a polling thread woken by it finds that it is no
  // longer wanted.
  if (c->pollStopEvent) SetEvent(c->pollStopEvent);
  if (c->pollThread) {
    WaitForSingleObject(c->pollThread, INFINITE);
    CloseHandle(c->pollThread);
    c->pollThread = nullptr;
  }
  SetEvent(c->closeEvent);
  // The notification threads read the nodes: they end before any node goes.
  LmStopNotificationThreads(c, nullptr);
  EnterCriticalSection(&c->portLock);
  if (c->lowerMonitor.pfnClosePort) c->lowerMonitor.pfnClosePort(c->lowerPort);
  // Cleared under the same lock, so code that holds the lock sees either an open port or none.
  c->lowerPort = nullptr;
  LeaveCriticalSection(&c->portLock);
  LmSetPrinterStatusWords(c, 0, 0x1000, 0);
  LmRefreshErrorValues(c, TRUE);
  LmRefreshDisplayValues(c, TRUE);
  c->portKind &= ~PK_OPEN;
  // Computed before portKind is cleared. The low three bits are masked out and the rest is what
  // gets published.
  DWORD ext = c->portKind & ~7u;
  c->portKind = 0;
  if (c->printerNodes) LmSetAndPublish(c, "PrinterExtStatus", &ext, sizeof ext);
  // Status-manager resources go before the context does. Jobs still
  // waiting for the printer's report left the host whole: the spooler
  // hears they were sent.
  EnterCriticalSection(&c->portLock);
  while (c->sentHead) LmGiveUpSentJob(c, c->sentHead);
  LmFreeNodes(c);
  LeaveCriticalSection(&c->portLock);
  EnterCriticalSection(&g_lm.lock);
  // Walking the links rather than the contexts lets the first entry be removed like the others.
  for (LmPortContext **pp = &g_lm.ports; *pp; pp = &(*pp)->next)
    if (*pp == c) {
      *pp = c->next;
      break;
    }
  LeaveCriticalSection(&g_lm.lock);
  c->tag = 0;
  FreeContext(c);
  return TRUE;
}

// ---- exports ---------------------------------------------------------------

extern "C" DRVEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_lm.heap = HeapCreate(0, 0x8000, 0);
    // Lock and heap must exist before the spooler's first call, since opening a port uses both.
    InitializeCriticalSection(&g_lm.lock);
    DisableThreadLibraryCalls(module);
    BuildTable();
  } else if (reason == DLL_PROCESS_DETACH) {
    DeleteCriticalSection(&g_lm.lock);
    // This also releases blocks that are still allocated. Setting the pointer to null makes later
    // LmAlloc and LmFree calls do nothing.
    if (g_lm.heap) HeapDestroy(g_lm.heap);
    g_lm.heap = nullptr;
  }
  return TRUE;
}

// Refuses an incomplete structure, since hSpooler, hckRegistryRoot and pMonitorReg are used later
// without the caller being involved again.
extern "C" DRVEXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  if (!pMonitorInit || !pMonitorInit->hSpooler || !pMonitorInit->hckRegistryRoot || !pMonitorInit->pMonitorReg ||
      !phMonitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *block = static_cast<MonitorBlock *>(LmAlloc(sizeof(MonitorBlock)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->init = pMonitorInit;
  g_lm.init = pMonitorInit;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (GetVersionExW(&v)) {
    g_lm.osMajor = v.dwMajorVersion;
    g_lm.osMinor = v.dwMinorVersion;
  }
  // Must follow the version query, because LmIsXpOrLater reads its result. The mask is 0x1195 from
  // version 5.1 on and 0x195 before, or when the query failed.
  g_lm.waitingMask = 0x195 | (LmIsXpOrLater() ? 0x1000u : 0u);
  *phMonitor = block;
  return &g_table;
}
