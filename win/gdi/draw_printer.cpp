// Outlines on printer DCs: polygons and ellipses go to the device as paths
// in device pixels, stroked with the selected pen and filled with the
// selected brush. Memory DCs do not draw them in this host.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gdiobj.h"
#include "win/host.h"
#include "win/hostgdi.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace gdi {

namespace {

// Points in logical units with PolyDraw's kinds; the points become device
// pixels in place.
BOOL DrawOutline(HDC hdc, POINT *pts, const BYTE *types, size_t n) {
  const HOST_PRINTER_DEVICE *dev = nullptr;
  void *pdev = nullptr;
  BOOL fill = FALSE, stroke = FALSE;
  COLORREF fillColor = 0, strokeColor = 0;
  LONG width = 1;
  std::shared_ptr<PrinterDC> keep;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    DC *dc = GetAs<DC>(hdc, kDC);
    if (!dc) return FALSE;
    if (!dc->printer) {
      HostStub("outlines on a memory DC");
      return FALSE;
    }
    if (!PageDevice(*dc->printer, &dev, &pdev)) return FALSE;
    keep = dc->printer;
    if (dc->draw.rop2 == R2_NOP) return TRUE;
    if (dc->draw.rop2 != R2_COPYPEN) {
      HostStub("outlines on a printer DC with a mix other than R2_COPYPEN");
      return FALSE;
    }
    const Pen &pen = CurrentPen(*dc);
    const Brush &brush = CurrentBrush(*dc);
    if (brush.pattern) {
      HostStub("pattern brushes on a printer DC");
      return FALSE;
    }
    stroke = pen.lp.lopnStyle != PS_NULL;
    strokeColor = pen.lp.lopnColor;
    width = std::max<LONG>(1, pen.lp.lopnWidth.x);  // 0 is one device pixel
    fill = !brush.hollow;
    fillColor = brush.color;
    for (size_t i = 0; i < n; ++i) pts[i] = ToDevice(*dc, pts[i].x, pts[i].y);
  }
  if (!fill && !stroke) return TRUE;
  if (!dev->Path) {
    HostStub("printer device without paths");
    return FALSE;
  }
  return dev->Path(pdev, pts, types, ULONG(n), fill, fillColor, stroke, strokeColor, width);
}

}  // namespace

}  // namespace gdi

using namespace gdi;

extern "C" {

BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt) {
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A framed stamp draws a box a tile: small polygons stay on the stack.
  constexpr size_t kSmall = 16;
  const size_t n = size_t(cpt);
  POINT smallPts[kSmall];
  BYTE smallTypes[kSmall];
  std::vector<POINT> bigPts;
  std::vector<BYTE> bigTypes;
  if (n > kSmall) {
    bigPts.resize(n);
    bigTypes.resize(n);
  }
  POINT *pts = n > kSmall ? bigPts.data() : smallPts;
  BYTE *types = n > kSmall ? bigTypes.data() : smallTypes;
  std::copy(apt, apt + n, pts);
  std::fill(types, types + n, BYTE(PT_LINETO));
  types[0] = PT_MOVETO;
  types[n - 1] |= PT_CLOSEFIGURE;
  return DrawOutline(hdc, pts, types, n);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  // Four quarter arcs as Beziers, the usual circle constant for their
  // control points.
  constexpr double kKappa = 0.5522847498;
  const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
  const double rx = std::fabs(double(right) - left) / 2, ry = std::fabs(double(bottom) - top) / 2;
  const double kx = rx * kKappa, ky = ry * kKappa;
  const double p[13][2] = {{cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},
                           {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky},
                           {cx - kx, cy - ry}, {cx, cy - ry},      {cx + kx, cy - ry}, {cx + rx, cy - ky},
                           {cx + rx, cy}};
  // On the stack: a framed stamp draws one a tile.
  POINT pts[13];
  BYTE types[13];
  for (int i = 0; i < 13; ++i) {
    pts[i] = {LONG(std::lround(p[i][0])), LONG(std::lround(p[i][1]))};
    types[i] = i == 0 ? PT_MOVETO : PT_BEZIERTO;
  }
  types[12] |= PT_CLOSEFIGURE;
  return DrawOutline(hdc, pts, types, 13);
}

}  // extern "C"
