// The A forms of packed spooler records: the W records repacked with their
// strings in the ANSI code page.
#include <cstring>
#include <string>

#include "spool_util.h"

namespace spool {

namespace {

// The text of a W field, a list keeping its inner NULs.
std::string Narrow(LPCWSTR s, bool list) {
  if (!s) return std::string();
  size_t n = 0;
  if (list)
    while (s[n] || s[n + 1]) ++n;  // up to the first of the two NULs
  else
    while (s[n]) ++n;
  if (list && n) ++n;  // keep the last item's NUL
  return ToAnsi(s, n);
}

bool IsIn(const std::vector<size_t> &v, size_t x) {
  for (size_t e : v)
    if (e == x) return true;
  return false;
}

}  // namespace

std::u16string ToWide(const char *s, size_t n) {
  if (!n) return std::u16string();
  int k = MultiByteToWideChar(CP_ACP, 0, s, int(n), nullptr, 0);
  std::u16string out(size_t(k > 0 ? k : 0), u'\0');
  if (k > 0) MultiByteToWideChar(CP_ACP, 0, s, int(n), out.data(), k);
  return out;
}

std::u16string ToWide(const char *s) { return ToWide(s, strlen(s)); }

std::string ToAnsi(const char16_t *s, size_t n) {
  if (!n) return std::string();
  int k = WideCharToMultiByte(CP_ACP, 0, s, int(n), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(k > 0 ? k : 0), '\0');
  if (k > 0) WideCharToMultiByte(CP_ACP, 0, s, int(n), out.data(), k, nullptr, nullptr);
  return out;
}

BOOL NarrowRecords(const BYTE *w, DWORD count, size_t recSize, const std::vector<size_t> &strings, LPBYTE out,
                   DWORD cb, LPDWORD pcbNeeded, const std::vector<size_t> &lists) {
  std::vector<std::string> texts;
  std::vector<bool> present;
  uint64_t need = uint64_t(count) * recSize;
  for (DWORD i = 0; i < count; ++i)
    for (size_t off : strings) {
      LPCWSTR p = nullptr;
      memcpy(&p, w + i * recSize + off, sizeof p);
      texts.push_back(Narrow(p, IsIn(lists, off)));
      present.push_back(p != nullptr);
      if (p) need += texts.back().size() + 1;
    }
  if (pcbNeeded) *pcbNeeded = DWORD(need);
  if (!out || need > cb) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(out, w, size_t(count) * recSize);
  size_t at = size_t(count) * recSize, t = 0;
  for (DWORD i = 0; i < count; ++i)
    for (size_t off : strings) {
      char *p = nullptr;
      if (present[t]) {
        p = reinterpret_cast<char *>(out + at);
        memcpy(p, texts[t].c_str(), texts[t].size() + 1);
        at += texts[t].size() + 1;
      }
      memcpy(out + i * recSize + off, &p, sizeof p);
      ++t;
    }
  return TRUE;
}

}  // namespace spool
