// PCL XL operator writers and the operator state cache.
#include "render/xl/xlop.h"

#include "render/xl/xltags.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Turns printing operations into PCL XL operators: a writer sends each value followed by its
// attribute identifier, then the operator tag, and gives up with -1 at the first refused write.
// The character-attribute writers first consult the font part of the cache behind the output
// context and stay silent when the value is already in force. That filter works only after a Text
// operator has gone out, and not at all for a context without a cache. Page matrices and
// coordinate conversions are reduced to origin, rotation and scale operators, with far origins
// split into 16-bit steps.
int op(XlOutput* out, BYTE tag) { return xl_tag(out, tag); }
int attr(XlOutput* out, WORD id) { return xl_attribute(out, id); }

// Null means there is no cache; unchanged() then answers false, so the writers that ask it write
// on every call.
XlFontCache* fontCache(XlOutput* out) { return out && out->cache ? &out->cache->font : nullptr; }

// True when a cached writer may stay silent.
bool unchanged(const XlFontCache* fc, bool same) { return fc && !fc->force && same; }

// Shared by BeginChar and RemoveFont, whose only attribute is the font name.
int nameOperator(XlOutput* out, const BYTE* name, DWORD length, BYTE tag) {
  if (xl_data_ubyte_array(out, name, length) || attr(out, xl::kFontName)) return -1;
  return op(out, tag);
}

// Writes without asking the cache. charPair relies on that: it repeats an angle equal to the
// cached one, which xl_SetCharAngle would suppress.
int setCharAngle(XlOutput* out, WORD angle) {
  if (xl_data_uint16(out, angle) || attr(out, xl::kCharAngle)) return -1;
  return op(out, xl::kSetCharAngle);
}

// Scale and shear are followed by the cached angle again once the cache is
// live, so the angle in force is the one the cache believes.
int charPair(XlOutput* out, FLOAT* cx, FLOAT* cy, FLOAT x, FLOAT y, WORD id, BYTE tag) {
  XlFontCache* fc = fontCache(out);
  // Both pointers are read before unchanged() looks at fc, so they must point at real storage even
  // when there is no cache.
  if (unchanged(fc, *cx == x && *cy == y)) return 0;
  *cx = x;
  *cy = y;
  if (xl_data_real32_xy(out, x, y) || attr(out, id) || op(out, tag)) return -1;
  // While force is set the angle is not repeated here; a call of xl_SetCharAngle then writes
  // whatever its value.
  if (fc && !fc->force) return setCharAngle(out, fc->charAngle);
  return 0;
}

// A page-matrix translation in device units, truncated toward zero; NaN
// gives 0. Page matrices reach the spool side from the stream, so any value
// can arrive here. Beyond 2^24 units (about 14,000 inches at 1200 dpi) a page
// lies off every sheet; the origin is held there, so that one record cannot
// expand into tens of thousands of 16-bit origin steps for nothing visible.
constexpr FLOAT kFarOrigin = 16777216.0f;

LONG pageOrigin(FLOAT v) {
  // NaN has to be caught first: it fails both comparisons below and would reach the integer
  // conversion, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= kFarOrigin) return static_cast<LONG>(kFarOrigin);
  // The two limits catch the infinities as well. Held at the limit, a positive origin takes 512
  // steps of 32767 and one of 512, a negative one exactly 512 steps of -32768.
  if (v <= -kFarOrigin) return -static_cast<LONG>(kFarOrigin);
  return static_cast<LONG>(v);
}

LONG clamp16(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<LONG>(v);
}

// How many times in a row the step c = clamp16(v) is taken on the way from v
// to 0: as long as v stays beyond 16 bits; an axis at 0 never ends a run.
int64_t stepRun(int64_t v, LONG c) {
  if (c == 0) return INT64_MAX;
  // For 70000 this gives 2: two steps of 32767 leave 4466, which fits one last step. A v of
  // exactly 32767 is not beyond the range and counts as a single step.
  if (c == 32767 && v > 32767) return v / 32767;
  if (c == -32768 && v < -32768) return v / -32768;
  return 1;
}

