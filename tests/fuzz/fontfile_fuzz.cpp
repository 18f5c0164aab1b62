// Font files of the fonts folder: any bytes read as a TrueType file or
// collection, with the names and metrics taken from it.
// Built from win/gdi/CMakeLists.txt, where FreeType is found.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/gdi/fontface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<gdi::FaceInfo> faces;
  if (gdi::ReadFaces(data, size, &faces))
    for (const auto &f : faces)
      if (f.family.empty() || f.ascent + f.descent <= 0 || f.unitsPerEm < 16) __builtin_trap();
  return 0;
}
