// Translation between binding-edge codes and margin or position codes.
#include <gtest/gtest.h>

#include "transedge.h"

namespace {

// Checks the TransEdge functions by reducing each call to one comparable value. The helpers pack
// their arguments into a TRANSEDGE_RECORD, call the translation and return its output, or 0xEEEE
// when the call returns non-zero. The tests use them for fixed cases and for round trips, where a
// translated code must come back unchanged. The last test runs the table search directly over a
// small table of its own.
constexpr WORD kFail = 0xEEEE;

WORD toMargin(WORD orient, WORD cls, WORD edge) {
  TRANSEDGE_RECORD r{orient, cls, edge};
  // Starting from kFail makes a call that reports success without writing its output count as a
  // failure too.
  WORD out = kFail;
  return TransEdge_TranslateOtherToMargin(&r, &out) == 0 ? out : kFail;
}
WORD toPos(DdmID target, WORD orient, WORD cls, WORD edge) {
  TRANSEDGE_RECORD r{orient, cls, edge};
  WORD out = kFail;
  return TransEdge_TranslateOtherToPos(target, &r, &out) == 0 ? out : kFail;
}
WORD toEdge(DdmID target, WORD orient, WORD cls, WORD pos) {
  TRANSEDGE_RECORD r{orient, cls, pos};
  WORD out = kFail;
  return TransEdge_TranslatePosToEdge(target, &r, &out) == 0 ? out : kFail;
}

TEST(BindEdge, EdgeToMargin) {
  // Each failing row has one input that is refused: edge 5, orientation 3, then class 3.
  struct C {
    WORD orient, cls, edge, margin;
  } const kCases[] = {
      {2, 8, 2, 8},  {2, 1, 2, 4},      {1, 1, 1, 6},    {1, 32, 1, 5}, {2, 16, 4, 7}, {1, 4, 3, 1},
      {1, 1, 0, 0},  {9, 9, 0, 0},      // edge 0 needs no orientation
      {1, 1, 5, kFail}, {3, 1, 1, kFail}, {1, 3, 1, kFail},
  };
  for (const C &c : kCases) EXPECT_EQ(toMargin(c.orient, c.cls, c.edge), c.margin) << c.orient << "/" << c.cls << "/" << c.edge;
}

TEST(BindEdge, MarginToEdgeInvertsEveryPairing) {
  for (WORD edge = 0; edge <= 4; ++edge)
    for (WORD o : {1, 2})
      for (WORD cls : {1, 2}) {
        WORD m = toMargin(o, cls, edge);
        ASSERT_NE(m, kFail);
        WORD back = kFail;
        ASSERT_EQ(TransEdge_TranslateMarginToEdge(m, &back), 0);
        EXPECT_EQ(back, edge);
      }
  WORD e;
  EXPECT_EQ(TransEdge_TranslateMarginToEdge(9, &e), 1);
}

TEST(BindEdge, PositionsRoundTripThroughBothColumns) {
  int checked = 0;
  for (DdmID target : {DdmID{0x0140}, DdmID{0x0155}}) {
    int col = target == 0x0140 ? 0 : 1;
    for (int row = 0; row < 11; ++row) {
      WORD edge = wTblTransEdge[row][col];
      if (edge == TRANSEDGE_NONE) continue;
      for (WORD o : {1, 2})
        for (WORD cls : {1, 2}) {
          WORD pos = toPos(target, o, cls, edge);
          ASSERT_NE(pos, kFail) << std::hex << edge;
          EXPECT_EQ(toEdge(target, o, cls, pos), edge);
          ++checked;
        }
    }
  }
  // Four pairings of orientation and class, over 11 filled cells in column 0 and 6 in column 1,
  // give 68. A cell wrongly skipped as empty would otherwise go unnoticed.
  EXPECT_EQ(checked, 4 * (11 + 6));
}

TEST(BindEdge, PositionCases) {
  EXPECT_EQ(toPos(0x0155, 1, 2, 0x0101), 3);  // row 1 crossed is row 2
  EXPECT_EQ(toPos(0x0155, 1, 1, 0x0101), 2);
  EXPECT_EQ(toPos(0x0155, 1, 1, 0x0103), kFail) << "column 1 has no 0x0103";
  EXPECT_EQ(toPos(0x0140, 0, 0, 0x0606), 9) << "row 9 stays whatever the pairing";
  EXPECT_EQ(toPos(0x0140, 3, 1, 0x0101), kFail);
  EXPECT_EQ(toPos(0x0141, 1, 1, 0x0101), kFail);
  // The cells a column lacks never match: 0xFFFF is no code.
  EXPECT_EQ(toPos(0x0155, 1, 1, TRANSEDGE_NONE), kFail);
  EXPECT_EQ(toEdge(0x0155, 1, 1, TRANSEDGE_NONE), kFail);
  EXPECT_EQ(toEdge(0x0155, 1, 1, 9), kFail);
}

// Record {1, 4} takes 10 or 11 from the first row, depending on the pick. For {2, 2} the third row
// would fit, but the class 7 row before it ends the search with 1.
TEST(BindEdge, SearchStopsAtARowOfAnotherClass) {
  const TRANSEDGE_ROW rows[] = {{1, 1, 10, 11}, {1, 7, 20, 21}, {2, 2, 30, 31}, {0, TRANSEDGE_END_CLASS, 0, 0}};
  TRANSEDGE_RECORD r{1, 4, 0};
  WORD out = 0;
  ASSERT_EQ(local_TransEdge_SearchTable(TRANSEDGE_PICK_A, rows, &r, &out), 0);
  EXPECT_EQ(out, 10);
  ASSERT_EQ(local_TransEdge_SearchTable(TRANSEDGE_PICK_B, rows, &r, &out), 0);
  EXPECT_EQ(out, 11);
  r = {2, 2, 0};
  EXPECT_EQ(local_TransEdge_SearchTable(TRANSEDGE_PICK_A, rows, &r, &out), 1);
}

}  // namespace
