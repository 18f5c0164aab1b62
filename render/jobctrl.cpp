// Job control and the output buffer.
#include "render/jobctrl.h"

#include <string.h>

#include "render/escape.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/rops.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Turns the engine's document and page hooks into a print job and gathers bytes in the device's
// output buffer. The DDI_ hooks at the end find the PDEV behind the surface and call the job
// layer, which tracks progress in the bits of pc.state and leaves the records to the rop_
// functions. The job header and the page wait until jobCtrl_informStartDDI or jobCtrl_EndPage
// needs them. A failure while opening the job or a page aborts the job, and a failed write sets a
// device flag that stops later output.
constexpr DWORD kDirectThreshold = 1024;
constexpr DdmID kSettingPdlVersion = 8205;
constexpr DWORD kPdlMin = 0x02000000;
constexpr DWORD kPdlMax = 0x02010000;
constexpr BYTE kTimeoutEndJob = 5;
constexpr DWORD kStoringActive = 0x8000;

DWORD &flags(PDEV *p) { return p->pc.state; }
// True only when all bits of f are set, so a mask of several flags asks for every one of them
// together.
bool has(PDEV *p, DWORD f) { return (p->pc.state & f) == f; }
bool aborted(PDEV *p) { return has(p, PAGECTRL_ABORTED); }
bool started(PDEV *p) { return has(p, PAGECTRL_STARTED); }
// A fax that sends only its cover writes none of the application's pages.
bool coverOnly(PDEV *p) { return p->ctl.fax.active && p->ctl.fax.coverOnly; }

// Fills exactly DOCNAME_UNITS units and pads with zeros, so nothing of an earlier name remains. A
// null source gives an all-zero field; a longer name is cut, and then no terminator is written
// here.
void copyName(WCHAR *dst, LPCWSTR src) {
  size_t i = 0;
  if (src)
    for (; i < DOCNAME_UNITS && src[i]; ++i) dst[i] = src[i];
  for (; i < DOCNAME_UNITS; ++i) dst[i] = 0;
}

// Without a graphics or font layer there is no state to reset and no
// cache to keep: these steps then succeed doing nothing.
int resetGraphics(PDEV *p) { return g_renderOps.initGraphicsState ? rop_initGraphicsState(p) : 0; }
void fontCacheInit(PDEV *p) {
  if (g_renderOps.fontCacheInit) rop_fontCacheInit(p);
}
void fontCacheDelete(PDEV *p) {
  if (g_renderOps.fontCacheDelete) rop_fontCacheDelete(p);
}

bool writeOut(PDEV *p, const BYTE *bytes, DWORD count) {
  DWORD written = 0;
  // A short write counts as a failure too. The flag stays up, and from then on pswrite refuses
  // bytes and psflush drops them.
  if (!drvio_printer_write(p->printer, bytes, count, &written) || written != count) {
    p->flags |= PDEVF_OUTPUT_FAILED;
    return false;
  }
  return true;
}

}  // namespace

// ---- output buffer ------------------------------------------------------------

void psinitbuf(PDEV *p) {
  if (!p) return;
  p->obCapacity = PDEV_OUTBUF_SIZE;
  p->obPos = 0;
  p->obCount = 0;
}

BOOL psflush(PDEV *p) {
  if (!p) return FALSE;
  // After a failure the waiting bytes are discarded and the call still reports TRUE, so only the
  // flush that met the failure returns FALSE.
  if (p->obCount == 0 || (p->flags & PDEVF_OUTPUT_FAILED)) {
    psinitbuf(p);
    return TRUE;
  }
  bool ok = writeOut(p, p->obData, p->obCount);
  // The buffer is emptied even when the write failed, so the same bytes cannot go out twice.
  psinitbuf(p);
  return ok;
}

