/*
 * Checks the arithmetic behind an overlay's frame: scaling the font and pen to the device, growing
 * a box around the text, and finding the frame's corners in a given tile. The steps build on each
 * other, as the box sizes go into wml_create_wmc, and GetFramePoint reads the matrix that call
 * fills. The tests share no state.
 */
#include <gtest/gtest.h>

#include "ui/overlay.h"

using namespace orvu::ui;

namespace {

TEST(OverlayFrame, FontAndPenInDeviceUnits) {
  LOGFONTW pt{}, dev{};
  pt.lfHeight = 36;
  pt.lfWidth = 10;
  pt.lfWeight = FW_BOLD;
  ASSERT_EQ(stpMakeLOGFONT(600, &pt, &dev), 1);
  // 36 points at 600 dpi are 36 * 600 / 72 = 300 units, with the sign turned.
  EXPECT_EQ(dev.lfHeight, -300);
  EXPECT_EQ(dev.lfWidth, -83);  // 83.33 rounded
  EXPECT_EQ(dev.lfWeight, FW_BOLD);
  EXPECT_EQ(FramePenWidth(36, 600, FW_BOLD), 21);    // 300 * 0.07
  EXPECT_EQ(FramePenWidth(36, 600, FW_NORMAL), 18);  // 300 * 0.06
}

// A job's font size can be any number: the device size is held within a
// LONG of either sign, never wrapped or overflowed.
TEST(OverlayFrame, FontSizesBeyondALongAreHeldAtItsEnds) {
  struct Case {
    LONG points, device;
  } cases[] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, -INT32_MAX}, {-72, 600}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.points);
    LOGFONTW pt{}, dev{};
    pt.lfHeight = pt.lfWidth = c.points;
    ASSERT_EQ(stpMakeLOGFONT(600, &pt, &dev), 1);
    EXPECT_EQ(dev.lfHeight, c.device);
    EXPECT_EQ(dev.lfWidth, c.device);
  }
}

TEST(OverlayFrame, BoxSizes) {
  float w = 0, h = 0;
  ASSERT_EQ(GetFrameBBoxSize(WML_FRAME_RECT, 100, 50, 4, &w, &h), 1);
  EXPECT_FLOAT_EQ(w, 124);
  EXPECT_FLOAT_EQ(h, 64);
  ASSERT_EQ(GetFrameBBoxSize(WML_FRAME_CIRCLE, 30, 40, 3, &w, &h), 1);
  // The diagonal of 30 by 40 is 50; the pen width of 3 on both sides makes 56.
  EXPECT_FLOAT_EQ(w, 56);
  EXPECT_FLOAT_EQ(h, 56);
  EXPECT_EQ(GetFrameBBoxSize(7, 30, 40, 3, &w, &h), 0);
}

TEST(OverlayFrame, PointsForAPlacementAndBeyondTheTiles) {
  WmlMatrix m;
  ASSERT_EQ(wml_create_wmc(250, 60, 124, 64, 0, WML_FRAME_RECT, 0, &m), 3);  // 3 columns, 1 row
  POINT pts[4];
  ASSERT_EQ(GetFramePoint(&m, WML_FRAME_RECT, {0, 0}, 124, 64, 4, 1, pts), 1);
  // Tile 1 starts at x = 124, and half the pen of 4 moves the corner in by 2.
  EXPECT_EQ(pts[0].x, 126);
  EXPECT_EQ(pts[0].y, 2);
  EXPECT_EQ(pts[2].x, 124 + 2 + 124 - 4);
  EXPECT_EQ(pts[2].y, 2 + 64 - 4);
  // Three tiles have indexes 0 to 2, so 3 gives -1, unlike the 0 for an unknown frame type.
  EXPECT_EQ(GetFramePoint(&m, WML_FRAME_RECT, {0, 0}, 124, 64, 4, 3, pts), -1);
  EXPECT_EQ(GetFramePoint(&m, 9, {0, 0}, 124, 64, 4, 0, pts), 0);

  ASSERT_EQ(wml_create_wmc(500, 500, 56, 56, 45, WML_FRAME_CIRCLE, 0x101, &m), 1);
  ASSERT_EQ(GetFramePoint(&m, WML_FRAME_CIRCLE, {0, 0}, 56, 56, 2, 0, pts), 1);
  EXPECT_EQ(pts[0].x, 1);
  EXPECT_EQ(pts[0].y, 1);
  // A circle gets two opposite corners of its bounding square: 56 less half the pen of 2.
  EXPECT_EQ(pts[1].x, 55);
  EXPECT_EQ(pts[1].y, 55);
}

}  // namespace
