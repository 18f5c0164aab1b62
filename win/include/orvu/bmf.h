// Pixel depth of the engine's bitmap formats, for the host engine and the
// drivers that read its surfaces alike.
#pragma once

#include "win/winddi.h"

// Bits per pixel of a bitmap format; 0 for a compressed or unknown one.
inline ULONG bmf_BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}
