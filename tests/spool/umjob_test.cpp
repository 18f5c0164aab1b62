// A document of the PCL XL driver through the host spooler: the printer
// names the spool-side module, which the spooler loads from the driver
// directory and drives through its hooks; the job's data is the printer job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/spool/streamkit.h"
#include "tests/core/devmode_fixture.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

using namespace streamkit;

class UmJobTest : public devmodetest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    HostSetUser(u"boss", TRUE);
    HostClockSetManual(TRUE);
    // The deliverables, copied into the driver directory beside the model.
    HOST_DRIVER_W m{};
    m.pName = u"Spool side";
    m.sourceDir = ORVU_BUILD_BIN;
    m.pDataFile = u"orvuum.dll";
    m.pDependentFiles = u"orvujdm.dll\0";
    ASSERT_TRUE(HostInstallDriver(&m)) << GetLastError();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &h_, &all));
    SetData(u"SPLUserModePrinterDriver", REG_SZ, u"orvuum.dll", 22);
    DWORD mode = 0;
    SetData(u"UmThroughMode", REG_DWORD, &mode, 4);
  }
  void TearDown() override {
    if (h_) ClosePrinter(h_);
    HostClockSetManual(FALSE);
    ModelTest::TearDown();
  }
  void SetData(const char16_t* name, DWORD type, const void* v, DWORD n) {
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(name), type, static_cast<LPBYTE>(const_cast<void*>(v)), n),
              DWORD(ERROR_SUCCESS));
  }
  Bytes JobData(DWORD job) {
    DWORD needed = 0;
    HostSpoolJobData(job, nullptr, 0, &needed);
    Bytes b(needed);
    EXPECT_TRUE(HostSpoolJobData(job, b.data(), needed, &needed));
    return b;
  }
  HANDLE h_ = nullptr;
};

TEST_F(UmJobTest, DriverOutputBecomesThePrinterJob) {
  Stream s;
  s.record(XLIC_ENABLE);
  s.record(XLIC_OPEN, {'d', 0, 0, 0}, true);
  s.record(XLIC_STARTJOB);
  s.record(XLIC_SETJOBINFO, Bytes(XLIC_SIZE_SETJOBINFO), true);
  s.record(XLIC_SETLAYOUTINFO, Bytes(XLIC_SIZE_SETLAYOUTINFO), true);
  s.record(XLIC_SETPAGECTRL, Bytes(XLIC_SIZE_SETPAGECTRL), true);
  xl_beginsession(&s.out, 600, 600, xl::eInch, 0);
  xl_opendatasource(&s.out, 0, 1);
  s.startPage(1, 2, 0x0B);
  xl_comment(&s.out, "spooled page");
  s.record(XLIC_SHOWPAGE);
  s.record(XLIC_ENDPAGE);
  xl_closedatasource(&s.out);
  xl_endsession(&s.out);
  s.record(XLIC_CLOSE);
  s.record(XLIC_DISABLE);
  const Bytes& stream = s.bytes();

  DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job, 0u) << GetLastError();
  ASSERT_TRUE(StartPagePrinter(h_));
  // In two buffers that split a tag.
  size_t half = stream.size() / 2;
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h_, const_cast<BYTE*>(stream.data()), static_cast<DWORD>(half), &written));
  EXPECT_EQ(written, half);
  ASSERT_TRUE(WritePrinter(h_, const_cast<BYTE*>(stream.data() + half), static_cast<DWORD>(stream.size() - half),
                           &written));
  ASSERT_TRUE(EndPagePrinter(h_));
  ASSERT_TRUE(EndDocPrinter(h_));
  ASSERT_TRUE(ClosePrinter(h_));
  h_ = nullptr;

  Bytes out = JobData(job);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(find(out, textBytes("\x1B%-12345X")), 0u);
  EXPECT_TRUE(contains(out, ") HP-PCL XL;2;1;KVQPL2-"));
  EXPECT_TRUE(contains(out, "spooled page"));
  EXPECT_EQ(find(out, Bytes{XLCTL_TAG_ATTR_UBYTE, XLCTL_ATTR_COMMAND, XLCTL_OPERATOR}), std::string::npos);
  const Bytes exit = textBytes("\x1B%-12345X");
  auto last = std::find_end(out.begin(), out.end(), exit.begin(), exit.end());
  ASSERT_NE(last, out.begin());
  EXPECT_EQ(*(last - 1), xl::kEndSession);
}

TEST_F(UmJobTest, BadStreamFailsTheWriteAndTheSpoolerStillCloses) {
  DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job, 0u);
  BYTE bad[] = {0x00, 0x41, 0x41, 0x41};
  DWORD written = 7;
  // The parser meets the fault when it reaches the bytes: this write or the
  // end of the document reports it; the close still runs.
  BOOL ok = WritePrinter(h_, bad, sizeof bad, &written);
  EXPECT_EQ(written, ok ? sizeof bad : 0u);
  EXPECT_FALSE(EndDocPrinter(h_));
}

}  // namespace
