/*
 * Checks how a box is laid out over an area, either repeated as tiles or set once at a coded
 * position, with and without a turn. Each test has wml_create_wmc fill a WmlMatrix and looks at
 * its return value, the number of boxes or -1, and at the steps and offsets left in it. The last
 * two tests pass that matrix on to wml_transPos, which maps a point of the box to its place on the
 * area.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/overlay.h"

using namespace orvu::ui;

namespace {

struct TileCase {
  float areaW, areaH;
  int columns, rows, count;
};

TEST(OverlayPlacement, TilesCoverTheAreaWithoutAnExtraColumn) {
  // Part of a tile counts as a whole one: 4.96 widths need 5 columns and 23.4 heights need 24
  // rows.
  const TileCase cases[] = {
      {4.96f * 100, 23.4f * 40, 5, 24, 120},
      {500, 40 * 3, 5, 3, 15},  // exactly 5 box widths: 5, not 6
      {0, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    WmlMatrix m;
    EXPECT_EQ(wml_create_wmc(c.areaW, c.areaH, 100, 40, 0, WML_FRAME_NONE, 0, &m), c.count) << c.areaW;
    EXPECT_EQ(m.columns, c.columns);
    EXPECT_EQ(m.rows, c.rows);
    EXPECT_FLOAT_EQ(m.stepX, 100);
    EXPECT_FLOAT_EQ(m.stepY, 40);
  }
}

TEST(OverlayPlacement, EmptyBoxOrNullMatrixFails) {
  WmlMatrix m;
  EXPECT_EQ(wml_create_wmc(100, 100, 10, 10, 0, 0, 0x202, nullptr), -1);
  EXPECT_EQ(wml_create_wmc(100, 100, 0, 0, 0, 0, 0, &m), -1);
  EXPECT_EQ(wml_create_wmc(1e9f, 1e9f, 1, 1, 0, 0, 0, &m), -1);
  // A 600-dpi A3 sheet: a quarter-inch box tiles it; a box of a few pixels
  // would tile it over a million times.
  EXPECT_EQ(wml_create_wmc(7016, 9921, 150, 150, 0, 0, 0, &m), 47 * 67);
  EXPECT_EQ(wml_create_wmc(7016, 9921, 6, 6, 0, 0, 0, &m), -1);
}

TEST(OverlayPlacement, NegativeAngleShiftsByTheTurnedHeight) {
  WmlMatrix m;
  ASSERT_EQ(wml_create_wmc(1000, 1000, 100, 40, -30, WML_FRAME_NONE, 0x101, &m), 1);
  // The shift is the sine of 30 degrees times the height: 0.5 * 40 = 20.
  EXPECT_NEAR(m.tx, 0.5 * 40, 1e-3);
  EXPECT_FLOAT_EQ(m.ty, 0);
  EXPECT_NEAR(m.m1, -0.5, 1e-6);
  EXPECT_NEAR(m.m2, 0.5, 1e-6);
  // Positive angle: the box is lifted by its turned width.
  ASSERT_EQ(wml_create_wmc(1000, 1000, 100, 40, 30, WML_FRAME_NONE, 0x101, &m), 1);
  EXPECT_FLOAT_EQ(m.tx, 0);
  EXPECT_NEAR(m.ty, 50, 1e-3);
}

TEST(OverlayPlacement, SinglePlacementPositions) {
  struct Case {
    // The high byte places the box across and the low byte down, with 1 for the start, 2 the
    // middle and 3 the end: 0x202 gives (1000 - 100) / 2 = 450 and (1000 - 40) / 2 = 480.
    uint16_t code;
    float tx, ty;
  } cases[] = {
      {0x101, 0, 0}, {0x202, 450, 480}, {0x303, 900, 960}, {0x103, 0, 960}, {0x501, 0, 0},
  };
  for (const auto &c : cases) {
    WmlMatrix m;
    ASSERT_EQ(wml_create_wmc(1000, 1000, 100, 40, 0, WML_FRAME_RECT, c.code, &m), 1);
    EXPECT_FLOAT_EQ(m.tx, c.tx) << std::hex << c.code;
    EXPECT_FLOAT_EQ(m.ty, c.ty) << std::hex << c.code;
    EXPECT_EQ(m.columns, 0);
  }
}

TEST(OverlayPlacement, CircleTurnsAboutTheBoxCentre) {
  WmlMatrix m;
  ASSERT_EQ(wml_create_wmc(1000, 1000, 100, 100, 90, WML_FRAME_CIRCLE, 0x101, &m), 1);
  WmlPoint centre{50, 50}, out;
  ASSERT_EQ(wml_transPos(&m, &centre, 0, &out), 0);
  EXPECT_NEAR(out.x, 50, 1e-3);
  EXPECT_NEAR(out.y, 50, 1e-3);
}

TEST(OverlayPlacement, TransformStepsThroughTilesAndRejectsIndexBeyond) {
  WmlMatrix m;
  ASSERT_EQ(wml_create_wmc(300, 80, 100, 40, 0, WML_FRAME_NONE, 0, &m), 6);
  WmlPoint p{5, 7}, out;
  // Tiles are numbered along the rows: with 3 columns, index 4 is the second tile of the second
  // row, one step right and one down.
  ASSERT_EQ(wml_transPos(&m, &p, 4, &out), 0);
  EXPECT_FLOAT_EQ(out.x, 5 + 100);
  EXPECT_FLOAT_EQ(out.y, 7 + 40);
  EXPECT_EQ(wml_transPos(&m, &p, 6, &out), -1);
  EXPECT_EQ(wml_transPos(&m, &p, -1, &out), -1);
  EXPECT_EQ(wml_transPos(nullptr, &p, 0, &out), -1);
  EXPECT_EQ(wml_transPos(&m, nullptr, 0, &out), -1);
}

}  // namespace
