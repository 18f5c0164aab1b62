// Text output: font choice, character attributes, font naming, glyph
// placement, the text colour and the rectangles of a text call.
#include "render/text.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "render/brush.h"
#include "render/clip.h"
#include "render/devfont.h"
#include "render/fontsel.h"
#include "render/image.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/path.h"
#include "render/rops.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xltags.h"
#include "orvu/strobj.h"
#include "win/winerror.h"

namespace {

// Both degree conversions and the inverse functions use this same value, so its rounding cancels
// out: foArcsin(1) still converts to 90 degrees.
constexpr double kPi = 3.141592;
constexpr DdmID kSetTTOption = 0x0011;
constexpr DdmID kSetTTHandling = 0x0124;
constexpr DdmID kSetTTAsBitmap = 0x0537;
constexpr LONG kTTOptionSubstitute = 3;
constexpr BYTE kCharsetSymbol = 2;
constexpr BYTE kCharsetShiftJis = 0x80;
constexpr FLOAT kSimItalicShear = 0.3162f;
constexpr FLOAT kSimBoldValue = 0.015f;
// Longest face part of a font name in bytes, without the terminator; it limits both the conversion
// in xltext_FaceAnsi and the name built in xltext_NameDownload.
constexpr size_t kFaceBytes = 104;

FLOATOBJ fo(double v) {
  FLOATOBJ f;
  f.v = v;
  return f;
}

XlOutput *out(PDEV *p) { return &p->out; }

// A setting of -1 counts as not preferred, the same as 0.
bool bitmapPreferred(PDEV *p) {
  LONG v = DDMS_GetWord(p, kSetTTAsBitmap);
  return v != -1 && v != 0;
}

// First choice only: xltext_CreateFontGS can still turn an outline download into a bitmap one.
BYTE downloadKind(PDEV *p, FONTOBJ *pfo) {
  return (pfo->flFontType & FO_TYPE_TRUETYPE) && !bitmapPreferred(p) ? FONTKIND_TRUETYPE : FONTKIND_BITMAP;
}

// Windows marks the vertical variant of a face by a leading @.
bool vertical(LPCWSTR face) { return face && face[0] == u'@'; }

// Every device-font index passes through here before use; null means there are no tables or the
// index is out of range.
const DevFontInfo *entryOf(PDEV *p, LONG index) {
  DevFontTables *t = dfont_Tables(p);
  if (!t || index < 0 || DWORD(index) >= t->entries || !t->info) return nullptr;
  return &t->info[index];
}

}  // namespace

// ---- real numbers ------------------------------------------------------------------

FLOATOBJ foAbs(FLOATOBJ x) { return fo(x.v < 0 ? -x.v : x.v); }

FLOATOBJ foPow(FLOATOBJ x, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= x.v;
  return fo(r);
}

// Kept in double because foSin needs up to 19!, about 1.2e17, while 13! already exceeds 32 bits.
FLOATOBJ foFact(int n) {
  double r = 1;
  for (int i = 2; i <= n; ++i) r *= i;
  return fo(r);
}

// Sums ten Taylor terms, up to x^19/19!. An angle above pi is folded once by sin(x) = -sin(x -
// pi), so arguments are expected between 0 and 2 pi: 270 degrees becomes 90, sums to 1 and is
// negated to -1.
FLOATOBJ foSin(FLOATOBJ x) {
  bool neg = false;
  if (x.v > kPi) {
    x.v -= kPi;
    neg = true;
  }
  double s = 0;
  for (int k = 0; k <= 9; ++k) {
    double term = foPow(x, 2 * k + 1).v / foFact(2 * k + 1).v;
    s += (k & 1) ? -term : term;
  }
  return fo(neg ? -s : s);
}

// The reflection cos(x) = cos(2 pi - x) keeps the shifted argument within 3/2 pi, which the single
// fold in foSin can handle. 300 degrees becomes 60, then the sine of 150, 0.5.
FLOATOBJ foCos(FLOATOBJ x) {
  if (x.v > kPi) x.v = 2 * kPi - x.v;
  return foSin(fo(x.v + kPi / 2));
}

// Newton's iteration from a start not below the root, so the values fall until rounding stops
// them, and that ends the loop. For 4 it runs 4, 2.5, 2.05 and on towards 2. Zero and negative
// input give 0.
FLOATOBJ foSqrt(FLOATOBJ x) {
  if (x.v <= 0) return fo(0);
  double r = x.v > 1 ? x.v : 1;
  for (int guard = 0; guard < 2000; ++guard) {
    double next = (x.v / r + r) / 2;
    if (!(next < r)) break;
    r = next;
  }
  return fo(r);
}

