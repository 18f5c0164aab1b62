// The control-record layer: the page-storing word, stored-page records, the
// session start and the DEVMODE record.
#include "render/ctl/pdlctrl.h"

#include "render/xl/xltags.h"
#include "tests/render/ctl/ctlfixture.h"
#include "tests/render/xl/xlreader.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Claims the whole buffer was written without looking at it, so a job can be opened on the dummy
// handle value 1 with no printer behind it.
BOOL writeAll(HANDLE, const void*, DWORD count, DWORD* written) {
  *written = count;
  return TRUE;
}
const JobDataIo kIo{writeAll, nullptr};

// A job whose hook table and hook context both point back into this same object. A copied or moved
// Layer would keep pointing at the old one, so each test builds its Layer in place and never
// passes it by value.
struct Layer : ctltest::JobBlocks {
  int flushes = 0;
  // The comma expression counts the call and then returns 0, the success result.
  static int flush(void* c) { return ++static_cast<Layer*>(c)->flushes, 0; }
  CtlHooks hooks{};

  Layer() {
    init();
    job.jobIo = &kIo;
    hooks.flush = flush;
    job.hooks = &hooks;
    job.hookCtx = this;
  }
  std::vector<BYTE> codes() const { return ctltest::codes(ctltest::records(mem.bytes)); }
};

TEST(PdlCtrl, PageStoringWordFollowsTheRecords) {
  Layer l;
  ASSERT_EQ(pdl_ctrl_enable(&l.job), 0);
  ASSERT_EQ(pdl_ctrl_open(&l.job, reinterpret_cast<HANDLE>(1), nullptr, u"d", 0), 0);
  // Storing needs the job header out.
  EXPECT_EQ(pdl_ctrl_pageStoring_init(&l.job, 0, 80), -1);
  // The state is set by hand instead of sending a header, so no header records join the code list
  // checked at the end.
  l.pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
  struct Step {
    const char* what;
    // The steps are wrapped as callables so that each runs inside the loop, after the output size
    // has been noted.
    std::function<int()> call;
    int result;
    DWORD word;
  };
  CtlJob* j = &l.job;
  // The order matters, as every step starts from the word its predecessor left. Init sets 0x8000,
  // start adds the kind bits to give 0x8007, stop takes them off again and dispose returns to 0. A
  // refused step must leave the word as it was, so its expected value repeats the one above.
  const Step steps[] = {
      {"stop while idle", [&] { return pdl_ctrl_pageStoring_stop(j, 0); }, -1, 0},
      {"dispose while idle", [&] { return pdl_ctrl_pageStoring_dispose(j); }, -1, 0},
      {"start while idle", [&] { return pdl_ctrl_pageStoring_start(j, 0, 2, XLIC_STORE_ALL, 0, 0, 0); }, -1, 0},
      {"init", [&] { return pdl_ctrl_pageStoring_init(j, 4, 80); }, 0, 0x8000},
      {"init twice", [&] { return pdl_ctrl_pageStoring_init(j, 4, 80); }, -1, 0x8000},
      {"start with bad bits", [&] { return pdl_ctrl_pageStoring_start(j, 4, 2, 0x41, 0, 0, 0); }, -1, 0x8000},
      {"start", [&] { return pdl_ctrl_pageStoring_start(j, 4, 2, XLIC_STORE_AUTOCOLOR_ALL, 1, 5, 1); }, 0, 0x8007},
      {"start twice", [&] { return pdl_ctrl_pageStoring_start(j, 5, 2, XLIC_STORE_ALL, 0, 0, 0); }, -1, 0x8007},
      {"dispose while storing", [&] { return pdl_ctrl_pageStoring_dispose(j); }, -1, 0x8007},
      {"stop", [&] { return pdl_ctrl_pageStoring_stop(j, 4); }, 0, 0x8000},
      {"stop twice", [&] { return pdl_ctrl_pageStoring_stop(j, 4); }, -1, 0x8000},
      {"dispose", [&] { return pdl_ctrl_pageStoring_dispose(j); }, 0, 0},
  };
  for (const Step& s : steps) {
    const size_t before = l.mem.bytes.size();
    EXPECT_EQ(s.call(), s.result) << s.what;
    EXPECT_EQ(l.pc.storingState, s.word) << s.what;
    if (s.result) {
      EXPECT_EQ(l.mem.bytes.size(), before) << s.what << ": a refused record writes nothing";
    }
  }
  // Codes 128 and 130 come from enable and open; the other four belong to the only steps expected
  // to succeed: init, start, stop and dispose.
  EXPECT_EQ(l.codes(), (std::vector<BYTE>{128, 130, 132, 133, 134, 135}));
  // Both values are read after the dispose, so giving up the storage must not clear them.
  EXPECT_EQ(l.pc.firstStored, 4);
  EXPECT_EQ(l.pc.storedCount, 1);
  const auto r = ctltest::records(l.mem.bytes);
  // Index 3 is the start record, behind 128, 130 and 132. Its fields must match the arguments of
  // the one accepted start, not those of the refused ones.
  auto st = r[3].as<XlIcStoringStart>();
  EXPECT_EQ(st.page, 4);
  EXPECT_EQ(st.pageColorMode, 2u);
  EXPECT_EQ(st.fewColorOn, 1u);
  EXPECT_EQ(st.fewColorLimit, 5);
  EXPECT_EQ(st.fewColorWhite, 1u);
  ASSERT_EQ(pdl_ctrl_disable(&l.job), 0);
}

