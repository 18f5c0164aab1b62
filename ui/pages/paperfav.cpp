// The favourites drop-down of the Paper page: the list of the user's
// favourites, loading one over the current settings (through the whole-
// settings check), the marker of settings changed since, and what the add
// and edit dialogs are handed.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ui/fav/favdlg.h"
#include "ui/pages/stamp.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"
#include "win/commctrl.h"

namespace {

// Fills the favourites combo box from the user's store and applies a chosen favourite to the
// current settings. WM_INITDIALOG builds a work area, hung on the sheet's UiData, and the later
// messages stop early without it. The selected setting holds a position in the loaded list, not a
// favourite's number, and the modified flag decides whether that line shows the mark. A selection
// first passes the drop-down state machine; then SelChange loads it, checks it, stores its
// position and asks for a display update.
constexpr WORD kFavourites = 0x9018, kSelected = 0x01BA, kDeviceName = 0x0001, kOrientation = 0x0007;
constexpr DWORD kCombo = 1013, kDefaultButton = 1090, kModifiedMark = 4715;
constexpr WORD kExtraFavourites = 23;

UiFavWork *WorkOf(MsgInfo *ctx) {
  UiData *ui = ctx && ctx->window ? uiGetUiData(ctx->window) : nullptr;
  return ui ? static_cast<UiFavWork *>(ui->paperFavWork) : nullptr;
}
HANDLE PrinterOf(MsgInfo *ctx) { return ctx->tbl && ctx->tbl->ui ? ctx->tbl->ui->printer : nullptr; }

// Copies at most cch - 1 characters and then ends the text, so a size of 8 keeps 7. A null source
// gives an empty text; cch must be at least 1, because the terminator is written in any case.
void CopyText(LPWSTR out, DWORD cch, LPCWSTR in) {
  DWORD i = 0;
  for (; in && in[i] && i + 1 < cch; ++i) out[i] = in[i];
  out[i] = 0;
}

void ShowComment(MsgInfo *ctx, UiFavWork *w, LPCWSTR comment) {
  // The text moves into the work area first, since a caller may pass a local buffer, as SelChange
  // does. Without a tool tip only this copy is made.
  CopyText(w->comment, UI_FAV_COMMENT_CHARS, comment);
  if (!w->toolTip) return;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // With this flag uId is a window handle. The pair hwnd and uId must match the one given when the
  // tool was added in uiPapUserSelComb, or the tool is not found.
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = ctx->window;
  ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(ctx->window, int(kCombo)));
  ti.lpszText = w->comment;
  SendMessageW(w->toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// Leaves a null list and a zero count, so it can run again and also on a new, zero-filled work
// area.
void FreeEntries(UiFavWork *w) {
  for (DWORD i = 0; i < w->entryCount; ++i) free(w->entries[i].comment);
  free(w->entries);
  w->entries = nullptr;
  w->entryCount = 0;
}

LONG SelectedIndex(MsgInfo *ctx) {
  return LONG(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kSelected, DDM_TYPE_BYTE));
}
bool StoreSelected(MsgInfo *ctx, DWORD index) {
  // The setting is one byte wide, so the position has to stay below 256.
  BYTE b = BYTE(index);
  return ddm_SetValue(kSelected, ctx->devmode, ctx->printerData, DDM_TYPE_BYTE, 1, &b) == 0;
}

// Selects the first favourite number 1; false when there is none.
bool SelectBase(MsgInfo *ctx, UiFavWork *w, DWORD modified) {
  // Searches by number but stores the position: with the numbers 4, 7, 1 in the list, position 2
  // is stored.
  for (DWORD i = 0; i < w->entryCount; ++i)
    if (w->entries[i].number == 1) {
      StoreSelected(ctx, i);
      w->modified = modified;
      ShowComment(ctx, w, w->entries[i].comment);
      return true;
    }
  return false;
}

struct Loaded {
  std::vector<BYTE> devmode = std::vector<BYTE>(VRD_FULL_SIZE);
  WCHAR name[UI_FAV_NAME_CHARS] = {};
  WCHAR comment[UI_FAV_COMMENT_CHARS] = {};
  DWORD flag = 0;
};
bool Load(MsgInfo *ctx, UiFavWork *w, WORD number, Loaded *out) {
  return LoadCurrentUserUserSel(PrinterOf(ctx), ctx->devmode, ctx->printerData, number, out->devmode.data(),
                                out->name, UI_FAV_NAME_CHARS, out->comment, UI_FAV_COMMENT_CHARS, &out->flag,
                                w->capacity) != FALSE;
}

// The page's list read from the store in its order; false when it cannot be.
bool LoadEntries(MsgInfo *ctx, UiFavWork *w, const WORD *index) {
  FreeEntries(w);
  w->entries = static_cast<UiFavEntry *>(calloc(w->capacity, sizeof(UiFavEntry)));
  if (!w->entries) return false;
  Loaded l;
  // The count grows only after an entry is complete, so the list has no gaps: if number 2 of 1, 2,
  // 3 cannot be read, 3 moves up to position 1.
  for (WORD i = 0; i < w->capacity && index[i]; ++i) {
    if (!Load(ctx, w, index[i], &l)) continue;  // a favourite that cannot be read is left out
    UiFavEntry &e = w->entries[w->entryCount];
    e.comment = uiComDupString(l.comment);
    // Out of memory ends the list early; the entries read so far stay usable and the result is
    // still true.
    if (!e.comment) break;
    CopyText(e.name, UI_FAV_NAME_CHARS, l.name);
    e.flag = l.flag;
    e.number = index[i];
    ++w->entryCount;
  }
  return true;
}

int InitDialog(MsgInfo *ctx) {
  UiData *ui = ctx->tbl ? ctx->tbl->ui : nullptr;
  if (!ui || !ctx->model || !ctx->devmode) return 0;
  // Frees the work area of an earlier initialisation before its pointer is replaced.
  uiPap_FreeFavWork(ui);
  auto *w = static_cast<UiFavWork *>(calloc(1, sizeof(UiFavWork)));
  if (!w) return 0;
  // Attached before the steps that can fail, so the early returns below need no cleanup:
  // uiPap_FreeFavWork finds it later.
  ui->paperFavWork = w;
  SELECT_ITEM_INFO *si = cdmCreateSelectItemInfo(resource_get_hInstance(), ctx->model, kFavourites, ui->printer,
                                                 nullptr, nullptr, ctx->devmode, ctx->printerData, nullptr);
  // A model without favourites of its own still keeps the user's.
  w->builtIn = si ? WORD(cdmGetSelectItemNum(si)) : 0;
  cdmSelectInfoFree(si);
  w->capacity = WORD(w->builtIn + kExtraFavourites);
  // One word more than the capacity leaves room for a zero after a full list. With 9 built-in
  // items the capacity is 32 and the index has 33 words.
  std::vector<WORD> index(w->capacity + 1u, 0);
  // Only when the user's list cannot be loaded is a base list made from the model, and its
  // proposed selection stored.
  if (!LoadCurrentUserUserInfo(ui->printer, index.data(), w->capacity)) {
    auto name = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kDeviceName,
                                                         DDM_TYPE_STRING));
    BYTE select = 0;
    if (!CreateCurrentUserBaseSel(ui->printer, ctx->model, name, index.data(), &select, w->capacity)) return 0;
    StoreSelected(ctx, select);
  }
  return LoadEntries(ctx, w, index.data()) ? 1 : 0;
}

