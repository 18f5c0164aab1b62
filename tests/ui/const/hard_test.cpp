// Built-in constraints: the stamp buttons and settings, colour matching,
// the hidden setting, the stamp-none solution and the poster check.
#include <chrono>
#include <thread>

#include "core/cddd.h"
#include "core/usrreg.h"
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Fixture for the built-in constraints. A test writes settings, tops up the stamp store where it
// matters, calls one of the hard-coded checks and compares the returned code, the action and the
// setting ids it names. Action() is the way through the update path; the change path, the
// solutions and the poster check are called directly. Settings and store carry over from step to
// step within a test, so the order of the steps is part of what is tested.
class CnstHard : public CnstTest {
 protected:
  // Starting point for each test: poster printing off (0x0141 = 0) and no stamp chosen (0x0129
  // empty). The "no stamp chosen" expectations rely on this.
  void SetUp() override {
    CnstTest::SetUp();
    Model();
    Set(0x0141, 0);
    SetStr(0x0129, u"");
  }
  // Stores user stamps until the store holds n entries.
  void FillStamps(DWORD n) {
    // Counting first makes this a top-up: after FillStamps(31), FillStamps(32) adds exactly one
    // stamp. A store that already holds n or more is left as it is; nothing is removed. A failing
    // ASSERT leaves this helper but not the test that called it.
    DWORD have = 0;
    ASSERT_EQ(kvStamp_GetEntryNum(printer_, &have, &model_), STAMP_OK);
    for (DWORD i = have; i < n; ++i) {
      StampInfo e{};
      SetValueStampInfo(&e, 0);
      // The index becomes the last letter, which keeps the names distinct: 0 gives MineA, 7 gives
      // MineH, 25 gives MineZ. Up to 31 the characters simply run on past Z. Tests look up MineH
      // and MineZ by name, so changing the scheme breaks them.
      std::u16string name = u"Mine" + std::u16string(1, char16_t(u'A' + i));
      // The entry comes with a built-in name already in it, and the copy below brings no
      // terminator. Zeroing the field first removes the rest of the old name and ends the new one.
      memset(e.name, 0, sizeof e.name);
      memcpy(e.name, name.c_str(), name.size() * 2);
      ASSERT_EQ(kvStamp_Registration(printer_, &e, &model_), STAMP_OK);
    }
  }
  // Evaluates one setting and returns the action. A null value asks about the setting itself,
  // otherwise the value is the one proposed. The return code and the named ids are handed out only
  // on request, while rel_ is overwritten by every call, so read it before the next one.
  WORD Action(WORD id, const void *value = nullptr, WORD type = 3, std::vector<WORD> *named = nullptr,
              WORD *rc = nullptr) {
    State s;
    CNST_ENV env = Env();
    CNST_ITEM item{id, type, value};
    CNST_LIST out;
    cnstList_Init(&out, 5);
    WORD r = const_HardUpdateConstData(printer_, &env, &item, s.p, &out);
    if (rc) *rc = r;
    // Both lists are copied out before the clear below and before the state goes out of scope.
    if (named) *named = List(out);
    rel_ = List(s->rel);
    cnstList_Clear(&out);
    return s->action;
  }
  std::vector<WORD> rel_;
};

}  // namespace

TEST_F(CnstHard, FixedRulesAndUnknownSettings) {
  WORD rc = 0;
  EXPECT_EQ(Action(0x0504, nullptr, 3, nullptr, &rc), 6);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Action(0x0535, nullptr, 3, nullptr, &rc), 0);
  EXPECT_EQ(rc, 0);
  // No built-in rule exists for this setting: the code is 6 instead of 0, and the action is not
  // looked at.
  Action(0x0010, nullptr, 3, nullptr, &rc);
  EXPECT_EQ(rc, 6);
  const WORD three = 3;
  EXPECT_EQ(Action(0x0125, &three, 3, nullptr, &rc), 0) << "the system offers colour matching";
  EXPECT_EQ(rc, 0);
  Action(0x0125, &three, 2, nullptr, &rc);
  EXPECT_EQ(rc, 1) << "only a WORD value";
  // The hidden setting outranks any record of the model file.
  Model({{"$X", "docoption 0x0504 { name = \"x\" items = [] cons1 = [1] }\n"
                "constraint1 1 { target = (1, 0x0504, none) value = 1 conditions = [] }"}});
  State s;
  ASSERT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0504, 1, nullptr, s.p,
                                   nullptr, 0),
            0);
  // The record has no conditions and value 1, so it would show as action 1. Getting 6 tells that
  // the built-in rule decided.
  EXPECT_EQ(s->action, 6);
}

