// The coders built for AVX2 with BMI1 and BMI2 (this file alone is compiled
// for them).
#include <immintrin.h>

#include "spool/recomp_scan.h"

namespace {

// For each mask of 8 bytes, the places of its set bits in order: a shuffle
// that packs the bytes it keeps to the front, of the low 8 bytes of a
// register (at[0]) or of the high 8 (at[1]).
struct PackTable {
  uint8_t at[2][256][8];
  constexpr PackTable() : at{} {
    for (unsigned half = 0; half < 2; ++half)
      for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k)
          if (m >> k & 1) at[half][m][n++] = (uint8_t)(half * 8 + k);
        for (; n < 8; ++n) at[half][m][n] = 0x80;
      }
  }
};
constexpr PackTable kPack;

// 0xFF in byte k where bit k of m is set.
inline __m256i Expand32(uint32_t m) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                          3, 3, 3, 3, 3, 3, 3);
  const __m256i bits = _mm256_set1_epi64x((long long)0x8040201008040201ull);
  const __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32((int)m), spread);
  return _mm256_cmpeq_epi8(_mm256_and_si256(v, bits), bits);
}

// The largest byte at or before each place of 64 in two registers (a:
// places 0-31, b: 32-63), or at or after it (back): four shifts within each
// 128-bit lane, then the lane's edge byte across lanes and registers.
template <bool back, int n>
inline __m256i Shift(__m256i v) {
  if constexpr (back)
    return _mm256_srli_si256(v, n);
  else
    return _mm256_slli_si256(v, n);
}
template <bool back>
inline __m256i LaneScan(__m256i v) {
  v = _mm256_max_epu8(v, Shift<back, 1>(v));
  v = _mm256_max_epu8(v, Shift<back, 2>(v));
  v = _mm256_max_epu8(v, Shift<back, 4>(v));
  v = _mm256_max_epu8(v, Shift<back, 8>(v));
  const __m256i edge = _mm256_shuffle_epi8(v, _mm256_set1_epi8(back ? 0 : 15));
  // The low lane's last into the high lane, or the high lane's first into
  // the low one.
  return _mm256_max_epu8(v, _mm256_permute2x128_si256(edge, edge, back ? 0x81 : 0x08));
}
template <bool back>
inline void Scan(__m256i &a, __m256i &b) {
  a = LaneScan<back>(a);
  b = LaneScan<back>(b);
  const __m256i edge = _mm256_shuffle_epi8(back ? b : a, _mm256_set1_epi8(back ? 0 : 15));
  if constexpr (back)
    a = _mm256_max_epu8(a, _mm256_permute2x128_si256(edge, edge, 0x00));
  else
    b = _mm256_max_epu8(b, _mm256_permute2x128_si256(edge, edge, 0x11));
}

// Packs the bytes of x whose bit of m is set to d, 8 bytes at a time; the
// stores go up to 8 bytes past the end.
inline uint8_t *Pack16(uint8_t *d, __m128i x, unsigned m) {
  const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF;
  const __m128i ctl = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(kPack.at[0][m0])),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kPack.at[1][m1])));
  const __m128i y = _mm_shuffle_epi8(x, ctl);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(d), y);
  d += __builtin_popcount(m0);
  _mm_storeh_pd(reinterpret_cast<double *>(d), _mm_castsi128_pd(y));
  return d + __builtin_popcount(m1);
}

