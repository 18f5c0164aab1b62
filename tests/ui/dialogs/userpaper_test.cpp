// The user-defined paper sizes dialog opened from the printer sheet's Init
// page: what a user types, what is refused with a message, and what OK
// writes to the printer's forms and printer data; Cancel writes nothing.
#include "tests/ui/dialogs/tour.h"

#include <vector>

#include "ddm_access.h"
#include "win/winspool.h"

namespace {

using namespace tour;

constexpr DWORD kTemplate = 514;
constexpr int kInitButton = 1065, kList = 1286, kWidth = 1010, kLength = 1011, kInch = 1566, kNameCheck = 1014,
              kName = 1204, kDefault = 1304, kOk = 1306, kCancel = 1305;
// Each is the first of twenty consecutive ids, one per line of the size list, so the list index is
// added to it: the second size's width is 0x1701 + 1 = 0x1702. The three runs follow each other
// directly, as 0x1701 + 20 = 0x1715 and 0x1715 + 20 = 0x1729.
constexpr WORD kWidthId = 0x1701, kLengthId = 0x1715, kNameId = 0x1729;

class UserPaperTour : public TourTest {
 protected:
  void SetUp() override {
    TourTest::SetUp();
    if (HasFatalFailure()) return;
    // The sheet's OK has written the printer data once before the tours.
    Tour t;
    Run(&t);
    ASSERT_FALSE(Block().empty());
  }
  // Runs a tour on the printer's property sheet, where Open of the base class would show the
  // document sheet. This member hides the free function of the same name, which is why the script
  // below is named with its namespace.
  void Run(Tour *t) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    HostSetUser(u"admin", TRUE);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &h, &all));
    HostUserSetDialogScript(tour::Run, t);
    HostUserSetMessageBoxScript(tour::Box, t);
    PrinterPropertiesW(nullptr, h);
    ClosePrinter(h);
    // A tour may change the user while the sheet is open; the reads after it and the next tour
    // start as the administrator again.
    HostSetUser(u"admin", TRUE);
  }
  // Reads the stored block anew, so that calls before and after a tour can be compared. An empty
  // vector means that nothing could be read.
  std::vector<BYTE> Block() {
    DWORD total = 0;
    LPBYTE stored = nullptr;
    std::vector<BYTE> out;
    if (kvGetPrinterDataFromRegistry(printer_, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0) && stored)
      out.assign(stored, stored + total);
    if (stored) GlobalFree(stored);
    return out;
  }
  static LONG Value(std::vector<BYTE> &block, WORD id) { return CoreDDM_GetValueEx(nullptr, block.data(), id); }
  // For a text setting the cell receives the address of the characters, not the value itself. The
  // text is copied into the returned string; a failed lookup and a null address both give an empty
  // one.
  static std::u16string Name(std::vector<BYTE> &block, WORD id) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    if (ddm_GetValue(id, nullptr, block.data(), &type, &size, &cell) != DMA_OK || !cell) return u"";
    return reinterpret_cast<LPCWSTR>(cell);
  }
  // The size of the printer's form of that name in thousandths of a millimetre; 0 by 0 without one.
  SIZEL Form(LPCWSTR name) {
    DWORD need = 0;
    GetFormW(printer_, const_cast<LPWSTR>(name), 1, nullptr, 0, &need);
    if (!need) return {0, 0};
    std::vector<BYTE> buf(need);
    if (!GetFormW(printer_, const_cast<LPWSTR>(name), 1, buf.data(), need, &need)) return {0, 0};
    return reinterpret_cast<FORM_INFO_1W *>(buf.data())->Size;
  }
  // Replaces the text of an edit. The final change of focus makes the dialog check the entry, so a
  // refusal's message box appears, and the old value comes back, before this returns.
  static void Type(HWND d, int id, const char16_t *text) {
    HWND c = GetDlgItem(d, id);
    SetFocus(c);
    SetWindowTextW(c, u"");
    EXPECT_TRUE(HostUserType(c, text));
    // Leaving the edit checks it.
    SetFocus(GetDlgItem(d, kList));
  }
  // The form name is the part of the list line before the first tab; a line without a tab is
  // returned whole.
  static std::u16string FormName(HWND d, int line) {
    std::u16string s = ListTexts(d, kList).at(size_t(line));
    return s.substr(0, s.find(u'\t'));
  }
  static Step OpenDialog() {
    return [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kInitButton))); };
  }
};

