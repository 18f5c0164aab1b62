// The renderer's entry: DrvEnableDriver, the hook table handed to the
// engine, the trace lines around every hook, and the life of a device from
// DrvEnablePDEV to DrvDisablePDEV, including the hand-over of a running job
// at DrvResetPDEV.
#include "render/enable.h"

#include <string.h>

#include "core/cdm.h"
#include "core/kvlib.h"
#include "ddm_access.h"
#include "dma.h"
#include "render/devdesc.h"
#include "render/escape.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/rops.h"
#include "render/xl/jobdata.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

constexpr DdmID kSetCopies = 12;
constexpr DdmID kSetScale = 11;
constexpr DdmID kSetPrintQuality = 20;
constexpr DdmID kSetAppMargins = 387;
constexpr WORD kDriverExtraWithMargins = VRD_DRIVER_EXTRA + APPMARGIN_SIZE;
constexpr ULONG kMinEngineVersion = 0x20000;
constexpr DWORD kNumHooks = 24;
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;  // 0x4EB
static_assert(kSurfaceHooks == 0x4EB);

HSEMAPHORE g_dddSemaphore = nullptr;

PDEV *asPdev(DHPDEV d) {
  PDEV *p = reinterpret_cast<PDEV *>(d);
  if (!pdev_IsValid(p)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return p;
}

// ---- device data -------------------------------------------------------------

void freeDeviceData(PDEV *p) {
  // A device disabled inside a job still holds the job's data.
  if (p->ctl.signature == CTLJOB_SIGNATURE && p->ctl.jobData) {
    jobData_disable(p->ctl.jobData);
    p->ctl.jobData = nullptr;
  }
  if (p->palette) {
    EngDeletePalette(p->palette);
    p->palette = nullptr;
  }
  km_FreeTrueTypeSubstTable(p->ttSubst);
  p->ttSubst = nullptr;
  if (p->dddMain && p->dddMain->isOpen) ddd_CloseFile(p->dddMain, p->dddLinked);
  devdesc_FreeForms(p);
  NTKernel_MFree(p->csdx);
  NTKernel_MFree(p->swbJcid);
  p->csdx = p->swbJcid = nullptr;
  jobCtrl_FreeJobMemory(p);
  KmHeap *heap = p->heap;
  p->signature = p->signatureEnd = 0;
  HEAPDESTROY(heap);  // the device block goes with its heap
}

// The ten application-margin bytes behind a caller's DEVMODE: when setting
// 387 is on and dmDriverExtra counts them, they are taken off the DEVMODE.
bool takeAppMargins(DEVMODEW *dm, WORD out[5]) {
  if (!dm || dm->dmSize != VRD_PUBLIC_SIZE || dm->dmDriverExtra != kDriverExtraWithMargins) return false;
  DMA_BLOCKS blocks{dm, static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra, nullptr, 0};
  WORD type = 0, block = 0;
  DWORD size = 0;
  BYTE cell[4] = {};
  if (dma_GetValueInBlocks(kSetAppMargins, &blocks, &type, &size, cell, &block) != DMA_OK || cell[0] != 1) {
    return false;
  }
  dm->dmDriverExtra = VRD_DRIVER_EXTRA;
  memcpy(out, reinterpret_cast<const BYTE *>(dm) + VRD_DEVMODE_SIZE, APPMARGIN_SIZE);
  return true;
}

bool fillDeviceData(PDEV *p, const DEVMODEW *dm) {
  p->signature = p->signatureEnd = PDEV_SIGNATURE;
  p->flags = 0;
  p->printerData = static_cast<BYTE *>(HEAPALLOC(p->heap, DDM_PRINTERDATA_SIZE, 0));
  if (!p->printerData) return false;
  memset(p->printerData, 0, DDM_PRINTERDATA_SIZE);
  if (!km_GetPrinterData(p->printer, p->printerData, &p->model)) return false;
  // A DEVMODE that is not the driver's whole one is not read beyond its
  // public part: the model's defaults stand in for it.
  bool ours = dm && dm->dmSize == VRD_PUBLIC_SIZE && dm->dmDriverExtra >= VRD_DRIVER_EXTRA;
  if (ours) {
    memcpy(p->devmode, dm, VRD_DEVMODE_SIZE);
    reinterpret_cast<DEVMODEW *>(p->devmode)->dmDriverExtra = VRD_DRIVER_EXTRA;  // only its own part came along
  } else if (cdm_SetDefaultDevmode(&p->model, p->devmode, nullptr, u"DummyName") != 1) {
    return false;
  }
  kvLib_GetDDDCapabilities(p->dddMain, p->caps);
  if (!SetFormMetrics(p)) return false;
  LONG copies = DDMS_GetWord(p, kSetCopies);
  p->copies = copies > 0 ? static_cast<DWORD>(copies) : 1;
  p->ttSubst = km_CurrentTrueTypeSubstTable(p->printer, &p->model);
  if (!p->ttSubst) return false;
  LONG r = DDMS_GetWord(p, kSetPrintQuality), s = DDMS_GetWord(p, kSetScale);
  p->logicalDpi = r * s / 100;
  p->stampMode = 0;
  p->isFax = kvLib_WhatDevice(p->dddMain, p->dddLinked) == 2;
  p->startDocFlag = 0;
  return true;
}

// One setting from one device's blocks to another's: numbers through the
// access by ID (a flag shares its byte), strings as their field.
void copySettingBytes(PDEV *to, PDEV *from, DdmID id) {
  LONG v = km_GetSetting(from->devmode, from->printerData, id);
  if (v != -1 || km_GetSetting(to->devmode, to->printerData, id) != -1) {
    km_SetSetting(to->devmode, to->printerData, id, v);
    return;
  }
  WORD type = 0, reported = 0, block = 0;
  DWORD size = 0, sizeField = 0, offset = 0;
  BYTE *src = nullptr, *dst = nullptr;
  if (dma_GetInfo(id, &type, &reported, &size, &sizeField, from->devmode, from->printerData, &src, &offset, &block) !=
          DMA_OK ||
      dma_GetInfo(id, &type, &reported, &size, &sizeField, to->devmode, to->printerData, &dst, &offset, &block) !=
          DMA_OK ||
      !src || !dst || type != DDM_TYPE_STRING) {
    return;
  }
  memmove(dst, src, size);
}

void attachLayers(PDEV *p) {
  xl_output_initBuffered(&p->out, ps_SinkWrite, p, nullptr);
  if (g_renderOps.ctlAttach) rop_ctlAttach(p);
}

}  // namespace

