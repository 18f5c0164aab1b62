// What the host's graphics engine adds for itself: the engine side that
// loads a graphics driver and plays a document through its hooks, the
// constructors of engine objects that on Windows only the engine makes, and
// test helpers. None of these are Windows functions.
#pragma once

#include "windef.h"
#include "winddi.h"

WIN_BEGIN_DECLS

// ---- engine objects ----------------------------------------------------------

// A solid brush of a device colour (the value the surface's palette reads),
// with the logical colour it came from (0x00BBGGRR).
HOSTAPI BRUSHOBJ *HostEngCreateSolidBrush(ULONG iSolidColor, COLORREF logical);
// A pattern brush: the engine bitmap is the pattern (the brush takes no
// ownership); the driver realises it through BRUSHOBJ_pvGetRbrush on
// surfaces of devices that hook DrvRealizeBrush.
HOSTAPI BRUSHOBJ *HostEngCreatePatternBrush(HSURF pattern);
// A hatch brush (HS_*) drawn in the device colour.
HOSTAPI BRUSHOBJ *HostEngCreateHatchBrush(ULONG iHatch, ULONG iColor);
// The surface a pattern or hatch brush is realised for.
HOSTAPI void HostEngBrushSetTarget(BRUSHOBJ *pbo, SURFOBJ *psoTarget);
HOSTAPI void HostEngDeleteBrush(BRUSHOBJ *pbo);

// A translation from the source palette to the destination palette
// (EngCreatePalette handles; null: the default of the bitmap format given).
HOSTAPI XLATEOBJ *HostEngCreateXlate(HPALETTE hpalSrc, ULONG iSrcFormat, HPALETTE hpalDst, ULONG iDstFormat);
HOSTAPI void HostEngDeleteXlate(XLATEOBJ *pxlo);

// A transform of six values M11, M12, M21, M22, Dx, Dy (x' = x*M11 + y*M21 + Dx).
HOSTAPI XFORMOBJ *HostEngCreateXform(const FLOATL m[6]);
HOSTAPI void HostEngDeleteXform(XFORMOBJ *pxo);

// The clip of a clip object: no rectangles makes it trivial, one a single
// rectangle, more a complex region of those rectangles (they must not
// overlap).
HOSTAPI BOOL HostEngClipSetRects(CLIPOBJ *pco, const RECTL *prcl, ULONG c);

// A TrueType font object over a font file (a Unix path), em height in
// device pixels, optional rotation in tenths of a degree, the font's
// simulation flags (FO_SIM_BOLD, FO_SIM_ITALIC).
HOSTAPI FONTOBJ *HostEngCreateFont(const char *unixFontFile, LONG emHeight, LONG escapement, FLONG flSim);
// The same made wider or narrower: an em emWidth pixels wide (0: as high).
HOSTAPI FONTOBJ *HostEngCreateWideFont(const char *unixFontFile, LONG emHeight, LONG emWidth, LONG escapement,
                                       FLONG flSim);
// The same over the bytes of a font file (copied).
HOSTAPI FONTOBJ *HostEngCreateFontFromMemory(const void *pv, SIZE_T cb, LONG emHeight, LONG escapement, FLONG flSim);
HOSTAPI void HostEngDeleteFont(FONTOBJ *pfo);
// A string object of the font: the text's glyphs placed from the origin
// with the font's advances. bPositions: the glyph positions are carried
// in pgp (else the driver enumerates them with STROBJ_bEnum).
HOSTAPI STROBJ *HostEngCreateString(FONTOBJ *pfo, LPCWSTR text, ULONG cch, LONG x, LONG y, BOOL bPositions);
HOSTAPI void HostEngDeleteString(STROBJ *pstro);

// ---- test helpers ------------------------------------------------------------

// Where EngDebugPrint and the engine's own traces go (null: stderr).
typedef void (*HOSTENG_DEBUG_SINK)(const char *line);
HOSTAPI void HostEngSetDebugSink(HOSTENG_DEBUG_SINK sink);
// Engine memory blocks now allocated, and one block's size and tag.
HOSTAPI size_t HostEngLiveBlocks(void);
HOSTAPI BOOL HostEngBlockInfo(PVOID p, SIZE_T *size, ULONG *tag);
// Pixel value of a surface at (x, y): of the bitmap, or of the bitmap the
// fallbacks drew into for a device surface. FALSE outside it or when
// nothing was drawn.
HOSTAPI BOOL HostEngReadPixel(HSURF hsurf, LONG x, LONG y, ULONG *pValue);

// ---- the engine side ---------------------------------------------------------

typedef struct HOSTENG_DEVICE_ HOSTENG_DEVICE;

// Loads a graphics driver (a Windows path or a module name, as LoadLibraryW
// takes it), enables it (DrvEnableDriver), enables a device for the printer
// with the DEVMODE (DrvEnablePDEV, DrvCompletePDEV; pdm points at dmSize +
// dmDriverExtra bytes, copied for the device's life) and its surface
// (DrvEnableSurface). The printer handle stays the caller's. NULL with the
// last error set on failure; whatever was enabled is disabled again.
HOSTAPI HOSTENG_DEVICE *HostEngCreateDevice(LPCWSTR driver, HANDLE hPrinter, const DEVMODEW *pdm,
                                            LPCWSTR deviceName);
