// The run-length and delta-row coders on each instruction set the machine
// has. RLECompress and DeltaRowCompress take the best one; the others stay
// reachable so that tests and benchmarks can hold every set to the same
// bytes.
#pragma once

#include <stddef.h>

#include "win/windef.h"

enum RecompPath : int { RECOMP_PORTABLE = 0, RECOMP_SSE2 = 1, RECOMP_AVX2 = 2, RECOMP_PATHS = 3 };

// TRUE when this build and this processor can run the path.
BOOL RecompCode_HasPath(int path);
// The path RLECompress and DeltaRowCompress take.
int RecompCode_BestPath(void);
const char *RecompCode_PathName(int path);

// As RLECompress and DeltaRowCompress, on the given path (0 for a path the
// machine lacks).
DWORD RLECompressOn(int path, BYTE *dst, size_t dstCap, const BYTE *src, DWORD count);
DWORD DeltaRowCompressOn(int path, BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes);

#if defined(__x86_64__) || defined(__i386__)
// Built for AVX2 in their own file; call only where RecompCode_HasPath says so.
DWORD RecompCode_RleAvx2(BYTE *dst, size_t dstCap, const BYTE *src, DWORD count);
DWORD RecompCode_DeltaAvx2(BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes);
#endif
