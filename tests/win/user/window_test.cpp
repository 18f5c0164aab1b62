/*
 * Checks the host's window functions through their return values, last errors and the messages a
 * window procedure receives. Every test uses the class TestLogger, whose procedure adds a chosen
 * set of messages to the shared g_log, so a test clears the log before the step it measures and
 * then compares the whole sequence. The fixture records the number of windows before each test and
 * requires the same number afterwards, so a test has to destroy what it creates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/host.h"
#include "win/hostuser.h"
#include "win/windows.h"
#include "win/winuser.h"

namespace {

std::vector<UINT> g_log;

LRESULT CALLBACK LoggingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Only these messages are logged, so the exact comparisons in the tests are not disturbed by
  // others the host may send.
  if (msg == WM_CREATE || msg == WM_DESTROY || msg == WM_NCDESTROY || msg == WM_NCCREATE || msg == WM_COMMAND ||
      msg == WM_SIZE || msg == WM_TIMER)
    g_log.push_back(msg);
  if (msg == WM_CREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
    // A create parameter of 1 is the tests' signal to refuse: -1 from WM_CREATE makes
    // CreateWindowExW destroy the window and return null.
    if (cs->lpCreateParams == reinterpret_cast<void *>(1)) return -1;  // refuse
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"TestLogger";
    // Classes outlive a test, so in later tests of the same process this call fails as a
    // duplicate, and the result is ignored.
    RegisterClassW(&wc);  // the first test registers it
    base_ = HostUserWindowCount();
  }
  void TearDown() override { EXPECT_EQ(HostUserWindowCount(), base_) << "windows leaked"; }
  DWORD base_ = 0;
};

TEST_F(WindowTest, ClassRegistrationIsCaseBlindAndRefusesDuplicates) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = u"testlogger";
  // Cleared first so that the code read below must come from the call under test.
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
  WNDCLASSW out{};
  EXPECT_TRUE(GetClassInfoW(nullptr, u"BUTTON", &out));
  EXPECT_TRUE(GetClassInfoW(nullptr, u"TESTLOGGER", &out));
  EXPECT_EQ(out.cbWndExtra, 16);
}

TEST_F(WindowTest, LifecycleMessagesAndStaleHandles) {
  HWND top = CreateWindowExW(0, u"TestLogger", u"top", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND kid = CreateWindowExW(0, u"TestLogger", u"kid", WS_CHILD, 5, 5, 10, 10, top, reinterpret_cast<HMENU>(7),
                             nullptr, nullptr);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(GetDlgItem(top, 7), kid);
  EXPECT_EQ(GetDlgCtrlID(kid), 7);
  EXPECT_EQ(GetParent(kid), top);
  EXPECT_TRUE(IsChild(top, kid));
  EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCCREATE, WM_CREATE}), g_log);
  g_log.clear();
  // Destroying the parent takes the child with it; the test never destroys kid itself.
  EXPECT_TRUE(DestroyWindow(top));
  // Parent first hears WM_DESTROY, the child is gone before the parent's
  // WM_NCDESTROY.
  EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}), g_log);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(kid));
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(kid, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  // A new window in the same slot does not answer to the old handle.
  HWND again = CreateWindowExW(0, u"TestLogger", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(again, top);
  EXPECT_FALSE(IsWindow(top));
  DestroyWindow(again);
}

TEST_F(WindowTest, CreateRefusedByTheProcedureLeavesNoWindow) {
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"TestLogger", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            reinterpret_cast<void *>(1)),
            nullptr);
  EXPECT_NE(GetLastError(), 0u);
  // A child without a parent is refused too.
  EXPECT_EQ(CreateWindowExW(0, u"TestLogger", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, WindowValuesExtraBytesAndProperties) {
  HWND h = CreateWindowExW(0, u"TestLogger", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  // The setter returns the previous value, 0 here because extra bytes start zeroed. Offset 8 is
  // the last that fits a pointer-sized value: 8 + 8 = 16.
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 0x1234);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 9), 0);  // 9 + 8 passes the 16 extra bytes
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 42);
  EXPECT_TRUE(SetPropW(h, u"Data", reinterpret_cast<HANDLE>(5)));
  EXPECT_EQ(GetPropW(h, u"DATA"), reinterpret_cast<HANDLE>(5));
  EXPECT_EQ(RemovePropW(h, u"data"), reinterpret_cast<HANDLE>(5));
  EXPECT_EQ(GetPropW(h, u"Data"), nullptr);
  // Subclassing: the new procedure sees messages and can pass them on.
  static WNDPROC old;
  static int seen;
  seen = 0;
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SETTEXT) ++seen;
        return CallWindowProcW(old, w, m, wp, lp);
      })));
  EXPECT_EQ(old, LoggingProc);
  EXPECT_TRUE(SetWindowTextW(h, u"hello"));
  WCHAR buf[4];
  // The size of 4 includes the ending NUL, which leaves three characters, while the length call
  // still reports all five.
  EXPECT_EQ(GetWindowTextW(h, buf, 4), 3);  // cut to the buffer
  EXPECT_EQ(std::u16string(buf), u"hel");
  EXPECT_EQ(GetWindowTextLengthW(h), 5);
  EXPECT_EQ(seen, 1);
  DestroyWindow(h);
}

TEST_F(WindowTest, GeometryAndCoordinateMapping) {
  HWND top = CreateWindowExW(0, u"TestLogger", u"", WS_POPUP, 100, 200, 300, 150, nullptr, nullptr, nullptr, nullptr);
  HWND kid = CreateWindowExW(0, u"TestLogger", u"", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top, nullptr, nullptr,
                             nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(kid, &r));
  // The child's place is relative to its parent: 100 + 10 = 110 and 200 + 20 = 220, then 30 and 40
  // more for the right and bottom edges.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 220);
  EXPECT_EQ(r.right, 140);
  EXPECT_EQ(r.bottom, 260);
  ASSERT_TRUE(GetClientRect(kid, &r));
  EXPECT_EQ(r.right, 30);
  POINT p{1, 2};
  // The child's origin in the parent is added: (1, 2) + (10, 20) = (11, 22).
  MapWindowPoints(kid, top, &p, 1);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  EXPECT_FALSE(IsWindowVisible(kid)) << "its parent is hidden";
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(kid));
  g_log.clear();
  EXPECT_TRUE(MoveWindow(kid, 0, 0, 60, 40, TRUE));
  EXPECT_EQ((std::vector<UINT>{WM_SIZE}), g_log);
  DestroyWindow(top);
}

TEST_F(WindowTest, PostedMessagesAndTimersFollowTheHostClock) {
  HWND h = CreateWindowExW(0, u"TestLogger", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Manual before the timer is set, so its 1000 ms pass only through HostClockAdvanceMs and the
  // test neither waits nor depends on speed.
  HostClockSetManual(TRUE);
  g_log.clear();
  EXPECT_TRUE(PostMessageW(h, WM_COMMAND, 1, 0));
  ASSERT_EQ(SetTimer(h, 9, 1000, nullptr), 1u);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ((std::vector<UINT>{WM_COMMAND}), g_log) << "the timer is not due yet";
  HostClockAdvanceMs(1000);
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ((std::vector<UINT>{WM_COMMAND, WM_TIMER}), g_log);
  EXPECT_TRUE(KillTimer(h, 9));
  EXPECT_FALSE(KillTimer(h, 9));
  PostMessageW(h, WM_COMMAND, 2, 0);
  // The second WM_COMMAND is still queued here, so the peek below shows that destroying the window
  // discards it.
  DestroyWindow(h);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "a destroyed window's messages are dropped";
  PostQuitMessage(3);
  // GetMessageW returns 0 for WM_QUIT, whose wParam carries the exit code.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 3u);
  // The clock is shared by the process, so later tests need it running again.
  HostClockSetManual(FALSE);
}

}  // namespace
