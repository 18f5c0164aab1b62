// Constraint messages: names and value texts, the conflict, change and
// enumeration lists, the dispatch of each action with its box and answer,
// and the 1022-character limit.
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Narrows each UTF-16 unit to one char, so only ASCII comes through. That is enough for the
// failure output it serves.
std::string U8(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// Fixture for the messages. Records are loaded into a model, evaluated into state_, and the
// dispatch then picks a message by the action, shows it through ui_ and turns the answer into a
// result code. Boxes end up in boxes_ and the answers to give come from answers_. In the expected
// texts the word before the bracket tells which format was used, and bars separate its arguments,
// as in ERROR[Duplex|Long Edge|...].
class CnstMsg : public CnstTest {
 protected:
  // Duplex long edge (0x0010 = 2) under the records of $B1, evaluated and
  // dispatched; the state stays for a look.
  WORD Dispatch(const std::string &records, const char *b1 = "[1]", bool withValue = true) {
    Model({{"$B1", b1}, {"$O1", withValue ? "[]" : b1}, {"$X", records}});
    // True after any earlier failure in the same test, not just a failed Model(). Every later
    // Dispatch then returns 0, which no test expects.
    if (HasFailure()) return 0;
    WORD *list = nullptr;
    // state_ is reused by each Dispatch of a test; hits and flags of the previous one would
    // otherwise mix into the next message.
    cnstUtil_ClearConstInfo(state_.p);
    EXPECT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0010, 2,
                                     withValue ? &kLong : nullptr, state_.p, &list, 0),
              0);
    // The message is built from state_, so the id list is released unread.
    if (list) GlobalFree(list);
    CNST_ENV env = Env();
    CNST_ITEM item{0x0010, 2, withValue ? &kLong : nullptr};
    // Cleared last, so that boxes_[0] is the box of this dispatch.
    boxes_.clear();
    return constDDD_ActionConfirmMsg(&ui_, &env, &item, nullptr, state_.p);
  }
  std::u16string Text() { return boxes_.empty() ? u"<no box>" : boxes_.back().text; }
  State state_;
  static constexpr SHORT kLong = 2;
};

// The record shared by several tests, with the action as its value. It conflicts while 0x0011 is 3
// and 0x0012 is 1, shown as Media=Film and Collate=On, and its solutions change them to Plain and
// Off.
std::string Conflict(int action) { return DuplexRecord(action, true); }

}  // namespace

TEST(CnstMsgText, ValueTexts) {
  // The divisor places the decimal point and the fraction keeps its leading zeros: 5 by 100 gives
  // 0.05. With intOnly the fraction is cut, not rounded: 129 by 10 gives 12.
  struct Case {
    BOOL intOnly;
    WORD divisor, type;
    // Held as 32 bits whatever the type. A narrower read through the pointer still finds the
    // number, because the low bytes come first on a little-endian platform.
    int32_t value;
    const char16_t *expect;
  } cases[] = {
      {0, 1, 2, -5, u"-5"},     {0, 1, 3, 65535, u"65535"}, {0, 10, 2, -123, u"-12.3"}, {0, 100, 4, 5, u"0.05"},
      {1, 10, 4, 129, u"12"},   {0, 1, 8, 200, u"200"},     {0, 1000, 5, 12345, u"12.345"},
  };
  for (const Case &c : cases) {
    WCHAR out[64] = {};
    ASSERT_EQ(cnstUtil_ValueToString(c.intOnly, out, c.divisor, c.type, &c.value), 1);
    EXPECT_EQ(std::u16string(out), c.expect) << c.value;
  }
  WCHAR out[64];
  // Type 9 has no text form, which gives 0 instead of 1.
  EXPECT_EQ(cnstUtil_ValueToString(0, out, 1, 9, out), 0);
}

