// The printer-file reader must refuse what no printer would take, or the
// end-to-end checks built on it would prove nothing.
#include "tools/xlread/printerfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds small PCL XL jobs byte by byte and hands them to ReadPrinterFile, which returns either
// the pages with their unpacked images or an error text. File wraps a stream in its PJL job, and
// the constants and image builders supply the pieces of that stream. One test reads a good job,
// one breaks a single rule per case and one goes through the image compressions.
const std::string kUel = "\x1b%-12345X";

// Takes ints so that values above 0x7F need no cast, and appends them singly so that zero bytes
// stay in the string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// A printer file around the given stream bytes.
std::string File(const std::string &stream) {
  // 57 bytes come before the stream: 9 of exit, 18 of job line and 30 of stream header with its
  // line end. A file cut at 60 therefore keeps three stream bytes and loses the closing exit.
  return kUel + "@PJL JOB NAME=\"t\"\n) HP-PCL XL;2;1;KVQPL2-1.0.0,\n" + stream + kUel + "@PJL EOJ\n" + kUel;
}

const std::string kEndImage = Bytes({0xB2});
const std::string kSession = Bytes({0x41}), kEnd = Bytes({0x42});
// In PCL XL the value comes first, then its attribute, then the operator that uses them: 0xC0 0x02
// is the byte 2, 0xF8 0x25 makes it the media size, 0x43 begins the page.
const std::string kA4Page = Bytes({0xC0, 0x02, 0xF8, 0x25, 0x43}), kEndPage = Bytes({0x44});
// A 1 by 2 image, and a ReadImage of lines 0 and 1 or of line 0 only,
// uncompressed: each row padded to four bytes, or `bytes` in all.
const std::string kImage = Bytes({0xC1, 1, 0, 0xF8, 0x6C, 0xC1, 2, 0, 0xF8, 0x6B, 0xB0});
std::string Read(int lines, int bytes = -1) {
  // Two lines give 8 bytes, a pixel and three pad bytes per row. The counts are written into
  // single bytes, so neither may exceed 255.
  if (bytes < 0) bytes = 4 * lines;
  return Bytes({0xC1, 0, 0, 0xF8, 0x6D, 0xC1, lines, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB1, 0xFB, bytes}) +
         std::string(size_t(bytes), '\x7f');
}

// An 8-bit indexed image of 5 by 2 pixels (rows of 5 bytes, padded to 8)
// with one ReadImage of both lines in the given CompressMode.
std::string PackedImage(int mode, const std::string &data) {
  // Unlike Read, this closes the image itself. The data length is a single byte here too, so data
  // must stay below 256 bytes.
  return Bytes({0xC0, 1, 0xF8, 0x64, 0xC0, 2, 0xF8, 0x62, 0xC1, 5, 0, 0xF8, 0x6C, 0xC1, 2, 0, 0xF8, 0x6B, 0xB0,
                0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 2, 0, 0xF8, 0x63, 0xC0, mode, 0xF8, 0x65, 0xB1, 0xFB,
                int(data.size())}) +
         data + kEndImage;
}

TEST(PrinterFile, ReadsAWholeJob) {
  xlread::PrinterFile f =
      xlread::ReadPrinterFile(File(kSession + kA4Page + kImage + Read(2) + kEndImage + kEndPage + kEnd));
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.pages.size(), 1u);
  EXPECT_EQ(f.pages[0].mediaSize, 2);
  ASSERT_EQ(f.pages[0].images.size(), 1u);
  EXPECT_EQ(f.pages[0].images[0].height, 2);
  // Of the 8 bytes sent, only the first of each row's four is kept.
  EXPECT_EQ(f.pages[0].images[0].pixels, std::vector<uint8_t>(2, 0x7f)) << "two rows of one byte, unpadded";
  EXPECT_EQ(f.pages[0].images[0].colorSpace, 2) << "a page starts in RGB";
  EXPECT_EQ(f.streamHeader, ") HP-PCL XL;2;1;KVQPL2-1.0.0,");
}

