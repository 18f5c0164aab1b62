// The header-print dialog's forced state and item list on a headless page
// over the sample model; the rows carry no kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/pagetest.h"
#include "ui/const/cnst.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace {

// These tests cover when the header print settings are forced on, and what the dialog's rows do
// then. SetLimit stores printer setting 0x1412, Forced asks for the resulting state, and Call
// passes a message straight to one row's handler, so each can be tested without the rest of the
// page. The page must be open first, because the message contexts are built from its window. Tests
// that need the limit are skipped when the model has none.
const DspInfo kItems[] = {{0x0510, 3}, {0x0511, 3}, {0x0512, 3}, {0x0513, 3}, {0x0514, 3}, {0x0515, 3}};
// Runs parallel to kItems, with one position setting for each of the six items.
const DspInfo kPositions[] = {{0x015F, 3}, {0x0160, 3}, {0x0161, 3}, {0x0162, 3}, {0x0163, 3}, {0x0164, 3}};
const UiIdTbl kRows[] = {
    {1578, 6, kItems, 0, uiDspHdr_PrintSettingList, nullptr, UI_NONE, UI_NONE, nullptr},
    {1369, 6, kItems, 0, uiDspHdr_PrintCheckShowChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1603, 6, kPositions, 0, uiDspHdr_PosShowChange, nullptr, UI_NONE, UI_NONE, nullptr},
};
uiControlInfo g_ci{kRows, 3, 9260, nullptr, nullptr, 0};
const uiTabSheet kTab{714, pagetest::RootTabProc, 1, UI_NONE, 0, nullptr, 0, 0};
const uiWndInfo kWnd{1, &g_ci, &kTab};

class HeaderTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Open(kWnd), nullptr);
  }
  // The system identity is dropped here as well as in the test, because a failed assertion can
  // leave the test while it is still on.
  void TearDown() override {
    HostSetRunAsSystem(FALSE);
    PageTest::TearDown();
  }
  // Reads the setting first, both to learn whether the model has it and to write it back with its
  // own type. The two calls report success differently: ddm_GetValue with 0, cdm_SetValue with 1.
  bool SetLimit(DWORD v) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR old = 0, cell = v;
    if (ddm_GetValue(0x1412, root_->current.devmode, root_->current.printerData, &type, &size, &old) != 0)
      return false;
    return cdm_SetValue(0x1412, root_->current.devmode, root_->current.printerData, -1, type, &cell) == 1;
  }
  // Builds a new context for each question, so that the sheet kind, limit and identity just set
  // are the ones in force.
  int Forced() {
    MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
    int r = local_IsHeaderPrintSettingON(ctx);
    uiFreeMsgInfo(ctx);
    return r;
  }
  int Call(const UiIdTbl &row, UINT msg, WPARAM w, LPARAM l) {
    MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
    int r = row.handler(ctx, msg, w, l, &row, nullptr);
    uiFreeMsgInfo(ctx);
    return r;
  }

};

// A printer sheet or a limit of 0 gives 0, not forced. A document sheet with the limit gives 1
// under either identity. The identity matters for the user default sheet alone: 1 without system
// rights and -1 with them.
TEST_F(HeaderTest, ForcedBySheetKindLimitAndAdministrator) {
  if (!SetLimit(0)) GTEST_SKIP() << "the sample model has no header limit";
  // The machine's software key, as every installation has it.
  HostSetRunAsSystem(TRUE);
  // The key is created under the system identity, before the cases run; it is closed at once
  // because only its existence counts.
  HKEY sw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sw, nullptr), 0);
  RegCloseKey(sw);
  HostSetRunAsSystem(FALSE);
  struct Case {
    WORD sheet;
    DWORD limit;
    BOOL system;
    int want;
  };
  const Case cases[] = {
      {UI_SHEET_PRINTER, 1, FALSE, 0},      {UI_SHEET_DOCUMENT, 1, FALSE, 1},    {UI_SHEET_DOCUMENT, 0, FALSE, 0},
      {UI_SHEET_DOCUMENT, 1, TRUE, 1},      {UI_SHEET_USERDEFAULT, 1, FALSE, 1}, {UI_SHEET_USERDEFAULT, 1, TRUE, -1},
  };
  for (const Case &c : cases) {
    ui_->sheetKind = c.sheet;
    ASSERT_TRUE(SetLimit(c.limit));
    HostSetRunAsSystem(c.system);
    EXPECT_EQ(Forced(), c.want) << c.sheet << " " << c.limit << " " << c.system;
  }
  HostSetRunAsSystem(FALSE);
  // The probe leaves nothing behind.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k), 0);
  // A nonzero result means that the value is not there.
  EXPECT_NE(RegQueryValueExW(k, u"WriteCheck", nullptr, nullptr, nullptr, nullptr), 0);
  RegCloseKey(k);
}

TEST_F(HeaderTest, ForcedSettingsAreGreyedAndDoubleClicksIgnored) {
  if (!SetLimit(1)) GTEST_SKIP() << "the sample model has no header limit";
  PSHNOTIFY n{};
  n.hdr.code = PSN_SETACTIVE;
  Call(kRows[1], WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 1369)));
  Call(kRows[2], WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 1603)));
  // With the settings forced, the double click must come back as not handled.
  EXPECT_EQ(Call(kRows[0], WM_COMMAND, MAKEWPARAM(1578, LBN_DBLCLK), 0), 0);
  ASSERT_TRUE(SetLimit(0));
  // The handler greyed the control above, so it is enabled by hand first; the check then shows
  // that without the limit the handler leaves it alone.
  EnableWindow(GetDlgItem(page_, 1369), TRUE);
  Call(kRows[1], WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, 1369)));
}

// Fills the list directly, without a page message. How many items the model offers is left open,
// but there must be at least one line, because an empty result gets a line of its own.
TEST_F(HeaderTest, ItemListHasOneLinePerOfferedItem) {
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_EQ(uiDspHdr_HeaderListCustomDisp(ctx, &kRows[0], nullptr, 0), 1);
  uiFreeMsgInfo(ctx);
  LRESULT n = SendDlgItemMessageW(page_, 1578, LB_GETCOUNT, 0, 0);
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 6);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendDlgItemMessageW(page_, 1578, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    std::u16string s(text);
    // Either three columns, or the single "nothing to show" line.
    size_t tabs = std::count(s.begin(), s.end(), u'\t');
    // Two tabs separate three columns; the line without tabs is accepted only when it is the sole
    // one.
    EXPECT_TRUE(tabs == 2 || (n == 1 && s == u"(no settings to show)")) << i;
  }
}

}  // namespace
