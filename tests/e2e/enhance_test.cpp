// Image enhancement, printed: with the Graphics page's setting on, the
// sample printer's engine stretches the levels of the photographs that
// reach the printer; with it off they arrive as drawn; and when the engine
// cannot be used the job fails instead of printing them plainly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/printed.h"
#include "tools/xlread/printerfile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 300, kHeight = 200;

// The runner's gradient image, alone on a page, as it reached the printer;
// empty when it did not.
std::vector<uint8_t> PrintedImage(const std::string &settings, e2e::Printed *out = nullptr,
                                  const std::string &printjob = "") {
  e2e::Printed r = e2e::Print("document \"Photo\"\n" + settings + "page\n  image 600 600 " + std::to_string(kWidth) +
                                  " " + std::to_string(kHeight) + "\nend\n",
                              "", printjob);
  if (out) *out = r;
  const xlread::PrinterFile f = xlread::ReadPrinterFile(r.job);
  if (r.status != 0 || !f.ok || f.pages.size() != 1 || f.pages[0].images.size() != 1) return {};
  return f.pages[0].images[0].pixels;
}

// What the runner draws, red-green-blue from the top row: blue rises
// across, red falls across, green rises up the page.
std::vector<uint8_t> Drawn() {
  std::vector<uint8_t> px;
  for (int r = 0; r < kHeight; ++r)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t blue = uint8_t(255 * x / (kWidth - 1)), green = uint8_t(255 * (kHeight - 1 - r) / (kHeight - 1));
      px.insert(px.end(), {uint8_t(255 - blue), green, blue});
    }
  return px;
}

size_t Clipped(const std::vector<uint8_t> &px) {
  size_t n = 0;
  for (uint8_t v : px) n += v == 0 || v == 255;
  return n;
}

TEST(ImageEnhancementJob, StretchesThePrintedLevelsAndOffLeavesTheImageAsDrawn) {
  const std::vector<uint8_t> drawn = Drawn();
  e2e::Printed r;
  ASSERT_EQ(PrintedImage("set 0x0123 0\n", &r), drawn) << r.output;
  size_t clippedBefore = Clipped(drawn);
  for (int mode : {1, 2}) {  // Standard, Strong
    SCOPED_TRACE(mode);
    const std::vector<uint8_t> px = PrintedImage("set 0x0123 " + std::to_string(mode) + "\n", &r);
    ASSERT_EQ(px.size(), drawn.size()) << r.output;
    // One mapping of levels for all three channels and every pixel, rising,
    // pushing the levels away from the middle: the ends are clipped to
    // black and white, and more of them in the strong mode.
    std::vector<int> of(256, -1);
    for (size_t i = 0; i < px.size(); ++i) {
      int &m = of[drawn[i]];
      if (m < 0) m = px[i];
      ASSERT_EQ(m, px[i]) << "byte " << i << " drawn as " << int(drawn[i]);
    }
    for (int v = 0, last = -1; v < 256; ++v) {
      if (of[v] < 0) continue;
      EXPECT_GE(of[v], last) << v;
      last = of[v];
      if (v < 128) {
        EXPECT_LE(of[v], v);
      } else if (v > 128) {
        EXPECT_GE(of[v], v);
      }
    }
    EXPECT_NE(px, drawn);
    const size_t clipped = Clipped(px);
    EXPECT_GT(clipped, clippedBefore);
    clippedBefore = clipped;
  }
}

// A build tree of the runner whose sample model folder holds `engine` as
// the image-enhancement module; the rest are links to the build's files.
class BrokenEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char d[] = "/tmp/e2e-engine-XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    dir_ = d;
    const fs::path bin = ORVU_BIN_DIR, models = bin.parent_path() / "samples" / "models";
    const fs::path myBin = dir_ / "build" / "bin", myModels = dir_ / "build" / "samples" / "models";
    fs::create_directories(myBin);
    fs::create_directories(myModels);
    fs::create_directory_symlink(fs::path(ORVU_SOURCE_DIR) / "samples", dir_ / "samples");
    for (const auto &e : fs::directory_iterator(bin))
      if (e.path().filename() != "printjob") fs::create_symlink(e.path(), myBin / e.path().filename());
    // The runner finds the deliverables beside itself: it must be here.
    std::error_code ec;
    fs::create_hard_link(bin / "printjob", myBin / "printjob", ec);
    if (ec) fs::copy_file(bin / "printjob", myBin / "printjob");
    for (const auto &e : fs::directory_iterator(models))
      if (e.path().filename() != "ORVUIE.so") fs::create_symlink(e.path(), myModels / e.path().filename());
    runner_ = (myBin / "printjob").string();
    engine_ = myModels / "ORVUIE.so";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_, engine_;
  std::string runner_;
};

TEST_F(BrokenEngine, AnEngineThatCannotBeUsedFailsTheJobInsteadOfPrintingPlainly) {
  struct Case {
    const char *name;
    fs::path from;  // empty: a file that is no module
  } cases[] = {
      {"no module", {}},
      {"a module without the engine's functions", fs::path(ORVU_BIN_DIR).parent_path() / "samples/models/ORVUZJ.so"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(engine_, ec);
    if (c.from.empty())
      std::ofstream(engine_) << "not a module\n";
    else
      fs::copy_file(c.from, engine_);
    e2e::Printed r;
    // Without enhancement the same installation prints.
    EXPECT_EQ(PrintedImage("set 0x0123 0\n", &r, runner_), Drawn()) << r.output;
    EXPECT_TRUE(PrintedImage("set 0x0123 1\n", &r, runner_).empty());
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("missing"), std::string::npos) << r.output;
    EXPECT_EQ(xlread::ReadPrinterFile(r.job).pages.size(), 0u) << r.output;
  }
}

}  // namespace
