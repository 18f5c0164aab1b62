// The stamp settings as one entry and back, the New dialog's name from the
// text, OK's answer to the registry, and the preview's palette, font, pen
// and frame geometry.
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"
#include "ui/pages/stamp.h"

namespace {

// Runs against the dialog, settings block and printer data that the base fixture provides; the two
// helpers below carry a stamp out of the settings and into them.
class StampTest : public pagetest::DialogTest {
 protected:
  // Starts from a zeroed entry and returns it even when the read fails; EXPECT_EQ marks the test
  // failed but does not stop it.
  StampInfo Read() {
    StampInfo s{};
    EXPECT_EQ(uiStampGetInfoFromDevmode(Dm(), tbl_->current->printerData, &s), 1);
    return s;
  }
  int ToDm(LPCWSTR name, int mode) {
    return uiStampEntryToDevmode(name, dlg_, mode, root_->ui->model, Dm(), tbl_->current->printerData);
  }
};

// Leaves out name and text, which the tests check on their own. The flags count as equal when both
// are zero or both non-zero, while the font is compared byte by byte, so what follows the
// terminator in its face name counts too.
bool SameFields(const StampInfo &a, const StampInfo &b) {
  return a.color == b.color && a.kind == b.kind && (a.flag0507 != 0) == (b.flag0507 != 0) &&
         a.value012E == b.value012E && a.value012F == b.value012F && (a.flag0508 != 0) == (b.flag0508 != 0) &&
         memcmp(&a.font, &b.font, sizeof a.font) == 0;
}

TEST_F(StampTest, BuiltInAndEmptyStampsGoIntoTheSettings) {
  StampInfo deflt{};
  // The index one past the built-in stamps yields the default entry, the same one a null name
  // selects below.
  ASSERT_EQ(SetValueStampInfo(&deflt, STAMP_BUILTIN_COUNT), 1);
  ASSERT_EQ(ToDm(nullptr, UI_STAMP_BUILTIN), 0);
  StampInfo s = Read();
  EXPECT_EQ(std::u16string(s.name), std::u16string(deflt.name));
  EXPECT_EQ(std::u16string(s.text), std::u16string(deflt.text));
  EXPECT_TRUE(SameFields(s, deflt));

  StampInfo first{};
  ASSERT_EQ(SetValueStampInfo(&first, 0), 1);
  ASSERT_EQ(ToDm(first.name, UI_STAMP_BUILTIN), 0);
  s = Read();
  EXPECT_EQ(std::u16string(s.name), std::u16string(first.name));
  EXPECT_TRUE(SameFields(s, first));

  // The empty stamp: no name, no text, the default entry's other fields.
  ASSERT_EQ(ToDm(u"", UI_STAMP_EMPTY), 0);
  s = Read();
  EXPECT_EQ(s.name[0], 0);
  EXPECT_EQ(s.text[0], 0);
  EXPECT_TRUE(SameFields(s, deflt));
}

TEST_F(StampTest, AStampThatCannotBeReadWritesNothing) {
  ASSERT_EQ(ToDm(nullptr, UI_STAMP_BUILTIN), 0);
  // A copy of the whole settings block, taken after a good write, so that a change anywhere in it
  // by the refused calls shows up.
  std::vector<BYTE> before(Dm(), Dm() + VRD_FULL_SIZE);
  EXPECT_EQ(ToDm(u"No such stamp", UI_STAMP_USER), -3);
  EXPECT_EQ(ToDm(u"", UI_STAMP_USER), -3);
  EXPECT_EQ(ToDm(nullptr, 7), -3);
  EXPECT_EQ(memcmp(before.data(), Dm(), VRD_FULL_SIZE), 0);
}

TEST(StampNameTest, NameFollowsTheTextUpTo32Bytes) {
  WCHAR name[STAMP_NAME_CHARS] = {};
  // Forty one-byte letters are cut to 32; a text that fits is taken over whole.
  std::u16string forty(40, u'a');
  ASSERT_EQ(uiStampNameFromText(forty.c_str(), name, STAMP_NAME_CHARS), 1);
  EXPECT_EQ(std::u16string(name), std::u16string(32, u'a'));
  ASSERT_EQ(uiStampNameFromText(u"Draft", name, STAMP_NAME_CHARS), 1);
  EXPECT_EQ(std::u16string(name), u"Draft");
  EXPECT_EQ(uiStampNameFromText(u"x", nullptr, 4), 0);
}

TEST(StampNameTest, OkAnswersTheRegistry) {
  struct Case {
    int check;
    BOOL edit, unchanged;
    int want;
  } cases[] = {
      {1, FALSE, FALSE, UI_STAMPOK_REGISTER}, {4, FALSE, FALSE, UI_STAMPOK_FULL},
      {2, TRUE, TRUE, UI_STAMPOK_REGISTER},   {2, TRUE, FALSE, UI_STAMPOK_ASK},
      {2, FALSE, TRUE, UI_STAMPOK_ASK},       {9, TRUE, TRUE, UI_STAMPOK_CLOSE},
  };
  // Check 2 registers without asking only when both flags are set; either one alone leads to the
  // question.
  for (const Case &c : cases) EXPECT_EQ(uiStampOkAction(c.check, c.edit, c.unchanged), c.want) << c.check;
}

TEST(StampPreviewTest, PaletteHoldsColoursTintsAndGray) {
  PALETTEENTRY e[16] = {};
  COLORREF text = 0;
  ASSERT_EQ(uiStamp_GetColorPalette(RGB(200, 10, 40), FALSE, FALSE, e, &text), 1);
  EXPECT_EQ(e[7].peRed, 200);
  // A tint is 128 plus half the colour: red 200 gives 228, green 10 gives 133, blue 40 gives 148.
  EXPECT_EQ(e[15].peRed, 128 + 100);
  EXPECT_EQ(e[15].peGreen, 128 + 5);
  // The high byte 2 is the Windows PALETTERGB mark, which asks GDI for the nearest palette colour.
  EXPECT_EQ(text, 0x02000000u | RGB(200, 10, 40));
  ASSERT_EQ(uiStamp_GetColorPalette(RGB(200, 10, 40), TRUE, FALSE, e, &text), 1);
  EXPECT_EQ(text, 0x02000000u | RGB(228, 133, 148));
  for (int i = 0; i < 7; ++i) {
    // The lookup takes a pointer, so it gets a copy and cannot disturb the loop counter.
    int pos = i;
    EXPECT_EQ(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue), cdmStampColorGet(0, &pos)) << i;
  }
  ASSERT_EQ(uiStamp_GetColorPalette(RGB(200, 10, 40), FALSE, TRUE, e, &text), 1);
  // Weighted gray in whole numbers: (240 * 85 + 10 * 86) / 256 = 21260 / 256, cut to 83.
  BYTE level = BYTE(((200 + 40) * 85 + 10 * 86) / 256);
  EXPECT_EQ(e[7].peRed, level);
  EXPECT_EQ(e[7].peGreen, level);
  EXPECT_EQ(e[7].peBlue, level);
}

