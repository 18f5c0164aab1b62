// The held-job dialogs opened from the Paper page's print-type button: what
// each takes, what it refuses with which message, and what Cancel does to
// the print type.
#include "tests/ui/dialogs/tour.h"

namespace {

using namespace tour;

constexpr WORD kPrintType = 0x014E, kHour = 0x01C3, kBoxNumber = 0x01B3;
constexpr int kPrintTypeCombo = 1699, kPrintTypeButton = 3833, kOk = 1092, kCancel = 1091;
constexpr int kUser = 1549, kPassword = 1550, kDocName = 1552, kBox = 1557, kBoxPassword = 1558;
constexpr int kHourEdit = 3371, kHourSpin = 3372, kMinuteEdit = 3374;
// Dialog template numbers: they key the steps in a tour's dialogs and are what its opened list is
// compared with.
constexpr DWORD kSecure = 533, kSample = 3340, kBoxTemplate = 3400, kDelayed = 3377;

// Each test picks a print type on the page, runs its step inside the dialog that opens, then
// checks the message boxes and the settings left in the output devmode.
class HeldJobsTour : public TourTest {
 protected:
  // Chooses the print type on the Paper page and opens its dialog.
  static Step Choose(int type) {
    // The type is captured by value because the step runs later, from Open, after this call has
    // returned. The same number is the combo box position and, when the dialog ends with OK, the
    // print type the tests expect stored, such as 4 for delayed print.
    return [type](HWND page) {
      EXPECT_TRUE(HostUserSelect(GetDlgItem(page, kPrintTypeCombo), type));
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kPrintTypeButton)));
    };
  }
  // Empties the control first, so the typed text replaces what the dialog had put there instead of
  // joining it.
  static void Type(HWND d, int id, const char16_t *text) {
    SetDlgItemTextW(d, id, u"");
    EXPECT_TRUE(HostUserType(GetDlgItem(d, id), text));
  }
  static std::u16string Stored(const std::vector<BYTE> &dm, WORD id) {
    // The getter's null result becomes an empty string, so a missing setting fails a comparison
    // instead of crashing the test.
    auto s = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(const_cast<BYTE *>(dm.data()), nullptr, id, DDM_TYPE_STRING));
    return s ? s : u"";
  }
};

TEST_F(HeldJobsTour, CancellingSamplePrintWithoutAUserGoesBackToNormalPrintAndSaysSo) {
  Tour t;
  t.onPage = Choose(2);
  t.dialogs[kSample] = [](HWND d) { HostUserClick(GetDlgItem(d, kCancel)); };
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_EQ(t.opened, std::vector<DWORD>{kSample});
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find(u"Normal Print"), std::u16string::npos) << std::string(t.boxes[0].begin(), t.boxes[0].end());
  // Type 2 was chosen on the page, so 0 here shows that Cancel changed the setting as well as
  // showing the message.
  EXPECT_EQ(Get(out.data(), kPrintType), 0);
}

TEST_F(HeldJobsTour, SecurePrintNeedsAUserBeforeOkAndKeepsThePrintType) {
  Tour t;
  t.onPage = Choose(1);
  bool stayedOpen = false;
  t.dialogs[kSecure] = [&](HWND d) {
    HostUserClick(GetDlgItem(d, kOk));
    // Has to be read between the two OK clicks, since the second one is meant to close the dialog.
    stayedOpen = IsWindowVisible(d) != FALSE;
    Type(d, kUser, u"alice");
    Type(d, kPassword, u"1234");
    Type(d, kDocName, u"report");
    HostUserClick(GetDlgItem(d, kOk));
  };
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(t.boxes.size(), 1u);  // the user ID was missing
  EXPECT_NE(t.boxes[0].find(u"Secure Print"), std::u16string::npos);
  EXPECT_EQ(Get(out.data(), kPrintType), 1);
}

TEST_F(HeldJobsTour, BoxNumbersOutsideOneToFiveHundredAreRefused) {
  Tour t;
  t.onPage = Choose(3);
  std::u16string afterRefusal;
  t.dialogs[kBoxTemplate] = [&](HWND d) {
    // Moving the focus away is what has each entry checked. 501 is refused and the box emptied, 12
    // is kept, the password 123 is refused and 1234 is kept, which makes the two messages counted
    // below.
    Type(d, kBox, u"501");
    SetFocus(GetDlgItem(d, kBoxPassword));
    afterRefusal = TextOf(d, kBox);
    Type(d, kBox, u"12");
    SetFocus(GetDlgItem(d, kBoxPassword));
    Type(d, kBoxPassword, u"123");  // shorter than the printer's four digits
    SetFocus(GetDlgItem(d, kDocName));
    Type(d, kBoxPassword, u"1234");
    SetFocus(GetDlgItem(d, kDocName));
    HostUserClick(GetDlgItem(d, kOk));
  };
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  ASSERT_EQ(t.boxes.size(), 2u);
  EXPECT_NE(t.boxes[0].find(u"500"), std::u16string::npos);
  EXPECT_EQ(afterRefusal, u"");
  EXPECT_EQ(Get(out.data(), kPrintType), 3);
  EXPECT_EQ(Stored(out, kBoxNumber), u"12");
}

TEST_F(HeldJobsTour, DelayedPrintHourWrapsAroundAndShowsTwoDigits) {
  Tour t;
  t.onPage = Choose(4);
  std::u16string shown;
  t.dialogs[kDelayed] = [&](HWND d) {
    Type(d, kHourEdit, u"23");
    SetFocus(GetDlgItem(d, kMinuteEdit));
    // One line up from 23 passes the end of the range and gives 0, shown as 00 and stored as 0
    // without a message.
    EXPECT_TRUE(HostUserScroll(GetDlgItem(d, kHourSpin), SB_LINEUP, 0));
    shown = TextOf(d, kHourEdit);
    HostUserClick(GetDlgItem(d, kOk));
  };
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_EQ(shown, u"00");
  EXPECT_EQ(Get(out.data(), kPrintType), 4);
  EXPECT_EQ(Get(out.data(), kHour), 0);
}

// The hour's range is the model's pair of byte items, 0 to 23.
TEST_F(HeldJobsTour, DelayedPrintHourIsCheckedAgainstItsByteRange) {
  // A refused hour is expected to be stored as 0: 24 gives one message and 0, while 23 is stored
  // as typed.
  struct Case {
    const char16_t *typed;
    size_t boxes;
    LONG stored;
  } const cases[] = {{u"7", 0, 7}, {u"23", 0, 23}, {u"24", 1, 0}, {u"99", 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    Tour t;
    t.onPage = Choose(4);
    t.dialogs[kDelayed] = [&](HWND d) {
      Type(d, kHourEdit, c.typed);
      SetFocus(GetDlgItem(d, kMinuteEdit));
      HostUserClick(GetDlgItem(d, kOk));
    };
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    // Stops the test on a wrong count, so that the first message is not read from an empty list.
    ASSERT_EQ(t.boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_NE(t.boxes[0].find(u"23"), std::u16string::npos) << "the message names the upper bound";
    }
    EXPECT_EQ(Get(out.data(), kHour), c.stored);
  }
}

}  // namespace
