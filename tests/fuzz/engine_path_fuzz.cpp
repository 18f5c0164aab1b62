// fuzz-libs: winengine winkernel
// Paths as a job script gives them (points, point kinds, fill and stroke,
// pen width) filled and stroked by the engine, with a clip of the input's
// choosing.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/fuzz/engine_fuzz.h"
#include "win/hostengine.h"
#include "win/windows.h"

using engfuzz::Device;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  ULONG how = data[0] & 7;
  LONG width = data[1] & 0x80 ? LONG(data[1] & 0x7F) * 1000 : data[1] & 0x1F;
  ULONG nclip = data[2] % 4;
  size_t at = 3;
  std::vector<RECTL> clip;
  for (ULONG i = 0; i < nclip && at + 4 <= size; ++i, at += 4)
    clip.push_back(RECTL{int8_t(data[at]), int8_t(data[at + 1]), int8_t(data[at + 2]), int8_t(data[at + 3])});
  HostEngSetClip(Device(), clip.data(), ULONG(clip.size()));
  std::vector<POINTL> pts;
  std::vector<BYTE> types;
  // Each point: a kind byte and two 32-bit coordinates.
  for (; at + 9 <= size && pts.size() < 4096; at += 9) {
    static const BYTE kinds[] = {HOSTENG_PT_MOVETO, HOSTENG_PT_LINETO, HOSTENG_PT_BEZIERTO, 0x7F};
    BYTE k = kinds[data[at] & 3] | (data[at] & 0x80 ? HOSTENG_PT_CLOSEFIGURE : 0);
    LONG x, y;
    memcpy(&x, data + at + 1, 4);
    memcpy(&y, data + at + 5, 4);
    // Mostly near the page, sometimes anywhere.
    if (!(data[at] & 0x40)) x %= 200, y %= 200;
    pts.push_back(POINTL{x, y});
    types.push_back(k);
  }
  if (pts.empty()) return 0;
  HostEngPath(Device(), pts.data(), types.data(), ULONG(pts.size()), how, 0x00FF00, 0x0000FF, width);
  return 0;
}
