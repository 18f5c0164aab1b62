// Fax destination lines from destination records of the fax address book.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/encipher.h"
#include "zjcl.h"

namespace {

// Builds fax destination records as raw 742-byte blocks and checks the lines GetFANUString makes
// from them. Number starts a record with its digits at offset 2, chained setters patch further
// fields by byte offset, Sender supplies the line switches, and Line runs the call and returns the
// result as a string. The tests cover plain and enciphered secrets, refused records and the limits
// on group, code and buffer size.
struct Record {
  std::vector<BYTE> b = std::vector<BYTE>(742);
  Record &u16(DWORD off, WORD v) {
    memcpy(&b[off], &v, 2);
    return *this;
  }
  // No terminator is written: the zero bytes of a fresh record end the text, so a shorter text put
  // over a longer one would leave its tail.
  Record &text(DWORD off, const std::u16string &s) {
    memcpy(&b[off], s.data(), s.size() * 2);
    return *this;
  }
};

Record Number(const std::u16string &n) { return Record().text(2, n); }

// switchOther is 1, so records whose line kind is 0 give {21}.
FAXSENDERINFO Sender() {
  FAXSENDERINFO s{};
  s.switchOther = 1;
  return s;
}

// n starts at -7, so a length left unwritten would show. The string is cut by the reported length,
// not at the NUL, so each comparison checks that length too.
std::string Line(WORD form, const Record &r, const FAXSENDERINFO &s, BOOL jobAttr = FALSE, int *len = nullptr) {
  char out[512];
  int n = -7;
  int ok = GetFANUString(form, r.b.data(), &s, sizeof out, jobAttr, FALSE, out, &n);
  if (len) *len = n;
  return ok ? std::string(out, static_cast<size_t>(n)) : "FAIL";
}

TEST(FaxCodes, CodeStrings) {
  FAXSENDERINFO s = Sender();
  // The relay group reads 1, 0007 (the word at 534), 1, 0001, 0023: items are padded to four
  // digits and the trailing comma adds none. In the short-number case, mode 9 and the text xyz are
  // ignored, not refused.
  struct Case {
    const char *what;
    Record rec;
    const char *line;
  } cases[] = {
      {"number, line kind 0, mode 1", Number(u"123").u16(510, 1), "@FANU=123{21}{32}\r\n"},
      {"mode 0 and 2", Number(u"5").u16(510, 2), "@FANU=5{21}{34}\r\n"},
      {"relay items 1 and 23", Number(u"9").u16(512, 2).u16(534, 7).u16(536, 1).text(538, u"1,23,"),
       "@FANU=9{10007100010023}{21}{30}\r\n"},
      {"confidential box", Number(u"9").u16(512, 1).u16(514, 12).text(516, u"4321"), "@FANU=9{400124321}{21}{30}\r\n"},
      {"F-code and P-code", Number(u"9").text(658, u"11#").text(700, u"22"), "@FANU=9{21}{30}{511#}{622}\r\n"},
      {"short number ignores the rest", Number(u"07").u16(0, 1).u16(512, 2).u16(510, 9).text(538, u"xyz"),
       "@FANU='07'\r\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Line(FAX_FORM_FANU, c.rec, s), c.line) << c.what;
  EXPECT_EQ(Line(FAX_FORM_FAEN, Number(u"123"), s, TRUE), "@PJL SET JOBATTR=\"@FAEN=123{21}{30}\"\r\n");
}

TEST(FaxCodes, OutsideLinePrefixAndLineCode) {
  FAXSENDERINFO s = Sender();
  memcpy(s.prefixLine2, u"0", 2);
  s.switchLine2 = 0;  // line code 2
  memcpy(s.prefixLine1, u"99", 4);
  s.switchLine1 = 1;
  // The word at 260 picks the line: 2 puts prefix 0 before 55 and gives {20}, while 1 puts 99
  // before it and gives {21}.
  EXPECT_EQ(Line(FAX_FORM_FANU, Number(u"55").u16(260, 2), s), "@FANU=055{20}{30}\r\n");
  EXPECT_EQ(Line(FAX_FORM_FANU, Number(u"55").u16(260, 1), s), "@FANU=9955{21}{30}\r\n");
}

// Braces delimit groups, quotes enclose the JOBATTR value and a line end closes the PJL line, so a
// field holding one of them fails the whole record.
TEST(FaxCodes, RefusedRecords) {
  FAXSENDERINFO s = Sender();
  struct Case {
    const char *what;
    Record rec;
  } cases[] = {
      {"relay item of three digits", Number(u"9").u16(512, 2).text(538, u"1,234")},
      {"relay item that is not digits", Number(u"9").u16(512, 2).text(538, u"1,a")},
      {"empty relay item inside the list", Number(u"9").u16(512, 2).text(538, u"1,,2")},
      {"unknown communication mode", Number(u"9").u16(510, 3)},
      {"line end in the number", Number(u"12\r\n@PJL ECHO")},
      {"brace in the number", Number(u"1}{9")},
      {"quote in the F-code", Number(u"1").text(658, u"1\"")},
      {"no number", Record()},
  };
  for (const Case &c : cases) {
    int len = 99;
    EXPECT_EQ(Line(FAX_FORM_FANU, c.rec, s, FALSE, &len), "FAIL") << c.what;
    EXPECT_EQ(len, 0) << c.what;
  }
}

TEST(FaxCodes, LimitsOfTheCodeString) {
  FAXSENDERINFO s = Sender();
  // "{21}{30}" is 8 characters: 120 digits make 128 in all, 121 make 129.
  std::u16string digits(120, u'7');
  int len = 0;
  // Without an output buffer the call only measures the code string, leaving out "@FANU=" and the
  // line end. Too long a code reports -1; the short buffer below reports 0.
  ASSERT_EQ(GetFANUString(FAX_FORM_FANU, Number(digits).b.data(), &s, 512, FALSE, FALSE, nullptr, &len), 1);
  EXPECT_EQ(len, 128);
  EXPECT_EQ(GetFANUString(FAX_FORM_FANU, Number(digits + u"7").b.data(), &s, 512, FALSE, FALSE, nullptr, &len), 0);
  EXPECT_EQ(len, -1);
  // F-code and P-code groups: 20 + 3 and 20 + 3 are 46; one more fails.
  std::u16string twenty(20, u'1');
  Record sub = Number(u"1").text(658, twenty).text(700, twenty);
  EXPECT_EQ(GetFANUString(FAX_FORM_FANU, sub.b.data(), &s, 512, FALSE, FALSE, nullptr, &len), 1);
  sub.text(658, twenty + u"1");
  EXPECT_EQ(GetFANUString(FAX_FORM_FANU, sub.b.data(), &s, 512, FALSE, FALSE, nullptr, &len), 0);
  EXPECT_EQ(len, -1);
  // The line with its NUL must fit the buffer.
  char out[512];
  Record r = Number(u"123");  // "@FANU=123{21}{30}\r\n" is 19 bytes
  EXPECT_EQ(GetFANUString(FAX_FORM_FANU, r.b.data(), &s, 20, FALSE, FALSE, out, &len), 1);
  EXPECT_EQ(GetFANUString(FAX_FORM_FANU, r.b.data(), &s, 19, FALSE, FALSE, out, &len), 0);
  EXPECT_EQ(len, 0);
}

TEST(FaxCodes, SecretsEncipheredInTheSecondForm) {
  FAXSENDERINFO s = Sender();
  Record r = Number(u"9").u16(512, 1).u16(514, 3).text(516, u"4321").text(700, u"22");
  char b64[16];
  int n = 0;
  // The expected text comes from the same cipher call, so the comparison relies on equal input
  // giving equal output. The box number stays readable; only the password and P-code change.
  ASSERT_EQ(ZSPEncryptAndBinToB64(reinterpret_cast<const BYTE *>("4321"), 4, b64, &n, sizeof b64), ZSP_OK);
  std::string pass(b64, static_cast<size_t>(n));
  ASSERT_EQ(ZSPEncryptAndBinToB64(reinterpret_cast<const BYTE *>("22"), 2, b64, &n, sizeof b64), ZSP_OK);
  std::string pcode(b64, static_cast<size_t>(n));
  EXPECT_EQ(Line(FAX_FORM_FAEN, r, s), "@FAEN=9{40003" + pass + "}{21}{30}{6" + pcode + "}\r\n");
  EXPECT_EQ(Line(FAX_FORM_FANU, r, s), "@FANU=9{400034321}{21}{30}{622}\r\n");

  // Stored enciphered: taken as stored, but only when it is Base64.
  std::u16string stored(pass.begin(), pass.end());
  Record e = Number(u"9").u16(512, 1).text(516, stored);
  char out[512];
  int len = 0;
  ASSERT_EQ(GetFANUString(FAX_FORM_FAEN, e.b.data(), &s, 512, FALSE, TRUE, out, &len), 1);
  EXPECT_EQ(std::string(out, static_cast<size_t>(len)), "@FAEN=9{40000" + pass + "}{21}{30}\r\n");
  for (const char16_t *bad : {u"ab\"}{x", u"\f", u"QUJD\nRA=="}) {
    Record b = Number(u"9").text(700, bad);  // the decoder alone would skip the white space
    EXPECT_EQ(GetFANUString(FAX_FORM_FAEN, b.b.data(), &s, 512, FALSE, TRUE, out, &len), 0);
  }
}

}  // namespace
