// The pages' helpers that need no window: the insert-position text, the
// visible position of a paper source, the colour-protection password, the
// owner-name choice and its automatic form, margin sides and icons, and the
// favourites drop-down's Escape handling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddm_types.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"

namespace {

// The result starts as "x", so an empty text proves that the helper wrote its terminator. A
// refusal comes back as "<fail>", which keeps it apart from a successful empty text. cch must not
// exceed the 64 units of out.
std::u16string Text(const std::vector<LONG> &v, DWORD cch = 64, int *ok = nullptr) {
  WCHAR out[64] = {u'x'};
  int r = local_MakeDispStr(out, cch, v.data(), DWORD(v.size()));
  if (ok) *ok = r;
  return r ? std::u16string(out) : std::u16string(u"<fail>");
}

// In {0, 3, 5, 0, 7} the first zero is skipped, 3 and 5 are written, and the zero after 5 ends the
// list, so 7 is never reached. A list of zeros alone still succeeds, with an empty text.
TEST(InsertPositionText, LeadingZerosSkippedAndTheFirstZeroAfterANumberEnds) {
  struct Case {
    std::vector<LONG> values;
    std::u16string text;
  } cases[] = {
      {{0, 3, 5, 0, 7}, u"3,5"},
      {{12, 13, 0, 0, 0}, u"12,13"},
      {{0, 0, 0, 0}, u""},
      {{7}, u"7"},
      {{1, 2, 3}, u"1,2,3"},
      {{0, 0, 65535}, u"65535"},
  };
  for (const Case &c : cases) EXPECT_EQ(Text(c.values), c.text);
}

TEST(InsertPositionText, ATextThatDoesNotFitIsRefusedAndLeftEmpty) {
  int ok = -1;
  // "12,13" takes five characters and a terminator, so a buffer of 5 is refused and one of 6 is
  // just enough.
  EXPECT_EQ(Text({12, 13}, 5, &ok), u"<fail>");
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Text({12, 13}, 6), u"12,13");
  WCHAR out[4] = {u'x'};
  // With a count of zero the value pointer may be null, and the result is an empty text. A buffer
  // of size zero has no room even for the terminator, so the last call is refused.
  EXPECT_EQ(local_MakeDispStr(out, 4, nullptr, 0), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(local_MakeDispStr(out, 0, nullptr, 0), 0);
}

// Items with action 6 are the hidden ones. The position is the number of visible items before the
// given index: for index 4 those are items 0 and 2, so it is 2.
TEST(PaperSourceOffer, ComboPositionCountsOnlyVisibleItems) {
  const WORD actions[] = {0, 6, 1, 6, 0};
  EXPECT_EQ(uiOut_VisiblePosition(actions, 5, 0), 0);
  EXPECT_EQ(uiOut_VisiblePosition(actions, 5, 2), 1);
  EXPECT_EQ(uiOut_VisiblePosition(actions, 5, 4), 2);
  EXPECT_EQ(uiOut_VisiblePosition(actions, 5, 3), -1);  // hidden itself
  // Index 5 equals the count, one past the last item, and gets the same -1 as a hidden item.
  EXPECT_EQ(uiOut_VisiblePosition(actions, 5, 5), -1);
}

// A printer-data block holding pw, stored bitwise inverted.
std::vector<BYTE> BlockWith(const std::u16string &pw, bool terminated = true) {
  // The filler is nonzero both as it stands and inverted, so a read running past the field meets
  // junk and not a convenient terminator.
  std::vector<BYTE> pd(DDM_PRINTERDATA_SIZE, 0x5A);
  // Units that pw doesn't fill stay zero here and are stored as 0xFF bytes, which decode back to
  // terminators.
  std::vector<BYTE> raw(UI_COLORPROTECT_BYTES, 0);
  memcpy(raw.data(), pw.data(), std::min<size_t>(pw.size() * 2, raw.size()));
  // Overwrites the last unit of the field with 0x4141, so that no zero unit is left when pw fills
  // all the units before it.
  if (!terminated) memset(raw.data() + raw.size() - 2, 'A', 2);
  for (size_t i = 0; i < raw.size(); ++i) pd[UI_COLORPROTECT_OFFSET + i] = BYTE(~raw[i]);
  return pd;
}

TEST(ColorProtectionPassword, DecodedFromItsInvertedBytes) {
  std::vector<BYTE> pd = BlockWith(u"Secret12");
  // The decoded text is allocated for the caller, who releases it with free. A null block gives
  // null, hence the check before a string is built from the result.
  LPWSTR pw = local_GetColorProtectionPassword(pd.data());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(std::u16string(pw), u"Secret12");
  free(pw);
  EXPECT_EQ(local_GetColorProtectionPassword(nullptr), nullptr);
}

TEST(ColorProtectionPassword, ComparedCaseSensitivelyOverItsWholeLength) {
  std::vector<BYTE> pd = BlockWith(u"Secret12");
  struct Case {
    const char16_t *typed;
    // "Secret1" is a prefix of the stored password and "Secret123" extends it; both must fail, so
    // neither length may cut the comparison short.
    int match;
  } cases[] = {{u"Secret12", 1}, {u"secret12", 0}, {u"Secret1", 0}, {u"Secret123", 0}, {u"", 0}};
  // On a mismatch the message shows the length of the typed text, not the text itself.
  for (const Case &c : cases) EXPECT_EQ(uiInit_PasswordMatches(pd.data(), c.typed), c.match) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)).size();
  std::vector<BYTE> empty = BlockWith(u"");
  // An empty entry matches only because the stored password is empty too; against "Secret12" it
  // was refused above.
  EXPECT_EQ(uiInit_PasswordMatches(empty.data(), u""), 1);
}