int Fill(MsgInfo *ctx, UiFavWork *w, UINT msg) {
  HWND combo = GetDlgItem(ctx->window, int(kCombo));
  if (!combo) return 0;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (msg == UIM_UPDATEDISPLAY) {
    const UiIdTbl *src = uiGetUpDateIdTblPtr(ctx);
    // An update from any other control counts as a change by the user. A Default click that
    // succeeded instead returns to favourite number 1, unmodified.
    if (src && src->controlId != kCombo && src->controlId != kDefaultButton) w->modified = 1;
    if (src && src->controlId == kDefaultButton && uiMsgInf_GetCtrRet(ctx) == 1 && !SelectBase(ctx, w, 0)) return 0;
  }
  LONG sel = SelectedIndex(ctx);
  // A stored position that does not fit the list falls back to favourite number 1 and keeps the
  // modified state.
  if (sel < 0 || DWORD(sel) >= w->entryCount) {
    if (!SelectBase(ctx, w, w->modified)) return 0;
    sel = SelectedIndex(ctx);
  }
  // Without the flag, the settings are still compared with the stored favourite, which finds
  // changes that reached the devmode by another way. A favourite that cannot be loaded leaves the
  // flag as it is.
  if (!w->modified) {
    Loaded l;
    if (Load(ctx, w, w->entries[sel].number, &l) &&
        ddm_CompFavoriteDevmode(l.devmode.data(), ctx->devmode, ctx->printerData) != 1)
      w->modified = 1;
  }
  // The favourite the settings came from is marked once they differ from it.
  WCHAR mark[8] = {};
  if (w->modified && LoadStringW(resource_get_hInstance(), kModifiedMark, mark, 8) <= 0) mark[0] = 0;
  for (DWORD i = 0; i < w->entryCount; ++i) {
    std::u16string text = (w->modified && LONG(i) == sel ? std::u16string(mark) : std::u16string()) + w->entries[i].name;
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The item data carries the position in entries, by which SelChange and the drawing code find
    // the favourite again.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
  }
  SendMessageW(combo, CB_SETCURSEL, WPARAM(sel), 0);
  ShowComment(ctx, w, w->entries[sel].comment);
  return 1;
}

