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
  CTLFC_GETPAGEINFO = 0x5001,
  CTLFC_GETDEVMODE = 0x5002,
  CTLFC_STAMPMODE = 0x5003,
  CTLFC_PAPEROFFSET = 0x5004,
  CTLFC_SETDEVMODE = 0x5005,
  CTLFC_GETHEADERFOOTER = 0x5006,
  CTLFC_SETHEADERFOOTER = 0x5007,
  CTLFC_HEADERMODE = 0x5008,
  CTLFC_GETISFAX = 0x5009,
  CTLFC_GETPAGENUMBER = 0x500A,
  CTLFC_SETPRINTERDATA = 0x500B,
  CTLFC_SETAPPMARGIN = 0x5010,
  CTLFC_STARTDOCFLAG = 0x5020,
  CTLFC_SETSTATUS = 0x5021,
  CTLFC_SETDOCNAME = 0x5023,
  CTLFC_SETFAXADDRESS = 0x5024,
  CTLFC_SETJCLHEADER = 0x5025,
  CTLFC_GETPESCSTATUS = 0x5028,
  CTLFC_SETPESCSTATUS = 0x5029,
  CTLFC_QUERYEMFSPOOL = 0x502A,
  CTLFC_DISABLEFORMFILE = 0x502B,
  CTLFC_SETCSDX = 0x502C,
  CTLFC_SETSWBDATA = 0x502D,
  CTLFC_GETSWBDATA = 0x502E,
  CTLFC_SETSWBJCID = 0x502F,
  CTLFC_SETSWBSTATUS = 0x5030,
  CTLFC_SETLETTERFLAG = 0x5100,
};

inline constexpr DWORD HEADERFOOTER_SIZE = 768;
inline constexpr DWORD STAMPPAGEINFO_SIZE = 44;
inline constexpr DWORD APPMARGIN_SIZE = 10;
inline constexpr DWORD PESCSTATUS_SIZE = 12;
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
