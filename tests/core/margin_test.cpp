// Paper margins: the two orders, the per-user store seeded from the machine
// key, damaged values and the per-favourite copies.
#include <string.h>

#include "core/usrreg.h"
#include "tests/core/usertest.h"

namespace {

// Follows four margins from the caller's order into the registry and back. PpMgn_SetUiMargin
// reorders them by orientation and stores them in the user's Paper Margin key under the paper's
// number, and PpMgn_GetUiMargin undoes that. The path below names the machine key whose values are
// copied into the user's store on first use. Favourites keep their own copies in a subkey with a
// count named Num. The tests also open these keys directly, both to check the stored bytes and to
// plant damaged ones.
constexpr char16_t kMachine[] = u"SOFTWARE\\Orvu\\C550\\";

TEST(MarginOrder, StoredOrderByOrientation) {
  struct Case {
    WORD orientation;
    LONG stored[4];
  } cases[] = {{1, {10, 20, 40, 30}}, {2, {30, 40, 10, 20}}};
  // Mode 1 fills the stored array from the caller's, and mode 2 goes back. For 10, 20, 30, 40,
  // orientation 1 swaps the last two, giving 10, 20, 40, 30; orientation 2 swaps the two halves,
  // giving 30, 40, 10, 20.
  for (const Case &c : cases) {
    LONG ui[4] = {10, 20, 30, 40}, stored[4] = {}, back[4] = {};
    ASSERT_EQ(PpMgn_TranslateMargin(1, c.orientation, stored, ui), PPMGN_OK);
    EXPECT_EQ(memcmp(stored, c.stored, sizeof stored), 0) << c.orientation;
    ASSERT_EQ(PpMgn_TranslateMargin(2, c.orientation, stored, back), PPMGN_OK);
    EXPECT_EQ(memcmp(back, ui, sizeof ui), 0) << c.orientation;
  }
  LONG a[4] = {}, b[4] = {};
  // Orientation must be 1 or 2, and so must the direction; 0 and 3 are the values just outside.
  EXPECT_EQ(PpMgn_TranslateMargin(1, 0, a, b), PPMGN_ERR_ARG);
  EXPECT_EQ(PpMgn_TranslateMargin(1, 3, a, b), PPMGN_ERR_ARG);
  EXPECT_EQ(PpMgn_TranslateMargin(3, 1, a, b), PPMGN_ERR_ARG);
}

class Margins : public usertest::PrinterTest {
 protected:
  // Opens without creating, so a null result means that the key is absent. The caller closes the
  // handle.
  HKEY marginKey() {
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Paper Margin").c_str(), 0, KEY_ALL_ACCESS, &k);
    return k;
  }
};

TEST_F(Margins, UiMarginsAreStoredInStoredOrder) {
  const LONG ui[4] = {10, 20, 30, 40};
  ASSERT_EQ(PpMgn_SetUiMargin(printer_, 9, ui, kMachine, 2), PPMGN_OK);
  HKEY k = marginKey();
  ASSERT_NE(k, nullptr);
  BYTE raw[32];
  DWORD size = sizeof raw, type = 0;
  ASSERT_EQ(RegQueryValueExW(k, u"9", nullptr, &type, raw, &size), ERROR_SUCCESS);
  RegCloseKey(k);
  // The value is 20 bytes: the paper number in the first two, two zero bytes, then four 32-bit
  // margins from offset 4.
  ASSERT_EQ(size, 20u);
  EXPECT_EQ(raw[0], 9);
  EXPECT_EQ(raw[2] | raw[3], 0);
  LONG stored[4];
  memcpy(stored, raw + 4, 16);
  // Orientation 2 stored 30, 40, 10, 20, so the first entry is 30 and the last is 20.
  EXPECT_EQ(stored[0], 30);
  EXPECT_EQ(stored[3], 20);
  LONG back[4] = {};
  ASSERT_EQ(PpMgn_GetUiMargin(printer_, 9, back, kMachine, 2), PPMGN_OK);
  EXPECT_EQ(memcmp(back, ui, sizeof ui), 0);
  // The stored margins do not record an orientation. Read as orientation 1, they have their last
  // two swapped and come out as 30, 40, 20, 10.
  ASSERT_EQ(PpMgn_GetUiMargin(printer_, 9, back, kMachine, 1), PPMGN_OK);
  EXPECT_EQ(back[0], 30) << "the same stored margins shown for portrait";
}

TEST_F(Margins, MissingOrDamagedValuesGiveTheDefaults) {
  LONG m[4] = {1, 2, 3, 4};
  EXPECT_EQ(PpMgn_GetMargin(printer_, kMachine, 5, m), PPMGN_ERR_READ);
  EXPECT_EQ(PpMgn_GetMargin(printer_, nullptr, 5, m), PPMGN_ERR_PATH);
  EXPECT_EQ(m[0], 1);
  HKEY k = marginKey();
  ASSERT_NE(k, nullptr);
  // A valid value has exactly 20 bytes. Both the 12-byte and the 64-byte value must be rejected as
  // a whole, leaving the caller's array untouched even though the short one holds a readable first
  // margin.
  BYTE shortValue[12] = {5, 0, 0, 0, 99, 0, 0, 0};
  RegSetValueExW(k, u"5", 0, REG_BINARY, shortValue, sizeof shortValue);
  std::vector<BYTE> longValue(64, 7);
  RegSetValueExW(k, u"6", 0, REG_BINARY, longValue.data(), 64);
  RegCloseKey(k);
  for (WORD paper : {5, 6}) {
    EXPECT_EQ(PpMgn_GetMargin(printer_, kMachine, paper, m), PPMGN_ERR_READ) << paper;
    EXPECT_EQ(m[0], 1) << paper;
    LONG ui[4];
    // This variant turns a failed read into success with default margins. An invalid orientation
    // is still an error, as the last check shows.
    EXPECT_EQ(PpMgn_GetUiMargin_Priority(printer_, paper, ui, kMachine, 1), PPMGN_OK);
    EXPECT_EQ(ui[0], PPMGN_DEFAULT);
  }
  LONG ui[4];
  EXPECT_EQ(PpMgn_GetUiMargin_Priority(printer_, 5, ui, kMachine, 7), PPMGN_ERR_ARG);
}

TEST_F(Margins, FirstUseCopiesTheMachineKeyAndDeleteEmptiesIt) {
  HKEY m = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvu\\C550\\Paper Margin", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &m, nullptr),
            ERROR_SUCCESS);
  // Laid out like a stored user value: paper 3, then the margins 11, 12, 13 and 14, each in
  // little-endian bytes.
  BYTE v[20] = {3, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0, 14, 0, 0, 0};
  RegSetValueExW(m, u"3", 0, REG_BINARY, v, 20);
  RegCloseKey(m);
  LONG got[4];
  ASSERT_EQ(PpMgn_GetMargin(printer_, kMachine, 3, got), PPMGN_OK);
  EXPECT_EQ(got[0], 11);
  EXPECT_EQ(got[3], 14);
  ASSERT_EQ(PpMgn_DeleteRegData(printer_, kMachine), PPMGN_OK);
  // The machine value still exists at this point, so a read error proves that the copy is not
  // repeated after a delete.
  EXPECT_EQ(PpMgn_GetMargin(printer_, kMachine, 3, got), PPMGN_ERR_READ) << "no second copy";
}

