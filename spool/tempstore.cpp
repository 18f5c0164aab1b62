// The page store's temporary file and the machine-wide registry list of
// live temporary files, whose purge removes what earlier jobs left behind.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "core/tempfile.h"
#include "registry/hostreg.h"
#include "spool/pagestore.h"
#include "spool/spoolint.h"
#include "win/winsec.h"
#include "win/winuser.h"

namespace {

constexpr size_t kRootChars = 128;
constexpr size_t kKeyChars = 259;

WCHAR TFREG_KEY[kRootChars] = u"Software\\Sunnaro Velmar\\KV VRD Printer Driver\\";
constexpr WCHAR TFREG_SEPARETA[] = u"TempFile\\";

TempFileRetryFn g_retry = nullptr;

// Changes of the root, so that what a purge found is known to be of the root in force.
std::atomic<ULONGLONG> g_rootGeneration{0};

// What the last purge found: the list empty (or absent: result -1) under the
// root of generation `root`, at the machine keys' change stamp read before it
// began. Every job output open purges, and another purge with the stamp
// unmoved would find the same (any commit of any process moves it).
struct PurgeMemo {
  std::mutex lock;
  bool valid = false;
  ULONGLONG stamp = 0;
  ULONGLONG root = 0;
  int result = 0;
} g_purge;

bool purgeKnown(ULONGLONG stamp, ULONGLONG root, int* result) {
  std::lock_guard<std::mutex> l(g_purge.lock);
  if (!g_purge.valid || g_purge.stamp != stamp || g_purge.root != root) return false;
  *result = g_purge.result;
  return true;
}

void purgeRemember(bool known, ULONGLONG stamp, ULONGLONG root, int result) {
  std::lock_guard<std::mutex> l(g_purge.lock);
  g_purge.valid = known;
  g_purge.stamp = stamp;
  g_purge.root = root;
  g_purge.result = result;
}

size_t len16(LPCWSTR s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// root + "TempFile\" + the path with "\" made "/"; empty when too long.
std::u16string keyOf(LPCWSTR path) {
  std::u16string k(TFREG_KEY);
  k += TFREG_SEPARETA;
  for (size_t i = 0; path && path[i]; ++i) k += path[i] == u'\\' ? u'/' : path[i];
  if (k.size() > kKeyChars) return {};
  return k;
}

WCHAR upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// Only files this module names itself may be deleted by the purge: the
// registry is writable by others, and an entry must not name any file.
bool isOwnTempName(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (auto& c : name) c = upper(c);
  if (name == u"KVVRD.TMP") return true;
  return name.size() > 7 && name.compare(0, 3, u"KVP") == 0 && name.compare(name.size() - 4, 4, u".TMP") == 0;
}

}  // namespace

void TFReg_SetRegRoot(LPCWSTR root) {
  size_t n = len16(root);
  // A root that does not fit keeps the one in force.
  if (!root || n >= kRootChars) return;
  if (!memcmp(TFREG_KEY, root, (n + 1) * sizeof(WCHAR))) return;
  memcpy(TFREG_KEY, root, (n + 1) * sizeof(WCHAR));
  ++g_rootGeneration;
}

int TFReg_Entry(LPCWSTR path) {
  std::u16string k = keyOf(path);
  if (k.empty()) return -1;
  HKEY h = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, k.c_str(), &h) != ERROR_SUCCESS) return -1;
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char a[40];
  snprintf(a, sizeof a, "[%04d,%02d/%02d,%02d:%02d:%02d]", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond);
  WCHAR w[40];
  size_t i = 0;
  for (; a[i]; ++i) w[i] = static_cast<WCHAR>(a[i]);
  w[i] = 0;
  LONG rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(w),
                           static_cast<DWORD>((i + 1) * sizeof(WCHAR)));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

int TFReg_Delete(LPCWSTR path) {
  std::u16string k = keyOf(path);
  if (k.empty()) return -1;
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, k.c_str()) == ERROR_SUCCESS ? 0 : -1;
}

int TFReg_TryAllDelete(void) {
  const ULONGLONG root = g_rootGeneration;
  ULONGLONG stamp = 0;
  const bool stamped = HostRegMachineChangeStamp(&stamp) == ERROR_SUCCESS;
  int known = 0;
  if (stamped && purgeKnown(stamp, root, &known)) return known;
  std::u16string list = std::u16string(TFREG_KEY) + TFREG_SEPARETA;
  HKEY h = nullptr;
  if (LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_ALL_ACCESS, &h)) {
    // A right refused may be granted to the next caller: only a list not there is remembered.
    purgeRemember(stamped && e == ERROR_FILE_NOT_FOUND, stamp, root, -1);
    return -1;
  }
  int result = 0;
  DWORD index = 0;
  for (;;) {
    WCHAR name[MAX_PATH + 1] = {};
    LONG rc = RegEnumKeyW(h, index, name, MAX_PATH + 1);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      result = -1;
      break;
    }
    std::u16string path(name);
    for (auto& c : path)
      if (c == u'/') c = u'\\';
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    bool exists = f != INVALID_HANDLE_VALUE;
    if (exists) CloseHandle(f);
    if (exists && isOwnTempName(path) && !DeleteFileW(path.c_str())) {
      ++index;  // kept for a later attempt
      continue;
    }
    if (RegDeleteKeyW(h, name) != ERROR_SUCCESS) {
      result = -1;
      break;
    }
    index = 0;
  }
  RegCloseKey(h);
  // Entries kept for a later attempt may go without any commit (their file
  // comes free): only a list found empty is remembered.
  purgeRemember(stamped && result == 0 && index == 0, stamp, root, result);
  return result;
}

