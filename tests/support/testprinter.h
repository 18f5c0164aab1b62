// A printer as the tests of the spooler and its monitors install one: a
// driver of stand-in files (the monitor and its modules real ones from the
// build, when named) and a printer on a port.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace hosttest {

// Installs a driver whose files are stand-ins made in stage; deps lists the
// extra files (each ended by NUL, the list by an empty one) already there.
inline bool InstallTestDriver(const std::string &stage, const char16_t *name, const char16_t *monitor,
                              const char16_t *deps = nullptr) {
  std::filesystem::create_directories(stage);
  for (const char *f : {"drv.so", "ui.so", "model.ddd"}) std::ofstream(stage + "/" + f) << f;
  HOST_DRIVER_W d{};
  d.pName = name;
  d.sourceDir = stage.c_str();
  d.pDriverPath = u"drv.dll";
  d.pDataFile = u"model.ddd";
  d.pConfigFile = u"ui.dll";
  d.pDependentFiles = deps;
  d.pMonitorName = monitor;
  return HostInstallDriver(&d) != FALSE;
}

inline bool AddTestPrinter(const char16_t *name, const char16_t *port, const char16_t *driver, DWORD attributes) {
  HOST_PRINTER_W p{};
  p.pPrinterName = name;
  p.pPortName = port;
  p.pDriverName = driver;
  p.Attributes = attributes;
  return HostAddPrinter(&p) != FALSE;
}

// A printer "P" with no driver's files, opened with every right by an
// administrator: for code that keeps its data under the printer's key.
inline bool OpenBarePrinter(HANDLE *printer) {
  if (!HostSpoolAddPrinter(u"P", u"LPT1:", u"D")) return false;
  HostSetUser(u"admin", TRUE);
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  return OpenPrinterW(const_cast<LPWSTR>(u"P"), printer, &d) != FALSE;
}

}  // namespace hosttest