TEST(ColorProtectionPassword, AFieldWithoutTerminatorEndsAtTwelveCharacters) {
  std::vector<BYTE> pd = BlockWith(u"ABCDEFGHIJKL", false);
  LPWSTR pw = local_GetColorProtectionPassword(pd.data());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(std::u16string(pw), u"ABCDEFGHIJKL");  // the garbage unit is not read as text
  free(pw);
  EXPECT_EQ(uiInit_PasswordMatches(pd.data(), u"ABCDEFGHIJKL"), 1);
  // The stored text ends after twelve characters, so a thirteenth typed one has to make the match
  // fail.
  EXPECT_EQ(uiInit_PasswordMatches(pd.data(), u"ABCDEFGHIJKLA"), 0);
}

// Mode matters only for type 7, where 1 gives 0x141E and 0 gives 0x1401. Type 0 depends on
// autoName instead: 0x9017 with it, 0x9029 without. Other types, and mode 2, fall back to 0x9029.
TEST(OwnerName, SettingShownByModeAndNameType) {
  struct Case {
    BYTE mode;
    WORD type;
    BOOL autoName;
    WORD shows;
  } cases[] = {
      {1, 7, TRUE, 0x141E}, {0, 7, TRUE, 0x1401}, {1, 0, TRUE, 0x9017}, {0, 0, TRUE, 0x9017},
      {0, 0, FALSE, 0x9029}, {1, 4, TRUE, 0x9029}, {2, 7, TRUE, 0x9029},
  };
  for (const Case &c : cases)
    EXPECT_EQ(uiInit_OwnerNameSetting(c.mode, c.type, c.autoName), c.shows) << int(c.mode) << "/" << c.type;
  EXPECT_EQ(uiInit_NameTypeSetting(1), 0x143A);
  EXPECT_EQ(uiInit_NameTypeSetting(0), 0x1407);
}

