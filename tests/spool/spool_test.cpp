// The spool side end to end: a renderer-shaped stream through the DrvSpl*
// hooks comes out as the printer job.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "render/xl/xlop.h"
#include "spool/pagestore.h"
#include "spool/spoolint.h"
#include "tests/core/devmode_fixture.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"
#include "xlctl.h"
#include "tests/spool/streamkit.h"

extern "C" {
HANDLE WINAPI DrvSplStartDoc(HANDLE printer, DWORD jobId);
BOOL WINAPI DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD count, PDWORD written);
BOOL WINAPI DrvSplEndDoc(HANDLE job);
void WINAPI DrvSplClose(HANDLE job);
BOOL WINAPI DrvSplStartPage(HANDLE job);
BOOL WINAPI DrvSplEndPage(HANDLE job);
void WINAPI DrvSplAbort(HANDLE job);
}

namespace {

using namespace streamkit;

Bytes g_printed;
DWORD g_shortAt = 0;  // a WritePrinter call number that writes short (0 none)
DWORD g_calls = 0;
bool g_printerFails = false;

BOOL WINAPI capture(HANDLE, LPVOID buffer, DWORD count, LPDWORD written) {
  ++g_calls;
  if (g_printerFails) {
    *written = 0;
    return FALSE;
  }
  DWORD n = (g_shortAt && g_calls == g_shortAt) ? count / 2 : count;
  const BYTE* p = static_cast<const BYTE*>(buffer);
  g_printed.insert(g_printed.end(), p, p + n);
  *written = n;
  return TRUE;
}

class SpoolTest : public devmodetest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    // The mode is printer data: the tests set it as an administrator.
    HostSetUser(u"boss", TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin_, &all));
    SetMode(0);
    // The header carries the date: the same job must give the same bytes.
    HostClockSetManual(TRUE);
    g_printed.clear();
    g_calls = 0;
    g_shortAt = 0;
    g_printerFails = false;
    drvio_setWritePrinter(capture);
  }
  void TearDown() override {
    drvio_setWritePrinter(nullptr);
    HostClockSetManual(FALSE);
    if (admin_) ClosePrinter(admin_);
    ModelTest::TearDown();
  }
  void SetMode(DWORD mode) {
    ASSERT_EQ(SetPrinterDataW(admin_, const_cast<LPWSTR>(u"UmThroughMode"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&mode), sizeof mode),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  Bytes Defaults() {
    Bytes dm, pd;
    ModelTest::Defaults(&dm, &pd);
    pd_ = pd;
    dm.resize(XLIC_SIZE_SETDEVMODE, 0);
    return dm;
  }
  // The opening records and the session, as the renderer sends them.
  void Open(Stream& s, bool settings = true) {
    s.record(XLIC_ENABLE);
    s.record(XLIC_OPEN, {'d', 0, 0, 0}, true);
    s.record(XLIC_STARTJOB);
    if (settings) {
      s.record(XLIC_SETDEVMODE, Defaults(), true);
      s.record(XLIC_SETPRINTERDATA, pd_, true);
    }
    s.record(XLIC_SETJOBINFO, Bytes(XLIC_SIZE_SETJOBINFO), true);
    s.record(XLIC_SETLAYOUTINFO, Bytes(XLIC_SIZE_SETLAYOUTINFO), true);
    s.record(XLIC_SETPAGECTRL, Bytes(XLIC_SIZE_SETPAGECTRL), true);
    xl_beginsession(&s.out, 600, 600, xl::eInch, 0);
    xl_opendatasource(&s.out, 0, 1);
  }
  void Close(Stream& s) {
    xl_closedatasource(&s.out);
    xl_endsession(&s.out);
    s.record(XLIC_CLOSE);
    s.record(XLIC_DISABLE);
  }
  void Page(Stream& s, const char* drawing) {
    s.startPage(1, 2, 0x0B);
    const FLOAT m[6] = {1, 0, 0, 1, 0, 0};
    s.matrix(m);
    xl_comment(&s.out, drawing);
    s.record(XLIC_SHOWPAGE);
    s.record(XLIC_ENDPAGE);
  }
  // A job of pages of varied text, at least `size` bytes long.
  Bytes LongStream(size_t size) {
    Stream s;
    Open(s, false);
    for (int page = 0; s.sink.bytes.size() < size; ++page) {
      std::string text = "page " + std::to_string(page) + std::string(997 + page % 13, char('a' + page % 26));
      Page(s, text.c_str());
    }
    Close(s);
    return s.bytes();
  }
  // What the printer gets for the stream handed over in one buffer.
  Bytes PrintedWhole(const Bytes& stream) {
    g_printed.clear();
    EXPECT_TRUE(Run(stream));
    Bytes out = g_printed;
    g_printed.clear();
    return out;
  }
  // Runs a stream through the hooks in buffers of `piece` bytes (0: whole).
  // Returns the last WritePrinter result and the end of the document's.
  BOOL Run(const Bytes& stream, size_t piece = 0, size_t split = 0) {
    HANDLE job = DrvSplStartDoc(printer_, 7);
    EXPECT_NE(job, nullptr);
    if (!job) return FALSE;
    DrvSplStartPage(job);
    BOOL r = TRUE;
    auto write = [&](size_t at, size_t n) {
      DWORD written = 12345;
      r = DrvSplWritePrinter(job, const_cast<BYTE*>(stream.data() + at), static_cast<DWORD>(n), &written);
      EXPECT_EQ(written, r ? n : 0u);
    };
    if (split) {
      write(0, split);
      if (split < stream.size()) write(split, stream.size() - split);
    } else {
      size_t step = piece ? piece : stream.size();
      for (size_t at = 0; at < stream.size(); at += step) write(at, std::min(step, stream.size() - at));
    }
    if (!DrvSplEndDoc(job)) r = FALSE;
    DrvSplClose(job);
    return r;
  }

  HANDLE admin_ = nullptr;
  Bytes pd_;
};

TEST_F(SpoolTest, JobComesOutWithHeaderStreamHeaderPagesAndTrailer) {
  Stream s;
  Open(s);
  Page(s, "page one");
  Close(s);
  ASSERT_TRUE(Run(s.bytes()));
  const Bytes& out = g_printed;
  ASSERT_GT(out.size(), 20u);
  // The job header opens with the universal exit.
  EXPECT_EQ(find(out, textBytes("\x1B%-12345X")), 0u);
  size_t header = find(out, textBytes(") HP-PCL XL;2;1;KVQPL2-"));
  ASSERT_NE(header, std::string::npos);
  EXPECT_TRUE(contains(out, ",QPL2DRV-1.0.4.0\n"));
  size_t session = find(out, Bytes{xl::kBeginSession}, header);
  EXPECT_NE(session, std::string::npos);
  EXPECT_TRUE(contains(out, "page one"));
  // The page boundaries of the records became BeginPage and EndPage.
  EXPECT_NE(find(out, Bytes{xl::kBeginPage}, session), std::string::npos);
  EXPECT_NE(find(out, Bytes{xl::kEndPage}, session), std::string::npos);
  // No control record reaches the printer.
  EXPECT_EQ(find(out, Bytes{XLCTL_TAG_ATTR_UBYTE, XLCTL_ATTR_COMMAND, XLCTL_OPERATOR}), std::string::npos);
  // The trailer right after EndSession ends the job.
  const Bytes exit = textBytes("\x1B%-12345X");
  auto last = std::find_end(out.begin(), out.end(), exit.begin(), exit.end());
  ASSERT_NE(last, out.end());
  ASSERT_GT(last, out.begin());
  EXPECT_EQ(*(last - 1), xl::kEndSession);
  EXPECT_EQ(out.back(), '\n');
}

TEST_F(SpoolTest, AnySplitOfTheStreamGivesTheSameJob) {
  Stream s;
  Open(s, false);
  Page(s, "split");
  Close(s);
  const Bytes stream = s.bytes();
  ASSERT_TRUE(Run(stream));
  const Bytes whole = g_printed;
  ASSERT_FALSE(whole.empty());
  for (size_t at = 1; at < stream.size(); ++at) {
    g_printed.clear();
    ASSERT_TRUE(Run(stream, 0, at)) << at;
    ASSERT_EQ(g_printed, whole) << "split at " << at;
  }
  g_printed.clear();
  ASSERT_TRUE(Run(stream, 1));
  EXPECT_EQ(g_printed, whole);
}

// A job larger than the hand-off's ring, in every buffer size: each byte
// reaches the printer once, in order, and all of them by the end of the
// document, nothing after it.
TEST_F(SpoolTest, BuffersOfEverySizeGiveTheSameJob) {
  const Bytes stream = LongStream(SJC_RING_SIZE + SJC_RING_SIZE / 2);
  struct Mode {
    DWORD mode;
    bool unchanged;  // the printer gets exactly the stream
  } modes[] = {{0, false}, {1, true}, {3, true}, {5, true}};
  const size_t pieces[] = {1, 4095, 4096, 65536, SJC_RING_SIZE + 3, 1000003};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    SetMode(m.mode);
    const Bytes whole = PrintedWhole(stream);
    if (m.unchanged) {
      ASSERT_EQ(whole, stream);
    } else {
      ASSERT_GT(whole.size(), stream.size() / 2);
    }
    for (size_t piece : pieces) {
      // One-byte buffers are slow; the copying modes show them enough.
      if (piece == 1 && m.mode > 1) continue;
      SCOPED_TRACE(piece);
      g_printed.clear();
      HANDLE job = DrvSplStartDoc(printer_, 7);
      ASSERT_NE(job, nullptr);
      DrvSplStartPage(job);
      bool ok = true;
      for (size_t at = 0; ok && at < stream.size(); at += piece) {
        DWORD n = static_cast<DWORD>(std::min(piece, stream.size() - at)), written = 0;
        ok = DrvSplWritePrinter(job, const_cast<BYTE*>(stream.data() + at), n, &written) && written == n;
      }
      EXPECT_TRUE(ok);
      EXPECT_TRUE(DrvSplEndDoc(job));
      const size_t atEnd = g_printed.size();
      DrvSplClose(job);
      EXPECT_EQ(g_printed.size(), atEnd) << "bytes after the end of the document";
      EXPECT_TRUE(g_printed == whole);
    }
  }
  SetMode(0);
}

