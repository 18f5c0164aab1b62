// Window table, classes, creation and destruction, window values.
#include <algorithm>
#include <cstring>

#include "user/wnd.h"
#include "win/hostuser.h"

namespace user {
namespace {

// Keeps the windows and window classes of the process in one table and gives out handles that stop
// working once their window is gone. CreateWindowExW finds the class, puts a new record in a slot
// and sends the creation messages; DestroyWindow undoes this in a fixed order and frees the slot
// last. The other calls turn a handle into its record with Get and then read or change it, often
// telling the window by message. The table is shared under one recursive lock, and drawing goes to
// a surface made at first need and dropped on resize or destruction.
struct Slot {
  // Raised each time the slot is given out, and part of the handle, so an old handle does not
  // match the slot's next window.
  uint16_t gen = 0;
  WndPtr wnd;
};

struct Table {
  std::vector<Slot> slots;
  // Slots emptied by Remove; Insert takes the latest one before it grows the table.
  std::vector<size_t> freeSlots;
  // Keyed by the folded name, so lookups ignore ASCII case.
  std::map<std::u16string, std::shared_ptr<ClassRec>> classes;
  HWND focus = nullptr;
  // Windows in the table, children included.
  DWORD live = 0;
  bool builtins = false;
};

Table &T() {
  static Table t;
  return t;
}

// Keeps slot + 1 within the 16 bits a handle has for it.
constexpr size_t kMaxWindows = 0x7FFF;

// Generation above, slot + 1 below, all moved up four bits: slot 0 with generation 1 gives
// 0x100010. The + 1 keeps the low half from being zero, which SplitHandle counts on.
HWND MakeHandle(size_t slot, uint16_t gen) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(((uint32_t(gen) << 16) | (slot + 1)) << 4));
}

// Checks only the form of the handle: not null, low four bits clear, slot part not zero. Whether
// the slot exists and the generation still fits is for the caller to test.
bool SplitHandle(HWND h, size_t *slot, uint16_t *gen) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == 0 || (v & 0xF) != 0 || v > 0xFFFFFFFFull << 4) return false;
  v >>= 4;
  if ((v & 0xFFFF) == 0) return false;
  *slot = (v & 0xFFFF) - 1;
  *gen = static_cast<uint16_t>(v >> 16);
  return true;
}

// Call with the lock held. Sets w->self, and returns null when the table is full.
HWND Insert(const WndPtr &w) {
  Table &t = T();
  size_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.slots.size() >= kMaxWindows) return nullptr;
    slot = t.slots.size();
    t.slots.push_back({});
  }
  Slot &s = t.slots[slot];
  s.gen = static_cast<uint16_t>(s.gen + 1);
  // Past 0xFFFF the count wraps to 0, which is skipped, so a generation in use is never the 0 of a
  // fresh slot.
  if (s.gen == 0) s.gen = 1;
  s.wnd = w;
  w->self = MakeHandle(slot, s.gen);
  ++t.live;
  return w->self;
}

// Call with the lock held and once per window: the generation changes only at the next Insert, so
// the same handle would still pass this test. The record itself lives on while someone holds a
// WndPtr to it.
void Remove(HWND h) {
  size_t slot;
  uint16_t gen;
  Table &t = T();
  if (!SplitHandle(h, &slot, &gen) || slot >= t.slots.size() || t.slots[slot].gen != gen) return;
  t.slots[slot].wnd.reset();
  t.freeSlots.push_back(slot);
  --t.live;
}

// The window's extra bytes at index for a value of the given width, or null
// with ERROR_INVALID_INDEX; call with the lock held.
BYTE *ExtraAt(const WndPtr &w, int index, int width) {
  // With the 32 extra bytes of the dialog class and a width of 8, index 24 is the last that fits.
  if (index < 0 || index + width > static_cast<int>(w->extra.size())) {
    SetLastError(ERROR_INVALID_INDEX);
    return nullptr;
  }
  return w->extra.data() + index;
}

}  // namespace

