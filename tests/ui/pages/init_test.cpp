// The Init page over the sample model: the owner-name edit's setting and
// the colour-protection switch with its password dialog.
#include "tests/support/pagetest.h"
#include "ui/pages/pages1.h"

#include <cstring>
#include <vector>

namespace {

// The setting behind check box 3476.
constexpr WORD kColorProtect = 0x1442;

// Shared by the two callbacks through their ctx pointer: the test fills typed, and Box counts the
// warnings in boxes.
struct PwScript {
  std::vector<const char16_t *> typed;  // one per OK press, then Cancel
  size_t boxes = 0;
  INT_PTR ended = -1;
};
// Answers at once, so that a warning about a wrong password doesn't hold up the script.
int CALLBACK Box(HWND, LPCWSTR, LPCWSTR, UINT, void *ctx) {
  ++static_cast<PwScript *>(ctx)->boxes;
  return IDOK;
}
void CALLBACK Password(HWND dlg, void *ctx) {
  auto *s = static_cast<PwScript *>(ctx);
  for (const char16_t *t : s->typed) {
    SetDlgItemTextW(dlg, 3501, t);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1092, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1092)));
    // The right password ends the dialog, so the script must stop before it touches the controls
    // again. A refused one leaves the dialog open for the next entry.
    if (!IsWindow(dlg) || !IsWindowVisible(dlg)) return;
  }
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1091, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1091)));
}

class InitTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A fatal failure in the base only leaves the base's own SetUp, so the lines below would
    // otherwise run on a half-built fixture.
    if (HasFatalFailure()) return;
    root_->ui->sheetKind = UI_SHEET_PRINTER;
    // The stored password "Blue7", inverted as the printer data keeps it.
    BYTE *pd = root_->current.printerData;
    BYTE raw[UI_COLORPROTECT_BYTES] = {};
    // Five characters of two bytes each; the zeros left in raw end the text.
    memcpy(raw, u"Blue7", 10);
    for (DWORD i = 0; i < UI_COLORPROTECT_BYTES; ++i) pd[UI_COLORPROTECT_OFFSET + i] = BYTE(~raw[i]);
  }
  void Click(int id) { SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id))); }
  PwScript s_;
};

TEST_F(InitTest, PasswordDialogEndsWithOkOnlyForTheRightPassword) {
  ASSERT_NE(Open(uiWndInfoInit), nullptr);
  Activate();
  MsgInfo *ctx = uiInitMsgInfo(page_, 5, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  HostUserSetMessageBoxScript(Box, &s_);
  HostUserSetDialogScript(Password, &s_);
  auto run = [&] {
    return DialogBoxParamW(resource_get_hInstance(), reinterpret_cast<LPCWSTR>(ULONG_PTR(538)), page_,
                           uiDlgColorProtection, reinterpret_cast<LPARAM>(ctx));
  };
  // With typed still empty the script goes straight to Cancel.
  EXPECT_EQ(run(), 2);  // Cancel
  EXPECT_EQ(s_.boxes, 0u);
  s_.typed = {u"blue7", u"Blue7"};
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(s_.boxes, 1u);  // the wrong one was warned about and the dialog stayed
  // One entry is too short and one too long. The counter is never reset, so these two warnings
  // bring it from 1 to 3.
  s_.typed = {u"Blue", u"Blue77"};
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(s_.boxes, 3u);
  // The test owns the message info it asked for and releases it after the last dialog run.
  uiFreeMsgInfo(ctx);
}

TEST_F(InitTest, CancelledPasswordLeavesTheSwitchAsItWas) {
  ASSERT_NE(Open(uiWndInfoInit), nullptr);
  Activate();
  LONG before = Value(kColorProtect);
  // Keeps the whole DEVMODE, so that a cancelled password is shown to change nothing else either.
  std::vector<BYTE> dm(root_->current.devmode, root_->current.devmode + VRD_FULL_SIZE);
  HostUserSetMessageBoxScript(Box, &s_);
  HostUserSetDialogScript(Password, &s_);
  // s_.typed is empty, so the password dialog opened by this click is cancelled at once.
  ASSERT_TRUE(HostUserClick(Item(3476)));
  EXPECT_EQ(Value(kColorProtect), before);
  EXPECT_EQ(IsDlgButtonChecked(page_, 3476) == BST_CHECKED, before != 0);
  EXPECT_EQ(0, memcmp(dm.data(), root_->current.devmode, VRD_FULL_SIZE));
}

TEST_F(InitTest, OwnerNameEditShowsTheSettingOfModeAndNameType) {
  // Both values have to be in place before the page opens. Mode 1 with name type 7 is the pair
  // that leads to 0x141E.
  SetPrinterValue(0x142B, 1);
  SetPrinterValue(0x143A, 7);
  ASSERT_NE(Open(uiWndInfoInit), nullptr);
  Activate();
  EXPECT_EQ(uiTab_GetNowFuncID(page_, &UiIdTblInit[2]), 0x141E);
  EXPECT_EQ(uiTab_GetNowFuncID(page_, &UiIdTblInit[1]), 0x143A);
  EXPECT_EQ(GetWindowLongW(Item(1343), GWL_STYLE) & ES_READONLY, 0);
}

}  // namespace
