// Jobs through the spooler, the language monitor and the host's port
// monitor to a simulated printer that misbehaves: one table of printer
// fault x job x port, each row with the job's end state, what the printer
// got, the host-clock time the port was held and what the spooler was
// told. The clock is the test's: waits of seconds pass at once, so the
// bounds below are the monitor's and the despooler's own.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/object.h"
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
constexpr char16_t kDriver[] = u"Tarvo Laser Printer M770 PCL6";

using spooltest::NameIn;
using spooltest::Pattern;

size_t Count(const std::string &hay, const std::string &needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}


// ---- the table --------------------------------------------------------------

enum class Job { PclXl, PostScript, Raw };
enum Port : unsigned { kUsb = 1, kLpt = 2, kEcp = 4, kNet = 8, kCable = kUsb | kLpt | kEcp, kAll = 15 };
enum class End {
  Printed,    // whole at the printer, its end reported: last page ejected
  Sent,       // whole at the printer, which then went mute: sent, not ejected
  Cancelled,  // the printer cancelled it and said so: its end reported
  Error,      // not at the printer whole: kept in error with its data
};

struct Fault {
  const char *name;
  std::vector<std::string> script;  // the printer's fault script
  unsigned ports;                   // where the fault can happen
  End end;
  uint64_t heldMs;  // the port is held at most this long (host clock)
};

const Fault kFaults[] = {
    {"none", {}, kAll, End::Printed, 10000},
    {"partial accept", {"accept 1000", "accept 1", "accept 5000", "accept 77"}, kCable, End::Printed, 10000},
    {"refusal", std::vector<std::string>(12, "refuse"), kCable, End::Printed, 20000},
    {"silence before the data", {"silent 3"}, kCable, End::Printed, 40000},
    {"silence after the data", {"mute"}, kCable, End::Sent, 10000},
    // The printer's delays are real time, and the pumped clock runs on while
    // the monitor waits for them: the bound holds the printer's share too.
    {"slow replies", {"delay 20", "delay 20", "delay 20"}, kCable, End::Printed, 20000},
    {"split replies", {"split 7"}, kCable, End::Printed, 10000},
    {"cancel from the printer", {"cancel 20000"}, kCable, End::Cancelled, 10000},
    {"port broken mid-job", {"break 50000"}, kCable, End::Error, 10000},
    {"dead port", {}, kAll, End::Error, 1000},
};

struct PortKind {
  unsigned kind;
  const char16_t *name;
  const char *scheme;  // "unix:", "ecp:" or "tcp:"
  DWORD type;
  bool wrapped;  // bidirectional: the monitor's PJL job around the data
};

const PortKind kPorts[] = {
    {kUsb, u"USB001", "unix:", 0, true},
    {kLpt, u"LPT1:", "unix:", 1, true},
    {kEcp, u"LPT2:", "ecp:", 1, true},
    {kNet, u"IP_127.0.0.1", "tcp:", PORT_TYPE_WRITE, false},
};

// The job as its driver made it; body: what the printer must get of it
// (on a wrapped port the monitor's header stands for the leading UEL).
struct JobData {
  std::string data, body;
};

JobData MakeJob(Job j, bool wrapped) {
  std::string stream = ") HP-PCL XL;2;1\r\n" + Pattern(150 * 1024);
  switch (j) {
    case Job::PclXl: {
      std::string pjl = "@PJL COMMENT DNAME=report\r\n@PJL ENTER LANGUAGE=PCLXL\r\n" + stream + kUel + "@PJL EOJ\n";
      return {kUel + pjl, wrapped ? pjl : kUel + pjl};
    }
    case Job::PostScript: {
      std::string ps = "%!PS-Adobe-3.0\n" + Pattern(120 * 1024) + "\nshowpage\n";
      return {ps, ps};
    }
    case Job::Raw:
    default: {
      std::string raw = Pattern(130 * 1024);
      return {raw, raw};
    }
  }
}

const char *JobName(Job j) { return j == Job::PclXl ? "PCL XL" : j == Job::PostScript ? "PostScript" : "raw"; }

