// Operator writers against their exact bytes, the page-transform writers,
// the font state cache and failure at the first refused write.
#include "tests/render/xl/xlfixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using xltest::ReadMode;

// Calls each writer on an output and checks what reaches the sink, either byte for byte or after
// the stream reader has split it into operators. One table of calls and expected bytes drives two
// tests, one with an output that takes everything and one cut off at each length short of the full
// row. Most tests share the fixture's output and state cache: a writer appends, take() hands the
// bytes over and leaves none behind, and the cache decides whether a font writer writes at all.
// Tests therefore reset the cache to force writing, or send a Text first to let it suppress
// repeats. The last tests build their own outputs over callbacks that refuse or take too little.
struct OpRow {
  const char* name;
  // Answers 0 when everything was written and -1 once the output has refused a write.
  std::function<int(XlOutput*)> write;
  // The complete output of one call made right after a cache reset. The refusal test also takes
  // its cut-off lengths and its prefixes from here.
  Bytes expected;
};

const BYTE kF1[] = {'F', '1'};
// One byte more than a one-byte length can count, so rows using it must switch from the 0xFB
// length form to the four-byte 0xFA form.
const Bytes kData256(256, 0x5A);

// A long origin as 16-bit SetPageOrigin steps, one after the other, each as
// far as 16 bits reach toward what is left.
Bytes originStepBytes(int64_t x, int64_t y) {
  // Works in 64 bits so that subtracting a step can't overflow, whatever 32-bit origin is asked
  // for.
  Bytes b;
  // The body runs before the test, so an origin of (0, 0) still gives one step. An axis that is
  // used up contributes 0 while the other goes on.
  do {
    const int64_t cx = std::clamp<int64_t>(x, -32768, 32767), cy = std::clamp<int64_t>(y, -32768, 32767);
    // Each coordinate goes out low byte first in two's complement, so -1 becomes FF FF. The shifts
    // work on the clamped value, which fits 16 bits.
    const Bytes step = {0xD3, BYTE(cx), BYTE(cx >> 8), BYTE(cy), BYTE(cy >> 8), 0xF8, 0x2A, 0x75};
    b.insert(b.end(), step.begin(), step.end());
    x -= cx;
    y -= cy;
  } while (x || y);
  // For kFarX and kFarY this is 131 steps of 8 bytes: x needs 130 full steps and one of 5, y needs
  // 70 full steps and one of -1. The last 60 steps therefore move x alone.
  return b;
}
// Runs of equal steps longer than one write takes, on both axes and alone.
constexpr LONG kFarX = 32767 * 130 + 5, kFarY = -32768 * 70 - 1;

