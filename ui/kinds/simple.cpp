// The simple kinds: check box, radio button, static text, help text, icon
// and the row that only follows the constraint state of its setting.
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "ui/const/cnst.h"
#include "ui/fw/fwinternal.h"
#include "ui/kinds/kinds.h"
#include "win/host.h"

namespace {

// The device value of item `index` of the row's setting through the value
// path; posts the redisplay when it was stored. Answers the path's result.
int SetItem(MsgInfo *ctx, const UiIdTbl *row, LONG index) {
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  // Without setting or item data the answer is UI_SET_FAILED and nothing is stored.
  SELECT_ITEM_DATA *it = si ? cdmGetSelectItemDevData(si, index) : nullptr;
  return it ? uiKindSetValue(ctx, row, it->value) : UI_SET_FAILED;
}

// Item 0 of the setting stands for a checked box and item 1 for a cleared one; uiCheckBox uses the
// same order when it stores a click.
void ShowCheck(MsgInfo *ctx, const UiIdTbl *row) {
  if (!uiKindOffered(ctx, row)) return;
  LONG pos = uiTabGetDspSelItemPosByShowPos(ctx->window, row);
  // Any other position leaves the box as it stands.
  if (pos == 0 || pos == 1)
    CheckDlgButton(ctx->window, int(row->controlId), pos == 0 ? BST_CHECKED : BST_UNCHECKED);
  uiCheckFuncConst(ctx->window, row, nullptr);
}

// Button i of p->controlIds stands for item i of the setting. Without wholeGroup only the row's
// own button is set; with it the whole group is, which a refused click needs because the check
// mark has already left the old button.
void ShowRadio(MsgInfo *ctx, const UiIdTbl *row, const UiRadioParam *p, bool wholeGroup) {
  if (!uiKindOffered(ctx, row)) return;
  LONG pos = uiTabGetDspSelItemPosByShowPos(ctx->window, row);
  for (DWORD i = 0; i < p->count; ++i) {
    if (!wholeGroup && p->controlIds[i] != row->controlId) continue;
    CheckDlgButton(ctx->window, int(p->controlIds[i]), LONG(i) == pos ? BST_CHECKED : BST_UNCHECKED);
  }
  uiCheckFuncConst(ctx->window, row, nullptr);
  // Constraints on single items come after that of the whole setting, so one button can be greyed
  // while the setting itself stays open.
  WORD id = uiTab_GetNowFuncID(ctx->window, row);
  for (DWORD i = 0; i < p->count; ++i) {
    WORD a = 0;
    if (uiTabGetItemConstAction(ctx->window, id, LONG(i), &a, nullptr) && (a == CNST_ACT_GREY || a == CNST_ACT_HIDE))
      uiUpdateDisplayByConstAction(GetDlgItem(ctx->window, int(p->controlIds[i])), a);
  }
}

}  // namespace

int uiCheckBox(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (!uiKindControl(ctx, row)) return 0;
  if (uiKindShows(msg, lParam)) {
    ShowCheck(ctx, row);
    return 0;
  }
  if (msg != WM_COMMAND) return 0;
  if (HIWORD(wParam) != BN_CLICKED) return 1;
  // The state after the click decides: checked stores item 0, cleared stores item 1.
  LONG item = IsDlgButtonChecked(ctx->window, int(row->controlId)) == BST_CHECKED ? 0 : 1;
  int r = SetItem(ctx, row, item);
  if (r == UI_SET_REFUSED) ShowCheck(ctx, row);  // a refused click never stays visible
  // A refusal counts as handled, since the box has been put back; only a failure answers 1.
  return r == UI_SET_FAILED ? 1 : 0;
}

int uiRadio(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  auto *p = static_cast<const UiRadioParam *>(param);
  if (!uiKindControl(ctx, row) || !p || !p->controlIds) return 0;
  if (uiKindShows(msg, lParam)) {
    ShowRadio(ctx, row, p, false);
    return 0;
  }
  if (msg != WM_COMMAND) return 0;
  // A button that is not checked stores nothing, so only the newly chosen one acts.
  if (IsDlgButtonChecked(ctx->window, int(row->controlId)) != BST_CHECKED) return 0;
  LONG index = -1;
  for (DWORD i = 0; i < p->count; ++i)
    if (p->controlIds[i] == row->controlId) index = LONG(i);
  // A row whose control is not in the group has no item to store.
  if (index < 0) return 0;
  int r = SetItem(ctx, row, index);
  if (r == UI_SET_REFUSED) ShowRadio(ctx, row, p, true);
  return r == UI_SET_FAILED ? 1 : 0;
}

