// Setting IDs, value types and the two blocks that hold every setting of the
// driver: the VRDDEVMODE (public DEVMODEW, private part, and in its full
// form the non-device data) and the printer-data block.
//
// VRDDEVMODE, full form (5368 bytes):
//   0    220   public DEVMODEW (dmSize 220, dmDriverExtra 1312)
//   220  1312  private part; 220 private structure version, 222 private driver version
//   1532 3836  non-device data (only in the form the driver's modules exchange)
// Printer-data block (4472 bytes): 0 its size, 2 structure version,
//   4 driver version, 8 installed options, 2988 printer-data flags.
// Multi-byte values are little-endian; bytes no setting covers are zero.
#pragma once

#include <stdlib.h>
#include <string.h>

#include "win/windef.h"
#include "win/wingdi.h"

typedef WORD DdmID;

// Value types of the layout rows. Type 7 exists only in the model file; any
// access with it fails.
enum DdmValueType : WORD {
  DDM_TYPE_FLAG = 1,
  DDM_TYPE_SHORT = 2,
  DDM_TYPE_WORD = 3,
  DDM_TYPE_LONG = 4,
  DDM_TYPE_DWORD = 5,
  DDM_TYPE_STRING = 6,
  DDM_TYPE_FLOAT = 7,
  DDM_TYPE_BYTE = 8,
  DDM_TYPE_FONT = 9,
  DDM_TYPE_FONTMEMBER = 10,
};

// An integer value of the given type as it is stored, widened with the type's
// sign (a flag reads as its four bytes).
inline long long ddm_LoadValue(WORD type, const void *p) {
  switch (type) {
    case DDM_TYPE_SHORT: { SHORT v; memcpy(&v, p, 2); return v; }
    case DDM_TYPE_WORD: { WORD v; memcpy(&v, p, 2); return v; }
    case DDM_TYPE_BYTE: { BYTE v; memcpy(&v, p, 1); return v; }
    case DDM_TYPE_LONG: case DDM_TYPE_FONTMEMBER: { LONG v; memcpy(&v, p, 4); return v; }
    default: { DWORD v; memcpy(&v, p, 4); return v; }
  }
}

// Block numbers of the layout index.
enum : WORD {
  DDM_BLOCK_DEVMODE = 0,
  DDM_BLOCK_NONDEV = 1,
  DDM_BLOCK_PRINTERDATA = 2,
};

// Kinds of VRDDEVMODE: 1 is the DEVMODE part alone, anything else the full form.
enum : int {
  VRD_KIND_FULL = 0,
  VRD_KIND_DEVMODE = 1,
};

inline constexpr DWORD VRD_PUBLIC_SIZE = 220;
inline constexpr DWORD VRD_PRIVATE_OFFSET = 220;
inline constexpr DWORD VRD_DRIVER_EXTRA = 1312;
inline constexpr DWORD VRD_DEVMODE_SIZE = 1532;
inline constexpr DWORD VRD_NONDEV_OFFSET = 1532;
inline constexpr DWORD VRD_NONDEV_SIZE = 3836;
inline constexpr DWORD VRD_FULL_SIZE = 5368;
inline constexpr DWORD DDM_PRINTERDATA_SIZE = 0x1178;

inline constexpr WORD VRD_STRUCT_VERSION = 0x5010;  // private part, printer data, non-device data, dmDriverVersion
inline constexpr WORD VRD_DRIVER_VERSION = 0x1004;  // private part and printer data
inline constexpr WORD VRD_SPEC_VERSION = 0x401;

// Result codes of the access by ID.
enum : WORD {
  DMA_OK = 0,
  DMA_ERR_RANGE = 1,    // outside every range of the layout index
  DMA_ERR_TYPE = 2,     // value type passed does not match
  DMA_ERR_TOOLONG = 4,  // string or font longer than its field or the size passed
  DMA_ERR_SIZE = 8,     // size passed does not match
  DMA_ERR_FAIL = 16,    // no such setting, missing block or argument, bad type
};

