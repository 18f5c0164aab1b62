#include "ui/uihost.h"
#include "win/host.h"
#include "win/windows.h"
extern "C" int WINAPI DrvDocumentEvent(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID) {
  HostStub("DrvDocumentEvent");
  return -1;
}
