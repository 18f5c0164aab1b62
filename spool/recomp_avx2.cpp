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

// For each 8 bytes of a row: index k (0-7), how many of their first bytes
// go on with a span begun in the 8 before, and which of them differ (m).
// ctl: the shuffle of [the 8 bytes | the commands] that writes them; its
// byte 15 (never an output: 10 at most) is 0x80 + how many bytes that is.
// cmd: each span's command with its length within the 8 and its offset
// from the differing byte before it, or from their start where none is
// among them. Each command has a fixed slot, so that what comes from
// outside the 8 is added to every group alike: the first span's (slot 0)
// offset takes the bytes since the last differing byte before them, the
// last one's (slot 7) length takes the bytes it goes on with into the next
// 8; a lone span (slot 6) takes both. Where neither applies they add 0: a
// first span that goes on from before has no bytes since, and a last span
// that stops short of the last byte has none in the next 8.
struct SpanEntry {
  uint8_t ctl[16];
  uint8_t zero[8];  // read with cmd as [0 | cmd], added to [bytes | what comes from outside]
  uint8_t cmd[8];
};
static_assert(sizeof(SpanEntry) == 32, "one entry a half cache line");
struct SpanTable {
  SpanEntry e[8][256];
  SpanTable() : e{} {
    for (unsigned k = 0; k < 8; ++k)
      for (unsigned m = 0; m < 256; ++m) {
        SpanEntry &g = e[k][m];
        for (unsigned b = 0; b < 16; ++b) g.ctl[b] = 0x80;
        if (k > (unsigned)__builtin_ctz(~m)) continue;  // never asked: those bytes do not all differ
        unsigned spans = 0;
        for (unsigned b = k; b < 8; ++b)
          if (m >> b & 1 && (b == k || !(m >> (b - 1) & 1))) ++spans;
        unsigned o = 0, j = 0, slot = 0;
        int before = -1;  // the last differing byte here
        for (unsigned b = 0; b < 8; ++b) {
          if (!(m >> b & 1)) continue;
          if (b >= k && (b == k || !(m >> (b - 1) & 1))) {
            slot = spans == 1 ? 6 : j == 0 ? 0 : j + 1 == spans ? 7 : j;
            ++j;
            g.ctl[o++] = (uint8_t)(8 + slot);
            g.cmd[slot] = (uint8_t)(before < 0 ? b : b - (unsigned)before - 1);
          } else if (b >= k) {
            g.cmd[slot] = (uint8_t)(g.cmd[slot] + 32);
          }
          g.ctl[o++] = (uint8_t)b;
          before = (int)b;
        }
        g.ctl[15] = (uint8_t)(0x80 + o);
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

inline __m128i Bytes16(const uint8_t (&b)[16]) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)); }

// Trailing zeros of each byte (8 for none), and the highest set bit plus
// one (0 for none), by halves of the byte.
constexpr uint8_t kTzLo[16] = {8, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
constexpr uint8_t kTzHi[16] = {8, 4, 5, 4, 6, 4, 5, 4, 7, 4, 5, 4, 6, 4, 5, 4};
constexpr uint8_t kTopLo[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr uint8_t kTopHi[16] = {0, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8};
// 8 x the group + 63: a place before the window, biased to stay above 0.
constexpr uint8_t kGroupEnd[16] = {63, 71, 79, 87, 95, 103, 111, 119, 0, 0, 0, 0, 0, 0, 0, 0};
// Where each group's outside share goes in [since x 8 | next x 8]: since
// into slots 0 and 6, the next group's bytes into 6 and 7.
struct OutsideShuffles {
  uint8_t since[2][32], next[2][32];
  constexpr OutsideShuffles() : since{}, next{} {
    for (unsigned h = 0; h < 2; ++h)
      for (unsigned b = 0; b < 32; ++b) {
        const unsigned g = 4 * h + b / 8, slot = b % 8;
        since[h][b] = slot == 0 || slot == 6 ? (uint8_t)g : 0x80;
        next[h][b] = slot == 6 || slot == 7 ? (uint8_t)(8 + g) : 0x80;
      }
  }
};
constexpr OutsideShuffles kOutside;

inline __m256i Bytes32(const uint8_t (&b)[32]) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b)); }

// One group from its entry: [bytes | outside] + [0 | commands], shuffled.
inline uint8_t *OneGroup(uint8_t *d, const uint8_t *entry, __m128i bytesOutside) {
  const __m128i v = _mm_add_epi8(bytesOutside, _mm_loadu_si128(reinterpret_cast<const __m128i *>(entry + 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                   _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(entry))));
  return d + entry[15] - 0x80;
}

