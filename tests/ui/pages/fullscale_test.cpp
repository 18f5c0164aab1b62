// The full-scale printing page over the sample model: what its four margin
// edits show and whether the user may change them.
#include "tests/support/pagetest.h"
#include "ui/pages/pages1.h"
#include "win/hostuser.h"


namespace {

constexpr WORD kUseOwn = 0x0183;

class FullScaleTest : public pagetest::PageTest {
 protected:
  HWND OpenPage() {
    uiWndInfoFullScalePrinting.control->stale = 0;
    const uiWndInfo *w[] = {&uiWndInfoFullScalePrinting};
    EXPECT_EQ(uiData_CreateDrvUiDoc(root_->ui, w, 1), 1);
    sheet_ = CreateWindowExW(0, u"Static", u"sheet", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    tbl_ = uiLParamMakeLParamTbl(sheet_, root_->ui, &root_->current, nullptr);
    EXPECT_NE(tbl_, nullptr);
    psp_.lParam = reinterpret_cast<LPARAM>(tbl_);
    page_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(2440)), sheet_, uiDlgFullScalePrinting,
                               reinterpret_cast<LPARAM>(&psp_));
    EXPECT_NE(page_, nullptr) << GetLastError();
    return page_;
  }
  void TearDown() override {
    if (page_) Notify(PSN_RESET);
    if (page_) DestroyWindow(page_);
    page_ = nullptr;
    if (tbl_) uiLParamDeleteLParamTbl(&tbl_);
    PageTest::TearDown();
  }
  LParamTbl *tbl_ = nullptr;
};

TEST_F(FullScaleTest, EditsShowOwnOrModelMarginsOfThePaper) {
  // The model's A4 margins are 4.2 mm, the user's (none stored) the store's
  // default of 4.6 mm; millimetres show one decimal.
  struct Case {
    DWORD useOwn;
    bool readOnly;
    const char16_t *shown;
  } cases[] = {{0, true, u"4.2"}, {1, false, u"4.6"}};
  SetValue(kUseOwn, 0);
  ASSERT_NE(OpenPage(), nullptr);
  EXPECT_TRUE(uiFll_IsInfoHeld(root_->ui));
  Activate();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.useOwn);
    if (c.useOwn) {
      ASSERT_TRUE(HostUserClick(Item(1658)));
    }
    for (int edit : {1666, 1681, 1676, 1686}) {
      WCHAR text[16] = {};
      GetDlgItemTextW(page_, edit, text, 16);
      EXPECT_EQ(std::u16string(text), c.shown) << edit;
      EXPECT_EQ((GetWindowLongPtrW(Item(edit), GWL_STYLE) & ES_READONLY) != 0, c.readOnly) << edit;
    }
  }
  Notify(PSN_RESET);
  EXPECT_FALSE(uiFll_IsInfoHeld(root_->ui)) << "reset frees what the page held";
}

}  // namespace
