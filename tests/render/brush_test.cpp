// Brushes, colours and raster operations: the mix tables, the realization
// of pattern and hatch brushes, and the colour operators they become.
#include "tests/render/gfxfixture.h"

#include <list>

#include "render/xl/xltags.h"

namespace gfxtest {
namespace {

TEST(MixTest, MixesAndRopsMapBothWays) {
  // The low byte of a mix is the foreground and the high byte the background, and the ROP4 is laid
  // out the same way. 0x0B07 gives 0x5A for the foreground mix 0x07 and 0xAA, which leaves the
  // destination alone, for the background mix 0x0B.
  struct Case {
    MIX mix;
    ROP4 rop4;
  } cases[] = {{0x0D0D, 0xF0F0}, {0x0B07, 0xAA5A}, {0x1010, 0xFFFF}, {0x0101, 0x0000}, {0x0D09, 0xF0A0}};
  for (const Case &c : cases) {
    EXPECT_EQ(MixToRop4(c.mix), c.rop4) << std::hex << c.mix;
    EXPECT_EQ(Rop4ToMix(c.rop4), c.mix) << std::hex << c.rop4;
  }
  // 0x66 combines source and destination, which no mix can express. The result is then the plain
  // copy mix 0x0D0D, even when only the high byte is such an operation, as in 0x66F0.
  EXPECT_EQ(Rop4ToMix(0x6666), 0x0D0Du);
  EXPECT_EQ(Rop4ToMix(0x66F0), 0x0D0Du);
  // A pen replaces 0x5A with 0xF0, while a brush keeps it. With the negated pen target, 0xAA
  // passes unchanged.
  EXPECT_EQ(XlRop3Convert(nullptr, GFX_PEN, 0x5A), 0xF0);
  EXPECT_EQ(XlRop3Convert(nullptr, -GFX_PEN, 0xAA), 0xAA);
  EXPECT_EQ(XlRop3Convert(nullptr, GFX_BRUSH, 0x5A), 0x5A);
}

class BrushTest : public GfxTest {
 protected:
  // The translations are deleted before the palettes they were made from, and all of it before the
  // base class takes down the rest.
  void TearDown() override {
    for (HSURF s : surfaces_) EngDeleteSurface(s);
    for (XLATEOBJ *x : xlates_) HostEngDeleteXlate(x);
    for (HPALETTE h : palettes_) EngDeletePalette(h);
    GfxTest::TearDown();
  }
  SURFOBJ *Bitmap(LONG cx, LONG cy, ULONG format) {
    // A scan-line width of 0 and no bits let the engine choose the row length and provide the
    // memory. Tests must therefore step through rows by lDelta.
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr));
    surfaces_.push_back(h);
    SURFOBJ *so = EngLockSurface(h);
    EngUnlockSurface(so);
    return so;
  }
  XLATEOBJ *Xlate(std::vector<ULONG> colors, ULONG srcFormat) {
    HPALETTE src = nullptr;
    // Formats that hold their colours directly pass an empty list and get a translation without a
    // source palette.
    if (!colors.empty()) {
      src = EngCreatePalette(PAL_INDEXED, ULONG(colors.size()), colors.data(), 0, 0, 0);
      palettes_.push_back(src);
    }
    return xlates_.emplace_back(HostEngCreateXlate(src, srcFormat, nullptr, BMF_24BPP));
  }
  // Realizes into an engine brush and hands back a brush object that
  // carries the realization as the engine would.
  BRUSHOBJ *Realize(SURFOBJ *pattern, XLATEOBJ *xlo, ULONG hatch) {
    BRUSHOBJ *eb = brushes_.emplace_back(HostEngCreateSolidBrush(0, 0));
    if (!DDI_DrvRealizeBrush(eb, Surface(p_), pattern, nullptr, xlo, hatch)) return nullptr;
    // 0xFFFFFFFF marks a brush that is not a solid colour, so the drawing code has to use the
    // realization. That memory is shared with the engine brush in brushes_, not copied.
    plain_.push_back(BRUSHOBJ{0xFFFFFFFF, eb->pvRbrush, 0});
    return &plain_.back();
  }
  // The default mix is a plain copy for foreground and background, ROP4 0xF0F0.
  Ops Color(BRUSHOBJ *b, int target, MIX mix = 0x0D0D) {
    EXPECT_EQ(SetObjectColor(p_, target, nullptr, b, MixToRop4(mix)), 1);
    return Take();
  }

