// Brushes, colours and raster operations.
#include "render/brush.h"

#include <stdlib.h>
#include <string.h>

#include <array>

#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/image.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xltags.h"
#include "win/winbase.h"
#include "win/winerror.h"

// The index is the mix modulo 16, so mix 16 sits at index 0 and gives 0xFF, while mix 13 gives
// 0xF0.
const BYTE Rop2ToRop3[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                             0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

namespace {

struct RopMix {
  BYTE rop3;
  BYTE mix;
};
// The inverse of Rop2ToRop3 with white as 16 instead of index 0, so mixes 1 to 16 survive the trip
// there and back. A change to one table needs the same change in the other.
constexpr std::array<RopMix, 16> kRop3ToRop2 = {{{0xFF, 16}, {0x00, 1}, {0x05, 2}, {0x0A, 3},
                                                 {0x0F, 4}, {0x50, 5}, {0x55, 6}, {0x5A, 7},
                                                 {0x5F, 8}, {0xA0, 9}, {0xA5, 10}, {0xAA, 11},
                                                 {0xAF, 12}, {0xF0, 13}, {0xF5, 14}, {0xFA, 15}}};

constexpr BYTE kCopyPen = 13;
constexpr BYTE kNop = 11;
constexpr DdmID kSetResolution = 0x0014;
constexpr DdmID kSetPatternRes = 0x015C;
constexpr DdmID kSetDevicePatterns = 0x0182;

// Hatches: 16 rows of 16 pixels, a 0 bit draws the line; rows padded to
// four bytes with 0xFF.
constexpr WORD kHatchRows[6][16] = {
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF, 0xFFFF},
    {0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F,
     0xFE7F, 0xFE7F, 0xFE7F},
    {0x3FFF, 0x9FFF, 0xCFFF, 0xE7FF, 0xF3FF, 0xF9FF, 0xFCFF, 0xFE7F, 0xFF3F, 0xFF9F, 0xFFCF, 0xFFE7, 0xFFF3,
     0xFFF9, 0xFFFC, 0x7FFE},
    {0x7FFE, 0xFFFC, 0xFFF9, 0xFFF3, 0xFFE7, 0xFFCF, 0xFF9F, 0xFF3F, 0xFE7F, 0xFCFF, 0xF9FF, 0xF3FF, 0xE7FF,
     0xCFFF, 0x9FFF, 0x3FFF},
    {0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F, 0x0000, 0x0000, 0xFE7F, 0xFE7F, 0xFE7F, 0xFE7F,
     0xFE7F, 0xFE7F, 0xFE7F},
    {0x3FFE, 0x9FFC, 0xCFF9, 0xE7F3, 0xF3E7, 0xF9CF, 0xFC9F, 0xFE3F, 0xFE3F, 0xFC9F, 0xF9CF, 0xF3E7, 0xE7F3,
     0xCFF9, 0x9FFC, 0x3FFE},
};

// Each 16-bit row becomes four bytes, high byte first, so that the leftmost pixel is the top bit
// of the first byte. The two 0xFF bytes fill the row to the 4-byte pitch that maskPattern sends.
constexpr std::array<std::array<BYTE, 64>, 6> makeHatches() {
  std::array<std::array<BYTE, 64>, 6> t{};
  for (int s = 0; s < 6; ++s)
    for (int r = 0; r < 16; ++r) {
      t[s][r * 4] = static_cast<BYTE>(kHatchRows[s][r] >> 8);
      t[s][r * 4 + 1] = static_cast<BYTE>(kHatchRows[s][r]);
      t[s][r * 4 + 2] = 0xFF;
      t[s][r * 4 + 3] = 0xFF;
    }
  return t;
}
constexpr auto XlHatchPattern = makeHatches();
// Spot checks of the layout: byte 28 is the start of row 7 (7 * 4), the horizontal line of style
// 0; 0x3F shows the high byte comes first; byte 63 is padding.
static_assert(XlHatchPattern[0][28] == 0x00 && XlHatchPattern[2][0] == 0x3F && XlHatchPattern[5][63] == 0xFF);

// The transparent stamp's dots: a quarter of the pixels are 0.
constexpr BYTE kStampPattern[32] = {0xBB, 0, 0, 0, 0xBB, 0, 0, 0, 0xEE, 0, 0, 0, 0xEE, 0, 0, 0,
                                    0xBB, 0, 0, 0, 0xBB, 0, 0, 0, 0xEE, 0, 0, 0, 0xEE, 0, 0, 0};

constexpr BYTE kBlack[3] = {0, 0, 0};
constexpr BYTE kWhite[3] = {0xFF, 0xFF, 0xFF};

struct Rgb {
  BYTE c[3];
};

Rgb rgbOf(DWORD v) { return Rgb{{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16)}}; }

