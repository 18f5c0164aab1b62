// Font and string objects over a TrueType file, and the glyph sets.
#include <cmath>
#include <cstring>
#include <vector>

#include "engtest.h"

namespace {

// Each font is made with the simulated italic flag. fo is null when creation fails, so a test
// checks it before use.
struct Font {
  FONTOBJ *fo;
  Font(LONG em, LONG esc = 0) : fo(HostEngCreateFont(engtest::kFont, em, esc, FO_SIM_ITALIC)) {}
  ~Font() { HostEngDeleteFont(fo); }
};

// The metrics give their strings as byte offsets from the start of the structure, so the offset is
// added to a BYTE pointer before the cast to characters.
std::u16string Name(const IFIMETRICS *ifi, PTRDIFF off) {
  return std::u16string(reinterpret_cast<const char16_t *>(reinterpret_cast<const BYTE *>(ifi) + off));
}

TEST(EngFont, MetricsTransformAndFile) {
  Font f(32);
  ASSERT_NE(f.fo, nullptr) << "font missing: " << engtest::kFont;
  EXPECT_EQ(f.fo->flFontType, FLONG(FO_TYPE_TRUETYPE | FO_SIM_ITALIC));
  IFIMETRICS *ifi = FONTOBJ_pifi(f.fo);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), u"DejaVu Sans");
  // The size covers the strings stored behind the structure too, so it may exceed the structure
  // itself.
  EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS));
  EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
  EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
  // Notional to device: em height over units per em, y down on both sides.
  FLOATOBJ_XFORM xf;
  // A plain scale, although the font carries the italic flag: the slant is not part of the
  // transform.
  EXPECT_EQ(XFORMOBJ_iGetFloatObjXform(FONTOBJ_pxoGetXform(f.fo), &xf), ULONG(GX_SCALE));
  EXPECT_FLOAT_EQ(FLOATOBJ_GetFloat(&xf.eM11), 32.0f / 2048);
  EXPECT_FLOAT_EQ(FLOATOBJ_GetFloat(&xf.eM22), 32.0f / 2048);
  ULONG cj = 0;
  const BYTE *file = static_cast<const BYTE *>(FONTOBJ_pvTrueTypeFontFile(f.fo, &cj));
  ASSERT_NE(file, nullptr);
  EXPECT_GT(cj, 1000u);
  // The tag contains zero bytes, so it is compared by length and not as a string.
  EXPECT_EQ(memcmp(file, "\0\1\0\0", 4), 0);
  PULONG mapped = nullptr;
  ULONG mcj = 0;
  ASSERT_TRUE(EngMapFontFile(f.fo->iFile, &mapped, &mcj));
  // Mapping the file by the font's iFile must give the same length as asking the font object for
  // it.
  EXPECT_EQ(mcj, cj);
  // With no buffer the call only counts the handles.
  EXPECT_GT(FONTOBJ_cGetAllGlyphHandles(f.fo, nullptr), 100u);
  Font rotated(32, 900);
  EXPECT_EQ(XFORMOBJ_iGetFloatObjXform(FONTOBJ_pxoGetXform(rotated.fo), &xf), ULONG(GX_GENERAL));
  // A quarter turn moves the x scale into eM12. It is negative because device y grows downwards.
  EXPECT_FLOAT_EQ(FLOATOBJ_GetFloat(&xf.eM12), -32.0f / 2048) << "x runs up the page";
}

