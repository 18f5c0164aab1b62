// JPEG compression of one image through the job's work file, and the
// decoder that reads such data back. libjpeg reports its errors through a
// handler that jumps back here; it never ends the process.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// windef.h has its own INT32.
#define XMD_H
#include <jpeglib.h>

#include "spool/judge.h"
#include "spool/recomp.h"

namespace {

constexpr DWORD kJpegBuffer = 4096;

// pub must stay the first member: ErrorBack gets the address of pub from libjpeg and casts it back
// to the whole struct.
struct ReturningError {
  jpeg_error_mgr pub;
  jmp_buf back;
};

// libjpeg does not expect this handler to return, so it jumps to the setjmp of whichever Run
// function installed it.
[[noreturn]] void ErrorBack(j_common_ptr cinfo) {
  ReturningError *e = reinterpret_cast<ReturningError *>(cinfo->err);
  longjmp(e->back, 1);
}

// Replaces the library's default, which prints its messages to stderr.
void NoMessage(j_common_ptr) {}

// pub comes first here too, for the casts from cinfo->dest. pos is the place of the next write in
// the work file, count the bytes written for this image.
struct WorkDest {
  jpeg_destination_mgr pub;
  DWORD count;
  JpegWorkFile *work;
  DWORD pos;
  JOCTET *buffer;
};

// Seeks before each write, so it does not depend on where the file was left. pos and count move
// only after the write has succeeded; with 0 bytes only the seek is done.
BOOL WriteAt(WorkDest *d, DWORD bytes) {
  if (!d->work->seek(d->work->arg, d->pos)) return FALSE;
  if (bytes && !d->work->write(d->work->arg, d->buffer, bytes)) return FALSE;
  d->pos += bytes;
  d->count += bytes;
  return TRUE;
}

void init_destination(j_compress_ptr cinfo) {
  WorkDest *d = reinterpret_cast<WorkDest *>(cinfo->dest);
  // The buffer belongs to libjpeg's image pool and goes with it, so nothing here frees it.
  d->buffer = static_cast<JOCTET *>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                               kJpegBuffer));
  d->count = 0;
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kJpegBuffer;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  WorkDest *d = reinterpret_cast<WorkDest *>(cinfo->dest);
  // The whole buffer goes out whatever free_in_buffer says; libjpeg calls this when the buffer is
  // full and need not have updated the field.
  if (!WriteAt(d, kJpegBuffer)) ErrorBack(reinterpret_cast<j_common_ptr>(cinfo));
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kJpegBuffer;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  WorkDest *d = reinterpret_cast<WorkDest *>(cinfo->dest);
  // Writes what the last buffer holds: of 10000 bytes, 8192 went out in two full buffers,
  // free_in_buffer is 2288 and 1808 are left.
  if (!WriteAt(d, kJpegBuffer - (DWORD)d->pub.free_in_buffer)) ErrorBack(reinterpret_cast<j_common_ptr>(cinfo));
}

void jpeg_work_dest(j_compress_ptr cinfo, WorkDest *d, JpegWorkFile *work) {
  memset(d, 0, sizeof *d);
  d->work = work;
  d->pos = 0;
  d->pub.init_destination = init_destination;
  d->pub.empty_output_buffer = empty_output_buffer;
  d->pub.term_destination = term_destination;
  cinfo->dest = &d->pub;
}

// Everything that must survive a jump back lives here, not in locals.
struct CompressState {
  jpeg_compress_struct cinfo;
  ReturningError err;
  WorkDest dest;
  bool made;
  JSAMPLE *rowCopy;
};

