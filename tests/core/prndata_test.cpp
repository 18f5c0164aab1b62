// Chunked printer data over a printer of the host spooler.
#include "core/prndata.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "tests/support/testprinter.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// Checks how a block of bytes is spread over several printer data values and put together again. A
// save stores the total under the base name plus "Size" and the content in chunks of up to 768
// bytes, numbered from 1. A read takes the total first and then the chunks it calls for, either
// into memory it allocates, which the caller frees with GlobalFree, or into a caller's buffer of
// stated capacity. Each test gets a freshly opened printer, and Has and Put bypass the chunk code
// so that single values can be inspected or damaged.
class PrnDataTest : public hosttest::HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(hosttest::OpenBarePrinter(&h_));
  }
  void TearDown() override { ClosePrinter(h_); }

  // Asks with no buffer at all: a value that exists answers that more data is needed, so nothing
  // has to be read.
  bool Has(const std::u16string &name) {
    DWORD need = 0;
    return GetPrinterDataW(h_, const_cast<LPWSTR>(name.c_str()), nullptr, nullptr, 0, &need) == ERROR_MORE_DATA;
  }
  DWORD Put(const std::u16string &name, DWORD type, const void *p, DWORD cb) {
    return SetPrinterDataW(h_, const_cast<LPWSTR>(name.c_str()), type, static_cast<LPBYTE>(const_cast<void *>(p)),
                           cb);
  }
  // The first term alone repeats every 256 bytes, which would make every 768-byte chunk identical.
  // Adding i / 256 sets them apart: byte 0 is 0 and byte 768 is 3, so chunks swapped or read twice
  // are noticed.
  static std::vector<BYTE> Block(size_t n) {
    std::vector<BYTE> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = BYTE(i * 7 + i / 256);
    return b;
  }
  HANDLE h_ = nullptr;
};

TEST_F(PrnDataTest, RoundTripsAtChunkEdges) {
  struct Case {
    // The sizes sit on the chunk edges: 768 fills one chunk and 769 leaves one byte for a second.
    // 4472 is 5 * 768 + 632, so six chunks, and the maximum is 99 full chunks.
    DWORD size, chunks, lastChunk;
  } cases[] = {{1, 1, 1}, {768, 1, 768}, {769, 2, 1}, {4472, 6, 632}, {PRNDATA_MAX_BYTES, 99, 768}};
  for (const Case &c : cases) {
    std::vector<BYTE> b = Block(c.size);
    ASSERT_TRUE(kvSavePrinterDataToRegistry(h_, b.data(), c.size, PRNREG_PRINTERDATA)) << c.size;
    std::u16string last = u"PrinterData";
    for (char ch : std::to_string(c.chunks)) last += char16_t(ch);
    // A query without a buffer reports the stored size, which gives the length of the last chunk.
    DWORD need = 0;
    GetPrinterDataW(h_, last.data(), nullptr, nullptr, 0, &need);
    EXPECT_EQ(need, c.lastChunk) << c.size;
    EXPECT_FALSE(Has(u"PrinterData0"));

    DWORD total = 0;
    LPBYTE got = nullptr;
    ASSERT_TRUE(kvGetPrinterDataFromRegistry(h_, &total, PRNREG_PRINTERDATA, &got, FALSE, 0)) << c.size;
    EXPECT_EQ(total, c.size);
    EXPECT_EQ(std::vector<BYTE>(got, got + total), b);
    GlobalFree(got);
  }
  // A shorter block later leaves the longer one's extra chunks; readers
  // take only the chunks the size value counts.
  std::vector<BYTE> small = Block(10);
  ASSERT_TRUE(kvSavePrinterDataToRegistry(h_, small.data(), 10, PRNREG_PRINTERDATA));
  // The 0xEE fill shows where writing stopped: byte 9 is the last of the new block and byte 10
  // must be untouched, although old chunks are still stored.
  std::vector<BYTE> into(4472, 0xEE);
  LPBYTE p = into.data();
  DWORD total = 0;
  ASSERT_TRUE(kvGetPrinterDataFromRegistry(h_, &total, PRNREG_PRINTERDATA, &p, TRUE, DWORD(into.size())));
  EXPECT_EQ(total, 10u);
  EXPECT_EQ(into[9], small[9]);
  EXPECT_EQ(into[10], 0xEE);
}

TEST_F(PrnDataTest, RefusesBadArgumentsAndOversizeBlocksBeforeWriting) {
  std::vector<BYTE> b = Block(PRNDATA_MAX_BYTES + 1);
  EXPECT_FALSE(kvSavePrinterDataToRegistry(h_, b.data(), DWORD(b.size()), PRNREG_FONTSUBTABLE));
  // The size value is absent, so the length was checked before anything was stored.
  EXPECT_FALSE(Has(u"FontSubTableSize"));
  EXPECT_FALSE(kvSavePrinterDataToRegistry(h_, b.data(), 0, PRNREG_FONTSUBTABLE));
  EXPECT_FALSE(kvSavePrinterDataToRegistry(h_, b.data(), 10, PRNREG_KINDS));
  EXPECT_FALSE(kvSavePrinterDataToRegistry(nullptr, b.data(), 10, PRNREG_FONTSUBTABLE));
  DWORD total = 0;
  LPBYTE got = nullptr;
  EXPECT_FALSE(kvGetPrinterDataFromRegistry(h_, &total, PRNREG_KINDS, &got, FALSE, 0));
  EXPECT_FALSE(kvGetPrinterDataFromRegistry(nullptr, &total, PRNREG_PRINTERDATA, &got, FALSE, 0));
  EXPECT_FALSE(kvGetPrinterDataFromRegistry(h_, nullptr, PRNREG_PRINTERDATA, &got, FALSE, 0));
}

