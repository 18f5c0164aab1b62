// A job through the monitor to the simulated printer: what the printer
// reports back on the port comes into the status variables and on to the
// status manager of the printer.
#include <cstring>
#include <string>

#include "langmon/part2/lmpart2.h"
#include "tests/langmon/lmtest.h"

namespace {

using lmtest::MonitorTest;

DWORD WordAt(const std::string &v, size_t at) {
  DWORD w = 0;
  if (v.size() >= at + 4) memcpy(&w, v.data() + at, 4);
  return w;
}

TEST_F(MonitorTest, TheJobsEndComesBackIntoTheStatusVariables) {
  AddPort(u"USB011");
  AddPrinter(u"P1", u"USB011");
  HANDLE h = Open(u"USB011", u"P1");
  ASSERT_TRUE(sim_->WaitConnected(5000));
  auto *c = static_cast<LmPortContext *>(h);
  DWORD job = 0;
  Job(h, u"P1", lmtest::kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nDATA" + lmtest::kUel, &job);
  ASSERT_NE(c->sentHead, nullptr);
  // A polling cycle's read of the back channel.
  std::string info;
  for (int i = 0; i < 100 && WordAt(info, 288) != job; ++i) {
    ASSERT_EQ(WaitForSingleObject(c->portMutex, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(LmReadReplies(c, TRUE));
    ReleaseMutex(c->portMutex);
    SrmTestValue("P1", "PrintingJobInfo2", &info);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(info.size(), 320u);
  EXPECT_EQ(WordAt(info, 288), job);
  // The device status that followed the end of job: the panel's text.
  std::string display;
  ASSERT_TRUE(SrmTestValue("P1", "PrinterDisplay", &display));
  ASSERT_EQ(display.size(), 132u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(display.data() + 4), 5), u"READY");
}

}  // namespace
