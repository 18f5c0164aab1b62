// Graphics-state, path and raster-pattern operators, and the point encoder
// of the multi-point path operators.
#include "render/xl/xlgfx.h"

#include "render/xl/xltags.h"

#include <cstring>
#include <vector>

namespace {

int op(XlOutput* out, BYTE tag) { return xl_tag(out, tag); }
int attr(XlOutput* out, WORD id) { return xl_attribute(out, id); }

// A null context gives null as well, so the cached writers below test only this pointer before
// they compare or store.
XlGraphicsCache* gcache(XlOutput* out) { return out && out->cache ? &out->cache->gs : nullptr; }

// One ubyte attribute and its operator, cached on one field.
int cachedUByte(XlOutput* out, DWORD XlGraphicsCache::*field, BYTE v, WORD id, BYTE tag) {
  XlGraphicsCache* c = gcache(out);
  if (c && c->*field == v) return 0;
  // PCL XL puts a value before the attribute that names it, and the operator after its attributes.
  // The chain stops at the first refused write, and the field is stored only after the operator
  // went out, so a failed call leaves the old value and the next call writes again.
  if (xl_data_ubyte(out, v) || attr(out, id) || op(out, tag)) return -1;
  if (c) c->*field = v;
  return 0;
}

int ubyteOp(XlOutput* out, BYTE v, WORD id, BYTE tag) {
  if (xl_data_ubyte(out, v) || attr(out, id)) return -1;
  return op(out, tag);
}

// Keeps only the low 16 bits, so the coordinate must first have gone through xl_check_range, which
// brings it into -32768..32767.
SHORT s16(LONG v) { return static_cast<SHORT>(v); }

// One point or one box under the conversion transform that fits it.
int pointOp(XlOutput* out, LONG x, LONG y, WORD id, BYTE tag) {
  POINTL p{x, y};
  XlConvXform conv;
  // Rewrites p in place, so it must run before the point is encoded; conv records what was taken
  // off. For x = 40000, y = 10 the point becomes (0, 0) and the origin (40000, 10), and the
  // coordinates then go out in the byte form.
  xl_check_range(&conv, &p, 1);
  if (xl_set_convctm(out, &conv) || xl_data_s16or8_xy(out, s16(p.x), s16(p.y)) || attr(out, id) || op(out, tag))
    return -1;
  return xl_restore_convctm(out, &conv);
}

// Both corners are ranged in one call so that they share one origin and scale. A null region means
// the operator takes no ClipRegion; otherwise that attribute goes out ahead of the box.
int boxOp(XlOutput* out, LONG l, LONG t, LONG r, LONG b, BYTE tag, const BYTE* region) {
  POINTL p[2] = {{l, t}, {r, b}};
  XlConvXform conv;
  xl_check_range(&conv, p, 2);
  if (xl_set_convctm(out, &conv)) return -1;
  if (region && (xl_data_ubyte(out, *region) || attr(out, xl::kClipRegion))) return -1;
  if (xl_data_s16or8_box(out, s16(p[0].x), s16(p[0].y), s16(p[1].x), s16(p[1].y)) || attr(out, xl::kBoundingBox) ||
      op(out, tag))
    return -1;
  return xl_restore_convctm(out, &conv);
}

// Checks everything before the first write, so a refused call leaves the stream untouched. With
// count at most 65535 the byte total is at most 262140. The points follow the operator as embedded
// data; null data is accepted only with a count of 0.
int multiNoConv(XlOutput* out, DWORD count, const BYTE* data, BYTE type, BYTE tag) {
  if (count > XL_ARRAY_MAX || type >= xl::PointType_next || (count && !data)) return -1;
  const DWORD bytes = count * (type <= xl::eSByte ? 2u : 4u);
  if (xl_data_uint16(out, static_cast<WORD>(count)) || attr(out, xl::kNumberOfPoints) ||
      xl_data_ubyte(out, type) || attr(out, xl::kPointType) || op(out, tag))
    return -1;
  return xl_embeddeddata(out, data, bytes);
}

// ---- point encoding ----------------------------------------------------------

// (v - origin) / scale, integer part.
int64_t convValue(int64_t v, int64_t origin, FLOAT scale) {
  // Taken in 64 bits because the difference of two LONG values can need 33.
  int64_t d = v - origin;
  if (scale == 1) return d;
  // Truncates toward zero, as the integer division in xl_check_range does, so both agree on a
  // scaled value: -5 at scale 2 gives -2 in either place.
  return static_cast<int64_t>(static_cast<double>(d) / static_cast<double>(scale));
}

// Both coordinates of a point share one PointType, so only types that hold both survive. For x =
// 200 and y = -1 only the signed 16-bit type is left.
BYTE pointMask(int64_t x, int64_t y) { return xl_make_typemask(x) & xl_make_typemask(y); }

// Relies on the order of the enum: the two byte types come before the two 16-bit ones.
DWORD pointBytes(BYTE type) { return type <= xl::eSByte ? 2u : 4u; }

// Low byte first. Signed and unsigned types need no separate path, since the mask has already
// proved that the value fits: -2 as a 16-bit value becomes FE FF.
void putValue(std::vector<BYTE>& b, int64_t v, BYTE type) {
  b.push_back(static_cast<BYTE>(v));
  if (type > xl::eSByte) b.push_back(static_cast<BYTE>(v >> 8));
}

// Lines move the relative reference to every point, Beziers to the end of
// each curve.
bool movesReference(bool bezier, DWORD i) { return !bezier || i % 3 == 2; }

// Each round measures the longest run of points that one point type can hold, both as absolute and
// as relative values, picks the cheaper form, encodes the run and writes it as one operator. From
// (1000, 1000) the points (1010, 1005) and (1020, 990) need 16 bits as absolute values, but their
// steps (10, 5) and (10, -15) fit signed bytes, so 4 bytes of relative data go out instead of 8.
int writePoints(XlOutput* out, POINTL* cur, const POINTL* pts, DWORD count, bool bezier) {
  if (!out || !cur || (count && !pts) || (bezier && count % 3)) return -1;
  // Starts as the identity and stays in force from chunk to chunk once a miss has moved it.
  XlConvXform conv{0, 0, 0, 1, 1};
  DWORD done = 0;
  bool failedLast = false;
  std::vector<BYTE> data;
  while (done < count) {
    DWORD limit = count - done;
    if (limit > XL_ARRAY_MAX) limit = XL_ARRAY_MAX;
    // Keeps curves whole within a chunk. A full chunk already does, as 65535 is 3 x 21845.
    if (bezier) limit -= limit % 3;
    // The running masks start with all four types and lose those that a point rules out. The good
    // values are a snapshot at the last point where the run may end, so a curve that fails midway
    // does not narrow the type of the curves before it.
    BYTE absMask = 0x0F, relMask = 0x0F, goodAbs = 0, goodRel = 0;
    DWORD good = 0;
    int64_t rx = cur->x, ry = cur->y;
    for (DWORD i = 0; i < limit; ++i) {
      const POINTL& p = pts[done + i];
      BYTE a = absMask & pointMask(convValue(p.x, conv.x, conv.sx), convValue(p.y, conv.y, conv.sy));
      BYTE r = relMask & pointMask(convValue(p.x, rx, conv.sx), convValue(p.y, ry, conv.sy));
      // One mask may be empty while the run continues on the other; it ends only when neither form
      // has a type left for all its points.
      if (!(a | r)) break;
      absMask = a;
      relMask = r;
      if (movesReference(bezier, i)) {
        rx = p.x;
        ry = p.y;
        good = i + 1;
        goodAbs = absMask;
        goodRel = relMask;
      }
    }
    if (good == 0) {
      // Not even the first point (or curve) fits: move the transform to it
      // once; a second miss in a row cannot be encoded.
      if (failedLast) return -1;
      // Nothing was consumed, so the next round measures the same points again under the new
      // transform. For a line the first point then lies at the origin and encodes as (0, 0).
      failedLast = true;
      if (!bezier) {
        conv.x = pts[done].x;
        conv.y = pts[done].y;
      } else {
        // Only the transform is wanted here. xl_check_range rewrites the points it is given, and
        // the encoding loop needs the originals, so it gets a copy.
        POINTL copy[3] = {pts[done], pts[done + 1], pts[done + 2]};
        xl_check_range(&conv, copy, 3);
      }
      continue;
    }
    failedLast = false;
    const BYTE absType = xl_get_type(goodAbs), relType = xl_get_type(goodRel);
    // At least one type is valid once good is above 0. Relative wins when both forms take the same
    // space; absolute is chosen only when it is narrower or no relative type fits.
    const bool relative =
        relType != 0xFF && (absType == 0xFF || pointBytes(absType) >= pointBytes(relType));
    const BYTE type = relative ? relType : absType;
    data.clear();
    data.reserve(static_cast<size_t>(good) * pointBytes(type));
    // The reference restarts at the current point and must move exactly as it did while measuring,
    // or the values written would not be those the type was chosen for.
    rx = cur->x;
    ry = cur->y;
    for (DWORD i = 0; i < good; ++i) {
      const POINTL& p = pts[done + i];
      if (relative) {
        putValue(data, convValue(p.x, rx, conv.sx), type);
        putValue(data, convValue(p.y, ry, conv.sy), type);
      } else {
        putValue(data, convValue(p.x, conv.x, conv.sx), type);
        putValue(data, convValue(p.y, conv.y, conv.sy), type);
      }
      if (movesReference(bezier, i)) {
        rx = p.x;
        ry = p.y;
      }
    }
    const BYTE tag = bezier ? (relative ? xl::kBezierRelPath : xl::kBezierPath)
                            : (relative ? xl::kLineRelPath : xl::kLinePath);
    // The current point and the done count move on only after all three calls succeed, so on -1
    // *cur is still the last point of the last complete chunk.
    if (xl_set_convctm(out, &conv) || multiNoConv(out, good, data.data(), type, tag) ||
        xl_restore_convctm(out, &conv))
      return -1;
    *cur = pts[done + good - 1];
    done += good;
  }
  return 0;
}

// The fixed size a palette goes out with; 0 when the count is too large.
DWORD paletteSize(BYTE colorSpace, DWORD count) {
  // Counts are in bytes, not colours, hence three per entry for RGB. Five RGB colours are 15
  // bytes, more than 6, so they go out as 48; five gray entries go out as 16.
  const DWORD unit = colorSpace == xl::eRGB ? 3 : 1;
  if (count < 2 * unit + 1) return 2 * unit;
  if (count <= 16 * unit) return 16 * unit;
  if (count <= 256 * unit) return 256 * unit;
  return 0;
}

// The optional attributes are left out rather than sent as zeros. The origin goes out when either
// part is non-zero, as with (0, 8), but the new size needs both width and height.
int patternSource(XlOutput* out, SHORT id, SHORT ox, SHORT oy, WORD w, WORD h, BYTE tag) {
  if (xl_data_sint16(out, id) || attr(out, xl::kPatternSelectID)) return -1;
  if ((ox || oy) && (xl_data_sint16_xy(out, ox, oy) || attr(out, xl::kPatternOrigin))) return -1;
  if (w && h && (xl_data_uint16_xy(out, w, h) || attr(out, xl::kNewDestinationSize))) return -1;
  return op(out, tag);
}

int rgbSource(XlOutput* out, const BYTE rgb[3], BYTE tag) {
  if (!rgb || xl_data_ubyte_array(out, rgb, 3) || attr(out, xl::kRGBColor)) return -1;
  return op(out, tag);
}

}  // namespace

