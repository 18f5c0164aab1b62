// The full-scale printing page: the user's own margins per paper. Its
// helpers turn the margin store's records into side order, pick the
// orientation icons and write the margin limits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "core/resstr.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"
#include "win/commctrl.h"

namespace {

// Lets the user edit four margins per paper, checks them and stores them on apply.
// uiImageableAreaInfo builds one FllInfo per UiData at initialisation, holding the limits and both
// the model's and the user's margins. The edit and spin handlers check a new value and keep the
// side's setting and the user's rectangle equal. Rectangles here are in side order and are
// converted where the margin store or model is read or written. The dialog procedure applies first
// and only then lets the default processing drop the FllInfo.
struct SpaceIcon {
  DWORD controlId;
  WORD portrait, landscape;
};
constexpr SpaceIcon kSpaceIcons[] = {{1661, 876, 900}, {1662, 882, 881}, {1663, 884, 883}, {1664, 880, 879}};

}  // namespace

// The store keeps (top, bottom, right, left); a rectangle is (left, top, right, bottom).
void uiFll_StoreToRect(const LONG store[4], LONG rect[4]) {
  // A stored {10, 20, 30, 40} becomes left 40, top 10, right 30, bottom 20. The two arrays must
  // not be the same one, as each side is written while others are still to be read.
  rect[UI_SIDE_LEFT] = store[3];
  rect[UI_SIDE_TOP] = store[0];
  rect[UI_SIDE_RIGHT] = store[2];
  rect[UI_SIDE_BOTTOM] = store[1];
}

// The exact inverse of uiFll_StoreToRect; the two have to be changed together.
void uiFll_RectToStore(const LONG rect[4], LONG store[4]) {
  store[0] = rect[UI_SIDE_TOP];
  store[1] = rect[UI_SIDE_BOTTOM];
  store[2] = rect[UI_SIDE_RIGHT];
  store[3] = rect[UI_SIDE_LEFT];
}

// The ids do not run in the rectangle's order: right, 0x0722, comes before top, 0x0723. An id that
// is no margin gives -1, which must not be used as an index.
int uiFll_SideOfSetting(WORD id) {
  switch (id) {
    case 0x0721: return UI_SIDE_LEFT;
    case 0x0723: return UI_SIDE_TOP;
    case 0x0722: return UI_SIDE_RIGHT;
    case 0x0724: return UI_SIDE_BOTTOM;
    default: return -1;
  }
}

// 0 means no icon, for an unknown control as well as for an orientation other than 1 or 2. Control
// 1662 gives 882 for orientation 1 and 881 for 2.
WORD uiFll_GetSpaceIconID(DWORD controlId, WORD orientation) {
  if (orientation != 1 && orientation != 2) return 0;
  for (const SpaceIcon &s : kSpaceIcons)
    if (s.controlId == controlId) return orientation == 1 ? s.portrait : s.landscape;
  return 0;
}

int uiFll_FormatLimit(LPWSTR out, int cch, LONG value, int decimals) {
  if (!out || cch <= 0) return 0;
  // Cleared first, so a text that does not fit leaves an empty string and not part of a number.
  out[0] = 0;
  char buf[48];
  if (decimals <= 0) {
    snprintf(buf, sizeof buf, "%ld", long(value));
  } else {
    // The value is a whole number of tenths or hundredths: 1234 with two decimals is 12.34. More
    // than two decimals are treated as two.
    long div = decimals == 1 ? 10 : 100;
    // The sign is printed apart, because the division would lose it for small values: -5 with one
    // decimal has the whole part 0 and must read -0.5.
    long v = value < 0 ? -long(value) : long(value);
    snprintf(buf, sizeof buf, decimals == 1 ? "%s%ld.%01ld" : "%s%ld.%02ld", value < 0 ? "-" : "", v / div, v % div);
  }
  size_t n = strlen(buf);
  if (n + 1 > size_t(cch)) return 0;
  // Runs up to and including n, so the terminator is copied too.
  for (size_t i = 0; i <= n; ++i) out[i] = WCHAR(static_cast<unsigned char>(buf[i]));
  return 1;
}

// ---- the page ----------------------------------------------------------------------------------

