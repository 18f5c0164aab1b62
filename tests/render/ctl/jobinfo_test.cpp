// The job-information and layout blocks from sample settings.
#include "render/ctl/jobinfo.h"

#include "tests/render/ctl/ctlfixture.h"

#include <gtest/gtest.h>

namespace {

using ctltest::Settings;

// No optional capability; tests that need one pass their own pair of words.
constexpr DWORD kCaps[2] = {0, 0};

struct Filled {
  jobInfo ji{};
  layoutInfo li{};
  // -2 marks a call that was not made, as distinct from the 0 and -1 the tests expect from the
  // calls themselves.
  int job = -2, layout = -2;
};

// The layout block is derived from the job block as well as the DEVMODE, so it is filled only once
// the job block has succeeded. After a refused job, layout stays at -2.
Filled fill(Settings& s, const DWORD caps[2] = kCaps, DWORD version = PDL_VERSION_MIN) {
  Filled f;
  f.job = jobInfo_jobInfo_initAtJobStart(&f.ji, version, s.dm(), s.pd(), caps);
  if (f.job == 0) f.layout = jobInfo_layoutInfo_initAtJobStart(&f.li, &f.ji, s.dm());
  return f;
}

TEST(JobInfo, PlainJob) {
  Settings s;
  Filled f = fill(s);
  ASSERT_EQ(f.job, 0);
  ASSERT_EQ(f.layout, 0);
  EXPECT_EQ(f.ji.pdlVersion, PDL_VERSION_MIN);
  EXPECT_EQ(f.ji.colorMode, 2u);
  EXPECT_EQ(f.ji.sides, 1);
  EXPECT_EQ(f.ji.nup, 1);
  EXPECT_EQ(f.ji.trackTray, 1u);
  EXPECT_EQ(f.ji.imageTurnJudge, 1u);
  EXPECT_EQ(f.ji.copies, 1);
  EXPECT_EQ(f.ji.storeAll, 0u);
  // The positions are signed, so the unset mark would read as -1 without the cast to WORD.
  for (SHORT p : f.ji.hfPositions) EXPECT_EQ(static_cast<WORD>(p), 0xFFFF);
  EXPECT_EQ(f.li.nup, 1);
  EXPECT_EQ(f.li.columns, 1);
  EXPECT_EQ(f.li.rows, 1);
  EXPECT_EQ(f.li.zoom, 100);
  EXPECT_EQ(f.li.xRes, 600);
  EXPECT_EQ(f.li.yRes, 600);
  EXPECT_EQ(f.li.posterColumns, 1);
}

TEST(JobInfo, RefusedValues) {
  struct Case {
    const char* what;
    WORD id;
    LONG value;
    // The stage matters: a setting the job block refuses stops the fill before the layout, while
    // the others pass the job block and fail only in the layout.
    bool jobRefused;  // else the layout block is refused
  };
  const Case cases[] = {
      {"duplex 0", 16, 0, true},         {"duplex 4", 16, 4, true},       {"3 pages per sheet", 295, 3, true},
      {"colour mode 4", 270, 4, true},   {"poster and booklet 3", 321, 3, true},
      {"cover sheet 3", 332, 3, true},   {"180-degree kind 4", 437, 4, false},
      {"page order 7", 264, 7, false},
      {"orientation 3", 294, 3, false},
  };
  for (const Case& c : cases) {
    Settings s;
    s.set(c.id, c.value);
    Filled f = fill(s);
    if (c.jobRefused) {
      EXPECT_EQ(f.job, -1) << c.what;
    } else {
      EXPECT_EQ(f.job, 0) << c.what;
      EXPECT_EQ(f.layout, -1) << c.what;
    }
  }
  Settings s;
  s.raw(308, 9);  // the fit mode's byte: 9 has no binding edge, so no setter takes it
  Filled f = fill(s);
  EXPECT_EQ(f.job, 0);
  EXPECT_EQ(f.layout, -1);
  // A page count the job block never passes on is refused here too.
  f.ji.nup = 3;
  EXPECT_EQ(jobInfo_layoutInfo_initAtJobStart(&f.li, &f.ji, s.dm()), -1);
  // Fresh settings, so that the version or the null block is the only reason left for a refusal.
  s = Settings();
  jobInfo ji{};
  for (DWORD v : {PDL_VERSION_MIN - 1, PDL_VERSION_MAX + 1})
    EXPECT_EQ(jobInfo_jobInfo_initAtJobStart(&ji, v, s.dm(), s.pd(), kCaps), -1);
  EXPECT_EQ(jobInfo_jobInfo_initAtJobStart(nullptr, PDL_VERSION_MIN, s.dm(), s.pd(), kCaps), -1);
}

TEST(JobInfo, ColourModeAndFewColours) {
  struct Case {
    LONG mode, vague;
    DWORD expected;
  };
  // Modes 0 to 2 pass through unchanged. Mode 3 is resolved by setting 1289: to automatic (0) when
  // it is on, to colour (2) when it is off.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 0, 2}, Case{3, 1, 0}, Case{3, 0, 2}}) {
    Settings s;
    s.set(270, c.mode);
    s.set(1289, c.vague);
    Filled f = fill(s);
    ASSERT_EQ(f.job, 0);
    EXPECT_EQ(f.ji.colorMode, c.expected) << c.mode << " " << c.vague;
    EXPECT_EQ(f.ji.vagueAuto, static_cast<DWORD>(c.vague));
  }
  Settings s;
  s.set(270, 0);
  s.set(1295, 1);
  s.set(5153, 1);
  s.set(5126, 0x0109);  // white counted, limit 9
  Filled f = fill(s);
  ASSERT_EQ(f.job, 0);
  EXPECT_EQ(f.ji.fewColor, 1u);
  EXPECT_EQ(f.ji.fewColorLimit, 9);
  EXPECT_EQ(f.ji.fewColorWhite, 1u);
  // The low byte is the limit and the high byte the white flag. A flag of 2 is refused, although
  // the limit of 9 is the one accepted above.
  s.set(5126, 0x0209);
  EXPECT_EQ(fill(s).job, -1);
  // A fixed colour job never counts colours, whatever 5126 holds.
  s.set(270, 2);
  // Setting 5126 still holds the 0x0209 that was just refused, so success here shows that it is
  // not checked for a fixed colour mode.
  f = fill(s);
  ASSERT_EQ(f.job, 0);
  EXPECT_EQ(f.ji.fewColor, 0u);
  EXPECT_EQ(f.ji.fewColorLimit, 0);
}

