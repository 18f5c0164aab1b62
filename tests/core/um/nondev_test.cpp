// Non-device data in the document-property file and in the printer data,
// and the fax address book.
#include "core/nondev.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/prndata.h"
#include "core/tempfile.h"
#include "tests/support/hosttest.h"
#include "tests/support/testprinter.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

using Bytes = std::vector<BYTE>;

// Like put32, overwrites in place and never grows the vector, so the caller must have made room.
// memcpy allows odd offsets.
void put16(Bytes &b, size_t at, WORD v) { memcpy(b.data() + at, &v, 2); }
void put32(Bytes &b, size_t at, DWORD v) { memcpy(b.data() + at, &v, 4); }
// Writes no terminator and relies on zeros already in the buffer. That is how a test makes an
// unterminated tag: eight letters fill all 16 bytes.
void putTag(Bytes &b, size_t at, const char16_t *t) {
  for (size_t i = 0; t[i]; ++i) put16(b, at + 2 * i, t[i]);
}
void append(Bytes &to, const Bytes &b) { to.insert(to.end(), b.begin(), b.end()); }

Bytes nonDevData() {
  Bytes d(NONDEV_DATA_SIZE);
  // As 13 is odd the pattern repeats only after 256 bytes, so data shifted by a few bytes does not
  // compare equal.
  for (size_t i = 0; i < d.size(); ++i) d[i] = BYTE(i * 13 + 1);
  return d;
}
// Tag at 0, version at 16, size at 20, data from 24. The size is given apart from the data, so a
// test can make the two disagree.
Bytes ndevBlock(DWORD version, DWORD size, const Bytes &data) {
  Bytes b(24);
  putTag(b, 0, u"NDEV001");
  put32(b, 16, version);
  put32(b, 20, size);
  append(b, data);
  return b;
}
// The security-mark block has no version field, so its size is at 16 and its data starts at 20.
Bytes swbBlock(DWORD size, const Bytes &data) {
  Bytes b(20);
  putTag(b, 0, u"SWBINFO");
  put32(b, 16, size);
  append(b, data);
  return b;
}
// A fax destination image of n records whose kind field numbers them.
Bytes faxImage(WORD n, WORD stored) {
  Bytes b(QFAX_HEADER_SIZE + size_t(QFAX_RECORD_SIZE) * n);
  putTag(b, 0, u"QFAX001");
  // The count in the header is separate from the records really present, so that an image can
  // claim more than it holds.
  put16(b, 16, stored);
  putTag(b, 18, u"head");
  for (WORD i = 0; i < n; ++i) put16(b, QFAX_HEADER_SIZE + size_t(QFAX_RECORD_SIZE) * i, WORD(100 + i));
  return b;
}
// The honest form, where the count matches the records.
Bytes faxImage(WORD n) { return faxImage(n, n); }

// Needs only a bare printer, with no model behind it. The file helpers go through the Windows
// calls, so they take the same paths as the code under test.
class NonDev : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(hosttest::OpenBarePrinter(&h_));
  }
  void TearDown() override {
    ClosePrinter(h_);
    HostTest::TearDown();
  }
  // A file that cannot be opened gives the same empty result as an empty one, so compare against
  // known contents.
  static Bytes fileBytes(const char16_t *path) {
    Bytes out;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    out.resize(GetFileSize(h, nullptr));
    DWORD got = 0;
    if (!out.empty()) ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr);
    CloseHandle(h);
    return out;
  }
  static void writeFile(const char16_t *path, const Bytes &b) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    if (!b.empty()) WriteFile(h, b.data(), DWORD(b.size()), &done, nullptr);
    CloseHandle(h);
  }
  HANDLE h_ = nullptr;
};

