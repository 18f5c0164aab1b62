// The bit-block transfer hooks: fills, source images and 1-bit images, and
// the link-image bracket.
#include "render/image.h"

#include <stdlib.h>
#include <string.h>

#include "render/brush.h"
#include "render/clip.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/path.h"
#include "render/rops.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xlic.h"
#include "render/xl/xlop.h"
#include "render/xl/xltags.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Turns the engine's bit-block transfers into PCL XL operators. Each hook checks its arguments and
// asks drawingDevice whether to draw. DDI_DrvBitBlt then goes through Image_DrawROP_pdl, which
// separates fills from source copies; copy and stretch hooks reach DoSourceCopy directly. That
// sets raster operation, brush, clip and any reduction, in this order, before XL_DrawImage or
// XL_DrawImageMask writes the pixels. A MergeImage held by the device remembers the last linkable
// image, so that similar ones in a row share one link-image bracket, which a fill closes.
constexpr DdmID kSetResolution = 0x0014;
constexpr DdmID kSetYResolution = 0x0015;
constexpr DdmID kSetResoThreshold = 0x015E;
constexpr DdmID kSetResoConv = 0x0516;
// Second argument of the colour-space calls made for images; fill passes 0 there.
constexpr BYTE kImageKind = 2;
// Covers three colour bytes only, so the top byte of a table entry has to be masked off before
// comparing.
constexpr ULONG kWhite = 0xFFFFFF;

XlOutput *out(PDEV *p) { return &p->out; }

// A distance without sign, so mirrored rectangles keep a positive size: left 300 and right 100
// give 200.
LONG extent(LONG a, LONG b) { return a < b ? b - a : a - b; }
// Saturates rather than wraps: 70000 becomes 65535 and -5 becomes 0, where a bare cast would turn
// 70000 into 4464.
WORD word(LONG v) { return static_cast<WORD>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

RECTL ordered(const RECTL &r) {
  RECTL o;
  // Ordering loses the direction of a mirrored rectangle, so callers that need it compare the
  // edges of the original.
  VRD_WinRect2DevRectLONG(&o, r.left, r.top, r.right, r.bottom, 0);
  return o;
}

// The device of a transfer, or none when it must not draw; none with
// *held set when job control holds the drawing back and the hook succeeds.
PDEV *drawingDevice(PDEV *p, bool *held) {
  *held = false;
  // *held stays false here, so after failed output the hooks return FALSE.
  if (p->flags & PDEVF_OUTPUT_FAILED) return nullptr;
  // Zero means draw. JOBCTRL_HELD_BACK draws nothing but lets the hook report success; another
  // non-zero result makes it fail.
  const int r = jobCtrl_informStartDDI(p);
  if (r == JOBCTRL_HELD_BACK) *held = true;
  if (r != 0) return nullptr;
  // img_State creates the merge-image state on first use, so a transfer that gets past this line
  // has one.
  if (!gfx_State(p) || !img_State(p)) return nullptr;
  return p;
}

// Engine memory that goes with the scope.
struct Buf {
  BYTE *p = nullptr;
  explicit Buf(uint64_t n) {
    // p stays null for a size of zero, for one of 0x7FFFFFFF or more, and when memory runs out.
    // Callers therefore test p only for buffers they really need.
    if (n && n < 0x7FFFFFFF) p = static_cast<BYTE *>(NTKernel_MAlloc(size_t(n)));
  }
  ~Buf() { NTKernel_MFree(p); }
  // Copying is ruled out because two owners would free the same block twice.
  Buf(const Buf &) = delete;
  Buf &operator=(const Buf &) = delete;
};

// A source rectangle of a bitmap: its rows, their bit offset and the
// translation mode that brings them into output form.
struct Rows {
  // Points at the byte that holds the first wanted pixel, not at the start of the bitmap row.
  const BYTE *row0;
  // Signed: a bottom-up bitmap has a negative step, so At must not treat it as a length.
  LONG delta;
  DWORD bpp;
  DWORD bitOffset;
  DWORD mode;
  const BYTE *At(LONG y) const { return row0 + int64_t(delta) * y; }
};

Rows rowsOf(SURFOBJ *src, LONG sx, LONG sy, XLATEOBJ *pxlo) {
  Rows r;
  r.bpp = ConvertBpp(src->iBitmapFormat);
  r.delta = src->lDelta;
  // At 4 bits per pixel and sx 3 this is bit 12: row0 moves on by 1 byte and bitOffset is 4. From
  // 8 bits per pixel upwards the offset is 0. A negative sx would become a huge number, so
  // DoSourceCopy raises it to 0 first.
  const uint64_t bit = uint64_t(r.bpp) * uint64_t(sx);
  r.row0 = static_cast<const BYTE *>(src->pvScan0) + int64_t(src->lDelta) * sy + int64_t(bit / 8);
  r.bitOffset = DWORD(bit % 8);
  // XLM_ALIGN tells the readers to shift the row left until its first pixel starts on a byte
  // boundary.
  r.mode = CheckXlateObj(pxlo, r.bpp) | (r.bitOffset ? DWORD(XLM_ALIGN) : 0u);
  return r;
}

// The table of an indexed translation, and its usable entries.
const ULONG *tableOf(XLATEOBJ *pxlo, ULONG *count) {
  // Without a table the count is 0, so a test of the index against count also protects against
  // reading through a null table.
  const ULONG *t = XLATEOBJ_piVector(pxlo);
  *count = t ? pxlo->cEntries : 0;
  return t;
}

bool blackOrWhite(ULONG c) {
  c &= 0xFFFFFF;
  return c == 0 || c == kWhite;
}

}  // namespace

