// Despooling: a complete job goes from its spool file through the port
// monitor alone, or through the language monitor its driver names, to the
// simulated printer; ports that fail, jobs that are cancelled, jobs in a row.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pjlsim.h"
#include "tests/win/spooler/spooltest.h"
#include "tests/support/clockpump.h"
#include "tests/support/hosttest.h"
#include "tests/support/testprinter.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

namespace fs = std::filesystem;

const std::string kUel = "\x1B%-12345X";
constexpr char16_t kPlainDriver[] = u"Plain Driver";
constexpr char16_t kLmDriver[] = u"Monitored Driver";

class DespoolTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    HostSetUser(u"boss", TRUE);
    HostDespoolSetRetryTimeout(90000);
    pjlsim::Options o;
    o.socketPath = RootDir() + "/printer.sock";
    o.tcpPort = -1;
    sim_ = std::make_unique<pjlsim::Printer>(o);
    ASSERT_TRUE(sim_->Start()) << sim_->Error();
    ASSERT_TRUE(HostPortSetTarget(u"USB001", ("unix:" + o.socketPath).c_str(), 0));
    InstallDrivers();
    pump_ = std::make_unique<hosttest::ClockPump>();
  }
  void TearDown() override {
    HostDespoolClosePorts();
    pump_.reset();
    sim_.reset();
  }
  void InstallDrivers() {
    const char *bin = getenv("ORVU_BUILD_BIN");
    ASSERT_NE(bin, nullptr);
    ASSERT_TRUE(fs::exists(fs::path(bin) / "ORVULM.so")) << "the language monitor is built first";
    stage_ = RootDir() + "/stage";
    fs::create_directories(stage_);
    fs::copy_file(fs::path(bin) / "ORVULM.so", fs::path(stage_) / "ORVULM.so");
    ASSERT_TRUE(hosttest::InstallTestDriver(stage_, kPlainDriver, nullptr)) << GetLastError();
    ASSERT_TRUE(hosttest::InstallTestDriver(stage_, kLmDriver, u"ORVULM", u"ORVULM.dll\0")) << GetLastError();
  }
  void AddPrinter(const char16_t *name, const char16_t *driver, DWORD attributes = 0,
                  const char16_t *port = u"USB001") {
    ASSERT_TRUE(hosttest::AddTestPrinter(name, port, driver, attributes)) << GetLastError();
  }
  // One document as an application prints it; the job ID.
  DWORD Print(const char16_t *printer, const std::string &data, bool deleteFirst = false, bool abort = false) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all)) << GetLastError();
    DOC_INFO_1W di{const_cast<LPWSTR>(u"report"), nullptr, const_cast<LPWSTR>(u"RAW")};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    EXPECT_NE(job, 0u);
    lastJob_ = job;
    // Written in pieces, as a driver's buffer does.
    for (size_t at = 0; at < data.size(); at += 10000) {
      DWORD n = DWORD(std::min<size_t>(10000, data.size() - at)), w = 0;
      EXPECT_TRUE(WritePrinter(h, const_cast<char *>(data.data() + at), n, &w));
    }
    if (deleteFirst) {
      EXPECT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_DELETE));
      DWORD w = 1;
      SetLastError(0);
      EXPECT_FALSE(WritePrinter(h, const_cast<char *>("more"), 4, &w));
      EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
      EXPECT_EQ(w, 0u);
    }
    if (abort) {
      EXPECT_TRUE(AbortPrinter(h));
    } else {
      EXPECT_TRUE(EndDocPrinter(h));
    }
    ClosePrinter(h);
    return job;
  }
  // The job's status, or ~0 when the queue has no such job.
  DWORD Status(const char16_t *printer, DWORD job) { return spooltest::JobStatus(printer, job); }
  bool HasData(DWORD job) { return spooltest::JobHasData(job); }
  // The printer switched off and on: a new device on the same socket.
  void RestartPrinter() {
    sim_.reset();
    pjlsim::Options o;
    o.socketPath = RootDir() + "/printer.sock";
    o.tcpPort = -1;
    sim_ = std::make_unique<pjlsim::Printer>(o);
    ASSERT_TRUE(sim_->Start()) << sim_->Error();
  }
  std::string Received(size_t n) {
    EXPECT_TRUE(sim_->WaitJobs(n, 5000));
    auto jobs = sim_->Jobs();
    return jobs.size() < n ? std::string() : jobs[n - 1];
  }

  std::string stage_;
  std::atomic<DWORD> lastJob_{0};
  std::unique_ptr<pjlsim::Printer> sim_;
  std::unique_ptr<hosttest::ClockPump> pump_;
};

