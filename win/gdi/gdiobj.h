// The GDI object table: every object behind a handle that names its kind,
// its slot and the slot's generation, so that a stale, foreign or
// wrong-kind handle is refused. One lock serialises every GDI call.
//
// Handle value: 0x4744 << 48 | generation (24 bits) << 24 | slot (20 bits) << 4 | kind
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "win/hostgdi.h"
#include "win/wingdi.h"

namespace gdi {

enum Kind : unsigned { kBitmap = 1, kPalette = 2, kDC = 3, kIcon = 4, kBrush = 5, kFont = 6, kPen = 7 };

struct Object {
  Kind kind;
  bool stock = false;  // never deleted
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
};

// Pixels: rows of `stride` bytes. A device-dependent bitmap's rows are
// WORD-aligned, top row first; a DIB's are DWORD-aligned and bottom-up
// unless topDown.
struct Bitmap : Object {
  Bitmap() : Object(kBitmap) {}
  LONG width = 0, height = 0;
  WORD bpp = 1;
  LONG stride = 0;
  bool dib = false, topDown = false;
  std::vector<BYTE> bits;
  std::vector<RGBQUAD> colors;  // DIBs of up to 8 bits
  BITMAPINFOHEADER header{};    // DIBs
  HDC selectedIn = nullptr;
};

struct Palette : Object {
  Palette() : Object(kPalette) {}
  std::vector<PALETTEENTRY> entries;
};

// What SaveDC keeps and RestoreDC puts back (dcstate.cpp), besides the text
// state below.
struct DrawState {
  HPEN pen = nullptr;      // null: the stock black pen
  HBRUSH brush = nullptr;  // null: the stock white brush
  int mapMode = MM_TEXT;
  UINT textAlign = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  POINT viewportOrg{0, 0}, windowOrg{0, 0};
};

struct DC : Object {
  DC() : Object(kDC) {}
  HBITMAP bitmap = nullptr;
  HBITMAP initial = nullptr;  // the 1x1 monochrome bitmap of a new memory DC
  HPALETTE palette = nullptr;
  std::shared_ptr<struct PrinterDC> printer;  // printer DCs only (dc_printer.cpp)
  // Text state (text.cpp); no font selected means the default font.
  HFONT font = nullptr;
  std::shared_ptr<struct KeptFont> keptFont;  // what a printer DC's font was realised as
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = 2;  // OPAQUE
  DrawState draw;
  struct Saved {
    DrawState draw;
    HFONT font;
    COLORREF textColor, bkColor;
    int bkMode;
  };
  std::vector<Saved> saved;
};

struct Icon : Object {
  Icon() : Object(kIcon) {}
  BOOL isIcon = TRUE;
  bool shared = false;  // LoadIconW's: DestroyIcon leaves it
  DWORD hotX = 0, hotY = 0;
  std::unique_ptr<Bitmap> mask, color;
};

// Brushes and fonts (draw_pages3.cpp): a solid colour or a pattern of its
// own copy of a bitmap; a font is its LOGFONTW.
struct Brush : Object {
  Brush() : Object(kBrush) {}
  bool hollow = false;
  COLORREF color = 0;
  std::unique_ptr<Bitmap> pattern;
};

struct Pen : Object {
  Pen() : Object(kPen) {}
  LOGPEN lp{};
};

struct Font : Object {
  Font() : Object(kFont) {}
  LOGFONTW lf{};
};

// SelectObject of a font (text.cpp): the previous font, or the default
// font's handle when none was selected.
HGDIOBJ SelectFont(DC &dc, HFONT font);
HFONT DefaultFont();  // a stock font object

// GetObjectW of a brush or font (draw_pages3.cpp).
int GetDrawObject(HGDIOBJ h, Kind k, int c, void *pv);

std::recursive_mutex &Lock();
HANDLE Insert(std::unique_ptr<Object> obj);
// The object of that kind behind the handle, or null with
// ERROR_INVALID_HANDLE set.
Object *Get(HANDLE h, Kind kind, bool setError = true);
template <class T>
T *GetAs(HANDLE h, Kind kind) {
  return static_cast<T *>(Get(h, kind));
}
Kind KindOf(HANDLE h);  // 0 when the handle is no live object
// Moves on at every font deleted: a font handle selected now and before
// names the same font while it stands (under Lock()).
uint64_t FontDeletions();
// The object of that kind behind the handle, or null with the last error
// left as it was.
template <class T>
T *PeekAs(HANDLE h, Kind kind) {
  return static_cast<T *>(Get(h, kind, false));
}

// A value the DC keeps, its own or of its drawing state, replaced by *set
// when set is given and valid takes it (valid reports why not); the value
// it had, or fail for a bad DC or a refused value.
template <class Owner, class T, class Valid>
T SwapDCValue(HDC hdc, T Owner::*field, std::type_identity_t<T> fail, const std::type_identity_t<T> *set,
              Valid valid) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto *dc = static_cast<DC *>(Get(hdc, kDC));
  if (!dc) return fail;
  if (set && !valid(*set)) return fail;
  T *at;
  if constexpr (std::is_same_v<Owner, DC>)
    at = &(dc->*field);
  else
    at = &(dc->draw.*field);
  T old = *at;
  if (set) *at = *set;
  return old;
}
template <class Owner, class T>
T DCValue(HDC hdc, T Owner::*field, std::type_identity_t<T> fail) {
  return SwapDCValue(hdc, field, fail, nullptr, [](const T &) { return true; });
}
bool Remove(HANDLE h);
HPALETTE DefaultPalette();
// Ends a printer DC: called by DeleteDC without the lock held.
BOOL DeletePrinterDC(HDC hdc);
// Selects a pen or brush (dcstate.cpp): the one before, stock when none was.
HGDIOBJ SelectDrawObject(DC &dc, HGDIOBJ h);
// The pen and brush a DC draws with (stock ones when none or a deleted one
// is selected).
const Pen &CurrentPen(const DC &dc);
const Brush &CurrentBrush(const DC &dc);
// A logical point of the DC in device pixels (MM_TEXT).
POINT ToDevice(const DC &dc, LONG x, LONG y);

// Drawing on a printer DC's page through the host's device
// (text.cpp, draw_printer.cpp). It takes the GDI lock itself and lets go
// of it around the device's call. False when hdc is no printer DC, else
// true with the call's result in *result.
bool PrinterTextOut(HDC hdc, LONG x, LONG y, UINT options, const RECT *rect, LPCWSTR text, UINT c, const INT *dx,
                    BOOL *result);
// A printer DC's device table and device while a page is open
// (dc_printer.cpp); false with the last error set otherwise. The table is
// the DC's own, set when it was made: it lasts while the DC is held.
struct PrinterDC;
bool PageDevice(const PrinterDC &p, const HOST_PRINTER_DEVICE **dev, void **pdev);
// GetDeviceCaps of a printer DC, asked of its device without the GDI lock;
// false when hdc is no printer DC.
bool PrinterDeviceCaps(HDC hdc, int index, int *out);

// Pixel access shared by the bitmap, DC and icon code.
LONG Stride(LONG width, WORD bpp, LONG align);
bool ValidDepth(WORD bpp);
COLORREF ReadPixel(const Bitmap &b, LONG x, LONG y);
void WritePixel(Bitmap &b, LONG x, LONG y, COLORREF c);
std::unique_ptr<Bitmap> Clone(const Bitmap &b);

}  // namespace gdi
