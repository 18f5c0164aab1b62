// The settings access library as an application sees it: loaded by name,
// every export reached through GetProcAddress, driven over a DEVMODE and a
// printer-data block holding the sample model's settings.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dma.h"
#include "dma/dma_export.h"
#include "tests/support/hosttest.h"
#include "win/windows.h"

namespace {

// Offsets in the application build's blocks that the cases look at.
constexpr DWORD kFormNameAt = 70;             // 0x0013, 32 bytes
constexpr DWORD kStampFontAt = 376;           // 0x0130, 50-byte record
constexpr DWORD kFlags2At = 188;              // 0x0534 / 0x0535 container
constexpr DWORD kSecretAt = 1680;             // 0x1427, 17 bytes (printer data)
constexpr DWORD kBoxSecretAt = 925 + 1906;    // 0x0742, 29 bytes (non-device data)

class DmaExport : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    module_ = LoadLibraryW(u"orvudma.dll");
    ASSERT_NE(module_, nullptr) << "orvudma.so beside the test, error " << GetLastError();
    bind(getValue, "DMA_GetValue");
    bind(setValue, "DMA_SetValue");
    bind(getString, "DMA_GetStringData");
    bind(setString, "DMA_SetStringData");
    bind(getFont, "DMA_GetLogFontData");
    bind(setFont, "DMA_SetLogFontData");
    bind(getUser, "DMA_GetUserSettingInfo");
    bind(setUser, "DMA_SetUserSettingInfo");
    bind(rawGet, "dma_GetValue");
    bind(rawSet, "dma_SetValue");
    bind(dllMain, "DllMain");
    bind(attach, "DMA_AttachBlock");
    bind(detach, "DMA_DetachBlock");
    dmRef = attach(dm.data(), DWORD(dm.size()));
    pdRef = attach(pd.data(), DWORD(pd.size()));
    ASSERT_NE(dmRef, 0u);
    ASSERT_NE(pdRef, 0u);
    sampleModel();
  }
  void TearDown() override {
    if (detach) {
      detach(dmRef);
      detach(pdRef);
    }
    if (module_) FreeLibrary(module_);
    HostTest::TearDown();
  }

  template <class F>
  void bind(F &fn, const char *name) {
    fn = reinterpret_cast<F>(GetProcAddress(module_, name));
    ASSERT_NE(fn, nullptr) << name;
  }

  // The sample model's settings as an application holds them.
  void sampleModel() {
    memset(&ctx, 0, sizeof ctx);
    std::fill(dm.begin(), dm.end(), 0);
    std::fill(pd.begin(), pd.end(), 0);
    strcpy(ctx.szModelName, "Orvu C550 PCL XL");
    ctx.dwDevmode = dmRef;
    ctx.dwPrinterData = pdRef;
    strcpy(reinterpret_cast<char *>(dm.data()), "Orvu C550 PCL XL");
    put16(dm, 36, DMAA_PUBLIC_SIZE);                       // dmSize
    put16(dm, 38, DMAA_DEVMODE_SIZE - DMAA_PUBLIC_SIZE);   // dmDriverExtra
    put16(dm, 46, 9);                                      // paper size A4
    put16(dm, 48, 15);                                     // paper source: automatic
    put16(dm, 58, 600);                                    // dmPrintQuality
    put16(dm, 64, 600);                                    // dmYResolution
    strcpy(reinterpret_cast<char *>(dm.data()) + kFormNameAt, "A4");
    put16(dm, DMAA_PUBLIC_SIZE, VRD_STRUCT_VERSION);
    put16(dm, DMAA_PUBLIC_SIZE + 2, VRD_DRIVER_VERSION);
    dm[210] = 2;  // colour mode
    put16(pd, 2, VRD_STRUCT_VERSION);
    put16(pd, 4, VRD_DRIVER_VERSION);
    put16(pd, 628, 0x0550);  // model family
  }

  static void put16(std::vector<BYTE> &b, DWORD off, DWORD v) { memcpy(b.data() + off, &v, 2); }
  static DWORD get32(const BYTE *p) {
    DWORD v;
    memcpy(&v, p, 4);
    return v;
  }
  std::string text(const std::vector<BYTE> &b, DWORD off) { return reinterpret_cast<const char *>(b.data() + off); }

  HMODULE module_ = nullptr;
  PFN_DMA_GETVALUE_PUBLIC getValue = nullptr;
  PFN_DMA_SETVALUE_PUBLIC setValue = nullptr;
  PFN_DMA_GETSTRINGDATA getString = nullptr;
  PFN_DMA_SETSTRINGDATA setString = nullptr;
  PFN_DMA_GETLOGFONTDATA getFont = nullptr;
  PFN_DMA_SETLOGFONTDATA setFont = nullptr;
  PFN_DMA_GETUSERSETTINGINFO getUser = nullptr;
  PFN_DMA_SETUSERSETTINGINFO setUser = nullptr;
  PFN_DMAA_GETVALUE rawGet = nullptr;
  PFN_DMAA_SETVALUE rawSet = nullptr;
  PDLL_ENTRY dllMain = nullptr;
  PFN_DMA_ATTACHBLOCK attach = nullptr;
  PFN_DMA_DETACHBLOCK detach = nullptr;
  DWORD dmRef = 0, pdRef = 0;

  DmaContext ctx{};
  std::vector<BYTE> dm = std::vector<BYTE>(DMAA_FULL_SIZE);
  std::vector<BYTE> pd = std::vector<BYTE>(DMAA_PRINTERDATA_SIZE);
};

