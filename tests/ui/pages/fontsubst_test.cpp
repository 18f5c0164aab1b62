// The TrueType substitution dialog over the sample model (device fonts
// "Orvu Sans" and "Orvu Mono", default pairs Arial and Helvetica to Sans,
// Courier New to Mono), with a screen of our own TrueType faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ttsub.h"
#include "tests/support/pagetest.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace {

// The tests here drive the substitution dialog through its controls and then look at what the
// printer has stored. TestFaces hands a fixed set of faces to the dialog's callback, so the lines
// and their order are known: Arial, Arial Bold, Courier New, Times New Roman. SetUp must install
// it before Run opens the dialog. Run's script acts as the user and has to end by clicking a
// button, whose number comes back as the result. Stored then reads the printer's table to tell a
// written change from a cancelled one.
int TestFaces(UI_TTFACE_ADD add, void *ctx) {
  struct Face {
    const char16_t *name;
    DWORD type;
  };
  // A face in several styles appears once per full name; raster fonts are not listed.
  const Face faces[] = {{u"Arial", TRUETYPE_FONTTYPE},       {u"Arial", TRUETYPE_FONTTYPE},
                        {u"Arial Bold", TRUETYPE_FONTTYPE},  {u"System", 1},
                        {u"Courier New", TRUETYPE_FONTTYPE}, {u"Times New Roman", TRUETYPE_FONTTYPE}};
  // A zero from the callback ends the listing at once, and the zero is passed on to the caller.
  for (const Face &f : faces)
    if (!add(f.name, f.type, ctx)) return 0;
  return 1;
}

class FontSubstTest : public pagetest::SheetDataTest {
 protected:
  // The window tables cover both dialogs tested below, FontSubst and Font. A fatal failure in the
  // base SetUp only leaves that function, so it is checked here before its results are used.
  void SetUp() override {
    SheetDataTest::SetUp();
    if (HasFatalFailure()) return;
    uiSetTrueTypeFaceEnumerator(TestFaces);
    MakeTables({&uiWndInfoFontSubst, &uiWndInfoFont});
    ASSERT_NE(MakeTable(SheetWindow()), nullptr);
    HostSetRunAsSystem(TRUE);
  }
  // Undoes SetUp's two global settings before the base class takes the sheet down, so that the
  // next test starts from the defaults.
  void TearDown() override {
    HostSetRunAsSystem(FALSE);
    uiSetTrueTypeFaceEnumerator(nullptr);
    SheetDataTest::TearDown();
  }
  INT_PTR Run(pagetest::Script script) {
    return RunDialog(self_, 712, sheet_, uiDlgFontSubst, reinterpret_cast<LPARAM>(tbl_), std::move(script));
  }
  // A line is the face, a tab and the device font, or the text of kNone where there is none.
  // LB_GETTEXT is told no buffer size, so 256 characters must be enough for the longest line.
  static std::u16string Line(HWND dlg, int i) {
    WCHAR text[256] = {};
    SendDlgItemMessageW(dlg, 1223, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  static std::vector<std::u16string> Lines(HWND dlg) {
    std::vector<std::u16string> v;
    LRESULT n = SendDlgItemMessageW(dlg, 1223, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) v.push_back(Line(dlg, i));
    return v;
  }
  // Selecting a line by message makes the list box send no notification, so the double click is
  // sent to the dialog by hand, after the selection it refers to.
  static void DoubleClick(HWND dlg, int line) {
    SendDlgItemMessageW(dlg, 1223, LB_SETCURSEL, WPARAM(line), 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1223, LBN_DBLCLK), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1223)));
  }
  // The device font that the printer's stored table gives a face; "-" none stored.
  std::u16string Stored(LPCWSTR face) {
    // Three answers are kept apart: "-" for no stored table, an empty string for a table without
    // this face, and otherwise the device font. The name is copied before the table it was found
    // in is freed.
    TrueTypeSubstTable *t = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer_);
    if (!t) return u"-";
    LPCWSTR d = ttsb_FindTrueTypeSubstTable(t, face);
    std::u16string s = d ? d : u"";
    ttsb_FreeTrueTypeSubstTable(t);
    return s;
  }
};

