// Path hooks, path output, line attributes and the device's graphics state.
#include "render/path.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "render/brush.h"
#include "render/clip.h"
#include "render/ctl/pdlctrl.h"
#include "render/image.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/rops.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xltags.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Draws stroked and filled paths into the PCL XL stream and keeps the graphics state this needs
// for each device. The hooks at the end check their arguments, get the device through
// drawingDevice, set the clip and call the matching _pdl worker. A worker writes pen, brush and
// fill mode first, then uses the ellipse or rectangle operator where the shape allows it, and
// otherwise builds the path with DrvCommonPath and paints it. The xl_ writers share the cache in
// GfxState, which gfx_State attaches to the device's output. Engine coordinates carry four
// fraction bits and are shifted down to whole pixels on output.
constexpr BOOL kDdiError = -1;
constexpr BYTE kCopyPen = 13;

XlOutput *out(PDEV *p) { return &p->out; }

// The shift rounds down, also below zero: 24 (1.5 pixels) becomes 1 and -8 (-0.5) becomes -1.
POINTL pixel(const POINTFIX &f) { return POINTL{f.x >> 4, f.y >> 4}; }

RECTL fixBounds(PATHOBJ *ppo) {
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  return RECTL{b.xLeft >> 4, b.yTop >> 4, b.xRight >> 4, b.yBottom >> 4};
}

// The device of a drawing hook, or none when it must not draw; none with
// *held set when job control holds the drawing back and the hook succeeds.
PDEV *drawingDevice(SURFOBJ *pso, bool *held) {
  *held = false;
  PDEV *p = pdev_FromSurface(pso);
  // Once output has failed there is no point in drawing; held stays false, so the hook reports an
  // error.
  if (!p || (p->flags & PDEVF_OUTPUT_FAILED)) return nullptr;
  // A linked image ends before anything else is drawn over it.
  SendMergeImage(p);
  // May open the job and the page, so it has to run before the caller writes anything for its
  // object.
  const int r = jobCtrl_informStartDDI(p);
  if (r == JOBCTRL_HELD_BACK) *held = true;
  if (r != 0) return nullptr;
  // gfx_State also attaches the cache to p->out; a device without graphics state is refused.
  return gfx_State(p) ? p : nullptr;
}

bool geometric(const LINEATTRS *la) { return (la->fl & LA_GEOMETRIC) != 0; }
// A style needs both a count and an array; with either missing the pen is solid.
bool styled(const LINEATTRS *la) { return la->cstyle && la->pstyle; }

// A pen that the Ellipse (1) or Rectangle (2) operator can draw as it is.
bool IsDirect(const LINEATTRS *la, XFORMOBJ *pxo, int kind) {
  if (styled(la)) return false;
  // The shortcuts bypass paint and so never apply the pen's transform. A geometric pen is
  // therefore refused for ellipses, and accepted for rectangles only under an identity transform.
  if (kind == 1) return !geometric(la);
  return !geometric(la) || XFORMOBJ_iGetXform(pxo, nullptr) == GX_IDENTITY;
}

// The ordered rectangle of the corners of a rectangle path, in FIX.
RECTL rectOf(const POINTFIX q[4]) {
  RECTL r;
  // Corners 1 and 3 lie opposite each other and are enough to span the rectangle; the call orders
  // them, whichever way the path ran.
  VRD_WinRect2DevRectLONG(&r, q[3].x, q[1].y, q[1].x, q[3].y, 0);
  return r;
}

int ellipse(PDEV *p, PATHOBJ *ppo) {
  RECTL b = fixBounds(ppo);
  // The xl_ writers return 0 for success, the helpers here non-zero, so the result is turned
  // around.
  return xl_ellipse(out(p), b.left, b.top, b.right, b.bottom) == 0;
}

// Switches off the source that is not wanted: pen true for a fill, false for a stroke. Otherwise
// the paint operator would also outline or fill with whatever source was set before.
int colorSpaceAndNull(PDEV *p, bool pen) {
  xl_setcolorspace_simple(out(p), 0, xl::eRGB);
  return (pen ? xl_setpensource_null(out(p)) : xl_setbrushsource_null(out(p))) == 0;
}

