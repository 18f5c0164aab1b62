// Paths, clipping and line attributes: the engine's path hooks as PCL XL
// path operators, and the graphics state the renderer keeps per device in
// layers.graphics (engine memory, so that it moves with a job to the
// device of a reset).
//
// Clip states: 3 nothing written yet on this page -> 0 clip to page,
// 1 rectangle (clipRect), 2 path (clip path cache); the page-start reset
// frees the cache and goes back to 3.
// Invariants: (1) the clip state is one of the four; (2) a cache block
// exists exactly when its size is not 0, and then it holds its records;
// (3) the geometric-transform flag is set only between a pen's matrix
// change and its restore; (4) the writers' cache of the device is this
// state's whenever a graphics routine runs.
#pragma once

#include "render/pdev.h"
#include "render/xl/xlop.h"

enum : DWORD { CLIP_PAGE = 0, CLIP_RECT = 1, CLIP_PATH = 2, CLIP_UNSET = 3 };
enum : DWORD { GFXF_GEOXFORM = 0x4 };
inline constexpr DWORD GFXSTATE_SIGNATURE = 0x53584647;  // "GFXS"

// One subpath record of a path copy: its flags, its point count and the
// byte offset of its first point from the start of the block. A copy is
// the records, then all points as FIX pairs: 12 bytes a record plus 8 a
// point.
struct PathRec {
  DWORD flags;
  DWORD count;
  DWORD offset;
};
static_assert(sizeof(PathRec) == 12);

struct GfxState {
  DWORD signature;
  XlStateCache cache;  // the writers' operator state cache
  DWORD clipState;
  LONG clipRect[4];
  BYTE *clipPath;  // engine memory
  DWORD clipSize;
  DWORD clipCount;
  FLOAT penXform[6];
  FLOAT savedMatrix[6];
  DWORD flags;
};

// The device's graphics state, made on first use; the writers' cache is
// pointed at it. None when there is no memory.
GfxState *gfx_State(PDEV *p);
// Page start: operator cache reset, clip cache freed, clip state 3.
int gfx_InitPage(PDEV *p);
void gfx_Release(PDEV *p);
// Puts this layer's entries into the renderer's tables (done at load; tests
// call it again after installing stand-ins).
void gfx_Register(void);

// Writes NewPath and the path, from the engine path or from count records
// of a path copy; *segments tells whether anything beyond a cursor move
// was written. 1 success, 0 failure.
int DrvCommonPath(PDEV *p, PATHOBJ *ppo, const BYTE *copy, DWORD count, BOOL *segments, int kind);
// Join, cap, miter limit, pen width and dash; 0 only when the dash array
// cannot be allocated.
int XlSetLineAttrs(PDEV *p, const LINEATTRS *la);
int XlSetFillMode(PDEV *p, FLONG options);
void VRD_WinRect2DevRectLONG(RECTL *out, LONG x1, LONG y1, LONG x2, LONG y2, int kind);
// Before PaintPath of a geometric pen: its transform into the page matrix.
int pdl_geolinexform(PDEV *p, const LINEATTRS *la, XFORMOBJ *pxo);
// After it: the saved page matrix back.
int pdl_geolinexform_restore(PDEV *p);
LONG FLOATLONG2LONG(FLOATL f);
LONG PFLOAT2LONG(const FLOATL *f);

BOOL DDI_DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                       LINEATTRS *plineattrs, MIX mix);
BOOL DDI_DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                     FLONG flOptions);
BOOL DDI_DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                              LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                              FLONG flOptions);
