// The spool side's job output: the buffered path to the printer, the page
// store with its command blocks, replay of stored pages.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "render/xl/xlop.h"
#include "spool/pagestore.h"
#include "spool/spoolint.h"
#include "xlctl.h"

namespace {

// Opening sets all four bits and closing clears them. kOutputAllowed is one of them, so writes are
// refused before the open and after the close.
constexpr DWORD kOutputOpenBits = 0xF;
constexpr DWORD kOutputAllowed = 0x2;
constexpr DWORD kReplayPiece = 1024;

DWORD getWord(const StreamJobContext* ctx, DWORD off) { return SjcGet32(ctx->pageCtrl + off); }
void setWord(StreamJobContext* ctx, DWORD off, DWORD v) { SjcPut32(ctx->pageCtrl + off, v); }
DWORD storing(const StreamJobContext* ctx) { return getWord(ctx, PAGECTRL_STORING); }
void setStoring(StreamJobContext* ctx, DWORD v) { setWord(ctx, PAGECTRL_STORING, v); }
BYTE* fewColor(StreamJobContext* ctx) { return ctx->pageCtrl + PAGECTRL_FEWCOLOR; }

bool outputAllowed(StreamJobContext* ctx) { return (getWord(ctx, PAGECTRL_OUTPUT_STATE) & kOutputAllowed) != 0; }

LONG putAdapter(void* job, const BYTE* data, DWORD count) {
  return PutData(static_cast<StreamJobContext*>(job), data, count);
}

// Adapts the XL operator writers to PutData, so operators take the same route as other job data
// and land in the page store while a page is being stored.
struct Writer {
  XlOutput out;
  XlPutDataSink sink;
  explicit Writer(StreamJobContext* ctx) { xl_output_initPutData(&out, &sink, putAdapter, ctx); }
};

// The stage hook is optional. Without it the record is zeroed, so that jobOutput_pageStoring_stop
// still saves defined bytes.
void fewColorInit(StreamJobContext* ctx, BYTE* rec, DWORD on, WORD limit, DWORD white) {
  const XLStageOps* st = SjcStages(ctx);
  if (st->fewColorInit)
    st->fewColorInit(ctx, rec, on, limit, white);
  else
    memset(rec, 0, PAGECTRL_FEWCOLOR_SIZE);
}

}  // namespace

// ---- Job data, spool-side build ---------------------------------------------

