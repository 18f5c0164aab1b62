// A PostScript document through the host spooler: the printer names the
// spool-side DLL, which reads the property records back and puts the job
// header in front of the PostScript of the printer job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jobinfo.h"
#include "psdevmode.h"
#include "tests/support/pstestutil.h"
#include "tests/ps/src/spool/splrecords.h"
#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// The driver's deliverables in the driver directory and a printer whose
// spool-side DLL is ours, in the given job-header dialect.
void AddPostScriptPrinter(HANDLE *h, DWORD dialect) {
  // The steps build on each other: the driver must be installed before a printer can name it, and
  // the printer must exist before it can be opened and given its data. A failed ASSERT leaves only
  // this function, so the caller goes on with whatever handle it has.
  HostSpoolReset();
  HostSetUser(u"boss", TRUE);
  HOST_DRIVER_W d{};
  d.pName = u"Tarvo PS";
  d.sourceDir = ORVU_BUILD_BIN;
  d.pDriverPath = u"orvupsk.dll";
  d.pDataFile = u"orvupsm.dll";
  d.pConfigFile = u"orvupsz.dll";
  ASSERT_TRUE(HostInstallDriver(&d)) << GetLastError();
  HOST_PRINTER_W p{};
  p.pPrinterName = u"PS1";
  p.pPortName = u"USB001";
  p.pDriverName = u"Tarvo PS";
  ASSERT_TRUE(HostAddPrinter(&p)) << GetLastError();
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"PS1"), h, &all));
  // This value tells the spooler which DLL handles the printer's jobs. The 24 bytes are the 11
  // characters of "orvupsm.dll" and the terminator, two bytes each.
  ASSERT_EQ(SetPrinterDataW(*h, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), REG_SZ,
                            reinterpret_cast<BYTE *>(const_cast<char16_t *>(u"orvupsm.dll")), 24),
            DWORD(ERROR_SUCCESS));
  ASSERT_EQ(SetPrinterDataW(*h, const_cast<LPWSTR>(u"OEMSupportJCL"), REG_DWORD, reinterpret_cast<BYTE *>(&dialect), 4),
            DWORD(ERROR_SUCCESS));
}

class SpoolJobTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    AddPostScriptPrinter(&h_, 2);
  }
  void TearDown() override {
    // The handle is null when the setup failed or when the test has closed the printer itself.
    if (h_) ClosePrinter(h_);
  }
  void SetData(const char16_t *name, DWORD type, const void *v, DWORD n) {
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(name), type, static_cast<LPBYTE>(const_cast<void *>(v)), n),
              DWORD(ERROR_SUCCESS));
  }
  // Asks twice: the first call, without a buffer, only yields the size, and the second fills a
  // string of that length. It needs the job number alone, so it works after the printer has been
  // closed.
  std::string JobData(DWORD job) {
    DWORD needed = 0;
    HostSpoolJobData(job, nullptr, 0, &needed);
    std::string b(needed, '\0');
    EXPECT_TRUE(HostSpoolJobData(job, reinterpret_cast<BYTE *>(b.data()), needed, &needed));
    return b;
  }
  HANDLE h_ = nullptr;
};

