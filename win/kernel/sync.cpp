// Waitable kernel objects (events, mutexes, semaphores, threads), the waits
// on them, named objects, Sleep, critical sections and Interlocked*.
//
// Invariants, all under DispatchLock():
//  1. a mutex with owner 0 has count 0 and is signalled; one with an owner
//     has count >= 1 and appears in that owner thread's owned list;
//  2. a wait acquires its objects (consumes an auto-reset event, a
//     semaphore unit, mutex ownership) in the same critical section in which
//     it saw them signalled, so no other waiter can slip in between;
//  3. every change of signalled state is followed by DispatchNotifyAll(),
//     or by DispatchNotify() of the one object that changed.
#include "sync.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "hostpath.h"
#include "win/host.h"
#include "win/windows.h"

namespace host {
namespace {

// A thread blocked in DispatchBlock, on the list of sleepers while it is.
// Each has its own condition, so that a change of one object wakes the
// threads waiting for that object only, not every blocked thread of the
// process (each of which would look, find nothing and sleep again).
struct Sleeper {
  std::condition_variable cv;
  const Waitable *const *watch = nullptr;  // what its wait is for; none: anything
  DWORD watched = 0;
  Sleeper *prev = nullptr, *next = nullptr;
};

Sleeper *g_sleepers = nullptr;  // under DispatchLock()
int g_timedWaiters = 0;         // under DispatchLock()
thread_local Sleeper t_sleeper;

void Wake(Sleeper *s) { s->cv.notify_one(); }

}  // namespace

std::mutex &DispatchLock() {
  static std::mutex m;
  return m;
}

void DispatchNotifyAll() {
  for (Sleeper *s = g_sleepers; s; s = s->next) Wake(s);
}

void DispatchNotify(const Waitable *w) {
  for (Sleeper *s = g_sleepers; s; s = s->next) {
    bool mine = s->watched == 0;
    for (DWORD i = 0; !mine && i < s->watched; ++i) mine = s->watch[i] == w;
    if (mine) Wake(s);
  }
}

void DispatchWatch(const Waitable *const *objects, DWORD n) {
  t_sleeper.watch = objects;
  t_sleeper.watched = n;
}

void DispatchBlock(std::unique_lock<std::mutex> &lk, uint64_t deadline, uint64_t now, bool *counted) {
  Sleeper &me = t_sleeper;
  me.prev = nullptr;
  me.next = g_sleepers;
  if (g_sleepers) g_sleepers->prev = &me;
  g_sleepers = &me;
  if (deadline == kNoDeadline) {
    me.cv.wait(lk);
  } else {
    if (!*counted) {
      *counted = true;
      ++g_timedWaiters;
      DispatchNotifyAll();
    }
    // The manual clock wakes us through the broadcast of every change.
    if (ClockManualMode())
      me.cv.wait(lk);
    else
      me.cv.wait_for(lk, std::chrono::milliseconds(deadline - now));
  }
  if (me.prev)
    me.prev->next = me.next;
  else
    g_sleepers = me.next;
  if (me.next) me.next->prev = me.prev;
  me.prev = me.next = nullptr;
}

void DispatchUnblock(bool counted) {
  if (counted) --g_timedWaiters;
}

// ---- objects -----------------------------------------------------------------

namespace {

struct EventObj : NamedObject, Waitable {
  EventObj(bool manual, bool initial) : NamedObject(ObjType::Event), manual(manual), signaled(initial) {}
  bool manual;
  bool signaled;
  // PulseEvent releases the waiters present at that moment: those whose
  // snapshot is older than pulseSerial, all of them (manual reset) or
  // one (auto reset, pulseLeft).
  uint64_t pulseSerial = 0;
  int pulseLeft = 0;

  bool Signaled(DWORD, uint64_t snap) const override {
    return signaled || (snap != pulseSerial && pulseLeft > 0);
  }
  bool Acquire(DWORD, uint64_t snap) override {
    if (signaled) {
      if (!manual) signaled = false;
    } else if (!manual) {
      --pulseLeft;
    }
    return false;
  }
  uint64_t Snapshot() const override { return pulseSerial; }
};

struct MutexObj;
struct ThreadObj;

// What a thread keeps for itself. Its end abandons the mutexes it still
// owns and, for a thread the host did not start, signals its object.
struct ThreadState {
  std::vector<MutexObj *> owned;
  // Made by CreateThread's trampoline (ours), or on first use.
  ThreadObj *self = nullptr;
  bool ours = false;
  ~ThreadState();
};
thread_local ThreadState t_state;

struct MutexObj : NamedObject, Waitable {
  MutexObj() : NamedObject(ObjType::Mutex) {}
  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;

