// Font selection: the scores, the two selections over device-font entries
// and the list of installed TrueType families.
#include <string>
#include <vector>

#include "core/ttsub.h"
#include "fonttest.h"
#include "win/hostengine.h"
#include "win/windows.h"

namespace {

constexpr const char *kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontNames, PrefixComparisonAndAliasGroups) {
  // The first name matches when it is a prefix of the second, letter case ignored, so Helv meets
  // Helvetica Neue and the empty name meets Arial. A null name gives -1, apart from the 1 of a
  // plain mismatch.
  const struct {
    LPCWSTR a, b;
    int r;
  } cases[] = {{u"Helv", u"Helvetica Neue", 0}, {u"ARIAL", u"arial", 0}, {u"Times", u"Tms Rmn", 1},
               {u"", u"Arial", 0}, {nullptr, u"Arial", -1}};
  for (const auto &c : cases) EXPECT_EQ(compareLimitStringL(c.a, c.b), c.r);
  ASSERT_EQ(common_set_Fontset(2), 1);
  EXPECT_EQ(common_set_Fontset(1), 0);
  EXPECT_EQ(aliasFace(u"Helv", 0), 1);
  EXPECT_EQ(aliasFace(u"Courier", 0), 0);
  EXPECT_EQ(aliasFace(u"TimesNewRomanPS", 2), 1);
  EXPECT_EQ(aliasFace(u"Arial", 3), 0) << "past the last group";
  DWORD groups = 0;
  ASSERT_TRUE(aliasTableFuncs(ALIAS_REQ_COUNT, &groups, 0, 0, nullptr));
  EXPECT_EQ(groups, 3u);
  WCHAR *name = nullptr;
  ASSERT_TRUE(aliasTableFuncs(ALIAS_REQ_NAME, nullptr, 1, 2, &name));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Courier");
  NTKernel_MFree(name);
  // The name comes as an engine allocation that the caller frees. The variable still holds the
  // freed pointer here, so the null check shows that the call itself stores null. Walking a group
  // thus ends at a null name, while a group past the last returns FALSE.
  ASSERT_TRUE(aliasTableFuncs(ALIAS_REQ_NAME, nullptr, 1, 3, &name));
  EXPECT_EQ(name, nullptr) << "after the last name";
  EXPECT_FALSE(aliasTableFuncs(ALIAS_REQ_NAME, nullptr, 3, 0, &name));
}

TEST(FontScores, PerEntry) {
  // scoreNames with the font's group as scoreFaceName finds it.
  const struct {
    LPCWSTR entry, font;
    DWORD group;
    int score;
  } names[] = {{u"Helv", u"Helvetica Neue", 0, 2}, {u"Orvu Sans", u"orvu sans", 3, 4}, {u"Orvu", u"Other", 3, 1},
               {u"@Mincho", u"Mincho", 3, 0},      {u"@Mincho", u"@Gothic", 3, 1}, {u"", u"Arial", 0, 0}};
  // Equal names score 4, a shared alias group 2 and unrelated names 1; group 3, one past the last,
  // means no group. A leading @ on the entry alone gives 0, as does an entry without a name.
  for (const auto &c : names) EXPECT_EQ(scoreNames(c.entry, c.font, c.group), c.score);
  const struct {
    LPCWSTR face;
    BYTE entry, font;
    int score;
  } pf[] = {{u"X", 0x21, 0x22, 24}, {u"X", 0x30, 0x31, 24}, {u"X", 0x30, 0x22, 0},
            {u"garamond", 0x11, 0x22, 20}, {u"Kino MT", 0x31, 0x22, 20}, {u"Kino MT", 0x11, 0x22, 16}};
  // The high nibble holds the family: 0x21 and 0x22 share 2 and score 24 although the low nibbles
  // differ. With the families apart X gets 0, but garamond and Kino MT still get 20 or 16 because
  // the face name counts as well.
  for (const auto &c : pf) EXPECT_EQ(scorePAndF(c.face, c.entry, c.font), c.score) << int(c.entry);
  const struct {
    WORD entryWeight, fontWeight;
    BYTE entryItalic;
    BOOL wanted;
    int score;
  } ib[] = {{700, 400, 0, FALSE, 64}, {400, 400, 0, FALSE, 97}, {400, 700, 0, TRUE, 82},
            {400, 400, 1, FALSE, 40}, {400, 400, 1, TRUE, 97},  {60000, 400, 0, FALSE, 0}};
  // Equal weight and slant give 97. From there 300 too heavy costs 33 and an unwanted italic 57,
  // and a weight of 60000 ends at 0 instead of going negative.
  for (const auto &c : ib) EXPECT_EQ(scoreIAndB(c.entryWeight, c.fontWeight, c.entryItalic, c.wanted), c.score);
  EXPECT_EQ(scoreCharset(128, 128), 16);
  EXPECT_EQ(scoreNearCharset(0, 2), 16);
  EXPECT_EQ(scoreNearCharset(128, 129), 0);
  EXPECT_EQ(scoreNearCharset(0, 128), 0);
}

