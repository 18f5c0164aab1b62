// Dialogs from templates, modal loops, dialog items, message boxes and the
// host's user actions.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include <string>

#include "user/wnd.h"
#include "win/host.h"
#include "win/hostuser.h"

namespace user {
namespace {

// Builds dialogs from binary templates, runs them modally and plays the user's part on their
// controls. CreateFromTemplate parses the bytes into a Tmpl, creates the dialog hidden, then its
// controls, and sends WM_INITDIALOG. RunModal runs the host's script and dispatches messages until
// EndDialog marks the window ended; when the queue runs dry first, it sends a cancel instead of
// waiting. Message boxes are answered at once, by a script or by their default button. The scripts
// and the last message box are process-wide and unlocked.
constexpr DWORD kRtDialog = 5;
// Dialog base units of the headless screen (an 8-point dialog font).
constexpr LONG kBaseX = 6, kBaseY = 13;

// A template field that holds either a string or a resource ordinal; an absent one has isOrd false
// and an empty str.
struct NameOrd {
  bool isOrd = false;
  WORD ord = 0;
  std::u16string str;
};

// One control of a template. Position and size stay in dialog units until Dlu turns them into
// pixels.
struct Item {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrd cls, title;
};

struct Tmpl {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrd cls, title;
  std::vector<Item> items;
  // The template's font (DS_SETFONT).
  WORD points = 0, weight = 0;
  BYTE italic = 0, charSet = 0;
  std::u16string face;
};

// Reads a template within [p, end); every field is checked against end.
class Reader {
 public:
  // Keeps pointers into the caller's bytes and copies none, so the bytes must outlive the reader.
  Reader(const BYTE *p, const BYTE *end) : begin_(p), p_(p), end_(end) {}
  bool Ok() const { return ok_; }
  // A read past the end returns zero, clears ok_ and moves to the end, so later reads fail too and
  // Parse can test Ok() once for many fields.
  template <class T>
  T Get() {
    T v{};
    if (size_t(end_ - p_) < sizeof(T)) {
      ok_ = false;
      p_ = end_;
      return v;
    }
    // Copied because a field may lie at an address not aligned for its type.
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    return v;
  }
  // Data that ends before the terminating zero yields the characters read so far, with ok_
  // cleared.
  std::u16string Str() {
    std::u16string s;
    for (;;) {
      WCHAR c = Get<WCHAR>();
      if (!ok_ || c == 0) return s;
      s += c;
    }
  }
  // The first word decides: 0 is an empty field, 0xFFFF says an ordinal follows, and anything else
  // is already the string's first character, which is why it is put back in front of the rest.
  NameOrd NameOrOrd() {
    NameOrd r;
    WORD first = Get<WORD>();
    if (!ok_ || first == 0) return r;
    if (first == 0xFFFF) {
      r.isOrd = true;
      r.ord = Get<WORD>();
      return r;
    }
    r.str += char16_t(first);
    r.str += Str();
    return r;
  }
  void Skip(size_t n) {
    if (size_t(end_ - p_) < n) {
      ok_ = false;
      p_ = end_;
    } else {
      p_ += n;
    }
  }
  // Aligns to the offset from the template's start, not to the address. At offset 30 it skips 2
  // bytes; at 32 the outer remainder turns 4 into 0.
  void Align4() { Skip((4 - size_t(p_ - begin_) % 4) % 4); }
  size_t Left() const { return size_t(end_ - p_); }

