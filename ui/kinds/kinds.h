// The control kinds: the generic behaviour of a control row (how it shows
// its setting, turns a user action into a value, validates pending input
// and follows the constraint state), their parameter records, and the
// helpers that all kinds and the pages share. The kind functions
// themselves are declared in ui/fw/uifw.h, where the kind table names them.
#pragma once

#include "ui/fw/uifw.h"

// ---- kind parameters of the simple kinds ------------------------------------------------

struct UiRadioParam {
  DWORD count;
  const DWORD *controlIds;  // index in this list = item index of the setting
};
struct UiStaticTextParam {
  DWORD type;  // low word: 1 item name, 2 resource string `value`, 3 nothing
  DWORD value;
};
struct UiHelpTextParam {
  DWORD controlId;  // another control whose display position is taken, or UI_NONE
};
struct UiIconParam {
  WORD subclass;  // 1: the control draws the selected item's icon itself
  WORD display;   // bit 0: the constraint display applies
  WORD suppress;  // bit 0: ... unless this is set
};
struct UiShowByValue {
  DWORD controlId;  // governing control
  WORD id;
  DWORD compare;    // 1: the governing value must equal `value`
  ULONG_PTR value;
  DWORD second;     // a second control that follows, or UI_NONE
};

// ---- edit, spin, slider, scroll ------------------------------------------------------------

enum : WORD {
  UI_EDIT_NUMBER = 0x0001,
  UI_EDIT_LIVE = 0x0002,
  UI_EDIT_SIGNED = 0x0010,
  UI_EDIT_UNSIGNED = 0x0020,
  UI_EDIT_DECIMAL = 0x0040,
  UI_EDIT_NOSPACES = 0x0100,
  UI_EDIT_LENIENT = 0x0200,  // texts: empty accepted; decimals: extra digits cut
  UI_EDIT_MMINCH = 0x0400,   // live texts: also commit on every change
  UI_EDIT_HALVES = 0x1000,
  UI_EDIT_CIPHER = 0x2000,
};
enum : DWORD {
  UI_CHECK_KILLACTIVE = 0x04,
  UI_CHECK_KILLFOCUS = 0x08,
  UI_CHECK_INPUT = 0x10,
  UI_CHECK_RESET = 0x20,
};

struct UiCharRule {
  const DWORD *allow1, *allow2, *deny1, *deny2;  // zero-ended string-ID lists
  DWORD messageId;                               // UI_NONE: none
  DWORD zero;
};
// Written at run time by the millimetre/inch switch: shared by its rows.
struct UiNumFormat {
  DWORD decimals;
  DWORD scale;
};
struct UiEditInfo {
  WORD flags;  // changed at run time for the unit (UI_EDIT_DECIMAL)
  WORD zero;
  DWORD maxText;
  const UiCharRule *rule;
  UiNumFormat *format;
  DWORD checks;  // low byte
};
struct UiEditParam {
  UiEditInfo *info;
};
struct UiSpinParam {
  DWORD scale;
};
struct UiSliderParam {
  WORD page;
  WORD tick;
  DWORD scale;
};
struct UiScrollParam {
  DWORD direction;
  WORD page;
};

// The per-control record of an edit while its page is active.
struct UiEditData {
  LPWSTR committed;  // live texts: the committed value (enciphered form)
  LPWSTR lastGood;   // live texts: the last accepted text
  DWORD busy;        // an up-down control is stepping the value
  DWORD showingError;
};

int uiEditKillChange(MsgInfo *ctx, UINT msg, const UiIdTbl *row, UiEditInfo *info, DWORD check);
int uiEditGetInputData(MsgInfo *ctx, const UiIdTbl *row, ULONG_PTR *value, LPWSTR *text, UiEditInfo *info,
                       DWORD check);
int uiEditSetNowDataToControl(MsgInfo *ctx, const UiIdTbl *row, UiEditInfo *info);
int uiEditSetActive(MsgInfo *ctx, const UiIdTbl *row, UiEditInfo *info);
void uiEditFreeEditData(MsgInfo *ctx, const UiIdTbl *row);
// Decimal fractions: 0 and the value, -2 refused.
int uiEditGetFloatData(const char *text, WORD flags, int decimals, LONG *value);
int uiEdit_ChangeMMorInch(HWND dialog, int direction, WORD id, WORD type, LONG value, LONG *result,
                          UiEditInfo *info);

// ---- list and combo boxes -------------------------------------------------------------------

enum : WORD {
  UI_LBCB_TOGGLE = 0x0001,
  UI_LBCB_ONOFF = 0x0002,
  UI_LBCB_MARKS = 0x0004,
  UI_LBCB_EDIT = 0x0008,
  UI_LBCB_CUSTOMFILL = 0x0010,
  UI_LBCB_CUSTOMDRAW = 0x0020,
  UI_LBCB_NOREBUILD = 0x0040,
  UI_LBCB_PARTIAL = 0x0080,
  UI_LBCB_SWATCH = 0x0100,
  UI_LBCB_ITEMICON = 0x0200,
};
enum : WORD { UI_LBCB_NORMAL = 1, UI_LBCB_MANY = 2 };

