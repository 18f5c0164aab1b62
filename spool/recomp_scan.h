// The run-length and delta-row coders over masks of 64 bytes, written once
// for every instruction set: a set supplies the 64-byte comparisons (V::Eq64,
// V::EqByte64: bit k set where byte k is equal), the coders do the rest with
// bit arithmetic, so that every set gives the same bytes. Included by one
// file per set, each built for its set; everything here stays local to the
// file that includes it, so nothing built for a newer processor leaks into
// code that runs on older ones. Only C headers: an inline C++ function
// included here would be built for this file's set and could be the copy
// the linker keeps for the whole program.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {
namespace recomp_scan {

inline unsigned Ctz64(uint64_t v) { return v ? (unsigned)__builtin_ctzll(v) : 64u; }

inline uint64_t Load64(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Bit k set where byte k of x is zero.
inline uint64_t ZeroBytes8(uint64_t x) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t lo7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t nonzero = ((x & lo7) + lo7) | x;
  uint64_t zero = (~nonzero & 0x8080808080808080ull) >> 7;
  return (zero * 0x0102040810204080ull) >> 56;
#else
  uint64_t m = 0;
  for (unsigned k = 0; k < 8; ++k) m |= uint64_t(((x >> (56 - 8 * k)) & 0xFF) == 0) << k;
  return m;
#endif
}

// No vector instructions: eight bytes at a time in a 64-bit word.
struct Portable {
  static uint64_t Eq64(const uint8_t *a, const uint8_t *b) {
    uint64_t m = 0;
    for (unsigned k = 0; k < 64; k += 8) m |= ZeroBytes8(Load64(a + k) ^ Load64(b + k)) << k;
    return m;
  }
  static uint64_t EqByte64(const uint8_t *a, uint8_t v) {
    const uint64_t all = 0x0101010101010101ull * v;
    uint64_t m = 0;
    for (unsigned k = 0; k < 64; k += 8) m |= ZeroBytes8(Load64(a + k) ^ all) << k;
    return m;
  }
};

template <class V>
struct Coder {
  // Bytes equal to s[i] from i on, at most max (max >= 1, i + max <= count).
  static uint32_t RunOf(const uint8_t *s, uint32_t i, uint32_t max, uint32_t count) {
    uint32_t n = 1;
    while (n < max && (uint64_t)i + n + 64 <= count) {
      uint64_t m = ~V::EqByte64(s + i + n, s[i]);
      if (m) {
        n += Ctz64(m);
        return n < max ? n : max;
      }
      n += 64;
    }
    if (n >= max) return max;
    while (n < max && s[i + n] == s[i]) ++n;
    return n;
  }

  // First j in [i, limit) with s[j] == s[j + 1], else limit; limit < count.
  static uint32_t FirstPair(const uint8_t *s, uint32_t i, uint32_t limit, uint32_t count) {
    uint32_t j = i;
    while (j < limit && (uint64_t)j + 65 <= count) {
      uint64_t m = V::Eq64(s + j, s + j + 1);
      if (m) {
        j += Ctz64(m);
        return j < limit ? j : limit;
      }
      j += 64;
    }
    if (j >= limit) return limit;
    for (; j < limit; ++j)
      if (s[j] == s[j + 1]) return j;
    return limit;
  }

