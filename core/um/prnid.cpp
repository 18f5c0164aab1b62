// The per-printer ID, the per-user key it names and the generic access to
// that key, the seeding copy of keys and the administrator check.
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/prndata.h"
#include "core/usrreg.h"
#include "ddd.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/winsec.h"
#include "win/winspool.h"

namespace {

// Ties a printer to a registry key of the current user: an MD5 digest kept in the printer's own
// data is written in hex behind the model's base path, and usrreg_UserKeyPath joins the two.
// Saving, loading, opening and deleting user data all ask it for the path first. Calls that write
// let it create a missing ID, while loading and deleting do not. A recursive key copy and a test
// for an enabled Administrators group stand beside this.
constexpr char16_t kPrnIdValue[] = u"PRNID";
// Seconds between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpoch = 11644473600ULL;

DWORD nowUnixSeconds() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts units of 100 ns, so the division gives seconds since 1601: 116444736000000000
  // becomes 11644473600, and less the epoch offset that is 0, the start of 1970.
  return static_cast<DWORD>(t / 10000000ULL - kUnixEpoch);
}

// ID of the printer, made and stored when missing and create is set.
bool findId(HANDLE printer, BOOL create, BYTE id[PRNID_SIZE]) {
  if (getPRNID(printer, id)) return true;
  if (!create) return false;
  return CrUsrReg_KvzCreatePRNID(printer, id) && setPRNID(printer, id);
}

}  // namespace

extern "C" {

// Hashes the current time together with the printer's name. Because of the time, the same printer
// gives another digest a second later, so an ID cannot be worked out again and has to be stored to
// be found.
BOOL CrUsrReg_KvzCreatePRNID(HANDLE printer, BYTE id[PRNID_SIZE]) {
  if (!printer || !id) return FALSE;
  LPBYTE info = MyGetPrinter(printer, 1);
  if (!info) return FALSE;
  LPCWSTR name = reinterpret_cast<const PRINTER_INFO_1W *>(info)->pName;
  // The time as 4 little-endian bytes, then the name's UTF-16LE units.
  std::vector<BYTE> msg;
  DWORD t = nowUnixSeconds();
  for (int i = 0; i < 4; ++i) msg.push_back(static_cast<BYTE>(t >> (8 * i)));
  for (LPCWSTR c = name; c && *c; ++c) {
    msg.push_back(static_cast<BYTE>(*c & 0xFF));
    msg.push_back(static_cast<BYTE>(*c >> 8));
  }
  // The name lies inside this block. Its characters are already copied into msg, and afterwards
  // the pointer is only tested for null, not followed.
  GlobalFree(info);
  if (!name) return FALSE;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(msg.data(), msg.size(), md, &n, EVP_md5(), nullptr) || n != PRNID_SIZE) return FALSE;
  memcpy(id, md, PRNID_SIZE);
  return TRUE;
}

BOOL getPRNID(HANDLE printer, BYTE id[PRNID_SIZE]) {
  if (!printer || !id) return FALSE;
  BYTE buf[PRNID_SIZE];
  DWORD type = 0, need = 0;
  // Reads into a local buffer so that the caller's id stays untouched on failure. A longer value
  // fails with ERROR_MORE_DATA, a shorter one is caught by the size test.
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kPrnIdValue), &type, buf, sizeof buf, &need);
  if (rc != ERROR_SUCCESS || need != PRNID_SIZE) return FALSE;
  memcpy(id, buf, PRNID_SIZE);
  return TRUE;
}

BOOL setPRNID(HANDLE printer, const BYTE id[PRNID_SIZE]) {
  if (!printer || !id) return FALSE;
  DWORD type = 0, need = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kPrnIdValue), &type, nullptr, 0, &need);
  // With no buffer given, ERROR_MORE_DATA shows that a value exists. It is left in place, since
  // keys already filed under it would no longer be found; TRUE therefore does not say that this id
  // was written.
  if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) return TRUE;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kPrnIdValue), REG_BINARY, const_cast<BYTE *>(id), PRNID_SIZE) ==
         ERROR_SUCCESS;
}

