// UTF-8 decoding for the tools that read text files (model sources, job scripts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code point of the sequence at *i, and *i past it; false on a malformed
// sequence (a bad lead or continuation byte, one cut short, a surrogate, or
// beyond U+10FFFF).
inline bool Utf8Next(const std::string &s, size_t *i, uint32_t *cp) {
  const unsigned char c = static_cast<unsigned char>(s[*i]);
  size_t n;
  if (c < 0x80) *cp = c, n = 1;
  else if ((c & 0xE0) == 0xC0) *cp = c & 0x1F, n = 2;
  else if ((c & 0xF0) == 0xE0) *cp = c & 0x0F, n = 3;
  else if ((c & 0xF8) == 0xF0) *cp = c & 0x07, n = 4;
  else return false;
  if (*i + n > s.size()) return false;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[*i + k]);
    if ((d & 0xC0) != 0x80) return false;
    *cp = *cp << 6 | (d & 0x3F);
  }
  if (*cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return false;
  *i += n;
  return true;
}