// ---- workers --------------------------------------------------------------------

BOOL DDI_DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded) {
  // The record must hold the table pointer of this build (16 bytes, not
  // the 12 of a 32-bit one).
  if (iEngineVersion < kMinEngineVersion || !pded || cj < sizeof(DRVENABLEDATA)) {
    EngSetLastError(ERROR_INVALID_CATEGORY);
    return FALSE;
  }
  pded->iDriverVersion = kMinEngineVersion;
  pded->c = kNumHooks;
  pded->pdrvfn = const_cast<DRVFN *>(render_HookTable());
  ddm_AccessBindDirect(dma_GetValue, dma_SetValue);
  if (!g_dddSemaphore) g_dddSemaphore = EngCreateSemaphore();
  if (!g_dddSemaphore) return FALSE;
  if (g_renderOps.driverFontSetup) return rop_driverFontSetup() == 0;
  return TRUE;
}

DHPDEV DDI_DrvEnablePDEV(DEVMODEW *pdm, LPWSTR logAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                         ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev, LPWSTR deviceName,
                         HANDLE hDriver) {
  if (!pdevcaps || !pdi || !hdev || !hDriver) return nullptr;
  KmHeap *heap = HEAPCREATE();
  if (!heap) return nullptr;
  auto *p = static_cast<PDEV *>(HEAPALLOC(heap, sizeof(PDEV), 0));
  if (!p) {
    HEAPDESTROY(heap);
    return nullptr;
  }
  memset(p, 0, sizeof *p);
  p->heap = heap;
  p->printer = hDriver;
  p->hdev = hdev;

  LPWSTR driverName = EngGetDriverName(hdev);
  if (driverName) km_resource_startToUse(driverName);
  if (!driverName || !km_driver_get_hInstance()) {
    if (driverName) km_resource_unload();
    HEAPDESTROY(heap);
    return nullptr;
  }
  WORD margins[5] = {};
  p->hasAppMargin = takeAppMargins(pdm, margins);
  memcpy(p->appMargin, margins, sizeof margins);

  bool ok = false;
  EngAcquireSemaphore(g_dddSemaphore);
  p->dddMain = static_cast<DDDFILE *>(HEAPALLOC(heap, sizeof(DDDFILE), 0));
  p->dddLinked = static_cast<DDDFILE *>(HEAPALLOC(heap, sizeof(DDDFILE), 0));
  if (p->dddMain && p->dddLinked) {
    memset(p->dddMain, 0, sizeof(DDDFILE));
    memset(p->dddLinked, 0, sizeof(DDDFILE));
    ok = km_OpenModel(hdev, p->dddMain, p->dddLinked) != FALSE;
  }
  EngReleaseSemaphore(g_dddSemaphore);
  p->model.main = p->dddMain;
  p->model.linked = p->dddLinked;
  p->model.preconfig = nullptr;

  if (ok) {
    psinitbuf(p);
    if (g_renderOps.deviceFontSetup) rop_deviceFontSetup(p);
    ok = fillDeviceData(p, pdm);
  }
  if (ok) {
    memset(&p->hf, 0, sizeof p->hf);
    ok = FillPsDevCaps(p, p->hasAppMargin ? p->appMargin : nullptr, cjCaps, reinterpret_cast<GDIINFO *>(pdevcaps)) &&
         FillPsDevInfo(p, cjDevInfo, pdi);
  }
  if (ok) {
    for (ULONG i = 0; phsurfPatterns && i < cPat; ++i) phsurfPatterns[i] = nullptr;
    attachLayers(p);
    if (g_renderOps.imageSetup) ok = rop_imageSetup(p) == 0;
  }
  if (!ok) {
    p->signature = p->signatureEnd = PDEV_SIGNATURE;
    freeDeviceData(p);
    km_resource_unload();
    return nullptr;
  }
  return reinterpret_cast<DHPDEV>(p);
}

