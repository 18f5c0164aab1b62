// Font files of the fonts folder: any bytes read as a TrueType file or
// collection, with the names and metrics taken from it, both from memory
// and from a file read piecewise; the two must agree.
// Built from win/gdi/CMakeLists.txt, where FreeType is found.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/gdi/fontface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<gdi::FaceInfo> faces;
  bool ok = gdi::ReadFaces(data, size, &faces);
  if (ok)
    for (const auto &f : faces)
      if (f.family.empty() || f.ascent + f.descent <= 0 || f.unitsPerEm < 16) __builtin_trap();
  static const int fd = memfd_create("fontfile_fuzz", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  std::vector<gdi::FaceInfo> fromFile;
  if (gdi::ReadFileFaces(fd, size, &fromFile) != ok || fromFile.size() != faces.size()) __builtin_trap();
  for (size_t i = 0; i < faces.size(); ++i)
    if (fromFile[i].family != faces[i].family || fromFile[i].style != faces[i].style ||
        fromFile[i].ascent != faces[i].ascent || fromFile[i].avgWidth != faces[i].avgWidth)
      __builtin_trap();
  return 0;
}