namespace {

// count bytes to where the record sends: the page store or the printer; 0
// when all of them went.
int jdSend(SpoolJobData* jd, const BYTE* bytes, DWORD count) {
  if (jd->mode == JOBDATA_PAGESTORE) return tempFile_write(&jd->tmp, bytes, count) == static_cast<int>(count) ? 0 : -1;
  DWORD written = 0;
  return drvio_printer_write(jd->printer, bytes, count, &written) && written == count ? 0 : -1;
}

// The buffer is emptied even when the send fails, so the same bytes are never sent twice.
int jdFlush(SpoolJobData* jd) {
  if (!jd || jd->mode == JOBDATA_CLOSED) return -1;
  if (jd->buffered == 0) return 0;
  int r = jdSend(jd, jd->buffer, jd->buffered);
  jd->buffered = 0;
  return r;
}

// Data that fits, even when it fills the buffer exactly, is only copied. Anything larger is not
// split: the buffer is flushed first, which keeps the byte order, and the new data goes straight
// to the destination.
int jdWrite(SpoolJobData* jd, DWORD count, const BYTE* bytes) {
  if (!jd || jd->mode == JOBDATA_CLOSED || (!bytes && count)) return -1;
  if (count == 0) return 0;
  if (static_cast<uint64_t>(jd->buffered) + count <= JOBDATA_BUFFER_SIZE) {
    memcpy(jd->buffer + jd->buffered, bytes, count);
    jd->buffered += count;
    return static_cast<int>(count);
  }
  int r = jdFlush(jd);
  if (jdSend(jd, bytes, count) < 0) r = -1;
  return r < 0 ? -1 : static_cast<int>(count);
}

// Buffered bytes belong to the old destination and must leave before the mode changes, or page
// data would reach the printer and the reverse. The flush result is not returned, so a caller that
// needs it flushes first.
int jdSetDirection(SpoolJobData* jd, WORD mode) {
  if (!jd || mode > 4) return -1;
  jdFlush(jd);
  jd->mode = mode;
  return 0;
}

// The store's tables: the record's growth step may be any 16-bit value, so
// they are allocated as pages come rather than a step ahead, and reach no
// more slots than whole steps would (a 16-bit capacity caps them).
constexpr WORD kFirstSlots = 16;

int tableCreate(VariableArray* a, WORD itemSize, WORD step) {
  return variableArray_create(a, itemSize, std::min(step, kFirstSlots));
}

// Room for slot s.
bool tableReserve(VariableArray* a, DWORD s, WORD step) {
  if (s < a->capacity) return true;
  // The limit is the largest whole multiple of the step within the item maximum. A step of 0 gives
  // a limit of 0 and so no growth.
  const DWORD limit = step ? VARRAY_MAX_ITEMS / step * step : 0;
  if (s >= limit) return false;
  // Doubling keeps the number of reallocations low. With 16 slots in use and a limit far off, slot
  // 16 asks for max(17, 32) = 32, and the array's step is set to the 16 that are lacking, since
  // variableArray_expand grows by that step.
  const DWORD want = std::min(std::max(s + 1, 2u * a->capacity), limit);
  a->step = static_cast<WORD>(want - a->capacity);
  return variableArray_expand(a) == 0;
}

// Forgets the pages but leaves the temporary file alone; each caller then empties or deletes the
// file.
void jdPageEndToUse(SpoolJobData* jd) {
  jd->firstPage = 0;
  jd->pageCount = 0;
  variableArray_dispose(&jd->pageInfo);
  variableArray_dispose(&jd->pageIndex);
  jd->cursor = CmdBlock{CMDBLOCK_IDLE, -1, -1, -1, 0, 0};
}

// The store's file is made with its first page and kept, emptied, from one
// store to the next until the output opens again or the job data goes: auto
// colour sets up a store for every page, and making, registering and
// deleting a file each time cost more than the page. A file whose access was
// stopped goes, so that the next store starts with a new one.
int storeFileReset(SpoolJobData* jd) {
  // A file that was never opened counts as reset. Deletion is the fallback for when emptying
  // fails.
  if (jd->tmp.file == INVALID_HANDLE_VALUE || tempFile_empty(&jd->tmp) == 0) return 0;
  return tempFile_closeAndDelete(&jd->tmp);
}

// ---- Command blocks -----------------------------------------------------------

int cmdBlockWrite(SpoolJobData* jd, WORD type, WORD length, const void* params) {
  CmdBlock& c = jd->cursor;
  if (c.state != CMDBLOCK_WRITING || (length && !params)) return -1;
  // Page data still in the buffer must reach the file first. Otherwise the block would land ahead
  // of the data it follows, and the position taken below would be wrong.
  if (jdFlush(jd) < 0) return -1;
  TempFile* t = &jd->tmp;
  DWORD p = tempFile_getWritten(t);
  if (c.first < 0) {
    c.first = static_cast<LONG>(p);
  } else {
    // Blocks form a forward chain: each header holds the distance to the next one, known only when
    // that one is written. With the last header at 100 and the new one at 180, 80 is written at
    // 104, behind the two 16-bit fields.
    DWORD distance = p - static_cast<DWORD>(c.last);
    if (tempFile_seekSet(t, static_cast<DWORD>(c.last) + 4) < 0 || tempFile_write(t, &distance, 4) != 4)
      return -1;
  }
  c.last = static_cast<LONG>(p);
  // A distance of 0 marks the end of the chain until a later block patches it.
  CmdBlockHeader h{type, length, 0};
  // The patch moved the file position back, so the end must be found again or the new header would
  // overwrite stored data.
  if (tempFile_seekLast(t) < 0 || tempFile_write(t, &h, sizeof h) != static_cast<int>(sizeof h)) return -1;
  if (length && tempFile_write(t, params, length) != length) return -1;
  return tempFile_getWritten(t) == p + sizeof h + length ? 0 : -1;
}

// Returns -1 when the page wrote no block, which replay reads as plain data up to the page end.
LONG cmdBlockWriteFinish(SpoolJobData* jd) {
  LONG first = jd->cursor.first;
  jd->cursor = CmdBlock{CMDBLOCK_IDLE, -1, -1, -1, 0, 0};
  return first;
}

// Slots are job-wide numbers, table entries count from the first stored page: with firstPage 5,
// slot 7 is entry 2. The signed 64-bit difference lets a slot below firstPage be refused instead
// of wrapping.
bool pageInfoOf(SpoolJobData* jd, WORD slot, BYTE item[PAGEINFO_SIZE]) {
  int64_t i = static_cast<int64_t>(slot) - jd->firstPage;
  if (i < 0 || i >= jd->pageCount) return false;
  return variableArray_getItem(&jd->pageInfo, static_cast<DWORD>(i), item) == 0;
}

// Invariants 1 and 2 of the page store (pagestore.h).
void assert_pagestore_state(StreamJobContext* ctx) {
#ifndef NDEBUG
  SpoolJobData* jd = ctx ? ctx->jobData : nullptr;
  if (!jd) return;
  DWORD w = SjcGet32(ctx->pageCtrl + PAGECTRL_STORING);
  assert(jd->mode != JOBDATA_PAGESTORE || (w & XLIC_STORING_PAGE) == XLIC_STORING_PAGE);
  for (DWORD i = 0; i < jd->pageCount; ++i) {
    PageIndexItem idx{};
    if (variableArray_getItem(&jd->pageIndex, i, &idx) == 0) assert(idx.start <= idx.end && idx.end <= jd->tmp.size);
  }
#else
  (void)ctx;
#endif
}

// Checks the store on the way out of every storing record.
struct StoreCheck {
  // The destructor runs on every return path, so early failures are checked too. A null context is
  // accepted because the object is built before the argument test.
  StreamJobContext* ctx;
  ~StoreCheck() { assert_pagestore_state(ctx); }
};

}  // namespace

