// Palettes and colour translations. A palette says how a pixel value reads
// as a colour: PAL_RGB 0x00BBGGRR (red lowest), PAL_BGR 0x00RRGGBB (blue
// lowest, the byte order of a 24-bit DIB), bit fields, or an index into
// entries kept as 0x00BBGGRR.
#include "eng.h"

namespace eng {

namespace {

// Translates pixel values between palettes by way of an RGB colour. PalToRgb reads a pixel under
// the source palette and PalFromRgb writes the colour under the destination palette. NewXlate
// pairs copies of two palettes and, for an indexed source that differs from the destination, works
// out each result ahead in a table, which XLATEOBJ_iXlate then reads. Equal palettes make the
// translation trivial and pixels pass unchanged. Palettes and translations are registered in the
// live-object table when made and taken out before they are deleted.
int LowBit(ULONG m) {
  if (!m) return 0;
  int n = 0;
  while (!(m & 1)) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Scales a field to 0..255, rounding to nearest by adding half of max. With mask 0x7C00 the pixel
// 0x4000 gives f = 16 and max = 31, so (4080 + 15) / 31 = 132. The mask's bits must be adjacent
// for max to be the largest field value.
uint8_t FieldToByte(ULONG v, ULONG mask) {
  if (!mask) return 0;
  int lo = LowBit(mask);
  ULONG f = (v & mask) >> lo;
  ULONG max = mask >> lo;
  return uint8_t((f * 255 + max / 2) / max);
}

// The reverse scaling, where 127 is the rounding half of 255. Byte 132 under mask 0x7C00 gives
// (4092 + 127) / 255 = 16, shifted back to 0x4000.
ULONG ByteToField(uint8_t b, ULONG mask) {
  if (!mask) return 0;
  int lo = LowBit(mask);
  ULONG max = mask >> lo;
  return ((ULONG(b) * max + 127) / 255) << lo;
}

}  // namespace

Rgb PalToRgb(const Palette &p, ULONG v) {
  switch (p.mode) {
    case PAL_INDEXED:
      // An index past the last entry gives a default Rgb instead of reading outside the entries.
      if (v < p.entries.size()) return ColorrefToRgb(p.entries[v]);
      return Rgb{};
    case PAL_BITFIELDS:
      return Rgb{FieldToByte(v, p.masks[0]), FieldToByte(v, p.masks[1]), FieldToByte(v, p.masks[2])};
    case PAL_RGB:
      return ColorrefToRgb(v);
    case PAL_BGR:
    default:
      return Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }
}

ULONG PalFromRgb(const Palette &p, Rgb c) {
  switch (p.mode) {
    case PAL_INDEXED: {
      // Nearest entry by squared distance.
      ULONG best = 0;
      // A negative distance marks that no entry has been tried yet; an empty palette therefore
      // gives index 0.
      long bestD = -1;
      for (size_t i = 0; i < p.entries.size(); ++i) {
        Rgb e = ColorrefToRgb(p.entries[i]);
        long dr = long(e.r) - c.r, dg = long(e.g) - c.g, db = long(e.b) - c.b;
        long d = dr * dr + dg * dg + db * db;
        // Strictly smaller, so the first of several equally near entries wins. For grey 128
        // against black and white the distances are 49152 and 48387, which picks white.
        if (bestD < 0 || d < bestD) {
          bestD = d;
          best = ULONG(i);
        }
      }
      return best;
    }
    case PAL_BITFIELDS:
      return ByteToField(c.r, p.masks[0]) | ByteToField(c.g, p.masks[1]) | ByteToField(c.b, p.masks[2]);
    case PAL_RGB:
      return ULONG(c.r) | ULONG(c.g) << 8 | ULONG(c.b) << 16;
    case PAL_BGR:
    default:
      return ULONG(c.b) | ULONG(c.g) << 8 | ULONG(c.r) << 16;
  }
}

Palette DefaultPalette(ULONG iFormat) {
  Palette p;
  switch (iFormat) {
    case BMF_1BPP:
      p.mode = PAL_INDEXED;
      p.entries = {0x000000, 0xFFFFFF};
      break;
    case BMF_4BPP:
    case BMF_8BPP: {
      // A grey ramp: indexed bitmaps without a palette of their own are
      // masks and grey images in this driver set.
      p.mode = PAL_INDEXED;
      ULONG n = iFormat == BMF_4BPP ? 16 : 256;
      for (ULONG i = 0; i < n; ++i) {
        // Spreads the ramp over the full range: with 16 entries the step is 17, so entry 1 is
        // 0x111111 and entry 15 is 0xFFFFFF.
        ULONG g = i * 255 / (n - 1);
        p.entries.push_back(g | g << 8 | g << 16);
      }
      break;
    }
    case BMF_16BPP:
      p.mode = PAL_BITFIELDS;
      p.masks[0] = 0x7C00;
      p.masks[1] = 0x03E0;
      p.masks[2] = 0x001F;
      break;
    default:
      p.mode = PAL_BGR;
      break;
  }
  return p;
}

// Compares just what the mode uses. Indexed entries must match in order too, since the same
// colours at other positions need different pixel values.
bool SamePalette(const Palette &a, const Palette &b) {
  if (a.mode != b.mode) return false;
  if (a.mode == PAL_INDEXED) return a.entries == b.entries;
  if (a.mode == PAL_BITFIELDS)
    return a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
  return true;
}

Palette *PaletteFromHandle(HPALETTE h) { return As<Palette>(h, Kind::Palette); }

}  // namespace eng

using eng::Palette;
using eng::Xlate;

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue) {
  // An indexed palette needs 1 to 65536 entries, and bit fields need all three masks, as a zero
  // mask would lose its channel.
  if ((iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR) ||
      (iMode == PAL_INDEXED && (cColors == 0 || cColors > 65536)) ||
      (iMode == PAL_BITFIELDS && (!flRed || !flGreen || !flBlue))) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Palette *p = new (std::nothrow) Palette;
  if (!p) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  p->mode = iMode;
  if (iMode == PAL_INDEXED) {
    p->entries.assign(cColors, 0);
    // Without colours the entries stay black. The top byte of each given colour is dropped, which
    // keeps entries comparable in SamePalette.
    if (pulColors)
      for (ULONG i = 0; i < cColors; ++i) p->entries[i] = pulColors[i] & 0xFFFFFF;
  }
  p->masks[0] = flRed;
  p->masks[1] = flGreen;
  p->masks[2] = flBlue;
  eng::Register(p, eng::Kind::Palette);
  return reinterpret_cast<HPALETTE>(p);
}