struct Entry {
  std::u16string face;
  BYTE charSet = 0;
  BYTE pf = 0x21;
  WORD weight = 400;
  BYTE italic = 0;
};

class SelectTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    common_set_Fontset(2);
    fo_ = HostEngCreateFont(kTrueType, 40, 0, 0);
    ASSERT_NE(fo_, nullptr);
    // The metrics are overwritten through this pointer so that the scores rest on known values,
    // not on the font file's; a test then changes one field to move the result.
    ifi_ = FONTOBJ_pifi(fo_);
    ifi_->jWinCharSet = 0;
    ifi_->usWinWeight = 400;
    ifi_->fsSelection = 0;
    ifi_->jWinPitchAndFamily = 0x22;
  }
  void TearDown() override {
    if (fo_) HostEngDeleteFont(fo_);
    if (table_) ttsb_FreeTrueTypeSubstTable(static_cast<TrueTypeSubstTable *>(table_));
  }
  void Entries(const std::vector<Entry> &e) {
    // The strings are copied first because faceName points into them: callers pass temporaries,
    // and pointers into e would dangle once the call returns.
    src_ = e;
    info_.assign(e.size(), DevFontInfo{});
    for (size_t i = 0; i < e.size(); ++i) {
      info_[i].faceName = const_cast<WCHAR *>(src_[i].face.c_str());
      info_[i].charSet = e[i].charSet;
      info_[i].pitchAndFamily = e[i].pf;
      info_[i].weight = e[i].weight;
      info_[i].italic = e[i].italic;
    }
  }
  // Pairs of TrueType face and device font.
  void Table(const std::vector<std::pair<std::u16string, std::u16string>> &pairs) {
    std::u16string t;
    // Each pair is two NUL-ended names, and one more NUL ends the table. Arial with Orvu Sans
    // takes 6 + 10 + 1 = 17 units, 34 bytes; without pairs the single NUL is left, which is an
    // empty table and not a missing one.
    for (auto &p : pairs) t += p.first + u'\0' + p.second + u'\0';
    t += u'\0';
    table_ = NTKernel_MAlloc(t.size() * 2);  // the renderer frees it as engine memory
    memcpy(table_, t.data(), t.size() * 2);
  }
  WORD Dev(LPCWSTR face, DWORD *index) {
    return common_selectDevFont(&table_, fo_, face, nullptr, nullptr, static_cast<DWORD>(info_.size()), info_.data(),
                                index);
  }
  WORD Subst(LPCWSTR face, DWORD *index) {
    return common_selectSubstFont(&table_, fo_, face, nullptr, nullptr, static_cast<DWORD>(info_.size()),
                                  info_.data(), index);
  }
  FONTOBJ *fo_ = nullptr;
  IFIMETRICS *ifi_ = nullptr;
  void *table_ = nullptr;
  std::vector<Entry> src_;
  std::vector<DevFontInfo> info_;
};

