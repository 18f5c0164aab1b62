// The paper-tray tool tips over the printer's hardware picture: one tool per
// installed tray, showing the paper size and orientation loaded in it.
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "ddd.h"
#include "ui/fw/fwinternal.h"
#include "ui/traydisp.h"
#include "win/commctrl.h"

namespace {

// Keeps one tool per known tray of the model in the sheet's root tool-tip window. uiCreateToolTip
// collects the model's trays into a bit mask and hangs the record on the sheet's framework data.
// uiAddtooltoToolTip then registers an empty tool for each masked row, and uiSettooltoToolTip
// gives those tools their rectangle and text from the current settings. They must run in that
// order, because the later two do nothing without the record and the last only updates tools that
// exist. uiFreeToolTip ends the record's life.
struct TrayInfoRow {
  WORD tray;  // also the tool ID
  WORD zero;
  DWORD bit;
  WORD pictureItem;
  WORD paperSetting;
  DWORD textOffset;  // of the row's text slot behind a 4-byte window and the mask
};

constexpr DWORD kSlotChars = 128;
constexpr TrayInfoRow TrayToolTip_TrayInfo[] = {
    {1, 0, 0x0001, 4609, 4609, 8},       {3, 0, 0x0002, 4610, 4610, 264},     {2, 0, 0x0004, 4611, 4611, 520},
    {257, 0, 0x0008, 4612, 4612, 776},   {272, 0, 0x2000, 4622, 4622, 1032},  {271, 0, 0x1000, 4621, 4621, 1288},
    {261, 0, 0x0010, 4614, 4614, 1544},  {262, 0, 0x0020, 4615, 4615, 1800},  {11, 0, 0x0040, 4616, 4097, 2056},
    {265, 0, 0x0080, 4617, 4617, 2312},  {266, 0, 0x0100, 4618, 4618, 2568},  {267, 0, 0x0200, 4619, 4619, 2824},
    {4, 0, 0x0800, 4613, 4613, 3080},    {0, 0, 0, 0, 0, 0},
};
// The closing zero row is left out, so loops up to kTrayRows never meet it.
constexpr size_t kTrayRows = sizeof TrayToolTip_TrayInfo / sizeof TrayToolTip_TrayInfo[0] - 1;

// The record as laid out: window, mask, then the 13 text slots.
struct TrayToolTip {
  // Borrowed from UiFwData::toolTipRoot; freeing the record leaves the window alone.
  HWND tips;
  DWORD mask;
  WCHAR text[kTrayRows][kSlotChars];
};
static_assert(sizeof(WCHAR) * kSlotChars == 256, "slots of 128 characters");

// A tray the table does not know gives 0 and so adds nothing to the mask.
DWORD MaskOfTray(WORD tray) {
  for (const TrayInfoRow &r : TrayToolTip_TrayInfo)
    if (r.tray && r.tray == tray) return r.bit;
  return 0;
}

// Offsets count bytes from the start of the 8-byte head: 264 gives (264 - 8) / 256 = slot 1.
WCHAR *SlotOf(TrayToolTip *t, const TrayInfoRow &r) { return t->text[(r.textOffset - 8) / 256]; }

// Page and id together name the tool, so adding and updating must use the same pair. A null text
// or rect leaves that field zero, which suits messages that read only the other one.
void Tool(HWND tips, HWND page, UINT msg, UINT_PTR id, LPCWSTR text, const RECT *rc) {
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // Lets the tool-tip window watch the page's mouse messages itself. Without TTF_IDISHWND the id
  // is a plain number and the rectangle is in client coordinates of the page.
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = page;
  ti.uId = id;
  ti.hinst = resource_get_hInstance();
  ti.lpszText = const_cast<LPWSTR>(text);
  if (rc) ti.rect = *rc;
  SendMessageW(tips, msg, 0, reinterpret_cast<LPARAM>(&ti));
}

// Whether the tray takes the paper size in the loaded orientation.
bool Accepts(PFINFO model, WORD tray, WORD size, WORD orientation, bool swapped) {
  void *rec = nullptr;
  if (ddd_GetDataByIDX(TRUE, model->main, model->linked, DDD_INTRAY, tray, 0, &rec) != DDD_OK || !rec) return false;
  bool ok = false;
  // Papers are numbered from 1, and the first failing call ends the list. Only the first entry
  // with the wanted size is judged.
  for (WORD n = 1;; ++n) {
    WORD paper = 0, feed = 0;
    if (ddd_GetAcceptablePaperID(rec, n, &paper) != DDD_OK) break;
    if (paper != size) continue;
    ddd_GetAcceptableFeedID(rec, n, &feed);
    // Feed 1 wants orientation 1 and feed 2 wants 2, the other way round when swapped: feed 2 with
    // swapped accepts only orientation 1. Feeds 0 and 3 accept either.
    WORD want = feed == 1 ? 1 : 2;
    if (swapped) want = want == 1 ? 2 : 1;
    ok = feed == 3 || feed == 0 || ((feed == 1 || feed == 2) && orientation == want);
    break;
  }
  ddd_Free(&rec, DDD_KIND_ANY);
  return ok;
}

// Uses the window's selection info if there is one and builds it otherwise. On failure out is left
// untouched.
bool ItemName(MsgInfo *ctx, WORD id, LONG index, std::u16string *out) {
  SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, id);
  UiSelInfo *made = nullptr;
  if (!si && uiTabSelInfoMakeTbl(ctx->window, resource_get_hInstance(), ctx->model, id, 0, 0, &made) == 0 && made)
    si = made->info;
  LPCWSTR n = si ? cdmGetSelectItemName(si, index) : nullptr;
  if (!n) return false;
  *out = n;
  return true;
}