// ---- merge-image state --------------------------------------------------------

MergeImage *img_State(PDEV *p) {
  // Gives null for an invalid device, when the state cannot be allocated, or when its signature
  // does not match; callers must test for it.
  if (!pdev_IsValid(p)) return nullptr;
  auto *m = static_cast<MergeImage *>(p->layers.image);
  if (!m) {
    if (EnableMergeImage(p) != 0) return nullptr;
    m = static_cast<MergeImage *>(p->layers.image);
  }
  return m->signature == MERGEIMAGE_SIGNATURE ? m : nullptr;
}

int EnableMergeImage(PDEV *p) {
  if (!pdev_IsValid(p)) return -1;
  // An existing state is kept, so calling this again is harmless and does not lose an open
  // bracket.
  if (p->layers.image) return 0;
  auto *m = static_cast<MergeImage *>(NTKernel_MAlloc(sizeof(MergeImage)));
  if (!m) return -1;
  m->lastKind = IMG_NONE;
  m->signature = MERGEIMAGE_SIGNATURE;
  p->layers.image = m;
  return 0;
}

void DisableMergeImage(PDEV *p) {
  if (!pdev_IsValid(p)) return;
  auto *m = static_cast<MergeImage *>(p->layers.image);
  // A block with another signature is neither freed nor detached.
  if (!m || m->signature != MERGEIMAGE_SIGNATURE) return;
  m->signature = 0;
  NTKernel_MFree(m);
  p->layers.image = nullptr;
}

int xl_linkimagestart(PDEV *p) {
  MergeImage *m = img_State(p);
  if (!m) return -1;
  // Brackets do not nest: a second start while one is open writes nothing and succeeds.
  if (m->bracketOpen) return 0;
  if (xl_ic_linkimagestart(out(p))) return -1;
  // Set only after the operator was written, so a failed start leaves no bracket for
  // xl_linkimageend to close.
  m->bracketOpen = 1;
  return 0;
}

int xl_linkimageend(PDEV *p) {
  MergeImage *m = img_State(p);
  if (!m) return -1;
  if (!m->bracketOpen) return 0;
  // Cleared before writing, so a failed end is reported once and not tried again.
  m->bracketOpen = 0;
  return xl_ic_linkimageend(out(p));
}

int SendMergeImage(PDEV *p) {
  MergeImage *m = img_State(p);
  if (!m) return 1;
  xl_linkimageend(p);
  // Forgetting the kind makes the next linkable image open a bracket of its own, even if its size
  // matches the last one.
  m->lastKind = IMG_NONE;
  return 1;
}

int CheckLinkImage(PDEV *p, SURFOBJ *src, const RECTL *, int ropKind, DWORD rop, DWORD hookKind, LONG width,
                   LONG height) {
  // Must run before the image is written, because it may put the bracket operators in front of it.
  // The result is 1 on every path, so it says nothing about success.
  MergeImage *m = img_State(p);
  if (!m) return 1;
  const DWORD bpp = src ? ConvertBpp(src->iBitmapFormat) : 0;
  // Only plain source copies (0xCC) of 16 bits per pixel or more are linked. A missing source
  // counts as 0 bits and ends the run too.
  if (bpp < 16 || ropKind != ROPKIND_ROP3 || rop != 0xCC) {
    m->lastKind = IMG_NONE;
    m->matchWidth = m->matchHeight = m->format = m->firstWidth = m->firstHeight = 0;
    xl_linkimageend(p);
    return 1;
  }
  const DWORD w = DWORD(width), h = DWORD(height);
  bool goesOn = false;
  if (m->lastKind == hookKind && m->format == src->iBitmapFormat) {
    // While both sizes are set, one of them may still change. After 600x8, a 600x5 image goes on
    // and drops the height, and from then on only the width of 600 counts; a 400x3 image would
    // start a new run.
    if (m->matchWidth && m->matchHeight) {
      if (w == m->matchWidth && h == m->matchHeight) {
        goesOn = true;
      } else if (w == m->matchWidth) {
        goesOn = true;
        m->matchHeight = 0;
      } else if (h == m->matchHeight) {
        goesOn = true;
        m->matchWidth = 0;
      }
    } else if (m->matchWidth) {
      goesOn = w == m->matchWidth;
    } else {
      // When neither size is set this gives false, so a new run begins.
      goesOn = m->matchHeight && h == m->matchHeight;
    }
  }
  if (goesOn) return 1;
  m->lastKind = hookKind;
  m->format = src->iBitmapFormat;
  m->matchWidth = m->firstWidth = w;
  m->matchHeight = m->firstHeight = h;
  // The end must come first: xl_linkimagestart does nothing while a bracket is open, so the new
  // run would otherwise continue the old one.
  xl_linkimageend(p);
  xl_linkimagestart(p);
  return 1;
}

