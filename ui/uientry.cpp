// The user-interface DLL's front door: process attach and detach, the
// document-properties calls with and without a sheet, the property-sheet
// callbacks of the common UI and what they store on OK, the legacy
// printer-properties call, DEVMODE conversion and the job acceptance test.
#include <stdarg.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "core/logout.h"
#include "core/nondev.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "core/tempfile.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ui/fav/fav.h"
#include "ui/fw/uifw.h"
#include "ui/uihost.h"
#include "win/commctrl.h"
#include "win/prsht.h"
#include "win/host.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// The bit passed both to the registry check and, when that reports a problem, to the call that
// writes the value again, so the two must stay the same.
constexpr DWORD kEnvCheckSpoolDll = 8;
// Set by the first registry check in this process and never reset. It belongs to the process and
// not to a printer, so a check for one printer also satisfies later non-forced calls for another.
bool bCheckedReg = false;

// The size of a caller's block that the host can measure (one from
// GlobalAlloc or LocalAlloc, or from the process heap); 0 when the address
// is none of those, and the caller's word on its size stands.
DWORD CallerBlockSize(const void *p) {
  // Both size probes may set the thread's last error. It is saved here and restored below, so
  // measuring a block leaves no trace for the caller.
  DWORD saved = GetLastError();
  SIZE_T n = kvLib_GetGlobalSize(reinterpret_cast<HGLOBAL>(const_cast<void *>(p)));
  if (!n) {
    SIZE_T h = HeapSize(GetProcessHeap(), 0, p);
    // HeapSize reports failure as SIZE_T(-1). That has to become 0 here, or the clamp below would
    // turn it into a huge measured size.
    n = h == SIZE_T(-1) ? 0 : h;
  }
  SetLastError(saved);
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(n);
}

// How much of the driver's DEVMODE goes into a caller's block: all of it,
// the public part alone for a measured block too small for the whole, or 0
// for one too small even for that (it is refused, never overrun).
DWORD OutputCopySize(const void *out) {
  DWORD room = CallerBlockSize(out);
  // A room of 0 means the block could not be measured, not that it is empty, so the full size is
  // used. A measured block one byte short of VRD_DEVMODE_SIZE gets the public part only.
  if (!room || room >= VRD_DEVMODE_SIZE) return VRD_DEVMODE_SIZE;
  return room >= VRD_PUBLIC_SIZE ? VRD_PUBLIC_SIZE : 0;
}

// Used after a public-only copy: the copied header still states the driver's private size, and a
// reader trusting it would run past the bytes that were written. Going through memcpy means the
// block need not be aligned.
void SetDriverExtraZero(void *dm) {
  WORD zero = 0;
  memcpy(static_cast<BYTE *>(dm) + offsetof(DEVMODEW, dmDriverExtra), &zero, 2);
}

// Reads the private size from a caller's DEVMODE by memcpy, so alignment does not matter. The
// pointer must not be null; the caller here tests that first.
WORD DriverExtraOf(const void *dm) {
  WORD v;
  memcpy(&v, static_cast<const BYTE *>(dm) + offsetof(DEVMODEW, dmDriverExtra), 2);
  return v;
}

}  // namespace

// Sheets pass TRUE and check each time they open; the sheetless path passes FALSE and checks only
// if nothing in this process has done so yet. A forced check sets the flag too, so a sheetless
// call after a sheet skips it.
void uiCheckRegistryOnce(HANDLE printer, BOOL always) {
  if (!always && bCheckedReg) return;
  bCheckedReg = true;
  // 8: the spool side's value is missing (the user was warned); write it again.
  if (CheckRegistryData(printer, resource_get_hInstance(), kEnvCheckSpoolDll, nullptr) != 0)
    ValidateRegistryData(printer, kEnvCheckSpoolDll);
}

