/*
 * Compresses a generated RGB gradient row by row into memory with libjpeg; a libjpeg error jumps
 * back into the encoder and yields an empty vector.
 */
#include "jpegmake.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace printjob {
namespace {

// libjpeg's errors come back here instead of ending the process.
struct JpegError {
  // Must stay the first member: JpegFail casts libjpeg's pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  jmp_buf back;
};
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError *>(c->err)->back, 1); }

}  // namespace

std::vector<unsigned char> MakeJpeg(int w, int h) {
  jpeg_compress_struct ci{};
  JpegError err{};
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  // Built ahead of setjmp, so the return after a longjmp still destroys it.
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3);
  if (setjmp(err.back)) {
    jpeg_destroy_compress(&ci);
    free(mem);
    return {};
  }
  jpeg_create_compress(&ci);
  jpeg_mem_dest(&ci, &mem, &size);
  ci.image_width = static_cast<JDIMENSION>(w);
  ci.image_height = static_cast<JDIMENSION>(h);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 85, TRUE);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    const int y = static_cast<int>(ci.next_scanline);
    for (int x = 0; x < w; ++x) {
      // Red rises from 0 but stays below 255: with w 100, the last pixel (x 99) gets 252.
      row[static_cast<size_t>(x) * 3] = static_cast<JSAMPLE>(255 * x / w);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(255 * y / h);
      row[static_cast<size_t>(x) * 3 + 2] = 128;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  // mem and size are final only after jpeg_finish_compress, and the bytes are copied before free.
  std::vector<unsigned char> out(mem, mem + size);
  jpeg_destroy_compress(&ci);
  free(mem);
  return out;
}

}  // namespace printjob
