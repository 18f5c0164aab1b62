// A device block over the sample printer, built as DrvEnablePDEV builds
// its data, and a printer job that records what the renderer writes.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "dma.h"
#include "render/escape.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/pdev.h"
#include "render/rops.h"
#include "tests/support/hosttest.h"
#include "win/hostengine.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace kmtest {

// The printer job: every write the engine passes on, and an optional limit
// after which a write is cut short.
struct Job {
  std::vector<std::vector<BYTE>> writes;
  size_t shortAfter = static_cast<size_t>(-1);  // bytes accepted in all
  size_t total = 0;
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> all;
    for (const auto &w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
};
Job &TheJob();

// The control-record codes in a stream made only of records.
std::vector<int> RecordCodes(const std::vector<BYTE> &stream);

// What the fake layers were asked, in order.
std::vector<std::string> &Calls();
// Page pipeline, storing and graphics stand-ins that keep the job flags as
// the real layers do; the record entries stay those the control-record
// layer registered.
void InstallFakeLayers();

// The sample model installed from one folder as the driver of printer
// "C550" (driverPath none: no driver file), the printer opened.
void InstallSamplePrinter(const char *sourceDir, LPCWSTR driverPath, HANDLE *printer);
// What the user interface's DEVMODE carries where the model gives no
// default: portrait, simplex, one page per sheet, 100 percent.
bool UiDefaults(void *devmode, void *printerData);

class KmTest : public hosttest::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh device for the printer with the model's defaults.
  PDEV *NewDevice();
  void FreeDevice(PDEV *p);
  ULONG Escape(PDEV *p, ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(p);
    return DDI_DrvEscape(&so, code, cjIn, const_cast<void *>(in), cjOut, out);
  }
  SURFOBJ *Surface(PDEV *p) {
    surf_.dhpdev = reinterpret_cast<DHPDEV>(p);
    return &surf_;
  }
  static LONG Get(PDEV *p, DdmID id) { return DDMS_GetWord(p, id); }
  static void Set(PDEV *p, DdmID id, LONG v) { ASSERT_TRUE(DDMS_SetShort(p, id, v)) << id; }

  HANDLE printer_ = nullptr;
  PFINFO f_ = nullptr;
  PDEV *p_ = nullptr;
  SURFOBJ surf_{};
};

// The sample printer with the deliverable installed as its driver and the
// DEVMODE the user interface would hand over: devices made through the
// engine, as an application's printer DC makes them.
class EngineTest : public hosttest::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  HOSTENG_DEVICE *CreateDevice();

  HANDLE printer_ = nullptr;
  HOSTENG_DEVICE *dev_ = nullptr;
  std::vector<BYTE> dm_;
};

}  // namespace kmtest
