// Device fonts: the XFM reader, the font-metrics record built over an XFM
// and the device's tables of device fonts.
#include "render/devfont.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "ddd.h"
#include "render/fontsel.h"
#include "core/km/kmplat.h"
#include "orvu/bytes.h"
#include "render/ddms.h"
#include "render/pdev.h"
#include "render/rops.h"

namespace {

// Reads XFM font files from the model data, builds a metrics record (NTFM) over them and keeps the
// device's font tables. Table reads go through XfmReader, whose valid flag drops on a read past
// the end and stays down until the reader is set up again, so builders can check it once at the
// end. readParts checks and measures a file, sizesOf turns that into the block size, and buildNtfm
// fills the block. EnablePDEVDeviceFonts runs this for the model's fonts and stores the tables in
// p->layers.fonts, from which the lookups and layer entries work.
constexpr BYTE kShiftJis = 0x80;

bool isDbcsCharset(BYTE cs) { return cs == 0x80 || cs == 0x81 || cs == 0x86 || cs == 0x88; }

// The bounded NUL-terminated text at offset: at most max bytes; false when
// it does not end inside the readable bytes.
bool xfmGetText(XfmReader *r, DWORD offset, char *out, size_t max) {
  out[0] = 0;
  // Added in 64 bits, so a large offset from the file cannot wrap round to a small one.
  uint64_t at = static_cast<uint64_t>(r->base) + offset;
  if (at >= r->size) {
    r->valid = FALSE;
    return false;
  }
  const char *s = reinterpret_cast<const char *>(r->xfm + at);
  size_t room = static_cast<size_t>(r->size - at);
  const void *nul = memchr(s, 0, room);
  if (!nul) {
    r->valid = FALSE;
    return false;
  }
  size_t n = std::min(static_cast<size_t>(static_cast<const char *>(nul) - s), max - 1);
  memcpy(out, s, n);
  out[n] = 0;
  return true;
}

// The code page an XFM's character set is written in; symbol and default
// count as ANSI.
UINT codePageOf(BYTE charSet) {
  DWORD info[2] = {};
  if (charSet == 1 || charSet == 2) charSet = 0;
  // info[1] receives the code page; a character set without a translation is read as 1252.
  return MyTranslateCharsetInfo(charSet, info, KM_TCI_SRCCHARSET) ? info[1] : 1252;
}

// ANSI text as UTF-16, at most max characters; the count converted.
DWORD toUnicode(const char *text, UINT cp, WCHAR *out, DWORD max) {
  DWORD bytes = static_cast<DWORD>(strlen(text));
  if (bytes == 0) return 0;
  WCHAR buf[256];
  INT got = EngMultiByteToWideChar(cp, buf, sizeof buf, const_cast<char *>(text), static_cast<INT>(std::min<DWORD>(bytes, 255)));
  DWORD n = got > 0 ? static_cast<DWORD>(got) / 2 : 0;
  if (got <= 0) {  // not convertible in that page: take the bytes as they are
    for (n = 0; n < bytes && n < 255; ++n) buf[n] = static_cast<BYTE>(text[n]);
  }
  // With out null this merely counts, which readParts uses to size the names. No terminator is
  // written.
  n = std::min(n, max);
  if (out) memcpy(out, buf, n * 2);
  return n;
}

WCHAR charOf(BYTE b, UINT cp) {
  char c = static_cast<char>(b);
  WCHAR w = 0;
  // The result stands if exactly one UTF-16 unit (2 bytes) came back; a lead byte or an unmapped
  // one yields the byte value itself.
  return EngMultiByteToWideChar(cp, &w, 2, &c, 1) == 2 ? w : b;
}

// The parts of an XFM a metrics record is built from.
struct XfmParts {
  XfmReader r;
  char face[256];
  char family[256];
  DWORD faceChars, familyChars;
  WORD kernCount;
  DWORD kernAt;
  BYTE charSet;
  UINT cp;
};

bool readParts(const BYTE *xfm, DWORD size, XfmParts *x) {
  memset(x, 0, sizeof *x);
  // This goes first: it refuses files shorter than XFM_MIN_SIZE, and the fixed offsets below are
  // then read from the file's start without a check of their own.
  if (!setVrdFontInfo(&x->r, xfm, size)) return false;
  x->charSet = xfm[25];
  x->cp = codePageOf(x->charSet);
  DWORD faceAt = le_Get32(xfm + 45);
  if (!xfmGetText(&x->r, faceAt, x->face, sizeof x->face)) return false;
  // The family follows the face at once, whatever the face's length.
  DWORD faceBytes = 0;
  {
    // The length is measured in the file and not with strlen, because xfmGetText may have cut the
    // face. The terminator is known to exist, as that call succeeded.
    uint64_t at = static_cast<uint64_t>(x->r.base) + faceAt;
    const void *nul = memchr(x->r.xfm + at, 0, static_cast<size_t>(x->r.size - at));
    faceBytes = static_cast<DWORD>(static_cast<const BYTE *>(nul) - (x->r.xfm + at));
  }
  if (!xfmGetText(&x->r, faceAt + faceBytes + 1, x->family, sizeof x->family)) return false;
  x->faceChars = toUnicode(x->face, x->cp, nullptr, DFONT_FACE_MAX);
  x->familyChars = toUnicode(x->family, x->cp, nullptr, DFONT_FACE_MAX);
  DWORD kern = le_Get32(xfm + 71);
  if (kern) {
    // A count word is followed by 4 bytes per pair; the whole run is checked here, before a block
    // is allocated for it.
    x->kernCount = xfmGetWord(&x->r, kern);
    x->kernAt = kern + 2;
    if (!xfmGetPtr(&x->r, x->kernAt, static_cast<DWORD>(x->kernCount) * 4)) return false;
  }
  DWORD etm = le_Get32(xfm + 59);
  if (etm && !xfmGetPtr(&x->r, etm, 52)) return false;
  // Also catches reads that returned 0 without a direct check, such as the kerning count or the
  // reader's extended tables.
  return x->r.valid != FALSE;
}

// Bytes for the text and its two-byte terminator, rounded up to a multiple of 4: 7 characters take
// 16, while 8 take 18 and are given 20.
DWORD nameBytes(DWORD chars) { return (2 * chars + 5) & ~3u; }

struct SizeParts {
  DWORD ifiPart, kernPart, total;
};

SizeParts sizesOf(const XfmParts &x, DWORD xfmSize) {
  SizeParts s{};
  s.ifiPart = static_cast<DWORD>(sizeof(IFIMETRICS)) + nameBytes(x.faceChars) + nameBytes(x.familyChars) +
              NTFM_FONTSIM_SIZE;
  // Room for one extra zero pair is there even without kerning, so 3 pairs take 24 bytes and none
  // take 6. buildNtfm must write just this much or the record is refused.
  s.kernPart = 6u * x.kernCount + 6;
  s.total = NTFM_IFI_OFFSET + s.ifiPart + s.kernPart + xfmSize;
  return s;
}

// The FONTSIM head and FONTDIFF records behind the names.
struct FontDiff {
  BYTE jReserved1, jReserved2, jReserved3;
  BYTE bWeight;
  USHORT usWinWeight;
  USHORT fsSelection;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  POINTL ptlCaret;
};
static_assert(sizeof(FontDiff) == 20, "FONTDIFF");
struct FontSim {
  PTRDIFF dpBold, dpItalic, dpBoldItalic;
};
static_assert(sizeof(FontSim) == 12, "FONTSIM");
static_assert(sizeof(IFIMETRICS) + sizeof(FontSim) + 3 * sizeof(FontDiff) == 256, "IFIMETRICS part without names");

struct Cp1252Range {
  WCHAR first, last;
};

Cp1252Range firstLastChar() {
  // Computed on first use and kept. The highest character is not that of byte 0xFF: in 1252 byte
  // 0x99 converts to U+2122. If nothing converts, 0 to 0xFF is assumed.
  static const Cp1252Range r = [] {
    Cp1252Range v{0xFFFF, 0};
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      WCHAR w = 0;
      if (EngMultiByteToWideChar(1252, &w, 2, &c, 1) != 2) continue;
      v.first = std::min(v.first, w);
      v.last = std::max(v.last, w);
    }
    if (v.first > v.last) v = {0, 0xFF};
    return v;
  }();
  return r;
}

