// The shell's "open" of a document or web address.
#pragma once

#include "winuser.h"

WIN_BEGIN_DECLS

#ifndef SHELLAPI
#define SHELLAPI WINBASEAPI
#endif

// Above 32 on success, else an error code of its own (2 file not found,
// 31 no program for the target).
SHELLAPI HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                        LPCWSTR lpDirectory, INT nShowCmd);

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

WIN_END_DECLS
