// The binding edge and margin as the margin page sets them, printed: the
// page image keeps the margin free on the edge the setting names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"

namespace {

// The page origins of an A4 portrait job of `pages` pages with the settings given.
std::vector<std::pair<int64_t, int64_t>> Origins(const std::string &settings, int pages) {
  std::string script = "document \"Binding\"\npaper a4\n" + settings;
  for (int i = 0; i < pages; ++i) script += "page\n  rect 0 0 600 100 #000000\nend\n";
  std::vector<std::pair<int64_t, int64_t>> out = e2e::PageOrigins(e2e::Print(script));
  EXPECT_EQ(out.size(), size_t(pages));
  out.resize(size_t(pages));
  return out;
}

std::pair<int64_t, int64_t> Origin(const std::string &settings) { return Origins(settings, 1)[0]; }

TEST(BindingMarginJob, TheImageMovesOffTheBindingEdge) {
  const auto plain = Origin("");
  // 20 mm at 600 dots per inch.
  constexpr int64_t kMargin = 472;
  struct Case {
    const char *name, *settings;
    int64_t x, y;  // the origin wanted; -1: as without a binding margin
  } cases[] = {
      {"left edge", "set 267 1\nset 268 200\n", kMargin, -1},
      {"top edge", "set 267 6\nset 268 200\n", -1, kMargin},
      // The crossed code of the left edge (landscape layouts) binds the same side.
      {"left edge, crossed code", "set 267 3\nset 268 200\n", kMargin, -1},
      {"no edge: the margin is not used", "set 267 0\nset 268 200\n", -1, -1},
      {"left edge without a margin", "set 267 1\nset 268 0\n", -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto at = Origin(c.settings);
    EXPECT_NEAR(at.first, c.x < 0 ? plain.first : c.x, 2);
    EXPECT_NEAR(at.second, c.y < 0 ? plain.second : c.y, 2);
  }
}

// On the right and bottom edges the image moves away from the edge by what
// the printer's own margin there lacks of the binding margin (20 mm less the
// 99 pixels of the printable area's offset), keeping its size.
TEST(BindingMarginJob, TheRightAndBottomEdgesMoveTheImageBack) {
  const auto plain = Origin("");
  const auto right = Origin("set 267 2\nset 268 200\n");
  EXPECT_NEAR(right.first, plain.first - (472 - plain.first), 2);
  EXPECT_EQ(right.second, plain.second);
  const auto bottom = Origin("set 267 8\nset 268 200\n");
  EXPECT_EQ(bottom.first, plain.first);
  EXPECT_NEAR(bottom.second, plain.second - (472 - plain.second), 2);
}

// Bound on the long edge, the back of a sheet takes the back margin on the
// other side: left on the front, right on the back.
TEST(BindingMarginJob, TheBackOfADuplexSheetTakesTheBackMarginOnTheOtherSide) {
  const auto plain = Origins("duplex long\n", 2);
  const auto bound = Origins("duplex long\nset 267 1\nset 268 200\nset 269 100\n", 2);
  // 20 and 10 mm at 600 dots per inch.
  EXPECT_NEAR(bound[0].first, 472, 2);
  EXPECT_NEAR(bound[1].first, plain[1].first - (236 - plain[1].first), 2);
  EXPECT_EQ(bound[1].second, plain[1].second);
}

}  // namespace
