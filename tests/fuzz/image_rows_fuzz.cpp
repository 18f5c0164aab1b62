// Source rows and image sizes of any shape through the reduction and the
// row helpers: nothing is read or written outside the rows.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/image.h"

// Eight leading bytes set the sizes, depth, shift and threshold, and the rest are pixel bytes.
// Those pixels first go line by line through the ResoConv reduction, then whole through the shift,
// mirror and colour helpers, each writing to a buffer sized from the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  const LONG sw = 1 + data[0] % 64, sh = 1 + data[1] % 32;
  const LONG dw = 1 + data[2] % 64, dh = 1 + data[3] % 32;
  const DWORD bpp = (data[4] & 1) ? 24 : 8, comps = bpp / 8;
  const DWORD shift = data[5] % 8, mirrorBpp[] = {1, 4, 8, 24};
  const LONG threshold = 150 + data[6] % 300;
  data += 8;
  size -= 8;

  const size_t lineBytes = size_t(sw) * comps;
  std::vector<BYTE> line(lineBytes);
  ResoConv *h = ResoConv_GetHandle();
  if (!h) return 0;
  LONG nw = 0, nh = 0;
  if (ResoConv_Init(h, 1, 600, 600, threshold) &&
      ResoConv_GetNewSize(h, sw, sh, dw, dh, &nw, &nh) && ResoConv_CreateConvParam(h, sw, sh, nw, nh)) {
    std::vector<BYTE> outLine(size_t(nw) * comps);
    size_t at = 0;
    // One line more than the source height is fed, so the converter also meets a row past its
    // last.
    for (LONG y = 0; y < sh + 1; ++y) {
      // The bytes wrap round, and each row goes on where the one before stopped; with none left
      // after the header, rows are zero.
      for (size_t i = 0; i < lineBytes; ++i) line[i] = size ? data[(at + i) % size] : 0;
      at += lineBytes;
      if (ResoConv_ConvertData(h, line.data(), DWORD(lineBytes), 0, bpp) > 0)
        ResoConv_GetLineData(h, outLine.data(), DWORD(outLine.size()));
    }
  }
  ResoConv_FreeHandle(h);

  // Rows of the fuzz bytes shifted, mirrored and translated.
  std::vector<BYTE> row(data, data + size), dst(size + 1);
  if (size > 1 && shift) ShiftLeft(row.data(), dst.data(), DWORD((size - 1) * 8), shift);
  for (DWORD b : mirrorBpp) {
    // Only whole pixels count: 10 bytes give 80, 20, 10 and 3 pixels at 1, 4, 8 and 24 bits.
    const DWORD width = b == 24 ? DWORD(size / 3) : DWORD(size * 8 / b);
    std::vector<BYTE> copy = row;
    SetMirrorX(copy.data(), width, DWORD(copy.size()), b);
  }
  XLATEOBJ ident{};
  std::vector<BYTE> triples(size / 2 * 3 + 3), bits(size / 2 / 8 + 2);
  XlateColor(row.data(), triples.data(), &ident, XLM_XLATE, 16, DWORD(size / 2));
  XlateColorAndXbppTo1bppForRop184(row.data(), bits.data(), &ident, XLM_XLATE | XLM_SWAP, 32, DWORD(size / 4));
  return 0;
}