// ---- clip and brush helpers ------------------------------------------------------

int CheckUseBrushNTKM(BYTE rop3) {
  // A ROP3 with two equal hex digits gives the same result for either pattern bit, so the brush
  // can be left out: 0x66 needs none, 0xB8 does. 0x00, 0x55, 0xAA and 0xFF are not listed; as the
  // ROP4 values 0x0000, 0x5555, 0xAAAA and 0xFFFF they are dealt with in Image_DrawROP_pdl before
  // a source copy.
  switch (rop3) {
    case 0x11: case 0x22: case 0x33: case 0x44: case 0x66: case 0x77:
    case 0x88: case 0x99: case 0xBB: case 0xCC: case 0xDD: case 0xEE: return 0;
    default: return 1;
  }
}

BOOL IsSelfClipImage(LONG width, LONG height, CLIPOBJ *pco, const RECTL *rect) {
  if (!pco || !rect || pco->iDComplexity != DC_RECT) return FALSE;
  // The caller's size must match the rectangle, otherwise the normal clip path is used.
  if (extent(rect->left, rect->right) != width || extent(rect->top, rect->bottom) != height) return FALSE;
  const RECTL r = ordered(*rect), &c = pco->rclBounds;
  // Edges that touch count as inside. Only a rectangle the clip really cuts gives TRUE, such as
  // 50..150 against a clip of 0..100.
  const bool inside = r.left >= c.left && r.top >= c.top && r.right <= c.right && r.bottom <= c.bottom;
  return !inside;
}

BOOL SelfClipImage(CLIPOBJ *pco, RECTL *o, LONG left, LONG top, LONG right, LONG bottom) {
  if (!pco || !o) return FALSE;
  const RECTL &c = pco->rclBounds;
  // Intersects the edges, which must already be ordered. The output is written even when nothing
  // is left, so the result has to be checked before it is used.
  o->left = left > c.left ? left : c.left;
  o->top = top > c.top ? top : c.top;
  o->right = right < c.right ? right : c.right;
  o->bottom = bottom < c.bottom ? bottom : c.bottom;
  return o->left < o->right && o->top < o->bottom;
}

// ---- transfers --------------------------------------------------------------------

namespace {

enum class Fill { Black, White, Brush };

BOOL fill(PDEV *p, Fill kind, CLIPOBJ *pco, const RECTL *rect, BRUSHOBJ *brush, const POINTL *brushOrg, ROP4 rop4,
          LONG width, LONG height) {
  // A fill ends the run of linked images, so the bracket closes before any of its operators.
  SendMergeImage(p);
  const bool self = IsSelfClipImage(width, height, pco, rect);
  const RECTL r = ordered(*rect);
  // When the rectangle will be cut by hand below, no clip object is passed, so the same clip is
  // not applied in both ways.
  if (!bDoClipObj(p, self ? nullptr : pco, &r)) return FALSE;
  if (kind != Fill::Brush) {
    // The gray level that follows is read in the current colour space, so gray is selected first
    // and RGB put back afterwards.
    xl_setcolorspace_simple(out(p), 0, xl::eGray);
    xl_setbrushsource_gray(out(p), kind == Fill::Black ? 0 : 255);
    xl_setfillmode(out(p), xl::eEvenOdd);
    xl_setcolorspace_simple(out(p), 0, xl::eRGB);
    // Without a pen the rectangle is only filled; a pen would also stroke its outline.
    xl_setpensource_null(out(p));
    // 0xF0 copies the brush whatever the destination holds, so the ROP4 is not needed once the
    // colour is known to be black or white.
    if (xl_setrop(out(p), 0xF0) || xl_setpainttxmode(out(p), 0) || xl_setsourcetxmode(out(p), 0)) return FALSE;
  } else {
    const POINTL zero{0, 0};
    // A missing brush origin counts as 0,0.
    if (!SetObjectColor(p, GFX_BRUSH, brushOrg ? brushOrg : &zero, brush, rop4)) return FALSE;
    xl_setcolorspace_simple(out(p), 0, xl::eRGB);
    xl_setpensource_null(out(p));
    xl_setfillmode(out(p), xl::eEvenOdd);
  }
  RECTL draw = r;
  // A clip that leaves nothing of the rectangle draws nothing.
  if (self && !SelfClipImage(pco, &draw, r.left, r.top, r.right, r.bottom)) return TRUE;
  return xl_rectangle(out(p), draw.left, draw.top, draw.right, draw.bottom) == 0;
}

bool brushFill(ROP4 rop4) {
  // These ROPs ignore the source: both bytes are equal and their hex digits are only 0, 5, A or F.
  // 0x5A5A, for example, combines brush and destination by exclusive or. The three other such
  // values, 0x0000, 0xAAAA and 0xFFFF, are handled before this is asked.
  switch (rop4) {
    case 0x0505: case 0x0A0A: case 0x0F0F: case 0x5050: case 0x5555: case 0x5A5A: case 0x5F5F:
    case 0xA0A0: case 0xA5A5: case 0xAFAF: case 0xF0F0: case 0xF5F5: case 0xFAFA: return true;
    default: return false;
  }
}

// The resolution reduction of one transfer, when it applies.
void resoConversion(PDEV *p, SURFOBJ *src, const RECTL *dest, int ropKind, DWORD rop, ConvRequest *req) {
  const DWORD bpp = ConvertBpp(src->iBitmapFormat);
  if (ropKind != ROPKIND_ROP3 || rop != 0xCC || bpp < 16) return;
  const LONG threshold = DDMS_GetWord(p, kSetResoThreshold);
  if (DDMS_GetWord(p, kSetResoConv) == 0 || threshold == 0) return;
  // The handle stays in the request even if a later step fails; DoSourceCopy releases it.
  req->handle = ResoConv_GetHandle();
  if (!req->handle) return;
  LONG nw, nh;
  if (!ResoConv_Init(req->handle, 1, DDMS_GetWord(p, kSetResolution), DDMS_GetWord(p, kSetYResolution), threshold))
    return;
  if (!ResoConv_GetNewSize(req->handle, req->width, req->height, extent(dest->left, dest->right),
                           extent(dest->top, dest->bottom), &nw, &nh))
    return;
  // Applies when at least one direction gets smaller. The new size is stored only together with
  // the reduce flag, so a refused conversion leaves the full size in place.
  if ((nw < req->width || nh < req->height) &&
      ResoConv_CreateConvParam(req->handle, req->width, req->height, nw, nh)) {
    req->reduce = TRUE;
    req->width = nw;
    req->height = nh;
  }
}

}  // namespace

