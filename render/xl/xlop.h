// PCL XL operator writers, the renderer's comment writers, the spool side's
// own writers, the operator state cache and the page-transform helpers.
//
// Each operator writer writes its attributes in a fixed order (value, then
// attribute identifier), then the operator tag, and returns 0 or -1 at the
// first refused write. The graphics-state, path and raster-pattern operators
// live with the path and brush layers and use the graphics part of the cache.
#pragma once

#include "render/xl/xlenc.h"

inline constexpr size_t XL_FONTNAME_SIZE = 106;  // with its NUL
inline constexpr size_t XL_DASH_CACHE = 20;
// A cached value that no caller passes, so the next writer always writes.
inline constexpr DWORD XL_CGS_UNSET = 0xFFFFFFFFu;

// Graphics part: owned by the graphics-state writers; reals as their bits.
struct XlGraphicsCache {
  DWORD fillMode;
  DWORD miterLimit;
  DWORD miterLimitReal;
  DWORD lineCap;
  DWORD lineJoin;
  DWORD dashCount;
  DWORD dashOffset;
  WORD dash[XL_DASH_CACHE];
  DWORD penWidth;
  DWORD paintTxMode;
  DWORD sourceTxMode;
  DWORD rop;
};

struct XlFontCache {
  // While set, every character-attribute writer writes; the first Text
  // operator clears it.
  DWORD force;
  WORD charAngle;
  FLOAT scaleX, scaleY;
  FLOAT shearX, shearY;
  FLOAT boldValue;
  BYTE subMode;
  BYTE writingMode;
  // The name is kept with its length, so that names differing only after an
  // embedded NUL are told apart; a name too long to keep never matches.
  CHAR fontName[XL_FONTNAME_SIZE];
  WORD fontNameLength;
  FLOAT charSize;
  WORD symbolSet;
};

inline constexpr WORD XL_FONTNAME_UNCACHED = 0xFFFF;

struct XlStateCache {
  XlGraphicsCache gs;
  XlFontCache font;
};

// Resets the graphics part to "unset" and the font part to its start values.
void xl_initcgs(XlStateCache* cache);
void xl_initfontcgs(XlStateCache* cache);

// ---- Session, page and image operators ----------------------------------

int xl_beginsession(XlOutput* out, WORD xUnits, WORD yUnits, BYTE measure, BYTE errorReport);
int xl_endsession(XlOutput* out);
int xl_opendatasource(XlOutput* out, BYTE sourceType, BYTE dataOrg);
int xl_closedatasource(XlOutput* out);
// PageCopies only when copies is non-zero.
int xl_endpage(XlOutput* out, WORD copies);
// The text without its NUL as CommentData.
int xl_comment(XlOutput* out, const char* text);
int xl_setpagedefaultctm(XlOutput* out);
int xl_setpageorigin(XlOutput* out, SHORT x, SHORT y);
// The angle is folded into -360..360 first.
int xl_setpagerotation(XlOutput* out, SHORT angle);
int xl_setpagescale(XlOutput* out, FLOAT sx, FLOAT sy);
SHORT xl_foldRotation(SHORT angle);

int xl_beginimage(XlOutput* out, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth,
                  WORD sourceHeight, WORD destWidth, WORD destHeight);
// ReadImage and the embedded-data header for byteCount bytes; the bytes follow
// with xl_readrastpattern_data. PadBytesMultiple only when neither 0 nor 4.
int xl_readimage_hdr(XlOutput* out, WORD startLine, WORD blockHeight, BYTE compressMode,
                     BYTE padMultiple, DWORD byteCount);
int xl_readrastpattern_data(XlOutput* out, const BYTE* data, DWORD count);
int xl_endimage(XlOutput* out);

// ---- Font operators ------------------------------------------------------

int xl_BeginFontHeader(XlOutput* out, const BYTE* name, DWORD nameLength);
int xl_ReadFontHeader(XlOutput* out, const BYTE* data, WORD length);
int xl_EndFontHeader(XlOutput* out);
int xl_BeginChar(XlOutput* out, const BYTE* name, DWORD nameLength);
int xl_ReadChar(XlOutput* out, WORD charCode, const BYTE* data, DWORD size);
int xl_EndChar(XlOutput* out);
int xl_RemoveFont(XlOutput* out, const BYTE* name, DWORD nameLength);

// Cached in the font state cache: nothing is written when the force flag is
// clear and the value equals the cached one.
int xl_SetFont(XlOutput* out, const BYTE* name, DWORD nameLength, FLOAT charSize, WORD symbolSet);
int xl_SetCharAngle(XlOutput* out, WORD angle);
int xl_SetCharScale(XlOutput* out, FLOAT sx, FLOAT sy);
int xl_SetCharShear(XlOutput* out, FLOAT sx, FLOAT sy);
int xl_SetCharBoldValue(XlOutput* out, FLOAT value);
int xl_SetCharSubMode(XlOutput* out, const BYTE* modes, DWORD count);
int xl_SetCharAttributes(XlOutput* out, BYTE writingMode);
// n character codes; the advances are written when given (n of each).
int xl_Text(XlOutput* out, const WORD* codes, DWORD n, const SHORT* xAdvances,
            const SHORT* yAdvances);

// ---- Comments ------------------------------------------------------------

int xl_setcuredrawmode(XlOutput* out, BYTE thinLineMode, BYTE subpathMode);
int xl_setunchargedpage(XlOutput* out);

// ---- Spool side ----------------------------------------------------------

// Attributes below 0 (taken as signed 16-bit) are left out.
struct XlBeginPageArgs {
  BYTE orientation;
  SHORT mediaSource;
  SHORT mediaSize;  // below 0: custom size
  FLOAT customWidth;
  FLOAT customHeight;
  BYTE customUnits;
  const char* mediaType;  // none or empty: left out
  SHORT mediaDestination;
  SHORT simplexMode;
  SHORT duplexMode;
  SHORT duplexSide;  // only with a duplex mode
};

int xl_beginpage(XlOutput* out, const XlBeginPageArgs* args);
int xl_colorcomment(XlOutput* out, BYTE colorMode);
int xl_pushgs(XlOutput* out);
int xl_popgs(XlOutput* out);

// ---- Page transform ------------------------------------------------------

// Six elements M11, M12, M21, M22, Dx, Dy.
struct XlXform {
  FLOAT m11, m12, m21, m22, dx, dy;
};

// An operator's coordinate conversion: origin in device units, rotation in
// degrees, scales.
struct XlConvXform {
  LONG x, y;
  SHORT rotation;
  FLOAT sx, sy;
};

// Writes the matrix as SetPageDefaultCTM, origin, rotation and scale.
int xl_setcoordinate(XlOutput* out, const FLOAT matrix[6]);
// SetPageOrigin in steps that each fit 16 bits; at least one.
int xl_setpageorigin_long(XlOutput* out, LONG x, LONG y);
int xl_set_convctm(XlOutput* out, const XlConvXform* conv);
int xl_restore_convctm(XlOutput* out, const XlConvXform* conv);

// first applied, then second.
void CombineXform(XlXform* result, const FLOAT first[6], const XlXform* second);
DWORD PFLOAT2FLOATLONG(const FLOAT* value);
FLOAT fHypot(FLOAT a, FLOAT b);
inline FLOAT foHypot(FLOAT a, FLOAT b) { return fHypot(a, b); }
