// Time: the host clock (real or manual), tick counts, FILETIME and
// SYSTEMTIME conversions.
//
// The manual clock keeps two values: the wall time (settable both ways)
// and a monotonic tick that only moves forwards. Waits measure their
// time-outs on the tick, so setting the wall clock back never stretches one.
#include <time.h>

#include <atomic>

#include "sync.h"
#include "win/host.h"
#include "win/windows.h"

namespace host {
namespace {

// Milliseconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDiffMs = 11644473600000ull;

// Changed only under DispatchLock but read without it, hence atomic. The two manual values below
// mean something only while this is true.
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualWallMs{0};
std::atomic<uint64_t> g_manualTickMs{0};
// Minutes added to UTC to get local time, so negative west of Greenwich.
std::atomic<int64_t> g_utcOffsetMin{0};

uint64_t RealWallMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000 + kEpochDiffMs;
}

uint64_t RealMonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t WallMs() { return g_manual.load() ? g_manualWallMs.load() : RealWallMs(); }

constexpr bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, since it indexes the table unchecked.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the March-based year: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01, era is 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on the era's final
  // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March as 0, so 10 and 11 are January and February, which go back to the following
  // calendar year below.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// -134774: added to days since 1601 it gives days since 1970, and subtracted it goes the other
// way.
const int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

// ms counts from 1601, as WallMs does, not from 1970.
void MsToSystemTime(uint64_t ms, SYSTEMTIME *st) {
  int64_t days = int64_t(ms / 86400000ull);
  uint64_t rest = ms % 86400000ull;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days + kDays1601, &y, &m, &d);
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  // 1601-01-01 was a Monday.
  st->wDayOfWeek = WORD((days + 1) % 7);
  st->wHour = WORD(rest / 3600000);
  st->wMinute = WORD(rest / 60000 % 60);
  st->wSecond = WORD(rest / 1000 % 60);
  st->wMilliseconds = WORD(rest % 1000);
}

uint64_t FtToU64(const FILETIME *ft) { return (uint64_t(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; }

void U64ToFt(uint64_t v, FILETIME *ft) {
  ft->dwLowDateTime = DWORD(v);
  ft->dwHighDateTime = DWORD(v >> 32);
}

}  // namespace

uint64_t ClockTickMs() { return g_manual.load() ? g_manualTickMs.load() : RealMonoNs() / 1000000; }

bool ClockManualMode() { return g_manual.load(); }

// INFINITE needs its own value, or it would become a deadline some 49.7 days away. The sum is
// 64-bit, so it does not wrap with GetTickCount.
uint64_t DeadlineAfter(DWORD ms) { return ms == INFINITE ? kNoDeadline : ClockTickMs() + ms; }

}  // namespace host

using namespace host;

extern "C" {

void HostClockSetManual(BOOL manual) {
  std::lock_guard<std::mutex> lock(DispatchLock());
  // Without this, a repeated switch to manual would overwrite the set time with the real one.
  if (bool(manual) == g_manual.load()) return;
  if (manual) {
    // Start where the real clock stands, so tick counts keep going up.
    g_manualWallMs = RealWallMs();
    g_manualTickMs = RealMonoNs() / 1000000;
  }
  // Stored after both values, so an unlocked reader that sees manual mode also finds them filled
  // in.
  g_manual = bool(manual);
  DispatchNotifyAll();
}

BOOL HostClockIsManual(void) { return g_manual.load() ? TRUE : FALSE; }

ULONGLONG HostClockNowMs(void) { return WallMs(); }

void HostClockSetMs(ULONGLONG msSince1601) {
  std::lock_guard<std::mutex> lock(DispatchLock());
  if (!g_manual.load()) return;
  uint64_t old = g_manualWallMs.exchange(msSince1601);
  // Only a forward step moves the tick: wall 1000 to 1500 adds 500, then back to 1200 adds
  // nothing.
  if (msSince1601 > old) g_manualTickMs += msSince1601 - old;
  DispatchNotifyAll();
}

void HostClockAdvanceMs(ULONGLONG ms) {
  std::lock_guard<std::mutex> lock(DispatchLock());
  if (!g_manual.load()) return;
  g_manualWallMs += ms;
  g_manualTickMs += ms;
  DispatchNotifyAll();
}

void HostClockSetUtcOffsetMinutes(LONG minutes) { g_utcOffsetMin = minutes; }

// Wraps to 0 after 2^32 ms, about 49.7 days.
DWORD WINAPI GetTickCount(void) { return DWORD(ClockTickMs()); }

ULONGLONG WINAPI GetTickCount64(void) { return ClockTickMs(); }

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) MsToSystemTime(WallMs(), lpSystemTime);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  // Added as signed numbers because the offset may be negative: -300 minutes is -18000000 ms.
  if (lpSystemTime) MsToSystemTime(uint64_t(int64_t(WallMs()) + g_utcOffsetMin.load() * 60000), lpSystemTime);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (!lpSystemTimeAsFileTime) return;
  uint64_t v = WallMs() * 10000;
  // Sub-millisecond precision from the real clock only; the manual one is exact.
  if (!g_manual.load()) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    v += (uint64_t(ts.tv_nsec) % 1000000) / 100;
  }
  U64ToFt(v, lpSystemTimeAsFileTime);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME lpFileTime) {
  // The month is tested before DaysInMonth uses it as an index. wDayOfWeek is ignored.
  if (!st || !lpFileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kDays1601;
  uint64_t ms = uint64_t(days) * 86400000ull + st->wHour * 3600000ull + st->wMinute * 60000ull +
                st->wSecond * 1000ull + st->wMilliseconds;
  U64ToFt(ms * 10000, lpFileTime);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime) {
  // A set top bit would be negative as a signed 64-bit time, and is refused.
  if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MsToSystemTime(FtToU64(lpFileTime) / 10000, lpSystemTime);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t in = FtToU64(lpFileTime);
  int64_t v = int64_t(in & 0x7FFFFFFFFFFFFFFFull) + g_utcOffsetMin.load() * 600000000ll;
  // The top bit was masked off for the sum, so it is tested on the input. A negative offset can
  // also take a time near 1601 below zero.
  if ((in >> 63) || v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  U64ToFt(uint64_t(v), lpLocalFileTime);
  return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME *a, const FILETIME *b) {
  uint64_t x = FtToU64(a), y = FtToU64(b);
  // Compared rather than subtracted, as a 64-bit difference would not fit a LONG.
  return x < y ? -1 : x > y ? 1 : 0;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency) {
  if (!lpFrequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // One count is 100 ns in both modes; QueryPerformanceCounter scales its milliseconds or
  // nanoseconds to match.
  lpFrequency->QuadPart = 10000000;
  return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount) {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  lpPerformanceCount->QuadPart =
      g_manual.load() ? LONGLONG(g_manualTickMs.load() * 10000) : LONGLONG(RealMonoNs() / 100);
  return TRUE;
}

}  // extern "C"