TEST_F(SpoolJobTest, SecureJobReachesThePrinterWithItsHeader) {
  std::vector<BYTE> list = pstest::FeatureKeywordList({{"KVHardDisk", "True"}});
  SetData(u"FeatureKeyword", REG_BINARY, list.data(), DWORD(list.size()));
  DWORD n = DWORD(list.size());
  // The length is stored as a value of its own beside the list, and both must agree.
  SetData(u"FeatureKeywordSize", REG_DWORD, &n, 4);
  spltest::JobDevmode dm;
  dm.Set("$JobType", "Secure");
  kvps::JobInfoTable t;
  t.SetText(kvps::kSecureUserName, u"ann");
  // The leading zeros show that the PIN is handled as text; as a number it would come out as 42.
  t.SetText(kvps::kSecurePIN, u"0042");

  // The job name in the expected header is this document name.
  DOC_INFO_1W di{const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job, 0u) << GetLastError();
  // Each record and the PostScript go out in a separate write, in the order the rendering plug-in
  // uses. The spooler must report each as fully written, though the records are consumed on the
  // way.
  for (const std::string &rec :
       {dm.AsRecord(), spltest::JobInfoRecord(t), spltest::JclState(false, false), spltest::StartDocRecord(u"Report"),
        dm.AsRecord(), spltest::BeginStreamRecord(), std::string("%!PS-Adobe-3.0\nshowpage\n")}) {
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h_, const_cast<char *>(rec.data()), DWORD(rec.size()), &written)) << GetLastError();
    EXPECT_EQ(written, rec.size());
  }
  ASSERT_TRUE(EndDocPrinter(h_));
  ASSERT_TRUE(ClosePrinter(h_));
  // Cleared so that TearDown does not close the handle a second time.
  h_ = nullptr;
  // The complete job, from the first escape sequence to the trailer, so a record that slipped
  // through would show.
  EXPECT_EQ(JobData(job),
            "\x1B%-12345X@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"0042\"\r\n"
            "@PJL SET USERNAME=\"ann\"\r\n@PJL SET JOBNAME=\"Report\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"
            "%!PS-Adobe-3.0\nshowpage\n\x1B%-12345X");
}

}  // namespace

#include "tests/ps/src/renderer/pluginfixture.h"

namespace {

// Both plug-ins: the rendering plug-in over the stand-in core writes the
// spool data, the host spooler hands it to the spool-side DLL.
class BothPluginsTest : public pstest::PluginTest {
 protected:
  void SetUp() override {
    // The host root has to be in place before the plug-in's setup and the driver installation,
    // which both come after it. This class does not derive from HostTest and therefore brings a
    // root of its own.
    ASSERT_TRUE(HostSetRoot(root_.dir().c_str()));
    PluginTest::SetUp();
    // Dialect 1, unlike the fixture above, so the two tests cover different headers and trailers.
    AddPostScriptPrinter(&h_, 1);
  }
  void TearDown() override {
    if (h_) ClosePrinter(h_);
    PluginTest::TearDown();
  }
  // A member, so it outlives TearDown, which still closes the printer.
  hosttest::TempRoot root_;
  HANDLE h_ = nullptr;
};

TEST_F(BothPluginsTest, RenderedJobGetsItsHeaderAndNoRecordReachesThePrinter) {
  ASSERT_TRUE(StartDoc(u"Quarterly", 5));
  ASSERT_EQ(Command(PSINJECT_BEGINSTREAM), S_OK);
  CoreWrites("%!PS-Adobe-3.0\n");
  ASSERT_TRUE(SendPage());
  CoreWrites("showpage\n");
  ASSERT_EQ(Command(PSINJECT_ENDSTREAM), S_OK);
  ASSERT_TRUE(EndDoc());

  DOC_INFO_1W di{const_cast<LPWSTR>(u"Quarterly"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job, 0u) << GetLastError();
  // The chunks are replayed one by one and in order, so the spool side meets the buffer boundaries
  // that the rendering plug-in really produced.
  for (const std::string &chunk : pstest::Engine().chunks) {
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h_, const_cast<char *>(chunk.data()), DWORD(chunk.size()), &written));
  }
  ASSERT_TRUE(EndDocPrinter(h_));
  ASSERT_TRUE(ClosePrinter(h_));
  h_ = nullptr;
  DWORD needed = 0;
  HostSpoolJobData(job, nullptr, 0, &needed);
  std::string out(needed, '\0');
  ASSERT_TRUE(HostSpoolJobData(job, reinterpret_cast<BYTE *>(out.data()), needed, &needed));
  // The title does not appear because a normal job has no job-name line. The two pieces of
  // PostScript join without a gap, although the page was sent between them.
  EXPECT_EQ(out, "\x1B%-12345X@PL>PostScript\r\n%!PS-Adobe-3.0\nshowpage\n\x1B%-12345X@EOJO\r\n");
}

}  // namespace