// Evaluates the continued fraction t/(1 + t²/(3 + 4t²/(5 + ...))) from its innermost term
// outwards. It converges quickly only for small t, so beyond 1 or -1 the reciprocal is used and
// the result is taken from plus or minus pi/2.
FLOATOBJ foArctan(FLOATOBJ x) {
  double t = (x.v > 1 || x.v < -1) ? 1 / x.v : x.v;
  double f = 0;
  for (int n = 10; n >= 1; --n) f = double(n) * n * t * t / (2 * n + 1 + f);
  double a = t / (1 + f);
  if (x.v > 1) return fo(kPi / 2 - a);
  if (x.v < -1) return fo(-kPi / 2 - a);
  return fo(a);
}

// Uses arctan(x / sqrt(1 - x²)); 1 and -1 are answered first because the divisor would be 0 there.
FLOATOBJ foArcsin(FLOATOBJ x) {
  if (x.v == 1) return fo(kPi / 2);
  if (x.v == -1) return fo(-kPi / 2);
  FLOATOBJ s = foSqrt(fo(1 - x.v * x.v));
  if (s.v == 0) return fo(0);
  return foArctan(fo(x.v / s.v));
}

LONG RadToDeg(FLOATOBJ r) {
  FLOATOBJ d = fo(r.v * 180 / kPi);
  return FLOATOBJ_GetLong(&d);
}

FLOATOBJ DegToRad(LONG d) { return fo(kPi / 180 * d); }

// Length of the vector (x, y). A vector along an axis returns its exact component, so upright and
// quarter-turned text gets no rounding from the square root.
FLOATOBJ GetOblique(FLOATOBJ x, FLOATOBJ y) {
  if (x.v == 0) return foAbs(y);
  if (y.v == 0) return foAbs(x);
  double s = x.v * x.v + y.v * y.v;
  if (s == 1) return fo(1);
  return foSqrt(fo(s));
}

// Angle in whole degrees from 0 to 359, with y counted upwards. The arcsine covers only -90 to 90,
// so the sign of x picks the half plane: (-1, -1) gives -45 and then 180 + 45 = 225, while (1, -1)
// gives 315. The zero vector counts as 0.
LONG GetAngle(FLOATOBJ x, FLOATOBJ y) {
  if (y.v == 0) return x.v < 0 ? 180 : 0;
  if (x.v == 0) return y.v > 0 ? 90 : 270;
  FLOATOBJ r = GetOblique(x, y);
  LONG a = RadToDeg(foArcsin(fo(y.v / r.v)));
  if (x.v / r.v < 0) return 180 - a;
  if (a < 0) return a + 360;
  return a;
}

// ---- character attributes ------------------------------------------------------------

void xltext_CalcCharMatrix(const FLOATOBJ_XFORM *m, CharState *cs) {
  // Splits the matrix into rotation, scales and shear: the first row gives the angle and the x
  // scale, the second row the height and slant relative to it. The y parts are negated because
  // GetAngle counts y upwards.
  FLOATOBJ r1 = GetOblique(m->eM11, m->eM12), r2 = GetOblique(m->eM21, m->eM22);
  LONG a1 = GetAngle(m->eM11, fo(-m->eM12.v)), a2 = GetAngle(m->eM21, fo(-m->eM22.v));
  cs->angle = WORD(((a1 % 360) + 360) % 360);
  cs->scaleX = FLOAT(r1.v);
  cs->shearY = 0;
  // Angle between the two rows. The identity matrix has a1 = 0 and a2 = 270, so d = 90 and scaleY
  // = 1; with eM22 = -1, a2 becomes 90 and d = 270, a mirrored font with scaleY = -1.
  LONG d = ((a1 - a2) % 360 + 360) % 360;
  if (d == 90) {
    cs->shearX = 0;
    cs->scaleY = FLOAT(r2.v);
  } else if (d == 270) {
    cs->shearX = 0;
    cs->scaleY = FLOAT(-r2.v);
  } else if (d == 0 || d == 180) {
    // Parallel rows span no height. The scaleY of 0 also tells xltext_CreateFontGS not to divide
    // by it.
    cs->shearX = 0;
    cs->scaleY = 0;
  } else {
    // Rows (1, 0) and (1, 1) give a2 = 315, d = 45 and r2 = 1.414, hence a shear of about -1 and a
    // height of about 1.
    FLOATOBJ th = DegToRad(d);
    cs->shearX = r1.v != 0 ? FLOAT(-(r2.v * foCos(th).v) / r1.v) : 0;
    cs->scaleY = FLOAT(r2.v * foSin(th).v);
  }
}

