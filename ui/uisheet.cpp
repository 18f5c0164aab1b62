// The data side of the property sheets: the root data filled from the model
// file, the printer's settings and the caller's DEVMODE; their release; the
// printer sheet's store on OK; the model's papers added to the forms.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "core/nondev.h"
#include "core/prndata.h"
#include "core/tempfile.h"
#include "ddm_access.h"
#include "pxdm.h"
#include "ui/fav/fav.h"
#include "ui/fw/uifw.h"
#include "ui/pages/pages1.h"
#include "ui/pages/pages3.h"
#include "ui/uihost.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// Builds, copies, stores and frees the data behind a property sheet. FillUiLParam gathers the
// model's values, the stored printer data and the caller's DEVMODE into one SettingData, then
// duplicates it as the opening and applied states, so one root carries three independent copies.
// destroyUiLParam releases a root even when it is half filled, and the fill relies on this when a
// step fails. ntif_updateDeviceProperty writes the current printer data back. AddPrinterForms runs
// before the fill reads the user-defined paper sizes, because those sizes come from the spooler's
// forms.
void ClearPath(BYTE *devmode) {
  WCHAR empty[1] = {0};
  LPCWSTR p = empty;
  ddm_SetValue(0x0176, devmode, nullptr, DDM_TYPE_STRING, 2, &p);
}

// Form size in thousandths of a millimetre, rounded to tenths.
WORD Tenths(LONG thousandths) { return static_cast<WORD>((thousandths + 50) / 100); }

}  // namespace

// path is emptied first, so a missing setting or one of another type gives an empty string.
void uiGetDocPropPath(const BYTE *devmode, WCHAR path[MAX_PATH]) {
  path[0] = 0;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(0x0176, const_cast<BYTE *>(devmode), nullptr, &type, &size, &cell) != DMA_OK ||
      type != DDM_TYPE_STRING || !cell)
    return;
  // The string lies inside the DEVMODE, maybe at an odd address.
  const BYTE *b = reinterpret_cast<const BYTE *>(cell);
  // Stops at the NUL, at the end of the stored bytes or at the end of path, whichever comes first.
  // With size 7, units 0 to 2 are copied and the odd last byte is ignored.
  for (DWORD i = 0; i + 1 < MAX_PATH && 2 * i + 1 < size; ++i) {
    memcpy(&path[i], b + 2 * i, 2);
    if (!path[i]) return;
    // The terminator is written ahead of the next unit, so path stays a valid string even if the
    // stored text has no NUL.
    path[i + 1] = 0;
  }
}

BOOL uiSettingData_Copy(SettingData *dst, const SettingData *src) {
  if (dst == src) return TRUE;
  BYTE *swb = nullptr;
  // The new block is allocated before the old one is freed, so a failed malloc returns FALSE with
  // dst unchanged.
  if (src->swb && src->swbSize) {
    swb = static_cast<BYTE *>(malloc(src->swbSize));
    if (!swb) return FALSE;
    memcpy(swb, src->swb, src->swbSize);
  }
  free(dst->swb);
  memcpy(dst->devmode, src->devmode, sizeof dst->devmode);
  memcpy(dst->printerData, src->printerData, sizeof dst->printerData);
  dst->swb = swb;
  dst->swbSize = swb ? src->swbSize : 0;
  return TRUE;
}

// Frees the block but not d itself, which may be a member of a root. Clearing the pointer makes a
// second call harmless.
void uiSettingData_Free(SettingData *d) {
  if (!d) return;
  free(d->swb);
  d->swb = nullptr;
  d->swbSize = 0;
}

void destroyUiLParam(UiLParam *root) {
  if (!root) return;
  if (UiData *ui = root->ui) {
    // What the sheet's end did not close: a queue nobody showed, the
    // favourites of a sheet that never opened.
    uiComAllConstCheckDestroy(reinterpret_cast<UiConstQueue **>(&ui->constMessages));
    auto *work = static_cast<UserSelWorkArea *>(ui->favouriteWork);
    uiUedFreeUserSelWorkArea(&work);
    ui->favouriteWork = nullptr;
    uiPap_FreeFavWork(ui);
    // The preview's fonts and saved control procedure are keyed by this
    // record: a later sheet given its address must not find them.
    uiDspCom_ForgetSheet(ui);
    uiData_FreeFw(ui);
    if (ui->model) cddd_Close(ui->model);
    free(ui->printerName);
    free(ui->driverKey);
    free(ui->pages);
    delete ui;
  }
  // Outside the test for ui, so that a root without UiData still gives up its three blocks.
  uiSettingData_Free(&root->current);
  uiSettingData_Free(&root->opening);
  uiSettingData_Free(&root->applied);
  delete root;
}