TEST_F(CnstMsg, MessagesReachingTheLimitAreNotMade) {
  // String 700 adds 9 characters of its own: 1013 + 9 = 1022 is still made, 1014 + 9 = 1023 is
  // not. A message that is too long is refused, not shortened.
  struct Case {
    size_t argChars;
    int made;
  } cases[] = {{1013, 1}, {1014, 0}, {3000, 0}};
  for (const Case &c : cases) {
    std::u16string arg(c.argChars, u'x');
    LPWSTR text = nullptr;
    EXPECT_EQ(CnsMkMsg_MakeMsg(module_, &text, 0, 700, "sss", arg.c_str(), u"", u""), c.made) << c.argChars;
    if (c.made) {
      EXPECT_EQ(std::u16string(text).size(), c.argChars + 9);
    }
    if (text) GlobalFree(text);
  }
  LPWSTR text = nullptr;
  EXPECT_EQ(CnsMkMsg_MakeMsg(module_, &text, 0, 12345, "s", u"x"), 0) << "no such string";
  EXPECT_EQ(text, nullptr);
}

TEST_F(CnstMsg, NamesOfSettingsAndValues) {
  Model();
  // Name, width and length of user paper 262, the sizes in tenths of a millimetre.
  SetStr(0x1729, u"Custom");
  Set(0x1701, 2100);
  Set(0x1715, 2970);
  CNST_ENV env = Env();
  // In inches 2100 / 254 = 8.267 becomes 8.27. With tenths set the second decimal is dropped, not
  // rounded: 8.27 gives 8.2 and 11.69 gives 11.6. paperFlag adds the size range to tray 1 but
  // leaves the cassette's name alone.
  struct Case {
    BOOL inch, tenths, paperFlag;
    WORD id;
    DWORD value;
    const char16_t *expect;
  } cases[] = {
      {0, 0, 0, 0x0008, 262, u"Custom 210 x 297 mm"},
      {1, 0, 0, 0x0008, 262, u"Custom 8.27 x 11.69 in"},
      {1, 1, 0, 0x0008, 262, u"Custom 8.2 x 11.6 in"},
      {0, 0, 0, 0x0008, 9, u"A4"},
      {0, 0, 0, 0x0106, 267, u"Same"},
      {0, 0, 1, 0x0109, 1, u"Bypass Tray (90-215 x 148-355 mm)"},
      {0, 0, 0, 0x0109, 1, u"Bypass Tray"},
      {0, 0, 1, 0x0109, 2, u"Cassette"},
      {0, 0, 0, 0x000C, 5, u"5"},
      {0, 0, 0, 0x010C, 123, u"12.3"},
      {0, 0, 0, 0x0011, 1, u"Plain"},  // cut at its line feed
  };
  for (const Case &c : cases) {
    ui_.inch = c.inch;
    ui_.tenths = c.tenths;
    WCHAR out[CNST_NAME_CHARS] = {};
    ASSERT_EQ(CnsMkMsg_MakeFunctionItemName(c.paperFlag, &ui_, &env, out, c.id, &c.value), 1) << c.id;
    EXPECT_EQ(std::u16string(out), c.expect) << std::hex << c.id;
  }
  WCHAR out[CNST_NAME_CHARS] = {};
  // For this setting the value is a string, not a number, and an empty one has its own text.
  ASSERT_EQ(CnsMkMsg_MakeFunctionItemName(FALSE, &ui_, &env, out, 0x1409, u""), 1);
  EXPECT_EQ(std::u16string(out), u"(no user)");
  ASSERT_EQ(CnsMkMsg_MakeFunctionItemName(FALSE, &ui_, &env, out, 0x1409, u"bob"), 1);
  EXPECT_EQ(std::u16string(out), u"bob");
  // A null value asks for the name of the setting instead of the name of a value.
  ASSERT_EQ(CnsMkMsg_MakeFunctionItemName(FALSE, &ui_, &env, out, 0x0010, nullptr), 1);
  EXPECT_EQ(std::u16string(out), u"Duplex");
  // 77 is none of the values listed for the setting, so no name can be made.
  const DWORD unknown = 77;
  EXPECT_EQ(CnsMkMsg_MakeFunctionItemName(FALSE, &ui_, &env, out, 0x0011, &unknown), 0);
}