// Bytes of one operator as its writer composes them.
struct OneOperator {
  BYTE b[16];
  DWORD n = 0;
};

BOOL keepOperator(void* sink, const BYTE* data, DWORD count) {
  auto* o = static_cast<OneOperator*>(sink);
  // n never passes the buffer size, so the subtraction cannot wrap. An operator that outgrows the
  // buffer is refused, and the composing writer then returns -1.
  if (count > sizeof o->b - o->n) return FALSE;
  std::memcpy(o->b + o->n, data, count);
  o->n += count;
  return TRUE;
}

// n equal SetPageOrigin steps, composed once and written in batches: a far
// origin takes thousands of them.
int repeatOrigin(XlOutput* out, SHORT x, SHORT y, int64_t n) {
  // The context is read for its side below, before any write could turn a null one down.
  if (!out) return -1;
  OneOperator one;
  // The ordinary writer runs against a local buffer, so the repeated bytes are the ones a single
  // xl_setpageorigin call would send.
  XlOutput capture{keepOperator, &one, out->side, nullptr};
  // An empty capture must stop here, because its length is the divisor below.
  if (xl_setpageorigin(&capture, x, y) || one.n == 0) return -1;
  BYTE batch[64 * sizeof one.b];
  // one.n is at most 16, so a batch holds at least 64 operators.
  const int64_t perBatch = sizeof batch / one.n;
  // A short run prepares only n copies, which is enough because the loop below never sends more
  // than remain.
  for (int64_t k = 0; k < perBatch && k < n; ++k) std::memcpy(batch + k * one.n, one.b, one.n);
  // Each batch is sent from the start of the same buffer and ends on an operator boundary. If one
  // is refused, the steps of earlier batches have already gone out.
  while (n > 0) {
    const int64_t k = n < perBatch ? n : perBatch;
    if (xl_write(out, batch, static_cast<DWORD>(k * one.n))) return -1;
    n -= k;
  }
  return 0;
}

// Walks both axes to 0 together. The origin (70000, 5) becomes the steps (32767, 5), (32767, 0)
// and (4466, 0). Coordinates are 64-bit so that a negated LONG and the products below fit.
int originSteps(XlOutput* out, int64_t x, int64_t y, bool atLeastOne) {
  // A zero displacement never enters the loop, so atLeastOne alone decides whether an operator is
  // written for it.
  if (x == 0 && y == 0) return atLeastOne ? xl_setpageorigin(out, 0, 0) : 0;
  while (x != 0 || y != 0) {
    const LONG cx = clamp16(x), cy = clamp16(y);
    const int64_t rx = stepRun(x, cx), ry = stepRun(y, cy);
    // The step pair stays the same only until one axis changes its step, so the shorter run
    // counts. It is at least 1, which guarantees that the loop ends.
    const int64_t n = rx < ry ? rx : ry;
    const int rc = n == 1 ? xl_setpageorigin(out, static_cast<SHORT>(cx), static_cast<SHORT>(cy))
                          : repeatOrigin(out, static_cast<SHORT>(cx), static_cast<SHORT>(cy), n);
    if (rc) return -1;
    x -= cx * n;
    y -= cy * n;
  }
  return 0;
}

// The callers pass a BYTE and a five-character prefix, so the longest text is 8 characters and its
// NUL.
int commentf(XlOutput* out, const char* fmt, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, fmt, value);
  return xl_comment(out, text);
}

}  // namespace

// ---- State cache ---------------------------------------------------------

void xl_initcgs(XlStateCache* cache) {
  if (!cache) return;
  // Filling with 0xFF bytes gives every DWORD field the value XL_CGS_UNSET. A field added to the
  // graphics part starts as all ones too.
  std::memset(&cache->gs, 0xFF, sizeof cache->gs);
  xl_initfontcgs(cache);
}

void xl_initfontcgs(XlStateCache* cache) {
  if (!cache) return;
  XlFontCache& f = cache->font;
  std::memset(&f, 0, sizeof f);
  f.force = 1;
  // Zero from the memset is no neutral scale. Once Text has cleared force, the start values count
  // as being in force: a request for scale 1, 1 is then silent if no other scale was set.
  f.scaleX = f.scaleY = 1.0f;
  static const char kNoFont[] = "No Font";
  std::memcpy(f.fontName, kNoFont, sizeof kNoFont);
  // The length leaves out the NUL: 7 here, though 8 bytes were copied.
  f.fontNameLength = sizeof kNoFont - 1;
}