// 0 success, 0x20 a library error or a failed write of the work file.
int RunCompressor(CompressState *s, JpegWorkFile *work, const ImageCompRequest *req, const BYTE *pixels) {
  s->cinfo.err = jpeg_std_error(&s->err.pub);
  s->err.pub.error_exit = ErrorBack;
  s->err.pub.output_message = NoMessage;
  // Set before the compressor is created, because creation can already fail. Cleanup after a jump
  // is left to the caller, which owns the state.
  if (setjmp(s->err.back)) return 0x20;
  jpeg_create_compress(&s->cinfo);
  // Stays false when creation jumps back, and the caller then skips the destroy call.
  s->made = true;
  jpeg_work_dest(&s->cinfo, &s->dest, work);
  s->cinfo.image_width = req->width;
  s->cinfo.image_height = req->rows;
  bool colour = req->kind == XLIMG_RGB_DIRECT;
  // Rows follow each other with no padding.
  DWORD stride = colour ? req->width * 3 : req->width;
  s->cinfo.input_components = colour ? 3 : 1;
#ifdef JCS_EXTENSIONS
  s->cinfo.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
#else
  s->cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
#endif
  // The defaults depend on the input colour space and component count set above, and they
  // overwrite the DCT method, which is therefore chosen afterwards.
  jpeg_set_defaults(&s->cinfo);
  s->cinfo.dct_method = JDCT_IFAST;
  jpeg_set_quality(&s->cinfo, 83, TRUE);
  jpeg_start_compress(&s->cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (s->cinfo.next_scanline < s->cinfo.image_height) {
    const BYTE *src = pixels + (size_t)s->cinfo.next_scanline * stride;
    JSAMPROW row = const_cast<JSAMPROW>(src);
#ifndef JCS_EXTENSIONS
    // Without the BGR extension the outer bytes of each pixel are exchanged in a row of our own,
    // leaving the caller's pixels unchanged.
    if (colour) {
      for (DWORD x = 0; x < req->width; ++x) {
        s->rowCopy[x * 3] = src[x * 3 + 2];
        s->rowCopy[x * 3 + 1] = src[x * 3 + 1];
        s->rowCopy[x * 3 + 2] = src[x * 3];
      }
      row = s->rowCopy;
    }
#endif
    jpeg_write_scanlines(&s->cinfo, &row, 1);
  }
  // Flushes the last partial buffer through term_destination, so a failed write can still jump
  // back from here.
  jpeg_finish_compress(&s->cinfo);
  return 0;
}

}  // namespace

// Returns 0 for success, 0x10 for bad arguments, 5 when the work file cannot be opened or rewound,
// 0x20 for lack of memory or a failed compression, 3 when JPEG is no smaller, and 0x1005 for a
// failed or short read. Only success changes req and method, and then the caller owns the malloc
// block in *out.
int ImageComp_CompressByJPEG(JpegWorkFile *work, ImageCompRequest *req, const BYTE *pixels, WORD *method,
                             BYTE **out, DWORD *outBytes) {
  if (!work || !req || !method || !pixels || !out || !outBytes) return 0x10;
  *out = nullptr;
  *outBytes = 0;
  bool colour = req->kind == XLIMG_RGB_DIRECT;
  // Taken in 64 bits: 65500 x 65500 x 3 would wrap in 32.
  unsigned long long need = (unsigned long long)req->width * req->rows * (colour ? 3 : 1);
  if (!req->width || !req->rows || need > req->pixelBytes || req->width > JPEG_MAX_DIMENSION ||
      req->rows > JPEG_MAX_DIMENSION)
    return 0x10;
  if (!work->isUsable(work->arg) && !work->open(work->arg)) return 5;

  CompressState *s = static_cast<CompressState *>(calloc(1, sizeof(CompressState)));
  if (!s) return 0x20;
#ifndef JCS_EXTENSIONS
  s->rowCopy = static_cast<JSAMPLE *>(malloc((size_t)req->width * 3));
  if (!s->rowCopy) {
    free(s);
    return 0x20;
  }
#endif
  int rc = RunCompressor(s, work, req, pixels);
  // Read before the state is freed; it counts as the image's size only when rc is 0.
  DWORD jpegBytes = s->dest.count;
  if (s->made) jpeg_destroy_compress(&s->cinfo);
  free(s->rowCopy);
  free(s);
  if (rc) return rc;
  // An equal size is refused as well, so a JPEG result is strictly smaller than pixelBytes was.
  if (jpegBytes >= req->pixelBytes) return 3;
  if (!work->seek(work->arg, 0)) return 5;
  BYTE *data = static_cast<BYTE *>(malloc(jpegBytes ? jpegBytes : 1));
  if (!data) return 0x20;
  DWORD got = 0;
  if (!work->read(work->arg, data, jpegBytes, &got) || got != jpegBytes) {
    free(data);
    return 0x1005;
  }
  *out = data;
  *outBytes = jpegBytes;
  // From here req describes the JPEG data; width and rows keep their values.
  req->pixelBytes = jpegBytes;
  req->kind = XLIMG_JPEG;
  *method = IMGCOMP_JPEG;
  return 0;
}