struct UiLbCbParam;
typedef int (*UI_LBCBFILL)(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *param, int index);
typedef int (*UI_LBCBDRAW)(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row, const UiLbCbParam *param,
                           int index);
// Item-icon selector: an icon resource ID for one choice, 0 none.
typedef WORD (*UI_ITEMICON)(DWORD controlId, const void *deviceData, const void *devmode, const void *printerData);

struct UiLbCbParam {
  WORD style;      // UI_LBCB_NORMAL or UI_LBCB_MANY
  WORD lineFlags;  // bit 0 function name, bit 1 current choice
  WORD tabStop;
  WORD flags;
  UiEditParam *edit;
  void *custom;    // UI_LBCBFILL with 0x10, UI_LBCBDRAW with 0x20
  UI_ITEMICON itemIcon;
};

// Recomputes the constraint state of every item of the row's current setting.
int uiLbCbConstUpDate(MsgInfo *ctx, const UiIdTbl *row);
int uiLbCbDrawItem(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row, const UiLbCbParam *param, int index,
                   int (*drawText)(HDC, int, int, LPCWSTR, int));
int uiLcbx_SetHeight(DWORD controlId);
int Lcbx_IsItemIconCtr(DWORD controlId);

// ---- item icons ----------------------------------------------------------------------------

WORD ItemIcon_SelectIconResID_Nup(DWORD, const void *, const void *, const void *);
WORD ItemIcon_SelectIconResID_NupOrient(DWORD, const void *, const void *, const void *);
WORD ItemIcon_SelectIconResID_Duplex(DWORD, const void *, const void *, const void *);
WORD ItemIcon_SelectIconResID_ColorMode(DWORD, const void *, const void *, const void *);
WORD ItemIcon_SelectIconResID_PboDivision(DWORD, const void *, const void *, const void *);
WORD ItemIcon_SelectIconResID_QIE(DWORD, const void *, const void *, const void *);

// ---- buttons --------------------------------------------------------------------------------

enum : DWORD {
  UI_BTN_NONE = 0,
  UI_BTN_OK = 1,
  UI_BTN_CANCEL = 2,
  UI_BTN_DEFAULT = 3,
  UI_BTN_DIALOG = 4,
  UI_BTN_SHEET = 5,
  UI_BTN_HELP = 6,
  UI_BTN_OPEN = 8,
  UI_BTN_SAVE = 9,
  UI_BTN_SHELL = 10,
};
struct UiButtonParam {
  DWORD type;
  const void *record;
  DWORD unused[2];
};
struct UiSubDlgRecord {
  const Dialog *dialogs;
  DWORD check;
  WORD checkId;
  DWORD zero;
};
struct UiSubSheetRecord {
  const Dialog *dialogs;
  WORD pages;
  DWORD startTemplate;  // UI_NONE: the first page
  DWORD flag, settingId;
  DWORD titleId;        // UI_NONE
  WORD titleSettingId;  // 0 none
  DWORD zero;
};
struct UiShellRecord {
  DWORD stringId;  // UI_NONE: the model's printer information string 29
};

// A file dialog's check of the chosen path: non-zero accepts it.
typedef int (*UI_FILECHECK)(LPWSTR *path, MsgInfo *ctx, LPCWSTR full, WORD fileOffset, WORD extOffset);
enum : BYTE {
  UI_FILE_FOLDERCHARS = 0x01,
  UI_FILE_NAMECHARS = 0x02,
  UI_FILE_FOLDERLEN = 0x04,
  UI_FILE_NAMELEN = 0x08,
  UI_FILE_PATHLEN = 0x10,
  UI_FILE_NOEXT = 0x20,
};
struct UiFileDlgRecord {
  DWORD filterId;        // UI_NONE: no filter
  DWORD patternId;
  DWORD filterIndex;
  DWORD maxName, maxFolder, maxPath;  // bytes of the device code page
  DWORD longMsgId;       // UI_NONE: none
  DWORD refuseMsgId;     // 0: none
  WORD nameSettingId;    // the initial file name, 0 none
  DWORD folderStringId;  // UI_NONE: the model's default data folderDataId
  WORD folderDataId;
  DWORD titleId;         // UI_NONE
  DWORD flags;           // UI_FILE_DEFAULTFLAGS for the default flags
  DWORD defExtId;        // UI_NONE
  UI_FILECHECK check;
  WORD folderOut, nameOut, pathOut;  // 0 none
  BYTE checks;
  const UiCharRule *folderRule, *nameRule;
};
inline constexpr DWORD UI_FILE_DEFAULTFLAGS = static_cast<DWORD>(-1);

