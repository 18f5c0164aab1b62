// The Stamp page and its New and Edit dialogs: the user's stamp list, the
// stamp of the settings loaded from it, registered into it and deleted from
// it, and the font lists the stamp and header fonts choose from while the
// page is active.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages3.h"
#include "ui/pages/pages3sheet.h"
#include "ui/pages/stamp.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"
#include "win/commdlg.h"

namespace {

// Runs the stamp list and the dialogs that make or change a stamp, all working on the DEVMODE
// settings reached through the MsgInfo. The row tables at the end tie each control to a handler;
// most handlers let uiKindRunCommon do the control's standard work, then bring dependent settings
// in line and call Redisplay. Choosing, resetting or emptying a stamp goes through
// uiStampEntryToDevmodeFor, and OK in a dialog registers what the settings hold. The face lists
// are built when the page becomes active and must be there before its controls are filled. g_names
// carries the dialog's name state between handlers and is cleared around each dialog.
constexpr WORD kName = 0x0129, kList = 0x012A, kText = 0x012B, kColorCode = 0x012C, kColor = 0x012D,
               kFrame = 0x012E, kPos = 0x012F, kFace = 0x0131, kSize = 0x0132, kWeight = 0x0133,
               kItalic = 0x0134, kAngle = 0x0137, kFirstPage = 0x0506, kLight = 0x0507, kRepeat = 0x0508,
               kFreeColor = 0x073F, kHeaderFace = 0x0166;
constexpr DWORD kTitle = 265, kMsgNewTitle = 423, kMsgEditTitle = 424, kMsgFull = 427, kMsgOverwrite = 428, kMsgDiffers = 429,
                kMsgAdded = 430, kMsgCannotAdd = 431, kMsgDelete = 484;
constexpr int kListCtl = 1361, kEditBtn = 1359, kUnusedBtn = 1547, kNameEdit = 1389, kDefaultBtn = 1406;
constexpr DWORD kNewCode = 8;  // colour code of the user's own colour
constexpr WORD kWndNew = 18, kWndEdit = 19;

// What a loaded, defaulted or registered stamp changes on the page.
const WORD kStampIds[] = {kName,  kText,  kColor, kFreeColor, kLight,  kFrame, kPos,   kRepeat, kColorCode,
                          0x0130, 0x0131, 0x0132, 0x0133,     0x0134,  0x0135, 0x0136, 0x0137,  0x0138,
                          0x0139, 0x013A, 0x013B, 0x013C,     0x013D,  0x013E, 0x013F};

// Null at any step gives null, so PrinterOf also answers null for a context without a table.
UiData *UiOf(MsgInfo *ctx) { return ctx && ctx->tbl ? ctx->tbl->ui : nullptr; }
HANDLE PrinterOf(MsgInfo *ctx) {
  UiData *ui = UiOf(ctx);
  return ui ? ui->printer : nullptr;
}

// Returns a copy, so the text stays usable after the setting is overwritten, as uiStampDelete
// needs. A missing value reads as an empty text.
std::u16string Text(MsgInfo *ctx, WORD id) {
  auto s = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING));
  return s ? s : u"";
}

void SetText(MsgInfo *ctx, WORD id, const std::u16string &s) {
  ctl_SetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(s.c_str()));
}

// The page shows what the stamp settings hold now.
void Redisplay(MsgInfo *ctx, const UiIdTbl *row, const WORD *ids, DWORD n) {
  // The ids join those the context already holds, and that joint list is handed on rather than ids
  // alone.
  uiAddChangedId(ctx, ids, n);
  uiSetUpDateMsgInfo(ctx, 1, uiGetChangedID(ctx), row);
}

// Answers 0 when the message cannot be built. Since 0 is not IDOK, callers that ask a question
// take it as a refusal.
int Box(MsgInfo *ctx, DWORD id, const std::u16string &name, UINT type) {
  LPWSTR text = nullptr;
  int answer = 0;
  if (uiMakeMsg(nullptr, &text, 1022, id, "s", name.c_str()) && text)
    answer = uiMsgWindow(ctx->window, kTitle, nullptr, type, UI_NONE, text);
  free(text);
  return answer;
}

// The stamp list of the page rebuilt from the user's list.
void RebuildList(MsgInfo *ctx, const UiIdTbl *row) {
  // The choices are remade before the ids are marked, so the redisplay already works with the new
  // list.
  uiSelectinfoReMake(ctx->window, ctx->number, kList);
  const WORD ids[] = {kName, kList};
  Redisplay(ctx, row, ids, 2);
}

// What the New and Edit dialogs keep while one is up, per sheet: the name
// the New dialog proposed (it follows the text until the user types one)
// and the name the Edit dialog opened with.
struct DialogNames {
  std::u16string initial, opened;
  // Once set by uiStampNameEdit it stays set until uiStampNewEditButton erases the sheet's entry.
  bool edited = false;
};
// Keyed by the sheet's address, so an entry left behind could be taken over by a later sheet at
// the same address.
std::map<const UiData *, DialogNames> g_names;
// Creates an empty entry on first use, so handlers may ask in any order.
DialogNames &NamesOf(MsgInfo *ctx) { return g_names[UiOf(ctx)]; }

