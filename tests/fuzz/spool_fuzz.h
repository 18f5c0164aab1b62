// Runs bytes through the spool side's hooks as one job, for the fuzz
// targets of the stream: a fresh host root once, printer output dropped.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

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

inline void Init() {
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
}

}  // namespace spoolfuzz
