// The Graphics, Font, Detail, accounting, Option and version pages and
// dialogs: their row tables and special handlers.
#pragma once

#include <string>

#include "ui/fw/uifw.h"

#ifndef LB_SETTABSTOPS
#define LB_SETTABSTOPS 0x0192
#endif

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

// ---- Font dialog and TrueType substitution dialog ----------------------------------------

#ifndef TRUETYPE_FONTTYPE
#define TRUETYPE_FONTTYPE 0x0004
#endif

inline constexpr DWORD UI_ROWS_FONT = 5, UI_ROWS_FONTSUBST = 5;
extern const UiIdTbl UiIdTblFont[UI_ROWS_FONT];
extern const UiIdTbl UiIdTblFntSbst[UI_ROWS_FONTSUBST];

// A face of the substitution list: subst 0 none (downloaded), n the n-th device font.
struct UiFontFace {
  UiFontFace *next;
  LPWSTR name;
  DWORD subst;
};
struct UiFontInfo {
  WORD faceCount;
  UiFontFace *faces;           // in enumeration order
  WCHAR *table;                // the working substitution table
  WORD deviceCount;
  WCHAR (*devices)[32];        // device-font names of the model file
  DWORD enumOk;
  WORD nameBytes;
};

// The screen's TrueType fonts: the enumerator reports every font of every
// TrueType family with its full name and font type; add answers 0 to stop.
// The enumerator answers 0 when it failed. The host's GDI gives none yet:
// without one set the dialog cannot open.
typedef int (*UI_TTFACE_ADD)(LPCWSTR fullName, DWORD fontType, void *context);
typedef int (*UI_TTFACE_ENUM)(UI_TTFACE_ADD add, void *context);
void uiSetTrueTypeFaceEnumerator(UI_TTFACE_ENUM e);

INT_PTR uiFntInitDialog(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
int uiInitFontInfo(HWND window, UiData *ui, const SettingData *settings);
void uiFreeFontInfo(UiData *ui);
DWORD uiFindPRNFont(const UiFontInfo *info, LPCWSTR device);
void uiSelectPRNFontSel(UiFontInfo *info);
int uiInitPRNFontCB(HWND window, UiFontInfo *info);
int uiInitFontLB(HWND window, UiFontInfo *info);
void uiSelectFontLB(HWND window, LRESULT line, DWORD mayChange);
int uiUpdateFontLB(HWND window, UiFontInfo *info, LRESULT line);
int uiFontSubstList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPRNFontSubstCombo(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFontSubstOK(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFontSubstCANCEL(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFontSubstDEFAULT(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
INT_PTR uiDlgFontSubst_InitDialog(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiDlgFontSubst_Command(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);

// ---- Detail page ----------------------------------------------------------------------------

inline constexpr DWORD UI_ROWS_DETAIL = 12, UI_DETAIL_LIST = 27;
extern const UiIdTbl UiIdTblDetail[UI_ROWS_DETAIL];
extern const DWORD uiDimOutDetAll[];

// What the list's chosen setting shows and hides beside it.
void local_DspChangeByConfigListSelectFunc(MsgInfo *ctx, WORD chosen);
int uiDspDtl_ConfigList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspDtl_ConfigSet(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspDtl_AppZoomEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspDtl_FontBtn(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspDtl_VersionBtn(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspDtl_Default(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);

// ---- header-print dialog --------------------------------------------------------------------

inline constexpr DWORD UI_ROWS_HEADERPRINT = 16;
extern const UiIdTbl UiIdTblHeaderPrint[UI_ROWS_HEADERPRINT];
extern const DWORD uiDimOutHeader[];

// 1 administrator (the machine's software key can be written), else 0.
int local_CheckPermission(void);
// 1 the header settings are forced (shown greyed), 0 not, -1 an
// administrator on the user defaults or a failed read.
int local_IsHeaderPrintSettingON(MsgInfo *ctx);
void local_DimoutHeaderPrintSettingChange(MsgInfo *ctx, HWND control);
struct UiLbCbParam;
int uiDspHdr_HeaderListCustomDisp(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *param, int index);
int uiHdrDspInit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspHdr_PrintSettingList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspHdr_PrintCheckShowChange(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspHdr_PosShowChange(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspHdr_DimoutSettingChange(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspHdr_FontName(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspHdr_SetDefault(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);

// ---- print-time accounting prompt --------------------------------------------------------

#ifndef EM_SETPASSWORDCHAR
#define EM_SETPASSWORDCHAR 0x00CC
#endif

// Filled by the start-of-document handling; the dialog edits the DEVMODE
// copy and the printer-data block it names.
struct UiJacParam {
  HANDLE printer;
  BYTE *devmode;      // copy of the internal DEVMODE
  BYTE *printerData;
  PFINFO model;
  DWORD fixedType;    // the user-ID type cannot be chosen (fax jobs)
  DWORD mode0;        // accounting mode 0x142B is 0
};
// DialogBoxParamW with template 3550 and a UiJacParam: 1 OK (the caller
// hands the copy to the job), 0 Cancel (the caller cancels the job).
INT_PTR CALLBACK uiDlgJACPopup(HWND, UINT, WPARAM, LPARAM);

// ---- Option page ----------------------------------------------------------------------------

inline constexpr DWORD UI_ROWS_OPTION = 13;
extern const UiIdTbl UiIdTblOption[UI_ROWS_OPTION];
extern const UiHelp UiHelpOption[];
extern const DWORD uiDimOutOptionAll[];
int uiOptConfigListShowChange(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOptTraySettingList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOptSelChange(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOptPaperKindNameEditChange(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOptBtnGetInfoByADC(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOptDispNetworkAddress(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);

// ---- version dialog -------------------------------------------------------------------------

inline constexpr DWORD UI_ROWS_VERSION = 3;
extern const UiIdTbl UiIdTblVersion[UI_ROWS_VERSION];
extern const LOGFONTW lfDefaultFont;
// The dialog font's character set where it is neither ANSI nor Far-East, else charSet.
BYTE local_replaceCharSet(HWND dialog, BYTE charSet);
HFONT local_setFontInfoCommon(HWND dialog, int points, LONG weight, UINT faceId, UINT sizeId);
HFONT local_setFontInfoforProduct(HWND dialog);
HFONT local_setFontInfoforVersion(HWND dialog);
std::u16string local_setVersionNum(PFINFO model);
int local_setProductString(HWND dialog, PFINFO model);
int local_setVersionString(HWND dialog, PFINFO model);
int uiDspVer_Special(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
INT_PTR uiDlgVersion_PaintDialog(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
INT_PTR uiDlgVersion_Destroy(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *);
// The process's product (0) or version (1) font, none before a first paint.
HFONT uiDlgVersion_Font(int which);
