// The driver's own module, its external resource file and the driver
// directory, as the engine loads them.
#include <string.h>

#include "core/resstr.h"
#include "core/km/kmplat.h"

namespace {

// Keeps the driver's path, folder and resource-file path in g_res, with two modules loaded when
// first asked for. km_resource_startToUse must come first, since both loads depend on the paths it
// records. Later uses are only counted, and the last km_resource_unload frees the modules and
// clears the state. The data core's names at the end read that same state, which no lock guards.
constexpr size_t kPath = 260;
constexpr UINT kResourceFileString = 32767;
constexpr int kStringTable = 6;

struct ResState {
  LONG uses = 0;
  HANDLE driver = nullptr;
  HANDLE resources = nullptr;
  WCHAR driverPath[kPath] = {};
  WCHAR directory[kPath] = {};
  WCHAR resourcePath[kPath] = {};
};
ResState g_res;

size_t len16(LPCWSTR s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

}  // namespace

int km_LoadString(HANDLE module, UINT id, LPWSTR buffer, int cch) {
  if (!module || !buffer || cch <= 0) return 0;
  buffer[0] = 0;
  ULONG size = 0;
  // Strings are stored sixteen to a block and blocks are numbered from 1: string 32767 is entry 15
  // of block 2048.
  auto *block = static_cast<const BYTE *>(EngFindResource(module, static_cast<int>(id / 16 + 1), kStringTable, &size));
  if (!block) return 0;
  // Sixteen counted strings; every count is checked against the block.
  size_t at = 0;
  // The strings have no terminators, so the wanted one is reached by stepping over the counts: an
  // entry of n units takes 2 + 2n bytes, and an empty one just 2.
  for (UINT i = 0; i < id % 16; ++i) {
    if (at + 2 > size) return 0;
    WORD n = static_cast<WORD>(block[at] | block[at + 1] << 8);
    at += 2 + static_cast<size_t>(n) * 2;
  }
  if (at + 2 > size) return 0;
  WORD n = static_cast<WORD>(block[at] | block[at + 1] << 8);
  at += 2;
  if (at + static_cast<size_t>(n) * 2 > size) return 0;
  // One unit is kept for the terminator: with cch 4, a string of 10 units gives 3.
  int copy = n < cch - 1 ? n : cch - 1;
  memcpy(buffer, block + at, static_cast<size_t>(copy) * 2);
  buffer[copy] = 0;
  return copy;
}

void km_resource_startToUse(LPCWSTR driverPath) {
  if (g_res.uses++ != 0 || !driverPath) return;
  size_t n = len16(driverPath);
  // A path that does not fit leaves all paths empty, yet the use still counts and needs its
  // unload.
  if (n >= kPath) return;
  memcpy(g_res.driverPath, driverPath, (n + 1) * sizeof(WCHAR));
  // The folder keeps its trailing backslash, so a name can be appended directly; a path without
  // one gives an empty folder.
  size_t dir = 0;
  for (size_t i = 0; i < n; ++i)
    if (driverPath[i] == u'\\') dir = i + 1;
  memcpy(g_res.directory, driverPath, dir * sizeof(WCHAR));
  g_res.directory[dir] = 0;
  // Must follow the copy of driverPath, from which this call loads the module.
  HANDLE self = km_driver_get_hInstance();
  WCHAR name[kPath];
  int got = km_LoadString(self, kResourceFileString, name, kPath);
  // Leaves room for the terminator: after a folder of 200 units a name of 59 fits and one of 60
  // does not, which leaves the resource path empty.
  if (got > 0 && dir + static_cast<size_t>(got) < kPath) {
    memcpy(g_res.resourcePath, g_res.directory, dir * sizeof(WCHAR));
    memcpy(g_res.resourcePath + dir, name, (static_cast<size_t>(got) + 1) * sizeof(WCHAR));
  }
}

void km_resource_unload(void) {
  if (g_res.uses == 1) {
    // Both modules go before the reset below, which drops their handles.
    if (g_res.driver) EngFreeModule(g_res.driver);
    if (g_res.resources) EngFreeModule(g_res.resources);
    g_res = ResState{};
    return;
  }
  if (g_res.uses > 0) --g_res.uses;
}

HANDLE km_driver_get_hInstance(void) {
  // A failed load leaves the handle null, so the next call tries again.
  if (!g_res.driver && g_res.driverPath[0]) g_res.driver = EngLoadModule(g_res.driverPath);
  return g_res.driver;
}

HANDLE km_resource_get_hInstance(void) {
  if (g_res.uses <= 0) return nullptr;
  if (!g_res.resources && g_res.resourcePath[0]) g_res.resources = EngLoadModule(g_res.resourcePath);
  return g_res.resources;
}

BOOL km_GetDriverDirectory(LPWSTR buffer, DWORD bytes) {
  // The whole array is copied, so the buffer must hold all 260 units, 520 bytes, however short the
  // folder is.
  if (!buffer || bytes < kPath * sizeof(WCHAR)) return FALSE;
  memcpy(buffer, g_res.directory, sizeof g_res.directory);
  return TRUE;
}

// Points into g_res, so the text becomes empty at the last unload.
LPCWSTR km_ResourceFilePath(void) { return g_res.resourcePath; }

LONG km_resource_UseCount(void) { return g_res.uses; }

// The data core's own names for the same state: its model strings in the
// model's resource DLLs are found through them.
HMODULE resource_get_hInstance(void) { return static_cast<HMODULE>(km_resource_get_hInstance()); }

HMODULE driver_get_hInstance(void) { return static_cast<HMODULE>(km_driver_get_hInstance()); }

LPCWSTR resource_DriverDirectory(void) { return g_res.directory; }

BOOL kvlib_GetDriverDirectory(LPWSTR buffer, DWORD bytes) { return km_GetDriverDirectory(buffer, bytes); }
