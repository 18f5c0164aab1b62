// A job through the monitor to the simulated printer: what the printer
// reports back on the port comes into the status variables and on to the
// status manager of the printer.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "langmon/backchannel/lmback.h"
#include "tests/langmon/lmtest.h"

namespace {

using lmtest::MonitorTest;

using lmtest::WordAt;

TEST_F(MonitorTest, TheJobsEndComesBackIntoTheStatusVariables) {
  AddPort(u"USB011");
  AddPrinter(u"P1", u"USB011");
  HANDLE h = Open(u"USB011", u"P1");
  HoldPolling(h);  // the test's own reads stand for the polling cycles
  ASSERT_TRUE(sim_->WaitConnected(5000));
  auto *c = static_cast<LmPortContext *>(h);
  DWORD job = 0;
  Job(h, u"P1", lmtest::kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nDATA" + lmtest::kUel, &job);
  ASSERT_NE(c->sentHead, nullptr);
  // A polling cycle's read of the back channel.
  // The ended job's value is published under its ID, then with the ID cleared.
  std::vector<std::string> infos;
  auto underId = [&] {
    SrmTestHistory("P1", "PrintingJobInfo2", &infos);
    for (const auto &v : infos)
      if (v.size() == 320 && WordAt(v, 288) == job) return true;
    return false;
  };
  for (int i = 0; i < 100 && (!underId() || c->sentHead); ++i) {
    ASSERT_EQ(WaitForSingleObject(c->portMutex, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(LmReadReplies(c, TRUE));
    ReleaseMutex(c->portMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(underId());
  EXPECT_EQ(c->sentHead, nullptr);  // the printer's end of job completed it
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
  // The device status that followed the end of job: the panel's text.
  std::string display;
  ASSERT_TRUE(SrmTestValue("P1", "PrinterDisplay", &display));
  ASSERT_EQ(display.size(), 132u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(display.data() + 4), 5), u"READY");
}

// The port monitor's reads, counted: those that brought nothing waited out
// the read time-out.
std::atomic<int> g_reads{0}, g_emptyReads{0};
LPMONITOR2 g_lowerToCount = nullptr;
BOOL WINAPI CountedRead(HANDLE h, LPBYTE buf, DWORD size, LPDWORD got) {
  BOOL ok = g_lowerToCount->pfnReadPort(h, buf, size, got);
  ++g_reads;
  if (!ok || !*got) ++g_emptyReads;
  return ok;
}

// A port that is closing reads the printer's report of its last job and
// stops: no pause after the report, no read that only waits out its
// time-out for replies nobody will see.
TEST_F(MonitorTest, AClosingPortReadsUntilItsJobsAreReportedAndNoLonger) {
  AddPort(u"USB011");
  AddPrinter(u"P1", u"USB011");
  MONITOR2 counted = *lower_;
  g_lowerToCount = lower_;
  counted.pfnReadPort = CountedRead;
  HANDLE h = nullptr;
  ASSERT_TRUE(table_->pfnOpenPortEx(hMon_, hLower_, const_cast<LPWSTR>(u"USB011"), const_cast<LPWSTR>(u"P1"), &h,
                                    &counted));
  open_.push_back(h);
  HoldPolling(h);
  auto *c = static_cast<LmPortContext *>(h);
  DWORD job = 0;
  // The printer answers the trailer's EOJ with its end-of-job report before
  // it acknowledges the write: the report waits on the port.
  Job(h, u"P1", lmtest::kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nDATA" + lmtest::kUel, &job);
  ASSERT_NE(c->sentHead, nullptr);
  c->jobFlags |= JF_CLOSING;
  g_reads = g_emptyReads = 0;
  uint64_t before = pump_->Advanced();
  ASSERT_EQ(WaitForSingleObject(c->portMutex, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(LmReadReplies(c, TRUE));
  ReleaseMutex(c->portMutex);
  EXPECT_EQ(c->sentHead, nullptr);
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
  EXPECT_GE(g_reads.load(), 1);
  EXPECT_EQ(g_emptyReads.load(), 0);
  EXPECT_LT(pump_->Advanced() - before, 100u);  // neither the 100 ms pause nor a read's time-out ran
  c->jobFlags &= ~JF_CLOSING;
}

}  // namespace
