// Store-all pages, automatic colour and form registration over the storing
// records.
#include "render/ctl/storeall.h"

#include "render/ctl/booklet.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/ctl/poster.h"
#include "render/ctl/storeall_fax.h"

namespace {

// The model writes the cover's white back itself.
constexpr DWORD QF_COVER_BACK_BY_PRINTER = 0x01010903;
// Blank front cover (jobInfo.coverSheet).
constexpr DWORD kBlankCover = 2;

bool autoColorJob(const jobInfo* ji) { return ji->colorMode == 0 || ji->fewColor != 0; }

int replay(CtlJob* job, WORD slot) {
  return pdl_ctrl_output_aStoredPage_withOtherPageColor(job, slot, STORE_REPLAY_AS_STORED, nullptr, STORE_NO_PARTNER,
                                                        job->ji->colorMode, STORE_KEEP_BIN);
}

// The back-cover sheet; ahead of the pages in duplex also its white back
// from the same tray, so that the pages start on a sheet of their own.
int backCover(CtlJob* job, bool withBack) {
  const WORD tray = job->ji->separatorTray;
  int r = store_resetGraphics(job);
  r |= output_WhitePage(job, tray);
  if (withBack && job->ji->sides == 2 && queryDup_isEnableDuplex(job, &job->li->output, tray))
    r |= output_WhitePage(job, tray);
  return r;
}

}  // namespace

int store_storedLayout(CtlJob* job, WORD slot, layoutInfo* l) {
  if (!ctljob_valid(job) || !l) return -1;
  *l = *job->li;
  DWORD land = 0;
  if (pdl_ctrl_getPaperInfo(job, reinterpret_cast<WORD*>(&l->input), &land, slot)) return -1;
  l->landscapeInput = land & ~PDL_PAPERINFO_WHITE_SIDE;
  return 0;
}

bool store_isWhiteSide(CtlJob* job, WORD slot) {
  WORD paper[16];
  DWORD value = 0;
  return pdl_ctrl_getPaperInfo(job, paper, &value, slot) == 0 && (value & PDL_PAPERINFO_WHITE_SIDE);
}

int store_resetGraphics(CtlJob* job) {
  if (!job->hooks || !job->hooks->resetGraphics) return 0;
  return job->hooks->resetGraphics(job->hookCtx) ? -1 : 0;
}

int store_startSlot(CtlJob* job, DWORD captureBits) {
  const jobInfo* ji = job->ji;
  const WORD slot = store_currentSlot(job);
  int r = pdl_ctrl_pageStoring_start(job, slot, job->pc->pageColorMode, captureBits, ji->fewColor,
                                     ji->fewColorLimit, ji->fewColorWhite);
  if (r) return -1;
  return pdl_ctrl_setPaperInfo(job, job->li, job->li->landscapeInput, slot);
}

int storeAllPage_start(CtlJob* job) {
  if (!ctljob_valid(job) || store_isStoring(job) || !job->ji->storeAll) return -1;
  return pdl_ctrl_pageStoring_init(job, store_currentSlot(job), STORE_BLOCK_JOB);
}

int storeAllPage_startPage(CtlJob* job) {
  if (!ctljob_valid(job) || job->ji->booklet || job->ji->poster) return -1;
  const pageCtrl* pc = job->pc;
  if (pc->storingState == XLIC_STORING_IDLE && storeAllPage_start(job)) return -1;
  if (store_currentSlot(job) != static_cast<WORD>(pc->firstStored + pc->storedCount)) return -1;
  return store_startSlot(job, XLIC_STORE_ALL);
}

int storeAllPage_endPage(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  return pdl_ctrl_pageStoring_stop(job, job->storingPage);
}

int outputStoredPage_allPage(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const pageCtrl* pc = job->pc;
  const DWORD n = pc->storedCount;
  int r = 0;
  for (DWORD i = 0; i < n; ++i) {
    const WORD slot = static_cast<WORD>(job->ji->reverse ? pc->firstStored + n - 1 - i : pc->firstStored + i);
    // A poster page comes back in parts; a white back side stays one page.
    r |= job->ji->poster && !store_isWhiteSide(job, slot) ? outputStoredPage_forPosterWithPage(job, slot)
                                                          : replay(job, slot);
  }
  return r ? -1 : 0;
}

