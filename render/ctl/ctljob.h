// The page pipeline's view of a job: what the control-record layer, the job
// blocks, the page matrices and the pipeline need from the device block.
//
// The device block (PDEV) holds one CtlJob and points it at its own blocks,
// DEVMODE, printer data and output; the pipeline keeps nothing else. Model
// file lookups and the features built elsewhere (graphics-state reset,
// poster, booklet, store-all, automatic colour, form overlay) come in as
// tables of functions, so the pipeline stands without them: a feature the
// job asks for whose hook is missing fails loudly (km_Stub) and fails the
// page.
//
// Page-control state flags (pc->state, xlctl.h):
//  1. PHYSICAL is set whenever LOGICAL is set.
//  2. HEADER implies STARTED.
//  3. While storingState has 0x8001 a page is being stored; its mode bits
//     lie within XLIC_STORE_MASK.
#pragma once

#include "include/xlctl.h"
#include "render/ctl/storeall_faxstate.h"
#include "render/xl/jobdata.h"
#include "render/xl/xlout.h"

#include <cassert>

inline constexpr DWORD CTLJOB_SIGNATURE = 0x4A4C5443;  // "CTLJ"

// Tray number that means "choose automatically", and the PCL XL media
// source that asks the printer to do so, sent when the model has no tray
// record for automatic selection.
inline constexpr WORD CTL_TRAY_AUTO = 7;
inline constexpr BYTE CTL_TRAYARG_AUTOSELECT = 1;

// A paper of the device description: sizes and imageable area in PSReal
// (1/18432 inch, that is 1/256 point), from the paper's top-left corner.
struct CtlForm {
  LONG width, height;
  LONG left, top, right, bottom;
  BOOL turned;  // the form lies in landscape: width and height exchange
};

// Model-file lookups. Each returns -1 when the model file has no answer.
struct CtlModel {
  // The tray record's argument for tray number `tray`.
  int (*trayArg)(void* ctx, WORD tray, BYTE* arg);
  // The paper's media code, and whether its smallest and largest sizes are
  // equal (a paper of fixed size).
  int (*paperArg)(void* ctx, WORD paperId, BYTE* arg, BOOL* fixedSize);
  // Whether the paper (sizes in 0.1 mm) may be printed on both sides: the
  // model's availability 0 never, 2 within its duplex size limits, any
  // other value always.
  int (*paperDuplex)(void* ctx, WORD paperId, WORD width, WORD height);
  // 1 when the input tray, the output tray or the media type allows duplex;
  // these never answer -1: missing data allows it.
  int (*trayDuplex)(void* ctx, WORD tray);
  int (*outTrayDuplex)(void* ctx, WORD tray);
  int (*mediaDuplex)(void* ctx, WORD media);
  // The feed ID of the paper among the tray's acceptable papers.
  int (*feedId)(void* ctx, WORD tray, WORD paperId, WORD* feed);
  // The model's paper record `record` as a paper record (sizes of its
  // smallest size, centred printable area, default margins) and its media
  // code.
  int (*paperRecord)(void* ctx, WORD record, PaperInfo* paper, BYTE* arg);
};

// Features of other layers, each called with hookCtx; 0 success, -1 failure.
struct CtlHooks {
  // Writes out the renderer's output buffer.
  int (*flush)(void* ctx);
  // Job control's start of drawing (it opens the job and the page); an empty
  // page is opened through it at its end. Without it the pipeline opens the
  // physical and logical page itself.
  int (*startDrawing)(void* ctx);
  int (*resetGraphics)(void* ctx);
  int (*posterStart)(void* ctx);
  int (*posterEndPage)(void* ctx);
  int (*posterCropMarks)(void* ctx);
  int (*bookletStartBook)(void* ctx);
  int (*bookletStartPage)(void* ctx);
  int (*bookletEndPage)(void* ctx);
  int (*autoColorStart)(void* ctx);
  int (*autoColorEndPage)(void* ctx);
  int (*storeAllStartPage)(void* ctx);
  int (*storeAllEndPage)(void* ctx);
  int (*formOverlay)(void* ctx);
  // Stamp and header drawing needs of the user interface, read at a logical
  // page's start: non-zero when this page carries the physical stamp.
  int (*physicalStampPage)(void* ctx);
};

struct CtlJob {
  DWORD signature;
  XlOutput* out;
  jobInfo* ji;
  layoutInfo* li;
  pageCtrl* pc;
  BYTE* devmode;      // the internal VRDDEVMODE, 5368 bytes
  BYTE* printerData;  // 4472 bytes
  DWORD caps[2];      // the model's capability words
  CtlForm curForm;    // the job's paper from the device description
  CtlForm outForm;    // the output paper
  // The device description has a paper-selection command that is not usable.
  BOOL paperCommandInvalid;
  // The page colour mode set through the private escape gate, -1 for none.
  LONG gateColorMode;
  WORD deviceCopies;
  JobData* jobData;
  const JobDataIo* jobIo;
  const CtlModel* model;
  void* modelCtx;
  const CtlHooks* hooks;
  void* hookCtx;
  FLOAT pageMatrix[6];  // the page matrix in force
  WORD storingPage;     // the page being stored
  CtlFax fax;           // set for a fax job
};

// Sets the signature, clears everything else and points the job at its
// parts. gateColorMode starts at -1.
void ctljob_init(CtlJob* job, XlOutput* out, jobInfo* ji, layoutInfo* li, pageCtrl* pc, BYTE* devmode,
                 BYTE* printerData);
inline bool ctljob_valid(const CtlJob* job) {
  return job && job->signature == CTLJOB_SIGNATURE && job->out && job->ji && job->li && job->pc;
}

inline void assert_ctljob_state(const CtlJob* job) {
  (void)job;
  assert(!(job->pc->state & PAGECTRL_LOGICAL) || (job->pc->state & PAGECTRL_PHYSICAL));
  assert(!(job->pc->state & PAGECTRL_HEADER) || (job->pc->state & PAGECTRL_STARTED));
  assert((job->pc->storingState & 0x8001) != 0x8001 || !(job->pc->storingState & ~(0x8001u | XLIC_STORE_MASK)));
}

// Capability bit k of the model: the first word below 32, the second above.
inline bool ctl_capability(const CtlJob* job, unsigned k) {
  return k < 64 && ((job->caps[k / 32] >> (k % 32)) & 1u);
}
