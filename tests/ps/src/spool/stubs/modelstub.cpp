// A stand-in for the PostScript driver's data module: model code 0x33 has
// a hard disk and its own job-name row (at most 4 bytes, not cut).
#include <cstring>

#include "win/windef.h"

namespace {
struct Row {
  WORD key, unused1;
  DWORD flags, unused2;
  WORD minimum, maximum;
};
const Row kRows[] = {{8, 0, 0x8000F, 0, 0, 4}, {}};
}  // namespace

extern "C" DRVEXPORT DWORD OupmFunction(DWORD code, DWORD_PTR context, const void *input, void *output) {
  switch (code) {
    case 0: {
      DWORD asked;
      std::memcpy(&asked, input, 4);
      DWORD yes = asked == 1 || asked == 450 || asked == 1005;
      std::memcpy(output, &yes, 4);
      return 1;
    }
    case 1: {
      DWORD model = 0x33;
      std::memcpy(output, &model, 4);
      return 1;
    }
    case 450: {
      DWORD disk = context == 0x33;
      std::memcpy(output, &disk, 4);
      return 1;
    }
    case 1005: {
      const Row *rows = context == 0x33 ? kRows : nullptr;
      std::memcpy(output, &rows, sizeof rows);
      return 1;
    }
  }
  return 0;
}