namespace {

// The common controls call this when a page is created or released. The nonzero return lets
// creation go on; returning 0 at creation would stop the page from appearing.
UINT CALLBACK PrnPropSheetPageProc(HWND, UINT, LPPROPSHEETPAGEW) { return 1; }

// The pages of a sheet made from its window table and added to the common
// UI's sheet; then the UI document and the whole-settings check. 1 built,
// -1 failed (the root data stay the caller's to free).
LONG BuildPages(int kind, UiLParam *root) {
  UiData *ui = root->ui;
  // The capabilities and the default unit are set up before the window table is made. Nothing has
  // been allocated in this function yet, so a plain return is enough.
  if (!uiData_InitDDDCapabilities(ui) || !uiData_InitDefaultUnit(ui)) return -1;
  DWORD count = 0;
  const uiWndInfo **wnd = uiTabDef_AllocWndInfoTbl(kind, ui, &count, 0);
  if (!wnd) return -1;
  LONG result = -1;
  bool added = false;
  if (uiTabDef_MakeWndInfoTbl(kind, ui, wnd, 0)) {
    DWORD n = 0;
    PROPSHEETPAGEW *psp = ui_PropSheetInit(wnd, ui, count, &n);
    auto *handles = psp && n ? static_cast<LONG_PTR *>(calloc(n, sizeof(LONG_PTR))) : nullptr;
    if (handles) {
      // The new array replaces an earlier one, and the count restarts at 0. It grows only after
      // the common UI accepts a page, so if the third of five pages is refused, pageCount is 2 and
      // the remaining slots stay zero.
      free(ui->pages);
      ui->pages = handles;
      ui->pageCount = 0;
      auto fn = reinterpret_cast<PFNCOMPROPSHEET>(ui->cpsCallback);
      added = fn != nullptr;
      for (DWORD i = 0; added && i < n; ++i) {
        PROPSHEETPAGEW &p = psp[i];
        p.dwSize = sizeof(PROPSHEETPAGEW);
        // Without this flag the pfnCallback set below would be ignored.
        p.dwFlags |= PSP_USECALLBACK;
        p.hInstance = resource_get_hInstance();
        // Each page carries the same root pointer, so the root must outlive the pages. It is
        // therefore released at the DESTROY reason and not when the result is set.
        p.lParam = reinterpret_cast<LPARAM>(root);
        p.pfnCallback = PrnPropSheetPageProc;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&p);
        LONG_PTR h = page ? fn(ui->cpsSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(page), 0) : 0;
        if (!h) {
          // A page the sheet did not take is still ours.
          if (page) DestroyPropertySheetPage(page);
          added = false;
          break;
        }
        ui->pages[ui->pageCount++] = h;
      }
    }
    free(psp);
    // Reached with added true only if all n pages were accepted. The UI document is made after
    // that, and the settings check comes last because it needs the paper size unit read just
    // before it.
    if (added) {
      uiData_SetHelpFileName(ui, nullptr);
      bool doc = uiData_CreateDrvUiDoc(ui, wnd, count) == 1;
      DWORD unit[2] = {0, 0};
      if (doc && uiCom_GetPaperSizeUnit(ui, unit)) {
        // The check fills the sheet's own constMessages through this pointer, so the messages
        // survive this function and can be shown later.
        auto **queue = reinterpret_cast<UiConstQueue **>(&ui->constMessages);
        // Document sheets (kind bit 0) also check their user-defined papers.
        BOOL userPaper = (ui->sheetKind & 1) ? TRUE : FALSE;
        if (uiComAllConstCheckCreate(resource_get_hInstance(), ui->printer, ui->model, root->current.devmode,
                                     root->current.printerData, 1, 3, userPaper, 711, unit, queue))
          result = 1;
      }
    }
  }
  // The UI document keeps its own copy of the control descriptions.
  free(wnd);
  return result;
}

}  // namespace

extern "C" {

// The log is opened before anything else on attach and closed last on detach, so the trace calls
// in between have a log to write to. Thread notifications fall through both branches, and the
// function reports success for each reason.
BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    Logout_OpenFile();
    Logout_InDDIFunctionTraceLog(u"DllInitialize_ATTACH");
    resource_startToUse(module, nullptr);
    ddm_AccessInit(module);
    SetSystemTrueTypeFontFamilyList();
    Logout_OutDDIFunctionTraceLog(u"DllInitialize_ATTACH");
  } else if (reason == DLL_PROCESS_DETACH) {
    Logout_InDDIFunctionTraceLog(u"DllInitialize_DETACH");
    resource_finishToUse();
    ddm_AccessEnd();
    Logout_OutDDIFunctionTraceLog(u"DllInitialize_DETACH");
    Logout_CloseFile();
  }
  return TRUE;
}