BOOL EngDeletePalette(HPALETTE hpal) {
  Palette *p = eng::PaletteFromHandle(hpal);
  if (!p) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  eng::Unregister(p);
  delete p;
  return TRUE;
}

namespace eng {

XLATEOBJ *NewXlate(const Palette &src, const Palette &dst) {
  Xlate *x = new (std::nothrow) Xlate;
  if (!x) return nullptr;
  // The palettes are copied, so deleting either one later does not affect the translation.
  x->src = src;
  x->dst = dst;
  x->xo.iSrcType = USHORT(src.mode);
  x->xo.iDstType = USHORT(dst.mode);
  if (SamePalette(src, dst)) {
    x->xo.flXlate = XO_TRIVIAL;
  } else if (src.mode == PAL_INDEXED) {
    // pulXlate points into this vector's storage, so the table must not be resized once it is set.
    // Other sources get no table, as their pixel values are not limited to a short list of
    // indexes.
    x->table.resize(src.entries.size());
    for (size_t i = 0; i < x->table.size(); ++i) x->table[i] = PalFromRgb(dst, ColorrefToRgb(src.entries[i]));
    x->xo.flXlate = XO_TABLE;
    x->xo.cEntries = ULONG(x->table.size());
    x->xo.pulXlate = x->table.data();
  }
  // Added to the flags already set, since a translation to two colours may also be trivial or have
  // a table.
  if (dst.mode == PAL_INDEXED && dst.entries.size() == 2) x->xo.flXlate |= XO_TO_MONO;
  static std::atomic<ULONG> uniq{0};
  // The atomic counter gives translations made on different threads different numbers, starting at
  // 1.
  x->xo.iUniq = ++uniq;
  Register(x, Kind::Xlate);
  return &x->xo;
}

}  // namespace eng