namespace {

constexpr WORD kOrientation = 0x0007, kPaper = 0x0008, kUseOwn = 0x0183, kZeroMargins = 0x017F, kEditPaper = 0x0720;
constexpr DWORD kPaperList = 1361;
const DWORD kUnitTexts[] = {1668, 1678, 1683, 1688, 0};

// rect is in side order, indexed by UI_SIDE_ values, and not in the store's order.
struct PaperMargins {
  WORD paper;
  LONG rect[4];
};
// What the page knows of the margins, from its initialisation to its apply or reset.
struct FllInfo {
  // Remembers the press of the default button until apply, where the stored margins are then
  // deleted.
  DWORD defaultsPressed = 0;
  LONG minRect[4] = {}, maxRect[4] = {}, defRect[4] = {}, zeroRect[4] = {};
  std::vector<PaperMargins> model;  // the model's defaults per paper
  std::vector<PaperMargins> user;   // the user's, in the paper list's order
  std::u16string key;               // printer-information string 30
};
// Owns its FllInfo objects. An entry goes at apply, reset or destruction of the page, or when
// initialisation runs again for the same UiData.
std::map<UiData *, FllInfo *> g_info;

// Null for a context without its table; InfoOf then finds nothing, as InitInfo never files an
// entry under null.
UiData *UiOf(MsgInfo *ctx) { return ctx && ctx->tbl ? ctx->tbl->ui : nullptr; }
FllInfo *InfoOf(MsgInfo *ctx) {
  auto it = g_info.find(UiOf(ctx));
  return it == g_info.end() ? nullptr : it->second;
}
// Takes the entry out of the map along with the object, so calling it again for the same UiData
// does nothing.
void FreeInfo(UiData *ui) {
  auto it = g_info.find(ui);
  if (it == g_info.end()) return;
  delete it->second;
  g_info.erase(it);
}

// Signed types are taken straight from the cell so that negative values survive; the others go
// through the type conversion. A failed read gives the fallback, so the caller chooses what a
// missing setting means.
LONG Read(MsgInfo *ctx, WORD id, LONG fallback) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, ctx->devmode, ctx->printerData, &type, &size, &cell) != 0) return fallback;
  return type == DDM_TYPE_LONG || type == DDM_TYPE_SHORT ? LONG(LONG_PTR(cell)) : LONG(cdmDmConvertDWORD(type, cell));
}
bool Write(MsgInfo *ctx, WORD id, LONG v) {
  return ddm_SetValue(id, ctx->devmode, ctx->printerData, DDM_TYPE_LONG, sizeof v, &v) == 0;
}

// The pointer leads into the vector and would be lost if it grew. Both lists are filled in
// InitInfo before the FllInfo can be found, and keep their length from then on.
PaperMargins *Find(std::vector<PaperMargins> &list, WORD paper) {
  for (PaperMargins &p : list)
    if (p.paper == paper) return &p;
  return nullptr;
}

// The model's default margins of a paper, in side order for the orientation.
bool ModelMargins(PFINFO model, WORD paper, WORD orientation, LONG rect[4]) {
  WORD kind = 0, err = 0;
  ULONG_PTR v = paper;
  DDD_PAPER_REC *rec = cdddGetPaperSizeInfo(model, kPaper, &v, &kind, &err);
  if (!rec) return false;
  // Put into the store's order (top, bottom, right, left) by hand, because the translation and
  // uiFll_StoreToRect both work on that order.
  LONG stored[4] = {rec->marginLT.y, rec->marginRB.y, rec->marginRB.x, rec->marginLT.x};
  cdddGetPaperSizeInfoFree(rec);
  LONG ui[4] = {};
  if (PpMgn_TranslateMargin(2, orientation, stored, ui) != PPMGN_OK) return false;
  uiFll_StoreToRect(ui, rect);
  return true;
}

