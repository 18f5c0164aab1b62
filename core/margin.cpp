// User-defined paper margins under the per-user key ("Paper Margin") and per
// favourite ("Favorite\UserSel%02d\PaperMargin").
//
// "Paper Margin" value "%u" (paper ID), REG_BINARY, 20 bytes:
//   0 2 paper ID   2 2 unused (0)   4 16 four 32-bit margins, stored order
// Favourite value "%u", 16 bytes (the margins, stored order), and "Num"
// (REG_DWORD) the number of them.
//
// The stored order differs from the order shown to the user by orientation
// (1 portrait, 2 landscape); both mappings are their own inverse.
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/usrreg.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Also the size of readExact's buffer, so it must remain the larger of the two value sizes.
constexpr DWORD kMarginValueBytes = 20;
constexpr DWORD kFavoriteValueBytes = 16;
constexpr char16_t kSubkey[] = u"Paper Margin";

// Gives, for each position, the index to read from in the other order. Null marks an unknown
// orientation, which callers use as their argument check.
const int *orientationMap(WORD orientation) {
  static constexpr int kPortrait[4] = {0, 1, 3, 2};
  static constexpr int kLandscape[4] = {2, 3, 0, 1};
  return orientation == 1 ? kPortrait : orientation == 2 ? kLandscape : nullptr;
}

std::u16string paperValueName(WORD paperId) {
  // Five digits and the NUL fit, and plain digits can be widened one by one.
  char n[8];
  snprintf(n, sizeof n, "%u", static_cast<unsigned>(paperId));
  return std::u16string(n, n + strlen(n));
}

std::u16string favoriteSubkey(WORD number) {
  char n[40];
  // At least two digits: 3 gives "UserSel03" and 120 gives "UserSel120". The longest number makes
  // 33 characters, within the 40.
  snprintf(n, sizeof n, "Favorite\\UserSel%02u\\PaperMargin", static_cast<unsigned>(number));
  return std::u16string(n, n + strlen(n));
}

// Opens "Paper Margin", creating it from the machine copy on first use.
SHORT openMarginKey(HANDLE printer, LPCWSTR machinePath, HKEY *key) {
  *key = nullptr;
  WCHAR path[USR_KEY_CHARS];
  if (!machinePath || !GetCurrentUserPpMgnKey(printer, path)) return PPMGN_ERR_PATH;
  // A key that opens is used as it is, even when empty. The machine copy is taken just after
  // creating a missing key, and PpMgn_DeleteRegData relies on this.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) return PPMGN_OK;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) != ERROR_SUCCESS)
    return PPMGN_ERR_KEY;
  // The two parts are joined without a separator, so machinePath must end in a backslash.
  std::u16string machine = std::u16string(machinePath) + kSubkey;
  HKEY m = nullptr;
  // A machine without such a key is no error; the user's key simply starts empty.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, machine.c_str(), 0, KEY_READ, &m) == ERROR_SUCCESS) {
    RegCopyAll(*key, m);  // a partial copy stays: the key exists now
    RegCloseKey(m);
  }
  return PPMGN_OK;
}

// A value of exactly the given size, or nothing.
bool readExact(HKEY key, LPCWSTR name, void *out, DWORD bytes) {
  // Read into a local buffer so that out keeps its contents on failure. A longer value fails in
  // the query and a shorter one fails the size comparison.
  BYTE buf[kMarginValueBytes] = {};
  DWORD type = 0, size = sizeof buf;
  if (bytes > sizeof buf) return false;
  if (RegQueryValueExW(key, name, nullptr, &type, buf, &size) != ERROR_SUCCESS || size != bytes) return false;
  memcpy(out, buf, bytes);
  return true;
}

bool allDefault(const LONG ui[4], const LONG def[4]) { return memcmp(ui, def, 4 * sizeof(LONG)) == 0; }

}  // namespace

