// Painting: window DCs, text in rectangles (DrawTextW: lines at line feeds
// and, with DT_WORDBREAK, at blanks; '&' prefixes taken out; clipped unless
// DT_NOCLIP), icons, the standard controls'
// own painting into their window's pixels, and the capture of a window with
// everything inside it as a user would see it.
//
// Every window paints into its own backing bitmap (its client size); a
// capture paints each visible window once, parents before children, and
// lays the children's pixels over their parent's at their positions. A
// window whose procedure has painted it (BeginPaint) is not painted again by
// the default procedure of its class, so a subclassed control keeps what its
// own procedure drew.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user/wnd.h"
#include "win/host.h"
#include "win/hostuser.h"

namespace user {
namespace {

// Draws windows into memory bitmaps and joins them into one picture. HostUserCaptureWindow makes
// the output surface, and Compose walks the window tree, sending WM_PAINT to a window and falling
// back on PaintDefault when its dirty flag is still set afterwards. PaintDefault picks a painter
// by class name, and the painters build their look from filled rectangles, DrawIcon and DrawTextW.
// Text, list items and tab stops are copied out under Lock() before they are drawn, so the
// painters do not hold it themselves while an owner handles WM_DRAWITEM.
COLORREF Sys(int i) { return GetSysColor(i); }

constexpr LONG kListBarWidth = 15;

// Makes and deletes a brush per call, so nothing is left to free. If the brush cannot be made, the
// rectangle is left as it was.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  if (b) {
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
}

// A one-pixel outline just inside r: right and bottom are exclusive, hence the - 1 on those two
// sides.
void Frame(HDC dc, RECT r, COLORREF c) {
  Fill(dc, {r.left, r.top, r.right, r.top + 1}, c);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, c);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, c);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, c);
}

// A raised or sunken 3-D edge of two pixels.
void Edge(HDC dc, RECT r, bool sunken) {
  COLORREF hi = RGB(255, 255, 255), lo = RGB(160, 160, 160), dark = RGB(105, 105, 105);
  COLORREF tl = sunken ? lo : hi, br = sunken ? hi : dark;
  // The order settles the corners: the bottom and right strips come last and take the top-right
  // and bottom-left pixels they share with the lighter or darker sides.
  Fill(dc, {r.left, r.top, r.right, r.top + 1}, tl);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, tl);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, br);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, br);
}

// A filled circle of the given radius at the centre of a 13-pixel box.
void Disc(HDC dc, RECT box, LONG radius, COLORREF c) {
  const LONG cx = box.left + 6, cy = box.top + 6;
  // A row reaches as far as dx * dx + dy * dy stays within radius * radius + radius; the extra
  // radius rounds the outline. For radius 3 the limit is 12, and the seven rows are 3, 5, 7, 7, 7,
  // 5 and 3 pixels wide.
  for (LONG dy = -radius; dy <= radius; ++dy) {
    LONG dx = 0;
    while ((dx + 1) * (dx + 1) + dy * dy <= radius * radius + radius) ++dx;
    Fill(dc, {cx - dx, cy + dy, cx + dx + 1, cy + dy + 1}, c);
  }
}

// Four rows of 7, 5, 3 and 1 pixels make the triangle. Pointing down, the widest row is at cy - 2
// and the tip at cy + 1; pointing up, the same rows run the other way.
void Arrow(HDC dc, LONG cx, LONG cy, bool down, COLORREF c) {
  for (LONG i = 0; i < 4; ++i) {
    LONG y = down ? cy - 2 + i : cy + 1 - i;
    Fill(dc, {cx - 3 + i, y, cx + 4 - i, y + 1}, c);
  }
}

// Returns a copy, so the caller can go on using the text after the lock is released.
std::u16string TextOf(const WndPtr &w) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return w->text;
}

bool Enabled(const WndPtr &w) { return !(w->style & WS_DISABLED); }

// The length is passed explicitly, so DrawTextW does not search for a terminator. r is a copy, and
// the caller's rectangle stays as it is.
void Text(HDC dc, const std::u16string &s, RECT r, UINT fmt, COLORREF c) {
  SetTextColor(dc, c);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, s.c_str(), int(s.size()), &r, fmt);
}

