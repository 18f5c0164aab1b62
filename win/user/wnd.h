// Internal state of the headless window manager.
//
// Invariants:
//  1. Every live window is in the table under its handle; a handle value is
//     ((generation << 16 | slot + 1) << 4), so a destroyed window's handle
//     fails with ERROR_INVALID_WINDOW_HANDLE instead of reaching another.
//  2. The table lock is never held while a window procedure runs; callers
//     keep the Wnd alive with their shared_ptr.
//  3. A window is destroyed after its children, and is unlinked from its
//     parent before WM_NCDESTROY.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/windows.h"
#include "win/winuser.h"

namespace user {

struct ClassRec {
  std::u16string name;  // as registered
  WNDPROC proc = nullptr;
  int cbWndExtra = 0;
  HINSTANCE inst = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
};

struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
};

// State of the built-in controls; one record serves every kind.
struct CtlState {
  // buttons
  UINT check = BST_UNCHECKED;
  BOOL pushed = FALSE;
  HANDLE image = nullptr;
  // edits
  DWORD limit = 30000;
  DWORD selStart = 0, selEnd = 0;
  BOOL modified = FALSE;
  // lists and combo boxes
  std::vector<ListItem> items;
  int cur = -1;
  int top = 0;
  int itemHeight = 16;
  BOOL dropped = FALSE;
  std::vector<int> tabs;  // list tab stops in dialog units; none: every 32
  // scroll bars
  int sMin = 0, sMax = 100, sPos = 0, sTrack = 0;
  UINT sPage = 0;
};

struct Wnd {
  HWND self = nullptr;
  std::shared_ptr<ClassRec> cls;
  WNDPROC proc = nullptr;
  HINSTANCE inst = nullptr;
  HWND parent = nullptr;  // WS_CHILD: the parent; else the owner
  std::vector<HWND> children;
  DWORD style = 0, exStyle = 0;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::u16string text;
  RECT rc{};  // in the parent's client coordinates (screen for top level)
  std::vector<BYTE> extra;
  std::map<std::u16string, HANDLE> props;
  HFONT font = nullptr;
  BOOL dirty = FALSE;
  BOOL destroying = FALSE;
  HBITMAP surface = nullptr;
  CtlState ctl;
  // dialogs
  BOOL isDialog = FALSE;
  BOOL ended = FALSE;
  INT_PTR endResult = 0;
};

using WndPtr = std::shared_ptr<Wnd>;

std::recursive_mutex &Lock();
// The live window of h, or null with ERROR_INVALID_WINDOW_HANDLE.
WndPtr Get(HWND h);
std::shared_ptr<ClassRec> FindClass(const std::u16string &name);
void RegisterBuiltinClasses();
std::u16string Fold(LPCWSTR s);

// Sends WM_COMMAND with a notification code to the control's parent.
void NotifyParent(const WndPtr &w, WORD code);

// True when this thread has a posted message or a due timer.
bool HasPending();
// Forgets the posted messages and timers of a destroyed window.
void DropWindowMessages(HWND h);

// Window procedures of the built-in classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);

// The height of a closed drop-down combo box.
inline constexpr LONG kComboFieldHeight = 22;

// Asks an owner-drawn fixed list or combo box's parent for its line height.
void MeasureOwnerDrawn(const WndPtr &w);

// A white 24-bit bitmap of the window's size.
HBITMAP NewSurface(const Wnd &w);

// The default painting of the built-in classes into the window's DC.
void PaintDefault(const WndPtr &w, HDC dc);

// Copies s into buf of cch units with the terminator, as GetWindowText
// does; returns the units copied.
int CopyOut(const std::u16string &s, LPWSTR buf, int cch);

}  // namespace user
