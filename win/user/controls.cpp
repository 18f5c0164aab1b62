// Buttons, static texts and edit controls.
#include <algorithm>
#include <cwctype>

#include "user/wnd.h"

namespace user {
namespace {

// Implements the window procedures of buttons, static texts and edit controls. Each looks its
// window up by handle, answers 0 when it is gone, keeps its state in the window's CtlState and
// hands messages it does not handle to DefWindowProcW. Clicks reach the parent as BN_CLICKED, text
// changes as EN_UPDATE followed by EN_CHANGE. Typing and EM_REPLACESEL share EditReplace, which
// changes text and selection under Lock() and notifies after releasing it.
DWORD Kind(const WndPtr &w) { return w->style & BS_TYPEMASK; }

bool IsRadio(const WndPtr &w) { return Kind(w) == BS_RADIOBUTTON || Kind(w) == BS_AUTORADIOBUTTON; }

// An auto radio button unchecks the others of its group: the siblings from
// the last WS_GROUP at or before it up to the next WS_GROUP.
void UncheckGroup(const WndPtr &w) {
  WndPtr p = (w->style & WS_CHILD) ? Get(w->parent) : nullptr;
  if (!p) return;
  std::vector<HWND> kids;
  {
    // Copies the child list so the walks below need not hold the lock; a child destroyed meanwhile
    // comes back null from Get.
    std::lock_guard<std::recursive_mutex> g(Lock());
    kids = p->children;
  }
  auto self = std::find(kids.begin(), kids.end(), w->self);
  if (self == kids.end()) return;
  auto first = self;
  while (first != kids.begin()) {
    WndPtr c = Get(*first);
    if (c && (c->style & WS_GROUP)) break;
    --first;
  }
  for (auto it = first; it != kids.end(); ++it) {
    WndPtr c = Get(*it);
    if (!c) continue;
    // The group's first member carries WS_GROUP itself and must not end the walk: with auto radios
    // R1 (WS_GROUP), R2, R3, R4 (WS_GROUP), a click on R3 clears R1 and R2 and stops at R4.
    if (it != first && (c->style & WS_GROUP)) break;
    if (c != w && c->cls->name == u"BUTTON" && Kind(c) == BS_AUTORADIOBUTTON) c->ctl.check = BST_UNCHECKED;
  }
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  CtlState &c = w->ctl;
  switch (msg) {
    case BM_GETCHECK: return c.check;
    case BM_SETCHECK:
      if (Kind(w) == BS_PUSHBUTTON || Kind(w) == BS_DEFPUSHBUTTON || Kind(w) == BS_GROUPBOX) return 0;
      // Indeterminate is kept for the two three-state kinds; elsewhere any non-zero value means
      // checked, so 2 sent to a check box stores BST_CHECKED.
      c.check = (wp == BST_INDETERMINATE && (Kind(w) == BS_3STATE || Kind(w) == BS_AUTO3STATE))
                    ? UINT(BST_INDETERMINATE)
                    : (wp ? UINT(BST_CHECKED) : UINT(BST_UNCHECKED));
      return 0;
    case BM_GETSTATE: return c.check | (c.pushed ? 0x4 : 0) | (GetFocus() == h ? 0x8 : 0);
    case BM_SETSTATE: c.pushed = wp != 0; return 0;
    // The button kind lies in the low 16 bits; the WS_ bits above them must survive.
    case BM_SETSTYLE: w->style = (w->style & ~DWORD(0xFFFF)) | DWORD(wp & 0xFFFF); return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(c.image);
    case BM_SETIMAGE: {
      HANDLE old = c.image;
      c.image = reinterpret_cast<HANDLE>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_CLICK:
      if (w->style & WS_DISABLED) return 0;
      switch (Kind(w)) {
        case BS_AUTOCHECKBOX: c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
        case BS_AUTO3STATE: c.check = (c.check + 1) % 3; break;
        case BS_AUTORADIOBUTTON:
          UncheckGroup(w);
          c.check = BST_CHECKED;
          break;
        case BS_GROUPBOX: return 0;
      }
      // Sent after the state change, so a parent that asks for the check while handling BN_CLICKED
      // reads the new one.
      NotifyParent(w, BN_CLICKED);
      return 0;
    case WM_GETDLGCODE: return IsRadio(w) ? 0x0100 : 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  CtlState &c = w->ctl;
  switch (msg) {
    case STM_SETICON:
    case STM_SETIMAGE: {
      HANDLE old = c.image;
      c.image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wp : WPARAM(lp));
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(c.image);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

namespace {

void EditReplace(const WndPtr &w, const std::u16string &ins, bool notify) {
  CtlState &c = w->ctl;
  std::u16string t;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    DWORD n = DWORD(w->text.size());
    // The selection may run backwards or past the text, so both ends are clamped and ordered. With
    // "hello", selection 4 to 1 and "X" inserted, a is 1 and b is 4: the text becomes "hXo" and
    // the caret stands at 2.
    DWORD a = std::min(std::min(c.selStart, c.selEnd), n), b = std::min(std::max(c.selStart, c.selEnd), n);
    t = w->text.substr(0, a) + ins + w->text.substr(b);
    w->text = t;
    c.selStart = c.selEnd = a + DWORD(ins.size());
    c.modified = TRUE;
  }
  if (notify) {
    NotifyParent(w, EN_UPDATE);
    NotifyParent(w, EN_CHANGE);
  }
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  CtlState &c = w->ctl;
  switch (msg) {
    case WM_SETTEXT: {
      {
        std::lock_guard<std::recursive_mutex> g(Lock());
        LPCWSTR s = reinterpret_cast<LPCWSTR>(lp);
        w->text = s ? s : u"";
        c.selStart = c.selEnd = 0;
        c.modified = FALSE;
      }
      NotifyParent(w, EN_UPDATE);
      NotifyParent(w, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      if (w->style & (WS_DISABLED | ES_READONLY)) return 0;
      char16_t ch = static_cast<char16_t>(wp);
      if (ch == VK_BACK) {
        // Without a selection, the character before the caret is selected for EditReplace to
        // remove: caret 3 becomes selection 2 to 3.
        if (c.selStart == c.selEnd && c.selStart > 0) --c.selStart;
        EditReplace(w, u"", true);
        return 0;
      }
      if (ch < 0x20) return 0;
      if ((w->style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) {
        MessageBeep(0);
        return 0;
      }
      // Selected characters are about to go and free their room: with 10 characters, limit 10 and
      // 3 selected, 7 is below the limit and the key is taken.
      DWORD selLen = c.selStart > c.selEnd ? c.selStart - c.selEnd : c.selEnd - c.selStart;
      if (w->text.size() - selLen >= c.limit) {
        NotifyParent(w, EN_MAXTEXT);
        return 0;
      }
      EditReplace(w, std::u16string(1, ch), true);
      return 0;
    }
    case EM_REPLACESEL: {
      LPCWSTR s = reinterpret_cast<LPCWSTR>(lp);
      EditReplace(w, s ? s : u"", true);
      return 0;
    }
    case EM_GETSEL: {
      if (wp) *reinterpret_cast<DWORD *>(wp) = c.selStart;
      if (lp) *reinterpret_cast<DWORD *>(lp) = c.selEnd;
      return MAKELRESULT(c.selStart, c.selEnd);
    }
    case EM_SETSEL: {
      DWORD n = DWORD(w->text.size());
      LONG a = static_cast<LONG>(wp), b = static_cast<LONG>(lp);
      if (a == -1) {
        c.selStart = c.selEnd;  // -1 removes the selection
        return 0;
      }
      c.selStart = std::min<DWORD>(DWORD(a), n);
      // A negative end reaches to the end of the text, so 0 and -1 select everything.
      c.selEnd = b < 0 ? n : std::min<DWORD>(DWORD(b), n);
      return 0;
    }
    case EM_LIMITTEXT: c.limit = wp ? DWORD(wp) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return c.limit;
    case EM_GETMODIFY: return c.modified;
    case EM_SETMODIFY: c.modified = wp != 0; return 0;
    case EM_SETREADONLY:
      if (wp)
        w->style |= ES_READONLY;
      else
        w->style &= ~DWORD(ES_READONLY);
      return TRUE;
    case WM_SETFOCUS: NotifyParent(w, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(w, EN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace user