void DDI_DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  if (PDEV *p = asPdev(dhpdev)) p->hdev = hdev;
}

HSURF DDI_DrvEnableSurface(DHPDEV dhpdev) {
  PDEV *p = asPdev(dhpdev);
  if (!p) return nullptr;
  const DEVMODEW *dm = reinterpret_cast<const DEVMODEW *>(p->devmode);
  LONG r = dm->dmPrintQuality > 0 ? dm->dmPrintQuality : 600;
  SIZEL size{psr_ToPixels(p->curForm.right - p->curForm.left, r), psr_ToPixels(p->curForm.bottom - p->curForm.top, r)};
  HSURF s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), size, BMF_24BPP);
  if (!s) return nullptr;
  if (!EngAssociateSurface(s, p->hdev, kSurfaceHooks)) {
    EngDeleteSurface(s);
    return nullptr;
  }
  p->surface = s;
  return s;
}

void DDI_DrvDisableSurface(DHPDEV dhpdev) {
  PDEV *p = asPdev(dhpdev);
  if (!p || !p->surface) return;
  EngDeleteSurface(p->surface);
  p->surface = nullptr;
}

void DDI_DrvDisablePDEV(DHPDEV dhpdev) {
  PDEV *p = asPdev(dhpdev);
  if (!p) return;
  if (g_renderOps.imageRelease) rop_imageRelease(p);
  if (g_renderOps.graphicsRelease) rop_graphicsRelease(p);
  // A device disabled inside a page, without EndDoc, still holds its fonts.
  if (g_renderOps.fontCacheRelease) rop_fontCacheRelease(p);
  psinitbuf(p);
  freeDeviceData(p);
  km_resource_unload();
}

