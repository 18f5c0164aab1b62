// Whole stored jobs through the document hooks: the pages come back at the
// end of the document, the session closes after them, the store goes.
#include "render/ctl/ctlbind.h"
#include "render/ctl/ctlmodel.h"
#include "render/image.h"
#include "render/jobctrl.h"
#include "win/hostengine.h"

#include "render/xl/xltags.h"
#include "tests/render/ctl/ctlfixture.h"
#include "tests/render/kmfixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ctltest::Record;

// Runs whole documents through the driver's DDI entry points and checks the records they leave in
// the in-memory job. SetUp registers the ops and stores common settings, each test adds its own
// before the document starts, Job drives start, pages and end, and Records parses what has been
// written so far. ending() then cuts that down to the replayed slots and the codes from the last
// replay on. The output builds up over jobs on one device, so a test with two jobs has to split
// the records itself.
class StoreBindTest : public kmtest::KmTest {
 protected:
  void SetUp() override {
    KmTest::SetUp();
    ctl_RegisterOps();
    Set(p_, 7, 1);
    Set(p_, 13, 1);
    Set(p_, 265, 1);
    Set(p_, 262, 9);
  }
  // Insists that jobCtrl_informStartDDI returns 0 and leaves no gap between the document start and
  // the first page. The fax tests therefore spell out their own sequence, because the destinations
  // go in at that point. A failed ASSERT here leaves only Job, and the calling test carries on.
  void Job(int pages) {
    ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
    for (int i = 0; i < pages; ++i) {
      ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
      ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);
      ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
    }
    ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  }
  std::vector<Record> Records() { return ctltest::records(kmtest::TheJob().Bytes(), true); }
};

// Replayed slots, and the records from the last replay to the end.
struct Ending {
  std::vector<WORD> slots;
  std::vector<BYTE> tail;
};
// The tail begins with the last replay record itself, which is why the reverse-order test expects
// 136 first. Without a replay, last stays 0 and the tail covers the whole stream.
Ending ending(const std::vector<Record>& r) {
  Ending e;
  size_t last = 0;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].code == XLIC_OUTPUT_STOREDPAGE) {
      e.slots.push_back(r[i].as<XlIcReplay>().page);
      last = i;
    }
  // A record with code 0 is an XL operator, known by its first payload byte, so control codes and
  // operators end up in one comparable list.
  for (size_t i = last; i < r.size(); ++i) e.tail.push_back(r[i].code ? r[i].code : r[i].payload[0]);
  return e;
}

TEST_F(StoreBindTest, ReverseOrderReplaysTheStoreBackwards) {
  Set(p_, 1312, 1);
  Job(3);
  const auto e = ending(Records());
  EXPECT_EQ(e.slots, (std::vector<WORD>{2, 1, 0}));
  // The footer (EndSession) after the pages, the store disposed, the job closed.
  EXPECT_EQ(e.tail, (std::vector<BYTE>{136, 145, xl::kCloseDataSource, xl::kEndSession, 135, 131, 129}));
  // Back to idle shows that the store was given up with the document and is not left for the next
  // job.
  EXPECT_EQ(p_->pc.storingState, XLIC_STORING_IDLE);
}

TEST_F(StoreBindTest, PosterPartsFollowEachPage) {
  Set(p_, 321, 1);
  Set(p_, 296, 0x0202);
  Job(2);
  const auto r = Records();
  const auto e = ending(r);
  EXPECT_EQ(e.slots, (std::vector<WORD>{0, 0, 0, 0, 1, 1, 1, 1}));
  size_t disposals = 0;
  // Counted over the whole stream: the tail starts at the last replay and would miss a store
  // disposed before it. Two pages give two disposals.
  for (const Record& x : r) disposals += x.code == XLIC_PAGESTORING_DISPOSE;
  EXPECT_EQ(disposals, 2u);
}

TEST_F(StoreBindTest, BookletOfFourPagesOnOneSheet) {
  Set(p_, 321, 2);
  Job(4);
  const auto e = ending(Records());
  ASSERT_EQ(e.slots.size(), 4u);
  // Two sides of two pages each: the outer side holds the first and the last.
  std::vector<WORD> sorted = e.slots;
  // Sorted because only completeness is checked: each of the slots 0 to 3 is replayed once,
  // whatever order the sides take them in.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<WORD>{0, 1, 2, 3}));
  EXPECT_EQ(e.tail.back(), 129);
}

