// The language monitor through the host's port monitor and the simulated
// printer: the bytes the printer receives for each port kind, partial and
// refused writes, cancelled jobs, the status-only document and the status
// the stand-in manager and the spooler are told.
#include <cstring>
#include <string>

#include "kernel/object.h"
#include "langmon/backchannel/lmback.h"
#include "tests/langmon/lmtest.h"

namespace {

using lmtest::Header;
using lmtest::kUel;
using lmtest::MonitorTest;
using lmtest::NameAfter;
using lmtest::Trailer;

const std::string kPjlJob = kUel + "@PJL JOB NAME=\"app\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n" + std::string(300, 'x') +
                            kUel + "@PJL EOJ\r\n" + kUel;

using lmtest::Value;

DWORD Word(const std::string &v, size_t i) {
  DWORD w = 0;
  if (v.size() >= 4 * (i + 1)) memcpy(&w, v.data() + 4 * i, 4);
  return w;
}

TEST_F(MonitorTest, UsbJobIsWrappedAndItsLeadingUelSwallowed) {
  AddPort(u"USB001");
  AddPrinter(u"P1", u"USB001");
  HANDLE h = Open(u"USB001", u"P1");
  HoldPolling(h);
  DWORD job = HostSpoolAddJob(u"P1", u"report", u"tester");
  ASSERT_TRUE(Start(h, u"P1", job));
  auto counts = WriteAll(h, kPjlJob);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts[0], 9u);  // the job's own universal exit
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  ASSERT_TRUE(sim_->WaitJobs(1, 5000));
  std::string got = sim_->Jobs()[0];
  std::string id = NameAfter(got, "@PJL JOB NAME=");
  ASSERT_EQ(id.size(), 24u);
  EXPECT_EQ(id.substr(0, 12), "034142000000");
  // The job carries its own PJL job: the trailer names the header's job.
  EXPECT_EQ(got, Header(id) + kPjlJob.substr(9) + Trailer(id));
  EXPECT_EQ(Header(id).size(), 136u);

  // The stand-in manager heard the job start and end.
  std::string sending = Value("P1", "SendingJobInfo");
  ASSERT_EQ(sending.size(), 292u);
  EXPECT_EQ(Word(sending, 72), job);
  EXPECT_EQ(sending[0], 0);  // cleared at end of document
  EXPECT_EQ(SrmTestUpdates("P1", "SendingJobInfo"), 2u);
  // JobStatus: pushed when the manager was bound, started, its job bits cleared.
  EXPECT_EQ(SrmTestUpdates("P1", "JobStatus"), 3u);
  EXPECT_EQ(Word(Value("P1", "JobStatus"), 0), 0u);
  std::string status = Value("P1", "PrinterStatus");
  ASSERT_EQ(status.size(), 12u);
  EXPECT_EQ(Word(status, 1), 0u);  // the device ID's block: ready, covers closed
  // The printer reports the end of this job: the spooler is not told at end of document.
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 0u);
}

TEST_F(MonitorTest, EachPortKindGetsItsBytes) {
  const std::string plain = "%!PS-Adobe-3.0\n" + std::string(1000, 'p') + "showpage\n";
  struct Case {
    const char16_t *port;
    bool tcp;
    DWORD portType;
    bool wrapped;
  } cases[] = {
      {u"USB002", false, 0, true},
      {u"LPT1:", false, 1, true},
      {u"COM1", false, 0, false},
      {u"\\\\server\\queue", true, PORT_TYPE_WRITE, false},
  };
  int n = 0;
  for (const auto &k : cases) {
    std::u16string printer = u"P" + std::u16string(1, char16_t(u'a' + n++));
    AddPort(k.port, k.tcp, k.portType);
    AddPrinter(printer.c_str(), k.port);
    HANDLE h = Open(k.port, printer.c_str());
    std::string got = Job(h, printer.c_str(), plain);
    if (k.wrapped) {
      std::string id = NameAfter(got, "@PJL JOB NAME=");
      // A PostScript job: nothing dropped; the trailer names the header's
      // job behind a universal exit, or the interpreter would read it.
      EXPECT_EQ(got, Header(id) + plain + Trailer(id, true)) << host::Utf16ToUtf8(k.port);
    } else {
      EXPECT_EQ(got, plain) << host::Utf16ToUtf8(k.port);
    }
    Close(h);
  }
}

