// Documents on printer handles: the job's data, the order of the calls, and
// the printer data that names a user-mode driver.
#include <unistd.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <strings.h>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/kernel/sys.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;
constexpr DWORD kNoStartDoc = 3003;

class UmDocTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    HostSetUser(u"boss", TRUE);
    ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"LPT1:", u"Driver"));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &h_, &all)) << GetLastError();
  }
  void TearDown() override {
    if (h_) ClosePrinter(h_);
  }
  DWORD Start() {
    DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
    return StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
  }
  BOOL Write(const std::string& s) {
    DWORD written = kSentinel;
    BOOL ok = WritePrinter(h_, const_cast<char*>(s.data()), static_cast<DWORD>(s.size()), &written);
    EXPECT_EQ(written, ok ? s.size() : 0u);
    return ok;
  }
  void NameDriver(const std::u16string& name) {
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(name.c_str())),
                              static_cast<DWORD>((name.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  HANDLE h_ = nullptr;
};

TEST_F(UmDocTest, DocumentBytesBecomeTheJobsData) {
  DWORD job = Start();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(StartPagePrinter(h_));
  ASSERT_TRUE(Write("abc"));
  ASSERT_TRUE(Write(""));
  ASSERT_TRUE(Write("def"));
  ASSERT_TRUE(EndPagePrinter(h_));
  ASSERT_TRUE(EndDocPrinter(h_));
  DWORD needed = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(HostSpoolJobData(job, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(needed, 6u);
  std::vector<BYTE> b(needed + 1);
  DWORD again = 0;
  EXPECT_FALSE(HostSpoolJobData(job, b.data(), needed - 1, &again));
  EXPECT_EQ(again, needed);
  ASSERT_TRUE(HostSpoolJobData(job, b.data(), needed, &again));
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "abcdef");
  ASSERT_TRUE(HostSpoolJobData(job, b.data(), needed + 1, &again));
}

TEST_F(UmDocTest, CallsOutsideADocumentFail) {
  struct Case {
    const char* what;
    BOOL (*call)(HANDLE);
  } cases[] = {{"StartPagePrinter", StartPagePrinter},
               {"EndPagePrinter", EndPagePrinter},
               {"EndDocPrinter", EndDocPrinter},
               {"AbortPrinter", AbortPrinter}};
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    EXPECT_FALSE(c.call(h_)) << c.what;
    EXPECT_EQ(GetLastError(), kNoStartDoc) << c.what;
  }
  SetLastError(kSentinel);
  EXPECT_FALSE(Write("x"));
  EXPECT_EQ(GetLastError(), kNoStartDoc);
  // After the end, too.
  ASSERT_NE(Start(), 0u);
  ASSERT_TRUE(EndDocPrinter(h_));
  EXPECT_FALSE(Write("x"));
}

TEST_F(UmDocTest, StartIsChecked) {
  DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
  SetLastError(kSentinel);
  EXPECT_EQ(StartDocPrinterW(h_, 4, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  SetLastError(kSentinel);
  EXPECT_EQ(StartDocPrinterW(h_, 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  int bogus = 0;
  SetLastError(kSentinel);
  EXPECT_EQ(StartDocPrinterW(&bogus, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  ASSERT_NE(Start(), 0u);
  SetLastError(kSentinel);
  EXPECT_EQ(Start(), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_STATE));
}

TEST_F(UmDocTest, AbortDropsTheJob) {
  DWORD job = Start();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Write("gone"));
  ASSERT_TRUE(AbortPrinter(h_));
  DWORD needed = 0;
  EXPECT_FALSE(HostSpoolJobData(job, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetJobW(h_, job, 1, nullptr, 0, &needed));
}

// The spool file takes the document's bytes in large writes: a full disk met
// after WritePrinter took the bytes still fails the document, on the next
// write that must reach the file or at its end, and the job never prints.
TEST_F(UmDocTest, FullDiskAfterBytesWereTakenFailsTheDocument) {
  struct Case {
    const char* what;
    size_t lastWrite;  // written while the disk is full (0: none, the end comes)
    bool taken;        // bytes wait for the file when the disk fills
  } cases[] = {{"at the end", 0, true},
               {"on a write too large to wait", 1u << 20, true},
               {"on a write too large to wait, nothing waiting", 1u << 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD job = Start();
    ASSERT_NE(job, 0u);
    if (c.taken) {
      ASSERT_TRUE(Write("taken"));
    }
    host::Sys full = host::SysDefault();
    full.write = [](int, const void*, size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    };
    host::SysSet(&full);
    SetLastError(kSentinel);
    BOOL ok = c.lastWrite ? Write(std::string(c.lastWrite, 'x')) : EndDocPrinter(h_);
    DWORD err = GetLastError();
    host::SysSet(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, DWORD(ERROR_DISK_FULL));
    if (c.lastWrite) {
      SetLastError(kSentinel);
      EXPECT_FALSE(EndDocPrinter(h_)) << "the lost bytes stay an error";
      EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    }
    DWORD needed = 0;
    GetJobW(h_, job, 1, nullptr, 0, &needed);
    std::vector<BYTE> b(needed ? needed : 1);
    ASSERT_TRUE(GetJobW(h_, job, 1, b.data(), needed, &needed)) << GetLastError();
    EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(b.data())->Status & JOB_STATUS_ERROR);
  }
}

// The writes that reach a job's spool file, in order.
std::vector<size_t> g_spoolWrites;

ssize_t RecordingWrite(int fd, const void* buf, size_t n) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t len = readlink(link, target, sizeof target - 1);
  if (len > 4 && strncasecmp(target + len - 4, ".spl", 4) == 0) g_spoolWrites.push_back(n);
  return ::write(fd, buf, n);
}

// However the driver cuts its output, the spool file takes it in whole
// buffers at offsets that are multiples of their size (the last write
// excepted, and the one a reader's look forces), and every byte in order.
TEST_F(UmDocTest, SpoolFileTakesWholeAlignedBuffers) {
  struct Case {
    const char* what;
    std::vector<size_t> pieces;
    size_t lookAfter;  // a reader asks for the job's data after this piece (0: never)
  } cases[] = {
      {"page-sized pieces", {155642, 155645, 155649, 155652, 155642, 155645}, 0},
      {"small pieces", std::vector<size_t>(700, 4099), 0},
      {"one piece of several buffers", {(5u << 20) + 17}, 0},
      {"a large piece after a small one", {10, 1u << 20, 3}, 0},
      {"a reader's look in the middle", {100000, 300000, 700000, 50}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD job = Start();
    ASSERT_NE(job, 0u);
    std::string all;
    host::Sys rec = host::SysDefault();
    rec.write = RecordingWrite;
    g_spoolWrites.clear();
    host::SysSet(&rec);
    size_t forced = 0;  // the number of the write the look forced (from 1)
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      std::string piece(c.pieces[i], '\0');
      for (size_t k = 0; k < piece.size(); ++k) piece[k] = char((all.size() + k) * 131 >> 3);
      all += piece;
      ASSERT_TRUE(Write(piece));
      if (c.lookAfter == i + 1) {
        // It puts the waiting bytes into the file first.
        DWORD needed = 0;
        HostSpoolJobData(job, nullptr, 0, &needed);
        ASSERT_EQ(g_spoolWrites.size(), 1u);
        forced = 1;
      }
    }
    ASSERT_TRUE(EndDocPrinter(h_));
    host::SysSet(nullptr);
    ASSERT_FALSE(g_spoolWrites.empty());
    // The common measure of where the writes end: whole 64 KB units when
    // each ends on a buffer's edge, a few bytes when they end anywhere.
    size_t unit = 0, at = 0;
    for (size_t i = 0; i + 1 < g_spoolWrites.size(); ++i) {
      at += g_spoolWrites[i];
      if (i + 1 != forced) unit = std::gcd(unit, at);
    }
    EXPECT_EQ(unit % 65536, 0u) << "the writes end " << unit << " bytes apart at most";
    DWORD needed = 0;
    HostSpoolJobData(job, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    ASSERT_TRUE(HostSpoolJobData(job, b.data(), needed, &needed));
    EXPECT_TRUE(std::string(b.begin(), b.end()) == all) << "the job's bytes, in order";
  }
}

TEST_F(UmDocTest, ClosingTheHandleEndsItsDocument) {
  DWORD job = Start();
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Write("kept"));
  ASSERT_TRUE(ClosePrinter(h_));
  h_ = nullptr;
  BYTE b[8];
  DWORD needed = 0;
  ASSERT_TRUE(HostSpoolJobData(job, b, sizeof b, &needed));
  EXPECT_EQ(needed, 4u);
}

TEST_F(UmDocTest, NamedDriverThatCannotBeUsedRefusesTheDocument) {
  for (const char16_t* name : {u"missing.dll", u"..\\..\\evil.dll", u"C:\\x\\orvuum.dll"}) {
    NameDriver(name);
    SetLastError(kSentinel);
    EXPECT_EQ(Start(), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CAN_NOT_COMPLETE));
    EXPECT_FALSE(Write("x"));
  }
}

}  // namespace
