// The control-record layer over the record writers.
#include "render/ctl/pdlctrl.h"

#include "include/ddm_types.h"
#include "include/dma.h"
#include "render/ctl/ctlsetting.h"
#include "render/xl/xlic.h"
#include "render/xl/xlop.h"

#include <win/host.h>

#include <cstring>

namespace {

// The longest document name record 130 carries.
constexpr DWORD kOpenNameMax = 0x7FFF;

// Counts at most max units, so a longer name is cut there and the scan goes no further. A null
// name counts as 0.
DWORD nameUnits(LPCWSTR s, DWORD max) {
  DWORD n = 0;
  if (s)
    while (n < max && s[n]) ++n;
  return n;
}

// Reads job->pc directly, so callers test ctljob_valid first.
bool headerOut(const CtlJob* job) { return (job->pc->state & PAGECTRL_HEADER) != 0; }

}  // namespace

// Allocates nothing: the job keeps the pointers it is given, so the blocks behind them must
// outlive it.
void ctljob_init(CtlJob* job, XlOutput* out, jobInfo* ji, layoutInfo* li, pageCtrl* pc, BYTE* devmode,
                 BYTE* printerData) {
  if (!job) return;
  // All that is not set below starts as zero or null, among it jobData, hooks, model and the
  // forms. Fill those in after this call, since the memset wipes earlier values.
  std::memset(job, 0, sizeof *job);
  job->signature = CTLJOB_SIGNATURE;
  job->out = out;
  job->ji = ji;
  job->li = li;
  job->pc = pc;
  job->devmode = devmode;
  job->printerData = printerData;
  // StartPage_Physical takes a gate mode from 0 to 3 in place of the job's colour mode; -1 lies
  // outside that range and leaves the job's mode in force.
  job->gateColorMode = -1;
  job->deviceCopies = 1;
  const FLOAT identity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(job->pageMatrix, identity, sizeof identity);
}

// May be called again on an enabled job: the old jobData is released before a new one is made.
// When none can be made, jobData stays null and the output side is not enabled.
int pdl_ctrl_enable(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  if (job->jobData) jobData_disable(job->jobData);
  job->jobData = jobData_enable(job->jobIo);
  if (!job->jobData) return -1;
  return xl_ic_enable(job->out);
}

int pdl_ctrl_disable(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  int r = 0;
  if (job->jobData) {
    // Results are 0 or -1, so OR-ing them keeps a failure while the remaining steps still run. The
    // output side is disabled even when releasing jobData failed.
    r |= jobData_disable(job->jobData);
    job->jobData = nullptr;
  }
  return r | xl_ic_disable(job->out);
}

// Needs a successful pdl_ctrl_enable first, which supplies jobData. The two names arrive here in
// the opposite order to the one jobData_open takes.
int pdl_ctrl_open(CtlJob* job, HANDLE printer, LPCWSTR secondName, LPCWSTR docName, DWORD flag) {
  if (!ctljob_valid(job) || !job->jobData) return -1;
  if (jobData_open(job->jobData, printer, docName, secondName, flag)) return -1;
  // Written after jobData is open, so a failed open leaves no record. The length is in characters
  // without the terminator, cut to 32767.
  return xl_ic_open(job->out, docName, nameUnits(docName, kOpenNameMax));
}

// A job without jobData gives -1, yet the close record is still written and the flush hook still
// runs.
int pdl_ctrl_close(CtlJob* job, BOOL success) {
  if (!ctljob_valid(job)) return -1;
  int r = job->jobData ? jobData_close(job->jobData, success) : -1;
  r |= xl_ic_close(job->out);
  // Comes last so that the close record is part of what gets flushed. The hook is optional and its
  // absence is no error.
  if (job->hooks && job->hooks->flush) r |= job->hooks->flush(job->hookCtx);
  return r;
}

// First step of the storing cycle IDLE, READY, PAGE, READY, IDLE. It is refused until the header
// is out, or while an earlier cycle has not been disposed of.
int pdl_ctrl_pageStoring_init(CtlJob* job, WORD firstPage, WORD growth) {
  if (!ctljob_valid(job) || !headerOut(job) || job->pc->storingState != XLIC_STORING_IDLE) return -1;
  // The entry size given here is the one pdl_ctrl_setPaperInfo and pdl_ctrl_getPaperInfo use
  // later, so all three must keep to StoredPageInfo.
  if (job->jobData && jobData_page_startToUse(job->jobData, firstPage, sizeof(StoredPageInfo), growth)) return -1;
  if (xl_ic_pageStoring_init(job->out, firstPage, growth)) return -1;
  // The state moves on after the record was written; a failure above leaves it IDLE.
  job->pc->storingState = XLIC_STORING_READY;
  job->pc->firstStored = firstPage;
  job->pc->storedCount = 0;
  return 0;
}

