// TrueType tables, soft-font headers and characters, and the download cache.
#include "render/ttdl.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/km/kmplat.h"
#include "orvu/bytes.h"
#include "render/ddms.h"
#include "render/pdev.h"

// Only the tables named here are recorded by xltext_CreateTableInfo, so xltext_GetTable reports a
// font's other tables as missing. A new reader of some table needs its tag in this list first.
const DWORD TableInfoNames[TT_MAX_TABLES] = {
    TtTag("cmap"), TtTag("cvt "), TtTag("fpgm"), TtTag("glyf"), TtTag("GSUB"), TtTag("head"),
    TtTag("hhea"), TtTag("hmtx"), TtTag("loca"), TtTag("maxp"), TtTag("mort"), TtTag("name"),
    TtTag("OS/2"), TtTag("PCLT"), TtTag("post"), TtTag("prep"), TtTag("vhea"), TtTag("vmtx"),
};
// Used when the device takes glyph metrics inside each character: hhea and hmtx are left out,
// since sendTTGlyph then puts the advance width and left side bearing into the character. The tags
// ascend, and the header's table directory is written in this order.
const DWORD FontHeaderNames_woM[6] = {TtTag("cvt "), TtTag("fpgm"), TtTag("gdir"),
                                      TtTag("head"), TtTag("maxp"), TtTag("prep")};
// The set for devices that read the metrics from the font header, hence hhea and hmtx. The
// characters are then sent in class 0, without metrics of their own.
const DWORD FontHeaderNames_wHM[8] = {TtTag("cvt "), TtTag("fpgm"), TtTag("gdir"), TtTag("head"),
                                      TtTag("hhea"), TtTag("hmtx"), TtTag("maxp"), TtTag("prep")};

