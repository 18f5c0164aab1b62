// The header-print dialog: which job items go into the page header or
// footer, where, and in which font. An administrator can force these
// settings through the Init page's header limit; users then see them greyed.
#include <cstdlib>
#include <string>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages2.h"
#include "ui/pages/pages3.h"
#include "ui/pages/pages3sheet.h"
#include "ui/tables/uitables.h"
#include "win/winreg.h"

namespace {

// The part of an item name before its last carriage return (the help text).
std::u16string Cut(LPCWSTR name) {
  // A null name becomes an empty text, so callers can append the result without a test.
  std::u16string s = name ? name : u"";
  // "Name\rHelp" gives "Name"; a text without a carriage return comes back whole.
  size_t cr = s.rfind(u'\r');
  return cr == std::u16string::npos ? s : s.substr(0, cr);
}

const DspInfo kFontRecord[] = {{0x0165, 3}};
// kItems and kPositions run in parallel: index 2 is 0x0512 here and 0x0161 there. The list display
// and FollowList carry an index from one to the other, so both need the same length and order.
const DspInfo kItems[] = {{0x0510, 3}, {0x0511, 3}, {0x0512, 3}, {0x0513, 3}, {0x0514, 3}, {0x0515, 3}};
const DspInfo kPositions[] = {{0x015F, 3}, {0x0160, 3}, {0x0161, 3}, {0x0162, 3}, {0x0163, 3}, {0x0164, 3}};
const DspInfo kColour[] = {{0x0175, 3}};
const DspInfo kFace[] = {{0x0166, 3}};
const DspInfo kSize[] = {{0x0167, 3}};
const DspInfo kBold[] = {{0x0168, 3}};
const DspInfo kItalic[] = {{0x0169, 3}};

const DWORD kPosRadios[] = {1603, 1604, 1605, 1606, 1607, 1608};
const UiRadioParam RadioTblHdrPos{6, kPosRadios};
const UiLbCbParam kNormal{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
UiEditInfo gSizeEdit{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 4, nullptr, nullptr, UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
UiEditParam gSizeEditParam{&gSizeEdit};
const UiLbCbParam kSizeCombo{UI_LBCB_NORMAL, 0, 0, UI_LBCB_EDIT, &gSizeEditParam, nullptr, nullptr};
// The list's lines are not filled from the settings directly; this parameter hands the filling to
// uiDspHdr_HeaderListCustomDisp.
const UiLbCbParam UiLbCbTblHeaderConst{UI_LBCB_MANY, 3, 0, UI_LBCB_CUSTOMFILL, nullptr,
                                       reinterpret_cast<void *>(&uiDspHdr_HeaderListCustomDisp), nullptr};
const UiButtonParam kDefaultButton{UI_BTN_DEFAULT, nullptr, {}};
// These controls have no row of their own in UiIdTblHeaderPrint, so uiDspHdr_PosShowChange brings
// them into line with the radios.
const DWORD kPosFrames[] = {1609, 1612, 1610, 1611, 1613};

}  // namespace

// Each row ties a control to its settings and its handler; the first one has no control and brings
// in uiHdrDspInit. The second column must equal the length of the settings array, since handlers
// loop and check bounds by it. The list, the check box and the radios each hold all six items and
// show one at a time.
const UiIdTbl UiIdTblHeaderPrint[UI_ROWS_HEADERPRINT] = {
    {UI_NONE, 0, nullptr, 0, uiHdrDspInit, nullptr, UI_NONE, UI_NONE, nullptr},
    {1579, 1, kFontRecord, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1578, 6, kItems, 2, uiDspHdr_PrintSettingList, &UiLbCbTblHeaderConst, UI_NONE, UI_NONE, nullptr},
    {1369, 6, kItems, 7, uiDspHdr_PrintCheckShowChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1603, 6, kPositions, 5, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE, nullptr},
    {1604, 6, kPositions, 5, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE, nullptr},
    {1605, 6, kPositions, 5, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE, nullptr},
    {1606, 6, kPositions, 5, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE, nullptr},
    {1607, 6, kPositions, 5, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE, nullptr},
    {1608, 6, kPositions, 5, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE, nullptr},
    {1587, 1, kColour, 1, uiDspHdr_DimoutSettingChange, &kNormal, 1586, 9058, nullptr},
    {1581, 1, kFace, 1, uiDspHdr_FontName, &kNormal, 1580, 9059, nullptr},
    {1583, 1, kSize, 1, uiDspHdr_DimoutSettingChange, &kSizeCombo, 1582, 9034, nullptr},
    {1584, 1, kBold, 7, uiDspHdr_DimoutSettingChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1585, 1, kItalic, 7, uiDspHdr_DimoutSettingChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1614, 0, nullptr, 6, uiDspHdr_SetDefault, &kDefaultButton, UI_NONE, UI_NONE, nullptr},
};
const DWORD uiDimOutHeader[] = {1396, 1609, 1612, 1610, 1611, 1613, UI_NONE};

// Finds out whether the user may write machine-wide settings by trying it: a value is set under
// the key and taken away again.
int local_CheckPermission(void) {
  HKEY key = nullptr;
  // KEY_SET_VALUE covers both the writing and the deleting of the value.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD one = 1;
  bool ok = RegSetValueExW(key, u"WriteCheck", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one) ==
            ERROR_SUCCESS;
  if (ok) RegDeleteValueW(key, u"WriteCheck");
  RegCloseKey(key);
  return ok ? 1 : 0;
}

// Answers 1 when the header settings are forced. 0 and -1 both leave the controls usable, because
// the callers here test for 1 alone.
int local_IsHeaderPrintSettingON(MsgInfo *ctx) {
  UiData *ui = ctx ? uiGetUiData(ctx->window) : nullptr;
  if (!ui) return -1;
  if (ui->sheetKind == UI_SHEET_PRINTER) return 0;
  // On this sheet a user with write access is not bound by the limit. The registry is tried on
  // each call, but only for this kind of sheet.
  if (ui->sheetKind == UI_SHEET_USERDEFAULT && local_CheckPermission()) return -1;
  WORD limit = 0;
  if (!uiCom_GetDmWordValue(ctx, 0x1412, &limit)) return -1;
  return limit == 1 ? 1 : 0;
}

void local_DimoutHeaderPrintSettingChange(MsgInfo *ctx, HWND control) {
  // Callers run this after the common handler, so that the handler's own display work cannot undo
  // the grey.
  if (control && local_IsHeaderPrintSettingON(ctx) == 1) uiUpdateDisplayByConstAction(control, CNST_ACT_GREY);
}

// Does the work that belongs to the whole dialog: it checks the stored face when the dialog opens,
// sets up the font display on activation and releases the sample fonts when the page is left.
int uiHdrDspInit(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *, const void *) {
  HWND w = ctx->window;
  UINT code = uiKindNotifyCode(msg, lParam);
  UiData *ui = uiGetUiData(w);
  if (msg == WM_INITDIALOG) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    // For this text setting the value is the address of the string, so a zero must be caught
    // before it is read.
    if (ddm_GetValue(0x0166, ctx->devmode, ctx->printerData, &type, &size, &v) != 0 || !v) return 0;
    std::u16string face(reinterpret_cast<LPCWSTR>(v));
    SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, 0x0166);
    bool known = false;
    // Without a selection table the loop does not run, and the face counts as unknown.
    for (LONG i = 0, n = si ? cdmGetSelectItemNum(si) : 0; i < n && !known; ++i) {
      LPCWSTR name = cdmGetSelectItemName(si, i);
      // The listed name only has to begin with the stored face, so a help text behind the name
      // does not get in the way.
      known = name && std::u16string_view(name).substr(0, face.size()) == face;
    }
    if (!known) {
      // A face no longer installed: the font lookup's face replaces it.
      WORD *changed = nullptr;
      DWORD count = 0;
      uiDspCom_SetFontNameInfo(ctx, &changed, &count, ctx->devmode, ctx->printerData, UI_FONTINFO_HEADER);
      free(changed);
    }
  } else if (code == UINT(PSN_SETACTIVE)) {
    const DWORD boxes[2] = {1584, 1585};
    uiDspCom_uiDispFontSize(w, lParam, boxes);
  } else if (code == UINT(PSN_KILLACTIVE) || code == UINT(PSN_APPLY) || code == UINT(PSN_RESET)) {
    // All three ways of leaving release the fonts, with the same two controls that the activation
    // branch passes.
    const DWORD boxes[2] = {1584, 1585};
    uiDspCom_FreeSampleFonts(w, ui, boxes);
  }
  return 0;
}

