// Pixel rows of source bitmaps (alignment, colour translation, mirroring)
// and the reduction of large colour images by area averaging.
#include <string.h>

#include <array>

#include "orvu/bmf.h"
#include "render/image.h"
#include "win/winddi.h"

namespace {

// Turns rows of source pixels into data an image can carry: 16, 24 and 32-bit pixels become
// translated triples, deeper rows become 1-bit white maps, and rows can be bit-aligned or
// reversed. The mode bits from CheckXlateObj steer each pixel's translation, so they are worked
// out before the rows. Reduction is a sequence on one ResoConv: Init, GetNewSize, CreateConvParam,
// then ConvertData for each source line, with GetLineData after a positive result. The handle owns
// its tables and line buffers until FreeHandle.
constexpr ULONG kTagRvcr = (ULONG('R') << 24) | (ULONG('v') << 16) | (ULONG('c') << 8) | ULONG('r');

// Runs at compile time. Bit b moves to bit 7 - b, so 0x06 becomes 0x60.
constexpr std::array<BYTE, 256> makeReverse() {
  std::array<BYTE, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[i] = static_cast<BYTE>(r);
  }
  return t;
}
constexpr std::array<BYTE, 256> kReverse = makeReverse();

void put3(BYTE *d, ULONG v) {
  d[0] = static_cast<BYTE>(v);
  d[1] = static_cast<BYTE>(v >> 8);
  d[2] = static_cast<BYTE>(v >> 16);
}

// The translated 3-byte colour of pixel i as a value, lowest byte first.
ULONG xlated(const BYTE *s, XLATEOBJ *pxlo, DWORD mode, DWORD bpp, DWORD i) {
  if (bpp == 16) {
    WORD v;
    memcpy(&v, s + size_t(i) * 2, 2);
    return XLATEOBJ_iXlate(pxlo, v) & 0xFFFFFF;
  }
  const BYTE *q = s + size_t(i) * (bpp / 8);
  // Both shortcuts avoid an engine call per pixel, CheckXlateObj having found that the translation
  // only orders bytes. Bytes 10 20 30 leave as 30 20 10 with XLM_SWAP and unchanged with XLM_KEEP,
  // which counts at 32 bits only.
  if (mode & XLM_SWAP) return ULONG(q[2]) | (ULONG(q[1]) << 8) | (ULONG(q[0]) << 16);
  if (bpp == 32 && (mode & XLM_KEEP)) return ULONG(q[0]) | (ULONG(q[1]) << 8) | (ULONG(q[2]) << 16);
  ULONG v = ULONG(q[0]) | (ULONG(q[1]) << 8) | (ULONG(q[2]) << 16);
  // The lookup gets all four bytes; only its result is cut to 24 bits.
  if (bpp == 32) v |= ULONG(q[3]) << 24;
  return XLATEOBJ_iXlate(pxlo, v) & 0xFFFFFF;
}

// Shifts a row left by k (1..7) bits in place; zeros come in at the end.
void shiftRow(BYTE *row, DWORD bytes, DWORD k) {
  // The upward order makes the in-place shift work: row[i + 1] is still unshifted when its top
  // bits are taken.
  for (DWORD i = 0; i < bytes; ++i) {
    const BYTE next = i + 1 < bytes ? row[i + 1] : 0;
    row[i] = static_cast<BYTE>((row[i] << k) | (next >> (8 - k)));
  }
}

// Clears every pointer it frees, so it also serves a half-built handle or a second call, and
// lineBuffer can allocate anew. The handle and its resolution settings survive.
void freeLines(ResoConv *h) {
  for (DWORD i = 0; i < RESOCONV_MAX_LINES; ++i) {
    if (h->lines[i]) EngFreeMem(h->lines[i]);
    if (h->reduced[i]) EngFreeMem(h->reduced[i]);
    h->lines[i] = h->reduced[i] = nullptr;
  }
  if (h->outLine) EngFreeMem(h->outLine);
  if (h->xTable) EngFreeMem(h->xTable);
  if (h->yTable) EngFreeMem(h->yTable);
  h->outLine = nullptr;
  h->xTable = h->yTable = nullptr;
}