namespace {

constexpr DWORD kTagTtcf = TtTag("ttcf");
constexpr DWORD kTagGdir = TtTag("gdir");
constexpr DWORD kMaxCollectionFonts = 256;
// Bounds the recursion through composite glyphs, as font data can make a glyph contain itself.
constexpr int kMaxComponentDepth = 8;
// Counted over the whole component tree of one character. The depth limit alone would still let
// the number of components grow with each level.
constexpr DWORD kMaxComponentsSent = 1024;
constexpr DWORD kNameUnits = 64;
// Far beyond any real font's hinting and metrics tables; a file whose
// tables claim more is not downloaded.
constexpr uint64_t kMaxHeaderBytes = uint64_t(32) << 20;

// count bytes at offset lie inside size.
bool inside(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

// A table's bytes as a bounded view.
struct View {
  const BYTE *p = nullptr;
  DWORD n = 0;
  // A view without data holds nothing, not even zero bytes, so one call tests both for a missing
  // table and for a short one.
  bool has(uint64_t off, uint64_t cnt) const { return p && inside(off, cnt, n); }
};

// A missing table gives an empty view, on which has() fails. Callers can therefore go straight to
// their range checks.
View table(const TtTableInfo *ti, DWORD tag) {
  View v;
  const BYTE *d;
  DWORD len;
  if (xltext_GetTable(ti, tag, &d, &len) == 0) {
    v.p = d;
    v.n = len;
  }
  return v;
}

bool recorded(DWORD tag) {
  for (DWORD t : TableInfoNames)
    if (t == tag) return true;
  return false;
}

// The face as compared with a name record: without a leading "@", at most
// the 63 units the record's buffer keeps before its terminator.
std::u16string faceKey(LPCWSTR face) {
  std::u16string s;
  if (!face) return s;
  if (*face == u'@') ++face;
  for (; *face && s.size() < kNameUnits - 1; ++face) s += *face;
  return s;
}

// Does the sfnt at base carry a platform-3 full name equal to the face?
bool memberNamed(const BYTE *file, DWORD size, uint64_t base, const std::u16string &face) {
  // Table offsets in a collection member count from the start of the file, not from the member, so
  // only the directory itself is addressed through base.
  if (!inside(base, 12, size)) return false;
  WORD n = be_Get16(file + base + 4);
  if (!inside(base + 12, uint64_t(n) * 16, size)) return false;
  for (WORD i = 0; i < n; ++i) {
    const BYTE *e = file + base + 12 + i * 16u;
    if (be_Get32(e) != TtTag("name")) continue;
    uint64_t off = be_Get32(e + 8), len = be_Get32(e + 12);
    if (!inside(off, len, size) || len < 6) return false;
    const BYTE *t = file + off;
    WORD count = be_Get16(t + 2), strings = be_Get16(t + 4);
    if (!inside(6, uint64_t(count) * 12, len)) return false;
    for (WORD r = 0; r < count; ++r) {
      const BYTE *rec = t + 6 + r * 12u;
      // Name id 4 is the full name. The record's language is not looked at, so a localized full
      // name matches as well as an English one.
      if (be_Get16(rec) != 3 || be_Get16(rec + 6) != 4) continue;
      uint64_t sl = be_Get16(rec + 8), so = uint64_t(strings) + be_Get16(rec + 10);
      if (!inside(so, sl, len)) continue;
      std::u16string s;
      // Reads big-endian UTF-16 and stops at 63 units, the same cut as faceKey makes, so that long
      // names still compare equal. An odd last byte is dropped.
      for (uint64_t k = 0; k + 1 < sl && s.size() < kNameUnits - 1; k += 2) s += char16_t(be_Get16(t + so + k));
      if (s == face) return true;
    }
    return false;
  }
  return false;
}

}  // namespace

// ---- TrueType tables ---------------------------------------------------------------

int64_t xltext_GetTTFHead(const BYTE *file, DWORD size, LPCWSTR face) {
  // Gives the offset of the collection member whose full name is the face, or -1 when the file is
  // no collection, its offset array does not fit, or no member matches. The result is 64 bits wide
  // so that a 32-bit offset cannot be mistaken for -1.
  if (!file || size < 12 || be_Get32(file) != kTagTtcf) return -1;
  DWORD n = be_Get32(file + 8);
  if (n > kMaxCollectionFonts || !inside(12, uint64_t(n) * 4, size)) return -1;
  std::u16string key = faceKey(face);
  for (DWORD i = 0; i < n; ++i) {
    uint64_t base = be_Get32(file + 12 + i * 4);
    if (memberNamed(file, size, base, key)) return int64_t(base);
  }
  return -1;
}

// Fills ti with positions in the file, not copies, so the file's bytes must outlive ti. A failure
// can come after some fields are set; ti is to be used only when the result is 0.
int xltext_CreateTableInfo(const BYTE *file, DWORD size, LPCWSTR face, TtTableInfo *ti) {
  if (!ti) return -1;
  memset(ti, 0, sizeof *ti);
  if (!file || size < 12) return -1;
  uint64_t base = 0;
  if (be_Get32(file) == kTagTtcf) {
    int64_t b = xltext_GetTTFHead(file, size, face);
    if (b < 0) return -1;
    base = uint64_t(b);
  }
  if (!inside(base, 12, size)) return -1;
  // The member's own version: a downloaded font is one sfnt, never a
  // collection header.
  memcpy(ti->version, file + base, 4);
  ti->file = file;
  ti->fileSize = size;
  WORD n = be_Get16(file + base + 4);
  if (!inside(base + 12, uint64_t(n) * 16, size)) return -1;
  for (WORD i = 0; i < n && ti->count < TT_MAX_TABLES; ++i) {
    const BYTE *e = file + base + 12 + i * 16u;
    DWORD tag = be_Get32(e), off = be_Get32(e + 8), len = be_Get32(e + 12);
    if (!recorded(tag)) continue;
    // A recorded table that reaches past the file fails the whole font, while a table not in
    // TableInfoNames has been skipped before its range is looked at.
    if (!inside(off, len, size)) return -1;
    ti->tables[ti->count++] = TtTableEntry{tag, off, len};
  }
  View maxp = table(ti, TtTag("maxp")), hhea = table(ti, TtTag("hhea")), head = table(ti, TtTag("head"));
  // These three counts steer every later glyph and metrics lookup, so a font lacking one of them
  // is refused here: maxp holds the glyph count at 4, hhea the number of full metrics at 34, head
  // the loca format at 50.
  if (!maxp.has(4, 2) || !hhea.has(34, 2) || !head.has(50, 2)) return -1;
  ti->numGlyphs = be_Get16(maxp.p + 4);
  ti->numHMetrics = be_Get16(hhea.p + 34);
  ti->locFormat = be_Get16(head.p + 50);
  return 0;
}

// Either output pointer may be null when the caller wants just the other, or only to know whether
// the table exists. On failure the outputs are left untouched, so their values must not be used.
int xltext_GetTable(const TtTableInfo *ti, DWORD tag, const BYTE **data, DWORD *length) {
  if (!ti || !ti->file) return -1;
  for (DWORD i = 0; i < ti->count && i < TT_MAX_TABLES; ++i) {
    const TtTableEntry &e = ti->tables[i];
    if (e.tag != tag) continue;
    if (!inside(e.offset, e.length, ti->fileSize)) return -1;
    if (data) *data = ti->file + e.offset;
    if (length) *length = e.length;
    return 0;
  }
  return -1;
}

// The room a table takes in the font header, padded to a multiple of four: 5 bytes count as 8. A
// missing table and gdir, which is sent without data, count as 0.
DWORD xltext_GetTable_4B(const TtTableInfo *ti, DWORD tag) {
  DWORD len = 0;
  if (tag == kTagGdir || xltext_GetTable(ti, tag, nullptr, &len) != 0) return 0;
  return DWORD((uint64_t(len) + 3) & ~uint64_t(3));
}

// The sum is kept in 64 bits so that the size limit in xltext_Create_XLFontHeader is tested
// against the true total, not a wrapped one.
uint64_t xltext_GetAllTableSize(const TtTableInfo *ti, const DWORD *names, DWORD count) {
  uint64_t sum = 0;
  for (DWORD i = 0; i < count; ++i) sum += (uint64_t(0) + xltext_GetTable_4B(ti, names[i]));
  return sum;
}

// Adds the table as big-endian 32-bit words, wrapping on overflow. A short tail is padded with
// zeros in a local buffer, so nothing past the table is read: the bytes 00 00 00 01 02 give 1 +
// 0x02000000 = 0x02000001.
DWORD xltext_CalcCheckSum(const BYTE *data, DWORD length) {
  DWORD sum = 0;
  DWORD whole = length & ~3u;
  for (DWORD i = 0; i < whole; i += 4) sum += be_Get32(data + i);
  if (length & 3) {
    BYTE last[4] = {0, 0, 0, 0};
    memcpy(last, data + whole, length & 3);
    sum += be_Get32(last);
  }
  return sum;
}

// A glyph's data runs from its own loca entry to the next one, so two entries must be present.
// Success with no data and length 0 means a glyph without outline, such as a space; callers must
// allow for the null pointer.
int xltext_GetGlyph(const TtTableInfo *ti, WORD glyph, const BYTE **data, DWORD *length) {
  *data = nullptr;
  *length = 0;
  if (!ti || glyph >= ti->numGlyphs) return -1;
  View loca = table(ti, TtTag("loca")), glyf = table(ti, TtTag("glyf"));
  if (!loca.p) return -1;
  uint64_t a, b;
  if (ti->locFormat == 0) {
    if (!loca.has(uint64_t(glyph) * 2, 4)) return -1;
    // The short format stores half offsets. For glyph 3, the entries at bytes 6 and 8 holding
    // 0x0010 and 0x0030 mean data from 32 up to 96, 64 bytes long.
    a = uint64_t(be_Get16(loca.p + glyph * 2u)) * 2;
    b = uint64_t(be_Get16(loca.p + glyph * 2u + 2)) * 2;
  } else {
    if (!loca.has(uint64_t(glyph) * 4, 8)) return -1;
    a = be_Get32(loca.p + glyph * 4u);
    b = be_Get32(loca.p + glyph * 4u + 4);
  }
  if (b < a) return -1;
  if (a == b) return 0;
  if (!glyf.has(a, b - a)) return -1;
  *data = glyf.p + a;
  *length = DWORD(b - a);
  return 0;
}

int xltext_GetAWandLSB(const TtTableInfo *ti, WORD glyph, WORD *aw, SHORT *lsb) {
  View hmtx = table(ti, TtTag("hmtx"));
  uint64_t pair;
  uint64_t lsbAt;
  if (ti->numHMetrics == 0) {
    pair = 0;
    lsbAt = 2;
  } else if (glyph < ti->numHMetrics || glyph == ti->numGlyphs) {
    pair = uint64_t(glyph) * 4;
    lsbAt = pair + 2;
  } else {
    // Glyphs beyond the full metrics share the last advance width and have only a bearing, stored
    // after the pairs. With 3 full metrics, glyph 5 takes its width at 2 * 4 = 8 and its bearing
    // at 12 + 2 * 2 = 16.
    pair = uint64_t(ti->numHMetrics - 1) * 4;
    lsbAt = uint64_t(ti->numHMetrics) * 4 + uint64_t(glyph - ti->numHMetrics) * 2;
  }
  if (!hmtx.has(pair, 2) || !hmtx.has(lsbAt, 2)) return -1;
  *aw = be_Get16(hmtx.p + pair);
  *lsb = SHORT(be_Get16(hmtx.p + lsbAt));
  return 0;
}

namespace {

// The first platform-3 subtable of format 4, with its encoding.
bool findMap4(const TtTableInfo *ti, View *sub, WORD *encoding, bool *hasCmap) {
  View cmap = table(ti, TtTag("cmap"));
  *hasCmap = cmap.p != nullptr;
  if (!cmap.has(0, 4)) return false;
  WORD n = be_Get16(cmap.p + 2);
  for (WORD i = 0; i < n; ++i) {
    if (!cmap.has(4 + uint64_t(i) * 8, 8)) return false;
    const BYTE *r = cmap.p + 4 + i * 8u;
    // Subtables of other platforms or formats are passed over; a record lying outside the table
    // ends the search.
    if (be_Get16(r) != 3) continue;
    uint64_t off = be_Get32(r + 4);
    if (!cmap.has(off, 4) || be_Get16(cmap.p + off) != 4) continue;
    uint64_t len = be_Get16(cmap.p + off + 2);
    // A subtable claiming more than the table holds is read only as far as it goes.
    if (!cmap.has(off, len)) len = cmap.n - off;
    sub->p = cmap.p + off;
    sub->n = DWORD(len);
    *encoding = be_Get16(r + 2);
    return true;
  }
  return false;
}

}  // namespace

// Fails only when the font has no cmap at all. A cmap without a usable subtable is a success with
// both flags false, so callers must look at hasMap4 too. Encoding 0 on platform 3 marks a symbol
// font.
int xltext_CheckCmapSubtable4(const TtTableInfo *ti, BOOL *hasMap4, BOOL *symbol) {
  View sub;
  WORD enc = 0;
  bool hasCmap = false;
  bool found = findMap4(ti, &sub, &enc, &hasCmap);
  *hasMap4 = found;
  *symbol = found && enc == 0;
  return hasCmap ? 0 : -1;
}

// Maps a character code to a glyph, 0 when there is none. covered tells apart a code inside a
// segment that maps to glyph 0 from a code that no segment holds.
WORD xltext_Cmap4Lookup(const TtTableInfo *ti, WORD code, BOOL *covered) {
  if (covered) *covered = FALSE;
  View s;
  WORD enc;
  bool hasCmap;
  if (!findMap4(ti, &s, &enc, &hasCmap) || !s.has(6, 2)) return 0;
  uint64_t segs = be_Get16(s.p + 6) / 2;
  // The four arrays follow each other, with two padding bytes after the end codes. For 2 segments:
  // ends at 14, starts at 20, deltas at 24, range offsets at 28.
  uint64_t ends = 14, starts = ends + segs * 2 + 2, deltas = starts + segs * 2, ranges = deltas + segs * 2;
  if (!s.has(ranges, segs * 2)) return 0;
  for (uint64_t i = 0; i < segs; ++i) {
    WORD end = be_Get16(s.p + ends + i * 2);
    // Segments are sorted by end code, so the first one ending at or after the code is the only
    // candidate. If it starts later, the code falls in a gap.
    if (end < code) continue;
    WORD start = be_Get16(s.p + starts + i * 2);
    if (start > code) return 0;
    if (covered) *covered = TRUE;
    WORD delta = be_Get16(s.p + deltas + i * 2);
    WORD range = be_Get16(s.p + ranges + i * 2);
    // The sum wraps at 16 bits, which is how a delta lowers a code: 0x41 + 0xFFC4 gives glyph 5.
    if (range == 0) return WORD(code + delta);
    // The range offset counts from its own place in the array. With 2 segments, segment 0 starting
    // at 0x41 with range offset 4 puts code 0x43 at 28 + 0 + 4 + 2 * 2 = 36.
    uint64_t at = ranges + i * 2 + range + uint64_t(code - start) * 2;
    if (!s.has(at, 2)) return 0;
    WORD g = be_Get16(s.p + at);
    // An entry of 0 means a missing glyph and stays 0; adding the delta would turn it into some
    // other glyph.
    return g ? WORD(g + delta) : 0;
  }
  return 0;
}

int xltext_ConvertSymbolGlyph(const TtTableInfo *ti, const IFIMETRICS *ifi, const WCHAR *text, DWORD count,
                              WORD *glyphs) {
  if (!ti || !ifi || (count && (!text || !glyphs))) return -1;
  // Symbol fonts keep their characters at 0xF000 and up, so a one-byte code is moved there: 0x41
  // becomes 0xF041. Larger codes stay as they are.
  auto symbolCode = [](WCHAR c) { return WCHAR(c < 0x100 ? c + 0xF000 : c); };
  WCHAR def = symbolCode(ifi->wcDefaultChar);
  WORD defGlyph = xltext_Cmap4Lookup(ti, def, nullptr);
  for (DWORD i = 0; i < count; ++i) {
    WCHAR c = symbolCode(text[i]);
    glyphs[i] = defGlyph;
    // The default glyph is already stored, and stays for a code outside the font's range or in a
    // gap between segments. A covered code keeps its own glyph, even glyph 0.
    if (c < ifi->wcFirstChar || c > ifi->wcLastChar) continue;
    BOOL covered = FALSE;
    WORD g = xltext_Cmap4Lookup(ti, c, &covered);
    if (covered) glyphs[i] = g;
  }
  return 0;
}

// ---- download cache ------------------------------------------------------------------

namespace {

void freeEntry(DlFont *f) {
  if (!f) return;
  // The inline table is part of the entry itself; only a separate one has an allocation of its
  // own.
  if (f->separate) NTKernel_MFree(f->table);
  NTKernel_MFree(f);
}

// The index of a slot is the character code under which its glyph was downloaded, whichever of the
// two tables is used.
WORD *slots(DlFont *f) { return f->separate ? f->table : f->inlineTable; }

// True only if the terminator lies within DLFONT_NAME_SIZE bytes, which is what lets
// xlfont_CheckAndAddFont copy the name with strcpy.
bool nameFits(const char *name) { return name && strnlen(name, DLFONT_NAME_SIZE) < DLFONT_NAME_SIZE; }

DWORD nameLen(const char *name) { return DWORD(strnlen(name, DLFONT_NAME_SIZE - 1)); }

// Unlinks the entry; its predecessor, or none when it was first.
void unlink(DlCache *cache, DlFont *f) {
  for (DlFont **pp = &cache->first; *pp; pp = &(*pp)->next) {
    if (*pp == f) {
      *pp = f->next;
      f->next = nullptr;
      if (cache->count) --cache->count;
      return;
    }
  }
}

// The operator needs the name, so it is written before the entry is freed. The entry goes even
// when writing fails; the failure is only reported, and a loop that deletes entries still moves
// on.
int removeEntry(DlContext *c, DlFont *f) {
  int r = xl_RemoveFont(c->out, reinterpret_cast<const BYTE *>(f->name), nameLen(f->name));
  unlink(c->cache, f);
  freeEntry(f);
  if (!c->cache->first && c->out && c->out->cache) xl_initfontcgs(c->out->cache);
  return r ? -1 : 0;
}

}  // namespace

// Entries already in the list are not freed but forgotten, so this is for a new record or an
// emptied one.
void xlfont_InitCache(DlCache *cache) {
  if (!cache) return;
  cache->signature = DLCACHE_SIGNATURE;
  cache->count = 0;
  cache->first = nullptr;
}

// Frees the entries without writing anything to the output. The cache record stays with the caller
// and can be used again as an empty cache.
void xlfont_FreeCache(DlCache *cache) {
  if (!cache) return;
  for (DlFont *f = cache->first; f;) {
    DlFont *next = f->next;
    freeEntry(f);
    f = next;
  }
  cache->first = nullptr;
  cache->count = 0;
}

DlFont *xlfont_Find(DlCache *cache, const char *name) {
  if (!cache || !nameFits(name)) return nullptr;
  for (DlFont *f = cache->first; f; f = f->next)
    if (strcmp(f->name, name) == 0) return f;
  return nullptr;
}

// Finds the font or adds it, and puts it first in either case. The list thus runs from the latest
// used to the longest unused, which is the one xlfont_DeleteLastFont takes. A font already present
// keeps its table and kind; the other arguments are then ignored.
int xlfont_CheckAndAddFont(DlCache *cache, BYTE kind, BOOL separate, WORD capacity, const char *name,
                           BOOL *present) {
  *present = FALSE;
  if (!cache || !nameFits(name)) return -1;
  if (DlFont *f = xlfont_Find(cache, name)) {
    unlink(cache, f);
    f->next = cache->first;
    cache->first = f;
    // Makes up for the decrement in unlink, as the entry was only moved.
    ++cache->count;
    *present = TRUE;
    return 0;
  }
  if (cache->count == 0xFFFF) return -1;
  auto *f = static_cast<DlFont *>(NTKernel_MAlloc(sizeof(DlFont)));
  if (!f) return -1;
  if (separate) {
    if (capacity == 0) {
      NTKernel_MFree(f);
      return -1;
    }
    f->table = static_cast<WORD *>(NTKernel_MAlloc(size_t(capacity) * sizeof(WORD)));
    if (!f->table) {
      NTKernel_MFree(f);
      return -1;
    }
    f->separate = 1;
    f->capacity = capacity;
  } else {
    f->capacity = DLFONT_INLINE_SLOTS;
  }
  strcpy(f->name, name);
  f->kind = kind;
  f->next = cache->first;
  cache->first = f;
  ++cache->count;
  return 0;
}

// Tells whether a run might overfill an inline table. Every glyph of the run counts, also repeated
// ones and those already held, so the answer can be 1 although the run would fit. Fonts with a
// separate table are checked in xltext_SendFontHeader instead.
int xlfont_CheckOverflow(DlCache *cache, const char *name, DWORD count) {
  DlFont *f = xlfont_Find(cache, name);
  if (!f || f->separate) return 0;
  return uint64_t(f->glyphCount) + count > DLFONT_INLINE_LIMIT ? 1 : 0;
}

// Gives the character code of a glyph, taking the next free slot if it is new: the keys 36, 72, 36
// in a fresh font get codes 0, 1, 0. Slots are never given back singly, so a code holds as long as
// the font entry does.
int xlfont_CheckAndAddGlyphID(DlCache *cache, WORD key, WORD *code, const char *name, BOOL *present) {
  *present = FALSE;
  if (!cache || !cache->first) return -1;
  DlFont *f = xlfont_Find(cache, name);
  if (!f) return -1;
  WORD *t = slots(f);
  for (WORD i = 0; i < f->glyphCount; ++i) {
    if (t[i] == key) {
      *code = i;
      *present = TRUE;
      return 0;
    }
  }
  WORD limit = f->separate ? f->capacity : DLFONT_INLINE_SLOTS;
  if (f->glyphCount >= limit) return -1;  // a full table takes no more
  t[f->glyphCount] = key;
  *code = f->glyphCount++;
  return 0;
}

int xlfont_DeleteFont(DlContext *c, const char *name) {
  DlFont *f = xlfont_Find(c->cache, name);
  if (!f) return -1;
  return removeEntry(c, f);
}

int xlfont_DeleteLastFont(DlContext *c) {
  if (!c->cache || !c->cache->first) return -1;
  DlFont *last = c->cache->first;
  while (last->next) last = last->next;
  return removeEntry(c, last);
}

int xlfont_DeleteCache(DlContext *c) {
  if (!c->cache) return 0;
  // Ends because each call takes one entry off the list, whether or not its operator could be
  // written.
  while (c->cache->first) {
    if (xlfont_DeleteLastFont(c) != 0) {
      // Output has failed for good: what is left is only freed.
      xlfont_FreeCache(c->cache);
      if (c->out && c->out->cache) xl_initfontcgs(c->out->cache);
      return -1;
    }
  }
  return 0;
}

// ---- headers -------------------------------------------------------------------------

namespace {

bool glyphMetricsInChar(const DlContext *c) { return (c->caps & CAPS_GLYPH_METRICS_IN_CHAR) != 0; }

// The operators take the name as counted bytes, without its terminator.
int sendNameOp(DlContext *c, const DlRun *run, int (*fn)(XlOutput *, const BYTE *, DWORD)) {
  return fn(c->out, reinterpret_cast<const BYTE *>(run->name), nameLen(run->name));
}

int readFontHeader(DlContext *c, const BYTE *data, DWORD size) {
  // The header goes out in pieces of at most XL_FONTHEADER_PIECE bytes, the last one taking the
  // rest, as the length passed on is only a WORD.
  for (DWORD at = 0; at < size;) {
    DWORD piece = size - at > XL_FONTHEADER_PIECE ? XL_FONTHEADER_PIECE : size - at;
    if (xl_ReadFontHeader(c->out, data + at, WORD(piece))) return -1;
    at += piece;
  }
  return 0;
}

// The first 8 bytes, common to both header kinds. The technology is 1 for TrueType and 254 for
// bitmap fonts; the segments follow at byte 8.
void headerStart(BYTE *h, const DlRun *run, BYTE technology, WORD capacity) {
  h[0] = 0;
  h[1] = 0;
  be_Put16(h + 2, run->symbolSet);
  h[4] = technology;
  h[5] = 0;
  be_Put16(h + 6, capacity);
}

// Distinct keys of the run that the font does not hold yet.
DWORD newKeys(DlFont *f, DWORD n, const WORD *keys) {
  // One flag for each possible 16-bit key, so that repeats count once: a font holding 36 and 72
  // gains one key from a run of 36, 80, 80.
  std::vector<bool> seen(65536, false);
  WORD *t = slots(f);
  for (WORD i = 0; i < f->glyphCount; ++i) seen[t[i]] = true;
  DWORD fresh = 0;
  for (DWORD i = 0; i < n; ++i)
    if (!seen[keys[i]]) {
      seen[keys[i]] = true;
      ++fresh;
    }
  return fresh;
}

}  // namespace

// Builds the header in one block: 8 common bytes, a GT segment holding a small TrueType file with
// just the named tables, and a closing segment. The caller releases the block with free(). Null
// means too large or out of memory.
BYTE *xltext_Create_XLFontHeader(const DlRun *run, WORD capacity, const TtTableInfo *ti, const DWORD *names,
                                 DWORD nameCount, DWORD *size) {
  *size = 0;
  uint64_t gt = 12 + 16 * uint64_t(nameCount) + xltext_GetAllTableSize(ti, names, nameCount);
  uint64_t total = 8 + 6 + gt + 6;
  if (total > kMaxHeaderBytes) return nullptr;
  BYTE *h = static_cast<BYTE *>(calloc(1, size_t(total)));
  if (!h) return nullptr;
  headerStart(h, run, 1, capacity);
  h[8] = 'G';
  h[9] = 'T';
  be_Put32(h + 10, DWORD(gt));
  BYTE *g = h + 14;
  memcpy(g, ti->version, 4);
  WORD n = WORD(nameCount);
  WORD pow = 1, k = 0;
  // Finds the largest power of two not above the table count, from which the directory's search
  // fields come. Six tables give 4 and k = 2, so 64, 2 and 32 are stored; eight give 128, 3 and 0.
  while (n && DWORD(pow) * 2 <= n) {
    pow = WORD(pow * 2);
    ++k;
  }
  be_Put16(g + 4, n);
  be_Put16(g + 6, WORD(16 * pow));
  be_Put16(g + 8, k);
  be_Put16(g + 10, WORD(16 * (n - pow)));
  DWORD entry = 12, data = 12 + 16 * nameCount;
  for (DWORD i = 0; i < nameCount; ++i) {
    // gdir gets a directory entry whose checksum, offset and length stay zero from calloc, and no
    // data.
    if (names[i] == kTagGdir) {
      be_Put32(g + entry, kTagGdir);
      entry += 16;
      continue;
    }
    const BYTE *t;
    DWORD len;
    if (xltext_GetTable(ti, names[i], &t, &len) != 0) continue;
    be_Put32(g + entry, names[i]);
    be_Put32(g + entry + 4, xltext_CalcCheckSum(t, len));
    be_Put32(g + entry + 8, data);
    be_Put32(g + entry + 12, len);
    entry += 16;
    memcpy(g + data, t, len);
    // Must advance by the same padded size that the total was summed from, or the copies would
    // leave the block. The padding bytes are already zero.
    data += xltext_GetTable_4B(ti, names[i]);
  }
  // The closing segment: type 0xFFFF and a length of 0, whose four bytes are left zero.
  BYTE *nul = g + gt;
  nul[0] = 0xFF;
  nul[1] = 0xFF;
  *size = DWORD(total);
  return h;
}

int xltext_SendFontHeader_TT(DlContext *c, const DlRun *run, WORD capacity, const TtTableInfo *ti) {
  bool woM = glyphMetricsInChar(c);
  const DWORD *names = woM ? FontHeaderNames_woM : FontHeaderNames_wHM;
  DWORD count = woM ? 6 : 8;
  if (sendNameOp(c, run, xl_BeginFontHeader)) return -1;
  DWORD size;
  BYTE *h = xltext_Create_XLFontHeader(run, capacity, ti, names, count, &size);
  if (!h) return -1;
  // The result is held back so that the block is freed on failure as well.
  int r = readFontHeader(c, h, size);
  free(h);
  if (r || xl_EndFontHeader(c->out)) return -1;
  return 0;
}

int xltext_SendFontHeader_BM(DlContext *c, const DlRun *run, WORD capacity) {
  // 8 common bytes, a BR segment of 2 + 4 + 4 bytes with the x and y resolution, and 6 bytes of
  // closing segment whose zero length comes from the initializer.
  BYTE h[24] = {};
  headerStart(h, run, 254, capacity);
  h[8] = 'B';
  h[9] = 'R';
  be_Put32(h + 10, 4);
  be_Put16(h + 14, c->xRes);
  be_Put16(h + 16, c->yRes);
  h[18] = 0xFF;
  h[19] = 0xFF;
  if (sendNameOp(c, run, xl_BeginFontHeader) || xl_ReadFontHeader(c->out, h, sizeof h) ||
      xl_EndFontHeader(c->out))
    return -1;
  return 0;
}

// Makes sure the font of a run is known to the device and has room for the run's glyphs. It must
// come before xltext_SendChar, which fails for a font without cache entry. keys are the glyph keys
// as they are before being turned into codes.
int xltext_SendFontHeader(DlContext *c, const DlRun *run, DWORD glyphs, const WORD *keys, const TtTableInfo *ti) {
  if (!c || !c->cache || !run || !nameFits(run->name) || (glyphs && !keys)) return -1;
  if (run->kind == FONTKIND_TRUETYPE && !ti) return -1;
  bool renew = xlfont_CheckOverflow(c->cache, run->name, glyphs) == 1;
  // A separate table sized too small for what this run adds starts over too.
  DlFont *cached = xlfont_Find(c->cache, run->name);
  if (!renew && cached && cached->separate &&
      uint64_t(cached->glyphCount) + newKeys(cached, glyphs, keys) > cached->capacity)
    renew = true;
  if (renew) {
    // The old font has to go before the lookup below, which would otherwise find it and send no
    // header. Its codes go with it, so its glyphs are downloaded anew when next used.
    if (xlfont_DeleteFont(c, run->name) != 0) return -1;
    if (c->out->cache) xl_initfontcgs(c->out->cache);
  }
  BOOL separate = glyphs >= DLFONT_INLINE_SLOTS;
  WORD capacity = DLFONT_INLINE_SLOTS;
  if (separate) {
    // A TrueType table gets a slot for every glyph in the font and so need not grow; a bitmap font
    // gets as many slots as this run has glyphs.
    DWORD want = run->kind == FONTKIND_TRUETYPE ? ti->numGlyphs : glyphs;
    if (want < glyphs && run->kind != FONTKIND_TRUETYPE) want = glyphs;
    if (want > 0xFFFF) want = 0xFFFF;
    capacity = WORD(want);
  }
  BOOL present;
  if (xlfont_CheckAndAddFont(c->cache, run->kind, separate, capacity, run->name, &present) != 0) return -1;
  // The header went out when the entry was made.
  if (present) return 0;
  int r = run->kind == FONTKIND_BITMAP ? xltext_SendFontHeader_BM(c, run, capacity)
                                       : xltext_SendFontHeader_TT(c, run, capacity, ti);
  return r;
}

// ---- characters ------------------------------------------------------------------------

namespace {

int sendTTGlyph(DlContext *c, WORD glyph, WORD code, const TtTableInfo *ti, int depth, DWORD *sent);

// The component glyphs of a composite, each sent with the component code.
int sendComponents(DlContext *c, const BYTE *g, DWORD len, const TtTableInfo *ti, int depth, DWORD *sent) {
  if (depth >= kMaxComponentDepth) return -1;
  // Component records start after the 10 bytes of contour count and bounding box. Flag 0x01 makes
  // the arguments words, 0x08, 0x40 and 0x80 add 2, 4 or 8 bytes of scale, and 0x20 says another
  // record follows. Flags 0x23 at 10 thus lead on to 10 + 4 + 4 = 18.
  uint64_t at = 10;
  for (;;) {
    if (!inside(at, 4, len)) return -1;
    WORD flags = be_Get16(g + at), comp = be_Get16(g + at + 2);
    at += 4 + ((flags & 0x01) ? 4 : 2);
    if (flags & 0x08) at += 2;
    else if (flags & 0x40) at += 4;
    else if (flags & 0x80) at += 8;
    if (at > len) return -1;
    if (++*sent > kMaxComponentsSent) return -1;
    // Components are not entered in the cache, so one shared by two composites is sent with each.
    // The composite's data names them by glyph number, not by character code, which is why they
    // can share one code.
    if (sendTTGlyph(c, comp, TT_COMPONENT_CODE, ti, depth + 1, sent) != 0) return -1;
    if (!(flags & 0x20)) return 0;
  }
}

int sendTTGlyph(DlContext *c, WORD glyph, WORD code, const TtTableInfo *ti, int depth, DWORD *sent) {
  const BYTE *g;
  DWORD len;
  if (xltext_GetGlyph(ti, glyph, &g, &len) != 0) return -1;
  bool cls1 = glyphMetricsInChar(c);
  DWORD head = cls1 ? 10 : 6;
  // The size field has 16 bits and counts from itself to the end of the data. An outline of 100
  // bytes gives 104 in class 0, or 108 in class 1 with the two metrics.
  if (uint64_t(len) + (cls1 ? 8 : 4) > 0xFFFF) return -1;
  std::vector<BYTE> ch(head + len);
  ch[0] = 1;
  ch[1] = cls1 ? 1 : 0;
  be_Put16(&ch[2], WORD(len + (cls1 ? 8 : 4)));
  if (cls1) {
    WORD aw;
    SHORT lsb;
    if (xltext_GetAWandLSB(ti, glyph, &aw, &lsb) != 0) return -1;
    be_Put16(&ch[4], WORD(lsb));
    be_Put16(&ch[6], aw);
  }
  // In both classes the glyph number is the last field before the outline.
  be_Put16(&ch[head - 2], glyph);
  if (len) memcpy(&ch[head], g, len);
  if (xl_ReadChar(c->out, code, ch.data(), DWORD(ch.size()))) return -1;
  // A negative contour count marks a composite glyph. An empty glyph has no count to read, so the
  // length is tested first.
  if (len >= 2 && SHORT(be_Get16(g)) < 0) return sendComponents(c, g, len, ti, depth, sent);
  return 0;
}

const GLYPHBITS *glyphBits(FONTOBJ *pfo, const GLYPHPOS *gp) {
  // Bits that came along with the glyph position are used first; the engine is asked only without
  // them.
  if (gp->pgdf && gp->pgdf->pgb) return gp->pgdf->pgb;
  if (!pfo) return nullptr;
  HGLYPH hg = gp->hg;
  PVOID pv = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1 || !pv) return nullptr;
  const GLYPHDATA *gd = static_cast<const GLYPHDATA *>(pv);
  return gd->gdf.pgb;
}

}  // namespace