// Each job is well formed but for one fault, and the error text is compared as well, so that a job
// refused for another reason doesn't pass.
TEST(PrinterFile, RefusesWhatNoPrinterTakes) {
  const std::string page = kA4Page + kEndPage;
  struct Case {
    const char *what;
    std::string file;
    const char *error;
  } cases[] = {
      {"no exit first", File(kSession + page + kEnd).substr(1), "universal exit"},
      {"no stream header", kUel + "@PJL\n" + kSession + kEnd + kUel, "stream header"},
      {"no exit after the stream", File(kSession + page + kEnd).substr(0, 60), "universal exit after"},
      {"malformed tokens", File(kSession + Bytes({0x20}) + kEnd), "malformed"},
      {"a page left open", File(kSession + kA4Page + kEnd), "EndSession inside a page"},
      {"a page in a page", File(kSession + kA4Page + kA4Page + kEndPage + kEndPage + kEnd), "BeginPage inside"},
      {"an end without a page", File(kSession + kEndPage + kEnd), "EndPage without"},
      {"a model's own paper code", File(kSession + Bytes({0xC0, 81, 0xF8, 0x25, 0x43}) + kEndPage + kEnd),
       "no PCL XL media size"},
      {"a page without size", File(kSession + Bytes({0x43}) + kEndPage + kEnd), "without a media size"},
      {"a short image", File(kSession + kA4Page + kImage + Read(1) + kEndImage + kEndPage + kEnd), "ends after 1"},
      {"rows without their bytes", File(kSession + kA4Page + kImage + Read(2, 2) + kEndImage + kEndPage + kEnd),
       "do not fill its rows"},
      // Two bytes of delta rows would stand for 4 GB of pixels.
      {"an image too large to unpack",
       File(kSession + kA4Page + Bytes({0xC1, 0xFF, 0xFF, 0xF8, 0x6C, 0xC1, 0xFF, 0xFF, 0xF8, 0x6B, 0xB0}) +
            Bytes({0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 0xFF, 0xFF, 0xF8, 0x63, 0xC0, 3, 0xF8, 0x65, 0xB1, 0xFB, 2, 0, 0}) +
            kEndImage + kEndPage + kEnd),
       "too large to unpack"},
      {"drawing inside an image", File(kSession + kA4Page + kImage + Bytes({0x85}) + kEndImage + kEndPage + kEnd),
       "inside an image"},
      {"a control record", File(kSession + Bytes({0xC0, 0x80, 0xF8, 0xFF, 0xFF}) + kEnd), "control record"},
      {"drawing before the session", File(kA4Page + kEndPage + kSession + kEnd), "before BeginSession"},
      {"no end of session", File(kSession + page), "no EndSession"},
      {"an operator without a name", File(kSession + Bytes({0x4A}) + kEnd), "operator 0x4A outside a page"},
  };
  for (const Case &c : cases) {
    xlread::PrinterFile f = xlread::ReadPrinterFile(c.file);
    EXPECT_FALSE(f.ok) << c.what;
    EXPECT_NE(f.error.find(c.error), std::string::npos) << c.what << ": " << f.error;
  }
}

TEST(PrinterFile, UnpacksImagesAsThePrinterDoes) {
  // The second row differs from the first only at offset 3, where 9 replaces 2, so a delta row can
  // express it with one byte.
  const std::string rows = Bytes({1, 2, 2, 2, 3, 1, 2, 2, 9, 3});  // two rows of 5
  struct Case {
    const char *what;
    int mode;
    // In run-length data a control byte up to 0x7F announces that many literals plus one, and a
    // higher one a run: 0xFE repeats the next byte three times, 0x82 127 times, far past the 16
    // padded bytes. A delta row starts with its two-byte length; in its command byte the top three
    // bits hold the count less one and the low five the offset, so 0x80 is five bytes at 0 and
    // 0x05 one byte past a row of five.
    std::string data;
    bool ok;
  } cases[] = {
      {"unpacked, padded to 4", 0, Bytes({1, 2, 2, 2, 3, 0, 0, 0, 1, 2, 2, 9, 3, 0, 0, 0}), true},
      {"unpacked without its pad", 0, rows, false},
      // literal 1, run of three 2s, literal 3, the pad as a run; twice.
      {"run-length", 1, Bytes({0, 1, 0xFE, 2, 0, 3, 0xFE, 0, 0, 1, 0xFF, 2, 1, 9, 3, 0xFE, 0}), true},
      {"run-length past its rows", 1, Bytes({0x82, 0}), false},
      {"run-length cut short", 1, Bytes({4, 1, 2}), false},
      // row 1: five bytes at offset 0; row 2: one byte at offset 3.
      {"delta row", 3, Bytes({6, 0, 0x80, 1, 2, 2, 2, 3, 2, 0, 0x03, 9}), true},
      {"delta row past the row's end", 3, Bytes({6, 0, 0x80, 1, 2, 2, 2, 3, 2, 0, 0x05, 9}), false},
      {"delta row count past the data", 3, Bytes({6, 0, 0x80, 1, 2, 2, 2, 3, 9, 0}), false},
      {"a compression the printer lacks", 9, rows, false},
  };
  for (const Case &c : cases) {
    xlread::PrinterFile f = xlread::ReadPrinterFile(File(kSession + kA4Page + PackedImage(c.mode, c.data) + kEndPage + kEnd));
    // Must be an ASSERT: the lines below index pages[0], which a refused file need not have.
    ASSERT_EQ(f.ok, c.ok) << c.what << ": " << f.error;
    if (!c.ok) continue;
    ASSERT_EQ(f.pages[0].images.size(), 1u) << c.what;
    EXPECT_EQ(f.pages[0].images[0].pixels, std::vector<uint8_t>(rows.begin(), rows.end())) << c.what;
  }
}

}  // namespace
