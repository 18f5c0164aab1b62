// Text output: the engine's text calls as PCL XL Text operators in a
// resident device font, a downloaded TrueType font or a downloaded bitmap
// font, with the character attributes taken from the font's transform,
// the text colour, and the opaque and extra rectangles of a call.
#pragma once

#include "render/pdev.h"
#include "render/ttdl.h"
#include "win/winddi.h"

inline constexpr LONG TEXT_NO_DEVFONT = -1;

// Per run, written by xltext_Show through the cached writers.
struct CharState {
  WORD angle;  // whole degrees, 0..359
  FLOAT scaleX, scaleY;
  FLOAT shearX, shearY;
  FLOAT bold;
  BYTE subMode;
  BYTE writingMode;
  char fontName[XL_FONTNAME_SIZE];
  FLOAT size;  // device pixels
  WORD symbolSet;
};

// ---- real numbers on engine reals --------------------------------------------------
FLOATOBJ foSin(FLOATOBJ x);
FLOATOBJ foCos(FLOATOBJ x);
FLOATOBJ foSqrt(FLOATOBJ x);
FLOATOBJ foArctan(FLOATOBJ x);
FLOATOBJ foArcsin(FLOATOBJ x);
FLOATOBJ foPow(FLOATOBJ x, int n);
FLOATOBJ foFact(int n);
FLOATOBJ foAbs(FLOATOBJ x);
LONG RadToDeg(FLOATOBJ r);
FLOATOBJ DegToRad(LONG d);
FLOATOBJ GetOblique(FLOATOBJ x, FLOATOBJ y);
LONG GetAngle(FLOATOBJ x, FLOATOBJ y);

// ---- steps of a run (0 success, -1 failure) -------------------------------------------
void xltext_CalcCharMatrix(const FLOATOBJ_XFORM *m, CharState *cs);
// The face of a font's metrics, or none when the offset leaves the record.
LPCWSTR xltext_FaceName(const IFIMETRICS *ifi);
// Name and symbol set of a downloaded font (kinds 1 and 2) from its face.
void xltext_NameDownload(BYTE kind, const char *face, USHORT fsSelection, FLONG flFontType, ULONG_PTR ttUniq,
                         CharState *cs);
// The face in the current ANSI code page, at most 104 bytes, cut at a
// character boundary.
void xltext_FaceAnsi(LPCWSTR face, char *out, size_t size);
// Spacing of n glyphs: the arrays filled, and which of them are written.
void xltext_Spacing(const STROBJ *pstro, DWORD n, const GLYPHPOS *pgp, SHORT *dx, SHORT *dy, BOOL *useX,
                    BOOL *useY);
int xltext_WriteRun(XlOutput *out, const CharState *cs, DWORD n, const GLYPHPOS *pgp, const STROBJ *pstro,
                    const WORD *codes);

int xltext_SelectFont(PDEV *p, FONTOBJ *pfo, STROBJ *pstro, BYTE *kind, LONG *devIndex, BOOL *glyphIndex);
int xltext_SubstituteIFace(PDEV *p, FONTOBJ *pfo, LONG *devIndex);
int xltext_ChangeUnicode(PDEV *p, FONTOBJ *pfo, DWORD count, BYTE *kind, WORD *codes, LONG devIndex);
int xltext_CreateFontGS(PDEV *p, FONTOBJ *pfo, STROBJ *pstro, BYTE *kind, LONG devIndex, CharState *cs,
                        TtTableInfo *ti, BOOL *symbol, DWORD count, const WORD *codes);
int xltext_SetXLFontName(PDEV *p, FONTOBJ *pfo, BYTE kind, LONG devIndex, const IFIMETRICS *ifi, CharState *cs);
int xltext_Show(PDEV *p, STROBJ *pstro, DWORD count, const GLYPHPOS *pgp, const WORD *codes, const CharState *cs);
int xltext_SetStringColor(PDEV *p, BRUSHOBJ *pbo, int target, MIX mix, BOOL secondPass);
// One run: 1 success, 0 failure.
int xltext_DrawGlyphs(PDEV *p, BRUSHOBJ *pbo, DWORD count, GLYPHPOS *pgp, FONTOBJ *pfo, STROBJ *pstro,
                      const WCHAR *text, MIX mix, BOOL secondPass);

BOOL DDI_DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                    BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);

// Puts this layer's entries into the renderer's tables (done at load).
void text_Register(void);