BOOL pswrite(PDEV *p, const void *bytes, DWORD count) {
  if (!p || (p->flags & PDEVF_OUTPUT_FAILED)) return 0;
  if (count && !bytes) return 0;
  const BYTE *b = static_cast<const BYTE *>(bytes);
  // The sum is taken in 64 bits so that a huge count cannot wrap around. With 4000 bytes waiting
  // and 200 more coming, 4200 exceeds 4096: the 4000 are flushed and the 200 start a new buffer.
  if (static_cast<ULONGLONG>(p->obCount) + count > PDEV_OUTBUF_SIZE) {
    if (!psflush(p)) return 0;
    // A large write goes straight on in buffer-sized pieces; only a short
    // tail waits in the buffer.
    while (count > kDirectThreshold) {
      // For 6000 bytes the pieces are 4096 and 1904 and nothing stays behind; for 5000 bytes the
      // 904 left after the first piece are below the threshold and wait.
      DWORD piece = count < PDEV_OUTBUF_SIZE ? count : PDEV_OUTBUF_SIZE;
      memcpy(p->obData, b, piece);
      if (!writeOut(p, p->obData, piece)) return 0;
      b += piece;
      count -= piece;
    }
  }
  // The rest fits without another check: either the sum was within the buffer, or the buffer was
  // just flushed and at most 1024 bytes remain.
  if (count) memcpy(p->obData + p->obCount, b, count);
  p->obCount += count;
  p->obPos = p->obCount;
  return 1;
}

BOOL ps_SinkWrite(void *device, const BYTE *bytes, DWORD count) {
  return pswrite(static_cast<PDEV *>(device), bytes, count);
}

// ---- helpers --------------------------------------------------------------------

