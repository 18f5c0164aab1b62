// Page matrices: N-up cells, turns, binding shift, zoom, margins.
#include "render/ctl/pagemat.h"

#include "render/ctl/jobinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A paper record of w x h (0.1 mm) with a printable area margin m all round.
PaperInfo paper(WORD id, WORD w, WORD h, WORD m) {
  PaperInfo p{};
  p.paperId = id;
  p.width = w;
  p.height = h;
  p.printWidth = static_cast<WORD>(w - 2 * m);
  p.printHeight = static_cast<WORD>(h - 2 * m);
  p.left = p.top = m;
  p.marginLeft = p.marginRight = p.marginTop = p.marginBottom = m;
  p.flag = 1;
  return p;
}

double dev(double v) { return v * 600 / 254.0; }

struct Layout {
  layoutInfo li{};
  jobInfo ji{};
  pageCtrl pc{};
  CtlJob job{};
  XlMemorySink mem;
  XlOutput out{};

  explicit Layout(WORD nup = 1, bool landscapePages = false) {
    li.input = paper(9, 2100, 2970, 42);
    li.output = paper(9, 2100, 2970, 42);
    li.xRes = li.yRes = 600;
    li.zoom = 100;
    setNup(nup, landscapePages);
    xl_output_initMemory(&out, &mem, XL_SIDE_RENDERER, nullptr);
    ctljob_init(&job, &out, &ji, &li, &pc, nullptr, nullptr);
  }
  void setNup(WORD nup, bool landscapePages) {
    li.nup = nup;
    jobInfo_nupGrid(nup, &li.columns, &li.rows);
    li.nupTurns = nup == 2 || nup == 8 || nup == 32;
    li.nupOrient = landscapePages;
    li.nupDirection = li.nupOrient != li.nupTurns;
  }
  std::array<FLOAT, 6> matrix(DWORD cell = 0, DWORD side = 0) const {
    std::array<FLOAT, 6> m{};
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(m.data(), &li, cell, side), 0);
    return m;
  }
};

// Where a drawing point lands on the sheet.
std::pair<double, double> apply(const std::array<FLOAT, 6>& m, double x, double y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

TEST(PageMat, OneUpSamePaperIsAShiftToThePrintableArea) {
  Layout l;
  auto m = l.matrix();
  EXPECT_FLOAT_EQ(m[0], 1);
  EXPECT_FLOAT_EQ(m[3], 1);
  EXPECT_NEAR(m[1], 0, 1e-6);
  EXPECT_NEAR(m[2], 0, 1e-6);
  EXPECT_NEAR(m[4], dev(42), 0.01);
  EXPECT_NEAR(m[5], dev(42), 0.01);
}

TEST(PageMat, ElementaryModifiersAndComposition) {
  FLOAT a[6], b[6], r[6];
  vrdxform_setBaseMatrix(a);
  ASSERT_EQ(vrdxform_shiftMatrix(a, 3, 4), 0);
  EXPECT_EQ(a[4], 3);
  EXPECT_EQ(a[5], 4);
  ASSERT_EQ(vrdxform_upSideDownMatrix(a), 0);
  EXPECT_EQ(a[3], -1);
  const FLOAT rot[6] = {0, 1, -1, 0, 10, 20};  // quarter turn, then shift
  std::memcpy(b, rot, sizeof b);
  ASSERT_EQ(vrdxform_concatMatrix(r, a, b), 0);
  // (1, 1): a gives (4, 3) (y mirrored about the shift), b gives (7, 24).
  const double x = r[0] * 1 + r[2] * 1 + r[4], y = r[1] * 1 + r[3] * 1 + r[5];
  EXPECT_FLOAT_EQ(x, 10 - (-1 * 1 + 4));
  EXPECT_FLOAT_EQ(y, 20 + 4);
  EXPECT_EQ(vrdxform_concatMatrix(nullptr, a, b), -1);
}

TEST(PageMat, UnitConversion) {
  layoutInfo li{};
  li.xRes = 600;
  li.yRes = 300;
  EXPECT_EQ(l_dmm2dev(&li, 254, 1), 600);
  EXPECT_EQ(l_dmm2dev(&li, 254, 2), 300);
  EXPECT_EQ(l_dmm2dev(&li, 100, 1), 236);  // integer part of 236.2
  EXPECT_FLOAT_EQ(f_dmm2dev(&li, 127, 0), 150);
  li.xRes = 0;
  EXPECT_EQ(l_dmm2dev(&li, 254, 1), 0);
  EXPECT_EQ(l_dmm2dev(nullptr, 254, 1), 0);
}

TEST(PageMat, PreTurnByOrientation) {
  struct Case {
    DWORD nupOrient, landscape;
    int turn;  // 0, 90 or 270
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{0, 1, 90}, Case{1, 0, 270}}) {
    Layout l;
    l.li.nupOrient = c.nupOrient;
    l.li.landscapeInput = c.landscape;
    l.li.nupDirection = 0;
    auto m = l.matrix();
    if (c.turn == 0) {
      EXPECT_GT(m[0], 0);
      EXPECT_NEAR(m[1], 0, 1e-6);
    } else {
      EXPECT_NEAR(m[0], 0, 1e-6);
      EXPECT_NEAR(m[3], 0, 1e-6);
      // A quarter turn one way or the other: x of the drawing runs down or up the sheet.
      EXPECT_EQ(m[1] > 0, c.turn == 270) << c.nupOrient << c.landscape;
    }
  }
}

