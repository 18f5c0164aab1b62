// Decoders of the run-length and delta-row image codes, as a printer reads
// them; they check what the finisher writes and never step outside either
// buffer.
#include <string.h>

#include "spool/recomp.h"

// Succeeds only when the output is full and the input used up at the same moment: codes left over
// fail like codes that run short. A control byte of -128 writes nothing and is skipped.
BOOL RLEDecompress(const BYTE *src, size_t srcBytes, DWORD rowBytes, DWORD rows, BYTE *dst) {
  if ((!src && srcBytes) || (!dst && rowBytes && rows)) return FALSE;
  size_t in = 0;
  unsigned long long total = (unsigned long long)rowBytes * rows;
  unsigned long long out = 0;
  while (out < total) {
    if (in >= srcBytes) return FALSE;
    signed char c = (signed char)src[in++];
    if (c >= 0) {
      size_t n = (size_t)c + 1;
      // Room is compared by subtraction, so that no sum can wrap past a buffer's end.
      if (n > srcBytes - in || n > total - out) return FALSE;
      memcpy(dst + out, src + in, n);
      in += n;
      out += n;
    } else if (c != -128) {
      // A run is 2 to 128 bytes long: control 0x82 is -126 and gives 127.
      size_t n = (size_t)(1 - c);
      if (in >= srcBytes || n > total - out) return FALSE;
      memset(dst + out, src[in++], n);
      out += n;
    }
  }
  return in == srcBytes;
}

BOOL DeltaRowDecompress(const BYTE *src, size_t srcBytes, DWORD rowBytes, DWORD rows, BYTE *dst) {
  if ((!src && srcBytes) || (!dst && rowBytes && rows)) return FALSE;
  size_t in = 0;
  for (DWORD y = 0; y < rows; ++y) {
    BYTE *row = dst + (size_t)y * rowBytes;
    // A row starts as the row above it, or as zeros for the first, so its commands need only
    // overwrite the bytes that differ.
    if (y == 0)
      memset(row, 0, rowBytes);
    else
      memcpy(row, row - rowBytes, rowBytes);
    if (srcBytes - in < 2) return FALSE;
    size_t count = src[in] | ((size_t)src[in + 1] << 8);
    in += 2;
    if (count > srcBytes - in) return FALSE;
    size_t end = in + count;
    size_t pos = 0;
    while (in < end) {
      BYTE c = src[in++];
      // For example 0x45 holds 2 and 5: skip 5 bytes, then replace 3.
      size_t span = (size_t)(c >> 5) + 1;
      size_t offset = c & 31;
      // A field of 31 goes on in further bytes up to the first below 255: an offset of 300 is 31,
      // 255, 14.
      if (offset == 31) {
        BYTE more;
        do {
          if (in >= end) return FALSE;
          more = src[in++];
          offset += more;
        } while (more == 255);
      }
      // The offset is tested before it is subtracted, since the unsigned remainder would otherwise
      // wrap.
      if (span > end - in || offset > rowBytes - pos || span > rowBytes - pos - offset) return FALSE;
      pos += offset;
      memcpy(row + pos, src + in, span);
      in += span;
      pos += span;
    }
  }
  return in == srcBytes;
}
