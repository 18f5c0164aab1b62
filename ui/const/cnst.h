// The user interface's constraint engine: the constraint state of one
// setting, its evaluation against the model file's constraint records and
// the built-in rules, the paper and tray size checks, the messages, the
// whole-DEVMODE pass, the imageable-area checks and the change path.
//
// Everything works on a settings environment {model-file handle, internal
// VRDDEVMODE (5368 bytes), printer-data block} and reaches settings only by
// their IDs. Results are 16-bit codes: 0 success, 1 bad argument or failed
// read, 2 out of memory, then the codes named at each function. Lists the
// engine hands out are zero-terminated WORD arrays from GlobalAlloc that the
// caller frees with GlobalFree. Texts handed out come from GlobalAlloc too.
#pragma once

#include "core/cddd.h"
#include "ddm_types.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

// ---- records ------------------------------------------------------------------

typedef struct _CNST_ENV {
  PFINFO model;
  void *devmode;      // internal VRDDEVMODE
  void *printerData;  // printer-data block
} CNST_ENV;

// The setting under evaluation. value null: the current setting. For value
// type 6 value points at the string pointer.
typedef struct _CNST_ITEM {
  WORD id;
  WORD type;
  const void *value;
} CNST_ITEM;

// A list of setting IDs (or record numbers): the first entries inline, then a
// heap block that grows by five. Never holds an ID twice. ids is null while
// the entries are inline; use cnstList_Data.
enum : WORD { CNST_LIST_INLINE_MAX = 20 };
typedef struct _CNST_LIST {
  WORD count;
  WORD inlineCap;
  WORD *ids;
  WORD inl[CNST_LIST_INLINE_MAX];
} CNST_LIST;

// The constraint state of one setting or list item.
typedef struct _ConstData {
  WORD action;     // the winning action of the records that hit
  WORD sizeFlags;  // what the size checks of the hit records reported
  CNST_LIST hit7;  // numbers of the kind-7 records that hit (inline 8)
  CNST_LIST hit8;  // numbers of the kind-8 records that hit (inline 8)
  CNST_LIST rel;   // setting IDs this state depends on (inline 20)
} ConstData;

// Actions.
enum : WORD {
  CNST_ACT_NONE = 0,
  CNST_ACT_GREY = 1,
  CNST_ACT_ERROR = 2,
  CNST_ACT_WARNING = 3,
  CNST_ACT_SILENT = 4,
  CNST_ACT_MARGIN = 5,
  CNST_ACT_HIDE = 6,
  CNST_ACT_NOTOPEN = 7,
  CNST_ACT_BTNWARNING = 8,
  CNST_ACT_CHANGECONFIRM = 9,
  CNST_ACT_MIX10 = 10,
  CNST_ACT_MIX11 = 11,
  CNST_ACT_MIX12 = 12,
  CNST_ACT_MIX13 = 13,
  CNST_ACT_READONLY = 14,
  CNST_ACT_GREYSHOWN = 15,
};

// Bits of a constraint record's action word beside the action byte.
enum : WORD {
  CNST_AW_SKIP_MODE2 = 0x0100,
  CNST_AW_SKIP_MODE1 = 0x0200,
  CNST_AW_SIZE_MASK = 0x3C00,
  CNST_AW_MODE3_ONLY = 0x4000,
};

// Comparison results.
enum : WORD {
  CNST_CMP_TRUE = 9,
  CNST_CMP_FALSE = 10,
  CNST_CMP_NOTCOMPARABLE = 11,
  CNST_CMP_NULL = 6,
  CNST_CMP_TYPES = 7,
  CNST_CMP_BADTYPE = 8,
};

// Evaluation modes.
enum : WORD {
  CNST_MODE_DISPLAY = 0,
  CNST_MODE_DEFAULT = 1,
  CNST_MODE_DEVMODE = 2,
  CNST_MODE_DEFAULTVALUE = 3,
};

// A built-in solution entry and the pack the confirmations read.
typedef struct _CNST_SOLENTRY {
  WORD id;
  WORD type;
  WORD size;
  void *value;  // heap; for a string a heap cell holding a heap string pointer
} CNST_SOLENTRY;

typedef struct _CNST_SOLPACK {
  LPWSTR text1;  // appended to the conflict list, or none
  LPWSTR text2;  // appended to the change list, or none
  WORD count;
  CNST_SOLENTRY *entries;
} CNST_SOLPACK;

