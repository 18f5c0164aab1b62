// The model-file handle: the two open model files of a printer and its
// parsed pre-configuration file, and the small queries (cddd prefix) the
// DEVMODE core, the select-item layer and the user interface ask through it.
//
// Error out: most queries clear a 16-bit error on entry and set it on
// failure: 2 the model file has nothing for the setting, 3 out of memory,
// 1 anything else (also a missing handle or argument).
#pragma once

#include "ddd.h"
#include "preconfig.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

typedef struct _FINFO {
  DDDFILE *main;
  DDDFILE *linked;
  PRECONFIG *preconfig;  // none when the printer has no pre-configuration file
} FINFO, *PFINFO;

enum : WORD {
  CDDD_OK = 0,
  CDDD_ERR_FAIL = 1,
  CDDD_ERR_NOTFOUND = 2,
  CDDD_ERR_NOMEM = 3,
};

typedef struct _CDDD_PAPER {  // a paper wanted or found
  WORD id;
  WORD width;   // 0.1 mm
  WORD length;  // 0.1 mm
  LPWSTR name;  // found: a new copy (cdddSamePaperFree)
} CDDD_PAPER;

enum : int {
  CDDD_SAME_ID = 1,
  CDDD_SAME_SIZE = 2,
  CDDD_SAME_NAME = 3,
};

// The reader's status as an error code.
void cdddErrSet(WORD status, WORD *err);

// A malloc copy of a string, or none.
LPWSTR cddd_CopyString(LPCWSTR s);
// The printer's model-file path (its driver's data file), a new copy
// (free()), and the handle over it (with the pre-configuration in user
// mode; the kernel-mode build applies none).
LPWSTR cdddGetFileName(HANDLE printer);
PFINFO cddd_Open(HANDLE printer);
// 1, or 0 without a handle or when the reader says a file was not open (a
// model without linked file gives 0 too: not a failure). Frees the handle.
int cddd_Close(PFINFO f);
PFINFO cdddAllocFinfo(void);
// Takes back a handle cddd_Open lent out, kept for the next open of the same
// model; FALSE for any other handle (the caller closes it).
BOOL cdddReturnHandle(PFINFO f);
void cddd_HandleFree(PFINFO f);
// The parse a lent handle holds: one number per parse of unchanged files,
// the same each time the parse is lent again; 0 for a handle not kept (its
// contents may be anyone's) and in kernel mode.
ULONGLONG cdddKeptSerial(PFINFO f);
// The same over a model file by path (tools and tests without a printer).
PFINFO cddd_OpenPath(LPCWSTR path);

// Values: for type 6 *value is a new string block (cdddGetDefaultDataFree),
// else the value's first 32 bits.
int cdddGetDefaultDataInfo(PFINFO f, WORD id, ULONG_PTR *value, WORD *type, WORD *err);
int cdddGetDefaultDataFree(ULONG_PTR value, WORD type);

// The option record of a setting (free with cdddSelectItemInfoFree); name
// points into it.
int cdddGetSelectItemInfo(PFINFO f, WORD id, WORD *display, LONG *count, LPCWSTR *name, void **record, WORD *err);
void cdddSelectItemInfoFree(void *record);
// Index 0 the setting itself, else the index-th choice (from 1).
int cdddGetSelectItemData(PFINFO f, WORD id, WORD index, DDD_GUIDATA_REC **data, WORD *err);
void cdddSelectItemDataFree(DDD_GUIDATA_REC *data);
int cdddGetSelectItemForDataTbl(const DDD_GUIDATA_REC *data, const void **value, LPCWSTR *name, WORD *type,
                                const DDD_RAWICON **icon);

WORD cdddGetMaxCopies(PFINFO f);
int cdddSearchItemData(PFINFO f, WORD id, const void *value);
// Sizes in 0.1 mm match within 10 units, turned when the orientations differ.
int cdddIsSamePaperSize(LONG width1, LONG length1, LONG width2, LONG length2);

DDD_PAPER_REC *cdddGetPaperSizeInfo(PFINFO f, WORD id, const void *value, WORD *kind, WORD *err);
void cdddGetPaperSizeInfoFree(DDD_PAPER_REC *paper);
int cdddGetPaperSize(PFINFO f, WORD id, const void *value, WORD *minWidth, WORD *minLength, WORD *maxWidth,
                     WORD *maxLength, WORD *err);
// The setting's default as a new block (free()).
int cdddGetDefaultPDEV(PFINFO f, WORD id, void **value, WORD *type, WORD *err);
void cdddGetDefaultPDEVFree(void *value);
int cdddGetDefaultPaperSize(PFINFO f, WORD id, WORD *minWidth, WORD *minLength, WORD *maxWidth, WORD *maxLength,
                            WORD *err);
LPWSTR cdddGetDefaultPaperName(PFINFO f, WORD id, WORD *err);  // free()
int cdddSamePaper(PFINFO f, WORD id, int mode, const CDDD_PAPER *wanted, CDDD_PAPER *found, WORD *err);
void cdddSamePaperFree(CDDD_PAPER *found);
LPWSTR cdddGetModelName(PFINFO f, WORD *err);  // free()
// 2 colour, 1 monochrome, -1 unknown, 0xFFFF without a handle.
int cdddGetPrinterColor(PFINFO f);
int cdddGetICMVersion(PFINFO f);

WIN_END_DECLS
