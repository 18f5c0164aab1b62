// The page pipeline: the records of whole small jobs, white pages, duplex
// back faces, inserted sheets and N-up frames.
#include "render/ctl/pipeline.h"

#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/xl/xltags.h"
#include "tests/render/ctl/ctlfixture.h"
#include "tests/render/xl/xlreader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ctltest::Record;

using ctltest::a4;
using ctltest::psreal;

// The model: tray arguments are the tray number plus 10, paper codes the
// paper ID, duplex allowed unless a tray is listed as refusing it.
struct Model {
  WORD noDuplexTray = 0;
  WORD feed = 0;
  WORD missingTray = 0xFFFF;  // a tray the model has no record for
  static int trayArg(void* c, WORD tray, BYTE* arg) {
    if (tray == static_cast<Model*>(c)->missingTray) return -1;
    *arg = static_cast<BYTE>(tray + 10);
    return 0;
  }
  static int paperArg(void*, WORD id, BYTE* arg, BOOL* fixed) {
    *arg = static_cast<BYTE>(id);
    *fixed = TRUE;
    return 0;
  }
  static int paperDuplex(void*, WORD, WORD, WORD) { return 1; }
  static int trayDuplex(void* c, WORD t) { return static_cast<Model*>(c)->noDuplexTray != t; }
  static int yes(void*, WORD) { return 1; }
  static int feedId(void* c, WORD, WORD, WORD* feed) {
    *feed = static_cast<Model*>(c)->feed;
    return *feed ? 0 : -1;
  }
  static constexpr CtlModel table{trayArg, paperArg, paperDuplex, trayDuplex, yes, yes, feedId};
};

// Job-control stand-ins: counts of the calls; store-all keeps one stored
// page per physical page as the store-all layer does.
struct Hooks {
  CtlJob* job = nullptr;
  int resets = 0, flushes = 0, stored = 0;
  static Hooks* of(void* c) { return static_cast<Hooks*>(c); }
  static int flush(void* c) { return ++of(c)->flushes, 0; }
  static int reset(void* c) { return ++of(c)->resets, 0; }
  static int storeStart(void* c) {
    CtlJob* j = of(c)->job;
    if (j->pc->storingState == XLIC_STORING_IDLE && pdl_ctrl_pageStoring_init(j, 0, 80)) return -1;
    return pdl_ctrl_pageStoring_start(j, j->pc->physicalPages, j->pc->pageColorMode, XLIC_STORE_ALL, 0, 0, 0);
  }
  static int storeEnd(void* c) {
    ++of(c)->stored;
    return pdl_ctrl_pageStoring_stop(of(c)->job, of(c)->job->pc->physicalPages);
  }
  static int none(void*) { return 0; }
  static constexpr CtlHooks table{.flush = flush,
                                  .resetGraphics = reset,
                                  .posterStart = none,
                                  .posterEndPage = none,
                                  .posterCropMarks = none,
                                  .bookletStartBook = none,
                                  .bookletStartPage = none,
                                  .bookletEndPage = none,
                                  .autoColorStart = none,
                                  .autoColorEndPage = none,
                                  .storeAllStartPage = storeStart,
                                  .storeAllEndPage = storeEnd,
                                  .formOverlay = none};
};

struct Job : ctltest::JobBlocks {
  Model model;
  Hooks hooks;

  Job() { storable(); }
  // The job's opening as job control writes it.
  void open(const DWORD caps[2] = nullptr) {
    init();
    if (caps) std::memcpy(job.caps, caps, sizeof job.caps);
    job.curForm = job.outForm = a4();
    job.model = &Model::table;
    job.modelCtx = &model;
    hooks.job = &job;
    job.hooks = &Hooks::table;
    job.hookCtx = &hooks;
    ASSERT_EQ(setJobCtrl_atJobStart(&job), 0);
    pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
    ASSERT_EQ(setUsermode_pdl(&job), 0);
    ASSERT_EQ(sendJobHeader(&job, 0), 0);
  }
  // One application page: a drawing call opens it, the page call ends it.
  int page(bool draw = true) {
    int r = 0;
    if (draw) {
      r |= StartPage_Common(&job);
      if (!(pc.state & PAGECTRL_PHYSICAL)) r |= StartPage_Physical(&job);
      r |= StartPage_Logical(&job);
    }
    return r | EndPage_Logical(&job);
  }
  int close() { return pipeline_endDocPages(&job) | sendJobFooter(&job); }
  std::vector<Record> records(bool ops = false) const { return ctltest::records(mem.bytes, ops); }
};

