// Evaluation of one setting: lists, priorities, comparisons, condition
// groups, both record kinds, evaluation modes, the Default pass and the
// restrict list.
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Evaluates one setting at a time with const_UpdateConstDataX and tests the helpers it rests on:
// id lists, action priorities, value comparison and the writing of solutions. The fixture tests
// compile a model whose placeholder lists name the records to consider, store the settings the
// conditions look at, and evaluate duplex through Run. The outcome lands in a ConstData: the
// winning action, the records hit (hit7 for constraint1, hit8 for constraint2) and the related
// settings. A state carries over between runs, so tests use a fresh one unless the carry-over is
// the point. The last test walks the sample model instead.
class CnstEval : public CnstTest {
 protected:
  // Evaluates duplex (0x0010) with a proposed value, or the current one.
  WORD Run(WORD mode, const SHORT *value, ConstData *s, std::vector<WORD> *out = nullptr, const WORD *restrict_ = nullptr,
           WORD selection = 0) {
    WORD *list = nullptr;
    WORD rc = const_UpdateConstDataX(mode, printer_, &model_, dm_.data(), pd_.data(), restrict_, 0x0010, DDM_TYPE_SHORT,
                                     value, s, out ? &list : nullptr, selection);
    // The list ends with a zero word. A null list turns into an empty vector, so whatever the
    // caller had in out is replaced either way.
    if (out) *out = List(list);
    if (list) GlobalFree(list);
    return rc;
  }
};

// The value of the item whose record lists are $B1 and $B2. It is a named object because Run takes
// a pointer, where null asks for the current value.
const SHORT kLongEdge = 2;

}  // namespace

TEST(CnstList, GrowsByFiveBeyondItsInlineEntriesAndNeverHoldsAnIdTwice) {
  CNST_LIST l;
  cnstList_Init(&l, 8);
  // Twenty-three ids fill the list exactly: 8 inline plus three growth steps of 5.
  for (WORD i = 1; i <= 23; ++i) ASSERT_EQ(cnstUtil_AddWordArray(&l, i), 0);
  // Adding an id already present succeeds but leaves the count alone.
  EXPECT_EQ(cnstUtil_AddWordArray(&l, 5), 0);
  EXPECT_EQ(l.count, 23);
  ASSERT_NE(l.ids, nullptr);
  // The heap block has room for all 23 ids and not just the 15 beyond the inline part, so the
  // inline entries move into it when the list first grows.
  EXPECT_EQ(GlobalSize(l.ids), 23 * sizeof(WORD)) << "8 inline + 3 blocks of 5";
  // The next id no longer fits and brings one more step of five, giving room for 28.
  ASSERT_EQ(cnstUtil_AddWordArray(&l, 24), 0);
  EXPECT_EQ(GlobalSize(l.ids), 28 * sizeof(WORD));
  // Reading through cnstList_Data hides whether the ids are inline or on the heap; their order
  // survives each move.
  for (WORD i = 0; i < 24; ++i) EXPECT_EQ(cnstList_Data(&l)[i], i + 1);
  EXPECT_EQ(cnstUtil_AddWordArray(nullptr, 1), 1);
  cnstList_Clear(&l);
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.ids, nullptr);
}

TEST(CnstList, CopiedStatesKeepEveryEntryAndClearIndependently) {
  ConstData *a = const_AllocConstData(), *b = const_AllocConstData();
  ASSERT_TRUE(a && b);
  for (WORD i = 1; i <= 12; ++i) ASSERT_EQ(cnstUtil_AddWordArray(&a->hit7, i), 0);
  // Twenty-seven ids exceed the twenty that rel holds inline, so the copy has to deal with a heap
  // block too.
  for (WORD i = 1; i <= 27; ++i) ASSERT_EQ(cnstUtil_AddWordArray(&a->rel, WORD(0x100 + i)), 0);
  a->action = 3;
  a->sizeFlags = 0x0800;
  ASSERT_EQ(cnstUtil_CopyConstInfo(b, a), 0);
  // The source is emptied before the copy is read. If both shared a block, the checks on b below
  // would read released memory.
  cnstUtil_ClearConstInfo(a);
  EXPECT_EQ(a->hit7.count, 0);
  EXPECT_EQ(b->action, 3);
  EXPECT_EQ(b->sizeFlags, 0x0800);
  ASSERT_EQ(b->hit7.count, 12);
  ASSERT_EQ(b->rel.count, 27);
  EXPECT_EQ(cnstList_Data(&b->hit7)[11], 12);
  EXPECT_EQ(cnstList_Data(&b->rel)[26], 0x100 + 27);
  EXPECT_EQ(const_FreeConstData(a), 1);
  EXPECT_EQ(const_FreeConstData(b), 1);
  // Freeing null is allowed and answers 0, where a real state answers 1.
  EXPECT_EQ(const_FreeConstData(nullptr), 0);
}

