// Bit-block transfers over a device of the sample printer: fills, images
// with their colours, sizes and geometry, 1-bit images, the resolution
// reduction and the link-image bracket.
#include <list>

#include "render/image.h"
#include "render/xl/xltags.h"
#include "tests/render/gfxfixture.h"

// The hook the engine calls, through the renderer's table of workers.
extern "C" BOOL DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                            POINTL *pptlSrc);

namespace gfxtest {
namespace {

// A missing operator or attribute reads as -1, so a test can chain Find into Attr without a null
// check and still fail on the comparison.
int64_t Attr(const xltest::Operator *o, WORD id, size_t i = 0) {
  if (!o) return -1;
  const xltest::Attribute *a = o->find(id);
  return a ? a->value.integer(i) : -1;
}
// The control-record codes among the operators.
std::vector<int64_t> Records(const Ops &ops) {
  // Stream order is kept because tests check that a bracket ends before the next one starts.
  std::vector<int64_t> r;
  for (const auto &o : ops)
    if (o.tag == xl::kControlRecord) r.push_back(Attr(&o, xl::kAttrControl));
  return r;
}

// Adds source bitmaps, translations and short forms of the transfer calls to the open page. What
// the helpers create is kept in the member lists, so a test can pass the results straight on and
// never frees them.
class ImageTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below could run on a device that was not made.
    if (HasFatalFailure()) return;
    img_Register();
    surf_.hsurf = p_->surface;
    Set(p_, 0x0014, 600);
    Set(p_, 0x0015, 600);
  }
  void TearDown() override {
    // Translations are deleted before the palettes they were made from, and the merge state is
    // switched off while the device still exists, since the base TearDown ends it.
    for (HSURF s : surfaces_) EngDeleteSurface(s);
    for (XLATEOBJ *x : xlates_) HostEngDeleteXlate(x);
    for (HPALETTE h : palettes_) EngDeletePalette(h);
    if (p_) DisableMergeImage(p_);
    GfxTest::TearDown();
  }
  SURFOBJ *Bitmap(LONG cx, LONG cy, ULONG format) {
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr));
    surfaces_.push_back(h);
    // The lock serves to turn the handle into a surface pointer, which the tests go on using until
    // TearDown deletes the surface. Tests also count on pixels they do not set being 0.
    SURFOBJ *so = EngLockSurface(h);
    EngUnlockSurface(so);
    return so;
  }
  // Steps by the surface's own stride, because rows are padded: three 24-bit pixels are 9 bytes in
  // a row of 12.
  BYTE *Row(SURFOBJ *so, LONG y) { return static_cast<BYTE *>(so->pvScan0) + so->lDelta * y; }
  // A 24-bit bitmap whose pixel (x, y) is bytes (x, y, 7).
  SURFOBJ *Gradient(LONG cx, LONG cy) {
    SURFOBJ *so = Bitmap(cx, cy, BMF_24BPP);
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        BYTE *q = Row(so, y) + x * 3;
        // The coordinates are cut to a byte, so in images wider than 256 the pattern repeats.
        q[0] = BYTE(x), q[1] = BYTE(y), q[2] = 7;
      }
    return so;
  }
  XLATEOBJ *Table(std::vector<ULONG> table) {
    // Lists and not vectors hold the tables and objects, because the engine object points at its
    // table and the caller at the object; growing a vector would move both.
    tables_.push_back(table);
    XLATEOBJ x{};
    x.flXlate = XO_TABLE;
    x.cEntries = ULONG(table.size());
    x.pulXlate = tables_.back().data();
    own_.push_back(x);
    return &own_.back();
  }
  XLATEOBJ *Swap() {
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0), bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    palettes_.push_back(rgb);
    palettes_.push_back(bgr);
    return xlates_.emplace_back(HostEngCreateXlate(rgb, BMF_24BPP, bgr, BMF_24BPP));
  }
  BOOL Blt(SURFOBJ *src, RECTL dst, POINTL at, ROP4 rop, XLATEOBJ *x = nullptr, CLIPOBJ *clip = nullptr,
           BRUSHOBJ *brush = nullptr) {
    // The rectangle and point are by-value copies, so their addresses can be handed on without
    // touching the caller's. The ROP4 repeats one ROP3 in both bytes, as 0xCCCC does for 0xCC,
    // since no mask is passed.
    return DDI_DrvBitBlt(Surface(p_), src, nullptr, clip, x, &dst, &at, nullptr, brush, nullptr, rop);
  }
  BOOL Stretch(SURFOBJ *src, RECTL dst, RECTL from, XLATEOBJ *x = nullptr) {
    return DDI_DrvStretchBlt(Surface(p_), src, nullptr, nullptr, x, nullptr, nullptr, &dst, &from, nullptr, 0);
  }
  BOOL Copy(SURFOBJ *src, RECTL dst, POINTL at) {
    return DDI_DrvCopyBits(Surface(p_), src, nullptr, nullptr, &dst, &at);
  }

  std::vector<HSURF> surfaces_;
  std::vector<XLATEOBJ *> xlates_;
  std::vector<HPALETTE> palettes_;
  std::list<std::vector<ULONG>> tables_;
  std::list<XLATEOBJ> own_;
};

// ---- pixel rows and reduction ----------------------------------------------------