// Recursive, because code that holds it calls Get, FindClass and even SendMessageW, which may lock
// again on the same thread. Being a local static, it is ready whenever the first caller needs it.
std::recursive_mutex &Lock() {
  static std::recursive_mutex m;
  return m;
}

// Raises only a to z; other letters keep their case, so names that differ in an accented letter's
// case are different classes. Null gives an empty string.
std::u16string Fold(LPCWSTR s) {
  std::u16string r;
  if (!s) return r;
  for (; *s; ++s) r += (*s >= u'a' && *s <= u'z') ? char16_t(*s - 32) : *s;
  return r;
}

// The returned pointer keeps the record alive even if the window is destroyed meanwhile, so
// callers may go on using it after a message. A destroyed window's slot still has its old
// generation, which is why wnd is tested as well.
WndPtr Get(HWND h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  size_t slot;
  uint16_t gen;
  Table &t = T();
  if (SplitHandle(h, &slot, &gen) && slot < t.slots.size() && t.slots[slot].gen == gen && t.slots[slot].wnd)
    return t.slots[slot].wnd;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// The name must already be folded. The built-in classes are put in at the first lookup, so no
// start-up call is needed.
std::shared_ptr<ClassRec> FindClass(const std::u16string &name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  RegisterBuiltinClasses();
  auto it = T().classes.find(name);
  return it == T().classes.end() ? nullptr : it->second;
}

void RegisterBuiltinClasses() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Table &t = T();
  if (t.builtins) return;
  // Set once and never cleared, so a built-in class that has been unregistered does not come back.
  t.builtins = true;
  struct B {
    const char16_t *name;
    WNDPROC proc;
    int extra;
  };
  static const B kBuiltins[] = {
      {u"BUTTON", ButtonProc, 0},       {u"STATIC", StaticProc, 0},       {u"EDIT", EditProc, 0},
      {u"LISTBOX", ListBoxProc, 0},     {u"COMBOBOX", ComboBoxProc, 0},   {u"SCROLLBAR", ScrollBarProc, 0},
      {u"#32770", DialogProc, 32},
  };
  for (const B &b : kBuiltins) {
    auto c = std::make_shared<ClassRec>();
    c->name = b.name;
    c->proc = b.proc;
    c->cbWndExtra = b.extra;
    t.classes[b.name] = c;
  }
}

// An owner-drawn list asks its parent how tall its lines are, as it is made;
// a drop-down combo box's field is as tall as its line and a margin.
void MeasureOwnerDrawn(const WndPtr &w) {
  const bool combo = w->cls->name == u"COMBOBOX", list = w->cls->name == u"LISTBOX";
  if (!(w->style & WS_CHILD) || !((combo && (w->style & CBS_OWNERDRAWFIXED)) || (list && (w->style & LBS_OWNERDRAWFIXED))))
    return;
  MEASUREITEMSTRUCT m{};
  m.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  m.CtlID = UINT(w->id);
  m.itemWidth = UINT(std::max<LONG>(0, w->rc.right - w->rc.left));
  // The present height goes along as the default, so a parent that ignores the message leaves it
  // unchanged.
  m.itemHeight = UINT(w->ctl.itemHeight);
  SendMessageW(w->parent, WM_MEASUREITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&m));
  // Only heights from 1 to 255 are taken; any other answer leaves the old height.
  if (m.itemHeight > 0 && m.itemHeight < 256) w->ctl.itemHeight = int(m.itemHeight);
  // The margin is 6 pixels, so a line of 20 asks for a field of 26, unless kComboFieldHeight is
  // larger.
  if (combo && (w->style & 3) != CBS_SIMPLE)
    w->rc.bottom = w->rc.top + std::max<LONG>(kComboFieldHeight, w->ctl.itemHeight + 6);
}

HBITMAP NewSurface(const Wnd &w) {
  // At least one pixel each way, since a window may have no width or height while a bitmap may
  // not.
  LONG cx = std::max<LONG>(1, w.rc.right - w.rc.left), cy = std::max<LONG>(1, w.rc.bottom - w.rc.top);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  // A negative height makes the first row the top one.
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Fills with white. Rows are padded to four bytes: a width of 5 takes 15 bytes and is rounded up
  // to 16.
  if (b && bits) std::memset(bits, 0xFF, size_t((cx * 3 + 3) & ~3) * size_t(cy));
  return b;
}