// ---- Session, page and image operators ----------------------------------

int xl_beginsession(XlOutput* out, WORD xUnits, WORD yUnits, BYTE measure, BYTE errorReport) {
  // The terms run from left to right and stop at the first failure, so their order is the order of
  // the bytes in the stream. The other writers are chained the same way.
  if (xl_data_uint16_xy(out, xUnits, yUnits) || attr(out, xl::kUnitsPerMeasure) ||
      xl_data_ubyte(out, measure) || attr(out, xl::kMeasure) ||
      xl_data_ubyte(out, errorReport) || attr(out, xl::kErrorReport))
    return -1;
  return op(out, xl::kBeginSession);
}

int xl_endsession(XlOutput* out) { return op(out, xl::kEndSession); }

int xl_opendatasource(XlOutput* out, BYTE sourceType, BYTE dataOrg) {
  if (xl_data_ubyte(out, sourceType) || attr(out, xl::kSourceType) ||
      xl_data_ubyte(out, dataOrg) || attr(out, xl::kDataOrg))
    return -1;
  return op(out, xl::kOpenDataSource);
}

int xl_closedatasource(XlOutput* out) { return op(out, xl::kCloseDataSource); }

int xl_endpage(XlOutput* out, WORD copies) {
  if (copies && (xl_data_uint16(out, copies) || attr(out, xl::kPageCopies))) return -1;
  return op(out, xl::kEndPage);
}

int xl_comment(XlOutput* out, const char* text) {
  if (!text) return -1;
  size_t n = std::strlen(text);
  // A text too long for one array is refused whole, not shortened.
  if (n > XL_ARRAY_MAX) return -1;
  if (xl_data_ubyte_array(out, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(n)) ||
      attr(out, xl::kCommentData))
    return -1;
  return op(out, xl::kComment);
}

int xl_setpagedefaultctm(XlOutput* out) { return op(out, xl::kSetPageDefaultCTM); }

int xl_setpageorigin(XlOutput* out, SHORT x, SHORT y) {
  if (xl_data_sint16_xy(out, x, y) || attr(out, xl::kPageOrigin)) return -1;
  return op(out, xl::kSetPageOrigin);
}

// Takes off whole turns but keeps the sign, and leaves full turns at 360 instead of 0: 450 becomes
// 90, 361 becomes 1, 720 becomes 360 and -450 becomes -90.
SHORT xl_foldRotation(SHORT angle) {
  int a = angle;
  // -1 - a is the magnitude less one. That one keeps -720 at -360: 719 / 360 removes a single
  // turn.
  if (a < -360)
    a += static_cast<int>((static_cast<unsigned>(-1 - a) / 360u) * 360u);
  else if (a > 360)
    a -= static_cast<int>((static_cast<unsigned>(a - 1) / 360u) * 360u);
  return static_cast<SHORT>(a);
}

int xl_setpagerotation(XlOutput* out, SHORT angle) {
  if (xl_data_sint16(out, xl_foldRotation(angle)) || attr(out, xl::kPageAngle)) return -1;
  return op(out, xl::kSetPageRotation);
}

int xl_setpagescale(XlOutput* out, FLOAT sx, FLOAT sy) {
  if (xl_data_real32_xy(out, sx, sy) || attr(out, xl::kPageScale)) return -1;
  return op(out, xl::kSetPageScale);
}

int xl_beginimage(XlOutput* out, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth,
                  WORD sourceHeight, WORD destWidth, WORD destHeight) {
  if (xl_data_ubyte(out, colorMapping) || attr(out, xl::kColorMapping) ||
      xl_data_ubyte(out, colorDepth) || attr(out, xl::kColorDepth) ||
      xl_data_uint16(out, sourceWidth) || attr(out, xl::kSourceWidth) ||
      xl_data_uint16(out, sourceHeight) || attr(out, xl::kSourceHeight) ||
      xl_data_uint16_xy(out, destWidth, destHeight) || attr(out, xl::kDestinationSize))
    return -1;
  return op(out, xl::kBeginImage);
}