// The low word of p->type picks the text: 1 is the name of the selected item, 2 a string resource.
// Any other type leaves the text and only applies the constraint state.
int uiStaticText(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *param) {
  auto *p = static_cast<const UiStaticTextParam *>(param);
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl || !p || !uiKindShows(msg, lParam)) return 0;
  switch (LOWORD(p->type)) {
    case 1: {
      SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
      LPCWSTR name = si ? cdmGetSelectItemName(si, uiTabGetDspSelItemPosByShowPos(ctx->window, row)) : nullptr;
      // A missing name empties the control, so the text of an earlier choice does not linger.
      SetWindowTextW(ctl, name ? name : u"");
      break;
    }
    case 2:
      if (LONG(p->value) > 0) {
        WCHAR text[257] = {};
        // If the string cannot be loaded, the text already in the control stays.
        if (LoadStringW(uiGetDlgHInst(ctx->window), UINT(p->value), text, 257) > 0) SetWindowTextW(ctl, text);
      }
      break;
    default:
      break;
  }
  uiCheckFuncConst(ctx->window, row, nullptr);
  return 0;
}

// Shows the part of the item's name after its last carriage return, the part uiLbCbCutStr removes
// from list lines. The parameter may be null here.
int uiHelpText(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *param) {
  auto *p = static_cast<const UiHelpTextParam *>(param);
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl || !uiKindShows(msg, lParam)) return 0;
  // This runs before the setting is read, so that a change it makes to the row's position is seen
  // below.
  if (p && p->controlId != UI_NONE) {
    const UiIdTbl *rows = nullptr;
    DWORD n = 0;
    if (uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &n))
      uiTabChangedDspInfoTblPosByOtherCtlId(ctx->window, rows, row, ctx->number, p->controlId);
  }
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  LPCWSTR name = nullptr;
  if (si) {
    // A typed value matches no item, so an input setting takes its help from the name of item 0.
    LONG pos = cdmGetSelMethod(si) == SELMETHOD_INPUT ? 0 : uiTabGetDspSelItemPosByShowPos(ctx->window, row);
    name = cdmGetSelectItemName(si, pos);
  }
  LPCWSTR help = nullptr;
  // Each carriage return overwrites the last find: "A\rB\rC" ends with "C". A name without one
  // clears the help text.
  for (LPCWSTR c = name; c && *c; ++c)
    if (*c == u'\r') help = c + 1;
  SetWindowTextW(ctl, help ? help : u"");
  uiCheckFuncConst(ctx->window, row, nullptr);
  return 0;
}

// ---- icon -----------------------------------------------------------------------------------