// 1 a file was taken, 2 the user cancelled, -1 failure.
// The device web-page button: the button kind, then the device's page.
int uiEWSBtn(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param);
int uiButtonOpenFileDialog(HWND dialog, MsgInfo *ctx, const UiIdTbl *row, const UiButtonParam *param);
// The shell "open" of the record's target; 1 opened, 0 not.
int uiButtonShellOpen(MsgInfo *ctx, const UiShellRecord *record);

int uiButtonOK(HWND dialog, MsgInfo *ctx);
int uiButtonCancel(HWND dialog, MsgInfo *ctx);
int uiButtonDefault(MsgInfo *ctx, const UiIdTbl *row);
int uiButtonMakeScreen(HWND dialog, MsgInfo *ctx, const UiIdTbl *row, const UiButtonParam *param);
// Expands one %SYSTEM%, %ICM% or %DRIVER% macro; *result a new block (free()).
int uiButtonParseDirString(LPCWSTR text, LPWSTR *result);

// ---- helpers shared by the kinds and the pages ---------------------------------------------

int uiCheckFuncConst(HWND dialog, const UiIdTbl *row, WORD *action);
int uiUpdateDisplayByConstAction(HWND window, WORD action);
int uiUpdateDisplayByConstActionForEdit(HWND dialog, DWORD controlId, WORD action);
// The constraint display of a row's current setting evaluated afresh
// (constraint-only rows and buttons).
int uiCtDmyConstCheck(MsgInfo *ctx, const UiIdTbl *row);
int uiAddChangedId(MsgInfo *ctx, const WORD *ids, DWORD count);
// Resource-ID lists end with UI_PICEND.
inline constexpr DWORD UI_PICEND = static_cast<DWORD>(-1);
int uiCreatePicList(MsgInfo *ctx, const DWORD *bitmapIds, const DWORD *iconIds);
int uiDestroyPicList(MsgInfo *ctx, const DWORD *bitmapIds, const DWORD *iconIds);
HICON uiGetCommonIcon(MsgInfo *ctx, DWORD iconId);
int uiShowWindow(MsgInfo *ctx, HWND dialog, const UiIdTbl *row, const UiShowByValue *record);
int uiMmInchUpdateUnitTxt(HWND dialog, WORD unit, const DWORD *ids);
int uiMmInchUnitTxtCtr(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiMmInchUnitRadioCtr(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiMMInchLimitTxtCtr(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiMakeMMInchLimitTxt(HWND dialog, DWORD controlId, WORD id, LONG minimum, LONG maximum, WORD unit, LPWSTR text,
                         int cch);
// Tool tips of a page: a window of class "tooltips_class32" owned by the
// parent, and its tools.
HWND uiTltp_InitToolTip(HWND parent, DWORD maxWidth);
int uiTltp_AddTool(HWND tips, UINT flags, HWND owner, UINT_PTR id, LPWSTR text);
int uiTltp_UpdateText(HWND tips, UINT flags, HWND owner, UINT_PTR id, LPWSTR text);
int uiTltp_NewToolRect(HWND tips, HWND owner, UINT_PTR id, const RECT *rect);
int uiStaticTextReMakeResIdTbl(const UiStaticTextParam *param, DWORD stringId, UiStaticTextParam **copy);
int uiSelectinfoReMake(HWND dialog, DWORD number, WORD id);
// A new value of the row's current setting through the value path; posts
// the redisplay when it was stored. The path's answer.
int uiKindSetValue(MsgInfo *ctx, const UiIdTbl *row, ULONG_PTR value);
// Draws an icon at its own size.
void uiKindDrawIcon(HDC hdc, int x, int y, HICON icon);
// The row's own control, or none.
HWND uiKindControl(MsgInfo *ctx, const UiIdTbl *row);
// The notification code of a WM_NOTIFY, 0 for other messages.
UINT uiKindNotifyCode(UINT msg, LPARAM lParam);
// A redisplay, or the page's activation: when a row shows its setting anew.
bool uiKindShows(UINT msg, LPARAM lParam);
// Whether the model offers the row's setting: one it lacks cannot take a
// user's change (the value path has no choices for it), so its control is
// greyed, as a list without choices is, instead of dropping what the user
// did. The sheet's own pseudo-settings (0x9000 on) have no model record.
bool uiKindOffered(MsgInfo *ctx, const UiIdTbl *row);
// The row's message through the framework's common kind function; 0 without one.
int uiKindRunCommon(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param);
// Whether a redisplay changed id: by the 0-ended ID list it carries in
// lParam, else by the framework's list of changed IDs.
bool uiKindChanged(MsgInfo *ctx, LPARAM lParam, WORD id);
