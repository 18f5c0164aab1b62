// The graphics-state, path and raster-pattern writers over a memory sink.
#include "render/xl/xlgfx.h"

#include "render/xl/xltags.h"
#include "tests/render/xl/xlfixture.h"

namespace {

using xltest::Operator;

class XlGfxTest : public XlWriterTest {
 protected:
  // Parses in operator mode whatever checkMode says. A parse error is reported with EXPECT,
  // because ASSERT cannot be used in a function that returns a value; the test then goes on with
  // the operators that were returned.
  std::vector<Operator> ops(const Bytes& b) {
    auto r = xltest::readXl(b, xltest::ReadMode::Operators);
    EXPECT_TRUE(r.ok) << r.error << " in " << hex(b);
    return r.ops;
  }
  // Ignores a parse error here. Bytes that came from take() are parsed again at the end of the
  // test, and the error is reported there.
  std::vector<BYTE> tags(const Bytes& b) { return xltest::opTags(xltest::readXl(b, xltest::ReadMode::Operators)); }
};

TEST_F(XlGfxTest, CachedWritersWriteOnlyAChange) {
  // The lambdas capture nothing, so they convert to plain function pointers, and each narrows the
  // int to the type its writer takes. The values a and b must differ, or the third write would be
  // held back by the cache.
  struct Case {
    const char* name;
    int (*write)(XlOutput*, int);
    int a, b;
  };
  const Case cases[] = {
      {"fill", [](XlOutput* o, int v) { return xl_setfillmode(o, BYTE(v)); }, 0, 1},
      {"cap", [](XlOutput* o, int v) { return xl_setlinecap(o, BYTE(v)); }, 1, 2},
      {"join", [](XlOutput* o, int v) { return xl_setlinejoin(o, BYTE(v)); }, 0, 2},
      {"pen", [](XlOutput* o, int v) { return xl_setpenwidth(o, WORD(v)); }, 3, 300},
      {"paint", [](XlOutput* o, int v) { return xl_setpainttxmode(o, BYTE(v)); }, 0, 1},
      {"source", [](XlOutput* o, int v) { return xl_setsourcetxmode(o, BYTE(v)); }, 1, 0},
      {"rop", [](XlOutput* o, int v) { return xl_setrop(o, DWORD(v)); }, 0xF0, 0x1A0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.write(&out, c.a), 0) << c.name;
    // The first value has to go out even when it is 0, as for the fill mode, so a freshly
    // initialised cache may not count as already holding 0.
    EXPECT_EQ(tags(take()).size(), 1u) << c.name;
    ASSERT_EQ(c.write(&out, c.a), 0);
    EXPECT_TRUE(take().empty()) << c.name;
    ASSERT_EQ(c.write(&out, c.b), 0);
    EXPECT_EQ(tags(take()).size(), 1u) << c.name;
  }
  // The ROP is written as its low byte.
  ASSERT_EQ(xl_setrop(&out, 0x5A), 0);
  // A byte value (C0 5A), its attribute (F8 2C), then the operator tag 7B: operands come before
  // the operator.
  EXPECT_EQ(take(), (Bytes{0xC0, 0x5A, 0xF8, 0x2C, 0x7B}));
  // Without a cache every call writes.
  out.cache = nullptr;
  ASSERT_EQ(xl_setfillmode(&out, 1), 0);
  ASSERT_EQ(xl_setfillmode(&out, 1), 0);
  EXPECT_EQ(tags(take()).size(), 2u);
}

TEST_F(XlGfxTest, MiterLimitIsAnIntegerWhenWholeElseARealAndTheTwoCachesAgree) {
  // 1.0 has no fraction and goes out as the 16-bit integer 1; 2.5 keeps its four-byte real form.
  ASSERT_EQ(xl_setmiterlimit_r32(&out, 1.0f), 0);
  EXPECT_EQ(take(), (Bytes{0xC1, 0x01, 0x00, 0xF8, 0x49, 0x73}));
  ASSERT_EQ(xl_setmiterlimit_r32(&out, 2.5f), 0);
  EXPECT_EQ(take(), cat({{0xC5}, realBytes(2.5f), {0xF8, 0x49, 0x73}}));
  ASSERT_EQ(xl_setmiterlimit_r32(&out, 2.5f), 0);
  EXPECT_TRUE(take().empty());
  // After a real, any whole value is written again, 65535 too.
  ASSERT_EQ(xl_setmiterlimit(&out, 65535), 0);
  EXPECT_EQ(take(), (Bytes{0xC1, 0xFF, 0xFF, 0xF8, 0x49, 0x73}));
  // 2.5 was the last real written, but an integer has replaced it since. If the integer write left
  // the real cache standing, this call would be dropped and 65535 would stay in force.
  ASSERT_EQ(xl_setmiterlimit_r32(&out, 2.5f), 0);
  EXPECT_FALSE(take().empty());
}

TEST_F(XlGfxTest, DashesAreCachedUpToTwentyEntries) {
  ASSERT_EQ(xl_setlinedash_solid(&out), 0);
  EXPECT_EQ(take(), (Bytes{0xC0, 0x00, 0xF8, 0x4E, 0x70}));
  ASSERT_EQ(xl_setlinedash_solid(&out), 0);
  EXPECT_TRUE(take().empty());
  const WORD d[24] = {4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2};
  ASSERT_EQ(xl_setlinedash_dash(&out, 2, d, 0x10000), 0);  // offset's low bits 0: none
  auto o = ops(take());
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].find(xl::kDashOffset), nullptr);
  EXPECT_EQ(o[0].find(xl::kLineDashStyle)->value.count, 2u);
  // The earlier offset 0x10000 was cut to 0 before it was cached, so a plain 0 now counts as
  // unchanged.
  ASSERT_EQ(xl_setlinedash_dash(&out, 2, d, 0), 0);
  EXPECT_TRUE(take().empty());
  ASSERT_EQ(xl_setlinedash_dash(&out, 2, d, 3), 0);
  EXPECT_EQ(ops(take())[0].find(xl::kDashOffset)->value.integer(), 3);
  // 24 entries do not fit the cache of 20, so the second, identical call must write again instead
  // of matching on a part of the pattern.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(xl_setlinedash_dash(&out, 24, d, 0), 0);
    EXPECT_EQ(tags(take()), (std::vector<BYTE>{xl::kSetLineDash})) << "pass " << i;
  }
  // A long dash is not remembered, yet it must still invalidate what the cache held, or a later
  // call could be skipped while the long dash is in force.
  ASSERT_EQ(xl_setlinedash_solid(&out), 0);
  EXPECT_FALSE(take().empty());
}

