// Internal operations of the user-interface DLL shared between its files:
// the entry and property-sheet host, document events, device capabilities,
// printer events and tray matching.
#pragma once

#include "core/cddd.h"
#include "ui/uidata.h"
#include "win/compstui.h"
#include "win/windef.h"
#include "win/winddiui.h"

WIN_BEGIN_DECLS

// ---- exports ---------------------------------------------------------------------
DRVEXPORT BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);
DRVEXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
DRVEXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
DRVEXPORT LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out,
                                            PDEVMODEW in, DWORD mode);
DRVEXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out,
                                                    PDEVMODEW in);
DRVEXPORT BOOL WINAPI PrinterProperties(HWND window, HANDLE printer);
DRVEXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG size, DWORD mode);
DRVEXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info);
DRVEXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR device, WORD index, PVOID output,
                                             PDEVMODEW devmode);
DRVEXPORT int WINAPI DrvDocumentEvent(HANDLE printer, HDC hdc, int event, ULONG cbIn, PVOID in, ULONG cbOut,
                                      PVOID out);
DRVEXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam);
DRVEXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info);

// ---- host ----------------------------------------------------------------------------
LONG CallCompstui(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD *result);
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER header);
LONG CommonPropSheetProc(int kind, PPROPSHEETUI_INFO info, LPARAM lParam, void *header);
int ntif_updateDeviceProperty(UiLParam *root);
int AddPrinterForms(HANDLE printer, PFINFO f);
// Characters written; the last character of the buffer is NUL.
DWORD DQPsprintf(HMODULE resources, LPWSTR buffer, DWORD cch, DWORD *needed, LPCWSTR format, ...);
// The document-property file named in setting 0x0176, or an empty path.
void uiGetDocPropPath(const BYTE *devmode, WCHAR path[MAX_PATH]);
// Once per process: the spool-side DLL's printer-data value checked.
void uiCheckRegistryOnce(HANDLE printer, BOOL always);

// ---- printer events ------------------------------------------------------------------
int UpgradePrinterProperties(HANDLE printer, PFINFO f, BOOL full);
// Enumerates the TrueType families: calls add(name, context) per family, 1 on success.
typedef void (*UI_TTFAMILY_ADD)(LPCWSTR name, void *context);
typedef int (*UI_TTFAMILY_ENUM)(UI_TTFAMILY_ADD add, void *context);
// The system's enumeration by default; tests install their own (NULL restores).
void uiSetTrueTypeFamilyEnumerator(UI_TTFAMILY_ENUM e);
int SetSystemTrueTypeFontFamilyList(void);
LPWSTR GetSysTTFListFileName(void);  // free()

// ---- document events -------------------------------------------------------------------
void uiDocEvent_ProcessEnd(void);

WIN_END_DECLS