// Builds the printer's settings in a local buffer, merges the caller's DEVMODE into them and
// copies the result out. It returns the DEVMODE size for a size query, 1 when settings were
// written and -1 on failure. The printer model opened here is closed on each path after the open.
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER h) {
  h->cbOut = VRD_DEVMODE_SIZE;
  // A size query ends here, before the printer is opened. Mode 0 counts as one even if an output
  // block was given.
  if (h->fMode == 0 || !h->pdmOut) return VRD_DEVMODE_SIZE;
  if (!(h->fMode & (DM_UPDATE | DM_COPY))) return -1;
  PFINFO f = cddd_Open(h->hPrinter);
  if (!f) return -1;
  LONG result = -1;
  // The working buffer has VRD_FULL_SIZE bytes because it also holds the non-device data; at most
  // VRD_DEVMODE_SIZE of them go to the caller.
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0), pd(DDM_PRINTERDATA_SIZE, 0);
  DWORD size = VRD_FULL_SIZE;
  int converted = 0;
  PRINTER_INFO_2W *info = wNTc_MakeEnvironment(h->hPrinter, f, dm.data(), &size, &converted);
  if (info) {
    GlobalFree(info);
    pd_GetPrinterData(h->hPrinter, pd.data(), f);  // a failed read keeps zeros
    bool merged = true;
    bool inOurs = h->pdmIn && cdm_IsDevmode(f, h->pdmIn, nullptr);
    // Input is merged only if the driver recognises it and user defaults were not asked for.
    // Otherwise it is ignored and merged stays true, so the caller still gets the printer's own
    // settings; only a merge that was tried and failed ends in -1.
    if (h->pdmIn && !(h->fMode & DM_USER_DEFAULT) && inOurs)
      merged = cdm_ModifyDevmode(f, dm.data(), h->pdmIn, pd.data(), h->hPrinter, 2) == 1;
    if (merged) {
      DWORD copy = OutputCopySize(h->pdmOut);
      // An application that gave a public DEVMODE only gets one back.
      if (copy == VRD_DEVMODE_SIZE && !CallerBlockSize(h->pdmOut) && h->pdmIn && DriverExtraOf(h->pdmIn) == 0 &&
          cdmCheckData(f, 4, h->pdmIn, nullptr, CDM_MODE_CHECK))
        copy = VRD_PUBLIC_SIZE;
      if (copy) {
        memcpy(h->pdmOut, dm.data(), copy);
        if (copy < VRD_DEVMODE_SIZE) SetDriverExtraZero(h->pdmOut);
        result = 1;
      } else {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
      }
    }
  }
  cddd_Close(f);
  // Runs only once settings have been delivered, so size queries and failed calls do not use up
  // the one check per process.
  if (result == 1) uiCheckRegistryOnce(h->hPrinter, FALSE);
  return result;
}

// Loads the common property-sheet UI for the length of one call and frees it afterwards. If the
// library or its entry point is missing, the return is -1 and *result is left untouched, so
// callers set it to 0 first.
LONG CallCompstui(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD *result) {
  HMODULE m = LoadLibraryW(u"compstui.dll");
  if (!m) return -1;
  auto fn = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(GetProcAddress(m, "CommonPropertySheetUIW"));
  LONG r = fn ? fn(owner, callback, lParam, result) : -1;
  FreeLibrary(m);
  return r;
}

// Both document-properties entry points come through here. DM_PROMPT decides between a sheet and
// the silent path, and both read the same header.
static LONG PsDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                 DWORD mode) {
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = 28;  // the size the interface has always carried
  h.hPrinter = printer;
  h.pszPrinterName = device;
  h.pdmIn = in;
  h.pdmOut = out;
  h.fMode = mode;
  if (mode & DM_PROMPT) {
    DWORD result = 0;
    // The header lives on this stack frame. Its address comes back to the sheet callback as
    // lParamInit, which works because the call returns only after the sheet has closed.
    LONG r = CallCompstui(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&h), &result);
    return r;
  }
  return SimpleDocumentProperties(&h);
}

// A size query returns the size unmapped. Other results are mapped: positive becomes IDOK (1), 0
// becomes IDCANCEL (2), and a negative error passes through.
LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                  DWORD mode) {
  Logout_InDDIFunctionTraceLog(u"DrvDocumentProperties");
  LONG r;
  if (mode == 0 || !out) {
    r = VRD_DEVMODE_SIZE;
  } else {
    r = PsDocumentProperties(window, printer, device, out, in, mode);
    r = r > 0 ? IDOK : r == 0 ? IDCANCEL : r;
  }
  Logout_OutDDIFunctionTraceLog(u"DrvDocumentProperties RetValue = %ld", r);
  return r;
}

LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out,
                                          PDEVMODEW in) {
  Logout_InDDIFunctionTraceLog(u"DrvAdvancedDocumentProperties");
  // This entry point has no mode argument, so it sets one: show the sheet, copy the result out,
  // and mark the call as advanced.
  LONG r = !out ? static_cast<LONG>(VRD_DEVMODE_SIZE)
                : PsDocumentProperties(window, printer, device, out, in, DM_PROMPT | DM_COPY | DM_ADVANCED);
  Logout_OutDDIFunctionTraceLog(u"DrvAdvancedDocumentProperties RetValue = %ld", r);
  // The caller sees only 1 or 0, so an error of -1 becomes 0. The log line above records the value
  // before this mapping.
  return r > 0 ? 1 : 0;
}

// Stores the sheet's current settings when it closes with OK: into the caller's block, into the
// non-device data store and into the user's setting information. Returns 1, or -1 if the output
// block is missing or too small or the printer cannot be opened again.
static LONG StoreDocumentResult(PPROPSHEETUI_INFO info, PDOCUMENTPROPERTYHEADER h, UiLParam *root) {
  SettingData &s = root->current;
  if (!h->pdmOut) return -1;
  DWORD copy = OutputCopySize(h->pdmOut);
  if (!copy) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return -1;
  }
  // This copy does not yet have the values that are set in s.devmode further down, so the block is
  // written once more at the end.
  memcpy(h->pdmOut, s.devmode, copy);
  if (copy < VRD_DEVMODE_SIZE) SetDriverExtraZero(h->pdmOut);
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(h->hPrinter, 2));
  if (!pi) return -1;
  bool userDefault = (h->fMode & DM_USER_DEFAULT) != 0;
  // Storing user defaults asks for full access to the printer. A document sheet passes no defaults
  // structure at all, so it opens with the spooler's default access.
  PRINTER_DEFAULTSW pdef{nullptr, nullptr, static_cast<ACCESS_MASK>(userDefault ? PRINTER_ALL_ACCESS : 0)};
  HANDLE printer = nullptr;
  BOOL opened = OpenPrinterW(pi->pPrinterName, &printer, userDefault ? &pdef : nullptr);
  // The printer name points into this block, so it can be freed only after OpenPrinterW has used
  // it.
  GlobalFree(pi);
  if (!opened) return -1;

  WCHAR path[MAX_PATH] = {};
  BYTE flag;
  bool haveFile = false;
  if (userDefault) {
    flag = 0;
  } else {
    // A document sheet reuses the temporary file named in its settings if that file is acceptable;
    // otherwise the path is cleared and a new file is made. User defaults take neither step and
    // are saved with no file path.
    uiGetDocPropPath(s.devmode, path);
    // A name the driver did not make is never written to: only its own
    // listed temporary files take the document's data.
    if (path[0] && !nonDev_IsDocPropFileUsable(path)) path[0] = 0;
    if (!path[0] && nonDev_MakeDocPropFile(path)) {
      LPCWSTR p = path;
      // Records the new file's path in the settings, so that the DEVMODE handed back leads to the
      // data saved below. The size is in bytes and includes the terminator: a path of 10
      // characters gives (10 + 1) * 2 = 22.
      ddm_SetValue(0x0176, s.devmode, nullptr, DDM_TYPE_STRING,
                   static_cast<DWORD>((std::char_traits<char16_t>::length(path) + 1) * 2), &p);
    }
    haveFile = path[0] != 0;
    flag = 1;
  }
  ddm_SetValue(0x01B7, s.devmode, nullptr, DDM_TYPE_BYTE, 1, &flag);
  // Saves the non-device part, which lies in the internal buffer from VRD_NONDEV_OFFSET, together
  // with the SWB block. This must follow the two value changes above and needs the printer handle
  // still open.
  nonDev_SaveNonDevDat(printer, haveFile ? path : nullptr, nullptr, 0, s.devmode + VRD_NONDEV_OFFSET, s.swb,
                       s.swbSize);
  // Ties the temporary file to the sheet's top window; this is done only when a file is really in
  // use.
  if (haveFile) RegFile_SetTmpFile(root->topWindow, path);
  BYTE usi[USI_SIZE];
  if (GetCurrentUserSettingInfo(printer, s.printerData, usi)) SaveCurrentUserSettingInfo(printer, usi, 2);
  ClosePrinter(printer);
  // Repeats the first copy, now with the path and flag set above. The same size is used, and the
  // private size must be zeroed again because this copy overwrites it.
  memcpy(h->pdmOut, s.devmode, copy);
  if (copy < VRD_DEVMODE_SIZE) SetDriverExtraZero(h->pdmOut);
  return 1;
}

