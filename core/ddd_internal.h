// The model-file reader's inner layers: the file and cursor layer (DFILE_),
// the record allocator and the string decoding. Not for callers outside the
// reader; they use ddd.h.
#pragma once

#include <string.h>

#include "ddd.h"

// The state of reference resolution, shared by a main file and its linked
// file.
struct DDD_RESACCESS {
  BOOL resolveRefs;  // cleared for good when the first resource DLL fails
  HMODULE firstDll;
};

WORD local_initAccel(DDD_RESACCESS **out);
void local_releaseAccel(DDD_RESACCESS *res);

// ---- files and the cursor ---------------------------------------------------

WORD DFILE_OpenFileX(DDDFILE *f, LPCWSTR path);
WORD DFILE_OpenImageX(DDDFILE *f, const void *image, size_t size);
void DFILE_CloseFileX(DDDFILE *f);

enum { DFILE_SEEK_SET = 0, DFILE_SEEK_CUR = 1 };
WORD DFILE_Seek(DDDFILE *f, long long offset, int origin);
WORD DFILE_SeekBack(DDDFILE *f, DWORD n);
WORD DFILE_ReadFile(DDDFILE *f, void *dst, DWORD n);
WORD DFILE_ReadU8(DDDFILE *f, BYTE *v);
WORD DFILE_ReadU16(DDDFILE *f, WORD *v);
WORD DFILE_ReadU32(DDDFILE *f, DWORD *v);
// The bytes at the cursor when n of them are there (the cursor moves past).
const BYTE *DFILE_Take(DDDFILE *f, DWORD n);

// Positions the cursor at the key's data; the key's table row.
const DDD_KEYDEF *DFILE_GotoPrinterInfo(DDDFILE *f, DWORD key);
// The key's item count (from the table or the file); the cursor at item 0.
WORD DFILE_KeyCount(DDDFILE *f, DWORD key, WORD *count, const DDD_KEYDEF **def);
WORD DFILE_GotoDataOffsetTable(DDDFILE *f, WORD category, WORD *count);
WORD DFILE_GotoDataOffsetByIndex(DDDFILE *f, WORD category, WORD index, BYTE *location, WORD *id, DWORD *offset);
WORD DFILE_GotoDataOffsetByID(DDDFILE *f, WORD category, WORD id, BYTE *location, DWORD *offset);
// Finds the entry in the tables of file `tables` and positions the file
// that holds the record (location 2: main, else linked); *holder is it.
WORD DFILE_GotoData(DDDFILE *tables, DDDFILE *main, DDDFILE *linked, WORD category, WORD index, DDDFILE **holder,
                    BYTE *location);
WORD DFILE_GotoDataByID(DDDFILE *tables, DDDFILE *main, DDDFILE *linked, WORD category, WORD id,
                        DDDFILE **holder, BYTE *location);

// ---- strings ------------------------------------------------------------------

// Reads a stored string of n bytes at the cursor into a new UTF-16 string
// (malloc) and its byte length including the NUL.
WORD DFILE_ReadNegativeString(DDDFILE *f, WORD n, LPWSTR *out, WORD *bytes);
// A 16-bit length then a stored string; length 0 gives no string.
WORD DFILE_ReadLenString(DDDFILE *f, LPWSTR *out, WORD *bytes);
// The same, read straight into a block of record (no string: out empty).
WORD DFILE_ReadNegativeStringIn(DDDFILE *f, WORD n, void *record, DDD_STRING *out);
WORD DFILE_ReadLenStringIn(DDDFILE *f, void *record, DDD_STRING *out);
WORD DFILE_GetReadableString(const BYTE *inverted, WORD n, LPWSTR *out, WORD *bytes);
// The driver directory of the resource state, with its trailing '\'.
LPCWSTR DFILE_DriverDirectory(void);
// Accepts only a plain file name: no separators, no drive, no "..".
BOOL DFILE_IsBareFileName(LPCWSTR name);

// ---- records ------------------------------------------------------------------

void *DALLOC_AllocData(WORD kind, DDDFILE *file);
// A zero-filled block owned by the record, freed with it.
void *DALLOC_Block(void *record, size_t n);
void DFREE_Record(void *record);
// Copies a string into a block of the record.
WORD DALLOC_TakeString(void *record, LPWSTR s, WORD bytes, DDD_STRING *out);

// Reads the record at the cursor of holder; category is its kind.
WORD DFILE_GetData(BOOL full, DDDFILE *holder, DDDFILE *main, DDDFILE *linked, WORD category, BYTE location,
                   void **out);
// Reads a typed value at the cursor into v (strings become blocks of rec).
WORD DFILE_ReadValue(DDDFILE *f, void *rec, DDD_VALUE *v);

inline DDD_HEAD *DDD_Head(const void *r) { return const_cast<DDD_HEAD *>(static_cast<const DDD_HEAD *>(r)); }
