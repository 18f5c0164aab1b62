// The full-scale printing page over the sample model, whose margin settings
// carry no ranges: the page keeps no margin information, stays read-only
// and leaves the margin store alone on OK.
#include "tests/support/pagetest.h"
#include "ui/pages/pages1.h"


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

TEST_F(FullScaleTest, WithoutMarginRangesThePageHoldsNothingAndRefusesNothing) {
  SetValue(kUseOwn, 1);
  ASSERT_NE(OpenPage(), nullptr);
  EXPECT_FALSE(uiFll_IsInfoHeld(root_->ui));
  Activate();
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), LPARAM(Item(1090)));
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 0);
  EXPECT_EQ(Notify(PSN_APPLY), 0);
  EXPECT_FALSE(uiFll_IsInfoHeld(root_->ui));
}

}  // namespace
