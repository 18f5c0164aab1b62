// The data core's host services in the kernel-mode build: the graphics
// engine's memory, last error, code pages, module loader and resources.
#include "core/coreplat.h"

#include <string.h>

#include "core/km/kmplat.h"
#include "win/winddi.h"
#include "win/winerror.h"

// Forwards the data core's host calls to engine services or km_ helpers and keeps no state of its
// own. Blocks from corePlat_Alloc come zero-filled and go back through corePlat_Free. Mapped files
// and resource modules are both engine modules, so releasing either ends in EngFreeModule. Printer
// data can be read, but a store is refused.
void *corePlat_Alloc(size_t bytes) { return NTKernel_MAlloc(bytes); }

void corePlat_Free(void *block) { NTKernel_MFree(block); }

void corePlat_SetLastError(DWORD error) { EngSetLastError(error); }

DWORD corePlat_GetLastError(void) { return EngGetLastError(); }

int corePlat_AnsiToWide(UINT codePage, const char *text, int bytes, LPWSTR out, int cch) {
  // The upper bound keeps cch * 2 within an int: 0x3FFFFFFF units make 0x7FFFFFFE bytes.
  if (!text || cch < 0 || cch > 0x3FFFFFFF) return 0;
  // A negative length means terminated text, and the terminator is converted too: "A4" counts as 3
  // bytes.
  if (bytes < 0) bytes = static_cast<int>(strlen(text)) + 1;
  // The engine measures the output in bytes, callers in units: 6 bytes come back as 3.
  int n = EngMultiByteToWideChar(codePage, out, out ? cch * 2 : 0, const_cast<LPSTR>(text), bytes);
  return n > 0 ? n / 2 : 0;
}

int corePlat_LoadString(HMODULE module, UINT id, LPWSTR buffer, int cch) {
  return km_LoadString(module, id, buffer, cch);
}

HMODULE corePlat_LoadResourceModule(LPCWSTR path) {
  return static_cast<HMODULE>(EngLoadModule(const_cast<LPWSTR>(path)));
}

void corePlat_FreeModule(HMODULE module) {
  if (module) EngFreeModule(module);
}

BOOL corePlat_MapFile(LPCWSTR path, HANDLE *mapping, const void **view, DWORD *size) {
  if (!mapping || !view || !size) return FALSE;
  void *v = nullptr;
  if (!km_MapFile(path, mapping, &v, size)) return FALSE;
  *view = v;
  return TRUE;
}

void *corePlat_SettingsEntry(const char *) { return nullptr; }

PRNDATA_GET corePlat_PrinterDataGet(void) { return km_GetPrinterDataCall; }

namespace {
DWORD RefuseWrite(HANDLE, LPWSTR, DWORD, LPBYTE, DWORD) { return ERROR_NOT_SUPPORTED; }
}  // namespace

PRNDATA_SET corePlat_PrinterDataSet(void) { return RefuseWrite; }

void corePlat_UnmapFile(HANDLE mapping, const void *) {
  if (mapping) EngFreeModule(mapping);
}
