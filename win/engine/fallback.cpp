// The engine's own drawing: what a call does on an engine bitmap, or on the
// shadow bitmap of a device surface, when the driver does not hook it.
// A pixel's centre is at its integer coordinates, so a line at y = 40
// lies on row 40; a pixel is filled when its centre lies inside (left and
// top edges included); fills follow the even-odd or winding
// rule; raster operations work bitwise on the target's pixel values.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <functional>

#include "eng.h"
#include "orvu/strobj.h"

namespace eng {
namespace {

ULONG Rop3(BYTE rop, ULONG P, ULONG S, ULONG D) {
  ULONG r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    ULONG t = ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    r |= t;
  }
  return r;
}

bool UsesSource(BYTE rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool UsesPattern(BYTE rop) { return ((rop >> 4) ^ rop) & 0x0F; }

// A mix (R2 code 1..16) as the rop3 that does the same with the pattern.
BYTE MixToRop3(MIX mix) {
  ULONG r2 = (mix & 0xFF);
  if (r2 < 1 || r2 > 16) r2 = R2_COPYPEN;
  ULONG t = r2 - 1;  // bit (P*2 + D)
  BYTE rop = 0;
  for (int i = 0; i < 8; ++i) {
    int p = (i >> 2) & 1, d = i & 1;
    if ((t >> (p * 2 + d)) & 1) rop |= BYTE(1 << i);
  }
  return rop;
}

ULONG PixelMask(const Surface &s) {
  ULONG bpp = bmf_BitsPerPixel(s.so.iBitmapFormat);
  return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1);
}

// Pattern colour of a brush at a target pixel, in the target's values.
struct Pattern {
  bool ok = true;
  bool solid = true;
  ULONG color = 0;
  Surface *pat = nullptr;
  Palette patPal;
  ULONG hatch = 0xFFFFFFFF;
  ULONG hatchColor = 0, white = 0;
  POINTL org{0, 0};
  const Palette *dst = nullptr;

  ULONG At(LONG x, LONG y) const {
    if (solid) return color;
    LONG px = x - org.x, py = y - org.y;
    if (hatch != 0xFFFFFFFF) return HatchBit(hatch, px & 7, py & 7) ? hatchColor : white;
    LONG w = pat->so.sizlBitmap.cx, h = pat->so.sizlBitmap.cy;
    px %= w;
    py %= h;
    if (px < 0) px += w;
    if (py < 0) py += h;
    return PalFromRgb(*dst, PalToRgb(patPal, GetPixel(*pat, px, py)));
  }
};

Pattern MakePattern(BRUSHOBJ *pbo, POINTL *org, const Surface &t) {
  Pattern p;
  p.dst = &t.pal;
  if (org) p.org = *org;
  if (!pbo) {
    p.ok = false;
    return p;
  }
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    p.color = pbo->iSolidColor;
    return p;
  }
  Brush *b = As<Brush>(pbo, Kind::Brush);
  if (!b) {
    p.ok = false;
    return p;
  }
  p.solid = false;
  if (b->pattern) {
    p.pat = SurfaceFromHandle(b->pattern);
    if (!p.pat) {
      p.ok = false;
      return p;
    }
    p.patPal = p.pat->pal;
  } else {
    p.hatch = b->hatch;
    p.hatchColor = b->hatchColor;
    p.white = PalFromRgb(t.pal, Rgb{255, 255, 255});
  }
  return p;
}

// Writes the pixels of a span [x0, x1) of row y that lie in the clip.
struct Painter {
  Surface &t;
  std::vector<RECTL> clip;
  BYTE rop;
  const Pattern *pat;
  ULONG mask;

  Painter(Surface &s, CLIPOBJ *pco, BYTE r, const Pattern *p)
      : t(s), rop(r), pat(p), mask(PixelMask(s)) {
    clip = ClipRects(pco, RECTL{0, 0, s.so.sizlBitmap.cx, s.so.sizlBitmap.cy});
  }

  void Pixel(LONG x, LONG y) {
    for (const RECTL &c : clip)
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
        Put(x, y);
        return;
      }
  }
  void Put(LONG x, LONG y) {
    ULONG d = GetPixel(t, x, y);
    ULONG p = pat ? pat->At(x, y) : 0;
    PutPixel(t, x, y, Rop3(rop, p, 0, d) & mask);
  }
  void Span(LONG y, LONG x0, LONG x1) {
    for (const RECTL &c : clip) {
      if (y < c.top || y >= c.bottom) continue;
      LONG a = std::max(x0, c.left), b = std::min(x1, c.right);
      for (LONG x = a; x < b; ++x) Put(x, y);
    }
  }
};

