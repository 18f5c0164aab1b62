// Font and string objects over FreeType. A font object is one TrueType face
// at one em height and width (device pixels) and rotation; glyph handles are
// the face's glyph indices. Notional space is the font's design units with y
// pointing down, like device space: an upright font's transform is the
// scale (em width, em height / units per em) on the two axes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "eng.h"

namespace eng {

// One glyph's data in both forms: a driver asking for the outline must not
// change what the string's positions point to.
struct Glyph {
  // The metrics are filled together with the bits; LoadGlyph later copies them into gdPath and
  // changes only the gdf pointer there.
  GLYPHDATA gd{};              // gdf holds the bits
  GLYPHDATA gdPath{};          // gdf holds the outline
  GLYPHDEF bitsDef{};
  // Empty means not loaded yet. gd and bitsDef point into this buffer, so it must not be resized
  // once filled.
  std::vector<uint8_t> bits;   // GLYPHBITS record
  // Owned; made on the first request for the outline and deleted with the font.
  PATHOBJ *path = nullptr;
};

// fo comes first so that the FONTOBJ pointer handed out has the same address as the Font given to
// Register. Keep it first.
struct Font {
  FONTOBJ fo{};
  // FreeType reads from these bytes for as long as the face exists, so they must neither move nor
  // be freed before FT_Done_Face.
  std::vector<uint8_t> file;
  FT_Face face = nullptr;
  LONG em = 0;
  LONG emWidth = 0;            // em in x: em unless the font was made wider or narrower
  double angle = 0;            // radians, counter-clockwise as seen on the page
  std::vector<uint8_t> ifi;
  // Empty until FONTOBJ_pfdg is first called, then kept.
  std::vector<uint8_t> glyphset;
  // Strings and drivers hold pointers into these entries. A map keeps its nodes in place as others
  // are added; a container that moves its elements would leave those pointers dangling.
  std::map<HGLYPH, Glyph> glyphs;
  XFORMOBJ *xo = nullptr;
  // A device font: the driver's metrics and glyph set, no file, no bits.
  bool device = false;
  // Borrowed, like devGs: HostEngDeleteFont does not free them, so they must outlive the font.
  IFIMETRICS *devIfi = nullptr;
  FD_GLYPHSET *devGs = nullptr;
};

// FinishStr stores pointers to text and pos in so, so neither may change afterwards. next is the
// index of the first position STROBJ_bEnum has not yet handed out.
struct Str {
  STROBJ so{};
  Font *font = nullptr;
  std::u16string text;
  std::vector<GLYPHPOS> pos;
  size_t next = 0;
};

namespace {

// One lock for the library, all faces and the glyph caches that LoadGlyph fills. It is not
// recursive: code holding it must not call LoadGlyph or another function that takes it.
std::mutex &FtLock() {
  static std::mutex m;
  return m;
}

// Initialised once, on first use. A failure is remembered as null, and each later NewFont then
// ends with ERROR_BAD_FORMAT.
FT_Library Ft() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l)) l = nullptr;
    return l;
  }();
  return lib;
}

// 64 MiB, tested before the bytes are copied or read. It also keeps the size well within the ULONG
// in which callers receive it.
constexpr size_t kMaxFontFile = size_t(64) << 20;

