// The preset transforms, the adjustment filters, the flat grey conversion,
// the built-in tables and the matrix helpers.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "core/cil.h"

namespace {

// Checks the library against formulas and known pixels, with no second colour engine involved. The
// transform and filter tests share one path: a create function fills a parameter record, the
// matching conversion function runs pixels through it, and the output bytes are compared. Pixels
// are in BGR order, so byte 0 is blue and byte 2 is red, which matters when reading the expected
// values. A null record, or one left in mode none by a failed create, is expected to copy its
// input.
std::vector<BYTE> AllGreys() {
  std::vector<BYTE> v;
  for (int i = 0; i < 256; i++) v.insert(v.end(), {BYTE(i), BYTE(i), BYTE(i)});
  return v;
}

TEST(Tables, FollowTheirFormulas) {
  const struct {
    const WORD *table;
    double gamma;
  } curves[] = {{gamma10TRC, 1.0}, {gamma14TRC, 1.4}, {gamma18TRC, 1.8}, {gamma22TRC, 2.2}, {gamma26TRC, 2.6}};
  for (const auto &c : curves)
    for (int i = 0; i < 256; i++) ASSERT_EQ(c.table[i], lround(65535 * pow(i / 255.0, c.gamma))) << c.gamma << " " << i;
  for (int k = 0; k < 4096; k++) {
    const double x = k / 4095.0;
    // The 12-bit index is linear light and the entry an 8-bit sRGB level. The straight segment
    // covers k up to 12: 255 * 12.92 * 12 / 4095 = 9.65, stored as 10.
    const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1 / 2.4) - 0.055;
    ASSERT_EQ(XYZ2sRGBTrc[k], lround(255 * e)) << k;
  }
  // Each set of colourants adds up to its white.
  for (int c = 0; c < 3; c++) {
    EXPECT_NEAR(sRedXYZ[c] + sGreenXYZ[c] + sBlueXYZ[c], d65WhiteXYZ[c], 2e-4);
    EXPECT_NEAR(d50RedXYZ[c] + d50GreenXYZ[c] + d50BlueXYZ[c], d50WhiteXYZ[c], 2e-4);
  }
}