void PaintButton(const WndPtr &w, HDC dc, RECT r) {
  const DWORD kind = w->style & BS_TYPEMASK;
  const std::u16string text = TextOf(w);
  const COLORREF fg = Enabled(w) ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT);
  Fill(dc, r, Sys(COLOR_BTNFACE));
  switch (kind) {
    case BS_GROUPBOX: {
      SIZE ext{};
      GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &ext);
      // The frame's top line runs through the middle of the label's height, and the label is then
      // laid over it.
      LONG mid = r.top + ext.cy / 2;
      Frame(dc, {r.left, mid, r.right, r.bottom}, RGB(160, 160, 160));
      if (!text.empty()) {
        // Clears a gap in the top line for the label, two pixels wider than the measured text on
        // either side: the gap starts at 6, the text at 8. Must come after the frame and before
        // the text.
        Fill(dc, {r.left + 6, r.top, r.left + 10 + ext.cx, r.top + ext.cy}, Sys(COLOR_BTNFACE));
        Text(dc, text, {r.left + 8, r.top, r.right, r.top + ext.cy}, DT_SINGLELINE, fg);
      }
      return;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      const bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
      LONG cy = (r.top + r.bottom) / 2;
      // A 13-pixel square centred on the middle row, which is the size Disc expects of its box.
      // The text starts at 17, leaving 4 pixels between them.
      RECT box{r.left, cy - 6, r.left + 13, cy + 7};
      const COLORREF face = Enabled(w) ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE);
      if (radio) {
        // A round button: its ring, and a dot when chosen.
        Disc(dc, box, 6, RGB(51, 51, 51));
        // The smaller disc in the face colour covers the inside of the dark one, and what stays
        // visible is the ring.
        Disc(dc, box, 5, face);
        if (w->ctl.check == BST_CHECKED) Disc(dc, box, 3, fg);
      } else {
        Fill(dc, box, face);
        Frame(dc, box, RGB(51, 51, 51));
      }
      if (w->ctl.check == BST_CHECKED && !radio) {
        // The tick is drawn from 2 by 2 squares: three going down and right from (3, 6) to (5, 8)
        // in the box, then five going up and right from (5, 8) to (9, 4).
        for (LONG i = 0; i < 3; ++i) Fill(dc, {box.left + 3 + i, box.top + 6 + i, box.left + 5 + i, box.top + 8 + i}, fg);
        for (LONG i = 0; i < 5; ++i) Fill(dc, {box.left + 5 + i, box.top + 8 - i, box.left + 7 + i, box.top + 10 - i}, fg);
      } else if (w->ctl.check == BST_INDETERMINATE) {
        Fill(dc, {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, Sys(COLOR_GRAYTEXT));
      }
      Text(dc, text, {r.left + 17, r.top, r.right, r.bottom}, DT_SINGLELINE | DT_VCENTER, fg);
      return;
    }
    case BS_OWNERDRAW: {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_BUTTON;
      dis.CtlID = UINT(w->id);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = Enabled(w) ? 0 : ODS_DISABLED;
      dis.hwndItem = w->self;
      dis.hDC = dc;
      dis.rcItem = r;
      // The parent draws straight into dc over the face colour filled above. dis lives on this
      // stack frame, so it is valid only until SendMessageW returns.
      SendMessageW(w->parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&dis));
      return;
    }
    default: {
      Edge(dc, r, w->ctl.pushed != FALSE);
      // Drawn after the edge, so the blue frame of the default button replaces its outer pixels.
      if (kind == BS_DEFPUSHBUTTON) Frame(dc, r, RGB(0, 120, 215));
      if (w->ctl.image && (w->style & (BS_ICON | BS_BITMAP))) {
        // Taking 16 off the centre places an image of 32 by 32, the icon size GetSystemMetrics
        // reports, in the middle. A button with an image shows no text.
        DrawIcon(dc, (r.left + r.right) / 2 - 16, (r.top + r.bottom) / 2 - 16, static_cast<HICON>(w->ctl.image));
        return;
      }
      Text(dc, text, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER, fg);
    }
  }
}

