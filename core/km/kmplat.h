// The data core's kernel-mode platform layer: what the core and the
// renderer get from the graphics engine in place of the Win32 services of
// the user-mode build. Nothing here writes printer data, the registry or
// files.
#pragma once

#include <stddef.h>

#include "core/cddd.h"
#include "core/prndata.h"
#include "ddm_types.h"
#include "win/winddi.h"
#include "win/windef.h"

// ---- memory ------------------------------------------------------------------
// The device heap: engine blocks tagged "Rpsh", each with a link in front
// to the block made before it, so the whole heap goes at once. Blocks are
// not zero-filled.
struct KmHeap;
KmHeap *HEAPCREATE(void);
void *HEAPALLOC(KmHeap *heap, size_t size, DWORD flags);
void HEAPFREE(KmHeap *heap, void *block);  // an unknown block is ignored
void HEAPDESTROY(KmHeap *heap);

// General engine memory, tagged "Rpsm", always zero-filled.
void *NTKernel_MAlloc(size_t size);
void NTKernel_MFree(void *block);
// A new zero-filled block with the first min(old, new) bytes; the old one
// is freed. On failure none comes back and the old block stays.
void *MEMREALLOC(void *block, size_t oldSize, size_t newSize);

// ---- files -------------------------------------------------------------------
// Maps a file through the engine: the module (free with EngFreeModule) and
// its view. FALSE leaves nothing loaded.
BOOL km_MapFile(LPCWSTR path, HANDLE *module, void **view, DWORD *size);
// Opens the model file the engine names for the device, and its linked
// file, into the two records
// (zeroed by the caller). FALSE on any failure, with nothing left open.
BOOL km_OpenModel(HDEV hdev, DDDFILE *main, DDDFILE *linked);

// ---- resources -----------------------------------------------------------------
// The string ID of a string-table block (type 6) of a module loaded with
// EngLoadModule: at most cch - 1 units and a terminator; the units copied,
// 0 when the block or string is missing.
int km_LoadString(HANDLE module, UINT id, LPWSTR buffer, int cch);
// First use records the driver's path and directory and reads the external
// resource file's name (string 32767 of the driver); every call adds a use.
void km_resource_startToUse(LPCWSTR driverPath);
void km_resource_unload(void);
HANDLE km_driver_get_hInstance(void);
HANDLE km_resource_get_hInstance(void);
BOOL km_GetDriverDirectory(LPWSTR buffer, DWORD bytes);
LPCWSTR km_ResourceFilePath(void);  // empty when none is known
LONG km_resource_UseCount(void);

// ---- printer data (read only) ---------------------------------------------------
// The engine's printer-data call in the shape the data core takes.
DWORD km_GetPrinterDataCall(HANDLE printer, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
// "PrinterData" of the printer, upgraded when its version is not the
// current one, else the model's defaults; FALSE when even those fail.
BOOL km_GetPrinterData(HANDLE printer, BYTE *block, PFINFO model);
// The printer's substitution table, else the model's; none when both fail.
void *km_CurrentTrueTypeSubstTable(HANDLE printer, PFINFO model);
void km_FreeTrueTypeSubstTable(void *table);

// ---- settings -------------------------------------------------------------------
// One setting over a DEVMODE and printer-data block pair; -1 when it
// cannot be read.
LONG km_GetSetting(void *devmode, void *printerData, DdmID id);
BOOL km_SetSetting(void *devmode, void *printerData, DdmID id, LONG value);

// ---- forms ------------------------------------------------------------------------
// The printer's forms (EngEnumForms level 1) as a new block: 1 done, 3 no
// forms, 10 out of memory or a refused size query.
int km_EnumForms(HANDLE printer, FORM_INFO_1W **forms, DWORD *count);

// ---- code pages ---------------------------------------------------------------
UINT MyGetACP(void);
BOOL IsDBCSCodePage(UINT codePage);
BOOL MyIsDBCSLeadByteEx(UINT codePage, BYTE b);
enum : DWORD { KM_TCI_SRCCHARSET = 1, KM_TCI_SRCCODEPAGE = 2 };
// out[0] character set, out[1] code page.
BOOL MyTranslateCharsetInfo(DWORD value, DWORD out[2], DWORD kind);
// Copies at most count - 1 units and zeroes the rest of the destination.
void CopyStringW(LPWSTR dst, LPCWSTR src, size_t count);

// ---- letter flag (driver-wide) -----------------------------------------------------
// 2 when the model lacks the letter capability or no flag was stored.
int km_GetLetterFlag(BOOL modelHasLetter);
void km_PutLetterFlag(int value);  // 1 or 2; others ignored
void km_ResetLetterFlag(void);      // tests

// ---- output ------------------------------------------------------------------------
HANDLE drvio_printer_open(HANDLE printer);
BOOL drvio_printer_close(HANDLE printer);
BOOL drvio_printer_write(HANDLE printer, const void *bytes, DWORD count, DWORD *written);

// ---- not built ---------------------------------------------------------------------
// A feature that is not there fails loudly: "stub: name" in the trace and
// the last error ERROR_CALL_NOT_IMPLEMENTED.
void km_Stub(const char *name);

// ---- trace ---------------------------------------------------------------------------
// The log switch from the text of the switch file: the value of the first
// "LOG=0x" when one to eight hexadecimal digits end the text, else 0.
DWORD km_ParseLogSwitch(const char *text, size_t length);
void km_ReadLogSwitch(void);
DWORD km_LogSwitch(void);
// Test hook: the switch value in force without reading the file.
void km_SetLogSwitch(DWORD value);
BOOL km_TraceIn(LPCWSTR name);
// Formats: %d %u %x %X %s (UTF-16) with '0', width and the l size (32 bits).
BOOL km_TraceOut(LPCWSTR format, ...);
BOOL km_TraceLine(LPCWSTR format, ...);