  // PackBits: a run of 2 to 127 equal bytes is 1 - n and the byte; a stretch
  // of other bytes is n - 1 and the bytes, ending before the next equal pair
  // or after 127 bytes; a lone last byte joins the stretch, or follows a run
  // as a stretch of its own.
  static uint32_t Rle(uint8_t *dst, size_t dstCap, const uint8_t *src, uint32_t count) {
    if (!src || !count || !dst) return 0;
    if (count == 1) {
      if (dstCap < 2) return 0;
      dst[0] = 0x00;
      dst[1] = src[0];
      return 2;
    }
    size_t o = 0;
    uint32_t i = 0;
    while (i < count) {
      // Where 128 source bytes and 192 destination bytes are left: every
      // code of the next 64 bytes from one mask of equal pairs. A run is a
      // stretch of set pair bits and its last byte; a stretch of bytes
      // starts after a run where no pair does. The last code of the window
      // may go on past it: the next window starts there.
      if (count - i >= 128 && dstCap - o >= 192) {
        const uint64_t pairs = V::Eq64(src + i, src + i + 1);
        const uint64_t runStarts = pairs & ~(pairs << 1);
        const uint64_t runEnds = pairs & ~(pairs >> 1);  // a run's last pair
        uint64_t starts = runStarts | (((runEnds << 2) | 1) & ~pairs);
        uint64_t rest = starts & (starts - 1);
        if (rest) {
          const uint8_t *s = src + i;
          uint8_t *d = dst + o;
          do {
            const unsigned t = Ctz64(starts), len = Ctz64(rest) - t;
            const bool run = (runStarts >> t) & 1;
            d[0] = run ? (uint8_t)(1 - len) : (uint8_t)(len - 1);
            // A fixed copy whatever the length: the surplus lies where the
            // next code goes, inside the room checked above.
            memcpy(d + 1, s + t, 32);
            if (len > 31) memcpy(d + 33, s + t + 32, 32);
            d += run ? 2 : 1 + len;
            starts = rest;
            rest &= rest - 1;
          } while (rest);
          i += Ctz64(starts);
          o = (size_t)(d - dst);
          continue;
        }
      }
      if (i + 1 < count && src[i] == src[i + 1]) {
        uint32_t n = RunOf(src, i, count - i < 127 ? count - i : 127, count);
        if (dstCap - o < 2) return 0;
        dst[o++] = (uint8_t)(1 - (int)n);
        dst[o++] = src[i];
        i += n;
        if (count - i == 1) {
          if (dstCap - o < 2) return 0;
          dst[o++] = 0x00;
          dst[o++] = src[i++];
        }
      } else {
        uint32_t limit = count - 1 - i > 127 ? i + 127 : count - 1;
        uint32_t n = FirstPair(src, i, limit, count) - i;
        if (count - (i + n) == 1) ++n;
        if (dstCap - o < (size_t)n + 1) return 0;
        dst[o++] = (uint8_t)(n - 1);
        if (count - i >= 128 && dstCap - o >= 128)
          memcpy(dst + o, src + i, 128);  // fixed, as above
        else
          memcpy(dst + o, src + i, n);
        o += n;
        i += n;
      }
    }
    return (uint32_t)o;
  }

  // Consecutive differing bytes from index, at most 8.
  static uint32_t DiffRun(const uint8_t *seed, const uint8_t *row, uint32_t index, uint32_t rowBytes) {
    uint32_t n = 0;
    while (index + n < rowBytes && n < 8 && row[index + n] != seed[index + n]) ++n;
    return n;
  }

  // One command with a long offset, or one near the ends of the buffers.
  static size_t LongCommand(uint8_t *dst, size_t dstCap, const uint8_t *src, uint32_t offset, uint32_t count) {
    size_t need = 1 + count + (offset >= 31 ? (offset - 31) / 255 + 1 : 0);
    if (need > dstCap || count < 1 || count > 8) return 0;
    size_t o = 0;
    uint8_t head = (uint8_t)((count - 1) * 32);
    if (offset < 31) {
      dst[o++] = (uint8_t)(head + offset);
    } else {
      dst[o++] = (uint8_t)(head + 31);
      uint32_t rest = offset - 31;
      memset(dst + o, 255, rest / 255);
      o += rest / 255;
      dst[o++] = (uint8_t)(rest % 255);
    }
    memcpy(dst + o, src, count);
    return o + count;
  }