// A font made wider or narrower: the transform, the advances and the bits
// scale in x only; a width of 0 is the face's own.
TEST(EngFont, WidthScalesTransformAdvancesAndBitsInXOnly) {
  // What one font gave, copied out as plain numbers so that fonts can be compared. The sizes and
  // the advance stay 0 if no glyph was obtained, and the font itself is left for the test to
  // delete.
  struct Made {
    FONTOBJ *fo;
    LONG width, height;  // of the glyph "H" in bits
    FIX advance;
    float m11, m22;
  };
  // The em height is fixed at 40, so a difference between two results comes from the width or the
  // angle alone.
  auto make = [](LONG emWidth, LONG escapement) {
    Made m{HostEngCreateWideFont(engtest::kFont, 40, emWidth, escapement, 0), 0, 0, 0, 0, 0};
    if (!m.fo) return m;
    STROBJ *str = HostEngCreateString(m.fo, u"H", 1, 0, 0, TRUE);
    GLYPHDATA *gd = nullptr;
    // The string serves to turn "H" into a glyph handle, which is what the glyph call takes.
    HGLYPH hg = str ? str->pgp[0].hg : 0;
    if (str && FONTOBJ_cGetGlyphs(m.fo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&gd)) == 1) {
      m.width = gd->gdf.pgb->sizlBitmap.cx;
      m.height = gd->gdf.pgb->sizlBitmap.cy;
      m.advance = gd->fxD;
    }
    HostEngDeleteString(str);
    FLOATOBJ_XFORM xf;
    XFORMOBJ_iGetFloatObjXform(FONTOBJ_pxoGetXform(m.fo), &xf);
    m.m11 = FLOATOBJ_GetFloat(&xf.eM11);
    m.m22 = FLOATOBJ_GetFloat(&xf.eM22);
    return m;
  };
  Made own = make(0, 0), same = make(40, 0), wide = make(80, 0), narrow = make(20, 0);
  ASSERT_TRUE(own.fo && same.fo && wide.fo && narrow.fo);
  // A width of 40 equals the em height, so it must give the same glyph as the face's own width.
  EXPECT_EQ(same.advance, own.advance);
  EXPECT_EQ(same.width, own.width);
  for (const Made *m : {&wide, &narrow}) {
    // 80 over 40 doubles x and 20 over 40 halves it, so eM11 should be 80/2048 or 20/2048 while
    // eM22 stays at 40/2048.
    const double scale = m == &wide ? 2 : 0.5;
    EXPECT_FLOAT_EQ(m->m11, float(40 * scale / 2048));
    EXPECT_FLOAT_EQ(m->m22, 40.0f / 2048);
    EXPECT_NEAR(double(m->advance) / own.advance, scale, 0.05);
    // The bitmap is a whole number of pixels wide, so its ratio is allowed to stray further than
    // that of the advance.
    EXPECT_NEAR(double(m->width) / own.width, scale, 0.15);
    EXPECT_EQ(m->height, own.height);
  }
  // Turned, the width still runs along the baseline.
  Made turned = make(80, 900);
  ASSERT_NE(turned.fo, nullptr);
  FLOATOBJ_XFORM xf;
  XFORMOBJ_iGetFloatObjXform(FONTOBJ_pxoGetXform(turned.fo), &xf);
  // At a quarter turn the scales leave the diagonal: the width of 80 shows up in eM12 and the
  // height of 40 in eM21.
  EXPECT_NEAR(FLOATOBJ_GetFloat(&xf.eM12), -80.0f / 2048, 1e-6) << "x runs up the page";
  EXPECT_NEAR(FLOATOBJ_GetFloat(&xf.eM21), 40.0f / 2048, 1e-6);
  // These fonts are bare pointers, not held by the Font helper, so they are deleted by hand.
  for (FONTOBJ *fo : {own.fo, same.fo, wide.fo, narrow.fo, turned.fo}) HostEngDeleteFont(fo);
  // A negative width and one of 10001 are refused with null, so there is nothing to delete.
  for (LONG bad : {-20L, 10001L}) EXPECT_EQ(HostEngCreateWideFont(engtest::kFont, 40, bad, 0, 0), nullptr) << bad;
}

