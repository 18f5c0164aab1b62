// Booklet imposition over the stored pages.
#include "render/ctl/booklet.h"

#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/ctl/storeall.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Models with this capability take the sides of a booklet in print order.
constexpr unsigned kCapSurfaceOrder = 10;  // 0x400
// Both kinds read bookletValue as sheets per partition but place the remainder differently: 7
// sheets at 3 each give 3, 2, 2 for the equal kind and 3, 3, 1 for the fixed kind.
constexpr DWORD kKindEqual = 1, kKindFixed = 2;  // any other kind: one book
constexpr DWORD kCoverPrinted = 1;

bool onePerSide(const CtlJob* job) { return job->ji->nup == 1; }

// One page of a side replayed into its half.
int replayHalf(CtlJob* job, WORD slot, DWORD flags, DWORD half, SHORT partner, WORD bin) {
  layoutInfo l;
  BookletParams b;
  FLOAT m[6];
  if (store_storedLayout(job, slot, &l) || set_bookletParams(&b, &l, slot, half, l.bookletBinding) ||
      booklet_getLayoutMatrics(m, &b))
    return -1;
  return pdl_ctrl_output_aStoredPage_withOtherPageColor(job, slot, flags, m, partner, job->ji->colorMode, bin);
}

}  // namespace

// Counts in 64 bits so that neither product nor page range can wrap. A one-sided cover takes two
// pages instead of four, but only in a book starting at slot 0: two sheets are then complete with
// 6 pages, otherwise with 8.
int booklet_checkSession(DWORD first, DWORD last, DWORD sheets, DWORD oneSidedCover) {
  if (!sheets || last < first) return 0;
  uint64_t needed = 4ull * sheets, available = static_cast<uint64_t>(last) - first + 1;
  if (oneSidedCover && first == 0) {
    needed -= 2;
    available = static_cast<uint64_t>(last) + 1;
  }
  return available >= needed ? 1 : 0;
}

// Two surfaces per started sheet of four pages: pages 0 to 8 need 3 sheets, so 6. With a one-sided
// cover the first sheet is a single surface of two pages: pages 0 to 5 give (11 / 4) * 2 - 1 = 3.
DWORD booklet_getNumOfPaperSurfaces(DWORD first, DWORD last, DWORD oneSidedCover) {
  if (oneSidedCover && first == 0) return ((last + 6) / 4) * 2 - 1;
  if (last < first) return 0;
  return ((last - first + 4) / 4) * 2;
}

// The n surfaces offer 2n places, and each surface pairs two pages equally far from the two ends.
// With o set the count runs from the outermost pair inwards, else from the middle outwards: for
// pages 0 to 7, n is 4 and surface 0 holds 0 and 7, or 3 and 4. A result of -1 is a surface out of
// range; places past the last page give BOOKLET_NO_PAGE.
int booklet_getLogicalPage(DWORD f, DWORD l, DWORD c, DWORD t, DWORD g, DWORD o, DWORD h) {
  const DWORD n = booklet_getNumOfPaperSurfaces(f, l, h);
  if (c >= n) return -1;
  DWORD e = c;
  // The blank back of a one-sided cover is not counted in n but still takes a place in the front
  // and back rhythm. Stepping the parity past it keeps the surfaces after it, or the cover itself
  // when it comes last, on their proper side.
  const bool coverShift = h && f == 0 && (o ? c != 0 : c == n - 1);
  if (coverShift) ++e;
  // The pair swaps halves from one surface to the next, as a sheet's back is seen turned over. The
  // half flips the choice once more, so the two halves of a surface get different pages.
  const bool mirrored = (((e & 1) != 0) != (t == 1)) != (g == 1);
  int64_t p;
  if (o)
    p = mirrored ? static_cast<int64_t>(f) + 2 * n - 1 - c : static_cast<int64_t>(f) + c;
  else
    p = mirrored ? static_cast<int64_t>(f) + n - c - 1 : static_cast<int64_t>(f) + n + c;
  if (p > l) return BOOKLET_NO_PAGE;
  return static_cast<int>(p);
}