std::vector<BYTE> only(const std::vector<Record>& r, std::initializer_list<BYTE> keep) {
  std::vector<BYTE> c;
  for (const Record& x : r)
    if (std::find(keep.begin(), keep.end(), x.code) != keep.end()) c.push_back(x.code);
  return c;
}

std::vector<const Record*> all(const std::vector<Record>& r, BYTE code) {
  std::vector<const Record*> v;
  for (const Record& x : r)
    if (x.code == code) v.push_back(&x);
  return v;
}

TEST(Pipeline, OnePageJobRecordsInOrder) {
  Job j;
  j.open();
  ASSERT_EQ(j.page(), 0);
  ASSERT_EQ(j.close(), 0);
  const auto r = j.records(true);
  // 0 stands for a PCL XL operator of the session.
  const std::vector<BYTE> expected = {142, 151, 153, 154, 155, 0,   0,   145, 145, 141, 154, 155, 138, 145,
                                      137, 0,   145, 139, 140, 145, 155, 145, 0,   0};
  ASSERT_EQ(ctltest::codes(r), expected);
  EXPECT_EQ(r[7].payload, std::vector<BYTE>{1});
  EXPECT_EQ(r[8].payload, std::vector<BYTE>{6});
  EXPECT_EQ(r[13].payload, std::vector<BYTE>{2});
  EXPECT_EQ(r[15].payload, std::vector<BYTE>{xl::kComment});  // the thin-line and subpath modes
  EXPECT_EQ(r[16].payload, std::vector<BYTE>{4});
  EXPECT_EQ(r[19].payload, std::vector<BYTE>{3});
  EXPECT_EQ(r[21].payload, std::vector<BYTE>{5});
  auto start = r[12].as<XlIcStartPage>();
  EXPECT_EQ(start.colorArg, 2);
  EXPECT_EQ(start.trayArg, 11);
  EXPECT_EQ(start.paperArg, 9);
  EXPECT_EQ(start.width, 0);
  auto mode = r[9].as<XlIcColorMode>();
  EXPECT_EQ(mode.pageColorMode, 2);
  // The page matrix puts the page on the printable area.
  auto m = r[14].as<std::array<FLOAT, 6>>();
  EXPECT_FLOAT_EQ(m[0], 1);
  EXPECT_NEAR(m[4], 42 * 600 / 254.0, 0.5);
  // The block sent with the page says a physical page is open.
  EXPECT_EQ(r[11].as<pageCtrl>().state & PAGECTRL_PHYSICAL, PAGECTRL_PHYSICAL);
  EXPECT_EQ(r[11].as<pageCtrl>().chargeKind, PAGECTRL_CHARGE_NORMAL);
  EXPECT_EQ(j.pc.logicalPages, 1);
  EXPECT_EQ(j.pc.physicalPages, 1);
  EXPECT_EQ(j.pc.sheets, 1);
  EXPECT_EQ(j.pc.state, PAGECTRL_STARTED | PAGECTRL_HEADER);
}

TEST(Pipeline, ThreePagesTwoUp) {
  Job j;
  j.s.set(295, 2);
  j.open();
  ASSERT_EQ(j.page(), 0);
  ASSERT_EQ(j.page(), 0);
  EXPECT_EQ(j.pc.physicalPages, 1);
  EXPECT_EQ(j.pc.nupPosition, 0);
  ASSERT_EQ(StartPage_Physical(&j.job) | StartPage_Logical(&j.job), 0);
  ASSERT_EQ(EndPage_Logical(&j.job), 0);
  // The side is not full: the physical page stays open for job control to close.
  EXPECT_EQ(j.pc.nupPosition, 1);
  EXPECT_TRUE(j.pc.state & PAGECTRL_PHYSICAL);
  ASSERT_EQ(j.close(), 0);
  const auto r = j.records();
  EXPECT_EQ(all(r, 138).size(), 2u);
  EXPECT_EQ(all(r, 137).size(), 3u);
  EXPECT_EQ(all(r, 140).size(), 2u);
  // The two pages of a sheet lie in its two halves.
  auto a = all(r, 137)[0]->as<std::array<FLOAT, 6>>(), b = all(r, 137)[1]->as<std::array<FLOAT, 6>>();
  EXPECT_NE(a[5], b[5]);
  EXPECT_EQ(j.pc.logicalPages, 3);
  EXPECT_EQ(j.pc.physicalPages, 2);
}