void vReadCharWidths(NTFM *m, const BYTE *xfm, XfmReader *r) {
  BYTE first = xfm[35], last = xfm[36], dflt = xfm[37];
  WORD maxW = le_Get16(xfm + 33);
  DWORD table = le_Get32(xfm + 63);
  auto clamp = [](SHORT w) { return static_cast<WORD>(w < 0 ? 0 : w); };
  if (!table) {
    // Without a width table all 256 codes share one width: the maximum, or half of it for the
    // double-byte character sets.
    WORD w = isDbcsCharset(xfm[25]) ? static_cast<WORD>(maxW / 2) : maxW;
    for (WORD &e : m->widths) e = w;
    return;
  }
  // dflt counts from first, like the table itself: with first 32 and dflt 14 the width is that of
  // code 46. Codes outside first to last keep it, so it is filled in before the table is copied.
  WORD d = clamp(static_cast<SHORT>(xfmGetWord(r, table + 2u * dflt)));
  for (WORD &e : m->widths) e = d;
  for (int c = first; c <= last; ++c) m->widths[c] = clamp(static_cast<SHORT>(xfmGetWord(r, table + 2u * (c - first))));
}

void putName(BYTE *base, DWORD at, const char *text, UINT cp) {
  WCHAR buf[DFONT_FACE_MAX + 1] = {};
  DWORD n = toUnicode(text, cp, buf, DFONT_FACE_MAX);
  buf[n] = 0;
  memcpy(base + at, buf, (n + 1) * 2);
}

