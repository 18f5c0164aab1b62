// The Edit dialog's control states and line moves, over a window holding
// its controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "ui/fav/fav.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Uses a plain window with child controls in place of the real dialog, which is enough because the
// functions under test reach the controls by ID. 1710 is Up, 1709 is Down and 1715 is the button
// that depends on room in the list.
class UedControls : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitCommonControls();
    dlg_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dlg_, nullptr);
    Child(u"LISTBOX", 1707);
    for (int id : {1708, 1709, 1710, 1715, 1716}) Child(u"BUTTON", id);
    for (int id : {1705, 1702}) Child(u"EDIT", id);
    for (int id : {1704, 1703}) Child(u"STATIC", id);
    Child(WC_TREEVIEWW, 1759);
  }
  void TearDown() override {
    if (dlg_) DestroyWindow(dlg_);
    HostTest::TearDown();
  }
  void Child(LPCWSTR cls, int id) {
    // For a child window the menu argument carries the control ID, which GetDlgItem later looks
    // up.
    ASSERT_NE(CreateWindowExW(0, cls, u"", WS_CHILD, 0, 0, 10, 10, dlg_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              nullptr, nullptr),
              nullptr);
  }
  bool On(int id) { return IsWindowEnabled(GetDlgItem(dlg_, id)) != FALSE; }
  // Item data 100 + i lets a test follow a line after it moves. The list must be empty beforehand,
  // since i is also used as the index of the line just appended.
  void Lines(std::vector<std::u16string> names) {
    HWND l = GetDlgItem(dlg_, 1707);
    for (size_t i = 0; i < names.size(); ++i) {
      SendMessageW(l, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(names[i].c_str()));
      SendMessageW(l, LB_SETITEMDATA, i, static_cast<LPARAM>(100 + i));
    }
  }
  std::u16string Text(int i) {
    WCHAR buf[64] = {};
    SendDlgItemMessageW(dlg_, 1707, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  HWND dlg_ = nullptr;
};

// The edit controls need a selected line that belongs to the user; a model's favourite can still
// be moved. The read button depends on the line count alone: 3 of 23 leaves it on, 23 of 23 turns
// it off.
TEST_F(UedControls, StatesBySelection) {
  struct Case {
    const char *what;
    BOOL user;
    LONG lines, sel;
    bool edits, up, down, read;
  } cases[] = {
      {"none", TRUE, 3, -1, false, false, false, true},
      {"model's first", FALSE, 3, 0, false, false, true, true},
      {"user's middle", TRUE, 3, 1, true, true, true, true},
      {"user's last", TRUE, 3, 2, true, true, false, true},
      {"only line", TRUE, 1, 0, true, false, true, true},
      {"list full", TRUE, 23, 5, true, true, true, false},
  };
  for (const Case &c : cases) {
    local_setStateUed(dlg_, c.user, c.lines, c.sel, 23);
    for (int id : {1705, 1702, 1704, 1703, 1708, 1716}) EXPECT_EQ(On(id), c.edits) << c.what << " " << id;
    EXPECT_EQ(On(1710), c.up) << c.what;
    EXPECT_EQ(On(1709), c.down) << c.what;
    EXPECT_EQ(On(1715), c.read) << c.what;
  }
}

TEST_F(UedControls, MovesKeepTextAndItem) {
  Lines({u"A", u"B", u"C"});
  SendDlgItemMessageW(dlg_, 1707, LB_SETCURSEL, 1, 0);
  ASSERT_EQ(local_uiListPositionChange(dlg_, -1), 1);
  EXPECT_EQ(Text(0), u"B");
  EXPECT_EQ(SendDlgItemMessageW(dlg_, 1707, LB_GETITEMDATA, 0, 0), 101);
  EXPECT_EQ(SendDlgItemMessageW(dlg_, 1707, LB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(On(1710));
  // Up is disabled once the line is at the top, so the focus has to pass to Down.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg_, 1709));
  // At the top, Up goes nowhere.
  EXPECT_EQ(local_uiListPositionChange(dlg_, -1), 0);
  // The list is now B, A, C, so this selects "A"; moving it down gives B, C, A.
  SendDlgItemMessageW(dlg_, 1707, LB_SETCURSEL, 1, 0);
  ASSERT_EQ(local_uiListPositionChange(dlg_, 1), 1);
  EXPECT_EQ(Text(2), u"A");
  EXPECT_FALSE(On(1709));
  EXPECT_EQ(local_uiListPositionChange(dlg_, 1), 0);
}

}  // namespace