// The path painted; a pen with LA_GEOMETRIC is measured under its transform.
int paint(PDEV *p, const LINEATTRS *la, XFORMOBJ *pxo) {
  if (la && geometric(la) && pdl_geolinexform(p, la, pxo) != 0) return 0;
  // The result is kept rather than returned at once, so that the page matrix is restored even when
  // painting fails.
  const int r = xl_paintpath(out(p));
  if (pdl_geolinexform_restore(p) != 0) return 0;
  return r == 0;
}

// Stroke of the ellipse and rectangle shortcuts, else of the whole path.
int strokeSub(PDEV *p, PATHOBJ *ppo, XFORMOBJ *pxo, const LINEATTRS *la, bool paintEmpty) {
  // The shortcuts are tried first because they need no path; any pen they cannot draw as it is
  // falls through to the general path below.
  if ((ppo->fl & PO_ELLIPSE) && IsDirect(la, pxo, 1)) return ellipse(p, ppo);
  POINTFIX q[4];
  if (IsOneRect(ppo, q) && IsDirect(la, pxo, 2)) {
    RECTL r = rectOf(q);
    return xl_rectangle(out(p), r.left >> 4, r.top >> 4, r.right >> 4, r.bottom >> 4) == 0;
  }
  BOOL segments = FALSE;
  if (!DrvCommonPath(p, ppo, nullptr, 0, &segments, paintEmpty ? 3 : 1)) return 0;
  if (!segments && !paintEmpty) return 1;  // nothing to paint
  return paint(p, la, pxo);
}

int StrokePath_pdl(PDEV *p, PATHOBJ *ppo, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *org, LINEATTRS *la, MIX mix) {
  const ROP4 rop4 = MixToRop4(mix);
  if (!XlSetLineAttrs(p, la) || !SetObjectColor(p, GFX_PEN, org, pbo, rop4)) return 0;
  colorSpaceAndNull(p, false);
  if (!strokeSub(p, ppo, pxo, la, false)) return 0;
  // A transparent stamp is drawn twice, the second time with the colour chosen by the negated
  // selector. The path has to be written again as well, since each pass ends in its own paint
  // operator.
  if (jobCtrl_isStampTransparency(p)) {
    if (!SetObjectColor(p, -GFX_PEN, org, pbo, rop4)) return 0;
    colorSpaceAndNull(p, false);
    if (!strokeSub(p, ppo, pxo, la, false)) return 0;
  }
  return 1;
}

// A closed two-point subpath (or three with the first repeated): a line
// that a fill would lose, drawn one pixel wide.
BOOL IsEmptyRect(PATHOBJ *ppo, POINTL quad[4]) {
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  // TRUE means that more records follow, so the path is not the single short subpath looked for.
  if (PATHOBJ_bEnum(ppo, &pd)) return FALSE;
  const FLONG need = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;
  if ((pd.flags & need) != need || (pd.flags & PD_BEZIERS) || !pd.pptfx) return FALSE;
  const POINTFIX *q = pd.pptfx;
  if (!(pd.count == 2 || (pd.count == 3 && q[2].x == q[0].x && q[2].y == q[0].y))) return FALSE;
  const POINTL a = pixel(q[0]), b = pixel(q[1]);
  quad[0] = a;
  quad[1] = b;
  quad[2] = b;
  quad[3] = a;
  // The line is widened across its longer direction. From (10,5) to (50,5) the quad becomes
  // (10,5), (50,5), (50,6), (10,6); a vertical, evenly diagonal or zero-length line grows in x.
  // The differences are taken in 64 bits so that they cannot overflow.
  if (llabs(static_cast<LONGLONG>(a.x) - b.x) > llabs(static_cast<LONGLONG>(a.y) - b.y)) {
    ++quad[2].y;
    ++quad[3].y;
  } else {
    ++quad[2].x;
    ++quad[3].x;
  }
  return TRUE;
}