TEST_F(MonitorTest, ParallelPortHoldsBackTheLast80Bytes) {
  AddPort(u"LPT2:", false, 1);
  AddPrinter(u"P1", u"LPT2:");
  HANDLE h = Open(u"LPT2:", u"P1");
  DWORD job = HostSpoolAddJob(u"P1", u"doc", u"tester");
  ASSERT_TRUE(Start(h, u"P1", job));
  std::string data(1000, 'd');
  unsigned before = sim_->Writes();
  auto counts = WriteAll(h, data);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0], 1000u);
  // Header and 920 data bytes went down; 80 wait for the trailer.
  EXPECT_EQ(sim_->Writes() - before, 2u);
  HostClockAdvanceMs(1000);  // a name made at end of document would differ
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  EXPECT_EQ(sim_->Writes() - before, 3u);  // the 80 held bytes and the trailer in one write
  ASSERT_TRUE(sim_->WaitJobs(1, 5000));
  std::string got = sim_->Jobs()[0];
  std::string id = NameAfter(got, "@PJL JOB NAME=");
  // No PJL in the job: the trailer comes behind a universal exit, and its
  // EOJ names the header's job, so the printer's end report matches it.
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(got, Header(id) + data + Trailer(id, true));
  auto *c = static_cast<LmPortContext *>(h);
  ASSERT_NE(c->sentTail, nullptr);
  EXPECT_STREQ(c->sentTail->endName, id.c_str());
}

// A parallel port that offers ECP hardware mode: the job is negotiated into
// it and written through the ECP path in pieces of at most 4 KB, paced by
// the printer's free input buffer; the job arrives whole.
TEST_F(MonitorTest, EcpPortNegotiatesEcpModeAndTheJobArrivesWhole) {
  AddPort(u"LPT5:", false, 1, true);
  AddPrinter(u"P1", u"LPT5:");
  HANDLE h = Open(u"LPT5:", u"P1");
  HoldPolling(h);
  auto *c = static_cast<LmPortContext *>(h);
  DWORD job = HostSpoolAddJob(u"P1", u"doc", u"tester");
  ASSERT_TRUE(Start(h, u"P1", job));
  EXPECT_TRUE(c->portMode & 2u) << "ECP mode negotiated";
  std::string data = "%!PS-Adobe-3.0\n" + std::string(10000, 'e') + "showpage\n";
  unsigned before = sim_->Writes();
  auto counts = WriteAll(h, data);
  ASSERT_GE(counts.size(), 3u);
  for (DWORD n : counts) EXPECT_LE(n, 4096u);
  EXPECT_GT(sim_->Writes() - before, 3u);
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  EXPECT_FALSE(c->portMode & 2u);
  ASSERT_TRUE(sim_->WaitJobs(1, 5000));
  std::string got = sim_->Jobs()[0];
  std::string id = NameAfter(got, "@PJL JOB NAME=");
  EXPECT_EQ(got, Header(id) + data + Trailer(id, true));
}

TEST_F(MonitorTest, OtherModelOnBidiPortPassesUnchanged) {
  ASSERT_TRUE(sim_->RunScriptLine("model Some Other Printer"));
  // On a parallel port the held-back window still reaches the printer.
  struct Case {
    const char16_t *port, *printer;
    DWORD type;
  } cases[] = {{u"USB003", u"P1", 0}, {u"LPT5:", u"P2", 1}};
  for (const auto &k : cases) {
    AddPort(k.port, false, k.type);
    AddPrinter(k.printer, k.port);
    HANDLE h = Open(k.port, k.printer);
    EXPECT_EQ(Job(h, k.printer, kPjlJob), kPjlJob) << host::Utf16ToUtf8(k.port);
    Close(h);
  }
}

