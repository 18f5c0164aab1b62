#include "spool/recomp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "spool/judge.h"
#include "spool/recomp_code.h"
#include "tests/spool/workfile.h"
#include "tests/support/hosttest.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Rle(const Bytes &in) {
  Bytes out(in.size() * 2 + 4);
  DWORD n = RLECompress(out.data(), out.size(), in.data(), (DWORD)in.size());
  out.resize(n);
  return out;
}

TEST(RunLength, KnownCodes) {
  const BYTE A = 0x41, B = 0x42;
  EXPECT_EQ(Rle({A, B, B, A, B, B, A}), (Bytes{0x00, A, 0xFF, B, 0x00, A, 0xFF, B, 0x00, A}));
  EXPECT_EQ(Rle(Bytes(130, 7)), (Bytes{0x82, 7, 0xFE, 7}));
  EXPECT_EQ(Rle(Bytes(128, 7)), (Bytes{0x82, 7, 0x00, 7}));
  EXPECT_EQ(Rle({0}), (Bytes{0x00, 0}));
  EXPECT_EQ(Rle({0, 0}), (Bytes{0xFF, 0}));
  EXPECT_EQ(Rle({0, 0, 0}), (Bytes{0xFE, 0}));
  EXPECT_EQ(Rle({1, 2}), (Bytes{0x01, 1, 2}));
  // A stretch that reaches the end takes the last byte: 128 literals.
  Bytes lit(128);
  for (int i = 0; i < 128; ++i) lit[i] = (BYTE)i;
  Bytes code = Rle(lit);
  ASSERT_EQ(code.size(), 129u);
  EXPECT_EQ(code[0], 127);
  EXPECT_EQ(RLECompress(nullptr, 0, lit.data(), 4), 0u);
  BYTE small[2];
  EXPECT_EQ(RLECompress(small, sizeof small, lit.data(), 4), 0u);  // destination short
}

Bytes Delta(const Bytes &row, const Bytes &seed) {
  Bytes out(row.size() * 2 + 16);
  DWORD n = DeltaRowCompress(out.data(), out.size(), row.data(), seed.data(), (DWORD)row.size());
  out.resize(n);
  return out;
}

TEST(DeltaRow, KnownCodes) {
  EXPECT_EQ(Delta({0, 0, 5, 0}, Bytes(4, 0)), (Bytes{0x02, 0x00, 0x02, 0x05}));
  EXPECT_EQ(Delta({1, 2, 3}, {1, 2, 3}), (Bytes{0x00, 0x00}));
  Bytes row(41, 0);
  row[40] = 9;
  EXPECT_EQ(Delta(row, Bytes(41, 0)), (Bytes{0x03, 0x00, 31, 9, 9}));
  Bytes far(400, 0);
  far[300] = 1;  // offset 300: 31, 255, 14
  EXPECT_EQ(Delta(far, Bytes(400, 0)), (Bytes{0x04, 0x00, 31, 255, 14, 1}));
  Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Delta(nine, Bytes(9, 0)), (Bytes{11, 0, 7 * 32, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9}));
}

TEST(Codecs, RoundTripThroughTheDecoders) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    DWORD rowBytes = 1 + rng() % 70, rows = 1 + rng() % 6;
    Bytes img(rowBytes * rows);
    for (BYTE &b : img) b = (rng() % 3) ? BYTE(rng() % 4) : BYTE(rng());
    Bytes rle(img.size() * 2 + 8), delta(img.size() * 2 + rows * 3 + 8), seed(rowBytes, 0);
    size_t rn = 0, dn = 0;
    for (DWORD y = 0; y < rows; ++y) {
      const BYTE *r = img.data() + y * rowBytes;
      rn += RLECompress(rle.data() + rn, rle.size() - rn, r, rowBytes);
      dn += DeltaRowCompress(delta.data() + dn, delta.size() - dn, r, seed.data(), rowBytes);
      memcpy(seed.data(), r, rowBytes);
    }
    Bytes back(img.size());
    ASSERT_TRUE(RLEDecompress(rle.data(), rn, rowBytes, rows, back.data()));
    EXPECT_EQ(back, img);
    ASSERT_TRUE(DeltaRowDecompress(delta.data(), dn, rowBytes, rows, back.data()));
    EXPECT_EQ(back, img);
  }
}

// The codes as first written, byte by byte: the fast coders must give the
// same bytes (printers and stored jobs hold them) and refuse the same short
// destinations.
DWORD RefRle(BYTE *dst, size_t cap, const BYTE *src, DWORD count) {
  size_t o = 0;
  auto put = [&](BYTE v) {
    if (o < cap) dst[o] = v;
    ++o;
  };
  DWORD i = 0;
  if (count == 1) {
    put(0x00);
    put(src[0]);
  }
  while (count > 1 && i < count) {
    if (i + 1 < count && src[i] == src[i + 1]) {
      DWORD n = 2;
      while (i + n < count && n < 127 && src[i + n] == src[i]) ++n;
      put((BYTE)(1 - (int)n));
      put(src[i]);
      i += n;
      if (count - i == 1) {
        put(0x00);
        put(src[i++]);
      }
    } else {
      DWORD start = i, n = 0;
      while (i < count && n < 127 && !(i + 1 < count && src[i] == src[i + 1])) ++i, ++n;
      if (count - i == 1) ++i, ++n;
      put((BYTE)(n - 1));
      for (DWORD k = 0; k < n; ++k) put(src[start + k]);
    }
  }
  return o <= cap ? (DWORD)o : 0;
}

