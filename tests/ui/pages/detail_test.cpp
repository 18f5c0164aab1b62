// The Detail page's handlers on a headless page over the sample model. The
// rows carry no kind: the handlers are called as the framework would call
// them, and what they show and hide is checked.
#include <gtest/gtest.h>

#include "tests/support/pagetest.h"
#include "ui/const/cnst.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace {

const DspInfo kConfig[] = {{0x052C, 3}, {0x0529, 3}, {0x073E, 3}, {0x01C9, 3}, {0x9029, 0}};
const DspInfo kZoom[] = {{0x000B, 3}};
const UiIdTbl kRows[] = {
    {3300, 5, kConfig, 0, uiDspDtl_ConfigList, nullptr, UI_NONE, UI_NONE, nullptr},
    {3303, 5, kConfig, 0, uiDspDtl_ConfigSet, nullptr, UI_NONE, UI_NONE, nullptr},
    {1010, 1, kZoom, 0, uiDspDtl_AppZoomEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {3311, 0, nullptr, 0, uiDspDtl_FontBtn, nullptr, UI_NONE, UI_NONE, nullptr},
};
uiControlInfo g_ci{kRows, 4, 9999, nullptr, nullptr, 0};
const uiTabSheet kTab{713, pagetest::RootTabProc, 1, UI_NONE, 0, nullptr, 0, 0};
const uiWndInfo kWnd{1, &g_ci, &kTab};

class DetailTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Open(kWnd), nullptr);
  }
  // One redisplay of a row with `chosen` as the list's current setting.
  int Redisplay(const UiIdTbl &row, LONG chosen) {
    uiTabSetDspPos(page_, &kRows[0], chosen);
    MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
    int r = row.handler(ctx, UIM_UPDATEDISPLAY, 0, 0, &row, nullptr);
    uiFreeMsgInfo(ctx);
    return r;
  }
  int Command(const UiIdTbl &row, WORD code) {
    MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
    int r = row.handler(ctx, WM_COMMAND, MAKEWPARAM(row.controlId, code), 0, &row, nullptr);
    uiFreeMsgInfo(ctx);
    return r;
  }
  // The constraint action a redisplay left for a setting of the sample.
  WORD Action(WORD id) {
    WORD a = 0xFFFF;
    uiTabGetFuncConstAction(page_, id, &a, nullptr);
    return a;
  }

};

TEST_F(DetailTest, ApplicationZoomFollowsTheChosenSettingAndItsSwitch) {
  struct Case {
    LONG chosen;
    DWORD zoomOn;
    DWORD mayChange;
    WORD action;
  };
  const Case cases[] = {{0, 1, 1, CNST_ACT_NONE}, {0, 0, 1, CNST_ACT_GREY}, {0, 1, 0, CNST_ACT_GREY},
                        {3, 1, 1, CNST_ACT_HIDE}};
  for (const Case &c : cases) {
    if (!Set(root_->current.devmode, 0x052C, c.zoomOn)) GTEST_SKIP() << "no application-zoom switch";
    ui_->mayChange = c.mayChange;
    Redisplay(kRows[0], c.chosen);
    EXPECT_EQ(Action(0x000B), c.action) << c.chosen << c.zoomOn << c.mayChange;
    EXPECT_EQ(Visible(Item(3305)), c.action != CNST_ACT_HIDE);
    EXPECT_EQ(IsWindowEnabled(Item(1185)) != FALSE, c.action == CNST_ACT_NONE);
  }
}

TEST_F(DetailTest, DocumentMonitorSettingAndItsNotes) {
  ui_->docMonitor = 0;
  Redisplay(kRows[0], 1);
  EXPECT_EQ(Action(0x0529), CNST_ACT_HIDE);
  EXPECT_TRUE(Visible(Item(3302)));
  EXPECT_TRUE(Visible(Item(3309)));
  ui_->docMonitor = 1;
  Redisplay(kRows[0], 2);
  EXPECT_EQ(Action(0x0529), CNST_ACT_NONE);
  EXPECT_FALSE(Visible(Item(3302)));
  EXPECT_FALSE(Visible(Item(3309)));
}

TEST_F(DetailTest, ValueComboShowsTheChosenSettingOrSaysThereIsNone) {
  Redisplay(kRows[1], 3);
  EXPECT_EQ(uiTab_GetNowFuncID(page_, &kRows[1]), 0x01C9);
  // No current line: the combo box and its label go.
  EXPECT_FALSE(Visible(Item(3303)));
  SendDlgItemMessageW(page_, 3300, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"line"));
  SendDlgItemMessageW(page_, 3300, LB_SETCURSEL, 0, 0);
  Redisplay(kRows[1], 2);  // edited through the placeholder
  EXPECT_EQ(uiTab_GetNowFuncID(page_, &kRows[1]), 0x9029);
  EXPECT_TRUE(Visible(Item(3303)));
  EXPECT_TRUE(IsWindowEnabled(Item(3303)));
  ui_->mayChange = 0;
  Redisplay(kRows[1], 3);
  EXPECT_FALSE(IsWindowEnabled(Item(3303)));
  EXPECT_FALSE(IsWindowEnabled(Item(3304)));
}

TEST_F(DetailTest, FontButtonWantsTheOwnerNameFirst) {
  DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
  CheckDlgButton(page_, 3292, BST_CHECKED);
  Command(kRows[3], BN_CLICKED);
  WCHAR text[512] = {};
  UINT type = 0;
  EXPECT_EQ(HostUserLastMessageBox(text, 512, &type), before + 1);
  EXPECT_EQ(type & MB_ICONWARNING, UINT(MB_ICONWARNING));
  EXPECT_EQ(GetFocus(), Item(3294));
  // With a name the button goes on to its kind (none here): no box.
  SetDlgItemTextW(page_, 3294, u"owner");
  Command(kRows[3], BN_CLICKED);
  EXPECT_EQ(HostUserLastMessageBox(nullptr, 0, nullptr), before + 1);
}

TEST_F(DetailTest, DoubleClickIgnoredWithoutPermission) {
  // Nothing may reach the list kind: the settings stay as they are.
  ui_->mayChange = 0;
  const std::vector<BYTE> before(root_->current.devmode, root_->current.devmode + VRD_FULL_SIZE);
  EXPECT_EQ(Command(kRows[0], LBN_DBLCLK), 0);
  EXPECT_EQ(std::vector<BYTE>(root_->current.devmode, root_->current.devmode + VRD_FULL_SIZE), before);
}

}  // namespace
