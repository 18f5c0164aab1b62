// The page framework of the property sheets: the records of the window,
// control-row and tab tables, the message context every row handler gets,
// the per-window setting data and run-time tables, and the services that
// the control kinds and the pages share.
//
// Every page and dialog is a framework window with a number (0 to 49) and a
// kind (1 root tab, 3 page of a sub-sheet, 4 child dialog). Its dialog
// procedure names only these; the framework looks the message up, runs the
// kind's default handler and delivers it to one row or to all rows.
#pragma once

#include "core/cddd.h"
#include "core/selitem.h"
#include "ui/const/cnst.h"
#include "ui/uidata.h"
#include <string>

#include "win/prsht.h"
#include "win/windows.h"

struct _ConstData;

// ---- window kinds, private messages, special numbers -----------------------------

enum : WORD { UI_WND_ROOTTAB = 1, UI_WND_CHILDTAB = 3, UI_WND_CHILDDLG = 4 };
enum : UINT {
  UIM_UPDATEDISPLAY = 2524,
  UIM_CHECKINPUT = 2526,
  UIM_RESTOREDATA = 2527,
  UIM_DISPLAYCONSTMSG = 2528,
  UIM_GETDLGNO = 2529,
};
inline constexpr DWORD UI_NONE = static_cast<DWORD>(-3);    // no control, no string
inline constexpr DWORD UI_NODLG = static_cast<DWORD>(-4);   // not a framework window
inline constexpr LONG UI_DSP_NONE = -6;                     // no item shown yet
inline constexpr int UI_WND_SLOTS = 50;
inline constexpr WPARAM UI_REDISPLAY_AFTER_REFUSAL = static_cast<WPARAM>(-201);

// Value-change answers.
enum : int { UI_SET_STORED = 1, UI_SET_REFUSED = 2, UI_SET_UNCHANGED = 3, UI_SET_FAILED = -1 };

// Administrator flags of a row.
enum : WORD { UI_ADMIN_KEEPENABLED = 0x0001, UI_ADMIN_NODEFAULT = 0x0002, UI_ADMIN_LABELBYCONTROL = 0x0004 };

// ---- tables -------------------------------------------------------------------------

struct MsgInfo;
struct UiIdTbl;

// A kind function or a row's special handler.
typedef int (*UI_ROWFUNC)(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                          const void *param);

typedef struct DspInfo {
  WORD id;         // setting ID
  WORD evalClass;  // bit 0 at activation, bit 1 after a change
} DspInfo;

struct UiIdTbl {
  DWORD controlId;  // UI_NONE: the window itself
  DWORD itemCount;
  const DspInfo *items;
  DWORD kind;
  UI_ROWFUNC handler;
  const void *param;
  DWORD labelId;    // UI_NONE
  DWORD nameId;     // UI_NONE
  const WORD *admin;
};

typedef struct UiHelp {
  DWORD controlId;  // 0 ends the table
  DWORD helpId;
} UiHelp;

typedef struct uiControlInfo {
  const UiIdTbl *rows;
  DWORD rowCount;
  DWORD helpContext;
  const UiHelp *help;
  const DWORD *dimOut;  // ends with UI_NONE
  DWORD stale;          // shared by every sheet of the process
} uiControlInfo;

struct uiWndInfo;
typedef struct uiTabSheet {
  DWORD templateId;
  DLGPROC dlgProc;
  DWORD number;
  DWORD titleId;         // UI_NONE
  DWORD titleSettingId;  // low word; 0 none
  const uiWndInfo *const *subDlg;
  DWORD subDlgCount;
  DWORD reserved;
} uiTabSheet;

struct uiWndInfo {
  DWORD number;
  uiControlInfo *control;
  const uiTabSheet *tab;
};

typedef struct Dialog {
  DWORD templateId;  // 0 ends a list
  DLGPROC dlgProc;
  DWORD number;      // UI_NODLG when the procedure names it
  DWORD titleId;
  DWORD titleSettingId;
} Dialog;

typedef struct uiControlFuncRow {
  DWORD kind;
  UI_ROWFUNC fn;  // null ends the table
} uiControlFuncRow;

// A malloc copy of a string, or none.
LPWSTR uiComDupString(LPCWSTR s);

// ---- chain list --------------------------------------------------------------------

