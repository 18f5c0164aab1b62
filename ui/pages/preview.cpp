// Preview pictures: static controls of the page templates whose window
// procedure is replaced by one that, at each paint, builds a list of layers
// (bitmaps with positions) from the current settings, draws them with
// magenta as the transparent colour and throws them away again. Nothing
// stays in memory between paints.
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/pages/hardware.h"
#include "ui/pages/layout.h"
#include "ui/pages/pages3.h"
#include "ui/pages/pages3sheet.h"
#include "win/host.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// ---- packed bitmaps -----------------------------------------------------------------------

// The checked layout of a packed DIB: header, colour table, pixels.
struct PackedDib {
  // A private copy, so later code reads aligned fields even when the block itself is not aligned.
  BITMAPINFOHEADER h;
  // Zero for 24-bit bitmaps, otherwise at most 256; a nonzero biClrUsed replaces the full count of
  // the bit depth.
  DWORD colors;      // entries in the colour table
  // Equals biSize plus four bytes per colour: a 40-byte header with 16 colours puts the pixels at
  // 104.
  DWORD bitsOffset;  // from the start of the block
};

// Proves that header, colour table and pixel rows lie inside size bytes before anything else reads
// them; CreateDIBPalette and ConvertDIBToDDB rely on that and check nothing again. On false, out
// may already hold the header but no usable colors or bitsOffset.
bool ParsePacked(const BYTE *p, DWORD size, PackedDib *out) {
  if (!p || size < sizeof(BITMAPINFOHEADER)) return false;
  memcpy(&out->h, p, sizeof out->h);
  const BITMAPINFOHEADER &h = out->h;
  // A negative height is allowed, since it marks a top-down bitmap; a zero or negative width is
  // not, which also keeps stride at 4 or more for the division below.
  if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  // Uncompressed pixels only: with BI_RGB no colour masks sit between header and table, and the
  // row size follows from the width alone.
  if (h.biCompression != BI_RGB) return false;
  DWORD colors = 0;
  switch (h.biBitCount) {
    case 1: colors = 2; break;
    case 4: colors = 16; break;
    case 8: colors = 256; break;
    case 24: colors = 0; break;
    default: return false;
  }
  // A count above what the bit depth can index is refused, so a 4-bit bitmap may state 10 colours
  // but not 17.
  if (h.biClrUsed && h.biBitCount <= 8) {
    if (h.biClrUsed > colors) return false;
    colors = h.biClrUsed;
  }
  // Widened before the sign change, because negating the smallest LONG would overflow in 32 bits.
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  // Rows are padded to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 gives 2
  // units, so 8 bytes.
  int64_t stride = ((int64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  int64_t bits = int64_t(h.biSize) + int64_t(colors) * 4;
  // Stride and height are each below 2^32: no product is formed before both are bounded.
  if (bits > int64_t(size) || stride > int64_t(size) || height > (int64_t(size) - bits) / stride) return false;
  out->colors = colors;
  out->bitsOffset = DWORD(bits);
  return true;
}

// A bitmap with 256 colours in use, or of 8 bits with no count, goes
// through the paint's palette.
bool UsesPalette(const BITMAPINFOHEADER &h) { return h.biClrUsed == 256 || (h.biBitCount == 8 && !h.biClrUsed); }

// Builds a logical palette from the colour table, in table order. Returns null without a table or
// when memory runs out; the caller owns the result and must delete it once no DC has it selected.
HPALETTE CreateDIBPalette(const BYTE *p, const PackedDib &d) {
  if (!d.colors) return nullptr;
  // LOGPALETTE already contains one entry, so the block is one entry larger than needed.
  size_t bytes = sizeof(LOGPALETTE) + size_t(d.colors) * sizeof(PALETTEENTRY);
  auto *lp = static_cast<LOGPALETTE *>(calloc(1, bytes));
  if (!lp) return nullptr;
  // The version number that Windows expects in every LOGPALETTE.
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(d.colors);
  PALETTEENTRY *e = lp->palPalEntry;
  for (DWORD i = 0; i < d.colors; ++i) {
    RGBQUAD q;
    // The table begins after biSize bytes, not after sizeof(BITMAPINFOHEADER), so longer header
    // versions work too. RGBQUAD stores blue first and PALETTEENTRY red first, hence the copy
    // field by field.
    memcpy(&q, p + d.h.biSize + 4 * i, 4);
    e[i].peRed = q.rgbRed;
    e[i].peGreen = q.rgbGreen;
    e[i].peBlue = q.rgbBlue;
    e[i].peFlags = 0;
  }
  HPALETTE pal = CreatePalette(lp);
  free(lp);
  return pal;
}

// Makes a device bitmap from a block that ParsePacked has accepted. The palette may be null and
// remains the caller's; the returned bitmap is the caller's as well, and null means failure.
HBITMAP ConvertDIBToDDB(HPALETTE palette, const BYTE *p, const PackedDib &d) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  // Selected and realized before CreateDIBitmap, so that the colours are matched against this
  // palette during the conversion.
  HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  HBITMAP b = CreateDIBitmap(dc, &d.h, CBM_INIT, p + d.bitsOffset, reinterpret_cast<const BITMAPINFO *>(p),
                             DIB_RGB_COLORS);
  // The palette has to leave the DC, as the paint procedure deletes it later and a selected
  // palette must not be deleted.
  if (old) SelectPalette(dc, old, FALSE);
  DeleteDC(dc);
  return b;
}

// Converts a packed bitmap, creating the paint's palette on first need. The palette is in and out:
// the first bitmap that needs one fills it, and later layers of the same paint are converted with
// that same palette. It stays set even if the conversion then fails, so the caller deletes it in
// either case. On an early error *out is not written; both callers clear it first.
WORD FromPacked(const BYTE *p, DWORD size, HPALETTE *palette, HBITMAP *out, bool viaPaletteOnly) {
  PackedDib d{};
  if (!ParsePacked(p, size, &d)) return BMP_ERR_DRAW;
  if (UsesPalette(d.h)) {
    // A palette that exists is kept, because one paint selects a single palette for all its
    // layers.
    if (palette && !*palette) {
      *palette = CreateDIBPalette(p, d);
      if (!*palette) return BMP_ERR_MEMORY;
    }
  } else if (viaPaletteOnly) {
    return BMP_ERR_LOAD;  // the caller loads it otherwise
  }
  *out = ConvertDIBToDDB(palette ? *palette : nullptr, p, d);
  return *out ? BMP_OK : BMP_ERR_DRAW;
}

// ---- settings ------------------------------------------------------------------------------

bool ReadNumber(BYTE *devmode, BYTE *printerData, WORD id, DWORD *v) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, devmode, printerData, &type, &size, &cell) != DMA_OK) return false;
  if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) return false;
  // The reported size decides how many low bytes of the cell count: with size 1 a cell of 0x1234
  // yields 0x34. Sizes other than 1 and 2 are read as a DWORD.
  switch (size) {
    case 1: *v = DWORD(cell & 0xFF); break;
    case 2: *v = DWORD(cell & 0xFFFF); break;
    default: *v = DWORD(cell); break;
  }
  return true;
}

