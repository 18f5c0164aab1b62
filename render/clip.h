// The printer's clip brought into line with the engine's clip object, and
// the copies of clip paths that let a repeated complex clip go out once.
#pragma once

#include "render/path.h"

// 1 when the clip in force is the object's (writing what differs), 0 on
// failure (no clip path, an empty one, an unknown complexity, a failed
// write). bounds: the object's, in device pixels, or none.
int bDoClipObj(PDEV *p, CLIPOBJ *pco, const RECTL *bounds);

// 0 empty path; 1 the path in force already; 2 copied into the cache;
// 3 no memory for the cache (the cache is then empty).
int DoCacheClipPath(PDEV *p, PATHOBJ *ppo);
// Bytes and records of a copy of the path; FALSE when it is too large.
BOOL GetPathDataSize(PATHOBJ *ppo, DWORD *size, DWORD *count);
// The path into a block of GetPathDataSize's size and count.
BOOL EnumPathData(PATHOBJ *ppo, BYTE *block, DWORD size, DWORD count);
// 0 when two copies of count records are the same.
int PathDataCmp(const BYTE *a, const BYTE *b, DWORD size, DWORD count);

// The one subpath of the path when it is an axis-parallel rectangle of four
// points (closed, edges horizontal, vertical, horizontal, vertical).
BOOL IsOneRect(PATHOBJ *ppo, POINTFIX pts[4]);
// A rectangle clip that cuts the object, and a path (if any) that is one
// rectangle: the fill clips itself.
BOOL IsSelfClip(PATHOBJ *ppo, CLIPOBJ *pco, const RECTL *bounds);