// Opens one slot. READY is required, so a second start is refused until pdl_ctrl_pageStoring_stop
// has closed the first.
int pdl_ctrl_pageStoring_start(CtlJob* job, WORD page, DWORD pageColorMode, DWORD modeBits, DWORD fewColorOn,
                               WORD fewColorLimit, DWORD fewColorWhite) {
  if (!ctljob_valid(job) || job->pc->storingState != XLIC_STORING_READY) return -1;
  // At least one mode bit must be set, and none outside the mask: these bits are merged into the
  // state word below and must not disturb its other bits.
  if ((modeBits & ~XLIC_STORE_MASK) || !(modeBits & XLIC_STORE_MASK)) return -1;
  if (job->jobData && jobData_page_startToStore(job->jobData, page)) return -1;
  // Filled by position, and the order is not that of the parameters: the white value comes before
  // the page, and the limit comes last.
  XlIcStoringStart st{pageColorMode, modeBits, fewColorOn, fewColorWhite, page, fewColorLimit};
  if (xl_ic_pageStoring_start(job->out, &st)) return -1;
  // The mode bits stay in the state while the page is open; StartPage_Logical tests the poster bit
  // there to choose its matrix.
  job->pc->storingState = XLIC_STORING_PAGE | modeBits;
  // Remembered for pdl_ctrl_flushCurrentPage_forColors, which gets no page number from its caller.
  job->storingPage = page;
  return 0;
}

int pdl_ctrl_pageStoring_stop(CtlJob* job, WORD page) {
  // Compares against the whole constant, so the test also holds if it has more than one bit.
  if (!ctljob_valid(job) || (job->pc->storingState & XLIC_STORING_PAGE) != XLIC_STORING_PAGE) return -1;
  // A failure here is reported but does not keep the slot open: the stop record still goes out and
  // the page is counted.
  int r = job->jobData ? jobData_page_endToStore(job->jobData) : 0;
  if (xl_ic_pageStoring_stop(job->out, page)) return -1;
  job->pc->storingState = XLIC_STORING_READY;
  ++job->pc->storedCount;
  return r;
}

// An open page must be stopped first. Afterwards the state is IDLE and pdl_ctrl_pageStoring_init
// may start a new cycle.
int pdl_ctrl_pageStoring_dispose(CtlJob* job) {
  if (!ctljob_valid(job) || job->pc->storingState != XLIC_STORING_READY) return -1;
  if (xl_ic_pageStoring_dispose(job->out)) return -1;
  job->pc->storingState = XLIC_STORING_IDLE;
  return 0;
}

// Ends the stored page at once: stop the slot, replay it whole in the job's colour mode with the
// base matrix and its own colour, then dispose of the storage. The order is fixed, because dispose
// is refused while the page is open.
int pdl_ctrl_flushCurrentPage_forColors(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const WORD page = job->storingPage;
  int r = pdl_ctrl_pageStoring_stop(job, page);
  r |= pdl_ctrl_output_aStoredPage_withOtherPageColor(job, page, XLIC_REPLAY_WHOLE, nullptr, -1,
                                                      job->ji->colorMode, 0xFFFF);
  r |= pdl_ctrl_pageStoring_dispose(job);
  return r;
}

int pdl_ctrl_output_aStoredPage_withOtherPageColor(CtlJob* job, WORD page, DWORD kind, const FLOAT* matrix,
                                                   SHORT colorMode, DWORD jobColorMode, WORD last) {
  if (!ctljob_valid(job) || !headerOut(job)) return -1;
  // A slot cannot take its colour from itself, unless it is one of the
  // marked slots (bit 15).
  if (static_cast<WORD>(colorMode) == page && !(page & 0x8000)) return -1;
  const FLOAT base[6] = {1, 0, 0, 1, 0, 0};
  return xl_ic_output_aStoredPage_withOtherPageColor(job->out, matrix ? matrix : base, kind, page, colorMode,
                                                     jobColorMode, last);
}

