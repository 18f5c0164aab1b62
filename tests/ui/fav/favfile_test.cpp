// The favourite export file: what is written, what reads back, and the
// files that are refused.
#include <gtest/gtest.h>

#include "tests/ui/fav/favtest.h"

namespace {

using favtest::FavTest;

// Numbers of the settings that the cases change or look up. Each setting has its own section in
// the file, whose name SectionOf gives. Write produces the file at path_, SetIni alters it, and
// Read stores it under a favourite number, returning 1 if it was accepted and 0 if refused.
constexpr DdmID kCopies = 0x000C;
constexpr DdmID kModelName = 0x0103;
constexpr DdmID kStampName = 0x0129;
constexpr DdmID kAppMargin = 0x0183;

TEST_F(FavTest, WritesOnlyDifferencesAndReadsThemBack) {
  std::vector<BYTE> fav = cur_;
  ASSERT_TRUE(Set(fav.data(), kCopies, 3));
  // The comment is a hard one for an INI file: reading a profile string drops leading blanks and a
  // surrounding pair of quotes, yet the text must come back unchanged. Its two line breaks make
  // three lines, hence Num 3.
  ASSERT_EQ(Write(fav, 1, u"Mine", u"first\r\n  second\r\n\"third\""), 1);
  EXPECT_EQ(Ini(u"Header", u"Model Name"), Text(cur_, kModelName));
  EXPECT_EQ(Ini(u"Header", u"FavoriteFileVersion"), u"100");
  EXPECT_EQ(Ini(u"Header", u"Sel Name"), u"Mine");
  EXPECT_NE(Ini(u"Header", u"DDDVersion"), u"<none>");
  EXPECT_EQ(Ini(u"Sel Comment", u"Num"), u"3");
  EXPECT_EQ(Ini(u"Sel Comment", u"String1"), u"first");
  // The one changed setting is the only setting section.
  std::vector<std::u16string> s = Sections();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], u"Header");
  EXPECT_EQ(s[1], u"Sel Comment");
  EXPECT_EQ(s[2], SectionOf(kCopies));
  EXPECT_EQ(Ini(s[2].c_str(), u"Data"), u"3");

  std::vector<BYTE> dm;
  std::u16string name, comment;
  ASSERT_EQ(Read(7, &dm, &name, &comment), 1);
  EXPECT_EQ(name, u"Mine");
  EXPECT_EQ(comment, u"first\r\n  second\r\n\"third\"");
  EXPECT_EQ(Get(dm.data(), kCopies), 3);
  // Stored under the number as a user favourite, outside the order list.
  std::vector<BYTE> stored(VRD_FULL_SIZE);
  WCHAR n[40] = {}, c[300] = {};
  DWORD flag = 0;
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, cur_.data(), pd_.data(), 7, stored.data(), n, 40, c, 300, &flag,
                                     largest_));
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(std::u16string(n), u"Mine");
  EXPECT_EQ(Get(stored.data(), kCopies), 3);
  std::vector<WORD> order(largest_, 0);
  ASSERT_TRUE(LoadCurrentUserUserInfo(printer_, order.data(), largest_));
  for (WORD w : order) EXPECT_NE(w, 7);
}

TEST_F(FavTest, SettingsLeftOutComeFromTheReadersBaseFavourite) {
  std::vector<BYTE> fav = cur_;
  ASSERT_EQ(Write(fav, 1, u"Plain", u"c"), 1);
  // With nothing changed, only Header and Sel Comment are written.
  EXPECT_EQ(Sections().size(), 2u);
  // The reading printer's favourite 1 now has other copies: the file follows it.
  std::vector<BYTE> base = cur_;
  ASSERT_TRUE(Set(base.data(), kCopies, 5));
  // Favourite 1 is the base the file was written against. As the file has no section for the
  // copies, replacing the base decides what is read: 5, not the number in force when the file was
  // written.
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 1, base.data(), nullptr, nullptr, nullptr));
  std::vector<BYTE> dm;
  ASSERT_EQ(Read(9, &dm), 1);
  EXPECT_EQ(Get(dm.data(), kCopies), 5);
}