// An emptied state keeps its old inline words: nothing of them may show
// through it or a copy of it, and its lists hold their inline room again.
TEST(CnstList, AnEmptiedStateShowsNothingOfWhatItHeld) {
  ConstData *a = const_AllocConstData(), *b = const_AllocConstData();
  ASSERT_TRUE(a && b);
  for (WORD i = 1; i <= 7; ++i) ASSERT_EQ(cnstUtil_AddWordArray(&a->hit8, i), 0);   // inline
  for (WORD i = 1; i <= 30; ++i) ASSERT_EQ(cnstUtil_AddWordArray(&a->rel, i), 0);   // on the heap
  a->action = 6;
  cnstUtil_ClearConstInfo(a);
  EXPECT_EQ(a->action, 0);
  for (const CNST_LIST *l : {&a->hit7, &a->hit8, &a->rel}) {
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->ids, nullptr);
  }
  // Id 3 was among the seven inline entries; a lookup that ran past the count would still find it.
  EXPECT_FALSE(cnstList_Has(&a->hit8, 3));
  // Two new ids overwrite only the first two slots, so the rest keep old words. A copy that took
  // more than the count would bring them along.
  for (WORD id : {WORD(40), WORD(41)}) ASSERT_EQ(cnstUtil_AddWordArray(&a->hit8, id), 0);
  for (WORD i = 1; i <= 20; ++i) ASSERT_EQ(cnstUtil_AddWordArray(&a->rel, WORD(0x200 + i)), 0);
  EXPECT_EQ(a->rel.ids, nullptr) << "twenty inline again";
  ASSERT_EQ(cnstUtil_CopyConstInfo(b, a), 0);
  ASSERT_EQ(b->hit8.count, 2);
  EXPECT_EQ(cnstList_Data(&b->hit8)[0], 40);
  EXPECT_EQ(cnstList_Data(&b->hit8)[1], 41);
  EXPECT_FALSE(cnstList_Has(&b->hit8, 3));
  ASSERT_EQ(b->rel.count, 20);
  EXPECT_EQ(cnstList_Data(&b->rel)[19], 0x200 + 20);
  // The copy must also know its own capacity: it has to accept another id after being filled by
  // copying.
  ASSERT_EQ(cnstUtil_AddWordArray(&b->hit8, 50), 0);
  EXPECT_EQ(b->hit8.count, 3);
  EXPECT_EQ(const_FreeConstData(a), 1);
  EXPECT_EQ(const_FreeConstData(b), 1);
}

TEST(CnstAction, HigherPriorityOnlyAndUnknownCodesNeverStored) {
  // Priority does not follow the numbers: 6 replaces 1, but 3 does not replace 2 and 10 does not
  // replace 12. An unknown incoming code such as 16 or 99 is ignored, while an unknown stored code
  // gives way even to 0.
  struct Case {
    WORD stored, incoming, expect;
  } cases[] = {
      {0, 2, 2},   {2, 3, 2},  {3, 2, 2},   {1, 6, 6},  {6, 1, 6},  {7, 8, 7},  {15, 14, 15}, {12, 10, 12},
      {13, 11, 13}, {5, 3, 5}, {9, 4, 9},   {4, 0, 4},  {2, 0, 2},  {0, 0, 0},  {2, 16, 2},   {0, 99, 0},
      {99, 4, 4},  {99, 0, 0}, {8, 15, 8},  {10, 13, 10},
  };
  for (const Case &c : cases) {
    WORD a = c.stored;
    cnstUtil_UpdateAction(&a, c.incoming);
    EXPECT_EQ(a, c.expect) << c.stored << " <- " << c.incoming;
  }
}

