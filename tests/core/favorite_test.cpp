// Favourites: stored and read back, the index list, removal, and a
// favourite made for another model.
#include <string.h>

#include <filesystem>
#include <fstream>

#include "core/cdm.h"
#include "core/usrreg.h"
#include "tests/core/ddd_fixture.h"
#include "tests/core/usertest.h"

namespace {

// Favourites are saved under a slot number and read back from it; a separate index list holds the
// order of the slots. The tests use both through the same printer handle.
class Favorites : public usertest::PrinterTest {
 protected:
  // The model's default DEVMODE with the given model name.
  std::vector<BYTE> devmode(const char16_t *model) {
    // The defaults are written first and the model name after them, so that the given name
    // replaces whatever the defaults put there. Loading a favourite later compares that name,
    // which is how a test imitates another model.
    std::vector<BYTE> dm(VRD_FULL_SIZE);
    PFINFO f = cddd_Open(printer_);
    EXPECT_NE(f, nullptr);
    cdm_SetDefaultDevmode(f, dm.data(), nullptr, usertest::kPrinter);
    cddd_Close(f);
    // A string setting is passed as the address of a variable that holds the text's address, hence
    // &p and not model. The size is in bytes and includes the NUL: "M" gives 4.
    const char16_t *p = model;
    EXPECT_EQ(ddm_SetValue(0x0103, dm.data(), nullptr, DDM_TYPE_STRING,
                           DWORD((std::char_traits<char16_t>::length(model) + 1) * 2), &p),
              0);
    return dm;
  }
};

TEST_F(Favorites, StoredAndReadBack) {
  std::vector<BYTE> dm = devmode(u"Orvu C550 PCL XL");
  DWORD nup = 4;
  ASSERT_EQ(ddm_SetValue(DDMID_NUP_COUNT, dm.data(), nullptr, DDM_TYPE_WORD, 2, &nup), 0);
  DWORD flag = 0;
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 3, dm.data(), u"Fast", u"Draft, one side", &flag));
  std::vector<BYTE> out(VRD_FULL_SIZE);
  WCHAR name[40], comment[40];
  // The 9 can only turn into the 0 expected below if the load really writes the flag.
  DWORD f = 9;
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, dm.data(), nullptr, 3, out.data(), name, 40, comment, 40, &f, 8));
  EXPECT_EQ(CoreDDM_GetValueEx(out.data(), nullptr, DDMID_NUP_COUNT), 4);
  EXPECT_EQ(std::u16string(name), u"Fast");
  EXPECT_EQ(std::u16string(comment), u"Draft, one side");
  EXPECT_EQ(f, 0u);
  // A second save of one value changes that value alone.
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 3, nullptr, u"Faster", nullptr, nullptr));
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, dm.data(), nullptr, 3, out.data(), name, 40, comment, 40, &f, 8));
  EXPECT_EQ(std::u16string(name), u"Faster");
  EXPECT_EQ(std::u16string(comment), u"Draft, one side");
  EXPECT_EQ(CoreDDM_GetValueEx(out.data(), nullptr, DDMID_NUP_COUNT), 4);
  // "Faster" needs seven characters with its NUL. The load must refuse three and leave the buffer
  // untouched, not cut the name short.
  WCHAR small[3] = {u'x', u'x', u'x'};
  EXPECT_FALSE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 3, nullptr, small, 3, nullptr, 0, nullptr, 8))
      << "a name longer than the buffer";
  EXPECT_EQ(small[0], u'x');
  // Nothing was saved in slot 4, so loading it fails.
  EXPECT_FALSE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 4, nullptr, name, 40, nullptr, 0, nullptr, 8));
}

// Saving changes the DEVMODE passed in, not just the stored copy. 0x000F is set to 2, and with
// 0x0159 on, the save leaves 1 in the caller's block; a caller that goes on using the block sees
// the new value.
TEST_F(Favorites, ForcedColourSetsThePublicColourFirst) {
  std::vector<BYTE> dm = devmode(u"M");
  DWORD on = 1, mono = 2;
  ASSERT_EQ(ddm_SetValue(0x0159, dm.data(), nullptr, DDM_TYPE_BYTE, 1, &on), 0);
  ASSERT_EQ(ddm_SetValue(0x000F, dm.data(), nullptr, DDM_TYPE_SHORT, 2, &mono), 0);
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 1, dm.data(), nullptr, nullptr, nullptr));
  EXPECT_EQ(dm[92], 1) << "dmColor of the caller's DEVMODE";
}