int xltext_SendChar_TT(DlContext *c, WORD glyph, WORD code, const TtTableInfo *ti) {
  DWORD sent = 0;
  return sendTTGlyph(c, glyph, code, ti, 0, &sent);
}

// Works out by how many pixels simulated bold widens a bitmap, as left, top, right, bottom.
void xltext_CalcSimBoldBitmap(LONG charSize, WORD xRes, LONG ext[4]) {
  LONG res = xRes ? xRes : 72;
  // The size in hundredths of a point: 50 pixels at 300 dots per inch give 1200, which is 12
  // points and adds one pixel at the top and one at the right.
  int64_t b = int64_t(charSize) * 7200 / res;
  LONG l = 0, t = 0, r = 0, bo = 0;
  if (b < 650) {
  } else if (b < 1500) {
    t = 1;
    r = 1;
  } else if (b < 2100) {
    l = t = r = bo = 1;
  } else if (b < 2500) {
    l = 1;
    t = 2;
    r = 2;
    bo = 1;
  } else if (b < 2900) {
    l = t = r = bo = 2;
  } else {
    // Grows by one pixel per 6 points, and an odd total favours top and right: 2900 gives 5, split
    // into 2 left and bottom, 3 top and right.
    int64_t tt = 5 + (b - 2900) / 600;
    if (tt > 64) tt = 64;  // a sane ceiling for absurd sizes
    l = LONG(tt / 2);
    t = LONG(tt - tt / 2);
    r = t;
    bo = l;
  }
  ext[0] = l;
  ext[1] = t;
  ext[2] = r;
  ext[3] = bo;
}