// The sheet callback for documents. With no info block it works as a sheetless call, taking lParam
// as the header. Otherwise the shared procedure handles each reason, and its return of 0 for
// SET_RESULT is the signal to store the settings here.
LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  Logout_InDDIFunctionTraceLog(u"DrvDocumentPropertySheets");
  LONG r;
  if (!info) {
    r = lParam ? SimpleDocumentProperties(reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam)) : -1;
  } else if (!info->lParamInit) {
    r = -1;
  } else {
    auto *h = reinterpret_cast<PDOCUMENTPROPERTYHEADER>(info->lParamInit);
    r = CommonPropSheetProc(2, info, lParam, h);
    if (r == 0 && info->Reason == PROPSHEETUI_REASON_SET_RESULT) {
      auto *root = reinterpret_cast<UiLParam *>(info->UserData);
      auto *sr = reinterpret_cast<PSETRESULT_INFO>(lParam);
      if (!root || !sr) {
        // Closing without OK, or a mode asking for neither update nor copy, stores nothing. The
        // sheet's result is still passed on, and the callback reports success.
        r = -1;
      } else if (sr->Result != CPSUI_OK || !(h->fMode & (DM_UPDATE | DM_COPY))) {
        info->Result = static_cast<ULONG_PTR>(sr->Result);
        r = 1;
      } else {
        r = StoreDocumentResult(info, h, root);
        // The result is published only after the settings were stored; a failed store returns -1
        // and leaves info->Result as it was.
        if (r == 1) info->Result = static_cast<ULONG_PTR>(sr->Result);
      }
    }
  }
  Logout_OutDDIFunctionTraceLog(u"DrvDocumentPropertySheets RetValue = %ld", r);
  return r;
}

// The printer-properties counterpart of the document callback: it runs the shared procedure with
// kind 1. On SET_RESULT the changes are written through ntif_updateDeviceProperty, and the result
// is passed on only if that succeeds.
LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  Logout_InDDIFunctionTraceLog(u"DrvDevicePropertySheets");
  LONG r;
  if (!info || !info->lParamInit) {
    r = -1;
  } else {
    r = CommonPropSheetProc(1, info, lParam, reinterpret_cast<void *>(info->lParamInit));
    if (r == 0 && info->Reason == PROPSHEETUI_REASON_SET_RESULT) {
      auto *root = reinterpret_cast<UiLParam *>(info->UserData);
      auto *sr = reinterpret_cast<PSETRESULT_INFO>(lParam);
      if (root && sr && ntif_updateDeviceProperty(root)) {
        info->Result = static_cast<ULONG_PTR>(sr->Result);
        r = 1;
      } else {
        r = -1;
      }
    }
  }
  Logout_OutDDIFunctionTraceLog(u"DrvDevicePropertySheets RetValue = %ld", r);
  return r;
}