namespace {

// Either handle is null when the row has no setting. The palette is optional; painting passes null
// for it.
HICON SelectedIcon(HWND dialog, const UiIdTbl *row, HPALETTE *palette) {
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(dialog, row);
  LONG pos = uiTabGetDspSelItemPosByShowPos(dialog, row);
  if (palette) *palette = si ? cdmGetPaletteHandle(si, pos) : nullptr;
  return si ? cdmGetIconHandle(si, pos) : nullptr;
}

// Realises the selected item's palette in the control; the entries changed.
UINT RealizeIconPalette(MsgInfo *ctx, const UiIdTbl *row, HWND ctl) {
  HPALETTE pal = nullptr;
  SelectedIcon(ctx->window, row, &pal);
  if (!pal) return 0;
  HDC dc = GetDC(ctl);
  if (!dc) return 0;
  HPALETTE old = SelectPalette(dc, pal, FALSE);
  UINT changed = RealizePalette(dc);
  // The old palette goes back in before the device context is released.
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(ctl, dc);
  // An error counts as no change, so callers can use the number directly to decide whether to
  // repaint.
  return changed == GDI_ERROR ? 0 : changed;
}

// Window procedure for icon controls subclassed by InitIcon. It gets no MsgInfo, so it asks the
// parent dialog for its number and finds the row by that and the control's id.
LRESULT CALLBACK uiIconSelectDispProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(h);
  DWORD id = DWORD(GetDlgCtrlID(h));
  auto *old = reinterpret_cast<WNDPROC>(uiTabGetCtlKeepDataX(2, dialog, id, 0));
  // Goes to DefWindowProcW and bypasses the control's own procedure.
  if (msg == WM_SHOWWINDOW) {
    DefWindowProcW(h, msg, wParam, lParam);
    return 0;
  }
  if (msg == WM_PAINT) {
    // Stays UI_NODLG when the dialog does not answer, and then nothing is painted here.
    DWORD no = UI_NODLG;
    SendMessageW(dialog, UIM_GETDLGNO, 0, reinterpret_cast<LPARAM>(&no));
    const UiIdTbl *row = no != UI_NODLG ? uiSameIdTbl(dialog, no, id) : nullptr;
    if (row) {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(h, &ps)) {
        FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
        // The same icon whether the control is enabled or not.
        uiKindDrawIcon(dc, 0, 0, SelectedIcon(dialog, row, nullptr));
        EndPaint(h, &ps);
      }
    }
  }
  // Painting is passed on as well; EndPaint has already cleared the update region by then.
  return old ? CallWindowProcW(old, h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

bool InitIcon(MsgInfo *ctx, const UiIdTbl *row, HWND ctl, const UiIconParam *p) {
  // Activation can come more than once. Without this test the second time would save
  // uiIconSelectDispProc as the old procedure, and it would then call itself without end.
  if (uiTabSearchCtlKeepData(2, ctx->window, row->controlId, 0)) return true;
  RECT wr{}, cr{};
  GetWindowRect(ctl, &wr);
  GetClientRect(ctl, &cr);
  // The frame is what the window has beyond its client area: with 40 outside and 36 inside it is
  // 4, so a 32-pixel icon needs a width of 36.
  int frameX = (wr.right - wr.left) - (cr.right - cr.left), frameY = (wr.bottom - wr.top) - (cr.bottom - cr.top);
  SetWindowPos(ctl, nullptr, 0, 0, GetSystemMetrics(SM_CXICON) + frameX, GetSystemMetrics(SM_CYICON) + frameY,
               SWP_NOMOVE | SWP_NOZORDER);
  void *proc = reinterpret_cast<void *>(GetWindowLongPtrW(ctl, GWLP_WNDPROC));
  // Saved before the new procedure is installed, because that looks the old one up on each
  // message. If saving fails the control is left as it was.
  if (!proc || uiTabAddCtlKeepDataX(2, ctx->window, row->controlId, 0, proc) != 0) return false;
  if (p && p->subclass == 1)
    SetWindowLongPtrW(ctl, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&uiIconSelectDispProc));
  return true;
}

}  // namespace

int uiIcon(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  auto *p = static_cast<const UiIconParam *>(param);
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl) return 0;
  UINT code = uiKindNotifyCode(msg, lParam);
  // If the old procedure could not be saved, nothing is displayed on this activation.
  if (code == UINT(PSN_SETACTIVE) && !InitIcon(ctx, row, ctl, p)) return 0;
  if (code == UINT(PSN_SETACTIVE) || msg == UIM_UPDATEDISPLAY) {
    RealizeIconPalette(ctx, row, ctl);
    if (p && (p->display & 1) && !(p->suppress & 1)) uiCheckFuncConst(ctx->window, row, nullptr);
    InvalidateRect(ctl, nullptr, TRUE);
    return 0;
  }
  // A palette change caused by this control itself is skipped, otherwise realising would set off
  // the next message. The answer is the number of entries that changed.
  if ((msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != ctl) || msg == WM_QUERYNEWPALETTE) {
    UINT n = RealizeIconPalette(ctx, row, ctl);
    if (n) InvalidateRect(ctl, nullptr, TRUE);
    return int(n);
  }
  if (code == UINT(PSN_APPLY) || code == UINT(PSN_RESET)) {
    // The old procedure is put back before its record is deleted. With the record gone, a later
    // activation runs InitIcon in full again.
    if (void *proc = uiTabGetCtlKeepDataX(2, ctx->window, row->controlId, 0)) {
      SetWindowLongPtrW(ctl, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
      uiTabDelCtlKeepDataX(2, ctx->window, row->controlId, 0);
    }
  }
  return 0;
}

// Draws and stores nothing; it only has the constraint state checked whenever the row is to be
// shown.
int uiCtDmy(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (uiKindShows(msg, lParam)) uiCtDmyConstCheck(ctx, row);
  return 0;
}