// The message boxes and the sheet facts they need. The windows live in the
// host layer's USER component; until a sheet hands its own box function,
// the engine's callers (and the tests) answer through this record.
enum : UINT {
  CNST_BOX_OK = 0x0000,
  CNST_BOX_OKCANCEL = 0x0001,
  CNST_BOX_ICONWARNING = 0x0030,
  CNST_BOX_ICONINFORMATION = 0x0040,
};
enum : int { CNST_ID_OK = 1, CNST_ID_CANCEL = 2 };

typedef struct _CNST_UI {
  HWND window;        // owner of the boxes
  HMODULE resources;  // the external resource file
  BOOL inch;          // sizes shown in inches
  BOOL tenths;        // inch sizes shown to tenths
  // The box's answer (CNST_ID_OK, CNST_ID_CANCEL, ...), 0 when it failed.
  int (*messageBox)(void *context, HWND owner, LPCWSTR text, LPCWSTR title, UINT style);
  void *context;
} CNST_UI;

// ---- lists and states -----------------------------------------------------------

void cnstList_Init(CNST_LIST *list, WORD inlineCap);
const WORD *cnstList_Data(const CNST_LIST *list);
BOOL cnstList_Has(const CNST_LIST *list, WORD id);
void cnstList_Clear(CNST_LIST *list);  // frees the heap block, keeps the capacity
// 0 added or present, 1 null list, 2 out of memory (the list keeps what it held).
WORD cnstUtil_AddWordArray(CNST_LIST *list, WORD id);
WORD cnstUtil_MergeWordArray(CNST_LIST *list, const WORD *ids, WORD number);
// A zero-terminated GlobalAlloc copy, or null when empty or out of memory.
WORD *cnstList_ToHeap(const CNST_LIST *list);
// 0 copied, 2 out of memory (the destination is left empty).
WORD cnstList_Copy(CNST_LIST *dst, const CNST_LIST *src);

ConstData *const_AllocConstData(void);
int const_FreeConstData(ConstData *state);
WORD cnstUtil_ClearConstInfo(ConstData *state);
WORD cnstUtil_CopyConstInfo(ConstData *dst, const ConstData *src);
void cnstUtil_UpdateAction(WORD *stored, WORD action);
int cnstUtil_ActionPriority(WORD action);

// ---- comparisons and values -----------------------------------------------------

// Pointers at the values' bytes; for type 6 at the first character.
WORD cnstUtil_CompareDevmodeValue(BYTE op, WORD type1, const void *first, WORD type2, const void *second);
WORD cnstUtil_CompareSignedValue(BYTE op, LONG first, LONG second);
WORD cnstUtil_CompareUnSignedValue(BYTE op, DWORD first, DWORD second);
// 0 written, 1 failure.
WORD cnstUtil_SetDevmodeValue(const CNST_ENV *env, const CNST_ITEM *value);
// 9 equal, 10 different, 1 the current value cannot be read.
WORD cnstUtil_IsDevmodeUpdated(const CNST_ENV *env, const CNST_ITEM *item);
// The item's proposed value when wanted is the item's own setting and it has
// one, else the current value, into a cell (strings: their address).
int local_GetCurrentValue(const CNST_ENV *env, const CNST_ITEM *item, WORD wanted, ULONG_PTR *cell, WORD *type);

// ---- evaluation -------------------------------------------------------------------

// restrict: zero-terminated IDs that just changed, or null. outList: a new
// zero-terminated list of the settings concerned, or null.
WORD const_UpdateConstDataX(WORD mode, HANDLE printer, PFINFO model, void *devmode, void *printerData,
                            const WORD *restrict_, WORD id, WORD type, const void *value, ConstData *state,
                            WORD **outList, WORD selection);
// check 1: record hits in the state; check 0: apply the hit records'
// solutions and add the written IDs to outList. kind 0: kind 7, 1: kind 8.
WORD cnstUtil_CheckConstAcceptX(WORD mode, BOOL check, WORD kind, HANDLE printer, const CNST_ENV *env,
                                const CNST_ITEM *item, ConstData *state, const void *option, CNST_LIST *outList);
// 1 hit, 0 none, 2 failure.
WORD cnstUtil_CheckConstAccept(WORD mode, WORD kind, HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item,
                               const void *option, const void *record, CNST_LIST *outList, WORD *sizeFlags);
// 1 holds, 0 does not, 2 failure.
WORD cnstUtil_CheckConstAcceptCondition(const CNST_ENV *env, const CNST_ITEM *item, const void *condition,
                                        const void *option, WORD *sizeFlags);
// 3 no solutions, 4 all written, 1 failure.
WORD cnstUtil_ApplySolution(const CNST_ENV *env, const void *record, CNST_LIST *outList);
// Whether a mode passes over a record with this action word.
BOOL cnstUtil_ModeSkips(WORD mode, WORD actionWord);