struct ChainNode {
  DWORD key;
  DWORD key2;
  ChainNode *next;  // older
  void *data;
};
struct ChainList {
  DWORD count;
  ChainNode *head;  // newest
};
inline constexpr DWORD UI_ANYKEY = 0xFFFF;

ChainList *uiComChainListCreate(void);
int uiComChainListAdd(ChainList *l, DWORD key, DWORD key2, void *data);
void *uiComChainListSearch(const ChainList *l, DWORD key, DWORD key2);
void *uiComChainListSearchForChainList(const ChainList *l, DWORD key, DWORD key2, ChainNode **before);
int uiComChainListDelete(ChainList *l, DWORD key, DWORD key2);
void uiComChainListDestroy(ChainList **l);
ChainNode *uiComChainListSeqSearchStart(const ChainList *l, void **data);
ChainNode *uiComChainListSeqSearchNext(ChainNode *node, void **data);
void *uiComChainListGetDataByIndex(const ChainList *l, DWORD index);
int uiComChainListDeleteByIndex(ChainList *l, DWORD index);
int uiComChainListAddByIndex(ChainList *l, DWORD index, DWORD key, DWORD key2, void *data);

// ---- sheet-wide framework data (hangs off UiData::fw) -------------------------------

typedef struct UiConstQueue {
  LPWSTR text[2];
} UiConstQueue;

struct UiFwData {
  DWORD applied;
  DWORD fontCount;
  LOGFONTW *fonts;           // the sheet font list (the Stamp page)
  DWORD changeGuard;
  LPWSTR portName;
  DWORD caps[2];
  WORD dspUnit, defUnit;     // 0 millimetres, 1 inches
  DWORD skipEmptyCheck;
  WCHAR helpFile[MAX_PATH];
  DWORD endCopy;
  DWORD constShown;
  DWORD dspDlgNo;
  void *trayToolTip;
  WORD ownerNameBefore;
  WORD childTitleId;
  LPWSTR *tabTitles;         // zero-ended
  HWND toolTipRoot, toolTipChild;
  WCHAR zoomTip[128];
  void *layoutToolTip;
  void *faxAdrList;
  struct LParamTbl *rootTbl; // the root tabs' table over the host's root data
};

// The framework data of a sheet, made when first asked for; none only
// without a UiData or memory.
UiFwData *uiData_Fw(UiData *ui);

// ---- per-window setting data ---------------------------------------------------------

struct LParamTbl {
  UiData *ui;
  SettingData *current;
  SettingData *opening;
  SettingData *applied;  // none until an Apply, unless the opener gave one
  HWND owner;
  ChainList *keep[3];
  ChainList *dspState;
  ChainList *constInfo;
  UiLParam *root;        // the root tabs' table borrows the host's copies
};

SettingData *uiSetDat_AllocSettingData(void);
void uiSetDat_FreeSettingData(SettingData *d);
int uiSetDat_MemcpySettingData(SettingData *dst, const SettingData *src);
int uiSetDat_IsExistSettingData(const SettingData *d);
LParamTbl *uiLParamMakeLParamTbl(HWND owner, UiData *ui, const SettingData *current, const SettingData *applied);
void uiLParamDeleteLParamTbl(LParamTbl **tbl);
// The root tabs' table over the host's root data, made once per sheet.
LParamTbl *uiLParamRootTbl(UiLParam *root);
int uiLParamCancelSettingData(LParamTbl *tbl, DWORD useOpening);
int uiLParamRenewalSettingData(LParamTbl *tbl);
LParamTbl *uiTabGetUiLParamTblPtr(HWND window);
int uiGetDdmPrtDataByHDlg(HWND window, BYTE **devmode, BYTE **printerData);
int uiGetCancelDdmPrtDataByHDlg(HWND window, BYTE **devmode, BYTE **printerData);
UiData *uiGetUiData(HWND window);

// ---- UI document ---------------------------------------------------------------------

struct UiDoc {
  uiControlInfo **slots;  // UI_WND_SLOTS
  ChainList *selInfo;
};

