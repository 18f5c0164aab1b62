// Clip, path, palette/translation, transform and brush objects.
#include <cmath>

#include "engtest.h"

namespace {

using engtest::Path;

// Builds clips, paths, colour translations, transforms, float objects and brushes through the
// engine calls and checks what can be read back. Clips and paths are read the same way: restart
// the enumeration, then pull records until the call returns FALSE. The last record arrives
// together with that FALSE, so both helper loops take the data before they test the result. Each
// loop also ends after 100 calls, which turns an enumeration that never finishes into a failed
// comparison instead of a hang.
std::vector<RECTL> EnumAll(CLIPOBJ *pco, ULONG dir, ULONG perCall) {
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, dir, 0);
  // The buffer is a count followed by the rectangles, so three per call need 4 + 3 * 16 = 52
  // bytes.
  std::vector<BYTE> buf(sizeof(ULONG) + perCall * sizeof(RECTL));
  BOOL more;
  int guard = 0;
  do {
    more = CLIPOBJ_bEnum(pco, ULONG(buf.size()), reinterpret_cast<ULONG *>(buf.data()));
    ENUMRECTS *er = reinterpret_cast<ENUMRECTS *>(buf.data());
    for (ULONG i = 0; i < er->c; ++i) out.push_back(er->arcl[i]);
  } while (more && ++guard < 100);
  return out;
}

TEST(EngClip, EnumeratesInEachDirection) {
  CLIPOBJ *pco = EngCreateClip();
  ASSERT_NE(pco, nullptr);
  EXPECT_EQ(pco->iDComplexity, DC_TRIVIAL);
  // Two bands of two rectangles.
  RECTL rs[4] = {{10, 10, 20, 20}, {0, 0, 5, 5}, {30, 10, 40, 20}, {8, 0, 12, 5}};
  // The input mixes the bands: y 0 to 5 holds lefts 0 and 8, y 10 to 20 holds lefts 10 and 30.
  // Enumeration has to sort them.
  ASSERT_TRUE(HostEngClipSetRects(pco, rs, 4));
  EXPECT_EQ(pco->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(pco->rclBounds.left, 0);
  EXPECT_EQ(pco->rclBounds.right, 40);
  // The horizontal direction reverses rectangles within a band and the vertical one reverses the
  // bands, so CD_LEFTDOWN gives 8, 0 from the upper band before 30, 10 from the lower.
  struct Case {
    ULONG dir;
    std::vector<LONG> lefts;
  } cases[] = {
      {CD_RIGHTDOWN, {0, 8, 10, 30}},
      {CD_LEFTDOWN, {8, 0, 30, 10}},
      {CD_RIGHTUP, {10, 30, 0, 8}},
      {CD_LEFTUP, {30, 10, 8, 0}},
  };
  for (const Case &c : cases) {
    // One rectangle per call, a split inside the second band, and everything in a single call must
    // give the same sequence.
    for (ULONG per : {1u, 3u, 10u}) {
      std::vector<RECTL> got = EnumAll(pco, c.dir, per);
      ASSERT_EQ(got.size(), 4u) << c.dir << " " << per;
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].left, c.lefts[i]) << "dir " << c.dir << " at " << i;
    }
  }
  // The last argument limits the count: four rectangles exceed a limit of 3 and give 0xFFFFFFFF,
  // while a limit of 4 returns the true count.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 3), 0xFFFFFFFFu);
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 4), 4u);
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, 7, CD_ANY, 0), 0xFFFFFFFFu);
  // A buffer too small for one rectangle gets none and reads as done.
  ULONG tiny[2] = {9, 9};
  EXPECT_FALSE(CLIPOBJ_bEnum(pco, 3, tiny));
  EngDeleteClip(pco);
}

