// Whole jobs through the renderer's document hooks with the real
// control-record layer and page pipeline: the records at their points of
// the job, the page arguments from the sample model.
#include "render/ctl/ctlbind.h"

#include "render/xl/xltags.h"
#include "tests/render/ctl/ctlfixture.h"
#include "tests/render/kmfixture.h"

#include <gtest/gtest.h>

namespace {

using ctltest::Record;

class CtlBindTest : public kmtest::KmTest {
 protected:
  void SetUp() override {
    KmTest::SetUp();
    ctl_RegisterOps();  // the fixture's stand-ins give way to the real pipeline
    // What the user interface's DEVMODE carries: the model defaults leave
    // the orientation, the tray and the output paper at 0, which no layout
    // block and no tray or paper of the model takes.
    Set(p_, 7, 1);
    Set(p_, 13, 1);
    Set(p_, 265, 1);
    Set(p_, 262, 9);
  }
  void StartDoc() { ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1)); }
  void Page() {
    ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
    ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);  // a drawing call opens the page
    ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
  }
  std::vector<Record> Records() { return ctltest::records(kmtest::TheJob().Bytes(), true); }
};

std::vector<const Record*> all(const std::vector<Record>& r, BYTE code) {
  std::vector<const Record*> v;
  for (const Record& x : r)
    if (x.code == code) v.push_back(&x);
  return v;
}

TEST_F(CtlBindTest, OnePageJob) {
  StartDoc();
  Page();
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  const auto r = Records();
  // 0 stands for a PCL XL operator.
  const std::vector<BYTE> expected = {128, 130, 150, 152, 142, 151, 153, 154, 155, 150, 152, 0,   0,   145, 145,
                                      141, 154, 155, 138, 145, 137, 0,   145, 139, 140, 145, 155, 145, 0,   0,
                                      131, 129};
  ASSERT_EQ(ctltest::codes(r), expected);
  EXPECT_EQ(r[11].payload, std::vector<BYTE>{xl::kBeginSession});
  EXPECT_EQ(r[29].payload, std::vector<BYTE>{xl::kEndSession});
  // Paper source 1 is the sample's standard tray (argument 4), paper 9 its
  // A4 (the PCL XL media size A4).
  auto start = r[18].as<XlIcStartPage>();
  EXPECT_EQ(start.trayArg, 4);
  EXPECT_EQ(start.paperArg, xl::eA4Paper);
  EXPECT_EQ(start.width, 0);
  EXPECT_EQ(p_->pc.logicalPages, 1);
  EXPECT_EQ(p_->pc.physicalPages, 1);
  EXPECT_EQ(p_->pc.state & (PAGECTRL_PHYSICAL | PAGECTRL_LOGICAL), 0u);
}

TEST_F(CtlBindTest, AutomaticTrayPrints) {
  Set(p_, 13, 7);
  Set(p_, 265, 7);
  StartDoc();
  Page();
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  const auto r = Records();
  const auto starts = all(r, 138);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]->as<XlIcStartPage>().trayArg, CTL_TRAYARG_AUTOSELECT);
  EXPECT_EQ(all(r, 140).size(), 1u);
}

TEST_F(CtlBindTest, PageColourRuledThroughTheGate) {
  Set(p_, 270, 0);  // automatic colour: the page's own mode decides its argument
  p_->pesc.pageColorControl = 1;
  p_->pesc.pageColorValue = 2;
  StartDoc();
  Page();
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  const auto r = Records();
  const auto modes = all(r, 141);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0]->as<XlIcColorMode>().pageColorMode, 2);
  // Automatic colour stores the page and replays it once drawn.
  EXPECT_EQ(all(r, 136).size(), 1u);
}

TEST_F(CtlBindTest, ThreePagesTwoUpCloseTheLastSheetAtTheEnd) {
  Set(p_, 295, 2);
  StartDoc();
  for (int i = 0; i < 3; ++i) Page();
  EXPECT_EQ(p_->pc.nupPosition, 1);
  EXPECT_TRUE(p_->pc.state & PAGECTRL_PHYSICAL);
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  const auto r = Records();
  EXPECT_EQ(all(r, 138).size(), 2u);
  EXPECT_EQ(all(r, 137).size(), 3u);
  EXPECT_EQ(all(r, 140).size(), 2u);
  EXPECT_EQ(p_->pc.sheets, 2);
  EXPECT_EQ(ctltest::codes(r).back(), 129);
}

}  // namespace
