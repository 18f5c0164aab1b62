// Helpers that every control kind shares: the constraint display of a
// control, the changed-ID list, the picture list, show/hide by another
// control's value, and the millimetre/inch unit texts.
#include <cstdlib>
#include <cstring>

#include "core/kvlib.h"
#include "core/resstr.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "win/commctrl.h"
#include "win/host.h"

// Connects a settings dialog's rows to their controls: it resolves a row to a window, stores new
// values, and shows, greys, hides or labels controls to match the current setting, its constraint
// state and the display unit. Little is kept here. Values, constraint results, pictures and the
// changed-ID list are reached through the ui framework by dialog window, message context or
// setting ID. The row handlers combine their own display work with the framework's common kind
// function, and whether they do so before or after it matters. Pictures must be created before
// uiGetCommonIcon can find them, and destroyed once the page no longer draws them.
HWND uiKindControl(MsgInfo *ctx, const UiIdTbl *row) {
  if (!ctx || !ctx->window || !row || row->controlId == UI_NONE) return nullptr;
  return GetDlgItem(ctx->window, int(row->controlId));
}

// Without a context or current data for the row, the answer is UI_SET_FAILED and nothing is
// touched.
int uiKindSetValue(MsgInfo *ctx, const UiIdTbl *row, ULONG_PTR value) {
  UiDmData *d = ctx ? uiGetNowDmData(ctx->window, row) : nullptr;
  if (!d) return UI_SET_FAILED;
  WORD *changed = nullptr;
  int r = uiSetRightData(ctx, d, &value, &changed);
  // The changed-ID list has one owner at a time. After a store it goes along with the redisplay
  // request and must not be freed here; with any other answer it is released here, where a null
  // list is harmless.
  if (r == UI_SET_STORED)
    uiSetUpDateMsgInfo(ctx, 1, changed, row);
  else
    free(changed);
  return r;
}

UINT uiKindNotifyCode(UINT msg, LPARAM lParam) {
  return msg == WM_NOTIFY && lParam ? reinterpret_cast<const NMHDR *>(lParam)->code : 0;
}

bool uiKindShows(UINT msg, LPARAM lParam) {
  return msg == UIM_UPDATEDISPLAY || uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE);
}

// Needs a valid ctx, which is dereferenced unchecked. A refusal also greys the control, and
// nothing here enables it again, so that is left to a later display update.
bool uiKindOffered(MsgInfo *ctx, const UiIdTbl *row) {
  if (uiTab_GetNowFuncID(ctx->window, row) >= 0x9000 || uiGetNowSelInfo(ctx->window, row)) return true;
  EnableWindow(uiKindControl(ctx, row), FALSE);
  return false;
}

int uiKindRunCommon(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  UI_ROWFUNC k = uiGetCommonFuncPtr(ctx);
  return k ? k(ctx, msg, wParam, lParam, row, param) : 0;
}

bool uiKindChanged(MsgInfo *ctx, LPARAM lParam, WORD id) {
  // A list in lParam is decisive even when empty: if its first word is 0 the answer is false, and
  // the framework's own list is consulted only when lParam is null.
  if (auto *ids = reinterpret_cast<const WORD *>(lParam)) {
    for (; *ids; ++ids)
      if (*ids == id) return true;
    return false;
  }
  return uiSearchChangedId(ctx, id) != 0;
}

