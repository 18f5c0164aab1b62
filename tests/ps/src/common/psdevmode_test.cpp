/*
 * Checks the driver's private 200-byte settings block: its defaults, access to options by keyword,
 * finding it inside a DEVMODE, merging, and conversion from older layouts. A block starts with a
 * 4-byte size and an 8-byte version mark, and its fields follow from offset 12. SetOption and
 * GetOption deal in an option's stored form, while DmValue reads the same options and converts
 * them to the type the caller wants. The fixture gives each test a fresh default block, which the
 * tests then change and read back.
 */
#include "psdevmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdvalue.h"

namespace kvps {
namespace {

uint32_t Rd32(const BYTE *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Wr32(BYTE *p, uint32_t v) { std::memcpy(p, &v, 4); }
void Wr16(BYTE *p, uint16_t v) { std::memcpy(p, &v, 2); }

// Returns "<fail>" when the option cannot be read, so that a failure shows up in a comparison and
// cannot pass for an empty text.
std::string GetText(const BYTE *block, const char *kw) {
  char out[256];
  int type = 0;
  if (!GetOption(block, kw, &type, out, sizeof out)) return "<fail>";
  return out;
}

// The length passed on includes the NUL.
bool SetText(BYTE *block, const char *kw, const char *v) { return SetOption(block, kw, v, std::strlen(v) + 1); }

// Holds one block, filled with defaults before each test. Flags reads the 32-bit flag word, which
// lies 20 bytes into the fields, after the 12-byte header.
class PsDevmodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PsDevmodeDefaults(dm)); }
  uint32_t Flags() const { return Rd32(dm + 12 + 20); }
  BYTE dm[kPsDevmodeSize];
};

TEST_F(PsDevmodeTest, Defaults) {
  EXPECT_EQ(Rd32(dm), 200u);
  EXPECT_EQ(std::memcmp(dm + 4, "ZWNW0040", 8), 0);
  EXPECT_EQ(Flags(), 0x201u);
  DWORD size = 0;
  EXPECT_TRUE(PsDevmodeSize(&size));
  EXPECT_EQ(size, 200u);
  EXPECT_FALSE(PsDevmodeSize(nullptr));
  EXPECT_FALSE(PsDevmodeDefaults(nullptr));
}

TEST_F(PsDevmodeTest, KeywordOptionsRoundTrip) {
  struct {
    const char *kw;
    const char *value;
    const char *initial;
  } cases[] = {
      {"$JobType", "Secure", "Normal"},
      {"$ImageRotation", "LandOnly", "None"},
      {"$SpecifyDocName", "Input", "Auto"},
      {"$BannerSheet", "None", "UsePrinterSetting"},
      {"$BindMarginLocation", "BottomLef", "None"},
      {"$MixSizedOrientation", "Landscape", "Portrait"},
      {"$GraphicsMode", "Expert", "General"},
      {"$ColorBalanceTarget", "Yellow", "Black"},
  };
  for (const auto &c : cases) {
    // Starts each case from defaults, because $GraphicsMode and $ColorBalanceTarget share a byte
    // and one case would change the other's initial text.
    PsDevmodeDefaults(dm);
    EXPECT_EQ(GetText(dm, c.kw), c.initial) << c.kw;
    EXPECT_TRUE(SetText(dm, c.kw, c.value)) << c.kw;
    EXPECT_EQ(GetText(dm, c.kw), c.value) << c.kw;
    // An unknown word must be refused before anything is stored, so the value set just above has
    // to survive it.
    EXPECT_FALSE(SetText(dm, c.kw, "NoSuchWord")) << c.kw;
    EXPECT_EQ(GetText(dm, c.kw), c.value) << c.kw;
  }
}

TEST_F(PsDevmodeTest, SharedByteAndFlagBits) {
  ASSERT_TRUE(SetText(dm, "$ColorBalanceTarget", "Cyan"));
  EXPECT_EQ(GetText(dm, "$GraphicsMode"), "Expert");  // byte 186 serves both
  ASSERT_TRUE(SetText(dm, "$JobType", "Proof"));
  // The default flags are 0x201 and "Proof" adds 0x8. The unknown "Rush" below must not clear that
  // bit on its way to failing.
  EXPECT_EQ(Flags(), 0x201u | 0x8);
  EXPECT_FALSE(SetText(dm, "$JobType", "Rush"));
  EXPECT_EQ(Flags(), 0x201u | 0x8);
  uint32_t on = 1, off = 0;
  ASSERT_TRUE(SetOption(dm, "$SaddleMargin", &on, 4));
  ASSERT_TRUE(SetOption(dm, "$UseDocumentMonitor", &off, 4));
  // $SaddleMargin sets 0x400 and $UseDocumentMonitor clears 0x1, so 0x209 becomes 0x608. Either
  // call would spoil the job type if it wrote the whole word.
  EXPECT_EQ(Flags(), 0x200u | 0x8 | 0x400);
  BYTE out[4];
  int type = 0;
  ASSERT_TRUE(GetOption(dm, "$SaddleMargin", &type, out, 4));
  EXPECT_EQ(type, kPsFlag);
  // GetOption returns a flag as its bit in the word, not as 1, so callers should test for nonzero.
  EXPECT_EQ(Rd32(out), 0x400u);
  EXPECT_FALSE(GetOption(dm, "$SaddleMargin", &type, out, 3));
}

