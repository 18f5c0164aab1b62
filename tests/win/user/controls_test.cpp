/*
 * Sends window messages to list boxes, combo boxes and scroll bars and checks their answers,
 * without any dialog around them. One helper makes a control under a parent of its own and removes
 * both at the end of the scope. The item tests run one sequence of steps over a table of message
 * numbers, so list and combo boxes are held to the same behaviour. The steps build on each other,
 * and a changed insertion shifts the indexes expected after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "win/hostuser.h"
#include "win/windows.h"
#include "win/winuser.h"

namespace {

// Owns a visible popup and the control inside it. Destroying the parent destroys the child too, so
// the destructor needs one call.
struct Ctl {
  explicit Ctl(LPCWSTR cls, DWORD style) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    h = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 50, parent, reinterpret_cast<HMENU>(3),
                        nullptr, nullptr);
  }
  ~Ctl() { DestroyWindow(parent); }
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, m, w, l); }
  LRESULT Add(const char16_t *s, UINT m) { return Send(m, 0, reinterpret_cast<LPARAM>(s)); }
  HWND parent, h;
};

// The same item operations behave alike in list and combo boxes.
struct ListKind {
  const char16_t *cls;
  // Each field holds the message that does one operation; the initialisers in kKinds must keep
  // this order.
  UINT add, ins, del, count, setcur, getcur, gettext, getlen, find, findexact, setdata, getdata;
};
const ListKind kKinds[] = {
    {u"LISTBOX", LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_GETCOUNT, LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXT,
     LB_GETTEXTLEN, LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_SETITEMDATA, LB_GETITEMDATA},
    {u"COMBOBOX", CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_GETCOUNT, CB_SETCURSEL, CB_GETCURSEL,
     CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_SETITEMDATA, CB_GETITEMDATA},
};

TEST(ListControls, ItemOperationsInBothKinds) {
  for (const ListKind &k : kKinds) {
    // The first three letters, narrowed to char, name the failing kind: "LIS" or "COM".
    SCOPED_TRACE(std::string(k.cls, k.cls + 3));
    Ctl c(k.cls, 0);
    EXPECT_EQ(c.Add(u"Letter", k.add), 0);
    EXPECT_EQ(c.Add(u"A4", k.add), 1);
    EXPECT_EQ(c.Send(k.ins, 0, reinterpret_cast<LPARAM>(u"Legal")), 0);
    // Index 9 lies beyond the end of the list, so nothing is added and the count stays at three:
    // Legal, Letter, A4.
    EXPECT_EQ(c.Send(k.ins, 9, reinterpret_cast<LPARAM>(u"x")), -1);
    EXPECT_EQ(c.Send(k.count), 3);
    EXPECT_EQ(c.Send(k.setcur, 2), 2);
    EXPECT_EQ(c.Send(k.getcur), 2);
    EXPECT_EQ(c.Send(k.setdata, 2, 0xABCD), TRUE);
    EXPECT_EQ(c.Send(k.getdata, 2), 0xABCD);
    EXPECT_EQ(c.Send(k.getdata, 3), -1);
    WCHAR buf[16];
    EXPECT_EQ(c.Send(k.gettext, 1, reinterpret_cast<LPARAM>(buf)), 6);
    EXPECT_EQ(std::u16string(buf), u"Letter");
    EXPECT_EQ(c.Send(k.getlen, 0), 5);
    EXPECT_EQ(c.Send(k.getlen, 7), -1);
    EXPECT_EQ(c.Send(k.find, WPARAM(-1), reinterpret_cast<LPARAM>(u"le")), 0) << "prefix, case-blind";
    // The search begins after the given item, so from 0 it passes over Legal and finds Letter; -1
    // above starts at the top.
    EXPECT_EQ(c.Send(k.find, 0, reinterpret_cast<LPARAM>(u"le")), 1) << "searching after item 0";
    EXPECT_EQ(c.Send(k.findexact, WPARAM(-1), reinterpret_cast<LPARAM>(u"a4")), 2);
    EXPECT_EQ(c.Send(k.findexact, WPARAM(-1), reinterpret_cast<LPARAM>(u"A")), -1);
    // Deleting an item before the selection moves the selection with it.
    EXPECT_EQ(c.Send(k.del, 0), 2);
    // With Legal gone the list is Letter, A4, and the selected A4 has moved from 2 to 1.
    EXPECT_EQ(c.Send(k.getcur), 1);
    EXPECT_EQ(c.Send(k.setcur, 5), -1);
    EXPECT_EQ(c.Send(k.getcur), -1) << "a bad index clears the selection";
  }
}

TEST(ListControls, SortedAndOwnerDrawnWithoutStrings) {
  Ctl sorted(u"LISTBOX", 0x0002 /* LBS_SORT */);
  sorted.Add(u"b", LB_ADDSTRING);
  sorted.Add(u"C", LB_ADDSTRING);
  // Sorting ignores case: by character code C would come before a, and this would return 1.
  EXPECT_EQ(sorted.Add(u"a", LB_ADDSTRING), 0);
  EXPECT_EQ(sorted.Add(u"bb", LB_ADDSTRING), 2);
  Ctl od(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
  // Without the has-strings style the parameter is a plain value and must not be read as a
  // pointer.
  od.Send(CB_ADDSTRING, 0, 1234);
  EXPECT_EQ(od.Send(CB_GETITEMDATA, 0), 1234) << "the value is the item";
  EXPECT_EQ(od.Send(CB_GETLBTEXTLEN, 0), LRESULT(sizeof(ULONG_PTR)));
}

TEST(ScrollBars, PositionStaysInItsRange) {
  Ctl s(u"SCROLLBAR", SBS_HORZ);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 200, 0};
  EXPECT_EQ(SetScrollInfo(s.h, SB_CTL, &si, TRUE), 91) << "max - page + 1";
  // Returns the position before the change, while -5 itself is raised to the minimum, 0.
  EXPECT_EQ(SetScrollPos(s.h, SB_CTL, -5, TRUE), 91);
  EXPECT_EQ(GetScrollPos(s.h, SB_CTL), 0);
  // Zero is also a valid position, so only the last error tells the unsupported case apart; it is
  // cleared first.
  SetLastError(0);
  EXPECT_EQ(GetScrollPos(s.h, SB_HORZ), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED)) << "window scroll bars are not there";
}

}  // namespace
