// The run-time tables of a window (display state per row, selection
// information per setting and sheet, constraint information per setting and
// window, keep data of the kinds), and the one path every change of a
// control takes: uiSetRightData stores a value under the constraint engine,
// uiUpdateDisplay refreshes the window.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/cdm.h"
#include "core/preconfig.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/fw/fwinternal.h"
#include "ui/kinds/kinds.h"

namespace {

LParamTbl *TblOf(HWND w) { return uiTabGetUiLParamTblPtr(w); }

// Converts the two raw words of the paper size unit into the engine's pair: any non-zero first
// word becomes TRUE, the second is passed on as it is. If uiCom_GetPaperSizeUnit writes nothing,
// the pair is FALSE and 0.
CDM_UNITS PaperUnits(UiData *ui) {
  DWORD u[2] = {0, 0};
  uiCom_GetPaperSizeUnit(ui, u);
  return CDM_UNITS{u[0] ? TRUE : FALSE, int(u[1])};
}

// One key per row: the control ID, and the row's address for rows of the
// window itself (several rows may have none).
DWORD RowKey(const UiIdTbl *row) {
  return row->controlId != UI_NONE ? row->controlId : static_cast<DWORD>(reinterpret_cast<uintptr_t>(row));
}
// The second key tells apart rows that share a control ID. It is built from bits 4 to 18 of the
// row's address, so a row at 0x12345670 gives 0x4567. Since both keys may rest on the address, a
// row must be looked up through the same table it was made from, never through a copy.
DWORD RowKey2(const UiIdTbl *row) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(row) >> 4) & 0x7FFF;
}

}  // namespace

bool uiFw_SettingName(PFINFO model, WORD id, std::u16string *name) {
  if (!model || !name) return false;
  SELECT_ITEM_INFO *si = local_CreateSelectInfoExceptItemInfo(resource_get_hInstance(), model, id, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
  if (!si) return false;
  LPCWSTR n = cdmGetSelectFuncName(si);
  bool ok = n && n[0];
  // The text is copied into the caller's string here because the selection it came from is freed
  // on the next line.
  if (ok) *name = n;
  cdmSelectInfoFree(si);
  return ok;
}

// Reads one setting and converts it to a DWORD by its stored type. The output is written only on
// success, so callers that ignore the result must preset it; the pointer itself is not checked.
bool uiFw_GetValue(BYTE *devmode, BYTE *printerData, WORD id, DWORD *value) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (!devmode || ddm_GetValue(id, devmode, printerData, &type, &size, &v) != DMA_OK) return false;
  *value = cdmDmConvertDWORD(type, v);
  return true;
}

// ---- display state ---------------------------------------------------------------------------

int uiTabCtlDspDataStateMakeTbl(HWND, const UiIdTbl *row, ChainList *list) {
  // Returns 0 for a new state, 2 when the row already has one and -1 on failure. Callers test for
  // a negative result, so 2 counts as success.
  if (!row || !list) return -1;
  if (uiComChainListSearch(list, RowKey(row), RowKey2(row))) return 2;
  auto *s = new (std::nothrow) UiDspState{};
  if (!s) return -1;
  s->controlId = row->controlId;
  s->shown = UI_DSP_NONE;
  s->count = row->itemCount;
  if (s->count) {
    // Zeroed slots give each value, type and list position a defined start until uiGetDmIdData and
    // uiTabDspTblPosChange fill them. A row without items keeps a null slot array.
    s->slots = static_cast<UiDmData *>(calloc(s->count, sizeof(UiDmData)));
    if (!s->slots) {
      delete s;
      return -1;
    }
    for (DWORD i = 0; i < s->count; ++i) s->slots[i].id = row->items ? row->items[i].id : 0;
  }
  // Until the list has taken the state it still belongs to this function, so a failed add has to
  // free both the slots and the state.
  if (!uiComChainListAdd(list, RowKey(row), RowKey2(row), s)) {
    free(s->slots);
    delete s;
    return -1;
  }
  return 0;
}

UiDspState *uiTabGetCtlDspDataState(HWND window, const UiIdTbl *row) {
  LParamTbl *t = TblOf(window);
  if (!t || !row) return nullptr;
  return static_cast<UiDspState *>(uiComChainListSearch(t->dspState, RowKey(row), RowKey2(row)));
}

// The list only drops its entry; the state and its slots are freed here. Pointers handed out by
// uiGetPosDmData or uiGetNowDmData for this row are dead afterwards.
void uiTabFreeCtlDspDataStateByAppointResId(HWND window, const UiIdTbl *row) {
  LParamTbl *t = TblOf(window);
  UiDspState *s = uiTabGetCtlDspDataState(window, row);
  if (!s) return;
  // The entry goes first, so that no lookup can find a state that is already freed.
  uiComChainListDelete(t->dspState, RowKey(row), RowKey2(row));
  free(s->slots);
  delete s;
}

LONG uiTabGetDspPos(HWND window, const UiIdTbl *row) {
  // A row with a single item has nothing to choose between, so it reports index 0 even when it has
  // no state or its state says nothing is shown.
  if (row && row->itemCount == 1) return 0;
  UiDspState *s = uiTabGetCtlDspDataState(window, row);
  return s ? s->shown : -1;
}

int uiTabSetDspPos(HWND window, const UiIdTbl *row, LONG index) {
  UiDspState *s = uiTabGetCtlDspDataState(window, row);
  // UI_DSP_NONE is a legal argument and means that no item is shown. Other indexes must lie inside
  // the slots: with 3 slots, 0 to 2 are taken and 3 is refused.
  if (!s || index < UI_DSP_NONE || (index >= 0 && DWORD(index) >= s->count)) return 0;
  s->shown = index;
  return 1;
}

LONG uiTabGetDspSelItemPosByAppointTblPos(HWND window, const UiIdTbl *row, LONG index) {
  UiDspState *s = uiTabGetCtlDspDataState(window, row);
  if (!s || index < 0 || DWORD(index) >= s->count) return -1;
  return s->slots[index].listPos;
}