BOOL Image_DrawROP_pdl(PDEV *p, SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                       RECTL *rect, POINTL *srcPt, POINTL *maskPt, BRUSHOBJ *brush, POINTL *brushOrg, ROP4 rop4,
                       LONG width, LONG height) {
  switch (rop4) {
    case 0x0000: return fill(p, Fill::Black, pco, rect, brush, brushOrg, rop4, width, height);
    case 0xFFFF: return fill(p, Fill::White, pco, rect, brush, brushOrg, rop4, width, height);
    // 0xAAAA leaves the destination as it is, so nothing is drawn, but the linked run still ends.
    case 0xAAAA: SendMergeImage(p); return TRUE;
    // The high byte of a ROP4 applies where the mask is 0, and 0xAA there keeps the destination.
    // With a mask the engine does the work; without one the whole rectangle is filled with the
    // brush.
    case 0xAAA0:
    case 0xAAF0:
      if (mask) {
        SendMergeImage(p);
        return EngBitBlt(trg, src, mask, pco, pxlo, rect, srcPt, maskPt, brush, brushOrg, rop4);
      }
      return fill(p, Fill::Brush, pco, rect, brush, brushOrg, rop4, width, height);
    default: break;
  }
  if (brushFill(rop4)) return fill(p, Fill::Brush, pco, rect, brush, brushOrg, rop4, width, height);
  // With two equal bytes the mask makes no difference: 0xCCCC becomes the plain ROP3 0xCC. A mask
  // without a mask point is treated as a ROP3 as well.
  if ((rop4 >> 8) == (rop4 & 0xFF)) mask = nullptr, maskPt = nullptr;
  const int kind = mask && maskPt ? ROPKIND_ROP4 : ROPKIND_ROP3;
  // A true ROP4 keeps its 16 bits, so 0xAACC does not match the 0xCC tests and is neither linked
  // nor reduced.
  const DWORD rop = kind == ROPKIND_ROP4 ? rop4 : rop4 & 0xFF;
  CheckLinkImage(p, src, rect, kind, rop, IMG_BITBLT, width, height);
  return DoSourceCopy(p, pco, src, mask, width, height, srcPt, maskPt, rect, pxlo, brush, brushOrg, kind, rop);
}

