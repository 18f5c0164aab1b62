// The layout preview's option record, layer keys and builders.
#pragma once

#include "ui/pages/pages3.h"

// One table row: bitmap number (0 none), position, the resource module
// (always the external resource file here) and a pad byte.
struct LayerKey {
  DWORD number;
  BYTE x, y;
  BYTE module;
  BYTE pad;
};
static_assert(sizeof(LayerKey) == 8, "LayerKey");

inline constexpr DWORD LAYOUT_MAX_KEYS = 15;

// The settings the picture follows, each with the value that stays when it is not read.
struct LayoutOption {
  DWORD nupDirection = 0;
  DWORD orientation = 1;
  DWORD paperOrientation = 1;
  DWORD collate = 0;
  DWORD duplex = 1;
  DWORD colorMode = 0;
  DWORD addedPaper = 0;
  DWORD pagesPerSheet = 1;
  DWORD nupOrder = 0;
  DWORD layoutKind = 0;
  DWORD posterDivision = 0x0202;
  DWORD posterCutLines = 0;
  DWORD stampName = 0;  // 1: not empty
  DWORD staple = 0;
  DWORD punch = 0;
  DWORD bookletDirection = 0;
  DWORD bookletPartition = 0;
  DWORD rotation = 0;
  DWORD addedPaperKind = 0;
  DWORD punchUnit = 0;
  DWORD punchHoles = 0;
  DWORD bookletStaple = 0;
  DWORD banner = 0;
  DWORD value01CA = 2;
  DWORD value0153 = 0;
  DWORD mixedSizes = 0;
  DWORD foldKind = 0;
  DWORD foldSide = 0;
  DWORD headerFooter = 0;
};

enum LayoutTable : int {
  LT_PaperImage, LT_PageImage1up, LT_PageImage2up, LT_PageImageNup, LT_PageImageManyup, LT_PageColor1up,
  LT_PageColorNup, LT_PageImage32up, LT_PageImageBack1up, LT_PageImageBackNup, LT_ColorBack1up, LT_ColorBackNup,
  LT_BackGround, LT_Staple, LT_Punch, LT_BookPartPage, LT_BookPartStaple, LT_BookPage, LT_BookPageRev,
  LT_BookPageColor, LT_BookStaple, LT_PosterPage, LT_PosterLine, LT_Icon1, LT_Icon2, LT_Icon3, LT_Icon4,
  LT_Icon5, LT_Icon6, LT_COUNT
};

// A row of a table with its position on a sheet of that orientation; 0 past the table's end.
int bmp_LayoutKey(int table, DWORD index, DWORD paperOrientation, LayerKey *out);

// 0 read, 1 not read (the default stays), 2 no settings for the dialog, 4 read failed.
WORD bmp_GetOptionValue(BYTE *devmode, HWND dialog, WORD id, DWORD *out);
// 0, 2 (no settings for the dialog) or 4 (a read failed).
WORD bmp_GetLayoutOption(BYTE *devmode, HWND dialog, LayoutOption *o);

// Key builders: multiply the running index, add a digit; 1 for a value out of range.
WORD _add_Orient(const LayoutOption *o, DWORD *i);
WORD _add_PaperOrient(const LayoutOption *o, DWORD *i);
WORD _add_NupOrient(const LayoutOption *o, DWORD *i);
WORD _add_NupType(const LayoutOption *o, DWORD *i);
WORD _add_Rotate(const LayoutOption *o, DWORD *i);
WORD _add_StaplePunchPos(const LayoutOption *o, DWORD *i);
WORD _add_PunchHole(const LayoutOption *o, DWORD *i);
WORD _add_BookletDirection(const LayoutOption *o, DWORD *i);
WORD _add_PosterDivision(const LayoutOption *o, DWORD *i);

WORD bmp_LayoutNormal(const LayoutOption *o, LayerKey *keys, DWORD *count);
WORD bmp_LayoutBooklet(const LayoutOption *o, LayerKey *keys, DWORD *count);
WORD bmp_LayoutPoster(const LayoutOption *o, LayerKey *keys, DWORD *count);
WORD bmp_LayoutIcons(const LayoutOption *o, BOOL fax, LayerKey *keys, DWORD *count);
// Every key of the picture in drawing order; a result code of the previews.
WORD bmp_LayoutKeys(const LayoutOption *o, BOOL fax, LayerKey *keys, DWORD *count);

WORD bmp_MakeLayerLayout(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                         LayerEntry **out, HPALETTE *palette);

// The settings the layout picture depends on, in their order: the watch row
// of every page that shows the picture lists them, so that the page holds
// their values and constraint states.
inline constexpr DWORD UI_LAYOUT_PREVIEW_WATCH = 40;
extern const DspInfo uiLayoutPreviewWatch[UI_LAYOUT_PREVIEW_WATCH];