// One bitmap as a list of one layer at (0, 0).
WORD OneLayer(HBITMAP b, LayerEntry **out) {
  // Ownership of b passes to this function: it ends up in the list, or is deleted when there is no
  // memory for one. The zeroed entry already has x and y at 0, and the extra entry ends the list.
  LayerEntry *l = bmp_AllocLayer(1);
  if (!l) {
    DeleteObject(b);
    return BMP_ERR_MEMORY;
  }
  l[0].bitmap = b;
  *out = l;
  return BMP_OK;
}

// Load errors are returned as they are, with no list made; any palette the load created is left in
// *palette for the paint to use and delete.
WORD OneBitmapLayer(HMODULE module, HWND control, DWORD number, LayerEntry **out, HPALETTE *palette) {
  HBITMAP b = nullptr;
  WORD r = bmp_LoadBitmap(module, control, number, palette, &b);
  return r ? r : OneLayer(b, out);
}

// ---- drawing --------------------------------------------------------------------------------

bool IsSpecialBitCount(HBITMAP b) {
  BITMAP bm{};
  return GetObjectW(b, sizeof bm, &bm) && (bm.bmBitsPixel == 16 || bm.bmBitsPixel == 32);
}

// Forces the mask to two colours: white stays, every other pixel is black.
bool ChangeToMonochrome(HDC dc, LONG w, LONG h) {
  // Visits each pixel with separate GDI calls, so the cost grows with the area; the picture
  // controls' layers should stay small.
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // CLR_INVALID means the pixel could not be read. The whole step then fails, as a
      // half-converted mask would mix colours into the target.
      if (c == CLR_INVALID) return false;
      // Pixels that are already black are not written again, which saves a call for each.
      if (c != kWhite && c != 0 && SetPixel(dc, x, y, 0) == CLR_INVALID) return false;
    }
  return true;
}

}  // namespace

// ---- layer lists ------------------------------------------------------------------------------

