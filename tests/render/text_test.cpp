// Text output: the transform decomposition and its real-number functions,
// font names and glyph spacing as tables, and text calls with engine fonts
// over a device of the sample printer, the PCL XL read back.
#include "render/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/devfont.h"
#include "render/image.h"
#include "core/km/kmplat.h"
#include "render/xl/xltags.h"
#include "tests/render/ttbuild.h"
#include "tests/render/gfxfixture.h"
#include "win/hostengine.h"

namespace {

using gfxtest::Count;
using gfxtest::Find;

// Wraps a plain double, so that the tests can write literals for the functions that take FLOATOBJ.
FLOATOBJ F(double v) {
  FLOATOBJ f;
  f.v = v;
  return f;
}

TEST(TextReal, SeriesAndAngles) {
  EXPECT_NEAR(foSin(F(3.141592 / 6)).v, 0.5, 1e-5);
  EXPECT_NEAR(foSin(F(3.141592 * 1.5)).v, -1.0, 1e-5);
  EXPECT_NEAR(foCos(F(3.141592 / 3)).v, 0.5, 1e-5);
  EXPECT_NEAR(foSqrt(F(2)).v, std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(foSqrt(F(0.25)).v, 0.5, 1e-9);
  // A negative argument gives 0, not a NaN.
  EXPECT_EQ(foSqrt(F(-3)).v, 0);
  EXPECT_NEAR(foArctan(F(1)).v, std::atan(1.0), 1e-6);
  // The power series of the arctangent does not converge at -7, so this value needs more than the
  // plain series, and it checks the sign too.
  EXPECT_NEAR(foArctan(F(-7)).v, -std::atan(7.0), 1e-5);
  EXPECT_NEAR(foArcsin(F(0.5)).v, std::asin(0.5), 1e-6);
  // The expected value uses the shortened 3.141592. Half of the real pi is about 3.3e-7 away, well
  // outside the tolerance of 1e-9, so the end point must come from the same constant.
  EXPECT_NEAR(foArcsin(F(-1)).v, -3.141592 / 2, 1e-9);
  // Angles are whole degrees from 0 to 359, measured from the positive x axis towards positive y.
  // With x = 1.7320508, the root of 3, and y = 1 the angle is 30. The null vector counts as 0.
  struct Case {
    double x, y;
    LONG angle;
  } cases[] = {{1, 0, 0},     {0, 2, 90},   {-3, 0, 180},  {0, -1, 270}, {0, 0, 0},
               {1.7320508, 1, 30}, {-1.7320508, 1, 150}, {-1.7320508, -1, 210}, {1.7320508, -1, 330}};
  for (auto &c : cases) EXPECT_EQ(GetAngle(F(c.x), F(c.y)), c.angle) << c.x << "," << c.y;
  // The length of the vector: 0 and -4 give exactly 4, and 3 and 4 give 5.
  EXPECT_EQ(GetOblique(F(0), F(-4)).v, 4);
  EXPECT_NEAR(GetOblique(F(3), F(4)).v, 5, 1e-9);
}

TEST(TextMatrix, DecompositionOfFontTransforms) {
  // The four numbers of a case are eM11, eM12, eM21 and eM22. The quarter turn has its first axis
  // at (0, -s), which points up on a device whose y grows downwards, hence 90. A mirrored font
  // shows as a negative scaleY. When both axes lie on one line the matrix has no height, so scaleY
  // is 0.
  const double s = 0.05;
  struct Case {
    const char *what;
    double m[4];
    WORD angle;
    double scaleX, scaleY, shearX;
  } cases[] = {
      {"upright", {s, 0, 0, s}, 0, s, s, 0},
      {"a quarter turn", {0, -s, s, 0}, 90, s, s, 0},
      {"mirrored", {s, 0, 0, -s}, 0, s, -s, 0},
      {"parallel axes", {s, 0, s, 0}, 0, s, 0, 0},
      {"opposite axes", {s, 0, -s, 0}, 0, s, 0, 0},
      {"wider", {2 * s, 0, 0, s}, 0, 2 * s, s, 0},
  };
  for (auto &c : cases) {
    FLOATOBJ_XFORM x{F(c.m[0]), F(c.m[1]), F(c.m[2]), F(c.m[3]), F(0), F(0)};
    CharState cs{};
    xltext_CalcCharMatrix(&x, &cs);
    EXPECT_EQ(cs.angle, c.angle) << c.what;
    EXPECT_NEAR(cs.scaleX, c.scaleX, 1e-6) << c.what;
    EXPECT_NEAR(cs.scaleY, c.scaleY, 1e-6) << c.what;
    EXPECT_NEAR(cs.shearX, c.shearX, 1e-6) << c.what;
    EXPECT_EQ(cs.shearY, 0) << c.what;
  }
  // An italic slant of about 17 degrees: the second axis leans right.
  FLOATOBJ_XFORM x{F(s), F(0), F(-0.3 * s), F(s), F(0), F(0)};
  CharState cs{};
  xltext_CalcCharMatrix(&x, &cs);
  // 0.3 is the tangent of 16.7 degrees, while 17 degrees gives 0.306. The tolerance leaves room
  // for an angle taken in whole degrees.
  EXPECT_NEAR(cs.shearX, 0.3, 0.03);
  EXPECT_NEAR(cs.scaleY, s, 0.005);
}

TEST(TextName, DownloadNames) {
  CharState cs{};
  cs.size = 12;
  cs.scaleX = 1;
  xltext_NameDownload(FONTKIND_BITMAP, "Face", 0, 0, 0x1A2B, &cs);
  // Size and scale appear as the bits of a float: 12 is 41400000 and 1 is 3F800000. The angle
  // between them has four hexadecimal digits.
  EXPECT_STREQ(cs.fontName, "Face:41400000:0000:3F800000:BM:1A2B");
  EXPECT_EQ(cs.symbolSet, 309);
  cs = CharState{};
  cs.size = 10;
  cs.angle = 90;
  cs.scaleX = 2;
  xltext_NameDownload(FONTKIND_BITMAP, "Face", 0, FO_SIM_BOLD | FO_SIM_ITALIC, 7, &cs);
  // The angle 90 is 005A and the scale 2 is 40000000. The simulations add :B and :I, and the
  // trailing number is not padded.
  EXPECT_STREQ(cs.fontName, "Face:41200000:005A:40000000:BM:B:I:7");
  // The bitmaps carry angle and scale already.
  EXPECT_EQ(cs.angle, 0);
  EXPECT_EQ(cs.scaleX, 1);
  cs = CharState{};
  xltext_NameDownload(FONTKIND_TRUETYPE, "Face", FM_SEL_BOLD | FM_SEL_ITALIC, FO_SIM_BOLD, 0xABC, &cs);
  // An outline name carries no size, angle or scale, so one download serves them all. Bold comes
  // from both the selection flags and the simulation here, yet gives a single :B.
  EXPECT_STREQ(cs.fontName, "Face:OL:B:I:ABC");
  EXPECT_EQ(cs.symbolSet, 590);
  // A long face gives way to the suffixes, which keep the name unique.
  std::string face(104, 'x');
  cs = CharState{};
  xltext_NameDownload(FONTKIND_BITMAP, face.c_str(), 0, 0, 0x1234, &cs);
  std::string name = cs.fontName;
  // The name fills the buffer up to its terminator. The face is what gets cut, as the eight
  // characters of :BM:1234 still end it.
  EXPECT_EQ(name.size(), DLFONT_NAME_SIZE - 1);
  EXPECT_EQ(name.substr(name.size() - 8), ":BM:1234");
}

TEST(TextName, FaceNameMustLieInsideTheMetrics) {
  // The name sits right behind the metrics in one record, so that its offset can be given from the
  // start of the metrics.
  struct {
    IFIMETRICS ifi;
    char16_t name[4];
  } rec{};
  // cjThis covers the name too and so sets the bound within which the terminator must be found.
  rec.ifi.cjThis = sizeof rec;
  rec.ifi.dpwszFaceName = offsetof(decltype(rec), name);
  // The record starts zeroed, so the character after this one is already the terminator.
  rec.name[0] = u'A';
  EXPECT_EQ(xltext_FaceName(&rec.ifi), rec.name);
  for (char16_t &c : rec.name) c = u'B';  // no terminator inside
  EXPECT_EQ(xltext_FaceName(&rec.ifi), nullptr);
  // An offset far beyond cjThis is refused just like an unterminated name.
  rec.ifi.dpwszFaceName = 100000;
  EXPECT_EQ(xltext_FaceName(&rec.ifi), nullptr);
}

TEST(TextSpacing, ArraysOfARun) {
  // x and y say which of the two arrays the text needs; dx and dy are the advances from each glyph
  // to the next. Positions 0, 7, 20 give 7, 13 and a closing 0, as nothing follows the last glyph.
  // A nonzero charInc replaces the positions: 12 gives 12, 12, 0, or -12 when the run is reversed.
  struct Case {
    const char *what;
    std::vector<POINTL> at;
    ULONG charInc;
    FLONG accel;
    bool x, y;
    std::vector<SHORT> dx, dy;
  } cases[] = {
      {"one glyph", {{5, 5}}, 0, 0, true, false, {0}, {0}},
      {"horizontal", {{0, 9}, {7, 9}, {20, 9}}, 0, SO_HORIZONTAL, true, false, {7, 13, 0}, {0, 0, 0}},
      {"one point", {{3, 3}, {3, 3}}, 0, 0, false, false, {0, 0}, {0, 0}},
      {"diagonal", {{0, 0}, {4, -3}}, 0, 0, true, true, {4, 0}, {-3, 0}},
      {"fixed", {{0, 0}, {1, 1}, {2, 2}}, 12, SO_HORIZONTAL, true, false, {12, 12, 0}, {0, 0, 0}},
      {"fixed reversed", {{0, 0}, {1, 1}}, 12, SO_HORIZONTAL | SO_REVERSED, true, false, {-12, 0}, {0, 0}},
      {"fixed vertical", {{0, 0}, {1, 1}}, 9, SO_VERTICAL, false, true, {0, 0}, {9, 0}},
  };
  for (auto &c : cases) {
    std::vector<GLYPHPOS> gp(c.at.size());
    for (size_t i = 0; i < gp.size(); ++i) gp[i].ptl = c.at[i];
    STROBJ so{};
    so.ulCharInc = c.charInc;
    so.flAccel = c.accel;
    std::vector<SHORT> dx(gp.size()), dy(gp.size());
    BOOL ux, uy;
    xltext_Spacing(&so, DWORD(gp.size()), gp.data(), dx.data(), dy.data(), &ux, &uy);
    EXPECT_EQ(bool(ux), c.x) << c.what;
    EXPECT_EQ(bool(uy), c.y) << c.what;
    // An array is compared only when its flag is set; otherwise its contents don't matter to the
    // caller.
    if (c.x) {
      EXPECT_EQ(dx, c.dx) << c.what;
    }
    if (c.y) {
      EXPECT_EQ(dy, c.dy) << c.what;
    }
  }
}

// ---- text calls through the device --------------------------------------------------

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each test draws through Draw and reads the result with Take. Fonts and strings made by the
// helpers are recorded here and deleted in TearDown, so a test may stop at a failed assertion
// without leaking them.
class TextTest : public gfxtest::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before p_ is used.
    if (HasFatalFailure()) return;
    if (access(kSans, R_OK) != 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    text_Register();
    Set(p_, 0x0011, 2);  // download TrueType, never substitute
    ASSERT_EQ(fcache_InitPage(p_), 0);
    fore_ = Solid(0x000000FF);
  }
  void TearDown() override {
    // Strings go before the fonts they were made from, and the download state is released while
    // the device still exists. p_ can be null, because TearDown also runs after a failed or
    // skipped SetUp.
    for (STROBJ *s : strings_) HostEngDeleteString(s);
    for (FONTOBJ *f : fonts_) HostEngDeleteFont(f);
    if (p_) ttdl_Release(p_);
    GfxTest::TearDown();
  }
  // The escapement is in tenths of a degree, so 900 stands for a quarter turn.
  FONTOBJ *Font(LONG em, LONG escapement = 0, FLONG sim = 0) {
    FONTOBJ *f = HostEngCreateFont(kSans, em, escapement, sim);
    EXPECT_NE(f, nullptr);
    return fonts_.emplace_back(f);
  }
  // With positions FALSE the string comes without its glyph positions, and the driver has to
  // enumerate it in batches.
  STROBJ *Str(FONTOBJ *f, const std::u16string &t, BOOL positions = TRUE) {
    return strings_.emplace_back(HostEngCreateString(f, t.data(), ULONG(t.size()), 100, 200, positions));
  }
  // An opaque brush is passed only together with an opaque rectangle.
  BOOL Draw(FONTOBJ *f, STROBJ *s, RECTL *extra = nullptr, RECTL *opaque = nullptr) {
    return DDI_DrvTextOut(Surface(p_), s, f, nullptr, extra, opaque, fore_, opaque ? fore_ : nullptr, nullptr, 0x0D0D);
  }
  static std::vector<int64_t> Ints(const xltest::Value &v) {
    std::vector<int64_t> r;
    for (DWORD i = 0; i < v.count; ++i) r.push_back(v.integer(i));
    return r;
  }
  BRUSHOBJ *fore_ = nullptr;
  std::vector<FONTOBJ *> fonts_;
  std::vector<STROBJ *> strings_;
};

TEST_F(TextTest, TrueTypeRunIsDownloadedOnceAndSelected) {
  FONTOBJ *f = Font(50);
  ASSERT_TRUE(Draw(f, Str(f, u"Hello")));
  auto ops = Take();
  EXPECT_EQ(Count(ops, xl::kBeginFontHeader), 1u);
  // Five letters but four different glyphs: the second l is not sent again.
  EXPECT_EQ(Count(ops, xl::kReadChar), 4u);  // H e l o
  const auto *font = Find(ops, xl::kSetFont);
  ASSERT_NE(font, nullptr);
  char want[64];
  snprintf(want, sizeof want, "DejaVu Sans Book:OL:%X", unsigned(f->iTTUniq));
  EXPECT_EQ(font->find(xl::kFontName)->value.text(), want);
  EXPECT_FLOAT_EQ(font->find(xl::kCharSize)->value.real(), 50.0f);
  EXPECT_EQ(font->find(xl::kSymbolSet)->value.integer(), 590);
  EXPECT_EQ(Find(ops, xl::kBeginFontHeader)->find(xl::kFontName)->value.text(), want);
  const auto *text = Find(ops, xl::kText);
  ASSERT_NE(text, nullptr);
  // The text holds numbers given in order of first use, not character codes: H 0, e 1, l 2, o 3.
  EXPECT_EQ(Ints(text->find(xl::kTextData)->value), (std::vector<int64_t>{0, 1, 2, 2, 3}));
  ASSERT_NE(text->find(xl::kXSpacingData), nullptr);
  // The run is horizontal, so only x spacing is written, and its last advance is 0.
  EXPECT_EQ(text->find(xl::kYSpacingData), nullptr);
  EXPECT_EQ(Ints(text->find(xl::kXSpacingData)->value).back(), 0);
  const auto *cursor = Find(ops, xl::kSetCursor);
  ASSERT_NE(cursor, nullptr);
  EXPECT_LT(cursor->offset, text->offset);
  // The same text again: no download, nothing repeated but the cursor.
  ASSERT_TRUE(Draw(f, Str(f, u"lol")));
  ops = Take();
  EXPECT_EQ(Count(ops, xl::kBeginFontHeader) + Count(ops, xl::kReadChar) + Count(ops, xl::kSetFont), 0u);
  // l and o keep the numbers 2 and 3 from the first string, which shows that the download state
  // outlives a call.
  EXPECT_EQ(Ints(Find(ops, xl::kText)->find(xl::kTextData)->value), (std::vector<int64_t>{2, 3, 2}));
  // The page's end removes the font.
  ASSERT_EQ(fcache_DeletePage(p_), 0);
  ops = Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].tag, xl::kRemoveFont);
  // Deleting the page's fonts also gives up the download state of the device.
  EXPECT_EQ(p_->layers.textDownload, nullptr);
}

