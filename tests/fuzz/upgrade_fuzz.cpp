// fuzz-libs: orvucore winspool winreg winkernel
//
// The upgrade of old DEVMODEs and printer-data blocks over the sample model
// installed as a printer driver. A DEVMODE buffer holds exactly the
// dmSize + dmDriverExtra bytes it claims, a printer-data block exactly the
// bytes given, so any read past them is caught.
//
// Input: byte 0 bit 0 picks a printer-data block (else a DEVMODE); bit 1
// starts from the driver's defaults with the rest laid over them; bytes
// 1-2 then give the private structure version and 3-4 the driver version
// (so that old layouts are reached often); the block follows.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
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
  dir.resize(dir.rfind('/'));            // build/fuzz
  return dir.substr(0, dir.rfind('/'));  // build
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
  char root[] = "/tmp/orvu-upgradefuzz-XXXXXX";
  if (!mkdtemp(root) || !HostSetRoot(root)) return false;
  std::string build = BuildDir();
  Install(u"Orvu C550", build + "/samples/models", u"ORVUC550.DDD", u"ORVUC55L.DDD\0ORVUC5R.DLL\0");
  Install(u"Bindings", build + "/bin", u"upgradetest_bound.dll", u"orvujdm.dll\0");
  HOST_PRINTER_W p{};
  p.pPrinterName = u"C550";
  p.pDriverName = u"Orvu C550";
  if (!HostAddPrinter(&p) || !OpenPrinterW(const_cast<LPWSTR>(u"C550"), &g_printer, nullptr)) return false;
  const char16_t *dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";
  resource_startToUse(nullptr, (std::u16string(dir) + u"orvuui.dll").c_str());
  HMODULE m = LoadLibraryW((std::u16string(dir) + u"upgradetest_bound.dll").c_str());
  if (!m || ddm_AccessInit(m) != 1) return false;
  g_f = cddd_Open(g_printer);
  if (!g_f) return false;
  g_defaults.assign(VRD_FULL_SIZE, 0);
  g_pd.assign(DDM_PRINTERDATA_SIZE, 0);
  env_WriteDefaults(g_f, g_defaults.data(), g_pd.data(), u"C550");
  return true;
}

WORD rd16(const BYTE *p) { return WORD(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!Setup()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5 || size > 20000) return 0;
  bool printerData = data[0] & 1, fromOurs = data[0] & 2;
  WORD structVer = rd16(data + 1), driverVer = rd16(data + 3);
  data += 5;
  size -= 5;
  std::vector<BYTE> image;
  if (fromOurs) {
    image = printerData ? g_pd : std::vector<BYTE>(g_defaults.begin(), g_defaults.begin() + VRD_DEVMODE_SIZE);
    if (image.size() < size) image.resize(size);
    memcpy(image.data(), data, size);
    BYTE *v = image.data() + (printerData ? 2 : VRD_PRIVATE_OFFSET);
    memcpy(v, &structVer, 2);
    memcpy(v + 2, &driverVer, 2);
  } else {
    image.assign(data, data + size);
  }
  if (printerData) {
    std::vector<BYTE> exact(image), dst(DDM_PRINTERDATA_SIZE);
    CommonConvertPrinterDataEx(exact.data(), DWORD(exact.size()), dst.data(), g_f);
    return 0;
  }
  if (image.size() < 72) return 0;
  // Exactly the bytes the DEVMODE claims.
  size_t claimed = size_t(rd16(image.data() + 68)) + rd16(image.data() + 70);
  image.resize(claimed);
  std::vector<BYTE> dst(VRD_DEVMODE_SIZE);
  if (claimed >= 72) UpgradeDefaultDevmode(image.data(), dst.data(), u"C550", g_f);
  return 0;
}
