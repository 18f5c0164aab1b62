// The sample printer as the tests and fuzz targets install it: the sample
// model's driver "Orvu C550" from a folder that holds its files, and the
// printer "C550" on LPT1: over it. No test framework here, so that the fuzz
// targets share it; a fixture asserts the results.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace sampleprinter {

inline constexpr char16_t kDriver[] = u"Orvu C550";
inline constexpr char16_t kPrinter[] = u"C550";
// Where the spooler puts the driver's files; a deliverable found there
// finds its resources beside it.
inline constexpr char16_t kDriverDir[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";
// The sample model's files beside its main model file: its linked model,
// its resource DLL and the ZJCL string library the job header needs.
inline constexpr char16_t kModelFiles[] = u"ORVUC55L.DDD\0ORVUC5R.DLL\0ORVUZJ.DLL\0";

struct Driver {
  const char *sourceDir;                 // the files to install
  LPCWSTR driverPath = nullptr;          // the renderer, when one is named
  LPCWSTR configFile = nullptr;          // the user interface, when one is named
  LPCWSTR dependents = kModelFiles;      // each ended by NUL, the list by an empty one
};

// The sample model's files (the model, its linked model, its resource DLL
// and the ZJCL string library) copied from the build's model folder into
// `dir`, the named files of the build's bin folder beside them: a folder to
// install the driver from.
// False when a file cannot be copied.
inline bool Stage(const std::string &dir, const char *models, const char *bin = nullptr,
                  std::initializer_list<const char *> fromBin = {}) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const char *f : {"ORVUC550.DDD", "ORVUC55L.DDD", "ORVUC5R.so", "ORVUZJ.so"})
    if (!fs::copy_file(fs::path(models) / f, fs::path(dir) / f, ec)) return false;
  for (const char *f : fromBin)
    if (!bin || !fs::copy_file(fs::path(bin) / f, fs::path(dir) / f, ec)) return false;
  return true;
}

// Installs the driver and adds the printer; FALSE with the host's last
// error when either is refused.
inline BOOL Install(const Driver &driver) {
  HOST_DRIVER_W d{};
  d.pName = kDriver;
  d.sourceDir = driver.sourceDir;
  d.pDriverPath = driver.driverPath;
  d.pDataFile = u"ORVUC550.DDD";
  d.pConfigFile = driver.configFile;
  d.pDependentFiles = driver.dependents;
  if (!HostInstallDriver(&d)) return FALSE;
  HOST_PRINTER_W p{};
  p.pPrinterName = kPrinter;
  p.pPortName = u"LPT1:";
  p.pDriverName = kDriver;
  return HostAddPrinter(&p);
}

// The printer opened with the given rights (0: the default ones).
inline BOOL Open(HANDLE *printer, ACCESS_MASK access = 0) {
  PRINTER_DEFAULTSW def{nullptr, nullptr, access};
  return OpenPrinterW(const_cast<LPWSTR>(kPrinter), printer, access ? &def : nullptr);
}

// A deliverable's full path in the driver folder.
inline std::u16string InDriverDir(const char16_t *file) { return std::u16string(kDriverDir) + file; }

}  // namespace sampleprinter
