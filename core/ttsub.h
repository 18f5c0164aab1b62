// The TrueType substitution table of a printer: which device font stands in
// for a TrueType face. Kept in printer data as the chunked "FontSubTable";
// without one, the default comes from the model file's font records.
//
// TrueTypeSubstTable: pairs of NUL-terminated UTF-16 strings, TrueType face
// first, device font second, ended by an empty string; its size runs up to
// and including that final zero and never exceeds 65,535 bytes. Faces are
// compared exactly. Every table handed out is a new zero-filled
// global-memory block; free it with ttsb_FreeTrueTypeSubstTable.
#pragma once

#include "core/cddd.h"
#include "core/prndata.h"
#include "ddd.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

typedef WCHAR TrueTypeSubstTable;

enum : DWORD { TTSB_MAX_BYTES = 65535 };

// The table's size when the bytes hold a well-formed table (even length, an
// empty name closing it inside them, at most 65,535 bytes), else 0.
DWORD ttsb_TrueTypeSubstTableSize(const void *bytes, DWORD available);

TrueTypeSubstTable *ttsb_CurrentTrueTypeSubstTable(HANDLE printer);
TrueTypeSubstTable *ttsb_CurrentTrueTypeSubstTableNODEFAULT(HANDLE printer);
// The same over the caller's printer-data call (the renderer's engine
// service); get NULL means GetPrinterDataW. A damaged stored table counts
// as none.
TrueTypeSubstTable *ttsb_ReadTrueTypeSubstTable(HANDLE printer, PRNDATA_GET get);
TrueTypeSubstTable *ttsb_DefaultTrueTypeSubstTable(PFINFO model);
// The device font inside the table, or NULL.
LPCWSTR ttsb_FindTrueTypeSubstTable(const TrueTypeSubstTable *table, LPCWSTR face);
BOOL ttsb_SetTrueTypeSubstTable(HANDLE printer, const TrueTypeSubstTable *table);
// device NULL removes the face's pair. NULL when the result would exceed
// 65,535 bytes or the table is damaged.
TrueTypeSubstTable *ttsb_ModifyTrueTypeSubstTable(const TrueTypeSubstTable *table, LPCWSTR face, LPCWSTR device);
void ttsb_FreeTrueTypeSubstTable(TrueTypeSubstTable *table);
BOOL UpgradeTrueTypeSubstTable(HANDLE printer, PFINFO model);

WIN_END_DECLS
