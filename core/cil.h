// Colour library: colour-space transforms to sRGB (preset white point and
// gamma, or an ICC profile) and adjustment filters, on runs of 3-byte pixels
// in the order blue, green, red, and on runs of 8-bit grey.
//
// Results: 0 success, negative codes for failure (see CIL_E_*).
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS

#define CIL_OK 0
#define CIL_E_PARAM (-1)     // null record or unsupported value
#define CIL_E_OPEN (-2)      // the file cannot be opened
#define CIL_E_READ (-3)      // a read or seek fails, or a record is short or runs past its tag
#define CIL_E_CLOSE (-4)     // the file cannot be closed
#define CIL_E_NOTICC (-5)    // no "acsp" signature
#define CIL_E_CLASS (-6)     // wrong colour space or device class
#define CIL_E_TAGS (-7)      // wrong connection space, missing or unusable tags
#define CIL_E_MEMORY (-8)    // out of memory, or the lookup table cannot be built

#define CIL_MODE_NONE (-1)
#define CIL_MODE_MATRIX 0
#define CIL_MODE_LUT 1

#define CIL_LUT_GRID 17
#define CIL_LUT_ENTRIES (CIL_LUT_GRID * CIL_LUT_GRID * CIL_LUT_GRID * 3)
#define CIL_LUT_BYTES (CIL_LUT_ENTRIES * 2)

// A colour-space transform, owned by the caller. The create functions take
// it as uninitialised; one that holds a lookup table must be disposed before
// it is created again.
typedef struct cil_CST_Param {
  WORD trc[3][256];  // red, green, blue: 8-bit input to linear 16-bit
  LONG matrix[9];    // 16.16; rows output red, green, blue; columns input red, green, blue
  WORD *lut;         // 17 x 17 x 17 points of linear (red, green, blue), red slowest, blue fastest
  LONG mode;         // CIL_MODE_*
  LONG nearWhite;    // interpolate between nearWhiteCorner above 0xEFFF
  // Corner c (bit 2 red, bit 1 green, bit 0 blue: set 0xFFFF, clear 0xEFFF),
  // outputs red, green, blue at 3 * c.
  WORD nearWhiteCorner[24];
} cil_CST_Param;

// Lightness, chroma and contrast of colour pixels: 16.16 matrix (row red
// m[0..2], green m[3..5], blue m[6..8]; columns red, green, blue) and
// offsets red, green, blue.
typedef struct cil_LCC_Param_sBGR {
  LONG m[9];
  LONG offset[3];
} cil_LCC_Param_sBGR;

// Lightness and contrast of grey pixels, 16.16.
typedef struct cil_LCC_Param_sGray {
  LONG gain;
  LONG offset;
} cil_LCC_Param_sGray;

// whitePoint 5000, 6500 or 9300; gamma 10, 14, 18, 22 or 26 (tenths).
int cil_Create_CST_Param_WpGm(cil_CST_Param *param, int whitePoint, int gamma);
// Reads the ICC profile at an ANSI path through the host's files.
int cil_Create_CST_Param_Prof(cil_CST_Param *param, LPCSTR path);
// The same over a profile image in memory.
int cil_Create_CST_Param_ProfMem(cil_CST_Param *param, const BYTE *data, SIZE_T size);
int cil_Dispose_CST_Param(cil_CST_Param *param);
// A null record, or mode none, copies.
int cil_CST_Conv_sBGR(const cil_CST_Param *param, const BYTE *src, BYTE *dst, DWORD pixels);

int cil_Create_LCC_Param_sBGR(cil_LCC_Param_sBGR *param, int lightness, int chroma, int contrast);
int cil_Create_LCC_Param_sGray(cil_LCC_Param_sGray *param, int lightness, int contrast);
int cil_LCC_Conv_sBGR(const cil_LCC_Param_sBGR *param, const BYTE *src, BYTE *dst, DWORD pixels);
int cil_LCC_Conv_sGray(const cil_LCC_Param_sGray *param, const BYTE *src, BYTE *dst, DWORD count);

// Rows follow each other without padding.
int cil_ColorToFlatGray(const BYTE *src, BYTE *dst, DWORD pixelsPerRow, DWORD rows);

// 0 when the file is an RGB display or input profile with either connection space.
int cil_Check_ICC_Prof(LPCSTR path);
int cil_Check_ICC_ProfMem(const BYTE *data, SIZE_T size);

// Zero-filled memory, or null.
void *cil_MAlloc(SIZE_T bytes);
void cil_MFree(void *p);

// 3 x 3 matrices of doubles in row order.
double det33(const double m[9]);
void yoinshi33(const double m[9], double cof[9]);       // cofactor matrix
int inv33(const double m[9], double inv[9]);            // -1 (inv untouched) when singular
void mulmat33(const double a[9], const double b[9], double ab[9]);
void mulcoemat33(const double coe[3], const double m[9], double out[9]);  // row i times coe[i]

// Built-in data.
extern const double XYZ2sRGBMatrix[9];
extern const double sRedXYZ[3], sGreenXYZ[3], sBlueXYZ[3];
extern const double d50RedXYZ[3], d50GreenXYZ[3], d50BlueXYZ[3];
extern const double k9300RedXYZ[3], k9300GreenXYZ[3], k9300BlueXYZ[3];
extern const double d50WhiteXYZ[3], d65WhiteXYZ[3];
extern const double wtRedxy[2], wtGreenxy[2], wtBluexy[2];
extern const WORD gamma10TRC[256], gamma14TRC[256], gamma18TRC[256], gamma22TRC[256], gamma26TRC[256];
extern const BYTE XYZ2sRGBTrc[4096];

WIN_END_DECLS