// An abort in the middle of a job: what reached the printer is the start of
// the job, and nothing handed over but not yet printed follows the abort.
TEST_F(SpoolTest, AbortMidJobStopsTheOutputWhereItWas) {
  const Bytes stream = LongStream(2 * SJC_RING_SIZE);
  auto write = [&](HANDLE job, size_t from, size_t to) {
    for (size_t at = from; at < to; at += 4096) {
      DWORD n = static_cast<DWORD>(std::min<size_t>(4096, to - at)), written = 0;
      ASSERT_TRUE(DrvSplWritePrinter(job, const_cast<BYTE*>(stream.data() + at), n, &written));
    }
  };
  for (DWORD mode : {0u, 1u, 5u}) {
    SCOPED_TRACE(mode);
    SetMode(mode);
    const Bytes whole = PrintedWhole(stream);
    HANDLE job = DrvSplStartDoc(printer_, 8);
    ASSERT_NE(job, nullptr);
    const size_t half = stream.size() / 2;
    write(job, 0, half);
    DrvSplStartPage(job);  // the parser has run all of it
    // Less than the parser is woken for: still waiting when the abort comes.
    write(job, half, half + 60000);
    const size_t beforeAbort = g_printed.size();
    DrvSplAbort(job);
    EXPECT_EQ(g_printed.size(), beforeAbort) << "bytes after the abort";
    EXPECT_LT(beforeAbort, whole.size());
    EXPECT_TRUE(std::equal(g_printed.begin(), g_printed.end(), whole.begin())) << "not the job's start";
    DWORD written = 1;
    EXPECT_FALSE(DrvSplWritePrinter(job, const_cast<BYTE*>(stream.data()), 4096, &written));
    EXPECT_EQ(written, 0u);
    DrvSplClose(job);
    EXPECT_EQ(g_printed.size(), beforeAbort);
  }
  SetMode(0);
}

