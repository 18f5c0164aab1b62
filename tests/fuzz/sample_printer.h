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
#include "tests/support/sampleprinter.h"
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

// The sample printer over the build's sample model.
inline bool InstallSample(HANDLE *printer) {
  std::string models = BuildDir() + "/samples/models";
  return sampleprinter::Install({models.c_str()}) && sampleprinter::Open(printer);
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
  std::u16string deps = u"orvujdm.dll";
  deps.push_back(u'\0');
  Install(u"Bindings", BuildDir() + "/bin", boundDll, deps.c_str());
  if (!InstallSample(printer)) return false;
  resource_startToUse(nullptr, sampleprinter::InDriverDir(u"orvuui.dll").c_str());
  HMODULE m = LoadLibraryW(sampleprinter::InDriverDir(boundDll).c_str());
  if (!m || ddm_AccessInit(m) != 1) return false;
  *f = cddd_Open(*printer);
  return *f != nullptr;
}

}  // namespace fuzzprinter