// The expected bytes are written out by hand, except for reals and the far origin, which come from
// helpers. A new writer added here is covered by both the exact-bytes test and the refusal test.
const std::vector<OpRow>& opRows() {
  // Built on the first call and kept, so both tests walk the same rows and the returned reference
  // stays valid.
  static const std::vector<OpRow> rows = {
      {"BeginSession", [](XlOutput* o) { return xl_beginsession(o, 600, 600, xl::eInch, 0); },
       {0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x00, 0xF8, 0x8F,
        0x41}},
      {"BeginSession bounds", [](XlOutput* o) { return xl_beginsession(o, 65535, 1, 2, 3); },
       {0xD1, 0xFF, 0xFF, 0x01, 0x00, 0xF8, 0x89, 0xC0, 0x02, 0xF8, 0x86, 0xC0, 0x03, 0xF8, 0x8F,
        0x41}},
      {"EndSession", xl_endsession, {0x42}},
      {"OpenDataSource",
       [](XlOutput* o) { return xl_opendatasource(o, xl::eDefaultDataSource, xl::eBinaryLowByteFirst); },
       {0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48}},
      {"CloseDataSource", xl_closedatasource, {0x49}},
      {"EndPage no copies", [](XlOutput* o) { return xl_endpage(o, 0); }, {0x44}},
      {"EndPage 1 copy", [](XlOutput* o) { return xl_endpage(o, 1); },
       {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}},
      {"EndPage 65535 copies", [](XlOutput* o) { return xl_endpage(o, 65535); },
       {0xC1, 0xFF, 0xFF, 0xF8, 0x31, 0x44}},
      {"Comment", [](XlOutput* o) { return xl_comment(o, "KV"); },
       {0xC8, 0xC0, 0x02, 'K', 'V', 0xF8, 0x81, 0x47}},
      {"Comment empty", [](XlOutput* o) { return xl_comment(o, ""); },
       {0xC8, 0xC0, 0x00, 0xF8, 0x81, 0x47}},
      {"SetPageDefaultCTM", xl_setpagedefaultctm, {0x74}},
      {"SetPageOrigin", [](XlOutput* o) { return xl_setpageorigin(o, 1, -1); },
       {0xD3, 0x01, 0x00, 0xFF, 0xFF, 0xF8, 0x2A, 0x75}},
      {"SetPageOrigin far", [](XlOutput* o) { return xl_setpageorigin_long(o, kFarX, kFarY); },
       originStepBytes(kFarX, kFarY)},
      {"SetPageRotation 90", [](XlOutput* o) { return xl_setpagerotation(o, 90); },
       {0xC3, 0x5A, 0x00, 0xF8, 0x29, 0x76}},
      {"SetPageRotation -450 folds to -90", [](XlOutput* o) { return xl_setpagerotation(o, -450); },
       {0xC3, 0xA6, 0xFF, 0xF8, 0x29, 0x76}},
      {"SetPageScale", [](XlOutput* o) { return xl_setpagescale(o, 1.0f, 2.0f); },
       cat({{0xD5}, realBytes(1.0f), realBytes(2.0f), {0xF8, 0x2B, 0x77}})},
      {"BeginImage", [](XlOutput* o) { return xl_beginimage(o, 1, 2, 100, 300, 200, 600); },
       {0xC0, 0x01, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 0x64, 0x00, 0xF8, 0x6C, 0xC1, 0x2C,
        0x01, 0xF8, 0x6B, 0xD1, 0xC8, 0x00, 0x58, 0x02, 0xF8, 0x67, 0xB0}},
      {"ReadImage pad 4",
       [](XlOutput* o) {
         static const BYTE d[] = {1, 2, 3};
         // Header and data are separate calls. The data call must be skipped when the header
         // fails, or the row would write again after a refusal and could hide the -1. With a pad
         // of 4 no pad attribute (F8 6E) is expected.
         return xl_readimage_hdr(o, 0, 10, 0, 4, 3) ? -1 : xl_readrastpattern_data(o, d, 3);
       },
       {0xC1, 0x00, 0x00, 0xF8, 0x6D, 0xC1, 0x0A, 0x00, 0xF8, 0x63, 0xC0, 0x00, 0xF8, 0x65, 0xB1,
        0xFB, 0x03, 1, 2, 3}},
      {"ReadImage pad 0",
       [](XlOutput* o) {
         static const BYTE d[] = {7};
         // A pad of 0 leaves the pad attribute out just as 4 does, so the bytes have the same
         // shape as in the row before.
         return xl_readimage_hdr(o, 5, 1, 1, 0, 1) ? -1 : xl_readrastpattern_data(o, d, 1);
       },
       {0xC1, 0x05, 0x00, 0xF8, 0x6D, 0xC1, 0x01, 0x00, 0xF8, 0x63, 0xC0, 0x01, 0xF8, 0x65, 0xB1,
        0xFB, 0x01, 7}},
      {"ReadImage pad 1, 256 bytes",
       [](XlOutput* o) {
         // A pad of 1 is written, as C0 01 F8 6E ahead of the operator. The 256 data bytes need
         // the long length form, FA 00 01 00 00, low byte first.
         return xl_readimage_hdr(o, 0, 1, 0, 1, 256) ? -1 : xl_readrastpattern_data(o, kData256.data(), 256);
       },
       cat({{0xC1, 0x00, 0x00, 0xF8, 0x6D, 0xC1, 0x01, 0x00, 0xF8, 0x63, 0xC0, 0x00, 0xF8, 0x65,
             0xC0, 0x01, 0xF8, 0x6E, 0xB1, 0xFA, 0x00, 0x01, 0x00, 0x00},
            kData256})},
      {"EndImage", xl_endimage, {0xB2}},
      {"BeginFontHeader", [](XlOutput* o) { return xl_BeginFontHeader(o, kF1, 2); },
       {0xC8, 0xC0, 0x02, 'F', '1', 0xF8, 0xA8, 0xC0, 0x00, 0xF8, 0xA9, 0x4F}},
      {"ReadFontHeader",
       [](XlOutput* o) {
         static const BYTE d[] = {0x12, 0x34};
         // The length appears twice: as a 16-bit attribute before the operator (02 00) and again
         // as the length of the data that follows it (FB 02).
         return xl_ReadFontHeader(o, d, 2);
       },
       {0xC1, 0x02, 0x00, 0xF8, 0xA7, 0x50, 0xFB, 0x02, 0x12, 0x34}},
      {"EndFontHeader", xl_EndFontHeader, {0x51}},
      {"BeginChar", [](XlOutput* o) { return xl_BeginChar(o, kF1, 2); },
       {0xC8, 0xC0, 0x02, 'F', '1', 0xF8, 0xA8, 0x52}},
      {"ReadChar",
       [](XlOutput* o) {
         static const BYTE d[] = {1, 2, 3};
         // The size attribute is 32 bits wide even for 3 bytes, and must agree with the data
         // length after the operator. The stream reader rejects a mismatch.
         return xl_ReadChar(o, 0x41, d, 3);
       },
       {0xC1, 0x41, 0x00, 0xF8, 0xA2, 0xC2, 0x03, 0x00, 0x00, 0x00, 0xF8, 0xA3, 0x53, 0xFB, 0x03, 1,
        2, 3}},
      {"ReadChar 256 bytes", [](XlOutput* o) { return xl_ReadChar(o, 0xFFFF, kData256.data(), 256); },
       cat({{0xC1, 0xFF, 0xFF, 0xF8, 0xA2, 0xC2, 0x00, 0x01, 0x00, 0x00, 0xF8, 0xA3, 0x53, 0xFA,
             0x00, 0x01, 0x00, 0x00},
            kData256})},
      {"EndChar", xl_EndChar, {0x54}},
      {"RemoveFont", [](XlOutput* o) { return xl_RemoveFont(o, kF1, 2); },
       {0xC8, 0xC0, 0x02, 'F', '1', 0xF8, 0xA8, 0x55}},
      {"SetFont", [](XlOutput* o) { return xl_SetFont(o, kF1, 2, 12.0f, 277); },
       cat({{0xC8, 0xC0, 0x02, 'F', '1', 0xF8, 0xA8, 0xC5}, realBytes(12.0f),
            {0xF8, 0xA6, 0xC1, 0x15, 0x01, 0xF8, 0xAA, 0x6F}})},
      {"SetCharAngle", [](XlOutput* o) { return xl_SetCharAngle(o, 90); },
       {0xC1, 0x5A, 0x00, 0xF8, 0xA1, 0x64}},
      {"SetCharScale", [](XlOutput* o) { return xl_SetCharScale(o, 1.0f, 0.5f); },
       cat({{0xD5}, realBytes(1.0f), realBytes(0.5f), {0xF8, 0xA4, 0x65}})},
      {"SetCharShear", [](XlOutput* o) { return xl_SetCharShear(o, 0.25f, 0.0f); },
       cat({{0xD5}, realBytes(0.25f), realBytes(0.0f), {0xF8, 0xA5, 0x66}})},
      {"SetCharBoldValue", [](XlOutput* o) { return xl_SetCharBoldValue(o, 0.1f); },
       cat({{0xC5}, realBytes(0.1f), {0xF8, 0xB1, 0x7D}})},
      {"SetCharSubMode",
       [](XlOutput* o) {
         static const BYTE m[] = {1};
         return xl_SetCharSubMode(o, m, 1);
       },
       {0xC8, 0xC0, 0x01, 0x01, 0xF8, 0xAC, 0x81}},
      {"SetCharAttributes", [](XlOutput* o) { return xl_SetCharAttributes(o, xl::eVertical); },
       {0xC0, 0x01, 0xF8, 0xAD, 0x56}},
      {"Text",
       [](XlOutput* o) {
         // The second code doesn't fit one byte, which shows the array elements are 16-bit and low
         // byte first: 0x142 becomes 42 01.
         static const WORD c[] = {0x41, 0x142};
         return xl_Text(o, c, 2, nullptr, nullptr);
       },
       {0xC9, 0xC0, 0x02, 0x41, 0x00, 0x42, 0x01, 0xF8, 0xAB, 0xA8}},
      {"Text with both advances",
       [](XlOutput* o) {
         static const WORD c[] = {0x41};
         static const SHORT dx[] = {10}, dy[] = {-1};
         // Each advance array follows the characters as its own attribute, x (AF) before y (B0).
         // Advances are signed, so -1 becomes FF FF.
         return xl_Text(o, c, 1, dx, dy);
       },
       {0xC9, 0xC0, 0x01, 0x41, 0x00, 0xF8, 0xAB, 0xCB, 0xC0, 0x01, 0x0A, 0x00, 0xF8, 0xAF, 0xCB,
        0xC0, 0x01, 0xFF, 0xFF, 0xF8, 0xB0, 0xA8}},
      {"Text with y advances only",
       [](XlOutput* o) {
         static const WORD c[] = {0x41};
         static const SHORT dy[] = {300};
         // A null advance pointer leaves out its attribute alone. The y array is still written,
         // and 300 becomes 2C 01.
         return xl_Text(o, c, 1, nullptr, dy);
       },
       {0xC9, 0xC0, 0x01, 0x41, 0x00, 0xF8, 0xAB, 0xCB, 0xC0, 0x01, 0x2C, 0x01, 0xF8, 0xB0, 0xA8}},
      {"KVSR", [](XlOutput* o) { return xl_setcuredrawmode(o, 1, 1); },
       {0xC8, 0xC0, 0x07, 'K', 'V', 'S', 'R', '=', '0', '5', 0xF8, 0x81, 0x47}},
      {"KVSR off", [](XlOutput* o) { return xl_setcuredrawmode(o, 0, 0); },
       {0xC8, 0xC0, 0x07, 'K', 'V', 'S', 'R', '=', '0', '0', 0xF8, 0x81, 0x47}},
      {"KVCC", xl_setunchargedpage,
       {0xC8, 0xC0, 0x07, 'K', 'V', 'C', 'C', '=', '0', '0', 0xF8, 0x81, 0x47}},
      {"KVPC", [](XlOutput* o) { return xl_colorcomment(o, 3); },
       {0xC8, 0xC0, 0x07, 'K', 'V', 'P', 'C', '=', '0', '3', 0xF8, 0x81, 0x47}},
      {"PushGS", xl_pushgs, {0x61}},
      {"PopGS", xl_popgs, {0x60}},
      {"BeginPage fixed size",
       [](XlOutput* o) {
         // Fields of -1 and the null source pointer write no attribute, while a 0 in the first
         // field is a real value and is written. The 0 in the last field writes nothing here.
         XlBeginPageArgs a{0, 1, 2, 0, 0, 0, nullptr, -1, -1, -1, 0};
         return xl_beginpage(o, &a);
       },
       {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x01, 0xF8, 0x26, 0xC0, 0x02, 0xF8, 0x25, 0x43}},
      {"BeginPage custom size, no source",
       [](XlOutput* o) {
         // The -1 in the second and third fields drops both their attributes. The two reals go out
         // as one pair, followed by the 1 after them as its own attribute (F8 30).
         XlBeginPageArgs a{1, -1, -1, 210.0f, 297.5f, 1, "", -1, -1, -1, -1};
         return xl_beginpage(o, &a);
       },
       cat({{0xC0, 0x01, 0xF8, 0x28, 0xD5}, realBytes(210.0f), realBytes(297.5f),
            {0xF8, 0x2F, 0xC0, 0x01, 0xF8, 0x30, 0x43}})},
      {"BeginPage everything",
       [](XlOutput* o) {
         // The zeros after the name are written, unlike the -1 values in the rows above, so 0 and
         // absent must not be confused. The last field, now 1, adds the attribute F8 36.
         XlBeginPageArgs a{0, 4, 0, 0, 0, 0, "Plain", 0, 0, 1, 1};
         return xl_beginpage(o, &a);
       },
       {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x04, 0xF8, 0x26, 0xC0, 0x00, 0xF8, 0x25, 0xC8, 0xC0, 0x05,
        'P',  'l',  'a',  'i',  'n',  0xF8, 0x27, 0xC0, 0x00, 0xF8, 0x24, 0xC0, 0x00, 0xF8, 0x34,
        0xC0, 0x01, 0xF8, 0x35, 0xC0, 0x01, 0xF8, 0x36, 0x43}},
  };
  return rows;
}

