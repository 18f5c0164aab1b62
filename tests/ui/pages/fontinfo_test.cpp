// Resource titles, the sample fonts of the font dialogs and the font
// information written into the stamp and header font settings.
#include <cstring>
#include <string>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"

namespace {

// These tests check title building, the two sample fonts and the copying of a chosen font's
// details into the stamp or header settings. The title and sample-font tests call the functions on
// the fixture's dialog alone. The settings tests first put a font list into the sheet's shared
// data with AddFonts, then store a face name with SetFace, and only then call
// uiDspCom_SetFontNameInfo, which looks that face up in the list. Face and Value read the results
// back from the same devmode and printer data.
class FontInfoTest : public pagetest::DialogTest {
 protected:
  // Replaces the sheet's font list with one entry per face, in the given order. The array comes
  // from calloc because the list is released with free, here and in the last test. Widths count up
  // from 7, so for Courier New and Arial the second entry, Arial, gets 8.
  void AddFonts(std::initializer_list<const char16_t *> faces) {
    UiFwData *fw = uiData_Fw(root_->ui);
    ASSERT_NE(fw, nullptr);
    auto *fonts = static_cast<LOGFONTW *>(calloc(faces.size(), sizeof(LOGFONTW)));
    DWORD i = 0;
    for (const char16_t *f : faces) {
      // Copies the characters without their terminator; the zeroed memory supplies it, so a face
      // must be shorter than the 32 characters of lfFaceName.
      memcpy(fonts[i].lfFaceName, f, std::char_traits<char16_t>::length(f) * 2);
      fonts[i].lfUnderline = 1;
      fonts[i].lfCharSet = 0x80;
      fonts[i].lfPitchAndFamily = 0x31;
      fonts[i].lfQuality = 2;
      fonts[i].lfWidth = 7 + LONG(i);
      ++i;
    }
    free(fw->fonts);
    fw->fonts = fonts;
    fw->fontCount = i;
  }
  // A string goes in as the address of a pointer to it, unlike a number, which goes in as the
  // address of the number itself. The size is in bytes: 64 is room for 32 characters.
  bool SetFace(WORD id, const char16_t *face) {
    const WCHAR *p = face;
    return ddm_SetValue(id, Dm(), tbl_->current->printerData, DDM_TYPE_STRING, 64, &p) == DMA_OK;
  }
  // Treats the returned cell as the address of the string's bytes and reads at most size / 2
  // characters, stopping at a null. A failed read gives "?", which matches no face used here.
  std::u16string Face(WORD id) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    if (ddm_GetValue(id, Dm(), tbl_->current->printerData, &type, &size, &cell) != DMA_OK) return u"?";
    std::u16string s;
    const BYTE *b = reinterpret_cast<const BYTE *>(cell);
    for (DWORD i = 0; 2 * i + 1 < size; ++i) {
      char16_t c;
      memcpy(&c, b + 2 * i, 2);
      if (!c) break;
      s += c;
    }
    return s;
  }
  LONG Value(WORD id) { return Get(Dm(), id); }
};

struct TitleCase {
  DWORD name, shortcut, ending;
  const char16_t *extra;
  const char16_t *want;
};

TEST_F(FontInfoTest, ResourceTitlesMarkTheShortCutOrAppendIt) {
  const TitleCase cases[] = {
      // "S" is found in the name in its other case too: the first one is marked.
      {6001, 6002, 6003, nullptr, u"Paper &Size:"},
      {6001, 6002, 6003, u" (mm)", u"Paper &Size (mm):"},
      // No "Q" in the name: the extra text, the short-cut string and the ending follow it.
      {6001, 6004, 6003, u"!", u"Paper Size!(&Q):"},
      // No marker in the short-cut string, or none at all.
      {6001, 6005, UI_NONE, nullptr, u"Paper Size(S)"},
      {6001, UI_NONE, 6003, nullptr, u"Paper Size:"},
      // A name that cannot be loaded is empty.
      {6999, 6002, 6003, nullptr, u"(&S):"},
  };
  for (const TitleCase &c : cases) {
    // Starts with a character that no wanted title begins with, so a buffer left untouched fails
    // the comparison.
    WCHAR out[64] = {u'x'};
    ASSERT_EQ(uiDspCom_MakeResTitle(self_, out, 64, c.name, c.shortcut, c.ending, c.extra), 1) << c.name;
    EXPECT_EQ(std::u16string(out), c.want);
  }
  WCHAR out[8] = {};
  EXPECT_EQ(uiDspCom_MakeResTitle(nullptr, out, 8, 6001, 6002, 6003, nullptr), 0);
  EXPECT_EQ(uiDspCom_MakeResTitle(self_, nullptr, 8, 6001, 6002, 6003, nullptr), 0);
  // Having no name at all is refused, while the name 6999 above, which has a number but no string,
  // still yields a title.
  EXPECT_EQ(uiDspCom_MakeResTitle(self_, out, 8, UI_NONE, 6002, 6003, nullptr), 0);
  // A small buffer gets the start of the title, ended.
  ASSERT_EQ(uiDspCom_MakeResTitle(self_, out, 6, 6001, 6002, 6003, nullptr), 1);
  // Six characters of room hold five and the terminator, so "Paper &Size:" is cut after "Paper".
  EXPECT_EQ(std::u16string(out), u"Paper");
}