DWORD RefDelta(BYTE *dst, size_t cap, const BYTE *row, const BYTE *seed, DWORD rowBytes) {
  if (cap < 2) return 0;
  size_t o = 2;
  DWORD skipped = 0;
  for (DWORD i = 0; i < rowBytes;) {
    if (row[i] == seed[i]) {
      ++skipped, ++i;
      continue;
    }
    DWORD span = CountDiffByte(seed, row, i, rowBytes);
    DWORD n = MakeDeltaRowData(dst + o, cap - o, row + i, skipped, span);
    if (!n) return 0;
    o += n, i += span, skipped = 0;
  }
  dst[0] = (BYTE)((o - 2) & 0xFF);
  dst[1] = (BYTE)((o - 2) >> 8);
  return (DWORD)o;
}

// The fewest code bytes a path claims for a row: never above what the
// first coder gives, the same on every path, and the row copied whole.
void ExpectBoundsHold(int path, const Bytes &row, const Bytes &seed) {
  const DWORD n = (DWORD)row.size();
  Bytes code(n * 2 + 16), copy(n + 1, 0xAA);
  const DWORD rle = RefRle(code.data(), code.size(), row.data(), n);
  const DWORD delta = RefDelta(code.data(), code.size(), row.data(), seed.data(), n);
  const DWORD lr = RLECodeBoundOn(path, row.data(), n, copy.data());
  EXPECT_LE(lr, rle);
  EXPECT_EQ(lr, RLECodeBoundOn(RECOMP_PORTABLE, row.data(), n, nullptr));
  EXPECT_TRUE(std::equal(row.begin(), row.end(), copy.begin()));
  EXPECT_EQ(copy[n], 0xAA);
  copy.assign(n + 1, 0xAA);
  const DWORD ld = DeltaRowCodeBoundOn(path, row.data(), seed.data(), n, copy.data());
  EXPECT_LE(ld, delta);
  EXPECT_EQ(ld, DeltaRowCodeBoundOn(RECOMP_PORTABLE, row.data(), seed.data(), n, nullptr));
  EXPECT_TRUE(std::equal(row.begin(), row.end(), copy.begin()));
  EXPECT_EQ(copy[n], 0xAA);
}

std::vector<int> Paths() {
  std::vector<int> paths;
  for (int p = 0; p < RECOMP_PATHS; ++p)
    if (RecompCode_HasPath(p)) paths.push_back(p);
  return paths;
}

TEST(Codecs, FastCodersGiveTheFirstCodes) {
  for (int path : Paths()) {
  SCOPED_TRACE(RecompCode_PathName(path));
  std::mt19937 rng(11);
  for (int trial = 0; trial < 3000; ++trial) {
    DWORD n = 1 + rng() % (trial % 7 ? 300 : 3000);
    Bytes row(n), seed(n);
    // Noise, runs, few values, near the seed, and pixels with one channel
    // changed from the row before (a gradient: short spans close together),
    // alone or among long runs of change in the same windows; a photo (runs
    // of change of about a dozen bytes); short spans with a gap of 24 to 34
    // bytes now and then (an offset either side of its one-byte limit);
    // the seed again but for a byte every few hundred (an office page:
    // long equal stretches ending anywhere in a window); white paper with
    // a dot of ink now and then (runs of every length past 127).
    int style = trial % 10;
    const DWORD phase = rng() % 3, gapAt = 20 + rng() % 40, gap = 24 + rng() % 11;
    for (DWORD i = 0; i < n; ++i) {
      seed[i] = BYTE(rng() % 4);
      const bool inGap = i % 97 >= gapAt && i % 97 < gapAt + gap;
      row[i] = style == 0   ? BYTE(rng())
               : style == 1 ? BYTE((i / (1 + rng() % 200)) & 1)
               : style == 2 ? BYTE(rng() % 3)
               : style == 3 ? BYTE(rng() % 9 ? seed[i] : rng())
               : style == 4 ? BYTE(i % 3 == phase || rng() % 11 == 0 ? seed[i] + 1 : seed[i])
               : style == 5 ? BYTE(i % 3 == phase || (i + phase * 7) % 50 < 9 + phase * 4 ? seed[i] + 1 : seed[i])
               : style == 6 ? BYTE(rng() % 12 ? seed[i] + 1 + rng() % 200 : seed[i])
               : style == 7 ? BYTE(!inGap && (i % 3 == phase || rng() % 5 == 0) ? seed[i] + 1 : seed[i])
               : style == 8 ? BYTE(rng() % (100 + gapAt * 10) ? seed[i] : seed[i] + 1)
                            : BYTE((i + phase * 50) % (gap * 12) < gap / 4 ? 0 : 255);
    }
    // Room to spare, a code that just fits or is one byte short (each
    // coder's), and less.
    Bytes full(n * 4 + 16);
    const size_t rleBytes = RefRle(full.data(), full.size(), row.data(), n);
    const size_t deltaBytes = RefDelta(full.data(), full.size(), row.data(), seed.data(), n);
    size_t caps[] = {n * 2 + 16, n + n / 64 + 3, rleBytes, rleBytes - 1, deltaBytes, deltaBytes - 1, n / 2 + 1, 3, 1};
    for (size_t cap : caps) {
      Bytes a(cap + 1, 0xAA), b(cap + 1, 0xAA);
      DWORD fa = RLECompressOn(path, a.data(), cap, row.data(), n), fb = RefRle(b.data(), cap, row.data(), n);
      ASSERT_EQ(fa, fb) << "run-length, trial " << trial << " cap " << cap;
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + fa, b.begin()));
      EXPECT_EQ(a[cap], 0xAA);  // nothing past the destination
      fa = DeltaRowCompressOn(path, a.data(), cap, row.data(), seed.data(), n);
      fb = RefDelta(b.data(), cap, row.data(), seed.data(), n);
      ASSERT_EQ(fa, fb) << "delta row, trial " << trial << " cap " << cap;
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + fa, b.begin()));
      EXPECT_EQ(a[cap], 0xAA);
    }
    ExpectBoundsHold(path, row, seed);
  }
  }
}