// An icon drawn the way the system draws one: its mask ANDed onto the
// background, then its colours XORed over it.
void uiKindDrawIcon(HDC hdc, int x, int y, HICON icon) {
  // GetIconInfo hands out new copies of the mask and colour bitmaps, which the caller must delete.
  // That is why both are released at the end, even if the DC or the size query failed.
  ICONINFO ii{};
  if (!icon || !GetIconInfo(icon, &ii)) return;
  HDC mem = CreateCompatibleDC(hdc);
  BITMAP bm{};
  if (mem && ii.hbmMask && GetObjectW(ii.hbmMask, sizeof bm, &bm)) {
    // An icon without a colour bitmap keeps both masks in one bitmap of double height, the AND
    // half above the XOR half. A mask of 32 by 64 therefore gives h = 32, and the second blit
    // reads from row 32 down.
    int w = bm.bmWidth, h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    HGDIOBJ old = SelectObject(mem, ii.hbmMask);
    BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCAND);
    if (ii.hbmColor) {
      SelectObject(mem, ii.hbmColor);
      BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCINVERT);
    } else {
      BitBlt(hdc, x, y, w, h, mem, 0, h, SRCINVERT);
    }
    // The DC's first bitmap goes back in before the clean-up, because a bitmap still selected into
    // a DC cannot be deleted.
    SelectObject(mem, old);
  }
  if (mem) DeleteDC(mem);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
}

// ---- constraint display ------------------------------------------------------------------

int uiUpdateDisplayByConstAction(HWND window, WORD action) {
  if (!window) return 0;
  switch (action) {
    case CNST_ACT_GREY:
    case CNST_ACT_GREYSHOWN:
      ShowWindow(window, SW_SHOW);
      EnableWindow(window, FALSE);
      break;
    case CNST_ACT_HIDE:
      EnableWindow(window, FALSE);
      ShowWindow(window, SW_HIDE);
      break;
    default:
      ShowWindow(window, SW_SHOW);
      EnableWindow(window, TRUE);
      break;
  }
  return 1;
}

int uiUpdateDisplayByConstActionForEdit(HWND dialog, DWORD controlId, WORD action) {
  HWND w = dialog ? GetDlgItem(dialog, int(controlId)) : nullptr;
  if (!w) return 0;
  // The read-only style survives enabling, disabling and hiding. Every branch therefore sets it
  // explicitly, or a control that was once read-only would stay so after its constraint is gone.
  auto readOnly = [&](BOOL on) { SendDlgItemMessageW(dialog, int(controlId), EM_SETREADONLY, WPARAM(on), 0); };
  switch (action) {
    case CNST_ACT_GREY:
      ShowWindow(w, SW_SHOW);
      readOnly(FALSE);
      EnableWindow(w, FALSE);
      break;
    case CNST_ACT_HIDE:
      readOnly(FALSE);
      EnableWindow(w, FALSE);
      ShowWindow(w, SW_HIDE);
      break;
    case CNST_ACT_READONLY:
      ShowWindow(w, SW_SHOW);
      EnableWindow(w, TRUE);
      readOnly(TRUE);
      break;
    default:  // 15 too: an edit stays writable
      ShowWindow(w, SW_SHOW);
      EnableWindow(w, TRUE);
      readOnly(FALSE);
      break;
  }
  return 1;
}

// Applies the constraint state the framework already holds for the row, whereas uiCtDmyConstCheck
// computes a new one. *action is written only when such a state was found, so callers should
// initialise it. The answer is 1 even if the dialog lacks the control.
int uiCheckFuncConst(HWND dialog, const UiIdTbl *row, WORD *action) {
  if (!dialog || !row || row->controlId == UI_NONE) return 0;
  WORD a = 0;
  if (!uiGetNowFuncConst(dialog, row, &a, nullptr)) return 0;
  if (action) *action = a;
  // Rows of kind 4 take the edit variant, the only one that can show a value as read-only.
  if (row->kind == 4)
    uiUpdateDisplayByConstActionForEdit(dialog, row->controlId, a);
  else
    uiUpdateDisplayByConstAction(GetDlgItem(dialog, int(row->controlId)), a);
  return 1;
}

