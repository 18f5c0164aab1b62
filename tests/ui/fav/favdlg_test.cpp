// The Add dialog's name and comment checks and the messages they choose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/fav/favtest.h"
#include "ui/fav/fav.h"
#include "ui/pages/pages1.h"
#include "win/commctrl.h"

namespace {

// Over the sample printer, so that the character classes come from the resource file.
class UadChecks : public favtest::FavTest {
 protected:
  // Builds a list of two by hand: a model favourite with flag 0 and a user favourite with flag 1.
  // The early return is needed because a fatal failure in the base SetUp ends only that function,
  // not this one.
  void SetUp() override {
    FavTest::SetUp();
    if (HasFatalFailure()) return;
    // Cleared before the name goes in, because u16string::copy writes no terminator; the zero
    // after the last character comes from here.
    entries_[0] = {};
    std::u16string base = u"Colour, A4";
    base.copy(entries_[0].name, base.size());
    entries_[0].flag = 0;
    entries_[1] = {};
    std::u16string mine = u"Mine";
    mine.copy(entries_[1].name, mine.size());
    entries_[1].flag = 1;
    // work_ only points at the fixture's own array, so entries_ must stay in place while the
    // checks run.
    work_.entries = entries_;
    work_.entryCount = 2;
  }
  UiFavEntry entries_[2] = {};
  UiFavWork work_ = {};
};

TEST_F(UadChecks, NameBoxRefusesModelNamesAndOverlongTexts) {
  // want is the message to show, or 0 for a text that passes. The length limit is 32 characters,
  // not counting the terminator.
  struct Case {
    std::u16string text;
    UINT want;
  } const cases[] = {
      {u"Colour, A4", FAV_MSG_MODEL_NAME},          // a model favourite's name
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
  // Spaces around a visible character are accepted; only a name made of nothing else is refused.
  EXPECT_EQ(uiUad_CheckOkName(u" a "), 0u);
}

TEST_F(UadChecks, CommentAllowsUpTo255Bytes) {
  EXPECT_EQ(uiUad_CheckCommentText(u""), 0u);
  EXPECT_EQ(uiUad_CheckCommentText(u"a\tb"), FAV_MSG_BAD_TEXT);
  // The limit does not count the terminator: 255 plain letters pass, 256 do not.
  EXPECT_EQ(uiUad_CheckCommentText(std::u16string(255, u'c').c_str()), 0u);
  EXPECT_EQ(uiUad_CheckCommentText(std::u16string(256, u'c').c_str()), FAV_MSG_BAD_TEXT);
}

// Handles no message, so the dialog consists of what its template creates and none of the real
// dialogs' code runs.
INT_PTR CALLBACK Plain(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(UadChecks, TemplatesHoldTheRowsControls) {
  // Registers the common control classes; without the tree view's class, creating template 930
  // would fail.
  InitCommonControls();
  struct Control {
    int id;
    std::u16string cls;
  };
  struct Case {
    ULONG_PTR templ;
    std::vector<Control> controls;
  } const cases[] = {
      {929, {{1698, u"ComboBox"}, {1700, u"Edit"}, {1092, u"Button"}, {1091, u"Button"}}},
      {930,
       {{1707, u"ListBox"}, {1710, u"Button"}, {1709, u"Button"}, {1708, u"Button"}, {1705, u"Edit"}, {1702, u"Edit"},
        {1704, u"Static"}, {1703, u"Static"}, {1715, u"Button"}, {1716, u"Button"}, {1759, WC_TREEVIEWW},
        {1092, u"Button"}, {1091, u"Button"}}},
  };
  for (const Case &c : cases) {
    // The template's number travels in the pointer argument, as MAKEINTRESOURCE would pass it.
    HWND d = CreateDialogParamW(resource_get_hInstance(), reinterpret_cast<LPCWSTR>(c.templ), nullptr, Plain, 0);
    ASSERT_NE(d, nullptr) << c.templ;
    for (const Control &k : c.controls) {
      HWND h = GetDlgItem(d, k.id);
      ASSERT_NE(h, nullptr) << c.templ << " " << k.id;
      WCHAR cls[64] = {};
      GetClassNameW(h, cls, 64);
      std::u16string got(cls), want(k.cls);
      // Window class names do not depend on case, so both sides are lowered first. Only A to Z are
      // changed, by adding 32.
      auto lower = [](std::u16string t) {
        for (auto &ch : t)
          if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
        return t;
      };
      EXPECT_EQ(lower(got), lower(want)) << c.templ << " " << k.id;
    }
    DestroyWindow(d);
  }
  // The messages the dialogs show are in the resource file.
  for (UINT id : {482u, 484u, 4712u, 4713u, 4717u}) {
    WCHAR t[256] = {};
    // LoadStringW returns the number of characters loaded, so a missing string gives 0.
    EXPECT_GT(LoadStringW(resource_get_hInstance(), id, t, 256), 0) << id;
  }
}

}  // namespace
