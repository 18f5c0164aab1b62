// The job functions: two-pass sizes, commands and their counts, handles.
#include <cstring>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// Runs the job, port-list and port-status calls against a freshly reset spooler that holds two
// printers on separate ports. The handle opened in SetUp belongs to P1, and P2 supplies jobs that
// this handle must not reach. Jobs are planted with HostSpoolAddJob, so no printing is involved.
// Calls that fill a buffer are tried without one first, then given the size they asked for.
// Refusals are told apart by the last error.
class JobQueueTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    // The system identity covers just the two adds; the open below and the test bodies run without
    // it.
    HostSetRunAsSystem(TRUE);
    ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"USB001", u"Driver"));
    ASSERT_TRUE(HostSpoolAddPrinter(u"P2", u"USB002", u"Driver"));
    HostSetRunAsSystem(FALSE);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &h_, nullptr)) << GetLastError();
  }
  void TearDown() override { ClosePrinter(h_); }
  HANDLE h_ = nullptr;
};

TEST_F(JobQueueTest, GetJobTwoPass) {
  DWORD id = HostSpoolAddJob(u"P1", u"report", u"ann");
  ASSERT_NE(id, 0u);
  for (DWORD level : {1u, 2u}) {
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetJobW(h_, id, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buf(needed + 1);
    DWORD again = 0;
    SetLastError(0);
    // One byte short is the closest failing size; the refused call must still report the same full
    // size as before.
    EXPECT_FALSE(GetJobW(h_, id, level, buf.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    ASSERT_TRUE(GetJobW(h_, id, level, buf.data(), needed, &again));
    JOB_INFO_1W j;
    // Only the fixed part is copied: the string pointers in j still lead into buf, so buf has to
    // outlive their use.
    memcpy(&j, buf.data(), sizeof j);  // level 2 begins the same way
    EXPECT_EQ(j.JobId, id);
    EXPECT_EQ(std::u16string(j.pDocument), u"report");
    EXPECT_EQ(std::u16string(j.pUserName), u"ann");
    // Strings lie inside the caller's buffer.
    EXPECT_GE(reinterpret_cast<BYTE *>(j.pDocument), buf.data());
    EXPECT_LT(reinterpret_cast<BYTE *>(j.pDocument), buf.data() + needed);
  }
  DWORD needed = 0;
  // With no buffer given, the bad level must win over the missing space, or a caller would
  // allocate for a level that cannot work.
  EXPECT_FALSE(GetJobW(h_, id, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(JobQueueTest, CommandsAreCountedAndChangeStatus) {
  DWORD id = HostSpoolAddJob(u"P1", u"a", u"ann");
  DWORD other = HostSpoolAddJob(u"P2", u"b", u"ann");
  EXPECT_TRUE(SetJobW(h_, id, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_TRUE(SetJobW(h_, id, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_TRUE(SetJobW(h_, id, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(HostSpoolJobCommandCount(id, JOB_CONTROL_LAST_PAGE_EJECTED), 2u);
  EXPECT_EQ(HostSpoolJobCommandCount(id, JOB_CONTROL_DELETE), 1u);
  BYTE buf[512];
  DWORD needed = 0;
  // A deleted job can still be read here: the command marks it with a status bit and does not drop
  // it at once.
  ASSERT_TRUE(GetJobW(h_, id, 1, buf, sizeof buf, &needed));
  JOB_INFO_1W j;
  memcpy(&j, buf, sizeof j);
  EXPECT_TRUE(j.Status & JOB_STATUS_DELETING);
  // A job of another printer is not reached through this handle.
  SetLastError(0);
  // The job exists on P2, so the refusal comes from the handle's printer and not from an unknown
  // id.
  EXPECT_FALSE(SetJobW(h_, other, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetJobW(h_, id, 0, nullptr, 99));
  EXPECT_FALSE(GetJobW(reinterpret_cast<HANDLE>(0x1234), id, 1, buf, sizeof buf, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(JobQueueTest, EnumJobsWindow) {
  DWORD ids[3];
  for (auto &i : ids) i = HostSpoolAddJob(u"P1", u"d", u"u");
  HostSpoolAddJob(u"P2", u"d", u"u");
  // The count starts at 9 so that the zero checked below must have been written by the failing
  // call.
  DWORD needed = 0, count = 9;
  EXPECT_FALSE(EnumJobsW(h_, 1, 5, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(count, 0u);
  std::vector<BYTE> buf(needed);
  // The first index is zero-based: starting at 1 and asking for 5 of P1's three jobs gives ids[1]
  // and ids[2], hence a count of 2.
  ASSERT_TRUE(EnumJobsW(h_, 1, 5, 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  JOB_INFO_1W j;
  // Records stand side by side at the front of the buffer, so the second one starts sizeof j bytes
  // in.
  memcpy(&j, buf.data() + sizeof j, sizeof j);
  EXPECT_EQ(j.JobId, ids[2]);
  EXPECT_EQ(HostSpoolAddJob(u"nobody", u"d", u"u"), 0u);
}

TEST_F(JobQueueTest, PortListAndStatus) {
  ASSERT_TRUE(HostPortSetTarget(u"USB001", "unix:/nowhere", 0));
  ASSERT_TRUE(HostPortSetTarget(u"LPT1:", "unix:/nowhere", PORT_TYPE_WRITE));
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  PORT_INFO_2W p[2];
  memcpy(p, buf.data(), sizeof p);
  // LPT1: comes first although its target was set second, so the list does not follow the order of
  // setting.
  EXPECT_EQ(std::u16string(p[0].pPortName), u"LPT1:");
  EXPECT_EQ(p[0].fPortType, DWORD(PORT_TYPE_WRITE));
  EXPECT_EQ(std::u16string(p[1].pMonitorName), u"Local Port");
  EXPECT_FALSE(EnumPortsW(nullptr, 3, buf.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));

  PORT_INFO_3W st{11, nullptr, 3};
  // The lower-case name must reach the same port that is read back as USB001.
  EXPECT_TRUE(SetPortW(nullptr, const_cast<LPWSTR>(u"usb001"), 3, reinterpret_cast<LPBYTE>(&st)));
  DWORD s = 0, sev = 0;
  ASSERT_TRUE(HostSpoolGetPortStatus(u"USB001", &s, &sev));
  EXPECT_EQ(s, 11u);
  EXPECT_EQ(sev, 3u);
  struct Bad {
    const char16_t *port;
    // Each row has one fault: a wrong level, a severity one above the accepted 3, or a port with
    // no target.
    DWORD level, severity, error;
  } bad[] = {{u"USB001", 2, 0, ERROR_INVALID_LEVEL},
             {u"USB001", 3, 4, ERROR_INVALID_PARAMETER},
             {u"COM9", 3, 0, ERROR_UNKNOWN_PORT}};
  for (const auto &b : bad) {
    PORT_INFO_3W x{1, nullptr, b.severity};
    SetLastError(0);
    EXPECT_FALSE(SetPortW(nullptr, const_cast<LPWSTR>(b.port), b.level, reinterpret_cast<LPBYTE>(&x)));
    EXPECT_EQ(GetLastError(), b.error);
  }
  // Still 1 from the accepted call: the three refused ones must not be counted.
  EXPECT_EQ(HostSpoolPortStatusCount(u"USB001"), 1u);
}

}  // namespace
