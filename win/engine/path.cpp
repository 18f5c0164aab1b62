// Path objects: subpaths of line and bezier runs, built by the engine side
// (or a driver) and enumerated record by record. A record holds the points
// of one run; the first record of a subpath starts with the subpath's start
// point and carries PD_BEGINSUBPATH, the last carries PD_ENDSUBPATH (with
// PD_CLOSEFIGURE when the figure is closed).
#include <cmath>
#include <cstring>

#include "eng.h"

namespace eng {

// Registration under Kind::Path is what lets As<Path> accept the PATHOBJ pointer in later calls. A
// failed allocation returns null with no error code set; EngCreatePath adds the code.
Path *NewPath() {
  Path *p = new (std::nothrow) Path;
  if (!p) return nullptr;
  Register(p, Kind::Path);
  return p;
}

// Rebuilds the public PATHOBJ fields from all runs instead of adjusting them. A line point counts
// as one curve and three bezier points count as one, so 4 line points plus 6 bezier points give
// cCurves 6.
void PathRecount(Path *p) {
  ULONG curves = 0;
  bool bez = false;
  for (const SubPath &s : p->subs)
    for (const Run &r : s.runs) {
      if (r.bezier) {
        bez = true;
        curves += ULONG(r.pts.size() / 3);
      } else {
        curves += ULONG(r.pts.size());
      }
    }
  p->po.cCurves = curves;
  // Only the PO_BEZIERS bit is replaced; the other flag bits keep their values.
  p->po.fl = (p->po.fl & ~FLONG(PO_BEZIERS)) | (bez ? PO_BEZIERS : 0);
}

namespace {

// Appends the curve as points at equal steps of t. The start point is left out because the caller
// already has it in the list, and the last step, t = 1, lands on x3, y3.
void Bezier(std::vector<std::pair<double, double>> &out, double x0, double y0, double x1, double y1, double x2,
            double y2, double x3, double y3) {
  double len = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
  // The length of the control polygon is never less than that of the curve, so it gives about one
  // segment per two pixels. A polygon of 30 pixels gives 15 segments; the limits below keep the
  // count between 2 and 512.
  int n = int(std::ceil(len / 2.0));
  if (n < 2) n = 2;
  if (n > 512) n = 512;
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3});
  }
}

}  // namespace

// Turns each subpath into one list of points in pixels, dividing the fixed-point coordinates by
// 16, so 24 becomes 1.5. The closed flag is not looked at and no closing edge is added, so a
// caller that needs one must join the last point to the first.
std::vector<std::vector<std::pair<double, double>>> Flatten(const Path &p) {
  std::vector<std::vector<std::pair<double, double>>> polys;
  for (const SubPath &s : p.subs) {
    std::vector<std::pair<double, double>> poly;
    double cx = s.start.x / 16.0, cy = s.start.y / 16.0;
    poly.push_back({cx, cy});
    for (const Run &r : s.runs) {
      if (r.bezier) {
        for (size_t i = 0; i + 2 < r.pts.size(); i += 3) {
          double x1 = r.pts[i].x / 16.0, y1 = r.pts[i].y / 16.0;
          double x2 = r.pts[i + 1].x / 16.0, y2 = r.pts[i + 1].y / 16.0;
          double x3 = r.pts[i + 2].x / 16.0, y3 = r.pts[i + 2].y / 16.0;
          // The current point is the implicit first control point of each curve, so cx and cy must
          // move to the curve's end before the next three points are read.
          Bezier(poly, cx, cy, x1, y1, x2, y2, x3, y3);
          cx = x3;
          cy = y3;
        }
      } else {
        for (const POINTFIX &q : r.pts) {
          cx = q.x / 16.0;
          cy = q.y / 16.0;
          poly.push_back({cx, cy});
        }
      }
    }
    polys.push_back(std::move(poly));
  }
  return polys;
}

}  // namespace eng

using eng::Path;

PATHOBJ *EngCreatePath(void) {
  Path *p = eng::NewPath();
  if (!p) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return &p->po;
}

// Unregisters the path before freeing it, so the registry never holds a dangling pointer. A null
// pointer is ignored quietly; any other pointer that is not a path is only reported.
void EngDeletePath(PATHOBJ *ppo) {
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  if (!p) {
    if (ppo) eng::DebugSink("EngDeletePath: not an engine path");
    return;
  }
  eng::Unregister(p);
  delete p;
}

BOOL PATHOBJ_bMoveTo(PATHOBJ *ppo, POINTFIX ptfx) {
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  if (!p) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A move right after a move only moves the start of the empty subpath.
  if (p->open && p->subs.back().runs.empty()) {
    p->subs.back().start = ptfx;
    return TRUE;
  }
  // The previous subpath may still be open here. It stays as it is, with closed false, and the new
  // one becomes the target of later runs.
  p->subs.push_back(eng::SubPath{ptfx, {}, false});
  p->open = true;
  return TRUE;
}