int uiCtDmyConstCheck(MsgInfo *ctx, const UiIdTbl *row) {
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl || !ctx->tbl || !ctx->tbl->ui) return 0;
  WORD id = uiTab_GetNowFuncID(ctx->window, row);
  if (!id) return 0;
  // Current data is optional here: without it the evaluation runs with type 0 instead of giving
  // up.
  UiDmData *d = uiGetNowDmData(ctx->window, row);
  ConstData *state = const_AllocConstData();
  if (!state) return 0;
  WORD r = const_UpdateConstDataX(CNST_MODE_DISPLAY, ctx->tbl->ui->printer, ctx->model, ctx->devmode,
                                  ctx->printerData, nullptr, id, d ? d->type : WORD(0), nullptr, state, nullptr, 1);
  // The action is copied out first because the state block is freed before the result is examined.
  // A non-zero result then leaves the control as it was.
  WORD action = state->action;
  const_FreeConstData(state);
  if (r != 0) return 0;
  // A read-only sheet shows every restriction as plain grey.
  if (!ctx->mayChange && action != CNST_ACT_NONE && action != CNST_ACT_HIDE) action = CNST_ACT_GREY;
  return uiUpdateDisplayByConstAction(ctl, action);
}

// ---- changed-ID list ---------------------------------------------------------------------

int uiAddChangedId(MsgInfo *ctx, const WORD *ids, DWORD count) {
  if (!ctx || (count && !ids)) return 0;
  const WORD *old = uiGetChangedID(ctx);
  size_t n = 0;
  while (old && old[n]) ++n;
  // The extra word is the terminator, already zero from calloc. Two old IDs and one new one take 2
  // + 1 + 1 = 4 words.
  auto *list = static_cast<WORD *>(calloc(n + count + 1, sizeof(WORD)));
  if (!list) return 0;
  if (n) memcpy(list, old, n * sizeof(WORD));
  if (count) memcpy(list + n, ids, count * sizeof(WORD));
  // The new list is installed before the old one is freed, so the context does not point at
  // released memory in between.
  uiSetChangedID(ctx, list);
  free(const_cast<WORD *>(old));
  return 1;
}

// ---- picture list ------------------------------------------------------------------------

int uiCreatePicList(MsgInfo *ctx, const DWORD *bitmapIds, const DWORD *iconIds) {
  if (!ctx || !ctx->window) return 0;
  int result = 1;
  HMODULE res = resource_get_hInstance_forBitmap();
  for (const DWORD *id = bitmapIds; id && *id != UI_PICEND; ++id) {
    HBITMAP bmp = LoadBitmapW(res, reinterpret_cast<LPCWSTR>(ULONG_PTR(*id)));
    if (!bmp) return 0;
    auto *holder = static_cast<HBITMAP *>(calloc(1, sizeof(HBITMAP)));
    if (!holder) {
      DeleteObject(bmp);
      return 0;
    }
    *holder = bmp;
    int r = uiTabAddCtlKeepDataX(1, ctx->window, *id, 0, holder);
    // Any non-zero answer means the holder was not taken over, so bitmap and holder are released
    // here. Only -1 ends the whole run; other answers go on to the next ID.
    if (r != 0) {
      DeleteObject(bmp);
      free(holder);
      if (r == -1) return 0;
    }
  }
  for (const DWORD *id = iconIds; id && *id != UI_PICEND; ++id) {
    HICON icon = LoadIconW(res, reinterpret_cast<LPCWSTR>(ULONG_PTR(*id)));
    auto *holder = static_cast<HICON *>(calloc(1, sizeof(HICON)));
    if (!holder) {
      if (icon) DestroyIcon(icon);
      return 0;
    }
    *holder = icon;
    int r = uiTabAddCtlKeepDataX(2, ctx->window, *id, 0, holder);
    if (r == 2) {
      if (icon) DestroyIcon(icon);
      free(holder);
      continue;
    }
    if (r == -1) {
      if (icon) DestroyIcon(icon);
      free(holder);
      return 0;
    }
    // Unlike a bitmap, an icon that fails to load does not stop the loop. Its holder is filed with
    // a null handle, uiGetCommonIcon later returns null for it, and the overall answer becomes 0.
    if (!icon) result = 0;
  }
  return result;
}

