// Helpers of the pages: chain lists, text checks, numbers and conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/fw/uifw.h"

namespace {

// Index order runs oldest first while key searches run newest first, so the test checks both
// orders on one list. The three adds give a, b, c at indexes 0, 1 and 2.
TEST(UiChainList, IndexCountsFromTheOldestAndAddByIndexMovesTheRestUp) {
  ChainList *l = uiComChainListCreate();
  ASSERT_NE(l, nullptr);
  int a = 1, b = 2, c = 3, d = 4;
  ASSERT_TRUE(uiComChainListAdd(l, 10, 0, &a));
  ASSERT_TRUE(uiComChainListAdd(l, 20, 0, &b));
  ASSERT_TRUE(uiComChainListAdd(l, 10, 1, &c));
  // Null data is refused, and the lookup of index 3 below confirms that no node was left behind.
  EXPECT_FALSE(uiComChainListAdd(l, 30, 0, nullptr));
  // Newest first; a second key of 0xFFFF takes any.
  EXPECT_EQ(uiComChainListSearch(l, 10, UI_ANYKEY), &c);
  EXPECT_EQ(uiComChainListSearch(l, 10, 0), &a);
  EXPECT_EQ(uiComChainListSearch(l, 99, UI_ANYKEY), nullptr);
  EXPECT_EQ(uiComChainListGetDataByIndex(l, 0), &a);
  EXPECT_EQ(uiComChainListGetDataByIndex(l, 2), &c);
  EXPECT_EQ(uiComChainListGetDataByIndex(l, 3), nullptr);
  // Inserting at 1 gives a, d, b, c: b moves from index 1 to 2, and c from 2 to 3.
  ASSERT_TRUE(uiComChainListAddByIndex(l, 1, 40, 0, &d));
  EXPECT_EQ(uiComChainListGetDataByIndex(l, 1), &d);
  EXPECT_EQ(uiComChainListGetDataByIndex(l, 2), &b);
  EXPECT_FALSE(uiComChainListAddByIndex(l, 4, 50, 0, &d));  // not below the count
  EXPECT_TRUE(uiComChainListDeleteByIndex(l, 0));
  EXPECT_EQ(uiComChainListGetDataByIndex(l, 0), &d);
  // Key 10 was on a and c. Since a has gone by index, the first delete takes c and the second
  // finds nothing, which leaves d and b.
  EXPECT_TRUE(uiComChainListDelete(l, 10, UI_ANYKEY));
  EXPECT_FALSE(uiComChainListDelete(l, 10, UI_ANYKEY));
  EXPECT_EQ(l->count, 2u);
  void *data = nullptr;
  int seen = 0;
  for (ChainNode *n = uiComChainListSeqSearchStart(l, &data); n; n = uiComChainListSeqSearchNext(n, &data)) ++seen;
  EXPECT_EQ(seen, 2);
  // The function takes the address of the pointer so that it can null the caller's copy along with
  // freeing the list.
  uiComChainListDestroy(&l);
  EXPECT_EQ(l, nullptr);
}

// The answer is the number of bytes parsed, so an empty list gives 0 and is distinct from a
// refused one, which gives -1.
TEST(UiText, ParsesHexListsAndRefusesBadOnes) {
  BYTE b[8];
  EXPECT_EQ(uiComParseHexList("30,39", b, 8), 2);
  EXPECT_EQ(b[0], 0x30);
  EXPECT_EQ(b[1], 0x39);
  // Blanks or tabs around a comma, and a 0x prefix, are accepted.
  EXPECT_EQ(uiComParseHexList("20 ,\t7e, 0xA1", b, 8), 3);
  EXPECT_EQ(b[2], 0xA1);
  EXPECT_EQ(uiComParseHexList("", b, 8), 0);
  // In turn: an empty entry, a character that is not a hex digit, a value above one byte (hex 100
  // is 256), a wrong separator, and a comma with no entries.
  for (const char *bad : {"30,,39", "g0", "100", "30;39", ","}) EXPECT_EQ(uiComParseHexList(bad, b, 8), -1) << bad;
  EXPECT_EQ(uiComParseHexList("1,2,3", b, 2), -1);  // never beyond the buffer
}

const BYTE kDigits[] = {0x30, 0x39, 0, 0, 0, 0};
const BYTE kPrintable[] = {0x20, 0x7E, 0, 0, 0, 0};
const BYTE kNoTwoByte[] = {0, 0, 0, 0};
const BYTE kExclStar[] = {'*', 0, 0, 0, 0};

// The decimals argument counts digits after the point: with 3, "1.234" passes and "1.2345" fails
// until 0x200 is added. That flag also lets empty text pass, but a second point fails even with
// it.
TEST(UiText, TextChecksFollowTheFlags) {
  // The text goes through r1 as the table of accepted characters and x1 as the table of excluded
  // ones. Null in either place drops that check.
  struct Case {
    const char16_t *text;
    const BYTE *r1;
    const BYTE *x1;
    WORD flags;
    int decimals;
    int want;
  } cases[] = {
      {u"-5", kDigits, nullptr, 0x21, 0, 0},     // a sign refused
      {u"-5", kDigits, nullptr, 0x11, 0, 1},     // a sign accepted, only 5 checked
      {u"+5", kDigits, nullptr, 0x01, 0, 0},     // neither flag: the sign is checked as a character
      {u"1.234", kDigits, nullptr, 0x41, 3, 1},
      {u"1.2345", kDigits, nullptr, 0x41, 3, 0},
      {u"1.2345", kDigits, nullptr, 0x241, 3, 1},  // no decimal limit
      {u"1.2.3", kDigits, nullptr, 0x241, 3, 0},
      {u".", kDigits, nullptr, 0x41, 3, 0},      // nothing left
      {u"", kDigits, nullptr, 0, 0, 0},
      {u"", kDigits, nullptr, 0x200, 0, 1},
      {u"   ", kPrintable, nullptr, 0x100, 0, 0},  // blanks only
      {u" a ", kPrintable, nullptr, 0x100, 0, 1},
      {u"a*b", kPrintable, kExclStar, 0, 0, 0},
      {u"ab", kPrintable, kExclStar, 0, 0, 1},
      {u"ab", nullptr, nullptr, 0, 0, 1},          // no table: not checked
      {u"12a", kDigits, nullptr, 0, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(uiIsStr(c.text, c.r1, kNoTwoByte, c.x1, nullptr, c.flags, c.decimals), c.want)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " " << c.flags;
  EXPECT_EQ(uiIsStr(nullptr, kDigits, nullptr, nullptr, nullptr, 0, 0), 0);
}

// The accepted range joins the signed and unsigned ones, from -2147483648 to 4294967295. Values
// above 2147483647 come back as the same 32 bits, so 4294967295 reads as -1 in a LONG.
TEST(UiText, AtoDWTakesTheFull32BitRangeOnly) {
  struct Case {
    const char *text;
    int ok;
    LONG value;
  } cases[] = {
      {"4294967295", 1, LONG(-1)}, {"+4294967295", 1, LONG(-1)}, {"-2147483648", 1, LONG(0x80000000)},
      {"4294967296", 0, 0},        {"+4294967296", 0, 0},         {"-2147483649", 0, 0},
      {"12345678901", 0, 0},       {"0", 1, 0},                   {"-7", 1, -7},
      {"", 0, 0},                  {"+", 0, 0},                   {"1 2", 0, 0},
  };
  for (const Case &c : cases) {
    // No case expects 12345, so a call that reports success without writing the result is caught.
    LONG v = 12345;
    EXPECT_EQ(uiComAtoDW(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// The value counts units of the last decimal place: 1205 with two decimals is 12.05, and 7 with
// three is padded to 0.007. Adding 0x100 drops a fraction that is all zeros, so 1200 becomes 12.
TEST(UiText, FixedPointNumbers) {
  WCHAR b[32];
  struct Case {
    LONG v;
    int dec;
    BOOL sign;
    WORD flags;
    const char16_t *want;
  } cases[] = {
      {1205, 2, FALSE, 0x40, u"12.05"}, {1200, 2, FALSE, 0x40, u"12.00"}, {1200, 2, FALSE, 0x140, u"12"},
      {-1205, 2, TRUE, 0x40, u"-12.05"}, {7, 3, FALSE, 0x40, u"0.007"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(uiCom_FloatNumtoStr(b, 32, c.dec, c.sign, c.flags, c.v), 1);
    EXPECT_EQ(std::u16string(b), c.want);
  }
  EXPECT_EQ(uiCom_FloatNumtoStr(b, 32, 2, FALSE, 0, 5), 0);  // needs flag 0x40
}

TEST(UiText, StringUtilities) {
  WCHAR out[32];
  int len = -1;
  EXPECT_EQ(uiCom_CutOutString(out, &len, u"A4 (210 x 297)", u'(', u')'), 1);
  EXPECT_EQ(std::u16string(out), u"210 x 297");
  // Nothing between the delimiters still counts as found, with length 0. Missing delimiters or a
  // closing one before the opening one give 0.
  EXPECT_EQ(uiCom_CutOutString(out, &len, u"()", u'(', u')'), 1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(uiCom_CutOutString(out, &len, u"none", u'(', u')'), 0);
  EXPECT_EQ(uiCom_CutOutString(out, &len, u")(", u'(', u')'), 0);
  WCHAR t[32] = u"a\\b:c*d";
  uiComNotFileChar(t, u"\\/:,;*?\"<>|");
  EXPECT_EQ(std::u16string(t), u"abcd");
  WCHAR cat[8] = u"abc";
  // The limit of 8 includes the terminator, so seven characters fit and the h is dropped.
  uiCom_StrCat_toMax(cat, u"defgh", 8);
  EXPECT_EQ(std::u16string(cat), u"abcdefg");
  WCHAR cut[16] = u"abcdef";
  uiCom_CutString(3, cut);
  EXPECT_EQ(std::u16string(cut), u"abc");
  EXPECT_EQ(std::u16string(uiCom_GetFileNamePointer(u"C:\\dir\\file.txt")), u"file.txt");
  WCHAR par[32] = u"Letter (8.5 x 11)";
  // The cut starts at the parenthesis itself, so the blank before it stays.
  uiCom_CutParenthesis(par);
  EXPECT_EQ(std::u16string(par), u"Letter ");
}

// A code is either a bit mask for the first word or 0xFFFF0000 plus a bit number counted across
// both words. 0x2080000 has bits 25 and 19 set, so mask 0x2000000 and number 19 match. Number 34
// is bit 2 of the second word, which 0x4 sets, and 35 is bit 3, which is clear.
TEST(UiText, CapabilityCodes) {
  const DWORD caps[2] = {0x2080000, 0x4};
  EXPECT_EQ(uiCom_CheckCapabilityWords(caps, 0x2000000), 1);
  EXPECT_EQ(uiCom_CheckCapabilityWords(caps, 0x800000), 0);
  EXPECT_EQ(uiCom_CheckCapabilityWords(caps, 0xFFFF0000 + 19), 1);
  EXPECT_EQ(uiCom_CheckCapabilityWords(caps, 0xFFFF0000 + 34), 1);
  EXPECT_EQ(uiCom_CheckCapabilityWords(caps, 0xFFFF0000 + 35), 0);
}

}  // namespace