TEST_F(TextTest, BitmapPreferenceDownloadsGlyphBitmaps) {
  Set(p_, 0x0537, 1);
  FONTOBJ *f = Font(40);
  ASSERT_TRUE(Draw(f, Str(f, u"Ab")));
  auto ops = Take();
  const auto *hdr = Find(ops, xl::kReadFontHeader);
  ASSERT_NE(hdr, nullptr);
  ASSERT_EQ(hdr->data.size(), 24u);
  EXPECT_EQ(hdr->data[4], 254);
  EXPECT_EQ(hdr->data[8], 'B');
  const auto *font = Find(ops, xl::kSetFont);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->find(xl::kSymbolSet)->value.integer(), 309);
  std::string name = font->find(xl::kFontName)->value.text();
  // 42200000 is 40 as a float. Only the start is compared, since the number after BM: depends on
  // the font.
  EXPECT_EQ(name.rfind("DejaVu Sans Book:42200000:0000:3F800000:BM:", 0), 0u) << name;
  ASSERT_EQ(Count(ops, xl::kReadChar), 2u);
  const auto *ch = Find(ops, xl::kReadChar);
  ASSERT_GE(ch->data.size(), 10u);
  EXPECT_EQ(ch->data[0], 0);
  // Width and height are stored with the high byte first.
  unsigned w = ch->data[6] << 8 | ch->data[7], h = ch->data[8] << 8 | ch->data[9];
  // Each row is padded to whole bytes, so the rounding must come before the multiplication: a
  // glyph of 13 by 20 takes 2 bytes a row and 10 + 40 = 50 in all.
  EXPECT_EQ(ch->data.size(), 10 + (w + 7) / 8 * h);
}

