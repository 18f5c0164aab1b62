// The Init pages of the printer sheet: the job owner's name and how it is
// formed, and the colour-protection switch with its password dialog.
#include <cstdlib>
#include <cstring>

#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"

namespace {

constexpr WORD kColorProtect = 0x1442;
constexpr WORD kAutoName = 0x9017, kPlaceholder = 0x9029;
constexpr int kPasswordUnits = UI_COLORPROTECT_BYTES / 2;  // 12 characters and the terminator
constexpr DWORD kPasswordEdit = 3501;

struct UserIdRow {
  BYTE mode;
  WORD nameType;
  WORD shows;
};
constexpr UserIdRow kSelectInfoUserID[] = {
    {0, 0, kAutoName}, {1, 0, kAutoName}, {0, 7, 0x1401}, {1, 7, 0x141E}};

// Copies a name that fits cch (with its terminator); false when it does not.
bool CopyName(LPWSTR out, int cch, const std::u16string &s) {
  if (!out || cch <= 0 || s.size() + 1 > size_t(cch)) return false;
  memcpy(out, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

LPWSTR local_GetColorProtectionPassword(const BYTE *printerData) {
  if (!printerData) return nullptr;
  static_assert(UI_COLORPROTECT_OFFSET + UI_COLORPROTECT_BYTES <= DDM_PRINTERDATA_SIZE, "password inside the block");
  auto *text = static_cast<LPWSTR>(calloc(kPasswordUnits, sizeof(WCHAR)));
  if (!text) return nullptr;
  BYTE raw[UI_COLORPROTECT_BYTES];
  memcpy(raw, printerData + UI_COLORPROTECT_OFFSET, sizeof raw);
  for (BYTE &b : raw) b = BYTE(~b);
  memcpy(text, raw, sizeof raw);
  // A block without its terminator must not run into what follows.
  text[kPasswordUnits - 1] = 0;
  return text;
}

int uiInit_PasswordMatches(const BYTE *printerData, LPCWSTR typed) {
  if (!typed) return 0;
  LPWSTR stored = local_GetColorProtectionPassword(printerData);
  if (!stored) return 0;
  int equal = 1;
  for (int i = 0; i < kPasswordUnits; ++i) {
    if (stored[i] != typed[i]) {
      equal = 0;
      break;
    }
    if (!typed[i]) break;
  }
  // Typed text longer than the stored field cannot match.
  if (equal && stored[kPasswordUnits - 1] == 0 && typed[kPasswordUnits - 1] != 0) {
    size_t n = 0;
    while (n < size_t(kPasswordUnits) && typed[n]) ++n;
    if (n >= size_t(kPasswordUnits)) equal = 0;
  }
  free(stored);
  return equal;
}

WORD uiInit_OwnerNameSetting(BYTE mode, WORD nameType, BOOL haveAutoName) {
  if (nameType == 0 && !haveAutoName) return kPlaceholder;
  for (const UserIdRow &r : kSelectInfoUserID)
    if (r.mode == mode && r.nameType == nameType) return r.shows;
  return kPlaceholder;
}

int uiInit_ComposeOwnerName(LPWSTR out, int cch, int maxBytes, LPCWSTR user, LPCWSTR host, const BYTE *range1,
                            const BYTE *range2, WORD flags, BOOL userOnly) {
  if (!out || cch <= 0) return 0;
  out[0] = 0;
  std::u16string u = u"UnknownUser", h = u"UnknownHost";
  if (user && user[0] && uiIsStr(user, range1, range2, nullptr, nullptr, flags, 0)) u = user;
  if (host && host[0] && uiIsStr(host, range1, range2, nullptr, nullptr, flags, 0)) h = host;
  std::u16string name = userOnly ? u : u + u"\\" + h;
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
  n = 261;
  if (!GetComputerNameW(host, &n)) host[0] = 0;
  host[260] = 0;
  return uiInit_ComposeOwnerName(out, cch, maxBytes, user, host, range1, range2, flags, userOnly);
}

// ---- colour protection ----------------------------------------------------------------------

INT_PTR CALLBACK uiDlgColorProtection(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lParam);
    SendDlgItemMessageW(dlg, kPasswordEdit, EM_LIMITTEXT, kPasswordUnits - 1, 0);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  WORD id = LOWORD(wParam);
  if (id == IDOK || id == 1092) {
    auto *ctx = reinterpret_cast<MsgInfo *>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!ctx || !ctx->printerData) return TRUE;
    WCHAR typed[kPasswordUnits + 1] = {};
    GetDlgItemTextW(dlg, kPasswordEdit, typed, kPasswordUnits);
    if (uiInit_PasswordMatches(ctx->printerData, typed)) {
      EndDialog(dlg, 1);
    } else {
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

int uiIntColorProtectButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                            const void *param) {
  if (msg != WM_COMMAND || !ctx || !ctx->devmode || !ctx->printerData)
    return uiCheckBox(ctx, msg, wParam, lParam, row, param);
  auto *saved = static_cast<BYTE *>(malloc(VRD_FULL_SIZE + DDM_PRINTERDATA_SIZE));
  if (!saved) return 0;
  memcpy(saved, ctx->devmode, VRD_FULL_SIZE);
  memcpy(saved + VRD_FULL_SIZE, ctx->printerData, DDM_PRINTERDATA_SIZE);
  int r = uiCheckBox(ctx, msg, wParam, lParam, row, param);
  INT_PTR answer = DialogBoxParamW(resource_get_hInstance(), reinterpret_cast<LPCWSTR>(ULONG_PTR(538)), ctx->window,
                                   uiDlgColorProtection, reinterpret_cast<LPARAM>(ctx));
  if (answer != 1) {
    memcpy(ctx->devmode, saved, VRD_FULL_SIZE);
    memcpy(ctx->printerData, saved + VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE);
    uiGetDmIdData(ctx, row);
    LONG_PTR on = ctl_GetDDMValue(ctx->devmode, ctx->printerData, kColorProtect, DDM_TYPE_BYTE);
    CheckDlgButton(ctx->window, int(row->controlId), on ? BST_CHECKED : BST_UNCHECKED);
  }
  free(saved);
  return r;
}
