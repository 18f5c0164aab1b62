// Fax sheet pages and repeat send.
#include "render/ctl/storeall_fax.h"

#include "render/ctl/ctlsetting.h"
#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/ctl/storeall.h"
#include "render/xl/xlop.h"

namespace {

// Derives a job's fax values from its settings, draws the sheet page ahead of the pages and
// replays a stored job once per destination. The values live in job->fax, which
// faxctrl_initJobStart must fill before the others read it. At job start a repeat send switches
// the job to store-all and holds the header; faxctrl_RepeatSendJob later writes header, sheet,
// stored pages and footer in a fresh session per destination. Other fax jobs get their sheet
// straight after the header.
enum : WORD {
  S_SHEETPAGE = 376,
  S_SHEETONFAXPAPER = 377,
  S_ONEADDRESSGROUP = 379,
  S_DESTINATIONS = 380,
  S_COVERONLY = 381,
  S_FAX1800 = 1800,
};
constexpr WORD kSheetResolution = 600;

LONG setting(const CtlJob* job, WORD id) { return ctl_setting(job->devmode, job->printerData, id); }

int setMatrix(CtlJob* job) {
  FLOAT m[6];
  if (pagemat_setPageMatrix_current(job, m)) return -1;
  return pdl_ctrl_setcoordinate(job, m);
}

}  // namespace

