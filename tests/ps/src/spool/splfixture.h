// A printer with a job in a fresh host root, the spool side attached, its
// port output caught in a string; helpers that build the property records
// the rendering plug-in would have written.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins.h"
#include "tests/ps/src/spool/splrecords.h"
#include "jobinfo.h"
#include "psdevmode.h"
#include "splstate.h"
#include "spljob.h"
#include "tests/support/pstestutil.h"
#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace spltest {

// The string lives inside an inline function, so every file that includes this header shares one
// copy. CatchWrite only appends to it, and RunJob returns all of it, so a test that runs a second
// job clears it first or sees both outputs joined.
inline std::string &PortOut() {
  static std::string out;
  return out;
}
inline int &Aborts() {
  static int n = 0;
  return n;
}
// Reports the full size as written, so the spool side sees a port that takes each buffer in one
// go. The count pointer may be null.
inline BOOL CatchWrite(HANDLE, LPVOID data, DWORD size, LPDWORD written) {
  PortOut().append(static_cast<const char *>(data), size);
  if (written) *written = size;
  return TRUE;
}
inline BOOL CatchAbort(HANDLE) {
  ++Aborts();
  return TRUE;
}

class SpoolTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    HostSetRunAsSystem(TRUE);
    ASSERT_TRUE(HostSpoolAddPrinter(u"PS1", u"USB001", u"Tarvo PS"));
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"PS1"), &printer_, &d)) << GetLastError();
    jobId_ = HostSpoolAddJob(u"PS1", u"Report", u"ann");
    ASSERT_NE(jobId_, 0u);
    ASSERT_TRUE(kvps::SplAttach(nullptr));
    // Static, so that the address given to SetSplPortOps stays valid after SetUp returns.
    static const kvps::SplPortOps ops = {CatchWrite, CatchAbort};
    kvps::SetSplPortOps(&ops);
    PortOut().clear();
    Aborts() = 0;
  }
  void TearDown() override {
    kvps::SetSplPortOps(nullptr);
    kvps::SplDetach();
    ClosePrinter(printer_);
    HostSetRunAsSystem(FALSE);
  }
  void SetDword(const char16_t *name, DWORD v) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE *>(&v), 4),
              DWORD(ERROR_SUCCESS));
  }
  void SetText(const char16_t *name, const std::u16string &v) {
    // The size is in bytes and includes the terminator: "1234" gives 2 * 4 + 2 = 10.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<BYTE *>(const_cast<char16_t *>(v.c_str())), DWORD(2 * v.size() + 2)),
              DWORD(ERROR_SUCCESS));
  }
  // The list and its length are two separate printer values. Both are written here so that they
  // agree; the tests that hold a job on the hard disk start from this.
  void SetFeatures(const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::vector<BYTE> list = pstest::FeatureKeywordList(pairs);
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"FeatureKeyword"), REG_BINARY, list.data(),
                              DWORD(list.size())),
              DWORD(ERROR_SUCCESS));
    SetDword(u"FeatureKeywordSize", DWORD(list.size()));
  }
  // The count must equal the input even for a property record, which is consumed and never shows
  // up at the port. It is checked only on success, so tests can also use this for writes that must
  // fail.
  bool Write(HANDLE job, const std::string &data) {
    DWORD written = 0;
    BOOL ok = DrvSplWritePrinter(job, const_cast<char *>(data.data()), DWORD(data.size()), &written);
    if (ok) {
      EXPECT_EQ(written, data.size());
    }
    return ok;
  }
  // The records of one job as the rendering plug-in sends them, the
  // PostScript, the end of the job.
  std::string RunJob(const JobDevmode &dm, const kvps::JobInfoTable &t, bool ctrlD = false, bool noHeader = false) {
    HANDLE job = DrvSplStartDoc(printer_, jobId_);
    EXPECT_NE(job, nullptr);
    if (!job) return {};
    // The order matters: the begin-stream record comes last because the bytes after it are the
    // PostScript. The DEVMODE is sent twice, first to open the job's records and again just before
    // the stream starts.
    for (const std::string &rec : {dm.AsRecord(), JobInfoRecord(t), JclState(ctrlD, noHeader),
                                   StartDocRecord(u"Report"), dm.AsRecord(), BeginStreamRecord()})
      EXPECT_TRUE(Write(job, rec));
    EXPECT_TRUE(Write(job, "%!PS-Adobe-3.0\n"));
    EXPECT_TRUE(DrvSplEndDoc(job));
    DrvSplClose(job);
    return PortOut();
  }

  HANDLE printer_ = nullptr;
  DWORD jobId_ = 0;
};

}  // namespace spltest