XlOutput *out(PDEV *p) { return &p->out; }

void txModes(PDEV *p, BYTE mode) {
  xl_setpainttxmode(out(p), mode);
  xl_setsourcetxmode(out(p), mode);
}

// Handles one target at a time: whatever is not GFX_PEN is treated as the brush, so callers split
// GFX_BOTH beforehand. A null origin anchors the pattern at 0, 0.
void patternSource(PDEV *p, int target, const POINTL *origin) {
  SHORT x = origin ? static_cast<SHORT>(origin->x) : 0, y = origin ? static_cast<SHORT>(origin->y) : 0;
  if (target == GFX_PEN)
    xl_setpensource_pattern(out(p), 0, x, y, 0, 0);
  else
    xl_setbrushsource_pattern(out(p), 0, x, y, 0, 0);
}

// Bytes in a 1-bit row padded to 32 bits: widths 1 to 32 give 4, width 33 gives 8.
DWORD pitch1(DWORD width) { return (width + 31) / 32 * 4; }

// The realization of a brush, when it is one of ours and holds what its
// header says.
const RBrush *realized(BRUSHOBJ *brush) {
  const RBrush *rb = static_cast<const RBrush *>(BRUSHOBJ_pvGetRbrush(brush));
  if (!rb || rb->signature != RBRUSH_SIGNATURE) return nullptr;
  // The sum is made in 64 bits so that a huge pixelBytes cannot wrap round and match colorOffset
  // by accident.
  if (rb->colorOffset != sizeof(RBrush) + static_cast<ULONGLONG>(rb->pixelBytes)) return nullptr;
  return rb;
}

const BYTE *pixels(const RBrush *rb) { return reinterpret_cast<const BYTE *>(rb) + sizeof(RBrush); }

// A missing colour-table entry reads as black.
DWORD entry(const RBrush *rb, DWORD i) {
  if (i >= rb->colorCount) return 0;
  DWORD v;
  // Copied bytewise because the table may be unaligned: a packed 24-bit row of 3 pixels takes 9
  // bytes and puts the table at offset 45.
  memcpy(&v, reinterpret_cast<const BYTE *>(rb) + rb->colorOffset + 4ull * i, 4);
  return v;
}

// Takes the first pixel as the expected value and compares the rest with it, leaving on the first
// difference. It reads bits[0] before any loop, so width and height must not be 0; *ones means
// something only when the result is true.
bool uniformMask(const BYTE *bits, DWORD width, DWORD height, bool *ones) {
  const DWORD pitch = pitch1(width), used = (width + 7) / 8;
  *ones = (bits[0] & 0x80) != 0;
  for (DWORD y = 0; y < height; ++y)
    for (DWORD i = 0; i < used; ++i) {
      BYTE m = 0xFF;
      // Padding bits in the last used byte must not count as pixels. For width 12 the second byte
      // is masked with 0xFF << 4, that is 0xF0.
      if (i + 1 == used && width % 8) m = static_cast<BYTE>(0xFF << (8 - width % 8));
      const BYTE b = bits[static_cast<size_t>(y) * pitch + i] & m;
      if (b != (*ones ? m : 0)) return false;
    }
  return true;
}