TEST(CnstCompare, OperatorsByTypeSignednessAndStrings) {
  // The expected codes read: 9 the comparison holds, 10 it does not, 11 the operator does not
  // apply to these types, 8 the type cannot be compared, 7 a number meets a string. Signedness
  // comes from the type: operator 3, greater than, fails for the shorts -1 and 1 but holds for the
  // words 0xFFFF and 1.
  struct Case {
    BYTE op;
    WORD t1;
    int64_t a;
    WORD t2;
    int64_t b;
    WORD expect;
  } cases[] = {
      {1, 2, -1, 2, -1, 9},      {2, 2, -1, 2, 1, 9},        {3, 2, -1, 2, 1, 10},     {3, 3, 0xFFFF, 3, 1, 9},
      {5, 4, -5, 4, 3, 9},       {6, 5, 0xFFFFFFFF, 5, 1, 10}, {4, 10, -2, 10, -2, 9},  {5, 8, 200, 8, 100, 10},
      {0, 3, 4, 3, 4, 9},        {7, 3, 4, 3, 4, 9},         {12, 3, 4, 3, 5, 10},     {9, 3, 4, 3, 4, 11},
      {13, 3, 4, 3, 4, 11},      {3, 1, 1, 1, 0, 11},        {1, 1, 1, 1, 1, 9},       {2, 1, 1, 1, 0, 9},
      {1, 3, 2, 2, 2, 9},        {1, 8, 1, 3, 1, 9},         {1, 9, 1, 9, 1, 8},
      // A model's flag against the byte or word a switch reads back as: on or off.
      {1, 1, 1, 3, 1, 9},        {1, 8, 0, 1, 1, 10},        {2, 1, 0, 8, 2, 9},       {3, 1, 1, 8, 1, 11},
      {1, 1, 1, 6, 1, 7},
  };
  for (const Case &c : cases) {
    // The operands are passed as raw bytes. On a little-endian machine the low bytes come first,
    // so a narrower type read from the start of the buffer gets the right number.
    BYTE x[8], y[8];
    memcpy(x, &c.a, 8);
    memcpy(y, &c.b, 8);
    EXPECT_EQ(cnstUtil_CompareDevmodeValue(c.op, c.t1, x, c.t2, y), c.expect)
        << int(c.op) << " " << c.t1 << ":" << c.a << " " << c.t2 << ":" << c.b;
  }
  EXPECT_EQ(cnstUtil_CompareDevmodeValue(1, 3, nullptr, 3, "x"), CNST_CMP_NULL);
  // Strings can be tested for equal and not equal only; asking for an order gives 11.
  const char16_t s1[] = u"abc", s2[] = u"abd";
  EXPECT_EQ(cnstUtil_CompareDevmodeValue(1, 6, s1, 6, s1), 9);
  EXPECT_EQ(cnstUtil_CompareDevmodeValue(2, 6, s1, 6, s2), 9);
  EXPECT_EQ(cnstUtil_CompareDevmodeValue(3, 6, s1, 6, s2), 11);
}

TEST_F(CnstEval, EveryActionOfAHitRecordBecomesTheStateAction) {
  // The action is part of the model source, so each round compiles a new model. Besides 1 to 15
  // the loop tries 0 and the unknown code 16.
  for (WORD action : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 16}) {
    Model({{"$B1", "[1]"},
           {"$X", "constraint1 1 { target = (1, 0x0010, short 2) value = " + std::to_string(action) +
                      " conditions = [(1, 0x0011, short 3, 3)] solutions = [(1, 0x0011, short 1)] }"}});
    Set(0x0011, 3);
    State s;
    std::vector<WORD> out;
    ASSERT_EQ(Run(0, &kLongEdge, s.p, &out), 0) << action;
    // Code 16 leaves the action at 0, yet the record still counts as hit and the settings are
    // still listed, so a zero action alone does not prove that no record hit.
    EXPECT_EQ(s->action, action == 16 ? 0 : action) << action;
    EXPECT_EQ(List(s->hit7), std::vector<WORD>{1}) << action;
    EXPECT_EQ(out, (std::vector<WORD>{0x0011, 0x0010})) << action;
  }
}

