// Services of the preview pictures and of the font and title helpers that
// several pages share: sample fonts of the font dialogs, the font
// information of a chosen face, the layer lists that the picture controls
// paint, and the bitmaps and icons behind them.
#pragma once

#include "ui/fw/uifw.h"
#include "win/windows.h"

// ---- sample fonts, font information ------------------------------------------

// Bold and bold-italic 10-point "Times New Roman" on the two controls; the
// handles are kept with the sheet (uiDspCom_GetSampleFonts) and belong to
// the caller, which deletes them.
int uiDspCom_uiDispFontSize(HWND window, LPARAM unused, const DWORD controlIds[2]);
// The sheet's sample fonts, bold first; none when not made.
int uiDspCom_GetSampleFonts(UiData *ui, HFONT fonts[2]);
// Forgets the sheet's sample fonts and saved picture procedure (not the
// fonts themselves: their owner deletes them).
void uiDspCom_ForgetSheet(UiData *ui);

enum : int { UI_FONTINFO_STAMP = 1, UI_FONTINFO_HEADER = 2 };
// The fields a font-information list has an entry for.
inline constexpr DWORD UI_FONTINFO_FIELDS = 9;
// Writes the chosen face's LOGFONTW fields into the stamp or header font
// settings; *changed (nine zero-filled entries, free()) lists the written
// IDs at their entry positions.
int uiDspCom_SetFontNameInfo(MsgInfo *ctx, WORD **changed, DWORD *count, BYTE *devmode, BYTE *printerData,
                             int kind);

// The font information of the face just chosen written and its settings
// marked changed, so the page shows them.
int uiDspCom_FollowFontName(MsgInfo *ctx, int kind);
// The sample fonts taken off the two controls and deleted; the sheet forgets them.
void uiDspCom_FreeSampleFonts(HWND window, UiData *ui, const DWORD controlIds[2]);

// ---- preview pictures -------------------------------------------------------------------

// One layer of a picture; a list ends with a null bitmap. Later layers lie on top.
struct LayerEntry {
  HBITMAP bitmap;
  LONG x, y;
};

enum : WORD {
  BMP_OK = 0,
  BMP_ERR_ARG = 1,
  BMP_ERR_MEMORY = 2,
  BMP_ERR_SETTING = 3,
  BMP_ERR_MODEL = 4,
  BMP_ERR_LOAD = 5,
  BMP_ERR_DRAW = 6,
};

inline constexpr DWORD BMP_BACK_PATTERN = 0x808000;  // fill with pattern bitmap 374
inline constexpr COLORREF BMP_KEY_COLOR = RGB(255, 0, 255);

// A zero-filled list of n layers and the terminator.
LayerEntry *bmp_AllocLayer(DWORD n);
// Deletes every bitmap up to the terminator and frees the list.
void bmp_FreeBitmap(LayerEntry **list);

WORD bmp_DrawLayer(HWND control, const LayerEntry *list, HPALETTE palette, BOOL offScreen, BOOL clear,
                   DWORD background);
WORD bmp_DrawLayerOnSpecifiedDC(HDC target, const RECT *rect, const LayerEntry *list, HPALETTE palette,
                                BOOL offScreen, BOOL clear, DWORD background, BOOL transparent);
// Draws one layer through its magenta mask; the layer bitmap's transparent
// pixels become black.
WORD bmp_DrawParts(HDC target, HBITMAP layer, LONG x, LONG y);

WORD bmp_LoadBitmap(HMODULE module, HWND control, DWORD number, HPALETTE *palette, HBITMAP *out);
WORD bmp_CreateDIBitmap(HMODULE module, HWND window, const BYTE *packed, DWORD size, HPALETTE *palette,
                        HBITMAP *out);
WORD bmp_SendWmPaintMsg(HWND dialog, DWORD controlId);

// The picture control row handler and the paint procedure that replaces
// the static control's.
int uiBitmap(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param);
// The layout picture with a tool tip over each of its small icons; goes on to uiBitmap.
int uiBitmap_withToolTip(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param);
LRESULT CALLBACK bmp_ControlPaintProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);

typedef WORD (*BMP_LAYERFUNC)(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                              LayerEntry **out, HPALETTE *palette);
WORD local_MakeLayerSingleBmp(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                              LayerEntry **out, HPALETTE *palette);
WORD bmp_MakeLayerLogo(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                       LayerEntry **out, HPALETTE *palette);
WORD bmp_MakeLayerGraphics(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                           LayerEntry **out, HPALETTE *palette);

// The bitmap of the graphics-mode picture; 0 when none exists for the values.
DWORD bmp_GraphicsBitmapNumber(DWORD colorMode, DWORD b0125, DWORD code010F, DWORD b0186);
// Icon numbers of the margin and booklet icon controls; 0: no icon.
DWORD bmp_MarginIconNumber(DWORD controlId, DWORD bindingEdge, DWORD rotation);
DWORD GetBookletIconID(DWORD controlId, BOOL booklet, DWORD direction);
WORD bmp_DrawMarginIcon(HMODULE module, HWND dialog, BYTE *devmode, DWORD controlId);
