// The stand-in status manager's own calls, for the tests: what it was told.
#pragma once

#include <string>
#include <vector>

#include "win/windows.h"

extern "C" {
// Forgets every printer and value; the next OpenManagerExW fails with
// result `openResult` when it is not 0.
DRVEXPORT void SrmTestReset(LONG openResult);
// The last value published under the name for the printer (UTF-8 name);
// false when none was.
DRVEXPORT bool SrmTestValue(const char *printer, const char *name, std::string *out);
// How many times the value was published for the printer.
DRVEXPORT DWORD SrmTestUpdates(const char *printer, const char *name);
// Every value published under the name for the printer, oldest first.
DRVEXPORT void SrmTestHistory(const char *printer, const char *name, std::vector<std::string> *out);
// Sets a value as the status software would (JobStatus, RefreshStatus, ...).
DRVEXPORT void SrmTestSet(const char *printer, const char *name, const void *data, DWORD size);
// Makes UpdatePrinterStatusA fail (-1) while set.
DRVEXPORT void SrmTestFailUpdates(bool fail);
// Managers open now.
DRVEXPORT DWORD SrmTestOpenCount(void);
}
