// The window tables of both sheets, their variant tabs and the 50-slot table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "ui/fw/uifw.h"
#include "ui/tables/uitables.h"

namespace {

// Checks which windows a sheet's table holds and in what order, how the lookups by number and kind
// answer at their limits, and what the common button rows carry. Numbers turns a table into a
// plain vector: the allocation yields the count, the fill writes the pointers, and the window
// numbers are copied out before the array is freed. A kind with no windows, such as 7, must still
// give a non-null array and a fill that returns 1.
std::vector<DWORD> Numbers(int kind, UiData *ui) {
  DWORD n = 0;
  const uiWndInfo **t = uiTabDef_AllocWndInfoTbl(kind, ui, &n, 0);
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(uiTabDef_MakeWndInfoTbl(kind, ui, t, 0), 1);
  std::vector<DWORD> out;
  for (DWORD i = 0; i < n; ++i) out.push_back(t[i]->number);
  free(t);
  return out;
}

TEST(UiTables, DocumentSheetIsItsTabsEachFollowedByTheWindowsItReaches) {
  // 28 and 29 stand here twice because two tabs reach them; the table keeps such repeats, so its
  // length is not the number of distinct windows.
  const std::vector<DWORD> want = {1,  16, 28, 29, 35, 36, 22, 42, 44, 43, 2, 10, 14, 29, 28, 41,
                                   40, 3,  11, 26, 27, 17, 18, 19, 25, 13, 4, 8};
  EXPECT_EQ(Numbers(2, nullptr), want);
  EXPECT_TRUE(Numbers(7, nullptr).empty());
  DWORD n = 0;
  const uiWndInfo **t = uiTabDef_AllocWndInfoTbl(2, nullptr, &n, 0);
  uiTabDef_MakeWndInfoTbl(2, nullptr, t, 0);
  DWORD pages = 0;
  const uiTabSheet **ts = uiMakeTabSheetInfo(t, n, &pages);
  // Stops the test on a mismatch, since the loop below uses the page count to index the five
  // expected templates.
  ASSERT_EQ(pages, 5u);
  const DWORD templates[] = {520, 521, 505, 524, 504};
  for (DWORD i = 0; i < pages; ++i) EXPECT_EQ(ts[i]->templateId, templates[i]);
  EXPECT_EQ(ts[3]->titleSettingId, 36894u);
  // Windows under two tabs share one description; the first registration serves.
  uiControlInfo **slots = uiTabCopyIdTblInfo(t, n);
  ASSERT_NE(slots, nullptr);
  // Slots go by window number, not by table position: window 29 is the fourth entry of the table
  // but sits in slot 29.
  EXPECT_EQ(slots[29], uiWndInfoPrintPosition.control);
  EXPECT_EQ(slots[14], uiWndInfoMargin.control);
  EXPECT_EQ(slots[5], nullptr);  // a printer-sheet window
  EXPECT_EQ(slots[1]->helpContext, 9999u);
  EXPECT_EQ(slots[16]->helpContext, 1730u);
  uiTabFreeCopyIdTblInfo(&slots);
  free(ts);
  free(t);
}

TEST(UiTables, VariantTabsFollowTheModel) {
  UiData ui{};
  UiFwData *fw = uiData_Fw(&ui);
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(Numbers(1, &ui), (std::vector<DWORD>{5, 23, 24, 6}));
  fw->caps[0] = UI_CAP_ACCOUNTING_INIT;
  // The same UiData now gives 46 and 47 in place of 5, so the table follows the caps at the time
  // of the call.
  EXPECT_EQ(Numbers(1, &ui), (std::vector<DWORD>{46, 47, 23, 24, 6}));
  uiData_FreeFw(&ui);
  // The monochrome Graphics tab reaches no colour dialogs.
  EXPECT_EQ(uiWndInfoGrpMono.tab->templateId, 537u);
  EXPECT_EQ(uiWndInfoGrpMono.tab->subDlgCount, 0u);
  EXPECT_EQ(uiWndInfoGrpMono.number, 3u);
}

TEST(UiTables, EveryWindowHasOneNumberBelowFiftyAndItsOwnDialogProcedure) {
  std::set<DWORD> numbers;
  for (DWORD i = 0; i < uiAllWndInfoCount; ++i) {
    const uiWndInfo *w = uiAllWndInfo[i];
    EXPECT_LT(w->number, DWORD(UI_WND_SLOTS));
    ASSERT_NE(w->control, nullptr);
    numbers.insert(w->number);
    if (w->tab) {
      EXPECT_EQ(w->tab->number, w->number);
    }
  }
  // The set merges equal numbers, so one more shared number would make it too small.
  EXPECT_EQ(numbers.size(), uiAllWndInfoCount - 1);  // the two Graphics variants share 3
  EXPECT_EQ(uiWndInfoNewStamp.control, uiWndInfoEditStamp.control);
}

TEST(UiTables, KindTableAndAccessors) {
  for (DWORD k : {1u, 2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u}) EXPECT_NE(uiSearchControlFunc(k), nullptr);
  for (DWORD k : {0u, 3u, 15u}) EXPECT_EQ(uiSearchControlFunc(k), nullptr) << k;
  EXPECT_EQ(uiSearchControlFunc(0x10006), uiSearchControlFunc(6));  // the low word counts
  EXPECT_EQ(uiGetControlInfoByDlgNo(nullptr, 1), nullptr);
  // The slots run from 0 to 49, so 50 is the first number out of range.
  EXPECT_EQ(uiGetControlInfoByDlgNo(nullptr, 50), nullptr);
  EXPECT_EQ(uiGetControlInfoNum(nullptr, 1), -1);
  const DspInfo items[] = {{7, 3}, {18, 0}};
  const UiIdTbl row{101, 2, items, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr};
  LONG index = -1;
  EXPECT_EQ(uiSerchDispInfoNum(&row, 18, &index), 1);
  EXPECT_EQ(index, 1);
  // A miss returns 0 and also resets the index from 1 to 0, which is a valid position too, so
  // callers must look at the return value.
  EXPECT_EQ(uiSerchDispInfoNum(&row, 99, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(uiGetDspInfoByTblPos(&row, 2), nullptr);
  EXPECT_EQ(uiGetDspInfoByTblPos(&row, -1), nullptr);
  EXPECT_EQ(uiGetControlDspInfoNum(nullptr), -1);
  const Dialog list[] = {{506, nullptr, 11, UI_NONE, 0}, {512, nullptr, 26, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
  EXPECT_EQ(uiGetDlgID(uiGetDialogBoxByIndex(list, 1)), 512);
  // Index 2 is the entry with template 0 that ends the list, and it counts as no dialog.
  EXPECT_EQ(uiGetDialogBoxByIndex(list, 2), nullptr);
  EXPECT_EQ(uiGetDlgID(nullptr), -1);
}

TEST(UiTables, CommonButtonsKeepOkCancelAndHelpOnAReadOnlySheet) {
  const DWORD ids[] = {1092, 1091, 2, 1090, 1341};
  for (DWORD i = 0; i < UI_COMBUTTON_ROWS; ++i) {
    EXPECT_EQ(UiIdTblComButton[i].controlId, ids[i]);
    EXPECT_EQ(UiIdTblComButton[i].kind, 6u);
    // Of the five rows, 1090 alone must have a null admin.
    EXPECT_EQ(UiIdTblComButton[i].admin != nullptr, ids[i] != 1090) << ids[i];
  }
}

}  // namespace
