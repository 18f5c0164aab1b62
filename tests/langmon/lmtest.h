// A language monitor over the host's port monitor and the simulated
// printer, on the test clock: a pump advances the clock whenever a thread
// waits with a time-out, so the monitor's 1 to 120-second waits pass at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "langmon/lmport.h"
#include "pjlsim.h"
#include "tests/langmon/stubs/srm.h"
#include "tests/support/clockpump.h"
#include "tests/support/hosttest.h"
#include "tests/support/testprinter.h"
#include "win/hostspool.h"
#include "win/windows.h"

extern "C" DRVEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID);
extern "C" DRVEXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE);

namespace lmtest {

inline const char16_t kDriver[] = u"Tarvo Laser Printer M770 PCL6";
inline const std::string kUel = "\x1B%-12345X";

// The monitor's process-wide state, set up once as at process attach.
inline void AttachOnce() {
  static bool done = [] {
    DllEntryPoint(nullptr, DLL_PROCESS_ATTACH, nullptr);
    return true;
  }();
  (void)done;
}

using ClockPump = hosttest::ClockPump;

class MonitorTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    AttachOnce();
    // The spooler and its monitors run as the system account.
    HostSetRunAsSystem(TRUE);
    HostSpoolReset();
    SrmTestReset(0);
    HostSetComputerName(u"AB");
    sock_ = RootDir() + "/printer.sock";
    pjlsim::Options o;
    o.socketPath = sock_;
    o.tcpPort = 0;
    sim_ = std::make_unique<pjlsim::Printer>(o);
    ASSERT_TRUE(sim_->Start()) << sim_->Error();
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\ORVULM", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    monKey_ = k;
    init_ = MONITORINIT{sizeof(MONITORINIT), &spooler_, monKey_, HostMonitorReg(), TRUE, nullptr};
    table_ = InitializePrintMonitor2(&init_, &hMon_);
    ASSERT_NE(table_, nullptr);
    lower_ = HostPortMonitor(nullptr, &hLower_);
    InstallDriver();
    pump_ = std::make_unique<ClockPump>();
  }
  // A driver naming the monitor (this one, as the host installs it, by default).
  void InstallDriver(const char16_t *name = kDriver, const char16_t *monitor = u"ORVULM") {
    ASSERT_TRUE(hosttest::InstallTestDriver(RootDir() + "/stage", name, monitor)) << GetLastError();
  }
  void TearDown() override {
    for (HANDLE h : open_) table_->pfnClosePort(h);
    pump_.reset();
    if (table_) table_->pfnShutdown(hMon_);
    RegCloseKey(monKey_);
    sim_.reset();
    HostSetRunAsSystem(FALSE);
  }

  // A port of the given name leading to the printer; a printer on it whose
  // driver has status variables (so it gets the stand-in manager).
  // ecp: a parallel cable whose port offers ECP hardware mode.
  void AddPort(const char16_t *port, bool tcp = false, DWORD type = 0, bool ecp = false) {
    std::string target = tcp ? "tcp:127.0.0.1:" + std::to_string(sim_->TcpPort()) : (ecp ? "ecp:" : "unix:") + sock_;
    ASSERT_TRUE(HostPortSetTarget(port, target.c_str(), type));
  }
  void AddPrinter(const char16_t *printer, const char16_t *port, bool manager = true, const char16_t *driver = kDriver,
                  DWORD attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI) {
    // Its bidirectional support is on, as for a printer on a bidirectional port.
    ASSERT_TRUE(hosttest::AddTestPrinter(printer, port, driver, attributes)) << GetLastError();
    if (manager) {
      HKEY k;
      std::u16string p = u"Software\\Tarvo\\Ravozo Rodazid\\Printers\\";
      p += kDriver;
      p += u"\\Status Variables";
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(k);
    }
  }
  HANDLE Open(const char16_t *port, const char16_t *printer) {
    HANDLE h = nullptr;
    EXPECT_TRUE(table_->pfnOpenPortEx(hMon_, hLower_, const_cast<LPWSTR>(port), const_cast<LPWSTR>(printer), &h,
                                      lower_))
        << GetLastError();
    if (h) open_.push_back(h);
    return h;
  }
  void Close(HANDLE h) {
    EXPECT_TRUE(table_->pfnClosePort(h));
    open_.erase(std::remove(open_.begin(), open_.end(), h), open_.end());
  }
  BOOL Start(HANDLE h, const char16_t *printer, DWORD job, const char16_t *doc = u"doc") {
    DOC_INFO_1W di{const_cast<LPWSTR>(doc), nullptr, nullptr};
    return table_->pfnStartDocPort(h, const_cast<LPWSTR>(printer), job, 1, reinterpret_cast<LPBYTE>(&di));
  }
  // The port counts as polled already, so no polling thread starts: the
  // test sees the job path alone, and the test clock moves only for it.
  void HoldPolling(HANDLE h) { static_cast<LmPortContext *>(h)->jobFlags |= JF_POLL_STARTED; }
  // A port to the printer with a printer on it, polled by the test alone.
  LmPortContext *HeldPort(const char16_t *port, const char16_t *printer) {
    AddPort(port);
    AddPrinter(printer, port);
    HANDLE h = Open(port, printer);
    if (h) HoldPolling(h);
    return static_cast<LmPortContext *>(h);
  }
  // Writes as the spooler does: again with the rest until all is taken,
  // at most `rounds` calls. Returns the byte counts reported.
  std::vector<DWORD> WriteAll(HANDLE h, const std::string &data, int rounds = 50) {
    std::vector<DWORD> counts;
    size_t at = 0;
    while (at < data.size() && rounds-- > 0) {
      DWORD w = 0;
      EXPECT_TRUE(table_->pfnWritePort(h, reinterpret_cast<LPBYTE>(const_cast<char *>(data.data() + at)),
                                       DWORD(data.size() - at), &w));
      counts.push_back(w);
      at += w;
    }
    EXPECT_EQ(at, data.size());
    return counts;
  }
  // Runs one whole job and returns what the printer received.
  std::string Job(HANDLE h, const char16_t *printer, const std::string &data, DWORD *jobOut = nullptr) {
    size_t before = sim_->Jobs().size();
    DWORD job = HostSpoolAddJob(printer, u"doc", u"tester");
    if (jobOut) *jobOut = job;
    EXPECT_TRUE(Start(h, printer, job)) << GetLastError();
    WriteAll(h, data);
    EXPECT_TRUE(table_->pfnEndDocPort(h));
    EXPECT_TRUE(sim_->WaitJobs(before + 1, 5000));
    auto jobs = sim_->Jobs();
    return jobs.empty() ? std::string() : jobs.back();
  }

  std::vector<HANDLE> open_;
  std::string sock_;
  std::unique_ptr<pjlsim::Printer> sim_;
  std::unique_ptr<ClockPump> pump_;
  char spooler_ = 0;
  HKEY monKey_ = nullptr;
  MONITORINIT init_{};
  LPMONITOR2 table_ = nullptr;
  HANDLE hMon_ = nullptr, hLower_ = nullptr;
  LPMONITOR2 lower_ = nullptr;
};