int xl_readimage_hdr(XlOutput* out, WORD startLine, WORD blockHeight, BYTE compressMode,
                     BYTE padMultiple, DWORD byteCount) {
  if (xl_data_uint16(out, startLine) || attr(out, xl::kStartLine) ||
      xl_data_uint16(out, blockHeight) || attr(out, xl::kBlockHeight) ||
      xl_data_ubyte(out, compressMode) || attr(out, xl::kCompressMode))
    return -1;
  // 4 is the printer's default padding; 0 means the same.
  if (padMultiple != 0 && padMultiple != 4 &&
      (xl_data_ubyte(out, padMultiple) || attr(out, xl::kPadBytesMultiple)))
    return -1;
  // The operator tag must precede the embedded-data header. The header announces byteCount, so the
  // caller has to send exactly that many bytes before the next operator.
  if (op(out, xl::kReadImage)) return -1;
  return xl_embeddeddata_hdr(out, byteCount);
}

int xl_readrastpattern_data(XlOutput* out, const BYTE* data, DWORD count) {
  return xlputbulkdata(out, data, count);
}

int xl_endimage(XlOutput* out) { return op(out, xl::kEndImage); }

// ---- Font operators ------------------------------------------------------

int xl_BeginFontHeader(XlOutput* out, const BYTE* name, DWORD nameLength) {
  if (xl_data_ubyte_array(out, name, nameLength) || attr(out, xl::kFontName) ||
      xl_data_ubyte(out, 0) || attr(out, xl::kFontFormat))
    return -1;
  return op(out, xl::kBeginFontHeader);
}

int xl_ReadFontHeader(XlOutput* out, const BYTE* data, WORD length) {
  // The arguments are checked before anything is written, so a bad call leaves no half-written
  // operator. The WORD length limits one call to 65535 bytes; a longer header needs several calls.
  if (length && !data) return -1;
  if (xl_data_uint16(out, length) || attr(out, xl::kFontHeaderLength) ||
      op(out, xl::kReadFontHeader))
    return -1;
  return xl_embeddeddata(out, data, length);
}

int xl_EndFontHeader(XlOutput* out) { return op(out, xl::kEndFontHeader); }

int xl_BeginChar(XlOutput* out, const BYTE* name, DWORD nameLength) {
  return nameOperator(out, name, nameLength, xl::kBeginChar);
}

int xl_ReadChar(XlOutput* out, WORD charCode, const BYTE* data, DWORD size) {
  if (size && !data) return -1;
  if (xl_data_uint16(out, charCode) || attr(out, xl::kCharCode) ||
      xl_data_uint32(out, size) || attr(out, xl::kCharDataSize) || op(out, xl::kReadChar))
    return -1;
  return xl_embeddeddata(out, data, size);
}

int xl_EndChar(XlOutput* out) { return op(out, xl::kEndChar); }

int xl_RemoveFont(XlOutput* out, const BYTE* name, DWORD nameLength) {
  return nameOperator(out, name, nameLength, xl::kRemoveFont);
}

int xl_SetFont(XlOutput* out, const BYTE* name, DWORD nameLength, FLOAT charSize, WORD symbolSet) {
  if (nameLength > XL_ARRAY_MAX || (nameLength && !name)) return -1;
  XlFontCache* fc = fontCache(out);
  if (fc) {
    // Lengths are compared before bytes, so "AB" is not taken for a cached "ABC".
    bool same = fc->charSize == charSize && fc->symbolSet == symbolSet &&
                fc->fontNameLength == nameLength &&
                std::memcmp(fc->fontName, name, nameLength) == 0;
    if (unchanged(fc, same)) return 0;
    fc->charSize = charSize;
    fc->symbolSet = symbolSet;
    // Names of up to 105 bytes are kept, which leaves room for the NUL.
    if (nameLength < XL_FONTNAME_SIZE) {
      if (nameLength) std::memcpy(fc->fontName, name, nameLength);
      fc->fontName[nameLength] = 0;
      fc->fontNameLength = static_cast<WORD>(nameLength);
    } else {
      // A 200-byte name is recorded with the length 0xFFFF. Asking for it again compares 200 with
      // that marker, finds a difference and writes the font again.
      fc->fontName[0] = 0;
      fc->fontNameLength = XL_FONTNAME_UNCACHED;
    }
  }
  if (xl_data_ubyte_array(out, name, nameLength) || attr(out, xl::kFontName) ||
      xl_data_real32(out, charSize) || attr(out, xl::kCharSize) ||
      xl_data_uint16(out, symbolSet) || attr(out, xl::kSymbolSet))
    return -1;
  return op(out, xl::kSetFont);
}

