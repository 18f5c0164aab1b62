// Process and thread identity, DuplicateHandle, debug output, the
// environment, the version, and kernel32's lstr* string functions.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "hostpath.h"
#include "sync.h"
#include "win/host.h"
#include "win/windows.h"

extern char **environ;

using namespace host;

namespace {

// Simple case folding over the scripts the driver set's names use: Latin,
// Greek, Cyrillic and the full-width Latin letters.
char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char16_t(c + 32);
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs are even/odd except in 0x139-0x148 and 0x179-0x17E (odd/even).
    bool oddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x178) return 0xFF;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (oddFirst ? (c & 1) : !(c & 1)) return char16_t(c + 1);
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
  return c;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Word-sort order as CompareString gives it for these strings: letters
// compare without case first, and only an otherwise equal pair is told
// apart by case, lower before upper.
int Compare(LPCWSTR a, LPCWSTR b, bool ignoreCase) {
  if (!a) a = u"";
  if (!b) b = u"";
  int tie = 0;
  for (size_t i = 0;; ++i) {
    char16_t x = a[i], y = b[i];
    if (!x || !y) return x ? 1 : y ? -1 : ignoreCase ? 0 : tie;
    char16_t fx = Fold(x), fy = Fold(y);
    if (fx != fy) return fx < fy ? -1 : 1;
    if (!tie && x != y) tie = (x == fx) ? -1 : 1;
  }
}

// Variables the host answers itself, so a driver sees its Windows view
// rather than the Linux process environment.
bool HostVariable(const std::u16string &folded, std::u16string *out) {
  if (folded == u"username") {
    *out = HostUserName();
  } else if (folded == u"computername" || folded == u"userdomain") {
    WCHAR buf[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buf, &n)) return false;
    out->assign(buf, n);
  } else if (folded == u"systemroot" || folded == u"windir") {
    *out = u"C:\\WINDOWS";
  } else if (folded == u"systemdrive") {
    *out = u"C:";
  } else if (folded == u"os") {
    *out = u"Windows_NT";
  } else {
    return false;
  }
  return true;
}

bool LookupVariable(const std::u16string &name, std::u16string *out) {
  if (name.empty() || name.find(u'=') != std::u16string::npos) return false;
  std::u16string folded;
  for (char16_t c : name) folded += Fold(c);
  if (HostVariable(folded, out)) return true;
  // Windows names ignore case; take an exact match first.
  std::string u8 = Utf16ToUtf8(name.data(), name.size());
  if (const char *v = getenv(u8.c_str())) {
    *out = Utf8ToUtf16(v);
    return true;
  }
  for (char **e = environ; e && *e; ++e) {
    const char *eq = strchr(*e, '=');
    if (!eq) continue;
    std::u16string n = Utf8ToUtf16(std::string(*e, size_t(eq - *e)));
    if (n.size() != folded.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < n.size(); ++i) same = Fold(n[i]) == folded[i];
    if (same) {
      *out = Utf8ToUtf16(eq + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess(void) { return PseudoProcess(); }
HANDLE WINAPI GetCurrentThread(void) { return PseudoThread(); }
DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, LPHANDLE lpTarget,
                            DWORD, BOOL, DWORD dwOptions) {
  // Only the own process exists; it is named by its pseudo handle or by a
  // real handle to it.
  for (HANDLE p : {hSourceProcess, hTargetProcess}) {
    ObjRef<KObject> proc(HandleGetOrPseudo(p, ObjType::Process));
    if (!proc) return FALSE;
  }
  if (!lpTarget) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KObject *obj = HandleGetOrPseudo(hSource, ObjType::Any);
  if (!obj) return FALSE;
  HANDLE h = HandleInsert(obj);  // takes over HandleGet's reference
  if (!h) return FALSE;
  if ((dwOptions & DUPLICATE_CLOSE_SOURCE) && hSource != PseudoProcess() && hSource != PseudoThread())
    HandleClose(hSource);
  *lpTarget = h;
  return TRUE;
}

// Windows shows these only to a debugger; the host shows them on stderr
// when ORVU_DEBUG_OUTPUT is set.
void WINAPI OutputDebugStringA(LPCSTR s) {
  if (s && getenv("ORVU_DEBUG_OUTPUT")) std::fprintf(stderr, "%s", s);
}

void WINAPI OutputDebugStringW(LPCWSTR s) {
  if (s && getenv("ORVU_DEBUG_OUTPUT")) std::fprintf(stderr, "%s", Utf16ToUtf8(s).c_str());
}

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  std::u16string value;
  if (!lpName || !LookupVariable(std::u16string(lpName, Wcslen(lpName)), &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Too small (or no buffer): the size needed, NUL included.
  if (!lpBuffer || value.size() + 1 > nSize) return DWORD(value.size() + 1);
  memcpy(lpBuffer, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
  return DWORD(value.size());
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string src(lpSrc, Wcslen(lpSrc)), out;
  for (size_t i = 0; i < src.size();) {
    if (src[i] != u'%') {
      out += src[i++];
      continue;
    }
    size_t end = src.find(u'%', i + 1);
    std::u16string value;
    if (end != std::u16string::npos && LookupVariable(src.substr(i + 1, end - i - 1), &value)) {
      out += value;
      i = end + 1;
    } else if (end != std::u16string::npos) {
      // An unknown name stays as written; its closing % may open the next.
      out += src.substr(i, end - i);
      i = end;
    } else {
      out += src.substr(i);
      break;
    }
  }
  DWORD needed = DWORD(out.size() + 1);
  if (lpDst && nSize >= needed) memcpy(lpDst, out.c_str(), needed * sizeof(WCHAR));
  return needed;
}

// The host presents itself as Windows 7 SP1, the newest system the driver
// set was built for.
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW v) {
  if (!v || v->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  v->dwMajorVersion = 6;
  v->dwMinorVersion = 1;
  v->dwBuildNumber = 7601;
  v->dwPlatformId = VER_PLATFORM_WIN32_NT;
  static const char16_t kSp[] = u"Service Pack 1";
  memset(v->szCSDVersion, 0, sizeof(v->szCSDVersion));
  memcpy(v->szCSDVersion, kSp, sizeof(kSp));
  return TRUE;
}

DWORD WINAPI GetVersion(void) { return 6u | (1u << 8) | (7601u << 16); }

int WINAPI lstrlenW(LPCWSTR s) { return int(Wcslen(s)); }
int WINAPI lstrlenA(LPCSTR s) { return s ? int(strlen(s)) : 0; }
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return Sign(Compare(a, b, false)); }
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Sign(Compare(a, b, true)); }

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  std::u16string x = AnsiToWide(a), y = AnsiToWide(b);
  return lstrcmpiW(x.c_str(), y.c_str());
}

}  // extern "C"