// Allocates on a slot's first use and ignores bytes from then on, so the size wanted must stay the
// same until freeLines. Null when memory runs out.
BYTE *lineBuffer(BYTE **slot, DWORD bytes) {
  if (!*slot) *slot = static_cast<BYTE *>(EngAllocMem(FL_ZERO_MEMORY, bytes, kTagRvcr));
  return *slot;
}

// One weighted average per component over the entry's source pixels, each
// pixel `stride` bytes from the last (pixels across, or whole lines down).
void average(BYTE *dst, const RvEntry &e, DWORD comps, const BYTE *const *pix) {
  // Weights 128 and 256 over values 100 and 200 give (12800 + 51200 + 192) / 384 = 167; the added
  // half total rounds to nearest. With first equal to last, n is 0 and the first weight alone
  // counts, so no pixel is taken twice.
  for (DWORD c = 0; c < comps; ++c) {
    uint64_t sum = uint64_t(e.firstWeight) * pix[0][c];
    uint64_t total = e.firstWeight;
    const DWORD n = DWORD(e.last) - e.first;
    for (DWORD k = 1; k < n; ++k) {
      sum += 256u * pix[k][c];
      total += 256;
    }
    if (n > 0) {
      sum += uint64_t(e.lastWeight) * pix[n][c];
      total += e.lastWeight;
    }
    dst[c] = static_cast<BYTE>((sum + total / 2) / total);
  }
}

void reduceAcross(const ResoConv *h, const BYTE *src, BYTE *dst) {
  const DWORD comps = h->components;
  if (h->newWidth >= h->srcWidth) {
    memcpy(dst, src, size_t(h->srcWidth) * comps);
    return;
  }
  // A ratio below 15 that starts inside a pixel ends before the sixteenth pixel is over, so 16
  // pointers are enough.
  const BYTE *pix[RESOCONV_MAX_RATIO + 2];
  for (DWORD i = 0; i < h->newWidth; ++i) {
    const RvEntry &e = h->xTable[i];
    if (e.last < e.first || DWORD(e.last) - e.first >= RESOCONV_MAX_RATIO + 2) continue;
    for (DWORD k = 0; k <= DWORD(e.last) - e.first; ++k) pix[k] = src + (size_t(e.first) + k) * comps;
    average(dst + size_t(i) * comps, e, comps, pix);
  }
}

}  // namespace

// A plain array cannot be initialised from a std::array, so the macros spell out the 256 elements
// by index.
const BYTE BitReverse[256] = {
#define R(i) kReverse[i]
#define R4(i) R(i), R(i + 1), R(i + 2), R(i + 3)
#define R16(i) R4(i), R4(i + 4), R4(i + 8), R4(i + 12)
#define R64(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
#undef R
};

// ---- pixel rows ----------------------------------------------------------------

DWORD ConvertBpp(ULONG format) { return bmf_BitsPerPixel(format); }

// Probes the translation with pure red, green, blue and the top byte. An unchanged result allows
// XLM_KEEP, exchanged outer bytes allow XLM_SWAP, and anything else goes through the engine pixel
// by pixel. At 24 bits an unchanged result gets no XLM_KEEP, as xlated heeds that bit only at 32.
DWORD CheckXlateObj(XLATEOBJ *pxlo, DWORD bpp) {
  if (!pxlo || bpp < 16) return 0;
  if (bpp != 24 && bpp != 32) return XLM_XLATE;
  const ULONG r = XLATEOBJ_iXlate(pxlo, 0x0000FF), g = XLATEOBJ_iXlate(pxlo, 0x00FF00),
              b = XLATEOBJ_iXlate(pxlo, 0xFF0000), a = XLATEOBJ_iXlate(pxlo, 0xFF000000);
  if (r == 0x0000FF && g == 0x00FF00 && b == 0xFF0000 && a == 0) return bpp == 24 ? XLM_XLATE : XLM_XLATE | XLM_KEEP;
  if (r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF && a == 0) return XLM_XLATE | XLM_SWAP;
  return XLM_XLATE;
}

void XlateColor(const BYTE *src, BYTE *dst, XLATEOBJ *pxlo, DWORD mode, DWORD bpp, DWORD count) {
  if (bpp != 16 && bpp != 24 && bpp != 32) return;
  for (DWORD i = 0; i < count; ++i) put3(dst + size_t(i) * 3, xlated(src, pxlo, mode, bpp, i));
}