  bool Signaled(DWORD tid, uint64_t) const override { return owner == 0 || owner == tid; }
  bool Acquire(DWORD tid, uint64_t) override {
    if (owner == tid) {
      ++count;
      return false;
    }
    owner = tid;
    count = 1;
    ObjAddRef(this);
    t_state.owned.push_back(this);
    bool was = abandoned;
    abandoned = false;
    return was;
  }
};

// Called with DispatchLock() held; drops the owned list's reference later.
void DisownLocked(MutexObj *m, std::vector<MutexObj *> *release) {
  m->owner = 0;
  m->count = 0;
  auto &l = t_state.owned;
  auto it = std::find(l.begin(), l.end(), m);
  if (it != l.end()) {
    l.erase(it);
    release->push_back(m);
  }
}

void AbandonOwnedMutexes() {
  std::vector<MutexObj *> release;
  {
    std::lock_guard<std::mutex> lock(DispatchLock());
    release.swap(t_state.owned);
    for (MutexObj *m : release) {
      m->owner = 0;
      m->count = 0;
      m->abandoned = true;
    }
    if (!release.empty()) DispatchNotifyAll();
  }
  for (MutexObj *m : release) ObjRelease(m);
}

struct SemaphoreObj : NamedObject, Waitable {
  SemaphoreObj(LONG initial, LONG maximum) : NamedObject(ObjType::Semaphore), count(initial), max(maximum) {}
  LONG count;
  LONG max;
  bool Signaled(DWORD, uint64_t) const override { return count > 0; }
  bool Acquire(DWORD, uint64_t) override {
    --count;
    return false;
  }
};

struct ThreadObj : KObject, Waitable {
  ThreadObj() : KObject(ObjType::Thread) {}
  DWORD id = 0;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspend = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  bool Signaled(DWORD, uint64_t) const override { return done; }
};

// Never signalled: the process does not end while anyone waits in it.
struct ProcessObj : KObject, Waitable {
  ProcessObj() : KObject(ObjType::Process) {}
  bool Signaled(DWORD, uint64_t) const override { return false; }
};

std::atomic<DWORD> g_nextTid{0x100};
thread_local DWORD t_tid = 0;

void FinishThread(ThreadObj *t, DWORD code) {
  AbandonOwnedMutexes();
  std::lock_guard<std::mutex> lock(DispatchLock());
  t->exitCode = code;
  t->done = true;
  DispatchNotifyAll();
}

ThreadState::~ThreadState() {
  if (self && !ours) {
    FinishThread(self, 0);
  } else {
    AbandonOwnedMutexes();
  }
  if (self) ObjRelease(self);
  self = nullptr;
}

thread_local DWORD t_exitCode = 0;

struct Finisher {
  ThreadObj *t;
  ~Finisher() { FinishThread(t, t_exitCode); }
};

void *ThreadMain(void *arg) {
  auto *t = static_cast<ThreadObj *>(arg);
  t_tid = t->id;
  t_state.self = t;  // takes over the reference CreateThread gave us
  t_state.ours = true;
  {
    std::unique_lock<std::mutex> lk(DispatchLock());
    DispatchWait(lk, kNoDeadline, [t] { return t->suspend == 0; });
  }
  // Runs on return and on ExitThread()'s unwinding alike.
  Finisher fin{t};
  t_exitCode = t->start(t->param);
  return nullptr;
}

// Resolves one handle of a wait to its waitable side.
KObject *GetWaitable(HANDLE h, Waitable **w) {
  KObject *o = HandleGetOrPseudo(h, ObjType::Any);
  if (!o) return nullptr;
  *w = dynamic_cast<Waitable *>(o);
  if (!*w) {
    ObjRelease(o);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

// ---- the namespace of named objects -------------------------------------------

std::mutex &NameLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::u16string, NamedObject *> &Names() {
  static std::unordered_map<std::u16string, NamedObject *> n;
  return n;
}

// A reference to an object whose last one may be going away right now.
bool TryAddRef(KObject *o) {
  int r = o->refs.load();
  while (r > 0)
    if (o->refs.compare_exchange_weak(r, r + 1)) return true;
  return false;
}

NamedObject *FindLocked(const std::u16string &name) {
  auto it = Names().find(name);
  if (it != Names().end() && TryAddRef(it->second)) return it->second;
  return nullptr;
}

}  // namespace

NamedObject::~NamedObject() {
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(NameLock());
  auto it = Names().find(name);
  if (it != Names().end() && it->second == this) Names().erase(it);
}

NamedObject *NameFind(const std::u16string &name) {
  std::lock_guard<std::mutex> lock(NameLock());
  return FindLocked(name);
}

NamedObject *NameFindOrInsert(NamedObject *obj) {
  std::lock_guard<std::mutex> lock(NameLock());
  if (NamedObject *found = FindLocked(obj->name)) return found;
  Names()[obj->name] = obj;
  return nullptr;
}

DWORD CurrentThreadId() {
  if (!t_tid) t_tid = g_nextTid.fetch_add(4);
  return t_tid;
}

KObject *CurrentThreadObject() {
  if (!t_state.self) {
    auto *t = new ThreadObj;
    t->id = CurrentThreadId();
    t_state.self = t;
  }
  ObjAddRef(t_state.self);
  return t_state.self;
}

KObject *CurrentProcessObject() {
  static ProcessObj *p = new ProcessObj;  // lives as long as the process
  ObjAddRef(p);
  return p;
}

KObject *HandleGetOrPseudo(HANDLE h, ObjType type) {
  if (h == PseudoThread() && (type == ObjType::Any || type == ObjType::Thread)) return CurrentThreadObject();
  if (h == PseudoProcess() && (type == ObjType::Any || type == ObjType::Process)) return CurrentProcessObject();
  return HandleGet(h, type);
}

}  // namespace host

using namespace host;

namespace {

// Creates or opens a named object; make() builds a new one.
template <class T, class Make>
HANDLE CreateNamed(ObjType type, LPCWSTR lpName, Make make) {
  T *obj = make();
  if (lpName && *lpName) {
    obj->name.assign(lpName, Wcslen(lpName));
    if (NamedObject *found = NameFindOrInsert(obj)) {
      obj->name.clear();
      ObjRelease(obj);
      if (found->type != type) {
        ObjRelease(found);
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      HANDLE h = HandleInsert(found);
      if (h) SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  HANDLE h = HandleInsert(obj);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE OpenNamed(ObjType type, LPCWSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NamedObject *found = NameFind(std::u16string(lpName, Wcslen(lpName)));
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (found->type != type) {
    ObjRelease(found);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return HandleInsert(found);
}

DWORD WaitCore(DWORD n, const HANDLE *hs, bool all, DWORD ms) {
  if (n == 0 || n > MAXIMUM_WAIT_OBJECTS || !hs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  KObject *objs[MAXIMUM_WAIT_OBJECTS] = {};
  Waitable *ws[MAXIMUM_WAIT_OBJECTS] = {};
  uint64_t snaps[MAXIMUM_WAIT_OBJECTS] = {};
  auto releaseAll = [&] {
    for (DWORD i = 0; i < n; ++i)
      if (objs[i]) ObjRelease(objs[i]);
  };
  for (DWORD i = 0; i < n; ++i) {
    objs[i] = GetWaitable(hs[i], &ws[i]);
    if (!objs[i]) {
      releaseAll();
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all of one object twice cannot be satisfied consistently.
    for (DWORD j = 0; all && j < i; ++j)
      if (objs[j] == objs[i]) {
        releaseAll();
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
  }
  const DWORD tid = CurrentThreadId();
  DWORD result;
  {
    std::unique_lock<std::mutex> lk(DispatchLock());
    for (DWORD i = 0; i < n; ++i) snaps[i] = ws[i]->Snapshot();
    DWORD hit = 0;
    DispatchWatch(ws, n);
    bool ok = DispatchWait(lk, DeadlineAfter(ms), [&] {
      if (all) {
        for (DWORD i = 0; i < n; ++i)
          if (!ws[i]->Signaled(tid, snaps[i])) return false;
        return true;
      }
      for (DWORD i = 0; i < n; ++i)
        if (ws[i]->Signaled(tid, snaps[i])) {
          hit = i;
          return true;
        }
      return false;
    });
    DispatchWatch(nullptr, 0);
    if (!ok) {
      result = WAIT_TIMEOUT;
    } else if (all) {
      result = WAIT_OBJECT_0;
      bool abandoned = false;
      DWORD first = 0;
      for (DWORD i = 0; i < n; ++i)
        if (ws[i]->Acquire(tid, snaps[i]) && !abandoned) {
          abandoned = true;
          first = i;
        }
      if (abandoned) result = WAIT_ABANDONED_0 + first;
    } else {
      result = (ws[hit]->Acquire(tid, snaps[hit]) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + hit;
    }
  }
  releaseAll();
  return result;
}

template <class T>
T *GetObj(HANDLE h, ObjType type) {
  return static_cast<T *>(HandleGetOrPseudo(h, type));
}

}  // namespace

extern "C" {

DWORD HostClockWaiterCount(void) {
  std::lock_guard<std::mutex> lock(DispatchLock());
  return DWORD(g_timedWaiters);
}

DWORD WINAPI GetCurrentThreadId(void) { return CurrentThreadId(); }

// ---- threads -------------------------------------------------------------------

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *t = new ThreadObj;
  t->id = g_nextTid.fetch_add(4);
  t->start = lpStartAddress;
  t->param = lpParameter;
  t->suspend = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
  ObjAddRef(t);  // the thread's own reference
  HANDLE h = HandleInsert(t);
  if (!h) {
    ObjRelease(t);
    return nullptr;
  }
  // The requested stack size is ignored: Windows sizes are too small for
  // the sanitizers, and the default is larger than any of them.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t pt;
  int rc = pthread_create(&pt, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ObjRelease(t);
    HandleClose(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = t->id;
  return h;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  ObjRef<ThreadObj> t(GetObj<ThreadObj>(hThread, ObjType::Thread));
  if (!t) return DWORD(-1);
  std::lock_guard<std::mutex> lock(DispatchLock());
  DWORD prev = t->suspend;
  if (prev > 0 && --t->suspend == 0) DispatchNotifyAll();
  return prev;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ObjRef<ThreadObj> t(GetObj<ThreadObj>(hThread, ObjType::Thread));
  if (!t) return FALSE;
  std::lock_guard<std::mutex> lock(DispatchLock());
  *lpExitCode = t->done ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

void WINAPI ExitThread(DWORD dwExitCode) {
  t_exitCode = dwExitCode;
  if (t_state.self && !t_state.ours) {
    FinishThread(t_state.self, dwExitCode);
    ObjRelease(t_state.self);
    t_state.self = nullptr;
  }
  // Unwinds the stack, so the trampoline's finisher records the code.
  pthread_exit(nullptr);
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int) {
  // Priorities mean nothing to the host's scheduler; the handle must be valid.
  ObjRef<ThreadObj> t(GetObj<ThreadObj>(hThread, ObjType::Thread));
  return t ? TRUE : FALSE;
}

// ---- waits ---------------------------------------------------------------------

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitCore(1, &hHandle, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  return WaitCore(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}

// The kernel's membarrier: expedited for this process once registered,
// else the slower one that waits for every CPU. A kernel with neither cannot
// give the ordering its callers rely on: the process stops rather than race.
void WINAPI FlushProcessWriteBuffers(void) {
  static const bool expedited = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  if (expedited && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) == 0) return;
  HostStub("FlushProcessWriteBuffers without the kernel's membarrier");
  abort();
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0 && !ClockManualMode()) {
    sched_yield();
    return;
  }
  std::unique_lock<std::mutex> lk(DispatchLock());
  DispatchWait(lk, DeadlineAfter(dwMilliseconds), [] { return false; });
}

// ---- events --------------------------------------------------------------------

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  return CreateNamed<EventObj>(ObjType::Event, lpName,
                               [&] { return new EventObj(bManualReset != FALSE, bInitialState != FALSE); });
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  std::u16string name = AnsiToWide(lpName);
  return CreateEventW(sa, bManualReset, bInitialState, name.empty() ? nullptr : name.c_str());
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(ObjType::Event, lpName); }

namespace {
// Only the event's waiters are told, and only when a wait may now end:
// setting a set event or resetting one ends none.
BOOL EventOp(HANDLE h, int op) {
  ObjRef<EventObj> e(GetObj<EventObj>(h, ObjType::Event));
  if (!e) return FALSE;
  std::lock_guard<std::mutex> lock(DispatchLock());
  bool tell = false;
  switch (op) {
    case 0:
      tell = !e->signaled;
      e->signaled = true;
      break;
    case 1:
      e->signaled = false;
      e->pulseLeft = 0;
      break;
    default:
      e->signaled = false;
      ++e->pulseSerial;
      e->pulseLeft = e->manual ? INT32_MAX : 1;
      tell = true;
      break;
  }
  if (tell) DispatchNotify(e.get());
  return TRUE;
}
}  // namespace

BOOL WINAPI SetEvent(HANDLE hEvent) { return EventOp(hEvent, 0); }
BOOL WINAPI ResetEvent(HANDLE hEvent) { return EventOp(hEvent, 1); }
BOOL WINAPI PulseEvent(HANDLE hEvent) { return EventOp(hEvent, 2); }

// ---- mutexes -------------------------------------------------------------------

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  MutexObj *created = nullptr;
  const DWORD me = CurrentThreadId();
  // Owned before it becomes visible by name, so nobody can take it first.
  HANDLE h = CreateNamed<MutexObj>(ObjType::Mutex, lpName, [&] {
    created = new MutexObj;
    if (bInitialOwner) {
      created->owner = me;
      created->count = 1;
    }
    return created;
  });
  // Opening an existing mutex never takes it (ERROR_ALREADY_EXISTS then).
  if (h && bInitialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
    std::lock_guard<std::mutex> lock(DispatchLock());
    ObjAddRef(created);
    t_state.owned.push_back(created);
  }
  return h;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName) {
  std::u16string name = AnsiToWide(lpName);
  return CreateMutexW(sa, bInitialOwner, name.empty() ? nullptr : name.c_str());
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(ObjType::Mutex, lpName); }

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  ObjRef<MutexObj> m(GetObj<MutexObj>(hMutex, ObjType::Mutex));
  if (!m) return FALSE;
  std::vector<MutexObj *> release;
  {
    std::lock_guard<std::mutex> lock(DispatchLock());
    if (m->owner != CurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--m->count == 0) {
      DisownLocked(m.get(), &release);
      DispatchNotify(m.get());
    }
  }
  for (MutexObj *r : release) ObjRelease(r);
  return TRUE;
}

// ---- semaphores ----------------------------------------------------------------

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObj>(ObjType::Semaphore, lpName,
                                   [&] { return new SemaphoreObj(lInitialCount, lMaximumCount); });
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  ObjRef<SemaphoreObj> s(GetObj<SemaphoreObj>(hSemaphore, ObjType::Semaphore));
  if (!s) return FALSE;
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(DispatchLock());
  if (int64_t(s->count) + lReleaseCount > s->max) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (lpPreviousCount) *lpPreviousCount = s->count;
  s->count += lReleaseCount;
  DispatchNotify(s.get());
  return TRUE;
}

// ---- critical sections ---------------------------------------------------------
// Impl holds a std::mutex; OwningThread and RecursionCount make it recursive.
// A zero-filled section is initialised on first use.

namespace {
std::mutex *CsMutex(LPCRITICAL_SECTION cs) {
  void *p = __atomic_load_n(&cs->Impl, __ATOMIC_ACQUIRE);
  if (p) return static_cast<std::mutex *>(p);
  auto *m = new std::mutex;
  void *expected = nullptr;
  if (!__atomic_compare_exchange_n(&cs->Impl, &expected, m, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    delete m;
    return static_cast<std::mutex *>(expected);
  }
  return m;
}

DWORD_PTR CsOwner(LPCRITICAL_SECTION cs) { return __atomic_load_n(&cs->OwningThread, __ATOMIC_ACQUIRE); }
void CsSetOwner(LPCRITICAL_SECTION cs, DWORD_PTR v) { __atomic_store_n(&cs->OwningThread, v, __ATOMIC_RELEASE); }
}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->Impl = new std::mutex;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
  cs->SpinCount = 0;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
  InitializeCriticalSection(cs);
  cs->SpinCount = dwSpinCount;
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = CurrentThreadId();
  if (CsOwner(cs) == me) {
    ++cs->RecursionCount;
    return;
  }
  CsMutex(cs)->lock();
  CsSetOwner(cs, me);
  cs->RecursionCount = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = CurrentThreadId();
  if (CsOwner(cs) == me) {
    ++cs->RecursionCount;
    return TRUE;
  }
  if (!CsMutex(cs)->try_lock()) return FALSE;
  CsSetOwner(cs, me);
  cs->RecursionCount = 1;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section one does not hold would unlock someone else's.
  if (CsOwner(cs) != CurrentThreadId() || cs->RecursionCount <= 0) return;
  if (--cs->RecursionCount == 0) {
    CsSetOwner(cs, 0);
    CsMutex(cs)->unlock();
  }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::mutex *>(cs->Impl);
  cs->Impl = nullptr;
  cs->OwningThread = 0;
  cs->RecursionCount = 0;
}

// ---- interlocked ---------------------------------------------------------------

LONG WINAPI InterlockedIncrement(LONG volatile *a) { return __atomic_add_fetch(a, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedDecrement(LONG volatile *a) { return __atomic_sub_fetch(a, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedExchange(LONG volatile *t, LONG v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedExchangeAdd(LONG volatile *a, LONG v) { return __atomic_fetch_add(a, v, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedCompareExchange(LONG volatile *d, LONG x, LONG c) {
  __atomic_compare_exchange_n(d, &c, x, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return c;
}

PVOID WINAPI InterlockedExchangePointer(PVOID volatile *t, PVOID v) {
  return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST);
}

PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile *d, PVOID x, PVOID c) {
  __atomic_compare_exchange_n(d, &c, x, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return c;
}

}  // extern "C"