TEST(PageMat, LayoutTypeTable) {
  struct Case {
    WORD n;
    DWORD direction, order, type;
  };
  const Case cases[] = {{1, 0, 5, 4}, {1, 1, 0, 4}, {2, 0, 1, 5}, {2, 0, 3, 5}, {2, 0, 2, 1}, {2, 1, 4, 1},
                        {2, 1, 6, 5}, {4, 0, 3, 4}, {4, 0, 4, 5}, {8, 0, 5, 6}, {16, 0, 6, 7}, {4, 1, 3, 1},
                        {32, 1, 4, 0}, {8, 1, 5, 5}, {16, 1, 6, 4}, {4, 0, 0, 4}, {4, 1, 2, 1}};
  for (const Case& c : cases) EXPECT_EQ(GetXupLayout(c.n, c.order, c.direction), c.type) << c.n << " " << c.order;
}

TEST(PageMat, CellsOfEachLayoutType) {
  // 2 columns, 4 rows; cell 2 (g = 1) per type.
  PageInfoStruct g{};
  g.outLeft = 0;
  g.outRight = 200;
  g.outTop = 0;
  g.outBottom = 400;
  g.columns = 2;
  g.rows = 4;
  struct Case {
    DWORD type;
    int c, r;
  };
  for (const Case& k : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}, Case{3, 1, 1}, Case{4, 1, 3}, Case{5, 0, 2},
                        Case{6, 0, 3}, Case{7, 1, 2}}) {
    XupCell cell;
    GetXupCell(&g, k.type, 2, &cell);
    EXPECT_EQ(cell.x0, k.c * 100.0) << k.type;
    EXPECT_EQ(cell.y0, k.r * 100.0) << k.type;
    EXPECT_EQ(cell.x1 - cell.x0, 100.0);
  }
  // Positions wrap around the sheet.
  XupCell a, b;
  GetXupCell(&g, 0, 1, &a);
  GetXupCell(&g, 0, 9, &b);
  EXPECT_EQ(a.x0, b.x0);
  EXPECT_EQ(a.y0, b.y0);
}

TEST(PageMat, TwoUpOrderOneFillsTheUpperHalfFirst) {
  Layout l(2, true);  // landscape pages: direction 0
  ASSERT_EQ(l.li.nupDirection, 0u);
  l.li.nupOrder = 1;
  RECTL first, second;
  ASSERT_EQ(pagemat_setLogPageArea_current(&l.job, &first, 0), 0);
  ASSERT_EQ(pagemat_setLogPageArea_current(&l.job, &second, 1), 0);
  EXPECT_LT(first.top, second.top);
  EXPECT_EQ(first.left, second.left);
  EXPECT_NEAR(first.bottom, second.top, 1);
  // Portrait paper drawn as landscape pages is turned onto the halves.
  auto m = l.matrix(0);
  EXPECT_NEAR(m[0], 0, 1e-6);
  EXPECT_GT(std::fabs(m[1]), 0.5);
  // The page's origin lies inside its half.
  auto o = apply(m, 0, 0);
  EXPECT_GE(o.first, first.left - 1);
  EXPECT_LE(o.second, first.bottom + 1);
  EXPECT_GE(o.second, first.top - 1);
}

