// WNetGetConnectionW: the host has no network redirector.
#include "win/windows.h"
#include "win/winnetwk.h"

extern "C" DWORD WINAPI WNetGetConnectionW(LPCWSTR lpLocalName, LPWSTR, LPDWORD lpnLength) {
  if (!lpLocalName || !lpnLength) return ERROR_INVALID_PARAMETER;
  return ERROR_NOT_CONNECTED;
}