// The last value the stand-in manager was told for the printer ("" when none).
inline std::string Value(const char *printer, const char *name) {
  std::string v;
  SrmTestValue(printer, name, &v);
  return v;
}

// The DWORD at byte offset `at` of a published value, 0 when it is shorter.
inline DWORD WordAt(const std::string &v, size_t at) {
  DWORD w = 0;
  if (v.size() >= at + 4) memcpy(&w, v.data() + at, 4);
  return w;
}

// The NAME="..." of the first line that starts with `prefix`.
inline std::string NameAfter(const std::string &text, const std::string &prefix) {
  size_t p = text.find(prefix);
  if (p == std::string::npos) return "";
  size_t q = text.find("NAME=\"", p);
  if (q == std::string::npos) return "";
  q += 6;
  return text.substr(q, text.find('"', q) - q);
}

inline std::string Header(const std::string &id) {
  return kUel + "@PJL USTATUS DEVICE=ON\r\n@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE=ON\r\n@PJL INFO STATUS\r\n" +
         "@PJL JOB NAME=\"" + id + "\"\r\n";
}
inline std::string Trailer(const std::string &name, bool uelFirst = false) {
  return (uelFirst ? kUel : "") + "@PJL EOJ NAME=\"" + name + "\"\r\n" + kUel;
}

}  // namespace lmtest