// ---- font lists -----------------------------------------------------------------------------

// A choice list of face names in the sheet's selection lists, in place of
// whatever the model file answers for it.
bool PutFaceChoices(HWND window, UiData *ui, WORD id, const CDM_ENUM_ITEM_DATA *names) {
  ChainList *list = uiData_GetTabSelInfo(ui);
  if (!list || !ui->model) return false;
  // The old record goes first. If a later step fails, the setting is left without a record, which
  // the caller has to allow for.
  uiTabFreeSelInfoByAppointDdmId(window, id);
  SELECT_ITEM_INFO *info = cdmCreateSelectItemInfo(resource_get_hInstance(), ui->model, id, ui->printer,
                                                   const_cast<CDM_ENUM_ITEM_DATA *>(names), nullptr, nullptr,
                                                   nullptr, nullptr);
  if (!info) return false;
  // The sheet's selection lists delete their records.
  auto *si = new (std::nothrow) UiSelInfo{id, info, 1};
  // Until the list accepts the record, both the wrapper and its selection info belong to this
  // function, so a failure releases them here. Deleting a null wrapper does no harm.
  if (!si || !uiComChainListAdd(list, id, 0, si)) {
    delete si;
    cdmSelectInfoFree(info);
    return false;
  }
  return true;
}

}  // namespace

int uiStampMakeLogfontlist(HWND window) {
  // Collects the faces from both sources into one array of LOGFONTW and one run of names, then
  // offers that run for the stamp face and the header face. Returns 0 when there is no face or a
  // step fails, and in that case fw->fonts ends up null with a count of 0.
  UiData *ui = uiGetUiData(window);
  UiFwData *fw = uiData_Fw(ui);
  if (!ui || !fw || !ui->model) return 0;
  UiStampFontInfo *info = uiCom_GetStampFontInfo(ui->model);
  if (!info) return 0;
  std::vector<LOGFONTW> fonts;
  std::u16string names;
  DWORD count = 0;
  // Keeps a face from being listed twice; the first source to supply it wins, so its full LOGFONTW
  // is kept over a bare device name.
  auto known = [&](const std::u16string &face) {
    for (const LOGFONTW &f : fonts)
      if (face == f.lfFaceName) return true;
    return false;
  };
  for (UiFontNode *n = info->tt; n; n = n->next) {
    // Windows marks the vertical-writing variants of a face with a leading @; they are left out
    // here and in the device loop.
    if (!n->logFont || n->logFont->lfFaceName[0] == u'@' || known(n->logFont->lfFaceName)) continue;
    fonts.push_back(*n->logFont);
    names += n->logFont->lfFaceName;
    // Each name ends with its own zero, so two faces form "A\0B\0" and count says how many to
    // read.
    names += u'\0';
    ++count;
  }
  for (WORD i = 0; i < info->devCount; ++i) {
    std::u16string face(info->dev[i], std::char_traits<char16_t>::length(info->dev[i]));
    if (face.empty() || face[0] == u'@' || known(face)) continue;
    // A device font is known here only by name, so every other field of its LOGFONTW stays zero.
    LOGFONTW lf{};
    // At most LF_FACESIZE - 1 characters are copied, which leaves the terminating zero from the
    // initialisation in place.
    memcpy(lf.lfFaceName, face.c_str(), std::min<size_t>(face.size(), LF_FACESIZE - 1) * sizeof(WCHAR));
    fonts.push_back(lf);
    names += face;
    names += u'\0';
    ++count;
  }
  // Must come after both loops, which read the faces out of info; from here on only the copies are
  // used.
  uiCom_FreeStampFontInfo(info);
  free(fw->fonts);
  // Cleared together with the count before the early returns below, so the count never describes
  // an array that has been freed.
  fw->fonts = nullptr;
  fw->fontCount = 0;
  if (!count) return 0;
  // Allocated with calloc because this function and uiStampDeleteLogfontlist release it with free.
  fw->fonts = static_cast<LOGFONTW *>(calloc(count, sizeof(LOGFONTW)));
  if (!fw->fonts) return 0;
  memcpy(fw->fonts, fonts.data(), count * sizeof(LOGFONTW));
  fw->fontCount = count;
  CDM_ENUM_ITEM_DATA list{count, names.data()};
  if (!PutFaceChoices(window, ui, kFace, &list) || !PutFaceChoices(window, ui, kHeaderFace, &list)) {
    // Takes back the first choice list too when only the second fails, so the two settings never
    // keep half of the pair.
    uiStampDeleteLogfontlist(window);
    return 0;
  }
  return 1;
}

