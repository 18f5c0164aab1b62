// The job data record: open and close, flushing, and the stored-page table.
#include "render/xl/jobdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stands in for the printer: it collects the bytes written and counts the calls, while shortBy and
// fail choose how a write goes wrong.
struct FakePrinter {
  std::vector<BYTE> written;
  int writes = 0;
  int closes = 0;
  DWORD shortBy = 0;
  bool fail = false;
};
// The callbacks receive just a handle, which they ignore, so they find the current test's printer
// through this pointer.
FakePrinter* g_printer = nullptr;

BOOL fakeWrite(HANDLE, const void* data, DWORD count, DWORD* written) {
  ++g_printer->writes;
  if (g_printer->fail) return FALSE;
  // Reports success with fewer bytes than asked for. shortBy must not exceed count, or the
  // unsigned difference wraps around.
  DWORD n = count - g_printer->shortBy;
  auto* p = static_cast<const BYTE*>(data);
  g_printer->written.insert(g_printer->written.end(), p, p + n);
  *written = n;
  return TRUE;
}
BOOL fakeClose(HANDLE) {
  ++g_printer->closes;
  return TRUE;
}
const JobDataIo kIo = {fakeWrite, fakeClose};

class JobDataTest : public ::testing::Test {
 protected:
  FakePrinter printer;
  JobData* jd = nullptr;
  // An arbitrary value that is not null; the fakes do not look at it.
  HANDLE handle = reinterpret_cast<HANDLE>(0x1234);

  void SetUp() override {
    g_printer = &printer;
    jd = jobData_enable(&kIo);
    ASSERT_NE(jd, nullptr);
  }
  void TearDown() override {
    // Disabling must succeed from whatever state a test leaves, open or closed. The pointer is
    // cleared afterwards, so a callback made on the way still finds its printer.
    EXPECT_EQ(jobData_disable(jd), 0);
    g_printer = nullptr;
  }
  // Puts bytes straight behind those already buffered, as a writer would. There is no bounds
  // check, so strings must stay short.
  void buffer(const char* s) {
    size_t n = std::strlen(s);
    std::memcpy(jd->buffer + jd->buffered, s, n);
    jd->buffered += DWORD(n);
  }
};

TEST_F(JobDataTest, EnabledRecordIsClosedAndEmpty) {
  EXPECT_EQ(jd->mode, JOBDATA_CLOSED);
  EXPECT_EQ(jd->printer, nullptr);
  EXPECT_EQ(jd->pageCount, 0);
  EXPECT_EQ(jd->pageInfo.data, nullptr);
  EXPECT_EQ(jobData_disable(nullptr), -1);
}

TEST_F(JobDataTest, OpenNeedsAPrinterHandle) {
  EXPECT_EQ(jobData_open(jd, nullptr, u"doc", nullptr, 0), -1);
  EXPECT_EQ(jd->mode, JOBDATA_CLOSED);
  // A leftover count that opening has to reset; otherwise the next flush would send five stale
  // bytes.
  jd->buffered = 5;
  ASSERT_EQ(jobData_open(jd, handle, u"doc", nullptr, 0), 0);
  EXPECT_EQ(jd->mode, JOBDATA_PRINTER);
  EXPECT_EQ(jd->buffered, 0u);
  EXPECT_EQ(jd->printer, handle);
}

TEST_F(JobDataTest, FlushWritesTheBufferOnceAndOnlyWhenOpen) {
  EXPECT_EQ(jobData_spool_flush(jd), -1);  // closed
  ASSERT_EQ(jobData_open(jd, handle, nullptr, nullptr, 0), 0);
  EXPECT_EQ(jobData_spool_flush(jd), 0);  // nothing buffered
  EXPECT_EQ(printer.writes, 0);
  buffer("abc");
  EXPECT_EQ(jobData_spool_flush(jd), 0);
  EXPECT_EQ(printer.writes, 1);
  EXPECT_EQ(printer.written, (std::vector<BYTE>{'a', 'b', 'c'}));
  EXPECT_EQ(jd->buffered, 0u);
  // Set by hand, as this test has no call that leads to the mode. The refusal must come before the
  // write, so the count stays at 1.
  jd->mode = JOBDATA_PAGESTORE;  // the spool side's store: not here
  buffer("x");
  EXPECT_EQ(jobData_spool_flush(jd), -1);
  EXPECT_EQ(printer.writes, 1);
}

