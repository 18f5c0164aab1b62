// The Windows, system and temporary directories, the current directory,
// full path names and temporary file names.
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>

#include "hostpath.h"
#include "sys.h"

namespace host {
namespace {

const char16_t kWindowsDir[] = u"C:\\WINDOWS";
const char16_t kSystemDir[] = u"C:\\WINDOWS\\system32";
const char16_t kTempDir[] = u"C:\\WINDOWS\\TEMP\\";

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// Where GetTempFileName starts counting; Windows starts from the clock.
std::atomic<uint32_t> g_tempSeed{0};

uint32_t NextTempNumber() {
  uint32_t v = g_tempSeed.load();
  if (v == 0) {
    std::random_device rd;
    uint32_t r = rd() ^ uint32_t(getpid());
    g_tempSeed.compare_exchange_strong(v, r ? r : 1);
  }
  return g_tempSeed.fetch_add(1);
}

const char16_t kHex[] = u"0123456789ABCDEF";

// The two forms of GetTempFileName share this; the result is a Windows path.
UINT TempFileName(const std::u16string &dir, const std::u16string &prefix, UINT uUnique, std::u16string *out) {
  std::u16string base = dir;
  if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) base += u'\\';
  base += prefix.substr(0, 3);
  // Room for 4 digits, ".tmp" and the NUL in a MAX_PATH buffer.
  if (base.size() + 4 + 4 + 1 > MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto make = [&](uint32_t n) {
    std::u16string s = base;
    for (int sh = 12; sh >= 0; sh -= 4) s += kHex[(n >> sh) & 0xF];
    s += u".tmp";
    return s;
  };
  if (uUnique) {
    uUnique &= 0xFFFF;
    if (!uUnique) uUnique = 1;
    *out = make(uUnique);
    return uUnique;
  }
  uint32_t start = NextTempNumber() & 0xFFFF;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint32_t n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::u16string name = make(n);
    FileObj *f;
    bool existed;
    DWORD e = FileOpen(name.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0, &f, &existed);
    if (e == ERROR_SUCCESS) {
      ObjRelease(f);
      *out = name;
      return n;
    }
    // Another file of that name, or one that cannot be shared: try the next.
    if (e != ERROR_FILE_EXISTS && e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED) {
      SetLastError(e);
      return 0;
    }
    if (e == ERROR_ACCESS_DENIED) {
      // Denied because the name is a directory, or because the folder is
      // refused altogether; only the first is worth another number.
      HostPath p;
      if (PathResolve(name.c_str(), &p) != ERROR_SUCCESS || !p.exists) {
        SetLastError(e);
        return 0;
      }
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // namespace
}  // namespace host

using namespace host;

extern "C" {

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) { return CopyOutW(kTempDir, lpBuffer, nBufferLength); }

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) { return CopyOutA(kTempDir, lpBuffer, nBufferLength); }

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOutW(kSystemDir, lpBuffer, uSize); }

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyOutA(kSystemDir, lpBuffer, uSize); }

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOutW(kWindowsDir, lpBuffer, uSize); }

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyOutA(kWindowsDir, lpBuffer, uSize); }

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return CopyOutW(PathCurrentDir(), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
  HostPath p;
  DWORD e = PathResolve(lpPathName, &p);
  if (e) return Fail(e);
  if (!p.exists) return Fail(PathMissingError(p));
  if (!S_ISDIR(p.mode)) return Fail(ERROR_DIRECTORY);
  PathSetCurrentDir(p.isRoot ? std::u16string(u"C:\\") : p.win);
  return TRUE;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR *lpFilePart) {
  if (lpFilePart) *lpFilePart = nullptr;
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FullPath full;
  DWORD e = PathMakeFull(lpFileName, &full);
  if (e) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // Purely lexical, as on Windows: ".." above the root stays at the root.
  std::u16string t = full.text;
  if (full.kind == FullPath::Drive && full.trailingSep && t.size() > 3) t += u'\\';
  DWORD r = CopyOutW(t, lpBuffer, nBufferLength);
  if (r == t.size() && lpFilePart && !t.empty() && t.back() != u'\\') {
    size_t slash = t.rfind(u'\\');
    *lpFilePart = lpBuffer + (slash == std::u16string::npos ? 0 : slash + 1);
  }
  return r;
}

UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  UINT n = TempFileName(lpPathName, lpPrefixString ? lpPrefixString : u"", uUnique, &name);
  if (n) {
    std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  }
  return n;
}

UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  UINT n = TempFileName(AnsiToWide(lpPathName), AnsiToWide(lpPrefixString), uUnique, &name);
  if (n) {
    std::string a = WideToAnsi(name.data(), name.size());
    if (a.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::memcpy(lpTempFileName, a.c_str(), a.size() + 1);
  }
  return n;
}

}  // extern "C"
