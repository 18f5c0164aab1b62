// The spool side's document monitor over the stand-in document-monitor API.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pxdm.h"
#include "tests/support/docmonitor.h"
#include "splfixture.h"

using namespace spltest;

namespace {

class SpoolDocMonTest : public SpoolTest {
 protected:
  void SetUp() override {
    SpoolTest::SetUp();
    docmonitor::Install();
    // A failed assertion in the base SetUp returns only from that function, so it has to be looked
    // for here.
    if (HasFatalFailure()) return;
    const char api[] = "zdmstub.dll";
    api_ = LoadLibraryA(api);
    ASSERT_NE(api_, nullptr);
    Fn<void (*)()>("zdmstub_Reset")();
    SetDword(u"OEMSupportCapability", 2);
  }
  void TearDown() override {
    // The handle is still null when SetUp stopped early.
    if (api_) FreeLibrary(api_);
    SpoolTest::TearDown();
  }
  // Nothing checks the cast, so F must match the exported function exactly.
  template <class F>
  F Fn(const char *name) {
    return reinterpret_cast<F>(GetProcAddress(api_, name));
  }
  std::string Log() { return Fn<const char *(*)()>("zdmstub_Log")(); }
  HMODULE api_ = nullptr;
};

TEST_F(SpoolDocMonTest, JobIsRegisteredWhenHoldingIsDisabled) {
  SetDword(u"OEMDisablePSFeatures", 1);
  JobDevmode dm;
  uint32_t on = 1;
  dm.SetU32("$UseDocumentMonitor", on);
  dm.Set("$JobType", "Secure");
  kvps::JobInfoTable t;
  RunJob(dm, t);
  EXPECT_EQ(Log(), "Init;JobId;ClientId;SetDataEx;Exec;UnInit;");
  std::vector<BYTE> rec(8192);
  // The vector is cut to the length returned. The record is a header followed by one destination,
  // and both are copied out because a byte buffer promises no alignment.
  rec.resize(Fn<DWORD (*)(BYTE *, DWORD)>("zdmstub_Record")(rec.data(), DWORD(rec.size())));
  ASSERT_EQ(rec.size(), sizeof(ZDM_DATA) + sizeof(ZDM_DEST));
  ZDM_DATA h;
  ZDM_DEST d;
  std::memcpy(&h, rec.data(), sizeof h);
  std::memcpy(&d, rec.data() + sizeof h, sizeof d);
  EXPECT_STREQ(h.port, "USB001");
  EXPECT_STREQ(h.printer, "PS1");
  EXPECT_STREQ(h.user, "ann");
  EXPECT_EQ(d.kind, 3u);
  EXPECT_STREQ(d.document, "Report");
  EXPECT_STREQ(d.jobId, "JOB42");
}

TEST_F(SpoolDocMonTest, HoldingEnabledLeavesTheMonitorAlone) {
  // Unlike the test above, this one leaves OEMDisablePSFeatures unset, and the log stays empty
  // although the option is on.
  JobDevmode dm;
  dm.SetU32("$UseDocumentMonitor", 1);
  kvps::JobInfoTable t;
  RunJob(dm, t);
  EXPECT_EQ(Log(), "");
}

}  // namespace