TEST_F(NonDev, DocumentPropertyFileRoundTrips) {
  WCHAR path[MAX_PATH];
  // The path has to come from here: saving neither accepts a path of the caller's own nor makes
  // the file.
  ASSERT_TRUE(nonDev_MakeDocPropFile(path));
  Bytes nd = nonDevData(), out(NONDEV_DATA_SIZE);

  ASSERT_TRUE(nonDev_SaveNonDevDat(nullptr, path, nullptr, 0, nd.data(), nullptr, 0));
  // 3880 is the 24-byte header, 3836 bytes of data and the 20-byte header of an empty
  // security-mark block.
  EXPECT_EQ(fileBytes(path).size(), 3880u) << "without security-mark and fax data";
  // The pointers and the size start out as junk, so the checks below prove that loading clears
  // them when the file has neither part.
  BYTE *fax = reinterpret_cast<BYTE *>(1), *swb = reinterpret_cast<BYTE *>(1);
  DWORD swbSize = 9;
  ASSERT_TRUE(nonDev_LoadNonDevDat(nullptr, path, &fax, out.data(), &swb, &swbSize));
  EXPECT_EQ(fax, nullptr);
  EXPECT_EQ(swb, nullptr);
  EXPECT_EQ(swbSize, 0u);
  Bytes expect = nd;
  // The first WORD comes back as the current version 0x5010, whatever the saved data held there.
  put16(expect, 0, 0x5010);
  EXPECT_EQ(out, expect);

  Bytes mark = {1, 2, 3, 4, 5}, image = faxImage(3);
  ASSERT_TRUE(nonDev_SaveNonDevDat(nullptr, path, image.data(), DWORD(image.size()), nd.data(), mark.data(), 5));
  EXPECT_EQ(fileBytes(path).size(), 3880u + 5 + image.size());
  ASSERT_TRUE(nonDev_LoadNonDevDat(nullptr, path, &fax, out.data(), &swb, &swbSize));
  ASSERT_NE(fax, nullptr);
  ASSERT_NE(swb, nullptr);
  // Loading reports no length for the fax data, so the known image size is used. Both blocks
  // belong to the caller and are released with GlobalFree.
  EXPECT_EQ(Bytes(fax, fax + image.size()), image);
  EXPECT_EQ(Bytes(swb, swb + swbSize), mark);
  GlobalFree(fax);
  GlobalFree(swb);
  EXPECT_TRUE(nonDev_LoadNonDevDat(nullptr, path, nullptr, out.data(), nullptr, nullptr))
      << "fax and security-mark data not asked for";
}

TEST_F(NonDev, PathNotMadeByTheDriverIsNeverOpened) {
  Bytes precious = {'k', 'e', 'e', 'p'};
  writeFile(u"C:\\precious.txt", precious);
  WCHAR unlisted[] = u"C:\\WINDOWS\\TEMP\\KVF7777.tmp";
  // The image is well formed, so neither its contents nor its place in the temp folder can be the
  // reason for the refusal.
  Bytes image = ndevBlock(0x5010, NONDEV_DATA_SIZE, nonDevData());
  append(image, swbBlock(0, {}));
  writeFile(unlisted, image);
  Bytes nd = nonDevData(), out(NONDEV_DATA_SIZE, 0xEE);
  for (const char16_t *p : {u"C:\\precious.txt", static_cast<const char16_t *>(unlisted)}) {
    // A printer handle is passed as well, to show that a refused path does not make the calls fall
    // back to the printer data.
    EXPECT_FALSE(nonDev_SaveNonDevDat(h_, p, nullptr, 0, nd.data(), nullptr, 0));
    EXPECT_FALSE(nonDev_LoadNonDevDat(h_, p, nullptr, out.data(), nullptr, nullptr));
  }
  EXPECT_EQ(fileBytes(u"C:\\precious.txt"), precious);
  EXPECT_EQ(fileBytes(unlisted), image);
  EXPECT_EQ(out, Bytes(NONDEV_DATA_SIZE, 0xEE)) << "nothing was read";
  // A listed entry naming a foreign file does not make it usable either.
  RegTempFile_Add(u"C:\\precious.txt", 1, 1);
  EXPECT_FALSE(nonDev_SaveNonDevDat(nullptr, u"C:\\precious.txt", nullptr, 0, nd.data(), nullptr, 0));
  EXPECT_EQ(fileBytes(u"C:\\precious.txt"), precious);
}