LayerEntry *bmp_AllocLayer(DWORD n) {
  // One entry more than asked for, all zero: the null bitmap in the last one is the end mark that
  // drawing and freeing look for.
  return static_cast<LayerEntry *>(calloc(size_t(n) + 1, sizeof(LayerEntry)));
}

// Deletes the bitmaps up to the first null one and then the array. A builder must therefore fill
// its entries from the front without gaps, or those behind a gap are neither drawn nor deleted. A
// null or already freed list is accepted, as the pointer is cleared at the end.
void bmp_FreeBitmap(LayerEntry **list) {
  if (!list || !*list) return;
  for (LayerEntry *e = *list; e->bitmap; ++e) DeleteObject(e->bitmap);
  free(*list);
  *list = nullptr;
}

// Draws one layer with its key colour left out, using a mask that is white where the target shall
// show through. The layer bitmap itself is changed on the way, its magenta becoming black, so it
// can be drawn correctly only once; a second draw needs a freshly built bitmap. The layer must not
// be selected into another DC at the time.
WORD bmp_DrawParts(HDC target, HBITMAP layer, LONG x, LONG y) {
  BITMAP bm{};
  if (!target || !layer || !GetObjectW(layer, sizeof bm, &bm)) return BMP_ERR_DRAW;
  const LONG w = bm.bmWidth, h = bm.bmHeight;
  WORD rc = BMP_ERR_DRAW;
  HDC layerDc = CreateCompatibleDC(target), maskDc = CreateCompatibleDC(target);
  // The mask is computed in work and then copied to mask, which takes part in the drawing; both
  // have the target's format.
  HBITMAP work = CreateCompatibleBitmap(target, w, h);
  HBITMAP mask = CreateCompatibleBitmap(target, w, h);
  HBRUSH key = CreateSolidBrush(BMP_KEY_COLOR);
  HGDIOBJ oldLayer = nullptr, oldMask = nullptr;
  // SelectObject gives null if the layer is already selected elsewhere, and the draw then fails
  // with nothing done to the target.
  if (layerDc && maskDc && work && mask && key && (oldLayer = SelectObject(layerDc, layer)) &&
      (oldMask = SelectObject(maskDc, work))) {
    RECT r{0, 0, w, h};
    // Magenta inverted is green; green XOR a magenta pixel is white.
    bool ok = FillRect(maskDc, &r, key) && BitBlt(maskDc, 0, 0, w, h, nullptr, 0, 0, DSTINVERT) &&
              BitBlt(maskDc, 0, 0, w, h, layerDc, 0, 0, SRCINVERT);
    // A black layer pixel leaves green, 00FF00, after the XOR, and that would let the target's
    // green through the later AND. Forcing it to 0 blanks the target there.
    if (ok && IsSpecialBitCount(work)) ok = ChangeToMonochrome(maskDc, w, h);
    if (ok) {
      // The mask in a bitmap of the target's kind.
      SelectObject(maskDc, mask);
      // The line above took work out of maskDc, which has to come first: a bitmap can be selected
      // into only one DC at a time.
      HDC workDc = CreateCompatibleDC(target);
      ok = workDc && SelectObject(workDc, work) && BitBlt(maskDc, 0, 0, w, h, workDc, 0, 0, SRCCOPY);
      // Deleting the DC also lets go of work, so that it can be deleted below.
      if (workDc) DeleteDC(workDc);
    }
    // Four steps in fixed order: cut the shape out of the target, invert the mask, blacken the
    // layer outside the shape, OR both together. A magenta pixel has mask FFFFFF, so the target
    // stays and the layer pixel becomes 0; a red one has mask 0, so the target becomes 0 and
    // FF0000 is ORed in.
    ok = ok && BitBlt(target, x, y, w, h, maskDc, 0, 0, SRCAND) &&
         BitBlt(maskDc, 0, 0, w, h, nullptr, 0, 0, DSTINVERT) &&
         BitBlt(layerDc, 0, 0, w, h, maskDc, 0, 0, SRCAND) && BitBlt(target, x, y, w, h, layerDc, 0, 0, SRCPAINT);
    rc = ok ? BMP_OK : BMP_ERR_DRAW;
  }
  if (layerDc) {
    // The layer belongs to the caller's list and must be out of the DC before bmp_FreeBitmap
    // deletes it.
    if (oldLayer) SelectObject(layerDc, oldLayer);
    DeleteDC(layerDc);
  }
  // Goes before the bitmaps, since one of them is still selected in it.
  if (maskDc) DeleteDC(maskDc);
  if (work) DeleteObject(work);
  if (mask) DeleteObject(mask);
  if (key) DeleteObject(key);
  return rc;
}