TEST_F(SelectTest, TheTableNamesTheDeviceFontAndStyleRefinesIt) {
  // Entries 1, 3 and 4 each differ from entry 2 in one property, weight, slant or character set,
  // so the index found tells which rule decided.
  Entries({{u"Orvu Mono"}, {u"Orvu Sans", 0, 0x21, 700}, {u"Orvu Sans"}, {u"Orvu Sans", 0, 0x21, 400, 1},
           {u"Orvu Sans", 128}});
  Table({{u"Arial", u"Orvu Sans"}, {u"Courier New", u"Orvu Gone"}});
  DWORD i = 99;
  EXPECT_EQ(Subst(u"Arial", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 2u) << "regular, upright, of a near character set";
  fo_->flFontType |= FO_SIM_ITALIC;
  EXPECT_EQ(Subst(u"Arial", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 3u);
  EXPECT_EQ(Subst(u"arial", &i), FONTSEL_NONE) << "faces are compared exactly";
  EXPECT_EQ(Subst(u"Courier New", &i), FONTSEL_NONE) << "the table's device font is not there";
  // 0x81 is 129, which is near neither 0 nor 128, the two sets the entries have.
  ifi_->jWinCharSet = 0x81;
  EXPECT_EQ(Subst(u"Arial", &i), FONTSEL_NONE) << "no near character set";
  EXPECT_EQ(Subst(u"", &i), FONTSEL_NONE);
  EXPECT_EQ(Subst(nullptr, &i), FONTSEL_FAIL);
}

TEST_F(SelectTest, WithoutATableNothingIsSubstituted) {
  Entries({{u"Orvu Sans"}});
  DWORD i = 0;
  EXPECT_EQ(Subst(u"Arial", &i), FONTSEL_FAIL) << "no printer, no model: no table";
  Table({});
  EXPECT_EQ(Subst(u"Arial", &i), FONTSEL_NONE);
  Entries({});
  EXPECT_EQ(Subst(u"Arial", &i), FONTSEL_NONE);
  // Without entries the best match has nothing to settle on and fails, while the substitution
  // above just reports no match.
  EXPECT_EQ(Dev(u"Arial", &i), FONTSEL_FAIL);
}

TEST_F(SelectTest, BestMatchByNameGroupAndFamily) {
  Table({});
  Entries({{u"Courier", 0, 0x30}, {u"Helv"}, {u"Orvu Sans"}, {u"Helv", 0, 0x21, 700}});
  DWORD i = 99;
  EXPECT_EQ(Dev(u"Helvetica Neue", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 1u) << "the alias group by prefix, then the regular weight";
  EXPECT_EQ(Dev(u"orvu sans", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 2u);
  // No name helps: pitch and family decide, the first of equals wins.
  ifi_->jWinPitchAndFamily = 0x31;
  // Of the four entries the first alone, 0x30, has the family of 0x31; the others are 0x21.
  EXPECT_EQ(Dev(u"Unknown", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 0u);
  Entries({{u"One"}, {u"Two"}});
  EXPECT_EQ(Dev(u"", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 0u);
  // The same character set outweighs everything else.
  ifi_->jWinCharSet = 128;
  // Entry 1 has the wrong name, weight 900 and an italic slant, yet wins by character set 128.
  Entries({{u"Helv"}, {u"Mincho", 128, 0x31, 900, 1}});
  EXPECT_EQ(Dev(u"Helvetica", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 1u);
  // An entry without a face fails the step.
  info_[0].faceName = nullptr;
  EXPECT_EQ(Dev(u"Helvetica", &i), FONTSEL_FAIL);
}

TEST_F(SelectTest, ManyEntriesTakeAnAllocatedBuffer) {
  Table({});
  std::vector<Entry> e(200, Entry{u"Filler", 0, 0x30});
  e[150] = Entry{u"Times"};
  Entries(e);
  DWORD i = 0;
  EXPECT_EQ(Dev(u"Times New Roman", &i), FONTSEL_FOUND);
  EXPECT_EQ(i, 150u);
}

// ---- installed TrueType families ---------------------------------------------

using fonttest::FamilyList;

TEST(TrueTypeList, OnlyAWellFormedFileCounts) {
  // The length is given because the names contain NULs: 6 + 5 + 1 = 12 units, so the right count
  // is 24 and the two bad ones are 22 and 26.
  const std::u16string good(u"Arial\0Sans\0\0", 12);
  const struct {
    const char *what;
    std::vector<BYTE> bytes;
    bool ok;
  } cases[] = {
      {"good", FamilyList(good), true},
      {"empty list", FamilyList(std::u16string(1, u'\0')), true},
      {"count too small", FamilyList(good, -2), false},
      {"count too large", FamilyList(good, 2), false},
      {"no empty name", FamilyList(std::u16string(u"Arial\0", 6)), false},
      {"odd", {1, 0, 0, 0, 0}, false},
      {"short", {0, 0}, false},
  };
  for (const auto &c : cases) {
    WCHAR *l = dfont_ParseTTFamilyList(c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    EXPECT_EQ(l != nullptr, c.ok) << c.what;
    // Six bytes are the count and one NUL, the empty list, which has no names to look at. In the
    // good list Sans starts at unit 6, behind Arial and its NUL.
    if (l && c.bytes.size() > 6) {
      EXPECT_EQ(std::u16string(l), u"Arial");
      EXPECT_EQ(std::u16string(l + 6), u"Sans");
    }
    NTKernel_MFree(l);
  }
}

TEST(TrueTypeList, FileNameBesideTheLastSystemFolder) {
  WCHAR out[MAX_PATH];
  // The path holds two system folders, and a case-blind search from the front would put the file
  // beside the first.
  ASSERT_TRUE(GetSysTTFListFileName(u"C:\\WINDOWS\\System32\\spool\\drivers\\system32\\M.DDD", out, MAX_PATH));
  EXPECT_EQ(std::u16string(out), u"C:\\WINDOWS\\System32\\spool\\drivers\\system32\\kvxttpcl.tmp");
  EXPECT_FALSE(GetSysTTFListFileName(u"C:\\drivers\\M.DDD", out, MAX_PATH));
  EXPECT_FALSE(GetSysTTFListFileName(u"C:\\WINDOWS\\system32\\M.DDD", out, 10)) << "no room";
}

class TrueTypeFile : public hosttest::HostTest {};

TEST_F(TrueTypeFile, ReadThroughTheEngine) {
  LPCWSTR path = fonttest::kFamilyListPath;
  ASSERT_TRUE(fonttest::WriteHostFile(path, FamilyList(std::u16string(u"Sans\0\0", 6))));
  WCHAR *l = GetSystemTrueTypeFontList_FromFile(path);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(std::u16string(l), u"Sans");
  NTKernel_MFree(l);
  EXPECT_EQ(GetSystemTrueTypeFontList_FromFile(u"C:\\WINDOWS\\system32\\none.tmp"), nullptr);
}

}  // namespace
