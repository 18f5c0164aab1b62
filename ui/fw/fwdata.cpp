// The sheet-wide framework data, the per-window setting data and their
// tables, and the UI document that holds a sheet's control descriptions and
// shared selection information.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/kvlib.h"
#include "core/prndata.h"
#include "ui/fw/uifw.h"
#include "win/winnls.h"
#include "win/winspool.h"

// Builds and releases the state that the windows of one sheet share, reached through UiData. The
// framework record is made on the first uiData_Fw call, so functions going through it can create
// it, while those testing ui->fw directly give zero or null until it exists. Setting tables come
// in two sorts: a window's own table holds copies, and the root table borrows the host's data. A
// window finds its table in its DWLP_USER slot and, from there, the UiData, model and document.
// uiData_FreeFw ends the document, the root table and the record together.
UiFwData *uiData_Fw(UiData *ui) {
  if (!ui) return nullptr;
  if (!ui->fw) ui->fw = new (std::nothrow) UiFwData{};
  return ui->fw;
}

void uiData_FreeFw(UiData *ui) {
  if (!ui) return;
  // The document hangs on ui itself and not on the framework record, so it goes first, even when
  // no record was ever made.
  uiData_DestroyDrvUiDoc(ui);
  UiFwData *fw = ui->fw;
  if (!fw) return;
  if (fw->rootTbl) {
    // The borrowed setting data belong to the host's root data.
    LParamTbl *t = fw->rootTbl;
    t->current = t->opening = t->applied = nullptr;
    uiLParamDeleteLParamTbl(&fw->rootTbl);
  }
  // Both helpers reach their data through ui->fw, so they must run before the record is deleted.
  uiData_FreeRootTabTitle(ui);
  uiData_ReleasePortName(ui);
  free(fw->fonts);
  // A sheet that never reached its end still holds its tool-tip blocks.
  free(fw->trayToolTip);
  free(fw->layoutToolTip);
  delete fw;
  // With the pointer cleared, a later uiData_Fw builds a new record instead of returning freed
  // memory.
  ui->fw = nullptr;
}

// ---- setting data ---------------------------------------------------------------------

SettingData *uiSetDat_AllocSettingData(void) { return static_cast<SettingData *>(calloc(1, sizeof(SettingData))); }

// Releases what the structure holds before the block itself, which came from calloc. Null is
// accepted, so a half-built table can be deleted without checking each member.
void uiSetDat_FreeSettingData(SettingData *d) {
  if (!d) return;
  uiSettingData_Free(d);
  free(d);
}

// Gives 0 for a null on either side as well as for a failed copy, so callers can chain allocation
// and copy in one condition.
int uiSetDat_MemcpySettingData(SettingData *dst, const SettingData *src) {
  return dst && src && uiSettingData_Copy(dst, src) ? 1 : 0;
}

int uiSetDat_IsExistSettingData(const SettingData *d) { return d ? 1 : 0; }

namespace {

// Makes a table with its lists but no setting data. After the first failed list, the && chain
// creates no more and the others stay null.
LParamTbl *NewTbl(HWND owner, UiData *ui) {
  auto *t = new (std::nothrow) LParamTbl{};
  if (!t) return nullptr;
  t->ui = ui;
  t->owner = owner;
  bool ok = true;
  for (auto &k : t->keep) ok = ok && (k = uiComChainListCreate()) != nullptr;
  ok = ok && (t->dspState = uiComChainListCreate()) && (t->constInfo = uiComChainListCreate());
  // Deleting also sets t to null through its address, so the return below then reports the
  // failure.
  if (!ok) uiLParamDeleteLParamTbl(&t);
  return t;
}

void DestroyIfEmpty(ChainList **l) {
  // A list still holding entries is left: its data belong to someone else.
  if (*l && (*l)->count == 0) uiComChainListDestroy(l);
}

}  // namespace