TEST(JobInfo, DuplexAndBinding) {
  struct Case {
    LONG duplex;
    WORD sides;
    DWORD binding;
  };
  // The binding numbers run opposite to the duplex values: duplex 2 gives binding 2, but duplex 3
  // gives binding 1. Simplex has no binding.
  for (const Case& c : {Case{1, 1, 0}, Case{2, 2, 2}, Case{3, 2, 1}}) {
    Settings s;
    s.set(16, c.duplex);
    Filled f = fill(s);
    ASSERT_EQ(f.layout, 0);
    EXPECT_EQ(f.ji.sides, c.sides);
    EXPECT_EQ(f.li.binding, c.binding);
  }
}

TEST(JobInfo, PagesPerSheetGrid) {
  struct Case {
    LONG n;
    WORD columns, rows;
    DWORD turns;
  };
  // Counts that form a square grid (1, 4, 16) need no turn. For 2, 8 and 32 there are twice as
  // many rows as columns, and the pages are turned to fit.
  for (const Case& c : {Case{1, 1, 1, 0}, Case{2, 1, 2, 1}, Case{4, 2, 2, 0}, Case{8, 2, 4, 1}, Case{16, 4, 4, 0},
                        Case{32, 4, 8, 1}}) {
    for (LONG orient : {1, 2}) {
      Settings s;
      s.set(295, c.n);
      s.set(294, orient);
      Filled f = fill(s);
      ASSERT_EQ(f.layout, 0) << c.n;
      EXPECT_EQ(f.li.nup, c.n);
      EXPECT_EQ(f.li.columns, c.columns);
      EXPECT_EQ(f.li.rows, c.rows);
      EXPECT_EQ(f.li.nupTurns, c.turns);
      EXPECT_EQ(f.li.nupOrient, orient == 2 ? 1u : 0u);
      // The page orientation and the grid's turn cancel each other: two landscape pages give 1 ^ 1
      // = 0, two portrait pages 0 ^ 1 = 1.
      EXPECT_EQ(f.li.nupDirection, (orient == 2 ? 1u : 0u) ^ c.turns);
      // Several pages on a sheet: no tray tracking, no paper following.
      EXPECT_EQ(f.ji.trackTray, c.n == 1 ? 1u : 0u);
    }
  }
  // Without a page orientation of its own the DEVMODE's applies.
  Settings s;
  // Orientation 0 in setting 294 means none of its own, so the landscape value 2 in setting 7
  // decides.
  s.set(294, 0);
  s.set(7, 2);
  Filled f = fill(s);
  ASSERT_EQ(f.layout, 0);
  EXPECT_EQ(f.li.nupOrient, 1u);
}

