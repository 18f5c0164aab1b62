// Binding-edge translation between edge codes and margin or position codes.
#include "transedge.h"

namespace {

// 1 for class 1, 2 for class 2, 0 for a code that matches nothing.
int paperClass(WORD classCode) {
  // Six codes fold into two classes, which is all the tables below are keyed by; 8, for instance,
  // counts as class 2.
  switch (classCode) {
    case 1: case 4: case 16: return 1;
    case 2: case 8: case 32: return 2;
    default: return 0;
  }
}

// 0 no match, 1 same (portrait on class 1, landscape on class 2), 2 crossed.
int pairing(const TRANSEDGE_RECORD *rec) {
  // Orientation 2 with class code 8 gives class 2, so the result is 1; orientation 1 with the same
  // code gives 2.
  int c = paperClass(rec->classCode);
  // Callers use the result minus 1 as a column of kRowMap, so they must stop at 0 first.
  if (c == 0 || (rec->orientation != 1 && rec->orientation != 2)) return 0;
  return rec->orientation == c ? 1 : 2;
}

// Margin code of each edge 1..4: {orientation, class, margin, edge}.
constexpr TRANSEDGE_ROW kMarginTbl[4][5] = {
    {{1, 1, 6, 1}, {2, 2, 6, 1}, {1, 2, 5, 1}, {2, 1, 5, 1}, {0, TRANSEDGE_END_CLASS, 0, 0}},
    {{1, 1, 8, 2}, {2, 2, 8, 2}, {1, 2, 4, 2}, {2, 1, 4, 2}, {0, TRANSEDGE_END_CLASS, 0, 0}},
    {{1, 1, 1, 3}, {2, 2, 1, 3}, {1, 2, 3, 3}, {2, 1, 3, 3}, {0, TRANSEDGE_END_CLASS, 0, 0}},
    {{1, 1, 2, 4}, {2, 2, 2, 4}, {1, 2, 7, 4}, {2, 1, 7, 4}, {0, TRANSEDGE_END_CLASS, 0, 0}},
};

// Edge row 1..8 to position row, for the same and the crossed pairing.
constexpr int kRowMap[9][2] = {
    {0, 0}, {1, 2}, {3, 4}, {4, 1}, {2, 3}, {6, 5}, {5, 7}, {7, 8}, {8, 6},
};

int column(DdmID target) {
  if (target == DDMID_POSITION1) return 0;
  if (target == DDMID_POSITION2) return 1;
  return -1;
}

// The row of a column that holds the value; the cells a column lacks never match.
int findRow(const WORD (*tbl)[2], int col, WORD value) {
  // TRANSEDGE_NONE also fills the holes of column 1; without this test a code equal to it would
  // match the first hole.
  if (value == TRANSEDGE_NONE) return -1;
  for (int r = 0; r < 11; ++r)
    if (tbl[r][col] == value) return r;
  return -1;
}

}  // namespace

// Column 0 serves DDMID_POSITION1 and column 1 DDMID_POSITION2. Rows 0, 9 and 10 pair with the
// same row of wTblTransPos, while rows 1 to 8 pair through kRowMap.
const WORD wTblTransEdge[11][2] = {
    {0, 0},
    {0x0101, 0x0101},
    {0x0202, 0x0202},
    {0x0303, 0x0303},
    {0x0404, 0x0404},
    {0x0103, TRANSEDGE_NONE},
    {0x0104, TRANSEDGE_NONE},
    {0x0204, TRANSEDGE_NONE},
    {0x0203, TRANSEDGE_NONE},
    {0x0606, 0x0606},
    {0x0707, TRANSEDGE_NONE},
};

// Column 1 has its holes in the same rows as wTblTransEdge, and kRowMap keeps rows 1 to 4 and 5 to
// 8 among themselves. A change to one of the three tables has to keep this.
const WORD wTblTransPos[11][2] = {
    {0, 0}, {3, 2}, {5, 3}, {7, 4}, {1, 1}, {4, TRANSEDGE_NONE},
    {2, TRANSEDGE_NONE}, {6, TRANSEDGE_NONE}, {8, TRANSEDGE_NONE}, {9, 5}, {10, TRANSEDGE_NONE},
};

