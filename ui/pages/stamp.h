// The stamp page's services: the stamp settings as one registry entry and
// back, the name that follows the text, the registration answer of OK, and
// the preview's palette, font, pen and frame geometry.
#pragma once

#include "core/usrreg.h"
#include "ui/pages/pages3.h"

// Reads the nine stamp settings; 1 read, 0 a setting could not be read.
int uiStampGetInfoFromDevmode(BYTE *devmode, BYTE *printerData, StampInfo *out);

enum : int { UI_STAMP_EMPTY = 0, UI_STAMP_USER = 1, UI_STAMP_BUILTIN = 2 };
// Writes a stamp into the nine settings in their fixed order: 0, -3 the
// stamp cannot be read (nothing written), -1 a setting cannot be written
// (those before it stay written).
int uiStampEntryToDevmode(LPCWSTR name, HWND dialog, int mode, PFINFO model, BYTE *devmode, BYTE *printerData);
// The same with the printer named directly.
int uiStampEntryToDevmodeFor(HANDLE printer, LPCWSTR name, int mode, PFINFO model, BYTE *devmode,
                             BYTE *printerData);

// The name the New dialog takes from the text: at most 32 bytes of the
// system code page, without splitting a double-byte character.
int uiStampNameFromText(LPCWSTR text, LPWSTR name, int cch);

// What OK does with the registry's answer to a name.
enum : int { UI_STAMPOK_REGISTER = 1, UI_STAMPOK_FULL = 2, UI_STAMPOK_ASK = 3, UI_STAMPOK_CLOSE = 4 };
int uiStampOkAction(int registrationCheck, BOOL editDialog, BOOL nameUnchanged);

// The 16 preview colours (the seven of the colour table, the stamp's own,
// then their tints) and the text colour as a palette-relative value.
int uiStamp_GetColorPalette(COLORREF stampColor, BOOL light, BOOL gray, PALETTEENTRY entries[16],
                            COLORREF *textColor);

struct StampPen {
  LONG width;
  COLORREF color;
};
// The preview's font (from the chosen face's LOGFONTW) and pen.
int uiStamp_GetLogFontAndLogPen(const LOGFONTW *face, LONG resolution, LONG sizePoints, LONG widthPoints,
                                LONG angle, LONG weight, BYTE italic, COLORREF color, LOGFONTW *font,
                                StampPen *pen);
// The frame box around a text box and the text's offset in it (frame 0 none, 1 rectangle, 2 circle).
int uiStamp_GetFrameBBox(LONG textWidth, LONG textHeight, LONG penWidth, WORD frame, SIZE *box, POINT *offset);

// ---- the page and its New and Edit dialogs (windows 17, 18, 19) ----------------------------

inline constexpr DWORD UI_ROWS_STAMP = 8, UI_ROWS_STAMPEDIT = 27;
extern const UiIdTbl UiIdTblStamp[UI_ROWS_STAMP], UiIdTblStampEdit[UI_ROWS_STAMPEDIT];

// The sheet font list and the face choices of the stamp and header fonts,
// made while the page is active.
int uiStampMakeLogfontlist(HWND window);
void uiStampDeleteLogfontlist(HWND window);
// The settings' stamp compared with the user's list at the page's opening; 1 when the user was asked.
int uiStampCheck(HWND window, MsgInfo *ctx);
int uiStampInitData(MsgInfo *ctx);
LRESULT CALLBACK uiStampDraw(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);

int uiStamplist(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampNewEditButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampDelete(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStpDsp_HeaderBtn(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampPreview(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampDisplayInit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampString(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampNameEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampFontName(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampSetColor(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampSetFreeColor(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspStampPosButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampDefaultSet(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStampOK(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
