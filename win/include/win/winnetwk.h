// The network-connection query of mpr.dll: which local device names are
// redirected to network shares.
#pragma once

#include "windef.h"

WIN_BEGIN_DECLS
// The host redirects no device names: every name answers ERROR_NOT_CONNECTED.
WINBASEAPI DWORD WINAPI WNetGetConnectionW(LPCWSTR lpLocalName, LPWSTR lpRemoteName, LPDWORD lpnLength);
WIN_END_DECLS