TEST_F(JobDataTest, AShortOrFailedWriteFailsAndDropsTheBytes) {
  ASSERT_EQ(jobData_open(jd, handle, nullptr, nullptr, 0), 0);
  // First a write that succeeds but takes 3 of 4 bytes, then one that fails outright.
  for (bool fail : {false, true}) {
    printer.shortBy = fail ? 0 : 1;
    printer.fail = fail;
    buffer("abcd");
    EXPECT_EQ(jobData_spool_flush(jd), -1) << fail;
    // The bytes are dropped in both cases, so a later flush does not send them again.
    EXPECT_EQ(jd->buffered, 0u);
  }
}

TEST_F(JobDataTest, CloseFlushesAndClosesThePrinter) {
  EXPECT_EQ(jobData_close(jd, TRUE), -1);  // never opened
  EXPECT_EQ(printer.closes, 0);
  ASSERT_EQ(jobData_open(jd, handle, nullptr, nullptr, 0), 0);
  buffer("zz");
  EXPECT_EQ(jobData_close(jd, TRUE), 0);
  EXPECT_EQ(printer.written.size(), 2u);
  EXPECT_EQ(printer.closes, 1);
  EXPECT_EQ(jd->mode, JOBDATA_CLOSED);
  // Clearing the handle with the mode leaves nothing for a second close to act on.
  EXPECT_EQ(jd->printer, nullptr);
}

TEST_F(JobDataTest, PagesAreStoredInSequenceAndTheTableGrows) {
  ASSERT_EQ(jobData_open(jd, handle, nullptr, nullptr, 0), 0);
  EXPECT_EQ(jobData_page_startToStore(jd, 0), -1);  // no table yet
  // Numbering starts at page 5 with room for two pages, so the five pages below force the table to
  // grow.
  ASSERT_EQ(jobData_page_startToUse(jd, 5, sizeof(StoredPageInfo), 2), 0);
  EXPECT_EQ(jobData_page_startToStore(jd, 6), -1);  // out of sequence
  StoredPageInfo info{}, back{};
  for (WORD page = 5; page < 10; ++page) {
    ASSERT_EQ(jobData_page_startToStore(jd, page), 0) << page;
    // The next page is refused until endToStore has finished the current one.
    EXPECT_EQ(jobData_page_startToStore(jd, page + 1), -1) << "page not ended";
    info.landscape = page;
    ASSERT_EQ(jobData_page_setPageInfo(jd, page, sizeof info, &info), 0);
    ASSERT_EQ(jobData_page_endToStore(jd), 0);
  }
  EXPECT_EQ(jd->pageCount, 5);
  // Five pages fit in 2 + 2 + 2 = 6 entries; doubling would have given 8.
  EXPECT_EQ(variableArray_getArrayNum(&jd->pageInfo), 6);
  for (WORD page = 5; page < 10; ++page) {
    // Reading back after the growth shows that earlier entries kept their contents.
    ASSERT_EQ(jobData_page_getPageInfo(jd, page, sizeof back, &back), 0);
    EXPECT_EQ(back.landscape, page);
  }
}

TEST_F(JobDataTest, PageInfoChecksRangeAndSize) {
  // Four entries from page 3 cover pages 3 to 6, so 2 and 7 fall just outside. Neither an open
  // record nor a started page is needed.
  ASSERT_EQ(jobData_page_startToUse(jd, 3, sizeof(StoredPageInfo), 4), 0);
  StoredPageInfo info{};
  struct {
    WORD page;
    DWORD size;
    int result;
  } rows[] = {
      {3, sizeof info, 0},      {6, sizeof info, 0},      {2, sizeof info, -1},
      {7, sizeof info, -1},     {3, sizeof info - 1, -1}, {3, 0, -1},
  };
  // The size must match the entry size exactly; one byte less is refused for reading as well as
  // writing.
  for (auto r : rows) {
    EXPECT_EQ(jobData_page_setPageInfo(jd, r.page, r.size, &info), r.result) << r.page;
    EXPECT_EQ(jobData_page_getPageInfo(jd, r.page, r.size, &info), r.result) << r.page;
  }
}

TEST_F(JobDataTest, FailedStartToUseLeavesNoTable) {
  ASSERT_EQ(jobData_page_startToUse(jd, 1, 8, 4), 0);
  // Zero entries make the call fail, and the table from the first call is gone too instead of
  // staying in use.
  EXPECT_EQ(jobData_page_startToUse(jd, 1, 8, 0), -1);
  EXPECT_EQ(jd->pageInfo.data, nullptr);
  // Disabling without a table is no error and also resets the first page.
  EXPECT_EQ(jobData_page_disable(jd), 0);
  EXPECT_EQ(jd->firstPage, 0);
}

}  // namespace