TEST_F(MonitorTest, PartialAndRefusedWritesKeepEveryByte) {
  struct Case {
    const char16_t *port, *printer;
    DWORD type;
    bool retries;  // a failed USB write is not retried within the call
  } cases[] = {{u"USB004", u"P1", 0, false}, {u"LPT4:", u"P2", 1, true}};
  size_t jobs = 0;
  for (const auto &k : cases) {
  AddPort(k.port, false, k.type);
  AddPrinter(k.printer, k.port);
  HANDLE h = Open(k.port, k.printer);
  HoldPolling(h);
  uint64_t before = pump_->Advanced();
  // The header goes out in part; the rest waits in the pending output.
  sim_->QueueAccept(50);
  // Then the printer refuses everything for a while (more than the ten
  // attempts of one call), then takes a little at a time.
  for (int i = 0; i < 12; ++i) sim_->QueueAccept(0);
  for (int i = 0; i < 6; ++i) sim_->QueueAccept(7);
  DWORD job = HostSpoolAddJob(k.printer, u"doc", u"tester");
  ASSERT_TRUE(Start(h, k.printer, job));
  auto counts = WriteAll(h, kPjlJob, 200);
  ASSERT_GE(counts.size(), 3u);
  EXPECT_EQ(counts[0], 0u);  // header not yet out: nothing of the job taken
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  ASSERT_TRUE(sim_->WaitJobs(++jobs, 5000));
  std::string got = sim_->Jobs().back();
  std::string id = NameAfter(got, "@PJL JOB NAME=");
  EXPECT_EQ(got, Header(id) + kPjlJob.substr(9) + Trailer(id)) << host::Utf16ToUtf8(k.port);
  // Retries wait 100 ms apart on the test clock.
  EXPECT_EQ(pump_->Advanced() - before >= 1000, k.retries) << host::Utf16ToUtf8(k.port);
  Close(h);
  }
}

TEST_F(MonitorTest, CancelledJobIsEndedInPjlUnderItsName) {
  AddPort(u"USB005");
  AddPrinter(u"P1", u"USB005");
  HANDLE h = Open(u"USB005", u"P1");
  struct Case {
    std::string data;
    bool soft;
  } cases[] = {{kPjlJob, false}, {"%!PS-Adobe-3.0\nshowpage\n", true}};
  size_t jobs = 0;
  for (const auto &k : cases) {
    DWORD job = HostSpoolAddJob(u"P1", u"doc", u"tester");
    ASSERT_TRUE(Start(h, u"P1", job));
    WriteAll(h, k.data);
    ASSERT_TRUE(HostSpoolSetJobStatus(job, JOB_STATUS_DELETING, 0));
    ASSERT_TRUE(table_->pfnEndDocPort(h));
    ASSERT_TRUE(sim_->WaitJobs(++jobs, 5000));
    std::string got = sim_->Jobs().back();
    std::string id = NameAfter(got, "@PJL JOB NAME=");
    std::string body = k.data.rfind(kUel, 0) == 0 ? k.data.substr(9) : k.data;
    // The printer's job is ended in PJL, not by a port reset, under the
    // header's name: after the end-of-file byte for PostScript, after a
    // universal exit for any other.
    if (k.soft)
      EXPECT_EQ(got, Header(id) + body + "\x04" + kUel + Trailer(id));
    else
      EXPECT_EQ(got, Header(id) + body + Trailer(id, true));
    EXPECT_EQ(sim_->Resets(), 0u);
  }
}

TEST_F(MonitorTest, UnconfirmedCancelWaitEndsAtItsDeadline) {
  AddPort(u"USB013");
  AddPrinter(u"P1", u"USB013");
  HANDLE h = Open(u"USB013", u"P1");
  HoldPolling(h);
  DWORD job = HostSpoolAddJob(u"P1", u"doc", u"tester");
  ASSERT_TRUE(Start(h, u"P1", job));
  WriteAll(h, kPjlJob);
  ASSERT_TRUE(HostSpoolSetJobStatus(job, JOB_STATUS_DELETING, 0));
  auto *c = static_cast<LmPortContext *>(h);
  c->jobFlags |= JF_POLL_WANTED;  // as while polling runs; the printer never confirms
  uint64_t before = pump_->Advanced();
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  // The printer's job was ended before the wait: the port is held a few
  // seconds for the confirmation (a second's pause, then 8 s), not minutes.
  // The pump also moves the clock while any other thread waits, which under
  // load adds time of its own (a bound of 10 s failed once at load 16).
  uint64_t waited = pump_->Advanced() - before;
  EXPECT_GE(waited, 9000u);
  EXPECT_LT(waited, 30000u);
  EXPECT_FALSE(c->jobFlags & JF_ACTIVE);
  c->jobFlags &= ~JF_POLL_WANTED;
}

