// Store-all pages, automatic colour and form registration: what the stored
// job's records say and in which order its pages come back.
#include "render/ctl/storeall.h"

#include "tests/render/ctl/storefixture.h"

namespace {

using namespace storetest;

void storeAll(Job& j, bool reverse) {
  j.ji.storeAll = 1;
  j.ji.reverse = reverse ? 1 : 0;
}

TEST(StoreAll, PagesComeBackInOrderOrReversed) {
  struct Case {
    bool reverse;
    std::vector<WORD> order;
  };
  for (const Case& c : {Case{false, {0, 1, 2}}, Case{true, {2, 1, 0}}}) {
    Job j;
    j.open([&](Job& x) { storeAll(x, c.reverse); });
    ASSERT_EQ(j.pages(3), 0);
    // While drawing, the pages only go into the store.
    EXPECT_TRUE(j.replays().empty());
    ASSERT_EQ(j.close(), 0);
    const auto r = j.records();
    EXPECT_EQ(only(r, {132, 133, 134, 135, 136}),
              (std::vector<BYTE>{132, 133, 134, 133, 134, 133, 134, 136, 136, 136, 135}))
        << c.reverse;
    for (const Record& x : r) {
      if (x.code == XLIC_PAGESTORING_INIT) {
        EXPECT_EQ(x.as<XlIcStoringInit>().growth, STORE_BLOCK_JOB);
      }
      if (x.code == XLIC_PAGESTORING_START) {
        EXPECT_EQ(x.as<XlIcStoringStart>().modeBits, XLIC_STORE_ALL);
      }
    }
    const auto rep = j.replays();
    EXPECT_EQ(slots(rep), c.order);
    for (const XlIcReplay& x : rep) {
      EXPECT_EQ(x.kind, STORE_REPLAY_AS_STORED);
      EXPECT_EQ(x.colorMode, STORE_NO_PARTNER);
      EXPECT_EQ(x.last, STORE_KEEP_BIN);
      EXPECT_EQ(x.jobColorMode, j.ji.colorMode);
    }
    EXPECT_EQ(j.pc.storingState, XLIC_STORING_IDLE);
  }
}

TEST(StoreAll, CollatedDuplexCopiesStartOnTheirOwnSheet) {
  // Three sides of a duplex job: the third sheet's back is stored white, so
  // each collated copy replays four sides and the second starts on a front.
  Job j;
  j.open([](Job& x) {
    storeAll(x, false);
    x.ji.sides = 2;
    x.ji.collate = 1;
    x.ji.copies = 2;
  });
  ASSERT_EQ(j.pages(3), 0);
  ASSERT_EQ(j.close(), 0);
  EXPECT_EQ(slots(j.replays()), (std::vector<WORD>{0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_EQ(j.pc.storedCount, 4);
}

TEST(StoreAll, CoverSheetsAroundTheStoredPages) {
  // W: a white page from tray 30 + n (the tray argument in record 138).
  struct Case {
    const char* what;
    bool reverse;
    DWORD cover, backCover;
    WORD sides;
    std::vector<int> sequence;  // tray arguments of white pages, -1 a replay
  };
  const Case cases[] = {
      {"blank front cover first", false, 2, 0, 1, {35, -1, -1}},
      {"blank front cover last when reversed", true, 2, 0, 1, {-1, -1, 35}},
      {"back cover last", false, 0, 1, 1, {-1, -1, 36}},
      {"back cover first when reversed", true, 0, 1, 1, {36, -1, -1}},
      {"duplex back cover first with its white back", true, 0, 1, 2, {36, 36, -1, -1}},
      {"duplex back cover last alone", false, 0, 1, 2, {-1, -1, 36}},
  };
  for (const Case& c : cases) {
    Job j;
    j.open([&](Job& x) {
      storeAll(x, c.reverse);
      x.ji.coverSheet = c.cover;
      x.ji.coverTray = 25;
      x.ji.separatorAtEnd = c.backCover;
      x.ji.separatorTray = 26;
      x.ji.sides = c.sides;
    });
    ASSERT_EQ(j.pages(2), 0) << c.what;
    j.ji.coverSheet = c.cover;  // the tray lookup clears a cover it has fed
    ASSERT_EQ(j.close(), 0) << c.what;
    std::vector<int> seq;
    bool storing = false;
    for (const Record& r : j.records()) {
      if (r.code == XLIC_PAGESTORING_START) storing = true;
      if (r.code == XLIC_PAGESTORING_STOP) storing = false;
      if (r.code == XLIC_STARTPAGE && !storing) seq.push_back(r.as<XlIcStartPage>().trayArg);
      if (r.code == XLIC_OUTPUT_STOREDPAGE) seq.push_back(-1);
    }
    EXPECT_EQ(seq, c.sequence) << c.what;
  }
}

TEST(AutoColor, EachPageStoredJudgedAndDisposed) {
  Job j;
  j.open([](Job& x) { x.ji.colorMode = 0; });
  ASSERT_EQ(j.pages(2), 0);
  const auto r = j.records();
  const std::vector<BYTE> one = {132, 133, 138, 139, 140, 134, 136, 135};
  std::vector<BYTE> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(only(r, {132, 133, 134, 135, 136, 138, 139, 140}), both);
  for (const Record& x : r) {
    if (x.code == XLIC_PAGESTORING_INIT) {
      EXPECT_EQ(x.as<XlIcStoringInit>().growth, STORE_BLOCK_PAGE);
    }
    if (x.code == XLIC_PAGESTORING_START) {
      EXPECT_EQ(x.as<XlIcStoringStart>().modeBits, XLIC_STORE_AUTOCOLOR);
    }
  }
  EXPECT_EQ(slots(j.replays()), (std::vector<WORD>{0, 1}));
  EXPECT_EQ(j.replays()[1].kind, STORE_REPLAY_AS_STORED);
  ASSERT_EQ(j.close(), 0);
  EXPECT_EQ(j.pc.storingState, XLIC_STORING_IDLE);
}

TEST(AutoColor, WithStoreAllThePagesWaitForTheEnd) {
  Job j;
  j.open([](Job& x) {
    x.ji.colorMode = 0;
    x.ji.storeAll = 1;
  });
  ASSERT_EQ(j.pages(2), 0);
  EXPECT_TRUE(j.replays().empty());
  for (const Record& x : j.records())
    if (x.code == XLIC_PAGESTORING_START) {
      EXPECT_EQ(x.as<XlIcStoringStart>().modeBits, XLIC_STORE_AUTOCOLOR_ALL);
    }
  EXPECT_EQ(only(j.records(), {132, 135}), (std::vector<BYTE>{132}));
  ASSERT_EQ(j.close(), 0);
  EXPECT_EQ(slots(j.replays()), (std::vector<WORD>{0, 1}));
}

TEST(AutoColor, RefusedSteps) {
  Job j;
  j.open([](Job& x) { x.ji.colorMode = 0; });
  // No page stored: the page end has nothing to judge.
  EXPECT_EQ(autoColor_endPage(&j.job), -1);
  ASSERT_EQ(autoColor_start(&j.job), 0);
  EXPECT_EQ(autoColor_start(&j.job), -1) << "a page is being stored";
  EXPECT_EQ(autoColor_endPage(&j.job), 0);
  // Not an automatic-colour job.
  j.ji.colorMode = 2;
  ASSERT_EQ(autoColor_start(&j.job), 0);
  EXPECT_EQ(autoColor_endPage(&j.job), -1);
}

TEST(StoreAll, RefusedSteps) {
  Job j;
  j.open();
  EXPECT_EQ(storeAllPage_start(&j.job), -1) << "no store-all";
  EXPECT_EQ(storeAllPage_finish(&j.job), -1) << "nothing set up";
  j.ji.storeAll = 1;
  ASSERT_EQ(storeAllPage_startPage(&j.job), 0);
  EXPECT_EQ(storeAllPage_start(&j.job), -1) << "a page is being stored";
  ASSERT_EQ(storeAllPage_endPage(&j.job), 0);
  // The next stored slot must follow the last one.
  j.pc.physicalPages = 3;
  const size_t before = j.mem.bytes.size();
  EXPECT_EQ(storeAllPage_startPage(&j.job), -1);
  EXPECT_EQ(j.mem.bytes.size(), before);
  j.ji.poster = 1;
  j.pc.physicalPages = 1;
  EXPECT_EQ(storeAllPage_startPage(&j.job), -1) << "posters store their own way";
  j.ji.poster = 0;
  EXPECT_EQ(pageStoring_dispose(&j.job), 0);
  EXPECT_EQ(pageStoring_dispose(&j.job), 0) << "nothing left to dispose";
  EXPECT_EQ(only(j.records(), {135}), (std::vector<BYTE>{135}));
}

TEST(FormRegistration, OnlyTheFirstPageBetweenHeaderAndFooterAtTheEnd) {
  Job j;
  j.open(
      [](Job& x) {
        x.ji.formRegistration = 1;
        x.ji.storeAll = 1;
      },
      false);
  ASSERT_EQ(j.pages(2), 0);
  ASSERT_EQ(j.close(), 0);
  const auto r = j.records(true);
  // No show-page record while the pages are stored: one, after the replay,
  // ends the registered page.
  EXPECT_EQ(only(r, {139}).size(), 1u);
  EXPECT_EQ(slots(j.replays()), (std::vector<WORD>{0}));
  // The session opens (0: BeginSession) after the last stored page and
  // closes after the replay.
  std::vector<BYTE> tail;
  bool seenStop = false;
  for (const Record& x : r) {
    if (x.code == XLIC_PAGESTORING_STOP) {
      seenStop = true;
      tail.clear();
    }
    if (seenStop && (x.code == 0 ? x.payload[0] == xl::kBeginSession || x.payload[0] == xl::kEndSession
                                 : x.code == XLIC_OUTPUT_STOREDPAGE || x.code == 139))
      tail.push_back(x.code ? x.code : x.payload[0]);
  }
  EXPECT_EQ(tail, (std::vector<BYTE>{xl::kBeginSession, XLIC_OUTPUT_STOREDPAGE, 139, xl::kEndSession}));
}

}  // namespace
