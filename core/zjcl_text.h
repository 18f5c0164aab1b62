// ANSI text helpers of the job-control header, the fax lines and the
// document-monitor client.
#pragma once

#include <string.h>

#include <string>

#include "win/winnls.h"

namespace zjcltext {

// A UTF-16 field read bytewise (records are unaligned), bounded by the field.
inline std::u16string wideField(const BYTE *p, size_t bytes) {
  std::u16string s;
  if (!p) return s;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    char16_t c;
    memcpy(&c, p + i, 2);
    if (!c) break;
    s += c;
  }
  return s;
}

// The text in the ANSI code page; empty when it cannot be converted.
inline std::string ansi(const std::u16string &w) {
  std::string out;
  if (w.empty()) return out;
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  if (WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr) != n)
    out.clear();
  return out;
}

inline std::string ansi(LPCWSTR w) { return w ? ansi(std::u16string(w)) : std::string(); }

// At most n bytes, double-byte characters kept whole.
inline std::string cutAnsi(const std::string &s, size_t n) {
  size_t i = 0;
  while (i < s.size()) {
    size_t w = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  return s.substr(0, i);
}

}  // namespace zjcltext