TEST_F(TextTest, SimulationsBecomeShearAndBold) {
  FONTOBJ *f = Font(30, 0, FO_SIM_ITALIC | FO_SIM_BOLD);
  ASSERT_TRUE(Draw(f, Str(f, u"x")));
  auto ops = Take();
  const auto *shear = Find(ops, xl::kSetCharShear);
  ASSERT_NE(shear, nullptr);
  // Element 0 is the x shear. Slant and weight are asked of the printer, while the outline stays
  // as it is.
  EXPECT_NEAR(shear->find(xl::kCharShear)->value.real(0), 0.3162f, 1e-5);
  const auto *bold = Find(ops, xl::kSetCharBoldValue);
  ASSERT_NE(bold, nullptr);
  EXPECT_NEAR(bold->find(xl::kCharBoldValue)->value.real(), 0.015f, 1e-6);
  // One glyph: a spacing array of one 0 and none for y.
  const auto *text = Find(ops, xl::kText);
  EXPECT_EQ(Ints(text->find(xl::kXSpacingData)->value), (std::vector<int64_t>{0}));
  EXPECT_EQ(text->find(xl::kYSpacingData), nullptr);
}

TEST_F(TextTest, RotatedFontSetsTheAngle) {
  FONTOBJ *f = Font(30, 900);
  ASSERT_TRUE(Draw(f, Str(f, u"ab")));
  auto ops = Take();
  const auto *angle = Find(ops, xl::kSetCharAngle);
  ASSERT_NE(angle, nullptr);
  // 900 tenths of a degree arrive as 90 whole degrees.
  EXPECT_EQ(angle->find(xl::kCharAngle)->value.integer(), 90);
}

