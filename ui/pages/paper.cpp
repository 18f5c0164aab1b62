// The Paper page: paper and output sizes with the scale, copies, pages per
// sheet, print type and the page's Default button; its dialog procedure
// and the Output page's, which share the page's tool tips.
#include <cstdlib>
#include <cstring>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"

namespace {

// Adds the Paper page's own steps around the generic edit, combo box and button handlers, which
// still do the common work for each row. Events arrive as WM_COMMAND, as property sheet
// notifications or as UIM_UPDATEDISPLAY, and values are read and written by setting ID in the
// devmode and printer data that MsgInfo carries. The print type selects the dialog behind its
// button through a table indexed by the value. Both dialog procedures share one body that sets up
// the tool tips and passes the messages on to uiMsg_DefDlgProc.
constexpr WORD kManualZoom = 0x0501, kScale = 0x0107, kCopies = 0x000C, kPrintType = 0x014E;
constexpr WORD kColorDepth = 0x010F, kColorMode = 0x010E, kDepthFollow = 0x015E, kColorSel = 0x0159,
               kPublicColor = 0x000F, kManualTrayOrient = 0x01B6;
constexpr DWORD kManualZoomCheck = 1184, kPrintTypeButton = 3833;
constexpr DWORD kCapPrintTypeOpens = 0x10000000;

// A poster check is running: its message must not start another.
bool g_posterCheck = false;

// On failure *out keeps its old value, so callers initialise it or test the result. The cell is
// converted by the type that came back with it, which lets one LONG serve settings of different
// widths.
bool ReadValue(BYTE *devmode, BYTE *printerData, WORD id, LONG *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, devmode, printerData, &type, &size, &cell) != 0) return false;
  *out = LONG(cdmDmConvertDWORD(type, cell));
  return true;
}

bool IsNotify(UINT msg, LPARAM lParam, UINT code) { return uiKindNotifyCode(msg, lParam) == code; }


// The scale follows the sizes unless the user types it: 1 lets the edit kind show it.
int uiEditZoomSetScale(MsgInfo *ctx, UINT msg, LPARAM lParam, const UiIdTbl *row) {
  WORD action = 0;
  uiCheckFuncConst(ctx->window, row, &action);
  LONG manual = 0;
  if (!ReadValue(ctx->devmode, ctx->printerData, kManualZoom, &manual)) return 0;
  if (manual) {
    // Only the update caused by the manual switch itself moves the focus and starts the scale at
    // 100; later updates leave what the user typed alone.
    if (msg == UIM_UPDATEDISPLAY && uiKindChanged(ctx, lParam, kManualZoom)) {
      SetFocus(GetDlgItem(ctx->window, int(row->controlId)));
      WORD hundred = 100;
      if (ddm_SetValue(kScale, ctx->devmode, ctx->printerData, DDM_TYPE_WORD, sizeof hundred, &hundred) != 0)
        return 0;
      uiGetDmIdData(ctx, row);
    }
    return 1;
  }
  // In any state other than 0 and 14 no computed scale is written, but 1 still lets uiEdit run.
  if (action != 0 && action != 14) return 1;
  LONG percent = 0;
  if (!uiCom_GetZoomScale(ctx, &percent)) return 0;
  // The row's data may not have been read yet on the first activation.
  uiGetDmIdData(ctx, row);
  UiDmData *d = uiGetNowDmData(ctx->window, row);
  if (!d) return 0;
  ULONG_PTR v = ULONG_PTR(percent);
  WORD *changed = nullptr;
  int r = uiSetRightData(ctx, d, &v, &changed);
  // Freed before the result is tested, so the failure return does not leak the list.
  free(changed);
  if (r == UI_SET_FAILED) return 0;
  uiGetDmIdData(ctx, row);
  return 1;
}