TEST_F(CnstHard, StampButtonsFollowPosterPrintingAndTheStampStore) {
  std::vector<WORD> named;
  // One below the limit: at 31 there is room for one more, at 32 the store is full.
  FillStamps(31);
  EXPECT_EQ(Action(0x9001, nullptr, 3, &named), 0) << "31 stored: New is enabled";
  EXPECT_EQ(rel_, (std::vector<WORD>{0x0128, 0x0129}));
  FillStamps(32);
  EXPECT_EQ(Action(0x9001, nullptr, 3, &named), 8);
  EXPECT_EQ(named, std::vector<WORD>{0x0129});
  // The store is still full here, so two reasons apply at once. Poster printing wins: action 1
  // naming 0x0128, not 8 naming 0x0129.
  Set(0x0141, 1);
  EXPECT_EQ(Action(0x9001, nullptr, 3, &named), 1);
  EXPECT_EQ(named, std::vector<WORD>{0x0128});
  EXPECT_EQ(Action(0x0506), 1) << "poster";
  Set(0x0141, 0);
  EXPECT_EQ(Action(0x9002, nullptr, 3, &named), 1) << "no stamp chosen";
  EXPECT_EQ(named, (std::vector<WORD>{0x0128, 0x0129}));
  EXPECT_EQ(Action(0x9003), 1);
  // Entry 0 of the built-in stamps serves only to get a name that the checks know as built-in.
  StampInfo builtin{};
  SetValueStampInfo(&builtin, 0);
  SetStr(0x0129, builtin.name);
  EXPECT_EQ(Action(0x9002), 0);
  EXPECT_EQ(Action(0x0506), 0);
  EXPECT_EQ(Action(0x9003), 1) << "a built-in stamp cannot be deleted";
  SetStr(0x0129, u"Nobody");
  EXPECT_EQ(Action(0x9003), 1) << "not in the store";
  // The stamp FillStamps stored at index 7, so it is a user stamp that exists and can be deleted.
  SetStr(0x0129, u"MineH");
  EXPECT_EQ(Action(0x9003), 0);
  // With a value these buttons' display rules do not act.
  const DWORD one = 1;
  EXPECT_EQ(Action(0x9003, &one), 0);
  // Choosing poster while a stamp is chosen warns and names the stamp.
  const WORD poster = 1;
  // The layout in force is still 0; poster is only proposed. MineH is chosen at this point, which
  // is what makes the proposal conflict.
  EXPECT_EQ(Action(0x0141, &poster, 3, &named), 3);
  EXPECT_EQ(named, std::vector<WORD>{0x0129});
  SetStr(0x0129, u"");
  EXPECT_EQ(Action(0x0141, &poster, 3), 0);
}

TEST_F(CnstHard, CheckOfTheChangePath) {
  CNST_ENV env = Env();
  WORD kind = 0;
  CNST_ITEM collate{0x0110, 3, nullptr}, stampNew{0x9001, 3, nullptr}, other{0x0010, 3, nullptr};
  // The codes seen here: 9 for collate, 1 when there is no rule or no printer, 3 for New with room
  // in the store, and 11 when the store is full, where kind is set as well.
  EXPECT_EQ(const_HardCheckConstraints(printer_, &env, &collate, nullptr, &kind), 9);
  EXPECT_EQ(const_HardCheckConstraints(printer_, &env, &other, nullptr, &kind), 1);
  EXPECT_EQ(const_HardCheckConstraints(nullptr, &env, &stampNew, nullptr, &kind), 1);
  FillStamps(31);
  EXPECT_EQ(const_HardCheckConstraints(printer_, &env, &stampNew, nullptr, &kind), 3);
  FillStamps(32);
  EXPECT_EQ(const_HardCheckConstraints(printer_, &env, &stampNew, nullptr, &kind), 11);
  EXPECT_EQ(kind, 3);
}

