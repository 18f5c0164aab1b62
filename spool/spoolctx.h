// The spool side's per-job context and the hand-off between the spooler's
// thread and the job's parser thread.
//
// Hand-off: the spooler's buffers are copied into the job's ring, which the
// parser empties; a side sleeps only when it cannot go on (the parser on an
// empty ring, the spooler on a full one or while it waits for the parser to
// catch up), and is woken only when the other side has enough for it:
//   put    spooler copies into the free part, then advances ringHead
//   take   parser copies from the filled part, then advances ringTail
//   ended  inputEnded 1: nothing more is put (EndDoc, Close, Abort)
// Invariants:
//   1. ringTail <= ringHead <= ringTail + SJC_RING_SIZE; only the spooler
//      writes ringHead and the free part, only the parser ringTail and the
//      filled part.
//   2. A side sets its waits flag, then looks again, before it sleeps; the
//      other side looks at the flag after each move (no lost wake-up).
//   3. jobGood only goes from 1 to 0.
//   4. Once state has SJC_STATE_ABORTED, PutData writes nothing.
//   5. In through modes 1 and 2 nothing is put: the spooler's thread
//      forwards (or drops) each buffer itself into the output opened at the
//      job's start; there is no parser thread. A forward raises forwarding,
//      then looks at inputEnded; the end of input raises inputEnded, passes
//      a process-wide fence (FlushProcessWriteBuffers), then waits until
//      forwarding is down: either the forward sees the end and writes
//      nothing, or the end waits for it. The forward's side is plain stores
//      and loads: no lock and no locked instruction per buffer.
#pragma once

#include <win/windows.h>

#include <cstdint>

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
  HANDLE dataReady;     // the parser may go on (data, end of input)
  HANDLE dataConsumed;  // the spooler may go on (room, drained, parser done)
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
  // The hand-off ring (atomic fields: __atomic builtins).
  BYTE* ring;
  uint64_t ringHead, ringTail;
  LONG readerWaits, writerWaits;
  LONG inputEnded;
  LONG openedMode;  // the mode as read: above 6 opens the output, then runs as 0
  // Modes 1 and 2: the end of input (an abort from another thread) waits
  // for a forwarded write in progress; one end of input at a time.
  CRITICAL_SECTION throughLock;
  LONG forwarding;     // the spooler's thread is forwarding a buffer
  LONG finisherWaits;  // an end of input sleeps on dataConsumed for it
  LONG parserDone;     // the parser thread has finished its work
};

inline constexpr DWORD SJC_RING_SIZE = 512u << 10;
// The parser is woken once this much waits for it (or at a flush, or when
// the ring is full, or at the end of input).
inline constexpr DWORD SJC_RING_WAKE = SJC_RING_SIZE / 2;
// A spooler asleep on a full ring is woken each time the parser has freed
// this much more, early enough that the parser need not run dry meanwhile.
inline constexpr DWORD SJC_RING_ROOM = SJC_RING_SIZE / 4;

// Parser side: up to count bytes of input (waiting for the spooler); fewer
// only at the end of input or when the job is no longer good (0 then).
DWORD GetData(StreamJobContext* ctx, BYTE* destination, DWORD count);
// The parser's single output gate: count, or -1 when the job is aborted or
// the job output refuses the bytes.
LONG PutData(StreamJobContext* ctx, const BYTE* bytes, DWORD count);
// Spooler side of one buffer: taken whole (into the ring, or forwarded in
// through modes 1 and 2) before it returns; returns the job-good flag.
BOOL DataAvail(StreamJobContext* ctx, const BYTE* buffer, DWORD count, DWORD* written);

inline bool SjcGood(const StreamJobContext* ctx) { return __atomic_load_n(&ctx->jobGood, __ATOMIC_ACQUIRE) != 0; }
inline bool SjcAborted(const StreamJobContext* ctx) {
  return (__atomic_load_n(&ctx->state, __ATOMIC_ACQUIRE) & SJC_STATE_ABORTED) != 0;
}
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