void PosterCheck(MsgInfo *ctx, const UiIdTbl *row) {
  if (g_posterCheck || !ctx->model || !ctx->devmode) return;
  // A message box takes the focus and can bring another EN_KILLFOCUS to uiEditZoom while this call
  // is still on the stack; the nested call then returns at once.
  g_posterCheck = true;
  CNST_UI ui = uiCom_EngineUi(ctx);
  CNST_ENV env{ctx->model, ctx->devmode, ctx->printerData};
  CNST_ITEM item{uiTab_GetNowFuncID(ctx->window, row), DDM_TYPE_WORD, nullptr};
  // The check shows its own message; the page is never held by it.
  cnst_HardCheckPOSTER(&ui, &env, &item);
  g_posterCheck = false;
}

}  // namespace

int uiPap_FreeToolInfo(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *) { return 0; }

int uiEditZoom(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  if (msg == UIM_UPDATEDISPLAY || IsNotify(msg, lParam, UINT(PSN_SETACTIVE))) {
    if (uiEditZoomSetScale(ctx, msg, lParam, row) != 1) return 0;
    return uiEdit(ctx, msg, wParam, lParam, row, param);
  }
  HWND edit = GetDlgItem(ctx->window, int(row->controlId));
  // Decided before uiEdit runs, while the focus is still as the message left it. The check itself
  // waits until uiEdit has handled the message.
  bool leaving = false;
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    HWND to = GetFocus();
    // Going to the manual zoom check box does not count as leaving, so the user can switch it
    // without a poster message first. A null focus does count: GetFocus gives null when the focus
    // is in another thread's window.
    leaving = !to || to != GetDlgItem(ctx->window, int(kManualZoomCheck));
  } else if (IsNotify(msg, lParam, UINT(PSN_KILLACTIVE))) {
    // The page can be left while the edit still holds the focus, with no EN_KILLFOCUS sent yet, so
    // this case needs its own test.
    leaving = edit && GetFocus() == edit;
  }
  int r = uiEdit(ctx, msg, wParam, lParam, row, param);
  if (leaving) PosterCheck(ctx, row);
  return r;
}

// Divides by ten until one digit is left: 250 becomes 25, then 2, which gives 3. Values 0 to 9
// give 1.
DWORD uiPap_DigitCount(ULONG_PTR maximum) {
  DWORD n = 1;
  while (maximum >= 10) {
    maximum /= 10;
    ++n;
  }
  return n;
}

int uiDspEditCopies(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  int r = uiEdit(ctx, msg, wParam, lParam, row, param);
  if (IsNotify(msg, lParam, UINT(PSN_SETACTIVE))) {
    // For a MAXMIN list the second item is taken as the maximum and its digit count limits the
    // typing. The limit is on length, not value: with a maximum of 250 the user can still type
    // 999.
    SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, kCopies);
    if (si && si->items && si->method == SELMETHOD_MAXMIN && si->count >= 2)
      SendDlgItemMessageW(ctx->window, int(row->controlId), EM_LIMITTEXT, uiPap_DigitCount(si->items[1].value), 0);
  }
  return r;
}

int uiPaperOutput(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  if (IsNotify(msg, lParam, UINT(PSN_SETACTIVE))) {
    // Forms added since the last activation, user sizes among them, are listed.
    WORD id = uiTab_GetNowFuncID(ctx->window, row);
    // The list is remade and its states refreshed before uiComboBox sees the activation. If either
    // step fails, or the row has no current ID, the combo box does not get the message.
    if (!id || !uiSelectinfoReMake(ctx->window, ctx->number, id)) return 0;
    // The new list's choices start without their constraint states, and a
    // later change elsewhere would judge them only by what they depend on.
    if (!uiLbCbConstUpDate(ctx, row)) return 0;
  }
  return uiComboBox(ctx, msg, wParam, lParam, row, param);
}

// Unlike uiPaperOutput, this ignores the result of the refresh, so the combo box handles the
// update even when the refresh fails.
int uiPap_NupOrient(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // The combo-box kind keeps its items' constraint states from activation.
  if (msg == UIM_UPDATEDISPLAY) uiLbCbConstUpDate(ctx, row);
  return uiComboBox(ctx, msg, wParam, lParam, row, param);
}

// ---- print-type button ---------------------------------------------------------------------

