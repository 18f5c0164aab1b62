// What the host's GDI knows of one face of a TrueType file: the names and
// style it is enumerated under and the metrics its text metrics are made
// of, all in font design units. Read through FreeType from the file's bytes.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gdi {

struct FaceInfo {
  std::u16string family, style, full;
  long index = 0;  // face in a collection
  int weight = 400;
  bool italic = false;
  bool fixedPitch = false;
  uint8_t family_bits = 0;  // FF_* of the PANOSE family
  uint32_t codePages[2] = {0, 0};
  uint32_t unicodeRanges[4] = {0, 0, 0, 0};
  int unitsPerEm = 2048;
  int ascent = 0, descent = 0;  // the cell above and below the baseline (descent positive)
  int lineGap = 0;              // extra leading
  int avgWidth = 0, maxWidth = 0;
  uint16_t firstChar = 0x20, lastChar = 0xFF;
};

// The faces of a TrueType file or collection. False for anything that is
// not a scalable font whose names and metrics are in range; the bytes are
// outside input.
bool ReadFaces(const uint8_t *data, size_t size, std::vector<FaceInfo> *faces);
// The same of the file open as fd, of size bytes, read where FreeType looks
// (its tables), not whole.
bool ReadFileFaces(int fd, size_t size, std::vector<FaceInfo> *faces);

// A font file as FreeType reads it: through a window of it, as a face
// made over it asks (Args); it outlives the faces. closes: fd is closed
// with it.
class FontFileStream {
 public:
  FontFileStream(int fd, size_t size, bool closes);
  ~FontFileStream();
  FontFileStream(const FontFileStream &) = delete;
  FontFileStream &operator=(const FontFileStream &) = delete;
  FT_Open_Args *Args() { return &args_; }
  struct Window;

 private:
  std::unique_ptr<Window> window_;
  bool closes_;
  FT_StreamRec stream_{};
  FT_Open_Args args_{};
};

}  // namespace gdi
