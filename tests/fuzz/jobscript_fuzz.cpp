// fuzz-libs:
// fuzz-sources: tools/printjob/jobscript.cpp
// Job scripts of the print runner: any text parses or fails with a message.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/printjob/jobscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  printjob::Job job;
  std::string err;
  bool ok = printjob::ParseScript(std::string(reinterpret_cast<const char *>(data), size), &job, &err);
  if (!ok && err.empty()) __builtin_trap();  // a failure always says why
  if (ok && job.pages.empty()) __builtin_trap();
  if (!ok) return 0;
  // Read without the commands, each page read again gives what the whole
  // parse kept.
  const std::string text(reinterpret_cast<const char *>(data), size);
  printjob::Job light;
  if (!printjob::ParseScript(text, &light, &err, false) || light.pages.size() != job.pages.size()) __builtin_trap();
  for (size_t i = 0; i < light.pages.size(); ++i) {
    std::vector<printjob::Command> commands;
    if (!printjob::ReadPageCommands(text, light.pages[i], &commands, &err)) __builtin_trap();
    if (commands.size() != job.pages[i].commands.size()) __builtin_trap();
    for (size_t k = 0; k < commands.size(); ++k)
      if (commands[k].line != job.pages[i].commands[k].line || commands[k].n != job.pages[i].commands[k].n ||
          commands[k].text != job.pages[i].commands[k].text)
        __builtin_trap();
  }
  return 0;
}
