// Execution of the renderer's control records.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cddd.h"
#include "ddd.h"
#include "ddm_access.h"
#include "render/xl/xlop.h"
#include "spool/spoolint.h"
#include "xlctl.h"

namespace {

using Handler = void (*)(StreamJobContext* ctx, const XLTagNode* last);

// The payload of the group's last node when it is embedded data.
const BYTE* payloadOf(const XLTagNode* last, DWORD* length) {
  if (!IsEmbedData(last)) return nullptr;
  *length = last->payloadLength;
  return last->payload;
}

// A payload of another size counts as none, so the record is ignored. The handlers rely on this
// when they read at fixed offsets without further bounds checks.
const BYTE* exactPayload(const XLTagNode* last, DWORD size) {
  DWORD n = 0;
  const BYTE* p = payloadOf(last, &n);
  return p && n == size ? p : nullptr;
}

FLOAT getFloat(const BYTE* p) {
  FLOAT f;
  memcpy(&f, p, 4);
  return f;
}

void putComment(StreamJobContext* ctx, const char* text) {
  XlOutput out;
  XlPutDataSink sink;
  xl_output_initPutData(
      &out, &sink, [](void* job, const BYTE* d, DWORD n) { return PutData(static_cast<StreamJobContext*>(job), d, n); },
      ctx);
  xl_comment(&out, text);
}

void onEnable(StreamJobContext* ctx, const XLTagNode*) { jobOutput_enable(ctx); }

// Besides switching the output off, this ends the header block's life: pointer and size are
// cleared together, so a later onOpenPrinter counts no items and picks index 0. The send counter
// is left alone.
void onDisable(StreamJobContext* ctx, const XLTagNode*) {
  jobOutput_disable(ctx);
  const XLStageOps* st = SjcStages(ctx);
  if (st->exitColor) st->exitColor(ctx);
  std::free(ctx->jclBlock);
  ctx->jclBlock = nullptr;
  ctx->jclBlockSize = 0;
}

void onOpen(StreamJobContext* ctx, const XLTagNode* last) {
  DWORD n = 0;
  const BYTE* p = payloadOf(last, &n);
  if (!p) return;
  // The name is not used further; the copy keeps the record's form.
  auto* name = static_cast<BYTE*>(std::calloc(1, static_cast<size_t>(n) + 2));
  if (!name) return;
  // The payload comes with a length, not a promised terminator; the two extra zero bytes from
  // calloc end the string.
  memcpy(name, p, n);
  jobOutput_open(ctx, ctx->printer, reinterpret_cast<LPCWSTR>(name));
  std::free(name);
}

void onClose(StreamJobContext* ctx, const XLTagNode*) {
  // The final flush failing is the job failing, not a quiet loss of its end.
  bool writable = jobOutput_isWritable(ctx) != 0;
  if (jobOutput_close(ctx, TRUE) < 0 && writable && !SjcAborted(ctx)) SjcFail(ctx);
}

void onStoringInit(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_PAGESTORING_INIT);
  if (p) jobOutput_pageStoring_init(ctx, SjcGet16(p), SjcGet16(p + 2));
}

// Runs only once the ready bit is set in the page control block; otherwise the record is dropped.
// The payload is five 32-bit words, the last holding two 16-bit values: 0x00020001 passes 1 as the
// second argument and 2 as the sixth.
void onStoringStart(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_PAGESTORING_START);
  if (!p || !(SjcGet32(ctx->pageCtrl + PAGECTRL_STORING) & XLIC_STORING_READY)) return;
  DWORD v[5];
  for (int i = 0; i < 5; ++i) v[i] = SjcGet32(p + 4 * i);
  jobOutput_pageStoring_start(ctx, static_cast<WORD>(v[4]), v[0], v[1], v[2], static_cast<WORD>(v[4] >> 16), v[3]);
}