int uiData_CreateDrvUiDoc(UiData *ui, const uiWndInfo *const *wnd, DWORD count);
void uiData_DestroyDrvUiDoc(UiData *ui);
uiControlInfo **uiGetControlInfo(UiData *ui);
ChainList *uiData_GetTabSelInfo(UiData *ui);
PFINFO uiGetCFileInfoByHDlg(HWND window);
LPCWSTR uiGetHelpFileName(UiData *ui);
int uiData_SetHelpFileName(UiData *ui, LPCWSTR name);
DWORD uiGetEndCopy(UiData *ui);
void uiSetEndCopy(UiData *ui, DWORD v);
DWORD uiData_GetDspDlgNo(UiData *ui);
int uiData_RegistPortName(UiData *ui);
void uiData_ReleasePortName(UiData *ui);
void *uiData_GetTrayToolTip(UiData *ui);
void uiData_SetTrayToolTip(UiData *ui, void *t);
void uiSetUserSelWorkArea(UiData *ui, void *w);
void *uiGetUserSelWorkAreabyHDlg(HWND window);
void *uiGetUserSelWorkAreabyUiData(UiData *ui);
int uiData_InitDefaultUnit(UiData *ui);
WORD uiData_GetDefaultUnit(UiData *ui);
void uiData_InitDspUnit(UiData *ui);
WORD uiData_GetDspUnit(UiData *ui);
void uiData_SetDspUnit(UiData *ui, WORD unit);
WORD uiData_GetOwnerNameBeforeSelection(UiData *ui);
void uiData_SetOwnerNameBeforeSelection(UiData *ui, WORD v);
WORD uiData_GetChildDlgTitleDdmId(UiData *ui);
void uiData_SetChildDlgTitleDdmId(UiData *ui, WORD id);
int uiData_InitRootTabTitle(UiData *ui, DWORD tabs);
void uiData_FreeRootTabTitle(UiData *ui);
void uiData_SetSkipNULLCheck(UiData *ui, DWORD v);
HWND uiData_GetToolTip(UiData *ui, WORD windowKind);
void uiData_SetToolTip(UiData *ui, WORD windowKind, HWND tips);
LPCWSTR uiData_GetZoomToolTipString(UiData *ui);
int uiData_SetZoomToolTipString(UiData *ui, LPCWSTR text);
void *uiData_GetLayoutToolTip(UiData *ui);
void uiData_SetLayoutToolTip(UiData *ui, void *t);
void uiData_FreeFaxAdrListInfo(UiData *ui);
int uiData_InitDDDCapabilities(UiData *ui);
int uiData_GetDDDCapabilities(UiData *ui, DWORD caps[2]);

// ---- tables of a sheet ---------------------------------------------------------------

const uiWndInfo **uiTabDef_AllocWndInfoTbl(int sheetKind, UiData *ui, DWORD *count, DWORD extra);
int uiTabDef_MakeWndInfoTbl(int sheetKind, UiData *ui, const uiWndInfo **out, DWORD extra);
const uiWndInfo **uiSetWndInfoTbl(const uiWndInfo *const *tabs, DWORD n, DWORD *count);
const uiWndInfo *local_uiSwapTab(const uiWndInfo *w, UiData *ui);
const uiTabSheet **uiMakeTabSheetInfo(const uiWndInfo *const *wnd, DWORD count, DWORD *n);
uiControlInfo **uiTabCopyIdTblInfo(const uiWndInfo *const *wnd, DWORD count);
uiControlInfo *uiCreateControlInfo(DWORD number, const uiWndInfo *const *wnd, DWORD count);
void uiTabFreeCopyIdTblInfo(uiControlInfo ***slots);

uiControlInfo *uiGetControlInfoByDlgNo(HWND window, DWORD number);
int uiGetControlTblPtrAndNum(HWND window, DWORD number, const UiIdTbl **rows, DWORD *count);
const UiIdTbl *uiGetControlTbl(HWND window, DWORD number);
LONG uiGetControlInfoNum(HWND window, DWORD number);
int uiGetControlResId(const UiIdTbl *row, DWORD *id);
LONG uiGetControlDspInfoNum(const UiIdTbl *row);
const void *uiGetControllParam(const UiIdTbl *row);
int uiGetCtlType(const UiIdTbl *row, DWORD *kind);
const DspInfo *uiGetDspInfoByTblPos(const UiIdTbl *row, LONG index);
const UiIdTbl *uiGetControlTblByAppointTblPos(const UiIdTbl *rows, LONG index);
const UiIdTbl *uiSameIdTbl(HWND window, DWORD number, DWORD controlId);
const UiIdTbl *uiGetSameControlTbl(MsgInfo *ctx, HWND window, const UiIdTbl *row);
int uiSerchDispInfoNum(const UiIdTbl *row, WORD id, LONG *index);
const Dialog *uiGetDialogBoxByIndex(const Dialog *list, LONG index);
LONG uiGetDlgID(const Dialog *d);
DLGPROC uiGetDlgProc(const Dialog *d);
UI_ROWFUNC uiSearchControlFunc(DWORD kind);

