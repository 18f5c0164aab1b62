// A job printed through the monitor's entry points to the simulated
// printer: the printer's report of the job comes back by the monitor's own
// polling into the status variables of the printer's status manager, the
// spooler hears of the job's end once, and polling ends with the queue.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "langmon/backchannel/lmback.h"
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

std::string kUelJob() { return lmtest::kUel + "@PJL ENTER LANGUAGE=PCLXL\r\nDATA" + lmtest::kUel; }

using lmtest::Value;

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
  std::string got = Job(h, u"P1", kUelJob(), &job);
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

// The printer's job report completes the sent jobs it is done with: a
// later job's start completes the earlier ones, a job's end completes it.
TEST_F(MonitorTest, PrintersJobReportCompletesTheSentJobs) {
  AddPort(u"USB022");
  AddPrinter(u"P1", u"USB022");
  HANDLE h = Open(u"USB022", u"P1");
  HoldPolling(h);  // the test plays the printer's reports
  auto *c = static_cast<LmPortContext *>(h);
  DWORD first = 0, second = 0;
  Job(h, u"P1", kUelJob(), &first);
  Job(h, u"P1", kUelJob(), &second);
  ASSERT_NE(c->sentHead, nullptr);
  ASSERT_NE(c->sentHead, c->sentTail);
  auto report = [&](DWORD job, DWORD flags) {
    EnterCriticalSection(&c->portLock);
    StatusVariable *r = LmFindStatusVariable("PrintingJobInfo2", c->statusTable, c, TRUE);
    BYTE info[320] = {};
    memcpy(info + 288, &job, 4);
    LmSetStatusVariable(r, info, sizeof info, TRUE);
    r->flags = (r->flags & ~(SVF_JOB_START | SVF_JOB_END)) | flags;
    r->changed = TRUE;
    LeaveCriticalSection(&c->portLock);
    LmPublishChangedStatus(c);
  };
  // Another printer's job ID completes nothing.
  report(9999, SVF_JOB_START | SVF_JOB_END);
  EXPECT_EQ(HostSpoolJobCommandCount(first, JOB_CONTROL_LAST_PAGE_EJECTED), 0u);
  report(second, SVF_JOB_START);
  EXPECT_EQ(HostSpoolJobCommandCount(first, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
  EXPECT_EQ(HostSpoolJobCommandCount(second, JOB_CONTROL_LAST_PAGE_EJECTED), 0u);
  ASSERT_NE(c->sentHead, nullptr);
  EXPECT_EQ(c->sentHead->jobId, second);
  report(second, SVF_JOB_START | SVF_JOB_END);
  EXPECT_EQ(c->sentHead, nullptr);
  EXPECT_EQ(HostSpoolJobCommandCount(second, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
  EXPECT_EQ(WordAt(Value("P1", "PrintingJobInfo2"), 288), 0u);  // published again without its ID
  EXPECT_FALSE(WordAt(Value("P1", "PrinterStatus"), 8) & 0x8u);  // nothing printing any more
}

// A printer that left the port: its node goes with its manager and its
// notification thread, and nothing keeps pointing at it.
TEST_F(MonitorTest, ReleasedNodeLeavesNothingBehind) {
  AddPort(u"USB023");
  AddPrinter(u"P1", u"USB023");
  HANDLE h = Open(u"USB023", u"P1");
  HoldPolling(h);
  auto *c = static_cast<LmPortContext *>(h);
  Job(h, u"P1", kUelJob());
  ASSERT_NE(c->printerNodes, nullptr);
  ASSERT_NE(c->sentHead, nullptr);
  EXPECT_EQ(SrmTestOpenCount(), 1u);
  LmReleaseNode(c, c->printerNodes);
  EXPECT_EQ(c->printerNodes, nullptr);
  EXPECT_EQ(c->currentNode, nullptr);
  EXPECT_EQ(c->sentHead->node, nullptr);
  EXPECT_EQ(SrmTestOpenCount(), 0u);
  // Closing afterwards publishes to no one and frees what is left.
  Close(h);
}

// The port's printer nodes follow the printers on the port whose driver
// names this monitor: each with its model's class from the driver's name,
// suspended while its bidirectional support is off; a printer that moves
// to another port, or to a driver of another monitor, loses its node.
TEST_F(MonitorTest, PrinterNodesFollowThePrintersOfThisMonitorOnThePort) {
  AddPort(u"USB024");
  InstallDriver(u"Other Maker Driver", u"Other Language Monitor");
  InstallDriver(u"Unknown Model Driver");
  AddPrinter(u"P1", u"USB024");
  AddPrinter(u"Other", u"USB024", false, u"Other Maker Driver");
  AddPrinter(u"Unknown", u"USB024", false, u"Unknown Model Driver");
  AddPrinter(u"NoBidi", u"USB024", false, lmtest::kDriver, 0);
  AddPrinter(u"Elsewhere", u"USB099");
  HANDLE h = Open(u"USB024", u"P1");
  HoldPolling(h);
  auto *c = static_cast<LmPortContext *>(h);
  auto node = [&](const char16_t *name) -> LmPrinterNode * {
    for (LmPrinterNode *n = c->printerNodes; n; n = n->next)
      if (std::u16string(n->printerName) == name) return n;
    return nullptr;
  };
  LmReconcilePrinterNodes(c);
  struct Case {
    const char16_t *printer;
    bool node;
    uint64_t modelClass;
    bool suspended;
  } cases[] = {{u"P1", true, LM_SUPPORTED_CLASS, false},
               {u"Other", false, 0, false},
               {u"Unknown", true, 0, false},
               {u"NoBidi", true, LM_SUPPORTED_CLASS, true},
               {u"Elsewhere", false, 0, false}};
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.printer, k.printer + std::char_traits<char16_t>::length(k.printer)));
    LmPrinterNode *n = node(k.printer);
    ASSERT_EQ(n != nullptr, k.node);
    if (!n) continue;
    EXPECT_EQ(n->modelClass, k.modelClass);
    EXPECT_EQ(bool(n->suspended), k.suspended);
  }
  // P1 moves to another port, NoBidi gets another monitor's driver.
  ASSERT_TRUE(HostDeletePrinter(u"P1"));
  AddPrinter(u"P1", u"USB099");
  ASSERT_TRUE(HostDeletePrinter(u"NoBidi"));
  AddPrinter(u"NoBidi", u"USB024", false, u"Other Maker Driver");
  LmReconcilePrinterNodes(c);
  EXPECT_EQ(node(u"P1"), nullptr);
  EXPECT_EQ(node(u"NoBidi"), nullptr);
  EXPECT_NE(node(u"Unknown"), nullptr);
}

TEST_F(MonitorTest, InstalledOptionsAnsweredByValueNameFromThePrinter) {
  AddPort(u"USB021");
  AddPrinter(u"P1", u"USB021");
  HANDLE h = Open(u"USB021", u"P1");
  ASSERT_TRUE(sim_->WaitConnected(5000));
  auto ask = [&](const char16_t *name, void *out, DWORD size, DWORD *needed) {
    SetLastError(0);
    *needed = 0;
    BOOL r = table_->pfnGetPrinterDataFromPort(h, 0, const_cast<LPWSTR>(name), nullptr, 0,
                                               static_cast<LPWSTR>(out), size, needed);
    EXPECT_FALSE(r);
    return GetLastError();
  };
  DWORD needed = 0;
  EXPECT_EQ(ask(u"LM_SysName", nullptr, 0, &needed), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 32u);
  char name[32] = {};
  ask(u"LM_SysName", name, sizeof name, &needed);
  EXPECT_STREQ(name, "Laser Printer M770");  // read from the printer's device ID
  EXPECT_GT(sim_->DeviceIdRequests(), 0u);
  EXPECT_EQ(ask(u"NoSuchValue", name, sizeof name, &needed), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
