// Pattern bitmaps, brushes, paths and clip regions as applications make
// them, through the renderer's brush realization, colour set-up, clip and
// path output on a bare device whose output goes to a bounded memory sink.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "render/brush.h"
#include "render/clip.h"
#include "render/path.h"
#include "render/xl/xlgfx.h"
#include "win/hostengine.h"

namespace {

// Input is spent front to back by one reader that gives zeros once it is empty, so objects are
// still built in full from short data. A single device is kept for the whole run, while its output
// is bound to a new memory sink for each input before the page is set up. One control byte then
// sets the stamp flags and chooses between the brush half and the path half.
struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t dword() { return word() | static_cast<uint32_t>(word()) << 16; }
};

constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

PDEV *Device() {
  static PDEV *p = [] {
    auto *d = static_cast<PDEV *>(calloc(1, sizeof(PDEV)));
    d->signature = d->signatureEnd = PDEV_SIGNATURE;
    return d;
  }();
  return p;
}

void Brushes(PDEV *p, Input &in) {
  const ULONG format = kFormats[in.byte() % 6];
  const LONG cx = 1 + in.byte() % 40, cy = 1 + in.byte() % 40;
  const ULONG hatch = in.byte() % 8;
  const ROP4 rop4 = in.word();
  const ULONG colors = in.byte();
  // May be empty; then no palette is made, even for an indexed format.
  std::vector<ULONG> table(colors);
  for (ULONG &c : table) c = in.dword();
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr));
  if (!h) return;
  SURFOBJ *so = EngLockSurface(h);
  if (so && so->pvBits)
    for (ULONG i = 0; i < so->cjBits; ++i) static_cast<BYTE *>(so->pvBits)[i] = in.byte();
  // Only formats of up to 8 bits per pixel index a colour table; for the others the palette stays
  // null.
  HPALETTE pal = colors && format <= BMF_8BPP ? EngCreatePalette(PAL_INDEXED, colors, table.data(), 0, 0, 0) : nullptr;
  XLATEOBJ *xlo = HostEngCreateXlate(pal, format, nullptr, BMF_24BPP);
  BRUSHOBJ *eb = HostEngCreateSolidBrush(0, 0);
  SURFOBJ target{};
  target.dhpdev = reinterpret_cast<DHPDEV>(p);
  if (so && xlo && eb && DDI_DrvRealizeBrush(eb, &target, so, nullptr, xlo, hatch)) {
    // The colour 0xFFFFFFFF marks a brush that is not solid. The realization is borrowed from eb,
    // so eb may be deleted only after the loop.
    BRUSHOBJ plain{0xFFFFFFFF, eb->pvRbrush, 0};
    POINTL org{static_cast<LONG>(in.word()), static_cast<LONG>(in.word())};
    for (int t : {int(GFX_PEN), int(GFX_BRUSH), int(GFX_BOTH), -int(GFX_BRUSH)}) SetObjectColor(p, t, &org, &plain, rop4);
  }
  if (eb) HostEngDeleteBrush(eb);
  if (xlo) HostEngDeleteXlate(xlo);
  if (pal) EngDeletePalette(pal);
  if (so) EngUnlockSurface(so);
  EngDeleteSurface(h);
}

void Paths(PDEV *p, Input &in) {
  PATHOBJ *ppo = EngCreatePath();
  if (!ppo) return;
  const int subs = 1 + in.byte() % 4;
  for (int s = 0; s < subs; ++s) {
    // The shift keeps the sign and leaves headroom for sums: 0x7FFFFFFF becomes 0x07FFFFFF, about
    // 8.4 million pixels in 28.4 fixed point.
    auto pt = [&] { return POINTFIX{static_cast<FIX>(in.dword()) >> 4, static_cast<FIX>(in.dword()) >> 4}; };
    PATHOBJ_bMoveTo(ppo, pt());
    const uint8_t kind = in.byte();
    std::vector<POINTFIX> pts(kind % 7);
    for (POINTFIX &q : pts) q = pt();
    if (kind & 0x80) {
      // A Bezier curve takes three points, so leftovers are dropped: kind 0x89 gives 4 points, cut
      // to 3.
      pts.resize(pts.size() / 3 * 3);
      PATHOBJ_bPolyBezierTo(ppo, pts.data(), static_cast<ULONG>(pts.size()));
    } else {
      PATHOBJ_bPolyLineTo(ppo, pts.data(), static_cast<ULONG>(pts.size()));
    }
    if (kind & 0x40) PATHOBJ_bCloseFigure(ppo);
  }
  std::vector<RECTL> rects(in.byte() % 4);
  LONG x = 0;
  for (RECTL &r : rects) {
    // Clip rectangles of a region do not overlap.
    r.left = x + in.byte();
    r.right = r.left + 1 + in.byte();
    r.top = in.byte();
    r.bottom = r.top + 1 + in.byte();
    // The next rectangle starts at or right of this edge: bytes 10 and 20 give 10 to 31, so the
    // next left is at least 31.
    x = r.right;
  }
  CLIPOBJ *pco = EngCreateClip();
  if (pco && HostEngClipSetRects(pco, rects.data(), static_cast<ULONG>(rects.size()))) {
    RECTL bounds{0, 0, in.word(), in.word()};
    // The second pass meets whatever clip state the first left on the device.
    for (int i = 0; i < 2; ++i) bDoClipObj(p, pco, &bounds);
    BOOL segments;
    DrvCommonPath(p, ppo, nullptr, 0, &segments, 1);
    IsSelfClip(ppo, pco, &bounds);
  }
  if (pco) EngDeleteClip(pco);
  EngDeletePath(ppo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  PDEV *p = Device();
  XlMemorySink sink;
  // The sink lives only for this call, so the device's output must be bound again on each run.
  sink.limit = 1u << 20;
  xl_output_initMemory(&p->out, &sink, XL_SIDE_RENDERER, nullptr);
  if (gfx_InitPage(p) != 0) return 0;
  const uint8_t what = in.byte();
  p->pc.stampMode = what & 1;
  p->ji.stampLogical = p->ji.stampTransparent = (what >> 1) & 1;
  if (what & 4)
    Brushes(p, in);
  else
    Paths(p, in);
  gfx_Release(p);
  return 0;
}
