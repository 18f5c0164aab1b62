// Imageable-area checks of margin edits, size edits and the user-defined
// papers at sheet creation, with their repair and message lines.
#include "core/usrreg.h"
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Checks that margins leave a printable area, with lengths in tenths of a millimetre. The same
// check serves margin edits, whose rectangle is passed in, and size edits, which use the margins
// stored for the paper or else the defaults. Its result is 1 for a fit, -1 for none and 0 for
// arguments it can't use. The later tests run it over the user-defined papers, and take the list
// of failed ones through the message and the repair.
constexpr char16_t kKey[] = u"SOFTWARE\\Orvu\\Test\\";

class CnstArea : public CnstTest {
 protected:
  void SetUp() override {
    // The base comes first; the settings below go into what it and Model set up.
    CnstTest::SetUp();
    Model();
    Set(0x0007, 1);
    SetStr(0x1729, u"Custom");
  }
  void StoreMargins(WORD paper, LONG all) {
    LONG m[4] = {all, all, all, all};
    // Margins are stored for a paper in one orientation, the one set at this moment, so a test
    // that needs another must set it before.
    ASSERT_EQ(PpMgn_SetUiMargin(printer_, paper, m, kKey, WORD(Get(0x0007))), PPMGN_OK);
  }
};

}  // namespace

TEST_F(CnstArea, MarginEditsLeaveSomethingToPrintOn) {
  CNST_ENV env = Env();
  struct Case {
    DWORD orientation;
    // Order is left, top, right, bottom, and side indexes it. The value replaces that side before
    // the sum: in the first case 1000 + 1099 = 2099, which is under 2100.
    LONG rect[4];
    WORD side;
    LONG value;
    int expect;
  } cases[] = {
      {1, {1000, 0, 0, 0}, 2, 1099, 1},   // A4 portrait: left + right below 2100
      {1, {1000, 0, 0, 0}, 2, 1100, -1},  // equal to the width does not fit
      {1, {0, 1500, 0, 0}, 3, 1469, 1},   // top + bottom below 2970
      {1, {0, 1500, 0, 0}, 3, 1470, -1},
      {2, {0, 1000, 0, 1099}, 1, 1000, 1},  // turned: top + bottom against the width
      {2, {0, 1000, 0, 1100}, 1, 1000, -1},
      {2, {1500, 0, 0, 0}, 2, 1470, -1},    // turned: left + right against the length
  };
  for (const Case &c : cases) {
    Set(0x0007, c.orientation);
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, c.rect, 9, c.side, c.value, 0), c.expect)
        << c.orientation << " side " << c.side << " " << c.value;
  }
  // 0 is neither verdict: a margin edit needs the rectangle, and the paper must be known.
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, nullptr, 9, 0, 1, 0), 0);
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, cases[0].rect, 77, 0, 1, 0), 0) << "no such paper";
}

TEST_F(CnstArea, SizeEditsAgainstTheStoredMargins) {
  StoreMargins(262, 500);
  CNST_ENV env = Env();
  // With a last argument of 1 the value is a new width (side 0) or length (side 1). The stored
  // margins take 500 + 500, so 1000 leaves nothing and 1001 just fits.
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, nullptr, 262, 0, 1000, 1), -1);
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, nullptr, 262, 0, 1001, 1), 1);
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, nullptr, 262, 1, 1000, 1), -1);
  // Without stored margins the defaults (4.6 mm each) count.
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, nullptr, 9, 0, 93, 1), 1);
  // 46 + 46 = 92 leaves nothing.
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(printer_, &env, nullptr, 9, 0, 92, 1), -1);
  EXPECT_EQ(uiCnstIA_UICheckImageableArea(nullptr, &env, nullptr, 9, 0, 92, 1), 0);
}

TEST_F(CnstArea, UserPapersThatFailGetTheDefaultMarginsAndAreNamed) {
  // Width and length of the first user paper, 100 by 150 mm; its two side margins of 500 use up
  // the whole width.
  Set(0x1701, 1000);
  Set(0x1715, 1500);
  StoreMargins(262, 500);
  WORD failed[20];
  // Filled with nonzero values to show that the check clears the entries it doesn't use.
  memset(failed, 0xFF, sizeof failed);
  ASSERT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer_, dm_.data(), pd_.data(), &model_, failed), -1);
  EXPECT_EQ(failed[0], 262);
  for (int i = 1; i < 20; ++i) EXPECT_EQ(failed[i], 0);
  CNST_ENV env = Env();
  LPWSTR text = nullptr;
  ASSERT_EQ(uiCnstIA_MkErrMsg_UsrDfnPprIA(module_, &env, 800, failed, &text, FALSE), 1);
  EXPECT_EQ(std::u16string(text), u"UPDATED[<Custom (100 x 150mm) reset to default=4.6 mm>]");
  // TRUE appends to the text passed in, and -3 adds the bare line without the message around it.
  ASSERT_EQ(uiCnstIA_MkErrMsg_UsrDfnPprIA(module_, &env, -3, failed, &text, TRUE), 1);
  EXPECT_EQ(std::u16string(text),
            u"UPDATED[<Custom (100 x 150mm) reset to default=4.6 mm>]<Custom (100 x 150mm) reset to default=4.6 mm>");
  GlobalFree(text);
  ASSERT_EQ(uiCnstIA_SetUsrDfnPprMrgn_Default(printer_, &env, failed), 1);
  // With the default margins 92 of the width of 1000 is used, so the paper passes and the list is
  // emptied.
  ASSERT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer_, dm_.data(), pd_.data(), &model_, failed), 1);
  EXPECT_EQ(failed[0], 0);
  // Nothing failed: no line, the existing text stays.
  text = nullptr;
  EXPECT_EQ(uiCnstIA_MkErrMsg_UsrDfnPprIA(module_, &env, -3, failed, &text, TRUE), 1);
  EXPECT_EQ(text, nullptr);
}

TEST_F(CnstArea, OnlyTheFirstTwentyVariablePapersAreChecked) {
  std::string src = "file \"T.DDD\" version \"T:1.0.0\" model \"Test\" format 0x1600\nkey 30 = \"SOFTWARE\\\\Orvu\\\\Test\\\\\"\n"
                    "size 1 { lower = (2000, 2000) upper = (3000, 3000) }\n"
                    "size 2 { lower = (50, 50) upper = (3000, 3000) }\n";
  // Papers 1001 to 1020 get size 1. Only 1021 gets size 2, whose lower bound of 50 is less than
  // the 92 of two default margins.
  for (int i = 0; i < 21; ++i)
    src += "paper " + std::to_string(1001 + i) + " { name = \"P\" size = " + (i == 20 ? "2" : "1") +
           " imageable = 1 margins = 1 }\n";
  Open(src);
  WORD failed[20];
  EXPECT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer_, dm_.data(), pd_.data(), &model_, failed), 1);
  // The same twenty-first paper within the first twenty fails.
  const std::string first = "paper 1001 { name = \"P\" size = 1";
  // The replacement has the same length and touches only the first paper.
  src.replace(src.find(first), first.size(), "paper 1001 { name = \"P\" size = 2");
  Open(src);
  EXPECT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer_, dm_.data(), pd_.data(), &model_, failed), -1);
  EXPECT_EQ(failed[0], 1001);
}