// Combines two indexes: the item the row now shows, and within that item's setting the position of
// the current value in its list of choices. Gives -1 when the row has no state or shows nothing.
LONG uiTabGetDspSelItemPosByShowPos(HWND window, const UiIdTbl *row) {
  return uiTabGetDspSelItemPosByAppointTblPos(window, row, uiTabGetDspPos(window, row));
}

const DspInfo *uiTab_GetNowDspInfo(HWND window, const UiIdTbl *row) {
  return uiGetDspInfoByTblPos(row, uiTabGetDspPos(window, row));
}

WORD uiTab_GetNowFuncID(HWND window, const UiIdTbl *row) {
  const DspInfo *d = uiTab_GetNowDspInfo(window, row);
  return d ? d->id : 0;
}

// The result points into the row's slot array, so changes through it reach the table, and it lives
// only as long as the row's display state.
UiDmData *uiGetPosDmData(MsgInfo *ctx, const UiIdTbl *row, LONG index) {
  if (!ctx) return nullptr;
  UiDspState *s = uiTabGetCtlDspDataState(ctx->window, row);
  if (!s || index < 0 || DWORD(index) >= s->count) return nullptr;
  return &s->slots[index];
}

UiDmData *uiGetNowDmData(HWND window, const UiIdTbl *row) {
  UiDspState *s = uiTabGetCtlDspDataState(window, row);
  LONG i = uiTabGetDspPos(window, row);
  // The state is checked separately because uiTabGetDspPos answers 0 for a single-item row that
  // has no state at all.
  if (!s || i < 0 || DWORD(i) >= s->count) return nullptr;
  return &s->slots[i];
}

int uiGetDmDataValue(const UiDmData *d, WORD *id, WORD *type, DWORD *size, ULONG_PTR **value) {
  if (!d) return 0;
  if (id) *id = d->id;
  if (type) *type = d->type;
  if (size) *size = d->size;
  // Hands out the address of the value inside the slot with const removed, not a copy; writing
  // through it changes the table.
  if (value) *value = const_cast<ULONG_PTR *>(&d->value);
  return 1;
}
WORD uiGetDmDdmId(const UiDmData *d) { return d ? d->id : 0; }
WORD uiGetDmDataType(const UiDmData *d) { return d ? d->type : 0; }
ULONG_PTR uiGetDmDevData(const UiDmData *d) { return d ? d->value : 0; }

// ---- selection information --------------------------------------------------------------------

int uiTabSelInfoMakeTbl(HWND window, HMODULE resources, PFINFO model, WORD id, DWORD, DWORD, UiSelInfo **out) {
  // Returns 0 when the entry is there, -2 when the setting has no choices and -1 on failure.
  // Callers treat -2 as a setting to skip, not as an error.
  if (out) *out = nullptr;
  LParamTbl *t = TblOf(window);
  ChainList *list = t ? uiData_GetTabSelInfo(t->ui) : nullptr;
  if (!list || !model) return -1;
  if (auto *si = static_cast<UiSelInfo *>(uiComChainListSearch(list, id, UI_ANYKEY))) {
    // The list hangs on the UiData, so rows and windows with the same UiData share one entry per
    // setting. Each successful call adds a reference: two rows showing the same setting leave refs
    // at 2, and the entry goes with the second release.
    ++si->refs;
    if (out) *out = si;
    return 0;
  }
  // Pseudo-settings of the constraint engine and settings the model lacks
  // have no choices.
  if (id >= 0x9000) return -2;
  CDM_UNITS units = PaperUnits(t->ui);
  // The choices are built against the current devmode and printer data if a context is set,
  // otherwise against none. An entry found above is reused as it is and not rebuilt.
  SELECT_ITEM_INFO *info =
      cdmCreateSelectItemInfo(resources, model, id, t->ui->printer, nullptr, &units,
                              t->current ? t->current->devmode : nullptr,
                              t->current ? t->current->printerData : nullptr, &units);
  if (!info) return -2;
  auto *si = new (std::nothrow) UiSelInfo{id, info, 1};
  // Covers both a failed allocation and a failed add. Deleting a null pointer does nothing, while
  // the selection always exists here and must be freed.
  if (!si || !uiComChainListAdd(list, id, 0, si)) {
    delete si;
    cdmSelectInfoFree(info);
    return -1;
  }
  if (out) *out = si;
  return 0;
}

UiSelInfo *uiTabGetUiSelInfoTblPtr(HWND window, WORD id) {
  LParamTbl *t = TblOf(window);
  ChainList *list = t ? uiData_GetTabSelInfo(t->ui) : nullptr;
  return static_cast<UiSelInfo *>(uiComChainListSearch(list, id, UI_ANYKEY));
}

// Gives back one reference. The result 1 says that the entry was found, not that it was destroyed;
// other holders may still use it.
int uiTabFreeSelInfoByAppointDdmId(HWND window, WORD id) {
  LParamTbl *t = TblOf(window);
  ChainList *list = t ? uiData_GetTabSelInfo(t->ui) : nullptr;
  auto *si = static_cast<UiSelInfo *>(uiComChainListSearch(list, id, UI_ANYKEY));
  if (!si) return 0;
  if (--si->refs == 0) {
    uiComChainListDelete(list, id, UI_ANYKEY);
    cdmSelectInfoFree(si->info);
    delete si;
  }
  return 1;
}

SELECT_ITEM_INFO *uiTabGetSelInfoTblPtr(MsgInfo *ctx, WORD id) {
  UiSelInfo *si = ctx ? uiTabGetUiSelInfoTblPtr(ctx->window, id) : nullptr;
  return si ? si->info : nullptr;
}

// Goes from the item's index to its setting and from there to the shared selection entry. A null
// result is normal for settings that uiTabSelInfoMakeTbl answered with -2.
SELECT_ITEM_INFO *uiGetPosSelInfo(HWND window, const UiIdTbl *row, LONG index) {
  const DspInfo *d = uiGetDspInfoByTblPos(row, index);
  UiSelInfo *si = d ? uiTabGetUiSelInfoTblPtr(window, d->id) : nullptr;
  return si ? si->info : nullptr;
}