TEST_F(PsDevmodeTest, NumbersTextsAndUnstoredOptions) {
  uint32_t w = 215900;
  ASSERT_TRUE(SetOption(dm, "$IntUserPtWidth", &w, 4));
  BYTE out[64];
  int type = 0;
  ASSERT_TRUE(GetOption(dm, "$IntUserPtWidth", &type, out, sizeof out));
  EXPECT_EQ(Rd32(out), w);
  // A number needs a buffer larger than its 4 bytes, whereas the flag read in the test before this
  // one succeeds with exactly 4.
  EXPECT_FALSE(GetOption(dm, "$IntUserPtWidth", &type, out, 4));  // must be smaller than the buffer
  // A number has to be given at its full stored width; 2 bytes for a 4-byte field are refused.
  EXPECT_FALSE(SetOption(dm, "$IntUserPtWidth", &w, 2));
  std::u16string name = u"Quarterly";
  // The document name is a fixed field of 25 characters, or 50 bytes. The whole field is passed,
  // with zeros after the name.
  std::vector<char16_t> field(25, 0);
  std::copy(name.begin(), name.end(), field.begin());
  ASSERT_TRUE(SetOption(dm, "$DocumentName", field.data(), 50));
  ASSERT_TRUE(GetOption(dm, "$DocumentName", &type, out, sizeof out));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out)), name);
  for (const char *kw : {"$ColorDensity", "$ColorDensity_CyanHigh", "$NoSuchOption"}) {
    EXPECT_FALSE(GetOption(dm, kw, &type, out, sizeof out)) << kw;
    EXPECT_FALSE(SetText(dm, kw, "1")) << kw;
  }
}

TEST_F(PsDevmodeTest, FoundAtAnyOffsetButOnlyWhole) {
  for (size_t at : {size_t(0), size_t(1), size_t(7)}) {
    // A public part of 220 bytes, a gap, the block and 5 bytes behind it. The 0xEE filling keeps
    // the bytes around the block from looking like a version mark.
    std::vector<BYTE> pub(220 + at + 200 + 5, 0xEE);
    // Offsets 68 and 70 are dmSize and dmDriverExtra, which tell the search where the driver's
    // bytes begin and how many there are.
    Wr16(pub.data() + 68, 220);
    Wr16(pub.data() + 70, uint16_t(at + 200 + 5));
    std::memcpy(pub.data() + 220 + at, dm, 200);
    const BYTE *found = FindPsDevmode(reinterpret_cast<const DEVMODEW *>(pub.data()), pub.size());
    EXPECT_EQ(found, pub.data() + 220 + at) << at;
    // Driver-extra bytes that end inside the block: not found.
    Wr16(pub.data() + 70, uint16_t(at + 199));
    EXPECT_EQ(FindPsDevmode(reinterpret_cast<const DEVMODEW *>(pub.data()), pub.size()), nullptr) << at;
    Wr16(pub.data() + 70, uint16_t(at + 205));
    // Here dmDriverExtra covers the block again, but the byte count passed in ends halfway through
    // it. Both limits have to hold.
    EXPECT_EQ(FindPsDevmode(reinterpret_cast<const DEVMODEW *>(pub.data()), 220 + at + 100), nullptr) << at;
  }
  EXPECT_EQ(FindPsDevmode(nullptr, 1000), nullptr);
}

