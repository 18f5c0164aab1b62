// TrueType download against copying the bytes it writes: a page's first
// text in a new font, its header (the font's tables) and the characters of
// a line of text, from an installed TrueType font file.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/ratio.h"
#include "render/ttdl.h"
#include "render/xl/xlop.h"

namespace {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::vector<BYTE> &FontFile() {
  static std::vector<BYTE> file = [] {
    std::ifstream f(kFont, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
  }();
  return file;
}

// Writes the download of a new font with 60 glyphs; its byte count, 0 when
// the download failed.
size_t Download(XlMemorySink *sink, const TtTableInfo *ti) {
  XlStateCache state{};
  xl_initcgs(&state);
  XlOutput out{};
  xl_output_initMemory(&out, sink, XL_SIDE_RENDERER, &state);
  DlCache cache{};
  xlfont_InitCache(&cache);
  DlContext ctx{&cache, &out, 0, 600, 600};
  DlRun run{FONTKIND_TRUETYPE, "DejaVu Sans:OL:1", XL_TT_SYMBOLSET, 50.0f, 0};
  WORD keys[60];
  for (WORD i = 0; i < 60; ++i) keys[i] = WORD(36 + i);  // letters and digits
  std::vector<GLYPHPOS> gp(60);
  bool ok = xltext_SendFontHeader(&ctx, &run, 60, keys, ti) == 0 &&
            xltext_SendChar(&ctx, &run, nullptr, 60, gp.data(), keys, ti) == 0;
  xlfont_FreeCache(&cache);
  return ok ? sink->bytes.size() : 0;
}

bool Table(TtTableInfo *ti, benchmark::State &state) {
  const std::vector<BYTE> &file = FontFile();
  if (file.empty() || xltext_CreateTableInfo(file.data(), DWORD(file.size()), u"DejaVu Sans", ti) != 0) {
    state.SkipWithError("no TrueType font");
    return false;
  }
  return true;
}

void BM_TrueTypeDownload(benchmark::State &state) {
  TtTableInfo ti{};
  if (!Table(&ti, state)) return;
  XlMemorySink sink;
  size_t bytes = 0;
  for (auto _ : state) {
    sink.bytes.clear();
    size_t n = Download(&sink, &ti);
    if (!n) {
      state.SkipWithError("the download failed");
      return;
    }
    bytes += n;
  }
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_CopyDownload(benchmark::State &state) {
  TtTableInfo ti{};
  if (!Table(&ti, state)) return;
  XlMemorySink sink;
  Download(&sink, &ti);
  bench::CopyLoop(state, sink.bytes);
}

BENCHMARK(BM_TrueTypeDownload);
BENCHMARK(BM_CopyDownload);

}  // namespace

int main(int argc, char **argv) {
  return bench::Main(argc, argv, {{"TrueType download / copy of its bytes", "BM_TrueTypeDownload", "BM_CopyDownload", 0}});
}
