// The graphics engine as a graphics driver sees it: the engine objects
// (surfaces, paths, clips, brushes, colour translations, transforms, fonts,
// strings), the records a driver fills when it is enabled, the indices of its
// hooks and the Eng* services of the engine (libwinengine.so).
//
// Width rules: records keep the field order and types of the driver
// interface, in the 64-bit data model (ULONG and LONG are 32 bits, handles
// and pointers 64). Records that only ever live in one process (the engine
// objects) have no fixed size; the ones a driver copies by a byte count the
// engine gives it (GDIINFO, DEVINFO) have their offsets asserted below.
#pragma once

#include <stdarg.h>

#include "windef.h"
#include "wingdi.h"
#include "winspool.h"

WIN_BEGIN_DECLS

#define ENGAPI WINBASEAPI

// ---- basic types ------------------------------------------------------------

WIN_DECLARE_HANDLE(HSURF);
WIN_DECLARE_HANDLE(DHSURF);
WIN_DECLARE_HANDLE(DHPDEV);
WIN_DECLARE_HANDLE(HDEV);
WIN_DECLARE_HANDLE(HSEMAPHORE);
WIN_DECLARE_HANDLE(HDRVOBJ);

typedef LONG FIX;          // 28.4 fixed point
typedef FIX *PFIX;
typedef ULONG ROP4;        // low byte: rop3 where the mask is 1, next byte: where it is 0
typedef ULONG MIX;         // low byte: foreground R2_ code, next byte: background
typedef ULONG HGLYPH;
typedef HGLYPH *PHGLYPH;
typedef ULONG FLONG;
typedef ULONG IDENT;
typedef LONG PTRDIFF;      // offsets inside IFIMETRICS and kin
typedef PTRDIFF *PPTRDIFF;
typedef SHORT FWORD;
typedef LONG LDECI4;
typedef ULONG IFIBOOL;     // unused, kept for field names
typedef FLOAT FLOATL;
// Casts between any function pointer and this one compile without warnings.
typedef void (*PFN)(void);

#define HGLYPH_INVALID ((HGLYPH)-1)
#define LTOFX(x) ((FIX)((x) << 4))
#define FXTOL(x) ((x) >> 4)
#define FXTOLFLOOR(x) ((x) >> 4)
#define FXTOLCEILING(x) (((x) + 0x0F) >> 4)
#define FXTOLROUND(x) ((((x) >> 3) + 1) >> 1)

typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

typedef struct _POINTE {
  FLOATL x;
  FLOATL y;
} POINTE, *PPOINTE;

typedef struct _POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
} POINTQF, *PPOINTQF;

typedef union _FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// FLOATOBJ: the engine's real number, kept in double precision. Drivers use
// only the FLOATOBJ_ functions on it.
typedef struct _FLOATOBJ {
  double v;
} FLOATOBJ, *PFLOATOBJ;

static inline void FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f) { pf->v = f; }
static inline void FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l) { pf->v = l; }
static inline FLOATL FLOATOBJ_GetFloat(const FLOATOBJ *pf) { return (FLOATL)pf->v; }
// Truncates toward zero; values beyond the LONG range saturate.
static inline LONG FLOATOBJ_GetLong(const FLOATOBJ *pf) {
  double v = pf->v;
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return (LONG)(-2147483647 - 1);
  return (LONG)v;
}
static inline void FLOATOBJ_Add(PFLOATOBJ pf, const FLOATOBJ *pf1) { pf->v += pf1->v; }
static inline void FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f) { pf->v += f; }
static inline void FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l) { pf->v += l; }
static inline void FLOATOBJ_Sub(PFLOATOBJ pf, const FLOATOBJ *pf1) { pf->v -= pf1->v; }
static inline void FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f) { pf->v -= f; }
static inline void FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l) { pf->v -= l; }
static inline void FLOATOBJ_Mul(PFLOATOBJ pf, const FLOATOBJ *pf1) { pf->v *= pf1->v; }
static inline void FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f) { pf->v *= f; }
static inline void FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l) { pf->v *= l; }
static inline void FLOATOBJ_Div(PFLOATOBJ pf, const FLOATOBJ *pf1) { pf->v /= pf1->v; }
static inline void FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f) { pf->v /= f; }
static inline void FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l) { pf->v /= l; }
static inline void FLOATOBJ_Neg(PFLOATOBJ pf) { pf->v = -pf->v; }
static inline BOOL FLOATOBJ_Equal(const FLOATOBJ *a, const FLOATOBJ *b) { return a->v == b->v; }
static inline BOOL FLOATOBJ_EqualLong(const FLOATOBJ *a, LONG l) { return a->v == (double)l; }
static inline BOOL FLOATOBJ_GreaterThan(const FLOATOBJ *a, const FLOATOBJ *b) { return a->v > b->v; }
static inline BOOL FLOATOBJ_GreaterThanLong(const FLOATOBJ *a, LONG l) { return a->v > (double)l; }
static inline BOOL FLOATOBJ_LessThan(const FLOATOBJ *a, const FLOATOBJ *b) { return a->v < b->v; }
static inline BOOL FLOATOBJ_LessThanLong(const FLOATOBJ *a, LONG l) { return a->v < (double)l; }