// ---- message context and dispatch ------------------------------------------------------

struct MsgInfo {
  UINT message;
  LONG ctrRet;
  HWND window;
  HWND owner;
  DWORD mayChange;
  DWORD number;
  DWORD updateFlag;
  WORD *changed;     // zero-ended, owned (malloc)
  UI_ROWFUNC kindFn;
  const UiIdTbl *updateRow;
  LONG buttonKind;
  PFINFO model;
  BYTE *devmode;
  BYTE *printerData;
  WORD windowKind;
  LParamTbl *tbl;
};

struct UiHandlerCtx {
  MsgInfo *ctx;
  const UiIdTbl *rows;
  DWORD count;
  WORD windowKind;
};
typedef INT_PTR (*UI_MSGFUNC)(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc);
inline constexpr int UI_MSG_SLOTS = 25;

int uiMsg_GetMsgFncTemplete(UINT msg, WPARAM wParam, LPARAM lParam, WORD windowKind, UI_MSGFUNC *handler,
                            int *slot);
int uiMsg_ReplaceMsgFnc(UI_MSGFUNC fn, int slotNumber, UI_MSGFUNC *handler, int foundSlot);
INT_PTR uiMsg_CallMsgFnc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, WORD windowKind,
                         UI_MSGFUNC handler);
// The framework's own handler of a message for a window kind, or none.
UI_MSGFUNC uiMsg_BaseHandler(UINT msg, WPARAM wParam, LPARAM lParam, WORD windowKind);
// The procedure of a child dialog that replaces its initialisation (slot 1)
// and command (slot 0) handlers.
INT_PTR uiMsg_ChildDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UI_MSGFUNC init,
                           UI_MSGFUNC command);
// The whole dialog procedure of a window that replaces nothing.
INT_PTR uiMsg_DefDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, WORD windowKind);
MsgInfo *uiInitMsgInfo(HWND window, DWORD number, WORD windowKind);
void uiFreeMsgInfo(MsgInfo *ctx);

void uiMsgInf_SetCtrRet(MsgInfo *c, LONG v);
LONG uiMsgInf_GetCtrRet(const MsgInfo *c);
UINT uiMsgInf_GetMessage(const MsgInfo *c);
void uiMsgInf_SetMessage(MsgInfo *c, UINT m);
WORD uiMsgInf_GetWindKind(const MsgInfo *c);
HWND uiGetDlgHWnd(const MsgInfo *c);
HWND uiGetDlgHWndParent(const MsgInfo *c);
DWORD uiGetDlgNo(const MsgInfo *c);
WORD *uiGetChangedID(const MsgInfo *c);
void uiSetChangedID(MsgInfo *c, WORD *ids);
UI_ROWFUNC uiGetCommonFuncPtr(const MsgInfo *c);
const UiIdTbl *uiGetUpDateIdTblPtr(const MsgInfo *c);
LONG uiGetDialogButtonKind(const MsgInfo *c);
void uiSetDialogButtonKind(MsgInfo *c, LONG k);
PFINFO uiGetFileInfo(const MsgInfo *c);
BYTE *uiGetDevmodeData(const MsgInfo *c);
BYTE *uiGetPrinterData(const MsgInfo *c);
int uiGetDdmPrtData(const MsgInfo *c, BYTE **devmode, BYTE **printerData);
DWORD uiGetEnable(const MsgInfo *c);
DWORD uiGetUpDateFlag(const MsgInfo *c);
void uiSetUpDateFlag(MsgInfo *c, DWORD v);
HMODULE uiGetDlgHInst(HWND window);
int uiSearchChangedId(const MsgInfo *c, WORD id);
void uiSetUpDateMsgInfo(MsgInfo *c, DWORD flag, WORD *ids, const UiIdTbl *row);
int uiGetSettingData(const MsgInfo *c, SettingData **data);

// The sheet's property pages; free() the result. The caller completes and
// creates each page.
PROPSHEETPAGEW *ui_PropSheetInit(const uiWndInfo *const *wnd, UiData *ui, DWORD count, DWORD *pages);

