// Clip objects: no clip, one rectangle, or a region of disjoint rectangles,
// enumerated in the direction the driver asks for.
#include <algorithm>
#include <climits>
#include <cstring>

#include "eng.h"

namespace eng {

// Keeps a clip as a list of rectangles plus the complexity and bounds a driver reads from its
// CLIPOBJ. ClipSetRects sets all of these together, and the other functions choose by that
// complexity between the bounds and the list. ClipRects serves the engine's own drawing; drivers
// call CLIPOBJ_cEnumStart, which takes a sorted snapshot, and then CLIPOBJ_bEnum until it returns
// FALSE. The rectangles must come in disjoint, as overlap is not checked.
void ClipSetRects(Clip *c, const RECTL *r, ULONG n) {
  c->rects.clear();
  for (ULONG i = 0; i < n; ++i) {
    RECTL o = Ordered(r[i]);
    if (!RectEmpty(o)) c->rects.push_back(o);
  }
  // An enumeration in progress refers to the old region, so it is dropped.
  c->order.clear();
  c->next = 0;
  // Tests the caller's count and not what was kept: no rectangles means no clipping, while
  // rectangles that are all empty end as DC_RECT with empty bounds, which hides everything.
  if (n == 0) {
    c->co.iDComplexity = DC_TRIVIAL;
    c->co.iFComplexity = FC_RECT;
    // Half the integer range each way, so that the width, right minus left, is 2147483647 and
    // still fits a LONG.
    c->co.rclBounds = RECTL{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
    return;
  }
  RECTL b{0, 0, 0, 0};
  for (size_t i = 0; i < c->rects.size(); ++i) {
    const RECTL &x = c->rects[i];
    if (i == 0) {
      b = x;
    } else {
      b.left = std::min(b.left, x.left);
      b.top = std::min(b.top, x.top);
      b.right = std::max(b.right, x.right);
      b.bottom = std::max(b.bottom, x.bottom);
    }
  }
  c->co.rclBounds = b;
  // A clip that leaves nothing visible is a rectangle of no area.
  if (c->rects.size() <= 1) {
    c->co.iDComplexity = DC_RECT;
    c->co.iFComplexity = FC_RECT;
  } else {
    c->co.iDComplexity = DC_COMPLEX;
    c->co.iFComplexity = c->rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
  }
}

// Empty results are left out, so an empty vector means there is nothing to draw. The pieces keep
// the stored order, not an enumeration direction.
std::vector<RECTL> ClipRects(CLIPOBJ *pco, const RECTL &bounds) {
  std::vector<RECTL> out;
  RECTL b = Ordered(bounds);
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    if (!RectEmpty(b)) out.push_back(b);
    return out;
  }
  // The bounds are the whole clip here, so this also serves a CLIPOBJ that the engine did not
  // make.
  if (pco->iDComplexity == DC_RECT) {
    RECTL r = RectAnd(b, pco->rclBounds);
    if (!RectEmpty(r)) out.push_back(r);
    return out;
  }
  Clip *c = As<Clip>(pco, Kind::Clip);
  if (!c) {
    // A complex clip the engine does not know: its bounds are all it has.
    RECTL r = RectAnd(b, pco->rclBounds);
    if (!RectEmpty(r)) out.push_back(r);
    return out;
  }
  for (const RECTL &x : c->rects) {
    RECTL r = RectAnd(b, x);
    if (!RectEmpty(r)) out.push_back(r);
  }
  return out;
}

}  // namespace eng

using eng::Clip;

// A new clip starts as DC_TRIVIAL, so it restricts nothing until rectangles are set.
CLIPOBJ *EngCreateClip(void) {
  Clip *c = new (std::nothrow) Clip;
  if (!c) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  eng::ClipSetRects(c, nullptr, 0);
  c->co.iMode = TC_RECTANGLES;
  eng::Register(c, eng::Kind::Clip);
  return &c->co;
}

void EngDeleteClip(CLIPOBJ *pco) {
  Clip *c = eng::As<Clip>(pco, eng::Kind::Clip);
  if (!c) {
    if (pco) eng::DebugSink("EngDeleteClip: not an engine clip");
    return;
  }
  eng::Unregister(c);
  delete c;
}

