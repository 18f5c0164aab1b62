// The PCL XL stream's two ends against copying the same bytes: the
// encoders writing a page of text, shapes and an image; the spool side
// taking a job in the renderer's 4 KB buffers or an application's 64 KB
// ones and copying it through (mode 1, on the caller's thread), or reading
// it tag by tag (mode 6) or in operator groups (mode 4) on its parser
// thread, which the buffers reach through a ring. The baselines copy the
// same pieces into the same sink.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xlop.h"
#include "spool/spoolctx.h"
#include "spool/spoolint.h"
#include "tests/support/testprinter.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

extern "C" {
BOOL WINAPI DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD count, PDWORD written);
BOOL WINAPI DrvSplEndDoc(HANDLE job);
void WINAPI DrvSplClose(HANDLE job);
}

namespace {

// A job that stays in the caches, and one larger than them (as a raw job of
// 100 MB from a file is): the baseline copies at cache and at memory speed.
constexpr size_t kJob = 8 << 20, kBigJob = 64 << 20, kSink = 64 << 10;

std::vector<BYTE> &Job(size_t size = kJob) {
  static std::vector<BYTE> job = [] {
    std::vector<BYTE> b(kBigJob);
    uint32_t seed = 26;
    for (BYTE &c : b) c = BYTE((seed = seed * 1103515245u + 12345u) >> 24);
    return b;
  }();
  static std::vector<BYTE> small(job.begin(), job.begin() + kJob);
  return size == kJob ? small : job;
}

// The operators of one mixed page, as the renderer writes them.
int EncodePage(XlOutput *out) {
  static const BYTE name[] = "DejaVu Sans:OL:1";
  static const BYTE blue[3] = {0x1F, 0x4E, 0x79}, rgbImage[300 * 3] = {};
  WORD codes[60];
  SHORT advances[60];
  for (int i = 0; i < 60; ++i) {
    codes[i] = WORD(i);
    advances[i] = SHORT(30 + i % 7);
  }
  int r = 0;
  r |= xl_setcolorspace_simple(out, 0, xl::eRGB);
  r |= xl_setbrushsource_rgb(out, blue);
  r |= xl_setpensource_null(out);
  r |= xl_rectangle(out, 300, 300, 4500, 500);
  for (int line = 0; line < 20; ++line) {
    r |= xl_SetFont(out, name, sizeof name - 1, 120.0f, 590);
    r |= xl_setcursor(out, 320, 700 + line * 140);
    r |= xl_Text(out, codes, 60, advances, nullptr);
  }
  r |= xl_newpath(out);
  r |= xl_setcursor(out, 600, 1400);
  r |= xl_linepath_single(out, 1400, 1400);
  r |= xl_linepath_single(out, 1000, 2100);
  r |= xl_closesubpath(out);
  r |= xl_paintpath(out);
  r |= xl_beginimage(out, xl::eDirectPixel, xl::e8Bit, 300, 300, 300, 300);
  r |= xl_readimage_hdr(out, 0, 300, xl::eNoCompression, 1, sizeof rgbImage * 300);
  for (int row = 0; row < 300; ++row) r |= xl_readrastpattern_data(out, rgbImage, sizeof rgbImage);
  r |= xl_endimage(out);
  return r;
}

// Pages of operators up to the job's size, for the tokenizer.
const std::vector<BYTE> &Stream() {
  static std::vector<BYTE> stream = [] {
    XlMemorySink sink;
    XlOutput out;
    xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, nullptr);
    while (sink.bytes.size() < kJob) EncodePage(&out);
    return sink.bytes;
  }();
  return stream;
}

// What reaches the printer is copied into a ring, as a port's buffer takes it.
BYTE g_sink[kSink];
size_t g_at = 0, g_total = 0;

void Take(const void *p, size_t n) {
  while (n) {
    size_t k = std::min(n, kSink - g_at);
    memcpy(g_sink + g_at, p, k);
    g_at = (g_at + k) % kSink;
    p = static_cast<const BYTE *>(p) + k;
    n -= k;
    g_total += k;
  }
}

BOOL WINAPI Sink(HANDLE, LPVOID buffer, DWORD count, LPDWORD written) {
  Take(buffer, count);
  *written = count;
  return TRUE;
}

// A host root with one printer whose spool side copies its jobs through.
HANDLE Printer() {
  static HANDLE printer = [] {
    char dir[] = "/tmp/spool-bench-XXXXXX";
    if (!mkdtemp(dir) || !HostSetRoot(dir)) return HANDLE(nullptr);
    HostSetUser(u"bench", TRUE);
    if (!hosttest::InstallTestDriver(std::string(dir) + "/stage", u"Bench", nullptr) ||
        !hosttest::AddTestPrinter(u"Bench", u"LPT1:", u"Bench", 0))
      return HANDLE(nullptr);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    DWORD copy = 1;
    if (!OpenPrinterW(const_cast<LPWSTR>(u"Bench"), &h, &all) ||
        SetPrinterDataW(h, const_cast<LPWSTR>(u"UmThroughMode"), REG_DWORD, reinterpret_cast<LPBYTE>(&copy),
                        sizeof copy) != ERROR_SUCCESS)
      return HANDLE(nullptr);
    drvio_setWritePrinter(Sink);
    std::atexit([] { std::filesystem::remove_all(HostGetRoot()); });
    return h;
  }();
  return printer;
}

