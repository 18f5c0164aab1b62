// The per-user list of temporary document-property files and its purge.
//
// No locks: several processes of one user may purge and add at once; at
// worst one entry is kept or dropped once too often.
#include "core/tempfile.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "core/kvlib.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/winreg.h"

// Keeps a per-user registry list of temporary files, each entry naming a path and the process that
// owns it, and removes what dead processes left behind. RegFile_SetTmpFile purges the old key and
// the current one, then records the new path for the calling process; RegFile_DeleteTmpFile only
// purges. The purge walks the values of a key, lets judge decide on each entry, and removes the
// registry value before the file. An owner is a process ID plus the start time of that process, so
// a reused ID does not pass for the old owner.
const WCHAR kRegTempFileKey[] = u"Software\\Sunnaro Velmar\\KV Printer Driver Data\\TempFile";
const WCHAR kRegTempFileOldKey[] = u"Software\\Sunnaro Velmar\\KV VRD Printer Driver\\Faxlane\\TempFile";
const WCHAR kDocPropFilePrefix[] = u"KVF";

namespace {

constexpr WCHAR kEntryPrefix[] = u"QFaxInfo_";
constexpr DWORD kEntryPrefixChars = 9;
constexpr DWORD kNameChars = 260;

struct Entry {
  WCHAR path[REGTEMPFILE_PATH_CHARS];
  DWORD owner;
  DWORD instance;
};

// Compares nine characters without a terminator, so any suffix matches. The comparison is
// case-sensitive, and other values under the key are left alone.
bool isEntryName(const WCHAR *name) { return memcmp(name, kEntryPrefix, kEntryPrefixChars * sizeof(WCHAR)) == 0; }

// The 532 stored bytes into an entry; the path always ends inside its field.
void decode(const BYTE *raw, Entry &e) {
  memcpy(e.path, raw, sizeof e.path);
  e.path[REGTEMPFILE_PATH_CHARS - 1] = 0;
  memcpy(&e.owner, raw + REGTEMPFILE_OWNER_OFFSET, 4);
  memcpy(&e.instance, raw + REGTEMPFILE_INSTANCE_OFFSET, 4);
}

bool readEntry(HKEY key, const WCHAR *name, Entry &e) {
  // Zeroed first, so a stored value shorter than the entry yields zeros for the rest: an owner of
  // 0 then counts as dead. A longer value makes the query fail, and the entry is skipped.
  BYTE raw[REGTEMPFILE_ENTRY_SIZE] = {};
  DWORD type = 0, size = sizeof raw;
  if (RegQueryValueExW(key, name, nullptr, &type, raw, &size) != ERROR_SUCCESS) return false;
  decode(raw, e);
  return true;
}

// Folds only a to z, independent of locale; other letters must match exactly wherever two paths
// are compared.
std::u16string upper(const WCHAR *s) {
  std::u16string u;
  for (; *s; ++s) u += (*s >= u'a' && *s <= u'z') ? WCHAR(*s - 32) : *s;
  return u;
}

// The buffer needs room for the prefix, the digits and the terminator: 9 + 10 + 1 = 20 characters
// for the largest number RegTempFile_Add tries.
void entryName(WCHAR *out, unsigned long n) {
  char digits[16];
  snprintf(digits, sizeof digits, "%lu", n);
  memcpy(out, kEntryPrefix, kEntryPrefixChars * sizeof(WCHAR));
  DWORD i = kEntryPrefixChars;
  for (const char *d = digits; *d; ++d) out[i++] = WCHAR(*d);
  out[i] = 0;
}

// Start time of a process in clock ticks since boot, from /proc; 0 when
// it does not run.
unsigned long long processStart(DWORD pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%lu/stat", static_cast<unsigned long>(pid));
  FILE *f = fopen(path, "r");
  if (!f) return 0;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  // The command name may hold anything, so count fields after its last ')'.
  const char *p = strrchr(buf, ')');
  if (!p) return 0;
  // The ')' closes field 2, so the space after it leads to field 3, and the twentieth space leads
  // to field 22, the start time.
  int field = 2;
  unsigned long long start = 0;
  for (++p; *p && field < 22; ++p)
    if (*p == ' ') {
      ++field;
      if (field == 22) start = strtoull(p + 1, nullptr, 10);
    }
  return start;
}

// Whether an entry of the key satisfies the test; names that do not fit
// are skipped, any other enumeration error ends the walk.
template <class Test>
bool anyEntry(HKEY key, Test test) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[kNameChars];
    DWORD cch = kNameChars;
    LONG rc = RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return false;
    Entry e;
    if (isEntryName(name) && readEntry(key, name, e) && test(e)) return true;
  }
}

enum class Fate { Keep, DropEntry, DropBoth };

// The order matters: a path that cannot be opened costs only its entry, and a living owner keeps
// its file whatever its age. The name is tested last, so a file is given up only after every other
// condition holds.
Fate judge(const Entry &e) {
  HANDLE h = CreateFileW(e.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fate::DropEntry;
  // This handle does not share deletion, so left open it would block the later DeleteFileW.
  CloseHandle(h);
  if (RegTempFile_IsOwnerAlive(e.owner, e.instance)) return Fate::Keep;
  if (!kvlib_isFilePassage(e.path, REGTEMPFILE_MAX_AGE_SECONDS)) return Fate::Keep;
  // Whatever else an entry names is left in place: the list is per user
  // and writable by anything the user runs.
  return RegTempFile_IsDriverTempName(e.path) ? Fate::DropBoth : Fate::DropEntry;
}

}  // namespace

