// The test reader must reject what the writers must never produce, or its
// checks of every other test's stream would prove nothing.
#include "tests/render/xl/xlreader.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<BYTE>;

// Feeds short hand-made streams to the stream reader and checks its verdict and what it took
// apart. Each malformed stream breaks one rule of the format and must come back as not ok. A valid
// stream is then read in full, and again cut at each length, to show that the reader isn't simply
// rejecting everything.
TEST(XlReader, RejectsMalformedStreams) {
  struct {
    const char* name;
    Bytes stream;
  } rows[] = {
      {"invalid tag", {0x20}},
      {"reserved data type", {0xC6, 0x44}},
      {"value without attribute", {0xC0, 0x01, 0x44}},
      {"two values", {0xC0, 0x01, 0xC0, 0x02, 0xF8, 0x31, 0x44}},
      {"attribute without value", {0xF8, 0x31, 0x44}},
      {"attribute twice", {0xC0, 0x01, 0xF8, 0x31, 0xC0, 0x01, 0xF8, 0x31, 0x44}},
      {"long attribute form below 256", {0xC0, 0x01, 0xF9, 0x31, 0x00, 0x44}},
      {"long array count below 256", {0xC8, 0xC1, 0x01, 0x00, 0x41, 0xF8, 0x81, 0x47}},
      {"array count of a wide type", {0xC8, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x41, 0xF8, 0x81, 0x47}},
      {"long data length below 256", {0x53, 0xFA, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"data not after an operator", {0xFB, 0x00}},
      {"data twice", {0xB1, 0xFB, 0x00, 0xFB, 0x00}},
      {"ReadChar size mismatch",
       {0xC1, 0x41, 0x00, 0xF8, 0xA2, 0xC2, 0x02, 0, 0, 0, 0xF8, 0xA3, 0x53, 0xFB, 0x01, 0x00}},
      {"ReadImage without data", {0xB1, 0x44}},
      {"control record without command", {0xFF}},
      {"dangling attributes", {0xC0, 0x01, 0xF8, 0x31}},
      {"truncated value", {0xC1, 0x01}},
      {"truncated data", {0xB1, 0xFB, 0x05, 0x00}},
  };
  for (const auto& r : rows) {
    // Truncation isn't allowed in this call, which is what makes the rows that end early fail.
    auto res = xltest::readXl(r.stream, xltest::ReadMode::Operators);
    EXPECT_FALSE(res.ok) << r.name;
  }
}

TEST(XlReader, ReadsAttributesValuesAndData) {
  // Two operators: one with a one-byte value and two bytes of data, then one with a signed 16-bit
  // pair under an attribute in the long form.
  const Bytes s = {0xC0, 0x8D, 0xF8, 0xFF, 0xFF, 0xFB, 0x02, 0xAA, 0xBB,
                   0xD3, 0xFF, 0xFF, 0x02, 0x00, 0xF9, 0x00, 0x01, 0x75};
  auto r = xltest::readXl(s, xltest::ReadMode::Operators);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.ops.size(), 2u);
  EXPECT_EQ(r.ops[0].find(xl::kAttrControl)->value.integer(), 0x8D);
  EXPECT_EQ(r.ops[0].data, (Bytes{0xAA, 0xBB}));
  // 0x100 is the smallest attribute the long form may carry, since smaller ones in that form are
  // rejected above.
  const auto* a = r.ops[1].find(0x100);
  ASSERT_NE(a, nullptr);
  // FF FF must be read as signed, giving -1 and not 65535.
  EXPECT_EQ(a->value.integer(0), -1);
  EXPECT_EQ(a->value.integer(1), 2);
  // Cut anywhere, it still reads when truncation is allowed.
  for (size_t n = 0; n < s.size(); ++n)
    EXPECT_TRUE(xltest::readXl(Bytes(s.begin(), s.begin() + n), xltest::ReadMode::Operators, true).ok)
        << n;
}

}  // namespace