// The printer with its spool side in through mode `mode`; nullptr when it
// cannot be had.
HANDLE PrinterInMode(DWORD mode) {
  HANDLE printer = Printer();
  if (!printer || SetPrinterDataW(printer, const_cast<LPWSTR>(u"UmThroughMode"), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&mode), sizeof mode) != ERROR_SUCCESS)
    return nullptr;
  return printer;
}

void BM_Encode(benchmark::State &state) {
  XlMemorySink sink;
  XlOutput out;
  xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    sink.bytes.clear();
    if (EncodePage(&out) != 0) {
      state.SkipWithError("an encoder refused");
      return;
    }
    bytes += sink.bytes.size();
  }
  state.SetBytesProcessed(int64_t(bytes));
}

// The same page's bytes into the same kind of sink: a memory copy.
void BM_CopyPage(benchmark::State &state) {
  XlMemorySink sink;
  XlOutput out;
  xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, nullptr);
  EncodePage(&out);
  bench::CopyLoop(state, sink.bytes);
}

// state.range(1): the job's size in MiB (8 when not given).
size_t JobSize(const benchmark::State &state, int arg) {
  return state.range(arg) == 64 ? kBigJob : kJob;
}

// The baseline of the pass-through: the same pieces copied into the same
// sink, timed the same way (wall clock), each copy after the start and end
// of an empty job on the same printer. A job's start (its printer's records,
// its model file) leaves the caches and address mappings colder than a copy
// loop alone does; the spool side's bytes always meet them so.
void BM_CopyPieces(benchmark::State &state) {
  const std::vector<BYTE> &job = Job(JobSize(state, 1));
  const size_t piece = size_t(state.range(0));
  HANDLE printer = PrinterInMode(1);
  for (auto _ : state) {
    state.PauseTiming();
    HANDLE h = printer ? SpoolStartJobWithoutModel(printer, 1) : nullptr;
    if (h) {
      DrvSplEndDoc(h);
      DrvSplClose(h);
    }
    state.ResumeTiming();
    if (!h) {
      state.SkipWithError("the job did not start");
      return;
    }
    for (size_t at = 0; at < job.size(); at += piece) Take(&job[at], piece);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job.size()));
}

// The spool side in through mode state.range(1) over the job (state.range(2)
// MiB), handed over in pieces of state.range(0) bytes.
void BM_Spool(benchmark::State &state) {
  DWORD mode = DWORD(state.range(1));
  HANDLE printer = PrinterInMode(mode);
  if (!printer) {
    state.SkipWithError("no printer");
    return;
  }
  std::vector<BYTE> &job = mode == 1 ? Job(JobSize(state, 2)) : const_cast<std::vector<BYTE> &>(Stream());
  const DWORD piece = DWORD(state.range(0));
  const size_t expected = mode == 1 ? job.size() : 0;
  for (auto _ : state) {
    // The job's set-up (its thread, the printer's data) and its freeing are
    // not the stream's: timed are the buffers and the end of the document,
    // by which every byte has reached the sink.
    state.PauseTiming();
    g_total = 0;
    HANDLE h = SpoolStartJobWithoutModel(printer, 1);
    state.ResumeTiming();
    if (!h) {
      state.SkipWithError("the job did not start");
      return;
    }
    bool ok = true;
    for (size_t at = 0; ok && at < job.size(); at += piece) {
      DWORD n = DWORD(std::min<size_t>(piece, job.size() - at)), w = 0;
      ok = DrvSplWritePrinter(h, &job[at], n, &w) && w == n;
    }
    ok = DrvSplEndDoc(h) && ok;
    state.PauseTiming();
    DrvSplClose(h);
    state.ResumeTiming();
    if (!ok || g_total != expected) {
      state.SkipWithError("the job did not pass through whole");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job.size()));
}

BENCHMARK(BM_Encode);
BENCHMARK(BM_CopyPage);
BENCHMARK(BM_CopyPieces)
    ->Args({4096, 8})
    ->Args({65536, 8})
    ->Args({4096, 64})
    ->Args({65536, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Spool)
    ->Args({4096, 1, 8})
    ->Args({65536, 1, 8})
    ->Args({4096, 1, 64})
    ->Args({65536, 1, 64})
    ->Args({65536, 6, 8})
    ->Args({65536, 4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return bench::Main(argc, argv,
                     {{"PCL XL encoders / copy of their bytes", "BM_Encode", "BM_CopyPage", 0},
                      {"spool pass-through / copy, 4 KB buffers, 8 MiB job", "BM_Spool/4096/1/8/real_time",
                       "BM_CopyPieces/4096/8/real_time", 0.8},
                      {"spool pass-through / copy, 64 KB buffers, 8 MiB job", "BM_Spool/65536/1/8/real_time",
                       "BM_CopyPieces/65536/8/real_time", 0.8},
                      {"spool pass-through / copy, 4 KB buffers, 64 MiB job", "BM_Spool/4096/1/64/real_time",
                       "BM_CopyPieces/4096/64/real_time", 0.8},
                      {"spool pass-through / copy, 64 KB buffers, 64 MiB job", "BM_Spool/65536/1/64/real_time",
                       "BM_CopyPieces/65536/64/real_time", 0.8},
                      {"tokenizer (tags) / copy, 64 KB buffers", "BM_Spool/65536/6/8/real_time",
                       "BM_CopyPieces/65536/8/real_time", 0},
                      {"operator groups / copy, 64 KB buffers", "BM_Spool/65536/4/8/real_time",
                       "BM_CopyPieces/65536/8/real_time", 0}});
}