TEST(PageMat, FourUpOrderThreeReadsLeftToRightFromTheTop) {
  Layout l(4);
  l.li.nupOrder = 3;
  RECTL r[4];
  for (DWORD i = 0; i < 4; ++i) ASSERT_EQ(pagemat_setLogPageArea_current(&l.job, &r[i], i), 0);
  EXPECT_LT(r[0].left, r[1].left);
  EXPECT_EQ(r[0].top, r[1].top);
  EXPECT_LT(r[1].top, r[2].top);
  EXPECT_EQ(r[2].left, r[0].left);
  EXPECT_NEAR(r[0].top, dev(42), 1);
  // Each page is scaled into its cell: half size on a quarter sheet.
  for (DWORD i = 0; i < 4; ++i) {
    auto m = l.matrix(i);
    EXPECT_NEAR(m[0], 0.5, 1e-3);
    EXPECT_NEAR(m[3], 0.5, 1e-3);
    auto o = apply(m, 0, 0);
    EXPECT_NEAR(o.first, r[i].left, 1.5) << i;
    EXPECT_NEAR(o.second, r[i].top, 1.5) << i;
  }
}

TEST(PageMat, FixedZoomHalvesThePageWithRatioOne) {
  Layout l;
  l.li.fixedZoom = 1;
  l.li.zoom = 50;
  PageInfoStruct g;
  ASSERT_EQ(pagemat_setPageInfoStruct(&g, &l.li), 0);
  XupCell c{0, 0, 10, 10};
  EXPECT_EQ(GetXupRatio(&g, &c), 1);
  auto m = l.matrix();
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[3], 0.5f);
  // Anchored at the printable area's top-left corner.
  EXPECT_NEAR(m[4], dev(42), 0.01);
  EXPECT_NEAR(m[5], dev(42), 0.01);
}

TEST(PageMat, PrintPositionMovesTheZoomedPageInItsCell) {
  Layout base;
  base.li.fixedZoom = 1;
  base.li.zoom = 50;
  const double spareX = dev(2016) / 2, spareY = dev(2886) / 2;
  struct Case {
    DWORD q;
    double fx, fy;  // share of the spare room moved right and down
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 1, 1}, Case{3, 0, 1}, Case{4, 0.5, 0.5}}) {
    Layout l = base;
    l.li.printPosition = c.q;
    auto m = l.matrix();
    EXPECT_NEAR(m[4], dev(42) + c.fx * spareX, 0.05) << c.q;
    EXPECT_NEAR(m[5], dev(42) + c.fy * spareY, 0.05) << c.q;
  }
}

TEST(PageMat, BindingMarginShiftsFrontAndBack) {
  Layout l;
  l.li.binding = 2;
  l.li.marginSide = 1;
  l.li.frontMargin = 142;  // 10 mm more than the printable area leaves
  l.li.backMargin = 242;
  auto front = l.matrix(0, 0);
  auto back = l.matrix(0, 1);
  EXPECT_NEAR(front[4], dev(42) + dev(100), 0.05);
  // On the back the margin is at the right edge: the page moves left.
  EXPECT_NEAR(back[4], dev(42) - dev(200), 0.05);
  // Under the other binding the left edge is kept on the back too.
  l.li.binding = 1;
  back = l.matrix(0, 1);
  EXPECT_NEAR(back[4], dev(42) + dev(200), 0.05);
  // A margin smaller than the printable offset changes nothing.
  l.li.frontMargin = 10;
  front = l.matrix(0, 0);
  EXPECT_NEAR(front[4], dev(42), 0.01);
  // With automatic scaling the area shrinks instead of moving.
  l.li.frontMargin = 142;
  l.li.autoScale = 1;
  front = l.matrix(0, 0);
  EXPECT_NEAR(front[4], dev(42) + dev(100), 0.05);
  EXPECT_LT(front[0], 1);
}

