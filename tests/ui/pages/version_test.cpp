// The version dialog's fonts and texts over the sample model.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/uitest.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"

namespace {

class VersionTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = FillUiLParam(printer_, nullptr, DM_COPY);
    ASSERT_NE(root_, nullptr);
    ui_ = root_->ui;
    ui_->model = cddd_Open(printer_);
    ASSERT_NE(ui_->model, nullptr);
    ui_->mayChange = 1;
    ASSERT_EQ(uiData_InitDDDCapabilities(ui_), 1);
    const uiWndInfo *w[] = {&uiWndInfoVersion};
    ASSERT_EQ(uiData_CreateDrvUiDoc(ui_, w, 1), 1);
    owner_ = CreateWindowExW(0, u"Static", u"page", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    tbl_ = uiLParamMakeLParamTbl(owner_, ui_, &root_->current, nullptr);
    ASSERT_NE(tbl_, nullptr);
  }
  void TearDown() override {
    if (dlg_) DestroyWindow(dlg_);
    if (tbl_) uiLParamDeleteLParamTbl(&tbl_);
    if (owner_) DestroyWindow(owner_);
    if (root_) destroyUiLParam(root_);
    UiTest::TearDown();
  }
  HWND Open(BYTE dialogCharSet) {
    dlg_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(717)), owner_, uiDlgVersion,
                              reinterpret_cast<LPARAM>(tbl_));
    EXPECT_NE(dlg_, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfCharSet = dialogCharSet;
    font_ = CreateFontIndirectW(&lf);
    SendMessageW(dlg_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(dlg_, WM_PAINT, 0, 0);
    return dlg_;
  }
  LOGFONTW FontOf(int which) {
    LOGFONTW lf{};
    HFONT f = uiDlgVersion_Font(which);
    EXPECT_NE(f, nullptr);
    if (f) GetObjectW(f, sizeof lf, &lf);
    return lf;
  }
  void Close() {
    DestroyWindow(dlg_);
    dlg_ = nullptr;
    DeleteObject(font_);
  }

  UiLParam *root_ = nullptr;
  UiData *ui_ = nullptr;
  HWND owner_ = nullptr, dlg_ = nullptr;
  LParamTbl *tbl_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(VersionTest, FontsTakeTheDialogsCharacterSetUnlessFarEast) {
  struct Case {
    BYTE dialog, want;
  };
  const Case cases[] = {{204, 204}, {128, 0}, {0, 0}, {136, 0}, {238, 238}};
  for (const Case &c : cases) {
    ASSERT_NE(Open(c.dialog), nullptr);
    EXPECT_EQ(FontOf(0).lfCharSet, c.want) << int(c.dialog);
    EXPECT_EQ(FontOf(1).lfCharSet, c.want) << int(c.dialog);
    Close();
    // Destroying the dialog deletes the shared fonts, so the next one makes them afresh.
    EXPECT_EQ(uiDlgVersion_Font(0), nullptr);
    EXPECT_EQ(uiDlgVersion_Font(1), nullptr);
  }
}

TEST_F(VersionTest, ProductFontIsEighteenPointBoldArial) {
  ASSERT_NE(Open(0), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  DeleteDC(dc);
  LOGFONTW p = FontOf(0), v = FontOf(1);
  EXPECT_EQ(p.lfHeight, -((18 * dpi + 36) / 72));
  EXPECT_EQ(p.lfWeight, 700);
  EXPECT_EQ(std::u16string(p.lfFaceName), u"Arial");
  EXPECT_EQ(v.lfHeight, -((9 * dpi + 36) / 72));
  // The version block names the version number made of string 490.
  WCHAR text[512] = {};
  GetDlgItemTextW(dlg_, 1213, text, 512);
  std::u16string block(text);
  EXPECT_NE(block.find(local_setVersionNum(ui_->model)), std::u16string::npos) << std::string(block.begin(), block.end());
  EXPECT_FALSE(local_setVersionNum(ui_->model).empty());
  Close();
}

}  // namespace
