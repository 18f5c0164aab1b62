// The back channel applied to a port: device IDs and status blocks into
// status variables and option values, replies read from the port, the
// requests by value name, and the polling rules on the test clock.
#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

#include "tests/langmon/backchannel/lmblock_test.h"
#include "tests/langmon/backchannel/lmport2_test.h"

namespace {

using lm2test::Sts;
using lm2test::Tray;

using lm2test::PortTest;

// The common fixture block; a test changes a copy to get a variant. Its numbers come back in the
// expectations: memory32 = 4 must read as 4 * 32 = 128 MB, or 131072 KB, and the three trays
// filled here must give three entries in the tray lists.
LmStatusBlock Block() {
  LmStatusBlock b{};
  b.code = 0x0E10;
  b.cover = 1;
  for (auto &t : b.toner) t = 0x6403;
  b.drum = 0x6403;
  b.units = 0x3C;
  b.memory32 = 4;
  b.options = 0x0002;
  b.tray[0] = Tray(1, 0, 1, 2);
  b.tray[1] = Tray(2, 0, 1, 6);
  b.tray[2] = Tray(3, 3, 3, 9);
  return b;
}

// Builds what a device-ID query returns: a big-endian length that counts its own two bytes, then
// the text without a NUL. A text of 300 characters gives n = 302 = 0x012E, so the bytes 01 2E come
// first.
std::vector<BYTE> IdBytes(const std::string &text) {
  size_t n = text.size() + 2;
  std::vector<BYTE> v(n);
  v[0] = BYTE(n >> 8);
  v[1] = BYTE(n);
  std::copy(text.begin(), text.end(), v.begin() + 2);
  return v;
}

// An option value read as the user interface reads it.
struct Read {
  // `needed` keeps the marker 0xDEAD if the call does not set it, and `data` keeps the fill byte
  // wherever nothing was written.
  DWORD error, needed;
  std::vector<BYTE> data;
};
// The call returns FALSE even when it delivers data, so the outcome is told by the last error,
// `needed` and the buffer together. Size 0 passes a null buffer, but the vector still has one byte
// so that data[0] can be looked at.
Read Get(LmPortContext *c, const char16_t *name, DWORD size, BYTE fill = 0xCC) {
  Read r{0, 0xDEAD, std::vector<BYTE>(size ? size : 1, fill)};
  SetLastError(0);
  EXPECT_FALSE(LmPortDataByName(c, name, size ? reinterpret_cast<LPWSTR>(r.data.data()) : nullptr, size, &r.needed));
  r.error = GetLastError();
  return r;
}
// Needs a Read of at least 4 bytes; a smaller one would be read past its end.
DWORD Dword(const Read &r) {
  DWORD v;
  memcpy(&v, r.data.data(), 4);
  return v;
}

TEST_F(PortTest, DeviceIdAndBlockSetStatusAndOptionValues) {
  // Longer than the 32-byte status variable, which must keep 31 characters and the terminator.
  std::string mfg(40, 'T');
  std::string text = "MFG:" + mfg + ";CMD:PJL,NPDL2;MDL:Laser Printer M770;STS:" + Sts(Block()) + ";";
  auto id = IdBytes(text);
  LmApplyDeviceId(c_, id.data(), DWORD(id.size()), TRUE);
  auto manufacturer = Value<std::array<char, 32>>("PrinterManufacturer");
  EXPECT_EQ(std::string(manufacturer.data()), mfg.substr(0, 31));
  EXPECT_EQ(std::string(Value<std::array<char, 32>>("PrinterModel").data()), "Laser Printer M770");
  auto emu = Value<std::array<DWORD, 2>>("EmulationInfo");
  EXPECT_EQ(emu[0], 1u);
  EXPECT_EQ(emu[1], 0u);
  EXPECT_EQ(Value<DWORD>("PrinterMemory"), 131072u);
  auto bins = Value<std::array<BYTE, 40>>("PrinterBinConfig");
  DWORD count;
  memcpy(&count, bins.data(), 4);
  EXPECT_EQ(count, 3u);
  // Room for three entries although two are expected: Value copies what the variable holds and
  // leaves the rest zero, and the count in the first DWORD says how many are real.
  auto opts = Value<std::array<BYTE, 4 + 3 * sizeof(LmOptEntry)>>("PrinterOptConfig");
  memcpy(&count, opts.data(), 4);
  ASSERT_EQ(count, 2u);  // the duplex unit and the hard disk
  LmOptEntry e[2];
  memcpy(e, opts.data() + 4, sizeof e);
  EXPECT_EQ(e[0].id, 1);
  EXPECT_EQ(e[1].id, 7001);
  EXPECT_EQ(e[1].extra, 1u);
  // Option answers.
  Read tray = Get(c_, u"LM_InputTray", 0);
  EXPECT_EQ(tray.error, DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A DWORD count and 32 bytes for each tray: 4 + 3 * 32 = 100.
  EXPECT_EQ(tray.needed, 100u);
  tray = Get(c_, u"LM_InputTray", 100);
  // ERROR_INVALID_PARAMETER is also what a request that was answered leaves, so it does not mean
  // that the buffer is empty.
  EXPECT_EQ(tray.error, DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(tray.needed, 0xDEADu);  // a data request leaves it
  DWORD t[25];
  memcpy(t, tray.data.data(), 100);
  // Word 0 is the count and each entry takes 8 words, so the entries start at t[1], t[9] and
  // t[17].
  EXPECT_EQ(t[0], 3u);
  const DWORD first[8] = {1, 5, 0, 1, 25, 2970, 2100, 3};
  EXPECT_EQ(memcmp(t + 1, first, 32), 0);
  EXPECT_EQ(t[9], 2u);
  EXPECT_EQ(t[10], 4u);
  EXPECT_EQ(t[17], 3u);
  EXPECT_EQ(t[18], 4u);
  Read hd = Get(c_, u"LM_HardDisk", 4);
  EXPECT_EQ(hd.data[0], 1);
  EXPECT_EQ(hd.data[1], 0);
  EXPECT_EQ(hd.data[2], 0xCC);  // two bytes copied
  EXPECT_EQ(Dword(Get(c_, u"LM_MemorySizeInMByte", 4)), 128u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Get(c_, u"LM_SysName", 32).data.data())), "Laser Printer M770");
  // The name has to match as a whole. An unknown name gives the same error as an answered one, so
  // only the untouched fill byte shows that nothing was found.
  Read x = Get(c_, u"LM_SysNameX", 8);
  EXPECT_EQ(x.error, DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(x.data[0], 0xCC);

  // A later block without tray 1 takes it off both lists.
  LmStatusBlock b = Block();
  // A zero word means that the tray is absent. The lists must be built anew from each block: if
  // old entries stayed, the count would still be 3.
  b.tray[1] = 0;
  text = "MDL:Laser Printer M770;STS:" + Sts(b) + ";";
  id = IdBytes(text);
  LmApplyDeviceId(c_, id.data(), DWORD(id.size()), TRUE);
  bins = Value<std::array<BYTE, 40>>("PrinterBinConfig");
  memcpy(&count, bins.data(), 4);
  EXPECT_EQ(count, 2u);
  // Two trays are left: 4 + 2 * 32 = 68.
  EXPECT_EQ(Get(c_, u"LM_InputTray", 0).needed, 68u);
}

TEST_F(PortTest, DeviceIdEndsAtTheBytesReturned) {
  std::string text = "MDL:Laser Printer M770;STS:" + Sts(Block()) + ";";
  auto id = IdBytes(text);
  // The stated length claims all, the port returned 12 bytes.
  LmApplyDeviceId(c_, id.data(), 12, TRUE);
  // Of the 12 bytes two are the length, which leaves the ten characters "MDL:Laser ". The value
  // ends there, although the buffer goes on with the rest of the name.
  EXPECT_EQ(std::string(Value<std::array<char, 32>>("PrinterModel").data()), "Laser ");
  EXPECT_FALSE(Has("PrinterMemory"));
  // A printer of another model gives its name but no block.
  text = "MFG:Other;MDL:Other Printer;STS:" + Sts(Block()) + ";";
  id = IdBytes(text);
  LmApplyDeviceId(c_, id.data(), DWORD(id.size()), FALSE);
  EXPECT_EQ(std::string(Value<std::array<char, 32>>("PrinterModel").data()), "Other Printer");
  EXPECT_FALSE(Has("PrinterMemory"));
  lower_.deviceId = "MDL:Other Printer;";  // answers, so the port is not silent
  // Without a block the size asked for is that of the largest list, five trays: 4 + 5 * 32 = 164.
  EXPECT_EQ(Get(c_, u"LM_InputTray", 0).needed, 164u);
}

// Works on a bare LmOptionValues with no port behind it. The second argument of
// LmAnswerOptionValue says whether the port is silent.
TEST(OptionValues, BeforeTheFirstBlockAndOnASilentPort) {
  LmOptionValues v{};
  struct C {
    const char *name;
    DWORD size, error, needed;
  };
  const C cases[] = {
      {"LM_InputTray", 0, ERROR_INSUFFICIENT_BUFFER, 164}, {"LM_SysName", 0, ERROR_INSUFFICIENT_BUFFER, 32},
      {"LM_HardDisk", 0, ERROR_INSUFFICIENT_BUFFER, 2},    {"LM_MemorySizeInKByte", 0, ERROR_INSUFFICIENT_BUFFER, 4},
      {"LM_InputTray", 200, ERROR_INVALID_PARAMETER, 7},   {"LM_Nothing", 0, ERROR_INVALID_PARAMETER, 7},
  };
  // A real buffer is passed even with size 0, so it is the size and not the pointer that makes a
  // call a size query. The 7 in `needed` must survive the data requests and the unknown name.
  for (const auto &c : cases) {
    BYTE buf[200];
    memset(buf, 0xCC, sizeof buf);
    DWORD needed = 7;
    SetLastError(0);
    EXPECT_FALSE(LmAnswerOptionValue(&v, FALSE, c.name, buf, c.size, &needed));
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_EQ(needed, c.needed) << c.name;
    EXPECT_EQ(buf[0], 0xCC) << c.name;  // nothing written before a block
  }
  BYTE buf[8];
  memset(buf, 0xCC, sizeof buf);
  // A silent port answers -1 in the first 4 bytes and leaves the rest of a larger buffer alone. A
  // data request may pass null for `needed`.
  LmAnswerOptionValue(&v, TRUE, "LM_DuplexModule", buf, 8, nullptr);
  DWORD minus;
  memcpy(&minus, buf, 4);
  EXPECT_EQ(minus, 0xFFFFFFFFu);
  EXPECT_EQ(buf[4], 0xCC);
  memset(buf, 0xCC, sizeof buf);
  // Three bytes cannot hold the DWORD, so nothing is written, not even a part of it.
  LmAnswerOptionValue(&v, TRUE, "LM_DuplexModule", buf, 3, nullptr);
  EXPECT_EQ(buf[0], 0xCC);

  // Staleness over the wrap of the tick count.
  struct S {
    DWORD stamp, now;
    bool stale;
  };
  // A stamp is fresh from its own tick until 1000 ms later: 5999 is inside, 6000 is not, and a
  // clock behind the stamp counts as stale. Near the wrap the end of the span wraps too:
  // 0xFFFFFF00 + 1000 gives 0x2E8, so the block is stale after only 240 ms.
  const S stamps[] = {{5000, 5999, false}, {5000, 6000, true}, {5000, 4999, true}, {0xFFFFFF00u, 0xFFFFFFF0u, true},
                      {0xFFFFFF00u, 0x10, true}};
  for (const auto &s : stamps) {
    LmOptionValues o{};
    o.haveBlock = TRUE;
    o.stamp = s.stamp;
    EXPECT_EQ(LmOptionStampStale(&o, s.now) != FALSE, s.stale) << s.stamp << " " << s.now;
  }
  // Without a block the values are stale even when stamp and clock are equal.
  EXPECT_TRUE(LmOptionStampStale(&v, 0));
}

// The cases run in order on one context and build on each other: "Stop" succeeds only because
// "Wake" came before it, and the repeated requests fail because the first ones took effect. Moving
// a row changes the expected values.
TEST_F(PortTest, ControlValues) {
  c_->portKind = PK_OPEN | PK_TCPIP;  // no polling thread starts here
  struct C {
    const char *what;
    const char16_t *name;
    DWORD size, error, needed, value;
  };
  // Four of the fill bytes that Get puts in the buffer, so this value means that no answer was
  // written.
  const DWORD kUntouched = 0xCCCCCCCC;
  const C cases[] = {
      {"IsWakeup", u"IsWakeup", 4, ERROR_INVALID_PARAMETER, 4, 330},
      {"IsWakeup short", u"IsWakeup", 3, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched},
      {"IsWakeup no buffer", u"IsWakeup", 0, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched},
      {"Stop without wake", u"Stop Polling", 4, ERROR_INVALID_PARAMETER, 4, DWORD(-19)},
      {"Wake", u"Wake Up", 4, ERROR_INVALID_PARAMETER, 4, 0},
      {"Wake twice", u"Wake Up", 4, ERROR_INVALID_PARAMETER, 4, DWORD(-19)},
      {"Stop", u"Stop Polling", 4, ERROR_INVALID_PARAMETER, 4, 0},
      {"Stop again", u"Stop Polling", 4, ERROR_INVALID_PARAMETER, 4, DWORD(-19)},
      {"Suspend without polling", u"Suspend", 4, ERROR_INVALID_PARAMETER, 4, 0},
      {"Refresh short", u"Refresh:P", 3, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched},
      {"Refresh of no node", u"Refresh:P", 4, ERROR_INVALID_PARAMETER, 4, DWORD(-19)},
      {"Tag short", u"LM_ServiceTag", 2, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched},
      {"Tag status", u"LM_ServiceTagStatus", 4, ERROR_INVALID_PARAMETER, 4, 0},
      {"unknown", u"Whatever", 4, ERROR_INVALID_PARAMETER, 0xDEAD, kUntouched},
  };
  // Unlike the option values, these requests set `needed` to 4 even when they answer. Only an
  // unknown name leaves the marker 0xDEAD.
  for (const auto &c : cases) {
    Read r = Get(c_, c.name, c.size);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.needed, c.needed) << c.what;
    // Size 0 has no buffer to check. Sizes 1 to 3 must leave the buffer alone, and Dword could not
    // read them anyway.
    if (c.size >= 4) {
      EXPECT_EQ(Dword(r), c.value) << c.what;
    } else if (c.size) {
      EXPECT_EQ(r.data[0], 0xCC) << c.what;
    }
  }
  // A job on the port.
  c_->jobFlags |= JF_ACTIVE;
  // The running job is looked at before the node: the same request gave -19 for the missing node
  // in the table above.
  EXPECT_EQ(Dword(Get(c_, u"Refresh:P", 4)), DWORD(-38));
  EXPECT_EQ(Dword(Get(c_, u"Suspend", 4)), DWORD(-19));
  c_->jobFlags &= ~JF_ACTIVE;
  // With sent jobs queued the tag query gives zeros and its status says busy.
  c_->portKind = PK_OPEN | PK_LOCAL | PK_BIDI;
  // JF_ACTIVE is cleared by now, so the queued job alone has to make the port busy.
  LmAppendSentJob(c_, 7, nullptr);
  Read tag = Get(c_, u"LM_ServiceTag", 32);
  // The zeros are really written, as the buffer came in filled with 0xCC.
  EXPECT_EQ(tag.data, std::vector<BYTE>(32, 0));
  EXPECT_EQ(Dword(Get(c_, u"LM_ServiceTagStatus", 4)), 1906u);
}

// The fake port queues `answer` only after a write, so the tag can be read only once the query has
// gone out.
TEST_F(PortTest, ServiceTagFromThePrinter) {
  lower_.deviceId = "MDL:Laser Printer M770;";
  lower_.replies = {"@PJL USTATUS PAGE\r\n1\r\n\f"};  // waiting before the query: drained
  // Good for one write: LowerWrite moves the text into the replies and clears it, which is why it
  // is set again for the second query below.
  lower_.answer = "@PJL INFO SERVICETAG\r\nAB12CDE\r\n\f";
  Read tag = Get(c_, u"LM_ServiceTag", 32);
  std::vector<BYTE> want(32, 0);
  memcpy(want.data(), "AB12CDE", 7);
  EXPECT_EQ(tag.data, want);
  EXPECT_NE(lower_.written.find("@PJL INFO SERVICETAG\r\n"), std::string::npos);
  EXPECT_EQ(Dword(Get(c_, u"LM_ServiceTagStatus", 4)), 0u);
  lower_.answer = "@PJL INFO SERVICETAG\r\nXY98765\r\n\f";
  tag = Get(c_, u"LM_ServiceTag", 5);
  // A short buffer gets as many characters as fit and no terminator, hence the explicit length of
  // 5.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(tag.data.data()), 5), "XY987");
}

TEST_F(PortTest, RepliesReadFromThePort) {
  const std::string name = "03414200000012AB0000BEEF";
  LmSentJob *job = LmAppendSentJob(c_, 42, nullptr);
  // 24 characters and no NUL. The NAME line of the job's end must match them for the reply to be
  // tied to job 42.
  memcpy(job->endName, name.data(), 24);
  std::string reply = "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\n\f"
                      "@PJL INFO PAGECOUNT\r\nPAGECOUNT=77\r\n\f"
                      "@PJL INQUIRE PAPERTYPE2\r\nCOATED2\r\n\f"
                      "@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\n\f";
  // NAME and its opening quote take 6 characters, so the first chunk ends after "034142". The
  // parser has to keep the started line until the next read brings the rest.
  size_t cut = reply.find("NAME=") + 12;  // inside the NAME line
  lower_.replies = {reply.substr(0, cut), reply.substr(cut)};
  EXPECT_TRUE(LmReadReplies(c_, FALSE));
  EXPECT_EQ(Value<DWORD>("PageCount"), 77u);
  EXPECT_EQ(Value<DWORD>("OppPaperType2"), 17u);
  auto display = Value<std::array<BYTE, 132>>("PrinterDisplay");
  // The text starts at byte 4 as UTF-16, so the reply's single-byte characters have been widened.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(display.data() + 4), 5), u"READY");
  auto info = Value<std::array<BYTE, 320>>("PrintingJobInfo2");
  DWORD id;
  // Byte 288 holds the ID of the sent job that the name was matched to; the reply itself carries
  // only the name.
  memcpy(&id, info.data() + 288, 4);
  EXPECT_EQ(id, 42u);
  StatusVariable *r = LmFindStatusVariable("PrintingJobInfo2", c_->statusTable, c_, FALSE);
  EXPECT_TRUE(r->flags & SVF_JOB_END);
  EXPECT_TRUE(r->changed);
  // One call takes both chunks, as it goes on reading until the port has no more bytes.
  EXPECT_EQ(lower_.replies.size(), 0u);
}

TEST_F(PortTest, FailingReadsEndTheLoopAndBringNothing) {
  lower_.failReads = true;
  // The result is TRUE here too, so a caller cannot tell a failed read by it. The single read
  // shows that an error is not retried.
  EXPECT_TRUE(LmReadReplies(c_, TRUE));
  EXPECT_EQ(lower_.reads, 1);
  EXPECT_EQ(LmBackOf(c_)->parser.partialLength, 0u);
  EXPECT_FALSE(Has("PrinterDisplay"));
}

TEST_F(PortTest, CancelConfirmedByThePrinter) {
  lower_.replies = {"@PJL USTATUS JOB\r\nRESULT=HOST_CALCELED\r\n\f"};
  LmReadReplies(c_, FALSE);
  // No sent job is queued, so the confirmation does not depend on matching a job name.
  EXPECT_TRUE(c_->cancelConfirmed);
}

TEST_F(PortTest, StopRuleAndWakeTimerOnTheTestClock) {
  // With the manual clock, time moves only by the advances below, so the limit can be checked to
  // the millisecond.
  HostClockSetManual(TRUE);
  LmBackState *s = LmBackOf(c_);
  DWORD warming[3] = {0, 0, 0x10};
  LmSetPrinterStatusWords(c_, warming[0], warming[1], warming[2]);
  s->wakeTimer = TRUE;
  s->wakeStart = GetTickCount();
  EXPECT_TRUE(LmPollingGoesOn(c_, s, GetTickCount()));
  // The wake timer runs for 360000 ms: one millisecond before that polling still goes on, and at
  // the limit it stops.
  HostClockAdvanceMs(359999);
  EXPECT_TRUE(LmPollingGoesOn(c_, s, GetTickCount()));
  HostClockAdvanceMs(1);
  EXPECT_FALSE(LmPollingGoesOn(c_, s, GetTickCount()));
  // A printer that is not warming ends the timer at once.
  LmSetPrinterStatusWords(c_, 0, 0, 0x8);
  // The timer is started afresh, so no time has passed and only the printer's status can end it.
  s->wakeTimer = TRUE;
  s->wakeStart = GetTickCount();
  EXPECT_FALSE(LmPollingGoesOn(c_, s, GetTickCount()));
  // A suspend during a job is dropped; without a job it stops polling.
  s->jobStarted = TRUE;
  s->suspendRequested = TRUE;
  c_->jobFlags |= JF_ACTIVE;
  EXPECT_TRUE(LmPollingGoesOn(c_, s, GetTickCount()));
  EXPECT_FALSE(s->suspendRequested);
  c_->jobFlags &= ~JF_ACTIVE;
  s->suspendRequested = TRUE;
  // A sent job still in the queue does not hold off the suspend; only JF_ACTIVE does.
  LmAppendSentJob(c_, 3, nullptr);
  EXPECT_FALSE(LmPollingGoesOn(c_, s, GetTickCount()));
  // Stopping leaves a note that the printer's status messages are still to be switched off, and
  // forgets the started job.
  EXPECT_TRUE(s->ustatusOffPending);
  EXPECT_FALSE(s->jobStarted);
  HostClockSetManual(FALSE);

  struct W {
    BOOL active, queued;
    DWORD took, wait;
  };
  // The time a pass took is taken off only while a job is active: 3000 - 500 = 2500 and 4000 -
  // 4000 = 0. Without an active job the wait is the full 3000 with sent jobs queued, or 4000 with
  // none.
  const W waits[] = {{TRUE, TRUE, 500, 2500}, {TRUE, FALSE, 4000, 0}, {FALSE, TRUE, 10, 3000}, {FALSE, FALSE, 10, 4000}};
  for (const auto &w : waits) EXPECT_EQ(LmPollWaitMs(w.active, w.queued, w.took), w.wait);
}

// The context has no printer nodes, so the thread ends by itself even though a job is marked as
// started.
TEST_F(PortTest, PollingThreadWithoutPrintersEndsAndSaysSo) {
  LmBackOf(c_)->jobStarted = TRUE;
  ASSERT_TRUE(LmStartPollingThread(c_));
  ASSERT_NE(c_->pollThread, nullptr);
  EXPECT_EQ(WaitForSingleObject(c_->pollThread, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(c_->jobFlags & JF_POLL_STARTED);
  EXPECT_NE(c_->pollStopEvent, nullptr);  // the port's, kept for the next round
  // A wait of 0 only tests the event, and as it is a manual-reset event the test does not consume
  // the signal.
  EXPECT_EQ(WaitForSingleObject(c_->suspendDoneEvent, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(LmBackOf(c_)->jobStarted);
  // The fixture's TearDown does not close this handle, so each test that starts the thread closes
  // it.
  CloseHandle(c_->pollThread);
  c_->pollThread = nullptr;
  // Ports that are neither local nor COM get no thread.
  c_->portKind = PK_OPEN | PK_TCPIP;
  EXPECT_FALSE(LmStartPollingThread(c_));
}

// Waits in real time for a condition the polling thread brings about.
template <typename F>
bool Eventually(F f, int limitMs = 10000) {
  for (int i = 0; i < limitMs / 5 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return f();
}

// Needs a started thread. The flag is cleared before the event is set, so the thread already finds
// polling unwanted when it wakes. A failed ASSERT leaves only this function, and the calling test
// goes on.
void StopPolling(LmPortContext *c) {
  c->jobFlags &= ~JF_POLL_WANTED;
  SetEvent(c->pollStopEvent);
  ASSERT_EQ(WaitForSingleObject(c->pollThread, 20000), WAIT_OBJECT_0);
  CloseHandle(c->pollThread);
  c->pollThread = nullptr;
}

TEST_F(PortTest, PollingCyclesReadTheJobsEndOnTheTestClock) {
  // Moves the test clock while the thread waits on it, so periods of seconds pass quickly. It is
  // declared first so that it outlives the polling.
  lm2test::ClockPump pump;
  lower_.deviceId = "MDL:Laser Printer M770;";
  const std::string name = "03414200000012AB0000BEEF";
  // The node list is shared with the port's threads and is looked up under portLock.
  EnterCriticalSection(&c_->portLock);
  LmPrinterNode *node = LmFindOrCreateNode(c_, u"P");
  LeaveCriticalSection(&c_->portLock);
  ASSERT_NE(node, nullptr);
  LmSentJob *job = LmAppendSentJob(c_, 42, node);
  memcpy(job->endName, name.data(), 24);
  LmBackOf(c_)->jobStarted = TRUE;
  ASSERT_TRUE(LmStartPollingThread(c_));
  // Three queries are awaited before the reply is queued, so the two gaps measured below fall
  // while the job is still in the queue.
  ASSERT_TRUE(Eventually([&] { return lower_.Queries() >= 3; }));
  {
    std::lock_guard<std::mutex> g(lower_.lock);
    lower_.replies = {"@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\n\f"};
  }
  ASSERT_TRUE(Eventually([&] {
    EnterCriticalSection(&c_->portLock);
    // Word 72 is byte 288, the job ID. The polling thread writes this value, hence the lock around
    // the read.
    DWORD id = Value<std::array<DWORD, 73>>("PrintingJobInfo2")[72];
    LeaveCriticalSection(&c_->portLock);
    return id == 42;
  }));
  StopPolling(c_);
  std::vector<ULONGLONG> t;
  {
    std::lock_guard<std::mutex> g(lower_.lock);
    t = lower_.queries;
  }
  ASSERT_GE(t.size(), 3u);
  // Only the first two gaps count, as the job's end may change the pace afterwards. A queued job
  // that is not active gives a wait of 3000 ms, and 400 ms are allowed for the pass itself.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_GE(t[i] - t[i - 1], 3000u);
    EXPECT_LT(t[i] - t[i - 1], 3400u);
  }
  // Stopping reset the port: no sent jobs, the thread's controls cleared.
  EXPECT_EQ(c_->sentHead, nullptr);
  EXPECT_FALSE(c_->jobFlags & JF_POLL_STARTED);
}

// A job that starts while the polling thread waits for the port to end its
// round: the thread must neither reset the job's state nor leave it unpolled.
TEST_F(PortTest, JobStartingWhilePollingEndsKeepsItsStateAndPolling) {
  // No pump yet: time stands still, so the thread's waits cannot run out while the job is being
  // set up.
  HostClockSetManual(TRUE);
  lower_.deviceId = "MDL:Laser Printer M770;";
  EnterCriticalSection(&c_->portLock);
  LmPrinterNode *node = LmFindOrCreateNode(c_, u"P");
  LeaveCriticalSection(&c_->portLock);
  ASSERT_NE(node, nullptr);
  // The job path holds the port; the round has only its wake timer, which
  // ends at once, so the thread decides to end and waits for the port.
  ASSERT_EQ(WaitForSingleObject(c_->portMutex, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(LmStartPollingThread(c_));
  // A waiter on the test clock shows that the thread has reached its wait. Starting the job
  // earlier would miss the moment this test is about.
  ASSERT_TRUE(Eventually([] { return HostClockWaiterCount() >= 1; }));
  c_->jobFlags |= JF_ACTIVE;
  EnterCriticalSection(&c_->portLock);
  LmAppendSentJob(c_, 7, node);
  LeaveCriticalSection(&c_->portLock);
  // Comes after the flag and the queued job are in place and before the mutex is released, so the
  // thread finds the whole new state when it gets the port.
  LmPollingJobStarted(c_);
  ReleaseMutex(c_->portMutex);
  // Waits for either outcome, so a thread that wrongly ended shows up at once and not after the
  // full limit.
  ASSERT_TRUE(Eventually([&] { return lower_.Queries() >= 1 || !(c_->jobFlags & JF_POLL_STARTED); }));
  EXPECT_TRUE(c_->jobFlags & JF_POLL_STARTED);
  EXPECT_TRUE(c_->jobFlags & JF_ACTIVE);
  EXPECT_TRUE(LmBackOf(c_)->jobStarted);
  EnterCriticalSection(&c_->portLock);
  EXPECT_TRUE(c_->sentHead && c_->sentHead->jobId == 7);
  LeaveCriticalSection(&c_->portLock);
  EXPECT_GE(lower_.Queries(), 1u);
  lm2test::ClockPump pump;
  StopPolling(c_);
}

TEST_F(PortTest, WakePollingIsSlowerAndEndsWithStopPolling) {
  lm2test::ClockPump pump;
  // The device ID makes the port answer, and the node below keeps the thread from ending for lack
  // of printers.
  lower_.deviceId = "MDL:Laser Printer M770;";
  EnterCriticalSection(&c_->portLock);
  ASSERT_NE(LmFindOrCreateNode(c_, u"P"), nullptr);
  LeaveCriticalSection(&c_->portLock);
  EXPECT_EQ(Dword(Get(c_, u"Wake Up", 4)), 0u);
  ASSERT_TRUE(c_->jobFlags & JF_POLL_STARTED);
  ASSERT_TRUE(Eventually([&] { return lower_.Queries() >= 3; }));
  EXPECT_EQ(Dword(Get(c_, u"Stop Polling", 4)), 0u);
  ASSERT_TRUE(Eventually([&] { return !(c_->jobFlags & JF_POLL_STARTED); }));
  std::vector<ULONGLONG> t;
  {
    std::lock_guard<std::mutex> g(lower_.lock);
    t = lower_.queries;
  }
  // The pump moves the clock on for as long as the thread, its wait run
  // out, is not yet scheduled again: on a loaded machine a pass comes late
  // (a second was seen), never a whole period late.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_GE(t[i] - t[i - 1], 4000u);
    EXPECT_LT(t[i] - t[i - 1], 8000u);
  }
  EXPECT_EQ(WaitForSingleObject(c_->pollThread, 20000), WAIT_OBJECT_0);
  CloseHandle(c_->pollThread);
  c_->pollThread = nullptr;
}

// A status manager as the notification thread sees it.
struct FakeManager {
  std::mutex lock;
  DWORD portAny = 0;
  std::u16string port, port2, name = u"P";
  DWORD terminate = 0;
  HANDLE events[4] = {};
  std::string names;
  std::atomic<int> kills{0};  // counted on the notification thread
  int closes = 0;
};
// The Srm functions ignore their handle and find the fake through this pointer, so one fake can be
// in use at a time.
FakeManager *g_srm = nullptr;

// Answers only the exact sizes: 516 is a DWORD and two names of 128 UTF-16 units, 520 is one name
// of 260 units. A caller with another size gets -1 and no `needed`.
LONG WINAPI SrmGetW(HANDLE, LPCWSTR name, void *data, DWORD size, DWORD *needed) {
  std::lock_guard<std::mutex> g(g_srm->lock);
  std::u16string n(name);
  memset(data, 0, size);
  if (n == u"Port" && size == 516) {
    memcpy(data, &g_srm->portAny, 4);
    // No terminator within the field: the monitor must end the names itself.
    std::u16string full = g_srm->port + std::u16string(128, u'x');
    // Copies exactly 128 units: "USB001" is followed by 122 times 'x' and no NUL. The second name
    // is ended by the zeros set above.
    memcpy(static_cast<BYTE *>(data) + 4, full.data(), 256);
    memcpy(static_cast<BYTE *>(data) + 260, g_srm->port2.data(), g_srm->port2.size() * 2);
  } else if (n == u"PrinterName" && size == 520) {
    memcpy(data, g_srm->name.data(), std::min<size_t>(520, g_srm->name.size() * 2));
  } else if (n == u"TerminateManager" && size == 4) {
    memcpy(data, &g_srm->terminate, 4);
  } else {
    return -1;
  }
  *needed = size;
  return SRM_OK;
}
// Keeps the handles so that a test can signal them as the manager would. The token 0x77 has to
// come back in SrmKill for the removal to be counted.
LONG WINAPI SrmSetEvents(HANDLE, DWORD count, LPCSTR names, const HANDLE *events, HANDLE *reg) {
  std::lock_guard<std::mutex> g(g_srm->lock);
  g_srm->names = names;
  for (DWORD i = 0; i < count && i < 4; ++i) g_srm->events[i] = events[i];
  *reg = reinterpret_cast<HANDLE>(0x77);
  return SRM_OK;
}
LONG WINAPI SrmKill(HANDLE, HANDLE reg) {
  if (reg == reinterpret_cast<HANDLE>(0x77)) ++g_srm->kills;
  return SRM_OK;
}
LONG WINAPI SrmClose(HANDLE) {
  ++g_srm->closes;
  return SRM_OK;
}

// Binds one node by hand to the fake manager. The node and its name come from LmAlloc and LmDupW
// because the base TearDown gives them to LmFreeNodes.
class NotifyTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    g_srm = &srm_;
    c_->portKind = PK_OPEN | PK_TCPIP;  // "Wake Up" starts no thread here
    c_->closeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    node_ = static_cast<LmPrinterNode *>(LmAlloc(sizeof(LmPrinterNode)));
    node_->printerName = LmDupW(u"P");
    node_->managerHandle = reinterpret_cast<HANDLE>(0x55);
    node_->entries[1] = reinterpret_cast<FARPROC>(SrmClose);
    node_->entries[3] = reinterpret_cast<FARPROC>(SrmGetW);
    node_->entries[8] = reinterpret_cast<FARPROC>(SrmSetEvents);
    node_->entries[9] = reinterpret_cast<FARPROC>(SrmKill);
    c_->printerNodes = node_;
  }
  // The threads are stopped first, as they use the close event, the node and the fake. g_srm is
  // cleared last, so the fake can still be reached while the base frees the nodes.
  void TearDown() override {
    LmStopNotificationThreads(c_, nullptr);
    CloseHandle(c_->closeEvent);
    PortTest::TearDown();
    g_srm = nullptr;
  }
  // SrmSetEvents fills all the events under the same lock, so a set last one means that the others
  // are set too.
  bool Registered() {
    return Eventually([&] {
      std::lock_guard<std::mutex> g(srm_.lock);
      return srm_.events[3] != nullptr;
    });
  }
  // Copies the name under portLock, because the notification thread may replace the string.
  std::u16string NodeName() {
    EnterCriticalSection(&c_->portLock);
    std::u16string n(node_->printerName);
    LeaveCriticalSection(&c_->portLock);
    return n;
  }
  FakeManager srm_;
  LmPrinterNode *node_ = nullptr;
};

TEST_F(NotifyTest, FollowsTheManagersNameAndExtStatusAndStopsWithTheNode) {
  {
    std::lock_guard<std::mutex> g(srm_.lock);
    srm_.name = u"Renamed";
  }
  ASSERT_TRUE(LmStartNotificationThread(c_, node_));
  ASSERT_TRUE(Registered());
  // The fourth name is PrinterExtStatus, which is why events[3] is the one signalled below.
  EXPECT_EQ(srm_.names, "Port;PrinterName;TerminateManager;PrinterExtStatus");
  // The name read at start differs from the node's: the node takes it.
  EXPECT_TRUE(Eventually([&] { return NodeName() == u"Renamed"; }));
  // PrinterExtStatus acts as a wake request.
  SetEvent(srm_.events[3]);
  EXPECT_TRUE(Eventually([&] { return LmBackOf(c_)->wakeRequested != FALSE; }));
  LmStopNotificationThreads(c_, node_);
  // Read without waiting: the stop returns only after the thread has removed its registration.
  EXPECT_EQ(srm_.kills, 1);
  EXPECT_NE(node_->managerHandle, nullptr);
  // A thread stopped from outside does not raise this flag; one that ends because of the manager
  // does, as the next test shows.
  EXPECT_FALSE(c_->jobFlags & JF_MANAGER_EVENT);
}

TEST_F(NotifyTest, AnotherPortOrATerminatedManagerEndsTheThread) {
  struct C {
    const char *what;
    DWORD any;
    std::u16string port, port2;
    DWORD terminate;
    bool ends, unbound;
  };
  // "terminated" has to stay last: it clears the node's managerHandle, and the loop does not set
  // it again.
  const C cases[] = {
      {"this port, its name cut inside the field", 1, u"USB001", u"", 0, false, false},
      {"any port", 0, u"LPT1:", u"", 0, false, false},
      {"another port", 1, u"LPT1:", u"", 0, true, false},
      {"a second port name", 1, u"USB001", u"USB002", 0, true, false},
      {"terminated", 0, u"", u"", 1, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> g(srm_.lock);
      srm_.portAny = c.any;
      srm_.port = c.port;
      srm_.port2 = c.port2;
      srm_.terminate = c.terminate;
      srm_.kills = 0;
      // Without this, Registered would see the events of the previous case and return too early.
      for (auto &e : srm_.events) e = nullptr;
    }
    c_->jobFlags &= ~JF_MANAGER_EVENT;
    ASSERT_TRUE(LmStartNotificationThread(c_, node_));
    ASSERT_TRUE(Registered());
    // The thread decides on what it read right after registering.
    bool ended = Eventually([&] { return srm_.kills == 1; }, c.ends ? 10000 : 300);
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ((c_->jobFlags & JF_MANAGER_EVENT) != 0, c.ends);
    EXPECT_EQ(node_->managerHandle == nullptr, c.unbound);
    LmStopNotificationThreads(c_, node_);
  }
}

TEST_F(NotifyTest, ThePortsCloseEndsIt) {
  ASSERT_TRUE(LmStartNotificationThread(c_, node_));
  ASSERT_TRUE(Registered());
  SetEvent(c_->closeEvent);
  EXPECT_TRUE(Eventually([&] { return srm_.kills == 1; }));
  EXPECT_FALSE(c_->jobFlags & JF_MANAGER_EVENT);
}

// The caller holds the port mutex throughout. Two refusals and one success make three rounds of
// 4000 ms, and refused writes add nothing to `written`, so the tail appears once.
TEST_F(PortTest, CancelOnUsbHandsTheTailDownAgainUntilTaken) {
  lm2test::ClockPump pump;
  memcpy(c_->tail, "TAILBYTES", 9);
  c_->tailLength = 9;
  c_->writeRefused = TRUE;
  c_->lastWriteError = ERROR_TIMEOUT;
  lower_.refuseWrites = 2;
  ASSERT_EQ(WaitForSingleObject(c_->portMutex, 0), WAIT_OBJECT_0);
  ULONGLONG t0 = HostClockNowMs();
  LmUsbCancelWait(c_);
  EXPECT_EQ(lower_.written, "TAILBYTES");
  EXPECT_FALSE(c_->writeRefused);
  EXPECT_GE(HostClockNowMs() - t0, 12000u);  // three rounds of 4 s
  // The caller still holds the port mutex.
  EXPECT_TRUE(ReleaseMutex(c_->portMutex));
  // A cancelled write or a silent printer ends it at once.
  for (DWORD flags : {0u, DWORD(JF_DEVICE_SILENT)}) {
    c_->writeRefused = TRUE;
    c_->lastWriteError = flags ? ERROR_TIMEOUT : ERROR_CANCELLED;
    c_->jobFlags |= flags;
    t0 = HostClockNowMs();
    LmUsbCancelWait(c_);
    // The pump is running, so even a short wait on the test clock would show as a difference.
    EXPECT_EQ(HostClockNowMs(), t0);
  }
}

// The "RefreshStatus" list as the status software leaves it: no NUL.
std::string g_refreshList;
// An empty list stands for a missing value. A buffer that is too small gets the size in `needed`,
// and as there is no NUL the reader has to go by that size.
LONG WINAPI SrmGetA(HANDLE, LPCSTR name, void *data, DWORD size, DWORD *needed) {
  if (std::string(name) != "RefreshStatus" || g_refreshList.empty()) return -1;
  *needed = DWORD(g_refreshList.size());
  if (size < g_refreshList.size()) return SRM_MORE_DATA;
  memcpy(data, g_refreshList.data(), g_refreshList.size());
  return SRM_OK;
}

TEST_F(NotifyTest, RefreshAsksThePrinterOnlyForWhatTheListNeeds) {
  lm2test::ClockPump pump;
  // The fixture made this a TCP/IP port; asking the printer needs a local port with a back
  // channel.
  c_->portKind = PK_OPEN | PK_LOCAL | PK_BIDI;
  node_->entries[2] = reinterpret_cast<FARPROC>(SrmGetA);
  node_->modelClass = LM_SUPPORTED_CLASS;
  lower_.deviceId = "MDL:Laser Printer M770;";
  struct C {
    const char *what;
    std::string list;
    bool polling;
    DWORD answer;
    size_t queries;
    bool asksStatus;
  };
  const C cases[] = {
      {"nothing asked for", "Nothing;Else", false, DWORD(-19), 0, false},
      {"no list", "", false, DWORD(-19), 0, false},
      {"polling covers it", "PrinterStatus", true, DWORD(-19), 0, false},
      {"the device ID covers it", "PrinterStatus;CRURemain", false, 0, 1, false},
      {"the panel needs INFO STATUS", "PrinterStatus;PrinterDisplay", false, 0, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    g_refreshList = c.list;
    // Only the flag is set and no thread runs; it is enough to make the refresh leave the work to
    // polling. It is cleared again after the loop, before TearDown.
    c_->jobFlags = (c_->jobFlags & ~JF_POLL_STARTED) | (c.polling ? JF_POLL_STARTED : 0);
    LmSetPrinterStatusWords(c_, 0, 0, 0x1);
    {
      std::lock_guard<std::mutex> g(lower_.lock);
      lower_.queries.clear();
    }
    lower_.written.clear();
    // Set for each case: a write uses the answer up, and a case without a write would leave it for
    // the next one.
    lower_.answer = "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"WARMING UP\"\r\n\f";
    // -19 goes with no query at all, and 0 means that the printer was asked. The device ID is
    // queried once even when INFO STATUS is needed as well.
    EXPECT_EQ(Dword(Get(c_, u"Refresh:P", 4)), c.answer);
    EXPECT_EQ(lower_.Queries(), c.queries);
    EXPECT_EQ(lower_.written.find("@PJL INFO STATUS\r\n") != std::string::npos, c.asksStatus);
    if (c.asksStatus) {
      auto display = Value<std::array<BYTE, 132>>("PrinterDisplay");
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(display.data() + 4), 10), u"WARMING UP");
    }
  }
  c_->jobFlags &= ~JF_POLL_STARTED;
  // The list is global and would otherwise stay in place for later tests.
  g_refreshList.clear();
}

}  // namespace
