// The back channel's own state of each port, kept beside the port context
// and found by it, so that the port context carries no more than it had.
#include <cstring>
#include <mutex>

#include "langmon/backchannel/lmback.h"

namespace {

// Ties a port's address to its state. The pair lives from the first LmBackOf for the port until
// LmBackRelease, and the list is walked and changed under g_lock.
struct Link {
  LmPortContext *port;
  LmBackState *state;
  Link *next;
};
std::mutex g_lock;
Link *g_links = nullptr;

}  // namespace

// Makes the state on first use, so null means a null port or failed memory. Search and insertion
// share one hold of the lock; otherwise two threads could each make a state for the same port.
LmBackState *LmBackOf(LmPortContext *c) {
  if (!c) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  for (Link *l = g_links; l; l = l->next)
    if (l->port == c) return l->state;
  auto *s = static_cast<LmBackState *>(LmAlloc(sizeof(LmBackState)));
  auto *l = static_cast<Link *>(LmAlloc(sizeof(Link)));
  if (!s || !l) {
    LmFree(s);
    LmFree(l);
    return nullptr;
  }
  LmPjlReset(&s->parser);
  s->serviceTagStatus = 0;
  *l = Link{c, s, g_links};
  g_links = l;
  return s;
}

void LmBackRelease(LmPortContext *c) {
  // Must come before g_lock is taken: the stop calls LmBackOf, and so can the threads it waits
  // for, and this mutex cannot be taken twice by one thread.
  LmStopNotificationThreads(c, nullptr);
  LmBackState *s = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (Link **pl = &g_links; *pl; pl = &(*pl)->next)
      if ((*pl)->port == c) {
        Link *l = *pl;
        *pl = l->next;
        s = l->state;
        LmFree(l);
        break;
      }
  }
  if (!s) return;
  while (LmReportedJob *j = s->reportedJobs) {
    s->reportedJobs = j->next;
    LmFree(j);
  }
  LmFree(s);
}

BOOL LmStoreStatus(LmPortContext *c, const char *name, const void *data, DWORD size) {
  StatusVariable *r = LmFindStatusVariable(name, c->statusTable, c, FALSE);
  if (!r || !LmSetStatusVariable(r, data, size, FALSE)) return FALSE;
  r->changed = TRUE;
  return TRUE;
}

BOOL LmReadPrinterStatus(LmPortContext *c, DWORD w[3]) {
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("PrinterStatus", c->statusTable, c, FALSE);
  bool have = r && r->value;
  // The caller's three words are filled either way, with zeros when there is no value yet.
  if (have)
    memcpy(w, r->value, 12);
  else
    w[0] = w[1] = w[2] = 0;
  LeaveCriticalSection(&c->portLock);
  return have;
}

void LmPushStatusToNodes(LmPortContext *c) {
  DWORD w[3];
  if (!LmReadPrinterStatus(c, w)) return;
  // The polling thread adds and drops nodes under the port lock.
  EnterCriticalSection(&c->portLock);
  for (LmPrinterNode *n = c->printerNodes; n; n = n->next) LmPushPrinterStatus(c, n, w);
  LeaveCriticalSection(&c->portLock);
}

BOOL LmTakePortMutex(LmPortContext *c) {
  if (c->portKind & PK_NETWORK) return TRUE;
  DWORD w = WaitForSingleObject(c->portMutex, LM_PORT_MUTEX_WAIT);
  // An abandoned mutex still belongs to the waiter, so it counts as taken. After TRUE the same
  // thread must call LmGivePortMutex, which skips network ports by the same test.
  return w == WAIT_OBJECT_0 || w == WAIT_ABANDONED_0;
}

void LmGivePortMutex(LmPortContext *c) {
  if (!(c->portKind & PK_NETWORK)) ReleaseMutex(c->portMutex);
}