extern "C" {

// Direction 1 goes from ui to stored and 2 from stored to ui; the source array is not changed.
// Stored {1, 2, 3, 4} in landscape shows as {3, 4, 1, 2}, and in portrait as {1, 2, 4, 3}.
SHORT PpMgn_TranslateMargin(int direction, WORD orientation, LONG stored[4], LONG ui[4]) {
  const int *map = orientationMap(orientation);
  if (!map || !stored || !ui || (direction != 1 && direction != 2)) return PPMGN_ERR_ARG;
  // The result is gathered here first, so stored and ui may be the same array.
  LONG tmp[4];
  for (int i = 0; i < 4; ++i) tmp[i] = direction == 1 ? ui[map[i]] : stored[map[i]];
  memcpy(direction == 1 ? stored : ui, tmp, sizeof tmp);
  return PPMGN_OK;
}

SHORT PpMgn_GetDefaultMargin(LONG margins[4]) {
  for (int i = 0; i < 4; ++i) margins[i] = PPMGN_DEFAULT;
  return PPMGN_OK;
}

SHORT PpMgn_GetDefaultUiMargin(LONG ui[4], WORD orientation) {
  LONG stored[4];
  PpMgn_GetDefaultMargin(stored);
  // The four defaults are equal, so the mapping changes no value; the call still rejects an
  // unknown orientation.
  return PpMgn_TranslateMargin(2, orientation, stored, ui);
}

SHORT PpMgn_GetMargin(HANDLE printer, LPCWSTR machinePath, WORD paperId, LONG margins[4]) {
  HKEY k;
  // Even a read may create the user's key and fill it from the machine copy.
  SHORT rc = openMarginKey(printer, machinePath, &k);
  if (rc != PPMGN_OK) return rc;
  BYTE v[kMarginValueBytes];
  bool ok = readExact(k, paperValueName(paperId).c_str(), v, sizeof v);
  RegCloseKey(k);
  // Covers a paper with no stored margins as well as a value of the wrong size; margins is left
  // untouched.
  if (!ok) return PPMGN_ERR_READ;
  // Skips the paper ID and the unused word at the front of the value.
  memcpy(margins, v + 4, 16);
  return PPMGN_OK;
}

SHORT PpMgn_SetMargin(HANDLE printer, LPCWSTR machinePath, WORD paperId, const LONG margins[4]) {
  HKEY k;
  SHORT rc = openMarginKey(printer, machinePath, &k);
  if (rc != PPMGN_OK) return rc;
  BYTE v[kMarginValueBytes] = {};
  // The ID is stored low byte first: 262 (0x0106) becomes 06 01.
  v[0] = static_cast<BYTE>(paperId);
  v[1] = static_cast<BYTE>(paperId >> 8);
  memcpy(v + 4, margins, 16);
  LONG w = RegSetValueExW(k, paperValueName(paperId).c_str(), 0, REG_BINARY, v, sizeof v);
  RegCloseKey(k);
  return w == ERROR_SUCCESS ? PPMGN_OK : PPMGN_ERR_WRITE;
}

SHORT PpMgn_GetUiMargin(HANDLE printer, WORD paperId, LONG ui[4], LPCWSTR machinePath, WORD orientation) {
  // Tested before the registry is touched, so a bad orientation does not create the key.
  if (!orientationMap(orientation)) return PPMGN_ERR_ARG;
  LONG stored[4];
  SHORT rc = PpMgn_GetMargin(printer, machinePath, paperId, stored);
  if (rc != PPMGN_OK) return rc;
  return PpMgn_TranslateMargin(2, orientation, stored, ui);
}

SHORT PpMgn_SetUiMargin(HANDLE printer, WORD paperId, const LONG ui[4], LPCWSTR machinePath, WORD orientation) {
  LONG stored[4], copy[4];
  // The translation takes a non-const array, so it works on a copy of the caller's margins.
  memcpy(copy, ui, sizeof copy);
  SHORT rc = PpMgn_TranslateMargin(1, orientation, stored, copy);
  if (rc != PPMGN_OK) return rc;
  return PpMgn_SetMargin(printer, machinePath, paperId, stored);
}

SHORT PpMgn_GetUiMargin_Priority(HANDLE printer, WORD paperId, LONG ui[4], LPCWSTR machinePath, WORD orientation) {
  SHORT rc = PpMgn_GetUiMargin(printer, paperId, ui, machinePath, orientation);
  // A bad orientation is passed back because the defaults could not be translated with it either.
  // Other failures, such as no value for this paper, end in the defaults.
  if (rc == PPMGN_OK || rc == PPMGN_ERR_ARG) return rc;
  return PpMgn_GetDefaultUiMargin(ui, orientation);
}

SHORT PpMgn_DeleteRegData(HANDLE printer, LPCWSTR machinePath) {
  HKEY k;
  // Opening first makes sure that the key exists, since deleting a missing tree would be reported
  // as a write error. It also checks machinePath.
  SHORT rc = openMarginKey(printer, machinePath, &k);
  if (rc != PPMGN_OK) return rc;
  RegCloseKey(k);
  WCHAR path[USR_KEY_CHARS];
  if (!GetCurrentUserPpMgnKey(printer, path)) return PPMGN_ERR_PATH;
  if (RegDeleteTreeW(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) return PPMGN_ERR_WRITE;
  // Created again empty: later reads give the defaults, not the machine copy.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return PPMGN_ERR_KEY;
  RegCloseKey(k);
  return PPMGN_OK;
}

// ---- per favourite ---------------------------------------------------------------

BOOL DeleteCurrentUserUserSelPpMgn(HANDLE printer, WORD number) {
  WCHAR path[USR_KEY_CHARS];
  int rc = usrreg_UserKeyPath(printer, favoriteSubkey(number).c_str(), FALSE, path);
  // Without the printer's ID nothing of the user is stored yet.
  if (rc != 1) return rc == 0;
  // Most favourites have no margins of their own: a look is cheaper than a
  // delete, which takes the store's write lock even for a missing key.
  HKEY k = nullptr;
  LONG open = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k);
  if (open == ERROR_FILE_NOT_FOUND) return TRUE;
  // Open errors other than a missing key fall through to the delete, whose result then decides.
  if (open == ERROR_SUCCESS) RegCloseKey(k);
  return RegDeleteTreeW(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
}

BOOL OpenCurrentUserUserSelPpMgn(HANDLE printer, HKEY *key, WORD number) {
  // The key opened here is the one GetCurrentUserUserSelPpMgnbyIndex and
  // GetCurrentUserUserSelPpMgnbyPaperID read from. Neither closes it.
  return OpenCurrentUser(printer, favoriteSubkey(number).c_str(), key);
}

BOOL SaveCurrentUserUserSelPpMgnbyPaperID(HANDLE printer, WORD number, WORD orientation, LPCWSTR valueName,
                                          const LONG ui[4]) {
  if (!valueName || !ui) return FALSE;
  LONG stored[4], copy[4];
  memcpy(copy, ui, sizeof copy);
  // Translated before anything is saved, so an unknown orientation writes nothing.
  if (PpMgn_TranslateMargin(1, orientation, stored, copy) != PPMGN_OK) return FALSE;
  return SaveCurrentUserData(printer, stored, kFavoriteValueBytes, REG_BINARY, favoriteSubkey(number).c_str(),
                             valueName);
}

BOOL SaveCurrentUserUserSelPpMgnNum(HANDLE printer, WORD number, DWORD count) {
  return SaveCurrentUserData(printer, &count, 4, REG_DWORD, favoriteSubkey(number).c_str(), u"Num");
}

DWORD GetCurrentUserUserSelPpMgnNum(HANDLE printer, WORD number) {
  DWORD n = 0, type = 0, read = 0;
  // A count that cannot be loaded or is not four bytes long reads as no margins.
  if (LoadCurrentUserData(printer, &n, 4, &type, favoriteSubkey(number).c_str(), u"Num", &read) != 0 || read != 4)
    return 0;
  return n;
}

BOOL GetCurrentUserUserSelPpMgnbyIndex(HKEY key, DWORD index, WORD orientation, LPWSTR valueName, LONG ui[4]) {
  if (!key || !valueName || !ui || !orientationMap(orientation)) return FALSE;
  // valueName must have room for 256 characters, the NUL included. size goes in as the room in
  // stored and comes back as the value's length.
  DWORD chars = 256, type = 0, size = kFavoriteValueBytes;
  LONG stored[4];
  LONG rc = RegEnumValueW(key, index, valueName, &chars, nullptr, &type, reinterpret_cast<BYTE *>(stored), &size);
  // "Num" and any value of another size are no margins; the name still tells.
  if (rc != ERROR_SUCCESS || size != kFavoriteValueBytes) {
    // Lets a caller tell the end of the values (ERROR_NO_MORE_ITEMS) from one to step over: the
    // four bytes of "Num" give ERROR_INVALID_DATA, and a value above 16 bytes gives the registry's
    // own error.
    SetLastError(rc == ERROR_SUCCESS ? ERROR_INVALID_DATA : static_cast<DWORD>(rc));
    return FALSE;
  }
  return PpMgn_TranslateMargin(2, orientation, stored, ui) == PPMGN_OK;
}

BOOL GetCurrentUserUserSelPpMgnbyPaperID(HKEY key, LPCWSTR valueName, WORD orientation, LONG ui[4]) {
  if (!key || !valueName || !ui) return FALSE;
  LONG stored[4];
  // Unlike PpMgn_GetUiMargin_Priority this supplies no defaults. SaveCurrentUserUserSelPpMgn
  // leaves out papers at their defaults, so FALSE can simply mean that.
  if (!readExact(key, valueName, stored, kFavoriteValueBytes)) return FALSE;
  return PpMgn_TranslateMargin(2, orientation, stored, ui) == PPMGN_OK;
}

BOOL SaveCurrentUserUserSelPpMgn(HANDLE printer, PFINFO model, WORD number, WORD orientation) {
  LONG def[4];
  // The defaults are worked out first, which also rejects a bad orientation before the favourite's
  // old margins are deleted.
  if (!model || !model->main || PpMgn_GetDefaultUiMargin(def, orientation) != PPMGN_OK) return FALSE;
  LPWSTR machine = nullptr;
  if (usrreg_GetModelRegistry(printer, 0, &machine) != 1) return FALSE;
  // Clears the old set; otherwise a paper that has gone back to the defaults would keep its former
  // value, as such papers are skipped below.
  DeleteCurrentUserUserSelPpMgn(printer, number);
  BOOL ok = TRUE;
  DWORD count = 0;
  WORD papers = ddd_GetNumOfData(model->main, DDD_PAPER);
  // i is wider than papers so that a count of 65535 cannot wrap it and loop forever.
  for (DWORD i = 1; i <= papers && ok; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, model->main, model->linked, DDD_PAPER, static_cast<WORD>(i), &rec) != DDD_OK || !rec) {
      ok = FALSE;
      break;
    }
    // The ID is taken out before the record is freed.
    WORD id = static_cast<DDD_HEAD *>(rec)->id;
    ddd_Free(&rec, DDD_KIND_ANY);
    LONG ui[4];
    if (PpMgn_GetUiMargin_Priority(printer, id, ui, machine, orientation) != PPMGN_OK) {
      ok = FALSE;
      break;
    }
    // Stores just the papers that differ from the defaults: with 40 papers and two changed, two
    // values are written and "Num" is 2.
    if (allDefault(ui, def)) continue;
    ok = SaveCurrentUserUserSelPpMgnbyPaperID(printer, number, orientation, paperValueName(id).c_str(), ui);
    // Also counts a save that failed, which does no harm: ok then ends the loop and "Num" is not
    // written.
    ++count;
  }
  free(machine);
  // "Num" is written last and just after a complete run, with 0 when no paper differs. After a
  // failure, values already saved stay without it.
  return ok && SaveCurrentUserUserSelPpMgnNum(printer, number, count);
}

}  // extern "C"