int xl_SetCharAngle(XlOutput* out, WORD angle) {
  XlFontCache* fc = fontCache(out);
  // fc is tested here as well because this argument is evaluated before unchanged() can look at
  // fc.
  if (unchanged(fc, fc && fc->charAngle == angle)) return 0;
  if (fc) fc->charAngle = angle;
  return setCharAngle(out, angle);
}

int xl_SetCharScale(XlOutput* out, FLOAT sx, FLOAT sy) {
  XlFontCache* fc = fontCache(out);
  FLOAT dx = 0, dy = 0;  // no cache: compare against throw-away values
  return charPair(out, fc ? &fc->scaleX : &dx, fc ? &fc->scaleY : &dy, sx, sy, xl::kCharScale,
                  xl::kSetCharScale);
}

int xl_SetCharShear(XlOutput* out, FLOAT sx, FLOAT sy) {
  XlFontCache* fc = fontCache(out);
  FLOAT dx = 0, dy = 0;
  return charPair(out, fc ? &fc->shearX : &dx, fc ? &fc->shearY : &dy, sx, sy, xl::kCharShear,
                  xl::kSetCharShear);
}

int xl_SetCharBoldValue(XlOutput* out, FLOAT value) {
  XlFontCache* fc = fontCache(out);
  if (unchanged(fc, fc && fc->boldValue == value)) return 0;
  if (fc) fc->boldValue = value;
  if (xl_data_real32(out, value) || attr(out, xl::kCharBoldValue)) return -1;
  return op(out, xl::kSetCharBoldValue);
}

int xl_SetCharSubMode(XlOutput* out, const BYTE* modes, DWORD count) {
  if (count > XL_ARRAY_MAX || (count && !modes)) return -1;
  XlFontCache* fc = fontCache(out);
  // An empty array has no first mode to compare, so it bypasses the cache and is written every
  // time.
  if (count && unchanged(fc, fc && fc->subMode == modes[0])) return 0;
  if (fc && count) fc->subMode = modes[0];
  if (xl_data_ubyte_array(out, modes, count) || attr(out, xl::kCharSubModeArray)) return -1;
  return op(out, xl::kSetCharSubMode);
}

int xl_SetCharAttributes(XlOutput* out, BYTE writingMode) {
  XlFontCache* fc = fontCache(out);
  if (unchanged(fc, fc && fc->writingMode == writingMode)) return 0;
  if (fc) fc->writingMode = writingMode;
  if (xl_data_ubyte(out, writingMode) || attr(out, xl::kWritingMode)) return -1;
  return op(out, xl::kSetCharAttributes);
}

int xl_Text(XlOutput* out, const WORD* codes, DWORD n, const SHORT* xAdvances,
            const SHORT* yAdvances) {
  if (n > XL_ARRAY_MAX || (n && !codes)) return -1;
  if (xl_data_uint16_array(out, codes, n) || attr(out, xl::kTextData)) return -1;
  if (xAdvances && (xl_data_sint16_array(out, xAdvances, n) || attr(out, xl::kXSpacingData)))
    return -1;
  if (yAdvances && (xl_data_sint16_array(out, yAdvances, n) || attr(out, xl::kYSpacingData)))
    return -1;
  if (op(out, xl::kText)) return -1;
  // Cleared only after the whole operator has gone out. If a write is refused, force stays set and
  // the attribute writers go on writing.
  if (XlFontCache* fc = fontCache(out)) fc->force = 0;
  return 0;
}

