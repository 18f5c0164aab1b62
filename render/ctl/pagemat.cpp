// Page matrices. The layout chain works in a frame with y up, in device
// pixels; the device frame wraps it between the drawing coordinates and the
// sheet, both y down.
#include "render/ctl/pagemat.h"

#include <cmath>
#include <cstring>

namespace {

// Points are row vectors: x' = x * m11 + y * m21 + dx and y' = x * m12 + y * m22 + dy. A product a
// x b therefore applies a first, and every chain below is to be read from left to right.
constexpr Mat kIdentity{1, 0, 0, 1, 0, 0};

// Toward zero, saturating: a layout block from outside may hold anything.
LONG toLong(double v) {
  // Only NaN differs from itself. It has to be caught before the cast, whose result is undefined
  // for NaN and for values outside the LONG range.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return static_cast<LONG>(-2147483647 - 1);
  return static_cast<LONG>(v);
}

Mat fromFloat(const FLOAT m[6]) { return Mat{m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Layout lengths are tenths of a millimetre, 254 to the inch: 254 at 600 dpi gives 600 pixels. The
// fraction is kept. Axis 1 uses xRes and any other axis yRes; a zero resolution gives 0.
double dmm2dev(const layoutInfo* l, LONG v, int axis) {
  const WORD r = axis == 1 ? l->xRes : l->yRes;
  if (!r) return 0;
  return static_cast<double>(v) * r / 254.0;
}

// Binding-margin shift of the output area.
void setMarginOnOutputPaper(PageInfoStruct* g, DWORD sideNumber) {
  int edge;
  DWORD mirrorBinding;
  // The binding under which the back side has its margin on the opposite edge. Under the other
  // binding the back side keeps the edge and only takes backMargin.
  switch (g->marginSide) {
    case 1: edge = 0; mirrorBinding = 2; break;
    case 2: edge = 3; mirrorBinding = 2; break;
    case 3: edge = 1; mirrorBinding = 1; break;
    case 4: edge = 2; mirrorBinding = 1; break;
    default: return;
  }
  double m = g->frontMargin;
  if (g->binding && sideNumber % 2 == 0) {
    m = g->backMargin;
    // The edges are numbered so that opposites add up to 3: 0 and 3 are outLeft and outRight, 1
    // and 2 are outBottom and outTop.
    if (g->binding == mirrorBinding) edge = 3 - edge;
  }
  // The edge moves inward by what the margin lacks; without automatic
  // scaling the opposite edge follows, so the area keeps its size.
  auto inward = [g](double& edgeAt, double& opposite, double lack, double toward) {
    // The unprintable border already counts toward the margin: with a margin of 100 and outLeft at
    // 60 the edge moves by 40. A border wider than the margin moves nothing.
    if (lack <= 0) return;
    edgeAt += toward * lack;
    if (!g->autoScale) opposite += toward * lack;
  };
  switch (edge) {
    case 0: inward(g->outLeft, g->outRight, m - g->outLeft, 1); break;
    // For outBottom and outRight the existing border is the sheet size less the edge, and inward
    // is negative. With outWidth 5000, outRight 4900 and a margin of 150, outRight becomes 4850.
    case 1: inward(g->outBottom, g->outTop, m - (g->outHeight - g->outBottom), -1); break;
    case 2: inward(g->outTop, g->outBottom, m - g->outTop, 1); break;
    default: inward(g->outRight, g->outLeft, m - (g->outWidth - g->outRight), -1); break;
  }
}

// Moves both edges of an axis alike, so the area keeps its size. The offsets belong to the page:
// where it lies turned on the sheet, adjustX acts vertically and adjustY sideways with its sign
// reversed. Nup 2 with nupOrient 0 takes that second branch.
void setAdjustPrintPosOnOutputPaper(PageInfoStruct* g) {
  bool p = !g->nupOrient;
  if (g->nup == 2 || g->nup == 8 || g->nup == 32) p = !p;
  if (p) {
    g->outLeft += g->adjustX;
    g->outRight += g->adjustX;
    g->outBottom += g->adjustY;
    g->outTop += g->adjustY;
  } else {
    g->outLeft -= g->adjustY;
    g->outRight -= g->adjustY;
    g->outBottom += g->adjustX;
    g->outTop += g->adjustX;
  }
}

// 150 gives 1.5. GetXupRatio returns 1 for a fixed zoom and this returns 1 otherwise, so only one
// of the two scales the page.
double getZoom(const PageInfoStruct* g) { return g->fixedZoom ? g->zoom / 100.0 : 1.0; }

// Mirrors the position code q for the back of a sheet. Binding 2 mirrors it sideways and binding 1
// vertically; which codes trade places depends on d, since getDirectionToMove uses a different
// table for d 3. The centred code 4 stays as it is.
DWORD getPrintOriginBack(DWORD q, DWORD binding, DWORD d) {
  if (q == 4) return 4;
  if ((binding == 2 && d == 0) || (binding == 1 && d == 3)) {
    static const DWORD swap01[4] = {1, 0, 3, 2};
    return q < 4 ? swap01[q] : q;
  }
  if ((binding == 1 && d == 0) || (binding == 2 && d == 3)) {
    static const DWORD swap03[4] = {3, 2, 1, 0};
    return q < 4 ? swap03[q] : q;
  }
  return q;
}

void getDirectionToMove(DWORD q, DWORD d, int* mx, int* my) {
  // Factors for the free space in the cell. With d 0 the page starts at the cell's high y edge, so
  // it moves by negative y; with d 3 it starts at the low y edge and moves by positive y. Row 4
  // repeats row 2 because setOriginMatrix halves the distance for it.
  static const int move0[5][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {1, -1}};
  static const int move3[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}};
  *mx = *my = 0;
  if (q > 4) return;
  const int(*t)[2] = d == 3 ? move3 : move0;
  *mx = t[q][0];
  *my = t[q][1];
}

// Works in two steps. x brings the printable area to the origin, with a quarter turn when page and
// sheet orientation differ; cm then scales it to the cell and places it there, with another
// quarter turn when direction is 1. Whichever branch x takes, the page runs right from x 0 and
// down from y 0, which is what cm relies on.
Mat setXupMatrix(const PageInfoStruct* g, DWORD position, double z, XupCell* cellOut) {
  Mat x;
  if (g->nupOrient == 0 && g->landscape) {
    x = Mat{0, 1, -1, 0, g->printBottom, -g->printRight};
  } else if (g->nupOrient == 1 && !g->landscape) {
    x = Mat{0, -1, 1, 0, -g->printTop, g->printLeft};
  } else {
    x = layout_translation(-g->printLeft, -g->printBottom);
  }
  // The translation is scaled as well, so the page's corner stays at the origin at any zoom.
  x.m11 *= z;
  x.m12 *= z;
  x.m21 *= z;
  x.m22 *= z;
  x.dx *= z;
  x.dy *= z;

  XupCell c;
  GetXupCell(g, GetXupLayout(g->nup, g->nupOrder, g->direction), position, &c);
  if (cellOut) *cellOut = c;
  const double k = GetXupRatio(g, &c);
  // The upright page hangs down from the cell's high edge y1. The turned page grows upward from
  // y0, so it needs the other corner.
  Mat cm = g->direction == 1 ? Mat{0, k, -k, 0, c.x0, c.y0} : Mat{k, 0, 0, k, c.x0, c.y1};
  return layout_concatMatrix(x, cm);
}

// Shifts the page within the space its cell leaves free. It must use the same position, z and
// output area as setXupMatrix, or the gap would not fit the page placed there.
Mat setOriginMatrix(const PageInfoStruct* g, DWORD position, DWORD sideNumber, double z) {
  XupCell c;
  GetXupCell(g, GetXupLayout(g->nup, g->nupOrder, g->direction), position, &c);
  const double k = GetXupRatio(g, &c);
  const DWORD d = g->direction ? 3 : 0;
  DWORD q = g->printPosition;
  if (g->binding && sideNumber % 2 == 0) q = getPrintOriginBack(q, g->binding, d);
  int mx, my;
  getDirectionToMove(q, d, &mx, &my);
  double sx, sy;
  if (!g->landscape) {
    sx = g->printRight - g->printLeft;
    sy = g->printBottom - g->printTop;
  } else {
    sx = g->printBottom - g->printTop;
    sy = g->printRight - g->printLeft;
  }
  sx *= z * k;
  sy *= z * k;
  // sx and sy must be the extents along the sheet's axes; on the 2, 8 and 32 page grids the page
  // lies the other way round in its cell.
  if (g->nupTurns) std::swap(sx, sy);
  const double cellW = (g->outRight - g->outLeft) / g->columns;
  const double cellH = (g->outBottom - g->outTop) / g->rows;
  // With a cell 3000 wide and a scaled page 2400 wide the gap is 600. With d 0, code 1 moves the
  // page by all 600 and code 4 by 300.
  double dx = cellW - sx, dy = cellH - sy;
  if (q == 4) {
    dx /= 2;
    dy /= 2;
  }
  return layout_translation(dx * mx, dy * my);
}

// O x Q x L x D around the layout matrix.
int culcDeviceMatrix(FLOAT out[6], const Mat& layout, const PageInfoStruct* g) {
  FLOAT l[6], o[6], q[6], d[6], t1[6], t2[6], r[6];
  layout_toFloat(l, layout);
  vrdxform_setBaseMatrix(o);
  // Puts the drawing origin at the corner of the printable area.
  int rc = vrdxform_shiftMatrix(o, static_cast<FLOAT>(g->printLeft), static_cast<FLOAT>(g->printTop));
  vrdxform_setBaseMatrix(q);
  // Shift before flip gives y' = paperHeight - y. The other order would give -y - paperHeight,
  // because each helper acts in front of the matrix built so far.
  rc |= vrdxform_shiftMatrix(q, 0, static_cast<FLOAT>(g->paperHeight));
  rc |= vrdxform_upSideDownMatrix(q);
  vrdxform_setBaseMatrix(d);
  rc |= vrdxform_shiftMatrix(d, 0, static_cast<FLOAT>(g->outHeight));
  rc |= vrdxform_upSideDownMatrix(d);
  rc |= vrdxform_concatMatrix(t1, l, d);
  rc |= vrdxform_concatMatrix(t2, q, t1);
  rc |= vrdxform_concatMatrix(r, o, t2);
  // The product is built in r, so out stays untouched when a step fails.
  if (rc) return -1;
  std::memcpy(out, r, sizeof r);
  return 0;
}

// Cell and side count from 0 here but from 1 in comm_Page_Layout: side 0 becomes side number 1,
// and side 1 becomes 2, the even number that takes the back margin. 32 is the largest page count
// of a grid.
int byLayout(FLOAT m[6], const layoutInfo* layout, DWORD cell, DWORD side, XupCell* area,
             PageInfoStruct* geometry = nullptr) {
  if (!m || !layout || cell >= 32 || side > 1) return -1;
  PageInfoStruct g;
  if (pagemat_setPageInfoStruct(&g, layout)) return -1;
  Mat p;
  if (comm_Page_Layout(&p, &g, cell + 1, side + 1, area)) return -1;
  if (geometry) *geometry = g;
  return culcDeviceMatrix(m, p, &g);
}

// The layout block with the output paper as its logical paper, for drawing
// on the sheet itself; shifted by a device offset.
layoutInfo onOutputPaper(const layoutInfo* src, LONG dx, LONG dy, DWORD orient) {
  layoutInfo l = *src;
  l.input = l.output;
  // The reverse of dmm2dev in whole numbers: 600 pixels at 600 dpi give 254 tenths of a
  // millimetre.
  const LONG ex = l.xRes ? dx * 254 / static_cast<LONG>(l.xRes) : 0;
  const LONG ey = l.yRes ? dy * 254 / static_cast<LONG>(l.yRes) : 0;
  // For a landscape drawing the two shifts trade axes. The sums may wrap in the WORD fields: 4
  // moved by -10 is stored as 65530, which pagemat_setPageInfoStruct reads back as -6.
  if (orient) {
    l.output.left = static_cast<WORD>(l.output.left + ey);
    l.output.top = static_cast<WORD>(l.output.top + ex);
  } else {
    l.output.left = static_cast<WORD>(l.output.left + ex);
    l.output.top = static_cast<WORD>(l.output.top - ey);
  }
  // The input was copied before the shift, so only the output area moves. Margins equal to the
  // printable offset make the sideways step at the start of comm_Page_Layout zero.
  l.input.marginLeft = l.input.marginRight = l.input.left;
  l.input.marginTop = l.input.marginBottom = l.input.top;
  l.landscapeInput = orient;
  l.zoom = 100;
  l.nup = 1;
  l.fixedZoom = 0;
  l.marginSide = 0;
  l.nupOrder = 0;
  l.rotate180 = 0;
  return l;
}

// Turns about the centre of the sheet: (x, y) becomes (w - x, h - y). The turn is appended, so it
// acts on finished sheet coordinates, and two calls cancel out.
void rotatePaper180(FLOAT m[6], const layoutInfo* l) {
  const double w = dmm2dev(l, l->output.width, 1), h = dmm2dev(l, l->output.height, 2);
  layout_toFloat(m, layout_concatMatrix(fromFloat(m), Mat{-1, 0, 0, -1, w, h}));
}

}  // namespace

void vrdxform_setBaseMatrix(FLOAT m[6]) {
  if (m) layout_toFloat(m, kIdentity);
}

// The result may be the same array as a or b, because both are copied into Mat values before
// anything is written.
int vrdxform_concatMatrix(FLOAT result[6], const FLOAT a[6], const FLOAT b[6]) {
  if (!result || !a || !b) return -1;
  layout_toFloat(result, layout_concatMatrix(fromFloat(a), fromFloat(b)));
  return 0;
}

// The shift acts in front of the matrix, in its input coordinates: on a matrix that doubles x, a
// dx of 10 adds 20 to m[4].
int vrdxform_shiftMatrix(FLOAT m[6], FLOAT dx, FLOAT dy) {
  if (!m) return -1;
  const double x = dx, y = dy;
  m[4] = static_cast<FLOAT>(m[4] + (m[0] * x + m[2] * y));
  m[5] = static_cast<FLOAT>(m[5] + (m[1] * x + m[3] * y));
  return 0;
}

// Flips y in front of the matrix, so the translation in m[4] and m[5] keeps its sign.
int vrdxform_upSideDownMatrix(FLOAT m[6]) {
  if (!m) return -1;
  m[2] = -m[2];
  m[3] = -m[3];
  return 0;
}

Mat layout_translation(double x, double y) { return Mat{1, 0, 0, 1, x, y}; }

void layout_toFloat(FLOAT out[6], const Mat& m) {
  out[0] = static_cast<FLOAT>(m.m11);
  out[1] = static_cast<FLOAT>(m.m12);
  out[2] = static_cast<FLOAT>(m.m21);
  out[3] = static_cast<FLOAT>(m.m22);
  out[4] = static_cast<FLOAT>(m.dx);
  out[5] = static_cast<FLOAT>(m.dy);
}

// Order matters: a shift by 10 followed by a doubling gives dx 20, while the doubling followed by
// the shift gives dx 10.
Mat layout_concatMatrix(const Mat& a, const Mat& b) {
  return Mat{a.m11 * b.m11 + a.m12 * b.m21,
             a.m11 * b.m12 + a.m12 * b.m22,
             a.m21 * b.m11 + a.m22 * b.m21,
             a.m21 * b.m12 + a.m22 * b.m22,
             a.dx * b.m11 + a.dy * b.m21 + b.dx,
             a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

void comm_Matrix_Product(Mat* p, const Mat& b) {
  if (p) *p = layout_concatMatrix(*p, b);
}

// Cuts the fraction off: 100 tenths of a millimetre at 600 dpi are 236.22 pixels and give 236.
// f_dmm2dev keeps the fraction.
LONG l_dmm2dev(const layoutInfo* layout, LONG value, int axis) {
  if (!layout) return 0;
  return toLong(dmm2dev(layout, value, axis));
}

FLOAT f_dmm2dev(const layoutInfo* layout, LONG value, int axis) {
  if (!layout) return 0;
  return static_cast<FLOAT>(dmm2dev(layout, value, axis));
}

// Turns the layout block into pixel geometry for the steps below. The input paper is described
// upright, so a landscape page swaps its sides: 2100 by 2970 gets a paperWidth from 2970,
// printLeft from top and printTop from left. The output paper is taken as it is.
int pagemat_setPageInfoStruct(PageInfoStruct* g, const layoutInfo* l) {
  if (!g || !l) return -1;
  std::memset(g, 0, sizeof *g);
  const PaperInfo& in = l->input;
  const PaperInfo& out = l->output;
  const bool land = l->landscapeInput != 0;
  const LONG w = in.width, h = in.height, pw = in.printWidth, ph = in.printHeight, lo = in.left, to = in.top;
  g->paperWidth = dmm2dev(l, land ? h : w, 1);
  g->paperHeight = dmm2dev(l, land ? w : h, 2);
  g->printLeft = dmm2dev(l, land ? to : lo, 1);
  g->printBottom = dmm2dev(l, land ? lo + pw : to + ph, 2);
  g->printRight = dmm2dev(l, land ? to + ph : lo + pw, 1);
  g->printTop = dmm2dev(l, land ? lo : to, 2);
  // A stamp sheet shifted past the sheet's edge holds its printable offset as
  // a negative 16-bit number.
  const LONG ol = LONG(SHORT(out.left)) - out.left2, ot = LONG(SHORT(out.top)) - out.top2;
  g->outWidth = dmm2dev(l, out.width, 1);
  g->outHeight = dmm2dev(l, out.height, 2);
  g->outLeft = dmm2dev(l, ol, 1);
  g->outBottom = dmm2dev(l, ot + out.printHeight, 2);
  g->outRight = dmm2dev(l, ol + out.printWidth, 1);
  g->outTop = dmm2dev(l, ot, 2);
  g->rotate180 = l->rotate180;
  g->fixedZoom = l->fixedZoom;
  g->zoom = l->zoom;
  g->landscape = l->landscapeInput;
  g->nupOrient = l->nupOrient;
  g->binding = l->binding;
  g->nupOrder = l->nupOrder;
  g->nup = l->nup;
  g->nupTurns = l->nupTurns;
  g->columns = l->columns;
  g->rows = l->rows;
  g->direction = l->nupDirection;
  g->marginSide = l->marginSide;
  g->frontMargin = dmm2dev(l, l->frontMargin, 1);
  g->backMargin = dmm2dev(l, l->backMargin, 1);
  g->autoScale = l->autoScale;
  g->printPosition = l->printPosition;
  // On a landscape page the left and right margins run along the sheet's y, so they need the other
  // resolution.
  const int a12 = land ? 2 : 1, a34 = land ? 1 : 2;
  g->appMargin[0] = dmm2dev(l, in.marginLeft, a12);
  g->appMargin[1] = dmm2dev(l, in.marginRight, a12);
  g->appMargin[2] = dmm2dev(l, in.marginTop, a34);
  g->appMargin[3] = dmm2dev(l, in.marginBottom, a34);
  g->adjustKind = l->adjustKind;
  g->adjustX = dmm2dev(l, l->adjustX, 1);
  g->adjustY = dmm2dev(l, l->adjustY, 1);
  return 0;
}

// Kind 1 turns landscape pages only, kind 2 portrait pages only and kind 3 both; 0 turns none.
bool isRotate180Original(BYTE kind, DWORD landscape) {
  return (kind == 1 && landscape) || (kind == 2 && !landscape) || kind == 3;
}

// Translates the order setting into a cell type for GetXupCell; the two number ranges are
// unrelated. Two pages have only one sequence and its reverse, so the orders fall into two groups,
// which trade types when direction is set. An order above 6 is taken as 3.
DWORD GetXupLayout(WORD n, DWORD order, DWORD direction) {
  if (n == 1) return 4;
  if (n == 2) {
    const bool group = order == 1 || order == 3 || order == 4;
    if (!direction) return group ? 5 : 1;
    return group ? 1 : 5;
  }
  // Orders 0 to 2 take the plain reading order of order 3.
  static const DWORD across[7] = {4, 4, 4, 4, 5, 6, 7};
  static const DWORD turned[7] = {1, 1, 1, 1, 0, 5, 4};
  const DWORD o = order <= 6 ? order : 3;
  return direction ? turned[o] : across[o];
}

void GetXupCell(const PageInfoStruct* g, DWORD type, DWORD position, XupCell* cell) {
  const DWORD cols = g->columns ? g->columns : 1, rows = g->rows ? g->rows : 1;
  const double cellW = (g->outRight - g->outLeft) / cols;
  const double cellH = (g->outBottom - g->outTop) / rows;
  // Positions count from 1, and 0 is taken as 1. A position beyond the grid wraps: 5 on a 2 by 2
  // grid is the first cell again.
  const DWORD gi = (position ? position - 1 : 0) % (cols * rows);
  DWORD c, r;
  // The type works as three bits: 1 fills column by column, 2 mirrors the columns, 4 mirrors the
  // rows. Row 0 has the lowest y, the bottom of the sheet in this frame, so types from 4 start at
  // the top. Type 4 on a 2 by 2 grid puts position 1 at column 0, row 1, the upper left.
  switch (type) {
    case 0: c = gi % cols; r = gi / cols; break;
    case 1: c = gi / rows; r = gi % rows; break;
    case 2: c = cols - 1 - gi % cols; r = gi / cols; break;
    case 3: c = cols - 1 - gi / rows; r = gi % rows; break;
    case 4: c = gi % cols; r = rows - 1 - gi / cols; break;
    case 5: c = gi / rows; r = rows - 1 - gi % rows; break;
    case 6: c = cols - 1 - gi % cols; r = rows - 1 - gi / cols; break;
    default: c = cols - 1 - gi / rows; r = rows - 1 - gi % rows; break;
  }
  cell->x0 = g->outLeft + c * cellW;
  cell->x1 = cell->x0 + cellW;
  cell->y0 = g->outTop + r * cellH;
  cell->y1 = cell->y0 + cellH;
}

// The largest uniform scale at which the page fits its cell. An upright page of 2000 by 3000 in a
// cell of 1500 by 2000 allows 0.75 across and 0.667 down, and the smaller one wins. A page without
// extent gives 1, which avoids a division by zero.
double GetXupRatio(const PageInfoStruct* g, const XupCell* c) {
  if (g->fixedZoom) return 1;
  const double pw = g->printRight - g->printLeft, ph = g->printBottom - g->printTop;
  const double a = g->landscape ? pw : ph, b = g->landscape ? ph : pw;
  double u, v;
  // Picks the cell side along which a runs, so that lengths in the same direction are compared.
  if ((g->direction && g->nupOrient) || (!g->direction && !g->nupOrient)) {
    u = c->y1 - c->y0;
    v = std::fabs(c->x1 - c->x0);
  } else {
    u = c->x1 - c->x0;
    v = std::fabs(c->y1 - c->y0);
  }
  if (a == 0 || b == 0) return 1;
  const double ku = u / a, kv = v / b;
  return ku < kv ? ku : kv;
}

// Each product appends a step: margins, half turn, cell, position in the cell. The matrix m stays
// in the frame with y up, and culcDeviceMatrix adds the flips.
int comm_Page_Layout(Mat* p, const PageInfoStruct* src, DWORD position, DWORD sideNumber, XupCell* area) {
  if (!p || !src) return -1;
  PageInfoStruct g = *src;  // the steps move the output area
  Mat m = kIdentity;
  double tx, ty;
  if (!g.landscape) {
    tx = g.appMargin[0] - g.printLeft;
    ty = -(g.appMargin[2] - g.paperHeight + g.printBottom);
  } else {
    tx = g.appMargin[3] - g.printLeft;
    ty = -(g.appMargin[0] - g.paperHeight + g.printBottom);
  }
  comm_Matrix_Product(&m, layout_translation(tx, ty));
  // Binding margin and adjustment must change the output area before setXupMatrix and
  // setOriginMatrix run, since both work out their cells from it.
  if (g.marginSide) setMarginOnOutputPaper(&g, sideNumber);
  if (g.adjustKind) setAdjustPrintPosOnOutputPaper(&g);
  // Turns about the centre of the printable area, which therefore maps onto itself.
  if (isRotate180Original(g.rotate180, g.landscape))
    comm_Matrix_Product(&m, Mat{-1, 0, 0, -1, g.printLeft + g.printRight, g.printTop + g.printBottom});
  const double z = getZoom(&g);
  XupCell cell;
  comm_Matrix_Product(&m, setXupMatrix(&g, position, z, &cell));
  comm_Matrix_Product(&m, setOriginMatrix(&g, position, sideNumber, z));
  // The cell is flipped for the caller: with outHeight 7000, a cell from 3500 to 7000 is reported
  // as 0 to 3500.
  if (area) {
    area->x0 = cell.x0;
    area->x1 = cell.x1;
    area->y0 = g.outHeight - cell.y1;  // top, sheet y down
    area->y1 = g.outHeight - cell.y0;  // bottom
  }
  *p = m;
  return 0;
}

void pagemat_setBaseMatrix(FLOAT m[6]) { vrdxform_setBaseMatrix(m); }

// Builds into r first, so a refused layout, cell or side leaves the caller's matrix as it was.
int pagemat_setPageMatrix_byLayoutInfo(FLOAT m[6], const layoutInfo* layout, DWORD cell, DWORD side) {
  FLOAT r[6];
  if (byLayout(r, layout, cell, side, nullptr)) return -1;
  std::memcpy(m, r, sizeof r);
  return 0;
}

int pagemat_setPageMatrix_current(const CtlJob* job, FLOAT m[6]) {
  if (!job || !job->li || !job->pc || !m) return -1;
  return pagemat_setPageMatrix_byLayoutInfo(m, job->li, job->pc->nupPosition, job->pc->side);
}

// The cell comes from the caller but the side from the current page, whose binding margin may move
// the area.
int pagemat_setLogPageArea_current(const CtlJob* job, RECTL* rect, DWORD cell) {
  if (!job || !job->li || !job->pc || !rect) return -1;
  FLOAT m[6];
  XupCell a;
  if (byLayout(m, job->li, cell, job->pc->side, &a)) return -1;
  rect->left = toLong(a.x0);
  rect->top = toLong(a.y0);
  rect->right = toLong(a.x1);
  rect->bottom = toLong(a.y1);
  return 0;
}

int pagemat_setPageMatrix_outputPaper(const CtlJob* job, FLOAT m[6], LONG dx, LONG dy, DWORD orient) {
  if (!job || !job->li || !job->pc || !m) return -1;
  const layoutInfo l = onOutputPaper(job->li, dx, dy, orient);
  return pagemat_setPageMatrix_byLayoutInfo(m, &l, job->pc->nupPosition, job->pc->side);
}

// Works on a copy of the layout, stripped of turns, margins, zoom and grid, so the whole output
// area becomes one upright cell. With a 1 by 1 grid the cell 1 passed below wraps to that only
// cell.
int pagemat_setPageMatrix_NupFrame(const CtlJob* job, FLOAT m[6]) {
  if (!job || !job->li || !m) return -1;
  layoutInfo l = *job->li;
  l.input = l.output;
  l.landscapeInput = 0;
  l.rotate180 = 0;
  l.fixedZoom = 0;
  l.nupOrder = 0;
  l.nupTurns = 0;
  l.nupOrient = 0;
  l.nupDirection = 0;
  l.marginSide = 0;
  l.input.marginLeft = l.input.marginRight = l.input.marginTop = l.input.marginBottom = 0;
  l.printPosition = 0;
  l.adjustKind = 0;
  l.adjustX = l.adjustY = 0;
  l.zoom = 100;
  l.nup = 1;
  l.columns = l.rows = 1;
  return pagemat_setPageMatrix_byLayoutInfo(m, &l, 1, 1);
}

int pagemat_setPageMatrix_phsycalStamppPaper(const CtlJob* job, FLOAT m[6], LONG dx, LONG dy, DWORD orient) {
  if (!job || !job->li || !job->pc || !job->ji || !m) return -1;
  layoutInfo l = onOutputPaper(job->li, dx, dy, orient);
  // onOutputPaper keeps the job's grid; without this the stamp would be fitted into one cell
  // instead of the whole area.
  l.columns = l.rows = 1;
  l.nupTurns = 0;
  l.adjustKind = 0;
  l.nupOrient = l.nupDirection = orient ? 1 : 0;
  FLOAT r[6];
  if (pagemat_setPageMatrix_byLayoutInfo(r, &l, 0, job->pc->side)) return -1;
  const bool booklet = job->ji->booklet != 0;
  // The copy has its rotate180 cleared, so the turn is decided from the job's own layout. A
  // portrait booklet stamp with bookletBinding 2 is turned here and again below, which brings it
  // back.
  if ((booklet && !orient) || (!booklet && job->li->nup == 1 && isRotate180Original(job->li->rotate180, orient)))
    rotatePaper180(r, &l);
  if (booklet && job->li->bookletBinding == 2) rotatePaper180(r, &l);
  std::memcpy(m, r, sizeof r);
  return 0;
}

// Returns 1 for landscape, and also when a block is missing. A single page follows its own
// orientation and nup 4 follows nupOrient, while nup 2 is the reverse of nupOrient. A booklet
// reverses the outcome, so one with nupOrient 0 and nupTurns 0 gives 1.
DWORD pagemat_getOutputPaperOrient(const CtlJob* job) {
  if (!job || !job->li || !job->ji) return 1;
  const layoutInfo* l = job->li;
  const bool booklet = job->ji->booklet != 0;
  bool a = booklet ? l->nupOrient != 0 : l->landscapeInput != 0;
  if (l->nupTurns)
    a = !l->nupOrient;
  else if (l->nup != 1)
    a = l->nupOrient != 0;
  return booklet ? !a : a;
}
