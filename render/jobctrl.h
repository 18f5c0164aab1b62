// The renderer's job: the engine's document and page hooks turned into a
// job with lazily opened pages, the job state flags every layer consults,
// the stamp drawing mode, and the 4096-byte output buffer every byte of the
// stream leaves through.
//
// Job states (pc.state):
//   enabled (record 128) -> started 0x1 (record 130) -> opened 0x2 at the
//   first drawing call (opening records, job header) -> pages (0x4, 0x8)
//   -> ended (footer, 131; 0x1 and 0x2 cleared) -> disabled (129).
//   0x8000 (aborted) may come in any state after the start; every job
//   operation then fails until the next jobCtrl_Enable.
// Invariants: 0x2 implies 0x1; 0x8 implies 0x4 or stamp drawing; once the
// device's output has failed (PDEVF_OUTPUT_FAILED) nothing more is written.
#pragma once

#include "render/pdev.h"

// ---- output buffer ------------------------------------------------------------
void psinitbuf(PDEV *p);
// Non-zero when the bytes were taken, 0 once output has failed.
BOOL pswrite(PDEV *p, const void *bytes, DWORD count);
// TRUE when the buffer went out (or was empty, or output had already
// failed); FALSE when this write failed. The buffer is empty afterwards.
BOOL psflush(PDEV *p);
// The shape the PCL XL writers take (xlout.h).
BOOL ps_SinkWrite(void *device, const BYTE *bytes, DWORD count);

// ---- document hooks (workers of the Drv* hooks) --------------------------------
BOOL DDI_DrvStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId);
BOOL DDI_DrvStartPage(SURFOBJ *pso);
BOOL DDI_DrvSendPage(SURFOBJ *pso);
BOOL DDI_DrvEndDoc(SURFOBJ *pso, FLONG flags);

// ---- job layer: 0 success, -1 failure -------------------------------------------
int jobCtrl_Enable(PDEV *p, HANDLE printer);
int jobCtrl_Disable(PDEV *p);
int jobCtrl_StartDoc(PDEV *p, LPCWSTR docName, LPCWSTR secondName);
int jobCtrl_SetDocInfo(PDEV *p);
int jobCtrl_EndDoc(PDEV *p);
int jobCtrl_AbortDoc(PDEV *p);
int jobCtrl_StartPage(PDEV *p);
int jobCtrl_EndPage(PDEV *p);
// Every drawing hook asks first: 0 it may draw, -1 it must not, and
// JOBCTRL_HELD_BACK when job control holds the drawing back (a fax that
// sends only its cover): the hook then succeeds drawing nothing.
inline constexpr int JOBCTRL_HELD_BACK = 1;
int jobCtrl_informStartDDI(PDEV *p);
int jobCtrl_ResetDC(PDEV *newDev, PDEV *oldDev);
int jobCtrl_initCGS(PDEV *p, BOOL withRecords);
int jobCtrl_setStampDrawMode(PDEV *p, BOOL stampOn, BOOL headerOn);
BOOL jobCtrl_isStampDrawMode(PDEV *p);
DWORD jobCtrl_isPhysicalStampMode(PDEV *p);
DWORD jobCtrl_isStampTransparency(PDEV *p);
int jobCtrl_setFaxInfo(PDEV *p, DWORD size, const void *block);
BOOL jobCtrl_isJobStarted(const PDEV *p);
BOOL jobCtrl_isJobOpened(const PDEV *p);
// Frees what a job allocated outside the device heap (header and footer
// texts, security-mark data) and clears the start-document flag.
void jobCtrl_FreeJobMemory(PDEV *p);

// The PDL version of a job from setting 8205, brought into the range.
DWORD jobCtrl_PdlVersion(PDEV *p);

// The device of a surface, or none (last error 87) when it is not valid.
PDEV *pdev_FromSurface(SURFOBJ *pso);