typedef struct _FLOATOBJ_XFORM {
  FLOATOBJ eM11;
  FLOATOBJ eM12;
  FLOATOBJ eM21;
  FLOATOBJ eM22;
  FLOATOBJ eDx;
  FLOATOBJ eDy;
} FLOATOBJ_XFORM, *PFLOATOBJ_XFORM;

typedef struct _XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
} XFORML, *PXFORML;

// ---- mix and raster operation codes ------------------------------------------

// The R2_ codes of a MIX are wingdi.h's.

// rop3 codes as ROP4 values (foreground and background the same).
#define ROP4_BLACKNESS 0x0000
#define ROP4_NOTSRCERASE 0x1111
#define ROP4_NOTSRCCOPY 0x3333
#define ROP4_SRCERASE 0x4444
#define ROP4_DSTINVERT 0x5555
#define ROP4_PATINVERT 0x5A5A
#define ROP4_SRCINVERT 0x6666
#define ROP4_SRCAND 0x8888
#define ROP4_MERGEPAINT 0xBBBB
#define ROP4_MERGECOPY 0xC0C0
#define ROP4_SRCCOPY 0xCCCC
#define ROP4_SRCPAINT 0xEEEE
#define ROP4_PATCOPY 0xF0F0
#define ROP4_PATPAINT 0xFBFB
#define ROP4_WHITENESS 0xFFFF

// ---- surfaces ---------------------------------------------------------------

#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6
#define BMF_4RLE 7
#define BMF_8RLE 8
#define BMF_JPEG 9
#define BMF_PNG 10

// fjBitmap / EngCreateBitmap flags
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040

typedef struct _SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;   // first scan line as the picture reads (top)
  LONG lDelta;     // bytes from one scan line to the next below it; negative for bottom-up
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// Hooks a driver asks for at EngAssociateSurface.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
#define HOOK_FLAGS 0x0003B5FF

// ---- clip objects -----------------------------------------------------------

#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0L

#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_LEFTWARDS 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_UPWARDS 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

// What CLIPOBJ_bEnum fills: a count and that many rectangles. Drivers pass
// a larger buffer cast to this type.
typedef struct _ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS, *PENUMRECTS;

// ---- brushes ----------------------------------------------------------------

#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02
#define BR_CMYKCOLOR 0x04
#define BR_ORIGCOLOR 0x08

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define HS_DDI_MAX 6

#define RB_DITHERCOLOR 0x80000000L

// iSolidColor is 0xFFFFFFFF when the brush is a pattern or hatch; the driver
// then realises it (DrvRealizeBrush) and finds it through BRUSHOBJ_pvGetRbrush.
typedef struct _BRUSHOBJ {
  ULONG iSolidColor;
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

// ---- colour translation and palettes ----------------------------------------

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;   // PAL_ kind of the source
  USHORT iDstType;   // PAL_ kind of the destination
  ULONG cEntries;    // entries of pulXlate (indexed source)
  ULONG *pulXlate;   // source index -> destination colour
} XLATEOBJ, *PXLATEOBJ;

// ---- transforms -------------------------------------------------------------

#define GX_IDENTITY 0L
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L

