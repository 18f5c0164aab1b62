// The entry: the hook table handed to the engine, and the checks every
// hook makes of its device.
#include <gtest/gtest.h>

#include "win/hostengine.h"
#include "render/enable.h"
#include "tests/render/kmfixture.h"

namespace kmtest {
namespace {

// Checks the driver's entry point and then calls the DDI hooks directly on devices made by the
// fixture. The first tests need no device: they try version and record size combinations and
// compare the returned table row by row. The hook tests start from the fixture's device, and those
// about a reset make a second one with NewDevice, which they free themselves. How far the job has
// got before DDI_DrvResetPDEV decides the outcome: with no document nothing is carried over,
// between pages the job moves to the new device, and inside an open page the reset fails.
TEST(DrvEnableDriver, OldEnginesAndShortRecordsAreRefused) {
  struct {
    ULONG version, size;
    BOOL ok;
  } cases[] = {
      {0x1FFFF, sizeof(DRVENABLEDATA), FALSE},
      {0x20000, sizeof(DRVENABLEDATA) - 1, FALSE},  // no room for the table pointer
      {0x20000, sizeof(DRVENABLEDATA), TRUE},
      {0x30100, sizeof(DRVENABLEDATA) + 8, TRUE},
  };
  for (auto c : cases) {
    // A fresh zeroed record for each case, so that a null table pointer after a refusal shows that
    // nothing was handed out.
    DRVENABLEDATA d{};
    SetLastError(0);
    EXPECT_EQ(DrvEnableDriver(c.version, c.size, &d), c.ok) << std::hex << c.version << " " << c.size;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CATEGORY));
      EXPECT_EQ(d.pdrvfn, nullptr);
    }
  }
  // Version and size are acceptable here, so the refusal comes from the null record alone.
  EXPECT_FALSE(DrvEnableDriver(0x20000, sizeof(DRVENABLEDATA), nullptr));
}

// The expected list is compared by position, so moving a row fails the test even if the set of
// hooks stays the same: row 1 must carry index 7 and row 2 index 1.
TEST(DrvEnableDriver, HandsOutTheTwentyFourHooksInOrder) {
  DRVENABLEDATA d{};
  ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof d, &d));
  EXPECT_EQ(d.iDriverVersion, 0x20000u);
  // A fatal check, because the loop below reads 24 rows and would run past a shorter table.
  ASSERT_EQ(d.c, 24u);
  const ULONG order[] = {0, 7, 1, 2, 3, 4, 18, 20, 19, 23, 26, 27, 28, 53, 32, 14, 15, 16, 12, 33, 35, 24, 34, 37};
  for (ULONG i = 0; i < 24; ++i) {
    EXPECT_EQ(d.pdrvfn[i].iFunc, order[i]) << "row " << i;
    EXPECT_NE(d.pdrvfn[i].pfn, nullptr);
  }
  // Row 21 answers the escapes: QUERYESCSUPPORT of SETCOPYCOUNT through it.
  auto esc = reinterpret_cast<PFN_DrvEscape>(reinterpret_cast<void (*)()>(d.pdrvfn[21].pfn));
  // An empty surface is enough: a support query is answered without a valid device behind it. The
  // result, 999, is the largest copy count.
  SURFOBJ so{};
  DWORD code = 17;
  EXPECT_EQ(esc(&so, 8, 4, &code, 0, nullptr), 999u);
}

class HookTest : public KmTest {};