// Settings the access code treats specially and that other code names.
enum : DdmID {
  DDMID_DEVICENAME = 0x0001,
  DDMID_ORIENTATION = 0x0007,
  DDMID_COPIES = 0x000C,
  DDMID_RESOLUTION = 0x000E,  // dmPrintQuality << 16 plus dmYResolution
  DDMID_FORMNAME = 0x0013,
  DDMID_PRINTQUALITY = 0x0014,
  DDMID_YRESOLUTION = 0x0015,
  DDMID_PRIVATE_VERSION = 0x0101,
  DDMID_PRIVATE_DRIVERVERSION = 0x0102,
  DDMID_FLAGS1 = 0x0104,
  DDMID_FLAGS2 = 0x0105,
  DDMID_MARGIN_SIDE = 0x010B,
  DDMID_COLOR_MODE = 0x010E,
  DDMID_IMAGE_DEPTH = 0x010F,
  DDMID_ICM_MODE = 0x0125,
  DDMID_NUP_COUNT = 0x0127,
  DDMID_STAMP_NAME = 0x0129,
  DDMID_STAMP_FONT = 0x0130,
  DDMID_STAMP_ANGLE = 0x0137,
  DDMID_POSITION1 = 0x0140,
  DDMID_MARGIN_EDGE = 0x0145,
  DDMID_POSITION1_EDGE = 0x0146,
  DDMID_FORM_CREATE = 0x0150,
  DDMID_POSITION2 = 0x0155,
  DDMID_POSITION2_EDGE = 0x0158,
  DDMID_HF_FONT = 0x0165,
  DDMID_HF_ANGLE = 0x016C,
  DDMID_FLAGS3 = 0x01CE,
  DDMID_INVERTED_FLAG = 0x0504,
  DDMID_NONDEV_VERSION = 0x0701,
  DDMID_NONDEV_FLAG = 0x0761,  // one stored byte: 0x0745-0x0747 follow at once
  DDMID_COLOR_PROTECT = 0x1442,
  DDMID_PD_SIZE = 0x200A,
  DDMID_PD_DRIVERVERSION = 0x200B,
  DDMID_PD_VERSION = 0x200C,
};

typedef struct _VRDDEVMODE {
  DEVMODEW dmPublic;
  BYTE dmPrivate[VRD_DRIVER_EXTRA];
} VRDDEVMODE, *PVRDDEVMODE;

typedef struct _VRDDEVMODE_FULL {
  VRDDEVMODE dm;
  BYTE dmNonDevDat[VRD_NONDEV_SIZE];
} VRDDEVMODE_FULL;
static_assert(sizeof(VRDDEVMODE) == VRD_DEVMODE_SIZE, "VRDDEVMODE is 1532 bytes");
static_assert(offsetof(VRDDEVMODE, dmPrivate) == VRD_PRIVATE_OFFSET, "private part at 220");
static_assert(sizeof(VRDDEVMODE_FULL) == VRD_FULL_SIZE, "full VRDDEVMODE is 5368 bytes");
static_assert(offsetof(VRDDEVMODE_FULL, dmNonDevDat) == VRD_NONDEV_OFFSET, "non-device data at 1532");

// ---- creating, sizing, copying and clearing -------------------------------

inline DWORD dmGetSizeVRDDEVMODE(int kind) { return kind == VRD_KIND_DEVMODE ? VRD_DEVMODE_SIZE : VRD_FULL_SIZE; }

// Zero-filled; none when memory is short. Free with dmDeleteVRDDEVMODE.
inline VRDDEVMODE *dmCreateVRDDEVMODE(int kind) {
  return static_cast<VRDDEVMODE *>(calloc(1, dmGetSizeVRDDEVMODE(kind)));
}

// Also frees the other plain blocks the core makes the same way.
inline void dmDeleteVRDDEVMODE(void *block) { free(block); }

inline void dmCopyVRDDEVMODE(void *dst, const void *src, int kind) {
  if (dst && src) memmove(dst, src, dmGetSizeVRDDEVMODE(kind));
}

inline int dmZeroClearVRDDEVMODE(void *block, int kind) {
  if (block) memset(block, 0, dmGetSizeVRDDEVMODE(kind));
  return 0;
}

inline BYTE *cdm_GetPrivateDataAddr(void *devmode) {
  return devmode ? static_cast<BYTE *>(devmode) + VRD_PRIVATE_OFFSET : nullptr;
}

inline DWORD cdm_GetExtraSize(void) { return VRD_DEVMODE_SIZE - VRD_PRIVATE_OFFSET; }