TEST(Pipeline, EmptyPages) {
  {
    Job j;
    j.s.set(1334, 1);
    j.open();
    const size_t before = j.mem.bytes.size();
    ASSERT_EQ(j.page(false), 0);
    EXPECT_EQ(j.mem.bytes.size(), before);  // a blank page is skipped whole
    EXPECT_EQ(j.pc.logicalPages, 0);
  }
  Job j;
  j.open();
  const size_t before = j.records().size();
  ASSERT_EQ(j.page(false), 0);
  const auto r = j.records();
  EXPECT_EQ(only({r.begin() + before, r.end()}, {138, 137, 139, 140}), (std::vector<BYTE>{138, 137, 139, 140}));
  EXPECT_EQ(j.pc.logicalPages, 1);
}

TEST(Pipeline, OrientationNoticeAheadOfThePageRecords) {
  Job j;
  j.s.set(5149, 1);
  j.open();
  ASSERT_EQ(j.ji.informOrientation, 1u);
  const size_t before = j.mem.bytes.size();
  ASSERT_EQ(StartPage_Physical(&j.job), 0);
  const std::vector<BYTE> page(j.mem.bytes.begin() + before, j.mem.bytes.end());
  const auto r = ctltest::records(page, true);
  EXPECT_EQ(ctltest::codes(r), (std::vector<BYTE>{141, 0, 154, 155, 138}));
  xltest::ReadResult rr = xltest::readXl(page, xltest::ReadMode::Operators);
  ASSERT_TRUE(rr.ok);
  EXPECT_EQ(rr.ops[1].find(xl::kCommentData)->value.text(), "InformOrientation");
}

TEST(Pipeline, RefusedStarts) {
  Job j;
  j.open();
  ASSERT_EQ(StartPage_Physical(&j.job), 0);
  EXPECT_EQ(StartPage_Physical(&j.job), -1);
  ASSERT_EQ(StartPage_Logical(&j.job), 0);
  EXPECT_EQ(StartPage_Logical(&j.job), -1);
  EXPECT_EQ(EndPage_Physical(&j.job), -1);  // a logical page is open
  j.pc.state &= ~PAGECTRL_HEADER;
  EXPECT_EQ(output_startpage_current(&j.job), -1);
  j.pc.state |= PAGECTRL_ABORTED;
  EXPECT_EQ(EndPage_Physical(&j.job), -1);
  EXPECT_EQ(pipeline_endDocPages(&j.job), -1);
}

TEST(Pipeline, ColourArgumentOfTheStartRecord) {
  struct Case {
    LONG jobMode;  // setting 270
    LONG gate;     // page colour set by an application, -1 none
    int result;
    BYTE arg;
  };
  for (const Case& c : {Case{1, -1, 0, 1}, Case{2, -1, 0, 2}, Case{0, -1, 0, 1}, Case{0, 2, 0, 2}, Case{0, 1, 0, 1},
                        Case{0, 3, -1, 1}, Case{1, 2, 0, 1}}) {
    Job j;
    j.s.set(270, c.jobMode);
    j.open();
    j.job.gateColorMode = c.gate;
    j.hooks.job = &j.job;
    if (c.jobMode == 0) {
      // Automatic colour stores the page; the test only looks at 138.
      static constexpr CtlHooks h{.flush = Hooks::flush,
                                  .resetGraphics = Hooks::reset,
                                  .autoColorStart = Hooks::none,
                                  .autoColorEndPage = Hooks::none};
      j.job.hooks = &h;
    }
    EXPECT_EQ(StartPage_Physical(&j.job), c.result) << c.jobMode << " " << c.gate;
    const auto recs = j.records();
    auto starts = all(recs, 138);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->as<XlIcStartPage>().colorArg, c.arg) << c.jobMode << " " << c.gate;
  }
}

