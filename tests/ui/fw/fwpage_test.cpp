// A framework page over the sample model in a headless dialog: delivery of
// messages to rows, the lifecycle of a page, the value path with its
// redisplay, labels and the dimming of a read-only sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pagetest.h"
#include "ui/fw/uifw.h"
#include "ui/tables/uitables.h"
#include "win/compstui.h"
#include "win/hostcomctl.h"
#include "win/hostuser.h"

namespace {

constexpr WORD kOrientation = 7, kCollate = 18;

// One entry per call of Recorder. The code stays 0 for anything but a WM_NOTIFY that carries a
// header.
struct Seen {
  UINT msg;
  DWORD control;
  UINT code;
};
std::vector<Seen> g_seen;
// The last answer of uiSetRightData, kept so that a test can tell stored, unchanged and refused
// apart after sending a click.
int g_setResult = 0;
// What row 101 answers to PSN_KILLACTIVE; 1 refuses to leave the page.
int g_checkInputAnswer = 0;
// The value that the next click on control 101 tries to store.
WORD g_newOrientation = 0;

// Handler of every row in kRows. It logs each message, and only two cases do more: a click on 101
// runs the value path with g_newOrientation, and PSN_KILLACTIVE on 101 returns the answer the test
// prepared.
int Recorder(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  // The lParam is read as a notification header for WM_NOTIFY alone, since other messages carry
  // something else or nothing there.
  UINT code = msg == WM_NOTIFY && lParam ? reinterpret_cast<const NMHDR *>(lParam)->code : 0;
  g_seen.push_back({msg, row->controlId, code});
  if (msg == WM_COMMAND && row->controlId == 101 && HIWORD(wParam) == BN_CLICKED) {
    UiDmData *d = uiGetNowDmData(ctx->window, row);
    if (!d) return 1;
    ULONG_PTR v = g_newOrientation;
    WORD *changed = nullptr;
    g_setResult = uiSetRightData(ctx, d, &v, &changed);
    // Only a stored value is announced to the rows, with the changed ids that uiSetRightData
    // handed back. Unchanged and refused values therefore cause no UIM_UPDATEDISPLAY.
    if (g_setResult == UI_SET_STORED) uiSetUpDateMsgInfo(ctx, 1, changed, row);
    return 0;
  }
  if (msg == WM_NOTIFY && code == PSN_KILLACTIVE && row->controlId == 101) return g_checkInputAnswer;
  return 0;
}

const DspInfo kItemsOrientation[] = {{kOrientation, 3}};
const DspInfo kItemsCollate[] = {{kCollate, 3}};
// Three rows, so a message sent to the whole page is logged three times; the tests count on that
// number. The last row has no control and no items, yet still takes part in such messages.
const UiIdTbl kRows[] = {
    {101, 1, kItemsOrientation, 0, Recorder, nullptr, 100, UI_NONE, nullptr},
    {103, 1, kItemsCollate, 0, Recorder, nullptr, 102, UI_NONE, SubIdTbl_AdminDspByControl},
    {UI_NONE, 0, nullptr, 3, Recorder, nullptr, UI_NONE, UI_NONE, nullptr},
};
// Control 104 has no row of its own, so this list is the one place that names it for dimming.
// UI_NONE ends the list.
const DWORD kDim[] = {104, UI_NONE};
// Not const, because the framework marks it stale on Apply and clears the mark at the next
// activation.
uiControlInfo g_ci{kRows, 3, 77, nullptr, kDim, 0};

const uiTabSheet kTab{700, pagetest::RootTabProc, 1, UI_NONE, 0, nullptr, 0, 0};
const uiWndInfo kWnd{1, &g_ci, &kTab};

struct CpsCall {
  UINT function;
  LPARAM a, b;
};
std::vector<CpsCall> g_cps;
// Takes the place of the common property sheet callback. It records the function and both
// parameters and answers 1.
LONG_PTR CALLBACK FakeCps(HANDLE, UINT function, LPARAM a, LPARAM b) {
  g_cps.push_back({function, a, b});
  return 1;
}

// Opens the same page for each test with empty logs and a fake common UI behind the sheet. Tests
// change behaviour through the globals above, which Recorder reads.
class FwPageTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before ui_ is used.
    if (HasFatalFailure()) return;
    g_seen.clear();
    g_cps.clear();
    g_checkInputAnswer = 0;
    ui_->cpsCallback = reinterpret_cast<void *>(&FakeCps);
    // An arbitrary page handle; the Apply test attaches the array to the sheet and expects 42 back
    // in the callback.
    pages_[0] = 42;
  }
  void TearDown() override {
    // The array belongs to the fixture, so the sheet's pointer to it is cleared before the base
    // class takes the sheet down. root_ can still be null when SetUp failed.
    if (root_) root_->ui->pages = nullptr;
    PageTest::TearDown();
  }
  HWND Open() { return PageTest::Open(kWnd); }
  // The default code of 0 matches messages other than WM_NOTIFY, which Recorder logs with that
  // code.
  size_t Count(UINT msg, UINT code = 0) {
    size_t n = 0;
    for (const Seen &s : g_seen) n += s.msg == msg && s.code == code;
    return n;
  }

  LONG_PTR pages_[1] = {};
};

