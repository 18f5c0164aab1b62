// The renderer's private escapes: the user interface's family (0x5001 to
// 0x5030, 0x5100), the applications' family behind a gate (0x1071 to
// 0x1078), and SETCOPYCOUNT and GETTECHNOLOGY.
//
// Records (little-endian):
//   HeaderFooterBlock 768: 0 u32 print flag; 4 six i16 positions; 16 user
//     name 64 units; 144 user and host 32; 208 document name 261; 730 u16
//     page number; 732 date 11 units; 754 time 6 units; 766 unused
//   StampPageInfo 44: 0 u32 physical stamp; 4 u32 logical stamp; 8 u32
//     header/footer; 12 four f32 printable area; 28 four f32 output form's
//     imageable area (device pixels)
//   AppMarginInfo 10: five u16 paper number, left, right, top, bottom (0.1 mm)
//   PEscapeStatus 12: u32 gate, u32 page colour control, u32 colour value
//   Gate record 8: u32 size (8), u16 subcode, u16 function ID or value
//   Function answer 18: u32 size, u16 escape, three u32 values (unaligned)
#pragma once

#include "ctlesc.h"
#include "render/pdev.h"

enum : ULONG {
  ESC_QUERYESCSUPPORT = 8,
  ESC_SETCOPYCOUNT = 17,
  ESC_GETTECHNOLOGY = 20,
  PESC_GATE = 0x1071,
  PESC_DIRECTBLT = 0x1072,
  PESC_PAGECOLOR = 0x1073,
  PESC_LAYOUT = 0x1074,
  PESC_SWB_INTERACTION = 0x1078,
};

inline constexpr DWORD GATE_RECORD_SIZE = 8;
inline constexpr DWORD FUNCINFO_SIZE = 18;
inline constexpr DWORD CSDX_SIZE = 2112;
inline constexpr DWORD SWB_INTERACTION_MAX = 0x10000;

ULONG DDI_DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// The state as GDIINFO is filled: gate closed, nothing forced.
void pesc_InitState(PDEV *p);
// Writes the forced layout into the DEVMODE at the job's preparation
// (after putting back an earlier forcing), and puts the originals back.
int pesc_ApplyForcedLayout(PDEV *p);
void pesc_RestoreForcedLayout(PDEV *p);
void pesc_FreeHeaderFooter(PDEV *p);
// Walks the JPEG markers from the start of image to the first start of
// frame: its number of components (1 grey), 0 when the bytes hold none.
BYTE pesc_JpegComponents(const BYTE *data, DWORD size);
