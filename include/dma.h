// Access to one setting by ID in a caller's DEVMODE, non-device data or
// printer-data block, through the layout tables. Built twice from one logic
// (dma/dma_core.h): the driver build over the wide tables (ddm_layout.h),
// whose dma_GetValue and dma_SetValue are also what the settings DLL
// exports, and the application build over the ANSI tables (dmaA_*).
//
// Results: DMA_OK, DMA_ERR_RANGE, DMA_ERR_TYPE, DMA_ERR_TOOLONG,
// DMA_ERR_SIZE, DMA_ERR_FAIL (ddm_types.h).
//
// Reads write at most 4 bytes into the value cell. For strings and fonts the
// cell receives the offset of the value inside its block and the block out
// its block number; a string may lie at an odd offset (0x0149 at 693), so
// read it bytewise, never through an aligned WCHAR pointer.
// Writes of strings and fonts pass a reference to a reference to the data.
#pragma once

#include "ddm_types.h"

WIN_BEGIN_DECLS

// ---- driver build ----------------------------------------------------------

// The DEVMODE must be a whole VRDDEVMODE (full form when non-device data is
// addressed) and the printer-data block a whole block: these two take no
// sizes. Blocks from outside go through the *InBlocks forms below.
DRVEXPORT WORD dma_GetValue(WORD id, void *devmode, void *printerData, WORD *type, DWORD *size, void *value,
                            WORD *block);
DRVEXPORT WORD dma_SetValue(WORD id, void *devmode, void *printerData, WORD type, DWORD size, const void *value);
typedef WORD (*PFN_DMA_GETVALUE)(WORD, void *, void *, WORD *, DWORD *, void *, WORD *);
typedef WORD (*PFN_DMA_SETVALUE)(WORD, void *, void *, WORD, DWORD, const void *);

// Blocks of known length, for DEVMODEs and printer data from outside: every
// access is bounded by the bytes given, and the private part is reached only
// when dmSize, dmDriverExtra and the private version are the driver's.
typedef struct _DMA_BLOCKS {
  void *devmode;
  DWORD devmodeBytes;
  void *printerData;
  DWORD printerDataBytes;
} DMA_BLOCKS;
WORD dma_GetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD *type, DWORD *size, void *value, WORD *block);
WORD dma_SetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD type, DWORD size, const void *value);

// The steps the access is made of.
WORD dma_GetInfo(WORD id, WORD *type, WORD *reported, DWORD *dataSize, DWORD *sizeField, void *devmode,
                 void *printerData, BYTE **address, DWORD *offset, WORD *block);
int dma_GetDataSize(WORD id, WORD type, DWORD *size);
int dma_GetBitFlagValue(WORD id, DWORD *mask);
// dataSize is in and out: it becomes the size of the reported type when the
// value is passed in that type.
WORD dma_CheckTypeAndSize(WORD id, const void *value, WORD type, DWORD size, WORD rowType, WORD rowReported,
                          DWORD *dataSize, DWORD sizeField);

// ---- application build -----------------------------------------------------

// ANSI DEVMODE without the panning fields: public part 148 bytes, private
// part from 148, 925 bytes in all; non-device data at 925; printer data
// 2415 bytes; strings of one byte per character; fonts as a 50-byte record.
inline constexpr DWORD DMAA_PUBLIC_SIZE = 148;
inline constexpr DWORD DMAA_DEVMODE_SIZE = 925;
inline constexpr DWORD DMAA_NONDEV_OFFSET = 925;
inline constexpr DWORD DMAA_NONDEV_SIZE = 1976;
inline constexpr DWORD DMAA_FULL_SIZE = DMAA_NONDEV_OFFSET + DMAA_NONDEV_SIZE;
inline constexpr DWORD DMAA_PRINTERDATA_SIZE = 2415;
inline constexpr DWORD DMAA_FONT_SIZE = 50;

WORD dmaA_GetValue(WORD id, void *devmode, void *printerData, WORD *type, WORD *size, void *value, WORD *block);
WORD dmaA_SetValue(WORD id, void *devmode, void *printerData, WORD type, DWORD size, const void *value);
WORD dmaA_GetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD *type, WORD *size, void *value, WORD *block);
WORD dmaA_SetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD type, DWORD size, const void *value);
WORD dmaA_GetInfo(WORD id, WORD *type, WORD *reported, DWORD *dataSize, DWORD *sizeField, void *devmode,
                  void *printerData, BYTE **address, DWORD *offset, WORD *block);
int dmaA_GetDataSize(WORD id, WORD type, DWORD *size);
int dmaA_GetBitFlagValue(WORD id, DWORD *mask);

WIN_END_DECLS
