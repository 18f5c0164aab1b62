// GDI records shared by the driver set: DEVMODE and LOGFONT in both
// character widths. GDI functions come with win/gdi/.
#pragma once

#include <stddef.h>

#include "windef.h"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

// dmFields bits
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

#define DM_SPECVERSION 0x0401
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_USER 256
#define DMBIN_UPPER 1
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_USER 256
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICMMETHOD_DRIVER 3
#define DMICMMETHOD_DEVICE 4
#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4
#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3
#define DMMEDIA_USER 256

// Offset/size/meaning of the public DEVMODEW (220 bytes):
//    0  64  dmDeviceName        102 64 dmFormName
//   64   2  dmSpecVersion       166  2 dmLogPixels
//   66   2  dmDriverVersion     168  4 dmBitsPerPel
//   68   2  dmSize              172  4 dmPelsWidth
//   70   2  dmDriverExtra       176  4 dmPelsHeight
//   72   4  dmFields            180  4 dmDisplayFlags / dmNup
//   76..90  orientation .. print quality (16-bit each)
//   92..100 color, duplex, yresolution, ttoption, collate (16-bit each)
//  184..216 display frequency, ICM method and intent, media and dither
//           type, two reserved words, panning width and height
// The fields of DEVMODEW and DEVMODEA; their two names are of tchar.
#define WIN_DEVMODE_FIELDS(tchar)      \
  tchar dmDeviceName[CCHDEVICENAME];   \
  WORD dmSpecVersion;                  \
  WORD dmDriverVersion;                \
  WORD dmSize;                         \
  WORD dmDriverExtra;                  \
  DWORD dmFields;                      \
  union {                              \
    struct {                           \
      short dmOrientation;             \
      short dmPaperSize;               \
      short dmPaperLength;             \
      short dmPaperWidth;              \
      short dmScale;                   \
      short dmCopies;                  \
      short dmDefaultSource;           \
      short dmPrintQuality;            \
    };                                 \
    struct {                           \
      POINTL dmPosition;               \
      DWORD dmDisplayOrientation;      \
      DWORD dmDisplayFixedOutput;      \
    };                                 \
  };                                   \
  short dmColor;                       \
  short dmDuplex;                      \
  short dmYResolution;                 \
  short dmTTOption;                    \
  short dmCollate;                     \
  tchar dmFormName[CCHFORMNAME];       \
  WORD dmLogPixels;                    \
  DWORD dmBitsPerPel;                  \
  DWORD dmPelsWidth;                   \
  DWORD dmPelsHeight;                  \
  union {                              \
    DWORD dmDisplayFlags;              \
    DWORD dmNup;                       \
  };                                   \
  DWORD dmDisplayFrequency;            \
  DWORD dmICMMethod;                   \
  DWORD dmICMIntent;                   \
  DWORD dmMediaType;                   \
  DWORD dmDitherType;                  \
  DWORD dmReserved1;                   \
  DWORD dmReserved2;                   \
  DWORD dmPanningWidth;                \
  DWORD dmPanningHeight;

