// The output buffer's pieces through EngWritePrinter, and the records a
// job leaves in the printer job at its start, pages and end.
#include <gtest/gtest.h>

#include "tests/render/kmfixture.h"

namespace kmtest {
namespace {

// Neighbouring bytes differ by 7 modulo 256, and since 7 is odd the pattern repeats only after 256
// bytes. A dropped or shifted byte shows in a comparison, where a constant fill would hide it.
std::vector<BYTE> Bytes(size_t n, BYTE seed) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(seed + i * 7);
  return v;
}

std::vector<size_t> WriteSizes() {
  std::vector<size_t> s;
  for (const auto &w : TheJob().writes) s.push_back(w.size());
  return s;
}

class OutputBufferTest : public KmTest {};

// In each case buffered + count equals the sum of sent plus left: 100 + 5000 = 100 + 4096 + 904.
// The flush that ends a case is not part of sent.
struct Piece {
  size_t buffered;               // bytes written before
  size_t count;                  // the write under test
  std::vector<size_t> sent;      // the printer writes it causes
  DWORD left;                    // bytes buffered afterwards
};

TEST_F(OutputBufferTest, WritesThatDoNotFitGoOutInPieces) {
  // A write that fits is kept whatever its size. The 1024 limit matters only after an overflow:
  // 3000 + 1500 and 3500 + 1000 both come to 4500 and force a flush, after which 1500 goes
  // straight out and 1000 waits.
  const Piece cases[] = {
      {0, 4096, {}, 4096},             // exactly full: kept
      {4096, 1, {4096}, 1},            // one more: the full buffer goes first
      {100, 5000, {100, 4096}, 904},   // a piece goes straight on, the tail waits
      {3000, 1500, {3000, 1500}, 0},   // above 1024: sent directly after the flush
      {3500, 1000, {3500}, 1000},      // up to 1024: buffered after the flush
  };
  for (const Piece &c : cases) {
    SCOPED_TRACE(testing::Message() << c.buffered << " + " << c.count);
    // The cases share one device and one job record, so both start afresh here; otherwise
    // WriteSizes() would include earlier cases.
    TheJob() = Job{};
    psinitbuf(p_);
    std::vector<BYTE> first = Bytes(c.buffered, 1), second = Bytes(c.count, 99);
    // An empty vector's data() may be null, so the case with nothing buffered makes no first call.
    if (c.buffered) {
      ASSERT_TRUE(pswrite(p_, first.data(), static_cast<DWORD>(first.size())));
    }
    ASSERT_TRUE(TheJob().writes.empty());
    ASSERT_TRUE(pswrite(p_, second.data(), static_cast<DWORD>(second.size())));
    EXPECT_EQ(WriteSizes(), c.sent);
    EXPECT_EQ(p_->obCount, c.left);
    ASSERT_TRUE(psflush(p_));
    std::vector<BYTE> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(TheJob().Bytes(), all);  // nothing lost, nothing reordered
    EXPECT_EQ(p_->obCount, 0u);
  }
}

// The fake printer takes 10 of the 100 bytes and still returns TRUE, so the failure shows only in
// the written count.
TEST_F(OutputBufferTest, AShortWriteDropsEverythingAfterIt) {
  TheJob().shortAfter = 10;
  std::vector<BYTE> b = Bytes(100, 3);
  ASSERT_TRUE(pswrite(p_, b.data(), 100));
  EXPECT_FALSE(psflush(p_));
  EXPECT_TRUE(p_->flags & PDEVF_OUTPUT_FAILED);
  // Calls are counted, not bytes: past the limit the fake accepts nothing but still logs an empty
  // entry, so a needless call would show.
  size_t writes = TheJob().writes.size();
  EXPECT_FALSE(pswrite(p_, b.data(), 1));
  EXPECT_TRUE(psflush(p_));  // nothing more to say: already failed
  EXPECT_EQ(TheJob().writes.size(), writes);
  EXPECT_FALSE(DDI_DrvStartPage(Surface(p_)));
}

class JobTest : public KmTest {
 protected:
  // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
  void StartDoc(LPCWSTR name = u"doc") {
    ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(name), 1));
  }
  // Reads only what the printer accepted. Records still in obData are missing until a flush or the
  // end of the document.
  std::vector<int> Records() { return RecordCodes(TheJob().Bytes()); }
};

TEST_F(JobTest, AnEmptyPageIsOpenedAtItsEndAndPrintedBlank) {
  StartDoc();
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  EXPECT_EQ(Records(), (std::vector<int>{128, 130, 150, 152, 142, 151, 153, 154, 155, 150, 152, 155, 145, 131, 129}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"prepareJob", "startJob", "startPage", "endLogicalPage",
                                               "duplexWhitePage", "endJob"}));
  EXPECT_EQ(p_->obCount, 0u);  // the end of the document flushes
  EXPECT_EQ(p_->pc.state & (PAGECTRL_STARTED | PAGECTRL_HEADER), 0u);
  EXPECT_EQ(p_->flags & (PDEVF_DOC_STARTED | PDEVF_PAGE_BEGUN), 0u);
}