BOOL DoSourceCopy(PDEV *p, CLIPOBJ *pco, SURFOBJ *src, SURFOBJ *, LONG width, LONG height, const POINTL *srcPt,
                  const POINTL *, const RECTL *dest, XLATEOBJ *pxlo, BRUSHOBJ *brush, const POINTL *brushOrg,
                  int ropKind, DWORD rop) {
  LONG sx = srcPt ? srcPt->x : 0, sy = srcPt ? srcPt->y : 0;
  if (src) {
    const DWORD bpp = ConvertBpp(src->iBitmapFormat);
    // Only 24-bit sources can do without a translation object. An unknown format or a bitmap
    // without bits fails here, before anything is written.
    if (!bpp || !src->pvScan0 || (!pxlo && bpp != 24)) return FALSE;
    // The size is cut to what the bitmap holds, so the row loops stay inside it: a width of 100
    // from sx 950 in a bitmap 1000 wide becomes 50.
    if (sx < 0) width += sx, sx = 0;
    if (sy < 0) height += sy, sy = 0;
    if (width > src->sizlBitmap.cx - sx) width = src->sizlBitmap.cx - sx;
    if (height > src->sizlBitmap.cy - sy) height = src->sizlBitmap.cy - sy;
    // Nothing of the source lies in the rectangle.
    if (width <= 0 || height <= 0) return TRUE;
  }
  const bool mono = src && IsRop184(p, src, width, height, sx, sy, pxlo, brush, ropKind, rop);
  // Takes the low byte, so a ROP4 of 0xAACC is sent as 0xCC.
  const BYTE rop3 = static_cast<BYTE>(rop);
  xl_setrop(out(p), rop3);
  const POINTL zero{0, 0};
  BRUSHOBJ *b = CheckUseBrushNTKM(rop3) ? brush : nullptr;
  if (!SetObjectColor(p, GFX_BRUSH, b && brushOrg ? brushOrg : &zero, b, ROP4((rop3 << 8) | rop3))) return FALSE;
  const RECTL bounds = ordered(*dest);
  if (!bDoClipObj(p, pco, &bounds)) return FALSE;
  // Starts at full size with reduction off, which is how it stays for 1-bit drawing and when
  // resoConversion finds no reason to shrink.
  ConvRequest req{FALSE, nullptr, width, height};
  if (src && !mono) resoConversion(p, src, dest, ropKind, rop, &req);
  const BOOL ok = mono ? XL_DrawImageMask(p, src, width, height, sx, sy, dest, pxlo)
                       : XL_DrawImage(p, src, width, height, sx, sy, dest, pxlo, &req);
  // All early returns come before a handle is taken, so this single call releases it whether
  // drawing worked or not.
  ResoConv_FreeHandle(req.handle);
  return ok;
}