// The offset must lie behind the fixed part, be even and leave room for one unit. The result
// points into ifi, so it is valid no longer than that record; null means no usable name.
LPCWSTR xltext_FaceName(const IFIMETRICS *ifi) {
  if (!ifi || ifi->dpwszFaceName < LONG(sizeof(IFIMETRICS)) || ULONG(ifi->dpwszFaceName) + 2 > ifi->cjThis ||
      (ifi->dpwszFaceName & 1))
    return nullptr;
  auto *face = reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE *>(ifi) + ifi->dpwszFaceName);
  // The name must end inside the record.
  size_t units = (ifi->cjThis - ULONG(ifi->dpwszFaceName)) / 2;
  for (size_t i = 0; i < units; ++i)
    if (!face[i]) return face;
  return nullptr;
}

// Converts one character at a time, so that a cut never splits a double-byte character: with 103
// bytes written, a two-byte character would exceed kFaceBytes and ends the loop. What the code
// page cannot express becomes a question mark, and a null face gives an empty string.
void xltext_FaceAnsi(LPCWSTR face, char *dst, size_t size) {
  if (!size) return;
  dst[0] = 0;
  if (!face) return;
  UINT cp = MyGetACP();
  size_t n = 0;
  for (; *face; ++face) {
    char buf[8];
    WCHAR c = *face;
    // The length argument is in bytes, so 2 is one UTF-16 unit.
    INT got = EngWideCharToMultiByte(cp, &c, 2, buf, sizeof buf);
    if (got <= 0) {
      buf[0] = '?';
      got = 1;
    }
    if (n + size_t(got) > kFaceBytes || n + size_t(got) + 1 > size) break;
    memcpy(dst + n, buf, size_t(got));
    n += size_t(got);
  }
  dst[n] = 0;
}

// Builds the name a download is known by: the face, then a suffix that keeps different downloads
// apart. Outlines scale freely, so theirs holds just style and font id, such as :OL:B:1F for bold
// with id 0x1F. Bitmaps hold one rendering, so size, angle and x scale go in as well, the floats
// as bit patterns to keep close values distinct.
void xltext_NameDownload(BYTE kind, const char *face, USHORT fsSelection, FLONG flFontType, ULONG_PTR ttUniq,
                         CharState *cs) {
  char suffix[80];
  DWORD uniq = DWORD(ttUniq);
  if (kind == FONTKIND_TRUETYPE) {
    snprintf(suffix, sizeof suffix, ":OL%s%s:%X", (fsSelection & FM_SEL_BOLD) ? ":B" : "",
             (fsSelection & FM_SEL_ITALIC) ? ":I" : "", uniq);
    cs->symbolSet = XL_TT_SYMBOLSET;
  } else {
    snprintf(suffix, sizeof suffix, ":%08X:%04X:%08X:BM%s%s:%X", xl_realBits(cs->size), unsigned(cs->angle),
             xl_realBits(cs->scaleX), (flFontType & FO_SIM_BOLD) ? ":B" : "",
             (flFontType & FO_SIM_ITALIC) ? ":I" : "", uniq);
    cs->symbolSet = XL_BM_SYMBOLSET;
  }
  // The name must fit the download cache with its suffixes: the face gives way.
  size_t room = DLFONT_NAME_SIZE - 1 - strlen(suffix);
  size_t faceLen = strnlen(face ? face : "", kFaceBytes);
  if (faceLen > room) {
    faceLen = room;
    // Do not leave half a double-byte character behind.
    UINT cp = MyGetACP();
    if (IsDBCSCodePage(cp)) {
      size_t i = 0;
      // Walks from the start because a trail byte can have the value of a lead byte. With room for
      // 5 bytes and three double-byte characters, i reaches 2 and 4, the next step would pass 5,
      // and 4 bytes are kept.
      while (i < faceLen) {
        size_t step = MyIsDBCSLeadByteEx(cp, BYTE(face[i])) ? 2 : 1;
        if (i + step > faceLen) break;
        i += step;
      }
      faceLen = i;
    }
  }
  memcpy(cs->fontName, face ? face : "", faceLen);
  strcpy(cs->fontName + faceLen, suffix);
  // The glyph bitmaps already contain rotation and x scale; leaving them in the state would apply
  // both twice. This must follow the suffix, which still needs the real values.
  if (kind == FONTKIND_BITMAP) {
    cs->angle = 0;
    cs->scaleX = 1;
  }
}

