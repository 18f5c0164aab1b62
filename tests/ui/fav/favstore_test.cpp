// The favourites' store steps: adding from the Add dialog, the Edit
// dialog's commit and the sheet's end.
#include <gtest/gtest.h>

#include "tests/ui/fav/favtest.h"
#include "ui/fw/uifw.h"
#include "ui/uidata.h"

namespace {

// A numeric setting, so Set and Get can write and read it back; its value tells stored settings
// apart in the tests below.
constexpr DdmID kCopies = 0x000C;
// Holds a line position in the list, not a favourite number; an add puts it back to 0 in the
// settings it is given.
constexpr DdmID kFavoritePos = 0x01BA;

class FavStore : public favtest::FavTest {
 protected:
  void SetUp() override {
    FavTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the code would go on with no printer or model.
    if (HasFatalFailure()) return;
    // Favourites 2 and 4 made by the user, behind the model's 1.
    DWORD one = 1;
    ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 2, cur_.data(), u"Two", u"c2", &one));
    ASSERT_TRUE(SaveCurrentUserUserSel(printer_, 4, cur_.data(), u"Four", u"c4", &one));
    // The order list must be stored before the work area is allocated, because the work area takes
    // its lines from it. work_ is still null here, so kLargest falls back to the constant.
    SetOrder({1, 2, 4});
    work_ = uiUedAllocUserSelWorkArea(printer_, model_, cur_.data(), pd_.data());
    ASSERT_NE(work_, nullptr);
    // The base fixture set 40; the steps under test get the work area's own limit instead, so both
    // agree on the length of the order list.
    env_.largest = work_->largest;
  }
  void TearDown() override {
    // Freed before the base TearDown closes the model and the printer it was made from. The
    // sheet's end test leaves work_ null here.
    uiUedFreeUserSelWorkArea(&work_);
    FavTest::TearDown();
  }
  // Takes the list by value so it can be padded: {1, 2, 4} is stored as 1, 2, 4 followed by zeros
  // up to kLargest() entries, zero meaning an unused place.
  void SetOrder(std::vector<WORD> order) {
    order.resize(kLargest(), 0);
    ASSERT_TRUE(SaveCurrentUserUserInfo(printer_, order.data(), kLargest()));
  }
  WORD kLargest() const { return work_ ? work_->largest : WORD(FAV_MODEL_COUNT_EXTRA + 0); }
  // Reads the stored list, not the work area, and drops the padding at its end. A zero between two
  // numbers would stay and fail the comparison.
  std::vector<WORD> Order() {
    std::vector<WORD> o(kLargest(), 0);
    EXPECT_TRUE(LoadCurrentUserUserInfo(printer_, o.data(), kLargest()));
    while (!o.empty() && o.back() == 0) o.pop_back();
    return o;
  }
  // The names come from the work area in memory, so together with Order() a test sees whether
  // memory and store still agree.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> n;
    for (DWORD i = 0; i < work_->list->count; ++i) n.push_back(uiUed_GetUserSel(work_, i)->name);
    return n;
  }
  UserSelWorkArea *work_ = nullptr;
};

TEST_F(FavStore, WorkAreaListsTheOrderList) {
  EXPECT_EQ(work_->largest, work_->modelCount + 23);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Colour, A4", u"Two", u"Four"}));
  // Flag 0 marks a favourite of the model; the user's were saved with 1.
  EXPECT_EQ(uiUed_GetUserSel(work_, 0)->flag, 0u);
  EXPECT_EQ(uiUed_GetUserSel(work_, 2)->number, 4u);
}

TEST_F(FavStore, AddTakesTheSmallestFreeNumberAndGoesFirst) {
  std::vector<BYTE> dm = cur_;
  ASSERT_TRUE(Set(dm.data(), kCopies, 6));
  ASSERT_TRUE(Set(dm.data(), kFavoritePos, 2));
  ASSERT_EQ(uiUad_AddFavorite(&env_, work_, dm.data(), u"New", u"fresh"), FAV_ADD_DONE);
  // 1, 2 and 4 are taken, so the new favourite gets 3 and is put in front of the others.
  EXPECT_EQ(Order(), (std::vector<WORD>{3, 1, 2, 4}));
  EXPECT_EQ(Names().front(), u"New");
  // The caller's settings are changed too: the position set to 2 above becomes 0, the line of the
  // new favourite.
  EXPECT_EQ(Get(dm.data(), kFavoritePos), 0);
  std::vector<BYTE> out(VRD_FULL_SIZE);
  WCHAR n[40] = {}, c[300] = {};
  DWORD flag = 0;
  // Loading number 3 from the store proves that the add saved it and did not just extend the work
  // area.
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, cur_.data(), pd_.data(), 3, out.data(), n, 40, c, 300, &flag,
                                     kLargest()));
  EXPECT_EQ(std::u16string(n), u"New");
  EXPECT_EQ(std::u16string(c), u"fresh");
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(Get(out.data(), kCopies), 6);
}