// The favourite's stored margins become the user's margins.
bool LoadMargins(MsgInfo *ctx, WORD number) {
  HANDLE printer = PrinterOf(ctx);
  DWORD n = GetCurrentUserUserSelPpMgnNum(printer, number);
  // No stored margins is a success and leaves the user's margins alone.
  if (n == 0) return true;
  // SelChange has already copied the favourite into the devmode, so this is the favourite's
  // orientation.
  LONG orientation = LONG(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kOrientation, DDM_TYPE_WORD));
  LPCWSTR key30 = ctx->tbl->ui->driverKey;
  HKEY key = nullptr;
  if (!OpenCurrentUserUserSelPpMgn(printer, &key, number)) return false;
  bool ok = true;
  // The first failure ends the loop; margins written before it stay, and the key is closed either
  // way.
  for (DWORD i = 0; i < n && ok; ++i) {
    WCHAR valueName[257] = {};
    LONG m[4] = {};
    ok = GetCurrentUserUserSelPpMgnbyIndex(key, i, WORD(orientation), valueName, m) != FALSE;
    LONG paper = 0;
    char digits[16] = {};
    for (int k = 0; ok && valueName[k] && k < 15; ++k) digits[k] = char(valueName[k]);
    // The value name is the paper number in decimal and must fit a WORD: "9" is taken, while "0"
    // and "70000" make the load fail.
    if (ok) ok = uiComAtoDW(digits, &paper) == 1 && paper > 0 && paper <= 0xFFFF;
    if (ok) ok = PpMgn_SetUiMargin(printer, WORD(paper), m, key30, WORD(orientation)) == PPMGN_OK;
  }
  RegCloseKey(key);
  return ok;
}

