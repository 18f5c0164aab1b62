// Brushes, colours and raster operations: the engine's brush realization,
// solid colours, hatches, mask and colour patterns, the transparent stamp's
// dot pattern, and GDI mixes as PCL XL raster operations.
//
// Realized brush (engine memory from BRUSHOBJ_pvAllocRbrush; in memory only):
//   0 u32 width; 4 u32 height; 8 u32 format (1, 2, 3 with a colour table,
//   5 24-bit); 12 u32 bitmap flags (top-down always set); 16 u32 colour-table
//   count; 20 u32 colour-table offset (36 + pixel bytes); 24 u32 hatch style
//   (0..5 hatch, 6 and above pattern); 28 u32 pixel byte count; 32 u32
//   signature; 36 pixel rows top-down (1/4/8-bit rows padded to 4 bytes,
//   24-bit rows packed), then the colour table.
#pragma once

#include "render/pdev.h"

struct RBrush {
  DWORD width;
  DWORD height;
  DWORD format;
  DWORD flags;
  DWORD colorCount;
  DWORD colorOffset;
  DWORD hatch;
  DWORD pixelBytes;
  DWORD signature;
};
static_assert(sizeof(RBrush) == 36);
static_assert(offsetof(RBrush, colorOffset) == 20 && offsetof(RBrush, hatch) == 24);

inline constexpr DWORD RBRUSH_SIGNATURE = 0x48535242;  // "BRSH"
enum : DWORD { RBF_1BPP = 1, RBF_4BPP = 2, RBF_8BPP = 3, RBF_24BPP = 5 };
inline constexpr DWORD RBRUSH_HATCH_PATTERN = 6;

// Targets of the colour routines; negated for a transparent stamp's second
// pass.
enum : int { GFX_PEN = 1, GFX_BRUSH = 2, GFX_BOTH = 3 };

// The 16 ROP3 values of the binary mixes, by the mix's low 4 bits.
extern const BYTE Rop2ToRop3[16];

ROP4 MixToRop4(MIX mix);
// Each byte back to its mix; a ROP3 that is no mix gives R2_COPYPEN (13).
MIX Rop4ToMix(ROP4 rop4);
BYTE XlRop3Convert(PDEV *p, int target, ROP4 rop4);

// The ROP and the pen or brush source of the brush: 1, or 0 when a pattern
// brush has no realization.
int SetObjectColor(PDEV *p, int target, const POINTL *origin, BRUSHOBJ *brush, ROP4 rop4);
// SetColorSpace (RGB) and the pen and/or brush source of the colour's first
// three bytes.
int XlSetSolidColor(PDEV *p, const BYTE *color, int target, BYTE objectKind);
int XlSetTransparentStampPattern(PDEV *p, int target, const BYTE *color, BOOL secondPass);
// The horizontal resolution of the job, 600 when the DEVMODE has none, as
// the surface takes it.
LONG gfx_Resolution(PDEV *p);
// The destination size of a pattern (hatch: the hatch stretch rule).
void GetPatternStretchSize(PDEV *p, DWORD width, DWORD height, BOOL hatch, WORD *dw, WORD *dh);

BOOL DDI_DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask, XLATEOBJ *pxlo,
                         ULONG iHatch);