 private:
  const BYTE *begin_, *p_, *end_;
  bool ok_ = true;
};

// Reads both template layouts. On false the Tmpl may be partly filled and must not be used.
bool Parse(const void *data, size_t size, Tmpl *t) {
  Reader r(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + size);
  WORD ver = r.Get<WORD>(), sig = r.Get<WORD>();
  // An extended template opens with version 1 and signature 0xFFFF; in the classic layout the same
  // four bytes are the style.
  bool ex = ver == 1 && sig == 0xFFFF;
  WORD count;
  if (ex) {
    r.Get<DWORD>();  // help id
    t->exStyle = r.Get<DWORD>();
    t->style = r.Get<DWORD>();
  } else {
    // Those four bytes were the classic style, so reading starts again from the first byte.
    Reader r2(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + size);
    r = r2;
    t->style = r.Get<DWORD>();
    t->exStyle = r.Get<DWORD>();
  }
  count = r.Get<WORD>();
  t->x = r.Get<short>();
  t->y = r.Get<short>();
  t->cx = r.Get<short>();
  t->cy = r.Get<short>();
  r.NameOrOrd();  // menu
  t->cls = r.NameOrOrd();
  t->title = r.NameOrOrd();
  if (t->style & DS_SETFONT) {
    t->points = r.Get<WORD>();
    // The classic layout has just a point size and a face; its weight stays 0, which DialogFont
    // turns into FW_NORMAL.
    if (ex) {
      t->weight = r.Get<WORD>();
      t->italic = r.Get<BYTE>();
      t->charSet = r.Get<BYTE>();
    }
    t->face = r.Str();
  }
  // The smallest item: its fixed fields, empty class and title, no extra
  // bytes. A count the bytes cannot hold fails here, not after reading items
  // out of everything up to the ceiling of a template handed over in memory.
  const size_t minItem = ex ? 30 : 24;
  if (count > r.Left() / minItem) return false;
  t->items.reserve(count);
  for (WORD i = 0; i < count && r.Ok(); ++i) {
    Item it;
    // Items start at multiples of 4, while the strings before them can end at any even offset.
    r.Align4();
    if (ex) {
      r.Get<DWORD>();  // help id
      it.exStyle = r.Get<DWORD>();
      it.style = r.Get<DWORD>();
    } else {
      it.style = r.Get<DWORD>();
      it.exStyle = r.Get<DWORD>();
    }
    it.x = r.Get<short>();
    it.y = r.Get<short>();
    it.cx = r.Get<short>();
    it.cy = r.Get<short>();
    // The id is 32 bits wide in the extended layout and 16 in the classic one; reading the wrong
    // width would shift every later field.
    it.id = ex ? r.Get<DWORD>() : r.Get<WORD>();
    it.cls = r.NameOrOrd();
    it.title = r.NameOrOrd();
    WORD extra = r.Get<WORD>();
    // Creation data is stepped over; the controls are created without it.
    r.Skip(extra);
    t->items.push_back(std::move(it));
  }
  return r.Ok();
}

// The template's font as the templates were laid out for it: the point size
// at 96 dots per inch, narrowed until its dialog base units are no larger
// than the screen's (the host's faces run wider than the Windows dialog
// faces, and labels laid out for those would be cut). One font per
// description for the process: dialogs come and go, their font stays.
HFONT DialogFont(const Tmpl &t) {
  // Null tells the caller to send no WM_SETFONT. Zero points is what a template without DS_SETFONT
  // leaves.
  if (!t.points || t.points > 72) return nullptr;
  struct Kept {
    WORD points, weight;
    BYTE italic, charSet;
    std::u16string face;
    HFONT font;
  };
  static std::mutex lock;
  static std::vector<Kept> kept;
  // Held through the measuring as well, so two threads asking for the same description cannot both
  // create and keep a font.
  std::lock_guard<std::mutex> g(lock);
  for (const Kept &k : kept)
    if (k.points == t.points && k.weight == t.weight && k.italic == t.italic && k.charSet == t.charSet &&
        k.face == t.face)
      return k.font;
  // A process shows a handful of dialog fonts; templates that name ever new
  // ones (a broken file) fall back to the system font rather than pile up.
  if (kept.size() >= 64) return nullptr;
  LOGFONTW lf{};
  // Points to pixels, rounded: 8 points give (768 + 36) / 72 = 11. The minus sign asks for
  // character height rather than cell height.
  lf.lfHeight = -LONG((t.points * 96 + 36) / 72);
  lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charSet;
  for (size_t i = 0; i < t.face.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = t.face[i];
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = nullptr;
  // Each round creates a font, measures it and shrinks the request. After eight rounds the last
  // font is kept even if it is still too large.
  for (int round = 0; dc && round < 8; ++round) {
    HFONT f = CreateFontIndirectW(&lf);
    if (!f) break;
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm{};
    SIZE sz{};
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    bool measured = GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, kLetters, 52, &sz);
    // The font must leave the device context before it can be deleted.
    SelectObject(dc, old);
    // The previous font goes once its successor exists, so a failed creation leaves the last good
    // one to return.
    if (font) DeleteObject(font);
    font = f;
    if (!measured) break;
    // Average letter width, rounded: 364 pixels for the 52 letters give 14 per pair and (14 + 1) /
    // 2 = 7, one more than the screen's 6.
    const LONG baseX = (sz.cx / 26 + 1) / 2;
    if (baseX <= kBaseX && tm.tmHeight <= kBaseY) break;
    // Heights are negative, so adding one shrinks the font. It stops at -1, since 0 would ask for
    // the default height.
    if (tm.tmHeight > kBaseY && lf.lfHeight < -1) ++lf.lfHeight;
    if (baseX > kBaseX) {
      LONG width = lf.lfWidth ? lf.lfWidth : tm.tmAveCharWidth;
      // Width 6 at base 7 becomes 36 / 7 = 5. The floor of 1 keeps out 0, which would mean the
      // default width for the height.
      lf.lfWidth = std::max<LONG>(1, std::min<LONG>(width - 1, width * kBaseX / baseX));
    }
  }
  if (dc) DeleteDC(dc);
  // The font now belongs to this list; dialogs share it and must not delete it.
  if (font) kept.push_back({t.points, t.weight, t.italic, t.charSet, t.face, font});
  return font;
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height.
// Converting edges rather than sizes makes neighbours meet despite rounding: x 7 and cx 50 give
// left 10 and right 85, and a control at x 57 starts at 85.
RECT Dlu(short x, short y, short cx, short cy) {
  return {x * kBaseX / 4, y * kBaseY / 8, (x + cx) * kBaseX / 4, (y + cy) * kBaseY / 8};
}

// Host callbacks; null means none is set. The context pointers are handed back to them unchanged.
HOSTDIALOGSCRIPT g_script = nullptr;
void *g_scriptCtx = nullptr;
HOSTMSGBOXSCRIPT g_mbScript = nullptr;
void *g_mbCtx = nullptr;
std::u16string g_lastMbText;
UINT g_lastMbType = 0;
DWORD g_mbCount = 0;

// For these messages the dialog procedure's return value is itself the answer; for others the
// answer lies in DWLP_MSGRESULT.
bool IsSpecialDialogMessage(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= 0x0132 && msg <= 0x0138) /* WM_CTLCOLOR* */ || msg == 0x0039 /* compare */ ||
         msg == 0x002E || msg == 0x002F /* VKEY/CHARTOITEM */ || msg == 0x0037 /* query drag icon */;
}

// Returns null for a template that does not parse, a window that cannot be created, or a dialog
// destroyed during WM_INITDIALOG. The data is read during the call and not kept.
HWND CreateFromTemplate(HINSTANCE inst, const void *data, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                        LPCWSTR name) {
  Tmpl t;
  if (!data || !Parse(data, size, &t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  RECT r = Dlu(t.x, t.y, t.cx, t.cy);
  std::u16string title = t.title.isOrd ? std::u16string() : t.title.str;
  LPCWSTR cls = u"#32770";
  if (!t.cls.isOrd && !t.cls.str.empty()) cls = t.cls.str.c_str();
  // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run, so the dialog is
  // not shown half built.
  HWND dlg = CreateWindowExW(t.exStyle, cls, title.c_str(), t.style & ~DWORD(WS_VISIBLE), r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr, inst, nullptr);
  if (!dlg) return nullptr;
  WndPtr w = Get(dlg);
  w->isDialog = TRUE;
  // The dialog slots need 24 bytes, three pointers of 8. DefDlgProcW tests for that size before
  // reading the procedure, so the room must exist before the next line stores it.
  if (w->extra.size() < 24) w->extra.resize(32, 0);
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // Records a numeric template id on the window; a template named by a string records 0.
  if (name) SetPropW(dlg, u"HostTemplateId", reinterpret_cast<HANDLE>(IS_INTRESOURCE(name) ? ULONG_PTR(name) : 0));
  HFONT font = DialogFont(t);
  if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const Item &it : t.items) {
    RECT ir = Dlu(it.x, it.y, it.cx, it.cy);
    LPCWSTR icls = it.cls.isOrd ? MAKEINTRESOURCEW(it.cls.ord) : it.cls.str.c_str();
    LPCWSTR ititle = it.title.isOrd ? u"" : it.title.str.c_str();
    HWND c = CreateWindowExW(it.exStyle, icls, ititle, it.style | WS_CHILD, ir.left, ir.top, ir.right - ir.left,
                             ir.bottom - ir.top, dlg, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(it.id)), inst,
                             nullptr);
    if (!c) {
      // Saved because destroying the dialog, and with it the controls made so far, may change the
      // last error.
      DWORD e = GetLastError();
      DestroyWindow(dlg);
      SetLastError(e);
      return nullptr;
    }
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A static icon names its icon resource by ordinal.
    if (it.title.isOrd && it.cls.isOrd && it.cls.ord == 0x82)
      SendMessageW(c, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(inst, MAKEINTRESOURCEW(it.title.ord))), 0);
  }
  HWND first = nullptr;
  for (HWND k = GetWindow(dlg, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT))
    if (GetWindowLongW(k, GWL_STYLE) & WS_TABSTOP) {
      first = k;
      break;
    }
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first) SetFocus(first);
  // The dialog procedure may have destroyed the window while initialising it.
  if (!IsWindow(dlg)) return nullptr;
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

// The returned pointer leads into the module's own resource data: the caller frees nothing and the
// module must stay loaded while it is read.
bool FindTemplate(HINSTANCE inst, LPCWSTR name, const void **data, size_t *size) {
  HRSRC r = FindResourceW(inst, name, MAKEINTRESOURCEW(kRtDialog));
  if (!r) return false;
  HGLOBAL g = LoadResource(inst, r);
  *data = g ? LockResource(g) : nullptr;
  *size = SizeofResource(inst, r);
  return *data != nullptr;
}

// Templates handed over in memory carry no size; they are the caller's own
// records, so the parse is bounded only by a generous ceiling.
constexpr size_t kIndirectMax = 0x10000;

// Takes over a created dialog, destroys it at the end and returns EndDialog's result, or -1 if the
// window is already gone.
INT_PTR RunModal(HWND dlg, HWND parent) {
  // This reference is read after the window may have been destroyed, to learn how the dialog
  // ended.
  WndPtr w = Get(dlg);
  if (!w) return -1;
  // A parent that was already disabled, say by an outer dialog, is left so afterwards.
  BOOL parentWasEnabled = parent && IsWindowEnabled(parent);
  if (parentWasEnabled) EnableWindow(parent, FALSE);
  ShowWindow(dlg, SW_SHOW);
  auto pump = [&] {
    MSG m;
    // PeekMessageW does not block, so an empty queue ends the loop instead of hanging where no
    // user will act.
    while (!w->ended && IsWindow(dlg) && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // Posted again so that the loop outside this dialog sees the quit too.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      DispatchMessageW(&m);
    }
  };
  // Skipped when WM_INITDIALOG has already ended the dialog.
  if (g_script && !w->ended) g_script(dlg, g_scriptCtx);
  pump();
  if (!w->ended && IsWindow(dlg)) {
    // Nothing ended the dialog, so it gets the command its Cancel button would send, and the
    // second pump delivers whatever that posts. A dialog that ignores it still returns IDCANCEL
    // below.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
    pump();
  }
  INT_PTR result = w->ended ? w->endResult : IDCANCEL;
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (parentWasEnabled) EnableWindow(parent, TRUE);
  return result;
}

}  // namespace