using spooltest::NameIn;
using spooltest::Pattern;

TEST_F(DespoolTest, PortMonitorAloneCarriesTheBytesAsTheyAre) {
  AddPrinter(u"Plain", kPlainDriver);
  AddPrinter(u"Kept", kPlainDriver, PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
  // More than one chunk of the spool file, and a device that takes little at first.
  std::string data = Pattern(200 * 1024 + 17);
  for (int i = 0; i < 3; ++i) sim_->QueueAccept(1000);
  DWORD job = Print(u"Plain", data);
  EXPECT_EQ(Received(1), data);
  EXPECT_EQ(Status(u"Plain", job), ~0u) << "a printed job leaves the queue";
  EXPECT_FALSE(HasData(job)) << "with its spool file";

  DWORD kept = Print(u"Kept", "short job");
  EXPECT_EQ(Received(2), "short job");
  DWORD st = Status(u"Kept", kept);
  EXPECT_EQ(st & (JOB_STATUS_PRINTED | JOB_STATUS_PRINTING | JOB_STATUS_ERROR), DWORD(JOB_STATUS_PRINTED));
  EXPECT_TRUE(HasData(kept));
}

// The spool file goes to the port a view of it at a time (1 MB): a job
// over several views and a part arrives whole, and the file kept after it
// is the job as it was written.
TEST_F(DespoolTest, JobLongerThanAViewOfItsFileArrivesWholeAndStaysWhole) {
  AddPrinter(u"Kept", kPlainDriver, PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
  const std::string data = Pattern(3 * (1u << 20) + 300 * 1024 + 17);
  sim_->QueueAccept(1000);  // a short write at the start of the first view
  DWORD job = Print(u"Kept", data);
  EXPECT_TRUE(Received(1) == data);
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(HostSpoolJobData(job, nullptr, 0, &needed));
  ASSERT_EQ(needed, data.size());
  std::string kept(needed, '\0');
  ASSERT_TRUE(HostSpoolJobData(job, reinterpret_cast<LPBYTE>(&kept[0]), needed, &needed));
  EXPECT_TRUE(kept == data) << "the spool file changed on its way to the port";
}

TEST_F(DespoolTest, LanguageMonitorWrapsEachJobInPjl) {
  AddPrinter(u"Mon", kLmDriver, PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
  AddPrinter(u"Gone", kLmDriver);
  const std::string body = "@PJL ENTER LANGUAGE=PCLXL\r\nDATA";
  std::vector<std::string> names;
  // Two jobs in a row on one port, kept open between them.
  for (int i = 0; i < 2; ++i) {
    DWORD job = Print(u"Mon", kUel + body + kUel);
    std::string got = Received(size_t(i) + 1);
    std::string id = NameIn(got, "@PJL JOB");
    ASSERT_EQ(id.size(), 24u) << got;
    EXPECT_EQ(got.rfind(kUel + "@PJL USTATUS DEVICE=ON\r\n", 0), 0u);
    // The job's own leading UEL gives way to the monitor's header.
    size_t bodyAt = got.find(body);
    ASSERT_NE(bodyAt, std::string::npos);
    EXPECT_EQ(got.substr(bodyAt - id.size() - 3, id.size() + 3), id + "\"\r\n");
    std::string end = NameIn(got, "@PJL EOJ");
    EXPECT_EQ(end.size(), 24u);
    EXPECT_EQ(got.substr(got.size() - kUel.size() - 3), "\"\r\n" + kUel);
    names.push_back(id);
    DWORD st = Status(u"Mon", job);
    EXPECT_TRUE(st & JOB_STATUS_COMPLETE) << std::hex << st;
    EXPECT_FALSE(st & (JOB_STATUS_ERROR | JOB_STATUS_PRINTING)) << std::hex << st;
    EXPECT_GE(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
    HostClockAdvanceMs(1000);  // the monitor's job names carry the tick count
  }
  EXPECT_NE(names[0], names[1]);
  // Not kept: the monitor's report of the last page removes the job.
  DWORD job = Print(u"Gone", kUel + body + kUel);
  Received(3);
  EXPECT_EQ(Status(u"Gone", job), ~0u);
  EXPECT_FALSE(HasData(job));
}

TEST_F(DespoolTest, FailingPortLeavesTheJobInError) {
  ASSERT_TRUE(HostPortSetTarget(u"USB009", "unix:/nowhere/printer.sock", 0));
  struct Case {
    const char16_t *printer, *driver, *port;
  } cases[] = {
      {u"NoDevice", kPlainDriver, u"USB009"},
      {u"NoPort", kPlainDriver, u"LPT7:"},
      {u"MonNoDevice", kLmDriver, u"USB009"},
  };
  for (const Case &c : cases) {
    AddPrinter(c.printer, c.driver, 0, c.port);
    DWORD job = Print(c.printer, "lost?");
    DWORD st = Status(c.printer, job);
    EXPECT_TRUE(st & JOB_STATUS_ERROR) << std::hex << st;
    EXPECT_FALSE(st & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE | JOB_STATUS_PRINTING)) << std::hex << st;
    EXPECT_TRUE(HasData(job)) << "the job keeps its bytes";
    SetLastError(0);
    EXPECT_FALSE(HostDespoolJob(job));
    EXPECT_NE(GetLastError(), 0u);
  }
  // A monitor's DLL named with a path is never loaded.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\ORVULM", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const char16_t evil[] = u"..\\..\\ORVULM.dll";
  ASSERT_EQ(RegSetValueExW(k, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(evil), sizeof evil), ERROR_SUCCESS);
  RegCloseKey(k);
  AddPrinter(u"Mon", kLmDriver);
  DWORD job = Print(u"Mon", "lost?");
  EXPECT_TRUE(Status(u"Mon", job) & JOB_STATUS_ERROR);
  SetLastError(0);
  EXPECT_FALSE(HostDespoolJob(job));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  EXPECT_EQ(sim_->Jobs().size(), 0u);
}

TEST_F(DespoolTest, DeviceThatTakesNothingTimesOutAndTheJobCanGoAgain) {
  AddPrinter(u"Plain", kPlainDriver);
  AddPrinter(u"Mon", kLmDriver, PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
  HostDespoolSetRetryTimeout(5000);
  const std::string body = "@PJL ENTER LANGUAGE=PCLXL\r\nDATA";
  for (const char16_t *printer : {u"Plain", u"Mon"}) {
    RestartPrinter();
    for (int i = 0; i < 20000; ++i) sim_->QueueAccept(0);
    DWORD job = Print(printer, kUel + body + kUel);
    DWORD st = Status(printer, job);
    EXPECT_TRUE(st & JOB_STATUS_ERROR) << std::hex << st;
    EXPECT_FALSE(st & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE | JOB_STATUS_PRINTING)) << std::hex << st;
    EXPECT_EQ(sim_->Jobs().size(), 0u);
    // Once the device takes bytes again the job goes whole.
    RestartPrinter();
    SetLastError(0);
    EXPECT_TRUE(HostDespoolJob(job)) << GetLastError();
    EXPECT_NE(Received(1).find(body + kUel), std::string::npos);
    // Printed at last: the plain printer's job is gone, the kept one has no error.
    st = Status(printer, job);
    EXPECT_EQ(st == ~0u, printer[0] == u'P') << std::hex << st;
    if (st != ~0u) {
      EXPECT_FALSE(st & JOB_STATUS_ERROR) << std::hex << st;
    }
  }
}

TEST_F(DespoolTest, CancelledJobNeverReachesThePort) {
  AddPrinter(u"Plain", kPlainDriver);
  AddPrinter(u"Mon", kLmDriver);
  for (const char16_t *printer : {u"Plain", u"Mon"}) {
    for (bool abort : {false, true}) {
      DWORD job = Print(printer, "cancelled", !abort, abort);
      EXPECT_EQ(Status(printer, job), ~0u);
      EXPECT_FALSE(HasData(job));
    }
  }
  // The next job is the first the printer sees.
  Print(u"Plain", "after");
  EXPECT_EQ(Received(1), "after");
  EXPECT_EQ(sim_->Jobs().size(), 1u);
}

// Deleted while its bytes are on the way: the rest is not sent. The port
// monitor alone resets the device; the language monitor ends the printer's
// job in PJL.
TEST_F(DespoolTest, JobDeletedWhilePrintingStopsSending) {
  AddPrinter(u"Plain", kPlainDriver);
  AddPrinter(u"Mon", kLmDriver);
  const std::string data = kUel + "@PJL ENTER LANGUAGE=PCLXL\r\n" + Pattern(20 * 64 * 1024);
  for (const char16_t *printer : {u"Plain", u"Mon"}) {
    RestartPrinter();
    for (int i = 0; i < 20; ++i) sim_->QueueDelay(50);
    std::thread canceller([&] {
      while (sim_->Writes() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      HANDLE h = nullptr;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all));
      EXPECT_TRUE(SetJobW(h, lastJob_, 0, nullptr, JOB_CONTROL_DELETE));
      ClosePrinter(h);
    });
    DWORD job = Print(printer, data);
    canceller.join();
    EXPECT_EQ(Status(printer, job), ~0u);
    EXPECT_FALSE(HasData(job));
    // The device ends the document after the reset, on its own thread.
    std::string got = Received(1);
    EXPECT_LT(got.size(), data.size());
    if (printer[0] == u'P') {
      EXPECT_GE(sim_->Resets(), 1u);
    } else {
      // Ended in PJL: the rest behind a universal exit is the EOJ of the
      // monitor's own job, under its name.
      std::string id = NameIn(got, "@PJL JOB");
      ASSERT_EQ(id.size(), 24u);
      EXPECT_EQ(got.substr(got.size() - 51 - 9), kUel + "@PJL EOJ NAME=\"" + id + "\"\r\n" + kUel);
      EXPECT_EQ(sim_->Resets(), 0u);
    }
  }
}

// GetPrinterData of a value the printer's data lacks, on a printer with
// bidirectional support, is asked of the language monitor on its port: the
// monitor answers from the printer's device ID; the size comes first.
class PortDataTest : public DespoolTest {
 protected:
  struct Read {
    DWORD rc = 0, type = 0, needed = 0;
    std::vector<BYTE> data;
  };
  static Read Get(const char16_t *printer, const char16_t *value, DWORD size, bool ex = false) {
    HANDLE h = nullptr;
    Read r;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) << GetLastError();
    r.data.assign(size + 4, 0xAB);  // guard bytes past the buffer given
    r.rc = ex ? GetPrinterDataExW(h, u"PrinterDriverData", value, &r.type, r.data.data(), size, &r.needed)
              : GetPrinterDataW(h, const_cast<LPWSTR>(value), &r.type, r.data.data(), size, &r.needed);
    ClosePrinter(h);
    return r;
  }
  static DWORD At(const Read &r, size_t k) {
    DWORD v = 0;
    if (r.data.size() >= 4 * k + 4) memcpy(&v, r.data.data() + 4 * k, 4);
    return v;
  }
};

TEST_F(PortDataTest, ValuesTheDataLacksAreTheMonitorsAnswers) {
  AddPrinter(u"Bidi", kLmDriver, PRINTER_ATTRIBUTE_ENABLE_BIDI);
  AddPrinter(u"Unidirectional", kLmDriver);
  AddPrinter(u"NoMonitor", kPlainDriver, PRINTER_ATTRIBUTE_ENABLE_BIDI, u"USB002");
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Bidi"), &h, &all));
  DWORD stored = 7;
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"LM_RamDisk"), REG_DWORD, reinterpret_cast<LPBYTE>(&stored), 4),
            DWORD(ERROR_SUCCESS));
  ClosePrinter(h);
  struct Case {
    const char16_t *printer, *value;
    DWORD size, rc, needed, type;
    std::vector<DWORD> dwords;  // the first DWORDs read, when the read succeeds
    bool ex = false;
  } cases[] = {
      // The size road: no buffer, then one of the size.
      {u"Bidi", u"LM_MemorySizeInMByte", 0, ERROR_MORE_DATA, 4, REG_BINARY, {}},
      {u"Bidi", u"LM_MemorySizeInMByte", 4, ERROR_SUCCESS, 4, REG_BINARY, {1024}},
      {u"Bidi", u"LM_MemorySizeInKByte", 4, ERROR_SUCCESS, 4, REG_BINARY, {1024 * 1024}, true},
      {u"Bidi", u"LM_MemorySizeInMByte", 3, ERROR_MORE_DATA, 4, REG_BINARY, {0xABABABAB}},
      // A larger buffer gets the value's own size and no more.
      {u"Bidi", u"LM_DuplexModule", 4, ERROR_SUCCESS, 2, REG_BINARY, {0xABAB0001}},
      // The simulated printer's trays: the bypass tray with A4, the
      // cassettes with Letter and A4 (paper codes 25, 1, 25), plain paper
      // but the last (media 4).
      {u"Bidi", u"LM_InputTray", 0, ERROR_MORE_DATA, 100, REG_BINARY, {}},
      {u"Bidi", u"LM_InputTray", 100, ERROR_SUCCESS, 100, REG_BINARY,
       {3, 1, 5, 0, 1, 25, 2970, 2100, 3, 2, 4, 0, 1, 1, 2794, 2159, 3, 3, 4, 0, 4, 25, 2970, 2100, 3}},
      // The printer's data first.
      {u"Bidi", u"LM_RamDisk", 4, ERROR_SUCCESS, 4, REG_DWORD, {7}},
      // A name the monitor does not know, a printer that does not talk
      // with its printer, a driver without a monitor.
      {u"Bidi", u"LM_Nothing", 4, ERROR_FILE_NOT_FOUND, 0, 0, {}},
      {u"Unidirectional", u"LM_MemorySizeInMByte", 4, ERROR_FILE_NOT_FOUND, 0, 0, {}},
      {u"NoMonitor", u"LM_MemorySizeInMByte", 4, ERROR_FILE_NOT_FOUND, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value))
                                    << " of " << (c.printer[0] == u'B' ? "Bidi" : "another") << " in " << c.size);
    Read r = Get(c.printer, c.value, c.size, c.ex);
    EXPECT_EQ(r.rc, c.rc);
    if (c.rc == ERROR_FILE_NOT_FOUND) continue;
    EXPECT_EQ(r.needed, c.needed);
    EXPECT_EQ(r.type, c.type);
    for (size_t k = 0; k < c.dwords.size(); ++k) EXPECT_EQ(At(r, k), c.dwords[k]) << "DWORD " << k;
  }
}

