// The transforms beside LittleCMS on profiles both read: the presets, a
// matrix/TRC display profile and lut16 input profiles. LittleCMS gets a
// destination whose colourants invert the linear map the library ends in, so
// both compute the same colours and differ only by rounding.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cil.h"
#include "tests/core/icc_image.h"

namespace {

const double kWide[9] = {0.5767, 0.1856, 0.1882, 0.2973, 0.6274, 0.0753, 0.0270, 0.0707, 0.9911};
const double kD65[3] = {0.9504, 1.0, 1.0889};
const double kD50[3] = {0.9642, 1.0, 0.8294};

struct Profile {
  cmsHPROFILE h = nullptr;
  explicit Profile(cmsHPROFILE p) : h(p) {}
  ~Profile() {
    if (h) cmsCloseProfile(h);
  }
};

struct Curve {
  cmsToneCurve *c;
  explicit Curve(cmsToneCurve *t) : c(t) {}
  ~Curve() { cmsFreeToneCurve(c); }
};

// A display profile of colourants (columns red, green, blue) and one curve.
cmsHPROFILE MatrixShaper(const double m[9], cmsToneCurve *curve) {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 2.1);
  cmsSetDeviceClass(p, cmsSigDisplayClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigXYZData);
  const cmsTagSignature sig[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature trc[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; c++) {
    cmsCIEXYZ xyz = {m[c], m[3 + c], m[6 + c]};
    cmsWriteTag(p, sig[c], &xyz);
    cmsWriteTag(p, trc[c], curve);
  }
  cmsCIEXYZ white = {kD50[0], kD50[1], kD50[2]};
  cmsWriteTag(p, cmsSigMediaWhitePointTag, &white);
  return p;
}

// sRGB's curve over the colourants that undo `toLinear` (XYZ to linear sRGB).
cmsHPROFILE SRGBAfter(const double toLinear[9]) {
  double inv[9];
  EXPECT_EQ(inv33(toLinear, inv), 0);
  const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  Curve srgb(cmsBuildParametricToneCurve(nullptr, 4, params));
  return MatrixShaper(inv, srgb.c);
}

double Linear(int v) {
  const double x = v / 255.0;
  return x <= 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
}

// Converts every pixel of a 0..255 lattice both ways and counts the channels
// of the pixels that `compare` admits that differ by more than tol8 levels
// and also by more than half a percent in linear light (near black, where
// sRGB is steep, a 12-bit linear step is nearly a level).
int Disagreements(const cil_CST_Param &ours, cmsHPROFILE src, cmsHPROFILE dst,
                  const std::function<bool(const BYTE *)> &compare, int tol8, std::string *where) {
  std::vector<BYTE> in;
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int b = 0; b <= 255; b += 15) in.insert(in.end(), {BYTE(b), BYTE(g), BYTE(r)});
  const DWORD n = DWORD(in.size() / 3);
  std::vector<BYTE> a(in.size()), l(in.size());
  cil_CST_Conv_sBGR(&ours, in.data(), a.data(), n);
  // Unoptimised, LittleCMS evaluates its whole pipeline for every pixel.
  cmsHTRANSFORM t =
      cmsCreateTransform(src, TYPE_BGR_8, dst, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  EXPECT_NE(t, nullptr);
  if (!t) return -1;
  cmsDoTransform(t, in.data(), l.data(), n);
  cmsDeleteTransform(t);
  int bad = 0;
  for (size_t i = 0; i < in.size(); i += 3) {
    if (!compare(&in[i])) continue;
    for (int c = 0; c < 3; c++) {
      if (abs(int(a[i + c]) - int(l[i + c])) <= tol8 || fabs(Linear(a[i + c]) - Linear(l[i + c])) <= 0.005) continue;
      if (bad++ == 0) {
        char text[160];
        snprintf(text, sizeof text, "BGR in %d,%d,%d ours %d,%d,%d lcms %d,%d,%d", in[i], in[i + 1], in[i + 2], a[i],
                 a[i + 1], a[i + 2], l[i], l[i + 1], l[i + 2]);
        *where = text;
      }
    }
  }
  return bad;
}

const auto kAll = [](const BYTE *) { return true; };

struct Preset {
  int white, gamma;
};

class PresetsBesideLcms : public ::testing::TestWithParam<Preset> {};

// The presets take the colourants of their white straight to sRGB, without
// adaptation; only the near-white corners of 5000 K and 9300 K differ on
// purpose, so those pixels are left out.
TEST_P(PresetsBesideLcms, Agree) {
  const Preset p = GetParam();
  cil_CST_Param ours;
  ASSERT_EQ(cil_Create_CST_Param_WpGm(&ours, p.white, p.gamma), CIL_OK);
  const double *r = p.white == 5000 ? d50RedXYZ : p.white == 6500 ? sRedXYZ : k9300RedXYZ;
  const double *g = p.white == 5000 ? d50GreenXYZ : p.white == 6500 ? sGreenXYZ : k9300GreenXYZ;
  const double *b = p.white == 5000 ? d50BlueXYZ : p.white == 6500 ? sBlueXYZ : k9300BlueXYZ;
  const double colourants[9] = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
  Curve gamma(cmsBuildGamma(nullptr, p.gamma / 10.0));
  Profile src(MatrixShaper(colourants, gamma.c));
  Profile dst(SRGBAfter(XYZ2sRGBMatrix));
  auto outsideCorners = [&](const BYTE *px) {
    return !ours.nearWhite || ours.trc[0][px[2]] <= 0xEFFF || ours.trc[1][px[1]] <= 0xEFFF ||
           ours.trc[2][px[0]] <= 0xEFFF;
  };
  std::string where;
  EXPECT_EQ(Disagreements(ours, src.h, dst.h, outsideCorners, 2, &where), 0) << where;
}

INSTANTIATE_TEST_SUITE_P(WhiteAndGamma, PresetsBesideLcms,
                         ::testing::Values(Preset{5000, 10}, Preset{5000, 22}, Preset{6500, 14}, Preset{6500, 22},
                                           Preset{6500, 26}, Preset{9300, 18}, Preset{9300, 22}),
                         [](const auto &i) { return std::to_string(i.param.white) + "_" + std::to_string(i.param.gamma); });

// A display profile with a D65 white needs no adaptation: both read its
// colourants and three kinds of curve and end in sRGB.
TEST(ProfilesBesideLcms, MatrixTrcDisplay) {
  std::vector<uint16_t> table256 = icctest::PowerTable(256, 2.0);
  const icctest::Bytes image = icctest::Monitor(kWide, kD65, icctest::GammaCurve(2.2), icctest::Curve(table256),
                                                icctest::Curve(icctest::PowerTable(1024, 1.8)))
                                   .Build();
  cil_CST_Param ours;
  ASSERT_EQ(cil_Create_CST_Param_ProfMem(&ours, image.data(), image.size()), CIL_OK);
  ASSERT_EQ(ours.mode, CIL_MODE_MATRIX);
  Profile src(cmsOpenProfileFromMem(image.data(), cmsUInt32Number(image.size())));
  ASSERT_NE(src.h, nullptr);
  Profile dst(SRGBAfter(XYZ2sRGBMatrix));
  std::string where;
  EXPECT_EQ(Disagreements(ours, src.h, dst.h, kAll, 2, &where), 0) << where;
}

// Input profiles with a lut16 A2B0 and a D65 white: the library scales the
// connection space by white over D50 on its way to sRGB, which the
// destination given to LittleCMS undoes.
struct LutCase {
  const char *name;
  const char *pcs;
  uint8_t grid;
  double inGamma;  // of the input tables; the table does the rest of 2.2
};

class LutBesideLcms : public ::testing::TestWithParam<LutCase> {};

TEST_P(LutBesideLcms, Agree) {
  const LutCase lc = GetParam();
  const bool lab = std::string(lc.pcs) == "Lab ";
  // Input tables and table together undo a 2.2 gamma; the table holds the colour, at D50, of a
  // softened mix of sRGB's primaries, so that every colour lies inside sRGB
  // and neither side clips: grid tables clip at their nodes, which differ.
  double mix[9], toPcs[9];
  const double srgb[9] = {sRedXYZ[0], sGreenXYZ[0], sBlueXYZ[0], sRedXYZ[1], sGreenXYZ[1],
                          sBlueXYZ[1], sRedXYZ[2], sGreenXYZ[2], sBlueXYZ[2]};
  for (int i = 0; i < 9; i++) mix[i] = (i % 4 == 0 ? 0.8 : 0.0) + 0.2 / 3;
  mulmat33(srgb, mix, toPcs);
  for (int i = 0; i < 9; i++) toPcs[i] *= kD50[i / 3] / kD65[i / 3];
  icctest::Lut l;
  l.grid = lc.grid;
  l.inTable = [&](uint32_t, uint32_t i) { return uint16_t(lround(65535.0 * pow(i / 255.0, lc.inGamma))); };
  l.node = [&](int r, int g, int b, uint16_t v[3]) {
    const double g2 = 2.2 / lc.inGamma;
    const double in[3] = {pow(double(r) / (lc.grid - 1), g2), pow(double(g) / (lc.grid - 1), g2),
                          pow(double(b) / (lc.grid - 1), g2)};
    cmsCIEXYZ xyz = {toPcs[0] * in[0] + toPcs[1] * in[1] + toPcs[2] * in[2],
                     toPcs[3] * in[0] + toPcs[4] * in[1] + toPcs[5] * in[2],
                     toPcs[6] * in[0] + toPcs[7] * in[1] + toPcs[8] * in[2]};
    if (lab) {
      cmsCIELab c;
      cmsXYZ2Lab(nullptr, &c, &xyz);
      v[0] = uint16_t(lround(std::min(c.L, 100.0) * 652.80));
      v[1] = uint16_t(lround((c.a + 128.0) * 256.0));
      v[2] = uint16_t(lround((c.b + 128.0) * 256.0));
    } else {
      v[0] = uint16_t(lround(xyz.X * 32768.0));
      v[1] = uint16_t(lround(xyz.Y * 32768.0));
      v[2] = uint16_t(lround(xyz.Z * 32768.0));
    }
  };
  icctest::Profile p;
  p.deviceClass = "scnr";
  p.pcs = lc.pcs;
  p.Tag("wtpt", icctest::Xyz(kD65[0], kD65[1], kD65[2])).Tag("A2B0", icctest::LutTag(l));
  const icctest::Bytes image = p.Build();
  cil_CST_Param ours;
  ASSERT_EQ(cil_Create_CST_Param_ProfMem(&ours, image.data(), image.size()), CIL_OK);
  ASSERT_EQ(ours.mode, CIL_MODE_LUT);

  Profile src(cmsOpenProfileFromMem(image.data(), cmsUInt32Number(image.size())));
  ASSERT_NE(src.h, nullptr);
  const double scale[3] = {kD65[0] / kD50[0], kD65[1] / kD50[1], kD65[2] / kD50[2]};
  double toLinear[9];
  for (int i = 0; i < 9; i++) toLinear[i] = XYZ2sRGBMatrix[i] * scale[i % 3];
  Profile dst(SRGBAfter(toLinear));
  std::string where;
  EXPECT_EQ(Disagreements(ours, src.h, dst.h, kAll, 2, &where), 0) << where;
  cil_Dispose_CST_Param(&ours);
}

INSTANTIATE_TEST_SUITE_P(Tables, LutBesideLcms,
                         ::testing::Values(LutCase{"XYZ_grid9", "XYZ ", 9, 2.2}, LutCase{"Lab_grid17", "Lab ", 17, 1.0},
                                           LutCase{"Lab_grid5", "Lab ", 5, 1.0}),
                         [](const auto &i) { return std::string(i.param.name); });

}  // namespace
