// Engine bitmaps and the fallbacks that draw into them.
#include "engtest.h"

namespace {

using engtest::Bitmap;
using engtest::Brush;
using engtest::Path;

// Draws into small memory bitmaps with the engine's own blit, stretch, fill, stroke, line, paint
// and text routines, then compares pixels with pictures worked out by hand. Each test makes a
// target of one known colour, draws, and reads it back by single pixel, by count or as rows of
// text where # marks the colour asked for. Rectangles leave out their right and bottom edges,
// which the expected counts rely on. Many calls pass no clip and no translation, so the whole
// surface is open and colours are raw pixel values.
constexpr ULONG kWhite = 0xFFFFFF, kBlack = 0;

TEST(EngSurface, BitmapLayoutByFormatAndOrientation) {
  struct Case {
    ULONG fmt;
    LONG cx;
    // Rows are padded to four bytes: 9 pixels of 4 bits take 36 bits, or 5 bytes, padded to 8; 3
    // pixels of 24 bits take 9 bytes, padded to 12.
    LONG stride;
  } cases[] = {{BMF_1BPP, 9, 4}, {BMF_4BPP, 9, 8}, {BMF_8BPP, 5, 8}, {BMF_16BPP, 3, 8}, {BMF_24BPP, 3, 12},
               {BMF_32BPP, 3, 12}};
  for (const Case &c : cases) {
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{c.cx, 4}, 0, c.fmt, 0, nullptr));
    SURFOBJ *so = EngLockSurface(h);
    ASSERT_NE(so, nullptr) << c.fmt;
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->cjBits, ULONG(c.stride * 4));
    // Bottom-up: the first scan line is the last in memory.
    EXPECT_EQ(so->lDelta, -c.stride);
    EXPECT_EQ(static_cast<BYTE *>(so->pvScan0), static_cast<BYTE *>(so->pvBits) + 3 * c.stride);
    // The indexed formats get their highest pixel value. The others share 0x7FFF, which still fits
    // in 16 bits.
    ULONG maxv = c.fmt == BMF_1BPP ? 1 : c.fmt == BMF_4BPP ? 15 : c.fmt == BMF_8BPP ? 255 : 0x7FFF;
    // One pixel in the last column. With 9 pixels a row it begins a new byte at 1 and 4 bits a
    // pixel, so a wrong bit offset hits padding or a neighbour.
    RECTL px{c.cx - 1, 2, c.cx, 3};
    ASSERT_TRUE(EngEraseSurface(so, &px, maxv));
    ULONG v = 0;
    ASSERT_TRUE(HostEngReadPixel(h, c.cx - 1, 2, &v));
    EXPECT_EQ(v, maxv) << c.fmt;
    ASSERT_TRUE(HostEngReadPixel(h, c.cx - 2, 2, &v));
    // Nothing has written this pixel, so 0 also shows that a new bitmap starts cleared.
    EXPECT_EQ(v, 0u) << "neighbour untouched " << c.fmt;
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(h));
    // The first delete ended the handle, so a repeat reports failure.
    EXPECT_FALSE(EngDeleteSurface(h));
  }
}

TEST(EngSurface, BadBitmapsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 4}, 0, BMF_24BPP, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_JPEG, 0, nullptr), nullptr);
  // This would take 100000 * 100000 * 4 = 40,000,000,000 bytes, more than the 32-bit cjBits can
  // express. The size check must not work on a wrapped product.
  EXPECT_EQ(EngCreateBitmap(SIZEL{100000, 100000}, 0, BMF_32BPP, 0, nullptr), nullptr);
  BYTE user[4];
  // Four 8-bit pixels need four bytes a row and the given stride is 2.
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 1}, 2, BMF_8BPP, 0, user), nullptr) << "stride below a row";
  // Caller's memory: pixels land in it.
  HBITMAP b = EngCreateBitmap(SIZEL{4, 1}, 4, BMF_8BPP, BMF_TOPDOWN, user);
  ASSERT_NE(b, nullptr);
  SURFOBJ *so = EngLockSurface(reinterpret_cast<HSURF>(b));
  RECTL r{1, 0, 2, 1};
  EngEraseSurface(so, &r, 0xAB);
  EXPECT_EQ(user[1], 0xAB);
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(b));
  int junk[16] = {};
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(junk)), nullptr);
}

