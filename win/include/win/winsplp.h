// The print-monitor side of the spooler: the MONITOR2 table that port and
// language monitors fill, the MONITORINIT handed to InitializePrintMonitor2
// and the MONITORREG callbacks through which a monitor reads its own
// registry root.
#pragma once

#include "windef.h"
#include "winbase.h"
#include "winreg.h"
#include "winspool.h"

// Sets out both directions of the contract between spooler and monitor as tables of function
// pointers. The spooler passes a MONITORINIT to the initialize function and gets back a MONITOR2
// and a monitor handle. That handle opens ports, and the port handle then goes through
// StartDocPort, WritePort, EndDocPort and ClosePort, while the Xcv calls use a handle of their
// own. Both sides find a function by its offset, so the order of the members is binary interface.
WIN_BEGIN_DECLS

// Time-outs of a port (the serial-port record, used for every port kind).
#ifndef ORVU_COMMTIMEOUTS_DEFINED
#define ORVU_COMMTIMEOUTS_DEFINED
typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  // The total limit for a read is this value times the bytes requested, plus the constant, in
  // milliseconds: 2 per byte and a constant of 500 allow 700 ms for 100 bytes.
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;
#endif

// The callbacks return a Win32 error code, where zero is success, unlike the BOOL of most MONITOR2
// entries. Each takes hSpooler last, which the monitor passes on from its MONITORINIT. Keys are
// plain HANDLEs and belong to these callbacks, not to the Reg functions.
typedef struct _MONITORREG {
  DWORD cbSize;
  LONG(WINAPI *fpCreateKey)(HANDLE hcKey, LPCWSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                            PSECURITY_ATTRIBUTES pSecurityAttributes, PHANDLE phckResult,
                            PDWORD pdwDisposition, HANDLE hSpooler);
  LONG(WINAPI *fpOpenKey)(HANDLE hcKey, LPCWSTR pszSubKey, REGSAM samDesired, PHANDLE phkResult,
                          HANDLE hSpooler);
  LONG(WINAPI *fpCloseKey)(HANDLE hcKey, HANDLE hSpooler);
  LONG(WINAPI *fpDeleteKey)(HANDLE hcKey, LPCWSTR pszSubKey, HANDLE hSpooler);
  LONG(WINAPI *fpEnumKey)(HANDLE hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName,
                          PFILETIME pftLastWriteTime, HANDLE hSpooler);
  LONG(WINAPI *fpQueryInfoKey)(HANDLE hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues,
                               PDWORD pcbValue, PDWORD pcbData, PDWORD pcbSecurityDescriptor,
                               PFILETIME pftLastWriteTime, HANDLE hSpooler);
  LONG(WINAPI *fpSetValue)(HANDLE hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE *pData,
                           DWORD cbData, HANDLE hSpooler);
  LONG(WINAPI *fpDeleteValue)(HANDLE hcKey, LPCWSTR pszValue, HANDLE hSpooler);
  LONG(WINAPI *fpEnumValue)(HANDLE hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue,
                            PDWORD pType, PBYTE pData, PDWORD pcbData, HANDLE hSpooler);
  LONG(WINAPI *fpQueryValue)(HANDLE hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData,
                             PDWORD pcbData, HANDLE hSpooler);
} MONITORREG, *PMONITORREG;

typedef struct _MONITORINIT {
  DWORD cbSize;
  HANDLE hSpooler;
  HANDLE hckRegistryRoot;  // the monitor's own key, opened through pMonitorReg
  PMONITORREG pMonitorReg;
  BOOL bLocal;
  LPCWSTR pszServerName;
} MONITORINIT, *PMONITORINIT;

struct _MONITOR2;