// The caller owns the result and releases it with destroyUiLParam. The printer handle is kept but
// not closed there, so it must stay open as long as the root is used. Any failed step ends in a
// null result.
UiLParam *FillUiLParam(HANDLE printer, const void *inDevmode, DWORD mode) {
  PFINFO f = cddd_Open(printer);
  if (!f) return nullptr;
  auto *root = new (std::nothrow) UiLParam{};
  auto *ui = root ? new (std::nothrow) UiData{} : nullptr;
  // ui is tried only once root exists, so root is the one object that can need deleting here.
  if (!root || !ui) {
    delete root;
    cddd_Close(f);
    return nullptr;
  }
  root->ui = ui;
  SettingData &s = root->current;
  bool ok = true;
  {
    DWORD size = VRD_FULL_SIZE;
    int converted = 0;
    PRINTER_INFO_2W *info = wNTc_MakeEnvironment(printer, f, s.devmode, &size, &converted);
    ok = info != nullptr;
    if (ok) {
      ui->printerName = cddd_CopyString(info->pPrinterName);
      GlobalFree(info);
      ok = ui->printerName != nullptr;
    }
  }
  if (ok) {
    pd_GetPrinterData(printer, s.printerData, f);  // tolerated: stays as read
    // The caller's settings are laid over the environment's. They are passed over when the mode
    // asks for the user default or the check rejects the DEVMODE.
    if (inDevmode && !(mode & DM_USER_DEFAULT) && cdm_IsDevmode(f, const_cast<void *>(inDevmode), nullptr))
      ok = cdm_ModifyDevmode(f, s.devmode, inDevmode, s.printerData, printer, 2) == 1;
  }
  if (ok) {
    // The result is not looked at: a form that could not be added does not stop the sheet, as the
    // loop below has a default size.
    AddPrinterForms(printer, f);
    for (WORD i = 0; ok && i < 20; ++i) {
      WCHAR name[64];
      if (!kvLib_GetUsrDefPap_DefaultName(i, name, 64)) {
        ok = false;
        break;
      }
      // 210.0 x 297.0 mm in tenths, kept when the spooler has no form of this name.
      WORD w = 2100, l = 2970;
      DWORD needed = 0;
      GetFormW(printer, name, 1, nullptr, 0, &needed);
      if (needed >= sizeof(FORM_INFO_1W)) {
        std::vector<BYTE> buf(needed);
        if (GetFormW(printer, name, 1, buf.data(), needed, &needed)) {
          auto *fi = reinterpret_cast<FORM_INFO_1W *>(buf.data());
          w = Tenths(fi->Size.cx);
          l = Tenths(fi->Size.cy);
        }
      }
      // The widths take IDs 0x1701 to 0x1714 and the lengths 0x1715 to 0x1728, so paper 3 is
      // stored at 0x1704 and 0x1718. More than 20 papers would make the two ranges overlap.
      ok = ddm_SetValue(static_cast<DdmID>(0x1701 + i), nullptr, s.printerData, DDM_TYPE_WORD, 2, &w) == DMA_OK &&
           ddm_SetValue(static_cast<DdmID>(0x1715 + i), nullptr, s.printerData, DDM_TYPE_WORD, 2, &l) == DMA_OK;
    }
  }
  if (ok) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR value = 0;
    int r = cdmGetDefaultData(f, 0x2009, &type, &size, &value);
    // Worked out before the default data is freed on the next line, since value belongs to that
    // data.
    bool on = r == 1 && type == DDM_TYPE_FLAG && value != 0;
    if (r == 1) cdmDmIdDefaultDataFree(0x2009, value, type);
    ui->docMonitor = on && pxdm_IsValid() ? 1 : 0;
    LPWSTR key = nullptr;
    ok = ddd_GetPrinterInfo_orderedString(f->main, 30, 0, &key) == DDD_OK && key;
    ui->driverKey = key;
  }
  if (ok) {
    ui->printer = printer;
    RegFile_DeleteTmpFile();
    WCHAR path[MAX_PATH];
    uiGetDocPropPath(s.devmode, path);
    bool loaded = false;
    BYTE *swb = nullptr;
    DWORD swbSize = 0;
    // The file named in the DEVMODE is tried first, then the load without a path, then the
    // defaults. A name that cannot be loaded is cleared here, before the opening and applied
    // copies are made, so they do not carry it either.
    if (path[0]) {
      loaded = nonDev_LoadNonDevDat(printer, path, nullptr, s.devmode + VRD_NONDEV_OFFSET, &swb, &swbSize);
      if (!loaded) ClearPath(s.devmode);
    }
    if (!loaded) loaded = nonDev_LoadNonDevDat(printer, nullptr, nullptr, s.devmode + VRD_NONDEV_OFFSET, &swb, &swbSize);
    if (!loaded) nonDev_SetDefaultData(printer, s.devmode + VRD_NONDEV_OFFSET);
    // The loaded block is released with GlobalFree, while SettingData frees its block with free(),
    // so the bytes move into a malloc block. If that allocation fails the sheet goes on without
    // them.
    if (swb && swbSize) {
      s.swb = static_cast<BYTE *>(malloc(swbSize));
      if (s.swb) {
        memcpy(s.swb, swb, swbSize);
        s.swbSize = swbSize;
      }
    }
    if (swb) GlobalFree(swb);
    ok = uiSettingData_Copy(&root->opening, &s) && uiSettingData_Copy(&root->applied, &s);
  }
  if (ok) {
    ok = uiData_RegistPortName(ui) == 1;
    if (ok) {
      ui->favouriteWork = uiUedAllocUserSelWorkArea(printer, f, s.devmode, s.printerData);
      ok = ui->favouriteWork != nullptr;
    }
  }
  cddd_Close(f);
  if (!ok) {
    destroyUiLParam(root);
    return nullptr;
  }
  return root;
}

