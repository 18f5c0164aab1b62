// Palettes and their selection into a DC.
#include <string.h>

#include <algorithm>

#include "gdiobj.h"
#include "win/winbase.h"
#include "win/winerror.h"

using namespace gdi;

extern "C" {

// Creates palettes from a caller's table, copies their entries out and ties them to a DC. A DC
// stores just the palette's handle and does not own it, so realising checks that the palette still
// exists. Realising maps no colours: it only reports the number of entries.
HPALETTE WINAPI CreatePalette(const LOGPALETTE *plpal) {
  if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0 || plpal->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<Palette>();
  p->entries.resize(plpal->palNumEntries);
  memcpy(p->entries.data(), plpal->palPalEntry, plpal->palNumEntries * sizeof(PALETTEENTRY));
  return static_cast<HPALETTE>(Insert(std::move(p)));
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  const Palette *p = GetAs<Palette>(hpal, kPalette);
  if (!p) return 0;
  UINT n = static_cast<UINT>(p->entries.size());
  if (!pPalEntries) return n;
  if (iStart >= n) return 0;
  // Clipped to the end: with 20 entries, a start of 18 and a count of 5 copy 2. The test above
  // keeps the subtraction from wrapping.
  UINT k = std::min(cEntries, n - iStart);
  memcpy(pPalEntries, p->entries.data() + iStart, k * sizeof(PALETTEENTRY));
  return k;
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc || !Get(hPal, kPalette)) return nullptr;
  HPALETTE old = dc->palette;
  dc->palette = hPal;
  return old;
}

UINT WINAPI RealizePalette(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return GDI_ERROR;
  // A palette deleted while selected counts as 0 entries and sets no error.
  const Palette *p = static_cast<const Palette *>(KindOf(dc->palette) == kPalette ? Get(dc->palette, kPalette) : nullptr);
  return p ? static_cast<UINT>(p->entries.size()) : 0;
}

}  // extern "C"
