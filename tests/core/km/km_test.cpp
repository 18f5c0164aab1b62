// The platform layer: the device heap, engine memory, the log switch, code
// pages and the trace lines.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>

#include <string>
#include <vector>

#include "core/km/kmplat.h"
#include "tests/render/kmfixture.h"
#include "tests/support/hosttest.h"
#include "win/hostengine.h"

namespace {

// Runs the renderer's platform layer on the host engine: heaps and memory blocks, the log switch
// and the trace lines it controls, code page lookups, strings from the driver module and the
// stored printer data. The log switch is global state, set directly or read from a file, so tests
// that turn it on set it back to 0 before they end. The later groups use fixtures because they
// need files or a printer; the first ones call the layer directly.
TEST(KmHeap, BlocksGoWithTheirHeap) {
  size_t live = HostEngLiveBlocks();
  KmHeap *h = HEAPCREATE();
  ASSERT_NE(h, nullptr);
  void *a = HEAPALLOC(h, 10, 0);
  void *b = HEAPALLOC(h, 4000, 0);
  void *c = HEAPALLOC(h, 1, 0);
  ASSERT_TRUE(a && b && c);
  memset(b, 0x55, 4000);
  HEAPFREE(h, b);  // from the middle of the chain
  int stranger = 0;
  HEAPFREE(h, &stranger);  // not the heap's: ignored
  // Three blocks remain: a, c and the one for the heap itself. Destroying the heap must release a
  // and c without separate calls.
  EXPECT_EQ(HostEngLiveBlocks(), live + 3);
  HEAPDESTROY(h);
  EXPECT_EQ(HostEngLiveBlocks(), live);
  EXPECT_EQ(HEAPALLOC(nullptr, 1, 0), nullptr);
}

TEST(KmMemory, ReallocKeepsTheFirstBytesAndZeroesTheRest) {
  auto *m = static_cast<BYTE *>(NTKernel_MAlloc(8));
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[i], 0);
  memcpy(m, "abcdefgh", 8);
  // The caller passes the old size as well as the new one. The call takes over the old block, so
  // only the last pointer is freed. After shrinking to 4 and growing to 16, bytes 4 to 15 must be
  // zero, not the former "efgh".
  auto *small = static_cast<BYTE *>(MEMREALLOC(m, 8, 4));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(memcmp(small, "abcd", 4), 0);
  auto *big = static_cast<BYTE *>(MEMREALLOC(small, 4, 16));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(memcmp(big, "abcd", 4), 0);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(big[i], 0);
  NTKernel_MFree(big);
  EXPECT_EQ(NTKernel_MAlloc(0), nullptr);
}

TEST(KmTrace, LogSwitchMustEndTheText) {
  // The switch takes one to eight hex digits, and the last digit must end the text: even a line
  // end after it gives 0. The key is case sensitive. A malformed switch and one that is off both
  // read as 0.
  struct {
    const char *text;
    DWORD value;
  } cases[] = {
      {"LOG=0x3", 3},           {"x=1\nLOG=0x3", 3},      {"LOG=0x3\n", 0},
      {"LOG=0x123456789", 0},   {"LOG=0x12345678", 0x12345678}, {"LOG=0x", 0},
      {"LOG=0xG", 0},           {"log=0x3", 0},           {"", 0},
  };
  for (auto c : cases) EXPECT_EQ(km_ParseLogSwitch(c.text, strlen(c.text)), c.value) << c.text;
  // The text ends at the first zero byte, whatever the size says.
  const char withZero[] = "LOG=0x1\0garbage";
  // The array size is 16, but parsing stops after the seven characters of LOG=0x1.
  EXPECT_EQ(km_ParseLogSwitch(withZero, sizeof withZero), 1u);
  EXPECT_EQ(km_ParseLogSwitch(nullptr, 4), 0u);
}

// The sink is a plain function pointer without a context argument, so the captured lines have to
// live in a global.
std::vector<std::string> g_lines;
void Sink(const char *line) { g_lines.push_back(line); }