int uiInitDialog(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LParamTbl *tbl, DWORD number, MsgInfo *ctx,
                 const UiIdTbl **rows, DWORD *count, WORD windowKind);
int uiSetActive(MsgInfo *ctx, HWND window, WPARAM wParam, LPARAM lParam, const UiIdTbl *rows, DWORD count);
int uiKillActive(MsgInfo *ctx, HWND window, WPARAM wParam, LPARAM lParam, const UiIdTbl *rows, DWORD count);
int uiApply(MsgInfo *ctx, HWND window, UINT msg, WPARAM wParam, PSHNOTIFY *n, const UiIdTbl *rows, DWORD count,
            WORD windowKind);
int uiReset(MsgInfo *ctx, HWND window, UINT msg, WPARAM wParam, PSHNOTIFY *n, const UiIdTbl *rows, DWORD count,
            WORD windowKind);
int uiHelp(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number);
int uiAllControl(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *rows, DWORD count,
                 int deflt);
int uiParentApply(HWND window, UiData *ui, BYTE *devmode, BYTE *printerData);
int uiApplyMsgSend(UiData *ui);

// ---- run-time tables and the value path -------------------------------------------------

// One item's slot of a row's display state.
struct UiDmData {
  LONG listPos;  // position among the setting's items, -1 none
  WORD id;
  WORD type;
  DWORD size;
  ULONG_PTR value;
};
struct UiDspState {
  DWORD controlId;
  LONG shown;    // UI_DSP_NONE
  DWORD count;
  UiDmData *slots;
};
struct UiSelInfo {
  WORD id;
  SELECT_ITEM_INFO *info;
  DWORD refs;
};
struct UiConstInfo {
  WORD id;
  DWORD itemCount;
  struct _ConstData *own;
  struct _ConstData **items;
};

int uiTabMakeAllDataTbl(HWND window, MsgInfo *ctx, LParamTbl *tbl, const UiIdTbl *rows, DWORD count);
void uiTabFreeAllDataTbl(MsgInfo *ctx, const UiIdTbl *rows, DWORD count);
int uiTabCtlDspDataStateMakeTbl(HWND window, const UiIdTbl *row, ChainList *list);
UiDspState *uiTabGetCtlDspDataState(HWND window, const UiIdTbl *row);
void uiTabFreeCtlDspDataStateByAppointResId(HWND window, const UiIdTbl *row);
LONG uiTabGetDspPos(HWND window, const UiIdTbl *row);
int uiTabSetDspPos(HWND window, const UiIdTbl *row, LONG index);
LONG uiTabGetDspSelItemPosByAppointTblPos(HWND window, const UiIdTbl *row, LONG index);
LONG uiTabGetDspSelItemPosByShowPos(HWND window, const UiIdTbl *row);
const DspInfo *uiTab_GetNowDspInfo(HWND window, const UiIdTbl *row);
WORD uiTab_GetNowFuncID(HWND window, const UiIdTbl *row);
UiDmData *uiGetPosDmData(MsgInfo *ctx, const UiIdTbl *row, LONG index);
UiDmData *uiGetNowDmData(HWND window, const UiIdTbl *row);
int uiGetDmDataValue(const UiDmData *d, WORD *id, WORD *type, DWORD *size, ULONG_PTR **value);
WORD uiGetDmDdmId(const UiDmData *d);
WORD uiGetDmDataType(const UiDmData *d);
ULONG_PTR uiGetDmDevData(const UiDmData *d);

int uiTabSelInfoMakeTbl(HWND window, HMODULE resources, PFINFO model, WORD id, DWORD, DWORD, UiSelInfo **out);
int uiTabFreeSelInfoByAppointDdmId(HWND window, WORD id);
SELECT_ITEM_INFO *uiTabGetSelInfoTblPtr(MsgInfo *ctx, WORD id);
UiSelInfo *uiTabGetUiSelInfoTblPtr(HWND window, WORD id);
SELECT_ITEM_INFO *uiGetPosSelInfo(HWND window, const UiIdTbl *row, LONG index);
SELECT_ITEM_INFO *uiGetNowSelInfo(HWND window, const UiIdTbl *row);
LPCWSTR uiGetPosFuncName(HWND window, const UiIdTbl *row, LONG index);
LONG uiSelectSearchSelPos(const SELECT_ITEM_INFO *info, const ULONG_PTR *value, WORD type);