// ---- Graphics state --------------------------------------------------------

int xl_setfillmode(XlOutput* out, BYTE mode) {
  return cachedUByte(out, &XlGraphicsCache::fillMode, mode, xl::kFillMode, xl::kSetFillMode);
}

int xl_setmiterlimit(XlOutput* out, WORD value) {
  XlGraphicsCache* c = gcache(out);
  if (c && c->miterLimit == value) return 0;
  if (xl_data_uint16(out, value) || attr(out, xl::kMiterLength) || op(out, xl::kSetMiterLimit)) return -1;
  if (c) {
    c->miterLimit = value;
    // The limit has two cached forms and at most one is in force. After 10, then 2.5, then 10
    // again, the third call must write, which it does because the real form had unset the 16-bit
    // one.
    c->miterLimitReal = XL_CGS_UNSET;
  }
  return 0;
}

int xl_setmiterlimit_r32(XlOutput* out, FLOAT value) {
  // The range test has to come before the cast, since converting a FLOAT outside the WORD range is
  // undefined. 10.0 takes the uint16 path; 2.5 casts to 2, differs and goes out as a real. A NaN
  // fails the first comparison and is sent as a real too.
  if (value >= 0 && value <= 65535 && value == static_cast<FLOAT>(static_cast<WORD>(value)))
    return xl_setmiterlimit(out, static_cast<WORD>(value));
  XlGraphicsCache* c = gcache(out);
  // Compares bit patterns, so even a NaN matches itself and is not written twice.
  const DWORD bits = xl_realBits(value);
  if (c && c->miterLimitReal == bits) return 0;
  if (xl_data_real32(out, value) || attr(out, xl::kMiterLength) || op(out, xl::kSetMiterLimit)) return -1;
  if (c) {
    c->miterLimitReal = bits;
    // Unset rather than a 16-bit value a caller might pass.
    c->miterLimit = XL_CGS_UNSET;
  }
  return 0;
}