SELECT_ITEM_INFO *uiGetNowSelInfo(HWND window, const UiIdTbl *row) {
  return uiGetPosSelInfo(window, row, uiTabGetDspPos(window, row));
}

LPCWSTR uiGetPosFuncName(HWND window, const UiIdTbl *row, LONG index) {
  return cdmGetSelectFuncName(uiGetPosSelInfo(window, row, index));
}

// Finds a value among the choices and returns the first match, or -1. Entries without a value are
// skipped but still counted, so the result is an index into the full list: with entries A, one
// without a value, and B, searching for B gives 2.
LONG uiSelectSearchSelPos(const SELECT_ITEM_INFO *info, const ULONG_PTR *value, WORD type) {
  if (!info || !value) return -1;
  LONG n = cdmGetSelectItemNum(info);
  for (LONG i = 0; i < n; ++i) {
    SELECT_ITEM_DATA *d = cdmGetSelectItemData(info, i);
    if (d && d->hasValue && cdmCompare(type, &d->value, value) == 0) return i;
  }
  return -1;
}

// ---- constraint information ---------------------------------------------------------------------

int uiTabConstInfoMake(HWND window, WORD id, DWORD items) {
  // Creates one constraint record for the setting itself and one for each of its choices. Returns
  // 0 when made, 2 when the setting already has them and -1 on failure.
  LParamTbl *t = TblOf(window);
  if (!t || !t->constInfo) return -1;
  if (uiComChainListSearch(t->constInfo, id, UI_ANYKEY)) return 2;
  auto *ci = new (std::nothrow) UiConstInfo{id, items, const_AllocConstData(), nullptr};
  if (!ci) return -1;
  bool ok = ci->own != nullptr;
  if (ok && items) {
    // Zeroed pointers let uiTabFreeConstInfo clean up after a loop that stopped halfway: if the
    // third of five records fails, the last three pointers are null and are passed over. With no
    // items the array stays null.
    ci->items = static_cast<ConstData **>(calloc(items, sizeof(ConstData *)));
    ok = ci->items != nullptr;
    for (DWORD i = 0; ok && i < items; ++i) ok = (ci->items[i] = const_AllocConstData()) != nullptr;
  }
  if (!ok || !uiComChainListAdd(t->constInfo, id, 0, ci)) {
    uiTabFreeConstInfo(ci);
    return -1;
  }
  return 0;
}

void uiTabFreeConstInfo(UiConstInfo *ci) {
  if (!ci) return;
  if (ci->own) const_FreeConstData(ci->own);
  if (ci->items)
    for (DWORD i = 0; i < ci->itemCount; ++i)
      if (ci->items[i]) const_FreeConstData(ci->items[i]);
  free(ci->items);
  delete ci;
}

// Unlike the selection entries, these records carry no reference count. The first call for a
// setting frees them, and further calls find nothing and return 0.
int uiTabFreeConstInfoByAppointDdmId(HWND window, WORD id) {
  LParamTbl *t = TblOf(window);
  if (!t) return 0;
  auto *ci = static_cast<UiConstInfo *>(uiComChainListSearch(t->constInfo, id, UI_ANYKEY));
  if (!ci) return 0;
  uiComChainListDelete(t->constInfo, id, UI_ANYKEY);
  uiTabFreeConstInfo(ci);
  return 1;
}

UiConstInfo *uiTabGetConstInfoByAppointDdmId(HWND window, WORD id) {
  LParamTbl *t = TblOf(window);
  return t ? static_cast<UiConstInfo *>(uiComChainListSearch(t->constInfo, id, UI_ANYKEY)) : nullptr;
}

ConstData *uiTabGetFuncConstTblForConstInfo(UiConstInfo *ci) { return ci ? ci->own : nullptr; }

ConstData *uiTabGetSelItemConstTbl(UiConstInfo *ci, LONG index) {
  // Callers may pass the -1 of a failed uiSelectSearchSelPos straight in; it is answered with
  // null.
  if (!ci || !ci->items || index < 0 || DWORD(index) >= ci->itemCount) return nullptr;
  return ci->items[index];
}

ConstData *uiTabGetFuncConstTbl(HWND window, WORD id) {
  return uiTabGetFuncConstTblForConstInfo(uiTabGetConstInfoByAppointDdmId(window, id));
}

ConstData *uiTabGetItemConstTbl(HWND window, WORD id, LONG index) {
  return uiTabGetSelItemConstTbl(uiTabGetConstInfoByAppointDdmId(window, id), index);
}

namespace {
// The pre-configuration's display flags win over the engine.
bool PreConfigAction(HWND window, WORD id, WORD *action) {
  PFINFO f = uiGetCFileInfoByHDlg(window);
  WORD flags = 0;
  if (!f || !f->preconfig || !PreConfig_GetPropertyFlg(id, f->preconfig, &flags)) return false;
  // The order decides when several flags are set: hide beats dim, and dim beats show. Show yields
  // CNST_ACT_NONE, which lifts a restriction the engine has set. With none of the three flags the
  // engine's action counts.
  if (flags & PRECONFIG_HIDE) {
    *action = CNST_ACT_HIDE;
  } else if (flags & PRECONFIG_DIMOUT) {
    *action = CNST_ACT_GREY;
  } else if (flags & PRECONFIG_SHOW) {
    *action = CNST_ACT_NONE;
  } else {
    return false;
  }
  return true;
}
}  // namespace

// The record and the action can disagree: the record is always the engine's own, while the action
// may come from the pre-configuration. A setting without a record still gets an action if the
// pre-configuration has one.
int uiTabGetFuncConstAction(HWND window, WORD id, WORD *action, ConstData **record) {
  if (!action) return 0;
  ConstData *own = uiTabGetFuncConstTbl(window, id);
  if (record) *record = own;
  if (PreConfigAction(window, id, action)) return 1;
  if (!own) return 0;
  *action = own->action;
  return 1;
}