int faxctrl_initJobStart(CtlJob* job) {
  if (!ctljob_valid(job) || !job->devmode) return -1;
  CtlFax& f = job->fax;
  // The values are rebuilt from zero, so flags of an earlier hand-over cannot linger; the saved
  // first paper alone is carried across.
  const CtlFax kept = f;
  f = CtlFax{};
  f.active = 1;
  f.coverOnly = setting(job, S_COVERONLY) == 1;
  f.sheetPage = setting(job, S_SHEETPAGE) == 1;
  f.sheetKind = f.sheetPage ? (setting(job, S_SHEETONFAXPAPER) != 0 ? 2 : 1) : 0;
  const LONG n = setting(job, S_DESTINATIONS);
  // Clamped before narrowing to WORD: -1 becomes 0, and 70000 becomes 65535 instead of wrapping to
  // 4464.
  f.destinations = static_cast<WORD>(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
  f.repeatSend = setting(job, S_ONEADDRESSGROUP) == 0 && f.destinations >= 2 && f.sheetPage && !f.coverOnly;
  f.flag1800 = setting(job, S_FAX1800) == 1;
  // A second hand-over keeps the paper saved at the job's start.
  f.firstSaved = kept.firstSaved;
  f.firstPaper = kept.firstPaper;
  f.firstPaperArg = kept.firstPaperArg;
  f.firstWidth = kept.firstWidth;
  f.firstHeight = kept.firstHeight;
  return 0;
}

int faxCtrl_setFaxInfo(CtlJob* job) {
  if (faxctrl_initJobStart(job)) return -1;
  return pdl_setdevmode(job) ? 0 : -1;
}

int faxctrl_setFirstPaper(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  CtlFax& f = job->fax;
  f.firstPaper = job->li->output;
  if (pagecmd_GetPaperArg(job, &f.firstPaper, &f.firstPaperArg, &f.firstWidth, &f.firstHeight)) return -1;
  f.firstSaved = 1;
  return 0;
}

int faxctrl_GetSheetPaperInfo(CtlJob* job, PaperInfo* paper, BYTE* arg) {
  if (!ctljob_valid(job) || !paper || !job->model || !job->model->paperRecord) return -1;
  BYTE code = 0;
  if (job->model->paperRecord(job->modelCtx, FAX_SHEET_PAPER, paper, &code)) return -1;
  if (arg) *arg = code;
  return 0;
}

int faxctrl_SendSheetPage(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const CtlFax& f = job->fax;
  layoutInfo* const own = job->li;
  // The sheet is laid out on a local copy. job->li points at it for the matrix calls alone and
  // must be back on the job's own block before returning, or it would dangle.
  layoutInfo sheet = *own;
  BYTE sheetArg = 0;
  if (faxctrl_GetSheetPaperInfo(job, &sheet.input, &sheetArg)) return -1;
  sheet.landscapeInput = 0;
  sheet.binding = 0;
  sheet.marginSide = 0;
  sheet.fixedZoom = 0;
  sheet.nupOrder = 0;
  sheet.nup = 1;
  sheet.columns = sheet.rows = 1;
  sheet.xRes = sheet.yRes = kSheetResolution;

  BYTE paperArg = 0;
  FLOAT w = 0, h = 0;
  int r = 0;
  // Sheet paper goes out with width and height 0. A repeat send uses the paper saved at job start,
  // since the layout's output paper may have changed by the time the job is replayed.
  if (f.coverOnly || f.sheetKind == 2) {
    paperArg = sheetArg;
  } else if (f.repeatSend && f.firstSaved) {
    paperArg = f.firstPaperArg;
    w = f.firstWidth;
    h = f.firstHeight;
  } else {
    r |= pagecmd_GetPaperArg(job, &own->output, &paperArg, &w, &h);
  }
  pageCtrl* pc = job->pc;
  pc->state |= PAGECTRL_PHYSICAL;
  r |= pdl_ctrl_startpage(job, w, h, 1, 0, paperArg);
  r |= xl_setcuredrawmode(job->out, job->ji->thinLineMode == 1, job->ji->subpathMode == 1);
  pc->state |= PAGECTRL_LOGICAL;
  r |= pdl_timeout(job, XLIC_TIME_PAGESTART);
  job->li = &sheet;
  // The matrix is written at 600 first and again once the copy has the job's own resolution, so
  // the latter is in force at the end.
  r |= setMatrix(job);
  sheet.xRes = own->xRes;
  sheet.yRes = own->yRes;
  r |= setMatrix(job);
  job->li = own;
  r |= pdl_timeout(job, XLIC_TIME_LOGICALEND);
  pc->state &= ~(PAGECTRL_LOGICAL | PAGECTRL_RESET);
  r |= pdl_ctrl_showpage(job);
  r |= pdl_ctrl_endpage(job);
  r |= pdl_timeout(job, XLIC_TIME_PHYSICALEND);
  pc->state &= ~PAGECTRL_PHYSICAL;
  return r ? -1 : 0;
}

int faxctrl_RepeatSendJob(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const CtlFax& f = job->fax;
  int failed = 0;
  for (DWORD i = 0; i < f.destinations; ++i) {
    int r = pdl_ctrl_openPrinter(job);
    r |= sendJobHeader(job, i);
    if (f.sheetPage) r |= faxctrl_SendSheetPage(job);
    // Every destination gets the whole job and a closed session.
    r |= storeAllPage_finish(job);
    r |= sendJobFooter(job);
    failed |= r;
    // A failure stays in failed, so later destinations are still sent but their sessions also
    // close with FALSE.
    r |= pdl_ctrl_closePrinter(job, failed ? FALSE : TRUE);
    failed |= r;
  }
  return failed ? -1 : 0;
}

int faxctrl_atJobStart(CtlJob* job, BOOL* holdHeader) {
  if (!ctljob_valid(job) || !holdHeader) return -1;
  *holdHeader = FALSE;
  if (!job->fax.active || !job->fax.repeatSend) return 0;
  job->ji->storeAll = 1;
  *holdHeader = TRUE;
  return faxctrl_setFirstPaper(job);
}

int faxctrl_afterJobHeader(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const CtlFax& f = job->fax;
  // A repeat send is left out because faxctrl_RepeatSendJob draws the sheet for each destination
  // itself.
  if (!f.active || f.repeatSend || !f.sheetPage) return 0;
  const int r = faxctrl_SendSheetPage(job);
  // With only the cover to send, the sheet page is the job's one page.
  if (f.coverOnly) ++job->pc->logicalPages;
  return r;
}
