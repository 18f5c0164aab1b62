// The engine's font queries for device fonts, and the glyph sets.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "render/devfont.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/pdev.h"
#include "win/winerror.h"

namespace {

// Answers the engine's queries about the printer's built-in fonts: face metrics, glyph sets,
// kerning pairs, glyph sizes, realized font metrics and advance widths. EnableDriverDeviceFonts
// has to run first, since it creates the semaphore and the shared glyph set the later queries rely
// on. A typical query checks the device handle, finds the face's metrics record and sends notional
// lengths through the font's transform to get 28.4 device units. The Shift-JIS glyph set is loaded
// on first use and cached in a driver-wide table, so that path runs under the semaphore.
constexpr BYTE kShiftJis = 0x80;
constexpr int kSjisResName = 6;
constexpr int kSjisResType = 260;
constexpr DdmID kSetYResolution = 0x0015;

HSEMAPHORE hGlyphSetSemaphore = nullptr;
FD_GLYPHSET *g_psGlyphSet = nullptr;  // the shared one, code page 0, 256 characters

// One kind of glyph set the driver knows, ended by kind 0xFFFF.
struct GlyphSetEntry {
  WORD kind;
  WORD value;
  FD_GLYPHSET *cached;
};
GlyphSetEntry gpGlyphSetArray[] = {{6, 17, nullptr}, {0xFFFF, 0, nullptr}};

PDEV *asPdev(DHPDEV d) {
  PDEV *p = reinterpret_cast<PDEV *>(d);
  return pdev_IsValid(p) ? p : nullptr;
}

// The squares are summed in double so they cannot overflow. The cap matters when both components
// are near the LONG limit, where the length is about 1.41 times larger than a LONG can hold.
LONG iHipot(LONG x, LONG y) {
  double v = sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  return v > 2147483647.0 ? 2147483647 : static_cast<LONG>(v);
}

// Rounds a 28.4 value to a whole pixel by adding half a pixel and clearing the four fraction bits:
// 39 becomes 32 (2 pixels), 40 becomes 48 (3 pixels). Halves go up for negative values too, so -8
// becomes 0.
FIX roundFix(int64_t v) { return static_cast<FIX>((v + 8) & ~static_cast<int64_t>(15)); }

// The notional vector (x, y) through the font's transform, in 28.4 device
// units; false without a transform.
bool toDevice(XFORMOBJ *xo, LONG x, LONG y, POINTL *out) {
  POINTL in{x, y};
  return xo && XFORMOBJ_bApplyXform(xo, XF_LTOFX, 1, &in, out);
}

// The advance in notional units, looked up by the low 16 bits of the handle. The face's average
// width stands in when there is no valid width table or the lookup returns -1.
LONG widthOf(NTFM *m, HGLYPH hg) {
  LONG w = -1;
  if (m->reader.valid) w = xfm_getCharWidth(&m->reader, static_cast<WORD>(hg & 0xFFFF));
  if (w == -1) w = ntfm_Ifi(m)->fwdAveCharWidth;
  return w < 0 ? 0 : w;  // a negative advance would run the text backwards
}

FD_GLYPHSET *ComputePsGlyphSet(void) { return EngComputeGlyphSet(0, 0, 256); }

// Loads the set from the driver's resources on the first call and returns the cached pointer
// afterwards. A failed load leaves the cache null, so the next call tries again. The caller holds
// hGlyphSetSemaphore, otherwise two threads could both load it.
FD_GLYPHSET *shiftJisGlyphSet(void) {
  for (GlyphSetEntry *e = gpGlyphSetArray; e->kind != 0xFFFF; ++e) {
    if (e->kind != 6 || (e->value != 12 && e->value != 17)) continue;
    if (!e->cached) {
      HANDLE res = km_resource_get_hInstance();
      ULONG size = 0;
      const BYTE *b = res ? static_cast<const BYTE *>(EngFindResource(res, kSjisResName, kSjisResType, &size)) : nullptr;
      if (b) e->cached = dfont_LoadGlyphSet(b, size);
    }
    return e->cached;
  }
  return nullptr;
}

}  // namespace