int uiDspHdr_HeaderListCustomDisp(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *, int) {
  HWND w = ctx->window;
  HWND list = uiKindControl(ctx, row);
  if (!list) return 0;
  // Any of the six radio rows would do, since they share kPositions; only the item names and
  // places are taken from it.
  const UiIdTbl *pos = uiSameIdTbl(w, ctx->number, 1603);
  int tabs[2] = {130, 170};
  // The two stops divide a line into item name, print state and position, which are joined with
  // tabs below.
  SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  LONG shown = uiTabGetDspPos(w, row);
  int lines = 0;
  for (DWORD i = 0; i < row->itemCount; ++i) {
    WORD action = 0;
    // Items that a constraint greys or hides get no line, so from there on line numbers and item
    // indexes differ.
    if (uiTabGetFuncConstAction(w, row->items[i].id, &action, nullptr) &&
        (action == CNST_ACT_GREY || action == CNST_ACT_HIDE))
      continue;
    SELECT_ITEM_INFO *si = uiGetPosSelInfo(w, row, LONG(i));
    UiDmData *d = uiGetPosDmData(ctx, row, LONG(i));
    if (!si || !d) continue;
    std::u16string line = Cut(cdmGetSelectFuncName(si));
    line += u'\t';
    line += Cut(cdmGetSelectItemName(si, d->listPos));
    line += u'\t';
    // The position is given only for an item that is switched on; the same index i finds it in the
    // position row.
    if (cdmDmConvertDWORD(d->type, d->value) == 1 && pos) {
      SELECT_ITEM_INFO *ps = uiGetPosSelInfo(w, pos, LONG(i));
      UiDmData *pd = uiGetPosDmData(ctx, pos, LONG(i));
      if (ps && pd) line += Cut(cdmGetSelectItemName(ps, pd->listPos));
    }
    // Both list box errors are negative, and the filling stops there with the lines added so far.
    LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (at < 0) return 0;
    SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    if (LONG(i) == shown) SendMessageW(list, LB_SETCURSEL, WPARAM(at), 0);
    ++lines;
  }
  // With no item left, the list shows one line of resource text instead of being blank.
  if (!lines) {
    WCHAR none[257] = {};
    LoadStringW(resource_get_hInstance(), 391, none, 257);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  }
  return 1;
}