BOOL IsRop184(PDEV *, SURFOBJ *src, LONG width, LONG height, LONG sx, LONG sy, XLATEOBJ *pxlo, BRUSHOBJ *brush,
              int ropKind, DWORD rop) {
  // 0xB8 is 184 in decimal. It and 0xE2 choose between brush and destination by the source, so a
  // purely black and white source can be sent as 1-bit data.
  if (ropKind != ROPKIND_ROP3 || (rop != 0xB8 && rop != 0xE2)) return FALSE;
  // 0xFFFFFFFF is the engine's mark for a brush that is not one solid colour.
  if (!src || !brush || brush->iSolidColor == 0xFFFFFFFF || width <= 0 || height <= 0) return FALSE;
  const Rows rows = rowsOf(src, sx, sy, pxlo);
  ULONG count;
  const ULONG *table = tableOf(pxlo, &count);
  // For 1-bit sources the two table colours settle the matter without looking at pixels.
  if (rows.bpp == 1) return count >= 2 && blackOrWhite(table[0]) && blackOrWhite(table[1]);
  if (rows.bpp != 4 && rows.bpp != 8 && rows.bpp != 16 && rows.bpp != 24 && rows.bpp != 32) return FALSE;
  const uint64_t bits = uint64_t(width) * rows.bpp;
  Buf aligned((bits + 7) / 8), xlated(uint64_t(width) * 3);
  if (!aligned.p || !xlated.p) return FALSE;
  for (LONG y = 0; y < height; ++y) {
    const BYTE *row = rows.At(y);
    if (rows.bitOffset) {
      ShiftLeft(row, aligned.p, DWORD(bits), rows.bitOffset);
      row = aligned.p;
    }
    if (rows.bpp <= 8) {
      for (LONG x = 0; x < width; ++x) {
        // At 4 bits the left pixel sits in the high half: byte 0x3A gives index 3, then 10. This
        // holds because the row was shifted first when it began in mid-byte.
        const ULONG idx = rows.bpp == 8 ? row[x] : (x & 1 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
        // An index beyond the table counts as coloured. The first such pixel ends the scan and
        // sends the image down the full-colour path.
        if (idx >= count || !blackOrWhite(table[idx])) return FALSE;
      }
      continue;
    }
    if (rows.mode & XLM_XLATE) {
      XlateColor(row, xlated.p, pxlo, rows.mode, rows.bpp, DWORD(width));
      row = xlated.p;
    } else if (rows.bpp != 24) {
      return FALSE;
    }
    for (LONG x = 0; x < width; ++x) {
      const BYTE *c = row + size_t(x) * 3;
      // Byte order does not matter here, since black and white have three equal bytes.
      if (!blackOrWhite(ULONG(c[0]) | (ULONG(c[1]) << 8) | (ULONG(c[2]) << 16))) return FALSE;
    }
  }
  return TRUE;
}

BOOL XL_DrawImage(PDEV *p, SURFOBJ *src, LONG width, LONG height, LONG sx, LONG sy, const RECTL *dest,
                  XLATEOBJ *pxlo, const ConvRequest *req) {
  // A transfer without a source has no pixels to send and counts as done.
  if (!src) return TRUE;
  const Rows rows = rowsOf(src, sx, sy, pxlo);
  if (!rows.bpp || width <= 0 || height <= 0) return FALSE;
  const bool indexed = rows.bpp <= 8;
  // Indexed pixels keep their depth and go with a palette; deeper ones are sent as 3 bytes each.
  const DWORD b = indexed ? rows.bpp : 24;
  const bool reduce = req && req->reduce && req->handle;
  const LONG sendW = reduce ? req->width : width, sendH = reduce ? req->height : height;
  if (sendW <= 0 || sendH <= 0 || sendW > 0xFFFF || sendH > 0xFFFF) return FALSE;
  // Bytes of a row rounded up, with no further padding: 10 pixels take 2 bytes at 1 bit, 5 at 4
  // bits and 30 at 24 bits.
  const uint64_t r = (uint64_t(width) * b + 7) / 8;
  // The header announces this size before the first row is written, so it must equal what the loop
  // sends. Reduced rows are sendW * 3 bytes; other rows are r bytes.
  const uint64_t total = reduce ? uint64_t(sendW) * sendH * 3 : uint64_t(height) * r;
  if (total > 0xFFFFFFFFull) return FALSE;
  // 24-bit rows that need no translation are read in place.
  if (!indexed && !(rows.mode & XLM_XLATE) && rows.bpp != 24) return FALSE;
  const bool rotate = p->pc.imageTurn && sendW > 64 && sendH > 64 && b >= 8;

  const uint64_t srcBits = uint64_t(width) * rows.bpp;
  // Buffers that the mode does not call for get size 0 and stay null, which is why the test below
  // pairs each pointer with its mode bit.
  Buf aligned(rows.mode & XLM_ALIGN ? (srcBits + 7) / 8 : 0), xlated(rows.mode & XLM_XLATE ? r : 0);
  Buf mirror(r), line(reduce ? uint64_t(sendW) * 3 : 0);
  if (((rows.mode & XLM_ALIGN) && !aligned.p) || ((rows.mode & XLM_XLATE) && !xlated.p) || !mirror.p ||
      (reduce && !line.p))
    return FALSE;

  BYTE depth = xl::e8Bit;
  if (indexed) {
    ULONG count;
    const ULONG *table = tableOf(pxlo, &count);
    const ULONG most = 1u << rows.bpp;
    // Keeps the loop inside the palette array even if the table claims more entries than the depth
    // can address.
    if (count > most) count = most;
    BYTE palette[256 * 3] = {};
    for (ULONG i = 0; i < count; ++i) {
      // The lowest byte goes first: entry 0x00332211 is stored as 11, 22, 33.
      palette[i * 3] = static_cast<BYTE>(table[i]);
      palette[i * 3 + 1] = static_cast<BYTE>(table[i] >> 8);
      palette[i * 3 + 2] = static_cast<BYTE>(table[i] >> 16);
    }
    // The palette covers every index of the depth, zeros beyond the table.
    if (xl_setcolorspace_palette(out(p), kImageKind, xl::eRGB, xl::e8Bit, most * 3, palette)) return FALSE;
    depth = rows.bpp == 1 ? xl::e1Bit : rows.bpp == 4 ? xl::e4Bit : xl::e8Bit;
  } else if (xl_setcolorspace_simple(out(p), kImageKind, xl::eRGB)) {
    return FALSE;
  }

  // Taken from the original rectangle, because the ordered one no longer shows the direction.
  const bool mirrored = dest->right < dest->left, flipped = dest->bottom < dest->top;
  const RECTL o = ordered(*dest);
  const WORD dW = word(o.right - o.left), dH = word(o.bottom - o.top);
  const BYTE mapping = indexed ? xl::eIndexedPixel : xl::eDirectPixel;
  WORD srcW = WORD(sendW), srcH = WORD(sendH);
  if (rotate) {
    xl_setpagerotation(out(p), 90);
    // For a destination from 100,200 to 400,300 the cursor goes to -300,100, and the image is
    // declared 100 wide and 300 high.
    if (xl_setcursor(out(p), -o.bottom, o.left)) return FALSE;
    srcW = WORD(sendH), srcH = WORD(sendW);
    if (xl_beginimage(out(p), mapping, depth, srcW, srcH, dH, dW)) return FALSE;
  } else {
    if (xl_setcursor(out(p), o.left, o.top)) return FALSE;
    if (xl_beginimage(out(p), mapping, depth, srcW, srcH, dW, dH)) return FALSE;
  }
  xl_readimage_hdr(out(p), 0, srcH, 0, 1, DWORD(total));

  BOOL ok = TRUE;
  uint64_t written = 0;
  auto emit = [&](const BYTE *data, uint64_t n) {
    if (ok && xl_readrastpattern_data(out(p), data, DWORD(n))) ok = FALSE;
    // Counts even after a failed write, so written follows what was due, not what arrived.
    written += n;
  };
  for (LONG i = 0; i < height && ok; ++i) {
    // Flipping is done by reading from the last row up: with 4 rows the order is 3, 2, 1, 0.
    const BYTE *row = rows.At(flipped ? height - 1 - i : i);
    if (rows.mode & XLM_ALIGN) {
      ShiftLeft(row, aligned.p, DWORD(srcBits), rows.bitOffset);
      row = aligned.p;
    }
    if (rows.mode & XLM_XLATE) {
      XlateColor(row, xlated.p, pxlo, rows.mode, rows.bpp, DWORD(width));
      row = xlated.p;
    }
    if (reduce) {
      const int n = ResoConv_ConvertData(req->handle, row, DWORD(r), 0, 24);
      if (n < 0) break;
      // Zero means that this source row completed no output line, so nothing is sent for it. A
      // negative result stops the loop and leaves the rest to the filling below.
      if (n == 0) continue;
      const DWORD got = ResoConv_GetLineData(req->handle, line.p, DWORD(sendW) * 3);
      // Mirroring follows the reduction, so it works on the reduced width.
      if (mirrored) SetMirrorX(line.p, DWORD(sendW), got, 24);
      emit(line.p, got);
    } else if (mirrored) {
      // The row may lie in the engine's own bitmap, so it is mirrored in a copy and the source
      // stays unchanged.
      memcpy(mirror.p, row, size_t(r));
      SetMirrorX(mirror.p, DWORD(width), DWORD(r), b);
      emit(mirror.p, r);
    } else {
      emit(row, r);
    }
  }
  // The data block must carry what its header promised.
  if (ok && written < total) {
    memset(mirror.p, 0xFF, size_t(r));
    while (ok && written < total) emit(mirror.p, total - written < r ? total - written : r);
    // The filler only keeps the output stream well formed; part of the picture is absent, so the
    // transfer still reports failure.
    ok = FALSE;
  }
  if (xl_endimage(out(p))) ok = FALSE;
  // 90 and 270 make a full turn, so later drawing finds the page orientation it had before.
  if (rotate) xl_setpagerotation(out(p), 270);
  return ok;
}

BOOL XL_DrawImageMask(PDEV *p, SURFOBJ *src, LONG width, LONG height, LONG sx, LONG sy, const RECTL *dest,
                      XLATEOBJ *pxlo) {
  if (!src || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return FALSE;
  const Rows rows = rowsOf(src, sx, sy, pxlo);
  const bool flipped = dest->bottom < dest->top, mirrored = dest->right < dest->left;
  const RECTL o = ordered(*dest);
  const uint64_t rb = (uint64_t(width) + 7) / 8, srcBits = uint64_t(width) * rows.bpp;
  // The data length is written as a 32-bit number, so a larger image is refused before any output.
  if (uint64_t(height) * rb > 0xFFFFFFFFull) return FALSE;
  if (xl_setcursor(out(p), o.left, o.top)) return FALSE;
  // Index 0 is black and 1 is white, for deeper sources converted to 1 bit. A 1-bit source keeps
  // its bits and gets its own two colours from the table instead.
  BYTE palette[6] = {0, 0, 0, 255, 255, 255};
  if (rows.bpp == 1) {
    ULONG count;
    const ULONG *table = tableOf(pxlo, &count);
    for (ULONG i = 0; i < 2; ++i) {
      // Whatever is not white becomes black, as does an entry the table lacks; IsRop184 has
      // already ruled out other colours.
      const BYTE v = i < count && (table[i] & 0xFFFFFF) == kWhite ? 255 : 0;
      memset(palette + i * 3, v, 3);
    }
  }
  if (xl_setcolorspace_palette(out(p), kImageKind, xl::eRGB, xl::e8Bit, 6, palette)) return FALSE;
  if (xl_beginimage(out(p), xl::eIndexedPixel, xl::e1Bit, WORD(width), WORD(height), word(o.right - o.left),
                    word(o.bottom - o.top)))
    return FALSE;
  // The whole image is built in memory and sent as one block, unlike the row by row output of
  // XL_DrawImage.
  Buf image(uint64_t(height) * rb), aligned((srcBits + 7) / 8), xlated(uint64_t(width) * 3);
  if (!image.p || !aligned.p || !xlated.p) return FALSE;
  for (LONG i = 0; i < height; ++i) {
    const BYTE *row = rows.At(flipped ? height - 1 - i : i);
    if (rows.bitOffset) {
      ShiftLeft(row, aligned.p, DWORD(srcBits), rows.bitOffset);
      row = aligned.p;
    }
    BYTE *dst = image.p + uint64_t(i) * rb;
    if (rows.bpp == 1)
      memcpy(dst, row, size_t(rb));
    else
      XlateColorAndXbppTo1bppForRop184(row, dst, pxlo, rows.mode, rows.bpp, DWORD(width));
    // Done in place, since dst is already a private copy of the row.
    if (mirrored) SetMirrorX(dst, DWORD(width), DWORD(rb), 1);
  }
  if (xl_readimage_hdr(out(p), 0, WORD(height), 0, 1, DWORD(uint64_t(height) * rb)) ||
      xl_readrastpattern_data(out(p), image.p, DWORD(uint64_t(height) * rb)) || xl_endimage(out(p)))
    return FALSE;
  return TRUE;
}

// ---- hooks ------------------------------------------------------------------------

namespace {

// The device of a stretched transfer, with the source size and point.
PDEV *stretchDevice(SURFOBJ *dst, const RECTL *dest, const RECTL *from, LONG *w, LONG *h, POINTL *at, bool *held) {
  *held = false;
  if (!dst || !dest || !from) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PDEV *p = pdev_FromSurface(dst);
  // On null the caller returns TRUE if *held is set and FALSE otherwise. The size is a plain
  // difference, not extent, so an empty or reversed source rectangle gives zero or less and the
  // callers draw nothing.
  if (!p || !drawingDevice(p, held)) return nullptr;
  *w = from->right - from->left;
  *h = from->bottom - from->top;
  *at = POINTL{from->left, from->top};
  return p;
}

}  // namespace

BOOL DDI_DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc) {
  if (!dst || !src || !prclDest) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only a bitmap has bits that can be read; for another kind of surface the destination is just
  // erased.
  if (src->iType != STYPE_BITMAP) return EngEraseSurface(dst, prclDest, 0xFFFFFFFF);
  PDEV *p = pdev_FromSurface(dst);
  if (!p) return FALSE;
  // The destination must be the device's own surface, not merely one that leads to the device.
  if (dst->hsurf != p->surface) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool held = false;
  if (!drawingDevice(p, &held)) return held ? TRUE : FALSE;
  const LONG w = extent(prclDest->left, prclDest->right), h = extent(prclDest->top, prclDest->bottom);
  CheckLinkImage(p, src, prclDest, ROPKIND_ROP3, 0xCC, IMG_COPYBITS, w, h);
  return DoSourceCopy(p, pco, src, nullptr, w, h, pptlSrc, nullptr, prclDest, pxlo, nullptr, nullptr, ROPKIND_ROP3,
                      0xCC);
}

BOOL DDI_DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *,
                       POINTL *, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG) {
  LONG w, h;
  POINTL at;
  bool held = false;
  PDEV *p = stretchDevice(dst, prclDest, prclSrc, &w, &h, &at, &held);
  if (!p) return held ? TRUE : FALSE;
  // Comes before the test for an empty source, so even a transfer that draws nothing can start or
  // end a linked run.
  CheckLinkImage(p, src, prclDest, ROPKIND_ROP3, 0xCC, IMG_STRETCHBLT, w, h);
  // A source rectangle with nothing in it draws nothing.
  if (w <= 0 || h <= 0) return TRUE;
  return DoSourceCopy(p, pco, src, mask, w, h, &at, pptlMask, prclDest, pxlo, nullptr, nullptr, ROPKIND_ROP3, 0xCC);
}

