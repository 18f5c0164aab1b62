// Brush objects: solid, pattern and hatch brushes, and the driver's
// realisation of them, owned by the brush and made on first demand.
#include "eng.h"

using eng::Brush;

namespace {

// Makes the engine's brushes and gets the driver to realise them when pvGetRbrush is first asked.
// The creators take a registered record from NewBrush, fill in a colour, pattern or hatch, and
// hand out its embedded BRUSHOBJ. A target surface must be set before the first realisation, since
// it supplies the device, its hook and the palette. During that hook the driver calls
// BRUSHOBJ_pvAllocRbrush for its memory, which the brush then keeps until it is deleted.
Brush *NewBrush() {
  Brush *b = new (std::nothrow) Brush;
  if (!b) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  eng::Register(b, eng::Kind::Brush);
  return b;
}

// The 8x8 cells of the hatch styles, top row first, bit 7 leftmost.
const BYTE kHatch[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

}  // namespace

namespace eng {

// The cell repeats every 8 pixels in both directions. Masking with 7 also works for negative
// positions: x = -1 gives column 7, the lowest bit.
bool HatchBit(ULONG hatch, LONG x, LONG y) {
  if (hatch >= HS_DDI_MAX) return false;
  return (kHatch[hatch][y & 7] >> (7 - (x & 7))) & 1;
}

}  // namespace eng

BRUSHOBJ *HostEngCreateSolidBrush(ULONG iSolidColor, COLORREF logical) {
  Brush *b = NewBrush();
  if (!b) return nullptr;
  b->bo.iSolidColor = iSolidColor;
  b->rgb = logical & 0xFFFFFF;
  return &b->bo;
}

// Only the handle is stored, and it is looked up again at realisation, so the pattern surface must
// still exist then.
BRUSHOBJ *HostEngCreatePatternBrush(HSURF pattern) {
  eng::Surface *s = eng::SurfaceFromHandle(pattern);
  if (!s || s->so.iType != STYPE_BITMAP) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Brush *b = NewBrush();
  if (!b) return nullptr;
  // 0xFFFFFFFF marks a brush that is not solid; BRUSHOBJ_ulGetBrushColor relies on it.
  b->bo.iSolidColor = 0xFFFFFFFF;
  b->pattern = pattern;
  b->rgb = 0xFFFFFFFF;
  return &b->bo;
}

BRUSHOBJ *HostEngCreateHatchBrush(ULONG iHatch, ULONG iColor) {
  if (iHatch >= HS_DDI_MAX) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Brush *b = NewBrush();
  if (!b) return nullptr;
  b->bo.iSolidColor = 0xFFFFFFFF;
  b->hatch = iHatch;
  b->hatchColor = iColor;
  b->rgb = 0xFFFFFFFF;
  return &b->bo;
}

void HostEngBrushSetTarget(BRUSHOBJ *pbo, SURFOBJ *psoTarget) {
  if (Brush *b = eng::As<Brush>(pbo, eng::Kind::Brush)) b->target = psoTarget;
}

void HostEngDeleteBrush(BRUSHOBJ *pbo) {
  Brush *b = eng::As<Brush>(pbo, eng::Kind::Brush);
  if (!b) return;
  // Out of the table before the memory goes, so that a later lookup of this pointer is refused.
  eng::Unregister(b);
  delete b;
}

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj) {
  Brush *b = eng::As<Brush>(pbo, eng::Kind::Brush);
  if (!b) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    // A request for 0 bytes still takes one, because an empty rbrush means to BRUSHOBJ_pvGetRbrush
    // that the driver allocated nothing.
    b->rbrush.assign(cj ? cj : 1, 0);
  } catch (...) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // assign may move the storage, so the public pointer is set anew after each allocation.
  b->bo.pvRbrush = b->rbrush.data();
  return b->rbrush.data();
}

// Returns the driver's realisation, made on the first call and reused after that. A failed attempt
// leaves realized false, so the next call tries again.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo) {
  if (!pbo) return nullptr;
  Brush *b = eng::As<Brush>(pbo, eng::Kind::Brush);
  // A brush that is not in the engine's table is not cast; its public field is all that can be
  // read.
  if (!b) return pbo->pvRbrush;
  if (b->realized) return b->bo.pvRbrush;
  eng::Surface *t = eng::SurfaceFromObj(b->target);
  eng::Device *d = t ? t->dev : nullptr;
  auto realize = d ? eng::Hook<PFN_DrvRealizeBrush>(d->fn[INDEX_DrvRealizeBrush]) : nullptr;
  if (!realize) return nullptr;
  SURFOBJ *pat = nullptr;
  HSURF tmp = nullptr;
  XLATEOBJ *xlo = nullptr;
  ULONG iHatch = b->hatch;
  if (b->pattern) {
    eng::Surface *ps = eng::SurfaceFromHandle(b->pattern);
    if (!ps) return nullptr;
    pat = &ps->so;
    xlo = eng::NewXlate(ps->pal, t->pal);
    // A value past the last hatch style tells the driver to use the pattern surface.
    iHatch = HS_DDI_MAX;
  } else if (b->hatch < HS_DDI_MAX) {
    // The hatch as a monochrome pattern: 1 draws the hatch colour.
    SIZEL sz{8, 8};
    tmp = reinterpret_cast<HSURF>(EngCreateBitmap(sz, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
    eng::Surface *ps = eng::SurfaceFromHandle(tmp);
    if (!ps) return nullptr;
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 8; ++x) eng::PutPixel(*ps, x, y, eng::HatchBit(b->hatch, x, y) ? 1 : 0);
    pat = &ps->so;
    eng::Palette two;
    two.mode = PAL_INDEXED;
    eng::Rgb hc = eng::PalToRgb(t->pal, b->hatchColor);
    // Index 0 is white and index 1 the hatch colour, red lowest: r = 0xFF, g = 0x80, b = 0 gives
    // 0x0080FF.
    two.entries = {0xFFFFFF, ULONG(hc.r) | ULONG(hc.g) << 8 | ULONG(hc.b) << 16};
    ps->pal = two;
    xlo = eng::NewXlate(ps->pal, t->pal);
  } else if (d->devinfo.flGraphicsCaps & GCAPS_DITHERONREALIZE) {
    // A solid colour is realised only by a driver that dithers it itself.
    iHatch = RB_DITHERCOLOR | b->rgb;
  } else {
    return nullptr;
  }
  BOOL ok = realize(&b->bo, b->target, pat, nullptr, xlo, iHatch);
  // The translation and the hatch bitmap last only for the hook call and are freed whether it
  // succeeds or not.
  if (xlo) HostEngDeleteXlate(xlo);
  if (tmp) EngDeleteSurface(tmp);
  // Success needs both a TRUE from the driver and memory taken through BRUSHOBJ_pvAllocRbrush.
  if (!ok || b->rbrush.empty()) return nullptr;
  b->realized = true;
  return b->bo.pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ *pbo) {
  if (!pbo) return 0xFFFFFFFF;
  if (Brush *b = eng::As<Brush>(pbo, eng::Kind::Brush)) return b->bo.iSolidColor == 0xFFFFFFFF ? 0xFFFFFFFF : b->rgb;
  return pbo->iSolidColor;
}