// Shared by both sheet callbacks; kind 2 is a document sheet and kind 1 a printer sheet, and it
// decides how header is read. INIT creates the root and leaves it in info->UserData, later reasons
// pick it up there, and DESTROY releases it. Returns 1 when handled, -1 on failure or an unknown
// reason, and 0 for SET_RESULT.
LONG CommonPropSheetProc(int kind, PPROPSHEETUI_INFO info, LPARAM lParam, void *header) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      UiLParam *root;
      HANDLE printer;
      DWORD mode = 0;
      if (kind == 2) {
        auto *h = static_cast<PDOCUMENTPROPERTYHEADER>(header);
        printer = h->hPrinter;
        mode = h->fMode;
        root = FillUiLParam(printer, h->pdmIn, mode);
      } else {
        printer = static_cast<PDEVICEPROPERTYHEADER>(header)->hPrinter;
        root = FillUiLParam(printer, nullptr, 0);
      }
      if (!root) return -1;
      uiCheckRegistryOnce(printer, TRUE);
      UiData *ui = root->ui;
      // FillUiLParam may already have opened the model; a second open would replace that handle
      // and lose it.
      if (!ui->model) ui->model = cddd_Open(printer);
      if (!ui->model) {
        destroyUiLParam(root);
        return -1;
      }
      // The callback, the sheet handle and the sheet kind must be set before BuildPages, which
      // adds the pages through the first two and picks its paper check by the third.
      ui->cpsCallback = reinterpret_cast<void *>(info->pfnComPropSheet);
      ui->cpsSheet = info->hComPropSheet;
      if (kind == 2) {
        ui->mayChange = (mode & DM_NOPERMISSION) ? 0 : 1;
        ui->sheetKind = (mode & DM_USER_DEFAULT) ? UI_SHEET_USERDEFAULT : UI_SHEET_DOCUMENT;
      } else {
        ui->sheetKind = UI_SHEET_PRINTER;
        ui->mayChange = (static_cast<PDEVICEPROPERTYHEADER>(header)->Flags & DPS_NOPERMISSION) ? 0 : 1;
      }
      LONG r = BuildPages(kind, root);
      if (r != 1) {
        // Pages the common UI already took are its own to destroy.
        destroyUiLParam(root);
        return r;
      }
      // The root is handed over only after the pages were built. On the failure paths above it has
      // been destroyed, and UserData never receives a pointer to it.
      info->UserData = reinterpret_cast<ULONG_PTR>(root);
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto *hdr = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      if (!hdr) return -1;
      // The sheet has no Apply button, and the common UI adds its "Properties" wording to the
      // title. The title string is the caller's own printer name, not a copy.
      hdr->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      hdr->pTitle = kind == 2 ? static_cast<PDOCUMENTPROPERTYHEADER>(header)->pszPrinterName
                              : static_cast<PDEVICEPROPERTYHEADER>(header)->pszPrinterName;
      hdr->hInst = resource_get_hInstance();
      hdr->IconID = 64082;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
      auto *root = reinterpret_cast<UiLParam *>(info->UserData);
      if (root && root->ui) {
        UiData *ui = root->ui;
        // Favourite 2 follows the settings the sheet last committed.
        DWORD applied = ui->fw ? ui->fw->applied : 0;
        // The selection is closed first because it reads the current settings and the framework's
        // applied value. The UI document, tooltips and bitmap layout follow while ui still exists;
        // the root that holds them all goes last.
        uiUedCloseUserSel(ui, root->current.devmode, root->current.printerData, applied);
        uiData_DestroyDrvUiDoc(ui);
        uiFreeToolTip(ui);
        uiBitmapLayoutTTDelete(ui);
      }
      destroyUiLParam(root);
      // Cleared so that no later call finds the freed root through UserData.
      info->UserData = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      // Storing differs between the two sheets, so 0 passes this reason back to the calling
      // callback, which does it.
      return 0;
    default:
      return -1;
  }
}

BOOL WINAPI PrinterProperties(HWND window, HANDLE printer) {
  Logout_InDDIFunctionTraceLog(u"PrinterProperties");
  // Whether the user may change the printer: probed by a write that stays.
  DWORD one = 1;
  DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(u"Permission"), REG_DWORD, reinterpret_cast<LPBYTE>(&one),
                             sizeof one);
  DEVICEPROPERTYHEADER h{};
  h.cbSize = 12;
  h.hPrinter = printer;
  // A refused write sets the no-permission flag. At INIT this turns into mayChange = 0, so the
  // sheet still opens but the user may not change the settings.
  h.Flags = rc == ERROR_SUCCESS ? 0 : DPS_NOPERMISSION;
  DWORD result = 0;
  LONG r = CallCompstui(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&h), &result);
  // Success needs both a positive return from the common UI and a nonzero sheet result.
  BOOL ok = r > 0 && result != 0;
  Logout_OutDDIFunctionTraceLog(u"PrinterProperties RetValue = %d", ok);
  return ok;
}

