// Rotation, red-green-blue order and lossless recompression of images.
#include "spool/recomp.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "spool/color.h"
#include "spool/judge.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---- Rotation ----------------------------------------------------------------

ImgRotHandle *imgrot_CreateHandle(void) { return static_cast<ImgRotHandle *>(calloc(1, sizeof(ImgRotHandle))); }

void imgrot_DeleteHandle(ImgRotHandle *h) {
  if (!h) return;
  free(h->buffer);
  free(h);
}

BOOL imgrot_AllocMem(ImgRotHandle *h, DWORD size) {
  if (!h) return FALSE;
  if (size > h->size || !h->buffer) {
    BYTE *b = static_cast<BYTE *>(calloc(1, size ? size : 1));
    if (!b) return FALSE;
    free(h->buffer);
    h->buffer = b;
    h->size = size;
  } else {
    memset(h->buffer, 0, size);
  }
  return TRUE;
}

static int imgrot_ImageRotationWithByte(ImgRotHandle *h, DWORD width, DWORD rows, DWORD rowBytes, DWORD b,
                                        const BYTE *pixels, DWORD pad, BYTE **out) {
  unsigned long long newRow = (unsigned long long)rows * b;
  if (pad > 1) newRow = (newRow + pad - 1) / pad * pad;
  unsigned long long size = newRow * width;
  if (size > 0x7FFFFFFFull || !imgrot_AllocMem(h, (DWORD)size)) return 1;
  for (DWORD y = 0; y < rows; ++y) {
    const BYTE *src = pixels + (size_t)y * rowBytes;
    for (DWORD x = 0; x < width; ++x) memcpy(h->buffer + x * newRow + (size_t)(rows - 1 - y) * b, src + (size_t)x * b, b);
  }
  *out = h->buffer;
  return 0;
}

int imgrot_ImageRotation(ImgRotHandle *h, DWORD width, DWORD rows, DWORD rowBytes, int bits, const BYTE *pixels,
                         size_t pixelBytes, DWORD pad, BYTE **out) {
  if (!h || !pixels || !out) return 1;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 1;
  DWORD b = (DWORD)bits / 8;
  if ((unsigned long long)width * b > rowBytes || (unsigned long long)rowBytes * rows > pixelBytes) return 1;
  return imgrot_ImageRotationWithByte(h, width, rows, rowBytes, b, pixels, pad, out);
}

// ---- Run-length and delta-row code -------------------------------------------
//
// Page images are mostly long runs (paper, flat fills) or rows that repeat
// the one above; both codes find those sixteen bytes at a time, so that
// coding costs little beside copying the rows. Delta rows take the spans
// from a mask of 64 bytes, so noisy rows do not stall on each byte's test.

namespace {

inline DWORD Ctz(unsigned v) { return (DWORD)__builtin_ctz(v); }

// First j in [i, limit) with s[j] == s[j + 1], else limit; s[limit] is read.
DWORD FirstPair(const BYTE *s, DWORD i, DWORD limit) {
  DWORD j = i;
#ifdef __SSE2__
  for (; j + 16 <= limit; j += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j + 1));
    unsigned m = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
    if (m) return j + Ctz(m);
  }
#endif
  for (; j < limit; ++j)
    if (s[j] == s[j + 1]) return j;
  return limit;
}

// Bytes equal to s[i] from i on, at most max.
DWORD RunOf(const BYTE *s, DWORD i, DWORD max) {
  DWORD n = 1;
#ifdef __SSE2__
  __m128i v = _mm_set1_epi8((char)s[i]);
  for (; n + 16 <= max; n += 16) {
    unsigned m = (unsigned)_mm_movemask_epi8(
                     _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + n)))) ^
                 0xFFFFu;
    if (m) return n + Ctz(m);
  }
#endif
  while (n < max && s[i + n] == s[i]) ++n;
  return n;
}

}  // namespace