using Poly = std::vector<std::pair<double, double>>;

void FillPolys(Painter &pt, const std::vector<Poly> &polys, bool winding) {
  double ymin = 1e300, ymax = -1e300;
  for (const Poly &p : polys)
    for (auto &q : p) ymin = std::min(ymin, q.second), ymax = std::max(ymax, q.second);
  if (ymin > ymax) return;
  LONG y0 = std::max<LONG>(0, LONG(std::floor(ymin)));
  LONG y1 = std::min<LONG>(pt.t.so.sizlBitmap.cy, LONG(std::ceil(ymax)) + 1);
  struct X {
    double x;
    int dir;
  };
  // Every figure is closed for filling. Each edge runs downwards (dir keeps
  // its way) and crosses the rows from its top, inclusive, to its bottom;
  // a row looks only at the edges it crosses, not at every edge of the path.
  // Edges are ordered by the first row they cross, counted into place.
  struct Edge {
    std::pair<double, double> a, b;
    int dir;
    LONG row;  // the first row it crosses, from y0
  };
  std::vector<Edge> found;
  const LONG rows = y1 - y0;
  if (rows <= 0) return;
  std::vector<size_t> starts(size_t(rows) + 1, 0);
  for (const Poly &p : polys) {
    size_t n = p.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      auto a = p[i], b = p[(i + 1) % n];
      // An edge without a number for a row crosses none.
      if (a.second == b.second || std::isnan(a.second) || std::isnan(b.second)) continue;
      int dir = a.second < b.second ? 1 : -1;
      if (dir < 0) std::swap(a, b);
      const double top = std::ceil(a.second);
      if (top >= double(y1)) continue;
      const LONG row = top <= double(y0) ? y0 : LONG(top);
      if (b.second <= double(row)) continue;
      found.push_back(Edge{a, b, dir, row - y0});
      ++starts[size_t(row - y0) + 1];
    }
  }
  for (LONG r = 0; r < rows; ++r) starts[size_t(r) + 1] += starts[size_t(r)];
  std::vector<const Edge *> edges(found.size());
  {
    std::vector<size_t> at(starts.begin(), starts.end() - 1);
    for (const Edge &e : found) edges[at[size_t(e.row)]++] = &e;
  }
  std::vector<const Edge *> active;
  size_t next = 0;
  std::vector<X> xs;
  const double width = pt.t.so.sizlBitmap.cx;
  for (LONG y = y0; y < y1; ++y) {
    double sy = y;
    while (next < edges.size() && edges[next]->row <= y - y0) active.push_back(edges[next++]);
    // Only crossings inside the row are sorted. One left of the first
    // column ends no span there (spans start at 0 at the earliest): those
    // count as one crossing at 0 with their winding (or their number's
    // parity); one at or past the last column can only end a span at the
    // row's end, so the first of them stands for all.
    xs.clear();
    int leftDir = 0;
    size_t leftCount = 0;
    bool right = false;
    // The edges that end above the row leave the active ones in the same
    // pass, the others keeping their order.
    size_t kept = 0;
    for (size_t i = 0; i < active.size(); ++i) {
      const Edge *e = active[i];
      if (sy >= e->b.second) continue;
      active[kept++] = e;
      const auto &a = e->a, &b = e->b;
      double x = a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second);
      if (x <= 0) {
        leftDir += e->dir;
        ++leftCount;
      } else if (x >= width) {
        right = true;
      } else {
        xs.push_back(X{x, e->dir});
      }
    }
    active.resize(kept);
    std::sort(xs.begin(), xs.end(), [](const X &a, const X &b) { return a.x < b.x; });
    if (winding ? leftCount > 0 : (leftCount & 1) != 0) xs.insert(xs.begin(), X{0.0, leftDir});
    if (right) xs.push_back(X{width, 0});
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].dir;
      bool inside = winding ? wind != 0 : ((i & 1) == 0);
      if (!inside) continue;
      double xa = xs[i].x, xb = xs[i + 1].x;
      LONG a = LONG(std::ceil(xa)), b = LONG(std::ceil(xb));
      a = std::max<LONG>(a, 0);
      b = std::min<LONG>(b, pt.t.so.sizlBitmap.cx);
      if (a < b) pt.Span(y, a, b);
    }
  }
}