TEST_F(UserPaperTour, WhatIsTypedAndConfirmedIsStoredAndWhatIsRefusedIsSaid) {
  struct Case {
    const char *name;
    std::function<void(HWND)> steps;  // on the second size, then OK
    LONG width, length;               // stored, tenths of a millimetre
    const char16_t *displayName;
    size_t boxes;                     // messages the steps caused
  } cases[] = {
      {"millimetres and a name",
       [](HWND d) {
         Type(d, kWidth, u"200");
         Type(d, kLength, u"280.5");
         HostUserClick(GetDlgItem(d, kNameCheck));
         Type(d, kName, u"Letterhead");
       },
       2000, 2805, u"Letterhead", 0},
      {"inches", [](HWND d) {
         HostUserClick(GetDlgItem(d, kInch));
         // 8.5 inches are 215.9 mm and 11 inches are 279.4 mm, stored as 2159 and 2794 tenths.
         Type(d, kWidth, u"8.5");
         Type(d, kLength, u"11");
       },
       2159, 2794, u"", 0},
      {"up-down steps of a tenth",
       [](HWND d) {
         // From 210.0 the width goes to 209.9, 209.8 and back to 209.9, while one step up takes
         // the length from 297.0 to 297.1.
         for (int code : {SB_LINEDOWN, SB_LINEDOWN, SB_LINEUP}) EXPECT_TRUE(HostUserScroll(GetDlgItem(d, 1029), code, 0));
         EXPECT_TRUE(HostUserScroll(GetDlgItem(d, 1030), SB_LINEUP, 0));
         EXPECT_EQ(TextOf(d, kWidth), u"209.9");
       },
       2099, 2971, u"", 0},
      {"beyond the model's limits",
       [](HWND d) {
         Type(d, kWidth, u"5000");
         EXPECT_EQ(TextOf(d, kWidth), u"210.0");  // the stored value again
       },
       2100, 2970, u"", 1},
      {"wider than long", [](HWND d) { Type(d, kWidth, u"298"); }, 2100, 2970, u"", 1},
      {"shorter than wide", [](HWND d) { Type(d, kLength, u"200"); }, 2100, 2970, u"", 1},
      {"not a number", [](HWND d) { Type(d, kWidth, u"21O"); }, 2100, 2970, u"", 1},
      {"too long a name keeps the last one",
       [](HWND d) {
         HostUserClick(GetDlgItem(d, kNameCheck));
         // Fifteen characters are typed and the first fourteen stay; no message is shown. The
         // expectation for names taken from a form is cut to fourteen for the same reason.
         Type(d, kName, u"FifteenLetters!");
       },
       2100, 2970, u"FifteenLetters", 0},
      {"a name survives leafing through the list",
       [](HWND d) {
         HostUserClick(GetDlgItem(d, kNameCheck));
         Type(d, kName, u"Kept");
         HostUserSelect(GetDlgItem(d, kList), 0);
         HostUserSelect(GetDlgItem(d, kList), 1);
         EXPECT_EQ(TextOf(d, kName), u"Kept");
       },
       2100, 2970, u"Kept", 0},
      {"default after a change", [](HWND d) {
         Type(d, kWidth, u"200");
         HostUserClick(GetDlgItem(d, kDefault));
         // Default gives the sizes their form names back, so this case has no fixed text to
         // expect: its null displayName makes the check use the form's name.
         HostUserSelect(GetDlgItem(d, kList), 1);
       },
       2100, 2970, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tour t;
    std::u16string form;
    t.onPage = OpenDialog();
    t.dialogs[kTemplate] = [&](HWND d) {
      // Each case starts from A4 sizes without names.
      HostUserClick(GetDlgItem(d, kDefault));
      for (int i = 0; i < 20; ++i) {
        HostUserSelect(GetDlgItem(d, kList), i);
        // A click toggles the box, so it is sent just to boxes that are checked. Default has named
        // the sizes after their forms; clearing the boxes is what makes an empty name the expected
        // result where a case types none.
        if (IsDlgButtonChecked(d, kNameCheck) == BST_CHECKED) HostUserClick(GetDlgItem(d, kNameCheck));
      }
      HostUserSelect(GetDlgItem(d, kList), 1);
      form = FormName(d, 1);
      c.steps(d);
      HostUserClick(GetDlgItem(d, kOk));
    };
    Run(&t);
    EXPECT_EQ(t.opened, std::vector<DWORD>{kTemplate});
    EXPECT_EQ(t.boxes.size(), c.boxes);
    std::vector<BYTE> block = Block();
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(Value(block, kWidthId + 1), c.width);
    EXPECT_EQ(Value(block, kLengthId + 1), c.length);
    // names every size after its form, as far as the printer holds a name.
    EXPECT_EQ(Name(block, kNameId + 1), c.displayName ? std::u16string(c.displayName) : form.substr(0, 14));
    SIZEL f = Form(form.c_str());
    // Forms are measured in thousandths of a millimetre, the cases in tenths: 2159 becomes 215900.
    EXPECT_EQ(f.cx, c.width * 100);
    EXPECT_EQ(f.cy, c.length * 100);
  }
}

TEST_F(UserPaperTour, CancelAndEscapeStoreNothing) {
  // The dialog's own Cancel button has id 1305; Escape is imitated by the IDCANCEL command that
  // the dialog manager sends for that key.
  for (int button : {kCancel, IDCANCEL}) {
    SCOPED_TRACE(button);
    std::vector<BYTE> before = Block();
    Tour t;
    std::u16string form;
    t.onPage = OpenDialog();
    t.dialogs[kTemplate] = [&](HWND d) {
      form = FormName(d, 0);
      Type(d, kWidth, u"150");
      if (IsDlgButtonChecked(d, kNameCheck) != BST_CHECKED) HostUserClick(GetDlgItem(d, kNameCheck));
      Type(d, kName, u"Gone");
      if (button == kCancel) HostUserClick(GetDlgItem(d, kCancel));
      else SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    Run(&t);
    EXPECT_EQ(t.opened, std::vector<DWORD>{kTemplate});
    std::vector<BYTE> after = Block();
    for (WORD i = 0; i < 20; ++i) {
      EXPECT_EQ(Value(after, kWidthId + i), Value(before, kWidthId + i));
      EXPECT_EQ(Name(after, kNameId + i), Name(before, kNameId + i));
    }
    EXPECT_NE(Form(form.c_str()).cx, 1500 * 100);
  }
}

TEST_F(UserPaperTour, AUserWhoMayNotWriteThePrinterSeesTheSizesButStoresNothing) {
  std::vector<BYTE> before = Block();
  Tour t;
  // The starting values are the opposite of what is expected, so the checks fail if the dialog
  // does not open.
  bool widthEnabled = true;
  size_t lines = 0;
  // The sheet was opened by an administrator; the dialog asks again as it opens.
  t.onPage = [](HWND page) {
    HostSetUser(u"user", FALSE);
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kInitButton)));
  };
  t.dialogs[kTemplate] = [&](HWND d) {
    widthEnabled = IsWindowEnabled(GetDlgItem(d, kWidth)) != FALSE;
    lines = ListTexts(d, kList).size();
    HostUserClick(GetDlgItem(d, kOk));
  };
  Run(&t);
  EXPECT_EQ(t.opened, std::vector<DWORD>{kTemplate});
  EXPECT_FALSE(widthEnabled);
  EXPECT_EQ(lines, 20u);
  std::vector<BYTE> after = Block();
  EXPECT_EQ(Value(after, kWidthId), Value(before, kWidthId));
}

}  // namespace
