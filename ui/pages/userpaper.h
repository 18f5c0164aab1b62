// The user-defined paper sizes dialog's working list of the 20 sizes, its
// value texts and the checks of a new width or length.
#pragma once

#include "ui/pages/pages3.h"

inline constexpr DWORD USP_COUNT = 20;

struct UserPaperEntry {
  LPWSTR formName;     // owned, 33 characters
  WORD paper;          // the model's variable-size paper, 0 none
  WORD width, length;  // tenths of a millimetre
  LPWSTR displayName;  // owned, 33 characters
  DWORD minWidth, minLength, maxWidth, maxLength;
  UserPaperEntry *next;
  WORD lastPos[2];     // width and length up-down positions
  DWORD messageShown;  // the focus change a message causes is not checked again
  WORD unit;           // first entry: 0 millimetres, 1 inches
  DWORD admin;         // first entry
};

// Builds the list from the model's variable-size papers, the printer's
// forms and the display names of the printer data; none on failure.
UserPaperEntry *uiInitDefineInfo(HANDLE printer, PFINFO model, BYTE *printerData, WORD unit, DWORD admin);
void uiFreeDefineInfo(UserPaperEntry **list);
UserPaperEntry *uiUspEntry(UserPaperEntry *list, DWORD index);

// 2100 tenths show as "210.0", 827 hundredths as "8.27".
int uiSetDefineValue(LONG value, LPWSTR out, int cch, WORD unit);
// Tenths of a millimetre or hundredths of an inch; -1 for a bad text.
LONG uiGetDefineValue(LPCWSTR text, WORD unit);
// The limits in the unit shown; tenthsOfInch: the model's sizes go in tenths of an inch.
int uiUspGetMinMax(const UserPaperEntry *e, WORD unit, BOOL tenthsOfInch, LONG *minW, LONG *maxW, LONG *minL,
                   LONG *maxL);

// The checks of a new width (dimension 0) or length (1) in the unit shown,
// without the imageable-area check: 1 acceptable, -1 not a number or out of
// limits, -3 a width over the length, -2 a length under the width.
int uiUspCheckSize(const UserPaperEntry *e, WORD unit, BOOL tenthsOfInch, int dimension, LONG value);
// Stores a checked value given in the unit shown, in tenths of a millimetre.
void uiUspStoreSize(UserPaperEntry *e, WORD unit, int dimension, LONG value);
// The up-down step's value after the limits; -1 when the step is refused.
LONG uiUspLimitStep(const UserPaperEntry *e, WORD unit, BOOL tenthsOfInch, int dimension, LONG stepped);

// One list line: form name, size text and display name joined by tabs.
int uiUspListLine(HMODULE module, const UserPaperEntry *e, WORD unit, BOOL tenthsOfInch, LPWSTR out, int cch);

// The dialog (window 24): its rows, served by special handlers over the
// working list that the sheet's UI root record keeps while it is open.
inline constexpr DWORD UI_ROWS_USRDFNPPR = 13;
extern const UiIdTbl UiIdTblUsrDfnPpr[UI_ROWS_USRDFNPPR];
// The list lines, the selection and the top line kept.
void uiSetDefineLB(HWND dialog, UserPaperEntry *list, LONG select);
int uiUspDfnPprList(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspDfnShrtEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspDfnLngEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspSpin(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspDfnRadio(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspNameCheck(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspDfnNameEdit(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspDEFAULT(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspOK(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiUspCANCEL(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
