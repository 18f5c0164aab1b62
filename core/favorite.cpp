// Favourites of the user: "Favorite\UserSel%02d" with "DEVMODE" (the full
// 5368-byte VRDDEVMODE), "Name", "Comment" (REG_SZ) and "Flag" (REG_DWORD,
// 0 for favourites made from the model file), and the index list
// "Favorite\UserIndex": 16-bit favourite numbers in display order, ended
// by 0, stored at the caller's capacity.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/usrreg.h"
#include "ddm_access.h"
#include "ddm_types.h"
#include "win/host.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

constexpr DdmID kModelName = 0x0103;
constexpr DdmID kForceColor = 0x0159;
constexpr DdmID kPublicColor = 0x000F;

std::u16string favoriteKey(WORD number) {
  char n[32];
  snprintf(n, sizeof n, "Favorite\\UserSel%02u", static_cast<unsigned>(number));
  return std::u16string(n, n + strlen(n));
}

bool saveText(HANDLE printer, const std::u16string &key, LPCWSTR value, LPCWSTR text) {
  DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return SaveCurrentUserData(printer, text, bytes, REG_SZ, key.c_str(), value);
}

// A text of at most chars - 1 characters that ends in its NUL; the
// caller's buffer is touched only when it is read.
bool loadText(HANDLE printer, const std::u16string &key, LPCWSTR value, LPWSTR out, DWORD chars) {
  if (!chars) return false;
  std::vector<WCHAR> buf(chars, 0);
  DWORD type = 0, read = 0;
  if (LoadCurrentUserData(printer, buf.data(), chars * sizeof(WCHAR), &type, key.c_str(), value, &read) != 0)
    return false;
  buf[chars - 1] = 0;
  memcpy(out, buf.data(), chars * sizeof(WCHAR));
  return true;
}

bool loadFlag(HANDLE printer, const std::u16string &key, DWORD *flag) {
  DWORD type = 0, read = 0, v = 0;
  if (LoadCurrentUserData(printer, &v, 4, &type, key.c_str(), u"Flag", &read) != 0 || read != 4) return false;
  *flag = v;
  return true;
}

// The model name setting (32 characters) of a DEVMODE; empty when unreadable.
std::u16string modelName(void *devmode) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(kModelName, devmode, nullptr, &type, &size, &cell) != DMA_OK || !cell) return {};
  std::u16string s(size / 2, u'\0');
  memcpy(s.data(), reinterpret_cast<const void *>(cell), s.size() * 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

}  // namespace

extern "C" {

BOOL SaveCurrentUserUserSel(HANDLE printer, WORD number, void *devmode, LPCWSTR name, LPCWSTR comment,
                            const DWORD *flag) {
  std::u16string key = favoriteKey(number);
  if (devmode) {
    if (CoreDDM_GetValueEx(devmode, nullptr, kForceColor) == 1) ctl_SetDDMValue(devmode, nullptr, kPublicColor, DDM_TYPE_SHORT, 1);
    if (!SaveCurrentUserData(printer, devmode, VRD_FULL_SIZE, REG_BINARY, key.c_str(), u"DEVMODE")) return FALSE;
  }
  if (name && !saveText(printer, key, u"Name", name)) return FALSE;
  if (comment && !saveText(printer, key, u"Comment", comment)) return FALSE;
  if (flag && !SaveCurrentUserData(printer, flag, 4, REG_DWORD, key.c_str(), u"Flag")) return FALSE;
  return TRUE;
}

BOOL LoadCurrentUserUserSel(HANDLE printer, void *currentDevmode, void *printerData, WORD number, void *outDevmode,
                            LPWSTR name, DWORD nameChars, LPWSTR comment, DWORD commentChars, DWORD *flag,
                            WORD capacity) {
  (void)printerData;
  (void)capacity;
  std::u16string key = favoriteKey(number);
  if (outDevmode) {
    std::vector<BYTE> dm(VRD_FULL_SIZE);
    DWORD type = 0, read = 0;
    if (LoadCurrentUserData(printer, dm.data(), VRD_FULL_SIZE, &type, key.c_str(), u"DEVMODE", &read) != 0 ||
        read != VRD_FULL_SIZE)
      return FALSE;
    WORD version = static_cast<WORD>(dm[VRD_PRIVATE_OFFSET] | dm[VRD_PRIVATE_OFFSET + 1] << 8);
    if (version != VRD_STRUCT_VERSION) {
      // An older layout needs the DEVMODE upgrade, which is not built here.
      HostStub("UpgradeDefaultDevmode");
      return FALSE;
    }
    memcpy(outDevmode, dm.data(), VRD_FULL_SIZE);
    if (currentDevmode && modelName(currentDevmode) != modelName(outDevmode)) {
      // Made for another model: only a favourite of the model file may follow.
      DWORD f = 1;
      if (!loadFlag(printer, key, &f) || f != 0) return FALSE;
    }
  }
  if (name && !loadText(printer, key, u"Name", name, nameChars)) return FALSE;
  if (comment && !loadText(printer, key, u"Comment", comment, commentChars)) return FALSE;
  if (flag && !loadFlag(printer, key, flag)) return FALSE;
  return TRUE;
}

BOOL SaveCurrentUserUserInfo(HANDLE printer, const WORD *list, WORD capacity) {
  if (!list || !capacity) return FALSE;
  return SaveCurrentUserData(printer, list, capacity * 2u, REG_BINARY, u"Favorite", u"UserIndex");
}

BOOL LoadCurrentUserUserInfo(HANDLE printer, WORD *list, WORD capacity) {
  if (!list || !capacity) return FALSE;
  std::vector<WORD> buf(capacity, 0);
  DWORD type = 0, read = 0;
  if (LoadCurrentUserData(printer, buf.data(), capacity * 2u, &type, u"Favorite", u"UserIndex", &read) != 0)
    return FALSE;
  // The list must end inside what was read.
  bool ended = false;
  for (DWORD i = 0; i < read / 2 && !ended; ++i) ended = buf[i] == 0;
  if (!ended) return FALSE;
  memcpy(list, buf.data(), capacity * 2u);
  return TRUE;
}

BOOL DeleteCurrentUserUserSel(HANDLE printer, WORD number, WORD capacity) {
  if (!number || !capacity) return FALSE;
  std::vector<WORD> list(capacity, 0);
  if (LoadCurrentUserUserInfo(printer, list.data(), capacity)) {
    std::vector<WORD> kept(capacity, 0);
    WORD n = 0;
    for (WORD i = 0; i < capacity && list[i]; ++i)
      if (list[i] != number) kept[n++] = list[i];
    if (!SaveCurrentUserUserInfo(printer, kept.data(), capacity)) return FALSE;
  }
  return DeleteCurrentUser(printer, favoriteKey(number).c_str());
}

}  // extern "C"
