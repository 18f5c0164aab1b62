// The helper DLL of the PostScript driver: a persistent per-printer
// identifier ("OEMPrinterID", the text form of a UUID) that names the
// printer's per-user key, removal of per-user keys of printers that are
// gone, and the driver's dependent files.
#pragma once

#include "win/rpcdce.h"
#include "win/windows.h"

extern "C" {
// 1 when the printer has (or now has) an identifier; uuid, when given, gets
// it (a zero uuid asks for a new one, any other is stored as given).
DRVEXPORT BOOL WINAPI KvpsCreatePRNID(LPCSTR printerName, UUID *uuid);
// With a printer: deletes its per-user key (1 or 0). Without one: deletes
// every per-user key no local printer names, and answers how many.
DRVEXPORT DWORD WINAPI KvpsGarbageUserPrinterData(LPCSTR printerName);
// Copies the dependent-file list (a multi-string with its final empty
// string) into buffer, which must hold it.
DRVEXPORT BOOL WINAPI KvpsEnumDependentFiles(LPCSTR printerName, LPSTR buffer);
DRVEXPORT BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved);
}

// Per-user key root of the printers' keys.
extern const char kKvpsUserRoot[];