  std::vector<HSURF> surfaces_;
  std::vector<XLATEOBJ *> xlates_;
  std::vector<HPALETTE> palettes_;
  // A list and not a vector: Realize hands out addresses of its elements, and these must survive
  // later additions.
  std::list<BRUSHOBJ> plain_;
};

TEST_F(BrushTest, APenKeepsOnlySourcelessRopsABrushKeepsAll) {
  BRUSHOBJ *b = Solid(0x123456);
  // Mix 0x07 stands for the operation 0x5A. The pen turns it into 0xF0, whereas the brush below
  // sends it unchanged.
  Ops pen = Color(b, GFX_PEN, 0x0707);
  EXPECT_EQ(Find(pen, xl::kSetROP)->find(xl::kROP3)->value.integer(), 0xF0);
  Ops brush = Color(b, GFX_BRUSH, 0x0707);
  EXPECT_EQ(Find(brush, xl::kSetROP)->find(xl::kROP3)->value.integer(), 0x5A);
  // The solid colour's bytes in memory order.
  EXPECT_EQ(Find(brush, xl::kSetBrushSource)->find(xl::kRGBColor)->value.bytes, (std::vector<BYTE>{0x56, 0x34, 0x12}));
  EXPECT_EQ(Find(pen, xl::kSetColorSpace)->find(xl::kColorSpaceObject)->value.integer(), 0);
  // Both targets: pen first.
  Ops both = Color(b, GFX_BOTH);
  ASSERT_EQ(Count(both, xl::kSetColorSpace), 2u);
  // The order is judged by the position of the two operators in the output.
  EXPECT_LT(Find(both, xl::kSetPenSource)->offset, Find(both, xl::kSetBrushSource)->offset);
  // A brush without its realization cannot be drawn.
  BRUSHOBJ none{0xFFFFFFFF, nullptr, 0};
  EXPECT_EQ(SetObjectColor(p_, GFX_BRUSH, nullptr, &none, 0xF0F0), 0);
}

TEST_F(BrushTest, AHatchUnderANopBackgroundIsTransparentAndStretchedByThePatternResolution) {
  // The 600 and 300 set here give a factor of two, so the 8 by 8 hatch comes out as 16 by 16.
  Set(p_, 0x0014, 600);
  Set(p_, 0x0182, 0);
  Set(p_, 0x015C, 300);
  BRUSHOBJ *b = Realize(Bitmap(8, 8, BMF_1BPP), Xlate({0xFFFFFF, 0x0000FF}, BMF_1BPP), HS_CROSS);
  ASSERT_NE(b, nullptr);
  // The background half of the mix is 0x0B, which leaves the destination as it is, so the gaps of
  // the hatch must not be painted.
  Ops ops = Color(b, GFX_BRUSH, 0x0B0D);
  EXPECT_EQ(Find(ops, xl::kSetPaintTxMode)->find(xl::kTxMode)->value.integer(), xl::eTransparent);
  EXPECT_EQ(Find(ops, xl::kSetSourceTxMode)->find(xl::kTxMode)->value.integer(), xl::eTransparent);
  const auto &pal = Find(ops, xl::kSetColorSpace)->find(xl::kPaletteData)->value.bytes;
  ASSERT_EQ(pal.size(), 6u);
  EXPECT_EQ(std::vector<BYTE>(pal.begin(), pal.begin() + 3), (std::vector<BYTE>{0, 0, 0xFF}));  // the hatch colour, blue first
  EXPECT_EQ(std::vector<BYTE>(pal.begin() + 3, pal.end()), (std::vector<BYTE>{0xFF, 0xFF, 0xFF}));
  const auto *begin = Find(ops, xl::kBeginRastPattern);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->find(xl::kSourceWidth)->value.integer(), 16);
  EXPECT_EQ(begin->find(xl::kDestinationSize)->value.integer(0), 16);
  EXPECT_EQ(begin->find(xl::kDestinationSize)->value.integer(1), 16);
  const auto *read = Find(ops, xl::kReadRastPattern);
  // Sixteen one-bit pixels take two bytes, padded to four, and sixteen rows of that make 64.
  ASSERT_EQ(read->data.size(), 64u);
  // Byte 28 is the start of row 7 (28 / 4), where a bar fills the whole row. In row 0, 0xFE has a
  // single zero bit, column 7, which belongs to the vertical bar.
  EXPECT_EQ(read->data[28], 0x00);  // the cross's horizontal bar
  EXPECT_EQ(read->data[0], 0xFE);
  EXPECT_EQ(Find(ops, xl::kSetBrushSource)->find(xl::kPatternSelectID)->value.integer(), 0);
  // Opaque, the same hatch has the background colour as second entry.
  ops = Color(b, GFX_BRUSH);
  const auto &pal2 = Find(ops, xl::kSetColorSpace)->find(xl::kPaletteData)->value.bytes;
  EXPECT_EQ(std::vector<BYTE>(pal2.begin() + 3, pal2.end()), (std::vector<BYTE>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Find(ops, xl::kSetPaintTxMode)->find(xl::kTxMode)->value.integer(), xl::eOpaque);
}

