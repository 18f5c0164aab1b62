// Property sheets: pages made from templates, created when first shown,
// and the notifications of activation, apply and reset.
//
// A sheet is a top-level window of its own class holding its pages; each
// created page is a child dialog. Invariants:
//  1. At most one page is current; only created pages get PSN_APPLY and
//     PSN_RESET, in page order.
//  2. A page refused by PSN_KILLACTIVE stays current, and nothing is applied.
//  3. Every page handed to PropertySheetW is destroyed when it returns, with
//     its PSPCB_RELEASE callback.
#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "win/commctrl.h"
#include "win/host.h"
#include "win/hostuser.h"
#include "win/windows.h"

// Owns a private copy of one page record; a page handle is a pointer to this struct. The dialog
// procedure and the page callback are handed the address psp() gives, so copy must keep its size
// and place for as long as the page lives.
struct _PSP {
  uint32_t sig;
  std::vector<BYTE> copy;  // the caller's record as given, dwSize bytes
  PROPSHEETPAGEW *psp() { return reinterpret_cast<PROPSHEETPAGEW *>(copy.data()); }
};

namespace {

constexpr uint32_t kPageSig = 0x50535047;  // "GPSP"
constexpr const char16_t *kSheetClass = u"HostPropertySheet";

// State of one running sheet, held on the stack of PropertySheetW and reached from the window
// procedure through GWLP_USERDATA. Press sets ended and result, and PropertySheetW reads them to
// stop pumping and to choose its return value.
struct Sheet {
  HWND hwnd = nullptr;
  // Owned by the sheet: whatever is here when PropertySheetW cleans up is destroyed, including
  // pages that came in through PSM_ADDPAGE.
  std::vector<HPROPSHEETPAGE> pages;
  std::vector<HWND> dialogs;  // parallel to pages; null until created
  // Index into pages and dialogs, -1 until a first page has accepted PSN_SETACTIVE. Once it is 0
  // or more, its dialog has been created.
  int current = -1;
  bool ended = false;
  INT_PTR result = 0;
  INT_PTR restart = 0;
  std::vector<HWND> changed;
};

bool ValidPage(HPROPSHEETPAGE p) { return p && p->sig == kPageSig; }

// Sends synchronously, so the notification can live on this stack frame. The page's answer comes
// back as the return value, and callers treat it as consent or refusal depending on the code.
LRESULT Notify(HWND page, HWND sheet, UINT code, LPARAM lp) {
  PSHNOTIFY n{};
  n.hdr.hwndFrom = sheet;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lp;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Null before PropertySheetW stores the pointer and after it clears it; SheetProc relies on that
// for messages sent while the window is being created or destroyed.
Sheet *Of(HWND h) { return reinterpret_cast<Sheet *>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

// Where pages lie: under the tabs, above the buttons.
constexpr LONG kPageX = 8, kPageY = 30, kButtonW = 75, kButtonH = 23, kGap = 8;

// Grows the sheet to hold its pages and puts the buttons along its bottom.
void Layout(Sheet *s) {
  // The minimum size. A 500 by 400 page gives w = 8 + 500 + 8 = 516 and h = 30 + 400 + 16 + 23 =
  // 469, while a smaller page leaves 420 by 460.
  LONG w = 420, h = 460;
  for (HWND d : s->dialogs) {
    RECT r{};
    if (!d || !GetWindowRect(d, &r)) continue;
    w = std::max(w, kPageX + (r.right - r.left) + kGap);
    h = std::max(h, kPageY + (r.bottom - r.top) + 2 * kGap + kButtonH);
  }
  SetWindowPos(s->hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
  LONG x = w - kGap;
  // Placed from right to left, so Help ends up rightmost and OK leftmost. At w = 516 the first
  // button starts at 508 - 75 = 433 and the next at 427 - 75 = 352. A button that does not exist
  // takes no room, so the others close up.
  for (int id : {IDHELP, ID_APPLY_NOW, IDCANCEL, IDOK}) {
    HWND b = GetDlgItem(s->hwnd, id);
    if (!b) continue;
    x -= kButtonW;
    MoveWindow(b, x, h - kGap - kButtonH, kButtonW, kButtonH, FALSE);
    x -= 6;
  }
}

// Prefers the title string in the record. Without one, or when the title is a resource id, it
// falls back to the dialog's caption, cut to 127 characters; a page not yet created then has an
// empty tab.
std::u16string TitleOf(Sheet *s, size_t i) {
  PROPSHEETPAGEW *p = s->pages[i]->psp();
  if ((p->dwFlags & PSP_USETITLE) && p->pszTitle && !IS_INTRESOURCE(p->pszTitle)) return p->pszTitle;
  WCHAR text[128] = {};
  if (s->dialogs[i]) GetWindowTextW(s->dialogs[i], text, 128);
  return text;
}

void FillColour(HDC dc, RECT r, COLORREF c) {
  if (HBRUSH b = CreateSolidBrush(c)) {
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
}

// The tab strip over the pages, the current page's tab raised and joined to it.
void PaintSheet(HWND h, Sheet *s) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(h, &r);
  FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
  LONG x = kPageX;
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < s->pages.size(); ++i) {
    std::u16string t = TitleOf(s, i);
    // DT_CALCRECT draws nothing and only stores the text's extent in m, which then sets the tab's
    // width.
    RECT m{0, 0, 0, 0};
    DrawTextW(dc, t.c_str(), int(t.size()), &m, DT_CALCRECT | DT_SINGLELINE);
    const bool cur = int(i) == s->current;
    // The current tab spans y 8 to 31 and the others 11 to 30, so it stands three pixels higher
    // and reaches one pixel into the page area. Text 40 wide at x = 8 gives a right edge of 8 + 40
    // + 16 = 64, where the next tab starts.
    RECT tab{x, cur ? kPageY - 22 : kPageY - 19, x + (m.right - m.left) + 16, kPageY + (cur ? 1 : 0)};
    FillColour(dc, tab, RGB(160, 160, 160));
    // Inset by one pixel on the left, top and right but not at the bottom, which leaves the grey
    // fill showing as a border on three sides.
    FillColour(dc, {tab.left + 1, tab.top + 1, tab.right - 1, tab.bottom}, cur ? RGB(255, 255, 255) : RGB(225, 225, 225));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, t.c_str(), int(t.size()), &tab, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    x = tab.right;
  }
  EndPaint(h, &ps);
}

// Creates the dialog on first use and returns true at once if it already exists. On failure the
// slot stays null, so a later activation tries again, callback included.
bool CreatePage(Sheet *s, int i) {
  if (s->dialogs[size_t(i)]) return true;
  PROPSHEETPAGEW *p = s->pages[size_t(i)]->psp();
  // A zero answer to PSPCB_CREATE vetoes the page before any window is made.
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) return false;
  HWND d = (p->dwFlags & PSP_DLGINDIRECT)
               ? CreateDialogIndirectParamW(p->hInstance, p->pResource, s->hwnd, p->pfnDlgProc,
                                            reinterpret_cast<LPARAM>(p))
               : CreateDialogParamW(p->hInstance, p->pszTemplate, s->hwnd, p->pfnDlgProc, reinterpret_cast<LPARAM>(p));
  if (!d) return false;
  // Pages are children of the sheet whatever their template says.
  SetWindowLongPtrW(d, GWL_STYLE, (GetWindowLongPtrW(d, GWL_STYLE) & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
  // A dialog made from a popup template is owned by the sheet rather than its child. SetParent
  // does not alter the window style, so WS_CHILD has to be set beforehand.
  if (!IsChild(s->hwnd, d)) SetParent(d, s->hwnd);
  SetWindowPos(d, nullptr, kPageX, kPageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Stored before Layout runs, because Layout measures the dialogs in this list to size the sheet.
  s->dialogs[size_t(i)] = d;
  Layout(s);
  return true;
}

// Makes page i current; false leaves the current page as it was.
bool Activate(Sheet *s, int i) {
  if (i < 0 || i >= int(s->pages.size())) return false;
  if (s->current == i) return true;
  if (s->current >= 0) {
    HWND cur = s->dialogs[size_t(s->current)];
    // Asked before the new page is created or notified, so a refusal leaves everything untouched.
    if (Notify(cur, s->hwnd, PSN_KILLACTIVE, 0)) return false;
  }
  // The old page is still visible here and is hidden only after the new one has accepted, so a
  // failed creation does not leave the sheet blank.
  if (!CreatePage(s, i)) return false;
  HWND d = s->dialogs[size_t(i)];
  LRESULT r = Notify(d, s->hwnd, PSN_SETACTIVE, 0);
  if (r == -1) return false;  // the page declines to be shown
  if (s->current >= 0 && s->dialogs[size_t(s->current)]) ShowWindow(s->dialogs[size_t(s->current)], SW_HIDE);
  ShowWindow(d, SW_SHOW);
  s->current = i;
  return true;
}

// Applies every created page; returns false when a page refused.
bool ApplyAll(Sheet *s, bool closing) {
  // The current page can veto here, before any page has seen PSN_APPLY.
  if (s->current >= 0 && Notify(s->dialogs[size_t(s->current)], s->hwnd, PSN_KILLACTIVE, 0)) return false;
  // Stops at the first refusal. With pages 0 and 2 created, 0 is asked first and 2 is not asked if
  // 0 refuses; pages that accepted earlier in the loop are not rolled back.
  for (size_t i = 0; i < s->pages.size(); ++i) {
    HWND d = s->dialogs[i];
    if (!d || !IsWindow(d)) continue;
    LRESULT r = Notify(d, s->hwnd, PSN_APPLY, closing ? TRUE : FALSE);
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      // PSNRET_INVALID brings the refusing page forward, while PSNRET_INVALID_NOCHANGEPAGE leaves
      // the current page showing.
      if (r == PSNRET_INVALID) Activate(s, int(i));
      return false;
    }
  }
  s->changed.clear();
  return true;
}

// Records the outcome but does not destroy the window; PropertySheetW does that after it sees
// ended. If a page refuses OK or Cancel, ended stays false and the sheet goes on.
void Press(Sheet *s, int button) {
  switch (button) {
    case PSBTN_OK:
      if (ApplyAll(s, true)) {
        s->ended = true;
        // A restart or reboot request made by a page replaces the plain success value 1.
        s->result = s->restart ? s->restart : 1;
      }
      return;
    case PSBTN_APPLYNOW: ApplyAll(s, false); return;
    case PSBTN_CANCEL: {
      if (s->current >= 0 && Notify(s->dialogs[size_t(s->current)], s->hwnd, PSN_QUERYCANCEL, 0)) return;
      for (HWND d : s->dialogs)
        if (d && IsWindow(d)) Notify(d, s->hwnd, PSN_RESET, 0);
      s->ended = true;
      s->result = 0;
      return;
    }
    case PSBTN_HELP:
      if (s->current >= 0) Notify(s->dialogs[size_t(s->current)], s->hwnd, PSN_HELP, 0);
      return;
  }
}

// A page handle takes precedence over the index. An unknown handle gives -1, and the index is
// passed through unchecked, so callers must test the range themselves.
int IndexOf(Sheet *s, WPARAM index, LPARAM page) {
  if (page) {
    for (size_t i = 0; i < s->pages.size(); ++i)
      if (s->pages[i] == reinterpret_cast<HPROPSHEETPAGE>(page)) return int(i);
    return -1;
  }
  return static_cast<int>(index);
}

LRESULT CALLBACK SheetProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Sheet *s = Of(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case PSM_SETCURSEL: return Activate(s, IndexOf(s, wp, lp));
    case PSM_PRESSBUTTON: Press(s, static_cast<int>(wp)); return 0;
    case PSM_APPLY: return ApplyAll(s, false);
    case PSM_CHANGED:
      // Each window is recorded once however often it reports a change, so PSM_UNCHANGED has a
      // single entry to erase.
      for (HWND c : s->changed)
        if (c == reinterpret_cast<HWND>(wp)) return 0;
      s->changed.push_back(reinterpret_cast<HWND>(wp));
      return 0;
    case PSM_UNCHANGED:
      for (size_t i = 0; i < s->changed.size(); ++i)
        if (s->changed[i] == reinterpret_cast<HWND>(wp)) s->changed.erase(s->changed.begin() + long(i));
      return 0;
    case PSM_GETCURRENTPAGEHWND: return s->current >= 0 ? reinterpret_cast<LRESULT>(s->dialogs[size_t(s->current)]) : 0;
    case PSM_QUERYSIBLINGS:
      // Asks the created pages in order and stops at the first nonzero answer, which becomes the
      // result.
      for (HWND d : s->dialogs)
        if (d && IsWindow(d))
          if (LRESULT r = SendMessageW(d, PSM_QUERYSIBLINGS, wp, lp)) return r;
      return 0;
    case PSM_RESTARTWINDOWS: s->restart = ID_PSRESTARTWINDOWS; return 0;
    case PSM_REBOOTSYSTEM: s->restart = ID_PSREBOOTSYSTEM; return 0;
    case PSM_CANCELTOCLOSE: return 0;
    case PSM_SETTITLEW: SetWindowTextW(h, reinterpret_cast<LPCWSTR>(lp)); return 0;
    case PSM_INDEXTOHWND: {
      size_t i = size_t(wp);
      return i < s->dialogs.size() ? reinterpret_cast<LRESULT>(s->dialogs[i]) : 0;
    }
    case PSM_HWNDTOINDEX:
      for (size_t i = 0; i < s->dialogs.size(); ++i)
        if (s->dialogs[i] == reinterpret_cast<HWND>(wp)) return LRESULT(i);
      return -1;
    case PSM_ADDPAGE:
      if (!ValidPage(reinterpret_cast<HPROPSHEETPAGE>(lp))) return FALSE;
      s->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(lp));
      // Keeps dialogs parallel to pages; the null entry makes CreatePage build the dialog on first
      // activation.
      s->dialogs.push_back(nullptr);
      return TRUE;
    case PSM_REMOVEPAGE: {
      int i = IndexOf(s, wp, lp);
      // The current page cannot be removed, so current never refers to an erased entry.
      if (i < 0 || i >= int(s->pages.size()) || i == s->current) return 0;
      // The window goes before the page, since the dialog was given a pointer into the page's
      // record.
      if (s->dialogs[size_t(i)]) DestroyWindow(s->dialogs[size_t(i)]);
      DestroyPropertySheetPage(s->pages[size_t(i)]);
      s->pages.erase(s->pages.begin() + i);
      s->dialogs.erase(s->dialogs.begin() + i);
      // Removing an earlier page shifts the rest down: with current 3, removing page 1 makes it 2.
      if (s->current > i) --s->current;
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: Press(s, PSBTN_OK); return 0;
        case IDCANCEL: Press(s, PSBTN_CANCEL); return 0;
        case ID_APPLY_NOW: Press(s, PSBTN_APPLYNOW); return 0;
        case IDHELP: Press(s, PSBTN_HELP); return 0;
      }
      return 0;
    // Handled here so that DefWindowProcW does not destroy the window, which would bypass
    // PSN_QUERYCANCEL and PSN_RESET.
    case WM_CLOSE: Press(s, PSBTN_CANCEL); return 0;
    case WM_PAINT: PaintSheet(h, s); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// The class is registered without a background brush; PaintSheet fills the whole client area
// itself.
void RegisterSheetClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = SheetProc;
  wc.lpszClassName = kSheetClass;
  RegisterClassW(&wc);
  done = true;
}

}  // namespace

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW p) {
  // dwSize decides how many bytes are read from the caller, so it is bounded first: at least the
  // full structure, at most 65536 bytes.
  if (!p || p->dwSize < sizeof(PROPSHEETPAGEW) || p->dwSize > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = std::make_unique<_PSP>();
  page->sig = kPageSig;
  // Copies any extra bytes after the structure too, but not what its pointers refer to: title,
  // template and reference counter stay the caller's and must outlive the page.
  page->copy.assign(reinterpret_cast<const BYTE *>(p), reinterpret_cast<const BYTE *>(p) + p->dwSize);
  PROPSHEETPAGEW *c = page->psp();
  if ((c->dwFlags & PSP_USEREFPARENT) && c->pcRefParent) ++*c->pcRefParent;
  if ((c->dwFlags & PSP_USECALLBACK) && c->pfnCallback) c->pfnCallback(nullptr, PSPCB_ADDREF, c);
  return page.release();
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE h) {
  if (!ValidPage(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PROPSHEETPAGEW *c = h->psp();
  // The callback runs while the record is still alive, and balances the PSPCB_ADDREF sent at
  // creation.
  if ((c->dwFlags & PSP_USECALLBACK) && c->pfnCallback) c->pfnCallback(nullptr, PSPCB_RELEASE, c);
  if ((c->dwFlags & PSP_USEREFPARENT) && c->pcRefParent) --*c->pcRefParent;
  h->sig = 0;
  delete h;
  return TRUE;
}

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW hdr) {
  // The flag decides whether the header carries an array of records or of handles, so only the
  // pointer in use is checked for null.
  if (!hdr || hdr->dwSize < sizeof(PROPSHEETHEADERW) || hdr->nPages == 0 || hdr->nPages > 64 ||
      !(hdr->dwFlags & PSH_PROPSHEETPAGE ? (const void *)hdr->ppsp : (const void *)hdr->phpage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hdr->dwFlags & PSH_MODELESS) {
    HostStub("PropertySheetW: modeless sheets");
    return -1;
  }
  RegisterSheetClass();
  Sheet s;
  if (hdr->dwFlags & PSH_PROPSHEETPAGE) {
    const BYTE *p = reinterpret_cast<const BYTE *>(hdr->ppsp);
    for (UINT i = 0; i < hdr->nPages; ++i) {
      auto *psp = reinterpret_cast<LPCPROPSHEETPAGEW>(p);
      HPROPSHEETPAGE page = CreatePropertySheetPageW(psp);
      // Stopping early leaves fewer pages than nPages, which the size check below turns into a
      // failure that also releases the pages already made.
      if (!page) break;
      s.pages.push_back(page);
      p += psp->dwSize;  // records follow each other at their own sizes
    }
  } else {
    for (UINT i = 0; i < hdr->nPages; ++i) s.pages.push_back(hdr->phpage[i]);
  }
  bool pagesOk = s.pages.size() == hdr->nPages;
  for (HPROPSHEETPAGE p : s.pages) pagesOk = pagesOk && ValidPage(p);
  // Shared by the failure paths and the normal end. The window is destroyed first, taking its
  // child dialogs with it, because they hold pointers into the page records freed next.
  auto cleanup = [&] {
    if (s.hwnd && IsWindow(s.hwnd)) DestroyWindow(s.hwnd);
    for (HPROPSHEETPAGE p : s.pages)
      if (ValidPage(p)) DestroyPropertySheetPage(p);
  };
  if (!pagesOk) {
    cleanup();
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  s.dialogs.assign(s.pages.size(), nullptr);
  std::u16string title = hdr->pszCaption && !IS_INTRESOURCE(hdr->pszCaption) ? hdr->pszCaption : u"";
  if (hdr->dwFlags & PSH_PROPTITLE) title += u" Properties";
  s.hwnd = CreateWindowExW(0, kSheetClass, title.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 420, 460, hdr->hwndParent,
                           nullptr, hdr->hInstance, nullptr);
  if (!s.hwnd) {
    cleanup();
    return -1;
  }
  SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  struct Btn {
    int id;
    const char16_t *text;
  };
  for (Btn b : {Btn{IDOK, u"OK"}, Btn{IDCANCEL, u"Cancel"}, Btn{ID_APPLY_NOW, u"&Apply"}, Btn{IDHELP, u"Help"}}) {
    if (b.id == ID_APPLY_NOW && (hdr->dwFlags & PSH_NOAPPLYNOW)) continue;
    CreateWindowExW(0, u"BUTTON", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 60, 20, s.hwnd,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), nullptr, nullptr);
  }
  UINT start = (hdr->dwFlags & PSH_USEPSTARTPAGE) ? 0 : hdr->nStartPage;
  // A start index past the end falls back to the first page instead of failing.
  if (start >= s.pages.size()) start = 0;
  bool shown = false;
  // Tries each page once, wrapping around: with three pages and start 2 the order is 2, 0, 1. A
  // page that fails or declines leaves current at -1, so no PSN_KILLACTIVE is sent between
  // attempts.
  for (size_t k = 0; k < s.pages.size() && !shown; ++k) shown = Activate(&s, int((start + k) % s.pages.size()));
  if (!shown) {
    cleanup();
    SetLastError(ERROR_CANCELLED);
    return -1;
  }
  HWND parent = hdr->hwndParent;
  // Remembered so that a parent that was already disabled is not enabled at the end.
  BOOL parentWasEnabled = parent && IsWindowEnabled(parent);
  if (parentWasEnabled) EnableWindow(parent, FALSE);
  ShowWindow(s.hwnd, SW_SHOW);
  // The same script that answers dialogs answers sheets; it finds the sheet
  // by its class. An unanswered sheet is cancelled.
  auto pump = [&] {
    MSG m;
    while (!s.ended && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  };
  HostUserRunDialogScript(s.hwnd);
  // Drains what is queued and returns as soon as the queue is empty or the sheet has ended; it
  // does not wait for new input.
  pump();
  if (!s.ended) Press(&s, PSBTN_CANCEL);
  if (!s.ended) {  // a page would not let go; nobody is there to insist
    s.ended = true;
    s.result = 0;
  }
  INT_PTR result = s.result;
  // Detaches the state first, so messages sent during destruction go to DefWindowProcW instead of
  // acting on the sheet.
  SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, 0);
  cleanup();
  if (parentWasEnabled) EnableWindow(parent, TRUE);
  return result;
}

}  // extern "C"