TEST(ImageRowsTest, MirrorReversesPixelsOfEveryDepth) {
  // Rows that end inside a byte are the hard cases, as the padding has to stay at the end. At 4
  // bits the pixels 1, 2, 3 in 12 30 must become 32 10; reversing the nibbles blindly would give
  // 03 21.
  struct Case {
    DWORD bpp, width;
    std::vector<BYTE> in, want;
  } cases[] = {
      {8, 3, {1, 2, 3}, {3, 2, 1}},
      {24, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {4, 3, {0x12, 0x30}, {0x32, 0x10}},
      {4, 4, {0x12, 0x34}, {0x43, 0x21}},
      {1, 10, {0xC0, 0x40}, {0x80, 0xC0}},  // pixels 0, 1, 9 set -> 0, 8, 9
      {1, 8, {0x81}, {0x81}},
  };
  for (auto &c : cases) {
    std::vector<BYTE> row = c.in;
    SetMirrorX(row.data(), c.width, DWORD(row.size()), c.bpp);
    EXPECT_EQ(row, c.want) << c.bpp << " bits, " << c.width;
  }
  EXPECT_EQ(BitReverse[0x01], 0x80);
  // 0xC4 is 11000100, read backwards 00100011, which is 0x23.
  EXPECT_EQ(BitReverse[0xC4], 0x23);
}

TEST(ImageRowsTest, ShiftLeftStartsTheRowAtItsFirstPixel) {
  const BYTE src[] = {0x0F, 0xF0, 0xAA};
  BYTE dst[2] = {};
  // Twelve bits from bit 4 on are F, F, 0. The low half of the second byte must be cleared, or the
  // A of the third source byte would show there.
  ShiftLeft(src, dst, 12, 4);
  EXPECT_EQ(dst[0], 0xFF);
  EXPECT_EQ(dst[1], 0x00);  // zeros after the length
  BYTE one[1] = {};
  ShiftLeft(src + 2, one, 4, 3);  // the last byte: nothing read beyond it
  // 0xAA is 10101010; the four bits from bit 3 are 0101, which land at the top as 0x50.
  EXPECT_EQ(one[0], 0x50);
}

TEST(ImageRowsTest, BppOfEveryFormat) {
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP, BMF_8RLE, 0};
  // Run-length data and an unknown format give 0, so a caller has to test for 0 before working out
  // a row size.
  const DWORD bits[] = {1, 4, 8, 16, 24, 32, 0, 0};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(ConvertBpp(formats[i]), bits[i]);
}

TEST(ResoConvTest, NewSizesFollowThresholdAndRatioLimit) {
  ResoConv *h = ResoConv_GetHandle();
  ASSERT_NE(h, nullptr);
  LONG w = 0, hh = 0;
  EXPECT_EQ(ResoConv_GetNewSize(h, 600, 400, 300, 200, &w, &hh), 0);  // not initialised
  EXPECT_EQ(ResoConv_Init(h, 2, 600, 600, 300), 0);
  EXPECT_EQ(ResoConv_Init(h, 1, 600, 0, 300), 0);
  // The refused calls before this one, with a 2 as second argument and with a zero resolution, do
  // not spoil the handle.
  ASSERT_EQ(ResoConv_Init(h, 1, 600, 600, 300), 1);
  struct Case {
    // Each side is the target size times 300/600, held at or below the source size and raised to
    // at least a fourteenth of it, rounded up. A width of 3000 for 100 dots would be 50, but
    // 3000/14 is 214.3, so it becomes 215; 100 for 1 dot becomes 8.
    LONG sw, sh, dw, dh, nw, nh;
  } cases[] = {
      {600, 400, 300, 200, 150, 100},
      {3000, 100, 100, 200, 215, 100},  // 50 would be a ratio of 60
      {100, 100, 4000, 4000, 100, 100},  // never larger than the source
      {100, 100, 1, 1, 8, 8},           // at least one pixel, at most 14:1
      {30000, 10, 30000, 10, 15000, 5},  // beyond 16-bit products
  };
  for (const Case &c : cases) {
    ASSERT_EQ(ResoConv_GetNewSize(h, c.sw, c.sh, c.dw, c.dh, &w, &hh), 1);
    EXPECT_EQ(w, c.nw) << c.sw;
    EXPECT_EQ(hh, c.nh) << c.sh;
  }
  EXPECT_EQ(ResoConv_CreateConvParam(h, 600, 400, 700, 100), 0);
  EXPECT_EQ(ResoConv_CreateConvParam(h, 600, 400, 40, 100), 0);  // 15:1
  EXPECT_EQ(ResoConv_CreateConvParam(h, 600, 400, 0, 100), 0);
  // 600/14 is 42.9, so 43 is the smallest width accepted for 600.
  EXPECT_EQ(ResoConv_CreateConvParam(h, 600, 400, 43, 100), 1);
  ResoConv_FreeHandle(h);
}