const char16_t kNone[] = u"Download as soft font";

// Six faces go in and four lines come out: the second Arial is a repeat and System is a raster
// font. The default pairs fill the lines for Arial and Courier New.
TEST_F(FontSubstTest, ListsEachTrueTypeFaceOnceWithItsSubstitute) {
  std::vector<std::u16string> lines;
  LRESULT combo = -1;
  INT_PTR r = Run([&](HWND dlg) {
    lines = Lines(dlg);
    combo = SendDlgItemMessageW(dlg, 1268, CB_GETCOUNT, 0, 0);
    HostUserClick(GetDlgItem(dlg, 1308));
  });
  EXPECT_EQ(r, 1308);
  const std::vector<std::u16string> want = {u"Arial\tOrvu Sans", std::u16string(u"Arial Bold\t") + kNone,
                                            u"Courier New\tOrvu Mono", std::u16string(u"Times New Roman\t") + kNone};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(combo, 3);  // no substitution, then the two device fonts in order
  EXPECT_EQ(ui_->fontInfo, nullptr);
  // The defaults were shown but Cancel was clicked, so the printer still has no table of its own.
  EXPECT_EQ(Stored(u"Arial"), u"-");
}

TEST_F(FontSubstTest, DoubleClickCyclesAndOkWritesTheTable) {
  std::vector<std::u16string> seen;
  INT_PTR r = Run([&](HWND dlg) {
    for (int i = 0; i < 3; ++i) {
      DoubleClick(dlg, 3);
      seen.push_back(Line(dlg, 3));
    }
    DoubleClick(dlg, 3);  // Orvu Sans again
    EXPECT_EQ(SendDlgItemMessageW(dlg, 1223, LB_GETCURSEL, 0, 0), 3);
    // Entry 0 of the combo box is "no substitution", so Orvu Sans is entry 1. This shows that a
    // double click also moves the combo box.
    EXPECT_EQ(SendDlgItemMessageW(dlg, 1268, CB_GETCURSEL, 0, 0), 1);
    // The combo box sets the substitute of the chosen line.
    SendDlgItemMessageW(dlg, 1223, LB_SETCURSEL, 0, 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1223, LBN_SELCHANGE), 0);
    HostUserSelect(GetDlgItem(dlg, 1268), 0);
    seen.push_back(Line(dlg, 0));
    HostUserClick(GetDlgItem(dlg, 1307));
  });
  EXPECT_EQ(r, 1307);
  const std::vector<std::u16string> want = {u"Times New Roman\tOrvu Sans", u"Times New Roman\tOrvu Mono",
                                            std::u16string(u"Times New Roman\t") + kNone,
                                            std::u16string(u"Arial\t") + kNone};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(Stored(u"Times New Roman"), u"Orvu Sans");
  EXPECT_EQ(Stored(u"Arial"), u"");          // no longer substituted
  // OK writes the whole table, so a pair the user did not touch is stored too.
  EXPECT_EQ(Stored(u"Courier New"), u"Orvu Mono");
  EXPECT_EQ(ui_->fontInfo, nullptr);
}

TEST_F(FontSubstTest, StoredDeviceFontTheModelLacksShowsNoSubstitution) {
  const char16_t empty[1] = {0};
  TrueTypeSubstTable *t = ttsb_ModifyTrueTypeSubstTable(empty, u"Arial", u"Gone Font");
  ASSERT_NE(t, nullptr);
  // Writing a printer's data needs administer access, which a handle opened with default rights
  // may not have.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE full = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &full, &all));
  // Checked without ending the test, so the handle and the table are still released if it fails.
  EXPECT_TRUE(ttsb_SetTrueTypeSubstTable(full, t));
  ClosePrinter(full);
  ttsb_FreeTrueTypeSubstTable(t);
  std::u16string first;
  Run([&](HWND dlg) {
    first = Line(dlg, 0);
    HostUserClick(GetDlgItem(dlg, 1308));
  });
  // The stored pair replaces the default one even though its font is not on the model: Arial shows
  // no substitute, not Orvu Sans.
  EXPECT_EQ(first, std::u16string(u"Arial\t") + kNone);
}