// Fills the IFIMETRICS part: the fixed struct, both names and the FONTSIM records one behind the
// other, as sizesOf laid out. m->etm and m->widths must be filled before, because heights, slant
// and the average width come from them.
void vPscriptFill_IFIMETRICS(NTFM *m, const BYTE *xfm, const XfmParts &x, DWORD ifiPart) {
  BYTE *base = reinterpret_cast<BYTE *>(m) + NTFM_IFI_OFFSET;
  memset(base, 0, ifiPart);
  auto *ifi = reinterpret_cast<IFIMETRICS *>(base);
  const WORD *etm = m->etm;
  BYTE cs = xfm[25];
  BYTE pf = xfm[30];
  bool fixed = (pf & 0x0F) == 0;
  DWORD faceAt = sizeof(IFIMETRICS);
  DWORD familyAt = faceAt + nameBytes(x.faceChars);
  DWORD simAt = familyAt + nameBytes(x.familyChars);
  putName(base, faceAt, x.face, x.cp);
  putName(base, familyAt, x.family, x.cp);
  ifi->cjThis = simAt + NTFM_FONTSIM_SIZE;
  ifi->dpwszFaceName = static_cast<PTRDIFF>(faceAt);
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(familyAt);
  // Style and unique name point at the family name's terminator and so read as empty strings.
  ifi->dpwszStyleName = ifi->dpwszUniqueName = static_cast<PTRDIFF>(familyAt + 2 * x.familyChars);
  ifi->dpFontSim = static_cast<PTRDIFF>(simAt);
  ifi->jWinCharSet = cs;
  ifi->jWinPitchAndFamily = static_cast<BYTE>((pf & 0xF0) | (fixed ? 1 : 2));
  WORD weight = le_Get16(xfm + 23);
  ifi->usWinWeight = weight == 0 || weight > 1000 ? 400 : weight;
  ULONG info = 0x82010;
  if (fixed) info = isDbcsCharset(cs) ? (info | 0x10400000) : (info | 0x401000);
  ifi->flInfo = info;
  ifi->fsSelection = static_cast<USHORT>((xfm[21] ? FM_SEL_UNDERSCORE : 0) | (xfm[22] ? FM_SEL_STRIKEOUT : 0));
  ifi->fsType = FM_TYPE_LICENSED;
  ifi->fwdUnitsPerEm = 1000;
  ifi->fwdLowestPPEm = static_cast<FWORD>(etm[4]);
  SHORT ascent = static_cast<SHORT>(le_Get16(xfm + 14));
  SHORT intLead = static_cast<SHORT>(le_Get16(xfm + 16));
  SHORT extLead = static_cast<SHORT>(le_Get16(xfm + 18));
  ifi->fwdWinAscender = ifi->fwdMacAscender = ifi->fwdTypoAscender = ascent;
  // Values are in units of a 1000-unit em: ascent 800 and internal leading 50 give a descender of
  // 250, and -250 for the Mac and Typo fields.
  ifi->fwdWinDescender = static_cast<FWORD>(1000 - ascent + intLead);
  ifi->fwdMacDescender = ifi->fwdTypoDescender = static_cast<FWORD>(-ifi->fwdWinDescender);
  ifi->fwdMacLineGap = ifi->fwdTypoLineGap = static_cast<FWORD>(std::max(0, extLead - intLead));
  BYTE first = xfm[35], last = xfm[36];
  LONG avg = static_cast<SHORT>(le_Get16(xfm + 31));
  // An average of 0 is replaced by the rounded mean of the widths: 500 and 501 give (1001 + 1) / 2
  // = 501. The range test avoids a division by zero.
  if (avg == 0 && last >= first) {
    LONG sum = 0;
    for (int c = first; c <= last; ++c) sum += m->widths[c];
    LONG n = last - first + 1;
    avg = (sum + n / 2) / n;
  }
  ifi->fwdAveCharWidth = static_cast<FWORD>(avg);
  ifi->fwdMaxCharInc = static_cast<FWORD>(std::max<LONG>(static_cast<SHORT>(le_Get16(xfm + 33)), avg));
  ifi->fwdCapHeight = static_cast<FWORD>(etm[7]);
  ifi->fwdXHeight = static_cast<FWORD>(etm[8]);
  ifi->fwdSubscriptYSize = static_cast<FWORD>(etm[15]);
  ifi->fwdSubscriptYOffset = static_cast<FWORD>(etm[13]);
  ifi->fwdSuperscriptYSize = static_cast<FWORD>(etm[14]);
  ifi->fwdSuperscriptYOffset = static_cast<FWORD>(etm[12]);
  ifi->fwdUnderscoreSize = static_cast<FWORD>(etm[17]);
  ifi->fwdUnderscorePosition = static_cast<FWORD>(static_cast<SHORT>(etm[17]) / -2);
  ifi->fwdStrikeoutSize = static_cast<FWORD>(etm[23]);
  SHORT lcAscent = static_cast<SHORT>(etm[9]);
  ifi->fwdStrikeoutPosition = static_cast<FWORD>(lcAscent > 880 ? lcAscent / 4 : lcAscent / 2);
  ifi->chFirstChar = first;
  ifi->chLastChar = last;
  if (cs == kShiftJis) {
    ifi->chDefaultChar = 0xA5;
    ifi->chBreakChar = 0x20;
    ifi->wcDefaultChar = 0xFF65;
    ifi->wcBreakChar = 0x20;
    ifi->wcFirstChar = 0;
    ifi->wcLastChar = 0xFFE5;
  } else {
    ifi->chDefaultChar = static_cast<BYTE>(first + xfm[37]);
    ifi->chBreakChar = static_cast<BYTE>(first + xfm[38]);
    ifi->wcDefaultChar = charOf(ifi->chDefaultChar, 1252);
    ifi->wcBreakChar = charOf(ifi->chBreakChar, 1252);
    Cp1252Range fl = firstLastChar();
    ifi->wcFirstChar = fl.first;
    ifi->wcLastChar = fl.last;
  }
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{le_Get16(xfm + 12), le_Get16(xfm + 10)};
  SHORT slant = static_cast<SHORT>(etm[11]);
  ifi->lItalicAngle = slant;
  ifi->ptlCaret = slant == 0 ? POINTL{0, 1} : POINTL{1, 2};
  ifi->rclFontBox = RECTL{0, ifi->fwdTypoAscender, ifi->fwdMaxCharInc, ifi->fwdTypoDescender};
  memcpy(ifi->achVendId, "Unkn", 4);
  ifi->cKerningPairs = x.kernCount;
  ifi->panose.bFamilyType = ifi->panose.bSerifStyle = ifi->jWinPitchAndFamily > 15 ? 1 : 0;
  ifi->panose.bWeight = static_cast<BYTE>(ifi->usWinWeight / 100 + 1);
  ifi->panose.bProportion = fixed ? 9 : 0;

  // The three FONTDIFF records of 20 bytes follow the 12-byte head, hence 12, 32 and 52.
  FontSim sim{12, 32, 52};
  memcpy(base + simAt, &sim, sizeof sim);
  FontDiff face{};
  face.bWeight = ifi->panose.bWeight;
  face.usWinWeight = ifi->usWinWeight;
  face.fsSelection = ifi->fsSelection;
  face.fwdAveCharWidth = ifi->fwdAveCharWidth;
  face.fwdMaxCharInc = ifi->fwdMaxCharInc;
  face.ptlCaret = ifi->ptlCaret;
  // The records describe the simulated styles in full: bold is 300 heavier (400 becomes 700) and
  // one unit wider, italic has a leaning caret. Bold italic starts from the finished bold, so it
  // must be copied after bold is changed.
  FontDiff bold = face, italic = face;
  bold.bWeight = static_cast<BYTE>(bold.bWeight + 1);
  bold.usWinWeight = static_cast<USHORT>(bold.usWinWeight + 300);
  bold.fsSelection |= FM_SEL_BOLD;
  bold.fwdAveCharWidth = static_cast<FWORD>(bold.fwdAveCharWidth + 1);
  bold.fwdMaxCharInc = static_cast<FWORD>(bold.fwdMaxCharInc + 1);
  italic.fsSelection |= FM_SEL_ITALIC;
  italic.ptlCaret = POINTL{1, 3};
  FontDiff both = bold;
  both.fsSelection |= FM_SEL_ITALIC;
  both.ptlCaret = italic.ptlCaret;
  memcpy(base + simAt + 12, &bold, sizeof bold);
  memcpy(base + simAt + 32, &italic, sizeof italic);
  memcpy(base + simAt + 52, &both, sizeof both);
}