// Thickens a glyph by OR-ing shifted copies of it into dst, which must hold the enlarged bitmap
// with rows padded to whole bytes.
void xltext_MakeSimBoldBitmap(const BYTE *src, LONG w, LONG h, const LONG ext[4], BYTE *dst) {
  LONG W = w + ext[0] + ext[2], H = h + ext[1] + ext[3];
  size_t sstride = size_t(w + 7) / 8, dstride = size_t(W + 7) / 8;
  memset(dst, 0, dstride * size_t(H));
  auto stamp = [&](LONG ox, LONG oy) {
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x)
        if (src[size_t(y) * sstride + size_t(x) / 8] & (0x80 >> (x & 7))) {
          LONG dx = x + ox, dy = y + oy;
          dst[size_t(dy) * dstride + size_t(dx) / 8] |= BYTE(0x80 >> (dx & 7));
        }
  };
  // Copies are placed at the offsets on the rim of the growth rectangle, and one more at the
  // original position. Growth of 2 on each side gives 16 rim copies plus the centre; for small
  // growth the last copy only repeats one already made.
  LONG rw = ext[0] + ext[2], rh = ext[1] + ext[3];
  for (LONG y = 0; y <= rh; ++y)
    for (LONG x = 0; x <= rw; ++x)
      if (x == 0 || y == 0 || x == rw || y == rh) stamp(x, y);
  stamp(ext[0], ext[1]);
}