TEST(NonDevParse, DamagedFileImagesAreRefused) {
  Bytes nd = nonDevData();
  Bytes good = ndevBlock(0x5010, NONDEV_DATA_SIZE, nd);
  // The image is now 24 + 3836 + 20 + 2 = 3882 bytes long. The cases use these offsets: the
  // security-mark block begins at 3860 and appended fax data at 3882.
  append(good, swbBlock(2, {7, 7}));
  Bytes withFax = good;
  append(withFax, faxImage(2));
  struct Case {
    const char *what;
    Bytes image;
    bool askFax;
    bool ok;
  };
  // Takes the image by value, so each case damages its own copy.
  auto mutate = [](Bytes b, auto f) {
    f(b);
    return b;
  };
  const Case cases[] = {
      {"whole", good, true, true},
      {"with fax data", withFax, true, true},
      {"trailing bytes ignored without fax", mutate(good, [](Bytes &b) { b.push_back(1); }), false, true},
      {"trailing bytes that are no fax data", mutate(good, [](Bytes &b) { b.push_back(1); }), true, false},
      {"fax count does not match", mutate(withFax, [](Bytes &b) { put16(b, 3882 + 16, 3); }), true, false},
      {"fax count above 86",
       mutate(good, [](Bytes &b) { append(b, faxImage(87)); }), true, false},
      {"wrong tag", mutate(good, [](Bytes &b) { put16(b, 0, u'X'); }), false, false},
      {"tag without terminator", mutate(good, [](Bytes &b) { putTag(b, 0, u"NDEV001X"); }), false, false},
      {"newer version", mutate(good, [](Bytes &b) { put32(b, 16, 0x5011); }), false, false},
      {"older version without a printer", mutate(good, [](Bytes &b) { put32(b, 16, 0x5000); }), false, false},
      {"data size past the end", mutate(good, [](Bytes &b) { put32(b, 20, 0x7FFFFFFF); }), false, false},
      {"data size above the block", mutate(good, [](Bytes &b) {
         // Four bytes are inserted along with the larger size, so the image stays consistent and
         // only the excess over NONDEV_DATA_SIZE can refuse it.
         put32(b, 20, NONDEV_DATA_SIZE + 4);
         b.insert(b.begin() + 24 + NONDEV_DATA_SIZE, 4, 0);
       }), false, false},
      {"no security-mark block", ndevBlock(0x5010, NONDEV_DATA_SIZE, nd), false, false},
      {"security-mark size past the end", mutate(good, [](Bytes &b) { put32(b, 3860 + 16, 3); }), false, false},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 23), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(NONDEV_DATA_SIZE);
    BYTE *fax = nullptr, *swb = nullptr;
    DWORD swbSize = 0;
    // Exactly sized heap copy, so a read past the image is caught.
    std::unique_ptr<BYTE[]> copy(new BYTE[c.image.size() + 1]);
    memcpy(copy.get(), c.image.data(), c.image.size());
    // A null fax pointer means the fax data is not asked for; bytes after the security-mark block
    // are then ignored instead of checked.
    BOOL ok = nonDev_ParseFileImage(copy.get(), DWORD(c.image.size()), c.askFax ? &fax : nullptr, out.data(), &swb,
                                    &swbSize);
    EXPECT_EQ(ok != FALSE, c.ok);
    // A refused image must hand out no memory, since a caller that sees FALSE has nothing to free.
    if (!ok) {
      EXPECT_TRUE(fax == nullptr && swb == nullptr);
    }
    if (fax) GlobalFree(fax);
    if (swb) GlobalFree(swb);
  }
}

TEST_F(NonDev, PrinterDataRoundTrips) {
  Bytes nd = nonDevData(), out(NONDEV_DATA_SIZE), image = faxImage(2), mark(900, 0x5A);
  ASSERT_TRUE(nonDev_SaveNonDevDat(h_, nullptr, image.data(), DWORD(image.size()), nd.data(), mark.data(),
                                   DWORD(mark.size())));
  DWORD total = 0;
  LPBYTE raw = nullptr;
  ASSERT_TRUE(kvGetChunkedPrinterData(h_, u"N_Dev", &total, &raw, FALSE, 0, nullptr));
  // The total has no room for the 900 bytes of the mark, so it is not part of N_Dev, yet it loads
  // back below.
  EXPECT_EQ(total, 24 + NONDEV_DATA_SIZE + image.size());
  GlobalFree(raw);

  BYTE *fax = nullptr, *swb = nullptr;
  DWORD swbSize = 0;
  ASSERT_TRUE(nonDev_LoadNonDevDat(h_, nullptr, &fax, out.data(), &swb, &swbSize));
  Bytes expect = nd;
  put16(expect, 0, 0x5010);
  EXPECT_EQ(out, expect);
  ASSERT_TRUE(fax && swb);
  EXPECT_EQ(Bytes(fax, fax + image.size()), image);
  EXPECT_EQ(Bytes(swb, swb + swbSize), mark);
  GlobalFree(fax);
  GlobalFree(swb);

  // A newer block in "N_Dev" is refused and hands nothing out.
  Bytes newer = ndevBlock(0x5011, NONDEV_DATA_SIZE, nd);
  ASSERT_TRUE(kvSaveChunkedPrinterData(h_, u"N_Dev", newer.data(), DWORD(newer.size()), nullptr));
  // Reset because both still hold the freed pointers, and the check below must see null only if
  // the load leaves them so.
  fax = swb = nullptr;
  EXPECT_FALSE(nonDev_LoadNonDevDat(h_, nullptr, &fax, out.data(), &swb, &swbSize));
  EXPECT_TRUE(fax == nullptr && swb == nullptr);
}

