// Printer device contexts: the printer opened for the DC's life, its
// configuration DLL loaded and told of each step through DrvDocumentEvent
// at the points Windows tells it, and the device side behind the host's
// table (hostgdi.h).
//
// A printer DC's life:
//   CreateDCW   CREATEDCPRE (DEVMODE for the device out), Enable, CREATEDCPOST
//   ResetDCW    RESETDCPRE, Reset, RESETDCPOST
//   StartDocW   STARTDOC, StartDoc, STARTDOCPOST (a failure aborts the job)
//   StartPage   STARTPAGE, StartPage
//   EndPage     ENDPAGE, EndPage
//   EndDoc      ENDDOC, EndDoc, ENDDOCPOST
//   AbortDoc    ABORTDOC, EndDoc(aborted)
//   DeleteDC    (AbortDoc while a job is open), Disable, DELETEDC
// The pre and post events of create and reset pass the address of the
// DEVMODE pointer that the pre event handed out, so the DLL frees its own.
//
// Invariants:
//  1. A DC's state is reached through a shared pointer taken under the GDI
//     lock; no call into the DLL or the device is made with the lock held.
//  2. inDoc is true from a successful StartDocW to EndDoc or AbortDoc.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "gdiobj.h"
#include "win/host.h"
#include "win/hostgdi.h"
#include "win/windows.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace gdi {

struct PrinterDC {
  HANDLE printer = nullptr;
  HMODULE ui = nullptr;
  PFN_DRVDOCUMENTEVENT event = nullptr;
  HOST_PRINTER_DEVICE dev{};
  void *pdev = nullptr;
  bool inDoc = false;
  bool inPage = false;
};

namespace {

std::mutex g_devLock;
HOST_PRINTER_DEVICE g_dev{};
bool g_devSet = false;

int Event(PrinterDC &p, HDC hdc, int code, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out) {
  if (!p.event) return DOCUMENTEVENT_UNSUPPORTED;
  return p.event(p.printer, hdc, code, cbIn, in, cbOut, out);
}

std::shared_ptr<PrinterDC> Find(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return nullptr;
  if (!dc->printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc->printer;
}

// The configuration DLL and its event entry; a driver without one gets no
// events, as on Windows.
void BindConfigDll(PrinterDC &p) {
  // Asked at every DC: a record of the usual size is read in one call.
  alignas(DRIVER_INFO_2W) BYTE local[2048];
  std::unique_ptr<BYTE[]> large;
  BYTE *buf = local;
  DWORD needed = 0;
  if (!GetPrinterDriverW(p.printer, nullptr, 2, local, sizeof local, &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= sizeof local) return;
    large.reset(new BYTE[needed]());
    buf = large.get();
    if (!GetPrinterDriverW(p.printer, nullptr, 2, buf, needed, &needed)) return;
  }
  auto *di = reinterpret_cast<DRIVER_INFO_2W *>(buf);
  if (!di->pConfigFile || !di->pConfigFile[0]) return;
  p.ui = LoadLibraryW(di->pConfigFile);
  if (!p.ui) return;
  p.event = reinterpret_cast<PFN_DRVDOCUMENTEVENT>(GetProcAddress(p.ui, "DrvDocumentEvent"));
}

void Release(PrinterDC &p) {
  if (p.ui) FreeLibrary(p.ui);
  if (p.printer) ClosePrinter(p.printer);
  p.ui = nullptr;
  p.printer = nullptr;
  p.event = nullptr;
}

int AbortJob(PrinterDC &p, HDC hdc) {
  if (!p.inDoc) return SP_ERROR;
  Event(p, hdc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
  if (p.dev.EndDoc) p.dev.EndDoc(p.pdev, TRUE);
  p.inDoc = false;
  p.inPage = false;
  return 1;
}

}  // namespace

bool PageDevice(const PrinterDC &p, const HOST_PRINTER_DEVICE **dev, void **pdev) {
  if (!p.inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);  // drawing belongs on a page
    return false;
  }
  *dev = &p.dev;
  *pdev = p.pdev;
  return true;
}

bool PrinterDeviceCaps(HDC hdc, int index, int *out) {
  std::shared_ptr<PrinterDC> p;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    DC *dc = GetAs<DC>(hdc, kDC);
    if (!dc || !dc->printer) return false;
    p = dc->printer;
  }
  if (!p->dev.DeviceCaps || !p->pdev) {
    HostStub("GetDeviceCaps: the printer's device answers no capabilities");
    *out = 0;
    return true;
  }
  *out = p->dev.DeviceCaps(p->pdev, index);
  return true;
}

BOOL DeletePrinterDC(HDC hdc) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return FALSE;
  if (p->inDoc) AbortJob(*p, hdc);
  if (p->dev.Disable && p->pdev) p->dev.Disable(p->pdev);
  p->pdev = nullptr;
  Event(*p, hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Remove(hdc);
  }
  Release(*p);
  return TRUE;
}

}  // namespace gdi

using namespace gdi;