// The window's 64 bytes at r with a code byte (h0, h1) before each byte
// whose bit of starts is set, packed to d: the code bytes at starts and the
// window's bytes at emit, in the order of their places. Unpacking works in
// each 128-bit lane: the low halves give places 0-7 and 16-23, the high
// ones 8-15 and 24-31, which are packed in that order. Writes up to 16
// bytes past the end it returns.
inline uint8_t *Pack64(uint8_t *d, const uint8_t *r, __m256i h0, __m256i h1, uint64_t starts, uint64_t emit) {
  const __m256i *rv = reinterpret_cast<const __m256i *>(r);
  const __m256i h[2] = {h0, h1};
  for (int k = 0; k < 2; ++k) {
    const __m256i bytes = _mm256_loadu_si256(rv + k);
    const __m256i st = Expand32((uint32_t)(starts >> 32 * k)), em = Expand32((uint32_t)(emit >> 32 * k));
    const uint32_t mlo = (uint32_t)_mm256_movemask_epi8(_mm256_unpacklo_epi8(st, em));
    const uint32_t mhi = (uint32_t)_mm256_movemask_epi8(_mm256_unpackhi_epi8(st, em));
    const __m256i lo = _mm256_unpacklo_epi8(h[k], bytes), hi = _mm256_unpackhi_epi8(h[k], bytes);
    d = Pack16(d, _mm256_castsi256_si128(lo), mlo & 0xFFFF);
    d = Pack16(d, _mm256_castsi256_si128(hi), mhi & 0xFFFF);
    d = Pack16(d, _mm256_extracti128_si256(lo, 1), mlo >> 16);
    d = Pack16(d, _mm256_extracti128_si256(hi, 1), mhi >> 16);
  }
  return d;
}

// For each 8 bytes of a window with no run of more than 8 differing bytes:
// index bit 0 whether the byte before them differs, bits 1-8 which of them
// do. The shuffle of [the 8 bytes | the commands] that writes them, the
// commands (length within the 8, offset from the differing byte before;
// from their start where none is among them: zMask marks that the offset
// since then is to be added at firstOff), how many bytes they take, the
// command of a span that reaches the last byte (lastOff), and what a span
// carried on from the 8 before adds to that one's length (leadPatch).
struct GroupEntry {
  uint8_t ctl[16];
  uint8_t cmd[8];
  uint8_t len, firstOff, zMask, lastOff, leadPatch, unused[3];
};
struct GroupTable {
  GroupEntry e[512];
  constexpr GroupTable() : e{} {
    for (unsigned idx = 0; idx < 512; ++idx) {
      GroupEntry &g = e[idx];
      const unsigned carried = idx & 1, m = idx >> 1;
      for (unsigned k = 0; k < 16; ++k) g.ctl[k] = 0x80;
      unsigned o = 0, j = 0, runStart = 0, cmdAt = 0;
      int before = carried ? -1 : -100;  // the last differing byte; -100: none here
      bool open = false;                 // a span started here goes on
      for (unsigned k = 0; k < 8; ++k) {
        if (!(m >> k & 1)) continue;
        if (!(k ? (m >> (k - 1) & 1) : carried)) {
          cmdAt = o;
          g.ctl[o++] = (uint8_t)(8 + j);
          if (before == -100) {
            g.zMask = 0xFF;
            g.firstOff = (uint8_t)cmdAt;
            g.cmd[j] = (uint8_t)k;
          } else {
            g.cmd[j] = (uint8_t)(k - before - 1);
          }
          runStart = k;
          open = true;
          ++j;
        }
        g.ctl[o++] = (uint8_t)k;
        before = (int)k;
        if (open && !(k < 7 && (m >> (k + 1) & 1))) {
          g.cmd[j - 1] = (uint8_t)(g.cmd[j - 1] + (k - runStart) * 32);
          if (k == 7) g.lastOff = (uint8_t)cmdAt;
          open = false;
        }
      }
      g.len = (uint8_t)o;
      unsigned lead = 0;
      while (carried && lead < 8 && (m >> lead & 1)) ++lead;
      g.leadPatch = (uint8_t)(lead * 32);
    }
  }
};
constexpr GroupTable kGroups;

// Each place's number, 0-31.
inline __m256i Places() {
  return _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                          26, 27, 28, 29, 30, 31);
}

// Each place's distance to the nearest place at or after it whose bit of m
// is set (garbage where none is).
inline void ToNext(uint64_t m, const __m256i &idx0, const __m256i &idx1, __m256i &n0, __m256i &n1) {
  // Places kept inverted, so that the largest is the nearest.
  n0 = _mm256_andnot_si256(idx0, Expand32((uint32_t)m));
  n1 = _mm256_andnot_si256(idx1, Expand32((uint32_t)(m >> 32)));
  Scan<true>(n0, n1);
  const __m256i ones = _mm256_set1_epi8(-1);
  n0 = _mm256_sub_epi8(_mm256_xor_si256(n0, ones), idx0);
  n1 = _mm256_sub_epi8(_mm256_xor_si256(n1, ones), idx1);
}

