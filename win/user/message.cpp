// Messages: sending, posting, the per-thread queues and timers.
//
// Sent messages call the window procedure at once on the caller's thread:
// the driver's user interface runs its windows on one thread, and a headless
// host has no input thread of its own to marshal to.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "user/wnd.h"
#include "win/host.h"

namespace user {
namespace {

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  ULONGLONG due;
};

struct Queue {
  std::deque<MSG> posted;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
};

std::mutex g_qm;
std::condition_variable g_qcv;
std::map<std::thread::id, Queue> g_queues;

Queue &MyQueue() { return g_queues[std::this_thread::get_id()]; }

bool Matches(HWND filter, HWND h, UINT lo, UINT hi, UINT msg) {
  if (filter && filter != h && !IsChild(filter, h)) return false;
  if (lo == 0 && hi == 0) return true;
  return msg >= lo && msg <= hi;
}

// Takes the next message for this thread: posted ones first, then due
// timers. Called with g_qm held.
bool Take(MSG *out, HWND filter, UINT lo, UINT hi, bool remove) {
  Queue &q = MyQueue();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(filter, it->hwnd, lo, hi, it->message)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  ULONGLONG now = HostClockNowMs();
  for (Timer &t : q.timers) {
    if (t.due > now || !Matches(filter, t.hwnd, lo, hi, WM_TIMER)) continue;
    *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {0, 0}};
    if (remove) t.due = now + std::max<UINT>(t.elapse, 10);
    return true;
  }
  if (q.quit && (lo == 0 && hi == 0)) {
    *out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, 0, {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

}  // namespace

bool HasPending() {
  std::lock_guard<std::mutex> g(g_qm);
  MSG m;
  return Take(&m, nullptr, 0, 0, false);
}

void DropWindowMessages(HWND h) {
  std::lock_guard<std::mutex> g(g_qm);
  for (auto &[tid, q] : g_queues) {
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [h](const MSG &m) { return m.hwnd == h; }),
                   q.posted.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [h](const Timer &t) { return t.hwnd == h; }),
                   q.timers.end());
  }
}

}  // namespace user

using namespace user;

extern "C" {

LRESULT WINAPI SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  WNDPROC proc = w->proc;
  LRESULT r = proc ? proc(h, msg, wp, lp) : 0;
  if (msg == WM_NCDESTROY) DropWindowMessages(h);
  return r;
}

BOOL WINAPI PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (h && !Get(h)) return FALSE;
  std::lock_guard<std::mutex> g(g_qm);
  // Posted to the creating thread's queue would be right; the user interface
  // has one thread, so the caller's queue is that queue.
  MyQueue().posted.push_back(MSG{h, msg, wp, lp, static_cast<DWORD>(HostClockNowMs()), {0, 0}});
  g_qcv.notify_all();
  return TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG m, HWND h, UINT lo, UINT hi, UINT remove) {
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_qm);
  return Take(m, h, lo, hi, (remove & PM_REMOVE) != 0);
}

BOOL WINAPI GetMessageW(LPMSG m, HWND h, UINT lo, UINT hi) {
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::unique_lock<std::mutex> g(g_qm);
  while (!Take(m, h, lo, hi, true)) {
    // Timers follow the host clock, which tests may drive by hand: look again
    // often rather than sleeping until a due time that may move.
    g_qcv.wait_for(g, std::chrono::milliseconds(5));
  }
  return m->message != WM_QUIT;
}

BOOL WINAPI TranslateMessage(const MSG *) { return FALSE; }

LRESULT WINAPI DispatchMessageW(const MSG *m) {
  if (!m) return 0;
  if (m->message == WM_TIMER && m->lParam) {
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, m->time);
    return 0;
  }
  if (!m->hwnd) return 0;
  return SendMessageW(m->hwnd, m->message, m->wParam, m->lParam);
}

void WINAPI PostQuitMessage(int code) {
  std::lock_guard<std::mutex> g(g_qm);
  MyQueue().quit = true;
  MyQueue().quitCode = code;
  g_qcv.notify_all();
}

UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (h && !Get(h)) return 0;
  std::lock_guard<std::mutex> g(g_qm);
  Queue &q = MyQueue();
  if (!h) {
    // A thread timer gets a fresh id.
    static UINT_PTR next = 0x7000;
    id = ++next;
  }
  ULONGLONG due = HostClockNowMs() + std::max<UINT>(elapse, 10);
  for (Timer &t : q.timers)
    if (t.hwnd == h && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      return h ? 1 : id;
    }
  q.timers.push_back(Timer{h, id, elapse, proc, due});
  return h ? 1 : id;
}

BOOL WINAPI KillTimer(HWND h, UINT_PTR id) {
  std::lock_guard<std::mutex> g(g_qm);
  Queue &q = MyQueue();
  auto it = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer &t) { return t.hwnd == h && t.id == id; });
  if (it == q.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q.timers.erase(it);
  return TRUE;
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(h, msg, wp, lp) : 0;
}

LRESULT WINAPI DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndPtr w = Get(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      std::lock_guard<std::recursive_mutex> g(Lock());
      LPCWSTR s = reinterpret_cast<LPCWSTR>(lp);
      w->text = s ? s : u"";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::recursive_mutex> g(Lock());
      return CopyOut(w->text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> g(Lock());
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
      // Only what no procedure painted since it was invalidated.
      const bool wanted = w->dirty != FALSE;
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(h, &ps)) {
        if (wanted) PaintDefault(w, dc);
        EndPaint(h, &ps);
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM: return 0;
  }
  return 0;
}

}  // extern "C"
