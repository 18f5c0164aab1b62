// The Output page over the sample model: the offer to switch the paper
// source before a tray dialog opens.
#include "tests/support/pagetest.h"
#include "ui/pages/pages1.h"

#include <vector>

namespace {

constexpr WORD kSource = 0x0109;

struct Script {
  int answer = IDNO;
  std::vector<std::u16string> boxes;
  std::vector<UINT> types;
  std::vector<std::u16string> dialogs;
};
int CALLBACK Box(HWND, LPCWSTR text, LPCWSTR, UINT type, void *ctx) {
  auto *s = static_cast<Script *>(ctx);
  s->boxes.push_back(text ? text : u"");
  s->types.push_back(type);
  return s->answer;
}
void CALLBACK Dialog(HWND dlg, void *ctx) {
  WCHAR b[64] = {};
  GetWindowTextW(dlg, b, 64);
  static_cast<Script *>(ctx)->dialogs.push_back(b);
  EndDialog(dlg, IDCANCEL);
}

class OutputTest : public pagetest::PageTest {
 protected:
  void Press(int id) { SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id))); }
  // Whether the model offers source value v at all.
  bool Offers(LONG v) {
    MsgInfo *ctx = uiInitMsgInfo(page_, 2, UI_WND_ROOTTAB);
    SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, kSource);
    bool found = false;
    for (LONG i = 0; si && i < si->count; ++i) found |= LONG(si->items[i].value) == v;
    uiFreeMsgInfo(ctx);
    return found;
  }
  Script s_;
};

TEST_F(OutputTest, ManualTrayButtonOffersTheManualTrayAndOpensItsDialog) {
  SetValue(kSource, 0);
  ASSERT_NE(Open(uiWndInfoOutput), nullptr);
  Activate();
  if (!Offers(4)) GTEST_SKIP() << "the sample model has no manual tray";
  HostUserSetMessageBoxScript(Box, &s_);
  HostUserSetDialogScript(Dialog, &s_);

  // No keeps the source and still opens the dialog.
  s_.answer = IDNO;
  Press(1006);
  ASSERT_EQ(s_.boxes.size(), 1u);
  EXPECT_EQ(s_.types[0] & 0xF0, UINT(MB_ICONQUESTION));
  EXPECT_EQ(s_.types[0] & 0x0F, UINT(MB_YESNO));
  EXPECT_EQ(Value(kSource), 0);
  ASSERT_EQ(s_.dialogs.size(), 1u);
  EXPECT_EQ(s_.dialogs[0], u"Manual Feed Tray");

  // Yes switches it, and the combo box follows.
  s_.answer = IDYES;
  Press(1006);
  EXPECT_EQ(s_.boxes.size(), 2u);
  EXPECT_EQ(Value(kSource), 4);
  EXPECT_EQ(s_.dialogs.size(), 2u);
  LRESULT sel = SendMessageW(Item(1016), CB_GETCURSEL, 0, 0);
  ASSERT_GE(sel, 0);

  // Already there: no question.
  Press(1006);
  EXPECT_EQ(s_.boxes.size(), 2u);
  EXPECT_EQ(s_.dialogs.size(), 3u);
}

TEST_F(OutputTest, AGreyedManualTrayIsNotOffered) {
  SetValue(kSource, 0);
  ASSERT_NE(Open(uiWndInfoOutput), nullptr);
  Activate();
  if (!Offers(4)) GTEST_SKIP() << "the sample model has no manual tray";
  MsgInfo *ctx = uiInitMsgInfo(page_, 2, UI_WND_ROOTTAB);
  SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, kSource);
  LONG at = -1;
  for (LONG i = 0; si && i < si->count; ++i)
    if (LONG(si->items[i].value) == 4) at = i;
  uiFreeMsgInfo(ctx);
  ASSERT_GE(at, 0);
  ASSERT_EQ(uiTabSetConstInfoByAppointDdmId(page_, kSource, at, 1), 1);
  HostUserSetMessageBoxScript(Box, &s_);
  HostUserSetDialogScript(Dialog, &s_);
  s_.answer = IDYES;
  Press(1006);
  EXPECT_TRUE(s_.boxes.empty());
  EXPECT_EQ(Value(kSource), 0);
  EXPECT_EQ(s_.dialogs.size(), 1u);
}

// A redisplay of the page works out again which sources every choice of
// the list may take, not only the one chosen: transparencies feed from the
// bypass tray alone. (In the sheet each change made elsewhere, on another
// page or in a dialog the page opens, activates the page again on the way
// back, which works them out anyway; the redisplay is what serves a change
// made on the page itself.)
TEST_F(OutputTest, RedisplayWorksOutEverySourcesState) {
  constexpr WORD kPaperType = 0x0184;
  SetValue(kSource, 258);
  SetValue(kPaperType, 1);
  ASSERT_NE(Open(uiWndInfoOutput), nullptr);
  Activate();
  MsgInfo *ctx = uiInitMsgInfo(page_, 2, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, kSource);
  ASSERT_NE(si, nullptr);
  auto actionOf = [&](LONG value) {
    WORD a = 0xFFFF;
    for (LONG i = 0; i < si->count; ++i)
      if (LONG(si->items[i].value) == value) uiTabGetItemConstAction(page_, kSource, i, &a, nullptr);
    return a;
  };
  ASSERT_EQ(actionOf(1), 0);
  ASSERT_EQ(actionOf(2), 0);
  SetValue(kPaperType, 3);
  const UiIdTbl *row = uiSameIdTbl(page_, 2, 1016);
  ASSERT_NE(row, nullptr);
  uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
  WORD changed[] = {kPaperType, 0};
  uiUpdateDisplay(ctx, changed);
  EXPECT_EQ(actionOf(1), 1);  // the standard tray
  EXPECT_EQ(actionOf(2), 1);  // the optional tray 3
  EXPECT_EQ(actionOf(4), 0);  // the bypass tray
  uiFreeMsgInfo(ctx);
}

TEST_F(OutputTest, InsertPositionsOfADevmode) {
  const WORD first = 0x072A;
  std::vector<DspInfo> items;
  for (WORD i = 0; i < 20; ++i) items.push_back({WORD(first + i), 3});
  for (WORD i = 0; i < 20; ++i) SetValue(WORD(first + i), 0);
  SetValue(first + 1, 3);
  SetValue(first + 2, 5);
  SetValue(first + 4, 7);
  WCHAR out[64] = {};
  ASSERT_EQ(uiCvi_MakeDispPosStrByDmValue(out, sizeof out, nullptr, root_->current.devmode, items.data(), 20), 1);
  EXPECT_EQ(std::u16string(out), u"3,5");
  EXPECT_EQ(uiCvi_MakeDispPosStrByDmValue(out, sizeof out, nullptr, nullptr, items.data(), 20), 0);
}

}  // namespace