int xl_setlinecap(XlOutput* out, BYTE style) {
  return cachedUByte(out, &XlGraphicsCache::lineCap, style, xl::kLineCapStyle, xl::kSetLineCap);
}

int xl_setlinejoin(XlOutput* out, BYTE style) {
  return cachedUByte(out, &XlGraphicsCache::lineJoin, style, xl::kLineJoinStyle, xl::kSetLineJoin);
}

int xl_setlinedash_solid(XlOutput* out) {
  XlGraphicsCache* c = gcache(out);
  // A count of 0 marks the solid line. It cannot be confused with a dash pattern, because
  // xl_setlinedash_dash refuses an empty one.
  if (c && c->dashCount == 0) return 0;
  if (ubyteOp(out, 0, xl::kSolidLine, xl::kSetLineDash)) return -1;
  if (c) c->dashCount = 0;
  return 0;
}

int xl_setlinedash_dash(XlOutput* out, DWORD count, const WORD* entries, DWORD offset) {
  if (count == 0 || count > XL_ARRAY_MAX || !entries) return -1;
  XlGraphicsCache* c = gcache(out);
  const WORD off = static_cast<WORD>(offset);
  // The offset is compared after the cut to 16 bits, in the form it is written. The bound on
  // memcmp keeps the comparison within the XL_DASH_CACHE entries that the cache stores.
  if (c && c->dashCount == count && c->dashOffset == off &&
      std::memcmp(c->dash, entries, sizeof(WORD) * (count < XL_DASH_CACHE ? count : XL_DASH_CACHE)) == 0)
    return 0;
  if (xl_data_uint16_array(out, entries, count) || attr(out, xl::kLineDashStyle)) return -1;
  if (off && (xl_data_uint16(out, off) || attr(out, xl::kDashOffset))) return -1;
  if (op(out, xl::kSetLineDash)) return -1;
  if (c) {
    c->dashOffset = off;
    if (count <= XL_DASH_CACHE) {
      c->dashCount = count;
      std::memcpy(c->dash, entries, sizeof(WORD) * count);
    } else {
      c->dashCount = XL_CGS_UNSET;  // too long to keep: always written
    }
  }
  return 0;
}