int xltext_SendChar_BM(DlContext *c, const DlRun *run, FONTOBJ *pfo, const GLYPHPOS *gp, WORD code) {
  const GLYPHBITS *gb = glyphBits(pfo, gp);
  if (!gb) return -1;
  LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
  if (w < 0 || h < 0 || w > 0x7FFF || h > 0x7FFF) return -1;
  LONG ext[4] = {0, 0, 0, 0};
  if (run->flFontType & FO_SIM_BOLD) xltext_CalcSimBoldBitmap(LONG(run->charSize), c->xRes, ext);
  LONG W = w + ext[0] + ext[2], H = h + ext[1] + ext[3];
  if (W > 0xFFFF || H > 0xFFFF) return -1;
  size_t stride = size_t(W + 7) / 8;
  uint64_t bytes = uint64_t(stride) * uint64_t(H);
  if (bytes > 0x7FFFFFF0u) return -1;
  std::vector<BYTE> ch(10 + size_t(bytes));
  ch[0] = 0;
  ch[1] = 0;
  // The offsets move with the growth, and y changes from downward to upward. A 10 by 20 bitmap
  // with origin (1, -20), grown by one at top and right, is sent with left 1, top 21, width 11 and
  // height 21.
  be_Put16(&ch[2], WORD(SHORT(gb->ptlOrigin.x - ext[0])));
  be_Put16(&ch[4], WORD(SHORT(ext[1] - gb->ptlOrigin.y)));
  be_Put16(&ch[6], WORD(W));
  be_Put16(&ch[8], WORD(H));
  if (ext[0] | ext[1] | ext[2] | ext[3]) {
    xltext_MakeSimBoldBitmap(gb->aj, w, h, ext, &ch[10]);
  } else if (bytes) {
    // Without growth the source rows have the same byte-padded width as the character's, so they
    // are copied in one go.
    memcpy(&ch[10], gb->aj, size_t(bytes));
  }
  return xl_ReadChar(c->out, code, ch.data(), DWORD(ch.size())) ? -1 : 0;
}