// ---- Job output -------------------------------------------------------------

int jobOutput_enable(StreamJobContext* ctx) {
  if (!ctx) return -1;
  if (ctx->jobData) {
    jobOutput_close(ctx, TRUE);
    jobOutput_disable(ctx);
  }
  setStoring(ctx, 0);
  auto* jd = static_cast<SpoolJobData*>(std::calloc(1, sizeof(SpoolJobData)));
  if (!jd) return -1;
  jd->resource = resource_get_hInstance();
  // A zeroed handle is not the "no file" value, so it must be set by hand;
  // jobOutput_pageStoring_start opens a file only when it finds this one.
  jd->tmp.file = INVALID_HANDLE_VALUE;
  jd->cursor = CmdBlock{CMDBLOCK_IDLE, -1, -1, -1, 0, 0};
  variableArray_init(&jd->pageInfo);
  variableArray_init(&jd->pageIndex);
  ctx->jobData = jd;
  return 0;
}

// Nothing is flushed and the printer is not closed here, so jobOutput_close comes first, as
// jobOutput_enable does it.
int jobOutput_disable(StreamJobContext* ctx) {
  if (!ctx) return -1;
  setStoring(ctx, 0);
  SpoolJobData* jd = ctx->jobData;
  if (!jd) return 0;
  ctx->jobData = nullptr;
  jdPageEndToUse(jd);
  // A store never disposed: its file goes too rather than waiting for a purge.
  tempFile_closeAndDelete(&jd->tmp);
  std::free(jd);
  return 0;
}

int jobOutput_open(StreamJobContext* ctx, HANDLE printer, LPCWSTR) {
  if (!ctx || !ctx->jobData) return -1;
  setWord(ctx, PAGECTRL_OUTPUT_STATE, getWord(ctx, PAGECTRL_OUTPUT_STATE) | kOutputOpenBits);
  setStoring(ctx, 0);
  fewColorInit(ctx, fewColor(ctx), 0, 0, 0);
  SpoolJobData* jd = ctx->jobData;
  // A store set up before the output opened again is of no use now; its file
  // goes with it instead of being left open.
  jdPageEndToUse(jd);
  tempFile_closeAndDelete(&jd->tmp);
  tempFile_init(&jd->tmp, TRUE, jd->resource);
  jd->printer = drvio_printer_open(printer);
  jd->buffered = 0;
  // A failed open leaves the mode closed, so jdWrite and jdFlush refuse work instead of using a
  // null printer.
  jd->mode = jd->printer ? JOBDATA_PRINTER : JOBDATA_CLOSED;
  return jd->printer ? 0 : -1;
}

