// File age, read-only mapping and the system version.
#include "core/kvlib.h"
#include "win/windows.h"

extern "C" {

// Tells whether a file was last written at least so many seconds ago, maps a file for reading, and
// sorts the running Windows into a version class. The three functions share no state, and each
// closes the handles it opens.
int kvlib_isFilePassage(LPCWSTR path, DWORD seconds) {
  if (!path) return 0;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILETIME written{};
  BOOL ok = GetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  if (!ok) return 0;
  FILETIME nowFt;
  GetSystemTimeAsFileTime(&nowFt);
  ULONGLONG now = ULONGLONG(nowFt.dwHighDateTime) << 32 | nowFt.dwLowDateTime;
  ULONGLONG then = ULONGLONG(written.dwHighDateTime) << 32 | written.dwLowDateTime;
  // Without this test the unsigned subtraction below would wrap to a huge age.
  if (then > now) return 0;  // written in the future: not old
  // File times count 100 ns units, so 60 seconds are 600000000. Widening first matters: in 32 bits
  // the product would overflow from 430 seconds on.
  return now - then >= ULONGLONG(seconds) * 10000000ull ? 1 : 0;
}

int MAPFILE(LPCWSTR path, void **view, void **viewAgain, DWORD *size) {
  if (!path || !view || !viewAgain) return 0;
  *view = *viewAgain = nullptr;
  if (size) *size = 0;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int ok = 0;
  LARGE_INTEGER sz;
  // An empty file fails here, since Windows cannot map one.
  if (GetFileSizeEx(h, &sz) && sz.QuadPart > 0 && sz.QuadPart <= 0xFFFFFFFFll) {
    HANDLE m = CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m) {
      void *v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
      // The view keeps the mapping alive. Both outputs get the same address, so it is unmapped
      // once.
      CloseHandle(m);
      if (v) {
        *view = *viewAgain = v;
        if (size) *size = DWORD(sz.QuadPart);
        ok = 1;
      }
    }
  }
  CloseHandle(h);
  return ok;
}

int osVer_GetOS(DWORD *code) {
  if (!code) return -1;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!GetVersionExW(&v)) return -1;
  DWORD c = OSVER_OTHER;
  if (v.dwPlatformId == 1) {  // the 9x family
    c = v.dwMajorVersion < 4 ? OSVER_9X_OLD : (v.dwMajorVersion == 4 && v.dwMinorVersion == 0) ? OSVER_95 : OSVER_98;
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    // Version 5 and everything above it, such as 10, gives OSVER_NT5.
    c = v.dwMajorVersion < 4 ? OSVER_NT3 : v.dwMajorVersion == 4 ? OSVER_NT4 : OSVER_NT5;
  }
  *code = c;
  return 1;
}

}  // extern "C"