int SelChange(MsgInfo *ctx, UiFavWork *w) {
  LRESULT cur = SendDlgItemMessageW(ctx->window, int(kCombo), CB_GETCURSEL, 0, 0);
  if (cur < 0) return 0;
  LRESULT data = SendDlgItemMessageW(ctx->window, int(kCombo), CB_GETITEMDATA, WPARAM(cur), 0);
  if (data < 0 || DWORD(data) >= w->entryCount) return 0;
  DWORD index = DWORD(data);
  const UiFavEntry &e = w->entries[index];
  w->modified = 0;
  Loaded l;
  if (!Load(ctx, w, e.number, &l)) return 0;
  auto device = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kDeviceName,
                                                         DDM_TYPE_STRING));
  // The current device name goes into the loaded block before that block replaces the devmode, so
  // a favourite cannot bring in another name.
  if (device) {
    std::u16string copy(device);  // the value lives in the block that is about to be overwritten
    ctl_SetDDMValue(l.devmode.data(), ctx->printerData, kDeviceName, DDM_TYPE_STRING,
                    reinterpret_cast<LONG_PTR>(copy.c_str()));
  }
  memcpy(ctx->devmode, l.devmode.data(), VRD_FULL_SIZE);
  if (!LoadMargins(ctx, e.number)) return 0;

  CNST_UI cui = uiCom_EngineUi(ctx);
  LPWSTR list = nullptr;
  WORD r = const_CheckAndSolveDEVMODE(FALSE, &cui, PrinterOf(ctx), ctx->model, ctx->devmode, ctx->printerData, -3,
                                      &list);
  // Result 4 is put to the user. A favourite made by the user offers OK, which saves the adjusted
  // settings back to it, or Cancel, which keeps them on the page marked as modified. Any other
  // favourite offers OK only, is not rewritten, and is marked too.
  if (r == 4) {
    WCHAR heading[257] = {};
    LPWSTR text = nullptr;
    int ok = LoadStringW(resource_get_hInstance(), 4714, heading, 257) > 0;
    if (ok && l.flag)
      ok = uiMakeMsg(nullptr, &text, 1022, 4718, "ssss", heading, l.name, list ? list : u"", l.name);
    else if (ok)
      ok = uiMakeMsg(nullptr, &text, 1022, 4719, "sss", heading, l.name, list ? list : u"");
    // The two texts come from different allocators: list goes back with GlobalFree, text with
    // free.
    if (list) GlobalFree(list);
    if (!ok || !text) {
      free(text);
      return 0;
    }
    int answer = uiMsgWindow(ctx->window, 265, nullptr,
                             l.flag ? (MB_ICONINFORMATION | MB_OKCANCEL) : (MB_ICONWARNING | MB_OK), UI_NONE, text);
    free(text);
    if (l.flag && answer == IDOK) {
      DWORD flag = l.flag;
      SaveCurrentUserUserSel(PrinterOf(ctx), e.number, ctx->devmode, l.name, l.comment, &flag);
    } else if ((l.flag && answer == IDCANCEL) || (!l.flag && answer == IDOK)) {
      w->modified = 1;
    } else {
      return 0;
    }
  } else if (list) {
    GlobalFree(list);
  }
  // Results 1 and 2 stop here, so the stored selection does not move.
  if (r == 1 || r == 2) return 0;
  StoreSelected(ctx, index);
  // The favourite's stamp is told to the user's list as the Stamp page would.
  uiStampCheck(ctx->window, ctx);
  ShowComment(ctx, w, l.comment);
  // Naming the combo box as the source keeps Fill from taking this refresh for a change by the
  // user and setting the modified flag.
  ctx->updateRow = uiSameIdTbl(ctx->window, ctx->number, kCombo);
  uiUpdateDisplay(ctx, nullptr);
  return 1;
}

}  // namespace

int uiPap_ReloadFavEntries(MsgInfo *ctx, DWORD modified) {
  UiFavWork *w = ctx ? WorkOf(ctx) : nullptr;
  UiData *ui = ctx && ctx->tbl ? ctx->tbl->ui : nullptr;
  if (!w || !ui) return 0;
  // Uses the capacity fixed in InitDialog, and takes over the modified state only after the list
  // was read.
  std::vector<WORD> index(w->capacity + 1u, 0);
  if (!LoadCurrentUserUserInfo(ui->printer, index.data(), w->capacity) || !LoadEntries(ctx, w, index.data())) return 0;
  w->modified = modified;
  return 1;
}

// Answers 1 when a selection change is to be acted on. Opening the list, cancelling and closing it
// sets ignoreNext, so the next CBN_SELCHANGE answers 0 and clears it; the one after answers 1. A
// change made with the list closed, as with the arrow keys, answers 1 as well.
int uiPap_FavDropNotify(UiFavDropState *s, WORD code) {
  if (!s) return 0;
  switch (code) {
    case CBN_DROPDOWN:
      *s = {1, 0, 0};
      return 0;
    case CBN_SELENDCANCEL:
      s->cancelled = 1;
      return 0;
    case CBN_CLOSEUP:
      if (s->droppedDown && s->cancelled) s->ignoreNext = 1;
      s->droppedDown = s->cancelled = 0;
      return 0;
    case CBN_SELCHANGE: {
      int act = !s->ignoreNext;
      s->ignoreNext = 0;
      return act;
    }
    default:
      return 0;
  }
}