int xltext_SetXLFontName(PDEV *p, FONTOBJ *pfo, BYTE kind, LONG devIndex, const IFIMETRICS *ifi, CharState *cs) {
  if (kind == FONTKIND_DEVICE) {
    const DevFontInfo *e = entryOf(p, devIndex);
    if (!e) return -1;
    // The copy below leaves the terminator out, so the cleared buffer supplies it.
    memset(cs->fontName, 0, sizeof cs->fontName);
    memcpy(cs->fontName, e->xlName, strnlen(e->xlName, DFONT_XLNAME));
    cs->symbolSet = e->symbolSet;
    return 0;
  }
  char face[kFaceBytes + 1];
  xltext_FaceAnsi(xltext_FaceName(ifi), face, sizeof face);
  xltext_NameDownload(kind, face, ifi->fsSelection, pfo->flFontType, pfo->iTTUniq, cs);
  return 0;
}

// ---- font choice ---------------------------------------------------------------------

int xltext_SubstituteIFace(PDEV *p, FONTOBJ *pfo, LONG *devIndex) {
  *devIndex = TEXT_NO_DEVFONT;
  DevFontTables *t = dfont_Tables(p);
  // Returning 0 with no device font means there is nothing to substitute and the caller downloads
  // the font; -1 makes the text call fail.
  if (!t || t->entries == 0 || !t->info || !(pfo->flFontType & FO_TYPE_TRUETYPE)) return 0;
  LONG option = DDMS_GetWord(p, kSetTTOption), handling = DDMS_GetWord(p, kSetTTHandling);
  if (option != kTTOptionSubstitute) return -1;
  // A handling that does not go with device fonts (an application changed
  // dmTTOption behind the driver) is read as the settings' merge reads it:
  // the user's table only. Refusing would drop the document's text.
  if (handling != 0) handling = 2;
  LPCWSTR face = xltext_FaceName(FONTOBJ_pifi(pfo));
  if (!face) return -1;
  DWORD index = 0;
  // The user's substitution table goes first; the automatic choice below is tried only when it has
  // no entry and the handling is 0.
  WORD r = common_selectSubstFont(&p->ttSubst, pfo, face, p->printer, &p->model, t->entries, t->info, &index);
  if (r == FONTSEL_NONE && handling == 0)
    r = common_selectDevFont(&p->ttSubst, pfo, face, p->printer, &p->model, t->entries, t->info, &index);
  if (r == FONTSEL_FOUND) {
    if (!entryOf(p, LONG(index))) return -1;
    *devIndex = LONG(index);
    return 0;
  }
  return r == FONTSEL_NONE ? 0 : -1;
}

int xltext_SelectFont(PDEV *p, FONTOBJ *pfo, STROBJ *pstro, BYTE *kind, LONG *devIndex, BOOL *glyphIndex) {
  *kind = FONTKIND_TRUETYPE;
  *devIndex = TEXT_NO_DEVFONT;
  *glyphIndex = FALSE;
  // Such a string carries glyph indices of this very font instead of characters, which a device
  // font could not interpret, so it is downloaded whatever the substitution setting says.
  if (pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) {
    *glyphIndex = TRUE;
    *kind = downloadKind(p, pfo);
    return 0;
  }
  if (pfo->flFontType & FO_TYPE_DEVICE) {
    DevFontTables *t = dfont_Tables(p);
    // Device faces are numbered from 1 to registered; the face number is then translated to an
    // entry index, which counts from 0.
    if (!t || pfo->iFace < 1 || pfo->iFace > t->registered) return -1;
    LONG e = dfont_EntryOfFace(p, pfo->iFace);
    if (!entryOf(p, e)) return -1;
    *devIndex = e;
    *kind = FONTKIND_DEVICE;
    return 0;
  }
  if (DDMS_GetWord(p, kSetTTOption) == kTTOptionSubstitute) {
    if (xltext_SubstituteIFace(p, pfo, devIndex) != 0) return -1;
    if (*devIndex != TEXT_NO_DEVFONT) {
      *kind = FONTKIND_DEVICE;
      return 0;
    }
  }
  *kind = downloadKind(p, pfo);
  return 0;
}