TEST_F(FontInfoTest, SampleFontsAreBoldTimesOnTheirControls) {
  const DWORD ids[2] = {101, 102};
  ASSERT_EQ(uiDspCom_uiDispFontSize(dlg_, 0, ids), 1);
  HFONT kept[2] = {};
  ASSERT_EQ(uiDspCom_GetSampleFonts(root_->ui, kept), 1);
  for (int i = 0; i < 2; ++i) {
    HFONT f = reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg_, int(ids[i]), WM_GETFONT, 0, 0));
    EXPECT_EQ(f, kept[i]);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(f, sizeof lf, &lf), int(sizeof lf));
    // 10 * 96 / 72 is 13.3, rounded to 13; the minus sign asks for the height of the characters,
    // not of the whole cell.
    EXPECT_EQ(lf.lfHeight, -13);  // 10 points at 96 dots per inch
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // The two samples differ in slant alone: the first is upright, the second italic.
    EXPECT_EQ(lf.lfItalic, i == 1 ? 1 : 0);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Times New Roman");
  }
  // The fonts are the caller's.
  EXPECT_TRUE(DeleteObject(kept[0]));
  EXPECT_TRUE(DeleteObject(kept[1]));
  HWND bare = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(uiDspCom_uiDispFontSize(bare, 0, ids), 0);
  DestroyWindow(bare);
}

// The record that keys the sheet's fonts goes with the sheet: a later
// sheet's record given the same address must not find them.
TEST_F(FontInfoTest, SampleFontsGoWithTheSheet) {
  const DWORD ids[2] = {101, 102};
  ASSERT_EQ(uiDspCom_uiDispFontSize(dlg_, 0, ids), 1);
  HFONT kept[2] = {};
  ASSERT_EQ(uiDspCom_GetSampleFonts(root_->ui, kept), 1);
  // Keeps the address as a mere key for the lookup below; the test does not read through it once
  // the sheet is gone.
  UiData *gone = root_->ui;
  DestroyWindow(dlg_);
  dlg_ = nullptr;
  uiLParamDeleteLParamTbl(&tbl_);
  destroyUiLParam(root_);
  root_ = nullptr;
  HFONT after[2] = {};
  EXPECT_EQ(uiDspCom_GetSampleFonts(gone, after), 0);
  DeleteObject(kept[0]);
  DeleteObject(kept[1]);
}

struct KindCase {
  int kind;
  WORD face, underline, charSet, pitch, width;
};

// Both kinds run through the same checks with their own setting numbers; each header number here
// is the stamp number plus 0x35, as 0x0131 and 0x0166.
TEST_F(FontInfoTest, ChosenFaceIsWrittenIntoTheStampOrHeaderSettings) {
  AddFonts({u"Courier New", u"Arial"});
  const KindCase cases[] = {
      {UI_FONTINFO_STAMP, 0x0131, 0x0138, 0x013A, 0x013E, 0x013F},
      {UI_FONTINFO_HEADER, 0x0166, 0x016D, 0x016F, 0x0173, 0x0174},
  };
  for (const KindCase &c : cases) {
    ASSERT_TRUE(SetFace(c.face, u"Arial")) << c.kind;
    // Starts the width at a value that is neither 0 nor Arial's 8, so the final 0 proves that the
    // call wrote it.
    LONG stretched = 20;
    ASSERT_EQ(ddm_SetValue(c.width, Dm(), tbl_->current->printerData, DDM_TYPE_FONTMEMBER, 4, &stretched), DMA_OK);
    WORD *list = nullptr;
    DWORD n = 99;
    ASSERT_EQ(uiDspCom_SetFontNameInfo(&ctx_, &list, &n, Dm(), tbl_->current->printerData, c.kind), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(list[0], c.face);
    EXPECT_EQ(list[1], c.underline);
    EXPECT_EQ(list[8], c.width);
    // The returned list of changed settings belongs to the caller.
    free(list);
    EXPECT_EQ(Face(c.face), u"Arial");
    EXPECT_EQ(Value(c.underline), 1);
    EXPECT_EQ(Value(c.charSet), 0x80);
    EXPECT_EQ(Value(c.pitch), 0x31);
    EXPECT_EQ(Value(c.width), 0) << "the face's own proportions, not its listed width (8)";
  }
}

TEST_F(FontInfoTest, UnknownKindAndEmptyFontListWriteNothing) {
  AddFonts({u"Arial"});
  ASSERT_TRUE(SetFace(0x0131, u"Arial"));
  LONG before = Value(0x0138);
  // Both outputs start with junk, so the checks below show that a refused kind clears them as well
  // as returning 0.
  WORD *list = reinterpret_cast<WORD *>(1);
  DWORD n = 5;
  EXPECT_EQ(uiDspCom_SetFontNameInfo(&ctx_, &list, &n, Dm(), tbl_->current->printerData, 3), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Value(0x0138), before);

  UiFwData *fw = uiData_Fw(root_->ui);
  free(fw->fonts);
  fw->fonts = nullptr;
  fw->fontCount = 0;
  // With no fonts to look in, the call still succeeds, but it reports no changed settings and the
  // stored face stays.
  EXPECT_EQ(uiDspCom_SetFontNameInfo(&ctx_, &list, &n, Dm(), tbl_->current->printerData, 1), 1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Face(0x0131), u"Arial");
}

}  // namespace