// Wraps the common conversion. Without a printer name or size pointer it returns FALSE and changes
// nothing. A negative incoming size is taken as 0, and the size reported by the conversion is
// written back even when it fails, so a caller with too small a buffer can read it.
BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG size, DWORD mode) {
  Logout_InDDIFunctionTraceLog(u"DrvConvertDevMode");
  BOOL ok = FALSE;
  if (printerName && size) {
    DWORD cb = *size > 0 ? static_cast<DWORD>(*size) : 0;
    int r = CommonConvertDevmode(printerName, in, out, &cb, mode);
    *size = static_cast<LONG>(cb);
    ok = r != CCD_TOO_SMALL && r != CCD_FAILED;
  }
  Logout_OutDDIFunctionTraceLog(u"DrvConvertDevMode RetValue = %d", ok);
  return ok;
}

// A small formatter that builds the whole text first and then copies what fits. It knows %s, %c,
// %d, %u, %x, %X and %!, which takes a string resource number; widths and precisions are not
// supported. Returns the characters copied without the terminator, while *needed receives the full
// length including it.
DWORD DQPsprintf(HMODULE resources, LPWSTR buffer, DWORD cch, DWORD *needed, LPCWSTR format, ...) {
  std::u16string out;
  va_list ap;
  va_start(ap, format);
  for (LPCWSTR p = format; p && *p; ++p) {
    // A % at the very end of the format has nothing after it and is copied as it stands.
    if (*p != u'%' || !p[1]) {
      out += *p;
      continue;
    }
    char16_t c = *++p;
    char num[32];
    switch (c) {
      case u's': {
        LPCWSTR s = va_arg(ap, LPCWSTR);
        // A null string prints as a single space.
        out += s ? std::u16string(s) : std::u16string(u" ");
        break;
      }
      case u'c':
        out += static_cast<char16_t>(va_arg(ap, unsigned) & 0xFFFF);
        break;
      case u'd':
      case u'u':
      case u'x':
      case u'X': {
        unsigned v = va_arg(ap, unsigned);
        const char *f = c == u'd' ? "%d" : c == u'u' ? "%u" : c == u'x' ? "%x" : "%X";
        snprintf(num, sizeof num, f, v);
        for (const char *q = num; *q; ++q) out += static_cast<char16_t>(*q);
        break;
      }
      case u'!': {
        unsigned id = va_arg(ap, unsigned);
        WCHAR s[257] = {};
        // Adds nothing when there is no module or the string cannot be loaded, but the argument
        // has already been taken, so the ones after it stay in step.
        if (resources && LoadStringW(resources, id, s, 257) > 0) out += s;
        break;
      }
      default:
        // An unknown letter is output without its % and takes no argument; this is also how %%
        // gives a single %.
        out += c;
    }
  }
  va_end(ap);
  if (needed) *needed = static_cast<DWORD>(out.size() + 1);
  // needed is set before this return, so a call with no buffer can be used purely to measure.
  if (!buffer || cch == 0) return 0;
  // Leaves room for the terminator: with cch 5 and a text of 7 characters, n is 4, the zero goes
  // to index 4, and needed is 8.
  DWORD n = static_cast<DWORD>(out.size()) < cch - 1 ? static_cast<DWORD>(out.size()) : cch - 1;
  memcpy(buffer, out.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  buffer[cch - 1] = 0;
  return n;
}

// Accepts a job that has no DEVMODE or one the driver recognises as its own. A foreign DEVMODE is
// refused with an error text, and a null info is refused without one.
BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
  Logout_InDDIFunctionTraceLog(u"DevQueryPrintEx");
  BOOL ok;
  if (!info) {
    ok = FALSE;
  } else if (!info->pDevMode) {
    ok = TRUE;
  } else if (!wNTc_IsDevmodeOurs(info->pDevMode)) {
    DWORD needed = 0;
    // Without an error buffer the count is forced to 0, so the text is only measured. Either way
    // cchNeeded becomes 27, the 26 characters and the terminator.
    DQPsprintf(resource_get_hInstance(), info->pszErrorStr, info->pszErrorStr ? info->cchErrorStr : 0, &needed,
               u"Invalid DEVMODE structure.");
    info->cchNeeded = needed;
    ok = FALSE;
  } else {
    ok = TRUE;
  }
  Logout_OutDDIFunctionTraceLog(u"DevQueryPrintEx RetValue = %d", ok);
  return ok;
}

}  // extern "C"