TEST(KmTrace, HookLinesNeedBothBits) {
  HostEngSetDebugSink(Sink);
  g_lines.clear();
  km_SetLogSwitch(1);
  // With bit 0 alone, TraceLine writes but the hook line is suppressed. That is no failure, so the
  // call still returns TRUE; the count of "IN <<" at the end shows that nothing was written.
  EXPECT_TRUE(km_TraceIn(u"DrvStartDoc"));
  EXPECT_TRUE(km_TraceLine(u"free %d", 5));
  km_SetLogSwitch(3);
  EXPECT_TRUE(km_TraceIn(u"DrvStartDoc"));
  EXPECT_TRUE(km_TraceOut(u"DrvEscape RetValue = %ld", -4));
  EXPECT_TRUE(km_TraceOut(u"DrvEnablePDEV RetValue = 0x%08X", 0xABCu));
  // A line of 514 units or more is dropped; '%' in the text is no format.
  EXPECT_FALSE(km_TraceLine(u"%s", std::u16string(514, u'x').c_str()));
  EXPECT_TRUE(km_TraceLine(u"%s", u"100%s"));
  km_SetLogSwitch(0);
  EXPECT_TRUE(km_TraceIn(u"DrvStartDoc"));
  // The sink is removed before the checks, so later trace output cannot reach g_lines.
  HostEngSetDebugSink(nullptr);
  std::string all;
  for (auto &l : g_lines) all += l + "|";
  EXPECT_NE(all.find("free 5"), std::string::npos);
  EXPECT_NE(all.find("IN <<DrvStartDoc"), std::string::npos);
  EXPECT_NE(all.find("OUT>>DrvEscape RetValue = -4"), std::string::npos);
  EXPECT_NE(all.find("OUT>>DrvEnablePDEV RetValue = 0x00000ABC"), std::string::npos);
  EXPECT_NE(all.find("100%s"), std::string::npos);
  EXPECT_EQ(all.find("xxxxxxxxxx"), std::string::npos);
  size_t ins = 0;
  for (size_t at = 0; (at = all.find("IN <<", at)) != std::string::npos; ++at) ++ins;
  EXPECT_EQ(ins, 1u);  // only while both bits were on
}

TEST(KmCodePages, CharsetTableBothWays) {
  // Slot 0 receives the charset and slot 1 the code page; the flag says which of them the first
  // argument is. Charset 128 gives page 932, and page 1361 gives charset 130.
  DWORD out[2] = {};
  EXPECT_TRUE(MyTranslateCharsetInfo(128, out, KM_TCI_SRCCHARSET));
  EXPECT_EQ(out[1], 932u);
  EXPECT_TRUE(MyTranslateCharsetInfo(1361, out, KM_TCI_SRCCODEPAGE));
  EXPECT_EQ(out[0], 130u);
  EXPECT_FALSE(MyTranslateCharsetInfo(77, out, KM_TCI_SRCCHARSET));
  EXPECT_FALSE(MyTranslateCharsetInfo(128, out, 3));
  struct {
    UINT cp;
    BYTE b;
    BOOL lead;
  } leads[] = {{932, 0x81, TRUE}, {932, 0xA1, FALSE}, {932, 0xDE, FALSE}, {932, 0xE0, TRUE}, {932, 0x7F, FALSE},
               {936, 0x81, TRUE}, {936, 0x41, FALSE}, {1252, 0x81, FALSE}};
  // Code page 932 has two lead byte ranges with single-byte katakana between them, so 0x81 and
  // 0xE0 lead while 0xA1 and 0xDE do not. Page 1252 has no lead bytes.
  for (auto c : leads) EXPECT_EQ(MyIsDBCSLeadByteEx(c.cp, c.b), c.lead) << c.cp << " " << int(c.b);
  WCHAR dst[5];
  // The count includes the terminator, so a limit of 5 leaves room for four characters.
  CopyStringW(dst, u"abcdefg", 5);
  EXPECT_EQ(std::u16string(dst), u"abcd");
}

}  // namespace

namespace {

class KmResources : public hosttest::HostTest {};

TEST_F(KmResources, TheDriversOwnStringNamesTheResourceFile) {
  // String 32767 is the sixteenth string of block 2048.
  char unix[4096];
  ASSERT_TRUE(HostPathToUnix(u"C:\\orvukm.so", unix, sizeof unix));
  std::filesystem::copy_file(ORVU_BIN_DIR "/orvukm.so", unix);
  HANDLE m = EngLoadModule(const_cast<LPWSTR>(u"C:\\orvukm.so"));
  ASSERT_NE(m, nullptr);
  WCHAR name[64];
  // The result counts characters without the terminator: orvures.zrs has 11.
  EXPECT_EQ(km_LoadString(m, 32767, name, 64), 11);
  EXPECT_EQ(std::u16string(name), u"orvures.zrs");
  EXPECT_EQ(km_LoadString(m, 32767, name, 4), 3);  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(name), u"orv");
  // A missing string returns 0 and also empties the buffer, which still held "orv" from the call
  // before.
  EXPECT_EQ(km_LoadString(m, 1, name, 64), 0);
  EXPECT_EQ(name[0], 0);
  EngFreeModule(m);
}

}  // namespace

