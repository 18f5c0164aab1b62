// fuzz-libs: orvucore winspool winreg winkernel
//
// The merge of an application's DEVMODE into the driver's, over the sample
// model installed as a printer driver. The source buffer holds exactly the
// dmSize + dmDriverExtra bytes it claims, so any read past them is caught.
//
// Input: byte 0 picks the check mode (bit 0) and whether the source starts
// as the driver's own default DEVMODE (bit 1) with the rest laid over it;
// bytes 1.. are the DEVMODE.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

PFINFO g_f;
HANDLE g_printer;
std::vector<BYTE> g_defaults, g_pd;

std::string BuildDir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) abort();
  exe[n] = 0;
  std::string dir(exe);
  dir.resize(dir.rfind('/'));                 // build/fuzz
  return dir.substr(0, dir.rfind('/'));       // build
}

void Install(LPCWSTR name, const std::string &dir, LPCWSTR data, LPCWSTR deps) {
  HOST_DRIVER_W d{};
  d.pName = name;
  d.sourceDir = dir.c_str();
  d.pDataFile = data;
  d.pDependentFiles = deps;
  if (!HostInstallDriver(&d)) abort();
}

bool Setup() {
  char root[] = "/tmp/orvu-cdmfuzz-XXXXXX";
  if (!mkdtemp(root) || !HostSetRoot(root)) return false;
  std::string build = BuildDir();
  Install(u"Orvu C550", build + "/samples/models", u"ORVUC550.DDD", u"ORVUC55L.DDD\0ORVUC5R.DLL\0");
  // The stand-in deliverable and the settings DLL live in the driver directory.
  Install(u"Bindings", build + "/bin", u"cdmtest_bound.dll", u"orvujdm.dll\0");
  HOST_PRINTER_W p{};
  p.pPrinterName = u"C550";
  p.pDriverName = u"Orvu C550";
  if (!HostAddPrinter(&p) || !OpenPrinterW(const_cast<LPWSTR>(u"C550"), &g_printer, nullptr)) return false;
  const char16_t *dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";
  resource_startToUse(nullptr, (std::u16string(dir) + u"orvuui.dll").c_str());
  HMODULE m = LoadLibraryW((std::u16string(dir) + u"cdmtest_bound.dll").c_str());
  if (!m || ddm_AccessInit(m) != 1) return false;
  g_f = cddd_Open(g_printer);
  if (!g_f) return false;
  g_defaults.assign(VRD_FULL_SIZE, 0);
  g_pd.assign(DDM_PRINTERDATA_SIZE, 0);
  cdm_SetDefaultDevmode(g_f, g_defaults.data(), g_pd.data(), u"C550");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!Setup()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int mode = (data[0] & 1) ? CDM_MODE_CAPS : CDM_MODE_CHECK;
  bool fromOurs = (data[0] & 2) != 0;
  ++data;
  --size;
  std::vector<BYTE> image(fromOurs ? VRD_DEVMODE_SIZE : 0);
  if (fromOurs) memcpy(image.data(), g_defaults.data(), VRD_DEVMODE_SIZE);
  if (image.size() < size) image.resize(size);
  if (size) memcpy(image.data(), data, size);
  if (image.size() < offsetof(DEVMODEW, dmFields)) return 0;
  WORD dmSize = 0, extra = 0;
  memcpy(&dmSize, image.data() + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, image.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  size_t claimed = size_t(dmSize) + extra;
  if (claimed < offsetof(DEVMODEW, dmFields)) claimed = offsetof(DEVMODEW, dmFields);
  // Exactly the bytes the DEVMODE claims, on the heap so overreads show.
  std::vector<BYTE> src(claimed, 0);
  memcpy(src.data(), image.data(), std::min(claimed, image.size()));
  std::vector<BYTE> dst = g_defaults, pd = g_pd;
  cdm_ModifyDevmode(g_f, dst.data(), src.data(), pd.data(), g_printer, mode);
  return 0;
}