DWORD RLECompress(BYTE *dst, size_t dstCap, const BYTE *src, DWORD count) {
  if (!src || !count || !dst) return 0;
  size_t o = 0;
  if (count == 1) {
    if (dstCap < 2) return 0;
    dst[0] = 0x00;
    dst[1] = src[0];
    return 2;
  }
  DWORD i = 0;
  while (i < count) {
    if (i + 1 < count && src[i] == src[i + 1]) {
      DWORD n = RunOf(src, i, count - i < 127 ? count - i : 127);
      if (dstCap - o < 2) return 0;
      dst[o++] = (BYTE)(1 - (int)n);
      dst[o++] = src[i];
      i += n;
      if (count - i == 1) {  // a lone last byte after a run
        if (dstCap - o < 2) return 0;
        dst[o++] = 0x00;
        dst[o++] = src[i++];
      }
    } else {
      // A stretch ends before the next pair of equal bytes, after 127
      // bytes, or at the end; a lone last byte joins it.
      DWORD limit = count - 1 - i > 127 ? i + 127 : count - 1;
      DWORD n = FirstPair(src, i, limit) - i;
      if (count - (i + n) == 1) ++n;
      if (dstCap - o < (size_t)n + 1) return 0;
      dst[o++] = (BYTE)(n - 1);
      memcpy(dst + o, src + i, n);
      o += n;
      i += n;
    }
  }
  return (DWORD)o;
}

DWORD CountDiffByte(const BYTE *seed, const BYTE *row, DWORD index, DWORD rowBytes) {
  DWORD n = 0;
  while (index + n < rowBytes && n < 8 && row[index + n] != seed[index + n]) ++n;
  return n;
}

DWORD MakeDeltaRowData(BYTE *dst, size_t dstCap, const BYTE *src, DWORD offset, DWORD count) {
  size_t need = 1 + count + (offset >= 31 ? (offset - 31) / 255 + 1 : 0);
  if (need > dstCap || count < 1 || count > 8) return 0;
  size_t o = 0;
  BYTE head = (BYTE)((count - 1) * 32);
  if (offset < 31) {
    dst[o++] = (BYTE)(head + offset);
  } else {
    dst[o++] = (BYTE)(head + 31);
    DWORD rest = offset - 31;
    for (DWORD k = 0; k < rest / 255; ++k) dst[o++] = 255;
    dst[o++] = (BYTE)(rest % 255);
  }
  memcpy(dst + o, src, count);
  return (DWORD)(o + count);
}

namespace {

// Bit k set where a[k] and b[k] differ, for the w (1..64) bytes from a, b.
uint64_t DiffMask(const BYTE *a, const BYTE *b, DWORD w) {
  uint64_t m = 0;
  DWORD k = 0;
#ifdef __SSE2__
  for (; k + 16 <= w; k += 16) {
    unsigned eq = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)),
                                                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k))));
    m |= uint64_t(eq ^ 0xFFFFu) << k;
  }
#endif
  for (; k < w; ++k) m |= uint64_t(a[k] != b[k]) << k;
  return m;
}

}  // namespace

DWORD DeltaRowCompress(BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes) {
  if (!dst || dstCap < 2) return 0;
  size_t o = 2;
  DWORD done = 0;  // end of the last span: skipped bytes count from here
  // The row in windows of 64 bytes: one mask of the differing bytes, whose
  // runs are the spans, found with bit arithmetic rather than byte tests
  // whose outcome a noisy row makes unpredictable.
  for (DWORD i = 0; i < rowBytes;) {
    const DWORD w = rowBytes - i < 64 ? rowBytes - i : 64;
    uint64_t m = DiffMask(row + i, seed + i, w);
    DWORD next = i + w;
    while (m) {
      const DWORD k = (DWORD)__builtin_ctzll(m), j = i + k;
      uint64_t rest = ~(m >> k);
      DWORD run = rest ? (DWORD)__builtin_ctzll(rest) : 64 - k;
      DWORD span = run < 8 ? run : 8;
      // A run that reaches the window's end may go on past it.
      if (k + span == w && span < 8 && j + span < rowBytes) span = CountDiffByte(seed, row, j, rowBytes);
      const DWORD skipped = j - done;
      if (skipped < 31 && dstCap - o >= 9) {  // the common short form
        dst[o] = (BYTE)((span - 1) * 32 + skipped);
        if (j + 8 <= rowBytes) {
          // Eight bytes whatever the span: a fixed copy, the surplus is
          // overwritten by the next command or lies past the code.
          uint64_t v;
          memcpy(&v, row + j, 8);
          memcpy(dst + o + 1, &v, 8);
        } else {
          memcpy(dst + o + 1, row + j, span);
        }
        o += 1 + span;
      } else {
        DWORD n = MakeDeltaRowData(dst + o, dstCap - o, row + j, skipped, span);
        if (!n) return 0;
        o += n;
      }
      done = j + span;
      m = k + span >= 64 ? 0 : m & (~uint64_t(0) << (k + span));
    }
    i = next > done ? next : done;
  }
  DWORD cmd = (DWORD)(o - 2);
  dst[0] = (BYTE)(cmd & 0xFF);
  dst[1] = (BYTE)(cmd >> 8);
  return (DWORD)o;
}

