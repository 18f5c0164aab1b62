// fuzz-libs: ddddtools orvucore winspool winreg winkernel
//
// The upgrade of old DEVMODEs and printer-data blocks over the sample model
// installed as a printer driver. A DEVMODE buffer holds exactly the
// dmSize + dmDriverExtra bytes it claims, a printer-data block exactly the
// bytes given, so any read past them is caught.
//
// Input: byte 0 bit 0 picks a printer-data block (else a DEVMODE); bit 1
// starts from the driver's defaults with the rest laid over them; bit 2
// picks the variant model, whose options hold values of every kind; bytes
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
#include "tests/fuzz/sample_printer.h"

namespace {

// The sample printer and the variant one.
struct Printer {
  PFINFO f;
  HANDLE handle;
  std::vector<BYTE> defaults, pd;
  LPCWSTR name;
} g_printers[2];

void Defaults(Printer *p, LPCWSTR name) {
  p->name = name;
  p->defaults.assign(VRD_FULL_SIZE, 0);
  p->pd.assign(DDM_PRINTERDATA_SIZE, 0);
  env_WriteDefaults(p->f, p->defaults.data(), p->pd.data(), name);
}

bool Setup() {
  if (!fuzzprinter::Setup("orvu-upgradefuzz", u"upgradetest_bound.dll", &g_printers[0].f, &g_printers[0].handle) ||
      !fuzzprinter::SetupVariant(&g_printers[1].f, &g_printers[1].handle))
    return false;
  Defaults(&g_printers[0], u"C550");
  Defaults(&g_printers[1], u"C550V");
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
  const Printer &p = g_printers[(data[0] >> 2) & 1];
  WORD structVer = rd16(data + 1), driverVer = rd16(data + 3);
  data += 5;
  size -= 5;
  std::vector<BYTE> image;
  if (fromOurs) {
    image = printerData ? p.pd : std::vector<BYTE>(p.defaults.begin(), p.defaults.begin() + VRD_DEVMODE_SIZE);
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
    CommonConvertPrinterDataEx(exact.data(), DWORD(exact.size()), dst.data(), p.f);
    return 0;
  }
  if (image.size() < 72) return 0;
  // Exactly the bytes the DEVMODE claims.
  size_t claimed = size_t(rd16(image.data() + 68)) + rd16(image.data() + 70);
  image.resize(claimed);
  std::vector<BYTE> dst(VRD_DEVMODE_SIZE);
  if (claimed >= 72) UpgradeDefaultDevmode(image.data(), dst.data(), p.name, p.f);
  return 0;
}