// Can be called again without harm: settings without a selection record are skipped, and the font
// array is null after the first call.
void uiStampDeleteLogfontlist(HWND window) {
  UiData *ui = uiGetUiData(window);
  UiFwData *fw = uiData_Fw(ui);
  if (!fw) return;
  for (WORD id : {kFace, kHeaderFace})
    if (uiTabGetUiSelInfoTblPtr(window, id)) {
      uiTabFreeSelInfoByAppointDdmId(window, id);
      uiTabFreeConstInfoByAppointDdmId(window, id);
    }
  free(fw->fonts);
  fw->fonts = nullptr;
  fw->fontCount = 0;
}

// ---- the page --------------------------------------------------------------------------------

int uiStampCheck(HWND window, MsgInfo *ctx) {
  StampInfo mine{};
  // Settings without a stamp name have nothing to compare with the list, so they count as
  // agreeing.
  if (!ctx || !uiStampGetInfoFromDevmode(ctx->devmode, ctx->printerData, &mine) || !mine.name[0]) return 0;
  HANDLE printer = PrinterOf(ctx);
  int verdict = kvStamp_AdjustmentCheck(printer, &mine, ctx->model);
  if (verdict == STAMP_OK) return 0;
  std::u16string name = mine.name;
  if (verdict == STAMP_NO_SUCH) {
    // The stamp came with the settings but is not in the user's list. It is added when the check
    // answers 1 and the registration succeeds; otherwise the settings fall back to the empty
    // stamp, so that the page does not hold one its list cannot show.
    if (kvStamp_RegistrationCheck(printer, mine.name, ctx->model) == 1 &&
        kvStamp_Registration(printer, &mine, ctx->model) == STAMP_OK) {
      Box(ctx, kMsgAdded, name, MB_ICONEXCLAMATION | MB_OK);
    } else {
      Box(ctx, kMsgCannotAdd, name, MB_ICONEXCLAMATION | MB_OK);
      uiStampEntryToDevmodeFor(printer, nullptr, UI_STAMP_EMPTY, ctx->model, ctx->devmode, ctx->printerData);
    }
    return 1;
  }
  if (verdict == STAMP_DIFFERS) {
    // OK keeps the settings' version and registers it under the name; any other answer, including
    // a box that could not be built, loads the list's version over the settings.
    if (Box(ctx, kMsgDiffers, name, MB_ICONEXCLAMATION | MB_OKCANCEL) == IDOK)
      kvStamp_Registration(printer, &mine, ctx->model);
    else
      uiStampEntryToDevmodeFor(printer, mine.name, UI_STAMP_USER, ctx->model, ctx->devmode, ctx->printerData);
    return 1;
  }
  return 0;
}

namespace {

INT_PTR StampInit(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc) {
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_ROOTTAB);
  // The standard initialisation runs before the stamp check, and its result is what the dialog
  // procedure gets back, whatever the check finds.
  INT_PTR r = base ? base(window, msg, wParam, lParam, number, hc) : 0;
  if (HWND unused = GetDlgItem(window, kUnusedBtn)) uiUpdateDisplayByConstAction(unused, 6);
  // This handler receives no MsgInfo, so one is made just for the check and freed right after it.
  MsgInfo *ctx = uiInitMsgInfo(window, number, UI_WND_ROOTTAB);
  if (ctx) {
    uiStampCheck(window, ctx);
    uiFreeMsgInfo(ctx);
  }
  return r;
}

INT_PTR StampSetActive(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc) {
  // Both lists are made before the base handler runs, so the choices are there when it brings up
  // the page. The result is ignored: the page still opens without a font list.
  uiStampMakeLogfontlist(window);
  // Other pages add stamps to the user's list too (a favourite's, at its choice).
  uiSelectinfoReMake(window, number, kList);
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_ROOTTAB);
  return base ? base(window, msg, wParam, lParam, number, hc) : 0;
}

// Leaving and applying free the lists when the framework lets the page go.
INT_PTR StampLeave(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc) {
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_ROOTTAB);
  INT_PTR r = base ? base(window, msg, wParam, lParam, number, hc) : 0;
  // The base handler has to run first, because it decides the message result. Nonzero keeps the
  // page open, and its controls still need the lists; a reset is a cancel, so there the result
  // does not matter.
  bool reset = uiKindNotifyCode(msg, lParam) == UINT(PSN_RESET);
  if (reset || GetWindowLongPtrW(window, DWLP_MSGRESULT) == 0) uiStampDeleteLogfontlist(window);
  return r;
}

}  // namespace