TEST(EngClip, OneRectangleAndItsPath) {
  CLIPOBJ *pco = EngCreateClip();
  RECTL r{7, 3, 2, 9};  // given backwards
  ASSERT_TRUE(HostEngClipSetRects(pco, &r, 1));
  EXPECT_EQ(pco->iDComplexity, DC_RECT);
  // Left 7 and right 2 are swapped into order; top 3 and bottom 9 already were.
  EXPECT_EQ(pco->rclBounds.left, 2);
  EXPECT_EQ(pco->rclBounds.right, 7);
  std::vector<RECTL> got = EnumAll(pco, CD_ANY, 4);
  ASSERT_EQ(got.size(), 1u);
  // The path is a separate object that the caller deletes, apart from the clip.
  PATHOBJ *ppo = CLIPOBJ_ppoGetPath(pco);
  ASSERT_NE(ppo, nullptr);
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  EXPECT_EQ(b.xLeft, LTOFX(2));
  EXPECT_EQ(b.yBottom, LTOFX(9));
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  // FALSE means no more records, not no data: this one record holds the four corners of the whole
  // closed figure.
  EXPECT_FALSE(PATHOBJ_bEnum(ppo, &pd));
  EXPECT_EQ(pd.count, 4u);
  EXPECT_EQ(pd.flags, FLONG(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE));
  EngDeletePath(ppo);
  EngDeleteClip(pco);
}

// Flags and count are copied out because each PATHOBJ_bEnum call refills the same PATHDATA.
struct Rec {
  FLONG flags;
  ULONG count;
};

// Restarts the enumeration first, so it can be called on a path that was already read. A record
// without points is dropped.
std::vector<Rec> Records(PATHOBJ *ppo) {
  std::vector<Rec> out;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  int guard = 0;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count) out.push_back(Rec{pd.flags, pd.count});
  } while (more && ++guard < 100);
  return out;
}

TEST(EngPath, RecordsCarrySubpathBezierAndClosingFlags) {
  Path p;
  // A record holds either lines or curves. The start and two line ends make 3 points, then the
  // curve's 3 points follow in a record of their own that carries the closing flags.
  p.Move(0, 0).Lines({{10, 0}, {10, 10}}).Beziers({{5, 15}, {0, 15}, {0, 10}}).Close();
  p.Move(20, 20).Beziers({{21, 21}, {22, 22}, {23, 23}}).Lines({{30, 20}});
  // A start point with nothing after it still forms a subpath, so its record both begins and ends
  // one.
  p.Move(50, 50);
  std::vector<Rec> r = Records(p.po);
  std::vector<Rec> want = {
      {PD_BEGINSUBPATH, 3},
      {PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, 3},
      {PD_BEGINSUBPATH | PD_BEZIERS, 4},
      {PD_ENDSUBPATH, 1},
      {PD_BEGINSUBPATH | PD_ENDSUBPATH, 1},
  };
  ASSERT_EQ(r.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r[i].flags, want[i].flags) << i;
    EXPECT_EQ(r[i].count, want[i].count) << i;
  }
  EXPECT_TRUE(p.po->fl & PO_BEZIERS);
  // Two lines and a curve in the first figure, a curve and a line in the second. The closing edge
  // and the lone start point are not counted.
  EXPECT_EQ(p.po->cCurves, 2u + 1u + 1u + 1u);
  RECTFX b;
  PATHOBJ_vGetBounds(p.po, &b);
  // The lone point at 50 counts towards the bounds although no line reaches it.
  EXPECT_EQ(b.xRight, LTOFX(50));
  EXPECT_EQ(b.yTop, 0);
  // The first point of each subpath leads its first record.
  PATHDATA pd;
  PATHOBJ_vEnumStart(p.po);
  PATHOBJ_bEnum(p.po, &pd);
  PATHOBJ_bEnum(p.po, &pd);
  PATHOBJ_bEnum(p.po, &pd);
  // The third record is the first of the second subpath, so it leads with the start point (20,
  // 20).
  EXPECT_EQ(pd.pptfx[0].x, LTOFX(20));
}

