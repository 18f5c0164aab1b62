// The document and printer sheets as an application opens them: the
// common property-sheet UI loaded by name, the driver's pages shown as one
// sheet, a user's change on a page, and what OK and Cancel store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pjlsim.h"

#include "core/prndata.h"
#include "core/ttsub.h"
#include "core/usrreg.h"
#include "tests/support/docmonitor.h"
#include "tests/ui/uitest.h"
#include "ddm_access.h"
#include "ui/fw/uifw.h"
#include "ui/pages/pages2.h"
#include "ui/traydisp.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"
#include "win/hostshell.h"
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
  // The sample printer as an administrator opens it, with every right; null when it cannot be.
  static HANDLE OpenAsAdmin() {
    HostSetUser(u"admin", TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    return OpenPrinterW(const_cast<LPWSTR>(u"C550"), &h, &all) ? h : nullptr;
  }
  void TourPrinterSheet(const std::vector<struct PrnCase> &cases, const std::vector<struct Visit> &dimmed);
  // The driver installed again with one more of its files (copied from
  // `dir` as `file`, listed as `dependent`) and the monitor named, if any.
  void ReinstallWith(const char *dir, const char *file, const char16_t *dependent, const char16_t *monitor) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy_file(fs::path(dir) / file, stage_ / file, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::u16string deps = u"ORVUC55L.DDD|ORVUC5R.DLL|ORVUZJ.DLL|orvujdm.dll|orvures.zrs|";
    deps += dependent;
    deps += u"||";
    std::replace(deps.begin(), deps.end(), u'|', u'\0');
    const std::string stage = stage_.string();
    HOST_DRIVER_W d{};
    d.pName = sampleprinter::kDriver;
    d.sourceDir = stage.c_str();
    d.pDataFile = u"ORVUC550.DDD";
    d.pConfigFile = u"orvuui.dll";
    d.pDependentFiles = deps.c_str();
    d.pMonitorName = monitor;
    ASSERT_TRUE(HostInstallDriver(&d)) << GetLastError();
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

// The layout picture's small icons explain themselves in tool tips that
// follow the settings: the orientation icon's text names the orientation.
struct TipScript {
  std::u16string before, after, collation;
  int tools = 0;
};

std::u16string TipText(HWND tips, HWND page, UINT_PTR id) {
  WCHAR buf[256] = {};
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = page;
  ti.uId = id;
  ti.lpszText = buf;
  SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
  return buf;
}

void CALLBACK ReadLayoutTips(HWND h, void *ctx) {
  auto *s = static_cast<TipScript *>(ctx);
  if (!IsSheet(h) || !SendMessageW(h, PSM_SETCURSEL, 0, 0)) return;
  HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
  UiData *ui = page ? uiGetUiData(page) : nullptr;
  HWND tips = ui && ui->fw ? ui->fw->toolTipRoot : nullptr;
  if (tips) {
    s->tools = int(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
    s->before = TipText(tips, page, 7000);
    s->collation = TipText(tips, page, 7001);
    HostUserClick(GetDlgItem(page, kLandscapeRadio));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    s->after = TipText(tips, page, 7000);
  }
  SendMessageW(h, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

TEST_F(SheetTest, LayoutIconsHaveToolTipsThatFollowTheSettings) {
  TipScript s;
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
  HostUserSetDialogScript(ReadLayoutTips, &s);
  DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"C550"), reinterpret_cast<PDEVMODEW>(out.data()),
                        nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_GE(s.tools, 6);  // the six layout icons, besides the trays
  EXPECT_NE(s.before.find(u"Portrait"), std::u16string::npos) << std::string(s.before.begin(), s.before.end());
  EXPECT_NE(s.after.find(u"Landscape"), std::u16string::npos) << std::string(s.after.begin(), s.after.end());
  EXPECT_FALSE(s.collation.empty());
}

// A paper-source line draws the tray's paper with an orientation icon,
// and none when the tray reports no size (code 273).
struct TrayScript {
  int iconPixels = -1, iconPixelsNoSize = -1;
  bool found = false;
};

int DrawTrayLine(HWND page, HWND combo, int item) {
  RECT cr{};
  GetClientRect(combo, &cr);
  const LONG w = cr.right - cr.left, h = 26;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  SelectObject(dc, bmp);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_COMBOBOX;
  dis.CtlID = 1016;
  dis.itemID = UINT(item);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hwndItem = combo;
  dis.hDC = dc;
  dis.rcItem = {0, 0, w, h};
  dis.itemData = ULONG_PTR(SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0));
  SendMessageW(page, WM_DRAWITEM, 1016, reinterpret_cast<LPARAM>(&dis));
  int n = 0;  // the orientation icon's frame colour
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) n += GetPixel(dc, x, y) == RGB(64, 64, 64);
  DeleteDC(dc);
  DeleteObject(bmp);
  return n;
}

void CALLBACK DrawTrayLines(HWND h, void *ctx) {
  auto *s = static_cast<TrayScript *>(ctx);
  if (!IsSheet(h) || !SendMessageW(h, PSM_SETCURSEL, 1, 0)) return;
  HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND combo = GetDlgItem(page, 1016);
  const UiIdTbl *row = uiSameIdTbl(page, 2, 1016);
  SELECT_ITEM_INFO *si = row ? uiGetNowSelInfo(page, row) : nullptr;
  BYTE *dm = nullptr, *pd = nullptr;
  if (!combo || !si || !uiGetDdmPrtDataByHDlg(page, &dm, &pd)) return;
  for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)) && !s->found; ++i) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    SELECT_ITEM_DATA *d = cdmGetSelectItemDevDataByItemName(si, text);
    WORD size = 0, orient = 0, type = 0, vt = 0;
    DWORD bytes = 0;
    ULONG_PTR code = 0;
    if (!d || !uiAdcDsp_GetTraySettingFuncId(WORD(d->value), &size, &orient, &type) ||
        ddm_GetValue(size, dm, pd, &vt, &bytes, &code) != DMA_OK || WORD(code) == 273)
      continue;
    s->found = true;
    s->iconPixels = DrawTrayLine(page, combo, i);
    WORD none = 273;
    if (ddm_SetValue(size, dm, pd, vt, bytes, &none) == DMA_OK) s->iconPixelsNoSize = DrawTrayLine(page, combo, i);
  }
  SendMessageW(h, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

TEST_F(SheetTest, PaperSourceLinesShowTheTraysPaper) {
  TrayScript s;
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
  HostUserSetDialogScript(DrawTrayLines, &s);
  DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"C550"), reinterpret_cast<PDEVMODEW>(out.data()),
                        nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  ASSERT_TRUE(s.found) << "no paper source of the sample has a tray with its paper settings";
  EXPECT_GT(s.iconPixels, 0);
  EXPECT_EQ(s.iconPixelsNoSize, 0);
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

// ---- the tour ---------------------------------------------------------------------------------
//
// Each sheet as an application opens it, through the spooler's
// DocumentPropertiesW and PrinterPropertiesW over the shipped resource file
// and the sample printer: a user's actions on its pages and in the windows
// its buttons open, then OK, and what the stored settings hold.

namespace {

enum class Do { Click, Select, Choose, Type, Up, Down, Shows, Is, ItemState, Dimmed, Hidden, Live, Checked, Cells, Edge, Lacks, Column, Drawn };

struct Act {
  const char16_t *page;  // caption of the sheet's page; null in a dialog
  int control;
  Do what;
  int index = 0;                  // Select
  // Type; Choose: the line (a list box's: the line it begins); Shows: what the control's text begins with;
  // Is: the whole text; Edge: the side a margin icon marks (u"l", u"r", u"t", u"b"; u"" none);
  // Lacks: the start of a line a list box does not offer
  const char16_t *text = nullptr;
  int want = 0;  // ItemState: the constraint action shown for choice `index`; Checked: 1 or 0;
                 // Cells: how many of the balance picture's cells of density `index` are coloured;
                 // Column: where a list box's line `index` shows its second column, in dialog units;
                 // Drawn: 1 when a picture shows anything on its pixel row `index`, 0 when it is bare
};

// Whether a picture control shows anything but its background on one row.
int DrawnOnRow(HWND picture, int y) {
  UpdateWindow(picture);
  RECT client{};
  GetClientRect(picture, &client);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, HostUserWindowBitmap(picture));
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  int drawn = 0;
  for (LONG x = 0; x < client.right && !drawn; ++x) drawn = GetPixel(dc, x, y) != ground;
  SelectObject(dc, old);
  DeleteDC(dc);
  return drawn;
}

// Where a list box's line shows the text after its tab, in dialog units
// from the line's text start, as it was drawn; -1 when nothing shows there.
int SecondColumn(HWND list, int line) {
  WCHAR text[256] = {};
  if (SendMessageW(list, LB_GETTEXT, WPARAM(line), reinterpret_cast<LPARAM>(text)) <= 0) return -1;
  const std::u16string t(text);
  const size_t tab = t.find(u'\t');
  if (tab == std::u16string::npos) return -1;
  // The host draws lines inside a two-pixel border, their text two more in.
  const LONG height = LONG(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  const LONG top = 2 + (line - LONG(SendMessageW(list, LB_GETTOPINDEX, 0, 0))) * height, left = 4;
  RECT client{};
  GetClientRect(list, &client);
  UpdateWindow(list);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  SIZE name{};
  GetTextExtentPoint32W(dc, t.c_str(), int(tab), &name);
  SelectObject(dc, font);
  HGDIOBJ old = SelectObject(dc, HostUserWindowBitmap(list));
  const COLORREF ground = GetPixel(dc, 2, top);
  int found = -1;
  for (LONG x = left + name.cx + 1; x < client.right - 2 && found < 0; ++x)
    for (LONG y = top; y < top + height && found < 0; ++y)
      if (GetPixel(dc, x, y) != ground) found = int((x - left) * 4 / LOWORD(GetDialogBaseUnits()));
  SelectObject(dc, old);
  DeleteDC(dc);
  return found;
}

// The balance picture's coloured cells of one density, as it was drawn.
int ColouredCells(HWND page, HWND picture, int density) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, HostUserWindowBitmap(picture));
  int n = 0;
  for (DWORD id : iRangeToBitmapID[density]) {
    RECT r{};
    if (!GetWindowRect(GetDlgItem(page, int(id)), &r)) return -1;
    MapWindowPoints(nullptr, picture, reinterpret_cast<POINT *>(&r), 2);
    n += GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2) != RGB(255, 255, 255);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return n;
}

// The side of the sheet that a margin icon marks as it shows on screen
// (its dark blue bar): "l", "r", "t", "b"; "" no mark; "?" no icon at all.
std::u16string MarkedEdge(HWND icon) {
  if (!SendMessageW(icon, STM_GETICON, 0, 0)) return u"?";
  HBITMAP shot = HostUserCaptureWindow(icon);
  if (!shot) return u"?";
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  int x0 = 32, y0 = 32, x1 = -1, y1 = -1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (GetPixel(dc, x, y) == RGB(0, 0, 160)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  if (x1 < 0) return u"";
  if (x1 - x0 < y1 - y0) return x0 < 16 ? u"l" : u"r";
  return y0 < 16 ? u"t" : u"b";
}

// The constraint action a list control shows for one of its choices.
int ItemAction(HWND window, int control, int index) {
  DWORD number = UI_NODLG;
  SendMessageW(window, UIM_GETDLGNO, 0, reinterpret_cast<LPARAM>(&number));
  const UiIdTbl *row = number != UI_NODLG ? uiSameIdTbl(window, number, DWORD(control)) : nullptr;
  WORD action = 0xFFFF;
  if (!row || !uiTabGetItemConstAction(window, uiTab_GetNowFuncID(window, row), index, &action, nullptr)) return -1;
  return action;
}

// A window the tour meets, in the order the windows open.
struct Visit {
  const char16_t *caption;  // the window's, or the sheet's first page
  std::vector<Act> acts;
  End end = End::Ok;
  int button = 0;  // a dialog's own OK or Cancel; 0: 1092 or 1091
};

struct Tour {
  std::vector<Visit> visits;
  size_t next = 0;
  std::vector<std::string> faults;  // what a user could not do
  std::vector<std::u16string> boxes;  // the message boxes shown, answered with their default
};

int CALLBACK RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, void *ctx) {
  auto *t = static_cast<Tour *>(ctx);
  // What the sheet says as it opens (a printer set up wrongly) is not the tour's.
  if (t->next) t->boxes.push_back(text ? text : u"");
  // The box's default button answers, as the host answers without a script.
  HostUserSetMessageBoxScript(nullptr, nullptr);
  int answer = MessageBoxW(owner, text, caption, type);
  HostUserSetMessageBoxScript(RecordBox, ctx);
  return answer;
}

std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

HWND PageOf(HWND sheet, const char16_t *caption) {
  // A user stays on the page shown: leaving it checks what was typed there.
  if (HWND shown = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))) {
    WCHAR text[128] = {};
    GetWindowTextW(shown, text, 128);
    if (std::u16string(text) == caption) return shown;
  }
  for (WPARAM i = 0; SendMessageW(sheet, PSM_SETCURSEL, i, 0); ++i) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    WCHAR text[128] = {};
    if (page) GetWindowTextW(page, text, 128);
    if (std::u16string(text) == caption) return page;
  }
  return nullptr;
}

std::u16string CaptionOf(HWND h) {
  WCHAR text[128] = {};
  // A sheet by the page it opens at.
  if (IsSheet(h)) h = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
  if (h) GetWindowTextW(h, text, 128);
  return text;
}