// cch includes the terminating zero: "BUTTON" into a buffer of 4 gives "BUT" and returns 3.
// Without room for even the zero nothing is written.
int CopyOut(const std::u16string &s, LPWSTR buf, int cch) {
  if (!buf || cch <= 0) return 0;
  int n = std::min<int>(static_cast<int>(s.size()), cch - 1);
  std::memcpy(buf, s.data(), size_t(n) * sizeof(WCHAR));
  buf[n] = 0;
  return n;
}

// Only child windows report. For a top-level window parent is its owner, which gets no WM_COMMAND.
void NotifyParent(const WndPtr &w, WORD code) {
  HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
  if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(LOWORD(w->id), code), reinterpret_cast<LPARAM>(w->self));
}

}  // namespace user

using namespace user;

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW *wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc || wc->cbWndExtra < 0 ||
      wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  RegisterBuiltinClasses();
  std::u16string key = Fold(wc->lpszClassName);
  // Checked after the built-in classes are in, so a program cannot register one of their names
  // while they stand, in whatever case.
  if (T().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<ClassRec>();
  // The name keeps the case it was registered with, for GetClassNameW; only the key is folded.
  c->name = wc->lpszClassName;
  c->proc = wc->lpfnWndProc;
  c->cbWndExtra = wc->cbWndExtra;
  c->inst = wc->hInstance;
  c->style = wc->style;
  c->background = wc->hbrBackground;
  T().classes[key] = c;
  // Atoms of registered classes start above those of the built-in ones.
  return static_cast<ATOM>(0xC000 + T().classes.size());
}

BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Windows already made keep working, as they hold the class record through their own shared
  // pointer.
  if (!name || IS_INTRESOURCE(name) || !T().classes.erase(Fold(name))) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetClassInfoW(HINSTANCE, LPCWSTR name, LPWNDCLASSW out) {
  if (!name || IS_INTRESOURCE(name) || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto c = FindClass(Fold(name));
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::memset(out, 0, sizeof(*out));
  out->lpfnWndProc = c->proc;
  out->cbWndExtra = c->cbWndExtra;
  out->hInstance = c->inst;
  out->style = c->style;
  out->hbrBackground = c->background;
  // Hands back the caller's own pointer, so the name lives only as long as the caller's string.
  out->lpszClassName = name;
  return TRUE;
}

int WINAPI GetClassNameW(HWND h, LPWSTR buf, int cch) {
  WndPtr w = Get(h);
  if (!w) return 0;
  return CopyOut(w->cls->name, buf, cch);
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int cx,
                            int cy, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  std::u16string key;
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (IS_INTRESOURCE(className)) {
    // The atoms of the built-in classes, as dialog templates name them.
    static const char16_t *const kAtoms[] = {u"BUTTON", u"EDIT", u"STATIC", u"LISTBOX", u"SCROLLBAR", u"COMBOBOX"};
    WORD atom = LOWORD(reinterpret_cast<ULONG_PTR>(className));
    if (atom < 0x80 || atom > 0x85) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // 0x80 is the first entry, so 0x82 names STATIC. The order of kAtoms must not change.
    key = kAtoms[atom - 0x80];
  } else {
    key = Fold(className);
  }
  auto cls = FindClass(key);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  WndPtr pw;
  if (parent) {
    pw = Get(parent);
    if (!pw) return nullptr;
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a child needs its parent
    return nullptr;
  }
  auto w = std::make_shared<Wnd>();
  w->cls = cls;
  // The procedure is copied into the window, so replacing it later with SetWindowLongPtrW affects
  // this window and not its class.
  w->proc = cls->proc;
  w->inst = inst;
  // For a child this is its parent, for other windows their owner; WS_CHILD tells which, here and
  // in the rest of the calls.
  w->parent = parent;
  w->style = style;
  w->exStyle = exStyle;
  // The menu argument carries the control's number for a child window; other windows get 0.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;
  w->rc = {x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  // A drop-down combo box is as tall as its field; the height asked for is its list's.
  if (cls->name == u"COMBOBOX" && (style & 3) != CBS_SIMPLE && cy > kComboFieldHeight)
    w->rc.bottom = y + kComboFieldHeight;
  w->extra.assign(size_t(cls->cbWndExtra), 0);
  w->isDialog = key == u"#32770";
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (!Insert(w)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (pw && (style & WS_CHILD)) pw->children.push_back(w->self);
  }
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = inst;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  HWND h = w->self;
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // A refused creation is undone in full. The error is set afterwards, because the calls made
    // while destroying may set their own.
    DestroyWindow(h);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  // Asked only once WM_CREATE has succeeded, so an item height set by the class procedure is the
  // starting value.
  MeasureOwnerDrawn(w);
  return h;
}

BOOL WINAPI DestroyWindow(HWND h) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  // A handler of the messages below may call DestroyWindow again for the same window; the flag
  // makes that call return at once instead of repeating the steps.
  if (w->destroying) return TRUE;
  w->destroying = TRUE;
  // The parent hears WM_DESTROY while its children still exist, so it can still read them.
  SendMessageW(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // A copy is needed, since each child takes itself out of w->children as it goes.
    kids = w->children;
  }
  for (HWND k : kids) DestroyWindow(k);
  // Owned top-level windows go with their owner.
  std::vector<HWND> owned;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Handles are gathered under the lock and destroyed after it is released, because destroying
    // changes the slots being walked.
    for (const Slot &s : T().slots)
      if (s.wnd && !(s.wnd->style & WS_CHILD) && s.wnd->parent == h) owned.push_back(s.wnd->self);
  }
  for (HWND o : owned) DestroyWindow(o);
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (w->parent && (w->style & WS_CHILD)) {
      if (WndPtr p = Get(w->parent)) {
        auto &c = p->children;
        c.erase(std::remove(c.begin(), c.end(), h), c.end());
      }
    }
    // Cleared before the last message, so the focus never names a window that is gone.
    if (T().focus == h) T().focus = nullptr;
  }
  // The last message a window gets; its handle still works then, as Remove comes after it.
  SendMessageW(h, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (w->surface) DeleteObject(w->surface);
  w->surface = nullptr;
  Remove(h);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND h) {
  // Get sets an error for a bad handle, but asking is not a failure here, so the caller's error
  // code is put back.
  DWORD saved = GetLastError();
  BOOL ok = Get(h) != nullptr;
  SetLastError(saved);
  return ok;
}

