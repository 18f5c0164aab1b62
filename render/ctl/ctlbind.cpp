// The control-record layer and the page pipeline plugged into the renderer:
// the device's CtlJob pointed at its blocks, output, papers and model file,
// and the layer table's entries served over it. Built into the renderer
// only; the layer's own library stands without the device block.
#include "render/ctl/ctlbind.h"
#include "render/ctl/ctlmodel.h"
#include "render/ctl/jobinfo.h"
#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/ctl/booklet.h"
#include "render/ctl/poster.h"
#include "render/ctl/storeall.h"
#include "render/ctl/storeall_fax.h"
#include "render/jobctrl.h"
#include "render/rops.h"
#include "render/xl/xlenc.h"
#include "render/xl/xltags.h"

#include <cstring>

namespace {

CtlForm toForm(const KmForm& f) {
  CtlForm c{};
  c.width = f.width;
  c.height = f.height;
  c.left = f.left;
  c.top = f.top;
  c.right = f.right;
  c.bottom = f.bottom;
  c.turned = f.landscape;
  return c;
}

// Model lookups with the device as their context.
template <auto CtlModel::*Member, class... A>
int viaDevice(void* ctx, A... a) {
  PDEV* p = static_cast<PDEV*>(ctx);
  CtlModelFiles files{p->dddMain, p->dddLinked};
  return (ctlmodel_table()->*Member)(&files, a...);
}
const CtlModel kModel{viaDevice<&CtlModel::trayArg, WORD, BYTE*>,
                      viaDevice<&CtlModel::paperArg, WORD, BYTE*, BOOL*>,
                      viaDevice<&CtlModel::paperDuplex, WORD, WORD, WORD>,
                      viaDevice<&CtlModel::trayDuplex, WORD>,
                      viaDevice<&CtlModel::outTrayDuplex, WORD>,
                      viaDevice<&CtlModel::mediaDuplex, WORD>,
                      viaDevice<&CtlModel::feedId, WORD, WORD, WORD*>,
                      viaDevice<&CtlModel::paperRecord, WORD, PaperInfo*, BYTE*>};

PDEV* dev(void* ctx) { return static_cast<PDEV*>(ctx); }
int flushHook(void* c) { return psflush(dev(c)) ? 0 : -1; }
// Without a graphics layer there is no state to reset.
int resetHook(void* c) { return g_renderOps.initGraphicsState ? rop_initGraphicsState(dev(c)) : 0; }
int drawHook(void* c) { return jobCtrl_StartPage(dev(c)); }
int stampHook(void* c) { return jobCtrl_isPhysicalStampMode(dev(c)) ? 1 : 0; }
// The printer lays its stored form over the page itself; the renderer has
// nothing to draw for it.
int formOverlayHook(void*) { return 0; }
template <int (*Fn)(CtlJob*)>
int onJob(void* c) {
  return Fn(&dev(c)->ctl);
}
const CtlHooks kHooks{.flush = flushHook,
                      .startDrawing = drawHook,
                      .resetGraphics = resetHook,
                      .posterStart = onJob<poster_start>,
                      .posterEndPage = onJob<poster_endPage>,
                      .posterCropMarks = onJob<drawPosterTonbo>,
                      .bookletStartBook = onJob<booklet_startBook>,
                      .bookletStartPage = onJob<booklet_startPage>,
                      .bookletEndPage = onJob<booklet_endPage>,
                      .autoColorStart = onJob<autoColor_start>,
                      .autoColorEndPage = onJob<autoColor_endPage>,
                      .storeAllStartPage = onJob<storeAllPage_startPage>,
                      .storeAllEndPage = onJob<storeAllPage_endPage>,
                      .formOverlay = formOverlayHook,
                      .physicalStampPage = stampHook};

// The device's CtlJob, pointed at this device. A block carried over from
// another device at a reset keeps its job data and page state.
CtlJob* job(PDEV* p) {
  CtlJob* j = &p->ctl;
  if (j->signature != CTLJOB_SIGNATURE) {
    ctljob_init(j, &p->out, &p->ji, &p->li, &p->pc, p->devmode, p->printerData);
  } else {
    j->out = &p->out;
    j->ji = &p->ji;
    j->li = &p->li;
    j->pc = &p->pc;
  }
  j->devmode = p->devmode;
  j->printerData = p->printerData;
  std::memcpy(j->caps, p->caps, sizeof j->caps);
  j->curForm = toForm(p->curForm);
  j->outForm = toForm(p->outForm);
  // A paper whose portrait argument is 0xFFFF has no paper command.
  j->paperCommandInvalid = p->curForm.paper && ddd_GetPortraitArg(p->curForm.paper) == 0xFFFF;
  j->deviceCopies = static_cast<WORD>(p->copies);
  // While an application rules the page colour through the gate, each
  // physical page takes its value.
  const WORD gate = p->pesc.pageColorValue;
  j->gateColorMode = p->pesc.pageColorControl && gate <= 3 ? gate : -1;
  j->model = &kModel;
  j->modelCtx = p;
  j->hooks = &kHooks;
  j->hookCtx = p;
  return j;
}

int ok(BOOL b) { return b ? 0 : -1; }

int attach(PDEV* p) { return job(p) ? 0 : -1; }
// Each job says anew whether it is a fax job.
int ctrlEnable(PDEV* p) {
  CtlJob* j = job(p);
  j->fax = CtlFax{};
  return pdl_ctrl_enable(j);
}
int ctrlDisable(PDEV* p) { return pdl_ctrl_disable(job(p)); }
int ctrlOpen(PDEV* p, HANDLE printer, LPCWSTR second, LPCWSTR doc) {
  return pdl_ctrl_open(job(p), printer, second, doc, 0);
}
int ctrlClose(PDEV* p, BOOL success) { return pdl_ctrl_close(job(p), success); }
int ctrlStartJob(PDEV* p) { return pdl_ctrl_startjob(job(p)); }
int setDevmode(PDEV* p) { return ok(pdl_setdevmode(job(p))); }
int setPrinterData(PDEV* p) { return ok(pdl_setprinterdata(job(p))); }
int setDocName(PDEV* p) { return ok(pdl_setdocname(job(p))); }
int setJobInfo(PDEV* p) { return ok(pdl_setjobinfo(job(p))); }
int setLayoutInfo(PDEV* p) { return ok(pdl_setlayoutinfo(job(p))); }
int setPageCtrl(PDEV* p) { return ok(pdl_setpagectrl(job(p))); }
// A fax sent again to each destination writes its headers at the end; any
// other fax job has its sheet page right after the header.
int startJob(PDEV* p) {
  CtlJob* j = job(p);
  if (j->fax.active && j->fax.repeatSend) return 0;
  return sendJobHeader(j, 0) | faxctrl_afterJobHeader(j);
}
int endJob(PDEV* p) { return ok(pdl_endjob(job(p))); }
int timeout(PDEV* p, BYTE code) { return pdl_timeout(job(p), code); }
int beginStamp(PDEV* p) { return pdl_beginstamp(job(p)); }
int endStamp(PDEV* p) { return pdl_endstamp(job(p)); }
int setJCLHeaders(PDEV* p, const BYTE* block, DWORD bytes) { return pdl_setJCLHeaders(job(p), block, bytes); }
int pageStoringDispose(PDEV* p) { return pdl_ctrl_pageStoring_dispose(job(p)); }
int endStoredJob(PDEV* p) { return storeAll_endJob(job(p)); }
int jobInfoAtJobStart(PDEV* p, DWORD version) {
  return jobInfo_jobInfo_initAtJobStart(&p->ji, version, p->devmode, p->printerData, p->caps);
}
int prepareJob(PDEV* p) {
  CtlJob* j = job(p);
  BOOL hold = FALSE;
  return setJobCtrl_atJobStart(j) | faxctrl_atJobStart(j, &hold);
}
// Only a fax device prepares a fax job; the destinations themselves reach
// the spool side in the job-control headers.
int setFaxInfo(PDEV* p, DWORD, const void*) { return p->isFax ? faxCtrl_setFaxInfo(job(p)) : 0; }
int startPage(PDEV* p) {
  CtlJob* j = job(p);
  int r = StartPage_Common(j);
  if (!(p->pc.state & PAGECTRL_PHYSICAL)) r |= StartPage_Physical(j);
  r |= StartPage_Logical(j);
  return r ? -1 : 0;
}
int endLogicalPage(PDEV* p) { return EndPage_Logical(job(p)); }
int endPhysicalPage(PDEV* p) { return EndPage_Physical(job(p)); }
int whitePage(PDEV* p, WORD tray) { return output_WhitePage(job(p), tray); }
int duplexWhitePage(PDEV* p) { return skipNextSurface_pdl(job(p)); }
int setStampPaperOffset(PDEV* p, LONG x, LONG y) {
  CtlJob* j = job(p);
  FLOAT m[6];
  if (pagemat_setPageMatrix_phsycalStamppPaper(j, m, x, y, pagemat_getOutputPaperOrient(j))) return -1;
  if (!pdl_setcoordinate(j, m)) return -1;
  return xl_tag(&p->out, xl::kSetClipToPage) ? -1 : 0;
}

}  // namespace