// The sheet's favourites work area of the store (favouriteWork) is another
// record; this list is the page's own.
void uiPap_FreeFavWork(UiData *ui) {
  auto *w = ui ? static_cast<UiFavWork *>(ui->paperFavWork) : nullptr;
  if (!w) return;
  FreeEntries(w);
  free(w->editDevmode);
  free(w);
  // Cleared so that a second call, from InitDialog or WM_DESTROY, finds nothing to free.
  ui->paperFavWork = nullptr;
}

int uiPapUserSelComb(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (!ctx || !ctx->window || !ctx->devmode) return 0;
  if (msg == WM_INITDIALOG) return InitDialog(ctx);
  UiFavWork *w = WorkOf(ctx);
  if (!w || !w->entries) return 0;
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    UiData *ui = ctx->tbl ? ctx->tbl->ui : nullptr;
    w->toolTip = uiData_GetToolTip(ui, ctx->windowKind);
    if (w->toolTip) {
      TTTOOLINFOW ti{};
      ti.cbSize = sizeof ti;
      // TTF_SUBCLASS lets the tool tip watch the combo box's mouse messages itself; without it
      // they would have to be relayed.
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = ctx->window;
      ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(ctx->window, int(kCombo)));
      ti.lpszText = w->comment;
      SendMessageW(w->toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    // A pending ignoreNext from an earlier visit would otherwise swallow the first selection after
    // activation.
    w->drop = {};
    return Fill(ctx, w, msg);
  }
  if (msg == UIM_UPDATEDISPLAY) return Fill(ctx, w, msg);
  if (msg == WM_DRAWITEM) {
    auto *dis = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    // An itemID of -1 means there is no item to draw; it is turned into data -1, which the range
    // test below rejects.
    LRESULT data = dis && dis->itemID != UINT(-1) ? LRESULT(dis->itemData) : -1;
    if (data < 0 || DWORD(data) >= w->entryCount) return 0;
    const UiFavEntry &e = w->entries[data];
    // The icon of the model's item of the favourite's number; one made by the user takes the number after them.
    return uiFav_DrawLine(ctx, dis, row, TRUE, e.flag ? LONG(w->builtIn) : LONG(e.number), TRUE);
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == kCombo) {
    WORD code = HIWORD(wParam);
    if (uiPap_FavDropNotify(&w->drop, code)) return SelChange(ctx, w);
    return 0;
  }
  return 0;
}

int uiPapUadButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  UiFavWork *w = WorkOf(ctx);
  if (msg == WM_COMMAND && w && w->entries) {
    LONG sel = SelectedIndex(ctx);
    if (sel >= 0 && DWORD(sel) < w->entryCount) {
      const UiFavEntry &e = w->entries[sel];
      // Only a favourite made by the user proposes its own name to the add dialog, others give an
      // empty one; the comment is handed over for both. This has to happen before uiButton opens
      // the dialog.
      CopyText(w->addName, UI_FAV_NAME_CHARS, e.flag ? e.name : u"");
      CopyText(w->comment, UI_FAV_COMMENT_CHARS, e.comment);
    }
  }
  return uiButton(ctx, msg, wParam, lParam, row, param);
}

int uiPapUedButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (msg != WM_COMMAND) return uiButton(ctx, msg, wParam, lParam, row, param);
  UiFavWork *w = WorkOf(ctx);
  if (!w) return 0;
  LRESULT cur = SendDlgItemMessageW(ctx->window, int(kCombo), CB_GETCURSEL, 0, 0);
  if (cur < 0) return 0;
  // The buffer exists only for the length of the uiButton call below, and one left from before is
  // freed first.
  free(w->editDevmode);
  w->editDevmode = static_cast<BYTE *>(calloc(1, VRD_FULL_SIZE));
  if (!w->editDevmode) return 0;
  // Once the settings differ from the favourite, editing starts at position 0 instead of the
  // selected line.
  w->editIndex = w->modified ? 0 : WORD(cur);
  int r = uiButton(ctx, msg, wParam, lParam, row, param);
  free(w->editDevmode);
  w->editDevmode = nullptr;
  return r;
}
