// Image finishing on the spool side: rotation of images the page turns by
// 90 degrees, red-green-blue order, and recompression of the rows (PCL XL
// run-length and delta-row coding, or JPEG through libjpeg's 6b interface).
// The decoders serve the checks of what was written.
#pragma once

#include <stddef.h>

#include "win/windef.h"

// An image as the colour stage describes it. Pixels are packed rows as
// written (three bytes blue, green, red per colour pixel); pixelBytes is what
// is really there.
typedef struct ImageDesc {
  WORD width;
  WORD rows;
  BYTE kind;  // XLIMG_* of spool/judge.h
  BYTE bitsPerPixel;
  WORD paletteEntries;
  WORD paletteBytes;
  BYTE *palette;
  BYTE colorDepth;  // 0 1 bit, 1 4 bits, 2 8 bits
  DWORD pixelBytes;
  BYTE *pixels;
  WORD compression;
} ImageDesc;

// Methods.
enum : WORD { IMGCOMP_NONE = 0, IMGCOMP_DELTAROW = 1, IMGCOMP_RLE = 2, IMGCOMP_JPEG = 4 };

// One image's result; free it with ImageComp_FreeResult.
typedef struct ImageCompResult {
  BYTE indexed;
  BYTE colorSpace;  // 1 gray, 2 colour
  BYTE colorDepth;
  WORD method;
  DWORD jpeg;
  DWORD startLine;
  DWORD rows;
  DWORD paddedRowBytes;
  DWORD uncompressedBytes;
  DWORD compressedBytes;
  WORD pad;
  WORD padCodeBytes;
  BYTE *uncompressed;  // the padded rows; where the code is sent, not written
  BYTE *compressed;
  struct ImgCompBuffers *lender;  // where uncompressed or compressed came from, if anywhere
} ImageCompResult;

// The padded rows and the code of the last image, kept for the job's next
// images so that each image does not take (and the kernel clear) fresh
// pages for megabytes of rows. Lent to one result at a time: a second
// result alive at once gets its own buffers. Free every result before the
// buffers.
typedef struct ImgCompBuffers {
  BYTE *rows;
  size_t rowsCap;
  BYTE *code;
  size_t codeCap;
  BOOL lent;
} ImgCompBuffers;

ImgCompBuffers *imgcomp_CreateBuffers(void);
void imgcomp_DeleteBuffers(ImgCompBuffers *b);

// Rotation buffer, kept for the job.
typedef struct ImgRotHandle {
  DWORD size;
  BYTE *buffer;
} ImgRotHandle;

ImgRotHandle *imgrot_CreateHandle(void);
void imgrot_DeleteHandle(ImgRotHandle *h);
// Grows the buffer to `size` (new zero-filled buffer) or clears `size` bytes.
BOOL imgrot_AllocMem(ImgRotHandle *h, DWORD size);
// Turns width x rows pixels 90 degrees clockwise into the handle's buffer:
// rotated rows are `rows` pixels long, padded to `pad`. 0 success, 1 failure.
int imgrot_ImageRotation(ImgRotHandle *h, DWORD width, DWORD rows, DWORD rowBytes, int bits, const BYTE *pixels,
                         size_t pixelBytes, DWORD pad, BYTE **out);

// The JPEG work file: a temporary file reused by every compression of a job.
// The job supplies the operations; each returns TRUE on success.
typedef struct JpegWorkFile {
  void *arg;
  BOOL (*isUsable)(void *arg);
  BOOL (*open)(void *arg);
  BOOL (*seek)(void *arg, DWORD pos);
  BOOL (*write)(void *arg, const BYTE *data, DWORD bytes);
  BOOL (*read)(void *arg, BYTE *data, DWORD bytes, DWORD *got);
} JpegWorkFile;

// What the job gives the image finisher.
typedef struct RecompJob {
  BOOL rotate;         // the image was written for rotation
  ImgRotHandle *rot;   // may be null: then no rotation
  JpegWorkFile *work;  // may be null: then no JPEG
  ImgCompBuffers *bufs;  // may be null: then every image allocates its own
} RecompJob;

// One JPEG request.
typedef struct ImageCompRequest {
  DWORD width;
  DWORD rows;
  BYTE kind;
  BYTE bitsPerPixel;
  DWORD pixelBytes;
} ImageCompRequest;

// 1 when the answer is no compression; *method 4 for JPEG.
int ImageComp_GetCompressMethod(const ImageCompRequest *req, const BYTE *pixels, WORD *method);
// JPEG of the request's pixels through the work file; on success *out is a
// malloc'd copy of the JPEG data, *outBytes its size (smaller than the
// pixels), req->kind 5 and *method 4. 0, 3 not smaller, 5 work file,
// 0x1005 read back, 0x10 missing argument or pixels short of the request,
// 0x20 the library reported an error.
int ImageComp_CompressByJPEG(JpegWorkFile *work, ImageCompRequest *req, const BYTE *pixels, WORD *method,
                             BYTE **out, DWORD *outBytes);

// Bits per pixel: direct 24 colour, 8 gray; indexed 1, 4, 8 for ColorDepth 0, 1, 2.
int GetBPP(int *bits, int colorSpace, int indexed, int colorDepth);
// setting: the image-compression setting (2 JPEG where it suits, 1 lossless,
// other none). Null when out of memory or the pixels fall short.
ImageCompResult *Image_RotComp(RecompJob *job, ImageDesc *img, LONG setting);
void ImageComp_FreeResult(ImageCompResult *r);

// The ReadImage that carries a result: CompressMode, PadBytesMultiple and
// the data to send.
void ImageComp_ReadImageChoice(ImageCompResult *r, BYTE *compressMode, BYTE *padMultiple, const BYTE **data,
                               DWORD *bytes);

// Run-length (PackBits) code of `count` bytes into dst of dstCap bytes;
// returns the code length, 0 for no source or bytes or when dst is short.
DWORD RLECompress(BYTE *dst, size_t dstCap, const BYTE *src, DWORD count);
// Delta-row code of one row against the seed; returns its length with the
// 2-byte count, 0 when dst is short or the code has more bytes than the
// count can say (65,535).
DWORD DeltaRowCompress(BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes);
DWORD CountDiffByte(const BYTE *seed, const BYTE *row, DWORD index, DWORD rowBytes);
DWORD MakeDeltaRowData(BYTE *dst, size_t dstCap, const BYTE *src, DWORD offset, DWORD count);

// Decoders: FALSE for code that is truncated or would write past the rows.
// Run-length: rows of rowBytes each (the padded length), the code of
// consecutive rows back to back.
BOOL RLEDecompress(const BYTE *src, size_t srcBytes, DWORD rowBytes, DWORD rows, BYTE *dst);
// Delta row: rows of rowBytes against a seed starting at zero.
BOOL DeltaRowDecompress(const BYTE *src, size_t srcBytes, DWORD rowBytes, DWORD rows, BYTE *dst);
// Baseline JPEG to 8-bit samples; *out malloc'd (width x rows x components).
BOOL JPEGDecompress(const BYTE *src, size_t srcBytes, DWORD *width, DWORD *rows, int *components, BYTE **out);
