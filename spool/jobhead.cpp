// The printer job's ZJCL header, PCL XL stream header and trailer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cddd.h"
#include "core/kvlib.h"
#include "core/logout.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "spool/spoolint.h"
#include "xlctl.h"
#include "zjcl.h"

namespace {

constexpr DWORD kJobAttrCap = ZJCL_CAP_JOBATTR;
constexpr DWORD kDriverVersionId = 8205;

// Only an answer of exactly 1 selects the JOBATTR spelling; every other return means the plain
// one. The booklet patch and the job trailer both ask here, so the two agree on one device.
bool jobAttrDialect(PFINFO f) { return kvLib_CheckCapability_Indirect(f->main, kJobAttrCap) == 1; }

// storedCount goes up once for each page that jobOutput_pageStoring_stop closes, so the result is
// final only after the last page has been stored.
int bookletFromContext(const StreamJobContext* ctx) {
  BOOL cover = SjcGet32(ctx->jobInfo + offsetof(jobInfo, oneSidedCover)) != 0;
  return BookletValue(ctx->storedCount, cover);
}

bool bookletApplies(const StreamJobContext* ctx) {
  return SjcGet32(ctx->jobInfo + offsetof(jobInfo, deferHeader)) == 1;
}

// A short write counts as failure. Zero bytes succeed without a call to PutData.
BOOL putAll(StreamJobContext* ctx, const void* bytes, DWORD n) {
  if (n == 0) return TRUE;
  return PutData(ctx, static_cast<const BYTE*>(bytes), n) == static_cast<LONG>(n);
}

BOOL headFromBlock(StreamJobContext* ctx, PFINFO f) {
  const BYTE* text = nullptr;
  DWORD length = 0, placeholder = 0;
  if (!jclHeaderBlock_item(ctx->jclBlock, ctx->jclBlockSize, ctx->headerIndex, &text, &length, &placeholder))
    return FALSE;
  // The block stays with the job; the patch goes into a copy of the text.
  auto* copy = static_cast<char*>(std::malloc(length ? length : 1));
  // A zero length asks for one byte, because malloc(0) may return null and would be taken here for
  // a failure.
  if (!copy) return FALSE;
  memcpy(copy, text, length);
  if (bookletApplies(ctx))
    zjcl_overwriteZJCLCommandsBKTP(jobAttrDialect(f), bookletFromContext(ctx), placeholder, copy, length);
  BOOL ok = putAll(ctx, copy, length);
  std::free(copy);
  return ok;
}

BOOL headBuilt(StreamJobContext* ctx, PFINFO f) {
  // The size must come from the same main and linked records as the text written below, since it
  // is the capacity given to zjcl_getZJCLCommandsHead.
  int size = zjcl_bufferSizeHead(f->main, f->linked);
  if (size <= 0) return FALSE;
  auto* buffer = static_cast<char*>(std::calloc(1, static_cast<size_t>(size)));
  if (!buffer) return FALSE;
  ZJCLHeaderArgs a{};
  a.devmode = ctx->jobStartDevmode;
  a.printerData = ctx->printerData;
  a.documentName = ctx->docName;
  a.hardCoded = 1;
  a.fax = nullptr;
  a.printer = ctx->printer;
  a.booklet = static_cast<WORD>(bookletApplies(ctx) ? bookletFromContext(ctx) : 0);
  // Room for 64 characters and the terminator. A failed lookup leaves an empty name, and the last
  // element is forced to zero so that the name ends in either case.
  DWORD cch = 65;
  if (!kvLib_GetJobHeaderUserName(a.userName, &cch)) a.userName[0] = 0;
  a.userName[64] = 0;
  // The monitor job has to be made before the header text, which carries its id and flag. If a
  // condition fails, docMonFlag stays 0 from the initialisation of the arguments.
  if (CoreDDM_GetValueEx(ctx->jobStartDevmode, ctx->printerData, 8201) > 0 &&
      CoreDDM_GetValueEx(ctx->jobStartDevmode, ctx->printerData, 1321) > 0 && pxdm_IsValid()) {
    PXDM_PARAM p{};
    p.printer = ctx->printer;
    p.devmode = ctx->jobStartDevmode;
    p.printerData = ctx->printerData;
    p.main = f->main;
    p.linked = f->linked;
    p.document = ctx->docName;
    p.user = a.userName;
    p.port = ctx->portName;
    p.printerName = ctx->printerName;
    p.resource = resource_get_hInstance();
    p.destIndex = 0;
    p.destCount = 1;
    HZDM h = Plexane_Ready(&p, a.docMonJobId);
    if (h) {
      ctx->docMonJob = h;
      a.docMonFlag = 1;
    } else {
      a.docMonJobId[0] = 0;
    }
  }
  int n = zjcl_getZJCLCommandsHead(f->main, f->linked, &a, buffer, static_cast<DWORD>(size));
  BOOL ok = n >= 0 && putAll(ctx, buffer, static_cast<DWORD>(n));
  std::free(buffer);
  return ok;
}

}  // namespace