// A part that is empty or has a character outside the ranges is replaced as a whole, not cleaned
// character by character. Of the two sizes, the first is the buffer with its terminator and the
// second the most characters the name may have.
TEST(OwnerName, AutomaticNameReplacesNamesOutsideTheRangesAndIsCut) {
  // Printable ASCII only.
  const BYTE range1[] = {0x20, 0x7E, 0, 0, 0, 0};
  WCHAR out[64];
  ASSERT_EQ(uiInit_ComposeOwnerName(out, 64, 31, u"anna", u"PC-01", range1, nullptr, 0, FALSE), 1);
  EXPECT_EQ(std::u16string(out), u"anna\\PC-01");
  // The accented letter is 0xE9, above the range's upper end 0x7E, so the host part is replaced
  // while the user part stays.
  ASSERT_EQ(uiInit_ComposeOwnerName(out, 64, 31, u"anna", u"PC\u00e901", range1, nullptr, 0, FALSE), 1);
  EXPECT_EQ(std::u16string(out), u"anna\\UnknownHost");
  ASSERT_EQ(uiInit_ComposeOwnerName(out, 64, 31, u"", u"PC", range1, nullptr, 0, FALSE), 1);
  EXPECT_EQ(std::u16string(out), u"UnknownUser\\PC");
  // The last argument leaves out the host part together with the backslash.
  ASSERT_EQ(uiInit_ComposeOwnerName(out, 64, 31, u"anna", u"PC", range1, nullptr, 0, TRUE), 1);
  EXPECT_EQ(std::u16string(out), u"anna");
  // Six characters hold "anna", the backslash and one letter of the host; the cut falls on the
  // joined name.
  ASSERT_EQ(uiInit_ComposeOwnerName(out, 64, 6, u"anna", u"PC-01", range1, nullptr, 0, FALSE), 1);
  EXPECT_EQ(std::u16string(out), u"anna\\P");
  // Here the buffer is the tighter limit: 5 units leave four characters and the terminator. The
  // name is cut and the call still succeeds.
  ASSERT_EQ(uiInit_ComposeOwnerName(out, 5, 31, u"anna", u"PC-01", range1, nullptr, 0, FALSE), 1);
  EXPECT_EQ(std::u16string(out), u"anna");
}

TEST(FullScaleMargins, StoreOrderAndSidesRoundTrip) {
  // Four different values, so that a swap of any two sides shows up.
  const LONG store[4] = {10, 20, 30, 40};  // top, bottom, right, left
  LONG rect[4], back[4];
  uiFll_StoreToRect(store, rect);
  EXPECT_EQ(rect[UI_SIDE_LEFT], 40);
  EXPECT_EQ(rect[UI_SIDE_TOP], 10);
  EXPECT_EQ(rect[UI_SIDE_RIGHT], 30);
  EXPECT_EQ(rect[UI_SIDE_BOTTOM], 20);
  uiFll_RectToStore(rect, back);
  EXPECT_EQ(0, memcmp(back, store, sizeof store));
  // The setting ids run left, right, top, bottom, which is not the store order, so an id's offset
  // from 0x0721 can't serve as an index into the store.
  EXPECT_EQ(uiFll_SideOfSetting(0x0721), UI_SIDE_LEFT);
  EXPECT_EQ(uiFll_SideOfSetting(0x0722), UI_SIDE_RIGHT);
  EXPECT_EQ(uiFll_SideOfSetting(0x0723), UI_SIDE_TOP);
  EXPECT_EQ(uiFll_SideOfSetting(0x0724), UI_SIDE_BOTTOM);
  EXPECT_EQ(uiFll_SideOfSetting(0x0720), -1);
}

// The icon numbers follow no common step: control 1661 goes from 876 up to 900, the others go down
// by one. An unknown control or orientation gives 0.
TEST(FullScaleMargins, OrientationIconsByControl) {
  struct Case {
    DWORD control;
    WORD orientation, icon;
  } cases[] = {{1661, 1, 876}, {1661, 2, 900}, {1662, 1, 882}, {1662, 2, 881}, {1663, 1, 884},
               {1663, 2, 883}, {1664, 1, 880}, {1664, 2, 879}, {1665, 1, 0},   {1661, 3, 0}};
  for (const Case &c : cases) EXPECT_EQ(uiFll_GetSpaceIconID(c.control, c.orientation), c.icon) << c.control;
}

