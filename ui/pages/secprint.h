// The held-job dialogs' rules: which edit rule each field takes by the
// print type and the model's capabilities, and the checks of the box
// number, the box password and the delayed-print time.
#pragma once

#include "ui/fw/uifw.h"
#include "win/windows.h"

enum SecField : int { SEC_DOCNAME, SEC_USERID, SEC_PASSWORD, SEC_BOXNUMBER, SEC_BOXPASSWORD, SEC_TIME };

struct SecEditRule {
  WORD setting;        // the setting the row shows
  WORD flags;          // edit flags of the edit kind
  WORD maxText;        // largest text in characters
  DWORD single[3];     // single-byte character lists (string IDs), 0 ends
  DWORD dbcs;          // double-byte list, 0 none
  DWORD message;       // 0 none
  WORD checks;         // check occasions
};

inline constexpr DWORD SEC_CAP_DBCS = 0x2;
inline constexpr DWORD SEC_CAP_CIPHER = 0x40000000;

// 1 and the rule; 0 for an unknown field.
int uiSec_GetEditRule(int field, DWORD jobType, BOOL dbcsNames, BOOL enciphered, SecEditRule *out);
// 0 accepted (1 to 500, or empty), 1 refused with message 446, 2 refused without a message.
int local_StvBoxNumValidation(LPCWSTR text);
// 0 accepted (empty or of full length), 1 refused with message 737.
int local_StvBoxPasswordCheck(LPCWSTR text, BOOL enciphered);
// The up-down position after a step that wraps around the limits.
LONG local_DelayTimeWrap(LONG value, LONG position, LONG minimum, LONG maximum);
// "0%d" below 10.
int local_DelayTimePadding(LONG value, LPWSTR out, int cch);

// The dialogs' rows (windows 22, 42, 43, 44) and their handlers.
inline constexpr DWORD UI_ROWS_SECURITY = 4, UI_ROWS_SAMPLE = 3, UI_ROWS_DELAY = 6, UI_ROWS_STORVIK = 4;
extern const UiIdTbl UiIdTblSecurityPrint[UI_ROWS_SECURITY], UiIdTblSamplePrint[UI_ROWS_SAMPLE],
    UiIdTblDelayPrint[UI_ROWS_DELAY], UiIdTblStorvikPrint[UI_ROWS_STORVIK];
int uiSecDsp_UserNameEditBox(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspSec_PasswordEditBox(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDspSec_ChangeSecurityDocNameEditTbl(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStorvikBoxNumDsp_Proc(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiStorvikBoxPasswordDsp_Proc(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDlyDsp_TimeEditBox(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
int uiDlyDsp_TimeSpin(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *);