TEST(PdlCtrl, StoredPageInformation) {
  Layer l;
  ASSERT_EQ(pdl_ctrl_enable(&l.job), 0);
  ASSERT_EQ(pdl_ctrl_open(&l.job, reinterpret_cast<HANDLE>(1), nullptr, u"d", 0), 0);
  l.pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
  // Pages are numbered from 2 here. Three of them follow although the last argument is 1, so that
  // argument is no upper limit on stored pages.
  ASSERT_EQ(pdl_ctrl_pageStoring_init(&l.job, 2, 1), 0);
  l.li.input.paperId = 9;
  l.li.input.width = 2100;
  // Pages must be stored in rising order without gaps, and each one's paper is noted between its
  // start and its stop.
  for (WORD page = 2; page < 5; ++page) {
    ASSERT_EQ(pdl_ctrl_pageStoring_start(&l.job, page, 1, XLIC_STORE_ALL, 0, 0, 0), 0);
    ASSERT_EQ(pdl_ctrl_setPaperInfo(&l.job, &l.li, page * 10u, page), 0);
    ASSERT_EQ(pdl_ctrl_pageStoring_stop(&l.job, page), 0);
  }
  WORD paper[16];
  DWORD value = 0;
  // The lookup goes by page number, not by position: page 3 is the second one stored and returns 3
  // * 10 = 30.
  ASSERT_EQ(pdl_ctrl_getPaperInfo(&l.job, paper, &value, 3), 0);
  EXPECT_EQ(value, 30u);
  EXPECT_EQ(paper[0], 9);
  EXPECT_EQ(paper[1], 2100);
  EXPECT_EQ(pdl_ctrl_getPaperInfo(&l.job, paper, &value, 1), -1);  // before the first stored page
  EXPECT_EQ(pdl_ctrl_getPaperInfo(&l.job, paper, &value, 200), -1);
  // A page out of turn is not stored.
  EXPECT_EQ(pdl_ctrl_pageStoring_start(&l.job, 9, 1, XLIC_STORE_ALL, 0, 0, 0), -1);
  // No dispose came before this, so disable has to succeed with the storage still set up.
  ASSERT_EQ(pdl_ctrl_disable(&l.job), 0);
}