void PaintStatic(const WndPtr &w, HDC dc, RECT r) {
  const DWORD type = w->style & SS_TYPEMASK;
  Fill(dc, r, Sys(COLOR_BTNFACE));
  if (type == SS_ICON || type == SS_BITMAP) {
    if (!w->ctl.image) return;
    // The object itself decides how it is drawn, not the style: a bitmap is copied, and anything
    // else goes to DrawIcon.
    if (GetObjectType(w->ctl.image) == OBJ_BITMAP) {
      HDC src = CreateCompatibleDC(dc);
      BITMAP bm{};
      GetObjectW(w->ctl.image, sizeof bm, &bm);
      HGDIOBJ old = src ? SelectObject(src, w->ctl.image) : nullptr;
      // old is null when there is no DC or the bitmap could not be selected, and the copy is then
      // skipped. The old bitmap goes back in before the DC is deleted, so the control's image is
      // not left selected.
      if (old) {
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
      }
      if (src) DeleteDC(src);
    } else {
      DrawIcon(dc, 0, 0, static_cast<HICON>(w->ctl.image));
    }
    return;
  }
  if (type == SS_OWNERDRAW) return;
  // Text wraps at blanks for the types that reach this line; only centre and right change the
  // alignment, and the others fall to the left.
  UINT fmt = DT_WORDBREAK | (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT);
  Text(dc, TextOf(w), r, fmt, Enabled(w) ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_GRAYTEXT));
}

void PaintEdit(const WndPtr &w, HDC dc, RECT r) {
  const bool editable = Enabled(w) && !(w->style & ES_READONLY);
  Fill(dc, r, editable ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE));
  Edge(dc, r, true);
  std::u16string text = TextOf(w);
  // Only the local copy is masked, one star per UTF-16 unit; the window keeps its real text.
  if (w->style & ES_PASSWORD) text.assign(text.size(), u'*');
  RECT in{r.left + 3, r.top + 1, r.right - 2, r.bottom - 1};
  UINT fmt = (w->style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
  // DT_NOPREFIX keeps a typed '&' visible, which labels would take as a prefix.
  Text(dc, text, in, fmt | DT_NOPREFIX, Enabled(w) ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_GRAYTEXT));
}

bool OwnerDrawn(const WndPtr &w, bool combo) {
  return combo ? (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
               : (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// One line of a list: drawn by the owner when the list is owner-drawn.
void ListLine(const WndPtr &w, HDC dc, bool combo, int index, RECT line, bool selected, bool face) {
  // The item is copied and the index checked again under the lock, because the list may have
  // changed since the caller read its size. An index no longer in the list draws nothing.
  ListItem item;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (index < 0 || index >= int(w->ctl.items.size())) return;
    item = w->ctl.items[size_t(index)];
  }
  if (OwnerDrawn(w, combo)) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
    dis.CtlID = UINT(w->id);
    dis.itemID = UINT(index);
    dis.itemAction = ODA_DRAWENTIRE;
    // face marks the field of a closed combo box, which lets the owner tell it from a line in the
    // open list.
    dis.itemState = (selected ? ODS_SELECTED : 0) | (Enabled(w) ? 0 : ODS_DISABLED) | (face ? ODS_COMBOBOXEDIT : 0);
    dis.hwndItem = w->self;
    dis.hDC = dc;
    dis.rcItem = line;
    dis.itemData = item.data;
    SendMessageW(w->parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&dis));
    return;
  }
  Fill(dc, line, selected ? Sys(COLOR_HIGHLIGHT) : Sys(COLOR_WINDOW));
  COLORREF fg = !Enabled(w) ? Sys(COLOR_GRAYTEXT) : selected ? Sys(COLOR_HIGHLIGHTTEXT) : Sys(COLOR_WINDOWTEXT);
  if (combo || !(w->style & LBS_USETABSTOPS)) {
    Text(dc, item.text, {line.left + 2, line.top, line.right, line.bottom}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, fg);
    return;
  }
  // Columns at the tab stops: each piece starts at the first stop past the
  // text before it; past the last stop, a blank's width on.
  std::vector<int> tabs;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    tabs = w->ctl.tabs;
  }
  // Tab stops are held in quarters of the dialog base width, hence the * baseX / 4 below. They are
  // measured from left, the start of the text, not from the end of the last piece.
  const LONG baseX = LOWORD(GetDialogBaseUnits());
  const LONG left = line.left + 2;
  LONG x = left;
  size_t from = 0;
  // Draws one piece per turn and leaves after the piece with no tab behind it, so a text without
  // tabs is drawn once.
  for (;;) {
    size_t tab = item.text.find(u'\t', from);
    std::u16string piece = item.text.substr(from, tab == std::u16string::npos ? std::u16string::npos : tab - from);
    Text(dc, piece, {x, line.top, line.right, line.bottom}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, fg);
    if (tab == std::u16string::npos) return;
    SIZE ext{};
    GetTextExtentPoint32W(dc, piece.c_str(), int(piece.size()), &ext);
    // next doubles as the mark for "no stop found" and stays 0 until a stop past end turns up. The
    // comparison is strict, so text ending exactly on a stop moves on to the following one.
    LONG end = x + ext.cx, next = 0;
    if (tabs.size() > 1) {
      for (int t : tabs)
        if (left + LONG(t) * baseX / 4 > end) {
          next = left + LONG(t) * baseX / 4;
          break;
        }
      if (!next) {
        GetTextExtentPoint32W(dc, u" ", 1, &ext);
        next = end + ext.cx;
      }
    } else {
      // With one stop or none, the stops repeat at an even step, 32 units by default. With a base
      // width of 8 the step is 64: a piece ending 70 pixels in continues at (70 / 64 + 1) * 64 =
      // 128. The lower limits of 1 keep the division from meeting zero.
      LONG step = std::max<LONG>(1, LONG(tabs.empty() ? 32 : std::max(1, tabs[0])) * baseX / 4);
      next = left + ((end - left) / step + 1) * step;
    }
    x = next;
    from = tab + 1;
  }
}

