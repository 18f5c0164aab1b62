// The Init pages of the printer sheet: the job owner's name and how it is
// formed, and the colour-protection switch with its password dialog.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"
#include "core/cdm.h"

namespace {

// The setting behind the check box; uiIntColorProtectButton reads it again to put the mark back
// after a refused change.
constexpr WORD kColorProtect = 0x1442;
constexpr WORD kAutoName = 0x9017, kPlaceholder = 0x9029;
constexpr int kPasswordUnits = UI_COLORPROTECT_BYTES / 2;  // 12 characters and the terminator
constexpr DWORD kPasswordEdit = 3501;

// Maps an accounting mode and a name type to the setting that the owner name field shows.
struct UserIdRow {
  BYTE mode;
  WORD nameType;
  WORD shows;
};
// Name type 0 shows the automatic name in both modes, while type 7 shows 0x1401 in mode 0 and
// 0x141E in mode 1. Pairs not listed fall to the placeholder.
constexpr UserIdRow kSelectInfoUserID[] = {
    {0, 0, kAutoName}, {1, 0, kAutoName}, {0, 7, 0x1401}, {1, 7, 0x141E}};

// Copies a name that fits cch (with its terminator); false when it does not.
bool CopyName(LPWSTR out, int cch, const std::u16string &s) {
  // The terminator counts too: 12 characters need a cch of 13. Nothing is written when the name
  // does not fit.
  if (!out || cch <= 0 || s.size() + 1 > size_t(cch)) return false;
  memcpy(out, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

// Returns a new buffer that the caller frees, or null without a block or memory.
LPWSTR local_GetColorProtectionPassword(const BYTE *printerData) {
  if (!printerData) return nullptr;
  static_assert(UI_COLORPROTECT_OFFSET + UI_COLORPROTECT_BYTES <= DDM_PRINTERDATA_SIZE, "password inside the block");
  auto *text = static_cast<LPWSTR>(calloc(kPasswordUnits, sizeof(WCHAR)));
  if (!text) return nullptr;
  BYTE raw[UI_COLORPROTECT_BYTES];
  memcpy(raw, printerData + UI_COLORPROTECT_OFFSET, sizeof raw);
  // The field is kept with each byte inverted, so 0xBE reads as 0x41. This works on a copy, and
  // the printer data stays as it is.
  for (BYTE &b : raw) b = BYTE(~b);
  memcpy(text, raw, sizeof raw);
  // A block without its terminator must not run into what follows.
  text[kPasswordUnits - 1] = 0;
  return text;
}

// Compares up to and including the terminator, so a mere beginning does not match: stored "abc"
// against typed "ab" differs at index 2.
int uiInit_PasswordMatches(const BYTE *printerData, LPCWSTR typed) {
  if (!typed) return 0;
  LPWSTR stored = local_GetColorProtectionPassword(printerData);
  // A missing block or a failed allocation counts as no match.
  if (!stored) return 0;
  int equal = 1;
  for (int i = 0; i < kPasswordUnits; ++i) {
    if (stored[i] != typed[i]) {
      equal = 0;
      break;
    }
    // Both characters are equal at this point, so a zero here ends both texts. It also keeps the
    // loop from reading past the end of typed.
    if (!typed[i]) break;
  }
  // The stored field always ends in its terminator, so a longer text differs there.
  free(stored);
  return equal;
}

WORD uiInit_OwnerNameSetting(BYTE mode, WORD nameType, BOOL haveAutoName) {
  // This comes before the table, which would otherwise give the automatic name for type 0 even
  // where it is not available.
  if (nameType == 0 && !haveAutoName) return kPlaceholder;
  for (const UserIdRow &r : kSelectInfoUserID)
    if (r.mode == mode && r.nameType == nameType) return r.shows;
  return kPlaceholder;
}

// Cuts the name twice: first to the buffer in characters, then to maxBytes through
// uiCom_CutString, whose answer is returned.
int uiInit_ComposeOwnerName(LPWSTR out, int cch, int maxBytes, LPCWSTR user, LPCWSTR host, const BYTE *range1,
                            const BYTE *range2, WORD flags, BOOL userOnly) {
  if (!out || cch <= 0) return 0;
  out[0] = 0;
  std::u16string u = u"UnknownUser", h = u"UnknownHost";
  // A name that is empty or fails the character check is replaced by a fixed text, so neither part
  // is ever blank.
  if (user && user[0] && uiIsStr(user, range1, range2, nullptr, nullptr, flags, 0)) u = user;
  if (host && host[0] && uiIsStr(host, range1, range2, nullptr, nullptr, flags, 0)) h = host;
  std::u16string name = userOnly ? u : u + u"\\" + h;
  // One place is kept for the terminator: with a cch of 5, a longer name is cut to 4 characters.
  if (name.size() + 1 > size_t(cch)) name.resize(size_t(cch) - 1);
  if (!CopyName(out, cch, name)) return 0;
  return uiCom_CutString(maxBytes, out);
}

int local_DspMakeJOAUOwnerName(LPWSTR out, int cch, int maxBytes, const BYTE *range1, const BYTE *range2,
                               WORD flags, BOOL userOnly) {
  WCHAR user[261] = {}, host[261] = {};
  DWORD n = 261;
  if (!kvLib_GetUserName(user, &n)) user[0] = 0;
  user[260] = 0;
  // The first call writes a length into n, so the buffer size has to be set again before the
  // second.
  n = 261;
  // A failed query leaves an empty text, which uiInit_ComposeOwnerName turns into its fixed name.
  if (!GetComputerNameW(host, &n)) host[0] = 0;
  host[260] = 0;
  return uiInit_ComposeOwnerName(out, cch, maxBytes, user, host, range1, range2, flags, userOnly);
}

// ---- colour protection ----------------------------------------------------------------------

INT_PTR CALLBACK uiDlgColorProtection(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The MsgInfo passed at creation is kept with the dialog, since later messages do not carry
    // it.
    SetWindowLongPtrW(dlg, DWLP_USER, lParam);
    SendDlgItemMessageW(dlg, kPasswordEdit, EM_LIMITTEXT, kPasswordUnits - 1, 0);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  WORD id = LOWORD(wParam);
  // Button 1092 acts as OK and 1091, below, as Cancel. The dialog ends with 1 for a match and 2
  // for a cancel.
  if (id == IDOK || id == 1092) {
    auto *ctx = reinterpret_cast<MsgInfo *>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!ctx || !ctx->printerData) return TRUE;
    WCHAR typed[kPasswordUnits + 1] = {};
    // The count includes the terminator, so at most 12 characters arrive, the same as the limit
    // set on the edit field.
    GetDlgItemTextW(dlg, kPasswordEdit, typed, kPasswordUnits);
    if (uiInit_PasswordMatches(ctx->printerData, typed)) {
      EndDialog(dlg, 1);
    } else {
      // After a wrong password the dialog stays open, with the text selected so that typing
      // replaces it.
      uiMsgWindow(dlg, 265, nullptr, MB_ICONWARNING | MB_OK, 9500, nullptr);
      HWND edit = GetDlgItem(dlg, kPasswordEdit);
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
    }
    return TRUE;
  }
  if (id == IDCANCEL || id == 1091) {
    EndDialog(dlg, 2);
    return TRUE;
  }
  return FALSE;
}

// Lets the check box make its change first and asks for the password afterwards. Without the right
// answer both setting blocks go back to their saved state, along with anything else the check box
// changed in them.
int uiIntColorProtectButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                            const void *param) {
  if (msg != WM_COMMAND || !ctx || !ctx->devmode || !ctx->printerData)
    return uiCheckBox(ctx, msg, wParam, lParam, row, param);
  // One buffer holds both blocks, the printer data behind the DEVMODE at VRD_FULL_SIZE. If it
  // cannot be had, the handler returns before anything is changed.
  auto *saved = static_cast<BYTE *>(malloc(VRD_FULL_SIZE + DDM_PRINTERDATA_SIZE));
  if (!saved) return 0;
  memcpy(saved, ctx->devmode, VRD_FULL_SIZE);
  memcpy(saved + VRD_FULL_SIZE, ctx->printerData, DDM_PRINTERDATA_SIZE);
  int r = uiCheckBox(ctx, msg, wParam, lParam, row, param);
  INT_PTR answer = DialogBoxParamW(resource_get_hInstance(), reinterpret_cast<LPCWSTR>(ULONG_PTR(538)), ctx->window,
                                   uiDlgColorProtection, reinterpret_cast<LPARAM>(ctx));
  // Only 1 keeps the change. DialogBoxParamW gives 0 or -1 when it fails, so a dialog that could
  // not open also restores the settings.
  if (answer != 1) {
    memcpy(ctx->devmode, saved, VRD_FULL_SIZE);
    memcpy(ctx->printerData, saved + VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE);
    // The row's data still reflects the undone change, so it is read again, and the mark is then
    // set from the restored value.
    uiGetDmIdData(ctx, row);
    LONG_PTR on = ctl_GetDDMValue(ctx->devmode, ctx->printerData, kColorProtect, DDM_TYPE_BYTE);
    CheckDlgButton(ctx->window, int(row->controlId), on ? BST_CHECKED : BST_UNCHECKED);
  }
  free(saved);
  return r;
}

// ---- job owner ------------------------------------------------------------------------------

namespace {

constexpr WORD kAccounting = 0x142B;
constexpr DWORD kCapAccounting = 0x2000000, kCapAutoName = 0x1000000;
constexpr DWORD kNameTypeCombo = 1061;

// Settings differ in width, so the cell is converted by its type; an unreadable setting gives the
// caller's fallback.
LONG ReadLong(MsgInfo *ctx, WORD id, LONG fallback) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, ctx->devmode, ctx->printerData, &type, &size, &cell) != 0) return fallback;
  return LONG(cdmDmConvertDWORD(type, cell));
}

