// fuzz-libs: orvuspool orvucore orvuxl winspool winreg winkernel jpeg
//
// The image decoders take any bytes without stepping outside them; the
// lossless coders give back exactly what they were given, and give the same
// bytes on every instruction set.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "spool/judge.h"
#include "spool/recomp.h"
#include "spool/recomp_code.h"

namespace {

// A row of any length on every path against the portable one, into a
// destination of any size (exactly that: the sanitizer sees any step past).
void SamePathsAlike(const BYTE *p, size_t n, size_t cap) {
  const DWORD half = (DWORD)(n / 2);
  const BYTE *row = p, *seed = p + half;
  std::vector<BYTE> rle(cap), delta(cap), got(cap);
  DWORD rn = RLECompressOn(RECOMP_PORTABLE, rle.data(), cap, row, half);
  DWORD dn = DeltaRowCompressOn(RECOMP_PORTABLE, delta.data(), cap, row, seed, half);
  for (int path = 1; path < RECOMP_PATHS; ++path) {
    if (!RecompCode_HasPath(path)) continue;
    if (RLECompressOn(path, got.data(), cap, row, half) != rn || (rn && memcmp(got.data(), rle.data(), rn) != 0))
      abort();
    if (DeltaRowCompressOn(path, got.data(), cap, row, seed, half) != dn ||
        (dn && memcmp(got.data(), delta.data(), dn) != 0))
      abort();
  }
}

// The fewest code bytes each path claims: the same everywhere, never above
// the code itself, and the copy made on the way is the row.
void BoundsHold(const BYTE *p, size_t n) {
  const DWORD half = (DWORD)(n / 2);
  const BYTE *row = p, *seed = p + half;
  std::vector<BYTE> code((size_t)half * 2 + 16), copy(half + 1);
  const DWORD rn = RLECompressOn(RECOMP_PORTABLE, code.data(), code.size(), row, half);
  const DWORD dn = DeltaRowCompressOn(RECOMP_PORTABLE, code.data(), code.size(), row, seed, half);
  const DWORD rb = RLECodeBoundOn(RECOMP_PORTABLE, row, half, nullptr);
  const DWORD db = DeltaRowCodeBoundOn(RECOMP_PORTABLE, row, seed, half, nullptr);
  if (rb > rn || (dn && db > dn)) abort();
  for (int path = 0; path < RECOMP_PATHS; ++path) {
    if (!RecompCode_HasPath(path)) continue;
    if (RLECodeBoundOn(path, row, half, copy.data()) != rb || memcmp(copy.data(), row, half) != 0) abort();
    if (DeltaRowCodeBoundOn(path, row, seed, half, copy.data()) != db || memcmp(copy.data(), row, half) != 0)
      abort();
  }
}

// What the finisher must send for the rows: the first coder's code of every
// row (run-length for gray, delta row for colour in red-green-blue order)
// when it is shorter than the padded rows, else the padded rows.
std::vector<BYTE> Expected(std::vector<BYTE> px, DWORD o, DWORD rows, bool gray, BYTE *mode) {
  if (!gray)
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
      BYTE t = px[i];
      px[i] = px[i + 2];
      px[i + 2] = t;
    }
  const DWORD pad = o % 4 ? 4 - o % 4 : 0;
  const BYTE zeros[4] = {0, 0, 0, 0};
  std::vector<BYTE> plain, code, seed(o ? o : 1, 0), buf((size_t)o * 2 + 16);
  for (DWORD y = 0; y < rows; ++y) {
    const BYTE *row = px.data() + (size_t)y * o;
    plain.insert(plain.end(), row, row + o);
    plain.insert(plain.end(), zeros, zeros + pad);
    DWORD n = gray ? (o ? RLECompressOn(RECOMP_PORTABLE, buf.data(), buf.size(), row, o) : 0)
                   : DeltaRowCompressOn(RECOMP_PORTABLE, buf.data(), buf.size(), row, seed.data(), o);
    code.insert(code.end(), buf.begin(), buf.begin() + n);
    if (gray && pad) {
      n = RLECompressOn(RECOMP_PORTABLE, buf.data(), buf.size(), zeros, pad);
      code.insert(code.end(), buf.begin(), buf.begin() + n);
    }
    memcpy(seed.data(), row, o);
  }
  if (code.size() < plain.size()) {
    *mode = gray ? 1 : 3;
    return code;
  }
  *mode = 0;
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  BYTE mode = data[0] % 4;
  DWORD rowBytes = 1 + data[1] % 64, rows = 1 + data[2] % 16;
  const BYTE *p = data + 3;
  size_t n = size - 3;
  std::vector<BYTE> out((size_t)rowBytes * rows);
  SamePathsAlike(p, n, (data[0] & 4) ? n + n / 4 + 16 : (size_t)data[1] * data[2] % (n + 16));
  BoundsHold(p, n);
  switch (mode) {
    case 0: RLEDecompress(p, n, rowBytes, rows, out.data()); break;
    case 1: DeltaRowDecompress(p, n, rowBytes, rows, out.data()); break;
    case 2: {
      DWORD w, h;
      int c;
      BYTE *img = nullptr;
      if (JPEGDecompress(p, n, &w, &h, &c, &img)) free(img);
      break;
    }
    default: {
      // Lossless round trip of the rows the input gives.
      DWORD width = rowBytes;
      DWORD have = (DWORD)(n / width);
      if (!have) return 0;
      if (have > rows) have = rows;
      std::vector<BYTE> px(p, p + (size_t)width * have);
      for (LONG gray = 0; gray < 2; ++gray) {
        ImageDesc d{};
        d.width = gray ? (WORD)width : (WORD)(width / 3);
        if (!d.width) continue;
        d.rows = (WORD)have;
        d.kind = gray ? XLIMG_GRAY_DIRECT : XLIMG_RGB_DIRECT;
        std::vector<BYTE> copy = px;
        d.pixels = copy.data();
        d.pixelBytes = (DWORD)copy.size();
        // Buffers kept from input to input, as a job keeps them from image
        // to image: nothing a larger image left may show.
        static ImgCompBuffers *kept = imgcomp_CreateBuffers();
        RecompJob job{};
        job.bufs = kept;
        ImageCompResult *r = Image_RotComp(&job, &d, 1);
        if (!r) abort();
        BYTE mode = 0, gotMode = 0, gotPad = 0;
        const std::vector<BYTE> want =
            Expected(std::vector<BYTE>(px.begin(), px.begin() + (size_t)(gray ? d.width : d.width * 3) * have),
                     gray ? d.width : d.width * 3u, have, gray != 0, &mode);
        const BYTE *sent = nullptr;
        DWORD sentBytes = 0;
        ImageComp_ReadImageChoice(r, &gotMode, &gotPad, &sent, &sentBytes);
        if (gotMode != mode || gotPad != 4 || sentBytes != want.size() || memcmp(sent, want.data(), sentBytes) != 0)
          abort();
        if (r->compressed) {
          std::vector<BYTE> back((size_t)r->paddedRowBytes * r->rows);
          BOOL ok = r->method == IMGCOMP_RLE
                        ? RLEDecompress(r->compressed, r->compressedBytes, r->paddedRowBytes, r->rows, back.data())
                        : DeltaRowDecompress(r->compressed, r->compressedBytes, r->paddedRowBytes - r->pad, r->rows,
                                             back.data());
          if (!ok) abort();
          DWORD o = r->paddedRowBytes - r->pad;
          for (DWORD y = 0; y < r->rows; ++y) {
            const BYTE *want = copy.data() + (size_t)y * o;  // reordered as sent
            const BYTE *got = back.data() + (size_t)y * (r->method == IMGCOMP_RLE ? r->paddedRowBytes : o);
            if (memcmp(want, got, o) != 0) abort();
          }
        }
        ImageComp_FreeResult(r);
      }
    }
  }
  return 0;
}