TEST_F(CnstMsg, ErrorListsTheOtherSettingsOnceWithTheirValues) {
  Set(0x0011, 3);
  Set(0x0012, 1);
  EXPECT_EQ(Dispatch(Conflict(2)), 3);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Text(), u"ERROR[Duplex|Long Edge|<Media=Film><Collate=On>]");
  EXPECT_EQ(boxes_[0].style, CNST_BOX_OK | CNST_BOX_ICONWARNING);
  EXPECT_EQ(boxes_[0].title, u"Constraint");
  // The item's own setting and operator 9 are never listed; a setting
  // through two records once; a "!" name as an empty line.
  Set(0x0010, 2);
  Set(0x0127, 1);
  UserPaper(1000, 1500);  // outside size 13 of the user-size item: the operator-9 condition holds
  // Both records hit and share the condition on 0x0011, which must give one line. The operator-9
  // condition gives no line for its own setting; it raises size flag 0x0002, and that brings the
  // Output Size line.
  EXPECT_EQ(Dispatch("constraint1 1 { target = (1, 0x0010, short 2) value = 2 conditions = [(1, 0x0011, short 3, 1), "
                     "(1, 0x0010, short 2, 1), (9, 0x0008, short 262, 3)] }\n"
                     "constraint1 2 { target = (1, 0x0010, short 2) value = 2 conditions = [(1, 0x0011, short 3, 1), "
                     "(1, 0x0127, byte 1, 3)] }",
                     "[1, 2]"),
            3);
  EXPECT_EQ(Text(), u"ERROR[Duplex|Long Edge|<Media=Film><Output Size=Same>]") << "and the size flags' output paper";
  EXPECT_EQ(List(state_->hit7), (std::vector<WORD>{1, 2}));
  EXPECT_EQ(state_->sizeFlags, 0x0002);
  // Without a value: the format without the value's name.
  EXPECT_EQ(Dispatch(Conflict(2), "[1]", false), 3);
  EXPECT_EQ(Text(), u"ERRORNV[Duplex|<Media=Film><Collate=On>]");
}

TEST_F(CnstMsg, ConflictOnlyThroughAHiddenNameShowsAnEmptyList) {
  Set(0x0127, 1);
  // The only condition is on a setting whose name is hidden. The change is still refused with 3
  // and the box still appears, just with nothing between the last bar and the bracket.
  EXPECT_EQ(Dispatch("constraint1 1 { target = (1, 0x0010, short 2) value = 2 conditions = [(1, 0x0127, byte 1, 3)] }"),
            3);
  EXPECT_EQ(Text(), u"ERROR[Duplex|Long Edge|]");
}

TEST_F(CnstMsg, WarningAsksAndListsTheChanges) {
  Set(0x0011, 3);
  Set(0x0012, 1);
  answers_ = {CNST_ID_OK};
  // The third argument lists the settings in conflict with their current values, the fourth the
  // values that OK would put in their place.
  EXPECT_EQ(Dispatch(Conflict(3)), 9);
  EXPECT_EQ(Text(), u"WARN[Duplex|Long Edge|<Media=Film><Collate=On>|<Media=Plain><Collate=Off>]");
  EXPECT_EQ(boxes_[0].style, CNST_BOX_OKCANCEL | CNST_BOX_ICONINFORMATION);
  answers_ = {CNST_ID_CANCEL};
  EXPECT_EQ(Dispatch(Conflict(3)), 3);
  // Cancel gives 10 for action 8, where action 3 gives 3; OK is 9 for both.
  answers_ = {CNST_ID_CANCEL};
  EXPECT_EQ(Dispatch(Conflict(8)), 10) << "a cancelled button warning";
  answers_ = {CNST_ID_OK};
  EXPECT_EQ(Dispatch(Conflict(8)), 9);
  // Without a box to show it the warning counts as cancelled.
  ui_.messageBox = nullptr;
  EXPECT_EQ(Dispatch(Conflict(3)), 3);
}

TEST_F(CnstMsg, EveryOtherActionOfTheDispatch) {
  Set(0x0011, 3);
  Set(0x0012, 1);
  // A null text means that no box may appear. Codes 9 and 1 come without a box here, while 3
  // stands for a refusal with or without one, so the text has to be checked along with the result.
  struct Case {
    int action;
    WORD result;
    const char16_t *text;
  } cases[] = {
      {0, 9, nullptr},
      {4, 9, nullptr},
      {9, 9, nullptr},
      {7, 10, u"NOTOPEN[Duplex|<Media=Film><Collate=On>]"},
      {10, 3, u"MIX[Duplex|Long Edge]"},
      {11, 3, u"MIX[Duplex|Long Edge]"},
      {12, 3, u"MIX2[Duplex|Long Edge]"},
      {13, 3, u"MIX2[Duplex|Long Edge]"},
      {1, 1, nullptr},
      {6, 1, nullptr},
      {14, 1, nullptr},
      {15, 1, nullptr},
      {5, 3, nullptr},  // margin without a binding-edge condition: not built, as cancelled
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Dispatch(Conflict(c.action)), c.result) << c.action;
    if (c.text) {
      EXPECT_EQ(Text(), c.text) << c.action;
    } else {
      EXPECT_TRUE(boxes_.empty()) << c.action << " " << U8(Text());
    }
  }
}