namespace {

// Shared by the line and bezier calls. All checks come before the first change, so a refused call
// leaves the path as it was.
BOOL AddRun(PATHOBJ *ppo, const POINTFIX *pts, ULONG n, bool bezier) {
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  // Each bezier needs exactly three further points, as its start is the current point. A null
  // array passes only with a count of zero, which then succeeds without opening a subpath.
  if (!p || (n && !pts) || (bezier && n % 3)) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (n == 0) return TRUE;
  if (!p->open) {
    // After a closed figure the next one starts where that one started.
    if (p->subs.empty()) {
      eng::SetLastErr(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    p->subs.push_back(eng::SubPath{p->subs.back().start, {}, false});
    p->open = true;
  }
  eng::SubPath &s = p->subs.back();
  // Neighbouring runs of the same kind are merged, so two line calls in a row come out of the
  // enumeration as one record. A change of kind starts a new run.
  if (s.runs.empty() || s.runs.back().bezier != bezier) s.runs.push_back(eng::Run{bezier, {}});
  s.runs.back().pts.insert(s.runs.back().pts.end(), pts, pts + n);
  eng::PathRecount(p);
  return TRUE;
}

}  // namespace

BOOL PATHOBJ_bPolyLineTo(PATHOBJ *ppo, POINTFIX *pptfx, ULONG cptfx) { return AddRun(ppo, pptfx, cptfx, false); }

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ *ppo, POINTFIX *pptfx, ULONG cptfx) { return AddRun(ppo, pptfx, cptfx, true); }

// Needs an open subpath, so closing twice in a row fails. The start point stays in the closed
// subpath, where AddRun takes it up if no move follows.
BOOL PATHOBJ_bCloseFigure(PATHOBJ *ppo) {
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  if (!p || !p->open) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->subs.back().closed = true;
  p->open = false;
  return TRUE;
}

// Rewinds the position that PATHOBJ_bEnum keeps in the path itself. There is one position per
// path, so two enumerations of the same path cannot be interleaved.
void PATHOBJ_vEnumStart(PATHOBJ *ppo) {
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  if (!p) return;
  p->enumSub = 0;
  p->enumRun = 0;
}

// Returns TRUE while more records follow, so the last record comes with FALSE and must still be
// used. An open subpath of 2 line points and one bezier gives a record of 3 points with
// PD_BEGINSUBPATH, then 3 points with PD_BEZIERS and PD_ENDSUBPATH. An empty path gives FALSE and
// a count of 0.
BOOL PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd) {
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  if (!ppd) return FALSE;
  ppd->flags = 0;
  ppd->count = 0;
  ppd->pptfx = nullptr;
  if (!p) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (p->enumSub >= p->subs.size()) return FALSE;
  const eng::SubPath &s = p->subs[p->enumSub];
  p->enumBuf.clear();
  FLONG fl = 0;
  if (p->enumRun == 0) {
    fl |= PD_BEGINSUBPATH;
    p->enumBuf.push_back(s.start);
  }
  if (p->enumRun < s.runs.size()) {
    const eng::Run &r = s.runs[p->enumRun];
    if (r.bezier) fl |= PD_BEZIERS;
    p->enumBuf.insert(p->enumBuf.end(), r.pts.begin(), r.pts.end());
  }
  // Adding one before comparing also covers a subpath without runs: its single record holds just
  // the start point and carries both the begin and the end flag.
  bool lastOfSub = p->enumRun + 1 >= s.runs.size();
  if (lastOfSub) {
    fl |= PD_ENDSUBPATH;
    if (s.closed) fl |= PD_CLOSEFIGURE;
    ++p->enumSub;
    p->enumRun = 0;
  } else {
    ++p->enumRun;
  }
  ppd->flags = fl;
  ppd->count = ULONG(p->enumBuf.size());
  // The points lie in the path's own buffer, which the next call clears and refills, so the caller
  // must use or copy them before going on.
  ppd->pptfx = p->enumBuf.data();
  return p->enumSub < p->subs.size();
}

// Bezier control points are included as they stand, so the box may be larger than the drawn curve
// but never cuts it. A path without subpaths gives an all-zero box.
void PATHOBJ_vGetBounds(PATHOBJ *ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  Path *p = eng::As<Path>(ppo, eng::Kind::Path);
  if (!p) return;
  bool first = true;
  auto add = [&](const POINTFIX &q) {
    // The first point replaces the zero box; otherwise the origin would count as part of every
    // path.
    if (first) {
      *prectfx = RECTFX{q.x, q.y, q.x, q.y};
      first = false;
      return;
    }
    if (q.x < prectfx->xLeft) prectfx->xLeft = q.x;
    if (q.y < prectfx->yTop) prectfx->yTop = q.y;
    if (q.x > prectfx->xRight) prectfx->xRight = q.x;
    if (q.y > prectfx->yBottom) prectfx->yBottom = q.y;
  };
  for (const eng::SubPath &s : p->subs) {
    add(s.start);
    for (const eng::Run &r : s.runs)
      for (const POINTFIX &q : r.pts) add(q);
  }
}