typedef struct _devicemodeW {
  WIN_DEVMODE_FIELDS(WCHAR)
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// The ANSI form: dmDeviceName and dmFormName are 32 bytes, so everything
// behind the name lies 32 bytes earlier (156 bytes in all; 148 without the
// panning fields, the size older applications pass).
typedef struct _devicemodeA {
  WIN_DEVMODE_FIELDS(BYTE)
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;

// LOGFONTW: five 32-bit metrics (0..19), eight bytes of style (20..27),
// the face name as 32 UTF-16 units (28..91). LOGFONTA: 60 bytes.
// The fields of LOGFONTW and LOGFONTA; the face name is of tchar.
#define WIN_LOGFONT_FIELDS(tchar)   \
  LONG lfHeight;                    \
  LONG lfWidth;                     \
  LONG lfEscapement;                \
  LONG lfOrientation;               \
  LONG lfWeight;                    \
  BYTE lfItalic;                    \
  BYTE lfUnderline;                 \
  BYTE lfStrikeOut;                 \
  BYTE lfCharSet;                   \
  BYTE lfOutPrecision;              \
  BYTE lfClipPrecision;             \
  BYTE lfQuality;                   \
  BYTE lfPitchAndFamily;            \
  tchar lfFaceName[LF_FACESIZE];

typedef struct tagLOGFONTW {
  WIN_LOGFONT_FIELDS(WCHAR)
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagLOGFONTA {
  WIN_LOGFONT_FIELDS(CHAR)
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128

#ifdef __cplusplus
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmDriverExtra) == 70, "DEVMODEW sizes");
static_assert(offsetof(DEVMODEW, dmFields) == 72 && offsetof(DEVMODEW, dmOrientation) == 76, "DEVMODEW fields");
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90, "DEVMODEW quality");
static_assert(offsetof(DEVMODEW, dmColor) == 92 && offsetof(DEVMODEW, dmYResolution) == 96, "DEVMODEW colour");
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166, "DEVMODEW form");
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188 && offsetof(DEVMODEW, dmPanningHeight) == 216, "DEVMODEW tail");
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is 156 bytes");
static_assert(offsetof(DEVMODEA, dmSize) == 36 && offsetof(DEVMODEA, dmFormName) == 70, "DEVMODEA fields");
static_assert(offsetof(DEVMODEA, dmPanningWidth) == 148, "DEVMODEA without panning is 148 bytes");
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28, "LOGFONTW");
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA");
#endif

// ---- GDI objects: bitmaps, DIBs, palettes, memory DCs, icons ---------------
// In-memory objects that hold real pixels (win/gdi/). Every handle carries a
// signature checked at each entry point: a stale or foreign handle fails
// with ERROR_INVALID_HANDLE. The display is a 32-bit true-colour device.

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL

#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define SIZEPALETTE 104
#define RC_PALETTE 0x0100

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER, *PBITMAPCOREHEADER, *LPBITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
} RGBTRIPLE;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *PDIBSECTION;

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
#define SP_ERROR (-1)

WIN_BEGIN_DECLS
// Device contexts. CreateCompatibleDC(NULL) is a memory DC of the display;
// a new memory DC holds a 1x1 monochrome bitmap until one is selected.
WINGDIAPI HDC WINAPI CreateCompatibleDC(HDC hdc);
WINGDIAPI BOOL WINAPI DeleteDC(HDC hdc);
WINGDIAPI int WINAPI GetDeviceCaps(HDC hdc, int index);
WINGDIAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
WINGDIAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
WINGDIAPI COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
WINGDIAPI COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);

// Objects.
WINGDIAPI BOOL WINAPI DeleteObject(HGDIOBJ h);
// Without a buffer the size needed; else the bytes written (0 on failure).
WINGDIAPI int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv);
WINGDIAPI DWORD WINAPI GetObjectType(HGDIOBJ h);

// Bitmaps. Device-dependent bitmaps keep rows WORD-aligned, top row first;
// DIB sections keep their DIB layout (rows DWORD-aligned).
WINGDIAPI HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void *lpBits);
WINGDIAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
WINGDIAPI HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits,
                                          HANDLE hSection, DWORD offset);
WINGDIAPI HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *pbmih, DWORD flInit, const void *pjBits,
                                        const BITMAPINFO *pbmi, UINT iUsage);
WINGDIAPI LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);

// Palettes.
WINGDIAPI HPALETTE WINAPI CreatePalette(const LOGPALETTE *plpal);
WINGDIAPI UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
WINGDIAPI HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
WINGDIAPI UINT WINAPI RealizePalette(HDC hdc);