// 1 when the output sheet lies in landscape.
int outputPaperOrient(PDEV* p) { return pagemat_getOutputPaperOrient(job(p)) ? 1 : 0; }

void ctl_RegisterOps(void) {
  RenderOps o{};
  o.ctlAttach = attach;
  o.ctrlEnable = ctrlEnable;
  o.ctrlDisable = ctrlDisable;
  o.ctrlOpen = ctrlOpen;
  o.ctrlClose = ctrlClose;
  o.ctrlStartJob = ctrlStartJob;
  o.setDevmode = setDevmode;
  o.setPrinterData = setPrinterData;
  o.setDocName = setDocName;
  o.setJobInfo = setJobInfo;
  o.setLayoutInfo = setLayoutInfo;
  o.setPageCtrl = setPageCtrl;
  o.startJob = startJob;
  o.endJob = endJob;
  o.timeout = timeout;
  o.beginStamp = beginStamp;
  o.endStamp = endStamp;
  o.setJCLHeaders = setJCLHeaders;
  o.pageStoringDispose = pageStoringDispose;
  o.endStoredJob = endStoredJob;
  o.setFaxInfo = setFaxInfo;
  o.jobInfoAtJobStart = jobInfoAtJobStart;
  o.prepareJob = prepareJob;
  o.startPage = startPage;
  o.endLogicalPage = endLogicalPage;
  o.endPhysicalPage = endPhysicalPage;
  o.whitePage = whitePage;
  o.duplexWhitePage = duplexWhitePage;
  o.setStampPaperOffset = setStampPaperOffset;
  o.outputPaperOrient = outputPaperOrient;
  render_RegisterOps(&o);
}

namespace {
struct Register {
  Register() { ctl_RegisterOps(); }
} registerCtl;
}  // namespace
