// The Paper, Output, margin, full-scale printing and Init pages: their
// dialog procedures, the special handlers of their rows, and the helpers
// that other pages and the favourites display take from them.
#pragma once

#include "ui/const/cnst.h"
#include "ui/fw/uifw.h"

// ---- rows of the windows (the window tables name them) ------------------------------------

inline constexpr DWORD UI_ROWS_PAPER = 32, UI_ROWS_OUTPUT = 10, UI_ROWS_MANUALTRAY = 3, UI_ROWS_PAPTYPEAPS = 1,
                       UI_ROWS_OHP = 8, UI_ROWS_INIT = 8, UI_ROWS_INITJAC = 6,
                       UI_ROWS_MARGIN = 16, UI_ROWS_FULLSCALE = 22, UI_ROWS_JACDETAIL = 5;
extern const UiIdTbl UiIdTblPaper[UI_ROWS_PAPER];
extern const UiIdTbl UiIdTblOutput[UI_ROWS_OUTPUT];
extern const UiIdTbl UiIdTblManualTray[UI_ROWS_MANUALTRAY];
extern const UiIdTbl UiIdTblPaperTypeForAPS[UI_ROWS_PAPTYPEAPS];
extern const UiIdTbl UiIdTblOhpSheet[UI_ROWS_OHP];
extern const UiIdTbl UiIdTblInit[UI_ROWS_INIT];
extern const UiIdTbl UiIdTblInitJAC[UI_ROWS_INITJAC];
extern const UiIdTbl UiIdTblJACDetail[UI_ROWS_JACDETAIL];
extern const UiIdTbl UiIdTblMargin[UI_ROWS_MARGIN];
extern const UiIdTbl UiIdTblFullScalePrinting[UI_ROWS_FULLSCALE];
extern const DWORD uiDimOutMargin[], uiDimOutFullScalePrinting[];

// ---- Paper page -----------------------------------------------------------------------

