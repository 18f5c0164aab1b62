// The spool-side module's entry point.
#include "core/resstr.h"
#include "ddm_access.h"
#include "spool/spoolint.h"

// Starts resource and access support when a process loads the module, and ends both at detach.
extern "C" DRVEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    resource_startToUse(module, nullptr);
    ddm_AccessInit(module);
    // Thread notices do nothing here, so a job's parser thread starts and ends without this call.
    DisableThreadLibraryCalls(module);
    SpoolTraceInit();
  } else if (reason == DLL_PROCESS_DETACH) {
    resource_finishToUse();
    ddm_AccessEnd();
  }
  return TRUE;
}