TEST_F(CnstEval, ConditionsDecideWhetherARecordHits) {
  // A condition is (comparison, setting, value, connector). Connector 1 needs both neighbours, 2
  // accepts either, and 3 or 4 closes a group; one closed group that holds is enough. With media 3
  // and collate 1, the row testing media 1 fails in its first group and hits through the second.
  // In the rows with comparison 13, media 3 alone does not suffice: collate still decides.
  struct Case {
    const char *conditions;
    DWORD media, collate;
    bool hit;
  } cases[] = {
      {"[(1, 0x0011, short 3, 3)]", 3, 0, true},
      {"[(1, 0x0011, short 3, 3)]", 2, 0, false},
      {"[(2, 0x0011, short 3, 3)]", 2, 0, true},
      {"[(5, 0x0011, short 3, 3)]", 2, 0, false},  // the record's value comes first: 3 < 2
      {"[(3, 0x0011, short 3, 3)]", 2, 0, true},
      {"[(1, 0x0011, group 1, 3)]", 2, 0, true},          // one of the grouped values
      {"[(2, 0x0011, group 1, 3)]", 2, 0, false},         // not equal to every one
      {"[(1, 0x0011, short 3, 0)]", 3, 0, false},         // no closing connector
      {"[(1, 0x0011, short 3, 1), (1, 0x0012, short 1, 4)]", 3, 1, true},
      {"[(1, 0x0011, short 3, 1), (1, 0x0012, short 1, 4)]", 3, 0, false},
      {"[(1, 0x0011, short 1, 3), (1, 0x0012, short 1, 3)]", 3, 1, true},  // the second group
      {"[(1, 0x0011, short 3, 2), (13, 0x0012, short 0, 1), (1, 0x0012, short 1, 3)]", 3, 1, true},
      {"[(1, 0x0011, short 3, 2), (13, 0x0012, short 0, 1), (1, 0x0012, short 1, 3)]", 3, 0, false},
      {"[(1, 0x0011, short 2, 2), (1, 0x0011, short 3, 3)]", 3, 0, true},
      {"[(1, 0x800B, short 3, 3)]", 3, 0, false},         // a setting the access does not know
  };
  for (const Case &c : cases) {
    Model({{"$B1", "[1]"},
           {"$X", std::string("group 1 { type = short values = [2, 3] }\n"
                              "constraint1 1 { target = (1, 0x0010, short 2) value = 2 conditions = ") +
                      c.conditions + " }"}});
    Set(0x0011, c.media);
    Set(0x0012, c.collate);
    State s;
    ASSERT_EQ(Run(0, &kLongEdge, s.p), 0) << c.conditions;
    EXPECT_EQ(s->action, c.hit ? 2 : 0) << c.conditions << " media " << c.media << " collate " << c.collate;
    // The relation is expected in rows that miss as well. It has to be, because a later change of
    // that setting could turn the miss into a hit.
    EXPECT_TRUE(cnstList_Has(&s->rel, WORD(strstr(c.conditions, "0x800B") ? 0x800B : 0x0011)))
        << "conditions relate the setting";
  }
}

TEST_F(CnstEval, ARequirementHitsWhenItsOwnTargetDoesNotHoldNow) {
  Model({{"$B2", "[1]"},
         {"$X", "constraint2 1 { target = (1, 0x0010, short 2) value = 3 conditions = [(1, 0x0012, short 1, 3)] }"}});
  // The proposed value is long edge in both rounds; only the stored one differs. With 1 stored the
  // target "duplex equals 2" does not hold and the record hits; with 2 stored it holds and the
  // record stays quiet.
  for (DWORD current : {1u, 2u}) {
    Set(0x0010, current);
    State s;
    std::vector<WORD> out;
    ASSERT_EQ(Run(0, &kLongEdge, s.p, &out), 0);
    EXPECT_EQ(s->action, current == 1 ? 3 : 0) << current;
    EXPECT_EQ(List(s->hit8), current == 1 ? std::vector<WORD>{1} : std::vector<WORD>{});
    EXPECT_TRUE(cnstList_Has(&s->rel, 0x0010));
  }
}

TEST_F(CnstEval, RecordsOfTheSettingWithoutValueAndPrioritiesAcrossRecords) {
  // The records hang on the option and have no target value, so they are found even when no value
  // is proposed.
  Model({{"$O1", "[1, 2]"},
         {"$X", "constraint1 1 { target = (1, 0x0010, none) value = 3 conditions = [(1, 0x0011, short 3, 3)] }\n"
                "constraint1 2 { target = (1, 0x0010, none) value = 2 conditions = [(1, 0x0012, short 1, 3)] }"}});
  Set(0x0011, 3);
  Set(0x0012, 1);
  State s;
  ASSERT_EQ(Run(0, nullptr, s.p), 0);
  EXPECT_EQ(s->action, 2) << "the error outranks the warning met first";
  EXPECT_EQ(List(s->hit7), (std::vector<WORD>{1, 2}));
  // With a value and selection 1 the setting's own records count too.
  State v;
  // Selection 1 adds the option's own list to that of the proposed value's item. With selection 0,
  // as in the last run below, only the item's list is used, and here it is empty.
  ASSERT_EQ(Run(0, &kLongEdge, v.p, nullptr, nullptr, 1), 0);
  EXPECT_EQ(v->action, 2);
  State item;
  ASSERT_EQ(Run(0, &kLongEdge, item.p), 0);
  EXPECT_EQ(item->action, 0) << "the value's item has no records";
}

