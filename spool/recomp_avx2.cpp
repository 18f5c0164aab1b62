// The coders built for AVX2 with BMI1 and BMI2 (this file alone is compiled
// for them).
#include <immintrin.h>

#include "spool/recomp_scan.h"

namespace {

struct Avx2 {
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

// The 128 bytes at a and b are equal.
inline bool AllEqual128(const uint8_t *a, const uint8_t *b) {
  const __m256i *pa = reinterpret_cast<const __m256i *>(a), *pb = reinterpret_cast<const __m256i *>(b);
  const __m256i x0 = _mm256_xor_si256(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb));
  const __m256i x1 = _mm256_xor_si256(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1));
  const __m256i x2 = _mm256_xor_si256(_mm256_loadu_si256(pa + 2), _mm256_loadu_si256(pb + 2));
  const __m256i x3 = _mm256_xor_si256(_mm256_loadu_si256(pa + 3), _mm256_loadu_si256(pb + 3));
  const __m256i any = _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_or_si256(x2, x3));
  return _mm256_testz_si256(any, any) != 0;
}

// For each 8 bytes of a row: index k (0-8), how many of their first bytes
// go on with a span begun in the 8 before, and which of them differ (m).
// The shuffle of [the 8 bytes | the commands] that writes them, the
// commands (each span's length within the 8 and its offset from the
// differing byte before it; the first one's offset from their start where
// no differing byte is among them before it: zMask, the bytes since then
// are to be added), how many bytes that takes and which command's span
// reaches the last byte (the bytes it takes of the next 8 are added to its
// length) and how many bytes follow the last that differs. A span begun here ends within the 8, so spans start at k
// and where a run starts after it.
struct SpanEntry {
  uint8_t ctl[16];
  uint8_t cmd[8];
  uint32_t zMask;
  uint8_t len;
  uint8_t leadShift;  // 5 + 8 x the place among the commands of the one reaching the last byte
  uint8_t anyDiff;    // any of the 8 differs
  uint8_t after;      // bytes after the last that differs
};
static_assert(sizeof(SpanEntry) == 32, "one entry a half cache line");
struct SpanTable {
  SpanEntry e[9][256];
  SpanTable() : e{} {
    for (unsigned k = 0; k <= 8; ++k)
      for (unsigned m = 0; m < 256; ++m) {
        SpanEntry &g = e[k][m];
        for (unsigned b = 0; b < 16; ++b) g.ctl[b] = 0x80;
        if (k > (unsigned)__builtin_ctz(~m)) continue;  // never asked: those bytes do not all differ
        unsigned o = 0, j = 0, cur = 0;
        int before = -1;  // the last differing byte here
        for (unsigned b = 0; b < 8; ++b) {
          if (!(m >> b & 1)) continue;
          if (b >= k && (b == k || !(m >> (b - 1) & 1))) {
            cur = j++;
            g.ctl[o++] = (uint8_t)(8 + cur);
            g.cmd[cur] = (uint8_t)(before < 0 ? b : b - (unsigned)before - 1);
            if (before < 0 && !k) g.zMask = 0xFFFFFFFFu;
          } else if (b >= k) {
            g.cmd[cur] = (uint8_t)(g.cmd[cur] + 32);
          }
          g.ctl[o++] = (uint8_t)b;
          before = (int)b;
        }
        g.len = (uint8_t)o;
        g.leadShift = (uint8_t)(5 + (m >> 7 ? 8 * cur : 0));
        g.anyDiff = m ? 1 : 0;
        g.after = (uint8_t)(m ? 7 - (31 - __builtin_clz(m)) : 0);
      }
  }
};

// Windows with fewer spans than this write them one at a time unless most
// of their bytes differ (a photo's): an office page's scattered windows
// would find the table out of cache.
constexpr int kFewSpans = 12;

const SpanTable &Spans() {
  static const SpanTable t;
  return t;
}

