// The favourites' settings tree over the sample model.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/ui/fav/favtest.h"
#include "ui/fav/favtree.h"
#include "win/commctrl.h"

namespace {

// A copy of one tree item, so the tests can compare plain data after the control's content has
// changed.
struct Node {
  std::u16string text;
  bool expanded = false;
  std::vector<Node> children;
};

class FavTree : public favtest::FavTest {
 protected:
  void SetUp() override {
    FavTest::SetUp();
    // Stops after a failed base SetUp, since Build needs the model and settings it opens.
    if (HasFatalFailure()) return;
    InitCommonControls();
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(tree_, nullptr);
  }
  void TearDown() override {
    if (tree_) DestroyWindow(tree_);
    FavTest::TearDown();
  }
  // Fills the control from the row table and returns a copy of what it then shows. A test may call
  // it again on the same control: the monochrome test does, and relies on the second result not
  // containing the first one's items.
  std::vector<Node> Build(std::vector<BYTE> &dm, BOOL mono = FALSE, WORD number = 0,
                          const FavTreeRow *rows = UserDevmodeTbl) {
    FavTreeEnv env{printer_, model_, self_, dm.data(), pd_.data(), 0, mono, 0, {0, 0}, number};
    EXPECT_EQ(favTree_BuildFrom(&env, tree_, rows), 1);
    return Level(reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
  }
  // Walks the siblings in the loop and goes down into children by recursion. An item without
  // children gives a null handle, hence an empty vector, which ends the recursion.
  std::vector<Node> Level(HTREEITEM item) {
    std::vector<Node> out;
    for (; item; item = Next(TVGN_NEXT, item)) {
      WCHAR buf[300] = {};
      TVITEMW it{};
      it.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
      it.hItem = item;
      it.pszText = buf;
      // The control cuts longer texts to 299 characters and a null.
      it.cchTextMax = 300;
      it.stateMask = TVIS_EXPANDED;
      SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
      Node n{buf, (it.state & TVIS_EXPANDED) != 0, Level(Next(TVGN_CHILD, item))};
      out.push_back(n);
    }
    return out;
  }
  HTREEITEM Next(UINT code, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
  }
  static void Walk(const std::vector<Node> &nodes, const std::function<void(const Node &)> &fn) {
    for (const Node &n : nodes) {
      fn(n);
      Walk(n.children, fn);
    }
  }
  // Searches depth first and returns the first match or null. The pointer leads into the caller's
  // vector, so that vector must outlive it.
  static const Node *Find(const std::vector<Node> &nodes, const std::u16string &text) {
    for (const Node &n : nodes) {
      if (n.text == text) return &n;
      if (const Node *c = Find(n.children, text)) return c;
    }
    return nullptr;
  }
  HWND tree_ = nullptr;
};

TEST_F(FavTree, DefaultsShowClosedGroupsWithoutMarks) {
  // cur_ is the unchanged favourite 1, so no line should count as changed.
  std::vector<Node> root = Build(cur_);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root[0].text, u"Paper");
  EXPECT_FALSE(root[0].children.empty());
  Walk(root, [](const Node &n) {
    EXPECT_NE(n.text.substr(0, 1), u"*") << std::string(n.text.begin(), n.text.end());
    EXPECT_FALSE(n.expanded);
  });
  // No stamp name: no stamp group.
  EXPECT_EQ(Find(root, u"Stamp"), nullptr);
}

TEST_F(FavTree, ChangedSettingIsMarkedAndItsGroupsOpened) {
  std::vector<BYTE> dm = cur_;
  // One changed setting is enough to tell whether marks and opened groups follow just that change.
  ASSERT_TRUE(Set(dm.data(), 0x0007, DMORIENT_LANDSCAPE));
  std::vector<Node> root = Build(dm);
  ASSERT_FALSE(root.empty());
  std::vector<std::u16string> marked;
  Walk(root, [&](const Node &n) {
    if (n.text.substr(0, 1) == u"*") marked.push_back(n.text);
  });
  ASSERT_EQ(marked.size(), 1u);
  // The prefix with its star, the colon and both spaces is 15 characters long.
  EXPECT_EQ(marked[0].substr(0, 15), u"*Orientation : ");
  EXPECT_NE(marked[0], u"*Orientation : ");  // the choice's name follows
  // Orientation lies under the first group, Paper; the loop below checks that the other top groups
  // stay closed.
  EXPECT_TRUE(root[0].expanded);
  for (size_t i = 1; i < root.size(); ++i) EXPECT_FALSE(root[i].expanded);
}

TEST_F(FavTree, MonochromeColourGroupHasTheAdjustmentsOnly) {
  // Gives the texts directly under Graphics in tree order, or an empty list if the group is
  // missing. Deeper levels are left out.
  auto titles = [&](BOOL mono) {
    std::vector<std::u16string> t;
    std::vector<Node> root = Build(cur_, mono);
    if (const Node *g = Find(root, u"Graphics"))
      for (const Node &n : g->children) t.push_back(n.text);
    return t;
  };
  // The sample's colour depth and adjustment settings, then the adjustments.
  EXPECT_EQ(titles(TRUE), (std::vector<std::u16string>{u"Colour Depth : Standard", u"Adjust : All Objects",
                                                        u"Lightness", u"Red", u"Green", u"Blue"}));
  std::vector<std::u16string> colour = titles(FALSE);
  // The colour tree has Colour balance in this group, while Lightness must not stand directly
  // under it.
  EXPECT_NE(std::find(colour.begin(), colour.end(), u"Colour balance"), colour.end());
  EXPECT_EQ(std::find(colour.begin(), colour.end(), u"Lightness"), colour.end());
}

}  // namespace

namespace {

TEST_F(FavTree, AStampShowsItsGroupWithTheStampsLines) {
  std::vector<BYTE> dm = cur_;
  // The stamp's name has to be set for the group to appear at all; the defaults leave it out.
  SetText(dm, 0x0129, u"Draft");
  SetText(dm, 0x012B, u"DRAFT");
  ASSERT_TRUE(Set(dm.data(), 0x012E, 2));  // a circle
  std::vector<Node> root = Build(dm);
  const Node *stamp = Find(root, u"Stamp");
  ASSERT_NE(stamp, nullptr);
  EXPECT_TRUE(stamp->expanded);  // its name and text differ from the defaults
  std::vector<std::u16string> lines;
  for (const Node &n : stamp->children) lines.push_back(n.text);
  // The leading stars show that each of these three settings differs from the defaults. The search
  // ignores order and allows other lines in the group.
  for (const char16_t *want : {u"*Stamp Name : Draft", u"*Stamp Text : DRAFT", u"*Frame : Circle"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << std::string(want, want + 12);
}

}  // namespace
