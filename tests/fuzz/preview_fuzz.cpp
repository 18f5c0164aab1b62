// Packed bitmaps as the model file hands them to the preview pictures.
#include <cstdint>
#include <vector>

#include "ui/pages/pages3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<BYTE> copy(data, data + size);  // exactly the bytes, nothing beyond
  HPALETTE pal = nullptr;
  HBITMAP b = nullptr;
  if (bmp_CreateDIBitmap(nullptr, nullptr, copy.data(), DWORD(size), &pal, &b) == BMP_OK) DeleteObject(b);
  if (pal) DeleteObject(pal);
  return 0;
}