// ---- paper and tray size checks --------------------------------------------------

enum : WORD {
  CNST_PAPER_SAME = 267,  // output paper: as the paper size
  CNST_PAPER_USER = 262,  // the user-defined paper in a tray's paper list
};
int cnstUtil_getUserPaperSize(const CNST_ENV *env, WORD paper, WORD *width, WORD *length);
int cnstUtil_GetPaperSize(const CNST_ENV *env, WORD paper, WORD *width, WORD *length);
// 0 with the range, 7 the tray takes no user-defined size, 1 failure.
WORD cnstUtil_getTrayAcceptableSize(const CNST_ENV *env, WORD kind, WORD tray, DDD_POINT *lower, DDD_POINT *upper);
WORD cnstUtil_GetRealImageableArea(const CNST_ENV *env, WORD paper, DWORD *width, DWORD *length);
WORD local_Check_PaperTraySize(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record,
                               WORD *sizeFlags);
WORD local_Check_UserDefRange(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record);
WORD local_Check_PaperDuplexSize(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record,
                                 WORD sizeType);
WORD cnstUtil_TraySizeCheck(const CNST_ENV *env, const CNST_ITEM *item, BYTE op, WORD *sizeFlags);
WORD cnstUtil_SizeCheck(const CNST_ENV *env, const CNST_ITEM *item, WORD sizeNumber, WORD *sizeFlags);
WORD local_AddRelationID_Tray_Paper(WORD actionWord, CNST_LIST *list);

// ---- built-in rules ------------------------------------------------------------------

WORD const_HardUpdateConstData(HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item, ConstData *state,
                               CNST_LIST *outList);
WORD const_HardCheckConstraints(HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item, ConstData *state,
                                WORD *messageKind);
WORD const_MakeHardSolution(HMODULE resources, HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item,
                            CNST_SOLPACK *pack, ConstData *state);
WORD const_SetSolution_StampNone(HMODULE resources, void *devmode, void *printerData, CNST_SOLPACK *pack);
void local_FreeSolutionDataPack(CNST_SOLPACK *pack);
// 0 fits or no poster, 13 a tile does not reach the paper, 14 the tiles
// exceed it; with 13 and 14 *ids gets a zero-terminated list (GlobalFree).
WORD cnst_HardCheckPOSTERCheck(const CNST_ENV *env, const CNST_ITEM *item, WORD **ids);
// 9 go on, 3 stop, 1 failure.
WORD cnst_HardCheckPOSTER(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item);

// ---- messages ---------------------------------------------------------------------------

enum : int { CNST_MSG_LIMIT = 1024, CNST_NAME_CHARS = 128 };
// 1 and *text (GlobalFree), 0 and none. types: one 's' per argument.
int CnsMkMsg_MakeMsg(HMODULE resources, LPWSTR *text, int limit, UINT stringId, const char *types, ...);
int CnsMkMsg_MakeFunctionItemName(BOOL paperFlag, const CNST_UI *ui, const CNST_ENV *env, LPWSTR dest, WORD id,
                                  const void *value);
int cnstUtil_ValueToString(BOOL integerOnly, LPWSTR dest, WORD divisor, WORD type, const void *value);
// The dispatch of a state's action: 9 apply, 3 refuse, 10 refuse without
// effect, 1 failure.
WORD constDDD_ActionConfirmMsg(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item,
                               const CNST_SOLPACK *pack, const ConstData *state);
// The change confirmation after an action-9 value was applied: 4, or 1.
WORD cnstDDD_MsgConstraintsCHANGE_CONFIRM(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item,
                                          const ConstData *state);
// kind 16 to 19; 0 OK, 1 otherwise.
int cnstMsg_POSTERMessage(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, WORD kind,
                          const WORD *ids);
int cnsMkMsg_MakePOSTERMessage(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, WORD kind,
                               const WORD *ids, LPWSTR *text);
// The enumeration of IDs with their current values (count 0: up to the 0)
// set into string stringId, or with -3 the enumeration itself: 1 made, -1
// nothing to list, 0 failure.
int cnsMkMsg_ConfirmUpdatedDEVMODE(const CNST_UI *ui, const CNST_ENV *env, const WORD *ids, WORD count,
                                   int stringId, LPWSTR *text);
// 0 accepted or nothing to show, 8 cancelled, 1 failure.
WORD const_ShowChengeDevmodeConfirm(const CNST_UI *ui, const CNST_ENV *env, const WORD *ids, WORD count);
int cnstMsg_ConfirmRangeOver(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, LPCWSTR name,
                             LONG lower, LONG upper, WORD type, WORD divisor, BOOL integerOnly);