// Merging copies options and certain kept fields from the input, but not the model code, which
// belongs to the output. Distinct byte patterns show which side each field came from.
TEST_F(PsDevmodeTest, MergeTakesOptionsAndTheKeptFields) {
  BYTE in[kPsDevmodeSize];
  PsDevmodeDefaults(in);
  SetText(in, "$JobType", "Delay");
  SetText(in, "$BindMarginLocation", "LeftSef");
  Wr16(in + 12, 0x55);                  // model code
  std::memset(in + 12 + 4, 0xAB, 16);   // kept block
  Wr16(in + 12 + 24, 0x77);
  Wr16(dm + 12, 0x11);                  // the output's own model code stays
  ASSERT_TRUE(PsDevmodeMerge(dm, in, sizeof dm));
  EXPECT_EQ(GetText(dm, "$JobType"), "Delay");
  EXPECT_EQ(GetText(dm, "$BindMarginLocation"), "LeftSef");
  EXPECT_EQ(dm[12], 0x11);
  EXPECT_EQ(dm[12 + 4], 0xAB);
  EXPECT_EQ(dm[12 + 24], 0x77);
  // A block without the version mark is refused as input.
  BYTE foreign[kPsDevmodeSize] = {0};
  EXPECT_FALSE(PsDevmodeMerge(dm, foreign, sizeof dm));
}

TEST_F(PsDevmodeTest, ConversionFromOlderVersions) {
  // A "0030" block (776 bytes: 12 + 764) with its fields at the old places.
  std::vector<BYTE> old(776, 0);
  Wr32(old.data(), 776);
  std::memcpy(old.data() + 4, "ZWNW0030", 8);
  BYTE *a = old.data() + 12;
  Wr16(a, 0x42);
  // These two bits come through unchanged: the new flag word is 0x5, replacing the default 0x201,
  // and 0x4 is what makes $JobType read "Secure".
  Wr32(a + 132, 0x4 | 0x1);
  Wr16(a + 136, 9);
  std::u16string first = u"Annual report ", second = u"draft version two";
  std::memcpy(a + 140, first.data(), first.size() * 2);
  // The older layout splits the document name over two fields, the first filled here with 14
  // characters and the second with 13. Joined they make 27, but the new field holds 24 and a NUL,
  // so the result ends at "draft vers".
  std::memcpy(a + 424, second.data(), 13 * 2);  // the field holds 13 characters
  Wr16(a + 450, 1230);
  std::u16string paper = u"Custom 1";
  std::memcpy(a + 508, paper.data(), paper.size() * 2);
  Wr32(a + 572, 100000);
  Wr32(a + 576, 200000);
  ASSERT_TRUE(PsDevmodeConvert(dm, sizeof dm, old.data(), old.size()));
  EXPECT_EQ(std::memcmp(dm + 4, "ZWNW0040", 8), 0);
  EXPECT_EQ(dm[12], 0x42);
  EXPECT_EQ(Flags(), 0x5u);
  EXPECT_EQ(GetText(dm, "$JobType"), "Secure");
  BYTE out[128];
  int type;
  ASSERT_TRUE(GetOption(dm, "$DocumentName", &type, out, sizeof out));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out)), (first + second).substr(0, 24));
  ASSERT_TRUE(GetOption(dm, "$IntUserSizeName", &type, out, sizeof out));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out)), paper);
  ASSERT_TRUE(GetOption(dm, "$IntUserPtHeight", &type, out, sizeof out));
  EXPECT_EQ(Rd32(out), 200000u);

  // "0010" goes through every step; its flags come from the 16-bit words.
  std::vector<BYTE> v10(800, 0);
  Wr32(v10.data(), 800);
  std::memcpy(v10.data() + 4, "ZWNW0010", 8);
  Wr16(v10.data() + 12 + 134, 1);
  // The conversion above changed dm, so it goes back to defaults before the next one.
  PsDevmodeDefaults(dm);
  ASSERT_TRUE(PsDevmodeConvert(dm, sizeof dm, v10.data(), v10.size()));
  // The word set to 1 becomes flag 0x2, and the default bits 0x201 are gone, so the flags are
  // rebuilt from the old block and not added to those in the output.
  EXPECT_EQ(Flags(), 0x2u);
}

