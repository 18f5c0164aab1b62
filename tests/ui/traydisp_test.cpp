// The tray lists' line layout.
#include "ui/traydisp.h"

#include <gtest/gtest.h>

#include "core/usrreg.h"

namespace {

// Checks the steps that lead from a tray's settings to the text of its list line: reading the
// setting ids, choosing column widths, composing the size text and cutting it to its column.
// Widths come in two stages, as the levels computed from the column statistics are then trimmed to
// the list's width. Most tests feed one step with fixed numbers, while this one compares against
// the configuration of tray 1 and so stops if that cannot be read.
TEST(TrayDisplay, SettingsOfATrayAndWhatTouchesTheDisplay) {
  WORD size = 0, orient = 0, type = 0, ids[5];
  ASSERT_TRUE(ioBinLib_GetInputBinConfig(1, ids));
  EXPECT_EQ(uiAdcDsp_GetTraySettingFuncId(1, &size, &orient, &type), 1);
  EXPECT_EQ(size, ids[0]);
  EXPECT_EQ(orient, ids[1]);
  EXPECT_EQ(type, ids[2]);
  EXPECT_EQ(uiAdcDsp_GetTraySettingFuncId(4, &size, &orient, &type), 0);
  struct Case {
    std::vector<WORD> ids;
    int want;
  } cases[] = {{{0}, 0}, {{4096, 0}, 0}, {{4097, 0}, 1}, {{4360, 0}, 1}, {{4361, 6144, 6190, 0}, 0},
               {{5, 6145, 0}, 1}, {{6189, 0}, 1}, {{6401, 0}, 1}, {{6410, 0}, 1}, {{6411, 0}, 0}};
  for (const Case &c : cases) EXPECT_EQ(uiAdcDsp_SearchChangedId(c.ids.data()), c.want) << c.ids[0];
  EXPECT_EQ(uiAdcDsp_SearchChangedId(nullptr), 0);
}

TEST(TrayDisplay, ColumnsFillAWideListProportionally) {
  TdColumnStats stats[4] = {{40, 60, 50}, {30, 80, 50}, {20, 30, 25}, {10, 40, 20}};
  int lv[4][3], out[4];
  tdsp_ColumnLevels(stats, 1000, false, lv);
  EXPECT_EQ(lv[TD_TRAY][0], 250);
  EXPECT_EQ(lv[TD_PAPER][0], 264);
  EXPECT_EQ(lv[TD_ORIENT][0], 30);
  // With no width at level 1, this column gives way entirely as the list narrows.
  EXPECT_EQ(lv[TD_ORIENT][1], 0);
  local_TrimItemWidth(lv, 1000, out);
  int sum = out[0] + out[1] + out[2] + out[3];
  EXPECT_NEAR(sum, 1000, 2);
  EXPECT_GT(out[TD_PAPER], out[TD_ORIENT]);
}

TEST(TrayDisplay, NarrowListsStepDownTheLevels) {
  const int lv[4][3] = {{100, 80, 60}, {100, 80, 60}, {30, 0, 0}, {100, 80, 60}};  // sums 330, 240, 180
  int out[4];
  // 285 lies 45 above the 240 of level 1, half of the 90 up to level 0, so 80 and 100 give 90, and
  // 0 and 30 give 15.
  local_TrimItemWidth(lv, 285, out);  // between levels 0 and 1: halfway
  EXPECT_EQ(out[0], 90);
  EXPECT_EQ(out[2], 15);
  local_TrimItemWidth(lv, 200, out);  // between levels 1 and 2
  EXPECT_NEAR(out[0] + out[1] + out[2] + out[3], 200, 2) << "MulDiv rounds each column";
  // 90 is half of the last level's 180, so each 60 becomes 30 and the empty column stays at 0.
  local_TrimItemWidth(lv, 90, out);   // narrower than the narrowest: scaled
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[2], 0);
}

TEST(TrayDisplay, SizeTextsByPaperCode) {
  struct Case {
    std::u16string name;
    WORD code;
    std::u16string want;
  } cases[] = {{u"A4 (210 x 297 mm)", 9, u"A4 Portrait"},
               {u"A4(210 x 297 mm)", 9, u"A4 Portrait"},
               {u"Custom (210 x 297 mm)", 275, u"210 x 297 mm Portrait"},
               {u"Letter", 1, u"Letter Portrait"},
               {u"Letter ", 1, u"Letter Portrait"},
               {u"", 273, u"Portrait"}};
  // Code 275 shows the dimensions from the parentheses instead of the name, and an empty name
  // leaves no blank before the orientation.
  for (const Case &c : cases) EXPECT_EQ(local_MakeDspSizeItem(c.name, c.code, u"Portrait"), c.want);
  // The cut by itself keeps the blank before the parenthesis.
  EXPECT_EQ(uiCom_CutParenthesis(u"Plain (64-90 g)"), u"Plain ");
}

// Ten units a character let the widths below be worked out by hand.
int CharsWide(void *, const std::u16string &t) { return int(t.size()) * 10; }

TEST(TrayDisplay, TextsCutToTheirColumnWithTheMark) {
  EXPECT_EQ(local_FitText(u"Letter", u"...", 60, CharsWide, nullptr), u"Letter");
  // The mark takes 30 of the 59, and the 29 left hold two characters.
  EXPECT_EQ(local_FitText(u"Letter", u"...", 59, CharsWide, nullptr), u"Le...");
  // The mark comes back whole even where it is wider than the column.
  EXPECT_EQ(local_FitText(u"Letter", u"...", 5, CharsWide, nullptr), u"...");
  EXPECT_EQ(local_FitText(u"", u"...", 5, CharsWide, nullptr), u"...");
  // All 300 characters would fit the width, yet the result stops at 255.
  EXPECT_EQ(local_FitText(std::u16string(300, u'x'), u"...", 100000, CharsWide, nullptr).size(), 255u);
}

TEST(TrayDisplay, TraysWithoutConfigurationShowTheirTypeSetting) {
  struct Case {
    // For tray 7 the answer hangs on control and v453 together: 48 turns 453 into 0 under control
    // 1016, while under 1739 the same 48 gives 453.
    WORD tray, control, v453, want;
  } cases[] = {{4, 1016, 0, 388}, {260, 1210, 0, 388}, {7, 1016, 0, 453}, {7, 1016, 48, 0},
               {7, 1210, 0, 0},   {7, 1739, 48, 453},  {15, 1016, 0, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(local_TypeSettingOfTray(c.tray, c.control, c.v453), c.want) << c.tray << " " << c.control;
}

}  // namespace