// A white page's runs, far more of them than a window's room checks for,
// ending at the destination's end or just past it: the same codes, or
// none, and nothing written beyond.
TEST(Codecs, LongRunsStopAtTheDestinationsEnd) {
  for (int path : Paths()) {
    SCOPED_TRACE(RecompCode_PathName(path));
    for (DWORD n : {127u * 200, 127u * 200 + 1, 30000u}) {
      Bytes row(n, 255);
      row[n - 1] = 0;
      Bytes want(n);
      const size_t need = RefRle(want.data(), want.size(), row.data(), n);
      for (size_t cap : {need, need - 1, need - 2, need * 2 / 3}) {
        Bytes a(cap + 1, 0xAA), b(cap + 1, 0xAA);
        const DWORD fa = RLECompressOn(path, a.data(), cap, row.data(), n), fb = RefRle(b.data(), cap, row.data(), n);
        ASSERT_EQ(fa, fb) << n << " bytes, room for " << cap;
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + fa, b.begin()));
        EXPECT_EQ(a[cap], 0xAA);
      }
    }
  }
}

// Rows shaped where the coders change step: runs and stretches at every
// length around a code's limit (127) and a window's (64), spans around 8,
// offsets around 31 and 286, lengths that are no multiple of a vector.
// Every path gives the first codes, and the decoders give the row back.
TEST(Codecs, EveryPathCodesTheEdgesAlikeAndBack) {
  struct Row {
    std::string what;
    Bytes row, seed;
  };
  std::vector<Row> rows;
  const DWORD lengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 126, 127, 128, 129, 130,
                           191, 192, 193, 253, 254, 255, 256, 257, 300, 381, 382, 1000};
  std::mt19937 rng(5);
  for (DWORD n : lengths) {
    const std::string at = " of " + std::to_string(n);
    Bytes zero(n, 0), noise(n), alt(n), pairs(n);
    for (DWORD i = 0; i < n; ++i) {
      noise[i] = BYTE(rng());
      alt[i] = BYTE(i & 1 ? 0xAA : 0x55);
      pairs[i] = BYTE(i / 2);
    }
    rows.push_back({"all equal" + at, Bytes(n, 7), zero});
    rows.push_back({"all different" + at, noise, zero});
    rows.push_back({"alternating" + at, alt, zero});
    rows.push_back({"pairs" + at, pairs, zero});
    rows.push_back({"equal to the seed" + at, noise, noise});
    // A run of n, and a stretch of n, among short codes (pairs of bytes)
    // that start it at every place of a 64-byte window.
    for (DWORD before : {0u, 1u, 3u, 31u, 63u, 64u, 70u, 100u}) {
      const std::string where = " after " + std::to_string(before);
      Bytes lead(before), trail(200);
      for (DWORD i = 0; i < before; ++i) lead[i] = BYTE(100 + i / 2);
      for (DWORD i = 0; i < 200; ++i) trail[i] = BYTE(200 - i / 2);
      Bytes run = lead, lit = lead;
      run.insert(run.end(), {1, 2, 3});
      run.insert(run.end(), n, 9);
      run.insert(run.end(), trail.begin(), trail.end());
      rows.push_back({"run" + at + where, run, Bytes(run.size(), 9)});
      // A run and then a stretch: a run cut at 127 may leave one byte,
      // which begins the stretch.
      Bytes runLit(lead);
      runLit.insert(runLit.end(), n, 9);
      for (DWORD i = 0; i < 200; ++i) runLit.push_back(BYTE(i * 37 + 1));
      rows.push_back({"run, then a stretch" + at + where, runLit, Bytes(runLit.size(), 9)});
      for (DWORD i = 0; i < n; ++i) lit.push_back(BYTE(i * 37 + 1));
      lit.insert(lit.end(), trail.begin(), trail.end());
      rows.push_back({"stretch" + at + where, lit, Bytes(lit.size(), 8)});
    }
    // The seed differs over the first n bytes, or the last n, of 300.
    Bytes head(300, 3), tail(300, 3);
    for (DWORD i = 0; i < std::min<DWORD>(n, 300); ++i) {
      head[i] = BYTE(i + 100);
      tail[299 - i] = BYTE(i + 100);
    }
    rows.push_back({"seed differs over the first" + at, head, Bytes(300, 3)});
    rows.push_back({"seed differs over the last" + at, tail, Bytes(300, 3)});
    // A run of change from each place of a window: its spans, 8 apart
    // from its start, cross the windows after it.
    for (DWORD from : {1u, 5u, 23u, 57u, 63u}) {
      Bytes run(from + n + 100, 3);
      for (DWORD i = from; i < from + n; ++i) run[i] = BYTE(i + 100);
      rows.push_back({"seed differs over" + at + " from " + std::to_string(from), run, Bytes(run.size(), 3)});
    }
    // One differing byte n bytes after the start (offsets 30, 31, 285,
    // 286...), at the row's end or well before it.
    for (DWORD after : {0u, 200u}) {
      Bytes one(n + 1 + after, 0);
      one[n] = 1;
      rows.push_back({"one byte after" + at + ", " + std::to_string(after) + " before the end", one,
                      Bytes(one.size(), 0)});
    }
  }
  // A gradient's spans (every third byte) around a stretch of equal bytes
  // whose length puts the next span's offset either side of its one-byte
  // limit, the stretch from the first, second or third window ending at
  // different places of the one after; 80 bytes from 40 leave both
  // windows around it dense.
  for (DWORD from : {40u, 100u, 150u})
    for (DWORD gap = 22; gap <= 33 || (from == 40 && gap == 34); ++gap) {
      const DWORD len = gap == 34 ? 80 : gap;
      Bytes row(400, 3);
      for (DWORD i = 0; i < row.size(); ++i) {
        const bool inGap = i >= from + gap % 8 && i < from + gap % 8 + len;
        if (!inGap && i % 3 == 1) row[i] = 4;
      }
      rows.push_back({"every third byte, a gap of " + std::to_string(len) + " from " + std::to_string(from), row,
                      Bytes(row.size(), 3)});
    }
  for (int path : Paths()) {
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(RecompCode_PathName(path)) + ": " + r.what);
      const DWORD n = (DWORD)r.row.size();
      Bytes a(n * 2 + 16), b(n * 2 + 16);
      DWORD fa = RLECompressOn(path, a.data(), a.size(), r.row.data(), n);
      ASSERT_EQ(fa, RefRle(b.data(), b.size(), r.row.data(), n));
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + fa, b.begin()));
      Bytes back(n);
      ASSERT_TRUE(RLEDecompress(a.data(), fa, n, 1, back.data()));
      EXPECT_EQ(back, r.row);
      // The decoder's seed is the row before: the seed, then the row.
      Bytes two = r.seed;
      two.insert(two.end(), r.row.begin(), r.row.end());
      Bytes zero(n, 0), code(n * 4 + 32), want(n * 4 + 32);
      DWORD first = DeltaRowCompressOn(path, code.data(), code.size(), r.seed.data(), zero.data(), n);
      ASSERT_GT(first, 0u);
      DWORD second = DeltaRowCompressOn(path, code.data() + first, code.size() - first, r.row.data(), r.seed.data(), n);
      ASSERT_EQ(second, RefDelta(want.data(), want.size(), r.row.data(), r.seed.data(), n));
      ASSERT_TRUE(std::equal(code.begin() + first, code.begin() + first + second, want.begin()));
      Bytes rows2(2 * n);
      ASSERT_TRUE(DeltaRowDecompress(code.data(), first + second, n, 2, rows2.data()));
      EXPECT_EQ(rows2, two);
      ExpectBoundsHold(path, r.row, r.seed);
    }
  }
}