// Pixels with bit 0 take colour a and those with bit 1 take colour b; when transparent, the 1
// pixels are left unpainted and b is ignored. Patterns that come out in one colour are reduced to
// a solid or null source, and the others are downloaded as a 1-bit raster pattern with a two-entry
// palette.
void maskPattern(PDEV *p, int target, bool transparent, const BYTE *a, const BYTE *b, const POINTL *origin,
                 DWORD width, DWORD height, const BYTE *bits, BOOL hatchRule) {
  if (target == GFX_BOTH) {
    maskPattern(p, GFX_PEN, transparent, a, b, origin, width, height, bits, hatchRule);
    maskPattern(p, GFX_BRUSH, transparent, a, b, origin, width, height, bits, hatchRule);
    return;
  }
  // Equal colours make the bits irrelevant, but only in opaque mode: a transparent pattern still
  // has 1 pixels that must stay unpainted.
  if (!transparent && memcmp(a, b, 3) == 0) {
    txModes(p, xl::eOpaque);
    XlSetSolidColor(p, a, target, 0);
    return;
  }
  bool ones = false;
  if (width && height && uniformMask(bits, width, height, &ones)) {
    txModes(p, xl::eOpaque);
    if (!transparent) {
      XlSetSolidColor(p, ones ? b : a, target, 0);
    } else if (ones) {
      // Every pixel is a transparent one, so nothing may be painted, and a null source says so
      // without a pattern.
      xl_setcolorspace_simple(out(p), 0, xl::eRGB);
      if (target == GFX_PEN)
        xl_setpensource_null(out(p));
      else
        xl_setbrushsource_null(out(p));
    } else {
      XlSetSolidColor(p, a, target, 0);
    }
    return;
  }
  BYTE palette[6];
  memcpy(palette, a, 3);
  // Transparent mode lets white pixels through, so index 1 has to be white whatever colour b
  // holds.
  memcpy(palette + 3, transparent ? kWhite : b, 3);
  txModes(p, transparent ? xl::eTransparent : xl::eOpaque);
  xl_setcolorspace_palette(out(p), 0, xl::eRGB, xl::e8Bit, sizeof palette, palette);
  WORD dw, dh;
  GetPatternStretchSize(p, width, height, hatchRule, &dw, &dh);
  const DWORD pitch = pitch1(width);
  xl_beginrastpattern(out(p), xl::eIndexedPixel, xl::e1Bit, static_cast<WORD>(width), static_cast<WORD>(height), dw,
                      dh, 0, xl::eTempPattern);
  xl_readrastpattern(out(p), 0, static_cast<WORD>(height), xl::eNoCompression, 4, pitch * height, bits);
  xl_endrastpattern(out(p));
  patternSource(p, target, origin);
}

// Draws the 4-, 8- and 24-bit realizations, always opaque. As in maskPattern, a pattern of one
// colour becomes a solid source, and GFX_BOTH runs once for the pen and once for the brush.
void colorPattern(PDEV *p, int target, const POINTL *origin, const RBrush *rb) {
  if (target == GFX_BOTH) {
    colorPattern(p, GFX_PEN, origin, rb);
    colorPattern(p, GFX_BRUSH, origin, rb);
    return;
  }
  txModes(p, xl::eOpaque);
  const DWORD w = rb->width, h = rb->height;
  const BYTE *px = pixels(rb);
  BYTE mapping, depth;
  DWORD bytes;
  BYTE pad;
  if (rb->format == RBF_24BPP) {
    bytes = w * h * 3;
    bool same = true;
    // Compares each 3-byte pixel with the first; this works across row ends because 24-bit rows
    // are packed without padding.
    for (DWORD i = 3; same && i < bytes; i += 3) same = memcmp(px, px + i, 3) == 0;
    if (same) {
      XlSetSolidColor(p, px, target, 0);
      return;
    }
    xl_setcolorspace_simple(out(p), 0, xl::eRGB);
    mapping = xl::eDirectPixel;
    depth = xl::e8Bit;
    pad = 1;
  } else {
    const DWORD n = rb->colorCount < 256 ? rb->colorCount : 256;
    bool same = true;
    // Looks at the table and not at the pixels, and ignores the top byte of the entries. With 0 or
    // 1 entries the loop does not run and the pattern counts as one colour, black for an empty
    // table.
    for (DWORD i = 1; same && i < n; ++i) same = (entry(rb, i) & 0xFFFFFF) == (entry(rb, 0) & 0xFFFFFF);
    if (same) {
      // Without a colour table there is nothing to tell the pixels apart.
      const Rgb c = rgbOf(entry(rb, 0));
      XlSetSolidColor(p, c.c, target, 0);
      return;
    }
    const bool four = rb->format == RBF_4BPP;
    const DWORD maxEntries = four ? 16 : 256;
    // The palette is sent at full length, 48 or 768 bytes, so pixels whose index lies beyond the
    // table find a zeroed, black entry.
    BYTE palette[768] = {};
    for (DWORD i = 0; i < n && i < maxEntries; ++i) memcpy(palette + 3 * i, rgbOf(entry(rb, i)).c, 3);
    xl_setcolorspace_palette(out(p), 0, xl::eRGB, xl::e8Bit, maxEntries * 3, palette);
    mapping = xl::eIndexedPixel;
    depth = four ? xl::e4Bit : xl::e8Bit;
    // Must equal the row size DDI_DrvRealizeBrush stored, times the height: 9 pixels at 4 bits
    // give (9 + 7) / 8 * 4 = 8 bytes a row.
    bytes = h * (four ? (w + 7) / 8 * 4 : (w + 3) / 4 * 4);
    pad = 4;
  }
  WORD dw, dh;
  GetPatternStretchSize(p, w, h, FALSE, &dw, &dh);
  xl_beginrastpattern(out(p), mapping, depth, static_cast<WORD>(w), static_cast<WORD>(h), dw, dh, 0,
                      xl::eTempPattern);
  xl_readrastpattern(out(p), 0, static_cast<WORD>(h), xl::eNoCompression, pad, bytes, px);
  xl_endrastpattern(out(p));
  patternSource(p, target, origin);
}

}  // namespace