// The FllInfo is entered in the map only when complete. A failure for one paper rejects it as a
// whole, and the handlers then find none.
bool InitInfo(MsgInfo *ctx, const UiIdTbl *row) {
  UiData *ui = UiOf(ctx);
  if (!ui || !ctx->model || !ctx->devmode) return false;
  FreeInfo(ui);
  auto *info = new (std::nothrow) FllInfo;
  if (!info) return false;
  WORD orientation = WORD(Read(ctx, kOrientation, 1));
  // The papers of the list; a model without its own list edits those of the paper size.
  SELECT_ITEM_INFO *list = uiTabGetSelInfoTblPtr(ctx, kEditPaper);
  if (!list) list = uiTabGetSelInfoTblPtr(ctx, kPaper);
  // The row of control 1666 supplies the limits for all four sides.
  const UiIdTbl *left = uiSameIdTbl(ctx->window, ctx->number, 1666);
  LONG lo = 0, hi = 0;
  bool ok = list && left && uiGetMinMax(ctx, left, &lo, &hi);
  LONG def[4] = {};
  ok = ok && PpMgn_GetDefaultUiMargin(def, orientation) == PPMGN_OK;
  if (ok) {
    for (int s = 0; s < 4; ++s) info->minRect[s] = lo, info->maxRect[s] = hi;
    uiFll_StoreToRect(def, info->defRect);
    if (ui->driverKey) info->key = ui->driverKey;
    // Both vectors get one entry per list item in the same order; uiFll_PaperList relies on this
    // when it uses an index into user as a list line.
    for (LONG i = 0; ok && i < list->count; ++i) {
      PaperMargins m{WORD(list->items[i].value), {}};
      ok = ModelMargins(ctx->model, m.paper, orientation, m.rect);
      if (ok) info->model.push_back(m);
      LONG stored[4] = {};
      PaperMargins u{m.paper, {}};
      ok = ok && PpMgn_GetUiMargin_Priority(ui->printer, u.paper, stored, info->key.c_str(), orientation) == PPMGN_OK;
      if (ok) {
        uiFll_StoreToRect(stored, u.rect);
        info->user.push_back(u);
      }
    }
  }
  (void)row;
  if (!ok) {
    delete info;
    return false;
  }
  // A plain assignment would leak an older object, which is why FreeInfo ran at the start.
  g_info[ui] = info;
  return true;
}

void UnitTexts(MsgInfo *ctx) { uiMmInchUpdateUnitTxt(ctx->window, uiData_GetDspUnit(UiOf(ctx)), kUnitTexts); }

// 0 when the row has no setting; uiFll_SideOfSetting turns that into -1.
WORD SideSetting(const UiIdTbl *row) { return row && row->itemCount ? row->items[0].id : 0; }

// The entry of the paper being edited, or null if that paper is not among those listed.
PaperMargins *CurrentUser(MsgInfo *ctx, FllInfo *info) {
  return info ? Find(info->user, WORD(Read(ctx, kEditPaper, 0))) : nullptr;
}

// The paper's user rectangle follows the row's setting.
void Refresh(MsgInfo *ctx, FllInfo *info, const UiIdTbl *row) {
  // A failed read falls back to the value already held, so it changes nothing.
  int side = uiFll_SideOfSetting(SideSetting(row));
  PaperMargins *p = CurrentUser(ctx, info);
  if (p && side >= 0) p->rect[side] = Read(ctx, SideSetting(row), p->rect[side]);
}

// 1 fits; -2 out of the side's range; -1 leaves the imageable area.
int local_MgnEdtCheckRange(MsgInfo *ctx, FllInfo *info, PaperMargins *p, int side, LONG value) {
  // Both limits are allowed values. This simple test comes first; the imageable area is asked only
  // for a value within range.
  if (value < info->minRect[side] || value > info->maxRect[side]) return -2;
  CNST_ENV env{ctx->model, ctx->devmode, ctx->printerData};
  UiData *ui = UiOf(ctx);
  // p->rect still holds the old margins here; the new value of the one side is passed beside them,
  // so a refusal has nothing to undo.
  if (uiCnstIA_UICheckImageableArea(ui ? ui->printer : nullptr, &env, p->rect, p->paper, WORD(side), value, 0) == -1)
    return -1;
  return 1;
}

void RangeMessage(MsgInfo *ctx, const UiIdTbl *row, FllInfo *info, int side, UiEditInfo *einfo) {
  WORD unit = uiData_GetDspUnit(UiOf(ctx));
  int decimals = 0;
  uiGetMmInchDotPos(SideSetting(row), unit, &decimals);
  LONG lo = info->minRect[side], hi = info->maxRect[side];
  // The limits are converted to the unit on display, so the message speaks in the same numbers as
  // the field.
  if (unit) {
    uiEdit_ChangeMMorInch(ctx->window, 2, SideSetting(row), DDM_TYPE_LONG, lo, &lo, einfo);
    uiEdit_ChangeMMorInch(ctx->window, 2, SideSetting(row), DDM_TYPE_LONG, hi, &hi, einfo);
  }
  WCHAR a[32] = {}, b[32] = {};
  uiFll_FormatLimit(a, 32, lo, decimals);
  uiFll_FormatLimit(b, 32, hi, decimals);
  LPCWSTR name = uiGetPosFuncName(ctx->window, row, uiTabGetDspPos(ctx->window, row));
  LPWSTR text = nullptr;
  if (uiMakeMsg(nullptr, &text, 1022, 700, "sss", name ? name : u"", a, b) && text)
    uiMsgWindow(ctx->window, 265, nullptr, MB_ICONWARNING | MB_OK, UI_NONE, text);
  free(text);
}