void RegTempFile_CurrentOwner(DWORD *owner, DWORD *instance) {
  DWORD pid = static_cast<DWORD>(getpid());
  if (owner) *owner = pid;
  if (instance) *instance = static_cast<DWORD>(processStart(pid));
}

int RegTempFile_IsOwnerAlive(DWORD owner, DWORD instance) {
  if (!owner) return 0;
  unsigned long long start = processStart(owner);
  // Both sides are cut to 32 bits, as the entry stores no more. If process 4321 was recorded with
  // start 900 and the ID now belongs to one started at 5000, the owner counts as dead.
  return start && static_cast<DWORD>(start) == instance ? 1 : 0;
}

int RegTempFile_IsDriverTempName(LPCWSTR path) {
  if (!path) return 0;
  WCHAR full[MAX_PATH + 1];
  LPWSTR part = nullptr;
  // The path is made absolute first, so that ".." parts are resolved before the directory is
  // compared. A path ending in a separator has no file part and is refused.
  DWORD n = GetFullPathNameW(path, MAX_PATH + 1, full, &part);
  if (!n || n > MAX_PATH || !part) return 0;
  WCHAR temp[MAX_PATH + 1];
  DWORD t = GetTempPathW(MAX_PATH + 1, temp);
  if (!t || t > MAX_PATH) return 0;
  // The directory keeps its trailing backslash, which GetTempPathW also returns, so the two
  // strings compare directly.
  std::u16string dir = upper(full).substr(0, static_cast<size_t>(part - full));
  if (dir != upper(temp)) return 0;
  std::u16string name = upper(part);
  // Eight characters demand at least one between prefix and extension: KVF1.TMP passes, KVF.TMP
  // with seven does not.
  if (name.size() < 8 || name.compare(0, 3, u"KVF") != 0 || name.compare(name.size() - 4, 4, u".TMP") != 0)
    return 0;
  return 1;
}

int RegTempFile_IsRegistered(LPCWSTR path) {
  if (!RegTempFile_IsDriverTempName(path)) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRegTempFileKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  // Compares the path as spelled by the caller, not its absolute form, so a relative spelling of a
  // registered file is not found.
  std::u16string want = upper(path);
  bool found = anyEntry(key, [&](const Entry &e) { return upper(e.path) == want; });
  RegCloseKey(key);
  return found ? 1 : 0;
}

void RegTempFile_TryAllDelete(LPCWSTR keyPath) {
  HKEY key = nullptr;
  if (!keyPath || RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  DWORD i = 0;
  for (;;) {
    WCHAR name[kNameChars];
    DWORD cch = kNameChars;
    LONG rc = RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) {
      ++i;
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    Entry e;
    if (!isEntryName(name) || !readEntry(key, name, e)) {
      ++i;
      continue;
    }
    Fate fate = judge(e);
    if (fate == Fate::Keep) {
      ++i;
      continue;
    }
    // The entry goes first, and the file is deleted only by the caller whose removal succeeded. If
    // deleting the file then fails, it is no longer listed.
    if (RegDeleteValueW(key, name) == ERROR_SUCCESS) {
      // A deletion shifts the remaining values, so the walk starts over and judges kept entries
      // again. A failed deletion moves on instead, or the loop would retry the same entry forever.
      i = 0;
      if (fate == Fate::DropBoth) drvio_file_delete(e.path);
    } else {
      ++i;
    }
  }
  RegCloseKey(key);
}

void RegTempFile_Add(LPCWSTR path, DWORD owner, DWORD instance) {
  if (!path) return;
  size_t len = 0;
  while (path[len]) ++len;
  // The path must leave room for its terminator in the field; a longer one is not recorded rather
  // than cut.
  if (len == 0 || len >= REGTEMPFILE_PATH_CHARS) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRegTempFileKey, 0, nullptr, 0, KEY_READ | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  std::u16string want = upper(path);
  bool present = anyEntry(key, [&](const Entry &e) {
    return e.owner == owner && e.instance == instance && upper(e.path) == want;
  });
  if (!present) {
    BYTE raw[REGTEMPFILE_ENTRY_SIZE] = {};
    memcpy(raw, path, len * sizeof(WCHAR));
    memcpy(raw + REGTEMPFILE_OWNER_OFFSET, &owner, 4);
    memcpy(raw + REGTEMPFILE_INSTANCE_OFFSET, &instance, 4);
    WCHAR name[32];
    // Takes the first free number, so gaps are reused: with QFaxInfo_1 and QFaxInfo_3 present, the
    // new entry becomes QFaxInfo_2. An unexpected query error gives up without storing.
    for (unsigned long n = 1; n < 0xFFFFFFFFul; ++n) {
      entryName(name, n);
      LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_FILE_NOT_FOUND) {
        RegSetValueExW(key, name, 0, REG_BINARY, raw, sizeof raw);
        break;
      }
      if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    }
  }
  RegCloseKey(key);
}

void RegFile_SetTmpFile(HWND window, LPCWSTR path) {
  (void)window;  // the window's process is the caller
  RegTempFile_TryAllDelete(kRegTempFileOldKey);
  RegTempFile_TryAllDelete(kRegTempFileKey);
  DWORD owner = 0, instance = 0;
  RegTempFile_CurrentOwner(&owner, &instance);
  RegTempFile_Add(path, owner, instance);
}

void RegFile_DeleteTmpFile(void) {
  RegTempFile_TryAllDelete(kRegTempFileOldKey);
  RegTempFile_TryAllDelete(kRegTempFileKey);
}

BOOL drvio_file_delete(LPCWSTR path) { return path ? DeleteFileW(path) : FALSE; }