TEST_F(StoreBindTest, FaxRepeatSendThenAPlainJobOnTheSameDevice) {
  p_->isFax = 1;
  Set(p_, 376, 1);
  Set(p_, 377, 0);
  Set(p_, 379, 0);
  Set(p_, 380, 2);
  Set(p_, 381, 0);
  const BYTE destinations[4] = {1, 0, 0, 0};
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"fax"), 1));
  // The destinations are handed over after the document start and before the first page.
  ASSERT_EQ(jobCtrl_setFaxInfo(p_, sizeof destinations, destinations), 0);
  ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
  ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);
  ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  auto count = [](const std::vector<Record>& r, BYTE code) {
    size_t n = 0;
    for (const Record& x : r) n += x.code == code;
    return n;
  };
  auto r = Records();
  EXPECT_EQ(count(r, XLIC_OPENPRINTER), 2u);
  EXPECT_EQ(count(r, XLIC_CLOSEPRINTER), 2u);
  EXPECT_EQ(count(r, XLIC_OUTPUT_STOREDPAGE), 2u);
  // The next job hands over no destinations: it is printed once.
  const size_t before = r.size();
  // The fax settings and isFax still stand from the first document, so the missing destinations
  // are what makes this one a plain job. If they outlived the first document, it would be stored
  // and replayed again.
  Job(1);
  r = Records();
  // Records parses the full output again, so the first job's records come back at the same indexes
  // and are skipped by count.
  const std::vector<Record> second(r.begin() + static_cast<std::ptrdiff_t>(before), r.end());
  EXPECT_EQ(count(second, XLIC_OPENPRINTER), 0u);
  EXPECT_EQ(count(second, XLIC_OUTPUT_STOREDPAGE), 0u);
  EXPECT_EQ(count(second, XLIC_SHOWPAGE), 1u);
}

TEST_F(StoreBindTest, CoverOnlyFaxHoldsTheApplicationsPagesBack) {
  p_->isFax = 1;
  Set(p_, 376, 0);
  Set(p_, 379, 1);
  Set(p_, 380, 1);
  Set(p_, 381, 1);
  const BYTE destinations[4] = {1, 0, 0, 0};
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"fax"), 1));
  ASSERT_EQ(jobCtrl_setFaxInfo(p_, sizeof destinations, destinations), 0);
  BRUSHOBJ* brush = HostEngCreateSolidBrush(0, 0);
  // 0xF0F0 below is a plain pattern fill: it needs the brush and the area but no source, mask or
  // colour translation, so those arguments can be null.
  RECTL area{10, 10, 200, 200};
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(DDI_DrvStartPage(Surface(p_)));
    EXPECT_EQ(jobCtrl_informStartDDI(p_), JOBCTRL_HELD_BACK);
    // The application's drawing succeeds and writes nothing.
    EXPECT_EQ(DDI_DrvBitBlt(Surface(p_), nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, brush, nullptr,
                            0xF0F0),
              TRUE);
    ASSERT_TRUE(DDI_DrvSendPage(Surface(p_)));
    EXPECT_TRUE(jobCtrl_isJobOpened(p_)) << page;  // the first page end set the job up
  }
  HostEngDeleteBrush(brush);
  // Holding pages back must not pass for a failure, or the end of the document would find an
  // aborted job.
  EXPECT_FALSE(p_->pc.state & PAGECTRL_ABORTED);
  ASSERT_TRUE(DDI_DrvEndDoc(Surface(p_), 0));
  const auto r = Records();
  auto count = [&](BYTE code) { return std::count_if(r.begin(), r.end(), [&](const Record& x) { return x.code == code; }); };
  EXPECT_EQ(count(XLIC_STARTJOB), 1);
  EXPECT_EQ(count(XLIC_STARTPAGE), 0);
  EXPECT_EQ(count(XLIC_SHOWPAGE), 0);
  // The index r.size() - 2 is unsigned and would wrap on a shorter list, so the test stops here
  // first.
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[r.size() - 2].code, XLIC_CLOSE);
  EXPECT_EQ(r.back().code, XLIC_DISABLE);
}

TEST_F(StoreBindTest, PaperRecordFromTheModel) {
  CtlModelFiles files{p_->dddMain, p_->dddLinked};
  PaperInfo paper{};
  BYTE arg = 0;
  // The sample printer is no fax: it has no sheet paper record.
  EXPECT_EQ(ctlmodel_table()->paperRecord(&files, 9, &paper, &arg), -1);
  ASSERT_EQ(ctlmodel_table()->paperRecord(&files, 1, &paper, &arg), 0);
  EXPECT_EQ(paper.paperId, 1);
  EXPECT_EQ(arg, xl::eA4Paper);
  EXPECT_EQ(paper.width, 2100);
  EXPECT_EQ(paper.height, 2970);
  EXPECT_EQ(paper.marginLeft, 42);
  EXPECT_LE(paper.printWidth, paper.width);
  EXPECT_LE(paper.printHeight, paper.height);
  // The printable area is centred, with an odd remainder rounded up: a print width of 2016 on 2100
  // would give (84 + 1) / 2 = 42.
  EXPECT_EQ(paper.left, (paper.width - paper.printWidth + 1) / 2);
  EXPECT_EQ(paper.top, (paper.height - paper.printHeight + 1) / 2);
  // A paper ID that the model does not know is refused with the same -1 as the missing sheet
  // record.
  EXPECT_EQ(ctlmodel_table()->paperRecord(&files, 0xFFF0, &paper, &arg), -1);
}

}  // namespace
