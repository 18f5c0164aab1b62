// Where the other layers of the renderer plug into the entry, the escapes
// and the job control: control records and job blocks, the page pipeline,
// page storing and fax, fonts, graphics and images. Each layer registers its
// entries once (render_RegisterOps, from a static initialiser of its own
// file linked into the deliverable); an entry nobody registered fails loudly
// through km_Stub and reports failure.
//
// Every entry returns 0 for success and -1 for failure.
#pragma once

#include "render/pdev.h"
#include "core/km/kmplat.h"

// X(name, stub name, parameters, arguments)
#define RENDER_OPS(X)                                                                                    \
  /* control records and their pdl_ layer */                                                             \
  X(ctrlEnable, "pdl_ctrl_enable", (PDEV * p), (p))                                                      \
  X(ctrlDisable, "pdl_ctrl_disable", (PDEV * p), (p))                                                    \
  X(ctrlOpen, "pdl_ctrl_open", (PDEV * p, HANDLE printer, LPCWSTR second, LPCWSTR doc), (p, printer, second, doc)) \
  X(ctrlClose, "pdl_ctrl_close", (PDEV * p, BOOL success), (p, success))                                 \
  X(ctrlStartJob, "pdl_ctrl_startjob", (PDEV * p), (p))                                                  \
  X(setDevmode, "pdl_setdevmode", (PDEV * p), (p))                                                       \
  X(setPrinterData, "pdl_setprinterdata", (PDEV * p), (p))                                               \
  X(setDocName, "pdl_setdocname", (PDEV * p), (p))                                                       \
  X(setJobInfo, "pdl_setjobinfo", (PDEV * p), (p))                                                       \
  X(setLayoutInfo, "pdl_setlayoutinfo", (PDEV * p), (p))                                                 \
  X(setPageCtrl, "pdl_setpagectrl", (PDEV * p), (p))                                                     \
  X(startJob, "pdl_startjob", (PDEV * p), (p))                                                           \
  X(endJob, "pdl_endjob", (PDEV * p), (p))                                                               \
  X(timeout, "pdl_timeout", (PDEV * p, BYTE code), (p, code))                                            \
  X(beginStamp, "pdl_beginstamp", (PDEV * p), (p))                                                       \
  X(endStamp, "pdl_endstamp", (PDEV * p), (p))                                                           \
  X(setJCLHeaders, "pdl_setJCLHeaders", (PDEV * p, const BYTE *block, DWORD bytes), (p, block, bytes))   \
  X(pageStoringDispose, "pdl_ctrl_pageStoring_dispose", (PDEV * p), (p))                                 \
  /* job blocks */                                                                                       \
  X(jobInfoAtJobStart, "jobInfo_jobInfo_initAtJobStart", (PDEV * p, DWORD pdlVersion), (p, pdlVersion))  \
  /* page pipeline */                                                                                    \
  X(prepareJob, "pipe_PrepareJob", (PDEV * p), (p))                                                      \
  X(startPage, "pipe_StartPage", (PDEV * p), (p))                                                        \
  X(endLogicalPage, "pipe_EndLogicalPage", (PDEV * p), (p))                                              \
  X(endPhysicalPage, "pipe_EndPhysicalPage", (PDEV * p), (p))                                            \
  X(whitePage, "pipe_OutputWhitePage", (PDEV * p, WORD tray), (p, tray))                                 \
  X(duplexWhitePage, "pipe_DuplexWhitePage", (PDEV * p), (p))                                            \
  X(setStampPaperOffset, "pipe_SetStampPaperOffset", (PDEV * p, LONG x, LONG y), (p, x, y))              \
  X(outputPaperOrient, "pagemat_getOutputPaperOrient", (PDEV * p), (p))                                 \
  /* page storing, form registration and fax */                                                          \
  X(endStoredJob, "store_EndJob", (PDEV * p), (p))                                                       \
  X(setFaxInfo, "fax_SetInfo", (PDEV * p, DWORD size, const void *block), (p, size, block))              \
  /* layers attached to a device (new, or after a reset) */                                              \
  X(ctlAttach, "ctl_AttachDevice", (PDEV * p), (p))                                                      \
  /* fonts, graphics, images */                                                                          \
  X(driverFontSetup, "dfont_DriverSetup", (void), ())                                                    \
  X(deviceFontSetup, "dfont_DeviceSetup", (PDEV * p), (p))                                               \
  X(fontReset, "dfont_Reset", (PDEV * newDev, PDEV * oldDev), (newDev, oldDev))                          \
  X(selectFontSet, "fontsel_SelectSet", (PDEV * p, int set), (p, set))                                   \
  X(describeFonts, "dfont_Describe", (PDEV * p, LOGFONTW * def, LOGFONTW * var, LOGFONTW * fix, ULONG * count), (p, def, var, fix, count)) \
  X(fontCacheInit, "fcache_InitPage", (PDEV * p), (p))                                                   \
  X(fontCacheDelete, "fcache_DeletePage", (PDEV * p), (p))                                               \
  X(fontCacheRelease, "ttdl_Release", (PDEV * p), (p))                                                   \
  X(initGraphicsState, "gs_Init", (PDEV * p), (p))                                                       \
  X(graphicsRelease, "gs_Release", (PDEV * p), (p))                                                      \
  X(closeLinkedImage, "img_CloseLinkedImage", (PDEV * p), (p))                                           \
  X(imageSetup, "img_Setup", (PDEV * p), (p))                                                            \
  X(imageRelease, "img_Release", (PDEV * p), (p))                                                        \
  X(finishDirectImage, "img_FinishDirectImage", (PDEV * p), (p))                                       \
  X(writeDirectImage, "img_WriteDirectImage", (PDEV * p, const BYTE *header, DWORD headerBytes, const BYTE *data, DWORD dataBytes, DWORD total, WORD rotation, const SHORT *clip, BOOL first, BOOL last), (p, header, headerBytes, data, dataBytes, total, rotation, clip, first, last))

