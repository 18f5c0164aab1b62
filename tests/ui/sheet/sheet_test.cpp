// The document and printer sheets as an application opens them: the
// common property-sheet UI loaded by name, the driver's pages shown as one
// sheet, a user's change on a page, and what OK and Cancel store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/prndata.h"
#include "core/usrreg.h"
#include "tests/ui/entry/uitest.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"
#include "win/hostuser.h"

namespace {

enum class End { Ok, Cancel };

// What the script does on the sheet and what it saw there.
struct Script {
  End end = End::Ok;
  int clickOnFirstPage = 0;  // a control ID, 0 none
  bool ran = false;
  bool clicked = false;
  std::vector<std::u16string> pages;  // captions, in sheet order
};

bool IsSheet(HWND h) {
  WCHAR cls[64] = {};
  GetClassNameW(h, cls, 64);
  return std::u16string(cls) == u"HostPropertySheet";
}

void CALLBACK RunSheet(HWND h, void *ctx) {
  auto *s = static_cast<Script *>(ctx);
  if (!IsSheet(h)) return;  // any other modal window ends as cancelled
  s->ran = true;
  // Every page once, as a user leafing through the tabs.
  for (WPARAM i = 0; SendMessageW(h, PSM_SETCURSEL, i, 0); ++i) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
    WCHAR caption[128] = {};
    if (page) GetWindowTextW(page, caption, 128);
    s->pages.push_back(caption);
  }
  if (s->clickOnFirstPage && SendMessageW(h, PSM_SETCURSEL, 0, 0)) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
    s->clicked = page && HostUserClick(GetDlgItem(page, s->clickOnFirstPage));
  }
  SendMessageW(h, PSM_PRESSBUTTON, s->end == End::Ok ? PSBTN_OK : PSBTN_CANCEL, 0);
}

constexpr WORD kOrientation = 7;
constexpr int kLandscapeRadio = 3837;

class SheetTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    InitCommonControls();
    MakePrinterId();
    if (HasFatalFailure()) return;
    windows_ = HostUserWindowCount();
  }
  void TearDown() override {
    HostUserSetDialogScript(nullptr, nullptr);
    // Whatever the sheet made is gone with it.
    EXPECT_EQ(HostUserWindowCount(), windows_);
    UiTest::TearDown();
  }
  LONG OpenDocumentSheet(Script *s, std::vector<BYTE> *out, DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER) {
    HostUserSetDialogScript(RunSheet, s);
    return DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                 reinterpret_cast<PDEVMODEW>(out->data()), nullptr, mode);
  }
  // The sheet's end keeps its committed settings as favourite 2; -1 none.
  LONG Favourite2Orientation() {
    UiLParam *root = FillUiLParam(printer_, nullptr, DM_COPY);
    EXPECT_NE(root, nullptr);
    if (!root) return -1;
    std::vector<BYTE> fav(VRD_FULL_SIZE, 0);
    LONG v = LoadCurrentUserUserSel(printer_, root->current.devmode, root->current.printerData, 2, fav.data(),
                                    nullptr, 0, nullptr, 0, nullptr, 30)
                 ? Get(fav.data(), kOrientation)
                 : -1;
    destroyUiLParam(root);
    return v;
  }
  DWORD windows_ = 0;
};

TEST_F(SheetTest, DocumentSheetShowsItsPagesAndOkStoresTheChange) {
  ASSERT_EQ(Get(PrinterDevmode().data(), kOrientation), DMORIENT_PORTRAIT);
  Script s;
  s.clickOnFirstPage = kLandscapeRadio;
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
  EXPECT_EQ(OpenDocumentSheet(&s, &out), IDOK);
  ASSERT_TRUE(s.ran);
  EXPECT_EQ(s.pages.size(), size_t(UI_TABS_DOC));
  ASSERT_FALSE(s.pages.empty());
  EXPECT_EQ(s.pages[0], u"Paper");
  EXPECT_TRUE(s.clicked);
  EXPECT_EQ(Get(out.data(), kOrientation), DMORIENT_LANDSCAPE);
  // The document's non-device data went to a document-property file.
  WCHAR path[MAX_PATH];
  uiGetDocPropPath(out.data(), path);
  EXPECT_NE(path[0], 0);
  EXPECT_EQ(Favourite2Orientation(), DMORIENT_LANDSCAPE);
}

