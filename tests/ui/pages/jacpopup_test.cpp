// The print-time accounting prompt over a DEVMODE copy of the sample model,
// driven as a user would through the dialog script.
#include <gtest/gtest.h>

#include <string>

#include "core/encipher.h"
#include "tests/support/pagetest.h"
#include "ui/pages/pages2.h"
#include "win/hostuser.h"

namespace {

class JacPopupTest : public pagetest::SheetDataTest {
 protected:
  void SetUp() override {
    SheetDataTest::SetUp();
    if (HasFatalFailure()) return;
    // The prompt works on the same buffers that SetWord, SetText and Text use, so a test can
    // prepare values before a run and read the outcome after it.
    param_ = {printer_, root_->current.devmode, root_->current.printerData, ui_->model, 0, 1};
    // Setting 0x1430 to 1 makes the prompt offer the stored entries. It also serves as the probe
    // for accounting settings: if it can't be set, the test is skipped before its body runs.
    if (!SetWord(0x1430, 1)) GTEST_SKIP() << "no accounting settings in this layout";
  }
  bool SetWord(WORD id, DWORD v) { return settingstest::SetNumber(param_.devmode, param_.printerData, id, v); }
  // A failed assertion here leaves only this helper; the calling test goes on, already marked as
  // failed.
  void SetText(WORD id, LPCWSTR text) {
    ASSERT_TRUE(settingstest::SetText(param_.devmode, param_.printerData, id, text)) << std::hex << id;
  }
  // Gives "?" when the setting can't be read or has no text. For a text setting v carries a
  // pointer, hence the cast.
  std::u16string Text(WORD id) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    if (ddm_GetValue(id, param_.devmode, param_.printerData, &type, &size, &v) != 0 || !v) return u"?";
    return reinterpret_cast<LPCWSTR>(v);
  }
  INT_PTR Run(pagetest::Script script) {
    return RunDialog(self_, 715, nullptr, uiDlgJACPopup, reinterpret_cast<LPARAM>(&param_), std::move(script));
  }
  static std::u16string Edit(HWND dlg, int id) {
    WCHAR t[64] = {};
    GetDlgItemTextW(dlg, id, t, 64);
    return t;
  }

  UiJacParam param_{};
};

TEST_F(JacPopupTest, PreviousEntriesKeptOnlyWhenAsked) {
  SetText(0x1436, u"alice");
  std::u16string shown;
  // The controls exist only while the dialog runs, so the script copies what it sees and the test
  // checks the copy afterwards.
  Run([&](HWND dlg) {
    shown = Edit(dlg, 1343);
    HostUserClick(GetDlgItem(dlg, 1092));
  });
  EXPECT_EQ(shown, u"alice");
  ASSERT_TRUE(SetWord(0x1430, 0));
  Run([&](HWND dlg) {
    shown = Edit(dlg, 1343);
    EndDialog(dlg, 1);
  });
  // Only the absence of the old name is checked, since what the field shows instead is left open.
  EXPECT_NE(shown, u"alice");
}

TEST_F(JacPopupTest, FixedTypeAllowsOnlyTheUserId) {
  param_.fixedType = 1;
  // Stored as 1 beforehand, so that the 0 read at the end must come from the prompt. It is reset
  // although OK is never pressed.
  ASSERT_TRUE(SetWord(0x143F, 1));
  // Each flag starts at the opposite of the expected value, so a script that never ran would fail
  // the test.
  BOOL chargeEnabled = TRUE, userChecked = FALSE, chargeShown = TRUE;
  Run([&](HWND dlg) {
    chargeEnabled = IsWindowEnabled(GetDlgItem(dlg, 3553));
    userChecked = IsDlgButtonChecked(dlg, 3552) == BST_CHECKED;
    // The style bit tells whether the control itself is shown; IsWindowVisible would also depend
    // on its parents.
    chargeShown = (GetWindowLongW(GetDlgItem(dlg, 3531), GWL_STYLE) & WS_VISIBLE) != 0;
    EndDialog(dlg, 1);
  });
  EXPECT_FALSE(chargeEnabled);
  EXPECT_TRUE(userChecked);
  EXPECT_FALSE(chargeShown);
  WORD type = 0;
  DWORD size = 0;
  // Preset to 9, so that a read that stored nothing can't pass for 0.
  ULONG_PTR v = 9;
  ASSERT_EQ(ddm_GetValue(0x143F, param_.devmode, param_.printerData, &type, &size, &v), 0);
  EXPECT_EQ(cdmDmConvertDWORD(type, v), 0u);
}

