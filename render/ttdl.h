// Soft-font download: the TrueType tables a download needs (also from a
// member of a font collection), the PCL XL font headers (GT, BR and NULL
// segments) and characters, and the per-device download cache that says
// which fonts and glyphs the printer holds and the code each glyph got.
//
// Everything read from a font file is outside input: every offset and
// length is checked against the bytes of the file, in 64 bits.
//
// Font header (big-endian): 0 format 0; 1 orientation 0; 2 u16 symbol set;
// 4 technology (1 TrueType, 254 bitmap); 5 variety 0; 6 u16 number of
// characters (the glyph table's capacity); 8 segments {2-byte signature,
// u32 size, data}: "BR" {u16 x res, u16 y res} or "GT" {an sfnt font of
// the listed tables}, then the NULL segment 0xFFFF with size 0.
//
// TrueType character: 1, class (0, or 1 with the metrics in it), u16 size
// (glyph length + 4, or + 8 for class 1), [s16 lsb, u16 aw], u16 glyph
// index, the 'glyf' bytes. Bitmap character: 0, 0, s16 left, s16 top,
// u16 width, u16 height, rows of ceil(width/8) bytes, msb leftmost.
#pragma once

#include <stddef.h>

#include "render/xl/xlop.h"
#include "win/winddi.h"
#include "win/windef.h"

struct PDEV;

enum : BYTE { FONTKIND_DEVICE = 0, FONTKIND_TRUETYPE = 1, FONTKIND_BITMAP = 2 };

inline constexpr DWORD DLFONT_NAME_SIZE = 105;  // with its NUL
inline constexpr WORD DLFONT_INLINE_SLOTS = 1024;
inline constexpr WORD DLFONT_INLINE_LIMIT = 1023;  // glyphs an inline table takes
inline constexpr WORD TT_COMPONENT_CODE = 0xFFFF;
inline constexpr DWORD TT_MAX_TABLES = 18;
inline constexpr WORD XL_TT_SYMBOLSET = 590;
inline constexpr WORD XL_BM_SYMBOLSET = 309;
inline constexpr DWORD XL_FONTHEADER_PIECE = 65535;
// Capability word of the model (key 26): every TrueType character carries
// its own metrics and the header has no horizontal metrics.
inline constexpr DWORD CAPS_GLYPH_METRICS_IN_CHAR = 0x20000000;

// ---- TrueType tables -------------------------------------------------------------

constexpr DWORD TtTag(const char (&s)[5]) {
  return DWORD(BYTE(s[0])) << 24 | DWORD(BYTE(s[1])) << 16 | DWORD(BYTE(s[2])) << 8 | DWORD(BYTE(s[3]));
}

struct TtTableEntry {
  DWORD tag;
  DWORD offset;  // from the start of the font file
  DWORD length;
};

// What one run needs of its font file; not kept.
struct TtTableInfo {
  BYTE version[4];
  const BYTE *file;
  DWORD fileSize;
  WORD numGlyphs;
  WORD numHMetrics;
  WORD locFormat;
  DWORD count;
  TtTableEntry tables[TT_MAX_TABLES];
};

// The 18 tables recorded, in this order.
extern const DWORD TableInfoNames[TT_MAX_TABLES];
extern const DWORD FontHeaderNames_woM[6];
extern const DWORD FontHeaderNames_wHM[8];

// The table directory of the font (of the collection member whose full name,
// platform 3 name 4, is the face without a leading "@"). 0 or -1.
int xltext_CreateTableInfo(const BYTE *file, DWORD size, LPCWSTR face, TtTableInfo *ti);
// Offset of the member's sfnt header inside a collection, or -1.
int64_t xltext_GetTTFHead(const BYTE *file, DWORD size, LPCWSTR face);
// 0 with the table's bytes, -1 when the font has none.
int xltext_GetTable(const TtTableInfo *ti, DWORD tag, const BYTE **data, DWORD *length);
// Length rounded up to 4; 0 for a table the font lacks.
DWORD xltext_GetTable_4B(const TtTableInfo *ti, DWORD tag);
// Sum of the padded lengths of the listed tables the font has.
uint64_t xltext_GetAllTableSize(const TtTableInfo *ti, const DWORD *names, DWORD count);
// Sum of the big-endian words over the length rounded up to 4 (zero-padded).
DWORD xltext_CalcCheckSum(const BYTE *data, DWORD length);
// A glyph's 'glyf' bytes (none for an empty glyph). 0 or -1.
int xltext_GetGlyph(const TtTableInfo *ti, WORD glyph, const BYTE **data, DWORD *length);
int xltext_GetAWandLSB(const TtTableInfo *ti, WORD glyph, WORD *aw, SHORT *lsb);
// The first platform-3 subtable of format 4: found and its encoding 0
// (symbol). -1 for a font without 'cmap'.
int xltext_CheckCmapSubtable4(const TtTableInfo *ti, BOOL *hasMap4, BOOL *symbol);
// Glyph of a code in that subtable; covered says whether a segment holds it.
WORD xltext_Cmap4Lookup(const TtTableInfo *ti, WORD code, BOOL *covered);
// Symbol-font text to glyph indexes through the format-4 map.
int xltext_ConvertSymbolGlyph(const TtTableInfo *ti, const IFIMETRICS *ifi, const WCHAR *text, DWORD count,
                              WORD *glyphs);