TEST(PageMat, TurnByHalfAndApplicationMargins) {
  struct Case {
    BYTE kind;
    DWORD landscape;
    bool turned;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, false}, Case{1, 1, true}, Case{2, 0, true}, Case{2, 1, false},
                        Case{3, 0, true}}) {
    EXPECT_EQ(isRotate180Original(c.kind, c.landscape), c.turned);
    Layout l;
    l.li.rotate180 = c.kind;
    l.li.landscapeInput = c.landscape;
    l.li.nupOrient = c.landscape;
    auto m = l.matrix();
    EXPECT_EQ(m[0] + m[1] < 0, c.turned) << int(c.kind) << c.landscape;
  }
  // Application margins 10 mm larger at the left and top move the page.
  Layout l;
  l.li.input.marginLeft = 142;
  l.li.input.marginTop = 142;
  auto m = l.matrix();
  EXPECT_NEAR(m[4], dev(142), 0.05);
  EXPECT_NEAR(m[5], dev(142), 0.05);
}

TEST(PageMat, RefusedCellOrSideLeavesTheMatrix) {
  Layout l;
  FLOAT m[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(m, &l.li, 32, 0), -1);
  EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(m, &l.li, 0, 2), -1);
  EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(m, nullptr, 0, 0), -1);
  for (FLOAT v : m) EXPECT_EQ(v, 9);
  EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(m, &l.li, 31, 1), 0);
  RECTL r;
  EXPECT_EQ(pagemat_setLogPageArea_current(&l.job, &r, 32), -1);
}

TEST(PageMat, FrameAndSheetMatricesDrawInSheetPixels) {
  Layout l(4);
  l.li.nupOrder = 3;
  l.li.rotate180 = 3;
  l.li.fixedZoom = 0;
  FLOAT f[6];
  ASSERT_EQ(pagemat_setPageMatrix_NupFrame(&l.job, f), 0);
  EXPECT_FLOAT_EQ(f[0], 1);
  EXPECT_FLOAT_EQ(f[3], 1);
  EXPECT_NEAR(f[4], 0, 0.05);
  EXPECT_NEAR(f[5], 0, 0.05);
  Layout one;
  one.li.input = paper(11, 1480, 2100, 42);  // the logical paper plays no part
  FLOAT o[6];
  ASSERT_EQ(pagemat_setPageMatrix_outputPaper(&one.job, o, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(o[0], 1);
  EXPECT_FLOAT_EQ(o[3], 1);
  EXPECT_NEAR(o[4], dev(42), 0.05);
  // The physical stamp of a one-up job whose pages are turned by half is
  // turned with them.
  Layout s;
  s.li.rotate180 = 2;
  FLOAT p[6];
  ASSERT_EQ(pagemat_setPageMatrix_phsycalStamppPaper(&s.job, p, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(p[0], -1);
  EXPECT_FLOAT_EQ(p[3], -1);
  s.li.rotate180 = 0;
  ASSERT_EQ(pagemat_setPageMatrix_phsycalStamppPaper(&s.job, p, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(p[0], 1);
}

TEST(PageMat, OutputPaperOrientation) {
  struct Case {
    WORD nup;
    DWORD landscape, nupOrient, booklet;
    DWORD expected;
  };
  for (const Case& c : {Case{1, 0, 0, 0, 0}, Case{1, 1, 0, 0, 1}, Case{2, 0, 0, 0, 1}, Case{2, 0, 1, 0, 0},
                        Case{4, 1, 0, 0, 0}, Case{4, 0, 1, 0, 1}, Case{1, 0, 1, 1, 0}, Case{1, 1, 0, 1, 1}}) {
    Layout l;
    l.li.nup = c.nup;
    l.li.nupTurns = c.nup == 2;
    l.li.landscapeInput = c.landscape;
    l.li.nupOrient = c.nupOrient;
    l.ji.booklet = c.booklet;
    EXPECT_EQ(pagemat_getOutputPaperOrient(&l.job), c.expected) << c.nup << c.landscape << c.nupOrient << c.booklet;
  }
  EXPECT_EQ(pagemat_getOutputPaperOrient(nullptr), 1u);
}

}  // namespace