void XlateColorAndXbppTo1bppForRop184(const BYTE *src, BYTE *dst, XLATEOBJ *pxlo, DWORD mode, DWORD bpp,
                                      DWORD count) {
  // Starting from zero means that pixels skipped below, for an index past the table or an
  // unsupported depth, stay non-white.
  memset(dst, 0, (size_t(count) + 7) / 8);
  const ULONG *table = XLATEOBJ_piVector(pxlo);
  const ULONG entries = table ? pxlo->cEntries : 0;
  for (DWORD i = 0; i < count; ++i) {
    ULONG c;
    if (bpp == 4 || bpp == 8) {
      // At 4 bits the even pixel is in the high half of the byte.
      const DWORD idx = bpp == 8 ? src[i] : (i & 1 ? src[i / 2] & 0x0F : src[i / 2] >> 4);
      if (idx >= entries) continue;
      c = table[idx] & 0xFFFFFF;
    } else if (bpp == 16 || bpp == 24 || bpp == 32) {
      c = xlated(src, pxlo, mode, bpp, i);
    } else {
      continue;
    }
    // Only exact white sets a bit, leftmost pixel first: pixel 10 is mask 0x20 of byte 1.
    if (c == 0xFFFFFF) dst[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  }
}

void ShiftLeft(const BYTE *src, BYTE *dst, DWORD lengthBits, DWORD shift) {
  const DWORD outBytes = (lengthBits + 7) / 8;
  // Bounds the read-ahead to bytes that hold wanted bits. 14 bits at shift 3 need three source
  // bytes for two output bytes; 10 bits need only two, and zeros fill the end.
  const DWORD inBytes = (lengthBits + shift + 7) / 8;
  for (DWORD i = 0; i < outBytes; ++i) {
    const BYTE next = i + 1 < inBytes ? src[i + 1] : 0;
    dst[i] = static_cast<BYTE>((src[i] << shift) | (shift ? next >> (8 - shift) : 0));
  }
}

// Works in place and handles no more than the given bytes. Below 8 bits a pixel, reversing bytes
// and then the pixels inside them brings the row's padding to the front, so a final shift moves it
// back to the end. Other depths are left as they are.
void SetMirrorX(BYTE *row, DWORD width, DWORD bytes, DWORD bpp) {
  if (!row || !width) return;
  auto reverseBytes = [&](DWORD n) {
    for (DWORD i = 0, j = n - 1; i < j; ++i, --j) {
      const BYTE t = row[i];
      row[i] = row[j];
      row[j] = t;
    }
  };
  switch (bpp) {
    case 8: reverseBytes(width < bytes ? width : bytes); break;
    case 24: {
      const DWORD n = width < bytes / 3 ? width : bytes / 3;
      // Whole triples are exchanged, so the order of components inside a pixel stays. The test of
      // n is needed because n - 1 wraps round at 0.
      for (DWORD i = 0, j = n - 1; n && i < j; ++i, --j)
        for (int c = 0; c < 3; ++c) {
          const BYTE t = row[i * 3 + c];
          row[i * 3 + c] = row[j * 3 + c];
          row[j * 3 + c] = t;
        }
      break;
    }
    case 4: {
      const DWORD n = (width + 1) / 2 < bytes ? (width + 1) / 2 : bytes;
      reverseBytes(n);
      for (DWORD i = 0; i < n; ++i) row[i] = static_cast<BYTE>((row[i] << 4) | (row[i] >> 4));
      if (width & 1) shiftRow(row, n, 4);
      break;
    }
    case 1: {
      const DWORD n = (width + 7) / 8 < bytes ? (width + 7) / 8 : bytes;
      reverseBytes(n);
      for (DWORD i = 0; i < n; ++i) row[i] = BitReverse[row[i]];
      // A 10-pixel row fills two bytes with 6 padding bits, which now lead; shifting by 8 - 2 = 6
      // removes them.
      if (width % 8) shiftRow(row, n, 8 - width % 8);
      break;
    }
    default: break;
  }
}

// ---- resolution reduction ----------------------------------------------------

ResoConv *ResoConv_GetHandle(void) {
  return static_cast<ResoConv *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(ResoConv), kTagRvcr));
}

