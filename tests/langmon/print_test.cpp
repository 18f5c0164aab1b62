// A job printed through the monitor's entry points to the simulated
// printer: the printer's report of the job comes back by the monitor's own
// polling into the status variables of the printer's status manager, the
// spooler hears of the job's end once, and polling ends with the queue.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/langmon/lmtest.h"

namespace {

using lmtest::MonitorTest;

using lmtest::WordAt;

// Waits in real time (the monitor's threads run on their own).
template <typename F>
bool Eventually(F f, int limitMs = 20000) {
  for (int i = 0; i < limitMs / 5 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return f();
}

bool QueueEmpty(LmPortContext *c) {
  EnterCriticalSection(&c->portLock);
  bool empty = c->sentHead == nullptr;
  LeaveCriticalSection(&c->portLock);
  return empty;
}

TEST_F(MonitorTest, PrintedJobsStatusComesBackByPolling) {
  AddPort(u"USB020");
  AddPrinter(u"P1", u"USB020");
  HANDLE h = Open(u"USB020", u"P1");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(sim_->WaitConnected(5000));
  auto *c = static_cast<LmPortContext *>(h);
  DWORD job = 0;
  std::string got = Job(h, u"P1", lmtest::kUel + "@PJL ENTER LANGUAGE=PCLXL\r\nDATA" + lmtest::kUel, &job);
  std::string id = lmtest::NameAfter(got, "@PJL JOB NAME=");
  ASSERT_EQ(id.size(), 24u);
  EXPECT_NE(got.find("@PJL EOJ NAME=\"" + id + "\""), std::string::npos);

  // The printer's end of job completes the job with the spooler, once.
  ASSERT_TRUE(Eventually([&] { return HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED) > 0; }));
  ASSERT_TRUE(Eventually([&] { return QueueEmpty(c); }));
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_DELETE), 0u);

  // The manager heard the job's start and its end under its ID, then the ID cleared.
  std::vector<std::string> infos;
  SrmTestHistory("P1", "PrintingJobInfo2", &infos);
  size_t underId = 0;
  for (const auto &v : infos)
    if (v.size() == 320 && WordAt(v, 288) == job) ++underId;
  EXPECT_GE(underId, 2u) << infos.size() << " PrintingJobInfo2 values";
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(WordAt(infos.back(), 288), 0u);

  // The device's own report: the panel's text; the printing bit is gone.
  std::string display;
  ASSERT_TRUE(Eventually([&] { return SrmTestValue("P1", "PrinterDisplay", &display) && display.size() == 132; }));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(display.data() + 4), 5), u"READY");
  ASSERT_TRUE(Eventually([&] {
    std::string s;
    return SrmTestValue("P1", "PrinterStatus", &s) && s.size() == 12 && !(WordAt(s, 8) & 0x8) &&
           !(WordAt(s, 4) & 0x180);
  }));

  // With no job and no record left, polling ends by itself.
  EXPECT_TRUE(Eventually([&] { return WaitForSingleObject(c->suspendDoneEvent, 0) == WAIT_OBJECT_0; }));
  uint64_t before = pump_->Advanced();
  Close(h);
  EXPECT_LT(pump_->Advanced() - before, 120000u);  // nothing left to wait for
  EXPECT_EQ(SrmTestOpenCount(), 0u);
}

}  // namespace