// The flag stored with a favourite decides what happens when its model name is not the current
// one: with 5 the load fails, with 0 it succeeds and the model's own favourites are made again.
TEST_F(Favorites, AnotherModelNeedsFlagZero) {
  std::vector<BYTE> other = devmode(u"Other model"), mine = devmode(u"Orvu C550 PCL XL"), out(VRD_FULL_SIZE);
  DWORD flag = 5;
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 2, other.data(), u"n", u"c", &flag));
  EXPECT_FALSE(LoadCurrentUserUserSel(printer_, mine.data(), nullptr, 2, out.data(), nullptr, 0, nullptr, 0, nullptr, 8));
  flag = 0;
  // Changes the flag alone, so slot 2 still holds the DEVMODE of the other model when it is loaded
  // again.
  ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 2, nullptr, nullptr, nullptr, &flag));
  EXPECT_TRUE(LoadCurrentUserUserSel(printer_, mine.data(), nullptr, 2, out.data(), nullptr, 0, nullptr, 0, nullptr, 8));
  // This test saves no index list itself; the one read here comes from the load above. It names
  // slots 1, 2 and 3 and ends with 0.
  WORD list[8] = {9};
  EXPECT_TRUE(LoadCurrentUserUserInfo(printer_, list, 8)) << "the model's favourites were made anew";
  EXPECT_EQ(list[0], 1) << "the sample model's three favourites";
  EXPECT_EQ(list[1], 2);
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(list[3], 0);
}

TEST_F(Favorites, IndexListAddAndRemove) {
  std::vector<BYTE> dm = devmode(u"M");
  for (WORD n : {1, 3, 7}) ASSERT_TRUE(SaveCurrentUserUserSel(printer_, n, dm.data(), u"n", u"c", nullptr));
  // The list keeps the user's order, not the numerical one, and its first 0 ends it.
  const WORD list[6] = {7, 1, 3, 0, 0, 0};
  ASSERT_TRUE(SaveCurrentUserUserInfo(printer_, list, 6));
  WORD got[6] = {};
  ASSERT_TRUE(LoadCurrentUserUserInfo(printer_, got, 6));
  EXPECT_EQ(memcmp(got, list, sizeof got), 0);
  // Removal does two things: it takes the number out of the list, moving the later ones up so that
  // 7, 1, 3 becomes 7, 3, and it deletes the slot's registry key.
  ASSERT_TRUE(DeleteCurrentUserUserSel(printer_, 1, 6));
  ASSERT_TRUE(LoadCurrentUserUserInfo(printer_, got, 6));
  const WORD after[6] = {7, 3, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(got, after, sizeof got), 0);
  HKEY k = nullptr;
  // Slot keys carry two digits, so slot 1 is UserSel01. This open is expected to fail, which is
  // why one RegCloseKey is enough for the two opens.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Favorite\\UserSel01").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Favorite\\UserSel07").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);

  // Two numbers and no closing 0. With a capacity of 6 the stored data runs out before an end is
  // found, with 1 the capacity runs out, and with exactly 2 the full capacity stands in for the
  // end.
  const WORD unterminated[2] = {4, 5};
  ASSERT_TRUE(SaveCurrentUserUserInfo(printer_, unterminated, 2));
  EXPECT_FALSE(LoadCurrentUserUserInfo(printer_, got, 6)) << "a list must end inside what was stored";
  EXPECT_FALSE(LoadCurrentUserUserInfo(printer_, got, 1)) << "and inside the caller's capacity";
  WORD full[2] = {};
  ASSERT_TRUE(LoadCurrentUserUserInfo(printer_, full, 2)) << "a list filling the whole capacity needs no end";
  EXPECT_EQ(full[0], 4);
  EXPECT_EQ(full[1], 5);
}

}  // namespace