// Adapts the codes in place to the device font's character set, then checks that a substituted
// font really has each character. If one is missing, the kind changes to a download for the whole
// run; the altered codes do no harm then, as xltext_DrawGlyphs replaces them with glyph handles.
int xltext_ChangeUnicode(PDEV *p, FONTOBJ *pfo, DWORD count, BYTE *kind, WORD *codes, LONG devIndex) {
  const DevFontInfo *e = entryOf(p, devIndex);
  DevFontTables *t = dfont_Tables(p);
  if (!e || !t) return -1;
  for (DWORD i = 0; i < count; ++i) {
    if (e->charSet == kCharsetShiftJis) {
      // In the Shift-JIS set the no-break space has to become a plain space, and the yen sign sits
      // at the backslash position 0x5C.
      if (codes[i] == 0x00A0) codes[i] = 0x0020;
      else if (codes[i] == 0x00A5) codes[i] = 0x005C;
    } else if (e->charSet == kCharsetSymbol && codes[i] >= 0xF000 && codes[i] <= 0xF0FF) {
      // The addition wraps in 16 bits and strips the private-use prefix: 0xF041 + 0x1000 is
      // 0x10041, stored as 0x0041.
      codes[i] = WORD(codes[i] + 0x1000);
    }
  }
  // The application chose the device font itself, so there is no original to fall back to.
  // Likewise, where no metrics can be loaded below, the substitution stands unchecked.
  if (pfo->flFontType & FO_TYPE_DEVICE) return 0;
  if (!t->records || DWORD(devIndex) >= t->recordCount) return 0;
  BYTE *xfm = nullptr;
  DWORD size = 0;
  char name[DFONT_XLNAME];
  memcpy(name, e->xlName, DFONT_XLNAME);
  WORD sym = e->symbolSet;
  if (!GetXFM(p, &xfm, &size, t->records[devIndex], name, &sym)) return 0;
  NTFM *m = pntfmConvertXfmToNtm(p, xfm, size);
  if (!m) {
    XFMFree(xfm);
    return 0;
  }
  UINT cp = MyGetACP();
  for (DWORD i = 0; i < count; ++i) {
    char mb[8];
    WCHAR c = codes[i];
    INT n = EngWideCharToMultiByte(cp, &c, 2, mb, sizeof mb);
    // A question mark that was not one in the text is the code page's default character, so it
    // counts as lost too.
    bool lost = n <= 0 || n > 2 || (n == 1 && mb[0] == '?' && c != u'?');
    LONG w = -1;
    if (!lost) {
      WORD code = n == 1 ? BYTE(mb[0]) : WORD(BYTE(mb[0]) << 8 | BYTE(mb[1]));
      w = xfm_getCharWidth(&m->reader, code);
    }
    // A width of 0 or -1 is taken as a character the font lacks; one such character settles it for
    // the run.
    if (lost || w == 0 || w == -1) {
      *kind = downloadKind(p, pfo);
      break;
    }
  }
  NtfmFree(p, m);
  XFMFree(xfm);
  return 0;
}

// Derives the character state from the font's transform, settles the final kind and names the
// font. The kind may only change from outline to bitmap here, and that must happen before the name
// is made, since name, symbol set and the remaining attributes depend on it.
int xltext_CreateFontGS(PDEV *p, FONTOBJ *pfo, STROBJ *, BYTE *kind, LONG devIndex, CharState *cs, TtTableInfo *ti,
                        BOOL *symbol, DWORD count, const WORD *codes) {
  *symbol = FALSE;
  IFIMETRICS *ifi = FONTOBJ_pifi(pfo);
  XFORMOBJ *xo = FONTOBJ_pxoGetXform(pfo);
  FLOATOBJ_XFORM m;
  if (!ifi || !xo || XFORMOBJ_iGetFloatObjXform(xo, &m) == 0xFFFFFFFFu) return -1;
  xltext_CalcCharMatrix(&m, cs);
  // Moves the height from the scale into the font size. With 2048 units per em, scaleX 0.03 and
  // scaleY 0.05, the size is 102.4, scaleX becomes 0.6 and scaleY 1; a mirrored font keeps its
  // sign as -1.
  double size = ifi->fwdUnitsPerEm;
  if (cs->scaleY != 0) {
    double ay = cs->scaleY < 0 ? -cs->scaleY : cs->scaleY;
    size *= ay;
    cs->scaleX = FLOAT(cs->scaleX / ay);
    cs->scaleY = FLOAT(cs->scaleY / ay);
  }
  cs->size = FLOAT(size);
  LPCWSTR face = xltext_FaceName(ifi);
  if (*kind == FONTKIND_TRUETYPE) {
    ULONG fileSize = 0;
    const BYTE *file = static_cast<const BYTE *>(FONTOBJ_pvTrueTypeFontFile(pfo, &fileSize));
    // Vertical faces and files whose tables cannot be read go down as bitmaps.
    if (vertical(face) || xltext_CreateTableInfo(file, fileSize, face, ti) != 0) {
      *kind = FONTKIND_BITMAP;
    } else {
      BOOL map4 = FALSE, sym = FALSE;
      if (xltext_CheckCmapSubtable4(ti, &map4, &sym) != 0) return -1;
      *symbol = sym || ifi->jWinCharSet == kCharsetSymbol;
      // A symbol font stays an outline only if it has the format 4 map and all codes of the run
      // fit in one byte.
      if (*symbol) {
        bool wide = false;
        for (DWORD i = 0; i < count; ++i) wide |= codes[i] > 0xFF;
        if (!map4 || wide) *kind = FONTKIND_BITMAP;
      }
    }
  }
  if (xltext_SetXLFontName(p, pfo, *kind, devIndex, ifi, cs) != 0) return -1;
  cs->writingMode = cs->subMode = vertical(face) ? 1 : 0;
  cs->shearY = 0;
  // Simulated bold and slant are part of a bitmap font's glyph images, so the printer must not add
  // them again; an outline gets them here, the slant on top of any shear from the matrix.
  if (*kind == FONTKIND_BITMAP) {
    cs->shearX = 0;
    cs->bold = 0;
  } else {
    if (pfo->flFontType & FO_SIM_ITALIC) cs->shearX += kSimItalicShear;
    cs->bold = (pfo->flFontType & FO_SIM_BOLD) ? kSimBoldValue : 0;
  }
  return 0;
}