TEST_F(XlGfxTest, PalettesGoOutAtTheirFixedSizes) {
  // Counts and sizes are in bytes. A palette is padded up to 2, 16 or 256 entries, with 3 bytes
  // per RGB entry and 1 per gray one: 7 RGB bytes become 48 (16 * 3), 49 become 768, and 769 fit
  // nowhere.
  struct Case {
    BYTE space;
    DWORD count;
    DWORD size;  // 0: refused
  } cases[] = {{xl::eRGB, 6, 6}, {xl::eRGB, 7, 48}, {xl::eRGB, 48, 48}, {xl::eRGB, 49, 768},
               {xl::eRGB, 768, 768}, {xl::eRGB, 769, 0}, {xl::eGray, 2, 2}, {xl::eGray, 3, 16},
               {xl::eGray, 256, 256}, {xl::eGray, 257, 0}};
  BYTE pal[800];
  // Byte i holds i + 1, so the last byte given equals the count modulo 256. In the padded cases
  // the source byte just after it is not 0, so a 0 there proves padding and not an overrun of the
  // input.
  for (int i = 0; i < 800; ++i) pal[i] = BYTE(i + 1);
  for (const Case& c : cases) {
    int r = xl_setcolorspace_palette(&out, 0, c.space, xl::e8Bit, c.count, pal);
    Bytes b = take();
    if (!c.size) {
      EXPECT_EQ(r, -1) << c.count;
      EXPECT_TRUE(b.empty());
      continue;
    }
    ASSERT_EQ(r, 0);
    auto o = ops(b);
    const auto* a = o[0].find(xl::kPaletteData);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->value.count, c.size) << c.count;
    EXPECT_EQ(a->value.bytes[c.count - 1], BYTE(c.count));
    if (c.count < c.size) {
      EXPECT_EQ(a->value.bytes[c.count], 0);
    }
    EXPECT_EQ(o[0].find(xl::kColorSpaceObject)->value.integer(), 0);
  }
}

TEST_F(XlGfxTest, PatternSourceLeavesOutAZeroOriginAndAPartialSize) {
  // With origin (0,0) and size 16 by 0, only the first operand and the operator are left: six
  // bytes.
  ASSERT_EQ(xl_setbrushsource_pattern(&out, 0, 0, 0, 16, 0), 0);
  EXPECT_EQ(take(), (Bytes{0xC3, 0, 0, 0xF8, 0x08, 0x63}));
  ASSERT_EQ(xl_setpensource_pattern(&out, 0, -1, 2, 16, 16), 0);
  EXPECT_EQ(take(), (Bytes{0xC3, 0, 0, 0xF8, 0x08, 0xD3, 0xFF, 0xFF, 2, 0, 0xF8, 0x0C, 0xD1, 16, 0, 16, 0, 0xF8,
                           0x0D, 0x79}));
  const BYTE data[4] = {1, 2, 3, 4};
  ASSERT_EQ(xl_readrastpattern(&out, 0, 1, 0, 1, 4, data), 0);
  auto o = ops(take());
  EXPECT_EQ(o[0].find(xl::kPadBytesMultiple)->value.integer(), 1);
  EXPECT_EQ(o[0].data, Bytes(data, data + 4));
}