namespace {

// A printer whose model file defines favourites under pseudo setting 0x9018.
class ModelFavorites : public usertest::PrinterTest {
 protected:
  // A printer (of the given name) of a model with these items and records.
  void install(const std::string &items, const std::string &name = "Fav") {
    // A test may install several printers in turn, so the previous one is closed first. The
    // members are cleared at once: if an ASSERT below leaves this function early, TearDown must
    // not close the old handles again.
    if (f_) cddd_Close(f_);
    if (fav_) ClosePrinter(fav_);
    f_ = nullptr;
    fav_ = nullptr;
    // Option 0x9018 lists items, and an item's value is the number of a favorite record: 7 and 8
    // are defined here, and 0 in item 1 stands for none. The caller supplies items 2 and 3, and
    // any further records, through the items argument.
    std::string src = dddtest::Model(
        "key 4 = 9\nkey 33 = \"Software\\\\Fav\\\\\"\n"
        "docoption 0x9018 { name = \"Favourites\" display = 2 default = 1 items = [1, 2, 3] }\n"
        "docitem 1 { name = \"(none)\" category = 0 target = 0 value = word 0 }\n" + items +
        "favorite 7 { name = \"Fast\" settings = [(0x0127, word 2)] }\n"
        "favorite 8 { name = \"Slow\" settings = [(0x0127, word 4)] }\n");
    auto files = dddtest::Compile(src);
    ASSERT_FALSE(files.empty());
    // Each name gets its own source directory, so the T.DDD of one install does not overwrite that
    // of another.
    std::string dir = RootDir() + "/src" + name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/T.DDD", std::ios::binary)
        .write(reinterpret_cast<const char *>(files[0].bytes.data()), std::streamsize(files[0].bytes.size()));
    // Widens the name character by character, which is right for plain ASCII names only.
    std::u16string printer(name.begin(), name.end()), driver = printer + u" Driver";
    HOST_DRIVER_W d{};
    d.pName = driver.c_str();
    d.sourceDir = dir.c_str();
    d.pDataFile = u"T.DDD";
    ASSERT_TRUE(HostInstallDriver(&d));
    HOST_PRINTER_W p{};
    p.pPrinterName = printer.c_str();
    p.pPortName = u"LPT1:";
    p.pDriverName = d.pName;
    ASSERT_TRUE(HostAddPrinter(&p));
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &fav_, &def));
    // The model file is opened through the printer handle, so f_ is closed before fav_, here and
    // in TearDown.
    f_ = cddd_Open(fav_);
    ASSERT_NE(f_, nullptr);
  }
  void TearDown() override {
    if (f_) cddd_Close(f_);
    if (fav_) ClosePrinter(fav_);
    PrinterTest::TearDown();
  }
  HANDLE fav_ = nullptr;
  PFINFO f_ = nullptr;
};

// Favourites are made from the items of 0x9018 and numbered from 1 without the "(none)" item: item
// 2 becomes slot 1 and item 3 slot 2. The text after an item's last carriage return becomes the
// comment, and what stands before it the name.
TEST_F(ModelFavorites, MadeFromTheModelWithNameAndComment) {
  install("docitem 2 { name = \"Fast\\x0dQuick\\x0ddraft\" category = 0 target = 0 value = word 7 }\n"
          "docitem 3 { name = \"Slow\\x0dCareful\" category = 0 target = 0 value = word 8 }\n");
  WORD list[4] = {9, 9, 9, 9};
  // Starts at 5 so that the 0 checked below must have been written by the call.
  BYTE changed = 5;
  ASSERT_TRUE(CreateCurrentUserBaseSel(fav_, f_, u"Fav", list, &changed, 4));
  EXPECT_EQ(changed, 0);
  const WORD want[3] = {1, 2, 0};
  EXPECT_EQ(memcmp(list, want, sizeof want), 0);
  WORD stored[4] = {};
  // The same list must also have been stored, not just returned to the caller.
  ASSERT_TRUE(LoadCurrentUserUserInfo(fav_, stored, 4));
  EXPECT_EQ(memcmp(stored, want, sizeof want), 0);
  WCHAR name[40], comment[40];
  DWORD flag = 9;
  ASSERT_TRUE(LoadCurrentUserUserSel(fav_, nullptr, nullptr, 1, nullptr, name, 40, comment, 40, &flag, 4));
  EXPECT_EQ(std::u16string(name), u"Fast\rQuick") << "split at the last carriage return";
  EXPECT_EQ(std::u16string(comment), u"draft");
  EXPECT_EQ(flag, 0u);
  std::vector<BYTE> dm(VRD_FULL_SIZE);
  // Slot 2 comes from item 3, whose value 8 leads to the record "Slow"; that record gives 0x0127
  // the value 4, which is read back here.
  ASSERT_TRUE(LoadCurrentUserUserSel(fav_, nullptr, nullptr, 2, dm.data(), nullptr, 0, nullptr, 0, nullptr, 4));
  EXPECT_EQ(CoreDDM_GetValueEx(dm.data(), nullptr, DDMID_NUP_COUNT), 4) << "the favourite's setting";

  // Two favourites do not go into a list of two here, although LoadCurrentUserUserInfo accepts a
  // list that fills its whole capacity.
  WORD small[2] = {};
  EXPECT_FALSE(CreateCurrentUserBaseSel(fav_, f_, u"Fav", small, &changed, 2)) << "more favourites than the list holds";
}

