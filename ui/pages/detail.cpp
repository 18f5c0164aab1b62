// The Detail page: two check boxes and two combo boxes, the list of further
// settings edited in one combo box below it, the application zoom, and the
// buttons of the Font and version dialogs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/resstr.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"

namespace {

// Closes kConfig as its last entry and takes the place of 0x073E in uiDspDtl_ConfigSet, since that
// setting is not edited in the combo box.
constexpr WORD kPlaceholder = 0x9029;

// Shared by the rows of controls 3300, 3303 and 3310. uiDspDtl_ConfigSet looks up the chosen
// setting's index in this array and sets the combo row to it, so the list and the combo box must
// go on using the same array.
const DspInfo kConfig[UI_DETAIL_LIST] = {
    {0x01C9, 3}, {0x0534, 3}, {0x052C, 3}, {0x0535, 3}, {0x01B8, 3}, {0x0529, 3}, {0x0533, 3},
    {0x0538, 3}, {0x053D, 3}, {0x200E, 3}, {0x073E, 3}, {0x053E, 3}, {0x0526, 3}, {0x0524, 3},
    {0x01C7, 3}, {0x01C6, 3}, {0x050D, 3}, {0x050E, 3}, {0x0504, 3}, {0x0516, 3}, {0x014A, 3},
    {0x0527, 3}, {0x01BB, 3}, {0x0159, 3}, {0x052D, 3}, {0x0182, 3}, {kPlaceholder, 0}};
const DspInfo kSpool[] = {{0x0536, 3}};
const DspInfo kBlank[] = {{0x0528, 3}};
const DspInfo kBanner[] = {{0x01CA, 3}};
const DspInfo kOutput[] = {{0x01C8, 3}};
const DspInfo kZoom[] = {{0x000B, 3}};
const DspInfo kVersion[] = {{0x9024, 3}};

const UiLbCbParam kNormal{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
const UiLbCbParam UiLbCbTblDtlConst{UI_LBCB_MANY, 3, 100, UI_LBCB_TOGGLE, nullptr, nullptr, nullptr};
const UiHelpTextParam kHelpByList{3300};
UiEditInfo gZoomEdit{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 5, nullptr, nullptr,
                     UI_CHECK_KILLFOCUS | UI_CHECK_KILLACTIVE | UI_CHECK_INPUT};
UiEditParam gZoomEditParam{&gZoomEdit};
const UiSpinParam kSpin{1};
const UiButtonParam kDefaultButton{UI_BTN_DEFAULT, nullptr, {}};
// The font button reaches uiDlgFont through kFontButton, kFontRecord and this list; the version
// button has the same chain. A zero entry closes each of the two lists.
const Dialog kFontDialog[] = {{869, uiDlgFont, 4, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const Dialog kVersionDialog[] = {{510, uiDlgVersion, 8, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const UiSubDlgRecord kFontRecord{kFontDialog, 0, 0, 0};
const UiSubDlgRecord kVersionRecord{kVersionDialog, 0, 0, 0};
const UiButtonParam kFontButton{UI_BTN_DIALOG, &kFontRecord, {}};
const UiButtonParam kVersionButton{UI_BTN_DIALOG, &kVersionRecord, {}};

}  // namespace

// A row ties a control id to its settings, a handler and the handler's parameter; rows with a null
// handler have no code of their own on this page. The edit field 1010 and the spin control 1760
// name the same setting array, so they work on one value.
const UiIdTbl UiIdTblDetail[UI_ROWS_DETAIL] = {
    {3290, 1, kSpool, 7, nullptr, nullptr, 3290, 9024, nullptr},
    {1044, 1, kBlank, 7, nullptr, nullptr, 1044, 9025, nullptr},
    {3295, 1, kBanner, 1, nullptr, &kNormal, 3291, 9026, nullptr},
    {3297, 1, kOutput, 1, nullptr, &kNormal, 3296, 9029, nullptr},
    {3300, UI_DETAIL_LIST, kConfig, 2, uiDspDtl_ConfigList, &UiLbCbTblDtlConst, UI_NONE, UI_NONE, nullptr},
    {3303, UI_DETAIL_LIST, kConfig, 1, uiDspDtl_ConfigSet, &kNormal, UI_NONE, UI_NONE, nullptr},
    {3310, UI_DETAIL_LIST, kConfig, 11, nullptr, &kHelpByList, UI_NONE, UI_NONE, nullptr},
    {1010, 1, kZoom, 4, uiDspDtl_AppZoomEdit, &gZoomEditParam, UI_NONE, UI_NONE, nullptr},
    {1760, 1, kZoom, 9, nullptr, &kSpin, UI_NONE, UI_NONE, nullptr},
    {3311, 0, nullptr, 6, uiDspDtl_FontBtn, &kFontButton, UI_NONE, UI_NONE, nullptr},
    {3312, 1, kVersion, 6, uiDspDtl_VersionBtn, &kVersionButton, 3312, 9031, nullptr},
    {1090, 0, nullptr, 6, uiDspDtl_Default, &kDefaultButton, UI_NONE, UI_NONE, nullptr},
};

namespace {

void ShowControl(HWND dialog, int id, bool show) {
  if (HWND w = GetDlgItem(dialog, id)) ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

// The setting of the list's current item, 0 without one.
WORD ChosenSetting(MsgInfo *ctx) {
  const UiIdTbl *list = uiSameIdTbl(ctx->window, ctx->number, 3300);
  return list ? uiTab_GetNowFuncID(ctx->window, list) : WORD(0);
}

}  // namespace

// The zoom controls belong to setting 0x052C and are hidden while anything else is chosen. With
// 0x052C chosen they are usable only if its value can be read, is not 0 and changes are allowed;
// otherwise they are greyed.
void local_DspChangeByConfigListSelectFunc(MsgInfo *ctx, WORD chosen) {
  WORD action = CNST_ACT_HIDE;
  if (chosen == 0x052C) {
    WORD on = 0;
    action = uiCom_GetDmWordValue(ctx, 0x052C, &on) && on && ctx->mayChange ? CNST_ACT_NONE : CNST_ACT_GREY;
  }
  uiTabSetFuncConstAction(ctx->window, 0x000B, action);
  // These two controls are given the action directly by id, so that they follow the zoom setting's
  // state.
  for (int id : {3305, 1185})
    if (HWND w = GetDlgItem(ctx->window, id)) uiUpdateDisplayByConstAction(w, action);
  ShowControl(ctx->window, 3302, chosen == 0x0529);
  ShowControl(ctx->window, 3309, chosen != 0x073E);
}

int uiDspDtl_ConfigList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  bool shows = uiKindShows(msg, lParam);
  if (shows) {
    UiData *ui = uiGetUiData(ctx->window);
    // Done before the common code runs, so that it handles this message with the state of 0x0529
    // already settled. Without UI data the setting is hidden too.
    uiTabSetFuncConstAction(ctx->window, 0x0529, ui && ui->docMonitor ? CNST_ACT_NONE : CNST_ACT_HIDE);
  }
  // A double click ends here when changes are not allowed, so the common code never gets to act on
  // it.
  if (msg == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && !ctx->mayChange) return 0;
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Must follow the common code, which may change the current item; asking earlier could show the
  // controls of the item chosen before.
  if (shows) local_DspChangeByConfigListSelectFunc(ctx, uiTab_GetNowFuncID(ctx->window, row));
  return r;
}

// Makes one combo box serve all settings of the list: on a message that shows the control, its row
// is pointed at the chosen setting before the common code runs. Other messages go straight to the
// common code and use the position set last.
int uiDspDtl_ConfigSet(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!uiKindShows(msg, lParam)) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  WORD chosen = ChosenSetting(ctx);
  if (chosen == 0x073E) chosen = kPlaceholder;  // edited elsewhere
  LONG index = -1;
  // Fails when nothing is chosen, when the setting is not in the row's array or when the position
  // is refused. The empty, disabled display below covers all three.
  bool placed = chosen && uiSerchDispInfoNum(row, chosen, &index) && index >= 0 &&
                uiTabSetDspPos(ctx->window, row, index);
  HWND combo = GetDlgItem(ctx->window, int(row->controlId)), label = GetDlgItem(ctx->window, 3304);
  LRESULT current = SendDlgItemMessageW(ctx->window, 3300, LB_GETCURSEL, 0, 0);
  // Without a selection the combo box and its label are hidden at first, but the branch for an
  // unplaced setting further down shows them again, disabled.
  bool shown = current != LB_ERR;
  if (combo) ShowWindow(combo, shown ? SW_SHOW : SW_HIDE);
  if (label) ShowWindow(label, shown ? SW_SHOW : SW_HIDE);
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Runs after the common code so that its contents and enabling are overridden: the combo box is
  // emptied, the label gets string 392, and both stay visible but disabled.
  if (!placed) {
    SendDlgItemMessageW(ctx->window, int(row->controlId), CB_RESETCONTENT, 0, 0);
    WCHAR text[257] = {};
    LoadStringW(resource_get_hInstance(), 392, text, 257);
    SetDlgItemTextW(ctx->window, 3304, text);
    for (HWND w : {combo, label})
      if (w) {
        ShowWindow(w, SW_SHOW);
        EnableWindow(w, FALSE);
      }
  } else if (!ctx->mayChange && chosen != kPlaceholder) {
    for (HWND w : {combo, label})
      if (w) {
        ShowWindow(w, SW_SHOW);
        EnableWindow(w, FALSE);
      }
  }
  return r;
}

namespace {

// The setting's display name as the constraint messages give it.
std::u16string DisplayName(MsgInfo *ctx, WORD id) {
  WCHAR name[CNST_NAME_CHARS] = {};
  CNST_UI cui = uiCom_EngineUi(ctx);
  CNST_ENV env{ctx->model, ctx->devmode, ctx->printerData};
  if (!CnsMkMsg_MakeFunctionItemName(FALSE, &cui, &env, name, id, nullptr)) return {};
  return name;
}

// The characters of a formatted number are plain ASCII, so widening them one by one gives valid
// UTF-16.
std::u16string Number(LONG v) {
  char buf[24];
  snprintf(buf, sizeof buf, "%ld", static_cast<long>(v));
  return std::u16string(buf, buf + strlen(buf));
}

// Accepts digits only: an empty text, a sign or a space fails, and value is then left unchanged.
bool ParseUnsigned(LPCWSTR text, ULONG *value) {
  ULONG v = 0;
  if (!text || !*text) return false;
  for (LPCWSTR c = text; *c; ++c) {
    if (*c < u'0' || *c > u'9' || v > 0xFFFFFFFFUL / 10) return false;
    v = v * 10 + ULONG(*c - u'0');
  }
  *value = v;
  return true;
}

}  // namespace

// Steps in before the common code for one case, a text that still equals the stored value while
// that value is now outside the range. With 400 stored and limits of 25 and 200, leaving the field
// with 400 in it is caught here; a different number goes on to the common code.
int uiDspDtl_AppZoomEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param) {
  HWND edit = uiKindControl(ctx, row);
  bool killFocus = msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  bool leaving = uiKindNotifyCode(msg, lParam) == UINT(PSN_KILLACTIVE) && edit && GetFocus() == edit;
  if (killFocus) {
    auto *data = static_cast<UiEditData *>(uiTabGetCtlKeepDataX(0, ctx->window, row->controlId, 0));
    // While an error is on display, losing the focus must not start the check again, or a second
    // message would follow the first.
    if (data && data->showingError) killFocus = false;
  }
  if ((killFocus || leaving) && edit) {
    WCHAR text[16] = {};
    GetWindowTextW(edit, text, 16);
    ULONG typed = 0;
    UiDmData *d = uiGetNowDmData(ctx->window, row);
    LONG lo = 0, hi = 0;
    // The stored value that another setting has since put out of range.
    if (ParseUnsigned(text, &typed) && d && typed == ULONG(d->value) && uiGetMinMax(ctx, row, &lo, &hi) &&
        (LONG(typed) < lo || LONG(typed) > hi)) {
      // Losing the focus brings up a message with the setting's name and both limits, then returns
      // the user to the field. Leaving the page gives no message and only moves the focus to
      // control 1185. Both return 1 without running the common code.
      if (killFocus) {
        std::u16string name = DisplayName(ctx, 0x000B), mn = Number(lo), mx = Number(hi);
        LPWSTR msgText = nullptr;
        if (uiMakeMsg(nullptr, &msgText, 1022, 700, "sss", name.c_str(), mn.c_str(), mx.c_str()) && msgText) {
          uiMsgWindow(ctx->window, 265, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, msgText);
          // The message text is allocated by uiMakeMsg and belongs to the caller, so it is freed
          // once the window has closed.
          free(msgText);
        }
        SetFocus(edit);
      } else {
        SetFocus(GetDlgItem(ctx->window, 1185));
      }
      return 1;
    }
  }
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Comes after the common code, so the constraint check has the last word on a field that may not
  // be changed.
  if (uiKindShows(msg, lParam) && !ctx->mayChange) uiCheckFuncConst(ctx->window, row, nullptr);
  return r;
}

int uiDspDtl_FontBtn(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (msg == WM_COMMAND) {
    HWND check = GetDlgItem(ctx->window, 3292), edit = GetDlgItem(ctx->window, 3294);
    WCHAR text[129] = {};
    // Blocks the font dialog while the box is checked and its enabled edit field is empty. The
    // user gets a message and the focus goes to that field; returning 0 here keeps the common code
    // from seeing the click. A disabled field is not required to have text.
    if (check && edit && IsDlgButtonChecked(ctx->window, 3292) == BST_CHECKED && IsWindowEnabled(edit) &&
        GetWindowTextW(edit, text, 129) == 0) {
      std::u16string a = DisplayName(ctx, 0x141A), b = DisplayName(ctx, 0x141B);
      WCHAR s742[257] = {}, s740[257] = {};
      LoadStringW(resource_get_hInstance(), 742, s742, 257);
      LoadStringW(resource_get_hInstance(), 740, s740, 257);
      LPWSTR msgText = nullptr;
      // The four strings fill the message in this order, names alternating with resource texts, so
      // the arguments must stay in step with "ssss".
      if (uiMakeMsg(nullptr, &msgText, 1022, 739, "ssss", a.c_str(), s742, b.c_str(), s740) && msgText) {
        uiMsgWindow(ctx->window, 265, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, msgText);
        free(msgText);
      }
      SetFocus(edit);
      return 0;
    }
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiDspDtl_VersionBtn(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                        const void *param) {
  // The flag has to be set before the common code handles the click. A command that arrives while
  // the button does not have the focus leaves the flag alone.
  if (msg == WM_COMMAND && GetFocus() == uiKindControl(ctx, row))
    uiData_SetSkipNULLCheck(uiGetUiData(ctx->window), 1);
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiDspDtl_Default(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The control's result is read after the common code has run, so that it belongs to this click.
  // Only a result of 1 leads to the print quality being set again for 0x01BB.
  if (msg == WM_COMMAND && uiMsgInf_GetCtrRet(ctx) == 1) uiCom_SetPrtQltyByDpthAndRsltn(ctx, 0x01BB);
  return r;
}

// Holds nothing but UI_NONE, so it names no control.
const DWORD uiDimOutDetAll[] = {UI_NONE};