TEST_F(TextTest, EnumeratedRunsCarryTheirOwnText) {
  FONTOBJ *f = Font(20);
  std::u16string t = u"abcdefghijklmnopqrstuvwxyz";
  ASSERT_TRUE(Draw(f, Str(f, t, FALSE)));
  auto ops = Take();
  ASSERT_EQ(Count(ops, xl::kText), 2u);  // the engine's batches of 16
  EXPECT_EQ(Find(ops, xl::kText, 0)->find(xl::kTextData)->value.count, 16u);
  // 26 letters split into 16 and 10. The numbering goes on at 16 in the second batch, as both
  // batches use the same downloaded font.
  EXPECT_EQ(Ints(Find(ops, xl::kText, 1)->find(xl::kTextData)->value),
            (std::vector<int64_t>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
}

TEST_F(TextTest, OpaqueAndExtraRectangles) {
  FONTOBJ *f = Font(20);
  // Left is greater than right here, and the rectangle must still be drawn.
  RECTL opaque{110, 180, 90, 210};
  // The list has no count; the all-zero rectangle ends it. Two entries and the opaque rectangle
  // make three.
  RECTL extra[] = {{100, 205, 150, 207}, {100, 190, 150, 192}, {0, 0, 0, 0}};
  ASSERT_TRUE(Draw(f, Str(f, u"u"), extra, &opaque));
  auto ops = Take();
  ASSERT_EQ(Count(ops, xl::kRectangle), 3u);
  const auto *first = Find(ops, xl::kRectangle);
  // The opaque rectangle must precede the text or it would cover it, while the extra rectangles
  // follow.
  EXPECT_LT(first->offset, Find(ops, xl::kText)->offset);
  EXPECT_GT(Find(ops, xl::kRectangle, 1)->offset, Find(ops, xl::kText)->offset);
}

TEST_F(TextTest, BadArgumentsAndFailedOutput) {
  FONTOBJ *f = Font(20);
  STROBJ *s = Str(f, u"a");
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvTextOut(Surface(p_), nullptr, f, nullptr, nullptr, nullptr, fore_, nullptr, nullptr, 0x0D0D));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DDI_DrvTextOut(Surface(p_), s, nullptr, nullptr, nullptr, nullptr, fore_, nullptr, nullptr, 0x0D0D));
  EXPECT_FALSE(DDI_DrvTextOut(Surface(p_), s, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
  // A sink that refuses: the run fails and nothing is left behind.
  sink_.limit = sink_.bytes.size() + 40;
  EXPECT_FALSE(Draw(f, s));
  // The cut-off stream may end in the middle of an operator, so it is dropped and not parsed.
  sink_.bytes.clear();
}

// A device font run: the engine's font object stands for face 1 of the
// sample's device fonts.
TEST_F(TextTest, DeviceFontRunNamesTheResidentFont) {
  // The heap has to exist before the device fonts are enabled.
  p_->heap = HEAPCREATE();
  ASSERT_EQ(EnablePDEVDeviceFonts(p_), 1);
  FONTOBJ *f = Font(40);
  // Type and face are overwritten on an ordinary engine font, which makes the driver take the
  // device font path.
  f->flFontType = FO_TYPE_DEVICE;
  f->iFace = 1;
  LONG entry = dfont_EntryOfFace(p_, 1);
  ASSERT_GE(entry, 0);
  // The name is copied into a string because the table it comes from is gone by the time it is
  // compared.
  const std::string xlName = dfont_Tables(p_)->info[entry].xlName;
  const WORD symbolSet = dfont_Tables(p_)->info[entry].symbolSet;
  // The result is kept and asserted only after the clean-up. A failing ASSERT returns at once and
  // would leave the device with its heap and font tables.
  BOOL ok = Draw(f, Str(f, u"AB"));
  auto ops = Take();
  f->iFace = 99;  // a face the device does not have
  BOOL bad = Draw(f, Str(f, u"A"));
  Take();
  p_->layers.fonts = nullptr;
  HEAPDESTROY(p_->heap);
  p_->heap = nullptr;
  ASSERT_TRUE(ok);
  EXPECT_FALSE(bad);
  EXPECT_EQ(Count(ops, xl::kBeginFontHeader) + Count(ops, xl::kReadChar), 0u);
  const auto *font = Find(ops, xl::kSetFont);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->find(xl::kFontName)->value.text(), xlName);
  EXPECT_EQ(font->find(xl::kSymbolSet)->value.integer(), symbolSet);
  // A resident font gets the character codes themselves, not the numbers of downloaded glyphs.
  EXPECT_EQ(Ints(Find(ops, xl::kText)->find(xl::kTextData)->value), (std::vector<int64_t>{'A', 'B'}));
}

// A font built here and loaded by the engine: a face named "@Vert" with a
// symbol character map.
tttest::Bytes BuiltFont(const std::u16string &family, unsigned cmapEncoding) {
  using namespace tttest;
  // Three glyphs without outlines are enough, as the tests look only at which glyph is chosen.
  std::vector<Bytes> gl{Bytes{}, Bytes{}, Bytes{}};
  Bytes glyf, loca;
  Glyphs(gl, &glyf, &loca);
  Bytes name;
  App16(name, 0);
  App16(name, 2);
  // The strings start after the 6-byte header and two records of 12 bytes, at 30.
  App16(name, 6 + 24);
  unsigned len = unsigned(family.size() * 2);
  // Name 1 is the family and 4 the full name. Both records have offset 0 and the same length, so
  // they share the single string stored after them.
  for (unsigned id : {1u, 4u}) {
    App16(name, 3);
    App16(name, 1);
    App16(name, 0x409);
    App16(name, id);
    App16(name, len);
    App16(name, 0);
  }
  for (char16_t c : family) App16(name, c);
  Bytes hmtx;
  // One advance and bearing for each of the three glyphs; the count must agree with the 3 given to
  // Hhea and Maxp.
  for (int i = 0; i < 3; ++i) {
    App16(hmtx, 1024);
    App16(hmtx, 0);
  }
  Bytes head = Head(1);
  // The magic number that the TrueType format requires at offset 12 of the head table.
  Put32(head, 12, 0x5F0F3CF5);
  // The third number of a segment is added to the code modulo 0x10000. 0xF020 + (0x10000 - 0xF020
  // + 1) leaves 1, so 0xF020 and 0xF021 are glyphs 1 and 2, and so are A and B.
  return Sfnt(Tables{{"cmap", Cmap4(cmapEncoding, {{0xF020, 0xF021, WORD(0x10000 - 0xF020 + 1)}, {0x41, 0x42, WORD(0x10000 - 0x41 + 1)}})},
                     {"glyf", glyf},
                     {"head", head},
                     {"hhea", Hhea(3)},
                     {"hmtx", hmtx},
                     {"loca", loca},
                     {"maxp", Maxp(3)},
                     {"name", name}});
}

TEST_F(TextTest, VerticalFaceGoesAsBitmapsInWritingMode1) {
  // Encoding 1 makes the character map Unicode; the leading @ is the Windows mark of a face for
  // vertical writing.
  tttest::Bytes file = BuiltFont(u"@Vert", 1);
  FONTOBJ *f = fonts_.emplace_back(HostEngCreateFontFromMemory(file.data(), file.size(), 30, 0, 0));
  ASSERT_NE(f, nullptr) << GetLastError();
  ASSERT_TRUE(Draw(f, Str(f, u"AB")));
  auto ops = Take();
  const auto *font = Find(ops, xl::kSetFont);
  ASSERT_NE(font, nullptr);
  // 309 goes with the bitmap names, so the outline is not downloaded although no bitmap preference
  // is set.
  EXPECT_EQ(font->find(xl::kSymbolSet)->value.integer(), 309);
  EXPECT_EQ(Find(ops, xl::kSetCharAttributes)->find(xl::kWritingMode)->value.integer(), 1);
  EXPECT_EQ(Ints(Find(ops, xl::kSetCharSubMode)->find(xl::kCharSubModeArray)->value), (std::vector<int64_t>{1}));
}

TEST_F(TextTest, SymbolFontTextBecomesGlyphsOrBitmaps) {
  // Encoding 0 under the Windows platform marks the map as a symbol map.
  tttest::Bytes file = BuiltFont(u"Sym", 0);
  FONTOBJ *f = fonts_.emplace_back(HostEngCreateFontFromMemory(file.data(), file.size(), 30, 0, 0));
  ASSERT_NE(f, nullptr) << GetLastError();
  // Codes below 0x100 are looked up at 0xF000 and above: glyphs 1 and 2.
  ASSERT_TRUE(Draw(f, Str(f, std::u16string(u"\x20\x21", 2))));
  auto ops = Take();
  const auto *font = Find(ops, xl::kSetFont);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->find(xl::kSymbolSet)->value.integer(), 590);
  std::vector<unsigned> glyphs;
  // The glyph number is read at offset 4 of the character data. Code 0x20 becomes 0xF020 and so
  // glyph 1, and 0x21 becomes glyph 2.
  for (auto &o : ops)
    if (o.tag == xl::kReadChar) glyphs.push_back(tttest::Get16(o.data, 4));
  EXPECT_EQ(glyphs, (std::vector<unsigned>{1, 2}));
  // A code above 0xFF in a symbol font: bitmaps.
  ASSERT_TRUE(Draw(f, Str(f, u"\u0100")));
  ops = Take();
  // 0x100 can't be moved into the symbol range as a byte code, so the same font changes from
  // outlines to bitmaps within the page.
  EXPECT_EQ(Find(ops, xl::kSetFont)->find(xl::kSymbolSet)->value.integer(), 309);
}