class OperatorTest : public XlWriterTest {};

TEST_F(OperatorTest, EachWriterWritesExactlyItsBytes) {
  for (const OpRow& row : opRows()) {
    SCOPED_TRACE(row.name);
    xl_initcgs(&cache);  // cached writers always write after a reset
    // Fatal on purpose: after a failed call the bytes left in the output would say nothing useful
    // about this row or the next.
    ASSERT_EQ(row.write(&out), 0);
    // Also empties the output, so the next row is compared with its own bytes only.
    Bytes got = take();
    EXPECT_EQ(got, row.expected) << hex(got);
  }
}

// Whatever byte the output refuses, the writer fails, stops there and leaves
// a prefix of its bytes.
TEST_F(OperatorTest, EveryWriterStopsAtTheFirstRefusedWrite) {
  // The streams gathered below are prefixes that can end in the middle of an operator, so the
  // fixture is told to accept that.
  truncatedOk = true;
  for (const OpRow& row : opRows()) {
    SCOPED_TRACE(row.name);
    // Runs from refusing the first byte to refusing only the last one. The full size is left out
    // because the writer would succeed there.
    for (size_t limit = 0; limit < row.expected.size(); ++limit) {
      XlMemorySink s;
      s.limit = limit;
      XlOutput o;
      // An earlier attempt may have left its value in the cache. A writer that then found nothing
      // to do would return 0 and never meet the limit.
      xl_initcgs(&cache);
      xl_output_initMemory(&o, &s, XL_SIDE_RENDERER, &cache);
      ASSERT_EQ(row.write(&o), -1) << "limit " << limit;
      // Counts writes tried after the refusal. A writer that ignores one failed step and carries
      // on is caught here even if its final result is -1.
      EXPECT_EQ(s.writesAfterFailure, 0u) << "limit " << limit;
      // Fewer bytes than the limit are fine, since a write may be refused whole. Being fatal, this
      // also keeps the comparison below inside the expected bytes, which are longer than the
      // limit.
      ASSERT_LE(s.bytes.size(), limit);
      EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), row.expected.begin()));
      streams.push_back(s.bytes);
    }
  }
}