int pdl_ctrl_setPaperInfo(CtlJob* job, const layoutInfo* layout, DWORD value, WORD page) {
  if (!ctljob_valid(job) || !layout || !job->jobData) return -1;
  StoredPageInfo info;
  // Takes the leading bytes of the input paper as they stand, so the start of PaperInfo and the
  // paper array must keep the same layout.
  std::memcpy(info.paper, &layout->input, sizeof info.paper);
  // The whole value is kept, including PDL_PAPERINFO_WHITE_SIDE; a reader of pdl_ctrl_getPaperInfo
  // must mask that flag off to get the plain landscape flag.
  info.landscape = value;
  return jobData_page_setPageInfo(job->jobData, page, sizeof info, &info);
}

int pdl_ctrl_getPaperInfo(CtlJob* job, WORD paper[16], DWORD* value, WORD page) {
  if (!ctljob_valid(job) || !paper || !value || !job->jobData) return -1;
  StoredPageInfo info;
  // On a failed read the caller's paper and value stay untouched.
  if (jobData_page_getPageInfo(job->jobData, page, sizeof info, &info)) return -1;
  std::memcpy(paper, info.paper, sizeof info.paper);
  *value = info.landscape;
  return 0;
}

int pdl_ctrl_setcoordinate(CtlJob* job, const FLOAT matrix[6]) {
  if (!ctljob_valid(job) || !matrix) return -1;
  std::memcpy(job->pageMatrix, matrix, sizeof job->pageMatrix);
  return xl_ic_setcoordinate(job->out, matrix);
}

// Gives TRUE on success where its namesake above gives 0, so callers that collect results must
// convert it, as drawNupFrame does.
BOOL pdl_setcoordinate(CtlJob* job, const FLOAT matrix[6]) {
  if (!ctljob_valid(job) || !matrix) return FALSE;
  std::memcpy(job->pageMatrix, matrix, sizeof job->pageMatrix);
  return xl_setcoordinate(job->out, matrix) == 0;
}

int conv_vrdxform_foxform(FLOATOBJ out[6], const FLOAT* matrix) {
  if (!out || !matrix) return -1;
  // The engine's real type is set and read through its own functions, because it is not a plain
  // float on every platform.
  for (int i = 0; i < 6; ++i) FLOATOBJ_SetFloat(&out[i], matrix[i]);
  return 0;
}

int conv_foxform_vrdxform(FLOAT out[6], const FLOATOBJ* matrix) {
  if (!out || !matrix) return -1;
  for (int i = 0; i < 6; ++i) out[i] = FLOATOBJ_GetFloat(&matrix[i]);
  return 0;
}

// A model without a tray callback counts as a failure here; startRecords turns that into automatic
// selection when the tray is CTL_TRAY_AUTO.
int pagecmd_GetInputbinArg(const CtlJob* job, WORD tray, BYTE* arg) {
  if (!job || !arg || !job->model || !job->model->trayArg) return -1;
  return job->model->trayArg(job->modelCtx, tray, arg) < 0 ? -1 : 0;
}

// Asks the model for the paper code, then settles the size: a custom paper sends its own, a fixed
// one sends 0 by 0. The code reaches *arg on success alone.
int pagecmd_GetPaperArg(const CtlJob* job, const PaperInfo* paper, BYTE* arg, FLOAT* width, FLOAT* height) {
  if (!job || !paper || !arg || !width || !height || !job->model || !job->model->paperArg) return -1;
  BYTE code = 0;
  BOOL fixed = FALSE;
  if (job->model->paperArg(job->modelCtx, paper->paperId, &code, &fixed) < 0) return -1;
  // The lengths are in 0.1 mm: a width of 2100 is sent as 210.0.
  if (code == XLIC_PAPER_CUSTOM) {
    *width = paper->width / 10.0f;
    *height = paper->height / 10.0f;
  } else if (fixed) {
    *width = *height = 0;
  } else {
    return -1;  // a paper of variable size must be sent as a custom size
  }
  *arg = code;
  return 0;
}