// Both current and opening start as separate copies of the same source: edits go to the first, and
// the second stays as the state to return to.
LParamTbl *uiLParamMakeLParamTbl(HWND owner, UiData *ui, const SettingData *current, const SettingData *applied) {
  if (!ui || !current) return nullptr;
  LParamTbl *t = NewTbl(owner, ui);
  if (!t) return nullptr;
  t->current = uiSetDat_AllocSettingData();
  t->opening = uiSetDat_AllocSettingData();
  bool ok = t->current && t->opening && uiSetDat_MemcpySettingData(t->current, current) &&
            uiSetDat_MemcpySettingData(t->opening, current);
  // Without applied data the member stays null, and uiLParamCancelSettingData then falls back to
  // opening.
  if (ok && applied) {
    t->applied = uiSetDat_AllocSettingData();
    ok = t->applied && uiSetDat_MemcpySettingData(t->applied, applied);
  }
  if (!ok) uiLParamDeleteLParamTbl(&t);
  return t;
}

LParamTbl *uiLParamRootTbl(UiLParam *root) {
  if (!root || !root->ui) return nullptr;
  UiFwData *fw = uiData_Fw(root->ui);
  if (!fw) return nullptr;
  // Built once per UiData: later calls get this same table, whichever root they pass.
  if (!fw->rootTbl) {
    LParamTbl *t = NewTbl(root->topWindow, root->ui);
    if (!t) return nullptr;
    // These point into the root structure, so edits through the table change the host's data at
    // once, and root must outlive the table.
    t->current = &root->current;
    t->opening = &root->opening;
    t->applied = &root->applied;
    // A non-null root tells uiLParamDeleteLParamTbl that the three setting data are borrowed and
    // must not be freed.
    t->root = root;
    fw->rootTbl = t;
  }
  return fw->rootTbl;
}

void uiLParamDeleteLParamTbl(LParamTbl **tbl) {
  if (!tbl || !*tbl) return;
  LParamTbl *t = *tbl;
  if (!t->root) {
    uiSetDat_FreeSettingData(t->current);
    uiSetDat_FreeSettingData(t->opening);
    uiSetDat_FreeSettingData(t->applied);
  }
  // The kinds' keep data belong to the kinds: a list still holding some is
  // left. Display states and constraint states are the framework's own,
  // and a window closed without apply or reset still holds them.
  for (auto &k : t->keep) DestroyIfEmpty(&k);
  void *data = nullptr;
  // Only the entries' data are released while walking; the nodes stay until the list is destroyed,
  // so stepping on from n still works.
  for (ChainNode *n = uiComChainListSeqSearchStart(t->dspState, &data); n; n = uiComChainListSeqSearchNext(n, &data)) {
    auto *ds = static_cast<UiDspState *>(data);
    free(ds->slots);
    delete ds;
  }
  uiComChainListDestroy(&t->dspState);
  for (ChainNode *n = uiComChainListSeqSearchStart(t->constInfo, &data); n; n = uiComChainListSeqSearchNext(n, &data))
    uiTabFreeConstInfo(static_cast<UiConstInfo *>(data));
  uiComChainListDestroy(&t->constInfo);
  delete t;
  *tbl = nullptr;
}

// Only the low word of useOpening counts: 1 restores the opening data, while 0x10000 has a low
// word of 0 and restores the applied data when there are some.
int uiLParamCancelSettingData(LParamTbl *t, DWORD useOpening) {
  if (!t || !t->current) return 0;
  const SettingData *src = (LOWORD(useOpening) || !t->applied) ? t->opening : t->applied;
  return uiSetDat_MemcpySettingData(t->current, src);
}

// Makes the current data the new applied state, allocating it the first time. Opening is not
// touched, so a cancel that asks for it still goes back to the start.
int uiLParamRenewalSettingData(LParamTbl *t) {
  if (!t || !t->current) return 0;
  if (!t->applied && !(t->applied = uiSetDat_AllocSettingData())) return 0;
  return uiSetDat_MemcpySettingData(t->applied, t->current);
}

