// PCL XL graphics-state, path and raster-pattern operator writers, and the
// encoding of device points into the multi-point path operators.
//
// Writers return 0, or -1 at the first refused write. Cached writers compare
// with the graphics part of the operator state cache, write nothing when the
// value is the one in force, and store it after a successful write; without
// a cache (spool side) they always write.
#pragma once

#include "render/xl/xlop.h"

// ---- Graphics state --------------------------------------------------------

int xl_setfillmode(XlOutput* out, BYTE mode);
int xl_setmiterlimit(XlOutput* out, WORD value);
// A whole number 0..65535 goes out as uint16, anything else as real32.
int xl_setmiterlimit_r32(XlOutput* out, FLOAT value);
int xl_setlinecap(XlOutput* out, BYTE style);
int xl_setlinejoin(XlOutput* out, BYTE style);
int xl_setlinedash_solid(XlOutput* out);
// DashOffset only when its low 16 bits are not 0.
int xl_setlinedash_dash(XlOutput* out, DWORD count, const WORD* entries, DWORD offset);
int xl_setpenwidth(XlOutput* out, WORD width);
int xl_setpainttxmode(XlOutput* out, BYTE mode);
int xl_setsourcetxmode(XlOutput* out, BYTE mode);
// The value's low byte.
int xl_setrop(XlOutput* out, DWORD rop);

// ---- Clipping ----------------------------------------------------------------

int xl_setclipreplace(XlOutput* out, BYTE region);
int xl_setcliprectangle(XlOutput* out, BYTE region, LONG left, LONG top, LONG right, LONG bottom);
int xl_setcliptopage(XlOutput* out);
int xl_setclipmode(XlOutput* out, BYTE mode);

// ---- Paths -------------------------------------------------------------------

int xl_closesubpath(XlOutput* out);
int xl_newpath(XlOutput* out);
int xl_paintpath(XlOutput* out);
int xl_setcursor(XlOutput* out, LONG x, LONG y);
int xl_linepath_single(XlOutput* out, LONG x, LONG y);
int xl_ellipse(XlOutput* out, LONG left, LONG top, LONG right, LONG bottom);
int xl_rectangle(XlOutput* out, LONG left, LONG top, LONG right, LONG bottom);
// count points already encoded as pointType pairs (2 bytes a point for types
// 0 and 1, 4 for 2 and 3); relative selects the Rel operator.
int xl_linepath_multi_noconv(XlOutput* out, DWORD count, const BYTE* data, BYTE pointType, BOOL relative);
int xl_bezierpath_multi_noconv(XlOutput* out, DWORD count, const BYTE* data, BYTE pointType, BOOL relative);

// Device points from the current point *cur, in chunks of the smallest point
// encoding that fits, under a conversion transform where they do not fit
// 16 bits. *cur becomes the last point. Beziers take three points a curve;
// a count that is not a multiple of 3 is refused (-1).
int xl_linepath_multi_nt(XlOutput* out, POINTL* cur, const POINTL* pts, DWORD count);
int xl_bezierpath_multi_nt(XlOutput* out, POINTL* cur, const POINTL* pts, DWORD count);

// The transform that brings count points into 16 bits, applied to them in
// place: identity when they fit; else the centre of their box as origin and,
// for a box 65535 or more wide or tall, a common scale.
void xl_check_range(XlConvXform* conv, POINTL* pts, DWORD count);

// Point-type masks of one coordinate value and the type taken from a mask.
enum : BYTE {
  XL_PT_UBYTE = 1 << 0,
  XL_PT_SBYTE = 1 << 1,
  XL_PT_UINT16 = 1 << 2,
  XL_PT_SINT16 = 1 << 3,
};
BYTE xl_make_typemask(int64_t value);
// PointType of a non-empty mask; 0xFF for an empty one.
BYTE xl_get_type(BYTE mask);

// ---- Colour --------------------------------------------------------------------

int xl_setcolorspace_simple(XlOutput* out, BYTE objectKind, BYTE colorSpace);
// The palette goes out zero-filled to a fixed size (RGB: 6, 48 or 768
// bytes; other spaces 2, 16 or 256); a larger count is refused.
int xl_setcolorspace_palette(XlOutput* out, BYTE objectKind, BYTE colorSpace, BYTE paletteDepth, DWORD count,
                             const BYTE* palette);
int xl_setbrushsource_null(XlOutput* out);
int xl_setbrushsource_gray(XlOutput* out, BYTE level);
int xl_setbrushsource_rgb(XlOutput* out, const BYTE rgb[3]);
int xl_setbrushsource_pattern(XlOutput* out, SHORT id, SHORT originX, SHORT originY, WORD newWidth, WORD newHeight);
int xl_setpensource_null(XlOutput* out);
int xl_setpensource_rgb(XlOutput* out, const BYTE rgb[3]);
int xl_setpensource_pattern(XlOutput* out, SHORT id, SHORT originX, SHORT originY, WORD newWidth, WORD newHeight);

// ---- Raster patterns -----------------------------------------------------------

int xl_beginrastpattern(XlOutput* out, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth, WORD sourceHeight,
                        WORD destWidth, WORD destHeight, SHORT patternId, BYTE persistence);
// ReadRastPattern and the embedded-data header for byteCount bytes.
int xl_readrastpattern_hdr(XlOutput* out, WORD startLine, WORD blockHeight, BYTE compressMode, BYTE padMultiple,
                           DWORD byteCount);
int xl_readrastpattern(XlOutput* out, WORD startLine, WORD blockHeight, BYTE compressMode, BYTE padMultiple,
                       DWORD byteCount, const BYTE* data);
int xl_endrastpattern(XlOutput* out);