// May be called again: an existing semaphore and glyph set are kept, and after a failure only the
// part still absent is created.
BOOL EnableDriverDeviceFonts(void) {
  if (!hGlyphSetSemaphore) hGlyphSetSemaphore = EngCreateSemaphore();
  if (!hGlyphSetSemaphore) return FALSE;
  EngAcquireSemaphore(hGlyphSetSemaphore);
  if (!g_psGlyphSet) g_psGlyphSet = ComputePsGlyphSet();
  BOOL ok = g_psGlyphSet != nullptr;
  EngReleaseSemaphore(hGlyphSetSemaphore);
  return ok;
}

// Builds a glyph set from a resource block: a 16-byte head (accelerator flags at 4, run count at
// 12), 8 bytes for each run (first character, glyph count), then the 4-byte handles of the runs in
// order. Two runs of 3 and 5 glyphs need 16 + 16 + 32 = 64 bytes. The result is a single
// allocation whose runs point at the handles in its own tail.
FD_GLYPHSET *dfont_LoadGlyphSet(const BYTE *bytes, DWORD size) {
  if (!bytes || size < 16) return nullptr;
  DWORD head[4];
  memcpy(head, bytes, 16);
  DWORD runs = head[3];
  uint64_t runBytes = 16 + static_cast<uint64_t>(runs) * 8;
  if (runs == 0 || runs > 0xFFFF || runBytes > size) return nullptr;
  // Summed in 64 bits, because 65535 runs of 65535 glyphs at four bytes a handle would wrap a
  // 32-bit size and defeat the checks below.
  uint64_t handles = 0;
  for (DWORD i = 0; i < runs; ++i) handles += static_cast<WORD>(bytes[16 + 8 * i + 2] | bytes[16 + 8 * i + 3] << 8);
  if (runBytes + handles * 4 > size) return nullptr;
  uint64_t total = offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * runs + sizeof(HGLYPH) * handles;
  if (total > 0x7FFFFFFF) return nullptr;
  auto *gs = static_cast<FD_GLYPHSET *>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0x6D737052));
  if (!gs) return nullptr;
  gs->cjThis = static_cast<ULONG>(total);
  gs->flAccel = head[1];
  gs->cGlyphsSupported = static_cast<ULONG>(handles);
  gs->cRuns = runs;
  auto *hg = reinterpret_cast<HGLYPH *>(reinterpret_cast<BYTE *>(gs) + offsetof(FD_GLYPHSET, awcrun) +
                                        sizeof(WCRUN) * runs);
  const BYTE *src = bytes + runBytes;
  for (DWORD i = 0; i < runs; ++i) {
    WCRUN &r = gs->awcrun[i];
    const BYTE *e = bytes + 16 + 8 * i;
    r.wcLow = static_cast<WCHAR>(e[0] | e[1] << 8);
    r.cGlyphs = static_cast<USHORT>(e[2] | e[3] << 8);
    r.phg = hg;
    // hg runs on across the runs, so the next run's phg starts just behind this run's last handle.
    for (DWORD k = 0; k < r.cGlyphs; ++k, src += 4) memcpy(hg++, src, 4);
  }
  return gs;
}

// Called with hGlyphSetSemaphore held, because the Shift-JIS branch may fill the cache.
FD_GLYPHSET *GetVRDGlyphSet(PDEV *p, ULONG iFace) {
  NTFM *m = dfont_FaceMetrics(p, iFace);
  if (!m) return nullptr;
  return ntfm_Ifi(m)->jWinCharSet == kShiftJis ? shiftJisGlyphSet() : g_psGlyphSet;
}

PIFIMETRICS DDI_DrvQueryFont(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid) {
  (void)iFile;
  if (pid) *pid = 0;
  PDEV *p = asPdev(d);
  if (!p) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DevFontTables *t = dfont_Tables(p);
  // Face 0 is the engine's question for the number of faces.
  if (iFace == 0) return reinterpret_cast<PIFIMETRICS>(static_cast<ULONG_PTR>(t ? t->registered : 0));
  NTFM *m = dfont_FaceMetrics(p, iFace);
  if (!m) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ntfm_Ifi(m);
}