// cbSize tells a caller how far the table reaches, so it has to be checked before a late slot is
// used: pfnSendRecvBidiDataFromPort starts at 152 and needs a size of 160. A slot the monitor does
// not support may be null.
typedef struct _MONITOR2 {
  DWORD cbSize;
  BOOL(WINAPI *pfnEnumPorts)(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf,
                             LPDWORD pcbNeeded, LPDWORD pcReturned);
  BOOL(WINAPI *pfnOpenPort)(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle);
  // The form for language monitors, which sit on top of a port monitor: pMonitor2 is the table of
  // the monitor below, through which the data is sent on. Port monitors fill pfnOpenPort instead.
  BOOL(WINAPI *pfnOpenPortEx)(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                              PHANDLE pHandle, struct _MONITOR2 *pMonitor2);
  BOOL(WINAPI *pfnStartDocPort)(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
  // A successful write may take fewer bytes than cbBuf; the caller goes on from pcbWritten.
  BOOL(WINAPI *pfnWritePort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
  BOOL(WINAPI *pfnReadPort)(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
  BOOL(WINAPI *pfnEndDocPort)(HANDLE hPort);
  BOOL(WINAPI *pfnClosePort)(HANDLE hPort);
  BOOL(WINAPI *pfnAddPort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pMonitorName);
  BOOL(WINAPI *pfnAddPortEx)(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
  BOOL(WINAPI *pfnConfigurePort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pPortName);
  BOOL(WINAPI *pfnDeletePort)(HANDLE hMonitor, LPWSTR pName, HWND hWnd, LPWSTR pPortName);
  BOOL(WINAPI *pfnGetPrinterDataFromPort)(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                          DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                          LPDWORD lpcbReturned);
  BOOL(WINAPI *pfnSetPortTimeOuts)(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD reserved);
  BOOL(WINAPI *pfnXcvOpenPort)(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK GrantedAccess, PHANDLE phXcv);
  // Returns an error code and not a BOOL, so zero means success here. When the output buffer is
  // too small, pcbOutputNeeded carries the size to retry with.
  DWORD(WINAPI *pfnXcvDataPort)(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded);
  BOOL(WINAPI *pfnXcvClosePort)(HANDLE hXcv);
  VOID(WINAPI *pfnShutdown)(HANDLE hMonitor);
  DWORD(WINAPI *pfnSendRecvBidiDataFromPort)(HANDLE hPort, DWORD dwAccessBit, LPCWSTR pAction, PVOID pReqData,
                                             PVOID *ppResData);
} MONITOR2, *PMONITOR2, *LPMONITOR2;

// The handle stored in phMonitor is what the spooler later passes as hMonitor; the returned table
// itself carries no instance state.
typedef LPMONITOR2(WINAPI *PFN_INITIALIZEPRINTMONITOR2)(PMONITORINIT pMonitorInit, PHANDLE phMonitor);

// Device I/O controls that pass through GetPrinterDataFromPort.
#define IOCTL_PAR_SET_INFORMATION 0x00160008
// Control codes keep the transfer method in the low two bits and the function number above them:
// 0x0C is function 3 with method 0, buffered.
#define IOCTL_PAR_QUERY_DEVICE_ID 0x0016000C
#define IOCTL_IEEE1284_GET_MODE 0x00160014
#define IOCTL_IEEE1284_NEGOTIATE 0x00160018
#define IOCTL_PAR_GET_DEVICE_CAPS 0x00160024
#define PARALLEL_INIT 0x01

WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(MONITOR2) == 160, "MONITOR2 is 160 bytes");
static_assert(offsetof(MONITOR2, pfnOpenPortEx) == 24, "MONITOR2 slots");
// Eight bytes for cbSize and its padding, then 17 pointers of eight bytes: 8 + 17 * 8 = 144. These
// sums hold only for 64-bit builds.
static_assert(offsetof(MONITOR2, pfnShutdown) == 144, "MONITOR2 slots");
static_assert(sizeof(MONITORREG) == 88, "MONITORREG");
static_assert(sizeof(MONITORINIT) == 48, "MONITORINIT");
#endif
