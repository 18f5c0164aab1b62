// The layout preview: a sheet as the current settings print it, made only
// of bitmaps of the external resource file. Each layer's bitmap is a row of
// a fixed table, its index built digit by digit from setting values.
#include <cstring>

#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/pages/layout.h"
#include "win/host.h"

namespace {

// ---- tables --------------------------------------------------------------------------------

DWORD Consecutive(DWORD base, DWORD k) { return base + k; }

// The numbers interleave with BackNUp: 7202 to 7209 here, 7210 to 7289 there, then 7290 to 7297
// here and 7298 to 7377 there. The second half of each table is for duplex 3, whose leading digit
// is 1.
DWORD BackOneUp(DWORD k) { return k < 8 ? 7202 + k : 7290 + (k - 8); }
DWORD BackNUp(DWORD k) { return k < 80 ? 7210 + k : 7298 + (k - 80); }

// Rows are read as four binary digits: duplex 3, landscape, staple or punch side, rotation. Rows
// 12 to 15 repeat the pictures of rows 0 to 3; rows 4, 7, 8 and 11 borrow from the front page
// table PageColor1up. The other four, such as 5, have no picture.
DWORD ColorBackOneUp(DWORD k) {
  if (k <= 3) return 7378 + k;
  if (k >= 12) return 7378 + (k - 12);
  if (k == 4 || k == 7) return 7128;
  if (k == 8 || k == 11) return 7126;
  return 0;
}

// The list must stay exact: each row missing from it, apart from 10 and 15, takes a number, so one
// wrong entry shifts the pictures of all later rows.
constexpr WORD kColorBackEmpty[] = {1,  4,  11, 14, 19, 22, 25,  28,  33,  36,  43,  46,  51,  54,  57,  60,  65,  68,
                                    75, 78, 82, 87, 89, 92, 97, 100, 106, 111, 114, 119, 121, 124, 129, 132, 138, 143};

// Rows with a picture take the numbers from 7382 up in row order; the nine
// rows left when they run out show the same picture as the row 80 above.
DWORD ColorBackNUp(DWORD k) {
  // These two borrow from PageColorNup, where 7136 and 7137 are its rows 6 and 7, and so take no
  // number in the count below.
  if (k == 10) return 7136;
  if (k == 15) return 7137;
  DWORD n = 7382;
  for (DWORD r = 0; r < 160; ++r) {
    bool empty = r == 10 || r == 15;
    for (WORD e : kColorBackEmpty) empty = empty || e == r;
    if (r == k) {
      if (empty) return 0;
      // Row 0 gives 7382, row 1 is empty and row 2 gives 7383. Row 150 takes 7494, the last
      // number. Row 151 would get 7495, which belongs to BackGround, and so uses row 71's picture,
      // 7433.
      return n <= 7494 ? n : ColorBackNUp(k - 80);
    }
    if (!empty) ++n;
  }
  return 0;
}

// 14 pictures over 18 rows: the last two staple positions share the
// pictures of the two before them.
DWORD StapleRow(DWORD k) { return k < 14 ? 7503 + k : 7503 + (k - 4); }
// The leading digit is the punch position, and each position spans six rows. Rows 12 apart share a
// picture, so positions 0 and 2 look alike, as do 1 and 3.
DWORD PunchRow(DWORD k) { return 7517 + (k % 12); }
// The last digit of the row is the rotation, so only odd rows have a picture: row 5 gives 7543,
// row 4 nothing.
DWORD BookRev(DWORD k) { return k % 2 ? 7541 + k / 2 : 0; }
// Row 0 means that none of the icon's settings is on. Zero makes AddKey add no layer; rows 1 to 17
// give 7723 to 7739.
DWORD Icon3Row(DWORD k) { return k ? 7722 + k : 0; }
DWORD Icon4Row(DWORD k) { return k ? 7715 + k : 0; }

// A row's bitmap number is base plus index, or comes from number when that is set. rows is the
// exclusive bound of the index and must equal the product of the digits its builder adds. x and y
// count only for place 2. The rows of kTables must stand in the order of the LT_ values, which
// index them.
struct Table {
  DWORD rows;
  DWORD base;            // consecutive tables
  DWORD (*number)(DWORD);  // others
  int place;             // 0 sheet, 1 paper, 2 fixed
  BYTE x, y;
};

// Positions: the page pictures lie on the sheet picture's origin.
const Table kTables[LT_COUNT] = {
    {2, 7000, nullptr, 1, 0, 0},          // PaperImage
    {4, 7002, nullptr, 0, 0, 0},          // PageImage1up
    {16, 7006, nullptr, 0, 0, 0},         // PageImage2up
    {96, 7022, nullptr, 0, 0, 0},         // PageImageNup
    {8, 7118, nullptr, 0, 0, 0},          // PageImageManyup
    {4, 7126, nullptr, 0, 0, 0},          // PageColor1up
    {40, 7130, nullptr, 0, 0, 0},         // PageColorNup
    {32, 7170, nullptr, 0, 0, 0},         // PageImage32up
    {16, 0, BackOneUp, 0, 0, 0},          // PageImageBack1up
    {160, 0, BackNUp, 0, 0, 0},           // PageImageBackNup
    {16, 0, ColorBackOneUp, 0, 0, 0},     // ColorBack1up
    {160, 0, ColorBackNUp, 0, 0, 0},      // ColorBackNup
    {8, 7495, nullptr, 0, 0, 0},          // BackGround
    {18, 0, StapleRow, 0, 0, 0},          // Staple
    {24, 0, PunchRow, 0, 0, 0},           // Punch
    {4, 7529, nullptr, 0, 0, 0},          // BookPartPage
    {4, 7533, nullptr, 0, 0, 0},          // BookPartStaple
    {4, 7537, nullptr, 0, 0, 0},          // BookPage
    {8, 0, BookRev, 0, 0, 0},             // BookPageRev
    {8, 7545, nullptr, 0, 0, 0},          // BookPageColor
    {4, 7533, nullptr, 0, 0, 0},          // BookStaple
    {24, 7553, nullptr, 0, 0, 0},         // PosterPage
    {6, 7577, nullptr, 0, 0, 0},          // PosterLine
    {8, 7706, nullptr, 2, 2, 0},          // Icon1
    {2, 7714, nullptr, 2, 2, 32},         // Icon2
    {18, 0, Icon3Row, 2, 2, 64},          // Icon3
    {8, 0, Icon4Row, 2, 2, 96},           // Icon4
    {2, 7740, nullptr, 2, 36, 0},         // Icon5
    {8, 7742, nullptr, 2, 36, 32},        // Icon6
};

bool Landscape(const LayoutOption &o) { return o.orientation == 2; }
bool Portrait(const LayoutOption &o) { return o.orientation == 1; }

// Appends the table row; a row without a bitmap adds nothing.
WORD AddKey(const LayoutOption &o, int table, DWORD index, LayerKey *keys, DWORD *count) {
  // Returns 1 if the index lies outside the table or the key array is full. A row that merely has
  // no picture is a success.
  LayerKey k{};
  if (!bmp_LayoutKey(table, index, o.paperOrientation, &k)) return 1;
  if (!k.number) return 0;
  if (*count >= LAYOUT_MAX_KEYS) return 1;
  keys[(*count)++] = k;
  return 0;
}

// The 99 stands for a page count without a digit. It makes the index too large for the tables, so
// AddKey refuses it: 99 * 8 alone is 792 against the 40 rows of PageColorNup.
DWORD PagesDigit(DWORD pages) {
  switch (pages) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 2;
    case 16: return 3;
    case 32: return 4;
    default: return 99;
  }
}

}  // namespace

