// Colour judgement of objects and the few-colour count of a page.
#include "spool/judge.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Pure blue, 255, 0, 0 in stream order, becomes 0xFF0000, and three bytes of 255 become
// FEWCOLOR_WHITE.
constexpr DWORD ColorValue(const BYTE *p) { return ((DWORD)p[0] << 16) | ((DWORD)p[1] << 8) | p[2]; }

// Any test value other than strict is taken as vague here, so the judging functions reject unknown
// tests before they call it.
bool PixelPasses(const BYTE *p, int test) {
  return test == CJ_TEST_STRICT ? ColoJudge_IsStrictGrayPixel(p[0], p[1], p[2]) != 0
                                : ColoJudge_IsVagueGrayPixel(p[0], p[1], p[2]) != 0;
}

LONG GrayResult(int test) { return test == CJ_TEST_STRICT ? CJ_GRAY : CJ_VAGUE_GRAY; }

// Index of pixel x in a packed row.
unsigned IndexAt(const BYTE *row, DWORD x, int bits) {
  switch (bits) {
    // The leftmost pixel sits in the top bit: x = 10 reads byte 1 and shifts it right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    // Even pixels are in the high half of the byte, odd ones in the low half.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

// Each row is rounded up to whole bytes before multiplying: 10 pixels at 1 bit take 2 bytes a row,
// so 3 rows need 6. Surplus bytes are accepted.
bool DataCovers(size_t bytes, DWORD width, DWORD rows, int bits) {
  return (unsigned long long)ColorJudge_RowBytes(width, bits) * rows <= bytes;
}

}  // namespace

int ColoJudge_IsStrictGrayPixel(BYTE a, BYTE b, BYTE c) { return a == b && b == c; }

// Both extremes must lie within a tolerance of the mean, and the tolerance is tighter for light
// pixels. (100, 104, 108) has mean 104 and tolerance 5, so 99..109 holds it and it passes; (200,
// 203, 206) has mean 203 and tolerance 2, and fails because 200 is below 201.
int ColoJudge_IsVagueGrayPixel(BYTE a, BYTE b, BYTE c) {
  if (a == b && b == c) return 1;
  static const float kTolerance[4] = {5.0f, 5.0f, 5.0f, 2.0f};
  float mean = ((float)a + (float)b + (float)c) / 3.0f;
  // The mean is cut to an integer before the division, giving bands 0..63, 64..127, 128..191 and
  // 192..255.
  float t = kTolerance[std::min(3, (int)mean / 64)];
  BYTE lo = std::min({a, b, c});
  BYTE hi = std::max({a, b, c});
  return (float)lo >= mean - t && (float)hi <= mean + t;
}

LONG ColorJudge_JudgeFullColorData(const BYTE *pixels, size_t bytes, DWORD width, DWORD rows, int test) {
  if (test != CJ_TEST_STRICT && test != CJ_TEST_VAGUE) return CJ_NOT_JUDGED;
  // Null pixels are accepted only for an empty area, which then counts as gray because no pixel
  // fails the test.
  if (rows && width && (!pixels || !DataCovers(bytes, width, rows, 24))) return CJ_NOT_JUDGED;
  unsigned long long n = (unsigned long long)width * rows;
  for (unsigned long long i = 0; i < n; ++i)
    if (!PixelPasses(pixels + i * 3, test)) return CJ_COLOR;
  return GrayResult(test);
}

LONG ColorJudge_JudgeIndexColorData(const BYTE *pixels, size_t bytes, DWORD width, DWORD rows,
                                    const BYTE *palette, DWORD entries, int bits, int test) {
  if (test != CJ_TEST_STRICT && test != CJ_TEST_VAGUE) return CJ_NOT_JUDGED;
  if (bits != 1 && bits != 4 && bits != 8) return CJ_NOT_JUDGED;
  if (entries && !palette) return CJ_NOT_JUDGED;
  bool allGray = true;
  // When the whole palette is gray no pixel can show a colour, so the answer is given without
  // looking at the pixel data or its indexes. A palette of no entries takes this way too.
  for (DWORD e = 0; e < entries && allGray; ++e) allGray = PixelPasses(palette + (size_t)e * 3, test);
  if (allGray) return GrayResult(test);
  if (rows && width && (!pixels || !DataCovers(bytes, width, rows, bits))) return CJ_NOT_JUDGED;
  size_t rowBytes = ColorJudge_RowBytes(width, bits);
  for (DWORD y = 0; y < rows; ++y) {
    const BYTE *row = pixels + rowBytes * y;
    for (DWORD x = 0; x < width; ++x) {
      unsigned idx = IndexAt(row, x, bits);
      if (idx >= entries) return CJ_NOT_JUDGED;  // an index the palette does not hold
      // A colour entry in the palette matters only if a pixel uses it. The scan ends at the first
      // such pixel, so a bad index further on is not noticed.
      if (!PixelPasses(palette + (size_t)idx * 3, test)) return CJ_COLOR;
    }
  }
  return GrayResult(test);
}

int ColorJudge_InitColorJudgeInfo(LONG **info) {
  if (!info) return -1;
  *info = static_cast<LONG *>(calloc(1, sizeof(LONG)));
  // The zeroed value is none of the CJ_ judgements until an object has been judged.
  return *info ? 0 : -2;
}

int ColorJudge_DisposeColorJudgeInfo(LONG **info) {
  if (!info) return -1;
  free(*info);
  *info = nullptr;
  return 0;
}

// Judges the object only while the page's colour mode is open, then feeds the few-colour count. On
// a page already fixed, *info becomes CJ_NOT_JUDGED and the call can still succeed, since the
// count goes on without a judgement.
int ColorJudge_JudgeObjectColor(LONG *info, FewColorRecord *few, const ColorJudgePage *page,
                                const ColorJudgeObject *obj) {
  if (!info) return -1;
  if (!page || !few || !obj || !obj->pixels) {
    *info = CJ_NOT_JUDGED;
    return -1;
  }
  int result = 0;
  LONG judgement = CJ_NOT_JUDGED;
  // A page without this callback counts as undecided.
  bool undecided = !page->isFixedAutoColorMode || page->isFixedAutoColorMode(page->arg) != 1;
  if (undecided) {
    int test = (page->isFixedVagueAutoColor && page->isFixedVagueAutoColor(page->arg) == 1) ? CJ_TEST_STRICT
                                                                                             : CJ_TEST_VAGUE;
    if (obj->kind == XLIMG_RGB_DIRECT && obj->bitsPerPixel == 24) {
      judgement = ColorJudge_JudgeFullColorData(obj->pixels, obj->pixelBytes, obj->width, obj->rows, test);
    } else if (obj->kind == XLIMG_RGB_INDEXED && obj->palette &&
               (obj->bitsPerPixel == 1 || obj->bitsPerPixel == 4 || obj->bitsPerPixel == 8)) {
      judgement = ColorJudge_JudgeIndexColorData(obj->pixels, obj->pixelBytes, obj->width, obj->rows,
                                                 obj->palette, obj->paletteEntries, obj->bitsPerPixel, test);
    }
    // On an undecided page, an object of another kind or depth ends here as a failure and is not
    // counted.
    if (judgement == CJ_NOT_JUDGED) result = -1;
  }
  *info = judgement;
  // One colour object turns the page to colour; a missing callback or a refusal makes the call
  // fail, though *info keeps the judgement.
  if (undecided && judgement == CJ_COLOR) {
    if (!page->setColorModeToColor || page->setColorModeToColor(page->arg) == -1) result = -1;
  }
  if (result == 0 && few->active == 1) {
    // The count takes rows as a WORD: 70,000 would be cut to 4,464, so such an object is refused.
    if (obj->rows > 0xFFFF) return -1;
    if (fewColor_countColorsInDIB(few, obj->pixels, obj->pixelBytes, obj->width, (WORD)obj->rows,
                                  obj->bitsPerPixel, 1, obj->palette, obj->paletteEntries) != 0)
      result = -1;
  }
  return result;
}

// Settles the gray question strictly. An earlier CJ_GRAY stands, and an earlier CJ_COLOR stands if
// strict is 1; otherwise 24-bit pixels are tested again. A vague gray object holding (100, 104,
// 108) therefore comes out as colour.
int ColorJudge_JudgeObjectColorForGrayH(const LONG *info, const ColorJudgeObject *obj, int strict) {
  if (!info || !obj || !obj->pixels) return -1;
  if (strict == 1 && *info == CJ_COLOR) return CJ_COLOR;
  if (*info == CJ_GRAY) return CJ_GRAY;
  if (obj->kind == XLIMG_RGB_DIRECT && obj->bitsPerPixel == 24) {
    LONG j = ColorJudge_JudgeFullColorData(obj->pixels, obj->pixelBytes, obj->width, obj->rows, CJ_TEST_STRICT);
    return j == CJ_NOT_JUDGED ? -1 : (int)j;
  }
  return -1;
}

// ---- Few-colour count ------------------------------------------------------

int fewColor_init(FewColorRecord *rec, int on, int limit, DWORD whiteMode) {
  if (!rec || limit < 0 || limit > FEWCOLOR_MAX_LIMIT) return -1;
  rec->active = on ? 1 : 0;
  rec->count = 0;
  rec->limit = (WORD)limit;
  rec->whiteMode = whiteMode;
  // The fill is not taken for a known colour, because lookups stop at count.
  for (DWORD &s : rec->slots) s = FEWCOLOR_WHITE;
  return 0;
}

int fewColor_countColorsOnPixel(FewColorRecord *rec, DWORD value) {
  if (!rec) return -1;
  if (!rec->active) return 0;
  // In white mode 0 white is left out of the count; in mode 1 it takes a slot like other values.
  if (rec->whiteMode == 0 && value == FEWCOLOR_WHITE) return 0;
  if (rec->whiteMode != 0 && rec->whiteMode != 1) return -1;
  if (rec->count > rec->limit) return 0;
  // A record that came back from a stored page may carry any count: look at
  // no more slots than there are.
  DWORD known = std::min<DWORD>(rec->count, FEWCOLOR_SLOTS);
  for (DWORD i = 0; i < known; ++i)
    if (rec->slots[i] == value) return 0;
  rec->count++;
  // The colour that breaks the limit is counted but not stored: with limit 2, the third distinct
  // colour makes count 3 and clears active, which also stops the row and image loops.
  if (rec->count > rec->limit || rec->count > FEWCOLOR_SLOTS)
    rec->active = 0;
  else
    rec->slots[rec->count - 1] = value;
  return 0;
}

int fewColor_countColorsInScanLine1Bit(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette,
                                       DWORD entries, int colorFlag) {
  if (!rec || !row || !palette || width == 0) return -1;
  bool seen[2] = {false, false};
  int r = 0;
  for (DWORD x = 0; x < width && rec->active; ++x) {
    unsigned idx = IndexAt(row, x, 1);
    if (idx >= entries) return r | -1;
    // At most two values can occur, so each index is counted once and the row is left when both
    // have been met.
    if (seen[idx]) continue;
    seen[idx] = true;
    r |= fewColor_countColorsOnPixel(rec, ColorValue(palette + idx * 3));
    if (seen[0] && seen[1]) break;
  }
  return r;
}

static int CountIndexedRow(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette, DWORD entries,
                           int bits) {
  if (!rec || !row || !palette || width == 0) return -1;
  int r = 0;
  for (DWORD x = 0; x < width && rec->active; ++x) {
    unsigned idx = IndexAt(row, x, bits);
    // Colours counted before the bad index stay in the record.
    if (idx >= entries) return r | -1;
    r |= fewColor_countColorsOnPixel(rec, ColorValue(palette + (size_t)idx * 3));
  }
  return r;
}

int fewColor_countColorsInScanLine4Bit(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette,
                                       DWORD entries, int colorFlag) {
  return CountIndexedRow(rec, width, row, palette, entries, 4);
}

int fewColor_countColorsInScanLine8Bit(FewColorRecord *rec, DWORD width, const BYTE *row, const BYTE *palette,
                                       DWORD entries, int colorFlag) {
  return CountIndexedRow(rec, width, row, palette, entries, 8);
}

int fewColor_countColorsInBmpPixelOrder(FewColorRecord *rec, const BYTE *row, DWORD width, int byteOrder,
                                        int colorFlag) {
  if (!rec || !row) return -1;
  int r = 0;
  for (DWORD x = 0; x < width && rec->active; ++x) r |= fewColor_countColorsOnPixel(rec, ColorValue(row + x * 3));
  return r;
}

int fewColor_countColorsInDIB(FewColorRecord *rec, const BYTE *pixels, size_t bytes, DWORD width, WORD rows,
                              int bits, int colorFlag, const BYTE *palette, DWORD entries) {
  if (!rec || !pixels) return -1;
  // A closed record is a failure here, whereas counting a single pixel on one returns 0; callers
  // check active first.
  if (rec->active != 1) return -1;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return -1;
  if (!DataCovers(bytes, width, rows, bits)) return -1;
  size_t rowBytes = ColorJudge_RowBytes(width, bits);
  int r = 0;
  // The record may close in the middle of the image, and the remaining rows are then skipped.
  for (WORD y = 0; y < rows && rec->active; ++y) {
    const BYTE *row = pixels + rowBytes * y;
    switch (bits) {
      case 1: r |= fewColor_countColorsInScanLine1Bit(rec, width, row, palette, entries, colorFlag); break;
      case 4: r |= fewColor_countColorsInScanLine4Bit(rec, width, row, palette, entries, colorFlag); break;
      case 8: r |= fewColor_countColorsInScanLine8Bit(rec, width, row, palette, entries, colorFlag); break;
      default: r |= fewColor_countColorsInBmpPixelOrder(rec, row, width, 1, colorFlag); break;
    }
  }
  return r;
}

int fewColor_margeInfo(FewColorRecord *rec, const FewColorRecord *other) {
  if (!rec || !other) return -1;
  int r = 0;
  DWORD n = std::min<DWORD>(other->count, FEWCOLOR_SLOTS);
  // The other record's colours go through the ordinary count, so duplicates, white and the limit
  // follow the rules of rec, which may close on the way.
  for (DWORD i = 0; i < n && rec->active; ++i) r |= fewColor_countColorsOnPixel(rec, other->slots[i]);
  return r;
}

int fewColor_addColorCountBits(const FewColorRecord *rec, BYTE colorArg, BYTE *out) {
  if (!rec || !out) return -1;
  // The count goes into the high four bits above the 2: three colours give 0x32. The limit of 15
  // keeps the count of an active record within those bits, at most 0xF2.
  if (colorArg == 2 && rec->active)
    *out = (BYTE)(rec->count * 16 + 2);
  else
    *out = colorArg;
  return 0;
}