// ---- mixes and ROPs ------------------------------------------------------------

ROP4 MixToRop4(MIX mix) { return (static_cast<ROP4>(Rop2ToRop3[(mix >> 8) & 0xF]) << 8) | Rop2ToRop3[mix & 0xF]; }

// Converts the high and low byte separately; 0xAAF0 becomes 0x0B0D, a background of mix 11 and a
// foreground of mix 13.
MIX Rop4ToMix(ROP4 rop4) {
  auto mixOf = [](BYTE rop3) -> MIX {
    for (const RopMix &e : kRop3ToRop2)
      if (e.rop3 == rop3) return e.mix;
    return kCopyPen;
  };
  return (mixOf(static_cast<BYTE>(rop4 >> 8)) << 8) | mixOf(static_cast<BYTE>(rop4));
}

BYTE XlRop3Convert(PDEV *, int target, ROP4 rop4) {
  const BYTE rop3 = static_cast<BYTE>(rop4);
  if (abs(target) != GFX_PEN) return rop3;
  // Pens keep only the ROPs that do not involve a source.
  return rop3 == 0xA0 || rop3 == 0xAA || rop3 == 0xF0 || rop3 == 0xFA ? rop3 : 0xF0;
}

// ---- colours -------------------------------------------------------------------

int XlSetSolidColor(PDEV *p, const BYTE *color, int target, BYTE kind) {
  if (target == GFX_PEN || target == GFX_BOTH) {
    xl_setcolorspace_simple(out(p), kind, xl::eRGB);
    xl_setpensource_rgb(out(p), color);
  }
  if (target == GFX_BRUSH || target == GFX_BOTH) {
    xl_setcolorspace_simple(out(p), kind, xl::eRGB);
    xl_setbrushsource_rgb(out(p), color);
  }
  return 1;
}

// Lays the stamp's dots down in two passes. The first ANDs (0xA0) black dots on white, which
// clears the dot pixels and keeps the rest; the second ORs (0xFA) coloured dots on black, which
// puts the colour into the cleared pixels and again keeps the rest. The passes must run in this
// order.
int XlSetTransparentStampPattern(PDEV *p, int target, const BYTE *color, BOOL secondPass) {
  xl_setrop(out(p), secondPass ? 0xFA : 0xA0);
  maskPattern(p, target, false, secondPass ? color : kBlack, secondPass ? kBlack : kWhite, nullptr, 8, 8,
              kStampPattern, FALSE);
  return 1;
}

LONG gfx_Resolution(PDEV *p) {
  const LONG res = DDMS_GetWord(p, kSetResolution);
  return res > 0 ? res : 600;
}