// Printer DCs (win/gdi/dc_printer.cpp): the printer's configuration DLL hears
// its document events; the device side is the host's (hostgdi.h).
WINGDIAPI HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm);
WINGDIAPI HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW *lpdm);
WINGDIAPI int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
WINGDIAPI int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi);
WINGDIAPI int WINAPI StartPage(HDC hdc);
WINGDIAPI int WINAPI EndPage(HDC hdc);
WINGDIAPI int WINAPI EndDoc(HDC hdc);
WINGDIAPI int WINAPI AbortDoc(HDC hdc);

// Raster drawing between memory DCs, brushes and fonts (win/gdi/draw_pages3.cpp).
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SRCCOPY 0x00CC0020UL
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define NOTSRCCOPY 0x00330008UL
#define DSTINVERT 0x00550009UL
#define PATCOPY 0x00F00021UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;
#define BS_SOLID 0
#define BS_PATTERN 3
WINGDIAPI HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// The brush keeps its own copy of the bitmap.
WINGDIAPI HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
WINGDIAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf);
WINGDIAPI HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                   DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                   DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                   DWORD iPitchAndFamily, LPCWSTR pszFaceName);
WINGDIAPI BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// A pattern brush is tiled from the DC's origin.
WINUSERAPI int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr);

// DC state, pens and outlines (win/gdi/dcstate.cpp, draw_printer.cpp). Only
// MM_TEXT is a mapping mode here; a saved state is restored by its level or
// by a negative count back from the latest.
#define MM_TEXT 1
#define TA_NOUPDATECP 0
#define TA_LEFT 0
#define TA_TOP 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_BOTTOM 8
#define TA_BASELINE 24
#ifndef R2_BLACK
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#endif
#define NULLREGION 1
#define SIMPLEREGION 2
#define ERROR_REGION 0
#define PS_SOLID 0
#define PS_NULL 5
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06
typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width; y is not used
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;
WINGDIAPI int WINAPI SaveDC(HDC hdc);
WINGDIAPI BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
WINGDIAPI int WINAPI SetMapMode(HDC hdc, int iMode);
WINGDIAPI int WINAPI GetMapMode(HDC hdc);
WINGDIAPI UINT WINAPI SetTextAlign(HDC hdc, UINT align);
WINGDIAPI UINT WINAPI GetTextAlign(HDC hdc);
WINGDIAPI BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
WINGDIAPI BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
WINGDIAPI BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
WINGDIAPI BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
// Only NULL (no clip) is taken: regions are not part of this host.
WINGDIAPI int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
WINGDIAPI int WINAPI SetROP2(HDC hdc, int rop2);
WINGDIAPI int WINAPI GetROP2(HDC hdc);
WINGDIAPI HGDIOBJ WINAPI GetStockObject(int i);
WINGDIAPI HPEN WINAPI CreatePenIndirect(const LOGPEN *plpen);
WINGDIAPI HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
WINGDIAPI HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *plbrush);
// Outlines are drawn on printer DCs (the device's paths); memory DCs do not
// draw them here.
WINGDIAPI BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt);
WINGDIAPI BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);

// Fonts and text (win/gdi/font*.cpp, text*.cpp). The installed fonts are
// the TrueType files of C:\WINDOWS\Fonts (hostgdi.h fills it).
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_HEAVY 900
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// tmPitchAndFamily: TMPF_FIXED_PITCH set means a variable pitch.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#define NTM_TT_OPENTYPE 0x00040000
#define TRANSPARENT 1
#define OPAQUE 2
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// TEXTMETRICW: eleven LONGs (0..43), four WCHARs (44..51), five BYTEs
// (52..56), padded to 60. NEWTEXTMETRICW adds four 32-bit fields (76).
// The fields NEWTEXTMETRICW shares with TEXTMETRICW, in the same place.
#define WIN_TEXTMETRICW_FIELDS  \
  LONG tmHeight;                \
  LONG tmAscent;                \
  LONG tmDescent;               \
  LONG tmInternalLeading;       \
  LONG tmExternalLeading;       \
  LONG tmAveCharWidth;          \
  LONG tmMaxCharWidth;          \
  LONG tmWeight;                \
  LONG tmOverhang;              \
  LONG tmDigitizedAspectX;      \
  LONG tmDigitizedAspectY;      \
  WCHAR tmFirstChar;            \
  WCHAR tmLastChar;             \
  WCHAR tmDefaultChar;          \
  WCHAR tmBreakChar;            \
  BYTE tmItalic;                \
  BYTE tmUnderlined;            \
  BYTE tmStruckOut;             \
  BYTE tmPitchAndFamily;        \
  BYTE tmCharSet;