// The slot is cast without any check of its content, so pass only windows that keep an LParamTbl
// pointer in DWLP_USER, or nothing there.
LParamTbl *uiTabGetUiLParamTblPtr(HWND window) {
  return window ? reinterpret_cast<LParamTbl *>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
}

// Hands out the table's own buffers and not copies: writes change the current settings, and the
// pointers must not be used once the table is deleted. On failure the outputs are left as they
// were.
int uiGetDdmPrtDataByHDlg(HWND window, BYTE **devmode, BYTE **printerData) {
  LParamTbl *t = uiTabGetUiLParamTblPtr(window);
  if (!t || !t->current || !devmode || !printerData) return 0;
  *devmode = t->current->devmode;
  *printerData = t->current->printerData;
  return 1;
}

// Reads the opening data even when applied data exist, unlike uiLParamCancelSettingData, which may
// prefer the applied ones.
int uiGetCancelDdmPrtDataByHDlg(HWND window, BYTE **devmode, BYTE **printerData) {
  LParamTbl *t = uiTabGetUiLParamTblPtr(window);
  if (!t || !t->opening || !devmode || !printerData) return 0;
  *devmode = t->opening->devmode;
  *printerData = t->opening->printerData;
  return 1;
}

UiData *uiGetUiData(HWND window) {
  LParamTbl *t = uiTabGetUiLParamTblPtr(window);
  return t ? t->ui : nullptr;
}

// ---- UI document -------------------------------------------------------------------------

int uiData_CreateDrvUiDoc(UiData *ui, const uiWndInfo *const *wnd, DWORD count) {
  // A second document is refused with 0; the first must be destroyed before another is made.
  if (!ui || !wnd || ui->doc) return 0;
  auto *doc = new (std::nothrow) UiDoc{};
  if (!doc) return 0;
  doc->slots = uiTabCopyIdTblInfo(wnd, count);
  doc->selInfo = uiComChainListCreate();
  if (!doc->slots || !doc->selInfo) {
    uiTabFreeCopyIdTblInfo(&doc->slots);
    uiComChainListDestroy(&doc->selInfo);
    delete doc;
    return 0;
  }
  // Attached only when both parts exist, so the accessors never hand out half a document.
  ui->doc = doc;
  return 1;
}

void uiData_DestroyDrvUiDoc(UiData *ui) {
  if (!ui || !ui->doc) return;
  UiDoc *doc = ui->doc;
  void *data = nullptr;
  for (ChainNode *n = uiComChainListSeqSearchStart(doc->selInfo, &data); n;
       n = uiComChainListSeqSearchNext(n, &data)) {
    auto *si = static_cast<UiSelInfo *>(data);
    // An entry may carry no data. Otherwise its selection information is freed before the entry
    // that points to it.
    if (si) {
      cdmSelectInfoFree(si->info);
      delete si;
    }
  }
  uiComChainListDestroy(&doc->selInfo);
  uiTabFreeCopyIdTblInfo(&doc->slots);
  delete doc;
  ui->doc = nullptr;
}

// The slots stay owned by the document, so the pointer ends with uiData_DestroyDrvUiDoc.
uiControlInfo **uiGetControlInfo(UiData *ui) { return ui && ui->doc ? ui->doc->slots : nullptr; }
ChainList *uiData_GetTabSelInfo(UiData *ui) { return ui && ui->doc ? ui->doc->selInfo : nullptr; }

PFINFO uiGetCFileInfoByHDlg(HWND window) {
  UiData *ui = uiGetUiData(window);
  return ui ? ui->model : nullptr;
}

LPCWSTR uiGetHelpFileName(UiData *ui) {
  UiFwData *fw = uiData_Fw(ui);
  return fw && fw->helpFile[0] ? fw->helpFile : nullptr;
}