BOOL HostEngClipSetRects(CLIPOBJ *pco, const RECTL *prcl, ULONG c) {
  Clip *cl = eng::As<Clip>(pco, eng::Kind::Clip);
  if (!cl || (c && !prcl)) {
    eng::SetLastErr(cl ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  eng::ClipSetRects(cl, prcl, c);
  return TRUE;
}

// Prepares the enumeration and returns the exact count, or 0xFFFFFFFF when that exceeds a nonzero
// cLimit. Going over the limit does not spoil the enumeration; CLIPOBJ_bEnum can still fetch it
// all.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  Clip *c = eng::As<Clip>(pco, eng::Kind::Clip);
  if (!c || iType != CT_RECTANGLES || iDirection > CD_ANY) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return 0xFFFFFFFF;
  }
  c->order.clear();
  c->next = 0;
  if (c->co.iDComplexity == DC_TRIVIAL || c->co.iDComplexity == DC_RECT) {
    if (!eng::RectEmpty(c->co.rclBounds)) c->order.push_back(c->co.rclBounds);
  } else {
    c->order = c->rects;
  }
  (void)bAll;  // every rectangle lies within the bounds of the call
  if (iDirection != CD_ANY) {
    bool up = iDirection & CD_UPWARDS, left = iDirection & CD_LEFTWARDS;
    // Rows come first and left edges decide within equal tops. Upwards, tops of 0, 10 and 20 are
    // visited as 20, 10, 0.
    std::stable_sort(c->order.begin(), c->order.end(), [&](const RECTL &a, const RECTL &b) {
      if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
      return left ? a.left > b.left : a.left < b.left;
    });
  }
  ULONG n = ULONG(c->order.size());
  return (cLimit && n > cLimit) ? 0xFFFFFFFF : n;
}

// Copies the next batch and returns TRUE while rectangles remain. With cj = 40 two fit, (40 - 4) /
// 16, so five rectangles take three calls that give 2, 2 and 1, the last one with FALSE.
BOOL CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul) {
  Clip *c = eng::As<Clip>(pco, eng::Kind::Clip);
  if (!c || !pul || cj < sizeof(ULONG)) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t cap = (uint64_t(cj) - sizeof(ULONG)) / sizeof(RECTL);
  ENUMRECTS *er = reinterpret_cast<ENUMRECTS *>(pul);
  ULONG n = 0;
  while (n < cap && c->next < c->order.size()) {
    RECTL r = c->order[c->next++];
    memcpy(reinterpret_cast<BYTE *>(pul) + sizeof(ULONG) + n * sizeof(RECTL), &r, sizeof r);
    ++n;
  }
  er->c = n;
  return c->next < c->order.size();
}

// Gives a new path with one closed figure for each rectangle, in fixed-point coordinates where
// pixel 3 is 48. The caller owns it; a clip of no area gives a path without figures.
PATHOBJ *CLIPOBJ_ppoGetPath(CLIPOBJ *pco) {
  Clip *c = eng::As<Clip>(pco, eng::Kind::Clip);
  if (!c) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PATHOBJ *ppo = EngCreatePath();
  if (!ppo) return nullptr;
  std::vector<RECTL> rs;
  if (c->co.iDComplexity == DC_COMPLEX)
    rs = c->rects;
  else if (!eng::RectEmpty(c->co.rclBounds))
    rs.push_back(c->co.rclBounds);
  for (const RECTL &r : rs) {
    POINTFIX p0{LTOFX(r.left), LTOFX(r.top)};
    POINTFIX rest[3] = {{LTOFX(r.right), LTOFX(r.top)}, {LTOFX(r.right), LTOFX(r.bottom)},
                        {LTOFX(r.left), LTOFX(r.bottom)}};
    if (!PATHOBJ_bMoveTo(ppo, p0) || !PATHOBJ_bPolyLineTo(ppo, rest, 3) || !PATHOBJ_bCloseFigure(ppo)) {
      // A half-built path is freed here, so the caller gets either the whole clip or null.
      EngDeletePath(ppo);
      return nullptr;
    }
  }
  return ppo;
}
