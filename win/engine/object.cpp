// The live-object table of the engine and small shared helpers.
#include <unordered_map>

#include "eng.h"
#include "win/windows.h"

namespace eng {

namespace {
// Keeps a table from object address to kind, by which a handle can be checked before it is used.
// Creators call Register, deleters call Unregister, and IsLive needs both the address and the kind
// to match. The mutex covers each table access, not the use of the object afterwards. Path
// conversion is a separate helper without shared state.
std::mutex &TableLock() {
  static std::mutex m;
  return m;
}
// Never deleted, so code that runs during static destruction can still reach the table.
std::unordered_map<const void *, Kind> &Table() {
  static auto *t = new std::unordered_map<const void *, Kind>;
  return *t;
}
}  // namespace

void Register(const void *p, Kind k) {
  std::lock_guard<std::mutex> g(TableLock());
  Table()[p] = k;
}

void Unregister(const void *p) {
  std::lock_guard<std::mutex> g(TableLock());
  Table().erase(p);
}

bool IsLive(const void *p, Kind k) {
  if (!p) return false;
  std::lock_guard<std::mutex> g(TableLock());
  auto it = Table().find(p);
  return it != Table().end() && it->second == k;
}

void SetLastErr(DWORD e) { SetLastError(e); }

std::u16string KernelPathToWin32(LPCWSTR p) {
  std::u16string s = p ? std::u16string(p) : std::u16string();
  // Compares without regard to ASCII case.
  auto starts = [&](const char16_t *pre) {
    size_t n = std::char_traits<char16_t>::length(pre);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      char16_t a = s[i], b = pre[i];
      if (a >= u'a' && a <= u'z') a = char16_t(a - 32);
      if (b >= u'a' && b <= u'z') b = char16_t(b - 32);
      if (a != b) return false;
    }
    return true;
  };
  if (starts(u"\\SystemRoot\\")) {
    WCHAR win[260];
    UINT n = GetWindowsDirectoryW(win, 260);
    // A result of 260 or more means the buffer was too small; the path is then returned
    // unconverted.
    if (n == 0 || n >= 260) return s;
    std::u16string out(win, n);
    if (!out.empty() && out.back() != u'\\') out += u'\\';
    return out + s.substr(12);
  }
  if (starts(u"\\??\\") || starts(u"\\DosDevices\\")) return s.substr(s[1] == u'?' ? 4 : 12);
  return s;
}

}  // namespace eng