int FillPath_pdl(PDEV *p, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *org, MIX mix, FLONG fl, bool selfClip) {
  const ROP4 rop4 = MixToRop4(mix);
  // With selfClip no clip is set in the stream; the rectangle is cut to the clip bounds further
  // down, and its colour is set there.
  if (!selfClip) {
    if (!SetObjectColor(p, GFX_BRUSH, org, pbo, rop4)) return 0;
    colorSpaceAndNull(p, true);
  }
  XlSetFillMode(p, fl);
  if (ppo->fl & PO_ELLIPSE) return ellipse(p, ppo);
  POINTL quad[4];
  // The low byte of the mix is its foreground part. The thin-line replacement is used only for a
  // plain copy.
  if ((mix & 0xFF) == kCopyPen && IsEmptyRect(ppo, quad)) {
    POINTL cur = quad[0];
    // Three lines from the first corner reach the other corners, and closing the subpath adds the
    // fourth side.
    return xl_newpath(out(p)) == 0 && xl_setcursor(out(p), cur.x, cur.y) == 0 &&
           xl_linepath_multi_nt(out(p), &cur, quad + 1, 3) == 0 && xl_closesubpath(out(p)) == 0 &&
           xl_paintpath(out(p)) == 0;
  }
  POINTFIX q[4];
  if (!IsOneRect(ppo, q)) {
    if (!DrvCommonPath(p, ppo, nullptr, 0, nullptr, 2) || xl_paintpath(out(p))) return 0;
    // As for strokes, a transparent stamp needs a second pass with the negated selector, and the
    // path is built anew for it.
    if (jobCtrl_isStampTransparency(p)) {
      POINTL zero{0, 0};
      if (!SetObjectColor(p, -GFX_BRUSH, &zero, pbo, rop4)) return 0;
      colorSpaceAndNull(p, true);
      if (!DrvCommonPath(p, ppo, nullptr, 0, nullptr, 2) || xl_paintpath(out(p))) return 0;
    }
    return 1;
  }
  RECTL r = rectOf(q);
  if (selfClip) {
    POINTL zero{0, 0};
    if (!SetObjectColor(p, GFX_BRUSH, org ? org : &zero, pbo, rop4)) return 0;
    colorSpaceAndNull(p, true);
    // selfClip requires a clip object, because its bounds are read here without a test.
    const RECTL &c = pco->rclBounds;
    // The clip is in pixels and the rectangle in sixteenths, so the clip is scaled up, in 64 bits
    // to avoid overflow. A clip edge at 10 becomes 160 and replaces a rectangle edge at 100.
    auto fx = [](LONG v) { return static_cast<LONGLONG>(v) * 16; };
    r.left = static_cast<LONG>(r.left > fx(c.left) ? r.left : fx(c.left));
    r.top = static_cast<LONG>(r.top > fx(c.top) ? r.top : fx(c.top));
    r.right = static_cast<LONG>(r.right < fx(c.right) ? r.right : fx(c.right));
    r.bottom = static_cast<LONG>(r.bottom < fx(c.bottom) ? r.bottom : fx(c.bottom));
    // Nothing of the rectangle lies inside the clip: nothing to draw.
    if (r.left >= r.right || r.top >= r.bottom) return 1;
  }
  return xl_rectangle(out(p), r.left >> 4, r.top >> 4, r.right >> 4, r.bottom >> 4) == 0;
}

int StrokeAndFillPath_pdl(PDEV *p, PATHOBJ *ppo, XFORMOBJ *pxo, BRUSHOBJ *stroke, LINEATTRS *la, BRUSHOBJ *fill,
                          POINTL *org, MIX mix, FLONG fl) {
  const ROP4 rop4 = MixToRop4(mix);
  // Neither source is set to null here, so one paint operator, or one ellipse or rectangle, both
  // strokes and fills.
  if (!XlSetLineAttrs(p, la) || !SetObjectColor(p, GFX_PEN, org, stroke, rop4) ||
      !SetObjectColor(p, GFX_BRUSH, org, fill, rop4))
    return 0;
  XlSetFillMode(p, fl);
  // Painting is asked for even when the path has no segments, unlike in a pure stroke.
  return strokeSub(p, ppo, pxo, la, true);
}

// A style entry: the integer part of a geometric pen's float, the low 16
// bits of a cosmetic pen's LONG.
LONG styleValue(const FLOAT_LONG &v, bool geo) { return geo ? FLOATLONG2LONG(v.e) : static_cast<WORD>(v.l); }