LRESULT CALLBACK DialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(h, msg, wp, lp); }

}  // namespace user

using namespace user;

extern "C" {

// Offers each message to the dialog procedure first; a zero return means it was not handled and
// the defaults below apply.
LRESULT WINAPI DefDlgProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  DLGPROC dp = w->extra.size() >= 24 ? reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC)) : nullptr;
  if (dp) {
    // Cleared so that a handler which sets no result returns 0, not the leftover of an earlier
    // message.
    if (w->extra.size() >= 24) SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
    INT_PTR r = dp(h, msg, wp, lp);
    if (r) {
      if (IsSpecialDialogMessage(msg)) return r;
      // The handler may have destroyed the window, and its result slot with it.
      return IsWindow(h) ? GetWindowLongPtrW(h, DWLP_MSGRESULT) : 0;
    }
  }
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE:
      // Closing is turned into a cancel command; whether the dialog ends is left to its procedure.
      SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW t, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateFromTemplate(inst, t, kIndirectMax, parent, proc, param, nullptr);
}

// Creates a modeless dialog: no loop runs here, and the host's script runs on it through
// HostUserRunDialogScript.
HWND WINAPI CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const void *data;
  size_t size;
  if (!FindTemplate(inst, name, &data, &size)) return nullptr;
  return CreateFromTemplate(inst, data, size, parent, proc, param, name);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW t, HWND parent, DLGPROC proc, LPARAM param) {
  HWND dlg = CreateFromTemplate(inst, t, kIndirectMax, parent, proc, param, nullptr);
  return dlg ? RunModal(dlg, parent) : -1;
}