void CALLBACK RunTour(HWND h, void *ctx) {
  auto *t = static_cast<Tour *>(ctx);
  const std::u16string caption = CaptionOf(h);
  if (t->next >= t->visits.size()) {
    t->faults.push_back("unexpected window " + Narrow(caption));
    return;  // ends as cancelled
  }
  const Visit &v = t->visits[t->next++];
  if (caption != v.caption) t->faults.push_back("met " + Narrow(caption) + " for " + Narrow(v.caption));
  for (const Act &a : v.acts) {
    HWND where = a.page ? PageOf(h, a.page) : h;
    HWND c = where ? GetDlgItem(where, a.control) : nullptr;
    bool done = false;
    if (c) {
      switch (a.what) {
        case Do::Click: done = HostUserClick(c); break;
        case Do::Select: done = HostUserSelect(c, a.index); break;
        case Do::Choose: {  // a combo box's line by its text, a list box's by its start
          WCHAR cls[32] = {};
          GetClassNameW(c, cls, 32);
          std::u16string name(cls);
          for (char16_t &ch : name) ch = ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
          const bool list = name == u"LISTBOX";
          LRESULT at = SendMessageW(c, list ? LB_FINDSTRING : CB_FINDSTRINGEXACT, WPARAM(-1),
                                    reinterpret_cast<LPARAM>(a.text));
          done = at >= 0 && HostUserSelect(c, int(at));
          break;
        }
        case Do::Type: {  // into the control, over its whole text
          SetFocus(c);
          WCHAR cls[32] = {};
          GetClassNameW(c, cls, 32);
          // A combo box's field typed over: the text selected first is replaced.
          if (std::u16string(cls) == u"ComboBox" || std::u16string(cls) == u"COMBOBOX")
            SetWindowTextW(c, u"");
          else
            SendMessageW(c, EM_SETSEL, 0, -1);
          done = HostUserType(c, a.text);
          break;
        }
        case Do::Shows:
        case Do::Is: {
          WCHAR text[256] = {};
          GetWindowTextW(c, text, 256);
          done = a.what == Do::Is ? std::u16string(text) == a.text : std::u16string(text).rfind(a.text, 0) == 0;
          if (!done) t->faults.push_back("control " + std::to_string(a.control) + " shows " + Narrow(text));
          break;
        }
        case Do::Up:
        case Do::Down: done = HostUserScroll(c, a.what == Do::Up ? SB_LINEUP : SB_LINEDOWN, 0); break;
        case Do::Cells: {
          int n = ColouredCells(where, c, a.index);
          done = n == a.want;
          if (!done)
            t->faults.push_back("density " + std::to_string(a.index) + " shows " + std::to_string(n) + " cells");
          break;
        }
        case Do::Edge: {
          const std::u16string edge = MarkedEdge(c);
          done = edge == a.text;
          if (!done) t->faults.push_back("icon " + std::to_string(a.control) + " marks \"" + Narrow(edge) + "\"");
          break;
        }
        case Do::Column: {
          const int at = SecondColumn(c, a.index);
          done = at == a.want;
          if (!done)
            t->faults.push_back("line " + std::to_string(a.index) + " of " + std::to_string(a.control) +
                                " shows its second column at " + std::to_string(at));
          break;
        }
        case Do::Drawn: {
          const int drawn = DrawnOnRow(c, a.index);
          done = drawn == a.want;
          if (!done)
            t->faults.push_back("picture " + std::to_string(a.control) + (drawn ? " shows" : " lacks") +
                                " a drawing on row " + std::to_string(a.index));
          break;
        }
        case Do::Lacks: done = SendMessageW(c, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(a.text)) < 0; break;
        case Do::Dimmed: done = !IsWindowEnabled(c); break;
        case Do::Hidden: done = !(GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE); break;
        case Do::Live: done = (GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(c); break;
        case Do::Checked: done = SendMessageW(c, BM_GETCHECK, 0, 0) == (a.want ? BST_CHECKED : BST_UNCHECKED); break;
        case Do::ItemState: {
          int action = ItemAction(where, a.control, a.index);
          done = action == a.want;
          if (!done)
            t->faults.push_back("control " + std::to_string(a.control) + " choice " + std::to_string(a.index) +
                                " shows action " + std::to_string(action));
          break;
        }
      }
    }
    // What the action posted is handled before the user's next one, as a message loop would.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    if (!done) {
      const LONG_PTR style = c ? GetWindowLongPtrW(c, GWL_STYLE) : 0;
      const char *why = !c ? "missing" : (style & WS_DISABLED) ? "disabled" : !(style & WS_VISIBLE) ? "hidden" : "refused";
      t->faults.push_back("control " + std::to_string(a.control) + " in " + Narrow(caption) + " " + why +
                          " at step " + std::to_string(&a - v.acts.data() + 1));
    }
  }
  if (IsSheet(h)) {
    SendMessageW(h, PSM_PRESSBUTTON, v.end == End::Ok ? PSBTN_OK : PSBTN_CANCEL, 0);
  } else if (HWND b = GetDlgItem(h, v.button ? v.button : v.end == End::Ok ? 1092 : 1091)) {
    if (!HostUserClick(b)) t->faults.push_back("closing " + Narrow(caption));
  } else {
    t->faults.push_back(Narrow(caption) + " has no button to close it");
  }
}

constexpr WORD kZoom = 0x0107, kPaperSize = 0x0008, kCopies = 0x000C, kDuplex = 0x0010, kCollate = 0x0012, kNup = 0x0127,
               kPrintQuality = 0x0014, kYResolution = 0x0015,
               kColourMode = 0x010E, kTray = 0x0109, kBlackOverprint = 0x0509, kRawSpool = 0x0536,
               kSkipBlank = 0x0528, kReduceToBinding = 0x0503, kAdjustByObject = 0x0522, kTrueTypeMode = 0x0124, kTrueTypeOption = 0x0011,
               kManualPaperType = 0x0184, kTrayUnit = 0x1001, kAccounting = 0x142B, kPageOrder = 0x0108,
               kOwnMargins = 0x0183, kAutoPaperType = 0x01C5, kHeaderLimit = 0x1412, kNameType = 0x1407,
               kOwnerName = 0x1401, kColourProtect = 0x1442, kPrompt = 0x142C, kNupFrame = 0x0539,
               kManualOrientation = 0x01B6, kOutputSize = 0x0106, kInterleave = 0x0521, kInterleavePrint = 0x01B9,
               kInterleaveTray = 0x0185,
               kObjectType = 0x0110, kLightAll = 0x0112, kLightGraphics = 0x0114, kChromaAll = 0x0116,
               kContrastAll = 0x011A, kMatching = 0x0125, kPreset = 0x0186, kIntent = 0x0017, kEnhancement = 0x0123,
               kAdjusted = 0x0111, kBalance = 0x0523, kBalanceColour = 0x0187, kCyanLow = 0x0188,
               kMagentaLow = 0x018B, kMagentaMid = 0x018C, kMagentaHigh = 0x018D, kBlackLow = 0x0191,
               kBlackMid = 0x0192, kBlackHigh = 0x0193, kAppZoomOn = 0x052C, kAppZoom = 0x000B,
               kTrueTypeBitmap = 0x0537, kDefaultFont = 0x0180, kDefaultFontSize = 0x0181, kBanner = 0x01CA,
               kSubstituteTray = 0x01C8, kImagePacking = 0x014A,
               kBindingEdge = 0x010B, kFrontMargin = 0x010C, kBackMargin = 0x010D, kBindingSide = 0x0145,
               kDocMonitor = 0x0529, kTray2Size = 0x1803, kTray2Orientation = 0x1812, kTray2Type = 0x1821,
               kTray3Size = 0x1802, kTray3Type = 0x1820, kUserType2Name = 0x1902, kAddress = 0x2011;

struct Check {
  WORD id;
  LONG want;
};

// The visits on the document sheet opened through the spooler, ended with
// OK; the settings it hands back.
std::vector<BYTE> TourDocumentSheet(HANDLE printer, const std::vector<Visit> &visits,
                                    std::vector<std::u16string> *boxes = nullptr) {
  Tour t;
  t.visits = visits;
  HostUserSetDialogScript(RunTour, &t);
  HostUserSetMessageBoxScript(RecordBox, &t);
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(u"C550"),
                                reinterpret_cast<PDEVMODEW>(out.data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  HostUserSetMessageBoxScript(nullptr, nullptr);
  EXPECT_EQ(t.next, t.visits.size());
  for (const std::string &f : t.faults) ADD_FAILURE() << f;
  if (boxes) *boxes = t.boxes;
  return out;
}

struct DocCase {
  const char *name;
  std::vector<Visit> visits;
  std::vector<Check> stored;
  std::vector<Check> raw = {};  // as stored, whether or not the other settings leave it in force
  std::vector<const char16_t *> boxes = {};  // when given: what each message box shown begins with
  DWORD fields = 0, fieldsSet = 0;  // public DEVMODE fields the sheet's OK marks: which of them set
};

// A setting as stored (raw) or as the print path reads it (in force).
LONG Value(const BYTE *dm, WORD id, bool raw) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  void *d = const_cast<BYTE *>(dm);
  if ((raw ? ddm_GetValue(id, d, nullptr, &type, &size, &cell) : CoreDDM_GetValue(id, d, nullptr, &type, &size, &cell)) !=
      0)
    return -9999;
  return type == DDM_TYPE_SHORT ? LONG(SHORT(cell)) : LONG(cell);
}

}  // namespace