int uiTabConstInfoMake(HWND window, WORD id, DWORD items);
void uiTabFreeConstInfo(UiConstInfo *ci);
int uiTabFreeConstInfoByAppointDdmId(HWND window, WORD id);
UiConstInfo *uiTabGetConstInfoByAppointDdmId(HWND window, WORD id);
struct _ConstData *uiTabGetFuncConstTblForConstInfo(UiConstInfo *ci);
struct _ConstData *uiTabGetSelItemConstTbl(UiConstInfo *ci, LONG index);
struct _ConstData *uiTabGetFuncConstTbl(HWND window, WORD id);
struct _ConstData *uiTabGetItemConstTbl(HWND window, WORD id, LONG index);
int uiTabGetFuncConstAction(HWND window, WORD id, WORD *action, struct _ConstData **record);
int uiTabSetFuncConstAction(HWND window, WORD id, WORD action);
int uiTabGetItemConstAction(HWND window, WORD id, LONG index, WORD *action, struct _ConstData **record);
int uiTabSetConstInfoByAppointDdmId(HWND window, WORD id, LONG index, WORD action);
int uiGetNowFuncConst(HWND window, const UiIdTbl *row, WORD *action, struct _ConstData **record);
int uiTab_GetCnstRelationID(HWND window, const UiIdTbl *row, const WORD **list, DWORD *count);

int uiTabAddCtlKeepDataX(int cls, HWND window, DWORD key, DWORD key2, void *data);
void *uiTabGetCtlKeepDataX(int cls, HWND window, DWORD key, DWORD key2);
int uiTabDelCtlKeepDataX(int cls, HWND window, DWORD key, DWORD key2);
void **uiTabSearchCtlKeepDataHandlePtr(int cls, HWND window, DWORD key, DWORD key2);
int uiTabSearchCtlKeepData(int cls, HWND window, DWORD key, DWORD key2);

int uiDoc_GetNowSelectItemByDdmID(MsgInfo *ctx, WORD id, SELECT_ITEM_DATA **item);
int uiDoc_GetNowSelectItemNameByDdmID(MsgInfo *ctx, WORD id, LPCWSTR *name);
int uiTabChangedDspInfoTblPosByOtherCtlId(HWND window, const UiIdTbl *rows, const UiIdTbl *row, DWORD number,
                                          DWORD controlId);

int uiSetRightData(MsgInfo *ctx, const UiDmData *record, const ULONG_PTR *newValue, WORD **changed);
int uiUpdateDisplay(MsgInfo *ctx, WORD *changed);
int uiGetAllDmIdData(MsgInfo *ctx, const UiIdTbl *rows, DWORD count);
int uiGetDmIdData(MsgInfo *ctx, const UiIdTbl *row);
int uiTabDmDataRenewalData(MsgInfo *ctx, UiDmData *record, BYTE *devmode, BYTE *printerData);
int uiTabDspTblPosChange(MsgInfo *ctx, const UiIdTbl *rows, DWORD count);
int uiGetAllConstraintsUpdate(MsgInfo *ctx, const UiIdTbl *rows, DWORD count, WORD cls, const WORD *changed);
int uiConstraintsUpdate(MsgInfo *ctx, const UiIdTbl *row, LONG index, WORD cls, const WORD *changed);

int uiSetDefaultCurrentDialog(MsgInfo *ctx, BYTE *devmode, BYTE *printerData, DWORD *count, WORD **changed);
int uiGetMaxNumOfDefaultDdmId(MsgInfo *ctx, DWORD *count);
int uiSetDefaultDdmIdValue(MsgInfo *ctx, BYTE *devmode, BYTE *printerData, WORD *list, DWORD *count);
int local_SetDefaultDataWithDefaultChange(HWND window, PFINFO model, BYTE *devmode, WORD id, BYTE *printerData);

// ---- common helpers ---------------------------------------------------------------------

int uiComAllConstCheckCreate(HMODULE resources, HANDLE printer, PFINFO model, BYTE *devmode, BYTE *printerData,
                             DWORD checkMode, DWORD checks, BOOL userPaper, int messageId, const DWORD unit[2],
                             UiConstQueue **queue);
