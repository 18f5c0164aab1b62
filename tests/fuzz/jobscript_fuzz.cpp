// fuzz-libs:
// fuzz-sources: tools/printjob/jobscript.cpp
// Job scripts of the print runner: any text parses or fails with a message.
#include <cstdint>
#include <string>

#include "tools/printjob/jobscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  printjob::Job job;
  std::string err;
  bool ok = printjob::ParseScript(std::string(reinterpret_cast<const char *>(data), size), &job, &err);
  if (!ok && err.empty()) __builtin_trap();  // a failure always says why
  if (ok && job.pages.empty()) __builtin_trap();
  return 0;
}
