// Fax jobs: the fax values of the settings, the sheet page and the repeat
// send to every destination.
#include "render/ctl/storeall_fax.h"

#include "tests/render/ctl/storefixture.h"

namespace {

using namespace storetest;

// The positional initializers in the cases below follow this field order: {1, 0, 0, 3, 0} asks for
// a sheet page on the job's own paper and three destinations, with neither one group nor cover
// only.
struct FaxSettings {
  LONG sheet, onFaxPaper, oneGroup, destinations, coverOnly;
};
// Each test calls this before Job::open, because open fills the job blocks from the settings.
void fax(Job& j, const FaxSettings& f) {
  j.s.set(376, f.sheet);
  j.s.set(377, f.onFaxPaper);
  j.s.set(379, f.oneGroup);
  j.s.set(380, f.destinations);
  j.s.set(381, f.coverOnly);
}

TEST(Fax, ValuesFromTheSettings) {
  struct Case {
    const char* what;
    FaxSettings s;
    // sheetKind is 0 for no sheet, 1 for the job's paper and 2 for the fax paper. repeat is 1 only
    // in the cases with a sheet page, several destinations and neither one group nor cover only.
    DWORD sheetKind, repeat;
  };
  const Case cases[] = {
      {"one destination", {1, 0, 0, 1, 0}, 1, 0},
      {"three destinations each sent", {1, 0, 0, 3, 0}, 1, 1},
      {"sheet on the fax paper", {1, 1, 0, 3, 0}, 2, 1},
      {"one group for all", {1, 0, 1, 3, 0}, 1, 0},
      {"no sheet page", {0, 1, 0, 3, 0}, 0, 0},
      {"cover only", {1, 0, 0, 3, 1}, 1, 0},
  };
  for (const Case& c : cases) {
    Job j;
    fax(j, c.s);
    j.open();
    ASSERT_EQ(faxCtrl_setFaxInfo(&j.job), 0) << c.what;
    EXPECT_EQ(j.job.fax.active, 1u);
    EXPECT_EQ(j.job.fax.sheetKind, c.sheetKind) << c.what;
    EXPECT_EQ(j.job.fax.repeatSend, c.repeat) << c.what;
    // The count is kept as set even where repeatSend is 0, so a count of 3 alone does not mean
    // three sends.
    EXPECT_EQ(j.job.fax.destinations, c.s.destinations) << c.what;
    // The DEVMODE goes out again.
    EXPECT_EQ(only(j.records(), {150}), (std::vector<BYTE>{150})) << c.what;
  }
}

TEST(Fax, SheetPageOnItsPaper) {
  struct Case {
    const char* what;
    FaxSettings s;
    // Cover only expects 70 although its onFaxPaper is 0, so that setting alone does not decide
    // the paper.
    BYTE paperArg;
  };
  // 70: the fax sheet paper's code; 9: the job's own A4 (paper ID as code).
  const Case cases[] = {{"on the job's paper", {1, 0, 1, 1, 0}, 9},
                        {"on the fax sheet paper", {1, 1, 1, 1, 0}, 70},
                        {"cover only", {1, 0, 1, 1, 1}, 70}};
  for (const Case& c : cases) {
    Job j;
    fax(j, c.s);
    // Run as the tweak, the DEVMODE record it sends falls before the mark that open sets last, and
    // j.records() leaves it out.
    j.open([](Job& x) { ASSERT_EQ(faxCtrl_setFaxInfo(&x.job), 0); });
    ASSERT_EQ(faxctrl_afterJobHeader(&j.job), 0) << c.what;
    const auto r = j.records();
    EXPECT_EQ(only(r, {137, 138, 139, 140, 145}), (std::vector<BYTE>{138, 145, 137, 137, 145, 139, 140, 145}))
        << c.what;
    // These are the payloads of the three 145 records: 2 after the page start, 4 after both
    // matrices, 3 once the page has ended.
    std::vector<BYTE> marks;
    for (const Record& x : r) {
      if (x.code == XLIC_TIMEOUT) marks.push_back(x.payload[0]);
      if (x.code == XLIC_STARTPAGE) {
        const auto st = x.as<XlIcStartPage>();
        EXPECT_EQ(st.colorArg, 1) << c.what;
        EXPECT_EQ(st.trayArg, 0) << c.what;
        EXPECT_EQ(st.paperArg, c.paperArg) << c.what;
        EXPECT_EQ(st.width, 0) << c.what;
      }
    }
    EXPECT_EQ(marks, (std::vector<BYTE>{2, 4, 3})) << c.what;
    // The page is closed and the layout block is the job's own again.
    EXPECT_EQ(j.pc.state & (PAGECTRL_PHYSICAL | PAGECTRL_LOGICAL), 0u) << c.what;
    EXPECT_EQ(j.job.li, &j.li);
    // An ordinary sheet page leaves the count at 0, so the job's own pages still count from the
    // start; only a cover-only sheet counts as a page.
    EXPECT_EQ(j.pc.logicalPages, c.s.coverOnly ? 1 : 0) << c.what;
  }
}

TEST(Fax, SheetPageMatrixAt600DpiThenTheDevice) {
  Job j;
  j.s.set(20, 300);
  fax(j, {1, 1, 1, 1, 0});
  j.open([](Job& x) { ASSERT_EQ(faxCtrl_setFaxInfo(&x.job), 0); });
  ASSERT_EQ(faxctrl_SendSheetPage(&j.job), 0);
  std::vector<std::array<FLOAT, 6>> m;
  for (const Record& x : j.records())
    if (x.code == XLIC_SETCOORDINATE) m.push_back(x.as<std::array<FLOAT, 6>>());
  ASSERT_EQ(m.size(), 2u);
  // The same placement, first in 600 dpi pixels, then in the device's 300.
  EXPECT_NE(m[0][4], 0);
  // Offsets are in pixels, so 100 at 600 dpi becomes 50 at 300; the tolerance absorbs rounding.
  // The non-zero check keeps two zero offsets from passing as halved.
  EXPECT_NEAR(m[1][4], m[0][4] / 2, 0.5);
  EXPECT_NEAR(m[1][5], m[0][5] / 2, 0.5);
  EXPECT_FLOAT_EQ(m[1][0], m[0][0]);
}

// A repeat send's opening: fax values handed over, pages stored, header
// held back.
void repeatSend(Job& x) {
  ASSERT_EQ(faxCtrl_setFaxInfo(&x.job), 0);
  // Starts FALSE so that TRUE afterwards proves the call asked for the hold.
  BOOL hold = FALSE;
  ASSERT_EQ(faxctrl_atJobStart(&x.job, &hold), 0);
  EXPECT_TRUE(hold);
}

// Open-printer notices, sessions, replays and close-printer bytes in order.
std::vector<int> sendSequence(const Job& j) {
  std::vector<int> v;
  for (const Record& x : j.records(true)) {
    if (x.code == XLIC_OPENPRINTER) v.push_back(143);
    // The close byte is folded into the value: byte 1 gives 1441. Every other entry stays below
    // 1440, which lets a caller pick out the closes.
    if (x.code == XLIC_CLOSEPRINTER) v.push_back(1440 + x.payload[0]);
    if (x.code == XLIC_OUTPUT_STOREDPAGE) v.push_back(136);
    if (x.code == XLIC_STARTPAGE) v.push_back(138);
    if (x.code == 0 && x.payload[0] == xl::kBeginSession) v.push_back('B');
    if (x.code == 0 && x.payload[0] == xl::kEndSession) v.push_back('E');
  }
  return v;
}

TEST(Fax, RepeatSendGivesEveryDestinationTheWholeJob) {
  Job j;
  fax(j, {1, 0, 0, 3, 0});
  j.open(repeatSend, false);
  EXPECT_EQ(j.ji.storeAll, 1u);
  EXPECT_EQ(j.job.fax.firstSaved, 1u);
  ASSERT_EQ(j.pages(2), 0);
  ASSERT_EQ(j.close(), 0);
  // While drawing: the two stored pages' own starts.
  const std::vector<int> one = {143, 'B', 138, 136, 136, 'E', 1441};
  // Each destination adds its own session with a newly started sheet page and both replays, so the
  // whole sequence is 2 + 3 * 7 = 23 entries.
  std::vector<int> expected = {138, 138};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(sendSequence(j), expected);
}

TEST(Fax, FailedDestinationClosesWithZeroFromThenOn) {
  Job j;
  fax(j, {1, 0, 0, 2, 0});
  j.open(
      [](Job& x) {
        repeatSend(x);
        // The swap has to happen inside the tweak, since open assigns the normal model just before
        // running it.
        x.job.model = &Model::noSheet;  // the sheet page cannot be made
      },
      false);
  ASSERT_EQ(j.page(), 0);
  EXPECT_EQ(j.close(), -1);
  std::vector<int> closes;
  for (int v : sendSequence(j))
    if (v >= 1440) closes.push_back(v - 1440);
  // Both destinations still get their close-printer record, but with 0 where a successful send has
  // 1.
  EXPECT_EQ(closes, (std::vector<int>{0, 0}));
}

TEST(Fax, NotAFaxJob) {
  Job j;
  j.open();
  // Starts TRUE so that FALSE afterwards shows the call cleared it; a job without fax values must
  // not have its header held back.
  BOOL hold = TRUE;
  ASSERT_EQ(faxctrl_atJobStart(&j.job, &hold), 0);
  EXPECT_FALSE(hold);
  EXPECT_EQ(faxctrl_afterJobHeader(&j.job), 0);
  EXPECT_TRUE(j.records().empty());
}

}  // namespace