TEST_F(FavTest, StringSettingsTravelAsStringBlocks) {
  std::vector<BYTE> fav = cur_;
  SetText(fav, kStampName, u"Draft copy");
  ASSERT_EQ(Write(fav, 1, u"S", u"c"), 1);
  std::u16string sec = SectionOf(kStampName);
  EXPECT_EQ(Ini(sec.c_str(), u"String1"), u"Draft copy");
  // Size counts the terminator: "Draft copy" has 10 characters, so 11 is written.
  EXPECT_EQ(Ini(sec.c_str(), u"Size"), u"11");
  std::vector<BYTE> dm;
  ASSERT_EQ(Read(9, &dm), 1);
  EXPECT_EQ(Text(dm, kStampName), u"Draft copy");
  // The name field holds 32 characters: a longer text is refused, not cut.
  // (Each view of the field has its section.)
  auto setName = [&](size_t n) {
    std::vector<std::u16string> all = Sections();
    // Starts at 2 to pass over Header and Sel Comment. Size is changed along with the text, so
    // that a refusal is due to the field's capacity and not to a text that disagrees with its
    // Size.
    for (size_t i = 2; i < all.size(); ++i) {
      SetIni(all[i].c_str(), u"String1", std::u16string(n, u'x').c_str());
      SetIni(all[i].c_str(), u"Size", Dec(long(n + 1)).c_str());
    }
  };
  setName(33);
  EXPECT_EQ(Read(9), 0);
  setName(32);
  ASSERT_EQ(Read(9, &dm), 1);
  EXPECT_EQ(Text(dm, kStampName), std::u16string(32, u'x'));
}

TEST_F(FavTest, MarginsTravelInTheirSection) {
  std::vector<BYTE> fav = cur_;
  ASSERT_TRUE(Set(fav.data(), kAppMargin, 1));
  // The order is left, right, top, bottom, which the file writes as L10,R20,T30,B40.
  const LONG m[4] = {10, 20, 30, 40};
  ASSERT_TRUE(SaveCurrentUserUserSelPpMgnbyPaperID(printer_, 5, WORD(Get(fav.data(), 7)), u"9", m));
  // The count is stored apart from the margins themselves, so it is set here and checked
  // separately after reading.
  ASSERT_TRUE(SaveCurrentUserUserSelPpMgnNum(printer_, 5, 1));
  ASSERT_EQ(Write(fav, 5, u"M", u"c"), 1);
  EXPECT_EQ(Ini(u"Paper Margin", u"9"), u"L10,R20,T30,B40");
  ASSERT_EQ(Read(11), 1);
  EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_, 11), 1u);
  HKEY k = nullptr;
  ASSERT_TRUE(OpenCurrentUserUserSelPpMgn(printer_, &k, 11));
  LONG back[4] = {};
  // Takes the same value of setting 7 as the save did, so the four margins can be compared
  // directly.
  EXPECT_TRUE(GetCurrentUserUserSelPpMgnbyPaperID(k, u"9", WORD(Get(fav.data(), 7)), back));
  RegCloseKey(k);
  EXPECT_EQ(std::vector<LONG>(back, back + 4), std::vector<LONG>(m, m + 4));
}

// Empty lines read back as they were written; only a missing line breaks
// the block.
TEST_F(FavTest, EmptyCommentAndEmptyLinesReadBackWhole) {
  for (const char16_t *comment : {u"", u"first\r\n\r\nthird", u"\r\nsecond"}) {
    ASSERT_EQ(Write(cur_, 1, u"E", comment), 1);
    std::u16string name, back;
    EXPECT_EQ(Read(9, nullptr, &name, &back), 1);
    EXPECT_EQ(name, u"E");
    EXPECT_EQ(back, comment);
  }
  // The file is still the one from the loop's last round, whose comment is an empty line followed
  // by "second": two lines.
  EXPECT_EQ(Ini(u"Sel Comment", u"Num"), u"2");
  ASSERT_EQ(Write(cur_, 1, u"E", u"a\r\nb"), 1);
  // A null value deletes the key. Num still says 2, so String2 is now missing, which is not the
  // same as empty.
  WritePrivateProfileStringW(u"Sel Comment", u"String2", nullptr, path_.c_str());
  EXPECT_EQ(Read(9), 0);
}