int jobOutput_close(StreamJobContext* ctx, BOOL flush) {
  if (!ctx) return -1;
  int r = 0;
  SpoolJobData* jd = ctx->jobData;
  if (jd && jd->mode != JOBDATA_CLOSED) {
    if (flush) {
      // Changing the direction first sends the bytes of an unfinished page to the store, so they
      // do not end up on the printer. The flush that follows then finds an empty buffer.
      if (jd->mode == JOBDATA_PAGESTORE) jdSetDirection(jd, JOBDATA_PRINTER);
      r = jdFlush(jd);
    }
    jd->buffered = 0;
    if (!drvio_printer_close(jd->printer)) r = -1;
    jd->printer = nullptr;
    jd->mode = JOBDATA_CLOSED;
  }
  setWord(ctx, PAGECTRL_OUTPUT_STATE, getWord(ctx, PAGECTRL_OUTPUT_STATE) & ~kOutputOpenBits);
  return r;
}

int jobOutput_isOpened(StreamJobContext* ctx) { return ctx && ctx->jobData && ctx->jobData->printer ? 1 : 0; }

int jobOutput_isWritable(StreamJobContext* ctx) {
  return jobOutput_isOpened(ctx) && outputAllowed(ctx) && ctx->jobData->mode != JOBDATA_CLOSED ? 1 : 0;
}

int jobOutput_spool_write(StreamJobContext* ctx, const BYTE* bytes, DWORD count) {
  if (!ctx || !ctx->jobData || !outputAllowed(ctx)) return -1;
  return jdWrite(ctx->jobData, count, bytes) == static_cast<int>(count) ? static_cast<int>(count) : -1;
}

int jobOutput_pageStoring_init(StreamJobContext* ctx, WORD firstSlot, WORD block) {
  StoreCheck check{ctx};
  // A store can be set up only when none exists. A block of 0 is refused because tableReserve
  // could then never add a slot.
  if (!ctx || !ctx->jobData || !outputAllowed(ctx) || storing(ctx) != 0 || block == 0) return -1;
  SpoolJobData* jd = ctx->jobData;
  setStoring(ctx, XLIC_STORING_READY);
  ctx->firstStoredSlot = firstSlot;
  ctx->storedCount = 0;
  jdPageEndToUse(jd);
  jd->firstPage = firstSlot;
  jd->storeStep = block;
  storeFileReset(jd);
  if (tableCreate(&jd->pageInfo, PAGEINFO_SIZE, block) || tableCreate(&jd->pageIndex, sizeof(PageIndexItem), block)) {
    variableArray_dispose(&jd->pageInfo);
    variableArray_dispose(&jd->pageIndex);
    return -1;
  }
  return 0;
}

int jobOutput_pageStoring_start(StreamJobContext* ctx, WORD slot, DWORD colorMode, DWORD captureBits, DWORD few1,
                                WORD few2, DWORD few3) {
  StoreCheck check{ctx};
  // The state must be exactly ready, so a second start without a stop fails. At least one capture
  // bit is needed, and none outside the mask.
  if (!ctx || !ctx->jobData || storing(ctx) != XLIC_STORING_READY || (captureBits & ~XLIC_STORE_MASK) ||
      !(captureBits & XLIC_STORE_MASK))
    return -1;
  SpoolJobData* jd = ctx->jobData;
  int r = 0;
  // Set before the remaining checks; when one of them fails, jobOutput_pageStoring_stop is what
  // brings the state back to ready.
  setStoring(ctx, XLIC_STORING_PAGE | captureBits);
  if (colorMode <= 2)
    setWord(ctx, PAGECTRL_COLOR_MODE, colorMode);
  else
    r = -1;
  fewColorInit(ctx, fewColor(ctx), few1, few2, few3);
  // The page must be the next slot of the store.
  if (static_cast<DWORD>(slot) != static_cast<DWORD>(jd->firstPage) + jd->pageCount) return -1;
  // Bytes still meant for the printer go out before the store takes over the buffer.
  if (jdFlush(jd) < 0) return -1;
  if (jd->tmp.file == INVALID_HANDLE_VALUE && tempFile_open(&jd->tmp) < 0) return -1;
  DWORD s = jd->pageCount;
  if (!tableReserve(&jd->pageInfo, s, jd->storeStep) || !tableReserve(&jd->pageIndex, s, jd->storeStep)) return -1;
  if (variableArray_setFillData(&jd->pageInfo, s, 0)) return -1;
  DWORD end = tempFile_getWritten(&jd->tmp);
  // Start and end are equal until the stop fills in the real end and the first block.
  PageIndexItem idx{end, end, -1};
  if (variableArray_setItem(&jd->pageIndex, s, &idx)) return -1;
  if (jd->cursor.state != CMDBLOCK_IDLE) return -1;
  jd->cursor = CmdBlock{CMDBLOCK_WRITING, -1, -1, -1, 0, end};
  if (tempFile_seekLast(&jd->tmp) < 0) return -1;
  // Done last, so that a failure above leaves the output directed at the printer.
  jdSetDirection(jd, JOBDATA_PAGESTORE);
  return r;
}