class FaultMatrix : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    HostSetUser(u"boss", TRUE);
    HostDespoolSetRetryTimeout(90000);
    InstallDriver();
    pump_ = std::make_unique<hosttest::ClockPump>();
  }
  void TearDown() override {
    HostDespoolClosePorts();
    pump_.reset();
    sim_.reset();
  }
  void InstallDriver() {
    const char *bin = getenv("ORVU_BUILD_BIN");
    ASSERT_NE(bin, nullptr);
    std::string stage = RootDir() + "/stage";
    fs::create_directories(stage);
    for (const char *f : {"ORVULM.so", "ORVUSRM.so"}) {
      ASSERT_TRUE(fs::exists(fs::path(bin) / f)) << f << " is built first";
      fs::copy_file(fs::path(bin) / f, fs::path(stage) / f);
    }
    ASSERT_TRUE(hosttest::InstallTestDriver(stage, kDriver, u"ORVULM", u"ORVULM.dll\0ORVUSRM.dll\0"))
        << GetLastError();
    // The printer's status software is there: the printer's own report ends its jobs.
    HKEY k;
    std::u16string key = std::u16string(u"Software\\Tarvo\\Ravozo Rodazid\\Printers\\") + kDriver + u"\\Status Variables";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // A fresh printer (and port) for one row; false when it cannot be set up.
  void PrepareRow(const PortKind &p, const Fault &f, int row) {
    HostDespoolClosePorts();
    sim_.reset();
    pjlsim::Options o;
    o.socketPath = RootDir() + "/printer" + std::to_string(row) + ".sock";
    o.tcpPort = p.kind == kNet ? 0 : -1;
    sim_ = std::make_unique<pjlsim::Printer>(o);
    ASSERT_TRUE(sim_->Start()) << sim_->Error();
    std::string target = p.kind == kNet ? "tcp:127.0.0.1:" + std::to_string(sim_->TcpPort())
                                        : std::string(p.scheme) + o.socketPath;
    if (std::string(f.name) == "dead port") target = p.kind == kNet ? "tcp:127.0.0.1:1" : "unix:/nowhere/printer.sock";
    ASSERT_TRUE(HostPortSetTarget(p.name, target.c_str(), p.type));
    for (const auto &l : f.script) ASSERT_TRUE(sim_->RunScriptLine(l)) << l;
    printer_ = u"P" + std::u16string(1, char16_t(u'A' + row % 26)) + char16_t(u'a' + row / 26);
    // Printed jobs are kept, so what the spooler was told stays readable.
    ASSERT_TRUE(hosttest::AddTestPrinter(printer_.c_str(), p.name, kDriver,
                                         PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS))
        << GetLastError();
  }
  DWORD Print(const std::string &data) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer_.c_str()), &h, &all)) << GetLastError();
    DOC_INFO_1W di{const_cast<LPWSTR>(u"report"), nullptr, const_cast<LPWSTR>(u"RAW")};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    EXPECT_NE(job, 0u);
    for (size_t at = 0; at < data.size(); at += 10000) {
      DWORD n = DWORD(std::min<size_t>(10000, data.size() - at)), w = 0;
      EXPECT_TRUE(WritePrinter(h, const_cast<char *>(data.data() + at), n, &w));
    }
    EXPECT_TRUE(EndDocPrinter(h));  // despools on this thread
    ClosePrinter(h);
    return job;
  }
  DWORD Status(DWORD job) { return spooltest::JobStatus(printer_.c_str(), job); }
  bool HasData(DWORD job) { return spooltest::JobHasData(job); }
  // Everything the printer received, all documents in order.
  std::string Received() {
    std::string all;
    for (const auto &j : sim_->Jobs()) all += j;
    return all;
  }
  // Waits in real time while the monitor's threads run on the pumped clock.
  static bool Eventually(const std::function<bool()> &f) {
    for (int i = 0; i < 4000 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return f();
  }

  std::u16string printer_;
  std::unique_ptr<pjlsim::Printer> sim_;
  std::unique_ptr<hosttest::ClockPump> pump_;
};