void PaintList(const WndPtr &w, HDC dc, RECT r) {
  Fill(dc, r, Enabled(w) ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE));
  int n, top, height, cur;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    n = int(w->ctl.items.size());
    top = w->ctl.top;
    // A height of at least 1 keeps the division below valid.
    height = std::max(1, w->ctl.itemHeight);
    cur = w->ctl.cur;
  }
  // More lines than fit: the scroll bar a user drags to reach them.
  const LONG inside = std::max<LONG>(1, r.bottom - r.top - 4);
  const int shown = std::max(1, int(inside / height));
  const bool bar = (w->style & WS_VSCROLL) && n > shown;
  // The lines give up the bar's width, but right never falls left of where the lines begin, even
  // in a very narrow list.
  const LONG right = bar ? std::max<LONG>(r.left + 2, r.right - 2 - kListBarWidth) : r.right - 2;
  // Whole lines only, as a list sized to them shows, unless it asks otherwise.
  const LONG end = (w->style & LBS_NOINTEGRALHEIGHT) ? r.bottom - 2 : r.top + 2 + LONG(shown) * height;
  for (int i = std::max(0, top); i < n; ++i) {
    LONG y = r.top + 2 + LONG(i - top) * height;
    if (y >= end) break;
    // With LBS_NOINTEGRALHEIGHT the last line may be cut, so its bottom is held at the inner edge.
    ListLine(w, dc, false, i, {r.left + 2, y, right, std::min<LONG>(y + height, r.bottom - 2)}, i == cur, false);
  }
  if (bar) {
    RECT s{right, r.top + 2, r.right - 2, r.bottom - 2};
    Fill(dc, s, RGB(230, 230, 230));
    // The arrow buttons shrink to a third of the bar when it is too short for full ones, so the
    // two never overlap.
    const LONG side = std::min<LONG>(kListBarWidth, (s.bottom - s.top) / 3);
    const LONG track = std::max<LONG>(0, s.bottom - s.top - 2 * side);
    // The thumb takes the share of lines in view, but no less than a button's height where the
    // track allows. With a bar of 96, side is 15 and track 66; 6 of 12 lines give a thumb of 33.
    // The products are formed in 64 bits so long lists do not overflow.
    const LONG thumb = std::max<LONG>(std::min<LONG>(side, track), LONG(int64_t(track) * shown / n));
    const int last = std::max(1, n - shown);
    // Spreads the free part of the track over the possible first lines: with a free length of 33,
    // last 6 and top 3, the thumb starts 33 * 3 / 6 = 16 pixels below the upper button. The clamp
    // keeps it in the track.
    const LONG at = s.top + side + LONG(int64_t(track - thumb) * std::clamp(top, 0, last) / last);
    RECT up{s.left, s.top, s.right, s.top + side}, down{s.left, s.bottom - side, s.right, s.bottom},
        t{s.left, at, s.right, at + thumb};
    for (RECT x : {up, down, t}) {
      Fill(dc, x, Sys(COLOR_BTNFACE));
      Edge(dc, x, false);
    }
    Arrow(dc, (up.left + up.right) / 2, (up.top + up.bottom) / 2, false, RGB(0, 0, 0));
    Arrow(dc, (down.left + down.right) / 2, (down.top + down.bottom) / 2, true, RGB(0, 0, 0));
  }
  // The edge is drawn last, so the lines and the bar cannot cover it.
  Edge(dc, r, true);
}

