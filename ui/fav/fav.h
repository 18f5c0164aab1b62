// Favourites of the document sheet: the export file that carries one
// favourite between printers of the same model, and the store steps of the
// Add and Edit dialogs (numbers, order list, the sheet's last settings).
//
// Export file (an INI file through the private-profile functions):
//   [Header]       Model Name, DRVVersion, DDMVersion, DDDVersion,
//                  FavoriteFileVersion (100), Lang, Sel Name
//   [Sel Comment]  string block: Size (device-code-page bytes + 1),
//                  String1..StringN (the lines), Num (N)
//   [<access ID>]  one per setting that differs from favourite 1:
//                  Data=<decimal>, or a string block for text settings
//   [Paper Margin] <paper number>=L<left>,R<right>,T<top>,B<bottom>
#pragma once

#include "core/cddd.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

enum : WORD {
  FAV_NAME_CHARS = 33,      // 32 and the NUL
  FAV_COMMENT_CHARS = 256,  // 255 and the NUL
  FAV_MODEL_COUNT_EXTRA = 23,
  FAV_FILE_VERSION = 100,
};

// What the export file is read and written against: the printer, its
// model file and the settings the dialog currently holds (the model name
// and the types and sizes of the settings come from these).
typedef struct _FavFileEnv {
  HANDLE printer;
  PFINFO model;
  BYTE *current;      // internal VRDDEVMODE of the dialog
  BYTE *printerData;  // printer-data block of the dialog
  WORD largest;       // largest number of favourites
} FavFileEnv;

// Writes favourite number's settings (devmode, the whole internal form) with
// the given name and comment to path. 1 when the whole file was written;
// on a failure the file keeps what was written.
int local_saveUserSelFile(const FavFileEnv *env, WORD number, const BYTE *devmode, LPCWSTR name, LPCWSTR comment,
                          LPCWSTR path);
// A string block (Size, String1..N, Num) into section; 0 on failure.
int local_saveUserSelFileString(LPCWSTR section, WORD type, LPCWSTR text, LPCWSTR path);
// "Data" of section as the value's text by its type; 0 on failure and for
// types without a text form (strings among them).
int local_saveUserSelFileValue(LPCWSTR section, WORD type, ULONG_PTR value, LPCWSTR path);

// The text of a string block, its lines joined by CR LF: a new block
// (free()), or none when the block is missing, empty or inconsistent.
LPWSTR local_CheckUserSelFileString(LPCWSTR section, LPCWSTR path);
// At most 63 characters of key read as a decimal number; 1 when it is one.
int local_CheckUserSelFileValue(LPCWSTR section, LPCWSTR key, LPCWSTR path, LONG *value);
// The value behind letter ('L', 'R', 'T', 'B') in a margin text, up to the
// next ','; 1 when it is a margin (0 to 65535 tenths of a millimetre).
int local_CheckFilePaperMarginValue(LPCWSTR text, WCHAR letter, LONG *value);

// Checks the file at path and stores it as favourite number (flag 1, not
// in the order list): the header must name the model of env->current, the
// settings are rebuilt on favourite 1. devmode (internal size) gets the
// result, name FAV_NAME_CHARS and comment FAV_COMMENT_CHARS characters.
// 1 accepted; 0 refused (what was stored before the failing step stays).
int local_CheckUserSelFile(const FavFileEnv *env, LPCWSTR path, WORD number, BYTE *devmode, LPWSTR name,
                           LPWSTR comment);

// The smallest number from 1 to largest that is not among used[0..count),
// 0 when all are taken.
WORD local_GetNoUseUserSelIndex(const WORD *used, DWORD count, WORD largest);

// ---- favourites of a sheet --------------------------------------------------------

struct ChainList;
struct _UiData;

// One favourite of the work area's list (display order).
typedef struct _UserSelInfo {
  WCHAR name[34];
  LPWSTR comment;  // malloc
  DWORD flag;      // 1 made by the user, 0 brought by the model
  DWORD number;
} UserSelInfo;

// The item of one line of the Edit dialog's list.
typedef struct _UedAllList {
  BYTE *devmode;   // an imported favourite's settings for the tree, or none
  WCHAR name[34];
  LPWSTR comment;  // malloc
  DWORD flag;
  DWORD number;
} UedAllList;