int booklet_getBookletPartitionList(DWORD pageCount, DWORD reverse, DWORD perPartition, BookletPartition* list) {
  if (!pageCount || !perPartition) return -1;
  const DWORD sheets = (pageCount + 3) / 4;
  const DWORD q = (sheets + perPartition - 1) / perPartition;
  if (!list) return static_cast<int>(q);
  DWORD page = 0;
  for (DWORD j = 0; j < q; ++j) {
    // Partitions differ by one sheet at most: 20 pages at 2 sheets each make 5 sheets in
    // partitions of 2, 2 and 1, that is pages 0-7, 8-15 and 16-19.
    const DWORD own = sheets / q + (j < sheets % q ? 1 : 0);
    DWORD last = page + 4 * own - 1;
    if (last > pageCount - 1) last = pageCount - 1;
    BookletPartition& slot = list[reverse ? q - 1 - j : j];
    slot.first = static_cast<WORD>(page);
    slot.last = static_cast<WORD>(last);
    page += 4 * own;
  }
  return static_cast<int>(q);
}

// For odd pages 0 trades with 3 and 1 with 2 when nupOrient is set, else 0 with 1 and 2 with 3.
// Position 4 stays as it is, and anything larger becomes 4.
DWORD booklet_printPosition(DWORD q, DWORD page, DWORD nupOrient) {
  if (q > 4) return 4;
  if (!(page & 1) || q == 4) return q;
  static const DWORD turned[4] = {3, 2, 1, 0};
  static const DWORD across[4] = {1, 0, 3, 2};
  return nupOrient ? turned[q] : across[q];
}

int set_bookletParams(BookletParams* b, const layoutInfo* l, DWORD page, DWORD half, DWORD bindingSide) {
  if (!b || !l) return -1;
  std::memset(b, 0, sizeof *b);
  PageInfoStruct g;
  if (pagemat_setPageInfoStruct(&g, l)) return -1;
  const PaperInfo& in = l->input;
  auto x = [l](LONG v) { return static_cast<double>(f_dmm2dev(l, v, 1)); };
  auto y = [l](LONG v) { return static_cast<double>(f_dmm2dev(l, v, 2)); };
  // The page's paper as it lies in the application; the matrix turns it.
  b->paperWidth = x(in.width);
  b->paperHeight = y(in.height);
  b->printLeft = x(in.left);
  b->printBottom = y(static_cast<LONG>(in.top) + in.printHeight);
  b->printRight = x(static_cast<LONG>(in.left) + in.printWidth);
  b->printTop = y(in.top);
  b->landscape = l->landscapeInput;
  b->outWidth = g.outWidth;
  b->outHeight = g.outHeight;
  b->outLeft = g.outLeft;
  b->outBottom = g.outBottom;
  b->outRight = g.outRight;
  b->outTop = g.outTop;
  b->nupOrient = l->nupOrient;
  std::memcpy(b->appMargin, g.appMargin, sizeof b->appMargin);
  b->printPosition = booklet_printPosition(l->printPosition, page, l->nupOrient);
  b->xRes = l->xRes;
  b->yRes = l->yRes;
  b->gutter = x(l->bookletOpt3);
  b->half = half ? 1 : 0;
  b->binding2 = bindingSide == 2 ? 1 : 0;
  b->rotate180 = l->rotate180;
  b->autoScale = l->bookletOpt2;
  b->adjustKind = l->adjustKind;
  b->adjustX = x(l->adjustX);
  b->adjustY = x(l->adjustY);
  return 0;
}

