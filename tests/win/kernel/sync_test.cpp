/*
 * Checks the Win32 thread, wait and synchronisation calls against one another, with results read
 * from return values, last errors and thread exit codes. Most cases put an object in a known
 * state, let a second thread block on it or try to take it, then change the state or move the
 * manual clock. Threads that must already be blocked are detected by polling the clock's waiter
 * count, so events and clock steps come after the wait has begun. Waits with a zero time-out serve
 * as probes of an object's state, but a successful probe also consumes an auto-reset event, a
 * semaphore unit or a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win/host.h"
#include "win/windows.h"

namespace {

// Every case runs on the manual clock, so no time-out here takes real time.
class SyncTest : public ::testing::Test {
 protected:
  // The clock mode outlives a single test object, so TearDown switches it back for whatever runs
  // next.
  void SetUp() override { HostClockSetManual(TRUE); }
  void TearDown() override { HostClockSetManual(FALSE); }

  // Advances the clock once n threads block in timed waits.
  static void AdvanceWhenWaiting(DWORD n, ULONGLONG ms) {
    while (HostClockWaiterCount() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The step must come after the waiters have registered: a wait that began after it would count
    // its whole time-out from the later time and never end. The polling sleep above is a standard
    // library one, so it runs on while the manual clock stands still.
    HostClockAdvanceMs(ms);
  }
};

// Shared between a test and its thread. It lives on the test's stack, so the test has to wait for
// the thread to end before returning.
struct WaitArgs {
  HANDLE h;
  DWORD timeout;
  // 0xDEAD is not a value the waits here return, so reading it back means the wait has not
  // finished.
  std::atomic<DWORD> result{0xDEAD};
};

// Reports the wait's result twice, through the shared struct and as the thread's exit code, so a
// test can compare both routes.
DWORD WINAPI WaitThread(LPVOID p) {
  auto *a = static_cast<WaitArgs *>(p);
  a->result = WaitForSingleObject(a->h, a->timeout);
  return a->result;
}

TEST_F(SyncTest, TimedWaitFollowsTheManualClock) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitArgs args{ev, 30000};
  HANDLE t = CreateThread(nullptr, 0, WaitThread, &args, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // The time-out is 30000 ms. This step reaches 29999, and the single millisecond added further
  // down completes it.
  AdvanceWhenWaiting(1, 29999);
  // One millisecond short: still waiting.
  EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(args.result.load(), 0xDEADu);
  HostClockAdvanceMs(1);
  // This wait has no time-out, so it returns only once the thread has really ended. The result and
  // exit code may be read after it without a race.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(args.result.load(), DWORD(WAIT_TIMEOUT));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, DWORD(WAIT_TIMEOUT));
  CloseHandle(t);
  CloseHandle(ev);
}

DWORD WINAPI SleepThread(LPVOID) {
  Sleep(360000);
  return 7;
}

TEST_F(SyncTest, SleepEndsWhenTheClockIsAdvanced) {
  HANDLE t = CreateThread(nullptr, 0, SleepThread, nullptr, 0, nullptr);
  // One step of the full 360000 ms lands exactly on the sleep's deadline, which must already count
  // as expired.
  AdvanceWhenWaiting(1, 360000);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  CloseHandle(t);
}

DWORD WINAPI ReturnParam(LPVOID p) { return DWORD(reinterpret_cast<uintptr_t>(p)); }

DWORD WINAPI CallExitThread(LPVOID p) {
  ExitThread(DWORD(reinterpret_cast<uintptr_t>(p)));
  return 0;  // never reached
}

TEST_F(SyncTest, ThreadExitCodesAndSuspendedStart) {
  DWORD id = 0;
  // Starting suspended makes the next checks certain: a running thread could finish before its
  // exit code was read, and STILL_ACTIVE would then be a matter of timing.
  HANDLE t = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_TIMEOUT));
  // ResumeThread returns the suspend count from before the call: 1 for the suspended thread here,
  // and 0 further down, where the thread has already ended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);

  // The exit code now comes from ExitThread instead of a return statement, and 9 must arrive just
  // as 42 did.
  t = CreateThread(nullptr, 0, CallExitThread, reinterpret_cast<LPVOID>(9), 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(t);
}

TEST_F(SyncTest, WaitForMultipleAnyAndAll) {
  // The three objects differ in what a successful wait does to them: the event a resets itself, b
  // stays set, and the semaphore s, starting at 0 of 2, loses one unit.
  HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE s = CreateSemaphoreW(nullptr, 0, 2, nullptr);
  HANDLE hs[3] = {a, b, s};

  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), DWORD(WAIT_TIMEOUT));
  ASSERT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  // Only the semaphore is signalled, so the result carries its index, 2.
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 2);
  // The semaphore unit was consumed.
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), DWORD(WAIT_TIMEOUT));

  // "All" takes nothing until every object is signalled at once.
  SetEvent(a);
  SetEvent(b);
  // The semaphore count is 0, so the wait fails although a and b are set. The probe of a on the
  // next line shows that the failed wait did not reset it, but that probe does, hence the second
  // SetEvent(a).
  EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "the auto-reset event stayed set";
  SetEvent(a);
  LONG prev = -1;
  ASSERT_TRUE(ReleaseSemaphore(s, 1, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), DWORD(WAIT_TIMEOUT)) << "auto-reset event consumed";
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "manual-reset event stays set";
  EXPECT_EQ(WaitForSingleObject(s, 0), DWORD(WAIT_TIMEOUT));

  // A lower index wins when several are signalled.
  SetEvent(a);
  // b is still set from before, so indexes 0 and 1 both qualify and 0 is returned.
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0);
  for (HANDLE h : hs) CloseHandle(h);
}

TEST_F(SyncTest, WaitAllBlocksUntilTheLastObjectArrives) {
  // a is set from the start, so b alone holds up the wait for both.
  HANDLE a = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hs[2] = {a, b};
  std::atomic<DWORD> r{0xDEAD};
  std::thread w([&] { r = WaitForMultipleObjects(2, hs, TRUE, 5000); });
  while (HostClockWaiterCount() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Nothing moves the clock in this test, so the 5000 ms cannot run out and only this call can end
  // the wait.
  SetEvent(b);
  w.join();
  EXPECT_EQ(r.load(), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(SyncTest, WaitFailures) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE &h : many) h = ev;
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Leaves a value that was once a real handle. Keep new objects from being created between here
  // and the loop, since one of them might be given the same value.
  CloseHandle(closed);
  HANDLE dup[2] = {ev, ev};
  HANDLE withBad[2] = {ev, closed};
  struct Case {
    DWORD n;
    const HANDLE *hs;
    BOOL all;
    DWORD error;
  } cases[] = {
      {0, many, FALSE, ERROR_INVALID_PARAMETER},
      {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
      {1, &closed, FALSE, ERROR_INVALID_HANDLE},
      {2, withBad, FALSE, ERROR_INVALID_HANDLE},
      {2, dup, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    // Neighbouring cases expect the same error, so a value left by the previous case could hide a
    // call that sets none. The marker rules that out.
    SetLastError(0xBEEF);
    // The event is not set and the time-out is zero, so a call that wrongly accepted its arguments
    // would return WAIT_TIMEOUT instead of blocking the test.
    EXPECT_EQ(WaitForMultipleObjects(c.n, c.hs, c.all, 0), WAIT_FAILED) << c.n;
    EXPECT_EQ(GetLastError(), c.error) << c.n;
  }
  // 64 handles are allowed, the same one several times when waiting for any.
  SetEvent(ev);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);
  // A heap handle is no kernel object.
  HANDLE heap = GetProcessHeap();
  EXPECT_EQ(WaitForSingleObject(heap, 0), WAIT_FAILED);
  CloseHandle(ev);
}

// Returns while still owning the mutex, which is what abandons it. The exit code tells whether the
// wait obtained it.
DWORD WINAPI TakeMutexAndEnd(LPVOID p) {
  return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
}

TEST_F(SyncTest, MutexOwnershipAndAbandonment) {
  // Ownership is counted: creation makes it 1, the wait below 2, and the first release brings it
  // back to 1. The mutex is therefore still held when the other thread tries it.
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  // Recursive: the owner takes it again and must release it as often.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));

  // Another thread cannot take it, nor release it.
  std::atomic<DWORD> waited{0}, released{1};
  std::atomic<DWORD> error{0};
  std::thread([&] {
    waited = WaitForSingleObject(m, 0);
    released = ReleaseMutex(m);
    // The last error is kept per thread, so it has to be read here, inside the thread whose
    // release failed.
    error = GetLastError();
  }).join();
  EXPECT_EQ(waited.load(), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(released.load(), DWORD(FALSE));
  EXPECT_EQ(error.load(), DWORD(ERROR_NOT_OWNER));

  EXPECT_TRUE(ReleaseMutex(m));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m)) << "released once too often";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));

  // A thread that ends holding it abandons it; the next waiter is told so, once.
  HANDLE t = CreateThread(nullptr, 0, TakeMutexAndEnd, m, 0, nullptr);
  // The thread must have ended before the mutex is tried, or the mutex would merely be owned, not
  // abandoned.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  HANDLE hs[2] = {t, m};
  // Index 1 even though the thread (index 0) is signalled too: "all".
  EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 0), WAIT_ABANDONED_0 + 1);
  // A wait that reports abandonment still grants ownership, so this release succeeds. The plain
  // WAIT_OBJECT_0 that follows shows the abandoned state is gone.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(t);

  // The same through "any", from a std::thread the host did not start.
  std::thread([m] { WaitForSingleObject(m, 0); }).join();
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE any[2] = {e, m};
  EXPECT_EQ(WaitForMultipleObjects(2, any, FALSE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(e);
  CloseHandle(m);
}

TEST_F(SyncTest, NamedObjectsAreShared) {
  SetLastError(0xBEEF);
  HANDLE e1 = CreateEventW(nullptr, TRUE, FALSE, u"orvu-test-event");
  ASSERT_NE(e1, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // Asks for the opposite of the first creation, auto-reset and initially set, so the waits below
  // can tell whose arguments count.
  HANDLE e2 = CreateEventW(nullptr, FALSE, TRUE, u"orvu-test-event");
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  HANDLE e3 = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"orvu-test-event");
  ASSERT_NE(e3, nullptr);
  // One object: the second creation's arguments changed nothing.
  EXPECT_EQ(WaitForSingleObject(e2, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(e3);
  EXPECT_EQ(WaitForSingleObject(e1, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e1, 0), WAIT_OBJECT_0) << "manual reset, as first created";

  // A name held by an event is no mutex; names are case-sensitive.
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"orvu-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"orvu-test-event"), nullptr);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"ORVU-TEST-EVENT"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // The name lives as long as a handle does.
  CloseHandle(e1);
  // All three handles refer to the one object, so the name disappears only after the last of them
  // is closed.
  CloseHandle(e2);
  CloseHandle(e3);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"orvu-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // A named mutex opened by its creator's peer is not taken by the open.
  HANDLE m1 = CreateMutexA(nullptr, TRUE, "orvu-test-mutex");
  HANDLE m2 = nullptr;
  std::thread([&] {
    // Asks for initial ownership, but the mutex exists and the main thread holds it. The zero wait
    // times out, and the main thread's later release succeeds, which proves it never lost
    // ownership.
    m2 = CreateMutexW(nullptr, TRUE, u"orvu-test-mutex");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(m2, 0), DWORD(WAIT_TIMEOUT));
  }).join();
  EXPECT_TRUE(ReleaseMutex(m1));
  CloseHandle(m1);
  CloseHandle(m2);
}

TEST_F(SyncTest, SemaphoreLimits) {
  SetLastError(0);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  // 1 + 2 would exceed the maximum of 2, so the call fails and adds nothing. The later release of
  // 1 brings the count to 2, which lets exactly two waits through.
  EXPECT_FALSE(ReleaseSemaphore(s, 2, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(s);
}

TEST_F(SyncTest, PulseReleasesOnlyPresentWaiters) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitArgs a1{e, 60000}, a2{e, 60000};
  HANDLE t1 = CreateThread(nullptr, 0, WaitThread, &a1, 0, nullptr);
  HANDLE t2 = CreateThread(nullptr, 0, WaitThread, &a2, 0, nullptr);
  while (HostClockWaiterCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Both threads must be blocked by now. A pulse wakes only those already waiting, and a late
  // thread would never return because the clock stands still.
  ASSERT_TRUE(PulseEvent(e));
  HANDLE ts[2] = {t1, t2};
  EXPECT_EQ(WaitForMultipleObjects(2, ts, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(a1.result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(a2.result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT)) << "a pulse leaves the event reset";
  CloseHandle(t1);
  CloseHandle(t2);
  CloseHandle(e);
}

TEST_F(SyncTest, CriticalSectionIsRecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::atomic<BOOL> other{TRUE};
  // The attempt needs another thread, since the owner's own would succeed by recursion. Entered
  // twice and left once, the section is still held at the second attempt.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&cs);
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load()) << "still held once";
  LeaveCriticalSection(&cs);

  LONG counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      EnterCriticalSection(&cs);
      // A plain read and write, so two threads without the lock could lose updates. With it, 2
      // threads times 2000 rounds give 4000.
      counter = counter + 1;
      LeaveCriticalSection(&cs);
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(&cs);
}

TEST_F(SyncTest, Interlocked) {
  // Increment and decrement return the new value, the exchange calls the old one. v goes 5, 6, 5,
  // 9, 12, stays 12 when compared with 0, and becomes 1 when compared with 12.
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12) << "no match, no change";
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  int x, y;
  PVOID p = &x;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
  EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &y);
  EXPECT_EQ(p, nullptr);
}

TEST_F(SyncTest, DuplicateHandleAndPseudoHandles) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE d = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &d, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(SetEvent(e)) << "source closed";
  EXPECT_TRUE(SetEvent(d));
  EXPECT_EQ(WaitForSingleObject(d, 0), WAIT_OBJECT_0);
  CloseHandle(d);

  // A real handle to the calling thread, signalled when that thread ends.
  HANDLE self = nullptr;
  std::thread([&] {
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it. Duplicating it
    // yields a handle that still names this thread when used from the main one.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    DWORD code = 0;
    GetExitCodeThread(GetCurrentThread(), &code);
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  }).join();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_OBJECT_0);
  CloseHandle(self);
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), DWORD(WAIT_TIMEOUT));
}

}  // namespace
