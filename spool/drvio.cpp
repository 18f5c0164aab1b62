// The spool side's platform layer: files, the job's printer output, the
// temporary-file names, the installed driver's directory, the trace file.
#include <cstdlib>
#include <cstring>

#include "core/logout.h"
#include "core/prndata.h"
#include "core/tempfile.h"
#include "ddd.h"
#include "core/cddd.h"
#include "spool/spoolint.h"
#include "win/winspool.h"

namespace {

// drvio_printer_write sends its data through this pointer, which is shared by the whole process;
// drvio_setWritePrinter replaces it, and a null argument there restores WritePrinter.
DrvioWritePrinterFn g_writePrinter = WritePrinter;

constexpr DWORD kPrinterPiece = 1000000;

}  // namespace

// Bit 0 of mode empties an existing file, bit 1 drops write access. Mode 0 opens or creates for
// reading and writing; mode 2 reads but still creates a missing file. The zero share mode keeps
// other opens out until the handle is closed, and failure is INVALID_HANDLE_VALUE, not null.
HANDLE drvio_file_open(LPCWSTR name, DWORD mode) {
  if (!name) return INVALID_HANDLE_VALUE;
  DWORD access = GENERIC_READ | ((mode & 2) ? 0 : GENERIC_WRITE);
  DWORD disposition = (mode & 1) ? CREATE_ALWAYS : OPEN_ALWAYS;
  return CreateFileW(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL drvio_file_close(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE || !h) return FALSE;
  return CloseHandle(h);
}

// A zero count succeeds before the handle is looked at. Reaching the end of the file is also
// success, so callers must compare *read with what they asked for.
BOOL drvio_file_read(HANDLE h, void* buffer, DWORD count, DWORD* read) {
  if (read) *read = 0;
  if (count == 0) return TRUE;
  if (!buffer || h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD n = 0;
  if (!ReadFile(h, buffer, count, &n, nullptr)) return FALSE;
  if (read) *read = n;
  return TRUE;
}

BOOL drvio_file_write(HANDLE h, const void* buffer, DWORD count, DWORD* written) {
  if (written) *written = 0;
  if (count == 0) return TRUE;
  if (!buffer || h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD n = 0;
  if (!WriteFile(h, buffer, count, &n, nullptr)) return FALSE;
  if (written) *written = n;
  return TRUE;
}

LONG drvio_file_seekSet(HANDLE h, LONG distance) {
  DWORD r = SetFilePointer(h, distance, nullptr, FILE_BEGIN);
  return r == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(r);
}

LONG drvio_file_seekLast(HANDLE h, LONG distance) {
  DWORD r = SetFilePointer(h, distance, nullptr, FILE_END);
  return r == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(r);
}

// SetEndOfFile cuts at the current position, so the pointer must first be moved to 0.
BOOL drvio_file_empty(HANDLE h) {
  return h != INVALID_HANDLE_VALUE && drvio_file_seekSet(h, 0) == 0 && SetEndOfFile(h);
}

void drvio_tmpFileName_make(LPWSTR name) {
  using DirFn = bool (*)(LPWSTR dir);
  static const DirFn kDirs[] = {
      [](LPWSTR d) { DWORD n = GetTempPathW(MAX_PATH, d); return n > 0 && n < MAX_PATH; },
      [](LPWSTR d) { UINT n = GetWindowsDirectoryW(d, MAX_PATH); return n > 0 && n < MAX_PATH; },
      [](LPWSTR d) { UINT n = GetSystemDirectoryW(d, MAX_PATH); return n > 0 && n < MAX_PATH; },
      [](LPWSTR d) { DWORD n = GetCurrentDirectoryW(MAX_PATH, d); return n > 0 && n < MAX_PATH; },
  };
  WCHAR dir[MAX_PATH];
  for (DirFn f : kDirs) {
    // The zero third argument makes Windows pick a free name and create the file, so a directory
    // that cannot be written to fails here and the next one is tried. The name buffer needs
    // MAX_PATH characters.
    if (f(dir) && GetTempFileNameW(dir, u"KVP", 0, name) != 0) return;
  }
  static const WCHAR kFallback[] = u"c:\\kvvrd.tmp";
  memcpy(name, kFallback, sizeof kFallback);
}

HANDLE drvio_printer_open(HANDLE printer) { return printer; }

BOOL drvio_printer_close(HANDLE printer) { return printer != nullptr; }

void drvio_setWritePrinter(DrvioWritePrinterFn fn) { g_writePrinter = fn ? fn : WritePrinter; }

// Sends at most kPrinterPiece bytes per call: 2,500,000 bytes go as 1,000,000 twice and then
// 500,000. A short count fails the write in any piece but the last, where it is passed back in the
// total. On failure *written is 0 even though earlier pieces may have been sent.
BOOL drvio_printer_write(HANDLE printer, const void* buffer, DWORD count, DWORD* written) {
  if (written) *written = 0;
  if (!printer || (!buffer && count)) return FALSE;
  const BYTE* p = static_cast<const BYTE*>(buffer);
  DWORD total = 0;
  while (count > 0) {
    DWORD piece = count < kPrinterPiece ? count : kPrinterPiece;
    DWORD n = 0;
    BOOL ok = g_writePrinter(printer, const_cast<BYTE*>(p), piece, &n);
    bool last = piece == count;
    if (!ok || (!last && n != piece)) {
      if (written) *written = 0;
      return FALSE;
    }
    total += n;
    p += piece;
    count -= piece;
  }
  if (written) *written = total;
  return TRUE;
}

// Keeps the path up to and including the backslash before the first .dll, in upper or lower case:
// C:\a\b.DLL gives C:\a\. Null is returned if either is missing; the caller frees the result.
LPWSTR MyGetDriverDirectory(HANDLE printer) {
  LPBYTE info = MyGetPrinterDriver(printer, 2);
  if (!info) return nullptr;
  LPCWSTR path = reinterpret_cast<DRIVER_INFO_2W*>(info)->pDriverPath;
  LPWSTR result = nullptr;
  if (path) {
    size_t len = 0;
    while (path[len]) ++len;
    size_t dll = len;
    for (size_t i = 0; i + 4 <= len; ++i) {
      auto up = [](WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; };
      if (path[i] == u'.' && up(path[i + 1]) == u'D' && up(path[i + 2]) == u'L' && up(path[i + 3]) == u'L') {
        dll = i;
        break;
      }
    }
    if (dll < len) {
      size_t slash = dll;
      while (slash > 0 && path[slash - 1] != u'\\') --slash;
      if (slash > 0) {
        result = static_cast<LPWSTR>(std::calloc(slash + 1, sizeof(WCHAR)));
        if (result) memcpy(result, path, slash * sizeof(WCHAR));
      }
    }
  }
  GlobalFree(info);
  return result;
}

LPWSTR MakeDllFullPath(HANDLE printer, DWORD dllKind) {
  LPWSTR dir = MyGetDriverDirectory(printer);
  if (!dir) return nullptr;
  LPWSTR result = nullptr;
  PFINFO f = cddd_Open(printer);
  LPWSTR name = nullptr;
  if (f && ddd_GetDLLName(f->main, static_cast<WORD>(dllKind), &name) == 0 && name) {
    size_t a = 0, b = 0;
    while (dir[a]) ++a;
    while (name[b]) ++b;
    // No separator is added because the directory already ends in a backslash.
    result = static_cast<LPWSTR>(std::calloc(a + b + 1, sizeof(WCHAR)));
    if (result) {
      memcpy(result, dir, a * sizeof(WCHAR));
      memcpy(result + a, name, b * sizeof(WCHAR));
    }
  }
  std::free(name);
  if (f) cddd_Close(f);
  std::free(dir);
  return result;
}

// Takes three bytes per pixel and rows without padding. Only pure white stays white: 255, 255, 254
// becomes 0, 0, 0. The return value points just past the last pixel written, so a caller can go on
// from there.
BYTE* cil_ColorToBlack(const BYTE* src, BYTE* dst, DWORD pixelsPerRow, DWORD rows) {
  uint64_t n = static_cast<uint64_t>(pixelsPerRow) * rows;
  for (uint64_t i = 0; i < n; ++i, src += 3, dst += 3) {
    BYTE v = (src[0] == 255 && src[1] == 255 && src[2] == 255) ? 255 : 0;
    dst[0] = dst[1] = dst[2] = v;
  }
  return dst;
}

void SpoolTraceInit(void) { Logout_SetTraceFile(u"c:\\DEBUG_LOG\\WINNT", u"\\DDI_UM_TRACE_LOG.txt"); }