TEST(EngPath, BadBuildsAreRefused) {
  Path p;
  POINTFIX two[2] = {{0, 0}, {16, 16}};
  SetLastError(0);
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(p.po, two, 2)) << "no start point";
  p.Move(1, 1);
  // Bezier points come in threes, two controls and an end, so a count of 2 is refused and the path
  // stays usable for the next call.
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(p.po, two, 2)) << "not three points a curve";
  EXPECT_TRUE(PATHOBJ_bPolyLineTo(p.po, two, 2));
  EXPECT_TRUE(PATHOBJ_bCloseFigure(p.po));
  // The figure is already closed and no new one has been opened.
  EXPECT_FALSE(PATHOBJ_bCloseFigure(p.po));
  // After a closed figure the next one starts where it started.
  EXPECT_TRUE(PATHOBJ_bPolyLineTo(p.po, two, 1));
  std::vector<Rec> r = Records(p.po);
  ASSERT_EQ(r.size(), 2u);
  PATHDATA pd;
  PATHOBJ_vEnumStart(p.po);
  PATHOBJ_bEnum(p.po, &pd);
  PATHOBJ_bEnum(p.po, &pd);
  // The new figure's implied start is the closed figure's start (1, 1), not its last point.
  EXPECT_EQ(pd.pptfx[0].x, LTOFX(1));
  int junk[4] = {};
  EXPECT_FALSE(PATHOBJ_bEnum(reinterpret_cast<PATHOBJ *>(junk), &pd));
  // The count is zeroed on refusal, so a caller that loops over the points finds none.
  EXPECT_EQ(pd.count, 0u);
}

TEST(EngXlate, PalettesTranslateBothWays) {
  // An application's COLORREF (red lowest) onto a device whose pixels are
  // blue lowest.
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  // Entries are written red lowest, so index 0 is red and index 1 is green.
  ULONG idx[2] = {0x0000FF, 0x00FF00};
  HPALETTE ind = EngCreatePalette(PAL_INDEXED, 2, idx, 0, 0, 0);
  ASSERT_TRUE(rgb && bgr && ind);
  XLATEOBJ *x = HostEngCreateXlate(rgb, 0, bgr, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(XLATEOBJ_iXlate(x, 0x0000FF), 0xFF0000u);
  // Swapping the outer bytes turns 0x123456 into 0x563412; green stays in the middle.
  EXPECT_EQ(XLATEOBJ_iXlate(x, 0x123456), 0x563412u);
  HostEngDeleteXlate(x);
  x = HostEngCreateXlate(ind, 0, bgr, 0);
  EXPECT_TRUE(x->flXlate & XO_TABLE);
  EXPECT_EQ(XLATEOBJ_iXlate(x, 0), 0xFF0000u);
  EXPECT_EQ(XLATEOBJ_iXlate(x, 1), 0x00FF00u);
  EXPECT_EQ(XLATEOBJ_iXlate(x, 9), 0u) << "outside the table";
  ULONG pal[4] = {};
  // With no buffer and a count of 0 the call returns the number of entries.
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 0, nullptr), 2u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 1, pal), 1u);
  EXPECT_EQ(pal[0], 0x0000FFu);
  // Only the one entry asked for was written.
  EXPECT_EQ(pal[1], 0u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_DESTPALETTE, 4, pal), 0u) << "not indexed";
  HostEngDeleteXlate(x);
  // Without a destination palette the format decides, and 24 bits a pixel is blue lowest. Both
  // sides agree, so nothing needs translating.
  x = HostEngCreateXlate(bgr, 0, nullptr, BMF_24BPP);
  EXPECT_TRUE(x->flXlate & XO_TRIVIAL);
  HostEngDeleteXlate(x);
  // A 5-5-5 source grows to 8 bits a channel.
  x = HostEngCreateXlate(nullptr, BMF_16BPP, bgr, 0);
  // 0x7C00 is the red field full, 31 of 31, which must become 255 rather than 31 * 8 = 248.
  EXPECT_EQ(XLATEOBJ_iXlate(x, 0x7C00), 0xFF0000u);
  HostEngDeleteXlate(x);
  // No translation object means the value passes through unchanged.
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0xABCDEF), 0xABCDEFu);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
  // The red mask is 0, and a bitfield palette needs a mask for each channel.
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0, 0x3E0, 0x1F), nullptr);
  EXPECT_TRUE(EngDeletePalette(rgb));
  EXPECT_FALSE(EngDeletePalette(rgb));
  EngDeletePalette(bgr);
  EngDeletePalette(ind);
}

