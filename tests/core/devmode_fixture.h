// The sample model installed as a printer's driver, the settings DLL bound
// through a stand-in deliverable, and the model-file handle opened.
#pragma once

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "tests/support/settings.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace devmodetest {

class ModelTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSetUserLocale(0x0407);  // an A4 country, whatever the machine's locale
    ASSERT_TRUE(sampleprinter::Install({ORVU_SAMPLE_MODELS})) << GetLastError();
    ASSERT_TRUE(sampleprinter::Open(&printer_));
    // As a deliverable in the driver directory would find its resources.
    resource_startToUse(nullptr, sampleprinter::InDriverDir(u"orvuui.dll").c_str());
    module_ = LoadLibraryW(u"cdmtest_bound.dll");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(ddm_AccessInit(module_), 1);
    f_ = cddd_Open(printer_);
    ASSERT_NE(f_, nullptr);
  }
  void TearDown() override {
    if (f_) cddd_Close(f_);
    if (module_) {
      ddm_AccessEnd();
      FreeLibrary(module_);
    }
    if (printer_) ClosePrinter(printer_);
    resource_finishToUse();
  }

  // A fresh driver DEVMODE and printer-data block with every default.
  void Defaults(std::vector<BYTE> *dm, std::vector<BYTE> *pd) {
    dm->assign(VRD_FULL_SIZE, 0xCC);
    pd->assign(DDM_PRINTERDATA_SIZE, 0xCC);
    cdm_SetDefaultDevmode(f_, dm->data(), pd->data(), u"C550");
  }
  static LONG Num(void *dm, void *pd, DdmID id) { return CoreDDM_GetValueEx(dm, pd, id); }
  static std::u16string Str(void *dm, void *pd, DdmID id) { return settingstest::Text(dm, pd, id); }
  static void Set(void *dm, void *pd, DdmID id, DWORD v) {
    ASSERT_TRUE(settingstest::SetNumber(dm, pd, id, v)) << std::hex << id;
  }

  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  PFINFO f_ = nullptr;
};

}  // namespace devmodetest
