// Stamps: seeding with the built-ins, the 32-entry limit, damaged values,
// the name list, the checks; the default fonts and the input-bin table.
#include <string.h>

#include "core/usrreg.h"
#include "tests/core/usertest.h"

namespace {

// Tests of the stamp store that go through the kvStamp_ calls and look at the registry beneath
// them. The first such call in a test seeds the user's Stamps key, from a machine key where there
// is one and otherwise from six built-in records, so the expected counts start from that seed.
// Test records come from entry(), which copies a built-in record and changes its name. stampKey()
// opens the seeded key so that a test can plant raw values the calls would not write. The last
// test stands apart and looks up fixed rows of input-bin ids.
class Stamps : public usertest::PrinterTest {
 protected:
  // All fields but the name come from built-in 0, so two entries differ only in what a test
  // changes. The name field is cleared first so that no tail of the built-in name stays behind.
  // The copy takes the NUL along and checks no length, so the name must fit the field.
  StampInfo entry(const std::u16string &name) {
    StampInfo s;
    SetValueStampInfo(&s, 0);
    memset(s.name, 0, sizeof s.name);
    memcpy(s.name, name.c_str(), (name.size() + 1) * 2);
    return s;
  }
  // Opens the key but does not create it: the result stays null until a first access has seeded
  // the stamps. The caller closes it.
  HKEY stampKey() {
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Stamps").c_str(), 0, KEY_ALL_ACCESS, &k);
    return k;
  }
};

TEST_F(Stamps, BuiltInEntriesComeFromTheResourceStrings) {
  StampInfo s;
  ASSERT_EQ(SetValueStampInfo(&s, 0), 1);
  EXPECT_EQ(std::u16string(s.name), u"Confidential");
  EXPECT_EQ(std::u16string(s.text), u"CONFIDENTIAL");
  EXPECT_EQ(s.color, 13311u);
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.flag0507, 1u);
  EXPECT_EQ(s.value012E, 2);
  EXPECT_EQ(s.value012F, 514);
  EXPECT_EQ(s.font.lfHeight, 96);
  EXPECT_EQ(s.font.lfEscapement, 450);
  EXPECT_EQ(s.font.lfCharSet, 1);
  EXPECT_EQ(s.font.lfQuality, 2);
  EXPECT_EQ(std::u16string(s.font.lfFaceName), u"Arial");
  ASSERT_EQ(SetValueStampInfo(&s, 1), 1);
  EXPECT_EQ(s.font.lfWeight, 700);
  EXPECT_EQ(std::u16string(s.font.lfFaceName), u"Times New Roman");
  // An index beyond the table still returns 1 and fills in a record, so callers cannot detect a
  // bad index from the result.
  ASSERT_EQ(SetValueStampInfo(&s, 99), 1);
  EXPECT_EQ(std::u16string(s.name), u"Draft") << "the fallback";
  LOGFONTW f;
  ASSERT_EQ(SetDefaultHeaderLogFont(&f), 1);
  EXPECT_EQ(f.lfHeight, -12);
  EXPECT_EQ(f.lfWeight, 400);
  EXPECT_EQ(std::u16string(f.lfFaceName), u"Arial");
}

TEST_F(Stamps, FirstAccessWithoutMachineKeyWritesTheSixBuiltIns) {
  DWORD n = 0;
  ASSERT_EQ(kvStamp_GetEntryNum(printer_, &n, nullptr), STAMP_OK);
  EXPECT_EQ(n, 6u);
  HKEY o = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Stamps\\Others").c_str(), 0, KEY_READ, &o),
            ERROR_SUCCESS);
  BYTE v[16] = {};
  DWORD size = sizeof v, type = 0;
  ASSERT_EQ(RegQueryValueExW(o, u"Stamp Version", nullptr, &type, v, &size), ERROR_SUCCESS);
  RegCloseKey(o);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // Four characters of two bytes each: the version is stored without its NUL, which would have
  // made it 10.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(memcmp(v, u"0.01", 8), 0);
  StampInfo s;
  ASSERT_EQ(kvStamp_GetStampInfo(printer_, u"Top Secret", &s, FALSE, nullptr), STAMP_OK);
  EXPECT_EQ(std::u16string(s.text), u"TOP SECRET");
}

TEST_F(Stamps, MachineKeySeedsInsteadOfTheBuiltIns) {
  HKEY m = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvu\\C550\\Stamps", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &m, nullptr),
            ERROR_SUCCESS);
  // The machine key must be filled before the first kvStamp_ call, since that call does the
  // seeding. One entry afterwards, not seven, shows that the built-ins are not added to it.
  StampInfo s = entry(u"House");
  RegSetValueExW(m, u"House", 0, REG_BINARY, reinterpret_cast<BYTE *>(&s), sizeof s);
  RegCloseKey(m);
  DWORD n = 0;
  ASSERT_EQ(kvStamp_GetEntryNum(printer_, &n, nullptr), STAMP_OK);
  EXPECT_EQ(n, 1u);
}