// Returns the bytes written, closing zero pair included. A failed read returns 0, which leaves the
// caller's byte count short and so has the record refused.
DWORD vFillKernPairs(NTFM *m, XfmParts &x) {
  auto *out = reinterpret_cast<BYTE *>(m) + m->kernOffset;
  for (DWORD i = 0; i < x.kernCount; ++i) {
    const BYTE *e = xfmGetPtr(&x.r, x.kernAt + 4 * i, 4);
    if (!e) return 0;
    FD_KERNINGPAIR k{charOf(e[0], x.cp), charOf(e[1], x.cp), static_cast<FWORD>(le_Get16(e + 2))};
    memcpy(out + 6 * i, &k, 6);
  }
  memset(out + 6u * x.kernCount, 0, 6);
  return 6u * x.kernCount + 6;
}

// Builds the whole record in one block from the given allocator. A null result leaves nothing to
// free; a result with size 0 was found faulty at the end and has to be freed by the caller, who
// knows the matching free.
NTFM *buildNtfm(const BYTE *xfm, DWORD size, void *(*alloc)(size_t, void *), void *ctx) {
  if (!xfm) return nullptr;
  XfmParts x;
  if (!readParts(xfm, size, &x)) return nullptr;
  SizeParts s = sizesOf(x, size);
  auto *m = static_cast<NTFM *>(alloc(s.total, ctx));
  if (!m) return nullptr;
  memset(m, 0, s.total);
  m->version = NTFM_VERSION;
  m->size = s.total;
  m->ifiOffset = NTFM_IFI_OFFSET;
  m->kernPairs = x.kernCount;
  m->kernOffset = x.kernCount ? NTFM_IFI_OFFSET + s.ifiPart : 0;
  m->xfmSize = size;
  m->xfmOffset = NTFM_IFI_OFFSET + s.ifiPart + s.kernPart;
  char id[64];
  DWORD idAt = le_Get32(xfm + 79);
  // A font without an ID gets 0. An ID offset outside the file also gives 0 but clears valid, so
  // the record is refused below.
  m->fontId = idAt && xfmGetText(&x.r, idAt, id, sizeof id) ? HEXStr2DWORD(id) : 0;
  DWORD etm = le_Get32(xfm + 59);
  if (etm) {
    const BYTE *e = xfmGetPtr(&x.r, etm, 52);
    for (int i = 0; e && i < 26; ++i) m->etm[i] = le_Get16(e + 2 * i);
  }
  vReadCharWidths(m, xfm, &x.r);
  vPscriptFill_IFIMETRICS(m, xfm, x, s.ifiPart);
  DWORD filled = NTFM_IFI_OFFSET + ntfm_Ifi(m)->cjThis;
  // The kerning part is always there: at least its closing zero pair.
  if (x.kernCount) {
    filled += vFillKernPairs(m, x);
  } else {
    filled += 6;
  }
  BYTE *copy = reinterpret_cast<BYTE *>(m) + m->xfmOffset;
  memcpy(copy, xfm, size);
  filled += size;
  // The reader is set on the copy inside the block, so the caller may free its XFM as soon as the
  // record is built.
  setVrdFontInfo(&m->reader, copy, size);
  m->readerValid = m->reader.valid;
  if (filled != s.total || !x.r.valid) return m->size = 0, m;  // the caller frees it
  return m;
}