int uiPap_FreeToolInfo(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiEditZoom(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspEditCopies(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPaperOutput(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPap_NupOrient(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPrintTypeBtn(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspPap_Default(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);

// Number of decimal digits of a maximum (at least 1).
DWORD uiPap_DigitCount(ULONG_PTR maximum);
// The print-type button's row for a print-type value, none outside 0 to 4.
inline constexpr DWORD UI_PRINTTYPE_ROWS = 5;
extern const UiIdTbl UiIdTblPrintTypeBtn[UI_PRINTTYPE_ROWS];
const UiIdTbl *uiPap_PrintTypeRow(ULONG_PTR printType);

// The favourites drop-down: a drop-down left with Escape loads nothing.
struct UiFavDropState {
  BYTE droppedDown, cancelled, ignoreNext;
};
// Feeds one combo-box notification; answers 1 when a CBN_SELCHANGE is to be
// acted on, else 0.
int uiPap_FavDropNotify(UiFavDropState *s, WORD code);

// Reset of the colour and manual-tray settings that the Paper page's Default
// button adds to the button kind's reset.
int uiPap_DefaultFollowUp(PFINFO model, BYTE *devmode, BYTE *printerData);

INT_PTR uiPapInitDialog(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number);
INT_PTR uiPapSetActive(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number);

// ---- Output page ------------------------------------------------------------------------

int uiOutPprSource(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOutManualTray(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiOutPreferenceOfPapertype(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
// The insert-position text of count WORD settings: "3,5"; 1 made, 0 failure.
int uiCvi_MakeDispPosStrByDmValue(LPWSTR out, DWORD outBytes, HWND window, BYTE *devmode, const DspInfo *items,
                                  DWORD count);
// The text of the values themselves (leading zeros skipped, the first zero
// after a number ends it); 1 made, 0 when it does not fit.
int local_MakeDispStr(LPWSTR out, DWORD outChars, const LONG *values, DWORD count);
// Position of item `index` among the items whose constraint action is not
// hidden; -1 when it is hidden itself.
LONG uiOut_VisiblePosition(const WORD *actions, DWORD count, DWORD index);

// ---- full-scale printing page ------------------------------------------------------------

enum : int { UI_SIDE_LEFT = 0, UI_SIDE_TOP = 1, UI_SIDE_RIGHT = 2, UI_SIDE_BOTTOM = 3 };
// Margin-store order (top, bottom, right, left) to and from side order.
void uiFll_StoreToRect(const LONG store[4], LONG rect[4]);
void uiFll_RectToStore(const LONG rect[4], LONG store[4]);
// Side of a margin setting (0x0721 to 0x0724), -1 for others.
int uiFll_SideOfSetting(WORD id);
// Orientation icon of a control: 1 portrait, 2 landscape; 0 none.
WORD uiFll_GetSpaceIconID(DWORD controlId, WORD orientation);
// A margin limit in the display unit's decimals ("%ld.%01ld", "%ld.%02ld").
int uiFll_FormatLimit(LPWSTR out, int cch, LONG value, int decimals);
int uiImageableAreaInfo(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFll_PaperList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFll_MarginEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFll_MarginSpin(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPaperMarginUnitRadio(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFll_SpaceIcon(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiFll_Default(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
// The page's apply before the framework's: 0 done, 1 refused.
int uiDlgFll_Apply(MsgInfo *ctx);
// 1 while the page holds its margin information for the sheet.
int uiFll_IsInfoHeld(UiData *ui);

// ---- Init pages ------------------------------------------------------------------------

inline constexpr DWORD UI_COLORPROTECT_OFFSET = 4440;
inline constexpr DWORD UI_COLORPROTECT_BYTES = 26;
// The colour-protection password of a printer-data block; a new block
// (free()) of 13 code units, the last always 0.
LPWSTR local_GetColorProtectionPassword(const BYTE *printerData);
// 1 when the typed text is the password (case-sensitive, 13 units at most).
int uiInit_PasswordMatches(const BYTE *printerData, LPCWSTR typed);
// The setting that the owner-name edit shows for a mode and name type.
WORD uiInit_OwnerNameSetting(BYTE mode, WORD nameType, BOOL haveAutoName);
// The name-type setting of an accounting mode.
inline WORD uiInit_NameTypeSetting(BYTE mode) { return mode == 1 ? 0x143A : 0x1407; }
// The automatic owner name: user, or user\computer, each replaced when it
// does not pass the character classes, cut to maxBytes ANSI bytes.
int local_DspMakeJOAUOwnerName(LPWSTR out, int cch, int maxBytes, const BYTE *range1, const BYTE *range2,
                               WORD flags, BOOL userOnly);
// Same, from given names (tests and the above).
int uiInit_ComposeOwnerName(LPWSTR out, int cch, int maxBytes, LPCWSTR user, LPCWSTR host, const BYTE *range1,
                            const BYTE *range2, WORD flags, BOOL userOnly);
INT_PTR CALLBACK uiDlgColorProtection(HWND, UINT, WPARAM, LPARAM);
int uiInitJobOwnerProc(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiInitConstDetailSetForEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiIntDefaultButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiInitChangeDdmIDProc(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDlgInitJACDisplayInit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiIntColorProtectButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);

// ---- favourites on the Paper page ----------------------------------------------------------

inline constexpr DWORD UI_FAV_NAME_CHARS = 34;
inline constexpr DWORD UI_FAV_COMMENT_CHARS = 256;
struct UiFavEntry {
  WCHAR name[UI_FAV_NAME_CHARS];
  LPWSTR comment;  // own copy
  DWORD flag;      // nonzero: made by the user
  WORD number;
};
// The Paper page's favourites list (UiData::paperFavWork); the add and
// edit dialogs read what the page hands them here.
struct UiFavWork {
  BYTE *editDevmode;                        // for the edit dialog, while it is open
  UiFavEntry *entries;
  DWORD entryCount;
  WCHAR addName[UI_FAV_NAME_CHARS];         // for the add dialog
  WCHAR comment[UI_FAV_COMMENT_CHARS];      // for the add dialog and the tool tip
  WORD editIndex;                           // for the edit dialog
  DWORD modified;                           // the settings differ from the selected favourite
  HWND toolTip;
  WORD builtIn;                             // the model's own favourites
  WORD capacity;                            // of the favourites index
  UiFavDropState drop;
};
void uiPap_FreeFavWork(UiData *ui);
// The page's list read again after the Add or Edit dialog stored
// favourites; modified: the settings differ from the selected one.
int uiPap_ReloadFavEntries(MsgInfo *ctx, DWORD modified);
int uiPapUserSelComb(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPapUadButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiPapUedButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