TEST_F(SheetTest, TourOfTheDocumentSheet) {
  const DocCase cases[] = {
      {"paper page", {{u"Paper", {{u"Paper", kLandscapeRadio, Do::Click},
                                  {u"Paper", 1006, Do::Select, 1},
                                  {u"Paper", 1012, Do::Select, 1},
                                  {u"Paper", 1351, Do::Select, 1},
                                  {u"Paper", 1011, Do::Type, 0, u"5"}}}},
       {{kOrientation, DMORIENT_LANDSCAPE}, {kPaperSize, 1}, {kDuplex, 2}, {kNup, 2}, {kCopies, 5}},
       // The application reads the printer's one resolution, not 0 dpi.
       {{kPrintQuality, 600}, {kYResolution, 600}},
       {},
       DM_PRINTQUALITY | DM_YRESOLUTION,
       DM_PRINTQUALITY | DM_YRESOLUTION},
      // The favourites in the list's order: the base one, the last used
      // (what the case before stored with OK) and the model's draft.
      {"last used settings", {{u"Paper", {{u"Paper", 1013, Do::Select, 1}}}},
       {{kOrientation, DMORIENT_LANDSCAPE}, {kDuplex, 2}}},
      {"a favourite of the model", {{u"Paper", {{u"Paper", 1013, Do::Select, 2}}}}, {{kColourMode, 1}}},
      {"colour mode on the paper page", {{u"Paper", {{u"Paper", 1615, Do::Select, 1}}}}, {{kColourMode, 1}}},
      {"zoom", {{u"Paper", {{u"Paper", 1010, Do::Type, 0, u"150"}}}}, {{kZoom, 150}}},
      // Four pages per sheet take their own page orders, at once: the
      // two-page orders are greyed and no longer offered.
      {"page order of four pages per sheet",
       {{u"Paper", {{u"Paper", 1007, Do::ItemState, 0, nullptr, 0}, {u"Paper", 1007, Do::ItemState, 2, nullptr, 1},
                    {u"Paper", 1351, Do::Select, 2}, {u"Paper", 1007, Do::ItemState, 0, nullptr, 1},
                    {u"Paper", 1007, Do::ItemState, 2, nullptr, 0}, {u"Paper", 1007, Do::Select, 0}}}},
       {{kNup, 4}, {kPageOrder, 3}}},
      {"output page", {{u"Paper", {{u"Output", 1016, Do::Select, 2}, {u"Output", 1031, Do::Click}}}},
       {{kTray, 1}, {kCollate, 1}}},
      {"graphics page", {{u"Paper", {{u"Graphics", 1079, Do::Select, 1}, {u"Graphics", 1353, Do::Click}}}},
       {{kColourMode, 1}, {kBlackOverprint, 1}}},
      // The parameter list follows the matching mode: the driver's presets,
      // the system's rendering intents, nothing for the printer's own.
      // The help text below says what the chosen mode or parameter does.
      {"colour matching preset and image enhancement",
       {{u"Paper", {{u"Graphics", 1086, Do::Is, 0, u"For documents of text, graphics and pictures."},
                    {u"Graphics", 1224, Do::Select, 1}, {u"Graphics", 1086, Do::Is, 0, u"Smooth tones for photographs."},
                    {u"Graphics", 1225, Do::Select, 2}}}},
       {{kPreset, 1}, {kEnhancement, 2}}},
      {"colour matching by the system",
       {{u"Paper", {{u"Graphics", 1093, Do::Choose, 0, u"System (ICM)"}, {u"Graphics", 1224, Do::Select, 0},
                    {u"Graphics", 1086, Do::Is, 0, u"The system keeps the colours vivid."}}}},
       {{kMatching, 3}, {kIntent, 1}}},
      {"colour matching by the printer",
       {{u"Paper", {{u"Graphics", 1093, Do::Choose, 0, u"Printer"}, {u"Graphics", 1086, Do::Shows, 0, u"The printer matches"}}}},
       {{kMatching, 1}}},
      // The application's zoom switched off: no public scale.
      {"detail page", {{u"Paper", {{u"Detail", 3290, Do::Click}, {u"Detail", 1044, Do::Click}}}},
       {{kRawSpool, 1}, {kSkipBlank, 1}},
       {},
       {},
       DM_SCALE,
       0},
      // The application's zoom, its label and range show only while its
      // switch (the list's first line) is the chosen setting, greyed until
      // it is on; the sheet's OK hands it on as the public scale.
      {"application zoom",
       {{u"Paper", {{u"Detail", 1010, Do::Dimmed}, {u"Detail", 3305, Do::Dimmed}, {u"Detail", 1185, Do::Dimmed},
                    {u"Detail", 3300, Do::Select, 0}, {u"Detail", 3303, Do::Choose, 0, u"On"},
                    {u"Detail", 3305, Do::Live}, {u"Detail", 1185, Do::Live}, {u"Detail", 1760, Do::Live},
                    {u"Detail", 1010, Do::Type, 0, u"150"}, {u"Detail", 3300, Do::Select, 1},
                    {u"Detail", 3305, Do::Hidden}, {u"Detail", 1185, Do::Hidden}, {u"Detail", 1010, Do::Hidden}}}},
       {{kAppZoomOn, 1}, {kAppZoom, 150}},
       {},
       {},
       DM_SCALE,
       DM_SCALE},
      {"application zoom out of range",
       {{u"Paper", {{u"Detail", 3300, Do::Select, 0}, {u"Detail", 3303, Do::Choose, 0, u"On"},
                    {u"Detail", 1010, Do::Type, 0, u"500"}, {u"Detail", 3290, Do::Click},
                    {u"Detail", 1010, Do::Is, 0, u"100"}}}},
       {{kAppZoomOn, 1}},
       {{kAppZoom, 100}},
       {u"Application Zoom must lie between 25 and 400."}},
      {"banner sheet and substitute tray",
       {{u"Paper", {{u"Detail", 3291, Do::Live}, {u"Detail", 3295, Do::Is, 0, u"None"},
                    {u"Detail", 3295, Do::Choose, 0, u"Print a Banner Sheet"}, {u"Detail", 3296, Do::Live},
                    {u"Detail", 3297, Do::Is, 0, u"Wait for Paper"}, {u"Detail", 3297, Do::Choose, 0, u"Use Another Tray"}}}},
       {{kBanner, 1}, {kSubstituteTray, 1}}},
      // The help text under the list tells what the chosen line's value does,
      // and follows the value as it is changed.
      {"detail list: help text of the value",
       {{u"Paper", {{u"Detail", 3300, Do::Choose, 0, u"Image Compression"},
                    {u"Detail", 3310, Do::Is, 0, u"Images are packed without losing a pixel."},
                    {u"Detail", 3303, Do::Choose, 0, u"JPEG"},
                    {u"Detail", 3310, Do::Is, 0, u"Photographs are packed small; fine detail may soften."}}}},
       {{kImagePacking, 2}}},
      // The list's lines not edited on the page hide the caption over the
      // help text; the document monitor's choice is not offered where none
      // is installed.
      {"detail list: a setting not edited here",
       {{u"Paper", {{u"Detail", 3300, Do::Lacks, 0, u"Follow with the Document Monitor"},
                    {u"Detail", 3309, Do::Live}, {u"Detail", 3302, Do::Hidden},
                    {u"Detail", 3300, Do::Choose, 0, u"Job Mark"}, {u"Detail", 3309, Do::Hidden},
                    {u"Detail", 3302, Do::Hidden}, {u"Detail", 3300, Do::Select, 0}, {u"Detail", 3309, Do::Live}}}},
       {},
       {{kDocMonitor, 0}}},
      {"margin sub-sheet",
       {{u"Paper", {{u"Paper", 1354, Do::Click}}}, {u"Margin", {{u"Margin", 1201, Do::Click}}}},
       {{kReduceToBinding, 1}}},
      {"binding edge and margins",
       {{u"Paper", {{u"Paper", 1354, Do::Click}}},
        {u"Margin", {{u"Margin", 1006, Do::Choose, 0, u"Left"}, {u"Margin", 1204, Do::Type, 0, u"20"},
                     {u"Margin", 1010, Do::Type, 0, u"5"}, {u"Margin", 1201, Do::Click},
                     {u"Margin", 1206, Do::Up}, {u"Margin", 1010, Do::Is, 0, u"6"}}}},
       {{kBindingEdge, 1}, {kFrontMargin, 200}, {kBackMargin, 60}, {kReduceToBinding, 1}},
       {{kBindingSide, 3}}},
      // The icons show the edge chosen as the sheet's marked side: the front
      // (1199) as chosen, the back (1205) on the other side, as the back
      // page prints when the sheet is turned over its binding edge.
      {"binding edge icons",
       {{u"Paper", {{u"Paper", 1354, Do::Click}}},
        {u"Margin", {{u"Margin", 1199, Do::Edge, 0, u""}, {u"Margin", 1205, Do::Edge, 0, u""},
                     {u"Margin", 1006, Do::Choose, 0, u"Left"}, {u"Margin", 1199, Do::Edge, 0, u"l"},
                     {u"Margin", 1205, Do::Edge, 0, u"r"}, {u"Margin", 1006, Do::Choose, 0, u"Top"},
                     {u"Margin", 1199, Do::Edge, 0, u"t"}, {u"Margin", 1205, Do::Edge, 0, u"b"},
                     {u"Margin", 1006, Do::Choose, 0, u"Right"}, {u"Margin", 1199, Do::Edge, 0, u"r"},
                     {u"Margin", 1205, Do::Edge, 0, u"l"}, {u"Margin", 1006, Do::Choose, 0, u"Bottom"},
                     {u"Margin", 1199, Do::Edge, 0, u"b"}, {u"Margin", 1205, Do::Edge, 0, u"t"}}}},
       {{kBindingEdge, 8}}},
      // The limits in the unit chosen; in inches with one decimal, 0.8 in is 20 mm.
      {"binding margin in inches",
       {{u"Paper", {{u"Paper", 1354, Do::Click}}},
        {u"Margin", {{u"Margin", 1202, Do::Is, 0, u"&Front Margin (0 - 30 mm):"}, {u"Margin", 1208, Do::Is, 0, u"mm"},
                     {u"Margin", 1209, Do::Is, 0, u"mm"}, {u"Margin", 1758, Do::Click},
                     {u"Margin", 1208, Do::Is, 0, u"in"}, {u"Margin", 1209, Do::Is, 0, u"in"},
                     {u"Margin", 1203, Do::Is, 0, u"Bac&k Margin (0.0 - 1.2 in):"},
                     {u"Margin", 1204, Do::Type, 0, u"0.8"},
                     {u"Margin", 1201, Do::Click}, {u"Margin", 1204, Do::Is, 0, u"0.8"}}}},
       {{kFrontMargin, 200}}},
      // The edge stays where the user put it when the orientation or the
      // pages per sheet turn the page: its code becomes the crossed one.
      {"binding edge after the orientation",
       {{u"Paper", {{u"Paper", 1354, Do::Click}, {u"Paper", kLandscapeRadio, Do::Click}}},
        {u"Margin", {{u"Margin", 1006, Do::Choose, 0, u"Top"}}}},
       {{kOrientation, DMORIENT_LANDSCAPE}, {kBindingEdge, 5}},
       {{kBindingSide, 1}}},
      {"binding edge after the pages per sheet",
       {{u"Paper", {{u"Paper", 1354, Do::Click}, {u"Paper", 1351, Do::Select, 1}}},
        {u"Margin", {{u"Margin", 1006, Do::Choose, 0, u"Right"}}}},
       {{kNup, 2}, {kBindingEdge, 7}},
       {{kBindingSide, 4}}},
      // Crossed, the combo box offers the crossed codes under the same names.
      {"binding edge chosen in landscape",
       {{u"Paper", {{u"Paper", kLandscapeRadio, Do::Click}, {u"Paper", 1354, Do::Click}}},
        {u"Margin", {{u"Margin", 1006, Do::ItemState, 7, nullptr, 6}, {u"Margin", 1006, Do::Choose, 0, u"Bottom"}}}},
       {{kOrientation, DMORIENT_LANDSCAPE}, {kBindingEdge, 4}},
       {{kBindingSide, 2}}},
      {"full-scale page of the margin sub-sheet",
       {{u"Paper", {{u"Paper", 1354, Do::Click}}}, {u"Margin", {{u"Full-Scale Printing", 1658, Do::Click}}}},
       {{kOwnMargins, 1}}},
      {"colour sub-sheet",
       {{u"Paper", {{u"Graphics", 1087, Do::Click}}}, {u"Colour Adjustment", {{u"Colour Adjustment", 1317, Do::Click}}}},
       {{kAdjustByObject, 1}}},
      // Adjusted together, the edits change the settings of all objects;
      // by object, those of the object type chosen in the list. They are in
      // force under the driver's colour matching, and the objects they
      // cover go with them (bit 0 text, 1 graphics, 2 images).
      {"colour adjustment of all objects",
       {{u"Paper", {{u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 1094, Do::Type, 0, u"10"},
                                {u"Colour Adjustment", 1099, Do::Type, 0, u"-20"},
                                {u"Colour Adjustment", 1103, Do::Type, 0, u"5"}}}},
       {{kLightAll, 10}, {kChromaAll, -20}, {kContrastAll, 5}, {kAdjusted, 7}}},
      // The paper is worked out on OK before the adjustments are: the
      // user's size, as it stands (210 by 297 mm), is handed back as the A4
      // form it equals, and the adjustments still are.
      {"colour adjustment on a paper of the user's size",
       {{u"Paper", {{u"Paper", 1006, Do::Select, 4}, {u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 1094, Do::Type, 0, u"10"}}}},
       {{kLightAll, 10}, {kAdjusted, 7}},
       {{kPaperSize, DMPAPER_A4}}},
      {"colour adjustment of graphics",
       {{u"Paper", {{u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 1317, Do::Click}, {u"Colour Adjustment", 1098, Do::Select, 1},
                                {u"Colour Adjustment", 1094, Do::Type, 0, u"-15"}}}},
       {{kAdjustByObject, 1}, {kObjectType, 1}, {kLightGraphics, -15}, {kAdjusted, 2}},
       {{kLightAll, 0}}},
      // The spins step each edit by one, the scroll bars move it along
      // their line; the edit shows where they left it.
      {"colour adjustment by spins and scroll bars",
       {{u"Paper", {{u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 3531, Do::Up}, {u"Colour Adjustment", 1094, Do::Is, 0, u"1"},
                                {u"Colour Adjustment", 1097, Do::Down}, {u"Colour Adjustment", 1094, Do::Is, 0, u"2"},
                                {u"Colour Adjustment", 3533, Do::Down}, {u"Colour Adjustment", 1099, Do::Is, 0, u"-1"},
                                {u"Colour Adjustment", 1101, Do::Up}, {u"Colour Adjustment", 1099, Do::Is, 0, u"-2"},
                                {u"Colour Adjustment", 3532, Do::Up}, {u"Colour Adjustment", 1103, Do::Is, 0, u"1"},
                                {u"Colour Adjustment", 1104, Do::Down}, {u"Colour Adjustment", 1103, Do::Is, 0, u"2"}}}},
       {{kLightAll, 2}, {kChromaAll, -2}, {kContrastAll, 2}, {kAdjusted, 7}}},
      // A value typed and left is where the scroll bar then moves from.
      {"colour adjustment: the scroll bar follows the edit",
       {{u"Paper", {{u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 1099, Do::Type, 0, u"7"},
                                {u"Colour Adjustment", 1103, Do::Type, 0, u"0"}, {u"Colour Adjustment", 1101, Do::Up},
                                {u"Colour Adjustment", 1099, Do::Is, 0, u"6"}}}},
       {{kChromaAll, 6}, {kAdjusted, 7}}},
      // Clicking another row's scroll bar leaves the edit first: what was
      // typed is kept, not put back by the bar's redisplay.
      {"colour adjustment: a value typed survives another row's scroll bar",
       {{u"Paper", {{u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 1094, Do::Type, 0, u"10"}, {u"Colour Adjustment", 1101, Do::Up},
                                {u"Colour Adjustment", 1094, Do::Is, 0, u"10"},
                                {u"Colour Adjustment", 1099, Do::Type, 0, u"4"}, {u"Colour Adjustment", 1097, Do::Up},
                                {u"Colour Adjustment", 1099, Do::Is, 0, u"4"}}}},
       {{kLightAll, 9}, {kChromaAll, 4}, {kAdjusted, 7}}},
      // Under the printer's own colour matching the adjustments stay
      // stored but are not in force.
      {"colour adjustment under the printer's matching",
       {{u"Paper", {{u"Graphics", 1093, Do::Choose, 0, u"Printer"}, {u"Graphics", 1087, Do::Click}}},
        {u"Colour Adjustment", {{u"Colour Adjustment", 1094, Do::Type, 0, u"12"}}}},
       {{kMatching, 1}},
       {{kLightAll, 12}}},
      // Colour balance: the colour chosen in the list (cyan first) is the one
      // whose three densities the edits show, as steps from -3 to +3 that
      // the picture shows as one to seven cells; each step is one bit of
      // the density's byte (0 the fourth, 0x08).
      {"colour balance of magenta",
       {{u"Paper", {{u"Graphics", 1091, Do::Click}}},
        {u"Colour Balance", {{u"Colour Balance", 2607, Do::Cells, 0, nullptr, 0},
                             {u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 2600, Do::Is, 0, u"0"},
                             {u"Colour Balance", 2607, Do::Cells, 0, nullptr, 4},
                             {u"Colour Balance", 1228, Do::Select, 1},
                             {u"Colour Balance", 2603, Do::Up},
                             {u"Colour Balance", 2600, Do::Is, 0, u"1"},
                             {u"Colour Balance", 2607, Do::Cells, 0, nullptr, 5},
                             {u"Colour Balance", 2601, Do::Type, 0, u"-2"},
                             {u"Colour Balance", 2605, Do::Down},
                             {u"Colour Balance", 2607, Do::Cells, 1, nullptr, 2},
                             {u"Colour Balance", 2607, Do::Cells, 2, nullptr, 3},
                             {u"Colour Balance", 2602, Do::Is, 0, u"-1"}}}},
       {{kBalance, 1}, {kBalanceColour, 2}, {kMagentaLow, 0x10}, {kMagentaMid, 0x200}, {kMagentaHigh, 0x40000}},
       {{kCyanLow, 0x08}}},
      // Another colour shows its own densities; the picture whites out while
      // balance is off.
      {"colour balance of black",
       {{u"Paper", {{u"Graphics", 1091, Do::Click}}},
        {u"Colour Balance", {{u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 1228, Do::Select, 3},
                             {u"Colour Balance", 2602, Do::Type, 0, u"3"},
                             {u"Colour Balance", 2603, Do::Down},
                             {u"Colour Balance", 2607, Do::Cells, 0, nullptr, 3},
                             {u"Colour Balance", 2607, Do::Cells, 2, nullptr, 7},
                             {u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 2607, Do::Cells, 2, nullptr, 0},
                             {u"Colour Balance", 1227, Do::Click}}}},
       {{kBalance, 1}, {kBalanceColour, 0}, {kBlackLow, 0x04}, {kBlackHigh, 0x400000}},
       {{kBlackMid, 0x0800}}},
      // The mid-tones' spin steps the middle density of the colour chosen,
      // under the three densities' labels.
      {"colour balance mid-tones of yellow",
       {{u"Paper", {{u"Graphics", 1091, Do::Click}}},
        {u"Colour Balance", {{u"Colour Balance", 2606, Do::Is, 0, u"&Colour:"},
                             {u"Colour Balance", 1260, Do::Is, 0, u"Shadows"},
                             {u"Colour Balance", 1261, Do::Is, 0, u"Mid-tones"},
                             {u"Colour Balance", 1262, Do::Is, 0, u"Highlights"},
                             {u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 1228, Do::Select, 2},
                             {u"Colour Balance", 2604, Do::Up},
                             {u"Colour Balance", 2604, Do::Up},
                             {u"Colour Balance", 2601, Do::Is, 0, u"2"},
                             {u"Colour Balance", 2607, Do::Cells, 1, nullptr, 6},
                             {u"Colour Balance", 2604, Do::Down},
                             {u"Colour Balance", 2601, Do::Is, 0, u"1"}}}},
       {{kBalance, 1}, {kBalanceColour, 3}, {0x018F, 0x1000}}},
      // Out of the seven steps: refused as the edit is left, which shows the
      // stored step again; a step up from a refused text starts from that.
      {"colour balance out of its steps",
       {{u"Paper", {{u"Graphics", 1091, Do::Click}}},
        {u"Colour Balance", {{u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 2600, Do::Type, 0, u"4"},
                             {u"Colour Balance", 1228, Do::Select, 0},
                             {u"Colour Balance", 2600, Do::Is, 0, u"0"},
                             {u"Colour Balance", 2600, Do::Type, 0, u"-4"},
                             {u"Colour Balance", 2603, Do::Up},
                             {u"Colour Balance", 2600, Do::Is, 0, u"1"}}}},
       {{kBalance, 1}, {kCyanLow, 0x10}},
       {},
       {u"Cyan Shadows must lie between -3 and 3."}},
      // Black and white prints no cyan: its densities grey with it in the
      // colour list, black's stay open.
      {"colour balance in black and white",
       {{u"Paper", {{u"Paper", 1615, Do::Select, 1}, {u"Graphics", 1091, Do::Click}}},
        {u"Colour Balance", {{u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 1228, Do::ItemState, 0, nullptr, 1},
                             {u"Colour Balance", 2600, Do::Dimmed},
                             {u"Colour Balance", 2603, Do::Dimmed},
                             {u"Colour Balance", 2604, Do::Dimmed},
                             {u"Colour Balance", 2602, Do::Dimmed},
                             {u"Colour Balance", 2606, Do::Live},
                             {u"Colour Balance", 1228, Do::Select, 0},
                             {u"Colour Balance", 2600, Do::Type, 0, u"2"},
                             {u"Colour Balance", 2605, Do::Up}}}},
       {{kColourMode, 1}, {kBalance, 1}, {kBalanceColour, 0}, {kBlackLow, 0x20}, {kBlackHigh, 0x100000}}},
      {"colour balance cancelled",
       {{u"Paper", {{u"Graphics", 1091, Do::Click}}},
        {u"Colour Balance", {{u"Colour Balance", 1227, Do::Click},
                             {u"Colour Balance", 1228, Do::Select, 1},
                             {u"Colour Balance", 2603, Do::Up}}, End::Cancel}},
       {},
       {{kBalance, 0}, {kBalanceColour, 1}, {kMagentaLow, 0x08}}},
      {"manual feed tray dialog",
       {{u"Paper", {{u"Output", 1006, Do::Click}}}, {u"Manual Feed Tray", {{nullptr, 3464, Do::Select, 1}}}},
       {{kManualPaperType, 2}}},
      // Transparencies chosen in the dialog grey the cassettes in the
      // paper sources as the page shows again.
      {"paper sources after the manual feed tray dialog",
       {{u"Paper", {{u"Output", 1016, Do::ItemState, 2, nullptr, 0}, {u"Output", 1006, Do::Click},
                    {u"Output", 1016, Do::ItemState, 2, nullptr, 1}, {u"Output", 1016, Do::ItemState, 1, nullptr, 0}}},
        {u"Manual Feed Tray", {{nullptr, 3464, Do::Select, 2}}}},
       {{kManualPaperType, 3}}},
      // Transparencies are not printed on both sides: once chosen, both
      // duplex choices grey, on the long and on the short edge.
      {"duplex after transparencies in the manual feed tray dialog",
       {{u"Paper", {{u"Paper", 1012, Do::ItemState, 1, nullptr, 0}, {u"Paper", 1012, Do::ItemState, 2, nullptr, 0},
                    {u"Output", 1006, Do::Click}, {u"Paper", 1012, Do::ItemState, 0, nullptr, 0},
                    {u"Paper", 1012, Do::ItemState, 1, nullptr, 1}, {u"Paper", 1012, Do::ItemState, 2, nullptr, 1}}},
        {u"Manual Feed Tray", {{nullptr, 3464, Do::Select, 2}}}},
       {{kManualPaperType, 3}}},
      // The paper type for automatic selection offers to let the tray be
      // chosen by it; the default answer takes the offer.
      {"paper type dialog", {{u"Paper", {{u"Output", 1008, Do::Click}}}, {u"Paper Type", {{nullptr, 3492, Do::Select, 1}}}},
       {{kTray, 7}, {kAutoPaperType, 2}}},
      // Downloading goes out as device fonts asked for, so that the faces
      // the user's substitution table maps still print in their device font.
      {"font dialog", {{u"Paper", {{u"Detail", 3311, Do::Click}}}, {u"Fonts", {{nullptr, 1037, Do::Click}}}},
       {{kTrueTypeMode, 2}},
       {{kTrueTypeOption, DMTT_SUBDEV}}},
      // The default device font and its size, chosen or typed in points
      // (stored in tenths), and TrueType printed as bitmaps.
      {"font dialog: default font and bitmaps",
       {{u"Paper", {{u"Detail", 3311, Do::Click}}},
        {u"Fonts", {{nullptr, 870, Do::Live}, {nullptr, 872, Do::Live}, {nullptr, 871, Do::Is, 0, u"Orvu Sans"},
                    {nullptr, 1390, Do::Is, 0, u"12.0"}, {nullptr, 3140, Do::Checked, 0, nullptr, 0},
                    {nullptr, 3140, Do::Click}, {nullptr, 871, Do::Choose, 0, u"Orvu Mono"},
                    {nullptr, 1390, Do::Choose, 0, u"18.0"}}}},
       {{kTrueTypeBitmap, 1}, {kDefaultFont, 2}, {kDefaultFontSize, 180}}},
      {"font dialog: a size typed",
       {{u"Paper", {{u"Detail", 3311, Do::Click}}}, {u"Fonts", {{nullptr, 1390, Do::Type, 0, u"11.5"}}}},
       {{kDefaultFontSize, 115}}},
      {"font dialog: a size out of range",
       {{u"Paper", {{u"Detail", 3311, Do::Click}}},
        {u"Fonts", {{nullptr, 1390, Do::Type, 0, u"30"}, {nullptr, 3140, Do::Click}}}},
       {},
       {{kDefaultFontSize, 120}},
       {u"Value must lie between 5 and 24."}},
      {"font dialog cancelled",
       {{u"Paper", {{u"Detail", 3311, Do::Click}}},
        {u"Fonts", {{nullptr, 3140, Do::Click}, {nullptr, 871, Do::Choose, 0, u"Orvu Mono"},
                    {nullptr, 1390, Do::Choose, 0, u"8.0"}}, End::Cancel}},
       {},
       {{kTrueTypeBitmap, 0}, {kDefaultFont, 1}, {kDefaultFontSize, 120}}},
      // Back from downloading to device fonts: the first choice is stored again.
      {"font dialog: substitute device fonts",
       {{u"Paper", {{u"Detail", 3311, Do::Click}}},
        {u"Fonts", {{nullptr, 1037, Do::Click}, {nullptr, 1036, Do::Click}, {nullptr, 1036, Do::Checked, 0, nullptr, 1},
                    {nullptr, 1037, Do::Checked, 0, nullptr, 0}}}},
       {},
       {{kTrueTypeMode, 0}, {kTrueTypeOption, DMTT_SUBDEV}}},
      // What the page is fitted to: A4 on Letter is scaled to 94 %.
      {"zoom condition",
       {{u"Paper", {{u"Paper", 3838, Do::Is, 0, u"A4 (100%)"}, {u"Paper", 1008, Do::Select, 2},
                    {u"Paper", 3838, Do::Is, 0, u"A4 > Letter (94%)"}, {u"Paper", 1351, Do::Select, 1},
                    {u"Paper", 3838, Do::Is, 0, u"A4 > Letter (pages per sheet)"}}}},
       {{kOutputSize, 1}, {kNup, 2}}},
      {"page borders", {{u"Paper", {{u"Paper", 1351, Do::Select, 1}, {u"Paper", 3834, Do::Click}}}},
       {{kNup, 2}, {kNupFrame, 1}}},
      // Transparencies with separator sheets printed, fed from the bypass
      // tray; tray 3 is greyed as long as its unit is not installed.
      {"transparency dialog",
       {{u"Paper", {{u"Output", 1001, Do::Click}}},
        {u"Transparency Sheets", {{nullptr, 1211, Do::Checked, 0, nullptr, 0}, {nullptr, 1213, Do::Is, 0, u"Blank"},
                                  {nullptr, 1210, Do::Is, 0, u"Tray 2"}, {nullptr, 1210, Do::ItemState, 2, nullptr, 1},
                                  {nullptr, 1211, Do::Click}, {nullptr, 1213, Do::Choose, 0, u"Print the Page"},
                                  {nullptr, 1210, Do::Choose, 0, u"Tray 1 (Bypass)"},
                                  {nullptr, 2711, Do::Choose, 0, u"Thick Paper"}}}},
       {{kInterleave, 1}, {kInterleavePrint, 1}, {kInterleaveTray, 4}, {kManualPaperType, 2}}},
      {"transparency dialog cancelled",
       {{u"Paper", {{u"Output", 1001, Do::Click}}},
        {u"Transparency Sheets", {{nullptr, 1211, Do::Click}, {nullptr, 1213, Do::Select, 1}, {nullptr, 1210, Do::Select, 0}},
         End::Cancel}},
       {},
       {{kInterleave, 0}, {kInterleavePrint, 0}, {kInterleaveTray, 1}}},
      {"manual feed tray orientation",
       {{u"Paper", {{u"Output", 1006, Do::Click}}},
        {u"Manual Feed Tray", {{nullptr, 3462, Do::Choose, 0, u"Short Edge First"}}}},
       {{kManualOrientation, 2}}},
      // Labels of settings whose choices the driver makes itself: named all the same.
      // Each line's choice in one column, whatever the length of its name.
      {"detail list columns",
       {{u"Paper", {{u"Detail", 3300, Do::Column, 0, nullptr, 100}, {u"Detail", 3300, Do::Column, 2, nullptr, 100}}}},
       {}},
      {"copies label", {{u"Paper", {{u"Paper", 1327, Do::Is, 0, u"&Copies:"}}}}, {}},
      {"header font label",
       {{u"Paper", {{u"Stamp", 1091, Do::Click}}}, {u"Header Print", {{nullptr, 1580, Do::Is, 0, u"Header &Font:"}}}},
       {}},
  };
  // Every other window the pages open, opened at its own page and closed.
  const DocCase opened[] = {
      {"header print", {{u"Paper", {{u"Stamp", 1091, Do::Click}}}, {u"Header Print", {}}}, {}},
      {"poster", {{u"Paper", {{u"Paper", 1352, Do::Click}}}, {u"Poster and Booklet", {}, End::Cancel}}, {}},
      {"add favourite", {{u"Paper", {{u"Paper", 1355, Do::Click}}}, {u"Add Favourite", {}, End::Cancel}}, {}},
      {"edit favourites", {{u"Paper", {{u"Paper", 1013, Do::Select, 0}, {u"Paper", 1356, Do::Click}}}, {u"Edit Favourites", {}, End::Cancel}}, {}},
      {"paper type", {{u"Paper", {{u"Output", 1008, Do::Click}}}, {u"Paper Type", {}}}, {}},
      {"transparencies", {{u"Paper", {{u"Output", 1001, Do::Click}}}, {u"Transparency Sheets", {}}}, {}},
      {"colour balance", {{u"Paper", {{u"Graphics", 1091, Do::Click}}}, {u"Colour Balance", {}}}, {}},
      {"ICC profile", {{u"Paper", {{u"Graphics", 1088, Do::Click}}}, {u"ICC Profile", {}}}, {}},
      {"version", {{u"Paper", {{u"Detail", 3312, Do::Click}}}, {u"Version", {}}}, {}},
  };
  std::vector<const DocCase *> all;
  for (const DocCase &c : cases) all.push_back(&c);
  for (const DocCase &c : opened) all.push_back(&c);
  const std::vector<BYTE> before = PrinterDevmode();
  for (const DocCase *p : all) {
    const DocCase &c = *p;
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> boxes;
    std::vector<BYTE> out = TourDocumentSheet(printer_, c.visits, &boxes);
    if (!c.boxes.empty()) {
      EXPECT_EQ(boxes.size(), c.boxes.size());
      for (size_t i = 0; i < boxes.size() && i < c.boxes.size(); ++i)
        EXPECT_EQ(boxes[i].rfind(c.boxes[i], 0), 0u) << Narrow(boxes[i]);
    }
    for (const Check &k : c.stored) {
      EXPECT_NE(Value(before.data(), k.id, false), k.want) << "setting " << k.id << " already held it";
      EXPECT_EQ(Value(out.data(), k.id, false), k.want) << "setting " << k.id;
    }
    for (const Check &k : c.raw) EXPECT_EQ(Value(out.data(), k.id, true), k.want) << "setting " << k.id;
    EXPECT_EQ(reinterpret_cast<const DEVMODEW *>(out.data())->dmFields & c.fields, c.fieldsSet);
  }
}

