// The settings DLL that the user-mode deliverables load by the name of
// their string 32766, beside themselves.
#include <string.h>

#include "core/coreplat.h"
#include "ddm_access.h"
#include "ddm_resid.h"
#include "win/winbase.h"

namespace {

// Keeps one settings DLL bound for the process, counted by use. The first ddm_AccessInit loads it
// from the folder of the given instance, and the ddm_AccessEnd that brings the count back to 0
// frees it. In between, corePlat_SettingsEntry looks up its exports, and gives null while no DLL
// is loaded.
struct Module {
  SHORT useCount = 0;
  HMODULE module = nullptr;
};
Module g_bind;

constexpr int kPathChars = 260;

}  // namespace

void *corePlat_SettingsEntry(const char *name) {
  return g_bind.module ? reinterpret_cast<void *>(GetProcAddress(g_bind.module, name)) : nullptr;
}

int ddm_AccessInit(HINSTANCE instance) {
  if (++g_bind.useCount != 1) return 1;
  if (!instance) return 0;
  WCHAR path[kPathChars];
  DWORD n = GetModuleFileNameW(instance, path, kPathChars);
  if (n == 0 || n >= kPathChars) return 0;
  // Cut after the last separator: for C:\a\b.dll dir ends as 5, and the DLL's name overwrites
  // b.dll.
  DWORD dir = n;
  while (dir > 0 && path[dir - 1] != u'\\' && path[dir - 1] != u'/') --dir;
  if (dir == 0) return 0;
  WCHAR name[kPathChars];
  int len = LoadStringW(instance, IDS_SETTINGS_DLL, name, kPathChars);
  // At most 259 characters pass, which leaves room for the terminator copied below.
  if (len <= 0 || dir + static_cast<DWORD>(len) >= kPathChars) return 0;
  memcpy(path + dir, name, (static_cast<size_t>(len) + 1) * sizeof(WCHAR));
  g_bind.module = LoadLibraryW(path);
  ddm_AccessRebound();
  return g_bind.module ? 1 : 0;
}

void ddm_AccessEnd(void) {
  if (g_bind.useCount <= 0) return;
  if (g_bind.useCount-- == 1 && g_bind.module) {
    FreeLibrary(g_bind.module);
    g_bind.module = nullptr;
    ddm_AccessBindDirect(nullptr, nullptr);
  }
}