INT_PTR CALLBACK uiDlgStamp(HWND h, UINT m, WPARAM w, LPARAM l) {
  UI_MSGFUNC handler = nullptr;
  int slot = -1;
  // Looks up the standard handler and its slot; a message without one returns 0, which tells the
  // dialog manager it was not handled.
  if (!uiMsg_GetMsgFncTemplete(m, w, l, UI_WND_ROOTTAB, &handler, &slot)) return 0;
  // The replacements run in place of the standard handler for their slot, which is why each calls
  // uiMsg_BaseHandler itself. Leaving the call out of one would drop the standard work for that
  // message.
  uiMsg_ReplaceMsgFnc(StampInit, 1, &handler, slot);
  uiMsg_ReplaceMsgFnc(StampSetActive, 2, &handler, slot);
  uiMsg_ReplaceMsgFnc(StampLeave, 3, &handler, slot);
  uiMsg_ReplaceMsgFnc(StampLeave, 4, &handler, slot);
  uiMsg_ReplaceMsgFnc(StampLeave, 5, &handler, slot);
  return uiMsg_CallMsgFnc(h, m, w, l, 17, UI_WND_ROOTTAB, handler);
}

// Differs from the Edit procedure only in the window number. The shared handlers read it back as
// ctx->number to tell the two dialogs apart.
INT_PTR CALLBACK uiDlgStampNew(HWND h, UINT m, WPARAM w, LPARAM l) {
  return uiMsg_DefDlgProc(h, m, w, l, kWndNew, UI_WND_CHILDDLG);
}
INT_PTR CALLBACK uiDlgStampEdit(HWND h, UINT m, WPARAM w, LPARAM l) {
  return uiMsg_DefDlgProc(h, m, w, l, kWndEdit, UI_WND_CHILDDLG);
}

int uiStamplist(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window) return 0;
  if (msg == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK) {
    HWND edit = GetDlgItem(ctx->window, kEditBtn);
    // A double click acts as a press of Edit, but only while that button is enabled. It is posted,
    // so the list box finishes its own notification before the dialog opens.
    if (edit && IsWindowEnabled(edit)) PostMessageW(ctx->window, WM_COMMAND, MAKEWPARAM(kEditBtn, BN_CLICKED), LPARAM(edit));
    return 0;
  }
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The flag tells that the common handler changed a setting; without it the stamp would be loaded
  // again on every list notification.
  if ((msg == WM_COMMAND || msg == WM_VKEYTOITEM) && uiGetUpDateFlag(ctx) == 1) {
    // The list shows names; the stamp of the chosen name is read whole.
    std::u16string chosen = Text(ctx, kList);
    // Set before the load because a failed read writes nothing; the name setting then still agrees
    // with the chosen row.
    SetText(ctx, kName, chosen);
    uiStampEntryToDevmodeFor(PrinterOf(ctx), chosen.c_str(), chosen.empty() ? UI_STAMP_EMPTY : UI_STAMP_USER,
                             ctx->model, ctx->devmode, ctx->printerData);
    Redisplay(ctx, row, kStampIds, sizeof kStampIds / sizeof kStampIds[0]);
  }
  return r;
}

int uiStampNewEditButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param) {
  if (!ctx || !ctx->window) return 0;
  if (msg != WM_COMMAND) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  uiData_SetSkipNULLCheck(UiOf(ctx), 1);
  // Names left from an earlier dialog must not reach this one: an old edited flag would stop the
  // name from following the text.
  g_names.erase(UiOf(ctx));
  // Runs the dialog itself, so the lines below see the settings as it left them.
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  uiData_SetSkipNULLCheck(UiOf(ctx), 0);
  g_names.erase(UiOf(ctx));
  // What the dialog left in the settings is shown with the list made again.
  uiGetDdmPrtDataByHDlg(ctx->window, &ctx->devmode, &ctx->printerData);
  // Selects the dialog's stamp in the list: the list setting takes the current name before the
  // list is made again.
  SetText(ctx, kList, Text(ctx, kName));
  RebuildList(ctx, row);
  Redisplay(ctx, row, kStampIds, sizeof kStampIds / sizeof kStampIds[0]);
  return r;
}

int uiStampDelete(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window) return 0;
  if (msg != WM_COMMAND) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  std::u16string name = Text(ctx, kName);
  HANDLE printer = PrinterOf(ctx);
  // An empty name, or a stamp the registry does not answer 1 for, ends here without a message.
  if (name.empty() || kvStamp_EliminationCheck(printer, name.c_str(), ctx->model) != 1) return 0;
  if (Box(ctx, kMsgDelete, name, MB_ICONWARNING | MB_OKCANCEL) != IDOK) return 0;
  kvStamp_Elimination(printer, name.c_str(), ctx->model);
  // The deleted stamp is also taken out of the settings; otherwise they would go on holding one
  // that is no longer in the list.
  uiStampEntryToDevmodeFor(printer, nullptr, UI_STAMP_EMPTY, ctx->model, ctx->devmode, ctx->printerData);
  SetText(ctx, kList, u"");
  RebuildList(ctx, row);
  Redisplay(ctx, row, kStampIds, sizeof kStampIds / sizeof kStampIds[0]);
  SetFocus(GetDlgItem(ctx->window, kListCtl));
  return 0;
}