// The context's 32-bit fields name attached blocks: a reference that was
// detached, never given, or names a block too small for its use fails the
// call as a missing block does, and is never read through.
TEST_F(DmaExport, ContextReferencesNameAttachedBlocksOnly) {
  DWORD v = 0;
  ASSERT_EQ(getValue(&ctx, 0x0008, &v), DMA_RESULT_OK);
  EXPECT_EQ(v, 9u);
  std::vector<BYTE> small(DMAA_FULL_SIZE - 1), smallPd(DMAA_PRINTERDATA_SIZE - 1);
  DWORD smallRef = attach(small.data(), DWORD(small.size())), smallPdRef = attach(smallPd.data(), DWORD(smallPd.size()));
  DWORD stale = attach(dm.data(), DWORD(dm.size()));
  ASSERT_EQ(detach(stale), 1);
  EXPECT_EQ(detach(stale), 0);
  DWORD reused = attach(small.data(), DWORD(small.size()));  // may take the stale one's slot
  EXPECT_NE(reused, stale);
  struct Case {
    DWORD devmode, printerData;
    WORD dmaId;
  } cases[] = {
      {smallRef, pdRef, 0x0008}, {stale, pdRef, 0x0008}, {0x12345678, pdRef, 0x0008}, {dmRef, smallPdRef, 0x0501},
      {dmRef, stale, 0x0501},
  };
  for (const Case &c : cases) {
    DmaContext x = ctx;
    x.dwDevmode = c.devmode;
    x.dwPrinterData = c.printerData;
    EXPECT_EQ(getValue(&x, c.dmaId, &v), DMA_RESULT_FAILED) << std::hex << c.devmode << " " << c.printerData;
    EXPECT_EQ(setValue(&x, c.dmaId, 1), DMA_RESULT_FAILED);
  }
  DmaContext x = ctx;
  x.dwPrinterData = smallPdRef;
  std::vector<BYTE> blk(DMA_USERSETTING_SIZE);
  DWORD size = DWORD(blk.size());
  EXPECT_EQ(getUser(&x, blk.data(), &size), DMA_RESULT_FAILED);
  EXPECT_EQ(attach(nullptr, 10), 0u);
  EXPECT_EQ(attach(dm.data(), 0), 0u);
  for (DWORD r : {smallRef, smallPdRef, reused}) EXPECT_EQ(detach(r), 1);
  EXPECT_EQ(detach(0), 0);
}

