// The status manager's entry points as the language monitor calls them.
// The manager ("ORVUSRM.DLL") keeps named status variables per printer for
// the status-monitor software; results are 0 for success, negative codes
// otherwise (-33 and -36 on a size query tell the needed size).
#pragma once

#include "win/windows.h"

#define SRM_OK 0
#define SRM_MORE_DATA (-33)
#define SRM_BUFFER_SMALL (-36)

typedef LONG(WINAPI *PFN_SRM_OPENMANAGEREXW)(LPCWSTR printerName, LPCWSTR clientName, DWORD flags, HANDLE *phManager);
typedef LONG(WINAPI *PFN_SRM_CLOSEMANAGER)(HANDLE hManager);
typedef LONG(WINAPI *PFN_SRM_GETPRINTERSTATUSA)(HANDLE hManager, LPCSTR name, void *data, DWORD size, DWORD *needed);
typedef LONG(WINAPI *PFN_SRM_GETPRINTERSTATUSW)(HANDLE hManager, LPCWSTR name, void *data, DWORD size,
                                                DWORD *needed);
typedef LONG(WINAPI *PFN_SRM_UPDATEPRINTERSTATUSA)(HANDLE hManager, LPCSTR name, const void *data, DWORD size);
typedef LONG(WINAPI *PFN_SRM_SETNOTIFICATIONEVENTEXA)(HANDLE hManager, DWORD count, LPCSTR names,
                                                      const HANDLE *events, HANDLE *phRegistration);
typedef LONG(WINAPI *PFN_SRM_KILLNOTIFICATIONEVENT)(HANDLE hManager, HANDLE hRegistration);
typedef LONG(WINAPI *PFN_SRM_ANY)(void);

// The entry points looked up, in this order.
#define SRM_ENTRY_COUNT 12
static const char *const kSrmEntryNames[SRM_ENTRY_COUNT] = {
    "OpenManagerExW",          "CloseManager",          "GetPrinterStatusA",
    "GetPrinterStatusW",       "SetReqPrinterStatusEventA", "ResSetPrinterStatus",
    "UpdatePrinterStatusA",    "SetNotificationEventA", "SetNotificationEventExA",
    "KillNotificationEvent",   "SetNotificationCallbackExA", "KillNotificationCallback"};