PDEV *pdev_FromSurface(SURFOBJ *pso) {
  PDEV *p = pso ? reinterpret_cast<PDEV *>(pso->dhpdev) : nullptr;
  if (!pdev_IsValid(p)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return p;
}

DWORD jobCtrl_PdlVersion(PDEV *p) {
  LONG v = DDMS_GetWord(p, kSettingPdlVersion);
  DWORD u = static_cast<DWORD>(v);
  // Read as unsigned, -1 would be 0xFFFFFFFF and end up at the maximum, so it is caught first and
  // gives the minimum. A value inside the range is returned unchanged.
  if (v == -1 || u < kPdlMin) return kPdlMin;
  return u > kPdlMax ? kPdlMax : u;
}

BOOL jobCtrl_isJobStarted(const PDEV *p) { return p && (p->pc.state & PAGECTRL_STARTED) != 0; }

BOOL jobCtrl_isJobOpened(const PDEV *p) {
  return p && (p->pc.state & (PAGECTRL_STARTED | PAGECTRL_HEADER)) == (PAGECTRL_STARTED | PAGECTRL_HEADER);
}

void jobCtrl_FreeJobMemory(PDEV *p) {
  if (!p) return;
  pesc_FreeHeaderFooter(p);
  NTKernel_MFree(p->swbData);
  // Pointer and size are cleared because this runs more than once per job, for example from
  // jobCtrl_EndDoc and then jobCtrl_Disable; the block must not be freed twice.
  p->swbData = nullptr;
  p->swbSize = 0;
  p->startDocFlag = 0;
}

// ---- job layer -------------------------------------------------------------------

int jobCtrl_Enable(PDEV *p, HANDLE printer) {
  if (!p) return -1;
  memset(&p->ji, 0, sizeof p->ji);
  memset(&p->li, 0, sizeof p->li);
  // Clearing pc also removes PAGECTRL_ABORTED, which is what lets a device print again after an
  // aborted job.
  memset(&p->pc, 0, sizeof p->pc);
  if (rop_jobInfoAtJobStart(p, jobCtrl_PdlVersion(p)) != 0) return -1;
  // Cleared a second time, so that of the three records only ji keeps what rop_jobInfoAtJobStart
  // put there.
  memset(&p->li, 0, sizeof p->li);
  memset(&p->pc, 0, sizeof p->pc);
  // A 64-bit handle has no place in the 32-bit field; the device keeps it.
  p->ji.printer = 0;
  p->ji.zero1276 = 0;
  p->printer = printer;
  if (g_renderOps.selectFontSet && rop_selectFontSet(p, 2) != 0) return -1;
  return rop_ctrlEnable(p) == 0 ? 0 : -1;
}

int jobCtrl_Disable(PDEV *p) {
  if (!p) return -1;
  p->ji.printer = 0;
  p->pc.state = 0;
  p->pc.storingState = 0;
  rop_ctrlDisable(p);
  jobCtrl_FreeJobMemory(p);
  return 0;
}

int jobCtrl_StartDoc(PDEV *p, LPCWSTR docName, LPCWSTR secondName) {
  if (!p || aborted(p)) return -1;
  // An assignment, not an OR: page, header and reset bits from before are dropped with it.
  flags(p) = PAGECTRL_STARTED;
  p->pc.storingState = 0;
  copyName(p->ji.docName, docName);
  p->ji.docNameEnd = 0;
  copyName(p->ji.secondName, secondName);
  return rop_ctrlOpen(p, p->printer, p->ji.secondName, p->ji.docName) == 0 ? 0 : -1;
}

int jobCtrl_AbortDoc(PDEV *p) {
  if (!p || aborted(p) || !started(p)) return -1;
  // Set before closing, so a nested abort during rop_ctrlClose returns at once. The bit stays up
  // afterwards, while the started and header bits are taken down below.
  flags(p) |= PAGECTRL_ABORTED;
  rop_ctrlClose(p, FALSE);
  jobCtrl_FreeJobMemory(p);
  flags(p) &= ~(PAGECTRL_STARTED | PAGECTRL_HEADER);
  return 0;
}

int jobCtrl_SetDocInfo(PDEV *p) {
  if (!p || aborted(p) || !started(p)) return -1;
  // Both bits must be set to refuse: 0x8001 stops here, 0x8000 alone passes.
  if ((p->pc.storingState & 0x8001) == 0x8001) return -1;
  // Raised before the records are written, so that a jobCtrl_StartPage during these steps does not
  // begin the opening again. On failure jobCtrl_AbortDoc takes it down.
  flags(p) |= PAGECTRL_HEADER;
  bool ok = pesc_ApplyForcedLayout(p) == 0;
  ok = ok && rop_prepareJob(p) == 0;
  // The chain stops at the first failure, so no later record follows one that could not be
  // written.
  ok = ok && rop_ctrlStartJob(p) == 0 && rop_setPrinterData(p) == 0 && rop_setJobInfo(p) == 0 &&
       rop_setLayoutInfo(p) == 0 && rop_setPageCtrl(p) == 0;
  if (ok) {
    ok = rop_setDevmode(p) == 0 && rop_setDocName(p) == 0 && resetGraphics(p) == 0;
    if (ok && p->ji.formRegistration == 1) {
      p->ji.storeAll = 1;  // the pages wait for the end of the job
    } else if (ok) {
      if (!p->ji.deferHeader) ok = rop_startJob(p) == 0;
      // The blank cover comes after the job header and before the first page. A job that stores
      // all its pages gets none here.
      if (ok && p->ji.coverSheet == 2 && !p->ji.storeAll) ok = rop_whitePage(p, p->ji.coverTray) == 0;
    }
  }
  if (!ok) {
    jobCtrl_AbortDoc(p);
    return -1;
  }
  return 0;
}

int jobCtrl_StartPage(PDEV *p) {
  if (!p || aborted(p) || !started(p) || has(p, PAGECTRL_LOGICAL)) return -1;
  // Success without an open page: PAGECTRL_LOGICAL stays clear for a cover-only fax.
  if (coverOnly(p)) return 0;
  if (!has(p, PAGECTRL_HEADER)) {
    jobCtrl_SetDocInfo(p);
    if (aborted(p)) return -1;
  }
  if (rop_startPage(p) != 0) {
    jobCtrl_AbortDoc(p);
    return -1;
  }
  return 0;
}

// A direct image whose parts stopped coming is ended before anything else
// goes into the stream.
static int finishDirectImage(PDEV *p) { return p->pesc.currentImage && rop_finishDirectImage(p) != 0 ? -1 : 0; }

int jobCtrl_informStartDDI(PDEV *p) {
  if (!p || aborted(p) || !started(p)) return -1;
  if (finishDirectImage(p) != 0) return -1;
  // Stamp and header drawing goes ahead without opening a page; this test must come before the
  // page logic below.
  if (jobCtrl_isStampDrawMode(p) || p->pc.headerMode) return 0;
  if (coverOnly(p)) return JOBCTRL_HELD_BACK;
  if (!has(p, PAGECTRL_LOGICAL) && jobCtrl_StartPage(p) != 0) return -1;
  // jobCtrl_StartPage does not set the logical bit itself, so it is checked again before drawing
  // is allowed.
  return has(p, PAGECTRL_LOGICAL) ? 0 : -1;
}

int jobCtrl_EndPage(PDEV *p) {
  if (!p || aborted(p)) return -1;
  // Only the first page end of a cover-only fax does anything: it sets up
  // the job, whose one page is the sheet page.
  if (coverOnly(p)) return has(p, PAGECTRL_HEADER) ? 0 : jobCtrl_SetDocInfo(p);
  if (finishDirectImage(p) != 0) return -1;
  if (!has(p, PAGECTRL_LOGICAL)) {
    // With skipBlank a page on which nothing was drawn is dropped, and the job is not opened for
    // it.
    if (p->ji.skipBlank) return 0;
    // A page without drawing is still printed, blank.
    if (jobCtrl_StartPage(p) != 0) return -1;
  }
  if (rop_endLogicalPage(p) != 0) {
    jobCtrl_AbortDoc(p);
    return -1;
  }
  return 0;
}

int jobCtrl_EndDoc(PDEV *p) {
  if (!p || aborted(p) || !started(p)) return -1;
  bool ok = finishDirectImage(p) == 0;
  if (has(p, PAGECTRL_LOGICAL)) {
    ok = rop_timeout(p, kTimeoutEndJob) == 0 && rop_endLogicalPage(p) == 0 && !has(p, PAGECTRL_LOGICAL);
  }
  // The physical page is closed separately, since it can still be open when the logical one has
  // ended. The bit is tested again afterwards to confirm that the close took effect.
  if (ok && has(p, PAGECTRL_PHYSICAL)) {
    ok = rop_endPhysicalPage(p) == 0 && rop_timeout(p, kTimeoutEndJob) == 0 && !has(p, PAGECTRL_PHYSICAL);
  }
  if (ok) ok = rop_duplexWhitePage(p) == 0;
  if (ok) ok = rop_setPageCtrl(p) == 0;
  bool success = ok;
  // A job without logical pages gets no end records; it is only closed.
  if (ok && p->pc.logicalPages > 0) {
    if (p->ji.storeAll || (p->pc.storingState & kStoringActive)) {
      success = rop_endStoredJob(p) == 0;
      // Only the exact value 0x8000 leads to disposal; with further bits set the stored job is
      // ended but not disposed of here.
      if (p->pc.storingState == kStoringActive && rop_pageStoringDispose(p) != 0) success = false;
    } else {
      if (p->ji.separatorAtEnd) {
        success = resetGraphics(p) == 0 && rop_whitePage(p, p->ji.separatorTray) == 0;
      }
      success = success && rop_timeout(p, kTimeoutEndJob) == 0 && rop_endJob(p) == 0;
    }
  }
  // Closing and cleanup run whatever happened above. The outcome goes to rop_ctrlClose, while the
  // caller gets 0 for any job that was started and not aborted.
  rop_ctrlClose(p, success ? TRUE : FALSE);
  jobCtrl_FreeJobMemory(p);
  // Undoes what pesc_ApplyForcedLayout did in jobCtrl_SetDocInfo.
  pesc_RestoreForcedLayout(p);
  flags(p) &= ~(PAGECTRL_STARTED | PAGECTRL_HEADER);
  return 0;
}

int jobCtrl_ResetDC(PDEV *newDev, PDEV *oldDev) {
  if (!newDev || !oldDev || aborted(newDev) || aborted(oldDev) || has(newDev, PAGECTRL_LOGICAL)) return -1;
  flags(newDev) |= PAGECTRL_RESET;
  return 0;
}

int jobCtrl_initCGS(PDEV *p, BOOL withRecords) {
  if (!p) return -1;
  if (withRecords && (rop_setDevmode(p) != 0 || rop_setDocName(p) != 0)) return -1;
  return resetGraphics(p) == 0 ? 0 : -1;
}

int jobCtrl_setStampDrawMode(PDEV *p, BOOL stampOn, BOOL headerOn) {
  if (!p || !has(p, PAGECTRL_STARTED | PAGECTRL_HEADER | PAGECTRL_PHYSICAL)) return -1;
  int result = 0;
  if (stampOn) {
    p->pc.stampMode = 1;
    // stampMode stays on even in this failing case, but without a stamp kind
    // jobCtrl_isStampDrawMode still answers no.
    if (!p->ji.stampPhysical && !p->ji.stampLogical) result = -1;
  } else {
    p->pc.stampMode = 0;
  }
  p->pc.headerMode = headerOn ? 1 : 0;
  return result;
}

BOOL jobCtrl_isStampDrawMode(PDEV *p) {
  return p && p->pc.stampMode && (p->ji.stampPhysical || p->ji.stampLogical);
}

DWORD jobCtrl_isPhysicalStampMode(PDEV *p) {
  if (!p) return 0;
  // Outside stamp mode the header mode decides. Within it, no stamp kind gives 0, header mode
  // gives 1, and otherwise stampPhysical is the answer, so a purely logical stamp yields 0. The
  // path hooks skip clipping when the result is non-zero.
  if (!p->pc.stampMode) return p->pc.headerMode;
  if (!p->ji.stampPhysical && !p->ji.stampLogical) return 0;
  if (p->pc.headerMode) return 1;
  return p->ji.stampPhysical;
}

DWORD jobCtrl_isStampTransparency(PDEV *p) { return jobCtrl_isStampDrawMode(p) ? p->ji.stampTransparent : 0; }

int jobCtrl_setFaxInfo(PDEV *p, DWORD size, const void *block) {
  if (!p || !size || !block) return -1;
  return rop_setFaxInfo(p, size, block) == 0 ? 0 : -1;
}

// ---- document hooks --------------------------------------------------------------

BOOL DDI_DrvStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId) {
  PDEV *p = pdev_FromSurface(pso);
  if (!p) return FALSE;
  p->flags |= PDEVF_DOC_STARTED;
  // A device that took over a running job goes on with it.
  if (p->flags & PDEVF_TOOK_OVER_JOB) return TRUE;
  // A job that fails to enable surfaces at its first drawing call.
  jobCtrl_Enable(p, p->printer);
  jobCtrl_StartDoc(p, docName, nullptr);
  // A page-open bit left from an earlier document would make DDI_DrvStartPage return before doing
  // any work.
  p->flags &= ~(PDEVF_PAGE_BEGUN | PDEVF_PAGE_OPEN);
  return TRUE;
}