int local_TransEdge_SearchTable(int pick, const TRANSEDGE_ROW *rows, const TRANSEDGE_RECORD *rec, WORD *out) {
  if (!rows || !rec || !out) return 1;
  int c = paperClass(rec->classCode);
  // The list has no length, so it must end with a TRANSEDGE_END_CLASS row. Any other class but 1
  // or 2 ends the search as a failure.
  for (; rows[0][1] != TRANSEDGE_END_CLASS; ++rows) {
    if (rows[0][1] != 1 && rows[0][1] != 2) return 1;
    if (rows[0][0] != rec->orientation) continue;
    if (rows[0][1] != c) continue;
    if (pick == TRANSEDGE_PICK_A) *out = rows[0][2];
    else if (pick == TRANSEDGE_PICK_B) *out = rows[0][3];
    else return 1;
    return 0;
  }
  return 1;
}

int TransEdge_TranslateOtherToMargin(const TRANSEDGE_RECORD *rec, WORD *margin) {
  if (!rec || !margin) return 1;
  if (rec->code == 0) {
    *margin = 0;
    return 0;
  }
  if (rec->code > 4) return 1;
  // Code 2 with orientation 1 and class code 8 finds {1, 2, 4, 2} in the second block and gives
  // margin 4.
  return local_TransEdge_SearchTable(TRANSEDGE_PICK_A, kMarginTbl[rec->code - 1], rec, margin);
}

int TransEdge_TranslateMarginToEdge(WORD margin, WORD *edge) {
  // The reverse of kMarginTbl. It needs no orientation or class, because each margin code there
  // belongs to one edge: 5 and 6 both lead to edge 1.
  static constexpr WORD kEdge[9] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
  if (!edge || margin > 8) return 1;
  *edge = kEdge[margin];
  return 0;
}

int TransEdge_TranslateOtherToPos(DdmID target, const TRANSEDGE_RECORD *rec, WORD *pos) {
  int col = column(target);
  if (col < 0 || !rec || !pos) return 1;
  int row = findRow(wTblTransEdge, col, rec->code);
  if (row < 0) return 1;
  // Rows 0, 9 and 10 do not depend on the paper, so they translate even when orientation or class
  // is unknown.
  if (row >= 1 && row <= 8) {
    int p = pairing(rec);
    if (p == 0) return 1;
    // For DDMID_POSITION1, 0x0101 is row 1: paired the same it stays row 1 and gives 3, crossed it
    // becomes row 2 and gives 5.
    row = kRowMap[row][p - 1];
  }
  if (wTblTransPos[row][col] == TRANSEDGE_NONE) return 1;
  *pos = wTblTransPos[row][col];
  return 0;
}

int TransEdge_TranslatePosToEdge(DdmID target, const TRANSEDGE_RECORD *rec, WORD *edge) {
  int col = column(target);
  if (col < 0 || !rec || !edge) return 1;
  // Here rec->code holds a position code, not an edge code.
  int row = findRow(wTblTransPos, col, rec->code);
  if (row < 0) return 1;
  if (row >= 1 && row <= 8) {
    int p = pairing(rec);
    if (p == 0) return 1;
    int from = -1;
    // Runs kRowMap backwards. Each of its columns holds every row 1 to 8 once, so one e fits:
    // position 3 of DDMID_POSITION1 is row 1, which comes from edge row 1 (0x0101) when same and
    // from row 3 (0x0303) when crossed.
    for (int e = 1; e <= 8; ++e)
      if (kRowMap[e][p - 1] == row) from = e;
    if (from < 0) return 1;
    row = from;
  }
  if (wTblTransEdge[row][col] == TRANSEDGE_NONE) return 1;
  *edge = wTblTransEdge[row][col];
  return 0;
}
