// Functions the spool side's modules call across each other: control-record
// execution, job header and trailer, the job output and page store, the
// platform layer.
#pragma once

#include <win/windows.h>

#include "spool/spoolctx.h"

// ---- Control records ------------------------------------------------------

void ParseKVNTKMUMComm(StreamJobContext* ctx, XLOperatorGroup* group);
// Rounds a page size to one decimal, halves up (record 138).
FLOAT RoundPageSize(FLOAT w);

// ---- Job header and trailer -----------------------------------------------

BOOL OutputZJCL(StreamJobContext* ctx, BOOL head);
BOOL OutputHeader(StreamJobContext* ctx);
// The booklet sheet value for a count of stored pages.
int BookletValue(DWORD storedPages, BOOL coverFlag);
// Patches the booklet command over the placeholder at offset of text
// (length bytes). Returns FALSE when the command does not fit.
BOOL zjcl_overwriteZJCLCommandsBKTP(BOOL jobAttr, int booklet, DWORD offset, char* text, DWORD length);
// The trailer: universal exit, end-of-job command, delimiter. The byte count
// without the NUL, or -1 when it does not fit capacity.
int zjcl_getZJCLCommandsTail(BOOL jobAttr, char* buffer, DWORD capacity);

// ---- Job output -----------------------------------------------------------

int jobOutput_enable(StreamJobContext* ctx);
int jobOutput_disable(StreamJobContext* ctx);
int jobOutput_open(StreamJobContext* ctx, HANDLE printer, LPCWSTR docName);
int jobOutput_close(StreamJobContext* ctx, BOOL flush);
int jobOutput_isOpened(StreamJobContext* ctx);
// 1 while bytes may go out: output enabled, opened on a printer, allowed.
int jobOutput_isWritable(StreamJobContext* ctx);
int jobOutput_spool_write(StreamJobContext* ctx, const BYTE* bytes, DWORD count);
int jobOutput_pageStoring_init(StreamJobContext* ctx, WORD firstSlot, WORD block);
int jobOutput_pageStoring_start(StreamJobContext* ctx, WORD slot, DWORD colorMode, DWORD captureBits,
                                DWORD few1, WORD few2, DWORD few3);
int jobOutput_pageStoring_stop(StreamJobContext* ctx, WORD slot);
int jobOutput_pageStoring_dispose(StreamJobContext* ctx);
int jobOutput_output_aStoredPage_withOtherPageColor(StreamJobContext* ctx, const FLOAT matrix[6], DWORD flags,
                                                    WORD slot, WORD otherSlot, DWORD colorKind, WORD inputBin);
int jobOutput_redirect_setcoordinate(StreamJobContext* ctx, const FLOAT matrix[6]);
int jobOutput_redirect_startpage(StreamJobContext* ctx, FLOAT width, FLOAT height, BYTE colorArg, BYTE binArg,
                                 BYTE paperArg);
int jobOutput_redirect_showpage(StreamJobContext* ctx);
int jobOutput_redirect_endpage(StreamJobContext* ctx);
int jobOutput_isFixedAutoColorMode(StreamJobContext* ctx);
int jobOutput_isFixedVagueAutoColor(StreamJobContext* ctx);
int jobOutput_setColorModeToColor(StreamJobContext* ctx);

// The spool side's start of page: colour comment, then BeginPage.
int spoolout_startpage(StreamJobContext* ctx, BYTE colorArg, BYTE binArg, BYTE paperArg, FLOAT width,
                       FLOAT height);

// ---- Temporary-file registry list -----------------------------------------

void TFReg_SetRegRoot(LPCWSTR root);
int TFReg_Entry(LPCWSTR path);
int TFReg_Delete(LPCWSTR path);
int TFReg_TryAllDelete(void);
// Forgets what the last purge found, so that the next one reads the list
// (for runs that must each start alike).
void TFReg_Forget(void);

// ---- Platform layer -------------------------------------------------------

HANDLE drvio_file_open(LPCWSTR name, DWORD mode);
BOOL drvio_file_close(HANDLE h);
BOOL drvio_file_read(HANDLE h, void* buffer, DWORD count, DWORD* read);
BOOL drvio_file_write(HANDLE h, const void* buffer, DWORD count, DWORD* written);
LONG drvio_file_seekSet(HANDLE h, LONG distance);
LONG drvio_file_seekLast(HANDLE h, LONG distance);
// Cuts the file to no bytes, its pointer at the start.
BOOL drvio_file_empty(HANDLE h);
// name holds 260 characters.
void drvio_tmpFileName_make(LPWSTR name);

HANDLE drvio_printer_open(HANDLE printer);
BOOL drvio_printer_close(HANDLE printer);
BOOL drvio_printer_write(HANDLE printer, const void* buffer, DWORD count, DWORD* written);
// How drvio_printer_write reaches the spooler; tests put their own in.
typedef BOOL(WINAPI* DrvioWritePrinterFn)(HANDLE printer, LPVOID buffer, DWORD count, LPDWORD written);
void drvio_setWritePrinter(DrvioWritePrinterFn fn);

// New strings (free()), NULL when any step fails.
LPWSTR MyGetDriverDirectory(HANDLE printer);
LPWSTR MakeDllFullPath(HANDLE printer, DWORD dllKind);

// Three bytes per pixel: white stays white, every other pixel black.
BYTE* cil_ColorToBlack(const BYTE* src, BYTE* dst, DWORD pixelsPerRow, DWORD rows);

// The spool side's trace file, set at process attach.
void SpoolTraceInit(void);
