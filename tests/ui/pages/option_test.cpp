// The Option page's tray and address handlers on a headless page of the
// printer sheet over the sample model; the rows carry no kind.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pagetest.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"
#include "ui/traydisp.h"

namespace {

// Calls the update handlers of single rows and checks what they leave in the settings or in the
// page's controls. The rows point at g_sizes and g_types, which start out zeroed, so SetUp has to
// fill them before Open builds the page from kWnd. A test then writes settings through
// root_->current, calls Redisplay with a row and an optional list of changed ids, and reads the
// outcome back.
DspInfo g_sizes[15], g_types[15];
const DspInfo kTray[] = {{0x2010, 3}};
const DspInfo kAddress[] = {{0x2011, 3}};
UiIdTbl g_rows[] = {
    {1739, 1, kTray, 0, uiOptTraySettingList, nullptr, UI_NONE, UI_NONE, nullptr},
    {1743, 15, g_sizes, 0, uiOptSelChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1741, 15, g_types, 0, uiOptSelChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1750, 1, kAddress, 0, uiOptDispNetworkAddress, nullptr, UI_NONE, UI_NONE, nullptr},
};
uiControlInfo g_ci{g_rows, 4, 9999, nullptr, nullptr, 0};
INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return uiMsg_DefDlgProc(h, m, w, l, 6, UI_WND_ROOTTAB);
}
const uiTabSheet kTab{716, PageProc, 6, UI_NONE, 0, nullptr, 0, 0};
const uiWndInfo kWnd{6, &g_ci, &kTab};

class OptionTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is tested here
    // before ui_ is used.
    if (HasFatalFailure()) return;
    for (WORD i = 0; i < 15; ++i) {
      // The ids run on without gaps: sizes 0x1801 to 0x180F, types 0x181F to 0x182D.
      g_sizes[i] = {WORD(0x1801 + i), 3};
      g_types[i] = {WORD(0x181F + i), 3};
    }
    ui_->sheetKind = UI_SHEET_PRINTER;
    ASSERT_NE(Open(kWnd), nullptr);
  }
  bool SetWord(WORD id, DWORD v) {
    return settingstest::SetNumber(root_->current.devmode, root_->current.printerData, id, v);
  }
  DWORD Word(WORD id) { return DWORD(CoreDDM_GetValueEx(root_->current.devmode, root_->current.printerData, id)); }
  int Redisplay(const UiIdTbl &row, WORD *changed) {
    MsgInfo *ctx = uiInitMsgInfo(page_, 6, UI_WND_ROOTTAB);
    uiSetChangedID(ctx, changed);
    int r = row.handler(ctx, UIM_UPDATEDISPLAY, 0, 0, &row, nullptr);
    uiFreeMsgInfo(ctx);
    return r;
  }
  std::u16string Address() {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    // The "?" keeps a failed or null read apart from an address cleared to an empty string.
    if (ddm_GetValue(0x2011, root_->current.devmode, root_->current.printerData, &type, &size, &v) != 0 || !v)
      return u"?";
    return reinterpret_cast<LPCWSTR>(v);
  }
  void SetAddress(LPCWSTR text) {
    ULONG_PTR cell = reinterpret_cast<ULONG_PTR>(text);
    ASSERT_EQ(cdm_SetValue(0x2011, root_->current.devmode, root_->current.printerData, -1, DDM_TYPE_STRING, &cell),
              1);
  }
  static WORD *List(std::initializer_list<WORD> ids) {
    // The extra element stays zero from calloc and ends the list, so {0x2010} becomes 0x2010, 0.
    auto *l = static_cast<WORD *>(calloc(ids.size() + 1, sizeof(WORD)));
    size_t i = 0;
    for (WORD id : ids) l[i++] = id;
    return l;
  }
};

TEST_F(OptionTest, TrayControlsShowTheChosenTraysSettings) {
  int checked = 0;
  for (WORD tray = 1; tray < 300; ++tray) {
    WORD size = 0, orient = 0, type = 0;
    if (!uiAdcDsp_GetTraySettingFuncId(tray, &size, &orient, &type) || !size || !type) continue;
    if (!SetWord(0x2010, tray)) GTEST_SKIP() << "no shown-tray setting";
    Redisplay(g_rows[1], nullptr);
    Redisplay(g_rows[2], nullptr);
    EXPECT_EQ(uiTab_GetNowFuncID(page_, &g_rows[1]), size) << tray;
    EXPECT_EQ(uiTab_GetNowFuncID(page_, &g_rows[2]), type) << tray;
    ++checked;
  }
  // Trays without a size or type id are skipped above, so this stops the test from passing with
  // next to nothing compared.
  EXPECT_GE(checked, 2);
}

TEST_F(OptionTest, HandChangedConfigurationDropsTheAddress) {
  SetAddress(u"10.0.0.9");
  Redisplay(g_rows[3], List({0x2010}));
  EXPECT_EQ(Address(), u"10.0.0.9");  // choosing another tray keeps it
  Redisplay(g_rows[3], nullptr);
  EXPECT_EQ(Address(), u"10.0.0.9");  // the query's own redisplay
  Redisplay(g_rows[3], List({0x1803}));
  EXPECT_EQ(Address(), u"");
  // Set again because the step before cleared it; 0x1001 is in none of the four rows, yet it drops
  // the address too.
  SetAddress(u"10.0.0.9");
  Redisplay(g_rows[3], List({0x1001}));
  EXPECT_EQ(Address(), u"");
}

}  // namespace