int uiDestroyPicList(MsgInfo *ctx, const DWORD *bitmapIds, const DWORD *iconIds) {
  if (!ctx || !ctx->window) return 1;
  for (int cls = 1; cls <= 2; ++cls) {
    for (const DWORD *id = cls == 1 ? bitmapIds : iconIds; id && *id != UI_PICEND; ++id) {
      void *holder = uiTabGetCtlKeepDataX(cls, ctx->window, *id, 0);
      // IDs without a holder are passed over, which covers pictures that were never filed.
      if (!holder) continue;
      if (cls == 1) {
        HGDIOBJ bmp = *static_cast<HGDIOBJ *>(holder);
        if (bmp) DeleteObject(bmp);
      } else if (HICON icon = *static_cast<HICON *>(holder)) {
        DestroyIcon(icon);
      }
      free(holder);
      uiTabDelCtlKeepDataX(cls, ctx->window, *id, 0);
    }
  }
  return 1;
}

// The handle still belongs to the picture list: callers may draw with it but must not destroy it,
// and it is invalid after uiDestroyPicList. Null means an unknown ID or an icon that did not load.
HICON uiGetCommonIcon(MsgInfo *ctx, DWORD iconId) {
  if (!ctx) return nullptr;
  auto *holder = static_cast<HICON *>(uiTabGetCtlKeepDataX(2, ctx->window, iconId, 0));
  return holder ? *holder : nullptr;
}

// ---- show by another control's value -----------------------------------------------------

int uiShowWindow(MsgInfo *ctx, HWND dialog, const UiIdTbl *row, const UiShowByValue *record) {
  if (!ctx || !dialog || !row || !record) return 0;
  const UiIdTbl *gov = uiSameIdTbl(dialog, ctx->number, record->controlId);
  if (!gov) return 0;
  // With no current data for the governing row, the controls are shown.
  bool show = true;
  UiDmData *d = uiGetNowDmData(dialog, gov);
  if (d) {
    // The setting ID must match first; the value counts only when compare is 1. With compare 0, a
    // matching ID is enough whatever its value.
    show = d->id == record->id;
    if (show && record->compare == 1) {
      ULONG_PTR want = record->value;
      show = cdmCompare(d->type, &d->value, &want) == 0;
    }
  }
  auto apply = [&](DWORD controlId) {
    HWND w = GetDlgItem(dialog, int(controlId));
    if (!w) return;
    ShowWindow(w, show ? SW_SHOW : SW_HIDE);
    EnableWindow(w, show ? TRUE : FALSE);
  };
  apply(row->controlId);
  if (record->second != UI_NONE) apply(record->second);
  return 1;
}

// ---- millimetres and inches ----------------------------------------------------------------

int uiMmInchUpdateUnitTxt(HWND dialog, WORD unit, const DWORD *ids) {
  if (!dialog || !ids) return 0;
  WCHAR text[33] = {};
  // Any non-zero unit selects the inch text, 461. The text is loaded before the loop, so a failed
  // load leaves every label unchanged.
  if (LoadStringW(resource_get_hInstance(), unit ? 461 : 460, text, 33) <= 0) return 0;
  for (const DWORD *id = ids; *id; ++id) SetDlgItemTextW(dialog, int(*id), text);
  return 1;
}

namespace {
bool ShowsValue(UINT msg, LPARAM lParam) {
  return msg == UIM_UPDATEDISPLAY || uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE);
}
UiData *SheetOf(MsgInfo *ctx) { return ctx && ctx->tbl ? ctx->tbl->ui : nullptr; }
int Chain(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  UI_ROWFUNC fn = uiGetCommonFuncPtr(ctx);
  return fn ? fn(ctx, msg, wParam, lParam, row, param) : 0;
}
}  // namespace

int uiMmInchUnitTxtCtr(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                       const void *param) {
  if (!ctx || !row) return 0;
  if (ShowsValue(msg, lParam)) {
    // The update takes a zero-ended list, so the row's single control is wrapped in one.
    const DWORD ids[2] = {row->controlId, 0};
    uiMmInchUpdateUnitTxt(ctx->window, uiData_GetDspUnit(SheetOf(ctx)), ids);
  }
  return Chain(ctx, msg, wParam, lParam, row, param);
}

