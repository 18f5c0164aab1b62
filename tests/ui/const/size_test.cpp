// Paper and tray size checks: sizes of papers, ranges of trays, the
// imageable area, and the record and condition checks with their flags.
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Fixture for the size checks. The model holds ten records without conditions that differ in their
// value, and a test fetches one by number and hands it to a check together with the current
// settings and a proposed item. The low byte of the value is the action, the rest selects the
// check: 0x2802 goes with check 0x2800. The checks report through a return code and, for most of
// them, through flags that tell which papers and trays are involved.
class CnstSize : public CnstTest {
 protected:
  void SetUp() override {
    CnstTest::SetUp();
    Model({{"$X", "constraint1 1 { target = (1, 0x0109, none) value = 0x0402 conditions = [] }\n"
                  "constraint1 2 { target = (1, 0x0109, none) value = 0x1002 conditions = [] }\n"
                  "constraint1 3 { target = (1, 0x0109, none) value = 0x2802 conditions = [] }\n"
                  "constraint1 4 { target = (1, 0x0109, none) value = 0x2C02 conditions = [] }\n"
                  "constraint1 5 { target = (1, 0x0109, none) value = 0x3002 conditions = [] }\n"
                  "constraint1 6 { target = (1, 0x0109, none) value = 0x1402 conditions = [] }\n"
                  "constraint1 7 { target = (1, 0x0109, none) value = 0x0802 conditions = [] }\n"
                  "constraint1 8 { target = (1, 0x0109, none) value = 0x0702 conditions = [] }\n"
                  "constraint1 9 { target = (1, 0x0109, none) value = 0x0C02 conditions = [] }\n"
                  "constraint1 10 { target = (1, 0x0109, none) value = 0x2402 conditions = [] }\n"}});
    Set(0x0521, 0);
    // No covers by default, which keeps the cover tray check inactive until a test switches it on.
    Set(0x014C, 0);
    Set(0x0185, 1);
    Set(0x010A, 1);
    Set(0x019A, 9);
    Set(0x019B, 9);
    Set(0x014D, 1);
    for (DdmID id : {0x0197, 0x0198, 0x0199}) Set(id, 1);
  }
  // The record stays owned by the fixture and is freed in TearDown, so callers must not free it. A
  // failed lookup is reported and gives null.
  void *Rec(WORD n) {
    void *rec = nullptr;
    EXPECT_EQ(ddd_GetDataByIDX(TRUE, &main_, &linked_, DDD_CONSTRAINT1, n, 0, &rec), DDD_OK);
    recs_.push_back(rec);
    return rec;
  }
  // The records are released before the base fixture they were read through is taken down.
  void TearDown() override {
    for (void *r : recs_) ddd_Free(&r, DDD_KIND_ANY);
    CnstTest::TearDown();
  }
  std::vector<void *> recs_;
};

}  // namespace

