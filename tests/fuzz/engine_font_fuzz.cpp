// fuzz-libs: winengine winkernel
// A font file from outside as a font object: metrics, glyph bits and
// outlines, the glyph set, and text drawn with it.
#include <cstdlib>
#include <cstring>

#include "win/hostengine.h"
#include "win/windows.h"

// Byte 0 chooses the em size and the angle argument, and the bytes after it are the font file. A
// font the engine accepts is read through its metrics, a few glyphs and its glyph set, then used
// to draw a short string on a small bitmap. The font goes last, since the string and the drawing
// use it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // The em runs from 4 to 63, and bit 7 counts in both values: 0x85 gives em 17 and 450.
  LONG em = 4 + data[0] % 60;
  FONTOBJ *pfo = HostEngCreateFontFromMemory(data + 1, size - 1, em, (data[0] & 0x80) ? 450 : 0, 0);
  if (!pfo) return 0;
  IFIMETRICS *ifi = FONTOBJ_pifi(pfo);
  if (!ifi || ifi->cjThis < sizeof(IFIMETRICS)) abort();
  ULONG n = FONTOBJ_cGetAllGlyphHandles(pfo, nullptr);
  for (HGLYPH hg = 0; hg < n && hg < 8; ++hg) {
    GLYPHDATA *gd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&gd)) == 1) {
      const GLYPHBITS *gb = gd->gdf.pgb;
      volatile BYTE sink = 0;
      // Rows are whole bytes, so a glyph 9 pixels wide takes 2 bytes a row. The volatile sink
      // keeps the reads from being optimized away.
      size_t bytes = size_t((gb->sizlBitmap.cx + 7) / 8) * size_t(gb->sizlBitmap.cy);
      for (size_t i = 0; i < bytes; ++i) sink = BYTE(sink ^ gb->aj[i]);
    }
    if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID *>(&gd)) == 1) {
      PATHDATA pd;
      PATHOBJ_vEnumStart(gd->gdf.ppo);
      while (PATHOBJ_bEnum(gd->gdf.ppo, &pd)) {
      }
    }
  }
  FD_GLYPHSET *gs = FONTOBJ_pfdg(pfo);
  if (gs)
    for (ULONG r = 0; r < gs->cRuns; ++r)
      for (ULONG i = 0; i < gs->awcrun[r].cGlyphs; ++i) (void)gs->awcrun[r].phg[i];
  HBITMAP bm = EngCreateBitmap(SIZEL{48, 32}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ *so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  STROBJ *str = HostEngCreateString(pfo, u"Ag\x20AC", 3, 2, 24, FALSE);
  BRUSHOBJ *fore = HostEngCreateSolidBrush(0, 0);
  if (so && str && fore) EngTextOut(so, str, pfo, nullptr, nullptr, nullptr, fore, nullptr, nullptr, R2_COPYPEN);
  HostEngDeleteBrush(fore);
  HostEngDeleteString(str);
  if (so) EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  HostEngDeleteFont(pfo);
  return 0;
}