// Changes the engine's record only. While a display flag of the pre-configuration applies,
// uiTabGetFuncConstAction keeps returning that flag's action.
int uiTabSetFuncConstAction(HWND window, WORD id, WORD action) {
  ConstData *own = uiTabGetFuncConstTbl(window, id);
  if (!own) return 0;
  own->action = action;
  return 1;
}

// The action of a single choice comes from its record alone; the pre-configuration is consulted
// only for whole settings.
int uiTabGetItemConstAction(HWND window, WORD id, LONG index, WORD *action, ConstData **record) {
  ConstData *c = uiTabGetItemConstTbl(window, id, index);
  if (record) *record = c;
  if (!c || !action) return 0;
  *action = c->action;
  return 1;
}

// Sets the action of the one choice at the given index; the action of the setting itself goes
// through uiTabSetFuncConstAction.
int uiTabSetConstInfoByAppointDdmId(HWND window, WORD id, LONG index, WORD action) {
  ConstData *c = uiTabGetItemConstTbl(window, id, index);
  if (!c) return 0;
  c->action = action;
  return 1;
}

int uiGetNowFuncConst(HWND window, const UiIdTbl *row, WORD *action, ConstData **record) {
  const DspInfo *d = uiTab_GetNowDspInfo(window, row);
  return d ? uiTabGetFuncConstAction(window, d->id, action, record) : 0;
}

// The list handed out belongs to the constraint record of the setting now shown. It must not be
// freed, and it is gone once that record is freed.
int uiTab_GetCnstRelationID(HWND window, const UiIdTbl *row, const WORD **list, DWORD *count) {
  if (!list || !count) return 0;
  *list = nullptr;
  *count = 0;
  const DspInfo *d = uiTab_GetNowDspInfo(window, row);
  ConstData *c = d ? uiTabGetFuncConstTbl(window, d->id) : nullptr;
  if (!c) return 0;
  *list = cnstList_Data(&c->rel);
  *count = c->rel.count;
  return 1;
}

// ---- keep data --------------------------------------------------------------------------------

namespace {
ChainList *KeepList(int cls, HWND window) {
  LParamTbl *t = TblOf(window);
  // There are three keep lists, picked by cls 0 to 2; other numbers give null just like a window
  // without tables.
  return t && cls >= 0 && cls <= 2 ? t->keep[cls] : nullptr;
}
}  // namespace

int uiTabAddCtlKeepDataX(int cls, HWND window, DWORD key, DWORD key2, void *data) {
  ChainList *l = KeepList(cls, window);
  if (!l) return -1;
  // An existing entry is not replaced. On 2 and on -1 the data was not stored and remains the
  // caller's to free.
  if (uiComChainListSearch(l, key, key2)) return 2;
  return uiComChainListAdd(l, key, key2, data) ? 0 : -1;
}

void *uiTabGetCtlKeepDataX(int cls, HWND window, DWORD key, DWORD key2) {
  return uiComChainListSearch(KeepList(cls, window), key, key2);
}

int uiTabDelCtlKeepDataX(int cls, HWND window, DWORD key, DWORD key2) {
  ChainList *l = KeepList(cls, window);
  if (!l || !uiComChainListSearch(l, key, key2)) return 0;
  // Only the entry is removed. A caller that owns the data behind it must fetch the pointer before
  // this call.
  return uiComChainListDelete(l, key, key2);
}

void **uiTabSearchCtlKeepDataHandlePtr(int cls, HWND window, DWORD key, DWORD key2) {
  ChainList *l = KeepList(cls, window);
  if (!l) return nullptr;
  // Walks the nodes directly because the caller needs the address of the data field, through which
  // it can swap the stored pointer without deleting and adding the entry. The address is valid
  // while the node exists.
  for (ChainNode *n = l->head; n; n = n->next)
    if (n->key == key && (key2 == UI_ANYKEY || n->key2 == key2)) return &n->data;
  return nullptr;
}

int uiTabSearchCtlKeepData(int cls, HWND window, DWORD key, DWORD key2) {
  return uiTabGetCtlKeepDataX(cls, window, key, key2) ? 1 : 0;
}

// ---- whole tables of a window -------------------------------------------------------------------

int uiTabMakeAllDataTbl(HWND window, MsgInfo *ctx, LParamTbl *tbl, const UiIdTbl *rows, DWORD count) {
  // The lists must exist before the rows are entered; this function fills them but does not create
  // them. A window without rows is valid and succeeds with nothing made.
  if (!window || !tbl || !tbl->ui || !tbl->ui->model || !resource_get_hInstance() || !tbl->dspState ||
      !tbl->constInfo || !uiData_GetTabSelInfo(tbl->ui))
    return 0;
  if (!rows) return 1;
  HMODULE res = resource_get_hInstance();
  for (DWORD r = 0; r < count; ++r) {
    const UiIdTbl *row = &rows[r];
    if (uiTabCtlDspDataStateMakeTbl(window, row, tbl->dspState) < 0) {
      uiTabFreeAllDataTbl(ctx, rows, count);
      return 0;
    }
    for (DWORD i = 0; row->items && i < row->itemCount; ++i) {
      UiSelInfo *si = nullptr;
      int s = uiTabSelInfoMakeTbl(window, res, tbl->ui->model, row->items[i].id, 0, 0, &si);
      // The row keeps its slot for such a setting but gets no selection or constraint entry, which
      // is why later steps look for the selection entry before they evaluate a setting.
      if (s == -2) continue;
      // The number of choices fixes the number of constraint records, so an index into the choices
      // is also an index into the records. A setting with 3 choices gets 3 records plus its own.
      if (s < 0 || uiTabConstInfoMake(window, row->items[i].id, DWORD(cdmGetSelectItemNum(si->info))) < 0) {
        uiTabFreeAllDataTbl(ctx, rows, count);
        return 0;
      }
    }
  }
  return 1;
}