// The result is the remainder after dividing by 360, with the sign kept, except that nonzero
// multiples become a full turn instead of 0: 720 gives 360 and -720 gives -360. The two ends of
// the 16-bit range are covered too: 32767 is 91 * 360 + 7, so it gives 7, and -32768 gives -8.
TEST(RotationFolding, FoldsIntoMinus360To360) {
  struct {
    SHORT in, out;
  } rows[] = {{0, 0},       {90, 90},   {360, 360},  {-360, -360}, {361, 1},      {-361, -1},
              {450, 90},    {-450, -90}, {720, 360}, {-720, -360}, {32767, 7}, {-32768, -8}};
  for (auto r : rows) EXPECT_EQ(xl_foldRotation(r.in), r.out) << r.in;
}

// Collects the origin of each SetPageOrigin in stream order and passes over other operators. Tests
// compare the list to see how a long move was split, or add it up to see where it ends.
std::vector<std::pair<LONG, LONG>> origins(const xltest::ReadResult& r) {
  std::vector<std::pair<LONG, LONG>> v;
  for (const auto& o : r.ops)
    if (o.tag == xl::kSetPageOrigin) {
      // The attribute is used without a check, so a stream given to this helper must carry an
      // origin on each SetPageOrigin.
      const auto* a = o.find(xl::kPageOrigin);
      v.push_back({LONG(a->value.integer(0)), LONG(a->value.integer(1))});
    }
  return v;
}

TEST_F(OperatorTest, LongPageOriginStepsInSixteenBitPieces) {
  using P = std::vector<std::pair<LONG, LONG>>;
  struct {
    LONG x, y;
    // Each step goes as far as 16 bits allow: 70000 is 32767 + 32767 + 4466. The axes are split
    // independently, so for (-70000, 40000) y is finished after two steps and the third moves x
    // alone. A move of (0, 0) still writes one step.
    P steps;
  } rows[] = {
      {70000, 0, {{32767, 0}, {32767, 0}, {4466, 0}}},
      {0, 0, {{0, 0}}},
      {-70000, 40000, {{-32768, 32767}, {-32768, 7233}, {-4464, 0}}},
      {32767, -32768, {{32767, -32768}}},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(xl_setpageorigin_long(&out, r.x, r.y), 0);
    auto rr = xltest::readXl(take(), ReadMode::Operators);
    EXPECT_EQ(origins(rr), r.steps) << r.x << "," << r.y;
  }
}