void onStoringStop(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_PAGESTORING_STOP);
  if (!p) return;
  const XLStageOps* st = SjcStages(ctx);
  // The hook runs for a well-formed record even when the low storing bit is clear; that bit guards
  // just the stop call.
  if (st->exitCgs) st->exitCgs(ctx);
  if (SjcGet32(ctx->pageCtrl + PAGECTRL_STORING) & 1) jobOutput_pageStoring_stop(ctx, SjcGet16(p));
}

void onStoringDispose(StreamJobContext* ctx, const XLTagNode*) { jobOutput_pageStoring_dispose(ctx); }

void onReplay(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_OUTPUT_STOREDPAGE);
  if (!p) return;
  FLOAT m[6];
  for (int i = 0; i < 6; ++i) m[i] = getFloat(p + 4 * i);
  // A page that cannot be replayed is a page lost: the job fails rather
  // than print without it.
  if (jobOutput_output_aStoredPage_withOtherPageColor(ctx, m, SjcGet32(p + 24), SjcGet16(p + 28), SjcGet16(p + 30),
                                                      SjcGet32(p + 32), SjcGet16(p + 36)) < 0 &&
      jobOutput_isWritable(ctx) && !SjcAborted(ctx))
    SjcFail(ctx);
}

void onSetCoordinate(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_SETCOORDINATE);
  if (!p) return;
  FLOAT m[6];
  for (int i = 0; i < 6; ++i) m[i] = getFloat(p + 4 * i);
  jobOutput_redirect_setcoordinate(ctx, m);
}

void onStartPage(StreamJobContext* ctx, const XLTagNode* last) {
  const XLStageOps* st = SjcStages(ctx);
  if (st->initCgs) st->initCgs(ctx);
  const BYTE* p = exactPayload(last, XLIC_SIZE_STARTPAGE);
  if (!p) return;
  DWORD args = SjcGet32(p + 8);
  // Three one-byte arguments share one word, lowest byte first: 0x00030201 passes 1, 2 and 3.
  jobOutput_redirect_startpage(ctx, RoundPageSize(getFloat(p)), RoundPageSize(getFloat(p + 4)),
                               static_cast<BYTE>(args), static_cast<BYTE>(args >> 8), static_cast<BYTE>(args >> 16));
}

void onShowPage(StreamJobContext* ctx, const XLTagNode*) { jobOutput_redirect_showpage(ctx); }
void onEndPage(StreamJobContext* ctx, const XLTagNode*) { jobOutput_redirect_endpage(ctx); }

void onSetColorMode(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_SETCOLORMODE);
  if (!p) return;
  SjcPut32(ctx->jobInfo + offsetof(jobInfo, vagueAuto), SjcGet32(p));
  SjcPut32(ctx->pageCtrl + PAGECTRL_COLOR_MODE, SjcGet16(p + 4));
}

void onStartJob(StreamJobContext* ctx, const XLTagNode*) {
  TFReg_TryAllDelete();
  const XLStageOps* st = SjcStages(ctx);
  if (st->initColor) st->initColor(ctx);
}

// Holds a place in the handler table: a code without work still needs a callable entry, or the
// codes after it would reach the wrong handler.
void onNothing(StreamJobContext*, const XLTagNode*) {}

// A fax sent again to each destination opens the printer once for each:
// the n-th send's job header is the n-th item of the header block (the one
// that names that destination), not the first again.
void onOpenPrinter(StreamJobContext* ctx, const XLTagNode*) {
  // The counter stops at 65535 instead of wrapping to 0, so the subtraction below does not go
  // under zero.
  if (ctx->sends < 0xFFFF) ++ctx->sends;
  DWORD count = 0;
  if (ctx->jclBlock && ctx->jclBlockSize >= 4) memcpy(&count, ctx->jclBlock, 4);
  const DWORD n = ctx->sends - 1u;
  // With three items, sends one to three pick items 0, 1 and 2, and a fourth send stays on item 2.
  // Without a block, or with an empty one, the index is 0.
  ctx->headerIndex = static_cast<WORD>(count == 0 ? 0 : n < count ? n : count - 1);
}

