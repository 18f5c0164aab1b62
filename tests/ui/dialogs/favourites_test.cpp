// The favourites' Add and Edit dialogs opened from the Paper page: a new
// favourite stored in the user's store and selected on the page, Cancel
// storing nothing, and a favourite written to a file and read back whole.
#include "tests/ui/dialogs/tour.h"

#include <algorithm>

namespace {

using namespace tour;

constexpr WORD kOrientation = 7;
constexpr int kLandscape = 3837, kFavCombo = 1013, kAddButton = 1355, kEditButton = 1356;
constexpr int kAddName = 1698, kAddComment = 1700, kOk = 1092, kCancel = 1091;
constexpr int kTree = 1759, kList = 1707, kName = 1705, kComment = 1702, kRead = 1715, kWrite = 1716, kDelete = 1708;
constexpr DWORD kAddTemplate = 929, kEditTemplate = 930;

class FavouritesTour : public TourTest {
 protected:
  // A favourite made through the Add dialog from landscape settings.
  Step AddOnPage(std::u16string *shownAfter, std::u16string *shownBefore = nullptr) {
    return [shownAfter, shownBefore](HWND page) {
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kLandscape)));
      if (shownBefore) *shownBefore = ComboSelText(page, kFavCombo);
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kAddButton)));
      if (shownAfter) *shownAfter = ComboSelText(page, kFavCombo);
    };
  }
  static Step TypeAndOk(std::u16string name, std::u16string comment, int end = kOk) {
    return [=](HWND d) {
      // What the page proposed is replaced.
      SetDlgItemTextW(d, kAddName, u"");
      SetDlgItemTextW(d, kAddComment, u"");
      EXPECT_TRUE(HostUserType(GetDlgItem(d, kAddName), name.c_str()));
      EXPECT_TRUE(HostUserType(GetDlgItem(d, kAddComment), comment.c_str()));
      HostUserClick(GetDlgItem(d, end));
    };
  }
};

TEST_F(FavouritesTour, AddStoresTheSettingsUnderTheNameAndTheListShowsItFirst) {
  std::vector<WORD> before = Baseline();
  EXPECT_EQ(before, (std::vector<WORD>{1, 2, 3}));
  Tour t;
  std::u16string shown, changed;
  t.onPage = AddOnPage(&shown, &changed);
  t.dialogs[kAddTemplate] = TypeAndOk(u"Landscape draft", u"for proofs");
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_EQ(t.opened, std::vector<DWORD>{kAddTemplate});
  // Settings changed since the favourite was chosen mark it; the new one is unmarked.
  EXPECT_EQ(changed, u"* Colour, A4");
  EXPECT_EQ(shown, u"Landscape draft");
  std::vector<WORD> order = Order();
  ASSERT_EQ(order.size(), before.size() + 1);
  EXPECT_EQ(std::vector<WORD>(order.begin() + 1, order.end()), before);
  Fav f = Favourite(order[0]);
  ASSERT_TRUE(f.found);
  EXPECT_EQ(f.name, u"Landscape draft");
  EXPECT_EQ(f.comment, u"for proofs");
  EXPECT_EQ(f.flag, 1u);
  EXPECT_EQ(Get(f.devmode.data(), kOrientation), DMORIENT_LANDSCAPE);
  EXPECT_TRUE(t.boxes.empty());
}

TEST_F(FavouritesTour, CancelAndRefusedNamesStoreNothing) {
  struct Case {
    const char *what;
    std::u16string name;
    int end;
    size_t boxes;
  } cases[] = {
      {"cancel", u"Kept back", kCancel, 0},
      {"spaces only", u"   ", kOk, 1},  // refused by OK with the text message; then Esc
      // Leaving the box with it says so; the box then goes back to empty, which OK refuses.
      {"a model favourite's name", u"Colour, A4", kOk, 2},
  };
  std::vector<WORD> before = Baseline();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Tour t;
    t.onPage = AddOnPage(nullptr);
    t.dialogs[kAddTemplate] = TypeAndOk(c.name, u"", c.end);
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.opened, std::vector<DWORD>{kAddTemplate});
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(t.boxes.size(), c.boxes);
  }
}