TEST_F(PsDevmodeTest, ConversionRefusals) {
  BYTE keep[kPsDevmodeSize];
  std::memcpy(keep, dm, sizeof dm);
  BYTE foreign[300] = {0};
  // Data without the mark counts as success with nothing to convert, and the output must stay the
  // same to the byte. The cases below do carry the mark and fail because their size or version
  // does not hold up.
  EXPECT_TRUE(PsDevmodeConvert(dm, sizeof dm, foreign, sizeof foreign));  // not ours: defaults stay
  EXPECT_EQ(std::memcmp(dm, keep, sizeof dm), 0);

  struct {
    const char *what;
    uint32_t size;
    const char *version;
    size_t avail;
  } cases[] = {
      {"same version, other size", 300, "0040", 300},
      {"newest version", 328, "0140", 328},
      {"unknown version", 200, "0099", 200},
      {"size beyond the bytes given", 776, "0030", 500},
      {"size beyond any version", 2000, "0030", 2000},
      {"header only", 12, "0030", 12},
  };
  for (const auto &c : cases) {
    // The vector has at least 12 bytes so that the size and version written below stay inside it.
    std::vector<BYTE> in(c.avail < 12 ? 12 : c.avail, 0);
    Wr32(in.data(), c.size);
    std::memcpy(in.data() + 4, "ZWNW", 4);
    std::memcpy(in.data() + 8, c.version, 4);
    PsDevmodeDefaults(dm);
    EXPECT_FALSE(PsDevmodeConvert(dm, sizeof dm, in.data(), in.size())) << c.what;
  }
  // The output's own size field is checked against its buffer too.
  std::vector<BYTE> in(200);
  std::memcpy(in.data(), dm, 200);
  // The input is a good block of the current version. The refusal comes from the output, which
  // claims 900 bytes in a buffer of 200.
  Wr32(dm, 900);
  EXPECT_FALSE(PsDevmodeConvert(dm, sizeof dm, in.data(), in.size()));
}

// Printer data for the typed reader's default block.
DWORD SecureLevel3(HANDLE, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  // Answers for one value only. Others are reported missing, so PdValue falls back on its own
  // defaults for them.
  if (std::u16string(name) != u"OEMSupportSecurePrint") return ERROR_FILE_NOT_FOUND;
  *needed = 4;
  if (size < 4) return ERROR_MORE_DATA;
  uint32_t v = 3;
  std::memcpy(data, &v, 4);
  return ERROR_SUCCESS;
}

TEST_F(PsDevmodeTest, TypedReaderConverts) {
  PdValue pd(reinterpret_cast<HANDLE>(1), SecureLevel3);
  SetText(dm, "$SpecifyDocName", "Input");
  uint16_t t = 0xFFFE;
  SetOption(dm, "$StartPrintTime", &t, 2);
  // The reader works on two blocks: the caller's dm, and a default block shaped by the printer
  // data behind pd. The last argument of Get chooses the default one when true.
  DmValue v(&pd, dm);
  char text[32];
  ASSERT_TRUE(v.Get("$SpecifyDocName", kPsKeyword, text, sizeof text, false));
  EXPECT_STREQ(text, "Input");
  ASSERT_TRUE(v.Get("$SpecifyDocName", kPsKeyword, text, sizeof text, true));
  EXPECT_STREQ(text, "Auto");  // the default block follows the secure-print level
  ASSERT_TRUE(v.Get("$UseDocumentMonitor", kPsKeyword, text, sizeof text, false));
  // Read as a keyword, a flag becomes a word and a number its decimal text.
  EXPECT_STREQ(text, "True");
  ASSERT_TRUE(v.Get("$StartPrintTime", kPsKeyword, text, sizeof text, false));
  EXPECT_STREQ(text, "65534");
  int16_t s16 = 0;
  ASSERT_TRUE(v.Get("$StartPrintTime", kPsS16, &s16, 2, false));
  // The bits 0xFFFE mean -2 when a signed type is asked for and 65534 when an unsigned one is. The
  // caller's type decides, not the option.
  EXPECT_EQ(s16, -2);
  int32_t s32 = 0;
  ASSERT_TRUE(v.Get("$StartPrintTime", kPsS32, &s32, 4, false));
  EXPECT_EQ(s32, -2);  // 16-bit values sign-extended
  uint32_t u32 = 0;
  ASSERT_TRUE(v.Get("$StartPrintTime", kPsU32, &u32, 4, false));
  EXPECT_EQ(u32, 0xFFFEu);
  // Starts at 7 so that the 0 expected afterwards must have been written by the call.
  uint32_t flag = 7;
  ASSERT_TRUE(v.Get("$SaddleMargin", kPsFlag, &flag, 4, false));
  EXPECT_EQ(flag, 0u);
  WCHAR w[8];
  ASSERT_TRUE(v.Get("$StartPrintTime", kPsWText, w, sizeof w, false));
  EXPECT_EQ(std::u16string(w), u"65534");
  // Wide text is cut to fit and still ends in a NUL: 6 bytes hold 3 characters, so "65534" comes
  // back as "65" and the call succeeds.
  ASSERT_TRUE(v.Get("$StartPrintTime", kPsWText, w, 6, false));  // two characters and the NUL
  EXPECT_EQ(std::u16string(w), u"65");
  // 11 is not a type the reader can convert to, so the call fails although the option exists.
  EXPECT_FALSE(v.Get("$StartPrintTime", 11, &u32, 4, false));
  EXPECT_FALSE(v.Get(nullptr, kPsU32, &u32, 4, false));
}

}  // namespace
}  // namespace kvps