void ResoConv_FreeHandle(ResoConv *h) {
  if (!h) return;
  freeLines(h);
  EngFreeMem(h);
}

// Returns 1 on success. The state set here is what the sizing, table and conversion steps check
// before they work.
int ResoConv_Init(ResoConv *h, int mode, LONG xRes, LONG yRes, LONG target) {
  if (!h || mode != 1 || xRes <= 0 || yRes <= 0 || target <= 0) return 0;
  h->xRes = DWORD(xRes);
  h->yRes = DWORD(yRes);
  h->target = DWORD(target);
  h->state = 1;
  return 1;
}

int ResoConv_GetNewSize(ResoConv *h, LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, LONG *newWidth,
                        LONG *newHeight) {
  if (!h || h->state != 1 || !newWidth || !newHeight) return 0;
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 0;
  // Whole 64-bit arithmetic: a threshold times a page-wide extent is far
  // beyond 16 bits.
  auto axis = [&](LONG src, LONG dst, DWORD res) -> LONG {
    // The destination extent at the target resolution: 2400 pixels at 600 with target 300 give
    // 1200. A source of 30000 would then be 25 to 1, so the next line raises n to 30000 / 14 + 1 =
    // 2143. A source of 1000 keeps its 1000, since nothing is enlarged.
    int64_t n = int64_t(h->target) * dst / res;
    if (n < 1) n = 1;
    if (src / n > int64_t(RESOCONV_MAX_RATIO)) n = src / RESOCONV_MAX_RATIO + 1;
    if (n > src) n = src;
    return static_cast<LONG>(n);
  };
  *newWidth = axis(srcWidth, dstWidth, h->xRes);
  *newHeight = axis(srcHeight, dstHeight, h->yRes);
  return 1;
}

// Walks the destination with an error term c, the part of source pixel n already used, in d-ths.
// For s = 5 and d = 2, entry 0 takes pixels 0 and 1 whole and half of 2 (weight 128); entry 1
// takes the other half of 2, then 3 and 4. Needs d of at least 1.
void rv_ComputeDDA(RvEntry *t, DWORD s, DWORD d) {
  uint64_t c = 0;
  DWORD n = 0;
  for (DWORD i = 0; i < d; ++i) {
    t[i].first = static_cast<WORD>(n);
    t[i].firstWeight = static_cast<WORD>(256 - c * 256 / d);
    c += s;
    while (c >= d) {
      ++n;
      c -= d;
    }
  }
  // Each end follows from the next entry's start: a start on a whole pixel ends this entry one
  // pixel earlier, otherwise both share the pixel and their weights add up to 256.
  for (DWORD i = 0; i + 1 < d; ++i) {
    if (t[i + 1].firstWeight == 256) {
      t[i].last = static_cast<WORD>(t[i + 1].first - 1);
      t[i].lastWeight = 256;
    } else {
      t[i].last = t[i + 1].first;
      t[i].lastWeight = static_cast<WORD>(256 - t[i + 1].firstWeight);
    }
  }
  t[d - 1].last = static_cast<WORD>(s - 1);
  t[d - 1].lastWeight = 256;
}

