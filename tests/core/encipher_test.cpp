// Base64 against RFC 4648, malformed texts, the scramble and the text form.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/encipher.h"
#include "tests/support/hosttest.h"

namespace {

// The buffer has room for the text and its NUL, while n counts the text alone: 4 bytes in give a
// buffer of 9 and n = 8. Should the call leave n at -1, the result is an empty string, not a huge
// length.
std::string Encode(const std::string &in) {
  std::vector<char> out(size_t(ZSPEncryptAndBinToB64BuffSize(int(in.size()))));
  int n = -1;
  EXPECT_EQ(ZSPBinToB64(reinterpret_cast<const BYTE *>(in.data()), int(in.size()), out.data(), &n, int(out.size())),
            ZSP_OK);
  return std::string(out.data(), size_t(n < 0 ? 0 : n));
}

// Returns the decoder's code unchecked so that tests can expect failures, and leaves *out alone
// unless decoding succeeds. The capacity passed is one less than the buffer size, which is the
// decoded data without the extra byte.
int Decode(const std::string &text, std::string *out) {
  std::vector<BYTE> buf(size_t(ZSPB64ToBinAndEncryptBuffSize(int(text.size()))));
  int n = -1;
  int r = ZSPB64ToBin(text.data(), int(text.size()), buf.data(), &n, int(buf.size()) - 1);
  if (r == ZSP_OK) out->assign(reinterpret_cast<char *>(buf.data()), size_t(n));
  return r;
}

struct Vector {
  const char *bin;
  const char *text;
};
// RFC 4648, section 10.
constexpr Vector kRfc[] = {{"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},
                           {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};

// The six words cover each tail length twice: one byte left over gives two '=' ("f"), two give one
// ("fo"), and none gives no padding ("foo").
TEST(Base64, RfcVectorsBothWays) {
  for (const Vector &v : kRfc) {
    EXPECT_EQ(Encode(v.bin), v.text);
    std::string back;
    EXPECT_EQ(Decode(v.text, &back), ZSP_OK) << v.text;
    EXPECT_EQ(back, v.bin);
  }
}

// The string starts with a zero byte, so this also shows that lengths and not NULs bound the
// binary side. 256 bytes are 85 groups of three and one byte over, so the text ends in a padded
// group.
TEST(Base64, AllByteValuesRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  std::string back;
  ASSERT_EQ(Decode(Encode(all), &back), ZSP_OK);
  EXPECT_EQ(back, all);
}

TEST(Base64, WhiteSpaceSkippedAndNulEnds) {
  std::string back;
  EXPECT_EQ(Decode(" \tZm9v\r\nYmFy\n", &back), ZSP_OK);
  EXPECT_EQ(back, "foobar");
  // The explicit length 9 keeps the embedded NUL and the four characters behind it in the string;
  // the decoder must stop at the NUL although its length argument goes further.
  EXPECT_EQ(Decode(std::string("Zm9v\0Zm9v", 9), &back), ZSP_OK);
  EXPECT_EQ(back, "foo");
  EXPECT_EQ(Decode("Zg== \n", &back), ZSP_OK);
  EXPECT_EQ(back, "f");
}

TEST(Base64, MalformedTextsRejected) {
  const char *bad[] = {
      "Zm9v!mFy",      // outside the alphabet
      "Zm9v\x80mFy",   // code 128 and above
      "Zg",            // unpadded two-character tail
      "Zm8",           // unpadded three-character tail
      "Zm9vY",         // a lone character
      "Z===",          // padding too early
      "Zg=a",          // one '=' then a character
      "Zg==Zm9v",      // text after the padding
      "=Zm9",
  };
  for (const char *t : bad) {
    // Refilled for each text, so that the second check shows Decode handed nothing over on
    // failure.
    std::string back = "untouched";
    EXPECT_EQ(Decode(t, &back), ZSP_ERR_TEXT) << t;
    EXPECT_EQ(back, "untouched");
  }
}

TEST(Base64, ArgumentsAndCapacities) {
  BYTE in[3] = {1, 2, 3};
  char text[8];
  BYTE bin[8];
  int n = 7;
  EXPECT_EQ(ZSPBinToB64(nullptr, 3, text, &n, 8), ZSP_ERR_POINTER);
  EXPECT_EQ(ZSPBinToB64(in, 0, text, &n, 8), ZSP_ERR_LENGTH);
  // Three bytes become the four characters "AQID", so a capacity of 4 would hold the text but not
  // its NUL; 5 is the smallest that passes, and n then still says 4.
  EXPECT_EQ(ZSPBinToB64(in, 3, text, &n, 4), ZSP_ERR_CAPACITY) << "the NUL's byte is required";
  EXPECT_EQ(ZSPBinToB64(in, 3, text, &n, 5), ZSP_OK);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ZSPB64ToBin("AQID", 4, nullptr, &n, 8), ZSP_ERR_POINTER);
  EXPECT_EQ(ZSPB64ToBin("AQID", -1, bin, &n, 8), ZSP_ERR_LENGTH);
  EXPECT_EQ(ZSPB64ToBin("AQID", 4, bin, &n, 2), ZSP_ERR_CAPACITY);
  // The buffer-size function and the decoder agree at every length.
  for (int len = 1; len <= 13; ++len) {
    // Cutting the text to 1 to 13 characters leaves whole groups only at 4, 8 and 12. The other
    // lengths must fail for their text and not for lack of room, even with the capacity one below
    // the buffer size.
    std::string t = "AQIDBAUGBwgJCgsM";
    t.resize(size_t(len));
    std::vector<BYTE> buf(size_t(ZSPB64ToBinAndEncryptBuffSize(len)) - 1);
    int r = ZSPB64ToBin(t.data(), len, buf.data(), &n, int(buf.size()));
    EXPECT_NE(r, ZSP_ERR_CAPACITY) << len;
    EXPECT_EQ(r == ZSP_OK, len % 4 == 0) << len;
  }
  // Four bytes need two groups of four characters plus the NUL, 9 in all. Eight characters give at
  // most two groups of three bytes, plus one, which is 7.
  EXPECT_EQ(ZSPEncryptAndBinToB64BuffSize(4), 9);
  EXPECT_EQ(ZSPB64ToBinAndEncryptBuffSize(8), 7);
  EXPECT_EQ(ZSPEncryptAndBinToB64BuffSize(-1), ZSP_ERR_MEMORY);
  EXPECT_EQ(ZSPB64ToBinAndEncryptBuffSize(-1), ZSP_ERR_MEMORY);
}

// Zero bytes come out as the key itself, and the fifth letter repeating the first shows a cycle of
// four. The step is an exclusive or, so running it a second time restores the input.
TEST(Encipher, KeyCyclesAndIsItsOwnInverse) {
  const BYTE zero[5] = {};
  BYTE out[5];
  int n = 0;
  ASSERT_EQ(ZSPEncrypt(zero, 5, out, &n, 5), ZSP_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 5), "tkbqt");
  BYTE back[5];
  ASSERT_EQ(ZSPEncrypt(out, 5, back, &n, 5), ZSP_OK);
  EXPECT_EQ(memcmp(back, zero, 5), 0);
  // Data goes out in groups of four and n reports what was written: with room for 4 the first
  // group is out, with room for 3 not even that.
  EXPECT_EQ(ZSPEncrypt(zero, 5, out, &n, 4), ZSP_ERR_CAPACITY);
  EXPECT_EQ(n, 4) << "the whole group was written, the tail was not";
  EXPECT_EQ(ZSPEncrypt(zero, 5, out, &n, 3), ZSP_ERR_CAPACITY);
  EXPECT_EQ(n, 0);
}

TEST(Encipher, CombinedRoundTrip) {
  const std::string secret = "pass word 1234";
  std::vector<char> text(size_t(ZSPEncryptAndBinToB64BuffSize(int(secret.size()))));
  int n = 0;
  ASSERT_EQ(ZSPEncryptAndBinToB64(reinterpret_cast<const BYTE *>(secret.data()), int(secret.size()), text.data(), &n,
                                  int(text.size())),
            ZSP_OK);
  // The scramble comes before Base64: 0x70^0x74, 0x61^0x6B and 0x73^0x62 give the bytes 04 0A 11,
  // which encode as "BAoR".
  EXPECT_EQ(std::string(text.data(), 4), "BAoR");  // 'p'^'t' 'a'^'k' 's'^'b' ...
  std::vector<BYTE> bin(size_t(ZSPB64ToBinAndEncryptBuffSize(n)));
  int m = 0;
  ASSERT_EQ(ZSPB64ToBinAndEncrypt(text.data(), n, bin.data(), &m, int(bin.size())), ZSP_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bin.data()), size_t(m)), secret);
  EXPECT_EQ(ZSPB64ToBinAndEncrypt("%%%%", 4, bin.data(), &m, int(bin.size())), ZSP_ERR_TEXT);
  // White space is skipped, so nothing is left to decode; that counts as a bad text, not as an
  // empty result.
  EXPECT_EQ(ZSPB64ToBinAndEncrypt("   ", 3, bin.data(), &m, int(bin.size())), ZSP_ERR_TEXT);
}

class TextForm : public hosttest::HostTest {};

TEST_F(TextForm, EncodeThenDecodeGivesTheText) {
  LPWSTR enc = nullptr, dec = nullptr;
  ASSERT_EQ(kvlib_EncodeOrDecodeData(1, u"secret\u00e9", &enc), 1);
  // The accented letter travels as the single byte 0xE9, not as UTF-8 or UTF-16: seven characters
  // give seven bytes, and the last one is 0xE9^0x62 = 0x8B.
  EXPECT_EQ(std::u16string(enc), u"Bw4BAxEfiw==");
  ASSERT_EQ(kvlib_EncodeOrDecodeData(0, enc, &dec), 1);
  EXPECT_EQ(std::u16string(dec), u"secret\u00e9");
  // Both results are allocated by the call and belong to the caller, who releases them with
  // free().
  free(enc);
  free(dec);
  // A non-null start value makes it visible that a failing call sets the pointer to null.
  LPWSTR none = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(kvlib_EncodeOrDecodeData(1, u"", &none), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(kvlib_EncodeOrDecodeData(0, u"not base64!", &none), 0);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