// The old name is cleared first, so a name that is refused leaves no help file set. Having no name
// at all counts as success.
int uiData_SetHelpFileName(UiData *ui, LPCWSTR name) {
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return 0;
  fw->helpFile[0] = 0;
  DRIVER_INFO_3W *di = nullptr;
  if (!name) {
    // None given: the driver's own help file, when the spooler names one.
    di = reinterpret_cast<DRIVER_INFO_3W *>(MyGetPrinterDriver(ui->printer, 3));
    name = di ? di->pHelpFile : nullptr;
  }
  if (!name) return 1;
  size_t n = std::char_traits<char16_t>::length(name);
  // A name that does not fit is not cut to a different file's name.
  bool fits = n < MAX_PATH;
  // n + 1 takes in the terminator: with MAX_PATH at 260, the longest name accepted has 259
  // characters.
  if (fits) memcpy(fw->helpFile, name, (n + 1) * sizeof(WCHAR));
  // name may point into the spooler's block, so the block is freed only after the copy.
  if (di) GlobalFree(di);
  return fits ? 1 : 0;
}

DWORD uiGetEndCopy(UiData *ui) {
  UiFwData *fw = uiData_Fw(ui);
  return fw ? fw->endCopy : 0;
}
void uiSetEndCopy(UiData *ui, DWORD v) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->endCopy = v;
}
DWORD uiData_GetDspDlgNo(UiData *ui) {
  UiFwData *fw = uiData_Fw(ui);
  return fw ? fw->dspDlgNo : 0;
}

int uiData_RegistPortName(UiData *ui) {
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return 0;
  // A name already held is kept and the spooler is not asked again until uiData_ReleasePortName
  // drops it.
  if (fw->portName) return 1;
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(ui->printer, 2));
  if (!pi) return 0;
  // The port string lies inside the block from the spooler and must be duplicated before that is
  // freed.
  fw->portName = uiComDupString(pi->pPortName ? pi->pPortName : u"");
  GlobalFree(pi);
  return fw->portName ? 1 : 0;
}

void uiData_ReleasePortName(UiData *ui) {
  if (!ui || !ui->fw) return;
  free(ui->fw->portName);
  ui->fw->portName = nullptr;
}

void *uiData_GetTrayToolTip(UiData *ui) { return ui && ui->fw ? ui->fw->trayToolTip : nullptr; }
// The record takes over the block: uiData_FreeFw passes it to free, so it must come from malloc or
// its kin. A block set earlier is not released here.
void uiData_SetTrayToolTip(UiData *ui, void *t) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->trayToolTip = t;
}
// Kept on ui and not in the framework record, so uiData_FreeFw does not release it.
void uiSetUserSelWorkArea(UiData *ui, void *w) {
  if (ui) ui->favouriteWork = w;
}
void *uiGetUserSelWorkAreabyHDlg(HWND window) { return uiGetUserSelWorkAreabyUiData(uiGetUiData(window)); }
void *uiGetUserSelWorkAreabyUiData(UiData *ui) { return ui ? ui->favouriteWork : nullptr; }

// Without capability 0x800000 the unit stays 0. With it, the user's locale decides: Windows
// reports measure "1" for the U.S. system, giving 1, and "0" for metric, giving 0.
int uiData_InitDefaultUnit(UiData *ui) {
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return 0;
  fw->defUnit = 0;
  if (uiCom_CheckCapability(ui, 0x800000)) {
    WCHAR v[4] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, v, 4) > 0) fw->defUnit = v[0] == u'1' ? 1 : 0;
  }
  return 1;
}
WORD uiData_GetDefaultUnit(UiData *ui) { return ui && ui->fw ? ui->fw->defUnit : 0; }
// Call after uiData_InitDefaultUnit, whose result it copies; it also overwrites a unit set by
// uiData_SetDspUnit.
void uiData_InitDspUnit(UiData *ui) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->dspUnit = fw->defUnit;
}
WORD uiData_GetDspUnit(UiData *ui) { return ui && ui->fw ? ui->fw->dspUnit : 0; }
void uiData_SetDspUnit(UiData *ui, WORD unit) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->dspUnit = unit;
}
WORD uiData_GetOwnerNameBeforeSelection(UiData *ui) { return ui && ui->fw ? ui->fw->ownerNameBefore : 0; }
void uiData_SetOwnerNameBeforeSelection(UiData *ui, WORD v) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->ownerNameBefore = v;
}
WORD uiData_GetChildDlgTitleDdmId(UiData *ui) { return ui && ui->fw ? ui->fw->childTitleId : 0; }
void uiData_SetChildDlgTitleDdmId(UiData *ui, WORD id) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->childTitleId = id;
}