// Returns 1 for each valid row, even one without a bitmap, so callers must test number for zero.
// On failure *out is left untouched.
int bmp_LayoutKey(int table, DWORD index, DWORD paperOrientation, LayerKey *out) {
  if (table < 0 || table >= LT_COUNT || !out) return 0;
  const Table &t = kTables[table];
  // This check also protects the number functions, which rely on an index within their table.
  if (index >= t.rows) return 0;
  memset(out, 0, sizeof *out);
  out->number = t.number ? t.number(index) : Consecutive(t.base, index);
  if (t.place == 2) {
    out->x = t.x;
    out->y = t.y;
  } else if (t.place == 1) {
    // The paper picture takes its place from the row, everything on it from paperOrientation. Both
    // pairs keep the same offset: 104, 24 and 96, 36 lie 9 to the right of and 9 below 95, 15 and
    // 87, 27.
    out->x = index ? 87 : 95;
    out->y = index ? 27 : 15;
  } else {
    out->x = paperOrientation == 2 ? 96 : 104;
    out->y = paperOrientation == 2 ? 36 : 24;
  }
  return 1;
}

// ---- key builders ---------------------------------------------------------------------------

WORD _add_Orient(const LayoutOption *o, DWORD *i) {
  if (o->orientation != 1 && o->orientation != 2) return 1;
  *i = *i * 2 + (o->orientation == 2);
  return 0;
}