TEST_F(FwPageTest, InitialisationBuildsTheTablesAndEveryRowSeesIt) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(uiTabGetUiLParamTblPtr(page_), root_->ui->fw->rootTbl);
  EXPECT_EQ(Count(WM_INITDIALOG), 3u);
  // The display data of a row exists as soon as the page is open, before the first PSN_SETACTIVE.
  ASSERT_NE(uiTabGetCtlDspDataState(page_, &kRows[0]), nullptr);
  EXPECT_NE(uiTabGetUiSelInfoTblPtr(page_, kOrientation), nullptr);
  EXPECT_NE(uiTabGetConstInfoByAppointDdmId(page_, kOrientation), nullptr);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Count(WM_NOTIFY, PSN_SETACTIVE), 3u);
  UiDmData *d = uiGetNowDmData(page_, &kRows[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->id, kOrientation);
  EXPECT_EQ(LONG(d->value), Current(kOrientation));
  EXPECT_GE(uiTabGetDspSelItemPosByShowPos(page_, &kRows[0]), 0);
  // The label names the setting, with the label ending.
  WCHAR label[128] = {};
  GetDlgItemTextW(page_, 100, label, 128);
  std::u16string text(label);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), u':');
  EXPECT_NE(text, u"label");
}

// A command is delivered to the one row that owns the control. Controls without a row fall through
// to the common buttons, which then address all rows.
TEST_F(FwPageTest, TargetedMessagesReachTheirRowOrTheCommonButtons) {
  ASSERT_NE(Open(), nullptr);
  Notify(PSN_SETACTIVE);
  g_seen.clear();
  // The notification code 5 has no meaning to Recorder, so only the delivery is tested and no
  // value changes.
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(103, 5), 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].control, 103u);
  // Control 2 is not a row of the page: the common Cancel row takes it, and
  // the button kind gives every row its data back and resets it.
  g_seen.clear();
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ASSERT_FALSE(g_seen.empty());
  // Restoring has to come first, so that the rows handle PSN_RESET with their old data already
  // back.
  EXPECT_EQ(g_seen[0].msg, UINT(UIM_RESTOREDATA));
  size_t resets = 0;
  for (const Seen &s : g_seen) resets += s.msg == WM_NOTIFY && s.code == UINT(PSN_RESET);
  EXPECT_EQ(resets, 3u);  // each of the three rows
  g_seen.clear();
  // A notification the index lacks is not handled.
  EXPECT_EQ(Notify(0U - 101U), 0);
  EXPECT_TRUE(g_seen.empty());
  // Starts at UI_NODLG, so a message that writes no answer fails the check.
  DWORD no = UI_NODLG;
  SendMessageW(page_, UIM_GETDLGNO, 0, reinterpret_cast<LPARAM>(&no));
  EXPECT_EQ(no, 1u);
}