// One matrix and the operators it must turn into. The origin isn't listed, as it is read back from
// the last two elements of the matrix.
struct CoordRow {
  const char* name;
  // In the order m11, m12, m21, m22, dx, dy.
  FLOAT m[6];
  // Decides the rotation for a mirrored quarter turn, the one matrix listed for both sides: 0 for
  // the renderer, 90 for the spool side.
  XlSide side;
  const char* comment;  // none when no comment
  SHORT rotation;
  // The lengths of the matrix rows, so never negative. For the general matrix {3, 4, 0, 2} they
  // are hypot(3, 4) = 5 and hypot(0, 2) = 2.
  FLOAT sx, sy;
};

// A matrix that is a plain turn and scale is expressed completely by rotation and scale. One that
// flips the page, or isn't made of quarter turns, still gets the same four operators, but with a
// comment in front naming what they can't express.
TEST_F(OperatorTest, PageMatrixBecomesPageOperators) {
  const CoordRow rows[] = {
      {"identity", {1, 0, 0, 1, 10, 20}, XL_SIDE_RENDERER, nullptr, 0, 1, 1},
      {"upside down", {-2, 0, 0, -3, 0, 0}, XL_SIDE_RENDERER, nullptr, 180, 2, 3},
      {"mirrored", {2, 0, 0, -2, 0, 0}, XL_SIDE_RENDERER, "MIRROR!!!", 0, 2, 2},
      {"quarter turn", {0, -1, 1, 0, 0, 0}, XL_SIDE_RENDERER, nullptr, 90, 1, 1},
      {"three quarters", {0, 2, -2, 0, 0, 0}, XL_SIDE_RENDERER, nullptr, 270, 2, 2},
      {"mirrored quarter, renderer", {0, 1, 1, 0, 0, 0}, XL_SIDE_RENDERER, "MIRROR!!!", 0, 1, 1},
      {"mirrored quarter, spool side", {0, 1, 1, 0, 0, 0}, XL_SIDE_SPOOL, "MIRROR!!!", 90, 1, 1},
      {"general", {3, 4, 0, 2, 0, 0}, XL_SIDE_RENDERER, "CTM!!!", 0, 5, 2},
  };
  for (const CoordRow& r : rows) {
    SCOPED_TRACE(r.name);
    out.side = r.side;
    ASSERT_EQ(xl_setcoordinate(&out, r.m), 0);
    auto rr = xltest::readXl(take(), ReadMode::Operators);
    ASSERT_TRUE(rr.ok) << rr.error;
    // The order matters: the default matrix is restored first, so the origin, rotation and scale
    // after it don't build on an earlier page transform.
    std::vector<BYTE> want = {xl::kSetPageDefaultCTM, xl::kSetPageOrigin, xl::kSetPageRotation,
                              xl::kSetPageScale};
    if (r.comment) want.insert(want.begin(), xl::kComment);
    // Fatal, because the checks below pick operators by position.
    ASSERT_EQ(xltest::opTags(rr), want);
    // The optional comment shifts the page operators by one, so rotation is at i + 2 and scale at
    // i + 3.
    size_t i = r.comment ? 1 : 0;
    if (r.comment) {
      EXPECT_EQ(rr.ops[0].find(xl::kCommentData)->value.text(), r.comment);
    }
    EXPECT_EQ(origins(rr), (std::vector<std::pair<LONG, LONG>>{{LONG(r.m[4]), LONG(r.m[5])}}));
    EXPECT_EQ(rr.ops[i + 2].find(xl::kPageAngle)->value.integer(), r.rotation);
    const auto& scale = rr.ops[i + 3].find(xl::kPageScale)->value;
    EXPECT_FLOAT_EQ(scale.real(0), r.sx);
    EXPECT_FLOAT_EQ(scale.real(1), r.sy);
  }
}

// A matrix from the stream may hold anything: the origin truncates toward
// zero, and one far beyond every sheet stays there in a bounded number of
// steps instead of tens of thousands.
TEST_F(OperatorTest, PageMatrixOriginTruncatesAndIsHeldOffTheSheet) {
  // -1.9 becomes -1, not -2, and a value that is not a number becomes 0.
  const FLOAT m[6] = {1, 0, 0, 1, -1.9f, NAN};
  ASSERT_EQ(xl_setcoordinate(&out, m), 0);
  auto rr = xltest::readXl(take(), ReadMode::Operators);
  EXPECT_EQ(origins(rr), (std::vector<std::pair<LONG, LONG>>{{-1, 0}}));

  struct Far {
    FLOAT x, y;
    // Where all steps together must end. Origins are held within 1 << 24 (16777216) either way,
    // and a value just inside that, such as 16777000, must come through unchanged.
    int64_t sx, sy;
  };
  const Far rows[] = {{1e30f, -1e30f, 1 << 24, -(1 << 24)},
                      {INFINITY, 3e9f, 1 << 24, 1 << 24},
                      {16777000.0f, -16777000.0f, 16777000, -16777000}};
  for (const Far& f : rows) {
    SCOPED_TRACE(f.x);
    const FLOAT far[6] = {1, 0, 0, 1, f.x, f.y};
    ASSERT_EQ(xl_setcoordinate(&out, far), 0);
    rr = xltest::readXl(take(), ReadMode::Operators);
    auto steps = origins(rr);
    // The longest run is 16777216 in steps of 32767: 512 full steps reach 16776704 and one more
    // covers the remaining 512. The negative side needs exactly 512 steps of -32768.
    EXPECT_LE(steps.size(), 513u);
    int64_t sx = 0, sy = 0;
    for (auto [x, y] : steps) sx += x, sy += y;
    EXPECT_EQ(sx, f.sx);
    EXPECT_EQ(sy, f.sy);
  }
}

