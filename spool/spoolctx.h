// The spool side's per-job context and the hand-off between the spooler's
// thread and the job's parser thread.
//
// Hand-off state machine (one posted buffer at a time):
//   idle      bytesLeft 0, taken 0           spooler may post
//   posted    bytesLeft > 0, data-ready set   parser copies from input
//   taken     taken 1                         parser owns input/bytesLeft
//   consumed  bytesLeft 0, data-consumed set  spooler's WritePrinter returns
//   ended     bytesLeft -1                    end of input (Close, Abort)
// Invariants:
//   1. Between data-ready and data-consumed only the parser touches input
//      and bytesLeft; outside that window only the spooler does.
//   2. jobGood only goes from 1 to 0.
//   3. Once state has SJC_STATE_ABORTED, PutData writes nothing.
#pragma once

#include <win/windows.h>

#include "ddm_types.h"
#include "orvu/bytes.h"
#include "pxdm.h"
#include "xlctl.h"
#include "spool/xlparse.h"

inline constexpr DWORD SJC_SIGNATURE = 0x44525347;  // "GSRD"

enum : DWORD {
  SJC_STATE_CREATED = 1,
  SJC_STATE_ENDDOC = 2,
  SJC_STATE_ABORTED = 4,
};

// The context keeps the blocks the control records bring, whole.
inline constexpr DWORD SJC_PRINTERDATA_SIZE = XLIC_SIZE_SETPRINTERDATA;
inline constexpr DWORD SJC_JOBINFO_SIZE = XLIC_SIZE_SETJOBINFO;
inline constexpr DWORD SJC_LAYOUT_SIZE = XLIC_SIZE_SETLAYOUTINFO;
inline constexpr DWORD SJC_PAGECTRL_SIZE = XLIC_SIZE_SETPAGECTRL;
inline constexpr DWORD SJC_NAME_CHARS = 260;

// Offsets in the spool side's copy of the page-control block.
enum : DWORD {
  PAGECTRL_OUTPUT_STATE = 0,  // local output-state word
  PAGECTRL_STORING = 4,       // page-storing word
  PAGECTRL_COLOR_MODE = 8,    // page colour mode
  PAGECTRL_FEWCOLOR = 12,     // 76 bytes of local few-colour state
  PAGECTRL_FEWCOLOR_SIZE = 76,
  PAGECTRL_FEWCOLOR_WORD = 128,
  PAGECTRL_INPUT_TRAY = 130,
  PAGECTRL_CHARGE_KIND = 132,
};

struct SpoolJobData;
struct XLCCState;   // the colour stage's own state
struct XLCGSState;  // the graphics-state filter's own state

struct StreamJobContext {
  DWORD signature;
  HANDLE printer;
  DWORD jobId;
  DWORD state;
  HANDLE heap;
  HANDLE dataReady;
  HANDLE dataConsumed;
  const BYTE* input;
  LONG bytesLeft;
  DWORD bufferTaken;
  volatile LONG jobGood;
  BYTE printerData[SJC_PRINTERDATA_SIZE];
  HANDLE parserThread;
  DWORD startPageCount;
  BYTE devmode[VRD_FULL_SIZE];
  BYTE jobStartDevmode[VRD_FULL_SIZE];
  // Guards devmode against the record-150 copy while the first StartPage
  // takes the job-start copy.
  CRITICAL_SECTION devmodeLock;
  DWORD linking, engineBegun, linkReserved;
  DWORD timerStart;
  WCHAR docName[SJC_NAME_CHARS];
  HZDM docMonJob;
  WCHAR portName[SJC_NAME_CHARS];
  WCHAR printerName[SJC_NAME_CHARS];
  SpoolJobData* jobData;
  BYTE jobInfo[SJC_JOBINFO_SIZE];
  BYTE layoutInfo[SJC_LAYOUT_SIZE];
  BYTE pageCtrl[SJC_PAGECTRL_SIZE];
  WORD firstStoredSlot;
  WORD storedCount;
  DWORD stampFlag;
  // Colour, judgement, rotation and tracked graphics state: owned by the
  // stages, freed by their exit functions.
  XLCCState* colorState;
  XLCGSState* cgsState;
  BYTE* jclBlock;  // copy of record 156 (16-byte head rewritten)
  DWORD jclBlockSize;
  WORD headerIndex;
  WORD sends;  // open-printer notices so far: a fax sent again to each destination
  // Tag-node pool.
  alignas(8) BYTE pool[XL_POOL_SLOTS][XL_POOL_SLOT_SIZE];
  DWORD poolInUse[XL_POOL_SLOTS];
  DWORD poolCount;
  XLTagNode* linkedImages;
  // Beyond the record: the job's through mode, its stages, the output
  // adapters.
  LONG throughMode;
  const XLStageOps* stages;
  XLOperatorGroup* currentGroup;  // the group a control-record handler runs for
};

// Parser side: up to count bytes of input (waiting for the spooler); fewer
// only at the end of input or when the job is no longer good (0 then).
DWORD GetData(StreamJobContext* ctx, BYTE* destination, DWORD count);
// The parser's single output gate: count, or -1 when the job is aborted or
// the job output refuses the bytes.
LONG PutData(StreamJobContext* ctx, const BYTE* bytes, DWORD count);
// Spooler side of one buffer; returns the job-good flag.
BOOL DataAvail(StreamJobContext* ctx, const BYTE* buffer, DWORD count, DWORD* written);

inline bool SjcGood(const StreamJobContext* ctx) { return ctx->jobGood != 0; }
void SjcFail(StreamJobContext* ctx);

// Little-endian field access to the context's blocks.
inline DWORD SjcGet32(const BYTE* p) { return le_Get32(p); }
inline WORD SjcGet16(const BYTE* p) { return le_Get16(p); }
inline void SjcPut32(BYTE* p, DWORD v) { le_Put32(p, v); }
inline void SjcPut16(BYTE* p, WORD v) { le_Put16(p, v); }

// A job as DrvSplStartDoc makes it, for a printer without a model file
// (the fuzz targets): no job header, no settings from the model.
HANDLE SpoolStartJobWithoutModel(HANDLE printer, DWORD jobId);

// The stage table of the job, never NULL.
const XLStageOps* SjcStages(const StreamJobContext* ctx);
