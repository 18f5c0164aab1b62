// The printer's resident fonts: the device-font metrics block (XFM) of each
// font record of the model file turned into what the engine lays text out
// with, the engine's font queries, and per device the entries that text
// output names device fonts by and that substitution scores.
//
// XFM (little-endian). The fixed fields stand at these offsets of the block;
// every offset field counts from byte 6 of the block:
//   0  6 not read            30 1 pitch and family (low nibble 0: fixed)
//  10  2 vertical res        31 2 average width (0: computed)
//  12  2 horizontal res      33 2 maximum width
//  14  2 ascent              35 1 first char   36 1 last char
//  16  2 internal leading    37 1 default char 38 1 break char (from first)
//  18  2 external leading    45 4 face name (ANSI, NUL; the family follows)
//  20  1 italic              59 4 extended text metrics (26 16-bit fields)
//  21  1 underline           63 4 width table (int16 per char, 0: none)
//  22  1 strike-out          71 4 kerning table (u16 n, n x {c1, c2, s16})
//  23  2 weight              79 4 font ID (hex digits, NUL)
//  25  1 character set       83 4 extended width tables (0: none)
// Extended width tables at E: +6 default ranges (u16 n, n x {first, last,
// width}), +10 area tables (4 unused, u16 n, n x {u16 first, u16 last, u32
// offset of int16 widths}), +14 code-width pairs (u16 n, n x {code, width},
// ascending). Widths are 1/1000 em.
//
// For text output: a device font of the engine (FO_TYPE_DEVICE) names its
// entry through dfont_EntryOfFace; a substituted TrueType face gets one from
// common_selectSubstFont or common_selectDevFont (fontsel.h, with the
// device's &p->ttSubst, p->printer and &p->model). The characters of a run
// are checked against the entry's own metrics (dfont_LoadEntryMetrics, that
// is GetXFM and pntfmConvertXfmToNtm) with xfm_getCharWidth on the record's
// reader, and NtfmFree after the run.
#pragma once

#include <stddef.h>

#include "win/winddi.h"
#include "win/windef.h"

struct PDEV;

enum : DWORD {
  XFM_HEAD = 6,        // bytes before the part the offsets count from
  XFM_MIN_SIZE = 87,   // up to the end of the extended-tables offset
  DFONT_XLNAME = 16,   // PCL XL font name, padded with blanks
  DFONT_FACE_MAX = 32, // characters of an entry's face name
  DFONT_DEFAULT_SYMBOLSET = 590,
  NTFM_VERSION = 0x00010000,
  NTFM_IFI_OFFSET = 676,
  NTFM_FONTSIM_SIZE = 72,  // the three offsets and three FONTDIFF records
  DFONT_DEVMETRICS_SIZE = 124,
};

// Reads inside one XFM (from byte 6). A read that does not lie wholly
// inside the readable bytes gives 0 and clears valid.
struct XfmReader {
  const BYTE *xfm;
  DWORD base;
  DWORD size;
  BOOL valid;
  BYTE first;
  BYTE last;
  DWORD widthTable;
  DWORD extTables;
  DWORD defRanges;
  WORD defCount;
  DWORD areas;
  WORD areaCount;
  DWORD pairs;
  WORD pairCount;
};

// A device font as text output and substitution see it: one per font
// record of the model file, in record order.
struct DevFontInfo {
  WCHAR *faceName;                // at most 32 characters, device heap
  char xlName[DFONT_XLNAME + 1];  // PCL XL name and a NUL
  WORD symbolSet;
  DWORD fontId;
  BYTE pitchAndFamily;
  BYTE charSet;
  WORD weight;
  BYTE italic;
};

// One block: this head, the IFIMETRICS at NTFM_IFI_OFFSET with its names
// and font simulations, the kerning pairs ended by a zero pair, the XFM
// copy. In the device heap; the reader points into the copy.
struct NTFM {
  DWORD version;
  DWORD size;
  DWORD ifiOffset;
  DWORD kernPairs;
  DWORD kernOffset;
  DWORD xfmSize;
  DWORD xfmOffset;
  DWORD unused;
  DWORD fontId;
  WORD etm[26];
  BOOL readerValid;
  XfmReader reader;
  WORD widths[256];
};
static_assert(sizeof(NTFM) <= NTFM_IFI_OFFSET, "the IFIMETRICS follows the head");

