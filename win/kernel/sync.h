// The dispatcher shared by every waitable object and by the clock.
//
// One lock guards the state of all waitables (signalled, owner, counts),
// and one condition variable is broadcast on every change of that state and
// on every change of the host clock. A waiter re-evaluates its objects after
// each broadcast, so waits on several objects, "wait all" and time-outs on
// the manual clock need no per-object wake-up lists.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "object.h"

namespace host {

// What the waits can wait on (events, mutexes, semaphores, threads, processes).
struct Waitable {
  virtual ~Waitable() = default;
  // Both with DispatchLock() held. snap is what Snapshot() gave at the
  // start of the wait.
  virtual bool Signaled(DWORD tid, uint64_t snap) const = 0;
  // Takes the object; returns true when it was an abandoned mutex.
  virtual bool Acquire(DWORD tid, uint64_t snap) { return false; }
  virtual uint64_t Snapshot() const { return 0; }
};

std::mutex &DispatchLock();
// Wakes every blocked wait; with the lock held.
void DispatchNotifyAll();
// Wakes the waits for w, and those that watch nothing in particular; with
// the lock held, after w changed.
void DispatchNotify(const Waitable *w);
// The objects the calling thread's next waits are for (n 0: any change);
// with the lock held. The array lives until it is set again.
void DispatchWatch(const Waitable *const *objects, DWORD n);

// Milliseconds on a monotonic scale that follows the manual clock.
uint64_t ClockTickMs();
bool ClockManualMode();

constexpr uint64_t kNoDeadline = UINT64_MAX;
// A deadline ms milliseconds from now (kNoDeadline for INFINITE).
uint64_t DeadlineAfter(DWORD ms);

// Blocks, with lk holding DispatchLock(), until ready() is true (returns
// true) or the clock reaches deadline (returns false).
template <class Ready>
bool DispatchWait(std::unique_lock<std::mutex> &lk, uint64_t deadline, Ready ready);

// Internal pieces of DispatchWait.
void DispatchBlock(std::unique_lock<std::mutex> &lk, uint64_t deadline, uint64_t now, bool *counted);
void DispatchUnblock(bool counted);

template <class Ready>
bool DispatchWait(std::unique_lock<std::mutex> &lk, uint64_t deadline, Ready ready) {
  bool counted = false;
  bool ok;
  for (;;) {
    if (ready()) {
      ok = true;
      break;
    }
    uint64_t now = ClockTickMs();
    if (deadline != kNoDeadline && now >= deadline) {
      ok = false;
      break;
    }
    DispatchBlock(lk, deadline, now, &counted);
  }
  DispatchUnblock(counted);
  return ok;
}

// Our own thread ids: multiples of 4 as on Windows, never reused.
DWORD CurrentThreadId();

// Pseudo handles of GetCurrentProcess() and GetCurrentThread().
inline HANDLE PseudoProcess() { return reinterpret_cast<HANDLE>(intptr_t(-1)); }
inline HANDLE PseudoThread() { return reinterpret_cast<HANDLE>(intptr_t(-2)); }

// The objects behind the pseudo handles, with a reference added.
KObject *CurrentThreadObject();
KObject *CurrentProcessObject();
// HandleGet() that also understands the two pseudo handles.
KObject *HandleGetOrPseudo(HANDLE h, ObjType type);

// The namespace of named kernel objects (events, mutexes, semaphores;
// file mappings may join it). Names are case-sensitive as on Windows.
struct NamedObject : KObject {
  NamedObject(ObjType t) : KObject(t) {}
  ~NamedObject() override;
  std::u16string name;
};
// Returns the live object of that name with a reference added, or nullptr.
NamedObject *NameFind(const std::u16string &name);
// Finds the object named obj->name or, if there is none, enters obj.
// Returns the found object (reference added) or nullptr when obj was entered.
NamedObject *NameFindOrInsert(NamedObject *obj);

}  // namespace host
