// The binding edge and margin as the margin page sets them, printed: the
// page image keeps the margin free on the edge the setting names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"

namespace {

// The page origin of a one-page A4 portrait job with the settings given.
std::pair<int64_t, int64_t> Origin(const std::string &settings) {
  e2e::Printed r = e2e::Print("document \"Binding\"\npaper a4\n" + settings +
                              "page\n  rect 0 0 600 100 #000000\nend\n");
  EXPECT_EQ(r.status, 0) << r.output;
  xltest::ReadResult ops = e2e::Operators(r.job);
  EXPECT_TRUE(ops.ok) << ops.error;
  for (const xltest::Operator &o : ops.ops)
    if (o.tag == xl::kSetPageOrigin)
      if (const xltest::Attribute *a = o.find(xl::kPageOrigin)) return {a->value.integer(0), a->value.integer(1)};
  ADD_FAILURE() << "no page origin";
  return {0, 0};
}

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

}  // namespace