void uiTabFreeAllDataTbl(MsgInfo *ctx, const UiIdTbl *rows, DWORD count) {
  if (!ctx || !rows) return;
  HWND w = ctx->window;
  for (DWORD r = 0; r < count; ++r) {
    const UiIdTbl *row = &rows[r];
    // The display state is the first thing made for a row, so a row without one has taken nothing
    // and must not give back references that others hold.
    if (!uiTabGetCtlDspDataState(w, row)) continue;
    uiTabFreeCtlDspDataStateByAppointResId(w, row);
    for (DWORD i = 0; row->items && i < row->itemCount; ++i) {
      uiTabFreeSelInfoByAppointDdmId(w, row->items[i].id);
      uiTabFreeConstInfoByAppointDdmId(w, row->items[i].id);
    }
  }
}

// ---- values and shown items ----------------------------------------------------------------------

int uiTabDmDataRenewalData(MsgInfo *, UiDmData *d, BYTE *devmode, BYTE *printerData) {
  if (!d || !devmode) return 0;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  // The slot is written only after a successful read, so a failure leaves the previous value in
  // place.
  if (ddm_GetValue(d->id, devmode, printerData, &type, &size, &v) != DMA_OK) return 0;
  d->type = type;
  d->size = size;
  d->value = v;
  return 1;
}

int uiGetDmIdData(MsgInfo *ctx, const UiIdTbl *row) {
  if (!ctx || !row) return 0;
  UiDspState *s = uiTabGetCtlDspDataState(ctx->window, row);
  if (!s) return 0;
  // Pseudo-settings from 0x9000 up are passed over, as they are not read from the devmode. Another
  // setting that cannot be read ends the call with 0, while slots before it are already refreshed.
  for (DWORD i = 0; i < s->count; ++i)
    if (s->slots[i].id < 0x9000 && !uiTabDmDataRenewalData(ctx, &s->slots[i], ctx->devmode, ctx->printerData))
      return 0;
  return 1;
}

int uiGetAllDmIdData(MsgInfo *ctx, const UiIdTbl *rows, DWORD count) {
  if (!ctx) return 0;
  for (DWORD r = 0; rows && r < count; ++r)
    if (!uiGetDmIdData(ctx, &rows[r])) return 0;
  return 1;
}

namespace {
// The two actions under which a function may take the row. With any other action, such as hide or
// plain grey, the row looks for another of its functions.
bool Acceptable(WORD a) { return a == CNST_ACT_NONE || a == CNST_ACT_GREYSHOWN; }
}  // namespace

// Chooses which function each row shows and finds the list position of each value. It needs
// current slot values and current actions, so uiGetDmIdData has to run before it, and it has to
// run again after the constraints change.
int uiTabDspTblPosChange(MsgInfo *ctx, const UiIdTbl *rows, DWORD count) {
  if (!ctx) return 0;
  HWND w = ctx->window;
  for (DWORD r = 0; rows && r < count; ++r) {
    const UiIdTbl *row = &rows[r];
    UiDspState *s = uiTabGetCtlDspDataState(w, row);
    if (!s) return 0;
    // The present choice is kept while it is still acceptable, so a row does not jump to an
    // earlier function that has become available. Otherwise it is cleared and the loop below
    // chooses anew.
    if (s->shown >= 0) {
      WORD a = 0;
      bool keep = false;
      if (s->shown < LONG(s->count) && uiTabGetUiSelInfoTblPtr(w, s->slots[s->shown].id))
        keep = uiTabGetFuncConstAction(w, s->slots[s->shown].id, &a, nullptr) && Acceptable(a);
      if (!keep) s->shown = UI_DSP_NONE;
    }
    for (DWORD i = 0; i < s->count; ++i) {
      UiDmData &d = s->slots[i];
      WORD a = 0;
      // The first acceptable slot wins. If slot 0 is hidden and slots 1 and 2 are free, a cleared
      // row shows 1; a row already showing 2 stays at 2.
      if (s->shown == UI_DSP_NONE && uiTabGetFuncConstAction(w, d.id, &a, nullptr) && Acceptable(a))
        s->shown = LONG(i);
      UiSelInfo *si = uiTabGetUiSelInfoTblPtr(w, d.id);
      WORD m = si ? cdmGetSelMethod(si->info) : 0;
      // Only switches and lists have a position among choices. A value that matches none of them
      // gives -1, which uiConstraintsUpdate takes as no choice to evaluate.
      if (m == SELMETHOD_BOOL || m == SELMETHOD_LIST) d.listPos = uiSelectSearchSelPos(si->info, &d.value, d.type);
    }
  }
  // A single-item row has no alternative, so it gets index 0 even if its function is not
  // acceptable; its action then decides how it appears.
  for (DWORD r = 0; rows && r < count; ++r) {
    UiDspState *s = uiTabGetCtlDspDataState(w, &rows[r]);
    if (s && s->count == 1 && s->shown == UI_DSP_NONE) s->shown = 0;
  }
  return 1;
}