// Appends the name as zero-terminated UTF-16 and stores its byte offset from the start of the
// block, not a pointer, because the block may move as it grows. Each byte becomes one unit, so
// "Arial" takes 12 bytes with its terminator; a null name gives the terminator alone.
void PutName(std::vector<uint8_t> &blk, PTRDIFF *field, const char *ascii) {
  std::u16string s;
  for (const char *p = ascii ? ascii : ""; *p; ++p) s += char16_t(uint8_t(*p));
  s += u'\0';
  size_t at = blk.size();
  blk.resize(at + s.size() * 2);
  memcpy(blk.data() + at, s.data(), s.size() * 2);
  *field = PTRDIFF(at);
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
FWORD Fw(long v) { return FWORD(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Runs with FtLock held by NewFont. The header is built in a local and copied to the front of the
// block last, since appending names can move the block while their offsets are still being
// collected.
void BuildIfi(Font *f) {
  FT_Face face = f->face;
  IFIMETRICS m{};
  std::vector<uint8_t> blk(sizeof(IFIMETRICS), 0);
  const char *fam = face->family_name ? face->family_name : "";
  const char *sty = face->style_name ? face->style_name : "";
  // Family "Arial" with style "Bold" gives "Arial Bold"; a style that is empty or "Regular" adds
  // nothing.
  std::string full = std::string(fam) + (strcmp(sty, "Regular") && *sty ? std::string(" ") + sty : "");
  PutName(blk, &m.dpwszFamilyName, fam);
  PutName(blk, &m.dpwszStyleName, sty);
  PutName(blk, &m.dpwszFaceName, full.c_str());
  PutName(blk, &m.dpwszUniqueName, full.c_str());
  while (blk.size() % 8) blk.push_back(0);
  // Taken after the padding, so the size covers the names and is a multiple of 8.
  m.cjThis = ULONG(blk.size());
  m.jWinCharSet = 0;
  m.jWinPitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 1 : 2;
  bool bold = face->style_flags & FT_STYLE_FLAG_BOLD, italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
  m.usWinWeight = bold ? 700 : 400;
  m.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES |
             FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED | (FT_IS_FIXED_WIDTH(face) ? FM_INFO_CONSTANT_WIDTH : 0);
  m.fsSelection = USHORT((italic ? FM_SEL_ITALIC : 0) | (bold ? FM_SEL_BOLD : 0) | (!italic && !bold ? FM_SEL_REGULAR : 0));
  m.fwdUnitsPerEm = Fw(face->units_per_EM);
  m.fwdLowestPPEm = 8;
  m.fwdWinAscender = Fw(face->ascender);
  // FreeType's descender is negative below the baseline, while this field is a positive distance:
  // -434 becomes 434. The Mac and typographic fields keep the sign.
  m.fwdWinDescender = Fw(-face->descender);
  m.fwdMacAscender = Fw(face->ascender);
  m.fwdMacDescender = Fw(face->descender);
  // FreeType's height is ascender minus descender plus gap, solved here for the gap: 2355 - 1854 +
  // (-434) = 67.
  m.fwdMacLineGap = Fw(face->height - face->ascender + face->descender);
  m.fwdTypoAscender = m.fwdMacAscender;
  m.fwdTypoDescender = m.fwdMacDescender;
  m.fwdTypoLineGap = m.fwdMacLineGap;
  m.fwdMaxCharInc = Fw(face->max_advance_width);
  // Null when the font has no OS/2 table; the widths and heights below are then estimated from the
  // face's ascender and largest advance.
  TT_OS2 *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  m.fwdAveCharWidth = os2 ? os2->xAvgCharWidth : Fw(face->max_advance_width / 2);
  m.fwdCapHeight = os2 ? os2->sCapHeight : Fw(face->ascender);
  m.fwdXHeight = os2 ? os2->sxHeight : Fw(face->ascender / 2);
  if (os2) m.fsType = os2->fsType;
  m.fwdUnderscoreSize = Fw(face->underline_thickness);
  m.fwdUnderscorePosition = Fw(face->underline_position);
  m.fwdStrikeoutSize = m.fwdUnderscoreSize;
  m.fwdStrikeoutPosition = Fw(face->ascender / 3);
  m.chFirstChar = 0x20;
  m.chLastChar = 0xFF;
  m.chDefaultChar = '?';
  m.chBreakChar = ' ';
  m.wcFirstChar = 0x20;
  m.wcLastChar = 0xFFFF;
  m.wcDefaultChar = u'?';
  m.wcBreakChar = u' ';
  m.ptlBaseline = POINTL{1, 0};
  m.ptlAspect = POINTL{1, 1};
  m.ptlCaret = POINTL{0, 1};
  // In font units with y upwards, so top holds the larger number.
  m.rclFontBox = RECTL{LONG(face->bbox.xMin), LONG(face->bbox.yMax), LONG(face->bbox.xMax), LONG(face->bbox.yMin)};
  memcpy(blk.data(), &m, sizeof m);
  f->ifi = std::move(blk);
}

Font *FontFromObj(FONTOBJ *pfo) { return As<Font>(pfo, Kind::Font); }

// Shared by file and device fonts. Callers increment before use, so the first font gets 1 and 0 is
// not given out until the counter wraps.
std::atomic<ULONG> &FontUniq() {
  static std::atomic<ULONG> uniq{0};
  return uniq;
}

// A glyph is drawn in a box a few ems wide at most; a font file from outside
// can give one an outline far beyond it, whose bitmap would take seconds and
// gigabytes to make. Such a glyph is treated as missing.
static bool GlyphFitsItsFont(FT_Face face) {
  // Judges whatever glyph the face's slot holds, so it must follow a successful FT_Load_Glyph
  // under the same lock.
  const FT_GlyphSlot s = face->glyph;
  const int64_t em = std::max<int64_t>(std::max(face->size->metrics.x_ppem, face->size->metrics.y_ppem), 1);
  // At 100 pixels an em the limit is 1056 pixels a side; the constant leaves room for small sizes.
  const int64_t limit = 8 * em + 256;
  if (s->format == FT_GLYPH_FORMAT_BITMAP) return s->bitmap.width <= limit && s->bitmap.rows <= limit;
  if (s->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_BBox box;
  // The control box encloses all points, including those off the curve, so it is never smaller
  // than the ink and is cheap to get. Its units are 1/64 pixel, hence the division below.
  FT_Outline_Get_CBox(&s->outline, &box);
  return (int64_t(box.xMax) - box.xMin) / 64 <= limit && (int64_t(box.yMax) - box.yMin) / 64 <= limit;
}

// Returns the cached glyph, making what is still missing; null when it cannot. The bits are made
// even when only the outline is wanted, because gdPath takes its metrics from gd. The pointer
// stays good until the font is deleted: only entries that never got bits are erased.
Glyph *LoadGlyph(Font *f, HGLYPH hg, bool wantPath) {
  std::lock_guard<std::mutex> g(FtLock());
  // This creates an entry for a new handle, so the failures before the bits exist must erase it
  // again.
  Glyph &gl = f->glyphs[hg];
  if (!gl.bits.empty() && (!wantPath || gl.path)) return &gl;
  if (hg >= FT_UInt(f->face->num_glyphs)) {
    f->glyphs.erase(hg);
    return nullptr;
  }
  if (gl.bits.empty()) {
    // The size test stands between loading and rendering: loading yields only an outline, while
    // rendering allocates the bitmap. Reordering these conditions would defeat the limit.
    if (FT_Load_Glyph(f->face, hg, FT_LOAD_TARGET_MONO) || !GlyphFitsItsFont(f->face) ||
        (f->face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(f->face->glyph, FT_RENDER_MODE_MONO)) ||
        f->face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
      f->glyphs.erase(hg);
      return nullptr;
    }
    FT_GlyphSlot s = f->face->glyph;
    const FT_Bitmap &bm = s->bitmap;
    LONG cx = LONG(bm.width), cy = LONG(bm.rows);
    bool blank = cx == 0 || cy == 0;
    // A glyph without ink is one blank pixel, so every glyph has bits.
    if (blank) cx = cy = 1;
    // Rows are packed to whole bytes, so 10 pixels take 2. EngTextOut computes the same stride
    // from sizlBitmap; the two must agree.
    size_t stride = size_t(cx + 7) / 8;
    gl.bits.assign(offsetof(GLYPHBITS, aj) + stride * size_t(cy) + 1, 0);
    GLYPHBITS *gb = reinterpret_cast<GLYPHBITS *>(gl.bits.data());
    // bitmap_top counts upwards from the baseline to the top row; device y runs down, so a top 20
    // pixels above the baseline is stored as -20.
    gb->ptlOrigin = POINTL{blank ? 0 : s->bitmap_left, blank ? 0 : -s->bitmap_top};
    gb->sizlBitmap = SIZEL{cx, cy};
    if (!blank && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (LONG y = 0; y < cy; ++y) {
        // FreeType's rows may be wider than ours, so they are copied one by one. With a negative
        // pitch the bottom row comes first in memory: of 10 rows, the top one starts 9 row lengths
        // in.
        const uint8_t *row = bm.buffer + (bm.pitch >= 0 ? ptrdiff_t(y) * bm.pitch : ptrdiff_t(cy - 1 - y) * -bm.pitch);
        memcpy(gb->aj + size_t(y) * stride, row, stride);
      }
    }
    GLYPHDATA &gd = gl.gd;
    gd.hg = hg;
    gd.gdf.pgb = gb;
    // FreeType turns the advance with the font's rotation; the increment
    // along the baseline is its length, which the string turns once.
    gd.fxD = FIX(std::lround(std::hypot(double(s->advance.x), double(s->advance.y)) / 4));  // 26.6 to 28.4
    // These four come from the slot's metrics, which FreeType leaves unrotated, also converted
    // from 1/64 to 1/16 pixel.
    gd.fxA = FIX(s->metrics.horiBearingX / 4);
    gd.fxAB = FIX((s->metrics.horiBearingX + s->metrics.width) / 4);
    gd.fxInkTop = FIX(s->metrics.horiBearingY / 4);
    gd.fxInkBottom = FIX((s->metrics.horiBearingY - s->metrics.height) / 4);
    // Relative to the glyph's origin and taken from the bitmap, so for a rotated font it is the
    // box of the turned glyph. HostEngCreateString adds the pen position to it.
    gd.rclInk = RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + cx, gb->ptlOrigin.y + cy};
    // Shifting by 26 takes 6 fraction bits to 32: one pixel, 64, becomes 2 to the 32nd. Unlike
    // fxD, this vector keeps the rotation.
    gd.ptqD.x.QuadPart = int64_t(s->advance.x) << 26;  // 32.32
    gd.ptqD.y.QuadPart = -(int64_t(s->advance.y) << 26);
    gl.bitsDef.pgb = gb;
  }
  if (wantPath && !gl.path) {
    // This load replaces the slot's contents, so it must come after the bits have been copied out.
    // A glyph without an outline fails here but keeps its bits for later calls.
    if (FT_Load_Glyph(f->face, hg, FT_LOAD_NO_BITMAP) || f->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return nullptr;
    PATHOBJ *ppo = EngCreatePath();
    if (!ppo) return nullptr;
    // State for the callbacks, which are plain functions and cannot capture. cur is the last point
    // in FreeType's own units, needed as the start of a quadratic curve; open tells whether a
    // figure has begun.
    struct Ctx {
      PATHOBJ *ppo;
      FT_Vector cur;
      bool open;
    } ctx{ppo, {0, 0}, false};
    auto fx = [](const FT_Vector *v) { return POINTFIX{FIX(v->x / 4), FIX(-v->y / 4)}; };
    FT_Outline_Funcs fns{};
    fns.move_to = [](const FT_Vector *to, void *u) -> int {
      Ctx *c = static_cast<Ctx *>(u);
      // FreeType's contours are closed by definition and it reports no end, so the next move
      // closes the previous one.
      if (c->open) PATHOBJ_bCloseFigure(c->ppo);
      PATHOBJ_bMoveTo(c->ppo, POINTFIX{FIX(to->x / 4), FIX(-to->y / 4)});
      c->cur = *to;
      c->open = true;
      return 0;
    };
    fns.line_to = [](const FT_Vector *to, void *u) -> int {
      Ctx *c = static_cast<Ctx *>(u);
      // From 1/64 to 1/16 pixel, with y turned downwards, as in the other callbacks.
      POINTFIX p{FIX(to->x / 4), FIX(-to->y / 4)};
      PATHOBJ_bPolyLineTo(c->ppo, &p, 1);
      c->cur = *to;
      return 0;
    };
    fns.conic_to = [](const FT_Vector *ctl, const FT_Vector *to, void *u) -> int {
      Ctx *c = static_cast<Ctx *>(u);
      // A quadratic curve as the cubic of the same shape.
      double x0 = c->cur.x, y0 = c->cur.y;
      // Each cubic control point lies two thirds of the way from an end to the quadratic one: with
      // ends 0 and 600 and control 300, they are 200 and 400.
      double c1x = x0 + 2.0 / 3 * (ctl->x - x0), c1y = y0 + 2.0 / 3 * (ctl->y - y0);
      double c2x = to->x + 2.0 / 3 * (ctl->x - to->x), c2y = to->y + 2.0 / 3 * (ctl->y - to->y);
      POINTFIX p[3] = {{FIX(c1x / 4), FIX(-c1y / 4)}, {FIX(c2x / 4), FIX(-c2y / 4)}, {FIX(to->x / 4), FIX(-to->y / 4)}};
      PATHOBJ_bPolyBezierTo(c->ppo, p, 3);
      c->cur = *to;
      return 0;
    };
    fns.cubic_to = [](const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *u) -> int {
      Ctx *c = static_cast<Ctx *>(u);
      POINTFIX p[3] = {{FIX(c1->x / 4), FIX(-c1->y / 4)}, {FIX(c2->x / 4), FIX(-c2->y / 4)}, {FIX(to->x / 4), FIX(-to->y / 4)}};
      PATHOBJ_bPolyBezierTo(c->ppo, p, 3);
      c->cur = *to;
      return 0;
    };
    (void)fx;
    FT_Outline_Decompose(&f->face->glyph->outline, &fns, &ctx);
    // No move follows the last contour, so it is closed here. A glyph without contours leaves an
    // empty path.
    if (ctx.open) PATHOBJ_bCloseFigure(ppo);
    gl.path = ppo;
    // Copied after gd is complete. Only the copy's gdf is redirected, so bits already handed out
    // stay as they were.
    gl.gdPath = gl.gd;
    gl.gdPath.gdf.ppo = ppo;
  }
  return &gl;
}

// A new font of emHeight pixels, when the caller's arguments are good.
Font *AllocFont(bool argumentsGood, LONG emHeight) {
  // The caller passes its own checks as one flag, so a bad argument of either font kind ends in
  // the same error.
  if (!argumentsGood || emHeight <= 0 || emHeight > 10000) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Font *f = new (std::nothrow) Font;
  if (!f) SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
  return f;
}

// Takes the file's bytes over, opens the first face, sets size and rotation, and registers the
// finished font. Null with the last error set on failure.
Font *NewFont(std::vector<uint8_t> &&bytes, LONG emHeight, LONG emWidth, LONG escapement, FLONG flSim) {
  // Width 0 asks for the font's natural proportions.
  if (emWidth == 0) emWidth = emHeight;
  Font *f = AllocFont(!bytes.empty() && emWidth > 0 && emWidth <= 10000, emHeight);
  if (!f) return nullptr;
  f->file = std::move(bytes);
  {
    // Held until the metrics are built; what follows only reads plain fields of the face.
    std::lock_guard<std::mutex> g(FtLock());
    FT_Library lib = Ft();
    if (!lib || FT_New_Memory_Face(lib, f->file.data(), FT_Long(f->file.size()), 0, &f->face) ||
        !FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0 || FT_Set_Pixel_Sizes(f->face, FT_UInt(emWidth), FT_UInt(emHeight))) {
      // The chain can fail before or after a face exists. The face goes first because it still
      // reads from f->file.
      if (f->face) FT_Done_Face(f->face);
      delete f;
      SetLastErr(ERROR_BAD_FORMAT);
      return nullptr;
    }
    f->em = emHeight;
    f->emWidth = emWidth;
    // Escapement is in tenths of a degree, so 900 gives a quarter turn. Whole turns reduce to 0
    // and leave the face without a transform.
    f->angle = (escapement % 3600) * M_PI / 1800.0;
    if (escapement % 3600) {
      // A rotation in 16.16 fixed point, in FreeType's space with y upwards. FreeType applies it
      // on every later load, so bits and outlines both arrive already turned.
      FT_Matrix mx;
      mx.xx = FT_Fixed(std::cos(f->angle) * 65536);
      mx.xy = FT_Fixed(-std::sin(f->angle) * 65536);
      mx.yx = FT_Fixed(std::sin(f->angle) * 65536);
      mx.yy = FT_Fixed(std::cos(f->angle) * 65536);
      FT_Set_Transform(f->face, &mx, nullptr);
    }
    BuildIfi(f);
  }
  // Pixels per design unit: 100 pixels over 2048 units is about 0.049.
  const double s = double(emHeight) / f->face->units_per_EM, sx = double(emWidth) / f->face->units_per_EM;
  const double c = std::cos(f->angle), sn = std::sin(f->angle);
  // The signs suit y pointing down: at 90 degrees the first pair is (0, -sx), so the baseline
  // climbs the page, as the pen does in HostEngCreateString.
  double m[6] = {sx * c, -sx * sn, s * sn, s * c, 0, 0};
  f->xo = NewXform(m);
  f->fo.iUniq = ++FontUniq();
  f->fo.iFace = 1;
  f->fo.cxMax = ULONG(std::ceil(std::max(0, int(f->face->max_advance_width)) * sx));
  f->fo.flFontType = FO_TYPE_TRUETYPE | (flSim & (FO_SIM_BOLD | FO_SIM_ITALIC));
  f->fo.iTTUniq = f->fo.iUniq;
  // The font's own address, which EngMapFontFile turns back into the font.
  f->fo.iFile = reinterpret_cast<ULONG_PTR>(f);
  f->fo.sizLogResPpi = SIZE{600, 600};
  // Last, so that a lookup can find only a complete font.
  Register(f, Kind::Font);
  return f;
}

}  // namespace
}  // namespace eng

using eng::Font;
using eng::Str;

// The bytes are copied, so the caller may free its buffer as soon as this returns.
FONTOBJ *HostEngCreateFontFromMemory(const void *pv, SIZE_T cb, LONG emHeight, LONG escapement, FLONG flSim) {
  if (!pv || cb == 0 || cb > eng::kMaxFontFile) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<const uint8_t *>(pv), static_cast<const uint8_t *>(pv) + cb);
  Font *f = eng::NewFont(std::move(bytes), emHeight, 0, escapement, flSim);
  return f ? &f->fo : nullptr;
}

FONTOBJ *HostEngCreateFont(const char *unixFontFile, LONG emHeight, LONG escapement, FLONG flSim) {
  return HostEngCreateWideFont(unixFontFile, emHeight, 0, escapement, flSim);
}

FONTOBJ *HostEngCreateWideFont(const char *unixFontFile, LONG emHeight, LONG emWidth, LONG escapement, FLONG flSim) {
  int fd = unixFontFile ? open(unixFontFile, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    eng::SetLastErr(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Read whole, in one piece of the file's size: the face is made from
  // memory, so the file may change or go while the font lives.
  struct stat st;
  DWORD err = 0;
  std::vector<uint8_t> bytes;
  // Only for a regular file is st_size the length of the contents, on which the limit and the
  // single allocation below rely.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = ERROR_FILE_NOT_FOUND;
  } else if (uintmax_t(st.st_size) > eng::kMaxFontFile) {
    err = ERROR_FILE_INVALID;
  } else {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    // A read may return less than asked, so it repeats until the buffer is full, retrying when a
    // signal interrupts; end of file or another error stops it.
    while (got < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    bytes.resize(got);  // cut short while it was read: FreeType refuses what is missing
  }
  close(fd);
  // The error is kept until here so that the descriptor is closed on every path.
  if (err) {
    eng::SetLastErr(err);
    return nullptr;
  }
  Font *f = eng::NewFont(std::move(bytes), emHeight, emWidth, escapement, flSim);
  return f ? &f->fo : nullptr;
}

// Frees the font with its glyphs, paths and transform; strings made from it point to its glyph
// data, so they must not be drawn afterwards. An unknown handle is ignored.
void HostEngDeleteFont(FONTOBJ *pfo) {
  Font *f = eng::FontFromObj(pfo);
  if (!f) return;
  // First, so that the handle stops resolving before anything behind it is freed.
  eng::Unregister(f);
  for (auto &g : f->glyphs)
    if (g.second.path) EngDeletePath(g.second.path);
  eng::DeleteXform(f->xo);
  // Null for a device font. Otherwise the face must go before delete frees the file bytes under
  // it.
  if (f->face) {
    std::lock_guard<std::mutex> g(eng::FtLock());
    FT_Done_Face(f->face);
  }
  delete f;
}

// Serves one glyph a call and returns 1, or 0 on failure. The GLYPHDATA belongs to the font and
// must not be freed by the caller.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ *pfo, ULONG iMode, ULONG cGlyph, HGLYPH *phg, PVOID *ppvGlyph) {
  Font *f = eng::FontFromObj(pfo);
  if (!f || !phg || !ppvGlyph || cGlyph != 1 || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *ppvGlyph = nullptr;
  if (f->device) {
    // The printer draws a device font's glyphs; the engine has none.
    eng::SetLastErr(ERROR_NOT_SUPPORTED);
    return 0;
  }
  eng::Glyph *g = eng::LoadGlyph(f, *phg, iMode == FO_PATHOBJ);
  if (!g) return 0;
  *ppvGlyph = iMode == FO_PATHOBJ ? &g->gdPath : &g->gd;
  return 1;
}

XFORMOBJ *FONTOBJ_pxoGetXform(FONTOBJ *pfo) {
  Font *f = eng::FontFromObj(pfo);
  return f ? f->xo : nullptr;
}

// The block belongs to the font; its names are found by adding the stored offsets to its address.
IFIMETRICS *FONTOBJ_pifi(FONTOBJ *pfo) {
  Font *f = eng::FontFromObj(pfo);
  if (f && f->device) return f->devIfi;
  return f ? reinterpret_cast<IFIMETRICS *>(f->ifi.data()) : nullptr;
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ *pfo, ULONG *pcjFile) {
  Font *f = eng::FontFromObj(pfo);
  // A device font has no file, so it is answered like an unknown one: null and size 0.
  if (f && f->device) f = nullptr;
  if (pcjFile) *pcjFile = f ? ULONG(f->file.size()) : 0;
  return f ? f->file.data() : nullptr;
}

// With phg null it only counts, so a caller can size the array first and call again.
ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ *pfo, HGLYPH *phg) {
  Font *f = eng::FontFromObj(pfo);
  if (!f) return 0;
  if (f->device) {
    ULONG n = 0;
    // The handles of all runs are laid end to end. A run without a handle array uses its character
    // codes: with wcLow 0x41, the third glyph is 0x43.
    for (ULONG r = 0; r < f->devGs->cRuns; ++r)
      for (ULONG i = 0; i < f->devGs->awcrun[r].cGlyphs; ++i, ++n)
        if (phg) phg[n] = f->devGs->awcrun[r].phg ? f->devGs->awcrun[r].phg[i] : HGLYPH(f->devGs->awcrun[r].wcLow + i);
    return n;
  }
  ULONG n = ULONG(f->face->num_glyphs);
  if (phg)
    for (ULONG i = 0; i < n; ++i) phg[i] = i;
  return n;
}

namespace {

// One block: the header with its runs, then the handle arrays.
FD_GLYPHSET *BuildGlyphSet(const std::vector<std::pair<WCHAR, HGLYPH>> &map, std::vector<uint8_t> *own) {
  // The map must be sorted by character without repeats. Codes 0x20, 0x21, 0x41 make two runs:
  // start 0 length 2, and start 2 length 1.
  std::vector<std::pair<size_t, size_t>> runs;  // start index, length
  for (size_t i = 0; i < map.size(); ++i) {
    // A run also ends at 0xFFFF glyphs, the most its USHORT count can hold.
    if (!runs.empty() && map[i].first == map[i - 1].first + 1 && runs.back().second < 0xFFFF)
      ++runs.back().second;
    else
      runs.push_back({i, 1});
  }
  // Room for one run is kept even when there are none, so the block is never shorter than the
  // structure.
  size_t head = offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * (runs.empty() ? 1 : runs.size());
  // Rounded up to 8 so that the handles behind it are aligned: 44 becomes 48.
  head = (head + 7) & ~size_t(7);
  size_t total = head + sizeof(HGLYPH) * map.size();
  uint8_t *p;
  // With own the block lives in that vector; without it, it comes from EngAllocMem and passes to
  // the caller.
  if (own) {
    own->assign(total, 0);
    p = own->data();
  } else {
    p = static_cast<uint8_t *>(EngAllocMem(FL_ZERO_MEMORY, ULONG(total), 0x73676E45u /* "Engs" */));
    if (!p) return nullptr;
  }
  FD_GLYPHSET *gs = reinterpret_cast<FD_GLYPHSET *>(p);
  gs->cjThis = ULONG(total);
  gs->flAccel = 0;
  gs->cGlyphsSupported = ULONG(map.size());
  gs->cRuns = ULONG(runs.size());
  HGLYPH *h = reinterpret_cast<HGLYPH *>(p + head);
  for (size_t r = 0; r < runs.size(); ++r) {
    gs->awcrun[r].wcLow = map[runs[r].first].first;
    gs->awcrun[r].cGlyphs = USHORT(runs[r].second);
    // An address inside the same block, so the block must not be moved or copied elsewhere byte
    // for byte.
    gs->awcrun[r].phg = h + runs[r].first;
  }
  for (size_t i = 0; i < map.size(); ++i) h[i] = map[i].second;
  return gs;
}

}  // namespace

FD_GLYPHSET *FONTOBJ_pfdg(FONTOBJ *pfo) {
  Font *f = eng::FontFromObj(pfo);
  if (!f) return nullptr;
  if (f->device) return f->devGs;
  // The built block always contains at least its header, so even a face without characters is
  // walked only once.
  if (f->glyphset.empty()) {
    std::vector<std::pair<WCHAR, HGLYPH>> map;
    {
      std::lock_guard<std::mutex> g(eng::FtLock());
      FT_UInt gi;
      FT_ULong c = FT_Get_First_Char(f->face, &gi);
      // Glyph 0 marks the end of the walk. Codes arrive in rising order, as BuildGlyphSet needs,
      // so the first one beyond 16 bits ends it too.
      while (gi != 0 && c <= 0xFFFF) {
        map.push_back({WCHAR(c), HGLYPH(gi)});
        c = FT_Get_Next_Char(f->face, c, &gi);
      }
    }
    BuildGlyphSet(map, &f->glyphset);
  }
  return reinterpret_cast<FD_GLYPHSET *>(f->glyphset.data());
}

FD_GLYPHSET *EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
  // Only single-byte codes 0 to 255 are covered; the sum is made in 64 bits so that large
  // arguments cannot overflow it.
  if (nFirstChar < 0 || cChars <= 0 || nFirstChar + int64_t(cChars) > 256) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UINT cp = nCodePage ? UINT(nCodePage) : GetACP();
  std::vector<std::pair<WCHAR, HGLYPH>> map;
  for (INT i = 0; i < cChars; ++i) {
    char b = char(nFirstChar + i);
    WCHAR w = 0;
    // A byte the code page cannot convert by itself keeps its own value as the character.
    if (MultiByteToWideChar(cp, 0, &b, 1, &w, 1) != 1) w = WCHAR(uint8_t(b));
    // The handle is the offset from nFirstChar, not the code: starting at 32, code 65 gets handle
    // 33.
    map.push_back({w, HGLYPH(i)});
  }
  // Pairs sort by character, then handle, so among equal characters the lowest handle stands
  // first.
  std::sort(map.begin(), map.end());
  // Two codes of one character: the first keeps it.
  map.erase(std::unique(map.begin(), map.end(), [](auto &a, auto &b) { return a.first == b.first; }), map.end());
  return BuildGlyphSet(map, nullptr);
}

// Hands out the font's own buffer, good until the font is deleted; that is why the unmap calls
// have nothing to release.
BOOL EngMapFontFile(ULONG_PTR iFile, PULONG *ppjBuf, ULONG *pcjBuf) {
  Font *f = eng::As<Font>(reinterpret_cast<void *>(iFile), eng::Kind::Font);
  if (!f || f->device || !ppjBuf || !pcjBuf) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ppjBuf = reinterpret_cast<PULONG>(f->file.data());
  *pcjBuf = ULONG(f->file.size());
  return TRUE;
}

void EngUnmapFontFile(ULONG_PTR iFile) { (void)iFile; }

BOOL EngMapFontFileFD(ULONG_PTR iFile, PULONG *ppjBuf, ULONG *pcjBuf) { return EngMapFontFile(iFile, ppjBuf, pcjBuf); }

void EngUnmapFontFileFD(ULONG_PTR iFile) { (void)iFile; }

// ---- strings -----------------------------------------------------------------

namespace eng {
namespace {

// Copies the text. A null text is allowed only with cch 0, which both callers ensure. The string
// cannot be looked up until FinishStr registers it.
Str *NewStr(Font *f, LPCWSTR text, ULONG cch) {
  Str *s = new (std::nothrow) Str;
  if (!s) {
    SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->font = f;
  s->text.assign(text ? text : u"", cch);
  return s;
}

// Call it once all positions are in, since it stores the address of the array. Without positions
// pgp stays null, and the reader must enumerate the string instead.
STROBJ *FinishStr(Str *s, RECTL bk, bool horizontal, bool positions) {
  s->so.cGlyphs = ULONG(s->pos.size());
  s->so.flAccel = SO_FLAG_DEFAULT_PLACEMENT | (horizontal ? SO_HORIZONTAL : 0);
  s->so.ulCharInc = 0;
  s->so.rclBkGround = bk;
  s->so.pgp = positions ? s->pos.data() : nullptr;
  s->so.pwszOrg = s->text.data();
  Register(s, Kind::Str);
  return &s->so;
}

}  // namespace
}  // namespace eng

STROBJ *HostEngCreateString(FONTOBJ *pfo, LPCWSTR text, ULONG cch, LONG x, LONG y, BOOL bPositions) {
  Font *f = eng::FontFromObj(pfo);
  if (!f || (!text && cch) || cch > 65535) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Str *s = eng::NewStr(f, text, cch);
  if (!s) return nullptr;
  // The pen is the unrounded distance along the baseline and each position is rounded from it, so
  // errors do not add up: advances of 10.375 place glyphs at 0, 10 and 21, not 20.
  double penX = 0;
  double c = std::cos(f->angle), sn = std::sin(f->angle);
  // The bounds start as the origin, so an empty string gets an empty rectangle at (x, y).
  LONG top = y, bottom = y, left = x, right = x;
  for (ULONG i = 0; i < cch; ++i) {
    FT_UInt gi;
    {
      // Released before LoadGlyph, which takes the same lock.
      std::lock_guard<std::mutex> g(eng::FtLock());
      gi = FT_Get_Char_Index(f->face, FT_ULong(s->text[i]));
    }
    GLYPHPOS gp{};
    gp.hg = gi;
    gp.ptl = POINTL{x + LONG(std::lround(penX * c)), y - LONG(std::lround(penX * sn))};
    eng::Glyph *g = eng::LoadGlyph(f, gi, false);
    // A glyph that cannot be loaded keeps its place in the string, with no data and no advance.
    if (g) {
      gp.pgdf = &g->bitsDef;
      // fxD is in 1/16 pixel: 166 is 10.375 pixels.
      penX += g->gd.fxD / 16.0;
      const RECTL &ink = g->gd.rclInk;
      left = std::min(left, gp.ptl.x + ink.left);
      top = std::min(top, gp.ptl.y + ink.top);
      right = std::max(right, gp.ptl.x + ink.right);
      bottom = std::max(bottom, gp.ptl.y + ink.bottom);
    }
    s->pos.push_back(gp);
  }
  return eng::FinishStr(s, RECTL{left, top, right, bottom}, f->angle == 0, bPositions);
}

namespace eng {

// face stays null and no file is held, so code that needs either must test device first.
FONTOBJ *NewDeviceFont(ULONG iFace, IFIMETRICS *ifi, FD_GLYPHSET *gs, LONG emHeight) {
  Font *f = AllocFont(ifi && gs, emHeight);
  if (!f) return nullptr;
  f->device = true;
  f->devIfi = ifi;
  f->devGs = gs;
  f->em = emHeight;
  // 1000 units an em are assumed when the driver gives none: 50 pixels then scale by 0.05.
  double s = double(emHeight) / (ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000);
  double m[6] = {s, 0, 0, s, 0, 0};
  f->xo = NewXform(m);
  f->fo.iUniq = ++FontUniq();
  f->fo.iFace = iFace;
  f->fo.cxMax = ULONG(std::ceil(std::max(0, int(ifi->fwdMaxCharInc)) * s));
  f->fo.flFontType = FO_TYPE_DEVICE;
  f->fo.sizLogResPpi = SIZE{600, 600};
  Register(f, Kind::Font);
  return &f->fo;
}

// A string of glyph handles placed by the given advances (pixels), on a
// horizontal baseline from (x, y); the driver draws the glyphs.
STROBJ *NewPlacedString(FONTOBJ *pfo, LPCWSTR text, ULONG cch, const HGLYPH *hg, const double *adv, LONG x, LONG y) {
  // The glyphs get no pgdf, since the engine has no bits for a device font; the handles must be
  // ones the driver knows.
  Font *f = FontFromObj(pfo);
  if (!f || !text || !hg || !adv || cch == 0 || cch > 65535) {
    SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Str *s = NewStr(f, text, cch);
  if (!s) return nullptr;
  double pen = 0;
  for (ULONG i = 0; i < cch; ++i) {
    GLYPHPOS gp{};
    gp.hg = hg[i];
    gp.ptl = POINTL{x + LONG(std::lround(pen)), y};
    pen += adv[i];
    s->pos.push_back(gp);
  }
  // The background takes four fifths of the em above the baseline and the rest below: for 100
  // pixels, y - 80 to y + 20.
  LONG asc = LONG(std::lround(f->em * 0.8));
  return FinishStr(s, RECTL{x, y - asc, x + LONG(std::lround(pen)), y + (f->em - asc)}, true, false);
}

}  // namespace eng

void HostEngDeleteString(STROBJ *pstro) {
  Str *s = eng::As<Str>(pstro, eng::Kind::Str);
  if (!s) return;
  eng::Unregister(s);
  delete s;
}

// Rewinds to the first glyph; without it a second enumeration would go on where the last one
// stopped.
void STROBJ_vEnumStart(STROBJ *pstro) {
  if (Str *s = eng::As<Str>(pstro, eng::Kind::Str)) s->next = 0;
}

// TRUE means more glyphs follow, so the last batch comes with FALSE and must still be used: 40
// glyphs without pgp arrive as 16, 16 and 8, the last with FALSE. A further call gives a count of
// 0.
BOOL STROBJ_bEnum(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos) {
  if (pc) *pc = 0;
  if (ppgpos) *ppgpos = nullptr;
  Str *s = eng::As<Str>(pstro, eng::Kind::Str);
  if (!s || !pc || !ppgpos) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A string that carries its positions is one batch; others are handed
  // out in batches, as the engine does for long text.
  const size_t kBatch = s->so.pgp ? s->pos.size() : 16;
  size_t n = std::min(kBatch, s->pos.size() - s->next);
  *pc = ULONG(n);
  *ppgpos = n ? s->pos.data() + s->next : nullptr;
  s->next += n;
  return s->next < s->pos.size();
}

DWORD STROBJ_dwGetCodePage(STROBJ *pstro) {
  if (!eng::As<Str>(pstro, eng::Kind::Str)) return 0;
  return GetACP();
}