// Draws the list in order, later layers over earlier ones, and stops at the first that fails. The
// list, its bitmaps and the palette remain the caller's and are deselected again on return. With
// transparent set the layers are used up by bmp_DrawParts, so a list serves for one drawing only.
WORD bmp_DrawLayerOnSpecifiedDC(HDC target, const RECT *rect, const LayerEntry *list, HPALETTE palette,
                                BOOL offScreen, BOOL clear, DWORD background, BOOL transparent) {
  if (!target || !rect || !list) return BMP_ERR_ARG;
  const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return BMP_ERR_ARG;
  // TRUE realizes it as a background palette, so that a preview does not take the system colours
  // from the foreground.
  HPALETTE oldPal = palette ? SelectPalette(target, palette, TRUE) : nullptr;
  if (palette) RealizePalette(target);
  HDC dc = target;
  HBITMAP buffer = nullptr;
  // Where layer position (0, 0) falls in dc. For a rect starting at (10, 20), a layer at (5, 5) is
  // drawn at (15, 25) directly, or at (5, 5) in the buffer, which is then copied to (10, 20).
  LONG ox = rect->left, oy = rect->top;
  // The buffer spares the viewer the flicker of layers appearing one by one. It does not start
  // with the target's pixels, so offScreen without clear would replace uncovered areas by
  // undefined content.
  if (offScreen) {
    dc = CreateCompatibleDC(target);
    // Made compatible with target and not with dc: a new memory DC holds a monochrome bitmap, and
    // the buffer would be monochrome too.
    buffer = dc ? CreateCompatibleBitmap(target, w, h) : nullptr;
    if (!dc || !buffer || !SelectObject(dc, buffer)) {
      if (dc) DeleteDC(dc);
      if (buffer) DeleteObject(buffer);
      if (oldPal) SelectPalette(target, oldPal, TRUE);
      return BMP_ERR_DRAW;
    }
    ox = oy = 0;
  }
  WORD rc = BMP_OK;
  if (clear) {
    HBRUSH brush = nullptr;
    // Only BMP_BACK_PATTERN picks the pattern; any other value means the button face colour. If
    // the pattern cannot be loaded the draw fails without trying the plain colour.
    if (background == BMP_BACK_PATTERN) {
      HBITMAP pattern = static_cast<HBITMAP>(
          LoadImageW(resource_get_hInstance_forBitmap(), MAKEINTRESOURCEW(374), IMAGE_BITMAP, 0, 0, 0));
      if (pattern) {
        brush = CreatePatternBrush(pattern);
        // The brush keeps its own copy of the pattern, so the bitmap can go at once.
        DeleteObject(pattern);
      }
    } else {
      brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    }
    RECT r{ox, oy, ox + w, oy + h};
    if (!brush || !FillRect(dc, &r, brush)) rc = BMP_ERR_DRAW;
    if (brush) DeleteObject(brush);
  }
  // Needed only for the opaque copy below; in transparent mode a null src does no harm.
  HDC src = rc == BMP_OK ? CreateCompatibleDC(target) : nullptr;
  for (const LayerEntry *e = list; rc == BMP_OK && e->bitmap; ++e) {
    if (transparent) {
      rc = bmp_DrawParts(dc, e->bitmap, ox + e->x, oy + e->y);
      continue;
    }
    // The opaque copy takes the bitmap in full size, and magenta in it would be visible as
    // magenta.
    BITMAP bm{};
    HGDIOBJ old = nullptr;
    if (!src || !GetObjectW(e->bitmap, sizeof bm, &bm) || !(old = SelectObject(src, e->bitmap)) ||
        !BitBlt(dc, ox + e->x, oy + e->y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY))
      rc = BMP_ERR_DRAW;
    // Released after each layer, so the caller can delete the bitmap later.
    if (old) SelectObject(src, old);
  }
  if (src) DeleteDC(src);
  if (offScreen) {
    // A failed layer still shows what was drawn below it.
    if (!BitBlt(target, rect->left, rect->top, w, h, dc, 0, 0, SRCCOPY)) rc = BMP_ERR_DRAW;
    // The DC first, because the buffer is still selected in it.
    DeleteDC(dc);
    DeleteObject(buffer);
  }
  // Without this the caller's palette would still be selected when it is deleted.
  if (oldPal) SelectPalette(target, oldPal, TRUE);
  return rc;
}