// The first two sections are passed over by position, not by name: moved
// behind a setting, the comment is taken for a setting and the file fails.
TEST_F(FavTest, FirstTwoSectionsAreSkippedWhateverTheyAre) {
  std::vector<BYTE> fav = cur_;
  ASSERT_TRUE(Set(fav.data(), kCopies, 4));
  ASSERT_EQ(Write(fav, 1, u"R", u"c"), 1);
  std::u16string sec = SectionOf(kCopies);
  for (bool settingFirst : {false, true}) {
    // Sections stand in the order in which they are first written, so the file is built again from
    // nothing to control their positions.
    DeleteFileW(path_.c_str());
    // Written first, the setting and Header take the two positions that are passed over, and Sel
    // Comment, now third, is read as a setting.
    if (settingFirst) SetIni(sec.c_str(), u"Data", u"4");
    SetIni(u"Header", u"Model Name", Text(cur_, kModelName).c_str());
    // Both versions come from the current DEVMODE, so the header is as good in one round as in the
    // other and only the order differs.
    SetIni(u"Header", u"DRVVersion", Dec(Get(cur_.data(), 0x0102)).c_str());
    SetIni(u"Header", u"DDMVersion", Dec(Get(cur_.data(), 0x0101)).c_str());
    SetIni(u"Header", u"Sel Name", u"R");
    // The one-letter comment and its terminator.
    SetIni(u"Sel Comment", u"Size", u"2");
    SetIni(u"Sel Comment", u"String1", u"c");
    SetIni(u"Sel Comment", u"Num", u"1");
    if (!settingFirst) SetIni(sec.c_str(), u"Data", u"4");
    std::vector<BYTE> dm;
    EXPECT_EQ(Read(9, &dm), settingFirst ? 0 : 1);
    if (!settingFirst) {
      EXPECT_EQ(Get(dm.data(), kCopies), 4);
    }
  }
}

// Each case damages a good file in one place; every one is refused.
TEST_F(FavTest, DamagedFilesAreRefused) {
  // A null value removes the key, as in the "no name" row. Some rows contradict the rest of the
  // file: Num 2 claims a second line that is not there, and Size 1 has no room for the four
  // letters of "line". The value 70000 is beyond 16 bits.
  struct Case {
    const char *what;
    const char16_t *section, *key, *value;
  };
  // These strings need names of their own: the table keeps only c_str() pointers, which would
  // dangle if taken from temporaries.
  std::u16string copies = SectionOf(kCopies);
  const std::u16string printerSetting = SectionOf(0x1001), identity = SectionOf(0x0004);
  const Case cases[] = {
      {"other model", u"Header", u"Model Name", u"Another model"},
      {"version not a number", u"Header", u"DRVVersion", u"12x"},
      {"no name", u"Header", u"Sel Name", nullptr},
      {"comment size 0", u"Sel Comment", u"Size", u"0"},
      {"comment line missing", u"Sel Comment", u"Num", u"2"},
      {"comment over its size", u"Sel Comment", u"Size", u"1"},
      {"huge comment size", u"Sel Comment", u"Size", u"99999999"},
      {"data not a number", copies.c_str(), u"Data", u"three"},
      {"data out of its type", copies.c_str(), u"Data", u"70000"},
      {"data empty", copies.c_str(), u"Data", u""},
      {"unknown section", u"65000", u"Data", u"1"},
      {"section not a number", u"abc", u"Data", u"1"},
      {"printer-data setting", printerSetting.c_str(), u"Data", u"1"},
      {"identity field", identity.c_str(), u"Data", u"1"},
      {"margin not a paper", u"Paper Margin", u"Num", u"L1,R1,T1,B1"},
      {"margin value missing", u"Paper Margin", u"9", u"L1,R1,T1"},
      {"margin negative", u"Paper Margin", u"9", u"L-1,R1,T1,B1"},
      {"margin not a number", u"Paper Margin", u"9", u"L1,Rx,T1,B1"},
  };
  std::vector<BYTE> fav = cur_;
  ASSERT_TRUE(Set(fav.data(), kCopies, 2));
  for (const Case &c : cases) {
    ASSERT_EQ(Write(fav, 1, u"Good", u"line"), 1);
    // Reading the undamaged file first ties the refusal below to the one change. It also shows
    // that Write left nothing of the previous row's damage behind, such as an added section.
    ASSERT_EQ(Read(9), 1) << c.what;
    SetIni(c.section, c.key, c.value);
    EXPECT_EQ(Read(9), 0) << c.what;
  }
}