TEST_F(MonitorTest, SecondStartDocIsBusyAndNoDocumentOnlyClearsItsFlag) {
  AddPort(u"USB006");
  AddPrinter(u"P1", u"USB006");
  HANDLE h = Open(u"USB006", u"P1");
  DWORD job = HostSpoolAddJob(u"P1", u"doc", u"tester");
  ASSERT_TRUE(Start(h, u"P1", job));
  SetLastError(0);
  EXPECT_FALSE(Start(h, u"P1", job));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  ASSERT_TRUE(table_->pfnEndDocPort(h));

  DOC_INFO_2W noName{};
  ASSERT_TRUE(table_->pfnStartDocPort(h, const_cast<LPWSTR>(u"P1"), job, 2, reinterpret_cast<LPBYTE>(&noName)));
  auto *c = static_cast<LmPortContext *>(h);
  EXPECT_TRUE(c->jobFlags & JF_NO_DOCUMENT);
  EXPECT_FALSE(c->jobFlags & JF_ACTIVE);
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  EXPECT_FALSE(c->jobFlags & JF_NO_DOCUMENT);
}

TEST_F(MonitorTest, ReadPortUsesAStatusOnlyDocument) {
  AddPort(u"USB007");
  AddPrinter(u"P1", u"USB007");
  HANDLE h = Open(u"USB007", u"P1");
  sim_->SplitReplies(5);
  ASSERT_TRUE(sim_->WaitConnected(5000));
  sim_->SendReply("@PJL INFO PAGECOUNT\r\nPAGECOUNT=12\r\n\f");
  std::string got;
  BYTE buf[1024];
  for (int i = 0; i < 50 && got.find('\f') == std::string::npos; ++i) {
    DWORD n = 0;
    ASSERT_TRUE(table_->pfnReadPort(h, buf, sizeof buf, &n));
    got.append(reinterpret_cast<char *>(buf), n);
  }
  EXPECT_EQ(got, "@PJL INFO PAGECOUNT\r\nPAGECOUNT=12\r\n\f");
  auto *c = static_cast<LmPortContext *>(h);
  EXPECT_FALSE(c->jobFlags & JF_LOWER_DOC);  // opened and closed around the read
  EXPECT_TRUE(sim_->Jobs().empty());        // a status-only document is no job

  // A read that fails stays a failure, with no bytes made up.
  sim_.reset();
  DWORD n = 77;
  EXPECT_FALSE(table_->pfnReadPort(h, buf, sizeof buf, &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(MonitorTest, SilentPrinterBacksOffOnTheTestClock) {
  AddPort(u"USB008");
  AddPrinter(u"P1", u"USB008");
  HANDLE h = Open(u"USB008", u"P1");
  HoldPolling(h);
  // Three unanswered reads at job start: the port is offline, the job stays.
  sim_->SilenceDeviceId(3);
  DWORD job = HostSpoolAddJob(u"P1", u"doc", u"tester");
  ASSERT_TRUE(Start(h, u"P1", job));
  auto *c = static_cast<LmPortContext *>(h);
  EXPECT_TRUE(c->jobFlags & JF_DEVICE_SILENT);
  EXPECT_EQ(sim_->DeviceIdRequests(), 3u);
  EXPECT_TRUE(Word(Value("P1", "PrinterStatus"), 1) & 0x100u);
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_DELETE), 0u);
  // Offline, the trays fall back to the default five, 12 bytes each after the count.
  std::string bins = Value("P1", "PrinterBinConfig");
  ASSERT_EQ(bins.size(), 4u + 5 * 12);
  EXPECT_EQ(Word(bins, 0), 5u);
  LmBinEntry second;
  memcpy(&second, bins.data() + 4 + 12, sizeof second);
  EXPECT_EQ(second.tray, 1);
  EXPECT_EQ(second.capacity, 3);
  EXPECT_EQ(second.size, 9);
  EXPECT_EQ(second.level, 249);
  uint64_t before = pump_->Advanced();
  DWORD w = 5;
  ASSERT_TRUE(table_->pfnWritePort(h, reinterpret_cast<LPBYTE>(const_cast<char *>(kPjlJob.data())),
                                   DWORD(kPjlJob.size()), &w));
  EXPECT_EQ(w, 0u);
  EXPECT_GE(pump_->Advanced() - before, 14000u);  // 4 s before the new look, 10 s after
  // The printer answers again: the job goes on.
  WriteAll(h, kPjlJob, 20);
  ASSERT_TRUE(table_->pfnEndDocPort(h));
  ASSERT_TRUE(sim_->WaitJobs(1, 5000));
  std::string got = sim_->Jobs()[0];
  std::string id = NameAfter(got, "@PJL JOB NAME=");
  EXPECT_EQ(got, Header(id) + kPjlJob.substr(9) + Trailer(id));
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_DELETE), 0u);
}