TEST(EngFallback, PatternFillHonoursAComplexClip) {
  Bitmap bm(8, 4, BMF_24BPP, kWhite);
  CLIPOBJ *pco = EngCreateClip();
  RECTL rs[2] = {{0, 0, 2, 4}, {5, 1, 8, 2}};
  HostEngClipSetRects(pco, rs, 2);
  Brush red(0xFF0000);  // blue lowest: red
  RECTL all{0, 0, 8, 4};
  // PATCOPY uses neither source nor mask, so both are null. The fill is cut to each clip
  // rectangle: columns 0 and 1 on every row, columns 5 to 7 on row 1 only.
  ASSERT_TRUE(EngBitBlt(bm.so, nullptr, nullptr, pco, nullptr, &all, nullptr, nullptr, red.bo, nullptr, ROP4_PATCOPY));
  std::vector<std::string> want = {"##......", "##...###", "##......", "##......"};
  EXPECT_EQ(bm.Picture(0xFF0000), want);
  EngDeleteClip(pco);
}

TEST(EngFallback, RasterOperationsWorkOnPixelValues) {
  // The operation is applied bit by bit to the pixel value. MERGECOPY, for example, is source and
  // pattern: 0xF0 & 0x3C = 0x30 in each byte.
  struct Case {
    ROP4 rop;
    ULONG dst, src, pat, want;
  } cases[] = {
      {ROP4_SRCCOPY, 0x111111, 0x00FF00, 0, 0x00FF00},
      {ROP4_SRCAND, 0x0F0F0F, 0x00FFFF, 0, 0x000F0F},
      {ROP4_SRCINVERT, 0xFF00FF, 0xFFFFFF, 0, 0x00FF00},
      {ROP4_DSTINVERT, 0x0000FF, 0, 0, 0xFFFF00},
      {ROP4_PATINVERT, 0x00FF00, 0, 0xFFFFFF, 0xFF00FF},
      {ROP4_BLACKNESS, 0x123456, 0, 0, 0},
      {ROP4_WHITENESS, 0x123456, 0, 0, 0xFFFFFF},
      {ROP4_MERGECOPY, 0, 0xF0F0F0, 0x3C3C3C, 0x303030},
  };
  for (const Case &c : cases) {
    Bitmap dst(2, 2, BMF_24BPP, c.dst), src(2, 2, BMF_24BPP, c.src);
    Brush pat(c.pat);
    // Only one of the four pixels is drawn, which leaves (1, 1) to show that the rectangle is
    // respected.
    RECTL r{0, 0, 1, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &at, nullptr, pat.bo, nullptr, c.rop));
    EXPECT_EQ(dst.At(0, 0), c.want) << std::hex << c.rop;
    EXPECT_EQ(dst.At(1, 1), c.dst) << "outside the rectangle";
  }
}

