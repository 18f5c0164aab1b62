// A printer of the sample model with the settings DLL bound, for the
// per-user settings tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/cddd.h"
#include "ddd.h"
#include "ddm_access.h"
#include "ddm_types.h"
#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/winbase.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace usertest {

// Gives each test a newly installed driver, one printer on it and the settings DLL bound for use.
// SetUp resets the spooler, installs the driver, adds and opens the printer, then loads the DLL
// and starts its access and resource layers; TearDown ends them before freeing the DLL. model_
// stays null until a test calls OpenPrinterModel, which must come before FirstPaperId.
constexpr char16_t kPrinter[] = u"Orvu C550";

class PrinterTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSetUser(u"tester", TRUE);
    HostSpoolReset();
    HOST_DRIVER_W d{};
    d.pName = u"Orvu C550 Driver";
    d.sourceDir = ORVU_SAMPLE_MODELS;
    d.pDataFile = u"ORVUC550.DDD";
    // A list of strings ends with an empty one: the written \0 ends the name and the literal's own
    // terminator ends the list.
    d.pDependentFiles = u"ORVUC55L.DDD\0";
    ASSERT_TRUE(HostInstallDriver(&d)) << GetLastError();
    HOST_PRINTER_W p{};
    p.pPrinterName = kPrinter;
    p.pPortName = u"LPT1:";
    p.pDriverName = d.pName;
    ASSERT_TRUE(HostAddPrinter(&p)) << GetLastError();
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &def)) << GetLastError();
    inst_ = LoadLibraryW(u"usertest_bound.dll");
    ASSERT_NE(inst_, nullptr);
    ASSERT_EQ(ddm_AccessInit(inst_), 1);
    resource_startToUse(inst_, nullptr);
  }
  // GoogleTest also runs this after a failed assertion in SetUp, so each handle is checked before
  // it is released.
  void TearDown() override {
    if (inst_) {
      resource_finishToUse();
      ddm_AccessEnd();
      FreeLibrary(inst_);
    }
    if (model_) cddd_Close(model_);
    if (printer_) ClosePrinter(printer_);
    HostTest::TearDown();
  }
  // The per-user key path of the printer (empty without an ID).
  std::u16string UserKey() {
    BYTE id[16];
    DWORD type = 0, need = 0;
    // The ID must fit in 16 bytes; a longer value returns an error and so an empty path.
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(u"PRNID"), &type, id, 16, &need) != ERROR_SUCCESS) return {};
    std::u16string p = u"Software\\Orvu\\C550\\";
    static const char hex[] = "0123456789ABCDEF";
    for (BYTE b : id) {
      // High digit first: 0x3F becomes "3F", and the 16 bytes give 32 digits.
      p += static_cast<char16_t>(hex[b >> 4]);
      p += static_cast<char16_t>(hex[b & 15]);
    }
    return p;
  }
  // The printer's model file, opened where the driver was installed.
  bool OpenPrinterModel() { return (model_ = cddd_Open(printer_)) != nullptr; }
  WORD FirstPaperId() {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, model_->main, model_->linked, DDD_PAPER, 1, &rec) != DDD_OK) return 0;
    // Copied out first, because rec is freed on the next line.
    WORD id = static_cast<DDD_HEAD *>(rec)->id;
    ddd_Free(&rec, DDD_KIND_ANY);
    return id;
  }
  static std::u16string PaperName(WORD id) {
    std::string s = std::to_string(id);
    return std::u16string(s.begin(), s.end());
  }
  HANDLE printer_ = nullptr;
  PFINFO model_ = nullptr;
  HMODULE inst_ = nullptr;
};

}  // namespace usertest
