// Raster drawing between memory DCs: bit-block transfers with the raster
// operations the previews use, rectangle fills with solid and pattern
// brushes, and font objects (a font is only its LOGFONTW: nothing here
// draws text).
//
// Pixels are combined as 24-bit colours whatever the depth they are kept in;
// a monochrome destination takes white for source pixels that are white
// (the default background colour) and black for all others.
#include <algorithm>
#include <cstring>

#include "gdiobj.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/host.h"

namespace gdi {

// Follows the GetObject convention: a null pv asks for the size needed, a buffer that is too small
// gives 0 and is not written, and otherwise the byte count copied is returned. The handle is
// checked first, so a size query on a bad handle also gives 0. Any kind other than pen or font is
// treated as a brush.
int GetDrawObject(HGDIOBJ h, Kind k, int c, void *pv) {
  if (k == kPen) {
    const Pen *p = GetAs<Pen>(h, kPen);
    if (!p) return 0;
    if (!pv) return sizeof(LOGPEN);
    if (c < static_cast<int>(sizeof(LOGPEN))) return 0;
    memcpy(pv, &p->lp, sizeof(LOGPEN));
    return sizeof(LOGPEN);
  }
  if (k == kFont) {
    const Font *f = GetAs<Font>(h, kFont);
    if (!f) return 0;
    if (!pv) return sizeof(LOGFONTW);
    if (c < static_cast<int>(sizeof(LOGFONTW))) return 0;
    memcpy(pv, &f->lf, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  const Brush *b = GetAs<Brush>(h, kBrush);
  if (!b) return 0;
  if (!pv) return sizeof(LOGBRUSH);
  if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
  // Zeroed first so that the hatch member never carries stack contents to the caller. A pattern
  // brush reports colour 0 and does not hand out its private bitmap.
  LOGBRUSH lb{};
  lb.lbStyle = b->hollow ? BS_NULL : b->pattern ? BS_PATTERN : BS_SOLID;
  lb.lbColor = b->pattern ? 0 : b->color;
  memcpy(pv, &lb, sizeof lb);
  return sizeof(LOGBRUSH);
}

}  // namespace gdi

using namespace gdi;

namespace {

// Serves sources as well as destinations. The pointer goes straight into the bitmap object, so the
// caller must hold the GDI lock until it has finished with the pixels.
Bitmap *TargetOf(HDC hdc) {
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return nullptr;
  if (dc->printer) {
    SetLastError(ERROR_NOT_SUPPORTED);  // printer DCs draw through their device
    return nullptr;
  }
  // The kind is tested before the fetch so that a DC with no usable bitmap ends in the
  // ERROR_INVALID_HANDLE set below.
  Bitmap *b = KindOf(dc->bitmap) == kBitmap ? GetAs<Bitmap>(dc->bitmap, kBitmap) : nullptr;
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

// A 1-bit DIB is left out because it has its own colour table, so its two colours need not be
// black and white.
bool Monochrome(const Bitmap &b) { return b.bpp == 1 && !b.dib; }

const COLORREF kWhite = RGB(255, 255, 255);

// The raster operations of two operands (source, destination) and none.
bool Combine(DWORD rop, COLORREF s, COLORREF d, COLORREF p, COLORREF *out) {
  // An unknown operation returns false and leaves *out alone, which lets BitBlt use a call with
  // dummy colours as a support test. The complements are masked to 24 bits: ~0x0000FF would
  // otherwise be 0xFFFFFF00 instead of 0xFFFF00.
  switch (rop) {
    case SRCCOPY: *out = s; return true;
    case NOTSRCCOPY: *out = ~s & 0xFFFFFF; return true;
    case SRCAND: *out = s & d; return true;
    case SRCPAINT: *out = (s | d) & 0xFFFFFF; return true;
    case SRCINVERT: *out = (s ^ d) & 0xFFFFFF; return true;
    case DSTINVERT: *out = ~d & 0xFFFFFF; return true;
    case PATCOPY: *out = p; return true;
    case BLACKNESS: *out = 0; return true;
    case WHITENESS: *out = kWhite; return true;
    default: return false;
  }
}

// Lists the operations that ignore the source, so it must be kept in step with Combine. A new
// sourceless operation missing here would make BitBlt demand a source DC.
bool NeedsSource(DWORD rop) { return rop != DSTINVERT && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS; }

// Reads a colour the way the destination sees it.
COLORREF ReadFor(const Bitmap &src, LONG x, LONG y, bool monoDst) {
  COLORREF c = ReadPixel(src, x, y);
  // CLR_INVALID has all 32 bits set, so it is replaced by black before it can enter the 24-bit
  // arithmetic.
  if (c == CLR_INVALID) c = 0;
  if (monoDst) return c == kWhite ? kWhite : 0;
  return c;
}

}  // namespace

extern "C" {

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto b = std::make_unique<Brush>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  const Bitmap *src = GetAs<Bitmap>(hbm, kBitmap);
  if (!src) return nullptr;
  // FillRect takes coordinates modulo the pattern's size, so an empty bitmap would lead to a
  // division by zero there.
  if (src->width <= 0 || src->height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_unique<Brush>();
  // The brush owns a copy, so the caller may redraw or delete its bitmap afterwards without
  // changing the brush.
  b->pattern = Clone(*src);
  if (!b->pattern) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The source may be selected in a DC at this moment, but the copy belongs to none.
  b->pattern->selectedIn = nullptr;
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto f = std::make_unique<Font>();
  f->lf = *lplf;
  // The caller's name may fill the whole array without a terminator, so the last element is forced
  // to zero.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(std::move(f)));
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic);
  lf.lfUnderline = static_cast<BYTE>(bUnderline);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters. The structure began zeroed, so the name is
  // terminated however the loop ends, and a null name leaves it empty.
  for (int i = 0; pszFaceName && i < LF_FACESIZE - 1 && pszFaceName[i]; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  COLORREF probe = 0;
  // Tried once with dummy colours before any DC is looked at, so an unsupported operation fails
  // without drawing part of the block.
  if (!Combine(rop, 0, 0, 0, &probe)) {
    HostStub("BitBlt: raster operation");
    return FALSE;
  }
  // Combine knows this operation, but no brush is fetched here to supply its colour.
  if (rop == PATCOPY) {
    HostStub("BitBlt: pattern operations (FillRect draws brushes)");
    return FALSE;
  }
  Bitmap *dst = TargetOf(hdc);
  if (!dst) return FALSE;
  const Bitmap *src = nullptr;
  // For operations that need no source, hdcSrc is never looked at and may be null.
  if (NeedsSource(rop)) {
    src = TargetOf(hdcSrc);
    if (!src) return FALSE;
  }
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clip to both bitmaps, in 64 bits: the caller's numbers are outside input.
  int64_t l = 0, t = 0, r = cx, b = cy;
  // l, t, r and b are offsets within the block, not coordinates, so one range serves both bitmaps.
  // With x = -5, cx = 20 and a destination 10 wide, l becomes 5 and r becomes 15, which writes
  // pixels 0 to 9. If nothing is left, the loops do not run and the call still succeeds.
  l = std::max<int64_t>(l, -int64_t(x));
  t = std::max<int64_t>(t, -int64_t(y));
  r = std::min<int64_t>(r, int64_t(dst->width) - x);
  b = std::min<int64_t>(b, int64_t(dst->height) - y);
  if (src) {
    l = std::max<int64_t>(l, -int64_t(x1));
    t = std::max<int64_t>(t, -int64_t(y1));
    r = std::min<int64_t>(r, int64_t(src->width) - x1);
    b = std::min<int64_t>(b, int64_t(src->height) - y1);
  }
  const bool mono = Monochrome(*dst);
  // A bitmap copied onto itself is read whole before it is written.
  std::unique_ptr<Bitmap> copy;
  // Without the copy, moving a block one pixel to the right would smear it: pixel 0 is written to
  // 1, and then that new value is read and written to 2.
  if (src == dst) {
    copy = Clone(*src);
    src = copy.get();
  }
  for (int64_t j = t; j < b; ++j)
    for (int64_t i = l; i < r; ++i) {
      LONG dx = LONG(x + i), dy = LONG(y + j);
      // The destination pixel is read before it is overwritten. It is passed false because its own
      // colour needs no reduction to black or white.
      COLORREF d = ReadFor(*dst, dx, dy, false);
      COLORREF s = src ? ReadFor(*src, LONG(x1 + i), LONG(y1 + j), mono) : 0;
      COLORREF o = 0;
      Combine(rop, s, d, 0, &o);
      WritePixel(*dst, dx, dy, o);
    }
  return TRUE;
}

int WINAPI FillRect(HDC hdc, const RECT *rc, HBRUSH hbr) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Bitmap *dst = TargetOf(hdc);
  if (!dst) return 0;
  const Brush *br = GetAs<Brush>(hbr, kBrush);
  if (!br) return 0;
  // A hollow brush paints nothing, and that counts as success.
  if (br->hollow) return 1;
  // The right and bottom edges are exclusive, and an empty or inverted rectangle draws nothing but
  // still returns 1.
  int64_t l = std::max<int64_t>(rc->left, 0), t = std::max<int64_t>(rc->top, 0);
  int64_t r = std::min<int64_t>(rc->right, dst->width), b = std::min<int64_t>(rc->bottom, dst->height);
  for (int64_t y = t; y < b; ++y)
    for (int64_t x = l; x < r; ++x) {
      COLORREF c = br->color;
      if (br->pattern) {
        // The pattern is anchored at the bitmap's corner, not the rectangle's, so neighbouring
        // fills join without a seam. With a pattern 8 wide, x = 19 takes column 3. Clipping has
        // already made x and y non-negative, which keeps the remainders in range.
        c = ReadPixel(*br->pattern, LONG(x % br->pattern->width), LONG(y % br->pattern->height));
        if (c == CLR_INVALID) c = 0;
      }
      WritePixel(*dst, LONG(x), LONG(y), c);
    }
  return 1;
}

}  // extern "C"