// For use while WM_PAINT is handled: BeginPaint validates the update region and limits drawing to
// it. The layers are always drawn with the key colour left out.
WORD bmp_DrawLayer(HWND control, const LayerEntry *list, HPALETTE palette, BOOL offScreen, BOOL clear,
                   DWORD background) {
  if (!control || !list) return BMP_ERR_ARG;
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(control, &ps);
  if (!dc) return BMP_ERR_DRAW;
  RECT r{};
  GetClientRect(control, &r);
  WORD rc = bmp_DrawLayerOnSpecifiedDC(dc, &r, list, palette, offScreen, clear, background, TRUE);
  EndPaint(control, &ps);
  return rc;
}

// ---- bitmaps ------------------------------------------------------------------------------------

WORD bmp_LoadBitmap(HMODULE module, HWND, DWORD number, HPALETTE *palette, HBITMAP *out) {
  // Palette bitmaps are converted by FromPacked so that they share the paint's palette; the others
  // are left to LoadImageW. The caller owns *out, which is null after any error.
  if (!module || !out) return BMP_ERR_ARG;
  *out = nullptr;
  // A bitmap resource has no file header, so its data is exactly the packed form that ParsePacked
  // reads. Resource memory needs no freeing.
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(number), RT_BITMAP);
  HGLOBAL g = res ? LoadResource(module, res) : nullptr;
  const BYTE *p = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  if (!p) return BMP_ERR_LOAD;
  DWORD size = SizeofResource(module, res);
  PackedDib d{};
  // A bitmap that ParsePacked rejects, for instance a compressed one, is not an error here:
  // LoadImageW still gets a try.
  if (ParsePacked(p, size, &d) && UsesPalette(d.h)) return FromPacked(p, size, palette, out, true);
  *out = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(number), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  return *out ? BMP_OK : BMP_ERR_LOAD;
}

// The same conversion for a bitmap already in memory. The packed block stays the caller's and is
// not needed after the call.
WORD bmp_CreateDIBitmap(HMODULE, HWND, const BYTE *packed, DWORD size, HPALETTE *palette, HBITMAP *out) {
  if (!packed || !out) return BMP_ERR_ARG;
  *out = nullptr;
  return FromPacked(packed, size, palette, out, false);
}

WORD bmp_SendWmPaintMsg(HWND dialog, DWORD controlId) {
  HWND c = dialog ? GetDlgItem(dialog, int(controlId)) : nullptr;
  if (!c) return BMP_ERR_DRAW;
  // Nothing is painted yet; the control gets its WM_PAINT later from the message loop. FALSE keeps
  // the old picture until then, which avoids a flash of background.
  InvalidateRect(c, nullptr, FALSE);
  return BMP_OK;
}

// ---- simple pictures -------------------------------------------------------------------------------

WORD local_MakeLayerSingleBmp(HMODULE module, HWND control, DWORD controlId, BYTE *, BYTE *, LayerEntry **out,
                              HPALETTE *palette) {
  if (!module || !control || !out) return BMP_ERR_ARG;
  HWND dialog = GetParent(control);
  // Preset so that a dialog that does not answer the message leaves UI_NODLG, which ends in
  // BMP_ERR_MODEL.
  DWORD number = UI_NODLG;
  SendMessageW(dialog, UIM_GETDLGNO, 0, reinterpret_cast<LPARAM>(&number));
  const UiIdTbl *row = number != UI_NODLG ? uiSameIdTbl(dialog, number, controlId) : nullptr;
  // The first DWORD of the row's parameter is the bitmap's resource number, so the picture is
  // chosen in the page table.
  const DWORD *param = row ? static_cast<const DWORD *>(uiGetControllParam(row)) : nullptr;
  if (!param) return BMP_ERR_MODEL;
  return OneBitmapLayer(module, control, param[0], out, palette);
}

WORD bmp_MakeLayerLogo(HMODULE module, HWND control, DWORD, BYTE *, BYTE *, LayerEntry **out, HPALETTE *palette) {
  if (!control || !out) return BMP_ERR_ARG;
  UiData *ui = uiGetUiData(GetParent(control));
  if (!ui || !ui->model) return BMP_ERR_MODEL;
  WORD first = 0, second = 0;
  DWORD size = 0;
  void *packed = ddd_GetPrinterLogoBitmap(ui->model->main, ui->model->linked, &first, &second, &size);
  if (!packed) return BMP_ERR_MODEL;
  HBITMAP b = nullptr;
  WORD r = bmp_CreateDIBitmap(module, control, static_cast<const BYTE *>(packed), size, palette, &b);
  // The block was handed over to this function, and the finished bitmap has its own copy of the
  // pixels.
  free(packed);
  return r ? r : OneLayer(b, out);
}

