// Printer DCs: the device side behind the host's table, the order of a
// job's steps, the state rules, and the checks of handles and arguments. The
// printer here has no configuration DLL, so no document events are sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostgdi.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// Plays the device behind the host's table. The functions are static because the table holds plain
// function pointers; Enable returns its context as the pdev, so Of works on either pointer.
struct Device {
  std::vector<std::string> steps;
  std::vector<int> escapes;
  // Kept to compare addresses, which shows whether the caller's own DEVMODE was passed on.
  const DEVMODEW *enabledWith = nullptr;
  bool refuseEnable = false;
  static Device *Of(void *p) { return static_cast<Device *>(p); }
  static BOOL Enable(void *ctx, HANDLE printer, LPCWSTR, const DEVMODEW *dm, void **pdev) {
    Device *d = Of(ctx);
    d->enabledWith = dm;
    // A missing printer handle changes the step's name, so the exact list in the job test would
    // catch it.
    d->steps.push_back(printer ? "Enable" : "Enable without printer");
    *pdev = ctx;
    // The attempt is recorded even when it is refused.
    return !d->refuseEnable;
  }
  static BOOL Reset(void *p, const DEVMODEW *) {
    Of(p)->steps.push_back("Reset");
    return TRUE;
  }
  static void Disable(void *p) { Of(p)->steps.push_back("Disable"); }
  static int Escape(void *p, int code, int cbIn, const void *, int cbOut, void *out) {
    Of(p)->escapes.push_back(code);
    // The size test also keeps a null output pointer from being written when no output was asked
    // for.
    if (cbOut >= 4) memset(out, 0x11, 4);
    // The sum shows that both sizes arrived: 3 in and 4 out give 8. The extra 1 keeps an empty
    // escape's result above zero, and code 99 stands for a device failure.
    return code == 99 ? -1 : cbIn + cbOut + 1;
  }
  static DWORD StartDoc(void *p, const DOCINFOW *) {
    Of(p)->steps.push_back("StartDoc");
    // Any positive job number would do; the job test expects StartDocW to return exactly this one.
    return 42;
  }
  static BOOL StartPage(void *p) {
    Of(p)->steps.push_back("StartPage");
    return TRUE;
  }
  static BOOL EndPage(void *p) {
    Of(p)->steps.push_back("EndPage");
    return TRUE;
  }
  static BOOL EndDoc(void *p, BOOL aborted) {
    Of(p)->steps.push_back(aborted ? "AbortDoc" : "EndDoc");
    return TRUE;
  }
};

class PrinterDC : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"LPT1:", u"No Such Driver"));
    // Filled by position, so the order must follow HOST_PRINTER_DEVICE. Members after EndDoc stay
    // null, and the capabilities test depends on DeviceCaps being one of them.
    table_ = {&dev_, Device::Enable, Device::Reset, Device::Disable, Device::Escape,
              Device::StartDoc, Device::StartPage, Device::EndPage, Device::EndDoc};
    HostGdiSetPrinterDevice(&table_);
  }
  void TearDown() override {
    // The host must let go of the table before the fixture, which owns it and dev_, is destroyed.
    HostGdiSetPrinterDevice(nullptr);
    HostSpoolReset();
  }
  Device dev_;
  HOST_PRINTER_DEVICE table_{};
};

