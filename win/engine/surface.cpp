// Engine bitmaps and device surfaces. A bitmap holds real pixels; a device
// surface is the driver's, and the engine's fallbacks draw on a shadow
// bitmap of the same size made on first need.
#include <algorithm>
#include <cstring>

#include "eng.h"

namespace eng {

Surface *SurfaceFromHandle(HSURF h) { return As<Surface>(h, Kind::Surface); }

Surface *SurfaceFromObj(SURFOBJ *so) { return As<Surface>(so, Kind::Surface); }

namespace {

// Stride of a row in bytes, DWORD aligned; 0 when the sizes do not fit.
uint64_t AlignedStride(LONG cx, ULONG bpp) { return ((uint64_t(cx) * bpp + 31) / 32) * 4; }

// The limit is in bytes, as it is compared with stride times height. It keeps the size within the
// ULONG of cjBits.
constexpr uint64_t kMaxBits = uint64_t(1) << 31;

// Makes a registered bitmap over the caller's pixels, or over zeroed memory of its own when pvBits
// is null. The caller's pixels are used in place, so they must outlive the surface.
Surface *NewBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  ULONG bpp = bmf_BitsPerPixel(iFormat);
  if (!bpp || sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t minStride = (uint64_t(sizl.cx) * bpp + 7) / 8;
  // lWidth is a row length in bytes and matters only with caller pixels; zero asks for the
  // DWORD-aligned length. For 10 pixels at 1 bit the least stride is 2 bytes and the aligned one
  // is 4.
  uint64_t stride = pvBits ? uint64_t(lWidth) : AlignedStride(sizl.cx, bpp);
  if (pvBits && stride == 0) stride = AlignedStride(sizl.cx, bpp);
  if (stride < minStride || stride * uint64_t(sizl.cy) > kMaxBits) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Surface *s = new (std::nothrow) Surface;
  if (!s) {
    SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uint64_t cj = stride * uint64_t(sizl.cy);
  uint8_t *bits = static_cast<uint8_t *>(pvBits);
  if (!bits) {
    try {
      s->own.assign(size_t(cj), 0);
    } catch (...) {
      delete s;
      SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    bits = s->own.data();
  }
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = sizl;
  s->so.cjBits = ULONG(cj);
  s->so.pvBits = bits;
  s->so.iBitmapFormat = iFormat;
  s->so.iType = STYPE_BITMAP;
  s->so.fjBitmap = USHORT(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  if (fl & BMF_TOPDOWN) {
    s->so.pvScan0 = bits;
    s->so.lDelta = LONG(stride);
  } else {
    // In a bottom-up bitmap the top row is the last one in memory. Pointing pvScan0 there with a
    // negative lDelta lets GetPixel and PutPixel use the same row formula for both orders.
    s->so.pvScan0 = bits + (uint64_t(sizl.cy) - 1) * stride;
    s->so.lDelta = -LONG(stride);
  }
  // The counter is shared by all bitmaps and atomic, so bitmaps made at once on several threads
  // get different numbers.
  static std::atomic<ULONG> uniq{0};
  s->so.iUniq = ++uniq;
  s->pal = DefaultPalette(iFormat);
  s->formatCompat = iFormat;
  Register(s, Kind::Surface);
  return s;
}

}  // namespace

// Gives the bitmap that the engine can draw on: the surface itself if it has pixels, otherwise its
// shadow, which is made once and then reused. Returns null for an unknown surface or when the
// shadow cannot be made.
Surface *DrawTarget(SURFOBJ *so) {
  Surface *s = SurfaceFromObj(so);
  if (!s) return nullptr;
  if (s->so.iType == STYPE_BITMAP) return s;
  if (!s->shadow) {
    // A device surface may name a format without a pixel depth; its shadow then uses 24 bits, the
    // same fallback that NewDeviceSurface takes for the palette.
    ULONG fmt = bmf_BitsPerPixel(s->formatCompat) ? s->formatCompat : BMF_24BPP;
    Surface *b = NewBitmap(s->so.sizlBitmap, 0, fmt, BMF_TOPDOWN, nullptr);
    if (!b) return nullptr;
    // The shadow is owned by its surface, never handed out.
    Unregister(b);
    b->pal = s->pal;
    // Paper starts white; where white is all bits set (direct colours) the
    // whole page is set at once.
    ULONG white = PalFromRgb(b->pal, Rgb{255, 255, 255});
    ULONG bpp = bmf_BitsPerPixel(fmt);
    // A shift by 32 is undefined for a 32-bit value, hence the separate case. At 24 bits the mask
    // is 0xFFFFFF.
    ULONG all = bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
    // The fast fill also fits a palette whose white index has all bits set, such as 15 at 4 bits.
    // Any other index must be written pixel by pixel.
    if ((white & all) == all) {
      std::fill(b->own.begin(), b->own.end(), uint8_t(0xFF));
    } else {
      for (LONG y = 0; y < b->so.sizlBitmap.cy; ++y)
        for (LONG x = 0; x < b->so.sizlBitmap.cx; ++x) PutPixel(*b, x, y, white);
    }
    s->shadow.reset(b);
  }
  return s->shadow.get();
}

// Returns the raw pixel value, a palette index or packed colour, not an RGB. The coordinates are
// not checked here, so callers must keep them inside the bitmap. An unhandled format reads as 0.
ULONG GetPixel(const Surface &s, LONG x, LONG y) {
  const uint8_t *row = static_cast<const uint8_t *>(s.so.pvScan0) + int64_t(y) * s.so.lDelta;
  switch (s.so.iBitmapFormat) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
    case BMF_24BPP: return ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16;
    case BMF_32BPP: {
      ULONG v;
      // Copied bytewise because the caller's pixel memory need not be aligned for a ULONG.
      memcpy(&v, row + 4 * size_t(x), 4);
      return v;
    }
  }
  return 0;
}

// The counterpart of GetPixel, with the same layout and the same demand on the coordinates. Value
// bits beyond the pixel depth are dropped, and at 1 and 4 bits the neighbours in the byte are
// kept.
void PutPixel(Surface &s, LONG x, LONG y, ULONG v) {
  uint8_t *row = static_cast<uint8_t *>(s.so.pvScan0) + int64_t(y) * s.so.lDelta;
  switch (s.so.iBitmapFormat) {
    case BMF_1BPP: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case BMF_4BPP:
      if (x & 1)
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F));
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
      break;
    case BMF_8BPP: row[x] = uint8_t(v); break;
    case BMF_16BPP:
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      break;
    case BMF_24BPP:
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
      break;
    case BMF_32BPP: memcpy(row + 4 * size_t(x), &v, 4); break;
  }
}

}  // namespace eng