// A plain lookup that reads no settings and returns 0 when no bitmap fits. Colour mode 3 counts as
// 0, and mode 1 looks at code alone. The parameters are all DWORD, so a swapped order at the call
// goes unnoticed by the compiler.
DWORD bmp_GraphicsBitmapNumber(DWORD colorMode, DWORD b0125, DWORD code, DWORD b0186) {
  if (colorMode == 3) colorMode = 0;
  if (colorMode == 1) {
    switch (code) {
      case 0x0001: case 0x0108: return 903;
      case 0x0008: case 0x0301: case 0x0308: return 902;
      case 0x0101: case 0x0201: case 0x0401: return 901;
      default: return 0;
    }
  }
  if (colorMode != 0 && colorMode != 2) return 0;
  // Here code and b0186 do not matter: b0125 of 3 gives 915 in mode 2 and 914 in mode 0.
  if (b0125 == 1 || b0125 == 3 || b0125 == 4) {
    static constexpr DWORD kColour[] = {896, 915, 917}, kAuto[] = {895, 914, 916};
    DWORD i = b0125 == 1 ? 0 : b0125 == 3 ? 1 : 2;
    return colorMode == 2 ? kColour[i] : kAuto[i];
  }
  if (b0125 != 2) return 0;
  // Turns b0186 into a column of kRows; values not listed, such as 3, have no picture. Mode 2 with
  // code 0x0301 and b0186 of 4 uses column 3 of the second row: 942.
  static constexpr DWORD kColumns[7] = {0, 1, 2, 4, 6, 8, 9};
  int col = -1;
  for (int i = 0; i < 7; ++i)
    if (kColumns[i] == b0186) col = i;
  if (col < 0) return 0;
  // A zero in codes is only filling and is skipped by the search, so code 0 matches no row. A zero
  // in numbers means that this combination has no bitmap.
  struct Row {
    DWORD mode;
    DWORD codes[3];
    DWORD numbers[7];
  };
  static constexpr Row kRows[] = {
      {2, {0x0001, 0x0101, 0}, {906, 912, 936, 943, 931, 922, 0}},
      {2, {0x0008, 0x0301, 0}, {905, 911, 935, 942, 932, 921, 0}},
      {2, {0x0408, 0, 0}, {907, 913, 937, 944, 930, 923, 0}},
      {0, {0x0001, 0x0108, 0}, {900, 909, 926, 940, 947, 925, 1015}},
      {0, {0x0008, 0x0301, 0x0308}, {898, 908, 919, 939, 946, 918, 1014}},
      {0, {0x0101, 0x0201, 0}, {897, 0, 924, 938, 945, 0, 1013}},
      {0, {0x0408, 0, 0}, {899, 910, 948, 941, 933, 920, 0}},
  };
  for (const Row &r : kRows)
    if (r.mode == colorMode)
      for (DWORD c : r.codes)
        if (c && c == code) return r.numbers[col];
  return 0;
}

WORD bmp_MakeLayerGraphics(HMODULE module, HWND control, DWORD, BYTE *devmode, BYTE *printerData, LayerEntry **out,
                           HPALETTE *palette) {
  if (!out || !devmode) return BMP_ERR_ARG;
  // All four settings must be readable; one failure gives BMP_ERR_SETTING and the paint draws no
  // layer.
  DWORD mode = 0, code = 0, b0186 = 0, b0125 = 0;
  if (!ReadNumber(devmode, printerData, 0x010E, &mode) || !ReadNumber(devmode, printerData, 0x010F, &code) ||
      !ReadNumber(devmode, printerData, 0x0186, &b0186) || !ReadNumber(devmode, printerData, 0x0125, &b0125))
    return BMP_ERR_SETTING;
  DWORD number = bmp_GraphicsBitmapNumber(mode, b0125, code, b0186);
  if (!number) return BMP_ERR_DRAW;
  return OneBitmapLayer(module, control, number, out, palette);
}

// ---- margin and booklet icons ------------------------------------------------------------------------

DWORD bmp_MarginIconNumber(DWORD controlId, DWORD edge, DWORD rotation) {
  // The first index is the edge, the second whether the rotation calls for the other icon, which
  // differs by side: 2 or 3 for control 1199, 1 or 3 for 1205. Edge 2 with rotation 2 gives 997 on
  // the front and 365 on the back.
  static constexpr WORD kFront[9][2] = {{358, 1000}, {359, 999}, {360, 997}, {359, 999}, {361, 996},
                                        {362, 998},  {362, 998}, {360, 997}, {361, 996}};
  static constexpr WORD kBack[9][2] = {{363, 368}, {364, 369}, {365, 370}, {364, 369}, {366, 372},
                                       {367, 371}, {367, 371}, {365, 370}, {366, 372}};
  // Guards both nine-row tables; edge is unsigned, so no lower check is needed.
  if (edge > 8) return 0;
  if (controlId == 1199) return kFront[edge][rotation == 2 || rotation == 3];
  if (controlId == 1205) return kBack[edge][rotation == 1 || rotation == 3];
  return 0;
}