// Cuts the line to the box [lo, hi] on both axes (Liang-Barsky); false
// when nothing of it is inside.
bool ClipLine(double &x0, double &y0, double &x1, double &y1, double lo, double hiX, double hiY) {
  double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - lo, hiX - x0, y0 - lo, hiY - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
  }
  double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
  x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
  return true;
}

void CosmeticLine(Painter &pt, LONG ax, LONG ay, LONG bx, LONG by, bool last) {
  LONG W = pt.t.so.sizlBitmap.cx, H = pt.t.so.sizlBitmap.cy;
  // Far ends are cut to a margin around the surface, so a line of any
  // length is walked only where it can be seen.
  double fx0 = ax, fy0 = ay, fx1 = bx, fy1 = by;
  bool cut = fx0 < -2 || fy0 < -2 || fx1 < -2 || fy1 < -2 || fx0 > W + 2 || fx1 > W + 2 || fy0 > H + 2 || fy1 > H + 2;
  if (cut && !ClipLine(fx0, fy0, fx1, fy1, -2, W + 2.0, H + 2.0)) return;
  int64_t x0 = std::llround(fx0), y0 = std::llround(fy0), x1 = std::llround(fx1), y1 = std::llround(fy1);
  if (cut) last = true;  // the real end lies beyond the margin
  int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    bool end = x0 == x1 && y0 == y1;
    if ((!end || last) && x0 >= 0 && y0 >= 0 && x0 < W && y0 < H) pt.Pixel(LONG(x0), LONG(y0));
    if (end) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// A wide pen: each segment a rectangle of the width, round joins and caps
// as polygons around the points; all filled together by winding, every
// piece in the same orientation, so overlaps join.
void AddOriented(std::vector<Poly> &out, Poly p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    auto &u = p[i];
    auto &v = p[(i + 1) % p.size()];
    a += u.first * v.second - v.first * u.second;
  }
  if (a < 0) std::reverse(p.begin(), p.end());
  out.push_back(std::move(p));
}

void WideStroke(Painter &pt, const std::vector<Poly> &lines, const std::vector<bool> &closed, double w,
                ULONG join, ULONG cap) {
  std::vector<Poly> pieces;
  size_t points = 0;
  for (const Poly &l : lines) points += l.size();
  pieces.reserve(2 * points);  // a segment and a disc a point at most
  double r = w / 2;
  // The directions of a disc's 16 corners, the same for every disc.
  static const auto kRim = [] {
    std::array<std::pair<double, double>, 16> rim;
    for (int i = 0; i < 16; ++i) {
      double t = i * M_PI / 8;
      rim[size_t(i)] = {std::cos(t), std::sin(t)};
    }
    return rim;
  }();
  auto disc = [&](double cx, double cy) {
    Poly d;
    d.reserve(kRim.size());
    for (const auto &[c, s] : kRim) d.push_back({cx + r * c, cy + r * s});
    AddOriented(pieces, std::move(d));
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    const Poly &l = lines[k];
    size_t segs = closed[k] ? l.size() : l.size() - 1;
    for (size_t i = 0; i < segs && l.size() >= 2; ++i) {
      auto a = l[i], b = l[(i + 1) % l.size()];
      double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
      if (len == 0) continue;
      double nx = -dy / len * r, ny = dx / len * r;
      double ex = 0, ey = 0;
      bool first = i == 0 && !closed[k], lastSeg = i + 1 == segs && !closed[k];
      if (cap == ENDCAP_SQUARE) ex = dx / len * r, ey = dy / len * r;
      double sx0 = first ? ex : 0, sy0 = first ? ey : 0, sx1 = lastSeg ? ex : 0, sy1 = lastSeg ? ey : 0;
      AddOriented(pieces, Poly{{a.first + nx - sx0, a.second + ny - sy0},
                               {b.first + nx + sx1, b.second + ny + sy1},
                               {b.first - nx + sx1, b.second - ny + sy1},
                               {a.first - nx - sx0, a.second - ny - sy0}});
    }
    for (size_t i = 0; i < l.size(); ++i) {
      bool end = !closed[k] && (i == 0 || i + 1 == l.size());
      if ((end && cap == ENDCAP_ROUND) || (!end && join == JOIN_ROUND)) disc(l[i].first, l[i].second);
    }
  }
  FillPolys(pt, pieces, true);
}

