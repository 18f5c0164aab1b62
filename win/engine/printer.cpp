// Printer access of a graphics driver: everything goes to the host spooler
// through the printer handle the driver got at DrvEnablePDEV.
#include "eng.h"
#include "win/windows.h"
#include "win/winspool.h"

// The written count is cleared before the checks, so a refused call reports zero bytes. The count
// pointer is required, and a null buffer is accepted only with a length of zero. A null handle
// decides the error code even when other arguments are bad too.
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  if (!hPrinter || !pcWritten || (!pBuf && cbBuf)) {
    SetLastError(!hPrinter ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

// Follows the spooler's sizing pattern: with too small a buffer the call fails and pcbNeeded tells
// how many bytes to bring.
BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetPrinterW(hPrinter, dwLevel, pPrinter, cbBuf, pcbNeeded);
}

// The result is an error code, not a BOOL, so ERROR_SUCCESS, which is zero, means that it worked.
DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                        LPDWORD pcbNeeded) {
  return GetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD EngSetPrinterData(HANDLE hPrinter, LPWSTR pValueName, DWORD dwType, LPBYTE lpbPrinterData,
                        DWORD cjPrinterData) {
  return SetPrinterDataW(hPrinter, pValueName, dwType, lpbPrinterData, cjPrinterData);
}

BOOL EngGetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD dwLevel, BYTE *lpbDrvInfo, DWORD cbBuf,
                         DWORD *pcbNeeded) {
  return GetPrinterDriverW(hPrinter, pEnvironment, dwLevel, lpbDrvInfo, cbBuf, pcbNeeded);
}

BOOL EngGetForm(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetFormW(hPrinter, pFormName, Level, pForm, cbBuf, pcbNeeded);
}

BOOL EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumFormsW(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}

// The result points into the string held by the device, so the caller must not free it or use it
// once the device is gone. The error tells an unknown device handle from a device that has no file
// name.
LPWSTR EngGetPrinterDataFileName(HDEV hdev) {
  eng::Device *d = eng::As<eng::Device>(hdev, eng::Kind::Device);
  if (!d || d->dataFile.empty()) {
    SetLastError(d ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return d->dataFile.data();
}

LPWSTR EngGetDriverName(HDEV hdev) {
  eng::Device *d = eng::As<eng::Device>(hdev, eng::Kind::Device);
  if (!d || d->driverFile.empty()) {
    SetLastError(d ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return d->driverFile.data();
}

// A surface that is unknown or not yet associated with a device counts as not aborted.
BOOL EngCheckAbort(SURFOBJ *pso) {
  eng::Surface *s = eng::SurfaceFromObj(pso);
  return s && s->dev && s->dev->aborted;
}