bool HasCap(MsgInfo *ctx, DWORD code) { return ctx->tbl && uiCom_CheckCapability(ctx->tbl->ui, code); }

LONG IndexOf(const UiIdTbl *row, WORD id) {
  for (DWORD i = 0; i < row->itemCount; ++i)
    if (row->items[i].id == id) return LONG(i);
  return -1;
}

// The name type of the window's name-type row.
bool NameType(MsgInfo *ctx, WORD *id, LONG *value) {
  // The name type is stored under a different ID per accounting mode, so the mode is read first.
  // Without this row, or with an unreadable value (fallback -1), the function returns false.
  const UiIdTbl *nameRow = uiSameIdTbl(ctx->window, ctx->number, kNameTypeCombo);
  if (!nameRow) return false;
  BYTE mode = BYTE(ReadLong(ctx, kAccounting, 0));
  *id = uiInit_NameTypeSetting(mode);
  *value = ReadLong(ctx, *id, -1);
  return *value >= 0;
}

// Name types 4 and 6 leave 9 bytes for what the printer adds: 3 go on,
// anything else ends the handler with that answer.
int local_JobOwnerErrMsgWindow(MsgInfo *ctx, const UiIdTbl *row, WORD shown, int maxBytes, WORD typeId) {
  // The combo box text names the chosen type in the question. OK shortens the stored name, Cancel
  // goes back to the earlier name type.
  WCHAR typeText[129] = {};
  GetDlgItemTextW(ctx->window, int(kNameTypeCombo), typeText, 129);
  LPWSTR text = nullptr;
  if (!uiMakeMsg(nullptr, &text, 1022, 492, "s", typeText) || !text) return 1;
  int answer = uiMsgWindow(ctx->window, 265, nullptr, MB_ICONINFORMATION | MB_OKCANCEL, UI_NONE, text);
  free(text);
  if (answer == IDOK) {
    auto cur = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, shown, DDM_TYPE_STRING));
    std::u16string cut(cur ? cur : u"");
    cut.push_back(0);
    // Cuts in place. The string object keeps its length, but c_str() is read only up to the new
    // terminator, so the short form is what gets stored.
    uiCom_CutString(maxBytes, cut.data());
    if (ctl_SetDDMValue(ctx->devmode, ctx->printerData, shown, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(cut.c_str())) != 0)
      return 1;
    uiGetDmIdData(ctx, row);
    return 3;
  }
  if (answer == IDCANCEL) {
    UiData *ui = ctx->tbl ? ctx->tbl->ui : nullptr;
    // The type recorded by uiInitConstDetailSetForEdit the last time it accepted one, or when the
    // page became active.
    WORD before = uiData_GetOwnerNameBeforeSelection(ui);
    if (ddm_SetValue(typeId, ctx->devmode, ctx->printerData, DDM_TYPE_WORD, sizeof before, &before) != 0) return 1;
    // The list of changed settings ends with a zero.
    WORD ids[] = {typeId, 0};
    uiUpdateDisplay(ctx, ids);
    uiData_SetOwnerNameBeforeSelection(ui, before);
    return 0;
  }
  return 1;
}

}  // namespace