#define XF_LTOL 0L
#define XF_INV_LTOL 1L
#define XF_LTOFX 2L
#define XF_INV_FXTOL 3L

typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// ---- paths ------------------------------------------------------------------

#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL 0x0000001F

typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

// One record of a path enumeration: the points of one run of lines or
// beziers (three points each) within a subpath.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX *pptfx;
} PATHDATA, *PPATHDATA;

#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L

// ---- line attributes --------------------------------------------------------

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L

#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;      // FLOATL for a geometric pen, else LONG pixels
  FLOATL eMiterLimit;
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

// ---- colour adjustment (stretching) -----------------------------------------

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

typedef struct tagCOLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;

// ---- fonts and glyphs -------------------------------------------------------

#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000

// FONTOBJ_cGetGlyphs and DrvGetGlyphMode
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

#define FD_NEGATIVE_FONT 1L

typedef struct _FONTOBJ {
  ULONG iUniq;
  ULONG iFace;         // 1-based face of a device font
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;    // the driver's own
  PVOID pvProducer;    // the engine's own
} FONTOBJ, *PFONTOBJ;

typedef struct _GLYPHBITS {
  POINTL ptlOrigin;    // from the character origin to the top left of the bits
  SIZEL sizlBitmap;
  BYTE aj[1];          // 1 bit per pixel, rows padded to bytes, top row first
} GLYPHBITS, *PGLYPHBITS;

typedef union _GLYPHDEF {
  GLYPHBITS *pgb;
  PATHOBJ *ppo;
} GLYPHDEF, *PGLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF *pgdf;
  POINTL ptl;          // character origin in device space
} GLYPHPOS, *PGLYPHPOS;

typedef struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
} GLYPHDATA, *PGLYPHDATA;

#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100
#define SO_ESC_NOT_ORIENT 0x00000200
#define SO_DXDY 0x00000400
#define SO_CHARACTER_EXTRA 0x00000800
#define SO_BREAK_EXTRA 0x00001000

typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;     // fixed advance, 0 for proportional text
  RECTL rclBkGround;
  GLYPHPOS *pgp;       // all positions, or null: enumerate with STROBJ_bEnum
  LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

typedef struct _WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH *phg;         // null: the handles are the characters themselves
} WCRUN, *PWCRUN;

#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

typedef struct _FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;

typedef struct _FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  FWORD fwdKern;
} FD_KERNINGPAIR, *PFD_KERNINGPAIR;

typedef struct _FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
} FD_XFORM, *PFD_XFORM;

// What DrvQueryFontData answers for QFD_MAXEXTENTS.
typedef struct _FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;

typedef struct _PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE, *PPANOSE;

// IFIMETRICS flInfo
#define FM_INFO_TECH_TRUETYPE 0x00000001
#define FM_INFO_TECH_BITMAP 0x00000002
#define FM_INFO_TECH_STROKE 0x00000004
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_4BPP 0x00000040
#define FM_INFO_8BPP 0x00000080
#define FM_INFO_16BPP 0x00000100
#define FM_INFO_24BPP 0x00000200
#define FM_INFO_32BPP 0x00000400
#define FM_INFO_INTEGER_WIDTH 0x00000800
#define FM_INFO_CONSTANT_WIDTH 0x00001000
#define FM_INFO_NOT_CONTIGUOUS 0x00002000
#define FM_INFO_TECH_MM 0x00004000
#define FM_INFO_RETURNS_OUTLINES 0x00008000
#define FM_INFO_RETURNS_STROKES 0x00010000
#define FM_INFO_RETURNS_BITMAPS 0x00020000
#define FM_INFO_DSIG 0x00040000
#define FM_INFO_RIGHT_HANDED 0x00080000
#define FM_INFO_INTEGRAL_SCALING 0x00100000
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000
#define FM_INFO_TECH_CFF 0x04000000
#define FM_INFO_FAMILY_EQUIV 0x08000000
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000
#define FM_INFO_NONNEGATIVE_AC 0x20000000
#define FM_INFO_IGNORE_TC_RA_ABLE 0x40000000
#define FM_INFO_TECH_TYPE1 0x80000000

// IFIMETRICS fsSelection
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_NEGATIVE 0x0004
#define FM_SEL_OUTLINED 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
#define FM_SEL_REGULAR 0x0040