// Never fails: any value but 2 counts as portrait, including the 0 left when the page count was
// unknown.
WORD _add_PaperOrient(const LayoutOption *o, DWORD *i) {
  *i = *i * 2 + (o->paperOrientation == 2);
  return 0;
}

// The digit depends on the page orientation too. Direction 1 gives 1 only for landscape and
// direction 2 only for portrait; direction 0 gives 0 for both.
WORD _add_NupOrient(const LayoutOption *o, DWORD *i) {
  DWORD d;
  switch (o->nupDirection) {
    case 0: d = 0; break;
    case 1: d = Landscape(*o); break;
    case 2: d = Portrait(*o); break;
    default: return 1;
  }
  *i = *i * 2 + d;
  return 0;
}

// The digit's width follows the page count: none for one page, two choices for two pages, four
// otherwise. A table that mixes page counts must therefore not mix these widths.
WORD _add_NupType(const LayoutOption *o, DWORD *i) {
  if (o->pagesPerSheet == 1) return 0;
  if (o->pagesPerSheet == 2) {
    if (o->nupOrder != 1 && o->nupOrder != 2) return 1;
    *i = *i * 2 + (o->nupOrder - 1);
    return 0;
  }
  if (o->nupOrder < 3 || o->nupOrder > 6) return 1;
  *i = *i * 4 + (o->nupOrder - 3);
  return 0;
}

// Reduces four rotations to two pictures. Rotations 1 and 2 depend on how the page lies: for one
// page, or direction 0, rotation 1 gives 1 for landscape and rotation 2 gives 1 for portrait. With
// several pages a direction of 1 or 2 decides instead, so rotation 1 with direction 1 gives 0 even
// for landscape.
WORD _add_Rotate(const LayoutOption *o, DWORD *i) {
  const bool many = o->pagesPerSheet > 1;
  DWORD d;
  switch (o->rotation) {
    case 0: d = 0; break;
    case 3: d = 1; break;
    case 1:
      if (many && o->nupDirection == 2) d = 1;
      else if (many && o->nupDirection != 0) d = 0;
      else d = Landscape(*o);
      break;
    case 2:
      if (many && o->nupDirection == 1) d = 1;
      else if (many && o->nupDirection != 0) d = 0;
      else d = Portrait(*o);
      break;
    default: return 1;
  }
  *i = *i * 2 + d;
  return 0;
}

// Tells whether the staple or punch lies on the second of the two sides that fit the binding. The
// same value can differ by sheet: with duplex 2, staple 5 gives 1 on a portrait sheet and 0 on a
// landscape one. Staple 6 gives 1 in both cases. Simplex has no such digit and fails.
WORD _add_StaplePunchPos(const LayoutOption *o, DWORD *i) {
  if (o->duplex == 1) return 1;
  const bool portraitSheet = o->paperOrientation != 2;
  DWORD d = 0;
  if ((o->duplex == 2 && portraitSheet) || (o->duplex == 3 && !portraitSheet))
    d = o->punch == 3 || (o->staple >= 4 && o->staple <= 6);
  else if ((o->duplex == 2 && !portraitSheet) || (o->duplex == 3 && portraitSheet))
    d = o->punch == 4 || (o->staple >= 6 && o->staple <= 8);
  *i = *i * 2 + d;
  return 0;
}