// Applying writes origin, rotation, scale. Taking back must write the inverses in the opposite
// order, since each operator builds on the ones before it.
TEST_F(OperatorTest, ConversionTransformIsAppliedAndTakenBack) {
  XlConvXform c{40000, 0, 90, 2.0f, 4.0f};
  ASSERT_EQ(xl_set_convctm(&out, &c), 0);
  auto rr = xltest::readXl(take(), ReadMode::Operators);
  EXPECT_EQ(xltest::opTags(rr), (Bytes{xl::kSetPageOrigin, xl::kSetPageOrigin,
                                       xl::kSetPageRotation, xl::kSetPageScale}));
  EXPECT_EQ(origins(rr), (std::vector<std::pair<LONG, LONG>>{{32767, 0}, {7233, 0}}));

  ASSERT_EQ(xl_restore_convctm(&out, &c), 0);
  rr = xltest::readXl(take(), ReadMode::Operators);
  ASSERT_EQ(xltest::opTags(rr), (Bytes{xl::kSetPageScale, xl::kSetPageRotation,
                                       xl::kSetPageOrigin, xl::kSetPageOrigin}));
  // The inverse scales are reciprocals: 2 gives 0.5 and 4 gives 0.25.
  EXPECT_FLOAT_EQ(rr.ops[0].find(xl::kPageScale)->value.real(0), 0.5f);
  EXPECT_FLOAT_EQ(rr.ops[0].find(xl::kPageScale)->value.real(1), 0.25f);
  EXPECT_EQ(rr.ops[1].find(xl::kPageAngle)->value.integer(), -90);
  // The way back is split afresh, not mirrored step by step: -40000 is -32768 - 7232, because the
  // negative range reaches one further.
  EXPECT_EQ(origins(rr), (std::vector<std::pair<LONG, LONG>>{{-32768, 0}, {-7232, 0}}));

  // Parts that change nothing are left out entirely. This differs from xl_setpageorigin_long,
  // which writes a step even for (0, 0).
  XlConvXform identity{0, 0, 0, 1.0f, 1.0f};
  EXPECT_EQ(xl_set_convctm(&out, &identity), 0);
  EXPECT_EQ(xl_restore_convctm(&out, &identity), 0);
  EXPECT_TRUE(take().empty());
}

// The first operand is applied first, then the second. The shift (1, 1) of a is turned by b into
// (-1, 1), and adding b's own shift (10, 20) gives (9, 21). With the operands swapped the shift
// would come out differently.
TEST(PageTransformMath, CombineAndHypot) {
  const FLOAT a[6] = {2, 0, 0, 3, 1, 1};
  XlXform b{0, 1, -1, 0, 10, 20};  // quarter turn, then a shift
  XlXform r;
  CombineXform(&r, a, &b);
  EXPECT_FLOAT_EQ(r.m11, 0);
  EXPECT_FLOAT_EQ(r.m12, 2);
  EXPECT_FLOAT_EQ(r.m21, -3);
  EXPECT_FLOAT_EQ(r.m22, 0);
  EXPECT_FLOAT_EQ(r.dx, 9);
  EXPECT_FLOAT_EQ(r.dy, 21);
  CombineXform(&b, a, &b);  // the result may be the second operand
  EXPECT_FLOAT_EQ(b.dy, 21);

  // The general case is allowed a small error, while a zero operand must give the other one's size
  // exactly.
  EXPECT_NEAR(fHypot(3, 4), 5, 1e-5);
  EXPECT_NEAR(foHypot(-5, 12), 13, 1e-5);
  EXPECT_EQ(fHypot(0, -2), 2);
  EXPECT_EQ(fHypot(0, 0), 0);
  FLOAT f = 1.5f;
  // The bits of the float are taken as they are, not converted: 1.5 is 0x3FC00000, where a
  // conversion would give 1.
  EXPECT_EQ(PFLOAT2FLOATLONG(&f), 0x3FC00000u);
}

// ---- Font state cache ----------------------------------------------------

class FontCacheTest : public XlWriterTest {
 protected:
  // Leaves the cache live: the force flag is cleared by a Text.
  void clearForce() {
    static const WORD c[] = {0x20};
    ASSERT_EQ(xl_Text(&out, c, 1, nullptr, nullptr), 0);
    // Throws the Text's bytes away so that they don't count as output of the writer tested next.
    take();
  }
  // Gives back only what this one call wrote. An empty result means the cache suppressed the call,
  // which still has to report success.
  Bytes run(const std::function<int(XlOutput*)>& f) {
    // Not fatal, because a fatal check can't be used in a function that returns a value.
    EXPECT_EQ(f(&out), 0);
    return take();
  }
};