// The digits follow base without a separator, so base has to bring its own trailing backslash. A
// first byte of 0x3A adds "3A", and a subkey follows after a backslash.
BOOL local_CreatePRNIDKey(LPCWSTR base, const BYTE id[PRNID_SIZE], LPCWSTR subkey, LPWSTR out) {
  if (!base || !id || !out) return FALSE;
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string p(base);
  for (DWORD i = 0; i < PRNID_SIZE; ++i) {
    p += static_cast<char16_t>(kHex[id[i] >> 4]);
    p += static_cast<char16_t>(kHex[id[i] & 15]);
  }
  if (subkey) {
    p += u'\\';
    p += subkey;
  }
  // The size leaves out the terminator, so USR_KEY_CHARS - 1 characters is the longest path
  // accepted, and out needs room for USR_KEY_CHARS.
  if (p.size() >= USR_KEY_CHARS) return FALSE;
  memcpy(out, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

// Returns 1 with a string the caller must release with free, 0 when the model names no path, and
// -1 when the argument is null or the model cannot be opened. Kind 1 serves as the base under
// HKEY_CURRENT_USER, kind 0 under HKEY_LOCAL_MACHINE.
int usrreg_GetModelRegistry(HANDLE printer, WORD kind, LPWSTR *out) {
  if (!out) return -1;
  *out = nullptr;
  PFINFO f = cddd_Open(printer);
  if (!f) return -1;
  LPWSTR s = nullptr;
  int rc = 0;
  if (ddd_GetRegistry(f->main, kind, &s) == DDD_OK && s && *s) {
    *out = s;
    rc = 1;
  } else {
    free(s);
  }
  cddd_Close(f);
  return rc;
}

int usrreg_GetModelName(HANDLE printer, LPWSTR *out) {
  if (!out) return -1;
  PFINFO f = cddd_Open(printer);
  if (!f) {
    *out = nullptr;
    return -1;
  }
  *out = cdddGetModelName(f, nullptr);
  cddd_Close(f);
  return *out ? 1 : 0;
}

int usrreg_UserKeyPath(HANDLE printer, LPCWSTR subkey, BOOL create, LPWSTR out) {
  if (!printer || !out) return -1;
  LPWSTR base = nullptr;
  int rc = usrreg_GetModelRegistry(printer, 1, &base);
  if (rc != 1) return -1;
  BYTE id[PRNID_SIZE];
  // 0 is kept for a printer without an ID, so that LoadCurrentUserData can report "nothing stored"
  // rather than an error; a path that grows too long gives -1.
  int result = findId(printer, create, id) ? (local_CreatePRNIDKey(base, id, subkey, out) ? 1 : -1) : 0;
  free(base);
  return result;
}

BOOL SaveCurrentUserData(HANDLE printer, const void *data, DWORD bytes, DWORD type, LPCWSTR subkey,
                         LPCWSTR valueName) {
  WCHAR path[USR_KEY_CHARS];
  if (usrreg_UserKeyPath(printer, subkey, TRUE, path) != 1) return FALSE;
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return FALSE;
  LONG rc = RegSetValueExW(k, valueName, 0, type, static_cast<const BYTE *>(data), bytes);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

// Returns 0 when the value was read, 1 when there is no ID, key or fitting value, and -1 when the
// path cannot be formed.
int LoadCurrentUserData(HANDLE printer, void *buffer, DWORD capacity, DWORD *type, LPCWSTR subkey,
                        LPCWSTR valueName, DWORD *read) {
  if (read) *read = 0;
  WCHAR path[USR_KEY_CHARS];
  int rc = usrreg_UserKeyPath(printer, subkey, FALSE, path);
  if (rc != 1) return rc == 0 ? 1 : -1;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
  DWORD t = 0, size = 0;
  int result = 1;
  // A stored value longer than the buffer is refused, never truncated.
  if (RegQueryValueExW(k, valueName, nullptr, &t, nullptr, &size) == ERROR_SUCCESS && size <= capacity &&
      RegQueryValueExW(k, valueName, nullptr, &t, static_cast<BYTE *>(buffer), &size) == ERROR_SUCCESS) {
    if (type) *type = t;
    if (read) *read = size;
    result = 0;
  }
  RegCloseKey(k);
  return result;
}

BOOL OpenCurrentUser(HANDLE printer, LPCWSTR subkey, HKEY *key) {
  if (!key) return FALSE;
  *key = nullptr;
  WCHAR path[USR_KEY_CHARS];
  if (usrreg_UserKeyPath(printer, subkey, TRUE, path) != 1) return FALSE;
  return RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) ==
         ERROR_SUCCESS;
}

// With a null subkey the path is the printer's own key, so everything this user has stored for the
// printer goes, stamps and paper margins included.
BOOL DeleteCurrentUser(HANDLE printer, LPCWSTR subkey) {
  WCHAR path[USR_KEY_CHARS];
  if (usrreg_UserKeyPath(printer, subkey, FALSE, path) != 1) return FALSE;
  return RegDeleteTreeW(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
}

// Only the path is formed here. The printer may get its ID on the way, but the key itself is left
// for the caller to create.
BOOL GetCurrentUserStampKey(HANDLE printer, LPWSTR out, int which) {
  if (which != 0 && which != 1) return FALSE;
  return usrreg_UserKeyPath(printer, which == 0 ? u"Stamps" : u"Stamps\\Others", TRUE, out) == 1;
}

BOOL GetCurrentUserPpMgnKey(HANDLE printer, LPWSTR out) {
  return usrreg_UserKeyPath(printer, u"Paper Margin", TRUE, out) == 1;
}

BOOL RegCopyAll(HKEY destination, HKEY source) {
  if (!destination || !source) return FALSE;
  for (DWORD i = 0;; ++i) {
    WCHAR name[USR_KEY_CHARS];
    // RegEnumValueW replaces chars with the length of the name it found, so the full capacity has
    // to be set again on each pass.
    DWORD chars = USR_KEY_CHARS, type = 0, size = 0;
    LONG rc = RegEnumValueW(source, i, name, &chars, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return FALSE;
    // An empty value still gets one byte, so that data() is a real pointer; size stays 0 and the
    // copy is empty too.
    std::vector<BYTE> data(size ? size : 1);
    if (RegQueryValueExW(source, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return FALSE;
    RegSetValueExW(destination, name, 0, type, data.data(), size);  // a refused write is passed over
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[USR_KEY_CHARS];
    DWORD chars = USR_KEY_CHARS;
    LONG rc = RegEnumKeyExW(source, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return FALSE;
    // Each handle is closed on its own, because the create may succeed where the open fails. A
    // subkey that cannot be copied does not stop the others.
    HKEY d = nullptr, s = nullptr;
    if (RegCreateKeyExW(destination, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &d, nullptr) == ERROR_SUCCESS &&
        RegOpenKeyExW(source, name, 0, KEY_READ, &s) == ERROR_SUCCESS)
      RegCopyAll(d, s);
    if (d) RegCloseKey(d);
    if (s) RegCloseKey(s);
  }
  return TRUE;
}

BOOL uiGetUserPermission(void) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return FALSE;
  std::vector<BYTE> buf(1024);
  DWORD need = 0;
  BOOL ok = GetTokenInformation(token, TokenGroups, buf.data(), static_cast<DWORD>(buf.size()), &need);
  // The first 1024 bytes are a guess; a token with more groups reports the size it needs and is
  // asked once more.
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER && need > buf.size()) {
    buf.assign(need, 0);
    ok = GetTokenInformation(token, TokenGroups, buf.data(), need, &need);
  }
  CloseHandle(token);
  if (!ok) return FALSE;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  // Builds S-1-5-32-544, the local Administrators group.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &admins))
    return FALSE;
  // The SIDs in this list point into buf, which therefore has to stay unchanged until the loop is
  // done.
  const auto *groups = reinterpret_cast<const TOKEN_GROUPS *>(buf.data());
  BOOL found = FALSE;
  for (DWORD i = 0; i < groups->GroupCount && !found; ++i) {
    const SID_AND_ATTRIBUTES &g = groups->Groups[i];
    // A deny-only or disabled group grants nothing.
    if ((g.Attributes & SE_GROUP_ENABLED) && !(g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) && EqualSid(g.Sid, admins))
      found = TRUE;
  }
  FreeSid(admins);
  return found;
}

}  // extern "C"