void *heapAlloc(size_t n, void *ctx) { return HEAPALLOC(static_cast<KmHeap *>(ctx), n, 0); }
void *plainAlloc(size_t n, void *ctx) { return reinterpret_cast<void *(*)(size_t)>(ctx)(n); }

}  // namespace

// ---- the XFM reader ------------------------------------------------------------

BOOL setVrdFontInfo(XfmReader *r, const BYTE *xfm, DWORD size) {
  if (!r) return FALSE;
  memset(r, 0, sizeof *r);
  if (!xfm || size < XFM_MIN_SIZE) return FALSE;
  // Offsets in the file count from behind the head, so the reader's start and size leave it out;
  // the fixed fields are still read from xfm.
  r->xfm = xfm + XFM_HEAD;
  r->base = 0;
  r->size = size - XFM_HEAD;
  r->valid = TRUE;
  r->first = xfm[35];
  r->last = xfm[36];
  r->widthTable = le_Get32(xfm + 63);
  r->extTables = le_Get32(xfm + 83);
  // Extended tables serve codes outside first to last: default ranges, areas and single-code
  // pairs. An unreadable count stays 0 and clears valid, yet the function returns TRUE, so callers
  // have to look at valid as well.
  if (r->extTables) {
    DWORD e = r->extTables;
    r->defRanges = xfmGetDWORD(r, e + 6);
    if (r->defRanges) r->defCount = xfmGetWord(r, r->defRanges);
    r->areas = xfmGetDWORD(r, e + 10);
    if (r->areas) r->areaCount = xfmGetWord(r, r->areas + 4);
    r->pairs = xfmGetDWORD(r, e + 14);
    if (r->pairs) r->pairCount = xfmGetWord(r, r->pairs);
  }
  return TRUE;
}

const BYTE *xfmGetPtr(XfmReader *r, DWORD offset, DWORD count) {
  if (!r || !r->xfm) return nullptr;
  // In 64 bits neither this sum nor the one below can overflow. After a failure valid stays FALSE,
  // so a run of reads can be checked once at its end.
  uint64_t at = static_cast<uint64_t>(r->base) + offset;
  if (at + count > r->size) {
    r->valid = FALSE;
    return nullptr;
  }
  return r->xfm + at;
}

WORD xfmGetWord(XfmReader *r, DWORD offset) {
  const BYTE *b = xfmGetPtr(r, offset, 2);
  return b ? le_Get16(b) : 0;
}

DWORD xfmGetDWORD(XfmReader *r, DWORD offset) {
  const BYTE *b = xfmGetPtr(r, offset, 4);
  return b ? le_Get32(b) : 0;
}

