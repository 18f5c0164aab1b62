// How images reach the printer: packed as the image compression setting
// asks, and unpacked by the printer to the very pixels that go unpacked.
#include <gtest/gtest.h>

#include <string>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"
#include "tools/xlread/printerfile.h"

namespace {

struct Printout {
  xlread::PrinterFile file;
  size_t bytes = 0;
};

// The file's size less the digits of the renderer's timing comments
// ("[12ms]EndPage ..."), which grow with the machine's load: two jobs of
// the same pages then compare by what they print.
size_t StableSize(const std::string &job) {
  size_t n = job.size();
  for (size_t i = 0; i < job.size(); ++i) {
    if (job[i] != '[') continue;
    size_t j = i + 1;
    while (j < job.size() && job[j] >= '0' && job[j] <= '9') ++j;
    if (j > i + 1 && j + 2 < job.size() && job[j] == 'm' && job[j + 1] == 's' && job[j + 2] == ']') n -= j - i - 1;
  }
  return n;
}

// One page of the runner's images: each row of a gradient differs from
// the last; a 1-bit checkerboard repeats its rows; a wide 8-bit ramp has
// runs of equal pixels along its rows.
Printout PrintImages(const std::string &setup, const std::string &images) {
  e2e::Printed r = e2e::Print("document \"Images\"\n" + setup + "page\n" + images + "end\n");
  EXPECT_EQ(r.status, 0) << r.output;
  Printout p{xlread::ReadPrinterFile(r.job), StableSize(r.job)};
  EXPECT_TRUE(p.file.ok) << p.file.error;
  return p;
}

TEST(ImagePacking, EachSettingPacksAsItSaysAndLosslessKeepsThePixels) {
  // The mixed job's image, and the checkerboard.
  const std::string images = "  image 600 600 300 300\n  image 1200 600 120 80 bits 1\n";
  const Printout raw = PrintImages("set 0x014A 0\n", images);
  ASSERT_EQ(raw.file.pages.size(), 1u);
  ASSERT_EQ(raw.file.pages[0].images.size(), 2u);
  const xlread::Image &gradient = raw.file.pages[0].images[0];
  ASSERT_EQ(gradient.compression, xl::eNoCompression);
  ASSERT_EQ(gradient.pixels.size(), 300u * 300u * 3u);

  struct Case {
    const char *setup;
    int gradientMode, checkerMode;  // CompressMode of each image
  } cases[] = {
      {"", xl::eDeltaRowCompression, xl::eDeltaRowCompression},  // the sample's default: lossless
      {"set 0x014A 1\n", xl::eDeltaRowCompression, xl::eDeltaRowCompression},
      {"set 0x014A 2\n", xl::eJPEGCompression, xl::eNoCompression},  // no JPEG for 1 bit, and nothing else
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setup);
    const Printout p = PrintImages(c.setup, images);
    ASSERT_EQ(p.file.pages.size(), 1u);
    ASSERT_EQ(p.file.pages[0].images.size(), 2u);
    const xlread::Image &g = p.file.pages[0].images[0], &checker = p.file.pages[0].images[1];
    EXPECT_EQ(g.compression, c.gradientMode);
    EXPECT_EQ(checker.compression, c.checkerMode);
    EXPECT_LT(p.bytes, raw.bytes * 9 / 10) << "packing saves a tenth of the file at least";
    if (!g.jpeg) {
      EXPECT_EQ(g.pixels, gradient.pixels);
    }
    EXPECT_EQ(checker.pixels, raw.file.pages[0].images[1].pixels);
  }
}

// A gray page's images go run-length coded where that is shorter, and as
// they are where it is not: a wide ramp has runs along its rows; a ramp one
// level a pixel pair codes a run of two for every two bytes, and the pad
// besides, which is larger than the rows. Either way the printer unpacks
// the very pixels, and the file is never larger than unpacked.
TEST(ImagePacking, AGrayPageRunLengthCodesItsImagesWhereShorterToTheSamePixels) {
  struct Case {
    const char *image;
    size_t width;
    int mode;
  } cases[] = {
      {"  image 300 1200 2000 16 bits 8\n", 2000, xl::eRLECompression},
      {"  image 300 1200 255 16 bits 8\n", 255, xl::eNoCompression},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.image);
    const Printout raw = PrintImages("color off\nset 0x014A 0\n", c.image);
    const Printout packed = PrintImages("color off\n", c.image);
    ASSERT_EQ(raw.file.pages.size(), 1u);
    ASSERT_EQ(packed.file.pages.size(), 1u);
    ASSERT_EQ(packed.file.pages[0].images.size(), raw.file.pages[0].images.size());
    ASSERT_FALSE(raw.file.pages[0].images.empty());
    for (size_t i = 0; i < raw.file.pages[0].images.size(); ++i) {
      const xlread::Image &a = raw.file.pages[0].images[i], &b = packed.file.pages[0].images[i];
      EXPECT_EQ(a.compression, xl::eNoCompression);
      EXPECT_EQ(b.compression, c.mode) << "image " << i;
      EXPECT_EQ(a.pixels.size(), c.width * 16u);
      EXPECT_EQ(a.pixels, b.pixels) << "image " << i;
    }
    EXPECT_LE(packed.bytes, raw.bytes);
  }
}

}  // namespace