  // Delta row: the differing bytes in spans of at most 8, each behind a
  // command of its length and of the bytes skipped since the last span.
  // The spans of 64 bytes come from one mask of differing bytes: a span
  // starts where a run of them starts, and again 8 bytes on while the run
  // lasts; no test on a byte decides a branch.
  static uint32_t Delta(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed, uint32_t rowBytes) {
    if (!dst || dstCap < 2) return 0;
    size_t o = 2;
    uint32_t done = 0;  // end of the last span: skipped bytes count from here
    for (uint32_t i = 0; i < rowBytes;) {
      const uint32_t w = rowBytes - i < 64 ? rowBytes - i : 64;
      uint64_t diff;
      if (w == 64)
        diff = ~V::Eq64(row + i, seed + i);
      else if (rowBytes >= 64)  // the last bytes, read as the row's last 64
        diff = ~V::Eq64(row + rowBytes - 64, seed + rowBytes - 64) >> (64 - w);
      else {
        diff = 0;
        for (uint32_t k = 0; k < w; ++k) diff |= uint64_t(row[i + k] != seed[i + k]) << k;
      }
      if (!diff) {  // the common case of a page: the row above again
        i += w;
        continue;
      }
      uint64_t starts = diff & ~(diff << 1);
      uint64_t eight = diff & (diff << 1);
      eight &= eight << 2;
      eight &= eight << 4;  // bit p: bytes p - 7 to p differ
      const uint64_t more = eight & (diff << 8);  // and p - 8: a span from p - 8 ends at p - 1
      for (uint64_t next = (starts << 8) & more; next; next = (next << 8) & more) starts |= next;
      // A span's last byte: before a byte that does not differ, or before
      // the next span's start.
      uint64_t lasts = (diff & ~(diff >> 1)) | ((starts >> 1) & diff);
      // A span shorter than 8 at the window's end may go on past it: the
      // next window starts with it.
      uint32_t next = i + w;
      if (w == 64 && (diff >> 63) && next < rowBytes) {
        const unsigned t = 63 - (unsigned)__builtin_clzll(starts);
        if (t > 56) {
          starts &= ~(uint64_t(1) << t);
          lasts &= ~(uint64_t(1) << 63);
          next = i + t;
        }
      }
      // The first span's offset counts from the last window's; the others'
      // are below 64. Where the row and the destination have room for fixed
      // copies they go without a branch on the data: a long offset takes one
      // more byte, written whether needed or not.
      while (starts) {
        const unsigned t = Ctz64(starts), e = Ctz64(lasts);
        starts &= starts - 1;
        lasts &= lasts - 1;
        const uint32_t j = i + t, span = e - t + 1, skipped = j - done;
        if (skipped < 31 && j + 8 <= rowBytes && dstCap - o >= 9) {
          dst[o] = (uint8_t)((span - 1) * 32 + skipped);
          memcpy(dst + o + 1, row + j, 8);  // the surplus lies where the next command goes
          o += 1 + span;
        } else {
          size_t n = LongCommand(dst + o, dstCap - o, row + j, skipped, span);
          if (!n) return 0;
          o += n;
        }
        done = j + span;
        if (starts && (uint64_t)i + 72 <= rowBytes && dstCap - o >= 64 * 3) {
          const uint8_t *r = row + i;
          uint8_t *d = dst + o;
          unsigned prev = done - i;
          do {
            const unsigned t2 = Ctz64(starts), e2 = Ctz64(lasts);
            starts &= starts - 1;
            lasts &= lasts - 1;
            const unsigned gap = t2 - prev, ext = gap >= 31;
            d[0] = (uint8_t)((e2 - t2) * 32 + (ext ? 31 : gap));
            d[1] = (uint8_t)(gap - 31);
            memcpy(d + 1 + ext, r + t2, 8);
            d += 1 + ext + (e2 - t2 + 1);
            prev = e2 + 1;
          } while (starts);
          o = (size_t)(d - dst);
          done = i + prev;
        }
      }
      i = next;
    }
    const size_t cmd = o - 2;
    if (cmd > 0xFFFF) return 0;  // the count has two bytes
    dst[0] = (uint8_t)(cmd & 0xFF);
    dst[1] = (uint8_t)(cmd >> 8);
    return (uint32_t)o;
  }
};

}  // namespace recomp_scan
}  // namespace
