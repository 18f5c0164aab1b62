// What the host layer adds for itself: the host root, the settable clock,
// the identity of the current user, the ANSI code page. None of these are
// Windows functions; they carry the Host prefix so nobody takes them for one.
#pragma once

#include "windef.h"

WIN_BEGIN_DECLS

// The host root: a small Windows-like tree (C:\, C:\WINDOWS, C:\WINDOWS\system32,
// the temporary folder, the driver directory) under one directory. Defaults
// to $ORVU_HOST_ROOT, else $XDG_DATA_HOME/orvu-host, else ~/.local/share/orvu-host.
// Setting it creates the tree; returns FALSE with the last error set on failure.
HOSTAPI BOOL HostSetRoot(const char *unixDir);
HOSTAPI const char *HostGetRoot(void);
// Translates a Windows path (absolute, drive-relative or relative to the
// current directory) to a path under the host root. Fails with
// ERROR_ACCESS_DENIED when the path would leave the root or runs through a
// symbolic link inside it, ERROR_INVALID_NAME for a malformed path.
// Writes at most cchOut bytes including the NUL; returns FALSE when it does
// not fit (ERROR_INSUFFICIENT_BUFFER).
HOSTAPI BOOL HostPathToUnix(LPCWSTR winPath, char *out, DWORD cchOut);
// Permission bits of the files and directories the host creates (default
// 0600 and 0700).
HOSTAPI void HostSetFileModes(DWORD fileMode, DWORD dirMode);

// The clock. In real mode it follows the system clock. In manual mode time
// stands still until a test sets or advances it; waits, sleeps and tick
// counts all follow it, so a 30-second time-out passes at once when a test
// advances the clock by 30 seconds.
HOSTAPI void HostClockSetManual(BOOL manual);
HOSTAPI BOOL HostClockIsManual(void);
// Milliseconds since 1601-01-01 UTC, the FILETIME epoch.
HOSTAPI ULONGLONG HostClockNowMs(void);
HOSTAPI void HostClockSetMs(ULONGLONG msSince1601);
HOSTAPI void HostClockAdvanceMs(ULONGLONG ms);
// Local time offset from UTC in minutes (default 0).
HOSTAPI void HostClockSetUtcOffsetMinutes(LONG minutes);
// Threads blocked right now in a wait or Sleep with a time-out: a test
// advances the manual clock once the waiter it means to release is there.
HOSTAPI DWORD HostClockWaiterCount(void);

// Identity of the process: the user name, whether it is an administrator,
// whether it runs as the system account, the computer name.
HOSTAPI void HostSetUser(LPCWSTR userName, BOOL isAdmin);
HOSTAPI void HostSetRunAsSystem(BOOL isSystem);
HOSTAPI void HostSetComputerName(LPCWSTR name);
HOSTAPI BOOL HostUserIsAdmin(void);
HOSTAPI LPCWSTR HostUserName(void);

// The ANSI code page of the host's locale (default 1252).
HOSTAPI BOOL HostSetAnsiCodePage(UINT codePage);
// The user's locale id (default 0x0409).
HOSTAPI void HostSetUserLocale(LCID lcid);

// A stand-in that is not implemented yet: traces "stub: name" and sets
// ERROR_CALL_NOT_IMPLEMENTED. Never return a plausible fake after it.
HOSTAPI void HostStub(const char *name);

// The module (HMODULE) that holds the given code or data address, or NULL:
// a module finds its own handle from the address of one of its functions.
HOSTAPI HMODULE HostModuleFromAddress(const void *addr);

WIN_END_DECLS