// 0 valid, 1 invalid (the page or OK is refused).
int local_MgnEdtKillFocus(MsgInfo *ctx, FllInfo *info, const UiIdTbl *row, UiEditInfo *einfo) {
  HWND edit = GetDlgItem(ctx->window, int(row->controlId));
  // A field that is missing or disabled cannot hold bad input and must not keep the user on the
  // page.
  if (!edit || !IsWindowEnabled(edit)) return 0;
  ULONG_PTR raw = 0;
  LPWSTR text = nullptr;
  int got = uiEditGetInputData(ctx, row, &raw, &text, einfo, 1);
  free(text);
  LONG value = LONG(LONG_PTR(raw));
  int side = uiFll_SideOfSetting(SideSetting(row));
  PaperMargins *p = CurrentUser(ctx, info);
  if (!p || side < 0) return 1;
  // A margin left as shown keeps its stored value: inches shown with two
  // decimals would otherwise move it by the rounding.
  LONG shown = 0;
  if (got != 0 || !uiEdit_ChangeMMorInch(ctx->window, 2, SideSetting(row), DDM_TYPE_LONG, p->rect[side], &shown, einfo))
    return 1;
  // Both numbers are in display units here. An unchanged one is replaced by the exact stored
  // margin; a changed one is converted back to the setting's unit before the check.
  if (value == shown) value = p->rect[side];
  else if (!uiEdit_ChangeMMorInch(ctx->window, 1, SideSetting(row), DDM_TYPE_LONG, value, &value, einfo))
    return 1;
  int r = local_MgnEdtCheckRange(ctx, info, p, side, value);
  if (r == 1) {
    // Rectangle and setting are updated together: apply stores the rectangle, while the controls
    // show the setting.
    p->rect[side] = value;
    Write(ctx, SideSetting(row), value);
  } else {
    // The setting was not written, so this puts the last accepted value back into the field before
    // the message appears, and the focus then returns to it.
    uiEditSetNowDataToControl(ctx, row, einfo);
    if (r == -1)
      uiMsgWindow(ctx->window, 265, nullptr, MB_ICONWARNING | MB_OK, 727, nullptr);
    else
      RangeMessage(ctx, row, info, side, einfo);
    SetFocus(edit);
  }
  Refresh(ctx, info, row);
  return r == 1 ? 0 : 1;
}

UiEditInfo *EditInfoOf(const void *param) {
  auto *p = static_cast<const UiEditParam *>(param);
  return p ? p->info : nullptr;
}

}  // namespace

// Ties the FllInfo to the life of the page and keeps the unit texts current. The result is 1 only
// when initialisation fails.
int uiImageableAreaInfo(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (!ctx || !ctx->window) return 0;
  UINT code = uiKindNotifyCode(msg, lParam);
  if (msg == WM_INITDIALOG) {
    if (!InitInfo(ctx, row)) return 1;
    UnitTexts(ctx);
  } else if (code == UINT(PSN_SETACTIVE)) {
    UnitTexts(ctx);
  } else if (code == UINT(PSN_APPLY) || code == UINT(PSN_RESET)) {
    // On apply the margins have been stored by now: the dialog procedure does so before passing
    // the notification on, and a refused apply does not get this far.
    FreeInfo(UiOf(ctx));
  }
  return 0;
}

// After the usual list handling, activating the page moves the selection to the paper currently
// set. If that paper is not listed, selection and setting stay as they are.
int uiFll_PaperList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = uiListBox(ctx, msg, wParam, lParam, row, param);
  FllInfo *info = InfoOf(ctx);
  if (!info || uiKindNotifyCode(msg, lParam) != UINT(PSN_SETACTIVE)) return r;
  WORD paper = WORD(Read(ctx, kPaper, 0));
  for (size_t i = 0; i < info->user.size(); ++i)
    if (info->user[i].paper == paper) {
      // The vector index serves as the line number, since user was filled in the list's order.
      SendDlgItemMessageW(ctx->window, int(kPaperList), LB_SETCURSEL, WPARAM(i), 0);
      WORD v = paper;
      // The margin fields look up their paper through this setting, so moving the selection alone
      // would leave them on the old one.
      ddm_SetValue(kEditPaper, ctx->devmode, ctx->printerData, DDM_TYPE_WORD, sizeof v, &v);
      uiGetDmIdData(ctx, row);
      break;
    }
  return r;
}