namespace {

LONG xfmSearchCharWidth(XfmReader *r, WORD code) {
  if (!r->pairs) return -1;
  // A binary search, so the pairs must be in ascending order of code. Signed bounds are needed
  // because hi reaches -1 for an empty table or a code below the first.
  LONG lo = 0, hi = static_cast<LONG>(r->pairCount) - 1;
  while (lo <= hi) {
    LONG mid = lo + (hi - lo) / 2;
    DWORD at = r->pairs + 2 + 4 * static_cast<DWORD>(mid);
    WORD c = xfmGetWord(r, at);
    if (!r->valid) return -1;
    if (c == code) return static_cast<SHORT>(xfmGetWord(r, at + 2));
    if (c < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

// The entry of a table of code ranges (first and last code at the entry's
// start) that holds code; false when none does or the table runs off the file.
bool xfmFindRange(XfmReader *r, DWORD base, DWORD count, DWORD stride, WORD code, DWORD *at, WORD *first) {
  for (DWORD i = 0; i < count; ++i) {
    const DWORD e = base + stride * i;
    const WORD f = xfmGetWord(r, e), l = xfmGetWord(r, e + 2);
    if (!r->valid) return false;
    if (code >= f && code <= l) {
      *at = e;
      *first = f;
      return true;
    }
  }
  return false;
}

LONG xfmSearchDefaultWidth(XfmReader *r, WORD code) {
  DWORD at;
  WORD first;
  // Entries of 6 bytes: first code, last code, and one width for the whole range.
  if (!r->defRanges || !xfmFindRange(r, r->defRanges + 2, r->defCount, 6, code, &at, &first)) return -1;
  return static_cast<SHORT>(xfmGetWord(r, at + 4));
}

LONG xfmSearchAreaWidth(XfmReader *r, WORD code) {
  DWORD at;
  WORD first;
  if (!r->areas || !xfmFindRange(r, r->areas + 6, r->areaCount, 8, code, &at, &first)) return -1;
  // Entries of 8 bytes end in the offset of a width table for the range: code 0x3045 in a range
  // from 0x3041 is index 4, read 8 bytes in.
  const DWORD widths = xfmGetDWORD(r, at + 4);
  const WORD w = xfmGetWord(r, widths + 2u * (code - first));
  return r->valid ? static_cast<SHORT>(w) : -1;
}

}  // namespace

LONG xfm_getCharWidth(XfmReader *r, WORD code) {
  if (!r || !r->xfm) return -1;
  if (code >= r->first && code <= r->last) {
    // Codes from first to last are looked up in the width table alone; the extended tables are not
    // tried for them.
    if (!r->widthTable) return -1;
    WORD w = xfmGetWord(r, r->widthTable + 2u * (code - r->first));
    return r->valid ? static_cast<SHORT>(w) : -1;
  }
  if (!r->extTables) return -1;
  LONG w = xfmSearchCharWidth(r, code);
  // From the most exact source to the widest: single codes, then ranges with one width, then
  // areas. -1 doubles as not found, so a stored -1 falls through.
  if (w == -1) w = xfmSearchDefaultWidth(r, code);
  if (w == -1) w = xfmSearchAreaWidth(r, code);
  return w;
}

WORD xfmStrToHex(const char *text) {
  if (!text || !*text) return 0xFFFF;
  DWORD v = 0;
  int n = 0;
  for (; *text; ++text, ++n) {
    char c = *text;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // 0xFFFF reports an error: other characters, or a fifth digit. "1F4" gives 500; "FFFF" cannot
    // be told from an error.
    if (d < 0 || n >= 4) return 0xFFFF;
    v = v << 4 | static_cast<DWORD>(d);
  }
  return static_cast<WORD>(v);
}

DWORD HEXStr2DWORD(const char *text) {
  if (!text) return 0;
  unsigned long v = strtoul(text, nullptr, 16);
  // Where unsigned long has 64 bits, longer values are cut to the 32-bit maximum; parsing stops at
  // the first character that is not a hex digit.
  return static_cast<DWORD>(v > 0xFFFFFFFFul ? 0xFFFFFFFFul : v);
}

// ---- the metrics record ----------------------------------------------------------

DWORD MakeNtfmSZ(const BYTE *xfm, DWORD size) {
  XfmParts x;
  if (!xfm || !readParts(xfm, size, &x)) return 0;
  return sizesOf(x, size).total;
}

NTFM *pntfmConvertXfmToNtm(PDEV *p, const BYTE *xfm, DWORD size) {
  if (!p || !p->heap) return nullptr;
  NTFM *m = buildNtfm(xfm, size, heapAlloc, p->heap);
  if (m && m->size == 0) {
    HEAPFREE(p->heap, m);
    return nullptr;
  }
  return m;
}

void NtfmFree(PDEV *p, NTFM *m) {
  if (p && m) HEAPFREE(p->heap, m);
}

// alloc must hand out memory that free accepts, since a refused record is released with it.
NTFM *dfont_BuildNtfm(const BYTE *xfm, DWORD size, void *(*alloc)(size_t)) {
  if (!alloc) return nullptr;
  NTFM *m = buildNtfm(xfm, size, plainAlloc, reinterpret_cast<void *>(alloc));
  if (m && m->size == 0) {
    free(m);
    return nullptr;
  }
  return m;
}

// ---- model-file records ------------------------------------------------------------

WORD GetXFMnum(PDEV *p) {
  if (!p || !p->dddMain) return 0;
  WORD n = 0;
  // Counts by loading records until one is missing, so numbers 1 to n are known to load. The DWORD
  // counter lets the loop end after 0xFFFF.
  for (DWORD i = 1; i <= 0xFFFF; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, p->dddMain, p->dddLinked, DDD_FONT, static_cast<WORD>(i), &rec) != DDD_OK) break;
    ddd_Free(&rec, DDD_KIND_ANY);
    n = static_cast<WORD>(i);
  }
  return n;
}

// Hands the caller a copy of the font's data, to be released with XFMFree, as the record is freed
// before returning. name and symbolSet are written if the record has the item and otherwise keep
// the caller's value.
int GetXFM(PDEV *p, BYTE **xfm, DWORD *size, WORD n, char name[DFONT_XLNAME], WORD *symbolSet) {
  if (!p || !xfm || !size || !p->dddMain) return 0;
  *xfm = nullptr;
  *size = 0;
  void *rec = nullptr;
  if (ddd_GetDataByIndexX(TRUE, p->dddMain, p->dddLinked, DDD_FONT, n, &rec) != DDD_OK || !rec) return 0;
  const BYTE *data = ddd_GetXFMData(rec);
  DWORD bytes = ddd_GetXFMSize(rec);
  int ok = 0;
  if (data && bytes) {
    *xfm = static_cast<BYTE *>(NTKernel_MAlloc(bytes));
    if (*xfm) {
      memcpy(*xfm, data, bytes);
      *size = bytes;
      ok = 1;
    }
  }
  WORD vsize = 0, vtype = 0;
  const void *value = nullptr;
  if (ok && name && ddd_GetDataEx(rec, 1, &vsize, &vtype, &value) == DDD_OK && vtype == 6 && value) {
    // A name shorter than the printer's 16 bytes is padded with blanks.
    const WCHAR *w = static_cast<const WCHAR *>(value);
    memset(name, ' ', DFONT_XLNAME);
    for (DWORD i = 0; i < DFONT_XLNAME && w[i]; ++i) name[i] = w[i] < 0x80 ? static_cast<char>(w[i]) : '?';
  }
  if (ok && symbolSet && ddd_GetDataEx(rec, 2, &vsize, &vtype, &value) == DDD_OK && value && vsize >= 2) {
    WORD ss;
    memcpy(&ss, value, 2);
    *symbolSet = ss ? ss : static_cast<WORD>(DFONT_DEFAULT_SYMBOLSET);
  }
  ddd_Free(&rec, DDD_KIND_ANY);
  return ok;
}

void XFMFree(BYTE *xfm) { NTKernel_MFree(xfm); }

// ---- the device's tables ---------------------------------------------------------------

namespace {

// The family name of an XFM (at most 80 characters), empty when unreadable.
void familyOf(const BYTE *xfm, DWORD size, char out[81]) {
  XfmParts x;
  out[0] = 0;
  if (readParts(xfm, size, &x)) {
    size_t n = std::min<size_t>(strlen(x.family), 80);
    memcpy(out, x.family, n);
    out[n] = 0;
  }
}

bool isInstalledFamily(const WCHAR *list, LPCWSTR name) {
  if (!list || !name || !*name) return false;
  // The list holds names one behind the other, each with its terminator, and ends with an empty
  // one. Length and characters must match exactly, case included.
  for (const WCHAR *s = list; *s;) {
    const WCHAR *e = s;
    while (*e) ++e;
    size_t n = static_cast<size_t>(e - s);
    size_t m = 0;
    while (name[m]) ++m;
    if (n == m && memcmp(s, name, n * 2) == 0) return true;
    s = e + 1;
  }
  return false;
}

bool GetDevfontInfo(PDEV *p, const BYTE *xfm, DWORD size, const char name[DFONT_XLNAME], WORD symbolSet,
                    DevFontInfo *out) {
  XfmParts x;
  if (!readParts(xfm, size, &x)) return false;
  memset(out, 0, sizeof *out);
  // The name is allocated after the file has been checked, so a failure leaves nothing behind; on
  // success the caller frees it.
  out->faceName = static_cast<WCHAR *>(HEAPALLOC(p->heap, (DFONT_FACE_MAX + 1) * 2, 0));
  if (!out->faceName) return false;
  memset(out->faceName, 0, (DFONT_FACE_MAX + 1) * 2);
  toUnicode(x.face, x.cp, out->faceName, DFONT_FACE_MAX);
  memcpy(out->xlName, name, DFONT_XLNAME);
  out->xlName[DFONT_XLNAME] = 0;
  out->symbolSet = symbolSet;
  char id[64];
  DWORD idAt = le_Get32(xfm + 79);
  out->fontId = idAt && xfmGetText(&x.r, idAt, id, sizeof id) ? HEXStr2DWORD(id) : 0;
  out->pitchAndFamily = xfm[30];
  out->charSet = xfm[25];
  out->weight = le_Get16(xfm + 23);
  out->italic = xfm[20];
  return true;
}

}  // namespace

// Builds the tables for the model's fonts, all or nothing: one failed font drops them all and
// p->layers.fonts stays null. records and info take an entry for every font, metrics just the
// registered ones, so their indexes differ.
int EnablePDEVDeviceFonts(PDEV *p) {
  if (!p || !p->heap) return 0;
  p->layers.fonts = nullptr;
  WORD count = GetXFMnum(p);
  if (count == 0) return 0;
  KmHeap *heap = p->heap;
  auto *t = static_cast<DevFontTables *>(HEAPALLOC(heap, sizeof(DevFontTables), 0));
  if (!t) return 0;
  memset(t, 0, sizeof *t);
  t->metrics = static_cast<NTFM **>(HEAPALLOC(heap, sizeof(NTFM *) * count, 0));
  t->info = static_cast<DevFontInfo *>(HEAPALLOC(heap, sizeof(DevFontInfo) * count, 0));
  t->records = static_cast<WORD *>(HEAPALLOC(heap, sizeof(WORD) * count, 0));
  WCHAR *installed = GetSystemTrueTypeFontFamilyList(p->hdev);
  bool ok = t->metrics && t->info && t->records;
  char lastFamily[81] = {};
  char name[DFONT_XLNAME];
  // name and symbolSet live across the loop: a font whose record lacks them takes over those of
  // the font before, and the first falls back to these values.
  memcpy(name, "Courier         ", DFONT_XLNAME);
  WORD symbolSet = DFONT_DEFAULT_SYMBOLSET;
  for (WORD n = 1; ok && n <= count; ++n) {
    BYTE *xfm = nullptr;
    DWORD size = 0;
    if (!GetXFM(p, &xfm, &size, n, name, &symbolSet)) {
      ok = false;
      break;
    }
    t->records[t->recordCount++] = n;
    // Register unless it is the family of the record before, or the
    // installed TrueType fonts have a family of its second name.
    char family[81];
    familyOf(xfm, size, family);
    bool registerIt = strcmp(family, lastFamily) != 0;
    memcpy(lastFamily, family, sizeof lastFamily);
    if (registerIt && installed) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(FALSE, p->dddMain, p->dddLinked, DDD_FONT, n, &rec) == DDD_OK && rec) {
        if (isInstalledFamily(installed, static_cast<const DDD_FONT_REC *>(rec)->secondName.str)) registerIt = false;
        ddd_Free(&rec, DDD_KIND_ANY);
      }
    }
    if (registerIt) {
      NTFM *m = pntfmConvertXfmToNtm(p, xfm, size);
      if (m) t->metrics[t->registered++] = m;
      else ok = false;
    }
    if (ok && !GetDevfontInfo(p, xfm, size, name, symbolSet, &t->info[t->entries])) ok = false;
    if (ok) ++t->entries;
    XFMFree(xfm);
  }
  NTKernel_MFree(installed);
  if (!ok) {
    for (DWORD i = 0; i < t->registered; ++i) HEAPFREE(heap, t->metrics[i]);
    for (DWORD i = 0; i < t->entries; ++i) HEAPFREE(heap, t->info[i].faceName);
    HEAPFREE(heap, t->metrics);
    HEAPFREE(heap, t->info);
    HEAPFREE(heap, t->records);
    HEAPFREE(heap, t);
    return 0;
  }
  p->layers.fonts = t;
  return 1;
}