TEST_F(PrnDataTest, DamagedStoredValuesFailTheRead) {
  // 2000 bytes make chunks of 768, 768 and 464, so chunk 2 has a neighbour on both sides.
  std::vector<BYTE> b = Block(2000);
  struct Case {
    const char *what;
    // A plain function pointer accepts lambdas without captures, so the running test is passed in
    // as an argument to give them its printer.
    void (*damage)(PrnDataTest *t);
  } cases[] = {
      {"size 0", [](PrnDataTest *t) { DWORD z = 0; t->Put(u"PrinterDataSize", REG_DWORD, &z, 4); }},
      {"size above 99 chunks",
       [](PrnDataTest *t) { DWORD z = PRNDATA_MAX_BYTES + 1; t->Put(u"PrinterDataSize", REG_DWORD, &z, 4); }},
      {"missing middle chunk",
       [](PrnDataTest *t) { DeletePrinterDataW(t->h_, const_cast<LPWSTR>(u"PrinterData2")); }},
      {"chunk longer than its slice",
       [](PrnDataTest *t) { std::vector<BYTE> big(769); t->Put(u"PrinterData1", REG_BINARY, big.data(), 769); }},
      {"no size value", [](PrnDataTest *t) { DeletePrinterDataW(t->h_, const_cast<LPWSTR>(u"PrinterDataSize")); }},
  };
  for (const Case &c : cases) {
    // Saving again at the start of each round repairs the damage done by the previous case.
    ASSERT_TRUE(kvSavePrinterDataToRegistry(h_, b.data(), 2000, PRNREG_PRINTERDATA));
    c.damage(this);
    DWORD total = 77;
    // Any non-null start value will do: a failed read has to set the pointer to null but leave the
    // total at 77.
    LPBYTE got = reinterpret_cast<LPBYTE>(this);
    EXPECT_FALSE(kvGetPrinterDataFromRegistry(h_, &total, PRNREG_PRINTERDATA, &got, FALSE, 0)) << c.what;
    EXPECT_EQ(got, nullptr) << c.what;
    EXPECT_EQ(total, 77u) << c.what;
  }
}

TEST_F(PrnDataTest, CallerBufferIsNeverOverrun) {
  // A stored total above the 4472-byte printer-data block must not be read
  // into a buffer of that size.
  std::vector<BYTE> b = Block(5000);
  ASSERT_TRUE(kvSavePrinterDataToRegistry(h_, b.data(), 5000, PRNREG_PRINTERDATA));
  // The 16 bytes behind the stated capacity are guards. The count below covers the whole buffer,
  // so the refusal has to come before the first chunk is copied, not after 4472 bytes.
  std::vector<BYTE> buf(4472 + 16, 0xAB);
  LPBYTE p = buf.data();
  DWORD total = 0;
  EXPECT_FALSE(kvGetPrinterDataFromRegistry(h_, &total, PRNREG_PRINTERDATA, &p, TRUE, 4472));
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xAB), std::ptrdiff_t(buf.size()));
  std::vector<BYTE> fits(5000);
  p = fits.data();
  // A capacity equal to the stored total is enough.
  ASSERT_TRUE(kvGetPrinterDataFromRegistry(h_, &total, PRNREG_PRINTERDATA, &p, TRUE, 5000));
  EXPECT_EQ(fits, b);
}

TEST_F(PrnDataTest, ChunkedValuesUnderOtherNames) {
  std::vector<BYTE> b = Block(800);
  // Here the caller supplies the base name. 800 bytes are 768 + 32, so two chunks follow the size
  // value.
  ASSERT_TRUE(kvSaveChunkedPrinterData(h_, u"N_Dev", b.data(), 800, nullptr));
  EXPECT_TRUE(Has(u"N_DevSize") && Has(u"N_Dev1") && Has(u"N_Dev2"));
  DWORD total = 0;
  LPBYTE got = nullptr;
  ASSERT_TRUE(kvGetChunkedPrinterData(h_, u"N_Dev", &total, &got, FALSE, 0, nullptr));
  EXPECT_EQ(std::vector<BYTE>(got, got + total), b);
  GlobalFree(got);
}

TEST_F(PrnDataTest, AllocatingQueries) {
  // The result is an allocated block that the caller frees with GlobalFree; a failed query gives
  // null, as for level 3 below.
  LPBYTE p = MyGetPrinter(h_, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W *>(p)->pPortName), u"LPT1:");
  GlobalFree(p);
  EXPECT_EQ(MyGetPrinter(h_, 3), nullptr);
  // The printer's driver was never installed.
  EXPECT_EQ(MyGetPrinterDriver(h_, 3), nullptr);
}

}  // namespace
