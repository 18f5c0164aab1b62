// A module that records its entry-point calls in the shared log. Built as
// several modules that differ by TMOD_NAME and the switches below.
#include <cstdio>
#include <string>

#include "win/host.h"
#include "win/windows.h"

#ifndef TMOD_ENTRY_NAME
#define TMOD_ENTRY_NAME DllMain
#endif

extern "C" void TmodLog(const char *event);

namespace {
#ifdef TMOD_NEST
HMODULE g_inner;
#endif
void Record(const char *what) { TmodLog((std::string(TMOD_NAME " ") + what).c_str()); }
}  // namespace

extern "C" {

DRVEXPORT BOOL WINAPI TMOD_ENTRY_NAME(HINSTANCE hinst, DWORD reason, LPVOID reserved) {
  if (hinst != HostModuleFromAddress(reinterpret_cast<const void *>(&Record))) return FALSE;
  if (reason == DLL_PROCESS_ATTACH) {
    Record("attach");
#ifdef TMOD_FAIL_ATTACH
    return FALSE;
#endif
#ifdef TMOD_NEST
    // A load from inside the entry point must not deadlock on the loader.
    g_inner = LoadLibraryW(u"tmodb.dll");
    if (!g_inner) return FALSE;
#endif
  } else if (reason == DLL_PROCESS_DETACH) {
    if (reserved) std::fprintf(stderr, "%s detach at exit\n", TMOD_NAME);
    Record(reserved ? "exit" : "detach");
#ifdef TMOD_NEST
    FreeLibrary(g_inner);
#endif
  }
  return TRUE;
}

DRVEXPORT const char *TmodName() { return TMOD_NAME; }

}  // extern "C"
