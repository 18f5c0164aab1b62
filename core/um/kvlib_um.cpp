// The user's locale and name as the host gives them: the letter and paper
// defaults of the user's country, the user name for jobs, the size of a
// global-memory block.
#include <string.h>

#include <atomic>
#include <string>

#include "core/kvlib.h"
#include "win/windows.h"

#ifndef LOCALE_ICOUNTRY
#define LOCALE_ICOUNTRY 0x00000005
#endif

namespace {

// Stored for both paper defaults when the country code cannot be read. It differs from kNotYet, so
// a failed read is remembered too and is not repeated on each call.
constexpr BYTE kUnreadable = 254;
constexpr BYTE kNotYet = 0xFF;

// 0 means not worked out yet; the answers kept here are 1 and 2.
std::atomic<int> local_g_letterFlag{0};
std::atomic<BYTE> local_g_wDefalut_PaperSizeGrp{kNotYet};
std::atomic<BYTE> local_g_8K16KDefault{kNotYet};

// The user's country code, or -1 when the locale cannot be read.
long long CountryCode() {
  WCHAR buf[261] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 260) <= 0) return -1;
  long long v = 0;
  // Stops at the first character that is not a digit. The bound is tested before each digit, so v
  // stays far inside a long long however many digits follow.
  for (int i = 0; buf[i] >= u'0' && buf[i] <= u'9' && v < 0x7FFFFFFF; ++i) v = v * 10 + (buf[i] - u'0');
  return v;
}

// Fills both paper defaults in one go, whichever getter asks first. A country the table does not
// know gives 0 for both; an unreadable locale leaves both at kUnreadable.
void ComputeCountryDefaults() {
  long long c = CountryCode();
  BYTE group = kUnreadable, k = kUnreadable;
  if (c >= 0 && !kvlib_LookupCountryPaperDefaults(DWORD(c), &group, &k)) group = k = 0;
  local_g_8K16KDefault = k;
  local_g_wDefalut_PaperSizeGrp = group;
}

// ---- user name ----------------------------------------------------------------------------

BOOL PutName(const std::u16string &name, LPWSTR buffer, LPDWORD cch) {
  // The count includes the terminator: "Ann" needs 4. A null buffer works as a size query, with
  // the needed count handed back in *cch.
  DWORD need = DWORD(name.size() + 1);
  if (*cch < need || !buffer) {
    *cch = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, name.c_str(), need * sizeof(WCHAR));
  *cch = need;
  return TRUE;
}

// The account name of the thread; empty when it cannot be read.
std::u16string AccountName() {
  WCHAR user[UNLEN + 1] = {};
  DWORD n = UNLEN + 1;
  return GetUserNameW(user, &n) ? std::u16string(user) : std::u16string();
}

// Leaves *out alone on failure. Success may still bring an empty name, which
// kvLib_GetUserNameForJob tests for.
bool WinlogonUser(std::u16string *out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  WCHAR buf[UNLEN + 2] = {};
  // One character is held back from the query, because registry text may come without a
  // terminator. The write at buf[bytes / sizeof(WCHAR)] then lands at worst on the last element.
  DWORD type = 0, bytes = sizeof(buf) - sizeof(WCHAR);
  LONG rc = RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE *>(buf), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  buf[bytes / sizeof(WCHAR)] = 0;
  *out = buf;
  return true;
}

}  // namespace

extern "C" {

// ---- user and text -----------------------------------------------------------------------------

BOOL kvLib_GetUserNameForJob(LPCWSTR jobOwner, LPWSTR buffer, LPDWORD cch) {
  if (!cch) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = AccountName();
  // The system account says nothing about who printed, so the job's owner is taken first, then the
  // Winlogon default user, then a fixed word.
  if (name.empty() || name == u"System" || name == u"SYSTEM") {
    if (jobOwner && jobOwner[0])
      name = jobOwner;
    else if (!WinlogonUser(&name) || name.empty())
      name = u"UnknownUser";
  }
  return PutName(name, buffer, cch);
}

BOOL kvLib_GetUserName(LPWSTR buffer, LPDWORD cch) { return kvLib_GetUserNameForJob(nullptr, buffer, cch); }

// Unlike kvLib_GetUserNameForJob, this may succeed with an empty name, and it cuts longer names to
// 64 characters plus the terminator.
BOOL kvLib_GetJobHeaderUserName(LPWSTR buffer, LPDWORD cch) {
  if (!cch) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = AccountName();
  // A name the printer would show for jobs nobody sent is worse than none.
  if ((name.empty() || name == u"SYSTEM") && !WinlogonUser(&name)) name.clear();
  if (name.size() > 64) name.resize(64);
  return PutName(name, buffer, cch);
}

SIZE_T kvLib_GetGlobalSize(HGLOBAL block) { return block ? GlobalSize(block) : 0; }

int driver_get_letter_flag(int enable) {
  if (!enable) return 2;
  int f = local_g_letterFlag.load();
  if (f == 0) {
    long long c = CountryCode();
    // Code 1 or 52 gives 1, code 81 gives 2. An unreadable locale (-1) matches no range, so it
    // gives 2 as well, and that is cached.
    f = (c == 1 || c == 2 || (c >= 50 && c <= 59) || (c >= 500 && c <= 599)) ? 1 : 2;
    local_g_letterFlag = f;
  }
  return f;
}

BYTE kvlib_GetPaperSizeGroupDefault(void) {
  if (local_g_wDefalut_PaperSizeGrp.load() == kNotYet) ComputeCountryDefaults();
  return local_g_wDefalut_PaperSizeGrp.load();
}

BYTE kvlib_Get8K16KDefault(void) {
  if (local_g_8K16KDefault.load() == kNotYet) ComputeCountryDefaults();
  return local_g_8K16KDefault.load();
}

// Puts each cache back to its own "not yet" value, so the next getter reads the locale again.
void kvlib_ForgetLocaleDefaults(void) {
  local_g_letterFlag = 0;
  local_g_wDefalut_PaperSizeGrp = kNotYet;
  local_g_8K16KDefault = kNotYet;
}

}  // extern "C"