// Suppression needs two things: the same font in the cache and a Text since the last reset. Either
// reset function brings the forced state back, so the font is written again even though it hasn't
// changed.
TEST_F(FontCacheTest, RepeatedFontIsSuppressedUntilAPageStart) {
  auto setF1 = [](XlOutput* o) { return xl_SetFont(o, kF1, 2, 12.0f, 277); };
  EXPECT_FALSE(run(setF1).empty());  // forced after the reset
  EXPECT_FALSE(run(setF1).empty());  // still forced: no Text yet
  clearForce();
  EXPECT_TRUE(run(setF1).empty());
  xl_initcgs(&cache);  // page start
  EXPECT_FALSE(run(setF1).empty());
  clearForce();
  EXPECT_TRUE(run(setF1).empty());
  xl_initfontcgs(&cache);  // the download cache emptied
  EXPECT_FALSE(run(setF1).empty());
}

TEST_F(FontCacheTest, AnyChangedPartOfTheFontIsWritten) {
  const BYTE withNul1[] = {'F', 0, 'A'};
  const BYTE withNul2[] = {'F', 0, 'B'};
  // Longer than the cache can hold. The bytes after the first are zero.
  const BYTE longName[120] = {'L'};
  struct {
    const char* name;
    std::function<int(XlOutput*)> again;
  } rows[] = {
      {"size", [](XlOutput* o) { return xl_SetFont(o, kF1, 2, 10.0f, 277); }},
      {"symbol set", [](XlOutput* o) { return xl_SetFont(o, kF1, 2, 12.0f, 14); }},
      {"name", [](XlOutput* o) { return xl_SetFont(o, reinterpret_cast<const BYTE*>("F2"), 2, 12.0f, 277); }},
      {"longer name", [](XlOutput* o) { return xl_SetFont(o, reinterpret_cast<const BYTE*>("F1x"), 3, 12.0f, 277); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    xl_initcgs(&cache);
    // Puts the base font in the cache. The Text sent next ends forcing, so whatever is written
    // afterwards is due to the changed part alone.
    run([](XlOutput* o) { return xl_SetFont(o, kF1, 2, 12.0f, 277); });
    clearForce();
    EXPECT_FALSE(run(r.again).empty());
    // The repeat must be silent, which shows that the changed font replaced the old one in the
    // cache.
    EXPECT_TRUE(run(r.again).empty());
  }
  // Names that differ only after an embedded NUL select different fonts.
  run([&](XlOutput* o) { return xl_SetFont(o, withNul1, 3, 12.0f, 277); });
  // The cache is still live from the last row, so this write comes from comparing all 3 bytes. A
  // comparison that ended at the NUL would see 'F' both times and suppress it.
  EXPECT_FALSE(run([&](XlOutput* o) { return xl_SetFont(o, withNul2, 3, 12.0f, 277); }).empty());
  // A name too long for the cache is never taken as cached.
  run([&](XlOutput* o) { return xl_SetFont(o, longName, 120, 12.0f, 277); });
  // The very same call twice on a live cache still writes, because a font that can't be remembered
  // whole can't be known to be current.
  EXPECT_FALSE(run([&](XlOutput* o) { return xl_SetFont(o, longName, 120, 12.0f, 277); }).empty());
}

TEST_F(FontCacheTest, CharacterAttributesAreCached) {
  // sub1 and sub1b differ only in their second byte and must count as equal, as just the first
  // byte is compared.
  static const BYTE sub1[] = {1, 0}, sub1b[] = {1, 7}, sub0[] = {0};
  struct {
    const char* name;
    // The first call fills the cache, the same value must then be silent, and the other value must
    // be written. For scale, the other call changes only the second factor.
    std::function<int(XlOutput*)> first, same, other;
  } rows[] = {
      {"angle", [](XlOutput* o) { return xl_SetCharAngle(o, 90); },
       [](XlOutput* o) { return xl_SetCharAngle(o, 90); },
       [](XlOutput* o) { return xl_SetCharAngle(o, 0); }},
      {"bold", [](XlOutput* o) { return xl_SetCharBoldValue(o, 0.5f); },
       [](XlOutput* o) { return xl_SetCharBoldValue(o, 0.5f); },
       [](XlOutput* o) { return xl_SetCharBoldValue(o, 0.0f); }},
      {"sub-mode on its first byte", [](XlOutput* o) { return xl_SetCharSubMode(o, sub1, 2); },
       [](XlOutput* o) { return xl_SetCharSubMode(o, sub1b, 2); },
       [](XlOutput* o) { return xl_SetCharSubMode(o, sub0, 1); }},
      {"writing mode", [](XlOutput* o) { return xl_SetCharAttributes(o, 1); },
       [](XlOutput* o) { return xl_SetCharAttributes(o, 1); },
       [](XlOutput* o) { return xl_SetCharAttributes(o, 0); }},
      {"scale", [](XlOutput* o) { return xl_SetCharScale(o, 2, 2); },
       [](XlOutput* o) { return xl_SetCharScale(o, 2, 2); },
       [](XlOutput* o) { return xl_SetCharScale(o, 2, 1); }},
      {"shear", [](XlOutput* o) { return xl_SetCharShear(o, 0.5f, 0); },
       [](XlOutput* o) { return xl_SetCharShear(o, 0.5f, 0); },
       [](XlOutput* o) { return xl_SetCharShear(o, 0, 0); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    xl_initcgs(&cache);
    EXPECT_FALSE(run(r.first).empty());
    clearForce();
    EXPECT_TRUE(run(r.same).empty());
    EXPECT_FALSE(run(r.other).empty());
  }
}

// The reset values themselves are cached: a reset page already has them.
TEST_F(FontCacheTest, ResetValuesCountAsCached) {
  // Without this the writers would still be forced and would write even the reset values.
  clearForce();
  EXPECT_TRUE(run([](XlOutput* o) { return xl_SetCharScale(o, 1, 1); }).empty());
  EXPECT_TRUE(run([](XlOutput* o) { return xl_SetCharShear(o, 0, 0); }).empty());
  EXPECT_TRUE(run([](XlOutput* o) { return xl_SetCharAngle(o, 0); }).empty());
  // The font the cache holds after a reset: this 7-byte name with size 0 and symbol set 0.
  EXPECT_TRUE(run([](XlOutput* o) { return xl_SetFont(o, reinterpret_cast<const BYTE*>("No Font"), 7, 0, 0); }).empty());
}

TEST_F(FontCacheTest, ScaleAndShearRepeatTheCachedAngleOnceLive) {
  // Written because of forcing, and remembered at the same time. The repeats below take their 30
  // from here.
  run([](XlOutput* o) { return xl_SetCharAngle(o, 30); });
  // Forced: no angle after the scale.
  auto rr = xltest::readXl(run([](XlOutput* o) { return xl_SetCharScale(o, 2, 2); }), ReadMode::Operators);
  EXPECT_EQ(xltest::opTags(rr), (Bytes{xl::kSetCharScale}));
  clearForce();
  // The explicit type is needed because two lambdas never share one, and a braced list in a loop
  // must have a single element type.
  for (auto f : {std::function<int(XlOutput*)>([](XlOutput* o) { return xl_SetCharScale(o, 3, 3); }),
                 std::function<int(XlOutput*)>([](XlOutput* o) { return xl_SetCharShear(o, 1, 0); })}) {
    rr = xltest::readXl(run(f), ReadMode::Operators);
    // Exactly the scale or shear and then the angle. Fatal, since the second operator is read
    // next.
    ASSERT_EQ(rr.ops.size(), 2u);
    EXPECT_EQ(rr.ops[1].tag, xl::kSetCharAngle);
    EXPECT_EQ(rr.ops[1].find(xl::kCharAngle)->value.integer(), 30);
  }
}

// The spool side has no cache: every writer writes.
TEST_F(FontCacheTest, WithoutACacheEverythingIsWritten) {
  // With no cache there is nothing to compare against, so the font writers can't skip anything.
  out.cache = nullptr;
  out.side = XL_SIDE_SPOOL;
  auto setF1 = [](XlOutput* o) { return xl_SetFont(o, kF1, 2, 12.0f, 277); };
  static const WORD c[] = {0x20};
  EXPECT_FALSE(run(setF1).empty());
  // On a cached output this Text would end forcing and silence the second SetFont. Here it must
  // make no difference.
  EXPECT_EQ(xl_Text(&out, c, 1, nullptr, nullptr), 0);
  take();
  EXPECT_FALSE(run(setF1).empty());
  // 0 is the reset angle, which a live cache would suppress.
  EXPECT_FALSE(run([](XlOutput* o) { return xl_SetCharAngle(o, 0); }).empty());
}

// ---- Output sinks --------------------------------------------------------

struct FakeJob {
  LONG reply;  // -1 refuses; otherwise the count, less this many bytes
  Bytes got;
};

// Stands in for the spooler's callback. A reply of 0 reports the full count, 1 reports one byte
// too few although the data was stored, and -1 refuses before anything is stored.
LONG fakePutData(void* job, const BYTE* data, DWORD count) {
  auto* j = static_cast<FakeJob*>(job);
  if (j->reply < 0) return -1;
  j->got.insert(j->got.end(), data, data + count);
  return LONG(count) - j->reply;
}

TEST(PutDataSink, OnlyAFullTakeCounts) {
  struct {
    LONG reply;
    // Taking one byte too few is as much a failure as a refusal: the writer must return -1 for
    // both.
    int result;
  } rows[] = {{0, 0}, {1, -1}, {-1, -1}};
  for (auto r : rows) {
    FakeJob job{r.reply, {}};
    XlPutDataSink sink;
    XlOutput out;
    xl_output_initPutData(&out, &sink, fakePutData, &job);
    EXPECT_EQ(out.side, XL_SIDE_SPOOL);
    EXPECT_EQ(xl_endpage(&out, 2), r.result) << r.reply;
    if (r.result == 0) {
      // The bytes are gathered over all calls, so the check holds however the writer divides them.
      EXPECT_EQ(job.got, (Bytes{0xC1, 0x02, 0x00, 0xF8, 0x31, 0x44}));
    }
  }
}

BOOL refuseAll(void*, const BYTE*, DWORD) { return FALSE; }

// The refusal must come back from the writer that caused it, not from some later call.
TEST(BufferedSink, ARefusingBufferFailsTheWriter) {
  XlOutput out;
  XlStateCache cache;
  xl_initcgs(&cache);
  xl_output_initBuffered(&out, refuseAll, nullptr, &cache);
  EXPECT_EQ(out.side, XL_SIDE_RENDERER);
  EXPECT_EQ(xl_beginsession(&out, 600, 600, 0, 0), -1);
}

}  // namespace