TEST_F(FavTest, SmallestFreeNumber) {
  const WORD used[] = {1, 2, 4};
  // The first gap in 1, 2, 4 is 3. With a limit of 2 both numbers are taken and the answer is 0,
  // meaning none is free; an empty list gives 1.
  EXPECT_EQ(local_GetNoUseUserSelIndex(used, 3, 10), 3);
  EXPECT_EQ(local_GetNoUseUserSelIndex(used, 3, 2), 0);
  EXPECT_EQ(local_GetNoUseUserSelIndex(nullptr, 0, 1), 1);
}

TEST(FavMarginText, Items) {
  struct Case {
    const char16_t *text;
    WCHAR letter;
    int ok;
    LONG value;
  } cases[] = {
      {u"L10,R20,T30,B40", u'L', 1, 10}, {u"L10,R20,T30,B40", u'B', 1, 40}, {u"L10,R20", u'T', 0, 0},
      {u"L,R20", u'L', 0, 0},           {u"XL5,R1", u'L', 0, 0},          {u"L65536", u'L', 0, 0},
  };
  // The letter must begin an item, so XL5 does not count as L. An L without digits fails, and so
  // does 65536, one more than 16 bits hold.
  for (const Case &c : cases) {
    // Starts at -1, a value no row expects, so a success that leaves it unset is noticed.
    LONG v = -1;
    EXPECT_EQ(local_CheckFilePaperMarginValue(c.text, c.letter, &v), c.ok) << std::string(c.text, c.text + 3);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

}  // namespace

namespace {

using favtest::FavTest;

TEST(FavFileName, CharactersFilesCannotHoldAreDropped) {
  WCHAR out[40];
  // The refused characters, comma and semicolon among them, are removed without a substitute,
  // which leaves the twelve letters.
  ASSERT_EQ(uiUed_ProposedFileName(u"a\\b/c:d,e;f*g?h\"i<j>k|l", out, 40), 1);
  EXPECT_EQ(std::u16string(out), u"abcdefghijkl");
  ASSERT_EQ(uiUed_ProposedFileName(std::u16string(40, u'n').c_str(), out, 40), 1);
  // The name is cut to 32 characters although the buffer has room for 39.
  EXPECT_EQ(std::u16string(out).size(), 32u);
}

// calloc leaves the remaining members zero. The caller owns the line and releases it with
// uiUed_FreeLine.
UedAllList *Line(DWORD number) {
  auto *l = static_cast<UedAllList *>(calloc(1, sizeof(UedAllList)));
  l->number = number;
  l->flag = 1;
  return l;
}

// The Read button over the lines 1, 2 and 4: the file becomes number 3;
// with every number on a line, every file is refused.
TEST_F(FavTest, ReadButtonTakesTheFirstNumberNoLineUses) {
  std::vector<BYTE> fav = cur_;
  ASSERT_TRUE(Set(fav.data(), kCopies, 2));
  ASSERT_EQ(Write(fav, 1, u"Imported", u"text"), 1);
  std::vector<UedAllList *> lines{Line(1), Line(2), Line(4)};
  const DWORD unit[2] = {0, 0};
  UedAllList *got = uiUed_ReadFile(nullptr, &env_, lines.data(), 3, path_.c_str(), unit);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->number, 3u);
  EXPECT_EQ(got->flag, 1u);
  EXPECT_EQ(std::u16string(got->name), u"Imported");
  EXPECT_EQ(std::u16string(got->comment), u"text");
  // The new line carries no settings with it, so the copies are checked by loading favourite 3
  // from where it was stored.
  EXPECT_EQ(got->devmode, nullptr);
  std::vector<BYTE> stored(VRD_FULL_SIZE);
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, cur_.data(), pd_.data(), 3, stored.data(), nullptr, 0, nullptr, 0,
                                     nullptr, largest_));
  EXPECT_EQ(Get(stored.data(), kCopies), 2);
  uiUed_FreeLine(got);

  std::vector<UedAllList *> all;
  // Runs up to and including largest_, since a single number left out would be handed to the file.
  // The file is the one just accepted, so the null result comes from the full list alone.
  for (DWORD n = 1; n <= largest_; ++n) all.push_back(Line(n));
  EXPECT_EQ(uiUed_ReadFile(nullptr, &env_, all.data(), DWORD(all.size()), path_.c_str(), unit), nullptr);
  for (UedAllList *l : all) uiUed_FreeLine(l);
  for (UedAllList *l : lines) uiUed_FreeLine(l);
}

}  // namespace
