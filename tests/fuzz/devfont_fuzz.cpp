// The device-font data read from outside: an XFM block of the model file
// (metrics record and every width lookup), the installed TrueType family
// list file and a stored glyph set. The first byte picks which.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "render/devfont.h"
#include "render/fontsel.h"
#include "core/km/kmplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<BYTE> b(data + 1, data + size);  // exactly the bytes, so overreads show
  DWORD n = static_cast<DWORD>(b.size());
  switch (data[0] % 3) {
    case 0: {
      XfmReader r;
      if (setVrdFontInfo(&r, b.data(), n)) {
        for (DWORD c = 0; c < 0x10000; c += (c < 0x300 ? 1 : 97)) xfm_getCharWidth(&r, static_cast<WORD>(c));
      }
      NTFM *m = dfont_BuildNtfm(b.data(), n, malloc);
      if (m) {
        if (m->size != MakeNtfmSZ(b.data(), n)) abort();
        for (WORD c = 0; c < 256; ++c) xfm_getCharWidth(&m->reader, c);
        free(m);
      }
      break;
    }
    case 1:
      NTKernel_MFree(dfont_ParseTTFamilyList(b.data(), n));
      break;
    default: {
      FD_GLYPHSET *gs = dfont_LoadGlyphSet(b.data(), n);
      if (gs) EngFreeMem(gs);
      break;
    }
  }
  return 0;
}