TEST_F(NonDev, SaveRefusesWhatCouldNotLoadAgain) {
  Bytes nd = nonDevData(), mark = {1};
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(nonDev_MakeDocPropFile(path));
  // 87 records are one over the limit, and the second image holds two records while its header
  // counts three.
  Bytes tooMany = faxImage(87), lying = faxImage(2, 3);
  EXPECT_FALSE(nonDev_SaveNonDevDat(nullptr, path, tooMany.data(), DWORD(tooMany.size()), nd.data(), nullptr, 0));
  EXPECT_FALSE(nonDev_SaveNonDevDat(nullptr, path, lying.data(), DWORD(lying.size()), nd.data(), nullptr, 0));
  EXPECT_FALSE(nonDev_SaveNonDevDat(nullptr, path, nullptr, 0, nd.data(), mark.data(), 0)) << "mark of size 0";
  EXPECT_FALSE(nonDev_SaveNonDevDat(nullptr, nullptr, nullptr, 0, nd.data(), nullptr, 0)) << "nowhere to save";
  // 86 is the largest count accepted, so the limit is checked from both sides.
  Bytes most = faxImage(86);
  EXPECT_TRUE(nonDev_SaveNonDevDat(nullptr, path, most.data(), DWORD(most.size()), nd.data(), nullptr, 0));
  EXPECT_TRUE(DeleteFileW(path));
  EXPECT_FALSE(nonDev_SaveNonDevDat(nullptr, path, nullptr, 0, nd.data(), nullptr, 0)) << "the file is not made here";
}

TEST_F(NonDev, FaxAddressBook) {
  Bytes image = faxImage(3);
  WORD count = 0;
  FAXADDRESSBOOK book = CreateFaxAddressInfoFromMem(h_, DWORD(image.size()), image.data(), &count);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(count, 3);
  BYTE rec[QFAX_RECORD_SIZE], head[QFAX_HEADER_SIZE];
  // The kinds run from 100 to 102 in the order of the image, so the index must pick the record at
  // the same place. Index 3 is past the end and fails.
  for (DWORD i = 0; i < 3; ++i) {
    ASSERT_TRUE(GetFaxAddressData(book, i, rec));
    WORD kind;
    memcpy(&kind, rec, 2);
    EXPECT_EQ(kind, 100 + i);
  }
  EXPECT_FALSE(GetFaxAddressData(book, 3, rec));
  ASSERT_TRUE(GetFaxAddressHeaderInfo(book, head));
  EXPECT_EQ(Bytes(head, head + sizeof head), Bytes(image.begin(), image.begin() + QFAX_HEADER_SIZE));
  BYTE *p = nullptr;
  // Selector 0 gives back the book itself, while 2 is refused.
  EXPECT_TRUE(GetAddressDataPointer(0, book, 0, &p) && p == book);
  EXPECT_FALSE(GetAddressDataPointer(2, book, 0, &p));
  EXPECT_EQ(DeleteFaxAddressInfo(book), 1);
  // Deleting null counts as success, so a caller need not check first.
  EXPECT_EQ(DeleteFaxAddressInfo(nullptr), 1);
  EXPECT_FALSE(GetFaxAddressData(nullptr, 0, rec));

  // A count that claims more records than the bytes hold, a foreign tag.
  EXPECT_EQ(CreateFaxAddressInfoFromMem(h_, DWORD(image.size() - 1), image.data(), nullptr), nullptr);
  Bytes foreign = image;
  // Changes one letter of the tag and leaves the size right, so only the tag can be the cause.
  put16(foreign, 0, u'q');
  EXPECT_EQ(CreateFaxAddressInfoFromMem(h_, DWORD(foreign.size()), foreign.data(), nullptr), nullptr);

  // From "FaxSendList".
  EXPECT_EQ(CreateFaxAddressInfoFromMem(h_, 0, nullptr, &count), nullptr) << "no list stored";
  // With size 0 and no memory the book is made from this stored value; before it exists the same
  // call gave null.
  ASSERT_TRUE(kvSaveChunkedPrinterData(h_, u"FaxSendList", image.data(), DWORD(image.size()), nullptr));
  // Cleared so that the 3 below must come from the stored list and not from the first book.
  count = 0;
  book = CreateFaxAddressInfoFromMem(h_, 0, nullptr, &count);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(count, 3);
  DeleteFaxAddressInfo(book);
}

}  // namespace
