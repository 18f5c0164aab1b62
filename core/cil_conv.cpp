// Colour library: the preset transform, the conversion to sRGB, the
// lightness/chroma/contrast filters and the flat grey conversion.
#include <string.h>

#include <algorithm>

#include "core/cil_internal.h"

namespace {

// Converts pixel runs to sRGB and filters them, with floating-point work confined to the create
// functions. Those leave 16.16 numbers in a record, which the conversion functions read without
// changing, so one record can serve many runs. A colour transform takes each byte through a tone
// curve to 16-bit linear light, then through a matrix or lookup table to a 12-bit index into
// XYZ2sRGBTrc, which yields the output byte. Pixels are read whole before they are written, so src
// and dst may be the same buffer.
inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int cil_Create_CST_Param_WpGm(cil_CST_Param *param, int whitePoint, int gamma) {
  if (!param) return CIL_E_PARAM;
  // Clearing comes before the argument checks, so a rejected whitePoint or gamma still leaves a
  // record that copies and can be disposed. It does not free a table the record already holds.
  cil::ClearParam(param);
  const WORD *curve;
  switch (gamma) {
    case 10: curve = gamma10TRC; break;
    case 14: curve = gamma14TRC; break;
    case 18: curve = gamma18TRC; break;
    case 22: curve = gamma22TRC; break;
    case 26: curve = gamma26TRC; break;
    default: return CIL_E_PARAM;
  }
  const double *r, *g, *b;
  switch (whitePoint) {
    case 5000: r = d50RedXYZ, g = d50GreenXYZ, b = d50BlueXYZ; break;
    case 6500: r = sRedXYZ, g = sGreenXYZ, b = sBlueXYZ; break;
    case 9300: r = k9300RedXYZ, g = k9300GreenXYZ, b = k9300BlueXYZ; break;
    default: return CIL_E_PARAM;
  }
  for (int c = 0; c < 3; c++) memcpy(param->trc[c], curve, sizeof param->trc[c]);
  // The colourants form the columns, so the matrix times linear (red, green, blue) sums their XYZ
  // values; the product with XYZ2sRGBMatrix goes straight to linear sRGB.
  const double colourants[9] = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
  double m[9];
  mulmat33(XYZ2sRGBMatrix, colourants, m);
  for (int i = 0; i < 9; i++) cil::ToFixed(m[i], &param->matrix[i]);  // small built-in numbers: always fit

  // For the other two white points the matrix alone need not send full white to equal outputs.
  // Corner 7 is therefore forced to 0xFFFF in all three outputs, and the other corners keep the
  // clamped matrix result, so colours blend toward neutral white.
  if (whitePoint != 6500) {
    param->nearWhite = 1;
    for (int c = 0; c < 8; c++) {
      const int64_t in[3] = {(c & 4) ? 0xFFFF : 0xEFFF, (c & 2) ? 0xFFFF : 0xEFFF, (c & 1) ? 0xFFFF : 0xEFFF};
      for (int row = 0; row < 3; row++) {
        int64_t s = 0;
        for (int j = 0; j < 3; j++) s += int64_t(param->matrix[row * 3 + j] / 4) * in[j];
        // The shift by 14 keeps 16 bits, where the conversion shifts by 18 for 12 bits: a
        // coefficient of 1.0 is 16384 after the division by 4, and 16384 * 0xFFFF >> 14 is 0xFFFF
        // again.
        param->nearWhiteCorner[c * 3 + row] = WORD(c == 7 ? 0xFFFF : Clamp(s >> 14, 0, 0xFFFF));
      }
    }
  }
  param->mode = CIL_MODE_MATRIX;
  return CIL_OK;
}

// Clearing the pointer makes a second call harmless, and mode none makes later conversions with
// this record plain copies.
int cil_Dispose_CST_Param(cil_CST_Param *param) {
  if (!param) return CIL_E_PARAM;
  cil_MFree(param->lut);
  param->lut = nullptr;
  param->mode = CIL_MODE_NONE;
  return CIL_OK;
}

int cil_CST_Conv_sBGR(const cil_CST_Param *param, const BYTE *src, BYTE *dst, DWORD pixels) {
  if (!src || !dst) return CIL_E_PARAM;
  const size_t bytes = size_t(pixels) * 3;
  if (!param || param->mode == CIL_MODE_NONE || (param->mode == CIL_MODE_LUT && !param->lut)) {
    if (src != dst) memmove(dst, src, bytes);
    return CIL_OK;
  }
  const WORD *tr = param->trc[0], *tg = param->trc[1], *tb = param->trc[2];
  if (param->mode == CIL_MODE_LUT) {
    // Offsets of the eight corners of a cell, by corner number.
    constexpr int kR = CIL_LUT_GRID * CIL_LUT_GRID * 3, kG = CIL_LUT_GRID * 3, kB = 3;
    static constexpr int kCorner[8] = {0, kB, kG, kG + kB, kR, kR + kB, kR + kG, kR + kG + kB};
    const WORD *lut = param->lut;
    for (size_t i = 0; i < bytes; i += 3) {
      // The top 4 bits choose the cell and the low 12 the place inside it. Input 0xFFFF gives cell
      // 15 and fraction 4095, so the far corner is node 16, the last of the 17.
      const uint32_t r = tr[src[i + 2]], g = tg[src[i + 1]], b = tb[src[i]];
      const WORD *cell = lut + (r >> 12) * kR + (g >> 12) * kG + (b >> 12) * kB;
      const auto t = cil::TetraOf<int32_t>(r & 0xFFF, g & 0xFFF, b & 0xFFF, 4096);
      const WORD *v0 = cell + kCorner[t.corner[0]], *v1 = cell + kCorner[t.corner[1]];
      const WORD *v2 = cell + kCorner[t.corner[2]], *v3 = cell + kCorner[t.corner[3]];
      for (int c = 0; c < 3; c++) {
        // The weights sum to 4096, so the total stays at or below 65535 * 4096, which fits 32
        // bits; shifting by 16 then leaves a 12-bit index.
        uint32_t s = uint32_t(v0[c] * t.weight[0] + v1[c] * t.weight[1] + v2[c] * t.weight[2] + v3[c] * t.weight[3]);
        dst[i + 2 - c] = XYZ2sRGBTrc[std::min<uint32_t>(s >> 16, 4095)];
      }
    }
    return CIL_OK;
  }
  int64_t m[9];
  for (int k = 0; k < 9; k++) m[k] = param->matrix[k] / 4;
  const bool nearWhite = param->nearWhite != 0;
  for (size_t i = 0; i < bytes; i += 3) {
    const int64_t lin[3] = {tr[src[i + 2]], tg[src[i + 1]], tb[src[i]]};
    int64_t out[3];
    // All three channels must be in the top sixteenth, from 0xF000 up; only there do the low 12
    // bits measure the position between the stored corners.
    if (nearWhite && lin[0] > 0xEFFF && lin[1] > 0xEFFF && lin[2] > 0xEFFF) {
      const auto t = cil::TetraOf<int64_t>(lin[0] & 0xFFF, lin[1] & 0xFFF, lin[2] & 0xFFF, 4096);
      for (int c = 0; c < 3; c++) {
        int64_t s = 0;
        for (int v = 0; v < 4; v++) s += int64_t(param->nearWhiteCorner[t.corner[v] * 3 + c]) * t.weight[v];
        out[c] = std::min<int64_t>(s >> 16, 4095);
      }
    } else {
      // Out-of-gamut colours can give negative or oversized sums, so the clamp must come before
      // the table lookup. With a coefficient of 1.0, 16384 * 65535 >> 18 is 4095, the last entry.
      for (int c = 0; c < 3; c++)
        out[c] = Clamp((m[c * 3] * lin[0] + m[c * 3 + 1] * lin[1] + m[c * 3 + 2] * lin[2]) >> 18, 0, 4095);
    }
    dst[i] = XYZ2sRGBTrc[out[2]];
    dst[i + 1] = XYZ2sRGBTrc[out[1]];
    dst[i + 2] = XYZ2sRGBTrc[out[0]];
  }
  return CIL_OK;
}

namespace {

struct Gains {
  double k, offset, s;
};

Gains GainsOf(int lightness, int chroma, int contrast) {
  lightness = std::clamp(lightness, -100, 100);
  chroma = std::clamp(chroma, -100, 100);
  contrast = std::clamp(contrast, -100, 100);
  Gains g;
  g.k = 1.0 + 0.003 * contrast;
  // The first term holds white in place while contrast changes the slope: 255 * k + 255 * (1 - k)
  // is 255. At contrast 100, k is 1.3 and the offset -76.5; lightness 100 adds 50.
  g.offset = 255.0 * (1.0 - g.k) + 0.5 * lightness;
  g.s = chroma >= 0 ? 1.0 + 0.01 * chroma : 1.0 + 0.005 * chroma;
  return g;
}

inline BYTE ClampByte(int64_t v) { return BYTE(Clamp(v, 0, 255)); }

}  // namespace

int cil_Create_LCC_Param_sBGR(cil_LCC_Param_sBGR *param, int lightness, int chroma, int contrast) {
  if (!param) return CIL_E_PARAM;
  const Gains g = GainsOf(lightness, chroma, contrast);
  const double k = g.k, s = g.s, d = g.k - g.s;
  // Each row is k * luma + s * (channel - luma), with luma 0.3 red + 0.59 green + 0.11 blue. Every
  // row sums to k, so chroma leaves greys unchanged.
  const double m[9] = {0.3 * k + 0.7 * s, 0.59 * d,           0.11 * d,  //
                       0.3 * d,           0.59 * k + 0.41 * s, 0.11 * d,  //
                       0.3 * d,           0.59 * d,           0.11 * k + 0.89 * s};
  for (int i = 0; i < 9; i++) cil::ToFixed(m[i], &param->m[i]);
  for (int i = 0; i < 3; i++) cil::ToFixed(g.offset, &param->offset[i]);
  return CIL_OK;
}

int cil_Create_LCC_Param_sGray(cil_LCC_Param_sGray *param, int lightness, int contrast) {
  if (!param) return CIL_E_PARAM;
  const Gains g = GainsOf(lightness, 0, contrast);
  cil::ToFixed(g.k, &param->gain);
  cil::ToFixed(g.offset, &param->offset);
  return CIL_OK;
}

int cil_LCC_Conv_sBGR(const cil_LCC_Param_sBGR *param, const BYTE *src, BYTE *dst, DWORD pixels) {
  if (!src || !dst) return CIL_E_PARAM;
  const size_t bytes = size_t(pixels) * 3;
  if (!param) {
    if (src != dst) memmove(dst, src, bytes);
    return CIL_OK;
  }
  int64_t m[9], off[3];
  for (int k = 0; k < 9; k++) m[k] = param->m[k] / 4;
  for (int k = 0; k < 3; k++) off[k] = int64_t(param->offset[k]) >> 16;
  for (size_t i = 0; i < bytes; i += 3) {
    // Multiplying by 257 spreads a byte over 16 bits, and the shift by 22 removes 14 fraction bits
    // and those 8 extra bits. At gain 1.0, 255 becomes 16384 * 65535 >> 22, which is 255.
    const int64_t r = src[i + 2] * 257, g = src[i + 1] * 257, b = src[i] * 257;
    const int64_t outR = ((m[0] * r + m[1] * g + m[2] * b) >> 22) + off[0];
    const int64_t outG = ((m[3] * r + m[4] * g + m[5] * b) >> 22) + off[1];
    const int64_t outB = ((m[6] * r + m[7] * g + m[8] * b) >> 22) + off[2];
    dst[i] = ClampByte(outB);
    dst[i + 1] = ClampByte(outG);
    dst[i + 2] = ClampByte(outR);
  }
  return CIL_OK;
}

int cil_LCC_Conv_sGray(const cil_LCC_Param_sGray *param, const BYTE *src, BYTE *dst, DWORD count) {
  if (!src || !dst) return CIL_E_PARAM;
  if (!param) {
    if (src != dst) memmove(dst, src, count);
    return CIL_OK;
  }
  const int64_t gain = param->gain / 4, off = int64_t(param->offset) >> 16;
  // At contrast 100 the gain is 21299 and the offset rounds down to -77, so 128 becomes 167 - 77 =
  // 90 and 255 becomes 332 - 77 = 255.
  for (DWORD i = 0; i < count; i++) dst[i] = ClampByte(((src[i] * 257 * gain) >> 22) + off);
  return CIL_OK;
}

int cil_ColorToFlatGray(const BYTE *src, BYTE *dst, DWORD pixelsPerRow, DWORD rows) {
  if (!src || !dst) return CIL_E_PARAM;
  const uint64_t n = uint64_t(pixelsPerRow) * rows;
  for (uint64_t i = 0; i < n; i++) {
    const BYTE b = src[i * 3], g = src[i * 3 + 1], r = src[i * 3 + 2];
    // The weights 85, 86 and 85 add up to 256, so the result cannot exceed 255; pure green gives
    // 255 * 86 >> 8 = 85.
    dst[i] = (r == g && g == b) ? r : BYTE(((r + b) * 85 + g * 86) >> 8);
  }
  return CIL_OK;
}
