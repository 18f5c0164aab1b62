// The version dialog's fonts and texts over the sample model.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pagetest.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"

namespace {

class VersionTest : public pagetest::SheetDataTest {
 protected:
  // An ASSERT in the base SetUp only leaves that function, so the failure has to be checked here
  // before its data is used.
  void SetUp() override {
    SheetDataTest::SetUp();
    if (HasFatalFailure()) return;
    MakeTables({&uiWndInfoVersion});
    ASSERT_NE(MakeTable(SheetWindow()), nullptr);
  }
  // Catches a dialog that a failed test left open; it must go before the base fixture takes down
  // the sheet that owns it.
  void TearDown() override {
    if (dlg_) DestroyWindow(dlg_);
    SheetDataTest::TearDown();
  }
  // Sets the font before the paint message, so that the dialog draws with the wanted character
  // set. Both messages are sent, not posted, and are handled by the time this returns.
  HWND Open(BYTE dialogCharSet) {
    dlg_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(717)), sheet_, uiDlgVersion,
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
  // The window goes before the font it was given, which stays the test's to delete. Clearing dlg_
  // keeps TearDown from destroying the window twice.
  void Close() {
    DestroyWindow(dlg_);
    dlg_ = nullptr;
    DeleteObject(font_);
  }

  HWND dlg_ = nullptr;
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
  // Adding 36, half of 72, rounds to the nearest pixel: at 96 dpi 18 points give 24 and 9 points
  // give 12. The minus sign asks for character height.
  EXPECT_EQ(p.lfHeight, -((18 * dpi + 36) / 72));
  EXPECT_EQ(p.lfWeight, 700);
  EXPECT_EQ(std::u16string(p.lfFaceName), u"Arial");
  EXPECT_EQ(v.lfHeight, -((9 * dpi + 36) / 72));
  // The version block names the version number made of string 490.
  WCHAR text[512] = {};
  GetDlgItemTextW(dlg_, 1213, text, 512);
  std::u16string block(text);
  EXPECT_NE(block.find(local_setVersionNum(ui_->model)), std::u16string::npos) << std::string(block.begin(), block.end());
  // An empty version number would be found in any text, so the search above proves something only
  // together with this check.
  EXPECT_FALSE(local_setVersionNum(ui_->model).empty());
  Close();
}

}  // namespace