TEST(EngXform, ComplexityAndApplication) {
  struct Case {
    FLOATL m[6];
    ULONG complexity;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
      {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
      {{2, 0, 0, 3, 5, 0}, GX_SCALE},
      {{0, 1, -1, 0, 0, 0}, GX_GENERAL},
  };
  for (const Case &c : cases) {
    XFORMOBJ *x = HostEngCreateXform(c.m);
    XFORML xf;
    EXPECT_EQ(XFORMOBJ_iGetXform(x, &xf), c.complexity);
    // The rotation case has 1 in m[1] and -1 in m[2], so swapped off-diagonal terms would show
    // here.
    EXPECT_EQ(xf.eM21, c.m[2]);
    FLOATOBJ_XFORM fx;
    EXPECT_EQ(XFORMOBJ_iGetFloatObjXform(x, &fx), c.complexity);
    EXPECT_EQ(FLOATOBJ_GetFloat(&fx.eM11), c.m[0]);
    HostEngDeleteXform(x);
  }
  FLOATL m[6] = {2, 0, 0, 3, 10, 20};
  XFORMOBJ *x = HostEngCreateXform(m);
  POINTL p[2] = {{1, 1}, {-2, 4}};
  POINTL out[2];
  // With this matrix x becomes 2x + 10 and y becomes 3y + 20: (1, 1) goes to (12, 23) and (-2, 4)
  // to (6, 32).
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x, XF_LTOL, 2, p, out));
  EXPECT_EQ(out[0].x, 12);
  EXPECT_EQ(out[1].y, 32);
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x, XF_LTOFX, 1, p, out));
  EXPECT_EQ(out[0].x, 12 * 16);
  POINTL back[1];
  // Backwards, 192 / 16 = 12 and (12 - 10) / 2 = 1; likewise 368 / 16 = 23 and (23 - 20) / 3 = 1.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x, XF_INV_FXTOL, 1, out, back));
  EXPECT_EQ(back[0].x, 1);
  EXPECT_EQ(back[0].y, 1);
  // In place.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x, XF_LTOL, 2, p, p));
  EXPECT_EQ(p[1].x, 6);
  EXPECT_FALSE(XFORMOBJ_bApplyXform(x, 9, 1, p, out));
  HostEngDeleteXform(x);
  // The determinant is 0, so there is no inverse to apply.
  FLOATL singular[6] = {0, 0, 0, 0, 1, 1};
  x = HostEngCreateXform(singular);
  EXPECT_FALSE(XFORMOBJ_bApplyXform(x, XF_INV_LTOL, 1, p, out));
  HostEngDeleteXform(x);
}

TEST(EngFloatObj, ConversionsTruncateTowardZero) {
  FLOATOBJ f;
  struct {
    float in;
    LONG out;
  } cases[] = {{2.9f, 2}, {-2.9f, -2}, {0.5f, 0}, {1e20f, 2147483647}, {-1e20f, LONG(-2147483647 - 1)}};
  // Values beyond the range of a LONG stop at its limits, and -2.9 gives -2, where rounding down
  // would give -3.
  for (auto &c : cases) {
    FLOATOBJ_SetFloat(&f, c.in);
    EXPECT_EQ(FLOATOBJ_GetLong(&f), c.out) << c.in;
  }
  FLOATOBJ_SetLong(&f, 7);
  FLOATOBJ_DivLong(&f, 2);
  // The division is done in floating point; integer division would leave 3.
  EXPECT_EQ(FLOATOBJ_GetFloat(&f), 3.5f);
}

TEST(EngBrush, SolidColourAndRealisationWithoutADriver) {
  // The first value is the device pixel, the second the COLORREF it came from, and the brush keeps
  // both.
  BRUSHOBJ *b = HostEngCreateSolidBrush(0x563412, 0x123456);
  EXPECT_EQ(b->iSolidColor, 0x563412u);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(b), 0x123456u);
  // No device to realise it for: nothing.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(b), nullptr);
  void *rb = BRUSHOBJ_pvAllocRbrush(b, 12);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(b->pvRbrush, rb);
  HostEngDeleteBrush(b);
  // A bare structure not made by the engine has no room for a realisation, so allocation fails,
  // and its colour query falls back to iSolidColor.
  BRUSHOBJ foreign{0x10, nullptr, 0};
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&foreign, 4), nullptr);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&foreign), 0x10u);
  // HS_DDI_MAX is the count of hatch styles, one past the last valid one.
  EXPECT_EQ(HostEngCreateHatchBrush(HS_DDI_MAX, 0), nullptr);
}

}  // namespace