int XlSetLineStyle(PDEV *p, ULONG count, const FLOAT_LONG *array, FLOAT_LONG state, FLONG fl, LONG unit, bool geo) {
  if (!array || count == 0) {
    xl_setlinedash_solid(out(p));
    return 1;
  }
  // One WORD for each style entry; the array is needed only until the dash has been written.
  WORD *dash = static_cast<WORD *>(NTKernel_MAlloc(sizeof(WORD) * static_cast<size_t>(count)));
  if (!dash) return 0;
  const LONG st = geo ? FLOATLONG2LONG(state.e) : state.l;
  DWORD offset;
  // The dash operator starts with a drawn part, so for a pattern that begins with a gap the last
  // entry moves to the front and the offset skips it. With entries 3 and 1, unit 1 and state 0,
  // the dash is 1, 3 and the offset 1: the line starts in the gap of 3.
  if (fl & LA_STARTGAP) {
    const LONG last = styleValue(array[count - 1], geo);
    dash[0] = static_cast<WORD>(last * unit);
    for (ULONG i = 0; i + 1 < count; ++i) dash[i + 1] = static_cast<WORD>(styleValue(array[i], geo) * unit);
    offset = static_cast<DWORD>((last + st) * unit);
  } else {
    for (ULONG i = 0; i < count; ++i) dash[i] = static_cast<WORD>(styleValue(array[i], geo) * unit);
    offset = static_cast<DWORD>(st * unit);
  }
  xl_setlinedash_dash(out(p), count, dash, offset);
  NTKernel_MFree(dash);
  return 1;
}

// The entry of the two stroking hooks: TRUE with the device when the
// object may be drawn under its clip, else the hook's result (TRUE without
// a device when the drawing is held back).
BOOL enterStroke(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, const LINEATTRS *la, PDEV **pp) {
  // A geometric pen is measured under its transform, so it cannot do without one.
  if (!pso || !ppo || !la || (geometric(la) && !pxo)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool held = false;
  PDEV *p = *pp = drawingDevice(pso, &held);
  // The caller must test both result and device: TRUE without a device means held back, and
  // kDdiError is non-zero too.
  if (!p) return held ? TRUE : kDdiError;
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  // Adding 16, one whole pixel, before the shift makes right and bottom exclusive edges that still
  // cover the last pixel touched: 165 gives 11, while its pixel is 10.
  RECTL bounds{b.xLeft >> 4, b.yTop >> 4, (b.xRight + 16) >> 4, (b.yBottom + 16) >> 4};
  if (!jobCtrl_isPhysicalStampMode(p) && !bDoClipObj(p, pco, &bounds)) return FALSE;
  return TRUE;
}

int gsInit(PDEV *p) { return gfx_InitPage(p); }
int gsRelease(PDEV *p) {
  gfx_Release(p);
  return 0;
}

// The constructor of the single static object registers the hooks during static initialisation,
// with no explicit call. The order between source files is not fixed then, so the register
// functions must not depend on statics built elsewhere at run time.
struct Registrar {
  Registrar() { gfx_Register(); }
} registrar;

}  // namespace

// ---- graphics state ----------------------------------------------------------

#ifndef NDEBUG
static void assert_gfx_state(const PDEV *p, const GfxState *st) {
  assert(st->clipState <= CLIP_UNSET);
  // The clip path and its size are set and cleared together; the next check asks for room for at
  // least the record headers.
  assert((st->clipPath == nullptr) == (st->clipSize == 0));
  assert(st->clipSize == 0 || st->clipSize >= st->clipCount * sizeof(PathRec));
  assert(p->out.cache == &st->cache);
}
#else
#define assert_gfx_state(p, st) ((void)0)
#endif

GfxState *gfx_State(PDEV *p) {
  if (!pdev_IsValid(p)) return nullptr;
  auto *st = static_cast<GfxState *>(p->layers.graphics);
  // The state is created at first use and then kept with the device until gfx_Release.
  if (!st) {
    st = static_cast<GfxState *>(NTKernel_MAlloc(sizeof(GfxState)));
    if (!st) return nullptr;
    st->signature = GFXSTATE_SIGNATURE;
    xl_initcgs(&st->cache);
    st->clipState = CLIP_UNSET;
    p->layers.graphics = st;
  }
  // A block without the signature is not taken as graphics state, and callers treat the null
  // result as a failure.
  if (st->signature != GFXSTATE_SIGNATURE) return nullptr;
  // Attached on every call, so the writers find the cache whichever hook comes first.
  p->out.cache = &st->cache;
  assert_gfx_state(p, st);
  return st;
}

