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

// The fewest bytes the code of the row can have: RLECompress and
// DeltaRowCompress never give less. copyTo, when given, receives a copy of
// the row, made on the same pass. Cheaper than the coding (one comparison
// of the row), so that an image whose code cannot be shorter than its rows
// needs no coding.
DWORD RLECodeBound(const BYTE *src, DWORD count, BYTE *copyTo);
DWORD DeltaRowCodeBound(const BYTE *row, const BYTE *seed, DWORD rowBytes, BYTE *copyTo);
DWORD RLECodeBoundOn(int path, const BYTE *src, DWORD count, BYTE *copyTo);
DWORD DeltaRowCodeBoundOn(int path, const BYTE *row, const BYTE *seed, DWORD rowBytes, BYTE *copyTo);

// The first and third byte of each of `pixels` 3-byte pixels change places.
void RecompCode_SwapOuterBytes(BYTE *p, size_t pixels);

#if defined(__x86_64__) || defined(__i386__)
// Built for AVX2 in their own file; call only where RecompCode_HasPath says so.
DWORD RecompCode_RleAvx2(BYTE *dst, size_t dstCap, const BYTE *src, DWORD count);
DWORD RecompCode_DeltaAvx2(BYTE *dst, size_t dstCap, const BYTE *row, const BYTE *seed, DWORD rowBytes);
size_t RecompCode_SwapAvx2(BYTE *p, size_t pixels);
DWORD RecompCode_RleBoundAvx2(const BYTE *src, DWORD count, BYTE *copyTo);
DWORD RecompCode_DeltaBoundAvx2(const BYTE *row, const BYTE *seed, DWORD rowBytes, BYTE *copyTo);
#endif
