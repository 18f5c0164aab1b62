// Builds ICC profile byte images (version 2) for the colour library's tests.
#pragma once

#include <math.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace icctest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes &b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
inline void Put16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void PutSig(Bytes &b, const std::string &s) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(i < int(s.size()) ? s[i] : ' '));
}
inline void PutS15(Bytes &b, double v) { Put32(b, uint32_t(int32_t(lround(v * 65536.0)))); }
inline void Set32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

inline Bytes Xyz(double x, double y, double z) {
  Bytes b;
  PutSig(b, "XYZ ");
  Put32(b, 0);
  PutS15(b, x);
  PutS15(b, y);
  PutS15(b, z);
  return b;
}

inline Bytes Curve(const std::vector<uint16_t> &entries) {
  Bytes b;
  PutSig(b, "curv");
  Put32(b, 0);
  Put32(b, uint32_t(entries.size()));
  for (uint16_t e : entries) Put16(b, e);
  return b;
}

// A curve of one entry: the gamma as u8Fixed8.
inline Bytes GammaCurve(double g) { return Curve({uint16_t(lround(g * 256.0))}); }

// n samples of (x)^g, x = i / (n - 1).
inline std::vector<uint16_t> PowerTable(uint32_t n, double g) {
  std::vector<uint16_t> t(n);
  for (uint32_t i = 0; i < n; i++) t[i] = uint16_t(lround(65535.0 * pow(double(i) / (n - 1), g)));
  return t;
}

// A lut16Type ("mft2", or lut8Type "mft1" when eight) with three channels:
// input tables of inEntries (each inTable(i)), a grid^3 CLUT of node(r, g, b)
// (three 16-bit values, first input slowest) and output tables.
struct Lut {
  bool eight = false;
  uint8_t in = 3, out = 3, grid = 9;
  uint16_t inEntries = 256, outEntries = 256;
  std::function<uint16_t(uint32_t, uint32_t)> inTable = [](uint32_t c, uint32_t i) -> uint16_t { return 0; };
  std::function<void(int, int, int, uint16_t[3])> node;
  // Identity unless set.
  std::function<uint16_t(uint32_t, uint32_t, uint32_t)> outTable = [](uint32_t c, uint32_t i, uint32_t n) {
    return uint16_t(i * 65535u / (n - 1));
  };
};

inline Bytes LutTag(const Lut &l) {
  Bytes b;
  PutSig(b, l.eight ? "mft1" : "mft2");
  Put32(b, 0);
  b.push_back(l.in);
  b.push_back(l.out);
  b.push_back(l.grid);
  b.push_back(0);
  for (int i = 0; i < 9; i++) PutS15(b, i % 4 == 0 ? 1.0 : 0.0);
  const uint32_t inN = l.eight ? 256 : l.inEntries, outN = l.eight ? 256 : l.outEntries;
  if (!l.eight) {
    Put16(b, l.inEntries);
    Put16(b, l.outEntries);
  }
  auto put = [&](uint16_t v) {
    if (l.eight)
      b.push_back(uint8_t(v >> 8));
    else
      Put16(b, v);
  };
  for (uint32_t c = 0; c < l.in; c++)
    for (uint32_t i = 0; i < inN; i++) put(l.inTable(c, i));
  for (int r = 0; r < l.grid; r++)
    for (int g = 0; g < l.grid; g++)
      for (int bl = 0; bl < l.grid; bl++) {
        uint16_t v[3];
        l.node(r, g, bl, v);
        for (int c = 0; c < l.out; c++) put(v[c % 3]);
      }
  for (uint32_t c = 0; c < l.out; c++)
    for (uint32_t i = 0; i < outN; i++) put(l.outTable(c, i, outN));
  return b;
}

// A profile: header and tags in the order added, each 4-byte aligned.
struct Profile {
  std::string deviceClass = "mntr", colourSpace = "RGB ", pcs = "XYZ ", magic = "acsp";
  std::vector<std::pair<std::string, Bytes>> tags;

  Profile &Tag(const std::string &sig, Bytes data) {
    tags.emplace_back(sig, std::move(data));
    return *this;
  }

  Bytes Build() const {
    Bytes b;
    Put32(b, 0);  // size, set below
    PutSig(b, "none");
    Put32(b, 0x02100000);
    PutSig(b, deviceClass);
    PutSig(b, colourSpace);
    PutSig(b, pcs);
    b.resize(36, 0);
    PutSig(b, magic);
    b.resize(64, 0);
    Put32(b, 0);  // perceptual
    PutS15(b, 0.9642);
    PutS15(b, 1.0);
    PutS15(b, 0.8249);
    b.resize(128, 0);
    Put32(b, uint32_t(tags.size()));
    size_t at = 132 + 12 * tags.size();
    std::vector<size_t> offsets;
    for (const auto &t : tags) {
      at = (at + 3) & ~size_t(3);
      offsets.push_back(at);
      at += t.second.size();
    }
    for (size_t i = 0; i < tags.size(); i++) {
      PutSig(b, tags[i].first);
      Put32(b, uint32_t(offsets[i]));
      Put32(b, uint32_t(tags[i].second.size()));
    }
    for (size_t i = 0; i < tags.size(); i++) {
      b.resize(offsets[i], 0);
      b.insert(b.end(), tags[i].second.begin(), tags[i].second.end());
    }
    Set32(b, 0, uint32_t(b.size()));
    return b;
  }
};

// A display profile of three colourants (columns red, green, blue of xyz),
// a white and curves.
inline Profile Monitor(const double xyz[9], const double white[3], Bytes r, Bytes g, Bytes b) {
  Profile p;
  p.Tag("wtpt", Xyz(white[0], white[1], white[2]))
      .Tag("rXYZ", Xyz(xyz[0], xyz[3], xyz[6]))
      .Tag("gXYZ", Xyz(xyz[1], xyz[4], xyz[7]))
      .Tag("bXYZ", Xyz(xyz[2], xyz[5], xyz[8]))
      .Tag("rTRC", std::move(r))
      .Tag("gTRC", std::move(g))
      .Tag("bTRC", std::move(b));
  return p;
}

}  // namespace icctest
