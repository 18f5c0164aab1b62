// Blocks of the driver kept in printer data as chunked values: a DWORD
// "<name>Size" with the total byte count, then binary values "<name>1",
// "<name>2", ... of at most 768 bytes each, at most 99 of them. Also the
// two allocating spooler queries the whole driver uses.
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS

enum : DWORD {
  PRNDATA_CHUNK = 768,
  PRNDATA_MAX_CHUNKS = 99,
  PRNDATA_MAX_BYTES = PRNDATA_CHUNK * PRNDATA_MAX_CHUNKS,  // 76,032
};

// Kinds of printerRegInfo: the blocks the generic operations serve.
enum : DWORD {
  PRNREG_FONTSUBTABLE = 0,
  PRNREG_SYSTTFONTLIST = 1,
  PRNREG_PRINTERDATA = 2,
  PRNREG_USERSETTINGINFO = 3,
  PRNREG_PAPERMARGINARRAY = 4,
  PRNREG_KINDS = 5,
};

// How printer data is reached: a null call is the build's own (the
// spooler's in user mode, the engine's read in kernel mode); the spool side
// passes its own platform calls.
typedef DWORD (*PRNDATA_GET)(HANDLE h, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
typedef DWORD (*PRNDATA_SET)(HANDLE h, LPWSTR name, DWORD type, LPBYTE data, DWORD size);

// The base name of a kind ("PrinterData"), NULL for a kind above 4.
LPCWSTR kvPrinterRegInfoName(DWORD kind);

// Writes cb bytes as the chunked value of the kind. FALSE for a kind above
// 4, a null handle or data, cb 0, or more than 76,032 bytes (nothing is
// written then), and at the first write the spooler refuses. Not atomic:
// chunks of an earlier, longer block beyond the new count stay.
BOOL kvSavePrinterDataToRegistry(HANDLE hPrinter, const void *data, DWORD cb, DWORD kind);

// Reads the chunked value of the kind. With useCallerBuffer 0 a zero-filled
// global-memory block of the stored total is allocated and returned in
// *data (GlobalFree it; engine memory in kernel mode); with 1 the block is read into *data, which holds
// capacity bytes, and a stored total above the capacity fails. *total gets
// the byte count on success. On failure *data is NULL (an allocated block
// is freed; the caller's buffer keeps what was read).
BOOL kvGetPrinterDataFromRegistry(HANDLE hPrinter, DWORD *total, DWORD kind, LPBYTE *data, BOOL useCallerBuffer,
                                  DWORD capacity);

// The same over any base name and platform calls (get or set NULL: the
// build's own); "N_Dev", "SWBInfo", "FaxSendList" use it.
BOOL kvSaveChunkedPrinterData(HANDLE hPrinter, LPCWSTR baseName, const void *data, DWORD cb, PRNDATA_SET set);
BOOL kvGetChunkedPrinterData(HANDLE hPrinter, LPCWSTR baseName, DWORD *total, LPBYTE *data, BOOL useCallerBuffer,
                             DWORD capacity, PRNDATA_GET get);

// GetPrinterW / GetPrinterDriverW (current environment) of the level into
// a zero-filled global-memory block, or NULL. GlobalFree it. User mode only.
LPBYTE MyGetPrinter(HANDLE hPrinter, DWORD level);
LPBYTE MyGetPrinterDriver(HANDLE hPrinter, DWORD level);

WIN_END_DECLS