TEST_F(JobTest, SkippedBlankPagesLeaveOnlyTheBracketingRecords) {
  Set(p_, 1334, 1);
  StartDoc();
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  // Compared with the blank page printed above, 142, 151, 153 and 154 are gone, and so are the
  // second 150, 152, 155 and the 145: 15 records become 7.
  EXPECT_EQ(Records(), (std::vector<int>{128, 130, 150, 152, 155, 131, 129}));
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "startJob"), 0);
}

TEST_F(JobTest, DrawingOpensThePageOnceAndASecondStartPageDoesNothing) {
  StartDoc();
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  // Sent and buffered bytes are added up, so the total does not depend on a flush in between.
  size_t after = TheJob().Bytes().size() + p_->obCount;
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  EXPECT_EQ(TheJob().Bytes().size() + p_->obCount, after);
  EXPECT_EQ(jobCtrl_informStartDDI(p_), 0);
  EXPECT_EQ(jobCtrl_informStartDDI(p_), 0);
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "startPage"), 1);
  EXPECT_TRUE(jobCtrl_isJobOpened(p_));
}

TEST_F(JobTest, AnAbortedDocumentWritesNothingMore) {
  StartDoc();
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  ASSERT_TRUE(psflush(p_));
  size_t before = TheJob().Bytes().size();
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), ED_ABORTDOC));
  EXPECT_EQ(TheJob().Bytes().size() + p_->obCount, before);
}

TEST_F(JobTest, AShortWriteDropsTheClosingRecordsButEndDocSucceeds) {
  // Record 150 is larger than the 4096-byte buffer, so this limit is hit during DrvStartPage and
  // not at a later flush.
  TheJob().shortAfter = 20;
  StartDoc();
  EXPECT_FALSE(DDI_DrvStartPage(Surface(p_)));  // record 150 (8197 bytes) is cut short
  ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
  EXPECT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  EXPECT_TRUE(p_->flags & PDEVF_OUTPUT_FAILED);
  EXPECT_EQ(TheJob().total, 20u);
  std::vector<int> codes = Records();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 131), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 129), 0);
}

TEST_F(JobTest, ADocumentNameIsCutTo260Units) {
  std::u16string name(300, u'n');
  StartDoc(name.c_str());
  EXPECT_EQ(std::u16string(p_->ji.docName, DOCNAME_UNITS), name.substr(0, 260));
  EXPECT_EQ(p_->ji.docNameEnd, 0);
  // Record 130 carries the 260 units and a terminating zero.
  std::vector<BYTE> b = TheJob().Bytes();
  b.insert(b.end(), p_->obData, p_->obData + p_->obCount);
  // Two five-byte record heads come first, at 0 and 5, so the tag is at 10 and its length at 11 to
  // 14. The length is 260 units of 2 bytes plus 2 for the zero.
  ASSERT_GE(b.size(), 10u + 522u);
  EXPECT_EQ(b[6], 130);
  EXPECT_EQ(b[10], 0xFA);
  DWORD n;
  memcpy(&n, &b[11], 4);
  EXPECT_EQ(n, 522u);
}

TEST_F(JobTest, StampModeNeedsAnOpenPageAndAStamp) {
  EXPECT_EQ(jobCtrl_setStampDrawMode(p_, TRUE, FALSE), -1);  // no job
  StartDoc();
  ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);
  EXPECT_EQ(jobCtrl_setStampDrawMode(p_, TRUE, FALSE), -1);  // set, but the job has no stamp
  EXPECT_EQ(p_->pc.stampMode, 1u);
  EXPECT_FALSE(jobCtrl_isStampDrawMode(p_));
  p_->ji.stampPhysical = 1;
  p_->ji.stampTransparent = 1;
  // No new setStampDrawMode call is needed: the query takes in the stamp fields of ji at the time
  // it is asked.
  EXPECT_TRUE(jobCtrl_isStampDrawMode(p_));
  EXPECT_EQ(jobCtrl_isPhysicalStampMode(p_), 1u);
  EXPECT_EQ(jobCtrl_isStampTransparency(p_), 1u);
  EXPECT_EQ(jobCtrl_setStampDrawMode(p_, FALSE, TRUE), 0);
  EXPECT_EQ(jobCtrl_isPhysicalStampMode(p_), 1u);  // the header mode
  EXPECT_EQ(jobCtrl_isStampTransparency(p_), 0u);
}

TEST_F(JobTest, AbortedJobRefusesEveryOperation) {
  StartDoc();
  ASSERT_EQ(jobCtrl_AbortDoc(p_), 0);
  EXPECT_EQ(jobCtrl_AbortDoc(p_), -1);
  EXPECT_EQ(jobCtrl_informStartDDI(p_), -1);
  EXPECT_EQ(jobCtrl_EndPage(p_), -1);
  EXPECT_EQ(jobCtrl_StartDoc(p_, u"x", nullptr), -1);
  std::vector<int> codes = RecordCodes(TheJob().Bytes());
  // The closing record may still be buffered, and Records() cannot see it until it is sent. The
  // stream then ends with 131, without the 129 that follows at a normal end.
  ASSERT_TRUE(psflush(p_));
  codes = Records();
  EXPECT_EQ(codes.back(), 131);
}

}  // namespace
}  // namespace kmtest