TEST(JobInfo, Zoom) {
  struct Case {
    LONG nup, percent;
    int result;
    WORD zoom;
    DWORD fixed;
  };
  // The limits are 25 and 400 percent inclusive, and 24 and 401 are refused by the layout step,
  // not the job step. With four pages on a sheet the 50 percent is ignored: the zoom stays at 100
  // and automatic scaling remains on.
  for (const Case& c : {Case{1, 24, -1, 0, 0}, Case{1, 401, -1, 0, 0}, Case{1, 25, 0, 25, 1}, Case{1, 400, 0, 400, 1},
                        Case{4, 50, 0, 100, 0}}) {
    Settings s;
    s.set(295, c.nup);
    s.set(1281, 1);
    s.set(1283, 1);
    s.set(263, c.percent);
    Filled f = fill(s);
    ASSERT_EQ(f.job, 0);
    EXPECT_EQ(f.layout, c.result) << c.percent;
    if (c.result) continue;
    EXPECT_EQ(f.li.zoom, c.zoom);
    EXPECT_EQ(f.li.fixedZoom, c.fixed);
    // A zoom leaves nothing to scale automatically.
    EXPECT_EQ(f.li.autoScale, c.fixed ? 0u : 1u);
  }
}

TEST(JobInfo, FitModeTable) {
  // Nine fit modes share four margin sides: 1 and 3 give side 1, 2 and 7 side 2, 5 and 6 side 3, 4
  // and 8 side 4. Mode 0 has no side.
  const DWORD expected[9] = {0, 1, 2, 1, 4, 3, 3, 2, 4};
  for (LONG v = 0; v <= 8; ++v) {
    Settings s;
    s.set(267, v);
    // The margin is set for mode 0 too, so the 0 expected there shows that a width without a side
    // is dropped.
    s.set(268, 50);
    Filled f = fill(s);
    ASSERT_EQ(f.layout, 0);
    EXPECT_EQ(f.li.marginSide, expected[v]) << v;
    EXPECT_EQ(f.li.frontMargin, expected[v] ? 50 : 0);
  }
}