typedef struct _UserSelWorkArea {
  BYTE *treeDevmode;        // what the Edit dialog's tree shows
  struct ChainList *list;   // UserSelInfo, index 0 the first line
  WCHAR name[FAV_NAME_CHARS];
  WCHAR comment[FAV_COMMENT_CHARS];
  DWORD startPos;
  DWORD differs;
  WORD modelCount;
  WORD largest;
  DWORD comboState[3];
} UserSelWorkArea;

enum : int { FAV_ADD_DONE = 1, FAV_ADD_REFUSED = 0, FAV_ADD_FULL = 2, FAV_ADD_FAILED = -1 };

// The work area of a sheet with the list read from the user's store.
UserSelWorkArea *uiUedAllocUserSelWorkArea(HANDLE printer, PFINFO model, BYTE *current, BYTE *printerData);
void uiUedFreeUserSelWorkArea(UserSelWorkArea **work);
// The work area's list read again from the store (the Paper page may have
// made the base favourites since the sheet began); 0 when it cannot be read.
int uiUed_ReloadUserSelList(UserSelWorkArea *work, HANDLE printer, BYTE *current, BYTE *printerData);
UserSelInfo *uiUed_GetUserSel(const UserSelWorkArea *work, DWORD position);
// The smallest number from 1 to largest that the order list does not use
// before its first 0; 0 when none is free.
WORD local_UadUserSelCreateIndex(const WORD *order, WORD largest);
// 0 when a model favourite has the name (refused); 1 otherwise, after a
// user favourite of that name left the order list and the work area.
int local_CheckOverWriteUserSel(const FavFileEnv *env, UserSelWorkArea *work, WORD *order, LPCWSTR name);
// Stores devmode as a new favourite in front of the list: 1, 0 on failure.
// Setting 442 of devmode becomes 0.
int local_SetUserSel(const FavFileEnv *env, UserSelWorkArea *work, WORD *order, BYTE *devmode, LPCWSTR name,
                     LPCWSTR comment);
// The Add dialog's OK after its text checks: FAV_ADD_*.
int uiUad_AddFavorite(const FavFileEnv *env, UserSelWorkArea *work, BYTE *devmode, LPCWSTR name, LPCWSTR comment);
// The Edit dialog's OK over its lines in display order: names, comments
// and the order list stored, the work area rebuilt (comments move to it),
// and the position that setting 442 follows into *position.
int uiUed_Commit(const FavFileEnv *env, UserSelWorkArea *work, UedAllList *const *lines, DWORD count,
                 LONG *position);
void uiUed_FreeLine(UedAllList *line);
// At the end of the sheet: the applied settings become favourite 2.
int uiUedCloseUserSel(struct _UiData *ui, BYTE *devmode, BYTE *printerData, DWORD applied);

// The Write button's proposed file name: the favourite's name without
// \ / : , ; * ? " < > |, at most 32 characters (and cch - 1).
int uiUed_ProposedFileName(LPCWSTR name, LPWSTR out, DWORD cch);
// The Read button's check of a chosen file: stored under the smallest
// number no line uses, fitted to the printer by the whole-settings check
// (the corrections shown to owner and stored), and handed back as a new
// line to append (no DEVMODE); none when the file is refused.
UedAllList *uiUed_ReadFile(HWND owner, const FavFileEnv *env, UedAllList *const *lines, DWORD count, LPCWSTR path,
                           const DWORD unit[2]);

// The Edit dialog's controls for the selected line (selection -1: none).
void local_setStateUed(HWND dialog, BOOL userMade, LONG lines, LONG selection, WORD largest);
// Moves the selected line of the list up (-1) or down (+1); 0 when the
// target lies outside the list.
int local_uiListPositionChange(HWND dialog, int delta);

// The model file's version words packed into one number.
DWORD fav_PackVersion(WORD major, WORD minor, WORD build);

// ---- the Add dialog's text checks --------------------------------------------------
// Messages a refused text shows: the text rule (425) and a model favourite's name (4717).
inline constexpr UINT FAV_MSG_BAD_TEXT = 425, FAV_MSG_MODEL_NAME = 4717;
#ifdef __cplusplus
struct UiFavWork;
// The name box on leaving it: 0 accepted (empty passes), else the message.
UINT uiUad_CheckNameText(const struct UiFavWork *work, LPCWSTR text);
// OK's own name check: empty and spaces-only names are refused.
UINT uiUad_CheckOkName(LPCWSTR text);
// A comment: at most 255 bytes of the comment characters; empty passes.
UINT uiUad_CheckCommentText(LPCWSTR text);
#endif

WIN_END_DECLS
