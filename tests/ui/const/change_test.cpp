// The change path: check types, range checks, confirmations and their
// answers, what is written and which settings are named.
#include "core/usrreg.h"
#include "transedge.h"
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Drives a setting change from evaluation to write. Pick first evaluates the constraints for the
// new value into a State, then has const_CheckCnst_CnfmMsg_SetDev check it, ask the user and
// write. Message boxes don't appear: the fixture records them in boxes_ and takes the replies from
// answers_. Result 4 means written, with a list of the settings named as changed; the other
// results leave the setting as it was.
class CnstChange : public CnstTest {
 protected:
  // Evaluates the setting with the value, then changes it.
  WORD Pick(WORD id, WORD type, const void *value, std::vector<WORD> *out = nullptr,
            const CNST_RANGE *range = nullptr) {
    // The change call works on the state this evaluation fills, so both calls must get the same
    // ID, type and value.
    State s;
    EXPECT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, id, type, value, s.p,
                                     nullptr, 0),
              0);
    // Not null beforehand, so the check below proves that any result but 4 clears the pointer.
    WORD *list = reinterpret_cast<WORD *>(1);
    WORD rc = const_CheckCnst_CnfmMsg_SetDev(&ui_, printer_, &model_, dm_.data(), pd_.data(), id, type, value, &list,
                                             s.p, range);
    if (rc != 4) {
      EXPECT_EQ(list, nullptr);
    }
    // The list belongs to the caller and is copied out before it is released with GlobalFree.
    if (out) *out = List(list);
    if (list) GlobalFree(list);
    return rc;
  }
  std::u16string Text() { return boxes_.empty() ? u"<no box>" : boxes_.back().text; }
};

// Lets a test vary the action number alone; RefusalsOfTheActions tables what the numbers lead to.
std::string Record(int action) { return DuplexRecord(action, false); }

}  // namespace

TEST_F(CnstChange, CheckTypesOfTheTable) {
  struct Case {
    WORD id;
    bool value;
    WORD type;
  } cases[] = {
      {0x000C, true, 12}, {0x0132, true, 8}, {0x9001, false, 16}, {0x0128, false, 36}, {0x0128, true, 68},
      {0x0141, true, 100}, {0x0008, true, 68}, {0x0007, false, 1}, {0x0007, true, 132}, {0x0127, true, 132},
      {0x0010, true, 4},
  };
  // The type can depend on the flag as well as on the ID: 0x0007 gives 1 without a value and 132
  // with one.
  for (const Case &c : cases) EXPECT_EQ(local_GetConstCheckType(c.id, c.value), c.type) << std::hex << c.id;
}

TEST_F(CnstChange, TheCurrentValueAgainChangesNothing) {
  Model({{"$B1", "[1]"}, {"$X", Record(2)}});
  // The values 2 and 3 conflict under this record, yet no box appears: an equal value ends the
  // change before the action is looked at.
  Set(0x0010, 2);
  Set(0x0011, 3);
  const SHORT same = 2;
  EXPECT_EQ(Pick(0x0010, 2, &same), 3);
  EXPECT_TRUE(boxes_.empty());
  // The overlap width goes on even when equal.
  Set(0x0501, 0);
  Set(0x0107, 100);
  const WORD width = 100;
  std::vector<WORD> out;
  const CNST_RANGE plain{};
  EXPECT_EQ(Pick(0x0107, 3, &width, &out, &plain), 4);
  EXPECT_EQ(out, std::vector<WORD>{0x0107});
}