TEST(PdlCtrl, AutomaticColourFlushReplaysThePage) {
  Layer l;
  l.pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
  l.ji.colorMode = 0;
  ASSERT_EQ(pdl_ctrl_pageStoring_init(&l.job, 0, 1), 0);
  ASSERT_EQ(pdl_ctrl_pageStoring_start(&l.job, 0, 0, XLIC_STORE_AUTOCOLOR, 0, 0, 0), 0);
  ASSERT_EQ(pdl_ctrl_flushCurrentPage_forColors(&l.job), 0);
  const auto r = ctltest::records(l.mem.bytes);
  // The flush call alone writes the last three records: 134 ends the page being stored, 136
  // replays it, and 135 gives up the storage only once the replay is out.
  EXPECT_EQ(ctltest::codes(r), (std::vector<BYTE>{132, 133, 134, 136, 135}));
  auto rep = r[3].as<XlIcReplay>();
  EXPECT_EQ(rep.kind, XLIC_REPLAY_WHOLE);
  EXPECT_EQ(rep.colorMode, -1);
  EXPECT_EQ(rep.last, 0xFFFF);
  // A scale of 1 and a shift of 0 put the page back where it was drawn.
  EXPECT_EQ(rep.matrix[0], 1);
  EXPECT_EQ(rep.matrix[4], 0);
  EXPECT_EQ(l.pc.storingState, 0u);
  // A replay needs the job header out.
  l.pc.state = PAGECTRL_STARTED;
  EXPECT_EQ(pdl_ctrl_output_aStoredPage_withOtherPageColor(&l.job, 0, 1, nullptr, -1, 0, 0xFFFF), -1);
}

TEST(PdlCtrl, AReplayTakingItsColourFromItsOwnSlotIsRefused) {
  struct {
    WORD slot;
    SHORT other;
    int result;
  } cases[] = {
      {3, 3, -1},                               // the slot names itself
      {3, -1, 0},                               // its own colour
      {3, 4, 0},                                // another slot
      {0x8003, static_cast<SHORT>(0x8003), 0},  // a marked slot may name itself
      {0xFFFF, -1, 0},
  };
  // A new Layer for each case keeps the record count at the end down to this one call. In the last
  // case -1 has the same 16 bits as 0xFFFF, yet it is accepted, like the other slot with its top
  // bit set.
  for (auto c : cases) {
    Layer l;
    l.pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
    EXPECT_EQ(pdl_ctrl_output_aStoredPage_withOtherPageColor(&l.job, c.slot, 1, nullptr, c.other, 0, 0xFFFF), c.result)
        << c.slot << " " << c.other;
    // A refused replay writes nothing.
    EXPECT_EQ(ctltest::records(l.mem.bytes).size(), c.result ? 0u : 1u);
  }
}

TEST(PdlCtrl, OpenAndCloseTheJob) {
  Layer l;
  ASSERT_EQ(pdl_ctrl_enable(&l.job), 0);
  ASSERT_EQ(pdl_ctrl_open(&l.job, reinterpret_cast<HANDLE>(1), nullptr, u"Report", 0), 0);
  ASSERT_EQ(pdl_ctrl_close(&l.job, TRUE), 0);
  EXPECT_EQ(l.flushes, 1);
  ASSERT_EQ(pdl_ctrl_disable(&l.job), 0);
  const auto r = ctltest::records(l.mem.bytes);
  EXPECT_EQ(ctltest::codes(r), (std::vector<BYTE>{128, 130, 131, 129}));
  // "Report" is 6 UTF-16 units; with the terminating zero that makes 7 * 2 = 14 bytes.
  EXPECT_EQ(r[1].payload.size(), 14u);
  // Without a printer the job does not open and sends no record 130.
  Layer m;
  ASSERT_EQ(pdl_ctrl_enable(&m.job), 0);
  EXPECT_EQ(pdl_ctrl_open(&m.job, nullptr, nullptr, u"x", 0), -1);
  EXPECT_EQ(m.codes(), std::vector<BYTE>{128});
  pdl_ctrl_disable(&m.job);
}

