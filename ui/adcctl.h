// The device-configuration query's result and entry points.
#pragma once

#include <string>
#include <vector>

#include "core/cddd.h"
#include "ui/adc.h"
#include "ui/fw/uifw.h"
#include "win/windef.h"

// The result: everything is allocated zero-filled and belongs to it until
// AdcCtl_DelInfo.
struct AdcInfo {
  AdcItem *address;  // network address (setting 8209); none on the local road
  DWORD sheetCount;
  AdcItem *sheetItems;
  DWORD trayCount;   // six per device tray
  AdcItem *trayItems;
  DWORD storedCount;
  AdcItem *storedItems;
};

// userSizes: userCount triples {paper code, width, length} in 0.1 mm.
int AdcCtl_GetInfo(HWND window, HANDLE printer, PFINFO f, LPCWSTR port, LPCWSTR model, WORD userCount,
                   const WORD *userSizes, AdcInfo **out);
int AdcCtl_DelInfo(AdcInfo *info);
// out holds 256 characters.
int AdcCtl_GetDeviceIPAddress(HWND window, PFINFO f, LPCWSTR port, LPCWSTR model, LPCWSTR stored, LPWSTR out);
// 1 when the printer is on a local bidirectional port.
int ladc_CheckLocalPort(HANDLE printer, LPCWSTR port);
// Opens the device's own web page (or the model's local status viewer):
// 1 when it was started.
int uiAdcDsp_DispEWSWindow(MsgInfo *ctx);
int uiAdcDsp_GetUserDefSizeData(WORD *index, void *printerData, WORD *code, WORD *width, WORD *length,
                                LPCWSTR *name);
int uiAdcDsp_GetPaperTypeNameFuncId(WORD type, WORD *setting);
const char16_t *adc_MediaTypeName(LONG code);
// The monitor's tray list: 1 with its count and count x 8 fields; 0 when it
// is absent or shorter than its count says.
int adc_ParseInputTray(const BYTE *raw, DWORD size, DWORD *count, std::vector<DWORD> *fields);
// One tray-list attribute of the local road ("NumberOfInputTray",
// "InputTrayIndex", ...) answered from the list's bytes.
int adc_TrayListValue(const BYTE *raw, DWORD size, WORD kind, LPCWSTR name, DWORD index, LONG *number,
                      std::u16string *text);
