/*
 * Creates dialogs from the templates in a resource module and checks their controls, fonts,
 * notifications and results. A shared dialog procedure writes what it receives into a record that
 * the test passes as the creation parameter. Modal dialogs are driven by a script callback that
 * clicks and types as a user would, and without one they end as cancelled. The fixture compares
 * the window count before and after, so a test must destroy each window it creates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/host.h"
#include "win/hostuser.h"
#include "win/windows.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

// Filled in by Proc and read by the test after the dialog is gone, so it has to outlive the
// dialog.
struct Seen {
  std::vector<std::pair<WORD, WORD>> commands;  // id, code
  LPARAM initParam = 0;
  HWND dlg = nullptr;
};

// Needs a Seen pointer as the creation parameter, since WM_INITDIALOG writes through it without a
// check.
INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored the pointer. Commands that arrive earlier, while the
  // controls are being created, are therefore not recorded.
  auto *s = reinterpret_cast<Seen *>(GetWindowLongPtrW(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(h, DWLP_USER, lp);
      reinterpret_cast<Seen *>(lp)->initParam = lp;
      reinterpret_cast<Seen *>(lp)->dlg = h;
      // These two entries are what the script later selects by index, and the limit of three
      // characters set below is what its typing runs into.
      SendDlgItemMessageW(h, 40, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Plain"));
      SendDlgItemMessageW(h, 40, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Thick"));
      SendDlgItemMessageW(h, 30, EM_LIMITTEXT, 3, 0);
      return TRUE;
    case WM_COMMAND:
      if (s) s->commands.push_back({LOWORD(wp), HIWORD(wp)});
      // 77 is unlike any button id, so a test that gets it back knows the result came from
      // EndDialog here.
      if (LOWORD(wp) == IDOK) EndDialog(h, 77);
      if (LOWORD(wp) == IDCANCEL) EndDialog(h, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, since only the templates are needed and no code is to run.
    mod_ = LoadLibraryExW(u"winusert.zrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(mod_, nullptr);
    base_ = HostUserWindowCount();
  }
  void TearDown() override {
    // Scripts are dropped after each test, so that one test's answers do not drive the next one's
    // dialogs.
    HostUserSetDialogScript(nullptr, nullptr);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    EXPECT_EQ(HostUserWindowCount(), base_);
    FreeLibrary(mod_);
  }
  HMODULE mod_ = nullptr;
  DWORD base_ = 0;
};

TEST_F(DialogTest, ModelessDialogFromTemplateHasItsControls) {
  Seen s;
  HWND d = CreateDialogParamW(mod_, MAKEINTRESOURCEW(100), nullptr, Proc, reinterpret_cast<LPARAM>(&s));
  ASSERT_NE(d, nullptr);
  // The parameter reached the procedure unchanged.
  EXPECT_EQ(s.initParam, reinterpret_cast<LPARAM>(&s));
  WCHAR buf[32];
  GetWindowTextW(d, buf, 32);
  EXPECT_EQ(std::u16string(buf), u"Settings");
  for (int id : {10, 20, 21, 22, 23, 30, 40, 50, 60, IDOK, IDCANCEL}) EXPECT_NE(GetDlgItem(d, id), nullptr) << id;
  WCHAR cls[16];
  GetClassNameW(GetDlgItem(d, 40), cls, 16);
  EXPECT_EQ(std::u16string(cls), u"COMBOBOX");
  // 8 x 8 dialog units at (70, 20) of the combo box.
  RECT r{70, 20, 130, 100};
  // Turns the dialog units into pixels in place, so the position can be compared with the
  // control's real one, taken relative to the dialog's corner.
  MapDialogRect(d, &r);
  RECT wr;
  GetWindowRect(GetDlgItem(d, 40), &wr);
  RECT dr;
  GetWindowRect(d, &dr);
  EXPECT_EQ(wr.left - dr.left, r.left);
  EXPECT_EQ(wr.top - dr.top, r.top);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 10)) << "the first tab stop takes the focus";
  DestroyWindow(d);
}

// The template's 8-point font reaches the dialog and every control, sized
// as the templates were laid out for it: text no wider or taller, in dialog
// units, than the Windows dialog font, so labels are not cut.
TEST_F(DialogTest, ControlsTakeTheTemplatesFontAtItsDialogUnits) {
  Seen s;
  HWND d = CreateDialogParamW(mod_, MAKEINTRESOURCEW(100), nullptr, Proc, reinterpret_cast<LPARAM>(&s));
  ASSERT_NE(d, nullptr);
  auto font = reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  for (int id : {10, 20, 30, 40, 50, IDOK})
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(d, id, WM_GETFONT, 0, 0)), font) << id;
  // The font is measured in a memory device context. The old font is selected back before the
  // context is deleted, since the dialog still uses this one.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  SIZE sz{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &sz));
  SelectObject(dc, old);
  DeleteDC(dc);
  // 4 dialog units across and 8 down: the screen's base units.
  RECT unit{0, 0, 4, 8};
  // 4 by 8 dialog units are one base unit each way, so right and bottom now hold the base width
  // and height in pixels.
  MapDialogRect(d, &unit);
  // The average letter width, rounded: the 52 letters divided by 26 give the width of two, and
  // adding 1 before halving rounds up. A text of 312 pixels gives 12, then 13 / 2 = 6.
  EXPECT_LE((sz.cx / 26 + 1) / 2, unit.right);
  EXPECT_GE((sz.cx / 26 + 1) / 2, unit.right - 1) << "narrowed, not shrunk to nothing";
  EXPECT_LE(tm.tmHeight, unit.bottom);
  EXPECT_GE(tm.tmHeight, unit.bottom - 3);
  // The same description gives the same font to the next dialog.
  HWND again = CreateDialogParamW(mod_, MAKEINTRESOURCEW(100), nullptr, Proc, reinterpret_cast<LPARAM>(&s));
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(again, WM_GETFONT, 0, 0)), font);
  DestroyWindow(again);
  DestroyWindow(d);
  // A template without a font leaves the controls on the system font.
  HWND plain = CreateDialogParamW(mod_, MAKEINTRESOURCEW(101), nullptr, Proc, reinterpret_cast<LPARAM>(&s));
  ASSERT_NE(plain, nullptr);
  // Zero is the answer of a control that was given no font.
  EXPECT_EQ(SendDlgItemMessageW(plain, 5, WM_GETFONT, 0, 0), 0);
  DestroyWindow(plain);
}

TEST_F(DialogTest, MissingOrBrokenTemplatesFail) {
  SetLastError(0);
  // The null parameter is harmless here: the template is not found, so Proc never gets to
  // initialise a dialog.
  EXPECT_EQ(DialogBoxParamW(mod_, MAKEINTRESOURCEW(999), nullptr, Proc, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  HWND plain = CreateDialogParamW(mod_, MAKEINTRESOURCEW(101), nullptr, nullptr, 0);
  ASSERT_NE(plain, nullptr) << "a dialog without a procedure is fine";
  DestroyWindow(plain);
}

TEST_F(DialogTest, ScriptDrivesAModalDialogWithRealNotifications) {
  Seen s;
  // Runs while DialogBoxParamW below is still waiting, so the checks inside see the live dialog.
  // It must end with a click that closes it.
  HostUserSetDialogScript(
      [](HWND d, void *) {
        EXPECT_TRUE(HostUserClick(GetDlgItem(d, 10)));
        EXPECT_TRUE(HostUserClick(GetDlgItem(d, 21)));
        EXPECT_TRUE(HostUserClick(GetDlgItem(d, 23)));
        // The x is refused, 1, 2 and 3 fill the field, and 4 and 5 meet the limit.
        EXPECT_TRUE(HostUserType(GetDlgItem(d, 30), u"12x345"));
        EXPECT_TRUE(HostUserSelect(GetDlgItem(d, 40), 1));
        // The list has two entries, so index 5 is refused, and the refusal must leave no
        // notification in the list compared below.
        EXPECT_FALSE(HostUserSelect(GetDlgItem(d, 40), 5));
        EnableWindow(GetDlgItem(d, 22), FALSE);
        EXPECT_FALSE(HostUserClick(GetDlgItem(d, 22))) << "disabled";
        EXPECT_EQ(IsDlgButtonChecked(d, 10), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, 21), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, 23), UINT(BST_CHECKED)) << "another group";
        WCHAR buf[16];
        GetDlgItemTextW(d, 30, buf, 16);
        EXPECT_EQ(std::u16string(buf), u"123") << "digits only, three at most";
        GetDlgItemTextW(d, 40, buf, 16);
        EXPECT_EQ(std::u16string(buf), u"Thick");
        HostUserClick(GetDlgItem(d, IDOK));
      },
      nullptr);
  // The owner is there to show that it can be used again once the modal dialog is over.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(DialogBoxParamW(mod_, MAKEINTRESOURCEW(100), parent, Proc, reinterpret_cast<LPARAM>(&s)), 77);
  EXPECT_TRUE(IsWindowEnabled(parent)) << "the owner is enabled again";
  EXPECT_FALSE(IsWindow(s.dlg));
  // The exact order counts. Three accepted digits give three update and change pairs, 4 and 5 give
  // one EN_MAXTEXT each, and the x gives nothing. Focus notices frame the work in the edit and
  // combo boxes, and the refused selection and the disabled button leave no trace.
  std::vector<std::pair<WORD, WORD>> want = {
      {10, BN_CLICKED}, {21, BN_CLICKED}, {23, BN_CLICKED}, {30, EN_SETFOCUS},
      {30, EN_UPDATE},  {30, EN_CHANGE},  {30, EN_UPDATE},  {30, EN_CHANGE},
      {30, EN_UPDATE},  {30, EN_CHANGE},  {30, EN_MAXTEXT}, {30, EN_MAXTEXT},
      {30, EN_KILLFOCUS}, {40, CBN_SETFOCUS}, {40, CBN_SELCHANGE}, {40, CBN_SELENDOK}, {40, CBN_KILLFOCUS},
      {IDOK, BN_CLICKED},
  };
  EXPECT_EQ(s.commands, want);
  DestroyWindow(parent);
}

TEST_F(DialogTest, UnansweredModalDialogEndsAsCancelled) {
  Seen s;
  EXPECT_EQ(DialogBoxParamW(mod_, MAKEINTRESOURCEW(100), nullptr, Proc, reinterpret_cast<LPARAM>(&s)), IDCANCEL);
  ASSERT_FALSE(s.commands.empty());
  // The cancel came through the procedure as an ordinary command, so a dialog's own cancel
  // handling runs here too.
  EXPECT_EQ(s.commands.back().first, IDCANCEL);
}

TEST_F(DialogTest, MessageBoxAnswersWithItsDefaultButtonOrTheScript) {
  // With no script the default button answers: the first unless a flag picks another, so the
  // second of abort, retry and ignore gives IDRETRY.
  struct Case {
    UINT type;
    int want;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
  };
  for (const Case &c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"title", c.type), c.want) << c.type;
  // The script says no where the default would have been yes, which shows that it takes
  // precedence.
  HostUserSetMessageBoxScript([](HWND, LPCWSTR, LPCWSTR, UINT, void *) { return IDNO; }, nullptr);
  // The call returns a running count, so the text and type read below are known to belong to the
  // one box shown in between.
  DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
  EXPECT_EQ(MessageBoxW(nullptr, u"Really?", u"t", MB_YESNO), IDNO);
  WCHAR buf[16];
  UINT type = 0;
  EXPECT_EQ(HostUserLastMessageBox(buf, 16, &type), before + 1);
  EXPECT_EQ(std::u16string(buf), u"Really?");
  EXPECT_EQ(type, UINT(MB_YESNO));
}

TEST_F(DialogTest, DialogItemIntegers) {
  HWND d = CreateDialogParamW(mod_, MAKEINTRESOURCEW(101), nullptr, nullptr, 0);
  ASSERT_NE(d, nullptr);
  // The rows sit on the limits: 4294967295 is the largest unsigned value and one more fails, while
  // 2147483648 is one too many when signed. Blanks around the number are accepted; a minus without
  // the sign flag, a trailing letter and empty text are not.
  struct Case {
    const char16_t *text;
    BOOL sign;
    BOOL ok;
    UINT value;
  } cases[] = {
      {u"42", FALSE, TRUE, 42},          {u" 7 ", FALSE, TRUE, 7},       {u"-5", TRUE, TRUE, UINT(-5)},
      {u"-5", FALSE, FALSE, 0},          {u"4294967295", FALSE, TRUE, 4294967295u},
      {u"4294967296", FALSE, FALSE, 0},  {u"2147483648", TRUE, FALSE, 0}, {u"", FALSE, FALSE, 0},
      {u"12a", FALSE, FALSE, 0},
  };
  for (const Case &c : cases) {
    SetDlgItemTextW(d, 5, c.text);
    // Neither TRUE nor FALSE, so the check shows that the call wrote the flag, on failure as well.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(d, 5, &ok, c.sign), c.value) << int(&c - cases);
    EXPECT_EQ(ok, c.ok);
  }
  // The value is passed as 4294967284; the sign flag makes it come out as -12.
  SetDlgItemInt(d, 5, UINT(-12), TRUE);
  WCHAR buf[16];
  GetDlgItemTextW(d, 5, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"-12");
  DestroyWindow(d);
}

}  // namespace
