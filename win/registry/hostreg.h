// What the registry adds for the host itself (not Windows functions).
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS
// Closes the registry database. The next registry call opens it again, and
// every HKEY opened before becomes invalid (ERROR_INVALID_HANDLE), as after
// a restart. The database is also opened anew by itself whenever the host
// root changes.
HOSTAPI void HostRegistryClose(void);
// Drops what the registry kept of its reads, so that the next ones ask the
// database; changes nothing else. For runs that must each start alike (the
// fuzz targets).
HOSTAPI void HostRegistryForget(void);
// Empties the registry in one transaction, as deleting the trees of
// HKEY_LOCAL_MACHINE and HKEY_USERS would (whoever the user is), and drops
// what was kept of reads. Handles open below the roots find their keys
// deleted. Returns a registry error code. For runs that must each start
// alike (the fuzz targets).
HOSTAPI LONG HostRegistryEmpty(void);
// Number of open HKEYs (tests use it to find leaks).
HOSTAPI DWORD HostRegistryHandleCount(void);
// Every value of an open key read in one transaction, in the order the
// values were first set; cb gets each one's name (nameLen units, followed
// by a NUL), type and data, after the registry has let go of its lock, and
// answers FALSE to stop. The handle needs KEY_QUERY_VALUE. Returns a
// registry error code. Readers of a whole record (a printer, a driver)
// pay for one transaction instead of one per value.
typedef BOOL (*HOST_REG_VALUE_CB)(void *ctx, LPCWSTR name, DWORD nameLen, DWORD type, const BYTE *data,
                                  DWORD size);
HOSTAPI LONG HostRegReadValues(HKEY key, HOST_REG_VALUE_CB cb, void *ctx);
// The same for the subkey of an open key, opened for reading and read in
// the one transaction (no handle is made).
HOSTAPI LONG HostRegReadSubKeyValues(HKEY key, LPCWSTR subKey, HOST_REG_VALUE_CB cb, void *ctx);
// A number that changes whenever the registry may read differently: after
// every commit, by this process or another, and when the database is opened
// anew (another host root, HostRegistryClose). Equal numbers mean nothing
// was committed in between, so a caller may keep what it read. One read
// transaction; returns a registry error code.
HOSTAPI LONG HostRegChangeStamp(ULONGLONG *stamp);
// The same for the keys outside the users' hives (HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT, the HKEY_USERS root itself): it stays as it is over
// this process's changes to a user's own keys, and moves at every other
// commit of this process, at every commit of another process, and when the
// database is opened anew. Readers of the machine's records (printers,
// drivers) keep what they read across the settings a user stores.
HOSTAPI LONG HostRegMachineChangeStamp(ULONGLONG *stamp);
WIN_END_DECLS