int ResoConv_CreateConvParam(ResoConv *h, LONG srcWidth, LONG srcHeight, LONG newWidth, LONG newHeight) {
  if (!h || h->state != 1) return 0;
  if (srcWidth <= 0 || srcHeight <= 0 || newWidth <= 0 || newHeight <= 0) return 0;
  if (newWidth > srcWidth || newHeight > srcHeight) return 0;
  if (srcWidth / newWidth > LONG(RESOCONV_MAX_RATIO) || srcHeight / newHeight > LONG(RESOCONV_MAX_RATIO)) return 0;
  // Table indices are 16-bit.
  if (srcWidth > 0xFFFF || srcHeight > 0xFFFF) return 0;
  // Old buffers were sized for the previous image, and lineBuffer would reuse them at that size.
  freeLines(h);
  h->srcWidth = DWORD(srcWidth);
  h->srcHeight = DWORD(srcHeight);
  h->newWidth = DWORD(newWidth);
  h->newHeight = DWORD(newHeight);
  h->xTable = static_cast<RvEntry *>(EngAllocMem(FL_ZERO_MEMORY, ULONG(newWidth) * sizeof(RvEntry), kTagRvcr));
  h->yTable = static_cast<RvEntry *>(EngAllocMem(FL_ZERO_MEMORY, ULONG(newHeight) * sizeof(RvEntry), kTagRvcr));
  if (!h->xTable || !h->yTable) {
    freeLines(h);
    return 0;
  }
  rv_ComputeDDA(h->xTable, h->srcWidth, h->newWidth);
  rv_ComputeDDA(h->yTable, h->srcHeight, h->newHeight);
  h->lineCount = h->nextRow = h->linesRead = 0;
  // Zero lets the first line choose gray or colour; later lines must match it.
  h->components = 0;
  return 1;
}

int ResoConv_ConvertData(ResoConv *h, const BYTE *line, DWORD bytes, DWORD, DWORD bitsPerPixel) {
  if (!h || h->state != 1 || !h->xTable || !h->yTable || !line) return -1;
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return -1;
  const DWORD comps = bitsPerPixel / 8;
  if (h->components && h->components != comps) return -1;
  h->components = comps;
  const uint64_t srcBytes = uint64_t(h->srcWidth) * comps, outBytes = uint64_t(h->newWidth) * comps;
  if (bytes < srcBytes || h->nextRow >= h->newHeight || h->lineCount >= RESOCONV_MAX_LINES) return -1;
  BYTE *slot = lineBuffer(&h->lines[h->lineCount], DWORD(srcBytes));
  if (!slot) return -1;
  memcpy(slot, line, size_t(srcBytes));
  ++h->lineCount;
  ++h->linesRead;
  const RvEntry &row = h->yTable[h->nextRow];
  if (h->linesRead != DWORD(row.last) + 1) return 0;
  if (!lineBuffer(&h->outLine, DWORD(outBytes))) return -1;
  for (DWORD i = 0; i < h->lineCount; ++i) {
    // Sized for the source width because reduceAcross copies the full row when the width is not
    // reduced.
    if (!lineBuffer(&h->reduced[i], DWORD(srcBytes))) return -1;
    reduceAcross(h, h->lines[i], h->reduced[i]);
  }
  if (h->newHeight == h->srcHeight) {
    memcpy(h->outLine, h->reduced[0], size_t(outBytes));
    h->lineCount = 0;
  } else {
    // The held lines are the row's source lines from its first index on.
    RvEntry e = row;
    if (DWORD(e.last) - e.first + 1 != h->lineCount) return -1;
    const BYTE *pix[RESOCONV_MAX_LINES];
    for (DWORD x = 0; x < h->newWidth; ++x) {
      for (DWORD k = 0; k < h->lineCount; ++k) pix[k] = h->reduced[k] + size_t(x) * comps;
      average(h->outLine + size_t(x) * comps, e, comps, pix);
    }
    // The last line also belongs to the next row, so it becomes that row's first held line.
    // Exchanging the pointers avoids a copy and keeps both buffers owned by the handle.
    if (row.lastWeight != 256 && row.last != row.first) {
      BYTE *keep = h->lines[h->lineCount - 1];
      h->lines[h->lineCount - 1] = h->lines[0];
      h->lines[0] = keep;
      h->lineCount = 1;
    } else if (row.lastWeight != 256) {
      h->lineCount = 1;  // the one line is also the next row's first
    } else {
      h->lineCount = 0;
    }
  }
  ++h->nextRow;
  return static_cast<int>(outBytes);
}

// Copies the finished row, cut to size if the buffer is smaller, and returns the bytes copied. The
// row stays readable until ConvertData finishes the next one, which overwrites it.
DWORD ResoConv_GetLineData(ResoConv *h, BYTE *buffer, DWORD size) {
  if (!h || !h->outLine || !buffer || !h->components) return 0;
  const uint64_t n = uint64_t(h->newWidth) * h->components;
  const DWORD take = n < size ? DWORD(n) : size;
  memcpy(buffer, h->outLine, take);
  return take;
}
