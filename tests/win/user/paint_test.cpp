// The standard controls' painting, read back from a capture of their window.
#include <gtest/gtest.h>

#include <string>

#include "win/hostuser.h"
#include "win/windows.h"
#include "win/winuser.h"

namespace {

struct Shot {
  Shot(LPCWSTR cls, LPCWSTR text, DWORD style, int cx, int cy) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, cx, cy, parent, reinterpret_cast<HMENU>(3),
                        nullptr, nullptr);
  }
  ~Shot() {
    if (dc) DeleteDC(dc);
    if (bmp) DeleteObject(bmp);
    DestroyWindow(parent);
  }
  void Take() {
    if (dc) DeleteDC(dc);
    if (bmp) DeleteObject(bmp);
    bmp = HostUserCaptureWindow(h);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  bool Ink(int x, int y) const {
    COLORREF c = At(x, y);
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
  }
  // The first column from x on with dark pixels in the rows y0..y1.
  int FirstInk(int x, int y0, int y1) const {
    for (; x < 300; ++x)
      for (int y = y0; y < y1; ++y)
        if (Ink(x, y)) return x;
    return -1;
  }
  HWND parent = nullptr, h = nullptr;
  HBITMAP bmp = nullptr;
  HDC dc = nullptr;
};

// The pieces after a tab start together at the stop, however long the text
// before them; a list without tab stops draws a tab as it stands.
TEST(ListPaint, TabsLineUpAtTheStops) {
  Shot s(u"LISTBOX", u"", LBS_USETABSTOPS, 280, 100);
  const int stop = 60;
  ASSERT_TRUE(SendMessageW(s.h, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)));
  SendMessageW(s.h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a\tWW"));
  SendMessageW(s.h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"abcdef\tWW"));
  s.Take();
  const int line = int(SendMessageW(s.h, LB_GETITEMHEIGHT, 0, 0));
  const int x = 2 + stop * LOWORD(GetDialogBaseUnits()) / 4;
  const int first = s.FirstInk(x - 2, 2, 2 + line), second = s.FirstInk(x - 2, 2 + line, 2 + 2 * line);
  EXPECT_GE(first, x);
  EXPECT_EQ(first, second);
  // Between the short text and the stop, only the line's colour: no glyph for the tab.
  SIZE a{};
  GetTextExtentPoint32W(s.dc, u"a", 1, &a);
  EXPECT_EQ(s.FirstInk(2 + a.cx + 2, 2, 2 + line), first);

  Shot plain(u"LISTBOX", u"", 0, 280, 100);
  EXPECT_FALSE(SendMessageW(plain.h, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)));
}

// A list with more lines than fit shows its scroll bar; one whose lines fit
// does not.
TEST(ListPaint, ScrollBarOnlyWhenTheLinesDoNotFit) {
  for (int items : {2, 20}) {
    SCOPED_TRACE(items);
    Shot s(u"LISTBOX", u"", WS_VSCROLL, 120, 60);
    for (int i = 0; i < items; ++i) SendMessageW(s.h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    s.Take();
    // The middle of the up arrow's button, at the right edge.
    EXPECT_EQ(s.At(120 - 2 - 7, 2 + 3) == GetSysColor(COLOR_BTNFACE), items == 20);
  }
}

// Only whole lines show: the line the box would cut is left out.
TEST(ListPaint, WholeLinesOnly) {
  Shot s(u"LISTBOX", u"", 0, 120, 60);
  for (int i = 0; i < 5; ++i) SendMessageW(s.h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  const int line = int(SendMessageW(s.h, LB_GETITEMHEIGHT, 0, 0)), whole = (60 - 4) / line;
  ASSERT_LT(2 + whole * line, 60 - 3);  // a part of the next line would fit
  SendMessageW(s.h, LB_SETCURSEL, WPARAM(whole), 0);
  s.Take();
  EXPECT_NE(s.At(60, 2 + whole * line + 1), GetSysColor(COLOR_HIGHLIGHT));
  SendMessageW(s.h, LB_SETCURSEL, WPARAM(whole - 1), 0);
  s.Take();
  EXPECT_EQ(s.At(60, 2 + (whole - 1) * line + 1), GetSysColor(COLOR_HIGHLIGHT));
}

// Radio buttons are round, check boxes square.
TEST(ButtonPaint, RadioButtonsAreRound) {
  struct Case {
    DWORD style;
    bool round;
  } cases[] = {{BS_AUTORADIOBUTTON, true}, {BS_AUTOCHECKBOX, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    Shot s(u"BUTTON", u"", c.style, 100, 13);
    SendMessageW(s.h, BM_SETCHECK, BST_CHECKED, 0);
    s.Take();
    EXPECT_EQ(!s.Ink(0, 0), c.round);  // the box's corner
    EXPECT_TRUE(s.Ink(0, 6));          // its left side
    if (c.round) {
      EXPECT_TRUE(s.Ink(6, 6));  // the dot
    }
  }
}

}  // namespace