int jobOutput_pageStoring_stop(StreamJobContext* ctx, WORD) {
  StoreCheck check{ctx};
  if (!ctx || !ctx->jobData) return -1;
  DWORD w = storing(ctx);
  // With no page being stored this is a success, so a caller need not test the state first.
  if ((w & XLIC_STORING_PAGE) != XLIC_STORING_PAGE) return 0;
  SpoolJobData* jd = ctx->jobData;
  int r = 0;
  DWORD s = jd->pageCount;
  // A snapshot, because the page control record is overwritten by the next page.
  // jobOutput_output_aStoredPage_withOtherPageColor reads it back to choose the colour of the
  // page.
  BYTE info[PAGEINFO_SIZE] = {};
  memcpy(info + PAGEINFO_FEWCOLOR, fewColor(ctx), PAGECTRL_FEWCOLOR_SIZE);
  SjcPut32(info + PAGEINFO_COLORMODE, getWord(ctx, PAGECTRL_COLOR_MODE));
  if (variableArray_setItem(&jd->pageInfo, s, info)) r = -1;
  // The flush must come before the end position is read, or the buffered tail of the page would
  // fall outside its range.
  if (jd->mode != JOBDATA_PAGESTORE || jdFlush(jd) < 0) r = -1;
  PageIndexItem idx{};
  if (variableArray_getItem(&jd->pageIndex, s, &idx) == 0) {
    idx.end = tempFile_getWritten(&jd->tmp);
    idx.firstBlock = cmdBlockWriteFinish(jd);
    variableArray_setItem(&jd->pageIndex, s, &idx);
  } else {
    cmdBlockWriteFinish(jd);
    r = -1;
  }
  if (jd->mode == JOBDATA_PAGESTORE) jdSetDirection(jd, JOBDATA_PRINTER);
  // A failed page is not counted: replay cannot reach it, and the next start must use the same
  // slot again.
  if (r == 0 && jd->pageCount < 0xFFFF) ++jd->pageCount;
  // Clears the page and capture bits together; what remains must be the plain ready state.
  setStoring(ctx, w & ~0x3Fu);
  if (storing(ctx) != XLIC_STORING_READY) return -1;
  ++ctx->storedCount;
  return r;
}

int jobOutput_pageStoring_dispose(StreamJobContext* ctx) {
  StoreCheck check{ctx};
  if (!ctx || !ctx->jobData) return -1;
  DWORD w = storing(ctx);
  if (!(w & XLIC_STORING_READY)) return 0;
  // Refused while a page is open, since its table entries and cursor are still in use.
  if (w != XLIC_STORING_READY) return -1;
  SpoolJobData* jd = ctx->jobData;
  jdPageEndToUse(jd);
  int r = storeFileReset(jd);
  setStoring(ctx, 0);
  return r;
}

int spoolout_startpage(StreamJobContext* ctx, BYTE colorArg, BYTE binArg, BYTE paperArg, FLOAT width,
                       FLOAT height) {
  Writer w(ctx);
  // Only the values 1 and 2 of the low four bits write a colour comment, and it goes out before
  // the page begins. The value 3 writes none.
  BYTE low = colorArg & 0xF;
  if (low == 1 && xl_colorcomment(&w.out, 1)) return -1;
  if (low == 2 && xl_colorcomment(&w.out, 3)) return -1;
  XlBeginPageArgs a{};
  a.orientation = xl::ePortraitOrientation;
  a.mediaSource = binArg;
  a.mediaSize = paperArg == XLIC_PAPER_CUSTOM ? -1 : paperArg;
  a.customWidth = width;
  a.customHeight = height;
  a.customUnits = xl::eMillimeter;
  a.mediaType = nullptr;
  a.mediaDestination = -1;
  a.simplexMode = -1;
  a.duplexMode = -1;
  a.duplexSide = -1;
  return xl_beginpage(&w.out, &a);
}

