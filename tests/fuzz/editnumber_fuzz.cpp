// Typed numbers of the edit kind: any text, flags and decimals parse or are
// refused without reading past the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/kinds/kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  WORD flags = WORD(data[0] | (data[1] << 8));
  int decimals = data[2] % 12;
  std::string text(reinterpret_cast<const char *>(data + 3), size - 3);
  LONG v = 0;
  uiEditGetFloatData(text.c_str(), flags, decimals, &v);
  return 0;
}
