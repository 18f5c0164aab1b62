// A printer of the sample model in a fresh host root, for the fuzz targets
// that run over the DEVMODE core: the model installed as a driver, a
// stand-in deliverable that binds the settings DLL, the model file open.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/cddd.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace fuzzprinter {

inline std::string BuildDir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) abort();
  exe[n] = 0;
  std::string dir(exe);
  dir.resize(dir.rfind('/'));            // build/fuzz
  return dir.substr(0, dir.rfind('/'));  // build
}

inline void Install(LPCWSTR name, const std::string &dir, LPCWSTR data, LPCWSTR deps) {
  HOST_DRIVER_W d{};
  d.pName = name;
  d.sourceDir = dir.c_str();
  d.pDataFile = data;
  d.pDependentFiles = deps;
  if (!HostInstallDriver(&d)) abort();
}

// boundDll: the stand-in deliverable in the build's bin folder, "x.dll".
// A scratch folder for a host root: in memory where the machine has a
// tmpfs, as the registry's database is written at every settings change.
inline std::string ScratchDir(const char *prefix) {
  std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
  dir += std::string(prefix) + "-XXXXXX";
  if (!mkdtemp(dir.data())) dir.clear();
  return dir;
}

inline bool Setup(const char *rootPrefix, const char16_t *boundDll, PFINFO *f, HANDLE *printer) {
  std::string root = ScratchDir(rootPrefix);
  if (root.empty() || !HostSetRoot(root.c_str())) return false;
  std::string build = BuildDir();
  Install(u"Orvu C550", build + "/samples/models", u"ORVUC550.DDD", u"ORVUC55L.DDD\0ORVUC5R.DLL\0");
  std::u16string deps = u"orvujdm.dll";
  deps.push_back(u'\0');
  Install(u"Bindings", build + "/bin", boundDll, deps.c_str());
  HOST_PRINTER_W p{};
  p.pPrinterName = u"C550";
  p.pDriverName = u"Orvu C550";
  if (!HostAddPrinter(&p) || !OpenPrinterW(const_cast<LPWSTR>(u"C550"), printer, nullptr)) return false;
  const std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";
  resource_startToUse(nullptr, (dir + u"orvuui.dll").c_str());
  HMODULE m = LoadLibraryW((dir + boundDll).c_str());
  if (!m || ddm_AccessInit(m) != 1) return false;
  *f = cddd_Open(*printer);
  return *f != nullptr;
}

}  // namespace fuzzprinter
