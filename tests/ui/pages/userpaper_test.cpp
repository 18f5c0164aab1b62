// The user-defined paper sizes: the working list over the sample model and
// the printer's forms, value texts, and the checks of a new width or length.
#include <string>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"
#include "ui/pages/userpaper.h"

namespace {

using SheetTest = pagetest::DialogTest;

UserPaperEntry Entry(WORD w, WORD l) {
  UserPaperEntry e{};
  e.minWidth = 900, e.maxWidth = 3000, e.minLength = 1400, e.maxLength = 4500;
  e.width = w, e.length = l;
  return e;
}

TEST(UserPaperTextTest, ValuesParseAndShowInBothUnits) {
  struct Case {
    const char16_t *text;
    WORD unit;
    LONG want;
  } cases[] = {
      {u"210", 0, 2100}, {u"210.", 0, 2100}, {u"210.5", 0, 2105}, {u"210.05", 0, -1}, {u".5", 0, 5},
      {u"8.3", 1, 830},  {u"8.27", 1, 827},  {u"8.275", 1, -1},   {u"8,3", 1, -1},   {u"", 0, 0},
      {u"-1", 0, -1},    {u"1.2.3", 0, -1},  {u"99999999999", 0, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(uiGetDefineValue(c.text, c.unit), c.want) << std::string(c.text, c.text + 3);
  EXPECT_EQ(uiGetDefineValue(nullptr, 0), -1);
  WCHAR out[16];
  ASSERT_EQ(uiSetDefineValue(2100, out, 16, 0), 1);
  EXPECT_EQ(std::u16string(out), u"210.0");
  ASSERT_EQ(uiSetDefineValue(827, out, 16, 1), 1);
  EXPECT_EQ(std::u16string(out), u"8.27");
}

TEST(UserPaperCheckTest, WidthAndLengthKeepTheirLimitsAndOrder) {
  UserPaperEntry e = Entry(2100, 2970);
  EXPECT_EQ(uiUspCheckSize(&e, 0, FALSE, 0, 2500), 1);
  EXPECT_EQ(uiUspCheckSize(&e, 0, FALSE, 0, 800), -1);
  EXPECT_EQ(uiUspCheckSize(&e, 0, FALSE, 0, -1), -1);
  EXPECT_EQ(uiUspCheckSize(&e, 0, FALSE, 0, 2980), -3);  // wider than long
  EXPECT_EQ(uiUspCheckSize(&e, 0, FALSE, 1, 2000), -2);  // shorter than wide
  EXPECT_EQ(uiUspCheckSize(&e, 0, FALSE, 1, 4600), -1);
  // Inches: 8.27 by 11.69.
  EXPECT_EQ(uiUspCheckSize(&e, 1, FALSE, 0, 850), 1);
  uiUspStoreSize(&e, 1, 0, 850);
  EXPECT_EQ(e.width, 2159);
  // Steps are held within the limits and never pass the other side.
  e = Entry(2100, 2970);
  EXPECT_EQ(uiUspLimitStep(&e, 0, FALSE, 0, 899), 900);
  EXPECT_EQ(uiUspLimitStep(&e, 0, FALSE, 0, 2971), -1);
  e = Entry(2100, 2970);
  EXPECT_EQ(uiUspLimitStep(&e, 0, FALSE, 1, 1399), 2100);  // a length below the minimum becomes the width
  EXPECT_EQ(uiUspLimitStep(&e, 0, FALSE, 1, 4501), 4500);
  LONG a, b, c, d;
  ASSERT_EQ(uiUspGetMinMax(&e, 1, TRUE, &a, &b, &c, &d), 1);
  EXPECT_EQ(a, 350);  // 354 hundredths to whole tenths
  EXPECT_EQ(b, 1180);
}

TEST_F(SheetTest, UserPaperListHasTwentySizesWithDefaults) {
  UserPaperEntry *list = uiInitDefineInfo(printer_, root_->ui->model, tbl_->current->printerData, 0, 1);
  ASSERT_NE(list, nullptr);
  DWORD n = 0;
  for (UserPaperEntry *e = list; e; e = e->next) {
    ++n;
    // No spooler forms of these names yet: A4.
    EXPECT_EQ(e->width, 2100);
    EXPECT_EQ(e->length, 2970);
    EXPECT_NE(e->formName[0], 0);
  }
  EXPECT_EQ(n, USP_COUNT);
  EXPECT_EQ(list->admin, 1u);
  // Fewer variable-size papers than sizes: the last sizes have none.
  EXPECT_EQ(uiUspEntry(list, 19)->paper, 0);
  WCHAR line[128];
  ASSERT_EQ(uiUspListLine(self_, list, 0, FALSE, line, 128), 1);
  std::u16string s(line);
  EXPECT_EQ(s.substr(0, std::char_traits<char16_t>::length(list->formName)), list->formName);
  EXPECT_NE(s.find(u"210"), std::u16string::npos);
  EXPECT_NE(s.find(u"297"), std::u16string::npos);
  uiFreeDefineInfo(&list);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
