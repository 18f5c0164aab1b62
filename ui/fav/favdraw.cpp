// A favourite's line as the Paper page's list and the Edit dialog's list
// draw it: the icon the model gives the favourite, then its name.
#include "core/resstr.h"
#include "ui/fav/favdlg.h"
#include "ui/kinds/kinds.h"

int uiFav_DrawLine(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row, BOOL combo, LONG iconItem,
                   BOOL byValue) {
  if (!ctx || !dis || !row || dis->itemID == UINT(-1)) return 0;
  UiData *ui = ctx->tbl ? ctx->tbl->ui : nullptr;
  SELECT_ITEM_INFO *si = ui && ui->model ? cdmCreateSelectItemInfo(resource_get_hInstance(), ui->model, 0x9018,
                                                                  ui->printer, nullptr, nullptr, ctx->devmode,
                                                                  ctx->printerData, nullptr)
                                         : nullptr;
  HICON icon = nullptr;
  for (LONG i = 0, n = si ? cdmGetSelectItemNum(si) : 0; i < n && !icon && iconItem >= 0; ++i) {
    SELECT_ITEM_DATA *it = cdmGetSelectItemData(si, i);
    bool hit = byValue ? it && it->hasValue && LONG(WORD(it->value)) == iconItem : i == iconItem;
    if (hit) icon = cdmGetIconHandle(si, i);
  }
  // The list kind draws the line; the icon goes where its marks go.
  DRAWITEMSTRUCT line = *dis;
  line.itemData = reinterpret_cast<ULONG_PTR>(icon);
  const UiLbCbParam kFavLine{UI_LBCB_NORMAL, 0, 0, UI_LBCB_MARKS, nullptr, nullptr, nullptr};
  int r = uiLbCbDrawItem(ctx, &line, row, &kFavLine, combo ? 1 : 0, nullptr);
  cdmSelectInfoFree(si);  // its icons and palettes with it
  return r;
}