TEST_F(DmaExport, ExportsOnlyItsInterfaceAndEntryPointAlwaysSucceeds) {
  for (const char *inner : {"dmaA_GetValue", "DmaConvertFuncID", "ZSPEncrypt", "TransEdge_TranslateOtherToMargin"})
    EXPECT_EQ(GetProcAddress(module_, inner), nullptr) << inner;
  // The two edge translations applications may call.
  auto marginToEdge = reinterpret_cast<int (*)(WORD, WORD *)>(GetProcAddress(module_, "TransEdge_TranslateMarginToEdge"));
  ASSERT_NE(marginToEdge, nullptr);
  EXPECT_NE(GetProcAddress(module_, "TransEdge_TranslatePosToEdge"), nullptr);
  WORD edge = 0;
  EXPECT_EQ(marginToEdge(1, &edge), 0);
  EXPECT_EQ(edge, 3);
  EXPECT_NE(marginToEdge(9, &edge), 0);
  for (DWORD reason : {0u, 1u, 2u, 3u, 99u}) EXPECT_EQ(dllMain(nullptr, reason, nullptr), TRUE);
}

// A DmaID reaches the setting its conversion names: written through the
// public interface, read back through the raw access by setting ID.
TEST_F(DmaExport, DmaIdsConvertToTheirSettings) {
  struct Case {
    WORD dmaId, funcId;
    DWORD value;
  } cases[] = {
      {0x0008, 0x0008, 5},      {0x0127, 0x0127, 4},
      {0x019F, 0x072A, 0x1234}, {0x1009, 0x01CA, 7},  {0x0404, 0x0534, 1},  {0x040D, 0x01C8, 3},
      {0x031F, 0x101F, 1},      {0x030A, 0x100A, 1},  {0x0321, 0x1101, 9},  {0x0501, 0x2009, 1},
      {0x0596, 0x170B, 0x4321}, {0x0600, 0x171F, 77}, {0x01F4, 0x0537, 1},  {0x0413, 0x0743, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.dmaId);
    ASSERT_EQ(setValue(&ctx, c.dmaId, c.value), DMA_RESULT_OK);
    WORD type = 0, size = 0, block = 0;
    DWORD cell = 0;
    ASSERT_EQ(rawGet(c.funcId, dm.data(), pd.data(), &type, &size, &cell, &block), DMA_OK);
    EXPECT_EQ(cell, c.value);
    DWORD back = 0xCCCCCCCC;
    EXPECT_EQ(getValue(&ctx, c.dmaId, &back), DMA_RESULT_OK);
    EXPECT_EQ(back, c.value);
  }
  // 0x0402 is the DEVMODE bit flag 0x0535.
  DWORD v = 0;
  dm[kFlags2At + 2] = 0x10;
  EXPECT_EQ(getValue(&ctx, 0x0402, &v), DMA_RESULT_OK);
  EXPECT_EQ(v, 1u);
}

