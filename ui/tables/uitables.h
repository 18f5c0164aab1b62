// The static tables of the property pages and dialogs: one window info per
// framework window, the tab sheets of the root tabs with the windows each
// tab reaches, the tab lists of the two sheets, the common button rows and
// the control-kind table.
#pragma once

#include "ui/fw/uifw.h"

// Button parameter of the common buttons: the button's kind, then zeros.
struct UiComButtonParam {
  DWORD kind;  // 1 OK, 2 Cancel, 3 Default, 6 Help
  DWORD zero[3];
};

extern const WORD SubIdTbl_Admin[1];
extern const WORD SubIdTbl_AdminDspByControl[1];
extern const WORD ComSubIdTbl_Admin[1];

inline constexpr DWORD UI_COMBUTTON_ROWS = 5;
extern const UiIdTbl UiIdTblComButton[UI_COMBUTTON_ROWS];

extern const uiControlFuncRow uiControlFunc[];

// Window infos.
extern const uiWndInfo uiWndInfoPaper, uiWndInfoOutput, uiWndInfoGraphicsColor, uiWndInfoGrpMono, uiWndInfoStamp,
    uiWndInfoDetail, uiWndInfoInit, uiWndInfoInitJAC, uiWndInfoOptionPrt, uiWndInfoPosterBooklet, uiWndInfoUad,
    uiWndInfoUed, uiWndInfoMargin, uiWndInfoPrintPosition, uiWndInfoFullScalePrinting, uiWndInfoSecurityPrint,
    uiWndInfoSamplePrint, uiWndInfoStorvikPrint, uiWndInfoDelayPrint, uiWndInfoManualTray, uiWndInfoPapTypeAPS,
    uiWndInfoOHPSheet, uiWndInfoColor, uiWndInfoClrBlnc, uiWndInfoProfile, uiWndInfoNewStamp, uiWndInfoEditStamp,
    uiWndInfoHeaderPrint, uiWndInfoFont, uiWndInfoVersion, uiWndInfoFontSubst, uiWndInfoUsrDfnPpr,
    uiWndInfoJACDetail;

// Every window of both sheets, for tests and the resource check.
extern const uiWndInfo *const uiAllWndInfo[];
extern const DWORD uiAllWndInfoCount;

inline constexpr DWORD UI_TABS_DOC = 5, UI_TABS_PRN = 2;
extern const uiWndInfo *const DefaultTabListDoc[UI_TABS_DOC];
extern const uiWndInfo *const DefaultTabListPrn[UI_TABS_PRN];

// Capability codes that the tables read.
inline constexpr DWORD UI_CAP_ACCOUNTING_INIT = 0x2000000;

// Dialog procedures of the windows; a page that handles more gives its own.
#define UI_DLGPROC_LIST(X)                                                                                           \
  X(uiDlgPaper, 1, 1) X(uiDlgOutput, 2, 1) X(uiDlgGraphics, 3, 1) X(uiDlgStamp, 17, 1) X(uiDlgDetail, 13, 1)      \
  X(uiDlgInit, 5, 1) X(uiDlgInitJAC, 46, 1) X(uiDlgOption, 6, 1) X(uiDlgPosterBooklet, 16, 4)                      \
  X(uiDlgUserAdd, 35, 4) X(uiDlgUserEdit, 36, 4) X(uiDlgMargin, 14, 3) X(uiDlgPrintPosition, 29, 3)                \
  X(uiDlgFullScalePrinting, 28, 3) X(uiDlgSecurityPrint, 22, 4) X(uiDlgSamplePrint, 42, 4)                         \
  X(uiDlgStorvikPrint, 44, 4) X(uiDlgDelayPrint, 43, 4) X(uiDlgManualTray, 40, 4) X(uiDlgPaperTypeForAPS, 41, 4)   \
  X(uiDlgOhpSheet, 10, 4) X(uiDlgLCC_Color, 11, 3) X(uiDlgBalance, 26, 3) X(uiDlgICCProfile, 27, 3)                \
  X(uiDlgStampNew, 18, 4) X(uiDlgStampEdit, 19, 4) X(uiDlgHeaderPrint, 25, 4) X(uiDlgFont, 4, 4)                   \
  X(uiDlgVersion, 8, 4) X(uiDlgFontSubst, 23, 4) X(uiDlgUserDefine, 24, 4) X(uiDlgJACDetail, 47, 4)

#define UI_DECLARE_DLGPROC(name, no, kind) INT_PTR CALLBACK name(HWND, UINT, WPARAM, LPARAM);
UI_DLGPROC_LIST(UI_DECLARE_DLGPROC)
#undef UI_DECLARE_DLGPROC