// ---- download cache --------------------------------------------------------------

struct DlFont {
  DlFont *next;  // less recently used
  char name[DLFONT_NAME_SIZE];
  BYTE kind;
  WORD glyphCount;  // the next free character code
  WORD inlineTable[DLFONT_INLINE_SLOTS];
  DWORD separate;
  WORD capacity;
  WORD *table;  // separate table: capacity slots
};

struct DlCache {
  DWORD signature;
  WORD count;
  DlFont *first;  // most recently used
};
inline constexpr DWORD DLCACHE_SIGNATURE = 0x4C445454;  // "TTDL"

// Where the cache writes and what it resets when it empties.
struct DlContext {
  DlCache *cache;
  XlOutput *out;
  DWORD caps;   // model capability word (key 26)
  WORD xRes;    // settings 0x0014 and 0x0015
  WORD yRes;
};

void xlfont_InitCache(DlCache *cache);
int xlfont_CheckAndAddFont(DlCache *cache, BYTE kind, BOOL separate, WORD capacity, const char *name,
                           BOOL *present);
DlFont *xlfont_Find(DlCache *cache, const char *name);
int xlfont_CheckOverflow(DlCache *cache, const char *name, DWORD count);
int xlfont_CheckAndAddGlyphID(DlCache *cache, WORD key, WORD *code, const char *name, BOOL *present);
int xlfont_DeleteFont(DlContext *c, const char *name);
int xlfont_DeleteLastFont(DlContext *c);
int xlfont_DeleteCache(DlContext *c);
// Frees every entry without writing (a new document, a released device).
void xlfont_FreeCache(DlCache *cache);

// ---- headers and characters --------------------------------------------------------

// The run's font as the download sees it.
struct DlRun {
  BYTE kind;
  const char *name;
  WORD symbolSet;
  FLOAT charSize;  // device pixels
  FLONG flFontType;
};

int xltext_SendFontHeader(DlContext *c, const DlRun *run, DWORD glyphs, const WORD *keys, const TtTableInfo *ti);
int xltext_SendFontHeader_TT(DlContext *c, const DlRun *run, WORD capacity, const TtTableInfo *ti);
int xltext_SendFontHeader_BM(DlContext *c, const DlRun *run, WORD capacity);
// The whole TrueType header as a block (the caller frees it with free()).
BYTE *xltext_Create_XLFontHeader(const DlRun *run, WORD capacity, const TtTableInfo *ti, const DWORD *names,
                                 DWORD nameCount, DWORD *size);
// Characters of the run: each key's code replaces it. pgp and pfo serve
// bitmap downloads (pfo may be none when every position carries bits).
int xltext_SendChar(DlContext *c, const DlRun *run, FONTOBJ *pfo, DWORD count, const GLYPHPOS *pgp, WORD *codes,
                    const TtTableInfo *ti);
int xltext_SendChar_TT(DlContext *c, WORD glyph, WORD code, const TtTableInfo *ti);
int xltext_SendChar_BM(DlContext *c, const DlRun *run, FONTOBJ *pfo, const GLYPHPOS *gp, WORD code);

// Extensions of a simulated-bold bitmap glyph: left, top, right, bottom.
void xltext_CalcSimBoldBitmap(LONG charSize, WORD xRes, LONG ext[4]);
// The emboldened rows (ceil((w+l+r)/8) bytes each) of a glyph of w x h.
void xltext_MakeSimBoldBitmap(const BYTE *src, LONG w, LONG h, const LONG ext[4], BYTE *dst);

// ---- the device --------------------------------------------------------------------

// The device's cache (made on first use), and its context; none without memory.
DlCache *ttdl_Cache(PDEV *p);
BOOL ttdl_Context(PDEV *p, DlContext *c);
// Lifecycle entries: the first page of a document, the end of each page.
int fcache_InitPage(PDEV *p);
int fcache_DeletePage(PDEV *p);
int page_ReleaseFontCache_pdl(PDEV *p);
void ttdl_Release(PDEV *p);