using eng::Surface;

// The handle is the address of the Surface, the same value as in so.hsurf, so it can be cast to
// HSURF for the other surface calls.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  return reinterpret_cast<HBITMAP>(eng::NewBitmap(sizl, lWidth, iFormat, fl, pvBits));
}

namespace {
// Sets up a surface whose pixels belong to the driver, known to it by dhsurf. No pixel memory is
// made here; DrawTarget adds the shadow when the engine first has to draw.
Surface *NewDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat, USHORT type) {
  if (sizl.cx <= 0 || sizl.cy <= 0) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Surface *s = new (std::nothrow) Surface;
  if (!s) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->so.dhsurf = dhsurf;
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = type;
  s->formatCompat = iFormatCompat;
  s->pal = eng::DefaultPalette(bmf_BitsPerPixel(iFormatCompat) ? iFormatCompat : BMF_24BPP);
  eng::Register(s, eng::Kind::Surface);
  return s;
}
}  // namespace

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  return reinterpret_cast<HSURF>(NewDeviceSurface(dhsurf, sizl, iFormatCompat, STYPE_DEVICE));
}

HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  return reinterpret_cast<HBITMAP>(NewDeviceSurface(dhsurf, sizl, iFormatCompat, STYPE_DEVBITMAP));
}

// Ties a surface to its device and records which drawing calls the driver hooks. Handles and flags
// are checked before anything is stored, so a failed call changes nothing.
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  Surface *s = eng::SurfaceFromHandle(hsurf);
  eng::Device *d = eng::As<eng::Device>(hdev, eng::Kind::Device);
  if (!s || !d) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (flHooks & ~FLONG(HOOK_FLAGS)) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->so.hdev = hdev;
  s->so.dhpdev = d->dhpdev;
  s->hooks = flHooks;
  s->dev = d;
  // The device's default palette replaces the one chosen from the format. A shadow that already
  // exists keeps the palette it was made with, so the association should come before the first
  // drawing.
  if (eng::Palette *p = eng::PaletteFromHandle(d->devinfo.hpalDefault)) s->pal = *p;
  return TRUE;
}

// The lock count is not consulted, so SURFOBJ pointers from EngLockSurface must no longer be in
// use.
BOOL EngDeleteSurface(HSURF hsurf) {
  Surface *s = eng::SurfaceFromHandle(hsurf);
  if (!s) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  eng::Unregister(s);
  delete s;
  return TRUE;
}

// Only counts the lock and never waits. Each successful call needs one EngUnlockSurface.
SURFOBJ *EngLockSurface(HSURF hsurf) {
  Surface *s = eng::SurfaceFromHandle(hsurf);
  if (!s) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++s->locks;
  return &s->so;
}

void EngUnlockSurface(SURFOBJ *pso) {
  Surface *s = eng::SurfaceFromObj(pso);
  if (!s || s->locks == 0) {
    eng::DebugSink("EngUnlockSurface: surface not locked");
    return;
  }
  --s->locks;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  Surface *s = eng::SurfaceFromHandle(hsurf);
  if (!s) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->banding = true;
  return TRUE;
}

// Fills with a raw pixel value in the target's format, not an RGB. On a device surface this paints
// the shadow, creating it if needed.
BOOL EngEraseSurface(SURFOBJ *pso, RECTL *prcl, ULONG iColor) {
  Surface *t = eng::DrawTarget(pso);
  if (!t || !prcl) {
    eng::SetLastErr(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RECTL all{0, 0, t->so.sizlBitmap.cx, t->so.sizlBitmap.cy};
  // PutPixel checks no bounds, so the rectangle must be limited to the surface before the loops.
  // Right and bottom are exclusive.
  RECTL r = eng::RectAnd(eng::Ordered(*prcl), all);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) eng::PutPixel(*t, x, y, iColor);
  return TRUE;
}

BOOL HostEngReadPixel(HSURF hsurf, LONG x, LONG y, ULONG *pValue) {
  Surface *s = eng::SurfaceFromHandle(hsurf);
  if (!s || !pValue) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reading does not create a shadow. A device surface the engine has not drawn on yet therefore
  // has nothing to read, and the call fails.
  const Surface *t = s->so.iType == STYPE_BITMAP ? s : s->shadow.get();
  if (!t || x < 0 || y < 0 || x >= t->so.sizlBitmap.cx || y >= t->so.sizlBitmap.cy) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pValue = eng::GetPixel(*t, x, y);
  return TRUE;
}