typedef struct tagTEXTMETRICW {
  WIN_TEXTMETRICW_FIELDS
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef struct tagNEWTEXTMETRICW {
  WIN_TEXTMETRICW_FIELDS
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;
typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE;
typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;
// The fields ENUMLOGFONTEXW shares with ENUMLOGFONTW, in the same place.
#define WIN_ENUMLOGFONTW_FIELDS        \
  LOGFONTW elfLogFont;                 \
  WCHAR elfFullName[LF_FULLFACESIZE];  \
  WCHAR elfStyle[LF_FACESIZE];
typedef struct tagENUMLOGFONTW {
  WIN_ENUMLOGFONTW_FIELDS
} ENUMLOGFONTW, *LPENUMLOGFONTW;
typedef struct tagENUMLOGFONTEXW {
  WIN_ENUMLOGFONTW_FIELDS
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;
// The callback's records are ENUMLOGFONT(EX)W and NEWTEXTMETRIC(EX)W for
// TrueType fonts; a zero answer stops the enumeration.
typedef int(CALLBACK *FONTENUMPROCW)(const LOGFONTW *lpelf, const TEXTMETRICW *lpntm, DWORD fontType, LPARAM lParam);
WINGDIAPI int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
WINGDIAPI int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                         DWORD dwFlags);
WINGDIAPI BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
WINGDIAPI BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// Without a buffer the length needed with the NUL; else the characters copied.
WINGDIAPI int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
WINGDIAPI BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
WINGDIAPI BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString,
                                  UINT c, const INT *lpDx);
WINGDIAPI COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
WINGDIAPI COLORREF WINAPI GetTextColor(HDC hdc);
WINGDIAPI COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
WINGDIAPI COLORREF WINAPI GetBkColor(HDC hdc);
WINGDIAPI int WINAPI SetBkMode(HDC hdc, int mode);
WINGDIAPI int WINAPI GetBkMode(HDC hdc);

// Icons (user32 on Windows; kept with the bitmaps they are made of). The
// icon holds its own copies of the mask and colour bitmaps; GetIconInfo
// hands out new copies that the caller deletes.
WINUSERAPI HICON WINAPI CreateIconIndirect(PICONINFO piconinfo);
WINUSERAPI BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);
WINUSERAPI BOOL WINAPI DestroyIcon(HICON hIcon);
WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER");
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER");
static_assert(sizeof(RGBQUAD) == 4 && sizeof(PALETTEENTRY) == 4, "colour entries");
static_assert(sizeof(LOGPALETTE) == 8, "LOGPALETTE");
static_assert(sizeof(TEXTMETRICW) == 60 && offsetof(TEXTMETRICW, tmFirstChar) == 44 &&
                  offsetof(TEXTMETRICW, tmItalic) == 52, "TEXTMETRICW");
static_assert(sizeof(NEWTEXTMETRICW) == 76 && offsetof(NEWTEXTMETRICW, ntmFlags) == 60, "NEWTEXTMETRICW");
static_assert(sizeof(NEWTEXTMETRICEXW) == 100, "NEWTEXTMETRICEXW");
static_assert(sizeof(ENUMLOGFONTW) == 284 && sizeof(ENUMLOGFONTEXW) == 348, "ENUMLOGFONT");
#endif