TEST_F(CnstEval, ModeGatesOfTheActionWord) {
  // The low byte is the action, 2 in each row; the high bits choose the modes. Plain 0x0002 hits
  // in modes 0 to 2, 0x0100 shuts out mode 2, 0x0200 shuts out mode 1, and 0x4000 leaves only
  // modes 0 and 3.
  struct Case {
    WORD actionWord;
    bool hits[4];
  } cases[] = {
      {0x0002, {true, true, true, false}},
      {0x0102, {true, true, false, false}},
      {0x0202, {true, false, true, false}},
      {0x4002, {true, false, false, true}},
  };
  for (const Case &c : cases) {
    Model({{"$O1", "[1]"},
           {"$X", "constraint1 1 { target = (1, 0x0010, none) value = " + std::to_string(c.actionWord) +
                      " conditions = [(1, 0x0011, short 3, 3)] }"}});
    Set(0x0011, 3);
    for (WORD mode = 0; mode < 4; ++mode) {
      State s;
      ASSERT_EQ(Run(mode, nullptr, s.p), 0);
      EXPECT_EQ(s->action != 0, c.hits[mode]) << std::hex << c.actionWord << " mode " << mode;
    }
  }
}

TEST_F(CnstEval, DefaultPassLeavesAGreyedSettingAloneAndIgnoresDimmedGroups) {
  // Collate decides which records matter. While it is on, record 1 greys duplex; while it is off,
  // record 3 greys media, the setting that the condition of record 2 depends on.
  Model({{"$O1", "[1]"},
         {"$B1", "[2]"},
         {"$M1", "[3]"},
         {"$X", "constraint1 1 { target = (1, 0x0010, none) value = 1 conditions = [(1, 0x0012, short 1, 3)] }\n"
                "constraint1 2 { target = (1, 0x0010, short 2) value = 3 conditions = [(1, 0x0011, short 3, 3)] }\n"
                "constraint1 3 { target = (1, 0x0011, none) value = 1 conditions = [(1, 0x0012, short 0, 3)] }"}});
  Set(0x0011, 3);
  Set(0x0012, 1);
  State grey;
  ASSERT_EQ(Run(0, nullptr, grey.p), 0);
  EXPECT_EQ(grey->action, 1);
  State pass;
  // The 99 is there to be wiped: it shows that the run really replaced the list with an empty one.
  std::vector<WORD> out{99};
  ASSERT_EQ(Run(1, &kLongEdge, pass.p, &out), 0);
  EXPECT_EQ(pass->action, 0) << "greyed: left alone by the Default pass";
  EXPECT_TRUE(out.empty());
  // Media greyed (collate off): the warning's group holds only through it.
  Set(0x0012, 0);
  // Record 1 no longer hits, so duplex is not greyed. Media is still 3, which makes mode 0 report
  // the warning, but mode 1 disregards a condition on a greyed setting and finds nothing.
  State display, dim;
  ASSERT_EQ(Run(0, &kLongEdge, display.p), 0);
  EXPECT_EQ(display->action, 3);
  ASSERT_EQ(Run(1, &kLongEdge, dim.p), 0);
  EXPECT_EQ(dim->action, 0);
}

