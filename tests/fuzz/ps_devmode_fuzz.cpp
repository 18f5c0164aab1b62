// fuzz-libs: orvupscommon
// Older and foreign private DEVMODEs, and public DEVMODEs searched for one.
#include <cstring>
#include <vector>

#include "psdevmode.h"

// Converts the input over a block of defaults, then searches the same bytes as a public DEVMODE. A
// block found there has some options read and is merged into the converted one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace kvps;
  std::vector<BYTE> in(data, data + size);  // exactly the bytes given
  BYTE out[kPsDevmodeMaxSize];
  PsDevmodeDefaults(out);
  PsDevmodeConvert(out, kPsDevmodeSize, in.data(), in.size());
  const BYTE *found = FindPsDevmode(reinterpret_cast<const DEVMODEW *>(in.data()), in.size());
  if (found) {
    static const char *const kKeys[] = {"$JobType", "$ImageRotation", "$DocumentName", "$BindMarginLocation",
                                        "$GraphicsMode", "$IntUserPtWidth", "$ColorDensity"};
    // Copies kPsDevmodeSize bytes from the place found, so that many must lie inside the input.
    BYTE copy[kPsDevmodeSize];
    std::memcpy(copy, found, sizeof copy);
    for (const char *k : kKeys) {
      BYTE v[256];
      int type;
      GetOption(copy, k, &type, v, sizeof v);
    }
    PsDevmodeMerge(out, copy, kPsDevmodeSize);
  }
  return 0;
}