namespace {

class KmSwitchFile : public hosttest::HostTest {
 protected:
  // Each call replaces the whole file. A failed ASSERT here leaves only this helper, and the
  // calling test runs on.
  void Write(const std::string &text) {
    char unix[4096];
    ASSERT_TRUE(HostPathToUnix(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\orvu.cfg", unix, sizeof unix));
    std::filesystem::create_directories(std::filesystem::path(unix).parent_path());
    FILE *f = fopen(unix, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
};

TEST_F(KmSwitchFile, IsReadFromTheSpoolDriverFolder) {
  km_ReadLogSwitch();
  EXPECT_EQ(km_LogSwitch(), 0u);  // no file
  Write("# trace\nLOG=0x3");
  km_ReadLogSwitch();
  EXPECT_EQ(km_LogSwitch(), 3u);
  // The switch was 3 just before, so the 0 shows that a reading without a valid switch resets it
  // instead of keeping the old value.
  Write("LOG=0x3\r\n");
  km_ReadLogSwitch();
  EXPECT_EQ(km_LogSwitch(), 0u);
  km_SetLogSwitch(0);
}

}  // namespace

namespace {

class KmPrinterData : public kmtest::KmTest {};

TEST_F(KmPrinterData, StoredBlockOfTheCurrentVersionIsTakenAsItIs) {
  std::vector<BYTE> defaults(DDM_PRINTERDATA_SIZE, 0);
  ASSERT_EQ(env_WriteDefaults(&p_->model, nullptr, defaults.data(), u"DummyName"), 1);
  // The 0xEE fill makes a byte that km_GetPrinterData failed to write differ from the defaults.
  std::vector<BYTE> got(DDM_PRINTERDATA_SIZE, 0xEE);
  ASSERT_TRUE(km_GetPrinterData(printer_, got.data(), &p_->model));  // nothing stored yet
  EXPECT_EQ(got, defaults);
  std::vector<BYTE> stored = defaults;
  // The version is a little-endian word at offset 4. This makes sure that the block is of the
  // current version before the test expects it back unchanged.
  ASSERT_EQ(stored[4] | stored[5] << 8, VRD_DRIVER_VERSION);
  stored[3000] ^= 0x5A;  // a byte the defaults would not give
  HostSetUser(u"admin", TRUE);
  // Writing needs a second handle opened with full access; the fixture's own handle does the
  // reading.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  // Stored as the user interface stores it: the renderer's own build writes none.
  ASSERT_TRUE(kvSaveChunkedPrinterData(admin, u"PrinterData", stored.data(), DDM_PRINTERDATA_SIZE, SetPrinterDataW));
  ClosePrinter(admin);
  ASSERT_TRUE(km_GetPrinterData(printer_, got.data(), &p_->model));
  EXPECT_EQ(got, stored);
}

// Nothing of the renderer writes printer data, even with the rights to.
TEST_F(KmPrinterData, TheRendererStoresNone) {
  std::vector<BYTE> block(DDM_PRINTERDATA_SIZE, 0);
  ASSERT_EQ(env_WriteDefaults(&p_->model, nullptr, block.data(), u"DummyName"), 1);
  HostSetUser(u"admin", TRUE);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  EXPECT_FALSE(kvSavePrinterDataToRegistry(admin, block.data(), DDM_PRINTERDATA_SIZE, PRNREG_PRINTERDATA));
  DWORD type = 0, needed = 0, size = 0;
  // A FALSE result alone could hide a partial write, so the size value is looked up as well and
  // must be absent.
  EXPECT_NE(GetPrinterDataW(admin, const_cast<LPWSTR>(u"PrinterDataSize"), &type, reinterpret_cast<BYTE *>(&size),
                            sizeof size, &needed),
            DWORD(ERROR_SUCCESS));
  ClosePrinter(admin);
}

}  // namespace