int gfx_InitPage(PDEV *p) {
  GfxState *st = gfx_State(p);
  if (!st) return -1;
  // The cached values are reset together with the clip, so nothing set on an earlier page is taken
  // as still in force.
  xl_initcgs(&st->cache);
  NTKernel_MFree(st->clipPath);
  st->clipPath = nullptr;
  st->clipSize = st->clipCount = 0;
  st->clipState = CLIP_UNSET;
  // Without this, pdl_geolinexform_restore could bring back a matrix saved before the reset.
  st->flags &= ~GFXF_GEOXFORM;
  return 0;
}

void gfx_Release(PDEV *p) {
  if (!pdev_IsValid(p)) return;
  auto *st = static_cast<GfxState *>(p->layers.graphics);
  if (!st || st->signature != GFXSTATE_SIGNATURE) return;
  // Detached before the block is freed, but only when the output still points into this state.
  if (p->out.cache == &st->cache) p->out.cache = nullptr;
  NTKernel_MFree(st->clipPath);
  st->signature = 0;
  NTKernel_MFree(st);
  // With the pointer cleared, the next gfx_State builds a new state.
  p->layers.graphics = nullptr;
}

void gfx_Register(void) {
  // Entries not filled in stay null, and callers such as resetGraphics test for that before
  // calling.
  RenderOps o{};
  o.initGraphicsState = gsInit;
  o.graphicsRelease = gsRelease;
  render_RegisterOps(&o);
  RenderDdiOps d{};
  d.strokePath = DDI_DrvStrokePath;
  d.fillPath = DDI_DrvFillPath;
  d.strokeAndFillPath = DDI_DrvStrokeAndFillPath;
  d.realizeBrush = DDI_DrvRealizeBrush;
  render_RegisterDdiOps(&d);
}

// ---- path output ---------------------------------------------------------------

int DrvCommonPath(PDEV *p, PATHOBJ *ppo, const BYTE *copy, DWORD count, BOOL *segments, int) {
  // The path comes either from ppo or from a saved copy of count records. Neither source with a
  // count of zero is allowed and gives an empty path.
  if (!p || (!ppo && count && !copy)) return 0;
  if (xl_newpath(out(p))) return 0;
  POINTL cur{0, 0};
  bool any = false;
  // Writes one record. cur lives outside the lambda, so a record that continues a subpath goes on
  // from the current point.
  auto record = [&](FLONG flags, ULONG n, const POINTFIX *pts) -> bool {
    ULONG i = 0;
    if ((flags & PD_BEGINSUBPATH) && n) {
      // The first point of a new subpath only moves the cursor; the remaining points form its
      // lines or curves.
      cur = pixel(pts[0]);
      if (xl_setcursor(out(p), cur.x, cur.y)) return false;
      i = 1;
    }
    const ULONG rest = n - i;
    // Each Bezier curve takes three points after the current one: a starting record with 7 points
    // leaves 6, which is two curves, while 6 points leave 5 and fail.
    if ((flags & PD_BEZIERS) && rest % 3) {
      EngSetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    if (rest) {
      auto *tmp = static_cast<POINTL *>(NTKernel_MAlloc(sizeof(POINTL) * static_cast<size_t>(rest)));
      if (!tmp) return false;
      for (ULONG k = 0; k < rest; ++k) tmp[k] = pixel(pts[i + k]);
      const int r = (flags & PD_BEZIERS) ? xl_bezierpath_multi_nt(out(p), &cur, tmp, rest)
                                         : xl_linepath_multi_nt(out(p), &cur, tmp, rest);
      NTKernel_MFree(tmp);
      if (r) return false;
      // Only lines and curves count as segments; a path of bare moves reports none.
      any = true;
    }
    if ((flags & PD_ENDSUBPATH) && (flags & PD_CLOSEFIGURE) && xl_closesubpath(out(p))) return false;
    return true;
  };
  if (ppo) {
    PATHDATA pd;
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
      // The call that returns FALSE still delivers the last record, so the record is handled
      // before the result ends the loop.
      more = PATHOBJ_bEnum(ppo, &pd);
      if (pd.count && !pd.pptfx) return 0;
      // A record without points can still carry the flags that close the subpath, so only a fully
      // empty one is skipped.
      if ((pd.count || pd.flags) && !record(pd.flags, pd.count, pd.pptfx)) return 0;
    } while (more);
  } else {
    for (DWORD k = 0; k < count; ++k) {
      PathRec r;
      // The copy is a plain byte block with no promised alignment, so headers and points are
      // copied out before use.
      memcpy(&r, copy + sizeof(PathRec) * k, sizeof r);
      POINTFIX *pts = nullptr;
      if (r.count) {
        pts = static_cast<POINTFIX *>(NTKernel_MAlloc(sizeof(POINTFIX) * static_cast<size_t>(r.count)));
        if (!pts) return 0;
        // r.offset counts from the start of the whole block, not from the record's own header.
        memcpy(pts, copy + r.offset, sizeof(POINTFIX) * static_cast<size_t>(r.count));
      }
      const bool ok = record(r.flags, r.count, pts);
      NTKernel_MFree(pts);
      if (!ok) return 0;
    }
  }
  if (segments) *segments = any ? TRUE : FALSE;
  return 1;
}