TEST_F(FwPageTest, ValuePathStoresOnceAndRedisplays) {
  ASSERT_NE(Open(), nullptr);
  Notify(PSN_SETACTIVE);
  LONG before = Current(kOrientation);
  // Storing the value that is already there must answer unchanged and leave the display alone.
  g_newOrientation = WORD(before);
  g_seen.clear();
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  EXPECT_EQ(g_setResult, UI_SET_UNCHANGED);
  EXPECT_EQ(Count(UIM_UPDATEDISPLAY), 0u);
  // Orientation takes 1 or 2 here, so this picks the other one whatever the sample model starts
  // with.
  g_newOrientation = WORD(before == 1 ? 2 : 1);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  ASSERT_EQ(g_setResult, UI_SET_STORED);
  EXPECT_EQ(Current(kOrientation), LONG(g_newOrientation));
  // All three rows are told, although only the orientation changed; each row decides for itself
  // what to redraw.
  EXPECT_EQ(Count(UIM_UPDATEDISPLAY), 3u);
  EXPECT_EQ(LONG(uiGetNowDmData(page_, &kRows[0])->value), LONG(g_newOrientation));
  // A change while another is in progress is refused.
  root_->ui->fw->changeGuard = 1;
  g_newOrientation = WORD(before);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  EXPECT_EQ(g_setResult, UI_SET_REFUSED);
  // A refused change must leave the guard as it was, since it belongs to the change still in
  // progress.
  EXPECT_EQ(root_->ui->fw->changeGuard, 1u);
  root_->ui->fw->changeGuard = 0;
}

// Follows the settings through apply, a second apply, a new activation and a reset. Three copies
// are involved: the current one, the applied one and the opening one.
TEST_F(FwPageTest, ApplyCommitsOncePerCycleAndResetRestoresTheAppliedCopy) {
  ASSERT_NE(Open(), nullptr);
  // The commit needs a page handle to report its result for, so the sheet gets one before anything
  // is applied.
  root_->ui->pages = pages_;
  root_->ui->pageCount = 1;
  Notify(PSN_SETACTIVE);
  LONG before = Current(kOrientation);
  g_newOrientation = WORD(before == 1 ? 2 : 1);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  ASSERT_EQ(g_setResult, UI_SET_STORED);
  // The Apply button: OK reported to the common UI and the applied copy taken.
  EXPECT_EQ(Notify(PSN_APPLY, 0), 0);
  ASSERT_EQ(g_cps.size(), 1u);
  EXPECT_EQ(g_cps[0].function, UINT(CPSFUNC_SET_RESULT));
  EXPECT_EQ(g_cps[0].a, 42);
  EXPECT_EQ(g_cps[0].b, CPSUI_OK);
  EXPECT_EQ(Get(root_->applied.devmode, kOrientation), LONG(g_newOrientation));
  // Apply marks the control info stale and drops the display data, so a lookup before the next
  // activation finds null.
  EXPECT_EQ(g_ci.stale, 1u);
  EXPECT_EQ(uiTabGetCtlDspDataState(page_, &kRows[0]), nullptr);
  // A second page of the same cycle does not commit again.
  Notify(PSN_APPLY, 0);
  EXPECT_EQ(g_cps.size(), 1u);
  // The next activation rebuilds the tables; a change and Cancel bring back
  // the applied copy, not the opening one, and still report OK.
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(g_ci.stale, 0u);
  ASSERT_NE(uiTabGetCtlDspDataState(page_, &kRows[0]), nullptr);
  // Goes back to the opening value, so that the applied copy and the current one differ again
  // before the reset.
  g_newOrientation = WORD(before);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  ASSERT_EQ(g_setResult, UI_SET_STORED);
  g_seen.clear();
  Notify(PSN_RESET);
  EXPECT_EQ(Current(kOrientation), Get(root_->applied.devmode, kOrientation));
  // Apply took the new orientation, so returning to the applied copy must not end at the opening
  // value.
  EXPECT_NE(Current(kOrientation), Get(root_->opening.devmode, kOrientation));
  EXPECT_EQ(Count(UIM_RESTOREDATA), 3u);
  EXPECT_EQ(Count(WM_NOTIFY, PSN_RESET), 3u);
  // One call came from the first Apply and one from this reset; the second Apply added none.
  EXPECT_EQ(g_cps.size(), 2u);
}