// IFIMETRICS fsType
#define FM_TYPE_LICENSED 0x0002
#define FM_READONLY_EMBED 0x0004
#define FM_EDITABLE_EMBED 0x0008
#define FM_NO_EMBEDDING FM_TYPE_LICENSED

// The metrics of one font face; the names it points to (dpwsz*) are
// offsets from the start of the record.
typedef struct _IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
} IFIMETRICS, *PIFIMETRICS;

// DrvQueryFontData modes
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
#define QFD_MAXEXTENTS 3L
#define QFD_TT_GLYPHANDBITMAP 4L
#define QFD_TT_GRAY1_BITMAP 5L
#define QFD_TT_GRAY2_BITMAP 6L
#define QFD_TT_GRAY4_BITMAP 8L
#define QFD_TT_GRAY8_BITMAP 9L
#define QFD_TT_MONO_BITMAP QFD_TT_GRAY1_BITMAP

// DrvQueryFontTree modes
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L

// DrvQueryAdvanceWidths modes
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1

// ---- what a driver describes at DrvEnablePDEV -------------------------------

typedef struct _CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

#define GDI_DRIVER_VERSION 0x4000

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15
#define HT_PATSIZE_SUPERCELL 16
#define HT_PATSIZE_SUPERCELL_M 17
#define HT_PATSIZE_USER 18
#define HT_PATSIZE_MAX_INDEX HT_PATSIZE_USER
#define HT_PATSIZE_DEFAULT HT_PATSIZE_SUPERCELL_M

#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_USE_8BPP_BITMASK 0x00000008
#define HT_FLAG_NORMAL_INK_ABSORPTION 0x00000000
#define HT_FLAG_HIGH_INK_ABSORPTION 0x00000010
#define HT_FLAG_LOW_INK_ABSORPTION 0x00000020
#define HT_FLAG_DO_DEVCLR_XFORM 0x00000040
#define HT_FLAG_OUTPUT_CMY 0x00000100
#define HT_FLAG_PRINT_DRAFT_MODE 0x00000200
#define HT_FLAG_INVERT_8BPP_BITMASK_IDX 0x00000400
#define HT_FLAG_8BPP_CMY332_MASK 0xFF000000

// Offsets of GDIINFO (the first 264 bytes are the part every driver
// generation fills; all of it is 32-bit fields):
//   0 ulVersion  4 ulTechnology  8 ulHorzSize  12 ulVertSize  16 ulHorzRes
//  20 ulVertRes  24 cBitsPixel  28 cPlanes  32 ulNumColors  36 flRaster
//  40 ulLogPixelsX  44 ulLogPixelsY  48 flTextCaps  52..63 ulDAC*
//  64 ulAspectX  68 ulAspectY  72 ulAspectXY  76 xStyleStep  80 yStyleStep
//  84 denStyleStep  88 ptlPhysOffset  96 szlPhysSize  104 ulNumPalReg
// 108 ciDevice (120)  228 ulDevicePelsDPI  232 ulPrimaryOrder
// 236 ulHTPatternSize  240 ulHTOutputFormat  244 flHTFlags  248 ulVRefresh
// 252 ulBltAlignment  256 ulPanningHorzRes  260 ulPanningVertRes
// 264 xPanningAlignment ... (later additions)
typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_LAYERED 0x08000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_SCREENPRECISION 0x20000000
#define GCAPS_FONT_RASTERIZER 0x40000000
#define GCAPS_NUP 0x80000000

#define GCAPS2_JPEGSRC 0x00000001
#define GCAPS2_SYNCFLUSH 0x00000040
#define GCAPS2_SYNCTIMER 0x00000080
#define GCAPS2_PNGSRC 0x00000008

// Offsets of DEVINFO: 0 flGraphicsCaps, 4/96/188 the three LOGFONTWs,
// 280 cFonts, 284 iDitherFormat, 288 cxDither, 290 cyDither, 296 hpalDefault
// (8 bytes here; the 32-bit layout ends the handle at 296), 304 flGraphicsCaps2.
typedef struct _DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

// ---- enabling a driver ------------------------------------------------------