// The 8 groups of a window from the table, where every command's offset
// is below 31 and the destination has room for their fixed stores. since:
// the bytes from the last differing one before the window to its start;
// k: the bytes the span before takes of the first group; tail: those the
// window's last span takes of the next.
inline uint8_t *ByGroups(uint8_t *d, const uint8_t *src, uint64_t cur, uint64_t brk, uint64_t since, unsigned k,
                         unsigned tail) {
  const SpanEntry *const base = &Spans().e[0][0];
#pragma GCC unroll 8
  for (unsigned g = 0; g < 8; ++g) {
    const unsigned kn = g < 7 ? (unsigned)_tzcnt_u64(brk >> (8 * g + 8)) : tail;
    const SpanEntry &e = base[k << 8 | ((unsigned)(cur >> (8 * g)) & 0xFF)];
    uint64_t cmd;
    memcpy(&cmd, e.cmd, 8);
    cmd += ((uint64_t)kn << e.leadShift) + (since & e.zMask);
    const __m128i v = _mm_set_epi64x((long long)cmd, (long long)recomp_scan::Load64(src + 8 * g));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                     _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(e.ctl))));
    d += e.len;
    // No branch: a photo's groups differ or not at random.
    since = ((since + 8) & ((uint64_t)e.anyDiff - 1)) + e.after;
    k = kn;
  }
  return d;
}

// Delta row: each window of 64 bytes gives the differing bytes and where
// spans start (at a run's start and 8 bytes on while it lasts), and from
// them each group's index and the bytes its last span takes of the next.
// A window with many spans close together (a gradient's, a photo's) goes
// by groups from the table, with no branch on the data; one with few (an
// office page's), or with a span far from the one before, or near the
// destination's end, writes them one at a time. The row's last window,
// shorter than 64, is read from a copy.
uint32_t DeltaByGroups(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed, uint32_t rowBytes) {
  if (!dst || dstCap < 2) return 0;
  uint8_t *d = dst + 2, *const end = dst + dstCap;
  uint64_t done = 0;     // one past the last differing byte of the windows before
  unsigned covered = 0;  // bytes at the window's start the span before takes
  uint64_t diff = rowBytes ? Code::WindowDiff(row, seed, 0, rowBytes) : 0;
  alignas(32) uint8_t last[64];
  for (uint32_t i = 0; i < rowBytes; i += 64) {
    const uint64_t cur = diff;
    diff = rowBytes - i > 64 ? Code::WindowDiff(row, seed, i + 64, rowBytes) : 0;
    if (!cur) {  // then nothing was carried into it either
      // An office page's row is mostly the row above again: equal windows
      // go 128 bytes a step, with no mask.
      if (!diff) {
        uint32_t j = i + 128;
        while ((uint64_t)j + 128 <= rowBytes && AllEqual128(row + j, seed + j)) j += 128;
        if (j > i + 128) {
          i = j - 64;  // the loop's step makes it j
          diff = j < rowBytes ? Code::WindowDiff(row, seed, j, rowBytes) : 0;
        }
      }
      continue;
    }
    const uint64_t own = cur & ~((uint64_t(1) << covered) - 1);
    const uint64_t starts = Code::SpanStarts(own);
    // Where the last byte differs, its span takes what it still can of
    // the next window's first differing bytes (no branch: a photo's last
    // bytes differ or not at random).
    const unsigned room = (63 - (unsigned)__builtin_clzll(starts | 1)) - 56;  // 8 less the last span's length
    const unsigned more = (unsigned)_tzcnt_u64(~diff);
    const unsigned tail = (more < room ? more : room) & (0u - (unsigned)(cur >> 63));
    // By groups where there are many spans (or spans and many differing
    // bytes), the destination has room, and
    // no span is far enough from the differing byte before it to need a
    // longer offset (31 bytes or more; the first one's distance counts
    // from the windows before).
    const int spans = __builtin_popcountll(starts);
    bool groups = (spans >= kFewSpans || (spans >= 4 && __builtin_popcountll(own) >= 48)) && end - d >= 8 * 16;
    if (groups) {
      const uint64_t first = own & (0 - own);
      const uint64_t near = first & (0 - (uint64_t)((covered == 0) & (i + _tzcnt_u64(own) - done < 31)));
      groups = !(own & ~(own << 1) & ~(Code::Within31(cur) | near));
    }
    if (groups) {
      const uint8_t *src = row + i;
      if (rowBytes - i < 64) {
        memset(last, 0, sizeof last);
        memcpy(last, src, rowBytes - i);
        src = last;
      }
      // Where a span from the 8 before stops.
      d = ByGroups(d, src, cur, starts | ~cur, i - done, covered, tail);
    } else {
      // The bytes the span before takes come first, as in the groups; so
      // the last span here sends only its bytes of this window. Each
      // span's last byte: before a byte that does not differ, or before
      // the next span's start. The commands are written with fixed copies
      // where the offset is short and the row and the destination have
      // room.
      uint64_t st = starts, la = (own & ~(own >> 1)) | ((starts >> 1) & own);
      uint64_t prev = done;
      if (covered) {
        if ((size_t)(end - d) < covered) return 0;
        memcpy(d, row + i, covered);
        d += covered;
        prev = i + covered;
      }
      while (st) {
        const unsigned t = (unsigned)_tzcnt_u64(st), e = (unsigned)_tzcnt_u64(la);
        st &= st - 1;
        la &= la - 1;
        const uint64_t j = i + t, span = e - t + 1 + (st ? 0 : tail), skipped = j - prev;
        const unsigned next = st ? 0 : tail;  // bytes the next window sends
        if (skipped < 31 + 255 && j + 8 <= rowBytes && end - d >= 10) {
          const unsigned ext = skipped >= 31;
          d[0] = (uint8_t)((span - 1) * 32 + (ext ? 31 : skipped));
          d[1] = (uint8_t)(skipped - 31);
          memcpy(d + 1 + ext, row + j, 8);  // the surplus lies where the next command goes
          d += 1 + ext + span - next;
        } else {
          const size_t n = Code::LongCommand(d, (size_t)(end - d), row + j, (uint32_t)skipped, (uint32_t)span);
          if (!n) return 0;
          d += n - next;
        }
        prev = j + span;
      }
    }
    covered = tail;
    done = i + 64 - (unsigned)__builtin_clzll(cur);
  }
  const size_t cmd = (size_t)(d - dst) - 2;
  if (cmd > 0xFFFF) return 0;  // the count has two bytes
  dst[0] = (uint8_t)(cmd & 0xFF);
  dst[1] = (uint8_t)(cmd >> 8);
  return (uint32_t)(cmd + 2);
}

