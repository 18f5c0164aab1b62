// Colour library: memory, 3 x 3 matrices, white adaptation, Lab, resampling.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/cil_internal.h"

// Supplies the allocation, matrix, Lab and resampling helpers that building a transform rests on.
// WhiteAdaptation draws the matrix routines together: inv33 inverts through det33 and yoinshi33,
// then mulcoemat33 and mulmat33 assemble the result. The matrix routines allow the output to be an
// input array. Allocation turns a zero size into one byte, so null means failure only.
void *cil_MAlloc(SIZE_T bytes) { return calloc(1, bytes ? bytes : 1); }

void cil_MFree(void *p) { free(p); }

double det33(const double m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void yoinshi33(const double m[9], double c[9]) {
  double t[9];
  t[0] = m[4] * m[8] - m[5] * m[7];
  t[1] = -(m[3] * m[8] - m[5] * m[6]);
  t[2] = m[3] * m[7] - m[4] * m[6];
  t[3] = -(m[1] * m[8] - m[2] * m[7]);
  t[4] = m[0] * m[8] - m[2] * m[6];
  t[5] = -(m[0] * m[7] - m[1] * m[6]);
  t[6] = m[1] * m[5] - m[2] * m[4];
  t[7] = -(m[0] * m[5] - m[2] * m[3]);
  t[8] = m[0] * m[4] - m[1] * m[3];
  memcpy(c, t, sizeof t);
}

int inv33(const double m[9], double inv[9]) {
  double d = det33(m);
  // A NaN or infinite determinant is refused along with zero, before inv is written.
  if (d == 0.0 || !isfinite(d)) return -1;
  double c[9];
  yoinshi33(m, c);
  // The inverse is the transposed cofactor matrix over the determinant.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) inv[i * 3 + j] = c[j * 3 + i] / d;
  return 0;
}

void mulmat33(const double a[9], const double b[9], double ab[9]) {
  double t[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  memcpy(ab, t, sizeof t);
}

void mulcoemat33(const double coe[3], const double m[9], double out[9]) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i * 3 + j] = coe[i] * m[i * 3 + j];
}

namespace cil {

namespace {

bool Chromaticity(const double v[3], double c[3]) {
  double s = v[0] + v[1] + v[2];
  // Black has no chromaticity, so a zero sum is refused rather than divided by.
  if (s == 0.0 || !isfinite(s)) return false;
  for (int i = 0; i < 3; i++) c[i] = v[i] / s;
  return true;
}

}  // namespace

// Computes q * diag(d) * inverse(q), with the primaries' x, y, z as the columns of q. The result
// maps the source white to D65's chromaticity at the same Y; a source white equal to D65 gives the
// identity, apart from rounding.
bool WhiteAdaptation(const double white[3], double a[9]) {
  const double *p[3] = {wtRedxy, wtGreenxy, wtBluexy};
  double q[9];
  for (int j = 0; j < 3; j++) {
    q[j] = p[j][0];
    q[3 + j] = p[j][1];
    q[6 + j] = 1.0 - p[j][0] - p[j][1];
  }
  double qi[9];
  if (inv33(q, qi) != 0) return false;
  double cd65[3], cw[3];
  if (!Chromaticity(d65WhiteXYZ, cd65) || !Chromaticity(white, cw)) return false;
  double d[3];
  for (int i = 0; i < 3; i++) {
    double num = qi[i * 3] * cd65[0] + qi[i * 3 + 1] * cd65[1] + qi[i * 3 + 2] * cd65[2];
    double den = qi[i * 3] * cw[0] + qi[i * 3 + 1] * cw[1] + qi[i * 3 + 2] * cw[2];
    if (den == 0.0) return false;
    // The ratio of y values turns chromaticities back into colours of equal Y.
    d[i] = num / den * cw[1] / cd65[1];
  }
  double dqi[9];
  mulcoemat33(d, qi, dqi);
  mulmat33(q, dqi, a);
  for (int i = 0; i < 9; i++)
    if (!isfinite(a[i])) return false;
  return true;
}

void Lab2XYZ(double L, double a, double b, const double white[3], double xyz[3]) {
  double ty = (L + 16.0) / 116.0;
  // Below L = 8 the cube gives way to a straight line; both give about 0.008856 of the white's Y
  // there. L = 100 makes ty 1 and returns the white's Y.
  if (L < 8.0) {
    xyz[1] = white[1] * L / 903.3;
    ty = 7.787 * L / 903.3 + 16.0 / 116.0;
  } else {
    xyz[1] = white[1] * ty * ty * ty;
  }
  double tx = ty + a / 500.0;
  double tz = ty - b / 200.0;
  xyz[0] = tx > 0.206893 ? white[0] * tx * tx * tx : white[0] * (tx - 16.0 / 116.0) / 7.787;
  xyz[2] = tz > 0.206893 ? white[2] * tz * tz * tz : white[2] * (tz - 16.0 / 116.0) / 7.787;
}

void Resample(const uint16_t *src, uint32_t n, uint16_t *dst, uint32_t m) {
  dst[0] = src[0];
  dst[m - 1] = src[n - 1];
  for (uint32_t i = 1; i + 1 < m; i++) {
    // Since i stays below m - 1, k is at most n - 2 and src[k + 1] exists. Stretching {0, 65535}
    // to 256 entries gives entry 1 as 65535 * 1 / 255 = 257. The arrays must not overlap, as both
    // ends of dst are written first.
    uint64_t pos = uint64_t(i) * (n - 1);
    uint64_t k = pos / (m - 1), f = pos % (m - 1);
    dst[i] = uint16_t((src[k] * (m - 1 - f) + src[k + 1] * f) / (m - 1));
  }
}

void ClearParam(cil_CST_Param *p) {
  memset(p, 0, sizeof *p);
  p->lut = nullptr;
  p->mode = CIL_MODE_NONE;
}

bool ToFixed(double v, LONG *out) {
  double s = v * 65536.0;
  // The test is written so that NaN fails it too, and it precedes the cast because converting an
  // out-of-range double is undefined. 1.5 stores 98304; 32768.0 is refused and leaves out
  // untouched.
  if (!(s > -2147483648.0 && s < 2147483648.0)) return false;
  *out = LONG(s);
  return true;
}

}  // namespace cil
