// The settings access library's interface for applications (orvudma.so).
//
// An application fills a DmaContext with its ANSI DEVMODE (its non-device
// data 925 bytes further on) and its ANSI printer-data block, and names a
// setting by its public number, the DmaID; the library converts that to the
// driver's setting ID and reaches the value through the application build
// of the access by ID. Nothing is kept between calls.
//
// DmaContext (532 bytes, as published):
//   0    264  not used by the library
//   264  260  model name, ANSI, NUL-terminated (cut to 33 bytes in the
//             per-user block)
//   524    4  the ANSI DEVMODE, DMAA_FULL_SIZE bytes: 0 for none, else the
//             reference DMA_AttachBlock gave for it
//   528    4  the ANSI printer-data block, DMAA_PRINTERDATA_SIZE bytes: 0 or
//             such a reference
// The record holds 32-bit fields where a pointer stood on the 32-bit
// platform; a pointer of this build does not fit, so the library keeps a
// table of the blocks an application attaches and the fields name them. A
// reference that is stale, or names a block smaller than its use needs,
// fails the call as a missing block would.
//
// The secret strings (DmaIDs 0x9001-0x9008, and the plain DmaIDs that reach
// the same settings) can only be written; they are stored scrambled and in
// Base64.
#pragma once

#include <stddef.h>

#include "win/windef.h"
#include "win/wingdi.h"

WIN_BEGIN_DECLS

typedef struct _DmaContext {
  BYTE reserved[264];
  CHAR szModelName[260];
  DWORD dwDevmode;      // 0, or a reference from DMA_AttachBlock
  DWORD dwPrinterData;  // 0, or a reference from DMA_AttachBlock
} DmaContext;
#ifdef __cplusplus
static_assert(offsetof(DmaContext, szModelName) == 264, "model name at 264");
static_assert(offsetof(DmaContext, dwDevmode) == 524, "DEVMODE reference at 524");
static_assert(offsetof(DmaContext, dwPrinterData) == 528, "printer-data reference at 528");
static_assert(sizeof(DmaContext) == 532, "DmaContext is 532 bytes");
#endif

// Results of the DMA_ functions.
enum {
  DMA_RESULT_OK = 1,
  DMA_RESULT_NO_FUNCID = -1,    // the DmaID has no setting
  DMA_RESULT_IS_STRING = -2,    // use the string functions
  DMA_RESULT_WRONG_KIND = -3,   // not a string (string functions) or not a font (font functions)
  DMA_RESULT_MORE_DATA = -5,    // size query answered or buffer too small; the size out holds the size needed
  DMA_RESULT_TOO_LARGE = -6,    // the data is larger than the setting allows
  DMA_RESULT_IS_FONT = -7,      // use the font functions
  DMA_RESULT_FAILED = -10,      // anything else
};

// The per-user settings block (layout version 3).
enum { DMA_USERSETTING_SIZE = 497, DMA_USERSETTING_VERSION = 3, DMA_LOGFONT_SIZE = 60 };

// Secret strings: write-only, limits in bytes with the NUL.
enum { DMA_ID_SECRET_FIRST = 0x9001, DMA_ID_SECRET_LAST = 0x9008 };

// An application's block for a context field: its reference (never 0), or
// 0 without a block or bytes, or when the table is full. The block stays
// the application's; it detaches it before freeing it (1, or 0 for a
// reference that names nothing).
DRVEXPORT DWORD DMA_AttachBlock(void *block, DWORD bytes);
DRVEXPORT int DMA_DetachBlock(DWORD reference);

DRVEXPORT int DMA_GetValue(DmaContext *ctx, WORD dmaId, DWORD *value);
DRVEXPORT int DMA_SetValue(DmaContext *ctx, WORD dmaId, DWORD value);
// A size query passes no buffer and a size of 0.
DRVEXPORT int DMA_GetStringData(DmaContext *ctx, WORD dmaId, LPSTR buffer, DWORD *size);
DRVEXPORT int DMA_SetStringData(DmaContext *ctx, WORD dmaId, LPCSTR text, DWORD size);
DRVEXPORT int DMA_GetLogFontData(DmaContext *ctx, WORD dmaId, LOGFONTA *font, DWORD *size);
DRVEXPORT int DMA_SetLogFontData(DmaContext *ctx, WORD dmaId, const LOGFONTA *font, DWORD size);
DRVEXPORT int DMA_GetUserSettingInfo(DmaContext *ctx, BYTE *buffer, DWORD *size);
// The block may be of layout version 1 (247 bytes), 2 (285) or 3 (497).
DRVEXPORT int DMA_SetUserSettingInfo(DmaContext *ctx, const BYTE *block, DWORD reserved);

typedef DWORD (*PFN_DMA_ATTACHBLOCK)(void *, DWORD);
typedef int (*PFN_DMA_DETACHBLOCK)(DWORD);
typedef int (*PFN_DMA_GETVALUE_PUBLIC)(DmaContext *, WORD, DWORD *);
typedef int (*PFN_DMA_SETVALUE_PUBLIC)(DmaContext *, WORD, DWORD);
typedef int (*PFN_DMA_GETSTRINGDATA)(DmaContext *, WORD, LPSTR, DWORD *);
typedef int (*PFN_DMA_SETSTRINGDATA)(DmaContext *, WORD, LPCSTR, DWORD);
typedef int (*PFN_DMA_GETLOGFONTDATA)(DmaContext *, WORD, LOGFONTA *, DWORD *);
typedef int (*PFN_DMA_SETLOGFONTDATA)(DmaContext *, WORD, const LOGFONTA *, DWORD);
typedef int (*PFN_DMA_GETUSERSETTINGINFO)(DmaContext *, BYTE *, DWORD *);
typedef int (*PFN_DMA_SETUSERSETTINGINFO)(DmaContext *, const BYTE *, DWORD);

// The raw access by setting ID that this library also exports under the
// names dma_GetValue and dma_SetValue: the application build, whose size
// out is 16 bits (the driver build's declarations in dma.h differ).
typedef WORD (*PFN_DMAA_GETVALUE)(WORD id, void *devmode, void *printerData, WORD *type, WORD *size, void *value,
                                  WORD *block);
typedef WORD (*PFN_DMAA_SETVALUE)(WORD id, void *devmode, void *printerData, WORD type, DWORD size,
                                  const void *value);

WIN_END_DECLS