TEST(ResoConvTest, TablesWeighTheSourcePixelsCovered) {
  RvEntry t[2];
  // Each target pixel covers one and a half source pixels: the first takes all of pixel 0 (256)
  // and half of pixel 1 (128), the second the other half and all of pixel 2. The middle pixel is
  // therefore in both entries.
  rv_ComputeDDA(t, 3, 2);
  EXPECT_EQ(t[0].first, 0);
  EXPECT_EQ(t[0].firstWeight, 256);
  EXPECT_EQ(t[0].last, 1);
  EXPECT_EQ(t[0].lastWeight, 128);
  EXPECT_EQ(t[1].first, 1);
  EXPECT_EQ(t[1].firstWeight, 128);
  EXPECT_EQ(t[1].last, 2);
  EXPECT_EQ(t[1].lastWeight, 256);
  // At an even 2:1 the entries meet without sharing a pixel. The last index is inclusive, so 0 to
  // 1 is followed by 2.
  rv_ComputeDDA(t, 4, 2);
  EXPECT_EQ(t[0].last, 1);
  EXPECT_EQ(t[0].lastWeight, 256);
  EXPECT_EQ(t[1].first, 2);
}

TEST(ResoConvTest, LinesAverageAcrossAndDown) {
  ResoConv *h = ResoConv_GetHandle();
  ASSERT_EQ(ResoConv_Init(h, 1, 600, 600, 300), 1);
  ASSERT_EQ(ResoConv_CreateConvParam(h, 3, 3, 2, 2), 1);
  // One component: line y holds 0, 30, 60 plus 90 * y.
  std::vector<std::vector<BYTE>> out;
  for (int y = 0; y < 3; ++y) {
    const BYTE line[3] = {BYTE(90 * y), BYTE(30 + 90 * y), BYTE(60 + 90 * y)};
    const int n = ResoConv_ConvertData(h, line, 3, 0, 8);
    ASSERT_GE(n, 0);
    // 0 means the line was taken into the sums but no output row is finished yet; a row can be
    // fetched when the result is positive.
    if (n) {
      std::vector<BYTE> got(2);
      EXPECT_EQ(ResoConv_GetLineData(h, got.data(), 2), 2u);
      out.push_back(got);
    }
  }
  // Weights 256 and 128 out of 384, rounded down at one half.
  ASSERT_EQ(out.size(), 2u);
  // Across: rows of 10 + 90y and 50 + 90y; down: 40 and 160 in the first column.
  EXPECT_EQ(out[0], (std::vector<BYTE>{40, 80}));
  // The 200 in full: the last two lines average to 140 and 230 in the second column, and (140 *
  // 128 + 230 * 256) / 384 is 200.
  EXPECT_EQ(out[1], (std::vector<BYTE>{160, 200}));
  const BYTE more[3] = {};
  EXPECT_EQ(ResoConv_ConvertData(h, more, 3, 0, 8), -1);  // the image is complete
  EXPECT_EQ(ResoConv_ConvertData(h, more, 2, 0, 8), -1);
  ResoConv_FreeHandle(h);
}

TEST(ResoConvTest, UnevenRatiosKeepAUniformColourAndEveryRow) {
  struct Case {
    LONG sw, sh, nw, nh;
  } cases[] = {{30, 20, 7, 3}, {30, 209, 3, 15}, {5, 5, 5, 2}, {17, 17, 17, 17}};
  // Weights that do not add up exactly would darken a flat colour or lose the last row. The sizes
  // cover uneven steps, 209 to 15, which is just under the 14:1 limit, a reduction in one
  // direction and none at all.
  for (const Case &c : cases) {
    ResoConv *h = ResoConv_GetHandle();
    ASSERT_EQ(ResoConv_Init(h, 1, 600, 600, 300), 1);
    ASSERT_EQ(ResoConv_CreateConvParam(h, c.sw, c.sh, c.nw, c.nh), 1) << c.sw << "x" << c.sh;
    std::vector<BYTE> line(size_t(c.sw) * 3), got(size_t(c.nw) * 3);
    for (LONG x = 0; x < c.sw; ++x) line[x * 3] = 10, line[x * 3 + 1] = 20, line[x * 3 + 2] = 30;
    LONG rows = 0;
    for (LONG y = 0; y < c.sh; ++y) {
      const int n = ResoConv_ConvertData(h, line.data(), DWORD(line.size()), 0, 24);
      ASSERT_GE(n, 0) << "line " << y;
      // Most lines of a strong reduction just add to the sums, so rows are counted here and
      // compared with the target height after the last line.
      if (!n) continue;
      ++rows;
      ASSERT_EQ(ResoConv_GetLineData(h, got.data(), DWORD(got.size())), got.size());
      for (LONG x = 0; x < c.nw; ++x) EXPECT_EQ(got[x * 3 + 2], 30);
    }
    EXPECT_EQ(rows, c.nh) << c.sw << "x" << c.sh;
    ResoConv_FreeHandle(h);
  }
}

TEST(ImageRowsTest, TranslationModes) {
  EXPECT_EQ(CheckXlateObj(nullptr, 24), 0u);
  // A zeroed object has neither a table nor entries. At 8 bits that means no translation, while at
  // 16 bits it still gives XLM_XLATE.
  XLATEOBJ ident{};
  EXPECT_EQ(CheckXlateObj(&ident, 8), 0u);
  EXPECT_EQ(CheckXlateObj(&ident, 16), DWORD(XLM_XLATE));
  const BYTE px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BYTE out[6] = {};
  // Four source bytes become three: the fourth byte of a pixel is dropped, and the swap turns 1,
  // 2, 3 into 3, 2, 1. XLM_KEEP below leaves the order alone.
  XlateColor(px, out, &ident, XLM_XLATE | XLM_SWAP, 32, 2);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), (std::vector<BYTE>{3, 2, 1, 7, 6, 5}));
  XlateColor(px, out, &ident, XLM_XLATE | XLM_KEEP, 32, 2);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), (std::vector<BYTE>{1, 2, 3, 5, 6, 7}));
  // The second pixel is one step short of white in one byte, which is enough to make it 0. The
  // first pixel goes to the top bit, hence 0x80.
  const BYTE bw[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF};
  BYTE bit = 0;
  XlateColorAndXbppTo1bppForRop184(bw, &bit, &ident, XLM_XLATE, 24, 2);
  EXPECT_EQ(bit, 0x80);
}

