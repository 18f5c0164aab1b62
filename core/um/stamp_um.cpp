// The user's stamps under the per-user "Stamps" key: at most 32, seeded
// from the machine key or from the six built-in stamps.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/stamp_internal.h"
#include "core/usrreg.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Keeps each stamp as a binary StampInfo value under the printer's per-user key. openStamps
// creates and seeds that key when it is missing, so even a query may write to the registry;
// listStamps then reads the binary values, and findStamp looks for the name inside the entry, not
// the value's name. No list or handle is kept between calls: whoever needs the key opens, lists
// and closes it afresh, so the result of a check can be outdated by the time a change follows.
std::u16string boundedName(const WCHAR *name, size_t chars) {
  size_t n = 0;
  while (n < chars && name[n]) ++n;
  return std::u16string(name, n);
}

// "Stamps" of the user, seeded on first use. STAMP_OK or STAMP_NO_KEY.
int openStamps(HANDLE printer, HKEY *key) {
  *key = nullptr;
  WCHAR path[USR_KEY_CHARS], others[USR_KEY_CHARS];
  // The second key is the first's "Others": finding the user's key reads the
  // model file and the printer's driver, so it is done once.
  if (!GetCurrentUserStampKey(printer, path, 0)) return STAMP_NO_KEY;
  const std::u16string sub = std::u16string(path) + u"\\Others";
  if (sub.size() >= USR_KEY_CHARS) return STAMP_NO_KEY;
  memcpy(others, sub.c_str(), (sub.size() + 1) * sizeof(WCHAR));
  // An existing key is taken as it stands, even when empty; seeding happens only when the open
  // fails.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) return STAMP_OK;
  LPWSTR machine = nullptr;
  HKEY m = nullptr;
  // A machine key takes precedence over the built-in stamps. The model's path brings its own
  // trailing backslash, so "Stamps" is simply appended.
  if (usrreg_GetModelRegistry(printer, 0, &machine) == 1 &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(machine) + u"Stamps").c_str(), 0, KEY_READ, &m) ==
          ERROR_SUCCESS) {
    free(machine);
    bool made = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) ==
                ERROR_SUCCESS;
    if (made) RegCopyAll(*key, m);
    RegCloseKey(m);
    return made ? STAMP_OK : STAMP_NO_KEY;
  }
  free(machine);
  HKEY o = nullptr;
  // From here each step runs only while ok holds, so the first failure leads straight to the
  // cleanup below.
  bool ok = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) ==
                ERROR_SUCCESS &&
            RegCreateKeyExW(HKEY_CURRENT_USER, others, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &o, nullptr) ==
                ERROR_SUCCESS;
  // "0.01" as 8 bytes, without a terminator.
  ok = ok && RegSetValueExW(o, u"Stamp Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(u"0.01"), 8) == ERROR_SUCCESS;
  for (int r = 0; ok && r < static_cast<int>(STAMP_BUILTIN_COUNT); ++r) {
    StampInfo s;
    SetValueStampInfo(&s, r);
    ok = RegSetValueExW(*key, s.name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(&s), sizeof s) == ERROR_SUCCESS;
  }
  if (o) RegCloseKey(o);
  if (ok) return STAMP_OK;
  // A half-seeded key must not stay behind: the next call would open it at the top and take it for
  // complete. The handles are closed before the trees are deleted.
  if (*key) RegCloseKey(*key);
  *key = nullptr;
  RegDeleteTreeW(HKEY_CURRENT_USER, others);
  RegDeleteTreeW(HKEY_CURRENT_USER, path);
  return STAMP_NO_KEY;
}

// A copy whose texts end inside their fields, whatever the source holds.
void terminated(const StampInfo *in, StampInfo *out) {
  // listStamps terminates an entry in place, and memcpy must not be given overlapping objects.
  if (in != out) memcpy(out, in, sizeof *out);
  out->name[STAMP_NAME_CHARS - 1] = 0;
  out->text[STAMP_TEXT_CHARS - 1] = 0;
  out->font.lfFaceName[LF_FACESIZE - 1] = 0;
}

// The two names are held apart because they may differ: lookups compare info.name, while deleting
// and rewriting need valueName. A malformed entry has its info zeroed but still counts towards the
// limit.
struct StoredStamp {
  std::u16string valueName;
  bool wellFormed;  // REG_BINARY of exactly 308 bytes
  StampInfo info;
};