int uiMmInchUnitRadioCtr(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param) {
  if (!ctx || !row) return 0;
  // The common function runs first, so that the check marks set below from the display unit have
  // the last word over whatever it did to the buttons.
  int r = Chain(ctx, msg, wParam, lParam, row, param);
  // The radio kind's own pair: millimetres first, inches last.
  auto *p = static_cast<const UiRadioParam *>(param);
  UiData *ui = SheetOf(ctx);
  if (!p || !p->controlIds || p->count < 2 || !ui) return r;
  // Only the first and last entries are used. With a count of 3 these are indexes 0 and 2, and the
  // middle button is not touched here.
  const DWORD mm = p->controlIds[0], inch = p->controlIds[p->count - 1];
  if (ShowsValue(msg, lParam)) {
    WORD unit = uiData_GetDspUnit(ui);
    CheckDlgButton(ctx->window, int(mm), unit ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(ctx->window, int(inch), unit ? BST_CHECKED : BST_UNCHECKED);
  } else if (msg == WM_COMMAND) {
    // The low word of wParam is the ID of the control that sent the command; any ID other than the
    // inch button's selects millimetres. The unit is stored before the redisplay is requested, so
    // that rows redrawn by it read the new unit.
    uiData_SetDspUnit(ui, LOWORD(wParam) == inch ? 1 : 0);
    uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
  }
  return r;
}

// Formats the range in the display unit. The limits come in as millimetre-based values and are
// converted only for a non-zero unit; the answer is 0 without a dialog or a usable buffer.
int uiMakeMMInchLimitTxt(HWND dialog, DWORD, WORD id, LONG minimum, LONG maximum, WORD unit, LPWSTR text, int cch) {
  if (!dialog || !text || cch <= 0) return 0;
  if (unit) {
    minimum = uiMMToInchByDdmId(minimum, id);
    maximum = uiMMToInchByDdmId(maximum, id);
  }
  DWORD units[2] = {0, 0};
  // For user-defined paper sizes with a non-zero second unit value, both limits are rounded to the
  // nearest ten: 2794 becomes 2799 / 10 * 10 = 2790, and 2795 becomes 2800. This follows the
  // conversion, so it acts on the numbers that will be shown.
  if (kvLib_IsUsrDefPapSizeDdmId(id) && uiCom_GetPaperSizeUnit(uiGetUiData(dialog), units) && units[1]) {
    minimum = (minimum + 5) / 10 * 10;
    maximum = (maximum + 5) / 10 * 10;
  }
  int decimals = 0;
  uiGetMmInchDotPos(id, unit, &decimals);
  return uiCom_MakeMmInchRangeString(resource_get_hInstance(), minimum, maximum, decimals, unit, text, cch) ? 1 : 0;
}

int uiMMInchLimitTxtCtr(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                        const void *param) {
  if (!ctx || !row) return 0;
  HWND ctl = uiKindControl(ctx, row);
  // A row without items has no setting ID to ask about, so its text is left alone and only the
  // common function runs.
  if (ctl && row->items && ShowsValue(msg, lParam)) {
    LONG minimum = 0, maximum = 0;
    WORD id = row->items[0].id;
    if (uiGetMinMax(ctx, row, &minimum, &maximum)) {
      // Each limit goes in by value and its converted result overwrites the same variable, so the
      // text below is built from converted limits.
      uiCalcSetData(2, id, 0, minimum, &minimum);
      uiCalcSetData(2, id, 0, maximum, &maximum);
      WCHAR range[129] = {}, title[257] = {};
      // The caption is replaced only when both the range and the full title could be built;
      // otherwise the control keeps its earlier text.
      if (uiMakeMMInchLimitTxt(ctx->window, row->controlId, id, minimum, maximum, uiData_GetDspUnit(SheetOf(ctx)),
                               range, 129) &&
          uiDspCom_MakeDDDTitle(ctx->window, title, 257, id, row->nameId, 466, range))
        SetWindowTextW(ctl, title);
    }
  }
  return Chain(ctx, msg, wParam, lParam, row, param);
}

// ---- tool tips -----------------------------------------------------------------------------

HWND uiTltp_InitToolTip(HWND parent, DWORD maxWidth) {
  if (!parent) return nullptr;
  // The system's default position and size.
  const int deflt = int(0x80000000u);
  HWND tips = CreateWindowExW(0, u"tooltips_class32", nullptr, TTS_ALWAYSTIP, deflt, deflt, deflt, deflt, parent, nullptr,
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  // Setting a maximum width is also what lets a tip break into several lines, so a maxWidth of 0
  // leaves tips on a single line.
  if (tips && maxWidth) SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, LPARAM(maxWidth));
  return tips;
}

namespace {
// Fills the record shared by all tool messages. The tip window recognises a tool by owner and id
// together, so later updates must pass the same pair that uiTltp_AddTool was given.
TOOLINFOW Tool(UINT flags, HWND owner, UINT_PTR id, LPWSTR text) {
  TOOLINFOW ti{};
  // The control uses this size to tell which layout of the structure it was given, so it must be
  // set before any message is sent.
  ti.cbSize = sizeof ti;
  ti.uFlags = flags;
  ti.hwnd = owner;
  ti.uId = id;
  ti.hinst = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)) : nullptr;
  ti.lpszText = text;
  return ti;
}
}  // namespace

