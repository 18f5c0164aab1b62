// fuzz-libs: orvuspool orvucore orvuxl winspool winreg winkernel
// The spool side's tokenizer and grouping over any stream: the first byte
// picks the buffer size and whether the job is aborted.
#include "tests/fuzz/spool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = data[0] & 0x7F;
  bool abortJob = (data[0] & 0x80) != 0;
  spoolfuzz::RunJob(data + 1, size - 1, piece, abortJob);
  return 0;
}