void PaintCombo(const WndPtr &w, HDC dc, RECT r) {
  // The closed combo box: the selection's field and the drop-down button.
  LONG button = std::min<LONG>(17, r.right - r.left);
  RECT field{r.left + 2, r.top + 2, r.right - button, r.bottom - 2};
  Fill(dc, r, Enabled(w) ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE));
  int cur;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    cur = w->ctl.cur;
  }
  // With nothing chosen, cur is negative and the field stays blank. The line is passed as not
  // selected, so the closed box shows no highlight.
  if (cur >= 0) ListLine(w, dc, true, cur, field, false, true);
  RECT b{r.right - button, r.top + 1, r.right - 1, r.bottom - 1};
  Fill(dc, b, Sys(COLOR_BTNFACE));
  Edge(dc, b, false);
  Arrow(dc, (b.left + b.right) / 2, (b.top + b.bottom) / 2, true, Enabled(w) ? RGB(0, 0, 0) : Sys(COLOR_GRAYTEXT));
  Edge(dc, r, true);
}

void PaintScroll(const WndPtr &w, HDC dc, RECT r) {
  Fill(dc, r, RGB(230, 230, 230));
  const bool vert = (w->style & 1) != 0;  // SBS_VERT
  int mn = w->ctl.sMin, mx = w->ctl.sMax, pos = w->ctl.sPos;
  LONG len = vert ? r.bottom - r.top : r.right - r.left, side = vert ? r.right - r.left : r.bottom - r.top;
  // Three sides are taken off the length: two for the end buttons and one for the square thumb.
  // With length 100 and side 16 the track is 52; position 50 of 0 to 100 puts the thumb at 16 + 26
  // = 42, and position 100 at 68, where its end at 84 meets the far button.
  LONG track = std::max<LONG>(1, len - 2 * side - side);
  // An empty range, with sMax not above sMin, would divide by zero, so the thumb then rests
  // against the first button.
  LONG at = side + (mx > mn ? LONG(int64_t(pos - mn) * track / (mx - mn)) : 0);
  RECT a = vert ? RECT{r.left, r.top, r.right, r.top + side} : RECT{r.left, r.top, r.left + side, r.bottom};
  RECT b = vert ? RECT{r.left, r.bottom - side, r.right, r.bottom} : RECT{r.right - side, r.top, r.right, r.bottom};
  RECT t = vert ? RECT{r.left, r.top + at, r.right, r.top + at + side} : RECT{r.left + at, r.top, r.left + at + side, r.bottom};
  for (RECT x : {a, b, t}) {
    Fill(dc, x, Sys(COLOR_BTNFACE));
    Edge(dc, x, false);
  }
}

}  // namespace

// The default painting of the built-in classes (DefWindowProcW, WM_PAINT).
void PaintDefault(const WndPtr &w, HDC dc) {
  RECT r{};
  GetClientRect(w->self, &r);
  // Selected before any painter runs, since the painters measure as well as draw with the font in
  // dc.
  if (w->font) SelectObject(dc, w->font);
  // An exact comparison is enough, because the built-in classes are stored under these upper-case
  // names. Any other class gets its own background brush, or the button face if it has none.
  const std::u16string &cls = w->cls->name;
  if (cls == u"BUTTON") return PaintButton(w, dc, r);
  if (cls == u"STATIC") return PaintStatic(w, dc, r);
  if (cls == u"EDIT") return PaintEdit(w, dc, r);
  if (cls == u"LISTBOX") return PaintList(w, dc, r);
  if (cls == u"COMBOBOX") return PaintCombo(w, dc, r);
  if (cls == u"SCROLLBAR") return PaintScroll(w, dc, r);
  if (w->cls->background) {
    FillRect(dc, &r, w->cls->background);
    return;
  }
  Fill(dc, r, Sys(COLOR_BTNFACE));
}

}  // namespace user

using namespace user;