// Returns 1 once there is a root with its ui, whether or not anything was written.
int ntif_updateDeviceProperty(UiLParam *root) {
  if (!root || !root->ui) return 0;
  HANDLE sheetPrinter = root->ui->printer;
  HANDLE own = nullptr;
  if (auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(sheetPrinter, 2))) {
    // The sheet's handle may lack the right to write, so a second one with full access is tried.
    // If it cannot be opened the sheet's own handle serves, and only the second one is closed at
    // the end.
    PRINTER_DEFAULTSW d{nullptr, nullptr, static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)};
    if (!OpenPrinterW(pi->pPrinterName, &own, &d)) own = nullptr;
    GlobalFree(pi);
  }
  HANDLE printer = own ? own : sheetPrinter;
  DWORD total = 0;
  LPBYTE stored = nullptr;
  // Writing is the default. It is dropped only when the stored value of 0x200B is higher than the
  // sheet's: stored 5 against 4 keeps the stored block, while 4 against 4 is overwritten.
  bool write = true;
  if (kvGetPrinterDataFromRegistry(printer, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0) && stored) {
    WORD t1 = 0, t2 = 0;
    DWORD s1 = 0, s2 = 0;
    ULONG_PTR v1 = 0, v2 = 0;
    // A stored block shorter than the layout cannot be read by ID: it is older.
    if (total >= DDM_PRINTERDATA_SIZE &&
        ddm_GetValue(0x200B, nullptr, stored, &t1, &s1, &v1) == DMA_OK &&
        ddm_GetValue(0x200B, nullptr, root->current.printerData, &t2, &s2, &v2) == DMA_OK &&
        cdmDmConvertDWORD(t1, v1) > cdmDmConvertDWORD(t2, v2))
      write = false;
    GlobalFree(stored);
  }
  if (write) pd_SetPrinterData(printer, root->current.printerData, root->ui->mayChange);
  if (own) ClosePrinter(own);
  return 1;
}

int AddPrinterForms(HANDLE printer, PFINFO f) {
  if (!printer || !f) return 0;
  int result = 1;
  WORD n = ddd_GetNumOfData(f->main, DDD_PAPER);
  // i is wider than the WORD count, so the loop also ends when n is 65535.
  for (DWORD i = 1; i <= n; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, f->main, f->linked, DDD_PAPER, static_cast<WORD>(i), &rec) != DDD_OK || !rec)
      break;
    auto *paper = static_cast<DDD_PAPER_REC *>(rec);
    WORD id = paper->h.id;
    WCHAR name[64] = {};
    bool user = kvLib_IsUsrDefPaper(id);
    if (user) {
      kvLib_GetUsrDefPap_DefaultName(kvLib_GetUsrDefPapIndex(id), name, 64);
    } else if (LPCWSTR pn = ddd_GetNameFromData(paper)) {
      size_t k = 0;
      for (; pn[k] && k < 63; ++k) name[k] = pn[k];
      name[k] = 0;
    }
    DWORD needed = 0;
    // A size query with no buffer fails with ERROR_INSUFFICIENT_BUFFER when the form exists, so
    // that error means present. A paper without a name counts as present too, because no form can
    // be added for it.
    bool present = !name[0] || GetFormW(printer, name, 1, nullptr, 0, &needed) ||
                   GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    WORD form = DddID2FormID(id);
    if (!present && form && IsSystemBuiltinPaperID(printer, form)) present = true;
    if (!present) {
      FORM_INFO_1W fi{};
      fi.Flags = FORM_USER;
      fi.pName = name;
      DDD_POINT lt{}, rb{};
      if (user) {
        fi.Size = {210000, 297000};
      } else {
        // The model's sizes are in tenths of a millimetre and forms use thousandths: 2100 becomes
        // 210000.
        fi.Size = {LONG(paper->lower.x) * 100, LONG(paper->lower.y) * 100};
      }
      if (ddd_GetMarginDefault(paper, &lt, &rb) == DDD_OK) {
        fi.ImageableArea = {LONG(lt.x) * 100, LONG(rb.y) * 100, fi.Size.cx - LONG(rb.x) * 100,
                            fi.Size.cy - LONG(lt.y) * 100};
      } else {
        fi.ImageableArea = {0, 0, fi.Size.cx, fi.Size.cy};
      }
      // A refusal is remembered in the result, and the remaining papers are still tried.
      if (!AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&fi))) result = 0;
    }
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  return result;
}