// An application's own TrueType request (dmTTOption) in the document it
// hands the sheet: what the Font dialog shows for it and what OK stores.
// Its bitmaps (every face downloaded) have no radio button; OK keeps them.
TEST_F(SheetTest, TheFontDialogShowsTheApplicationsTrueTypeChoice) {
  struct Case {
    const char *name;
    SHORT option;
    int click;  // 0: none
    int substitute, download;  // the radio buttons checked as the dialog opens
    LONG mode;
    SHORT stored;
  } cases[] = {
      {"device fonts", DMTT_SUBDEV, 0, 1, 0, 0, DMTT_SUBDEV},
      {"downloads", DMTT_DOWNLOAD, 0, 0, 1, 2, DMTT_SUBDEV},
      {"outlines", DMTT_DOWNLOAD_OUTLINE, 0, 0, 1, 2, DMTT_SUBDEV},
      {"bitmaps", DMTT_BITMAP, 0, 0, 0, 1, DMTT_BITMAP},
      {"bitmaps, the user chooses device fonts", DMTT_BITMAP, 1036, 0, 0, 0, DMTT_SUBDEV},
      {"device fonts, the user chooses downloads", DMTT_SUBDEV, 1037, 1, 0, 2, DMTT_SUBDEV},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> in = PrinterDevmode();
    auto *app = reinterpret_cast<DEVMODEW *>(in.data());
    app->dmTTOption = c.option;
    app->dmFields |= DM_TTOPTION;
    std::vector<Act> acts = {{nullptr, 1036, Do::Checked, 0, nullptr, c.substitute},
                             {nullptr, 1037, Do::Checked, 0, nullptr, c.download}};
    if (c.click) acts.push_back({nullptr, c.click, Do::Click});
    Tour t;
    t.visits = {{u"Paper", {{u"Detail", 3311, Do::Click}}}, {u"Fonts", acts}};
    HostUserSetDialogScript(RunTour, &t);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                  reinterpret_cast<PDEVMODEW>(out.data()), app,
                                  DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    EXPECT_EQ(Value(out.data(), kTrueTypeMode, true), c.mode);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW *>(out.data())->dmTTOption, c.stored);
  }
}

// With a document monitor installed (a stand-in of its client library) and
// the printer's switch on, the Detail page offers the document's choice to
// be followed by it, with its note while that line is chosen.
TEST_F(SheetTest, DetailPageOffersTheDocumentMonitorWhereOneIsInstalled) {
  // Installed by an administrator, who opens the sheet too: the client
  // finds the monitor only with write access to its key.
  HostSetUser(u"admin", TRUE);
  docmonitor::Install();
  if (HasFatalFailure()) return;
  const std::vector<BYTE> out = TourDocumentSheet(
      printer_, {{u"Paper", {{u"Detail", 3302, Do::Hidden},
                             {u"Detail", 3300, Do::Choose, 0, u"Follow with the Document Monitor"},
                             {u"Detail", 3302, Do::Live}, {u"Detail", 3309, Do::Live},
                             {u"Detail", 3303, Do::Choose, 0, u"On"}, {u"Detail", 3302, Do::Live},
                             {u"Detail", 3300, Do::Select, 0}, {u"Detail", 3302, Do::Hidden}}}});
  EXPECT_EQ(Value(out.data(), kDocMonitor, true), 1);
}

TEST_F(SheetTest, TourEndingInCancelStoresNothing) {
  const std::vector<BYTE> before = PrinterDevmode();
  // Changes on a page and in a sub-sheet, then Cancel on the sheet.
  Tour t;
  t.visits = {{u"Paper", {{u"Paper", kLandscapeRadio, Do::Click}, {u"Paper", 1354, Do::Click}}, End::Cancel},
              {u"Margin", {{u"Margin", 1006, Do::Choose, 0, u"Left"}, {u"Margin", 1204, Do::Type, 0, u"20"},
                           {u"Margin", 1201, Do::Click}}}};
  HostUserSetDialogScript(RunTour, &t);
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0xCD);
  const std::vector<BYTE> untouched = out;
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                reinterpret_cast<PDEVMODEW>(out.data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  EXPECT_EQ(t.next, t.visits.size());
  for (const std::string &f : t.faults) ADD_FAILURE() << f;
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(PrinterDevmode(), before);
}

// Every page of the advanced sheet visited, a setting changed on each:
// OK hands all of them back, Cancel none.
TEST_F(SheetTest, TourOfTheAdvancedDocumentSheet) {
  constexpr WORD kStampFirstPage = 0x0506;
  const std::vector<Check> changed = {
      {kOrientation, DMORIENT_LANDSCAPE}, {kTray, 1}, {kBlackOverprint, 1}, {kStampFirstPage, 1}, {kRawSpool, 1}};
  struct Case {
    End end;
    LONG result;
  } cases[] = {{End::Ok, 1}, {End::Cancel, 0}};
  const std::vector<BYTE> before = PrinterDevmode();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.end == End::Ok ? "OK" : "Cancel");
    Tour t;
    t.visits = {{u"Paper",
                 {{u"Paper", kLandscapeRadio, Do::Click}, {u"Output", 1016, Do::Select, 2},
                  {u"Graphics", 1353, Do::Click}, {u"Stamp", 1361, Do::Choose, 0, u"Draft"},
                  {u"Stamp", 1362, Do::Click}, {u"Detail", 3290, Do::Click}},
                 c.end}};
    HostUserSetDialogScript(RunTour, &t);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    const std::vector<BYTE> untouched = out;
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                          reinterpret_cast<PDEVMODEW>(out.data()), nullptr),
              c.result);
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    if (c.end == End::Cancel) {
      EXPECT_EQ(out, untouched);
      continue;
    }
    for (const Check &k : changed) {
      EXPECT_NE(Value(before.data(), k.id, false), k.want) << "setting " << k.id << " already held it";
      EXPECT_EQ(Value(out.data(), k.id, false), k.want) << "setting " << k.id;
    }
  }
  EXPECT_EQ(PrinterDevmode(), before);
}

namespace {

struct PrnCase {
  const char *name;
  std::vector<Visit> visits;
  std::vector<Check> stored;  // in the printer data
  std::vector<std::pair<WORD, std::u16string>> texts = {};
  std::vector<const char16_t *> boxes = {};  // what each message box shown begins with
};

}  // namespace