// Pages are rounded up to groups of four and each group counts two; a cover adds two pages first
// and takes one off the result. Five pages give (5+3)/4*2 = 4, or with a cover (5+5)/4*2-1 = 3.
// The 64-bit sum cannot wrap for a count near the DWORD limit.
int BookletValue(DWORD s, BOOL cover) {
  int64_t v = cover ? ((static_cast<int64_t>(s) + 5) / 4) * 2 - 1 : ((static_cast<int64_t>(s) + 3) / 4) * 2;
  return static_cast<int>(v);
}

// An offset of 0 means that the text has no placeholder, which is a success. For booklet 4 the
// command takes 26 of 38 characters in the JOBATTR form and 7 of 20 in the plain one.
BOOL zjcl_overwriteZJCLCommandsBKTP(BOOL jobAttr, int booklet, DWORD offset, char* text, DWORD length) {
  if (offset == 0) return TRUE;
  char cmd[64];
  int n = jobAttr ? snprintf(cmd, sizeof cmd, "@PJL SET JOBATTR=\"@BKTP=%d\"", booklet)
                  : snprintf(cmd, sizeof cmd, "@BKTP=%d", booklet);
  DWORD room = jobAttr ? 38 : 20;
  // Only over the placeholder's spaces, inside the text.
  if (n < 0 || static_cast<DWORD>(n) > room || static_cast<uint64_t>(offset) + static_cast<DWORD>(n) > length)
    return FALSE;
  // The terminator is not copied, so the header text goes on unbroken after the command and the
  // rest of the placeholder stays as it was.
  memcpy(text + offset, cmd, static_cast<size_t>(n));
  return TRUE;
}

int zjcl_getZJCLCommandsTail(BOOL jobAttr, char* buffer, DWORD capacity) {
  int a = zjclUtil_WriteUniversalExit(buffer, capacity);
  if (a < 0) return -1;
  const char* eoj = jobAttr ? "@PJL EOJ" : "@EOJO";
  size_t e = strlen(eoj);
  if (static_cast<uint64_t>(a) + e + 1 > capacity) return -1;
  memcpy(buffer + a, eoj, e + 1);
  // The delimiter starts on the terminator just copied, so no zero byte is left between the
  // command and its line end.
  int d = zjclUtil_GetCommandDelimiter(buffer + a + e, capacity - static_cast<DWORD>(a + e));
  if (d < 0) return -1;
  return a + static_cast<int>(e) + d;
}

BOOL OutputZJCL(StreamJobContext* ctx, BOOL head) {
  PFINFO f = cddd_Open(ctx->printer);
  if (!f) return FALSE;
  BOOL ok;
  if (head && !ctx->jclBlock && kvLib_WhatDevice(f->main, f->linked) == 2) {
    // Only the document's own header carries the destinations: a fax sent
    // with the header made here would reach nobody and look sent.
    Logout_OutputString(u"fax job without the document's job header: no destinations, the job fails");
    ok = FALSE;
  } else if (head) {
    ok = ctx->jclBlock ? headFromBlock(ctx, f) : headBuilt(ctx, f);
  } else {
    char tail[64];
    int n = zjcl_getZJCLCommandsTail(jobAttrDialect(f), tail, sizeof tail);
    ok = n >= 0 && putAll(ctx, tail, static_cast<DWORD>(n));
  }
  cddd_Close(f);
  return ok;
}

BOOL OutputHeader(StreamJobContext* ctx) {
  DWORD v = static_cast<DWORD>(CoreDDM_GetValueEx(ctx->devmode, ctx->printerData, kDriverVersionId));
  char first[96];
  // The low three bytes of the version value become the three numbers: 0x010203 prints as 1.2.3.
  // The text ends in a comma because the second part continues the same line.
  int n = snprintf(first, sizeof first, ") HP-PCL XL;2;1;KVQPL2-%u.%u.%u,", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  if (!putAll(ctx, first, static_cast<DWORD>(n))) return FALSE;
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  // These values stand when GetVersionExW fails. On newer Windows that call reports the version
  // the process manifest declares support for, which may be lower than the real one.
  DWORD major = 4, minor = 0;
  if (GetVersionExW(&os)) {
    major = os.dwMajorVersion;
    minor = os.dwMinorVersion;
  }
  char second[96];
  // The newline ends the PCL XL stream header; binary operators may follow only after it.
  n = snprintf(second, sizeof second, "%s%x.%x,%s%d.%d.%d.%d%c", "WINNT-", static_cast<unsigned>(major),
               static_cast<unsigned>(minor), "QPL2DRV-", 1, 0, 4, 0, '\n');
  return putAll(ctx, second, static_cast<DWORD>(n));
}