TEST(EngFont, BadFontsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(HostEngCreateFont("/no/such.ttf", 10, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // The block starts with the same four bytes as a real TrueType file and is zero after that, so
  // it takes more than the right opening bytes to be accepted.
  BYTE junk[64] = {0, 1, 0, 0};
  EXPECT_EQ(HostEngCreateFontFromMemory(junk, sizeof junk, 10, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
  // An em height of 0 is refused even though the file is good.
  EXPECT_EQ(HostEngCreateFont(engtest::kFont, 0, 0, 0), nullptr);
}

TEST(EngFont, GlyphBitsAndOutlinesAreKeptApart) {
  Font f(24);
  ASSERT_NE(f.fo, nullptr);
  // The last argument asks for the positions to be carried in the string; without it pgp would be
  // null and could not be read below.
  STROBJ *str = HostEngCreateString(f.fo, u"H", 1, 10, 30, TRUE);
  ASSERT_NE(str, nullptr);
  HGLYPH hg = str->pgp[0].hg;
  GLYPHDATA *bits = nullptr, *outline = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(f.fo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&bits)), 1u);
  GLYPHBITS *gb = bits->gdf.pgb;
  EXPECT_GT(gb->sizlBitmap.cx, 5);
  // The origin is relative to the baseline with y growing downwards, so bits above it have a
  // negative y.
  EXPECT_LT(gb->ptlOrigin.y, 0) << "the bits start above the baseline";
  EXPECT_GT(bits->fxD, 0);
  ASSERT_EQ(FONTOBJ_cGetGlyphs(f.fo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID *>(&outline)), 1u);
  PATHDATA pd;
  // The enumeration is rewound first, so the record that follows is the first of the outline and
  // must begin a subpath.
  PATHOBJ_vEnumStart(outline->gdf.ppo);
  PATHOBJ_bEnum(outline->gdf.ppo, &pd);
  EXPECT_TRUE(pd.flags & PD_BEGINSUBPATH);
  // Asking for the outline leaves the bits that the string points to.
  EXPECT_EQ(str->pgp[0].pgdf->pgb, gb);
  EXPECT_EQ(bits->gdf.pgb, gb);
  // Glyphs are handed out one at a time: a request for two returns 0, even when both handles are
  // valid.
  HGLYPH two[2] = {hg, hg};
  EXPECT_EQ(FONTOBJ_cGetGlyphs(f.fo, FO_GLYPHBITS, 2, two, reinterpret_cast<PVOID *>(&bits)), 0u);
  // A handle the font does not have gives a count of 0.
  HGLYPH none = 0xFFFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(f.fo, FO_GLYPHBITS, 1, &none, reinterpret_cast<PVOID *>(&bits)), 0u);
  HostEngDeleteString(str);
}

TEST(EngString, PositionsAdvanceAndEnumerateInBatches) {
  Font f(20);
  ASSERT_NE(f.fo, nullptr);
  std::u16string text(40, u'W');
  // Made without carried positions, so pgp is null and the glyphs can only be had by enumerating.
  STROBJ *str = HostEngCreateString(f.fo, text.data(), ULONG(text.size()), 3, 40, FALSE);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->pgp, nullptr);
  EXPECT_TRUE(str->flAccel & SO_HORIZONTAL);
  std::vector<GLYPHPOS> all;
  STROBJ_vEnumStart(str);
  BOOL more;
  int calls = 0;
  // The last batch arrives together with a FALSE return, so the glyphs are stored before the
  // result is tested. The limit of ten calls keeps a broken enumeration from looping forever.
  do {
    ULONG c = 0;
    GLYPHPOS *pg = nullptr;
    more = STROBJ_bEnum(str, &c, &pg);
    all.insert(all.end(), pg, pg + c);
    ++calls;
  } while (more && calls < 10);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(all.size(), 40u);
  EXPECT_EQ(all[0].ptl.x, 3);
  EXPECT_EQ(all[0].ptl.y, 40);
  // Holds across the joins between batches too, so each batch must go on where the one before it
  // stopped.
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_GT(all[i].ptl.x, all[i - 1].ptl.x);
    EXPECT_EQ(all[i].ptl.y, 40);
  }
  // Enumeration starts over.
  STROBJ_vEnumStart(str);
  ULONG c = 0;
  GLYPHPOS *pg = nullptr;
  STROBJ_bEnum(str, &c, &pg);
  EXPECT_EQ(pg[0].ptl.x, 3);
  EXPECT_EQ(STROBJ_dwGetCodePage(str), GetACP());
  HostEngDeleteString(str);
  // With its positions carried, the whole string is one batch.
  str = HostEngCreateString(f.fo, text.data(), ULONG(text.size()), 3, 40, TRUE);
  STROBJ_vEnumStart(str);
  // FALSE means that nothing is left after this batch, not that the call failed: all 40 glyphs
  // were delivered.
  EXPECT_FALSE(STROBJ_bEnum(str, &c, &pg));
  EXPECT_EQ(c, 40u);
  // The batch is the string's own array and not a copy.
  EXPECT_EQ(pg, str->pgp);
  HostEngDeleteString(str);
}

