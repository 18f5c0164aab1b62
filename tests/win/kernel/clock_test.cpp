/*
 * Checks the host clock through the Win32 time functions: ticks, wall time, calendar conversion,
 * local time and waits. The fixture makes the clock manual, so a test sets or advances it and
 * reads exact values back. The manual mode and the UTC offset outlive a test, so TearDown resets
 * both. The last test runs without the fixture, on real time.
 */
#include <gtest/gtest.h>

#include "win/host.h"
#include "win/windows.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { HostClockSetManual(TRUE); }
  void TearDown() override {
    HostClockSetUtcOffsetMinutes(0);
    HostClockSetManual(FALSE);
  }
};

// SYSTEMTIME has the weekday between month and day; it is passed as 0, as the conversion ignores
// it. FILETIME counts 100 ns units from 1601, so 10,000 make a millisecond.
ULONGLONG Ms(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
  SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return ((ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

TEST_F(ClockTest, ManualClockStandsStillUntilMoved) {
  EXPECT_TRUE(HostClockIsManual());
  ULONGLONG t0 = GetTickCount64();
  ULONGLONG w0 = HostClockNowMs();
  EXPECT_EQ(GetTickCount64(), t0);
  HostClockAdvanceMs(1500);
  EXPECT_EQ(GetTickCount64(), t0 + 1500);
  EXPECT_EQ(HostClockNowMs(), w0 + 1500);
  LARGE_INTEGER f, c;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  // Frequency / 1000 is the number of counts per millisecond, which shows that the counter and the
  // tick share one origin.
  EXPECT_EQ(ULONGLONG(c.QuadPart) / (ULONGLONG(f.QuadPart) / 1000), t0 + 1500);

  // Setting the wall clock back leaves the tick alone; forward moves both.
  HostClockSetMs(w0 - 100000);
  EXPECT_EQ(GetTickCount64(), t0 + 1500);
  // This is 10,000 ms forward from the last setting, though still earlier than w0, so the tick
  // goes from t0 + 1500 to t0 + 11500.
  HostClockSetMs(w0 - 90000);
  EXPECT_EQ(GetTickCount64(), t0 + 11500);
  EXPECT_EQ(GetTickCount(), DWORD(t0 + 11500));
}

TEST_F(ClockTest, CalendarConversions) {
  struct Case {
    SYSTEMTIME st;  // wDayOfWeek as FileTimeToSystemTime gives it
    ULONGLONG ms;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 11644473600000ull},
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 12596342399999ull},
      {{2024, 12, 2, 31, 12, 30, 15, 250}, 13380121815250ull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.st.wYear);
    EXPECT_EQ(Ms(c.st.wYear, c.st.wMonth, c.st.wDay, c.st.wHour, c.st.wMinute, c.st.wSecond, c.st.wMilliseconds),
              c.ms);
    // The way back: the clock is set from the milliseconds and read as a date, which also checks
    // the computed weekday.
    HostClockSetMs(c.ms);
    SYSTEMTIME got;
    GetSystemTime(&got);
    EXPECT_EQ(memcmp(&got, &c.st, sizeof(got)), 0)
        << got.wYear << "-" << got.wMonth << "-" << got.wDay << " dow " << got.wDayOfWeek;
  }
  // Each date has one field out of range, such as 29 February in 2023, no leap year, or a year
  // before 1601.
  SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 13, 0, 1, 0, 0, 0, 0},
                      {2023, 1, 0, 1, 24, 0, 0, 0}, {2023, 1, 0, 1, 0, 0, 60, 0}, {2023, 1, 0, 1, 0, 0, 0, 1000}};
  for (const SYSTEMTIME &st : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // The top bit makes the 64-bit time negative when read as signed.
  FILETIME neg{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&neg, &st));
}

TEST_F(ClockTest, LocalTimeAndComparison) {
  // 23:30 plus 60 minutes is 00:30 on the next day, so the offset has to carry into the date.
  HostClockSetMs(Ms(2024, 3, 1, 23, 30, 0, 0));
  HostClockSetUtcOffsetMinutes(60);
  SYSTEMTIME lt;
  GetLocalTime(&lt);
  EXPECT_EQ(lt.wDay, 2);
  EXPECT_EQ(lt.wHour, 0);
  EXPECT_EQ(lt.wMinute, 30);
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(CompareFileTime(&utc, &local), -1);
  EXPECT_EQ(CompareFileTime(&local, &utc), 1);
  EXPECT_EQ(CompareFileTime(&utc, &utc), 0);
  // The high words decide before the low ones.
  FILETIME a{0xFFFFFFFFu, 1}, b{0, 2};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
}

TEST(RealClockTest, WaitsUseRealTime) {
  HostClockSetManual(FALSE);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ULONGLONG t0 = GetTickCount64();
  // Nothing sets the event, so the wait must run its full 30 ms; the check below leaves 1 ms for
  // rounding of the tick.
  EXPECT_EQ(WaitForSingleObject(e, 30), DWORD(WAIT_TIMEOUT));
  EXPECT_GE(GetTickCount64() - t0, 29u);
  CloseHandle(e);
}

}  // namespace