// A refused leave puts the page through activation again. Activation normally returns the display
// unit to its default, so the unit in use has to be carried over in this case.
TEST_F(FwPageTest, RefusedKillActiveKeepsThePageAndItsDisplayUnit) {
  ASSERT_NE(Open(), nullptr);
  Notify(PSN_SETACTIVE);
  uiData_SetDspUnit(root_->ui, 1);
  g_checkInputAnswer = 1;
  g_seen.clear();
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 1);
  // These three come from the framework itself, as the test has sent no PSN_SETACTIVE since the
  // log was cleared.
  EXPECT_EQ(Count(WM_NOTIFY, PSN_SETACTIVE), 3u);
  EXPECT_EQ(uiData_GetDspUnit(root_->ui), 1u);
  g_checkInputAnswer = 0;
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 0);
  Notify(PSN_SETACTIVE);
  // After an accepted leave, the next activation starts from the default unit again.
  EXPECT_EQ(uiData_GetDspUnit(root_->ui), uiData_GetDefaultUnit(root_->ui));
}

TEST_F(FwPageTest, ReadOnlySheetDimsAllButTheKeptControls) {
  // Cleared before the page opens, so that both initialisation and activation see a sheet that may
  // not be changed.
  root_->ui->mayChange = 0;
  ASSERT_NE(Open(), nullptr);
  Notify(PSN_SETACTIVE);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, 1341)));   // Help stays
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 1090)));  // Default is dimmed
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 101)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 104)));   // the dim-out list
  EXPECT_TRUE(GetWindowLongW(GetDlgItem(page_, 104), GWL_STYLE) & WS_VISIBLE);  // shown, not hidden
  // A row without administrator flags dims its label.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 100)));
  // Bit 2: the label follows its control, which this page left enabled.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, 102)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, 103)));
}

TEST_F(FwPageTest, QueuedConstraintMessagesShowOnceAfterTheFirstErase) {
  // Built on the heap because the page takes the queue over: the sheet's pointer is null at the
  // end, and the test frees nothing.
  auto *q = static_cast<UiConstQueue *>(calloc(1, sizeof(UiConstQueue)));
  q->text[0] = uiComDupString(u"first");
  q->text[1] = uiComDupString(u"second");
  root_->ui->constMessages = q;
  ASSERT_NE(Open(), nullptr);
  // The host counts message boxes across tests, so the check below uses the difference from this
  // number.
  DWORD boxes = HostUserLastMessageBox(nullptr, 0, nullptr);
  // The page is erased twice on purpose. Two texts must give two boxes, not four.
  SendMessageW(page_, WM_ERASEBKGND, 0, 0);
  SendMessageW(page_, WM_ERASEBKGND, 0, 0);
  // Messages that the erase posted are dispatched here, before the boxes are counted.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  WCHAR text[64] = {};
  EXPECT_EQ(HostUserLastMessageBox(text, 64, nullptr), boxes + 2);
  // The last box holds the second text, so the queue is shown in order.
  EXPECT_EQ(std::u16string(text), u"second");
  EXPECT_EQ(root_->ui->constMessages, nullptr);
}