TEST(Matrix, InverseDeterminantAndProducts) {
  const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  // Expansion along the first row: 2 * (3 * 4 - 0 * 1) - 0 + 1 * (1 * 1 - 3 * 0) = 25.
  EXPECT_DOUBLE_EQ(det33(m), 2 * 12 - 0 + 1 * 1);
  double inv[9], id[9];
  ASSERT_EQ(inv33(m, inv), 0);
  mulmat33(m, inv, id);
  for (int i = 0; i < 9; i++) EXPECT_NEAR(id[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
  const double coe[3] = {2, 3, 4};
  double scaled[9];
  mulcoemat33(coe, m, scaled);
  EXPECT_DOUBLE_EQ(scaled[5], 0 * 3);
  // Element 7 is row 2, column 1, so the factor 4 shows that rows are scaled; scaling columns
  // would give 1 * 3.
  EXPECT_DOUBLE_EQ(scaled[7], 1 * 4);
  // The second row is twice the first, so the determinant is 0 and inv33 must refuse without
  // writing its output.
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(inv33(singular, untouched), -1);
  EXPECT_EQ(untouched[0], 7);
}

struct Preset {
  // White is in kelvin and gamma in tenths: 22 means 2.2.
  int white, gamma;
};

class Presets : public ::testing::TestWithParam<Preset> {};

// Every preset keeps black black and white white (the corners of 5000 K and
// 9300 K hold white exactly), and the grey ramp rises.
TEST_P(Presets, BlackWhiteAndARisingRamp) {
  cil_CST_Param p;
  ASSERT_EQ(cil_Create_CST_Param_WpGm(&p, GetParam().white, GetParam().gamma), CIL_OK);
  EXPECT_EQ(p.mode, CIL_MODE_MATRIX);
  EXPECT_EQ(p.nearWhite, GetParam().white != 6500);
  const std::vector<BYTE> src = AllGreys();
  std::vector<BYTE> dst(src.size());
  cil_CST_Conv_sBGR(&p, src.data(), dst.data(), 256);
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(dst[c], 0);
    EXPECT_EQ(dst[255 * 3 + c], 255);
  }
  // Equal neighbours are allowed, since close inputs can round to the same 8-bit level; a fall is
  // not.
  for (int i = 1; i < 256; i++) ASSERT_GE(dst[i * 3 + 1], dst[(i - 1) * 3 + 1]) << i;
  cil_Dispose_CST_Param(&p);
}

INSTANTIATE_TEST_SUITE_P(WhiteAndGamma, Presets,
                         ::testing::Values(Preset{6500, 22}, Preset{5000, 18}, Preset{9300, 22}, Preset{9300, 10},
                                           Preset{5000, 26}),
                         [](const auto &i) { return std::to_string(i.param.white) + "_" + std::to_string(i.param.gamma); });

TEST(Presets, NearWhiteCorners) {
  cil_CST_Param p;
  ASSERT_EQ(cil_Create_CST_Param_WpGm(&p, 9300, 22), CIL_OK);
  // Corner 7 has all three channels at the top. Corners are stored red, green, blue, unlike the
  // BGR pixels, so index 2 below is blue.
  for (int c = 0; c < 3; c++) EXPECT_EQ(p.nearWhiteCorner[7 * 3 + c], 0xFFFF);
  // The corner below white is the matrix at 0xEFFF: bluish at 9300 K.
  EXPECT_GT(p.nearWhiteCorner[2], p.nearWhiteCorner[0]);
  // A pixel just inside the corner region is interpolated, not the matrix's
  // (which would clip blue).
  const BYTE src[3] = {254, 254, 254};
  BYTE dst[3];
  cil_CST_Conv_sBGR(&p, src, dst, 1);
  // At gamma 2.2 a level of 254 becomes about 64971, above 0xEFFF (61439) in all three channels,
  // which puts the pixel in the corner region.
  EXPECT_GE(dst[0], 252);
  EXPECT_GE(dst[2], 240);
}

TEST(Presets, RefusedValues) {
  cil_CST_Param p;
  // Set beforehand so that finding mode none afterwards proves the failed create wrote it.
  p.mode = CIL_MODE_MATRIX;
  EXPECT_EQ(cil_Create_CST_Param_WpGm(&p, 7500, 22), CIL_E_PARAM);
  EXPECT_EQ(p.mode, CIL_MODE_NONE);
  EXPECT_EQ(cil_Create_CST_Param_WpGm(&p, 6500, 20), CIL_E_PARAM);
  EXPECT_EQ(cil_Create_CST_Param_WpGm(&p, 6500, 0), CIL_E_PARAM);
  EXPECT_EQ(cil_Create_CST_Param_WpGm(nullptr, 6500, 22), CIL_E_PARAM);
  // Mode none and no record copy.
  const BYTE src[3] = {10, 20, 30};
  BYTE dst[3];
  cil_CST_Conv_sBGR(&p, src, dst, 1);
  EXPECT_EQ(0, memcmp(src, dst, 3));
  cil_CST_Conv_sBGR(nullptr, src, dst, 1);
  EXPECT_EQ(0, memcmp(src, dst, 3));
}

TEST(Filters, NeutralSettingsChangeNothing) {
  cil_LCC_Param_sBGR c;
  ASSERT_EQ(cil_Create_LCC_Param_sBGR(&c, 0, 0, 0), CIL_OK);
  cil_LCC_Param_sGray g;
  ASSERT_EQ(cil_Create_LCC_Param_sGray(&g, 0, 0), CIL_OK);
  std::vector<BYTE> src;
  // 7 is odd, so i * 7 taken modulo 256 still visits each byte value once, in a different order
  // from the other channels.
  for (int i = 0; i < 256; i++) src.insert(src.end(), {BYTE(i), BYTE(255 - i), BYTE(i * 7)});
  std::vector<BYTE> dst(src.size());
  cil_LCC_Conv_sBGR(&c, src.data(), dst.data(), 256);
  EXPECT_EQ(src, dst);
  // The grey filter counts samples, not pixels, so the same buffer serves as 768 grey values.
  cil_LCC_Conv_sGray(&g, src.data(), dst.data(), DWORD(src.size()));
  EXPECT_EQ(src, dst);
}

TEST(Filters, Extremes) {
  const struct {
    int lightness, chroma, contrast;
    BYTE in[3], out[3];
  } cases[] = {
      {0, 0, 100, {0, 0, 0}, {0, 0, 0}},
      {0, 0, 100, {255, 255, 255}, {255, 255, 255}},
      {0, 0, 100, {128, 128, 128}, {90, 90, 90}},  // contrast pivots on white: 1.3 * 128.5 - 77
      {100, 0, 0, {0, 0, 0}, {50, 50, 50}},
      {500, 0, 0, {0, 0, 0}, {50, 50, 50}},      // limited to 100
      {0, -100, 0, {0, 0, 255}, {38, 38, 166}},  // half the chroma: red moves toward its grey
      {0, 100, 0, {0, 0, 200}, {0, 0, 255}},
  };
  // The chroma row for pure red fits a grey of 76: the zero channels move halfway to 38, and red
  // goes to (255 + 76) / 2 = 165.5, expected as 166.
  for (const auto &t : cases) {
    cil_LCC_Param_sBGR p;
    ASSERT_EQ(cil_Create_LCC_Param_sBGR(&p, t.lightness, t.chroma, t.contrast), CIL_OK);
    BYTE out[3];
    cil_LCC_Conv_sBGR(&p, t.in, out, 1);
    EXPECT_EQ(out[0], t.out[0]) << t.lightness << " " << t.chroma << " " << t.contrast << " in " << int(t.in[2]);
    EXPECT_EQ(out[1], t.out[1]);
    EXPECT_EQ(out[2], t.out[2]);
    // The grey filter has no chroma setting. The cases that reach it have three equal input bytes,
    // so the first one stands for the pixel.
    if (t.chroma == 0) {
      cil_LCC_Param_sGray g;
      ASSERT_EQ(cil_Create_LCC_Param_sGray(&g, t.lightness, t.contrast), CIL_OK);
      BYTE v;
      cil_LCC_Conv_sGray(&g, &t.in[0], &v, 1);
      EXPECT_EQ(v, t.out[0]);
    }
  }
  EXPECT_EQ(cil_Create_LCC_Param_sBGR(nullptr, 0, 0, 0), CIL_E_PARAM);
  EXPECT_EQ(cil_Create_LCC_Param_sGray(nullptr, 0, 0), CIL_E_PARAM);
  const BYTE src[3] = {1, 2, 3};
  BYTE dst[3];
  cil_LCC_Conv_sBGR(nullptr, src, dst, 1);
  EXPECT_EQ(0, memcmp(src, dst, 3));
  cil_LCC_Conv_sGray(nullptr, src, dst, 3);
  EXPECT_EQ(0, memcmp(src, dst, 3));
}

TEST(FlatGray, PixelsAndRows) {
  const BYTE src[] = {0, 255, 0, 255, 0, 255, 7, 7, 7, 0, 0, 255, 255, 0, 0, 200, 200, 200};
  BYTE dst[6];
  ASSERT_EQ(cil_ColorToFlatGray(src, dst, 3, 2), CIL_OK);
  // The values fit weights of 86/256 for green and 85/256 for red and blue, rounded down: 255 * 86
  // / 256 = 85.7 gives 85, and blue plus red, 255 * 170 / 256 = 169.3, gives 169.
  const BYTE want[6] = {85, 169, 7, 84, 84, 200};
  EXPECT_EQ(0, memcmp(dst, want, 6));
}

}  // namespace
