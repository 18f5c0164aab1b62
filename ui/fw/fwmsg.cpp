// The messages of the framework windows: the message index with each window
// kind's default handlers, the message context, delivery to one row or to
// all rows, and the lifecycle of a page: initialisation, activation,
// leaving, apply, reset and help, plus the constraint messages queued when
// the sheet opened.
//
// Cycle of a sheet (flags of the sheet's framework data):
//  1. endCopy is 0 after every activation; the first apply or reset of a
//     cycle commits or restores the shared setting data and sets it to 1.
//  2. applied becomes 1 after a committed apply of a root tab and stays.
//  3. A window's run-time tables exist from its initialisation (or an
//     activation after a stale mark) until its next apply or reset.
#include <cstdlib>
#include <cstring>

#include "core/cdm.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/fw/fwinternal.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"
#include "win/compstui.h"

namespace {

// Ties one message to a slot of the handler tables. The code field is compared for WM_NOTIFY rows
// alone; the other rows carry 0 there and match on the message number.
struct MsgIndexRow {
  WORD message;
  WORD code;  // low word of the notification code for WM_NOTIFY rows
  WORD slot;
};

// Notification codes are negative numbers held in a UINT: PSN_SETACTIVE is -200, or 0xFFFFFF38,
// and its row stores 0xFF38. The upper half is lost here, so the lookup has to test it separately.
constexpr WORD Code(UINT c) { return static_cast<WORD>(c & 0xFFFF); }

// The slot is a position in the UI_FNCTBL list, so the two must change together. A row with
// message 0 ends the scan and must stay last. Slots 22 and 23 have no row here, so the lookup does
// not yield them.
constexpr MsgIndexRow kMessageIndex[] = {
    {WM_COMMAND, 0, 0},
    {WM_INITDIALOG, 0, 1},
    {WM_NOTIFY, Code(PSN_SETACTIVE), 2},
    {WM_NOTIFY, Code(PSN_KILLACTIVE), 3},
    {WM_NOTIFY, Code(PSN_RESET), 4},
    {WM_NOTIFY, Code(PSN_APPLY), 5},
    {WM_NOTIFY, Code(PSN_HELP), 6},
    {WM_NOTIFY, Code(TCN_SELCHANGE), 7},
    {WM_VSCROLL, 0, 8},
    {WM_HSCROLL, 0, 9},
    {WM_HELP, 0, 10},
    {WM_CONTEXTMENU, 0, 11},
    {WM_MEASUREITEM, 0, 12},
    {WM_DRAWITEM, 0, 13},
    {WM_ERASEBKGND, 0, 14},
    {WM_VKEYTOITEM, 0, 15},
    {WM_QUERYNEWPALETTE, 0, 16},
    {WM_PALETTECHANGED, 0, 17},
    {WM_PAINT, 0, 18},
    {WM_MOUSEMOVE, 0, 19},
    {WM_DESTROY, 0, 20},
    {UIM_GETDLGNO, 0, 21},
    {UIM_DISPLAYCONSTMSG, 0, 24},
    {0, 0, 0},
};

INT_PTR uiMsg_SndMsgTargetControl(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_SndMsgAllControl(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_InitDialogRoot(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_InitDialogChildTab(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_InitDialogChildDlg(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_SetActive(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_KillActive(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_Reset(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_Apply(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_Help(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_MeasureItem(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_CheckExistConstMsg(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_GetDlgNo(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiMsg_DisplayConstMsg(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);

// The position of an entry is its slot number, counted from 0. The three tables differ in slot 1
// alone, the initialisation. A null entry, as in slot 7 for TCN_SELCHANGE, means that the message
// is known but has no default: a window may put its own handler there, otherwise uiMsg_CallMsgFnc
// returns 0.
#define UI_FNCTBL(init)                                                                                          \
  {                                                                                                              \
    uiMsg_SndMsgTargetControl, init, uiMsg_SetActive, uiMsg_KillActive, uiMsg_Reset, uiMsg_Apply, uiMsg_Help,    \
        nullptr, uiMsg_SndMsgTargetControl, uiMsg_SndMsgTargetControl, uiMsg_Help, uiMsg_Help, uiMsg_MeasureItem, \
        uiMsg_SndMsgTargetControl, uiMsg_CheckExistConstMsg, uiMsg_SndMsgTargetControl, uiMsg_SndMsgAllControl,  \
        uiMsg_SndMsgAllControl, uiMsg_SndMsgAllControl, nullptr, nullptr, uiMsg_GetDlgNo, nullptr, nullptr,       \
        uiMsg_DisplayConstMsg                                                                                    \
  }
const UI_MSGFUNC FncTbl_Root[UI_MSG_SLOTS] = UI_FNCTBL(uiMsg_InitDialogRoot);
const UI_MSGFUNC FncTbl_ChildTab[UI_MSG_SLOTS] = UI_FNCTBL(uiMsg_InitDialogChildTab);
const UI_MSGFUNC FncTbl_ChildDlg[UI_MSG_SLOTS] = UI_FNCTBL(uiMsg_InitDialogChildDlg);
#undef UI_FNCTBL

LParamTbl *TblOf(HWND w) { return uiTabGetUiLParamTblPtr(w); }

UiFwData *FwOf(HWND w) {
  LParamTbl *t = TblOf(w);
  return t ? uiData_Fw(t->ui) : nullptr;
}

// A dialog procedure answers a property sheet notification in two parts: the value goes into
// DWLP_MSGRESULT and the procedure itself returns nonzero. The handlers that call this therefore
// return 1 afterwards.
void SetMsgResult(HWND w, LONG_PTR v) { SetWindowLongPtrW(w, DWLP_MSGRESULT, v); }

}  // namespace

// ---- index and dispatch -------------------------------------------------------------------

int uiMsg_GetMsgFncTemplete(UINT msg, WPARAM, LPARAM lParam, WORD windowKind, UI_MSGFUNC *handler, int *slot) {
  if (!handler || !slot) return 0;
  const UI_MSGFUNC *tbl = windowKind == UI_WND_ROOTTAB    ? FncTbl_Root
                          : windowKind == UI_WND_CHILDTAB ? FncTbl_ChildTab
                          : windowKind == UI_WND_CHILDDLG ? FncTbl_ChildDlg
                                                          : nullptr;
  // An unknown window kind has no table and is reported like an unknown message, with both outputs
  // left as they were.
  if (!tbl) return 0;
  for (const MsgIndexRow *r = kMessageIndex; r->message; ++r) {
    if (r->message != msg) continue;
    if (msg == WM_NOTIFY) {
      auto *h = reinterpret_cast<const NMHDR *>(lParam);
      // The rows keep just the low word, so the high word must be 0xFFFF as well. Without that
      // test a control's positive code 0x0000FF38 would be taken for PSN_SETACTIVE. A notification
      // without a header matches no row.
      if (!h || Code(h->code) != r->code || (h->code >> 16) != 0xFFFF) continue;
    }
    *slot = r->slot;
    *handler = tbl[r->slot];
    // 1 means that the message has a slot, even when the handler found there is null. Callers can
    // then still replace it by slot number.
    return 1;
  }
  return 0;
}

// Overwrites the handler when the message at hand belongs to the given slot, so a caller can list
// its overrides one after another without testing the message. The result is 1 for a valid slot
// number whether or not anything was replaced. A null function is stored too and switches the slot
// off.
int uiMsg_ReplaceMsgFnc(UI_MSGFUNC fn, int slotNumber, UI_MSGFUNC *handler, int foundSlot) {
  if (slotNumber < 0 || slotNumber >= UI_MSG_SLOTS || !handler) return 0;
  if (slotNumber == foundSlot) *handler = fn;
  return 1;
}

// Builds the context for one message; the caller releases it with uiFreeMsgInfo. The memory starts
// zeroed, so a window that has no table yet gets null pointers and mayChange 0 instead of a
// failure. The model, devmode and printer data are borrowed from the table and must outlive the
// context.
MsgInfo *uiInitMsgInfo(HWND window, DWORD number, WORD windowKind) {
  auto *c = static_cast<MsgInfo *>(calloc(1, sizeof(MsgInfo)));
  if (!c) return nullptr;
  c->window = window;
  c->number = number;
  c->windowKind = windowKind;
  if (LParamTbl *t = TblOf(window)) {
    c->tbl = t;
    // A root tab takes the sheet, its parent window, as owner. The child kinds take the owner that
    // was recorded in their table.
    c->owner = windowKind == UI_WND_ROOTTAB ? GetParent(window) : t->owner;
    if (t->ui) {
      c->mayChange = t->ui->mayChange;
      c->model = t->ui->model;
    }
    if (t->current) {
      c->devmode = t->current->devmode;
      c->printerData = t->current->printerData;
    }
  }
  return c;
}

// The list of changed ids belongs to the context and is freed with it, so it must come from the C
// heap. The other pointers in the context are borrowed and stay untouched.
void uiFreeMsgInfo(MsgInfo *c) {
  if (!c) return;
  free(c->changed);
  free(c);
}

// Wraps a handler call with a context that lives for this one message, so no handler may keep a
// pointer to it. The rows and their count are passed inside hc, where uiInitDialog can replace
// them while the handler is running.
INT_PTR uiMsg_CallMsgFnc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, WORD windowKind,
                         UI_MSGFUNC handler) {
  if (!handler) return 0;
  UiHandlerCtx hc{};
  hc.windowKind = windowKind;
  uiGetControlTblPtrAndNum(window, number, &hc.rows, &hc.count);
  hc.ctx = uiInitMsgInfo(window, number, windowKind);
  if (!hc.ctx) return 0;
  INT_PTR r = handler(window, msg, wParam, lParam, number, &hc);
  uiFreeMsgInfo(hc.ctx);
  return r;
}

// Null stands for two cases here: the message has no row in the index, or its slot is empty for
// this window kind.
UI_MSGFUNC uiMsg_BaseHandler(UINT msg, WPARAM wParam, LPARAM lParam, WORD windowKind) {
  UI_MSGFUNC handler = nullptr;
  int slot = 0;
  return uiMsg_GetMsgFncTemplete(msg, wParam, lParam, windowKind, &handler, &slot) ? handler : nullptr;
}

// Runs a child dialog on the default table with its own functions for slot 1 (WM_INITDIALOG) and
// slot 0 (WM_COMMAND). Both arguments replace the default unconditionally, so passing null for one
// leaves that message unhandled.
INT_PTR uiMsg_ChildDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UI_MSGFUNC init,
                           UI_MSGFUNC command) {
  UI_MSGFUNC handler = nullptr;
  int slot = 0;
  if (!uiMsg_GetMsgFncTemplete(msg, wParam, lParam, UI_WND_CHILDDLG, &handler, &slot)) return 0;
  uiMsg_ReplaceMsgFnc(init, 1, &handler, slot);
  uiMsg_ReplaceMsgFnc(command, 0, &handler, slot);
  return uiMsg_CallMsgFnc(window, msg, wParam, lParam, number, UI_WND_CHILDDLG, handler);
}

INT_PTR uiMsg_DefDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, WORD windowKind) {
  UI_MSGFUNC handler = nullptr;
  int slot = 0;
  if (!uiMsg_GetMsgFncTemplete(msg, wParam, lParam, windowKind, &handler, &slot)) return 0;
  return uiMsg_CallMsgFnc(window, msg, wParam, lParam, number, windowKind, handler);
}

// ---- context accessors ------------------------------------------------------------------------

void uiMsgInf_SetCtrRet(MsgInfo *c, LONG v) {
  if (c) c->ctrRet = v;
}
// These accessors accept a null context and give a neutral value for it, mostly 0 or null.
// uiGetDialogButtonKind gives -1 instead, which differs from the 0 of a fresh context.
LONG uiMsgInf_GetCtrRet(const MsgInfo *c) { return c ? c->ctrRet : 0; }
UINT uiMsgInf_GetMessage(const MsgInfo *c) { return c ? c->message : 0; }
void uiMsgInf_SetMessage(MsgInfo *c, UINT m) {
  if (c) c->message = m;
}
WORD uiMsgInf_GetWindKind(const MsgInfo *c) { return c ? c->windowKind : 0; }
HWND uiGetDlgHWnd(const MsgInfo *c) { return c ? c->window : nullptr; }
HWND uiGetDlgHWndParent(const MsgInfo *c) { return c ? c->owner : nullptr; }
DWORD uiGetDlgNo(const MsgInfo *c) { return c ? c->number : 0; }
WORD *uiGetChangedID(const MsgInfo *c) { return c ? c->changed : nullptr; }
// The context takes over the list and frees it later. uiSetUpDateMsgInfo is the setter that also
// frees the list it replaces.
void uiSetChangedID(MsgInfo *c, WORD *ids) {
  if (c) c->changed = ids;
}
UI_ROWFUNC uiGetCommonFuncPtr(const MsgInfo *c) { return c ? c->kindFn : nullptr; }
const UiIdTbl *uiGetUpDateIdTblPtr(const MsgInfo *c) { return c ? c->updateRow : nullptr; }
LONG uiGetDialogButtonKind(const MsgInfo *c) { return c ? c->buttonKind : -1; }
void uiSetDialogButtonKind(MsgInfo *c, LONG k) {
  if (c) c->buttonKind = k;
}
PFINFO uiGetFileInfo(const MsgInfo *c) { return c ? c->model : nullptr; }
BYTE *uiGetDevmodeData(const MsgInfo *c) { return c ? c->devmode : nullptr; }
BYTE *uiGetPrinterData(const MsgInfo *c) { return c ? c->printerData : nullptr; }
int uiGetDdmPrtData(const MsgInfo *c, BYTE **devmode, BYTE **printerData) {
  if (!c || !devmode || !printerData) return 0;
  *devmode = c->devmode;
  *printerData = c->printerData;
  return 1;
}
DWORD uiGetEnable(const MsgInfo *c) { return c ? c->mayChange : 0; }
DWORD uiGetUpDateFlag(const MsgInfo *c) { return c ? c->updateFlag : 0; }
void uiSetUpDateFlag(MsgInfo *c, DWORD v) {
  if (c) c->updateFlag = v;
}
HMODULE uiGetDlgHInst(HWND) { return resource_get_hInstance(); }

// The list ends at the first 0, so 0 itself can never be found. With the list 8, 262, 0 the id 262
// gives 1 and the id 20 gives 0.
int uiSearchChangedId(const MsgInfo *c, WORD id) {
  if (!c || !c->changed) return 0;
  for (const WORD *p = c->changed; *p; ++p)
    if (*p == id) return 1;
  return 0;
}

// Records what a row handler has changed. With flag 1, uiMsg_SndMsgTargetControl redraws the
// display after the handler returns and then drops the list.
void uiSetUpDateMsgInfo(MsgInfo *c, DWORD flag, WORD *ids, const UiIdTbl *row) {
  if (!c) return;
  c->updateFlag = flag;
  // A caller may pass back the list that the context already holds. Freeing it in that case would
  // leave the context with a dangling pointer.
  if (c->changed != ids) free(c->changed);
  c->changed = ids;
  c->updateRow = row;
}

int uiGetSettingData(const MsgInfo *c, SettingData **data) {
  if (!c || !data || !c->tbl || !c->tbl->current) return 0;
  *data = c->tbl->current;
  return 1;
}

// ---- delivery -------------------------------------------------------------------------------------

int uiFw_CallRow(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, bool *called) {
  // The flag tells a row without any handler from a handler that returned 0, which the return
  // value alone cannot show.
  if (called) *called = false;
  if (!ctx || !row) return 0;
  // The kind's function is stored even when the row has a handler of its own, because such a
  // handler can call it through ctx->kindFn first, as uiZoomCondition does.
  ctx->kindFn = uiSearchControlFunc(row->kind);
  UI_ROWFUNC fn = row->handler ? row->handler : ctx->kindFn;
  if (!fn) return 0;
  ctx->message = msg;
  if (called) *called = true;
  return fn(ctx, msg, wParam, lParam, row, row->param);
}

// Sends one message to the rows in table order and merges their answers. The last answer that
// differs from deflt wins: with deflt 0 the answers 0, 1, 0 give 1. Rows without a handler are
// passed over, and an empty table gives deflt.
int uiAllControl(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *rows, DWORD count,
                 int deflt) {
  int result = deflt;
  if (!ctx || !rows) return result;
  for (DWORD i = 0; i < count; ++i) {
    bool called = false;
    int r = uiFw_CallRow(ctx, msg, wParam, lParam, &rows[i], &called);
    if (!called) continue;
    if (r != deflt) {
      result = r;
      // An input check stops at the first row that objects. Other messages go on to the remaining
      // rows, whatever one of them answers.
      if (msg == UIM_CHECKINPUT) break;
    }
  }
  ctx->kindFn = nullptr;
  return result;
}

namespace {

// The window's own rows are searched before the common buttons, so a window can override a common
// button by listing its id.
const UiIdTbl *RowByControlId(const UiHandlerCtx *hc, DWORD id) {
  for (DWORD i = 0; hc->rows && i < hc->count; ++i)
    if (hc->rows[i].controlId == id) return &hc->rows[i];
  for (const UiIdTbl &r : UiIdTblComButton)
    if (r.controlId == id) return &r;
  return nullptr;
}

// Finds the row by comparing window handles. Rows marked UI_NONE have no control and are skipped.
// A null handle gives no row, which covers scroll messages from the window's own scroll bar, as
// these carry no control.
const UiIdTbl *RowByWindow(HWND window, const UiHandlerCtx *hc, HWND ctl) {
  if (!ctl) return nullptr;
  for (DWORD i = 0; hc->rows && i < hc->count; ++i)
    if (hc->rows[i].controlId != UI_NONE && GetDlgItem(window, int(hc->rows[i].controlId)) == ctl)
      return &hc->rows[i];
  return nullptr;
}

// Picks the row according to where the message names its control: the low word of wParam for
// WM_COMMAND, the whole wParam for WM_DRAWITEM, and a window handle in lParam for the scroll and
// key messages.
INT_PTR uiMsg_SndMsgTargetControl(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *hc) {
  const UiIdTbl *row = nullptr;
  if (msg == WM_COMMAND)
    row = RowByControlId(hc, LOWORD(wParam));
  else if (msg == WM_DRAWITEM)
    row = RowByControlId(hc, DWORD(wParam));
  else
    row = RowByWindow(window, hc, reinterpret_cast<HWND>(lParam));
  if (!row) return 1;
  MsgInfo *ctx = hc->ctx;
  int r = uiFw_CallRow(ctx, msg, wParam, lParam, row, nullptr);
  // The handler asked for a redraw. The list is needed until uiUpdateDisplay returns. It is then
  // freed and set to null, as uiFreeMsgInfo would free it a second time otherwise.
  if (ctx->updateFlag == 1) {
    uiUpdateDisplay(ctx, ctx->changed);
    ctx->updateFlag = 0;
    free(ctx->changed);
    ctx->changed = nullptr;
  }
  ctx->kindFn = nullptr;
  return r;
}

INT_PTR uiMsg_SndMsgAllControl(HWND, UINT msg, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *hc) {
  return uiAllControl(hc->ctx, msg, wParam, lParam, hc->rows, hc->count, 0);
}

// ---- initialisation -------------------------------------------------------------------------------

INT_PTR InitCommon(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc,
                   LParamTbl *tbl) {
  if (!tbl) return 0;
  INT_PTR r = uiInitDialog(window, msg, wParam, lParam, tbl, number, hc->ctx, &hc->rows, &hc->count, hc->windowKind);
  // uiInitDialog builds the tables itself, so the mark is cleared here to keep the activation that
  // follows from building them again.
  if (uiControlInfo *ci = uiGetControlInfoByDlgNo(window, number)) ci->stale = 0;
  return r;
}

// For a property page, lParam of WM_INITDIALOG points to the page's PROPSHEETPAGEW, whose own
// lParam carries a UiLParam. The root table is taken from there.
INT_PTR uiMsg_InitDialogRoot(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc) {
  auto *psp = reinterpret_cast<PROPSHEETPAGEW *>(lParam);
  LParamTbl *tbl = psp ? uiLParamRootTbl(reinterpret_cast<UiLParam *>(psp->lParam)) : nullptr;
  // The sheet's window does not exist before its first page is created, so it is recorded at this
  // point. The test for an empty owner keeps later initialisations from writing it again.
  if (tbl && !tbl->owner) {
    tbl->owner = GetParent(window);
    if (tbl->root) tbl->root->topWindow = tbl->owner;
  }
  return InitCommon(window, msg, wParam, lParam, number, hc, tbl);
}

// Here the page's lParam is the LParamTbl itself, not a UiLParam as on a root tab. Mixing up the
// two kinds would reinterpret the wrong structure.
INT_PTR uiMsg_InitDialogChildTab(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                                 UiHandlerCtx *hc) {
  auto *psp = reinterpret_cast<PROPSHEETPAGEW *>(lParam);
  return InitCommon(window, msg, wParam, lParam, number, hc, psp ? reinterpret_cast<LParamTbl *>(psp->lParam) : nullptr);
}

// A plain dialog gets its LParamTbl directly in lParam. No property sheet sends it PSN_SETACTIVE,
// so the activation is made up here, after the tables are built. Without it the rows would never
// get their first activation.
INT_PTR uiMsg_InitDialogChildDlg(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                                 UiHandlerCtx *hc) {
  INT_PTR r = InitCommon(window, msg, wParam, lParam, number, hc, reinterpret_cast<LParamTbl *>(lParam));
  PSHNOTIFY n{};
  n.hdr.hwndFrom = window;
  n.hdr.code = PSN_SETACTIVE;
  uiSetActive(hc->ctx, window, wParam, reinterpret_cast<LPARAM>(&n), hc->rows, hc->count);
  return r;
}

// The tool tip is owned by the given window and is destroyed with it, which is why uiApply and
// uiReset forget stored handles. Setting a maximum width of 256 pixels also lets long text break
// into several lines.
HWND MakeToolTip(HWND parent) {
  HWND t = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr,
                           resource_get_hInstance(), nullptr);
  if (t) SendMessageW(t, TTM_SETMAXTIPWIDTH, 0, 256);
  return t;
}

}  // namespace

int uiInitDialog(HWND window, UINT, WPARAM wParam, LPARAM lParam, LParamTbl *tbl, DWORD number, MsgInfo *ctx,
                 const UiIdTbl **rows, DWORD *count, WORD windowKind) {
  if (!window || !tbl || !ctx || !rows || !count) return 0;
  // The window keeps a bare pointer to the table, so the table must live as long as the window
  // handles messages.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(tbl));
  UiData *ui = tbl->ui;
  // The title id serves one dialog. It is cleared after use, whether or not a name was found, so
  // that the next window does not inherit this caption. Line feeds are dropped from the name
  // because a caption has one line.
  if (WORD title = uiData_GetChildDlgTitleDdmId(ui)) {
    std::u16string name;
    if (ui && uiFw_SettingName(ui->model, title, &name)) {
      std::u16string caption;
      for (char16_t c : name)
        if (c != 10) caption += c;
      SetWindowTextW(window, caption.c_str());
    }
    uiData_SetChildDlgTitleDdmId(ui, 0);
  }
  // The rows are looked up again now that the window carries its table. The results go through the
  // pointers into the caller's handler context, so the caller works with the same rows from here
  // on.
  uiGetControlTblPtrAndNum(window, number, rows, count);
  // The context was made before the table was known: fill it now.
  ctx->tbl = tbl;
  ctx->owner = windowKind == UI_WND_ROOTTAB ? GetParent(window) : tbl->owner;
  ctx->mayChange = ui ? ui->mayChange : 0;
  ctx->model = ui ? ui->model : nullptr;
  ctx->devmode = tbl->current ? tbl->current->devmode : nullptr;
  ctx->printerData = tbl->current ? tbl->current->printerData : nullptr;
  // One tool tip is kept per window kind, and it is made only while none is stored.
  // uiZoomCondition adds its tool during the WM_INITDIALOG pass below, so the tool tip has to
  // exist by then.
  if (ui && !uiData_GetToolTip(ui, windowKind)) uiData_SetToolTip(ui, windowKind, MakeToolTip(window));
  // The run-time tables come before the rows get WM_INITDIALOG. If they cannot be built, no row is
  // told of the initialisation.
  if (!uiTabMakeAllDataTbl(window, ctx, tbl, *rows, *count)) return 0;
  return uiAllControl(ctx, WM_INITDIALOG, wParam, lParam, *rows, *count, 0);
}

// ---- activation and leaving ------------------------------------------------------------------------

int uiSetActive(MsgInfo *ctx, HWND window, WPARAM wParam, LPARAM lParam, const UiIdTbl *rows, DWORD count) {
  // Brings a page up to date before it is shown: rebuild stale tables, read the values, apply the
  // constraints, then notify the rows. The result is 0 on success and on failure alike, so a
  // caller cannot tell the two apart.
  LParamTbl *tbl = TblOf(window);
  if (!ctx || !tbl || !tbl->ui || !tbl->ui->model || !tbl->current || !resource_get_hInstance()) return 0;
  if (ctx->number == UI_NODLG) return 0;
  UiData *ui = tbl->ui;
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return 0;
  fw->dspDlgNo = ctx->number;
  // The display unit is set up again on a normal activation. When a refused leave redisplays the
  // page, the unit the user is working in stays.
  if (wParam != UI_REDISPLAY_AFTER_REFUSAL) uiData_InitDspUnit(ui);
  fw->skipEmptyCheck = 0;
  uiControlInfo *ci = uiGetControlInfoByDlgNo(window, ctx->number);
  bool rebuilt = false;
  // uiApply freed the tables and set this mark. A sheet that stays open after an apply gets them
  // back here, before any call below uses them.
  if (ci && ci->stale == 1) {
    if (!uiTabMakeAllDataTbl(window, ctx, tbl, rows, count)) return 0;
    rebuilt = true;
  }
  if (ci) ci->stale = 0;
  fw->endCopy = 0;
  // After a rebuild, the value of setting 8 is read as a form id. When the model knows a paper for
  // that form, the paper id is written back as a two-byte value, before uiGetAllDmIdData reads the
  // settings.
  if (rebuilt) {
    DWORD form = 0;
    WORD paper = 0;
    if (uiFw_GetValue(ctx->devmode, ctx->printerData, 8, &form) &&
        form_GetPaperIDByFormIDInModel(ui->printer, ui->model->main, ui->model->linked, form, &paper) == 1)
      ddm_SetValue(8, ctx->devmode, nullptr, DDM_TYPE_WORD, 2, &paper);
  }
  // The order matters: values first, then list positions, then constraints, then positions once
  // more so that they follow what the constraints did. A failure in the chain returns before any
  // row is notified.
  if (!uiGetAllDmIdData(ctx, rows, count) || !uiTabDspTblPosChange(ctx, rows, count) ||
      !uiGetAllConstraintsUpdate(ctx, rows, count, 1, nullptr) || !uiTabDspTblPosChange(ctx, rows, count))
    return 0;
  uiAllControl(ctx, WM_NOTIFY, wParam, lParam, rows, count, 0);
  uiFuncNameSet(ctx, rows, count, 0);
  // Without permission to change settings the controls are dimmed last. Done earlier, the
  // activation handlers of the rows could enable them again.
  if (!ui->mayChange) {
    UiHandlerCtx hc{ctx, rows, count, ctx->windowKind};
    local_SetActive_NoPermissionDimout(window, WM_NOTIFY, wParam, lParam, ctx->number, &hc);
  }
  return 0;
}

// Asks the rows whether the page may be left. An answer of 1 refuses: the page is activated again
// with the special wParam, and uiMsg_KillActive passes the 1 on, which keeps the sheet on this
// page.
int uiKillActive(MsgInfo *ctx, HWND window, WPARAM wParam, LPARAM lParam, const UiIdTbl *rows, DWORD count) {
  if (!ctx || ctx->number == UI_NODLG) return 0;
  int r = uiAllControl(ctx, WM_NOTIFY, wParam, lParam, rows, count, 0);
  if (r == 1) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = window;
    n.hdr.code = PSN_SETACTIVE;
    uiSetActive(ctx, window, UI_REDISPLAY_AFTER_REFUSAL, reinterpret_cast<LPARAM>(&n), rows, count);
  }
  return r;
}

namespace {

INT_PTR uiMsg_SetActive(HWND window, UINT, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *hc) {
  uiSetActive(hc->ctx, window, wParam, lParam, hc->rows, hc->count);
  SetMsgResult(window, 0);
  return 1;
}

INT_PTR uiMsg_KillActive(HWND window, UINT, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *hc) {
  int r = uiKillActive(hc->ctx, window, wParam, lParam, hc->rows, hc->count);
  SetMsgResult(window, r);
  return 1;
}

// The rows' answer goes back to the sheet, where 0 accepts the apply and another value refuses it.
INT_PTR uiMsg_Apply(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *hc) {
  int r = uiApply(hc->ctx, window, msg, wParam, reinterpret_cast<PSHNOTIFY *>(lParam), hc->rows, hc->count,
                  hc->windowKind);
  SetMsgResult(window, r);
  return 1;
}

INT_PTR uiMsg_Reset(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *hc) {
  uiReset(hc->ctx, window, msg, wParam, reinterpret_cast<PSHNOTIFY *>(lParam), hc->rows, hc->count, hc->windowKind);
  return 1;
}

INT_PTR uiMsg_Help(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *) {
  return uiHelp(window, msg, wParam, lParam, number);
}

// wParam is the control id. A height of 0 means that there is none to set, and the structure then
// keeps the height it came with.
INT_PTR uiMsg_MeasureItem(HWND window, UINT, WPARAM wParam, LPARAM lParam, DWORD, UiHandlerCtx *) {
  if (auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam))
    if (int h = uiListItemHeight(window, DWORD(wParam))) m->itemHeight = UINT(h);
  return 0;
}

// The number travels through the pointer in lParam, not through the return value, which is 0 in
// any case.
INT_PTR uiMsg_GetDlgNo(HWND, UINT, WPARAM, LPARAM lParam, DWORD number, UiHandlerCtx *) {
  if (auto *p = reinterpret_cast<DWORD *>(lParam)) *p = number;
  return 0;
}

// Uses the first background erase as the sign that the window is appearing. The message is posted,
// not sent, so the box opens after the current painting message has been handled. constShown keeps
// further erases from posting again. Returning 0 leaves the erasing itself to the dialog manager.
INT_PTR uiMsg_CheckExistConstMsg(HWND window, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *) {
  LParamTbl *t = TblOf(window);
  UiFwData *fw = FwOf(window);
  if (!t || !t->ui || !fw) return 1;
  if (!fw->constShown) {
    fw->constShown = 1;
    auto *q = static_cast<UiConstQueue *>(t->ui->constMessages);
    if (q && q->text[0]) PostMessageW(window, UIM_DISPLAYCONSTMSG, 0, 0);
  }
  return 0;
}

INT_PTR uiMsg_DisplayConstMsg(HWND window, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *) {
  LParamTbl *t = TblOf(window);
  UiFwData *fw = FwOf(window);
  if (!t || !t->ui || !fw) return 0;
  auto *q = static_cast<UiConstQueue *>(t->ui->constMessages);
  WCHAR caption[129] = {};
  // With no queued text or no caption nothing is shown, and the queue is left in place.
  if (!q || !q->text[0] || LoadStringW(resource_get_hInstance(), 265, caption, 129) <= 0) return 0;
  // The box runs its own message loop, so the window may be erased meanwhile. constShown is still
  // 1 during that time and prevents a second display message. Empty places in the queue are
  // skipped.
  for (LPWSTR text : q->text)
    if (text) MessageBoxW(window, text, caption, MB_ICONWARNING | MB_OK);
  // The queue is destroyed and its pointer cleared before the flag goes back to 0. A later erase
  // then finds nothing to post unless a new queue has been set.
  uiComAllConstCheckDestroy(&q);
  t->ui->constMessages = nullptr;
  fw->constShown = 0;
  return 1;
}

}  // namespace

// ---- apply and reset -----------------------------------------------------------------------------

int uiParentApply(HWND, UiData *ui, BYTE *devmode, BYTE *printerData) {
  if (!ui || !ui->model || !devmode) return 0;
  return cdmApplyConversions(ui->model, ui->printer, devmode, printerData);
}

// Tells the property sheet host that the result is CPSUI_OK, naming the first page handle, or 0
// when there are no pages. Without a callback nothing is sent and the result is 0.
int uiApplyMsgSend(UiData *ui) {
  if (!ui || !ui->cpsCallback) return 0;
  auto fn = reinterpret_cast<PFNCOMPROPSHEET>(ui->cpsCallback);
  LPARAM first = ui->pages && ui->pageCount ? static_cast<LPARAM>(ui->pages[0]) : 0;
  return fn(ui->cpsSheet, CPSFUNC_SET_RESULT, first, CPSUI_OK) ? 1 : 0;
}

// Runs once for each page of a sheet. The first page commits the shared data and sets endCopy.
// With three pages the second and third skip that block and go straight to their rows.
int uiApply(MsgInfo *ctx, HWND window, UINT, WPARAM wParam, PSHNOTIFY *n, const UiIdTbl *rows, DWORD count,
            WORD windowKind) {
  LParamTbl *tbl = TblOf(window);
  UiFwData *fw = ctx && tbl ? uiData_Fw(tbl->ui) : nullptr;
  if (!fw) return 0;
  UiData *ui = tbl->ui;
  // The child window is about to go and takes its tool tip with it. Forgetting the handle makes
  // the next child window create its own.
  if (windowKind != UI_WND_ROOTTAB) fw->toolTipChild = nullptr;
  if (!fw->endCopy) {
    if (windowKind == UI_WND_ROOTTAB) {
      uiParentApply(window, ui, ctx->devmode, ctx->printerData);
      fw->applied = 1;
      uiApplyMsgSend(ui);
      // lParam of PSN_APPLY is 0 for the Apply button, after which the sheet stays open and the
      // setting data is renewed. With OK it is nonzero and the renewal is skipped. A failed
      // renewal returns before endCopy is set.
      if (n && n->lParam == 0) {
        if (!uiLParamRenewalSettingData(tbl)) return 0;
        fw->applied = 1;
      }
    } else if (tbl->owner) {
      // A child window does not commit to the host. It marks the page that owns it as changed,
      // which enables the sheet's Apply button.
      SendMessageW(GetParent(tbl->owner), PSM_CHANGED, reinterpret_cast<WPARAM>(tbl->owner), 0);
    }
    fw->endCopy = 1;
  }
  int r = 0;
  if (ctx->number != UI_NODLG && ctx->number < UI_WND_SLOTS) {
    // A caller without a notification may pass null. The local structure gives the rows a valid
    // pointer, so they can read the code in either case.
    PSHNOTIFY local{};
    if (!n) n = &local;
    n->hdr.code = PSN_APPLY;
    r = uiAllControl(ctx, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(n), rows, count, 0);
    // The rows have had their last use of the tables, so these are freed now. The mark makes the
    // next uiSetActive rebuild them.
    uiTabFreeAllDataTbl(ctx, rows, count);
    if (uiControlInfo *ci = uiGetControlInfoByDlgNo(window, ctx->number)) ci->stale = 1;
  }
  return r;
}

int uiReset(MsgInfo *ctx, HWND window, UINT, WPARAM wParam, PSHNOTIFY *n, const UiIdTbl *rows, DWORD count,
            WORD windowKind) {
  LParamTbl *tbl = TblOf(window);
  UiFwData *fw = ctx && tbl ? uiData_Fw(tbl->ui) : nullptr;
  if (!fw) return 0;
  UiData *ui = tbl->ui;
  (windowKind == UI_WND_ROOTTAB ? fw->toolTipRoot : fw->toolTipChild) = nullptr;
  // The first window to reset in a cycle takes back the shared setting data for the others too.
  if (!fw->endCopy) {
    uiLParamCancelSettingData(tbl, 0);
    fw->endCopy = 1;
    // Cancel after an earlier Apply must not lose that apply: the result is reported as CPSUI_OK
    // again.
    if (windowKind == UI_WND_ROOTTAB && fw->applied == 1) uiApplyMsgSend(ui);
  }
  if (ctx->number != UI_NODLG && ctx->number < UI_WND_SLOTS) {
    // Two passes, both while the tables still exist: the rows first restore their data, then get
    // PSN_RESET. The first pass hands on the notification as it came, which may be null.
    uiAllControl(ctx, UIM_RESTOREDATA, wParam, reinterpret_cast<LPARAM>(n), rows, count, 0);
    PSHNOTIFY local{};
    if (!n) n = &local;
    n->hdr.code = PSN_RESET;
    uiAllControl(ctx, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(n), rows, count, 0);
    uiTabFreeAllDataTbl(ctx, rows, count);
  }
  return 1;
}

// ---- help -----------------------------------------------------------------------------------------

namespace {
// Tests the direct children from the top of the z-order, so of two overlapping controls the upper
// one is found. Hidden windows are skipped. The right and bottom edges are outside, as usual for a
// RECT.
HWND ChildAt(HWND page, POINT screen) {
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    if (IsWindowVisible(c) && GetWindowRect(c, &r) && screen.x >= r.left && screen.x < r.right &&
        screen.y >= r.top && screen.y < r.bottom)
      return c;
  }
  return nullptr;
}
}  // namespace

// Serves three messages: PSN_HELP for the whole page, WM_HELP for one control and WM_CONTEXTMENU
// for the control under the mouse. The result is 1 in every case, even when no help is available.
int uiHelp(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number) {
  if (number == UI_NODLG) return 1;
  uiControlInfo *ci = uiGetControlInfoByDlgNo(window, number);
  UiData *ui = uiGetUiData(window);
  LPCWSTR file = uiGetHelpFileName(ui);
  if (!ci || !ui || !file) return 1;
  if (msg == WM_NOTIFY) {
    if (ci->helpContext) WinHelpW(window, file, HELP_CONTEXT, ci->helpContext);
    return 1;
  }
  HWND ctl = nullptr;
  if (msg == WM_HELP) {
    if (auto *hi = reinterpret_cast<const UiHelpInfo *>(lParam)) ctl = static_cast<HWND>(hi->hItemHandle);
  } else {
    // Screen coordinates are signed: on a monitor to the left of the main one, 0xFFF6 means -10.
    // Without the cast to SHORT it would become 65526 and hit no control.
    POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    ctl = ChildAt(window, pt);
  }
  if (!ctl || !ci->help) return 1;
  // The list ends at control id 0. The loop merely checks that the control has an entry; WinHelp
  // is given the whole list and finds the topic in it.
  for (const UiHelp *h = ci->help; h->controlId; ++h)
    if (GetDlgItem(window, int(h->controlId)) == ctl) {
      if (msg == WM_HELP)
        WinHelpW(ctl, file, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ci->help));
      else
        WinHelpW(reinterpret_cast<HWND>(wParam), file, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(ci->help));
      break;
    }
  return 1;
}

// ---- the pages of a sheet -------------------------------------------------------------------------

PROPSHEETPAGEW *ui_PropSheetInit(const uiWndInfo *const *wnd, UiData *ui, DWORD count, DWORD *pages) {
  if (!pages) return nullptr;
  *pages = 0;
  if (!wnd || !ui) return nullptr;
  DWORD tabs = 0;
  const uiTabSheet **ts = uiMakeTabSheetInfo(wnd, count, &tabs);
  if (!ts) return nullptr;
  // At least one element is requested, because calloc may return null for a size of 0 and that
  // would look like a lack of memory. The caller owns the returned array.
  auto *psp = static_cast<PROPSHEETPAGEW *>(calloc(tabs ? tabs : 1, sizeof(PROPSHEETPAGEW)));
  if (!psp || !uiData_InitRootTabTitle(ui, tabs)) {
    free(psp);
    free(ts);
    return nullptr;
  }
  DWORD titles = 0;
  for (DWORD i = 0; i < tabs; ++i) {
    // lParam of the page stays 0 here. It has to be filled before the page is created, since
    // uiMsg_InitDialogRoot reads its UiLParam from it.
    PROPSHEETPAGEW &p = psp[i];
    p.dwSize = sizeof(PROPSHEETPAGEW);
    p.pszTemplate = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(LOWORD(ts[i]->templateId)));
    p.pfnDlgProc = ts[i]->dlgProc;
    p.dwFlags |= PSP_HASHELP;
    // A title comes from the string resource if there is one, else from the name of a setting.
    // Without PSP_USETITLE the sheet uses the caption of the dialog template.
    if (ts[i]->titleId != UI_NONE) {
      p.dwFlags |= PSP_USETITLE;
      p.pszTitle = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(LOWORD(ts[i]->titleId)));
    } else if (WORD sid = LOWORD(ts[i]->titleSettingId)) {
      std::u16string name;
      if (uiFw_SettingName(ui->model, sid, &name)) {
        // The name is a local string, while the page keeps just a pointer. A copy is therefore
        // stored in tabTitles, which was set up for as many entries as there are tabs. If the copy
        // fails, the page goes without this title.
        if (LPWSTR copy = uiComDupString(name.c_str())) {
          ui->fw->tabTitles[titles++] = copy;
          p.dwFlags |= PSP_USETITLE;
          p.pszTitle = copy;
        }
      }
    }
  }
  free(ts);
  *pages = tabs;
  return psp;
}
