// Paper services over the sample model: zoom percentages and the
// resolution that follows the colour depth.
#include <gtest/gtest.h>

#include "tests/support/pagetest.h"
#include "ui/fw/uifw.h"

namespace {

// Provides a message context for the paper services without opening a dialog, since these calls
// need only the model and the two settings buffers.
class FwPaperTest : public pagetest::SheetDataTest {
 protected:
  void SetUp() override {
    SheetDataTest::SetUp();
    if (HasFatalFailure()) return;
    ctx_.model = ui_->model;
    // The context points at the sheet's own buffers rather than at copies, so values that a test
    // sets are seen by the next call.
    ctx_.devmode = root_->current.devmode;
    ctx_.printerData = root_->current.printerData;
  }
  MsgInfo ctx_{};
};

TEST_F(FwPaperTest, ZoomOfThePaperItselfIsAHundred) {
  ASSERT_TRUE(SetDm(262, 267));
  // Starts at 0, so a call that answers 1 without writing a percentage fails.
  LONG pct = 0;
  ASSERT_EQ(uiCom_GetZoomScale(&ctx_, &pct), 1);
  EXPECT_EQ(pct, 100);
}

TEST_F(FwPaperTest, PosterOfTwoByTwoOnTheSamePaperDoublesIt) {
  LONG paper = Get(root_->current.devmode, 8);
  // The output paper is set to the document's own paper, so the first result is 100 and any later
  // change comes from the poster alone.
  ASSERT_TRUE(SetDm(262, DWORD(paper)));
  ASSERT_TRUE(SetDm(1281, 0));
  ASSERT_TRUE(SetDm(1283, 0));
  LONG pct = 0;
  ASSERT_EQ(uiCom_GetZoomScale(&ctx_, &pct), 1);
  EXPECT_EQ(pct, 100);
  ASSERT_TRUE(SetDm(321, 1));
  // Each byte holds 2, one for each direction. Twice the width and twice the height give 200, as
  // the percentage is linear and does not measure area.
  ASSERT_TRUE(SetDm(296, 0x0202));
  ASSERT_EQ(uiCom_GetZoomScale(&ctx_, &pct), 1);
  EXPECT_EQ(pct, 200);
}

TEST_F(FwPaperTest, ManualZoomIsTheStoredOne) {
  LONG paper = Get(root_->current.devmode, 8);
  ASSERT_TRUE(SetDm(262, DWORD(paper)));
  // With 1281 at 1 the stored 77 is returned, although equal papers give 100 while it is 0, as in
  // the test above.
  ASSERT_TRUE(SetDm(1281, 1));
  ASSERT_TRUE(SetDm(263, 77));
  LONG pct = 0;
  ASSERT_EQ(uiCom_GetZoomScale(&ctx_, &pct), 1);
  EXPECT_EQ(pct, 77);
}

TEST_F(FwPaperTest, PaperSizeUnitsFollowTheCapabilitiesAndTheDefaultUnit) {
  DWORD u[2] = {9, 9};
  ASSERT_EQ(uiCom_GetPaperSizeUnit(root_->ui, u), 1);
  // 0xC sets bits 2 and 3 of the second word, and 32 plus these gives 34 and 35. With both set,
  // both entries follow the default unit.
  root_->ui->fw->caps[1] = 0xC;  // bits 34 and 35
  root_->ui->fw->defUnit = 1;
  ASSERT_EQ(uiCom_GetPaperSizeUnit(root_->ui, u), 1);
  EXPECT_EQ(u[0], 1u);
  EXPECT_EQ(u[1], 1u);
  root_->ui->fw->defUnit = 0;
  uiCom_GetPaperSizeUnit(root_->ui, u);
  EXPECT_EQ(u[0], 0u);
}

// The status tells the failures apart: 10 for a sheet without a font list, 11 for a name that the
// list lacks, and 2 for a null name. A match gives 0.
TEST_F(FwPaperTest, SheetFontListIsSearchedByFaceName) {
  int st = -1;
  EXPECT_EQ(uiGetLogFontList(root_->ui, u"Arial", &st), nullptr);
  EXPECT_EQ(st, 10);
  LOGFONTW *fonts = static_cast<LOGFONTW *>(calloc(2, sizeof(LOGFONTW)));
  // The sizes are in bytes and include the terminator: "Courier New" has 11 characters, so 12
  // times 2 is 24.
  memcpy(fonts[0].lfFaceName, u"Courier New", 24);
  memcpy(fonts[1].lfFaceName, u"Arial", 12);
  root_->ui->fw->fonts = fonts;
  root_->ui->fw->fontCount = 2;
  EXPECT_EQ(uiGetLogFontList(root_->ui, u"Arial", &st), &fonts[1]);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(uiGetLogFontList(root_->ui, u"Times", &st), nullptr);
  EXPECT_EQ(st, 11);
  EXPECT_EQ(uiGetLogFontList(root_->ui, nullptr, &st), nullptr);
  EXPECT_EQ(st, 2);
}

TEST_F(FwPaperTest, WholeSettingsCheckOfAConsistentSheetQueuesNothing) {
  DWORD unit[2] = {0, 0};
  // Starts as a non-null address that is no queue, so the null check below proves that the call
  // wrote the pointer.
  UiConstQueue *q = reinterpret_cast<UiConstQueue *>(&unit);
  ASSERT_EQ(uiComAllConstCheckCreate(resource_get_hInstance(), printer_, root_->ui->model, root_->current.devmode,
                                     root_->current.printerData, 1, 3, TRUE, 711, unit, &q),
            1);
  EXPECT_EQ(q, nullptr);
  // A missing devmode is a failed check with answer 0, unlike a consistent sheet, which gives 1
  // and a null queue.
  EXPECT_EQ(uiComAllConstCheckCreate(resource_get_hInstance(), printer_, root_->ui->model, nullptr,
                                     root_->current.printerData, 1, 3, TRUE, 711, unit, &q),
            0);
  DWORD status = 9;
  EXPECT_EQ(uiComAllConstCheckStrGet(nullptr, 0, &status), nullptr);
  EXPECT_EQ(status, 0u);
  UiConstQueue one{};
  one.text[0] = const_cast<LPWSTR>(u"a");
  EXPECT_EQ(uiComAllConstCheckStrGet(&one, 0, &status), one.text[0]);
  // The status is 1 for a queue that exists, even where the index holds no text; a null queue
  // gives 0.
  EXPECT_EQ(uiComAllConstCheckStrGet(&one, 2, &status), nullptr);
  EXPECT_EQ(status, 1u);
}

// Replaces the screen font enumeration with two TrueType fonts (type 4) and one raster font (type
// 1). It stops as soon as the callback answers 0, as the Windows enumeration does.
int ThreeFonts(UI_FONTENUMPROC proc, void *ctx) {
  LOGFONTW lf{};
  memcpy(lf.lfFaceName, u"Arial", 12);
  if (!proc(&lf, 4, ctx)) return 0;
  memcpy(lf.lfFaceName, u"System", 14);
  if (!proc(&lf, 1, ctx)) return 0;  // a raster font is left out
  memcpy(lf.lfFaceName, u"Times New Roman", 32);
  // Set for the last font only, so the test can see that each entry keeps its own LOGFONT.
  lf.lfWeight = 700;
  return proc(&lf, 4, ctx);
}

TEST_F(FwPaperTest, StampFontsAreTheTrueTypeFamiliesAndTheModelsDeviceFonts) {
  // The host's own enumeration: whatever families the machine installs.
  UiStampFontInfo *host = uiCom_GetStampFontInfo(root_->ui->model);
  // Only the pointer is checked, because the installed families differ between machines.
  ASSERT_NE(host, nullptr);
  uiCom_FreeStampFontInfo(host);
  uiCom_SetScreenFontEnumerator(ThreeFonts);
  UiStampFontInfo *info = uiCom_GetStampFontInfo(root_->ui->model);
  // Null brings the host's enumeration back. It is done before the checks, so that a failing one
  // cannot leave the replacement in place for later tests.
  uiCom_SetScreenFontEnumerator(nullptr);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->ttCount, 2);
  EXPECT_EQ(std::u16string(info->tt->name), u"Arial");
  EXPECT_EQ(std::u16string(info->tt->next->name), u"Times New Roman");
  EXPECT_EQ(info->tt->next->logFont->lfWeight, 700);
  // Neighbouring device fonts must differ. The loop starts at 1, so a list of none or one is
  // skipped.
  for (WORD i = 1; i < info->devCount; ++i)
    EXPECT_NE(std::u16string(info->dev[i]), std::u16string(info->dev[i - 1]));
  uiCom_FreeStampFontInfo(info);
}

}  // namespace
