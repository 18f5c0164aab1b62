// Code pages: conversions between ANSI/multi-byte text and UTF-16.
// Implemented in win/kernel/codepage.cpp over iconv.
#pragma once

#include "windef.h"

// The three aliases are resolved at each call: CP_ACP and CP_THREAD_ACP give the current ANSI
// page, CP_OEMCP gives 437 when that page is 1252 or UTF-8 and otherwise the same page.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
// Invalid input then fails before the caller's buffer is touched; without the flag it decodes to a
// default character.
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400
// Accepted for UTF-8 only, where an unpaired surrogate then fails instead of becoming U+FFFD.
#define WC_ERR_INVALID_CHARS 0x00000080
#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_IDATE 0x00000021
#define LOCALE_IPAPERSIZE 0x0000100A
#define LOCALE_SISO3166CTRYNAME 0x0000005A

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  // Inclusive low/high pairs ended by zeros: 932 gives 81 9F E0 FC 00.
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

WIN_BEGIN_DECLS
WINBASEAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar);
// A length of -1 converts the terminating null too. A short buffer gets the whole characters that
// fit, yet the result is 0.
WINBASEAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar);
WINBASEAPI UINT WINAPI GetACP(void);
WINBASEAPI UINT WINAPI GetOEMCP(void);
WINBASEAPI BOOL WINAPI IsValidCodePage(UINT CodePage);
WINBASEAPI BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
WINBASEAPI BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
WINBASEAPI BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
WINBASEAPI LCID WINAPI GetUserDefaultLCID(void);
WINBASEAPI LCID WINAPI GetSystemDefaultLCID(void);
WINBASEAPI LANGID WINAPI GetUserDefaultLangID(void);
WINBASEAPI LANGID WINAPI GetSystemDefaultLangID(void);
// Numbers come back as decimal text and the count includes the null: "1252" needs 5.
WINBASEAPI int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);
WIN_END_DECLS