BOOL DDI_DrvStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *,
                          POINTL *, RECTL *prclDest, RECTL *prclSrc, POINTL *, ULONG, BRUSHOBJ *pbo, ROP4 rop4) {
  LONG w, h;
  POINTL at;
  bool held = false;
  PDEV *p = stretchDevice(dst, prclDest, prclSrc, &w, &h, &at, &held);
  if (!p) return held ? TRUE : FALSE;
  if (w <= 0 || h <= 0) return TRUE;
  // Masks are not drawn by stretched transfers.
  return Image_DrawROP_pdl(p, dst, src, nullptr, pco, pxlo, prclDest, &at, nullptr, pbo, nullptr, rop4, w, h);
}

BOOL DDI_DrvBitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
                   POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  if (!trg || !prclTrg) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PDEV *p = pdev_FromSurface(trg);
  bool held = false;
  // A missing device fails; with a device, held decides between success and failure.
  if (!p || !drawingDevice(p, &held)) return held ? TRUE : FALSE;
  const LONG w = extent(prclTrg->left, prclTrg->right), h = extent(prclTrg->top, prclTrg->bottom);
  return Image_DrawROP_pdl(p, trg, src, mask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4, w, h);
}

// ---- registration -----------------------------------------------------------------

namespace {

// Lets code outside the image layer end a linked run before other output; it reports success in
// every case.
int opClose(PDEV *p) {
  SendMergeImage(p);
  return 0;
}
int opSetup(PDEV *p) { return EnableMergeImage(p); }
int opRelease(PDEV *p) {
  DisableMergeImage(p);
  return 0;
}

struct Registrar {
  // Runs during static initialization, so the hooks are in place before the engine can call them.
  Registrar() { img_Register(); }
} registrar;

}  // namespace

void img_Register(void) {
  // Zeroed first, so only the members set below are offered and the slots of other layers stay
  // untouched.
  RenderOps o{};
  o.closeLinkedImage = opClose;
  o.imageSetup = opSetup;
  o.imageRelease = opRelease;
  o.writeDirectImage = img_WriteDirectImage;
  o.finishDirectImage = img_FinishDirectImage;
  render_RegisterOps(&o);
  RenderDdiOps d{};
  d.bitBlt = DDI_DrvBitBlt;
  d.stretchBlt = DDI_DrvStretchBlt;
  d.copyBits = DDI_DrvCopyBits;
  render_RegisterDdiOps(&d);
}