// Shows the margin for its paper when the page is updated or activated, and checks the input when
// the field or page is left. Other messages go to the ordinary edit handling.
int uiFll_MarginEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  FllInfo *info = InfoOf(ctx);
  UiEditInfo *einfo = EditInfoOf(param);
  UINT code = uiKindNotifyCode(msg, lParam);
  HWND edit = GetDlgItem(ctx->window, int(row->controlId));
  bool own = Read(ctx, kUseOwn, 0) == 1;
  if (info && (msg == UIM_UPDATEDISPLAY || code == UINT(PSN_SETACTIVE))) {
    int side = uiFll_SideOfSetting(SideSetting(row));
    WORD paper = WORD(Read(ctx, kEditPaper, 0));
    // With own margins in use the user's value is shown, otherwise the model's. It stays 0 when
    // zero margins are chosen or the paper has no entry.
    LONG v = 0;
    if (own) {
      if (PaperMargins *p = Find(info->user, paper)) v = p->rect[side];
    } else if (Read(ctx, kZeroMargins, 0) != 1) {
      if (PaperMargins *p = Find(info->model, paper)) v = p->rect[side];
    }
    if (side >= 0) Write(ctx, SideSetting(row), v);
    uiGetDmIdData(ctx, row);
    // The up-down control on the same setting has to load the new value too, or its next step
    // would start from the old one.
    for (DWORD spin : {1667u, 1677u, 1682u, 1687u})
      if (const UiIdTbl *s = uiSameIdTbl(ctx->window, ctx->number, spin))
        if (SideSetting(s) == SideSetting(row)) uiGetDmIdData(ctx, s);
    int r = uiEdit(ctx, msg, wParam, lParam, row, param);
    // The field is left enabled but read-only when own margins are off, so the values in force can
    // still be read and copied.
    EnableWindow(edit, TRUE);
    SendMessageW(edit, EM_SETREADONLY, own ? FALSE : TRUE, 0);
    return r;
  }
  bool leaving = (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) || code == UINT(PSN_KILLACTIVE) ||
                 msg == UIM_CHECKINPUT;
  if (leaving) {
    // Margins that are only displayed are not the user's input and need no check.
    if (!own || !info) return 0;
    auto *kept = static_cast<UiEditData *>(uiTabGetCtlKeepDataX(0, ctx->window, row->controlId, 0));
    int r = 0;
    // While an error is already showing, losing the focus does not start another check, which
    // would bring up a second message. UIM_CHECKINPUT checks in any case.
    if (msg == UIM_CHECKINPUT || !kept || !kept->showingError) r = local_MgnEdtKillFocus(ctx, info, row, einfo);
    if (r == 0) uiSetUpDateFlag(ctx, 1);
    if (code == UINT(PSN_KILLACTIVE)) uiEditFreeEditData(ctx, row);
    return r;
  }
  return uiEdit(ctx, msg, wParam, lParam, row, param);
}

int uiFll_MarginSpin(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  FllInfo *info = InfoOf(ctx);
  if (msg == WM_VSCROLL && info) {
    int side = uiFll_SideOfSetting(SideSetting(row));
    PaperMargins *p = CurrentUser(ctx, info);
    HWND spin = GetDlgItem(ctx->window, int(row->controlId));
    // The setting still has the value from before the step, while the control has already moved,
    // so the two can be compared.
    LONG now = Read(ctx, SideSetting(row), 0);
    // Where the up-down control has moved to.
    LONG next = LONG(SHORT(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0))));
    if (p && side >= 0 && next != now) {
      int r = local_MgnEdtCheckRange(ctx, info, p, side, next);
      // A refused step puts the control back and returns ahead of uiSpin, so neither the setting
      // nor the rectangle changes. Going past the range is refused without a message.
      if (r != 1) {
        SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(WORD(now), 0));
        if (r == -1) uiMsgWindow(ctx->window, 265, nullptr, MB_ICONWARNING | MB_OK, 727, nullptr);
        return 0;
      }
    }
    // uiSpin takes over the new position first; Refresh then copies the setting into the user's
    // rectangle.
    int r = uiSpin(ctx, msg, wParam, lParam, row, param);
    Refresh(ctx, info, row);
    return r;
  }
  int r = uiSpin(ctx, msg, wParam, lParam, row, param);
  // The arrows work only while own margins are in use, matching the read-only state of the fields.
  if (msg == UIM_UPDATEDISPLAY || uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE))
    EnableWindow(GetDlgItem(ctx->window, int(row->controlId)), Read(ctx, kUseOwn, 0) == 1);
  return r;
}