// Evaluates the setting itself first and then its choices: all of them when bit 0 of cls is set,
// otherwise only the one that matches the current value. The latter depends on the list position
// that uiTabDspTblPosChange has stored.
int uiConstraintsUpdate(MsgInfo *ctx, const UiIdTbl *row, LONG index, WORD cls, const WORD *changed) {
  if (!ctx || !row || !ctx->tbl || !ctx->tbl->ui) return 0;
  UiDmData *d = uiGetPosDmData(ctx, row, index);
  UiSelInfo *si = d ? uiTabGetUiSelInfoTblPtr(ctx->window, d->id) : nullptr;
  UiConstInfo *ci = d ? uiTabGetConstInfoByAppointDdmId(ctx->window, d->id) : nullptr;
  if (!d || !si || !ci) return 0;
  HANDLE printer = ctx->tbl->ui->printer;
  // Selection 1 is used for the setting as a whole, with no value, and 2 for a single choice with
  // its value. A missing record counts as a failure.
  auto eval = [&](ConstData *state, const ULONG_PTR *value, WORD selection) {
    return state && const_UpdateConstDataX(CNST_MODE_DISPLAY, printer, ctx->model, ctx->devmode, ctx->printerData,
                                           changed, d->id, d->type, value, state, nullptr, selection) == 0;
  };
  if (!eval(ci->own, nullptr, 1)) return 0;
  WORD method = cdmGetSelMethod(si->info);
  if (method == 0) return 0;
  // Ranges and typed input have no list of choices, so the setting's own record is all there is to
  // evaluate.
  if (method == SELMETHOD_MAXMIN || method == SELMETHOD_INPUT) return 1;
  if (cls & 1) {
    for (DWORD i = 0; i < ci->itemCount; ++i) {
      SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si->info, LONG(i));
      if (it && !eval(ci->items[i], &it->value, 2)) return 0;
    }
    return 1;
  }
  // A current value outside the list is not an error; there is just no record to update. With 4
  // records, positions -1 and 4 both end here.
  if (d->listPos < 0 || DWORD(d->listPos) >= ci->itemCount) return 1;
  SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si->info, d->listPos);
  return !it || eval(ci->items[d->listPos], &it->value, 2) ? 1 : 0;
}

int uiGetAllConstraintsUpdate(MsgInfo *ctx, const UiIdTbl *rows, DWORD count, WORD cls, const WORD *changed) {
  if (!ctx) return 0;
  for (DWORD r = 0; rows && r < count; ++r) {
    const UiIdTbl *row = &rows[r];
    for (DWORD i = 0; row->items && i < row->itemCount; ++i) {
      // The classes are bits: cls 2 takes items whose evalClass is 2 or 3 and passes over those
      // with 1.
      if (!(row->items[i].evalClass & cls)) continue;
      UiDmData *d = uiGetPosDmData(ctx, row, LONG(i));
      // Pseudo-settings and settings without choices have no records to evaluate, so they are
      // skipped instead of failing the whole window.
      if (!d || d->id >= 0x9000 || !uiTabGetUiSelInfoTblPtr(ctx->window, d->id)) continue;
      if (!uiConstraintsUpdate(ctx, row, LONG(i), cls, changed)) return 0;
    }
  }
  return 1;
}

int uiDoc_GetNowSelectItemByDdmID(MsgInfo *ctx, WORD id, SELECT_ITEM_DATA **item) {
  if (!ctx || !item || !ctx->tbl) return 0;
  *item = nullptr;
  UiSelInfo *si = uiTabGetUiSelInfoTblPtr(ctx->window, id);
  bool made = false;
  if (!si) {
    // The reference taken here is not given back, which keeps the returned item valid after the
    // call. The next call finds the entry and takes no further reference.
    if (uiTabSelInfoMakeTbl(ctx->window, resource_get_hInstance(), ctx->model, id, 0, 0, &si) != 0) return 0;
    made = true;
  }
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  int ok = 0;
  if (ddm_GetValue(id, ctx->devmode, ctx->printerData, &type, &size, &v) == DMA_OK) {
    LONG pos = uiSelectSearchSelPos(si->info, &v, type);
    if (pos >= 0) {
      *item = cdmGetSelectItemData(si->info, pos);
      ok = *item ? 1 : 0;
    }
  }
  // A selection made here stays with the sheet's list until it is destroyed.
  (void)made;
  return ok;
}

// The name points into the shared selection entry and is not copied, so it must not be freed or
// kept beyond that entry.
int uiDoc_GetNowSelectItemNameByDdmID(MsgInfo *ctx, WORD id, LPCWSTR *name) {
  if (!name) return 0;
  SELECT_ITEM_DATA *it = nullptr;
  if (!uiDoc_GetNowSelectItemByDdmID(ctx, id, &it) || !it) return 0;
  *name = it->name;
  return 1;
}

// Makes a row follow another control: the function that control now shows is looked up among this
// row's items, and its index becomes the shown one. If the row does not list that function, its
// display stays unchanged.
int uiTabChangedDspInfoTblPosByOtherCtlId(HWND window, const UiIdTbl *rows, const UiIdTbl *row, DWORD number,
                                          DWORD controlId) {
  (void)rows;
  const UiIdTbl *other = uiSameIdTbl(window, number, controlId);
  if (!other || !row) return 0;
  WORD id = uiTab_GetNowFuncID(window, other);
  LONG index = 0;
  if (!uiSerchDispInfoNum(row, id, &index)) return 0;
  return uiTabSetDspPos(window, row, index);
}

// ---- the value path -----------------------------------------------------------------------------

namespace {
// Clears the guard on every way out of uiSetRightData. It is created only after that call has set
// the guard itself, so a nested call that is turned away does not release the outer one.
struct GuardScope {
  UiFwData *fw;
  ~GuardScope() { fw->changeGuard = 0; }
};

// The engine's lists are GlobalAlloc blocks; the context owns malloc ones.
WORD *TakeList(WORD *g) {
  if (!g) return nullptr;
  // The lists end with a zero word, which is copied too: for 20, 21, 0 the count is 2 and three
  // words are copied. The engine's block is freed even if the allocation fails, and the caller
  // then gets null.
  size_t n = 0;
  while (g[n]) ++n;
  auto *d = static_cast<WORD *>(malloc((n + 1) * sizeof(WORD)));
  if (d) memcpy(d, g, (n + 1) * sizeof(WORD));
  GlobalFree(g);
  return d;
}
// The range facts of the window's edit row that shows the setting; false
// when none shows it, and the engine takes its fixed table.
bool PageRange(MsgInfo *ctx, WORD id, CNST_RANGE *range) {
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  if (!uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &count)) return false;
  for (DWORD r = 0; r < count; ++r) {
    const UiIdTbl &row = rows[r];
    // The low 16 bits of kind must be 4 before param may be read as a UiEditParam; other kinds
    // keep other data there.
    if ((row.kind & 0xFFFF) != 4 || !row.param) continue;
    bool shows = false;
    for (DWORD i = 0; i < row.itemCount && !shows; ++i) shows = row.items[i].id == id;
    if (!shows) continue;
    const UiEditInfo *info = static_cast<const UiEditParam *>(row.param)->info;
    *range = CNST_RANGE{};
    // A row without edit information still counts as found, with all range facts zero except the
    // display unit. The two type bits add up, so a scaled field that also has the mm/inch flag
    // gets 3.
    if (info) {
      if (info->format) {
        range->decimals = LONG(info->format->decimals);
        if (info->format->scale) range->rangeType |= 1;
      }
      if (info->flags & UI_EDIT_MMINCH) range->rangeType |= 2;
    }
    range->unit = ctx->tbl && ctx->tbl->ui ? uiData_GetDspUnit(ctx->tbl->ui) : 0;
    return true;
  }
  return false;
}

}  // namespace