int jobOutput_redirect_setcoordinate(StreamJobContext* ctx, const FLOAT matrix[6]) {
  if (!ctx || !ctx->jobData || (getWord(ctx, PAGECTRL_OUTPUT_STATE) & 7) != 7) return 0;
  // While transforms are captured, the matrix is kept as six 4-byte floats instead of being
  // written, so replay can still combine it with the matrix of the final placement.
  if ((storing(ctx) & 0x8021) == 0x8021) return cmdBlockWrite(ctx->jobData, CMDBLOCK_TRANSFORM, 24, matrix);
  Writer w(ctx);
  return xl_setcoordinate(&w.out, matrix);
}

int jobOutput_redirect_startpage(StreamJobContext* ctx, FLOAT width, FLOAT height, BYTE colorArg, BYTE binArg,
                                 BYTE paperArg) {
  if (!ctx || !ctx->jobData) return -1;
  if ((storing(ctx) & 0x8005) == 0x8005) {
    StoredStartPage sp{};
    sp.colorArg = colorArg;
    sp.binArg = binArg;
    sp.paperArg = paperArg;
    sp.width = width;
    sp.height = height;
    // Paper, tray and charge kind live in shared job records that later pages may change, so the
    // page takes its own copies and replay puts them back.
    memcpy(sp.outputPaper, ctx->layoutInfo + offsetof(layoutInfo, output), sizeof sp.outputPaper);
    sp.inputTray = SjcGet16(ctx->pageCtrl + PAGECTRL_INPUT_TRAY);
    sp.chargeKind = getWord(ctx, PAGECTRL_CHARGE_KIND);
    if (cmdBlockWrite(ctx->jobData, CMDBLOCK_STARTPAGE, sizeof sp, &sp)) return -1;
    // The push goes into the stored page data behind the block and pairs with the pop in
    // jobOutput_redirect_showpage. State changes of one stored page therefore do not reach another
    // replayed on the same sheet.
    Writer w(ctx);
    return xl_pushgs(&w.out);
  }
  return spoolout_startpage(ctx, colorArg, binArg, paperArg, width, height);
}

int jobOutput_redirect_showpage(StreamJobContext* ctx) {
  if (!ctx || !ctx->jobData) return -1;
  Writer w(ctx);
  if ((storing(ctx) & 0x8009) == 0x8009) {
    // Written before the block, so that on replay the graphics state is restored before the page
    // can end.
    if (xl_popgs(&w.out)) return -1;
    return cmdBlockWrite(ctx->jobData, CMDBLOCK_SHOWPAGE, 0, nullptr);
  }
  return xl_endpage(&w.out, 0);
}

int jobOutput_redirect_endpage(StreamJobContext* ctx) {
  if (!ctx || !ctx->jobData) return -1;
  if ((storing(ctx) & 0x8011) == 0x8011) return cmdBlockWrite(ctx->jobData, CMDBLOCK_ENDPAGE, 0, nullptr);
  return 0;
}