namespace {

// Paints w (when it asks for it) and then its visible children, laying each
// one's pixels over out at its place; ox, oy is w's origin in out.
void Compose(HWND h, HDC out, LONG ox, LONG oy, int depth) {
  WndPtr w = Get(h);
  // The depth limit ends the walk should the parent links form a loop. A hidden window returns
  // here, and so its children are left out too.
  if (!w || depth > 64 || !(w->style & WS_VISIBLE)) return;
  // InvalidateRect sets dirty and BeginPaint clears it, so after the message the flag tells
  // whether the window's procedure painted.
  InvalidateRect(h, nullptr, TRUE);
  SendMessageW(h, WM_PAINT, 0, 0);
  if (w->dirty) {
    // A procedure that took WM_PAINT without painting leaves its class's painting.
    PAINTSTRUCT ps;
    if (HDC dc = BeginPaint(h, &ps)) {
      PaintDefault(w, dc);
      EndPaint(h, &ps);
    }
  }
  // The surface belongs to the window and is not deleted here; only the DC made for the copy is.
  if (HBITMAP surface = HostUserWindowBitmap(h)) {
    HDC src = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    GetObjectW(surface, sizeof bm, &bm);
    HGDIOBJ old = src ? SelectObject(src, surface) : nullptr;
    if (old) {
      BitBlt(out, ox, oy, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
      SelectObject(src, old);
    }
    if (src) DeleteDC(src);
  }
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Works on a copy, because painting a child runs its procedure, which may create or destroy
    // siblings. That is also why each handle is looked up again before use.
    kids = w->children;
  }
  // Group boxes lie under the controls they hold; otherwise later windows on top.
  std::stable_partition(kids.begin(), kids.end(), [](HWND k) {
    WndPtr c = Get(k);
    return c && c->cls->name == u"BUTTON" && (c->style & BS_TYPEMASK) == BS_GROUPBOX;
  });
  for (HWND k : kids) {
    WndPtr c = Get(k);
    if (!c || !(c->style & WS_CHILD)) continue;
    // rc is relative to the parent, so adding it to the parent's origin gives the child's place in
    // out.
    Compose(k, out, ox + c->rc.left, oy + c->rc.top, depth + 1);
  }
}

}  // namespace