TEST_F(Stamps, AtMostThirtyTwoAndReplacingStaysAllowed) {
  // The six built-ins count towards the limit, so 26 more reach exactly 32.
  for (int i = 0; i < 26; ++i) {
    std::u16string name = u"User" + PaperName(static_cast<WORD>(i));
    ASSERT_EQ(kvStamp_RegistrationCheck(printer_, name.c_str(), nullptr), STAMP_OK) << i;
    StampInfo s = entry(name);
    ASSERT_EQ(kvStamp_Registration(printer_, &s, nullptr), STAMP_OK) << i;
  }
  // The check and the registration each apply the limit themselves; a caller that skips the check
  // is still refused.
  EXPECT_EQ(kvStamp_RegistrationCheck(printer_, u"One more", nullptr), STAMP_FULL);
  StampInfo extra = entry(u"One more");
  EXPECT_EQ(kvStamp_Registration(printer_, &extra, nullptr), STAMP_FULL);
  // A record whose name is already stored replaces the old one and leaves the count at 32, so the
  // limit does not apply. The 16 bytes are seven letters and the NUL.
  StampInfo again = entry(u"User3");
  memcpy(again.text, u"changed", 16);
  EXPECT_EQ(kvStamp_Registration(printer_, &again, nullptr), STAMP_OK);
  // With the store full, a known name is still reported as taken and not as full, and a null name
  // passes: the limit decides only for new names.
  EXPECT_EQ(kvStamp_RegistrationCheck(printer_, u"User3", nullptr), STAMP_NAME_TAKEN);
  EXPECT_EQ(kvStamp_RegistrationCheck(printer_, u"Copy", nullptr), STAMP_NAME_TAKEN) << "a built-in name";
  EXPECT_EQ(kvStamp_RegistrationCheck(printer_, nullptr, nullptr), STAMP_OK);
  DWORD n = 0;
  kvStamp_GetEntryNum(printer_, &n, nullptr);
  EXPECT_EQ(n, 32u);
}

TEST_F(Stamps, DamagedValuesAreNoStamps) {
  DWORD n = 0;
  // Called for its seeding: without it there would be no key for stampKey() to open.
  ASSERT_EQ(kvStamp_GetEntryNum(printer_, &n, nullptr), STAMP_OK);
  HKEY k = stampKey();
  ASSERT_NE(k, nullptr);
  StampInfo s = entry(u"Short");
  // Only the first 100 bytes of the record are stored, so the value has a proper name but the
  // wrong size.
  RegSetValueExW(k, u"Short", 0, REG_BINARY, reinterpret_cast<BYTE *>(&s), 100);
  std::vector<BYTE> big(400, 0x41);
  RegSetValueExW(k, u"Big", 0, REG_BINARY, big.data(), 400);
  StampInfo unterminated;
  // The right size, but with no NUL in the name or the text: each character reads as 0x4141.
  memset(&unterminated, 0x41, sizeof unterminated);
  RegSetValueExW(k, u"Wild", 0, REG_BINARY, reinterpret_cast<BYTE *>(&unterminated), sizeof unterminated);
  RegCloseKey(k);
  StampInfo out;
  EXPECT_EQ(kvStamp_GetStampInfo(printer_, u"Short", &out, FALSE, nullptr), STAMP_BAD_ARG);
  // The same unusable value gives a different code here: the lookup by name answers STAMP_BAD_ARG,
  // the comparison STAMP_NO_SUCH.
  EXPECT_EQ(kvStamp_AdjustmentCheck(printer_, &s, nullptr), STAMP_NO_SUCH);
  // The record was stored under the value name "Wild" but is found by the 32 characters in its own
  // name field.
  std::u16string wild(32, u'\x4141');
  ASSERT_EQ(kvStamp_GetStampInfo(printer_, wild.c_str(), &out, FALSE, nullptr), STAMP_OK)
      << "a name without its NUL ends at its field";
  EXPECT_EQ(out.name[32], 0);
  EXPECT_EQ(out.text[64], 0);
  // Damaged neighbours do not hide an intact entry.
  EXPECT_EQ(kvStamp_GetStampInfo(printer_, u"Copy", &out, FALSE, nullptr), STAMP_OK);
}

