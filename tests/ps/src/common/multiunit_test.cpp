/*
 * Checks lengths converted between metric, inch and point units, and lists of strings packed one
 * after another and closed by an empty string. A length is set in one unit and can be formatted or
 * read in another, rounded or cut as the object was told. The list tests walk, search and append
 * within a fixed area, and copy between bounded buffers, where a list without its end or without
 * room is refused.
 */
#include "multiunit.h"

#include <gtest/gtest.h>

#include "multistring.h"

namespace kvps {
namespace {

struct FormatCase {
  uint32_t value;
  int unitIn;
  bool rounding;
  int decimals;
  int unitOut;
  const char *expected;
};

// 1996 micrometres are 1.996 mm: two decimals give 2.00 with rounding and 1.99 without. 999500 is
// 999.5 mm, so rounding to no decimals has to carry through three nines to 1000. The inch and
// point units count hundred-thousandths, so 100000 is one inch, or 25.4 mm, and 7200000 is 72
// points.
TEST(MultiUnitValue, FormatsWithDecimalsAndRounding) {
  const FormatCase cases[] = {
      {5000, kUnitMicrometre, false, 3, kUnitMillimetre, "5.000"},
      {1996, kUnitMicrometre, true, 2, kUnitMillimetre, "2.00"},
      {1996, kUnitMicrometre, false, 2, kUnitMillimetre, "1.99"},
      {999500, kUnitMicrometre, true, 0, kUnitMillimetre, "1000"},  // carry into the integer part
      {999499, kUnitMicrometre, true, 0, kUnitMillimetre, "999"},
      {100000, kUnitInch100k, false, 1, kUnitMillimetre, "25.4"},
      {25, kUnitMillimetre, false, 5, kUnitMillimetre, "25.00000"},
      {1234, kUnitMicrometre, false, 2, kUnitMicrometre, "1234.00"},
      {7200000, kUnitPoint100k, false, 0, kUnitPoint100k, "72"},
  };
  for (const auto &c : cases) {
    MultiUnitValue v(c.rounding);
    v.Set(c.value, c.unitIn);
    char out[64];
    ASSERT_TRUE(v.Format(out, sizeof out, c.decimals, c.unitOut));
    EXPECT_STREQ(out, c.expected) << c.value << " unit " << c.unitIn;
  }
}

TEST(MultiUnitValue, PointsConvertThroughInches) {
  MultiUnitValue v;
  // 72 points make one inch, which is 100000 in inch units and 25400 micrometres.
  v.Set(7200000, kUnitPoint100k);  // 72 points
  EXPECT_EQ(v.inchValue(), 100000u);
  EXPECT_EQ(v.metricValue(), 25400u);
  v.Set(12, 9);  // unknown unit changes nothing
  EXPECT_EQ(v.metricValue(), 25400u);
  EXPECT_EQ(v.Get(0, 9), 0u);
}

TEST(MultiStringList, WalksAndSearches) {
  // The literal's own NUL comes after the last \0 and forms the empty string that ends the list.
  MultiStringList l("a\0bb\0ccc\0");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_STREQ(l.First(), "a");
  EXPECT_STREQ(l.Next(), "bb");
  EXPECT_STREQ(l.Next(), "ccc");
  EXPECT_EQ(l.Next(), nullptr);
  EXPECT_STREQ(l.At(2), "ccc");
  EXPECT_EQ(l.At(3), nullptr);
  EXPECT_EQ(l.At(-1), nullptr);
  EXPECT_EQ(l.IndexOf("bb"), 1);
  // Whole strings are compared, so the start of "bb" is no match.
  EXPECT_EQ(l.IndexOf("b"), -1);
  EXPECT_FALSE(l.Contains(nullptr));
  // An empty string inside the list would read as its end, so it cannot be added.
  EXPECT_FALSE(l.AppendString(""));
}

TEST(MultiStringList, FullAreaRefusesMoreAndStaysTerminated) {
  MultiStringList l;
  std::string s(99, 'x');
  int n = 0;
  while (l.AppendString(s.c_str())) ++n;
  EXPECT_EQ(n, 20);  // 20 * 100 bytes + final NUL fit in 2048; the 21st does not
  EXPECT_EQ(l.Count(), 20);
  ASSERT_LE(l.Size(), MultiStringList::kAreaSize);
  EXPECT_EQ(l.Data()[l.Size() - 1], 0);
  EXPECT_EQ(l.Data()[l.Size() - 2], 0);
  // A list that does not fit as a whole adds none of its strings.
  std::string big = std::string(40, 'y') + '\0' + std::string(40, 'z') + '\0' + '\0';
  // The list holds 2001 bytes. The first string alone would fit at 2042, but both need 2083 of the
  // 2048, so neither may be left behind.
  EXPECT_FALSE(l.AppendList(big.c_str()));
  EXPECT_EQ(l.Count(), 20);
}

TEST(MultiStringList, CopyMultiStringBoundsTheSource) {
  char out[16];
  int n = -1;
  const char src[] = "ab\0cd\0";
  char *end = CopyMultiString(out, sizeof out, src, sizeof src, &n);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(n, 2);
  // The result points at the closing empty string, not past it: "ab" and "cd" with their NULs take
  // 6 bytes. Another list could be written from there.
  EXPECT_EQ(end - out, 6);
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(CopyMultiString(out, sizeof out, unterminated, sizeof unterminated, &n), nullptr);
  EXPECT_EQ(CopyMultiString(out, 5, src, sizeof src, &n), nullptr);  // does not fit
}

}  // namespace
}  // namespace kvps