// ---- transfers ---------------------------------------------------------------------

TEST_F(ImageTest, SourceCopyIsOneImageOfTheDeviceTriples) {
  SURFOBJ *src = Gradient(4, 2);
  ASSERT_TRUE(Blt(src, RECTL{10, 20, 14, 22}, POINTL{0, 0}, 0xCCCC));
  Ops ops = Take();
  // The start record comes without an end because the bracket stays open for further pieces of the
  // same image.
  EXPECT_EQ(Records(ops), (std::vector<int64_t>{XLIC_LINKIMAGESTART}));
  EXPECT_EQ(Attr(Find(ops, xl::kSetROP), xl::kROP3), 0xCC);
  const auto *cursor = Find(ops, xl::kSetCursor);
  EXPECT_EQ(Attr(cursor, xl::kPoint, 0), 10);
  EXPECT_EQ(Attr(cursor, xl::kPoint, 1), 20);
  const auto *begin = Find(ops, xl::kBeginImage);
  EXPECT_EQ(Attr(begin, xl::kColorMapping), 0);
  // In PCL XL a colour depth of 2 means 8 bits per component, and a mapping of 0 direct pixels
  // without a palette.
  EXPECT_EQ(Attr(begin, xl::kColorDepth), 2);
  EXPECT_EQ(Attr(begin, xl::kSourceWidth), 4);
  EXPECT_EQ(Attr(begin, xl::kSourceHeight), 2);
  EXPECT_EQ(Attr(begin, xl::kDestinationSize, 0), 4);
  const auto *read = Find(ops, xl::kReadImage);
  ASSERT_NE(read, nullptr);
  // Two rows of four 3-byte pixels. Byte 13 below is thus the y value of the second row's first
  // pixel.
  ASSERT_EQ(read->data.size(), 24u);
  EXPECT_EQ(std::vector<BYTE>(read->data.begin(), read->data.begin() + 6), (std::vector<BYTE>{0, 0, 7, 1, 0, 7}));
  EXPECT_EQ(read->data[12 + 1], 1);  // second row
  EXPECT_EQ(Count(ops, xl::kEndImage), 1u);
  // A red-blue swap takes the byte-swap shortcut.
  ASSERT_TRUE(Blt(src, RECTL{10, 20, 14, 22}, POINTL{0, 0}, 0xCCCC, Swap()));
  ops = Take();
  read = Find(ops, xl::kReadImage);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<BYTE>(read->data.begin(), read->data.begin() + 3), (std::vector<BYTE>{7, 0, 0}));
}

TEST_F(ImageTest, SourceOutsideTheBitmapIsCutToIt) {
  SURFOBJ *src = Gradient(4, 4);
  // The rectangle asks for source columns -2 to 7 and rows 2 to 11, and the bitmap has just
  // columns 0 to 3 and rows 2 and 3 of them.
  ASSERT_TRUE(Blt(src, RECTL{0, 0, 10, 10}, POINTL{-2, 2}, 0xCCCC));
  Ops ops = Take();
  const auto *begin = Find(ops, xl::kBeginImage);
  EXPECT_EQ(Attr(begin, xl::kSourceWidth), 4);  // 10 - 2, then 4 - 0
  EXPECT_EQ(Attr(begin, xl::kSourceHeight), 2);
  ASSERT_NE(Find(ops, xl::kReadImage), nullptr);
  EXPECT_EQ(Find(ops, xl::kReadImage)->data.size(), 24u);
  // Nothing of the source in the rectangle: nothing drawn.
  ASSERT_TRUE(Blt(src, RECTL{0, 0, 10, 10}, POINTL{5, 0}, 0xCCCC));
  EXPECT_EQ(Count(Take(), xl::kBeginImage), 0u);
  // Not 24 bits and no translation: refused.
  EXPECT_FALSE(Blt(Bitmap(4, 4, BMF_8BPP), RECTL{0, 0, 4, 4}, POINTL{0, 0}, 0xCCCC));
}