// Every REG_BINARY value of the key, in registry order. False when the
// enumeration fails.
bool listStamps(HKEY key, std::vector<StoredStamp> *out) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[66];
    // Both lengths are overwritten by the enumeration, so they start afresh for each value.
    DWORD chars = 66, type = 0, size = STAMP_INFO_SIZE;
    StoredStamp s{};
    LONG rc = RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE *>(&s.info), &size);
    if (rc == ERROR_NO_MORE_ITEMS) return true;
    // One oversized value must not end the listing. It is asked for again without data, just for
    // its name and type: a binary value of 400 bytes is listed with wellFormed false.
    if (rc == ERROR_MORE_DATA) {
      // Longer than an entry (or a longer name): a value, but no stamp.
      chars = USR_KEY_CHARS;
      WCHAR longName[USR_KEY_CHARS];
      size = 0;
      if (RegEnumValueW(key, i, longName, &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
      if (type == REG_BINARY) out->push_back({std::u16string(longName, chars), false, {}});
      continue;
    }
    if (rc != ERROR_SUCCESS) return false;
    if (type != REG_BINARY) continue;
    s.valueName.assign(name, chars);
    // A value that is too short is read without an error, so only its size gives it away: 300
    // bytes leave wellFormed false, and the partly filled entry is cleared.
    s.wellFormed = size == STAMP_INFO_SIZE;
    if (!s.wellFormed) memset(&s.info, 0, sizeof s.info);
    terminated(&s.info, &s.info);
    out->push_back(std::move(s));
  }
}

// The result points into the vector and is valid only while that lives unchanged. If several
// entries carry the same name, the first in registry order is found.
const StoredStamp *findStamp(const std::vector<StoredStamp> &all, LPCWSTR name) {
  for (const StoredStamp &s : all)
    if (s.wellFormed && std::u16string(s.info.name) == name) return &s;
  return nullptr;
}

// Opens, lists and closes. STAMP_OK, STAMP_NO_KEY or STAMP_ENUM_FAILED.
int readStamps(HANDLE printer, std::vector<StoredStamp> *all) {
  HKEY k;
  int rc = openStamps(printer, &k);
  if (rc != STAMP_OK) return rc;
  bool ok = listStamps(k, all);
  RegCloseKey(k);
  return ok ? STAMP_OK : STAMP_ENUM_FAILED;
}

}  // namespace