TEST_F(FwPageTest, TrayToolTipsOneToolPerInstalledTray) {
  // Registers the common control classes, without which no tool-tip window can be created.
  InitCommonControls();
  ASSERT_NE(Open(), nullptr);
  HWND tips = uiData_GetToolTip(root_->ui, UI_WND_ROOTTAB);
  ASSERT_NE(tips, nullptr);
  ASSERT_EQ(uiCreateToolTip(page_), 1);
  EXPECT_EQ(uiCreateToolTip(page_), 1);  // made once
  ASSERT_EQ(uiAddtooltoToolTip(page_), 1);
  LRESULT tools = SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0);
  EXPECT_GT(tools, 0);
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(uiSettooltoToolTip(ctx, page_), 1);
  uiFreeMsgInfo(ctx);
  // Setting the tools again updates those already there; a growing count would mean duplicates.
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), tools);
  uiFreeToolTip(root_->ui);
  EXPECT_EQ(uiData_GetTrayToolTip(root_->ui), nullptr);
  // Without the root tabs' tool-tip window there is no record.
  root_->ui->fw->toolTipRoot = nullptr;
  EXPECT_EQ(uiCreateToolTip(page_), 0);
  // The sheet's pointer to this window was cleared above, so the test destroys it itself.
  DestroyWindow(tips);
}

TEST_F(FwPageTest, DefaultsComeBackForEveryItemOfThePage) {
  ASSERT_NE(Open(), nullptr);
  Notify(PSN_SETACTIVE);
  // Read before any change, so the test relies on the sample model opening with its default
  // orientation.
  LONG def = Current(kOrientation);
  g_newOrientation = WORD(def == 1 ? 2 : 1);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  ASSERT_EQ(g_setResult, UI_SET_STORED);
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  DWORD count = 0;
  WORD *ids = nullptr;
  // The call returns an allocated array of item ids for the caller to free. It lists both items of
  // the page, although only the orientation had been changed.
  ASSERT_EQ(uiSetDefaultCurrentDialog(ctx, ctx->devmode, ctx->printerData, &count, &ids), 1);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], kOrientation);
  EXPECT_EQ(ids[1], kCollate);
  // The array has one entry more than the count, and that entry is the closing 0.
  EXPECT_EQ(ids[count], 0);
  EXPECT_EQ(Current(kOrientation), def);
  free(ids);
  uiFreeMsgInfo(ctx);
}

TEST_F(FwPageTest, AChangeRelabelsOnlyTheRowsItConcerns) {
  ASSERT_NE(Open(), nullptr);
  Notify(PSN_SETACTIVE);
  // Marker texts show which labels are rewritten: the orientation label must lose its marker,
  // while the collate label must keep it.
  SetDlgItemTextW(page_, 100, u"old");
  SetDlgItemTextW(page_, 102, u"keep");
  LONG before = Current(kOrientation);
  g_newOrientation = WORD(before == 1 ? 2 : 1);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
  ASSERT_EQ(g_setResult, UI_SET_STORED);
  WCHAR text[64] = {};
  GetDlgItemTextW(page_, 100, text, 64);
  EXPECT_NE(std::u16string(text), u"old");
  GetDlgItemTextW(page_, 102, text, 64);
  EXPECT_EQ(std::u16string(text), u"keep");
}

TEST(UiTitles, ShortCutLetterIsMarkedInTheName) {
  std::u16string out;
  // The letter is matched without regard to case, so S from "(&S)" marks the small s of "size".
  EXPECT_EQ(local_InsertShortCutKey(&out, u"Paper size", u"(&S)", u"&"), 1);
  EXPECT_EQ(out, u"Paper &size");
  // There is no Z in the name, so the answer is 0, but the output still receives the plain name
  // for use as a label.
  EXPECT_EQ(local_InsertShortCutKey(&out, u"Copies", u"(&Z)", u"&"), 0);
  EXPECT_EQ(out, u"Copies");
  // An empty mark, a key text without the mark and a null name are each refused.
  EXPECT_EQ(local_InsertShortCutKey(&out, u"Copies", u"(&C)", u""), 0);
  EXPECT_EQ(local_InsertShortCutKey(&out, u"Copies", u"C", u"&"), 0);
  EXPECT_EQ(local_InsertShortCutKey(&out, nullptr, u"C", u"&"), 0);
}

}  // namespace
