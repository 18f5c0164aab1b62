// The external resource file of a deliverable and the driver directory,
// the positional message formatter and the small ANSI string loader.
#pragma once

#include <stdarg.h>

#include "win/windef.h"

WIN_BEGIN_DECLS

enum : UINT {
  RES_ID_SETTINGS_DLL = 32766,  // file name of the settings DLL
  RES_ID_RESOURCE_FILE = 32767,  // file name of the external resource file
};

// The first call (no users yet) records the deliverable's module and path:
// the module's own file name when it has one, else fullPath (a module of
// none, as tools and tests pass, takes fullPath). Every call adds a user.
void resource_startToUse(HMODULE module, LPCWSTR fullPath);
HMODULE resource_get_hInstance(void);
HMODULE resource_get_hInstance_forBitmap(void);
// Moves on whenever the strings resource_get_hInstance gives may differ
// (user mode; what is built from them is kept only while it stands).
ULONGLONG resource_Generation(void);
HMODULE driver_get_hInstance(void);
// Ends every user at once and unloads the resource file: 0 when none was
// loaded, else FreeLibrary's result; 1 and nothing done without users.
int resource_finishToUse(void);
void resource_unload(void);
// 1 and the driver directory (ending in '\'); 0 when bytes is below 520.
BOOL kvlib_GetDriverDirectory(LPWSTR buffer, DWORD bytes);
// The driver directory as recorded; empty before the first start.
LPCWSTR resource_DriverDirectory(void);

// Positional formatting. Escapes: %d %s (number, string), %D %S (consume
// the argument, print nothing), %Nd %Ns %ND %NS with N 1-9 naming the
// argument position, %% a percent sign. `types` states the arguments the
// caller passes, one letter each ('d' a 32-bit int, 's' a UTF-16 string),
// in the order the format consumes them; a format that consumes an argument
// beyond them or of another type is refused, as is one naming more than
// nine positions: the destination is then empty and the result -1.
// capacity counts characters including the NUL; 0 means unlimited. The
// result is the number of characters written.
int OrderedSprintf(LPWSTR dst, DWORD capacity, LPCWSTR format, const char *types, ...);
int OrderedVSprintf(LPWSTR dst, DWORD capacity, LPCWSTR format, const char *types, va_list args);

// Loads a string (at most 255 characters) as ANSI into the zero-filled
// destination; the converted byte count, 0 when the string does not exist.
int loadString(HMODULE module, UINT id, LPSTR dst, int bytes);

WIN_END_DECLS