// The fewest code bytes, on rows whose code is known: every byte that must
// go and a code byte for each stretch, run, span or eight bytes of a span.
TEST(Codecs, BoundsCountWhatEveryCodeMustHold) {
  const BYTE A = 0x41, B = 0x42;
  Bytes distinct(100), zero64(64, 0), all64(64, 5), alt64(64, 0), far(64, 0);
  for (DWORD i = 0; i < 100; ++i) distinct[i] = BYTE(i * 37 + 1);
  for (DWORD i = 0; i < 64; i += 2) alt64[i] = 1;
  far[40] = 1;
  struct Case {
    const char *what;
    Bytes row, seed;
    DWORD rle, delta;
  } cases[] = {
      // Three lone A (three stretches) and two runs: exactly the code.
      {"stretches and runs", {A, B, B, A, B, B, A}, Bytes(7, A), 10, 2 + 4 + 2},
      // 200 equal bytes take two runs; one is certain.
      {"a run past 127", Bytes(200, 9), Bytes(200, 9), 2, 2},
      {"a stretch", distinct, Bytes(100, 1), 101, 2 + 99 + 13},
      // 64 differing bytes in spans of 8; 32 lone ones.
      {"all differ", all64, zero64, 2, 2 + 64 + 8},
      {"every other differs", alt64, zero64, 64 + 1, 2 + 32 + 32},
      // The offset of 40 takes a byte more than the bound counts.
      {"one far byte", far, zero64, 2 + 1 + 1 + 2, 2 + 1 + 1},
      {"the seed again", distinct, distinct, 101, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DWORD n = (DWORD)c.row.size();
    for (int path : Paths()) {
      EXPECT_EQ(RLECodeBoundOn(path, c.row.data(), n, nullptr), c.rle) << RecompCode_PathName(path);
      EXPECT_EQ(DeltaRowCodeBoundOn(path, c.row.data(), c.seed.data(), n, nullptr), c.delta)
          << RecompCode_PathName(path);
    }
  }
}

// A row whose delta code has more bytes than its two-byte count can say
// cannot be sent that way: the coder refuses it, and the image goes as it is.
TEST(Codecs, DeltaRowBeyondItsCountIsRefused) {
  const DWORD n = 60000;  // 7500 spans of 8: 67,500 command bytes
  Bytes row(n), zero(n, 0), out(n * 2);
  for (DWORD i = 0; i < n; ++i) row[i] = BYTE(i % 251 + 1);
  for (int path : Paths()) {
    SCOPED_TRACE(RecompCode_PathName(path));
    EXPECT_EQ(DeltaRowCompressOn(path, out.data(), out.size(), row.data(), zero.data(), n), 0u);
    // Just below the count's limit it codes.
    EXPECT_EQ(DeltaRowCompressOn(path, out.data(), out.size(), row.data(), zero.data(), 58248), 2u + 58248 / 8 * 9);
  }
}

TEST(Codecs, BadCodeIsRefused) {
  Bytes out(8);
  struct Case {
    Bytes code;
    DWORD rowBytes, rows;
    bool delta;
  } cases[] = {
      {{0x05, 1, 2}, 8, 1, false},             // literal runs past the code
      {{0xFD}, 4, 1, false},                   // run without its byte
      {{0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, 1, false},  // more bytes than the rows
      {{0xF0, 1}, 8, 1, false},                // run past the rows
      {{0x02}, 4, 1, true},                    // count cut short
      {{0x05, 0x00, 0x00}, 4, 1, true},        // count beyond the code
      {{0x02, 0x00, 0x03, 1}, 2, 1, true},     // offset beyond the row
      {{0x02, 0x00, 0xE0, 1}, 4, 1, true},     // span of 8 bytes with one given
      {{0x01, 0x00, 0x1F}, 4, 1, true},        // long offset cut short
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.code));
    BOOL ok = c.delta ? DeltaRowDecompress(c.code.data(), c.code.size(), c.rowBytes, c.rows, out.data())
                      : RLEDecompress(c.code.data(), c.code.size(), c.rowBytes, c.rows, out.data());
    EXPECT_FALSE(ok);
  }
}

