// The sheet's initialisation as the common UI sees it: the pages it is
// asked to add, the root data it keeps, a page it refuses, the header and
// the end of the sheet.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/uitest.h"
#include "ui/fw/uifw.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"

namespace {

// Stands for the common UI's sheet: takes pages until the refused one.
struct FakeSheet {
  std::vector<HPROPSHEETPAGE> pages;
  size_t refuse = 0;  // 1-based page that is refused, 0 none
  ~FakeSheet() {
    for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
  }
};
FakeSheet *g_sheet = nullptr;

LONG_PTR CALLBACK FakeCps(HANDLE h, UINT fn, LPARAM l1, LPARAM) {
  if (h != g_sheet || fn != CPSFUNC_ADD_HPROPSHEETPAGE) return 0;
  if (g_sheet->pages.size() + 1 == g_sheet->refuse) return 0;
  g_sheet->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(l1));
  return static_cast<LONG_PTR>(g_sheet->pages.size());
}

class SheetInitTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_sheet = &sheet_;
    info_.cbSize = sizeof info_;
    info_.hComPropSheet = &sheet_;
    info_.pfnComPropSheet = FakeCps;
    doc_.hPrinter = printer_;
    doc_.pszPrinterName = const_cast<LPWSTR>(u"C550");
    doc_.fMode = DM_COPY;
    info_.lParamInit = reinterpret_cast<LPARAM>(&doc_);
  }
  void TearDown() override {
    g_sheet = nullptr;
    UiTest::TearDown();
  }
  LONG Doc(WORD reason, LPARAM lParam = 0) {
    info_.Reason = reason;
    return DrvDocumentPropertySheets(&info_, lParam);
  }
  FakeSheet sheet_;
  PROPSHEETUI_INFO info_{};
  DOCUMENTPROPERTYHEADER doc_{};
};

TEST_F(SheetInitTest, DocumentSheetAddsEveryPageAndKeepsItsRootDataUntilDestroy) {
  info_.Result = 99;
  ASSERT_EQ(Doc(PROPSHEETUI_REASON_INIT), 1);
  ASSERT_EQ(sheet_.pages.size(), size_t(UI_TABS_DOC));
  auto *root = reinterpret_cast<UiLParam *>(info_.UserData);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(info_.Result, 0u);
  UiData *ui = root->ui;
  EXPECT_EQ(ui->sheetKind, UI_SHEET_DOCUMENT);
  EXPECT_EQ(ui->mayChange, 1u);
  EXPECT_NE(ui->doc, nullptr);
  EXPECT_NE(ui->favouriteWork, nullptr);
  // The values the common UI gave back, in order; the first one goes with OK.
  ASSERT_EQ(ui->pageCount, DWORD(UI_TABS_DOC));
  for (DWORD i = 0; i < ui->pageCount; ++i) EXPECT_EQ(ui->pages[i], LONG_PTR(i + 1));

  PROPSHEETUI_INFO_HEADER hdr{};
  EXPECT_EQ(Doc(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&hdr)), 1);
  EXPECT_EQ(hdr.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
  EXPECT_EQ(hdr.IconID, 64082u);
  EXPECT_EQ(std::u16string(hdr.pTitle), u"C550");
  EXPECT_EQ(Doc(9), -1);
  EXPECT_EQ(Doc(PROPSHEETUI_REASON_DESTROY), 1);
  EXPECT_EQ(info_.UserData, 0u);
}

TEST_F(SheetInitTest, APageTheSheetRefusesFailsTheInitialisation) {
  sheet_.refuse = 2;
  EXPECT_EQ(Doc(PROPSHEETUI_REASON_INIT), -1);
  EXPECT_EQ(info_.UserData, 0u);
  // The page taken before stays the sheet's; the refused one was not leaked
  // (the sanitizer build checks that).
  EXPECT_EQ(sheet_.pages.size(), 1u);
}

TEST_F(SheetInitTest, PrinterSheetKindAndPermission) {
  struct Case {
    DWORD flags;
    DWORD mayChange;
  } cases[] = {{0, 1}, {DPS_NOPERMISSION, 0}};
  for (const Case &c : cases) {
    FakeSheet sheet;
    g_sheet = &sheet;
    DEVICEPROPERTYHEADER h{};
    h.cbSize = 12;
    h.hPrinter = printer_;
    h.Flags = static_cast<WORD>(c.flags);
    PROPSHEETUI_INFO info{};
    info.hComPropSheet = &sheet;
    info.pfnComPropSheet = FakeCps;
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    info.Reason = PROPSHEETUI_REASON_INIT;
    ASSERT_EQ(DrvDevicePropertySheets(&info, 0), 1);
    EXPECT_EQ(sheet.pages.size(), size_t(UI_TABS_PRN));
    auto *root = reinterpret_cast<UiLParam *>(info.UserData);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ui->sheetKind, UI_SHEET_PRINTER);
    EXPECT_EQ(root->ui->mayChange, c.mayChange);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  }
  g_sheet = &sheet_;
}

}  // namespace
