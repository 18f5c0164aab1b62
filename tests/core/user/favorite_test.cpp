// Favourites: stored and read back, the index list, removal, and a
// favourite made for another model.
#include <string.h>

#include "core/usrreg.h"
#include "tests/core/user/usertest.h"

namespace {

// Saves, loads and deletes numbered favourites of one printer and checks what comes back. Tests
// build DEVMODE bytes with devmode(), store them through the fixture's open printer_ and read them
// into separate buffers. The list of numbers is stored by a call of its own, so the list test
// saves both the favourites and the list.
class Favorites : public usertest::PrinterTest {
 protected:
  // A DEVMODE of the driver's own layout with the given model name.
  std::vector<BYTE> devmode(const char16_t *model) {
    std::vector<BYTE> dm(VRD_FULL_SIZE);
    // dmSize: the public part is 220 bytes, so the driver's own data starts at offset 220.
    // dmDriverExtra follows at 70, low byte first.
    dm[68] = 220;
    dm[70] = VRD_DRIVER_EXTRA & 0xFF;
    dm[71] = VRD_DRIVER_EXTRA >> 8;
    dm[220] = VRD_STRUCT_VERSION & 0xFF;
    dm[221] = VRD_STRUCT_VERSION >> 8;
    memcpy(&dm[224], model, (std::char_traits<char16_t>::length(model) + 1) * 2);
    return dm;
  }
};

TEST_F(Favorites, StoredAndReadBack) {
  std::vector<BYTE> dm = devmode(u"Orvu C550 PCL XL");
  dm[400] = 0x5C;
  DWORD flag = 0;
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 3, dm.data(), u"Fast", u"Draft, one side", &flag));
  std::vector<BYTE> out(VRD_FULL_SIZE);
  WCHAR name[40], comment[40];
  // Starts at 9 so that the 0 expected below must have been written by the load.
  DWORD f = 9;
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, dm.data(), nullptr, 3, out.data(), name, 40, comment, 40, &f, 8));
  EXPECT_EQ(out, dm);
  EXPECT_EQ(std::u16string(name), u"Fast");
  EXPECT_EQ(std::u16string(comment), u"Draft, one side");
  EXPECT_EQ(f, 0u);
  // "Fast" takes five units with its terminator, so three are too few; the x that remains shows
  // that the refused load wrote no partial name.
  WCHAR small[3] = {u'x', u'x', u'x'};
  EXPECT_FALSE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 3, nullptr, small, 3, nullptr, 0, nullptr, 8))
      << "a name longer than the buffer";
  EXPECT_EQ(small[0], u'x');
  EXPECT_FALSE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 4, nullptr, name, 40, nullptr, 0, nullptr, 8));
}

TEST_F(Favorites, ForcedColourSetsThePublicColourFirst) {
  std::vector<BYTE> dm = devmode(u"M");
  dm[796] = 1;  // setting 0x0159
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 1, dm.data(), nullptr, nullptr, nullptr));
  // devmode() left this byte 0, so the save itself changes the caller's buffer.
  EXPECT_EQ(dm[92], 1) << "dmColor of the caller's DEVMODE";
}

TEST_F(Favorites, AnotherModelNeedsFlagZero) {
  std::vector<BYTE> other = devmode(u"Other model"), mine = devmode(u"Orvu C550 PCL XL"), out(VRD_FULL_SIZE);
  DWORD flag = 5;
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 2, other.data(), u"n", u"c", &flag));
  EXPECT_FALSE(LoadCurrentUserUserSel(printer_, mine.data(), nullptr, 2, out.data(), nullptr, 0, nullptr, 0, nullptr, 8));
  flag = 0;
  // A null DEVMODE changes the flag alone: the load below still returns the other model's bytes.
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 2, nullptr, nullptr, nullptr, &flag));
  EXPECT_TRUE(LoadCurrentUserUserSel(printer_, mine.data(), nullptr, 2, out.data(), nullptr, 0, nullptr, 0, nullptr, 8));
  EXPECT_EQ(out, other) << "returned as read";
}

TEST_F(Favorites, IndexListAddAndRemove) {
  std::vector<BYTE> dm = devmode(u"M");
  for (WORD n : {1, 3, 7}) ASSERT_TRUE(SaveCurrentUserUserSel(printer_, n, dm.data(), u"n", u"c", nullptr));
  const WORD list[6] = {7, 1, 3, 0, 0, 0};
  ASSERT_TRUE(SaveCurrentUserUserInfo(printer_, list, 6));
  WORD got[6] = {};
  ASSERT_TRUE(LoadCurrentUserUserInfo(printer_, got, 6));
  EXPECT_EQ(memcmp(got, list, sizeof got), 0);
  // Removal closes the gap and keeps the order: 7, 1, 3 becomes 7, 3, with zeros after it.
  ASSERT_TRUE(DeleteCurrentUserUserSel(printer_, 1, 6));
  ASSERT_TRUE(LoadCurrentUserUserInfo(printer_, got, 6));
  const WORD after[6] = {7, 3, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(got, after, sizeof got), 0);
  HKEY k = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Favorite\\UserSel01").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Favorite\\UserSel07").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);

  // No zero ends this list. The save accepts it, and the load refuses it even with room for six.
  const WORD unterminated[2] = {4, 5};
  ASSERT_TRUE(SaveCurrentUserUserInfo(printer_, unterminated, 2));
  EXPECT_FALSE(LoadCurrentUserUserInfo(printer_, got, 6)) << "a list must end inside what was stored";
  EXPECT_FALSE(LoadCurrentUserUserInfo(printer_, got, 1)) << "and inside the caller's capacity";
}

}  // namespace