TEST_F(CnstSize, PapersTraysAndImageableAreas) {
  CNST_ENV env = Env();
  WORD w = 0, l = 0;
  EXPECT_EQ(cnstUtil_GetPaperSize(&env, 9, &w, &l), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  // Paper 262 has index 0 with its width in 0x1701 and its length in 0x1715, so index 2 leads to
  // 0x1703 and 0x1717.
  Set(0x1703, 1234);  // user paper 264 has index 2
  Set(0x1717, 2345);
  EXPECT_EQ(cnstUtil_GetPaperSize(&env, 264, &w, &l), 1);
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(l, 2345);
  // Paper 9 is not a user paper, so this lookup answers 0, though the general one above knows its
  // size. For both functions 1 means found.
  EXPECT_EQ(cnstUtil_getUserPaperSize(&env, 9, &w, &l), 0);
  EXPECT_EQ(cnstUtil_GetPaperSize(&env, 77, &w, &l), 0);
  DDD_POINT lo{}, hi{};
  // Here 0 is success. Tray 2 gives 7, as it takes no user sizes, and an unknown tray or setting
  // gives 1.
  EXPECT_EQ(cnstUtil_getTrayAcceptableSize(&env, 5, 1, &lo, &hi), 0);
  EXPECT_EQ(lo.x, 900);
  EXPECT_EQ(hi.y, 3556);
  EXPECT_EQ(cnstUtil_getTrayAcceptableSize(&env, 5, 2, &lo, &hi), 7);
  EXPECT_EQ(cnstUtil_getTrayAcceptableSize(&env, 5, 0, &lo, &hi), 1);
  EXPECT_EQ(cnstUtil_getTrayAcceptableSize(&env, 9, 1, &lo, &hi), 1);
  DWORD iw = 0, il = 0;
  EXPECT_EQ(cnstUtil_GetRealImageableArea(&env, 9, &iw, &il), 0);
  EXPECT_EQ(iw, 2016u);
  EXPECT_EQ(il, 2886u);
  // User paper: its size less the default margins, within the record's range.
  UserPaper(2000, 3000);
  EXPECT_EQ(cnstUtil_GetRealImageableArea(&env, 262, &iw, &il), 0);
  // 84 covers the margins of both sides, 4.2 mm each.
  EXPECT_EQ(iw, 2000u - 84);
  EXPECT_EQ(il, 3000u - 84);
  UserPaper(2159, 3556);
  EXPECT_EQ(cnstUtil_GetRealImageableArea(&env, 262, &iw, &il), 0);
  EXPECT_EQ(iw, 2075u) << "limited by the upper imageable size";
  EXPECT_EQ(il, 3472u);
  // 100 - 84 would leave 16, which is raised to the lower limit of 816.
  UserPaper(100, 100);
  EXPECT_EQ(cnstUtil_GetRealImageableArea(&env, 262, &iw, &il), 0);
  EXPECT_EQ(iw, 816u) << "at least the lower imageable size";
}

TEST_F(CnstSize, PaperTrayCheckOfTheTrayAgainstTheOutputPaper) {
  // The second case lies exactly on the lower bounds and passes, so the bounds are inclusive.
  struct Case {
    WORD paper, tray, w, l;
    WORD expect, flags;
  } cases[] = {
      {262, 1, 1000, 1500, 0, 0},        // within the bypass tray's range
      {262, 1, 900, 1480, 0, 0},         // on the bounds
      {262, 1, 2200, 1500, 1, 0x000B},   // too wide: paper (same as output), output paper, tray
      {262, 2, 1000, 1500, 1, 0x000B},   // the cassette takes no user size
      {9, 2, 0, 0, 0, 0},                // a listed standard paper
  };
  for (const Case &c : cases) {
    if (c.paper == 262) UserPaper(c.w, c.l);
    else Set(0x0008, c.paper), Set(0x0106, 267);
    Set(0x0109, c.tray);
    CNST_ENV env = Env();
    CNST_ITEM item{0x0109, 3, nullptr};
    // Starts with a foreign bit to show how flags are written: a hit adds its bits to what is
    // there, a pass sets the whole word to 0.
    WORD flags = 0x8000;
    EXPECT_EQ(local_Check_PaperTraySize(0, &env, &item, Rec(1), &flags), c.expect) << c.paper << "/" << c.tray;
    EXPECT_EQ(flags, c.expect ? 0x8000 | c.flags : 0) << c.paper << "/" << c.tray;
  }
  // The proposed tray stands in for the current one.
  UserPaper(1000, 1500);
  Set(0x0109, 1);
  CNST_ENV env = Env();
  const WORD cassette = 2;
  CNST_ITEM item{0x0109, 3, &cassette};
  WORD flags = 0;
  // Tray 1 is in force and would accept this paper; the hit comes from the proposed cassette.
  EXPECT_EQ(local_Check_PaperTraySize(0, &env, &item, Rec(1), &flags), 1);
  // Interleave check inactive while interleaving is off; a type outside the table answers 0.
  EXPECT_EQ(local_Check_PaperTraySize(0, &env, &item, Rec(7), &flags), 0);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(local_Check_PaperTraySize(0, &env, &item, Rec(2), &flags), 0);
}

TEST_F(CnstSize, SecondTrayAndCoverTrayChecks) {
  // The tray column goes to the cover tray 0x014D. Record 9 looks at the second tray 0x010A
  // instead, which stays 1. In the flags 0x0001 and 0x0002 are paper and output paper, 0x0020 the
  // second tray and 0x0800 the cover tray.
  struct Case {
    WORD record, tray, coverType;
    WORD w, l;
    WORD expect, flags;
  } cases[] = {
      {9, 1, 0, 1000, 1500, 0, 0},        // the output tray's range holds it
      {9, 1, 0, 2200, 1500, 1, 0x0023},   // paper, output paper, second tray
      {10, 2, 1, 1000, 1500, 1, 0x0803},  // covers from the cassette: paper, output paper, cover tray
      {10, 1, 1, 1000, 1500, 0, 0},
      {10, 2, 0, 1000, 1500, 0, 0},       // no cover: the check is not active
  };
  for (const Case &c : cases) {
    UserPaper(c.w, c.l);
    Set(0x010A, 1);
    Set(0x014D, c.tray);
    Set(0x014C, c.coverType);
    CNST_ENV env = Env();
    CNST_ITEM item{0x0109, 3, nullptr};
    WORD flags = 0;
    EXPECT_EQ(local_Check_PaperTraySize(0, &env, &item, Rec(c.record), &flags), c.expect) << c.record << "/" << c.tray;
    EXPECT_EQ(flags, c.flags) << c.record << "/" << c.tray;
  }
}

TEST_F(CnstSize, ManualFeedTrayNamesTheCoversFedFromIt) {
  UserPaper(1000, 1500);
  Set(0x019A, 262);
  // 0x0198 and 0x0199 keep the 1 from SetUp, so 0x0197 is the one cover setting that adds a bit,
  // 0x0100, to the 0x0040 of the tray's paper.
  Set(0x0197, 4);
  CNST_ENV env = Env();
  CNST_ITEM item{0x019A, 3, nullptr};
  WORD flags = 0;
  EXPECT_EQ(local_Check_PaperTraySize(0, &env, &item, Rec(6), &flags), 1);
  EXPECT_EQ(flags, 0x0040 | 0x0100);
}

TEST_F(CnstSize, DuplexAndUserRangeChecksOnlyConcernUserPapers) {
  // The three duplex checks exclude one another: 0x2800 hits when the size fits unturned only,
  // 0x2C00 when it fits turned only, 0x3000 when it fits neither way. A size that fits both ways
  // hits none. The range check is separate and can hit along with any of them.
  struct Case {
    WORD w, l;
    WORD d2800, d2c00, d3000, range;
  } cases[] = {
      {1500, 1200, 0, 1, 0, 1},  // outside unturned, inside turned; below the record's 1480 length
      {2000, 3000, 0, 0, 0, 0},  // inside both ways
      {1200, 3500, 1, 0, 0, 0},  // unturned only
      {500, 500, 0, 0, 1, 1},    // neither
  };
  for (const Case &c : cases) {
    UserPaper(c.w, c.l);
    CNST_ENV env = Env();
    CNST_ITEM item{0x0010, 2, nullptr};
    EXPECT_EQ(local_Check_PaperDuplexSize(0, &env, &item, Rec(3), 0x2800), c.d2800) << c.w << "x" << c.l;
    EXPECT_EQ(local_Check_PaperDuplexSize(0, &env, &item, Rec(4), 0x2C00), c.d2c00) << c.w << "x" << c.l;
    EXPECT_EQ(local_Check_PaperDuplexSize(0, &env, &item, Rec(5), 0x3000), c.d3000) << c.w << "x" << c.l;
    EXPECT_EQ(local_Check_UserDefRange(0, &env, &item, Rec(2)), c.range) << c.w << "x" << c.l;
  }
  // The last user size, 500 x 500, hit both checks below. With a standard paper chosen it no
  // longer counts.
  Set(0x0008, 9);
  CNST_ENV env = Env();
  CNST_ITEM item{0x0010, 2, nullptr};
  EXPECT_EQ(local_Check_PaperDuplexSize(0, &env, &item, Rec(5), 0x3000), 0) << "a standard paper";
  EXPECT_EQ(local_Check_UserDefRange(0, &env, &item, Rec(2)), 0);
}

TEST_F(CnstSize, ConditionChecksOfTraySizeAndPaperSize) {
  UserPaper(1000, 2000);
  CNST_ENV env = Env();
  CNST_ITEM item{0x0010, 2, nullptr};
  WORD flags = 0;
  // For conditions 9 means that it holds and 10 that it does not. The bypass tray takes lengths
  // from 1480, so 1000 x 2000 fits as it is but not turned, where the length is 1000. Flags are
  // written anew each time and are 0 when the condition does not hold.
  struct Case {
    WORD tray;
    BYTE op;
    WORD expect, flags;
  } cases[] = {
      {1, 7, 10, 0},       {1, 10, 10, 0},      {1, 11, 9, 0x000B},  // turned: 2000 wide is fine, 1000 long is not
      {1, 12, 10, 0},      {2, 7, 9, 0x000B},   {2, 12, 9, 0x000B},
  };
  for (const Case &c : cases) {
    Set(0x0109, c.tray);
    EXPECT_EQ(cnstUtil_TraySizeCheck(&env, &item, c.op, &flags), c.expect) << c.tray << " op " << int(c.op);
    EXPECT_EQ(flags, c.flags) << c.tray << " op " << int(c.op);
  }
  // Size record 13: 1480-2970 by 2100-4200.
  EXPECT_EQ(cnstUtil_SizeCheck(&env, &item, 13, &flags), 9);
  EXPECT_EQ(flags, 0x0002);
  // Exactly on both lower bounds, which still counts as inside.
  UserPaper(1480, 2100);
  EXPECT_EQ(cnstUtil_SizeCheck(&env, &item, 13, &flags), 10);
  EXPECT_EQ(flags, 0);
  const WORD a4 = 9;
  CNST_ITEM out{0x0008, 2, &a4};
  // A4 is 2100 x 2970, within 1480-2970 and 2100-4200.
  EXPECT_EQ(cnstUtil_SizeCheck(&env, &out, 13, &flags), 10) << "the proposed standard paper";
  EXPECT_EQ(cnstUtil_SizeCheck(&env, &item, 99, &flags), 1);
}

TEST_F(CnstSize, RelationIdsOfSizeTypes) {
  CNST_LIST l;
  cnstList_Init(&l, 20);
  EXPECT_EQ(local_AddRelationID_Tray_Paper(0x0402, &l), 0);
  EXPECT_EQ(List(l), (std::vector<WORD>{0x0106, 0x0008, 0x0109, 0x000D}));
  // The list is not cleared between the calls. This type adds its two new ids behind the first
  // four, and the next one adds none but still returns 0.
  EXPECT_EQ(local_AddRelationID_Tray_Paper(0x1C03, &l), 0);
  EXPECT_EQ(List(l), (std::vector<WORD>{0x0106, 0x0008, 0x0109, 0x000D, 0x019B, 0x010A}));
  EXPECT_EQ(local_AddRelationID_Tray_Paper(0x1003, &l), 0);
  EXPECT_EQ(l.count, 6);
  cnstList_Clear(&l);
}

TEST_F(CnstSize, SizeCheckedRecordHitsOnlyWhenTheSizeIsAtFault) {
  Model({{"$P1", "[1]"}, {"$X", "constraint1 1 { target = (1, 0x0109, none) value = 0x0402 conditions = [] }"}});
  Set(0x0109, 1);
  const WORD cassette = 2;
  for (bool user : {true, false}) {
    if (user) UserPaper(1000, 1500);
    else Set(0x0008, 9), Set(0x0106, 267);
    // A fresh state each round, so that the flags of the user paper cannot reach the round with
    // A4.
    State s;
    ASSERT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0109, 3, &cassette, s.p,
                                     nullptr, 0),
              0);
    // The record has no conditions, so the size check alone decides. On a hit the action is the
    // low byte of 0x0402, that is 2.
    EXPECT_EQ(s->action, user ? 2 : 0);
    EXPECT_EQ(s->sizeFlags, user ? 0x000B : 0);
  }
}