TEST_F(TextTest, SubstitutedFaceKeepsTheDeviceFontWhileItHasTheCharacters) {
  p_->heap = HEAPCREATE();
  ASSERT_EQ(EnablePDEVDeviceFonts(p_), 1);
  const DevFontTables *t = dfont_Tables(p_);
  LONG sans = -1;
  // The condition on sans keeps the first entry with this face name when several share it.
  for (DWORD i = 0; i < t->entries; ++i)
    if (std::u16string(t->info[i].faceName) == u"Orvu Sans" && sans < 0) sans = LONG(i);
  ASSERT_GE(sans, 0);
  // The table is a list of pairs, the TrueType name and then the device name, each ended by a
  // zero, with one more zero after the last pair.
  std::u16string table = std::u16string(u"DejaVu Sans Book") + u'\0' + u"Orvu Sans" + u'\0' + u'\0';
  km_FreeTrueTypeSubstTable(p_->ttSubst);
  // The old table is freed first and the new one belongs to the device. The size doubles because a
  // character takes two bytes.
  p_->ttSubst = NTKernel_MAlloc(table.size() * 2);  // the renderer frees it as engine memory
  memcpy(p_->ttSubst, table.data(), table.size() * 2);
  Set(p_, 0x0011, 3);
  Set(p_, 0x0124, 2);
  FONTOBJ *f = Font(40);
  BOOL kept = Draw(f, Str(f, u"AB"));
  auto deviceOps = Take();
  // One character missing from the device font moves the whole run, the A included, to the
  // downloaded font.
  BOOL left = Draw(f, Str(f, u"A\u4E00"));
  auto downloadOps = Take();
  // A handling that does not go with device fonts (dmTTOption changed
  // behind the driver): the user's table still, and the text prints.
  Set(p_, 0x0124, 1);
  BOOL odd = Draw(f, Str(f, u"AB"));
  auto oddOps = Take();
  // The table is freed and every pointer cleared before the first assertion, so TearDown finds a
  // consistent device even when a check fails.
  km_FreeTrueTypeSubstTable(p_->ttSubst);
  p_->ttSubst = nullptr;
  p_->layers.fonts = nullptr;
  HEAPDESTROY(p_->heap);
  p_->heap = nullptr;
  ASSERT_TRUE(kept);
  const auto *font = Find(deviceOps, xl::kSetFont);
  ASSERT_NE(font, nullptr);
  // The eight letters are padded with blanks to 16 characters.
  EXPECT_EQ(font->find(xl::kFontName)->value.text(), "OrvuSans        ");
  EXPECT_EQ(Count(deviceOps, xl::kReadChar), 0u);
  // A character the device font lacks: the TrueType font is downloaded.
  ASSERT_TRUE(left);
  EXPECT_EQ(Count(downloadOps, xl::kBeginFontHeader), 1u);
  EXPECT_EQ(Find(downloadOps, xl::kSetFont)->find(xl::kSymbolSet)->value.integer(), 590);
  ASSERT_TRUE(odd);
  ASSERT_NE(Find(oddOps, xl::kSetFont), nullptr);
  EXPECT_EQ(Find(oddOps, xl::kSetFont)->find(xl::kFontName)->value.text(), "OrvuSans        ");
}