// -1 reports a missing template or a failed creation.
INT_PTR WINAPI DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const void *data;
  size_t size;
  if (!FindTemplate(inst, name, &data, &size)) return -1;
  HWND dlg = CreateFromTemplate(inst, data, size, parent, proc, param, name);
  return dlg ? RunModal(dlg, parent) : -1;
}

// Marks and hides the window without destroying it, so the handler that calls this can still use
// its controls. RunModal notices the mark and destroys the dialog.
BOOL WINAPI EndDialog(HWND h, INT_PTR result) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  w->ended = TRUE;
  w->endResult = result;
  ShowWindow(h, SW_HIDE);
  return TRUE;
}

// TRUE means the message has been dispatched here; the caller must not dispatch it again.
BOOL WINAPI IsDialogMessageW(HWND h, LPMSG m) {
  if (!m || !Get(h) || (m->hwnd != h && !IsChild(h, m->hwnd))) return FALSE;
  DispatchMessageW(m);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND h, LPRECT r) {
  if (!Get(h) || !r) return FALSE;
  *r = {r->left * kBaseX / 4, r->top * kBaseY / 8, r->right * kBaseX / 4, r->bottom * kBaseY / 8};
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(kBaseX, kBaseY); }

LRESULT WINAPI SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND dlg, int id, LPCWSTR s) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextW(c, s) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND dlg, int id, LPWSTR buf, int cch) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    if (buf && cch > 0) buf[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, buf, cch));
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT v, BOOL sign) {
  // The same bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" otherwise.
  std::string s = sign ? std::to_string(static_cast<int>(v)) : std::to_string(v);
  std::u16string u(s.begin(), s.end());
  return SetDlgItemTextW(dlg, id, u.c_str());
}