// The polyline encodings: (points from the cursor, expected operator,
// point type, data).
TEST_F(XlGfxTest, PolylinesTakeTheSmallestEncoding) {
  // Offsets are taken from the previous point, the first one from the cursor. From (5000,5000) to
  // (5010,4990) and back gives 10, -10, -10, 10, which fits signed bytes, while absolute values
  // would need 16 bits. In the last case the step of 70000 fits no relative type, but 40000
  // (0x9C40) fits an unsigned 16-bit value.
  struct Case {
    const char* name;
    POINTL cur;
    std::vector<POINTL> pts;
    BYTE tag;
    BYTE type;
    Bytes data;
  } cases[] = {
      {"near the origin: absolute bytes", {250, 0}, {{10, 20}, {200, 30}}, xl::kLinePath, xl::eUByte, {10, 20, 200, 30}},
      {"far away, close together: relative sbytes", {5000, 5000}, {{5010, 4990}, {5000, 5000}}, xl::kLineRelPath,
       xl::eSByte, {10, 0xF6, 0xF6, 10}},
      {"equal sizes prefer relative", {0, 0}, {{10, 1}, {10, 2}, {0, 1}}, xl::kLineRelPath, xl::eSByte,
       {10, 1, 0, 1, 0xF6, 0xFF}},
      {"large absolute values", {-30000, 0}, {{40000, 300}}, xl::kLinePath, xl::eUInt16, {0x40, 0x9C, 0x2C, 0x01}},
  };
  for (const Case& c : cases) {
    // The writer moves the cursor it is given to the last point, so it gets a copy and the table
    // stays const.
    POINTL cur = c.cur;
    ASSERT_EQ(xl_linepath_multi_nt(&out, &cur, c.pts.data(), DWORD(c.pts.size())), 0) << c.name;
    auto o = ops(take());
    ASSERT_EQ(o.size(), 1u) << c.name;
    EXPECT_EQ(o[0].tag, c.tag) << c.name;
    EXPECT_EQ(o[0].find(xl::kPointType)->value.integer(), c.type) << c.name;
    EXPECT_EQ(o[0].find(xl::kNumberOfPoints)->value.integer(), int64_t(c.pts.size()));
    EXPECT_EQ(o[0].data, c.data) << c.name;
    EXPECT_EQ(cur.x, c.pts.back().x);
  }
}

TEST_F(XlGfxTest, APointBeyondSixteenBitsMovesThePageOriginToIt) {
  POINTL cur{0, 0};
  const POINTL far[1] = {{70000, 0}};
  ASSERT_EQ(xl_linepath_multi_nt(&out, &cur, far, 1), 0);
  auto o = ops(take());
  ASSERT_EQ(o.size(), 7u);
  // One origin move holds a signed 16-bit value, so 70000 is split into 32767 + 32767 + 4466, and
  // the way back into -32768 - 32768 - 4464. Both sums must cancel, or whatever is drawn next
  // would be displaced.
  const int64_t origins[6] = {32767, 32767, 4466, -32768, -32768, -4464};
  // i counts operators and k only origin moves; the path in the middle skips the increment of k.
  for (int i = 0, k = 0; i < 7; ++i) {
    if (i == 3) {
      EXPECT_EQ(o[i].tag, xl::kLinePath);
      EXPECT_EQ(o[i].find(xl::kPointType)->value.integer(), xl::eSByte);
      EXPECT_EQ(o[i].data, (Bytes{0, 0}));
      continue;
    }
    EXPECT_EQ(o[i].tag, xl::kSetPageOrigin);
    EXPECT_EQ(o[i].find(xl::kPageOrigin)->value.integer(0), origins[k++]) << i;
  }
}

TEST_F(XlGfxTest, BeziersGoInWholeCurvesAndRefuseALooseCount) {
  POINTL cur{0, 0};
  // Control points are relative to the start of their curve.
  const POINTL b[6] = {{1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 1}, {6, 0}};
  ASSERT_EQ(xl_bezierpath_multi_nt(&out, &cur, b, 6), 0);
  auto o = ops(take());
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].tag, xl::kBezierRelPath);  // as small as absolute: relative
  EXPECT_EQ(o[0].find(xl::kNumberOfPoints)->value.integer(), 6);
  EXPECT_EQ(o[0].data, (Bytes{1, 1, 2, 2, 3, 0, 1, 1, 2, 1, 3, 0}));
  EXPECT_EQ(cur.x, 6);
  POINTL c2{10000, 10000};
  const POINTL r[3] = {{10001, 9999}, {10002, 10001}, {10003, 10000}};
  ASSERT_EQ(xl_bezierpath_multi_nt(&out, &c2, r, 3), 0);
  o = ops(take());
  EXPECT_EQ(o[0].tag, xl::kBezierRelPath);
  EXPECT_EQ(o[0].data, (Bytes{1, 0xFF, 2, 1, 3, 0}));
  // Each curve takes three points, and 4 would leave one over; the call is refused before a byte
  // goes out.
  EXPECT_EQ(xl_bezierpath_multi_nt(&out, &cur, b, 4), -1);
  EXPECT_TRUE(take().empty());
}