TEST(Pipeline, TrayWithoutRecord) {
  struct Case {
    LONG tray;
    int result;
    BYTE arg;
  };
  // Automatic selection asks the printer to choose; any other unknown tray fails the page.
  for (const Case& c : {Case{7, 0, 1}, Case{3, -1, 0}}) {
    Job j;
    j.s.set(265, c.tray);
    j.model.missingTray = static_cast<WORD>(c.tray);
    j.open();
    EXPECT_EQ(StartPage_Physical(&j.job), c.result) << c.tray;
    const auto recs = j.records();
    const auto starts = all(recs, 138);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->as<XlIcStartPage>().trayArg, c.arg);
  }
}

TEST(Pipeline, WhitePagesChargedOrNot) {
  for (LONG version : {0x02000000, 0x01000000}) {
    Job j;
    j.open();
    j.s.set(8205, version);
    const size_t before = j.records(true).size();
    ASSERT_EQ(output_WhitePage(&j.job, 3), 0);
    const auto all_ = j.records(true);
    const std::vector<Record> r(all_.begin() + before, all_.end());
    if (version >= 0x01020000) {
      // Uncharged: the renderer ends the page itself.
      EXPECT_EQ(ctltest::codes(r), (std::vector<BYTE>{154, 155, 138, 137, 0, 0, 140}));
      EXPECT_EQ(r[4].payload, std::vector<BYTE>{xl::kComment});
      EXPECT_EQ(r[5].payload, std::vector<BYTE>{xl::kEndPage});
      EXPECT_EQ(r[1].as<pageCtrl>().chargeKind, PAGECTRL_CHARGE_UNCHARGED_WHITE);
    } else {
      EXPECT_EQ(ctltest::codes(r), (std::vector<BYTE>{154, 155, 138, 137, 139, 140}));
      EXPECT_EQ(r[1].as<pageCtrl>().chargeKind, PAGECTRL_CHARGE_WHITE);
    }
    EXPECT_EQ(r[2].as<XlIcStartPage>().colorArg, 3);
    EXPECT_EQ(r[2].as<XlIcStartPage>().trayArg, 13);
    auto m = r[3].as<std::array<FLOAT, 6>>();
    EXPECT_EQ(m, (std::array<FLOAT, 6>{1, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(j.pc.state & PAGECTRL_PHYSICAL);
  }
}

TEST(Pipeline, DuplexReverseTrayChangeOnTheBack) {
  Job j;
  j.s.set(16, 2);
  j.s.set(1312, 1);
  j.open();
  ASSERT_EQ(j.ji.storeAll, 1u);
  ASSERT_EQ(j.page(), 0);  // the front of sheet one
  EXPECT_EQ(j.pc.side, 1);
  j.s.set(265, 2);  // the next page comes from another tray
  const size_t before = j.records().size();
  ASSERT_EQ(j.page(), 0);
  const auto all_ = j.records();
  const std::vector<Record> r(all_.begin() + before, all_.end());
  // The back of sheet one is a stored white page; the page begins sheet two.
  EXPECT_EQ(only(r, {133, 134, 138, 139, 140}), (std::vector<BYTE>{133, 138, 140, 134, 133, 138, 139, 140, 134}));
  auto white = all(r, 138)[0]->as<XlIcStartPage>();
  EXPECT_EQ(white.colorArg, 3);
  EXPECT_EQ(white.trayArg, 11);
  auto page = all(r, 138)[1]->as<XlIcStartPage>();
  EXPECT_EQ(page.trayArg, 12);
  auto pcs = all(r, 155);
  EXPECT_EQ(pcs.back()->as<pageCtrl>().sheets, 1);
  EXPECT_EQ(pcs.back()->as<pageCtrl>().side, 0);
  EXPECT_EQ(j.hooks.stored, 2);
  EXPECT_EQ(j.pc.storedCount, 3);
  EXPECT_EQ(j.pc.side, 1);
  // With the back side empty at the end, a white page completes the sheet.
  ASSERT_EQ(pipeline_endDocPages(&j.job), 0);
  EXPECT_EQ(j.pc.sheets, 2);
  EXPECT_EQ(j.pc.storedCount, 4);
}

TEST(Pipeline, DuplexWithoutReverseSkipsTheBackWithoutWhitePage) {
  Job j;
  j.s.set(16, 2);
  j.open();
  ASSERT_EQ(j.page(), 0);
  j.s.set(265, 2);
  ASSERT_EQ(j.page(), 0);
  const auto r = j.records();
  EXPECT_EQ(all(r, 138).size(), 2u);
  EXPECT_EQ(j.pc.sheets, 1);
  EXPECT_EQ(j.pc.side, 1);
  EXPECT_EQ(j.pc.physicalPages, 3);
}

TEST(Pipeline, InsertedSheetFiresOnce) {
  Job j;
  const DWORD caps[2] = {0, 1u << 6};
  j.s.set(406, 1);
  j.s.set(409, 5);
  j.s.set(1834, 3);
  j.open(caps);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(j.page(), 0);
  const auto recs = j.records();
  const auto starts = all(recs, 138);
  std::vector<int> trays;
  for (const Record* s : starts) trays.push_back(s->as<XlIcStartPage>().trayArg);
  EXPECT_EQ(trays, (std::vector<int>{11, 11, 15, 11, 11}));
  EXPECT_EQ(j.ji.insertList[0], 0);
}

TEST(Pipeline, NupFramesAt600Dpi) {
  Job j;
  j.s.set(295, 4);
  j.s.set(264, 3);
  j.s.set(1337, 1);
  j.open();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(j.page(), 0);
  ASSERT_EQ(j.close(), 0);
  xltest::ReadResult rr = xltest::readXl(j.mem.bytes, xltest::ReadMode::Operators);
  ASSERT_TRUE(rr.ok) << rr.error;
  int paths = 0;
  const xltest::Operator* pen = nullptr;
  std::vector<std::pair<int64_t, int64_t>> corners;
  for (const auto& op : rr.ops) {
    if (op.tag == xl::kPaintPath) ++paths;
    if (op.tag == xl::kSetPenWidth) pen = &op;
    if (op.tag == xl::kSetCursor) {
      const auto* p = op.find(xl::kPoint);
      corners.push_back({p->value.integer(0), p->value.integer(1)});
    }
  }
  EXPECT_EQ(paths, 12);  // four lines around each of three cells
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->find(xl::kPenWidth)->value.integer(), 2);
  // The first line of the first cell starts 2 pixels inside its corner.
  RECTL cell;
  j.pc.nupPosition = 0;
  ASSERT_EQ(pagemat_setLogPageArea_current(&j.job, &cell, 0), 0);
  ASSERT_FALSE(corners.empty());
  EXPECT_EQ(corners[0].first, cell.left + 2);
  EXPECT_EQ(corners[0].second, cell.top + 2);
}

TEST(Pipeline, ImageTurnJudgement) {
  struct Case {
    WORD finishing1, finishing2;
    WORD feed;
    WORD nup;
    DWORD landscape;
    int turn;
  };
  const Case cases[] = {
      {771, 0, 0, 1, 0, 1},    // finishing wants 2, portrait layout gives 1
      {771, 0, 0, 1, 1, 0},    // landscape layout gives 2
      {257, 0, 0, 2, 0, 1},    // 2-up portrait gives 2
      {0, 514, 0, 1, 0, 0},    // the second value decides
      {0, 0, 0, 1, 0, 0},      // no feed direction: no turn
      {0, 0, 2, 1, 0, 1},      // the feed decides
      {0, 0, 2, 32, 1, 0},     // 32-up judges as 1-up
      {0, 0, 2, 8, 1, 1},
      {1542, 0, 0, 1, 0, 1},   // A4 (9) wants 2
  };
  for (const Case& c : cases) {
    Job j;
    j.open();
    j.ji.finishing1 = c.finishing1;
    j.ji.finishing2 = c.finishing2;
    j.model.feed = c.feed;
    j.li.nup = c.nup;
    j.li.landscapeInput = c.landscape;
    EXPECT_EQ(JudgeImageRotation(&j.job), c.turn) << c.finishing1 << " " << c.feed << " " << c.nup;
  }
}

TEST(Pipeline, InputPaperMargins) {
  Job j;
  j.open();
  EXPECT_EQ(j.li.input.width, 2100);
  EXPECT_EQ(j.li.input.printWidth, 2016);
  EXPECT_EQ(j.li.input.left, 42);
  EXPECT_EQ(j.li.input.marginRight, 42);
  // Application margins that leave no page are ignored.
  j.ji.appMargins = 1;
  const SHORT wide[4] = {2000, 2000, 10, 10};
  std::memcpy(j.li.appMargin, wide, sizeof wide);
  ASSERT_EQ(getInputPaper(&j.job), 0);
  EXPECT_EQ(j.li.input.marginLeft, 42);
  const SHORT fit[4] = {100, 120, 10, 30};
  std::memcpy(j.li.appMargin, fit, sizeof fit);
  ASSERT_EQ(getInputPaper(&j.job), 0);
  EXPECT_EQ(j.li.input.marginLeft, 100);
  EXPECT_EQ(j.li.input.marginBottom, 30);
  // Pages without margins: the printable area is the paper.
  j.ji.appMargins = 0;
  j.ji.noMargins = 1;
  ASSERT_EQ(getInputPaper(&j.job), 0);
  EXPECT_EQ(j.li.input.left, 0);
  EXPECT_EQ(j.li.input.marginLeft + j.li.input.marginRight + j.li.input.marginTop + j.li.input.marginBottom, 0);
  EXPECT_EQ(j.li.input.printHeight, 2970);
  // A form in landscape exchanges its sizes.
  j.job.curForm.turned = TRUE;
  ASSERT_EQ(getInputPaper(&j.job), 0);
  EXPECT_EQ(j.li.input.width, 2970);
  EXPECT_EQ(PSRealToDeciMM(18432), 254);
  EXPECT_EQ(PSRealToDeciMM(0), 0);
}

TEST(Pipeline, ResetDeviceContextRereadsThePapers) {
  Job j;
  j.open();
  j.job.curForm = a4();
  j.job.curForm.width = psreal(148);
  ASSERT_EQ(StartPage_Common(&j.job), 0);
  EXPECT_EQ(j.li.input.width, 2100);  // no reset: the papers stand
  j.pc.state |= PAGECTRL_RESET;
  ASSERT_EQ(StartPage_Common(&j.job), 0);
  EXPECT_EQ(j.li.input.width, 1480);
  ASSERT_EQ(j.page(), 0);
  EXPECT_FALSE(j.pc.state & PAGECTRL_RESET);  // cleared at the page's end
}

TEST(Pipeline, DuplexPossible) {
  Job j;
  j.open();
  PaperInfo p = j.li.output;
  EXPECT_EQ(queryDup_isEnableDuplex(&j.job, &p, 1), 1);
  j.model.noDuplexTray = 1;
  EXPECT_EQ(queryDup_isEnableDuplex(&j.job, &p, 1), 0);
  EXPECT_EQ(queryDup_isEnableDuplex(&j.job, &p, CTL_TRAY_AUTO), 1);
  p.flag = 0;
  EXPECT_EQ(queryDup_isEnableDuplex(&j.job, &p, CTL_TRAY_AUTO), 0);
  EXPECT_EQ(queryDup_isEnableDuplex(&j.job, &p, 4), 0);
  EXPECT_EQ(queryDup_isEnableDuplex(&j.job, &p, 2), 1);  // only tray 4 looks at the paper
}

TEST(Pipeline, MissingFeatureFailsThePage) {
  Job j;
  j.s.set(321, 1);
  j.s.set(296, 0x0202);
  j.open();
  static constexpr CtlHooks bare{.flush = Hooks::flush, .resetGraphics = Hooks::reset};
  j.job.hooks = &bare;
  EXPECT_EQ(StartPage_Physical(&j.job), -1);
  // The start record still went out, so the page stays paired.
  EXPECT_EQ(all(j.records(), 138).size(), 1u);
}

}  // namespace