TEST_F(FavStore, NamesOfModelFavouritesAreRefusedUserOnesReplaced) {
  std::vector<BYTE> dm = cur_;
  EXPECT_EQ(uiUad_AddFavorite(&env_, work_, dm.data(), u"Colour, A4", u""), FAV_ADD_REFUSED);
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 4}));
  // "Two" leaves the list; the new one takes the smallest free number, 2.
  ASSERT_EQ(uiUad_AddFavorite(&env_, work_, dm.data(), u"Two", u"again"), FAV_ADD_DONE);
  // The replacement goes to the front; it does not inherit the middle place of the old "Two".
  EXPECT_EQ(Order(), (std::vector<WORD>{2, 1, 4}));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Two", u"Colour, A4", u"Four"}));
  EXPECT_EQ(std::u16string(uiUed_GetUserSel(work_, 0)->comment), u"again");
}

// Makes a line as the Edit dialog would hold it. The line and its comment are separate heap
// blocks, and the caller releases the line with uiUed_FreeLine.
UedAllList *Line(DWORD number, const char16_t *name, DWORD flag) {
  auto *l = static_cast<UedAllList *>(calloc(1, sizeof(UedAllList)));
  // Copies the terminator as well: "Four" takes (4 + 1) * 2 = 10 bytes. Nothing checks the length,
  // so the name must fit the field.
  memcpy(l->name, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
  l->comment = uiComDupString(u"note");
  l->flag = flag;
  l->number = number;
  return l;
}

TEST_F(FavStore, CommitStoresNamesAndOrderAndFollowsTheSheetsFavourite) {
  struct Case {
    const char *what;
    std::vector<DWORD> numbers;
    LONG from, to;
  } cases[] = {
      {"moved", {4, 1, 2}, 2, 0},            // "Four" was at 2, now first
      {"deleted", {2, 1}, 2, 1},             // gone: the base favourite's line
      {"kept", {1, 2, 4}, 1, 1},
  };
  for (const Case &c : cases) {
    // The commit of the case before changed the stored order, so the order is reset and the work
    // area rebuilt from it.
    uiUedFreeUserSelWorkArea(&work_);
    SetOrder({1, 2, 4});
    work_ = uiUedAllocUserSelWorkArea(printer_, model_, cur_.data(), pd_.data());
    std::vector<UedAllList *> lines;
    for (DWORD n : c.numbers) lines.push_back(Line(n, n == 2 ? u"Renamed" : (n == 1 ? u"Colour, A4" : u"Four"), n != 1));
    LONG pos = c.from;
    ASSERT_EQ(uiUed_Commit(&env_, work_, lines.data(), DWORD(lines.size()), &pos), 1) << c.what;
    EXPECT_EQ(pos, c.to) << c.what;
    std::vector<WORD> want(c.numbers.begin(), c.numbers.end());
    EXPECT_EQ(Order(), want) << c.what;
    EXPECT_EQ(work_->list->count, lines.size());
    for (UedAllList *l : lines) {
      EXPECT_EQ(l->comment, nullptr);  // moved into the work area
      uiUed_FreeLine(l);
    }
    WCHAR n[40] = {};
    // With null buffers for the settings and the comment, the call is used to fetch the name
    // alone.
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 2, nullptr, n, 40, nullptr, 0, nullptr, 30));
    EXPECT_EQ(std::u16string(n), u"Renamed");
  }
}

TEST_F(FavStore, SheetEndStoresAppliedSettingsAsFavouriteTwo) {
  UiData ui{};
  ui.printer = printer_;
  ui.model = model_;
  std::vector<BYTE> dm = cur_;
  ASSERT_TRUE(Set(dm.data(), kCopies, 9));
  uiSetUserSelWorkArea(&ui, work_);
  // The sheet's data owns the work area from here on; clearing the member keeps TearDown from
  // freeing it a second time.
  work_ = nullptr;
  EXPECT_EQ(uiUedCloseUserSel(&ui, dm.data(), pd_.data(), 0), 1);
  EXPECT_EQ(ui.favouriteWork, nullptr);
  std::vector<BYTE> out(VRD_FULL_SIZE);
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, cur_.data(), pd_.data(), 2, out.data(), nullptr, 0, nullptr, 0, nullptr,
                                     30));
  EXPECT_NE(Get(out.data(), kCopies), 9);  // never applied: untouched
  // The close before has already cleared favouriteWork, so this one stores the settings without a
  // work area.
  EXPECT_EQ(uiUedCloseUserSel(&ui, dm.data(), pd_.data(), 1), 1);
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, cur_.data(), pd_.data(), 2, out.data(), nullptr, 0, nullptr, 0, nullptr,
                                     30));
  EXPECT_EQ(Get(out.data(), kCopies), 9);
  WCHAR n[40] = {};
  ASSERT_TRUE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 2, nullptr, n, 40, nullptr, 0, nullptr, 30));
  EXPECT_EQ(std::u16string(n), u"Two");  // the name stays
}

}  // namespace