// Each case opens the printer sheet as an administrator, through the
// spooler, and reads the printer data OK stored; then a user without the
// right visits the pages and finds `dimmed` dimmed.
void SheetTest::TourPrinterSheet(const std::vector<PrnCase> &cases, const std::vector<Visit> &dimmed) {
  HANDLE h = OpenAsAdmin();
  ASSERT_NE(h, nullptr);
  for (const PrnCase &c : cases) {
    SCOPED_TRACE(c.name);
    Tour t;
    t.visits = c.visits;
    HostUserSetDialogScript(RunTour, &t);
    HostUserSetMessageBoxScript(RecordBox, &t);
    // A sheet cancelled reports that nothing was set.
    EXPECT_EQ(PrinterPropertiesW(nullptr, h) != FALSE, c.visits.front().end == End::Ok);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    EXPECT_EQ(t.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < t.boxes.size() && i < c.boxes.size(); ++i)
      EXPECT_EQ(t.boxes[i].rfind(c.boxes[i], 0), 0u) << Narrow(t.boxes[i]);
    DWORD total = 0;
    LPBYTE stored = nullptr;
    ASSERT_TRUE(kvGetPrinterDataFromRegistry(h, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0) && stored);
    for (const Check &k : c.stored) EXPECT_EQ(CoreDDM_GetValueEx(nullptr, stored, k.id), k.want) << k.id;
    for (const auto &[id, want] : c.texts) {
      auto text = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(nullptr, stored, id, DDM_TYPE_STRING));
      EXPECT_EQ(std::u16string(text ? text : u"?"), want) << id;
    }
    GlobalFree(stored);
  }
  ClosePrinter(h);

  SCOPED_TRACE("without the right to change");
  HostSetUser(u"user", FALSE);
  Tour t;
  t.visits = dimmed;
  HostUserSetDialogScript(RunTour, &t);
  PrinterPropertiesW(nullptr, printer_);
  EXPECT_EQ(t.next, t.visits.size());
  for (const std::string &f : t.faults) ADD_FAILURE() << f;
}

TEST_F(SheetTest, TourOfThePrinterSheet) {
  const std::vector<PrnCase> cases = {
      // The Init page's cases build on each other, as one administrator's
      // visits: what a case stores is there when the next opens the sheet.
      // The printer accounts jobs: the owner is set in the accounting
      // details, and the automatic owner is the user alone.
      {"automatic owner name", {{u"Init", {{u"Init", 3581, Do::Click}}}, {u"Accounting Details", {{nullptr, 1343, Do::Is, 0, u"admin"}}}},
       {{kNameType, 0}}},
      {"typed owner name",
       {{u"Init", {{u"Init", 3581, Do::Click}}},
        {u"Accounting Details", {{nullptr, 1061, Do::Select, 1}, {nullptr, 1343, Do::Type, 0, u"Alice"}}}},
       {{kNameType, 7}}, {{kOwnerName, u"Alice"}}},
      {"typed owner name shown again",
       {{u"Init", {{u"Init", 3581, Do::Click}}}, {u"Accounting Details", {{nullptr, 1343, Do::Is, 0, u"Alice"}}}},
       {{kNameType, 7}}},
      // Neither a name nor the prompt at printing: the details refuse OK
      // and say why; what was chosen there is dropped.
      {"empty owner name refused",
       {{u"Init", {{u"Init", 3581, Do::Click}}},
        {u"Accounting Details", {{nullptr, 1343, Do::Type, 0, u"\b"}}}},
       {{kNameType, 7}}, {{kOwnerName, u"Alice"}}, {u"Enter an owner name"}},
      {"details cancelled", {{u"Init", {{u"Init", 3581, Do::Click}}},
                             {u"Accounting Details", {{nullptr, 1061, Do::Select, 0}}, End::Cancel}},
       {{kNameType, 7}}},
      {"accounting and header print", {{u"Init", {{u"Init", 3474, Do::Select, 1}, {u"Init", 1063, Do::Select, 1}}}},
       {{kAccounting, 1}, {kHeaderLimit, 1}}},
      // With accounting the name type and name are the user's own.
      {"owner name with accounting",
       {{u"Init", {{u"Init", 3581, Do::Click}}},
        {u"Accounting Details", {{nullptr, 1343, Do::Is, 0, u"admin"}, {nullptr, 1061, Do::Select, 1},
                                 {nullptr, 1343, Do::Type, 0, u"Bob"}}}},
       {{kNameType, 7}}, {{kOwnerName, u"Alice"}}},
      {"owner name with accounting shown again",
       {{u"Init", {{u"Init", 3581, Do::Click}}}, {u"Accounting Details", {{nullptr, 1343, Do::Is, 0, u"Bob"}}}}, {}},
      // The print-time prompt is the mode's own, as the name type is (and
      // with accounting the user's own too).
      {"accounting prompt with accounting",
       {{u"Init", {{u"Init", 3581, Do::Click}}},
        {u"Accounting Details", {{nullptr, 3525, Do::Checked, 0, nullptr, 0}, {nullptr, 3525, Do::Click}}}},
       {{kPrompt, 0}}},
      {"accounting prompt with accounting shown again",
       {{u"Init", {{u"Init", 3581, Do::Click}}}, {u"Accounting Details", {{nullptr, 3525, Do::Checked, 0, nullptr, 1}}}},
       {{kPrompt, 0}}},
      {"defaults of the init page", {{u"Init", {{u"Init", 1090, Do::Click}}}}, {{kAccounting, 0}, {kHeaderLimit, 0}}},
      // With the prompt on, the owner name may stay empty.
      {"empty owner name with the prompt on",
       {{u"Init", {{u"Init", 3581, Do::Click}}},
        {u"Accounting Details", {{nullptr, 3525, Do::Checked, 0, nullptr, 0}, {nullptr, 3525, Do::Click},
                                 {nullptr, 1343, Do::Type, 0, u"\b"}}}},
       {{kPrompt, 1}}, {{kOwnerName, u""}}},
      // Tray 3 is offered once its unit is installed.
      {"option list columns",
       {{u"Init", {{u"Option", 1046, Do::Column, 0, nullptr, 100}, {u"Option", 1046, Do::Column, 2, nullptr, 100}}}},
       {}},
      // The hardware picture shows the printer, and the tray unit under it once installed.
      {"option page",
       {{u"Init", {{u"Option", 1050, Do::Live}, {u"Option", 1739, Do::Lacks, 0, u"Optional Tray 3"},
                   {u"Option", 1310, Do::Drawn, 10, nullptr, 1}, {u"Option", 1310, Do::Drawn, 40, nullptr, 0},
                   {u"Option", 3742, Do::Select, 1}, {u"Option", 1739, Do::Choose, 0, u"Optional Tray 3"},
                   {u"Option", 1310, Do::Drawn, 40, nullptr, 1}}}},
       {{kTrayUnit, 1}}},
      // What each cassette holds; the name edit serves the user's own paper
      // types only.
      {"tray settings",
       {{u"Init", {{u"Option", 1739, Do::Choose, 0, u"Tray 2"}, {u"Option", 1743, Do::Choose, 0, u"Letter"},
                   {u"Option", 1744, Do::Choose, 0, u"Landscape"}, {u"Option", 1741, Do::Choose, 0, u"User Type 2"},
                   {u"Option", 1752, Do::Live}, {u"Option", 1752, Do::Type, 0, u"Glossy"}}}},
       {{kTray2Size, 2}, {kTray2Orientation, 2}, {kTray2Type, 14}}, {{kUserType2Name, u"Glossy"}}},
      {"tray 3 settings",
       {{u"Init", {{u"Option", 1739, Do::Choose, 0, u"Optional Tray 3"}, {u"Option", 1743, Do::Choose, 0, u"Legal"},
                   {u"Option", 1741, Do::Choose, 0, u"User Type 2"}, {u"Option", 1752, Do::Is, 0, u"Glossy"},
                   {u"Option", 1741, Do::Choose, 0, u"Plain Paper"}, {u"Option", 1752, Do::Dimmed},
                   {u"Option", 1748, Do::Dimmed}, {u"Option", 1752, Do::Is, 0, u""}}}},
       {{kTray3Size, 3}, {kTray3Type, 1}, {kTray2Size, 2}, {kTray2Type, 14}}, {{kUserType2Name, u"Glossy"}}},
      // The page opens at the first tray, whichever was shown last; size 275
      // (reported by the printer only) is not to be chosen by hand.
      {"tray settings shown again",
       {{u"Init", {{u"Option", 1743, Do::Is, 0, u"Letter"}, {u"Option", 1743, Do::ItemState, 4, nullptr, 1},
                   {u"Option", 1744, Do::Is, 0, u"Landscape"}, {u"Option", 1741, Do::Is, 0, u"User Type 2"},
                   {u"Option", 1752, Do::Is, 0, u"Glossy"}, {u"Option", 1739, Do::Choose, 0, u"Optional Tray 3"},
                   {u"Option", 1743, Do::Is, 0, u"Legal"}, {u"Option", 1741, Do::Is, 0, u"Plain Paper"}}}},
       {{kTray2Size, 2}, {kTray3Size, 3}}},
      // A name of spaces only is refused, with the name's limits, when the
      // user leaves the edit (and again at OK, so the user cancels).
      {"paper type name of spaces refused",
       {{u"Init", {{u"Option", 1739, Do::Choose, 0, u"Tray 2"}, {u"Option", 1752, Do::Type, 0, u"   "},
                   {u"Option", 1741, Do::Choose, 0, u"User Type 2"}},
         End::Cancel}},
       {{kTray2Type, 14}}, {{kUserType2Name, u"Glossy"}},
       {u"User Type 2 Name must be 0 to 24 characters long (at most 24 single-byte or 12 double-byte characters)"}},
      {"tray settings cancelled",
       {{u"Init", {{u"Option", 1739, Do::Choose, 0, u"Tray 2"}, {u"Option", 1743, Do::Choose, 0, u"A5"},
                   {u"Option", 1752, Do::Type, 0, u"Matte"}},
         End::Cancel}},
       {{kTray2Size, 2}}, {{kUserType2Name, u"Glossy"}}},
      // A typed address holds until the configuration is changed by hand.
      {"network address", {{u"Init", {{u"Option", 1750, Do::Type, 0, u"10.0.0.9"}}}}, {}, {{kAddress, u"10.0.0.9"}}},
      {"network address dropped by a hand change",
       {{u"Init", {{u"Option", 1750, Do::Is, 0, u"10.0.0.9"}, {u"Option", 1739, Do::Choose, 0, u"Optional Tray 3"},
                   {u"Option", 1750, Do::Is, 0, u"10.0.0.9"}, {u"Option", 1739, Do::Choose, 0, u"Tray 2"},
                   {u"Option", 1744, Do::Choose, 0, u"Portrait"}, {u"Option", 1750, Do::Is, 0, u""}}}},
       {{kTray2Orientation, 1}}, {{kAddress, u""}}},
      {"TrueType substitution dialog",
       {{u"Init", {{u"Init", 1064, Do::Click}}}, {u"TrueType Substitution", {}, End::Cancel, 1308}},
       {}},
      {"user-defined paper sizes dialog",
       {{u"Init", {{u"Init", 1065, Do::Click}}}, {u"User-Defined Paper Sizes", {}, End::Cancel, 1305}},
       {}},
  };
  // A user who may not change the printer's settings sees the Init page's
  // accounting, defaults and details dimmed (accounting mode 0), and the
  // Option page's captions.
  TourPrinterSheet(cases, {{u"Init", {{u"Init", 3474, Do::Dimmed}, {u"Init", 1090, Do::Dimmed}, {u"Init", 3581, Do::Dimmed},
                                      {u"Option", 1050, Do::Dimmed}, {u"Option", 3740, Do::Dimmed},
                                      {u"Option", 1748, Do::Dimmed}, {u"Option", 1739, Do::Dimmed},
                                      {u"Option", 1743, Do::Dimmed}, {u"Option", 1744, Do::Dimmed},
                                      {u"Option", 1741, Do::Dimmed}, {u"Option", 1752, Do::Dimmed},
                                      {u"Option", 1750, Do::Dimmed}}}});
}

namespace {

// What the print runner and the PCL XL reader list of a job printed with
// the settings a sheet handed back (none: the driver's default); "failed: "
// and the runner's log when it could not print.
std::string PrintWith(const std::vector<BYTE> &devmode, const std::string &setup = "") {
  namespace fs = std::filesystem;
  char dir[] = "/tmp/sheet-print-XXXXXX";
  if (!mkdtemp(dir)) return "failed: no folder";
  const fs::path d = dir;
  std::ofstream(d / "sheet.dm", std::ios::binary)
      .write(reinterpret_cast<const char *>(devmode.data()), std::streamsize(devmode.size()));
  std::ofstream(d / "job.txt") << "document \"Own size\"\n" << setup
                               << (devmode.empty() ? "" : "devmode \"" + (d / "sheet.dm").string() + "\"\n")
                               << "page\n  text 300 400 100 #000000 \"Own size\"\nend\n";
  const std::string bin = ORVU_BUILD_BIN;
  const std::string cmd = "TMPDIR=" + d.string() + " " + bin + "/printjob " + (d / "job.txt").string() + " " +
                          (d / "job.prn").string() + " > " + (d / "log").string() + " 2>&1 && " + bin + "/xlread " +
                          (d / "job.prn").string() + " > " + (d / "list").string() + " 2>&1";
  const int rc = std::system(cmd.c_str());
  std::stringstream list;
  list << std::ifstream(d / (rc == 0 ? "list" : "log")).rdbuf();
  fs::remove_all(d);
  return (rc == 0 ? "" : "failed: ") + list.str();
}

}  // namespace

// A paper of the user's own size as a user sets it up and uses it: the size
// typed in the printer sheet's user-defined paper sizes, the paper chosen on
// the Paper page, where the cassettes (which take no such paper) and the
// paper grey each other, also as the transparencies' interleave tray; what
// the sheet hands back prints at that size.
TEST_F(SheetTest, APaperOfTheUsersSizeMeetsTheTraysThatCannotTakeItAndPrintsAtItsSize) {
  HANDLE h = OpenAsAdmin();
  ASSERT_NE(h, nullptr);
  Tour sizes;
  sizes.visits = {{u"Init", {{u"Init", 1065, Do::Click}}},
                  {u"User-Defined Paper Sizes",
                   {{nullptr, 1286, Do::Select, 0}, {nullptr, 1010, Do::Type, 0, u"150"},
                    {nullptr, 1011, Do::Type, 0, u"200"}, {nullptr, 1286, Do::Select, 0}},
                   End::Ok,
                   1306}};
  HostUserSetDialogScript(RunTour, &sizes);
  EXPECT_TRUE(PrinterPropertiesW(nullptr, h));
  ClosePrinter(h);
  EXPECT_EQ(sizes.next, sizes.visits.size());
  for (const std::string &f : sizes.faults) ADD_FAILURE() << f;

  // Choices of the paper combo box (1006): 4 the user-defined paper; of the
  // tray combo boxes (1016, 1210): 1 the bypass tray, 2 tray 2.
  const std::vector<BYTE> out = TourDocumentSheet(
      printer_, {{u"Paper",
                  {{u"Paper", 1006, Do::ItemState, 4, nullptr, 0},
                   {u"Output", 1016, Do::Choose, 0, u"Tray 2"},
                   {u"Paper", 1006, Do::ItemState, 4, nullptr, 1},
                   {u"Output", 1016, Do::Choose, 0, u"Tray 1 (Bypass)"},
                   {u"Paper", 1006, Do::ItemState, 4, nullptr, 0},
                   {u"Paper", 1006, Do::Select, 4},
                   {u"Output", 1016, Do::ItemState, 1, nullptr, 0},
                   {u"Output", 1016, Do::ItemState, 2, nullptr, 1},
                   {u"Output", 1001, Do::Click}}},
                 {u"Transparency Sheets",
                  {{nullptr, 1211, Do::Click},
                   {nullptr, 1210, Do::ItemState, 1, nullptr, 1},
                   {nullptr, 1210, Do::ItemState, 0, nullptr, 0},
                   {nullptr, 1210, Do::Choose, 0, u"Tray 1 (Bypass)"}}}});
  // The application gets the size as a paper of its own size.
  for (Check k : {Check{kPaperSize, DMPAPER_USER}, Check{0x000A, 1500}, Check{0x0009, 2000}, Check{kTray, 4},
                  Check{kInterleave, 1}, Check{kInterleaveTray, 4}})
    EXPECT_EQ(Value(out.data(), k.id, false), k.want) << "setting " << k.id;
  const std::string printed = PrintWith(out);
  EXPECT_NE(printed.find("page 1: custom 150.0 x 200.0"), std::string::npos) << printed;
}

