/*
 * Checks the job information table and its binary image, then the growing byte buffer. An image is
 * a 16-byte header of signature, version, record count and body length, followed by records of id,
 * kind, length and data. Tables are written out and applied to fresh ones to show that values
 * survive, while hand-built images test how damage is handled. A broken structure refuses the
 * whole image, but a single unusable record is skipped and the rest still apply.
 */
#include "jobinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kvps {
namespace {

// Sizes the buffer from SerializedSize and expects Serialize to fill exactly that much, so both
// calls have to agree in each test that uses it.
std::vector<BYTE> Image(const JobInfoTable &t) {
  std::vector<BYTE> img(t.SerializedSize());
  EXPECT_EQ(t.Serialize(img.data(), img.size()), img.size());
  return img;
}

// Copies the bytes because an offset into an image need not be aligned for a 32-bit read.
uint32_t Rd32(const std::vector<BYTE> &b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

void Put32(std::vector<BYTE> &b, uint32_t v) {
  BYTE x[4];
  std::memcpy(x, &v, 4);
  b.insert(b.end(), x, x + 4);
}

// An image from raw records {id, kind, data}.
std::vector<BYTE> RawImage(std::initializer_list<std::tuple<uint32_t, uint32_t, std::string>> recs, uint32_t version = 1) {
  // The body is built first because the header has to carry its length.
  std::vector<BYTE> body;
  for (const auto &[id, kind, data] : recs) {
    Put32(body, id);
    Put32(body, kind);
    // The length counts the data only, not the 12 bytes before it: a record with 4 bytes of data
    // takes 16 in the image.
    Put32(body, uint32_t(data.size()));
    body.insert(body.end(), data.begin(), data.end());
  }
  std::vector<BYTE> img;
  Put32(img, kJobInfoSignature);
  Put32(img, version);
  Put32(img, uint32_t(recs.size()));
  Put32(img, uint32_t(body.size()));
  img.insert(img.end(), body.begin(), body.end());
  return img;
}

TEST(JobInfoTable, DefaultTableSerialisesItsThreeDefaults) {
  JobInfoTable t;
  std::vector<BYTE> img = Image(t);
  // 16 for the header, two records of 24 and one of 548 make 612 bytes. The records therefore
  // start at 16, 40 and 64, and the body length in the header is 596.
  ASSERT_EQ(img.size(), 16u + (12 + 12) + (12 + 12) + (12 + 536));
  EXPECT_EQ(std::memcmp(img.data(), "IJvK", 4), 0);  // the constant's bytes, reversed
  EXPECT_EQ(Rd32(img, 4), 1u);
  EXPECT_EQ(Rd32(img, 8), 3u);
  EXPECT_EQ(Rd32(img, 12), img.size() - 16);
  EXPECT_EQ(Rd32(img, 16), 3u);  // items in id order: 3, 5, 15
  EXPECT_EQ(Rd32(img, 16 + 24), 5u);
  EXPECT_EQ(Rd32(img, 16 + 48), 15u);
  // A buffer one byte short gives 0, the result for failure.
  EXPECT_EQ(t.Serialize(img.data(), img.size() - 1), 0u);
}

TEST(JobInfoTable, RoundTripThroughTheImage) {
  JobInfoTable a;
  ASSERT_TRUE(a.Set32(kJobId, 0x12345678));
  ASSERT_TRUE(a.Set16(kPagesPerSide, 4));
  ASSERT_TRUE(a.SetTextA(kDocumentName, "report.ps"));
  ASSERT_TRUE(a.SetTextA(kSecurePIN, "1234"));
  // A setter of the wrong kind is refused and must leave the item alone, which the job id read
  // back below confirms.
  EXPECT_FALSE(a.Set16(kJobId, 1));  // wrong kind
  EXPECT_FALSE(a.SetTextA(kJobId, "x"));
  std::vector<BYTE> img = Image(a);
  JobInfoTable b;
  ASSERT_TRUE(b.ApplyImage(img.data(), img.size()));
  EXPECT_EQ(b.Get32(kJobId), 0x12345678u);
  EXPECT_EQ(b.Get16(kPagesPerSide), 4);
  EXPECT_STREQ(b.GetText(kDocumentName), "report.ps");
  EXPECT_STREQ(b.GetText(kSecurePIN), "1234");
  EXPECT_STREQ(b.GetText(kPrinterName), "");
}

TEST(JobInfoTable, OverlongTextLeavesTheItem) {
  JobInfoTable t;
  ASSERT_TRUE(t.SetTextA(kDocumentName, "keep"));
  std::string name(261, 'n');  // 261 bytes + NUL > 261
  // The text is dropped, yet the call returns true, so the result does not tell a caller that the
  // old value stayed.
  EXPECT_TRUE(t.SetTextA(kDocumentName, name.c_str()));
  EXPECT_STREQ(t.GetText(kDocumentName), "keep");
  name.pop_back();  // 260 + NUL fits
  t.SetTextA(kDocumentName, name.c_str());
  EXPECT_EQ(std::strlen(t.GetText(kDocumentName)), 260u);
}

TEST(JobInfoTable, ImagesAreCheckedBeforeAnythingChanges) {
  // One image and what a fresh table must hold after it. Two texts are compared so that a case can
  // show a bad record passed over and the next one applied.
  struct Case {
    const char *what;
    std::vector<BYTE> img;
    bool accepted;
    const char *printer;  // item 4 afterwards
    const char *port;     // item 6 afterwards
  };
  std::string tooLong(40, 'p');  // printer name holds 33
  // The length is given to std::string because a bare literal would stop at its first NUL and lose
  // the terminator the record needs.
  std::vector<BYTE> truncated = RawImage({{4, 4, std::string("lp1\0", 4)}});
  truncated.resize(truncated.size() - 2);
  std::vector<BYTE> lying = RawImage({{4, 4, std::string("lp1\0", 4)}});
  // Offset 24 is the low byte of the first record's length: 16 for the header, then 4 each for id
  // and kind. The length goes from 4 to 255 while only 4 data bytes follow.
  lying[20 + 4] = 0xFF;  // the record's length runs past the image
  Case cases[] = {
      {"version 2", RawImage({{4, 4, std::string("lp1\0", 4)}}, 2), false, "", ""},
      {"too long skipped, next applied",
       RawImage({{4, 4, tooLong + '\0'}, {6, 4, std::string("USB001\0", 7)}}), true, "", "USB001"},
      {"unknown id and wrong kind skipped",
       RawImage({{20, 4, std::string("x\0", 2)}, {4, 2, "abcd"}, {6, 4, std::string("LPT1\0", 5)}}), true, "", "LPT1"},
      {"unterminated text skipped", RawImage({{4, 4, "abc"}, {6, 4, std::string("COM1\0", 5)}}), true, "", "COM1"},
      {"truncated image", truncated, false, "", ""},
      {"record length past the end", lying, false, "", ""},
  };
  // A new table for each case keeps an accepted image from supplying the texts expected of the
  // next.
  for (auto &c : cases) {
    JobInfoTable t;
    EXPECT_EQ(t.ApplyImage(c.img.data(), c.img.size()), c.accepted) << c.what;
    EXPECT_STREQ(t.GetText(kPrinterName), c.printer) << c.what;
    EXPECT_STREQ(t.GetText(kPortName), c.port) << c.what;
  }
  JobInfoTable t;
  EXPECT_FALSE(t.ApplyImage(nullptr, 16));
}

TEST(ByteBuffer, GrowsByDoublingFromItsFirstCapacity) {
  ByteBuffer b(8);
  // Null data and a zero length are both refused, and neither may trigger the first allocation.
  EXPECT_FALSE(b.Append(nullptr, 3));
  EXPECT_FALSE(b.Append("x", 0));
  EXPECT_EQ(b.Data(), nullptr);  // nothing until the first append
  ASSERT_TRUE(b.Append("abcdef", 6));
  EXPECT_EQ(b.Capacity(), 8u);
  // 6 + 14 = 20 bytes do not fit in 8, nor in 16, so the capacity doubles twice, to 32.
  ASSERT_TRUE(b.Append("ghijklmnopqrst", 14));
  EXPECT_EQ(b.Capacity(), 32u);
  EXPECT_EQ(b.Size(), 20u);
  EXPECT_EQ(std::memcmp(b.Data(), "abcdefghijklmnopqrst", 20), 0);
}

}  // namespace
}  // namespace kvps