// Tries to store one new value. The list of changed settings is handed over only with
// UI_SET_STORED, must be released with free, and may be null even then. The display is not
// touched; that is left to uiUpdateDisplay.
int uiSetRightData(MsgInfo *ctx, const UiDmData *record, const ULONG_PTR *newValue, WORD **changed) {
  if (changed) *changed = nullptr;
  if (!ctx || !record || !newValue || !changed || !ctx->window || !ctx->tbl || !ctx->tbl->ui) return UI_SET_FAILED;
  UiData *ui = ctx->tbl->ui;
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return UI_SET_FAILED;
  // A call that arrives while another is still at work, for instance from a message handled during
  // the engine's check, is refused before it can touch the devmode.
  if (fw->changeGuard) return UI_SET_REFUSED;
  fw->changeGuard = 1;
  GuardScope guard{fw};
  WORD id = record->id, type = record->type;
  WORD flags = 0;
  if (ui->model && ui->model->preconfig && PreConfig_GetPropertyFlg(id, ui->model->preconfig, &flags) &&
      (flags & PRECONFIG_ENFORCED))
    return UI_SET_REFUSED;
  // The comparison uses the value cached in the slot, not the devmode, so the slot must have been
  // refreshed since the last change.
  if (cdmCompare(type, &record->value, newValue) == 0) return UI_SET_UNCHANGED;
  UiSelInfo *si = uiTabGetUiSelInfoTblPtr(ctx->window, id);
  UiConstInfo *ci = uiTabGetConstInfoByAppointDdmId(ctx->window, id);
  if (!si || !ci || !ctx->devmode || !ctx->printerData) return UI_SET_FAILED;
  WORD method = cdmGetSelMethod(si->info);
  if (method == 0) return UI_SET_FAILED;
  ConstData *state;
  WORD selection;
  // A range or typed value is judged by the setting's own record. A value from a list is judged by
  // the record of its choice, and one that is not among the choices cannot be stored.
  if (method == SELMETHOD_MAXMIN || method == SELMETHOD_INPUT) {
    state = ci->own;
    selection = 1;
  } else {
    LONG pos = uiSelectSearchSelPos(si->info, newValue, type);
    state = uiTabGetSelItemConstTbl(ci, pos);
    if (pos < 0 || !state) return UI_SET_FAILED;
    selection = 2;
  }
  // Brings the record up to date for the new value, since the check below decides by this same
  // record.
  if (const_UpdateConstDataX(CNST_MODE_DISPLAY, ui->printer, ctx->model, ctx->devmode, ctx->printerData, nullptr, id,
                             type, newValue, state, nullptr, selection) != 0)
    return UI_SET_FAILED;
  CNST_UI eui = uiCom_EngineUi(ctx);
  WORD *out = nullptr;
  CNST_RANGE range;
  // The range is filled only when an edit row shows the setting; otherwise it stays unset and null
  // is passed in its place.
  const bool edited = PageRange(ctx, id, &range);
  WORD r = const_CheckCnst_CnfmMsg_SetDev(&eui, ui->printer, ctx->model, ctx->devmode, ctx->printerData, id, type,
                                          newValue, &out, state, edited ? &range : nullptr);
  if (r == 4) {
    *changed = TakeList(out);
    return UI_SET_STORED;
  }
  // The engine may hand back a list even when nothing was stored, so it is released here. Result 1
  // is reported as a failure, the rest as a refusal.
  if (out) GlobalFree(out);
  return r == 1 ? UI_SET_FAILED : UI_SET_REFUSED;
}

// Refreshes the window after a change. The changed list is only passed on to the controls and not
// freed here, so it stays with the caller.
int uiUpdateDisplay(MsgInfo *ctx, WORD *changed) {
  if (!ctx) return 0;
  ctx->message = UIM_UPDATEDISPLAY;
  if (!ctx->window || ctx->number >= UI_WND_SLOTS) return 0;
  // Tells the property sheet that this page has unsaved changes, which enables its Apply button.
  if (ctx->windowKind == UI_WND_ROOTTAB)
    SendMessageW(GetParent(ctx->window), PSM_CHANGED, reinterpret_cast<WPARAM>(ctx->window), 0);
  const UiIdTbl *rows;
  DWORD count;
  if (!uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &count)) return 0;
  // The order matters: values are read first, positions are found from the values, and constraints
  // are evaluated for those positions. The new actions may hide a function now shown, so the
  // positions are settled a second time before the controls are drawn.
  if (!uiGetAllDmIdData(ctx, rows, count) || !uiTabDspTblPosChange(ctx, rows, count) ||
      !uiGetAllConstraintsUpdate(ctx, rows, count, 2, changed) || !uiTabDspTblPosChange(ctx, rows, count))
    return 0;
  uiAllControl(ctx, UIM_UPDATEDISPLAY, 0, reinterpret_cast<LPARAM>(changed), rows, count, 0);
  uiFuncNameSet(ctx, rows, count, 1);
  return 1;
}

// ---- page defaults ----------------------------------------------------------------------------------