// Model-file name after its last backslash, and the two packed versions.
bool versionInfo(StreamJobContext* ctx, char* out, size_t cap, long elapsed) {
  LPWSTR path = cdddGetFileName(ctx->printer);
  if (!path) return false;
  size_t n = 0, slash = 0;
  for (; path[n]; ++n)
    if (path[n] == u'\\') slash = n + 1;
  char file[MAX_PATH] = {};
  // The explicit length leaves the result unterminated; the zero-filled array and the one byte
  // held back supply the end. For a\b.ddd, slash is 2 and n is 7, so five characters are
  // converted.
  WideCharToMultiByte(CP_ACP, 0, path + slash, static_cast<int>(n - slash), file, MAX_PATH - 1, nullptr, nullptr);
  std::free(path);
  PFINFO f = cddd_Open(ctx->printer);
  if (!f) return false;
  DWORD mainVersion = f->main ? f->main->fileVersion : 0;
  DWORD linkedVersion = f->linked ? f->linked->fileVersion : 0;
  cddd_Close(f);
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  char sp[128] = {};
  WideCharToMultiByte(CP_ACP, 0, v.szCSDVersion, -1, sp, sizeof sp - 1, nullptr, nullptr);
  LONG driver = CoreDDM_GetValueEx(ctx->devmode, ctx->printerData, 8205);
  snprintf(out, cap, "[%ldms][%s:%lx:%lx][%lx:%lx:%lx:%lx:%s][%lx]", elapsed, file,
           static_cast<unsigned long>(mainVersion), static_cast<unsigned long>(linkedVersion),
           static_cast<unsigned long>(v.dwMajorVersion), static_cast<unsigned long>(v.dwMinorVersion),
           static_cast<unsigned long>(v.dwBuildNumber), static_cast<unsigned long>(v.dwPlatformId), sp,
           static_cast<unsigned long>(static_cast<DWORD>(driver)));
  return true;
}

void onTimeOut(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_TIMEOUT);
  if (!p) return;
  char text[1200];
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ms.
  long elapsed = static_cast<long>(static_cast<DWORD>(GetTickCount() - ctx->timerStart));
  switch (p[0]) {
    case XLIC_TIME_JOBSTART: {
      SYSTEMTIME t{};
      GetLocalTime(&t);
      char doc[SJC_NAME_CHARS * 2] = {}, port[SJC_NAME_CHARS * 2] = {};
      WideCharToMultiByte(CP_ACP, 0, ctx->docName, -1, doc, sizeof doc - 1, nullptr, nullptr);
      WideCharToMultiByte(CP_ACP, 0, ctx->portName, -1, port, sizeof port - 1, nullptr, nullptr);
      // Names go in as text, never as a format.
      snprintf(text, sizeof text, "\"[%04d,%02d/%02d,%02d:%02d:%02d][%s][%s]\"", t.wYear, t.wMonth, t.wDay, t.wHour,
               t.wMinute, t.wSecond, doc, port);
      text[255] = 0;
      ctx->timerStart = GetTickCount();
      break;
    }
    case XLIC_TIME_PAGESTART:
    case XLIC_TIME_PHYSICALEND:
    case XLIC_TIME_LOGICALEND:
    case XLIC_TIME_JOBEND: {
      static const char* const kMarks[] = {"StartPage", "EndPage of Physical", "EndPage of Logical", "EndJob"};
      // The index is the distance from XLIC_TIME_PAGESTART, so these four codes must stay
      // consecutive and in the order of the table.
      snprintf(text, sizeof text, "\"[%ldms]%s\"", elapsed, kMarks[p[0] - XLIC_TIME_PAGESTART]);
      break;
    }
    case XLIC_TIME_VERSION:
      if (!versionInfo(ctx, text, sizeof text, elapsed)) snprintf(text, sizeof text, "[%ldms][NO Versions]", elapsed);
      break;
    default:
      snprintf(text, sizeof text, "\"[%ldms]\"", elapsed);
      break;
  }
  putComment(ctx, text);
}

void onBeginStamp(StreamJobContext* ctx, const XLTagNode*) { ctx->stampFlag = 1; }
void onEndStamp(StreamJobContext* ctx, const XLTagNode*) { ctx->stampFlag = 0; }