TEST_F(CnstEval, RestrictListKeepsTheStateOfAnUnconcernedSetting) {
  Model({{"$B1", "[1]"},
         {"$X", "constraint1 1 { target = (1, 0x0010, short 2) value = 2 conditions = [(1, 0x0011, short 3, 3)] }"}});
  Set(0x0011, 3);
  // All three runs share this state on purpose, since a restrict list decides whether the previous
  // result is kept.
  State s;
  ASSERT_EQ(Run(0, &kLongEdge, s.p), 0);
  ASSERT_EQ(s->action, 2);
  // The condition is now false, so a real evaluation would bring the action down to 0; an action
  // that stays 2 proves that the evaluation was skipped.
  Set(0x0011, 1);
  // A restrict list ends with a zero word. Collate is neither the evaluated setting nor one of its
  // relations.
  const WORD other[] = {0x0012, 0};
  ASSERT_EQ(Run(0, &kLongEdge, s.p, nullptr, other), 0);
  EXPECT_EQ(s->action, 2) << "neither the setting nor a relation changed";
  EXPECT_EQ(List(s->hit7), std::vector<WORD>{1});
  // Media became a relation of duplex through the condition met in the first run, so naming it
  // forces a new evaluation.
  const WORD media[] = {0x0011, 0};
  ASSERT_EQ(Run(0, &kLongEdge, s.p, nullptr, media), 0);
  EXPECT_EQ(s->action, 0);
}

TEST_F(CnstEval, BadArgumentsAndUnknownSettings) {
  Model();
  State s;
  // A recognisable action makes it visible below whether a call left the state untouched.
  s->action = 7;
  EXPECT_EQ(const_UpdateConstDataX(0, printer_, nullptr, dm_.data(), pd_.data(), nullptr, 0x0010, 2, nullptr, s.p,
                                   nullptr, 0),
            1);
  EXPECT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0010, 2, nullptr, nullptr,
                                   nullptr, 0),
            1);
  // Neither the built-in rules nor the model know 0x0155: the state stays.
  ASSERT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0155, 3, nullptr, s.p,
                                   nullptr, 0),
            0);
  EXPECT_EQ(s->action, 7);
  // A listed record the model lacks ends the evaluation with 1.
  Model({{"$B1", "[9]"}});
  State t;
  EXPECT_EQ(Run(0, &kLongEdge, t.p), 1);
}

TEST_F(CnstEval, SolutionsAreWrittenWithDefaultMarkersReplaced) {
  // Two of the solution values are markers and not literal numbers. 0x8000 stands for the default
  // of the setting being written, and 0x8001 for the default paper whatever the setting is.
  Model({{"$X", "constraint1 1 { target = (1, 0x0010, none) value = 2 conditions = [] "
                "solutions = [(1, 0x0011, short 2), (1, 0x0008, short 0x8000), (1, 0x0012, short 0x8001)] }\n"
                "constraint1 2 { target = (1, 0x0010, none) value = 2 conditions = [] solutions = [] }"}});
  // Media and paper start away from their expected results, so an unwritten solution cannot pass
  // for a written one.
  Set(0x0011, 3);
  Set(0x0008, 1);
  CNST_ENV env = Env();
  void *rec = nullptr;
  ASSERT_EQ(ddd_GetDataByIDX(TRUE, &main_, &linked_, DDD_CONSTRAINT1, 1, 0, &rec), DDD_OK);
  CNST_LIST out;
  cnstList_Init(&out, 5);
  // The answer is 4 when solutions were written and 3 when the record has none. The list of
  // changed settings follows the order of the writes and may be left out, as the second call does.
  EXPECT_EQ(cnstUtil_ApplySolution(&env, rec, &out), 4);
  ddd_Free(&rec, DDD_KIND_ANY);
  EXPECT_EQ(Get(0x0011), 2);
  EXPECT_EQ(Get(0x0008), 9) << "the model's default of the solution's own setting";
  // A paper number makes no sense for collate, which is the point: it shows that the marker does
  // not look at the setting it is written to.
  EXPECT_EQ(Get(0x0012), 9) << "0x8001: the model's default paper";
  EXPECT_EQ(List(out), (std::vector<WORD>{0x0011, 0x0008, 0x0012}));
  cnstList_Clear(&out);
  ASSERT_EQ(ddd_GetDataByIDX(TRUE, &main_, &linked_, DDD_CONSTRAINT1, 2, 0, &rec), DDD_OK);
  EXPECT_EQ(cnstUtil_ApplySolution(&env, rec, nullptr), 3);
  ddd_Free(&rec, DDD_KIND_ANY);
}