TEST(Rotation, TurnsClockwiseAndReusesItsBuffer) {
  ImgRotHandle *h = imgrot_CreateHandle();
  ASSERT_NE(h, nullptr);
  // Rows written 3 pixels wide, 2 high: a b c / d e f.
  Bytes px = {'a', 'a', 'a', 'b', 'b', 'b', 'c', 'c', 'c', 'd', 'd', 'd', 'e', 'e', 'e', 'f', 'f', 'f'};
  BYTE *out = nullptr;
  ASSERT_EQ(imgrot_ImageRotation(h, 3, 2, 9, 24, px.data(), px.size(), 1, &out), 0);
  Bytes want = {'d', 'd', 'd', 'a', 'a', 'a', 'e', 'e', 'e', 'b', 'b', 'b', 'f', 'f', 'f', 'c', 'c', 'c'};
  EXPECT_EQ(Bytes(out, out + 18), want);
  BYTE *first = h->buffer;
  Bytes one = {1, 2};
  ASSERT_EQ(imgrot_ImageRotation(h, 2, 1, 2, 8, one.data(), one.size(), 1, &out), 0);
  EXPECT_EQ(h->buffer, first);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(imgrot_ImageRotation(h, 2, 1, 1, 4, one.data(), one.size(), 1, &out), 1);
  EXPECT_EQ(imgrot_ImageRotation(h, 3, 2, 9, 24, px.data(), 17, 1, &out), 1);  // short pixels
  EXPECT_EQ(imgrot_ImageRotation(nullptr, 3, 2, 9, 24, px.data(), 18, 1, &out), 1);
  imgrot_DeleteHandle(h);
}

class ImageFinish : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    work_ = stagetest::HostWorkCreate();
    ASSERT_NE(work_, nullptr);
    job_.work = work_;
  }
  void TearDown() override { stagetest::HostWorkClose(work_); }
  ImageDesc Direct(Bytes &px, WORD w, WORD h, BYTE kind = XLIMG_RGB_DIRECT) {
    ImageDesc d{};
    d.width = w;
    d.rows = h;
    d.kind = kind;
    d.pixels = px.data();
    d.pixelBytes = (DWORD)px.size();
    return d;
  }
  struct Sent {
    BYTE mode, pad;
    Bytes data;
  };
  static Sent Choice(ImageCompResult *r) {
    Sent s{};
    const BYTE *d = nullptr;
    DWORD n = 0;
    ImageComp_ReadImageChoice(r, &s.mode, &s.pad, &d, &n);
    s.data.assign(d, d + n);
    return s;
  }
  JpegWorkFile *work_ = nullptr;
  RecompJob job_{};
};

TEST_F(ImageFinish, LosslessGrayRowWithPad) {
  const BYTE A = 0x41, B = 0x42;
  Bytes px = {A, B, B, A, B, B, A};
  ImageDesc d = Direct(px, 7, 1, XLIMG_GRAY_DIRECT);
  // Gray rows take run-length code: the row's, then its pad's.
  EXPECT_EQ(Rle(px), (Bytes{0x00, A, 0xFF, B, 0x00, A, 0xFF, B, 0x00, A}));
  EXPECT_EQ(Rle({0}), (Bytes{0x00, 0x00}));
  // Twelve code bytes for a padded row of eight: the rows go as they are,
  // and the coding gave up as soon as it passed them.
  ImageCompResult *r = Image_RotComp(&job_, &d, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->method, IMGCOMP_NONE);
  EXPECT_EQ(r->pad, 1);
  EXPECT_EQ(r->paddedRowBytes, 8u);
  Sent s = Choice(r);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.pad, 4);
  EXPECT_EQ(s.data, (Bytes{A, B, B, A, B, B, A, 0}));
  ImageComp_FreeResult(r);

  // Long runs are worth their code.
  Bytes flat(64, 9);
  d = Direct(flat, 16, 4, XLIMG_GRAY_DIRECT);
  r = Image_RotComp(&job_, &d, 1);
  ASSERT_NE(r, nullptr);
  s = Choice(r);
  EXPECT_EQ(r->method, IMGCOMP_RLE);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.data, (Bytes{0xF1, 9, 0xF1, 9, 0xF1, 9, 0xF1, 9}));
  ImageComp_FreeResult(r);
}

