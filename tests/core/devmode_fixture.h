// The sample model installed as a printer's driver, the settings DLL bound
// through a stand-in deliverable, and the model-file handle opened.
#pragma once

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/support/boundprinter.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "tests/support/settings.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace devmodetest {

class ModelTest : public hosttest::BoundPrinterTest {
 protected:
  ModelTest() : BoundPrinterTest(u"cdmtest_bound.dll", false) {}

  // A fresh driver DEVMODE and printer-data block with every default.
  void Defaults(std::vector<BYTE> *dm, std::vector<BYTE> *pd) {
    dm->assign(VRD_FULL_SIZE, 0xCC);
    pd->assign(DDM_PRINTERDATA_SIZE, 0xCC);
    cdm_SetDefaultDevmode(sample_, dm->data(), pd->data(), u"C550");
  }
  static LONG Num(void *dm, void *pd, DdmID id) { return CoreDDM_GetValueEx(dm, pd, id); }
  static std::u16string Str(void *dm, void *pd, DdmID id) { return settingstest::Text(dm, pd, id); }
  static void Set(void *dm, void *pd, DdmID id, DWORD v) {
    ASSERT_TRUE(settingstest::SetNumber(dm, pd, id, v)) << std::hex << id;
  }
};

}  // namespace devmodetest