extern "C" {

void HostGdiSetPrinterDevice(const HOST_PRINTER_DEVICE *device) {
  std::lock_guard<std::mutex> g(g_devLock);
  g_devSet = device != nullptr;
  g_dev = device ? *device : HOST_PRINTER_DEVICE{};
}

HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm) {
  if (!pwszDevice || !pwszDevice[0]) {
    // Display DCs are not part of this host.
    HostStub("CreateDCW(display)");
    return nullptr;
  }
  auto p = std::make_shared<PrinterDC>();
  {
    std::lock_guard<std::mutex> g(g_devLock);
    if (!g_devSet || !g_dev.Enable) {
      HostStub("CreateDCW: no printer device installed");
      return nullptr;
    }
    p->dev = g_dev;
  }
  if (!OpenPrinterW(const_cast<LPWSTR>(pwszDevice), &p->printer, nullptr)) return nullptr;
  BindConfigDll(*p);

  DOCEVENT_CREATEDCPRE pre{const_cast<LPWSTR>(pwszDriver), const_cast<LPWSTR>(pwszDevice),
                           const_cast<PDEVMODEW>(pdm), FALSE};
  PDEVMODEW handed = nullptr;
  if (Event(*p, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed, &handed) ==
      DOCUMENTEVENT_FAILURE) {
    Release(*p);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DEVMODEW *use = handed ? handed : pdm;
  BOOL enabled = p->dev.Enable(p->dev.context, p->printer, pwszDevice, use, &p->pdev);
  HDC h = nullptr;
  if (enabled) {
    auto dc = std::make_unique<DC>();
    dc->printer = p;
    dc->palette = DefaultPalette();
    h = static_cast<HDC>(Insert(std::move(dc)));
  }
  Event(*p, h, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
  if (!h) {
    if (enabled && p->dev.Disable) p->dev.Disable(p->pdev);
    Event(*p, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    Release(*p);
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return h;
}

HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW *lpdm) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return nullptr;
  if (p->inDoc) {
    // Windows refuses a reset inside a page only; between pages it is the
    // way to change settings, so only a page in progress is refused.
    if (p->inPage) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  PDEVMODEW in = const_cast<PDEVMODEW>(lpdm);
  PDEVMODEW handed = nullptr;
  if (Event(*p, hdc, DOCUMENTEVENT_RESETDCPRE, sizeof in, &in, sizeof handed, &handed) == DOCUMENTEVENT_FAILURE)
    return nullptr;
  const DEVMODEW *use = handed ? handed : lpdm;
  BOOL ok = !p->dev.Reset || p->dev.Reset(p->pdev, use);
  int post = Event(*p, hdc, DOCUMENTEVENT_RESETDCPOST, sizeof handed, &handed, 0, nullptr);
  if (!ok || post == DOCUMENTEVENT_FAILURE) return nullptr;
  return hdc;
}

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return 0;
  if (cjInput < 0 || cjOutput < 0 || (cjInput && !lpInData) || (cjOutput && !lpOutData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!p->dev.Escape) return 0;
  return p->dev.Escape(p->pdev, iEscape, cjInput, lpInData, cjOutput, lpOutData);
}

int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return SP_ERROR;
  if (p->inDoc || !lpdi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (Event(*p, hdc, DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW), const_cast<DOCINFOW *>(lpdi), 0, nullptr) ==
      DOCUMENTEVENT_FAILURE)
    return SP_ERROR;
  DWORD job = p->dev.StartDoc ? p->dev.StartDoc(p->pdev, lpdi) : 0;
  if (!job) return SP_ERROR;
  p->inDoc = true;
  if (Event(*p, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    AbortJob(*p, hdc);
    return SP_ERROR;
  }
  return static_cast<int>(job);
}

int WINAPI StartPage(HDC hdc) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return SP_ERROR;
  if (!p->inDoc || p->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (Event(*p, hdc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  if (p->dev.StartPage && !p->dev.StartPage(p->pdev)) return SP_ERROR;
  p->inPage = true;
  return 1;
}

int WINAPI EndPage(HDC hdc) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return SP_ERROR;
  if (!p->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The DLL draws its overlays on the page before the device ends it.
  int ev = Event(*p, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
  p->inPage = false;
  BOOL ok = !p->dev.EndPage || p->dev.EndPage(p->pdev);
  return ev == DOCUMENTEVENT_FAILURE || !ok ? SP_ERROR : 1;
}

int WINAPI EndDoc(HDC hdc) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return SP_ERROR;
  if (!p->inDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (p->inPage) EndPage(hdc);
  int ev = Event(*p, hdc, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
  BOOL ok = !p->dev.EndDoc || p->dev.EndDoc(p->pdev, FALSE);
  p->inDoc = false;
  Event(*p, hdc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
  return ev == DOCUMENTEVENT_FAILURE || !ok ? SP_ERROR : 1;
}

int WINAPI AbortDoc(HDC hdc) {
  std::shared_ptr<PrinterDC> p = Find(hdc);
  if (!p) return SP_ERROR;
  if (!p->inDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  return AbortJob(*p, hdc);
}

}  // extern "C"