TEST(StampPreviewTest, FontPenAndFrameScaleToThePicture) {
  LOGFONTW face{};
  // Twelve bytes are the five letters and the terminator, two bytes each.
  memcpy(face.lfFaceName, u"Arial", 12);
  LOGFONTW f{};
  StampPen pen{};
  // One point at 600 dots per inch is the smallest height.
  ASSERT_EQ(uiStamp_GetLogFontAndLogPen(&face, 600, 1, 0, 450, 700, 1, RGB(1, 2, 3), &f, &pen), 1);
  EXPECT_EQ(f.lfHeight, -4);
  EXPECT_EQ(f.lfEscapement, 450);
  EXPECT_EQ(f.lfWeight, 700);
  EXPECT_EQ(f.lfItalic, 1);
  EXPECT_EQ(pen.width, 1);
  EXPECT_EQ(std::u16string(f.lfFaceName), u"Arial");
  // 300 points at 600 dpi: 2500 dots, 55 pixels; pen 3.
  ASSERT_EQ(uiStamp_GetLogFontAndLogPen(&face, 600, 300, 0, 0, 400, 0, 0, &f, &pen), 1);
  EXPECT_EQ(f.lfHeight, -55);
  EXPECT_EQ(pen.width, 3);
  EXPECT_EQ(uiStamp_GetLogFontAndLogPen(&face, 0, 1, 0, 0, 0, 0, 0, &f, &pen), 0);

  SIZE box{};
  POINT off{};
  ASSERT_EQ(uiStamp_GetFrameBBox(100, 50, 2, 1, &box, &off), 1);
  // Frame 1 adds 22 across and 12 down to the 100 by 50 text, and the offset is half of each,
  // which centres the text.
  EXPECT_EQ(box.cx, 122);
  EXPECT_EQ(box.cy, 62);
  EXPECT_EQ(off.x, 11);
  EXPECT_EQ(off.y, 6);
  ASSERT_EQ(uiStamp_GetFrameBBox(30, 40, 2, 2, &box, &off), 1);
  // Frame 2 is as wide as it is high: the diagonal of 30 by 40 is 50, and 4 more makes 54. The
  // offsets centre the text: (54 - 30) / 2 = 12 and (54 - 40) / 2 = 7.
  EXPECT_EQ(box.cx, 54);
  EXPECT_EQ(box.cy, 54);
  EXPECT_EQ(off.x, 12);
  EXPECT_EQ(off.y, 7);
  ASSERT_EQ(uiStamp_GetFrameBBox(30, 40, 2, 0, &box, &off), 1);
  EXPECT_EQ(box.cx, 30);
  EXPECT_EQ(off.x, 0);
}

}  // namespace
