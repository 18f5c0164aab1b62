// Inside the spooler: the printer store in the registry and printer
// handles, shared by the printer, printer-data, driver and job functions.
#pragma once

#include <string>
#include <vector>

#include "win/windows.h"

namespace spool {

// Where Windows keeps its printers and drivers (under HKLM).
inline constexpr const char16_t *kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr const char16_t *kDriversKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
inline constexpr const char16_t *kDriverDir = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3";
inline constexpr const char16_t *kEnvironment = u"Windows x64";
inline constexpr const char16_t *kDataKey = u"PrinterDriverData";

// A name that may become one registry key: not empty, no "\", no control
// characters, at most 220 units (ERROR_INVALID_PRINTER_NAME otherwise).
bool NameUsable(LPCWSTR name);

// A printer as its key holds it.
struct PrinterRec {
  std::u16string name, share, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
  std::string devmode;  // "Default DevMode", as stored
  DWORD attributes = 0, priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
};

// Reads a printer by name (names compare without case). FALSE with
// ERROR_INVALID_PRINTER_NAME when there is none.
bool PrinterLoad(LPCWSTR name, PrinterRec *out);
// Only the driver's name of a printer (what GetPrinterDriver needs).
bool PrinterDriverName(LPCWSTR name, std::u16string *driver);

// The printer and the rights of a printer handle; FALSE with
// ERROR_INVALID_HANDLE for anything that is not an open printer handle.
bool PrinterFromHandle(HANDLE h, std::u16string *name, ACCESS_MASK *access);

// Opens the printer's key, or its "PrinterDriverData" subkey, under HKLM.
// Returns a registry error code.
LONG PrinterKeyOpen(const std::u16string &name, bool dataKey, bool write, HKEY *out);

// Ends the document of a printer handle that is being closed (the
// user-mode driver's close hook runs here). Called before the handle goes.
void UmDocClose(HANDLE h);

// Jobs queued on a printer (the job queue counts them).
DWORD JobCount(const std::u16string &printer);

// Registry helpers over one open key.
bool RegGetString(HKEY k, LPCWSTR value, std::u16string *out);
DWORD RegGetDword(HKEY k, LPCWSTR value, DWORD dflt);

// Every value of one open key, read at once: a whole printer or driver
// record costs one registry transaction instead of one per value. Names
// compare without case; the answers are those of the helpers above.
class KeyValues {
 public:
  explicit KeyValues(HKEY k);
  // The subkey path of root, opened and read at once.
  KeyValues(HKEY root, const std::u16string &path);
  bool ok() const { return ok_; }
  bool String(LPCWSTR value, std::u16string *out) const;
  DWORD Dword(LPCWSTR value, DWORD dflt) const;
  // The value's bytes and type, or null when there is none.
  const std::string *Bytes(LPCWSTR value, DWORD *type) const;

 private:
  struct Value {
    std::u16string name;
    DWORD type;
    std::string data;
  };
  static BOOL Take(void *ctx, LPCWSTR name, DWORD n, DWORD type, const BYTE *data, DWORD size);
  std::vector<Value> values_;
  bool ok_ = false;
};

}  // namespace spool

struct _HOST_PRINTER_W;

namespace spool {

// Does the spooler service's own registry work as the system account when
// the process is not an administrator; used by the host's set-up functions.
class AsSpooler {
 public:
  AsSpooler();
  ~AsSpooler();
  AsSpooler(const AsSpooler &) = delete;
  AsSpooler &operator=(const AsSpooler &) = delete;

 private:
  bool raised_;
};

// Adds a printer key; needDriver refuses a driver that is not installed.
bool AddPrinter(const _HOST_PRINTER_W *p, bool needDriver);

// The common start of a query on a printer handle: the handle, then the
// level, then pcbNeeded; FALSE with the last error set.
bool QueryStart(HANDLE h, bool levelKnown, LPDWORD pcbNeeded, std::u16string *name);

// Is the driver installed (its key exists)?
bool DriverKnown(LPCWSTR driverName);

}  // namespace spool