int uiStpDsp_HeaderBtn(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

// ---- the New and Edit dialogs ------------------------------------------------------------------

int uiStampInitData(MsgInfo *ctx) {
  if (!ctx || !ctx->window) return 0;
  // New and Edit share their template: each has its own title.
  WCHAR title[129] = {};
  // When the string cannot be loaded, the title of the template stays.
  if (LoadStringW(resource_get_hInstance(), ctx->number == kWndNew ? kMsgNewTitle : kMsgEditTitle, title, 129) > 0)
    SetWindowTextW(ctx->window, title);
  if (ctx->number == kWndNew) {
    // A new stamp starts from the built-in entry. Its name is noted as the proposed one, so
    // uiStampString can tell whether the name is still untouched.
    uiStampEntryToDevmodeFor(PrinterOf(ctx), nullptr, UI_STAMP_BUILTIN, ctx->model, ctx->devmode, ctx->printerData);
    NamesOf(ctx).initial = Text(ctx, kName);
  } else {
    // uiStampOK compares against this name to tell a plain change from a rename.
    NamesOf(ctx).opened = Text(ctx, kName);
  }
  // A face the screen lacks gives way to one of the list.
  std::u16string face = Text(ctx, kFace);
  UiFwData *fw = uiData_Fw(UiOf(ctx));
  bool known = false;
  // Without a font list the loop does not run and the face counts as unknown, so it is replaced as
  // well.
  for (DWORD i = 0; fw && fw->fonts && i < fw->fontCount && !known; ++i) known = face == fw->fonts[i].lfFaceName;
  if (!known) {
    WORD *changed = nullptr;
    DWORD count = 0;
    uiDspCom_SetFontNameInfo(ctx, &changed, &count, ctx->devmode, ctx->printerData, UI_FONTINFO_STAMP);
    // The ids reported as changed are not redisplayed here; the array only has to be released.
    free(changed);
  }
  return 1;
}

int uiStampDisplayInit(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *, const void *) {
  if (!ctx) return 0;
  if (msg == WM_INITDIALOG) return uiStampInitData(ctx) ? 0 : 0;
  UINT code = uiKindNotifyCode(msg, lParam);
  UiData *ui = UiOf(ctx);
  if (code == UINT(PSN_SETACTIVE)) {
    // These are the bold and italic boxes of the row table. The pair given on activation must be
    // the same one that is released on leaving.
    const DWORD boxes[2] = {1375, 1376};
    uiDspCom_uiDispFontSize(ctx->window, lParam, boxes);
  } else if (code == UINT(PSN_KILLACTIVE) || code == UINT(PSN_APPLY) || code == UINT(PSN_RESET)) {
    const DWORD boxes[2] = {1375, 1376};
    uiDspCom_FreeSampleFonts(ctx->window, ui, boxes);
  }
  return 0;
}

int uiStampString(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window) return 0;
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Only the New dialog derives a name, and only when the text edit loses the focus, so the name
  // does not change with each key.
  if (ctx->number != kWndNew || msg != WM_COMMAND || HIWORD(wParam) != EN_KILLFOCUS) return r;
  DialogNames &names = NamesOf(ctx);
  // When the focus goes to the Default button, the text is about to be replaced, so no name is
  // taken from it.
  if (GetFocus() == GetDlgItem(ctx->window, kDefaultBtn) || names.edited) return r;
  // Also stops when the name was changed by something other than typing, as it no longer equals
  // the proposed one.
  if (Text(ctx, kName) != names.initial) return r;
  WCHAR name[STAMP_NAME_CHARS] = {};
  std::u16string text = Text(ctx, kText);
  if (text.empty() || !uiStampNameFromText(text.c_str(), name, STAMP_NAME_CHARS)) return r;
  SetText(ctx, kName, name);
  // Text "DRAFT" gives that name and stores it as proposed; a later text "FINAL" finds the name
  // still equal to it and replaces it.
  names.initial = name;  // the name still follows until the user types one
  const WORD ids[] = {kName};
  Redisplay(ctx, row, ids, 1);
  return r;
}

// The name edit: once the user types a name, the text no longer gives it.
int uiStampNameEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // EN_CHANGE also arrives when the program sets the text. The focus test singles out typing, so a
  // name filled in by uiStampString does not count as the user's.
  if (ctx && msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && GetFocus() == GetDlgItem(ctx->window, kNameEdit))
    NamesOf(ctx).edited = true;
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiStampFontName(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The other font settings are brought in line only when the common handler really changed the
  // face.
  if (ctx && msg == WM_COMMAND && uiGetUpDateFlag(ctx) == 1) uiDspCom_FollowFontName(ctx, UI_FONTINFO_STAMP);
  return r;
}

