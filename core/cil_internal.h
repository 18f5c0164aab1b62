// Pieces the colour library's files share.
#pragma once

#include <stdint.h>

#include "core/cil.h"

namespace cil {

// The adaptation matrix from a source white (XYZ) to D65; false when it
// cannot be formed (a degenerate white).
bool WhiteAdaptation(const double white[3], double a[9]);

// CIE L*a*b* to XYZ against the white (xn, yn, zn).
void Lab2XYZ(double L, double a, double b, const double white[3], double xyz[3]);

// Linear resampling of n >= 2 entries to m >= 2 entries, first and last kept,
// values in between truncated.
void Resample(const uint16_t *src, uint32_t n, uint16_t *dst, uint32_t m);

// The four vertices of the tetrahedron that holds the fractions (fr, fg, fb)
// of a unit cube, as corner numbers (bit 2 red, bit 1 green, bit 0 blue), and
// their weights, in units of `one`. Vertex 0 is corner 0, vertex 3 corner 7.
template <class T>
struct Tetra {
  int corner[4];
  T weight[4];
};

template <class T>
inline Tetra<T> TetraOf(T fr, T fg, T fb, T one) {
  Tetra<T> t;
  t.corner[0] = 0;
  t.corner[3] = 7;
  T w0, w1, w2, w3;
  // Ties go to the first case that holds; the weights agree either way.
  if (fr >= fg) {
    if (fg >= fb) {  // r >= g >= b
      t.corner[1] = 4, t.corner[2] = 6, w0 = one - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
    } else if (fr >= fb) {  // r >= b > g
      t.corner[1] = 4, t.corner[2] = 5, w0 = one - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
    } else {  // b > r >= g
      t.corner[1] = 1, t.corner[2] = 5, w0 = one - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
    }
  } else {
    if (fr >= fb) {  // g > r >= b
      t.corner[1] = 2, t.corner[2] = 6, w0 = one - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
    } else if (fg >= fb) {  // g >= b > r
      t.corner[1] = 2, t.corner[2] = 3, w0 = one - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
    } else {  // b > g > r
      t.corner[1] = 1, t.corner[2] = 3, w0 = one - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
    }
  }
  t.weight[0] = w0, t.weight[1] = w1, t.weight[2] = w2, t.weight[3] = w3;
  return t;
}

// An empty transform: no table, mode none.
void ClearParam(cil_CST_Param *p);

// Stores v * scale truncated toward zero as 16.16; false when it is not a
// finite number that fits.
bool ToFixed(double v, LONG *out);

}  // namespace cil
