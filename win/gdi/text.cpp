// Text in device contexts: the selected font, the text colours and
// background mode, text metrics, extents and the face name, and text drawn
// into a memory DC's bitmap through FreeType.
//
// Glyphs are rasterised without anti-aliasing (a pixel is the text colour
// or untouched), so drawn text has exactly the colour asked for on every
// depth. The reference point is the top left of the character cell.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "font.h"
#include "gdiobj.h"
#include "win/host.h"
#include "win/hostgdi.h"
#include "win/winddi.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace gdi {

HFONT DefaultFont() {
  static HFONT stock = [] {
    auto f = std::make_unique<Font>();
    f->stock = true;
    f->lf.lfWeight = FW_NORMAL;
    return static_cast<HFONT>(Insert(std::move(f)));
  }();
  return stock;
}

HGDIOBJ SelectFont(DC &dc, HFONT font) {
  HGDIOBJ old = dc.font && KindOf(dc.font) == kFont ? dc.font : DefaultFont();
  dc.font = font;
  return old;
}

void FillTextMetric(const Realized &r, NEWTEXTMETRICW *tm) {
  memset(tm, 0, sizeof *tm);
  const FaceInfo &f = r.face->info;
  tm->tmAscent = r.ascent;
  tm->tmDescent = r.descent;
  tm->tmHeight = r.ascent + r.descent;
  tm->tmInternalLeading = r.internalLeading;
  tm->tmExternalLeading = r.externalLeading;
  tm->tmAveCharWidth = r.avgWidth;
  tm->tmMaxCharWidth = r.maxWidth;
  tm->tmWeight = r.weight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = f.firstChar;
  tm->tmLastChar = f.lastChar;
  tm->tmDefaultChar = static_cast<WCHAR>(std::clamp<int>(0x1F, f.firstChar, f.lastChar));
  tm->tmBreakChar = static_cast<WCHAR>(std::clamp<int>(0x20, f.firstChar, f.lastChar));
  tm->tmItalic = r.italic ? 255 : 0;
  tm->tmUnderlined = r.underline ? 255 : 0;
  tm->tmStruckOut = r.strikeOut ? 255 : 0;
  tm->tmPitchAndFamily =
      static_cast<BYTE>(f.family_bits | TMPF_TRUETYPE | TMPF_VECTOR | (f.fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm->tmCharSet = r.charSet;
  tm->ntmSizeEM = static_cast<UINT>(f.unitsPerEm);
  tm->ntmCellHeight = static_cast<UINT>(f.ascent + f.descent);
  tm->ntmAvgWidth = static_cast<UINT>(f.avgWidth);
}

}  // namespace gdi

using namespace gdi;

namespace {

const LOGFONTW &CurrentLogFont(const DC &dc) {
  // A font deleted while selected falls back to the default font.
  const Font *f = dc.font && KindOf(dc.font) == kFont ? GetAs<Font>(dc.font, kFont) : nullptr;
  if (!f) f = GetAs<Font>(DefaultFont(), kFont);
  return f->lf;
}

bool RealizeFor(HDC hdc, DC **pdc, Realized *r, const LOGFONTW **plf = nullptr) {
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return false;
  if (pdc) *pdc = dc;
  const LOGFONTW &lf = CurrentLogFont(*dc);
  if (plf) *plf = &lf;
  return Realize(lf, r);
}

}  // namespace

namespace gdi {
// The font a printer DC's text was last realised from and what it became:
// a page of tiled text draws with one font call after call. It stands
// while that font object stays selected (a font never changes; a handle
// names one object only) and the root and its installed faces stand.
struct KeptFont {
  HFONT font = nullptr;  // as selected: null or deleted stood for the default font
  uint64_t deletions = 0;
  const char *root = nullptr;  // HostGetRoot's: a new root is a new pointer
  uint64_t faces = 0;
  LONG escapement = 0;
  double cosTurn = 1, sinTurn = 0;  // of the escapement
  Realized r;
};
}  // namespace gdi

namespace {

// What the DC's font stands as now, kept with the DC; null when it cannot
// be realised. Read under Lock().
const KeptFont *RealizePrinterFont(DC &dc) {
  const char *root = HostGetRoot();
  KeptFont *k = dc.keptFont.get();
  if (k && k->font == dc.font && k->deletions == FontDeletions() && k->root == root && k->faces == FacesSerial())
    return k;
  const LOGFONTW &lf = CurrentLogFont(dc);
  Realized r;
  if (!Realize(lf, &r)) return nullptr;
  if (!k) {
    dc.keptFont = std::make_shared<KeptFont>();
    k = dc.keptFont.get();
  }
  const double a = lf.lfEscapement * 3.14159265358979 / 1800.0;
  // Read after Realize: a new root's faces are read there.
  *k = {dc.font, FontDeletions(), root, FacesSerial(), lf.lfEscapement, std::cos(a), std::sin(a), r};
  return k;
}

// UTF-16 to code points; a lone surrogate stands for itself.
char32_t NextChar(const WCHAR *s, size_t n, size_t *i) {
  char32_t c = s[(*i)++];
  if (c >= 0xD800 && c < 0xDC00 && *i < n && s[*i] >= 0xDC00 && s[*i] < 0xE000)
    c = 0x10000 + ((c - 0xD800) << 10) + (s[(*i)++] - 0xDC00);
  return c;
}

bool ValidString(LPCWSTR s, int64_t c) {
  if (c < 0 || (c > 0 && !s)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// The string last measured, with the face and size it was measured at: a
// tiled stamp measures the same text a few hundred times a page. Under
// Lock().
struct LastExtent {
  uint64_t faces = 0;
  FT_Face ft = nullptr;
  LONG xppem = 0, ppem = 0;
  std::u16string text;
  int64_t cx = 0;
};

int64_t Extent(const Realized &r, LPCWSTR s, size_t n) {
  static LastExtent last;
  const uint64_t faces = FacesSerial();
  if (r.ft && last.ft == r.ft && last.faces == faces && last.xppem == r.xppem && last.ppem == r.ppem &&
      last.text.size() == n && std::equal(s, s + n, last.text.begin()))
    return last.cx;
  int64_t cx = 0;
  for (size_t i = 0; i < n;) {
    LONG a = Advance(r, NextChar(s, n, &i));
    if (a > 0) cx += a;
  }
  last.faces = faces;
  last.ft = r.ft;
  last.xppem = r.xppem;
  last.ppem = r.ppem;
  last.text.assign(s, n);
  last.cx = cx;
  return cx;
}

struct Clip {
  int64_t l, t, r, b;
};

void Fill(Bitmap &bm, const Clip &c, int64_t l, int64_t t, int64_t r, int64_t b, COLORREF color) {
  l = std::max(l, c.l), t = std::max(t, c.t), r = std::min(r, c.r), b = std::min(b, c.b);
  for (int64_t y = t; y < b; ++y)
    for (int64_t x = l; x < r; ++x) WritePixel(bm, LONG(x), LONG(y), color);
}

// Draws one glyph with its origin on the baseline at (x, y).
void DrawGlyph(Bitmap &bm, const Clip &c, const Realized &r, char32_t ch, int64_t x, int64_t y, COLORREF color) {
  FT_Face ft = r.ft;
  if (FT_Load_Glyph(ft, FT_Get_Char_Index(ft, ch), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) return;
  FT_GlyphSlot g = ft->glyph;
  if (g->format == FT_GLYPH_FORMAT_OUTLINE && r.weight >= 600 && r.face->info.weight < 600)
    FT_Outline_Embolden(&g->outline, std::max<FT_Pos>(32, r.ppem * 2));  // a simulated bold
  if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, FT_RENDER_MODE_MONO)) return;
  const FT_Bitmap &b = g->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.pitch < 0 || !b.buffer) return;
  int64_t left = x + g->bitmap_left, top = y - g->bitmap_top;
  for (unsigned row = 0; row < b.rows; ++row) {
    int64_t py = top + row;
    if (py < c.t || py >= c.b) continue;
    const unsigned char *bits = b.buffer + size_t(row) * size_t(b.pitch);
    for (unsigned col = 0; col < b.width; ++col) {
      int64_t px = left + col;
      if (px < c.l || px >= c.r || !(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
      WritePixel(bm, LONG(px), LONG(py), color);
    }
  }
}

// The colour before, the new one stored when set.
COLORREF SetColor(HDC hdc, COLORREF DC::*field, COLORREF color) {
  const COLORREF rgb = color & 0xFFFFFF;
  return SwapDCValue(hdc, field, CLR_INVALID, &rgb, [](COLORREF) { return true; });
}

}  // namespace

namespace gdi {

// The text goes to the device as a font file, an em height and a turn, the
// way an application's text reaches the engine; the reference point of the
// alignment becomes the baseline origin along the turned axes.
bool PrinterTextOut(HDC hdc, LONG x, LONG y, UINT options, const RECT *rect, LPCWSTR text, UINT c, const INT *dx,
                    BOOL *result) {
  *result = FALSE;
  const HOST_PRINTER_DEVICE *dev = nullptr;
  void *pdev = nullptr;
  std::shared_ptr<PrinterDC> keep;
  std::shared_ptr<const std::string> file;
  LONG em = 0, emWidth = 0, escapement = 0, ox = 0, oy = 0;
  ULONG sim = 0;
  COLORREF color = 0, bk = 0;
  // The opaque cell, underline and strike-out boxes; nPoints 0: none.
  struct Box {
    POINT pts[4];
    ULONG nPoints = 0;
  } cell, under, strike;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    DC *dc = PeekAs<DC>(hdc, kDC);
    if (!dc || !dc->printer) return false;
    const KeptFont *kf = RealizePrinterFont(*dc);
    if (!kf) return true;
    const Realized &r = kf->r;
    escapement = kf->escapement;
    if (!ValidString(text, c) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return true;
    }
    if (dx || (options & (ETO_CLIPPED | ETO_OPAQUE))) {
      HostStub("ExtTextOutW on a printer DC with widths, a clip or an opaque rectangle");
      return true;
    }
    if (!PageDevice(*dc->printer, &dev, &pdev)) return true;
    keep = dc->printer;
    if (c == 0) {
      *result = TRUE;
      return true;
    }
    file = r.face->path;
    em = r.ppem;
    emWidth = r.xppem;
    if (r.weight >= 600 && r.face->info.weight < 600) sim |= FO_SIM_BOLD;
    if (r.italic && !r.face->info.italic) sim |= FO_SIM_ITALIC;
    color = dc->textColor;
    bk = dc->bkColor;
    const UINT align = dc->draw.textAlign;
    // Only a centred or right-aligned string and the boxes need its width:
    // a tiled stamp's texts start where they are placed.
    const bool boxes = dc->bkMode == OPAQUE || r.underline || r.strikeOut;
    const double extent = boxes || (align & TA_RIGHT) ? double(Extent(r, text, c)) : 0;
    double along = (align & TA_CENTER) == TA_CENTER ? -extent / 2 : (align & TA_RIGHT) ? -extent : 0;
    double down = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -r.descent : r.ascent;
    const POINT ref = ToDevice(*dc, x, y);
    const double ca = kf->cosTurn, sa = kf->sinTurn;
    // Along the baseline (ca, -sa), down the cell (sa, ca), in device pixels.
    auto at = [&](double u, double v) {
      return POINT{LONG(std::lround(ref.x + u * ca + v * sa)), LONG(std::lround(ref.y - u * sa + v * ca))};
    };
    const POINT origin = at(along, down);
    ox = origin.x;
    oy = origin.y;
    auto box = [&](double top, double bottom, Box *out) {
      *out = {{at(along, down + top), at(along + extent, down + top), at(along + extent, down + bottom),
               at(along, down + bottom)},
              4};
    };
    if (dc->bkMode == OPAQUE) box(-r.ascent, r.descent, &cell);
    if (boxes) {
      const double thick = std::max<LONG>(1, r.ppem / 16);
      if (r.underline) box(thick, 2 * thick, &under);
      if (r.strikeOut) box(-r.ascent / 3.0, -r.ascent / 3.0 + thick, &strike);
    }
  }
  if (!dev->Text || ((cell.nPoints || under.nPoints || strike.nPoints) && !dev->Path)) {
    HostStub("printer device without text or paths");
    return true;
  }
  const BYTE kinds[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
  auto fill = [&](const Box &q, COLORREF col) {
    return !q.nPoints || dev->Path(pdev, q.pts, kinds, q.nPoints, TRUE, col, FALSE, 0, 0);
  };
  if (!fill(cell, bk)) return true;
  if (!dev->Text(pdev, file->c_str(), em, emWidth, escapement, sim, ox, oy, text, c, color)) return true;
  *result = fill(under, color) && fill(strike, color) ? TRUE : FALSE;
  return true;
}

}  // namespace gdi

extern "C" {

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) { return SetColor(hdc, &DC::textColor, color); }
COLORREF WINAPI GetTextColor(HDC hdc) { return DCValue(hdc, &DC::textColor, CLR_INVALID); }
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) { return SetColor(hdc, &DC::bkColor, color); }
COLORREF WINAPI GetBkColor(HDC hdc) { return DCValue(hdc, &DC::bkColor, CLR_INVALID); }

int WINAPI SetBkMode(HDC hdc, int mode) {
  return SwapDCValue(hdc, &DC::bkMode, 0, &mode, [](int m) {
    if (m == TRANSPARENT || m == OPAQUE) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  });
}

int WINAPI GetBkMode(HDC hdc) { return DCValue(hdc, &DC::bkMode, 0); }

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Realized r;
  if (!RealizeFor(hdc, nullptr, &r)) return FALSE;
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NEWTEXTMETRICW tm;
  FillTextMetric(r, &tm);
  memcpy(lptm, &tm, sizeof *lptm);
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Realized r;
  if (!RealizeFor(hdc, nullptr, &r)) return FALSE;
  if (!psizl || !ValidString(lpString, c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t cx = Extent(r, lpString, static_cast<size_t>(c));
  psizl->cx = static_cast<LONG>(std::min<int64_t>(cx, INT32_MAX));
  psizl->cy = r.ascent + r.descent;
  return TRUE;
}

int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Realized r;
  if (!RealizeFor(hdc, nullptr, &r)) return 0;
  std::u16string name = r.face->info.family.substr(0, LF_FACESIZE - 1);
  if (!lpName) return static_cast<int>(name.size() + 1);
  if (c <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = std::min<size_t>(name.size(), size_t(c) - 1);
  memcpy(lpName, name.data(), n * sizeof(WCHAR));
  lpName[n] = 0;
  return static_cast<int>(n + 1);
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString, UINT c,
                        const INT *lpDx) {
  BOOL printed = FALSE;
  if (PrinterTextOut(hdc, x, y, options, lprect, lpString, c, lpDx, &printed)) return printed;
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = nullptr;
  Realized r;
  if (!RealizeFor(hdc, &dc, &r)) return FALSE;
  if (!ValidString(lpString, c) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !lprect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Bitmap *bm = KindOf(dc->bitmap) == kBitmap ? GetAs<Bitmap>(dc->bitmap, kBitmap) : nullptr;
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const size_t n = c;
  Clip clip{0, 0, bm->width, bm->height};
  if (options & ETO_OPAQUE) Fill(*bm, clip, lprect->left, lprect->top, lprect->right, lprect->bottom, dc->bkColor);
  if (options & ETO_CLIPPED)
    clip = {std::max<int64_t>(clip.l, lprect->left), std::max<int64_t>(clip.t, lprect->top),
            std::min<int64_t>(clip.r, lprect->right), std::min<int64_t>(clip.b, lprect->bottom)};
  // Pen positions first: the background goes under the whole string.
  std::vector<int64_t> pos;
  std::vector<char32_t> chars;
  int64_t pen = x;
  for (size_t i = 0; i < n;) {
    size_t at = i;
    char32_t ch = NextChar(lpString, n, &i);
    chars.push_back(ch);
    pos.push_back(pen);
    int64_t adv = lpDx ? lpDx[at] : std::max<LONG>(0, Advance(r, ch));
    pen += adv;
  }
  const int64_t height = r.ascent + r.descent;
  const LONG escapement = CurrentLogFont(*dc).lfEscapement % 3600;
  if (escapement) {
    // A turned string: glyphs turned about their origins along the turned
    // baseline, the cell's top left corner staying at (x, y).
    const double a = escapement * 3.14159265358979 / 1800.0, ca = std::cos(a), sa = std::sin(a);
    FT_Matrix m{FT_Fixed(std::lround(ca * 65536)), FT_Fixed(std::lround(-sa * 65536)),
                FT_Fixed(std::lround(sa * 65536)), FT_Fixed(std::lround(ca * 65536))};
    FT_Set_Transform(r.ft, &m, nullptr);
    for (size_t k = 0; k < chars.size(); ++k) {
      const double u = double(pos[k] - x), v = double(r.ascent);
      DrawGlyph(*bm, clip, r, chars[k], std::lround(x + u * ca + v * sa), std::lround(y - u * sa + v * ca),
                dc->textColor);
    }
    FT_Set_Transform(r.ft, nullptr, nullptr);
    if (dc->bkMode == OPAQUE || r.underline || r.strikeOut) {
      HostStub("a turned string with an opaque cell, underline or strike-out on a memory DC");
      return FALSE;
    }
    return TRUE;
  }
  if (dc->bkMode == OPAQUE && n)
    Fill(*bm, clip, std::min<int64_t>(x, pen), y, std::max<int64_t>(x, pen), int64_t(y) + height, dc->bkColor);
  const int64_t base = int64_t(y) + r.ascent;
  for (size_t k = 0; k < chars.size(); ++k) DrawGlyph(*bm, clip, r, chars[k], pos[k], base, dc->textColor);
  const int64_t thick = std::max<int64_t>(1, r.ppem / 16);
  if (r.underline) Fill(*bm, clip, x, base + thick, pen, base + 2 * thick, dc->textColor);
  if (r.strikeOut) {
    int64_t mid = base - r.ascent / 3;
    Fill(*bm, clip, x, mid, pen, mid + thick, dc->textColor);
  }
  return TRUE;
}

}  // extern "C"