// A new DEVMODE for the device, as a reset DC gives it, possibly inside a
// document: a new PDEV is enabled and completed, DrvResetPDEV(old, new)
// hands over what the old one holds, then the old surface and PDEV are
// disabled and the new surface enabled. When the new PDEV cannot be made
// or the driver refuses the reset, the device stays as it was (FALSE).
HOSTAPI BOOL HostEngResetDevice(HOSTENG_DEVICE *dev, const DEVMODEW *pdm);
// DrvDisableSurface, DrvDisablePDEV, DrvDisableDriver, and unloads the driver.
HOSTAPI void HostEngDeleteDevice(HOSTENG_DEVICE *dev);

HOSTAPI HDEV HostEngDeviceHandle(HOSTENG_DEVICE *dev);
HOSTAPI SURFOBJ *HostEngDeviceSurface(HOSTENG_DEVICE *dev);
HOSTAPI const GDIINFO *HostEngDeviceGdiInfo(HOSTENG_DEVICE *dev);
HOSTAPI const DEVINFO *HostEngDeviceDevInfo(HOSTENG_DEVICE *dev);
// Marks the device's job as cancelled: EngCheckAbort answers TRUE.
HOSTAPI void HostEngAbort(HOSTENG_DEVICE *dev);

// The document calls. The caller keeps the spooler's side: it starts the
// document on the printer handle (StartDocPrinterW) and passes its job id,
// and ends it after HostEngEndDoc. A call the driver does not hook succeeds.
HOSTAPI BOOL HostEngStartDoc(HOSTENG_DEVICE *dev, LPCWSTR docName, DWORD jobId);
HOSTAPI BOOL HostEngStartPage(HOSTENG_DEVICE *dev);
HOSTAPI BOOL HostEngSendPage(HOSTENG_DEVICE *dev);
HOSTAPI BOOL HostEngEndDoc(HOSTENG_DEVICE *dev, FLONG fl);
// 0 when the driver has no such hook (last error ERROR_NOT_SUPPORTED).
HOSTAPI ULONG HostEngEscape(HOSTENG_DEVICE *dev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
HOSTAPI ULONG HostEngDrawEscape(HOSTENG_DEVICE *dev, ULONG iEsc, const RECTL *prcl, ULONG cjIn, PVOID pvIn);

// Clip of the drawing calls that follow (c 0: none).
HOSTAPI BOOL HostEngSetClip(HOSTENG_DEVICE *dev, const RECTL *prcl, ULONG c);

// Drawing calls. Colours are logical (0x00BBGGRR) and translated into the
// device palette. Each goes to the driver's hook when the surface hooks it,
// else to the engine's fallback on the device surface.
HOSTAPI BOOL HostEngFillRect(HOSTENG_DEVICE *dev, const RECTL *prcl, COLORREF color);
HOSTAPI BOOL HostEngLine(HOSTENG_DEVICE *dev, LONG x1, LONG y1, LONG x2, LONG y2, COLORREF color, LONG width);

// Path point kinds, as GDI's PolyDraw takes them.
#define HOSTENG_PT_CLOSEFIGURE 0x01
#define HOSTENG_PT_LINETO 0x02
#define HOSTENG_PT_BEZIERTO 0x04
#define HOSTENG_PT_MOVETO 0x06
// What to do with a path.
#define HOSTENG_PATH_FILL 0x01
#define HOSTENG_PATH_STROKE 0x02
#define HOSTENG_PATH_WINDING 0x04
// Points in device pixels.
HOSTAPI BOOL HostEngPath(HOSTENG_DEVICE *dev, const POINTL *ppt, const BYTE *types, ULONG c, ULONG how,
                         COLORREF fill, COLORREF stroke, LONG width);
// A bitmap of the application (a packed DIB header of cbInfo bytes with its
// colour table or bit-field masks, and cbBits bytes of bits) drawn into the
// destination rectangle from the source rectangle (in the DIB's own
// top-down coordinates): same sizes go to DrvBitBlt (else DrvCopyBits),
// different sizes to DrvStretchBlt. A header or bits shorter than the
// header says fail with ERROR_INVALID_PARAMETER.
HOSTAPI BOOL HostEngBlt(HOSTENG_DEVICE *dev, const BITMAPINFO *pbmi, ULONG cbInfo, const void *pvBits, SIZE_T cbBits,
                        const RECTL *prclDest, const RECTL *prclSrc);
// Text in a TrueType font file (Unix path) of em height in pixels, at the
// origin of its baseline.
HOSTAPI BOOL HostEngText(HOSTENG_DEVICE *dev, const char *unixFontFile, LONG emHeight, LONG x, LONG y,
                         LPCWSTR text, ULONG cch, COLORREF color);
// The same with an em emWidth pixels wide (0: as high), turned by the
// escapement (tenths of a degree, anticlockwise) with the font's
// simulations (FO_SIM_BOLD, FO_SIM_ITALIC), as an application's font of
// that kind reaches the driver.
HOSTAPI BOOL HostEngFontText(HOSTENG_DEVICE *dev, const char *unixFontFile, LONG emHeight, LONG emWidth,
                             LONG escapement, FLONG flSim, LONG x, LONG y, LPCWSTR text, ULONG cch, COLORREF color);

// Text in a device font of the driver (face iFace, 1-based, of those its
// DrvQueryFont lists), em height in pixels: the characters become the
// handles of the face's glyph set (DrvQueryFontTree), placed by the
// driver's advance widths (DrvQueryAdvanceWidths, else the face's average
// width). Only a driver that hooks text output can draw it
// (ERROR_NOT_SUPPORTED otherwise); a face it does not have fails with
// ERROR_INVALID_PARAMETER.
HOSTAPI BOOL HostEngDeviceText(HOSTENG_DEVICE *dev, ULONG iFace, LONG emHeight, LONG x, LONG y, LPCWSTR text,
                               ULONG cch, COLORREF color);

WIN_END_DECLS