void TFReg_Forget(void) { purgeRemember(false, 0, 0, 0); }

// ---- Temporary file ------------------------------------------------------------

void tempFile_setRetry(TempFileRetryFn fn) { g_retry = fn; }

namespace {

// Texts of the box when the resource module has none.
const WCHAR kWriteErrorCaption[] = u"警告";
const WCHAR kWriteErrorText[] =
    u"印刷作業ファイルに書き込めませんでした。\n%cドライブに十分な空きがあるかどうか確認してください。\n\n"
    u"[OK]を押すと再試行します。\n[キャンセル]を押すと印刷を中止します。";

void loadText(HINSTANCE module, UINT id, const WCHAR* fallback, WCHAR out[256]) {
  if (module && LoadStringW(module, id, out, 256) > 0) return;
  size_t i = 0;
  for (; fallback[i] && i < 255; ++i) out[i] = fallback[i];
  out[i] = 0;
}

// The spooler's service account has no desktop: nobody could answer.
bool noDesktop() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system)) return false;
  BOOL member = FALSE;
  bool is = CheckTokenMembership(nullptr, system, &member) && member;
  FreeSid(system);
  return is;
}

BOOL askRetry(const TempFile* t) { return !noDesktop() && tempFile_writeErrorMessageBox(t) == IDOK; }

}  // namespace

int tempFile_writeErrorMessageBox(const TempFile* t) {
  WCHAR drive = u' ';
  if (t->name[0] && t->name[1] == u':') drive = upper(t->name[0]);
  WCHAR caption[256], format[256], text[512];
  loadText(t->resource, 6, kWriteErrorCaption, caption);
  loadText(t->resource, 5, kWriteErrorText, format);
  // The one argument is the drive letter: the first %c takes it.
  size_t o = 0;
  bool used = false;
  for (size_t i = 0; format[i] && o < 510; ++i) {
    if (format[i] == u'%' && format[i + 1] == u'c' && !used) {
      text[o++] = drive;
      used = true;
      ++i;
    } else if (format[i] == u'%' && format[i + 1] == u'%') {
      text[o++] = u'%';
      ++i;
    } else {
      text[o++] = format[i];
    }
  }
  text[o] = 0;
  return MessageBoxW(nullptr, text, caption, MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void tempFile_init(TempFile* t, BOOL purge, HINSTANCE resource) {
  if (purge) TFReg_TryAllDelete();
  *t = TempFile{};
  t->resource = resource;
  t->file = INVALID_HANDLE_VALUE;
}

int tempFile_open(TempFile* t) {
  tempFile_closeAndDelete(t);
  drvio_tmpFileName_make(t->name);
  t->file = drvio_file_open(t->name, 1);
  if (t->file == INVALID_HANDLE_VALUE) {
    t->name[0] = 0;
    return -1;
  }
  TFReg_Entry(t->name);
  t->access = 1;
  t->size = 0;
  t->position = 0;
  return 0;
}

int tempFile_closeAndDelete(TempFile* t) {
  int r = 0;
  if (t->file != INVALID_HANDLE_VALUE && !drvio_file_close(t->file)) r = -1;
  if (t->name[0]) {
    if (drvio_file_delete(t->name))
      TFReg_Delete(t->name);
    else
      r = -1;
  }
  HINSTANCE res = t->resource;
  tempFile_init(t, FALSE, res);
  return r;
}

int tempFile_empty(TempFile* t) {
  if (!t->access || t->file == INVALID_HANDLE_VALUE) return -1;
  if ((t->size || t->position) && !drvio_file_empty(t->file)) return -1;
  t->size = 0;
  t->position = 0;
  return 0;
}

int tempFile_write(TempFile* t, const void* data, DWORD count) {
  if (!t->access || t->file == INVALID_HANDLE_VALUE) return -1;
  const BYTE* p = static_cast<const BYTE*>(data);
  DWORD done = 0;
  for (;;) {
    DWORD n = 0;
    BOOL ok = drvio_file_write(t->file, p + done, count - done, &n);
    done += n;
    t->position += n;
    if (t->position > t->size) t->size = t->position;
    if (ok && done == count) return static_cast<int>(count);
    // Retry only the bytes not yet written, from where the file stands.
    TempFileRetryFn retry = g_retry ? g_retry : askRetry;
    if (!retry(t) || drvio_file_seekSet(t->file, static_cast<LONG>(t->position)) !=
                                       static_cast<LONG>(t->position)) {
      tempFile_stop_access(t);
      return -1;
    }
  }
}

int tempFile_read(TempFile* t, void* data, DWORD count) {
  if (!t->access || static_cast<uint64_t>(t->position) + count > t->size) return -1;
  DWORD n = 0;
  if (!drvio_file_read(t->file, data, count, &n)) return -1;
  t->position += n;
  return static_cast<int>(n);
}

int tempFile_seekSet(TempFile* t, DWORD offset) {
  if (!t->access || offset > t->size) return -1;
  if (drvio_file_seekSet(t->file, static_cast<LONG>(offset)) != static_cast<LONG>(offset)) return -1;
  t->position = offset;
  return 0;
}

int tempFile_seekLast(TempFile* t) { return tempFile_seekSet(t, t->size); }

int tempFile_status(const TempFile* t) { return t->access && t->file != INVALID_HANDLE_VALUE ? 1 : -1; }

DWORD tempFile_getWritten(const TempFile* t) { return t->size; }

void tempFile_stop_access(TempFile* t) { t->access = 0; }