// Failure returns 0 like a real zero, so the two differ in *ok alone. Blanks around the number are
// allowed; other trailing text, as in "12a", fails.
UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL *ok, BOOL sign) {
  WCHAR buf[64];
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  int n = GetWindowTextW(c, buf, 64);
  int i = 0;
  while (i < n && buf[i] == u' ') ++i;
  bool neg = false;
  if (sign && i < n && buf[i] == u'-') neg = true, ++i;
  if (i >= n) return 0;
  uint64_t v = 0;
  for (; i < n && buf[i] >= u'0' && buf[i] <= u'9'; ++i) {
    v = v * 10 + uint64_t(buf[i] - u'0');
    // Tested at each digit, so v cannot overflow 64 bits. Signed input may reach 0x80000000 here
    // because that is the magnitude of the smallest int.
    if (v > (sign ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (i < n && buf[i] == u' ') ++i;
  // Without a minus sign 2147483648 is too large, while -2147483648 passes.
  if (i != n || (sign && !neg && v > 0x7FFFFFFF)) return 0;
  if (ok) *ok = TRUE;
  return neg ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
  if (!Get(dlg)) return FALSE;
  // Both ends of the range are included and ids without a control are passed over.
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  g_lastMbText = text ? text : u"";
  g_lastMbType = type;
  ++g_mbCount;
  if (g_mbScript) return g_mbScript(owner, text, caption, type, g_mbCtx);
  // Rows follow the button set in the type's low four bits, columns the default button. Sets with
  // fewer than three buttons repeat their last one.
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},       {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},  {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  // MB_YESNO with MB_DEFBUTTON2 is 0x104: kind 4 and def 1 answer IDNO. Values outside the table
  // fall back to the OK row or the first button.
  UINT kind = type & 0xF, def = (type >> 8) & 0xF;
  if (kind > 5) kind = 0;
  if (def > 2) def = 0;
  return kButtons[kind][def];
}

void HostUserSetDialogScript(HOSTDIALOGSCRIPT fn, void *ctx) {
  g_script = fn;
  g_scriptCtx = ctx;
}

void HostUserRunDialogScript(HWND h) {
  if (g_script && IsWindow(h)) g_script(h, g_scriptCtx);
}

void HostUserSetMessageBoxScript(HOSTMSGBOXSCRIPT fn, void *ctx) {
  g_mbScript = fn;
  g_mbCtx = ctx;
}

// The returned count grows with each message box, so a caller can tell a new one from the last it
// saw.
DWORD HostUserLastMessageBox(LPWSTR text, DWORD cch, UINT *type) {
  if (text && cch) CopyOut(g_lastMbText, text, static_cast<int>(std::min<DWORD>(cch, 0x7FFFFFFF)));
  if (type) *type = g_lastMbType;
  return g_mbCount;
}

static bool Usable(HWND h, WndPtr *out) {
  WndPtr w = Get(h);
  if (!w) return false;
  if ((w->style & WS_DISABLED) || !(w->style & WS_VISIBLE)) {
    SetLastError(ERROR_ACCESS_DENIED);  // a user cannot reach it
    return false;
  }
  *out = w;
  return true;
}

BOOL HostUserClick(HWND h) {
  WndPtr w;
  if (!Usable(h, &w)) return FALSE;
  SetFocus(h);  // as the mouse would
  if (w->cls->name == u"BUTTON") {
    SendMessageW(h, BM_CLICK, 0, 0);
    return TRUE;
  }
  // A non-zero answer means the window took the click itself; otherwise it gets the plain mouse
  // messages.
  if (SendMessageW(h, HOSTUM_CLICK, 0, 0)) return TRUE;
  if (w->cls->name == u"STATIC" && (w->style & SS_NOTIFY)) NotifyParent(w, 0 /* STN_CLICKED */);
  SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
  SendMessageW(h, WM_LBUTTONUP, 0, 0);
  return TRUE;
}

// Text is sent one character at a time as WM_CHAR, so an edit control applies its read-only, digit
// and length rules to each. A combo box instead has the whole text appended, with a single
// notification.
BOOL HostUserType(HWND h, LPCWSTR text) {
  WndPtr w;
  if (!Usable(h, &w) || !text) return FALSE;
  SetFocus(h);
  if (w->cls->name == u"COMBOBOX") {
    if ((w->style & 0x3) == CBS_DROPDOWNLIST) return FALSE;
    {
      std::lock_guard<std::recursive_mutex> g(Lock());
      w->text += text;
    }
    NotifyParent(w, CBN_EDITCHANGE);
    return TRUE;
  }
  for (const WCHAR *p = text; *p; ++p) SendMessageW(h, WM_CHAR, *p, 1);
  return TRUE;
}

BOOL HostUserSelect(HWND h, int index) {
  WndPtr w;
  if (!Usable(h, &w)) return FALSE;
  // A user can pick only an item that is there.
  bool list = w->cls->name == u"LISTBOX", combo = w->cls->name == u"COMBOBOX";
  if ((list || combo) && (index < 0 || index >= static_cast<int>(w->ctl.items.size()))) {
    SetLastError(ERROR_INVALID_INDEX);
    return FALSE;
  }
  SetFocus(h);
  if (list) {
    // The selection is set by message and the parent told separately, as a user's choice would do;
    // a list box without LBS_NOTIFY stays silent.
    if (SendMessageW(h, LB_SETCURSEL, WPARAM(index), 0) == LB_ERR) return FALSE;
    if (w->style & LBS_NOTIFY) NotifyParent(w, LBN_SELCHANGE);
    return TRUE;
  }
  if (combo) {
    if (SendMessageW(h, CB_SETCURSEL, WPARAM(index), 0) == CB_ERR) return FALSE;
    NotifyParent(w, CBN_SELCHANGE);
    NotifyParent(w, CBN_SELENDOK);
    return TRUE;
  }
  return SendMessageW(h, HOSTUM_SELECT, WPARAM(index), 0) != 0;
}

BOOL HostUserScroll(HWND h, int code, int pos) {
  WndPtr w;
  if (!Usable(h, &w)) return FALSE;
  if (w->cls->name == u"SCROLLBAR") {
    // Stored before the message goes out because MAKEWPARAM keeps just 16 bits of the position:
    // 70000 would arrive as 4464.
    if (code == SB_THUMBTRACK) w->ctl.sTrack = pos;
    HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
    if (!parent) return FALSE;
    // As on Windows, a click takes the focus only to a bar one can tab to;
    // the control that had it is left (an edit commits) before the bar moves.
    if (w->style & WS_TABSTOP) SetFocus(h);
    SendMessageW(parent, (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                 reinterpret_cast<LPARAM>(h));
    return TRUE;
  }
  return SendMessageW(h, HOSTUM_SCROLL, WPARAM(code), LPARAM(pos)) != 0;
}

}  // extern "C"
