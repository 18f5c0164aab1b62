// The control kinds on a framework page over the sample model: what each
// kind shows, how a user action becomes a value, refusals redisplay, and
// the helpers the kinds share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pagetest.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"
#include "win/hostuser.h"

namespace {

constexpr WORD kOrientation = 7, kDuplex = 16, kCopies = 12;

const DspInfo kItemsOrientation[] = {{kOrientation, 3}};
const DspInfo kItemsDuplex[] = {{kDuplex, 3}};
// The order is the order of the choices: 102 stands for the first orientation and 103 for the
// second.
const DWORD kRadioIds[] = {102, 103};
const UiRadioParam kRadio{2, kRadioIds};
const UiLbCbParam kList{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
const UiStaticTextParam kName{1, 0};
const UiButtonParam kDefaultBtn{UI_BTN_DEFAULT, nullptr, {0, 0}};
const DspInfo kItemsCopies[] = {{kCopies, 3}};
UiEditInfo g_copiesEdit{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 3, nullptr, nullptr, 0xFFFF};
const UiEditParam kCopiesEdit{&g_copiesEdit};
const UiSliderParam kSlider{10, 0, 0};
const UiScrollParam kScroll{1, 10};
// Two settings in one row, so the list shows a line for each setting rather than one for each
// choice.
const DspInfo kItemsMany[] = {{kOrientation, 3}, {kDuplex, 3}};
const UiLbCbParam kMany{UI_LBCB_MANY, 3, 0, UI_LBCB_TOGGLE, nullptr, nullptr, nullptr};

// The 2 passed here is the dialog number, and it has to match the one in kSubDialogs and kSubWnd.
INT_PTR CALLBACK SubDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return uiMsg_DefDlgProc(h, m, w, l, 2, UI_WND_CHILDDLG);
}
// A sub-dialog of the external resource file with only OK, Cancel and Help.
const Dialog kSubDialogs[] = {{529, SubDlgProc, 2, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const UiSubDlgRecord kSubRecord{kSubDialogs, 0, 0, 0};
const UiButtonParam kSubBtn{UI_BTN_DIALOG, &kSubRecord, {0, 0}};
constexpr WORD kTrayUnit = 0x1001;
const DspInfo kItemsTrayUnit[] = {{kTrayUnit, 3}};
const UiIconParam kIconParam{1, 1, 0};
// The row has no control. It makes the orientation part of the sub-dialog without showing it
// there.
const UiIdTbl kSubRows[] = {
    {UI_NONE, 1, kItemsOrientation, 3, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
};
uiControlInfo g_subCi{kSubRows, 1, 78, nullptr, nullptr, 0};
const uiWndInfo kSubWnd{2, &g_subCi, nullptr};

// No row names a handler, so the kind in the fourth column selects it. Several rows share a
// setting, so a change made through one control can be checked on the others. Tests also address
// rows by position, such as kRows[3] for the list box and kRows[11] for the list of many settings,
// so new rows belong at the end.
const UiIdTbl kRows[] = {
    {101, 1, kItemsOrientation, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {102, 1, kItemsOrientation, 5, nullptr, &kRadio, UI_NONE, UI_NONE, nullptr},
    {103, 1, kItemsOrientation, 5, nullptr, &kRadio, UI_NONE, UI_NONE, nullptr},
    {104, 1, kItemsDuplex, 2, nullptr, &kList, UI_NONE, UI_NONE, nullptr},
    {105, 1, kItemsDuplex, 1, nullptr, &kList, UI_NONE, UI_NONE, nullptr},
    {106, 1, kItemsOrientation, 10, nullptr, &kName, UI_NONE, UI_NONE, nullptr},
    {107, 0, nullptr, 6, nullptr, &kDefaultBtn, UI_NONE, UI_NONE, nullptr},
    {108, 1, kItemsDuplex, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {109, 1, kItemsCopies, 4, nullptr, &kCopiesEdit, UI_NONE, UI_NONE, nullptr},
    {110, 1, kItemsCopies, 12, nullptr, &kSlider, UI_NONE, UI_NONE, nullptr},
    {111, 1, kItemsCopies, 8, nullptr, &kScroll, UI_NONE, UI_NONE, nullptr},
    {112, 2, kItemsMany, 2, nullptr, &kMany, UI_NONE, UI_NONE, nullptr},
    {113, 0, nullptr, 6, nullptr, &kSubBtn, UI_NONE, UI_NONE, nullptr},
    {114, 1, kItemsTrayUnit, 13, nullptr, &kIconParam, UI_NONE, UI_NONE, nullptr},
};
uiControlInfo g_ci{kRows, sizeof kRows / sizeof kRows[0], 77, nullptr, nullptr, 0};

const uiTabSheet kTab{701, pagetest::RootTabProc, 1, UI_NONE, 0, nullptr, 0, 0};
const uiWndInfo kWnd{1, &g_ci, &kTab};

LONG_PTR CALLBACK FakeCps(HANDLE, UINT, LPARAM, LPARAM) { return 1; }

// Opens the page and activates it, so each test starts with the controls already showing the
// stored settings.
class KindsTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    ui_->cpsCallback = reinterpret_cast<void *>(&FakeCps);
    // The sub-dialog's window info is registered as well, because the button in row 113 opens that
    // dialog.
    ASSERT_NE(Open({&kWnd, &kSubWnd}), nullptr);
    Activate();
  }
  bool Checked(int id) { return IsDlgButtonChecked(page_, id) == BST_CHECKED; }
  std::vector<std::u16string> Lines(int id, bool combo) {
    std::vector<std::u16string> out;
    LRESULT n = SendMessageW(Item(id), combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR t[128] = {};
      // These messages take no buffer size, so the texts read here must stay below 128 characters.
      SendMessageW(Item(id), combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
      out.emplace_back(t);
    }
    return out;
  }
  // The result is -1 when no line is selected.
  LRESULT Sel(int id, bool combo) { return SendMessageW(Item(id), combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0); }
};

TEST_F(KindsTest, ActivationShowsEveryKindFromTheSettings) {
  // The expectations are derived from the stored value, so the test does not depend on which
  // orientation the model starts with.
  bool portrait = Current(kOrientation) == 1;
  EXPECT_EQ(Checked(101), portrait);
  EXPECT_EQ(Checked(102), portrait);
  EXPECT_EQ(Checked(103), !portrait);
  std::vector<std::u16string> duplex = {u"Off", u"Long Edge", u"Short Edge"};
  EXPECT_EQ(Lines(104, false), duplex);
  EXPECT_EQ(Lines(105, true), duplex);
  // Stored values count from 1 and lines from 0, hence the difference of one.
  EXPECT_EQ(Sel(104, false), Current(kDuplex) - 1);
  EXPECT_EQ(Sel(105, true), Current(kDuplex) - 1);
  WCHAR name[64] = {};
  GetDlgItemTextW(page_, 106, name, 64);
  EXPECT_EQ(std::u16string(name), portrait ? u"Portrait" : u"Landscape");
}

TEST_F(KindsTest, ClicksBecomeValuesAndEveryRowRedisplays) {
  // The clicks below toggle the setting, so their expected results hold only when starting from
  // portrait.
  ASSERT_EQ(Current(kOrientation), 1);
  // Check box: item 0 is checked, item 1 unchecked.
  ASSERT_TRUE(HostUserClick(Item(101)));
  EXPECT_EQ(Current(kOrientation), 2);
  EXPECT_FALSE(Checked(101));
  // The radio buttons and the name text belong to other rows; they follow because a stored change
  // redisplays the whole page.
  EXPECT_TRUE(Checked(103));
  EXPECT_FALSE(Checked(102));
  WCHAR name[64] = {};
  GetDlgItemTextW(page_, 106, name, 64);
  EXPECT_EQ(std::u16string(name), u"Landscape");
  // Radio button: the button's place in the group is the item.
  ASSERT_TRUE(HostUserClick(Item(102)));
  EXPECT_EQ(Current(kOrientation), 1);
  EXPECT_TRUE(Checked(101));
}

// A click alters the look of the control before its value is checked. When the value is refused,
// the row has to put the control back to what is stored.
TEST_F(KindsTest, RefusedClickIsTakenBackOnTheControl) {
  LONG before = Current(kOrientation);
  root_->ui->fw->changeGuard = 1;  // a change already in progress
  ASSERT_TRUE(HostUserClick(Item(101)));
  EXPECT_EQ(Current(kOrientation), before);
  EXPECT_EQ(Checked(101), before == 1);
  // After a refusal the whole radio group shows the stored value again.
  ASSERT_TRUE(HostUserClick(Item(before == 1 ? 103 : 102)));
  EXPECT_EQ(Current(kOrientation), before);
  EXPECT_EQ(Checked(102), before == 1);
  EXPECT_EQ(Checked(103), before != 1);
  root_->ui->fw->changeGuard = 0;
}

TEST_F(KindsTest, ListSelectionsAndKeysStoreTheItem) {
  ASSERT_TRUE(HostUserSelect(Item(104), 1));
  EXPECT_EQ(Current(kDuplex), 2);
  EXPECT_EQ(Sel(105, true), 1);  // the combo box followed
  ASSERT_TRUE(HostUserSelect(Item(105), 2));
  EXPECT_EQ(Current(kDuplex), 3);
  EXPECT_EQ(Sel(104, false), 2);
  // Keys in a list box: Home to the first line, an arrow past the end is
  // answered as handled and changes nothing.
  EXPECT_EQ(SendMessageW(page_, WM_VKEYTOITEM, MAKEWPARAM(VK_HOME, 0), reinterpret_cast<LPARAM>(Item(104))), -2);
  EXPECT_EQ(Current(kDuplex), 1);
  EXPECT_EQ(Sel(104, false), 0);
  // The selection is already on the first line. The answer is still -2, which tells the list box
  // that the key was dealt with, so it does not move by itself.
  EXPECT_EQ(SendMessageW(page_, WM_VKEYTOITEM, MAKEWPARAM(VK_UP, 0), reinterpret_cast<LPARAM>(Item(104))), -2);
  EXPECT_EQ(Current(kDuplex), 1);
  // All three lines fit on one page, so Page Down goes from the first line to the last.
  SendMessageW(page_, WM_VKEYTOITEM, MAKEWPARAM(VK_NEXT, 0), reinterpret_cast<LPARAM>(Item(104)));
  EXPECT_EQ(Current(kDuplex), 3);
  EXPECT_EQ(Sel(104, false), 2);
  // Keys outside the moving ones get the default handling.
  EXPECT_EQ(SendMessageW(page_, WM_VKEYTOITEM, MAKEWPARAM(VK_RETURN, 0), reinterpret_cast<LPARAM>(Item(104))), -1);
}

TEST_F(KindsTest, GreyedItemLeavesTheListAndAGreyedListBoxShowsNoSelection) {
  ASSERT_EQ(Current(kDuplex), 1);
  // Grey "Short Edge" and redisplay the combo box after another row's change
  // (the list box would recompute the item states from the model first).
  ASSERT_EQ(uiTabSetConstInfoByAppointDdmId(page_, kDuplex, 2, CNST_ACT_GREY), 1);
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  ctx->updateRow = &kRows[0];
  EXPECT_EQ(uiComboBox(ctx, UIM_UPDATEDISPLAY, 0, 0, &kRows[4], &kList), 1);
  EXPECT_EQ(Lines(105, true), (std::vector<std::u16string>{u"Off", u"Long Edge"}));
  EXPECT_EQ(Sel(105, true), 0);
  // A list box whose setting is greyed shows no selection.
  ASSERT_EQ(uiTabSetFuncConstAction(page_, kDuplex, CNST_ACT_GREY), 1);
  EXPECT_EQ(uiComboBox(ctx, UIM_UPDATEDISPLAY, 0, 0, &kRows[4], &kList), 1);
  EXPECT_FALSE(IsWindowEnabled(Item(105)));
  uiFreeMsgInfo(ctx);
}

// The same action can act differently on an edit control and on a button. GREYSHOWN disables the
// button but leaves the edit enabled, and READONLY shows up only as the edit's style.
TEST_F(KindsTest, ConstraintActionsOnControls) {
  struct Case {
    WORD action;
    bool visible, enabled, editEnabled, editReadOnly;
  } cases[] = {
      {CNST_ACT_NONE, true, true, true, false},       {CNST_ACT_GREY, true, false, false, false},
      {CNST_ACT_GREYSHOWN, true, false, true, false}, {CNST_ACT_HIDE, false, false, false, false},
      {CNST_ACT_READONLY, true, true, true, true},    {CNST_ACT_WARNING, true, true, true, false},
  };
  // The edit version looks its control up by page and id, so the test creates a child of the page
  // with id 150.
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 12, page_,
                              reinterpret_cast<HMENU>(ULONG_PTR(150)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // The cases run on the same two controls without a reset in between, so each action must also
  // undo the one before. READONLY has to show what HIDE hid, and WARNING has to clear the
  // read-only style.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_EQ(uiUpdateDisplayByConstAction(Item(101), c.action), 1);
    EXPECT_EQ((GetWindowLongW(Item(101), GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
    EXPECT_EQ(IsWindowEnabled(Item(101)) != 0, c.enabled);
    ASSERT_EQ(uiUpdateDisplayByConstActionForEdit(page_, 150, c.action), 1);
    EXPECT_EQ((GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
    EXPECT_EQ(IsWindowEnabled(edit) != 0, c.editEnabled);
    EXPECT_EQ((GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0, c.editReadOnly);
  }
  EXPECT_EQ(uiUpdateDisplayByConstAction(nullptr, 1), 0);
}

TEST_F(KindsTest, DefaultButtonLeavesThePageAllDefaultsOrAllAsBefore) {
  // Both settings are moved away from their defaults first, and the asserts confirm it, so the
  // button has something to change.
  ASSERT_TRUE(HostUserSelect(Item(104), 2));
  ASSERT_TRUE(HostUserClick(Item(101)));
  ASSERT_EQ(Current(kDuplex), 3);
  ASSERT_EQ(Current(kOrientation), 2);
  ASSERT_TRUE(HostUserClick(Item(107)));
  // The constraint search over every setting of the sample model ends
  // well, so the defaults stand, and the controls show what is stored.
  EXPECT_EQ(Current(kOrientation), 1);
  EXPECT_EQ(Current(kDuplex), 1);
  EXPECT_EQ(Sel(104, false), Current(kDuplex) - 1);
  EXPECT_EQ(Checked(101), Current(kOrientation) == 1);
}

TEST_F(KindsTest, ManyListShowsOneLinePerSettingAndSteps) {
  // A tab separates the name of the setting from its present choice.
  EXPECT_EQ(Lines(112, false), (std::vector<std::u16string>{u"Orientation\tPortrait", u"Duplex\tOff"}));
  // Choosing a line makes its setting the row's current one.
  ASSERT_TRUE(HostUserSelect(Item(112), 1));
  // The double clicks below act on the row's current setting, so the selection must have moved it
  // to duplex first.
  EXPECT_EQ(uiTab_GetNowFuncID(page_, &kRows[11]), kDuplex);
  EXPECT_EQ(Sel(112, false), 1);
  // A double click steps the line's setting to its next choice, the last
  // one back to the first.
  for (LONG want : {2, 3, 1}) {
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(112, LBN_DBLCLK), reinterpret_cast<LPARAM>(Item(112)));
    EXPECT_EQ(Current(kDuplex), want);
  }
  EXPECT_EQ(Lines(112, false)[1], u"Duplex\tOff");
  // Settings the constraints hide have no line; with none left the list
  // says so.
  ASSERT_EQ(uiTabSetFuncConstAction(page_, kOrientation, CNST_ACT_HIDE), 1);
  // A greyed setting loses its line just as a hidden one does, so these two calls empty the list.
  ASSERT_EQ(uiTabSetFuncConstAction(page_, kDuplex, CNST_ACT_GREY), 1);
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  ctx->updateRow = &kRows[0];
  EXPECT_EQ(uiListBox(ctx, UIM_UPDATEDISPLAY, 0, 0, &kRows[11], &kMany), 1);
  uiFreeMsgInfo(ctx);
  WCHAR none[257] = {};
  // Asserts that the text was loaded, since a missing string would otherwise be compared as an
  // empty line.
  ASSERT_GT(LoadStringW(resource_get_hInstance(), 391, none, 257), 0);
  EXPECT_EQ(Lines(112, false), std::vector<std::u16string>{none});
}

// The sub-dialog's script: change its copy of the settings, then end with
// OK or Cancel.
struct SubScript {
  int button;
  bool sawPortrait;
};
// The host calls this while the sub-dialog is up. It stands in for the user, whose clicks could
// not arrive while the test itself waits inside the click that opened the dialog.
void CALLBACK RunSub(HWND dlg, void *p) {
  auto *s = static_cast<SubScript *>(p);
  LParamTbl *t = uiTabGetUiLParamTblPtr(dlg);
  if (!t || !t->current) return;
  // Read before the change below, to show that the copy started with the page's value.
  s->sawPortrait = CoreDDM_GetValueEx(t->current->devmode, nullptr, kOrientation) == 1;
  WORD landscape = 2;
  // Writes to the sub-dialog's own buffers. Whether the page sees it depends on the button clicked
  // next.
  ddm_SetValue(kOrientation, t->current->devmode, t->current->printerData, 2, 2, &landscape);
  HostUserClick(GetDlgItem(dlg, s->button));
}

TEST_F(KindsTest, SubDialogWorksOnACopyThatOkKeepsAndCancelTakesBack) {
  ASSERT_EQ(Current(kOrientation), 1);
  // 1091 is the Cancel button and 1092 below is OK.
  SubScript cancel{1091, false};
  HostUserSetDialogScript(RunSub, &cancel);
  ASSERT_TRUE(HostUserClick(Item(113)));
  EXPECT_TRUE(cancel.sawPortrait);
  // The script did write landscape, so the page still at 1 proves that Cancel dropped the copy.
  EXPECT_EQ(Current(kOrientation), 1);
  SubScript ok{1092, false};
  HostUserSetDialogScript(RunSub, &ok);
  ASSERT_TRUE(HostUserClick(Item(113)));
  // The host holds a pointer to a local variable of this test, so the script is removed before the
  // test ends.
  HostUserSetDialogScript(nullptr, nullptr);
  EXPECT_EQ(Current(kOrientation), 2);
  EXPECT_FALSE(Checked(101));  // the page shows the settings it got back
}

struct DrawnText {
  int x = -1, y = -1;
  std::u16string text;
  COLORREF colour = 0;
};
DrawnText g_drawn;
// Stands in for the text output. It notes the position, the text and the colour in force at that
// moment and draws nothing, so the pixels read later show only background and swatch.
int RecordText(HDC hdc, int x, int y, LPCWSTR text, int n) {
  g_drawn = {x, y, std::u16string(text, size_t(n)), GetTextColor(hdc)};
  return 1;
}

TEST_F(KindsTest, OwnerDrawnSwatchLineShowsItsStateColoursAndTheSwatch) {
  const UiLbCbParam swatch{UI_LBCB_NORMAL, 0, 0, UI_LBCB_SWATCH, nullptr, nullptr, nullptr};
  HDC screen = nullptr;
  // A 24-bit bitmap in memory keeps exact colours and can be read back, whatever the depth of the
  // screen.
  HDC dc = CreateCompatibleDC(screen);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 120;
  bi.bmiHeader.biHeight = 30;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  // A colour that none of the states uses; finding it again after each draw proves that the text
  // colour was put back.
  COLORREF before = SetTextColor(dc, RGB(1, 2, 3));
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  struct Case {
    UINT state;
    int fg, bg;
  } cases[] = {{0, COLOR_WINDOWTEXT, COLOR_WINDOW},
               {ODS_SELECTED, COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT},
               {ODS_DISABLED, COLOR_GRAYTEXT, COLOR_WINDOW}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = 104;
    dis.itemID = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = c.state;
    dis.hwndItem = Item(104);
    dis.hDC = dc;
    // The rectangle covers the bitmap exactly, so the sample points below all lie within the line.
    dis.rcItem = {0, 0, 120, 30};
    dis.itemData = RGB(255, 0, 0);
    g_drawn = {};
    EXPECT_EQ(uiLbCbDrawItem(ctx, &dis, &kRows[3], &swatch, 0, RecordText), 1);
    // This point lies to the right of the text and swatch, so it shows the background of the
    // state.
    EXPECT_EQ(GetPixel(dc, 110, 2), GetSysColor(c.bg));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // The swatch is as high as the text and centred in the line. With a text height of 16 the top
    // is (30 - 16) / 2 = 7, and the middle of the swatch is at (10, 15).
    LONG top = (30 - tm.tmHeight) / 2;
    EXPECT_EQ(GetPixel(dc, 2, top), RGB(0, 0, 0));  // the frame
    EXPECT_EQ(GetPixel(dc, 2 + tm.tmHeight / 2, top + tm.tmHeight / 2), RGB(255, 0, 0));
    EXPECT_EQ(g_drawn.text, u"Off");
    EXPECT_EQ(g_drawn.x, 20);
    EXPECT_EQ(g_drawn.y, top);
    EXPECT_EQ(g_drawn.colour, GetSysColor(c.fg));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));  // put back
  }
  // The focus rectangle alone and the empty list's line are not drawn.
  DRAWITEMSTRUCT focus{};
  focus.itemID = 0;
  focus.itemAction = ODA_FOCUS;
  focus.hDC = dc;
  EXPECT_EQ(uiLbCbDrawItem(ctx, &focus, &kRows[3], &swatch, 0, RecordText), 0);
  // Windows passes an item number of -1 for a list without lines, so there is no item to draw.
  focus.itemID = UINT(-1);
  focus.itemAction = ODA_DRAWENTIRE;
  EXPECT_EQ(uiLbCbDrawItem(ctx, &focus, &kRows[3], &swatch, 0, RecordText), 0);
  uiFreeMsgInfo(ctx);
  SetTextColor(dc, before);
  // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST_F(KindsTest, IconControlIsSizedAndSubclassedOnce) {
  HWND icon = Item(114);
  RECT rc{};
  GetClientRect(icon, &rc);
  EXPECT_EQ(rc.right - rc.left, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(rc.bottom - rc.top, GetSystemMetrics(SM_CYICON));
  // Row 106 is not subclassed, so its window procedure serves as the plain one to compare with.
  LONG_PTR plain = GetWindowLongPtrW(Item(106), GWLP_WNDPROC);
  LONG_PTR drawn = GetWindowLongPtrW(icon, GWLP_WNDPROC);
  EXPECT_NE(drawn, plain);
  // A second activation must find the control already subclassed. Doing it again would save the
  // new procedure as the original, and the plain one could no longer be restored.
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(GetWindowLongPtrW(icon, GWLP_WNDPROC), drawn);
  SendMessageW(icon, WM_PAINT, 0, 0);
  // Leaving with Apply puts the control's own procedure back.
  Notify(PSN_APPLY);
  EXPECT_EQ(GetWindowLongPtrW(icon, GWLP_WNDPROC), plain);
  Notify(PSN_SETACTIVE);
}

std::u16string Text(HWND h) {
  WCHAR t[64] = {};
  GetWindowTextW(h, t, 64);
  return t;
}

// Number rows show the stored value: a typed number within the model's
// range is stored, anything else is refused and the control shows the
// stored value again; the track bar and the scroll bar move the value too.
TEST_F(KindsTest, NumberRowsStoreWhatIsInRangeAndTakeBackTheRest) {
  ASSERT_EQ(Current(kCopies), 1);
  EXPECT_EQ(Text(Item(109)), u"1");
  EXPECT_EQ(SendMessageW(Item(110), TBM_GETPOS, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(Item(111), SB_CTL), 1);
  // Boxes are counted from here, as other tests may have shown some already.
  const DWORD boxes = HostUserLastMessageBox(nullptr, 0, nullptr);
  struct Case {
    const char16_t *typed;
    LONG stored;
    const char16_t *shown;
    // The count is cumulative. "1000" adds none, as the number stays at 1, while "-3" raises it to
    // 2.
    DWORD messages;  // boxes shown so far
  } cases[] = {{u"7", 7, u"7", 0},       {u"abc", 7, u"7", 1},     // the range message
               {u"1000", 7, u"7", 1},    // longer than the edit takes
               {u"-3", 7, u"7", 2},      {u"999", 999, u"999", 2}};
  // Each case starts from what the one before left, so 7 stays stored through three refusals until
  // 999 replaces it.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    SetWindowTextW(Item(109), c.typed);
    // Text set by the program is not yet an entry; leaving the edit is what makes the row read and
    // check it.
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(109, EN_KILLFOCUS), reinterpret_cast<LPARAM>(Item(109)));
    EXPECT_EQ(Current(kCopies), c.stored);
    EXPECT_EQ(Text(Item(109)), c.shown);
    WCHAR box[256] = {};
    EXPECT_EQ(HostUserLastMessageBox(box, 256, nullptr) - boxes, c.messages) << std::string(box, box + 40);
  }
  SendMessageW(Item(110), TBM_SETPOS, TRUE, 20);
  // TBM_SETPOS moves the thumb without telling the parent, so the end of tracking is sent by hand.
  SendMessageW(page_, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(Item(110)));
  EXPECT_EQ(Current(kCopies), 20);
  // One line down from the 20 that the track bar stored gives 21, so the scroll bar had followed
  // the other control.
  ASSERT_TRUE(HostUserScroll(Item(111), SB_LINEDOWN, 0));
  EXPECT_EQ(Current(kCopies), 21);
  // A greyed track bar or scroll bar does not move on redisplay.
  ASSERT_EQ(uiTabSetFuncConstAction(page_, kCopies, CNST_ACT_GREY), 1);
  // Both controls are set to 30, away from the stored 21. If the redisplay moved them, they would
  // return to 21.
  SendMessageW(Item(110), TBM_SETPOS, TRUE, 30);
  SetScrollPos(Item(111), SB_CTL, 30, FALSE);
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  uiSlider(ctx, UIM_UPDATEDISPLAY, 0, 0, &kRows[9], &kSlider);
  uiScroll(ctx, UIM_UPDATEDISPLAY, 0, 0, &kRows[10], &kScroll);
  uiFreeMsgInfo(ctx);
  EXPECT_EQ(SendMessageW(Item(110), TBM_GETPOS, 0, 0), 30);
  EXPECT_EQ(GetScrollPos(Item(111), SB_CTL), 30);
  EXPECT_FALSE(IsWindowEnabled(Item(110)));
}

TEST_F(KindsTest, ToolTipHelpers) {
  HWND tips = uiTltp_InitToolTip(page_, 200);
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageW(tips, TTM_GETMAXTIPWIDTH, 0, 0), 200);
  WCHAR text[] = u"tip";
  // With TTF_IDISHWND the tool id is the handle of the control itself rather than a number.
  EXPECT_EQ(uiTltp_AddTool(tips, TTF_IDISHWND, page_, reinterpret_cast<UINT_PTR>(Item(101)), text), 1);
  // A tool without text is refused, and the count of 1 below shows that nothing was added.
  EXPECT_EQ(uiTltp_AddTool(tips, TTF_IDISHWND, page_, 5, nullptr), 0);
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(uiTltp_UpdateText(tips, TTF_IDISHWND, page_, 5, nullptr), 0);
  DestroyWindow(tips);
}

// ---- helpers without a page ---------------------------------------------------------------

TEST(KindTable, KindsFindTheirFunctions) {
  EXPECT_EQ(uiSearchControlFunc(7), &uiCheckBox);
  EXPECT_EQ(uiSearchControlFunc(0x10007), &uiCheckBox);  // only the low 16 bits count
  EXPECT_EQ(uiSearchControlFunc(1), &uiComboBox);
  EXPECT_EQ(uiSearchControlFunc(14), &uiCtDmy);
  for (DWORD k : {0u, 3u, 15u}) EXPECT_EQ(uiSearchControlFunc(k), nullptr) << k;
}

// The list stays closed by a 0 after each call, so an append has to overwrite the old end and
// write a new one. The second 7 is kept.
TEST(KindHelpers, ChangedIdsAppendWithDuplicatesKept) {
  MsgInfo ctx{};
  const WORD a[] = {7, 16};
  ASSERT_EQ(uiAddChangedId(&ctx, a, 2), 1);
  ASSERT_NE(ctx.changed, nullptr);
  // The range is one longer than the number of ids, so that the closing 0 is compared as well.
  EXPECT_EQ(std::vector<WORD>(ctx.changed, ctx.changed + 3), (std::vector<WORD>{7, 16, 0}));
  const WORD b[] = {7};
  ASSERT_EQ(uiAddChangedId(&ctx, b, 1), 1);
  EXPECT_EQ(std::vector<WORD>(ctx.changed, ctx.changed + 4), (std::vector<WORD>{7, 16, 7, 0}));
  free(ctx.changed);
}

// The result is scaled by the number of decimals: "12" with one gives 120, and "3.14" with two
// gives 314. UI_EDIT_HALVES rounds down to a half, so 10.7 gives 105 and 10.3 gives 100. Surplus
// digits give -2 unless UI_EDIT_LENIENT cuts them off, as with 10.25 giving 102. A number too
// large for a LONG also gives -2.
TEST(KindHelpers, DecimalFractions) {
  struct Case {
    const char *text;
    WORD flags;
    int decimals;
    int result;
    LONG value;
  } cases[] = {
      {"12", 0, 1, 0, 120},      {"12.0", 0, 1, 0, 120},   {"12.", 0, 1, 0, 120},
      {"1.2.3", 0, 1, -2, 0},    {"-0.5", 0, 1, 0, -5},    {"10.3", UI_EDIT_HALVES, 1, 0, 100},
      {"10.7", UI_EDIT_HALVES, 1, 0, 105}, {"10.5", UI_EDIT_HALVES, 1, 0, 105},
      {"10.25", UI_EDIT_LENIENT, 1, 0, 102}, {"10.25", 0, 1, -2, 0}, {"3.14", 0, 2, 0, 314},
      {"", 0, 1, -2, 0},         {".", 0, 1, -2, 0},       {"abc", 0, 1, -2, 0},
      {"99999999999", 0, 1, -2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    LONG v = 0;
    EXPECT_EQ(uiEditGetFloatData(c.text, c.flags, c.decimals, &v), c.result);
    if (c.result == 0) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// A known macro is replaced by its folder, and text after the closing percent sign is dropped, so
// "%SYSTEM%\\rest" gives the system folder alone. An unknown name, an empty name or a missing
// closing sign is refused.
TEST_F(KindsTest, FolderMacros) {
  WCHAR sys[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(sys, MAX_PATH), 0u);
  struct Case {
    const char16_t *text;
    bool ok;
    std::u16string want;
  } cases[] = {
      {u"C:\\plain", true, u"C:\\plain"},
      {u"%DRIVER%", true, std::u16string(sys) + u"\\Spool\\Drivers\\w32x86\\2"},
      {u"%SYSTEM%\\rest", true, std::u16string(sys)},
      {u"%TEMP%", false, u""},
      {u"%%", false, u""},
      {u"%SYSTEM", false, u""},
  };
  for (const Case &c : cases) {
    // Reset for each case, so that freeing it after a refusal is harmless.
    LPWSTR out = nullptr;
    EXPECT_EQ(uiButtonParseDirString(c.text, &out) == 1, c.ok);
    if (c.ok && out) {
      EXPECT_EQ(std::u16string(out), c.want);
    }
    free(out);
  }
}

// The icon depends on the item's value and, for the page layouts, on the orientation in the
// settings passed along. The test therefore stores landscape first and then portrait.
TEST_F(KindsTest, ItemIconsFollowTheOrientation) {
  BYTE *dm = root_->current.devmode, *pd = root_->current.printerData;
  // The functions take the value by address, so the lambda lets the checks below pass plain
  // numbers.
  auto icon = [&](UI_ITEMICON fn, WORD value) { return fn(0, &value, dm, pd); };
  ASSERT_TRUE(Set(dm, kOrientation, 2));
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_Nup, 4), 2361);
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_NupOrient, 1), 2371);
  ASSERT_TRUE(Set(dm, kOrientation, 1));
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_Nup, 4), 2360);
  // A value without an icon gives 0; so do a null value and null settings in the calls below.
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_Nup, 3), 0);
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_NupOrient, 0), 0);
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_ColorMode, 2), 2378);
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_ColorMode, 3), 0);
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_PboDivision, 771), 2380);
  EXPECT_EQ(icon(ItemIcon_SelectIconResID_QIE, 6), 2404);
  WORD v = 1;
  EXPECT_EQ(ItemIcon_SelectIconResID_Nup(0, nullptr, dm, pd), 0);
  EXPECT_EQ(ItemIcon_SelectIconResID_Nup(0, &v, nullptr, pd), 0);
  EXPECT_EQ(ItemIcon_SelectIconResID_ColorMode(0, &v, dm, nullptr), 0);
  // Control 1351 has taller lines of its own, while 104 gets the ordinary height.
  EXPECT_EQ(uiLcbx_SetHeight(1351), 26);
  EXPECT_EQ(uiLcbx_SetHeight(104), 15);
}

}  // namespace