int uiGetMaxNumOfDefaultDdmId(MsgInfo *ctx, DWORD *count) {
  if (!ctx || !count) return 0;
  *count = 0;
  const UiIdTbl *rows;
  DWORD n;
  if (!uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &n)) return 0;
  // Counts all items, including rows that uiSetDefaultDdmIdValue skips, so the sum is an upper
  // bound for the size of its list.
  for (DWORD r = 0; rows && r < n; ++r) *count += rows[r].itemCount;
  return 1;
}

// Returns 1 when the default was handled and 0 on failure. Most settings go through the constraint
// engine like a user's change, but with the default value mode and a temporary record in place of
// the window's.
int local_SetDefaultDataWithDefaultChange(HWND window, PFINFO model, BYTE *devmode, WORD id, BYTE *printerData) {
  if (!model || !devmode) return 0;
  if (id == 12) return cdmSetDefaultData(model, devmode, id, printerData);
  // These two settings are reported as handled but left alone, because their present values steer
  // the defaults chosen below.
  if (id == 5186 || id == 5187) return 1;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR value = 0;
  // Result 1 means a value was delivered, which has to be released on each later way out. Result 2
  // means there is none to set, which counts as success further down.
  int found = cdmGetDefaultData(model, id, &type, &size, &value);
  DWORD f1 = 0, f2 = 0;
  if (!uiFw_GetValue(devmode, printerData, 5186, &f1) || !uiFw_GetValue(devmode, printerData, 5187, &f2)) {
    if (found == 1) cdmDmIdDefaultDataFree(id, value, type);
    return 0;
  }
  // The current value is read only to learn the type and size under which the new one has to be
  // written.
  auto set = [&](WORD sid, ULONG_PTR v) {
    WORD t = 0;
    DWORD s = 0;
    ULONG_PTR cur = 0;
    if (ddm_GetValue(sid, devmode, printerData, &t, &s, &cur) != DMA_OK) return false;
    return cdm_SetValue(sid, devmode, printerData, LONG(s), t, &v) == 1;
  };
  // If either steering setting is non-zero, fixed values replace the model's default. Setting 20,
  // for example, then gets 600 whatever the model says; settings not listed keep the model's
  // default.
  if (found == 1 && (f1 || f2)) {
    switch (id) {
      case 15: value = 1; break;
      case 20:
      case 21: value = 600; break;
      case 345: value = 1; break;
      case 271: value = 1025; break;
      case 1295: value = 0; break;
      case 270: {
        value = 1;
        DWORD depth = 0;
        // Setting 270 takes its dependents along. They are written directly, without the engine,
        // before 270 itself is checked. If 271 holds 264, it becomes 1025 and both 20 and 21
        // become 600; otherwise these three stay. A failure partway leaves the earlier writes in
        // place.
        bool ok = set(15, 1);
        if (ok && uiFw_GetValue(devmode, printerData, 271, &depth) && depth == 264)
          ok = set(271, 1025) && set(20, 600) && set(21, 600);
        ok = ok && set(1295, 0) && set(345, 1);
        if (!ok) {
          cdmDmIdDefaultDataFree(id, value, type);
          return 0;
        }
        break;
      }
      default: break;
    }
  }
  if (found != 1) return found == 2 ? 1 : 0;
  LParamTbl *t = TblOf(window);
  HANDLE printer = t && t->ui ? t->ui->printer : nullptr;
  ConstData *state = const_AllocConstData();
  int result = 0;
  if (state && const_UpdateConstDataX(CNST_MODE_DEFAULTVALUE, printer, model, devmode, printerData, nullptr, id, type,
                                      &value, state, nullptr, 2) == 0) {
    CNST_UI ui = uiCom_EngineUi(window, t ? t->ui : nullptr);
    WORD *out = nullptr;
    // The result is not looked at: 1 is returned once the check has run, whether or not it stored
    // the value. No range is passed, so the engine uses its fixed table, and the list of changes
    // is dropped.
    const_CheckCnst_CnfmMsg_SetDev(&ui, printer, model, devmode, printerData, id, type, &value, &out, state, nullptr);
    if (out) GlobalFree(out);
    result = 1;
  }
  if (state) const_FreeConstData(state);
  cdmDmIdDefaultDataFree(id, value, type);
  return result;
}

// The list must have room for the count from uiGetMaxNumOfDefaultDdmId plus the closing zero. A
// setting listed in two rows is handled twice and entered twice.
int uiSetDefaultDdmIdValue(MsgInfo *ctx, BYTE *devmode, BYTE *printerData, WORD *list, DWORD *count) {
  if (!ctx || !list || !count) return 0;
  *count = 0;
  const UiIdTbl *rows;
  DWORD n;
  if (!uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &n)) return 0;
  for (DWORD r = 0; rows && r < n; ++r) {
    const UiIdTbl &row = rows[r];
    // Rows without a control ID, rows flagged as having no default and rows without items keep
    // their values.
    if (row.controlId == UI_NONE || (row.admin && (row.admin[0] & UI_ADMIN_NODEFAULT)) || !row.items) continue;
    for (DWORD i = 0; i < row.itemCount; ++i)
      if (local_SetDefaultDataWithDefaultChange(ctx->window, ctx->model, devmode, row.items[i].id, printerData) ==
          1)
        list[(*count)++] = row.items[i].id;
  }
  list[*count] = 0;
  return 1;
}

int uiSetDefaultCurrentDialog(MsgInfo *ctx, BYTE *devmode, BYTE *printerData, DWORD *count, WORD **changed) {
  if (!count || !changed) return 0;
  *count = 0;
  *changed = nullptr;
  DWORD max = 0;
  if (!uiGetMaxNumOfDefaultDdmId(ctx, &max)) return 0;
  // One word more than the maximum leaves room for the closing zero: rows with 2, 1 and 4 items
  // need 8 words. On success the caller owns the list and releases it with free.
  auto *list = static_cast<WORD *>(calloc(size_t(max) + 1, sizeof(WORD)));
  if (!list) return 0;
  if (!uiSetDefaultDdmIdValue(ctx, devmode, printerData, list, count)) {
    free(list);
    *count = 0;
    return 0;
  }
  *changed = list;
  return 1;
}
