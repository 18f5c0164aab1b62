// List boxes, combo boxes and scroll bars. The item messages of list and
// combo boxes differ only in their numbers and error codes, so one list
// implementation serves both.
#include <algorithm>
#include <cstring>

#include "user/wnd.h"
#include "win/host.h"

namespace user {
namespace {

// Common names for the item messages, so one switch in ListMessage serves both control kinds. None
// marks a message that is not an item message and falls through to the window procedure's own
// switch.
enum class Op { Add, Insert, Delete, Reset, Count, GetCur, SetCur, GetText, GetTextLen, GetData, SetData, Find,
                FindExact, Select, SetHeight, GetHeight, None };

struct OpMap {
  UINT msg;
  Op op;
};

// Both tables must map to the same set of operations. A message left out of its table is not
// handled by ListMessage and ends up in ListBoxProc's or ComboBoxProc's switch, then in
// DefWindowProcW.
constexpr OpMap kListOps[] = {
    {LB_ADDSTRING, Op::Add},          {LB_INSERTSTRING, Op::Insert},   {LB_DELETESTRING, Op::Delete},
    {LB_RESETCONTENT, Op::Reset},     {LB_GETCOUNT, Op::Count},        {LB_GETCURSEL, Op::GetCur},
    {LB_SETCURSEL, Op::SetCur},       {LB_GETTEXT, Op::GetText},       {LB_GETTEXTLEN, Op::GetTextLen},
    {LB_GETITEMDATA, Op::GetData},    {LB_SETITEMDATA, Op::SetData},   {LB_FINDSTRING, Op::Find},
    {LB_FINDSTRINGEXACT, Op::FindExact}, {LB_SELECTSTRING, Op::Select}, {LB_SETITEMHEIGHT, Op::SetHeight},
    {LB_GETITEMHEIGHT, Op::GetHeight},
};
constexpr OpMap kComboOps[] = {
    {CB_ADDSTRING, Op::Add},          {CB_INSERTSTRING, Op::Insert},   {CB_DELETESTRING, Op::Delete},
    {CB_RESETCONTENT, Op::Reset},     {CB_GETCOUNT, Op::Count},        {CB_GETCURSEL, Op::GetCur},
    {CB_SETCURSEL, Op::SetCur},       {CB_GETLBTEXT, Op::GetText},     {CB_GETLBTEXTLEN, Op::GetTextLen},
    {CB_GETITEMDATA, Op::GetData},    {CB_SETITEMDATA, Op::SetData},   {CB_FINDSTRING, Op::Find},
    {CB_FINDSTRINGEXACT, Op::FindExact}, {CB_SELECTSTRING, Op::Select}, {CB_SETITEMHEIGHT, Op::SetHeight},
    {CB_GETITEMHEIGHT, Op::GetHeight},
};

// The array length is a template parameter, so the loop covers a table of any size without a
// separate count.
template <size_t N>
Op Lookup(const OpMap (&t)[N], UINT msg) {
  for (const OpMap &m : t)
    if (m.msg == msg) return m.op;
  return Op::None;
}

// Compares folded text, as Prefix and FindItem do, so sorting and searching agree on which strings
// count as equal.
bool Less(const std::u16string &a, const std::u16string &b) {
  return Fold(a.c_str()) < Fold(b.c_str());
}

// An item shorter than s cannot match, since compare then sees fewer characters than fs has. An
// empty s matches every item.
bool Prefix(const std::u16string &item, LPCWSTR s) {
  std::u16string fi = Fold(item.c_str()), fs = Fold(s);
  return fi.compare(0, fs.size(), fs) == 0;
}

// Owner-drawn lists without strings keep the caller's value as the item.
bool HasStrings(const WndPtr &w, bool combo) {
  // A control with neither owner-draw style always keeps strings. With one of them, the
  // has-strings style decides.
  DWORD od = combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  DWORD hs = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
  return !(w->style & od) || (w->style & hs);
}

// The sort bit sits at a different place in the list box and combo box styles, hence the combo
// flag.
bool Sorted(const WndPtr &w, bool combo) { return (w->style & (combo ? 0x0100u : 0x0002u)) != 0; }

// Copies the selected item's text into the window text, which DefWindowProcW returns for
// WM_GETTEXT. No selection gives an empty text. Call it after changing cur or removing items, not
// before, as it reads the current state.
void SyncComboText(const WndPtr &w) {
  CtlState &c = w->ctl;
  std::lock_guard<std::recursive_mutex> g(Lock());
  w->text = (c.cur >= 0 && c.cur < int(c.items.size())) ? c.items[size_t(c.cur)].text : std::u16string();
}

// Searches circularly from the item behind after and looks at after itself last. With 3 items and
// after = 1 the order is 2, 0, 1; with after = -1 it is 0, 1, 2. Returns -1 for no match, a null
// string or an empty list, and the caller turns that into its own error code.
int FindItem(const CtlState &c, int after, LPCWSTR s, bool exact) {
  int n = static_cast<int>(c.items.size());
  if (!s || n == 0) return -1;
  // An index outside the list starts the search at the top instead of failing. It also keeps start
  // + k at 0 or more, so the remainder is a valid index.
  int start = (after < -1 || after >= n) ? -1 : after;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const std::u16string &t = c.items[size_t(i)].text;
    if (exact ? Fold(t.c_str()) == Fold(s) : Prefix(t, s)) return i;
  }
  return -1;
}

// Returns true when msg was an item message, with its result in *r.
bool ListMessage(const WndPtr &w, bool combo, UINT msg, WPARAM wp, LPARAM lp, LRESULT *r) {
  Op op = combo ? Lookup(kComboOps, msg) : Lookup(kListOps, msg);
  if (op == Op::None) return false;
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  CtlState &c = w->ctl;
  // Held for the whole operation so that the items and cur change together. The mutex is recursive
  // because SyncComboText locks it again from inside this function.
  std::lock_guard<std::recursive_mutex> g(Lock());
  // The count before any change: Delete derives its result from it, and Insert uses it as the
  // append position.
  int n = static_cast<int>(c.items.size());
  int i = static_cast<int>(static_cast<INT_PTR>(wp));
  bool strings = HasStrings(w, combo);
  // Fills either the text or the data, never both, from the message's lParam. A null string
  // becomes an empty item.
  auto itemOf = [&](LPARAM v) {
    ListItem it;
    if (strings) {
      LPCWSTR s = reinterpret_cast<LPCWSTR>(v);
      it.text = s ? s : u"";
    } else {
      it.data = static_cast<ULONG_PTR>(v);
    }
    return it;
  };
  switch (op) {
    case Op::Add: {
      ListItem it = itemOf(lp);
      size_t at = c.items.size();
      // upper_bound puts a new item behind those that compare equal, so duplicates keep their
      // order of arrival. It relies on the items already being in order.
      if (strings && Sorted(w, combo))
        at = size_t(std::upper_bound(c.items.begin(), c.items.end(), it,
                                     [](const ListItem &a, const ListItem &b) { return Less(a.text, b.text); }) -
                    c.items.begin());
      c.items.insert(c.items.begin() + static_cast<ptrdiff_t>(at), it);
      // Keeps the same item selected when one goes in at or before it: with cur = 2, an insertion
      // at 1 makes cur 3. No selection (-1) stays as it is, since at is never negative.
      if (c.cur >= int(at)) ++c.cur;
      *r = static_cast<LRESULT>(at);
      return true;
    }
    case Op::Insert: {
      // Index -1 appends and n is also a valid place, just behind the last item. The sort style is
      // not consulted here, unlike in Add.
      if (i < -1 || i > n) {
        *r = err;
        return true;
      }
      size_t at = i == -1 ? size_t(n) : size_t(i);
      c.items.insert(c.items.begin() + static_cast<ptrdiff_t>(at), itemOf(lp));
      if (c.cur >= int(at)) ++c.cur;
      *r = static_cast<LRESULT>(at);
      return true;
    }
    case Op::Delete:
      if (i < 0 || i >= n) {
        *r = err;
        return true;
      }
      // The selection follows its item: with cur = 3, deleting item 1 makes cur 2, while deleting
      // item 3 itself leaves nothing selected.
      c.items.erase(c.items.begin() + i);
      if (c.cur == i)
        c.cur = -1;
      else if (c.cur > i)
        --c.cur;
      *r = n - 1;
      if (combo) SyncComboText(w);
      return true;
    case Op::Reset:
      c.items.clear();
      c.cur = -1;
      c.top = 0;
      if (combo) SyncComboText(w);
      *r = 0;
      return true;
    case Op::Count: *r = n; return true;
    case Op::GetCur: *r = c.cur; return true;
    case Op::SetCur:
      // Every index outside the list clears the selection, not just -1; index 5 in a list of three
      // does the same.
      if (i < 0 || i >= n) {
        c.cur = -1;
        if (combo) SyncComboText(w);
        *r = err;  // -1 clears the selection and reports it as the error value
        return true;
      }
      c.cur = i;
      if (combo) SyncComboText(w);
      *r = i;
      return true;
    case Op::GetText:
      if (i < 0 || i >= n || !lp) {
        *r = err;
        return true;
      }
      // Without strings the item's value is copied out as raw bytes, so the buffer must hold a
      // ULONG_PTR, and the result is that size rather than a text length.
      if (!strings) {
        std::memcpy(reinterpret_cast<void *>(lp), &c.items[size_t(i)].data, sizeof(ULONG_PTR));
        *r = sizeof(ULONG_PTR);
        return true;
      }
      // The caller's buffer must hold the text: there is no size to check.
      std::memcpy(reinterpret_cast<WCHAR *>(lp), c.items[size_t(i)].text.c_str(),
                  (c.items[size_t(i)].text.size() + 1) * sizeof(WCHAR));
      *r = static_cast<LRESULT>(c.items[size_t(i)].text.size());
      return true;
    case Op::GetTextLen:
      *r = (i < 0 || i >= n) ? err : (strings ? LRESULT(c.items[size_t(i)].text.size()) : LRESULT(sizeof(ULONG_PTR)));
      return true;
    case Op::GetData:
      *r = (i < 0 || i >= n) ? err : static_cast<LRESULT>(c.items[size_t(i)].data);
      return true;
    case Op::SetData:
      if (i < 0 || i >= n) {
        *r = err;
        return true;
      }
      c.items[size_t(i)].data = static_cast<ULONG_PTR>(lp);
      *r = TRUE;
      return true;
    case Op::Find:
    case Op::FindExact: {
      int f = FindItem(c, i, reinterpret_cast<LPCWSTR>(lp), op == Op::FindExact);
      *r = f < 0 ? err : f;
      return true;
    }
    case Op::Select: {
      // wParam is the index to search behind, as for Find, and a prefix is enough. When nothing
      // matches, the old selection stays.
      int f = FindItem(c, i, reinterpret_cast<LPCWSTR>(lp), false);
      if (f >= 0) {
        c.cur = f;
        if (combo) SyncComboText(w);
      }
      *r = f < 0 ? err : f;
      return true;
    }
    // One height applies to the whole control, so the item index in wParam is ignored. A height of
    // 0 is raised to 1.
    case Op::SetHeight: c.itemHeight = std::max(1, static_cast<int>(LOWORD(lp))); *r = 0; return true;
    case Op::GetHeight: *r = c.itemHeight; return true;
    case Op::None: break;
  }
  return false;
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  LRESULT r = 0;
  // Item messages go first; the switch below sees only what the list box table does not hold.
  if (ListMessage(w, false, msg, wp, lp, &r)) return r;
  switch (msg) {
    case LB_GETTOPINDEX: return w->ctl.top;
    case LB_SETTOPINDEX: {
      int i = static_cast<int>(wp);
      if (i < 0 || i >= int(w->ctl.items.size())) return LB_ERR;
      w->ctl.top = i;
      return 0;
    }
    // There is a single selection. The test for cur >= 0 stops an index of -1 from matching the
    // "nothing selected" value and reporting 1.
    case LB_GETSEL: return (static_cast<int>(wp) == w->ctl.cur && w->ctl.cur >= 0) ? 1 : 0;
    case LB_SETTABSTOPS: {
      if (!(w->style & LBS_USETABSTOPS)) return FALSE;
      auto *stops = reinterpret_cast<const int *>(lp);
      int n = static_cast<int>(wp);
      // A null array is accepted only with a count of 0, which empties the stored tab stops.
      if (n < 0 || n > 256 || (n && !stops)) return FALSE;
      std::lock_guard<std::recursive_mutex> g(Lock());
      w->ctl.tabs.assign(stops, stops + n);
      return TRUE;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  LRESULT r = 0;
  if (ListMessage(w, true, msg, wp, lp, &r)) return r;
  switch (msg) {
    case CB_SHOWDROPDOWN: {
      BOOL was = w->ctl.dropped;
      // The new state is stored before the parent is told, so a handler that asks for
      // CB_GETDROPPEDSTATE gets the new value. Repeating the current state sends no notification.
      w->ctl.dropped = wp != 0;
      if (!was && wp) NotifyParent(w, CBN_DROPDOWN);
      if (was && !wp) NotifyParent(w, CBN_CLOSEUP);
      return TRUE;
    }
    case CB_GETDROPPEDSTATE: return w->ctl.dropped;
    // A limit of 0 selects the largest limit used here instead of forbidding text.
    case CB_LIMITTEXT: w->ctl.limit = wp ? DWORD(wp) : 0x7FFFFFFE; return TRUE;
    case WM_SETFOCUS: NotifyParent(w, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(w, CBN_KILLFOCUS); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

namespace {

// Restores the range and position rules after any change to them. With range 0 to 99 and a page of
// 10, the highest position is 90; a page of 200 would give -100, which is raised to the minimum,
// 0.
void ClampScroll(CtlState &c) {
  // An inverted range collapses to its minimum. This must come first, because std::clamp needs its
  // lower bound not to exceed its upper one.
  if (c.sMax < c.sMin) c.sMax = c.sMin;
  // With a page, the highest position is max - page + 1.
  int top = c.sPage ? std::max(c.sMin, c.sMax - int(c.sPage) + 1) : c.sMax;
  c.sPos = std::clamp(c.sPos, c.sMin, top);
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  CtlState &c = w->ctl;
  switch (msg) {
    case SBM_SETPOS: {
      // The result is the position before the change, whereas SBM_SETRANGE and SBM_SETSCROLLINFO
      // return the one after clamping.
      int old = c.sPos;
      c.sPos = static_cast<int>(wp);
      ClampScroll(c);
      return old;
    }
    case SBM_GETPOS: return c.sPos;
    case SBM_SETRANGE:
      c.sMin = static_cast<int>(wp);
      c.sMax = static_cast<int>(lp);
      ClampScroll(c);
      return c.sPos;
    case SBM_GETRANGE:
      // Either pointer may be null when the caller wants only one end of the range.
      if (wp) *reinterpret_cast<int *>(wp) = c.sMin;
      if (lp) *reinterpret_cast<int *>(lp) = c.sMax;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto *si = reinterpret_cast<const SCROLLINFO *>(lp);
      if (!si) return c.sPos;
      // Fields not named in fMask keep their values. Clamping waits until all are stored, so a
      // call that widens the range from 100 to 200 and moves to 150 is not cut back to the old
      // limit.
      if (si->fMask & SIF_RANGE) c.sMin = si->nMin, c.sMax = si->nMax;
      if (si->fMask & SIF_PAGE) c.sPage = si->nPage;
      if (si->fMask & SIF_POS) c.sPos = si->nPos;
      ClampScroll(c);
      return c.sPos;
    }
    case SBM_GETSCROLLINFO: {
      auto *si = reinterpret_cast<SCROLLINFO *>(lp);
      if (!si) return FALSE;
      // Only the fields the caller asked for are written; the rest of the structure is left
      // untouched.
      if (si->fMask & SIF_RANGE) si->nMin = c.sMin, si->nMax = c.sMax;
      if (si->fMask & SIF_PAGE) si->nPage = c.sPage;
      if (si->fMask & SIF_POS) si->nPos = c.sPos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = c.sTrack;
      return TRUE;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace user

using namespace user;

extern "C" {

// The functions from here on turn a call into an SBM_ message for the scroll bar control h, and
// refuse any bar other than SB_CTL. Passing the caller's pointer on is sound because SendMessageW
// runs the procedure before it returns.
int WINAPI SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL) {
  if (bar != SB_CTL) {
    HostStub("SetScrollInfo: window scroll bars");
    return 0;
  }
  return static_cast<int>(SendMessageW(h, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(si)));
}

BOOL WINAPI GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
  if (bar != SB_CTL) {
    HostStub("GetScrollInfo: window scroll bars");
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageW(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
}

int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL) {
  if (bar != SB_CTL) {
    HostStub("SetScrollPos: window scroll bars");
    return 0;
  }
  // A negative pos survives the trip through WPARAM, since ScrollBarProc casts it back to int
  // before clamping.
  return static_cast<int>(SendMessageW(h, SBM_SETPOS, WPARAM(pos), TRUE));
}

int WINAPI GetScrollPos(HWND h, int bar) {
  if (bar != SB_CTL) {
    HostStub("GetScrollPos: window scroll bars");
    return 0;
  }
  return static_cast<int>(SendMessageW(h, SBM_GETPOS, 0, 0));
}

BOOL WINAPI SetScrollRange(HWND h, int bar, int lo, int hi, BOOL) {
  if (bar != SB_CTL) {
    HostStub("SetScrollRange: window scroll bars");
    return FALSE;
  }
  // The clamped position that the message returns is dropped; this call reports only success.
  SendMessageW(h, SBM_SETRANGE, WPARAM(lo), LPARAM(hi));
  return TRUE;
}

}  // extern "C"