TEST_F(CnstChange, RangesOfTheModelAndOfTheFixedTable) {
  Model();
  // Starts at 1, so that no value tried for the copies equals the current one, which would also
  // return 3 but without a box.
  Set(0x000C, 1);
  struct Case {
    WORD id, type;
    // One table serves all types because the type decides how many bytes are read: on a
    // little-endian machine the first two bytes of the 32-bit 100 are the SHORT 100.
    int32_t value;
    WORD rc;
    const char16_t *text;
  } cases[] = {
      {0x000C, 2, 100, 3, u"RANGE[Copies|1|99]"},
      {0x000C, 2, 0, 3, u"RANGE[Copies|1|99]"},
      {0x0132, 10, 601, 3, u"RANGE[Fixed range|7|600]"},
      {0x0181, 3, 30, 3, u"RANGE[Fixed range|5|24]"},
      {0x0135, 10, 1000, 3, u"RANGE[Angle|-90|90]"},
      {0x0132, 10, 600, 4, nullptr},
      {0x000C, 2, 99, 4, nullptr},
  };
  // Copies are shown by an edit of the page; the others by none (the fixed table).
  const CNST_RANGE plain{};
  for (const Case &c : cases) {
    boxes_.clear();
    // The upper bounds themselves, 600 and 99, are accepted.
    EXPECT_EQ(Pick(c.id, c.type, &c.value, nullptr, c.id == 0x000C ? &plain : nullptr), c.rc)
        << std::hex << c.id << " " << std::dec << c.value;
    if (c.text) {
      EXPECT_EQ(Text(), c.text);
      EXPECT_EQ(boxes_.back().style, CNST_BOX_OK | CNST_BOX_ICONWARNING);
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
  }
  // The last case wrote it; the refused 100 and 0 left no trace.
  EXPECT_EQ(Get(0x000C), 99);
  // A page's edit with one decimal shows the bounds with it.
  CNST_RANGE range{};
  range.rangeType = 1;
  // Only the display changes: the bounds 1 and 99 become 0.1 and 9.9, while 500 is still compared
  // as a whole number.
  range.decimals = 1;
  const SHORT many = 500;
  EXPECT_EQ(Pick(0x000C, 2, &many, nullptr, &range), 3);
  EXPECT_EQ(Text(), u"RANGE[Copies|0.1|9.9]");
}

TEST_F(CnstChange, WarningCancelledWritesNothingAcceptedWritesEverything) {
  Model({{"$B1", "[1]"}, {"$X", Record(3)}});
  Set(0x0010, 1);
  Set(0x0011, 3);
  Set(0x0012, 1);
  const SHORT longEdge = 2;
  // After a cancel not even the picked setting is written, although it is the other two that
  // conflict with it.
  answers_ = {CNST_ID_CANCEL};
  EXPECT_EQ(Pick(0x0010, 2, &longEdge), 3);
  EXPECT_EQ(Get(0x0010), 1);
  EXPECT_EQ(Get(0x0011), 3);
  answers_ = {CNST_ID_OK};
  std::vector<WORD> out;
  EXPECT_EQ(Pick(0x0010, 2, &longEdge, &out), 4);
  // The picked setting comes first, then those changed to suit it.
  EXPECT_EQ(out, (std::vector<WORD>{0x0010, 0x0011, 0x0012}));
  EXPECT_EQ(Get(0x0010), 2);
  EXPECT_EQ(Get(0x0011), 1);
  EXPECT_EQ(Get(0x0012), 0);
}

TEST_F(CnstChange, RefusalsOfTheActions) {
  struct Case {
    int action;
    // The result doesn't tell whether a box was shown: actions 4 and 9 both write and return 4,
    // the first silently, the second with a notice.
    WORD rc;
    size_t boxes;
  } cases[] = {{2, 3, 1}, {1, 1, 0}, {6, 1, 0}, {14, 1, 0}, {7, 10, 1}, {10, 3, 1}, {4, 4, 0}, {9, 4, 1}};
  for (const Case &c : cases) {
    // Loaded anew with its settings in each round, because an action that writes would leave the
    // next one no conflict.
    Model({{"$B1", "[1]"}, {"$X", Record(c.action)}});
    Set(0x0010, 1);
    Set(0x0011, 3);
    boxes_.clear();
    const SHORT longEdge = 2;
    std::vector<WORD> out;
    EXPECT_EQ(Pick(0x0010, 2, &longEdge, &out), c.rc) << c.action;
    EXPECT_EQ(boxes_.size(), c.boxes) << c.action;
    EXPECT_EQ(Get(0x0010), c.rc == 4 ? 2 : 1) << c.action;
    if (c.rc == 4) {
      EXPECT_EQ(out, (std::vector<WORD>{0x0010, 0x0011, 0x0012})) << c.action;
    }
    if (c.action == 9) {
      // The notice names the two settings that followed, not the one picked.
      EXPECT_EQ(Text(), u"CHANGED[<Media=Plain><Collate=Off>]");
    }
  }
}

TEST_F(CnstChange, PosterWithAStampOffersTheStampNoneChange) {
  Model();
  SetStr(0x0129, u"Approved");
  SetStr(0x012B, u"Text");
  Set(0x0141, 0);
  Set(0x0501, 0);
  const WORD poster = 1;
  answers_ = {CNST_ID_CANCEL};
  EXPECT_EQ(Pick(0x0141, 3, &poster), 3);
  ASSERT_EQ(boxes_.size(), 1u);
  // The box shows the stamp before and after the change. The stamp's text, 0x012B, is cleared
  // along with its name but isn't mentioned.
  EXPECT_EQ(Text(), u"WARN[Page Layout|Poster|\n\tStamp : Approved|\n\tStamp : None]");
  EXPECT_EQ(GetStr(0x0129), u"Approved");
  answers_ = {CNST_ID_OK};
  std::vector<WORD> out;
  EXPECT_EQ(Pick(0x0141, 3, &poster, &out), 4);
  EXPECT_EQ(out, (std::vector<WORD>{0x0141, 0x0129, 0x012B}));
  EXPECT_EQ(GetStr(0x0129), u"");
  EXPECT_EQ(GetStr(0x012B), u"");
  EXPECT_EQ(Get(0x0141), 1);
}

TEST_F(CnstChange, PosterDivisionThatDoesNotFitIsTold) {
  Model();
  // No stamp, so the only box is the one about the division.
  SetStr(0x0129, u"");
  Set(0x0008, 9);
  Set(0x0106, 267);
  Set(0x0141, 1);
  Set(0x0501, 1);
  Set(0x0107, 101);
  // Each byte holds one count: 0x0202 is 2 x 2 and 0x0101 is 1 x 1.
  Set(0x0128, 0x0202);
  const WORD one = 0x0101;
  answers_ = {CNST_ID_CANCEL};
  EXPECT_EQ(Pick(0x0128, 3, &one), 3);
  ASSERT_EQ(boxes_.size(), 1u);
  // Compares the start only, leaving the figures after the division open.
  EXPECT_EQ(Text().rfind(u"POSTERC13[Poster|1 x 1|", 0), 0u);
  EXPECT_EQ(Get(0x0128), 0x0202);
  answers_ = {CNST_ID_OK};
  // The box warns but doesn't forbid: after OK the division is stored as picked.
  EXPECT_EQ(Pick(0x0128, 3, &one), 4);
  EXPECT_EQ(Get(0x0128), 0x0101);
}

TEST_F(CnstChange, NewStampButtonAtTheLimit) {
  Model();
  Set(0x0141, 0);
  DWORD have = 0;
  ASSERT_EQ(kvStamp_GetEntryNum(printer_, &have, &model_), STAMP_OK);
  // Fills up from what the model already has to 32 stamps. The letter taken from i keeps the names
  // distinct.
  for (DWORD i = have; i < 32; ++i) {
    StampInfo e{};
    SetValueStampInfo(&e, 0);
    std::u16string name = u"Mine" + std::u16string(1, char16_t(u'A' + i));
    // The preset name is cleared first; the copy brings no terminator, so the zeros left behind it
    // end the string.
    memset(e.name, 0, sizeof e.name);
    memcpy(e.name, name.c_str(), name.size() * 2);
    ASSERT_EQ(kvStamp_Registration(printer_, &e, &model_), STAMP_OK);
  }
  // A button has no value, hence the null.
  EXPECT_EQ(Pick(0x9001, 3, nullptr), 10);
  EXPECT_EQ(Text(), u"No more stamps can be stored.");
  EXPECT_EQ(boxes_.back().style, CNST_BOX_OK | CNST_BOX_ICONWARNING);
}

TEST_F(CnstChange, OrientationRewritesTheBindingEdges) {
  Model();
  Set(0x0127, 1);
  Set(0x0007, 1);
  Set(0x0145, 3);
  Set(0x0146, 0);
  Set(0x0158, 0);
  TRANSEDGE_RECORD rec{2, 1, 3};
  WORD margin = 0;
  // The expected margin comes from the translation itself, for the orientation 2 that is picked
  // below.
  ASSERT_EQ(TransEdge_TranslateOtherToMargin(&rec, &margin), 0);
  // If the setting already had this value, the last check would pass without any rewriting.
  ASSERT_NE(Get(0x010B), margin);
  const SHORT landscape = 2;
  std::vector<WORD> out;
  EXPECT_EQ(Pick(0x0007, 2, &landscape, &out), 4);
  EXPECT_EQ(out, std::vector<WORD>{0x0007}) << "the edges are not named";
  EXPECT_EQ(Get(0x010B), margin);
}

TEST_F(CnstChange, BadArguments) {
  Model();
  State s;
  WORD *list = reinterpret_cast<WORD *>(1);
  const SHORT v = 2;
  EXPECT_EQ(const_CheckCnst_CnfmMsg_SetDev(nullptr, printer_, &model_, dm_.data(), pd_.data(), 0x0010, 2, &v, &list,
                                           s.p, nullptr),
            1);
  EXPECT_EQ(const_CheckCnst_CnfmMsg_SetDev(&ui_, printer_, &model_, dm_.data(), pd_.data(), 0x0010, 2, &v, nullptr,
                                           s.p, nullptr),
            1);
  // ID 0 names no setting.
  EXPECT_EQ(const_CheckCnst_CnfmMsg_SetDev(&ui_, printer_, &model_, dm_.data(), pd_.data(), 0, 2, nullptr, &list,
                                           s.p, nullptr),
            1);
  // Cleared even though the calls were refused, so a caller that tests the pointer before freeing
  // it needs no look at the result.
  EXPECT_EQ(list, nullptr);
}