TEST(PdlCtrl, SessionStartAndDevmodeRecord) {
  Layer l;
  // Settings 20 and 21 differ on purpose, so that exchanged x and y resolutions would show up in
  // the session's units.
  l.s.set(20, 1200);
  l.s.set(21, 600);
  l.s.set(1336, 1);
  l.job.deviceCopies = 3;
  ASSERT_TRUE(pdl_startjob(&l.job));
  ASSERT_TRUE(pdl_setdevmode(&l.job));
  ASSERT_TRUE(pdl_endjob(&l.job));
  // The same bytes are read twice: here as PCL XL operators, further down as the control records
  // embedded among them.
  xltest::ReadResult rr = xltest::readXl(l.mem.bytes, xltest::ReadMode::Operators);
  ASSERT_TRUE(rr.ok) << rr.error;
  ASSERT_GE(rr.ops.size(), 7u);
  EXPECT_EQ(rr.ops[0].tag, xl::kBeginSession);
  const auto* units = rr.ops[0].find(xl::kUnitsPerMeasure);
  ASSERT_TRUE(units);
  EXPECT_EQ(units->value.integer(0), 1200);
  EXPECT_EQ(units->value.integer(1), 600);
  EXPECT_EQ(rr.ops[0].find(xl::kErrorReport)->value.integer(), 3);
  EXPECT_EQ(rr.ops[1].tag, xl::kOpenDataSource);
  const auto recs = ctltest::records(l.mem.bytes);
  ASSERT_EQ(ctltest::codes(recs), (std::vector<BYTE>{145, 145, 150}));
  // The device's copy count is in the DEVMODE the spool side gets.
  SHORT copies;
  // Offset 86 is dmCopies in the wide DEVMODE: 64 bytes of device name, 12 up to the end of
  // dmFields, then five 2-byte fields. Copying the bytes avoids an unaligned read.
  std::memcpy(&copies, recs[2].payload.data() + 86, 2);
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(rr.ops.back().tag, xl::kEndSession);
}

TEST(PdlCtrl, PaperArgumentOfTheStartRecord) {
  struct Model {
    static int paperArg(void*, WORD id, BYTE* arg, BOOL* fixed) {
      *arg = id == 256 ? XLIC_PAPER_CUSTOM : static_cast<BYTE>(id);
      *fixed = id < 100;
      return id == 77 ? -1 : 0;
    }
  };
  CtlModel model{};
  model.paperArg = Model::paperArg;
  Layer l;
  l.job.model = &model;
  struct Case {
    WORD id;
    int result;
    BYTE arg;
    FLOAT w;
  };
  // Paper 9 is fixed, so its code is enough and the width is 0. Paper 256 is custom and carries
  // its size in millimetres, 1234 tenths becoming 123.4. Paper 150 is neither fixed nor custom and
  // is refused, while 77 passes on the model's own failure.
  for (const Case& c : {Case{9, 0, 9, 0}, Case{256, 0, 81, 123.4f}, Case{150, -1, 0, 0}, Case{77, -1, 0, 0}}) {
    PaperInfo p{};
    p.paperId = c.id;
    p.width = 1234;
    p.height = 2000;
    BYTE arg = 0;
    // Starting at -1 shows that the 0 for a fixed paper is really written by the call.
    FLOAT w = -1, h = -1;
    EXPECT_EQ(pagecmd_GetPaperArg(&l.job, &p, &arg, &w, &h), c.result) << c.id;
    if (c.result) continue;
    EXPECT_EQ(arg, c.arg);
    EXPECT_FLOAT_EQ(w, c.w);
  }
}

}  // namespace

namespace {

TEST(PdlCtrl, MatrixToEngineRealsAndBack) {
  const FLOAT m[6] = {0.5f, -1, 2, 0.25f, 1e6f, -3.5f};
  FLOATOBJ fo[6];
  ASSERT_EQ(conv_vrdxform_foxform(fo, m), 0);
  FLOAT back[6];
  ASSERT_EQ(conv_foxform_vrdxform(back, fo), 0);
  // The bytes are compared, not the values within a tolerance, because the round trip must lose
  // nothing, whether for fractions, negatives or 1e6.
  EXPECT_EQ(std::memcmp(back, m, sizeof m), 0);
  EXPECT_EQ(conv_vrdxform_foxform(fo, nullptr), -1);
  EXPECT_EQ(conv_foxform_vrdxform(back, nullptr), -1);
}

}  // namespace