TEST(FullScaleMargins, LimitsWithTheUnitsDecimals) {
  WCHAR out[32];
  ASSERT_EQ(uiFll_FormatLimit(out, 32, 42, 0), 1);
  EXPECT_EQ(std::u16string(out), u"42");
  ASSERT_EQ(uiFll_FormatLimit(out, 32, 42, 1), 1);
  EXPECT_EQ(std::u16string(out), u"4.2");
  // The value is a whole number of the smallest step, and the second number says where the point
  // goes. 5 with two decimals has to be padded with a zero to become 0.05.
  ASSERT_EQ(uiFll_FormatLimit(out, 32, 5, 2), 1);
  EXPECT_EQ(std::u16string(out), u"0.05");
  ASSERT_EQ(uiFll_FormatLimit(out, 32, 1969, 2), 1);
  EXPECT_EQ(std::u16string(out), u"19.69");
  // "19.69" needs six units with its terminator; a limit that doesn't fit is refused rather than
  // shown cut.
  EXPECT_EQ(uiFll_FormatLimit(out, 3, 1969, 2), 0);
}

TEST(FavouritesDropDown, EscapeLoadsNothingAndTheNextRealSelectionLoads) {
  UiFavDropState s{};
  // Opened, moved over an item, left with Escape: the list sends the
  // selection back, which must not load a favourite.
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_DROPDOWN), 0);
  // The cancel has to be remembered across CBN_CLOSEUP, because the selection change it must
  // suppress arrives last.
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_SELENDCANCEL), 0);
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_CLOSEUP), 0);
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_SELCHANGE), 0);
  // A real choice after it.
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_DROPDOWN), 0);
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_SELENDOK), 0);
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_CLOSEUP), 0);
  // A zero in this place would mean that the earlier cancel was still in force. One Escape may
  // suppress one selection change at most.
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_SELCHANGE), 1);
  // The keyboard without a drop-down.
  EXPECT_EQ(uiPap_FavDropNotify(&s, CBN_SELCHANGE), 1);
}

TEST(PaperPage, CopiesDigitsAndPrintTypeRows) {
  EXPECT_EQ(uiPap_DigitCount(999), 3u);
  EXPECT_EQ(uiPap_DigitCount(9999), 4u);
  // Zero still takes one digit, a case that counting by repeated division easily misses.
  EXPECT_EQ(uiPap_DigitCount(0), 1u);
  EXPECT_EQ(uiPap_DigitCount(10), 2u);
  ASSERT_NE(uiPap_PrintTypeRow(0), nullptr);
  EXPECT_EQ(uiPap_PrintTypeRow(0)->param, nullptr);  // normal printing opens nothing
  // Indexed by print type. Entry 0 is only a filler, as the loop starts at 1.
  const DWORD templates[] = {0, 533, 3340, 3400, 3377};
  for (ULONG_PTR t = 1; t < 5; ++t) {
    const UiIdTbl *r = uiPap_PrintTypeRow(t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->controlId, 3833u);
    EXPECT_EQ(r->nameId, 9109u);
    // The template is reached through two untyped pointers, from the row to its button parameter
    // and from there to the sub-dialog record. The casts are unchecked, so the types must match
    // what the row really holds.
    auto *p = static_cast<const UiButtonParam *>(r->param);
    ASSERT_NE(p, nullptr);
    auto *sub = static_cast<const UiSubDlgRecord *>(p->record);
    EXPECT_EQ(sub->dialogs[0].templateId, templates[t]);
  }
  EXPECT_EQ(uiPap_PrintTypeRow(5), nullptr);
}

}  // namespace
