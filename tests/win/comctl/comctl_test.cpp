/*
 * These tests drive property sheets, up-down controls, track bars, tooltips and tree views through
 * window messages, as a program or its user would. For the sheets, a script runs while the modal
 * sheet is open, the page procedure logs what it is told, and the test compares that log with the
 * expected order once the sheet has closed. The tooltip and tree tests make their own owner
 * window, whose procedure answers or counts the notifications.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/hostcomctl.h"
#include "win/hostuser.h"
#include "win/windows.h"

namespace {

// lp is filled for PSN_APPLY alone and is 0 for other codes, so events can be compared as a whole.
struct Event {
  int page;
  UINT code;
  LPARAM lp;
  bool operator==(const Event &o) const { return page == o.page && code == o.code && lp == o.lp; }
};

struct Log {
  std::vector<Event> events;
  int refuseApply = -1;      // page that answers PSNRET_INVALID to PSN_APPLY
  int refuseKill = -1;       // page that refuses PSN_KILLACTIVE
  int released = 0;
  std::vector<UINT> scrolls;  // WM_HSCROLL/WM_VSCROLL codes the page heard
  int deltas = 0;
};
// The page procedure and the scripts are plain functions without access to the fixture, so they
// reach its log through this pointer. SetUp must set it before a sheet runs.
Log *g_log;

INT_PTR CALLBACK PageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *p = reinterpret_cast<PROPSHEETPAGEW *>(lp);
    // The page number comes in through the page's lParam and is kept in the window, so one
    // procedure can serve both pages.
    SetWindowLongPtrW(h, DWLP_USER, p->lParam);
    return TRUE;
  }
  int page = static_cast<int>(GetWindowLongPtrW(h, DWLP_USER));
  if (msg == WM_HSCROLL || msg == WM_VSCROLL) g_log->scrolls.push_back(LOWORD(wp));
  if (msg != WM_NOTIFY) return FALSE;
  auto *n = reinterpret_cast<NMHDR *>(lp);
  // Counted apart and kept out of the event list. FALSE lets the up-down control go on with the
  // change.
  if (n->code == UDN_DELTAPOS) {
    ++g_log->deltas;
    return FALSE;
  }
  LPARAM extra = (n->code == PSN_APPLY) ? reinterpret_cast<PSHNOTIFY *>(lp)->lParam : 0;
  g_log->events.push_back({page, n->code, extra});
  LONG_PTR result = 0;
  if (n->code == PSN_APPLY && page == g_log->refuseApply) result = PSNRET_INVALID;
  if (n->code == PSN_KILLACTIVE && page == g_log->refuseKill) result = TRUE;
  // A dialog procedure's return value only says that the message was handled; the answer itself
  // goes here. It is written for accepted notifications too, so an earlier refusal cannot linger.
  SetWindowLongPtrW(h, DWLP_MSGRESULT, result);
  return TRUE;
}

UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW *) {
  if (msg == PSPCB_RELEASE) ++g_log->released;
  return 1;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    mod_ = LoadLibraryExW(u"wincomctlt.zrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(mod_, nullptr);
    g_log = &log_;
    // Taken before a sheet exists, so TearDown can tell whether the sheet and its pages were all
    // destroyed.
    base_ = HostUserWindowCount();
  }
  void TearDown() override {
    HostUserSetDialogScript(nullptr, nullptr);
    EXPECT_EQ(HostUserWindowCount(), base_);
    FreeLibrary(mod_);
  }
  // Shows a two-page sheet while the script plays the user, and returns the sheet's result: 1
  // after OK, 0 after cancelling. The script must convert to a plain function pointer, so its
  // lambda cannot capture anything.
  INT_PTR Run(void (*script)(HWND, void *)) {
    HostUserSetDialogScript(script, nullptr);
    HPROPSHEETPAGE pages[2];
    for (int i = 0; i < 2; ++i) {
      PROPSHEETPAGEW p{};
      p.dwSize = sizeof p;
      p.dwFlags = PSP_USECALLBACK;
      p.hInstance = mod_;
      p.pszTemplate = MAKEINTRESOURCEW(200 + i);
      p.pfnDlgProc = PageProc;
      p.lParam = i;
      p.pfnCallback = PageCallback;
      pages[i] = CreatePropertySheetPageW(&p);
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_NOAPPLYNOW;
    h.hInstance = mod_;
    h.pszCaption = u"Printer";
    h.nPages = 2;
    h.phpage = pages;
    return PropertySheetW(&h);
  }
  HMODULE mod_ = nullptr;
  Log log_;
  DWORD base_ = 0;
};

TEST_F(SheetTest, OkAppliesEveryCreatedPageInOrder) {
  EXPECT_EQ(Run([](HWND s, void *) {
              EXPECT_TRUE(SendMessageW(s, PSM_SETCURSEL, 1, 0));
              HostUserClick(GetDlgItem(s, IDOK));
            }),
            1);
  // Changing the page asks page 0 to give way before page 1 becomes active. OK then asks the
  // current page, 1, and only after its consent applies the pages from the first on.
  std::vector<Event> want = {{0, PSN_SETACTIVE, 0}, {0, PSN_KILLACTIVE, 0}, {1, PSN_SETACTIVE, 0},
                             {1, PSN_KILLACTIVE, 0}, {0, PSN_APPLY, TRUE},    {1, PSN_APPLY, TRUE}};
  EXPECT_EQ(log_.events, want);
  EXPECT_EQ(log_.released, 2);
}

TEST_F(SheetTest, RefusedApplyKeepsTheSheetAndCancelResets) {
  log_.refuseApply = 0;
  EXPECT_EQ(Run([](HWND s, void *) {
              SendMessageW(s, PSM_PRESSBUTTON, PSBTN_OK, 0);
              EXPECT_TRUE(IsWindow(s)) << "still open";
              EXPECT_EQ(GetDlgItem(s, ID_APPLY_NOW), nullptr) << "no Apply button was asked for";
              SendMessageW(s, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            }),
            0);
  // The refusal by page 0 ends the OK there, with the sheet still open. Cancelling asks first with
  // PSN_QUERYCANCEL and then resets.
  std::vector<Event> want = {{0, PSN_SETACTIVE, 0}, {0, PSN_KILLACTIVE, 0}, {0, PSN_APPLY, TRUE},
                             {0, PSN_QUERYCANCEL, 0}, {0, PSN_RESET, 0}};
  EXPECT_EQ(log_.events, want) << "page 1 was never created, so it hears nothing";
}

TEST_F(SheetTest, RefusedKillActiveKeepsThePage) {
  log_.refuseKill = 0;
  EXPECT_EQ(Run([](HWND s, void *) {
              EXPECT_FALSE(SendMessageW(s, PSM_SETCURSEL, 1, 0));
              HWND cur = reinterpret_cast<HWND>(SendMessageW(s, PSM_GETCURRENTPAGEHWND, 0, 0));
              EXPECT_EQ(SendMessageW(s, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(cur), 0), 0);
              // OK sends PSN_KILLACTIVE as well, so with the refusal still in force the sheet
              // would stay open and the result would not be 1.
              g_log->refuseKill = -1;
              SendMessageW(s, PSM_PRESSBUTTON, PSBTN_OK, 0);
            }),
            1);
}

TEST_F(SheetTest, UnansweredSheetIsCancelled) {
  // With no script nobody presses a button, and the sheet ends as cancelled instead of waiting
  // forever.
  EXPECT_EQ(Run(nullptr), 0);
  ASSERT_FALSE(log_.events.empty());
  EXPECT_EQ(log_.events.back().code, UINT(PSN_RESET));
  // Page 1 was never shown, yet its callback hears the release too.
  EXPECT_EQ(log_.released, 2);
}

TEST_F(SheetTest, UpDownWithItsBuddyAndTrackBar) {
  Run([](HWND s, void *) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(s, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND ud = GetDlgItem(page, 12), edit = GetDlgItem(page, 11), tb = GetDlgItem(page, 13);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), edit) << "the control before it";
    // The low word is the upper limit, 10, and the high word the lower limit, 0.
    SendMessageW(ud, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
    SendMessageW(ud, UDM_SETPOS, 0, 9);
    WCHAR buf[8];
    GetWindowTextW(edit, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"9");
    ShowWindow(ud, SW_SHOW);
    EXPECT_TRUE(HostUserScroll(ud, SB_LINEUP, 0));
    EXPECT_TRUE(HostUserScroll(ud, SB_LINEUP, 0));
    EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 10) << "stops at the top";
    SetWindowTextW(edit, u"3");
    HostUserScroll(ud, SB_LINEDOWN, 0);
    GetWindowTextW(edit, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"2") << "the typed number is where it starts";
    // The second step up changed nothing, as the position was already 10, but it was still
    // announced.
    EXPECT_EQ(g_log->deltas, 3);
    SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
    SendMessageW(tb, TBM_SETPAGESIZE, 0, 20);
    ShowWindow(tb, SW_SHOW);
    // Drops anything logged so far, so the count below covers the track bar alone.
    g_log->scrolls.clear();
    HostUserScroll(tb, TB_PAGEDOWN, 0);
    HostUserScroll(tb, TB_PAGEDOWN, 0);
    HostUserScroll(tb, TB_PAGEDOWN, 0);
    // Pages of 20 lead from 0 to 20, 40 and then 50, where the range ends. Each of the three moves
    // reports two codes, the move and TB_ENDTRACK, which makes six.
    EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(g_log->scrolls.size(), 6u);
    EXPECT_EQ(g_log->scrolls[1], UINT(TB_ENDTRACK));
    SendMessageW(s, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
}

TEST(ToolTips, TextsFromTheToolFromResourcesAndFromTheOwner) {
  InitCommonControls();
  HMODULE mod = LoadLibraryExW(u"wincomctlt.zrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  WNDCLASSW wc{};
  wc.lpszClassName = u"TipOwner";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == TTN_GETDISPINFOW) {
      auto *d = reinterpret_cast<NMTTDISPINFOW *>(l);
      // Five letters and the terminating zero make 12 bytes.
      memcpy(d->szText, u"asked", 12);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"TipOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND tips = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", TTS_ALWAYSTIP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(tips, nullptr);
  // The three forms of a tool's text: a string given directly, a string resource number looked up
  // in ti.hinst, and a callback value that makes the control ask its owner.
  struct Case {
    UINT_PTR id;
    LPWSTR text;
    const char16_t *want;
  } cases[] = {
      {1, const_cast<LPWSTR>(u"plain"), u"plain"},
      {2, MAKEINTRESOURCEW(7), u"Tip from a resource"},
      {3, LPSTR_TEXTCALLBACKW, u"asked"},
  };
  for (const Case &c : cases) {
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = owner;
    ti.uId = c.id;
    ti.hinst = mod;
    ti.lpszText = c.text;
    EXPECT_TRUE(SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 3);
  for (const Case &c : cases) {
    WCHAR buf[64];
    ASSERT_TRUE(HostComctlTipText(tips, owner, c.id, buf, 64));
    EXPECT_EQ(std::u16string(buf), c.want);
  }
  TOOLINFOW upd{};
  upd.cbSize = sizeof upd;
  upd.hwnd = owner;
  upd.uId = 1;
  upd.lpszText = const_cast<LPWSTR>(u"changed");
  SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&upd));
  WCHAR buf[64];
  ASSERT_TRUE(HostComctlTipText(tips, owner, 1, buf, 64));
  EXPECT_EQ(std::u16string(buf), u"changed");
  // No tool was added with ID 9, so there is no text to give.
  EXPECT_FALSE(HostComctlTipText(tips, owner, 9, buf, 64));
  // The tooltip window is owned by this one and is destroyed along with it, before the module with
  // its strings is freed.
  DestroyWindow(owner);
  FreeLibrary(mod);
}

TEST(TreeView, NavigationExpansionSelectionAndDeletion) {
  InitCommonControls();
  // Static because the window procedure below cannot capture locals. They are reset here in case
  // the test runs more than once in a process.
  static int deleted, selected;
  static LPARAM lastSel;
  deleted = selected = 0;
  WNDCLASSW wc{};
  wc.lpszClassName = u"TreeOwner";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_NOTIFY) {
      auto *n = reinterpret_cast<NMTREEVIEWW *>(l);
      if (n->hdr.code == TVN_DELETEITEMW) ++deleted;
      if (n->hdr.code == TVN_SELCHANGEDW) ++selected, lastSel = n->itemNew.lParam;
    }
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"TreeOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner, nullptr, nullptr,
                              nullptr);
  // Adds an item as the last child of its parent and returns its handle. The lParam lets the
  // selection notification be traced back to the item.
  auto insert = [&](HTREEITEM parent, const char16_t *text, LPARAM param) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  HTREEITEM paper = insert(TVI_ROOT, u"Paper", 1), output = insert(TVI_ROOT, u"Output", 2);
  HTREEITEM size = insert(paper, u"Size", 11);
  insert(paper, u"Source", 12);
  auto next = [&](UINT code, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
  };
  EXPECT_EQ(next(TVGN_ROOT, nullptr), paper);
  EXPECT_EQ(next(TVGN_NEXT, paper), output);
  EXPECT_EQ(next(TVGN_CHILD, paper), size);
  EXPECT_EQ(next(TVGN_PARENT, size), paper);
  EXPECT_EQ(next(TVGN_NEXTVISIBLE, paper), output) << "collapsed";
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper));
  EXPECT_EQ(next(TVGN_NEXTVISIBLE, paper), size);
  // The handle is passed as an int, so its value must fit in one.
  EXPECT_TRUE(HostUserSelect(tree, static_cast<int>(reinterpret_cast<INT_PTR>(size))));
  EXPECT_EQ(next(TVGN_CARET, nullptr), size);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(lastSel, 11);
  WCHAR buf[16];
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_STATE;
  it.hItem = size;
  it.pszText = buf;
  // Room for three characters including the terminating zero, so "Size" comes back as "Si".
  it.cchTextMax = 3;
  it.stateMask = TVIS_SELECTED;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(std::u16string(buf), u"Si") << "cut to the buffer";
  EXPECT_EQ(it.state, UINT(TVIS_SELECTED));
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
  EXPECT_EQ(deleted, 3) << "the item and its two children";
  // The selected item, Size, was deleted with its parent, so no selection remains; Output is the
  // one item left.
  EXPECT_EQ(next(TVGN_CARET, nullptr), nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
  DestroyWindow(owner);
}

}  // namespace