// Code one byte shorter than the rows is sent; code as long as the rows is
// not, whichever coder made it.
TEST_F(ImageFinish, CodeIsSentOnlyWhenShorterThanTheRows) {
  const BYTE x = 5;
  struct Case {
    const char *what;
    BYTE kind;
    WORD width, rows;
    Bytes px;
    BYTE mode;
    DWORD bytes;
  } cases[] = {
      // Gray, 4 bytes a row, 8 in all: FD 9 | 03 1 2 3 9 is 7 bytes.
      {"run-length, 7 for 8", XLIMG_GRAY_DIRECT, 4, 2, {9, 9, 9, 9, 1, 2, 3, 9}, 1, 7},
      // FD 9 | 00 1 FF 9 00 2 is 8 bytes.
      {"run-length, 8 for 8", XLIMG_GRAY_DIRECT, 4, 2, {9, 9, 9, 9, 1, 9, 9, 2}, 0, 8},
      // Colour, 12 bytes: count, then spans of 6 and 1: 2 + 7 + 2 = 11.
      {"delta row, 11 for 12", XLIMG_RGB_DIRECT, 4, 1, {x, x, x, x, x, x, 0, x, 0, 0, 0, 0}, 3, 11},
      // Spans of 3, 1 and 3: 2 + 4 + 2 + 4 = 12.
      {"delta row, 12 for 12", XLIMG_RGB_DIRECT, 4, 1, {x, x, x, 0, x, 0, x, x, x, 0, 0, 0}, 0, 12},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes px = c.px;
    ImageDesc d = Direct(px, c.width, c.rows, c.kind);
    ImageCompResult *r = Image_RotComp(&job_, &d, 1);
    ASSERT_NE(r, nullptr);
    Sent s = Choice(r);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.data.size(), c.bytes);
    Bytes back(c.px.size());
    BOOL ok = s.mode == 1   ? RLEDecompress(s.data.data(), s.data.size(), c.width, c.rows, back.data())
              : s.mode == 3 ? DeltaRowDecompress(s.data.data(), s.data.size(), 12, c.rows, back.data())
                            : (back = s.data, TRUE);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back, c.px);  // these rows read the same in either colour order
    ImageComp_FreeResult(r);
  }
}

// What lossless finishing sends, worked out with the first coders over
// every row: the code when it is shorter than the padded rows, else them.
std::pair<BYTE, Bytes> FirstCodersSend(Bytes px, WORD width, WORD rows, bool gray) {
  const DWORD o = gray ? width : width * 3u, pad = o % 4 ? 4 - o % 4 : 0, u = o + pad;
  if (!gray)
    for (size_t i = 0; i + 2 < px.size(); i += 3) std::swap(px[i], px[i + 2]);
  Bytes plain, code, seed(o, 0), buf(o * 2 + 16);
  const Bytes zeros(pad, 0);
  for (DWORD y = 0; y < rows; ++y) {
    const BYTE *row = px.data() + (size_t)y * o;
    plain.insert(plain.end(), row, row + o);
    plain.insert(plain.end(), zeros.begin(), zeros.end());
    DWORD n = gray ? RefRle(buf.data(), buf.size(), row, o) : RefDelta(buf.data(), buf.size(), row, seed.data(), o);
    code.insert(code.end(), buf.begin(), buf.begin() + n);
    if (gray && pad) {
      n = RefRle(buf.data(), buf.size(), zeros.data(), pad);
      code.insert(code.end(), buf.begin(), buf.begin() + n);
    }
    seed.assign(row, row + o);
  }
  if (code.size() < (size_t)u * rows) return {BYTE(gray ? 1 : 3), code};
  return {BYTE(0), plain};
}