// ---- One image ---------------------------------------------------------------

int GetBPP(int *bits, int colorSpace, int indexed, int colorDepth) {
  if (!bits) return 0;
  if (!indexed)
    *bits = colorSpace == 1 ? 8 : 24;
  else
    *bits = colorDepth == 0 ? 1 : colorDepth == 1 ? 4 : 8;
  return 1;
}

int ImageComp_GetCompressMethod(const ImageCompRequest *req, const BYTE *pixels, WORD *method) {
  if (!req || !method) return 1;
  *method = IMGCOMP_NONE;
  if (!pixels || req->pixelBytes < 1024) return 1;
  bool fits = (req->kind == XLIMG_RGB_DIRECT && req->bitsPerPixel == 24) ||
              (req->kind == XLIMG_GRAY_DIRECT && req->bitsPerPixel == 8) ||
              (req->kind == XLIMG_GRAY_INDEXED && req->bitsPerPixel == 8);
  if (!fits) return 1;
  *method = IMGCOMP_JPEG;
  return 0;
}

void ImageComp_FreeResult(ImageCompResult *r) {
  if (!r) return;
  free(r->uncompressed);
  free(r->compressed);
  free(r);
}

// The JPEG attempt of setting 2; TRUE when the result now holds JPEG data.
static BOOL TryJPEG(RecompJob *job, ImageDesc *img, ImageCompResult *r) {
  ImageCompRequest req{};
  req.width = img->width;
  req.rows = img->rows;
  req.kind = img->kind;
  req.bitsPerPixel = !img->palette ? 24 : img->colorDepth == 0 ? 1 : img->colorDepth == 1 ? 4 : 8;
  req.pixelBytes = img->pixelBytes;
  WORD method = IMGCOMP_NONE;
  if (ImageComp_GetCompressMethod(&req, img->pixels, &method) != 0 || method != IMGCOMP_JPEG || !job->work)
    return FALSE;
  const BYTE *src = img->pixels;
  BYTE *expanded = nullptr;
  if (img->kind == XLIMG_GRAY_INDEXED) {
    // The compressor gets the gray levels; the image keeps its indexes.
    if (!img->palette) return FALSE;
    expanded = static_cast<BYTE *>(malloc(img->pixelBytes));
    if (!expanded) return FALSE;
    for (DWORD i = 0; i < img->pixelBytes; ++i) {
      BYTE idx = img->pixels[i];
      if (idx >= img->paletteBytes) {
        free(expanded);
        return FALSE;
      }
      expanded[i] = img->palette[idx];
    }
    src = expanded;
  }
  BYTE *jpeg = nullptr;
  DWORD jpegBytes = 0;
  int rc = ImageComp_CompressByJPEG(job->work, &req, src, &method, &jpeg, &jpegBytes);
  free(expanded);
  if (rc != 0) return FALSE;
  r->indexed = 0;
  r->jpeg = 1;
  r->pad = 0;
  r->uncompressedBytes = jpegBytes;
  r->rows = img->rows;
  r->uncompressed = jpeg;
  img->kind = XLIMG_JPEG;
  img->pixelBytes = jpegBytes;
  return TRUE;
}

