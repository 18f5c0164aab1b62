// Helpers of the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostengine.h"
#include "win/windows.h"

namespace engtest {

// The metric tests rely on this face having 2048 units per em.
constexpr const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// An engine bitmap filled with one value, deleted with the helper.
struct Bitmap {
  HSURF h = nullptr;
  SURFOBJ *so = nullptr;
  // When no surface can be locked, so stays null and the fill is skipped; Picture and Count need
  // it to be set.
  Bitmap(LONG cx, LONG cy, ULONG fmt, ULONG fill = 0, FLONG fl = BMF_TOPDOWN) {
    h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, fmt, fl, nullptr));
    so = EngLockSurface(h);
    if (so) {
      RECTL r{0, 0, cx, cy};
      EngEraseSurface(so, &r, fill);
    }
  }
  ~Bitmap() {
    // The lock is given back before the surface it refers to is deleted.
    if (so) EngUnlockSurface(so);
    if (h) EngDeleteSurface(h);
  }
  ULONG At(LONG x, LONG y) const {
    // This value comes back if the read leaves v untouched, so a failed read does not pass for
    // black.
    ULONG v = 0xDEADBEEF;
    HostEngReadPixel(h, x, y, &v);
    return v;
  }
  // Rows of the bitmap as characters: '#' where the pixel is v, '.' elsewhere.
  std::vector<std::string> Picture(ULONG v) const {
    std::vector<std::string> rows;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      std::string r;
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) r += At(x, y) == v ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }
  size_t Count(ULONG v) const {
    size_t n = 0;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) n += At(x, y) == v;
    return n;
  }
};

// Owns the brush it is given or makes, and deletes it at the end of the scope, so a brush belongs
// in one helper only.
struct Brush {
  BRUSHOBJ *bo;
  explicit Brush(ULONG c) : bo(HostEngCreateSolidBrush(c, c)) {}
  explicit Brush(BRUSHOBJ *b) : bo(b) {}
  ~Brush() { HostEngDeleteBrush(bo); }
};

// Takes whole pixels and converts them to the engine's 28.4 fixed point: 3 becomes 48. The calls
// return the path itself so they can be chained.
struct Path {
  PATHOBJ *po = EngCreatePath();
  ~Path() { EngDeletePath(po); }
  Path &Move(LONG x, LONG y) {
    PATHOBJ_bMoveTo(po, POINTFIX{LTOFX(x), LTOFX(y)});
    return *this;
  }
  // The lines continue from the current point, so a Move comes first.
  Path &Lines(std::vector<POINTL> pts) {
    std::vector<POINTFIX> f;
    for (auto &p : pts) f.push_back(POINTFIX{LTOFX(p.x), LTOFX(p.y)});
    PATHOBJ_bPolyLineTo(po, f.data(), ULONG(f.size()));
    return *this;
  }
  // Each curve takes two control points and an end point, so the number of points must be a
  // multiple of three.
  Path &Beziers(std::vector<POINTL> pts) {
    std::vector<POINTFIX> f;
    for (auto &p : pts) f.push_back(POINTFIX{LTOFX(p.x), LTOFX(p.y)});
    PATHOBJ_bPolyBezierTo(po, f.data(), ULONG(f.size()));
    return *this;
  }
  Path &Close() {
    PATHOBJ_bCloseFigure(po);
    return *this;
  }
};

}  // namespace engtest
