// Runs bytes through the spool side as one job, for the fuzz targets of the
// stream: a fresh host root once, printer output dropped. RunJob is the
// spooler's job (its parser thread and the hand-off); ParseWhole runs the
// same parse on the calling thread: for a fuzz input, a job's thread start
// and hand-off cost many times what its parse costs.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "registry/hostreg.h"
#include "spool/spoolint.h"
#include "tests/fuzz/scratch.h"
#include "win/host.h"
#include "win/windows.h"

extern "C" {
BOOL WINAPI DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD count, PDWORD written);
void WINAPI DrvSplClose(HANDLE job);
void WINAPI DrvSplAbort(HANDLE job);
}

namespace spoolfuzz {

inline BOOL WINAPI Drop(HANDLE, LPVOID, DWORD count, LPDWORD written) {
  *written = count;
  return TRUE;
}

// Threads of the process now, from /proc (0 when it cannot be read).
inline long ThreadCount() {
  char buf[512];
  int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  // Field 20, counted from the command's closing parenthesis (field 2).
  const char* p = strrchr(buf, ')');
  for (int field = 2; p && field < 20; ++field) p = strchr(p + 1, ' ');
  return p ? strtol(p + 1, nullptr, 10) : 0;
}

// A job's parser thread signals its end before it has exited: what it frees
// on the way out (its thread-local blocks) would fall into the next input,
// and libFuzzer takes an input with more allocations than frees for a leak
// and checks the whole heap. Waits until the thread is gone, or a while.
inline void AwaitThreads(long before) {
  if (!before) return;
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (ThreadCount() > before) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) > 100000000L) return;
    sched_yield();
  }
}

// The host root once per process; at every input, what the spool side and
// the registry keep from one job to the next is dropped (a purge that found
// the list empty is not run again while nothing commits, the registry's
// kept reads): each input reads them as the first did.
inline void Init() {
  TFReg_Forget();
  HostRegistryForget();
  static bool done = false;
  if (done) return;
  done = true;
  const std::string root = fuzzscratch::Dir("orvu-spoolfuzz");
  if (root.empty() || !HostSetRoot(root.c_str())) abort();
  drvio_setWritePrinter(Drop);
}

// The stream in buffers of `piece` bytes (0 or more than the size: whole);
// abort ends the job as a cancelled one.
inline void RunJob(const BYTE* data, size_t size, size_t piece, bool abortJob) {
  Init();
  const long threads = ThreadCount();
  // Any non-null printer handle: the job output only passes it on.
  HANDLE job = SpoolStartJobWithoutModel(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(1)), 1);
  if (!job) abort();
  if (!piece || piece > size) piece = size ? size : 1;
  for (size_t at = 0; at < size; at += piece) {
    DWORD written = 0;
    DWORD n = static_cast<DWORD>(size - at < piece ? size - at : piece);
    if (!DrvSplWritePrinter(job, const_cast<BYTE*>(data + at), n, &written)) break;
    if (written != n) abort();
  }
  if (abortJob) DrvSplAbort(job);
  DrvSplClose(job);
  AwaitThreads(threads);
}

// The job's whole stream already in its ring and its end posted: the
// parser never waits, so it runs here, as the parser thread runs a job of
// mode 0 (a printer without a model file has that mode), and the job is
// then released as the spooler's close releases it.
inline void ParseWhole(const BYTE* data, size_t size) {
  // Fuzz inputs are far smaller than the ring; a larger one takes the
  // spooler's road, so that no size goes unparsed.
  if (size > SJC_RING_SIZE) return RunJob(data, size, 0, false);
  Init();
  static auto* ctx = static_cast<StreamJobContext*>(malloc(sizeof(StreamJobContext)));
  static auto* ring = static_cast<BYTE*>(malloc(SJC_RING_SIZE));
  if (!ctx || !ring) abort();
  memset(ctx, 0, sizeof *ctx);
  InitializeCriticalSection(&ctx->devmodeLock);
  InitializeCriticalSection(&ctx->throughLock);
  ctx->signature = SJC_SIGNATURE;
  ctx->printer = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(1));
  ctx->jobId = 1;
  ctx->state = SJC_STATE_CREATED;
  ctx->stages = XLStages_Default();
  ctx->heap = HeapCreate(0, 1, 0);
  if (!ctx->heap) abort();
  ctx->jobGood = 1;
  if (size) memcpy(ring, data, size);
  ctx->ring = ring;
  ctx->ringHead = size;
  ctx->inputEnded = 1;
  XLParseGroups(ctx);
  const XLStageOps* st = SjcStages(ctx);
  if (st->exitColor) st->exitColor(ctx);
  if (st->exitCgs) st->exitCgs(ctx);
  if ((ctx->colorState || ctx->cgsState) && st->abort) st->abort(ctx);
  if (ctx->jobData) jobOutput_disable(ctx);
  // The end of input hands the document monitor's job on.
  if (ctx->docMonJob) abort();
  XLDataListFree(ctx, &ctx->linkedImages);
  free(ctx->jclBlock);
  HeapDestroy(ctx->heap);
  DeleteCriticalSection(&ctx->devmodeLock);
  DeleteCriticalSection(&ctx->throughLock);
}

}  // namespace spoolfuzz