LPCWSTR uiComAllConstCheckStrGet(const UiConstQueue *q, DWORD index, DWORD *status);
void uiComAllConstCheckDestroy(UiConstQueue **q);

// *text: a new block (free()) of at most maxChars characters.
int uiMakeMsg(void *, LPWSTR *text, int maxChars, UINT stringId, const char *types, ...);
int uiMsgWindow(HWND owner, DWORD captionId, LPCWSTR caption, UINT type, DWORD textId, LPCWSTR text);

// Character-class tables: ANSI byte lists ending in four zero bytes.
typedef struct UiCharClass {
  const BYTE *range1;  // one-byte ranges, or none: not checked
  const BYTE *range2;  // two-byte ranges
  const BYTE *excl1;
  const BYTE *excl2;
} UiCharClass;
// The table of a zero-ended list of string IDs; a new block (free()), or none.
BYTE *uiComMakeCharTable(HMODULE resources, const DWORD *ids);
// Parses one string of hexadecimal bytes into out (at most cap bytes); -1 on a bad text.
int uiComParseHexList(const char *text, BYTE *out, int cap);
int uiIsStr(LPCWSTR text, const BYTE *range1, const BYTE *range2, const BYTE *excl1, const BYTE *excl2, WORD flags,
            int maxDecimals);
int uiComNotFileChar(LPWSTR text, LPCWSTR chars);
int uiCom_CutString(int maxBytes, LPWSTR text);
int uiCom_GetStringLength(LPCWSTR text);
int uiCom_StrCat_toMax(LPWSTR text, LPCWSTR add, int maxChars);
int uiCom_CutOutString(LPWSTR out, int *length, LPCWSTR text, WCHAR open, WCHAR close);
int uiCom_CutParenthesis(LPWSTR text);
LPCWSTR uiCom_GetFileNamePointer(LPCWSTR path);
int uiComWideCharToMultiByte_forDeviceUI(LPCWSTR text, char *out, int bytes);
int uiComMultiByteToWideChar(const char *text, LPWSTR out, int chars);

int uiNumtoStr(LPWSTR *out, int decimals, BOOL isSigned, WORD type, ULONG_PTR value);
int uiCom_FloatNumtoStr(LPWSTR out, int cch, int decimals, BOOL isSigned, WORD flags, LONG value);
int uiComAtoDW(const char *text, LONG *value);
LONG uiMMToInchByDdmId(LONG value, WORD id);
LONG uiInchToMMByDdmId(LONG value);
int uiGetMmInchDotPos(WORD id, WORD unit, int *decimals);
int uiCom_MakeMmInchRangeString(HMODULE resources, LONG minimum, LONG maximum, int decimals, WORD unit, LPWSTR out,
                                int cch);
int uiGetMinMax(MsgInfo *ctx, const UiIdTbl *row, LONG *minimum, LONG *maximum);
int uiCom_SetRectValue(RECT *r, int side, const LONG v[4]);
int uiCom_GetRectValue(const RECT *r, int side, LONG v[4]);

int uiComExistDir(LPCWSTR path);
int uiCom_CreateDirectory(LPCWSTR path);
int uiCom_IsAdmin(void);
int uiCom_CheckCapability(UiData *ui, DWORD code);
int uiCom_CheckCapabilityWords(const DWORD caps[2], DWORD code);
int uiCom_CheckPrinterSupportColor(PFINFO model);
int uiCom_IsUiGray(BYTE *devmode, PFINFO model);
int uiCom_IsFaxDriver(UiData *ui);
int uiCom_GetDmWordValue(MsgInfo *ctx, WORD id, WORD *value);
int uiCom_GetCoverInsertDlgKind(UiData *ui, DWORD *kind);
// Chooses the icon of a row's control from its shown setting: 0 and the icon ID, or not 0 for none.
typedef int (*UI_ICONSELECT)(MsgInfo *ctx, WORD id, DWORD controlId, DWORD *iconId);
int uiCom_DrawIconByUiSetting(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                              UI_ICONSELECT selector);

// ---- labels and permission dimming ---------------------------------------------------------