TEST_F(BrushTest, UniformPatternsAreSolidColours) {
  // 24 bits, every pixel the same.
  SURFOBJ *rgb = Bitmap(4, 3, BMF_24BPP);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 4; ++x) {
      // Rows are lDelta bytes apart and pixels three bytes, so any padding at the end of a row
      // stays untouched.
      BYTE *px = static_cast<BYTE *>(rgb->pvScan0) + y * rgb->lDelta + 3 * x;
      px[0] = 1, px[1] = 2, px[2] = 3;
    }
  // HS_DDI_MAX says that this is not one of the standard hatches, so the bitmap itself is the
  // pattern.
  BRUSHOBJ *b = Realize(rgb, Xlate({}, BMF_24BPP), HS_DDI_MAX);
  ASSERT_NE(b, nullptr);
  Ops ops = Color(b, GFX_BRUSH);
  EXPECT_EQ(Find(ops, xl::kBeginRastPattern), nullptr);
  EXPECT_EQ(Find(ops, xl::kSetBrushSource)->find(xl::kRGBColor)->value.bytes, (std::vector<BYTE>{1, 2, 3}));
  // One pixel different: a direct 8-bit raster pattern.
  static_cast<BYTE *>(rgb->pvScan0)[rgb->lDelta * 2 + 9] = 7;
  b = Realize(rgb, Xlate({}, BMF_24BPP), HS_DDI_MAX);
  ops = Color(b, GFX_BRUSH);
  const auto *begin = Find(ops, xl::kBeginRastPattern);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->find(xl::kColorMapping)->value.integer(), xl::eDirectPixel);
  EXPECT_EQ(Find(ops, xl::kReadRastPattern)->data.size(), 36u);
  EXPECT_EQ(Find(ops, xl::kReadRastPattern)->data[33], 7);
  // 8 bits with a table of one colour.
  SURFOBJ *idx = Bitmap(5, 2, BMF_8BPP);
  b = Realize(idx, Xlate({0x00AABBCC}, BMF_8BPP), HS_DDI_MAX);
  ASSERT_NE(b, nullptr);
  ops = Color(b, GFX_BRUSH);
  EXPECT_EQ(Find(ops, xl::kBeginRastPattern), nullptr);
  EXPECT_NE(Find(ops, xl::kSetBrushSource)->find(xl::kRGBColor), nullptr);
}