// A null handle selects the default palette of the format, which must then have a known pixel
// size. A handle that is not null but not live is refused, not replaced by a default. With a live
// palette the format is not looked at.
XLATEOBJ *HostEngCreateXlate(HPALETTE hpalSrc, ULONG iSrcFormat, HPALETTE hpalDst, ULONG iDstFormat) {
  Palette src, dst;
  if (Palette *p = eng::PaletteFromHandle(hpalSrc))
    src = *p;
  else if (hpalSrc || !bmf_BitsPerPixel(iSrcFormat))
    return eng::SetLastErr(ERROR_INVALID_PARAMETER), nullptr;
  else
    src = eng::DefaultPalette(iSrcFormat);
  if (Palette *p = eng::PaletteFromHandle(hpalDst))
    dst = *p;
  else if (hpalDst || !bmf_BitsPerPixel(iDstFormat))
    return eng::SetLastErr(ERROR_INVALID_PARAMETER), nullptr;
  else
    dst = eng::DefaultPalette(iDstFormat);
  XLATEOBJ *x = eng::NewXlate(src, dst);
  if (!x) eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
  return x;
}

void HostEngDeleteXlate(XLATEOBJ *pxlo) {
  Xlate *x = eng::As<Xlate>(pxlo, eng::Kind::Xlate);
  if (!x) return;
  eng::Unregister(x);
  delete x;
}

ULONG XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor) {
  // Tested before the table lookup, so trivial translations made by a driver also end here.
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  if (Xlate *x = eng::As<Xlate>(pxlo, eng::Kind::Xlate)) {
    // Indexes past the table give 0. From the default 1 bpp palette to the default 16 bpp one the
    // table is {0, 0x7FFF}: pixel 1 gives 0x7FFF, pixel 2 gives 0.
    if (!x->table.empty()) return iColor < x->table.size() ? x->table[iColor] : 0;
    return eng::PalFromRgb(x->dst, eng::PalToRgb(x->src, iColor));
  }
  // A translation the driver made itself: only its table can be used.
  if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
  return iColor;
}

ULONG *XLATEOBJ_piVector(XLATEOBJ *pxlo) {
  // Null also for translations that are computed pixel by pixel; callers then have to use
  // XLATEOBJ_iXlate.
  if (!pxlo || !(pxlo->flXlate & XO_TABLE)) return nullptr;
  return pxlo->pulXlate;
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ *pxlo, ULONG iPal, ULONG cPal, ULONG *pPal) {
  Xlate *x = eng::As<Xlate>(pxlo, eng::Kind::Xlate);
  if (!x) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Palette *p = nullptr;
  if (iPal == XO_SRCPALETTE || iPal == XO_SRCBITFIELDS)
    p = &x->src;
  else if (iPal == XO_DESTPALETTE || iPal == XO_DESTDCPALETTE || iPal == XO_DESTBITFIELDS)
    p = &x->dst;
  if (!p) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (iPal == XO_SRCBITFIELDS || iPal == XO_DESTBITFIELDS) {
    // A palette of another mode has no masks to give. This returns 0 without setting an error,
    // unlike an unknown iPal.
    if (p->mode != PAL_BITFIELDS) return 0;
    if (!pPal) return 3;
    ULONG n = cPal < 3 ? cPal : 3;
    for (ULONG i = 0; i < n; ++i) pPal[i] = p->masks[i];
    return n;
  }
  if (p->mode != PAL_INDEXED) return 0;
  ULONG have = ULONG(p->entries.size());
  // Without a buffer the return value is the number of entries, so a caller can size one and call
  // again.
  if (!pPal) return have;
  // Copies no more than the buffer holds: with 256 entries and cPal 16, the first 16 are written
  // and 16 is returned.
  ULONG n = cPal < have ? cPal : have;
  for (ULONG i = 0; i < n; ++i) pPal[i] = p->entries[i];
  return n;
}
