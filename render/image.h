// Bitmaps and images: the engine's bit-block transfers as PCL XL images
// (colours translated to the device's triples, reduced to the configured
// resolution, mirrored, flipped or turned as the page asks), 1-bit images
// drawn with the brush, rectangle fills, and the link-image bracket around
// consecutive pieces of one colour image.
#pragma once

#include "render/pdev.h"

// ---- merge-image state (layers.image, engine memory) -----------------------

enum : DWORD { IMG_STRETCHBLT = 0, IMG_COPYBITS = 1, IMG_BITBLT = 2, IMG_NONE = 3 };
enum : int { ROPKIND_ROP3 = 2, ROPKIND_ROP4 = 3 };
inline constexpr DWORD MERGEIMAGE_SIGNATURE = 0x4947524D;  // "MRGI"

struct MergeImage {
  DWORD lastKind;  // IMG_*
  DWORD bracketOpen;
  DWORD matchWidth;   // 0: any
  DWORD matchHeight;  // 0: any
  DWORD format;       // BMF_* of the last image
  DWORD firstWidth;
  DWORD firstHeight;
  DWORD signature;
};

// The device's state, made on first use; none without memory.
MergeImage *img_State(PDEV *p);
int EnableMergeImage(PDEV *p);
void DisableMergeImage(PDEV *p);
// Closes an open bracket (record 149); the next linkable piece starts anew.
int SendMergeImage(PDEV *p);
int xl_linkimagestart(PDEV *p);
int xl_linkimageend(PDEV *p);
int CheckLinkImage(PDEV *p, SURFOBJ *src, const RECTL *dest, int ropKind, DWORD rop, DWORD hookKind, LONG width,
                   LONG height);
// One part of an application's JPEG image (the direct-image escape): the
// opening operators with the first part, EndImage after the last.
// Ends a direct image whose parts stopped coming: its data is padded to the
// size its ReadImage announced and the image is closed, so that other
// output can follow. 0 also when none is open.
int img_FinishDirectImage(PDEV *p);
int img_WriteDirectImage(PDEV *p, const BYTE *header, DWORD headerBytes, const BYTE *data, DWORD dataBytes,
                         DWORD total, WORD rotation, const SHORT *clip, BOOL first, BOOL last);
// Puts this layer's entries into the renderer's tables (done at load).
void img_Register(void);

// ---- resolution reduction ----------------------------------------------------

inline constexpr DWORD RESOCONV_MAX_LINES = 16;
inline constexpr DWORD RESOCONV_MAX_RATIO = 14;

// One destination pixel: its first and last source pixel and their weights
// in 256ths of a source pixel (the pixels between weigh 256).
struct RvEntry {
  WORD first;
  WORD firstWeight;
  WORD last;
  WORD lastWeight;
};

struct ResoConv {
  DWORD state;  // 1 once initialised
  DWORD newWidth, srcWidth, srcHeight, newHeight;
  DWORD xRes, yRes, target;
  DWORD components;  // 1 or 3 bytes a pixel, set by the first line
  BYTE *lines[RESOCONV_MAX_LINES];
  BYTE *reduced[RESOCONV_MAX_LINES];
  BYTE *outLine;
  DWORD lineCount;  // source lines held
  DWORD nextRow;    // destination row being built
  DWORD linesRead;
  RvEntry *xTable;
  RvEntry *yTable;
};

ResoConv *ResoConv_GetHandle(void);
void ResoConv_FreeHandle(ResoConv *h);
int ResoConv_Init(ResoConv *h, int mode, LONG xRes, LONG yRes, LONG target);
int ResoConv_GetNewSize(ResoConv *h, LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, LONG *newWidth,
                        LONG *newHeight);