struct RenderOps {
#define RENDER_OP_MEMBER(name, stub, params, args) int(*name) params;
  RENDER_OPS(RENDER_OP_MEMBER)
#undef RENDER_OP_MEMBER
};

extern RenderOps g_renderOps;

// Takes every non-null entry of ops into the table.
void render_RegisterOps(const RenderOps *ops);
// Empties the table (tests).
void render_ClearOps(void);

#define RENDER_OP_WRAPPER(name, stub, params, args) \
  inline int rop_##name params {                    \
    if (!g_renderOps.name) {                        \
      km_Stub(stub);                                \
      return -1;                                    \
    }                                               \
    return g_renderOps.name args;                   \
  }
RENDER_OPS(RENDER_OP_WRAPPER)
#undef RENDER_OP_WRAPPER

// The drawing and font hooks of the other layers: the workers behind
// DrvBitBlt and its kin. A missing worker fails loudly and the hook fails.
struct RenderDdiOps {
  PFN_DrvBitBlt bitBlt;
  PFN_DrvStretchBlt stretchBlt;
  PFN_DrvCopyBits copyBits;
  PFN_DrvTextOut textOut;
  PFN_DrvQueryFont queryFont;
  PFN_DrvQueryFontTree queryFontTree;
  PFN_DrvQueryFontData queryFontData;
  PFN_DrvQueryAdvanceWidths queryAdvanceWidths;
  PFN_DrvStrokePath strokePath;
  PFN_DrvFillPath fillPath;
  PFN_DrvStrokeAndFillPath strokeAndFillPath;
  PFN_DrvRealizeBrush realizeBrush;
  PFN_DrvGetGlyphMode getGlyphMode;
};
extern RenderDdiOps g_ddiOps;
// Takes every non-null entry.
void render_RegisterDdiOps(const RenderDdiOps *ops);