// The target and brush of a drawing call; false (last error set) when
// either cannot be used.
bool Prepare(SURFOBJ *pso, BRUSHOBJ *pbo, POINTL *org, Surface **t, Pattern *pat) {
  *t = DrawTarget(pso);
  if (!*t) {
    SetLastErr(ERROR_INVALID_HANDLE);
    return false;
  }
  *pat = MakePattern(pbo, org, **t);
  if (!pat->ok) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// The same for a call that draws an engine path.
bool PreparePath(SURFOBJ *pso, PATHOBJ *ppo, BRUSHOBJ *pbo, POINTL *org, Surface **t, Pattern *pat, Path **p) {
  *p = As<Path>(ppo, Kind::Path);
  if (!*p) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return false;
  }
  return Prepare(pso, pbo, org, t, pat);
}

}  // namespace
}  // namespace eng

using namespace eng;

BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  Surface *t = DrawTarget(psoTrg);
  if (!t || !prclTrg) {
    SetLastErr(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BYTE fg = BYTE(rop4), bg = BYTE(rop4 >> 8);
  bool needMask = fg != bg;
  bool needSrc = UsesSource(fg) || UsesSource(bg);
  bool needPat = UsesPattern(fg) || UsesPattern(bg);
  Surface *s = needSrc ? (psoSrc && psoSrc->iType != STYPE_BITMAP ? DrawTarget(psoSrc) : SurfaceFromObj(psoSrc))
                       : nullptr;
  Surface *m = needMask ? SurfaceFromObj(psoMask) : nullptr;
  if ((needSrc && (!s || !pptlSrc)) || (needMask && (!m || m->so.iBitmapFormat != BMF_1BPP))) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pattern pat;
  if (needPat) {
    pat = MakePattern(pbo, pptlBrush, *t);
    if (!pat.ok) {
      SetLastErr(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  RECTL dst = Ordered(*prclTrg);
  Painter pt(*t, pco, fg, &pat);
  // Only the part on the target is worked on; the source and mask offsets
  // stay those of the whole rectangle (in 64 bits: it may be any size).
  RECTL vis = RectAnd(dst, RECTL{0, 0, t->so.sizlBitmap.cx, t->so.sizlBitmap.cy});
  if (RectEmpty(vis)) return TRUE;
  int64_t ox = int64_t(vis.left) - dst.left, oy = int64_t(vis.top) - dst.top;
  LONG w = vis.right - vis.left, h = vis.bottom - vis.top;
  // A source that is the target is read before anything is written.
  std::vector<ULONG> copy;
  std::vector<uint8_t> inside;
  if (needSrc) {
    copy.assign(size_t(w) * size_t(h), 0);
    inside.assign(copy.size(), 0);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        int64_t sx = int64_t(pptlSrc->x) + ox + x, sy = int64_t(pptlSrc->y) + oy + y;
        if (sx < 0 || sy < 0 || sx >= s->so.sizlBitmap.cx || sy >= s->so.sizlBitmap.cy) {
          continue;  // outside the source: the target pixel is left alone
        }
        copy[size_t(y) * w + x] = XLATEOBJ_iXlate(pxlo, GetPixel(*s, LONG(sx), LONG(sy))) & pt.mask;
        inside[size_t(y) * w + x] = 1;
      }
  }
  for (const RECTL &c : pt.clip) {
    RECTL r = RectAnd(c, vis);
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        ULONG S = 0;
        if (needSrc) {
          size_t at = size_t(y - vis.top) * w + (x - vis.left);
          if (!inside[at]) continue;
          S = copy[at];
        }
        BYTE rop = fg;
        if (needMask) {
          int64_t mx = (pptlMask ? pptlMask->x : 0) + (int64_t(x) - dst.left);
          int64_t my = (pptlMask ? pptlMask->y : 0) + (int64_t(y) - dst.top);
          bool on = mx >= 0 && my >= 0 && mx < m->so.sizlBitmap.cx && my < m->so.sizlBitmap.cy &&
                    GetPixel(*m, LONG(mx), LONG(my));
          rop = on ? fg : bg;
        }
        ULONG D = GetPixel(*t, x, y);
        ULONG P = needPat ? pat.At(x, y) : 0;
        PutPixel(*t, x, y, Rop3(rop, P, S, D) & pt.mask);
      }
  }
  return TRUE;
}

BOOL EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                 POINTL *pptlSrc) {
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr,
                   ROP4_SRCCOPY);
}

