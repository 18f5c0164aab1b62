// The external resource file of a deliverable: where the deliverable lives
// (the driver directory of the whole system), the resource file's path, and
// loading it as a resource-only module on first request.
#include "core/resstr.h"

#include <string.h>

#include <atomic>
#include <string>

#include "win/windows.h"

namespace {

constexpr size_t kMaxPath = 260;

unsigned long local_ulLoadCount = 0;
HMODULE local_hDriverInstanceSaved = nullptr;
std::u16string local_tszDriverDLLFullPath;
std::u16string local_tszDriverDirectory;
std::u16string local_tszResourceDLLFullPath;
bool local_hasForcedPath = false;
HMODULE local_hResourceInstance = nullptr;
// Moves on whenever the module strings come from may have changed.
std::atomic<ULONGLONG> local_generation{1};

void Changed() { local_generation.fetch_add(1, std::memory_order_relaxed); }

// The driver directory followed by string 32767 of the deliverable.
bool FormResourcePath(std::u16string *out) {
  WCHAR name[kMaxPath + 1] = {};
  int n = LoadStringW(local_hDriverInstanceSaved, RES_ID_RESOURCE_FILE, name, kMaxPath + 1);
  if (n <= 0 || local_tszDriverDirectory.empty()) return false;
  if (static_cast<size_t>(n) + local_tszDriverDLLFullPath.size() > kMaxPath) return false;
  *out = local_tszDriverDirectory + std::u16string(name, static_cast<size_t>(n));
  return true;
}

// The path was formed at the first start from the deliverable's own
// strings and directory, which stay as they are while it is loaded: when
// they named no resource file, asking them again at every string would
// find none again.
void l_resource_load() {
  if (local_ulLoadCount == 0 || local_hResourceInstance || !local_hasForcedPath) return;
  const std::u16string &path = local_tszResourceDLLFullPath;
  local_hResourceInstance =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | DONT_RESOLVE_DLL_REFERENCES);
  if (local_hResourceInstance) Changed();
}

}  // namespace

void resource_startToUse(HMODULE module, LPCWSTR fullPath) {
  if (local_ulLoadCount == 0) {
    local_hasForcedPath = false;
    local_tszResourceDLLFullPath.clear();
    local_hDriverInstanceSaved = module;
    std::u16string path;
    WCHAR buf[kMaxPath + 1] = {};
    if (module && local_tszDriverDirectory.empty()) {
      DWORD n = GetModuleFileNameW(module, buf, kMaxPath + 1);
      if (n > 0 && n <= kMaxPath) path.assign(buf, n);
    }
    if (path.empty() && fullPath) path = fullPath;
    if (!path.empty()) {
      local_tszDriverDLLFullPath = path.substr(0, kMaxPath);
      size_t slash = local_tszDriverDLLFullPath.rfind(u'\\');
      local_tszDriverDirectory =
          slash == std::u16string::npos ? std::u16string() : local_tszDriverDLLFullPath.substr(0, slash + 1);
    }
    local_hasForcedPath = FormResourcePath(&local_tszResourceDLLFullPath);
    Changed();
  }
  ++local_ulLoadCount;
}

HMODULE resource_get_hInstance(void) {
  l_resource_load();
  return local_hResourceInstance;
}

HMODULE resource_get_hInstance_forBitmap(void) { return resource_get_hInstance(); }

HMODULE driver_get_hInstance(void) { return local_hDriverInstanceSaved; }

int resource_finishToUse(void) {
  if (local_ulLoadCount == 0) return 1;
  local_ulLoadCount = 0;
  local_hDriverInstanceSaved = nullptr;
  Changed();
  if (!local_hResourceInstance) return 0;
  int rc = FreeLibrary(local_hResourceInstance);
  local_hResourceInstance = nullptr;
  Changed();
  return rc;
}

void resource_unload(void) {
  if (local_ulLoadCount == 0) return;
  if (--local_ulLoadCount == 0 && local_hResourceInstance) {
    FreeLibrary(local_hResourceInstance);
    local_hResourceInstance = nullptr;
    Changed();
  }
}

ULONGLONG resource_Generation(void) {
  l_resource_load();
  return local_generation.load(std::memory_order_relaxed);
}

BOOL kvlib_GetDriverDirectory(LPWSTR buffer, DWORD bytes) {
  if (!buffer || bytes < kMaxPath * 2) return FALSE;
  size_t cap = bytes / 2 - 1;
  size_t n = local_tszDriverDirectory.size() < cap ? local_tszDriverDirectory.size() : cap;
  memcpy(buffer, local_tszDriverDirectory.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return TRUE;
}

LPCWSTR resource_DriverDirectory(void) { return local_tszDriverDirectory.c_str(); }

int loadString(HMODULE module, UINT id, LPSTR dst, int bytes) {
  if (!dst || bytes <= 0) return 0;
  WCHAR buf[256];
  int n = LoadStringW(module, id, buf, 256);
  if (n <= 0) return 0;
  memset(dst, 0, static_cast<size_t>(bytes));
  // One byte stays for the NUL, so the result is always a terminated text.
  int got = WideCharToMultiByte(CP_ACP, 0, buf, n, dst, bytes - 1, nullptr, nullptr);
  return got > 0 ? got : 0;
}
