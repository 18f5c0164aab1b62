// Up-down controls, track bars and scroll bars: a number moved between its
// setting's minimum and maximum.
#include <algorithm>
#include <cstdlib>

#include "core/kvlib.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "win/commctrl.h"

namespace {

// Lets the user change a numeric setting with an up-down, track bar or scroll bar. Stored reads
// the setting, Scale converts between stored and control units, and Commit passes the new number
// to uiKindSetValue. Each control gets its range when the page becomes active, and its position is
// set after that, from the stored value. The scroll bar works without Scale and shifts negative
// ranges up to zero instead.
LONG Stored(UiDmData *d) { return LONG(cdmDmConvertDWORD(d->type, d->value)); }

// Direction 2 goes from the stored value to the control, 1 from the control back. A scale of 0
// leaves the number unchanged.
LONG Scale(int direction, WORD id, LONG v, DWORD scale) {
  if (scale) uiCalcSetData(direction, id, 0, v, &v);
  return v;
}

int Commit(MsgInfo *ctx, const UiIdTbl *row, UiDmData *, LONG v) {
  // The detour through LONG_PTR keeps the sign: -1 stays -1 when a 64-bit value is cast back to
  // LONG.
  return uiKindSetValue(ctx, row, ULONG_PTR(LONG_PTR(v)));
}

// A greyed or hidden setting keeps its thumb where it is. Where uiCheckFuncConst answers false,
// the thumb may move.
bool Moves(MsgInfo *ctx, const UiIdTbl *row) {
  WORD action = 0;
  if (!uiCheckFuncConst(ctx->window, row, &action)) return true;
  return action != CNST_ACT_GREY && action != CNST_ACT_HIDE;
}

// ---- up-down --------------------------------------------------------------------------------

void SpinShow(MsgInfo *ctx, const UiIdTbl *row, HWND ctl, const UiSpinParam *p) {
  UiDmData *d = uiGetNowDmData(ctx->window, row);
  if (!d || !uiKindOffered(ctx, row)) return;
  SendMessageW(ctl, UDM_SETPOS, 0, MAKELPARAM(WORD(Scale(2, d->id, Stored(d), p->scale)), 0));
  uiCheckFuncConst(ctx->window, row, nullptr);
}

// Takes only the distance the up-down moved and adds it to the number in the edit field, so typed
// but uncommitted text counts. Only UI_SET_FAILED gives 1.
int SpinVscroll(MsgInfo *ctx, const UiIdTbl *row, HWND ctl, const UiSpinParam *p, WPARAM wParam) {
  // The partner is the edit row of the same setting, not the up-down itself.
  UiIdTbl probe = *row;
  // The search uses a copy of the row with the kind changed to 4, and the result is checked for
  // that kind as well.
  probe.kind = 4;
  const UiIdTbl *partner = uiGetSameControlTbl(ctx, ctx->window, &probe);
  UiDmData *d = uiGetNowDmData(ctx->window, row);
  if (!partner || !d || partner->kind != 4) return 0;
  HWND edit = uiKindControl(ctx, partner);
  if (!edit || (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY)) return 0;
  auto *ep = static_cast<const UiEditParam *>(partner->param);
  UiEditInfo *info = ep ? ep->info : nullptr;
  if (!info) return 0;
  auto *data = static_cast<UiEditData *>(uiTabGetCtlKeepDataX(0, ctx->window, partner->controlId, 0));
  // Marked busy while this code changes focus, text and value. The mark is cleared at the end, so
  // no return may be added in between.
  if (data) data->busy = 1;
  bool inches = (info->flags & UI_EDIT_MMINCH) && uiData_GetDspUnit(uiGetUiData(ctx->window));
  LONG minimum = 0, maximum = 0;
  uiGetMinMax(ctx, row, &minimum, &maximum);
  LONG current = Scale(2, d->id, Stored(d), p->scale);
  if (inches) current = kvlib_MMToInch(current);
  // The position arrives as 16 bits; SHORT restores the sign, so 0xFFFF is -1.
  LONG pos = SHORT(HIWORD(wParam));
  int r = 0;
  if (pos == current) {
    uiEditSetNowDataToControl(ctx, partner, info);
  } else {
    SetFocus(edit);
    LONG start = current;
    ULONG_PTR typed = 0;
    LPWSTR text = nullptr;
    if (uiEditGetInputData(ctx, partner, &typed, &text, info, 1) == 0) {
      LONG t = LONG(LONG_PTR(typed));
      LONG stored = Scale(1, d->id, inches ? kvlib_InchToMM(t) : t, p->scale);
      // The limits are in stored units, so the converted number is tested, but the typed one is
      // kept as the start. Typed text outside the limits is ignored.
      if (stored >= minimum && stored <= maximum) start = t;
    }
    free(text);
    // With 10 stored, 25 typed and the up-down moved to 11, the next number is 25 + (11 - 10) =
    // 26.
    LONG next = start + (pos - current);
    // Converted before it is clamped, because minimum and maximum are in stored units.
    LONG stored = std::clamp(Scale(1, d->id, inches ? kvlib_InchToMM(next) : next, p->scale), minimum, maximum);
    r = Commit(ctx, row, d, stored);
    // Up-down and edit field both go back to the stored value unless the new one was taken.
    if (r != UI_SET_STORED) {
      SpinShow(ctx, row, ctl, p);
      uiEditSetNowDataToControl(ctx, partner, info);
    }
  }
  if (data) data->busy = 0;
  return r == UI_SET_FAILED ? 1 : 0;
}

}  // namespace

