// The Add dialog's name and comment checks and the messages they choose.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/fav/favtest.h"
#include "ui/fav/fav.h"
#include "ui/pages/pages1.h"

namespace {

// Over the sample printer, so that the character classes come from the resource file.
class UadChecks : public favtest::FavTest {
 protected:
  void SetUp() override {
    FavTest::SetUp();
    if (HasFatalFailure()) return;
    entries_[0] = {};
    std::u16string base = u"Standard";
    base.copy(entries_[0].name, base.size());
    entries_[0].flag = 0;
    entries_[1] = {};
    std::u16string mine = u"Mine";
    mine.copy(entries_[1].name, mine.size());
    entries_[1].flag = 1;
    work_.entries = entries_;
    work_.entryCount = 2;
  }
  UiFavEntry entries_[2] = {};
  UiFavWork work_ = {};
};

TEST_F(UadChecks, NameBoxRefusesModelNamesAndOverlongTexts) {
  struct Case {
    std::u16string text;
    UINT want;
  } const cases[] = {
      {u"Standard", FAV_MSG_MODEL_NAME},          // a model favourite's name
      {u"Mine", 0},                               // a user favourite is overwritten, not refused
      {u"", 0},                                   // empty passes while typing
      {std::u16string(32, u'a'), 0},
      {std::u16string(33, u'a'), FAV_MSG_BAD_TEXT},
      {u"a\tb", FAV_MSG_BAD_TEXT},               // outside the name characters
  };
  for (const Case &c : cases) EXPECT_EQ(uiUad_CheckNameText(&work_, c.text.c_str()), c.want) << c.text.size();
  EXPECT_EQ(uiUad_CheckNameText(&work_, nullptr), FAV_MSG_BAD_TEXT);
}

TEST_F(UadChecks, OkRefusesEmptyAndBlankNames) {
  EXPECT_EQ(uiUad_CheckOkName(u""), FAV_MSG_BAD_TEXT);
  EXPECT_EQ(uiUad_CheckOkName(u"   "), FAV_MSG_BAD_TEXT);
  EXPECT_EQ(uiUad_CheckOkName(nullptr), FAV_MSG_BAD_TEXT);
  EXPECT_EQ(uiUad_CheckOkName(u" a "), 0u);
}

TEST_F(UadChecks, CommentAllowsUpTo255Bytes) {
  EXPECT_EQ(uiUad_CheckCommentText(u""), 0u);
  EXPECT_EQ(uiUad_CheckCommentText(u"a\tb"), FAV_MSG_BAD_TEXT);
  EXPECT_EQ(uiUad_CheckCommentText(std::u16string(255, u'c').c_str()), 0u);
  EXPECT_EQ(uiUad_CheckCommentText(std::u16string(256, u'c').c_str()), FAV_MSG_BAD_TEXT);
}

}  // namespace