TEST_F(MonitorTest, OpenAndClassify) {
  AddPort(u"LPT1:", false, 1);
  AddPort(u"LPT3:", false, 1);
  AddPort(u"USB000");
  AddPort(u"USB129");
  AddPort(u"COM2");
  AddPort(u"\\\\server\\queue", true);
  AddPort(u"\\\\server\\queue\\x", true);
  AddPort(u"\\\\server", true);
  AddPort(u"nexx:");
  // LPT3: has its monitor value's bit 0 set: local, not bidirectional.
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(monKey_, u"LPT3:", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4), ERROR_SUCCESS);
  struct Case {
    const char16_t *port;
    DWORD kind;
  } cases[] = {
      {u"LPT1:", PK_OPEN | PK_LOCAL | PK_BIDI}, {u"LPT3:", PK_OPEN | PK_LOCAL}, {u"USB000", PK_OPEN | PK_OTHER},
      {u"USB129", PK_OPEN | PK_OTHER},          {u"COM2", PK_OPEN | PK_COM},    {u"\\\\server\\queue", PK_OPEN | PK_NETWORK},
      {u"\\\\server\\queue\\x", PK_OPEN | PK_OTHER}, {u"\\\\server", PK_OPEN | PK_OTHER}, {u"nexx:", PK_OPEN | PK_OTHER},
  };
  for (const auto &k : cases) {
    HANDLE h = Open(k.port, u"");
    ASSERT_NE(h, nullptr) << host::Utf16ToUtf8(k.port);
    EXPECT_EQ(static_cast<LmPortContext *>(h)->portKind, k.kind) << host::Utf16ToUtf8(k.port);
  }
  HANDLE h = nullptr;
  struct Refusal {
    const char16_t *port;
    DWORD error;
  } refusals[] = {{u"NExx:", ERROR_INVALID_PRINT_MONITOR}, {u"LPT1:", ERROR_BUSY}, {u"lpt1:", ERROR_BUSY}};
  for (const auto &r : refusals) {
    SetLastError(0);
    EXPECT_FALSE(table_->pfnOpenPortEx(hMon_, hLower_, const_cast<LPWSTR>(r.port), nullptr, &h, lower_));
    EXPECT_EQ(GetLastError(), r.error);
  }
  // A port the lower monitor cannot open leaves nothing behind.
  EXPECT_FALSE(table_->pfnOpenPortEx(hMon_, hLower_, const_cast<LPWSTR>(u"USB099"), nullptr, &h, lower_));
  AddPort(u"USB099");
  EXPECT_NE(Open(u"USB099", u""), nullptr);
}