// Clears the marks of an earlier link and frees its images before the hook runs. onLinkEnd acts on
// the result only if linking has become nonzero in between.
void onLinkStart(StreamJobContext* ctx, const XLTagNode*) {
  ctx->linking = 0;
  ctx->engineBegun = 0;
  XLDataListFree(ctx, &ctx->linkedImages);
  const XLStageOps* st = SjcStages(ctx);
  if (st->linkImageStart) st->linkImageStart(ctx);
}

void onLinkEnd(StreamJobContext* ctx, const XLTagNode*) {
  const XLStageOps* st = SjcStages(ctx);
  if (!ctx->linking) {
    ctx->engineBegun = 0;
    return;
  }
  if (st->linkImageEnd && st->linkImageEnd(ctx) == 1 && ctx->currentGroup) {
    // The collected image takes the record's place as one composite group.
    FreeOperator(ctx, ctx->currentGroup);
    ctx->currentGroup->head = ctx->linkedImages;
    ctx->currentGroup->op = xl::kSetCursor;
    ctx->currentGroup->mark = XL_GROUP_COMPOSITE;
    // Ownership has moved to the group; with the pointer left in place, the next onLinkStart would
    // free nodes the group still holds.
    ctx->linkedImages = nullptr;
    ctx->linking = 0;
  }
  ctx->engineBegun = 0;
}

// A longer payload is accepted and its first XLIC_DEVMODE_SIZE bytes are used; a shorter one is
// ignored. The copy is made under devmodeLock so that code holding the lock cannot see a
// half-written block.
void onSetDevMode(StreamJobContext* ctx, const XLTagNode* last) {
  DWORD n = 0;
  const BYTE* p = payloadOf(last, &n);
  if (!p || n < XLIC_DEVMODE_SIZE) return;
  EnterCriticalSection(&ctx->devmodeLock);
  memcpy(ctx->devmode, p, XLIC_DEVMODE_SIZE);
  LeaveCriticalSection(&ctx->devmodeLock);
}

void onSetPrinterData(StreamJobContext* ctx, const XLTagNode* last) {
  if (const BYTE* p = exactPayload(last, XLIC_SIZE_SETPRINTERDATA)) memcpy(ctx->printerData, p, SJC_PRINTERDATA_SIZE);
}

// A name over the limit is dropped whole, not cut. The bytes after the copied part keep what they
// held, so a shorter name has to bring its own terminator; the last element is zeroed in any case.
void onSetDocName(StreamJobContext* ctx, const XLTagNode* last) {
  DWORD n = 0;
  const BYTE* p = payloadOf(last, &n);
  if (!p || n > XLIC_DOCNAME_KEPT_MAX) return;
  memcpy(ctx->docName, p, n);
  ctx->docName[SJC_NAME_CHARS - 1] = 0;
}

void onSetJobInfo(StreamJobContext* ctx, const XLTagNode* last) {
  if (const BYTE* p = exactPayload(last, XLIC_SIZE_SETJOBINFO)) memcpy(ctx->jobInfo, p, SJC_JOBINFO_SIZE);
}

void onSetLayout(StreamJobContext* ctx, const XLTagNode* last) {
  if (const BYTE* p = exactPayload(last, XLIC_SIZE_SETLAYOUTINFO)) memcpy(ctx->layoutInfo, p, SJC_LAYOUT_SIZE);
}

void onSetPageCtrl(StreamJobContext* ctx, const XLTagNode* last) {
  const BYTE* p = exactPayload(last, XLIC_SIZE_SETPAGECTRL);
  if (!p) return;
  // The output state and the few-colour state are the spool side's own.
  BYTE keep[4 + PAGECTRL_FEWCOLOR_SIZE];
  memcpy(keep, ctx->pageCtrl, 4);
  memcpy(keep + 4, ctx->pageCtrl + PAGECTRL_FEWCOLOR, PAGECTRL_FEWCOLOR_SIZE);
  // The record replaces the whole block, so the two kept ranges must be saved before this copy and
  // put back after it; the values the record brings for them are discarded.
  memcpy(ctx->pageCtrl, p, SJC_PAGECTRL_SIZE);
  memcpy(ctx->pageCtrl, keep, 4);
  memcpy(ctx->pageCtrl + PAGECTRL_FEWCOLOR, keep + 4, PAGECTRL_FEWCOLOR_SIZE);
}