// ---- Decoder -----------------------------------------------------------------

namespace {

// out is kept here so that the caller can still free the pixels after a jump out of the decoder.
struct DecompressState {
  jpeg_decompress_struct cinfo;
  ReturningError err;
  bool made;
  BYTE *out;
};

// Decoding refuses images larger than this many samples.
constexpr unsigned long long kMaxSamples = 64ull << 20;

BOOL RunDecompressor(DecompressState *s, const BYTE *src, size_t bytes, DWORD *width, DWORD *rows, int *comps) {
  s->cinfo.err = jpeg_std_error(&s->err.pub);
  s->err.pub.error_exit = ErrorBack;
  s->err.pub.output_message = NoMessage;
  if (setjmp(s->err.back)) return FALSE;
  jpeg_create_decompress(&s->cinfo);
  s->made = true;
  // The source reads straight from src, which must stay in place until decoding ends.
  jpeg_mem_src(&s->cinfo, const_cast<BYTE *>(src), (unsigned long)bytes);
  if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) return FALSE;
  // One component stays grey and all else is asked for as RGB; a conversion the library lacks ends
  // in ErrorBack and so in FALSE.
  if (s->cinfo.num_components == 1)
    s->cinfo.out_color_space = JCS_GRAYSCALE;
  else
    s->cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&s->cinfo);
  unsigned long long n = (unsigned long long)s->cinfo.output_width * s->cinfo.output_height *
                         (unsigned)s->cinfo.output_components;
  // Checked before the pixels are allocated: 5000 x 4000 x 3 is 60000000 samples and passes, 5000
  // x 5000 x 3 is 75000000 and does not.
  if (!n || n > kMaxSamples) return FALSE;
  s->out = static_cast<BYTE *>(malloc(n));
  if (!s->out) return FALSE;
  size_t stride = (size_t)s->cinfo.output_width * (unsigned)s->cinfo.output_components;
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    JSAMPROW row = s->out + stride * s->cinfo.output_scanline;
    if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) return FALSE;
  }
  jpeg_finish_decompress(&s->cinfo);
  *width = s->cinfo.output_width;
  *rows = s->cinfo.output_height;
  *comps = s->cinfo.output_components;
  return TRUE;
}

}  // namespace

// On success the caller owns *out and releases it with free. On failure *out is null once the
// arguments have passed, and the sizes are not written.
BOOL JPEGDecompress(const BYTE *src, size_t srcBytes, DWORD *width, DWORD *rows, int *components, BYTE **out) {
  if (!src || !srcBytes || !width || !rows || !components || !out) return FALSE;
  *out = nullptr;
  DecompressState *s = static_cast<DecompressState *>(calloc(1, sizeof(DecompressState)));
  if (!s) return FALSE;
  BOOL ok = RunDecompressor(s, src, srcBytes, width, rows, components);
  if (s->made) jpeg_destroy_decompress(&s->cinfo);
  // Decoding can fail after the pixels were allocated; if it failed earlier, out is still null
  // from calloc and free does nothing.
  if (ok)
    *out = s->out;
  else
    free(s->out);
  free(s);
  return ok;
}
