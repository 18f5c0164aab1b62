// The diagnostic trace of the user-mode deliverables, switched by "Log" of
// section "DEFAULT" in "orvu.cfg" beside the driver: "0x" and one to eight
// hexadecimal digits, bit 0 on, bit 1 entry and exit lines, bit 31 to the
// debugger instead of the file. Lines go to a file under the host root's
// C:\DEBUG_LOG\WINNT, one line feed each, in the ANSI code page.
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS

enum : DWORD {
  LOGOUT_ON = 0x00000001,
  LOGOUT_DDI = 0x00000002,
  LOGOUT_DEBUGGER = 0x80000000,
};

// Lines of more characters are dropped.
enum : int { LOGOUT_MAX_LINE = 513 };

// Holds the trace file open (counted) while the trace is on and goes to a
// file; otherwise does nothing and succeeds. FALSE when it cannot be opened.
BOOL Logout_OpenFile(void);
BOOL Logout_CloseFile(void);
// "IN <<" and the name, when bits 0 and 1 are set.
BOOL Logout_InDDIFunctionTraceLog(LPCWSTR name);
// "OUT>>" and the formatted result followed by an empty line, when bits 0
// and 1 are set. Formats follow wvsprintfW: %d %i %u %x %X %c %s (UTF-16)
// %S (ANSI), with flags '-' '0' '#', width, precision and the l and h
// sizes; 'l' is 32 bits as on Windows, "I64" 64 bits.
BOOL Logout_OutDDIFunctionTraceLog(LPCWSTR format, ...);
// A free line when bit 0 is set.
BOOL Logout_OutputString(LPCWSTR format, ...);
// Reads the switch file again; 1.
int Logout_SetLogoutStatus(void);

// The switch in force (read on first use).
DWORD Logout_GetLogoutStatus(void);
// 1 and the value of a switch text, 0 for a text that switches the trace off.
int Logout_CheckStrHex(LPCWSTR text, DWORD *value);
// The trace file of this deliverable: the folder (created when missing) and
// the name appended to it, as "\name.txt". The spool side names its own;
// the default is the user interface's. Closes a file held open.
void Logout_SetTraceFile(LPCWSTR folder, LPCWSTR name);

WIN_END_DECLS
