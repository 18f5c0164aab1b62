// The page pipeline.
#include "render/ctl/pipeline.h"

#include "render/ctl/ctlsetting.h"
#include "render/ctl/jobinfo.h"
#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xlic.h"
#include "render/xl/xlop.h"
#include "core/km/kmplat.h"
#include "render/xl/xltags.h"

#include <win/host.h>

#include <cstring>

namespace {

// Ids passed to ctl_setting, not values of those settings.
enum : WORD {
  S_ORIENTATION = 7,
  S_PAPERSOURCE = 13,
  S_OUTPAPER = 262,
  S_PAPERSIZE = 0x0008,
  S_TRAY = 265,
  S_OUTTRAY = 266,
  S_MEDIATYPE = 388,
  S_FEED = 438,
  S_NUPFRAME = 1337,
  S_PDLVERSION = 8205,
};
// This value and the next each point from one setting to the other: the source setting can defer
// to the tray setting, or the tray setting to the source. Which one leads is decided in
// getInputTray.
constexpr WORD kSourceUseTray = 15;
constexpr WORD kTrayUseSource = 258;
constexpr WORD kSamePaper = 267;
constexpr unsigned kCapSourceFirst = 16;

const FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};

// A feature of another layer; a job that needs one that is not there fails.
int hook(CtlJob* job, int (*CtlHooks::*member)(void*), const char* name) {
  // The member pointer lets one helper serve every int hook of the table. A missing table is
  // treated like an empty entry.
  int (*fn)(void*) = job->hooks ? job->hooks->*member : nullptr;
  if (!fn) {
    km_Stub(name);
    return -1;
  }
  // Any non-zero answer becomes -1, so results can be OR-ed together by the callers.
  return fn(job->hookCtx) ? -1 : 0;
}

// Not optional: a job without this hook gets -1 from StartPage_Physical and initCGS.
int resetGraphics(CtlJob* job) { return hook(job, &CtlHooks::resetGraphics, "resetGraphics"); }

LONG setting(const CtlJob* job, WORD id) { return ctl_setting(job->devmode, job->printerData, id); }

// Holds until getInputTray sets coverSheet to 0, either because the source setting chose the tray
// or because the cover pages are past.
bool coverPending(const CtlJob* job) { return job->ji->coverSheet == 1; }
bool aborted(const CtlJob* job) { return (job->pc->state & PAGECTRL_ABORTED) != 0; }

// Needs a printable size no larger than the paper, which formSizes provides. An odd rest is
// rounded up on the left and top: width 2100 with 2015 printable gives (85 + 1) / 2 = 43.
void centre(PaperInfo* p) {
  p->left = static_cast<WORD>((p->width - p->printWidth + 1) / 2);
  p->top = static_cast<WORD>((p->height - p->printHeight + 1) / 2);
  p->left2 = p->top2 = 0;
}

