// The host services the data core's shared modules take, one set per build:
// core/um/ gives them over the host's Win32 services, core/km/ over the
// graphics engine's alone. A module that needs more of the host than this
// lives in um/ and has its kernel-mode counterpart, when the renderer needs
// one, in km/.
#pragma once

#include <stddef.h>

#include "core/prndata.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

// Zero-filled blocks; in user mode GlobalAlloc ones, which the callers of
// the core free with GlobalFree.
void *corePlat_Alloc(size_t bytes);
void corePlat_Free(void *block);

void corePlat_SetLastError(DWORD error);
DWORD corePlat_GetLastError(void);

// ANSI text of the build's code page (CP_ACP or a given one) to UTF-16:
// with cch 0 the units needed; else the units written, 0 on failure.
int corePlat_AnsiToWide(UINT codePage, const char *text, int bytes, LPWSTR out, int cch);

// String id of a module's string table: at most cch - 1 units and a
// terminator; the units copied, 0 when it is missing.
int corePlat_LoadString(HMODULE module, UINT id, LPWSTR buffer, int cch);

// A module whose resources are read, loaded without running it; free it
// with corePlat_FreeModule.
HMODULE corePlat_LoadResourceModule(LPCWSTR path);
void corePlat_FreeModule(HMODULE module);

// A whole file mapped read-only: the mapping's handle for corePlat_UnmapFile,
// its view and its size. FALSE leaves nothing mapped.
BOOL corePlat_MapFile(LPCWSTR path, HANDLE *mapping, const void **view, DWORD *size);
void corePlat_UnmapFile(HANDLE mapping, const void *view);

// The settings DLL's entry point of that name, none when no DLL is bound
// (always in kernel mode, where the renderer binds the linked access).
void *corePlat_SettingsEntry(const char *name);

// The printer-data calls a null PRNDATA_GET or PRNDATA_SET stands for: the
// spooler's in user mode; in kernel mode the engine's read, and a write
// that is refused, as nothing there stores printer data.
PRNDATA_GET corePlat_PrinterDataGet(void);
PRNDATA_SET corePlat_PrinterDataSet(void);

WIN_END_DECLS
