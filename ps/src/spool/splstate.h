// Process-wide state of the spool-side DLL: the module's place, the
// private heap behind every MemBlock, the debug level and log file, the
// clean-up list and the port the job data leave by.
#pragma once

#include <string>

#include "win/windows.h"

namespace kvps {

// Machine key of the driver's own settings ("MaxHeapSize", "DebugLevel").
extern const WCHAR kDriverKey[];
// Base name of the option-override file and the data module.
extern const WCHAR kDataModuleBase[];

struct SplProcess {
  HMODULE module = nullptr;
  std::u16string dir;       // with no trailing backslash
  std::u16string fileName;  // with its extension
  CRITICAL_SECTION lock;
  HANDLE heap = nullptr;
  int debugLevel = 0;
};
SplProcess &Spl();

BOOL SplAttach(HMODULE module);
void SplDetach();
bool RegisterCleanup(void (*fn)());

// The job data's way out: the spooler's WritePrinter and AbortPrinter.
// Tests put their own in place.
struct SplPortOps {
  BOOL (*write)(HANDLE printer, LPVOID data, DWORD size, LPDWORD written);
  BOOL (*abort)(HANDLE printer);
};
void SetSplPortOps(const SplPortOps *ops);  // nullptr: the spooler's
const SplPortOps &SplPort();

// One log line as the spool side writes it, without the date (for tests).
std::string FormatLogLine(int level, const char *file, int line, const char *message);

}  // namespace kvps