int booklet_getLayoutMatrics(FLOAT m[6], const BookletParams* b) {
  if (!m || !b) return -1;
  PageInfoStruct g;
  std::memset(&g, 0, sizeof g);
  if (b->landscape) {
    g.paperWidth = b->paperHeight;
    g.paperHeight = b->paperWidth;
    g.printLeft = b->printTop;
    g.printBottom = b->printRight;
    g.printRight = b->printBottom;
    g.printTop = b->printLeft;
  } else {
    g.paperWidth = b->paperWidth;
    g.paperHeight = b->paperHeight;
    g.printLeft = b->printLeft;
    g.printBottom = b->printBottom;
    g.printRight = b->printRight;
    g.printTop = b->printTop;
  }
  g.landscape = b->landscape;
  // The sheet taken crosswise, one half of it for the page.
  g.outWidth = b->outHeight;
  g.outHeight = b->outWidth;
  // The split lies in the middle of the printable area, not of the paper: with edges at 100 and
  // 6900, half 0 runs from 100 to 3500 and half 1 from 3500 to 6900.
  const double middle = (b->outTop + b->outBottom) / 2;
  g.outTop = b->outLeft;
  g.outBottom = b->outRight;
  if (!b->half) {
    g.outLeft = b->outTop;
    g.outRight = middle;
    g.marginSide = 2;
  } else {
    g.outLeft = middle;
    g.outRight = b->outBottom;
    g.marginSide = 1;
  }
  g.frontMargin = g.backMargin = b->outHeight / 2 + b->gutter;
  g.rotate180 = b->rotate180;
  std::memcpy(g.appMargin, b->appMargin, sizeof g.appMargin);
  g.printPosition = b->printPosition;
  g.adjustKind = b->adjustKind;
  g.adjustX = b->adjustX;
  g.adjustY = b->adjustY;
  g.autoScale = b->autoScale;
  g.nupOrient = b->nupOrient;
  g.direction = b->nupOrient ? 1 : 0;
  g.zoom = 100;
  g.nup = 1;
  g.columns = g.rows = 1;

  Mat l;
  if (comm_Page_Layout(&l, &g, 1, 1, nullptr)) return -1;
  // A half turn, (x, y) to (outHeight - x, outWidth - y). It must come before the quarter turn
  // below, since its offsets are those of the sheet still lying crosswise.
  if (b->binding2) l = layout_concatMatrix(l, Mat{-1, 0, 0, -1, b->outHeight, b->outWidth});
  l = layout_concatMatrix(l, Mat{0, 1, -1, 0, b->outWidth, 0});
  // The two flips of the vertical axis stand on either side of the layout, each with its own
  // height: the page's, already exchanged for landscape, going in, and the output sheet's coming
  // out.
  const Mat q{1, 0, 0, -1, 0, g.paperHeight};
  const Mat d{1, 0, 0, -1, 0, b->outHeight};
  const Mat r =
      layout_concatMatrix(layout_translation(g.printLeft, g.printTop), layout_concatMatrix(q, layout_concatMatrix(l, d)));
  layout_toFloat(m, r);
  return 0;
}

int booklet_startBook(CtlJob* job) {
  if (!ctljob_valid(job) || job->ji->poster || !onePerSide(job)) return -1;
  const WORD slot = store_currentSlot(job);
  if (pdl_ctrl_pageStoring_init(job, slot, STORE_BLOCK_JOB)) return -1;
  // Read back at output: 1 takes the sides from the outermost pair inwards, 0 from the middle
  // outwards, and ji->reverse exchanges the two.
  job->ji->bookletSurfaceOrder = ctl_capability(job, kCapSurfaceOrder) ? 0 : 1;
  return 0;
}

int booklet_startPage(CtlJob* job) {
  if (!ctljob_valid(job) || !job->ji->booklet || job->ji->poster || !onePerSide(job)) return -1;
  const pageCtrl* pc = job->pc;
  // Slots must follow on without a gap, because output addresses the stored pages as firstStored
  // to firstStored + storedCount - 1.
  if (store_currentSlot(job) != static_cast<WORD>(pc->firstStored + pc->storedCount)) return -1;
  return store_startSlot(job, XLIC_STORE_BOOKLET);
}

int booklet_endPage(CtlJob* job) {
  if (!ctljob_valid(job) || !store_isStoring(job)) return -1;
  const jobInfo* ji = job->ji;
  if (!ji->booklet || ji->poster || !onePerSide(job) || ji->storeAll) return -1;
  if (pdl_ctrl_pageStoring_stop(job, job->storingPage)) return -1;
  // Other kinds need the final page count before they can be laid out, so their pages wait for
  // booklet_finishBook.
  if (ji->bookletKind != kKindFixed) return 0;
  const pageCtrl* pc = job->pc;
  const DWORD last = static_cast<DWORD>(pc->firstStored) + pc->storedCount - 1;
  if (!booklet_checkSession(pc->firstStored, last, ji->bookletValue, ji->oneSidedCover)) return 0;
  // The partition is complete: print it; the next page sets up a new store.
  int r = booklet_finishBook(job);
  r |= pdl_ctrl_pageStoring_dispose(job);
  return r ? -1 : 0;
}

int booklet_finishBook(CtlJob* job) {
  if (!ctljob_valid(job) || !(job->pc->state & PAGECTRL_HEADER) || job->ji->poster || !onePerSide(job)) return -1;
  if (job->pc->storingState == XLIC_STORING_IDLE) return 0;
  return outputStoredPage_forBooklet(job);
}