TEST_F(ImageTest, RopsWithoutSourceAndNoOp) {
  SURFOBJ *src = Gradient(4, 2);
  // This copy opens a link bracket, so that the no-op after it has something to close.
  ASSERT_TRUE(Blt(src, RECTL{0, 0, 4, 2}, POINTL{0, 0}, 0xCCCC));
  Take();
  ASSERT_TRUE(Blt(src, RECTL{0, 0, 4, 2}, POINTL{0, 0}, 0xAAAA));
  Ops ops = Take();
  EXPECT_EQ(Records(ops), (std::vector<int64_t>{XLIC_LINKIMAGEEND}));
  // 0xAA leaves the destination as it is, so apart from the end record nothing may be written.
  EXPECT_EQ(ops.size(), 1u);
  // Black fill: gray 0 then the rectangle.
  ASSERT_TRUE(Blt(nullptr, RECTL{5, 6, 1, 2}, POINTL{0, 0}, 0x0000));
  ops = Take();
  EXPECT_EQ(Attr(Find(ops, xl::kSetBrushSource), xl::kGrayLevel), 0);
  const auto *rect = Find(ops, xl::kRectangle);
  // The rectangle came in as 5, 6, 1, 2 and has to leave with its corners in order, as 1, 2, 5, 6.
  EXPECT_EQ(Attr(rect, xl::kBoundingBox, 0), 1);
  EXPECT_EQ(Attr(rect, xl::kBoundingBox, 3), 6);
  EXPECT_EQ(Count(ops, xl::kBeginImage), 0u);
}

TEST_F(ImageTest, WhiteFillClipsItselfToARectangleClip) {
  CLIPOBJ *clip = Clip({RECTL{0, 0, 50, 50}});
  ASSERT_TRUE(Blt(nullptr, RECTL{20, 30, 100, 80}, POINTL{0, 0}, 0xFFFF, nullptr, clip));
  Ops ops = Take();
  EXPECT_EQ(Attr(Find(ops, xl::kSetBrushSource), xl::kGrayLevel), 255);
  // The fill is intersected with the clip before it is written, 20, 30, 100, 80 with 0, 0, 50, 50,
  // so the printer's own clip need not change.
  EXPECT_EQ(Count(ops, xl::kSetClipRectangle), 0u);
  ASSERT_EQ(Count(ops, xl::kRectangle), 1u);
  const auto *rect = Find(ops, xl::kRectangle);
  EXPECT_EQ(Attr(rect, xl::kBoundingBox, 0), 20);
  EXPECT_EQ(Attr(rect, xl::kBoundingBox, 1), 30);
  EXPECT_EQ(Attr(rect, xl::kBoundingBox, 2), 50);
  EXPECT_EQ(Attr(rect, xl::kBoundingBox, 3), 50);
  // Wholly outside the clip: nothing painted.
  ASSERT_TRUE(Blt(nullptr, RECTL{60, 60, 70, 70}, POINTL{0, 0}, 0xFFFF, nullptr, clip));
  EXPECT_EQ(Count(Take(), xl::kRectangle), 0u);
}

TEST_F(ImageTest, LargeColourImagesAreReducedToTheThreshold) {
  // With the first value at 1 the reduction is on; the last part of the test sets it to 0 and gets
  // the source size back. The second value takes the place of the 300 in the size rule.
  Set(p_, 0x0516, 1);
  Set(p_, 0x015E, 300);
  struct Case {
    LONG sw, sh, dw, dh;
    int64_t nw, nh;
  } cases[] = {{600, 400, 300, 200, 150, 100}, {3000, 20, 100, 20, 215, 10}};
  for (const Case &c : cases) {
    SURFOBJ *src = Gradient(c.sw, c.sh);
    ASSERT_TRUE(Stretch(src, RECTL{0, 0, c.dw, c.dh}, RECTL{0, 0, c.sw, c.sh}));
    Ops ops = Take();
    const auto *begin = Find(ops, xl::kBeginImage);
    EXPECT_EQ(Attr(begin, xl::kSourceWidth), c.nw);
    EXPECT_EQ(Attr(begin, xl::kSourceHeight), c.nh);
    // Just the source shrinks; the image still covers the same area of the page, as the printer
    // scales it up.
    EXPECT_EQ(Attr(begin, xl::kDestinationSize, 0), c.dw);
    ASSERT_NE(Find(ops, xl::kReadImage), nullptr);
    // Rows come back packed: 215 pixels are 645 bytes each, with no padding counted.
    EXPECT_EQ(Find(ops, xl::kReadImage)->data.size(), size_t(c.nw * c.nh * 3));
  }
  // Off, or an 8-bit image: the source size.
  SURFOBJ *eight = Bitmap(600, 400, BMF_8BPP);
  ASSERT_TRUE(Stretch(eight, RECTL{0, 0, 300, 200}, RECTL{0, 0, 600, 400}, Table({0, 0xFFFFFF})));
  EXPECT_EQ(Attr(Find(Take(), xl::kBeginImage), xl::kSourceWidth), 600);
  Set(p_, 0x0516, 0);
  ASSERT_TRUE(Stretch(Gradient(600, 400), RECTL{0, 0, 300, 200}, RECTL{0, 0, 600, 400}));
  EXPECT_EQ(Attr(Find(Take(), xl::kBeginImage), xl::kSourceWidth), 600);
}