TEST_F(JacPopupTest, PasswordIsKeptEncipheredAndTwelveCharactersAtMost) {
  std::u16string shown;
  Run([&](HWND dlg) {
    // Thirteen letters are typed; the edit drops the "m", and the stored password has the same
    // twelve.
    HostUserType(GetDlgItem(dlg, 1347), u"abcdefghijklm");
    shown = Edit(dlg, 1347);
    HostUserClick(GetDlgItem(dlg, 1092));
  });
  EXPECT_EQ(shown, u"abcdefghijkl");
  std::u16string stored = Text(0x1437);
  EXPECT_NE(stored, u"abcdefghijkl");
  LPWSTR plain = nullptr;
  // Mode 2 turns the stored text back into plain text, in memory that the test frees. Together
  // with the inequality above this shows that the password is changed but recoverable.
  ASSERT_EQ(kvlib_EncodeOrDecodeData(2, stored.c_str(), &plain), 1);
  EXPECT_EQ(std::u16string(plain), u"abcdefghijkl");
  free(plain);
}

TEST_F(JacPopupTest, ChargeIdOfSpacesIsRefusedOnLeaving) {
  // Selects the charge ID, whose field is 3531.
  ASSERT_TRUE(SetWord(0x143F, 1));
  // The call returns a running count of message boxes, so the later comparison with before + 1
  // proves that exactly one was shown.
  DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
  Run([&](HWND dlg) {
    HostUserType(GetDlgItem(dlg, 3531), u"   ");
    // The check hangs on the field losing the focus, so that notification is sent by hand before
    // the dialog ends.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(3531, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 3531)));
    EndDialog(dlg, 1);
  });
  WCHAR text[512] = {};
  EXPECT_EQ(HostUserLastMessageBox(text, 512, nullptr), before + 1);
  // Message 425 with its placeholders filled.
  const std::u16string shown(text);
  EXPECT_NE(shown.find(u" must be "), std::u16string::npos) << std::string(shown.begin(), shown.end());
  // A remaining percent sign would mean that a placeholder was not filled in.
  EXPECT_EQ(shown.find(u'%'), std::u16string::npos);
}

TEST_F(JacPopupTest, OkFollowsTheUserIdAndCancelCancels) {
  // Starts with no user ID, the state in which OK must be disabled; a single typed character is
  // enough to enable it.
  SetText(0x1436, u"");
  BOOL emptyOk = TRUE, typedOk = FALSE;
  INT_PTR r = Run([&](HWND dlg) {
    emptyOk = IsWindowEnabled(GetDlgItem(dlg, 1092));
    HostUserType(GetDlgItem(dlg, 1343), u"b");
    typedOk = IsWindowEnabled(GetDlgItem(dlg, 1092));
    HostUserClick(GetDlgItem(dlg, 1091));
  });
  EXPECT_FALSE(emptyOk);
  EXPECT_TRUE(typedOk);
  EXPECT_EQ(r, 0);
  WCHAR text[512] = {}, want[512] = {};
  HostUserLastMessageBox(text, 512, nullptr);
  // The expected text is loaded from the same resources, so the test holds whatever the wording of
  // message 5192 is.
  LoadStringW(resource_get_hInstance(), 5192, want, 512);
  EXPECT_EQ(std::u16string(text), std::u16string(want));
}

}  // namespace
