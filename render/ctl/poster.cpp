// Poster parts over the stored page.
#include "render/ctl/poster.h"

#include "render/ctl/ctlsetting.h"
#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/ctl/storeall.h"
#include "render/xl/xlenc.h"
#include "render/xl/xltags.h"

#include <cstring>

namespace {

// Captures a logical page while it is drawn, then replays it through shifted matrices so that a
// sheet shows one window of the enlargement. poster_start opens the capture and poster_endPage
// closes it; without store-all the parts go out right there, otherwise they wait for the
// document's end. The stored paper yields a PosterParam, the signs of its matrix fix the part
// order, and a part index then becomes a column and row offset. The crop marks are drawn
// separately, with the graphics state reset before and after.
constexpr WORD S_XRES = 20;

bool storing(const CtlJob* job) { return store_isStoring(job); }

// The comparison is exact: a residue such as 1e-9 counts as nonzero and makes pstrJob_getDirection
// reject the matrix.
int sign(FLOAT v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

int poster_start(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const jobInfo* ji = job->ji;
  if (ji->booklet || ji->nup != 1 || storing(job)) return -1;
  int r = 0;
  if (ji->storeAll) {
    // With store-all the storing block spans the job, so only the first page sets it up.
    if (job->pc->storingState == XLIC_STORING_IDLE) r |= storeAllPage_start(job);
  } else {
    r |= pdl_ctrl_pageStoring_init(job, store_currentSlot(job), STORE_BLOCK_PAGE);
  }
  if (r) return -1;
  // Also records the page's paper with the slot, which the replay reads back to compute the parts.
  return store_startSlot(job, XLIC_STORE_POSTER);
}

int poster_endPage(CtlJob* job) {
  if (!ctljob_valid(job) || !job->ji->poster || !storing(job)) return -1;
  // With store-all the parts come at the end of the document.
  if (job->ji->storeAll) return storeAllPage_endPage(job);
  // Copied before the stop, so that stop and replay name the same slot.
  const WORD slot = job->storingPage;
  int r = pdl_ctrl_pageStoring_stop(job, slot);
  if (r) return -1;
  r |= outputStoredPage_forPosterWithPage(job, slot);
  r |= pdl_ctrl_pageStoring_dispose(job);
  return r ? -1 : 0;
}

int pstrJob_getDirection(PosterParam* p) {
  if (!p) return -1;
  const int a = sign(p->matrix[0]), b = sign(p->matrix[1]), c = sign(p->matrix[2]), d = sign(p->matrix[3]);
  // Only an axis-aligned page can be cut into parts.
  if ((a != 0) == (b != 0) || (c != 0) == (d != 0)) return -1;
  // Opposite signs of b and c mean a quarter turn. With 3 columns and 2 rows the parts then run
  // (0,1), (0,0), (1,1), (1,0) and so on as (column, row); otherwise (0,0), (1,0), (2,0), (0,1).
  const bool quarterTurn = (b < 0 && c > 0) || (b > 0 && c < 0);
  if (!p->columns || !p->rows) return -1;
  p->firstColumn = 0;
  p->lastColumn = static_cast<WORD>(p->columns - 1);
  p->columnStep = 1;
  if (quarterTurn) {
    p->columnsFirst = 0;
    p->rowStep = -1;
    p->firstRow = static_cast<WORD>(p->rows - 1);
    p->lastRow = 0;
  } else {
    p->columnsFirst = 1;
    p->rowStep = 1;
    p->firstRow = 0;
    p->lastRow = static_cast<WORD>(p->rows - 1);
  }
  return 0;
}

int pstrJob_getLayoutParam(const layoutInfo* layout, PosterParam* p) {
  if (!layout || !p) return -1;
  // Leaves rowStep at 0 until a direction is found, which pstrJob_getPageXform takes as unusable.
  std::memset(p, 0, sizeof *p);
  p->columns = layout->posterColumns;
  p->rows = layout->posterRows;
  if (!p->columns || !p->rows) return -1;
  const PaperInfo& out = layout->output;
  // Only the printable area is multiplied; the margins count once per side. Width 2000, left
  // margin 50 and 3 columns give 6000 + 100 = 6100. The 64-bit products cannot wrap before the
  // range check.
  const uint64_t pw = static_cast<uint64_t>(out.printWidth) * p->columns;
  const uint64_t ph = static_cast<uint64_t>(out.printHeight) * p->rows;
  const uint64_t w = pw + 2ull * out.left, h = ph + 2ull * out.top;
  // The enlarged paper must still be a paper record.
  if (w > 0xFFFF || h > 0xFFFF) return -1;
  layoutInfo big = *layout;
  big.output.printWidth = static_cast<WORD>(pw);
  big.output.printHeight = static_cast<WORD>(ph);
  big.output.width = static_cast<WORD>(w);
  big.output.height = static_cast<WORD>(h);
  if (pagemat_setPageMatrix_byLayoutInfo(p->matrix, &big, 0, 0)) return -1;
  // The window is the single sheet's printable area, so this uses the original layout, not the
  // enlarged one.
  p->partWidth = f_dmm2dev(layout, out.printWidth, 1);
  p->partHeight = f_dmm2dev(layout, out.printHeight, 2);
  return pstrJob_getDirection(p);
}

int pstrJob_getPageXform(FLOAT m[6], const PosterParam* p, DWORD k) {
  // A zero column or row count makes the product 0 and rejects any k, so the divisions below never
  // divide by zero.
  if (!m || !p || k >= static_cast<DWORD>(p->columns) * p->rows) return -1;
  if (p->rowStep != 1 && p->rowStep != -1) return -1;  // no traversal found
  DWORD a, b;
  if (p->columnsFirst) {
    a = k % p->columns;
    b = k / p->columns;
  } else {
    a = k / p->rows;
    b = k % p->rows;
  }
  const LONG col = static_cast<LONG>(p->columnStep * a) + p->firstColumn;
  // b is made signed because rowStep can be -1. In a quarter turn of 3 by 2, k = 4 gives a = 2, b
  // = 0, hence column 2, row 1.
  const LONG row = p->rowStep * static_cast<LONG>(b) + p->firstRow;
  if (col < 0 || row < 0) return -1;
  // The same cell reached by walking the parts one by one.
  LONG c = p->firstColumn, rw = p->firstRow;
  for (DWORD i = 0; i < k; ++i) {
    if (p->columnsFirst) {
      if (c == p->lastColumn) {
        c = p->firstColumn;
        rw += p->rowStep;
      } else {
        c += p->columnStep;
      }
    } else {
      if (rw == p->lastRow) {
        rw = p->firstRow;
        c += p->columnStep;
      } else {
        rw += p->rowStep;
      }
    }
  }
  if (c != col || rw != row) return -1;
  std::memcpy(m, p->matrix, 6 * sizeof(FLOAT));
  // Moves the page back by whole windows: with partWidth 4000, column 2 lowers m[4] by 8000.
  m[4] = static_cast<FLOAT>(m[4] - static_cast<double>(p->partWidth) * col);
  m[5] = static_cast<FLOAT>(m[5] - static_cast<double>(p->partHeight) * row);
  return 0;
}

int outputStoredPage_forPosterOnePartPage(CtlJob* job, const PosterParam* p, WORD slot, DWORD part) {
  if (!ctljob_valid(job) || !p) return -1;
  FLOAT m[6];
  if (pstrJob_getPageXform(m, p, part)) return -1;
  return pdl_ctrl_output_aStoredPage_withOtherPageColor(job, slot, STORE_REPLAY_START, m, STORE_NO_PARTNER,
                                                        job->ji->colorMode, STORE_KEEP_BIN);
}

int outputStoredPage_forPosterWithPage(CtlJob* job, WORD slot) {
  if (!ctljob_valid(job)) return -1;
  layoutInfo l;
  PosterParam p;
  // The layout is rebuilt from the slot's own paper, since the current page may use another by the
  // time a stored page is replayed.
  if (store_storedLayout(job, slot, &l) || pstrJob_getLayoutParam(&l, &p)) return -1;
  const DWORD n = static_cast<DWORD>(p.columns) * p.columns;
  int r = 0;
  for (DWORD i = 0; i < n; ++i) {
    const DWORD k = job->ji->reverse ? n - 1 - i : i;
    r |= outputStoredPage_forPosterOnePartPage(job, &p, slot, k);
  }
  return r ? -1 : 0;
}

int drawPosterTonbo(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  FLOAT m[6];
  if (pagemat_setPageMatrix_outputPaper(job, m, 0, 0, job->li->landscapeInput)) return -1;
  // pdl_setcoordinate returns nonzero on success, hence the inversion.
  int r = pdl_setcoordinate(job, m) ? 0 : -1;
  r |= pstrJob_drawPosterTonbo(job);
  return r ? -1 : 0;
}

int pstrJob_drawPosterTonbo(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const layoutInfo* li = job->li;
  int r = store_resetGraphics(job);
  // Lifts a clip left by the page's drawing, which could cut off the marks.
  r |= xl_tag(job->out, xl::kSetClipToPage) ? -1 : 0;
  const double xr = li->xRes ? li->xRes : 600, yr = li->yRes ? li->yRes : 600;
  LONG W = static_cast<LONG>(f_dmm2dev(li, li->output.printWidth, 1));
  LONG H = static_cast<LONG>(f_dmm2dev(li, li->output.printHeight, 2));
  // The swapped sides also swap resolutions, since the paper's height now runs along x. The caller
  // builds its matrix from the same flag, so the two must agree.
  if (li->landscapeInput) {
    W = static_cast<LONG>(f_dmm2dev(li, li->output.printHeight, 1));
    H = static_cast<LONG>(f_dmm2dev(li, li->output.printWidth, 2));
  }
  const LONG wx = static_cast<LONG>(0.25 * xr / 72), wy = static_cast<LONG>(0.25 * yr / 72);
  // Insets the marks by about half the pen width, rounded up, to keep the stroke inside the area.
  // At 600 the pen is 2.08, cut to 2, and the inset is 2.
  const LONG hx = static_cast<LONG>((0.25 * xr / 72 + 1.999) / 2), hy = static_cast<LONG>((0.25 * yr / 72 + 1.999) / 2);
  const LONG mx = l_dmm2dev(li, 100, 1), my = l_dmm2dev(li, 100, 2);
  // The dash follows the resolution setting, not the layout's.
  const LONG res = ctl_setting(job->devmode, job->printerData, S_XRES);
  const WORD dash[2] = {static_cast<WORD>((res * 40 / 600) & 0xFF), static_cast<WORD>((res * 10 / 600) & 0xFF)};
  r |= ctl_framePen(job->out, static_cast<WORD>((wx + wy + 1) / 2), dash, 2);
  // Two arms for each of the four corners, then a centred mark on each edge. With W 4800 and mx
  // 200 the centred one runs from 2300 to 2500.
  const LONG lines[12][4] = {
      {hx, H - hy, hx + mx, H - hy},
      {hx, H - hy, hx, H - hy - my},
      {hx, hy, hx + mx, hy},
      {hx, hy, hx, hy + my},
      {W - hx, H - hy, W - hx - mx, H - hy},
      {W - hx, H - hy, W - hx, H - hy - my},
      {W - hx, hy, W - hx - mx, hy},
      {W - hx, hy, W - hx, hy + my},
      {W / 2 - mx / 2, H - hy, W / 2 + mx / 2, H - hy},
      {W / 2 - mx / 2, hy, W / 2 + mx / 2, hy},
      {hx, H / 2 + my / 2, hx, H / 2 - my / 2},
      {W - hx, H / 2 + my / 2, W - hx, H / 2 - my / 2},
  };
  for (const auto& l : lines) r |= ctl_frameLine(job->out, l[0], l[1], l[2], l[3]);
  FLOAT id[6];
  // Replaces the sheet matrix, so that later drawing does not inherit the crop marks' coordinates.
  pagemat_setBaseMatrix(id);
  r |= pdl_setcoordinate(job, id) ? 0 : -1;
  r |= store_resetGraphics(job);
  return r ? -1 : 0;
}