DevFontTables *dfont_Tables(PDEV *p) {
  auto *t = p ? static_cast<DevFontTables *>(p->layers.fonts) : nullptr;
  // Tables without entries count as none, so callers may use entry 0 after a null test.
  return t && t->entries ? t : nullptr;
}

LONG FontID2FontIndex(PDEV *p, DWORD fontId) {
  DevFontTables *t = dfont_Tables(p);
  for (DWORD i = 0; t && i < t->entries; ++i)
    if (t->info[i].fontId == fontId) return static_cast<LONG>(i);
  return -1;
}

NTFM *dfont_FaceMetrics(PDEV *p, ULONG iFace) {
  DevFontTables *t = dfont_Tables(p);
  // Face numbers count from 1 over the registered fonts: face 1 is metrics[0].
  return t && iFace >= 1 && iFace <= t->registered ? t->metrics[iFace - 1] : nullptr;
}

LONG dfont_EntryOfFace(PDEV *p, ULONG iFace) {
  NTFM *m = dfont_FaceMetrics(p, iFace);
  // Faces and entries are numbered differently, so the font ID links them; if IDs repeat, the
  // first entry is found.
  return m ? FontID2FontIndex(p, m->fontId) : -1;
}

// Builds a fresh record from the model file, which also serves entries that were not registered.
// The caller owns it and releases it with NtfmFree.
NTFM *dfont_LoadEntryMetrics(PDEV *p, LONG entry) {
  DevFontTables *t = dfont_Tables(p);
  if (!t || entry < 0 || static_cast<DWORD>(entry) >= t->recordCount) return nullptr;
  BYTE *xfm = nullptr;
  DWORD size = 0;
  if (!GetXFM(p, &xfm, &size, t->records[entry], nullptr, nullptr)) return nullptr;
  NTFM *m = pntfmConvertXfmToNtm(p, xfm, size);
  XFMFree(xfm);
  return m;
}