// ---- writing a run -------------------------------------------------------------------

void xltext_Spacing(const STROBJ *pstro, DWORD n, const GLYPHPOS *pgp, SHORT *dx, SHORT *dy, BOOL *useX,
                    BOOL *useY) {
  *useX = *useY = FALSE;
  // Fills each array with the distance from a glyph to its successor, so the last entry stays 0,
  // and reports which arrays the run needs.
  if (n == 0) return;
  memset(dx, 0, n * sizeof(SHORT));
  memset(dy, 0, n * sizeof(SHORT));
  if (n == 1) {
    *useX = TRUE;
    return;
  }
  // A fixed pitch comes from the string object and the positions are not consulted: three glyphs
  // with an increment of 50 give 50, 50, 0, negated for reversed text.
  if (pstro->ulCharInc) {
    LONG inc = LONG(pstro->ulCharInc);
    if (pstro->flAccel & SO_REVERSED) inc = -inc;
    bool horizontal = (pstro->flAccel & SO_HORIZONTAL) != 0;
    SHORT *a = horizontal ? dx : dy;
    for (DWORD i = 0; i + 1 < n; ++i) a[i] = SHORT(inc);
    (horizontal ? *useX : *useY) = TRUE;
    return;
  }
  // An axis is used only if some glyph leaves the first one's coordinate. Positions 100, 150, 230
  // on one line give dx 50, 80, 0 and no dy.
  for (DWORD i = 1; i < n; ++i) {
    if (pgp[i].ptl.x != pgp[0].ptl.x) *useX = TRUE;
    if (pgp[i].ptl.y != pgp[0].ptl.y) *useY = TRUE;
  }
  for (DWORD i = 0; i + 1 < n; ++i) {
    dx[i] = SHORT(pgp[i + 1].ptl.x - pgp[i].ptl.x);
    dy[i] = SHORT(pgp[i + 1].ptl.y - pgp[i].ptl.y);
  }
}

int xltext_WriteRun(XlOutput *o, const CharState *cs, DWORD n, const GLYPHPOS *pgp, const STROBJ *pstro,
                    const WORD *codes) {
  if (n == 0 || n > XL_ARRAY_MAX || !pgp || !codes) return -1;
  std::vector<SHORT> dx(n), dy(n);
  BOOL useX, useY;
  xltext_Spacing(pstro, n, pgp, dx.data(), dy.data(), &useX, &useY);
  BYTE sub = cs->subMode;
  const BYTE *name = reinterpret_cast<const BYTE *>(cs->fontName);
  DWORD nameLength = DWORD(strnlen(cs->fontName, XL_FONTNAME_SIZE - 1));
  // The text operator comes last because the others set the state it prints with; the first
  // failing writer ends the chain.
  if (xl_SetCharBoldValue(o, cs->bold) || xl_SetCharShear(o, cs->shearX, cs->shearY) ||
      xl_SetCharScale(o, cs->scaleX, cs->scaleY) || xl_SetCharSubMode(o, &sub, 1) ||
      xl_SetCharAttributes(o, cs->writingMode) || xl_SetFont(o, name, nameLength, cs->size, cs->symbolSet) ||
      xl_setcursor(o, pgp[0].ptl.x, pgp[0].ptl.y) || xl_SetCharAngle(o, cs->angle) ||
      xl_Text(o, codes, n, useX ? dx.data() : nullptr, useY ? dy.data() : nullptr))
    return -1;
  return 0;
}

