// Code-page conversions and path assembly of the utility library.
#include <stdlib.h>
#include <string.h>

#include "core/kvlib.h"
#include "win/windows.h"

namespace {

// Measures, allocates, then converts. The length -1 takes in the terminator, so *chars counts the
// NUL; it stays 0 on failure. The caller owns the block.
LPWSTR ToWide(UINT cp, LPCSTR text, int *chars) {
  if (chars) *chars = 0;
  if (!text) return nullptr;
  int n = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  auto *w = static_cast<LPWSTR>(calloc(size_t(n), sizeof(WCHAR)));
  if (!w) return nullptr;
  // A count other than the measured one is a failure, and no half-filled text gets out.
  if (MultiByteToWideChar(cp, 0, text, -1, w, n) != n) {
    free(w);
    return nullptr;
  }
  if (chars) *chars = n;
  return w;
}

// The counterpart of ToWide, with the same two passes; *bytes likewise counts the NUL.
LPSTR ToAnsi(UINT cp, LPCWSTR text, int *bytes) {
  if (bytes) *bytes = 0;
  if (!text) return nullptr;
  int n = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return nullptr;
  auto *a = static_cast<LPSTR>(calloc(size_t(n), 1));
  if (!a) return nullptr;
  if (WideCharToMultiByte(cp, 0, text, -1, a, n, nullptr, nullptr) != n) {
    free(a);
    return nullptr;
  }
  if (bytes) *bytes = n;
  return a;
}

}  // namespace

extern "C" {

UINT GetValidCodePage(UINT codePage) {
  if (codePage == CP_ACP || !IsValidCodePage(codePage)) return GetACP();
  return codePage;
}

// Returns the full length without the NUL even when dest is cut, so a caller can detect a cut: ten
// characters into a capacity of 4 store three and a NUL and return 10. Capacity 0 or a null dest
// just measures.
int CopyStr2WideChar(UINT codePage, LPWSTR dest, LPCSTR text, int capacity) {
  if (!text) return 0;
  UINT cp = GetValidCodePage(codePage);
  // The limit keeps the length within an int. An empty text skips the conversion, which rejects a
  // length of 0.
  int len = int(strnlen(text, 0x7FFFFFFE));
  int chars = len ? MultiByteToWideChar(cp, 0, text, len, nullptr, 0) : 0;
  if (chars < 0) chars = 0;
  if (capacity > 0 && dest) {
    int put = 0;
    if (chars > 0) {
      // Strictly less, because one place must remain for the NUL.
      if (chars < capacity) {
        put = MultiByteToWideChar(cp, 0, text, len, dest, capacity - 1);
      } else {
        // Convert whole and cut: a partial conversion would fail outright.
        LPWSTR all = static_cast<LPWSTR>(calloc(size_t(chars) + 1, sizeof(WCHAR)));
        if (all && MultiByteToWideChar(cp, 0, text, len, all, chars) == chars) {
          put = capacity - 1;
          memcpy(dest, all, size_t(put) * sizeof(WCHAR));
        }
        free(all);
      }
    }
    // Runs on every path with a destination, so a failed conversion leaves an empty string.
    dest[put > 0 ? put : 0] = 0;
  }
  return chars;
}

int copyWideCharStr2MultiByteStr(UINT codePage, LPCWSTR text, LPSTR dest, int size) {
  if (!text || size < 0) return 0;
  UINT cp = GetValidCodePage(codePage);
  // Size 0 asks for the bytes needed, NUL included, and dest may then be null.
  if (size == 0) {
    int n = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
    return n > 0 ? n : 0;
  }
  if (!dest) return 0;
  int n = WideCharToMultiByte(cp, 0, text, -1, dest, size, nullptr, nullptr);
  // A buffer that is too small makes the conversion fail, so dest becomes empty and is not cut as
  // in CopyStr2WideChar.
  if (n <= 0) {
    dest[0] = 0;
    return 0;
  }
  dest[n - 1] = 0;
  return n;
}

LPSTR allocAndCopyWC2MB(UINT codePage, LPCWSTR text) { return ToAnsi(GetValidCodePage(codePage), text, nullptr); }

LPWSTR allocAndCopyMB2WC(UINT codePage, LPCSTR text, int *chars) {
  return ToWide(GetValidCodePage(codePage), text, chars);
}

LPWSTR tstrAllocAndCopy(DDDFILE *main, LPCSTR text) {
  // main is tested for null and not used further; the text is read in the ANSI code page whatever
  // the model.
  if (!main) return nullptr;
  return ToWide(CP_ACP, text, nullptr);
}

int kvlib_WideCharToMultiByte(LPCWSTR text, LPSTR *out, int *bytes, UINT codePage) {
  if (!out || !bytes) return 0;
  *out = nullptr;
  *bytes = 0;
  int n = 0;
  // n counts the NUL, but *bytes is reported without it: "ab" gives 2.
  LPSTR a = ToAnsi(GetValidCodePage(codePage), text, &n);
  if (!a) return 0;
  *out = a;
  *bytes = n - 1;
  return 1;
}

int kvlib_MultiByteToWideChar(LPCSTR text, LPWSTR *out, int *chars, UINT codePage) {
  if (!out || !chars) return 0;
  *out = nullptr;
  *chars = 0;
  // Here the count is passed on with its NUL, unlike kvlib_WideCharToMultiByte: "ab" gives 3.
  int n = 0;
  LPWSTR w = ToWide(GetValidCodePage(codePage), text, &n);
  if (!w) return 0;
  *out = w;
  *chars = n;
  return 1;
}

BOOL makeDDDFilePath(LPWSTR dest, DWORD cch, LPCWSTR mainPath, LPCWSTR name) {
  if (!dest || !mainPath || !name || cch == 0) return FALSE;
  // Length of the folder part with its backslash: "C:\a\m.x" gives 5. Without a backslash it stays
  // 0 and dest receives the name alone.
  size_t dir = 0;
  for (size_t i = 0; mainPath[i]; ++i)
    if (mainPath[i] == u'\\') dir = i + 1;
  size_t n = 0;
  while (name[n]) ++n;
  if (dir + n + 1 > cch) {
    dest[0] = 0;
    return FALSE;
  }
  // memmove lets dest be the same buffer as mainPath. name is copied with memcpy and must not
  // overlap dest.
  memmove(dest, mainPath, dir * sizeof(WCHAR));
  memcpy(dest + dir, name, n * sizeof(WCHAR));
  dest[dir + n] = 0;
  return TRUE;
}

}  // extern "C"
