// The settings environment of a model alone: its defaults and the upgrade
// of a printer-data block through the DEVMODE core, with no printer behind
// them, so that both builds of the core share them.
#include <string.h>

#include "cdm.h"
#include "environ.h"
#include "upgrade.h"

namespace {

constexpr WCHAR kDummyName[] = u"DummyName";

int envSetDefaults(void *model, void *dm, void *pd, LPCWSTR device) {
  return env_WriteDefaults(static_cast<PFINFO>(model), dm, pd, device);
}

int envReset(void *model, DdmID id, void *dm, void *pd) {
  return cdmSetDefaultData(static_cast<PFINFO>(model), dm, id, pd) == 1 ? 1 : 0;
}

// An option the model installs by default is its standard equipment.
int envIsStandardOption(void *model, DdmID id) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (cdmGetDefaultData(static_cast<PFINFO>(model), id, &type, &size, &v) != 1) return 0;
  int standard = (type != DDM_TYPE_STRING && type != DDM_TYPE_FONT && v != 0) ? 1 : 0;
  cdmDmIdDefaultDataFree(id, v, type);
  return standard;
}

}  // namespace

int env_WriteDefaults(PFINFO f, void *dm, void *pd, LPCWSTR device) {
  return cdm_SetDefaultDevmode(f, dm, pd, device ? device : kDummyName);
}

UPGRADE_ENV env_ModelUpgradeEnv(PFINFO f) {
  UPGRADE_ENV e{};
  e.model = f;
  e.setDefaults = envSetDefaults;
  e.resetToDefault = envReset;
  e.isStandardOption = envIsStandardOption;
  return e;
}

int CommonConvertPrinterDataEx(const void *src, DWORD srcBytes, void *dst, PFINFO f) {
  if (!f) return -1;
  UPGRADE_ENV e = env_ModelUpgradeEnv(f);
  return upgrade_PrinterData(&e, src, srcBytes, dst);
}

int CommonConvertPrinterData(const void *src, void *dst, PFINFO f) {
  return CommonConvertPrinterDataEx(src, DDM_PRINTERDATA_SIZE, dst, f);
}