int uiPaperMarginUnitRadio(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                           const void *param) {
  // The radio handling goes first, as the unit texts are chosen by the unit then in force.
  int r = uiMmInchUnitRadioCtr(ctx, msg, wParam, lParam, row, param);
  if (ctx && (msg == WM_COMMAND || msg == UIM_UPDATEDISPLAY)) UnitTexts(ctx);
  return r;
}

namespace {
// Returns 0 with *iconId set, or 1 with it untouched when there is no orientation list, it has
// more than two entries, or no icon matches.
int SpaceIconSelect(MsgInfo *ctx, WORD, DWORD controlId, DWORD *iconId) {
  SELECT_ITEM_INFO *o = uiTabGetSelInfoTblPtr(ctx, kOrientation);
  if (!o || o->count > 2) return 1;
  WORD icon = uiFll_GetSpaceIconID(controlId, WORD(Read(ctx, kOrientation, 0)));
  if (!icon) return 1;
  *iconId = icon;
  return 0;
}
}  // namespace

int uiFll_SpaceIcon(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  return uiCom_DrawIconByUiSetting(ctx, msg, wParam, lParam, row, SpaceIconSelect);
}

// Resets the margins of all listed papers in memory. The stored ones are left alone until apply,
// so a reset of the sheet still gives up the change.
int uiFll_Default(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = uiButton(ctx, msg, wParam, lParam, row, param);
  FllInfo *info = InfoOf(ctx);
  if (msg != WM_COMMAND || !info) return r;
  info->defaultsPressed = 1;
  for (PaperMargins &p : info->user) memcpy(p.rect, info->defRect, sizeof p.rect);
  return r;
}

// 0 accepts the apply and 1 refuses it. Without an FllInfo there is nothing to store, which counts
// as accepted.
int uiDlgFll_Apply(MsgInfo *ctx) {
  FllInfo *info = InfoOf(ctx);
  UiData *ui = UiOf(ctx);
  if (!info || !ui) return 0;
  if (info->defaultsPressed) {
    // Must come before the writing below, or it would delete the margins just stored.
    // PPMGN_ERR_KEY is accepted as well as success.
    SHORT rc = PpMgn_DeleteRegData(ui->printer, info->key.c_str());
    if (rc != PPMGN_OK && rc != PPMGN_ERR_KEY) return 1;
  }
  if (Read(ctx, kUseOwn, 0) == 1) {
    WORD orientation = WORD(Read(ctx, kOrientation, 1));
    // Stops at the first paper that fails; those before it remain written.
    for (const PaperMargins &p : info->user) {
      LONG stored[4];
      uiFll_RectToStore(p.rect, stored);
      if (PpMgn_SetUiMargin(ui->printer, p.paper, stored, info->key.c_str(), orientation) != PPMGN_OK) return 1;
    }
  }
  return 0;
}

int uiFll_IsInfoHeld(UiData *ui) { return g_info.count(ui) ? 1 : 0; }

INT_PTR CALLBACK uiDlgFullScalePrinting(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY && uiKindNotifyCode(m, l) == UINT(PSN_APPLY)) {
    MsgInfo *ctx = uiInitMsgInfo(h, 28, UI_WND_CHILDTAB);
    // A context that cannot be made counts as a refusal, so the sheet does not close as if the
    // margins had been stored.
    int refused = ctx ? uiDlgFll_Apply(ctx) : 1;
    uiFreeMsgInfo(ctx);
    if (refused) {
      // A dialog procedure answers a notification through DWLP_MSGRESULT, and TRUE says the answer
      // is there. Returning here also keeps the FllInfo, so the user can correct the margins and
      // apply again.
      SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
      return TRUE;
    }
  }
  // Covers a page destroyed without an apply or reset, whose entry would otherwise stay in the map
  // under a UiData that may be gone.
  if (m == WM_DESTROY) FreeInfo(uiGetUiData(h));
  return uiMsg_DefDlgProc(h, m, w, l, 28, UI_WND_CHILDTAB);
}