TEST_F(FontSubstTest, WithoutPermissionNothingChangesButOkStillWrites) {
  // Set before the dialog opens, so that its controls are set up without permission.
  ui_->mayChange = 0;
  std::u16string before, after;
  BOOL comboEnabled = TRUE;
  Run([&](HWND dlg) {
    before = Line(dlg, 3);
    DoubleClick(dlg, 3);
    after = Line(dlg, 3);
    comboEnabled = IsWindowEnabled(GetDlgItem(dlg, 1268));
    HostUserClick(GetDlgItem(dlg, 1307));
  });
  EXPECT_EQ(before, after);
  EXPECT_FALSE(comboEnabled);
  EXPECT_EQ(Stored(u"Arial"), u"Orvu Sans");  // the unchanged table, written
}

// The double click takes Arial from Orvu Sans to Orvu Mono and button 1309 brings the default
// back. Cancel then leaves nothing stored.
TEST_F(FontSubstTest, DefaultThenCancelLeavesThePrinterAlone) {
  std::u16string afterDefault;
  INT_PTR r = Run([&](HWND dlg) {
    DoubleClick(dlg, 0);
    HostUserClick(GetDlgItem(dlg, 1309));
    afterDefault = Line(dlg, 0);
    HostUserClick(GetDlgItem(dlg, 1308));
  });
  EXPECT_EQ(r, 1308);
  EXPECT_EQ(afterDefault, u"Arial\tOrvu Sans");
  EXPECT_EQ(Stored(u"Arial"), u"-");
}

TEST_F(FontSubstTest, TheScreensTrueTypeFacesAreListedAndCancelCloses) {
  uiSetTrueTypeFaceEnumerator(nullptr);  // the host's GDI
  LRESULT lines = 0;
  INT_PTR r = Run([&](HWND dlg) {
    lines = SendDlgItemMessageW(dlg, 1223, LB_GETCOUNT, 0, 0);
    HostUserClick(GetDlgItem(dlg, 1308));
  });
  // The host decides which faces there are, so just the presence of some can be checked.
  EXPECT_GT(lines, 0);
  EXPECT_EQ(r, 1308);
  EXPECT_EQ(ui_->fontInfo, nullptr);
}

}  // namespace

namespace {

// Runs the same dialog procedure on template 513 of the resource module instead of the test's own
// 712; the same four lines show that it has the controls the procedure needs.
TEST_F(FontSubstTest, ResourceFileTemplateServesTheDialog) {
  std::vector<std::u16string> lines;
  INT_PTR r = RunDialog(resource_get_hInstance(), 513, sheet_, uiDlgFontSubst, reinterpret_cast<LPARAM>(tbl_),
                        [&](HWND dlg) {
                          lines = Lines(dlg);
                          HostUserClick(GetDlgItem(dlg, 1308));
                        });
  EXPECT_EQ(r, 1308);
  EXPECT_EQ(lines.size(), 4u);
}

}  // namespace

namespace {

// The Font dialog is served by its kinds; its initialisation adds the note.
TEST_F(FontSubstTest, FontDialogShowsBothPartsOfItsNote) {
  std::u16string note;
  RunDialog(resource_get_hInstance(), 869, sheet_, uiDlgFont, reinterpret_cast<LPARAM>(tbl_), [&](HWND dlg) {
    WCHAR text[800] = {};
    GetDlgItemTextW(dlg, 1315, text, 800);
    note = text;
    // Closed as the user does: Cancel hands back what the controls took.
    HostUserClick(GetDlgItem(dlg, 1091));
  });
  WCHAR a[400] = {}, b[400] = {};
  LoadStringW(resource_get_hInstance(), 9257, a, 400);
  LoadStringW(resource_get_hInstance(), 9258, b, 400);
  // Both halves are loaded from the module that served the dialog, so the check does not depend on
  // their wording.
  EXPECT_EQ(note, std::u16string(a) + u"\n" + b);
}

}  // namespace