int xl_setpenwidth(XlOutput* out, WORD width) {
  XlGraphicsCache* c = gcache(out);
  if (c && c->penWidth == width) return 0;
  if (xl_data_uint16(out, width) || attr(out, xl::kPenWidth) || op(out, xl::kSetPenWidth)) return -1;
  if (c) c->penWidth = width;
  return 0;
}

int xl_setpainttxmode(XlOutput* out, BYTE mode) {
  return cachedUByte(out, &XlGraphicsCache::paintTxMode, mode, xl::kTxMode, xl::kSetPaintTxMode);
}

int xl_setsourcetxmode(XlOutput* out, BYTE mode) {
  return cachedUByte(out, &XlGraphicsCache::sourceTxMode, mode, xl::kTxMode, xl::kSetSourceTxMode);
}

int xl_setrop(XlOutput* out, DWORD rop) {
  // The cut to a byte happens before the cache comparison, so 0x1CC and 0xCC count as the same
  // value.
  return cachedUByte(out, &XlGraphicsCache::rop, static_cast<BYTE>(rop), xl::kROP3, xl::kSetROP);
}

// ---- Clipping ----------------------------------------------------------------

int xl_setclipreplace(XlOutput* out, BYTE region) {
  // Not cached: the clipping operators go out on every call.
  return ubyteOp(out, region, xl::kClipRegion, xl::kSetClipReplace);
}