extern "C" {

// The DC draws straight into the window's backing bitmap, so what is drawn stays there for a later
// capture. Each call makes a new DC, which ReleaseDC deletes; the bitmap remains the window's.
HDC WINAPI GetDC(HWND h) {
  if (!h) {
    HostStub("GetDC: the screen");
    return nullptr;
  }
  HBITMAP bmp = HostUserWindowBitmap(h);
  HDC dc = bmp ? CreateCompatibleDC(nullptr) : nullptr;
  if (dc) SelectObject(dc, bmp);
  return dc;
}

int WINAPI ReleaseDC(HWND, HDC dc) { return dc && DeleteDC(dc) ? 1 : 0; }

int WINAPI DrawTextW(HDC dc, LPCWSTR text, int n, LPRECT rc, UINT fmt) {
  if (!rc || (n != -1 && n < 0) || (n > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (fmt & (DT_EXPANDTABS | DT_END_ELLIPSIS)) {
    HostStub("DrawTextW: tabs or ellipses");
    return 0;
  }
  // n of -1 means the text ends at its zero, and a null text is then taken as empty.
  std::u16string s = n < 0 ? std::u16string(text ? text : u"") : std::u16string(text, size_t(n));
  if (!(fmt & DT_NOPREFIX)) {
    // "&x" shows x (underlined on a screen); "&&" shows "&".
    std::u16string t;
    for (size_t i = 0; i < s.size(); ++i) {
      // Skips the '&' and takes the next character as it is, so "Save && &Go" becomes "Save & Go".
      // A single '&' at the very end has nothing to mark and is kept.
      if (s[i] == u'&' && i + 1 < s.size()) ++i;
      t += s[i];
    }
    s.swap(t);
  }
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc, &tm)) return 0;
  const LONG lineH = std::max<LONG>(1, tm.tmHeight);
  auto width = [&](const std::u16string &t) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &sz);
    return sz.cx;
  };
  // Lines: broken at line feeds, and at blanks to fit the width when asked.
  std::vector<std::u16string> lines;
  const LONG avail = rc->right - rc->left;
  std::u16string cur;
  auto flush = [&] {
    lines.push_back(cur);
    cur.clear();
  };
  // Runs one step past the end so that the last line is flushed too. Hence an empty text makes one
  // empty line, and "a" followed by a line feed makes two.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || ((s[i] == u'\n' || s[i] == u'\r') && !(fmt & DT_SINGLELINE))) {
      // A carriage return with a line feed behind it is one break, not two.
      if (i < s.size() && s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      flush();
      continue;
    }
    cur += s[i];
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && width(cur) > avail) {
      // Breaks at the last blank, drops it and carries the rest to the next line. With 10 pixels a
      // character and 50 to fill, "ab cd ef" overflows at the second blank and splits into "ab cd"
      // and "ef". A word wider than the rectangle has no blank to break at and runs on.
      size_t sp = cur.rfind(u' ');
      if (sp != std::u16string::npos && sp > 0) {
        std::u16string rest = cur.substr(sp + 1);
        cur.resize(sp);
        flush();
        cur = rest;
      }
    }
  }
  LONG maxW = 0;
  for (const auto &l : lines) maxW = std::max(maxW, width(l));
  const LONG totalH = lineH * LONG(lines.size());
  // Only measures: right and bottom are moved to fit the text, the top left corner stays, and
  // nothing is drawn.
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + maxW;
    rc->bottom = rc->top + totalH;
    return int(totalH);
  }
  LONG y = rc->top;
  // Vertical placement applies to single lines alone. A line of 13 in a rectangle of 20 starts (20
  // - 13) / 2 = 3 pixels down.
  if ((fmt & DT_SINGLELINE) && (fmt & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - lineH) / 2;
  if ((fmt & DT_SINGLELINE) && (fmt & DT_BOTTOM)) y = rc->bottom - lineH;
  for (const auto &l : lines) {
    LONG lw = width(l), x = rc->left;
    if (fmt & DT_CENTER) x = rc->left + (avail - lw) / 2;
    if (fmt & DT_RIGHT) x = rc->right - lw;
    ExtTextOutW(dc, x, y, (fmt & DT_NOCLIP) ? 0 : ETO_CLIPPED, rc, l.c_str(), UINT(l.size()), nullptr);
    y += lineH;
  }
  return int(totalH);
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  ICONINFO ii{};
  // GetIconInfo hands out bitmaps the caller owns, and they are deleted at the end on every path
  // that gets past this test.
  if (!dc || !icon || !GetIconInfo(icon, &ii)) return FALSE;
  HDC mem = CreateCompatibleDC(dc);
  BITMAP bm{};
  BOOL ok = FALSE;
  if (mem && ii.hbmMask && GetObjectW(ii.hbmMask, sizeof bm, &bm)) {
    // Without a colour bitmap the mask holds two images one above the other, the AND part and then
    // the XOR part, so the icon is half as high as the bitmap.
    int w = bm.bmWidth, h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    HGDIOBJ old = SelectObject(mem, ii.hbmMask);
    // First the mask: where it is white the target is kept, where it is black the target turns
    // black. The XOR that follows then puts the colours on the black part, so the order cannot be
    // swapped.
    ok = BitBlt(dc, x, y, w, h, mem, 0, 0, SRCAND);
    if (ii.hbmColor) {
      SelectObject(mem, ii.hbmColor);
      ok = ok && BitBlt(dc, x, y, w, h, mem, 0, 0, SRCINVERT);
    } else {
      ok = ok && BitBlt(dc, x, y, w, h, mem, 0, h, SRCINVERT);
    }
    // The DC's own bitmap goes back in, so that neither icon bitmap is still selected when it is
    // deleted.
    SelectObject(mem, old);
  }
  if (mem) DeleteDC(mem);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  return ok;
}

HBITMAP HostUserCaptureWindow(HWND h) {
  WndPtr w = Get(h);
  if (!w) return nullptr;
  // A new bitmap of the window's size, filled with white, which the caller has to delete. The
  // windows' own surfaces are only read into it.
  HBITMAP out = NewSurface(*w);
  HDC dc = out ? CreateCompatibleDC(nullptr) : nullptr;
  if (!dc) {
    if (out) DeleteObject(out);
    return nullptr;
  }
  SelectObject(dc, out);
  // A hidden top-level window is captured as it would show.
  DWORD style = w->style;
  w->style |= WS_VISIBLE;
  Compose(h, dc, 0, 0, 0);
  w->style = style;
  // The DC goes first, so the bitmap is no longer selected anywhere when the caller gets it.
  DeleteDC(dc);
  return out;
}

}  // extern "C"