TEST(EngFallback, MaskChoosesForegroundOrBackgroundRop) {
  Bitmap dst(4, 1, BMF_24BPP, 0x000000), src(4, 1, BMF_24BPP, 0x0000FF), mask(4, 1, BMF_1BPP, 0);
  RECTL one{1, 0, 3, 1};
  // The mask is now 0, 1, 1, 0.
  EngEraseSurface(mask.so, &one, 1);
  RECTL r{0, 0, 4, 1};
  POINTL at{0, 0};
  // Source where the mask is 1, destination kept where it is 0.
  ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &r, &at, &at, nullptr, nullptr, 0xAACC));
  // A ROP4 holds two operations: the low byte 0xCC copies the source at x 1 and 2, and the high
  // byte 0xAA keeps the destination at x 0 and 3.
  EXPECT_EQ(dst.Picture(0x0000FF), std::vector<std::string>{".##."});
  SetLastError(0);
  // The two halves differ, so without a mask there is nothing to choose between them, and the call
  // fails instead of picking one.
  EXPECT_FALSE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &at, &at, nullptr, nullptr, 0xAACC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(EngFallback, CopyWithTranslationAndOverlapAndSourceEdges) {
  // An 8-bit source with a two-entry palette onto a 24-bit target.
  Bitmap src(3, 1, BMF_8BPP, 0), dst(5, 1, BMF_24BPP, kWhite);
  // Source pixels are now the indices 0, 1, 0.
  RECTL r1{1, 0, 2, 1};
  EngEraseSurface(src.so, &r1, 1);
  ULONG entries[2] = {0x000000, 0x0000FF};  // red as 0x00BBGGRR
  HPALETTE ind = EngCreatePalette(PAL_INDEXED, 2, entries, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ *x = HostEngCreateXlate(ind, 0, bgr, 0);
  // The rectangle runs past the source: those pixels stay as they were.
  RECTL d{0, 0, 5, 1};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, x, &d, &at));
  EXPECT_EQ(dst.At(0, 0), 0u);
  // Index 1 is red, 0x0000FF in the palette, and becomes 0xFF0000 in the blue-lowest target.
  EXPECT_EQ(dst.At(1, 0), 0xFF0000u);
  // The source is 3 wide, so x 3 has no source pixel and keeps its white.
  EXPECT_EQ(dst.At(3, 0), kWhite);
  HostEngDeleteXlate(x);
  EngDeletePalette(ind);
  EngDeletePalette(bgr);
  // Overlapping move within one bitmap reads before it writes.
  Bitmap row(6, 1, BMF_8BPP, 0);
  for (LONG i = 0; i < 6; ++i) {
    RECTL p{i, 0, i + 1, 1};
    EngEraseSurface(row.so, &p, ULONG(i + 1));
  }
  RECTL to{1, 0, 6, 1};
  ASSERT_TRUE(EngCopyBits(row.so, row.so, nullptr, nullptr, &to, &at));
  // The row 1 2 3 4 5 6 becomes 1 1 2 3 4 5. A plain left-to-right copy would spread the first 1
  // over the whole row.
  for (LONG i = 1; i < 6; ++i) EXPECT_EQ(row.At(i, 0), ULONG(i)) << i;
}

TEST(EngFallback, StretchScalesAndMirrors) {
  Bitmap src(2, 1, BMF_24BPP, kBlack), dst(4, 2, BMF_24BPP, kWhite);
  RECTL p{1, 0, 2, 1};
  EngEraseSurface(src.so, &p, 0x0000FF);
  RECTL s{0, 0, 2, 1}, d{0, 0, 4, 2};
  // Each source column covers two target columns, so the red right half lands on x 2 and 3.
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  EXPECT_EQ(dst.Picture(0x0000FF), (std::vector<std::string>{"..##", "..##"}));
  // Left 4 above right 0 asks for a mirror image. The second stretch covers the whole target, so
  // no clearing is needed in between.
  RECTL mirrored{4, 0, 0, 2};
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &mirrored, &s, nullptr,
                            COLORONCOLOR));
  EXPECT_EQ(dst.Picture(0x0000FF), (std::vector<std::string>{"##..", "##.."}));
}

TEST(EngFallback, FillRulesOfNestedFigures) {
  // Two squares of the same orientation, one inside the other.
  for (FLONG rule : {FLONG(FP_ALTERNATEMODE), FLONG(FP_WINDINGMODE)}) {
    Bitmap bm(8, 8, BMF_24BPP, kWhite);
    Path p;
    p.Move(0, 0).Lines({{8, 0}, {8, 8}, {0, 8}}).Close();
    p.Move(2, 2).Lines({{6, 2}, {6, 6}, {2, 6}}).Close();
    Brush black(kBlack);
    // The low byte is the mix for the foreground and the next byte the one for the background;
    // here they are the same.
    ASSERT_TRUE(EngFillPath(bm.so, p.po, nullptr, black.bo, nullptr, R2_COPYPEN | (R2_COPYPEN << 8), rule));
    EXPECT_EQ(bm.At(0, 0), kBlack);
    EXPECT_EQ(bm.At(7, 7), kBlack);
    // A point in the inner square is enclosed twice in the same direction. Winding 2 is not zero,
    // so it is filled; two crossings are an even number, so the alternate rule leaves a hole.
    EXPECT_EQ(bm.At(4, 4), rule == FP_WINDINGMODE ? kBlack : kWhite) << rule;
    // The hole is 4 by 4, and 64 - 16 = 48.
    EXPECT_EQ(bm.Count(kBlack), rule == FP_WINDINGMODE ? 64u : 48u);
  }
}