TEST_F(DmaExport, ValueFunctionsRefuseWhatTheyCannotReach) {
  struct Case {
    const char *what;
    WORD dmaId;
    int result;
  } cases[] = {
      {"no range", 0x0000, DMA_RESULT_NO_FUNCID},
      {"between ranges", 0x0700, DMA_RESULT_NO_FUNCID},
      {"pair outside its row's range", 0x01FA, DMA_RESULT_NO_FUNCID},
      {"pair outside the option range", 0x0327, DMA_RESULT_NO_FUNCID},
      {"gap inside a range", 0x0320, DMA_RESULT_NO_FUNCID},
      {"past the secrets", 0x9009, DMA_RESULT_NO_FUNCID},
      {"form name is a string", 0x0013, DMA_RESULT_IS_STRING},
      {"secret is a string", 0x9001, DMA_RESULT_IS_STRING},
      {"stamp font", 0x0130, DMA_RESULT_IS_FONT},
  };
  for (const Case &c : cases) {
    DWORD v = 0;
    EXPECT_EQ(getValue(&ctx, c.dmaId, &v), c.result) << c.what;
    EXPECT_EQ(setValue(&ctx, c.dmaId, 1), c.result) << c.what;
  }
  DWORD v = 0;
  EXPECT_EQ(getValue(&ctx, 0x0008, nullptr), DMA_RESULT_FAILED);
  EXPECT_EQ(getValue(nullptr, 0x0008, &v), DMA_RESULT_FAILED);
  // The resolution composes both fields.
  EXPECT_EQ(getValue(&ctx, 0x000E, &v), DMA_RESULT_OK);
  EXPECT_EQ(v, 0x02580258u);

  DmaContext noDevmode = ctx;
  noDevmode.dwDevmode = 0;
  EXPECT_EQ(getValue(&noDevmode, 0x0008, &v), DMA_RESULT_FAILED);
  EXPECT_EQ(getValue(&noDevmode, 0x0501, &v), DMA_RESULT_OK);  // printer data alone
  DmaContext noPrinterData = ctx;
  noPrinterData.dwPrinterData = 0;
  EXPECT_EQ(setValue(&noPrinterData, 0x0501, 1), DMA_RESULT_FAILED);

  // A DEVMODE whose header is not ours: its private part is not reached,
  // its public part still is.
  put16(dm, 36, 156);
  EXPECT_EQ(getValue(&ctx, 0x010E, &v), DMA_RESULT_FAILED);
  EXPECT_EQ(setValue(&ctx, 0x010E, 1), DMA_RESULT_FAILED);
  EXPECT_EQ(dm[210], 2);
  EXPECT_EQ(getValue(&ctx, 0x0008, &v), DMA_RESULT_OK);
  EXPECT_EQ(v, 9u);
}