// punchUnit 1 gives 2 whatever punchHoles holds; the hole setting counts only for unit 0.
WORD _add_PunchHole(const LayoutOption *o, DWORD *i) {
  DWORD d;
  if (o->punchUnit == 1) d = 2;
  else if (o->punchUnit == 0 && o->punchHoles <= 1) d = o->punchHoles;
  else return 1;
  *i = *i * 3 + d;
  return 0;
}

WORD _add_BookletDirection(const LayoutOption *o, DWORD *i) {
  if (o->bookletDirection > 1) return 1;
  *i = *i * 2 + o->bookletDirection;
  return 0;
}

WORD _add_PosterDivision(const LayoutOption *o, DWORD *i) {
  DWORD d;
  switch (o->posterDivision) {
    case 0x0202: d = 0; break;
    case 0x0303: d = 1; break;
    case 0x0404: d = 2; break;
    default: return 1;
  }
  *i = *i * 3 + d;
  return 0;
}

// ---- reading the options ----------------------------------------------------------------------

WORD bmp_GetOptionValue(BYTE *devmode, HWND dialog, WORD id, DWORD *out) {
  BYTE *dm = nullptr, *pd = nullptr;
  if (!out || !uiGetDdmPrtDataByHDlg(dialog, &dm, &pd)) return 2;
  // A DEVMODE passed in replaces the dialog's own, but the availability check below still asks the
  // dialog.
  if (devmode) dm = devmode;
  WORD action = 0;
  if (!uiTabGetFuncConstAction(dialog, id, &action, nullptr)) return 1;
  // A setting the user cannot reach must not affect the preview, even if the DEVMODE still holds a
  // value for it.
  if (action == CNST_ACT_GREY || action == CNST_ACT_HIDE || action == CNST_ACT_NOTOPEN) return 1;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, dm, pd, &type, &size, &cell) != DMA_OK) return 4;
  if (type == DDM_TYPE_STRING) {
    // Only whether the text is empty is used.
    WCHAR c = 0;
    if (cell && size >= 2) memcpy(&c, reinterpret_cast<const void *>(cell), 2);
    *out = c != 0;
  } else if (size == 1) {
    *out = DWORD(cell & 0xFF);
  } else if (size == 2) {
    *out = DWORD(cell & 0xFFFF);
  } else {
    *out = DWORD(cell);
  }
  return 0;
}