TEST_F(SheetTest, CancelStoresNothing) {
  Script s;
  s.end = End::Cancel;
  s.clickOnFirstPage = kLandscapeRadio;
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0xCD);
  const std::vector<BYTE> before = out;
  EXPECT_EQ(OpenDocumentSheet(&s, &out), IDCANCEL);
  EXPECT_TRUE(s.clicked);
  EXPECT_EQ(out, before);
  EXPECT_NE(Favourite2Orientation(), DMORIENT_LANDSCAPE);
  // A sheet opened again starts from the printer's settings, not the dropped change.
  Script again;
  std::vector<BYTE> out2(VRD_DEVMODE_SIZE, 0);
  EXPECT_EQ(OpenDocumentSheet(&again, &out2), IDOK);
  EXPECT_EQ(Get(out2.data(), kOrientation), DMORIENT_PORTRAIT);
}

TEST_F(SheetTest, AdvancedDocumentPropertiesOpenTheSameSheet) {
  struct Case {
    End end;
    LONG result;
    LONG orientation;
  } cases[] = {{End::Ok, 1, DMORIENT_LANDSCAPE}, {End::Cancel, 0, 0}};
  for (const Case &c : cases) {
    Script s;
    s.end = c.end;
    s.clickOnFirstPage = kLandscapeRadio;
    HostUserSetDialogScript(RunSheet, &s);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    EXPECT_EQ(DrvAdvancedDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                            reinterpret_cast<PDEVMODEW>(out.data()), nullptr),
              c.result);
    EXPECT_TRUE(s.clicked);
    EXPECT_EQ(reinterpret_cast<DEVMODEW *>(out.data())->dmOrientation, c.orientation);
  }
}

TEST_F(SheetTest, TheDeliverableInTheDriverFolderOpensItsSheet) {
  // The DLL as the spooler loads it, with its own copy of everything.
  HMODULE dll = LoadLibraryW((std::u16string(uitest::kDriverDir) + u"orvuui.dll").c_str());
  ASSERT_NE(dll, nullptr);
  auto fn = reinterpret_cast<decltype(&DrvDocumentProperties)>(GetProcAddress(dll, "DrvDocumentProperties"));
  ASSERT_NE(fn, nullptr);
  ASSERT_NE(fn, &DrvDocumentProperties);
  Script s;
  s.clickOnFirstPage = kLandscapeRadio;
  HostUserSetDialogScript(RunSheet, &s);
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
  EXPECT_EQ(fn(nullptr, printer_, const_cast<LPWSTR>(u"C550"), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
               DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(s.pages.size(), size_t(UI_TABS_DOC));
  EXPECT_TRUE(s.clicked);
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(out.data())->dmOrientation, DMORIENT_LANDSCAPE);
  FreeLibrary(dll);
}

TEST_F(SheetTest, PrinterSheetShowsItsPagesAndOkWritesThePrinterDataOnlyForAUserWhoMay) {
  DWORD total = 0;
  LPBYTE stored = nullptr;
  struct Case {
    const char16_t *user;
    BOOL admin;
    bool written;
  };
  for (Case c : {Case{u"user", FALSE, false}, Case{u"admin", TRUE, true}}) {
    SCOPED_TRACE(std::string(c.admin ? "admin" : "user"));
    HostSetUser(c.user, c.admin);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &h, c.admin ? &all : nullptr));
    Script s;
    HostUserSetDialogScript(RunSheet, &s);
    EXPECT_TRUE(PrinterProperties(nullptr, h));
    EXPECT_TRUE(s.ran);
    EXPECT_EQ(s.pages.size(), size_t(UI_TABS_PRN));
    bool found = kvGetPrinterDataFromRegistry(h, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0) && stored;
    EXPECT_EQ(found, c.written);
    if (found) {
      EXPECT_GE(total, DWORD(DDM_PRINTERDATA_SIZE));
    }
    if (stored) GlobalFree(stored);
    stored = nullptr;
    ClosePrinter(h);
  }

  Script cancel;
  cancel.end = End::Cancel;
  HostUserSetDialogScript(RunSheet, &cancel);
  EXPECT_FALSE(PrinterProperties(nullptr, printer_));
  EXPECT_TRUE(cancel.ran);
}

}  // namespace