#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define ENGINE_VERSION_NT5 DDI_DRIVER_VERSION_NT5_01

typedef struct _DRVFN {
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

typedef struct _DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN *pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_LAST 89L

#define ED_ABORTDOC 1

// The driver's hooks, as the engine calls them.
typedef BOOL (*PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
typedef void (*PFN_DrvDisableDriver)(void);
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns,
                                    ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev,
                                    LPWSTR pwszDeviceName, HANDLE hDriver);
typedef void (*PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef void (*PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef void (*PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ *pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ *pso, FLONG fl);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ *pso);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ *pso);
typedef ULONG (*PFN_DrvEscape)(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef ULONG (*PFN_DrvDrawEscape)(SURFOBJ *pso, ULONG iEsc, CLIPOBJ *pco, RECTL *prcl, ULONG cjIn, PVOID pvIn);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                              RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                              ROP4 rop4);
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                                POINTL *pptlSrc);
typedef BOOL (*PFN_DrvStretchBlt)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                  XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                  RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                               RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                  POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
typedef BOOL (*PFN_DrvFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                MIX mix, FLONG flOptions);
typedef BOOL (*PFN_DrvStrokeAndFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                         BRUSHOBJ *pboStroke, LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                         POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL (*PFN_DrvPaint)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
typedef BOOL (*PFN_DrvLineTo)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL *prclBounds, MIX mix);
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask,
                                    XLATEOBJ *pxlo, ULONG iHatch);
typedef PIFIMETRICS (*PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid);
typedef PVOID (*PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR *pid);
typedef LONG (*PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd,
                                     PVOID pv, ULONG cjSize);
typedef BOOL (*PFN_DrvQueryAdvanceWidths)(DHPDEV dhpdev, FONTOBJ *pfo, ULONG iMode, HGLYPH *phg, PVOID pvWidths,
                                          ULONG cGlyphs);
typedef ULONG (*PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ *pfo);
typedef void (*PFN_DrvDestroyFont)(FONTOBJ *pfo);
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG *pul);

// DrvDitherColor results
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2

// ---- Eng services -----------------------------------------------------------

// The thread's last error, as the kernel's SetLastError keeps it.
ENGAPI void EngSetLastError(ULONG iError);
ENGAPI ULONG EngGetLastError(void);

// Memory. Blocks carry their tag and size in front; EngFreeMem of a block the
// engine did not hand out is refused (traced), never freed.
#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002
ENGAPI PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
ENGAPI void EngFreeMem(PVOID Mem);
ENGAPI PVOID EngAllocUserMem(SIZE_T cj, ULONG Tag);
ENGAPI void EngFreeUserMem(PVOID pv);

// Semaphores: recursive for the thread that holds one.
ENGAPI HSEMAPHORE EngCreateSemaphore(void);
ENGAPI void EngAcquireSemaphore(HSEMAPHORE hsem);
ENGAPI void EngReleaseSemaphore(HSEMAPHORE hsem);
ENGAPI void EngDeleteSemaphore(HSEMAPHORE hsem);
ENGAPI BOOL EngIsSemaphoreOwned(HSEMAPHORE hsem);
ENGAPI BOOL EngIsSemaphoreOwnedByCurrentThread(HSEMAPHORE hsem);

// Printer access through the spooler, for the printer handle a driver got at
// DrvEnablePDEV (hDriver).
ENGAPI BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
ENGAPI BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
ENGAPI DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                               LPDWORD pcbNeeded);
ENGAPI DWORD EngSetPrinterData(HANDLE hPrinter, LPWSTR pValueName, DWORD dwType, LPBYTE lpbPrinterData,
                               DWORD cjPrinterData);
ENGAPI BOOL EngGetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD dwLevel, BYTE *lpbDrvInfo, DWORD cbBuf,
                                DWORD *pcbNeeded);
ENGAPI BOOL EngGetForm(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
ENGAPI BOOL EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                         LPDWORD pcReturned);
// The device's model (data) file and driver file, by the engine's device
// handle; the strings stay valid while the device lives.
ENGAPI LPWSTR EngGetPrinterDataFileName(HDEV hdev);
ENGAPI LPWSTR EngGetDriverName(HDEV hdev);