// ---- Comments ------------------------------------------------------------

int xl_setcuredrawmode(XlOutput* out, BYTE thinLineMode, BYTE subpathMode) {
  // subpathMode starts at bit 2, so thinLineMode must stay below 4 to keep the two apart. Modes 1
  // and 2 give 1 | 8 = 9, sent as "KVSR=09".
  BYTE v = static_cast<BYTE>(thinLineMode | (subpathMode << 2));
  return commentf(out, "KVSR=%02d", v);
}

int xl_setunchargedpage(XlOutput* out) { return xl_comment(out, "KVCC=00"); }

int xl_colorcomment(XlOutput* out, BYTE colorMode) { return commentf(out, "KVPC=%02d", colorMode); }

// ---- Spool side ----------------------------------------------------------

int xl_beginpage(XlOutput* out, const XlBeginPageArgs* a) {
  if (!a) return -1;
  // True means failure, so that calls chain with ||. A negative value gives false: nothing was
  // written and nothing went wrong.
  auto ubyteAttr = [out](SHORT v, WORD id) {
    return v >= 0 && (xl_data_ubyte(out, static_cast<BYTE>(v)) || attr(out, id));
  };
  if (xl_data_ubyte(out, a->orientation) || attr(out, xl::kOrientation)) return -1;
  if (ubyteAttr(a->mediaSource, xl::kMediaSource)) return -1;
  if (a->mediaSize >= 0) {
    if (ubyteAttr(a->mediaSize, xl::kMediaSize)) return -1;
  } else if (xl_data_real32_xy(out, a->customWidth, a->customHeight) ||
             attr(out, xl::kCustomMediaSize) || xl_data_ubyte(out, a->customUnits) ||
             attr(out, xl::kCustomMediaSizeUnits)) {
    return -1;
  }
  if (a->mediaType && a->mediaType[0]) {
    size_t n = std::strlen(a->mediaType);
    if (n > XL_ARRAY_MAX ||
        xl_data_ubyte_array(out, reinterpret_cast<const BYTE*>(a->mediaType),
                            static_cast<DWORD>(n)) ||
        attr(out, xl::kMediaType))
      return -1;
  }
  // Nothing here chooses between simplex and duplex: both are written when both are 0 or above, so
  // a caller passes the unwanted one below 0.
  if (ubyteAttr(a->mediaDestination, xl::kMediaDestination) ||
      ubyteAttr(a->simplexMode, xl::kSimplexPageMode))
    return -1;
  if (a->duplexMode >= 0 && (ubyteAttr(a->duplexMode, xl::kDuplexPageMode) ||
                             ubyteAttr(a->duplexSide, xl::kDuplexPageSide)))
    return -1;
  return op(out, xl::kBeginPage);
}

int xl_pushgs(XlOutput* out) { return op(out, xl::kPushGS); }
int xl_popgs(XlOutput* out) { return op(out, xl::kPopGS); }

// ---- Page transform ------------------------------------------------------

int xl_setcoordinate(XlOutput* out, const FLOAT m[6]) {
  if (!m) return -1;
  const FLOAT m11 = m[0], m12 = m[1], m21 = m[2], m22 = m[3];
  SHORT rotation = 0;
  FLOAT sx, sy;
  // Half turns are read from the signs of the diagonal: {-2, 0, 0, -2} gives rotation 180 and
  // scales 2, 2. A mirrored matrix is only marked with a comment and keeps rotation 0.
  if (m12 == 0 && m21 == 0) {
    if (m11 > 0 && m22 > 0)
      rotation = 0;
    else if (m11 < 0 && m22 < 0)
      rotation = 180;
    else if (xl_comment(out, "MIRROR!!!"))
      return -1;
    sx = std::fabs(m11);
    sy = std::fabs(m22);
  } else if (m11 == 0 && m22 == 0) {
    // Quarter turns have their scales off the diagonal: {0, -2, 2, 0} gives rotation 90 and scales
    // 2, 2.
    if (m12 < 0 && m21 > 0)
      rotation = 90;
    else if (m12 > 0 && m21 < 0)
      rotation = 270;
    else if (xl_comment(out, "MIRROR!!!"))
      return -1;
    else
      rotation = out->side == XL_SIDE_SPOOL ? 90 : 0;
    sx = std::fabs(m12);
    sy = std::fabs(m21);
  } else {
    // Rotation and shear of a general matrix are not expressed.
    if (xl_comment(out, "CTM!!!")) return -1;
    // The scales are the lengths of the matrix rows, so a first row of 3, 4 gives 5, while
    // rotation stays 0.
    sx = fHypot(m11, m12);
    sy = fHypot(m21, m22);
  }
  // The default matrix comes first so that earlier page transforms do not add up with this one.
  // The origin precedes the scale, so its steps count in unscaled units.
  if (xl_setpagedefaultctm(out) || xl_setpageorigin_long(out, pageOrigin(m[4]), pageOrigin(m[5])) ||
      xl_setpagerotation(out, rotation) || xl_setpagescale(out, sx, sy))
    return -1;
  return 0;
}

