// The settings environment of a printer: its printer-data block read with
// upgrade, per-user settings and defaults, and stored again; the conversion
// of a DEVMODE to the current layout or the driver's default DEVMODE; the
// printer information with a converted DEVMODE; the registration of the
// spool-side DLL ("SPLUserModePrinterDriver").
//
// The upgrade of old blocks (upgrade.h) over the DEVMODE core and the
// printer: UpgradeDefaultDevmode and CommonConvertPrinterData.
#pragma once

#include "cddd.h"
#include "upgrade.h"
#include "win/windef.h"
#include "win/winspool.h"

WIN_BEGIN_DECLS

// The model's defaults into a full VRDDEVMODE and/or printer-data block,
// with cdm_SetDefaultDevmode's result (a device name of none is "DummyName").
int env_WriteDefaults(PFINFO f, void *fullDevmode, void *printerData, LPCWSTR deviceName);

// Results of CommonConvertDevmode.
enum : int {
  CCD_UPGRADED = 1,
  CCD_COPIED = 2,
  CCD_DEFAULTS = 3,
  CCD_TOO_SMALL = -1,  // the size out holds 1532
  CCD_FAILED = -2,
};
enum : DWORD { CCD_MODE_CONVERT = 1, CCD_MODE_DEFAULT = 4 };

// The DEVMODE is trusted to hold dmSize + dmDriverExtra bytes. 0 upgraded,
// 1 kept, 2 defaults, -1 failure. printerDefault: the source is the
// printer's own default DEVMODE, the only one that may pass its non-device
// data on to the printer's "N_Dev".
int UpgradeDefaultDevmode(const void *src, void *dst, LPCWSTR deviceName, PFINFO f);
int UpgradeDefaultDevmodeEx(const void *src, void *dst, LPCWSTR deviceName, PFINFO f, BOOL printerDefault);
// A driver block of 4472 bytes; the Ex form takes the bytes really there.
int CommonConvertPrinterData(const void *src, void *dst, PFINFO f);
int CommonConvertPrinterDataEx(const void *src, DWORD srcBytes, void *dst, PFINFO f);

int CommonConvertDevmode(LPCWSTR printerName, const void *src, void *dst, DWORD *size, DWORD mode);
int CommonConvertDevmodeEx(LPCWSTR printerName, const void *src, void *dst, DWORD *size, DWORD mode,
                           BOOL printerDefault);
// The printer's level-2 information (GlobalFree it) whose pDevMode points
// to the caller's buffer holding the converted default DEVMODE, or NULL.
PRINTER_INFO_2W *wNTc_MakeEnvironment(HANDLE printer, PFINFO f, void *buffer, DWORD *size, int *converted);
// 1 when the DEVMODE's key fields are the driver's (public DEVMODE version, sizes,
// private driver version); it is trusted to hold dmSize + dmDriverExtra bytes.
int wNTc_IsDevmodeOurs(const void *devmode);

int pd_GetPrinterData(HANDLE printer, void *dst, PFINFO f);
int pd_SetPrinterData(HANDLE printer, void *block, BOOL store);

int SetSPLUMName(HANDLE printer);
LPWSTR MakeUMDllName(HANDLE printer);  // free()
int CheckRegistryData(HANDLE printer, HMODULE resources, DWORD flags, void *reserved);
int ValidateRegistryData(HANDLE printer, DWORD flags);

// Exported by the user-interface deliverable.
DRVEXPORT int GetUpgradedPrinterData(HANDLE printer, void *buffer, DWORD *size);

WIN_END_DECLS

// The upgrade's environment over the model alone: defaults and single
// settings; it reads no printer data and stores no non-device data. C++
// linkage: the record it returns is not C's.
UPGRADE_ENV env_ModelUpgradeEnv(PFINFO f);
// The same with the printer behind it (user mode): its printer data read
// and its non-device data stored under the device's name.
UPGRADE_ENV env_PrinterUpgradeEnv(PFINFO f);