// Replaces each glyph key in codes by its character code, in place, downloading the glyphs the
// font does not hold yet. After a failure the array may hold a mix of both and must not be shown.
int xltext_SendChar(DlContext *c, const DlRun *run, FONTOBJ *pfo, DWORD count, const GLYPHPOS *pgp, WORD *codes,
                    const TtTableInfo *ti) {
  if (!c || !run || (count && (!codes || !pgp))) return -1;
  bool begun = false;
  for (DWORD i = 0; i < count; ++i) {
    WORD code;
    BOOL present;
    if (xlfont_CheckAndAddGlyphID(c->cache, codes[i], &code, run->name, &present) != 0) return -1;
    if (!present) {
      // BeginChar waits for the first new glyph, so a run whose glyphs are all present writes
      // nothing.
      if (!begun) {
        if (sendNameOp(c, run, xl_BeginChar)) return -1;
        begun = true;
      }
      int r = run->kind == FONTKIND_TRUETYPE ? xltext_SendChar_TT(c, codes[i], code, ti)
                                             : xltext_SendChar_BM(c, run, pfo, &pgp[i], code);
      if (r) return -1;
    }
    codes[i] = code;
  }
  if (begun && xl_EndChar(c->out)) return -1;
  return 0;
}

// ---- the device -------------------------------------------------------------------------