int uiFuncNameSet(MsgInfo *ctx, const UiIdTbl *rows, DWORD count, int mode);
void local_UpdateDisplyByConstAction(HWND label, const UiIdTbl *row, DWORD mayChange, WORD action);
INT_PTR local_SetActive_NoPermissionDimout(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                                           UiHandlerCtx *hc);
// Titles of labels and range texts: the name with its short-cut letter
// marked, the extra text and the ending; cch bounds the out buffer.
int uiDspCom_MakeTitle(HMODULE module, LPWSTR out, int cch, LPCWSTR name, DWORD shortcutId, DWORD endingId,
                       LPCWSTR extra);
int uiDspCom_MakeDDDTitle(HWND window, LPWSTR out, int cch, WORD id, DWORD shortcutId, DWORD endingId,
                          LPCWSTR extra);
int uiDspCom_MakeResTitle(HMODULE module, LPWSTR out, int cch, DWORD nameId, DWORD shortcutId, DWORD endingId,
                           LPCWSTR extra);
int local_InsertShortCutKey(std::u16string *out, LPCWSTR name, LPCWSTR shortcut, LPCWSTR marker);

// ---- paper area, zoom, print quality, fonts ------------------------------------------------

int uiCom_GetPaperSizeUnit(UiData *ui, DWORD unit[2]);
// The constraint engine's view of a sheet window: the owner of its boxes,
// the resource file, the sheet's size units and the host's message box.
CNST_UI uiCom_EngineUi(HWND window, UiData *ui);
CNST_UI uiCom_EngineUi(MsgInfo *ctx);
int uiCom_GetImageableArea(PFINFO model, BYTE *devmode, BYTE *printerData, WORD paper, WORD type, WORD *width,
                           WORD *height);
int uiCom_GetUserDefPaperSize(BYTE *devmode, BYTE *printerData, WORD paper, WORD *width, WORD *height, WORD type);
int uiCom_GetZoomScale(MsgInfo *ctx, LONG *percent);
int local_CalcZoomScale(PFINFO model, BYTE *devmode, BYTE *printerData, WORD paper, WORD outPaper, WORD type,
                        LONG *percent);
int uiZoomCondition(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param);
int uiCom_SetPrtQltyByDpthAndRsltn(MsgInfo *ctx, WORD changedId);
int uiCom_SetPrintQualityXY(BYTE *devmode, BYTE *printerData, WORD resolution);
// Fonts the stamp and header settings choose from: the screen's TrueType
// families and the model's device fonts.
struct UiFontNode {
  UiFontNode *next;
  LPWSTR name;
  LOGFONTW *logFont;
};
struct UiStampFontInfo {
  WORD ttCount;
  UiFontNode *tt;       // in enumeration order
  WORD devCount;
  WCHAR (*dev)[33];     // 32 characters used
};
// The screen's font families: proc(LOGFONTW, font type, context) per family.
typedef int (*UI_FONTENUMPROC)(const LOGFONTW *lf, DWORD fontType, void *context);
typedef int (*UI_SCREENFONTENUM)(UI_FONTENUMPROC proc, void *context);
// The host's own: the families of a screen DC, once each; 1 unless no DC.
int uiCom_EnumScreenFonts(UI_FONTENUMPROC proc, void *context);
// The host's enumeration by default (the host has none yet); tests give theirs (null restores).
void uiCom_SetScreenFontEnumerator(UI_SCREENFONTENUM e);
int uiCom_EnumFontInfoProc(const LOGFONTW *lf, DWORD fontType, void *context);
UiStampFontInfo *uiCom_GetStampFontInfo(PFINFO model);
void uiCom_FreeStampFontInfo(UiStampFontInfo *info);

const LOGFONTW *uiGetLogFontList(UiData *ui, LPCWSTR face, int *status);
const LOGFONTW *uiCom_GetLogFont(HWND window, UiData *ui, WORD id, int *kind, BYTE *charSet, BYTE *pitch);

// ---- tool tips --------------------------------------------------------------------------

int uiCreateToolTip(HWND page);
int uiAddtooltoToolTip(HWND page);
int uiSettooltoToolTip(MsgInfo *ctx, HWND page);
void uiFreeToolTip(UiData *ui);
void uiBitmapLayoutTTDelete(UiData *ui);

// ---- kinds (the control-kind files give the real ones) --------------------------------------

int uiComboBox(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiListBox(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiRadio(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiCheckBox(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiScroll(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiSpin(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStaticText(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiHelpText(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiSlider(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiIcon(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiCtDmy(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);

// Item height of the list kinds for a control (the list kinds give theirs).
int uiListItemHeight(HWND window, DWORD controlId);