int uiInitJobOwnerProc(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  if (!uiKindShows(msg, lParam)) return uiComboBox(ctx, msg, wParam, lParam, row, param);
  LONG mode = ReadLong(ctx, kAccounting, 0);
  // The row holds one item per mode, so its item order must follow the mode; any mode other than 1
  // shows item 0.
  uiTabSetDspPos(ctx->window, row, mode == 1 ? 1 : 0);
  uiGetDmIdData(ctx, row);
  int r = uiComboBox(ctx, msg, wParam, lParam, row, param);
  if (!ctx->mayChange && mode == 0) EnableWindow(GetDlgItem(ctx->window, int(row->controlId)), FALSE);
  return r;
}

// Picks the setting that the field shows from mode and name type, fits the length limit to it, and
// only then lets uiEdit display it. The automatic name is written over the result afterwards.
int uiInitConstDetailSetForEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                                const void *param) {
  if (!ctx || !ctx->window || !row || !ctx->devmode) return 0;
  WORD typeId = 0;
  LONG type = 0;
  // Without a readable name type the field works as an ordinary edit field.
  if (!NameType(ctx, &typeId, &type)) return uiEdit(ctx, msg, wParam, lParam, row, param);
  BYTE mode = BYTE(ReadLong(ctx, kAccounting, 0));
  UiData *ui = ctx->tbl ? ctx->tbl->ui : nullptr;
  HWND edit = GetDlgItem(ctx->window, int(row->controlId));

  if (msg == UIM_CHECKINPUT && HasCap(ctx, kCapAccounting)) {
    // The prompt switch has an ID per mode. An empty name is refused, with the answer 1, only
    // while that switch is 0.
    LONG prompt = ReadLong(ctx, mode == 1 ? 0x142D : 0x142C, 0);
    WCHAR typed[33] = {};
    GetWindowTextW(edit, typed, 33);
    if (!prompt && !typed[0]) {
      uiMsgWindow(ctx->window, 265, nullptr, MB_ICONWARNING | MB_OK, 5191, nullptr);
      return 1;
    }
  }
  if (!uiKindShows(msg, lParam)) return uiEdit(ctx, msg, wParam, lParam, row, param);

  // On activation the current type becomes the one that Cancel returns to. Later displays record
  // theirs only after the length check below, so a refused type is not remembered.
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) uiData_SetOwnerNameBeforeSelection(ui, WORD(type));
  WORD shown = uiInit_OwnerNameSetting(mode, WORD(type), HasCap(ctx, kCapAutoName));
  LONG at = IndexOf(row, shown);
  if (at < 0) return 0;
  uiTabSetDspPos(ctx->window, row, at);
  uiGetDmIdData(ctx, row);
  LONG lo = 0, hi = 31;
  // A failed query may have changed hi, so it is set back to 31. The placeholder has no range to
  // ask for.
  if (shown != 0x9029 && !uiGetMinMax(ctx, row, &lo, &hi)) hi = 31;
  if (type == 4 || type == 6) {
    // An upper limit of 31 leaves 22 bytes for the name itself.
    hi -= 9;
    if (hi < 0) hi = 0;
    auto cur = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, shown, DDM_TYPE_STRING));
    char ansi[520] = {};
    // The length is measured in converted bytes, as a character may take more than one. The
    // automatic name is left out because it is composed to fit hi further down.
    if (cur && shown != 0x9017 &&
        uiComWideCharToMultiByte_forDeviceUI(cur, ansi, int(sizeof ansi)) > 0 && LONG(strlen(ansi)) > hi) {
      int answer = local_JobOwnerErrMsgWindow(ctx, row, shown, int(hi), typeId);
      // Only 3, the name having been shortened, goes on; any other answer leaves before the field
      // is refreshed.
      if (answer != 3) return answer;
    }
  }
  uiData_SetOwnerNameBeforeSelection(ui, WORD(type));
  if (shown != 0x9029) SendMessageW(edit, EM_LIMITTEXT, WPARAM(hi), 0);
  int r = uiEdit(ctx, msg, wParam, lParam, row, param);

  if (shown == 0x9017) {
    HMODULE res = resource_get_hInstance();
    const DWORD ids1[] = {9235, 9220, 9221, 0}, ids2[] = {9222, 0};
    BYTE *range1 = uiComMakeCharTable(res, ids1), *range2 = uiComMakeCharTable(res, ids2);
    WCHAR name[300] = {};
    // The accounting capability leaves out the host part of the name.
    if (local_DspMakeJOAUOwnerName(name, 300, int(hi), range1, range2, UI_EDIT_LENIENT, HasCap(ctx, kCapAccounting)))
      SetWindowTextW(edit, name);
    free(range1);
    free(range2);
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  } else {
    // The same field serves typed names, so the read-only state set for the automatic name has to
    // be taken back.
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  }
  if (!ctx->mayChange && mode == 0) {
    EnableWindow(edit, FALSE);
    if (row->labelId != UI_NONE) EnableWindow(GetDlgItem(ctx->window, int(row->labelId)), FALSE);
  }
  return r;
}

int uiIntDefaultButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  // With the right to change settings this is an ordinary default button; without it, only the few
  // settings listed below are reset.
  if (ctx->mayChange) return uiButton(ctx, msg, wParam, lParam, row, param);
  LONG mode = ReadLong(ctx, kAccounting, 0);
  HWND button = GetDlgItem(ctx->window, int(row->controlId));
  if (msg == WM_COMMAND && ctx->model) {
    const WORD reset[] = {0x141E, 0x141C, 0x1429, 0x143A};
    // 0x143A, the name type of mode 1, is reset only in that mode.
    size_t n = mode == 1 ? 4 : 3;
    // One element more than needed, all zeroed, so the list ends with a zero even if every reset
    // reports a change.
    auto *ids = static_cast<WORD *>(calloc(n + 1, sizeof(WORD)));
    if (!ids) return 0;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
      if (cdmSetDefaultData(ctx->model, ctx->devmode, reset[i], ctx->printerData) != 0) ids[k++] = reset[i];
    // The earlier list is released and cleared before the new one is handed on.
    free(ctx->changed);
    ctx->changed = nullptr;
    uiSetUpDateMsgInfo(ctx, 1, ids, row);
    SetFocus(button);
  }
  // Runs for every message, so the button is disabled again after each display.
  if (mode == 0) EnableWindow(button, FALSE);
  return 0;
}