TEST_F(PrinterDC, WithoutADeviceOrPrinterThereIsNoDC) {
  HostGdiSetPrinterDevice(nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateDCW(nullptr, u"P1", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  // With the device back, the failures that follow can only come from the printer name or from the
  // device's refusal.
  HostGdiSetPrinterDevice(&table_);
  EXPECT_EQ(CreateDCW(nullptr, u"nobody", nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
  dev_.refuseEnable = true;
  EXPECT_EQ(CreateDCW(nullptr, u"P1", nullptr, nullptr), nullptr);
}

TEST_F(PrinterDC, AJobRunsThroughTheDeviceInOrder) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  HDC dc = CreateDCW(nullptr, u"P1", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dev_.enabledWith, &dm) << "no configuration DLL: the application's DEVMODE";
  DOCINFOW di{sizeof di, u"doc", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocW(dc, &di), 42);
  EXPECT_EQ(StartPage(dc), 1);
  BYTE out[4];
  // The fake answers 3 + 4 + 1 = 8 and fills the buffer with 0x11, so both the result and the
  // output data are checked.
  EXPECT_EQ(ExtEscape(dc, 0x5002, 3, "abc", 4, reinterpret_cast<LPSTR>(out)), 8);
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_EQ(StartPage(dc), 1);
  EXPECT_EQ(EndDoc(dc), 1) << "ends the open page first";
  EXPECT_EQ(ResetDCW(dc, &dm), dc);
  EXPECT_TRUE(DeleteDC(dc));
  // The second "EndPage" is the one that EndDoc adds for the page left open. There is no
  // "AbortDoc", because the document was finished before DeleteDC.
  EXPECT_EQ(dev_.steps, (std::vector<std::string>{"Enable", "StartDoc", "StartPage", "EndPage", "StartPage",
                                                  "EndPage", "EndDoc", "Reset", "Disable"}));
  // Escapes have a list of their own, which also shows that no other code reached the device.
  EXPECT_EQ(dev_.escapes, (std::vector<int>{0x5002}));
}

// An application lays out its page in the printer's own units: a printer
// DC answers the device's figures, never a screen's, and a device without
// an answer fails the call rather than hand out 96 dots per inch.
TEST_F(PrinterDC, DeviceCapsAreTheDevicesOwn) {
  // Opened before the printer device changes and asked last, to show that the printer's figures do
  // not leak into other DCs.
  HDC screen = CreateCompatibleDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC mute = CreateDCW(nullptr, u"P1", nullptr, nullptr);
  ASSERT_NE(mute, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetDeviceCaps(mute, LOGPIXELSX), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  EXPECT_TRUE(DeleteDC(mute));
  // Without captures the lambda converts to the table's plain function pointer. Indexes it does
  // not know get -1.
  table_.DeviceCaps = [](void *pdev, int index) {
    EXPECT_NE(pdev, nullptr);
    return index == LOGPIXELSX ? 300 : index == PHYSICALWIDTH ? 4960 : -1;
  };
  // The table is registered again after the change, and the DC is opened after that.
  HostGdiSetPrinterDevice(&table_);
  HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4960);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96) << "other DCs keep the screen's figures";
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteDC(screen));
}

TEST_F(PrinterDC, StepsOutOfOrderAreRefused) {
  HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof di, u"doc", nullptr, nullptr, 0};
  // The calls run while the array is being filled, from top to bottom, all on one DC. The loop
  // only looks at results, so a reordered entry is a reordered call.
  struct Case {
    const char *name;
    int got;
  } cases[] = {
      {"page before document", StartPage(dc)},
      {"end page without a page", EndPage(dc)},
      {"end without a document", EndDoc(dc)},
      {"abort without a document", AbortDoc(dc)},
      {"no DOCINFO", StartDocW(dc, nullptr)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, SP_ERROR) << c.name;
  // Succeeds on the same DC, so the refused calls above left its state unharmed.
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR) << "a second document while one is open";
  ASSERT_EQ(StartPage(dc), 1);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(ResetDCW(dc, nullptr), nullptr) << "no reset inside a page";
  // Deleting the DC mid-job aborts the job.
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(dev_.steps.back(), "Disable");
  // The last two steps must be "AbortDoc" and then "Disable": the job is closed while the device
  // is still enabled.
  EXPECT_EQ(dev_.steps[dev_.steps.size() - 2], "AbortDoc");
}

TEST_F(PrinterDC, HandlesAndArgumentsAreChecked) {
  HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  SetLastError(0);
  // For these sizes the fake itself would return -1 + 0 + 1 = 0, so it is the error code that
  // proves the host refused.
  EXPECT_EQ(ExtEscape(dc, 1, -1, nullptr, 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Four bytes are promised with no buffer behind them. The device would have answered 5, so 0
  // means the call never got there.
  EXPECT_EQ(ExtEscape(dc, 1, 4, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ExtEscape(dc, 99, 0, nullptr, 0, nullptr), -1) << "the device's failure comes through";
  HDC mem = CreateCompatibleDC(nullptr);
  ASSERT_NE(mem, nullptr);
  SetLastError(0);
  // A memory DC has no printer device, so the handle is at fault here and not the arguments.
  EXPECT_EQ(ExtEscape(mem, 1, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(StartPage(mem), SP_ERROR);
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_TRUE(DeleteDC(dc));
  SetLastError(0);
  // A deleted handle must be recognised as dead, both by a second delete and by the escape below,
  // which a live DC would answer with 1.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ExtEscape(dc, 1, 0, nullptr, 0, nullptr), 0);
}

}  // namespace