int uiDspHdr_PrintSettingList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                              const void *param) {
  // When the settings are forced a double-click is swallowed, while other messages pass, so the
  // list can still be scrolled and selected in.
  if (msg == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && local_IsHeaderPrintSettingON(ctx) == 1) return 0;
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

namespace {

// The row shows the item of the list's current line. Item n of the list,
// of the print check box and of the position radios belong together: the
// radios' settings are other IDs, so they follow by place, not by ID.
void FollowList(MsgInfo *ctx, const UiIdTbl *row) {
  const UiIdTbl *list = uiSameIdTbl(ctx->window, ctx->number, 1578);
  // Without a list row, or with a place beyond this row's items, the row keeps the item it shows.
  const LONG at = list ? uiTabGetDspPos(ctx->window, list) : -1;
  if (at >= 0 && DWORD(at) < row->itemCount) uiTabSetDspPos(ctx->window, row, at);
}

}  // namespace

int uiDspHdr_PrintCheckShowChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                                  const void *param) {
  bool shows = uiKindShows(msg, lParam);
  // The item has to be chosen before the common handler runs, or the box would show the state of
  // the line selected before. The greying comes after it.
  if (shows) FollowList(ctx, row);
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (shows) local_DimoutHeaderPrintSettingChange(ctx, uiKindControl(ctx, row));
  return r;
}

int uiDspHdr_PosShowChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                           const void *param) {
  bool shows = uiKindShows(msg, lParam);
  if (shows) FollowList(ctx, row);
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (!shows) return r;
  HWND ctl = uiKindControl(ctx, row);
  WORD action = 0;
  // The frames take over the radio's current constraint action, but only while the radio itself is
  // enabled.
  if (ctl && IsWindowEnabled(ctl) && uiGetNowFuncConst(ctx->window, row, &action, nullptr))
    for (DWORD id : kPosFrames) {
      HWND f = GetDlgItem(ctx->window, int(id));
      if (!f) continue;
      uiUpdateDisplayByConstAction(f, action);
      // Each frame is greyed again here, because the action just applied may differ from the
      // forced state.
      local_DimoutHeaderPrintSettingChange(ctx, f);
    }
  // This has to come last: a radio greyed earlier would fail the IsWindowEnabled test above, and
  // the frames would be passed over.
  local_DimoutHeaderPrintSettingChange(ctx, ctl);
  return r;
}

int uiDspHdr_DimoutSettingChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                                 const void *param) {
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (uiKindShows(msg, lParam)) local_DimoutHeaderPrintSettingChange(ctx, uiKindControl(ctx, row));
  return r;
}

int uiDspHdr_FontName(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                      const void *param) {
  // A refresh that does not concern the face setting is skipped, which spares the font list a
  // needless update.
  if (msg == UIM_UPDATEDISPLAY && !uiSearchChangedId(ctx, row->items[0].id)) return 0;
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Only a command that really changed something makes the other font settings follow the new
  // face.
  if (msg == WM_COMMAND && uiGetUpDateFlag(ctx) == 1) uiDspCom_FollowFontName(ctx, UI_FONTINFO_HEADER);
  if (uiKindShows(msg, lParam)) local_DimoutHeaderPrintSettingChange(ctx, uiKindControl(ctx, row));
  return r;
}

int uiDspHdr_SetDefault(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                        const void *param) {
  // The defaults must be in place first, because the font lookup after it works on the settings as
  // they then stand.
  int r = uiDspHdr_DimoutSettingChange(ctx, msg, wParam, lParam, row, param);
  if (msg == WM_COMMAND) {
    WORD *changed = nullptr;
    DWORD count = 0;
    uiDspCom_SetFontNameInfo(ctx, &changed, &count, ctx->devmode, ctx->printerData, UI_FONTINFO_HEADER);
    free(changed);
  }
  return r;
}
