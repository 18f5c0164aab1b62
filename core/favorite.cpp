// Favourites of the user: "Favorite\UserSel%02d" with "DEVMODE" (the full
// 5368-byte VRDDEVMODE), "Name", "Comment" (REG_SZ) and "Flag" (REG_DWORD,
// 0 for favourites made from the model file), and the index list
// "Favorite\UserIndex": 16-bit favourite numbers in display order, ended
// by 0, stored at the caller's capacity.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "core/selitem.h"
#include "core/usrreg.h"
#include "ddd.h"
#include "ddm_access.h"
#include "ddm_types.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/winspool.h"

namespace {

constexpr DdmID kModelName = 0x0103;
constexpr DdmID kForceColor = 0x0159;
constexpr DdmID kPublicColor = 0x000F;

std::u16string favoriteKey(WORD number) {
  char n[32];
  snprintf(n, sizeof n, "Favorite\\UserSel%02u", static_cast<unsigned>(number));
  return std::u16string(n, n + strlen(n));
}

bool saveText(HKEY key, LPCWSTR value, LPCWSTR text) {
  DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), bytes) == ERROR_SUCCESS;
}

// A value of at most capacity bytes; a longer one is refused, never cut.
bool readValue(HKEY key, LPCWSTR value, void *out, DWORD capacity, DWORD *read) {
  DWORD type = 0, size = capacity;
  if (RegQueryValueExW(key, value, nullptr, &type, static_cast<BYTE *>(out), &size) != ERROR_SUCCESS) return false;
  *read = size;
  return true;
}

// A text of at most chars - 1 characters that ends in its NUL; the
// caller's buffer is touched only when it is read.
bool loadText(HKEY key, LPCWSTR value, LPWSTR out, DWORD chars) {
  if (!chars) return false;
  std::vector<WCHAR> buf(chars, 0);
  DWORD read = 0;
  if (!readValue(key, value, buf.data(), chars * sizeof(WCHAR), &read)) return false;
  buf[chars - 1] = 0;
  memcpy(out, buf.data(), chars * sizeof(WCHAR));
  return true;
}

bool loadFlag(HKEY key, DWORD *flag) {
  DWORD read = 0, v = 0;
  if (!readValue(key, u"Flag", &v, 4, &read) || read != 4) return false;
  *flag = v;
  return true;
}

// The favourite's key, opened to read; nothing when it was never stored.
HKEY openToRead(HANDLE printer, WORD number) {
  WCHAR path[USR_KEY_CHARS];
  HKEY k = nullptr;
  if (usrreg_UserKeyPath(printer, favoriteKey(number).c_str(), FALSE, path) != 1 ||
      RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
    return nullptr;
  return k;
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

constexpr WORD kFavoriteList = 0x9018;

bool ownsBlockType(WORD type) { return type == DDM_TYPE_STRING || type == DDM_TYPE_FONT; }

WORD firstWord(ULONG_PTR block) {
  const BYTE *b = reinterpret_cast<const BYTE *>(block);
  return b ? static_cast<WORD>(b[0] | b[1] << 8) : 0;
}

// One setting of a favourite record into the DEVMODE.
bool applySetting(void *devmode, WORD id, WORD type, WORD size, const void *value) {
  if (!value) return false;
  ULONG_PTR cell = 0;
  if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) {
    cell = reinterpret_cast<ULONG_PTR>(value);
  } else {
    const BYTE *b = static_cast<const BYTE *>(value);
    for (WORD i = 0; i < size && i < 4; ++i) cell |= static_cast<ULONG_PTR>(b[i]) << (8 * i);
  }
  return cdm_SetValue(id, devmode, nullptr, type == DDM_TYPE_STRING ? size : -1, type, &cell) == 1;
}

// A setting whose value names a grouped-values record of the model file
// takes the group's first element: a setting holds one value, and the
// first of a value list is its own. An empty group gives no value; string
// elements stay in their stored form, which no setting can take.
bool applyGroupedSetting(void *devmode, DDDFILE *file, WORD id, WORD size, const void *value) {
  DDD_VALUE ref{DDD_TYPE_GROUPREF, size, 0, value, FALSE};
  DDD_GROUPED g{};
  if (!file || DFILE_ExpandGroupedDevmodeValues(file, &ref, &g) != DDD_OK) return false;
  bool ok = g.count > 0 && g.elemSize > 0 && g.elems && g.type != DDM_TYPE_STRING && g.type != DDD_TYPE_GROUPREF &&
            (g.type != DDM_TYPE_FONT || g.elemSize >= sizeof(LOGFONTW)) &&
            applySetting(devmode, id, g.type, g.elemSize, g.elems);
  free(g.owned);
  return ok;
}

}  // namespace

