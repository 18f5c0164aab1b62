// The Graphics page's handlers in a headless framework page over the sample
// model: which item the matching, help, adjustment and balance rows show,
// the guarantee note and the balance picture. The rows carry no kind, so
// what a row shows is the handler's own choice.
#include <gtest/gtest.h>

#include "tests/support/pagetest.h"
#include "ui/fw/uifw.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace {

// The tests run the row handlers of the Graphics page on two small pages built from the tables
// below, one for matching and adjustment and one for colour balance. Each row ties a control to a
// list of settings and a handler that picks the one to show. A test opens a page, stores values
// and calls Activate, which makes the handlers choose again; Shown and Pos then tell which entry
// was picked. The balance picture is checked by reading pixels from its bitmap.
const DspInfo kMatchParam[] = {{0x9029, 0}, {0x0017, 3}, {0x0186, 3}};
const DspInfo kMatchHelp[] = {{0x0125, 3}, {0x0017, 3}, {0x0186, 3}};
// The first three entries are in the order of the object types 0, 1 and 2; the last is the setting
// shared by all objects. The contrast list has the same order, and the tests index both by object
// type.
const DspInfo kLightness[] = {{0x0113, 3}, {0x0114, 3}, {0x0115, 3}, {0x0112, 3}};
const DspInfo kContrast[] = {{0x011B, 3}, {0x011C, 3}, {0x011D, 3}, {0x011A, 3}};
const DspInfo kBalanceOn[] = {{0x0523, 3}};
// Ordered by colour number: 0x0191 belongs to colour 0 and 0x0188 to colour 1, the two that the
// picture tests set.
const DspInfo kLow[] = {{0x0191, 3}, {0x0188, 3}, {0x018B, 3}, {0x018E, 3}};