int xltext_Show(PDEV *p, STROBJ *pstro, DWORD count, const GLYPHPOS *pgp, const WORD *codes, const CharState *cs) {
  return xltext_WriteRun(out(p), cs, count, pgp, pstro, codes);
}

int xltext_SetStringColor(PDEV *p, BRUSHOBJ *pbo, int target, MIX mix, BOOL secondPass) {
  xl_setrop(out(p), MixToRop4(mix));
  // The value 0xFFFFFFFF means the brush has no solid colour, and black stands in. The lowest byte
  // is red, so 0x00FF8040 becomes 40, 80, FF in hexadecimal.
  DWORD solid = pbo->iSolidColor == 0xFFFFFFFF ? 0 : pbo->iSolidColor;
  BYTE color[3] = {BYTE(solid), BYTE(solid >> 8), BYTE(solid >> 16)};
  xl_setpainttxmode(out(p), xl::eOpaque);
  xl_setsourcetxmode(out(p), xl::eOpaque);
  if (jobCtrl_isStampDrawMode(p) && jobCtrl_isStampTransparency(p))
    XlSetTransparentStampPattern(p, target, color, secondPass);
  else
    XlSetSolidColor(p, color, target, 1);
  xl_setfillmode(out(p), xl::eEvenOdd);
  return 1;
}

// Takes one run from colour to text operator. It returns 1 for success and 0 for failure, the
// reverse of the helpers it calls, which return 0 for success. The characters serve to choose the
// font; a downloaded font is then addressed by glyph handle instead.
int xltext_DrawGlyphs(PDEV *p, BRUSHOBJ *pbo, DWORD count, GLYPHPOS *pgp, FONTOBJ *pfo, STROBJ *pstro,
                      const WCHAR *text, MIX mix, BOOL secondPass) {
  if (count == 0) return 1;
  if (!pstro->pwszOrg || !text || !pgp || count > XL_ARRAY_MAX) return 0;
  xltext_SetStringColor(p, pbo, GFX_BRUSH, mix, secondPass);
  std::vector<WORD> codes(text, text + count);
  BYTE kind;
  LONG dev;
  BOOL glyphIndex;
  if (xltext_SelectFont(p, pfo, pstro, &kind, &dev, &glyphIndex) != 0) return 0;
  // This can turn the device font into a download, which is why the kind is tested again further
  // down.
  if (kind == FONTKIND_DEVICE && xltext_ChangeUnicode(p, pfo, count, &kind, codes.data(), dev) != 0) return 0;
  CharState cs{};
  TtTableInfo ti{};
  BOOL symbol = FALSE;
  if (xltext_CreateFontGS(p, pfo, pstro, &kind, dev, &cs, &ti, &symbol, count, codes.data()) != 0) return 0;
  if (kind != FONTKIND_DEVICE) {
    for (DWORD i = 0; i < count; ++i) codes[i] = WORD(pgp[i].hg);
    if (kind == FONTKIND_TRUETYPE && symbol && !glyphIndex &&
        xltext_ConvertSymbolGlyph(&ti, FONTOBJ_pifi(pfo), text, count, codes.data()) != 0)
      return 0;
    DlContext c;
    if (!ttdl_Context(p, &c)) return 0;
    // The run points at the name inside cs, so cs must stay alive and unchanged until the
    // characters are sent.
    DlRun run{kind, cs.fontName, cs.symbolSet, cs.size, pfo->flFontType};
    const TtTableInfo *tip = kind == FONTKIND_TRUETYPE ? &ti : nullptr;
    // The font header goes before its characters, which are added to the font it defines, and both
    // go before the text that uses them.
    if (xltext_SendFontHeader(&c, &run, count, codes.data(), tip) != 0) return 0;
    if (xltext_SendChar(&c, &run, pfo, count, pgp, codes.data(), tip) != 0) return 0;
  }
  return xltext_Show(p, pstro, count, pgp, codes.data(), &cs) == 0 ? 1 : 0;
}

// ---- the text call -------------------------------------------------------------------