// ---- layer entries ---------------------------------------------------------------------

namespace {

constexpr DdmID kSetDefaultFont = 384;
constexpr DdmID kSetDefaultFontSize = 385;
constexpr DdmID kSetPrintQuality = 0x0014;

int deviceSetup(PDEV *p) { return EnablePDEVDeviceFonts(p) ? 0 : -1; }

int driverSetup(void) { return EnableDriverDeviceFonts() ? 0 : -1; }

// The tables live in each device's own heap: a reset must not hand the old
// device's tables to the new one, so the old one is given the new one's to
// carry over.
int reset(PDEV *n, PDEV *o) {
  if (n && o) o->layers.fonts = n->layers.fonts;
  return 0;
}

int selectSet(PDEV *, int set) { return common_set_Fontset(set) == 1 ? 0 : -1; }

void fill(LOGFONTW *lf, LONG height, LPCWSTR face, BYTE charSet, BYTE pitchAndFamily) {
  memset(lf, 0, sizeof *lf);
  lf->lfHeight = height;
  lf->lfWeight = 400;
  lf->lfCharSet = charSet;
  lf->lfPitchAndFamily = pitchAndFamily;
  CopyStringW(lf->lfFaceName, face, LF_FACESIZE);
}

int describe(PDEV *p, LOGFONTW *def, LOGFONTW *var, LOGFONTW *fix, ULONG *count) {
  if (!p || !def || !var || !fix || !count) return -1;
  DevFontTables *t = dfont_Tables(p);
  *count = t ? t->registered : 0;
  // Having no device fonts is not an error: the descriptions are cleared and the count is 0.
  if (!t) {
    memset(def, 0, sizeof *def);
    memset(var, 0, sizeof *var);
    memset(fix, 0, sizeof *fix);
    return 0;
  }
  LONG id = DDMS_GetWord(p, kSetDefaultFont);
  LONG idx = id < 0 ? -1 : FontID2FontIndex(p, static_cast<DWORD>(id));
  // A default naming no font of this model (none stored, or another
  // model's) must not cost the device: the first font stands in.
  if (idx < 0) idx = 0;
  LONG size = DDMS_GetWord(p, kSetDefaultFontSize);
  LONG r = DDMS_GetWord(p, kSetPrintQuality);
  if (r <= 0) r = 600;
  // Size is in tenths of a point, hence 720: 100 at 600 dpi gives -(60000 / 720) = -83. A negative
  // lfHeight asks for character height; 0 leaves the size to the font mapper.
  LONG height = size > 0 ? -(size * r / 720) : 0;
  const DevFontInfo &e = t->info[idx];
  fill(def, height, e.faceName, e.charSet, e.pitchAndFamily);
  fill(var, height, u"Helvetica", 0, 0x22);
  fill(fix, height, u"Courier", 0, 0x31);
  return 0;
}

// The constructor registers the hooks during static initialisation; without describeFonts in place
// FillPsDevInfo reports no device fonts. Hooks not set here stay null in the two structs.
const struct Registration {
  Registration() {
    RenderOps o{};
    o.driverFontSetup = driverSetup;
    o.deviceFontSetup = deviceSetup;
    o.fontReset = reset;
    o.selectFontSet = selectSet;
    o.describeFonts = describe;
    render_RegisterOps(&o);
    RenderDdiOps d{};
    d.queryFont = DDI_DrvQueryFont;
    d.queryFontTree = DDI_DrvQueryFontTree;
    d.queryFontData = DDI_DrvQueryFontData;
    d.queryAdvanceWidths = DDI_DrvQueryAdvanceWidths;
    d.getGlyphMode = DDI_DrvGetGlyphMode;
    render_RegisterDdiOps(&d);
  }
} kRegistration;

}  // namespace