// Files and modules. A module loaded with EngLoadModule is a read-only
// mapping of the whole file; EngFindResource finds a resource inside a
// loadable module (a shared library) of that path.
ENGAPI PVOID EngMapFile(LPWSTR pwsz, ULONG cjSize, ULONG_PTR *piFile);
ENGAPI BOOL EngUnmapFile(ULONG_PTR iFile);
ENGAPI HANDLE EngLoadModule(LPWSTR pwsz);
ENGAPI PVOID EngMapModule(HANDLE h, PULONG pSize);
ENGAPI PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
ENGAPI void EngFreeModule(HANDLE h);
ENGAPI BOOL EngMapFontFile(ULONG_PTR iFile, PULONG *ppjBuf, ULONG *pcjBuf);
ENGAPI void EngUnmapFontFile(ULONG_PTR iFile);
ENGAPI BOOL EngMapFontFileFD(ULONG_PTR iFile, PULONG *ppjBuf, ULONG *pcjBuf);
ENGAPI void EngUnmapFontFileFD(ULONG_PTR iFile);

// Code pages. The N forms convert with the ANSI code page and count bytes.
ENGAPI void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                   ULONG *BytesInUnicodeString, PCHAR MultiByteString,
                                   ULONG BytesInMultiByteString);
ENGAPI void EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                   ULONG *BytesInMultiByteString, PWSTR UnicodeString,
                                   ULONG BytesInUnicodeString);
// Return the bytes written, -1 on failure.
ENGAPI INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString,
                                  LPSTR MultiByteString, INT BytesInMultiByteString);
ENGAPI INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString,
                                  LPSTR MultiByteString, INT BytesInMultiByteString);
ENGAPI void EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);

// Debug output: prefix, then the message formatted with the arguments.
ENGAPI void EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap);

// System attributes and time.
// A fixed underlying type: any value a caller passes is a valid one to refuse.
typedef enum _ENG_SYSTEM_ATTRIBUTE : int {
  EngProcessorFeature = 1,
  EngNumberOfProcessors,
  EngOptimumAvailableUserMemory,
  EngOptimumAvailableSystemMemory
} ENG_SYSTEM_ATTRIBUTE;
ENGAPI BOOL EngQuerySystemAttribute(ENG_SYSTEM_ATTRIBUTE CapNum, PDWORD pCapability);

typedef struct _ENG_TIME_FIELDS {
  USHORT usYear;
  USHORT usMonth;
  USHORT usDay;
  USHORT usHour;
  USHORT usMinute;
  USHORT usSecond;
  USHORT usMilliseconds;
  USHORT usWeekday;   // 0 Sunday
} ENG_TIME_FIELDS, *PENG_TIME_FIELDS;
ENGAPI void EngQueryLocalTime(PENG_TIME_FIELDS ptf);

// Surfaces.
ENGAPI HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
ENGAPI HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
ENGAPI HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
ENGAPI BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
ENGAPI BOOL EngDeleteSurface(HSURF hsurf);
ENGAPI SURFOBJ *EngLockSurface(HSURF hsurf);
ENGAPI void EngUnlockSurface(SURFOBJ *pso);
ENGAPI BOOL EngMarkBandingSurface(HSURF hsurf);
ENGAPI BOOL EngEraseSurface(SURFOBJ *pso, RECTL *prcl, ULONG iColor);

// Clip objects.
ENGAPI CLIPOBJ *EngCreateClip(void);
ENGAPI void EngDeleteClip(CLIPOBJ *pco);
ENGAPI ULONG CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
ENGAPI BOOL CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul);
ENGAPI PATHOBJ *CLIPOBJ_ppoGetPath(CLIPOBJ *pco);

// Paths.
ENGAPI PATHOBJ *EngCreatePath(void);
ENGAPI void EngDeletePath(PATHOBJ *ppo);
ENGAPI void PATHOBJ_vEnumStart(PATHOBJ *ppo);
ENGAPI BOOL PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd);
ENGAPI void PATHOBJ_vGetBounds(PATHOBJ *ppo, PRECTFX prectfx);
ENGAPI BOOL PATHOBJ_bMoveTo(PATHOBJ *ppo, POINTFIX ptfx);
ENGAPI BOOL PATHOBJ_bPolyLineTo(PATHOBJ *ppo, POINTFIX *pptfx, ULONG cptfx);
ENGAPI BOOL PATHOBJ_bPolyBezierTo(PATHOBJ *ppo, POINTFIX *pptfx, ULONG cptfx);
ENGAPI BOOL PATHOBJ_bCloseFigure(PATHOBJ *ppo);