// Images of every kind the benchmark codes, and noise at every density
// between rows that repeat and rows that never do: the finisher, which
// leaves uncoded what cannot get shorter and stops where the code cannot
// fit, sends exactly what coding every row would.
// With the job's buffers kept from image to image as well: images of
// every size in turn, none reading what a larger one before it left.
TEST_F(ImageFinish, LosslessSendsWhatTheFirstCodersWould) {
  std::mt19937 rng(3);
  int coded = 0, plain = 0;
  ImgCompBuffers *kept = imgcomp_CreateBuffers();
  ASSERT_NE(kept, nullptr);
  for (ImgCompBuffers *bufs : {(ImgCompBuffers *)nullptr, kept})
    for (bool gray : {true, false})
      for (WORD width : {1, 2, 7, 150, 301})
        for (int style = 0; style < 16; ++style) {
          const WORD rows = 24;
          const DWORD o = gray ? width : width * 3u;
          Bytes px((size_t)o * rows);
          for (DWORD y = 0; y < rows; ++y)
            for (DWORD x = 0; x < o; ++x) {
              BYTE &v = px[(size_t)y * o + x];
              const BYTE above = y ? px[(size_t)(y - 1) * o + x] : 0;
              switch (style) {
                case 0: v = BYTE((x / 3 * 255 / o) + (x % 3 == 1 ? y : 0)); break;  // gradient
                case 1: v = BYTE(x * 255 / o + (rng() >> 28)); break;              // photo
                case 2: v = (y % 6 < 3 && (x * 7 + y * 3) % 41 < 5) ? 0 : 255; break;  // office
                // An office page over a photo, and a photo's first rows over
                // rows that repeat: the code turns longer than the rows part
                // way, or at once and then shorter.
                case 3: v = y < rows / 2 ? (x % 41 < 5 ? 0 : 255) : BYTE(rng()); break;
                case 4: v = y < 3 ? BYTE(rng()) : above; break;
                default: {
                  // Changes from the row above at a density of (style - 5) / 10.
                  const bool change = (int)(rng() % 10) < style - 5;
                  v = change ? BYTE(rng() % 4) : above;
                }
              }
            }
          SCOPED_TRACE(std::string(gray ? "gray" : "colour") + " width " + std::to_string(width) + " style " +
                       std::to_string(style) + (bufs ? ", kept buffers" : ""));
          const auto want = FirstCodersSend(px, width, rows, gray);
          Bytes copy = px;
          ImageDesc d = Direct(copy, width, rows, gray ? XLIMG_GRAY_DIRECT : XLIMG_RGB_DIRECT);
          job_.bufs = bufs;
          ImageCompResult *r = Image_RotComp(&job_, &d, 1);
          ASSERT_NE(r, nullptr);
          const Sent got = Choice(r);
          EXPECT_EQ(got.mode, want.first);
          EXPECT_EQ(got.pad, 4);
          EXPECT_EQ(got.data, want.second);
          ++(want.first ? coded : plain);
          ImageComp_FreeResult(r);
        }
  job_.bufs = nullptr;
  imgcomp_DeleteBuffers(kept);
  // Both outcomes were tried.
  EXPECT_GT(coded, 40);
  EXPECT_GT(plain, 40);
}

// The job's buffers go to one result at a time: a result still held keeps
// its bytes while the next image is finished, and buffers handed back
// serve again.
TEST_F(ImageFinish, KeptBuffersAreLentToOneResultAtATime) {
  ImgCompBuffers *bufs = imgcomp_CreateBuffers();
  ASSERT_NE(bufs, nullptr);
  job_.bufs = bufs;
  auto image = [](BYTE v) {
    Bytes px(64 * 8, v);
    for (size_t i = 0; i < px.size(); i += 5) px[i] = BYTE(v + i);
    return px;
  };
  Bytes a = image(1), b = image(2), c = image(3);
  ImageDesc da = Direct(a, 64, 8, XLIMG_GRAY_DIRECT), db = Direct(b, 64, 8, XLIMG_GRAY_DIRECT),
            dc = Direct(c, 64, 8, XLIMG_GRAY_DIRECT);
  ImageCompResult *ra = Image_RotComp(&job_, &da, 1);
  ASSERT_NE(ra, nullptr);
  const Sent sa = Choice(ra);
  ImageCompResult *rb = Image_RotComp(&job_, &db, 1);
  ASSERT_NE(rb, nullptr);
  EXPECT_NE(rb->uncompressed, ra->uncompressed);
  EXPECT_EQ(Choice(ra).data, sa.data);  // unchanged by the second image
  EXPECT_EQ(Choice(rb).data, FirstCodersSend(image(2), 64, 8, true).second);
  BYTE *lentRows = ra->uncompressed;
  EXPECT_EQ(lentRows, bufs->rows);
  ImageComp_FreeResult(ra);
  ImageComp_FreeResult(rb);
  ImageCompResult *rc = Image_RotComp(&job_, &dc, 1);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->uncompressed, lentRows);
  EXPECT_EQ(Choice(rc).data, FirstCodersSend(image(3), 64, 8, true).second);
  ImageComp_FreeResult(rc);
  job_.bufs = nullptr;
  imgcomp_DeleteBuffers(bufs);
}

TEST_F(ImageFinish, LosslessColourGoesDeltaRowInRedGreenBlue) {
  Bytes px(12 * 2 * 3, 0);
  px[0] = 1;  // blue of the first pixel
  px[2] = 2;  // red
  ImageDesc d = Direct(px, 12, 2);
  ImageCompResult *r = Image_RotComp(&job_, &d, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->method, IMGCOMP_DELTAROW);
  Sent s = Choice(r);
  EXPECT_EQ(s.mode, 3);
  // Row 1: red then blue, differing bytes 0..2; row 2 back to zero.
  Bytes back(36 * 2);
  ASSERT_TRUE(DeltaRowDecompress(s.data.data(), s.data.size(), 36, 2, back.data()));
  EXPECT_EQ(back[0], 2);
  EXPECT_EQ(back[2], 1);
  EXPECT_EQ(back[36], 0);
  ImageComp_FreeResult(r);
}