// The tray's area in the hardware picture, in the picture's coordinates.
bool PictureRect(MsgInfo *ctx, WORD item, RECT *rc) {
  DWORD value = 0;
  // The lookup runs in three steps: the setting's value selects an option record, that record
  // names a size record, and its lower and upper corners are the rectangle.
  if (!uiFw_GetValue(ctx->devmode, ctx->printerData, item, &value)) return false;
  ULONG_PTR v = WORD(value);
  WORD kind = 0;
  void *rec = nullptr;
  if (ddma_GetDataX(FALSE, ctx->model->main, ctx->model->linked, item, &v, &kind, &rec) != DDD_OK || !rec) return false;
  WORD sizeId = 0;
  auto *h = static_cast<const DDD_HEAD *>(rec);
  if (h->kind == DDD_DEVITEM || h->kind == DDD_DOCITEM) sizeId = static_cast<const DDD_OPTITEM_REC *>(rec)->sizeRange;
  // The size ID has been copied out by now, so the record can go before rec is used again for the
  // size record.
  ddd_Free(&rec, DDD_KIND_ANY);
  if (!sizeId || ddd_GetDataByIDX(TRUE, ctx->model->main, ctx->model->linked, DDD_SIZE, sizeId, 0, &rec) != DDD_OK ||
      !rec)
    return false;
  auto *s = static_cast<const DDD_SIZE_REC *>(rec);
  *rc = RECT{s->lower.x, s->lower.y, s->upper.x, s->upper.y};
  ddd_Free(&rec, DDD_KIND_ANY);
  return true;
}

}  // namespace

int uiCreateToolTip(HWND page) {
  UiData *ui = uiGetUiData(page);
  UiFwData *fw = uiData_Fw(ui);
  if (!fw || !ui->model) return 0;
  // An existing record is kept with its mask, so repeated calls do not leak or rebuild it.
  if (fw->trayToolTip) return 1;
  if (!fw->toolTipRoot) return 0;
  DWORD mask = 0;
  WORD n = ddd_GetNumOfData(ui->model->main, DDD_INTRAY);
  // Data records are indexed from 1 to n; the first one that cannot be read ends the scan, and the
  // trays found so far still count.
  for (WORD i = 1; i <= n; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, ui->model->main, ui->model->linked, DDD_INTRAY, i, &rec) != DDD_OK || !rec) break;
    mask |= MaskOfTray(static_cast<const DDD_HEAD *>(rec)->id);
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  if (!mask) return 0;
  auto *t = static_cast<TrayToolTip *>(calloc(1, sizeof(TrayToolTip)));
  if (!t) return 0;
  t->tips = fw->toolTipRoot;
  t->mask = mask;
  fw->trayToolTip = t;
  return 1;
}

int uiAddtooltoToolTip(HWND page) {
  auto *t = static_cast<TrayToolTip *>(uiData_GetTrayToolTip(uiGetUiData(page)));
  if (!t || !t->tips) return 0;
  for (size_t i = 0; i < kTrayRows; ++i) {
    const TrayInfoRow &r = TrayToolTip_TrayInfo[i];
    if (!(t->mask & r.bit)) continue;
    // The tool starts with empty text and an empty rectangle, so it shows nothing until
    // uiSettooltoToolTip has run.
    Tool(t->tips, page, TTM_ADDTOOLW, r.tray, u"", nullptr);
  }
  return 1;
}