TEST_F(FaultMatrix, JobsSurvivePrinterFaults) {
  int row = 0;
  for (const Fault &f : kFaults)
    for (Job j : {Job::PclXl, Job::PostScript, Job::Raw})
      for (const PortKind &p : kPorts) {
        if (!(f.ports & p.kind)) continue;
        SCOPED_TRACE(std::string(f.name) + " / " + JobName(j) + " / " + host::Utf16ToUtf8(p.name));
        PrepareRow(p, f, row++);
        if (HasFatalFailure()) return;
        JobData jd = MakeJob(j, p.wrapped);
        uint64_t before = pump_->Advanced();
        DWORD job = Print(jd.data);
        uint64_t held = pump_->Advanced() - before;
        EXPECT_LE(held, f.heldMs) << "the port was held too long";

        auto ejected = [&] { return HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED); };
        auto sent = [&] { return HostSpoolJobCommandCount(job, JOB_CONTROL_SENT_TO_PRINTER); };
        if (f.end == End::Error) {
          // Nothing lost: the job waits in error with its data, and nothing
          // told the spooler it printed or even left.
          EXPECT_TRUE(Status(job) & JOB_STATUS_ERROR) << std::hex << Status(job);
          EXPECT_TRUE(HasData(job));
          EXPECT_EQ(ejected(), 0u);
          EXPECT_EQ(sent(), 0u);
          continue;
        }
        // The spooler hears the job's end once: printed when the printer
        // reported it, only sent when the printer fell silent.
        ASSERT_TRUE(Eventually([&] { return ejected() + sent() > 0; })) << std::hex << Status(job);
        ASSERT_TRUE(sim_->WaitJobs(1, 5000));
        std::string got = Received();
        EXPECT_EQ(ejected(), f.end == End::Sent ? 0u : 1u);
        EXPECT_EQ(sent(), f.end == End::Sent ? 1u : 0u);
        EXPECT_TRUE(Status(job) & JOB_STATUS_PRINTED) << std::hex << Status(job);
        EXPECT_FALSE(Status(job) & JOB_STATUS_ERROR) << std::hex << Status(job);
        if (!p.wrapped) {
          EXPECT_TRUE(got == jd.data) << got.size() << " bytes for " << jd.data.size();
          continue;
        }
        // One PJL job of the monitor's around the data, ended under its own name.
        std::string id = NameIn(got, "@PJL JOB");
        ASSERT_EQ(id.size(), 24u);
        EXPECT_EQ(Count(got, "@PJL JOB NAME=\"" + id + "\""), 1u);
        EXPECT_EQ(Count(got, "@PJL EOJ NAME=\"" + id + "\""), 1u);
        std::vector<pjlsim::PjlJob> seen = sim_->PjlJobs();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().name, id);
        if (f.end == End::Cancelled) {
          EXPECT_TRUE(seen.front().cancelled);
        } else {
          EXPECT_TRUE(seen.front().ended);
          EXPECT_NE(got.find(jd.body), std::string::npos) << "the whole job, in order";
        }
      }
}

// A job the broken cable cut short goes again, whole, once the printer is
// back: the spooler kept it, and the printer's end of the cut job was never
// taken for the job's.
TEST_F(FaultMatrix, JobCutByTheCablePrintsWholeWhenSentAgain) {
  for (const PortKind &p : kPorts) {
    if (!(p.kind & kCable)) continue;
    SCOPED_TRACE(host::Utf16ToUtf8(p.name));
    const Fault broken = kFaults[8];
    ASSERT_EQ(std::string(broken.name), "port broken mid-job");
    PrepareRow(p, broken, int(p.kind) + 40);
    if (HasFatalFailure()) return;
    JobData jd = MakeJob(Job::PclXl, true);
    DWORD job = Print(jd.data);
    ASSERT_TRUE(Status(job) & JOB_STATUS_ERROR);
    EXPECT_EQ(Received().find(jd.body), std::string::npos);
    ASSERT_TRUE(HostDespoolJob(job)) << GetLastError();
    ASSERT_TRUE(Eventually([&] { return HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED) > 0; }));
    EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 1u);
    EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_SENT_TO_PRINTER), 0u);
    std::string last = sim_->Jobs().back();
    std::string id = NameIn(last, "@PJL JOB");
    EXPECT_NE(last.find(jd.body), std::string::npos);
    EXPECT_EQ(Count(last, "@PJL EOJ NAME=\"" + id + "\""), 1u);
  }
}

}  // namespace
