// The driver utility library: model facts and capability bits, the
// user-defined paper codes, the user name for jobs, locale paper defaults,
// units, code pages, file age and mapping, the system version and the
// spooler's forms beside the model's paper IDs.
#pragma once

#include "ddd.h"
#include "win/windef.h"
#include "win/winspool.h"

WIN_BEGIN_DECLS

// ---- model facts ----------------------------------------------------------

// 1 printer (printer-information key 23 is 0), 2 fax device (1), 0 otherwise.
int kvLib_WhatDevice(DDDFILE *main, DDDFILE *linked);
// 1 and caps[0] = key 26, caps[1] = item 0 of key 39 (format 0x1600 and
// later, else 0); 0 for a missing argument or an unreadable key 26.
int kvLib_GetDDDCapabilities(DDDFILE *main, DWORD caps[2]);
// A mask tested against caps[0], or 0xFFFF0000 + n: bit n of caps[0] for n
// below 32, bit n - 32 of caps[1] for 32 to 63; 64 and above test nothing.
int kvLib_CheckCapability(const DWORD caps[2], DWORD test);
int kvLib_CheckCapability_Indirect(DDDFILE *main, DWORD test);
int kvLib_IsSupportFuncWithVersion(DWORD version, DWORD required);
inline constexpr DWORD KVLIB_CAP_INDEX = 0xFFFF0000u;

// ---- public setting IDs (the settings access library's DmaIDs) ------------
// 1 and the pair's other ID, 0 when none converts. Data of version 0x5002
// kept 0x01C0-0x01C2 and 0x0501-0x0532 as they are.
int kvLib_ConvertDmaIDtoFuncID(WORD dmaId, WORD *funcId, WORD dataVersion);
int kvLib_ConvertFuncIDtoDmaID(WORD funcId, WORD *dmaId);

// ---- user-defined papers: codes 262-266 and 287-301 --------------------------

int kvLib_IsUsrDefPaper(WORD code);
WORD kvLib_GetUsrDefPapIndex(WORD code);  // 0-19, 0xFFFF
WORD kvLib_GetUsrDefPapID(WORD index);    // 262-266, 287-301, 0xFFFF
int kvLib_IsUsrDefPapSizeDdmId(WORD id);  // 0x1701-0x1728
// 1 and string 16 of the external resource file without its trailing
// digits, followed by index + 1; 0 without destination, for an index above
// 19 or when it does not fit cch characters.
int kvLib_GetUsrDefPap_DefaultName(WORD index, LPWSTR dest, DWORD cch);

// ---- user and text ----------------------------------------------------------------

// The logged-on user; for the system account (or when that fails) the
// owner of the job being printed when the caller passes one, then
// Winlogon's "DefaultUserName" (the last interactive user: a last resort
// only), then "UnknownUser". *cch is in and out in characters with the
// NUL; FALSE and ERROR_INSUFFICIENT_BUFFER with *cch the size needed.
BOOL kvLib_GetUserNameForJob(LPCWSTR jobOwner, LPWSTR buffer, LPDWORD cch);
BOOL kvLib_GetUserName(LPWSTR buffer, LPDWORD cch);
// The user named in the spool side's job header: the account name unless
// it fails or is "SYSTEM", then Winlogon's "DefaultUserName", else empty;
// at most 64 characters. *cch as for kvLib_GetUserName.
BOOL kvLib_GetJobHeaderUserName(LPWSTR buffer, LPDWORD cch);
int kvLib_atoi(LPCWSTR text);
SIZE_T kvLib_GetGlobalSize(HGLOBAL block);

// ---- locale paper defaults (the user's country; each kept for the process) ---

// 2 when enable is 0; else 1 (Letter) for countries 1, 2, 50-59, 500-599
// and 2 (A4) for others or an unreadable locale.
int driver_get_letter_flag(int enable);
BYTE kvlib_GetPaperSizeGroupDefault(void);  // 0 not in the table, 254 unreadable
BYTE kvlib_Get8K16KDefault(void);
// The row of a country: 1 and its group and 8K/16K default, 0 when absent.
int kvlib_LookupCountryPaperDefaults(DWORD country, BYTE *group, BYTE *k8k16);
// Forgets what was kept (tests change the locale).
void kvlib_ForgetLocaleDefaults(void);

// ---- units ------------------------------------------------------------------------------

LONG kvlib_MMToInch(LONG tenthsMM);   // to hundredths of an inch, rounded
LONG kvlib_InchToMM(LONG hundredths);  // to tenths of a millimetre, rounded
int kvlib_SeparatePaperSize(BOOL tenths, WORD value, WORD *whole, WORD *fraction);

// ---- code pages and strings ---------------------------------------------------------
// Code page 0 or one the system does not know means the ANSI code page.
// New texts are allocated with malloc; free them with free().

UINT GetValidCodePage(UINT codePage);
int CopyStr2WideChar(UINT codePage, LPWSTR dest, LPCSTR text, int capacity);
int copyWideCharStr2MultiByteStr(UINT codePage, LPCWSTR text, LPSTR dest, int size);
LPSTR allocAndCopyWC2MB(UINT codePage, LPCWSTR text);
LPWSTR allocAndCopyMB2WC(UINT codePage, LPCSTR text, int *chars);
LPWSTR tstrAllocAndCopy(DDDFILE *main, LPCSTR text);
int kvlib_WideCharToMultiByte(LPCWSTR text, LPSTR *out, int *bytes, UINT codePage);
int kvlib_MultiByteToWideChar(LPCSTR text, LPWSTR *out, int *chars, UINT codePage);
// The main file's folder (through its last '\') and the name; FALSE when
// it does not fit cch characters.
BOOL makeDDDFilePath(LPWSTR dest, DWORD cch, LPCWSTR mainPath, LPCWSTR name);

// ---- files and system -----------------------------------------------------------------

int kvlib_isFilePassage(LPCWSTR path, DWORD seconds);
// 1 and a read-only view of the whole file (release with UnmapViewOfFile);
// the file and mapping handles are closed before it returns.
int MAPFILE(LPCWSTR path, void **view, void **viewAgain, DWORD *size);
enum : DWORD {
  OSVER_OTHER = 0,
  OSVER_9X_OLD = 0x100,
  OSVER_95 = 0x101,
  OSVER_98 = 0x102,
  OSVER_NT3 = 0x200,
  OSVER_NT4 = 0x201,
  OSVER_NT5 = 0x202,
};
int osVer_GetOS(DWORD *code);
int osVer_IsAvaliableICM(void *reserved);

// ---- forms database ------------------------------------------------------------------------
// Form numbers count the spooler's forms (EnumFormsW level 1) from 1.
// Codes: 1 done, 2 no such form or paper, 3 the enumeration failed, 10 a
// missing argument or no memory.

int MyEnumForms(HANDLE printer, FORM_INFO_1W **forms, DWORD *needed, DWORD *count);
int GetDatabaseFormNameByID(HANDLE printer, DWORD form, LPWSTR *name);
LPWSTR GetFormNameByID(HANDLE printer, DWORD form);
int IsSystemBuiltinPaperID(HANDLE printer, DWORD form);
WORD DddID2FormID(WORD paperId);
WORD FormID2DddID(WORD form);
// Over the printer's open model file (the printer handle gives the forms).
int CheckPaperIDinModel(DDDFILE *main, DDDFILE *linked, DWORD form);
int form_GetPaperIDByFormIDInModel(HANDLE printer, DDDFILE *main, DDDFILE *linked, DWORD form, WORD *paperId);

WIN_END_DECLS
