// The displayed form of the settings the pages' edits scale, which the
// change path's range message shows too.
#include <gtest/gtest.h>

#include "ui/const/cnst.h"

namespace {

TEST(UiText, DisplayedValueConversions) {
  struct Case {
    int dir;
    WORD id;
    LONG in;
    int known;
    LONG out;
  } cases[] = {
      {2, 393, 256, 1, -3}, {2, 393, 257, 1, -2}, {2, 393, 255, 1, -4}, {1, 393, -3, 1, 256},
      {1, 393, -4, 1, 128}, {1, 392, 0, 1, 8},    {1, 268, 12, 1, 120}, {2, 268, 125, 1, 12},
      {2, 500, 77, 0, 77},
  };
  for (const Case &c : cases) {
    LONG out = 0;
    EXPECT_EQ(uiCalcSetData(c.dir, c.id, 0, c.in, &out), c.known) << c.id << " " << c.in;
    EXPECT_EQ(out, c.out) << c.id << " " << c.in;
  }
}

}  // namespace