// Requests beside a job on the same port: each is answered, and the job
// arrives whole (the port is not closed or opened again under it). On the
// real clock: the printer answers the monitor's device-ID reads between
// the job's slow writes in real time.
TEST_F(PortDataTest, RequestsBesideAJobOnThePort) {
  pump_.reset();
  AddPrinter(u"Bidi", kLmDriver, PRINTER_ATTRIBUTE_ENABLE_BIDI);
  const std::string body = Pattern(600 * 1024);
  for (int i = 0; i < 4; ++i) sim_->QueueDelay(100);
  std::atomic<bool> printed{false};
  std::thread job([&] {
    Print(u"Bidi", kUel + body + kUel);
    printed = true;
  });
  for (int asked = 0; asked < 200 && (asked < 5 || !printed); ++asked) {
    Read r = Get(u"Bidi", u"LM_MemorySizeInMByte", 4);
    EXPECT_EQ(r.rc, DWORD(ERROR_SUCCESS)) << "request " << asked;
    EXPECT_EQ(At(r, 0), 1024u);
  }
  job.join();
  std::string got = Received(1);
  EXPECT_NE(got.find(body), std::string::npos);
}

TEST_F(PortDataTest, APrinterThatDoesNotAnswerHasNoValues) {
  AddPrinter(u"Bidi", kLmDriver, PRINTER_ATTRIBUTE_ENABLE_BIDI);
  EXPECT_EQ(Get(u"Bidi", u"LM_InputTray", 0).rc, DWORD(ERROR_MORE_DATA));
  sim_->SilenceDeviceId(1000);
  HostClockAdvanceMs(1000);  // the monitor's values are a second old
  for (const char16_t *v : {u"LM_InputTray", u"LM_MemorySizeInMByte"}) {
    Read r = Get(u"Bidi", v, 0);
    EXPECT_EQ(r.rc, DWORD(ERROR_FILE_NOT_FOUND));
  }
}

}  // namespace