namespace {

// Copies count bytes of the store to the output in pieces.
int replayBytes(StreamJobContext* ctx, SpoolJobData* jd, DWORD count) {
  // Reads on from the current file position, so the caller must have placed it. The output must be
  // directed at the printer, as writing to the store would move that position.
  BYTE piece[kReplayPiece];
  while (count > 0) {
    DWORD n = count < kReplayPiece ? count : kReplayPiece;
    if (tempFile_read(&jd->tmp, piece, n) != static_cast<int>(n)) return -1;
    if (jdWrite(jd, n, piece) != static_cast<int>(n)) return -1;
    count -= n;
  }
  return 0;
}

// Applies a first, then b, for row vectors. If a doubles and shifts x by 10 and b shifts it by 5,
// r[4] is 10*1+5 = 15. r must not overlap a or b, which are still read after r[0] is written.
void multiply(const FLOAT a[6], const FLOAT b[6], FLOAT r[6]) {
  using L = long double;
  r[0] = static_cast<FLOAT>(L(a[0]) * b[0] + L(a[1]) * b[2]);
  r[1] = static_cast<FLOAT>(L(a[0]) * b[1] + L(a[1]) * b[3]);
  r[2] = static_cast<FLOAT>(L(a[2]) * b[0] + L(a[3]) * b[2]);
  r[3] = static_cast<FLOAT>(L(a[2]) * b[1] + L(a[3]) * b[3]);
  r[4] = static_cast<FLOAT>(L(a[4]) * b[0] + L(a[5]) * b[2] + b[4]);
  r[5] = static_cast<FLOAT>(L(a[4]) * b[1] + L(a[5]) * b[3] + b[5]);
}

int replayPage(StreamJobContext* ctx, SpoolJobData* jd, WORD slot, DWORD flags, const FLOAT matrix[6],
               BYTE colorArg, WORD inputBin) {
  if (tempFile_status(&jd->tmp) != 1) return -1;
  int64_t i = static_cast<int64_t>(slot) - jd->firstPage;
  if (i < 0 || i >= jd->pageCount || jd->cursor.state != CMDBLOCK_IDLE) return -1;
  PageIndexItem idx{};
  if (variableArray_getItem(&jd->pageIndex, static_cast<DWORD>(i), &idx)) return -1;
  if (idx.start > idx.end || idx.end > tempFile_getWritten(&jd->tmp)) return -1;
  CmdBlock& c = jd->cursor;
  c = CmdBlock{CMDBLOCK_READING, idx.firstBlock, -1, idx.firstBlock, idx.end, idx.start};
  if (tempFile_seekSet(&jd->tmp, idx.start) < 0) return -1;
  Writer w(ctx);
  for (;;) {
    // Raw page data runs up to the next block header, or to the page end after the last one.
    int64_t stop = c.nextHeader >= 0 ? c.nextHeader : idx.end;
    if (stop < c.position || stop > idx.end) return -1;
    if (replayBytes(ctx, jd, static_cast<DWORD>(stop - c.position))) return -1;
    c.position = static_cast<DWORD>(stop);
    if (c.nextHeader < 0) break;
    CmdBlockHeader h{};
    if (static_cast<uint64_t>(c.position) + sizeof h > idx.end ||
        tempFile_read(&jd->tmp, &h, sizeof h) != static_cast<int>(sizeof h))
      return -1;
    uint64_t paramEnd = static_cast<uint64_t>(c.position) + sizeof h + h.length;
    if (paramEnd > idx.end) return -1;
    // The distance counts from the start of this header and may not point into its own parameters,
    // so the chain always moves forward and the loop ends. An 8-byte header at 100 with 24
    // parameter bytes ends at 132; a distance of 80 leads to 180.
    if (h.distance) {
      uint64_t next = static_cast<uint64_t>(c.position) + h.distance;
      if (next < paramEnd || next > idx.end) return -1;
      c.nextHeader = static_cast<LONG>(next);
    } else {
      c.nextHeader = -1;
    }
    c.position += sizeof h;
    switch (h.type) {
      case CMDBLOCK_STARTPAGE: {
        StoredStartPage sp{};
        if (h.length != sizeof sp || tempFile_read(&jd->tmp, &sp, sizeof sp) != static_cast<int>(sizeof sp))
          return -1;
        // Without this flag the block is read and skipped, so several stored pages can share one
        // physical page: one replay begins it and another ends it with flag 2.
        if (flags & 1) {
          SjcPut16(ctx->pageCtrl + PAGECTRL_INPUT_TRAY, sp.inputTray);
          SjcPut32(ctx->pageCtrl + PAGECTRL_CHARGE_KIND, sp.chargeKind);
          memcpy(ctx->layoutInfo + offsetof(layoutInfo, output), sp.outputPaper, sizeof sp.outputPaper);
          // 0xFFFF keeps the tray the page was stored with; any other value replaces it.
          BYTE bin = inputBin == 0xFFFF ? sp.binArg : static_cast<BYTE>(inputBin);
          if (spoolout_startpage(ctx, colorArg, bin, sp.paperArg, sp.width, sp.height)) return -1;
        }
        break;
      }
      case CMDBLOCK_SHOWPAGE:
        if (h.length != 0) return -1;
        if ((flags & 2) && xl_endpage(&w.out, 0)) return -1;
        break;
      case CMDBLOCK_ENDPAGE:
        if (h.length != 0) return -1;
        break;
      case CMDBLOCK_TRANSFORM: {
        FLOAT stored[6];
        if (h.length != sizeof stored || tempFile_read(&jd->tmp, stored, sizeof stored) != 24) return -1;
        // The caller's matrix is read only under this flag, and is applied after the stored one.
        if (flags & 8) {
          FLOAT m[6];
          multiply(stored, matrix, m);
          if (xl_setcoordinate(&w.out, m)) return -1;
        }
        break;
      }
      default:
        return -1;
    }
    c.position = static_cast<DWORD>(paramEnd);
  }
  // Idle again, so that the next replay or page start passes its cursor check.
  c = CmdBlock{CMDBLOCK_IDLE, -1, -1, -1, 0, 0};
  return 0;
}

}  // namespace