TEST(EngGlyphSet, SingleByteCodePageRunsAndTheFontsOwn) {
  // The set asked for below with code page 0 follows the ANSI code page, so that is fixed first.
  ASSERT_TRUE(HostSetAnsiCodePage(1252));
  // The last argument is a count, not an end: 0x60 characters from 0x20 reach 0x7F, which are
  // consecutive in Unicode and so form one run.
  FD_GLYPHSET *gs = EngComputeGlyphSet(0, 0x20, 0x60);
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->cGlyphsSupported, 0x60u);
  EXPECT_EQ(gs->cRuns, 1u);
  EXPECT_EQ(gs->awcrun[0].wcLow, u' ');
  // Handles count from the first character asked for, so '!' at 0x21 has handle 1.
  EXPECT_EQ(gs->awcrun[0].phg[1], 1u);
  EngFreeMem(gs);
  gs = EngComputeGlyphSet(1252, 0, 256);
  ASSERT_NE(gs, nullptr);
  // 0x80 is the euro sign: it sits in a run of its own, handle 0x80.
  bool euro = false;
  // The runs are searched, so the test does not depend on where the euro's run stands.
  for (ULONG r = 0; r < gs->cRuns; ++r)
    if (gs->awcrun[r].wcLow == u'\x20AC') euro = gs->awcrun[r].phg[0] == 0x80;
  EXPECT_TRUE(euro);
  EXPECT_GE(gs->cjThis, sizeof(FD_GLYPHSET));
  EngFreeMem(gs);
  // 200 plus 100 goes beyond the 256 characters of a single-byte page.
  EXPECT_EQ(EngComputeGlyphSet(0, 200, 100), nullptr);
  Font f(10);
  ASSERT_NE(f.fo, nullptr);
  FD_GLYPHSET *own = FONTOBJ_pfdg(f.fo);
  ASSERT_NE(own, nullptr);
  EXPECT_GT(own->cGlyphsSupported, 100u);
}

}  // namespace

namespace {

// A turned string runs along its angle by the same steps as an upright
// one: the advance is turned once, not once by FreeType and once more.
TEST(EngString, TurnedTextStepsAlongItsAngleAsFarAsUprightText) {
  std::u16string text(6, u'W');
  // Returns the glyph positions by value, since string and font are gone afterwards. A failure
  // gives an empty list, which the size checks then report.
  auto positions = [&](LONG esc) {
    Font f(40, esc);
    std::vector<POINTL> p;
    if (!f.fo) return p;
    STROBJ *str = HostEngCreateString(f.fo, text.data(), ULONG(text.size()), 1000, 1000, TRUE);
    if (!str) return p;
    for (ULONG i = 0; i < str->cGlyphs; ++i) p.push_back(str->pgp[i].ptl);
    HostEngDeleteString(str);
    return p;
  };
  const std::vector<POINTL> upright = positions(0);
  ASSERT_EQ(upright.size(), text.size());
  // From the first to the sixth glyph there are five advances.
  const LONG step = upright[5].x - upright[0].x;
  ASSERT_GT(step, 100);
  struct Case {
    LONG esc;
    LONG dx, dy;  // the direction of the baseline, y down
  } cases[] = {{900, 0, -1}, {1800, -1, 0}, {2700, 0, 1}, {450, 1, -1}};
  for (const Case &c : cases) {
    const std::vector<POINTL> turned = positions(c.esc);
    ASSERT_EQ(turned.size(), text.size()) << c.esc;
    // On a diagonal the distance is shared by both axes: a step of 200 becomes about 141 in x and
    // 141 in y. The tolerance of 6 pixels leaves room for rounding.
    const double scale = (c.dx && c.dy) ? std::sqrt(0.5) : 1.0;
    EXPECT_NEAR(turned[5].x - turned[0].x, c.dx * step * scale, 6) << c.esc;
    EXPECT_NEAR(turned[5].y - turned[0].y, c.dy * step * scale, 6) << c.esc;
  }
}

}  // namespace