// ---- line attributes -----------------------------------------------------------

LONG FLOATLONG2LONG(FLOATL f) {
  FLOATOBJ fo;
  FLOATOBJ_SetFloat(&fo, f);
  return FLOATOBJ_GetLong(&fo);
}

LONG PFLOAT2LONG(const FLOATL *f) { return f ? FLOATLONG2LONG(*f) : 0; }

int XlSetLineAttrs(PDEV *p, const LINEATTRS *la) {
  if (!p || !la) return 0;
  xl_setlinejoin(out(p), la->iJoin == JOIN_ROUND ? xl::eRoundJoin : la->iJoin == JOIN_BEVEL ? xl::eBevelJoin
                                                                                              : xl::eMiterJoin);
  xl_setlinecap(out(p), la->iEndCap == ENDCAP_ROUND ? xl::eRoundCap : la->iEndCap == ENDCAP_SQUARE ? xl::eSquareCap
                                                                                                   : xl::eButtCap);
  // Limits below 1 are raised to 1, the smallest ratio a miter can have.
  xl_setmiterlimit_r32(out(p), la->eMiterLimit < 1 ? 1.0f : la->eMiterLimit);
  const bool geo = geometric(la);
  // The width is a union: a geometric pen holds a float, a cosmetic one an integer.
  LONG width = geo ? FLOATLONG2LONG(la->elWidth.e) : la->elWidth.l;
  if (width < 0) width = 0;
  // Clamped, since the operator takes 16 bits: a width of 70000 becomes 65535, where a bare cast
  // would leave 4464.
  if (width > 0xFFFF) width = 0xFFFF;
  xl_setpenwidth(out(p), static_cast<WORD>(width));
  if (geo) return XlSetLineStyle(p, la->cstyle, la->pstyle, la->elStyleState, la->fl, 1, true);
  if (la->fl & LA_ALTERNATE) {
    FLOAT_LONG alt[2];
    // An alternate pen ignores its own style array and gets one unit drawn, one unit left out.
    alt[0].l = alt[1].l = 1;
    return XlSetLineStyle(p, 2, alt, la->elStyleState, la->fl, 1, false);
  }
  // Cosmetic style units are scaled with the resolution: 600 gives 24, 1200 gives 48. Multiplying
  // first matters, as 600 / 1200 in integers would be 0.
  return XlSetLineStyle(p, la->cstyle, la->pstyle, la->elStyleState, la->fl, 48 * gfx_Resolution(p) / 1200, false);
}

int XlSetFillMode(PDEV *p, FLONG options) {
  return xl_setfillmode(out(p), (options & FP_ALTERNATEMODE) ? xl::eEvenOdd : xl::eNonZeroWinding) == 0;
}

void VRD_WinRect2DevRectLONG(RECTL *r, LONG x1, LONG y1, LONG x2, LONG y2, int) {
  if (!r) return;
  // Each axis is ordered on its own: corners (50,10) and (20,40) give left 20, top 10, right 50,
  // bottom 40.
  r->left = x1 < x2 ? x1 : x2;
  r->right = x1 < x2 ? x2 : x1;
  r->top = y1 < y2 ? y1 : y2;
  r->bottom = y1 < y2 ? y2 : y1;
}