int uiData_InitRootTabTitle(UiData *ui, DWORD tabs) {
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return 0;
  uiData_FreeRootTabTitle(ui);
  // One zeroed slot more than there are tabs ends the array: 5 tabs get 6 slots, and the last
  // stays null.
  fw->tabTitles = static_cast<LPWSTR *>(calloc(size_t(tabs) + 1, sizeof(LPWSTR)));
  return fw->tabTitles ? 1 : 0;
}

void uiData_FreeRootTabTitle(UiData *ui) {
  if (!ui || !ui->fw || !ui->fw->tabTitles) return;
  // Stops at the first null slot, so titles must be filled from the front without gaps, each in
  // memory that free accepts.
  for (LPWSTR *p = ui->fw->tabTitles; *p; ++p) free(*p);
  free(ui->fw->tabTitles);
  ui->fw->tabTitles = nullptr;
}

void uiData_SetSkipNULLCheck(UiData *ui, DWORD v) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->skipEmptyCheck = v;
}
// Each kind other than UI_WND_ROOTTAB shares the child window's tool tip.
HWND uiData_GetToolTip(UiData *ui, WORD kind) {
  if (!ui || !ui->fw) return nullptr;
  return kind == UI_WND_ROOTTAB ? ui->fw->toolTipRoot : ui->fw->toolTipChild;
}
void uiData_SetToolTip(UiData *ui, WORD kind, HWND tips) {
  if (UiFwData *fw = uiData_Fw(ui)) (kind == UI_WND_ROOTTAB ? fw->toolTipRoot : fw->toolTipChild) = tips;
}
LPCWSTR uiData_GetZoomToolTipString(UiData *ui) { return ui && ui->fw ? ui->fw->zoomTip : nullptr; }

int uiData_SetZoomToolTipString(UiData *ui, LPCWSTR text) {
  UiFwData *fw = uiData_Fw(ui);
  if (!fw || !text) return 0;
  if (uiCom_GetStringLength(text) >= 128) return 0;
  size_t n = std::char_traits<char16_t>::length(text);
  // The copy below relies on this count, so the limit is tested on it too: 127 characters and the
  // terminator make 128. A longer text leaves the previous one in place.
  if (n >= 128) return 0;
  memcpy(fw->zoomTip, text, (n + 1) * sizeof(WCHAR));
  return 1;
}

void *uiData_GetLayoutToolTip(UiData *ui) { return ui && ui->fw ? ui->fw->layoutToolTip : nullptr; }
void uiData_SetLayoutToolTip(UiData *ui, void *t) {
  if (UiFwData *fw = uiData_Fw(ui)) fw->layoutToolTip = t;
}
void uiData_FreeFaxAdrListInfo(UiData *ui) {
  if (!ui || !ui->fw) return;
  free(ui->fw->faxAdrList);
  ui->fw->faxAdrList = nullptr;
}

// The model must be attached to ui before this call, as the capabilities are read from its main
// part.
int uiData_InitDDDCapabilities(UiData *ui) {
  UiFwData *fw = uiData_Fw(ui);
  if (!fw || !ui->model) return 0;
  return kvLib_GetDDDCapabilities(ui->model->main, fw->caps) ? 1 : 0;
}

// Success says only that the record exists, not that uiData_InitDDDCapabilities has filled the two
// words.
int uiData_GetDDDCapabilities(UiData *ui, DWORD caps[2]) {
  if (!ui || !ui->fw || !caps) return 0;
  caps[0] = ui->fw->caps[0];
  caps[1] = ui->fw->caps[1];
  return 1;
}
