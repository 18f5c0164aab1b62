// Colour judgement of stream objects (automatic colour mode per page) and
// the few-colour count of a page.
//
// Pixel data are rows packed to whole bytes without padding; every entry
// point takes the byte count really there and never reads past it.
// Colour triples arrive in stream order: blue, green, red.
#pragma once

#include <stddef.h>

#include "win/windef.h"
#include "xlctl.h"

// The few-colour record (xlctl.h), carried at offsets 12..87 of the
// page-control block and saved with every stored page. Colour value: first
// stream byte in bits 16..23, second 8..15, third 0..7.
inline constexpr WORD FEWCOLOR_MAX_LIMIT = 15;
inline constexpr DWORD FEWCOLOR_WHITE = 0xFFFFFF;

// Judgements.
enum : LONG {
  CJ_COLOR = 1,
  CJ_GRAY = 2,
  CJ_VAGUE_GRAY = 3,
  CJ_NOT_JUDGED = 4,
};
// Tests.
enum : int { CJ_TEST_STRICT = 1, CJ_TEST_VAGUE = 2 };
// Image kinds of the colour stage's image description.
enum : BYTE {
  XLIMG_GRAY_DIRECT = 3,
  XLIMG_RGB_DIRECT = 4,
  XLIMG_JPEG = 5,
  XLIMG_GRAY_INDEXED = 10,
  XLIMG_RGB_INDEXED = 11,
};

// The page's colour state as the job output keeps it; the colour stage fills
// this from its job. Each function gets `arg`.
typedef struct ColorJudgePage {
  void *arg;
  // 1 when the page's colour mode is already fixed.
  int (*isFixedAutoColorMode)(void *arg);
  // While undecided: 1 when the job's vague-auto flag is clear (strict test).
  int (*isFixedVagueAutoColor)(void *arg);
  // While undecided: makes the page a colour page; -1 when refused.
  int (*setColorModeToColor)(void *arg);
} ColorJudgePage;

// One object's pixels for judging and counting. Indexed data (1, 4, 8 bits)
// need a palette of paletteEntries three-byte entries.
typedef struct ColorJudgeObject {
  const BYTE *pixels;
  size_t pixelBytes;
  DWORD width;
  DWORD rows;
  const BYTE *palette;
  DWORD paletteEntries;
  BYTE kind;
  BYTE bitsPerPixel;
} ColorJudgeObject;

// Width x rows three-byte pixels, packed.
inline ColorJudgeObject ColorJudge_DirectObject(const BYTE *pixels, DWORD width, DWORD rows) {
  ColorJudgeObject o{};
  o.pixels = pixels;
  o.pixelBytes = (size_t)width * rows * 3;
  o.width = width;
  o.rows = rows;
  o.kind = XLIMG_RGB_DIRECT;
  o.bitsPerPixel = 24;
  return o;
}

int ColorJudge_InitColorJudgeInfo(LONG **info);
int ColorJudge_DisposeColorJudgeInfo(LONG **info);
// 0 success, -1 failure; *info holds the object's judgement.
int ColorJudge_JudgeObjectColor(LONG *info, FewColorRecord *few, const ColorJudgePage *page,
                                const ColorJudgeObject *obj);
// 1 colour, 2 gray, -1 failure.
int ColorJudge_JudgeObjectColorForGrayH(const LONG *info, const ColorJudgeObject *obj, int strict);
// test 1 strict gives 1 or 2, test 2 vague gives 1 or 3, anything else (and
// data too short for the dimensions, or an index beyond the palette) 4.
LONG ColorJudge_JudgeFullColorData(const BYTE *pixels, size_t bytes, DWORD width, DWORD rows, int test);
LONG ColorJudge_JudgeIndexColorData(const BYTE *pixels, size_t bytes, DWORD width, DWORD rows,
                                    const BYTE *palette, DWORD entries, int bits, int test);
int ColoJudge_IsStrictGrayPixel(BYTE a, BYTE b, BYTE c);
int ColoJudge_IsVagueGrayPixel(BYTE a, BYTE b, BYTE c);

// Few-colour count: 0, or the OR of the parts' results; -1 for a missing
// record or data.
int fewColor_init(FewColorRecord *rec, int on, int limit, DWORD whiteMode);
int fewColor_countColorsOnPixel(FewColorRecord *rec, DWORD value);
// Palette entries bound every index; an index beyond them fails (-1).
int fewColor_countColorsInDIB(FewColorRecord *rec, const BYTE *pixels, size_t bytes, DWORD width, WORD rows,
                              int bits, int colorFlag, const BYTE *palette, DWORD entries);
int fewColor_countColorsInScanLine1Bit(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette,
                                       DWORD entries, int colorFlag);
int fewColor_countColorsInScanLine4Bit(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette,
                                       DWORD entries, int colorFlag);
int fewColor_countColorsInScanLine8Bit(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette,
                                       DWORD entries, int colorFlag);
int fewColor_countColorsInBmpPixelOrder(FewColorRecord *rec, const BYTE *row, DWORD width, int byteOrder,
                                        int colorFlag);
int fewColor_margeInfo(FewColorRecord *rec, const FewColorRecord *other);
int fewColor_addColorCountBits(const FewColorRecord *rec, BYTE colorArg, BYTE *out);

// Packed bytes of one row of `width` pixels of `bits` each.
inline size_t ColorJudge_RowBytes(DWORD width, int bits) { return ((size_t)width * (size_t)bits + 7) / 8; }