TEST_F(ImageFinish, SmallJpegRequestIsSentUncompressedAndPadded) {
  Bytes px(20 * 10 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = BYTE(i * 7);
  Bytes orig = px;
  ImageDesc d = Direct(px, 20, 10);
  ImageCompResult *r = Image_RotComp(&job_, &d, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->jpeg, 0u);
  Sent s = Choice(r);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.pad, 4);
  ASSERT_EQ(s.data.size(), 10u * 60);  // 60 bytes a row: no pad needed
  EXPECT_EQ(s.data[0], orig[2]);       // red first
  EXPECT_EQ(s.data[2], orig[0]);
  ImageComp_FreeResult(r);

  Bytes odd(3 * 2 * 3, 5);  // 9 bytes a row: 3 zeros added
  d = Direct(odd, 3, 2);
  r = Image_RotComp(&job_, &d, 0);
  ASSERT_NE(r, nullptr);
  s = Choice(r);
  EXPECT_EQ(s.data, (Bytes{5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0, 0}));
  ImageComp_FreeResult(r);
}

TEST_F(ImageFinish, JpegOfASmoothImageDecodesToItsColours) {
  const WORD w = 64, h = 32;
  Bytes px(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE *p = &px[(y * w + x) * 3];
      p[0] = 40;             // blue
      p[1] = BYTE(x * 2);    // green
      p[2] = 200;            // red
    }
  ImageDesc d = Direct(px, w, h);
  ImageCompResult *r = Image_RotComp(&job_, &d, 2);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->jpeg, 1u);
  EXPECT_EQ(d.kind, XLIMG_JPEG);
  Sent s = Choice(r);
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.pad, 3);
  EXPECT_LT(s.data.size(), px.size());
  DWORD dw = 0, dh = 0;
  int comps = 0;
  BYTE *rgb = nullptr;
  ASSERT_TRUE(JPEGDecompress(s.data.data(), s.data.size(), &dw, &dh, &comps, &rgb));
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dh, h);
  ASSERT_EQ(comps, 3);
  const BYTE *mid = rgb + (16 * w + 32) * 3;
  EXPECT_NEAR(mid[0], 200, 8);  // red
  EXPECT_NEAR(mid[1], 64, 8);
  EXPECT_NEAR(mid[2], 40, 8);
  free(rgb);
  ImageComp_FreeResult(r);
}

TEST_F(ImageFinish, NoisyJpegFallsBackToPaddedRows) {
  const WORD w = 19, h = 18;  // 1026 bytes: just big enough to try
  Bytes px(w * h * 3);
  std::mt19937 rng(3);
  for (BYTE &b : px) b = BYTE(rng());
  ImageDesc d = Direct(px, w, h);
  ImageCompResult *r = Image_RotComp(&job_, &d, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->jpeg, 0u);
  Sent s = Choice(r);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.data.size(), 18u * 60);
  ImageComp_FreeResult(r);
}

TEST_F(ImageFinish, IndexedGrayJpegKeepsIndexesWhenRefused) {
  const WORD w = 40, h = 40;
  Bytes px(w * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = BYTE(i % 2);
  Bytes pal = {10, 250};
  ImageDesc d = Direct(px, w, h, XLIMG_GRAY_INDEXED);
  d.palette = pal.data();
  d.paletteBytes = 2;
  d.paletteEntries = 2;
  d.colorDepth = 2;
  ImageCompResult *r = Image_RotComp(&job_, &d, 2);
  ASSERT_NE(r, nullptr);
  if (r->jpeg) {
    DWORD dw, dh;
    int comps;
    BYTE *g = nullptr;
    Sent s = Choice(r);
    ASSERT_TRUE(JPEGDecompress(s.data.data(), s.data.size(), &dw, &dh, &comps, &g));
    EXPECT_EQ(comps, 1);
    free(g);
  } else {
    Sent s = Choice(r);
    EXPECT_EQ(s.data[0], 0);
    EXPECT_EQ(s.data[1], 1);
  }
  EXPECT_EQ(px[1], 1);  // the image's own indexes are untouched
  ImageComp_FreeResult(r);
}

TEST_F(ImageFinish, RotatedImageIsTurnedBeforeCoding) {
  job_.rot = imgrot_CreateHandle();
  job_.rotate = TRUE;
  // SourceWidth 2, SourceHeight 3: rows written 3 pixels wide, 2 high.
  Bytes px = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
  ImageDesc d = Direct(px, 3, 2);
  ImageCompResult *r = Image_RotComp(&job_, &d, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.rows, 3);
  Sent s = Choice(r);
  EXPECT_EQ(s.data, (Bytes{4, 4, 4, 1, 1, 1, 0, 0, 5, 5, 5, 2, 2, 2, 0, 0, 6, 6, 6, 3, 3, 3, 0, 0}));
  ImageComp_FreeResult(r);
  imgrot_DeleteHandle(job_.rot);
}

TEST_F(ImageFinish, PixelsShortOfTheDimensionsGiveNoResult) {
  Bytes px(10);
  ImageDesc d = Direct(px, 4, 1);
  EXPECT_EQ(Image_RotComp(&job_, &d, 1), nullptr);
}

TEST(Jpeg, GarbageAndTruncatedDataAreRefused) {
  DWORD w, h;
  int c;
  BYTE *out = nullptr;
  Bytes junk(300, 0x5A);
  EXPECT_FALSE(JPEGDecompress(junk.data(), junk.size(), &w, &h, &c, &out));
  Bytes soi = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  EXPECT_FALSE(JPEGDecompress(soi.data(), soi.size(), &w, &h, &c, &out));
  EXPECT_EQ(out, nullptr);
}

}  // namespace
