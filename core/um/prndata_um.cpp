// The allocating spooler queries and the spooler's printer-data calls.
#include "core/prndata.h"

#include "core/coreplat.h"
#include "win/windows.h"
#include "win/winspool.h"

// Hands out the spooler's printer-data functions as pointers and wraps two spooler queries so that
// each returns a newly allocated block, which the caller releases with GlobalFree, or null on
// failure.
PRNDATA_GET corePlat_PrinterDataGet(void) { return GetPrinterDataW; }

PRNDATA_SET corePlat_PrinterDataSet(void) { return SetPrinterDataW; }

namespace {

template <class Query>
LPBYTE Allocating(Query q) {
  DWORD need = 0;
  // The sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER; only then is need taken as
  // a byte count.
  if (q(nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0) return nullptr;
  LPBYTE buf = static_cast<LPBYTE>(GlobalAlloc(GPTR, need));
  if (!buf) return nullptr;
  if (!q(buf, need, &need)) {
    GlobalFree(buf);
    return nullptr;
  }
  return buf;
}

}  // namespace

LPBYTE MyGetPrinter(HANDLE hPrinter, DWORD level) {
  return Allocating([&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(hPrinter, level, b, cb, need); });
}

LPBYTE MyGetPrinterDriver(HANDLE hPrinter, DWORD level) {
  return Allocating(
      [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterDriverW(hPrinter, nullptr, level, b, cb, need); });
}