BOOL EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                   COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask,
                   ULONG iMode) {
  Surface *t = DrawTarget(psoDest);
  Surface *s = psoSrc && psoSrc->iType != STYPE_BITMAP ? DrawTarget(psoSrc) : SurfaceFromObj(psoSrc);
  if (!t || !s || !prclDest || !prclSrc) {
    SetLastErr(t && s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (psoMask) {
    HostStub("EngStretchBlt with a mask");
    return FALSE;
  }
  // Inverted rectangles mirror the picture.
  double dl = prclDest->left, dr = prclDest->right, dt = prclDest->top, db = prclDest->bottom;
  double sl = prclSrc->left, sr = prclSrc->right, st = prclSrc->top, sb = prclSrc->bottom;
  if (dl == dr || dt == db || sl == sr || st == sb) return TRUE;
  bool flipX = (dl > dr) != (sl > sr), flipY = (dt > db) != (st > sb);
  RECTL d = Ordered(*prclDest), sr2 = Ordered(*prclSrc);
  double sx = double(int64_t(sr2.right) - sr2.left) / double(int64_t(d.right) - d.left);
  double sy = double(int64_t(sr2.bottom) - sr2.top) / double(int64_t(d.bottom) - d.top);
  Painter pt(*t, pco, 0xCC, nullptr);
  for (const RECTL &c : pt.clip) {
    RECTL r = RectAnd(c, d);
    for (LONG y = r.top; y < r.bottom; ++y) {
      double fy = std::floor((double(y) - d.top + 0.5) * sy);
      double syi = flipY ? sr2.bottom - 1 - fy : sr2.top + fy;
      if (syi < 0 || syi >= s->so.sizlBitmap.cy) continue;
      for (LONG x = r.left; x < r.right; ++x) {
        double fx = std::floor((double(x) - d.left + 0.5) * sx);
        double sxi = flipX ? sr2.right - 1 - fx : sr2.left + fx;
        if (sxi < 0 || sxi >= s->so.sizlBitmap.cx) continue;
        PutPixel(*t, x, y, XLATEOBJ_iXlate(pxlo, GetPixel(*s, LONG(sxi), LONG(syi))) & pt.mask);
      }
    }
  }
  return TRUE;
}

BOOL EngPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix) {
  Surface *t;
  Pattern pat;
  if (!pco) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Prepare(pso, pbo, pptlBrushOrg, &t, &pat)) return FALSE;
  Painter pt(*t, pco, MixToRop3(mix), &pat);
  for (const RECTL &c : pt.clip)
    for (LONG y = c.top; y < c.bottom; ++y)
      for (LONG x = c.left; x < c.right; ++x) pt.Put(x, y);
  return TRUE;
}

BOOL EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  Path *p;
  Surface *t;
  Pattern pat;
  if (!PreparePath(pso, ppo, pbo, pptlBrushOrg, &t, &pat, &p)) return FALSE;
  Painter pt(*t, pco, MixToRop3(mix), &pat);
  FillPolys(pt, Flatten(*p), (flOptions & FP_WINDINGMODE) != 0);
  return TRUE;
}

BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, MIX mix) {
  Path *p;
  Surface *t;
  Pattern pat;
  if (!PreparePath(pso, ppo, pbo, pptlBrushOrg, &t, &pat, &p)) return FALSE;
  Painter pt(*t, pco, MixToRop3(mix), &pat);
  std::vector<Poly> lines = Flatten(*p);
  std::vector<bool> closed;
  for (const SubPath &s : p->subs) closed.push_back(s.closed);
  double w = 1;
  if (plineattrs && (plineattrs->fl & LA_GEOMETRIC)) {
    w = plineattrs->elWidth.e;
    // A geometric width is in world units; the transform scales it.
    XFORML xf;
    if (pxo && XFORMOBJ_iGetXform(pxo, &xf) != 0xFFFFFFFF)
      w *= std::sqrt(std::fabs(double(xf.eM11) * xf.eM22 - double(xf.eM12) * xf.eM21));
  }
  if (w > 1.5) {
    WideStroke(pt, lines, closed, w, plineattrs ? plineattrs->iJoin : JOIN_ROUND,
               plineattrs ? plineattrs->iEndCap : ENDCAP_ROUND);
    return TRUE;
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    const Poly &l = lines[k];
    auto px = [](double v) { return LONG(std::floor(v + 0.5)); };
    if (l.size() == 1) continue;
    for (size_t i = 0; i + 1 < l.size(); ++i)
      CosmeticLine(pt, px(l[i].first), px(l[i].second), px(l[i + 1].first), px(l[i + 1].second), false);
    if (closed[k])
      CosmeticLine(pt, px(l.back().first), px(l.back().second), px(l[0].first), px(l[0].second), false);
    else
      CosmeticLine(pt, px(l.back().first), px(l.back().second), px(l.back().first), px(l.back().second), true);
  }
  return TRUE;
}

BOOL EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, R2_COPYPEN | (R2_COPYPEN << 8));
}

BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               MIX mix) {
  Surface *t;
  Pattern pat;
  if (!Prepare(pso, pbo, nullptr, &t, &pat)) return FALSE;
  Painter pt(*t, pco, MixToRop3(mix), &pat);
  // The last pixel is not drawn, as with every GDI line.
  CosmeticLine(pt, x1, y1, x2, y2, false);
  return TRUE;
}

BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  Surface *t = DrawTarget(pso);
  if (!t || !pstro || !pfo) {
    SetLastErr(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (prclOpaque) {
    Pattern op = MakePattern(pboOpaque, pptlOrg, *t);
    if (!op.ok) {
      SetLastErr(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Painter pt(*t, pco, 0xF0, &op);
    RECTL r = Ordered(*prclOpaque);
    for (LONG y = r.top; y < r.bottom; ++y) pt.Span(y, r.left, r.right);
  }
  Pattern fore = MakePattern(pboFore, pptlOrg, *t);
  if (!fore.ok) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Painter pt(*t, pco, MixToRop3(mix), &fore);
  auto drawGlyph = [&](const GLYPHPOS &gp) -> bool {
    GLYPHBITS *gb = gp.pgdf ? gp.pgdf->pgb : nullptr;
    if (!gb) {
      HGLYPH hg = gp.hg;
      GLYPHDATA *gd = nullptr;
      if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&gd)) != 1 || !gd) return false;
      gb = gd->gdf.pgb;
      if (!gb) return false;
    }
    const int64_t ox = int64_t(gp.ptl.x) + gb->ptlOrigin.x, oy = int64_t(gp.ptl.y) + gb->ptlOrigin.y;
    const size_t stride = (size_t(gb->sizlBitmap.cx) + 7) / 8;
    // Only the part of the glyph on the surface is walked: a font from outside
    // can make a glyph far larger than any page.
    const int64_t x0 = std::max<int64_t>(0, -ox), y0 = std::max<int64_t>(0, -oy);
    const int64_t x1 = std::min<int64_t>(gb->sizlBitmap.cx, int64_t(t->so.sizlBitmap.cx) - ox);
    const int64_t y1 = std::min<int64_t>(gb->sizlBitmap.cy, int64_t(t->so.sizlBitmap.cy) - oy);
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x)
        if ((gb->aj[size_t(y) * stride + size_t(x >> 3)] >> (7 - (x & 7))) & 1) pt.Pixel(LONG(ox + x), LONG(oy + y));
    return true;
  };
  const bool drawn = strobj_ForEachRun(pstro, false, [&](ULONG n, GLYPHPOS *gp, ULONG) {
    for (ULONG i = 0; i < n; ++i)
      if (!drawGlyph(gp[i])) return false;
    return true;
  });
  if (!drawn) return FALSE;
  // The extra rectangles (underline, strike-out) end with an empty one.
  for (RECTL *r = prclExtra; r && !RectEmpty(Ordered(*r)); ++r) {
    RECTL o = Ordered(*r);
    for (LONG y = o.top; y < o.bottom; ++y) pt.Span(y, o.left, o.right);
  }
  return TRUE;
}
