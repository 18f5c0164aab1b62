// The favourites' Add (window 35) and Edit (window 36) dialogs of the Paper
// page: their rows and handlers.
#pragma once

#include "ui/fw/uifw.h"

inline constexpr DWORD UI_ROWS_UAD = 3, UI_ROWS_UED = 10;
extern const UiIdTbl UiIdTblUad[UI_ROWS_UAD];
extern const UiIdTbl UiIdTblUed[UI_ROWS_UED];

int uiUadNameEditComb(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUadCommentEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUadOKButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedAllList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedUpButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedDownButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedDeleteButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedNameEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedCommentEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedReadFileButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedWriteFileButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedOKButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUedCancelButton(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
// The Read button's check of the chosen file: non-zero accepts it.
int uiDspUed_CheckFile(LPWSTR *path, MsgInfo *ctx, LPCWSTR full, WORD fileOffset, WORD extOffset);
// Creates the favourites folder that the model's default data 0x9016 names.
int local_CreateFavoriteDir(MsgInfo *ctx);
// A favourite's line: the icon of the favourites setting's item iconItem
// (its position, or with byValue the item of that value; -1 none), then
// the line's text.
int uiFav_DrawLine(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row, BOOL combo, LONG iconItem,
                   BOOL byValue);
