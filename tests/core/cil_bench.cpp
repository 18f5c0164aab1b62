// Converting a 600 dpi A4 page through an input profile's 17-point table,
// beside LittleCMS doing the same conversion with its own 17-point table.
// Prints the ratio of the two times at the end. Also the table's build.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <vector>

#include "core/cil.h"
#include "tests/core/icc_image.h"

namespace {

// Times one A4 page of BGR pixels through cil_CST_Conv_sBGR and through cmsDoTransform, and
// separately the making of the cil record. The page and the profile image are built on first use
// and kept in function statics, so the benchmarks share the same bytes and building them stays
// outside the timed loops. Run leaves the mean nanoseconds per page in a global, and main reads
// both globals after the benchmarks have finished.
constexpr DWORD kWidth = 4960, kHeight = 7016;  // 210 x 297 mm at 600 dpi

const std::vector<BYTE> &Page() {
  static const std::vector<BYTE> page = [] {
    std::vector<BYTE> p(size_t(kWidth) * kHeight * 3);
    // The fixed seed gives the same page on each run. The noise comes from high bits because the
    // low bits of a power-of-two generator repeat after a few steps.
    uint32_t seed = 12345;
    for (size_t y = 0, i = 0; y < kHeight; y++)
      for (size_t x = 0; x < kWidth; x++, i += 3) {
        seed = seed * 1103515245u + 12345u;
        // Smooth ramps with a little noise, like a scanned photograph.
        p[i] = BYTE((x * 255 / kWidth + (seed >> 28)) & 0xFF);
        p[i + 1] = BYTE((y * 255 / kHeight + (seed >> 24 & 7)) & 0xFF);
        p[i + 2] = BYTE(((x + y) * 255 / (kWidth + kHeight)) & 0xFF);
      }
    return p;
  }();
  return page;
}

// An input profile: gamma input tables, a 9-point Lab table of sRGB-like colourants.
const icctest::Bytes &ProfileImage() {
  static const icctest::Bytes image = [] {
    icctest::Lut l;
    l.grid = 9;
    l.inTable = [](uint32_t, uint32_t i) { return uint16_t(lround(65535.0 * pow(i / 255.0, 2.2))); };
    l.node = [](int r, int g, int b, uint16_t v[3]) {
      // The divisor is l.grid - 1: nodes run from 0 to 8, so node 8 is full input.
      const double in[3] = {r / 8.0, g / 8.0, b / 8.0};
      cmsCIEXYZ xyz = {0.4361 * in[0] + 0.3851 * in[1] + 0.1431 * in[2],
                       0.2225 * in[0] + 0.7169 * in[1] + 0.0606 * in[2],
                       0.0139 * in[0] + 0.0971 * in[1] + 0.7141 * in[2]};
      cmsCIELab lab;
      cmsXYZ2Lab(nullptr, &lab, &xyz);
      // The 16-bit Lab encoding of lut16: L 100 becomes 65280 (0xFF00), and a or b of 0 becomes
      // 128 * 256 = 32768. The cap holds a white that computes slightly above 100 at that top
      // code.
      v[0] = uint16_t(lround(std::min(lab.L, 100.0) * 652.80));
      v[1] = uint16_t(lround((lab.a + 128.0) * 256.0));
      v[2] = uint16_t(lround((lab.b + 128.0) * 256.0));
    };
    icctest::Profile p;
    p.deviceClass = "scnr";
    p.pcs = "Lab ";
    p.Tag("wtpt", icctest::Xyz(0.9642, 1.0, 0.8249)).Tag("A2B0", icctest::LutTag(l));
    return p.Build();
  }();
  return image;
}

// These stay 0 when a benchmark is filtered out or skipped, which main takes as no result.
double g_nsCil = 0, g_nsLcms = 0;

template <class Fn>
void Run(benchmark::State &state, double *nsPerPage, Fn convert) {
  const std::vector<BYTE> &page = Page();
  std::vector<BYTE> out(page.size());
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    convert(page.data(), out.data(), kWidth * kHeight);
    // The clock readings enclose the conversion alone. The framework may call Run's benchmark
    // again with more iterations; the last call's mean is the one kept.
    total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(out.data());
  }
  *nsPerPage = total / double(state.iterations());
  // Widening the iteration count first keeps the product in 64 bits: a page has 34,799,360 pixels,
  // so 124 pages already pass 2^32.
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_CilLut(benchmark::State &state) {
  const icctest::Bytes &image = ProfileImage();
  cil_CST_Param param;
  // A profile read as a matrix would time a different path, so the mode is checked too.
  if (cil_Create_CST_Param_ProfMem(&param, image.data(), image.size()) != CIL_OK || param.mode != CIL_MODE_LUT) {
    state.SkipWithError("profile not read");
    return;
  }
  Run(state, &g_nsCil, [&](const BYTE *src, BYTE *dst, DWORD n) { cil_CST_Conv_sBGR(&param, src, dst, n); });
  cil_Dispose_CST_Param(&param);
}

void BM_LcmsLut17(benchmark::State &state) {
  const icctest::Bytes &image = ProfileImage();
  cmsHPROFILE src = cmsOpenProfileFromMem(image.data(), cmsUInt32Number(image.size()));
  cmsHPROFILE dst = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = src && dst ? cmsCreateTransform(src, TYPE_BGR_8, dst, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                                    cmsFLAGS_GRIDPOINTS(17) | cmsFLAGS_NOCACHE)
                               : nullptr;
  if (!t) {
    state.SkipWithError("no transform");
  } else {
    // LittleCMS prepares its table in cmsCreateTransform, so that cost is not in this time.
    Run(state, &g_nsLcms, [&](const BYTE *s, BYTE *d, DWORD n) { cmsDoTransform(t, s, d, n); });
    cmsDeleteTransform(t);
  }
  if (src) cmsCloseProfile(src);
  if (dst) cmsCloseProfile(dst);
}

// The table itself, built once per job that uses the profile.
void BM_CilLutBuild(benchmark::State &state) {
  const icctest::Bytes &image = ProfileImage();
  for (auto _ : state) {
    cil_CST_Param param;
    if (cil_Create_CST_Param_ProfMem(&param, image.data(), image.size()) != CIL_OK) {
      state.SkipWithError("profile not read");
      return;
    }
    benchmark::DoNotOptimize(param.lut);
    // Released inside the loop, so tables don't pile up and the reported time includes the
    // release.
    cil_Dispose_CST_Param(&param);
  }
}

BENCHMARK(BM_CilLut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CilLutBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LcmsLut17)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_nsCil > 0 && g_nsLcms > 0)
    printf("page %ux%u: colour library %.1f ms, LittleCMS %.1f ms, ratio %.2f\n", kWidth, kHeight, g_nsCil / 1e6,
           g_nsLcms / 1e6, g_nsCil / g_nsLcms);
  return 0;
}