int uiSpin(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  static const UiSpinParam kNone{0};
  auto *p = param ? static_cast<const UiSpinParam *>(param) : &kNone;
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl) return 0;
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    UiDmData *d = uiGetNowDmData(ctx->window, row);
    LONG minimum = 0, maximum = 0;
    // UDM_SETRANGE wants the maximum in the low word and the minimum in the high word, the reverse
    // of TBM_SETRANGE in uiSlider.
    if (d && uiGetMinMax(ctx, row, &minimum, &maximum))
      SendMessageW(ctl, UDM_SETRANGE, 0,
                   MAKELPARAM(WORD(Scale(2, d->id, maximum, p->scale)), WORD(Scale(2, d->id, minimum, p->scale))));
  }
  // The activation code above does not return, so the position can be set in the same call, after
  // the range.
  if (uiKindShows(msg, lParam)) {
    SpinShow(ctx, row, ctl, p);
    return 0;
  }
  if (msg == WM_VSCROLL) return SpinVscroll(ctx, row, ctl, p, wParam);
  return 0;
}

// ---- track bar ---------------------------------------------------------------------------------

int uiSlider(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  static const UiSliderParam kNone{0, 0, 0};
  auto *p = param ? static_cast<const UiSliderParam *>(param) : &kNone;
  HWND ctl = uiKindControl(ctx, row);
  UiDmData *d = ctl ? uiGetNowDmData(ctx->window, row) : nullptr;
  if (!d) return 0;
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    LONG minimum = 0, maximum = 0;
    // Here the minimum goes into the low word.
    if (uiGetMinMax(ctx, row, &minimum, &maximum))
      SendMessageW(ctl, TBM_SETRANGE, TRUE,
                   MAKELPARAM(WORD(Scale(2, d->id, minimum, p->scale)), WORD(Scale(2, d->id, maximum, p->scale))));
    SendMessageW(ctl, TBM_SETPAGESIZE, 0, p->page);
    if (p->tick) SendMessageW(ctl, TBM_SETTICFREQ, p->tick, 0);
  }
  if (uiKindShows(msg, lParam)) {
    if (uiKindOffered(ctx, row) && Moves(ctx, row)) SendMessageW(ctl, TBM_SETPOS, TRUE, Scale(2, d->id, Stored(d), p->scale));
    return 0;
  }
  if (msg != WM_HSCROLL && msg != WM_VSCROLL) return 0;
  WORD code = LOWORD(wParam);
  // Line steps and dragging are stored at once. Page steps give 1 here and are picked up by the
  // TB_ENDTRACK that follows.
  if (code != TB_LINEUP && code != TB_LINEDOWN && code != TB_THUMBTRACK && code != TB_ENDTRACK) return 1;
  // Asked from the control, because wParam carries a position only for the thumb codes.
  LONG pos = LONG(SendMessageW(ctl, TBM_GETPOS, 0, 0));
  int r = Commit(ctx, row, d, Scale(1, d->id, pos, p->scale));
  // Stored is read again after the commit, so the thumb returns to the value that still holds.
  if (r == UI_SET_REFUSED) SendMessageW(ctl, TBM_SETPOS, TRUE, Scale(2, d->id, Stored(d), p->scale));
  return 0;
}

// ---- scroll bar ---------------------------------------------------------------------------------

int uiScroll(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  static const UiScrollParam kNone{1, 1};
  auto *p = param ? static_cast<const UiScrollParam *>(param) : &kNone;
  HWND ctl = uiKindControl(ctx, row);
  UiDmData *d = ctl ? uiGetNowDmData(ctx->window, row) : nullptr;
  if (!d || d->id == 0xFFFF) return 0;
  if (uiKindShows(msg, lParam) && !uiKindOffered(ctx, row)) return 0;
  LONG minimum = 0, maximum = 0;
  if (!uiGetMinMax(ctx, row, &minimum, &maximum)) return 0;
  // A range of -50 to 50 gets a shift of 50 and becomes 0 to 100, so the value -10 sits at 40.
  // Without a negative minimum nothing is shifted.
  LONG shift = minimum < 0 ? -minimum : 0;
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) SetScrollRange(ctl, SB_CTL, minimum + shift, maximum + shift, FALSE);
  if (uiKindShows(msg, lParam)) {
    if (Moves(ctx, row)) SetScrollPos(ctl, SB_CTL, Stored(d) + shift, TRUE);
    return 0;
  }
  if (msg != WM_HSCROLL && msg != WM_VSCROLL) return 0;
  LONG v = Stored(d), step = p->page;
  // With direction 1, moving down raises the value; with any other direction all the codes below
  // are reversed.
  bool down = p->direction == 1;
  switch (LOWORD(wParam)) {
    case SB_BOTTOM: v = down ? maximum : minimum; break;
    case SB_TOP: v = down ? minimum : maximum; break;
    case SB_LINEDOWN: v += down ? 1 : -1; break;
    case SB_LINEUP: v += down ? -1 : 1; break;
    case SB_PAGEDOWN: v += down ? step : -step; break;
    case SB_PAGEUP: v += down ? -step : step; break;
    case SB_THUMBPOSITION:
    // Takes the shift off again: thumb position 40 with a shift of 50 is the value -10.
    case SB_THUMBTRACK: v = LONG(SHORT(HIWORD(wParam))) - shift; break;
    default: return 1;
  }
  // Steps may overshoot: 95 plus a page of 10 is cut to a maximum of 100.
  Commit(ctx, row, d, std::clamp(v, minimum, maximum));
  return 0;
}