TEST_F(MonitorTest, StatusPublicationAndPortStatus) {
  AddPort(u"USB010");
  AddPrinter(u"P1", u"USB010");
  HANDLE h = Open(u"USB010", u"P1");
  HoldPolling(h);
  Job(h, u"P1", kPjlJob);
  auto *c = static_cast<LmPortContext *>(h);
  ASSERT_NE(c->printerNodes, nullptr);

  // Warming up: status 11, severity 3, pushed once for the same bits.
  DWORD warming[3] = {0, 0, 0x10};
  LmPushPrinterStatus(c, c->printerNodes, warming);
  DWORD st = 0, sev = 0;
  ASSERT_TRUE(HostSpoolGetPortStatus(u"USB010", &st, &sev));
  EXPECT_EQ(st, 11u);
  EXPECT_EQ(sev, 3u);
  const DWORD pushes = HostSpoolPortStatusCount(u"USB010");
  LmPushPrinterStatus(c, c->printerNodes, warming);
  EXPECT_EQ(HostSpoolPortStatusCount(u"USB010"), pushes);

  // While the status software holds the shared mutex, the round is skipped.
  DWORD jam[3] = {0, 0, 0x40000};
  HANDLE m = CreateMutexW(nullptr, TRUE, u"QERPMON:OpenPrinterMutex");
  ASSERT_NE(m, nullptr);
  std::thread other([&] { LmPushPrinterStatus(c, c->printerNodes, jam); });
  other.join();
  EXPECT_EQ(HostSpoolPortStatusCount(u"USB010"), pushes);
  ReleaseMutex(m);
  CloseHandle(m);

  // A node of another model class hears {0, 0x200, 0}.
  c->printerNodes->modelClass = 1;
  LmSetPrinterStatusWords(c, 0, 0, 0x10);
  std::string v = Value("P1", "PrinterStatus");
  EXPECT_EQ(Word(v, 0), 0u);
  EXPECT_EQ(Word(v, 1), 0x200u);
  EXPECT_EQ(Word(v, 2), 0u);
  c->printerNodes->modelClass = LM_SUPPORTED_CLASS;

  // A manager that fails leaves the value to be published again.
  SrmTestFailUpdates(true);
  DWORD toner = 40;
  LmSetAndPublish(c, "TonerRemain", &toner, 4);
  StatusVariable *r = LmFindStatusVariable("TonerRemain", c->statusTable, c, FALSE);
  EXPECT_TRUE(r->changed);
  SrmTestFailUpdates(false);
  EXPECT_EQ(LmPublishChangedStatus(c), 1u);
  EXPECT_EQ(Word(Value("P1", "TonerRemain"), 0), 40u);
}

// The printer refused the trailer: closing the port sends it rather than
// dropping it. Nothing polls the port, so no report of the job's end can
// come: the close does not wait for one, and the spooler hears the job was
// sent, not that it printed.
TEST_F(MonitorTest, CloseSendsPendingOutputAndWaitsOnlyForReportsThatCanCome) {
  AddPort(u"USB011");
  AddPrinter(u"P1", u"USB011");
  HANDLE h = Open(u"USB011", u"P1");
  HoldPolling(h);
  auto *c = static_cast<LmPortContext *>(h);
  sim_->QueueAccept(1u << 20);  // header
  sim_->QueueAccept(1u << 20);  // data
  sim_->QueueAccept(0);         // trailer
  DWORD job = 0;
  std::string got = Job(h, u"P1", kPjlJob, &job);
  std::string id = NameAfter(got, "@PJL JOB NAME=");
  EXPECT_EQ(got, Header(id) + kPjlJob.substr(9));
  ASSERT_GT(c->pendingLength, 0u);
  ASSERT_NE(c->sentHead, nullptr);
  uint64_t before = pump_->Advanced();
  Close(h);
  EXPECT_LT(pump_->Advanced() - before, 2000u);
  ASSERT_TRUE(sim_->WaitJobs(2, 5000));
  EXPECT_EQ(sim_->Jobs().back(), Trailer(id));
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_LAST_PAGE_EJECTED), 0u);
  EXPECT_EQ(HostSpoolJobCommandCount(job, JOB_CONTROL_SENT_TO_PRINTER), 1u);
  std::string v = Value("P1", "PrinterStatus");
  EXPECT_EQ(Word(v, 1), 0x1000u);  // closed
  EXPECT_EQ(SrmTestOpenCount(), 0u);
}

TEST_F(MonitorTest, PrinterWithoutRegisteredDriverHasNoManager) {
  AddPort(u"USB012");
  AddPrinter(u"P9", u"USB012", false);
  HANDLE h = Open(u"USB012", u"P9");
  std::string got = Job(h, u"P9", kPjlJob);
  EXPECT_EQ(got.substr(0, 9), kUel);
  EXPECT_EQ(SrmTestUpdates("P9", "SendingJobInfo"), 0u);
  EXPECT_EQ(SrmTestOpenCount(), 0u);
}

}  // namespace
