// Builds sfnt files table by table for the download tests: plain fonts and
// collections, with tables of any content.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/ttdl.h"

namespace tttest {

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes &b, size_t at, unsigned v) {
  b[at] = BYTE(v >> 8);
  b[at + 1] = BYTE(v);
}
inline void Put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (24 - 8 * i));
}
inline void App16(Bytes &b, unsigned v) {
  b.push_back(BYTE(v >> 8));
  b.push_back(BYTE(v));
}
inline void App32(Bytes &b, uint32_t v) {
  App16(b, v >> 16);
  App16(b, v & 0xFFFF);
}
inline unsigned Get16(const Bytes &b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }
inline uint32_t Get32(const Bytes &b, size_t at) { return uint32_t(Get16(b, at)) << 16 | Get16(b, at + 2); }

// Tables in directory order (tag, bytes).
using Tables = std::vector<std::pair<std::string, Bytes>>;

// The minimal tables a download reads: head (loca format), hhea (metrics
// count), maxp (glyph count).
inline Bytes Head(unsigned locFormat) {
  Bytes b(54, 0);
  Put32(b, 0, 0x00010000);
  Put16(b, 18, 2048);
  Put16(b, 50, locFormat);
  return b;
}
inline Bytes Hhea(unsigned numHMetrics) {
  Bytes b(36, 0);
  Put32(b, 0, 0x00010000);
  Put16(b, 34, numHMetrics);
  return b;
}
inline Bytes Maxp(unsigned numGlyphs) {
  Bytes b(32, 0);
  Put32(b, 0, 0x00010000);
  Put16(b, 4, numGlyphs);
  return b;
}

// One sfnt at base inside a file (offsets absolute), appended to file.
inline void AppendSfnt(Bytes &file, const Tables &t) {
  size_t base = file.size();
  file.resize(base + 12 + 16 * t.size(), 0);
  Put32(file, base, 0x00010000);
  Put16(file, base + 4, unsigned(t.size()));
  for (size_t i = 0; i < t.size(); ++i) {
    while (file.size() % 4) file.push_back(0);
    size_t at = file.size();
    file.insert(file.end(), t[i].second.begin(), t[i].second.end());
    size_t e = base + 12 + 16 * i;
    std::memcpy(&file[e], t[i].first.data(), 4);
    Put32(file, e + 4, xltext_CalcCheckSum(t[i].second.data(), DWORD(t[i].second.size())));
    Put32(file, e + 8, uint32_t(at));
    Put32(file, e + 12, uint32_t(t[i].second.size()));
  }
}

inline Bytes Sfnt(const Tables &t) {
  Bytes f;
  AppendSfnt(f, t);
  return f;
}

// A 'name' table with one platform-3 full name.
inline Bytes NameTable(const std::u16string &full) {
  Bytes b;
  App16(b, 0);
  App16(b, 1);
  App16(b, 6 + 12);
  App16(b, 3);
  App16(b, 1);
  App16(b, 0x409);
  App16(b, 4);
  App16(b, unsigned(full.size() * 2));
  App16(b, 0);
  for (char16_t c : full) App16(b, c);
  return b;
}

// A collection of the members (each a table list).
inline Bytes Collection(const std::vector<Tables> &members) {
  Bytes f(12 + 4 * members.size(), 0);
  std::memcpy(f.data(), "ttcf", 4);
  Put32(f, 4, 0x00010000);
  Put32(f, 8, uint32_t(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    while (f.size() % 4) f.push_back(0);
    Put32(f, 12 + 4 * i, uint32_t(f.size()));
    AppendSfnt(f, members[i]);
  }
  return f;
}

// glyf and loca of the glyphs (loca format 1).
inline void Glyphs(const std::vector<Bytes> &glyphs, Bytes *glyf, Bytes *loca) {
  glyf->clear();
  loca->clear();
  for (const Bytes &g : glyphs) {
    App32(*loca, uint32_t(glyf->size()));
    glyf->insert(glyf->end(), g.begin(), g.end());
  }
  App32(*loca, uint32_t(glyf->size()));
}

// A simple glyph: contour count 1 and a few bytes.
inline Bytes Simple(BYTE fill, size_t n = 12) {
  Bytes b(n, fill);
  b[0] = 0;
  b[1] = 1;
  return b;
}

// A composite glyph of the components (flags with 0x20 between them).
inline Bytes Composite(const std::vector<unsigned> &components) {
  Bytes b(10, 0);
  b[0] = 0xFF;
  b[1] = 0xFF;
  for (size_t i = 0; i < components.size(); ++i) {
    App16(b, i + 1 < components.size() ? 0x20 : 0);
    App16(b, components[i]);
    App16(b, 0);  // two byte arguments
  }
  return b;
}

// A cmap with one platform-3 format-4 subtable of the encoding over the
// segments {start, end, delta} (plus the closing 0xFFFF segment).
struct Seg {
  unsigned start, end, delta;
};
inline Bytes Cmap4(unsigned encoding, const std::vector<Seg> &segs) {
  std::vector<Seg> s = segs;
  s.push_back(Seg{0xFFFF, 0xFFFF, 1});
  Bytes sub;
  App16(sub, 4);
  App16(sub, 0);
  App16(sub, 0);
  App16(sub, unsigned(s.size() * 2));
  App16(sub, 0);
  App16(sub, 0);
  App16(sub, 0);
  for (auto &x : s) App16(sub, x.end);
  App16(sub, 0);
  for (auto &x : s) App16(sub, x.start);
  for (auto &x : s) App16(sub, x.delta);
  for (size_t i = 0; i < s.size(); ++i) App16(sub, 0);
  Put16(sub, 2, unsigned(sub.size()));
  Bytes b;
  App16(b, 0);
  App16(b, 1);
  App16(b, 3);
  App16(b, encoding);
  App32(b, 12);
  b.insert(b.end(), sub.begin(), sub.end());
  return b;
}

}  // namespace tttest