// The spooler's abort from another thread while the job's writes go on
// (ThreadSanitizer watches the two): the writes stop, and the printer has
// the start of the job.
TEST_F(SpoolTest, AbortFromAnotherThreadStopsTheWrites) {
  const Bytes stream = LongStream(4 * SJC_RING_SIZE);
  for (DWORD mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    SetMode(mode);
    const Bytes whole = PrintedWhole(stream);
    HANDLE job = DrvSplStartDoc(printer_, 8);
    ASSERT_NE(job, nullptr);
    std::atomic<int> writes{0};
    std::thread writer([&] {
      for (size_t at = 0; at < stream.size(); at += 4096) {
        DWORD n = static_cast<DWORD>(std::min<size_t>(4096, stream.size() - at)), written = 0;
        if (!DrvSplWritePrinter(job, const_cast<BYTE*>(stream.data() + at), n, &written)) break;
        ++writes;
      }
    });
    while (writes < 100) std::this_thread::yield();
    DrvSplAbort(job);
    writer.join();
    DWORD written = 1;
    EXPECT_FALSE(DrvSplWritePrinter(job, const_cast<BYTE*>(stream.data()), 4096, &written));
    EXPECT_EQ(written, 0u);
    DrvSplClose(job);
    EXPECT_TRUE(std::equal(g_printed.begin(), g_printed.end(), whole.begin())) << "not the job's start";
  }
  SetMode(0);
}

TEST_F(SpoolTest, PassThroughModes) {
  Stream s;
  Open(s, false);
  Page(s, "through");
  Close(s);
  const Bytes stream = s.bytes();
  struct Case {
    DWORD mode;
    bool unchanged;  // the printer gets exactly the stream
  } cases[] = {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetMode(c.mode);
    g_printed.clear();
    ASSERT_TRUE(Run(stream, 7));
    if (c.unchanged)
      EXPECT_EQ(g_printed, stream);
    else
      EXPECT_TRUE(g_printed.empty());
  }
}

TEST_F(SpoolTest, MissingModeTakesTheLastModeOfTheProcess) {
  Stream s;
  Open(s, false);
  Close(s);
  SetMode(5);
  ASSERT_TRUE(Run(s.bytes()));
  ASSERT_EQ(DeletePrinterDataW(admin_, const_cast<LPWSTR>(u"UmThroughMode")), static_cast<DWORD>(ERROR_SUCCESS));
  g_printed.clear();
  ASSERT_TRUE(Run(s.bytes()));
  EXPECT_EQ(g_printed, s.bytes());
  SetMode(0);
  ASSERT_TRUE(Run(s.bytes()));
}