int ResoConv_CreateConvParam(ResoConv *h, LONG srcWidth, LONG srcHeight, LONG newWidth, LONG newHeight);
// Bytes of a finished output line, 0 while more lines are needed, -1 on
// failure (a line too short, too many lines, a depth other than 8 or 24).
int ResoConv_ConvertData(ResoConv *h, const BYTE *line, DWORD bytes, DWORD unused, DWORD bitsPerPixel);
DWORD ResoConv_GetLineData(ResoConv *h, BYTE *buffer, DWORD size);
// The reduction table of source count s onto destination count d (s >= d).
void rv_ComputeDDA(RvEntry *table, DWORD s, DWORD d);

// ---- pixel rows ----------------------------------------------------------------

// Colour-translation mode bits.
enum : DWORD { XLM_ALIGN = 1, XLM_XLATE = 2, XLM_SWAP = 4, XLM_KEEP = 8 };

// Bits per pixel of an engine bitmap format, 0 for a compressed or unknown one.
DWORD ConvertBpp(ULONG format);
DWORD CheckXlateObj(XLATEOBJ *pxlo, DWORD bpp);
// count pixels of 16, 24 or 32 bits into 3-byte triples.
void XlateColor(const BYTE *src, BYTE *dst, XLATEOBJ *pxlo, DWORD mode, DWORD bpp, DWORD count);
// A 1-bit row, set where the pixel is white after translation.
void XlateColorAndXbppTo1bppForRop184(const BYTE *src, BYTE *dst, XLATEOBJ *pxlo, DWORD mode, DWORD bpp,
                                      DWORD count);
// lengthBits bits from bit shift (1..7) of src, to start at bit 7 of dst.
void ShiftLeft(const BYTE *src, BYTE *dst, DWORD lengthBits, DWORD shift);
// Reverses the pixel order of a row of 1, 4, 8 or 24 bits a pixel.
void SetMirrorX(BYTE *row, DWORD width, DWORD bytes, DWORD bpp);
extern const BYTE BitReverse[256];

// ---- transfers -------------------------------------------------------------------

int CheckUseBrushNTKM(BYTE rop3);
BOOL IsSelfClipImage(LONG width, LONG height, CLIPOBJ *pco, const RECTL *rect);
// FALSE when the intersection is empty.
BOOL SelfClipImage(CLIPOBJ *pco, RECTL *out, LONG left, LONG top, LONG right, LONG bottom);

// What one transfer sends: the source size, or the reduced one.
struct ConvRequest {
  BOOL reduce;
  ResoConv *handle;
  LONG width;
  LONG height;
};

BOOL Image_DrawROP_pdl(PDEV *p, SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                       RECTL *rect, POINTL *srcPt, POINTL *maskPt, BRUSHOBJ *brush, POINTL *brushOrg, ROP4 rop4,
                       LONG width, LONG height);
BOOL DoSourceCopy(PDEV *p, CLIPOBJ *pco, SURFOBJ *src, SURFOBJ *mask, LONG width, LONG height, const POINTL *srcPt,
                  const POINTL *maskPt, const RECTL *dest, XLATEOBJ *pxlo, BRUSHOBJ *brush, const POINTL *brushOrg,
                  int ropKind, DWORD rop);
BOOL IsRop184(PDEV *p, SURFOBJ *src, LONG width, LONG height, LONG sx, LONG sy, XLATEOBJ *pxlo, BRUSHOBJ *brush,
              int ropKind, DWORD rop);
BOOL XL_DrawImage(PDEV *p, SURFOBJ *src, LONG width, LONG height, LONG sx, LONG sy, const RECTL *dest,
                  XLATEOBJ *pxlo, const ConvRequest *req);
BOOL XL_DrawImageMask(PDEV *p, SURFOBJ *src, LONG width, LONG height, LONG sx, LONG sy, const RECTL *dest,
                      XLATEOBJ *pxlo);

BOOL DDI_DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc);
BOOL DDI_DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                       COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask,
                       ULONG iMode);
// The stretched transfer with a brush and a ROP4; the engine does not call
// it yet.
BOOL DDI_DrvStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                          COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask,
                          ULONG iMode, BRUSHOBJ *pbo, ROP4 rop4);
BOOL DDI_DrvBitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
                   POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4);