int outputStoredPage_forBooklet(CtlJob* job) {
  if (!ctljob_valid(job)) return -1;
  const jobInfo* ji = job->ji;
  const DWORD n = job->pc->storedCount, f = job->pc->firstStored;
  if (!n) return 0;
  const DWORD lastStored = f + n - 1;
  // booklet_endPage refuses store-all jobs, so their fixed partitions were not printed along the
  // way and are cut here from the full store.
  if (ji->storeAll && ji->bookletKind == kKindFixed) {
    if (!ji->bookletValue) return -1;
    const DWORD P = 4u * ji->bookletValue;
    const bool oneSided = ji->oneSidedCover != 0;
    const DWORD count = oneSided ? (n + P - 3) / P : (n + P - 1) / P;
    for (DWORD k = 0; k < count; ++k) {
      const DWORD i = ji->reverse ? count - 1 - k : k;
      int64_t s = static_cast<int64_t>(i) * P + f;
      if (s != 0 && oneSided) s -= 2;
      int64_t e = s + P - 1;
      if (oneSided && s == 0) e = P - 3;
      if (i == count - 1) e = lastStored;
      if (s > e) return -1;
      outputStoredPage_forBookletWithPage(job, static_cast<WORD>(s), static_cast<WORD>(e));
    }
    return 0;
  }
  if (ji->bookletKind == kKindEqual) {
    const int q = booklet_getBookletPartitionList(n, ji->reverse, ji->bookletValue, nullptr);
    if (q <= 0) return -1;
    std::unique_ptr<BookletPartition[]> list(new (std::nothrow) BookletPartition[q]);
    if (!list) return -1;
    booklet_getBookletPartitionList(n, ji->reverse, ji->bookletValue, list.get());
    // The list counts from the first stored page.
    for (int j = 0; j < q; ++j)
      outputStoredPage_forBookletWithPage(job, static_cast<WORD>(f + list[j].first),
                                          static_cast<WORD>(f + list[j].last));
    return 0;
  }
  // The whole store is one book here, either unpartitioned or a fixed partition gathered by
  // booklet_endPage.
  outputStoredPage_forBookletWithPage(job, static_cast<WORD>(f), static_cast<WORD>(lastStored));
  return 0;
}

int outputStoredPage_forBookletWithPage(CtlJob* job, WORD first, WORD last) {
  if (!ctljob_valid(job) || last < first) return -1;
  const jobInfo* ji = job->ji;
  const DWORD h = ji->oneSidedCover;
  const DWORD sides = booklet_getNumOfPaperSurfaces(first, last, h);
  const DWORD o = ji->reverse ? !ji->bookletSurfaceOrder : ji->bookletSurfaceOrder != 0;
  const DWORD t = job->li->bookletBinding;
  int r = 0;
  for (DWORD c = 0; c < sides; ++c) {
    const int u = booklet_getLogicalPage(first, last, c, t, 0, o, h);
    const int v = booklet_getLogicalPage(first, last, c, t, 1, o, h);
    if (u == -1 || v == -1) return -1;
    WORD bin = STORE_KEEP_BIN;
    // Slots 0 and 1 are absolute, so later partitions keep their bin. Page 1 is on the back of a
    // two-sided cover, but with a one-sided cover it belongs to the next sheet.
    if (ji->coverSheet == kCoverPrinted && (u == 0 || v == 0 || (!h && (u == 1 || v == 1)))) bin = ji->coverTray;
    if (u == BOOKLET_NO_PAGE && v == BOOKLET_NO_PAGE) {
      // Both halves are empty just for a book of one page. From the middle outwards the blank side
      // comes first and must be fed, or the page would land on the wrong side; in the other order
      // it comes last and is left out.
      if (!o) r |= output_WhitePage(job, bin == STORE_KEEP_BIN ? job->li->tray : bin);
    } else if (u == BOOKLET_NO_PAGE || v == BOOKLET_NO_PAGE) {
      const bool second = u == BOOKLET_NO_PAGE;
      r |= replayHalf(job, static_cast<WORD>(second ? v : u), STORE_REPLAY_ALONE, second ? 1 : 0, STORE_NO_PAGE, bin);
    } else {
      // The higher page opens the side and the lower one finishes it, each in the half it was
      // computed for: u is half 0, v is half 1.
      const int hi = u > v ? u : v, lo = u > v ? v : u;
      const DWORD hiHalf = hi == u ? 0 : 1;
      r |= replayHalf(job, static_cast<WORD>(hi), STORE_REPLAY_START, hiHalf, static_cast<SHORT>(lo), bin);
      r |= replayHalf(job, static_cast<WORD>(lo), STORE_REPLAY_FINISH, 1 - hiHalf, static_cast<SHORT>(hi), bin);
    }
  }
  return r ? -1 : 0;
}