// Starts from a cleared option set. Result 1 from a single setting is passed over and keeps its
// default; anything higher ends the reading at once with the options only partly filled.
WORD bmp_GetLayoutOption(BYTE *devmode, HWND dialog, LayoutOption *o) {
  if (!o) return 2;
  *o = LayoutOption{};
  BYTE *dm = nullptr, *pd = nullptr;
  if (!uiGetDdmPrtDataByHDlg(dialog, &dm, &pd)) return 2;
  if (devmode) dm = devmode;
  DWORD collate = 0;
  struct Field {
    WORD id;
    DWORD *to;
  };
  const Field first[] = {
      {0x0126, &o->nupDirection}, {0x0007, &o->orientation},      {0x0012, &collate},
      {0x0010, &o->duplex},       {0x010E, nullptr},              {0x0521, &o->addedPaper},
      {0x0127, &o->pagesPerSheet}, {0x0108, &o->nupOrder},        {0x0141, &o->layoutKind},
      {0x0128, &o->posterDivision}, {0x0505, &o->posterCutLines}, {0x0129, &o->stampName},
      {0x0140, &o->staple},       {0x0155, &o->punch},            {0x1422, &o->punchUnit},
      {0x01BD, &o->punchHoles},   {0x0142, &o->bookletDirection}, {0x01BE, &o->bookletPartition},
  };
  // A null target marks the colour mode, which bypasses the availability check that
  // bmp_GetOptionValue makes.
  for (const Field &f : first) {
    if (!f.to) {
      // The colour mode is read whatever the page's state.
      WORD type = 0;
      DWORD size = 0;
      ULONG_PTR cell = 0;
      if (ddm_GetValue(f.id, dm, pd, &type, &size, &cell) != DMA_OK) return 4;
      o->colorMode = DWORD(cell & 0xFFFF);
      continue;
    }
    WORD r = bmp_GetOptionValue(dm, dialog, f.id, f.to);
    // Collation goes through a local value because only exactly 1 counts as on.
    if (f.id == 0x0012 && r == 0) o->collate = collate == 1;
    if (r > 1) return r;
  }
  // With 2, 8 or 32 pages the sheet lies across the pages, otherwise along them. Portrait pages
  // two to a sheet give false != true, so the sheet is landscape (2); landscape pages two to a
  // sheet give 1. This needs both values from the first list, so it must follow that loop.
  const bool wide = o->pagesPerSheet == 2 || o->pagesPerSheet == 8 || o->pagesPerSheet == 32;
  const bool known = wide || o->pagesPerSheet == 1 || o->pagesPerSheet == 4 || o->pagesPerSheet == 16;
  if (known) o->paperOrientation = (o->orientation == 2) != wide ? 2 : 1;
  const Field second[] = {
      {0x01B5, &o->rotation}, {0x01B9, &o->addedPaperKind}, {0x0530, &o->bookletStaple}, {0x014C, &o->banner},
      {0x01CA, &o->value01CA}, {0x0153, &o->value0153},     {0x0532, &o->mixedSizes},    {0x01C0, &o->foldKind},
      {0x01C1, &o->foldSide},
  };
  for (const Field &f : second) {
    WORD r = bmp_GetOptionValue(dm, dialog, f.id, f.to);
    if (r > 1) return r;
  }
  // One setting that is on is enough, so the loop stops there; the later ones are not read.
  for (WORD id = 0x0510; id <= 0x0515; ++id) {
    DWORD on = 0;
    WORD r = bmp_GetOptionValue(dm, dialog, id, &on);
    if (r > 1) return r;
    if (r == 0 && on) {
      o->headerFooter = 1;
      break;
    }
  }
  return 0;
}

// ---- layer builders ------------------------------------------------------------------------------

#define STEP(call) \
  do {             \
    if (call) return 1; \
  } while (0)