int xl_setcliprectangle(XlOutput* out, BYTE region, LONG left, LONG top, LONG right, LONG bottom) {
  return boxOp(out, left, top, right, bottom, xl::kSetClipRectangle, &region);
}

int xl_setcliptopage(XlOutput* out) { return op(out, xl::kSetClipToPage); }

int xl_setclipmode(XlOutput* out, BYTE mode) { return ubyteOp(out, mode, xl::kClipMode, xl::kSetClipMode); }

// ---- Paths -------------------------------------------------------------------

int xl_closesubpath(XlOutput* out) { return op(out, xl::kCloseSubPath); }
int xl_newpath(XlOutput* out) { return op(out, xl::kNewPath); }
int xl_paintpath(XlOutput* out) { return op(out, xl::kPaintPath); }

int xl_setcursor(XlOutput* out, LONG x, LONG y) { return pointOp(out, x, y, xl::kPoint, xl::kSetCursor); }

int xl_linepath_single(XlOutput* out, LONG x, LONG y) {
  // Shares the path of xl_setcursor but names the value EndPoint, and always sends an absolute
  // position.
  return pointOp(out, x, y, xl::kEndPoint, xl::kLinePath);
}

int xl_ellipse(XlOutput* out, LONG l, LONG t, LONG r, LONG b) { return boxOp(out, l, t, r, b, xl::kEllipse, nullptr); }

int xl_rectangle(XlOutput* out, LONG l, LONG t, LONG r, LONG b) {
  return boxOp(out, l, t, r, b, xl::kRectangle, nullptr);
}

int xl_linepath_multi_noconv(XlOutput* out, DWORD count, const BYTE* data, BYTE type, BOOL relative) {
  // The points go out as given, with no conversion transform and no current point to update; the
  // caller must have encoded them for the type and for the relative flag it passes.
  return multiNoConv(out, count, data, type, relative ? xl::kLineRelPath : xl::kLinePath);
}

int xl_bezierpath_multi_noconv(XlOutput* out, DWORD count, const BYTE* data, BYTE type, BOOL relative) {
  return multiNoConv(out, count, data, type, relative ? xl::kBezierRelPath : xl::kBezierPath);
}

int xl_linepath_multi_nt(XlOutput* out, POINTL* cur, const POINTL* pts, DWORD count) {
  return writePoints(out, cur, pts, count, false);
}

int xl_bezierpath_multi_nt(XlOutput* out, POINTL* cur, const POINTL* pts, DWORD count) {
  return writePoints(out, cur, pts, count, true);
}