const UiIdTbl kGrpRows[] = {
    {1224, 3, kMatchParam, 0, uiGrpParamListCng, nullptr, 1084, UI_NONE, nullptr},
    {1086, 3, kMatchHelp, 0, uiGrpHelpText, nullptr, UI_NONE, UI_NONE, nullptr},
    {1094, 4, kLightness, 0, uiHVC_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {1103, 4, kContrast, 0, uiHVC_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {1092, 0, nullptr, 0, uiDspGrpGuaranteeHelp, nullptr, UI_NONE, UI_NONE, nullptr},
};
const UiIdTbl kBlncRows[] = {
    {1227, 1, kBalanceOn, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {2600, 4, kLow, 0, uiDspClb_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {2607, 0, nullptr, 3, uiDspClb_Bitmap, nullptr, UI_NONE, UI_NONE, nullptr},
};
// The row counts, 5 here and 3 below, are written by hand and must follow the arrays above.
uiControlInfo g_grp{kGrpRows, 5, 9999, nullptr, nullptr, 0};
uiControlInfo g_blnc{kBlncRows, 3, 8888, nullptr, nullptr, 0};

const uiTabSheet kGrpTab{710, pagetest::RootTabProc, 1, UI_NONE, 0, nullptr, 0, 0};
const uiTabSheet kBlncTab{711, pagetest::RootTabProc, 1, UI_NONE, 0, nullptr, 0, 0};
const uiWndInfo kGrpWnd{1, &g_grp, &kGrpTab};
const uiWndInfo kBlncWnd{1, &g_blnc, &kBlncTab};

class GraphicsTest : public pagetest::PageTest {};

// Modes 2 and 3 pick 0x0186 and 0x0017, at positions 2 and 1 of the help list. Modes 1, 4 and the
// unknown 5 fall back to the placeholder 0x9029.
TEST_F(GraphicsTest, MatchingModeChoosesParameterAndHelpRows) {
  ASSERT_NE(Open(kGrpWnd), nullptr);
  struct Case {
    DWORD mode;
    WORD param;
    LONG help;
  };
  // Mode 5 is none of the known ones: the help row is not moved (-1: not checked).
  const Case cases[] = {{1, 0x9029, 0}, {2, 0x0186, 2}, {3, 0x0017, 1}, {4, 0x9029, 0}, {5, 0x9029, -1}};
  for (const Case &c : cases) {
    SetValue(0x0125, c.mode);
    Activate();
    EXPECT_EQ(Shown(kGrpRows[0]), c.param) << c.mode;
    if (c.help >= 0) {
      EXPECT_EQ(Pos(kGrpRows[1]), c.help) << c.mode;
    }
  }
  // The placeholder clears the list's label.
  SetValue(0x0125, 1);
  Activate();
  // Filled with a character first, so a null at the start can come only from reading an empty
  // label.
  WCHAR label[32] = {u'x'};
  GetDlgItemTextW(page_, 1084, label, 32);
  EXPECT_EQ(label[0], u'\0');
}

// With 0x0522 at 0 the object type is ignored and the shared entries 0x0112 and 0x011A show. With
// 1, object type 2, for example, shows 0x0115 and 0x011D.
TEST_F(GraphicsTest, AdjustmentRowsFollowObjectTypeOnlyWhenSeparate) {
  ASSERT_NE(Open(kGrpWnd), nullptr);
  SetValue(0x0522, 0);
  for (DWORD object : {0u, 1u, 2u}) {
    SetValue(0x0110, object);
    Activate();
    EXPECT_EQ(Shown(kGrpRows[2]), 0x0112) << object;
    EXPECT_EQ(Shown(kGrpRows[3]), 0x011A) << object;
  }
  SetValue(0x0522, 1);
  for (DWORD object : {0u, 1u, 2u}) {
    SetValue(0x0110, object);
    Activate();
    EXPECT_EQ(Shown(kGrpRows[2]), kLightness[object].id) << object;
    EXPECT_EQ(Shown(kGrpRows[3]), kContrast[object].id) << object;
  }
}

TEST_F(GraphicsTest, GuaranteeNoteOnlyForFullColourAtThatDepth) {
  ASSERT_NE(Open(kGrpWnd), nullptr);
  HWND note = GetDlgItem(page_, 1092);
  ASSERT_NE(note, nullptr);
  struct Case {
    DWORD mode, depth;
    bool shown;
  };
  const Case cases[] = {{3, 0x0201, true}, {1, 0x0201, false}, {3, 0x0408, false}};
  SetPrinterValue(0x1008, 0);
  for (const Case &c : cases) {
    if (!Set(root_->current.devmode, 0x010E, c.mode) || !Set(root_->current.devmode, 0x010F, c.depth)) {
      GTEST_SKIP() << "the sample model lacks the colour mode or depth";
    }
    Activate();
    EXPECT_EQ(Visible(note), c.shown) << c.mode << " " << c.depth;
  }
  // Goes back to the one pair of mode and depth that showed the note, so that printer value 0x1008
  // alone accounts for its being hidden.
  Set(root_->current.devmode, 0x010E, 3);
  Set(root_->current.devmode, 0x010F, 0x0201);
  SetPrinterValue(0x1008, 1);
  Activate();
  EXPECT_FALSE(Visible(note));
}

TEST_F(GraphicsTest, BalanceRowsShowTheSelectedColour) {
  ASSERT_NE(Open(kBlncWnd), nullptr);
  SetValue(0x0523, 1);
  for (DWORD color : {0u, 1u, 2u, 3u}) {
    SetValue(0x0187, color);
    Activate();
    // The handler must agree with wIDtable, whose first column gives the low-range setting of each
    // colour.
    EXPECT_EQ(Shown(kBlncRows[1]), wIDtable[color][0]) << color;
  }
}

class BalancePicture : public GraphicsTest {
 protected:
  // The inner colour of a cell as the picture shows it.
  COLORREF CellColour(DWORD cellId) {
    HWND pic = GetDlgItem(page_, 2607), cell = GetDlgItem(page_, int(cellId));
    RECT r{};
    GetWindowRect(cell, &r);
    // A rectangle is mapped as its two corner points, from screen coordinates to those of the
    // picture, which are also those of its bitmap.
    MapWindowPoints(nullptr, pic, reinterpret_cast<POINT *>(&r), 2);
    HBITMAP bmp = HostUserWindowBitmap(pic);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The middle of the cell lies clear of the frame, while the top left corner, read next, lies
    // on it.
    COLORREF c = GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    COLORREF edge = GetPixel(dc, r.left, r.top);
    // The bitmap is taken out of the device context before that goes, since a bitmap can be
    // selected into only one at a time and the next cell needs it again.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(edge, COLORREF(0)) << cellId;  // every cell has its black frame
    return c;
  }
};

// The value 0x08 colours the first four of the seven low-range cells with cyan's first density and
// leaves the other three white; 0 leaves all seven white.
TEST_F(BalancePicture, RangeColoursTheFirstCellsOfTheSelectedColour) {
  ASSERT_NE(Open(kBlncWnd), nullptr);
  SetValue(0x0523, 1);
  SetValue(0x0187, 1);  // cyan
  SetValue(0x0188, 0x08);
  Activate();
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(CellColour(iRangeToBitmapID[0][i]), i < 4 ? dwColorToDensity[1][0] : COLORREF(0xFFFFFF)) << i;
  SetValue(0x0188, 0);
  Activate();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CellColour(iRangeToBitmapID[0][i]), COLORREF(0xFFFFFF)) << i;
}

TEST_F(BalancePicture, BalanceOffOrDisabledWhitesOutThePicture) {
  ASSERT_NE(Open(kBlncWnd), nullptr);
  SetValue(0x0187, 0);
  SetValue(0x0191, 0x7F);
  SetValue(0x0523, 1);
  Activate();
  // Shows that the first cell is coloured to begin with, so the white found below comes from the
  // switch and not from the value.
  EXPECT_EQ(CellColour(iRangeToBitmapID[0][0]), dwColorToDensity[0][0]);
  SetValue(0x0523, 0);
  Activate();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CellColour(iRangeToBitmapID[0][i]), COLORREF(0xFFFFFF)) << i;
  SetValue(0x0523, 1);
  // The balance value is on again here, so the white cell is due to the disabled control alone.
  EnableWindow(GetDlgItem(page_, 1227), FALSE);
  Activate();
  EXPECT_EQ(CellColour(iRangeToBitmapID[0][0]), COLORREF(0xFFFFFF));
}

}  // namespace