TEST_F(XlGfxTest, CheckRangeCentresAndScalesOnlyWhatDoesNotFit) {
  // These points touch both ends of the signed 16-bit range and still fit, so they stay as they
  // are, with offset 0 and scale 1.
  POINTL in[2] = {{-5, 7}, {32767, -32768}};
  XlConvXform c;
  xl_check_range(&c, in, 2);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.sx, 1.0f);
  EXPECT_EQ(in[1].x, 32767);
  POINTL wide[2] = {{0, 0}, {200000, 10}};
  xl_check_range(&c, wide, 2);
  EXPECT_EQ(c.x, 100000);
  EXPECT_EQ(c.y, 5);
  // The division is an integer one: 200000 / 65535 gives 3, plus 1 makes 4. The left edge then
  // becomes (0 - 100000) / 4 = -25000.
  EXPECT_EQ(c.sx, 4.0f);  // 200000 / 65535 + 1
  EXPECT_EQ(wide[0].x, -25000);
  EXPECT_EQ(wide[1].x, 25000);
  // A box exactly 65535 wide would pass 32767 on its right: scaled too.
  POINTL edge[2] = {{0, 0}, {65535, 0}};
  xl_check_range(&c, edge, 2);
  // Centred on 32767 without scaling, the right edge would land on 32768, one too far.
  EXPECT_EQ(c.sx, 2.0f);
  EXPECT_LE(edge[1].x, 32767);
  EXPECT_GE(edge[0].x, -32768);
  // A rectangle far out goes out inside its own transform.
  ASSERT_EQ(xl_rectangle(&out, 100000, 0, 100010, 10), 0);
  EXPECT_EQ(tags(take()), (std::vector<BYTE>{xl::kSetPageOrigin, xl::kSetPageOrigin, xl::kSetPageOrigin,
                                              xl::kSetPageOrigin, xl::kRectangle, xl::kSetPageOrigin,
                                              xl::kSetPageOrigin, xl::kSetPageOrigin, xl::kSetPageOrigin}));
}

TEST_F(XlGfxTest, TypeMasksFollowTheValueRanges) {
  // A mask has a bit for each type that can hold the value: 128 is too large for a signed byte but
  // fits the other three. A mask of 0 means that no type fits.
  struct Case {
    int64_t v;
    BYTE mask;
  } cases[] = {{-32769, 0}, {-32768, XL_PT_SINT16}, {-129, XL_PT_SINT16}, {-128, XL_PT_SBYTE | XL_PT_SINT16},
               {0, 0x0F}, {127, 0x0F}, {128, XL_PT_UBYTE | XL_PT_UINT16 | XL_PT_SINT16},
               {256, XL_PT_UINT16 | XL_PT_SINT16}, {32768, XL_PT_UINT16}, {65536, 0}};
  for (const Case& c : cases) EXPECT_EQ(xl_make_typemask(c.v), c.mask) << c.v;
  // When several types fit, a byte type wins over a 16-bit one and signed wins over unsigned; an
  // empty mask gives 0xFF.
  EXPECT_EQ(xl_get_type(0x0F), xl::eSByte);
  EXPECT_EQ(xl_get_type(XL_PT_UBYTE | XL_PT_UINT16), xl::eUByte);
  EXPECT_EQ(xl_get_type(XL_PT_UINT16 | XL_PT_SINT16), xl::eSInt16);
  EXPECT_EQ(xl_get_type(XL_PT_UINT16), xl::eUInt16);
  EXPECT_EQ(xl_get_type(0), 0xFF);
}

TEST_F(XlGfxTest, AFailedWriteStopsThePathWriter) {
  // The sink refuses what passes 3 bytes, which cuts the stream in the middle of an operator;
  // truncatedOk lets the closing check accept that.
  sink.limit = 3;
  truncatedOk = true;
  POINTL cur{0, 0};
  const POINTL p[2] = {{1, 1}, {2, 2}};
  EXPECT_EQ(xl_linepath_multi_nt(&out, &cur, p, 2), -1);
  EXPECT_EQ(xl_setcliprectangle(&out, 0, 0, 0, 10, 10), -1);
}

}  // namespace