int xl_setpageorigin_long(XlOutput* out, LONG x, LONG y) { return originSteps(out, x, y, true); }

int xl_set_convctm(XlOutput* out, const XlConvXform* c) {
  if (!c) return -1;
  // Parts that change nothing are left out. The order origin, rotation, scale matters because
  // xl_restore_convctm undoes it backwards.
  if (originSteps(out, c->x, c->y, false)) return -1;
  if (c->rotation && xl_setpagerotation(out, c->rotation)) return -1;
  if (!(c->sx == 1 && c->sy == 1) && xl_setpagescale(out, c->sx, c->sy)) return -1;
  return 0;
}

int xl_restore_convctm(XlOutput* out, const XlConvXform* c) {
  if (!c) return -1;
  // Undoes xl_set_convctm in reverse order under the same conditions, so a part that was skipped
  // there is skipped here. A scale of 2 is undone by 0.5.
  if (!(c->sx == 1 && c->sy == 1) && xl_setpagescale(out, 1 / c->sx, 1 / c->sy)) return -1;
  if (c->rotation && xl_setpagerotation(out, static_cast<SHORT>(-c->rotation))) return -1;
  // Widened before the sign change, because the negative of -2147483648 does not fit a LONG.
  return originSteps(out, -static_cast<int64_t>(c->x), -static_cast<int64_t>(c->y), false);
}

void CombineXform(XlXform* r, const FLOAT a[6], const XlXform* b) {
  if (!r || !a || !b) return;
  XlXform t;
  t.m11 = a[0] * b->m11 + a[1] * b->m21;
  t.m12 = a[0] * b->m12 + a[1] * b->m22;
  t.m21 = a[2] * b->m11 + a[3] * b->m21;
  t.m22 = a[2] * b->m12 + a[3] * b->m22;
  // The first transform's shift passes through the second matrix before the second shift is added:
  // a shift of 10 followed by a scale of 2 gives 20.
  t.dx = a[4] * b->m11 + a[5] * b->m21 + b->dx;
  t.dy = a[4] * b->m12 + a[5] * b->m22 + b->dy;
  *r = t;  // r may be b
}

DWORD PFLOAT2FLOATLONG(const FLOAT* value) { return value ? xl_realBits(*value) : 0; }

FLOAT fHypot(FLOAT a, FLOAT b) {
  FLOAT p = std::fabs(a), q = std::fabs(b);
  // With the larger magnitude in p the ratio q / p is at most 1, so squaring it cannot overflow as
  // squaring the inputs could.
  if (p < q) {
    FLOAT t = p;
    p = q;
    q = t;
  }
  // Also covers two zeros, which would otherwise divide 0 by 0 below.
  if (q == 0) return p;
  // The Moler-Morrison iteration, which needs no square root: each pass raises p towards the
  // result and shrinks q. For 3 and 4, p goes from 4 to about 4.986 and then to about 5.000.
  for (int i = 0; i < 3; ++i) {
    FLOAT r = (q / p) * (q / p);
    FLOAT s = r / (4 + r);
    p = p + 2 * s * p;
    q = q * s;
  }
  return p;
}
