// Poster parts: which windows of the enlarged page each sheet shows, in
// which order, and the crop marks drawn into the stored page.
#include "render/ctl/poster.h"

#include "tests/render/ctl/storefixture.h"
#include "tests/render/xl/xlreader.h"

namespace {

using namespace storetest;

void poster(Job& j, WORD n) {
  j.ji.poster = 1;
  j.ji.posterColumns = j.ji.posterRows = n;
  j.li.posterColumns = j.li.posterRows = n;
}

TEST(Poster, TwoByTwoPartsAbutInReadingOrder) {
  for (bool reverse : {false, true}) {
    Job j;
    j.open([&](Job& x) {
      poster(x, 2);
      x.ji.reverse = reverse;
    });
    ASSERT_EQ(j.page(), 0);
    const auto r = j.records();
    EXPECT_EQ(only(r, {132, 133, 134, 135, 136}), (std::vector<BYTE>{132, 133, 134, 136, 136, 136, 136, 135}));
    for (const Record& x : r) {
      if (x.code == XLIC_PAGESTORING_INIT) {
        EXPECT_EQ(x.as<XlIcStoringInit>().growth, STORE_BLOCK_PAGE);
      }
      if (x.code == XLIC_PAGESTORING_START) {
        EXPECT_EQ(x.as<XlIcStoringStart>().modeBits, XLIC_STORE_POSTER);
      }
      // The stored page is drawn untransformed; the replay places it.
      if (x.code == XLIC_SETCOORDINATE) {
        const std::array<FLOAT, 6> identity{{1, 0, 0, 1, 0, 0}};
        EXPECT_EQ((x.as<std::array<FLOAT, 6>>()), identity);
      }
    }
    const auto rep = j.replays();
    ASSERT_EQ(rep.size(), 4u);
    // Part 0 is the top-left window: the others are shifted by one
    // printable width or height (201.6 and 288.6 mm at 600 dpi).
    const double pw = 2016 * 600 / 254.0, ph = 2886 * 600 / 254.0;
    const XlIcReplay& first = reverse ? rep[3] : rep[0];
    EXPECT_NEAR(first.matrix[0], 2, 0.01);
    EXPECT_NEAR(first.matrix[3], 2, 0.01);
    const double shift[4][2] = {{0, 0}, {pw, 0}, {0, ph}, {pw, ph}};
    for (int k = 0; k < 4; ++k) {
      const XlIcReplay& x = rep[reverse ? 3 - k : k];
      EXPECT_EQ(x.kind, STORE_REPLAY_START);
      EXPECT_EQ(x.page, 0);
      EXPECT_EQ(x.colorMode, STORE_NO_PARTNER);
      EXPECT_EQ(x.last, STORE_KEEP_BIN);
      EXPECT_NEAR(first.matrix[4] - x.matrix[4], shift[k][0], 0.5) << k;
      EXPECT_NEAR(first.matrix[5] - x.matrix[5], shift[k][1], 0.5) << k;
    }
    EXPECT_EQ(j.pc.storingState, XLIC_STORING_IDLE);
    ASSERT_EQ(j.close(), 0);
  }
}

TEST(Poster, WithStoreAllThePartsComeAtTheEnd) {
  Job j;
  j.open([](Job& x) {
    poster(x, 3);
    x.ji.storeAll = 1;
    x.ji.reverse = 1;
  });
  ASSERT_EQ(j.pages(2), 0);
  EXPECT_TRUE(j.replays().empty());
  ASSERT_EQ(j.close(), 0);
  const auto rep = j.replays();
  ASSERT_EQ(rep.size(), 18u);
  // Reversed: the last page first, its parts last to first.
  EXPECT_EQ(rep[0].page, 1);
  EXPECT_EQ(rep[9].page, 0);
  EXPECT_NEAR(rep[0].matrix[4], rep[9].matrix[4], 0.5);
  EXPECT_GT(rep[8].matrix[4], rep[0].matrix[4]);
}

TEST(Poster, StoredWhiteBackSideComesBackAsOneWhitePage) {
  // A reversed duplex poster of one page: the sheet's back is stored white
  // and comes first, as one whole page, not cut into parts.
  Job j;
  j.open([](Job& x) {
    poster(x, 2);
    x.ji.storeAll = 1;
    x.ji.reverse = 1;
    x.ji.sides = 2;
  });
  ASSERT_EQ(j.page(), 0);
  ASSERT_EQ(j.close(), 0);
  const auto rep = j.replays();
  ASSERT_EQ(rep.size(), 5u);
  EXPECT_EQ(rep[0].page, 1);
  EXPECT_EQ(rep[0].kind, STORE_REPLAY_AS_STORED);
  for (size_t i = 1; i < rep.size(); ++i) {
    EXPECT_EQ(rep[i].page, 0) << i;
    EXPECT_EQ(rep[i].kind, STORE_REPLAY_START) << i;
  }
}

TEST(Poster, TraversalFromTheEnlargedMatrix) {
  struct Case {
    const char* what;
    FLOAT m[4];
    int result;
    DWORD columnsFirst;
    SHORT rowStep;
    WORD firstRow, lastRow;
  };
  const Case cases[] = {
      {"upright", {2, 0, 0, 2}, 0, 1, 1, 0, 2},
      {"mirrored stays upright", {-2, 0, 0, 2}, 0, 1, 1, 0, 2},
      {"quarter turn", {0, 2, -2, 0}, 0, 0, -1, 2, 0},
      {"other quarter turn", {0, -2, 2, 0}, 0, 0, -1, 2, 0},
      {"sheared", {2, 1, 0, 2}, -1, 0, 0, 0, 0},
      {"degenerate", {0, 0, 0, 2}, -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PosterParam p{};
    std::memcpy(p.matrix, c.m, sizeof c.m);
    p.columns = p.rows = 3;
    ASSERT_EQ(pstrJob_getDirection(&p), c.result) << c.what;
    if (c.result) {
      FLOAT m[6];
      EXPECT_EQ(pstrJob_getPageXform(m, &p, 0), -1) << c.what;
      continue;
    }
    EXPECT_EQ(p.columnsFirst, c.columnsFirst) << c.what;
    EXPECT_EQ(p.rowStep, c.rowStep) << c.what;
    EXPECT_EQ(p.firstRow, c.firstRow) << c.what;
    EXPECT_EQ(p.lastRow, c.lastRow) << c.what;
    EXPECT_EQ(p.lastColumn, 2) << c.what;
  }
}

TEST(Poster, PartMatrixWalksTheGrid) {
  PosterParam p{};
  const FLOAT turned[6] = {0, 2, -2, 0, 1000, 50};
  std::memcpy(p.matrix, turned, sizeof turned);
  p.columns = p.rows = 2;
  p.partWidth = 100;
  p.partHeight = 10;
  ASSERT_EQ(pstrJob_getDirection(&p), 0);
  // Rows vary fastest, from the last row up.
  const double expected[4][2] = {{1000, 40}, {1000, 50}, {900, 40}, {900, 50}};
  for (DWORD k = 0; k < 4; ++k) {
    FLOAT m[6];
    ASSERT_EQ(pstrJob_getPageXform(m, &p, k), 0) << k;
    EXPECT_FLOAT_EQ(m[4], expected[k][0]) << k;
    EXPECT_FLOAT_EQ(m[5], expected[k][1]) << k;
    EXPECT_FLOAT_EQ(m[1], 2);
  }
  FLOAT m[6];
  EXPECT_EQ(pstrJob_getPageXform(m, &p, 4), -1) << "past the last part";
  // A paper too large to enlarge has no parts.
  layoutInfo l{};
  l.posterColumns = l.posterRows = 4;
  l.output.printWidth = 20000;
  l.output.width = 20100;
  PosterParam q{};
  EXPECT_EQ(pstrJob_getLayoutParam(&l, &q), -1);
  l.posterColumns = 0;
  EXPECT_EQ(pstrJob_getLayoutParam(&l, &q), -1);
}

TEST(Poster, CropMarksAt600Dpi) {
  Job j;
  j.open([](Job& x) {
    poster(x, 2);
    x.ji.posterCropMarks = 1;
  });
  ASSERT_EQ(j.page(), 0);
  std::vector<BYTE> stream(j.mem.bytes.begin() + static_cast<std::ptrdiff_t>(j.mark), j.mem.bytes.end());
  const auto rd = xltest::readXl(stream, xltest::ReadMode::Operators);
  ASSERT_TRUE(rd.ok) << rd.error;
  size_t dash = rd.ops.size();
  for (size_t i = 0; i < rd.ops.size(); ++i)
    if (rd.ops[i].tag == xl::kSetLineDash) dash = i;
  ASSERT_LT(dash, rd.ops.size());
  const auto* style = rd.ops[dash].find(xl::kLineDashStyle);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->value.integer(0), 40);
  EXPECT_EQ(style->value.integer(1), 10);
  const xltest::Operator* width = nullptr;
  std::vector<const xltest::Operator*> cursors, ends;
  for (size_t i = 0; i < rd.ops.size(); ++i) {
    if (rd.ops[i].tag == xl::kSetPenWidth && i < dash) width = &rd.ops[i];
    if (i > dash && rd.ops[i].tag == xl::kSetCursor) cursors.push_back(&rd.ops[i]);
    if (i > dash && rd.ops[i].tag == xl::kLinePath) ends.push_back(&rd.ops[i]);
  }
  ASSERT_TRUE(width);
  EXPECT_EQ(width->find(xl::kPenWidth)->value.integer(), 2);
  ASSERT_EQ(ends.size(), 12u);
  ASSERT_EQ(cursors.size(), 12u);
  // The first mark runs from the inset corner along the bottom edge.
  const LONG H = static_cast<LONG>(2886 * 600 / 254.0);
  EXPECT_EQ(cursors[0]->find(xl::kPoint)->value.integer(0), 2);
  EXPECT_EQ(cursors[0]->find(xl::kPoint)->value.integer(1), H - 2);
  EXPECT_EQ(ends[0]->find(xl::kEndPoint)->value.integer(0), 2 + 236);
  EXPECT_EQ(ends[0]->find(xl::kEndPoint)->value.integer(1), H - 2);
  // The marks come before the page is shown, inside the stored page.
  const auto r = j.records();
  size_t show = 0, stop = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].code == XLIC_SHOWPAGE) show = r[i].offset;
    if (r[i].code == XLIC_PAGESTORING_STOP) stop = r[i].offset;
  }
  EXPECT_LT(j.mark + rd.ops[dash].offset, show);
  EXPECT_LT(show, stop);
  ASSERT_EQ(j.close(), 0);
}

TEST(Poster, RefusedSteps) {
  Job j;
  j.open([](Job& x) { poster(x, 2); });
  EXPECT_EQ(poster_endPage(&j.job), -1) << "no page stored";
  j.ji.nup = 2;
  EXPECT_EQ(poster_start(&j.job), -1) << "two pages on a side";
  j.ji.nup = 1;
  j.ji.booklet = 1;
  EXPECT_EQ(poster_start(&j.job), -1) << "a booklet";
  j.ji.booklet = 0;
  ASSERT_EQ(poster_start(&j.job), 0);
  EXPECT_EQ(poster_start(&j.job), -1) << "a page is being stored";
}

}  // namespace