TEST(JobInfo, PosterAndBooklet) {
  Settings s;
  s.set(321, 1);
  // Each byte holds one of the two grid counts. 2 by 3 is refused and 3 by 3 is accepted.
  s.set(296, 0x0203);
  EXPECT_EQ(fill(s).job, -1);
  s.set(296, 0x0303);
  // From here on, duplex, four pages a sheet, page order, margin side and print position are all
  // set, and the poster overrides each of them: the layout comes back with their neutral values.
  s.set(16, 2);
  s.set(295, 4);
  s.set(264, 3);
  s.set(267, 1);
  s.set(382, 2);
  Filled f = fill(s);
  ASSERT_EQ(f.layout, 0);
  EXPECT_EQ(f.ji.posterColumns, 3);
  EXPECT_EQ(f.ji.posterRows, 3);
  EXPECT_EQ(f.li.posterColumns, 3);
  EXPECT_EQ(f.li.binding, 0u);
  EXPECT_EQ(f.li.marginSide, 0u);
  EXPECT_EQ(f.li.nupOrder, 0u);
  EXPECT_EQ(f.li.nup, 1);
  EXPECT_EQ(f.li.printPosition, 0u);

  Settings b;
  b.set(321, 2);
  b.set(446, 3);
  EXPECT_EQ(fill(b).job, -1);
  // The refused value has to be replaced first, since a refused job block would leave nothing to
  // check below.
  b.set(446, 1);
  b.set(5158, 17);
  b.set(1328, 1);
  b.set(322, 1);
  const DWORD caps[2] = {1u << 26, 0};
  f = fill(b, caps);
  ASSERT_EQ(f.layout, 0);
  EXPECT_EQ(f.ji.booklet, 1u);
  EXPECT_EQ(f.ji.bookletValue, 17);
  EXPECT_EQ(f.ji.deferHeader, 1u);
  EXPECT_EQ(f.ji.outputFollowsPaper, 0u);
  EXPECT_EQ(f.li.bookletBinding, 2u);
  b.set(322, 2);
  // A result of -1 and not -2 shows that the job block still accepts this value and the layout
  // refuses it.
  EXPECT_EQ(fill(b, caps).layout, -1);
}

TEST(JobInfo, CollateAndReverse) {
  struct Case {
    LONG copies, collate, gate, p4123;
    DWORD caps0;
    DWORD collates;
  };
  // Collating needs more than one copy, the collate setting and capability bit 16 together; the
  // second to fourth cases each lack one of them. Setting 1341 alone changes nothing, but together
  // with 4123 it switches collating off.
  for (const Case& c : {Case{2, 1, 0, 0, 1u << 16, 1}, Case{1, 1, 0, 0, 1u << 16, 0}, Case{2, 1, 0, 0, 0, 0},
                        Case{2, 0, 0, 0, 1u << 16, 0}, Case{2, 1, 1, 0, 1u << 16, 1}, Case{2, 1, 1, 1, 1u << 16, 0}}) {
    Settings s;
    s.set(12, c.copies);
    s.set(18, c.collate);
    s.set(1341, c.gate);
    s.set(4123, c.p4123);
    const DWORD caps[2] = {c.caps0, 0};
    Filled f = fill(s, caps);
    ASSERT_EQ(f.job, 0);
    EXPECT_EQ(f.ji.collate, c.collates) << c.copies << c.collate << c.gate << c.p4123;
    // Collated copies repeat the whole set, so the store-all flag follows the collate flag.
    EXPECT_EQ(f.ji.storeAll, c.collates);
  }
  Settings s;
  s.set(1312, 1);
  Filled f = fill(s);
  EXPECT_EQ(f.ji.reverse, 1u);
  // The last page can only come first once the whole job has been stored. No capability bit is
  // needed for this.
  EXPECT_EQ(f.ji.storeAll, 1u);
}

TEST(JobInfo, CoverSheetsAndInserts) {
  Settings s;
  s.set(332, 2);
  s.set(333, 4);
  Filled f = fill(s);
  EXPECT_EQ(f.ji.coverSheet, 2u);
  EXPECT_EQ(f.ji.coverTray, 4);
  // With the sheet capability the cover-sheet settings of their own win.
  const DWORD caps[2] = {0, 1u << 6};
  // Settings 332 and 333 still hold 2 and 4, so the 1 and 3 expected below can only come from 404
  // and 407.
  s.set(404, 1);
  s.set(407, 3);
  s.set(1340, 1);
  s.set(406, 1);
  s.set(409, 5);
  s.set(1836, 3);
  f = fill(s, caps);
  ASSERT_EQ(f.job, 0);
  EXPECT_EQ(f.ji.coverSheet, 1u);
  EXPECT_EQ(f.ji.coverTray, 3);
  EXPECT_EQ(f.ji.insertSheets, 1u);
  EXPECT_EQ(f.ji.insertTray, 5);
  // The entry keeps its own place in the list, although the test sets none before it.
  EXPECT_EQ(f.ji.insertList[2], 3);
  // The same settings without the capability: the insert request is dropped, not refused.
  f = fill(s);
  EXPECT_EQ(f.ji.insertSheets, 0u);
}