TEST_F(Stamps, NameListTwoPass) {
  DWORD bytes = 0, count = 0;
  // The first pass, without a buffer, fails by design but delivers the count and the size in
  // bytes.
  ASSERT_EQ(kvStamp_GetStampList(printer_, nullptr, &count, &bytes, nullptr), STAMP_BUFFER_SMALL);
  EXPECT_EQ(count, 6u);
  // Six names with their NULs and the closing NUL.
  DWORD want = 2;
  // The names with their NULs make 13 + 7 + 5 + 6 + 12 + 11 = 54 characters, or 108 bytes; the
  // closing NUL brings the total to 110.
  for (const char16_t *n : {u"Confidential", u"Urgent", u"Copy", u"Final", u"Preliminary", u"Top Secret"})
    want += static_cast<DWORD>((std::char_traits<char16_t>::length(n) + 1) * 2);
  EXPECT_EQ(bytes, want);
  // Four characters more than needed, filled with a pattern that shows any write past the end.
  std::vector<WCHAR> list(want / 2 + 4, 0x7777);
  // One character too few: the call must write nothing to the list and put the needed size back
  // into the variable.
  DWORD small = bytes - 2;
  EXPECT_EQ(kvStamp_GetStampList(printer_, list.data(), &count, &small, nullptr), STAMP_BUFFER_SMALL);
  EXPECT_EQ(small, want);
  EXPECT_EQ(list[0], 0x7777);
  ASSERT_EQ(kvStamp_GetStampList(printer_, list.data(), &count, &bytes, nullptr), STAMP_OK);
  EXPECT_EQ(std::u16string(list.data()), u"Confidential");
  EXPECT_EQ(list[want / 2 - 1], 0);
  EXPECT_EQ(list[want / 2], 0x7777);
}

TEST_F(Stamps, EliminationAndAdjustment) {
  EXPECT_EQ(kvStamp_EliminationCheck(printer_, u"Copy", nullptr), STAMP_BUILTIN);
  EXPECT_EQ(kvStamp_EliminationCheck(printer_, u"Mine", nullptr), STAMP_BAD_ARG);
  StampInfo s = entry(u"Mine");
  ASSERT_EQ(kvStamp_Registration(printer_, &s, nullptr), STAMP_OK);
  StampInfo t = s;
  // The changes to t add up. As this one is accepted, the later STAMP_DIFFERS can only come from
  // the weight.
  t.font.lfQuality = 5;
  t.unused = 9;
  EXPECT_EQ(kvStamp_AdjustmentCheck(printer_, &t, nullptr), STAMP_OK) << "quality and spare bytes do not count";
  t.font.lfWeight = 100;
  EXPECT_EQ(kvStamp_AdjustmentCheck(printer_, &t, nullptr), STAMP_DIFFERS);
  // Starts again from the stored record, so that the text is the only difference.
  t = s;
  t.text[0] = u'x';
  EXPECT_EQ(kvStamp_AdjustmentCheck(printer_, &t, nullptr), STAMP_DIFFERS);
  // The check removes nothing; after the real removal the name gets the same answer as one never
  // registered.
  EXPECT_EQ(kvStamp_EliminationCheck(printer_, u"Mine", nullptr), STAMP_OK);
  EXPECT_EQ(kvStamp_Elimination(printer_, u"Mine", nullptr), STAMP_OK);
  EXPECT_EQ(kvStamp_EliminationCheck(printer_, u"Mine", nullptr), STAMP_BAD_ARG);
}

TEST(InputBins, TableRowsAndMisses) {
  WORD ids[5];
  ASSERT_TRUE(ioBinLib_GetInputBinConfig(1, ids));
  // The ids of a row lie 15 apart, so the fifth is the first plus 60.
  const WORD row1[5] = {0x1801, 0x1810, 0x181F, 0x182E, 0x183D};
  EXPECT_EQ(memcmp(ids, row1, sizeof ids), 0);
  ASSERT_TRUE(ioBinLib_GetInputBinConfig(268, ids));
  EXPECT_EQ(ids[0], 0x180B);
  EXPECT_EQ(ids[4], 0x180B + 60);
  EXPECT_FALSE(ioBinLib_GetInputBinConfig(4, ids));
  WORD d = 0, e = 0;
  // Looked up by a row's first id, the call yields its fourth and fifth, 45 and 60 higher. 0x180C,
  // one past the first id of row 268, finds nothing.
  ASSERT_TRUE(ioBinLib_GetDimIdByConfigTray(0x1803, &d, &e));
  EXPECT_EQ(d, 0x1803 + 45);
  EXPECT_EQ(e, 0x1803 + 60);
  EXPECT_FALSE(ioBinLib_GetDimIdByConfigTray(0x180C, &d, &e));
}

}  // namespace
