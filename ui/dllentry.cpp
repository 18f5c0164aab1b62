// The loader's entry point of the deliverable: the DLL's own entry,
// DllInitialize, under the name the host's loader calls.
#include "ui/uihost.h"

extern "C" DRVEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return DllInitialize(module, reason, reserved);
}
