// Booklet imposition: which pages share a side, in which half and order
// they come back, how a book splits into partitions, and where the halves
// land on the sheet.
#include "render/ctl/booklet.h"

#include "tests/render/ctl/storefixture.h"

namespace {

using namespace storetest;

// Stands in the tables for a half that stays blank because the book has no page for it.
constexpr int X = BOOKLET_NO_PAGE;

// Setup handed to j.open(). The defaults give one undivided book; kind and value choose how it
// splits into partitions.
void booklet(Job& j, DWORD kind = 0, WORD value = 0) {
  j.ji.booklet = 1;
  j.ji.bookletKind = kind;
  j.ji.bookletValue = value;
  j.li.bookletBinding = 2;
  j.job.caps[0] |= 0x400;  // sides in print order: the order flag stays clear
}

// The two pages of a side add up to a constant: for pages 0 to 7 it is 7, so 4 goes with 3 and 0
// with 7. Seven pages still take two sheets, which leaves the partner of page 0 blank. Binding 1
// swaps the halves, order 1 starts from the outermost side, and a one-sided cover carries two
// pages instead of four, so six pages fill three sides.
TEST(Booklet, PagesOnEachSide) {
  struct Case {
    const char* what;
    DWORD first, last, binding, order, cover;
    std::vector<std::array<int, 2>> sides;  // half 0, half 1
  };
  const Case cases[] = {
      {"eight pages", 0, 7, 2, 0, 0, {{4, 3}, {2, 5}, {6, 1}, {0, 7}}},
      {"seven pages", 0, 6, 2, 0, 0, {{4, 3}, {2, 5}, {6, 1}, {0, X}}},
      {"bound on side one", 0, 7, 1, 0, 0, {{3, 4}, {5, 2}, {1, 6}, {7, 0}}},
      {"sides in sheet order", 0, 7, 2, 1, 0, {{0, 7}, {6, 1}, {2, 5}, {4, 3}}},
      {"a later partition", 8, 11, 2, 0, 0, {{10, 9}, {8, 11}}},
      {"one-sided cover", 0, 5, 2, 0, 1, {{3, 2}, {1, 4}, {0, 5}}},
  };
  for (const Case& c : cases) {
    const DWORD n = booklet_getNumOfPaperSurfaces(c.first, c.last, c.cover);
    ASSERT_EQ(n, c.sides.size()) << c.what;
    for (DWORD s = 0; s < n; ++s)
      for (DWORD h = 0; h < 2; ++h)
        EXPECT_EQ(booklet_getLogicalPage(c.first, c.last, s, c.binding, h, c.order, c.cover), c.sides[s][h])
            << c.what << " side " << s << " half " << h;
    // Sides count from 0, so the index equal to the count is already out of range.
    EXPECT_EQ(booklet_getLogicalPage(c.first, c.last, n, c.binding, 0, c.order, c.cover), -1) << c.what;
  }
}

TEST(Booklet, PartitionsAndSessions) {
  BookletPartition list[3];
  // A null list only counts the partitions; the second call fills the array.
  ASSERT_EQ(booklet_getBookletPartitionList(40, 0, 4, nullptr), 3);
  ASSERT_EQ(booklet_getBookletPartitionList(40, 0, 4, list), 3);
  // Forty pages are ten sheets of four. With at most four sheets a partition that takes three
  // partitions, shared out as 4, 3 and 3 sheets, or 16, 12 and 12 pages.
  const WORD expected[3][2] = {{0, 15}, {16, 27}, {28, 39}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].first, expected[i][0]) << i;
    EXPECT_EQ(list[i].last, expected[i][1]) << i;
  }
  // The reversed list starts with the last partition, but page numbers still rise within each one.
  ASSERT_EQ(booklet_getBookletPartitionList(40, 1, 4, list), 3);
  EXPECT_EQ(list[0].first, 28);
  EXPECT_EQ(list[2].last, 15);
  // The last partition ends at the last page.
  ASSERT_EQ(booklet_getBookletPartitionList(9, 0, 4, list), 1);
  // Nine pages need three sheets with twelve places, yet the range stops at page 8 and not at 11.
  EXPECT_EQ(list[0].last, 8);
  EXPECT_EQ(booklet_getBookletPartitionList(0, 0, 4, list), -1);
  EXPECT_EQ(booklet_getBookletPartitionList(8, 0, 0, list), -1);

  struct Session {
    DWORD first, last, sheets, cover;
    int complete;
  };
  // Two sheets hold eight pages, or six when the first is a one-sided cover, so 0..5 is complete
  // with a cover and 0..4 is not. Zero sheets or a last page before the first never count as
  // complete.
  const Session sessions[] = {{0, 7, 2, 0, 1}, {0, 6, 2, 0, 0}, {0, 5, 2, 1, 1}, {0, 4, 2, 1, 0},
                              {8, 15, 2, 1, 1}, {0, 7, 0, 0, 0}, {5, 4, 1, 0, 0}};
  for (const Session& s : sessions)
    EXPECT_EQ(booklet_checkSession(s.first, s.last, s.sheets, s.cover), s.complete)
        << s.first << ".." << s.last << " sheets " << s.sheets << " cover " << s.cover;
}

