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

}  // namespace

// Plain types: this file includes no project header (see recomp_scan.h);
// they are the declarations of recomp_code.h.
uint32_t RecompCode_RleAvx2(uint8_t *dst, size_t dstCap, const uint8_t *src, uint32_t count);
uint32_t RecompCode_DeltaAvx2(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed,
                              uint32_t rowBytes);

uint32_t RecompCode_RleAvx2(uint8_t *dst, size_t dstCap, const uint8_t *src, uint32_t count) {
  return Code::Rle(dst, dstCap, src, count);
}

uint32_t RecompCode_DeltaAvx2(uint8_t *dst, size_t dstCap, const uint8_t *row, const uint8_t *seed,
                              uint32_t rowBytes) {
  return Code::Delta(dst, dstCap, row, seed, rowBytes);
}
