// Forms and imageable areas from the sample model, GDIINFO and DEVINFO.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "render/devdesc.h"
#include "tests/render/kmfixture.h"

namespace kmtest {
namespace {

// Follows a paper choice from the DEVMODE to the forms and on to the GDIINFO and DEVINFO that the
// engine reads. Tests write the DEVMODE fields directly, then call SetFormMetrics, which fills
// curForm and outForm on the device; the GDIINFO tests do so before they call FillPsDevCaps. A
// form owns its paper record, so a test that sets the forms twice calls devdesc_FreeForms in
// between. Sizes are given in tenths of a millimetre and compared in the driver's own units
// through Psr.
LONG Psr(LONG tenths) { return psr_FromTenthMM(tenths); }

class DevDescTest : public KmTest {
 protected:
  DEVMODEW *Dm() { return reinterpret_cast<DEVMODEW *>(p_->devmode); }
  // Assigns dmFields outright, which drops the flags set before. Further flags have to be added
  // after this call, as the landscape test does with DM_ORIENTATION.
  void PaperSize(short id) {
    Dm()->dmFields = DM_PAPERSIZE;
    Dm()->dmPaperSize = id;
  }
  // Leaves DM_PAPERSIZE out of dmFields, so the form has to come from the measurements and not
  // from a paper ID.
  void CustomSize(short w, short h) {
    Dm()->dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    Dm()->dmPaperWidth = w;
    Dm()->dmPaperLength = h;
  }
  // The arguments l, t, r and b are margins, while the form stores edges measured from the top
  // left. The difference is taken before the conversion: width 2100 with right margin 42 expects
  // Psr(2058), which can differ by a unit from Psr(2100) - Psr(42).
  void ExpectArea(const KmForm &f, LONG w, LONG h, LONG l, LONG t, LONG r, LONG b) {
    EXPECT_EQ(f.width, Psr(w));
    EXPECT_EQ(f.height, Psr(h));
    EXPECT_EQ(f.left, Psr(l));
    EXPECT_EQ(f.top, Psr(t));
    EXPECT_EQ(f.right, Psr(w - r));
    EXPECT_EQ(f.bottom, Psr(h - b));
  }
};

TEST_F(DevDescTest, AFixedModelPaperTakesItsMargins) {
  PaperSize(1);  // the model's A4: 2100 x 2970, margins 4.2 mm
  ASSERT_TRUE(SetFormMetrics(p_));
  ExpectArea(p_->curForm, 2100, 2970, 42, 42, 42, 42);
  ASSERT_NE(p_->curForm.paper, nullptr);
  EXPECT_EQ(p_->curForm.paper->h.id, 1);
  EXPECT_FALSE(p_->curForm.landscape);
  // The model paper's own name lives in the model's resource DLL, reached
  // through the engine.
  ASSERT_NE(p_->curForm.paper->name.str, nullptr);
  EXPECT_EQ(std::u16string(p_->curForm.paper->name.str), u"A4");
  // Releases the paper record of the first form before SetFormMetrics fills the forms again.
  devdesc_FreeForms(p_);
  Set(p_, 383, 1);  // no margins: the whole paper
  ASSERT_TRUE(SetFormMetrics(p_));
  ExpectArea(p_->curForm, 2100, 2970, 0, 0, 0, 0);
}

TEST_F(DevDescTest, SizesMatchModelPapersWithinOneMillimetre) {
  // 2975 is half a millimetre from A4's 2970 and takes the model's paper. 2990 below is two
  // millimetres off and stays a custom size, with no paper record and an empty name.
  CustomSize(2100, 2975);
  ASSERT_TRUE(SetFormMetrics(p_));
  ASSERT_NE(p_->curForm.paper, nullptr);
  EXPECT_EQ(p_->curForm.paper->h.id, 1);
  devdesc_FreeForms(p_);
  CustomSize(2100, 2990);
  ASSERT_TRUE(SetFormMetrics(p_));
  EXPECT_EQ(p_->curForm.paper, nullptr);
  EXPECT_EQ(p_->curForm.name[0], 0);
}

TEST_F(DevDescTest, ACustomSizeGrowsItsMarginsToTheModelsStep) {
  // 2003 is 3 past a multiple of 10, so the right margin becomes 42 + 3 = 45 and the right edge
  // lies at 1958, where a 2000 wide sheet would have it. The height works the same way: 3005 gives
  // 42 + 5 = 47.
  CustomSize(2003, 3005);  // step 10: right + 3, bottom + 5
  ASSERT_TRUE(SetFormMetrics(p_));
  ExpectArea(p_->curForm, 2003, 3005, 42, 42, 45, 47);
}

TEST_F(DevDescTest, LandscapeTurnsTheCurrentForm) {
  PaperSize(1);
  // Added with |= so that the paper flag set by PaperSize survives.
  Dm()->dmFields |= DM_ORIENTATION;
  Dm()->dmOrientation = 2;
  ASSERT_TRUE(SetFormMetrics(p_));
  const KmForm &f = p_->curForm;
  EXPECT_TRUE(f.landscape);
  EXPECT_EQ(f.width, Psr(2970));
  EXPECT_EQ(f.height, Psr(2100));
  EXPECT_EQ(f.left, Psr(42));
  // Turning subtracts edges that are already converted. The expected value is built the same way,
  // since Psr(42) alone could be a rounding unit away.
  EXPECT_EQ(f.top, Psr(2100) - Psr(2100 - 42));
  EXPECT_EQ(f.right, Psr(2970 - 42));
  EXPECT_EQ(f.bottom, Psr(2100) - Psr(42));
  EXPECT_FALSE(p_->outForm.landscape);  // only the current form turns
}

TEST_F(DevDescTest, TheOutputFormFollowsTheInputPaper) {
  PaperSize(1);
  Set(p_, 262, 267);
  ASSERT_TRUE(SetFormMetrics(p_));
  ASSERT_NE(p_->outForm.paper, nullptr);
  EXPECT_NE(p_->outForm.paper, p_->curForm.paper);  // each form owns its record
  EXPECT_EQ(p_->outForm.paper->h.id, 1);
  EXPECT_FALSE(p_->outForm.isDefault);
  // The records are separate but describe the same paper, so the printable edge agrees.
  EXPECT_EQ(p_->outForm.right, p_->curForm.right);
}

TEST_F(DevDescTest, GdiInfoDescribesResolutionColourAndHalftone) {
  CustomSize(2003, 3005);
  ASSERT_TRUE(SetFormMetrics(p_));
  // The second case changes only the colour mode and the third only the resolution, so each
  // difference in the results has one cause: depth and format follow the colour, the pattern size
  // follows the resolution.
  struct {
    short color;
    short quality;
    ULONG bits, colors, format, pattern;
  } cases[] = {{2, 600, 24, 16, HT_FORMAT_4BPP, 7}, {1, 600, 1, 2, HT_FORMAT_1BPP, 7}, {2, 1200, 24, 16, HT_FORMAT_4BPP, 11}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.color << " " << c.quality);
    Dm()->dmColor = c.color;
    Dm()->dmPrintQuality = c.quality;
    Dm()->dmScale = 100;
    Set(p_, 270, 2);
    // The buffer is larger than the structure the driver fills, and the 0xCC pattern shows any
    // write past byte 264.
    BYTE buf[300];
    memset(buf, 0xCC, sizeof buf);
    ASSERT_TRUE(FillPsDevCaps(p_, nullptr, sizeof buf, reinterpret_cast<GDIINFO *>(buf)));
    for (size_t i = 264; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xCC) << i;  // at most 264 bytes
    GDIINFO g{};
    // Copied out so the fields are read from an aligned GDIINFO; members beyond 264 bytes would
    // stay zero.
    memcpy(&g, buf, 264);
    EXPECT_EQ(g.ulVersion, 0x400u);
    EXPECT_EQ(g.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
    EXPECT_EQ(g.cBitsPixel, c.bits);
    EXPECT_EQ(g.ulNumColors, c.colors);
    EXPECT_EQ(g.ulHTOutputFormat, c.format);
    EXPECT_EQ(g.ulHTPatternSize, c.pattern);
    EXPECT_EQ(g.ulLogPixelsX, static_cast<ULONG>(c.quality));
    EXPECT_EQ(g.flTextCaps, 0x19F7u);
    // The diagonal of a square pixel with the square root of 2 taken as 1.414: 600 dpi gives 848
    // after integer division.
    EXPECT_EQ(g.ulAspectXY, static_cast<ULONG>(c.quality * 1414 / 1000));
    // An inch is 254 tenths of a millimetre: 2003 * 600 / 254 is 4731.5 less a trifle, so 4731
    // pixels.
    EXPECT_EQ(g.szlPhysSize.cx, w40c_Round(2003, c.quality, 254));
    EXPECT_EQ(g.szlPhysSize.cy, w40c_Round(3005, c.quality, 254));
    EXPECT_EQ(g.flHTFlags, static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE));
    EXPECT_EQ(g.ciDevice.Red.x, 6380);
    EXPECT_EQ(g.ciDevice.MagentaInYellowDye, 10000);
  }
}

TEST_F(DevDescTest, AppMarginsReplaceThePrintableArea) {
  CustomSize(2003, 3005);
  Dm()->dmPrintQuality = 600;
  Dm()->dmScale = 100;
  Dm()->dmOrientation = 1;
  Dm()->dmPaperSize = 0;
  ASSERT_TRUE(SetFormMetrics(p_));
  Set(p_, 387, 1);
  // Elements 1 and 2 are the left and right margins, element 3 the top one. The x offset is 100 *
  // 600 / 254 = 236 pixels, and the width loses 100 + 200 = 300 tenths, which leaves 1703, or 4023
  // pixels.
  const WORD app[5] = {0, 100, 200, 300, 400};
  GDIINFO g{};
  ASSERT_TRUE(FillPsDevCaps(p_, app, sizeof g, &g));
  EXPECT_EQ(g.ptlPhysOffset.x, w40c_Round(100, 600, 254));
  EXPECT_EQ(g.ptlPhysOffset.y, w40c_Round(300, 600, 254));
  EXPECT_EQ(g.ulHorzRes, static_cast<ULONG>(w40c_Round(2003 - 300, 600, 254)));
}

TEST_F(DevDescTest, DevInfoCapabilitiesAndPalette) {
  DEVINFO info{};
  ASSERT_TRUE(FillPsDevInfo(p_, sizeof info, &info));
  EXPECT_EQ(info.flGraphicsCaps, 0x11Fu | GCAPS_DONTJOURNAL);
  EXPECT_EQ(info.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_NE(info.hpalDefault, nullptr);
  // The device keeps the same palette handle that it reports, so the engine gets no second
  // palette.
  EXPECT_EQ(info.hpalDefault, p_->palette);
  EXPECT_EQ(info.cFonts, 0u);
  // With this setting on, GCAPS_DONTJOURNAL drops out and the other capability bits stay.
  Set(p_, 1333, 1);
  ASSERT_TRUE(FillPsDevInfo(p_, sizeof info, &info));
  EXPECT_EQ(info.flGraphicsCaps, 0x11Fu);
}

TEST(DevDescUnits, RoundingAndPatternSizes) {
  struct {
    // Halves round up: 5 / 10 gives 1 and 4 / 10 gives 0. 2100 * 600 / 254 is 4960.6 and becomes
    // 4961.
    LONG a, b, c, r;
  } rounds[] = {{2100, 600, 254, 4961}, {2159, 600, 254, 5100}, {5, 1, 10, 1}, {4, 1, 10, 0}, {14, 1, 10, 1}};
  for (auto c : rounds) EXPECT_EQ(w40c_Round(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
  struct {
    ULONG dpi, size;
  } pats[] = {{150, 3}, {180, 5}, {300, 5}, {400, 7}, {600, 7}, {900, 9}, {1200, 11}, {1800, 13}, {2400, 15}};
  for (auto c : pats) EXPECT_EQ(PickDefaultHTPatSize(c.dpi, c.dpi, FALSE), c.size) << c.dpi;
  EXPECT_EQ(PickDefaultHTPatSize(600, 1200, TRUE), 5u);
  // 18432 units to the inch make 30.72 units per pixel at 600 dpi, so a size in these units does
  // not depend on the resolution.
  EXPECT_EQ(psr_FromTenthMM(254), 18432);  // one inch
  EXPECT_EQ(psr_ToPixels(18432, 600), 600);
}

}  // namespace
}  // namespace kmtest
