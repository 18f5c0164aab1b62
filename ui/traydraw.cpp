// Drawing one line of a tray list: the tray's name, the paper size and
// orientation its settings say it holds (with an orientation icon), and the
// paper type, in four columns fitted to the list's width.
#include <string>
#include <vector>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/adcctl.h"
#include "ui/fw/uifw.h"
#include "ui/kinds/kinds.h"
#include "ui/traydisp.h"

namespace {

// Paints one entry of a tray list or combo box in columns. The custom draw step records the entry
// in a thread-local pointer and runs the common list drawing, which calls back for the text; the
// callback picks the entry up again and hands it to the tray line routine. That routine measures
// the names the columns can hold, fits the widths, draws the tray name and then adds size, icon
// and type from the settings of that tray.
constexpr WORD kSetSource = 265, kSetOrientations = 6160, kCodeNoSize = 273;
constexpr int kIconWidth = 14, kFarRight = 9999;

// The line being drawn, for the list kinds' text step (which passes only the DC).
struct Line {
  MsgInfo *ctx;
  const UiIdTbl *row;
  const DRAWITEMSTRUCT *dis;
  int index;
};
// Valid only while uiAdcDsp_PaperTrayLcbxCustomDisp is on the stack, as it points at a local
// there.
thread_local const Line *tCurrent = nullptr;

int Width(HDC dc, const std::u16string &s) {
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, s.c_str(), int(s.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  return r.right - r.left;
}

SELECT_ITEM_INFO *Items(MsgInfo *ctx, WORD id) { return uiAdcDsp_SelInfo(ctx, id); }

// The name of the setting's item that holds its current value; false when none.
bool CurrentName(MsgInfo *ctx, WORD id, std::u16string *out) {
  WORD v = 0;
  // The item list is fetched only if the setting has a value; on failure the caller's string stays
  // as it was, so an empty one remains empty.
  SELECT_ITEM_INFO *si = uiCom_GetDmWordValue(ctx, id, &v) ? Items(ctx, id) : nullptr;
  if (!si) return false;
  ULONG_PTR cell = v;
  LPCWSTR n = cdmGetSelectItemName(si, uiSelectSearchSelPos(si, &cell, si->type));
  if (!n) return false;
  *out = n;
  return true;
}

// Settings without an item list add nothing. With no names at all the smallest stays 9999 and the
// average 0; widths 40, 55 and 60 give an average of 51.
void Measure(HDC dc, MsgInfo *ctx, WORD first, WORD last, bool cut, TdColumnStats *s) {
  int sum = 0, n = 0;
  s->smallest = kFarRight;
  s->largest = 0;
  for (WORD id = first; id <= last; ++id) {
    SELECT_ITEM_INFO *si = Items(ctx, id);
    for (LONG i = 0; si && i < cdmGetSelectItemNum(si); ++i) {
      LPCWSTR name = cdmGetSelectItemName(si, i);
      if (!name) continue;
      int w = Width(dc, cut ? uiCom_CutParenthesis(name) : std::u16string(name));
      s->smallest = std::min(s->smallest, w);
      s->largest = std::max(s->largest, w);
      sum += w;
      ++n;
    }
  }
  s->average = n ? sum / n : 0;
}

int MeasureFor(void *dc, const std::u16string &t) { return Width(static_cast<HDC>(dc), t); }

void DrawFitted(HDC dc, int left, int top, int right, const std::u16string &text) {
  WCHAR markBuf[8] = {};
  std::u16string mark = LoadStringW(resource_get_hInstance(), 477, markBuf, 8) > 0 ? markBuf : u"...";
  std::u16string shown = local_FitText(text, mark, right - left, MeasureFor, dc);
  // The bottom edge lies far below so that only the width limits the text, which has already been
  // shortened to fit.
  RECT r{left, top, right, top + kFarRight};
  DrawTextW(dc, shown.c_str(), int(shown.size()), &r, DT_NOPREFIX | DT_SINGLELINE);
}

// The type text: a custom type's stored name, else the type's item name cut before its "(".
bool TypeText(MsgInfo *ctx, WORD typeSetting, std::u16string *out) {
  WORD type = 0, nameSetting = 0;
  if (!uiCom_GetDmWordValue(ctx, typeSetting, &type)) return false;
  // A custom type with an empty stored name falls through to the item name below, while a failed
  // read gives no type text at all.
  if (uiAdcDsp_GetPaperTypeNameFuncId(type, &nameSetting)) {
    WORD vt = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    if (ddm_GetValue(nameSetting, ctx->devmode, ctx->printerData, &vt, &size, &cell) != DMA_OK) return false;
    LPCWSTR name = reinterpret_cast<LPCWSTR>(cell);
    if (vt == DDM_TYPE_STRING && name && *name) {
      *out = name;
      return true;
    }
  }
  std::u16string n;
  if (!CurrentName(ctx, typeSetting, &n)) return false;
  *out = uiCom_CutParenthesis(n);
  return true;
}

int DrawLineText(HDC, int x, int y, LPCWSTR, int) {
  const Line *l = tCurrent;
  return l ? uiAdcDsp_OwnerDrawTrayLcbx(l->ctx, l->row, l->dis, l->index, x, y) : 0;
}

}  // namespace

SELECT_ITEM_INFO *uiAdcDsp_SelInfo(MsgInfo *ctx, WORD id) {
  SELECT_ITEM_INFO *si = ctx ? uiTabGetSelInfoTblPtr(ctx, id) : nullptr;
  UiSelInfo *made = nullptr;
  // The table is made on first need; the result counts only when the call returns 0 and also hands
  // back a table.
  if (!si && ctx && ctx->model &&
      uiTabSelInfoMakeTbl(ctx->window, resource_get_hInstance(), ctx->model, id, 0, 0, &made) == 0 && made)
    si = made->info;
  return si;
}

int uiAdcDsp_PaperTrayLcbxCustomDisp(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row,
                                     const UiLbCbParam *param, int index) {
  Line line{ctx, row, dis, index};
  // The previous pointer is put back afterwards, so a draw nested inside another on the same
  // thread leaves the outer line intact.
  const Line *outer = tCurrent;
  tCurrent = &line;
  int r = uiLbCbDrawItem(ctx, dis, row, param, index, DrawLineText);
  tCurrent = outer;
  return r;
}

int uiAdcDsp_OwnerDrawTrayLcbx(MsgInfo *ctx, const UiIdTbl *row, const DRAWITEMSTRUCT *dis, int index, int x, int y) {
  if (!ctx || !row || !dis || !dis->hDC) return 0;
  HDC dc = dis->hDC;
  WCHAR text[256] = {};
  // Index 0 stands for a list box and the other values for a combo box, which need different
  // messages to read the entry.
  LRESULT got = SendMessageW(dis->hwndItem, index == 0 ? LB_GETTEXT : CB_GETLBTEXT, dis->itemID,
                             reinterpret_cast<LPARAM>(text));
  if (got < 0) return 0;
  RECT client{};
  const int w = dis->hwndItem && GetClientRect(dis->hwndItem, &client) ? int(client.right - client.left) : kFarRight;
  TdColumnStats stats[4];
  Measure(dc, ctx, kSetSource, kSetSource, false, &stats[TD_TRAY]);
  Measure(dc, ctx, 6145, 6159, true, &stats[TD_PAPER]);
  Measure(dc, ctx, kSetOrientations, kSetOrientations, false, &stats[TD_ORIENT]);
  Measure(dc, ctx, 6175, 6189, true, &stats[TD_TYPE]);
  int levels[4][3], cols[4];
  tdsp_ColumnLevels(stats, w, index == 1, levels);
  local_TrimItemWidth(levels, w, cols);
  const int typeLeft = cols[TD_TRAY] + cols[TD_PAPER] + cols[TD_ORIENT];
  // Right edges are counted from the control's left side, not from x, so an indent narrows the
  // first column and leaves the others in place.
  DrawFitted(dc, x, y, cols[TD_TRAY], text);
  SELECT_ITEM_INFO *sources = uiGetNowSelInfo(ctx->window, row);
  SELECT_ITEM_DATA *item = sources ? cdmGetSelectItemDevDataByItemName(sources, text) : nullptr;
  // From here on a missing item or value still returns 1: the tray name is already drawn and the
  // other columns just stay blank.
  if (!item) return 1;
  const WORD tray = WORD(item->value);
  WORD sizeId = 0, orientId = 0, typeId = 0;
  std::u16string type;
  // A tray without a configuration row has no size or orientation to show, at most a paper type.
  if (!uiAdcDsp_GetTraySettingFuncId(tray, &sizeId, &orientId, &typeId)) {
    WORD v453 = 0;
    uiCom_GetDmWordValue(ctx, 453, &v453);
    WORD t = local_TypeSettingOfTray(tray, WORD(row->controlId), v453);
    if (t && TypeText(ctx, t, &type)) DrawFitted(dc, typeLeft, y, w, type);
    return 1;
  }
  WORD code = 0;
  if (!uiCom_GetDmWordValue(ctx, sizeId, &code)) return 1;
  std::u16string orientName, sizeName;
  // With code 273 the icon and the orientation name are left out, but the size name is still
  // drawn.
  if (code != kCodeNoSize) {
    WORD o = 0;
    uiCom_GetDmWordValue(ctx, orientId, &o);
    // Orientation 1 takes icon 1011; any other value, including the 0 left by a failed read, takes
    // 1012.
    HICON icon = LoadIconW(resource_get_hInstance_forBitmap(), MAKEINTRESOURCEW(o == 1 ? 1011 : 1012));
    if (icon) {
      uiKindDrawIcon(dc, cols[TD_TRAY], dis->rcItem.top, icon);
      DestroyIcon(icon);
    }
    CurrentName(ctx, orientId, &orientName);
  }
  CurrentName(ctx, sizeId, &sizeName);
  DrawFitted(dc, cols[TD_TRAY] + kIconWidth, y, typeLeft, local_MakeDspSizeItem(sizeName, code, orientName));
  if (TypeText(ctx, typeId, &type)) DrawFitted(dc, typeLeft, y, w, type);
  return 1;
}
