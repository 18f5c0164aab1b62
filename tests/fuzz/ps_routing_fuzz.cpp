// fuzz-libs: orvupsm_core
// Spooled buffers of a PostScript job as the spool side receives them:
// property records, their prefixes and splits, and PostScript, cut into
// buffers at the places the input chooses. Nothing may be read outside a
// buffer, and what reaches the port is never more than came in plus the
// job header and trailer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "spljob.h"
#include "splstate.h"
#include "win/windows.h"

namespace {
size_t g_port = 0;
BOOL CountWrite(HANDLE, LPVOID, DWORD size, LPDWORD written) {
  g_port += size;
  if (written) *written = size;
  return TRUE;
}
BOOL NoAbort(HANDLE) { return TRUE; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool attached = kvps::SplAttach(nullptr);
  if (!attached || size < 1) return 0;
  static const kvps::SplPortOps ops = {CountWrite, NoAbort};
  kvps::SetSplPortOps(&ops);
  g_port = 0;
  // Any non-null handle: the spooler calls made with it fail, as for a
  // printer that has gone, and the job goes on with defaults.
  HANDLE job = DrvSplStartDoc(reinterpret_cast<HANDLE>(uintptr_t(0x5151)), 1);
  if (!job) return 0;
  // The first byte gives the cut length step; the rest is the stream.
  const size_t step = size_t(data[0]) + 1;
  size_t fed = 0;
  for (size_t at = 1; at < size; at += step) {
    size_t n = size - at < step ? size - at : step;
    std::string buf(reinterpret_cast<const char *>(data + at), n);
    DWORD written = 0;
    if (!DrvSplWritePrinter(job, buf.data(), DWORD(buf.size()), &written)) break;
    if (written != n) __builtin_trap();
    fed += n;
  }
  DrvSplEndDoc(job);
  DrvSplClose(job);
  if (g_port > fed + 0x10000) __builtin_trap();
  return 0;
}