// Even pages keep their position. On odd pages orientation 0 swaps 0 with 1 and 2 with 3, while
// orientation 1 swaps 0 with 3 and 1 with 2. Position 4 has no mirror image, and larger values end
// up as 4.
TEST(Booklet, PrintPositionMirroredOnOddPages) {
  struct Case {
    DWORD position, page, orient, result;
  };
  const Case cases[] = {{1, 2, 0, 1}, {0, 1, 0, 1}, {2, 1, 0, 3}, {0, 1, 1, 3}, {1, 3, 1, 2},
                        {4, 1, 0, 4}, {9, 0, 0, 4}, {9, 1, 1, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(booklet_printPosition(c.position, c.page, c.orient), c.result)
        << c.position << " page " << c.page << " orient " << c.orient;
}

struct Replay {
  WORD page;
  DWORD kind;
  // Booklet replays carry the number of the other page on the side in the record's colorMode
  // field.
  SHORT partner;
  bool operator==(const Replay&) const = default;
};
std::vector<Replay> replayed(const Job& j) {
  std::vector<Replay> v;
  for (const XlIcReplay& r : j.replays()) v.push_back({r.page, r.kind, r.colorMode});
  return v;
}

TEST(Booklet, EightPagesReplayedTwoToASide) {
  Job j;
  j.open([](Job& x) { booklet(x); });
  ASSERT_EQ(j.pages(8), 0);
  // Which pages share a side depends on the last page number, so an undivided book cannot print
  // before the job closes.
  EXPECT_TRUE(j.replays().empty());
  ASSERT_EQ(j.close(), 0);
  // Per side: the higher page opens it, the lower one ends it.
  const std::vector<Replay> expected = {{4, 9, 3}, {3, 14, 4}, {5, 9, 2}, {2, 14, 5},
                                        {6, 9, 1}, {1, 14, 6}, {7, 9, 0}, {0, 14, 7}};
  EXPECT_EQ(replayed(j), expected);
  const auto r = j.records();
  // The whole book goes through one store, so this pair of codes appears once; with two partitions
  // it appears twice.
  EXPECT_EQ(only(r, {132, 135}), (std::vector<BYTE>{132, 135}));
  for (const Record& x : r)
    if (x.code == XLIC_PAGESTORING_START) {
      EXPECT_EQ(x.as<XlIcStoringStart>().modeBits, XLIC_STORE_BOOKLET);
    }
  EXPECT_EQ(j.ji.bookletSurfaceOrder, 0u);
}

TEST(Booklet, SevenPagesLeaveThePlaceOfTheEighthEmpty) {
  Job j;
  j.open([](Job& x) { booklet(x); });
  ASSERT_EQ(j.pages(7), 0);
  ASSERT_EQ(j.close(), 0);
  const auto v = replayed(j);
  ASSERT_EQ(v.size(), 7u);
  // Page 0 would share its side with page 7. Without that page a single replay of kind 15 takes
  // the place of the 9 and 14 pair.
  EXPECT_EQ(v.back(), (Replay{0, 15, STORE_NO_PAGE}));
}

TEST(Booklet, FixedPartitionsPrintAsTheyFill) {
  Job j;
  // Two sheets a partition means eight pages, so the eighth page triggers printing without waiting
  // for the close.
  j.open([](Job& x) { booklet(x, 2, 2); });
  ASSERT_EQ(j.pages(8), 0);
  // The partition of two sheets is complete: printed and disposed.
  EXPECT_EQ(j.replays().size(), 8u);
  EXPECT_EQ(j.pc.storingState, XLIC_STORING_IDLE);
  ASSERT_EQ(j.page(), 0);
  std::vector<WORD> inits;
  for (const Record& x : j.records())
    if (x.code == XLIC_PAGESTORING_INIT) inits.push_back(x.as<XlIcStoringInit>().firstPage);
  // The ninth page sets up a second store, whose numbering goes on from the job's page count
  // instead of restarting at 0.
  EXPECT_EQ(inits, (std::vector<WORD>{0, 8}));
  ASSERT_EQ(j.close(), 0);
  const auto v = replayed(j);
  // Eight replays from the full partition and one from the close, where page 8 is alone in its
  // partition.
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(v.back().page, 8);
  EXPECT_EQ(only(j.records(), {132, 135}), (std::vector<BYTE>{132, 135, 132, 135}));
}

TEST(Booklet, EqualPartitionsWithStoreAllAndReverse) {
  Job j;
  j.open([](Job& x) {
    booklet(x, 1, 1);
    x.ji.storeAll = 1;
    x.ji.reverse = 1;
  });
  ASSERT_EQ(j.pages(8), 0);
  ASSERT_EQ(j.close(), 0);
  const auto v = replayed(j);
  ASSERT_EQ(v.size(), 8u);
  // Two books of one sheet each, the second first; reversed sides.
  for (int i = 0; i < 4; ++i) EXPECT_GE(v[i].page, 4) << i;
  // Only the order of the two books is checked here, not the order of pages within each.
  for (int i = 4; i < 8; ++i) EXPECT_LT(v[i].page, 4) << i;
}

// Where a point of the page lands on the sheet.
std::array<double, 2> apply(const FLOAT m[6], double x, double y) {
  // The matrix maps row vectors: m[0] and m[1] are the image of the x axis, m[2] and m[3] that of
  // the y axis, m[4] and m[5] the offset.
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

TEST(Booklet, HalvesShareTheSheet) {
  // A4 pages on an A4 sheet: each page turned and scaled into one half,
  // the halves one above the other, the gutter kept free at the fold (the
  // halves shrink for it with automatic scaling).
  for (WORD gutter : {0, 100}) {
    Job j;
    j.open([&](Job& x) {
      booklet(x);
      x.li.bookletOpt3 = gutter;
      x.li.bookletOpt2 = 1;
    });
    BookletParams b;
    FLOAT m[2][6];
    for (DWORD h = 0; h < 2; ++h) {
      ASSERT_EQ(set_bookletParams(&b, &j.li, 0, h, 2), 0);
      EXPECT_EQ(b.half, h);
      EXPECT_EQ(b.binding2, 1u);
      ASSERT_EQ(booklet_getLayoutMatrics(m[h], &b), 0);
    }
    // After the loop b holds the parameters of half 1; the page and sheet measures read from it
    // serve for both halves.
    const double pw = b.printRight - b.printLeft, ph = b.printBottom - b.printTop;
    // The gutter is in tenths of a millimetre and the sheet in 600 dpi dots, so 100 becomes about
    // 236 dots, kept free on each side of the fold.
    const double fold = b.outHeight / 2, g = gutter * 600 / 254.0;
    EXPECT_FLOAT_EQ(m[0][1], m[1][1]) << "the same scale in both halves";
    // With 4.2 mm margins A4 prints 201.6 by 288.6 mm. Turned, the page length must fit the sheet
    // width: 201.6 / 288.6 = 0.699. A 10 mm gutter leaves 148.5 - 4.2 - 10 = 134.3 mm for the page
    // width, and 134.3 / 201.6 = 0.666 becomes the tighter limit.
    EXPECT_NEAR(m[0][1], gutter ? 0.666 : 0.699, 0.002);
    // A quarter turn leaves no x-to-x term, which is why the scale is read from m[h][1].
    EXPECT_FLOAT_EQ(m[0][0], 0);
    for (DWORD h = 0; h < 2; ++h) {
      // Two opposite corners are enough, since a quarter turn keeps the page's edges parallel to
      // the sheet's.
      for (auto [x, y] : {std::array<double, 2>{0, 0}, {pw, ph}}) {
        const auto p = apply(m[h], x, y);
        EXPECT_GE(p[0], b.outLeft - 0.5) << h;
        EXPECT_LE(p[0], b.outRight + 0.5) << h;
        if (h == 0) {
          EXPECT_GE(p[1], b.outTop - 0.5);
          EXPECT_LE(p[1], fold - g + 0.5) << gutter;
        } else {
          EXPECT_GE(p[1], fold + g - 0.5) << gutter;
          EXPECT_LE(p[1], b.outBottom + 0.5);
        }
      }
    }
  }
}

// The steps build on one another in a single job, so their order matters: each refusal is provoked
// by changing one field, which is put back before the next successful call.
TEST(Booklet, RefusedSteps) {
  Job j;
  j.open([](Job& x) { booklet(x); });
  EXPECT_EQ(booklet_endPage(&j.job), -1) << "no page stored";
  EXPECT_EQ(booklet_startPage(&j.job), -1) << "no store set up";
  EXPECT_EQ(booklet_finishBook(&j.job), 0) << "nothing stored, nothing to do";
  j.ji.poster = 1;
  EXPECT_EQ(booklet_startBook(&j.job), -1);
  j.ji.poster = 0;
  ASSERT_EQ(booklet_startBook(&j.job), 0);
  j.pc.physicalPages = 2;
  EXPECT_EQ(booklet_startPage(&j.job), -1) << "out of sequence";
  j.pc.physicalPages = 0;
  ASSERT_EQ(booklet_startPage(&j.job), 0);
  j.ji.storeAll = 1;
  EXPECT_EQ(booklet_endPage(&j.job), -1) << "store-all ends its own pages";
  // The earlier finishBook call returned 0 because nothing was stored. With a store set up and a
  // page started, the missing header flag makes it fail.
  j.pc.state &= ~PAGECTRL_HEADER;
  EXPECT_EQ(booklet_finishBook(&j.job), -1) << "before the job header";
}

}  // namespace