BOOL DDI_DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  PDEV *o = reinterpret_cast<PDEV *>(dhpdevOld);
  PDEV *n = reinterpret_cast<PDEV *>(dhpdevNew);
  if (!pdev_IsValid(o) || !pdev_IsValid(n)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (g_renderOps.fontReset) rop_fontReset(n, o);
  if ((o->flags & PDEVF_DOC_STARTED) || o->startDocFlag) {
    psflush(o);
    n->ji = o->ji;
    n->li = o->li;
    n->pc = o->pc;
    // The new device's own merged-image block gives way to the job's.
    if (g_renderOps.imageRelease && n->layers.image != o->layers.image) rop_imageRelease(n);
    n->layers = o->layers;
    o->layers = PdevLayers{};
    // The pipeline's own state of the job goes with it; its pointers stay
    // the new device's.
    if (o->ctl.signature == CTLJOB_SIGNATURE) {
      if (n->ctl.signature != CTLJOB_SIGNATURE) attachLayers(n);
      if (n->ctl.jobData && n->ctl.jobData != o->ctl.jobData) jobData_disable(n->ctl.jobData);
      n->ctl.jobData = o->ctl.jobData;
      o->ctl.jobData = nullptr;
      memcpy(n->ctl.pageMatrix, o->ctl.pageMatrix, sizeof n->ctl.pageMatrix);
      n->ctl.storingPage = o->ctl.storingPage;
      // A fax job stays one after the reset: its repeat send and sheet
      // pages are decided by what the job start recorded.
      n->ctl.fax = o->ctl.fax;
    }
    n->isFax = o->isFax;
    n->stampMode = o->stampMode;
    n->pesc = o->pesc;
    n->startDocFlag = o->startDocFlag;
    n->hf = o->hf;
    o->hf = HFTexts{};
    // The security-mark data belongs to the job and goes with it.
    n->swbData = o->swbData;
    n->swbSize = o->swbSize;
    o->swbData = nullptr;
    o->swbSize = 0;
    bool ok = true;
    if (jobCtrl_isJobOpened(o)) {
      // Inside a job a reset changes only the paper of the pages to come.
      static constexpr DdmID kPaperSettings[] = {7, 8, 9, 10, 19, 13};
      BYTE kept[VRD_FULL_SIZE];
      memcpy(kept, n->devmode, VRD_FULL_SIZE);
      memcpy(n->devmode, o->devmode, VRD_FULL_SIZE);
      const DEVMODEW *k = reinterpret_cast<const DEVMODEW *>(kept);
      DEVMODEW *d = reinterpret_cast<DEVMODEW *>(n->devmode);
      for (DdmID id : kPaperSettings) {
        if (id == 19) {
          memcpy(d->dmFormName, k->dmFormName, sizeof d->dmFormName);
          continue;
        }
        LONG v = km_GetSetting(kept, n->printerData, id);
        if (v == -1 && id != 13) ok = false;
        else if (!km_SetSetting(n->devmode, n->printerData, id, v)) ok = false;
      }
      if (!o->ji.outputFollowsPaper) {
        devdesc_FreeOutForm(n);
        n->outForm = o->outForm;
        o->outForm.paper = nullptr;  // the old device gives its record up
      }
    } else {
      memcpy(n->devmode + VRD_NONDEV_OFFSET, o->devmode + VRD_NONDEV_OFFSET, VRD_NONDEV_SIZE);
      if (n->isFax) {
        for (DdmID id = 374; id <= 381; ++id) copySettingBytes(n, o, id);
      }
    }
    n->flags |= PDEVF_TOOK_OVER_JOB | (o->flags & (PDEVF_DOC_STARTED | PDEVF_PAGE_BEGUN));
    attachLayers(n);
    if (!ok || jobCtrl_ResetDC(n, o) != 0) return FALSE;
  }
  psinitbuf(n);
  return TRUE;
}
