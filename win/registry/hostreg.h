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

// Several values of one key read at once, in one transaction of the
// database: what RegQueryValueExW gives for each, without the cost of a
// call per value. Per value: name (in), data and size (in: the buffer and
// its size in bytes; out: the value's size), type and result (out:
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, or ERROR_MORE_DATA when the buffer
// is too small). The function's own result is that of the key: a bad
// handle, missing rights, a deleted key.
typedef struct HOST_REG_READ {
  LPCWSTR name;
  LPBYTE data;
  DWORD size;
  DWORD type;
  LONG result;
} HOST_REG_READ;
HOSTAPI LONG HostRegQueryValues(HKEY hKey, HOST_REG_READ *values, DWORD count);
WIN_END_DECLS