TEST_F(HookTest, BothSignaturesAreChecked) {
  PDEV *p = p_;
  p->signatureEnd = 0;  // the first reads "TVPX", the last does not
  DHPDEV d = reinterpret_cast<DHPDEV>(p);
  SetLastError(0);
  EXPECT_EQ(DDI_DrvEnableSurface(d), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DDI_DrvStartDoc(Surface(p), const_cast<LPWSTR>(u"x"), 1));
  EXPECT_FALSE(DDI_DrvResetPDEV(d, d));
  // This hook returns nothing, so the refusal shows only in the handle staying null.
  DDI_DrvCompletePDEV(d, reinterpret_cast<HDEV>(1));
  EXPECT_EQ(p->hdev, nullptr);
  // With the end mark back, the same call stores the handle, which ties the earlier refusals to
  // the signature.
  p->signatureEnd = PDEV_SIGNATURE;
  DDI_DrvCompletePDEV(d, reinterpret_cast<HDEV>(1));
  EXPECT_EQ(p->hdev, reinterpret_cast<HDEV>(1));
  // The handle 1 is made up, so it is taken out again before the test ends.
  p->hdev = nullptr;
  EXPECT_FALSE(DDI_DrvEnablePDEV(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(HookTest, ResetBeforeAnyDocumentCopiesNothing) {
  PDEV *n = NewDevice();
  ASSERT_NE(n, nullptr);
  // A marker value: it would turn up in the new device if the reset copied job state without a
  // document.
  p_->ji.formFile = 7;
  ASSERT_TRUE(DDI_DrvResetPDEV(reinterpret_cast<DHPDEV>(p_), reinterpret_cast<DHPDEV>(n)));
  EXPECT_EQ(n->ji.formFile, 0u);
  EXPECT_FALSE(n->flags & PDEVF_TOOK_OVER_JOB);
  FreeDevice(n);
}

TEST_F(HookTest, AResetJobGoesOnOnTheNewDevice) {
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);  // the job is opened
  ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));  // a reset comes between pages
  PDEV *n = NewDevice();
  ASSERT_NE(n, nullptr);
  DEVMODEW *nd = reinterpret_cast<DEVMODEW *>(n->devmode);
  DEVMODEW *od = reinterpret_cast<DEVMODEW *>(p_->devmode);
  // The two devices disagree on purpose. Orientation belongs to the paper, so the new device's 2
  // must survive, while setting 295 must change from the new device's 2 to the job's 1.
  nd->dmOrientation = 2;
  od->dmOrientation = 1;
  Set(p_, 295, 1);
  Set(n, 295, 2);  // a setting that is not about paper stays the job's
  // The pointer is noted before the reset so that the checks can tell a move from a copy: the new
  // device must hold this same address and the old one null.
  JobData *jobData = p_->ctl.jobData;
  ASSERT_NE(jobData, nullptr);
  p_->ctl.fax.active = 1;
  p_->ctl.fax.repeatSend = 1;
  // Each device has its merged-image block, as its enable made it.
  ASSERT_EQ(rop_imageSetup(n), 0);
  ASSERT_EQ(rop_imageSetup(p_), 0);
  void *ownImage = n->layers.image, *jobImage = p_->layers.image;
  ASSERT_NE(ownImage, nullptr);
  ASSERT_TRUE(DDI_DrvResetPDEV(reinterpret_cast<DHPDEV>(p_), reinterpret_cast<DHPDEV>(n)));
  EXPECT_EQ(n->layers.image, jobImage);
  SIZE_T size = 0;
  ULONG tag = 0;
  // The engine no longer knows the address once the block is freed, so the lookup must fail.
  EXPECT_FALSE(HostEngBlockInfo(ownImage, &size, &tag)) << "the new device's own block is freed, not lost";
  EXPECT_EQ(n->ctl.fax.active, 1u) << "a fax job stays one";
  EXPECT_EQ(n->ctl.fax.repeatSend, 1u);
  EXPECT_EQ(n->ctl.jobData, jobData);  // the job's data moved with it
  EXPECT_EQ(p_->ctl.jobData, nullptr);
  // The control block must point at the page state inside its own device. Left as it was on the
  // old device, the pointer would dangle once that device is freed.
  EXPECT_EQ(n->ctl.pc, &n->pc);
  EXPECT_TRUE(n->flags & PDEVF_TOOK_OVER_JOB);
  EXPECT_TRUE(n->pc.state & PAGECTRL_RESET);
  EXPECT_EQ(std::u16string(n->ji.docName), u"doc");
  EXPECT_EQ(nd->dmOrientation, 2);
  EXPECT_EQ(Get(n, 295), 1);
  // Counted before the second StartDoc, which must add no record and must not replace the name
  // "doc" with "again".
  size_t records = RecordCodes(TheJob().Bytes()).size();
  EXPECT_TRUE(DDI_DrvStartDoc(Surface(n), const_cast<LPWSTR>(u"again"), 2));  // goes on with the job
  EXPECT_EQ(std::u16string(n->ji.docName), u"doc");
  ASSERT_TRUE(psflush(n));
  EXPECT_EQ(RecordCodes(TheJob().Bytes()).size(), records);  // no new job records
  // The job ends on the new device.
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(n), 0));
  std::vector<int> codes = RecordCodes(TheJob().Bytes());
  ASSERT_GE(codes.size(), 2u);
  // The closing pair is 131 and then 129, the same two records that end a job that was never
  // reset.
  EXPECT_EQ(codes[codes.size() - 2], 131);
  EXPECT_EQ(codes.back(), 129);
  jobCtrl_FreeJobMemory(p_);
  FreeDevice(n);
}

// Unlike the reset that succeeds, no DDI_DrvSendPage comes before this one, so the page is still
// open. The new device remains the test's to free after the failure.
TEST_F(HookTest, AResetInsideAnOpenPageFails) {
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);
  PDEV *n = NewDevice();
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(DDI_DrvResetPDEV(reinterpret_cast<DHPDEV>(p_), reinterpret_cast<DHPDEV>(n)));
  FreeDevice(n);
}

}  // namespace
}  // namespace kmtest