// Returns 0 for other controls. Direction only counts as zero or not: control 1508 with booklet
// set gives 804 for 0 and 803 for any other value.
DWORD GetBookletIconID(DWORD controlId, BOOL booklet, DWORD direction) {
  if (controlId != 1531 && controlId != 1508) return 0;
  const bool first = controlId == 1531;
  if (booklet) return direction == 0 ? (first ? 808 : 804) : (first ? 802 : 803);
  return direction == 0 ? (first ? 807 : 806) : (first ? 801 : 805);
}

// Picks the icon from the current settings and hands it to the static control, which then paints
// it by itself; icons need no replaced window procedure.
WORD bmp_DrawMarginIcon(HMODULE module, HWND dialog, BYTE *devmode, DWORD controlId) {
  if (!module || !dialog || !devmode) return BMP_ERR_ARG;
  DWORD number = 0, a = 0, b = 0;
  if (controlId == 1199 || controlId == 1205) {
    if (!ReadNumber(devmode, nullptr, 0x010B, &a) || !ReadNumber(devmode, nullptr, 0x01B5, &b))
      return BMP_ERR_SETTING;
    number = bmp_MarginIconNumber(controlId, a, b);
  } else if (controlId == 1508 || controlId == 1531) {
    if (!ReadNumber(devmode, nullptr, 0x050B, &a) || !ReadNumber(devmode, nullptr, 0x0142, &b))
      return BMP_ERR_SETTING;
    number = GetBookletIconID(controlId, a != 0, b);
  }
  // Reached with 0 for an unknown control id as well as for an edge outside the table.
  if (!number) return BMP_ERR_ARG;
  // LoadIconW returns a shared icon, so neither this one nor the one it replaces is destroyed.
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(number));
  if (!icon) return BMP_ERR_LOAD;
  SendDlgItemMessageW(dialog, int(controlId), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  return BMP_OK;
}

// ---- the picture controls ----------------------------------------------------------------------------

namespace {

struct Picture {
  DWORD controlId;
  // On BMP_OK the builder hands over a list that the paint frees; a palette it made is deleted by
  // the paint even after an error.
  BMP_LAYERFUNC build;
  // Used only when offScreen is set, as the paint does not clear the control otherwise.
  DWORD background;
  BOOL offScreen;  // and transparent
};


const DWORD kButtonFace = 0;

// uiBitmap replaces the window procedure only of controls listed here. The two rows with FALSE
// copy their bitmaps straight onto the control, without clearing and without a transparent colour.
const Picture kPictures[] = {
    {1186, bmp_MakeLayerLayout, BMP_BACK_PATTERN, TRUE},
    {1212, bmp_MakeLayerLayout, BMP_BACK_PATTERN, TRUE},
    {1534, bmp_MakeLayerLayout, BMP_BACK_PATTERN, TRUE},
    {1187, bmp_MakeLayerHardware, kButtonFace, TRUE},
    {1310, bmp_MakeLayerHardware, kButtonFace, TRUE},
    {1282, bmp_MakeLayerLCC, kButtonFace, FALSE},
    {1285, bmp_MakeLayerGraphics, kButtonFace, FALSE},
    {1217, bmp_MakeLayerLogo, kButtonFace, TRUE},
    {1105, local_MakeLayerSingleBmp, kButtonFace, TRUE},
    {1761, local_MakeLayerSingleBmp, kButtonFace, TRUE},
    {1762, local_MakeLayerSingleBmp, kButtonFace, TRUE},
};


const Picture *PictureOf(DWORD id) {
  for (const Picture &p : kPictures)
    if (p.controlId == id) return &p;
  return nullptr;
}

bool IsIcon(DWORD id) { return id == 1199 || id == 1205 || id == 1508 || id == 1531; }

// Name of the window property that keeps the replaced procedure; a control that has it is already
// taken over.
const char16_t kSavedProcW[] = u"OrvuPreviewProc";

WNDPROC SavedProcOf(HWND control) {
  return reinterpret_cast<WNDPROC>(GetPropW(control, kSavedProcW));
}

// Leaves the icon as it is when the dialog has no printer data.
void SetIcon(MsgInfo *ctx, DWORD id) {
  BYTE *devmode = nullptr, *pd = nullptr;
  HWND dialog = uiGetDlgHWnd(ctx);
  if (uiGetDdmPrtDataByHDlg(dialog, &devmode, &pd)) bmp_DrawMarginIcon(uiGetDlgHInst(dialog), dialog, devmode, id);
}

}  // namespace

