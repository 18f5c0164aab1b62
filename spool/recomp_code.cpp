// The run-length and delta-row coders, on the instruction set chosen once
// at run time: each path gives the same bytes (tests hold them to it).
#include "spool/recomp_code.h"

#include "spool/recomp.h"
#include "spool/recomp_scan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

#ifdef __SSE2__
// Routes the run-length and delta-row calls to builds of one template coder: plain C++, 16-byte
// vectors, or the AVX2 functions kept in their own file. An entry without a path asks
// RecompCode_BestPath and hands the answer to its On twin, which switches on it. The compressing
// twins answer 0 for a path this machine lacks, while the bound twins fall back to the portable
// coder. The struct here supplies just the two 64-byte comparisons that the coder template builds
// on.
struct Sse2 {
  // Bit n of the result is set where a[n] equals b[n]. All 64 bytes of both are read, so a shorter
  // tail needs padding first. If only byte 17 differs, the second round gives 0xFFFD, shifted by
  // 16, and bit 17 alone stays clear.
  static uint64_t Eq64(const uint8_t *a, const uint8_t *b) {
    uint64_t m = 0;
    for (unsigned k = 0; k < 64; k += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
      // Widened before the shift, which reaches 48 and would overrun a 32-bit value.
      m |= uint64_t((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) << k;
    }
    return m;
  }
  static uint64_t EqByte64(const uint8_t *a, uint8_t v) {
    const __m128i all = _mm_set1_epi8((char)v);
    uint64_t m = 0;
    for (unsigned k = 0; k < 64; k += 16)
      m |= uint64_t((unsigned)_mm_movemask_epi8(
               _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)), all)))
           << k;
    return m;
  }
};
#endif

using PortableCode = recomp_scan::Coder<recomp_scan::Portable>;

#if defined(__x86_64__) || defined(__i386__)
// With LZCNT too (every processor with AVX2 has it, but a virtual machine
// may hide it): the file is built for it, as BSR is several steps on some.
bool HasLzcnt() {
  unsigned a, b, c, d;
  // __get_cpuid returns 0 for a leaf the processor does not have and leaves the registers unset,
  // so c is read only after it succeeds. Without LZCNT the instruction runs as BSR and miscounts
  // silently: for a 64-bit 1 it gives 0, not 63.
  return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5));
}

bool HasAvx2() {
  __builtin_cpu_init();
  // Every extension the AVX2 file is built for must be there, since the compiler may use them
  // anywhere in it.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt") && HasLzcnt();
}
#endif

}  // namespace

BOOL RecompCode_HasPath(int path) {
  switch (path) {
    case RECOMP_PORTABLE: return TRUE;
#ifdef __SSE2__
    case RECOMP_SSE2: return TRUE;
#endif
#if defined(__x86_64__) || defined(__i386__)
    case RECOMP_AVX2: {
      // Asked once, on the first call; later calls reuse the answer.
      static const bool has = HasAvx2();
      return has ? TRUE : FALSE;
    }
#endif
    default: return FALSE;
  }
}

int RecompCode_BestPath(void) {
  static const int best = RecompCode_HasPath(RECOMP_AVX2)   ? RECOMP_AVX2
                          : RecompCode_HasPath(RECOMP_SSE2) ? RECOMP_SSE2
                                                            : RECOMP_PORTABLE;
  return best;
}

const char *RecompCode_PathName(int path) {
  switch (path) {
    case RECOMP_PORTABLE: return "portable";
    case RECOMP_SSE2: return "SSE2";
    case RECOMP_AVX2: return "AVX2";
    default: return "?";
  }
}

// A 0 for a missing path looks the same as the coder's own 0, so a caller that must tell them
// apart asks RecompCode_HasPath first.
DWORD RLECompressOn(int path, BYTE *dst, size_t dstCap, const BYTE *src, DWORD count) {
  if (!RecompCode_HasPath(path)) return 0;
  switch (path) {
#if defined(__x86_64__) || defined(__i386__)
    case RECOMP_AVX2: return RecompCode_RleAvx2(dst, dstCap, src, count);
#endif
#ifdef __SSE2__
    case RECOMP_SSE2: return recomp_scan::Coder<Sse2>::Rle(dst, dstCap, src, count);
#endif
    default: return PortableCode::Rle(dst, dstCap, src, count);
  }
}

