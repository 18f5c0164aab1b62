// Data-type encoders: each row writes one element and must produce exactly
// its bytes; the 8-bit/16-bit and 8-bit/32-bit switches sit at 256.
#include "tests/render/xl/xlfixture.h"

#include <functional>

namespace {

// One encoder call and the bytes it must leave in the sink. The callback returns 0 on success, and
// a row may chain several calls as long as it passes a failure on.
struct EncRow {
  const char* name;
  std::function<int(XlOutput*)> write;
  Bytes expected;
  bool bare = false;  // not whole tokens: left out of the stream check
};

// Counts up from start and wraps after 255, so in a 256-byte run each value occurs once and a lost
// or shifted byte is noticed.
Bytes seq(size_t n, BYTE start = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = BYTE(start + i);
  return b;
}

// The two lengths on either side of the switch: 255 still fits a one-byte count, 256 needs the
// wider form.
const Bytes k255 = seq(255);
const Bytes k256 = seq(256);

// Values go out low byte first: 600 is 0x0258 and becomes 58 02, 70000 is 0x00011170 and becomes
// 70 11 01 00. The s16or8 forms use bytes only when each coordinate lies in 0 to 255; one value
// outside, such as -1 or 256, turns the whole element into signed 16-bit values. An array carries
// its count as a typed value of its own (C0 or C1), while embedded data has a length of one byte
// after FB or four bytes after FA.
const std::vector<EncRow>& encRows() {
  // Built on the first call, which comes after k255 and k256 have been initialised, since the
  // tests run from main. Later calls share the same table.
  static const std::vector<EncRow> rows = {
      {"tag", [](XlOutput* o) { return xl_tag(o, 0x41); }, {0x41}},
      {"attribute 0", [](XlOutput* o) { return xl_attribute(o, 0); }, {0xF8, 0x00}},
      {"attribute 255", [](XlOutput* o) { return xl_attribute(o, 255); }, {0xF8, 0xFF}},
      {"attribute 256", [](XlOutput* o) { return xl_attribute(o, 256); }, {0xF9, 0x00, 0x01}},
      {"attribute 0x1234", [](XlOutput* o) { return xl_attribute(o, 0x1234); }, {0xF9, 0x34, 0x12}},
      {"ubyte", [](XlOutput* o) { return xl_data_ubyte(o, 0xAB); }, {0xC0, 0xAB}},
      {"uint16", [](XlOutput* o) { return xl_data_uint16(o, 0xFFFE); }, {0xC1, 0xFE, 0xFF}},
      {"uint32", [](XlOutput* o) { return xl_data_uint32(o, 0x01020304); },
       {0xC2, 0x04, 0x03, 0x02, 0x01}},
      {"sint16 -2", [](XlOutput* o) { return xl_data_sint16(o, -2); }, {0xC3, 0xFE, 0xFF}},
      {"sint16 min", [](XlOutput* o) { return xl_data_sint16(o, -32768); }, {0xC3, 0x00, 0x80}},
      {"real32 1", [](XlOutput* o) { return xl_data_real32(o, 1.0f); }, {0xC5, 0x00, 0x00, 0x80, 0x3F}},
      {"real32 -0.5", [](XlOutput* o) { return xl_data_real32(o, -0.5f); },
       {0xC5, 0x00, 0x00, 0x00, 0xBF}},
      {"ubyte xy", [](XlOutput* o) { return xl_data_ubyte_xy(o, 1, 2); }, {0xD0, 0x01, 0x02}},
      {"uint16 xy", [](XlOutput* o) { return xl_data_uint16_xy(o, 600, 65535); },
       {0xD1, 0x58, 0x02, 0xFF, 0xFF}},
      {"sint16 xy", [](XlOutput* o) { return xl_data_sint16_xy(o, -1, 300); },
       {0xD3, 0xFF, 0xFF, 0x2C, 0x01}},
      {"real32 xy", [](XlOutput* o) { return xl_data_real32_xy(o, 2.0f, 0.25f); },
       {0xD5, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0x3E}},
      {"ubyte box", [](XlOutput* o) { return xl_data_ubyte_box(o, 1, 2, 3, 4); },
       {0xE0, 1, 2, 3, 4}},
      {"sint16 box", [](XlOutput* o) { return xl_data_sint16_box(o, -1, 0, 256, 32767); },
       {0xE3, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x7F}},
      {"s16or8 xy (255,0)", [](XlOutput* o) { return xl_data_s16or8_xy(o, 255, 0); },
       {0xD0, 0xFF, 0x00}},
      {"s16or8 xy (256,0)", [](XlOutput* o) { return xl_data_s16or8_xy(o, 256, 0); },
       {0xD3, 0x00, 0x01, 0x00, 0x00}},
      {"s16or8 xy (-1,0)", [](XlOutput* o) { return xl_data_s16or8_xy(o, -1, 0); },
       {0xD3, 0xFF, 0xFF, 0x00, 0x00}},
      {"s16or8 xy (0,256)", [](XlOutput* o) { return xl_data_s16or8_xy(o, 0, 256); },
       {0xD3, 0x00, 0x00, 0x00, 0x01}},
      {"s16or8 box small", [](XlOutput* o) { return xl_data_s16or8_box(o, 0, 1, 254, 255); },
       {0xE0, 0, 1, 254, 255}},
      {"s16or8 box one large", [](XlOutput* o) { return xl_data_s16or8_box(o, 0, 0, 0, 256); },
       {0xE3, 0, 0, 0, 0, 0, 0, 0x00, 0x01}},
      {"s16or8 box negative", [](XlOutput* o) { return xl_data_s16or8_box(o, -1, 0, 0, 0); },
       {0xE3, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"ubyte array empty", [](XlOutput* o) { return xl_data_ubyte_array(o, nullptr, 0); },
       {0xC8, 0xC0, 0x00}},
      {"ubyte array 255", [](XlOutput* o) { return xl_data_ubyte_array(o, k255.data(), 255); },
       cat({{0xC8, 0xC0, 0xFF}, k255})},
      {"ubyte array 256", [](XlOutput* o) { return xl_data_ubyte_array(o, k256.data(), 256); },
       cat({{0xC8, 0xC1, 0x00, 0x01}, k256})},
      {"ubyte array hdr+data",
       [](XlOutput* o) {
         static const BYTE d[] = {'a', 'b'};
         // The header announces the count and the data call adds only the elements, so the two
         // must run in this order and with the same count. A failed header ends the row with -1
         // before any element is written.
         return xl_data_ubyte_array_hdr(o, 2) ? -1 : xl_data_ubyte_array_data(o, d, 2);
       },
       {0xC8, 0xC0, 0x02, 'a', 'b'}},
      {"uint16 array low byte first",
       [](XlOutput* o) {
         // 0x0102 has two different bytes, so swapped byte order would show; 0xFFFF alone would
         // not reveal it.
         static const WORD d[] = {0x0102, 0xFFFF};
         return xl_data_uint16_array(o, d, 2);
       },
       {0xC9, 0xC0, 0x02, 0x02, 0x01, 0xFF, 0xFF}},
      {"sint16 array",
       [](XlOutput* o) {
         static const SHORT d[] = {-2, 5};
         return xl_data_sint16_array(o, d, 2);
       },
       {0xCB, 0xC0, 0x02, 0xFE, 0xFF, 0x05, 0x00}},
      {"embedded 0", [](XlOutput* o) { return xl_embeddeddata(o, nullptr, 0); }, {0xFB, 0x00}},
      {"embedded 255", [](XlOutput* o) { return xl_embeddeddata(o, k255.data(), 255); },
       cat({{0xFB, 0xFF}, k255})},
      {"embedded 256", [](XlOutput* o) { return xl_embeddeddata(o, k256.data(), 256); },
       cat({{0xFA, 0x00, 0x01, 0x00, 0x00}, k256})},
      {"embedded hdr 70000", [](XlOutput* o) { return xl_embeddeddata_hdr(o, 70000); },
       {0xFA, 0x70, 0x11, 0x01, 0x00}, true},
      {"raw ubyte", [](XlOutput* o) { return xlputubyte(o, 0x7F); }, {0x7F}, true},
      {"raw uint16", [](XlOutput* o) { return xlputuint16(o, 0x1234); }, {0x34, 0x12}, true},
      {"raw uint32", [](XlOutput* o) { return xlputuint32(o, 0xDEADBEEF); },
       {0xEF, 0xBE, 0xAD, 0xDE}, true},
      {"raw real32", [](XlOutput* o) { return xlputreal32(o, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}, true},
      {"raw bulk", [](XlOutput* o) {
         static const BYTE d[] = {9, 8, 7};
         return xlputbulkdata(o, d, 3);
       }, {9, 8, 7}, true},
  };
  return rows;
}

class EncoderTest : public XlWriterTest {
 protected:
  void SetUp() override {
    // The base set-up has to run, as it binds the output to the sink and clears the cache.
    XlWriterTest::SetUp();
    // The rows are single values and attributes with no operator to complete them, so the closing
    // check reads tokens instead of operators.
    checkMode = xltest::ReadMode::Tokens;
  }
};

TEST_F(EncoderTest, EachEncoderWritesExactlyItsBytes) {
  for (const EncRow& row : encRows()) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.write(&out), 0);
    // take() also queues the bytes for the check at the end of the test. Bare rows are read
    // straight from the sink, which keeps them out of that queue.
    Bytes got = row.bare ? sink.bytes : take();
    // Needed for the bare rows, whose bytes would otherwise run into the next row; after take()
    // the sink is already empty.
    sink.bytes.clear();
    EXPECT_EQ(got, row.expected) << hex(got);
  }
}

TEST_F(EncoderTest, ArraysPastSixteenBitsAreRefusedWithNothingWritten) {
  // 65,536 elements, one more than a 16-bit count can hold; cut to 16 bits the count would read 0
  // while the data followed.
  Bytes big(XL_ARRAY_MAX + 1);
  std::vector<WORD> words(XL_ARRAY_MAX + 1);
  EXPECT_EQ(xl_data_ubyte_array(&out, big.data(), XL_ARRAY_MAX + 1), -1);
  EXPECT_EQ(xl_data_ubyte_array_hdr(&out, XL_ARRAY_MAX + 1), -1);
  EXPECT_EQ(xl_data_uint16_array(&out, words.data(), XL_ARRAY_MAX + 1), -1);
  // The WORD buffer is read as SHORT, which is allowed for the signed and unsigned forms of one
  // type, and saves a second large buffer.
  EXPECT_EQ(xl_data_sint16_array(&out, reinterpret_cast<SHORT*>(words.data()), XL_ARRAY_MAX + 1), -1);
  EXPECT_TRUE(sink.bytes.empty());

  // 65,535 still fits, with the 16-bit count.
  ASSERT_EQ(xl_data_uint16_array(&out, words.data(), XL_ARRAY_MAX), 0);
  Bytes got = take();
  // The 4 bytes are the array tag, the tag of the count and the two count bytes; with 65,535
  // elements of 2 bytes the total is 131,074.
  ASSERT_EQ(got.size(), 4u + 2u * XL_ARRAY_MAX);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{0xC9, 0xC1, 0xFF, 0xFF}));
}

// A null pointer is refused only together with a nonzero count; the table above has null with 0
// elements as a valid empty array. The refusal must come before the header, or a count without its
// elements would be left in the stream.
TEST_F(EncoderTest, ElementsWithoutTheirDataAreRefused) {
  EXPECT_EQ(xl_data_ubyte_array(&out, nullptr, 3), -1);
  EXPECT_EQ(xl_data_uint16_array(&out, nullptr, 1), -1);
  EXPECT_EQ(xl_embeddeddata(&out, nullptr, 4), -1);
  EXPECT_EQ(xl_tag(nullptr, 0x41), -1);
  EXPECT_TRUE(sink.bytes.empty());
}

}  // namespace