extern "C" {

int kvStamp_GetEntryNum(HANDLE printer, DWORD *count, void *) {
  if (!count) return STAMP_BAD_ARG;
  *count = 0;
  std::vector<StoredStamp> all;
  int rc = readStamps(printer, &all);
  if (rc != STAMP_OK) return rc;
  *count = static_cast<DWORD>(all.size());
  return STAMP_OK;
}

int kvStamp_GetStampInfo(HANDLE printer, LPCWSTR name, StampInfo *out, BOOL builtInOnly, void *) {
  if (!out) return STAMP_BAD_ARG;
  if (!name) return SetValueStampInfo(out, STAMP_BUILTIN_COUNT);
  int row = stamp_BuiltInRow(name);
  if (builtInOnly) return SetValueStampInfo(out, row);
  std::vector<StoredStamp> all;
  int rc = readStamps(printer, &all);
  // Without a key, a built-in name can still be answered. With one, the stored entry decides, even
  // for a built-in name, and a name not stored there is refused.
  if (rc == STAMP_NO_KEY) return row >= 0 ? SetValueStampInfo(out, row) : STAMP_NO_KEY;
  if (rc != STAMP_OK) return rc;
  const StoredStamp *s = findStamp(all, name);
  if (!s) return STAMP_BAD_ARG;
  memcpy(out, &s->info, sizeof *out);
  return STAMP_OK;
}

int kvStamp_GetStampList(HANDLE printer, LPWSTR list, DWORD *count, DWORD *bytes, void *) {
  std::vector<std::u16string> names;
  std::vector<StoredStamp> all;
  // If reading fails, the built-in names are offered instead. Entries gathered before a failed
  // enumeration are dropped, as names is filled only on success.
  if (readStamps(printer, &all) == STAMP_OK) {
    for (const StoredStamp &s : all)
      if (names.size() < STAMP_MAX) names.push_back(s.valueName);
  } else {
    for (int r = 0; r < static_cast<int>(STAMP_BUILTIN_COUNT); ++r) {
      WCHAR n[STAMP_NAME_CHARS];
      stamp_BuiltInName(r, n);
      names.emplace_back(n);
    }
  }
  // Starts with the 2 bytes of the closing empty string. "A" and "BC" need 2 + 4 + 6 = 12 bytes.
  DWORD need = 2;
  for (const auto &n : names) need += static_cast<DWORD>((n.size() + 1) * 2);
  if (count) *count = static_cast<DWORD>(names.size());
  if (!bytes) return STAMP_BAD_ARG;
  // A size query: with count given it answers STAMP_BUFFER_SMALL, without it STAMP_OK, and bytes
  // holds the size in both cases.
  if (!list) {
    *bytes = need;
    return count ? STAMP_BUFFER_SMALL : STAMP_OK;
  }
  if (*bytes < need) {
    *bytes = need;
    return STAMP_BUFFER_SMALL;
  }
  *bytes = need;
  WCHAR *p = list;
  for (const auto &n : names) {
    memcpy(p, n.c_str(), (n.size() + 1) * 2);
    p += n.size() + 1;
  }
  *p = 0;
  return STAMP_OK;
}

int kvStamp_EliminationCheck(HANDLE printer, LPCWSTR name, void *) {
  if (!name) return STAMP_BAD_ARG;
  if (stamp_BuiltInRow(name) >= 0) return STAMP_BUILTIN;
  std::vector<StoredStamp> all;
  if (readStamps(printer, &all) != STAMP_OK) return STAMP_BAD_ARG;
  return findStamp(all, name) ? STAMP_OK : STAMP_BAD_ARG;
}

int kvStamp_Elimination(HANDLE printer, LPCWSTR name, void *model) {
  int rc = kvStamp_EliminationCheck(printer, name, model);
  if (rc != STAMP_OK) return rc;
  HKEY k;
  if (openStamps(printer, &k) != STAMP_OK) return STAMP_DELETE_FAILED;
  std::vector<StoredStamp> all;
  // The entry is looked up again, as it may have gone since the check, and is deleted under its
  // value name. s points into all, which therefore has to outlive the delete.
  const StoredStamp *s = listStamps(k, &all) ? findStamp(all, name) : nullptr;
  bool ok = s && RegDeleteValueW(k, s->valueName.c_str()) == ERROR_SUCCESS;
  RegCloseKey(k);
  return ok ? STAMP_OK : STAMP_DELETE_FAILED;
}

int kvStamp_RegistrationCheck(HANDLE printer, LPCWSTR name, void *) {
  if (!name) return STAMP_OK;
  if (stamp_BuiltInRow(name) >= 0) return STAMP_NAME_TAKEN;
  std::vector<StoredStamp> all;
  int rc = readStamps(printer, &all);
  if (rc != STAMP_OK) return rc;
  // A new entry is written under a value of its own name, so a value already called that would be
  // overwritten, even a malformed one. Both names are therefore compared.
  for (const StoredStamp &s : all)
    if (s.valueName == name || (s.wellFormed && std::u16string(s.info.name) == name)) return STAMP_NAME_TAKEN;
  return all.size() < STAMP_MAX ? STAMP_OK : STAMP_FULL;
}

int kvStamp_Registration(HANDLE printer, const StampInfo *entry, void *) {
  if (!entry) return STAMP_BAD_ARG;
  StampInfo e;
  terminated(entry, &e);
  if (!e.name[0]) return STAMP_BAD_ARG;
  HKEY k;
  int rc = openStamps(printer, &k);
  if (rc != STAMP_OK) return rc;
  std::vector<StoredStamp> all;
  if (!listStamps(k, &all)) {
    RegCloseKey(k);
    return STAMP_ENUM_FAILED;
  }
  const StoredStamp *s = findStamp(all, e.name);
  // The limit holds only for new names; with 32 values present, an existing stamp can still be
  // replaced.
  if (!s && all.size() >= STAMP_MAX) {
    RegCloseKey(k);
    return STAMP_FULL;
  }
  // A replaced stamp keeps its value: if value "X" holds the entry named "Y", registering "Y"
  // rewrites "X" and adds no second entry.
  std::u16string value = s ? s->valueName : boundedName(e.name, STAMP_NAME_CHARS);
  LONG w = RegSetValueExW(k, value.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE *>(&e), sizeof e);
  RegCloseKey(k);
  return w == ERROR_SUCCESS ? STAMP_OK : STAMP_WRITE_FAILED;
}

int kvStamp_AdjustmentCheck(HANDLE printer, const StampInfo *entry, void *) {
  if (!entry) return STAMP_BAD_ARG;
  StampInfo e;
  terminated(entry, &e);
  std::vector<StoredStamp> all;
  int rc = readStamps(printer, &all);
  if (rc == STAMP_ENUM_FAILED) return rc;
  // A key that cannot be opened counts as a missing stamp, while a failed enumeration is reported
  // as such.
  if (rc != STAMP_OK) return STAMP_NO_SUCH;
  const StoredStamp *s = findStamp(all, e.name);
  if (!s) return STAMP_NO_SUCH;
  // Texts are compared up to their terminators, so leftovers behind them do not matter. The font
  // is compared as bytes up to lfQuality, then by pitch and face name.
  const StampInfo &t = s->info;
  // lfQuality and the unused bytes 202-203 do not count.
  bool same = std::u16string(t.text) == e.text && t.color == e.color && t.kind == e.kind &&
              t.flag0507 == e.flag0507 && t.value012E == e.value012E && t.value012F == e.value012F &&
              t.flag0508 == e.flag0508 && memcmp(&t.font, &e.font, offsetof(LOGFONTW, lfQuality)) == 0 &&
              t.font.lfPitchAndFamily == e.font.lfPitchAndFamily &&
              std::u16string(t.font.lfFaceName) == e.font.lfFaceName;
  return same ? STAMP_OK : STAMP_DIFFERS;
}

}  // extern "C"