struct Avx2 {
  static constexpr bool kSpans = true;

  // The commands and bytes of the spans starting at `starts` in the 64
  // bytes at r, each offset below 31 from the differing byte before it
  // (diff); lasts: each span's last byte; emit: the bytes of those spans.
  // A command goes before each span's first byte: the window's bytes and
  // commands interleaved, then packed by a mask of what is sent. Writes up
  // to 16 bytes past the end it returns.
  static uint8_t *Spans(uint8_t *d, const uint8_t *r, uint64_t diff, uint64_t starts, uint64_t lasts,
                        uint64_t emit) {
    uint64_t nine = emit & (emit << 1);
    nine &= nine << 2;
    nine &= nine << 4;
    return nine & (emit << 8) ? ByPlace(d, r, diff, starts, lasts, emit) : ByGroup(d, r, diff, emit);
  }

  // Spans of at most 8 bytes, which then start where runs do: 8 bytes at a
  // time from the table. The first offset of each 8 is patched with the
  // bytes since the last differing one before them, the last span's length
  // with the bytes it takes of the next 8.
  static uint8_t *ByGroup(uint8_t *d, const uint8_t *r, uint64_t diff, uint64_t own) {
    const uint64_t taken = diff & ~own;  // the bytes the window before sent
    uint8_t *last = d;
    for (unsigned g = 0; g < 8; ++g) {
      const unsigned ix = g ? (unsigned)(own >> (8 * g - 1)) & 0x1FF : (unsigned)(own << 1) & 0x1FE;
      const GroupEntry &e = kGroups.e[ix];
      __m128i src = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r + 8 * g));
      src = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(src), reinterpret_cast<const double *>(e.cmd)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                       _mm_shuffle_epi8(src, _mm_loadu_si128(reinterpret_cast<const __m128i *>(e.ctl))));
      // One past the last differing byte before these 8 (0 for none; all
      // below place 56, so the shift loses nothing).
      const unsigned since = 63 - (unsigned)__builtin_clzll((_bzhi_u64(diff, 8 * g) | taken) << 1 | 1);
      d[e.firstOff] = (uint8_t)(d[e.firstOff] + ((8 * g - since) & e.zMask));
      *last = (uint8_t)(*last + e.leadPatch);
      last = d + e.lastOff;
      d += e.len;
    }
    return d;
  }

  // Any spans: every place's command from scans over the window.
  static uint8_t *ByPlace(uint8_t *d, const uint8_t *r, uint64_t diff, uint64_t starts, uint64_t lasts,
                          uint64_t emit) {
    const __m256i idx0 = Places(), idx1 = _mm256_add_epi8(idx0, _mm256_set1_epi8(32));
    // One past the differing byte before each place: the offset is the
    // place less that.
    const uint64_t after = diff << 1;
    __m256i p0 = _mm256_and_si256(Expand32((uint32_t)after), idx0);
    __m256i p1 = _mm256_and_si256(Expand32((uint32_t)(after >> 32)), idx1);
    Scan<false>(p0, p1);
    // The span's length less one: the distance to its last byte.
    __m256i n0, n1;
    ToNext(lasts, idx0, idx1, n0, n1);
    const __m256i top = _mm256_set1_epi8((char)0xE0);
    const __m256i c0 = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(n0, 5), top), _mm256_sub_epi8(idx0, p0));
    const __m256i c1 = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(n1, 5), top), _mm256_sub_epi8(idx1, p1));
    return Pack64(d, r, c0, c1, starts, emit);
  }

  static uint64_t Eq64(const uint8_t *a, const uint8_t *b) {
    const __m256i *pa = reinterpret_cast<const __m256i *>(a), *pb = reinterpret_cast<const __m256i *>(b);
    uint32_t lo = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb)));
    uint32_t hi =
        (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1)));
    return uint64_t(lo) | uint64_t(hi) << 32;
  }
  static uint64_t EqByte64(const uint8_t *a, uint8_t v) {
    const __m256i *pa = reinterpret_cast<const __m256i *>(a);
    const __m256i all = _mm256_set1_epi8((char)v);
    uint32_t lo = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa), all));
    uint32_t hi = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(pa + 1), all));
    return uint64_t(lo) | uint64_t(hi) << 32;
  }
};