int pdl_ctrl_startpage(CtlJob* job, FLOAT width, FLOAT height, BYTE colorArg, BYTE trayArg, BYTE paperArg) {
  if (!ctljob_valid(job)) return -1;
  return xl_ic_startpage(job->out, width, height, colorArg, trayArg, paperArg);
}
// Like its neighbours, this writes nothing and gives -1 for an invalid job.
int pdl_ctrl_showpage(CtlJob* job) { return ctljob_valid(job) ? xl_ic_showpage(job->out) : -1; }
int pdl_ctrl_endpage(CtlJob* job) { return ctljob_valid(job) ? xl_ic_endpage(job->out) : -1; }
int pdl_ctrl_setcolormode(CtlJob* job, DWORD vagueAuto, WORD pageColorMode) {
  return ctljob_valid(job) ? xl_ic_setcolormode(job->out, vagueAuto, pageColorMode) : -1;
}
int pdl_ctrl_startjob(CtlJob* job) { return ctljob_valid(job) ? xl_ic_startjob(job->out) : -1; }
int pdl_ctrl_openPrinter(CtlJob* job) { return ctljob_valid(job) ? xl_ic_openprinter(job->out) : -1; }
int pdl_ctrl_closePrinter(CtlJob* job, BOOL succeeded) {
  return ctljob_valid(job) ? xl_ic_closeprinter(job->out, succeeded) : -1;
}
int pdl_timeout(CtlJob* job, BYTE code) { return ctljob_valid(job) ? xl_ic_timeout(job->out, code) : -1; }
int pdl_beginstamp(CtlJob* job) { return ctljob_valid(job) ? xl_ic_beginstamp(job->out) : -1; }
int pdl_endstamp(CtlJob* job) { return ctljob_valid(job) ? xl_ic_endstamp(job->out) : -1; }
int pdl_setJCLHeaders(CtlJob* job, const void* block, DWORD length) {
  return ctljob_valid(job) ? xl_ic_setjclheaders(job->out, block, length) : -1;
}

BOOL pdl_setdevmode(CtlJob* job) {
  if (!ctljob_valid(job) || !job->devmode) return FALSE;
  // The device's copy count is what the spool side must see.
  const SHORT copies = static_cast<SHORT>(job->deviceCopies);
  // Changes the job's device mode in place before it is sent, so later readers of that block also
  // see the device's count, which ctljob_init sets to 1.
  dma_SetValue(DDMID_COPIES, job->devmode, job->printerData, DDM_TYPE_SHORT, sizeof copies, &copies);
  return xl_ic_setdevmode(job->out, job->devmode) == 0;
}

// Without printer data the test stops early: no record is written and the result is FALSE.
BOOL pdl_setprinterdata(CtlJob* job) {
  return ctljob_valid(job) && job->printerData && xl_ic_setprinterdata(job->out, job->printerData) == 0;
}
BOOL pdl_setjobinfo(CtlJob* job) { return ctljob_valid(job) && xl_ic_setjobinfo(job->out, job->ji) == 0; }
BOOL pdl_setlayoutinfo(CtlJob* job) { return ctljob_valid(job) && xl_ic_setlayoutinfo(job->out, job->li) == 0; }
BOOL pdl_setpagectrl(CtlJob* job) { return ctljob_valid(job) && xl_ic_setpagectrl(job->out, job->pc) == 0; }
BOOL pdl_setdocname(CtlJob* job) {
  return ctljob_valid(job) && xl_ic_setdocname(job->out, job->ji->docName, 260) == 0;
}

BOOL pdl_startjob(CtlJob* job) {
  if (!ctljob_valid(job)) return FALSE;
  LONG x = ctl_setting(job->devmode, job->printerData, 20);
  LONG y = ctl_setting(job->devmode, job->printerData, 21);
  if (x <= 0 || x > 0xFFFF) x = 600;
  // Falls back to x after x itself was corrected: settings of 1200 and 0 give 1200 by 1200, and
  // two unusable ones give 600 by 600.
  if (y <= 0 || y > 0xFFFF) y = x;
  const BYTE errors = ctl_on(job->devmode, job->printerData, 1336) ? 3 : 0;
  constexpr BYTE kInch = 0, kDefaultSource = 0, kLowByteFirst = 1;
  // PCL XL wants the session open before the data source. A failure does not stop the later steps;
  // it shows in the result.
  int r = xl_beginsession(job->out, static_cast<WORD>(x), static_cast<WORD>(y), kInch, errors);
  r |= xl_opendatasource(job->out, kDefaultSource, kLowByteFirst);
  r |= xl_ic_timeout(job->out, XLIC_TIME_JOBSTART);
  r |= xl_ic_timeout(job->out, XLIC_TIME_VERSION);
  return r == 0;
}

BOOL pdl_endjob(CtlJob* job) {
  if (!ctljob_valid(job)) return FALSE;
  // Closes in the reverse order of pdl_startjob: the data source lies inside the session.
  int r = xl_closedatasource(job->out);
  r |= xl_endsession(job->out);
  return r == 0;
}

// This and the next two write no record and give 0, so a caller carries on as after a success.
int pdl_ctrl_SendsheetUserForm(CtlJob*) { return 0; }
int pdl_ctrl_CreateAddressInfo(CtlJob*) { return 0; }
int pdl_ctrl_SetSheetPaper(CtlJob*) { return 0; }