TEST_F(CnstMsg, MarginConfirmationNamesTheBindingEdge) {
  Set(0x0011, 3);
  // Value 1 is the item named "Left Edge" in the records below. The condition on 0x010B supplies
  // the third argument of the message; without such a condition the same action shows no box and
  // returns 3.
  Set(0x010B, 1);
  answers_ = {CNST_ID_OK};
  EXPECT_EQ(Dispatch("docoption 0x010B { name = \"Binding\" display = 1 default = 1 items = [120] }\n"
                     "docitem 120 { name = \"Left Edge\" value = byte 1 }\n"
                     "constraint1 1 { target = (1, 0x0010, short 2) value = 5 conditions = [(1, 0x0011, short 3, 1), "
                     "(1, 0x010B, byte 1, 3)] solutions = [(1, 0x0011, short 2)] }"),
            9);
  EXPECT_EQ(Text(), u"MARGIN[Duplex|Long Edge|Left Edge|<Media=Thick>]");
}

TEST_F(CnstMsg, ChangeConfirmationListsTheChangesOfItsOwnRecords) {
  Set(0x0011, 3);
  Set(0x0012, 1);
  // Both records hit, but the second has value 3. Its solution for 0x0007 must stay out of the
  // list, which takes its lines from the record with value 9.
  Model({{"$B1", "[1, 2]"},
         {"$X", Conflict(9) + "\nconstraint1 2 { target = (1, 0x0010, short 2) value = 3 conditions = "
                              "[(1, 0x0011, short 3, 3)] solutions = [(1, 0x0007, short 2)] }"}});
  State s;
  ASSERT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0010, 2, &kLong, s.p,
                                   nullptr, 0),
            0);
  CNST_ENV env = Env();
  CNST_ITEM item{0x0010, 2, &kLong};
  EXPECT_EQ(cnstDDD_MsgConstraintsCHANGE_CONFIRM(&ui_, &env, &item, s.p), 4);
  EXPECT_EQ(Text(), u"CHANGED[<Media=Plain><Collate=Off>]");
}

TEST_F(CnstMsg, SizeFlagsAddThePaperAndTrayLines) {
  UserPaper(1000, 1500);
  SetStr(0x1729, u"Custom");
  // The tray in force accepts 100 x 150 mm; the proposed cassette does not, and that makes the
  // record hit.
  Set(0x0109, 1);
  Model({{"$P1", "[1]"}, {"$X", "constraint1 1 { target = (1, 0x0109, none) value = 0x0402 conditions = [] }"}});
  const WORD cassette = 2;
  State s;
  ASSERT_EQ(const_UpdateConstDataX(0, printer_, &model_, dm_.data(), pd_.data(), nullptr, 0x0109, 3, &cassette, s.p,
                                   nullptr, 0),
            0);
  // The bits are paper 0x0001, output paper 0x0002 and tray 0x0008. The tray is the item being
  // changed, so the message has lines for the first two only.
  ASSERT_EQ(s->sizeFlags, 0x000B);
  CNST_ENV env = Env();
  CNST_ITEM item{0x0109, 3, &cassette};
  EXPECT_EQ(constDDD_ActionConfirmMsg(&ui_, &env, &item, nullptr, s.p), 3);
  EXPECT_EQ(Text(), u"ERROR[Paper Source|Cassette|<Paper Size=Custom 100 x 150 mm><Output Size=Same>]");
}