int cnsMkMsg_MakeConfirm40(const CNST_UI *ui, const CNST_ENV *env, WORD id, LPWSTR *text);
// Shows a text in a box with title 265; the box's answer, 0 on failure.
int cnstMsg_Show(const CNST_UI *ui, LPCWSTR text, UINT style);

// ---- whole-DEVMODE pass ---------------------------------------------------------------

// 4 changed (*text handed out), 3 nothing changed, 1 failure, 2 out of memory.
WORD const_CheckAndSolveDEVMODE(BOOL formFlag, const CNST_UI *ui, HANDLE printer, PFINFO model, void *devmode,
                                void *printerData, int stringId, LPWSTR *text);
WORD cnstDev_CheckPaperSize(BOOL formFlag, HANDLE printer, const CNST_ENV *env, CNST_LIST *changed);
WORD cnstDev_ChangeFormIdToPaperId(HANDLE printer, const CNST_ENV *env);
WORD cnstDev_CheckDDD(HANDLE printer, const CNST_ENV *env, CNST_LIST *changed);
// 12 fits, 11 does not (*text handed out), 1 failure.
WORD const_CheckDEVMODE_POSTER(const CNST_UI *ui, HANDLE printer, PFINFO model, void *devmode, void *printerData,
                               LPWSTR *text);
// 1 nothing left, 2 a setting reported (*last, *outList), -1 failure.
int cdmAllDataConstUpdate(HMODULE resources, HANDLE printer, PFINFO model, void *devmode, void *printerData,
                          WORD **outList, HWND owner, void *skip, WORD *last);

// ---- imageable-area checks ---------------------------------------------------------------

// Margin rectangle sides: 0 left, 1 top, 2 right, 3 bottom.
// 1 fits, -1 does not, 0 failure. mode 0: a margin edit (rect given, side
// 0-3); otherwise a size edit (dimension 0 width, 1 length).
int local_Const_CheckImageableArea(HANDLE printer, const CNST_ENV *env, WORD paper, WORD side, const LONG *rect,
                                   const WORD *size, WORD mode);
int uiCnstIA_UICheckImageableArea(HANDLE printer, const CNST_ENV *env, const LONG rect[4], WORD paper, WORD side,
                                  LONG value, WORD mode);
int uiCnstIA_CheckUsrDfnPpr_ImageableArea(HANDLE printer, void *devmode, void *printerData, PFINFO model,
                                          WORD failed[20]);
int uiCnstIA_SetUsrDfnPprMrgn_Default(HANDLE printer, const CNST_ENV *env, const WORD failed[20]);
int uiCnstIA_MkErrMsg_UsrDfnPprIA(HMODULE resources, const CNST_ENV *env, int stringId, const WORD failed[20],
                                  LPWSTR *text, BOOL append);

// ---- change path ------------------------------------------------------------------------

// The range facts a page knows of the edit that shows a setting.
typedef struct _CNST_RANGE {
  WCHAR name[CNST_NAME_CHARS];
  LONG lower;
  LONG upper;
  WORD type;
  BOOL integerOnly;
  WORD divisor;
  WORD rangeType;  // bit 0 scaled number, bit 1 mm/inch, bit 2 the fixed table
  DWORD unit;      // 1 inches
  LONG decimals;
} CNST_RANGE;

// 4 written (*outList), 3 nothing written, 10 nothing and the button must not
// act, 11 the built-in solution failed, 1 failure or a locked setting.
// range: the page's facts for range-checked settings, or null (fixed table).
WORD const_CheckCnst_CnfmMsg_SetDev(const CNST_UI *ui, HANDLE printer, PFINFO model, void *devmode,
                                    void *printerData, WORD id, WORD type, const void *value, WORD **outList,
                                    ConstData *state, const CNST_RANGE *range);
WORD local_GetConstCheckType(WORD id, BOOL hasValue);
WORD const_RangeCheckConstraints(HMODULE resources, const CNST_ENV *env, const CNST_ITEM *item, WORD *messageKind,
                                 CNST_RANGE *range);
WORD const_TransEdge(const CNST_ENV *env, const CNST_ITEM *item);

// ---- displayed values ---------------------------------------------------------

// The displayed form of a few settings (direction 2) and back (direction 1):
// tenths for 268, 269, 311 and 324, the place of a density's bit for 392 to
// 403. 1 for those settings; any other value is copied and answers 0. The
// pages' edits and the range message of the change path share it.
int uiCalcSetData(int direction, WORD id, DWORD, LONG value, LONG *out);

WIN_END_DECLS