TEST_F(ImageTest, IndexedImageCarriesItsTableAsPalette) {
  SURFOBJ *src = Bitmap(3, 1, BMF_8BPP);
  BYTE *row = Row(src, 0);
  row[0] = 0, row[1] = 1, row[2] = 2;
  // Table entries are stored low byte first, so 0x030201 becomes the palette bytes 1, 2, 3.
  ASSERT_TRUE(Blt(src, RECTL{0, 0, 3, 1}, POINTL{0, 0}, 0xCCCC, Table({0x030201, 0x060504, 0x090807})));
  Ops ops = Take();
  const auto *cs = Find(ops, xl::kSetColorSpace);
  ASSERT_NE(cs, nullptr);
  const auto *pal = cs->find(xl::kPaletteData);
  ASSERT_NE(pal, nullptr);
  // The palette has the full 256 entries of three bytes for 8-bit pixels. The table fills the
  // first 9 bytes, and the tenth, checked below, is 0.
  ASSERT_EQ(pal->value.bytes.size(), 768u);
  EXPECT_EQ(std::vector<BYTE>(pal->value.bytes.begin(), pal->value.bytes.begin() + 10),
            (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
  EXPECT_EQ(Attr(cs, 0xFE), 2);
  const auto *begin = Find(ops, xl::kBeginImage);
  EXPECT_EQ(Attr(begin, xl::kColorMapping), 1);
  EXPECT_EQ(Attr(begin, xl::kColorDepth), 2);
  EXPECT_EQ(Find(ops, xl::kReadImage)->data, (std::vector<BYTE>{0, 1, 2}));
  EXPECT_TRUE(Records(ops).empty());  // indexed images never link
}

TEST_F(ImageTest, RowsFromAPointInsideAByteAreAligned) {
  // At 4 bits the pixels from x = 1 are 2, 3, 4, sent as 23 40. At 1 bit 0x1F from x = 3 is five
  // ones, sent as F8. The palette follows the depth and not the two-entry table: 16 * 3 = 48 bytes
  // and 2 * 3 = 6.
  struct Case {
    ULONG format;
    LONG x, width;
    std::vector<BYTE> row, want;
    int64_t depth;
    size_t palette;
  } cases[] = {
      {BMF_4BPP, 1, 3, {0x12, 0x34}, {0x23, 0x40}, 1, 48},
      {BMF_1BPP, 3, 5, {0x1F}, {0xF8}, 0, 6},
  };
  for (const Case &c : cases) {
    SURFOBJ *src = Bitmap(8, 1, c.format);
    memcpy(Row(src, 0), c.row.data(), c.row.size());
    ASSERT_TRUE(Blt(src, RECTL{0, 0, c.width, 1}, POINTL{c.x, 0}, 0xCCCC, Table({0, 0xFFFFFF})));
    Ops ops = Take();
    EXPECT_EQ(Attr(Find(ops, xl::kBeginImage), xl::kColorDepth), c.depth);
    ASSERT_NE(Find(ops, xl::kReadImage), nullptr);
    EXPECT_EQ(Find(ops, xl::kReadImage)->data, c.want) << c.format;
    const auto *cs = Find(ops, xl::kSetColorSpace);
    ASSERT_NE(cs, nullptr);
    ASSERT_NE(cs->find(xl::kPaletteData), nullptr);
    EXPECT_EQ(cs->find(xl::kPaletteData)->value.bytes.size(), c.palette);
  }
}

TEST_F(ImageTest, ReversedRectanglesMirrorAndFlipACopyOfTheRows) {
  SURFOBJ *src = Gradient(3, 2);
  std::vector<BYTE> before(Row(src, 0), Row(src, 0) + 9);
  // Both pairs of edges are swapped, so the image is mirrored and flipped while the cursor goes to
  // the sorted corner, 0.
  ASSERT_TRUE(Stretch(src, RECTL{30, 20, 0, 0}, RECTL{0, 0, 3, 2}));
  Ops ops = Take();
  const auto *cursor = Find(ops, xl::kSetCursor);
  EXPECT_EQ(Attr(cursor, xl::kPoint, 0), 0);
  const auto *read = Find(ops, xl::kReadImage);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->data.size(), 18u);
  // Bottom row first, right pixel first.
  EXPECT_EQ(std::vector<BYTE>(read->data.begin(), read->data.begin() + 6), (std::vector<BYTE>{2, 1, 7, 1, 1, 7}));
  // The rows belong to the source surface, so the mirroring must work on a copy.
  EXPECT_EQ(std::vector<BYTE>(Row(src, 0), Row(src, 0) + 9), before);
}

TEST_F(ImageTest, PiecesOfOneImageShareOneBracket) {
  SURFOBJ *src = Gradient(500, 128);
  ASSERT_TRUE(Copy(src, RECTL{0, 0, 500, 64}, POINTL{0, 0}));
  RECTL second{0, 64, 500, 128};
  POINTL at{0, 64};
  // The second piece goes through the hook that the engine calls and still joins the bracket
  // opened by the direct call.
  ASSERT_TRUE(DrvCopyBits(Surface(p_), src, nullptr, nullptr, &second, &at));
  Ops ops = Take();
  EXPECT_EQ(Records(ops), (std::vector<int64_t>{XLIC_LINKIMAGESTART}));
  EXPECT_EQ(Count(ops, xl::kBeginImage), 2u);
  // Bands of equal width go on; another kind of call starts anew.
  ASSERT_TRUE(Copy(src, RECTL{0, 128, 500, 160}, POINTL{0, 0}));
  EXPECT_TRUE(Records(Take()).empty());
  ASSERT_TRUE(Blt(src, RECTL{0, 0, 500, 64}, POINTL{0, 0}, 0xCCCC));
  // A transfer through another entry point is not taken as a piece of the same image, though its
  // width is 500 as well, so the old bracket ends before the new one starts.
  EXPECT_EQ(Records(Take()), (std::vector<int64_t>{XLIC_LINKIMAGEEND, XLIC_LINKIMAGESTART}));
  EXPECT_EQ(SendMergeImage(p_), 1);
  EXPECT_EQ(Records(Take()), (std::vector<int64_t>{XLIC_LINKIMAGEEND}));
  // Closing again succeeds and writes nothing, so callers need not know whether a bracket is open.
  EXPECT_EQ(SendMergeImage(p_), 1);
  EXPECT_TRUE(Take().empty());
  // The renderer's close entry goes the same way.
  ASSERT_TRUE(Copy(src, RECTL{0, 0, 500, 64}, POINTL{0, 0}));
  Take();
  // Success is 0 here, whereas SendMergeImage returns 1.
  EXPECT_EQ(rop_closeLinkedImage(p_), 0);
  EXPECT_EQ(Records(Take()), (std::vector<int64_t>{XLIC_LINKIMAGEEND}));
}

TEST_F(ImageTest, BlackAndWhiteSourceWithTheBrushIsOneBitImage) {
  BRUSHOBJ *brush = Solid(0x0000FF);
  SURFOBJ *mono = Bitmap(10, 2, BMF_1BPP);
  Row(mono, 0)[0] = 0xF0;
  ASSERT_TRUE(Blt(mono, RECTL{0, 0, 10, 2}, POINTL{0, 0}, 0xB8B8, Table({0xFFFFFF, 0}), nullptr, brush));
  Ops ops = Take();
  const auto *cs = Find(ops, xl::kSetColorSpace);
  // The brush may set a colour space of its own, so the one looked for is the one with a palette,
  // and the last such wins.
  for (const auto &o : ops)
    if (o.tag == xl::kSetColorSpace && o.find(xl::kPaletteData)) cs = &o;
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(cs->find(xl::kPaletteData), nullptr);
  EXPECT_EQ(cs->find(xl::kPaletteData)->value.bytes, (std::vector<BYTE>{255, 255, 255, 0, 0, 0}));
  const auto *begin = Find(ops, xl::kBeginImage);
  EXPECT_EQ(Attr(begin, xl::kColorDepth), 0);
  // Ten 1-bit pixels take two bytes, and there are two rows.
  EXPECT_EQ(Find(ops, xl::kReadImage)->data.size(), 4u);
  EXPECT_EQ(Attr(Find(ops, xl::kSetROP), xl::kROP3), 0xB8);
  ASSERT_NE(Find(ops, xl::kSetBrushSource), nullptr);

  // 24 bits of black and white only: white pixels become 1 bits.
  SURFOBJ *rgb = Bitmap(3, 1, BMF_24BPP);
  // The first pixel alone becomes white, so the row is 100 in bits, 0x80.
  memset(Row(rgb, 0), 0xFF, 3);
  ASSERT_TRUE(Blt(rgb, RECTL{0, 0, 3, 1}, POINTL{0, 0}, 0xE2E2, nullptr, nullptr, brush));
  ops = Take();
  ASSERT_NE(Find(ops, xl::kReadImage), nullptr);
  EXPECT_EQ(Find(ops, xl::kReadImage)->data, (std::vector<BYTE>{0x80}));
  // One grey pixel: a normal image.
  Row(rgb, 0)[3] = 0x80;
  ASSERT_TRUE(Blt(rgb, RECTL{0, 0, 3, 1}, POINTL{0, 0}, 0xE2E2, nullptr, nullptr, brush));
  EXPECT_EQ(Attr(Find(Take(), xl::kBeginImage), xl::kColorDepth), 2);
}

TEST_F(ImageTest, TurnedPagesTurnLargeImages) {
  p_->pc.imageTurn = 1;
  ASSERT_TRUE(Blt(Gradient(200, 100), RECTL{10, 20, 210, 120}, POINTL{0, 0}, 0xCCCC));
  Ops ops = Take();
  std::vector<int64_t> angles;
  for (const auto &o : ops)
    if (o.tag == xl::kSetPageRotation) angles.push_back(Attr(&o, xl::kPageAngle));
  // The page is turned by 90 for the image and by 270 afterwards; together that is 360, so later
  // operators see the page as before.
  EXPECT_EQ(angles, (std::vector<int64_t>{90, 270}));
  const auto *begin = Find(ops, xl::kBeginImage);
  EXPECT_EQ(Attr(begin, xl::kSourceWidth), 100);
  EXPECT_EQ(Attr(begin, xl::kSourceHeight), 200);
  EXPECT_EQ(Attr(begin, xl::kDestinationSize, 0), 100);
  // In the turned page x is the negated bottom edge, -120, and y the left edge, 10. Width and
  // height change places for the source and the destination.
  EXPECT_EQ(Attr(Find(ops, xl::kSetCursor), xl::kPoint, 0), -120);
  EXPECT_EQ(Attr(Find(ops, xl::kSetCursor), xl::kPoint, 1), 10);
  // An image 64 wide goes out unturned even with the setting on.
  ASSERT_TRUE(Blt(Gradient(64, 500), RECTL{0, 0, 64, 500}, POINTL{0, 0}, 0xCCCC));
  EXPECT_EQ(Count(Take(), xl::kSetPageRotation), 0u);
}

TEST_F(ImageTest, DirectJpegImageInParts) {
  BYTE h[32] = {};
  const SHORT x = 10, y = 20;
  const WORD dw = 100, dh = 50, sw = 8, sh = 4;
  const DWORD rop = 0xCC0020;
  // The header is filled by byte offset: position at 4 and 6, destination size at 8 and 10, source
  // size at 16 and 18, the raster operation at 28.
  memcpy(h + 4, &x, 2), memcpy(h + 6, &y, 2), memcpy(h + 8, &dw, 2), memcpy(h + 10, &dh, 2);
  memcpy(h + 16, &sw, 2), memcpy(h + 18, &sh, 2), memcpy(h + 28, &rop, 4);
  // Start of image, then a frame header of one component.
  const BYTE jpeg[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x04, 0x00, 0x08, 0x01, 0x11, 0x00};
  // The total length is given with the first part, since the data block states its size before its
  // bytes. The 12 bytes sent here end with the component count, 1, from which the gray colour
  // space follows.
  ASSERT_EQ(img_WriteDirectImage(p_, h, 32, jpeg, 12, sizeof jpeg, 90, nullptr, TRUE, FALSE), 0);
  ASSERT_EQ(img_WriteDirectImage(p_, h, 32, jpeg + 12, sizeof jpeg - 12, sizeof jpeg, 90, nullptr, FALSE, TRUE), 0);
  // The two parts are one ReadImage block: read the stream as a whole.
  Ops ops = Take();
  const auto *cs = Find(ops, xl::kSetColorSpace);
  EXPECT_EQ(Attr(cs, xl::kColorSpace), 1);
  EXPECT_EQ(Attr(cs, 0xFE), 2);
  std::vector<int64_t> angles;
  for (const auto &o : ops)
    if (o.tag == xl::kSetPageRotation) angles.push_back(Attr(&o, xl::kPageAngle));
  // For an angle of 90 the page turns by 270 and then back by 90. The cursor's x is the old y, 20,
  // and its y is -(10 + 50) = -60.
  EXPECT_EQ(angles, (std::vector<int64_t>{270, 90}));
  EXPECT_EQ(Attr(Find(ops, xl::kSetCursor), xl::kPoint, 0), 20);
  EXPECT_EQ(Attr(Find(ops, xl::kSetCursor), xl::kPoint, 1), -60);
  const auto *read = Find(ops, xl::kReadImage);
  ASSERT_NE(read, nullptr);
  // Compression mode 2 is JPEG in PCL XL: the file's bytes pass through unchanged and the printer
  // decodes them.
  EXPECT_EQ(Attr(read, xl::kCompressMode), 2);
  EXPECT_EQ(read->data, std::vector<BYTE>(jpeg, jpeg + sizeof jpeg));
  EXPECT_EQ(Count(ops, xl::kEndImage), 1u);
  // An angle of 45 is refused, and so is a header of 16 bytes, which would end before the source
  // size and the raster operation.
  EXPECT_EQ(img_WriteDirectImage(p_, h, 32, jpeg, 8, 8, 45, nullptr, TRUE, TRUE), -1);
  EXPECT_EQ(img_WriteDirectImage(p_, h, 16, jpeg, 8, 8, 0, nullptr, TRUE, TRUE), -1);
}

TEST_F(ImageTest, StretchWithRopDrawsSourcesAndFills) {
  // The source part is 2 by 2 and starts at column 1, so the first byte sent, the x of its first
  // pixel, is 1. Enlarging it to 8 by 4 is left to the printer.
  RECTL dst{0, 0, 8, 4}, from{1, 0, 3, 2};
  ASSERT_TRUE(DDI_DrvStretchBltROP(Surface(p_), Gradient(4, 2), nullptr, nullptr, nullptr, nullptr, nullptr, &dst,
                                   &from, nullptr, 0, nullptr, 0xCCCC));
  Ops ops = Take();
  const auto *begin = Find(ops, xl::kBeginImage);
  EXPECT_EQ(Attr(begin, xl::kSourceWidth), 2);
  EXPECT_EQ(Attr(begin, xl::kDestinationSize, 0), 8);
  EXPECT_EQ(Find(ops, xl::kReadImage)->data[0], 1);  // from the source point
  ASSERT_TRUE(DDI_DrvStretchBltROP(Surface(p_), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &from,
                                   nullptr, 0, nullptr, 0xFFFF));
  EXPECT_EQ(Count(Take(), xl::kRectangle), 1u);
}

TEST_F(ImageTest, BadArgumentsAndForeignSurfaces) {
  // The last error is cleared first so that the code read below must come from this call.
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvBitBlt(Surface(p_), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SURFOBJ *src = Gradient(2, 2);
  RECTL r{0, 0, 2, 2};
  POINTL at{0, 0};
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvCopyBits(src, src, nullptr, nullptr, &r, &at));  // not the device
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SURFOBJ bad{};
  EXPECT_FALSE(DDI_DrvStretchBlt(&bad, src, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr, 0));
  // Once output has failed, a transfer that is otherwise valid is refused as well.
  p_->flags |= PDEVF_OUTPUT_FAILED;
  EXPECT_FALSE(Blt(src, r, at, 0xCCCC));
  p_->flags &= ~PDEVF_OUTPUT_FAILED;
  // This read covers the whole test: none of the refused calls may leave an operator behind.
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace gfxtest
