// One notification thread per printer node: it follows the status
// manager's "Port", "PrinterName", "TerminateManager" and
// "PrinterExtStatus" values and the printer-deleted event of the maker's
// status software, and ends with the port's close or the node's stop.
// The thread never takes the port mutex.
#include <cstring>

#include "langmon/backchannel/lmback.h"

// Record of one thread, linked into LmBackState::notify under the port lock. A thread that ends by
// itself leaves its record there; LmStopNotificationThreads unlinks it, waits for the thread and
// then frees it, so t->stop stays valid while the thread runs.
struct LmNotify {
  LmPortContext *c;
  LmPrinterNode *node;
  HANDLE thread, stop;
  LmNotify *next;
};

namespace {

// The order here fixes what ev[0] to ev[3] mean in NotifyThread; a name moved here needs its case
// moved there.
constexpr char kNames[] = "Port;PrinterName;TerminateManager;PrinterExtStatus";
constexpr DWORD kPortValueSize = 516, kNameValueSize = 520;
constexpr WCHAR kDeletedPrefix[] = u"TVPWD:DEL_PRN:";

// "Port": a word (0: any port), then two port names of 128 WCHARs.
struct PortValue {
  DWORD any;
  WCHAR first[128];
  WCHAR second[128];
};
static_assert(sizeof(PortValue) == kPortValueSize);

// Yields -1 without a call when slot 3 is empty or the manager handle is null, as after Unbind.
LONG GetW(LmPrinterNode *n, LPCWSTR name, void *data, DWORD size) {
  auto f = reinterpret_cast<PFN_SRM_GETPRINTERSTATUSW>(n->entries[3]);
  DWORD needed = 0;
  return f && n->managerHandle ? f(n->managerHandle, name, data, size, &needed) : -1;
}

// TRUE when the manager's port is this port (or any port).
bool PortIsOurs(LmPortContext *c, LmPrinterNode *n, bool *read) {
  PortValue v{};
  *read = GetW(n, u"Port", &v, sizeof v) == SRM_OK;
  // A failed read counts as a match, so a manager that does not answer does not end the thread.
  if (!*read) return true;
  // The manager's names end inside their fields.
  v.first[127] = v.second[127] = 0;
  if (v.any == 0) return true;
  int len = lstrlenW(c->portName);
  // The manager's name may be longer than the port's: "usb001:" is cut to six characters and
  // matches the port "USB001", as case is ignored. A second port name rules out a match.
  if (lstrlenW(v.first) < len || v.second[0]) return false;
  WCHAR head[128];
  memcpy(head, v.first, sizeof head);
  head[len < 127 ? len : 127] = 0;
  return lstrcmpiW(head, c->portName) == 0;
}

// A node without a name counts as differing. The lock is needed because NotifyThread frees and
// replaces printerName under it.
bool NameDiffers(LmPortContext *c, LmPrinterNode *n, const WCHAR *name) {
  EnterCriticalSection(&c->portLock);
  bool differs = !n->printerName || lstrcmpW(name, n->printerName) != 0;
  LeaveCriticalSection(&c->portLock);
  return differs;
}

bool ReadName(LmPrinterNode *n, WCHAR name[260]) {
  WCHAR v[kNameValueSize / 2] = {};
  if (GetW(n, u"PrinterName", v, sizeof v) != SRM_OK) return false;
  v[259] = 0;
  memcpy(name, v, 260 * sizeof(WCHAR));
  return name[0] != 0;
}

// Null means that there is nothing to wait for, and the thread waits on its idle event in that
// place. An event that already exists under this name is opened, not made anew.
HANDLE OpenDeletedEvent(LPCWSTR printer) {
  if (!printer || !LmNameIsSafe(printer)) return nullptr;
  WCHAR name[16 + 260];
  int n = lstrlenW(printer);
  constexpr int kPrefix = int(sizeof kDeletedPrefix / sizeof(WCHAR)) - 1;
  // Prefix 14, name 259 and terminator 1 make 274 WCHARs, inside the 276 of the buffer.
  if (n > 259) return nullptr;
  memcpy(name, kDeletedPrefix, kPrefix * sizeof(WCHAR));
  memcpy(name + kPrefix, printer, (n + 1) * sizeof(WCHAR));
  return CreateEventW(nullptr, FALSE, FALSE, name);
}

// The manager is gone for this node: it goes on without publications.
void Unbind(LmPortContext *c, LmPrinterNode *n) {
  EnterCriticalSection(&c->portLock);
  // The manager is closed before its library is freed, and the cleared slots keep later calls such
  // as GetW from using the old entries.
  if (n->managerHandle && n->entries[1]) reinterpret_cast<PFN_SRM_CLOSEMANAGER>(n->entries[1])(n->managerHandle);
  n->managerHandle = nullptr;
  if (n->manager) FreeLibrary(n->manager);
  n->manager = nullptr;
  memset(n->entries, 0, sizeof n->entries);
  LeaveCriticalSection(&c->portLock);
}

void WakeUp(LmPortContext *c) {
  LmBackState *s = LmBackOf(c);
  if (!s || s->wakeRequested) return;
  LmRequestPolling(c, &s->wakeRequested);
}

DWORD WINAPI NotifyThread(LPVOID param) {
  auto *t = static_cast<LmNotify *>(param);
  LmPortContext *c = t->c;
  LmPrinterNode *n = t->node;
  HANDLE ev[4];
  for (auto &e : ev) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE idle = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // stands for a handle that is missing
  HANDLE reg = nullptr;
  auto setEvents = reinterpret_cast<PFN_SRM_SETNOTIFICATIONEVENTEXA>(n->entries[8]);
  if (n->managerHandle && setEvents && ev[0] && ev[1] && ev[2] && ev[3] &&
      setEvents(n->managerHandle, 4, kNames, ev, &reg) != SRM_OK)
    reg = nullptr;
  HANDLE deleted = OpenDeletedEvent(n->printerName);
  // What the manager says now, as if it had just changed.
  bool read;
  // The events are registered before these first reads, so a change in between can still signal
  // them. Setting an event by hand sends the first state through the same switch as later changes.
  if (!PortIsOurs(c, n, &read)) SetEvent(ev[0]);
  WCHAR name[260];
  if (ReadName(n, name) && NameDiffers(c, n, name)) SetEvent(ev[1]);
  DWORD stop = 0;
  if (GetW(n, u"TerminateManager", &stop, sizeof stop) == SRM_OK && stop) SetEvent(ev[2]);

  bool attention = false, release = false;
  for (bool run = true; run;) {
    // Rebuilt on each pass because a new printer name replaces the deleted event. If several
    // handles are signalled the lowest index wins, so the port's close goes first.
    HANDLE waits[7] = {c->closeEvent ? c->closeEvent : idle, ev[0], ev[1], ev[2], deleted ? deleted : idle, ev[3],
                       t->stop};
    DWORD w = WaitForMultipleObjects(7, waits, FALSE, INFINITE);
    switch (w - WAIT_OBJECT_0) {
      case 1: {
        bool ours = PortIsOurs(c, n, &read);
        LmPushStatusToNodes(c);
        if (!ours) run = false, attention = true;
        break;
      }
      case 2:
        if (ReadName(n, name) && NameDiffers(c, n, name)) {
          // The copy is made first: if that fails, the old name and its deleted event stay in use.
          WCHAR *copy = LmDupW(name);
          if (copy) {
            EnterCriticalSection(&c->portLock);
            LmFree(n->printerName);
            n->printerName = copy;
            LeaveCriticalSection(&c->portLock);
            if (deleted) CloseHandle(deleted);
            deleted = OpenDeletedEvent(copy);
          }
        }
        break;
      case 3:
      case 4:
        run = false;
        release = attention = true;
        break;
      case 5:
        WakeUp(c);
        break;
      default:  // the port closes, the node stops, or the wait failed
        run = false;
        break;
    }
  }
  auto kill = reinterpret_cast<PFN_SRM_KILLNOTIFICATIONEVENT>(n->entries[9]);
  // The registration is ended before its event handles are closed, and before Unbind clears the
  // manager handle and slots that this call needs.
  if (reg && kill && n->managerHandle) kill(n->managerHandle, reg);
  for (auto &e : ev)
    if (e) CloseHandle(e);
  if (deleted) CloseHandle(deleted);
  CloseHandle(idle);
  if (release) Unbind(c, n);
  if (attention) c->jobFlags |= JF_MANAGER_EVENT;
  return 0;
}

}  // namespace