TEST_F(CnstMsg, WarningBeyondTheLimitCountsAsCancelled) {
  // Each line takes 131 + 131 characters for name and value and 3 for the signs around them, 265
  // in all. Two conflicts and two changes make 1060, over the limit of 1022 before the format's
  // own text.
  const std::string n(130, 'n'), v(130, 'v');
  Set(0x0185, 1);
  Set(0x0197, 1);
  std::string records =
      "docoption 0x0185 { name = \"A" + n + "\" items = [110, 111] }\n"
      "docitem 110 { name = \"A" + v + "\" value = word 1 }\ndocitem 111 { name = \"B" + v + "\" value = word 2 }\n"
      "docoption 0x0197 { name = \"C" + n + "\" items = [112, 113] }\n"
      "docitem 112 { name = \"C" + v + "\" value = word 1 }\ndocitem 113 { name = \"D" + v + "\" value = word 2 }\n"
      "constraint1 1 { target = (1, 0x0010, short 2) value = 3 conditions = [(1, 0x0185, word 1, 1), "
      "(1, 0x0197, word 1, 3)] solutions = [(1, 0x0185, word 2), (1, 0x0197, word 2)] }";
  EXPECT_EQ(Dispatch(records), 3);
  EXPECT_TRUE(boxes_.empty());
  // One line less fits.
  records.replace(records.find(", (1, 0x0197, word 2)"), std::string(", (1, 0x0197, word 2)").size(), "");
  answers_ = {CNST_ID_OK};
  EXPECT_EQ(Dispatch(records), 9);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_LE(boxes_[0].text.size(), 1022u);
}

TEST_F(CnstMsg, EnumerationsOfChangedSettings) {
  Model();
  Set(0x0011, 2);
  Set(0x0012, 1);
  CNST_ENV env = Env();
  // The list ends at 0. It has two internal ids that give no line and a repeated 0x0011 that must
  // be shown once; the values shown are the current ones.
  const WORD ids[] = {0x0011, 0x015A, 0x01BB, 0x0012, 0x0011, 0};
  LPWSTR text = nullptr;
  ASSERT_EQ(cnsMkMsg_ConfirmUpdatedDEVMODE(&ui_, &env, ids, 0, -3, &text), 1);
  EXPECT_EQ(std::u16string(text), u"<Media=Thick><Collate=On>");
  // The buffer has a least size of 1024 characters however short the text is. GlobalSize may
  // report more than was asked for, hence the comparison with GE.
  EXPECT_GE(GlobalSize(text), 1024 * sizeof(WCHAR));
  GlobalFree(text);
  // With 1 in place of 0 the list stops after its first line, and string 800 wraps it in a format;
  // -3 above gave the bare lines.
  ASSERT_EQ(cnsMkMsg_ConfirmUpdatedDEVMODE(&ui_, &env, ids, 1, 800, &text), 1);
  EXPECT_EQ(std::u16string(text), u"UPDATED[<Media=Thick>]");
  GlobalFree(text);
  const WORD internal[] = {0x015A, 0};
  // Nothing to list is -1 with a null text, apart from the 1 of a made text.
  EXPECT_EQ(cnsMkMsg_ConfirmUpdatedDEVMODE(&ui_, &env, internal, 0, -3, &text), -1);
  EXPECT_EQ(text, nullptr);
  // The Default button's confirmation.
  answers_ = {CNST_ID_OK, CNST_ID_CANCEL};
  // OK returns 0 and Cancel 8. A list without visible settings also returns 0 but asks nothing,
  // and kind 0 or a missing ui returns 1.
  EXPECT_EQ(const_ShowChengeDevmodeConfirm(&ui_, &env, ids, 4), 0);
  EXPECT_EQ(Text(), u"DEFAULTS[<Media=Thick><Collate=On>]");
  EXPECT_EQ(boxes_.back().style, CNST_BOX_OKCANCEL | CNST_BOX_ICONINFORMATION);
  EXPECT_EQ(const_ShowChengeDevmodeConfirm(&ui_, &env, ids, 4), 8);
  boxes_.clear();
  EXPECT_EQ(const_ShowChengeDevmodeConfirm(&ui_, &env, internal, 1), 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(const_ShowChengeDevmodeConfirm(&ui_, &env, ids, 0), 1);
  EXPECT_EQ(const_ShowChengeDevmodeConfirm(nullptr, &env, ids, 4), 1);
  ASSERT_EQ(cnsMkMsg_MakeConfirm40(&ui_, &env, 0x0011, &text), 1);
  EXPECT_EQ(std::u16string(text), u"CUR[Media|Thick]");
  GlobalFree(text);
}