// Opening the document sheet and pressing OK without a change leaves how
// the document's text prints (the model's default: in a device font).
TEST_F(SheetTest, OkWithoutChangesLeavesHowTextPrints) {
  const std::vector<BYTE> out = TourDocumentSheet(printer_, {{u"Paper", {}}});
  auto textLines = [](const std::string &list) {
    std::string lines;
    std::istringstream in(list);
    for (std::string l; std::getline(in, l);)
      if (l.find("text \"") != std::string::npos) lines += l + "\n";
    return lines;
  };
  const std::string before = PrintWith({}), after = PrintWith(out);
  EXPECT_NE(textLines(before).find("in OrvuSans"), std::string::npos) << before;
  EXPECT_EQ(textLines(after), textLines(before)) << after;

  // So too for an application's own TrueType request, with a user's
  // substitution table that it leaves in force or not.
  const std::string table = "substitute \"DejaVu Sans Book\" \"Orvu Mono\"\n";
  for (SHORT option : {DMTT_BITMAP, DMTT_DOWNLOAD, DMTT_SUBDEV, DMTT_DOWNLOAD_OUTLINE}) {
    SCOPED_TRACE(option);
    std::vector<BYTE> in = PrinterDevmode(), merged(VRD_DEVMODE_SIZE, 0), sheet(VRD_DEVMODE_SIZE, 0);
    auto *app = reinterpret_cast<DEVMODEW *>(in.data());
    app->dmTTOption = option;
    app->dmFields |= DM_TTOPTION;
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                  reinterpret_cast<PDEVMODEW>(merged.data()), app, DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    Tour t;
    t.visits = {{u"Paper", {}}};
    HostUserSetDialogScript(RunTour, &t);
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                  reinterpret_cast<PDEVMODEW>(sheet.data()), app,
                                  DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(t.next, t.visits.size());
    const std::string direct = PrintWith(merged, table), ok = PrintWith(sheet, table);
    EXPECT_NE(textLines(direct), "") << direct;
    EXPECT_EQ(textLines(ok), textLines(direct)) << ok;
  }
}

namespace {

// The sample printer moved to a port, as the spooler service stores it.
void MovePrinter(const char16_t *port, DWORD attributes) {
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\C550", 0,
                          KEY_ALL_ACCESS, &k),
            0);
  EXPECT_EQ(RegSetValueExW(k, u"Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&attributes), 4), 0);
  EXPECT_EQ(RegSetValueExW(k, u"Port", 0, REG_SZ, reinterpret_cast<const BYTE *>(port),
                           DWORD((std::char_traits<char16_t>::length(port) + 1) * 2)),
            0);
  RegCloseKey(k);
  HostSetRunAsSystem(FALSE);
}

}  // namespace

// The administrator gives the screen's first TrueType face a device font
// and then another: OK stores the line's new pair, Cancel leaves the table,
// Default brings back the model's.
TEST_F(SheetTest, TourOfTheTrueTypeSubstitution) {
  HANDLE h = OpenAsAdmin();
  ASSERT_NE(h, nullptr);
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  auto stored = [&](bool orDefault = false) {
    Pairs pairs;
    TrueTypeSubstTable *t = orDefault ? ttsb_CurrentTrueTypeSubstTable(h) : ttsb_CurrentTrueTypeSubstTableNODEFAULT(h);
    for (const WCHAR *p = t; p && *p;) {
      std::u16string face = p;
      p += face.size() + 1;
      pairs.emplace_back(face, p);
      p += pairs.back().second.size() + 1;
    }
    if (t) ttsb_FreeTrueTypeSubstTable(t);
    return pairs;
  };
  // Before anything is stored the printer prints by the model's table.
  const Pairs model = stored(true);
  ASSERT_TRUE(stored().empty());
  struct Case {
    const char16_t *device;  // null: Default
    End end;
    int button;
  } cases[] = {{u"Orvu Mono", End::Ok, 1307},
               {u"Orvu Sans", End::Ok, 1307},
               {u"Orvu Mono", End::Cancel, 1308},
               {nullptr, End::Ok, 1307}};
  std::vector<Pairs> after;
  for (const Case &c : cases) {
    Tour t;
    std::vector<Act> acts = {{nullptr, 1309, Do::Click}};
    if (c.device) acts = {{nullptr, 1223, Do::Select, 0}, {nullptr, 1268, Do::Choose, 0, c.device}};
    t.visits = {{u"Init", {{u"Init", 1064, Do::Click}}}, {u"TrueType Substitution", acts, c.end, c.button}};
    HostUserSetDialogScript(RunTour, &t);
    PrinterPropertiesW(nullptr, h);
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    after.push_back(stored());
  }
  ClosePrinter(h);
  // The two stored tables differ in one pair: the same face, each time
  // with the device font chosen.
  ASSERT_EQ(after[0].size(), after[1].size());
  ASSERT_FALSE(after[0].empty());
  std::vector<size_t> differ;
  for (size_t i = 0; i < after[0].size(); ++i)
    if (after[0][i] != after[1][i]) differ.push_back(i);
  ASSERT_EQ(differ.size(), 1u);
  EXPECT_EQ(after[0][differ[0]].first, after[1][differ[0]].first);
  EXPECT_EQ(after[0][differ[0]].second, u"Orvu Mono");
  EXPECT_EQ(after[1][differ[0]].second, u"Orvu Sans");
  EXPECT_EQ(after[2], after[1]);
  // Default brings back the model's table, which OK stores.
  EXPECT_EQ(after[3], model);
}

namespace {

// The Option page's query as both kinds of port show it, over the
// simulated printer's trays (the bypass tray with A4 plain paper and no
// settings of its own, Tray 2 with Letter plain paper, Tray 3 with A4
// heavy paper). What differs by port: the address the query reads and the
// memory the printer reports.
struct QueryPort {
  const char16_t *address;
  LONG memory;
};

constexpr WORD kDuplexUnit = 0x1002, kMemory = 0x2012;

// The address typed gives way to the query's; plain paper has no type name
// to edit.
PrnCase QueryAnswered(const QueryPort &p) {
  return {"query",
          {{u"Init", {{u"Option", 1750, Do::Type, 0, u"10.0.0.9"}, {u"Option", 1749, Do::Click},
                      {u"Option", 1750, Do::Is, 0, p.address}, {u"Option", 1739, Do::Choose, 0, u"Tray 2"},
                      {u"Option", 1743, Do::Is, 0, u"Letter"}, {u"Option", 1744, Do::Is, 0, u"Portrait"},
                      {u"Option", 1741, Do::Is, 0, u"Plain Paper"}, {u"Option", 1752, Do::Dimmed},
                      {u"Option", 1739, Do::Choose, 0, u"Optional Tray 3"}, {u"Option", 1743, Do::Is, 0, u"A4"},
                      {u"Option", 1741, Do::Is, 0, u"Thick Paper"}}}},
          {{kTrayUnit, 1}, {kDuplexUnit, 1}, {kMemory, p.memory}, {kTray2Size, 2}, {kTray2Orientation, 1},
           {kTray2Type, 1}, {kTray3Size, 1}, {kTray3Type, 2}},
          {{kAddress, p.address}}};
}

// The unit taken off (Tray 2 then A5 heavy paper): its tray goes with it.
PrnCase QueryWithoutTheTrayUnit() {
  return {"query without the tray unit",
          {{u"Init", {{u"Option", 1749, Do::Click}, {u"Option", 1739, Do::Lacks, 0, u"Optional Tray 3"},
                      {u"Option", 1743, Do::Is, 0, u"A5"}, {u"Option", 1741, Do::Is, 0, u"Thick Paper"}}}},
          {{kTrayUnit, 0}, {kTray2Size, 4}, {kTray2Type, 2}, {kTray3Size, 1}}};
}

// A query that finds nothing says nothing and changes nothing, a hand
// change and a typed address included (the tray unit, back on, stays
// unknown).
PrnCase QueryUnanswered(const QueryPort &p) {
  return {"query of a printer that does not answer",
          {{u"Init", {{u"Option", 1739, Do::Choose, 0, u"Tray 2"}, {u"Option", 1743, Do::Choose, 0, u"Legal"},
                      {u"Option", 1750, Do::Type, 0, u"10.0.0.9"}, {u"Option", 1749, Do::Click},
                      {u"Option", 1743, Do::Is, 0, u"Legal"}, {u"Option", 1750, Do::Is, 0, u"10.0.0.9"},
                      {u"Option", 1739, Do::Lacks, 0, u"Optional Tray 3"}}}},
          {{kTrayUnit, 0}, {kMemory, p.memory}, {kTray2Size, 3}, {kTray2Type, 2}},
          {{kAddress, u"10.0.0.9"}}};
}

}  // namespace

// The sample printer on a bidirectional USB port, its driver with the
// language monitor and the simulated printer behind it: the Option page's
// query reads what the monitor makes of the printer's device ID.
TEST_F(SheetTest, TourOfTheQueryOnALocalPort) {
  pjlsim::Options po;
  po.socketPath = RootDir() + "/printer.sock";
  auto sim = std::make_unique<pjlsim::Printer>(po);
  ASSERT_TRUE(sim->Start()) << sim->Error();
  // The monitor's port goes before the printer does.
  struct PortsClosed {
    ~PortsClosed() { HostDespoolClosePorts(); }
  } closed;
  ASSERT_TRUE(HostPortSetTarget(u"USB001", ("unix:" + po.socketPath).c_str(), 0));
  // The driver as its installer has it: with its language monitor.
  ReinstallWith(ORVU_BUILD_BIN, "ORVULM.so", u"ORVULM.dll", u"ORVULM");
  if (HasFatalFailure()) return;
  MovePrinter(u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  // The monitor asks the printer again once its answers are a second old.
  auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
  const std::vector<Visit> dimmed = {{u"Init", {{u"Option", 1749, Do::Dimmed}}}};
  // 1024 MB of memory; no address on a local port.
  const QueryPort local{u"", 1024};
  TourPrinterSheet({QueryAnswered(local)}, dimmed);
  sim->ReportTrays({pjlsim::TrayWord(1, 0, pjlsim::kMediaPlain, pjlsim::kSizeA4),
                    pjlsim::TrayWord(2, 0, pjlsim::kMediaHeavy, pjlsim::kSizeA5), 0, 0, 0});
  later();
  TourPrinterSheet({QueryWithoutTheTrayUnit()}, dimmed);
  // The printer switched off (its unit back on meanwhile).
  sim->ReportTrays(po.trays);
  sim->SilenceDeviceId(1000);
  later();
  TourPrinterSheet({QueryUnanswered(local)}, dimmed);
}

namespace {

// The raw port the TCP/IP port monitor keeps for a port.
void SetRawPort(const char16_t *port, DWORD number) {
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
  key += port;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  EXPECT_EQ(RegSetValueExW(k, u"PortNumber", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4), 0);
  RegCloseKey(k);
  HostSetRunAsSystem(FALSE);
}

// A printer that takes the connection and never says a word.
struct SilentListener {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ~SilentListener() { close(fd); }
  int Listen() {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
      return -1;
    return ntohs(sa.sin_port);
  }
};

}  // namespace

// The sample printer on a standard TCP/IP port, the simulated printer at
// its address: the Option page's query asks the printer through the
// device-configuration DLL the model names.
TEST_F(SheetTest, TourOfTheQueryOnANetworkPort) {
  pjlsim::Options po;
  po.tcpPort = 0;
  po.memoryMb = 1536;
  auto sim = std::make_unique<pjlsim::Printer>(po);
  ASSERT_TRUE(sim->Start()) << sim->Error();
  // The driver as its installer has it: with the DLL its model names.
  ReinstallWith(ORVU_SAMPLE_MODELS, "ORVUDC.so", u"ORVUDC.DLL", nullptr);
  if (HasFatalFailure()) return;
  constexpr const char16_t *kPort = u"IP_127.0.0.1";
  ASSERT_TRUE(HostPortSetTarget(kPort, ("tcp:127.0.0.1:" + std::to_string(sim->TcpPort())).c_str(), 0));
  SetRawPort(kPort, DWORD(sim->TcpPort()));
  MovePrinter(kPort, PRINTER_ATTRIBUTE_LOCAL);
  const std::vector<Visit> dimmed = {{u"Init", {{u"Option", 1749, Do::Dimmed}}}};
  // The printer's memory and address are what the query reads.
  const QueryPort network{u"127.0.0.1", 1536};
  TourPrinterSheet({QueryAnswered(network)}, dimmed);
  ASSERT_GE(sim->JobCount(), 1u);  // the printer was asked over its raw port
  sim->ReportTrays({pjlsim::TrayWord(1, 0, pjlsim::kMediaPlain, pjlsim::kSizeA4),
                    pjlsim::TrayWord(2, 0, pjlsim::kMediaHeavy, pjlsim::kSizeA5), 0, 0, 0});
  TourPrinterSheet({QueryWithoutTheTrayUnit()}, dimmed);
  // The raw port leads to a printer that takes the connection and answers
  // nothing, then to the printer switched off.
  sim->ReportTrays(po.trays);
  SilentListener silent;
  const int silentPort = silent.Listen();
  ASSERT_GT(silentPort, 0);
  const int simPort = sim->TcpPort();
  for (DWORD rawPort : {DWORD(silentPort), DWORD(simPort)}) {
    if (rawPort == DWORD(simPort)) sim.reset();
    SetRawPort(kPort, rawPort);
    TourPrinterSheet({QueryUnanswered(network)}, dimmed);
  }
}

// The same printer line without job accounting: the sample model with
// capability bit 25 cleared, installed in its place. Its first printer page
// is the plain Init page, with the owner and colour protection on it.
class SheetWithoutAccountingTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    UseSampleWithoutAccounting();
  }
};