TEST_F(FavouritesTour, AFavouriteWrittenToAFileAndReadBackIsTheSameFavourite) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\favs", nullptr));
  Tour t;
  std::vector<std::u16string> linesAfterRead;
  std::u16string nameShown, commentShown;
  t.onPage = [&](HWND page) {
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kLandscape)));
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kAddButton)));
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kEditButton)));
  };
  t.dialogs[kAddTemplate] = TypeAndOk(u"Proof", u"");  // an empty comment goes through the file too
  t.dialogs[kEditTemplate] = [&](HWND d) {
    HWND list = GetDlgItem(d, kList);
    EXPECT_EQ(ListTexts(d, kList).front(), u"Proof");
    EXPECT_TRUE(HostUserSelect(list, 0));
    // The tree shows the favourite's settings under the shipped titles.
    HWND tree = GetDlgItem(d, kTree);
    EXPECT_GT(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 10);
    WCHAR first[64] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    item.pszText = first;
    item.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(first), u"Paper");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kWrite)));
    EXPECT_TRUE(HostUserClick(GetDlgItem(d, kWrite)));
    EXPECT_TRUE(HostUserClick(GetDlgItem(d, kRead)));
    linesAfterRead = ListTexts(d, kList);
    nameShown = TextOf(d, kName);
    commentShown = TextOf(d, kComment);
    // The copy is renamed before OK keeps it.
    SetDlgItemTextW(d, kName, u"Proof 2");
    SetFocus(GetDlgItem(d, kComment));
    HostUserClick(GetDlgItem(d, kOk));
  };
  t.fileDialogs = {Answer(u"C:\\favs\\proof.ini"), Answer(u"C:\\favs\\proof.ini")};
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_EQ(t.opened, (std::vector<DWORD>{kAddTemplate, kEditTemplate}));
  EXPECT_EQ(t.nextFile, 2u);
  ASSERT_FALSE(linesAfterRead.empty());
  EXPECT_EQ(linesAfterRead.back(), u"Proof");
  EXPECT_EQ(nameShown, u"Proof");
  EXPECT_EQ(commentShown, u"");
  // The same name again is pointed out once.
  EXPECT_EQ(t.boxes.size(), 1u);
  std::vector<WORD> order = Order();
  ASSERT_GE(order.size(), 2u);
  Fav original = Favourite(order.front()), copy = Favourite(order.back());
  ASSERT_TRUE(original.found && copy.found);
  EXPECT_EQ(original.name, u"Proof");
  EXPECT_EQ(copy.name, u"Proof 2");
  EXPECT_EQ(copy.comment, original.comment);
  EXPECT_EQ(copy.flag, 1u);
  EXPECT_EQ(Get(copy.devmode.data(), kOrientation), DMORIENT_LANDSCAPE);
  EXPECT_TRUE(SameSettings(copy.devmode, original.devmode));
}