// The store's count is kept while the printer's model is kept: every change
// to the store is still seen, and so is another user's store.
TEST_F(CnstHard, TheStampCountFollowsEveryChangeToTheStore) {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the model file settles and is kept
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  const ULONGLONG serial = cdddKeptSerial(f);
  // Closed before the assertion, because a failed ASSERT returns at once and would leave the model
  // open.
  cddd_Close(f);
  ASSERT_NE(serial, 0u) << "the model is not kept: nothing here would be";
  CNST_ENV env = Env();
  CNST_ITEM stampNew{0x9001, 3, nullptr};
  // Each call runs the check anew; 11 is its answer for a full store. A stale count would show as
  // a wrong result after one of the changes below.
  auto full = [&] {
    WORD kind = 0;
    return const_HardCheckConstraints(printer_, &env, &stampNew, nullptr, &kind) == 11;
  };
  FillStamps(31);
  EXPECT_FALSE(full());
  FillStamps(32);
  EXPECT_TRUE(full()) << "one stamp added";
  EXPECT_TRUE(full());
  // MineZ is the stamp of index 25. Removing it takes the count from 32 to 31, one below the
  // limit.
  ASSERT_EQ(kvStamp_Elimination(printer_, u"MineZ", &model_), STAMP_OK);
  EXPECT_FALSE(full()) << "one stamp removed";
  StampInfo again{};
  SetValueStampInfo(&again, 0);
  memset(again.name, 0, sizeof again.name);
  // Five characters of two bytes each; the zeroed rest of the field ends the name.
  memcpy(again.name, u"MineZ", 10);
  ASSERT_EQ(kvStamp_Registration(printer_, &again, &model_), STAMP_OK);
  EXPECT_TRUE(full()) << "added again";
  // The administrator state is passed on unchanged, so the user name is the only thing that
  // differs between the two stores.
  const BOOL admin = HostUserIsAdmin();
  HostSetUser(u"other", admin);
  EXPECT_FALSE(full()) << "another user's store";
  HostSetUser(u"tester", admin);
  EXPECT_TRUE(full());
}

TEST_F(CnstHard, StampNoneSolutionClearsBothStampStrings) {
  SetStr(0x0129, u"Approved");
  CNST_ENV env = Env();
  CNST_SOLPACK pack{};
  // A poster division of 2 x 2. Proposing it while a stamp is chosen calls for the stamp to be
  // given up.
  const WORD division = 0x0202;
  CNST_ITEM item{0x0128, 3, &division};
  ASSERT_EQ(const_MakeHardSolution(module_, printer_, &env, &item, &pack, nullptr), 0);
  EXPECT_EQ(std::u16string(pack.text1), u"\n\tStamp : Approved");
  EXPECT_EQ(std::u16string(pack.text2), u"\n\tStamp : None");
  ASSERT_EQ(pack.count, 2);
  EXPECT_EQ(pack.entries[0].id, 0x0129);
  EXPECT_EQ(pack.entries[1].id, 0x012B);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(pack.entries[i].type, DDM_TYPE_STRING);
    LPCWSTR s = nullptr;
    // The entry's value holds a pointer to the string, not its characters, so the pointer is
    // copied out first.
    memcpy(&s, pack.entries[i].value, sizeof s);
    EXPECT_EQ(std::u16string(s), u"");
  }
  local_FreeSolutionDataPack(&pack);
  EXPECT_EQ(pack.entries, nullptr);
  const WORD normal = 0, poster = 1;
  CNST_ITEM layout{0x0141, 3, &normal}, layoutPoster{0x0141, 3, &poster}, bare{0x0141, 3, nullptr},
      other{0x0010, 3, &normal};
  // Returning 0 with no entries means that nothing has to change, as for the normal layout or an
  // item without a value. The setting without a built-in solution returns 1 instead.
  EXPECT_EQ(const_MakeHardSolution(module_, printer_, &env, &layout, &pack, nullptr), 0);
  EXPECT_EQ(pack.count, 0);
  EXPECT_EQ(const_MakeHardSolution(module_, printer_, &env, &bare, &pack, nullptr), 0);
  EXPECT_EQ(pack.count, 0);
  EXPECT_EQ(const_MakeHardSolution(module_, printer_, &env, &other, &pack, nullptr), 1);
  ASSERT_EQ(const_MakeHardSolution(module_, printer_, &env, &layoutPoster, &pack, nullptr), 0);
  EXPECT_EQ(pack.count, 2);
  local_FreeSolutionDataPack(&pack);
  // env was made before this change and still sees it: the same poster item that gave two entries
  // now gives none.
  SetStr(0x0129, u"");
  EXPECT_EQ(const_MakeHardSolution(module_, printer_, &env, &layoutPoster, &pack, nullptr), 0);
  EXPECT_EQ(pack.count, 0);
}

