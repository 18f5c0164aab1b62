// fuzz-libs: orvucore wingdi winkernel
// Icon bitmaps of a model file's choices: every count of the header is
// checked against the record's bytes before an icon and its palette are
// made. The input is a heap copy of exactly its length.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/selitem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65535) return 0;  // the record's size is 16 bits
  void *copy = malloc(size ? size : 1);
  memcpy(copy, data, size);
  HICON icon = nullptr;
  HPALETTE pal = nullptr;
  if (cdmCreateSelectItemIcon(nullptr, copy, static_cast<DWORD>(size), &icon, &pal)) {
    ICONINFO ii{};
    if (!GetIconInfo(icon, &ii)) abort();
    DeleteObject(ii.hbmMask);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    DestroyIcon(icon);
    if (pal) DeleteObject(pal);
  }
  if (HPALETTE p = cdmDIBCreatePalette(copy, static_cast<DWORD>(size))) DeleteObject(p);
  free(copy);
  return 0;
}
