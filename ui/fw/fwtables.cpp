// The window table of a sheet (its tabs with the windows each reaches), the
// 50-slot table of control descriptions, and the accessors the framework
// and the kinds read the tables with.
#include <cstdlib>

#include "ui/fw/uifw.h"
#include "ui/tables/uitables.h"

namespace {

// Turns a sheet kind into window tables and answers lookups in the control tables built from them.
// TabList picks the static tab list (kind 1 or 2), and Flatten expands it so that each tab is
// followed by the windows in its subDlg list. uiTabCopyIdTblInfo then indexes the control
// descriptions by window number. The accessors start from that slot array, go on to a window's
// rows and end at a row's items. The tables built here own just their pointer arrays; the entries
// stay shared with the static tables.
bool TabList(int sheetKind, const uiWndInfo *const **list, DWORD *n) {
  if (sheetKind == 1) {
    *list = DefaultTabListPrn;
    *n = UI_TABS_PRN;
  } else if (sheetKind == 2) {
    *list = DefaultTabListDoc;
    *n = UI_TABS_DOC;
  } else {
    *list = nullptr;
    *n = 0;
  }
  return *n != 0;
}

// With out null this only counts, so callers run it once to size the table and once to fill it;
// both passes need the same tabs and ui or the counts can differ. A tab with two sub-dialogs takes
// three entries. The swap applies to tabs alone, and the sub-dialogs come from the replacement
// tab, one level deep.
DWORD Flatten(const uiWndInfo *const *tabs, DWORD n, UiData *ui, const uiWndInfo **out) {
  DWORD k = 0;
  for (DWORD i = 0; i < n; ++i) {
    const uiWndInfo *w = ui ? local_uiSwapTab(tabs[i], ui) : tabs[i];
    if (!w) continue;
    if (out) out[k] = w;
    ++k;
    if (w->tab)
      for (DWORD j = 0; j < w->tab->subDlgCount; ++j) {
        if (out) out[k] = w->tab->subDlg[j];
        ++k;
      }
  }
  return k;
}

}  // namespace

// Replaces tab 3 when the colour check answers 2 and tab 5 when the accounting capability is set;
// other windows come back unchanged, as do those without a tab.
const uiWndInfo *local_uiSwapTab(const uiWndInfo *w, UiData *ui) {
  if (!w || !w->tab) return w;
  if (w->tab->number == 3 && ui && ui->model && uiCom_CheckPrinterSupportColor(ui->model) == 2)
    return &uiWndInfoGrpMono;
  if (w->tab->number == 5 && uiCom_CheckCapability(ui, UI_CAP_ACCOUNTING_INIT)) return &uiWndInfoInitJAC;
  return w;
}

// Returns a zeroed table of the right size without filling it. uiTabDef_MakeWndInfoTbl fills it
// and must get the same sheetKind and ui. The caller frees the table.
const uiWndInfo **uiTabDef_AllocWndInfoTbl(int sheetKind, UiData *ui, DWORD *count, DWORD) {
  if (!count) return nullptr;
  *count = 0;
  const uiWndInfo *const *list;
  DWORD n;
  TabList(sheetKind, &list, &n);
  DWORD k = Flatten(list, n, ui, nullptr);
  // At least one entry is requested because calloc(0) may return null, which would look like lack
  // of memory.
  auto *a = static_cast<const uiWndInfo **>(calloc(k ? k : 1, sizeof(uiWndInfo *)));
  if (a) *count = k;
  return a;
}

// out must have room for the count uiTabDef_AllocWndInfoTbl gave. An unknown sheet kind writes
// nothing and still returns 1.
int uiTabDef_MakeWndInfoTbl(int sheetKind, UiData *ui, const uiWndInfo **out, DWORD) {
  if (!out) return 0;
  const uiWndInfo *const *list;
  DWORD n;
  TabList(sheetKind, &list, &n);
  Flatten(list, n, ui, out);
  return 1;
}

// Sizes and fills in one call for a list the caller supplies. Passing no ui to Flatten keeps the
// tabs as given, without model-dependent swaps.
const uiWndInfo **uiSetWndInfoTbl(const uiWndInfo *const *tabs, DWORD n, DWORD *count) {
  if (!count) return nullptr;
  *count = 0;
  if (!tabs) return nullptr;
  DWORD k = Flatten(tabs, n, nullptr, nullptr);
  auto *a = static_cast<const uiWndInfo **>(calloc(k ? k : 1, sizeof(uiWndInfo *)));
  if (!a) return nullptr;
  Flatten(tabs, n, nullptr, a);
  *count = k;
  return a;
}

// Keeps the order of wnd but skips entries without a tab. The array is sized for count, so entries
// from *n on stay null.
const uiTabSheet **uiMakeTabSheetInfo(const uiWndInfo *const *wnd, DWORD count, DWORD *n) {
  if (!n) return nullptr;
  *n = 0;
  if (!wnd) return nullptr;
  auto *a = static_cast<const uiTabSheet **>(calloc(count ? count : 1, sizeof(uiTabSheet *)));
  if (!a) return nullptr;
  for (DWORD i = 0; i < count; ++i)
    if (wnd[i] && wnd[i]->tab) a[(*n)++] = wnd[i]->tab;
  return a;
}

// The first window with the number wins; a later duplicate is ignored.
uiControlInfo *uiCreateControlInfo(DWORD number, const uiWndInfo *const *wnd, DWORD count) {
  if (!wnd) return nullptr;
  for (DWORD i = 0; i < count; ++i)
    if (wnd[i] && wnd[i]->number == number) return wnd[i]->control;
  return nullptr;
}