int uiTltp_AddTool(HWND tips, UINT flags, HWND owner, UINT_PTR id, LPWSTR text) {
  if (!tips || !text) return 0;
  TOOLINFOW ti = Tool(flags, owner, id, text);
  return SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) ? 1 : 0;
}

// The message reports no result, so 1 means only that it was sent, not that the tool exists.
int uiTltp_UpdateText(HWND tips, UINT flags, HWND owner, UINT_PTR id, LPWSTR text) {
  if (!tips || !text) return 0;
  TOOLINFOW ti = Tool(flags, owner, id, text);
  SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  return 1;
}

// Gives a tool its area within the owner, in client coordinates. A tool added as an area starts
// with an empty rectangle, because Tool zeroes it.
int uiTltp_NewToolRect(HWND tips, HWND owner, UINT_PTR id, const RECT *rect) {
  if (!tips || !rect) return 0;
  TOOLINFOW ti = Tool(0, owner, id, nullptr);
  ti.rect = *rect;
  SendMessageW(tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
  return 1;
}

// ---- tables of a page ----------------------------------------------------------------------

int uiStaticTextReMakeResIdTbl(const UiStaticTextParam *param, DWORD stringId, UiStaticTextParam **copy) {
  if (!copy) return 0;
  *copy = nullptr;
  if (!param || LOWORD(param->type) != 2) return 0;
  auto *c = static_cast<UiStaticTextParam *>(calloc(1, sizeof(UiStaticTextParam)));
  if (!c) return 0;
  // The whole type is copied, so its high word, which the check above ignores, is kept.
  c->type = param->type;
  c->value = stringId;
  *copy = c;
  return 1;
}

int uiSelectinfoReMake(HWND dialog, DWORD, WORD id) {
  LParamTbl *t = uiTabGetUiLParamTblPtr(dialog);
  if (!t || !t->ui || !t->ui->model) return 0;
  // Both tables for the ID are dropped before rebuilding, so a later failure leaves the setting
  // with neither rather than with its former ones.
  uiTabFreeSelInfoByAppointDdmId(dialog, id);
  uiTabFreeConstInfoByAppointDdmId(dialog, id);
  UiSelInfo *si = nullptr;
  if (uiTabSelInfoMakeTbl(dialog, resource_get_hInstance(), t->ui->model, id, 0, 0, &si) != 0 || !si) {
    uiTabFreeSelInfoByAppointDdmId(dialog, id);
    return 0;
  }
  // The constraint table is sized from the item count of the new selection table, so it has to be
  // made second. If that fails, the selection table is removed too, so that the two exist only as
  // a pair.
  if (uiTabConstInfoMake(dialog, id, DWORD(cdmGetSelectItemNum(si->info))) != 0) {
    uiTabFreeSelInfoByAppointDdmId(dialog, id);
    return 0;
  }
  return 1;
}