int uiStampSetColor(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || msg != WM_COMMAND) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Read before the common handler so that a notification without a new choice leaves the stored
  // colour alone.
  const DWORD before = DWORD(CoreDDM_GetValueEx(ctx->devmode, ctx->printerData, kColorCode));
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  const DWORD code = DWORD(CoreDDM_GetValueEx(ctx->devmode, ctx->printerData, kColorCode));
  if (code == before) return r;
  COLORREF rgb = 0;
  // The user's own colour has no table entry and comes from its setting; other codes are looked up
  // by code, with position -1 in place of an index.
  if (code == kNewCode) {
    rgb = COLORREF(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kFreeColor, DDM_TYPE_DWORD));
  } else {
    int pos = -1;
    rgb = cdmStampColorGet(WORD(code), &pos);
  }
  // The code is only the choice; the RGB value has to be stored with it, because
  // uiStampGetInfoFromDevmode reads the two separately and registers both.
  ctl_SetDDMValue(ctx->devmode, ctx->printerData, kColor, DDM_TYPE_DWORD, LONG_PTR(rgb));
  const WORD ids[] = {kColor};
  Redisplay(ctx, row, ids, 1);
  return r;
}

int uiStampSetFreeColor(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                        const void *param) {
  if (!ctx || msg != WM_COMMAND) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  // Every row checks its pending input first; a nonzero answer means one refused it, and the
  // colour dialog stays closed.
  if (!uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &count) ||
      uiAllControl(ctx, UIM_CHECKINPUT, 0, 0, rows, count, 0) != 0)
    return 0;
  // Shows changes made by that check before the modal dialog opens, then clears the flag so they
  // are not handled a second time.
  if (uiGetUpDateFlag(ctx) == 1) {
    uiSetUpDateFlag(ctx, 0);
    WORD *changed = uiGetChangedID(ctx);
    uiUpdateDisplay(ctx, changed);
    // The context lets go of the list before it is freed; otherwise it would keep a pointer to
    // released memory.
    uiSetChangedID(ctx, nullptr);
    free(changed);
  }
  COLORREF custom[16];
  COLORREF now = COLORREF(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kFreeColor, DDM_TYPE_DWORD));
  // The current colour takes the first custom slot and the rest are white. The array is local, so
  // custom colours added in the dialog are gone when it closes.
  custom[0] = now;
  for (int i = 1; i < 16; ++i) custom[i] = RGB(255, 255, 255);
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = ctx->window;
  cc.rgbResult = now;
  cc.lpCustColors = custom;
  // CC_RGBINIT makes the dialog start from rgbResult, and CC_FULLOPEN shows the custom colour part
  // at once.
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Cancel and failure both end here with the settings unchanged.
  if (!ChooseColorW(&cc)) return 0;
  // Both settings take the result: the first remembers the user's colour for a later return to its
  // code, the second is the colour in force.
  ctl_SetDDMValue(ctx->devmode, ctx->printerData, kFreeColor, DDM_TYPE_DWORD, LONG_PTR(cc.rgbResult));
  ctl_SetDDMValue(ctx->devmode, ctx->printerData, kColor, DDM_TYPE_DWORD, LONG_PTR(cc.rgbResult));
  const WORD ids[] = {kFreeColor, kColor};
  Redisplay(ctx, row, ids, 2);
  return 0;
}

int uiDspStampPosButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                        const void *param) {
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The nine position buttons share this handler; only the row of the first one handles the
  // labels, so they are set once per display.
  if (!ctx || !uiKindShows(msg, lParam) || row->controlId != 1437) return r;
  HWND ctl = uiKindControl(ctx, row);
  // Read after the common handler has run, so the labels follow the button's present state; a
  // missing button disables them.
  bool on = ctl && IsWindowEnabled(ctl);
  for (int id : {1385, 1367, 1386, 1387, 1365})
    if (HWND label = GetDlgItem(ctx->window, id)) EnableWindow(label, on);
  return r;
}

int uiStampDefaultSet(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                      const void *param) {
  if (!ctx || msg != WM_COMMAND) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // Moving the focus first makes uiStampString see the Default button and skip deriving a name
  // from the text being replaced.
  SetFocus(GetDlgItem(ctx->window, kDefaultBtn));
  // The load below overwrites the name, so it is saved here and put back afterwards, cut to what a
  // StampInfo can hold with its terminator.
  std::u16string kept = Text(ctx, kName).substr(0, STAMP_NAME_CHARS - 1);
  // New goes back to the default entry. Edit asks for the built-in stamp of the same name and gets
  // the default entry when there is none.
  uiStampEntryToDevmodeFor(PrinterOf(ctx), ctx->number == kWndNew ? nullptr : kept.c_str(), UI_STAMP_BUILTIN,
                           ctx->model, ctx->devmode, ctx->printerData);
  SetText(ctx, kName, kept);
  Redisplay(ctx, row, kStampIds, sizeof kStampIds / sizeof kStampIds[0]);
  return 0;
}

