// What the registry adds for the host itself (not Windows functions).
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS
// Closes the registry database. The next registry call opens it again, and
// every HKEY opened before becomes invalid (ERROR_INVALID_HANDLE), as after
// a restart. The database is also opened anew by itself whenever the host
// root changes.
HOSTAPI void HostRegistryClose(void);
// Number of open HKEYs (tests use it to find leaks).
HOSTAPI DWORD HostRegistryHandleCount(void);
WIN_END_DECLS
