// The PostScript plug-ins' private DEVMODE (200 bytes), appended by the
// system PostScript driver to the public DEVMODE. It may lie at any byte
// offset inside the public DEVMODE's driver-extra bytes, so it is handled
// as bytes and every field is read and written with memcpy.
//
//    0   4  size, 200
//    4   4  signature, the bytes "ZWNW"
//    8   4  version, the bytes "0040"
//   12 188  body; the option table's offsets are body offsets
#pragma once

#include <cstddef>
#include <cstdint>

#include "multistring.h"
#include "win/windows.h"

namespace kvps {

class PdValue;

constexpr uint32_t kPsDevmodeSize = 200;
constexpr size_t kPsHeader = 12;
// The largest private DEVMODE of any version the conversion knows.
constexpr size_t kPsDevmodeMaxSize = 800;

enum PsValueType {
  kPsFlag = 2,
  kPsU8 = 3,
  kPsU16 = 4,
  kPsU32 = 5,
  kPsS8 = 6,
  kPsS16 = 7,
  kPsS32 = 8,
  kPsKeyword = 9,
  kPsWText = 10,
};

bool PsDevmodeSize(DWORD *out);
// Zeroes the 200 bytes and writes the header and the defaults (flags 0x201).
bool PsDevmodeDefaults(BYTE *block);
// The defaults plus $SpecifyDocName as the printer's secure-print support
// level asks ("Auto" for levels 2 to 7, else "Input").
bool PsDevmodeDefaultsForPrinter(BYTE *block, const PdValue *pd);
// True when block holds a current 200-byte header.
bool PsDevmodeIsCurrent(const BYTE *block, size_t avail);
bool PsDevmodeMerge(BYTE *out, const BYTE *in, size_t size);
// out holds the current defaults and outSize bytes; in holds inAvail bytes.
bool PsDevmodeConvert(BYTE *out, size_t outSize, const BYTE *in, size_t inAvail);
// The private DEVMODE inside a public DEVMODE of avail bytes, or nullptr.
// The whole 200-byte block must lie inside dmSize + dmDriverExtra.
const BYTE *FindPsDevmode(const DEVMODEW *dm, size_t avail);

bool GetOption(const BYTE *block, const char *keyword, int *outType, void *out, size_t outSize);
bool SetOption(BYTE *block, const char *keyword, const void *value, size_t valueSize);

// The typed reader the Functions use.
class DmValue {
 public:
  explicit DmValue(const PdValue *pd, const BYTE *block = nullptr) : pd_(pd), block_(block) {}
  bool Get(const char *keyword, int wantedType, void *out, size_t outSize, bool useDefault);
  void Point(const BYTE *block) { block_ = block; }

 private:
  const BYTE *DefaultBlock();

  const PdValue *pd_;
  const BYTE *block_;
  BYTE default_[kPsDevmodeSize];
  bool haveDefault_ = false;
};

}  // namespace kvps
