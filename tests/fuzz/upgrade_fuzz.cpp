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

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/upgrade.h"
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

// Every upgrade builds the printer's defaults before it looks at its input;
// they do not change while the target runs (the same model, device, user
// and presets), so each is built once and handed out again.
struct Made {
  int rc;
  std::vector<BYTE> dm, pd;
};
std::map<std::tuple<void *, bool, bool, std::u16string>, Made> g_defaults;

int KeptDefaults(void *model, void *dm, void *pd, LPCWSTR device) {
  auto key = std::make_tuple(model, dm != nullptr, pd != nullptr, std::u16string(device ? device : u""));
  auto it = g_defaults.find(key);
  if (it == g_defaults.end()) {
    Made m{0, std::vector<BYTE>(dm ? VRD_FULL_SIZE : 0), std::vector<BYTE>(pd ? DDM_PRINTERDATA_SIZE : 0)};
    m.rc = env_ModelUpgradeEnv(static_cast<PFINFO>(model))
               .setDefaults(model, dm ? m.dm.data() : nullptr, pd ? m.pd.data() : nullptr, device);
    it = g_defaults.emplace(key, std::move(m)).first;
  }
  if (dm) memcpy(dm, it->second.dm.data(), VRD_FULL_SIZE);
  if (pd) memcpy(pd, it->second.pd.data(), DDM_PRINTERDATA_SIZE);
  return it->second.rc;
}

// The environment UpgradeDefaultDevmode and CommonConvertPrinterDataEx give
// the upgrade, with the defaults kept.
UPGRADE_ENV EnvOf(const Printer &p, bool withPrinter) {
  UPGRADE_ENV e = withPrinter ? env_PrinterUpgradeEnv(p.f) : env_ModelUpgradeEnv(p.f);
  e.setDefaults = KeptDefaults;
  return e;
}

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
    UPGRADE_ENV e = EnvOf(p, false);
    upgrade_PrinterData(&e, exact.data(), DWORD(exact.size()), dst.data());
    return 0;
  }
  if (image.size() < 72) return 0;
  // Exactly the bytes the DEVMODE claims.
  size_t claimed = size_t(rd16(image.data() + 68)) + rd16(image.data() + 70);
  image.resize(claimed);
  std::vector<BYTE> dst(VRD_DEVMODE_SIZE);
  UPGRADE_ENV e = EnvOf(p, true);
  if (claimed >= 72) upgrade_Devmode(&e, image.data(), dst.data(), p.name, FALSE);
  return 0;
}
