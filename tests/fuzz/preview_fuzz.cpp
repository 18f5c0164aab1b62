// Packed bitmaps as the model file hands them to the preview pictures, and
// the size texts typed into the user-defined paper dialog.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/pages/pages3.h"
#include "ui/pages/userpaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<BYTE> copy(data, data + size);  // exactly the bytes, nothing beyond
  HPALETTE pal = nullptr;
  HBITMAP b = nullptr;
  if (bmp_CreateDIBitmap(nullptr, nullptr, copy.data(), DWORD(size), &pal, &b) == BMP_OK) DeleteObject(b);
  if (pal) DeleteObject(pal);
  std::vector<WCHAR> text(size / 2 + 1, 0);
  memcpy(text.data(), data, size / 2 * 2);
  for (WORD unit : {WORD(0), WORD(1)}) {
    LONG v = uiGetDefineValue(text.data(), unit);
    if (v >= 0) {
      WCHAR out[32];
      uiSetDefineValue(v, out, 32, unit);
    }
  }
  return 0;
}