BOOL LmStartNotificationThread(LmPortContext *c, LmPrinterNode *node) {
  LmBackState *s = LmBackOf(c);
  if (!s || !node) return FALSE;
  for (LmNotify *t = s->notify; t; t = t->next)
    if (t->node == node) return TRUE;
  auto *t = static_cast<LmNotify *>(LmAlloc(sizeof(LmNotify)));
  if (!t) return FALSE;
  t->c = c;
  t->node = node;
  t->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Created suspended, so that the record is in the list, where a stop can find it, before the
  // thread runs.
  t->thread = t->stop ? CreateThread(nullptr, 0, NotifyThread, t, CREATE_SUSPENDED, nullptr) : nullptr;
  if (!t->thread) {
    if (t->stop) CloseHandle(t->stop);
    LmFree(t);
    return FALSE;
  }
  EnterCriticalSection(&c->portLock);
  t->next = s->notify;
  s->notify = t;
  LeaveCriticalSection(&c->portLock);
  ResumeThread(t->thread);
  return TRUE;
}

// A null node stops the threads of all nodes. Each record is unlinked under the port lock but
// waited for outside it, because the thread takes that lock itself, in NameDiffers and Unbind for
// instance. The caller must not hold the lock, nor be a notification thread, which would wait for
// itself.
void LmStopNotificationThreads(LmPortContext *c, LmPrinterNode *node) {
  LmBackState *s = LmBackOf(c);
  if (!s) return;
  for (;;) {
    LmNotify *t = nullptr;
    EnterCriticalSection(&c->portLock);
    for (LmNotify **pt = &s->notify; *pt; pt = &(*pt)->next)
      if (!node || (*pt)->node == node) {
        t = *pt;
        *pt = t->next;
        break;
      }
    LeaveCriticalSection(&c->portLock);
    if (!t) return;
    SetEvent(t->stop);
    WaitForSingleObject(t->thread, INFINITE);
    CloseHandle(t->thread);
    CloseHandle(t->stop);
    LmFree(t);
  }
}
