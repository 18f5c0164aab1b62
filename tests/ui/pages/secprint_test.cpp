// The held-job dialogs: edit rules by print type and capabilities, the box
// number and box password checks, and the delayed-print time.
#include <gtest/gtest.h>

#include <string>

#include "ui/pages/secprint.h"

namespace {

// Checks the rules behind the held-job edit fields without opening a dialog. uiSec_GetEditRule
// picks a setting, flags, text limit and messages from the field, print type and two capabilities;
// the other tests cover the validation of box number and password and the arithmetic and padding
// of the delay time.
TEST(SecPrintTest, RulesFollowPrintTypeAndCapabilities) {
  struct Case {
    int field;
    DWORD jobType;
    BOOL dbcs, cipher;
    WORD setting, flags, maxText;
    DWORD dbcsList, message;
    WORD checks;
  } cases[] = {
      {SEC_DOCNAME, 3, TRUE, FALSE, 0x0727, 0x0102, 24, 9222, 4723, 0x11},
      {SEC_DOCNAME, 1, TRUE, FALSE, 0x0727, 0x0202, 24, 9222, 425, 0xFFFF},
      {SEC_DOCNAME, 2, FALSE, FALSE, 0x0727, 0x0202, 12, 9233, 445, 0xFFFF},
      {SEC_USERID, 1, TRUE, FALSE, 0x1409, 0x0302, 24, 9222, 425, 0xFFFF},
      {SEC_USERID, 1, FALSE, FALSE, 0x1409, 0x0302, 8, 9233, 445, 0xFFFF},
      {SEC_PASSWORD, 1, FALSE, TRUE, 0x1427, 0x2602, 12, 9233, 0, 0xFFFF},
      {SEC_PASSWORD, 1, FALSE, FALSE, 0x140A, 0x0602, 4, 9233, 0, 0xFFFF},
      {SEC_BOXNUMBER, 3, FALSE, FALSE, 0x01B3, 0x0102, 3, 9233, 4726, 0x35},
      {SEC_BOXPASSWORD, 3, FALSE, TRUE, 0x0742, 0x2302, 20, 9233, 737, 0x35},
      {SEC_BOXPASSWORD, 3, FALSE, FALSE, 0x01B4, 0x0302, 4, 9233, 737, 0x35},
  };
  for (const Case &c : cases) {
    // Zeroed for each case, so a member left unwritten cannot pass on the value of the case
    // before.
    SecEditRule r{};
    ASSERT_EQ(uiSec_GetEditRule(c.field, c.jobType, c.dbcs, c.cipher, &r), 1);
    EXPECT_EQ(r.setting, c.setting) << c.field;
    EXPECT_EQ(r.flags, c.flags) << c.field;
    EXPECT_EQ(r.maxText, c.maxText) << c.field;
    EXPECT_EQ(r.dbcs, c.dbcsList) << c.field;
    EXPECT_EQ(r.message, c.message) << c.field;
    EXPECT_EQ(r.checks, c.checks) << c.field;
  }
  SecEditRule r{};
  EXPECT_EQ(uiSec_GetEditRule(99, 0, FALSE, FALSE, &r), 0);
}

TEST(SecPrintTest, BoxNumberAndPassword) {
  struct Num {
    const char16_t *text;
    // 0 accepts, 1 means a number outside 1 to 500, 2 means text that is not a number. "-3" still
    // reads as a number and gives 1, while an empty text is accepted.
    int want;
  } nums[] = {{u"", 0}, {u"1", 0}, {u"500", 0}, {u"0", 1}, {u"501", 1}, {u"-3", 1}, {u"12a", 2}, {u"\u3042", 2}};
  for (const Num &n : nums) EXPECT_EQ(local_StvBoxNumValidation(n.text), n.want);
  // Here 1 refuses and 0 accepts. The accepted lengths, 4 without cipher and 20 with it, equal the
  // maxText values of SEC_BOXPASSWORD above.
  EXPECT_EQ(local_StvBoxPasswordCheck(u"123", FALSE), 1);
  EXPECT_EQ(local_StvBoxPasswordCheck(u"1234", FALSE), 0);
  EXPECT_EQ(local_StvBoxPasswordCheck(u"", FALSE), 0);
  EXPECT_EQ(local_StvBoxPasswordCheck(u"1234", TRUE), 1);
  EXPECT_EQ(local_StvBoxPasswordCheck(std::u16string(20, u'7').c_str(), TRUE), 0);
}

TEST(SecPrintTest, DelayedTimeWrapsAndPads) {
  // The arguments are the old value, the new value, the minimum and the maximum. An unchanged
  // value at a limit is what triggers the wrap: 59 to 59 gives 0, while 30 to 31 stays 31.
  EXPECT_EQ(local_DelayTimeWrap(59, 59, 0, 59), 0);  // up from the maximum
  EXPECT_EQ(local_DelayTimeWrap(0, 0, 0, 59), 59);   // down from the minimum
  EXPECT_EQ(local_DelayTimeWrap(30, 31, 0, 59), 31);
  WCHAR t[8];
  ASSERT_EQ(local_DelayTimePadding(0, t, 8), 1);
  EXPECT_EQ(std::u16string(t), u"00");
  ASSERT_EQ(local_DelayTimePadding(7, t, 8), 1);
  EXPECT_EQ(std::u16string(t), u"07");
  ASSERT_EQ(local_DelayTimePadding(23, t, 8), 1);
  EXPECT_EQ(std::u16string(t), u"23");
}

}  // namespace
