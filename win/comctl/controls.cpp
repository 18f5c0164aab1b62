// Track bars, up-down controls, tool tips and tree views.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/host.h"
#include "win/hostcomctl.h"
#include "win/hostuser.h"
#include "win/windows.h"

namespace {

// Implements four window classes: track bar, up-down, tool tip and tree view. A control's state is
// a heap record kept in the window's user data; Lifecycle creates it at WM_NCCREATE, finds it for
// later messages and frees it at WM_NCDESTROY. The window procedures change that record, tell the
// parent through WM_NOTIFY or scroll messages, and draw from it through Paint. User actions arrive
// as HOSTUM_SCROLL and HOSTUM_SELECT messages and send the parent notices on the way. Register
// makes the classes known, at load time or through InitCommonControls.
template <class T>
T *StateOf(HWND h) {
  return reinterpret_cast<T *>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

// Creates the control's state at WM_NCCREATE and frees it at WM_NCDESTROY;
// returns null for other messages before creation.
template <class T>
T *Lifecycle(HWND h, UINT msg) {
  if (msg == WM_NCCREATE) {
    // Made at the first message that needs it. The window procedure then goes on to
    // DefWindowProcW, which lets the creation continue.
    T *t = new T();
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
    return t;
  }
  T *t = StateOf<T>(h);
  if (msg == WM_NCDESTROY && t) {
    // The user data is cleared before the record goes, so a later StateOf finds null and not a
    // freed address.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    delete t;
    return nullptr;
  }
  return t;
}

// n is the header at the start of a larger notification record, and the parent receives that
// record's address. The answer is the parent's; without a parent it is 0, which the callers take
// as consent.
LRESULT SendNotify(HWND from, NMHDR *n, UINT code) {
  HWND parent = GetParent(from);
  n->hwndFrom = from;
  n->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
  n->code = code;
  return parent ? SendMessageW(parent, WM_NOTIFY, n->idFrom, reinterpret_cast<LPARAM>(n)) : 0;
}

// --- painting ---

void FillColour(HDC dc, RECT r, COLORREF c) {
  if (HBRUSH b = CreateSolidBrush(c)) {
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
}

// The light top and left edges are drawn first and the dark ones over them, so the top right and
// bottom left corners end up dark.
void Raised(HDC dc, RECT r) {
  FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
  FillColour(dc, {r.left, r.top, r.right, r.top + 1}, RGB(255, 255, 255));
  FillColour(dc, {r.left, r.top, r.left + 1, r.bottom}, RGB(255, 255, 255));
  FillColour(dc, {r.left, r.bottom - 1, r.right, r.bottom}, RGB(105, 105, 105));
  FillColour(dc, {r.right - 1, r.top, r.right, r.bottom}, RGB(105, 105, 105));
}

// Paints through fn(dc, client rectangle) when the window wants it.
template <class F>
LRESULT Paint(HWND h, F fn) {
  // The WM_PAINT handlers go through here, so that BeginPaint is matched by EndPaint and the
  // window stops asking to be painted.
  PAINTSTRUCT ps{};
  if (HDC dc = BeginPaint(h, &ps)) {
    RECT r{};
    GetClientRect(h, &r);
    fn(dc, r);
    EndPaint(h, &ps);
  }
  return 0;
}

// --- track bars ---

struct Track {
  LONG min = 0, max = 100, pos = 0, page = 20, line = 1, ticFreq = 1;
};

LRESULT CALLBACK TrackProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Track *t = Lifecycle<Track>(h, msg);
  if (!t) return DefWindowProcW(h, msg, wp, lp);
  // std::clamp needs its lower bound not above its upper one. While a caller sets the two ends one
  // after the other they can be crossed: with min 50 and max still 10, the position becomes 50.
  auto clamp = [t] { t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max)); };
  switch (msg) {
    case WM_PAINT:
      return Paint(h, [t, h](HDC dc, RECT r) {
        FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
        // The channel leaves 8 pixels free at either end, so the span is the width less 16. It is
        // held at 1 or more for a very narrow window.
        LONG mid = (r.top + r.bottom) / 2, span = std::max<LONG>(1, r.right - r.left - 16);
        FillColour(dc, {r.left + 8, mid - 2, r.right - 8, mid + 2}, RGB(200, 200, 200));
        LONG range = std::max<LONG>(1, t->max - t->min);
        // The product is taken in 64 bits, as a large range times the span can exceed a LONG. With
        // a span of 200 and a range of 0 to 100, position 25 lies 50 pixels into the channel.
        // range is at least 1, so an empty range does not divide by zero.
        LONG x = r.left + 8 + LONG(int64_t(t->pos - t->min) * span / range);
        RECT thumb{x - 5, mid - 9, x + 6, mid + 9};
        if (IsWindowEnabled(h)) Raised(dc, thumb);
        else FillColour(dc, thumb, RGB(200, 200, 200));
      });
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->min;
    case TBM_GETRANGEMAX: return t->max;
    case TBM_SETPOS: t->pos = static_cast<LONG>(lp); clamp(); return 0;
    case TBM_SETRANGE:
      // Both ends are signed 16-bit values: a low word of 0xFFF6 means -10.
      t->min = static_cast<SHORT>(LOWORD(lp));
      t->max = static_cast<SHORT>(HIWORD(lp));
      clamp();
      return 0;
    case TBM_SETRANGEMIN: t->min = static_cast<LONG>(lp); clamp(); return 0;
    case TBM_SETRANGEMAX: t->max = static_cast<LONG>(lp); clamp(); return 0;
    case TBM_SETTICFREQ: t->ticFreq = static_cast<LONG>(wp); return 0;
    case TBM_SETPAGESIZE: {
      LONG old = t->page;
      t->page = static_cast<LONG>(lp);
      return old;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
      LONG old = t->line;
      t->line = static_cast<LONG>(lp);
      return old;
    }
    case TBM_GETLINESIZE: return t->line;
    // wParam is the TB_ code and lParam the position for the two thumb codes. The position is
    // changed and clamped before the parent hears of it, so a parent that asks with TBM_GETPOS
    // gets the new value. An unknown code returns FALSE and sends nothing.
    case HOSTUM_SCROLL: {
      int code = static_cast<int>(wp);
      switch (code) {
        case TB_LINEUP: t->pos -= t->line; break;
        case TB_LINEDOWN: t->pos += t->line; break;
        case TB_PAGEUP: t->pos -= t->page; break;
        case TB_PAGEDOWN: t->pos += t->page; break;
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK: t->pos = static_cast<LONG>(lp); break;
        case TB_TOP: t->pos = t->min; break;
        case TB_BOTTOM: t->pos = t->max; break;
        default: return FALSE;
      }
      clamp();
      HWND parent = GetParent(h);
      UINT m = (GetWindowLongW(h, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      // The position travels only with the thumb codes, and only its low 16 bits fit.
      WORD hi = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? WORD(t->pos) : 0;
      if (parent) {
        SendMessageW(parent, m, MAKEWPARAM(code, hi), reinterpret_cast<LPARAM>(h));
        // An action is complete in one message here, so the end of tracking follows at once.
        SendMessageW(parent, m, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(h));
      }
      return TRUE;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// --- up-down controls ---

struct UpDown {
  int lower = 100, upper = 0, pos = 0;  // the default range runs downwards
  HWND buddy = nullptr;
};

// Without a buddy or the UDS_SETBUDDYINT style the number is not shown anywhere else.
void SetBuddyText(HWND h, UpDown *u) {
  if (!u->buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT)) return;
  std::string s = std::to_string(u->pos);
  std::u16string w(s.begin(), s.end());
  SetWindowTextW(u->buddy, w.c_str());
}

// The buddy's number, when it holds one, is the position the user sees.
void ReadBuddy(HWND h, UpDown *u) {
  if (!u->buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT)) return;
  WCHAR buf[32];
  // Text that is empty, holds anything but digits after an optional minus, or is above 2147483647
  // leaves the position as it was. "-12" gives -12, while "12a" is ignored.
  int n = GetWindowTextW(u->buddy, buf, 32);
  if (n <= 0) return;
  long v = 0;
  int i = 0;
  bool neg = buf[0] == u'-';
  if (neg) ++i;
  if (i >= n) return;
  for (; i < n; ++i) {
    if (buf[i] < u'0' || buf[i] > u'9') return;
    v = v * 10 + (buf[i] - u'0');
    if (v > 0x7FFFFFFF) return;
  }
  u->pos = static_cast<int>(neg ? -v : v);
}

// The range may run either way, so code that needs ordered bounds takes them from Lo and Hi.
int Lo(const UpDown *u) { return std::min(u->lower, u->upper); }
int Hi(const UpDown *u) { return std::max(u->lower, u->upper); }

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  UpDown *u = Lifecycle<UpDown>(h, msg);
  if (!u) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      return Paint(h, [h](HDC dc, RECT r) {
        LONG mid = (r.top + r.bottom) / 2;
        COLORREF c = IsWindowEnabled(h) ? RGB(0, 0, 0) : GetSysColor(COLOR_GRAYTEXT);
        for (int half = 0; half < 2; ++half) {
          RECT b = half ? RECT{r.left, mid, r.right, r.bottom} : RECT{r.left, r.top, r.right, mid};
          Raised(dc, b);
          LONG cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
          // Three rows 5, 3 and 1 pixels wide form the arrow. In the upper half y decreases from
          // row to row, so the point is at the top; in the lower half it increases.
          for (LONG i = 0; i < 3; ++i) {
            LONG y = half ? cy - 1 + i : cy + 1 - i;
            FillColour(dc, {cx - 2 + i, y, cx + 3 - i, y + 1}, c);
          }
        }
      });
    case WM_CREATE:
      // The buddy is the window just before this one in the sibling order, so it has to exist
      // before the up-down control is created.
      if (GetWindowLongW(h, GWL_STYLE) & UDS_AUTOBUDDY) u->buddy = GetWindow(h, GW_HWNDPREV);
      return 0;
    case UDM_SETRANGE:
      // The packed message has the upper end in the low word and the lower end in the high word.
      // UDM_SETRANGE32 has them the other way round, lower in wParam.
      u->upper = static_cast<SHORT>(LOWORD(lp));
      u->lower = static_cast<SHORT>(HIWORD(lp));
      return 0;
    case UDM_GETRANGE: return MAKELONG(WORD(SHORT(u->upper)), WORD(SHORT(u->lower)));
    case UDM_SETRANGE32:
      u->lower = static_cast<int>(wp);
      u->upper = static_cast<int>(lp);
      return 0;
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int *>(wp) = u->lower;
      if (lp) *reinterpret_cast<int *>(lp) = u->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = u->pos;
      // UDM_SETPOS carries a signed 16-bit position and UDM_SETPOS32 the full value. Either is
      // held inside the range before it is shown in the buddy.
      u->pos = std::clamp(static_cast<int>(msg == UDM_SETPOS ? SHORT(LOWORD(lp)) : lp), Lo(u), Hi(u));
      SetBuddyText(h, u);
      return old;
    }
    // The buddy is read first, so a number typed by the user counts without a notice from the
    // buddy.
    case UDM_GETPOS: ReadBuddy(h, u); return MAKELONG(WORD(SHORT(u->pos)), 0);
    case UDM_GETPOS32:
      ReadBuddy(h, u);
      if (lp) *reinterpret_cast<BOOL *>(lp) = FALSE;
      return u->pos;
    case UDM_SETBUDDY: {
      HWND old = u->buddy;
      u->buddy = reinterpret_cast<HWND>(wp);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETBASE: return 10;
    case HOSTUM_SCROLL: {
      // SB_LINEUP is the up arrow: it moves towards the upper end.
      int step = wp == SB_LINEUP ? 1 : wp == SB_LINEDOWN ? -1 : 0;
      if (!step) return FALSE;
      // With the default range, lower 100 and upper 0, the up arrow has to lower the number to
      // move towards the upper end, so the step changes sign.
      if (u->upper < u->lower) step = -step;
      ReadBuddy(h, u);
      NMUPDOWN n{};
      n.iPos = u->pos;
      n.iDelta = u->upper >= u->lower ? step : -step;
      // Asked before anything is stored, so a refusal leaves the buddy's text alone.
      if (SendNotify(h, &n.hdr, UDN_DELTAPOS)) return TRUE;  // the owner refused the change
      int next = u->pos + step;
      // With a range of 1 to 5, a step up from 5 gives 6, which becomes 1 with UDS_WRAP and stays
      // 5 without it. The next line does the same at the other end.
      if (next > Hi(u)) next = (GetWindowLongW(h, GWL_STYLE) & UDS_WRAP) ? Lo(u) : Hi(u);
      if (next < Lo(u)) next = (GetWindowLongW(h, GWL_STYLE) & UDS_WRAP) ? Hi(u) : Lo(u);
      u->pos = next;
      SetBuddyText(h, u);
      if (HWND parent = GetParent(h)) {
        UINT m = (GetWindowLongW(h, GWL_STYLE) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        // The parent is told after the position and the buddy's text have changed, first with the
        // position and then with the end of the scroll. The number is cut to 16 bits.
        SendMessageW(parent, m, MAKEWPARAM(SB_THUMBPOSITION, WORD(SHORT(u->pos))), reinterpret_cast<LPARAM>(h));
        SendMessageW(parent, m, MAKEWPARAM(SB_ENDSCROLL, WORD(SHORT(u->pos))), reinterpret_cast<LPARAM>(h));
      }
      return TRUE;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// --- tool tips ---

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  // Set when the owner supplies the text on demand; text is then empty.
  bool callback = false;
  std::u16string text;
  LPARAM lParam = 0;
};

struct Tips {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
};

// A tool is identified by its window and id together. The pointer leads into the vector, so it
// must not be kept across an insertion or removal.
Tool *FindTool(Tips *t, const TOOLINFOW *ti) {
  if (!ti) return nullptr;
  for (Tool &x : t->tools)
    if (x.hwnd == ti->hwnd && x.id == ti->uId) return &x;
  return nullptr;
}

void Fill(Tool *x, const TOOLINFOW *ti) {
  x->flags = ti->uFlags;
  x->hwnd = ti->hwnd;
  x->id = ti->uId;
  x->rect = ti->rect;
  x->hinst = ti->hinst;
  x->lParam = ti->lParam;
  // Tested before the text is touched: the callback marker is a special pointer value and must not
  // be read as a string.
  x->callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
  x->text.clear();
  if (x->callback || !ti->lpszText) return;
  // A pointer that is really a resource number is loaded now from the caller's module. A failed
  // load gives an empty text.
  if (IS_INTRESOURCE(ti->lpszText)) {
    WCHAR buf[1024];
    int n = LoadStringW(ti->hinst, LOWORD(reinterpret_cast<ULONG_PTR>(ti->lpszText)), buf, 1024);
    x->text.assign(buf, buf + std::max(n, 0));
  } else {
    x->text = ti->lpszText;
  }
}

// The text a tool shows now, asking its owner when it has none of its own.
std::u16string TextOf(HWND tip, Tool *x) {
  // The tool's own text wins. Otherwise the owner is asked each time and may answer with a
  // resource number, a string pointer or the built-in buffer, tried in that order. The record
  // starts zeroed, so an owner that does not answer yields an empty text.
  if (!x->callback) return x->text;
  NMTTDISPINFOW d{};
  d.lParam = x->lParam;
  d.uFlags = x->flags;
  d.hdr.hwndFrom = tip;
  d.hdr.idFrom = x->id;
  d.hdr.code = TTN_GETDISPINFOW;
  if (x->hwnd) SendMessageW(x->hwnd, WM_NOTIFY, x->id, reinterpret_cast<LPARAM>(&d));
  if (d.lpszText && IS_INTRESOURCE(d.lpszText)) {
    WCHAR buf[1024];
    int n = LoadStringW(d.hinst, LOWORD(reinterpret_cast<ULONG_PTR>(d.lpszText)), buf, 1024);
    return std::u16string(buf, buf + std::max(n, 0));
  }
  if (d.lpszText) return d.lpszText;
  // Ends the 80-unit buffer in case the owner filled it completely.
  d.szText[79] = 0;
  return d.szText;
}

LRESULT CALLBACK TipsProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Tips *t = Lifecycle<Tips>(h, msg);
  if (!t) return DefWindowProcW(h, msg, wp, lp);
  auto *ti = reinterpret_cast<TOOLINFOW *>(lp);
  switch (msg) {
    case TTM_ADDTOOLW: {
      if (!ti || ti->cbSize < offsetof(TOOLINFOW, lParam)) return FALSE;
      Tool x;
      Fill(&x, ti);
      // Adding a tool with a known window and id replaces the old one, so a pair occurs once in
      // the list.
      if (Tool *old = FindTool(t, ti))
        *old = x;
      else
        t->tools.push_back(x);
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (Tool *x = FindTool(t, ti)) t->tools.erase(t->tools.begin() + (x - t->tools.data()));
      return 0;
    case TTM_NEWTOOLRECTW:
      if (Tool *x = FindTool(t, ti)) x->rect = ti->rect;
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (Tool *x = FindTool(t, ti)) {
        // The flags, rectangle and lParam are taken from the stored tool, so Fill does not
        // overwrite them with the caller's values.
        TOOLINFOW c = *ti;
        c.uFlags = x->flags;
        c.rect = x->rect;
        c.lParam = x->lParam;
        Fill(x, &c);
      }
      return 0;
    case TTM_GETTEXTW:
      if (Tool *x = FindTool(t, ti)) {
        std::u16string s = TextOf(h, x);
        // The caller's buffer holds 80 characters unless wParam says more.
        size_t cch = wp ? size_t(wp) : 80;
        if (ti->lpszText && cch) {
          // One unit is reserved for the NUL: with wParam 0 at most 79 characters are copied.
          size_t n = std::min(s.size(), cch - 1);
          std::memcpy(ti->lpszText, s.data(), n * sizeof(WCHAR));
          ti->lpszText[n] = 0;
        }
      }
      return 0;
    case TTM_GETTOOLCOUNT: return LRESULT(t->tools.size());
    // Only HostComctlTipText looks at this flag; an inactive control still accepts and returns its
    // tools.
    case TTM_ACTIVATE: t->active = wp != 0; return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = t->maxWidth;
      t->maxWidth = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return t->maxWidth;
    case TTM_SETDELAYTIME:
    case TTM_POP: return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// --- tree views ---

struct Node {
  std::u16string text;
  LPARAM param = 0;
  UINT state = 0;
  int image = 0, selImage = 0, children = 0;
  // Parent and kids refer to each other by number, and the two must be kept in step: inserting and
  // deleting go through Siblings for this.
  UINT_PTR parent = 0;  // 0: the root
  std::vector<UINT_PTR> kids;
};

struct Tree {
  std::map<UINT_PTR, Node> nodes;  // key: the item's number
  std::vector<UINT_PTR> roots;
  // Numbers start at 1, since 0 stands for no item or the root, and are not reused after a
  // deletion. An old handle therefore does not come to mean a newer item.
  UINT_PTR next = 1;
  UINT_PTR caret = 0;
  HANDLE images = nullptr;
};

// Item handles are small numbers, so that the host's user actions can pass
// one as an int.
HTREEITEM ToItem(UINT_PTR n) { return reinterpret_cast<HTREEITEM>(n << 4); }
// Item 3 has the handle 0x30. Anything with low bits set, or as large as special handles such as
// TVI_ROOT are when read as unsigned numbers, gives 0, which no item has.
UINT_PTR FromItem(HTREEITEM h) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
  return (v & 0xF) || v > (ULONG_PTR(1) << 40) ? 0 : v >> 4;
}

// parent must be 0 or an existing item, because the map's operator[] would add an empty node for
// an unknown number.
std::vector<UINT_PTR> &Siblings(Tree *t, UINT_PTR parent) { return parent ? t->nodes[parent].kids : t->roots; }

void FillItem(const Node &n, UINT_PTR id, TVITEMW *it) {
  it->hItem = ToItem(id);
  if (it->mask & TVIF_TEXT && it->pszText && it->cchTextMax > 0) {
    // Cut to the caller's buffer with room for the NUL: cchTextMax 10 takes at most 9 characters.
    size_t c = std::min(n.text.size(), size_t(it->cchTextMax - 1));
    std::memcpy(it->pszText, n.text.data(), c * sizeof(WCHAR));
    it->pszText[c] = 0;
  }
  if (it->mask & TVIF_PARAM) it->lParam = n.param;
  // A zero stateMask is read as a request for all state bits.
  if (it->mask & TVIF_STATE) it->state = n.state & (it->stateMask ? it->stateMask : ~0u);
  if (it->mask & TVIF_IMAGE) it->iImage = n.image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n.selImage;
  // A count given by the owner comes first, so an item can show as having children before any are
  // inserted. Otherwise the real kids decide.
  if (it->mask & TVIF_CHILDREN) it->cChildren = n.children ? n.children : n.kids.empty() ? 0 : 1;
}

void ApplyItem(Node &n, const TVITEMW *it) {
  // A null or callback text is stored as an empty string, and the marker pointer is not read.
  if (it->mask & TVIF_TEXT) n.text = it->pszText && it->pszText != LPSTR_TEXTCALLBACKW ? it->pszText : u"";
  if (it->mask & TVIF_PARAM) n.param = it->lParam;
  // Only the bits in stateMask change: state 0x20 with mask 0x02 and new state 0x02 becomes 0x22.
  if (it->mask & TVIF_STATE) n.state = (n.state & ~it->stateMask) | (it->state & it->stateMask);
  if (it->mask & TVIF_IMAGE) n.image = it->iImage;
  if (it->mask & TVIF_SELECTEDIMAGE) n.selImage = it->iSelectedImage;
  if (it->mask & TVIF_CHILDREN) n.children = it->cChildren;
}

void DeleteNode(HWND h, Tree *t, UINT_PTR id) {
  auto it = t->nodes.find(id);
  if (it == t->nodes.end()) return;
  // A copy, because deleting a child removes it from this item's own list during the loop.
  std::vector<UINT_PTR> kids = it->second.kids;
  for (UINT_PTR k : kids) DeleteNode(h, t, k);
  NMTREEVIEWW n{};
  n.itemOld.hItem = ToItem(id);
  n.itemOld.lParam = t->nodes[id].param;
  // Children go before their parent, and the notice is sent while the item is still in the map.
  // The owner gets its lParam back and can release what belongs to it.
  SendNotify(h, &n.hdr, TVN_DELETEITEMW);
  auto &sib = Siblings(t, t->nodes[id].parent);
  sib.erase(std::remove(sib.begin(), sib.end(), id), sib.end());
  // The selection is dropped here without the notices that Select sends.
  if (t->caret == id) t->caret = 0;
  t->nodes.erase(id);
}

bool Visible(Tree *t, UINT_PTR id) {
  // An item shows when all its ancestors are expanded. Its own state does not matter, and a
  // top-level item is always shown.
  for (UINT_PTR p = t->nodes[id].parent; p; p = t->nodes[p].parent)
    if (!(t->nodes[p].state & TVIS_EXPANDED)) return false;
  return true;
}

// Items in display order, expanded or not.
void Walk(Tree *t, const std::vector<UINT_PTR> &level, std::vector<UINT_PTR> *out) {
  for (UINT_PTR id : level) {
    out->push_back(id);
    Walk(t, t->nodes[id].kids, out);
  }
}

// id 0 clears the selection. Choosing the item already selected succeeds without any notice.
BOOL Select(HWND h, Tree *t, UINT_PTR id, UINT action) {
  if (id && !t->nodes.count(id)) return FALSE;
  if (id == t->caret) return TRUE;
  NMTREEVIEWW n{};
  n.action = action;
  n.itemOld.hItem = t->caret ? ToItem(t->caret) : nullptr;
  n.itemOld.lParam = t->caret ? t->nodes[t->caret].param : 0;
  n.itemNew.hItem = id ? ToItem(id) : nullptr;
  n.itemNew.lParam = id ? t->nodes[id].param : 0;
  // A nonzero answer from the parent refuses the change, before any state is touched.
  if (SendNotify(h, &n.hdr, TVN_SELCHANGINGW)) return FALSE;
  // The old item is looked up again, as the parent may have deleted it while handling the notice.
  if (t->caret && t->nodes.count(t->caret)) t->nodes[t->caret].state &= ~UINT(TVIS_SELECTED);
  t->caret = id;
  if (id) t->nodes[id].state |= TVIS_SELECTED;
  SendNotify(h, &n.hdr, TVN_SELCHANGEDW);
  return TRUE;
}

LRESULT CALLBACK TreeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Tree *t = Lifecycle<Tree>(h, msg);
  if (!t) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      return Paint(h, [t, h](HDC dc, RECT r) {
        FillColour(dc, r, GetSysColor(COLOR_WINDOW));
        if (HFONT f = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0))) SelectObject(dc, f);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // A row is at least 16 pixels high: a font height of 13 gives 16, and one of 20 gives 22.
        const LONG line = std::max<LONG>(16, tm.tmHeight + 2);
        std::vector<UINT_PTR> all;
        Walk(t, t->roots, &all);
        LONG y = r.top + 2;
        SetBkMode(dc, TRANSPARENT);
        for (UINT_PTR id : all) {
          // Hidden items are passed over without moving y, so the shown rows stay contiguous.
          if (!Visible(t, id) || y >= r.bottom) continue;
          const Node &n = t->nodes[id];
          int depth = 0;
          for (UINT_PTR p = n.parent; p; p = t->nodes[p].parent) ++depth;
          // One level is 16 pixels: an item two levels down starts 36 pixels from the left edge.
          LONG x = r.left + 4 + 16 * depth;
          if (!n.kids.empty() || n.children) {
            RECT box{x, y + line / 2 - 4, x + 9, y + line / 2 + 5};
            FillColour(dc, box, RGB(120, 120, 120));
            FillColour(dc, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, RGB(255, 255, 255));
            FillColour(dc, {box.left + 2, box.top + 4, box.right - 2, box.top + 5}, RGB(0, 0, 0));
            // The horizontal bar is drawn for open and closed items alike; this upright one turns
            // the minus into a plus for a collapsed item.
            if (!(n.state & TVIS_EXPANDED)) FillColour(dc, {box.left + 4, box.top + 2, box.left + 5, box.bottom - 2}, RGB(0, 0, 0));
          }
          RECT tr{x + 14, y, r.right, y + line};
          const bool sel = (n.state & TVIS_SELECTED) != 0;
          if (sel) FillColour(dc, tr, GetSysColor(COLOR_HIGHLIGHT));
          SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
          DrawTextW(dc, n.text.c_str(), int(n.text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
          y += line;
        }
      });
    case TVM_INSERTITEMW: {
      auto *ins = reinterpret_cast<const TVINSERTSTRUCTW *>(lp);
      if (!ins) return 0;
      UINT_PTR parent = (ins->hParent == TVI_ROOT || !ins->hParent) ? 0 : FromItem(ins->hParent);
      if (parent && !t->nodes.count(parent)) return 0;
      UINT_PTR id = t->next++;
      Node n;
      n.parent = parent;
      ApplyItem(n, &ins->item);
      // Stored before it is placed among its siblings, since the sorted insertion looks texts up
      // in the map.
      t->nodes[id] = n;
      auto &sib = Siblings(t, parent);
      if (ins->hInsertAfter == TVI_FIRST) {
        sib.insert(sib.begin(), id);
      } else if (ins->hInsertAfter == TVI_SORT) {
        // Goes before the first sibling with a greater text, so equal texts keep their order of
        // insertion. The comparison is by code unit, which puts "Z" before "a", and the list is
        // sorted only if its other items already were.
        auto pos = std::find_if(sib.begin(), sib.end(), [&](UINT_PTR o) { return t->nodes[o].text > n.text; });
        sib.insert(pos, id);
      } else if (ins->hInsertAfter == TVI_LAST || !ins->hInsertAfter) {
        sib.push_back(id);
      } else {
        auto pos = std::find(sib.begin(), sib.end(), FromItem(ins->hInsertAfter));
        // An item that is not among these siblings puts the new one at the end.
        sib.insert(pos == sib.end() ? pos : pos + 1, id);
      }
      return reinterpret_cast<LRESULT>(ToItem(id));
    }
    case TVM_DELETEITEM: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lp);
      if (!item || item == TVI_ROOT) {
        // A copy, since DeleteNode takes entries out of t->roots as it goes.
        std::vector<UINT_PTR> roots = t->roots;
        for (UINT_PTR r : roots) DeleteNode(h, t, r);
        return TRUE;
      }
      UINT_PTR id = FromItem(item);
      if (!t->nodes.count(id)) return FALSE;
      DeleteNode(h, t, id);
      return TRUE;
    }
    case TVM_EXPAND: {
      UINT_PTR id = FromItem(reinterpret_cast<HTREEITEM>(lp));
      if (!t->nodes.count(id)) return FALSE;
      Node &n = t->nodes[id];
      // The low two bits hold collapse, expand or toggle; other flags are dropped.
      UINT code = UINT(wp) & 3;
      bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !(n.state & TVIS_EXPANDED));
      // An item already in the wanted state succeeds without notices.
      if (expand == bool(n.state & TVIS_EXPANDED)) return TRUE;
      NMTREEVIEWW nm{};
      nm.action = code;
      nm.itemNew.hItem = ToItem(id);
      nm.itemNew.lParam = n.param;
      // The parent may refuse. It is asked before the state changes, which also lets it insert
      // children just in time.
      if (SendNotify(h, &nm.hdr, TVN_ITEMEXPANDINGW)) return FALSE;
      if (expand)
        t->nodes[id].state |= TVIS_EXPANDED;
      else
        t->nodes[id].state &= ~UINT(TVIS_EXPANDED);
      SendNotify(h, &nm.hdr, TVN_ITEMEXPANDEDW);
      return TRUE;
    }
    case TVM_GETCOUNT: return LRESULT(t->nodes.size());
    case TVM_SETIMAGELIST: {
      HANDLE old = t->images;
      t->images = reinterpret_cast<HANDLE>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
      UINT_PTR id = FromItem(reinterpret_cast<HTREEITEM>(lp));
      bool known = t->nodes.count(id) != 0;
      auto ret = [](UINT_PTR v) { return v ? reinterpret_cast<LRESULT>(ToItem(v)) : 0; };
      switch (wp) {
        case TVGN_ROOT: return ret(t->roots.empty() ? 0 : t->roots.front());
        case TVGN_CARET: return ret(t->caret);
        case TVGN_CHILD:
          // Without an item the question is about the root, whose first child is the first
          // top-level item.
          if (!id) return ret(t->roots.empty() ? 0 : t->roots.front());
          return known && !t->nodes[id].kids.empty() ? ret(t->nodes[id].kids.front()) : 0;
        case TVGN_PARENT: return known ? ret(t->nodes[id].parent) : 0;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (!known) return 0;
          auto &sib = Siblings(t, t->nodes[id].parent);
          auto pos = std::find(sib.begin(), sib.end(), id);
          // A known item is in its sibling list, so pos is valid here and only the two ends need a
          // test.
          if (wp == TVGN_NEXT) return pos + 1 < sib.end() ? ret(*(pos + 1)) : 0;
          return pos > sib.begin() ? ret(*(pos - 1)) : 0;
        }
        case TVGN_FIRSTVISIBLE:
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          // The list is rebuilt for each request, from items whose ancestors are all expanded. The
          // first visible item is thus the first of the whole tree, matching the drawing, which
          // starts at the top.
          std::vector<UINT_PTR> all, vis;
          Walk(t, t->roots, &all);
          for (UINT_PTR v : all)
            if (Visible(t, v)) vis.push_back(v);
          if (wp == TVGN_FIRSTVISIBLE) return vis.empty() ? 0 : ret(vis.front());
          auto pos = std::find(vis.begin(), vis.end(), id);
          if (pos == vis.end()) return 0;
          if (wp == TVGN_NEXTVISIBLE) return pos + 1 < vis.end() ? ret(*(pos + 1)) : 0;
          return pos > vis.begin() ? ret(*(pos - 1)) : 0;
        }
      }
      return 0;
    }
    case TVM_SELECTITEM:
      // The low byte is the action; of these only the caret is supported.
      if ((wp & 0xFF) != TVGN_CARET) return FALSE;
      return Select(h, t, FromItem(reinterpret_cast<HTREEITEM>(lp)), TVC_UNKNOWN);
    case TVM_ENSUREVISIBLE: {
      UINT_PTR id = FromItem(reinterpret_cast<HTREEITEM>(lp));
      if (!t->nodes.count(id)) return FALSE;
      // Opens all ancestors directly, without the expanding notices that TVM_EXPAND sends.
      for (UINT_PTR p = t->nodes[id].parent; p; p = t->nodes[p].parent) t->nodes[p].state |= TVIS_EXPANDED;
      return TRUE;
    }
    case TVM_GETITEMW: {
      auto *it = reinterpret_cast<TVITEMW *>(lp);
      if (!it) return FALSE;
      UINT_PTR id = FromItem(it->hItem);
      if (!t->nodes.count(id)) return FALSE;
      FillItem(t->nodes[id], id, it);
      return TRUE;
    }
    case TVM_SETITEMW: {
      auto *it = reinterpret_cast<const TVITEMW *>(lp);
      if (!it) return FALSE;
      UINT_PTR id = FromItem(it->hItem);
      if (!t->nodes.count(id)) return FALSE;
      ApplyItem(t->nodes[id], it);
      return TRUE;
    }
    // wParam is an item handle, so 0x30 selects item 3. The action says mouse, which lets the
    // parent tell a user's choice from one made by TVM_SELECTITEM.
    case HOSTUM_SELECT: return Select(h, t, UINT_PTR(wp) >> 4, TVC_BYMOUSE);
    // The items go now, with their delete notices, while the state still exists; Lifecycle frees
    // it at WM_NCDESTROY, which comes later.
    case WM_DESTROY: {
      std::vector<UINT_PTR> roots = t->roots;
      for (UINT_PTR r : roots) DeleteNode(h, t, r);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void Register() {
  // Several callers reach this, the load-time constructor first, and the classes should be
  // registered once.
  static bool done = false;
  if (done) return;
  done = true;
  struct C {
    const char16_t *name;
    WNDPROC proc;
  };
  for (C c : {C{TRACKBAR_CLASSW, TrackProc}, C{UPDOWN_CLASSW, UpDownProc}, C{TOOLTIPS_CLASSW, TipsProc},
              C{WC_TREEVIEWW, TreeProc}}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = c.proc;
    wc.lpszClassName = c.name;
    RegisterClassW(&wc);
  }
}

}  // namespace