namespace {

void drawRect(PDEV *p, const RECTL &r) {
  RECTL d;
  VRD_WinRect2DevRectLONG(&d, r.left, r.top, r.right, r.bottom, 0);
  xl_rectangle(out(p), d.left, d.top, d.right, d.bottom);
}

// With no pen the rectangles are only filled, without an outline that would widen them.
void rectState(PDEV *p) {
  xl_setcolorspace_simple(out(p), 0, xl::eRGB);
  xl_setpensource_null(out(p));
  xl_setfillmode(out(p), xl::eEvenOdd);
}

// The list of extra rectangles ends with one whose four coordinates are all 0; a rectangle of no
// area elsewhere does not end it.
bool empty(const RECTL &r) { return !r.left && !r.top && !r.right && !r.bottom; }

// Every run of the string, both passes of a transparent stamp.
bool drawRuns(PDEV *p, STROBJ *pstro, FONTOBJ *pfo, BRUSHOBJ *fore, MIX mix) {
  // A transparent stamp draws each run twice with different patterns, and both passes finish
  // before the next run starts.
  bool twoPass = jobCtrl_isStampDrawMode(p) && jobCtrl_isStampTransparency(p);
  // The text goes along with the runs; a run past its end is refused.
  return strobj_ForEachRun(pstro, true, [&](ULONG n, GLYPHPOS *gp, ULONG before) {
    const WCHAR *text = pstro->pwszOrg ? pstro->pwszOrg + before : nullptr;
    if (!xltext_DrawGlyphs(p, fore, n, gp, pfo, pstro, text, mix, FALSE)) return false;
    return !twoPass || xltext_DrawGlyphs(p, fore, n, gp, pfo, pstro, text, mix, TRUE);
  });
}

}  // namespace

// Draws in the order GDI expects: the opaque background, the glyphs over it, then the extra
// rectangles. Pending image data is sent and the job control consulted before anything of this
// call is written.
BOOL DDI_DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                    BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  PDEV *p = pso ? pdev_FromSurface(pso) : nullptr;
  if (!p || !pstro || !pfo || !pboFore) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (p->flags & PDEVF_OUTPUT_FAILED) return FALSE;
  SendMergeImage(p);
  // A call held back by the job control is reported as done, because FALSE would tell GDI that the
  // drawing failed.
  if (const int r = jobCtrl_informStartDDI(p); r != 0) return r == JOBCTRL_HELD_BACK ? TRUE : FALSE;
  if (!gfx_State(p)) return FALSE;
  // In stamp drawing the clip is set even without a clip object, while physical stamp mode leaves
  // it untouched.
  if (!jobCtrl_isPhysicalStampMode(p)) {
    if (pco || jobCtrl_isStampDrawMode(p))
      if (!bDoClipObj(p, pco, &pstro->rclBkGround)) return FALSE;
  }
  if (prclOpaque) {
    if (!SetObjectColor(p, GFX_BRUSH, pptlOrg, pboOpaque, MixToRop4(mix))) return FALSE;
    rectState(p);
    drawRect(p, *prclOpaque);
  }
  if (!drawRuns(p, pstro, pfo, pboFore, mix)) return FALSE;
  if (prclExtra) {
    // The colour has to be set again, since the runs have put their own into the state.
    if (!SetObjectColor(p, GFX_BRUSH, pptlOrg, pboFore, MixToRop4(mix))) return FALSE;
    rectState(p);
    for (const RECTL *r = prclExtra; !empty(*r); ++r) drawRect(p, *r);
  }
  return TRUE;
}

// ---- registration --------------------------------------------------------------------

namespace {

int cacheInit(PDEV *p) { return fcache_InitPage(p); }
int cacheDelete(PDEV *p) { return fcache_DeletePage(p); }
// The table wants a result, so the release reports success.
int cacheRelease(PDEV *p) {
  ttdl_Release(p);
  return 0;
}

// Registers at load through its constructor. The order among files does not matter: the table is
// constant-initialised, so it is ready before any such constructor runs.
struct Registrar {
  Registrar() { text_Register(); }
} registrar;

}  // namespace

// Entries left null are skipped on registration, so other layers keep theirs and a repeated call
// changes nothing else.
void text_Register(void) {
  RenderOps o{};
  o.fontCacheInit = cacheInit;
  o.fontCacheDelete = cacheDelete;
  o.fontCacheRelease = cacheRelease;
  render_RegisterOps(&o);
  RenderDdiOps d{};
  d.textOut = DDI_DrvTextOut;
  render_RegisterDdiOps(&d);
}
