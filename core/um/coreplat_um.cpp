// The data core's host services in the user-mode build: the host's Win32
// services.
#include "core/coreplat.h"

#include "win/windows.h"

// Passes the data core's requests for memory, last error, text, resources and mapped files on to
// Win32. Blocks start zeroed (GPTR) and go back through corePlat_Free. corePlat_MapFile and
// corePlat_UnmapFile share a convention: the value given out as the mapping is the view's address,
// which is what UnmapViewOfFile needs.
void *corePlat_Alloc(size_t bytes) { return GlobalAlloc(GPTR, bytes); }

void corePlat_Free(void *block) {
  if (block) GlobalFree(block);
}

void corePlat_SetLastError(DWORD error) { SetLastError(error); }

DWORD corePlat_GetLastError(void) { return GetLastError(); }

int corePlat_AnsiToWide(UINT codePage, const char *text, int bytes, LPWSTR out, int cch) {
  return MultiByteToWideChar(codePage, 0, text, bytes, out, cch);
}

int corePlat_LoadString(HMODULE module, UINT id, LPWSTR buffer, int cch) {
  return LoadStringW(module, id, buffer, cch);
}

HMODULE corePlat_LoadResourceModule(LPCWSTR path) {
  return LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
}

void corePlat_FreeModule(HMODULE module) {
  if (module) FreeLibrary(module);
}

BOOL corePlat_MapFile(LPCWSTR path, HANDLE *mapping, const void **view, DWORD *size) {
  if (!path || !mapping || !view || !size) return FALSE;
  *mapping = nullptr;
  *view = nullptr;
  *size = 0;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  BOOL ok = FALSE;
  LARGE_INTEGER sz;
  // Files above 0x7FFFFFFF bytes are refused, and the outputs stay null and 0.
  if (GetFileSizeEx(h, &sz) && sz.QuadPart >= 0 && sz.QuadPart <= 0x7FFFFFFF) {
    if (sz.QuadPart == 0) {
      // The caller gets TRUE with a null view and size 0, so it must test the size before reading.
      ok = TRUE;  // an empty file has no view
    } else if (HANDLE m = CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      if (void *v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0)) {
        *mapping = v;
        *view = v;
        *size = static_cast<DWORD>(sz.QuadPart);
        ok = TRUE;
      }
      // The view keeps the mapping object alive, so this handle and the file's can both be closed
      // now.
      CloseHandle(m);
    }
  }
  CloseHandle(h);
  return ok;
}

void corePlat_UnmapFile(HANDLE mapping, const void *) {
  if (mapping) UnmapViewOfFile(mapping);
}