TEST_F(BrushTest, IndexedAndMaskPatternsGoOutAsRasterPatterns) {
  SURFOBJ *idx = Bitmap(5, 2, BMF_8BPP);
  // One pixel with another index keeps the pattern from being reduced to a solid colour.
  static_cast<BYTE *>(idx->pvScan0)[1] = 1;
  BRUSHOBJ *b = Realize(idx, Xlate({0x000000, 0x0000FF, 0x00FF00}, BMF_8BPP), HS_DDI_MAX);
  ASSERT_NE(b, nullptr);
  Ops ops = Color(b, GFX_PEN);
  // The palette is sent as a full table of 256 entries with three bytes each, although only three
  // colours were given.
  EXPECT_EQ(Find(ops, xl::kSetColorSpace)->find(xl::kPaletteData)->value.count, 768u);
  const auto *begin = Find(ops, xl::kBeginRastPattern);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->find(xl::kColorDepth)->value.integer(), xl::e8Bit);
  EXPECT_EQ(Find(ops, xl::kReadRastPattern)->data.size(), 16u);  // two rows of 8
  EXPECT_NE(Find(ops, xl::kSetPenSource)->find(xl::kPatternSelectID), nullptr);
  // A 1-bit pattern: indexed 1 bit with its two colours.
  SURFOBJ *mono = Bitmap(8, 2, BMF_1BPP);
  static_cast<BYTE *>(mono->pvScan0)[0] = 0xF0;
  b = Realize(mono, Xlate({0x000000, 0xFFFFFF}, BMF_1BPP), HS_DDI_MAX);
  ops = Color(b, GFX_BRUSH);
  begin = Find(ops, xl::kBeginRastPattern);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->find(xl::kColorDepth)->value.integer(), xl::e1Bit);
  // Each row of eight pixels fills one byte and is padded to four, so the second row starts at
  // offset 4.
  EXPECT_EQ(Find(ops, xl::kReadRastPattern)->data, (std::vector<BYTE>{0xF0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BrushTest, RealizationRefusesWhatItCannotRead) {
  SURFOBJ *ok = Bitmap(8, 8, BMF_1BPP);
  XLATEOBJ *xlo = Xlate({0, 0xFFFFFF}, BMF_1BPP);
  BRUSHOBJ *eb = Solid(0);
  SetLastError(0);
  // Everything but the missing colour translation is valid here, so that alone causes the refusal.
  EXPECT_FALSE(DDI_DrvRealizeBrush(eb, Surface(p_), ok, nullptr, nullptr, HS_DDI_MAX));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A zeroed surface object that the driver did not set up as its target.
  SURFOBJ stranger{};
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvRealizeBrush(eb, &stranger, ok, nullptr, xlo, HS_DDI_MAX));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A copy of the surface object, so that one field can be spoiled while the real bitmap stays
  // intact for the next case.
  SURFOBJ odd = *ok;
  odd.iBitmapFormat = BMF_4RLE;
  EXPECT_FALSE(DDI_DrvRealizeBrush(eb, Surface(p_), &odd, nullptr, xlo, HS_DDI_MAX));
  odd = *ok;
  odd.lDelta = 1;  // rows shorter than the pixels they claim
  EXPECT_FALSE(DDI_DrvRealizeBrush(eb, Surface(p_), &odd, nullptr, xlo, HS_DDI_MAX));
  // 32-bit pixels are translated into three bytes each.
  SURFOBJ *wide = Bitmap(2, 1, BMF_32BPP);
  static_cast<ULONG *>(wide->pvScan0)[1] = 0x00102030;
  ASSERT_TRUE(DDI_DrvRealizeBrush(eb, Surface(p_), wide, nullptr, Xlate({}, BMF_32BPP), HS_DDI_MAX));
  const auto *rb = static_cast<const RBrush *>(eb->pvRbrush);
  EXPECT_EQ(rb->format, RBF_24BPP);
  // Two pixels of three bytes; the count leaves out any padding of the row.
  EXPECT_EQ(rb->pixelBytes, 6u);
  EXPECT_EQ(rb->flags & BMF_TOPDOWN, ULONG(BMF_TOPDOWN));
}

TEST_F(BrushTest, ATransparentStampPaintsTwiceThroughItsDots) {
  // These three settings together send the fill through the transparent stamp; the other tests
  // leave them alone.
  p_->pc.stampMode = 1;
  p_->ji.stampLogical = 1;
  p_->ji.stampTransparent = 1;
  PATHOBJ *tri = Path({{{fx(10, 10), fx(50, 10), fx(30, 40)}, true}});
  // A single call with an ordinary solid brush and a copy mix; the second paint and the patterns
  // come from the stamp settings.
  ASSERT_TRUE(DDI_DrvFillPath(Surface(p_), tri, nullptr, Solid(0x0000FF), nullptr, 0x0D0D, FP_WINDINGMODE));
  Ops ops = Take();
  EXPECT_EQ(Count(ops, xl::kPaintPath), 2u);
  std::vector<int64_t> rops;
  for (const auto &o : ops)
    if (o.tag == xl::kSetROP) rops.push_back(o.find(xl::kROP3)->value.integer());
  // The order matters as much as the values. 0xA0 combines pattern and destination with AND, 0xFA
  // combines them with OR, and 0xF0, the plain pattern copy, is set ahead of each.
  EXPECT_EQ(rops, (std::vector<int64_t>{0xF0, 0xA0, 0xF0, 0xFA}));
  EXPECT_EQ(Count(ops, xl::kBeginRastPattern), 2u);
}

}  // namespace
}  // namespace gfxtest
