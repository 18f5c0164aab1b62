// The A forms: names and string data converted through the ANSI code page,
// sizes reported in ANSI bytes as Windows does.
#include <climits>
#include <cstring>
#include <string>

#include "regops.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace reg {
namespace {

// n < 0: up to the NUL. A NULL string converts to an empty one; W() keeps it NULL.
LONG ToWide(const char *s, long long n, std::u16string *out) {
  // Cleared first, so a NULL string, an empty one and a failed length check leave no old text
  // behind.
  out->clear();
  if (!s) return ERROR_SUCCESS;
  if (n < 0) n = (long long)std::char_traits<char>::length(s);
  if (n == 0) return ERROR_SUCCESS;
  // The conversion functions take an int length, so a longer input is refused before the cast
  // could change it.
  if (n > INT_MAX) return ERROR_INVALID_PARAMETER;
  // The first call has no buffer and only measures; the second fills a string of that size.
  int need = MultiByteToWideChar(CP_ACP, 0, s, int(n), nullptr, 0);
  if (need <= 0) return ERROR_INVALID_PARAMETER;
  out->resize(size_t(need));
  int got = MultiByteToWideChar(CP_ACP, 0, s, int(n), reinterpret_cast<LPWSTR>(out->data()), need);
  if (got <= 0) return ERROR_INVALID_PARAMETER;
  out->resize(size_t(got));
  return ERROR_SUCCESS;
}

// Counterpart of ToWide with an explicit length, so NULs inside the text are converted like other
// characters. Empty input succeeds without a call, because the conversion function reports a zero
// length as a failure.
LONG ToAnsi(const char16_t *s, size_t n, std::string *out) {
  out->clear();
  if (n == 0) return ERROR_SUCCESS;
  if (n > size_t(INT_MAX)) return ERROR_INVALID_PARAMETER;
  int need = WideCharToMultiByte(CP_ACP, 0, s, int(n), nullptr, 0, nullptr, nullptr);
  if (need <= 0) return ERROR_INVALID_PARAMETER;
  out->resize(size_t(need));
  int got = WideCharToMultiByte(CP_ACP, 0, s, int(n), out->data(), need, nullptr, nullptr);
  if (got <= 0) return ERROR_INVALID_PARAMETER;
  out->resize(size_t(got));
  return ERROR_SUCCESS;
}

// String data as stored (UTF-16LE bytes, a stray odd byte dropped) to ANSI.
LONG DataToAnsi(const std::string &data, std::string *out) {
  // Five stored bytes give two units and the fifth is dropped. The bytes are copied instead of
  // cast because a byte string promises no alignment for 16-bit units.
  std::u16string w(data.size() / 2, u'\0');
  if (!w.empty()) std::memcpy(w.data(), data.data(), w.size() * 2);
  return ToAnsi(w.data(), w.size(), out);
}

// The pointer belongs to s, so s must outlive the call it is passed to.
LPCWSTR W(const std::u16string &s, const void *orig) { return orig ? s.c_str() : nullptr; }

}  // namespace
}  // namespace reg

using namespace reg;

extern "C" {

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
  std::u16string sub, cls;
  if (LONG e = ToWide(lpSubKey, -1, &sub)) return e;
  if (LONG e = ToWide(lpClass, -1, &cls)) return e;
  // The W form takes the class as a writable pointer, hence data() where the subkey uses W().
  return RegCreateKeyExW(hKey, W(sub, lpSubKey), Reserved, lpClass ? cls.data() : nullptr, dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  std::u16string sub;
  if (LONG e = ToWide(lpSubKey, -1, &sub)) return e;
  return RegOpenKeyExW(hKey, W(sub, lpSubKey), ulOptions, samDesired, phkResult);
}

// Goes to OpQueryValue and not to the W form, because the size to report and to compare with the
// buffer is that of the converted text, known only after the whole value has been read.
LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  if (LONG e = ToWide(lpValueName, -1, &name)) return e;
  DWORD type = 0;
  std::string data;
  if (LONG e = OpQueryValue(hKey, name, &type, &data)) return e;
  // Set before the buffer is checked, so a caller that gets ERROR_MORE_DATA still learns the type.
  if (lpType) *lpType = type;
  if (IsStringType(type)) {
    std::string a;
    if (LONG e = DataToAnsi(data, &a)) return e;
    data.swap(a);
  }
  return PutBytes(data.data(), data.size(), lpData, lpcbData);
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                           DWORD cbData) {
  // NULL data with a zero size is allowed and stores an empty value.
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::u16string name;
  if (LONG e = ToWide(lpValueName, -1, &name)) return e;
  if (!IsStringType(dwType)) return OpSetValue(hKey, name, dwType, lpData, cbData);
  std::u16string w;
  // The length is cbData, not the first NUL, so an ending NUL is stored only if the caller counted
  // it: "ab" passed with 3 bytes becomes 3 units, stored as 6 bytes.
  if (LONG e = ToWide(reinterpret_cast<const char *>(lpData), cbData, &w)) return e;
  return OpSetValue(hKey, name, dwType, reinterpret_cast<const BYTE *>(w.data()), w.size() * 2);
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  KeyInfo ki;
  if (LONG e = OpEnumKey(hKey, dwIndex, &ki)) return e;
  std::string name, cls;
  if (LONG e = ToAnsi(ki.name.data(), ki.name.size(), &name)) return e;
  if (LONG e = ToAnsi(ki.cls.data(), ki.cls.size(), &cls)) return e;
  // The name is written before the class, so a class buffer that is too small fails the call with
  // the name already filled in.
  if (LONG e = PutName(name.data(), name.size(), lpName, lpcchName)) return e;
  if (lpClass)
    if (LONG e = PutName(cls.data(), cls.size(), lpClass, lpcchClass)) return e;
  PutTime(ki.mtime, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  ValueRow r;
  if (LONG e = OpEnumValue(hKey, dwIndex, &r)) return e;
  std::string name;
  if (LONG e = ToAnsi(r.name.data(), r.name.size(), &name)) return e;
  if (IsStringType(r.type)) {
    std::string a;
    if (LONG e = DataToAnsi(r.data, &a)) return e;
    r.data.swap(a);
  }
  if (lpType) *lpType = r.type;
  // When the name does not fit, the converted data size is still reported and no data is copied,
  // so the caller can enlarge both buffers at once.
  if (LONG e = PutName(name.data(), name.size(), lpValueName, lpcchValueName)) {
    if (lpcbData) *lpcbData = DWORD(r.data.size());
    return e;
  }
  return PutBytes(r.data.data(), r.data.size(), lpData, lpcbData);
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  // Refused here because the converted string is passed on without W(), and a NULL would turn into
  // "", which names the key itself.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::u16string sub;
  if (LONG e = ToWide(lpSubKey, -1, &sub)) return e;
  return RegDeleteKeyW(hKey, sub.c_str());
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  std::u16string name;
  if (LONG e = ToWide(lpValueName, -1, &name)) return e;
  // NULL stays NULL; the W form takes it, like "", for the value with the empty name.
  return RegDeleteValueW(hKey, W(name, lpValueName));
}

}  // extern "C"