TEST_F(Margins, FavouriteKeepsOnlyPapersOffTheDefault) {
  ASSERT_TRUE(OpenPrinterModel());
  ASSERT_TRUE(SaveCurrentUserUserSelPpMgn(printer_, model_, 1, 1));
  EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_, 1), 0u);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Favorite\\UserSel01\\PaperMargin").c_str(), 0,
                          KEY_READ, &k),
            ERROR_SUCCESS)
      << "an empty key with Num 0";
  RegCloseKey(k);

  WORD paper = FirstPaperId();
  const LONG ui[4] = {50, 60, 70, 80};
  ASSERT_EQ(PpMgn_SetUiMargin(printer_, paper, ui, kMachine, 1), PPMGN_OK);
  ASSERT_TRUE(SaveCurrentUserUserSelPpMgn(printer_, model_, 1, 1));
  EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_, 1), 1u);
  ASSERT_TRUE(OpenCurrentUserUserSelPpMgn(printer_, &k, 1));
  LONG back[4];
  // A favourite's entries are looked up by the paper's name, not by the number used in the main
  // store.
  EXPECT_TRUE(GetCurrentUserUserSelPpMgnbyPaperID(k, PaperName(paper).c_str(), 1, back));
  EXPECT_EQ(memcmp(back, ui, sizeof ui), 0);
  int margins = 0;
  bool sawNum = false;
  // The walk goes over registry values, so it also meets the count. That entry is no margin and
  // the call returns false, yet its name is filled in. The name is cleared each round so that an
  // index past the end cannot look like Num again.
  for (DWORD i = 0; i < 4; ++i) {
    WCHAR name[256] = {};
    if (GetCurrentUserUserSelPpMgnbyIndex(k, i, 1, name, back)) ++margins;
    else if (std::u16string(name) == u"Num") sawNum = true;
  }
  RegCloseKey(k);
  EXPECT_EQ(margins, 1);
  EXPECT_TRUE(sawNum);
}

// The delete looks before it writes: a favourite's margins still go, with
// nothing else of the favourite, and a favourite without them is no fault.
TEST_F(Margins, FavouriteMarginsDeletedAlone) {
  EXPECT_TRUE(DeleteCurrentUserUserSelPpMgn(printer_, 2)) << "nothing stored for the user yet";
  EXPECT_TRUE(UserKey().empty()) << "a delete gives the printer no ID";
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 2, nullptr, u"Two", nullptr, nullptr));
  const std::u16string favourite = UserKey() + u"\\Favorite\\UserSel02", margins = favourite + u"\\PaperMargin";
  // Opening with read access never creates the key, so looking does not disturb what is being
  // tested.
  auto exists = [](const std::u16string &path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  };
  EXPECT_TRUE(DeleteCurrentUserUserSelPpMgn(printer_, 2)) << "a favourite without margins";
  EXPECT_FALSE(exists(margins));
  const LONG ui[4] = {50, 60, 70, 80};
  ASSERT_TRUE(SaveCurrentUserUserSelPpMgnbyPaperID(printer_, 2, 1, u"5", ui));
  // The count is a separate value, written by its own call after the margin.
  ASSERT_TRUE(SaveCurrentUserUserSelPpMgnNum(printer_, 2, 1));
  ASSERT_TRUE(exists(margins));
  EXPECT_TRUE(DeleteCurrentUserUserSelPpMgn(printer_, 2));
  EXPECT_FALSE(exists(margins));
  EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_, 2), 0u);
  WCHAR name[8] = {};
  // The favourite's name must still load, which shows that the delete removed the margin subkey
  // and not the favourite above it.
  EXPECT_TRUE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 2, nullptr, name, 8, nullptr, 0, nullptr, 8));
  EXPECT_EQ(std::u16string(name), u"Two");
}

}  // namespace