BOOL WINAPI IsChild(HWND parent, HWND h) {
  // Climbs from h through its parents and stops at the first window that is not a child. Owners do
  // not count, nor is a window a child of itself.
  for (WndPtr w = Get(h); w && (w->style & WS_CHILD); w = Get(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

// Gives the owner for a top-level window, and null with no error of its own when there is none.
HWND WINAPI GetParent(HWND h) {
  WndPtr w = Get(h);
  return w ? w->parent : nullptr;
}

HWND WINAPI SetParent(HWND child, HWND newParent) {
  WndPtr w = Get(child);
  if (!w) return nullptr;
  WndPtr np;
  // The new parent is looked up before anything is changed, so a bad handle leaves the window
  // where it was.
  if (newParent && !(np = Get(newParent))) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  HWND old = w->parent;
  if (WndPtr op = old && (w->style & WS_CHILD) ? Get(old) : nullptr) {
    auto &c = op->children;
    c.erase(std::remove(c.begin(), c.end(), child), c.end());
  }
  w->parent = newParent;
  // Goes to the end of the new parent's list, which is also the order in which siblings are drawn
  // and searched.
  if (np && (w->style & WS_CHILD)) np->children.push_back(child);
  return old;
}

HWND WINAPI GetWindow(HWND h, UINT cmd) {
  WndPtr w = Get(h);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Children stand in the order they were made or moved in, so this is the oldest.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->parent;
  // Siblings are known only through a parent's list; a top-level window gets null for the
  // remaining commands.
  WndPtr p = (w->style & WS_CHILD) ? Get(w->parent) : nullptr;
  if (!p) return nullptr;
  const auto &c = p->children;
  auto it = std::find(c.begin(), c.end(), h);
  switch (cmd) {
    case GW_HWNDFIRST: return c.front();
    case GW_HWNDLAST: return c.back();
    case GW_HWNDNEXT: return (it != c.end() && it + 1 != c.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return (it != c.end() && it != c.begin()) ? *(it - 1) : nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND WINAPI GetDlgItem(HWND dlg, int id) {
  WndPtr w = Get(dlg);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Looks at direct children only and returns the first match, so among equal numbers the earliest
  // one wins. Only the low 16 bits are compared: 65537 and 1 are the same here.
  for (HWND k : w->children) {
    WndPtr c = Get(k);
    if (c && LOWORD(c->id) == LOWORD(id)) return k;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND h) {
  WndPtr w = Get(h);
  return w ? static_cast<int>(w->id) : 0;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND h, int index) {
  WndPtr w = Get(h);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (index >= 0) {
    BYTE *p = ExtraAt(w, index, sizeof(LONG_PTR));
    LONG_PTR v = 0;
    // Copied byte by byte, since an index into the extra bytes need not be aligned for a LONG_PTR.
    if (p) std::memcpy(&v, p, sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND h, int index, LONG_PTR v) {
  WndPtr w = Get(h);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> g(Lock());
  LONG_PTR old = 0;
  if (index >= 0) {
    BYTE *p = ExtraAt(w, index, sizeof(LONG_PTR));
    if (!p) return 0;
    std::memcpy(&old, p, sizeof old);
    std::memcpy(p, &v, sizeof v);
    // A caller can tell failure from an old value of 0 only by the error code, so success clears
    // it.
    SetLastError(ERROR_SUCCESS);  // 0 is a valid old value
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is ignored: the window keeps the one it has, and 0 is returned.
      if (!v) break;
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(v);
      break;
    case GWLP_HINSTANCE: old = reinterpret_cast<LONG_PTR>(w->inst), w->inst = reinterpret_cast<HINSTANCE>(v); break;
    // Changes the stored bits alone; no message is sent and nothing is redrawn.
    case GWL_STYLE: old = static_cast<LONG>(w->style), w->style = static_cast<DWORD>(v); break;
    case GWL_EXSTYLE: old = static_cast<LONG>(w->exStyle), w->exStyle = static_cast<DWORD>(v); break;
    case GWLP_USERDATA: old = w->userData, w->userData = v; break;
    case GWLP_ID: old = w->id, w->id = v; break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return old;
}

// The 32-bit forms: extra bytes are read at their own width, the rest
// through the pointer-sized forms.
LONG WINAPI GetWindowLongW(HWND h, int index) {
  if (index < 0) return static_cast<LONG>(GetWindowLongPtrW(h, index));
  WndPtr w = Get(h);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> g(Lock());
  BYTE *p = ExtraAt(w, index, 4);
  LONG v = 0;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

LONG WINAPI SetWindowLongW(HWND h, int index, LONG v) {
  if (index < 0) return static_cast<LONG>(SetWindowLongPtrW(h, index, v));
  WndPtr w = Get(h);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Four bytes here, where the pointer-sized form takes sizeof(LONG_PTR), so neighbouring values
  // four bytes apart do not overwrite one another.
  BYTE *p = ExtraAt(w, index, 4);
  LONG old = 0;
  if (!p) return 0;
  std::memcpy(&old, p, 4);
  std::memcpy(p, &v, 4);
  return old;
}

// Numbered properties get a key of one character, named ones '$' and the folded name: 5 gives one
// character, "x" gives "$X". A name of one or more letters thus never meets a number.
static std::u16string PropKey(LPCWSTR name) {
  return IS_INTRESOURCE(name) ? std::u16string(1, char16_t(LOWORD(reinterpret_cast<ULONG_PTR>(name))))
                              : u"$" + Fold(name);
}

BOOL WINAPI SetPropW(HWND h, LPCWSTR name, HANDLE data) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Setting a name again replaces its value; the old handle is dropped from the map, not freed.
  w->props[PropKey(name)] = data;
  return TRUE;
}

HANDLE WINAPI GetPropW(HWND h, LPCWSTR name) {
  WndPtr w = Get(h);
  if (!w || !name) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto it = w->props.find(PropKey(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropW(HWND h, LPCWSTR name) {
  WndPtr w = Get(h);
  if (!w || !name) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto it = w->props.find(PropKey(name));
  if (it == w->props.end()) return nullptr;
  // Taken out before the entry is erased, because erasing makes the iterator invalid. The caller
  // gets the handle back to free if it needs to.
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

BOOL WINAPI SetWindowTextW(HWND h, LPCWSTR s) {
  if (!Get(h)) return FALSE;
  // Goes through the window's procedure instead of writing w->text, so a control or a subclass can
  // act on the new text. Null is sent as an empty text.
  return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s ? s : u"")) != 0;
}

int WINAPI GetWindowTextW(HWND h, LPWSTR buf, int cch) {
  if (!Get(h)) return 0;
  if (!buf || cch <= 0) return 0;
  return static_cast<int>(SendMessageW(h, WM_GETTEXT, WPARAM(cch), reinterpret_cast<LPARAM>(buf)));
}

int WINAPI GetWindowTextLengthW(HWND h) {
  if (!Get(h)) return 0;
  return static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI EnableWindow(HWND h, BOOL enable) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  // WM_ENABLE goes out only on a real change; repeating the present state just returns it.
  if (enable && wasDisabled) {
    w->style &= ~DWORD(WS_DISABLED);
    SendMessageW(h, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    std::lock_guard<std::recursive_mutex> g(Lock());
    // A disabled window cannot keep the focus. It is simply dropped, without WM_KILLFOCUS and
    // without passing to another window.
    if (T().focus == h) T().focus = nullptr;
    SendMessageW(h, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

// Looks at the window's own style only; a disabled parent does not count.
BOOL WINAPI IsWindowEnabled(HWND h) {
  WndPtr w = Get(h);
  return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI ShowWindow(HWND h, int cmd) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  // Every command but SW_HIDE shows the window, with no difference between minimised, maximised
  // and normal.
  BOOL show = cmd != SW_HIDE;
  if (show != was) {
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~DWORD(WS_VISIBLE);
    SendMessageW(h, WM_SHOWWINDOW, show, 0);
  }
  return was;
}

BOOL WINAPI IsWindowVisible(HWND h) {
  // A child is visible only if its parents are, up to the top-level window. If the chain breaks
  // before reaching one, the answer is FALSE.
  for (WndPtr w = Get(h); w; w = (w->style & WS_CHILD) ? Get(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

BOOL WINAPI SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flags) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  RECT r = w->rc;
  if (!(flags & SWP_NOMOVE)) {
    // Moving carries the present size along, so the size step below can work from the new corner
    // whether or not the window moved.
    LONG dx = r.right - r.left, dy = r.bottom - r.top;
    r = {x, y, x + dx, y + dy};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  // Compared before w->rc is overwritten, so that messages go out only for what really changed.
  bool sized = r.right - r.left != w->rc.right - w->rc.left || r.bottom - r.top != w->rc.bottom - w->rc.top;
  bool moved = r.left != w->rc.left || r.top != w->rc.top;
  w->rc = r;
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  if (moved) SendMessageW(h, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (sized) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // The old surface has the wrong size. It must go before WM_SIZE, so that a handler that draws
    // gets a new one from HostUserWindowBitmap.
    if (w->surface) DeleteObject(w->surface);
    w->surface = nullptr;
    SendMessageW(h, WM_SIZE, 0, MAKELPARAM(r.right - r.left, r.bottom - r.top));
  }
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL) {
  return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Screen position of a window's client origin (headless windows have no
// frame: the client area is the whole window).
static bool Origin(HWND h, POINT *pt) {
  pt->x = pt->y = 0;
  // Adds up positions to the top-level window and includes it: a child at (10, 20) in a window at
  // (100, 50) starts at (110, 70). A null handle stands for the screen and gives (0, 0) with
  // success.
  for (WndPtr w = Get(h); w; w = (w->style & WS_CHILD) ? Get(w->parent) : nullptr) {
    pt->x += w->rc.left;
    pt->y += w->rc.top;
    if (!(w->style & WS_CHILD)) return true;
  }
  return h == nullptr;
}

BOOL WINAPI GetWindowRect(HWND h, LPRECT out) {
  WndPtr w = Get(h);
  if (!w || !out) return FALSE;
  POINT o;
  Origin(h, &o);
  *out = {o.x, o.y, o.x + (w->rc.right - w->rc.left), o.y + (w->rc.bottom - w->rc.top)};
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND h, LPRECT out) {
  WndPtr w = Get(h);
  if (!w || !out) return FALSE;
  *out = {0, 0, w->rc.right - w->rc.left, w->rc.bottom - w->rc.top};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND h, LPPOINT pt) {
  POINT o;
  if (!pt || !Get(h) || !Origin(h, &o)) return FALSE;
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND h, LPPOINT pt) {
  POINT o;
  if (!pt || !Get(h) || !Origin(h, &o)) return FALSE;
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  POINT a{}, b{};
  // A null window on either side leaves its point at (0, 0), so the coordinates on that side are
  // screen coordinates.
  if ((from && !Origin(from, &a)) || (to && !Origin(to, &b))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // From a window at (110, 70) to one at (100, 50) the shift is (10, 20), added to each point. The
  // result packs it with x in the low word, so 0 can also mean that nothing had to move.
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return static_cast<int>(MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy))));
}

HWND WINAPI SetFocus(HWND h) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    old = T().focus;
  }
  if (h) {
    WndPtr w = Get(h);
    // A bad or disabled target leaves the focus where it is. Null is allowed and takes the focus
    // away from all windows.
    if (!w || (w->style & WS_DISABLED)) return nullptr;
  }
  if (old == h) return old;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Stored before the messages, so a handler calling GetFocus sees the new window. The lock is
    // released before they are sent.
    T().focus = h;
  }
  // The old window may have been destroyed since it was read, hence the test.
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h) SendMessageW(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus(void) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return T().focus;
}

// Null is what MapWindowPoints takes for the screen, so the result can be passed on to it.
HWND WINAPI GetDesktopWindow(void) { return nullptr; }

// The rectangle is ignored, and the whole window counts as needing paint. No WM_PAINT is sent from
// here; that waits for UpdateWindow or a capture.
BOOL WINAPI InvalidateRect(HWND h, const RECT *, BOOL) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  w->dirty = TRUE;
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND h) {
  WndPtr w = Get(h);
  if (!w) return FALSE;
  // Nothing is sent when the window is already up to date.
  if (w->dirty) SendMessageW(h, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  WndPtr w = Get(h);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof(*ps));
  // Painting goes into the window's own bitmap through a new memory DC, which EndPaint deletes.
  // The two must be paired, or the DC is left behind with the bitmap selected.
  HBITMAP bmp = HostUserWindowBitmap(h);
  HDC dc = bmp ? CreateCompatibleDC(nullptr) : nullptr;
  if (!dc) return nullptr;
  SelectObject(dc, bmp);
  ps->hdc = dc;
  GetClientRect(h, &ps->rcPaint);
  // Cleared only once a DC exists, so a failed call leaves the window marked. Compose reads this
  // flag to see whether a procedure painted.
  w->dirty = FALSE;
  return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT *ps) {
  if (ps && ps->hdc) DeleteDC(ps->hdc);
  return TRUE;
}

DWORD HostUserWindowCount(void) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return T().live;
}

HBITMAP HostUserWindowBitmap(HWND h) {
  WndPtr w = Get(h);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Made at first need in the window's present size and kept. The window owns it, so a caller must
  // not delete it and should ask again after a resize, which drops it.
  if (!w->surface) w->surface = user::NewSurface(*w);
  return w->surface;
}

}  // extern "C"
