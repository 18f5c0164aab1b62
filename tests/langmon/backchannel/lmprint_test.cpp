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

// A port to the printer whose lower reads are counted, polled by the test alone.
class CountedPortTest : public MonitorTest {
 protected:
  void OpenCounted(HANDLE *h) {
    AddPort(u"USB011");
    AddPrinter(u"P1", u"USB011");
    counted_ = *lower_;
    g_lowerToCount = lower_;
    counted_.pfnReadPort = CountedRead;
    ASSERT_TRUE(table_->pfnOpenPortEx(hMon_, hLower_, const_cast<LPWSTR>(u"USB011"), const_cast<LPWSTR>(u"P1"), h,
                                      &counted_));
    open_.push_back(*h);
    HoldPolling(*h);
  }
  MONITOR2 counted_{};
};

// A port that is closing reads the printer's report of its last job and
// stops: no pause after the report, no read that only waits out its
// time-out for replies nobody will see.
TEST_F(CountedPortTest, AClosingPortReadsUntilItsJobsAreReportedAndNoLonger) {
  HANDLE h = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenCounted(&h));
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

// The drain at a job's start takes what waits on the back channel without
// waiting for more: no read sits out a time-out, and the port's own
// time-outs hold again afterwards.
TEST_F(CountedPortTest, TheDrainTakesWhatWaitsWithoutWaitingForMore) {
  HANDLE h = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenCounted(&h));
  auto *c = static_cast<LmPortContext *>(h);
  // The job's end report waits on the port, as a report of an earlier
  // session would.
  Job(h, u"P1", lmtest::kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nDATA" + lmtest::kUel);
  ASSERT_NE(c->sentHead, nullptr);
  ASSERT_EQ(WaitForSingleObject(c->portMutex, 30000), WAIT_OBJECT_0);
  g_reads = g_emptyReads = 0;
  uint64_t before = pump_->Advanced();
  LmDrainBackChannel(FALSE, c);
  EXPECT_EQ(pump_->Advanced() - before, 0u) << "a read waited";
  EXPECT_GE(g_reads.load() - g_emptyReads.load(), 1) << "what waited was not read";
  // Taken and thrown away: no report is left to complete the job.
  EXPECT_TRUE(LmReadReplies(c, FALSE));
  EXPECT_NE(c->sentHead, nullptr);
  EXPECT_GT(pump_->Advanced() - before, 0u) << "a read on an empty port waits out its time-out again";
  ReleaseMutex(c->portMutex);
}

// The pause after a job's end report: skipped while the port closes, and
// cut short by the polling thread's stop event (which a close signals
// first), which stays signalled for the thread's own wait.
TEST_F(MonitorTest, ThePauseAfterAJobsEndGivesWayToACloseOrAStopRequest) {
  LmPortContext *c = HeldPort(u"USB011", u"P1");
  ASSERT_NE(c, nullptr);
  c->pollStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // the close frees it with the port
  ASSERT_NE(c->pollStopEvent, nullptr);
  struct Case {
    bool closing, stopSet, paused;
  };
  for (const Case &k : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "closing " << k.closing << ", stop signalled " << k.stopSet);
    if (k.closing) c->jobFlags |= JF_CLOSING;
    if (k.stopSet) SetEvent(c->pollStopEvent);
    uint64_t before = pump_->Advanced();
    LmPauseAfterJobEnd(c);
    uint64_t spent = pump_->Advanced() - before;
    if (k.paused) {
      EXPECT_GE(spent, 100u);
    } else {
      EXPECT_LT(spent, 100u);
    }
    EXPECT_EQ(WaitForSingleObject(c->pollStopEvent, 0) == WAIT_OBJECT_0, k.stopSet);
    c->jobFlags &= ~JF_CLOSING;
  }
}

}  // namespace