// The bytes of 96 (32 pixels, three vectors) that take the byte two on
// (the first of a pixel) or two back (the third), for the vector at 32 x j.
struct SwapMasks {
  uint8_t first[3][32], third[3][32];
  constexpr SwapMasks() : first{}, third{} {
    for (unsigned j = 0; j < 3; ++j)
      for (unsigned b = 0; b < 32; ++b) {
        first[j][b] = (32 * j + b) % 3 == 0 ? 0x80 : 0;
        third[j][b] = (32 * j + b) % 3 == 2 ? 0x80 : 0;
      }
  }
};
constexpr SwapMasks kSwap;

inline __m256i Mask(const uint8_t (&m)[32]) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m)); }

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
  return DeltaByGroups(dst, dstCap, row, seed, rowBytes);
}

uint32_t RecompCode_RleBoundAvx2(const uint8_t *src, uint32_t count, uint8_t *copyTo) {
  return Code::RleBound(src, count, copyTo);
}

uint32_t RecompCode_DeltaBoundAvx2(const uint8_t *row, const uint8_t *seed, uint32_t rowBytes, uint8_t *copyTo) {
  return Code::DeltaBound(row, seed, rowBytes, copyTo);
}

// 32 pixels at a time; returns how many it did (the rest is the caller's).
// Each vector is its bytes, the bytes two on and the bytes two back,
// blended: no shuffle. The bytes two back come from the vector before as
// it was read (it is written over by then); those two on are read ahead,
// before they are written, so 33 pixels must be left.
size_t RecompCode_SwapAvx2(uint8_t *p, size_t pixels) {
  const __m256i f0 = Mask(kSwap.first[0]), f1 = Mask(kSwap.first[1]), f2 = Mask(kSwap.first[2]);
  const __m256i t0 = Mask(kSwap.third[0]), t1 = Mask(kSwap.third[1]), t2 = Mask(kSwap.third[2]);
  __m256i before = _mm256_setzero_si256();  // never taken for the first pixel
  size_t done = 0;
  const auto one = [&before](uint8_t *q, __m256i first, __m256i third) {
    __m256i *v = reinterpret_cast<__m256i *>(q);
    const __m256i own = _mm256_loadu_si256(v);
    const __m256i on = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 2));
    const __m256i back = _mm256_alignr_epi8(own, _mm256_permute2x128_si256(before, own, 0x21), 14);
    before = own;
    _mm256_storeu_si256(v, _mm256_blendv_epi8(_mm256_blendv_epi8(own, on, first), back, third));
  };
  for (; done + 33 <= pixels; done += 32, p += 96) {
    one(p, f0, t0);
    one(p + 32, f1, t1);
    one(p + 64, f2, t2);
  }
  return done;
}