extern "C" {

BOOL SaveCurrentUserUserSel(HANDLE printer, WORD number, void *devmode, LPCWSTR name, LPCWSTR comment,
                            const DWORD *flag) {
  if (!devmode && !name && !comment && !flag) return TRUE;
  // One key for all the values: finding the user's key costs more than a value.
  HKEY k = nullptr;
  if (!OpenCurrentUser(printer, favoriteKey(number).c_str(), &k)) return FALSE;
  bool ok = true;
  if (devmode) {
    if (CoreDDM_GetValueEx(devmode, nullptr, kForceColor) == 1) ctl_SetDDMValue(devmode, nullptr, kPublicColor, DDM_TYPE_SHORT, 1);
    ok = RegSetValueExW(k, u"DEVMODE", 0, REG_BINARY, static_cast<const BYTE *>(devmode), VRD_FULL_SIZE) == ERROR_SUCCESS;
  }
  if (ok && name) ok = saveText(k, u"Name", name);
  if (ok && comment) ok = saveText(k, u"Comment", comment);
  if (ok && flag) ok = RegSetValueExW(k, u"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE *>(flag), 4) == ERROR_SUCCESS;
  RegCloseKey(k);
  return ok;
}

BOOL LoadCurrentUserUserSel(HANDLE printer, void *currentDevmode, void *printerData, WORD number, void *outDevmode,
                            LPWSTR name, DWORD nameChars, LPWSTR comment, DWORD commentChars, DWORD *flag,
                            WORD capacity) {
  (void)printerData;
  if (!outDevmode && !name && !comment && !flag) return TRUE;
  // One key for all the values: finding the user's key costs more than a value.
  HKEY key = openToRead(printer, number);
  if (!key) return FALSE;
  BOOL ok = TRUE;
  if (outDevmode) {
    std::vector<BYTE> dm(VRD_FULL_SIZE);
    DWORD read = 0;
    if (!readValue(key, u"DEVMODE", dm.data(), VRD_FULL_SIZE, &read)) ok = FALSE;
    // The upgrade trusts dmSize + dmDriverExtra: they must lie inside what was read.
    DWORD claimed = read >= 72 ? static_cast<DWORD>(dm[68] | dm[69] << 8) + static_cast<DWORD>(dm[70] | dm[71] << 8) : ~0u;
    if (ok && claimed > read) ok = FALSE;
    LPBYTE p2 = ok ? MyGetPrinter(printer, 2) : nullptr;
    std::u16string printerName;
    if (p2 && reinterpret_cast<const PRINTER_INFO_2W *>(p2)->pPrinterName)
      printerName = reinterpret_cast<const PRINTER_INFO_2W *>(p2)->pPrinterName;
    if (p2) GlobalFree(p2);
    PFINFO f = p2 ? cddd_Open(printer) : nullptr;
    if (!f) ok = FALSE;
    if (ok) {
      std::vector<BYTE> out(dm);
      int rc = UpgradeDefaultDevmode(dm.data(), out.data(), printerName.c_str(), f);
      // The model it was stored for, as read: the upgrade writes the current one.
      bool otherModel = rc >= 0 && currentDevmode && modelName(currentDevmode) != modelName(dm.data());
      if (otherModel) {
        // Made for another model: only a favourite of the model file may
        // follow, and the model's favourites are made anew.
        DWORD fl = 1;
        if (!loadFlag(key, &fl) || fl != 0) rc = -1;
        else if (capacity) {
          std::vector<WORD> list(capacity, 0);
          BYTE changed = 0;
          CreateCurrentUserBaseSel(printer, f, modelName(currentDevmode).c_str(), list.data(), &changed, capacity);
        }
      }
      if (rc < 0) ok = FALSE;
      else memcpy(outDevmode, out.data(), VRD_FULL_SIZE);
    }
    if (f) cddd_Close(f);
  }
  if (ok && name && !loadText(key, u"Name", name, nameChars)) ok = FALSE;
  if (ok && comment && !loadText(key, u"Comment", comment, commentChars)) ok = FALSE;
  if (ok && flag && !loadFlag(key, flag)) ok = FALSE;
  RegCloseKey(key);
  return ok;
}

BOOL CreateCurrentUserBaseSel(HANDLE printer, PFINFO f, LPCWSTR deviceName, WORD *list, BYTE *changed,
                              WORD capacity) {
  if (!f || !list || !capacity) return FALSE;
  std::vector<BYTE> base(VRD_FULL_SIZE), work(VRD_FULL_SIZE);
  cdm_SetDefaultDevmode(f, base.data(), nullptr, deviceName);
  SELECT_ITEM_INFO *info =
      cdmCreateSelectItemInfo(resource_get_hInstance(), f, kFavoriteList, printer, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A model without a favourite list has just item 0: no favourites.
  LONG count = info ? info->count : 1;
  WORD n = 0;
  BOOL ok = TRUE;
  for (LONG i = 1; i < count && ok; ++i) {
    const SELECT_ITEM_DATA *item = &info->items[i];
    std::u16string text = item->name ? item->name : u"";
    size_t cr = text.rfind(u'\r');
    // An item without its comment part, or more favourites than the list holds, ends the work.
    if (cr == std::u16string::npos || n + 1 >= capacity) {
      ok = FALSE;
      break;
    }
    WORD recordId = ownsBlockType(info->type) ? firstWord(item->value) : static_cast<WORD>(item->value);
    void *rec = nullptr;
    if (ddd_GetDataByIDX(FALSE, f->main, f->linked, DDD_FAVORITE, recordId, 0, &rec) != DDD_OK || !rec) {
      ok = FALSE;
      break;
    }
    work = base;
    WORD settings = 0;
    ddd_GetFavoriteSettingNum(rec, &settings);
    for (DWORD s = 1; s <= settings && ok; ++s) {
      WORD id = 0, size = 0, type = 0;
      const void *value = nullptr;
      ok = ddd_GetFavoriteSetting(rec, s, &id, &size, &type, &value) == DDD_OK &&
           (type == DDD_TYPE_GROUPREF
                ? applyGroupedSetting(work.data(), static_cast<DDD_HEAD *>(rec)->file, id, size, value)
                : applySetting(work.data(), id, type, size, value));
    }
    ddd_Free(&rec, DDD_KIND_ANY);
    DWORD zero = 0;
    std::u16string favName = text.substr(0, cr), favComment = text.substr(cr + 1);
    if (ok) ok = SaveCurrentUserUserSel(printer, static_cast<WORD>(i), work.data(), favName.c_str(), favComment.c_str(), &zero);
    if (ok) list[n++] = static_cast<WORD>(i);
  }
  cdmSelectInfoFree(info);
  if (!ok) return FALSE;
  list[n] = 0;
  if (changed) *changed = 0;
  return SaveCurrentUserUserInfo(printer, list, capacity);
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
  // The list must end inside what was read, or fill the caller's whole
  // capacity: a full list has no room for its end.
  bool ended = read == capacity * 2u;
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
