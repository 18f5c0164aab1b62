// Bitmaps: device-dependent bitmaps, DIB sections and the conversion of a
// DIB into a bitmap of the display, with their pixel access.
#include <string.h>

#include <algorithm>

#include "gdiobj.h"
#include "win/host.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace gdi {

namespace {

constexpr LONG kMaxSide = 32767;
// Needed besides the side limit: 32767 by 32767 at 32 bits would take about 4 GB.
constexpr ULONGLONG kMaxBytes = 256ULL << 20;

COLORREF fromQuad(const RGBQUAD &q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// The colour-table index nearest to a colour.
DWORD nearest(const std::vector<RGBQUAD> &table, COLORREF c) {
  // Compares squared distances in RGB. With equal distances the lower index wins, and an empty
  // table gives 0.
  DWORD best = 0;
  long bestD = -1;
  for (DWORD i = 0; i < table.size(); ++i) {
    long dr = long(table[i].rgbRed) - GetRValue(c), dg = long(table[i].rgbGreen) - GetGValue(c),
         db = long(table[i].rgbBlue) - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Callers count y from the top. A bottom-up DIB stores its lowest row first, so y = 0 of 10 rows
// is stored row 9; all other bitmaps are stored from the top.
BYTE *pixelRow(Bitmap &b, LONG y) { return b.bits.data() + static_cast<size_t>(b.dib && !b.topDown ? b.height - 1 - y : y) * b.stride; }

// How many colours a DIB header brings, or -1 when it is not one we take.
long dibColors(const BITMAPINFOHEADER &h) {
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 ||
      h.biHeight < -kMaxSide || h.biHeight > kMaxSide || h.biPlanes != 1 || !ValidDepth(h.biBitCount) ||
      h.biCompression != BI_RGB)
    return -1;
  // Deeper pixels carry their colour themselves, so no table is read, whatever biClrUsed says.
  if (h.biBitCount > 8) return 0;
  DWORD most = 1u << h.biBitCount;
  if (h.biClrUsed > most) return -1;
  // Zero means a full table. A 4-bit DIB thus has 16 entries with biClrUsed 0, 5 entries with 5,
  // and is refused with 17.
  return h.biClrUsed ? h.biClrUsed : most;
}

// The alignment is in bytes: 2 for plain bitmaps, 4 for DIBs. The size is computed in 64 bits
// before it is compared with the limit, and null means too large. The pixels start as zero.
std::unique_ptr<Bitmap> newBitmap(LONG w, LONG h, WORD bpp, LONG align) {
  auto b = std::make_unique<Bitmap>();
  b->width = w;
  b->height = h;
  b->bpp = bpp;
  b->stride = Stride(w, bpp, align);
  ULONGLONG bytes = static_cast<ULONGLONG>(b->stride) * static_cast<ULONGLONG>(h);
  if (bytes > kMaxBytes) return nullptr;
  b->bits.assign(bytes, 0);
  return b;
}

// A DIB over the caller's header, colour table and bits (copied).
std::unique_ptr<Bitmap> fromDib(const BITMAPINFO *bmi, UINT usage, const void *bits) {
  if (!bmi || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  memcpy(&h, &bmi->bmiHeader, sizeof h);
  long colors = dibColors(h);
  if (colors < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative height marks a top-down DIB. The sign goes into topDown and the bitmap keeps the
  // plain height.
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto b = newBitmap(h.biWidth, height, h.biBitCount, 4);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->dib = true;
  b->topDown = h.biHeight < 0;
  b->header = h;
  // Longer headers are accepted, but only the basic part is kept, so the stored size must match
  // it.
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biSizeImage = static_cast<DWORD>(b->bits.size());
  b->colors.resize(colors);
  // The table starts behind the caller's header, whose own size may be larger than the basic one.
  // That is why the offset comes from h and not from the stored header.
  if (colors) memcpy(b->colors.data(), reinterpret_cast<const BYTE *>(bmi) + h.biSize, colors * sizeof(RGBQUAD));
  // Reads stride times height bytes, so the caller's rows must be DWORD aligned and complete.
  if (bits) memcpy(b->bits.data(), bits, b->bits.size());
  return b;
}

}  // namespace

bool ValidDepth(WORD bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Rounds the row up to whole units of align bytes. Ten pixels at 1 bit take 2 bytes with align 2
// and 4 bytes with align 4.
LONG Stride(LONG width, WORD bpp, LONG align) {
  ULONGLONG bits = static_cast<ULONGLONG>(width) * bpp;
  ULONGLONG unit = static_cast<ULONGLONG>(align) * 8;
  return static_cast<LONG>((bits + unit - 1) / unit * align);
}

// Gives the colour of a pixel at any depth; the coordinates are not checked. The const_cast serves
// only to share pixelRow with WritePixel, and nothing is written.
COLORREF ReadPixel(const Bitmap &cb, LONG x, LONG y) {
  Bitmap &b = const_cast<Bitmap &>(cb);
  const BYTE *row = pixelRow(b, y);
  auto index = [&](DWORD i) -> COLORREF {
    // An index beyond the colour table reads as black; a short table makes this possible.
    if (b.dib) return i < b.colors.size() ? fromQuad(b.colors[i]) : 0;
    if (b.bpp == 1) return i ? RGB(255, 255, 255) : 0;
    return CLR_INVALID;  // indexed bitmaps of the device have no colour table
  };
  switch (b.bpp) {
    case 1: return index((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return index((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return index(row[x]);
    case 16: {
      WORD v = static_cast<WORD>(row[2 * x] | row[2 * x + 1] << 8);  // 5-5-5
      // Stretches 5 bits to 8 so that 31 becomes 255 and 0 stays 0; 16 becomes 131.
      return RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

// Stores the nearest value the depth allows, so reading back may give another colour. Without a
// colour table, 4 and 8 bit bitmaps ignore the write, which matches the CLR_INVALID that ReadPixel
// returns for them.
void WritePixel(Bitmap &b, LONG x, LONG y, COLORREF c) {
  BYTE *row = pixelRow(b, y);
  auto index = [&]() -> DWORD {
    if (b.dib) return nearest(b.colors, c);
    // A plain monochrome bitmap splits at medium brightness: RGB 128, 128, 128 sums to 384 and
    // gives 1, while pure red sums to 255 and gives 0.
    return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 3 * 128 ? 1 : 0;
  };
  switch (b.bpp) {
    case 1: {
      BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
      row[x / 8] = static_cast<BYTE>(index() ? row[x / 8] | m : row[x / 8] & ~m);
      break;
    }
    case 4: {
      if (!b.dib) return;
      BYTE v = static_cast<BYTE>(index());
      row[x / 2] = static_cast<BYTE>(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4);
      break;
    }
    case 8:
      if (b.dib) row[x] = static_cast<BYTE>(index());
      break;
    case 16: {
      // The low three bits of each part are lost: 200 is stored as 25 and read back as 205.
      WORD v = static_cast<WORD>((GetRValue(c) >> 3) << 10 | (GetGValue(c) >> 3) << 5 | GetBValue(c) >> 3);
      row[2 * x] = static_cast<BYTE>(v);
      row[2 * x + 1] = static_cast<BYTE>(v >> 8);
      break;
    }
    case 24:
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
      break;
    default:
      row[4 * x] = GetBValue(c);
      row[4 * x + 1] = GetGValue(c);
      row[4 * x + 2] = GetRValue(c);
      row[4 * x + 3] = 0;
  }
}

// Copies the pixels, header and colours, then clears the selection and the stock mark, as these
// belong to the original object and not to its copy.
std::unique_ptr<Bitmap> Clone(const Bitmap &b) {
  auto c = std::make_unique<Bitmap>();
  *c = b;
  c->selectedIn = nullptr;
  c->stock = false;
  return c;
}

}  // namespace gdi

using namespace gdi;

extern "C" {

// Rows in lpBits must be WORD aligned, and the whole stride times height is read from it. Without
// lpBits the bitmap is all zero.
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void *lpBits) {
  if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxSide || nHeight > kMaxSide || nPlanes != 1 ||
      !ValidDepth(static_cast<WORD>(nBitCount))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = newBitmap(nWidth, nHeight, static_cast<WORD>(nBitCount), 2);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpBits) memcpy(b->bits.data(), lpBits, b->bits.size());
  return static_cast<HBITMAP>(Insert(std::move(b)));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return nullptr;
  // Compatible with what the DC holds: a new memory DC holds a monochrome bitmap.
  const Bitmap *cur = GetAs<Bitmap>(dc->bitmap, kBitmap);
  // Anything but a monochrome current bitmap, even none at all, leads to 32 bits. Size checks and
  // error codes are left to CreateBitmap.
  return CreateBitmap(cx, cy, 1, cur && cur->bpp == 1 ? 1 : 32, nullptr);
}

// The caller draws straight into the bitmap's memory through ppvBits. The pointer is cleared
// first, so it is null after any failure. A null hdc is accepted, but a given one must be a DC.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits, HANDLE hSection,
                                DWORD offset) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (ppvBits) *ppvBits = nullptr;
  if (hdc && !Get(hdc, kDC)) return nullptr;
  if (hSection || offset) {
    HostStub("CreateDIBSection(file mapping)");
    return nullptr;
  }
  auto b = fromDib(pbmi, usage, nullptr);
  if (!b) return nullptr;
  // Taken before the move, because b is empty afterwards. Handing over the unique_ptr does not
  // relocate the pixels.
  void *bits = b->bits.data();
  HBITMAP h = static_cast<HBITMAP>(Insert(std::move(b)));
  if (h && ppvBits) *ppvBits = bits;
  return h;
}

// pbmih gives the size of the new bitmap, while pbmi describes the source pixels. Without CBM_INIT
// the source is not looked at and the bitmap stays zero.
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *pbmih, DWORD flInit, const void *pjBits,
                              const BITMAPINFO *pbmi, UINT iUsage) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!pbmih || (hdc && !Get(hdc, kDC))) {
    if (!pbmih) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  memcpy(&h, pbmih, sizeof h);
  if (h.biSize < sizeof h || h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide ||
      h.biHeight > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // A bitmap of the display: 32 bits per pixel.
  HBITMAP out = CreateBitmap(h.biWidth, height, 1, 32, nullptr);
  if (!out || !(flInit & CBM_INIT)) return out;
  auto src = fromDib(pbmi, iUsage, pjBits);
  // fromDib accepts missing bits and would return a blank source, so they are checked here. The
  // new bitmap is deleted again on either failure.
  if (!src || !pjBits) {
    DeleteObject(out);
    if (!pjBits) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap *dst = GetAs<Bitmap>(out, kBitmap);
  // The two headers may differ in size. Only the common area is copied, and the rest of the new
  // bitmap stays black. ReadPixel handles the row order of the source, so a bottom-up DIB arrives
  // upright.
  LONG w = std::min(dst->width, src->width), hh = std::min(dst->height, src->height);
  for (LONG y = 0; y < hh; ++y)
    for (LONG x = 0; x < w; ++x) WritePixel(*dst, x, y, ReadPixel(*src, x, y));
  return out;
}

// Copies the bytes in their stored order, so a bottom-up DIB gives its lowest row first. A null
// buffer asks for the full size; otherwise at most cb bytes are copied, and the count is returned.
LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  const Bitmap *b = GetAs<Bitmap>(hbit, kBitmap);
  if (!b) return 0;
  // The cast cannot overflow, since newBitmap limits the pixels to 256 MB.
  LONG size = static_cast<LONG>(b->bits.size());
  if (!lpvBits) return size;
  if (cb <= 0) return 0;
  LONG n = std::min(cb, size);
  memcpy(lpvBits, b->bits.data(), n);
  return n;
}

}  // extern "C"