TEST_F(CnstHard, PosterTilesAgainstTheImageableArea) {
  // A4 both ways: imageable 2016 x 2886.
  Set(0x0008, 9);
  // Output size 267 means the same as the paper, so the A4 area applies to both.
  Set(0x0106, 267);
  // The columns go to 0x0141, 0x0501, 0x0128 and 0x0107 in that order. Widths are in tenths of a
  // millimetre, and the pair 100 and 101 marks the edge for division 0x0101: 10.0 mm passes, 10.1
  // mm gives 13.
  struct Case {
    DWORD layout, overlap, division, width;
    WORD expect;
  } cases[] = {
      {1, 1, 0x0101, 100, 0},   // X = Y = 0
      {1, 1, 0x0101, 101, 13},  // a tile does not reach the paper
      {1, 1, 0x0101, 50, 0},
      {1, 1, 0x0202, 0, 14},    // the tiles exceed it both ways
      {1, 1, 0x0201, 0, 14},
      {1, 0, 0x0101, 101, 0},   // overlap off
      {0, 1, 0x0101, 101, 0},   // not poster printing
  };
  for (const Case &c : cases) {
    Set(0x0141, c.layout);
    Set(0x0501, c.overlap);
    Set(0x0128, c.division);
    Set(0x0107, c.width);
    CNST_ENV env = Env();
    WORD *ids = nullptr;
    // Id 0 proposes nothing, so the current settings are checked and all five of them are listed
    // on a hit.
    CNST_ITEM none{0, 0, nullptr};
    EXPECT_EQ(cnst_HardCheckPOSTERCheck(&env, &none, &ids), c.expect) << std::hex << c.division << " " << c.width;
    if (c.expect) {
      EXPECT_EQ(List(ids), (std::vector<WORD>{0x0008, 0x0106, 0x0128, 0x0501, 0x0107}));
    } else {
      EXPECT_EQ(ids, nullptr);
    }
    // The list belongs to the caller and exists only after a hit.
    if (ids) GlobalFree(ids);
  }
  // The proposed division stands in and is left out of the list.
  Set(0x0141, 1);
  Set(0x0501, 1);
  // With these values in force the check gives 13, as in the table. The 0 for the proposed 0x0202
  // below therefore shows that the proposal replaced the current division.
  Set(0x0128, 0x0101);
  Set(0x0107, 101);
  CNST_ENV env = Env();
  const WORD big = 0x0202;
  CNST_ITEM item{0x0128, 3, &big};
  WORD *ids = nullptr;
  EXPECT_EQ(cnst_HardCheckPOSTERCheck(&env, &item, &ids), 0) << "2 x 2 tiles with 10.1 mm overlap fit";
  const WORD small = 0x0101;
  // Proposes the value already in force, so the answer stays 13 and only the list differs: 0x0128
  // is missing from it.
  CNST_ITEM item2{0x0128, 3, &small};
  ASSERT_EQ(cnst_HardCheckPOSTERCheck(&env, &item2, &ids), 13);
  EXPECT_EQ(List(ids), (std::vector<WORD>{0x0008, 0x0106, 0x0501, 0x0107}));
  GlobalFree(ids);
  // With its message: OK goes on, Cancel stops.
  answers_ = {CNST_ID_OK, CNST_ID_CANCEL};
  EXPECT_EQ(cnst_HardCheckPOSTER(&ui_, &env, &item2), 9);
  EXPECT_EQ(cnst_HardCheckPOSTER(&ui_, &env, &item2), 3);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].title, u"Constraint");
  EXPECT_EQ(boxes_[0].style, CNST_BOX_OK | CNST_BOX_ICONINFORMATION);
  // rfind with position 0 looks at the start only, so this is a prefix test.
  EXPECT_EQ(boxes_[0].text.rfind(u"POSTERC13[Poster|", 0), 0u) << std::string(boxes_[0].text.begin(), boxes_[0].text.end());
  EXPECT_NE(boxes_[0].text.find(u"<Overlap Width=101>"), std::u16string::npos);
  EXPECT_EQ(cnst_HardCheckPOSTER(&ui_, &env, &item), 9);
  EXPECT_EQ(boxes_.size(), 2u) << "nothing to tell";
}