ImageCompResult *Image_RotComp(RecompJob *job, ImageDesc *img, LONG setting) {
  if (!job || !img || !img->pixels) return nullptr;
  ImageCompResult *r = static_cast<ImageCompResult *>(calloc(1, sizeof(ImageCompResult)));
  if (!r) return nullptr;
  r->indexed = img->palette ? 1 : 0;
  r->colorSpace = (img->kind == XLIMG_GRAY_INDEXED || img->kind == XLIMG_GRAY_DIRECT) ? 1 : 2;
  r->colorDepth = img->colorDepth;
  int bits = 0;
  GetBPP(&bits, r->colorSpace, r->indexed, r->colorDepth);
  img->bitsPerPixel = (BYTE)bits;
  img->compression = (WORD)setting;

  if (job->rotate && job->rot) {
    BYTE *turned = nullptr;
    DWORD rowBytes = (DWORD)(((DWORD)img->width * bits + 7) / 8);
    if (imgrot_ImageRotation(job->rot, img->width, img->rows, rowBytes, bits, img->pixels, img->pixelBytes, 1,
                             &turned) == 0) {
      WORD w = img->width;
      img->width = img->rows;
      img->rows = w;
      img->pixels = turned;
      img->pixelBytes = (DWORD)img->width * img->rows * (DWORD)(bits / 8);
    }
  }

  DWORD o = (DWORD)(((DWORD)img->width * bits + 7) / 8);
  unsigned long long need = (unsigned long long)o * img->rows;
  if (need > img->pixelBytes) {
    ImageComp_FreeResult(r);
    return nullptr;
  }

  WORD method = IMGCOMP_NONE;
  if (setting == 2) {
    if (TryJPEG(job, img, r)) return r;
  } else if (setting == 1) {
    method = r->colorSpace == 1 ? IMGCOMP_RLE : IMGCOMP_DELTAROW;
  }

  if (r->colorSpace == 2) {
    if (r->indexed)
      BGRtoRGB(img->palette, img->paletteBytes / 3, 1);
    else
      BGRtoRGB(img->pixels, img->width, img->rows);
  }

  r->pad = (WORD)((o % 4) ? 4 - o % 4 : 0);
  BYTE padZeros[4] = {0, 0, 0, 0};
  BYTE padCode[4];
  if (method == IMGCOMP_RLE && r->pad) r->padCodeBytes = (WORD)RLECompress(padCode, sizeof padCode, padZeros, r->pad);
  DWORD u = o + r->pad;
  unsigned long long total = (unsigned long long)u * img->rows;
  unsigned long long compCap = method == IMGCOMP_RLE        ? total * 15 / 10
                               : method == IMGCOMP_DELTAROW ? (unsigned long long)img->rows * 3 + total * 12 / 10
                                                            : 0;
  if (total > 0x7FFFFFFFull || compCap > 0x7FFFFFFFull) {
    ImageComp_FreeResult(r);
    return nullptr;
  }
  r->rows = img->rows;
  r->paddedRowBytes = u;
  r->uncompressedBytes = (DWORD)total;
  r->uncompressed = static_cast<BYTE *>(calloc(1, total ? total : 1));
  if (!r->uncompressed) {
    ImageComp_FreeResult(r);
    return nullptr;
  }
  BYTE *seed = nullptr;
  if (method != IMGCOMP_NONE) {
    r->compressed = static_cast<BYTE *>(calloc(1, compCap ? compCap : 1));
    seed = static_cast<BYTE *>(calloc(1, o ? o : 1));
    if (!r->compressed || !seed) {
      free(r->compressed);
      r->compressed = nullptr;
      method = IMGCOMP_NONE;
    }
  }
  r->compressedBytes = method == IMGCOMP_RLE ? (DWORD)img->rows * r->padCodeBytes : 0;
  size_t cpos = 0;
  for (DWORD y = 0; y < img->rows; ++y) {
    const BYTE *row = img->pixels + (size_t)y * o;
    memcpy(r->uncompressed + (size_t)y * u, row, o);
    if (method == IMGCOMP_RLE) {
      DWORD n = o ? RLECompress(r->compressed + cpos, compCap - cpos, row, o) : 0;
      if (o && !n) {
        method = IMGCOMP_NONE;
        continue;
      }
      cpos += n;
      if (cpos + r->padCodeBytes > compCap) {
        method = IMGCOMP_NONE;
        continue;
      }
      memcpy(r->compressed + cpos, padCode, r->padCodeBytes);
      cpos += r->padCodeBytes;
      r->compressedBytes += n;
    } else if (method == IMGCOMP_DELTAROW) {
      DWORD n = DeltaRowCompress(r->compressed + cpos, compCap - cpos, row, seed, o);
      if (!n) {
        method = IMGCOMP_NONE;
        continue;
      }
      cpos += n;
      r->compressedBytes += n;
      memcpy(seed, row, o);
    }
  }
  free(seed);
  if (method == IMGCOMP_NONE) {
    free(r->compressed);
    r->compressed = nullptr;
    r->compressedBytes = 0;
  }
  r->method = method;
  r->startLine = 0;
  return r;
}

void ImageComp_ReadImageChoice(ImageCompResult *r, BYTE *compressMode, BYTE *padMultiple, const BYTE **data,
                               DWORD *bytes) {
  if (r->jpeg) {
    *compressMode = 2;
    *padMultiple = 3;
    *data = r->uncompressed;
    *bytes = r->uncompressedBytes;
    return;
  }
  *padMultiple = 4;
  if (r->method == IMGCOMP_NONE || !r->compressed || r->compressedBytes >= r->uncompressedBytes) {
    r->method = IMGCOMP_NONE;
    *compressMode = 0;
    *data = r->uncompressed;
    *bytes = r->uncompressedBytes;
    return;
  }
  *compressMode = r->method == IMGCOMP_DELTAROW ? 3 : 1;
  *data = r->compressed;
  *bytes = r->compressedBytes;
}