// The 8 groups of a window from the table, where the destination has room
// for their fixed stores; null, with nothing written, where a group's
// first span may be 24 bytes or more from the differing byte before it
// (an offset of 31 or more takes more bytes). cur:
// the window's differing bytes; brk: where a span starts or a byte does
// not differ; since: the bytes from the last differing one before the
// window to its start; tail: those the window's last span takes of the
// next. Everything each group needs from outside its 8 bytes (where the
// span before stops, the bytes since a differing one, how far its last
// span goes on) is worked out for all 8 at once, byte by byte.
inline uint8_t *ByGroups(uint8_t *d, const uint8_t *src, uint64_t cur, uint64_t brk, uint64_t since,
                         unsigned tail, const uint8_t *base) {
  const __m128i nib = _mm_set1_epi8(0x0F);
  // k of each group and of the next window's first (tail): the trailing
  // zeros of brk's bytes, one past them the bit tail sets.
  const __m128i b = _mm_set_epi64x((long long)(1ull << tail), (long long)brk);
  const __m128i k = _mm_min_epu8(_mm_shuffle_epi8(Bytes16(kTzLo), _mm_and_si128(b, nib)),
                                 _mm_shuffle_epi8(Bytes16(kTzHi), _mm_and_si128(_mm_srli_epi16(b, 4), nib)));
  const __m128i dbytes = _mm_cvtsi64_si128((long long)cur);
  // Each group's entry, in bytes from the table's start: 16 bits a group.
  alignas(16) uint16_t at[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(at), _mm_slli_epi16(_mm_unpacklo_epi8(dbytes, k), 5));
  const __m128i next32 = _mm_slli_epi16(_mm_srli_si128(k, 1), 5);
  // The last differing byte before each group: each group's own last one
  // (biased by 64, 0 for none), the most of those before it.
  const __m128i top = _mm_max_epu8(_mm_shuffle_epi8(Bytes16(kTopLo), _mm_and_si128(dbytes, nib)),
                                   _mm_shuffle_epi8(Bytes16(kTopHi), _mm_and_si128(_mm_srli_epi16(dbytes, 4), nib)));
  const __m128i ends = Bytes16(kGroupEnd);
  const __m128i own = _mm_andnot_si128(_mm_cmpeq_epi8(top, _mm_setzero_si128()), _mm_add_epi8(top, ends));
  __m128i q = _mm_or_si128(_mm_slli_si128(own, 1), _mm_cvtsi32_si128(int(63 - (since < 63 ? since : 63))));
  q = _mm_max_epu8(q, _mm_slli_epi64(q, 8));
  q = _mm_max_epu8(q, _mm_slli_epi64(q, 16));
  q = _mm_max_epu8(q, _mm_slli_epi64(q, 32));
  const __m128i sinceBytes = _mm_sub_epi8(ends, q);
  // Within a group spans are less than 8 apart: only a first span can be
  // far, its offset below its place in the group (8) and the bytes since.
  if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(dbytes, _mm_setzero_si128()),
                                         _mm_cmpgt_epi8(sinceBytes, _mm_set1_epi8(23)))) &
      0xFF)
    return nullptr;
  const __m256i w = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(sinceBytes, next32));
  const __m256i outLo = _mm256_add_epi8(_mm256_shuffle_epi8(w, Bytes32(kOutside.since[0])),
                                        _mm256_shuffle_epi8(w, Bytes32(kOutside.next[0])));
  const __m256i outHi = _mm256_add_epi8(_mm256_shuffle_epi8(w, Bytes32(kOutside.since[1])),
                                        _mm256_shuffle_epi8(w, Bytes32(kOutside.next[1])));
  uint8_t *const next = d + __builtin_popcountll(cur) + __builtin_popcountll(brk & cur);
  const __m256i rowLo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src));
  const __m256i rowHi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 32));
  const __m256i g02 = _mm256_unpacklo_epi64(rowLo, outLo), g13 = _mm256_unpackhi_epi64(rowLo, outLo);
  const __m256i g46 = _mm256_unpacklo_epi64(rowHi, outHi), g57 = _mm256_unpackhi_epi64(rowHi, outHi);
  d = OneGroup(d, base + at[0], _mm256_castsi256_si128(g02));
  d = OneGroup(d, base + at[1], _mm256_castsi256_si128(g13));
  d = OneGroup(d, base + at[2], _mm256_extracti128_si256(g02, 1));
  d = OneGroup(d, base + at[3], _mm256_extracti128_si256(g13, 1));
  d = OneGroup(d, base + at[4], _mm256_castsi256_si128(g46));
  d = OneGroup(d, base + at[5], _mm256_castsi256_si128(g57));
  d = OneGroup(d, base + at[6], _mm256_extracti128_si256(g46, 1));
  d = OneGroup(d, base + at[7], _mm256_extracti128_si256(g57, 1));
  // Every differing byte and a command a span: the next window's place
  // without waiting on the table.
  return next;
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
  // The window's differing bytes, the next one's, and the window's span
  // starts: each window's are worked out while the one before is coded.
  uint64_t cur = rowBytes ? Code::WindowDiff(row, seed, 0, rowBytes) : 0;
  uint64_t diff = rowBytes > 64 ? Code::WindowDiff(row, seed, 64, rowBytes) : 0;
  uint64_t own = cur, starts = Code::SpanStarts(cur);
  alignas(32) uint8_t last[64];
  const uint8_t *const table = &Spans().e[0][0].ctl[0];
  for (uint32_t i = 0; i < rowBytes; i += 64) {
    const uint64_t after = rowBytes - i > 128 ? Code::WindowDiff(row, seed, i + 128, rowBytes) : 0;
    if (!cur) {  // then nothing was carried into it either
      // An office page's row is mostly the row above again: equal windows
      // go 128 bytes a step, with no mask.
      uint64_t next = diff, second = after;
      if (!diff) {
        uint32_t j = i + 128;
        while ((uint64_t)j + 128 <= rowBytes && AllEqual128(row + j, seed + j)) j += 128;
        if (j > i + 128) {
          i = j - 64;  // the loop's step makes it j
          next = j < rowBytes ? Code::WindowDiff(row, seed, j, rowBytes) : 0;
          second = rowBytes - j > 64 ? Code::WindowDiff(row, seed, j + 64, rowBytes) : 0;
        }
      }
      cur = own = next;
      diff = second;
      starts = Code::SpanStarts(own);
      continue;
    }
    // Where the last byte differs, its span takes what it still can of
    // the next window's first differing bytes (no branch: a photo's last
    // bytes differ or not at random). Spans start 8 apart from their run's
    // start, and 64 is a multiple of 8: the last span has room for as many
    // bytes as its run starts after a multiple of 8, or, where the run came
    // from before the window, as many as the span before took of it. Not
    // from the span starts: the next window waits on this one's room only.
    const unsigned room = ~cur ? (64 - (unsigned)__builtin_clzll(~cur)) & 7 : covered;
    const unsigned more = (unsigned)_tzcnt_u64(~diff);
    const unsigned tail = (more < room ? more : room) & (0u - (unsigned)(cur >> 63));
    const uint64_t nextOwn = diff & ~((uint64_t(1) << tail) - 1);
    const uint64_t nextStarts = Code::SpanStarts(nextOwn);
    // By groups where there are many spans (or spans and many differing
    // bytes) and the destination has room, unless a span is far from the
    // differing byte before it.
    const int spans = __builtin_popcountll(starts);
    uint8_t *byGroups = nullptr;
    if ((spans >= kFewSpans || (spans >= 4 && __builtin_popcountll(own) >= 48)) && end - d >= 8 * 16) {
      const uint8_t *src = row + i;
      if (rowBytes - i < 64) {
        memset(last, 0, sizeof last);
        memcpy(last, src, rowBytes - i);
        src = last;
      }
      byGroups = ByGroups(d, src, cur, starts | ~cur, i - done, tail, table);
    }
    if (byGroups) {
      d = byGroups;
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
    cur = diff;
    diff = after;
    own = nextOwn;
    starts = nextStarts;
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
// before they are written, so 33 pixels must be left. Where every pixel
// of the 32 has equal outer bytes (white or gray paper) nothing changes
// and nothing is written: the image's lines stay clean in the cache.
size_t RecompCode_SwapAvx2(uint8_t *p, size_t pixels) {
  const __m256i f0 = Mask(kSwap.first[0]), f1 = Mask(kSwap.first[1]), f2 = Mask(kSwap.first[2]);
  const __m256i t0 = Mask(kSwap.third[0]), t1 = Mask(kSwap.third[1]), t2 = Mask(kSwap.third[2]);
  __m256i before = _mm256_setzero_si256();  // never taken for the first pixel
  size_t done = 0;
  const auto one = [&before](uint8_t *q, __m256i own, __m256i on, __m256i first, __m256i third) {
    const __m256i back = _mm256_alignr_epi8(own, _mm256_permute2x128_si256(before, own, 0x21), 14);
    before = own;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(q),
                        _mm256_blendv_epi8(_mm256_blendv_epi8(own, on, first), back, third));
  };
  const auto at = [](const uint8_t *q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q)); };
  // After a block with pixels to swap the next few are swapped unlooked
  // at: a photo's blocks all have some, and the look would cost it a
  // third of the swap.
  unsigned unlooked = 0;
  for (; done + 33 <= pixels; done += 32, p += 96) {
    const __m256i own0 = at(p), own1 = at(p + 32), own2 = at(p + 64);
    const __m256i on0 = at(p + 2), on1 = at(p + 34), on2 = at(p + 66);
    if (unlooked) {
      --unlooked;
    } else {
      // A first byte that differs from the third of its pixel.
      const __m256i differ = _mm256_or_si256(
          _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi8(own0, on0), f0),
                          _mm256_andnot_si256(_mm256_cmpeq_epi8(own1, on1), f1)),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(own2, on2), f2));
      if (_mm256_testz_si256(differ, differ)) {
        before = own2;
        continue;
      }
      unlooked = 3;
    }
    one(p, own0, on0, f0, t0);
    one(p + 32, own1, on1, f1, t1);
    one(p + 64, own2, on2, f2, t2);
  }
  return done;
}