TEST(JobInfo, StampsAndHeaders) {
  Settings s;
  s.setString(297, u"Draft");
  s.set(1288, 1);
  s.set(1297, 1);
  s.set(352, 4);
  Filled f = fill(s);
  EXPECT_EQ(f.ji.stampPhysical, 0u);  // one text alone is no stamp
  EXPECT_EQ(f.ji.headerFooter, 1u);
  EXPECT_EQ(f.ji.hfPositions[1], 4);
  EXPECT_EQ(static_cast<WORD>(f.ji.hfPositions[0]), 0xFFFF);
  // The second text completes the stamp. Setting 1288 then decides which flag is raised: 1 the
  // physical one, 0 the logical one.
  s.setString(299, u"x");
  f = fill(s);
  EXPECT_EQ(f.ji.stampPhysical, 1u);
  EXPECT_EQ(f.ji.stampLogical, 0u);
  s.set(1288, 0);
  f = fill(s);
  EXPECT_EQ(f.ji.stampLogical, 1u);
}

TEST(JobInfo, PdlVersionAndPageColour) {
  EXPECT_EQ(jobInfo_clampPDLVersion(0x01000000), PDL_VERSION_MIN);
  EXPECT_EQ(jobInfo_clampPDLVersion(0x02000100), 0x02000100u);
  EXPECT_EQ(jobInfo_clampPDLVersion(0x03000000), PDL_VERSION_MAX);
  // The argument counts as signed: -1 is below the minimum, whereas an unsigned reading would have
  // clamped it to the maximum.
  EXPECT_EQ(jobInfo_clampPDLVersion(-1), PDL_VERSION_MIN);
  Settings s;
  // Until setting 1332 is on, the requested version is ignored and the minimum is returned.
  EXPECT_EQ(jobInfo_getPDLVersion_forApplink(0x02000100, s.dm(), s.pd()), PDL_VERSION_MIN);
  s.set(1332, 1);
  EXPECT_EQ(jobInfo_getPDLVersion_forApplink(0x02000100, s.dm(), s.pd()), 0x02000100u);
  // A version that is too high falls back to the minimum here, unlike the clamp above, which goes
  // to the maximum.
  EXPECT_EQ(jobInfo_getPDLVersion_forApplink(0x02020000, s.dm(), s.pd()), PDL_VERSION_MIN);
  pageCtrl pc{};
  for (LONG m : {0, 1, 2, 3}) {
    EXPECT_EQ(jobInfo_pageColorMode_init(&pc, m), 0);
    EXPECT_EQ(pc.pageColorMode, static_cast<DWORD>(m));
  }
  EXPECT_EQ(jobInfo_pageColorMode_init(&pc, 4), -1);
  EXPECT_EQ(jobInfo_pageColorMode_init(&pc, -1), -1);
  // A refused mode leaves the block untouched, so the 3 from the last accepted call is still
  // there.
  EXPECT_EQ(pc.pageColorMode, 3u);
}

TEST(JobInfo, PointfixShiftsArithmetically) {
  // Coordinates have four fraction bits, so converting shifts right by 4 and rounds down: 15
  // becomes 0 and -1 stays -1, where dividing by 16 would give 0. 0x7FFFFFF0 checks that large
  // values keep their upper bits.
  const POINTL in[3] = {{16, 32}, {-16, -1}, {0x7FFFFFF0, 15}};
  POINTL out[3];
  ConvertPointfixParam(out, in, 3);
  EXPECT_EQ(out[0].x, 1);
  EXPECT_EQ(out[0].y, 2);
  EXPECT_EQ(out[1].x, -1);
  EXPECT_EQ(out[1].y, -1);
  EXPECT_EQ(out[2].x, 0x07FFFFFF);
  EXPECT_EQ(out[2].y, 0);
}

}  // namespace
