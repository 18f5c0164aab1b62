// The hardware picture's image conditions and the colour-adjustment
// sample's recolouring from the stored colour table.
#include <vector>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"
#include "ui/pages/hardware.h"

namespace {

using pagetest::DialogTest;

class HardwareTest : public DialogTest {
 protected:
  // A condition on the orientation that holds or not.
  DDD_CONDITION Cond(bool holds, BYTE connector, WORD id = 0x0007) {
    DDD_CONDITION c{};
    c.item.settingId = id;
    c.item.compare = 1;
    LONG now = Get(Dm(), id);
    c.item.value.type = DDM_TYPE_FLAG;  // held in the cell
    c.item.value.size = 4;
    c.item.value.cell = DWORD(holds ? now : now + 1);
    c.extra = connector;
    return c;
  }
  int Match(std::vector<DDD_CONDITION> conds, DWORD control = 1187, DWORD flags = 0) {
    DDD_CONDLIST l{WORD(conds.size()), conds.data()};
    return bmp_MatchImageCondition(&l, control, flags, Dm(), tbl_->current->printerData);
  }
};

TEST_F(HardwareTest, GroupsOfAndsWithRunsOfOrs) {
  // A (or) B (end), C (end): A or B, or C.
  for (int bits = 0; bits < 8; ++bits) {
    bool a = bits & 1, b = bits & 2, c = bits & 4;
    EXPECT_EQ(Match({Cond(a, 2), Cond(b, 3), Cond(c, 3)}), (a || b || c) ? 1 : 0) << bits;
    // A and B (end), C (end).
    EXPECT_EQ(Match({Cond(a, 0), Cond(b, 3), Cond(c, 3)}), ((a && b) || c) ? 1 : 0) << bits;
    // A and (B or C).
    EXPECT_EQ(Match({Cond(a, 0), Cond(b, 2), Cond(c, 4)}), (a && (b || c)) ? 1 : 0) << bits;
  }
  EXPECT_EQ(Match({}), 1);  // no conditions: always shown
  // Not-equal inverts.
  DDD_CONDITION ne = Cond(true, 3);
  ne.item.compare = 2;
  EXPECT_EQ(Match({ne}), 0);
}

TEST_F(HardwareTest, OptionsTabShowsOnlyInstalledOptionConditions) {
  // A paper setting never applies to the options picture; it does on the Paper tab.
  EXPECT_EQ(Match({Cond(true, 3)}, 1310), 0);
  EXPECT_EQ(Match({Cond(true, 3)}, 1187), 1);
  DDD_CONDITION opt{};
  opt.item.settingId = 0x1012;
  EXPECT_EQ(CheckOptionFuncID(&opt, 1310, 0), 1);
  EXPECT_EQ(CheckOptionFuncID(&opt, 1187, 0), 1);
  EXPECT_EQ(CheckOptionFuncID(&opt, 1187, 0x100000), 0);
  opt.item.settingId = 0x1403;
  EXPECT_EQ(CheckOptionFuncID(&opt, 1310, 0), 1);
  opt.item.settingId = 0x1109;
  EXPECT_EQ(CheckOptionFuncID(&opt, 1310, 0), 0);
  // An unreadable setting ends the picture.
  EXPECT_EQ(Match({Cond(true, 3, 0x7FFE)}), -1);
}

class LccTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(bmp_InitLCC(self_, dlg_), BMP_OK);
    ASSERT_TRUE(SetDm(0x0522, 0));
    ASSERT_TRUE(SetDm(0x010E, 2));  // colour
    for (WORD id = 0x0112; id <= 0x011D; ++id) ASSERT_TRUE(SetDm(id, 0)) << id;
  }
  void TearDown() override {
    if (dlg_) bmp_EndLCC(dlg_);
    DialogTest::TearDown();
  }
  // The colour of every entry as the sample shows it.
  std::vector<COLORREF> Sample() {
    LayerEntry *list = nullptr;
    HPALETTE pal = nullptr;
    std::vector<COLORREF> v;
    EXPECT_EQ(bmp_MakeLayerLCC(self_, GetDlgItem(dlg_, 1285), 1282, Dm(), nullptr, &list, &pal), BMP_OK);
    if (!list) return v;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, list[0].bitmap);
    for (int i = 0; i < 256; ++i) v.push_back(GetPixel(dc, i % 16, i / 16));
    DeleteDC(dc);
    bmp_FreeBitmap(&list);
    if (pal) DeleteObject(pal);
    return v;
  }
  static COLORREF Stored(int i) { return RGB(i * 3 % 256, (255 - i) % 256, i * 7 % 256); }
};