int pdl_geolinexform(PDEV *p, const LINEATTRS *la, XFORMOBJ *pxo) {
  GfxState *st = gfx_State(p);
  if (!st || !la) return -1;
  if (geometric(la) || (st->flags & GFXF_GEOXFORM)) memcpy(st->savedMatrix, p->ctl.pageMatrix, sizeof st->savedMatrix);
  // Cleared before anything can fail, so that an identity transform or an error leaves nothing for
  // pdl_geolinexform_restore to undo.
  st->flags &= ~GFXF_GEOXFORM;
  XFORML x;
  const ULONG kind = XFORMOBJ_iGetXform(pxo, &x);
  if (kind == GX_IDENTITY) return 0;
  FLOAT *m = st->penXform;
  m[0] = x.eM11;
  m[1] = x.eM12;
  m[2] = x.eM21;
  m[3] = x.eM22;
  m[4] = x.eDx;
  m[5] = x.eDy;
  // For a pure scale only the two diagonal factors are used; shear and offset are forced to zero.
  if (kind == GX_SCALE) m[1] = m[2] = m[4] = m[5] = 0;
  XlXform page, combined;
  memcpy(&page, p->ctl.pageMatrix, sizeof page);
  CombineXform(&combined, m, &page);
  FLOAT next[6] = {combined.m11, combined.m12, combined.m21, combined.m22, combined.dx, combined.dy};
  if (pdl_ctrl_setcoordinate(&p->ctl, next) != 0) return -1;
  // Raised only after the new matrix was accepted, so a restore always matches a change that took
  // place.
  st->flags |= GFXF_GEOXFORM;
  return 0;
}

int pdl_geolinexform_restore(PDEV *p) {
  GfxState *st = gfx_State(p);
  // Nothing to undo counts as success, which lets paint call this after every path.
  if (!st || !(st->flags & GFXF_GEOXFORM)) return 0;
  st->flags &= ~GFXF_GEOXFORM;
  return pdl_ctrl_setcoordinate(&p->ctl, st->savedMatrix) == 0 ? 0 : -1;
}

// ---- hooks ---------------------------------------------------------------------

BOOL DDI_DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *org,
                       LINEATTRS *la, MIX mix) {
  PDEV *p = nullptr;
  // Leaves with the result of enterStroke on an error, and with TRUE but no device when the
  // drawing is held back.
  if (BOOL r = enterStroke(pso, ppo, pco, pxo, la, &p); r != TRUE || !p) return r;
  return StrokePath_pdl(p, ppo, pxo, pbo, org, la, mix) ? TRUE : FALSE;
}

BOOL DDI_DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *org, MIX mix, FLONG fl) {
  if (!pso || !ppo) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return kDdiError;
  }
  bool held = false;
  PDEV *p = drawingDevice(pso, &held);
  if (!p) return held ? TRUE : kDdiError;
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  // One is added after the shift so that the exclusive right and bottom edges include the last
  // pixel: 165 gives 10 + 1 = 11.
  RECTL bounds{b.xLeft >> 4, b.yTop >> 4, (b.xRight >> 4) + 1, (b.yBottom >> 4) + 1};
  const bool selfClip = IsSelfClip(ppo, pco, &bounds);
  // A path that is cut to the clip by itself passes no clip object, and physical stamp drawing
  // leaves the clip alone altogether.
  if (!jobCtrl_isPhysicalStampMode(p) && !bDoClipObj(p, selfClip ? nullptr : pco, &bounds)) return FALSE;
  return FillPath_pdl(p, ppo, pco, pbo, org, mix, fl, selfClip) ? TRUE : FALSE;
}

BOOL DDI_DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *stroke,
                              LINEATTRS *la, BRUSHOBJ *fill, POINTL *org, MIX mix, FLONG fl) {
  PDEV *p = nullptr;
  if (BOOL r = enterStroke(pso, ppo, pco, pxo, la, &p); r != TRUE || !p) return r;
  return StrokeAndFillPath_pdl(p, ppo, pxo, stroke, la, fill, org, mix, fl) ? TRUE : FALSE;
}