DWORD DeltaRowCompressOn(int path, BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes) {
  if (!RecompCode_HasPath(path)) return 0;
  switch (path) {
#if defined(__x86_64__) || defined(__i386__)
    case RECOMP_AVX2: return RecompCode_DeltaAvx2(dst, dstCap, row, seed, rowBytes);
#endif
#ifdef __SSE2__
    case RECOMP_SSE2: return recomp_scan::Coder<Sse2>::Delta(dst, dstCap, row, seed, rowBytes);
#endif
    default: return PortableCode::Delta(dst, dstCap, row, seed, rowBytes);
  }
}

void RecompCode_SwapOuterBytes(BYTE *p, size_t pixels) {
  size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (RecompCode_HasPath(RECOMP_AVX2)) done = RecompCode_SwapAvx2(p, pixels);
#endif
  // Finishes what the vector loop left, or does everything without AVX2. Of 64 pixels that loop
  // does 32, as it needs 33 left to go on, and the other 32 are swapped here.
  for (p += done * 3; done < pixels; ++done, p += 3) {
    const BYTE t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
}

DWORD RLECodeBoundOn(int path, const BYTE *src, DWORD count, BYTE *copyTo) {
  // The path is replaced before the switch, so a vector case cannot run on a processor without its
  // instructions.
  switch (RecompCode_HasPath(path) ? path : RECOMP_PORTABLE) {
#if defined(__x86_64__) || defined(__i386__)
    case RECOMP_AVX2: return RecompCode_RleBoundAvx2(src, count, copyTo);
#endif
#ifdef __SSE2__
    case RECOMP_SSE2: return recomp_scan::Coder<Sse2>::RleBound(src, count, copyTo);
#endif
    default: return PortableCode::RleBound(src, count, copyTo);
  }
}

DWORD DeltaRowCodeBoundOn(int path, const BYTE *row, const BYTE *seed, DWORD rowBytes, BYTE *copyTo) {
  switch (RecompCode_HasPath(path) ? path : RECOMP_PORTABLE) {
#if defined(__x86_64__) || defined(__i386__)
    case RECOMP_AVX2: return RecompCode_DeltaBoundAvx2(row, seed, rowBytes, copyTo);
#endif
#ifdef __SSE2__
    case RECOMP_SSE2: return recomp_scan::Coder<Sse2>::DeltaBound(row, seed, rowBytes, copyTo);
#endif
    default: return PortableCode::DeltaBound(row, seed, rowBytes, copyTo);
  }
}

DWORD RLECodeBound(const BYTE *src, DWORD count, BYTE *copyTo) {
  return RLECodeBoundOn(RecompCode_BestPath(), src, count, copyTo);
}

DWORD DeltaRowCodeBound(const BYTE *row, const BYTE *seed, DWORD rowBytes, BYTE *copyTo) {
  return DeltaRowCodeBoundOn(RecompCode_BestPath(), row, seed, rowBytes, copyTo);
}

// The best path is one this machine has, so a 0 from here comes from the coder, not from the path
// check.
DWORD RLECompress(BYTE *dst, size_t dstCap, const BYTE *src, DWORD count) {
  return RLECompressOn(RecompCode_BestPath(), dst, dstCap, src, count);
}

DWORD DeltaRowCompress(BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes) {
  return DeltaRowCompressOn(RecompCode_BestPath(), dst, dstCap, row, seed, rowBytes);
}

// Takes the seed before the row, the reverse of DeltaRowCompress.
DWORD CountDiffByte(const BYTE *seed, const BYTE *row, DWORD index, DWORD rowBytes) {
  return PortableCode::DiffRun(seed, row, index, rowBytes);
}

DWORD MakeDeltaRowData(BYTE *dst, size_t dstCap, const BYTE *src, DWORD offset, DWORD count) {
  return (DWORD)PortableCode::LongCommand(dst, dstCap, src, offset, count);
}