int uiSettooltoToolTip(MsgInfo *ctx, HWND page) {
  UiData *ui = ctx && ctx->tbl ? ctx->tbl->ui : nullptr;
  auto *t = static_cast<TrayToolTip *>(uiData_GetTrayToolTip(ui));
  if (!t || !ctx->model) return 0;
  // Stays all zero when the page has no picture control; the tray areas then count from the page's
  // own corner.
  RECT pic{};
  if (HWND p = GetDlgItem(page, 1187)) {
    GetWindowRect(p, &pic);
    // GetWindowRect answers in screen coordinates, while tools need those of the page; the RECT is
    // converted as its two corner points.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&pic), 2);
  }
  bool swapped = uiCom_CheckCapability(ui, 0x80000000) != 0;
  for (size_t i = 0; i < kTrayRows; ++i) {
    const TrayInfoRow &r = TrayToolTip_TrayInfo[i];
    if (!(t->mask & r.bit)) continue;
    DWORD loaded = 0;
    if (!uiFw_GetValue(ctx->devmode, ctx->printerData, r.paperSetting, &loaded)) return 0;
    // A loaded value of 0 keeps both the rectangle and the text empty, which clears whatever the
    // tool showed before.
    RECT rc{};
    std::u16string text;
    if (loaded) {
      // The area is relative to the picture, so the picture's corner is added: a left edge of 5 in
      // a picture at 20 becomes 25.
      RECT in{};
      if (PictureRect(ctx, r.pictureItem, &in))
        rc = RECT{pic.left + in.left, pic.top + in.top, pic.left + in.right, pic.top + in.bottom};
      WORD size = 0, orient = 0, type = 0;
      // This tray takes its text from setting 265, as the name of the item whose value is 4, and
      // not from a paper size and orientation.
      if (r.tray == 4) {
        SELECT_ITEM_INFO *si = nullptr;
        UiSelInfo *made = nullptr;
        if (!(si = uiTabGetSelInfoTblPtr(ctx, 265)) &&
            uiTabSelInfoMakeTbl(ctx->window, resource_get_hInstance(), ctx->model, 265, 0, 0, &made) == 0 && made)
          si = made->info;
        ULONG_PTR four = 4;
        LONG pos = si ? uiSelectSearchSelPos(si, &four, si->type) : -1;
        if (pos >= 0 && cdmGetSelectItemName(si, pos)) text = cdmGetSelectItemName(si, pos);
      } else if (uiAdcDsp_GetTraySettingFuncId(r.tray, &size, &orient, &type)) {
        DWORD sv = 0, ov = 0;
        LPCWSTR sn = nullptr, on = nullptr;
        // The combined text needs both values, a tray that accepts them and both names; if one is
        // lacking, the name of item 1 of the size setting is used.
        if (uiFw_GetValue(ctx->devmode, ctx->printerData, size, &sv) &&
            uiFw_GetValue(ctx->devmode, ctx->printerData, orient, &ov) &&
            Accepts(ctx->model, r.tray, WORD(sv), WORD(ov), swapped) && uiDoc_GetNowSelectItemNameByDdmID(ctx, size, &sn) &&
            uiDoc_GetNowSelectItemNameByDdmID(ctx, orient, &on) && sn && on) {
          text = sn;
          // Adds a space only if the size name does not already end in one, so the two names are
          // never run together or doubly spaced.
          if (text.empty() || text.back() != u' ') text += u' ';
          text += on;
        } else {
          ItemName(ctx, size, 1, &text);
        }
      }
    }
    WCHAR *slot = SlotOf(t, r);
    // One character is kept for the terminator: a text of 200 characters is cut to 127.
    size_t n = text.size() < kSlotChars - 1 ? text.size() : kSlotChars - 1;
    text.copy(slot, n);
    slot[n] = 0;
    // Rectangle and text go in two messages because TTM_NEWTOOLRECTW does not set the text and
    // TTM_UPDATETIPTEXTW does not move the tool.
    Tool(t->tips, page, TTM_NEWTOOLRECTW, r.tray, nullptr, &rc);
    Tool(t->tips, page, TTM_UPDATETIPTEXTW, r.tray, slot, nullptr);
  }
  return 1;
}

// Clearing the pointer matters as much as the free: uiCreateToolTip takes a non-null pointer as a
// finished record.
void uiFreeToolTip(UiData *ui) {
  if (!ui || !ui->fw) return;
  free(ui->fw->trayToolTip);
  ui->fw->trayToolTip = nullptr;
}

// Releases the block with free(), so whatever is stored in layoutToolTip must come from the malloc
// family.
void uiBitmapLayoutTTDelete(UiData *ui) {
  if (!ui || !ui->fw) return;
  free(ui->fw->layoutToolTip);
  ui->fw->layoutToolTip = nullptr;
}