int storeAllPage_finish(CtlJob* job) {
  if (!ctljob_valid(job) || !store_isSetUp(job)) return -1;
  const jobInfo* ji = job->ji;
  const DWORD copies = ji->collate && ji->copies > 1 ? ji->copies : 1;
  const bool blankCover = ji->coverSheet == kBlankCover;
  int r = 0;
  for (DWORD i = 0; i < copies; ++i) {
    // Each copy starts on a sheet of its own.
    if (i) r |= skipNextSurface_pdl(job);
    if (!ji->reverse) {
      if (blankCover) {
        r |= output_WhitePage(job, ji->coverTray);
        r |= outputWhitePage_pdl(job);
      }
    } else if (ji->separatorAtEnd) {
      r |= backCover(job, true);
    }
    r |= ji->booklet ? booklet_finishBook(job) : outputStoredPage_allPage(job);
    if (ji->reverse) {
      if (blankCover) {
        r |= output_WhitePage(job, ji->coverTray);
        if (!Qf_IsSupportFunction(job, QF_COVER_BACK_BY_PRINTER) && isNeed_InsertWhitePage(job, 2))
          r |= output_WhitePage(job, ji->coverTray);
      }
    } else if (ji->separatorAtEnd) {
      r |= backCover(job, false);
    }
  }
  return r ? -1 : 0;
}

int autoColor_start(CtlJob* job) {
  if (!ctljob_valid(job) || store_isStoring(job)) return -1;
  int r = 0;
  DWORD bits;
  if (job->ji->storeAll) {
    if (job->pc->storingState == XLIC_STORING_IDLE) r |= storeAllPage_start(job);
    bits = XLIC_STORE_AUTOCOLOR_ALL;
  } else {
    r |= pdl_ctrl_pageStoring_init(job, store_currentSlot(job), STORE_BLOCK_PAGE);
    bits = XLIC_STORE_AUTOCOLOR;
  }
  if (r) return -1;
  return store_startSlot(job, bits);
}

int autoColor_endPage(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const jobInfo* ji = job->ji;
  if (!autoColorJob(ji) || ji->poster || ji->booklet || !store_isStoring(job)) return -1;
  // With store-all the page keeps its place and is judged when replayed.
  if (ji->storeAll) return storeAllPage_endPage(job);
  return pdl_ctrl_flushCurrentPage_forColors(job);
}

int outputStoredPage_forFormRegister(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  int r = sendJobHeader(job, 0);
  r |= replay(job, 0);
  // The registered page was stored without its show-page record (the form
  // is registered, not printed at each page end): it ends here, so that the
  // printer sees its EndPage before the session ends.
  r |= pdl_ctrl_showpage(job);
  r |= sendJobFooter(job);
  return r ? -1 : 0;
}

int formRegister_finish(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  int r = 0;
  // The last page is normally stopped at its end already.
  if (store_isStoring(job)) r |= pdl_ctrl_pageStoring_stop(job, job->storingPage);
  r |= outputStoredPage_forFormRegister(job);
  return r ? -1 : 0;
}

int pageStoring_dispose(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  if (!store_isSetUp(job)) return 0;
  return pdl_ctrl_pageStoring_dispose(job);
}

int storeAll_endJob(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const jobInfo* ji = job->ji;
  if (ji->formRegistration == 1) return formRegister_finish(job);
  if (job->fax.active && job->fax.repeatSend) return faxctrl_RepeatSendJob(job);
  int r = 0;
  if (ji->booklet && ji->deferHeader) r |= sendJobHeader(job, 0);
  if (ji->storeAll)
    r |= storeAllPage_finish(job);
  else if (ji->booklet)
    r |= booklet_finishBook(job);
  r |= sendJobFooter(job);
  return r ? -1 : 0;
}