int jobOutput_output_aStoredPage_withOtherPageColor(StreamJobContext* ctx, const FLOAT matrix[6], DWORD flags,
                                                    WORD slot, WORD otherSlot, DWORD colorKind, WORD inputBin) {
  if (!ctx || !ctx->jobData || !outputAllowed(ctx)) return -1;
  if (!(storing(ctx) & XLIC_STORING_READY)) return 0;
  // The high bit marks a number that is no slot; two real slots must differ, or a page would be
  // merged with itself.
  if (!(slot & 0x8000) && slot == otherSlot) return -1;
  SpoolJobData* jd = ctx->jobData;
  BYTE rec[PAGECTRL_FEWCOLOR_SIZE] = {};
  DWORD mode = 0;
  BYTE info[PAGEINFO_SIZE];
  bool otherIsSlot = !(otherSlot & 0x8000);
  if (!(slot & 0x8000)) {
    if (pageInfoOf(jd, slot, info)) {
      memcpy(rec, info + PAGEINFO_FEWCOLOR, sizeof rec);
      mode = SjcGet32(info + PAGEINFO_COLORMODE);
    }
    if (otherIsSlot) {
      DWORD otherMode = 0;
      if (pageInfoOf(jd, otherSlot, info)) {
        otherMode = SjcGet32(info + PAGEINFO_COLORMODE);
        const XLStageOps* st = SjcStages(ctx);
        if (st->fewColorMerge) st->fewColorMerge(ctx, rec, info + PAGEINFO_FEWCOLOR);
      }
      // Two pages on one sheet share one mode: 2 if either has it, else 1, even when both are
      // still 0. Modes 0 and 1 give 1, modes 1 and 2 give 2.
      mode = (mode == 2 || otherMode == 2) ? 2 : 1;
    }
  } else if (otherIsSlot) {
    if (pageInfoOf(jd, otherSlot, info)) {
      memcpy(rec, info + PAGEINFO_FEWCOLOR, sizeof rec);
      mode = SjcGet32(info + PAGEINFO_COLORMODE);
    }
  } else {
    mode = 1;
  }
  // The default argument for spoolout_startpage. A stage hook may replace it after seeing the
  // merged few-colour record.
  BYTE arg = colorKind != 0 ? 3 : (mode == 2 ? 2 : 1);
  const XLStageOps* st = SjcStages(ctx);
  if (st->fewColorArg) arg = st->fewColorArg(ctx, rec, arg);
  setWord(ctx, PAGECTRL_COLOR_MODE, mode);
  // The merged count, as the colour-count word of the page.
  SjcPut16(ctx->pageCtrl + PAGECTRL_FEWCOLOR_WORD, SjcGet16(rec + 4));
  return replayPage(ctx, jd, slot, flags, matrix, arg, inputBin);
}

// The mode is open only while the output is fully open and the mode word is 0. In every other
// case, a closed output included, it counts as fixed.
int jobOutput_isFixedAutoColorMode(StreamJobContext* ctx) {
  if (!ctx) return 0;
  if ((getWord(ctx, PAGECTRL_OUTPUT_STATE) & 7) == 7 && getWord(ctx, PAGECTRL_COLOR_MODE) == 0) return 0;
  return 1;
}

int jobOutput_isFixedVagueAutoColor(StreamJobContext* ctx) {
  if (!ctx || jobOutput_isFixedAutoColorMode(ctx)) return 0;
  return SjcGet32(ctx->jobInfo + offsetof(jobInfo, vagueAuto)) ? 0 : 1;
}

// Works only while the mode is undecided, so a mode already chosen is never overwritten here.
int jobOutput_setColorModeToColor(StreamJobContext* ctx) {
  if (!ctx || jobOutput_isFixedAutoColorMode(ctx)) return -1;
  setWord(ctx, PAGECTRL_COLOR_MODE, 2);
  return 0;
}
