// Inside the spooler: the printer store in the registry and printer
// handles, shared by the printer, printer-data, driver and job functions.
#pragma once

#include <memory>
#include <mutex>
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
// The same, shared: the record as kept (null, with the error, for none).
std::shared_ptr<const PrinterRec> PrinterShared(LPCWSTR name);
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
  bool ok() const { return rc_ == ERROR_SUCCESS; }
  // The registry's answer to the read (ERROR_FILE_NOT_FOUND: no such key).
  LONG rc() const { return rc_; }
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
  LONG rc_ = ERROR_INVALID_FUNCTION;
};

// What was read from the printers' and drivers' keys, kept with the machine keys'
// change stamp taken before the read: a document asks for its printer at
// every step, and what it reads changes only with a commit outside the
// users' own keys (this process's or another's, which moves the stamp).
// A commit between the stamp and the read leaves a stamp the next call
// no longer finds, never a stale answer under a current stamp.
// MachineStamp is false when the stamp cannot be read (nothing is kept).
bool MachineStamp(ULONGLONG *stamp);

template <class T>
class KeptByName {
 public:
  // The kept answer for name, else read()'s (null: failed), kept when it
  // is keepable.
  template <class Read, class Keepable>
  std::shared_ptr<const T> Get(LPCWSTR name, Read read, Keepable keepable) {
    ULONGLONG stamp = 0;
    const bool stamped = MachineStamp(&stamp);
    if (stamped)
      if (std::shared_ptr<const T> v = Find(name, stamp)) return v;
    std::shared_ptr<const T> v = read();
    if (v && stamped && keepable(*v)) Keep(name, stamp, v);
    return v;
  }
  template <class Read>
  std::shared_ptr<const T> Get(LPCWSTR name, Read read) {
    return Get(name, read, [](const T &) { return true; });
  }

 private:
  std::shared_ptr<const T> Find(LPCWSTR name, ULONGLONG stamp) {
    std::lock_guard<std::mutex> g(lock_);
    for (const Entry &e : kept_)
      if (e.stamp == stamp && lstrcmpiW(e.name.c_str(), name) == 0) return e.value;
    return nullptr;
  }
  void Keep(LPCWSTR name, ULONGLONG stamp, std::shared_ptr<const T> value) {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = kept_.size(); i-- > 0;)
      if (kept_[i].stamp != stamp || lstrcmpiW(kept_[i].name.c_str(), name) == 0)
        kept_.erase(kept_.begin() + ptrdiff_t(i));
    if (kept_.size() >= kMax) kept_.erase(kept_.begin());
    kept_.push_back({stamp, name, std::move(value)});
  }
  static constexpr size_t kMax = 8;
  struct Entry {
    ULONGLONG stamp;
    std::u16string name;  // as asked for: names compare without case
    std::shared_ptr<const T> value;
  };
  std::mutex lock_;
  std::vector<Entry> kept_;  // the newest last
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