using Code = recomp_scan::Coder<Avx2>;

// Where each byte of three 16-byte blocks (16 pixels) comes from when the
// first and third byte of every pixel change places: from its own block, the
// one before or the one after (0x80: from none of them).
struct SwapMasks {
  uint8_t from[3][3][16];  // [block][0 before, 1 own, 2 after][byte]
  constexpr SwapMasks() : from{} {
    for (unsigned j = 0; j < 3; ++j)
      for (unsigned k = 0; k < 3; ++k)
        for (unsigned b = 0; b < 16; ++b) {
          const unsigned i = 16 * j + b, src = i % 3 == 0 ? i + 2 : i % 3 == 2 ? i - 2 : i;
          from[j][k][b] = src / 16 + 1 == j + k ? (uint8_t)(src % 16) : 0x80;
        }
  }
};
constexpr SwapMasks kSwap;

inline __m128i Mask(unsigned j, unsigned k) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(kSwap.from[j][k]));
}

}  // namespace

// Plain types: this file includes no project header (see recomp_scan.h);
// they are the declarations of recomp_code.h.
uint32_t RecompCode_RleAvx2(uint8_t *dst, size_t dstCap, const uint8_t *src, uint32_t count);
uint32_t RecompCode_DeltaAvx2(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed,
                              uint32_t rowBytes);
uint32_t RecompCode_RleBoundAvx2(const uint8_t *src, uint32_t count, uint8_t *copyTo);
size_t RecompCode_SwapAvx2(uint8_t *p, size_t pixels);
uint32_t RecompCode_DeltaBoundAvx2(const uint8_t *row, const uint8_t *seed, uint32_t rowBytes, uint8_t *copyTo);

uint32_t RecompCode_RleAvx2(uint8_t *dst, size_t dstCap, const uint8_t *src, uint32_t count) {
  return Code::Rle(dst, dstCap, src, count);
}

uint32_t RecompCode_DeltaAvx2(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed,
                              uint32_t rowBytes) {
  return Code::Delta(dst, dstCap, row, seed, rowBytes);
}

uint32_t RecompCode_RleBoundAvx2(const uint8_t *src, uint32_t count, uint8_t *copyTo) {
  return Code::RleBound(src, count, copyTo);
}

uint32_t RecompCode_DeltaBoundAvx2(const uint8_t *row, const uint8_t *seed, uint32_t rowBytes, uint8_t *copyTo) {
  return Code::DeltaBound(row, seed, rowBytes, copyTo);
}

// 16 pixels at a time; returns how many it did (the rest is the caller's).
size_t RecompCode_SwapAvx2(uint8_t *p, size_t pixels) {
  const __m128i s00 = Mask(0, 1), s02 = Mask(0, 2), s10 = Mask(1, 0), s11 = Mask(1, 1), s12 = Mask(1, 2),
                s20 = Mask(2, 0), s21 = Mask(2, 1);
  size_t done = 0;
  for (; done + 16 <= pixels; done += 16, p += 48) {
    __m128i *v = reinterpret_cast<__m128i *>(p);
    const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2);
    _mm_storeu_si128(v, _mm_or_si128(_mm_shuffle_epi8(a, s00), _mm_shuffle_epi8(b, s02)));
    _mm_storeu_si128(v + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, s10), _mm_shuffle_epi8(b, s11)),
                                         _mm_shuffle_epi8(c, s12)));
    _mm_storeu_si128(v + 2, _mm_or_si128(_mm_shuffle_epi8(b, s20), _mm_shuffle_epi8(c, s21)));
  }
  return done;
}