DlCache *ttdl_Cache(PDEV *p) {
  if (!pdev_IsValid(p)) return nullptr;
  auto *c = static_cast<DlCache *>(p->layers.textDownload);
  // The record is made on first use and hangs on the device until ttdl_Release.
  if (!c) {
    c = static_cast<DlCache *>(NTKernel_MAlloc(sizeof(DlCache)));
    if (!c) return nullptr;
    xlfont_InitCache(c);
    p->layers.textDownload = c;
  }
  return c->signature == DLCACHE_SIGNATURE ? c : nullptr;
}

BOOL ttdl_Context(PDEV *p, DlContext *c) {
  memset(c, 0, sizeof *c);
  c->cache = ttdl_Cache(p);
  if (!c->cache) return FALSE;
  c->out = &p->out;
  c->caps = p->caps[0];
  LONG x = DDMS_GetWord(p, 0x0014), y = DDMS_GetWord(p, 0x0015);
  // A resolution that does not fit a WORD becomes 0, for which xltext_CalcSimBoldBitmap assumes
  // 72; y falls back to x.
  c->xRes = x > 0 && x <= 0xFFFF ? WORD(x) : 0;
  c->yRes = y > 0 && y <= 0xFFFF ? WORD(y) : c->xRes;
  return TRUE;
}