// The first name has no carriage return and so no comment to split off. Creation fails as a whole,
// even though the second item is well formed.
TEST_F(ModelFavorites, ItemWithoutCommentIsRefused) {
  install("docitem 2 { name = \"Fast\" category = 0 target = 0 value = word 7 }\n"
          "docitem 3 { name = \"Slow\\x0dCareful\" category = 0 target = 0 value = word 8 }\n");
  WORD list[4] = {};
  BYTE changed = 0;
  EXPECT_FALSE(CreateCurrentUserBaseSel(fav_, f_, u"Fav", list, &changed, 4));
}

}  // namespace

namespace {

// Favourite settings whose values name grouped-values records of the model.
using GroupedFavorites = ModelFavorites;

// Item 2 points to favorite 9, which each test below has to add with its own settings; item 3
// points to favorite 8, which install() already supplies.
constexpr char kGroupedItems[] =
    "docitem 2 { name = \"Grouped\\x0dshared values\" category = 0 target = 0 value = word 9 }\n"
    "docitem 3 { name = \"Slow\\x0dCareful\" category = 0 target = 0 value = word 8 }\n";

TEST_F(GroupedFavorites, SettingTakesTheGroupsFirstValue) {
  // One group for each element width, fm being 32 bits. The first value must win over the later
  // ones, so 6 and not 2 or 4, and 270 does not fit in a byte, so a read of the wrong width would
  // show.
  install(std::string(kGroupedItems) +
          "favorite 9 { name = \"Grouped\" settings = [(0x0127, group 2), (0x0137, group 1), (0x010E, group 3)] }\n"
          "group 1 { type = fm values = [270, 90] }\n"
          "group 2 { type = word values = [6, 2, 4] }\n"
          "group 3 { type = byte values = [2] }\n");
  WORD list[4] = {};
  BYTE changed = 1;
  ASSERT_TRUE(CreateCurrentUserBaseSel(fav_, f_, u"Fav", list, &changed, 4));
  const WORD want[3] = {1, 2, 0};
  EXPECT_EQ(memcmp(list, want, sizeof want), 0);
  std::vector<BYTE> dm(VRD_FULL_SIZE);
  ASSERT_TRUE(LoadCurrentUserUserSel(fav_, nullptr, nullptr, 1, dm.data(), nullptr, 0, nullptr, 0, nullptr, 4));
  EXPECT_EQ(CoreDDM_GetValueEx(dm.data(), nullptr, DDMID_NUP_COUNT), 6) << "a 16-bit group";
  EXPECT_EQ(CoreDDM_GetValueEx(dm.data(), nullptr, DDMID_STAMP_ANGLE), 270) << "a group of 32-bit cells";
  EXPECT_EQ(CoreDDM_GetValueEx(dm.data(), nullptr, DDMID_COLOR_MODE), 2) << "a group of one byte";
}

// A group that gives no value a setting can take fails the favourites as a
// whole, as any other setting that cannot be applied does.
TEST_F(GroupedFavorites, GroupsWithoutAUsableValueAreRefused) {
  struct Case {
    const char *what;
    int group;  // the index the setting names
    const char *records;
    // Defaults to false, so the rows that leave it out expect creation to fail.
    bool made = false;
  } cases[] = {
      {"usable group, for contrast", 1, "group 1 { type = word values = [6] }\n", true},
      {"empty group", 1, "group 1 { type = word count = 0 }\n"},
      {"no such group", 2, "group 1 { type = word values = [6] }\n"},
      {"index 0", 0, "group 1 { type = word values = [6] }\n"},
      {"stored string elements", 1, "group 1 { type = str data = hex\"9e9dff00\" size = 4 }\n"},
      {"elements of no size", 1, "group 1 { type = word size = 0 count = 3 }\n"},
  };
  // Numbers the printers Fav1, Fav2 and so on, so that no case finds the favourites or the model
  // file of the case before it.
  int n = 0;
  for (const Case &c : cases) {
    install(std::string(kGroupedItems) + "favorite 9 { name = \"Grouped\" settings = [(0x0127, group " +
                std::to_string(c.group) + ")] }\n" + c.records,
            "Fav" + std::to_string(++n));
    // An ASSERT that fails inside install() returns from install() alone; without this check the
    // loop would go on with a null model handle.
    ASSERT_NE(f_, nullptr) << c.what;
    WORD list[4] = {};
    BYTE changed = 0;
    EXPECT_EQ(CreateCurrentUserBaseSel(fav_, f_, u"Fav", list, &changed, 4), c.made) << c.what;
  }
}

}  // namespace
