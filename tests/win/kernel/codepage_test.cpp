/*
 * Checks the conversions between code pages and UTF-16, with the queries about pages and locales
 * that go with them, using the host's iconv as an independent reference and fixed tables for what
 * iconv does not settle. Most texts go through ToWide and ToMulti, which ask for the size first
 * and then convert into exactly that much room, so the two-call protocol is tested along the way.
 * Edge cases call the API directly, with marked buffers and a preset last error. The ANSI page and
 * the user locale outlive a test that sets them, so the fixture puts both back afterwards.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "win/host.h"
#include "win/windows.h"

namespace {

// What iconv makes of in, or nullopt-like false when it refuses.
bool Iconv(const char *to, const char *from, const std::string &in, std::string *out) {
  // A pair of encodings iconv does not know gives false too, so a caller cannot tell a missing
  // page from a refused text.
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  // Four bytes for each input byte, plus 16, is more than these conversions need: a single byte
  // becomes one two-byte unit, and a two-byte unit becomes at most three bytes of UTF-8. Running
  // out of room is therefore not a reason for failure.
  out->assign(in.size() * 4 + 16, '\0');
  char *ip = const_cast<char *>(in.data()), *op = out->data();
  size_t il = in.size(), ol = out->size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Input left over counts as refusal as well, so a text is accepted whole or not at all.
  if (r == size_t(-1) || il) return false;
  // iconv lowers ol by what it writes, so the difference is the length of the result.
  out->resize(out->size() - ol);
  return true;
}

// Joins the bytes by value, so the result does not depend on the host's byte order: AC 20 becomes
// 0xAC | 0x20 << 8 = 0x20AC. The casts to uint8_t matter where char is signed, since AC would
// otherwise extend to FFAC and spoil the high half.
std::u16string FromLe(const std::string &b) {
  std::u16string s(b.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
  return s;
}

std::string ToLe(const std::u16string &s) {
  std::string b;
  for (char16_t c : s) {
    b += char(c & 0xFF);
    b += char(c >> 8);
  }
  return b;
}

// Passes an explicit length, so NULs inside the text are converted and no terminator is added. A
// refused conversion gives an empty string; tests that care about the reason call the API
// themselves and read the last error.
std::u16string ToWide(UINT cp, const std::string &s, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, s.data(), int(s.size()), nullptr, 0);
  std::u16string out(size_t(n > 0 ? n : 0), u'\0');
  if (n > 0) {
    // The size from the first call has to be exactly what the second one writes.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), int(s.size()), out.data(), n), n);
  }
  return out;
}

// The mirror of ToWide. The flag goes to both calls, so the caller sees the value left by the last
// one made. It has to stay null for CP_UTF8, which refuses it.
std::string ToMulti(UINT cp, const std::u16string &s, BOOL *used = nullptr) {
  int n = WideCharToMultiByte(cp, 0, s.data(), int(s.size()), nullptr, 0, nullptr, used);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), int(s.size()), out.data(), n, nullptr, used), n);
  }
  return out;
}

class CodePageTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops halfway does not hand page 932 or a
  // foreign locale to the next one.
  void TearDown() override {
    HostSetAnsiCodePage(1252);
    HostSetUserLocale(0x0409);
  }
};

// Every character iconv knows in each code page, decoded and encoded again,
// must come out as iconv has it.
TEST_F(CodePageTest, AgreesWithIconvOnEveryCharacter) {
  struct Page {
    UINT cp;
    const char *name;
    bool dbcs;
  } pages[] = {{1252, "CP1252", false}, {437, "IBM437", false}, {932, "CP932", true},
               {936, "CP936", true},    {949, "CP949", true},   {950, "CP950", true}};
  for (const Page &p : pages) {
    SCOPED_TRACE(p.cp);
    std::string all, dummy;
    // Starts at 1, so NUL takes no part in the comparison.
    for (unsigned b = 1; b < 256; ++b) {
      std::string one(1, char(b));
      // A lead byte is left out on its own even if iconv accepts it, because in the joined text it
      // would take the following byte as its trail.
      if (Iconv("UTF-16LE", p.name, one, &dummy) && !IsDBCSLeadByteEx(p.cp, BYTE(b))) all += one;
      for (unsigned t = 1; p.dbcs && IsDBCSLeadByteEx(p.cp, BYTE(b)) && t < 256; ++t) {
        std::string two{char(b), char(t)};
        if (Iconv("UTF-16LE", p.name, two, &dummy)) all += two;
      }
    }
    // A floor for the collection: were most characters rejected while collecting, the comparisons
    // below would still pass on the few that remain. For the double-byte pages 10000 bytes means
    // roughly 5000 pairs.
    ASSERT_GT(all.size(), p.dbcs ? 10000u : 200u);
    std::string le;
    ASSERT_TRUE(Iconv("UTF-16LE", p.name, all, &le));
    std::u16string wide = ToWide(p.cp, all, MB_ERR_INVALID_CHARS);
    ASSERT_EQ(wide, FromLe(le));
    std::string back;
    // The reference is iconv's own encoding and not the collected bytes, because a page such as
    // 932 has several codes for some characters and only one of them comes back.
    ASSERT_TRUE(Iconv(p.name, "UTF-16LE", le, &back));
    // Starts as TRUE, so the check below also proves that the call clears it when no default
    // character was needed.
    BOOL used = TRUE;
    EXPECT_EQ(ToMulti(p.cp, wide, &used), back);
    EXPECT_FALSE(used);
  }
  // UTF-8 over the whole BMP and a few characters beyond it.
  std::u16string bmp;
  // Surrogates are skipped because alone they are no characters and iconv would refuse the whole
  // text. The three characters appended afterwards supply proper pairs, the first and the last
  // possible ones among them.
  for (unsigned c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) bmp += char16_t(c);
  bmp += u"\U0001F600\U00010000\U0010FFFF";
  std::string u8;
  ASSERT_TRUE(Iconv("UTF-8", "UTF-16LE", ToLe(bmp), &u8));
  EXPECT_EQ(ToMulti(CP_UTF8, bmp), u8);
  EXPECT_EQ(ToWide(CP_UTF8, u8, MB_ERR_INVALID_CHARS), bmp);
}

TEST_F(CodePageTest, Windows1252KeepsItsFiveUnassignedBytes) {
  const std::string bytes = "\x81\x8D\x8F\x90\x9D";
  // The five bytes decode to the control characters of the same number, and even the strict flag
  // lets them through.
  EXPECT_EQ(ToWide(1252, bytes, MB_ERR_INVALID_CHARS), u"\u0081\u008D\u008F\u0090\u009D");
  BOOL used = TRUE;
  EXPECT_EQ(ToMulti(1252, u"\u0081\u008D\u008F\u0090\u009D", &used), bytes);
  EXPECT_FALSE(used);
  // Assigned bytes of the same range go to their own characters instead: 80 is the euro sign, not
  // U+0080.
  EXPECT_EQ(ToWide(1252, "\x80\x9F"), u"\u20AC\u0178");
}

TEST_F(CodePageTest, NoLookAlikeBecomesAscii) {
  // 932 would otherwise turn the yen sign into a path separator.
  for (const char16_t *s : {u"\u00A5", u"\u203E", u"\uFF3C"}) {
    BOOL used = FALSE;
    std::string out = ToMulti(932, s, &used);
    // Two outcomes are allowed: the default character, or a real double-byte code, which starts at
    // 0x80 or above and so cannot be read as ASCII. U+FF3C has such a code in 932.
    EXPECT_TRUE(out == "?" || (out.size() == 2 && uint8_t(out[0]) >= 0x80)) << out;
    EXPECT_NE(out, "\\");
  }
  BOOL used = FALSE;
  // The same in a path: a yen sign that became 5C would turn this into C:\x, a different file.
  EXPECT_EQ(ToMulti(932, u"C:\u00A5x", &used), "C:?x");
  EXPECT_TRUE(used);
}

TEST_F(CodePageTest, SizeProtocolAtTheEdges) {
  // "Größe" plus NUL: 6 units; in UTF-8 8 bytes plus NUL.
  const char *u8 = "Gr\xC3\xB6\xC3\x9F" "e";
  const std::u16string w = u"Gr\u00F6\u00DFe";
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, u8, -1, nullptr, 0), 6);
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr), 8);
  // One short, exact and one to spare. The element just past the stated room is checked each time,
  // at index 5, 6 or 7 for the wide buffer, which is why the arrays are larger than the results.
  for (int delta : {-1, 0, 1}) {
    SCOPED_TRACE(delta);
    WCHAR wbuf[16];
    std::fill(std::begin(wbuf), std::end(wbuf), u'#');
    SetLastError(0xBEEF);
    int r = MultiByteToWideChar(CP_UTF8, 0, u8, -1, wbuf, 6 + delta);
    EXPECT_EQ(wbuf[6 + delta], u'#') << "wrote past the buffer";
    if (delta < 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    } else {
      EXPECT_EQ(r, 6);
      EXPECT_EQ(std::u16string(wbuf), w);
    }
    char mbuf[16];
    memset(mbuf, '#', sizeof(mbuf));
    SetLastError(0xBEEF);
    r = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, mbuf, 8 + delta, nullptr, nullptr);
    EXPECT_EQ(mbuf[8 + delta], '#');
    if (delta < 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    } else {
      EXPECT_EQ(r, 8);
      EXPECT_STREQ(mbuf, u8);
    }
  }
  // A short buffer never receives half a double-byte character.
  char sj[4];
  memset(sj, '#', sizeof(sj));
  // The two characters take four bytes. In a room of three the first fits and the second would
  // need bytes 2 and 3, so the call fails and byte 2 keeps its mark.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5\u672C", 2, sj, 3, nullptr, nullptr), 0);
  EXPECT_EQ(sj[2], '#');
  // An explicit length leaves out the NUL.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
}

// Texts that are ASCII for a while: what follows the ASCII, wherever it
// falls among the blocks the ASCII is taken in, decodes as it would alone,
// and the size protocol holds across it.
TEST_F(CodePageTest, AsciiRunsAndWhatFollowsThem) {
  struct Tail {
    UINT cp;
    std::string bytes;
    // What the lenient decoding gives; valid tells whether the strict one accepts the same bytes.
    std::u16string units;
    bool valid;
  } tails[] = {
      {1252, "", u"", true},
      {1252, "\xE9", u"\u00E9", true},
      {1252, std::string("\0\xE9", 2), std::u16string(u"\0\u00E9", 2), true},
      {437, "\x82", u"\u00E9", true},
      {CP_UTF8, "", u"", true},
      {CP_UTF8, "\xC3\xA9z", u"\u00E9z", true},
      {CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600", true},
      {CP_UTF8, "\xC3", u"\uFFFD", false},
      {932, "", u"", true},
      {932, "\x82\xA0", u"\u3042", true},
      {932, "\x81", u"\u30FB", false},
      {936, "\xC4\xE3", u"\u4F60", true},
      // ASCII again after a character outside it, longer than a block.
      {1252, "\xE9" "0123456789" "\xFC", u"\u00E9" u"0123456789" u"\u00FC", true},
      {437, "\x82" "abcdefghi" "\x81", u"\u00E9" u"abcdefghi" u"\u00FC", true},
      // A trail byte in the ASCII range belongs to its lead byte.
      {932, "\x83\x41" "abcdefghi" "\x82\xA0", u"\u30A2" u"abcdefghi" u"\u3042", true},
  };
  // The lengths sit on, just below and just above multiples of 8, so the tail starts at different
  // places of a block; 0 lets the tail stand alone.
  for (size_t run : {0, 1, 7, 8, 9, 15, 16, 17, 255, 256, 300}) {
    std::string ascii;
    // Walks through the printable range 20 to 7E: the product is taken modulo 95 and then added to
    // 20, so i = 14 gives 98 % 95 = 3 and the character 23. Neighbours differ, so a unit that is
    // shifted or repeated shows.
    for (size_t i = 0; i < run; ++i) ascii += char(0x20 + i * 7 % 0x5F);
    const std::u16string wide(ascii.begin(), ascii.end());
    for (const Tail &t : tails) {
      const std::string bytes = ascii + t.bytes;
      const std::u16string want = wide + t.units;
      // No ASCII and an empty tail leave a length of 0, which the API refuses as an argument.
      if (bytes.empty()) continue;
      SCOPED_TRACE(testing::Message() << "cp " << t.cp << ", " << run << " ASCII, then " << testing::PrintToString(t.bytes));
      const int n = int(bytes.size());
      EXPECT_EQ(ToWide(t.cp, bytes), want);
      // One unit longer than the result, so a write past the end would replace a mark.
      std::u16string buf(want.size() + 1, u'#');
      if (!t.valid) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(t.cp, MB_ERR_INVALID_CHARS, bytes.data(), n, buf.data(), int(buf.size())), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
        // The bad bytes come last, after up to 300 good ones, and still nothing may be stored. The
        // comparison below also relies on these marks being intact.
        EXPECT_EQ(buf, std::u16string(want.size() + 1, u'#')) << "an invalid text reached the buffer";
      }
      // One unit short (a room of none asks for the size): an error, the
      // whole units that fit, nothing past them.
      if (want.size() < 2) continue;
      size_t fit = want.size() - 1;
      // A pair is not split. With 8 ASCII bytes and U+1F600 the result has 10 units and the room
      // is 9; unit 8 is the first half of the pair, so only 8 units are written and the buffer's
      // last three keep their marks.
      if (fit && want[fit - 1] >= 0xD800 && want[fit - 1] < 0xDC00) --fit;
      SetLastError(0);
      EXPECT_EQ(MultiByteToWideChar(t.cp, 0, bytes.data(), n, buf.data(), int(want.size() - 1)), 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(buf, want.substr(0, fit) + std::u16string(want.size() + 1 - fit, u'#'));
    }
  }
  // With the NUL: counted, and written when there is room for it.
  WCHAR w[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, w, 3), 0);
  // The room of 3 took the letters but not the NUL, so the call failed and the fourth unit stays
  // marked.
  EXPECT_EQ(std::u16string(w, 4), u"abc#");
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(std::u16string(w, 4), std::u16string(u"abc\0", 4));
}

// A single-byte page decodes leniently eight bytes a step: every byte, at
// every place of a step and in the bytes after the last whole step, is its
// own character as the strict decoding gives it alone.
TEST_F(CodePageTest, SingleBytePagesDecodeEachByteWhereverItFalls) {
  for (UINT cp : {1252u, 437u}) {
    std::u16string alone(256, u'\0');
    // Builds the expected table from one-byte strict conversions, which have no whole step of
    // eight. Entry 0 is not filled, and the bytes used below never reach it.
    for (unsigned b = 1; b < 256; ++b) {
      const std::u16string one = ToWide(cp, std::string(1, char(b)), MB_ERR_INVALID_CHARS);
      ASSERT_EQ(one.size(), 1u) << cp << " " << b;
      alone[b] = one[0];
    }
    for (size_t len : {1, 7, 8, 9, 16, 17, 23, 300}) {
      for (unsigned start = 0; start < 256; start += 37) {
        SCOPED_TRACE(testing::Message() << "cp " << cp << ", " << len << " bytes from " << start);
        std::string bytes;
        std::u16string want;
        for (size_t i = 0; i < len; ++i) {
          // The remainder is taken before the OR: from start 0 the bytes run 80, A9, D2. Because
          // 41 is odd, the sum passes through every value modulo 256 before repeating, which
          // spreads the bytes over the upper half.
          const unsigned b = (start + i * 41) % 256 | 0x80;  // none of them ASCII
          bytes += char(b);
          want += alone[b];
        }
        EXPECT_EQ(ToWide(cp, bytes), want);
      }
    }
  }
}

TEST_F(CodePageTest, InvalidInput) {
  struct Case {
    UINT cp;
    const char *bytes;
    // UTF-8 puts U+FFFD for what it cannot decode, and 932 puts U+30FB. A cut but well-begun
    // sequence such as E2 82 counts once, while bytes that cannot begin or continue one count
    // singly, as in F5 80. A valid byte after the damage survives.
    const char16_t *lenient;  // what comes out without MB_ERR_INVALID_CHARS
  } cases[] = {
      {CP_UTF8, "a\xC0\x80z", u"a\uFFFD\uFFFDz"},  // overlong
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {CP_UTF8, "\xE2\x82", u"\uFFFD"},  // cut short: one maximal part
      {CP_UTF8, "\xF5\x80", u"\uFFFD\uFFFD"},
      {CP_UTF8, "\xE2\x82z", u"\uFFFDz"},
      {932, "a\x81", u"a\u30FB"},  // lead byte at the end
      {932, "\x81\x20", u"\u30FB "},  // lead byte before a byte that cannot trail
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    SetLastError(0);
    // No buffer is given: validity is already judged when only the size is asked for.
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes, int(strlen(c.bytes)), nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.lenient);
  }
  // Lone surrogates going to UTF-8.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(ToMulti(CP_UTF8, std::u16string(lone, 3)), "a\xEF\xBF\xBD" "b");
}

TEST_F(CodePageTest, DefaultCharacter) {
  BOOL used = FALSE;
  // Five units but four characters: the pair at the end yields a single question mark.
  EXPECT_EQ(ToMulti(1252, u"A\u4E2DB\U0001F600", &used), "A?B?") << "one per character, pairs included";
  EXPECT_TRUE(used);
  char buf[8] = {};
  used = FALSE;
  // The caller's own default replaces the question mark; 3 counts the x, the star and the NUL.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"x\u4E2D", -1, buf, sizeof(buf), "*", &used), 3);
  EXPECT_STREQ(buf, "x*");
  EXPECT_TRUE(used);
  // UTF-8 has no default character.
  SetLastError(0);
  // It is the non-null flag pointer that is refused here, although no default character is passed.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", -1, buf, sizeof(buf), nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, BadArguments) {
  // Static, so that the lambdas below capture nothing and convert to plain function pointers.
  static char buf[8];
  static WCHAR wbuf[8];
  struct Case {
    int (*call)();
    DWORD error;
  } cases[] = {
      {[] { return MultiByteToWideChar(1252, 0, nullptr, 3, wbuf, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(1252, 0, "abc", 0, wbuf, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(1252, 0, "abc", -2, wbuf, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(12345, 0, "abc", 3, wbuf, 8); }, ERROR_INVALID_PARAMETER},
      {[] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wbuf, 8); }, ERROR_INVALID_FLAGS},
      {[] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, buf, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {[] { return WideCharToMultiByte(1252, 0, u"a", 1, buf, -1, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
      {[] { return WideCharToMultiByte(1252, 0, u"a", 0, buf, 8, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A value none of the cases expects, so a call that fails without setting the error is caught.
    SetLastError(0xBEEF);
    EXPECT_EQ(cases[i].call(), 0) << i;
    EXPECT_EQ(GetLastError(), cases[i].error) << i;
  }
}

TEST_F(CodePageTest, CodePageInfoAndTheAnsiSetting) {
  struct Case {
    UINT cp;
    UINT maxChar;
    // Inclusive ranges in pairs, as in LeadByte: 932 has 81 to 9F and E0 to FC. Entries not given
    // are zero, and a zero ends the list.
    BYTE leads[4];
  } cases[] = {{1252, 1, {0}},
               {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
               {936, 2, {0x81, 0xFE}},
               {949, 2, {0x81, 0xFE}},
               {950, 2, {0x81, 0xFE}},
               {CP_UTF8, 4, {0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_TRUE(IsValidCodePage(c.cp));
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(c.cp, &info));
    EXPECT_EQ(info.MaxCharSize, c.maxChar);
    EXPECT_EQ(info.DefaultChar[0], '?');
    EXPECT_EQ(memcmp(info.LeadByte, c.leads, 4), 0);
    EXPECT_EQ(info.LeadByte[4], 0);
    // UTF-8 has characters of up to four bytes but no lead bytes in this sense, hence the test for
    // exactly 2.
    EXPECT_EQ(IsDBCSLeadByteEx(c.cp, 0x81), c.maxChar == 2);
    EXPECT_FALSE(IsDBCSLeadByteEx(c.cp, 'A'));
  }
  EXPECT_FALSE(IsValidCodePage(12345));
  // Holds only while the ANSI page is 1252, as TearDown leaves it.
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
  EXPECT_FALSE(HostSetAnsiCodePage(12345));
  ASSERT_TRUE(HostSetAnsiCodePage(932));
  EXPECT_EQ(GetACP(), 932u);
  // One setting moves both pages: 1252 goes with OEM page 437, while 932 serves as both.
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x81));
  // CP_ACP is looked up at the time of the call, so it now decodes as 932.
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA\x96\x7B"), u"\u65E5\u672C");
}

TEST_F(CodePageTest, LocaleInfo) {
  struct Case {
    LCID lcid;
    // The rows mix the values so that one cannot stand in for another: 0x0C0C has measure 0 like
    // 0x0407, but paper 1 like 0x0409.
    const char16_t *acp, *measure, *paper, *country, *date;
  } cases[] = {{0x0409, u"1252", u"1", u"1", u"1", u"0"},
               {0x0407, u"1252", u"0", u"9", u"49", u"1"},
               {0x0411, u"932", u"0", u"9", u"81", u"2"},
               {0x0C0C, u"1252", u"0", u"1", u"2", u"2"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lcid);
    HostSetUserLocale(c.lcid);
    EXPECT_EQ(GetUserDefaultLCID(), c.lcid);
    EXPECT_EQ(GetUserDefaultLangID(), LANGID(c.lcid));
    for (auto [type, want] : {std::pair{LOCALE_IDEFAULTANSICODEPAGE, c.acp}, std::pair{LOCALE_IMEASURE, c.measure},
                              std::pair{LOCALE_IPAPERSIZE, c.paper}, std::pair{LOCALE_ICOUNTRY, c.country},
                              std::pair{LOCALE_IDATE, c.date}}) {
      WCHAR buf[8] = {};
      int needed = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
      EXPECT_EQ(needed, int(std::u16string(want).size() + 1));
      // Each value has at least one digit, so needed is 2 or more and this room is never 0, which
      // would ask for the size again.
      EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, needed - 1), 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, needed), needed);
      EXPECT_EQ(std::u16string(buf), want);
    }
  }
  // A locale that is not known fails even when just the size is asked for.
  EXPECT_EQ(GetLocaleInfoW(0x7777, LOCALE_IMEASURE, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