int uiStampOK(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // Only the input check made for the OK button is handled here. In it, 1 refuses and keeps the
  // dialog open, while 0 lets the closing go on.
  if (!ctx || msg != UIM_CHECKINPUT || uiGetDialogButtonKind(ctx) != LONG(UI_BTN_OK))
    return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  HANDLE printer = PrinterOf(ctx);
  std::u16string name = Text(ctx, kName);
  bool edit = ctx->number == kWndEdit;
  // Opened as "DRAFT" and still so named, an edited stamp is registered at once; renamed to an
  // existing "FINAL", it asks first. In the New dialog the comparison has no effect.
  int action = uiStampOkAction(kvStamp_RegistrationCheck(printer, name.c_str(), ctx->model), edit,
                               name == NamesOf(ctx).opened);
  HWND nameEdit = GetDlgItem(ctx->window, kNameEdit);
  switch (action) {
    case UI_STAMPOK_FULL:
      uiMsgWindow(ctx->window, kTitle, nullptr, MB_ICONWARNING | MB_OK, kMsgFull, nullptr);
      // The focus goes to the name edit, as another name is one way past the refusal.
      SetFocus(nameEdit);
      return 1;
    case UI_STAMPOK_ASK:
      if (Box(ctx, kMsgOverwrite, name, MB_ICONWARNING | MB_OKCANCEL) != IDOK) {
        SetFocus(nameEdit);
        return 1;
      }
      [[fallthrough]];
    case UI_STAMPOK_REGISTER: {
      StampInfo e{};
      // The entry is built from the settings, so it takes in the changes the dialog's controls
      // have stored there. If they cannot be read, nothing is registered.
      if (uiStampGetInfoFromDevmode(ctx->devmode, ctx->printerData, &e)) kvStamp_Registration(printer, &e, ctx->model);
      return 0;
    }
    default:
      return 0;
  }
}

int uiStampPreview(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param);

// ---- rows ----------------------------------------------------------------------------------------