// Brushes.
ENGAPI PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj);
ENGAPI PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo);
ENGAPI ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ *pbo);

// Colour translation and palettes.
ENGAPI ULONG XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor);
ENGAPI ULONG XLATEOBJ_cGetPalette(XLATEOBJ *pxlo, ULONG iPal, ULONG cPal, ULONG *pPal);
ENGAPI ULONG *XLATEOBJ_piVector(XLATEOBJ *pxlo);
ENGAPI HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                 FLONG flBlue);
ENGAPI BOOL EngDeletePalette(HPALETTE hpal);

// Transforms.
ENGAPI ULONG XFORMOBJ_iGetXform(XFORMOBJ *pxo, XFORML *pxform);
ENGAPI ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ *pxo, FLOATOBJ_XFORM *pxfo);
ENGAPI BOOL XFORMOBJ_bApplyXform(XFORMOBJ *pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// Fonts and strings.
ENGAPI ULONG FONTOBJ_cGetGlyphs(FONTOBJ *pfo, ULONG iMode, ULONG cGlyph, HGLYPH *phg, PVOID *ppvGlyph);
ENGAPI XFORMOBJ *FONTOBJ_pxoGetXform(FONTOBJ *pfo);
ENGAPI IFIMETRICS *FONTOBJ_pifi(FONTOBJ *pfo);
ENGAPI PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ *pfo, ULONG *pcjFile);
ENGAPI ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ *pfo, HGLYPH *phg);
ENGAPI FD_GLYPHSET *FONTOBJ_pfdg(FONTOBJ *pfo);
ENGAPI void STROBJ_vEnumStart(STROBJ *pstro);
ENGAPI BOOL STROBJ_bEnum(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos);
ENGAPI DWORD STROBJ_dwGetCodePage(STROBJ *pstro);
// A glyph set of cChars single-byte characters from nFirstChar in the code
// page (0: the ANSI code page), handles 0..cChars-1; free with EngFreeMem.
ENGAPI FD_GLYPHSET *EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);

// Fallbacks: the engine draws into an engine bitmap (STYPE_BITMAP) or into
// the bitmap a device surface was associated with.
ENGAPI BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                      RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4);
ENGAPI BOOL EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                        POINTL *pptlSrc);
ENGAPI BOOL EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                          COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask,
                          ULONG iMode);
ENGAPI BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                          POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
ENGAPI BOOL EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                        FLONG flOptions);
ENGAPI BOOL EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                                 LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                                 FLONG flOptions);
ENGAPI BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                       BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);
ENGAPI BOOL EngPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
ENGAPI BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL *prclBounds, MIX mix);
// TRUE when the job of the surface's device has been cancelled.
ENGAPI BOOL EngCheckAbort(SURFOBJ *pso);

WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16, "fixed-point records");
static_assert(sizeof(DRVFN) == 16 && sizeof(DRVENABLEDATA) == 16, "enable records");
static_assert(offsetof(GDIINFO, ciDevice) == 108 && sizeof(COLORINFO) == 120, "GDIINFO colour info");
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, flHTFlags) == 244, "GDIINFO halftone");
static_assert(offsetof(GDIINFO, xPanningAlignment) == 264, "GDIINFO: 264 bytes of every generation");
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, cxDither) == 288, "DEVINFO fields");
static_assert(offsetof(DEVINFO, hpalDefault) == 296 && sizeof(DEVINFO) == 312, "DEVINFO palette");
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44 && offsetof(IFIMETRICS, fwdUnitsPerEm) == 56,
              "IFIMETRICS head");
static_assert(sizeof(FD_KERNINGPAIR) == 6 && sizeof(PANOSE) == 10, "font records");
static_assert(sizeof(ENG_TIME_FIELDS) == 16, "ENG_TIME_FIELDS");
#endif