// Scales pattern pixels by resolution * stretch / 1200. With a resolution of 600 and a pattern
// resolution of 300 the stretch is 4, so 8 pixels cover 16 device pixels; a hatch halves the
// stretch to 2, so its 16 pixels also cover 16. Either result pointer may be null.
void GetPatternStretchSize(PDEV *p, DWORD width, DWORD height, BOOL hatch, WORD *dw, WORD *dh) {
  const LONG res = gfx_Resolution(p);
  LONG stretch;
  if (DDMS_GetWord(p, kSetDevicePatterns) == 1) {
    // Aims at one device pixel for each pattern pixel: at 600 the stretch is 2, and 8 * 600 * 2 /
    // 1200 is 8 again.
    stretch = 1200 / res;
  } else {
    const LONG patRes = DDMS_GetWord(p, kSetPatternRes);
    stretch = patRes > 0 ? 1200 / patRes : 1;
    if (hatch) stretch /= 2;
  }
  // A pattern is never shrunk to nothing.
  if (stretch < 1) stretch = 1;
  auto size = [&](DWORD v) -> WORD {
    // Multiplies in 64 bits before dividing, so that no fraction is lost early, and caps the
    // result at what a WORD holds.
    const ULONGLONG s = static_cast<ULONGLONG>(v) * static_cast<ULONGLONG>(res) * stretch / 1200;
    return static_cast<WORD>(s > 0xFFFF ? 0xFFFF : s);
  };
  if (dw) *dw = size(width);
  if (dh) *dh = size(height);
}

// Sorts the brush into hatch, solid colour, mask or colour pattern and sends the matching source.
// A negative target picks the stamp's second pass; its absolute value is the real target. With a
// null brush only the ROP and the opaque modes are set and the current source stays. From style 7
// on, rb is never null.
int SetObjectColor(PDEV *p, int target, const POINTL *origin, BRUSHOBJ *brush, ROP4 rop4) {
  const bool second = target < 0;
  const int t = abs(target);
  DWORD style = RBRUSH_HATCH_PATTERN, color = 0;
  const RBrush *rb = nullptr;
  if (brush) {
    if (brush->iSolidColor != 0xFFFFFFFF) {
      color = brush->iSolidColor;
    } else {
      rb = realized(brush);
      if (!rb) return 0;
      // Every realized pattern is drawn as a pattern, also one the engine
      // realized with the first pattern value.
      style = rb->hatch < RBRUSH_HATCH_PATTERN ? rb->hatch : RBRUSH_HATCH_PATTERN + 1;
      color = entry(rb, 1);
    }
  }
  // The background mix is the high byte of the ROP4; if it leaves the destination alone, the
  // pattern's background must not be painted.
  const bool transparent = ((Rop4ToMix(rop4) >> 8) & 0xFF) == kNop;
  xl_setrop(out(p), XlRop3Convert(p, t, rop4));
  if (style < RBRUSH_HATCH_PATTERN) {
    // The order is reversed against the 1-bit case below: hatch lines are 0 bits and take table
    // entry 1, the background takes entry 0, whereas a bitmap's bits index the table directly.
    const Rgb a = rgbOf(entry(rb, 1)), b = rgbOf(entry(rb, 0));
    maskPattern(p, t, transparent, a.c, b.c, origin, 16, 16, XlHatchPattern[style].data(), TRUE);
  } else if (style == RBRUSH_HATCH_PATTERN) {
    const Rgb c = rgbOf(color);
    if (brush && jobCtrl_isStampTransparency(p)) {
      txModes(p, xl::eTransparent);
      XlSetTransparentStampPattern(p, t, c.c, second);
    } else {
      txModes(p, xl::eOpaque);
      if (brush) XlSetSolidColor(p, c.c, t, 0);
    }
  } else if (rb->format == RBF_1BPP) {
    const Rgb a = rgbOf(entry(rb, 0)), b = rgbOf(entry(rb, 1));
    maskPattern(p, t, transparent, a.c, b.c, origin, rb->width, rb->height, pixels(rb), FALSE);
  } else {
    colorPattern(p, t, origin, rb);
  }
  return 1;
}

// ---- realization ---------------------------------------------------------------