TEST_F(TextTest, AnOpenImageBracketClosesFirst) {
  MergeImage *m = img_State(p_);
  ASSERT_NE(m, nullptr);
  // The bracket is marked open by hand, without an image, so the text call has to close it before
  // it draws.
  m->bracketOpen = 1;
  FONTOBJ *f = Font(20);
  BOOL ok = Draw(f, Str(f, u"i"));
  // The value is read before DisableMergeImage, after which m must not be used.
  DWORD open = m->bracketOpen;
  DisableMergeImage(p_);
  sink_.bytes.clear();
  EXPECT_TRUE(ok);
  EXPECT_EQ(open, 0u);
}

TEST_F(TextTest, TransparentStampWritesEachRunTwice) {
  p_->pc.stampMode = 1;
  p_->ji.stampLogical = 1;
  p_->ji.stampTransparent = 1;
  FONTOBJ *f = Font(20);
  BOOL ok = Draw(f, Str(f, u"st"));
  auto ops = Take();
  // The mode is put back before the assertions, so a failure does not carry it into TearDown.
  p_->pc.stampMode = 0;
  ASSERT_TRUE(ok);
  EXPECT_EQ(Count(ops, xl::kText), 2u);
  // s and t are two glyphs. Two texts with only two character downloads mean that the second pass
  // reused the first one's.
  EXPECT_EQ(Count(ops, xl::kReadChar), 2u) << "the second pass finds its glyphs downloaded";
}

}  // namespace