// Appends keys layer by layer. STEP leaves the function with 1 at the first failure, and keys
// appended until then stay in the array. The || chains run left to right and stop at a failure, so
// their order is the order of the digits.
WORD bmp_LayoutNormal(const LayoutOption *o, LayerKey *keys, DWORD *count) {
  DWORD i = 0;
  const DWORD pages = o->pagesPerSheet;
  const bool gray = o->colorMode == 1, simplex = o->duplex == 1;
  // 1 paper
  STEP(_add_PaperOrient(o, &i));
  STEP(AddKey(*o, LT_PaperImage, i, keys, count));
  // 2 page image
  i = 0;
  if (pages == 1) {
    STEP(_add_Orient(o, &i) || _add_Rotate(o, &i));
    STEP(AddKey(*o, LT_PageImage1up, i, keys, count));
  } else if (pages == 2) {
    STEP(_add_Orient(o, &i) || _add_NupType(o, &i) || _add_NupOrient(o, &i) || _add_Rotate(o, &i));
    STEP(AddKey(*o, LT_PageImage2up, i, keys, count));
  } else if (pages == 4 || pages == 8 || pages == 16) {
    // The page count is the leading digit here, and each count spans 32 of the 96 rows. Eight
    // portrait pages with order 3, direction 0 and rotation 0 give row 32, bitmap 7054.
    i = pages == 4 ? 0 : pages == 8 ? 1 : 2;
    STEP(_add_Orient(o, &i) || _add_NupType(o, &i) || _add_NupOrient(o, &i) || _add_Rotate(o, &i));
    STEP(AddKey(*o, LT_PageImageNup, i, keys, count));
  } else if (pages == 32) {
    // The page order is left out here, because the 32-page table has only 8 rows. Layer 4 below
    // adds the picture that depends on the order.
    STEP(_add_Orient(o, &i) || _add_NupOrient(o, &i) || _add_Rotate(o, &i));
    STEP(AddKey(*o, LT_PageImageManyup, i, keys, count));
  } else {
    return 1;
  }
  // 3 colour
  if (!gray) {
    i = 0;
    if (pages == 1) {
      STEP(_add_Orient(o, &i) || _add_Rotate(o, &i));
      STEP(AddKey(*o, LT_PageColor1up, i, keys, count));
    } else {
      // The colour does not depend on the page order, so that digit is missing and each page count
      // takes 8 rows.
      i = PagesDigit(pages);
      STEP(_add_Orient(o, &i) || _add_NupOrient(o, &i) || _add_Rotate(o, &i));
      STEP(AddKey(*o, LT_PageColorNup, i, keys, count));
    }
  }
  // 4 many-up image
  if (pages == 32) {
    i = 0;
    STEP(_add_Orient(o, &i) || _add_NupType(o, &i) || _add_NupOrient(o, &i) || _add_Rotate(o, &i));
    STEP(AddKey(*o, LT_PageImage32up, i, keys, count));
  }
  if (!simplex) {
    // 5, 6 back page and its colour
    if (o->duplex != 2 && o->duplex != 3) return 1;
    const DWORD start = o->duplex == 3;
    // The binding is the highest digit, then one of five page counts. Duplex 3 with four pages
    // starts at 6; four more binary digits make rows 96 to 111, which BackNUp turns into 7314
    // onwards.
    i = pages > 1 ? start * 5 + PagesDigit(pages) : start;
    STEP(_add_Orient(o, &i) || _add_StaplePunchPos(o, &i));
    if (pages > 1) STEP(_add_NupOrient(o, &i));
    STEP(_add_Rotate(o, &i));
    STEP(AddKey(*o, pages > 1 ? LT_PageImageBackNup : LT_PageImageBack1up, i, keys, count));
    // The colour tables have the same layout as the page tables, so the index is used again
    // unchanged. This must stay ahead of the reset of i for the next layer.
    if (!gray) STEP(AddKey(*o, pages > 1 ? LT_ColorBackNup : LT_ColorBack1up, i, keys, count));
    // 7 back ground
    i = start;
    STEP(_add_PaperOrient(o, &i) || _add_StaplePunchPos(o, &i));
    STEP(AddKey(*o, LT_BackGround, i, keys, count));
  }
  // 8 staple
  if (o->staple) {
    if (o->staple > 11) return 1;
    // Staples 9 and 10 take the digits of 2 and 1. Staples 8 and 11 get digits 7 and 8, whose rows
    // StapleRow sends to the pictures of digits 5 and 6. The bound above protects this lookup.
    static constexpr BYTE kDigit[12] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 1, 0, 8};
    i = kDigit[o->staple];
    STEP(_add_PaperOrient(o, &i));
    STEP(AddKey(*o, LT_Staple, i, keys, count));
  }
  // 9 punch
  if (o->punch) {
    if (o->punch > 5) return 1;
    // Position 5 uses the picture of position 1. Punch 3 with unit 0, hole value 1 and a landscape
    // sheet goes 2, 7, 15; PunchRow reduces 15 to 3, bitmap 7520.
    i = o->punch == 5 ? 0 : o->punch - 1;
    STEP(_add_PunchHole(o, &i) || _add_PaperOrient(o, &i));
    STEP(AddKey(*o, LT_Punch, i, keys, count));
  }
  return 0;
}

