// Engine semaphores: recursive locks for the thread that holds one.
#include <condition_variable>
#include <thread>

#include "eng.h"

namespace {

// The mutex guards owner and depth and is held only for short updates, not for as long as the
// semaphore is owned. Depth 0 means free; owner has a meaning only above that.
struct Sem {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  unsigned depth = 0;
};

Sem *Get(HSEMAPHORE h, const char *who) {
  Sem *s = eng::As<Sem>(h, eng::Kind::Semaphore);
  if (!s) eng::DebugSink(who);
  return s;
}

}  // namespace

HSEMAPHORE EngCreateSemaphore(void) {
  Sem *s = new (std::nothrow) Sem;
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  eng::Register(s, eng::Kind::Semaphore);
  return reinterpret_cast<HSEMAPHORE>(s);
}

// The owner just goes one level deeper, as waiting for itself would never end. Other threads sleep
// until depth is 0, and the predicate is tested again after each wakeup.
void EngAcquireSemaphore(HSEMAPHORE hsem) {
  Sem *s = Get(hsem, "EngAcquireSemaphore: bad semaphore");
  if (!s) return;
  std::unique_lock<std::mutex> l(s->m);
  auto me = std::this_thread::get_id();
  if (s->depth && s->owner == me) {
    ++s->depth;
    return;
  }
  s->cv.wait(l, [&] { return s->depth == 0; });
  s->owner = me;
  s->depth = 1;
}

// Each acquire needs its own release from the same thread. After two acquires the first release
// leaves depth at 1 and wakes nobody.
void EngReleaseSemaphore(HSEMAPHORE hsem) {
  Sem *s = Get(hsem, "EngReleaseSemaphore: bad semaphore");
  if (!s) return;
  std::unique_lock<std::mutex> l(s->m);
  if (!s->depth || s->owner != std::this_thread::get_id()) {
    eng::DebugSink("EngReleaseSemaphore: not held by this thread");
    return;
  }
  if (--s->depth == 0) {
    s->owner = std::thread::id();
    // Unlocking first keeps the woken thread from running straight into the mutex.
    l.unlock();
    s->cv.notify_one();
  }
}

// The object is freed at once, so no thread may still hold it or wait for it.
void EngDeleteSemaphore(HSEMAPHORE hsem) {
  Sem *s = Get(hsem, "EngDeleteSemaphore: bad semaphore");
  if (!s) return;
  eng::Unregister(s);
  delete s;
}

// True for an owner on any thread, and only a snapshot: the answer may be outdated on return.
BOOL EngIsSemaphoreOwned(HSEMAPHORE hsem) {
  Sem *s = Get(hsem, "EngIsSemaphoreOwned: bad semaphore");
  if (!s) return FALSE;
  std::lock_guard<std::mutex> l(s->m);
  return s->depth != 0;
}

BOOL EngIsSemaphoreOwnedByCurrentThread(HSEMAPHORE hsem) {
  Sem *s = Get(hsem, "EngIsSemaphoreOwnedByCurrentThread: bad semaphore");
  if (!s) return FALSE;
  std::lock_guard<std::mutex> l(s->m);
  return s->depth != 0 && s->owner == std::this_thread::get_id();
}