// The index in the result is the window number, so a number that no window has leaves a null slot.
// The array belongs to the caller, the descriptions do not.
uiControlInfo **uiTabCopyIdTblInfo(const uiWndInfo *const *wnd, DWORD count) {
  auto *slots = static_cast<uiControlInfo **>(calloc(UI_WND_SLOTS, sizeof(uiControlInfo *)));
  if (!slots) return nullptr;
  for (DWORD n = 0; n < UI_WND_SLOTS; ++n) slots[n] = uiCreateControlInfo(n, wnd, count);
  return slots;
}

// Frees the array alone, since the descriptions are shared, and clears the caller's pointer so
// that a second call does nothing.
void uiTabFreeCopyIdTblInfo(uiControlInfo ***slots) {
  if (!slots) return;
  free(*slots);
  *slots = nullptr;
}

// ---- accessors -----------------------------------------------------------------------------

uiControlInfo *uiGetControlInfoByDlgNo(HWND window, DWORD number) {
  // Must come before the indexing: the array has exactly UI_WND_SLOTS entries.
  if (number >= UI_WND_SLOTS) return nullptr;
  uiControlInfo **slots = uiGetControlInfo(uiGetUiData(window));
  return slots ? slots[number] : nullptr;
}

// The outputs are cleared before the lookup, so they are defined on failure too. A return of 1
// means the window has a description; its rows may still be null.
int uiGetControlTblPtrAndNum(HWND window, DWORD number, const UiIdTbl **rows, DWORD *count) {
  if (!rows || !count) return 0;
  *rows = nullptr;
  *count = 0;
  uiControlInfo *ci = uiGetControlInfoByDlgNo(window, number);
  if (!ci) return 0;
  *rows = ci->rows;
  *count = ci->rowCount;
  return 1;
}

const UiIdTbl *uiGetControlTbl(HWND window, DWORD number) {
  uiControlInfo *ci = uiGetControlInfoByDlgNo(window, number);
  return ci ? ci->rows : nullptr;
}

// -1 means no description, which keeps it apart from a window with 0 rows.
LONG uiGetControlInfoNum(HWND window, DWORD number) {
  uiControlInfo *ci = uiGetControlInfoByDlgNo(window, number);
  return ci ? static_cast<LONG>(ci->rowCount) : -1;
}

int uiGetControlResId(const UiIdTbl *row, DWORD *id) {
  if (!row || !id) return 0;
  *id = row->controlId;
  return 1;
}

LONG uiGetControlDspInfoNum(const UiIdTbl *row) { return row ? static_cast<LONG>(row->itemCount) : -1; }
const void *uiGetControllParam(const UiIdTbl *row) { return row ? row->param : nullptr; }

int uiGetCtlType(const UiIdTbl *row, DWORD *kind) {
  if (!row || !kind) return 0;
  *kind = row->kind;
  return 1;
}

const DspInfo *uiGetDspInfoByTblPos(const UiIdTbl *row, LONG index) {
  if (!row || !row->items || index < 0 || DWORD(index) >= row->itemCount) return nullptr;
  return &row->items[index];
}

// Only a negative index is refused. The row count is not known here, so the caller must keep index
// below it.
const UiIdTbl *uiGetControlTblByAppointTblPos(const UiIdTbl *rows, LONG index) {
  return rows && index >= 0 ? &rows[index] : nullptr;
}

const UiIdTbl *uiSameIdTbl(HWND window, DWORD number, DWORD controlId) {
  const UiIdTbl *rows;
  DWORD n;
  if (!uiGetControlTblPtrAndNum(window, number, &rows, &n) || !rows) return nullptr;
  for (DWORD i = 0; i < n; ++i)
    if (rows[i].controlId == controlId) return &rows[i];
  return nullptr;
}

// Finds the row of window ctx->number that shows the same settings as row. The items arrays are
// compared by address, so equal contents in another array do not match.
const UiIdTbl *uiGetSameControlTbl(MsgInfo *ctx, HWND window, const UiIdTbl *row) {
  if (!ctx || !row) return nullptr;
  const UiIdTbl *rows;
  DWORD n;
  if (!uiGetControlTblPtrAndNum(window ? window : ctx->window, ctx->number, &rows, &n) || !rows) return nullptr;
  for (DWORD i = 0; i < n; ++i)
    if (rows[i].items == row->items && rows[i].kind == row->kind) return &rows[i];
  return nullptr;
}

// *index is 0 both for a hit on the first item and for a miss; only the return value tells them
// apart.
int uiSerchDispInfoNum(const UiIdTbl *row, WORD id, LONG *index) {
  if (!index) return 0;
  *index = 0;
  if (!row || !row->items) return 0;
  for (DWORD i = 0; i < row->itemCount; ++i)
    if (row->items[i].id == id) {
      *index = static_cast<LONG>(i);
      return 1;
    }
  return 0;
}

// The list carries no count, so it is walked up to the zero templateId; an index past the end
// gives null instead of reading beyond it.
const Dialog *uiGetDialogBoxByIndex(const Dialog *list, LONG index) {
  if (!list || index < 0) return nullptr;
  for (LONG i = 0; list[i].templateId; ++i)
    if (i == index) return &list[i];
  return nullptr;
}

LONG uiGetDlgID(const Dialog *d) { return d ? static_cast<LONG>(d->templateId) : -1; }
DLGPROC uiGetDlgProc(const Dialog *d) { return d ? d->dlgProc : nullptr; }

// Only the low words are compared, so kind 0x00020005 finds the row of kind 5.
UI_ROWFUNC uiSearchControlFunc(DWORD kind) {
  for (const uiControlFuncRow *r = uiControlFunc; r->fn; ++r)
    if (LOWORD(r->kind) == LOWORD(kind)) return r->fn;
  return nullptr;
}
