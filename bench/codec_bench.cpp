// The spool side's image stages against their baselines: run-length and
// delta-row coding beside memcpy of the same rows (the coders alone, on the
// machine's own instruction set and on the others it has, and the image
// finisher's lossless coding of a whole image), JPEG through the image
// finisher beside libjpeg alone with the same settings, the colour stage
// (white point and gamma, lightness, chroma and contrast) beside memcpy.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

// windef.h has its own INT32.
#define XMD_H
#include <jpeglib.h>

#include "bench/ratio.h"
#include "spool/color.h"
#include "spool/judge.h"
#include "spool/recomp.h"
#include "spool/recomp_code.h"

namespace {

// Every buffer starts on a page, so that the baseline and the coders see
// the same alignment whichever buffer the allocator hands out (memcpy ran
// 12 or 26 GB/s by where its rows fell).
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U> &) {}
  T *allocate(size_t n) {
    void *p = aligned_alloc(4096, (n * sizeof(T) + 4095) / 4096 * 4096);
    if (!p) throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t) { free(p); }
  bool operator==(const PageAllocator &) const { return true; }
};
using Bytes = std::vector<BYTE, PageAllocator<BYTE>>;

// An image across an A4 page at the printer's 600 dpi: rows of 4960
// pixels of 24 bits (14,880 bytes), 256 of them (3.8 MB). The coders take an
// image row by row, and the image finisher copies each row as it codes it:
// the baseline is that copy, of the same rows into a buffer of their size.
// Both read rows that are in neither the first nor the second cache level
// (3.8 MB), as an image of a page is not; a whole page's image (100 MB)
// would make both wait on memory and flatter the coders.
constexpr DWORD kWidth = 4960, kRows = 256, kRowBytes = kWidth * 3;

enum Kind { kOffice, kGradient, kPhoto };

const Bytes &Band(int kind) {
  static Bytes bands[3];
  Bytes &b = bands[kind];
  if (!b.empty()) return b;
  b.resize(size_t(kRowBytes) * kRows);
  uint32_t seed = 99;
  for (DWORD y = 0; y < kRows; ++y)
    for (DWORD x = 0; x < kWidth; ++x) {
      BYTE *p = &b[size_t(y) * kRowBytes + x * 3];
      seed = seed * 1103515245u + 12345u;
      switch (kind) {
        case kOffice: {
          // White paper, text-like strokes every few rows, a flat colour box.
          // Drawn at 300 dpi, each dot two pixels wide.
          const DWORD u = x / 2;
          bool ink = (y % 24 < 14) && ((u * 7 + y * 3) % 41 < 5) && u > 200 && u < 2200;
          bool box = u > 1500 && u < 2100 && y > 60 && y < 200;
          BYTE v = ink ? 0 : 255;
          p[0] = box ? 40 : v;
          p[1] = box ? 120 : v;
          p[2] = box ? 220 : v;
          break;
        }
        case kGradient:
          p[0] = BYTE(x * 255 / kWidth);
          p[1] = BYTE(y);
          p[2] = BYTE((x + y) / 11);
          break;
        default:
          p[0] = BYTE(x * 255 / kWidth + (seed >> 28));
          p[1] = BYTE(y + (seed >> 24 & 15));
          p[2] = BYTE((x + y) / 11 + (seed >> 20 & 7));
      }
    }
  return b;
}

void SetBytes(benchmark::State &state, size_t perIteration) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(perIteration));
}

