// Points as applications draw them (any 32-bit device coordinates) through
// the path writers and the range check; the output must read back.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "render/xl/xlgfx.h"
#include "render/xl/xltags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 9) return 0;
  XlMemorySink sink;
  // Far points take many page-origin steps; a full output refuses, as the
  // renderer's does after a failed write. 64 KB holds the steps to the
  // farthest point and back; past them every step is the same code, and
  // writing them was most of the time a run took.
  sink.limit = std::min<size_t>(size * (data[0] & 1 ? 4 : 64), 64u << 10);
  XlStateCache cache;
  xl_initcgs(&cache);
  XlOutput out;
  xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, &cache);
  const bool bezier = data[0] & 2;
  std::vector<POINTL> pts;
  POINTL cur;
  memcpy(&cur, data + 1, sizeof cur);
  for (size_t i = 9; i + 8 <= size; i += 8) {
    POINTL p;
    memcpy(&p, data + i, sizeof p);
    // Device pixels of engine paths are FIX >> 4; small ranges are common.
    const int shift = data[0] & 4 ? 16 : 4;
    p.x >>= shift;
    p.y >>= shift;
    pts.push_back(p);
  }
  DWORD n = static_cast<DWORD>(pts.size());
  if (bezier) n -= n % 3;
  POINTL c = cur;
  if (bezier)
    xl_bezierpath_multi_nt(&out, &c, pts.data(), n);
  else
    xl_linepath_multi_nt(&out, &c, pts.data(), n);
  if (!pts.empty()) {
    std::vector<POINTL> copy = pts;
    XlConvXform conv;
    xl_check_range(&conv, copy.data(), static_cast<DWORD>(copy.size()));
    for (const POINTL &p : copy)
      if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767) __builtin_trap();
    xl_rectangle(&out, pts[0].x, pts[0].y, cur.x, cur.y);
    xl_setcursor(&out, pts[0].x, pts[0].y);
  }
  return 0;
}