WORD bmp_LayoutBooklet(const LayoutOption *o, LayerKey *keys, DWORD *count) {
  DWORD i = 0;
  // Starts the index afresh with orientation and direction, the two digits common to the booklet
  // tables. Without the reset, digits of the previous layer would carry over.
  auto od = [&](DWORD *x) { *x = 0; return _add_Orient(o, x) || _add_BookletDirection(o, x); };
  if (o->bookletPartition) {
    STEP(od(&i));
    STEP(AddKey(*o, LT_BookPartPage, i, keys, count));
    if (o->bookletStaple) STEP(AddKey(*o, LT_BookPartStaple, i, keys, count));
  }
  STEP(od(&i));
  STEP(AddKey(*o, LT_BookPage, i, keys, count));
  // One more digit turns the four-row index into an eight-row one. BookRev yields a picture only
  // when the rotation digit is 1; the colour layer uses the same index and has a picture for each
  // row.
  STEP(od(&i) || _add_Rotate(o, &i));
  STEP(AddKey(*o, LT_BookPageRev, i, keys, count));
  if (o->colorMode != 1) STEP(AddKey(*o, LT_BookPageColor, i, keys, count));
  if (o->bookletStaple) {
    STEP(od(&i));
    STEP(AddKey(*o, LT_BookStaple, i, keys, count));
  }
  return 0;
}

WORD bmp_LayoutPoster(const LayoutOption *o, LayerKey *keys, DWORD *count) {
  // Colour is the leading digit. A colour landscape poster with division 0x0303 and rotation 0
  // goes 1, 3, 10, 20, which is bitmap 7573. The cut lines depend on neither colour nor rotation,
  // so their index is built anew.
  DWORD i = o->colorMode == 1 ? 0 : 1;
  STEP(_add_Orient(o, &i) || _add_PosterDivision(o, &i) || _add_Rotate(o, &i));
  STEP(AddKey(*o, LT_PosterPage, i, keys, count));
  if (o->posterCutLines) {
    i = 0;
    STEP(_add_Orient(o, &i) || _add_PosterDivision(o, &i));
    STEP(AddKey(*o, LT_PosterLine, i, keys, count));
  }
  return 0;
}

WORD bmp_LayoutIcons(const LayoutOption *o, BOOL fax, LayerKey *keys, DWORD *count) {
  DWORD i = 0;
  STEP(_add_Orient(o, &i));
  // Checked by hand because the table bound would not catch it: portrait with rotation 4 would
  // give row 4, a valid row for landscape.
  if (o->rotation > 3) return 1;
  STEP(AddKey(*o, LT_Icon1, i * 4 + o->rotation, keys, count));
  if (!fax) STEP(AddKey(*o, LT_Icon2, o->collate ? 1 : 0, keys, count));
  if (!fax) {
    i = !o->addedPaper ? 0 : o->addedPaperKind == 1 ? 2 : 1;
    // Values above 2 would spill into the next digit and select another icon, so they are refused
    // before the index is built.
    if (o->banner > 2 || o->value01CA > 2) return 1;
    // The result is a row from 0 to 17. Added paper of kind 1 with banner 0 and value01CA 1 gives
    // (2 * 3 + 0) * 2 + 1 = 13, bitmap 7735; all off gives row 0 and no icon.
    i = (i * 3 + o->banner) * 2 + (o->value01CA == 1);
    STEP(AddKey(*o, LT_Icon3, i, keys, count));
  }
  // Three flags form one number from 0 to 7. Header or footer alone gives 4, bitmap 7719; none
  // gives row 0, which adds nothing.
  i = (o->headerFooter ? 2 : 0) + (o->stampName ? 1 : 0);
  i = i * 2 + (o->value0153 == 1);
  STEP(AddKey(*o, LT_Icon4, i, keys, count));
  if (o->mixedSizes || o->staple == 9 || o->staple == 10 || o->punch == 5) {
    i = 0;
    STEP(_add_Orient(o, &i));
    STEP(AddKey(*o, LT_Icon5, i, keys, count));
  }
  if (!fax && o->foldKind) {
    if (o->foldKind > 4 || o->foldSide > 1) return 1;
    // foldKind starts at 1 because 0 means no fold, so it is lowered by one. Kind 4 with side 1
    // gives row 7, the last one.
    STEP(AddKey(*o, LT_Icon6, (o->foldKind - 1) * 2 + o->foldSide, keys, count));
  }
  return 0;
}

#undef STEP