extern "C" {

void WINAPI InitCommonControls(void) { Register(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
  // The size must match exactly. The class selection in the record is not consulted: all four
  // classes are registered.
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Register();
  return TRUE;
}

// Gives the text a tool would show. tips must be a tool tip window, because its user data is taken
// as a Tips record. An unknown tool and an inactive control both give ERROR_NOT_FOUND.
BOOL HostComctlTipText(HWND tips, HWND tool, UINT_PTR id, LPWSTR text, DWORD cch) {
  Tips *t = StateOf<Tips>(tips);
  if (!t || !text || !cch) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // FindTool compares only the window and the id, so the other fields can stay zero.
  TOOLINFOW ti{};
  ti.hwnd = tool;
  ti.uId = id;
  Tool *x = FindTool(t, &ti);
  if (!x || !t->active) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  std::u16string s = TextOf(tips, x);
  // cch counts the NUL, so a longer text is cut to cch - 1 characters and the call still succeeds.
  size_t n = std::min<size_t>(s.size(), cch - 1);
  std::memcpy(text, s.data(), n * sizeof(WCHAR));
  text[n] = 0;
  return TRUE;
}

}  // extern "C"

// The library registers its classes when it is loaded, as the system's
// common controls do for the classes a dialog template may name.
__attribute__((constructor)) static void RegisterOnLoad() { Register(); }
