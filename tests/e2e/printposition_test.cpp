// The print position as the print-position page sets it, printed: an
// adjustment moves every page by its offsets, and offsets without the
// adjustment move nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"

namespace {

// The page origins of a one-page job with the settings given.
std::vector<std::pair<int64_t, int64_t>> Origins(const std::string &settings) {
  return e2e::PageOrigins(
      e2e::Print("document \"Position\"\n" + settings + "page\n  text 300 400 200 #000000 \"Here\"\nend\n"));
}

TEST(PrintPositionJob, AnAdjustmentMovesThePageByItsOffsets) {
  const auto plain = Origins("");
  ASSERT_FALSE(plain.empty());
  struct Case {
    const char *name, *settings;
    int64_t dx, dy;  // device pixels at 600 dots per inch
  } cases[] = {
      // 10 mm right, and a vertical offset of -5 mm: 5 mm down (a positive
      // one moves the page up): 236 and 118 pixels.
      {"adjusted", "set 459 1\nset 460 100\nset 461 -50\n", 236, 118},
      {"offsets without the adjustment", "set 459 0\nset 460 100\nset 461 -50\n", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto moved = Origins(c.settings);
    ASSERT_EQ(moved.size(), plain.size());
    EXPECT_NEAR(moved[0].first - plain[0].first, c.dx, 2);
    EXPECT_NEAR(moved[0].second - plain[0].second, c.dy, 2);
  }
}

}  // namespace
