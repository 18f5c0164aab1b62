// Poster and booklet controls by layout kind, the image-profile box's bits,
// the profile check of a missing file and the reference-point icons.
#include <string>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"
#include "ui/pages/posterpos.h"
#include "win/hostuser.h"

namespace {

using SheetTest = pagetest::DialogTest;

// Checks lookups that turn a kind, a list entry or a control id into a mask, a pair of bits or an
// icon number, mostly as plain calls with fixed values. The last test needs the dialog fixture,
// since a refused profile is reported in a message box.
TEST(PosterPosTest, LayoutKindShowsItsControls) {
  EXPECT_EQ(uiPosterBooklet_Mode(1), 1u);
  EXPECT_EQ(uiPosterBooklet_Mode(2), 2u);
  EXPECT_EQ(uiPosterBooklet_Mode(7), 0u);
  EXPECT_TRUE(uiPosterBooklet_Shown(1519, 1));
  EXPECT_TRUE(uiPosterBooklet_Shown(1519, 2));
  EXPECT_FALSE(uiPosterBooklet_Shown(1519, 0));
  EXPECT_FALSE(uiPosterBooklet_Shown(1777, 1));  // booklet only
  EXPECT_TRUE(uiPosterBooklet_Shown(1777, 2));
  EXPECT_TRUE(uiPosterBooklet_Shown(1476, 0));   // no mask
  EXPECT_EQ(uiPosterBooklet_TitleId(1), 438u);
  EXPECT_EQ(uiPosterBooklet_TitleId(2), 439u);
}

TEST(PosterPosTest, ImageProfileBoxBits) {
  // Starting both at 9, a value no entry yields, shows that each call really writes its outputs.
  BYTE a = 9, b = 9;
  ASSERT_EQ(uiDspPro_ImageBits(0, &a, &b), 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  ASSERT_EQ(uiDspPro_ImageBits(1, &a, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  ASSERT_EQ(uiDspPro_ImageBits(2, &a, &b), 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(uiDspPro_ImageBits(3, &a, &b), 0);
  // The way back from bits to entry: 1 and 0 give entry 2, matching the bits above, but fall back
  // to entry 0 when the last argument is FALSE.
  EXPECT_EQ(uiDspPro_ImageInitialEntry(1, 0, TRUE), 2);
  EXPECT_EQ(uiDspPro_ImageInitialEntry(1, 0, FALSE), 0);
  EXPECT_EQ(uiDspPro_ImageInitialEntry(0, 0, TRUE), 1);
}

TEST(PosterPosTest, ReferencePointIcons) {
  EXPECT_EQ(uiPrp_GetPrpIconID(1645, 0, 0, 5), 893u);
  EXPECT_EQ(uiPrp_GetPrpIconID(1645, 4, 2, 5), 1005u);
  EXPECT_EQ(uiPrp_GetPrpIconID(1646, 1, 1, 5), 898u);
  EXPECT_EQ(uiPrp_GetPrpIconID(1646, 1, 2, 5), 897u);
  EXPECT_EQ(uiPrp_GetPrpIconID(1645, 3, 0, 3), 0u);  // beyond the model's choices
  // Index 5 gives no icon even though a count of 9 would let it through.
  EXPECT_EQ(uiPrp_GetPrpIconID(1645, 5, 0, 9), 0u);
}

TEST_F(SheetTest, MissingProfileIsRefusedWithItsName) {
  EXPECT_EQ(local_CheckICCProfile(dlg_, nullptr, u"C:\\missing\\monitor.icm"), 0);
  WCHAR text[512] = {};
  UINT type = 0;
  HostUserLastMessageBox(text, 512, &type);
  EXPECT_NE(std::u16string(text).find(u"monitor.icm"), std::u16string::npos);
  // An empty path is refused as well, not taken as "no profile".
  EXPECT_EQ(local_CheckICCProfile(dlg_, nullptr, u""), 0);
}

}  // namespace