// ---- accounting detail dialog ------------------------------------------------------------------

namespace {
// A control whose setting depends on the accounting mode; byMode is indexed by the mode, 0 or 1.
struct ChangeDdmId {
  DWORD controlId;
  WORD byMode[2];
};
// The accounting prompt switch goes with the mode as the name type does.
constexpr DWORD kPromptCheck = 3525;
constexpr ChangeDdmId SelectInfoChangeDdmIdTable[] = {{kNameTypeCombo, {0x1407, 0x143A}}, {kPromptCheck, {0x142C, 0x142D}}};
constexpr DWORD kJacDetailControls[] = {1061, 1343, 1347, 3523, 3531, 3532, 3525, 3526, 3527, 3521, 3524, 3533, 3534};
}  // namespace

int uiInitChangeDdmIDProc(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                          const void *param) {
  if (!ctx || !ctx->window || !row) return 0;
  if (uiKindShows(msg, lParam)) {
    // Any value other than 1 becomes 0, which keeps the index inside byMode.
    LONG mode = ReadLong(ctx, kAccounting, 0) == 1 ? 1 : 0;
    for (const ChangeDdmId &c : SelectInfoChangeDdmIdTable) {
      if (c.controlId != row->controlId) continue;
      LONG at = IndexOf(row, c.byMode[mode]);
      // If the row lacks the setting, its position stays. The change has to precede the common
      // handler below, which displays the item chosen here.
      if (at >= 0) {
        uiTabSetDspPos(ctx->window, row, at);
        uiGetDmIdData(ctx, row);
      }
    }
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiDlgInitJACDisplayInit(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *, const void *) {
  // Works only when the page becomes active.
  if (!ctx || !ctx->window || uiKindNotifyCode(msg, lParam) != UINT(PSN_SETACTIVE)) return 0;
  // The list also names controls a model's own template may add; this
  // template lacks some, and those are passed over.
  if (!ctx->mayChange && ReadLong(ctx, kAccounting, 0) == 0)
    for (DWORD id : kJacDetailControls)
      if (HWND c = GetDlgItem(ctx->window, int(id))) EnableWindow(c, FALSE);
  return 0;
}