inline IFIMETRICS *ntfm_Ifi(NTFM *m) {
  return reinterpret_cast<IFIMETRICS *>(reinterpret_cast<BYTE *>(m) + m->ifiOffset);
}
inline FD_KERNINGPAIR *ntfm_Kern(NTFM *m) {
  return m->kernOffset ? reinterpret_cast<FD_KERNINGPAIR *>(reinterpret_cast<BYTE *>(m) + m->kernOffset) : nullptr;
}

// The device's tables (PDEV layers.fonts), in its heap.
struct DevFontTables {
  DWORD registered;   // faces 1..registered of the engine
  NTFM **metrics;
  DWORD entries;      // one per font record
  DevFontInfo *info;
  WORD *records;      // every font-record number, in order
  DWORD recordCount;
};

// ---- the XFM ------------------------------------------------------------------

// FALSE when the block is too short for its fixed fields.
BOOL setVrdFontInfo(XfmReader *r, const BYTE *xfm, DWORD size);
WORD xfmGetWord(XfmReader *r, DWORD offset);
DWORD xfmGetDWORD(XfmReader *r, DWORD offset);
// The address of count bytes at offset, or none (and valid cleared).
const BYTE *xfmGetPtr(XfmReader *r, DWORD offset, DWORD count);
// Width in 1/1000 em, or -1.
LONG xfm_getCharWidth(XfmReader *r, WORD code);
// 0xFFFF for a missing or invalid text.
WORD xfmStrToHex(const char *text);
DWORD HEXStr2DWORD(const char *text);

// Sizes of a metrics record over the XFM: 0 when the XFM is unusable.
DWORD MakeNtfmSZ(const BYTE *xfm, DWORD size);
// A metrics record in the device heap, or none.
NTFM *pntfmConvertXfmToNtm(PDEV *p, const BYTE *xfm, DWORD size);
void NtfmFree(PDEV *p, NTFM *m);
// The same over any allocator (fuzzing, tests); free with free().
NTFM *dfont_BuildNtfm(const BYTE *xfm, DWORD size, void *(*alloc)(size_t));

// ---- model-file records -----------------------------------------------------

// Copies the XFM of font record n (from 1) into engine memory (XFMFree) and
// reads the record's PCL XL name (16 bytes, blank-padded) and symbol set;
// name and symbol set keep what they held when the record has none.
int GetXFM(PDEV *p, BYTE **xfm, DWORD *size, WORD n, char name[DFONT_XLNAME], WORD *symbolSet);
void XFMFree(BYTE *xfm);
WORD GetXFMnum(PDEV *p);

// ---- the device ---------------------------------------------------------------

// Builds the tables; 0 when there are none or the set-up failed.
int EnablePDEVDeviceFonts(PDEV *p);
BOOL EnableDriverDeviceFonts(void);
DevFontTables *dfont_Tables(PDEV *p);  // none without device fonts
// 0-based entry of the first record with the font ID, or -1.
LONG FontID2FontIndex(PDEV *p, DWORD fontId);
// The entry a registered face (1-based) stands for, or -1.
LONG dfont_EntryOfFace(PDEV *p, ULONG iFace);
// The registered face's metrics, or none.
NTFM *dfont_FaceMetrics(PDEV *p, ULONG iFace);
FD_GLYPHSET *GetVRDGlyphSet(PDEV *p, ULONG iFace);
// A new metrics record of an entry (0-based), whether registered or not;
// free with NtfmFree. None for an entry the device does not have.
NTFM *dfont_LoadEntryMetrics(PDEV *p, LONG entry);

// The Shift-JIS glyph set as stored (resource 6 of type 260): u32 cjThis,
// u32 flAccel, u32 cGlyphsSupported, u32 cRuns, cRuns x {u16 wcLow, u16
// cGlyphs, u32 unused}, then the runs' 32-bit handles in run order. A new
// engine block with the handle pointers set, or none for a damaged one.
FD_GLYPHSET *dfont_LoadGlyphSet(const BYTE *bytes, DWORD size);

// The drawing-hook workers.
PIFIMETRICS DDI_DrvQueryFont(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid);
PVOID DDI_DrvQueryFontTree(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR *pid);
LONG DDI_DrvQueryFontData(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd, PVOID pv, ULONG cjSize);
BOOL DDI_DrvQueryAdvanceWidths(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH *phg, PVOID pvWidths, ULONG cGlyphs);
ULONG DDI_DrvGetGlyphMode(DHPDEV d, FONTOBJ *pfo);
