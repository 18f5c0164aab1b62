// The common property-sheet UI: asks the driver's callback to initialise
// (it adds its pages through the sheet's function), for the sheet's header,
// shows the pages as one property sheet, hands each SET_RESULT a page sends
// back to the callback, and ends with DESTROY.
//
// The sheet handle given to the driver is a record with a signature; a
// stale or foreign handle gets ERROR_INVALID_HANDLE.
#include <cstdint>
#include <vector>

#include "win/compstui.h"
#include "win/host.h"
#include "win/prsht.h"
#include "win/windows.h"

namespace {

constexpr uint32_t kSheetSig = 0x49555043;  // "CPUI"

struct CpsSheet {
  uint32_t sig = kSheetSig;
  PFNPROPSHEETUI callback = nullptr;
  PROPSHEETUI_INFO *info = nullptr;
  std::vector<HPROPSHEETPAGE> pages;
  bool inInit = false;
};

CpsSheet *SheetOf(HANDLE h) {
  auto *s = static_cast<CpsSheet *>(h);
  if (!s || s->sig != kSheetSig) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return s;
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  CpsSheet *s = SheetOf(hComPropSheet);
  if (!s) return 0;
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      // Pages join only while the sheet is being built.
      if (!page || !s->inInit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      s->pages.push_back(page);
      return static_cast<LONG_PTR>(s->pages.size());  // the page's handle: its number
    }
    case CPSFUNC_GET_PAGECOUNT:
      return static_cast<LONG_PTR>(s->pages.size());
    case CPSFUNC_SET_RESULT: {
      if (lParam1 <= 0 || static_cast<size_t>(lParam1) > s->pages.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      SETRESULT_INFO sr{};
      sr.cbSize = sizeof sr;
      sr.hSetResult = reinterpret_cast<HANDLE>(lParam1);
      sr.Result = lParam2;
      s->info->Reason = PROPSHEETUI_REASON_SET_RESULT;
      LONG r = s->callback(s->info, reinterpret_cast<LPARAM>(&sr));
      return r > 0 ? 1 : 0;
    }
    default:
      HostStub("CommonPropertySheetUI function");
      return 0;
  }
}

}  // namespace

extern "C" DRVEXPORT LONG WINAPI CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD pResult) {
  if (pResult) *pResult = CPSUI_CANCEL;
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  CpsSheet sheet;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.hComPropSheet = &sheet;
  info.pfnComPropSheet = ComPropSheet;
  info.lParamInit = lParam;
  sheet.callback = callback;
  sheet.info = &info;

  info.Reason = PROPSHEETUI_REASON_INIT;
  sheet.inInit = true;
  LONG r = callback(&info, lParam);
  sheet.inInit = false;
  if (r <= 0) {
    // The callback has cleaned up after itself; pages it added are ours.
    for (HPROPSHEETPAGE p : sheet.pages) DestroyPropertySheetPage(p);
    sheet.sig = 0;
    return ERR_CPSUI_GETLASTERROR;
  }

  PROPSHEETUI_INFO_HEADER hdr{};
  hdr.cbSize = sizeof hdr;
  hdr.hWndParent = owner;
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  LONG result = -1;
  if (callback(&info, reinterpret_cast<LPARAM>(&hdr)) > 0 && !sheet.pages.empty()) {
    PROPSHEETHEADERW psh{};
    psh.dwSize = sizeof psh;
    psh.dwFlags = (hdr.Flags & PSUIHDRF_NOAPPLYNOW ? PSH_NOAPPLYNOW : 0) |
                  (hdr.Flags & PSUIHDRF_PROPTITLE ? PSH_PROPTITLE : 0);
    psh.hwndParent = owner;
    psh.hInstance = hdr.hInst;
    psh.pszCaption = hdr.pTitle;
    psh.nPages = static_cast<UINT>(sheet.pages.size());
    psh.phpage = sheet.pages.data();
    INT_PTR shown = PropertySheetW(&psh);
    // PropertySheetW has destroyed the pages, whatever its answer.
    sheet.pages.clear();
    if (shown >= 0) result = info.Result == CPSUI_OK ? CPSUI_OK : CPSUI_CANCEL;
  } else {
    for (HPROPSHEETPAGE p : sheet.pages) DestroyPropertySheetPage(p);
    sheet.pages.clear();
  }
  if (pResult && result >= 0) *pResult = static_cast<DWORD>(info.Result);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  callback(&info, 0);
  sheet.sig = 0;
  return result;
}