TEST_F(LccTest, ZeroValuesShowTheStoredColours) {
  std::vector<COLORREF> s = Sample();
  ASSERT_EQ(s.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s[i], Stored(i)) << i;
}

TEST_F(LccTest, LightnessRecoloursTheRangeAndGoingBackRestoresIt) {
  ASSERT_TRUE(SetDm(0x0112, 50));
  std::vector<COLORREF> s = Sample();
  ASSERT_EQ(s.size(), 256u);
  EXPECT_EQ(s[0], Stored(0));
  EXPECT_EQ(s[1], Stored(1));
  EXPECT_EQ(s[128], Stored(128));
  int changed = 0;
  for (int i = 2; i <= 127; ++i) changed += s[i] != Stored(i);
  EXPECT_GT(changed, 100);
  ASSERT_TRUE(SetDm(0x0112, 0));
  s = Sample();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s[i], Stored(i)) << i;
}

TEST_F(LccTest, PerObjectRangesAndGray) {
  ASSERT_TRUE(SetDm(0x0522, 1));
  ASSERT_TRUE(SetDm(0x0113, 60));  // text only: entries 98 to 113
  std::vector<COLORREF> s = Sample();
  ASSERT_EQ(s.size(), 256u);
  EXPECT_EQ(s[97], Stored(97));
  EXPECT_NE(s[100], Stored(100));
  EXPECT_EQ(s[114], Stored(114));
  ASSERT_TRUE(SetDm(0x0113, 0));
  ASSERT_TRUE(SetDm(0x010E, 1));  // gray, all zero
  s = Sample();
  for (int i = 2; i <= 127; ++i) EXPECT_TRUE(GetRValue(s[i]) == GetGValue(s[i]) && GetGValue(s[i]) == GetBValue(s[i])) << i;
  EXPECT_EQ(s[200], Stored(200));
}

TEST_F(LccTest, NoStateNoSample) {
  bmp_EndLCC(dlg_);
  EXPECT_EQ(bmp_HasLCC(dlg_), 0);
  LayerEntry *list = nullptr;
  HPALETTE pal = nullptr;
  EXPECT_NE(bmp_MakeLayerLCC(self_, GetDlgItem(dlg_, 1285), 1282, Dm(), nullptr, &list, &pal), BMP_OK);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(bmp_InitLCC(nullptr, dlg_), BMP_ERR_ARG);
  // The user-interface DLL carries strings but no bitmap 373.
  HMODULE noBitmaps = LoadLibraryW((std::u16string(uitest::kDriverDir) + u"orvuui.dll").c_str());
  ASSERT_NE(noBitmaps, nullptr);
  EXPECT_EQ(bmp_InitLCC(noBitmaps, dlg_), BMP_ERR_LOAD);
  EXPECT_EQ(bmp_HasLCC(dlg_), 0);
  FreeLibrary(noBitmaps);
  // The shipped external resource file has it.
  EXPECT_EQ(bmp_InitLCC(resource_get_hInstance(), dlg_), BMP_OK);
  EXPECT_EQ(bmp_HasLCC(dlg_), 1);
  bmp_EndLCC(dlg_);
}

}  // namespace