// The printable size of a form, sizes as the paper lies.
void formSizes(const CtlForm& f, PaperInfo* p) {
  LONG w = PSRealToDeciMM(f.width), h = PSRealToDeciMM(f.height);
  LONG pw = PSRealToDeciMM(f.right - f.left), ph = PSRealToDeciMM(f.bottom - f.top);
  // The form is measured upright and swapped afterwards, so paper and printable area turn
  // together.
  if (f.turned) {
    std::swap(w, h);
    std::swap(pw, ph);
  }
  // The fields are words; without the limits a negative or oversized length would wrap to an
  // unrelated size.
  auto clamp = [](LONG v) { return static_cast<WORD>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
  p->width = clamp(w);
  p->height = clamp(h);
  // Cutting the printable size to the paper keeps the differences in centre from going below zero.
  p->printWidth = clamp(pw > w ? w : pw);
  p->printHeight = clamp(ph > h ? h : ph);
}

// Moves the counters past a finished sheet side and closes the physical page. In duplex, side goes
// from 0 to 1, then from 1 back to 0 with one more sheet; in simplex each call counts a sheet.
void nextPagePhysical(CtlJob* job) {
  pageCtrl* pc = job->pc;
  ++pc->physicalPages;
  ++pc->side;
  pc->nupPosition = 0;
  pc->physicalStamp = 0;
  if (pc->side >= job->ji->sides) {
    ++pc->sheets;
    pc->side = 0;
  }
  pc->state &= ~PAGECTRL_PHYSICAL;
}

// A fixed job colour mode decides alone. Mode 0 leaves it to the page's own mode; an unexpected
// page mode gives argument 1 together with -1.
int colorArgument(const CtlJob* job, BYTE* arg) {
  switch (job->ji->colorMode) {
    case 0:
      break;
    case 1: *arg = 1; return 0;
    case 2: *arg = 2; return 0;
    default: *arg = 3; return 0;
  }
  switch (job->pc->pageColorMode) {
    case 0:
    case 1: *arg = 1; return 0;
    case 2: *arg = 2; return 0;
    default: *arg = 1; return -1;
  }
}

// Records 154, 155 and 138 for the page's tray and the output paper.
int startRecords(CtlJob* job, WORD tray, BYTE colorArg) {
  int r = 0;
  BYTE trayArg = 0, paperArg = 0;
  FLOAT w = 0, h = 0;
  if (pagecmd_GetInputbinArg(job, tray, &trayArg)) {
    // Automatic selection is no tray of its own in most models: the page
    // is still printed, and the printer picks the tray.
    if (tray == CTL_TRAY_AUTO)
      trayArg = CTL_TRAYARG_AUTOSELECT;
    else
      r = -1;
  }
  r |= pagecmd_GetPaperArg(job, &job->li->output, &paperArg, &w, &h);
  // Stored before the page-control record is written, since that record carries the block with the
  // tray in it.
  job->pc->tray = tray;
  r |= pdl_setlayoutinfo(job) ? 0 : -1;
  r |= pdl_setpagectrl(job) ? 0 : -1;
  // Comes after the layout and page-control records, so both blocks are out before the page they
  // describe. Earlier failures are collected and do not hold this record back.
  r |= pdl_ctrl_startpage(job, w, h, colorArg, trayArg, paperArg);
  return r;
}

int pageStoringAtStart(CtlJob* job) {
  const jobInfo* ji = job->ji;
  // The first match wins: a poster goes before a booklet, a booklet before automatic colour, and
  // storing all pages comes last.
  if (ji->poster) return hook(job, &CtlHooks::posterStart, "poster_start");
  if (ji->booklet) {
    int r = 0;
    // A book is begun when nothing is being stored; later pages find storing under way and go into
    // the same book.
    if (job->pc->storingState == XLIC_STORING_IDLE) r |= hook(job, &CtlHooks::bookletStartBook, "booklet_startBook");
    return r | hook(job, &CtlHooks::bookletStartPage, "booklet_startPage");
  }
  if (ji->colorMode == 0 || ji->fewColor) return hook(job, &CtlHooks::autoColorStart, "autoColor_start");
  if (ji->storeAll) return hook(job, &CtlHooks::storeAllStartPage, "storeAllPage_startPage");
  return 0;
}

// Called while bit 0 of the storing state is set, so finding no feature that owns the stored page
// is an error and gives -1.
int pageStoringAtEnd(CtlJob* job) {
  const jobInfo* ji = job->ji;
  if (ji->storeAll) return hook(job, &CtlHooks::storeAllEndPage, "storeAllPage_endPage");
  if (ji->booklet) return hook(job, &CtlHooks::bookletEndPage, "booklet_endPage");
  if (ji->poster) return hook(job, &CtlHooks::posterEndPage, "poster_endPage");
  if (ji->colorMode == 0 || ji->fewColor) return hook(job, &CtlHooks::autoColorEndPage, "autoColor_endPage");
  return -1;
}

// Gives the direction, 1 or 2, that a finishing setting forces, or 0 when it has no say. For 1542
// the paper id decides. JudgeImageRotation compares the result with the layout's direction.
int judgeWithFinishing(WORD value, WORD paperId) {
  switch (value) {
    case 771:
    case 1028: return 2;
    case 257:
    case 514: return 1;
    case 1542:
      if (paperId == 8 || paperId == 12) return 1;
      if (paperId == 9 || paperId == 13) return 2;
      return 0;
    default: return 0;
  }
}

// Frame pen and path operators, written as they stand: the graphics state is
// reset around them, so nothing cached is left stale.
int penForFrames(XlOutput* out, WORD width, const WORD* dash = nullptr, DWORD dashCount = 0) {
  using namespace xl;
  // The clip goes back to the whole page first, or a clip left by the page's drawing could cut the
  // frame lines.
  int r = xl_tag(out, kSetClipToPage);
  r |= xl_data_uint16(out, width) | xl_attribute(out, kPenWidth) | xl_tag(out, kSetPenWidth);
  r |= xl_data_ubyte(out, 1) | xl_attribute(out, kLineJoinStyle) | xl_tag(out, kSetLineJoin);
  r |= xl_data_ubyte(out, 1) | xl_attribute(out, kLineCapStyle) | xl_tag(out, kSetLineCap);
  if (dash && dashCount)
    r |= xl_data_uint16_array(out, dash, dashCount) | xl_attribute(out, kLineDashStyle) | xl_tag(out, kSetLineDash);
  else
    r |= xl_data_ubyte(out, 0) | xl_attribute(out, kSolidLine) | xl_tag(out, kSetLineDash);
  // Each source takes its own SetColorSpace with the object kind: the spool
  // side joins one colour space to one source and refuses a second.
  r |= xl_setcolorspace_simple(out, 0, eRGB);
  // No fill: painting the path strokes the pen alone.
  r |= xl_data_ubyte(out, 0) | xl_attribute(out, kNullBrush) | xl_tag(out, kSetBrushSource);
  // Raster operation 240 (0xF0) copies the source colour, whatever is already on the page.
  r |= xl_data_ubyte(out, 240) | xl_attribute(out, kROP3) | xl_tag(out, kSetROP);
  const BYTE black[3] = {0, 0, 0};
  // The pen's own colour space; the one above was used up by the brush.
  r |= xl_setcolorspace_simple(out, 0, eRGB);
  r |= xl_data_ubyte_array(out, black, 3) | xl_attribute(out, kRGBColor) | xl_tag(out, kSetPenSource);
  return r ? -1 : 0;
}

// Path points are 16-bit. A plain cast would wrap 40000 to -25536 on the far side of the page; the
// limit keeps it at 32767.
SHORT to16(LONG v) { return static_cast<SHORT>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Paints one segment as a path of its own, so nothing of an earlier path is joined to it. The pen
// must have been set by penForFrames.
int line(XlOutput* out, LONG x0, LONG y0, LONG x1, LONG y1) {
  using namespace xl;
  int r = xl_tag(out, kNewPath);
  r |= xl_data_sint16_xy(out, to16(x0), to16(y0)) | xl_attribute(out, kPoint) | xl_tag(out, kSetCursor);
  r |= xl_data_sint16_xy(out, to16(x1), to16(y1)) | xl_attribute(out, kEndPoint) | xl_tag(out, kLinePath);
  r |= xl_tag(out, kPaintPath);
  return r ? -1 : 0;
}

}  // namespace

// The pen setup for callers outside this unit. Without a dash array, or with a count of 0, the
// line is solid.
int ctl_framePen(XlOutput* out, WORD width, const WORD* dash, DWORD dashCount) {
  return out ? penForFrames(out, width, dash, dashCount) : -1;
}
int ctl_frameLine(XlOutput* out, LONG x0, LONG y0, LONG x1, LONG y1) { return out ? line(out, x0, y0, x1, y1) : -1; }

// Takes lengths in 1/256 point: 18432 is 72 * 256, one inch, and gives 254 tenths of a millimetre.
// The 64-bit product avoids overflow, and adding 9216, half the divisor, rounds lengths from zero
// up to the nearest.
LONG PSRealToDeciMM(LONG value) {
  return static_cast<LONG>((static_cast<int64_t>(value) * 254 + 9216) / 18432);
}

// Function numbers are compared as versions: the function is there when the version setting is at
// least that number. A null job supports nothing.
int Qf_IsSupportFunction(const CtlJob* job, DWORD function) {
  if (!job) return 0;
  return static_cast<DWORD>(setting(job, S_PDLVERSION)) >= function ? 1 : 0;
}

int pageCtrl_init(CtlJob* job) { return job ? jobInfo_pageCtrl_init(job->pc) : -1; }

// Builds the paper in a local copy and stores it at the end, so an orientation other than 1 or 2
// leaves the old input paper in place. job->curForm must be set.
int getInputPaper(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  layoutInfo* li = job->li;
  PaperInfo p{};
  p.paperId = li->appMarginPaper;
  formSizes(job->curForm, &p);
  centre(&p);
  // queryDup_isEnableDuplex reads this flag as "both sides may be printed". The input paper has it
  // set from the start, and checkChangingPaperOrTray can carry it over to the output paper.
  p.flag = 1;
  switch (setting(job, S_ORIENTATION)) {
    case 1: li->landscapeInput = 0; break;
    case 2: li->landscapeInput = 1; break;
    default: return -1;
  }
  // Must come before the margins are derived, so that they become 0 as well.
  if (job->ji->noMargins) {
    p.left = p.top = 0;
    p.printWidth = p.width;
    p.printHeight = p.height;
  }
  p.marginLeft = p.left;
  // The right margin takes what is left over: 2100 wide, 2015 printable and 43 on the left leaves
  // 42.
  p.marginRight = static_cast<WORD>(p.width - p.printWidth - p.left);
  p.marginTop = p.top;
  p.marginBottom = static_cast<WORD>(p.height - p.top - p.printHeight);
  if (job->ji->appMargins) {
    // The array runs left, right, top, bottom.
    const LONG l = li->appMargin[0], r = li->appMargin[1], t = li->appMargin[2], b = li->appMargin[3];
    // Margins that leave no page are no margins.
    if (l >= 0 && r >= 0 && t >= 0 && b >= 0 && l + r < p.width && t + b < p.height) {
      p.marginLeft = static_cast<WORD>(l);
      p.marginRight = static_cast<WORD>(r);
      p.marginTop = static_cast<WORD>(t);
      p.marginBottom = static_cast<WORD>(b);
    }
  }
  li->input = p;
  // Read by checkChangingPaperOrTray, which then leaves the output paper as it is.
  job->pc->noPaperCommand = job->paperCommandInvalid ? 1 : 0;
  return 0;
}

int getOutputPaper(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  PaperInfo p{};
  p.paperId = static_cast<WORD>(setting(job, S_OUTPAPER));
  // "Same as paper size" is no paper of the model: the sheet is the paper
  // size's, whose media code the printer needs.
  if (p.paperId == kSamePaper) p.paperId = static_cast<WORD>(setting(job, S_PAPERSIZE));
  formSizes(job->outForm, &p);
  centre(&p);
  // The previous flag is kept until the model gives an answer; a negative result below counts as
  // no answer.
  p.flag = job->li->output.flag;
  if (job->model && job->model->paperDuplex) {
    const int d = job->model->paperDuplex(job->modelCtx, p.paperId, p.width, p.height);
    if (d >= 0) p.flag = d ? 1 : 0;
  }
  if (job->ji->noMargins) {
    p.left = p.top = 0;
    p.printWidth = p.width;
    p.printHeight = p.height;
  }
  p.marginLeft = p.marginRight = p.left;
  p.marginTop = p.marginBottom = p.top;
  job->li->output = p;
  return 0;
}

// Asks the model about tray, paper, media and output tray in turn; one refusal is enough for 0. A
// callback that is not there, or a null paper, is no objection.
int queryDup_isEnableDuplex(const CtlJob* job, const PaperInfo* paper, WORD tray) {
  if (!job) return 0;
  const CtlModel* m = job->model;
  const bool paperOk = !paper || paper->flag != 0;
  // The paper's flag is looked at for automatic selection and for tray 4. For other trays the tray
  // callback and the output tray decide.
  if (tray != CTL_TRAY_AUTO) {
    if (tray != 0 && m && m->trayDuplex && !m->trayDuplex(job->modelCtx, tray)) return 0;
    if (tray == 4) {
      if (!paperOk) return 0;
      const WORD media = static_cast<WORD>(setting(job, S_MEDIATYPE));
      if (m && m->mediaDuplex && !m->mediaDuplex(job->modelCtx, media)) return 0;
    }
  } else if (!paperOk) {
    return 0;
  }
  const WORD out = static_cast<WORD>(setting(job, S_OUTTRAY));
  if (m && m->outTrayDuplex && !m->outTrayDuplex(job->modelCtx, out)) return 0;
  return 1;
}

// Works out the ordinary tray from the settings, then lets booklet, N-up or the cover replace it.
// It also updates the cover state and the first tray, so it is no mere query. *tray is written on
// success alone.
int getInputTray(CtlJob* job, WORD* tray) {
  if (!ctljob_valid(job) || !tray) return -1;
  jobInfo* ji = job->ji;
  const LONG source = setting(job, S_PAPERSOURCE), traySetting = setting(job, S_TRAY);
  LONG t;
  bool fromSource;
  // With the capability the source setting leads, unless it is 15, which hands over to the tray
  // setting. Without it the tray setting leads, unless it is 258, which hands over to the source.
  if (ctl_capability(job, kCapSourceFirst)) {
    fromSource = source != kSourceUseTray;
    t = fromSource ? source : traySetting;
  } else {
    fromSource = traySetting == kTrayUseSource;
    t = fromSource ? source : traySetting;
  }
  // A tray chosen through the source setting overrides the cover, so the cover is dropped before
  // the tests below.
  if (fromSource && coverPending(job)) ji->coverSheet = 0;
  if (t <= 0 || t > 0xFFFF) return -1;
  const bool first = job->pc->physicalPages == 0;
  if (first) {
    // Kept for the rest of the job: booklets and N-up sheets go on drawing from the tray of the
    // first page.
    ji->firstTray = static_cast<WORD>(t);
    // When the cover sheet cannot be printed on both sides, its back is not used and page 1 no
    // longer counts as part of the cover.
    if (coverPending(job) && !queryDup_isEnableDuplex(job, &job->li->output, ji->coverTray)) ji->oneSidedCover = 1;
  }
  if (ji->booklet) {
    t = ji->firstTray;
  } else if (job->li->nup > 1) {
    t = ji->firstTray;
  } else if (coverPending(job)) {
    const WORD page = job->pc->physicalPages;
    // The cover is page 0 and, in duplex, its back, page 1. The first page past it ends the cover
    // and keeps the ordinary tray.
    if (page == 0 || (page == 1 && ji->sides == 2 && !ji->oneSidedCover))
      t = ji->coverTray;
    else
      ji->coverSheet = 0;
  }
  *tray = static_cast<WORD>(t);
  return 0;
}

int setJobCtrl_atJobStart(CtlJob* job) {
  if (!ctljob_valid(job) || !job->devmode) return -1;
  const DWORD version = jobInfo_clampPDLVersion(setting(job, S_PDLVERSION));
  // Comes first because the paper and tray steps below read the job block, among others noMargins,
  // appMargins, sides and booklet.
  if (jobInfo_jobInfo_initAtJobStart(job->ji, version, job->devmode, job->printerData, job->caps)) return -1;
  LONG res = setting(job, 20);
  if (res <= 0 || res > 0xFFFF) res = 600;
  job->li->xRes = job->li->yRes = static_cast<WORD>(res);
  int r = getInputPaper(job);
  r |= getOutputPaper(job);
  WORD tray = CTL_TRAY_AUTO;
  // An unusable tray setting does not fail the job; the printer is left to pick.
  if (getInputTray(job, &tray)) tray = CTL_TRAY_AUTO;
  job->li->tray = tray;
  r |= jobInfo_layoutInfo_initAtJobStart(job->li, job->ji, job->devmode);
  pageCtrl* pc = job->pc;
  pc->sheets = pc->physicalPages = pc->logicalPages = pc->nupPosition = pc->side = 0;
  pc->firstStored = pc->storedCount = 0;
  pc->stampMode = pc->headerMode = pc->imageTurn = pc->physicalStamp = 0;
  return r ? -1 : 0;
}

// Reads the papers again when the reset flag is set. EndPage_Logical clears that flag, so pages
// without a reset keep their paper.
int StartPage_Common(CtlJob* job) {
  if (!ctljob_valid(job) || aborted(job)) return -1;
  if (!(job->pc->state & PAGECTRL_RESET)) return 0;
  return getInputPaper(job) | getOutputPaper(job);
}

int checkChangingPaperOrTray(CtlJob* job, BOOL* changed) {
  // Refused in the middle of an N-up side: its cells share one sheet, so tray and paper can change
  // at its first cell alone.
  if (!ctljob_valid(job) || !changed || job->pc->nupPosition != 0) return -1;
  *changed = FALSE;
  layoutInfo* li = job->li;
  WORD tray = li->tray;
  // Without tray tracking or a pending cover, the tray found at job start stays.
  if (job->ji->trackTray || coverPending(job)) {
    if (getInputTray(job, &tray)) tray = CTL_TRAY_AUTO;
    if (tray != li->tray) {
      li->tray = tray;
      *changed = TRUE;
    }
  }
  if (job->ji->outputFollowsPaper) {
    const PaperInfo &in = li->input, &out = li->output;
    if ((in.paperId != out.paperId || in.width != out.width || in.height != out.height) &&
        !job->pc->noPaperCommand) {
      li->output = li->input;
      // With a named tray, the new paper alone does not count as a change. With automatic
      // selection a new paper may come from another tray, so the caller must finish the current
      // sheet first.
      if (tray == CTL_TRAY_AUTO) *changed = TRUE;
    }
  }
  return 0;
}

// Kind 2 asks whether the cover tray allows a second side. Kinds 0 and 1 ask whether the open back
// side needs a white page: in reverse order, and for kind 1 also when collating. Simplex jobs give
// 0.
int isNeed_InsertWhitePage(CtlJob* job, int kind) {
  if (!ctljob_valid(job) || job->ji->sides != 2) return 0;
  if (kind == 2) return queryDup_isEnableDuplex(job, &job->li->output, job->ji->coverTray);
  if (kind != 0 && kind != 1) return 0;
  if (job->pc->side != 1 || job->ji->booklet) return 0;
  if (!queryDup_isEnableDuplex(job, &job->li->output, job->li->tray)) return 0;
  return job->ji->reverse || (kind == 1 && job->ji->collate) ? 1 : 0;
}

// Writes one complete white page but leaves the page and side counters alone;
// skip_backfaceInDuplex advances them itself when the page fills a back side.
int output_WhitePage(CtlJob* job, WORD tray) {
  if (!ctljob_valid(job)) return -1;
  pageCtrl* pc = job->pc;
  pc->state |= PAGECTRL_PHYSICAL;
  const bool uncharged = Qf_IsSupportFunction(job, QF_UNCHARGED_WHITE_PAGE) != 0;
  const BYTE colorArg = job->ji->colorMode != 0 ? 3 : 1;
  // Set before startRecords, which sends the page-control block with this value in it.
  pc->chargeKind = uncharged ? PAGECTRL_CHARGE_UNCHARGED_WHITE : PAGECTRL_CHARGE_WHITE;
  int r = startRecords(job, tray, colorArg);
  r |= pdl_ctrl_setcoordinate(job, kIdentity);
  // The uncharged page is marked and ended with page operators in place of the showpage record.
  if (uncharged) {
    r |= xl_setunchargedpage(job->out);
    r |= xl_endpage(job->out, 0);
  } else {
    r |= pdl_ctrl_showpage(job);
  }
  r |= pdl_ctrl_endpage(job);
  // Also clears the flag of a page the caller has begun, which is why StartPage_Physical sets it
  // again after a skip.
  pc->state &= ~PAGECTRL_PHYSICAL;
  return r ? -1 : 0;
}

// Moves on to the next front side and does nothing if already there. Without a forced white page,
// and outside reverse order, the side is passed over in the counters without being printed.
int skip_backfaceInDuplex(CtlJob* job, BOOL forceWhite) {
  if (!ctljob_valid(job)) return -1;
  if (job->pc->side == 0) return 0;
  const jobInfo* ji = job->ji;
  if (ji->reverse) forceWhite = TRUE;
  int r = 0;
  // Taken now, because nextPagePhysical changes the count before this function ends.
  const WORD slot = job->pc->physicalPages;
  if (ji->storeAll) {
    // The skipped side takes up a slot even if no white page is written. Start and stop enclose
    // the white page so that its records belong to the slot.
    r |= pdl_ctrl_pageStoring_start(job, slot, job->pc->pageColorMode, XLIC_STORE_ALL, ji->fewColor,
                                    ji->fewColorLimit, ji->fewColorWhite);
    // Marked in the stored-page table, where there is one.
    if (job->jobData)
      r |= pdl_ctrl_setPaperInfo(job, job->li, job->li->landscapeInput | PDL_PAPERINFO_WHITE_SIDE, slot);
  }
  if (forceWhite) r |= output_WhitePage(job, job->li->tray);
  if (ji->storeAll) r |= pdl_ctrl_pageStoring_stop(job, slot);
  nextPagePhysical(job);
  return r ? -1 : 0;
}

int skipNextSurface_pdl(CtlJob* job) {
  if (!isNeed_InsertWhitePage(job, 1)) return 0;
  return skip_backfaceInDuplex(job, TRUE);
}

int outputWhitePage_pdl(CtlJob* job) {
  if (!isNeed_InsertWhitePage(job, 2)) return 0;
  return output_WhitePage(job, job->ji->coverTray);
}

// The header must be out already. The charge kind is set back to normal here, as a white page
// before this one may have changed it.
int output_startpage_current(CtlJob* job) {
  if (!ctljob_valid(job) || !(job->pc->state & PAGECTRL_HEADER)) return -1;
  int r = 0;
  if (job->ji->informOrientation) r |= xl_comment(job->out, "InformOrientation");
  BYTE colorArg = 1;
  r |= colorArgument(job, &colorArg);
  job->pc->chargeKind = PAGECTRL_CHARGE_NORMAL;
  r |= startRecords(job, job->li->tray, colorArg);
  return r ? -1 : 0;
}

int StartPage_Physical(CtlJob* job) {
  if (!ctljob_valid(job) || aborted(job)) return -1;
  pageCtrl* pc = job->pc;
  // The page before must be closed; otherwise two physical pages would overlap and the side
  // counter would be wrong.
  if (pc->state & (PAGECTRL_PHYSICAL | PAGECTRL_LOGICAL)) return -1;
  jobInfo* ji = job->ji;
  int r = 0;
  if (ji->insertSheets) {
    for (WORD& entry : ji->insertList) {
      // Entries are sheet numbers from 1 and pc->sheets counts finished sheets, so entry 3 fires
      // when 2 are done. In duplex the back of sheet 3 still sees 2, so the entry is cleared after
      // use.
      if (!entry || entry != pc->sheets + 1) continue;
      r |= resetGraphics(job);
      r |= output_WhitePage(job, ji->insertTray);
      r |= outputWhitePage_pdl(job);
      entry = 0;  // fires once
    }
  }
  pc->state |= PAGECTRL_PHYSICAL;

  LONG mode = job->gateColorMode >= 0 && job->gateColorMode <= 3 ? job->gateColorMode : static_cast<LONG>(ji->colorMode);
  // Sets the page's colour mode, which the record below and colorArgument read, so it must come
  // before both.
  r |= jobInfo_pageColorMode_init(pc, mode);
  r |= pdl_ctrl_setcolormode(job, ji->vagueAuto, static_cast<WORD>(pc->pageColorMode));
  r |= resetGraphics(job);

  BOOL changed = FALSE;
  // Saved because checkChangingPaperOrTray may overwrite li->tray.
  const WORD sheetTray = job->li->tray;
  r |= checkChangingPaperOrTray(job, &changed);
  if (changed && pc->side != 0) {
    // The back side belongs to the sheet already fed: its white page comes
    // from that sheet's tray, not from the tray of the page that follows.
    const WORD nextTray = job->li->tray;
    // Put back for the whole call: the duplex question in its argument and the white page itself
    // both read li->tray.
    job->li->tray = sheetTray;
    r |= skip_backfaceInDuplex(job, isNeed_InsertWhitePage(job, 0));
    job->li->tray = nextTray;
    // The skip closed the sheet; the page being started is still open.
    pc->state |= PAGECTRL_PHYSICAL;
  }
  // Storing begins ahead of the page's start records, in the same order as skip_backfaceInDuplex
  // uses for its white page.
  r |= pageStoringAtStart(job);
  r |= output_startpage_current(job);
  assert_ctljob_state(job);
  return r ? -1 : 0;
}

// Opens one logical page, an N-up cell, on a physical page that is already open. It sends the
// cell's matrix before anything is drawn.
int StartPage_Logical(CtlJob* job) {
  if (!ctljob_valid(job) || aborted(job)) return -1;
  pageCtrl* pc = job->pc;
  if ((pc->state & PAGECTRL_LOGICAL) || !(pc->state & PAGECTRL_PHYSICAL)) return -1;
  pc->state |= PAGECTRL_LOGICAL;
  int r = 0;
  // drawNupFrame reads this mark and leaves out one cell of the count.
  if (job->hooks && job->hooks->physicalStampPage && job->hooks->physicalStampPage(job->hookCtx))
    pc->physicalStamp = 1;
  r |= pdl_timeout(job, XLIC_TIME_PAGESTART);
  if (job->ji->formOverlay) r |= hook(job, &CtlHooks::formOverlay, "formOverlay");
  FLOAT m[6];
  const bool posterStoring =
      (pc->storingState & XLIC_STORING_PAGE) == XLIC_STORING_PAGE && (pc->storingState & XLIC_STORE_POSTER_BIT);
  // A page being stored for a poster gets the base matrix in place of its sheet position.
  if (posterStoring) {
    pagemat_setBaseMatrix(m);
  } else if (pagemat_setPageMatrix_current(job, m)) {
    // Gives the record below a defined matrix even when the position could not be worked out; the
    // failure is still returned.
    pagemat_setBaseMatrix(m);
    r = -1;
  }
  r |= pdl_ctrl_setcoordinate(job, m);
  r |= xl_setcuredrawmode(job->out, job->ji->thinLineMode == 1, job->ji->subpathMode == 1);
  if (job->ji->imageTurnJudge == 1) pc->imageTurn = static_cast<DWORD>(JudgeImageRotation(job));
  assert_ctljob_state(job);
  return r ? -1 : 0;
}

// Closes the sheet side: marks and frames are drawn while the page is open, then it is shown,
// ended, handed to the storing feature and counted. The logical page must be closed first.
int EndPage_Physical(CtlJob* job) {
  if (!ctljob_valid(job) || aborted(job)) return -1;
  pageCtrl* pc = job->pc;
  if (pc->state & PAGECTRL_LOGICAL) return -1;
  int r = 0;
  if (job->ji->poster && job->ji->posterCropMarks) r |= hook(job, &CtlHooks::posterCropMarks, "poster_cropMarks");
  if (ctl_on(job->devmode, job->printerData, S_NUPFRAME)) r |= drawNupFrame(job);
  // When formRegistration is 1, the page is ended without being shown.
  if (job->ji->formRegistration != 1) r |= pdl_ctrl_showpage(job);
  r |= pdl_ctrl_endpage(job);
  r |= pdl_timeout(job, XLIC_TIME_PHYSICALEND);
  if (pc->storingState & 1) {
    // The physical flag stays set too, and pipeline_endDocPages recognises the failure by it.
    if (pageStoringAtEnd(job)) return -1;  // the counters stay where they are
  }
  nextPagePhysical(job);
  return r ? -1 : 0;
}

int EndPage_Logical(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  pageCtrl* pc = job->pc;
  if (!(pc->state & PAGECTRL_LOGICAL)) {
    // Nothing was drawn, so no counter moves and the next page takes the same N-up cell.
    if (job->ji->skipBlank) {
      pc->cleared98 = 0;
      return 0;
    }
    // An empty page still prints: open it as a drawing call would.
    if (job->hooks && job->hooks->startDrawing) {
      job->hooks->startDrawing(job->hookCtx);
    } else {
      if (!(pc->state & PAGECTRL_PHYSICAL)) StartPage_Physical(job);
      StartPage_Logical(job);
    }
    if (!(pc->state & PAGECTRL_LOGICAL)) return 0;
  }
  pdl_timeout(job, XLIC_TIME_LOGICALEND);
  pc->state &= ~(PAGECTRL_LOGICAL | PAGECTRL_RESET);
  // Counted before the test below: in 4-up the fourth page brings nupPosition to 4 and closes the
  // side, and nextPagePhysical sets it back to 0.
  ++pc->logicalPages;
  ++pc->nupPosition;
  if (pc->nupPosition >= job->li->nup) EndPage_Physical(job);
  pc->cleared98 = 0;
  return 0;
}

// Brings the document to a clean end of sheet: close the logical page, then an N-up side with free
// cells, then fill an open back side if needed, and last send the final counters.
int pipeline_endDocPages(CtlJob* job) {
  if (!ctljob_valid(job) || aborted(job)) return -1;
  pageCtrl* pc = job->pc;
  int r = 0;
  if (pc->state & PAGECTRL_LOGICAL) {
    r |= pdl_timeout(job, XLIC_TIME_JOBEND);
    EndPage_Logical(job);
    // EndPage_Logical gives 0 in most cases, so the state flag is what shows whether the page was
    // really closed.
    if (pc->state & PAGECTRL_LOGICAL) return -1;
  }
  // Still set when the last N-up side was not full; a full one was closed by EndPage_Logical.
  if (pc->state & PAGECTRL_PHYSICAL) {
    r |= EndPage_Physical(job);
    r |= pdl_timeout(job, XLIC_TIME_JOBEND);
    if (pc->state & PAGECTRL_PHYSICAL) return -1;
  }
  r |= skipNextSurface_pdl(job);
  r |= setPageCtrl_pdl(job);
  return r ? -1 : 0;
}

int sendJobHeader(CtlJob* job, DWORD) {
  if (!ctljob_valid(job)) return -1;
  return pdl_startjob(job) ? 0 : -1;
}

int sendJobFooter(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  // Written before pdl_endjob, which closes the session.
  int r = pdl_timeout(job, XLIC_TIME_JOBEND);
  r |= pdl_endjob(job) ? 0 : -1;
  return r ? -1 : 0;
}

// The start record goes first, followed by the blocks. A block that fails does not keep the rest
// from being sent.
int setUsermode_pdl(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  int r = pdl_ctrl_startjob(job);
  r |= pdl_setprinterdata(job) ? 0 : -1;
  r |= pdl_setjobinfo(job) ? 0 : -1;
  r |= pdl_setlayoutinfo(job) ? 0 : -1;
  r |= pdl_setpagectrl(job) ? 0 : -1;
  return r ? -1 : 0;
}

int setPageCtrl_pdl(CtlJob* job) { return pdl_setpagectrl(job) ? 0 : -1; }

int initCGS(CtlJob* job, BOOL withRecords) {
  if (!ctljob_valid(job)) return -1;
  if (withRecords) {
    // The single & is deliberate in effect: both records are tried even if the first fails, where
    // && would skip the second.
    const bool ok = pdl_setdevmode(job) & pdl_setdocname(job);
    if (!ok) return -1;
  }
  return resetGraphics(job);
}

// Finds the paper's feed direction, 1 or 2, and the direction the page layout wants, and gives 1
// when they differ. Unknown directions give 0, no turn.
int JudgeImageRotation(const CtlJob* job) {
  if (!job || !job->li || !job->ji) return 0;
  const layoutInfo* li = job->li;
  const PaperInfo& paper = li->output.paperId == kSamePaper ? li->input : li->output;
  // Finishing goes before the feed direction, and the first finishing setting before the second.
  // The tray is consulted when neither has a say.
  int v = judgeWithFinishing(job->ji->finishing1, paper.paperId);
  if (!v) v = judgeWithFinishing(job->ji->finishing2, paper.paperId);
  if (!v) {
    WORD feed = 0;
    if (!job->model || !job->model->feedId || job->model->feedId(job->modelCtx, li->tray, paper.paperId, &feed) < 0)
      return 0;  // a paper the tray does not list has no feed direction
    switch (feed) {
      case 1: v = 1; break;
      case 2: v = 2; break;
      // Feed 3 leaves the direction open: for tray 4 the low byte of the feed setting decides, for
      // other trays it is 2.
      case 3: v = li->tray == 4 ? ((setting(job, S_FEED) & 0xFF) == 1 ? 2 : 1) : 2; break;
      default: return 0;
    }
  }
  const WORD nup = job->ji->booklet ? 2 : li->nup;
  const bool land = li->landscapeInput != 0;
  // 2-up and 8-up lay the pages across the sheet, which swaps the result. A portrait 2-up page
  // wants 2, so a feed direction of 1 gives a turn; a portrait 1-up page wants 1 and gives none.
  const int layout = nup == 2 || nup == 8 ? (land ? 1 : 2) : (land ? 2 : 1);
  return v != layout ? 1 : 0;
}

// Runs before the side is counted. It changes the matrix and the graphics state of the open page
// and resets both at the end. If no frame matrix can be made, nothing is written.
int drawNupFrame(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  int r = 0;
  FLOAT m[6];
  if (pagemat_setPageMatrix_NupFrame(job, m)) return -1;
  r |= pdl_setcoordinate(job, m) ? 0 : -1;
  r |= resetGraphics(job);
  const double xr = job->li->xRes ? job->li->xRes : 600, yr = job->li->yRes ? job->li->yRes : 600;
  // A quarter point in pixels, rounded down: 0.25 * 600 / 72 = 2.08 gives 2.
  const LONG wx = static_cast<LONG>(0.25 * xr / 72), wy = static_cast<LONG>(0.25 * yr / 72);
  // The lines are moved inwards by about half a pen width, rounded up, so that the stroke stays
  // within its cell. At 600 dpi this is (2.08 + 1.999) / 2, so 2 pixels; at 1200 dpi it is 3.
  const LONG hx = static_cast<LONG>((0.25 * xr / 72 + 1.999) / 2), hy = static_cast<LONG>((0.25 * yr / 72 + 1.999) / 2);
  r |= penForFrames(job->out, static_cast<WORD>((wx + wy + 1) / 2));
  // The number of pages placed on this side so far, so the empty cells of a last side that is not
  // full get no frame.
  DWORD cells = job->pc->nupPosition;
  if (job->pc->physicalStamp && cells) --cells;
  for (DWORD i = 0; i < cells; ++i) {
    RECTL a;
    if (pagemat_setLogPageArea_current(job, &a, i)) {
      // A cell without an area is left out and reported; the other cells are still framed.
      r = -1;
      continue;
    }
    const LONG l = a.left + hx, t = a.top + hy, rt = a.right - hx, b = a.bottom - hy;
    r |= line(job->out, l, t, l, b);
    r |= line(job->out, l, b, rt, b);
    r |= line(job->out, rt, b, rt, t);
    r |= line(job->out, rt, t, l, t);
  }
  // Back to the identity matrix, with a second reset so that what is written next does not build
  // on the frame pen.
  r |= pdl_setcoordinate(job, kIdentity) ? 0 : -1;
  r |= resetGraphics(job);
  return r ? -1 : 0;
}