BOOL DDI_DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *, XLATEOBJ *pxlo,
                         ULONG iHatch) {
  if (!pbo || !psoTarget || !psoPattern || !pxlo || !pdev_IsValid(reinterpret_cast<PDEV *>(psoTarget->dhpdev))) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool pattern = iHatch >= RBRUSH_HATCH_PATTERN;
  DWORD bits = 0, rowBytes = 0, width = 0, height = 0;
  ULONGLONG pixelBytes = 0;
  if (pattern) {
    bits = ConvertBpp(psoPattern->iBitmapFormat);  // 0 for one a pattern cannot be
    const LONG cx = psoPattern->sizlBitmap.cx, cy = psoPattern->sizlBitmap.cy;
    // Pattern sizes travel as 16-bit values.
    if (!bits || cx <= 0 || cy <= 0 || cx > 0xFFFF || cy > 0xFFFF || !psoPattern->pvScan0) return FALSE;
    width = static_cast<DWORD>(cx);
    height = static_cast<DWORD>(cy);
    // Rows up to 8 bits keep their depth and are padded to 4 bytes; deeper ones are stored as
    // packed 3-byte pixels. Ten pixels take 4 bytes at 1 bit and 30 at 24 bits.
    rowBytes = bits <= 8 ? static_cast<DWORD>((static_cast<ULONGLONG>(width) * bits + 31) / 32 * 4) : width * 3;
    const ULONGLONG srcRow = bits <= 8 ? rowBytes : static_cast<ULONGLONG>(width) * (bits / 8);
    const LONG delta = psoPattern->lDelta;
    // Refuses a stride shorter than a row, which would make rows overlap. The LONGLONG cast comes
    // before the sign change because the smallest LONG has no positive counterpart.
    if (static_cast<ULONGLONG>(delta < 0 ? -static_cast<LONGLONG>(delta) : delta) < srcRow) return FALSE;
    pixelBytes = static_cast<ULONGLONG>(rowBytes) * height;
  }
  // Without a translation table the count is 0, and entry() then answers black for every index.
  DWORD count = (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate ? pxlo->cEntries : 0;
  if (count > 0x10000) return FALSE;
  const ULONGLONG total = sizeof(RBrush) + pixelBytes + 4ull * count;
  // All size checks come before the allocation, so the 32-bit fields below hold their values uncut
  // and no later step can fail with a half-filled brush.
  if (total > 0x7FFFFFFF) return FALSE;
  auto *rb = static_cast<RBrush *>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(total)));
  if (!rb) return FALSE;
  memset(rb, 0, sizeof(RBrush));
  rb->hatch = iHatch;
  rb->colorCount = count;
  rb->pixelBytes = static_cast<DWORD>(pixelBytes);
  rb->colorOffset = static_cast<DWORD>(sizeof(RBrush) + pixelBytes);
  rb->signature = RBRUSH_SIGNATURE;
  BYTE *base = reinterpret_cast<BYTE *>(rb);
  if (count) memcpy(base + rb->colorOffset, pxlo->pulXlate, 4ull * count);
  if (pattern) {
    rb->width = width;
    rb->height = height;
    // Rows are copied from pvScan0 with the signed stride, which starts at the top row also for a
    // bottom-up bitmap, so the copy is always top-down.
    rb->flags = psoPattern->fjBitmap | BMF_TOPDOWN;
    rb->format = bits <= 8 ? psoPattern->iBitmapFormat : RBF_24BPP;
    const BYTE *src = static_cast<const BYTE *>(psoPattern->pvScan0);
    BYTE *dst = base + sizeof(RBrush);
    for (DWORD y = 0; y < height; ++y, src += psoPattern->lDelta, dst += rowBytes) {
      if (bits <= 8 || bits == 24) {
        memcpy(dst, src, rowBytes);
        continue;
      }
      for (DWORD x = 0; x < width; ++x) {
        ULONG v = 0;
        if (bits == 16) {
          WORD w16;
          memcpy(&w16, src + 2ull * x, 2);
          v = w16;
        } else {
          memcpy(&v, src + 4ull * x, 4);
        }
        // 16- and 32-bit pixels are translated now because the translation object is not kept; the
        // low byte goes first, the order rgbOf gives for table colours.
        const ULONG c = XLATEOBJ_iXlate(pxlo, v);
        dst[3 * x] = static_cast<BYTE>(c);
        dst[3 * x + 1] = static_cast<BYTE>(c >> 8);
        dst[3 * x + 2] = static_cast<BYTE>(c >> 16);
      }
    }
  }
  return TRUE;
}
