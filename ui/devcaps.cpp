#include "ui/uihost.h"
#include "win/host.h"
#include "win/windows.h"
extern "C" DWORD WINAPI DrvDeviceCapabilities(HANDLE, PWSTR, WORD, PVOID, PDEVMODEW) {
  HostStub("DrvDeviceCapabilities");
  return GDI_ERROR;
}