void BM_Memcpy(benchmark::State &state) {
  const Bytes &band = Band(int(state.range(0)));
  Bytes out(band.size());
  for (auto _ : state) {
    for (DWORD y = 0; y < kRows; ++y) memcpy(&out[size_t(y) * kRowBytes], &band[size_t(y) * kRowBytes], kRowBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, band.size());
}

// The coders on the path the machine takes (BM_RunLength/kind), or on a
// given one (BM_RunLengthOn/kind/path: 0 portable, 1 SSE2, 2 AVX2).
void RunLength(benchmark::State &state, int path) {
  if (!RecompCode_HasPath(path)) {
    state.SkipWithError("no such instruction set here");
    return;
  }
  state.SetLabel(RecompCode_PathName(path));
  const Bytes &band = Band(int(state.range(0)));
  Bytes out(band.size() * 2 + kRows * 4);
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (DWORD y = 0; y < kRows; ++y)
      n += RLECompressOn(path, &out[n], out.size() - n, &band[size_t(y) * kRowBytes], kRowBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["out/in"] = double(n) / double(band.size());
  SetBytes(state, band.size());
}

void DeltaRow(benchmark::State &state, int path) {
  if (!RecompCode_HasPath(path)) {
    state.SkipWithError("no such instruction set here");
    return;
  }
  state.SetLabel(RecompCode_PathName(path));
  const Bytes &band = Band(int(state.range(0)));
  Bytes out(band.size() * 2 + kRows * 4), zero(kRowBytes, 0);
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (DWORD y = 0; y < kRows; ++y) {
      const BYTE *seed = y ? &band[size_t(y - 1) * kRowBytes] : zero.data();
      n += DeltaRowCompressOn(path, &out[n], out.size() - n, &band[size_t(y) * kRowBytes], seed, kRowBytes);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["out/in"] = double(n) / double(band.size());
  SetBytes(state, band.size());
}

void BM_RunLength(benchmark::State &state) { RunLength(state, RecompCode_BestPath()); }
void BM_DeltaRow(benchmark::State &state) { DeltaRow(state, RecompCode_BestPath()); }
void BM_RunLengthOn(benchmark::State &state) { RunLength(state, int(state.range(1))); }
void BM_DeltaRowOn(benchmark::State &state) { DeltaRow(state, int(state.range(1))); }

// The image finisher's lossless coding of the whole image, as the stage
// does it for the user: red-green-blue order (colour), the padded rows, the
// code, and the choice between them. Run-length codes the image's bytes
// as a gray image of 14,880 pixels a row, delta row as 4960 colour pixels.
// The finisher reorders colour pixels in place: each pass sees the image in
// the other order, with the same amount of change between rows.
void Stage(benchmark::State &state, bool gray) {
  const Bytes &band = Band(int(state.range(0)));
  Bytes px = band;
  RecompJob job{};
  // The job's buffers, as the stage keeps them from image to image.
  job.bufs = imgcomp_CreateBuffers();
  DWORD sent = 0;
  int mode = -1;
  for (auto _ : state) {
    ImageDesc d{};
    d.width = WORD(gray ? kRowBytes : kWidth);
    d.rows = WORD(kRows);
    d.kind = gray ? XLIMG_GRAY_DIRECT : XLIMG_RGB_DIRECT;
    d.pixels = px.data();
    d.pixelBytes = DWORD(px.size());
    ImageCompResult *r = Image_RotComp(&job, &d, 1);
    if (!r) {
      imgcomp_DeleteBuffers(job.bufs);
      state.SkipWithError("no result");
      return;
    }
    BYTE compressMode = 0, pad = 0;
    const BYTE *data = nullptr;
    ImageComp_ReadImageChoice(r, &compressMode, &pad, &data, &sent);
    mode = compressMode;
    benchmark::DoNotOptimize(data);
    ImageComp_FreeResult(r);
  }
  imgcomp_DeleteBuffers(job.bufs);
  state.SetLabel(mode == 0 ? "sent as rows" : "sent coded");
  state.counters["out/in"] = double(sent) / double(band.size());
  SetBytes(state, band.size());
}

void BM_RunLengthStage(benchmark::State &state) { Stage(state, true); }
void BM_DeltaRowStage(benchmark::State &state) { Stage(state, false); }

// The other paths than the machine's own, on each page.
void OtherPaths(benchmark::internal::Benchmark *b) {
  for (int path = 0; path < RECOMP_PATHS; ++path)
    if (path != RecompCode_BestPath() && RecompCode_HasPath(path))
      for (int kind : {kOffice, kGradient, kPhoto}) b->Args({kind, path});
}

// The work file in memory, so that only the coding is measured.
struct MemWork {
  JpegWorkFile ops;
  Bytes data;
  size_t pos = 0;
};

JpegWorkFile *MemWorkFile() {
  static MemWork w;
  w.ops.arg = &w;
  w.ops.isUsable = [](void *) -> BOOL { return TRUE; };
  w.ops.open = [](void *) -> BOOL { return TRUE; };
  w.ops.seek = [](void *a, DWORD pos) -> BOOL {
    static_cast<MemWork *>(a)->pos = pos;
    return TRUE;
  };
  w.ops.write = [](void *a, const BYTE *d, DWORD n) -> BOOL {
    MemWork *m = static_cast<MemWork *>(a);
    if (m->data.size() < m->pos + n) m->data.resize(m->pos + n);
    memcpy(&m->data[m->pos], d, n);
    m->pos += n;
    return TRUE;
  };
  w.ops.read = [](void *a, BYTE *d, DWORD n, DWORD *got) -> BOOL {
    MemWork *m = static_cast<MemWork *>(a);
    size_t k = m->pos < m->data.size() ? std::min<size_t>(n, m->data.size() - m->pos) : 0;
    memcpy(d, &m->data[m->pos], k);
    m->pos += k;
    *got = DWORD(k);
    return TRUE;
  };
  return &w.ops;
}

void BM_JpegFinisher(benchmark::State &state) {
  const Bytes &band = Band(kPhoto);
  JpegWorkFile *work = MemWorkFile();
  for (auto _ : state) {
    ImageCompRequest req{kWidth, kRows, XLIMG_RGB_DIRECT, 24, DWORD(band.size())};
    WORD method = 0;
    BYTE *out = nullptr;
    DWORD outBytes = 0;
    if (ImageComp_CompressByJPEG(work, &req, band.data(), &method, &out, &outBytes) != 0) {
      state.SkipWithError("JPEG refused");
      break;
    }
    free(out);
  }
  SetBytes(state, band.size());
}

void BM_JpegLibraryAlone(benchmark::State &state) {
  const Bytes &band = Band(kPhoto);
  for (auto _ : state) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long memBytes = 0;
    jpeg_mem_dest(&c, &mem, &memBytes);
    c.image_width = kWidth;
    c.image_height = kRows;
    c.input_components = 3;
#ifdef JCS_EXTENSIONS
    c.in_color_space = JCS_EXT_BGR;
#else
    c.in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_IFAST;
    jpeg_set_quality(&c, 83, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(&band[size_t(c.next_scanline) * kRowBytes]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(mem);
  }
  SetBytes(state, band.size());
}

// The job's colour settings: a 6500 K white point with gamma 2.2 and a
// lightness, chroma and contrast adjustment of every object.
WORD ColourSetting(DdmID id, void *, void *, WORD *type, DWORD *size, ULONG_PTR *value) {
  LONG v;
  switch (id) {
    case CC_ID_COLORMODE: v = 2; break;
    case CC_ID_ADJ_OBJECTS: v = 7; break;
    case CC_ID_PROFILE_TYPE: v = 1; break;
    case CC_ID_WHITEPOINT: v = 1; break;
    case CC_ID_GAMMA: v = 3; break;
    case CC_ID_LIGHT_ALL: v = 10; break;
    case CC_ID_CHROMA_ALL: v = -5; break;
    case CC_ID_CONTRAST_ALL: v = 5; break;
    case CC_ID_PER_OBJECT: case CC_ID_TEXT_GRAYH: case CC_ID_GRAPH_GRAYH: case CC_ID_ENHANCE: case CC_ID_BLACK:
      v = 0;
      break;
    default: return 3;
  }
  *type = DDM_TYPE_SHORT;
  *size = 2;
  *value = ULONG_PTR(WORD(SHORT(v)));
  return 0;
}

void BM_ColourStage(benchmark::State &state) {
  const Bytes &band = Band(int(state.range(0)));
  BYTE devmode[16] = {};
  ColorSettings settings{devmode, ColourSetting};
  ColorConvParam *param = nullptr;
  if (ColorConv_CreateParam(&param, &settings, nullptr) != 0 || !(param->conditions & CC_WHITEPOINT)) {
    state.SkipWithError("no colour conversion");
    ColorConv_DisposeParam(&param);
    return;
  }
  Bytes out(band.size());
  for (auto _ : state) {
    for (DWORD y = 0; y < kRows; ++y) {
      LONG judged = 0;
      if (ColorConv_ConvertTextGraph(param, &judged, &settings, &band[size_t(y) * kRowBytes],
                                     &out[size_t(y) * kRowBytes], kWidth, 1, 1, 1, FALSE) != 1) {
        state.SkipWithError("a row was not converted");
        ColorConv_DisposeParam(&param);
        return;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  ColorConv_DisposeParam(&param);
  SetBytes(state, band.size());
}

BENCHMARK(BM_Memcpy)->Arg(kOffice)->Arg(kGradient)->Arg(kPhoto);
BENCHMARK(BM_ColourStage)->Arg(kOffice)->Arg(kPhoto);
BENCHMARK(BM_RunLength)->Arg(kOffice)->Arg(kGradient)->Arg(kPhoto);
BENCHMARK(BM_DeltaRow)->Arg(kOffice)->Arg(kGradient)->Arg(kPhoto);
BENCHMARK(BM_RunLengthStage)->Arg(kOffice)->Arg(kGradient)->Arg(kPhoto);
BENCHMARK(BM_DeltaRowStage)->Arg(kOffice)->Arg(kGradient)->Arg(kPhoto);
BENCHMARK(BM_RunLengthOn)->Apply(OtherPaths);
BENCHMARK(BM_DeltaRowOn)->Apply(OtherPaths);
BENCHMARK(BM_JpegFinisher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibraryAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::Main(argc, argv,
                     {
                         {"run-length / memcpy (office)", "BM_RunLength/0", "BM_Memcpy/0", 0.3},
                         {"run-length / memcpy (gradient)", "BM_RunLength/1", "BM_Memcpy/1", 0.3},
                         {"run-length / memcpy (photo)", "BM_RunLength/2", "BM_Memcpy/2", 0.3},
                         {"delta row / memcpy (office)", "BM_DeltaRow/0", "BM_Memcpy/0", 0.3},
                         {"delta row / memcpy (gradient)", "BM_DeltaRow/1", "BM_Memcpy/1", 0.3},
                         {"delta row / memcpy (photo)", "BM_DeltaRow/2", "BM_Memcpy/2", 0.3},
                         {"run-length stage / memcpy (office)", "BM_RunLengthStage/0", "BM_Memcpy/0", 0.3},
                         {"run-length stage / memcpy (gradient)", "BM_RunLengthStage/1", "BM_Memcpy/1", 0.3},
                         {"run-length stage / memcpy (photo)", "BM_RunLengthStage/2", "BM_Memcpy/2", 0.3},
                         {"delta row stage / memcpy (office)", "BM_DeltaRowStage/0", "BM_Memcpy/0", 0.3},
                         {"delta row stage / memcpy (gradient)", "BM_DeltaRowStage/1", "BM_Memcpy/1", 0.3},
                         {"delta row stage / memcpy (photo)", "BM_DeltaRowStage/2", "BM_Memcpy/2", 0.3},
                         {"run-length / memcpy (office, portable)", "BM_RunLengthOn/0/0", "BM_Memcpy/0", 0},
                         {"run-length / memcpy (gradient, portable)", "BM_RunLengthOn/1/0", "BM_Memcpy/1", 0},
                         {"run-length / memcpy (photo, portable)", "BM_RunLengthOn/2/0", "BM_Memcpy/2", 0},
                         {"delta row / memcpy (office, portable)", "BM_DeltaRowOn/0/0", "BM_Memcpy/0", 0},
                         {"delta row / memcpy (gradient, portable)", "BM_DeltaRowOn/1/0", "BM_Memcpy/1", 0},
                         {"delta row / memcpy (photo, portable)", "BM_DeltaRowOn/2/0", "BM_Memcpy/2", 0},
                         {"JPEG finisher / libjpeg alone", "BM_JpegFinisher", "BM_JpegLibraryAlone", 1 / 1.1},
                         {"colour stage / memcpy (office)", "BM_ColourStage/0", "BM_Memcpy/0", 0},
                         {"colour stage / memcpy (photo)", "BM_ColourStage/2", "BM_Memcpy/2", 0},
                     });
}
