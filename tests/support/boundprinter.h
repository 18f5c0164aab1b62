// The sample printer with the settings DLL bound as a deliverable binds it:
// through a stand-in module of the test's whose string 32766 names the DLL.
// The model is open and the resources are found as a deliverable in the
// driver folder finds them. Needs ORVU_SAMPLE_MODELS.
#pragma once

#include "core/cddd.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace hosttest {

class BoundPrinterTest : public HostTest {
 protected:
  // module: the stand-in's file name; admin: the test runs as an
  // administrator and opens the printer with every right.
  BoundPrinterTest(const char16_t *module, bool admin) : moduleName_(module), admin_(admin) {}

  void SetUp() override {
    HostTest::SetUp();
    HostSetUserLocale(0x0407);  // an A4 country, whatever the machine's locale
    if (admin_) HostSetUser(u"tester", TRUE);
    ASSERT_TRUE(sampleprinter::Install({ORVU_SAMPLE_MODELS})) << GetLastError();
    ASSERT_TRUE(sampleprinter::Open(&printer_, admin_ ? PRINTER_ALL_ACCESS : 0));
    resource_startToUse(nullptr, sampleprinter::InDriverDir(u"orvuui.dll").c_str());
    module_ = LoadLibraryW(moduleName_);
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(ddm_AccessInit(module_), 1);
    sample_ = cddd_Open(printer_);
    ASSERT_NE(sample_, nullptr);
  }
  void TearDown() override {
    if (sample_) cddd_Close(sample_);
    if (module_) {
      ddm_AccessEnd();
      FreeLibrary(module_);
    }
    if (printer_) ClosePrinter(printer_);
    resource_finishToUse();
  }

  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  PFINFO sample_ = nullptr;

 private:
  const char16_t *moduleName_;
  bool admin_;
};

}  // namespace hosttest