TEST_F(SpoolTest, BadStreamsClearTheGoodFlag) {
  struct Case {
    const char* what;
    Bytes tail;
  } cases[] = {
      {"invalid tag", {0x00}},
      {"escape byte", {0x1B}},
      {"array length not a scalar", {0xC8, 0xC8}},
      {"embedded length larger than the stream", {0xFA, 0x00, 0x00, 0x10, 0x00}},
      {"embedded length beyond a node", {0xFA, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    Open(s, false);
    Bytes stream = s.bytes();
    stream.insert(stream.end(), c.tail.begin(), c.tail.end());
    stream.insert(stream.end(), 16, 0x00);
    HANDLE job = DrvSplStartDoc(printer_, 1);
    ASSERT_NE(job, nullptr);
    DWORD written = 99;
    BOOL first = DrvSplWritePrinter(job, stream.data(), static_cast<DWORD>(stream.size()), &written);
    EXPECT_EQ(written, first ? stream.size() : 0u);
    // The parser meets the fault once it has the bytes (at the latest at
    // the page's start); from then on every write fails at once. A short
    // block fails only at the end of input.
    DrvSplStartPage(job);
    const bool atEnd = c.tail[0] == 0xFA && c.tail[3] == 0x10;
    BYTE more[] = {xl::kEndSession};
    written = 99;
    BOOL later = DrvSplWritePrinter(job, more, 1, &written);
    EXPECT_EQ(later, atEnd ? TRUE : FALSE);
    EXPECT_EQ(written, atEnd ? 1u : 0u);
    EXPECT_FALSE(DrvSplEndDoc(job));
    DrvSplClose(job);
  }
}

// Embedded data of several megabytes, in the hand-off's buffers and whole:
// the node grows as its bytes come and keeps every one of them in order.
TEST_F(SpoolTest, LongEmbeddedDataReachesThePrinterUnchanged) {
  SetMode(3);  // grouped and written as read: the printer gets the stream
  Bytes stream = {xl::kReadImage, xl::kEmbeddedData};
  const DWORD length = 3 * 1024 * 1024 + 12345;
  for (int i = 0; i < 4; ++i) stream.push_back(static_cast<BYTE>(length >> (8 * i)));
  for (DWORD i = 0; i < length; ++i) stream.push_back(static_cast<BYTE>(i * 2654435761u >> 24));
  stream.push_back(xl::kEndPage);
  for (size_t piece : {size_t{0}, size_t{65536}, size_t{1000003}}) {
    SCOPED_TRACE(piece);
    g_printed.clear();
    ASSERT_TRUE(Run(stream, piece));
    EXPECT_TRUE(g_printed == stream);
  }
  SetMode(0);
}

// A fault while the spooler waits for room in the hand-off: the buffer in
// progress fails whole instead of waiting for a parser that has stopped.
TEST_F(SpoolTest, FaultReleasesAWriterWaitingForRoom) {
  Stream s;
  Open(s, false);
  Bytes stream = s.bytes();
  stream.push_back(0x00);  // invalid tag
  stream.resize(stream.size() + 4 * SJC_RING_SIZE, 0x41);
  HANDLE job = DrvSplStartDoc(printer_, 1);
  ASSERT_NE(job, nullptr);
  DWORD written = 99;
  EXPECT_FALSE(DrvSplWritePrinter(job, stream.data(), static_cast<DWORD>(stream.size()), &written));
  EXPECT_EQ(written, 0u);
  DrvSplClose(job);
}

// In every mode that writes, a printer that refuses the bytes fails the job.
TEST_F(SpoolTest, PrinterThatFailsFailsTheJob) {
  Stream s;
  Open(s, false);
  Page(s, "never printed");
  Close(s);
  for (DWORD mode : {0u, 1u, 3u, 5u}) {
    SCOPED_TRACE(mode);
    SetMode(mode);
    g_printerFails = true;
    EXPECT_FALSE(Run(s.bytes()));
    EXPECT_TRUE(g_printed.empty());
  }
  g_printerFails = false;
  SetMode(0);
}

TEST_F(SpoolTest, HandlesAreChecked) {
  DWORD written = 5;
  BYTE b[1] = {0x41};
  EXPECT_FALSE(DrvSplWritePrinter(nullptr, b, 1, &written));
  EXPECT_EQ(written, 0u);
  DWORD bogus[4] = {0x12345678, 0, 0, 0};
  EXPECT_FALSE(DrvSplWritePrinter(bogus, b, 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A stream gone bad after the output opened: the parser drops the output
// on its own thread while the spooler aborts the job; the abort waits for
// the parser, so neither frees what the other still uses.
TEST_F(SpoolTest, AbortAfterTheStreamWentBadWaitsForTheParser) {
  Stream s;
  Open(s, false);
  Page(s, "half");
  Bytes bad = s.bytes();
  bad.insert(bad.end(), {0x00, 0x41, 0x41, 0x41});
  for (int round = 0; round < 20; ++round) {
    HANDLE job = DrvSplStartDoc(printer_, 9);
    ASSERT_NE(job, nullptr);
    DWORD written = 1;
    DrvSplWritePrinter(job, bad.data(), static_cast<DWORD>(bad.size()), &written);
    // Returns as soon as the parser has stopped at the fault, while it may
    // still be dropping the output.
    DrvSplStartPage(job);
    BYTE more[] = {xl::kEndSession};
    EXPECT_FALSE(DrvSplWritePrinter(job, more, 1, &written));
    EXPECT_EQ(written, 0u);
    DrvSplAbort(job);
    DrvSplClose(job);
  }
}

TEST_F(SpoolTest, AbortBeforeOpenOnlyMarksTheJob) {
  HANDLE job = DrvSplStartDoc(printer_, 3);
  ASSERT_NE(job, nullptr);
  DrvSplAbort(job);
  DrvSplClose(job);
}

TEST_F(SpoolTest, AbortAfterOpenWritesNothingMore) {
  Stream s;
  Open(s, false);
  Bytes stream = s.bytes();
  HANDLE job = DrvSplStartDoc(printer_, 3);
  ASSERT_NE(job, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(DrvSplWritePrinter(job, stream.data(), static_cast<DWORD>(stream.size()), &written));
  DrvSplAbort(job);
  DrvSplClose(job);
  // The header was still in the output buffer: an abort drops it.
  EXPECT_TRUE(g_printed.empty());
}

TEST_F(SpoolTest, HeaderFromTheBlockCarriesTheBookletSheetCount) {
  const std::string before = "\x1B%-12345X@PJL\r\n";
  const std::string text = before + std::string(38, ' ') + "\r\n";
  struct Case {
    DWORD cover;
    DWORD placeholder;
    const char* expect;  // none: the text unchanged
  } cases[] = {{0, 15, "@BKTP=4"}, {1, 15, "@BKTP=3"}, {0, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cover * 100 + c.placeholder);
    const DWORD itemSize = 4 + static_cast<DWORD>(text.size());
    Bytes block(jclHeaderBlock_size(1, itemSize), 0);
    JCLHeaderBlock h{1, itemSize, 0, 0};
    memcpy(block.data(), &h, sizeof h);
    DWORD n = static_cast<DWORD>(text.size());
    memcpy(block.data() + 16, &n, 4);
    memcpy(block.data() + 20, text.data(), n);
    memcpy(block.data() + 16 + itemSize, &c.placeholder, 4);
    Bytes jobInfo(XLIC_SIZE_SETJOBINFO, 0);
    SjcPut32(jobInfo.data() + 76, c.cover);
    SjcPut32(jobInfo.data() + 80, 1);
    Stream s;
    s.record(XLIC_ENABLE);
    s.record(XLIC_OPEN, {'d', 0, 0, 0}, true);
    s.record(XLIC_SETJCLHEADERS, block, true);
    s.record(XLIC_SETJOBINFO, jobInfo, true);
    // A booklet of five pages, stored before the deferred header.
    XlIcStoringInit init{1, 80};
    s.recordOf(XLIC_PAGESTORING_INIT, init);
    for (WORD page = 1; page <= 5; ++page) {
      XlIcStoringStart st{1, XLIC_STORE_BOOKLET, 0, 0, page, 0};
      s.recordOf(XLIC_PAGESTORING_START, st);
      Page(s, "booklet page");
      Bytes p(2);
      memcpy(p.data(), &page, 2);
      s.record(XLIC_PAGESTORING_STOP, p, true);
    }
    xl_beginsession(&s.out, 600, 600, xl::eInch, 0);
    Close(s);
    g_printed.clear();
    ASSERT_TRUE(Run(s.bytes()));
    ASSERT_GE(g_printed.size(), text.size());
    std::string head(g_printed.begin(), g_printed.begin() + static_cast<long>(text.size()));
    if (!c.expect) {
      EXPECT_EQ(head, text);
    } else {
      EXPECT_EQ(head.substr(0, before.size()), before);
      EXPECT_NE(head.find(c.expect), std::string::npos) << head;
      EXPECT_EQ(head.substr(head.size() - 2), "\r\n");
    }
  }
}

TEST_F(SpoolTest, FaxSentToEachDestinationTakesItsOwnHeader) {
  const std::string texts[] = {"\x1B%-12345X@PJL SET JOBATTR=\"@FANU=111\"\r\n",
                               "\x1B%-12345X@PJL SET JOBATTR=\"@FANU=222\"\r\n"};
  const DWORD itemSize = 4 + static_cast<DWORD>(texts[0].size());
  Bytes block(jclHeaderBlock_size(2, itemSize), 0);
  JCLHeaderBlock h{2, itemSize, 0, 0};
  memcpy(block.data(), &h, sizeof h);
  for (DWORD i = 0; i < 2; ++i) {
    DWORD n = static_cast<DWORD>(texts[i].size());
    memcpy(block.data() + 16 + i * itemSize, &n, 4);
    memcpy(block.data() + 20 + i * itemSize, texts[i].data(), n);
  }
  Stream s;
  s.record(XLIC_ENABLE);
  s.record(XLIC_OPEN, {'d', 0, 0, 0}, true);
  s.record(XLIC_SETJCLHEADERS, block, true);
  for (int send = 0; send < 2; ++send) {
    s.record(XLIC_OPENPRINTER);
    xl_beginsession(&s.out, 600, 600, xl::eInch, 0);
    xl_opendatasource(&s.out, 0, 1);
    Page(s, "fax page");
    xl_closedatasource(&s.out);
    xl_endsession(&s.out);
    s.record(XLIC_CLOSEPRINTER, {1}, true);
  }
  s.record(XLIC_CLOSE);
  s.record(XLIC_DISABLE);
  ASSERT_TRUE(Run(s.bytes()));
  const size_t first = find(g_printed, textBytes(texts[0]));
  const size_t second = find(g_printed, textBytes(texts[1]));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos) << "the second destination's header";
  EXPECT_LT(first, second);
  EXPECT_EQ(find(g_printed, textBytes(texts[0]), first + 1), std::string::npos) << "the first only once";
}

// Page storing and replay.
class PageStoreTest : public SpoolTest {
 protected:
  void Store(Stream& s, DWORD capture, const char* drawing, DWORD colorMode) {
    XlIcStoringInit init{1, 1};
    s.recordOf(XLIC_PAGESTORING_INIT, init);
    XlIcStoringStart st{colorMode, capture, 0, 0, 1, 0};
    s.recordOf(XLIC_PAGESTORING_START, st);
    Page(s, drawing);
    XlIcStoringInit stop{1, 0};
    Bytes p(2);
    memcpy(p.data(), &stop.firstPage, 2);
    s.record(XLIC_PAGESTORING_STOP, p, true);
  }
  void Replay(Stream& s, DWORD flags, DWORD colorKind, const FLOAT m[6], WORD slot = 1) {
    XlIcReplay r{};
    memcpy(r.matrix, m, sizeof r.matrix);
    r.kind = flags;
    r.page = slot;
    r.colorMode = -1;
    r.jobColorMode = colorKind;
    r.last = 0xFFFF;
    s.recordOf(XLIC_OUTPUT_STOREDPAGE, r);
  }
};

TEST_F(PageStoreTest, StoredPageIsReplayedWithItsColourComment) {
  const FLOAT id[6] = {1, 0, 0, 1, 0, 0};
  struct Case {
    DWORD colorMode;
    DWORD kind;
    const char* comment;  // none: no comment before BeginPage
  } cases[] = {{2, 0, "KVPC=03"}, {1, 0, "KVPC=01"}, {2, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colorMode * 10 + c.kind);
    Stream s;
    Open(s, false);
    Store(s, XLIC_STORE_AUTOCOLOR_ALL, "stored drawing", c.colorMode);
    Replay(s, 1 | 2, c.kind, id);
    s.record(XLIC_PAGESTORING_DISPOSE);
    Close(s);
    g_printed.clear();
    ASSERT_TRUE(Run(s.bytes()));
    size_t draw = find(g_printed, textBytes("stored drawing"));
    ASSERT_NE(draw, std::string::npos);
    EXPECT_EQ(contains(g_printed, "KVPC=03"), c.comment && std::string(c.comment) == "KVPC=03");
    EXPECT_EQ(contains(g_printed, "KVPC=01"), c.comment && std::string(c.comment) == "KVPC=01");
    // The regenerated BeginPage stands before the drawing, PushGS with it.
    size_t begin = find(g_printed, Bytes{xl::kBeginPage});
    ASSERT_NE(begin, std::string::npos);
    EXPECT_LT(begin, draw);
    EXPECT_NE(find(g_printed, Bytes{xl::kEndPage}, draw), std::string::npos);
  }
}

TEST_F(PageStoreTest, OutputOpenedAgainLetsGoOfAStoreSetUpBeforeIt) {
  // The sanitizer build sees the store's file left open otherwise.
  Stream s;
  Open(s, false);
  XlIcStoringInit init{1, 4};
  s.recordOf(XLIC_PAGESTORING_INIT, init);
  s.record(XLIC_OPEN, {'d', 0, 0, 0}, true);
  Page(s, "after the second open");
  Close(s);
  g_printed.clear();
  ASSERT_TRUE(Run(s.bytes()));
  EXPECT_TRUE(contains(g_printed, "after the second open"));
}

TEST_F(PageStoreTest, ReplayedTransformIsTheStoredOneTimesTheNewMatrix) {
  Stream s;
  Open(s, false);
  Store(s, XLIC_STORE_POSTER, "poster", 1);
  const FLOAT half[6] = {0.5f, 0, 0, 0.5f, 100, 200};
  Replay(s, 1 | 2 | 8, 0, half);
  s.record(XLIC_PAGESTORING_DISPOSE);
  Close(s);
  ASSERT_TRUE(Run(s.bytes()));
  XlMemorySink expect;
  XlOutput o;
  xl_output_initMemory(&o, &expect, XL_SIDE_SPOOL, nullptr);
  ASSERT_EQ(xl_setcoordinate(&o, half), 0);
  EXPECT_NE(find(g_printed, expect.bytes), std::string::npos);
  EXPECT_TRUE(contains(g_printed, "poster"));
}

TEST_F(PageStoreTest, BookletPairMakesOneSheetSideOfTwoPages) {
  Stream s;
  Open(s, false);
  XlIcStoringInit init{1, 1};  // grows by one item per page
  s.recordOf(XLIC_PAGESTORING_INIT, init);
  const char* drawings[] = {"left half", "right half"};
  for (WORD page = 1; page <= 2; ++page) {
    XlIcStoringStart st{1, XLIC_STORE_BOOKLET, 0, 0, page, 0};
    s.recordOf(XLIC_PAGESTORING_START, st);
    Page(s, drawings[page - 1]);
    Bytes p(2);
    memcpy(p.data(), &page, 2);
    s.record(XLIC_PAGESTORING_STOP, p, true);
  }
  const FLOAT left[6] = {0.5f, 0, 0, 0.5f, 0, 0};
  const FLOAT right[6] = {0.5f, 0, 0, 0.5f, 300, 0};
  Replay(s, 9, 0, left, 1);
  Replay(s, 14, 0, right, 2);
  s.record(XLIC_PAGESTORING_DISPOSE);
  Close(s);
  ASSERT_TRUE(Run(s.bytes()));
  auto coordinate = [](const FLOAT m[6]) {
    XlMemorySink sink;
    XlOutput o;
    xl_output_initMemory(&o, &sink, XL_SIDE_SPOOL, nullptr);
    xl_setcoordinate(&o, m);
    return sink.bytes;
  };
  // One start of page, from the first page's block.
  size_t comment = find(g_printed, textBytes("KVPC=01"));
  ASSERT_NE(comment, std::string::npos);
  EXPECT_EQ(find(g_printed, textBytes("KVPC=01"), comment + 1), std::string::npos);
  size_t t1 = find(g_printed, coordinate(left), comment);
  size_t d1 = find(g_printed, textBytes("left half"), comment);
  size_t t2 = find(g_printed, coordinate(right), comment);
  size_t d2 = find(g_printed, textBytes("right half"), comment);
  ASSERT_NE(t1, std::string::npos);
  ASSERT_NE(t2, std::string::npos);
  EXPECT_LT(t1, d1);
  EXPECT_LT(d1, t2);
  EXPECT_LT(t2, d2);
  // The second page's drawing (text, CommentData, Comment) ends the side:
  // PopGS from the store, EndPage from the show-page block.
  ASSERT_GT(g_printed.size(), d2 + 14);
  EXPECT_EQ(g_printed[d2 + 13], xl::kPopGS);
  EXPECT_EQ(g_printed[d2 + 14], xl::kEndPage);
}

// A page that cannot be replayed would be missing from the printout: the
// job fails instead of reporting success without it.
TEST_F(PageStoreTest, ReplayOfAnUnstoredSlotFailsTheJob) {
  const FLOAT id[6] = {1, 0, 0, 1, 0, 0};
  Stream s;
  Open(s, false);
  Store(s, XLIC_STORE_AUTOCOLOR_ALL, "only once", 2);
  Replay(s, 1 | 2, 0, id, 5);
  s.record(XLIC_PAGESTORING_DISPOSE);
  Close(s);
  EXPECT_FALSE(Run(s.bytes()));
  EXPECT_FALSE(contains(g_printed, "only once"));
}

// Auto colour stores, replays and disposes every page: each store starts
// empty, whatever the one before it held, and no file outlives the job.
TEST_F(PageStoreTest, StoreAfterStoreReplaysOnlyItsOwnPage) {
  auto filesLeft = [] {
    WCHAR dir[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, dir);
    EXPECT_TRUE(n > 0 && n < MAX_PATH);
    std::u16string pattern = std::u16string(dir) + u"KVP*.tmp";
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileW(pattern.c_str(), &d);
    int count = 0;
    if (f == INVALID_HANDLE_VALUE) return count;
    do ++count;
    while (FindNextFileW(f, &d));
    FindClose(f);
    return count;
  };
  const FLOAT id[6] = {1, 0, 0, 1, 0, 0};
  const std::string pages[] = {"long page " + std::string(3000, 'x'), "short page", "middle page " +
                                                                                     std::string(700, 'y')};
  const int before = filesLeft();
  Stream s;
  Open(s, false);
  for (const std::string& p : pages) {
    Store(s, XLIC_STORE_AUTOCOLOR, p.c_str(), 2);
    Replay(s, 1 | 2, 0, id);
    s.record(XLIC_PAGESTORING_DISPOSE);
  }
  Close(s);
  g_printed.clear();
  ASSERT_TRUE(Run(s.bytes()));
  size_t at = 0;
  for (const std::string& p : pages) {
    SCOPED_TRACE(p.substr(0, 12));
    size_t found = find(g_printed, textBytes(p.c_str()), at);
    ASSERT_NE(found, std::string::npos);
    at = found + p.size();
  }
  // Each page once: nothing of a longer store came back with a shorter one.
  EXPECT_EQ(find(g_printed, textBytes("long page"), find(g_printed, textBytes("long page")) + 1), std::string::npos);
  EXPECT_EQ(find(g_printed, textBytes("middle page"), at), std::string::npos);
  EXPECT_EQ(filesLeft(), before);
}

// The store's growth step is any 16-bit value: the real driver's 1 and 80
// and the largest all store more pages than the store's first room, and
// give each one back.
TEST_F(PageStoreTest, StoreOfEveryStepKeepsEachPage) {
  const FLOAT id[6] = {1, 0, 0, 1, 0, 0};
  const WORD pages = 40;
  for (WORD step : {WORD{1}, WORD{80}, WORD{0xFFFF}}) {
    SCOPED_TRACE(step);
    Stream s;
    Open(s, false);
    XlIcStoringInit init{1, step};
    s.recordOf(XLIC_PAGESTORING_INIT, init);
    for (WORD page = 1; page <= pages; ++page) {
      XlIcStoringStart st{2, XLIC_STORE_ALL, 0, 0, page, 0};
      s.recordOf(XLIC_PAGESTORING_START, st);
      Page(s, ("stored " + std::to_string(page) + "!").c_str());
      Bytes p(2);
      memcpy(p.data(), &page, 2);
      s.record(XLIC_PAGESTORING_STOP, p, true);
    }
    for (WORD slot : {pages, WORD{1}, WORD{17}}) Replay(s, 0, 0, id, slot);
    s.record(XLIC_PAGESTORING_DISPOSE);
    Close(s);
    g_printed.clear();
    ASSERT_TRUE(Run(s.bytes()));
    size_t last = find(g_printed, textBytes("stored 40!"));
    size_t first = find(g_printed, textBytes("stored 1!"));
    size_t middle = find(g_printed, textBytes("stored 17!"));
    ASSERT_NE(last, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(middle, std::string::npos);
    EXPECT_LT(last, first);
    EXPECT_LT(first, middle);
  }
}

TEST_F(PageStoreTest, PageStoredWithPageBytesOnlyIsCopiedUnchanged) {
  const FLOAT id[6] = {1, 0, 0, 1, 0, 0};
  Stream s;
  Open(s, false);
  Store(s, XLIC_STORE_ALL, "plain", 2);
  Replay(s, 0, 0, id);
  Replay(s, 0, 0, id);
  s.record(XLIC_PAGESTORING_DISPOSE);
  Close(s);
  ASSERT_TRUE(Run(s.bytes()));
  size_t first = find(g_printed, textBytes("plain"));
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(find(g_printed, textBytes("plain"), first + 1), std::string::npos);
  // BeginPage was stored as it was written, with the page's own comment;
  // the replay made none of its own.
  EXPECT_FALSE(contains(g_printed, "KVPC=03"));
}

TEST(SpoolUnitTest, PageSizeRoundsToOneDecimal) {
  EXPECT_FLOAT_EQ(RoundPageSize(210.04f), 210.0f);
  EXPECT_FLOAT_EQ(RoundPageSize(210.05f), 210.1f);
  EXPECT_FLOAT_EQ(RoundPageSize(297.0f), 297.0f);
}

TEST(SpoolUnitTest, BookletValue) {
  EXPECT_EQ(BookletValue(5, FALSE), 4);
  EXPECT_EQ(BookletValue(5, TRUE), 3);
  EXPECT_EQ(BookletValue(0, FALSE), 0);
  EXPECT_EQ(BookletValue(0, TRUE), 1);
}

TEST(SpoolUnitTest, BookletPatchStaysInsideThePlaceholder) {
  std::string text = "@PJL SET X\r\n" + std::string(38, ' ') + "\r\n";
  EXPECT_TRUE(zjcl_overwriteZJCLCommandsBKTP(TRUE, 12, 12, text.data(), static_cast<DWORD>(text.size())));
  EXPECT_EQ(text.substr(12, 27), "@PJL SET JOBATTR=\"@BKTP=12\"");
  EXPECT_EQ(text.substr(39, 11), std::string(11, ' '));
  std::string shortText = "ab";
  EXPECT_FALSE(zjcl_overwriteZJCLCommandsBKTP(FALSE, 3, 1, shortText.data(), 2));
  EXPECT_EQ(shortText, "ab");
}

TEST(SpoolUnitTest, TrailerByDialect) {
  char b[64];
  int n = zjcl_getZJCLCommandsTail(TRUE, b, sizeof b);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(b, static_cast<size_t>(n)).substr(0, 17), "\x1B%-12345X@PJL EOJ");
  n = zjcl_getZJCLCommandsTail(FALSE, b, sizeof b);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(b, static_cast<size_t>(n)).substr(0, 14), "\x1B%-12345X@EOJO");
}

TEST(SpoolUnitTest, PrinterWriteGoesInPiecesAndFailsOnAShortPiece) {
  g_printed.clear();
  g_calls = 0;
  g_shortAt = 0;
  drvio_setWritePrinter(capture);
  Bytes big(2500000, 0x5A);
  DWORD written = 0;
  HANDLE h = reinterpret_cast<HANDLE>(1);
  EXPECT_TRUE(drvio_printer_write(h, big.data(), static_cast<DWORD>(big.size()), &written));
  EXPECT_EQ(written, big.size());
  EXPECT_EQ(g_calls, 3u);
  g_calls = 0;
  g_shortAt = 1;
  EXPECT_FALSE(drvio_printer_write(h, big.data(), 1000001, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(drvio_printer_write(h, big.data(), 0, &written));
  EXPECT_FALSE(drvio_printer_write(nullptr, big.data(), 1, &written));
  g_shortAt = 0;
  drvio_setWritePrinter(nullptr);
}

}  // namespace