namespace {

const DspInfo dList[] = {{kList, 3}};
const DspInfo dFirst[] = {{kFirstPage, 3}};
// The same id stands in kNewRecord, so the button's row and the question asked before its dialog
// opens refer to one constraint.
const DspInfo dNew[] = {{0x9001, 3}};
const DspInfo dEdit[] = {{0x9002, 3}};
const DspInfo dDelete[] = {{0x9003, 3}};
const DspInfo dName[] = {{kName, 3}};
const DspInfo dText[] = {{kText, 3}};
const DspInfo dFace[] = {{kFace, 3}};
const DspInfo dSize[] = {{kSize, 3}};
const DspInfo dBold[] = {{kWeight, 3}};
const DspInfo dItalic[] = {{kItalic, 3}};
const DspInfo dColor[] = {{kColorCode, 3}};
const DspInfo dLight[] = {{kLight, 3}};
const DspInfo dFrame[] = {{kFrame, 3}};
const DspInfo dAngle[] = {{kAngle, 3}};
const DspInfo dPos[] = {{kPos, 3}};
const DspInfo dRepeat[] = {{kRepeat, 3}};

const UiLbCbParam kListParam{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
const UiLbCbParam kColourParam{UI_LBCB_NORMAL, 0, 0, UI_LBCB_SWATCH, nullptr, nullptr, nullptr};
// A zero record ends each dialog list.
const Dialog kNewDialog[] = {{525, uiDlgStampNew, kWndNew, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const Dialog kEditDialog[] = {{525, uiDlgStampEdit, kWndEdit, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
const Dialog kHeaderDialog[] = {{536, uiDlgHeaderPrint, 25, UI_NONE, 0}, {0, nullptr, 0, 0, 0}};
// New asks the constraint engine first: a full stamp list refuses it before the dialog opens.
const UiSubDlgRecord kNewRecord{kNewDialog, 1, 0x9001, 0}, kEditRecord{kEditDialog, 0, 0, 0},
    kHeaderRecord{kHeaderDialog, 0, 0, 0};
const UiButtonParam kNewButton{UI_BTN_DIALOG, &kNewRecord, {}}, kEditButton{UI_BTN_DIALOG, &kEditRecord, {}},
    kHeaderButton{UI_BTN_DIALOG, &kHeaderRecord, {}}, kPlainButton{UI_BTN_NONE, nullptr, {}},
    kOkButton{UI_BTN_OK, nullptr, {}}, kDefaultsButton{UI_BTN_DEFAULT, nullptr, {}};

const UiCharRule kStampRule{nullptr, nullptr, nullptr, nullptr, 425, 0};
// The limit of 32 matches the byte limit of uiStampNameFromText, so a derived name does not exceed
// what may be typed.
UiEditInfo gNameEdit{UI_EDIT_LIVE | UI_EDIT_NOSPACES, 0, 32, &kStampRule, nullptr, 0xFF};
UiEditInfo gTextEdit{UI_EDIT_LIVE | UI_EDIT_NOSPACES, 0, 64, &kStampRule, nullptr, 0xFF};
UiEditInfo gSizeEdit{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 3, nullptr, nullptr, UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
// Degrees shown, tenths stored.
UiNumFormat gAngleFormat{0, 1};
UiEditInfo gAngleEdit{UI_EDIT_NUMBER | UI_EDIT_SIGNED, 0, 4, nullptr, &gAngleFormat, UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
UiEditParam gNameParam{&gNameEdit}, gTextParam{&gTextEdit}, gSizeParam{&gSizeEdit}, gAngleParam{&gAngleEdit};
const UiSpinParam kSpin{1};
const UiSliderParam kSlider{15, 45, 1};
// All nine position rows point to this one array, so the count in kPosParam must change with it.
const DWORD kPosRadios[] = {1437, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445};
const UiRadioParam kPosParam{9, kPosRadios};

// The position rows differ only in their control; setting, handler and button group are the same.
#define POS_ROW(id) {id, 1, dPos, 5, uiDspStampPosButton, &kPosParam, UI_NONE, UI_NONE, nullptr}

}  // namespace

// The array length is fixed by UI_ROWS_STAMP, so a new row needs that constant raised as well. A
// null function means the row has no handler of its own.
const UiIdTbl UiIdTblStamp[UI_ROWS_STAMP] = {
    {1361, 1, dList, 2, uiStamplist, &kListParam, UI_NONE, UI_NONE, nullptr},
    {1358, 1, dNew, 6, uiStampNewEditButton, &kNewButton, UI_NONE, UI_NONE, nullptr},
    {1359, 1, dEdit, 6, uiStampNewEditButton, &kEditButton, UI_NONE, UI_NONE, nullptr},
    {1360, 1, dDelete, 6, uiStampDelete, &kPlainButton, UI_NONE, UI_NONE, nullptr},
    {1362, 1, dFirst, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1091, 0, nullptr, 6, uiStpDsp_HeaderBtn, &kHeaderButton, UI_NONE, UI_NONE, nullptr},
    {1451, 0, nullptr, 0, uiStampPreview, nullptr, UI_NONE, UI_NONE, nullptr},
    {1090, 0, nullptr, 6, nullptr, &kDefaultsButton, UI_NONE, UI_NONE, nullptr},
};

// Serves both New and Edit. The first row has no control and carries the dialog-wide handler.
// Three rows share the angle setting, so the edit, the spin control and the slider show one value.
// UI_ROWS_STAMPEDIT counts the nine position rows too: 14 before them and 4 after make 27.
const UiIdTbl UiIdTblStampEdit[UI_ROWS_STAMPEDIT] = {
    {UI_NONE, 0, nullptr, 0, uiStampDisplayInit, nullptr, UI_NONE, UI_NONE, nullptr},
    {1389, 1, dName, 4, uiStampNameEdit, &gNameParam, UI_NONE, UI_NONE, nullptr},
    {1388, 1, dText, 4, uiStampString, &gTextParam, UI_NONE, UI_NONE, nullptr},
    {1371, 1, dFace, 1, uiStampFontName, &kListParam, UI_NONE, UI_NONE, nullptr},
    {1374, 1, dSize, 4, nullptr, &gSizeParam, UI_NONE, UI_NONE, nullptr},
    {1375, 1, dBold, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1376, 1, dItalic, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1372, 1, dColor, 1, uiStampSetColor, &kColourParam, UI_NONE, UI_NONE, nullptr},
    {1424, 0, nullptr, 6, uiStampSetFreeColor, &kPlainButton, UI_NONE, UI_NONE, nullptr},
    {1378, 1, dLight, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1380, 1, dFrame, 1, nullptr, &kListParam, UI_NONE, UI_NONE, nullptr},
    {1382, 1, dAngle, 4, nullptr, &gAngleParam, UI_NONE, UI_NONE, nullptr},
    {1383, 1, dAngle, 9, nullptr, &kSpin, UI_NONE, UI_NONE, nullptr},
    {1384, 1, dAngle, 12, nullptr, &kSlider, UI_NONE, UI_NONE, nullptr},
    POS_ROW(1437), POS_ROW(1438), POS_ROW(1439), POS_ROW(1440), POS_ROW(1441),
    POS_ROW(1442), POS_ROW(1443), POS_ROW(1444), POS_ROW(1445),
    {1446, 1, dRepeat, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1453, 0, nullptr, 0, uiStampPreview, nullptr, UI_NONE, UI_NONE, nullptr},
    {1406, 0, nullptr, 6, uiStampDefaultSet, &kPlainButton, UI_NONE, UI_NONE, nullptr},
    {1408, 0, nullptr, 6, uiStampOK, &kOkButton, UI_NONE, UI_NONE, nullptr},
};
#undef POS_ROW
