// fuzz-libs: orvuspool orvucore orvuxl winspool winreg winkernel
// The spool side's tokenizer and grouping over any stream. The first byte
// chooses the road: from 0xE0 up the spooler's job, its parser thread and
// the hand-off, bit 4 aborting the job and bits 0 to 3 the buffer size (0:
// whole); below, the same parse on this thread. The hand-off does not
// depend on what the bytes say, so an eighth of the inputs covers it, and
// the rest run many times as fast.
#include "tests/fuzz/spool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] >= 0xE0)
    spoolfuzz::RunJob(data + 1, size - 1, data[0] & 0x0F, (data[0] & 0x10) != 0);
  else
    spoolfuzz::ParseWhole(data + 1, size - 1);
  return 0;
}