void xl_check_range(XlConvXform* conv, POINTL* pts, DWORD count) {
  // Without a place to return the transform the points stay as they are, since moving them could
  // not be undone.
  if (!conv) return;
  *conv = XlConvXform{0, 0, 0, 1, 1};
  if (!pts || count == 0) return;
  int64_t minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
  for (DWORD i = 1; i < count; ++i) {
    if (pts[i].x < minX) minX = pts[i].x;
    if (pts[i].x > maxX) maxX = pts[i].x;
    if (pts[i].y < minY) minY = pts[i].y;
    if (pts[i].y > maxY) maxY = pts[i].y;
  }
  // Here conv is still the identity and the points are untouched.
  if (minX >= -32768 && maxX <= 32767 && minY >= -32768 && maxY <= 32767) return;
  // The difference is halved before it is added to the minimum, all in 64 bits, so a box across
  // the full LONG range does not overflow.
  const int64_t cx = minX + (maxX - minX) / 2, cy = minY + (maxY - minY) / 2;
  const int64_t w = maxX - minX, h = maxY - minY;
  // Half of a box 65535 wide already passes 32767 on one side of its centre.
  int64_t m = 1;
  // For x from 0 to 70000 the centre is 35000 and the scale 70000 / 65535 + 1 = 2, which puts the
  // ends at -17500 and 17500. The larger of the two scales serves both axes, so the proportions
  // hold.
  if (w > 65534 || h > 65534) {
    const int64_t mx = w / 65535 + 1, my = h / 65535 + 1;
    m = mx > my ? mx : my;
  }
  for (DWORD i = 0; i < count; ++i) {
    pts[i].x = static_cast<LONG>((pts[i].x - cx) / m);
    pts[i].y = static_cast<LONG>((pts[i].y - cy) / m);
  }
  // The centre lies between two LONG coordinates and so fits a LONG. The scale is at most 65538,
  // which a FLOAT holds exactly.
  conv->x = static_cast<LONG>(cx);
  conv->y = static_cast<LONG>(cy);
  conv->sx = conv->sy = static_cast<FLOAT>(m);
}

// The bands are tested in ascending order, each relying on the ones before. A value outside
// -32768..65535 yields an empty mask, which writePoints takes as a sign to move the transform.
BYTE xl_make_typemask(int64_t v) {
  if (v < -32768) return 0;
  if (v <= -129) return XL_PT_SINT16;
  if (v <= -1) return XL_PT_SBYTE | XL_PT_SINT16;
  if (v <= 127) return XL_PT_UBYTE | XL_PT_SBYTE | XL_PT_UINT16 | XL_PT_SINT16;
  if (v <= 255) return XL_PT_UBYTE | XL_PT_UINT16 | XL_PT_SINT16;
  if (v <= 32767) return XL_PT_UINT16 | XL_PT_SINT16;
  if (v <= 65535) return XL_PT_UINT16;
  return 0;
}

// Byte types are tried first so that the shortest encoding wins; where both signs fit, the signed
// type is taken.
BYTE xl_get_type(BYTE mask) {
  if (mask & XL_PT_SBYTE) return xl::eSByte;
  if (mask & XL_PT_UBYTE) return xl::eUByte;
  if (mask & XL_PT_SINT16) return xl::eSInt16;
  if (mask & XL_PT_UINT16) return xl::eUInt16;
  return 0xFF;
}

// ---- Colour --------------------------------------------------------------------

int xl_setcolorspace_simple(XlOutput* out, BYTE kind, BYTE space) {
  if (xl_data_ubyte(out, space) || attr(out, xl::kColorSpace) || xl_data_ubyte(out, kind) ||
      attr(out, xl::kColorSpaceObject))
    return -1;
  return op(out, xl::kSetColorSpace);
}

int xl_setcolorspace_palette(XlOutput* out, BYTE kind, BYTE space, BYTE depth, DWORD count, const BYTE* palette) {
  const DWORD size = paletteSize(space, count);
  // An empty palette is allowed, even with a null pointer, and goes out as zeros in the smallest
  // size.
  if (!size || (count && !palette)) return -1;
  BYTE buf[768] = {};
  // paletteSize has already refused a count above 768 for RGB or 256 otherwise, so the copy fits
  // the buffer and the rest stays zero.
  if (count) std::memcpy(buf, palette, count);
  if (xl_data_ubyte(out, space) || attr(out, xl::kColorSpace) || xl_data_ubyte(out, depth) ||
      attr(out, xl::kPaletteDepth) || xl_data_ubyte_array(out, buf, size) || attr(out, xl::kPaletteData) ||
      xl_data_ubyte(out, kind) || attr(out, xl::kColorSpaceObject))
    return -1;
  return op(out, xl::kSetColorSpace);
}