BOOL DDI_DrvStartPage(SURFOBJ *pso) {
  PDEV *p = pdev_FromSurface(pso);
  if (!p) return FALSE;
  if (p->flags & PDEVF_OUTPUT_FAILED) return FALSE;
  if (p->flags & PDEVF_PAGE_OPEN) return TRUE;
  BOOL result = TRUE;
  if (!jobCtrl_isJobOpened(p)) {
    fontCacheInit(p);
    if (rop_setDevmode(p) != 0 || rop_setDocName(p) != 0) result = FALSE;
    // Tells DDI_DrvEndDoc that there is a job to end; without it only jobCtrl_Disable and the
    // flush run.
    p->flags |= PDEVF_PAGE_BEGUN;
  }
  resetGraphics(p);
  p->flags |= PDEVF_PAGE_OPEN;
  // Cleared with the first page, so the next DDI_DrvStartDoc enables a job of its own.
  p->flags &= ~PDEVF_TOOK_OVER_JOB;
  return result;
}

BOOL DDI_DrvSendPage(SURFOBJ *pso) {
  PDEV *p = pdev_FromSurface(pso);
  if (!p) return FALSE;
  BOOL result = TRUE;
  // The linked image has to be closed while its page is still open, hence before jobCtrl_EndPage.
  if (!aborted(p) && g_renderOps.closeLinkedImage && rop_closeLinkedImage(p) != 0) result = FALSE;
  fontCacheDelete(p);
  jobCtrl_EndPage(p);
  p->flags &= ~PDEVF_PAGE_OPEN;
  return result;
}

BOOL DDI_DrvEndDoc(SURFOBJ *pso, FLONG fl) {
  PDEV *p = pdev_FromSurface(pso);
  if (!p) return FALSE;
  fontCacheDelete(p);
  if (fl != ED_ABORTDOC) {
    if (p->flags & PDEVF_PAGE_BEGUN) jobCtrl_EndDoc(p);
    jobCtrl_Disable(p);
    // Flushed last, so that bytes buffered while ending and disabling the job leave as well.
    psflush(p);
  }
  p->flags &= ~(PDEVF_DOC_STARTED | PDEVF_PAGE_BEGUN | PDEVF_TOOK_OVER_JOB);
  return TRUE;
}