namespace {
const DspInfo kItemPrintTypeBtn[] = {{0x9020, 3}};
// A zero entry ends each list. The table rows reach these lists by address through a
// UiSubDlgRecord and a UiButtonParam, so all three have to live as long as the table.
const Dialog kDlgSecure[] = {{533, uiDlgSecurityPrint, 22, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const Dialog kDlgSample[] = {{3340, uiDlgSamplePrint, 42, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const Dialog kDlgBox[] = {{3400, uiDlgStorvikPrint, 44, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const Dialog kDlgDelay[] = {{3377, uiDlgDelayPrint, 43, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const UiSubDlgRecord kSubSecure{kDlgSecure, 0, 0, 0}, kSubSample{kDlgSample, 0, 0, 0}, kSubBox{kDlgBox, 0, 0, 0},
    kSubDelay{kDlgDelay, 0, 0, 0};
const UiButtonParam kBtnSecure{UI_BTN_DIALOG, &kSubSecure, {}}, kBtnSample{UI_BTN_DIALOG, &kSubSample, {}},
    kBtnBox{UI_BTN_DIALOG, &kSubBox, {}}, kBtnDelay{UI_BTN_DIALOG, &kSubDelay, {}};
}  // namespace

// The position is the print type value, so the order must not change: 0 has no param and opens
// nothing, while 3 leads through kBtnBox to dialog 3400. The rows differ only in that param.
const UiIdTbl UiIdTblPrintTypeBtn[UI_PRINTTYPE_ROWS] = {
    {kPrintTypeButton, 1, kItemPrintTypeBtn, 6, nullptr, nullptr, 3833, 9109, SubIdTbl_Admin},
    {kPrintTypeButton, 1, kItemPrintTypeBtn, 6, nullptr, &kBtnSecure, 3833, 9109, SubIdTbl_Admin},
    {kPrintTypeButton, 1, kItemPrintTypeBtn, 6, nullptr, &kBtnSample, 3833, 9109, SubIdTbl_Admin},
    {kPrintTypeButton, 1, kItemPrintTypeBtn, 6, nullptr, &kBtnBox, 3833, 9109, SubIdTbl_Admin},
    {kPrintTypeButton, 1, kItemPrintTypeBtn, 6, nullptr, &kBtnDelay, 3833, 9109, SubIdTbl_Admin},
};

// A negative type turns into a huge unsigned number, so the one bound test rejects it along with
// values past the end.
const UiIdTbl *uiPap_PrintTypeRow(ULONG_PTR printType) {
  return printType < UI_PRINTTYPE_ROWS ? &UiIdTblPrintTypeBtn[printType] : nullptr;
}

int uiPrintTypeBtn(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window) return 0;
  if (msg == WM_COMMAND) {
    LONG type = 0;
    if (!ReadValue(ctx->devmode, ctx->printerData, kPrintType, &type)) return 0;
    // The click uses the row of the current print type, not the row passed in, whose param may
    // belong to another type.
    const UiIdTbl *r = uiPap_PrintTypeRow(ULONG_PTR(type));
    if (!r || !r->param) return 0;
    return uiButton(ctx, msg, wParam, lParam, r, r->param);
  }
  // The click is posted, not sent, so the dialog opens only after the running display update has
  // returned to the message loop.
  if (msg == UIM_UPDATEDISPLAY && uiKindChanged(ctx, lParam, kPrintType) && ctx->tbl &&
      uiCom_CheckCapability(ctx->tbl->ui, kCapPrintTypeOpens))
    PostMessageW(ctx->window, WM_COMMAND, MAKEWPARAM(kPrintTypeButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(ctx->window, int(kPrintTypeButton))));
  return uiButton(ctx, msg, wParam, lParam, row, param);
}

// ---- Default button ------------------------------------------------------------------------

int uiPap_DefaultFollowUp(PFINFO model, BYTE *devmode, BYTE *printerData) {
  // Answers 0 only without a model or devmode; once past this test it answers 1, even if a value
  // could not be read or the copy could not be made.
  if (!model || !devmode) return 0;
  LONG depth = 0, depthDefault = 0, mode = 0, sel = 0, tray = 0, trayDefault = 0;
  if (!ReadValue(devmode, printerData, kColorDepth, &depth)) return 1;
  // The model default of a setting: read it from a copy reset to it.
  auto *copy = static_cast<BYTE *>(malloc(VRD_FULL_SIZE));
  if (!copy) return 1;
  // Each call starts from a fresh copy of the devmode, so resetting one ID to learn its default
  // cannot colour the next answer, and the caller's devmode stays as it is.
  auto DefaultOf = [&](WORD id, LONG *out) {
    memcpy(copy, devmode, VRD_FULL_SIZE);
    return cdmSetDefaultData(model, copy, id, printerData) != 0 && ReadValue(copy, printerData, id, out);
  };
  if (DefaultOf(kColorDepth, &depthDefault) && depth == depthDefault)
    cdmSetDefaultData(model, devmode, kDepthFollow, printerData);
  // These two settings go back to their defaults as a pair, and only when the colour mode is not 1
  // while the selection is 1.
  if (ReadValue(devmode, printerData, kColorMode, &mode) && ReadValue(devmode, printerData, kColorSel, &sel) &&
      mode != 1 && sel == 1) {
    cdmSetDefaultData(model, devmode, kColorSel, printerData);
    cdmSetDefaultData(model, devmode, kPublicColor, printerData);
  }
  if (ReadValue(devmode, printerData, kManualTrayOrient, &tray) && DefaultOf(kManualTrayOrient, &trayDefault) &&
      tray != trayDefault)
    cdmSetDefaultData(model, devmode, kManualTrayOrient, printerData);
  free(copy);
  return 1;
}

int uiDspPap_Default(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx) return 0;
  int r = uiButton(ctx, msg, wParam, lParam, row, param);
  // The follow-up runs only for a click that ended with control result 1, so a refused or
  // cancelled reset changes nothing more. The answer is then 1, whatever uiButton returned.
  if (msg != WM_COMMAND || uiMsgInf_GetCtrRet(ctx) != 1) return r;
  uiPap_DefaultFollowUp(ctx->model, ctx->devmode, ctx->printerData);
  return 1;
}

// ---- dialog procedures -----------------------------------------------------------------------

INT_PTR uiPapInitDialog(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number) {
  // Default processing comes first and its result is returned unchanged; a tool tip window that
  // cannot be made does not fail the dialog.
  INT_PTR r = uiMsg_DefDlgProc(window, msg, wParam, lParam, number, UI_WND_ROOTTAB);
  if (uiCreateToolTip(window)) uiAddtooltoToolTip(window);
  return r;
}

INT_PTR uiPapSetActive(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number) {
  // This MsgInfo serves the tool tips alone and is freed at once. Without it the tips are skipped,
  // but the activation still goes through.
  if (MsgInfo *ctx = uiInitMsgInfo(window, number, UI_WND_ROOTTAB)) {
    uiSettooltoToolTip(ctx, window);
    uiFreeMsgInfo(ctx);
  }
  return uiMsg_DefDlgProc(window, msg, wParam, lParam, number, UI_WND_ROOTTAB);
}

namespace {
INT_PTR PaperFamilyProc(HWND h, UINT m, WPARAM w, LPARAM l, DWORD number) {
  if (m == WM_INITDIALOG) return uiPapInitDialog(h, m, w, l, number);
  if (IsNotify(m, l, UINT(PSN_SETACTIVE))) return uiPapSetActive(h, m, w, l, number);
  // The favourites work area belongs to page 1 only. The Output page shares this procedure as page
  // 2 and must not free it.
  if (m == WM_DESTROY && number == 1) uiPap_FreeFavWork(uiGetUiData(h));
  return uiMsg_DefDlgProc(h, m, w, l, number, UI_WND_ROOTTAB);
}
}  // namespace

INT_PTR CALLBACK uiDlgPaper(HWND h, UINT m, WPARAM w, LPARAM l) { return PaperFamilyProc(h, m, w, l, 1); }
INT_PTR CALLBACK uiDlgOutput(HWND h, UINT m, WPARAM w, LPARAM l) { return PaperFamilyProc(h, m, w, l, 2); }