int xl_setbrushsource_null(XlOutput* out) { return ubyteOp(out, 0, xl::kNullBrush, xl::kSetBrushSource); }

int xl_setbrushsource_gray(XlOutput* out, BYTE level) {
  return ubyteOp(out, level, xl::kGrayLevel, xl::kSetBrushSource);
}

int xl_setbrushsource_rgb(XlOutput* out, const BYTE rgb[3]) { return rgbSource(out, rgb, xl::kSetBrushSource); }

int xl_setbrushsource_pattern(XlOutput* out, SHORT id, SHORT ox, SHORT oy, WORD w, WORD h) {
  return patternSource(out, id, ox, oy, w, h, xl::kSetBrushSource);
}

int xl_setpensource_null(XlOutput* out) { return ubyteOp(out, 0, xl::kNullPen, xl::kSetPenSource); }

int xl_setpensource_rgb(XlOutput* out, const BYTE rgb[3]) { return rgbSource(out, rgb, xl::kSetPenSource); }

int xl_setpensource_pattern(XlOutput* out, SHORT id, SHORT ox, SHORT oy, WORD w, WORD h) {
  return patternSource(out, id, ox, oy, w, h, xl::kSetPenSource);
}

// ---- Raster patterns -----------------------------------------------------------

int xl_beginrastpattern(XlOutput* out, BYTE mapping, BYTE depth, WORD sw, WORD sh, WORD dw, WORD dh, SHORT id,
                        BYTE persistence) {
  if (xl_data_ubyte(out, mapping) || attr(out, xl::kColorMapping) || xl_data_ubyte(out, depth) ||
      attr(out, xl::kColorDepth) || xl_data_uint16(out, sw) || attr(out, xl::kSourceWidth) ||
      xl_data_uint16(out, sh) || attr(out, xl::kSourceHeight) || xl_data_uint16_xy(out, dw, dh) ||
      attr(out, xl::kDestinationSize) || xl_data_sint16(out, id) || attr(out, xl::kPatternDefineID) ||
      xl_data_ubyte(out, persistence) || attr(out, xl::kPatternPersistence))
    return -1;
  return op(out, xl::kBeginRastPattern);
}

int xl_readrastpattern_hdr(XlOutput* out, WORD startLine, WORD blockHeight, BYTE compress, BYTE pad, DWORD bytes) {
  if (xl_data_uint16(out, startLine) || attr(out, xl::kStartLine) || xl_data_uint16(out, blockHeight) ||
      attr(out, xl::kBlockHeight) || xl_data_ubyte(out, compress) || attr(out, xl::kCompressMode))
    return -1;
  // Padding of 0 or 4 is not written; only other multiples get the attribute.
  if (pad != 0 && pad != 4 && (xl_data_ubyte(out, pad) || attr(out, xl::kPadBytesMultiple))) return -1;
  if (op(out, xl::kReadRastPattern)) return -1;
  // Announces the length only. The caller must follow with exactly that many data bytes, or the
  // reader takes the next operators for pattern data.
  return xl_embeddeddata_hdr(out, bytes);
}

int xl_readrastpattern(XlOutput* out, WORD startLine, WORD blockHeight, BYTE compress, BYTE pad, DWORD bytes,
                       const BYTE* data) {
  // Tested before the header goes out, so that a missing buffer does not leave an operator
  // announcing data that never follows.
  if (bytes && !data) return -1;
  if (xl_readrastpattern_hdr(out, startLine, blockHeight, compress, pad, bytes)) return -1;
  return xl_readrastpattern_data(out, data, bytes);
}

int xl_endrastpattern(XlOutput* out) { return op(out, xl::kEndRastPattern); }
