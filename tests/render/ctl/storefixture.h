// A job over the page pipeline with the storing features plugged in as the
// renderer plugs them, written into memory, and the end of the document as
// job control runs it.
#pragma once

#include "render/ctl/booklet.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/ctl/poster.h"
#include "render/ctl/storeall.h"
#include "render/ctl/storeall_fax.h"
#include "render/xl/xltags.h"
#include "tests/render/ctl/ctlfixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace storetest {

using ctltest::Record;

using ctltest::a4;
using ctltest::psreal;

// Tray arguments are the tray number plus 10, paper codes the paper ID,
// duplex allowed everywhere.
struct Model {
  static int trayArg(void*, WORD tray, BYTE* arg) {
    *arg = static_cast<BYTE>(tray + 10);
    return 0;
  }
  static int paperArg(void*, WORD id, BYTE* arg, BOOL* fixed) {
    *arg = static_cast<BYTE>(id);
    *fixed = TRUE;
    return 0;
  }
  static int paperDuplex(void*, WORD, WORD, WORD) { return 1; }
  static int yes(void*, WORD) { return 1; }
  static int feedId(void*, WORD, WORD, WORD*) { return -1; }
  // Paper record 9: a postcard-sized sheet with media code 70.
  static int paperRecord(void*, WORD record, PaperInfo* p, BYTE* arg) {
    if (record != 9) return -1;
    *p = PaperInfo{};
    p->paperId = 9;
    p->width = 1000;
    p->height = 1480;
    p->printWidth = 900;
    p->printHeight = 1380;
    p->left = p->top = 50;
    *arg = 70;
    return 0;
  }
  static constexpr CtlModel table{trayArg, paperArg, paperDuplex, yes, yes, yes, feedId, paperRecord};
  // A model without the fax sheet paper.
  static constexpr CtlModel noSheet{trayArg, paperArg, paperDuplex, yes, yes, yes, feedId, nullptr};
};

inline BOOL writeAll(HANDLE, const void*, DWORD count, DWORD* written) {
  *written = count;
  return TRUE;
}
inline const JobDataIo kIo{writeAll, nullptr};

template <int (*Fn)(CtlJob*)>
int onJob(void* c) {
  return Fn(static_cast<CtlJob*>(c));
}
inline int none(void*) { return 0; }
inline constexpr CtlHooks kHooks{.resetGraphics = none,
                                 .posterStart = onJob<poster_start>,
                                 .posterEndPage = onJob<poster_endPage>,
                                 .posterCropMarks = onJob<drawPosterTonbo>,
                                 .bookletStartBook = onJob<booklet_startBook>,
                                 .bookletStartPage = onJob<booklet_startPage>,
                                 .bookletEndPage = onJob<booklet_endPage>,
                                 .autoColorStart = onJob<autoColor_start>,
                                 .autoColorEndPage = onJob<autoColor_endPage>,
                                 .storeAllStartPage = onJob<storeAllPage_startPage>,
                                 .storeAllEndPage = onJob<storeAllPage_endPage>,
                                 .formOverlay = none};

struct Job : ctltest::JobBlocks {
  Job() { storable(); }
  ~Job() { pdl_ctrl_disable(&job); }
  // The job's opening; `tweak` changes the job blocks after they are filled
  // from the settings, as a feature's own set-up would.
  void open(const std::function<void(Job&)>& tweak = nullptr, bool header = true) {
    init();
    job.jobIo = &kIo;
    job.curForm = job.outForm = a4();
    job.model = &Model::table;
    job.hooks = &kHooks;
    job.hookCtx = &job;
    ASSERT_EQ(pdl_ctrl_enable(&job), 0);
    ASSERT_EQ(pdl_ctrl_open(&job, reinterpret_cast<HANDLE>(1), nullptr, u"d", 0), 0);
    ASSERT_EQ(setJobCtrl_atJobStart(&job), 0);
    if (tweak) tweak(*this);
    pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
    ASSERT_EQ(setUsermode_pdl(&job), 0);
    if (header) {
      ASSERT_EQ(sendJobHeader(&job, 0), 0);
    }
    mark = mem.bytes.size();
  }
  int page() {
    int r = StartPage_Common(&job);
    if (!(pc.state & PAGECTRL_PHYSICAL)) r |= StartPage_Physical(&job);
    r |= StartPage_Logical(&job);
    return r | EndPage_Logical(&job);
  }
  int pages(int n) {
    int r = 0;
    for (int i = 0; i < n; ++i) r |= page();
    return r;
  }
  // The end of the document as job control runs it.
  int close() {
    int r = pipeline_endDocPages(&job);
    if (ji.storeAll || (pc.storingState & XLIC_STORING_READY)) {
      r |= storeAll_endJob(&job);
      r |= pageStoring_dispose(&job);
    } else {
      r |= sendJobFooter(&job);
    }
    return r ? -1 : 0;
  }
  // Records after the job's opening.
  std::vector<Record> records(bool ops = false) const {
    std::vector<Record> all = ctltest::records(mem.bytes, ops), after;
    for (const Record& r : all)
      if (r.offset >= mark) after.push_back(r);
    return after;
  }
  std::vector<XlIcReplay> replays() const {
    std::vector<XlIcReplay> v;
    for (const Record& r : records())
      if (r.code == XLIC_OUTPUT_STOREDPAGE) v.push_back(r.as<XlIcReplay>());
    return v;
  }
  size_t mark = 0;
};

// Only the records of the given codes, in order.
inline std::vector<BYTE> only(const std::vector<Record>& r, std::initializer_list<BYTE> keep) {
  std::vector<BYTE> c;
  for (const Record& x : r)
    for (BYTE k : keep)
      if (x.code == k) c.push_back(x.code);
  return c;
}

inline std::vector<WORD> slots(const std::vector<XlIcReplay>& v) {
  std::vector<WORD> s;
  for (const XlIcReplay& r : v) s.push_back(r.page);
  return s;
}

}  // namespace storetest
