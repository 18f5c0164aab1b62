// The Graphics, Font, Detail, accounting, Option and version pages and
// dialogs: their row tables and special handlers.
#pragma once

#include "ui/fw/uifw.h"

// ---- Graphics page and the colour sub-sheet ------------------------------------------------

inline constexpr DWORD UI_ROWS_GRAPHICSCOLOR = 14, UI_ROWS_GRPMONO = 16, UI_ROWS_COLOR = 13, UI_ROWS_CLRBLNC = 12;
extern const UiIdTbl UiIdTblGraphicsColor[UI_ROWS_GRAPHICSCOLOR];
extern const UiIdTbl UiIdTblGraphicsHelpText[3];
extern const UiIdTbl UiIdTblGrpMono[UI_ROWS_GRPMONO];
extern const UiIdTbl UiIdTblColor[UI_ROWS_COLOR];
extern const UiIdTbl UiIdTblClrBlnc[UI_ROWS_CLRBLNC];
extern const DWORD uiDimOutGraphicsColor[], uiDimOutLCC_Mono[], uiDimOutColor[];

// The balance picture: cell controls by density, the value bit of each
// cell, the density settings by colour, the cell colours.
extern const DWORD iRangeToBitmapID[3][7];
extern const DWORD dwRangeToDEVMODE[3][7];
extern const WORD wIDtable[4][3];
extern const COLORREF dwColorToDensity[4][3];

int uiGrpParamListCng(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiGrpHelpText(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspGrpGuaranteeHelp(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiHVC_ChangeDspInfoPos(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspClb_ChangeDspInfoPos(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspClb_Bitmap(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspGrp_Default(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
// Draws the balance picture of the selected colour, or all white; 1 when a
// setting cannot be read or nothing could be drawn.
int uiDspClb_DrawBalance(MsgInfo *ctx, HWND picture, bool coloured);