void onSetJclHeaders(StreamJobContext* ctx, const XLTagNode* last) {
  DWORD n = 0;
  const BYTE* p = payloadOf(last, &n);
  if (!p) return;
  uint64_t span = jclHeaderBlock_checkedSize(p, n);
  if (!span) return;
  auto* block = static_cast<BYTE*>(std::calloc(1, n));
  if (!block) return;
  memcpy(block, p, n);
  JCLHeaderBlock head;
  memcpy(&head, block, sizeof head);
  // Positions inside the copy, as offsets: the record's words are 32 bits.
  head.items = JCLHEADER_HEAD_SIZE;
  // The product is formed in 64 bits before it is narrowed. Three items of 100 bytes put this
  // position 300 bytes after the head.
  head.offsets = static_cast<DWORD>(JCLHEADER_HEAD_SIZE + static_cast<uint64_t>(head.count) * head.itemSize);
  memcpy(block, &head, sizeof head);
  // The old block goes only once the new one is complete, so a failed allocation leaves the
  // previous headers in use.
  std::free(ctx->jclBlock);
  ctx->jclBlock = block;
  ctx->jclBlockSize = n;
}

// Indexed by code minus XLIC_FIRST, so the order must follow the codes. The array size comes from
// the code range: too few initialisers would leave null entries at the end that still compile.
constexpr Handler kHandlers[XLIC_LAST - XLIC_FIRST + 1] = {
    onEnable,        onDisable,      onOpen,           onClose,      onStoringInit,   onStoringStart,
    onStoringStop,   onStoringDispose, onReplay,       onSetCoordinate, onStartPage, onShowPage,
    onEndPage,       onSetColorMode, onStartJob,       onOpenPrinter, onNothing,      onTimeOut,
    onBeginStamp,    onEndStamp,     onLinkStart,      onLinkEnd,    onSetDevMode,    onSetPrinterData,
    onSetDocName,    onSetJobInfo,   onSetLayout,      onSetPageCtrl, onSetJclHeaders,
};
static_assert(std::size(kHandlers) == 29);

}  // namespace

// Rounds to one decimal in integers: 8.27 becomes 827, then 832 / 10 = 83, and 8.3 is returned.
FLOAT RoundPageSize(FLOAT w) {
  double t = std::trunc(static_cast<double>(w) * 100.0);
  // The negated form also catches NaN, for which the comparisons are false. Such values come back
  // unrounded rather than reach the integer conversion.
  if (!(t > -2147483648.0 && t < 2147483647.0)) return w;
  long long v = static_cast<long long>(t);
  return static_cast<FLOAT>(((v + 5) / 10) * 0.1);
}

// Entry point for a control record group. The command byte selects a handler, which gets the
// ring's last node as the possible payload; a missing, mistyped or out-of-range code is ignored
// without an error.
void ParseKVNTKMUMComm(StreamJobContext* ctx, XLOperatorGroup* group) {
  if (!group || !group->head) return;
  const XLTagNode* value = SearchAttributeData(group->head, XLCTL_ATTR_COMMAND);
  if (!value || value->tag != XLCTL_TAG_UBYTE || value->payloadLength != 1) return;
  BYTE code = value->payload[0];
  if (code < XLIC_FIRST || code > XLIC_LAST) return;
  // Set just for the duration of the handler, because onLinkEnd replaces the group's contents
  // through it; it is cleared afterwards so no stale pointer remains.
  ctx->currentGroup = group;
  kHandlers[code - XLIC_FIRST](ctx, group->head->prev);
  ctx->currentGroup = nullptr;
}