TEST_F(DmaExport, StringsAreReadWholeWithTheSizeProtocol) {
  DWORD size = 0;
  EXPECT_EQ(getString(&ctx, 0x0013, nullptr, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 32u);
  char buf[40];
  memset(buf, 'x', sizeof buf);
  size = 31;
  EXPECT_EQ(getString(&ctx, 0x0013, buf, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(buf[0], 'x');
  size = 40;
  EXPECT_EQ(getString(&ctx, 0x0013, nullptr, &size), DMA_RESULT_FAILED);
  EXPECT_EQ(getString(&ctx, 0x0013, buf, nullptr), DMA_RESULT_FAILED);
  EXPECT_EQ(getString(&ctx, 0x0013, buf, &size), DMA_RESULT_OK);
  EXPECT_STREQ(buf, "A4");
  EXPECT_EQ(buf[32], 'x');  // the field's 32 bytes and no more
  EXPECT_EQ(getString(&ctx, 0x0008, buf, &size), DMA_RESULT_WRONG_KIND);
  EXPECT_EQ(getString(&ctx, 0x0130, buf, &size), DMA_RESULT_IS_FONT);
  EXPECT_EQ(getString(&ctx, 0x0700, buf, &size), DMA_RESULT_NO_FUNCID);
  // A field without its NUL is not handed out.
  memset(dm.data() + kFormNameAt, 'A', 32);
  EXPECT_EQ(getString(&ctx, 0x0013, buf, &size), DMA_RESULT_FAILED);
}

TEST_F(DmaExport, StringsAreStoredTerminatedAndWithinTheirSize) {
  struct Case {
    const char *what;
    std::string text;  // held in a buffer of exactly its characters, no NUL
    bool terminated;
    DWORD size;
    int result;
    const char *stored;
  } cases[] = {
      {"fits", "Letter", true, 32, DMA_RESULT_OK, "Letter"},
      {"size larger than the field", "Letter", true, 33, DMA_RESULT_TOO_LARGE, "A4"},
      {"cut at the size given", "Letter", true, 3, DMA_RESULT_OK, "Let"},
      {"nothing given", "Letter", true, 0, DMA_RESULT_OK, ""},
      {"unterminated, read only within its size", "Legal", false, 5, DMA_RESULT_OK, "Legal"},
      {"longer than the field, cut and terminated", std::string(40, 'L'), true, 32, DMA_RESULT_OK,
       "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sampleModel();
    memset(dm.data() + kFormNameAt + 3, 'z', 29);  // an earlier value's tail
    std::vector<char> src(c.text.begin(), c.text.end());
    if (c.terminated) src.push_back(0);
    EXPECT_EQ(setString(&ctx, 0x0013, src.data(), c.size), c.result);
    if (c.result != DMA_RESULT_OK) continue;
    EXPECT_EQ(text(dm, kFormNameAt), c.stored);
    for (size_t i = strlen(c.stored); i < 32; ++i) EXPECT_EQ(dm[kFormNameAt + i], 0) << i;
  }
  EXPECT_EQ(setString(&ctx, 0x0013, nullptr, 3), DMA_RESULT_FAILED);
  EXPECT_EQ(setString(&ctx, 0x0008, "x", 2), DMA_RESULT_WRONG_KIND);
  EXPECT_EQ(setString(&ctx, 0x0165, "x", 2), DMA_RESULT_IS_FONT);
}

// Secrets go in as the scramble with the key "tkbq" in Base64 and never
// come back out, under the secret DmaIDs and the plain ones alike.
TEST_F(DmaExport, SecretsAreWriteOnlyAndStoredScrambled) {
  DWORD size = 0;
  EXPECT_EQ(getString(&ctx, 0x9001, nullptr, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 13u);
  size = 0;
  EXPECT_EQ(getString(&ctx, 0x9005, nullptr, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 21u);

  EXPECT_EQ(setString(&ctx, 0x9001, "abc", 4), DMA_RESULT_OK);
  EXPECT_EQ(text(pd, kSecretAt), "FQkB");  // 'a'^'t', 'b'^'k', 'c'^'b'
  char buf[64] = {};
  size = sizeof buf;
  EXPECT_EQ(getString(&ctx, 0x9001, buf, &size), DMA_RESULT_FAILED);
  EXPECT_EQ(getString(&ctx, 0x0427, buf, &size), DMA_RESULT_FAILED);  // same setting, plain DmaID
  EXPECT_EQ(buf[0], 0);

  // The raw access hands back where the field lies, not its text.
  WORD type = 0, rsize = 0, block = 0;
  DWORD cell = 0;
  EXPECT_EQ(rawGet(0x1427, dm.data(), pd.data(), &type, &rsize, &cell, &block), DMA_OK);
  EXPECT_EQ(cell, kSecretAt);
  EXPECT_EQ(block, DDM_BLOCK_PRINTERDATA);

  // Through the plain DmaID the same setting is scrambled too.
  EXPECT_EQ(setString(&ctx, 0x0427, "abc", 4), DMA_RESULT_OK);
  EXPECT_EQ(text(pd, kSecretAt), "FQkB");

  struct Limit {
    WORD dmaId;
    std::string text;
    DWORD size;
    int result;
  } limits[] = {
      {0x9001, std::string(12, 'p'), 13, DMA_RESULT_OK},
      {0x9001, std::string(12, 'p'), 14, DMA_RESULT_TOO_LARGE},
      {0x9001, std::string(13, 'p'), 13, DMA_RESULT_TOO_LARGE},
      {0x9002, "abcdef", 3, DMA_RESULT_TOO_LARGE},  // never cut: its NUL lies past the size given
      {0x9005, std::string(20, 'p'), 21, DMA_RESULT_OK},
      {0x9005, std::string(20, 'p'), 22, DMA_RESULT_TOO_LARGE},
      {0x9005, std::string(21, 'p'), 21, DMA_RESULT_TOO_LARGE},
      {0x9008, "", 1, DMA_RESULT_OK},
  };
  for (const Limit &l : limits)
    EXPECT_EQ(setString(&ctx, l.dmaId, l.text.c_str(), l.size), l.result) << std::hex << l.dmaId << " " << l.size;
  EXPECT_EQ(strlen(reinterpret_cast<const char *>(dm.data()) + kBoxSecretAt), 28u);  // 20 bytes in Base64

  // An empty secret clears the field to one NUL.
  EXPECT_EQ(setString(&ctx, 0x9001, "", 1), DMA_RESULT_OK);
  for (DWORD i = 0; i < 17; ++i) EXPECT_EQ(pd[kSecretAt + i], 0);
  EXPECT_EQ(setString(&ctx, 0x9001, nullptr, 1), DMA_RESULT_FAILED);
}

TEST_F(DmaExport, FontsAreWidenedAndPackedAsLogfonts) {
  DWORD size = 0;
  LOGFONTA lf{};
  EXPECT_EQ(getFont(&ctx, 0x0130, nullptr, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 60u);
  size = 59;
  EXPECT_EQ(getFont(&ctx, 0x0130, &lf, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 60u);
  size = 60;
  EXPECT_EQ(getFont(&ctx, 0x0130, nullptr, &size), DMA_RESULT_FAILED);
  EXPECT_EQ(getFont(&ctx, 0x0013, &lf, &size), DMA_RESULT_IS_STRING);
  EXPECT_EQ(getFont(&ctx, 0x0008, &lf, &size), DMA_RESULT_WRONG_KIND);

  // The stored record: -12, 0, 900, 900, 700, italic, ... face "Mono".
  BYTE *rec = dm.data() + kStampFontAt;
  const int16_t words[5] = {-12, 0, 900, 900, 700};
  memcpy(rec, words, sizeof words);
  const BYTE bytes[8] = {1, 0, 0, 128, 3, 2, 1, 0x31};
  memcpy(rec + 10, bytes, 8);
  strcpy(reinterpret_cast<char *>(rec) + 18, "Mono");
  EXPECT_EQ(getFont(&ctx, 0x0130, &lf, &size), DMA_RESULT_OK);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfCharSet, 128);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x31);
  EXPECT_STREQ(lf.lfFaceName, "Mono");

  // Written back into the header-footer font: low 16 bits of each field.
  LOGFONTA w = lf;
  w.lfHeight = -0x10020;  // low 16 bits: 0xFFE0 = -32
  w.lfOrientation = 450;
  strcpy(w.lfFaceName, "Sans");
  EXPECT_EQ(setFont(&ctx, 0x0165, &w, 59), DMA_RESULT_FAILED);
  EXPECT_EQ(setFont(&ctx, 0x0165, &w, 61), DMA_RESULT_TOO_LARGE);
  EXPECT_EQ(setFont(&ctx, 0x0165, nullptr, 60), DMA_RESULT_FAILED);
  EXPECT_EQ(setFont(&ctx, 0x0129, &w, 60), DMA_RESULT_IS_STRING);
  EXPECT_EQ(setFont(&ctx, 0x0008, &w, 60), DMA_RESULT_WRONG_KIND);
  EXPECT_EQ(dm[539 + 18], 0);  // nothing written yet
  EXPECT_EQ(setFont(&ctx, 0x0165, &w, 60), DMA_RESULT_OK);
  LOGFONTA back{};
  size = 60;
  EXPECT_EQ(getFont(&ctx, 0x0165, &back, &size), DMA_RESULT_OK);
  EXPECT_EQ(back.lfHeight, -32);
  EXPECT_EQ(back.lfOrientation, 450);
  EXPECT_EQ(back.lfCharSet, 128);
  EXPECT_STREQ(back.lfFaceName, "Sans");
  EXPECT_EQ(text(dm, 539 + 18), "Sans");
}

// Per-user block fields used below: {setting's printer-data offset, block offset}.
constexpr DWORD kPdUserName = 814, kBlkUserName = 222;  // 0x141E, 33 bytes
constexpr DWORD kPdDept = 599, kBlkDept = 42;            // 0x1409, 25 bytes
constexpr DWORD kPdCount = 665, kBlkCount = 72;          // 0x141A, WORD
constexpr DWORD kPdByte = 2348, kBlkByte = 452;          // 0x143F, byte
constexpr DWORD kPdLast = 2374, kBlkLast = 478;          // 0x1441, 17 bytes

TEST_F(DmaExport, UserSettingBlockIsReadFromPrinterData) {
  DWORD size = 0;
  EXPECT_EQ(getUser(&ctx, nullptr, &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 497u);
  size = 497;
  EXPECT_EQ(getUser(&ctx, nullptr, &size), DMA_RESULT_FAILED);
  std::vector<BYTE> blk(500, 0xEE);
  size = 496;
  EXPECT_EQ(getUser(&ctx, blk.data(), &size), DMA_RESULT_MORE_DATA);
  EXPECT_EQ(size, 497u);
  EXPECT_EQ(getUser(&ctx, blk.data(), nullptr), DMA_RESULT_FAILED);

  // A model name that fills all 260 bytes without a NUL is cut to 33.
  memset(ctx.szModelName, 'M', sizeof ctx.szModelName);
  strcpy(reinterpret_cast<char *>(pd.data()) + kPdUserName, "tester");
  strcpy(reinterpret_cast<char *>(pd.data()) + kPdDept, "Sales");
  put16(pd, kPdCount, 0x0102);
  pd[kPdByte] = 7;
  strcpy(reinterpret_cast<char *>(pd.data()) + kPdLast, "c2VjcmV0");
  size = 500;
  ASSERT_EQ(getUser(&ctx, blk.data(), &size), DMA_RESULT_OK);
  EXPECT_EQ(size, 497u);
  EXPECT_EQ(blk[497], 0xEE);
  EXPECT_EQ(get32(&blk[0]) & 0xFFFF, 3u);
  EXPECT_EQ(get32(&blk[2]) & 0xFFFF, DWORD(VRD_DRIVER_VERSION));  // 0x200B
  EXPECT_EQ(get32(&blk[4]) & 0xFFFF, DWORD(VRD_STRUCT_VERSION));  // 0x200C
  EXPECT_EQ(get32(&blk[6]) & 0xFFFF, 0x0550u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&blk[8])), std::string(33, 'M'));
  EXPECT_EQ(text(blk, kBlkUserName), "tester");
  EXPECT_EQ(text(blk, kBlkDept), "Sales");
  EXPECT_EQ(get32(&blk[kBlkCount]) & 0xFFFF, 0x0102u);
  EXPECT_EQ(blk[kBlkByte], 7);
  EXPECT_EQ(text(blk, kBlkLast), "c2VjcmV0");  // secrets as stored
  EXPECT_EQ(blk[220], 0);
  EXPECT_EQ(blk[496], 0);

  // A stored string without its NUL fails the read and leaves the buffer.
  memset(pd.data() + kPdDept, 'D', 25);
  std::vector<BYTE> before = blk;
  EXPECT_EQ(getUser(&ctx, blk.data(), &size), DMA_RESULT_FAILED);
  EXPECT_EQ(blk, before);
  DmaContext noPd = ctx;
  noPd.dwPrinterData = 0;
  EXPECT_EQ(getUser(&noPd, blk.data(), &size), DMA_RESULT_FAILED);
}

TEST_F(DmaExport, UserSettingBlocksOfEveryVersionAreWritten) {
  struct Case {
    WORD version;
    DWORD bytes;
    DWORD userAt, deptAt, countAt;  // where the version keeps them
    bool lastKept;                  // whether 0x1441 survives the upgrade
  } cases[] = {
      {1, 247, 40, 86, 116, false},
      {2, 285, kBlkUserName, kBlkDept, kBlkCount, false},
      {3, 497, kBlkUserName, kBlkDept, kBlkCount, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    sampleModel();
    strcpy(reinterpret_cast<char *>(pd.data()) + kPdLast, "old");
    std::vector<BYTE> blk(c.bytes, 0);
    put16(blk, 0, c.version);
    strcpy(reinterpret_cast<char *>(blk.data()) + c.userAt, "owner");
    strcpy(reinterpret_cast<char *>(blk.data()) + c.deptAt, "Dept");
    put16(blk, c.countAt, 0x0304);
    put16(blk, 2, 0x7777);  // header fields are not written
    if (c.version == 3) strcpy(reinterpret_cast<char *>(blk.data()) + kBlkLast, "bmV3");
    ASSERT_EQ(setUser(&ctx, blk.data(), 0), DMA_RESULT_OK);
    EXPECT_EQ(text(pd, kPdUserName), "owner");
    EXPECT_EQ(text(pd, kPdDept), "Dept");
    EXPECT_EQ(get32(&pd[kPdCount]) & 0xFFFF, 0x0304u);
    EXPECT_EQ(text(pd, kPdLast), c.lastKept ? "bmV3" : "");
    EXPECT_EQ(get32(&pd[4]) & 0xFFFF, DWORD(VRD_DRIVER_VERSION));
  }

  // What was read is written back unchanged into fresh printer data.
  sampleModel();
  strcpy(reinterpret_cast<char *>(pd.data()) + kPdUserName, "tester");
  strcpy(reinterpret_cast<char *>(pd.data()) + kPdLast, "c2VjcmV0");
  pd[kPdByte] = 5;
  put16(pd, kPdCount, 0x0102);
  std::vector<BYTE> blk(497);
  DWORD size = 497;
  ASSERT_EQ(getUser(&ctx, blk.data(), &size), DMA_RESULT_OK);
  const std::vector<BYTE> saved = pd;
  sampleModel();
  ASSERT_EQ(setUser(&ctx, blk.data(), 0), DMA_RESULT_OK);
  EXPECT_EQ(pd, saved);
}

TEST_F(DmaExport, UserSettingBlocksThatCannotBeTakenChangeNothing) {
  std::vector<BYTE> blk(497, 0);
  const std::vector<BYTE> before = pd;
  for (WORD version : {0, 4, 0xFFFF}) {
    put16(blk, 0, version);
    EXPECT_EQ(setUser(&ctx, blk.data(), 0), DMA_RESULT_FAILED) << version;
  }
  // A string that fills its row without a NUL, after rows that are good.
  put16(blk, 0, 3);
  strcpy(reinterpret_cast<char *>(blk.data()) + kBlkDept, "Dept");
  memset(blk.data() + kBlkLast, 'S', 17);
  EXPECT_EQ(setUser(&ctx, blk.data(), 0), DMA_RESULT_FAILED);
  EXPECT_EQ(pd, before);
  EXPECT_EQ(setUser(&ctx, nullptr, 0), DMA_RESULT_FAILED);
  EXPECT_EQ(setUser(nullptr, blk.data(), 0), DMA_RESULT_FAILED);
}

// Every DmaID that converts names a setting of the layout tables: over whole
// blocks it is read, or sent to the string or font functions.
TEST_F(DmaExport, EveryConvertedDmaIdReachesASetting) {
  int converted = 0;
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    DWORD v = 0;
    int r = getValue(&ctx, WORD(id), &v);
    if (r == DMA_RESULT_NO_FUNCID) continue;
    ++converted;
    EXPECT_TRUE(r == DMA_RESULT_OK || r == DMA_RESULT_IS_STRING || r == DMA_RESULT_IS_FONT)
        << std::hex << id << " gives " << std::dec << r;
  }
  // Each range is covered whole, less 0x0320 and the two pairs past the ranges.
  EXPECT_EQ(converted, 656);
}

// The raw exports are the application build: ANSI blocks, 16-bit size out.
TEST_F(DmaExport, RawAccessIsTheApplicationBuild) {
  WORD type = 0, block = 0;
  WORD size[2] = {0, 0xBEEF};
  DWORD cell = 0;
  EXPECT_EQ(rawGet(0x000E, dm.data(), pd.data(), &type, size, &cell, &block), DMA_OK);
  EXPECT_EQ(cell, 0x02580258u);
  EXPECT_EQ(size[0], 4);
  EXPECT_EQ(size[1], 0xBEEF);
  EXPECT_EQ(rawGet(0x0013, dm.data(), pd.data(), &type, size, &cell, &block), DMA_OK);
  EXPECT_EQ(cell, kFormNameAt);
  EXPECT_EQ(size[0], 3);  // "A4" and its NUL, one byte a character
  DWORD v = 0x012C0258;
  EXPECT_EQ(rawSet(0x000E, dm.data(), pd.data(), DDM_TYPE_DWORD, 4, &v), DMA_OK);
  EXPECT_EQ(get32(&dm[58]) & 0xFFFF, 300u);
  EXPECT_EQ(rawGet(0x3000, dm.data(), pd.data(), &type, size, &cell, &block), DMA_ERR_RANGE);
}

}  // namespace