// A face without kerning pairs gives null with no error set, unlike a bad face or an unknown mode,
// which set ERROR_INVALID_PARAMETER.
PVOID DDI_DrvQueryFontTree(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR *pid) {
  (void)iFile;
  if (pid) *pid = 0;
  PDEV *p = asPdev(d);
  NTFM *m = p ? dfont_FaceMetrics(p, iFace) : nullptr;
  if (!m) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (iMode == QFT_KERNPAIRS) return m->kernPairs ? ntfm_Kern(m) : nullptr;
  if (iMode == QFT_GLYPHSET) {
    if (!hGlyphSetSemaphore) return nullptr;  // the driver was never enabled
    EngAcquireSemaphore(hGlyphSetSemaphore);
    FD_GLYPHSET *gs = GetVRDGlyphSet(p, iFace);
    EngReleaseSemaphore(hGlyphSetSemaphore);
    return gs;
  }
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

LONG DDI_DrvQueryFontData(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd, PVOID pv, ULONG cjSize) {
  if (!pfo) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  PDEV *p = asPdev(d);
  if (!p) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!dfont_Tables(p)) return -1;
  NTFM *m = dfont_FaceMetrics(p, pfo->iFace);
  if (!m) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  XFORMOBJ *xo = FONTOBJ_pxoGetXform(pfo);
  if (!xo) return -1;
  const IFIMETRICS *ifi = ntfm_Ifi(m);
  if (iMode == QFD_GLYPHANDBITMAP) {
    POINTL v;
    // Transforming 4096 units keeps 12 extra bits of precision, which the shift by 12 removes
    // after the multiplication. If 4096 units map to 2048 in 28.4, a 600-unit glyph gives 600 *
    // 2048 >> 12 = 300, which rounds to 304, or 19 pixels.
    if (!toDevice(xo, 4096, 0, &v)) return -1;
    if (pgd) {
      int64_t w = widthOf(m, hg);
      memset(pgd, 0, sizeof *pgd);
      pgd->hg = hg;
      pgd->fxD = pgd->fxAB = roundFix((w * iHipot(v.x, v.y)) >> 12);
      pgd->fxA = 0;
      POINTL top, bottom;
      if (!toDevice(xo, 0, ifi->rclFontBox.top, &top) || !toDevice(xo, 0, ifi->rclFontBox.bottom, &bottom)) return -1;
      int64_t lt = iHipot(top.x, top.y), lb = iHipot(bottom.x, bottom.y);
      // iHipot returns a length without direction, so the sign is taken back from the notional
      // font box.
      pgd->fxInkTop = roundFix(ifi->rclFontBox.top < 0 ? -lt : lt);
      pgd->fxInkBottom = roundFix(ifi->rclFontBox.bottom < 0 ? -lb : lb);
      // The high half of the 64-bit value takes the 28.4 number; the fraction in the low half
      // stays zero from the memset.
      pgd->ptqD.x.u.HighPart = roundFix((static_cast<int64_t>(v.x) * w) >> 12);
      pgd->ptqD.y.u.HighPart = roundFix((static_cast<int64_t>(v.y) * w) >> 12);
    }
    return 0;
  }
  if (iMode != QFD_MAXEXTENTS) return -1;
  // A missing or short buffer is answered with the size needed, and nothing is written.
  if (!pv || cjSize < DFONT_DEVMETRICS_SIZE) return DFONT_DEVMETRICS_SIZE;
  FD_DEVICEMETRICS dm{};
  // The fallback of 1000 also keeps the divisions by u below from dividing by zero.
  LONG u = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
  POINTL base, side;
  if (!toDevice(xo, u, 0, &base) || !toDevice(xo, 0, -u, &side)) return -1;
  LONG e = iHipot(base.x, base.y), o = iHipot(side.x, side.y);
  dm.flRealizedType = 0;
  // Dividing by the length gives a unit vector along the baseline. A zero length leaves the vector
  // at zero instead of dividing by it.
  if (e) dm.pteBase = POINTE{static_cast<FLOATL>(base.x) / e, static_cast<FLOATL>(base.y) / e};
  if (o) dm.pteSide = POINTE{static_cast<FLOATL>(side.x) / o, static_cast<FLOATL>(side.y) / o};
  LONG h = o / 16;
  LONG yres = DDMS_GetWord(p, kSetYResolution);
  if (yres <= 0) yres = 600;
  LONG pts = h * 72 / yres;
  BYTE pf = ifi->jWinPitchAndFamily;
  LONG extPts;
  // These test single bits of the family, so a family of 0x30 takes the first branch as well.
  if (pf & 0x10) extPts = 2;
  else if (pf & 0x20) extPts = pts <= 12 ? 2 : pts < 14 ? 3 : 4;
  else extPts = pts * 196 / u;
  LONG extPx = extPts * yres / 72;
  bool fixed = (pf & 0x0F) == 1;
  bool dbcsFixed = (ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
  // The part of the font box that exceeds the em, in pixels, is the internal leading, and the
  // external leading is reduced by it. With a box from 950 to -250, an em of 1000 and h = 110 at
  // 600 dpi, i is 22; a 0x20 family at 13 points wants 3 points or 25 pixels, leaving 3 pixels
  // external.
  LONG i = (ifi->rclFontBox.top - ifi->rclFontBox.bottom - u) * h / u;
  if (i < 0) i = 0;
  if (!fixed && !dbcsFixed) {
    dm.lNonLinearExtLeading = extPx > i ? (extPx - i) * 16 : 0;
    dm.lNonLinearIntLeading = i * 16;
  }
  POINTL mx;
  if (!toDevice(xo, ifi->fwdMaxCharInc, 0, &mx)) return -1;
  dm.cxMax = static_cast<ULONG>(iHipot(mx.x, mx.y) / 16);
  dm.lD = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) ? static_cast<LONG>(dm.cxMax) : 0;
  POINTL asc, desc;
  LONG top = ifi->rclFontBox.top, bottom = ifi->rclFontBox.bottom;
  LONG d0 = bottom < 0 ? -bottom : bottom;
  // For a fixed-pitch face the descender is set so that ascent and descent add up to one em: with
  // u 1000, top 800 and bottom -300 it becomes 300 + (1000 - 800 - 300) = 200. It stops at 0 when
  // the top is above the em.
  if (fixed && !dbcsFixed) d0 = d0 + (u - top + bottom) < 0 ? 0 : d0 + (u - top + bottom);
  if (!toDevice(xo, 0, top, &asc) || !toDevice(xo, 0, d0, &desc)) return -1;
  dm.fxMaxAscender = roundFix(iHipot(asc.x, asc.y));
  dm.fxMaxDescender = roundFix(iHipot(desc.x, desc.y));
  POINTL pts4[4] = {{0, -ifi->fwdUnderscorePosition},
                    {0, -ifi->fwdStrikeoutPosition},
                    {0, ifi->fwdUnderscoreSize},
                    {0, ifi->fwdUnderscoreSize}};
  // XF_LTOL yields whole device units, not the 28.4 values toDevice gives, and the four points are
  // converted in place.
  if (!XFORMOBJ_bApplyXform(xo, XF_LTOL, 4, pts4, pts4)) return -1;
  dm.ptlUnderline1 = pts4[0];
  dm.ptlStrikeOut = pts4[1];
  dm.ptlULThickness = pts4[2];
  dm.ptlSOThickness = pts4[3];
  memcpy(pv, &dm, DFONT_DEVMETRICS_SIZE);
  return DFONT_DEVMETRICS_SIZE;
}

// Uses the same scale and rounding as fxD in DDI_DrvQueryFontData, so the two answers agree for a
// glyph. A request for zero glyphs succeeds before the other arguments are looked at.
BOOL DDI_DrvQueryAdvanceWidths(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH *phg, PVOID pvWidths, ULONG cGlyphs) {
  if (cGlyphs == 0) return TRUE;
  PDEV *p = asPdev(d);
  if (!p || !pfo || !phg || !pvWidths || (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!dfont_Tables(p)) return FALSE;
  NTFM *m = dfont_FaceMetrics(p, pfo->iFace);
  if (!m) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  POINTL v;
  if (!toDevice(FONTOBJ_pxoGetXform(pfo), 4096, 0, &v)) return FALSE;
  int64_t s = iHipot(v.x, v.y);
  auto *out = static_cast<USHORT *>(pvWidths);
  for (ULONG i = 0; i < cGlyphs; ++i) {
    int64_t w = widthOf(m, phg[i]);
    out[i] = static_cast<USHORT>(roundFix((w * s) >> 12));
  }
  return TRUE;
}

ULONG DDI_DrvGetGlyphMode(DHPDEV d, FONTOBJ *pfo) {
  (void)d;
  (void)pfo;
  return FO_GLYPHBITS;
}
