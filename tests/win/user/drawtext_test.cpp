// DrawTextW over a memory DC: the rectangle DT_CALCRECT measures is the
// one the text is drawn in, line by line, with '&' prefixes taken out.
#include <gtest/gtest.h>

#include "tests/support/hosttest.h"
#include "win/windows.h"
#include "win/winuser.h"

namespace {

// A 400 by 200 bitmap in a memory DC with a 20 pixel font gives each test a fresh drawing surface
// whose pixels can be read back.
class DrawText : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    bm_ = CreateCompatibleBitmap(dc_, 400, 200);
    ASSERT_NE(bm_, nullptr);
    old_ = SelectObject(dc_, bm_);
    // The negative height asks for a 20 pixel em, not a 20 pixel line; line heights therefore come
    // from tmHeight.
    font_ = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    SelectObject(dc_, font_);
  }
  void TearDown() override {
    // The bitmap has to leave the DC before it is deleted, since GDI does not delete a selected
    // one.
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
    DeleteObject(font_);
  }
  SIZE Extent(const std::u16string &s) {
    SIZE z{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, s.data(), int(s.size()), &z));
    return z;
  }
  HDC dc_ = nullptr;
  HBITMAP bm_ = nullptr;
  HGDIOBJ old_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(DrawText, MeasuresLinesWithoutPrefixes) {
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  struct Case {
    const char16_t *text;
    UINT format;
    std::u16string widest;
    LONG lines;
  } cases[] = {
      {u"Stamp text", DT_SINGLELINE | DT_NOPREFIX, u"Stamp text", 1},
      {u"&Save && go", DT_SINGLELINE, u"Save & go", 1},
      {u"one\ntwo lines", 0, u"two lines", 2},
      {u"one\ntwo lines", DT_SINGLELINE | DT_NOPREFIX, u"one\ntwo lines", 1},  // a line feed is a character then
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.widest.begin(), c.widest.end()));
    // The rectangle starts empty, so its width and height afterwards can only come from the
    // measured text.
    RECT rc{10, 20, 10, 20};
    EXPECT_EQ(DrawTextW(dc_, c.text, -1, &rc, c.format | DT_CALCRECT), c.lines * tm.tmHeight);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.right - rc.left, Extent(c.widest).cx);
    EXPECT_EQ(rc.bottom - rc.top, c.lines * tm.tmHeight);
  }
}

TEST_F(DrawText, DrawsInsideTheRectangleItMeasured) {
  RECT white{0, 0, 400, 200};
  HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc_, &white, b);
  DeleteObject(b);
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(0, 0, 0));
  RECT rc{50, 40, 50, 40};
  ASSERT_GT(DrawTextW(dc_, u"Hello", -1, &rc, DT_SINGLELINE | DT_CALCRECT), 0);
  // The copy keeps the measured rectangle unchanged for the pixel count, whatever the drawing call
  // does to its own.
  RECT draw = rc;
  // Without clipping, glyph pixels beyond the rectangle really land in the bitmap and count as
  // outside; with clipping, zero outside would prove nothing.
  ASSERT_GT(DrawTextW(dc_, u"Hello", -1, &draw, DT_SINGLELINE | DT_NOCLIP), 0);
  int inside = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x)
      if (GetPixel(dc_, x, y) == RGB(0, 0, 0))
        (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom ? inside : outside)++;
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  // What this host does not lay out fails loudly.
  SetLastError(0);
  EXPECT_EQ(DrawTextW(dc_, u"a\tb", -1, &draw, DT_EXPANDTABS), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
}

}  // namespace