WORD bmp_LayoutKeys(const LayoutOption *o, BOOL fax, LayerKey *keys, DWORD *count) {
  if (!o || !keys || !count) return BMP_ERR_ARG;
  *count = 0;
  WORD rc = BMP_OK;
  switch (o->layoutKind) {
    case 0: rc = bmp_LayoutNormal(o, keys, count) ? BMP_ERR_DRAW : BMP_OK; break;
    case 1: rc = bmp_LayoutPoster(o, keys, count) ? BMP_ERR_DRAW : BMP_OK; break;
    case 2: rc = bmp_LayoutBooklet(o, keys, count) ? BMP_ERR_DRAW : BMP_OK; break;
    default: rc = BMP_ERR_SETTING; break;
  }
  // The icons are added even if the page layers failed, behind whatever keys were made. The first
  // error is the one reported; an icon failure counts only if nothing failed before.
  if (bmp_LayoutIcons(o, fax, keys, count) && rc == BMP_OK) rc = BMP_ERR_DRAW;
  return rc;
}

// *out is set to null once the arguments pass. The caller must look at *out as well as the result,
// since BMP_ERR_LOAD still comes with a list.
WORD bmp_MakeLayerLayout(HMODULE module, HWND control, DWORD, BYTE *devmode, BYTE *, LayerEntry **out,
                         HPALETTE *palette) {
  if (!module || !control || !out) return BMP_ERR_ARG;
  *out = nullptr;
  HWND dialog = GetParent(control);
  LayoutOption o{};
  WORD rc = bmp_GetLayoutOption(devmode, dialog, &o);
  if (rc == 2) rc = BMP_ERR_ARG;
  else if (rc == 4) rc = BMP_ERR_SETTING;
  else if (rc) rc = BMP_ERR_DRAW;
  LayerKey keys[LAYOUT_MAX_KEYS] = {};
  DWORD n = 0;
  UiData *ui = uiGetUiData(dialog);
  WORD built = bmp_LayoutKeys(&o, ui && uiCom_IsFaxDriver(ui), keys, &n);
  if (rc == BMP_OK) rc = built;
  // No list exists yet, so a failure here leaves nothing to free.
  if (rc != BMP_OK) return rc;
  LayerEntry *list = bmp_AllocLayer(n);
  if (!list) return BMP_ERR_MEMORY;
  DWORD made = 0;
  for (DWORD k = 0; k < n; ++k) {
    HBITMAP b = nullptr;
    // A bitmap that fails to load is left out and the rest move up, so the loaded layers stay
    // together at the front of the list. The palette pointer is passed on with each load.
    if (bmp_LoadBitmap(module, control, keys[k].number, palette, &b) != BMP_OK) {
      rc = BMP_ERR_LOAD;
      continue;
    }
    list[made++] = {b, keys[k].x, keys[k].y};
  }
  *out = list;
  return rc;
}

// Holds every setting that bmp_GetLayoutOption reads, and some it does not, such as 0x0008. A
// setting newly read there belongs here too, and UI_LAYOUT_PREVIEW_WATCH must grow with the list.
const DspInfo uiLayoutPreviewWatch[UI_LAYOUT_PREVIEW_WATCH] = {
    {0x0008, 3}, {0x0106, 3}, {0x0126, 3}, {0x0007, 3}, {0x0012, 3}, {0x0010, 3}, {0x010E, 3}, {0x0521, 3},
    {0x0127, 3}, {0x0108, 3}, {0x0141, 3}, {0x0128, 3}, {0x0505, 3}, {0x0129, 3}, {0x0142, 3}, {0x01BE, 3},
    {0x0140, 3}, {0x0155, 3}, {0x0156, 3}, {0x0157, 3}, {0x0147, 3}, {0x0148, 3}, {0x01B5, 3}, {0x01B9, 3},
    {0x1422, 3}, {0x01BD, 3}, {0x0530, 3}, {0x014C, 3}, {0x01CA, 3}, {0x0153, 3}, {0x0532, 3}, {0x01C0, 3},
    {0x01C1, 3}, {0x01C2, 3}, {0x0510, 3}, {0x0511, 3}, {0x0512, 3}, {0x0513, 3}, {0x0514, 3}, {0x0515, 3}};