// A folder or file name beyond the 128 bytes the favourite files allow is
// pointed out with the limits, and the file dialog opens again (here
// cancelled): nothing is written or read.
TEST_F(FavouritesTour, TooLongFolderOrNameOfAFavouriteFileIsPointedOut) {
  const std::u16string longFolder = u"C:\\" + std::u16string(130, u'd'), longName(129, u'n');
  ASSERT_TRUE(CreateDirectoryW(u"C:\\favs", nullptr));
  ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
  const struct Case {
    const char *name;
    int button;
    std::u16string path;
  } cases[] = {
      {"Write, name too long", kWrite, u"C:\\favs\\" + longName + u".ini"},
      {"Write, folder too long", kWrite, longFolder + u"\\proof.ini"},
      {"Write, path too long for the setting that keeps it", kWrite,
       u"C:\\favs\\" + std::u16string(120, u'n') + u".ini"},
      {"Read, name too long", kRead, u"C:\\favs\\" + longName + u".ini"},
      {"Read, folder too long", kRead, longFolder + u"\\proof.ini"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tour t;
    std::vector<std::u16string> before, after;
    t.onPage = [](HWND page) {
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kAddButton)));
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kEditButton)));
    };
    t.dialogs[kAddTemplate] = TypeAndOk(u"Proof", u"");
    t.dialogs[kEditTemplate] = [&](HWND d) {
      EXPECT_TRUE(HostUserSelect(GetDlgItem(d, kList), 0));
      before = ListTexts(d, kList);
      HostUserClick(GetDlgItem(d, c.button));
      after = ListTexts(d, kList);
      HostUserClick(GetDlgItem(d, kCancel));
    };
    t.fileDialogs = {Answer(c.path)};  // the second one is cancelled
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.nextFile, 1u);
    EXPECT_EQ(t.boxes, (std::vector<std::u16string>{u"The folder name can be at most 128 characters long (128 "
                                                     u"single-byte or 64 double-byte characters), the file name "
                                                     u"at most 128."}));
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing written";
    EXPECT_EQ(after, before) << "no favourite read";
  }
}

TEST_F(FavouritesTour, DeletingInTheEditDialogReachesTheStoreOnlyWithOk) {
  Baseline();
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Tour t;
    t.onPage = [](HWND page) {
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kAddButton)));
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kEditButton)));
    };
    t.dialogs[kAddTemplate] = TypeAndOk(u"Short lived", u"");
    t.dialogs[kEditTemplate] = [ok](HWND d) {
      EXPECT_TRUE(HostUserSelect(GetDlgItem(d, kList), 0));
      EXPECT_TRUE(HostUserClick(GetDlgItem(d, kDelete)));
      EXPECT_EQ(ListTexts(d, kList).front(), u"Colour, A4") << "the base favourite's line is selected";
      HostUserClick(GetDlgItem(d, ok ? kOk : kCancel));
    };
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    // The Add stored one (in place of the one before of that name); the
    // deletion took it away again only with OK.
    std::vector<std::u16string> want = {u"Colour, A4", u"Last Used Settings", u"Draft, black and white"};
    if (!ok) want.insert(want.begin(), u"Short lived");
    EXPECT_EQ(Names(), want);
    EXPECT_EQ(t.boxes.size(), 1u);  // the question before deleting
  }
}

}  // namespace

namespace {

// The colours in the first line's icon place (16 by 16 at its left) of a
// list or combo box as it is painted.
std::vector<COLORREF> IconColours(HWND ctl) {
  std::vector<COLORREF> out;
  InvalidateRect(ctl, nullptr, TRUE);
  UpdateWindow(ctl);
  HBITMAP bmp = HostUserCaptureWindow(ctl);
  if (!bmp) return out;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  for (int y = 1; y < 16; y += 2)
    for (int x = 1; x < 16; x += 2) out.push_back(GetPixel(dc, x + 2, y + 2));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  return out;
}

bool Has(const std::vector<COLORREF> &c, COLORREF want) { return std::find(c.begin(), c.end(), want) != c.end(); }

TEST_F(FavouritesTour, BothListsDrawTheModelsIconOfTheFavourite) {
  Baseline();
  Tour t;
  std::vector<COLORREF> onPage, inEdit;
  t.onPage = [&](HWND page) {
    onPage = IconColours(GetDlgItem(page, kFavCombo));
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kEditButton)));
  };
  t.dialogs[kEditTemplate] = [&](HWND d) {
    EXPECT_TRUE(HostUserSelect(GetDlgItem(d, kList), 1));  // not highlighted: the icon on the window's colour
    inEdit = IconColours(GetDlgItem(d, kList));
    HostUserClick(GetDlgItem(d, kCancel));
  };
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  // "Colour, A4" is first: the model gives it the red, green and blue bands.
  for (const auto *c : {&onPage, &inEdit}) {
    EXPECT_TRUE(Has(*c, RGB(255, 0, 0)) || Has(*c, RGB(0, 0, 255))) << (c == &onPage ? "page" : "edit");
  }
}

}  // namespace
