// Rotation, red-green-blue order and lossless recompression of images.
#include "spool/recomp.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "spool/color.h"
#include "spool/judge.h"
#include "spool/recomp_code.h"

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

ImgCompBuffers *imgcomp_CreateBuffers(void) {
  return static_cast<ImgCompBuffers *>(calloc(1, sizeof(ImgCompBuffers)));
}

void imgcomp_DeleteBuffers(ImgCompBuffers *b) {
  if (!b) return;
  free(b->rows);
  free(b->code);
  free(b);
}

// One of the job's buffers, grown to `size` where it is short (its old
// bytes are not kept: every byte is written before it is read).
static BYTE *Lend(BYTE *&buf, size_t &cap, size_t size) {
  if (!size) size = 1;
  if (cap < size) {
    BYTE *b = static_cast<BYTE *>(malloc(size));
    if (!b) return nullptr;
    free(buf);
    buf = b;
    cap = size;
  }
  return buf;
}

// Frees a buffer of the result unless it is one of the job's.
static void Drop(const ImageCompResult *r, BYTE *p) {
  if (!r->lender || (p != r->lender->rows && p != r->lender->code)) free(p);
}

void ImageComp_FreeResult(ImageCompResult *r) {
  if (!r) return;
  Drop(r, r->uncompressed);
  Drop(r, r->compressed);
  if (r->lender) r->lender->lent = FALSE;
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

  // Colour pixels are reordered row by row as they are copied (below).
  const bool swapRows = r->colorSpace == 2 && !r->indexed;
  if (r->colorSpace == 2 && r->indexed) BGRtoRGB(img->palette, img->paletteBytes / 3, 1);

  r->pad = (WORD)((o % 4) ? 4 - o % 4 : 0);
  BYTE padZeros[4] = {0, 0, 0, 0};
  BYTE padCode[4];
  if (method == IMGCOMP_RLE && r->pad) r->padCodeBytes = (WORD)RLECompress(padCode, sizeof padCode, padZeros, r->pad);
  DWORD u = o + r->pad;
  unsigned long long total = (unsigned long long)u * img->rows;
  // No result: the image goes as it stands, reordered all the same.
  auto noResult = [&]() -> ImageCompResult * {
    if (swapRows) BGRtoRGB(img->pixels, img->width, img->rows);
    ImageComp_FreeResult(r);
    return nullptr;
  };
  if (total > 0x7FFFFFFFull) return noResult();
  // Code that reaches the size of the rows is never sent: the coding stops
  // there (a photo costs no more than the rows it leaves as they are) and
  // its buffer needs no room beyond.
  const size_t limit = total ? (size_t)total - 1 : 0;
  r->rows = img->rows;
  r->paddedRowBytes = u;
  r->uncompressedBytes = (DWORD)total;
  // Every byte of both buffers is written before it is read.
  ImgCompBuffers *lender = job->bufs && !job->bufs->lent ? job->bufs : nullptr;
  if (lender) {
    lender->lent = TRUE;
    r->lender = lender;
    r->uncompressed = Lend(lender->rows, lender->rowsCap, (size_t)total);
  } else {
    r->uncompressed = static_cast<BYTE *>(malloc(total ? total : 1));
  }
  if (!r->uncompressed) return noResult();
  BYTE *zeroSeed = nullptr;  // the first row's seed; every later row's is the row before it
  DWORD *least = nullptr;    // each row's fewest code bytes, once the rows are counted first
  if (method != IMGCOMP_NONE) {
    zeroSeed = static_cast<BYTE *>(calloc(1, o ? o : 1));
    least = static_cast<DWORD *>(malloc(((size_t)img->rows ? img->rows : 1) * sizeof(DWORD)));
    if (!zeroSeed || !least) method = IMGCOMP_NONE;
  }
  if (method != IMGCOMP_NONE) {
    r->compressed = lender ? Lend(lender->code, lender->codeCap, limit)
                           : static_cast<BYTE *>(malloc(limit ? limit : 1));
    if (!r->compressed) method = IMGCOMP_NONE;
  }
  // Code of one row after cpos; FALSE where it cannot fit below the rows.
  size_t cpos = 0;
  auto codeRow = [&](DWORD y) -> bool {
    const BYTE *row = img->pixels + (size_t)y * o;
    if (method == IMGCOMP_RLE) {
      DWORD n = o ? RLECompress(r->compressed + cpos, limit - cpos, row, o) : 0;
      if ((o && !n) || limit - cpos - n < r->padCodeBytes) return false;
      cpos += n;
      memcpy(r->compressed + cpos, padCode, r->padCodeBytes);
      cpos += r->padCodeBytes;
      return true;
    }
    DWORD n = DeltaRowCompress(r->compressed + cpos, limit - cpos, row, y ? row - o : zeroSeed, o);
    cpos += n;
    return n != 0;
  };
  // Each row is reordered and coded while it is in cache, and is copied to
  // the padded rows only if they are sent after all. Once the code of the
  // rows after the first is longer than they are (a photo), the rest of
  // the rows are counted first, on the pass that copies them: where the
  // fewest bytes their code can have leave no room, they are not coded at
  // all. The first row does not count: against its seed of zeros a white
  // page's first delta row is longer than the row, and the rest are short.
  DWORD y = 0;
  size_t firstCode = 0;
  for (; y < img->rows; ++y) {
    BYTE *row = img->pixels + (size_t)y * o;
    if (swapRows) BGRtoRGB(row, img->width, 1);
    if (method == IMGCOMP_NONE) continue;
    if (!codeRow(y)) {
      method = IMGCOMP_NONE;
      continue;
    }
    if (!y) firstCode = cpos;
    if (y && cpos - firstCode > (unsigned long long)u * y) {
      ++y;
      break;
    }
  }
  const DWORD counted = y;
  unsigned long long leastAll = 0;
  for (; y < img->rows; ++y) {
    BYTE *row = img->pixels + (size_t)y * o;
    BYTE *to = r->uncompressed + (size_t)y * u;
    if (swapRows) BGRtoRGB(row, img->width, 1);
    if (method == IMGCOMP_RLE)
      least[y] = (o ? RLECodeBound(row, o, to) : 0) + r->padCodeBytes;
    else
      least[y] = DeltaRowCodeBound(row, y ? row - o : zeroSeed, o, to);
    memset(to + o, 0, r->pad);
    leastAll += least[y];
  }
  for (y = counted; y < img->rows && method != IMGCOMP_NONE; ++y) {
    // The rows left cannot fit any more: stop before coding them.
    if (cpos + leastAll > limit || !codeRow(y)) {
      method = IMGCOMP_NONE;
      break;
    }
    leastAll -= least[y];
  }
  free(least);
  if (method != IMGCOMP_NONE && cpos >= total) method = IMGCOMP_NONE;
  if (method == IMGCOMP_NONE)
    for (y = 0; y < counted; ++y) {
      BYTE *to = r->uncompressed + (size_t)y * u;
      memcpy(to, img->pixels + (size_t)y * o, o);
      memset(to + o, 0, r->pad);
    }
  r->compressedBytes = (DWORD)cpos;
  free(zeroSeed);
  if (method == IMGCOMP_NONE) {
    Drop(r, r->compressed);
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
