// DocumentPropertiesW, AdvancedDocumentPropertiesW and PrinterPropertiesW:
// the spooler loads the printer's user-interface DLL (the driver's
// configuration file), calls its entry point and frees the DLL again.
#include <memory>
#include <string>

#include "win/host.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// The printer's handle, opened by name when the caller gave none.
struct PrinterRef {
  // Still null after construction when the caller gave neither handle nor name, or when the open
  // failed; callers test it before going on.
  HANDLE handle = nullptr;
  // True only for a handle opened here, so that a handle of the caller's is never closed.
  bool owned = false;
  PrinterRef(HANDLE h, LPWSTR name) : handle(h) {
    if (!handle && name && OpenPrinterW(name, &handle, nullptr)) owned = true;
  }
  ~PrinterRef() {
    if (owned) ClosePrinter(handle);
  }
};

// The UI DLL the printer's driver names, loaded for one call.
struct UiDll {
  HMODULE module = nullptr;
  explicit UiDll(HANDLE printer) {
    DWORD needed = 0;
    // This call has no buffer and asks for the size alone; its failure is expected, and only a
    // size of 0 ends the attempt.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (!needed) return;  // GetPrinterDriverW set the error
    std::unique_ptr<BYTE[]> buf(new BYTE[needed]());
    if (!GetPrinterDriverW(printer, nullptr, 2, buf.get(), needed, &needed)) return;
    auto *di = reinterpret_cast<DRIVER_INFO_2W *>(buf.get());
    if (!di->pConfigFile || !di->pConfigFile[0]) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return;
    }
    module = LoadLibraryW(di->pConfigFile);
  }
  ~UiDll() {
    if (module) FreeLibrary(module);
  }
  template <typename Fn>
  Fn Entry(const char *name) const {
    // The error that kept the DLL from loading is left as it is, not replaced by
    // ERROR_PROC_NOT_FOUND.
    if (!module) return nullptr;
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
    if (!fn) SetLastError(ERROR_PROC_NOT_FOUND);
    return fn;
  }
};

// GetProcAddress checks no signature: these types must match what the driver's DLL exports.
typedef LONG(WINAPI *PFN_DOCPROPS)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
typedef LONG(WINAPI *PFN_ADVDOCPROPS)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW);
typedef BOOL(WINAPI *PFN_PRNPROPS)(HWND, HANDLE);

}  // namespace

LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
  PrinterRef printer(hPrinter, pDeviceName);
  if (!printer.handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // Declared after the printer, so destroyed before it: the DLL is freed while a printer handle
  // opened here is still open.
  UiDll dll(printer.handle);
  auto fn = dll.Entry<PFN_DOCPROPS>("DrvDocumentProperties");
  if (!fn) return -1;
  return fn(hWnd, printer.handle, pDeviceName, pDevModeOutput, pDevModeInput, fMode);
}

LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                        PDEVMODEW pDevModeInput) {
  PrinterRef printer(hPrinter, pDeviceName);
  if (!printer.handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  UiDll dll(printer.handle);
  auto fn = dll.Entry<PFN_ADVDOCPROPS>("DrvAdvancedDocumentProperties");
  // Failure is 0 here, where DocumentPropertiesW answers -1.
  if (!fn) return 0;
  return fn(hWnd, printer.handle, pDeviceName, pDevModeOutput, pDevModeInput);
}

BOOL WINAPI PrinterPropertiesW(HWND hWnd, HANDLE hPrinter) {
  // No name comes with this call, so there is nothing to open a printer by; the handle stays the
  // caller's.
  if (!hPrinter) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  UiDll dll(hPrinter);
  auto fn = dll.Entry<PFN_PRNPROPS>("PrinterProperties");
  if (!fn) return FALSE;
  return fn(hWnd, hPrinter);
}