// Message handler of a picture or icon row. It paints nothing itself: it installs
// bmp_ControlPaintProc, sets icons and invalidates the control, and always returns 0.
int uiBitmap(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (!ctx || !row) return 0;
  HWND dialog = uiGetDlgHWnd(ctx);
  const DWORD id = row->controlId;
  HWND control = dialog ? GetDlgItem(dialog, int(id)) : nullptr;
  if (!control) return 0;
  switch (msg) {
    case WM_INITDIALOG: {
      // Taking over a control twice would save bmp_ControlPaintProc as its own predecessor, and
      // each message would then call itself without end.
      if (!PictureOf(id) || SavedProcOf(control)) break;
      UiData *ui = uiGetUiData(dialog);
      WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
      WNDPROC saved = uiPages3_SaveControlProc(ui, own);
      // The property is set before the procedure is exchanged, because bmp_ControlPaintProc looks
      // it up from its first message on.
      SetPropW(control, kSavedProcW, reinterpret_cast<HANDLE>(saved ? saved : own));
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&bmp_ControlPaintProc));
      break;
    }
    case WM_NOTIFY: {
      const NMHDR *n = reinterpret_cast<const NMHDR *>(lParam);
      if (!n) break;
      if (n->code == UINT(PSN_SETACTIVE)) {
        // What control 1282 needs is set up on activation unless it is there already, and is ended
        // when the page is left, applied or cancelled.
        if (id == 1282 && !bmp_HasLCC(dialog)) bmp_InitLCC(resource_get_hInstance_forBitmap(), dialog);
        if (IsIcon(id)) SetIcon(ctx, id);
        InvalidateRect(control, nullptr, FALSE);
      } else if (id == 1282 && (n->code == UINT(PSN_KILLACTIVE) || n->code == UINT(PSN_APPLY) ||
                                n->code == UINT(PSN_RESET))) {
        bmp_EndLCC(dialog);
      }
      break;
    }
    case WM_PALETTECHANGED:
      // The control that caused the palette change is left out; repainting it would change the
      // palette again and could go on forever.
      if (reinterpret_cast<HWND>(wParam) != control) InvalidateRect(control, nullptr, FALSE);
      break;
    case WM_QUERYNEWPALETTE: InvalidateRect(control, nullptr, FALSE); break;
    case UIM_UPDATEDISPLAY:
      if (IsIcon(id))
        SetIcon(ctx, id);
      else if (PictureOf(id))
        InvalidateRect(control, nullptr, FALSE);
      break;
    default: break;
  }
  return 0;
}

LRESULT CALLBACK bmp_ControlPaintProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Fetched before the message is handled, since WM_NCDESTROY removes the property and the message
  // must still be passed on.
  WNDPROC saved = SavedProcOf(control);
  if (msg == WM_PAINT) {
    HWND dialog = GetParent(control);
    HMODULE module = resource_get_hInstance_forBitmap();
    UiData *ui = dialog ? uiGetUiData(dialog) : nullptr;
    const Picture *pic = PictureOf(DWORD(GetDlgCtrlID(control)));
    BYTE *devmode = nullptr, *pd = nullptr;
    // If anything is missing, BeginPaint is not called and the control's former procedure paints
    // it.
    if (module && ui && pic && uiGetDdmPrtDataByHDlg(dialog, &devmode, &pd)) {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(control, &ps)) {
        LayerEntry *list = nullptr;
        HPALETTE palette = nullptr;
        if (pic->build(module, control, pic->controlId, devmode, pd, &list, &palette) == BMP_OK && list) {
          RECT r{};
          GetClientRect(control, &r);
          bmp_DrawLayerOnSpecifiedDC(dc, &r, list, palette, pic->offScreen, pic->offScreen, pic->background,
                                     pic->offScreen);
        }
        // Only now, after the drawing has put the old palette back into the DC. This and the next
        // line also run when the builder failed.
        if (palette) DeleteObject(palette);
        bmp_FreeBitmap(&list);
        EndPaint(control, &ps);
      }
    }
  } else if (msg == WM_NCDESTROY) {
    // Window properties must be removed before the window is gone, and this is its last message.
    RemovePropW(control, kSavedProcW);
  }
  // WM_PAINT is passed on too. After the painting above the update region is empty, so the former
  // procedure draws nothing over the picture.
  return saved ? CallWindowProcW(saved, control, msg, wParam, lParam) : DefWindowProcW(control, msg, wParam, lParam);
}
