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

// As Ctz64, with no branch where the set counts 64 for none itself.
inline unsigned Tz64(uint64_t v) {
#ifdef __BMI__
  return (unsigned)__builtin_ia32_tzcnt_u64(v);
#else
  return Ctz64(v);
#endif
}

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

  // After a run of 127 at s (white paper): how many runs of 127 go on
  // with its byte, written to d; each is measured at once with no mask of
  // pairs. Where one falls short the windows take the rest. Apart, so that
  // the windows' other paths keep their registers.
  __attribute__((noinline)) static uint32_t FullRuns(uint8_t *d, size_t room, const uint8_t *s, uint32_t left) {
    const uint8_t b = s[0];
    uint32_t k = 127, runs = 0;
    while (left - k >= 127 && room >= 2 * (size_t)runs + 2 && !~(V::EqByte64(s + k, b) & V::EqByte64(s + k + 63, b))) {
      d[2 * runs] = 0x82;  // 1 - 127
      d[2 * runs + 1] = b;
      ++runs;
      k += 127;
    }
    return runs;
  }

  // From s, where a stretch of bytes starts: how many stretches of 127
  // with no equal pair go on from there, written to d, while the windows'
  // room is left behind them.
  __attribute__((noinline)) static uint32_t FullStretches(uint8_t *d, size_t room, const uint8_t *s, uint32_t left) {
    uint32_t k = 0, n = 0;
    while (left - k >= 256 && room - 128 * (size_t)n >= 640 &&
           !(V::Eq64(s + k, s + k + 1) | V::Eq64(s + k + 63, s + k + 64))) {
      d[128 * (size_t)n] = 126;  // 127 - 1
      memcpy(d + 128 * (size_t)n + 1, s + k, 128);
      ++n;
      k += 127;
    }
    return n;
  }

  // From p, where a code starts at a natural boundary (the row's start or
  // the end of a code shorter than 127), the codes in windows of 64 bytes
  // at fixed steps: no window's place waits on the codes of the one
  // before, so the windows' masks are taken ahead while codes are
  // written. A code starts where a run of equal pairs starts, and after a
  // run where no pair does; each start closes the code before it. Returns
  // the start of the code left open (a run past 127 bytes, or one near
  // the row's end or the destination's), for the caller; o is where its
  // code goes.
  static uint32_t Windows(uint8_t *dst, size_t dstCap, size_t &o, const uint8_t *src, uint32_t p, uint32_t count) {
    uint32_t open = p;
    bool run = src[p] == src[p + 1];
    uint32_t i = p + 1;
    // The pairs of the two places before the window: bit 1 the last.
    uint64_t carry = (uint64_t)(p && src[p - 1] == src[p]) | (uint64_t)run << 1;
    while ((uint64_t)i + 192 <= count && dstCap - o >= 512) {
      const uint64_t pairs = V::Eq64(src + i, src + i + 1);
      const uint64_t before = (pairs << 1) | (carry >> 1), before2 = (pairs << 2) | carry;
      uint64_t starts = ~before & (pairs | before2);
      carry = pairs >> 62;
      // The code open since before the window ends past 127 bytes: a run
      // goes to the caller (its last byte may join what follows), a
      // stretch sends its first 127 bytes and goes on after them. Once
      // done, the open code is at most 127 bytes old at each window.
      if ((uint64_t)i + Tz64(starts) - open > 127) {
        if (run) break;
        if (!starts) {
          // A long stretch (a gradient's): its further stretches of 127
          // at once, and the windows again from where they stop.
          const uint32_t more = FullStretches(dst + o, dstCap - o, src + open, count - open);
          if (more) {
            o += 128 * (size_t)more;
            open += 127 * more;
            run = src[open] == src[open + 1];
            carry = (uint64_t)(src[open - 1] == src[open]) | (uint64_t)run << 1;
            i = open + 1;
            continue;
          }
        }
        dst[o] = 126;
        memcpy(dst + o + 1, src + open, 128);  // fixed, as below
        o += 128;
        open += 127;
      }
      while (starts) {
        const unsigned t = Tz64(starts);
        starts &= starts - 1;
        const uint32_t len = i + t - open;
        uint8_t *d = dst + o;
        if (run) {
          d[0] = (uint8_t)(1 - len);
          d[1] = src[open];
          o += 2;
        } else {
          // A fixed copy whatever the length: the surplus lies where the
          // next code goes, inside the room checked above.
          d[0] = (uint8_t)(len - 1);
          memcpy(d + 1, src + open, 128);
          o += 1 + (size_t)len;
        }
        open = i + t;
        run = (pairs >> t) & 1;
      }
      i += 64;
    }
    return open;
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
    bool natural = true;  // a code starts at i that Windows may take from
    while (i < count) {
      if (natural && count - i >= 256 && dstCap - o >= 512) i = Windows(dst, dstCap, o, src, i, count);
      natural = false;
      // Where 128 source bytes and 192 destination bytes are left: every
      // code of the next 64 bytes from one mask of equal pairs. A run is a
      // stretch of set pair bits and its last byte; a stretch of bytes
      // starts after a run where no pair does. The last code of the window
      // may go on past it: the next window starts there.
      if (count - i >= 130 && dstCap - o >= 192) {
        const uint64_t pairs = V::Eq64(src + i, src + i + 1);
        const uint64_t runStarts = pairs & ~(pairs << 1);
        const uint64_t runEnds = pairs & ~(pairs >> 1);  // a run's last pair
        uint64_t starts = runStarts | (((runEnds << 2) | 1) & ~pairs);
        uint64_t rest = starts & (starts - 1);
        if (!rest) {
          // One code of 64 bytes or more: a run with every pair of the
          // window set, or a stretch with none. The next 64 pairs end it
          // (127 at most); 130 bytes left leave no lone last byte.
          const uint64_t more = V::Eq64(src + i + 64, src + i + 65);
          uint32_t n;
          if (pairs & 1) {
            unsigned c = Ctz64(~pairs);
            if (c == 64) c += Ctz64(~more);
            n = c + 1 < 127 ? c + 1 : 127;
            dst[o] = (uint8_t)(1 - (int)n);
            dst[o + 1] = src[i];
            o += 2;
            if (__builtin_expect(n == 127, 0)) {
              const uint32_t more = FullRuns(dst + o, dstCap - o, src + i, count - i);
              o += 2 * (size_t)more;
              n += 127 * more;
            }
          } else {
            const unsigned f = pairs ? Ctz64(pairs) : 64 + Ctz64(more);
            n = f < 127 ? f : 127;
            dst[o] = (uint8_t)(n - 1);
            memcpy(dst + o + 1, src + i, 128);  // fixed, as below
            o += 1 + n;
          }
          natural = n < 127;
          i += n;
          continue;
        }
        {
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
          natural = true;
          continue;
        }
      }
      if (i + 1 < count && src[i] == src[i + 1]) {
        uint32_t n = RunOf(src, i, count - i < 127 ? count - i : 127, count);
        if (dstCap - o < 2) return 0;
        dst[o++] = (uint8_t)(1 - (int)n);
        dst[o++] = src[i];
        i += n;
        natural = n < 127;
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
        natural = n < 127;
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

  // The runs of d that hold a bit of m (at most one bit of m a run): adding
  // the bit carries through its run.
  static uint64_t Fill(uint64_t d, uint64_t m) { return ((d + m) ^ d) & d; }

  // Where spans start in a mask of differing bytes: at each run's start and
  // every 8 bytes on while the run lasts, that is where the low three bits
  // of the place equal those of the run's start. Each bit is carried from
  // the start through its run at once; no loop over the run's length.
  static uint64_t SpanStarts(uint64_t d) {
    const uint64_t runs = d & ~(d << 1);
    uint64_t nine = d & (d << 1);
    nine &= nine << 2;
    nine &= nine << 4;
    if (!(nine & (d << 8))) return runs;  // no run of 9 or more: the runs' starts alone
    const uint64_t b0 = 0xAAAAAAAAAAAAAAAAull, b1 = 0xCCCCCCCCCCCCCCCCull, b2 = 0xF0F0F0F0F0F0F0F0ull;
    const uint64_t off = (Fill(d, runs & b0) ^ b0) | (Fill(d, runs & b1) ^ b1) | (Fill(d, runs & b2) ^ b2);
    return d & ~off;
  }

  // Bit p set where one of the 31 bytes before p differs: a span starting
  // at p then has an offset below 31 from the span before it.
  static uint64_t Within31(uint64_t d) {
    uint64_t t = d << 1;
    t |= t << 1;
    t |= t << 2;
    t |= t << 4;
    t |= t << 8;
    return t | t << 15;
  }

  // The differing bytes of the window of the row at i (up to 64 bytes).
  static uint64_t WindowDiff(const uint8_t *row, const uint8_t *seed, uint32_t i, uint32_t rowBytes) {
    const uint32_t w = rowBytes - i < 64 ? rowBytes - i : 64;
    if (w == 64) return ~V::Eq64(row + i, seed + i);
    if (rowBytes >= 64)  // the last bytes, read as the row's last 64
      return ~V::Eq64(row + rowBytes - 64, seed + rowBytes - 64) >> (64 - w);
    uint64_t diff = 0;
    for (uint32_t k = 0; k < w; ++k) diff |= uint64_t(row[i + k] != seed[i + k]) << k;
    return diff;
  }

  // The spans of a window at r after its first, with fixed copies: their
  // offsets (from prev, the end of the span before) are below 64, and
  // below 31 unless far (one more byte, written whether needed or not).
  // cmd: the last one's command.
  template <bool far>
  static uint8_t *OneByOne(uint8_t *d, const uint8_t *r, uint64_t starts, uint64_t lasts, unsigned &prev,
                           uint8_t *&cmd) {
    do {
      const unsigned t = Tz64(starts), e = Tz64(lasts);
      starts &= starts - 1;
      lasts &= lasts - 1;
      const unsigned gap = t - prev, ext = far && gap >= 31;
      cmd = d;
      d[0] = (uint8_t)((e - t) * 32 + (ext ? 31 : gap));
      if (far) d[1] = (uint8_t)(gap - 31);
      memcpy(d + 1 + ext, r + t, 8);
      d += 2 + ext + e - t;
      prev = e + 1;
    } while (starts);
    return d;
  }

  // Delta row: the differing bytes in spans of at most 8, each behind a
  // command of its length and of the bytes skipped since the last span.
  // The row goes in windows of 64 bytes, each window's mask of differing
  // bytes taken while the one before is coded: a span starts where a run
  // of them starts, and again 8 bytes on while the run lasts. A window's
  // last span may take up to 7 bytes of the next, which then starts after
  // them.
  static uint32_t Delta(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed, uint32_t rowBytes) {
    if (!dst || dstCap < 2) return 0;
    size_t o = 2;
    uint32_t done = 0;     // end of the last span: skipped bytes count from here
    unsigned covered = 0;  // bytes at the window's start the last span took
    uint64_t diff = rowBytes ? WindowDiff(row, seed, 0, rowBytes) : 0;
    for (uint32_t i = 0; i < rowBytes; i += 64) {
      const uint64_t nextDiff = rowBytes - i > 64 ? WindowDiff(row, seed, i + 64, rowBytes) : 0;
      const uint64_t own = diff & ~((uint64_t(1) << covered) - 1);
      const uint64_t all = diff;
      diff = nextDiff;
      covered = 0;
      if (!own) {  // the common case of a page: the row above again
        // Equal windows go two at a time with no mask.
        if (!all && !diff) {
          uint32_t j = i + 128;
          while ((uint64_t)j + 128 <= rowBytes && !~(V::Eq64(row + j, seed + j) & V::Eq64(row + j + 64, seed + j + 64)))
            j += 128;
          if (j > i + 128) {
            i = j - 64;  // the loop's step makes it j
            diff = j < rowBytes ? WindowDiff(row, seed, j, rowBytes) : 0;
          }
        }
        continue;
      }
      uint64_t starts = SpanStarts(own);
      // A span's last byte in the window: before a byte that does not
      // differ, or before the next span's start.
      uint64_t lasts = (own & ~(own >> 1)) | ((starts >> 1) & own);
      // The last span, shorter than 8 at the window's end, goes on while
      // the next window's first bytes differ.
      const unsigned lastStart = 63 - (unsigned)__builtin_clzll(starts);
      const unsigned room = (lastStart > 56 ? lastStart - 56 : 0) & -(unsigned)(own >> 63);
      const unsigned more = Tz64(~nextDiff), tail = more < room ? more : room;
      covered = tail;
      // One span at a time: an offset of 31 or more takes more bytes,
      // written whether needed or not while it fits one more. Only the
      // window's first span can be far from the one before; the others,
      // where the row and the destination have room for fixed copies, go
      // without a test.
      do {
        const unsigned t = Tz64(starts), e = Tz64(lasts);
        starts &= starts - 1;
        lasts &= lasts - 1;
        const uint32_t j = i + t, span = e - t + 1 + (starts ? 0 : tail), skipped = j - done;
        if (skipped < 31 + 255 && (uint64_t)j + 8 <= rowBytes && dstCap - o >= 10) {
          const unsigned ext = skipped >= 31;
          dst[o] = (uint8_t)((span - 1) * 32 + (ext ? 31 : skipped));
          dst[o + 1] = (uint8_t)(skipped - 31);
          memcpy(dst + o + 1 + ext, row + j, 8);  // the surplus lies where the next command goes
          o += 1 + ext + span;
        } else {
          size_t n = LongCommand(dst + o, dstCap - o, row + j, skipped, span);
          if (!n) return 0;
          o += n;
        }
        done = j + span;
      } while (starts && ((uint64_t)i + 72 > rowBytes || dstCap - o < 64 * 3));
      if (starts) {
        // The last span's bytes of the next window come with its fixed
        // copy; its command and length take them after the loop.
        uint8_t *d = dst + o, *cmd = d;
        unsigned prev = done - i;
        d = !(starts & ~Within31(all)) ? OneByOne<false>(d, row + i, starts, lasts, prev, cmd)
                                       : OneByOne<true>(d, row + i, starts, lasts, prev, cmd);
        *cmd = (uint8_t)(*cmd + tail * 32);
        o = (size_t)(d + tail - dst);
        done = i + prev + tail;
      }
    }
    const size_t cmd = o - 2;
    if (cmd > 0xFFFF) return 0;  // the count has two bytes
    dst[0] = (uint8_t)(cmd & 0xFF);
    dst[1] = (uint8_t)(cmd >> 8);
    return (uint32_t)o;
  }

  // The fewest bytes the delta-row code of the row can have, copying the
  // row to copyTo (if given) on the way: its count, every differing byte,
  // and a command for each run of them and for each 8 of them. Never more
  // than Delta gives (it adds the long offsets and splits long runs).
  static uint32_t DeltaBound(const uint8_t *row, const uint8_t *seed, uint32_t rowBytes, uint8_t *copyTo) {
    uint64_t differ = 0, runs = 0, carry = 0;
    uint32_t i = 0;
    for (; (uint64_t)i + 64 <= rowBytes; i += 64) {
      if (copyTo) memcpy(copyTo + i, row + i, 64);
      const uint64_t d = ~V::Eq64(row + i, seed + i);
      differ += (uint64_t)__builtin_popcountll(d);
      runs += (uint64_t)__builtin_popcountll(d & ~((d << 1) | carry));
      carry = d >> 63;
    }
    if (i < rowBytes) {
      const uint32_t w = rowBytes - i;
      if (copyTo) memcpy(copyTo + i, row + i, w);
      const uint64_t d = WindowDiff(row, seed, i, rowBytes);
      differ += (uint64_t)__builtin_popcountll(d);
      runs += (uint64_t)__builtin_popcountll(d & ~((d << 1) | carry));
    }
    const uint64_t eights = (differ + 7) / 8;
    const uint64_t n = 2 + differ + (runs > eights ? runs : eights);
    return n < 0xFFFFFFFFull ? (uint32_t)n : 0xFFFFFFFFu;
  }

  // The fewest bytes the run-length code of the bytes can have, copying
  // them to copyTo (if given) on the way: each byte equal to neither
  // neighbour is sent, behind a control byte for each stretch of such
  // bytes; each block of two or more equal bytes takes a run's two bytes.
  // Never more than Rle gives (it splits runs of more than 127 and
  // stretches of more than 128).
  static uint32_t RleBound(const uint8_t *src, uint32_t count, uint8_t *copyTo) {
    if (!count) return 0;
    uint64_t single = 0, stretches = 0, blocks = 0;
    uint64_t pairCarry = 0, singleCarry = 0;  // the last place's bits of the window before
    uint32_t i = 0;
    for (; (uint64_t)i + 65 <= count; i += 64) {
      if (copyTo) memcpy(copyTo + i, src + i, 64);
      const uint64_t p = V::Eq64(src + i, src + i + 1);  // byte k equals byte k + 1
      const uint64_t s = ~(p | (p << 1) | pairCarry);     // equal to neither neighbour
      single += (uint64_t)__builtin_popcountll(s);
      stretches += (uint64_t)__builtin_popcountll(s & ~((s << 1) | singleCarry));
      blocks += (uint64_t)__builtin_popcountll(p & ~((p << 1) | pairCarry));
      pairCarry = p >> 63;
      singleCarry = s >> 63;
    }
    if (copyTo) memcpy(copyTo + i, src + i, count - i);
    for (; i < count; ++i) {
      const uint64_t p = i + 1 < count && src[i] == src[i + 1];
      const uint64_t s = !(p | pairCarry);
      single += s;
      stretches += s & !singleCarry;
      blocks += p & !pairCarry;
      pairCarry = p;
      singleCarry = s;
    }
    const uint64_t n = single + stretches + 2 * blocks;
    return n < 0xFFFFFFFFull ? (uint32_t)n : 0xFFFFFFFFu;
  }
};

}  // namespace recomp_scan
}  // namespace