namespace {

// A number as the model stores it, whatever its width; strings as text.
std::u16string Shown(const DDD_VALUE &v) {
  if (v.type == DDM_TYPE_STRING) return v.ref ? std::u16string(static_cast<LPCWSTR>(v.ref)) : u"";
  // Without a reference the number sits in the cell itself; otherwise the size says how many bytes
  // to read.
  long long n = v.cell;
  if (v.ref && v.size == 1) n = *static_cast<const BYTE *>(v.ref);
  if (v.ref && v.size == 2) {
    WORD w;
    memcpy(&w, v.ref, 2);
    // The type settles the sign: the bytes FF FF read as -1 for a short and as 65535 for a word.
    n = v.type == DDM_TYPE_SHORT ? SHORT(w) : w;
  }
  if (v.ref && v.size == 4) {
    DWORD d;
    memcpy(&d, v.ref, 4);
    n = v.type == DDM_TYPE_LONG ? LONG(d) : d;
  }
  std::string t = std::to_string(n);
  // Digits and the minus sign are plain ASCII, so widening them one by one is enough.
  return std::u16string(t.begin(), t.end());
}

}  // namespace

// An option or item lists the constraints that concern it: a listed number
// the model lacks, or a record about another setting or value, is a rule
// that never applies where the author meant it (the engine only evaluates
// what is listed).
TEST_F(CnstEval, EverySampleConstraintReferenceNamesARecordAboutThatSettingAndValue) {
  // Faults are gathered and reported at the end, so one run names every bad reference instead of
  // stopping at the first.
  std::vector<std::string> faults;
  // Callers pass a null value for the lists of an option, where only the setting can be compared;
  // for an item its value is compared as well.
  auto check = [&](const DDD_REFLIST &list, WORD kind, WORD setting, const DDD_VALUE *value, const std::string &who) {
    for (WORD i = 0; i < list.count; ++i) {
      const std::string what = who + " lists constraint" + (kind == DDD_CONSTRAINT1 ? "1 " : "2 ") + std::to_string(list.ids[i]);
      void *rec = nullptr;
      if (ddd_GetDataByIDX(TRUE, sample_->main, sample_->linked, kind, list.ids[i], 0, &rec) != DDD_OK || !rec) {
        faults.push_back(what + ", which the model lacks");
        continue;
      }
      const auto *c = static_cast<DDD_CONSTRAINT_REC *>(rec);
      // Values are compared only when the target tests for equality (1), as other comparisons can
      // cover several values. Shown makes them text first, so a byte 1 and a word 1 agree.
      if (c->target.settingId != setting) faults.push_back(what + ", a rule about setting " + std::to_string(c->target.settingId));
      else if (value && c->target.compare == 1 && Shown(c->target.value) != Shown(*value)) faults.push_back(what + ", a rule about another value");
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  };
  int listed = 0;
  for (WORD kind : {DDD_DEVOPTION, DDD_DOCOPTION}) {
    const WORD itemKind = kind == DDD_DEVOPTION ? DDD_DEVITEM : DDD_DOCITEM;
    // Options are fetched by their one-based position, hence the inclusive upper bound, while
    // items and constraints are fetched by id.
    for (WORD n = 1; n <= ddd_GetNumOfData(sample_->main, kind); ++n) {
      void *rec = nullptr;
      ASSERT_EQ(ddd_GetDataByIndexX(TRUE, sample_->main, sample_->linked, kind, n, &rec), DDD_OK);
      const auto *o = static_cast<DDD_OPTION_REC *>(rec);
      const WORD setting = o->h.id;
      const std::string who = "option " + std::to_string(setting);
      check(o->cons1, DDD_CONSTRAINT1, setting, nullptr, who);
      check(o->cons2, DDD_CONSTRAINT2, setting, nullptr, who);
      for (WORD i = 0; i < o->items.count; ++i) {
        void *item = nullptr;
        if (ddd_GetDataByIDX(TRUE, sample_->main, sample_->linked, itemKind, o->items.ids[i], 0, &item) != DDD_OK) {
          faults.push_back(who + " lists item " + std::to_string(o->items.ids[i]) + ", which the model lacks");
          continue;
        }
        const auto *it = static_cast<DDD_OPTITEM_REC *>(item);
        const std::string itemWho = who + " item " + std::to_string(it->h.id);
        // Only references made by items are counted here, not those of the options themselves.
        listed += it->cons1.count + it->cons2.count;
        check(it->cons1, DDD_CONSTRAINT1, setting, &it->value, itemWho);
        check(it->cons2, DDD_CONSTRAINT2, setting, &it->value, itemWho);
        ddd_Free(&item, DDD_KIND_ANY);
      }
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  // A sample whose items list no constraints would pass without checking any of them, so at least
  // one is required.
  EXPECT_GT(listed, 0);
  for (const std::string &f : faults) ADD_FAILURE() << f;
}