// An empty cache needs no record: it goes with its last font, so that a
// device keeps nothing between pages and the engine frees nothing at the end.
int fcache_InitPage(PDEV *p) {
  if (!pdev_IsValid(p)) return -1;
  // Drops the records without writing any operator, unlike fcache_DeletePage.
  ttdl_Release(p);
  return 0;
}

int fcache_DeletePage(PDEV *p) {
  DlContext c;
  // Tested before ttdl_Context, which would otherwise create a cache only to have it deleted.
  if (!pdev_IsValid(p) || !p->layers.textDownload) return 0;
  if (!ttdl_Context(p, &c)) return -1;
  int r = xlfont_DeleteCache(&c);
  ttdl_Release(p);
  return r;
}

int page_ReleaseFontCache_pdl(PDEV *) { return 1; }

void ttdl_Release(PDEV *p) {
  if (!pdev_IsValid(p)) return;
  auto *c = static_cast<DlCache *>(p->layers.textDownload);
  if (!c || c->signature != DLCACHE_SIGNATURE) return;
  xlfont_FreeCache(c);
  // The signature is cleared before the memory goes, and the device's pointer after it, so the
  // next ttdl_Cache starts with a new record.
  c->signature = 0;
  NTKernel_MFree(c);
  p->layers.textDownload = nullptr;
}