TEST(EngFallback, BezierFillStaysWithinItsHull) {
  Bitmap bm(20, 20, BMF_24BPP, kWhite);
  Path p;
  p.Move(0, 10).Beziers({{0, 0}, {20, 0}, {20, 10}}).Close();
  Brush black(kBlack);
  ASSERT_TRUE(EngFillPath(bm.so, p.po, nullptr, black.bo, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
  // Between the curve and the closing edge, which runs along y 10.
  EXPECT_EQ(bm.At(10, 8), kBlack);
  // At the middle of the curve y is (10 + 3 * 0 + 3 * 0 + 10) / 8 = 2.5, although the control
  // points reach y 0.
  EXPECT_EQ(bm.At(10, 1), kWhite) << "the curve peaks at y 2.5";
  EXPECT_EQ(bm.At(10, 12), kWhite);
}

TEST(EngFallback, StrokesCosmeticAndWide) {
  Bitmap bm(10, 10, BMF_24BPP, kWhite);
  Path p;
  p.Move(1, 1).Lines({{8, 1}});
  Brush black(kBlack);
  // Zeroed attributes mean a cosmetic solid line, one pixel wide whatever the scale.
  LINEATTRS la{};
  ASSERT_TRUE(EngStrokePath(bm.so, p.po, nullptr, nullptr, black.bo, nullptr, &la, R2_COPYPEN));
  // A stroked path includes its end pixel: x 1 to 8 is eight pixels. EngLineTo leaves its last one
  // out.
  EXPECT_EQ(bm.Picture(kBlack)[1], ".########.");
  EXPECT_EQ(bm.Count(kBlack), 8u);
  Bitmap wide(10, 10, BMF_24BPP, kWhite);
  Path q;
  q.Move(1, 5).Lines({{9, 5}});
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = 4.0f;
  la.iEndCap = ENDCAP_BUTT;
  la.iJoin = JOIN_MITER;
  ASSERT_TRUE(EngStrokePath(wide.so, q.po, nullptr, nullptr, black.bo, nullptr, &la, R2_COPYPEN));
  // A width of 4 centred on y 5 spans y 3 to 7, which is rows 3, 4, 5 and 6.
  for (LONG y : {3, 4, 5, 6}) EXPECT_EQ(wide.At(5, y), kBlack) << y;
  EXPECT_EQ(wide.At(5, 2), kWhite);
  EXPECT_EQ(wide.At(5, 7), kWhite);
  EXPECT_EQ(wide.At(0, 5), kWhite) << "butt ends";
  // Butt ends add no length, so 8 columns by 4 rows are inked. Square ends would add two columns
  // at each side.
  EXPECT_EQ(wide.Count(kBlack), 32u);
}

TEST(EngFallback, LineToLeavesTheLastPixelAndMixInverts) {
  Bitmap bm(6, 6, BMF_24BPP, kWhite);
  Brush any(0u);
  // R2_NOT inverts the target and ignores the brush colour. A pixel visited twice would turn white
  // again, so this also shows that each is drawn once.
  ASSERT_TRUE(EngLineTo(bm.so, nullptr, any.bo, 0, 0, 5, 5, nullptr, R2_NOT));
  for (LONG i = 0; i < 5; ++i) EXPECT_EQ(bm.At(i, i), kBlack) << i;
  EXPECT_EQ(bm.At(5, 5), kWhite);
}

TEST(EngFallback, PaintWithAHatchBrush) {
  Bitmap bm(8, 8, BMF_24BPP, kWhite);
  Brush hatch(HostEngCreateHatchBrush(HS_HORIZONTAL, kBlack));
  CLIPOBJ *pco = EngCreateClip();
  RECTL r{0, 0, 8, 8};
  HostEngClipSetRects(pco, &r, 1);
  ASSERT_TRUE(EngPaint(bm.so, pco, hatch.bo, nullptr, R2_COPYPEN));
  EXPECT_EQ(bm.Picture(kBlack)[3], "########");
  // One row in eight belongs to the horizontal hatch, row 3. The other rows keep the white of the
  // bitmap.
  EXPECT_EQ(bm.Count(kBlack), 8u);
  // The area to paint comes from the clip alone, so without one the call is refused.
  EXPECT_FALSE(EngPaint(bm.so, nullptr, hatch.bo, nullptr, R2_COPYPEN));
  EngDeleteClip(pco);
}

TEST(EngFallback, TextDrawsGlyphBitsAtTheirPositions) {
  Bitmap bm(60, 30, BMF_24BPP, kWhite);
  FONTOBJ *pfo = HostEngCreateFont(engtest::kFont, 20, 0, 0);
  ASSERT_NE(pfo, nullptr) << "font missing: " << engtest::kFont;
  // The pen starts at x 5 on a baseline at y 22.
  STROBJ *str = HostEngCreateString(pfo, u"HI", 2, 5, 22, FALSE);
  ASSERT_NE(str, nullptr);
  Brush black(kBlack);
  RECTL opaque{0, 0, 60, 30};
  Brush grey(0x808080);
  ASSERT_TRUE(EngTextOut(bm.so, str, pfo, nullptr, nullptr, &opaque, black.bo, grey.bo, nullptr,
                         R2_COPYPEN | (R2_NOP << 8)));
  // Grey must go down before the glyphs, or it would cover them.
  EXPECT_EQ(bm.Count(kWhite), 0u) << "the opaque rectangle covers all";
  size_t ink = bm.Count(kBlack);
  // The exact count depends on the font, so this only asks for a plausible amount of ink.
  EXPECT_GT(ink, 40u);
  // All ink lies in the string's background rectangle, above the baseline.
  for (LONG y = 0; y < 30; ++y)
    for (LONG x = 0; x < 60; ++x)
      if (bm.At(x, y) == kBlack) {
        EXPECT_GE(x, str->rclBkGround.left);
        EXPECT_LT(x, str->rclBkGround.right);
        // Neither letter has a descender, so nothing reaches the baseline row or below.
        EXPECT_LT(y, 22);
      }
  // The string was built from the font, so it is deleted first.
  HostEngDeleteString(str);
  HostEngDeleteFont(pfo);
}

}  // namespace

namespace {

TEST(EngFallback, ExtremeCoordinatesDrawOnlyWhatIsVisible) {
  using engtest::Bitmap;
  using engtest::Brush;
  Bitmap bm(8, 6, BMF_24BPP, 0xFFFFFF);
  Brush black(0u);
  // The width is 4294967294, which overflows a LONG. It has to be clipped or widened before
  // anything is computed from it.
  RECTL huge{-2147483647, -2147483647, 2147483647, 2147483647};
  ASSERT_TRUE(EngBitBlt(bm.so, nullptr, nullptr, nullptr, nullptr, &huge, nullptr, nullptr, black.bo, nullptr,
                        ROP4_PATCOPY));
  EXPECT_EQ(bm.Count(0), 48u);
  Bitmap line(8, 6, BMF_24BPP, 0xFFFFFF);
  // The line is 4,000,000,000 pixels long, so its length overflows a LONG too. Its undrawn last
  // pixel is far outside, so all eight columns are inked.
  ASSERT_TRUE(EngLineTo(line.so, nullptr, black.bo, -2000000000, 3, 2000000000, 3, nullptr, R2_COPYPEN));
  EXPECT_EQ(line.Picture(0)[3], "########");
  EXPECT_EQ(line.Count(0), 8u);
  // A source far away from the visible part: nothing to copy.
  Bitmap src(2, 2, BMF_24BPP, 0);
  POINTL far{2147483000, 0};
  RECTL r{0, 0, 8, 6};
  Bitmap dst(8, 6, BMF_24BPP, 0xFFFFFF);
  // Having nothing to copy is still success, and the target stays white.
  ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, nullptr, &r, &far));
  EXPECT_EQ(dst.Count(0), 0u);
  RECTL s{0, 0, 2, 2};
  // Scaling must map visible pixels back to the source without overflowing on the same huge width.
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &huge, &s, nullptr,
                            COLORONCOLOR));
}

}  // namespace