TEST_F(SheetWithoutAccountingTest, TourOfThePrinterSheet) {
  const std::vector<PrnCase> cases = {
      // One administrator's visits, as on the accounting model; the
      // automatic owner is the user at the computer.
      {"automatic owner name", {{u"Init", {{u"Init", 1343, Do::Shows, 0, u"admin\\"}}}}, {{kNameType, 0}}},
      {"typed owner name", {{u"Init", {{u"Init", 1061, Do::Select, 1}, {u"Init", 1343, Do::Type, 0, u"Alice"}}}},
       {{kNameType, 7}}, {{kOwnerName, u"Alice"}}},
      {"typed owner name shown again", {{u"Init", {{u"Init", 1343, Do::Is, 0, u"Alice"}}}}, {{kNameType, 7}}},
      // The name holds 31 characters: a 32nd typed is not taken.
      {"owner name as long as it may be",
       {{u"Init", {{u"Init", 1343, Do::Type, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"}}}},
       {{kNameType, 7}}, {{kOwnerName, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"}}},
      {"owner name as long as it may be shown again",
       {{u"Init", {{u"Init", 1343, Do::Is, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"}}}}, {}},
      // Without accounting an empty owner is not asked about.
      {"empty owner name", {{u"Init", {{u"Init", 1343, Do::Type, 0, u"\b"}}}}, {{kNameType, 7}}, {{kOwnerName, u""}}},
      {"accounting and header print", {{u"Init", {{u"Init", 3474, Do::Select, 1}, {u"Init", 1063, Do::Select, 1}}}},
       {{kAccounting, 1}, {kHeaderLimit, 1}}},
      {"owner name with accounting",
       {{u"Init", {{u"Init", 1343, Do::Shows, 0, u"admin\\"}, {u"Init", 1061, Do::Select, 1},
                   {u"Init", 1343, Do::Type, 0, u"Bob"}}}},
       {{kNameType, 7}}, {{kOwnerName, u""}}},
      {"owner name with accounting shown again", {{u"Init", {{u"Init", 1343, Do::Is, 0, u"Bob"}}}}, {}},
      {"colour protection refused without its password",
       {{u"Init", {{u"Init", 3476, Do::Click}}}, {u"Colour Protection", {}, End::Cancel}}, {{kColourProtect, 0}}},
      {"defaults of the init page", {{u"Init", {{u"Init", 1090, Do::Click}}}}, {{kAccounting, 0}, {kHeaderLimit, 0}}},
  };
  // Without the right: the owner and the defaults dimmed (accounting mode 0).
  TourPrinterSheet(cases, {{u"Init", {{u"Init", 1061, Do::Dimmed}, {u"Init", 1343, Do::Dimmed},
                                      {u"Init", 1299, Do::Dimmed}, {u"Init", 1090, Do::Dimmed}}}});
}

// The header-print dialog of the Stamp page: which job items print where,
// in which colour and font; what OK leaves in the document's settings.
TEST_F(SheetTest, TourOfTheHeaderPrintDialog) {
  constexpr WORD kUserName = 0x0510, kUserNamePos = 0x015F, kDocName = 0x0512, kDocNamePos = 0x0161,
                 kColour = 0x0175, kSize = 0x0167, kBold = 0x0168, kItalic = 0x0169, kFace = 0x0166,
                 kQuality = 0x0172, kWidth = 0x0174;
  struct Case {
    const char *name;
    std::vector<Act> acts;
    std::vector<Check> stored;
    const char16_t *face = nullptr;  // the face stored, when the case names one
    End end = End::Ok;
  } cases[] = {
      // The list's first line is the user name, the third the document name.
      {"user name top right in blue, bold 12 points",
       {{nullptr, 1578, Do::Select, 0}, {nullptr, 1369, Do::Click}, {nullptr, 1605, Do::Click},
        {nullptr, 1587, Do::Select, 2}, {nullptr, 1583, Do::Choose, 0, u"12"}, {nullptr, 1584, Do::Click}},
       {{kUserName, 1}, {kUserNamePos, 0x0301}, {kColour, 0x00FF0000}, {kSize, 12}, {kBold, 700}}},
      {"document name bottom centre, italic",
       {{nullptr, 1578, Do::Select, 2}, {nullptr, 1369, Do::Click}, {nullptr, 1607, Do::Click},
        {nullptr, 1585, Do::Click}},
       {{kDocName, 1}, {kDocNamePos, 0x0203}, {kItalic, 1}, {kUserName, 0}, {kUserNamePos, 0x0101}}},
      // A face the printer has as a device font keeps its name; the other
      // font fields come from the face that shows it on screen (the
      // model's header font asks for proof quality), the width too, after
      // Default gave the TrueType face's.
      {"device font", {{nullptr, 1614, Do::Click}, {nullptr, 1581, Do::Choose, 0, u"Orvu Sans"}},
       {{kQuality, 0}, {kWidth, 0}}, u"Orvu Sans"},
      {"defaults", {{nullptr, 1578, Do::Select, 0}, {nullptr, 1369, Do::Click}, {nullptr, 1584, Do::Click},
                    {nullptr, 1614, Do::Click}},
       {{kUserName, 0}, {kBold, 0}, {kWidth, 0}}},
      {"cancelled", {{nullptr, 1578, Do::Select, 0}, {nullptr, 1369, Do::Click}, {nullptr, 1605, Do::Click}},
       {{kUserName, 0}, {kUserNamePos, 0x0101}}, nullptr, End::Cancel},
      // Each position radio carries its own name (what a screen reader
      // reads), from the row and column captions it stands between.
      {"position radios named",
       {{nullptr, 1603, Do::Is, 0, u"Top Left"}, {nullptr, 1604, Do::Is, 0, u"Top Centre"},
        {nullptr, 1605, Do::Is, 0, u"Top Right"}, {nullptr, 1606, Do::Is, 0, u"Bottom Left"},
        {nullptr, 1607, Do::Is, 0, u"Bottom Centre"}, {nullptr, 1608, Do::Is, 0, u"Bottom Right"}},
       {{kUserNamePos, 0x0101}}},
      // The item list shows each item's value at its tab stop, inside the
      // list, after the longest name.
      {"item list columns", {{nullptr, 1578, Do::Column, 1, nullptr, 130}}, {{kUserNamePos, 0x0101}}},
  };
  const std::vector<BYTE> before = PrinterDevmode();
  ASSERT_EQ(Get(const_cast<BYTE *>(before.data()), kQuality), 2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog's sample fonts are deleted once, whichever way it closes.
    const DWORD stale = HostGdiStaleDeletes();
    std::vector<BYTE> out =
        TourDocumentSheet(printer_, {{u"Paper", {{u"Stamp", 1091, Do::Click}}}, {u"Header Print", c.acts, c.end}});
    EXPECT_EQ(HostGdiStaleDeletes(), stale);
    for (const Check &k : c.stored) {
      EXPECT_EQ(Get(out.data(), k.id), k.want) << "setting " << k.id;
    }
    if (c.face) {
      auto face = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(out.data(), nullptr, kFace, DDM_TYPE_STRING));
      EXPECT_EQ(std::u16string(face ? face : u"?"), c.face);
    }
  }
  // The administrator forces header printing for every job: a user then
  // sees the settings, the positions' row and column captions with them,
  // greyed.
  HostSetUser(u"admin", TRUE);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  Tour init;
  init.visits = {{u"Init", {{u"Init", 1063, Do::Select, 1}}}};
  HostUserSetDialogScript(RunTour, &init);
  EXPECT_TRUE(PrinterPropertiesW(nullptr, admin));
  ClosePrinter(admin);
  for (const std::string &f : init.faults) ADD_FAILURE() << f;
  HostSetUser(u"user", FALSE);
  std::vector<Act> greyed = {{nullptr, 1578, Do::Select, 0}};
  for (int id : {1369, 1603, 1608, 1609, 1610, 1611, 1612, 1613, 1587, 1581, 1583, 1584, 1585})
    greyed.push_back({nullptr, id, Do::Dimmed});
  TourDocumentSheet(printer_, {{u"Paper", {{u"Stamp", 1091, Do::Click}}}, {u"Header Print", greyed}});
}

// The same line in black and white: its Graphics page carries the
// lightness and contrast adjustment itself.
class SheetMonochromeTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    UseSampleMonochrome();
  }
};

TEST_F(SheetMonochromeTest, TourOfTheGraphicsPage) {
  constexpr WORD kDepth = 0x010F, kByObject = 0x0522, kObject = 0x0110, kLightAll = 0x0112, kContrastImages = 0x011D;
  const DocCase cases[] = {
      {"depth and lightness of all objects",
       {{u"Paper", {{u"Graphics", 1080, Do::Select, 1}, {u"Graphics", 1094, Do::Type, 0, u"12"}}}},
       {{kDepth, 1}},
       {{kLightAll, 12}}},
      {"contrast of images",
       {{u"Paper", {{u"Graphics", 1317, Do::Click}, {u"Graphics", 1098, Do::Select, 2},
                    {u"Graphics", 1103, Do::Type, 0, u"-7"}}}},
       {{kByObject, 1}, {kObject, 2}},
       {{kContrastImages, -7}, {kLightAll, 0}}},
      // The scroll bar goes right to raise the lightness, the spin down to lower it.
      {"lightness by scroll bar and spin",
       {{u"Paper", {{u"Graphics", 1097, Do::Down}, {u"Graphics", 1097, Do::Down}, {u"Graphics", 3563, Do::Down},
                    {u"Graphics", 1094, Do::Is, 0, u"1"}, {u"Graphics", 1104, Do::Up},
                    {u"Graphics", 1103, Do::Is, 0, u"-1"}, {u"Graphics", 3562, Do::Up},
                    {u"Graphics", 1103, Do::Is, 0, u"0"}}}},
       {},
       {{kLightAll, 1}}},
      {"lightness typed, then the contrast's scroll bar",
       {{u"Paper", {{u"Graphics", 1094, Do::Type, 0, u"12"}, {u"Graphics", 1104, Do::Up},
                    {u"Graphics", 1094, Do::Is, 0, u"12"}}}},
       {},
       {{kLightAll, 12}}},
  };
  for (const DocCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> out = TourDocumentSheet(printer_, c.visits);
    for (const Check &k : c.stored) EXPECT_EQ(Get(out.data(), k.id), k.want) << "setting " << k.id;
    for (const Check &k : c.raw) EXPECT_EQ(Value(out.data(), k.id, true), k.want) << "setting " << k.id;
  }
}

// The Web button of the Paper and Output pages: the device-configuration DLL
// that comes with the driver finds the printer, and the browser is asked
// for its web page.
class SheetWebTest : public SheetTest {
 protected:
  // The DLL as the driver's installation puts it beside the model file.
  void InstallDll(bool installed) {
    char path[1024] = {};
    ASSERT_TRUE(HostPathToUnix(sampleprinter::InDriverDir(u"ORVUDC.so").c_str(), path, sizeof path));
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (installed) {
      ASSERT_TRUE(std::filesystem::copy_file(std::string(ORVU_SAMPLE_MODELS) + "/ORVUDC.so", path, ec)) << path;
    }
  }
  // The address as a user types it on the Option page; null: none.
  void StoreAddress(const char16_t *address) {
    TourPrinterSheet({{"address typed", {{u"Init", {{u"Option", 1750, Do::Type, 0, address ? address : u"\b"}}}},
                       {}, {{kAddress, address ? address : u""}}}},
                     {{u"Init", {}}});
  }
  // Presses the button on the page; what the shell was asked to open then
  // (empty when nothing).
  std::u16string PressWeb(const char16_t *page, HANDLE printer = nullptr, const char16_t *name = u"C550") {
    const DWORD count = HostShellRequests(nullptr);
    Tour t;
    t.visits = {{u"Paper", {{page, 3831, Do::Click}}}};
    HostUserSetDialogScript(RunTour, &t);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer ? printer : printer_, const_cast<LPWSTR>(name),
                                  reinterpret_cast<PDEVMODEW>(out.data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER),
              IDOK);
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    HOSTSHELLREQUEST last{};
    const DWORD opened = HostShellRequests(&last) - count;
    EXPECT_LE(opened, 1u);
    if (!opened) return u"";
    EXPECT_EQ(std::u16string(last.verb), u"open");
    EXPECT_EQ(std::u16string(last.parameters), u"");
    EXPECT_EQ(last.show, SW_SHOW);
    return last.file;
  }
  std::u16string StoredAddress() {
    DWORD total = 0;
    LPBYTE stored = nullptr;
    EXPECT_TRUE(kvGetPrinterDataFromRegistry(printer_, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0) && stored);
    if (!stored) return u"?";
    auto text = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(nullptr, stored, kAddress, DDM_TYPE_STRING));
    std::u16string s = text ? text : u"?";
    GlobalFree(stored);
    return s;
  }
};

TEST_F(SheetWebTest, OpensThePrintersWebPageWhereTheDllFindsIt) {
  struct Case {
    const char *name;
    const char16_t *port;
    const char16_t *typed;  // on the Option page; null: never asked
    bool dll;
    const char16_t *opened;  // the page the browser is asked for; empty: none
  } cases[] = {
      {"the address the user stored", u"LPT1:", u"192.168.1.20", true, u"http://192.168.1.20/"},
      {"the address the network port names", u"IP_10.0.0.7", nullptr, true, u"http://10.0.0.7/"},
      {"the stored address before the port's", u"IP_10.0.0.7", u"192.168.1.20", true, u"http://192.168.1.20/"},
      {"a stored address that is none: the port's", u"IP_10.0.0.7", u"10.0.0.300", true, u"http://10.0.0.7/"},
      {"no address anywhere", u"LPT1:", nullptr, true, u""},
      {"a stored address that is none", u"LPT1:", u"10.0.0.300", true, u""},
      {"without the DLL", u"LPT1:", u"192.168.1.20", false, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MovePrinter(c.port, PRINTER_ATTRIBUTE_LOCAL);
    InstallDll(c.dll);
    StoreAddress(c.typed);
    for (const char16_t *page : {u"Paper", u"Output"}) {
      SCOPED_TRACE(Narrow(page));
      EXPECT_EQ(Narrow(PressWeb(page)), Narrow(c.opened));
    }
    // What the user stored stays, whether or not the device was found.
    EXPECT_EQ(Narrow(StoredAddress()), Narrow(c.typed ? c.typed : u""));
  }
}

// On a local bidirectional port the model's own status viewer is started
// for the printer when it is installed; otherwise the web page is opened.
TEST_F(SheetWebTest, StartsTheLocalViewerWhereOneIsInstalled) {
  namespace fs = std::filesystem;
  MovePrinter(u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  InstallDll(true);
  StoreAddress(u"192.168.1.20");
  // The viewer writes the arguments it got, one a line.
  const char16_t kViewer[] = u"C:\\Program Files\\Orvu Viewer\\viewer";
  char viewer[1024] = {};
  ASSERT_TRUE(HostPathToUnix(kViewer, viewer, sizeof viewer));
  const fs::path log = fs::path(viewer).parent_path() / "started.txt";
  fs::create_directories(fs::path(viewer).parent_path());
  {
    std::ofstream v(viewer);
    v << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << ".part'; done\n"
      << "mv '" << log.string() << ".part' '" << log.string() << "'\n";
  }
  fs::permissions(viewer, fs::perms::owner_all);
  auto install = [&](const char16_t *model) {
    HostSetRunAsSystem(TRUE);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"SOFTWARE\\Orvu\\Status Viewer\\Models\\") + model).c_str(),
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              0);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvu\\Status Viewer", 0, KEY_ALL_ACCESS, &k), 0);
    EXPECT_EQ(RegSetValueExW(k, u"ViewerPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(kViewer), sizeof kViewer), 0);
    RegCloseKey(k);
    HostSetRunAsSystem(FALSE);
  };
  // Installed for another model only: the web page, the viewer not run.
  install(u"Orvu C750 PCL XL");
  EXPECT_EQ(Narrow(PressWeb(u"Paper")), "http://192.168.1.20/");
  EXPECT_FALSE(fs::exists(log));
  install(u"Orvu C550 PCL XL");
  EXPECT_EQ(Narrow(PressWeb(u"Output")), "");
  // The viewer runs on its own; wait for it to have written.
  auto started = [&] {
    for (int i = 0; i < 1000 && !fs::exists(log); ++i) Sleep(10);
    std::ifstream in(log);
    std::string args, line;
    while (std::getline(in, line)) args += line + "|";
    fs::remove(log);
    return args;
  };
  EXPECT_EQ(started(), "/L:C550|");
  // A printer's name with blanks reaches the viewer as one argument.
  HOST_PRINTER_W desk{};
  desk.pPrinterName = u"Front Desk C550";
  desk.pPortName = u"USB002";
  desk.pDriverName = sampleprinter::kDriver;
  desk.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
  HostSetUser(u"admin", TRUE);
  ASSERT_TRUE(HostAddPrinter(&desk));
  SetPrinterDevmode(PrinterDevmode(), desk.pPrinterName);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(desk.pPrinterName), &h, &all));
  BYTE id[PRNID_SIZE];
  EXPECT_TRUE(CrUsrReg_KvzCreatePRNID(h, id) && setPRNID(h, id));
  EXPECT_EQ(Narrow(PressWeb(u"Paper", h, desk.pPrinterName)), "");
  ClosePrinter(h);
  EXPECT_EQ(started(), "/L:Front Desk C550|");
}

namespace {

// The full-scale printing page of the margin sub-sheet: the user's own
// margins of the document's paper (A4) reach the margin store on OK.
TEST_F(SheetTest, TourOfTheFullScalePage) {
  constexpr WORD kUseOwn = 0x0183, kA4 = 9;
  constexpr char16_t kKey[] = u"SOFTWARE\\Orvu\\C550\\";
  struct Case {
    const char *name;
    std::vector<Act> acts;
    LONG useOwn;
    LONG left, top, right = -1, bottom = -1;  // in the store, in tenths of a millimetre; -1 not checked
  } cases[] = {
      // Millimetres with one decimal, as the limits beside the edits say.
      // Each edit's limits stand above it, in the unit chosen.
      {"typed margins", {{u"Full-Scale Printing", 1665, Do::Is, 0, u"&Left Margin (0.0 - 50.0 mm):"},
                         {u"Full-Scale Printing", 1680, Do::Is, 0, u"&Right Margin (0.0 - 50.0 mm):"},
                         {u"Full-Scale Printing", 1675, Do::Is, 0, u"&Top Margin (0.0 - 50.0 mm):"},
                         {u"Full-Scale Printing", 1685, Do::Is, 0, u"&Bottom Margin (0.0 - 50.0 mm):"},
                         {u"Full-Scale Printing", 1668, Do::Is, 0, u"mm"},
                         {u"Full-Scale Printing", 1666, Do::Type, 0, u"12.5"},
                         {u"Full-Scale Printing", 1676, Do::Type, 0, u"20"}}, 1, 125, 200},
      {"margins left as shown", {}, 1, 125, 200},
      {"right and bottom margins", {{u"Full-Scale Printing", 1681, Do::Type, 0, u"15"},
                                    {u"Full-Scale Printing", 1686, Do::Type, 0, u"8.5"}}, 1, 125, 200, 150, 85},
      // Each spin steps its own side, the one whose edit it stands beside.
      {"spins", {{u"Full-Scale Printing", 1667, Do::Up}, {u"Full-Scale Printing", 1666, Do::Is, 0, u"12.6"},
                 {u"Full-Scale Printing", 1677, Do::Down}, {u"Full-Scale Printing", 1676, Do::Is, 0, u"19.9"},
                 {u"Full-Scale Printing", 1682, Do::Up}, {u"Full-Scale Printing", 1681, Do::Is, 0, u"15.1"},
                 {u"Full-Scale Printing", 1687, Do::Down}, {u"Full-Scale Printing", 1686, Do::Is, 0, u"8.4"}},
       1, 126, 199, 151, 84},
      // A margin beyond its side's limits is refused as the edit is left and
      // shows the stored one again; the others keep theirs.
      {"margin out of range", {{u"Full-Scale Printing", 1681, Do::Type, 0, u"999"},
                               {u"Full-Scale Printing", 1666, Do::Type, 0, u"10"},
                               {u"Full-Scale Printing", 1681, Do::Is, 0, u"15.1"}},
       1, 100, 199, 151, 84},
      // Shown in inches with two decimals; the untouched top keeps its value.
      {"inches", {{u"Full-Scale Printing", 1690, Do::Click}, {u"Full-Scale Printing", 1665, Do::Is, 0, u"&Left Margin (0.00 - 1.97 in):"},
                  {u"Full-Scale Printing", 1688, Do::Is, 0, u"in"}, {u"Full-Scale Printing", 1666, Do::Type, 0, u"0.50"}},
       1, 127, 199},
      // Default restores the page's settings and empties the store.
      {"defaults", {{u"Full-Scale Printing", 1090, Do::Click}}, 0, PPMGN_DEFAULT, PPMGN_DEFAULT},
  };
  // The document asks for the user's own margins.
  std::vector<BYTE> in = PrinterDevmode();
  ASSERT_TRUE(Set(in.data(), kUseOwn, 1));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tour t;
    t.visits = {{u"Paper", {{u"Paper", 1354, Do::Click}}}, {u"Margin", c.acts}};
    HostUserSetDialogScript(RunTour, &t);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                  reinterpret_cast<PDEVMODEW>(out.data()), reinterpret_cast<PDEVMODEW>(in.data()),
                                  DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    EXPECT_EQ(Get(out.data(), kUseOwn), c.useOwn);
    LONG stored[4] = {};  // top, bottom, right, left
    ASSERT_EQ(PpMgn_GetUiMargin_Priority(printer_, kA4, stored, kKey, DMORIENT_PORTRAIT), PPMGN_OK);
    EXPECT_EQ(stored[3], c.left);
    EXPECT_EQ(stored[0], c.top);
    if (c.right >= 0) {
      EXPECT_EQ(stored[2], c.right);
    }
    if (c.bottom >= 0) {
      EXPECT_EQ(stored[1], c.bottom);
    }
  }
}

// The accounting prompt as a user meets it at print time, once an
// administrator has switched it on in the printer sheet: the entries of the
// ID type chosen, the others hidden; OK hands them to the job, Cancel
// cancels the job.
TEST_F(SheetTest, TourOfTheAccountingPrompt) {
  constexpr WORD kType = 0x143F, kUserId = 0x1436, kAccount = 0x1438, kChargeId = 0x1440;
  {
    HostSetUser(u"admin", TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
    Tour t;
    t.visits = {{u"Init", {{u"Init", 3581, Do::Click}}}, {u"Accounting Details", {{nullptr, 3525, Do::Click}}}};
    HostUserSetDialogScript(RunTour, &t);
    EXPECT_TRUE(PrinterPropertiesW(nullptr, admin));
    ClosePrinter(admin);
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    HostSetUser(u"user", FALSE);
  }
  const std::vector<Act> userIdShown = {{nullptr, 1299, Do::Live}, {nullptr, 1343, Do::Live}, {nullptr, 1300, Do::Live},
                                        {nullptr, 1347, Do::Live}, {nullptr, 3522, Do::Live}, {nullptr, 3523, Do::Live},
                                        {nullptr, 3529, Do::Hidden}, {nullptr, 3531, Do::Hidden},
                                        {nullptr, 3530, Do::Hidden}, {nullptr, 3532, Do::Hidden}};
  const std::vector<Act> chargeShown = {{nullptr, 3529, Do::Live}, {nullptr, 3531, Do::Live}, {nullptr, 1299, Do::Hidden},
                                        {nullptr, 1343, Do::Hidden}, {nullptr, 1300, Do::Hidden},
                                        {nullptr, 1347, Do::Hidden}, {nullptr, 3522, Do::Hidden},
                                        {nullptr, 3523, Do::Hidden}};
  auto join = [](std::vector<Act> a, const std::vector<Act> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char *name;
    std::vector<Act> acts;
    End end;
    LONG type;
    std::vector<std::pair<WORD, std::u16string>> texts;
    const char *owner = nullptr;    // the job header's owner line begins so
    const char *account = nullptr;  // the account line; null: none
  } cases[] = {
      {"user ID, password and account",
       join(join({{nullptr, 3552, Do::Checked, 0, nullptr, 1}}, userIdShown),
            {{nullptr, 1343, Do::Type, 0, u"alice"}, {nullptr, 1347, Do::Type, 0, u"pw12"},
             {nullptr, 3523, Do::Type, 0, u"acct7"}}),
       End::Ok, 0, {{kUserId, u"alice"}, {kAccount, u"acct7"}}, "@JOAU=3:alice:", "@ACNT=acct7\""},
      // The charge password opens once a charge user ID is typed.
      {"charge user ID",
       join(join({{nullptr, 3553, Do::Click}}, chargeShown),
            {{nullptr, 3530, Do::Dimmed}, {nullptr, 3532, Do::Dimmed}, {nullptr, 3531, Do::Type, 0, u"bob"},
             {nullptr, 3530, Do::Live}, {nullptr, 3532, Do::Live}, {nullptr, 3532, Do::Type, 0, u"1234"}}),
       End::Ok, 1, {{kChargeId, u"bob"}, {kUserId, u""}}, "@JOAU=3:UnknownUser:"},
      // Back to the user ID: OK drops the charge entries.
      {"charge user ID given up",
       join(join({{nullptr, 3553, Do::Click}, {nullptr, 3531, Do::Type, 0, u"bob"}, {nullptr, 3552, Do::Click}},
                 userIdShown),
            {{nullptr, 1343, Do::Type, 0, u"carol"}}),
       End::Ok, 0, {{kUserId, u"carol"}, {kChargeId, u""}}, "@JOAU=3:carol:"},
      // The model's limit: a 32nd character typed is not taken.
      {"user ID as long as it may be",
       {{nullptr, 1343, Do::Type, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
        {nullptr, 1343, Do::Is, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"}},
       End::Ok, 0, {{kUserId, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"}}, "@JOAU=3:ABCDEFGHIJKLMNOPQRSTUVWXYZabcde:"},
      {"cancelled", {{nullptr, 1343, Do::Type, 0, u"dave"}}, End::Cancel, -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rec_.calls.clear();
    Tour t;
    t.visits = {{u"Job Accounting", c.acts, c.end}};
    HostUserSetDialogScript(RunTour, &t);
    HostUserSetMessageBoxScript(RecordBox, &t);
    std::vector<BYTE> app = PrinterDevmode();
    ASSERT_TRUE(Set(app.data(), 0x0535, 1));  // the job header is wanted
    HDC dc = CreateDCW(u"Orvu C550", u"C550", nullptr, reinterpret_cast<const DEVMODEW *>(app.data()));
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Accounted", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &di);
    HostUserSetDialogScript(nullptr, nullptr);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    if (c.end == End::Cancel) {
      EXPECT_EQ(job, SP_ERROR);
      EXPECT_EQ(t.boxes.size(), 1u);
    } else {
      EXPECT_GT(job, 0);
      // The printer data the renderer was handed for the job.
      const std::vector<BYTE> *pd = nullptr;
      for (const auto &k : rec_.calls) {
        if (k.code == 0x500B) pd = &k.in;
      }
      ASSERT_NE(pd, nullptr);
      std::vector<BYTE> block = *pd;
      WORD type = 0;
      DWORD size = 0;
      ULONG_PTR v = 0;
      ASSERT_EQ(ddm_GetValue(kType, nullptr, block.data(), &type, &size, &v), 0);
      EXPECT_EQ(LONG(cdmDmConvertDWORD(type, v)), c.type);
      for (const auto &[id, want] : c.texts) {
        ASSERT_EQ(ddm_GetValue(id, nullptr, block.data(), &type, &size, &v), 0) << id;
        EXPECT_EQ(std::u16string(v ? reinterpret_cast<LPCWSTR>(v) : u""), want) << "setting " << id;
      }
      // The job header the renderer was handed: its owner and account lines.
      std::string header;
      for (const auto &k : rec_.calls) {
        if (k.code == 0x5025) header.assign(k.in.begin(), k.in.end());
      }
      const size_t owner = header.find("@JOAU=");
      EXPECT_TRUE(owner != std::string::npos && owner == header.rfind("@JOAU=")) << "one owner line\n" << header;
      EXPECT_NE(header.find(std::string("@PJL SET JOBATTR=\"") + c.owner), std::string::npos) << header;
      EXPECT_EQ(header.find("@ACNT=") != std::string::npos, c.account != nullptr) << header;
      if (c.account) {
        EXPECT_NE(header.find(std::string("@PJL SET JOBATTR=\"") + c.account), std::string::npos) << header;
      }
      EXPECT_EQ(EndDoc(dc), 1);
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
}

}  // namespace

class SheetFaxTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    UseFaxSample();
  }
};

// Each sheet of the fax model in one visit of every page, a setting on each
// page the model has settings for, ended with OK. The fax has no colour
// adjustment and no stamps: their controls are greyed, not dead (the
// black-and-white Graphics page's lightness and contrast edits, spins and
// scroll bars too), while a range of the driver's own, the copies, still
// takes what is typed.
TEST_F(SheetFaxTest, TourOfTheThreeSheets) {
  constexpr WORD kHeaderAtStart = 0x0535;
  const std::vector<Visit> document = {
      {u"Paper", {{u"Paper", kLandscapeRadio, Do::Click}, {u"Paper", 1011, Do::Type, 0, u"3"},
                  {u"Output", 1016, Do::Select, 1}, {u"Graphics", 1311, Do::Dimmed},
                  {u"Graphics", 1094, Do::Dimmed}, {u"Graphics", 3563, Do::Dimmed}, {u"Graphics", 1097, Do::Dimmed},
                  {u"Graphics", 1103, Do::Dimmed}, {u"Graphics", 3562, Do::Dimmed}, {u"Graphics", 1104, Do::Dimmed},
                  {u"Stamp", 1362, Do::Dimmed}, {u"Detail", 3303, Do::Select, 1}}}};
  const std::vector<Check> stored = {{kOrientation, DMORIENT_LANDSCAPE}, {kCopies, 3}, {kTray, 1},
                                     {kHeaderAtStart, 0}};
  struct Case {
    const char *name;
    bool advanced;
  } cases[] = {{"document sheet", false}, {"advanced document sheet", true}};
  const std::vector<BYTE> before = PrinterDevmode();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tour t;
    t.visits = document;
    HostUserSetDialogScript(RunTour, &t);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    if (c.advanced) {
      memcpy(out.data(), before.data(), out.size());
      EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                            reinterpret_cast<PDEVMODEW>(out.data()), reinterpret_cast<PDEVMODEW>(out.data())),
                1);
    } else {
      EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                    reinterpret_cast<PDEVMODEW>(out.data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER),
                IDOK);
    }
    EXPECT_EQ(t.next, t.visits.size());
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
    for (const Check &k : stored) {
      EXPECT_NE(Value(before.data(), k.id, false), k.want) << "setting " << k.id << " already held it";
      EXPECT_EQ(Value(out.data(), k.id, false), k.want) << "setting " << k.id;
    }
  }
  SCOPED_TRACE("printer sheet");
  TourPrinterSheet({{"accounting and the optional tray unit",
                     {{u"Init", {{u"Init", 3474, Do::Select, 1}, {u"Option", 3742, Do::Select, 1}}}},
                     {{kAccounting, 1}, {kTrayUnit, 1}}}},
                   {{u"Init", {{u"Init", 3474, Do::Dimmed}, {u"Option", 3742, Do::Dimmed}}}});
}
