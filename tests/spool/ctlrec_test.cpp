// Control records one by one: what each keeps in the job context. A test
// stage sees the context right after each record's handler ran.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "spool/spoolint.h"
#include "tests/spool/streamkit.h"
#include "tests/support/hosttest.h"
#include "win/windows.h"

extern "C" {
BOOL WINAPI DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD count, PDWORD written);
void WINAPI DrvSplClose(HANDLE job);
BOOL WINAPI DrvSplStartPage(HANDLE job);
}

namespace {

using namespace streamkit;

// What a record left behind.
struct Seen {
  // First payload byte of the record's 0xFF attribute, or 0 when the group has none; Last looks
  // records up by it.
  BYTE code;
  Bytes devmode, printerData, pageCtrl, jcl;
  std::u16string docName;
  DWORD stamp;
  // The 32-bit value at offset 16 of jobInfo, which the colour mode record sets.
  DWORD vagueAuto;
};

// Global because snapshot and collect are plain functions with no argument for the fixture. SetUp
// empties both containers before each test.
std::vector<Seen> g_seen;
Bytes g_out;

// Runs as the job's only stage. It copies the fields instead of keeping the context pointer, since
// later records overwrite them and the tests read them after the job is closed. Groups of other
// operators pass through unrecorded.
int snapshot(StreamJobContext* ctx, XLOperatorGroup* g) {
  if (g->op != XL_OP_CONTROL) return XL_STAGE_KEEP;
  const XLTagNode* v = SearchAttributeData(g->head, 0xFF);
  Seen s{};
  s.code = v ? v->payload[0] : 0;
  s.devmode.assign(ctx->devmode, ctx->devmode + VRD_FULL_SIZE);
  s.printerData.assign(ctx->printerData, ctx->printerData + SJC_PRINTERDATA_SIZE);
  s.pageCtrl.assign(ctx->pageCtrl, ctx->pageCtrl + SJC_PAGECTRL_SIZE);
  // Without a header block the pointer is null and jcl stays empty.
  if (ctx->jclBlock) s.jcl.assign(ctx->jclBlock, ctx->jclBlock + ctx->jclBlockSize);
  s.docName = ctx->docName;
  s.stamp = ctx->stampFlag;
  s.vagueAuto = SjcGet32(ctx->jobInfo + 16);
  g_seen.push_back(s);
  return XL_STAGE_KEEP;
}

const XLStageOps kSnapshot = {snapshot};

// Stands in for the printer: it takes the whole buffer and reports every byte as written, so
// output is never cut short.
BOOL WINAPI collect(HANDLE, LPVOID b, DWORD n, LPDWORD w) {
  const BYTE* p = static_cast<const BYTE*>(b);
  g_out.insert(g_out.end(), p, p + n);
  *w = n;
  return TRUE;
}

class CtlRecTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_seen.clear();
    g_out.clear();
    drvio_setWritePrinter(collect);
  }
  void TearDown() override { drvio_setWritePrinter(nullptr); }
  // Runs the records after an enabled and opened output.
  void Run(Stream& s) {
    // Enable and open go in front of the tested records in the same write, so g_seen can hold more
    // than the test's own records. Tests therefore select by code or look at the newest entry.
    Stream head;
    head.record(XLIC_ENABLE);
    head.record(XLIC_OPEN, {'d', 0, 0, 0}, true);
    Bytes all = head.bytes();
    Bytes& tail = s.bytes();
    all.insert(all.end(), tail.begin(), tail.end());
    HANDLE job = SpoolStartJobWithoutModel(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(1)), 1);
    ASSERT_NE(job, nullptr);
    // Must be set before the write, because the record handlers and stages run while the parser
    // consumes the buffer.
    static_cast<StreamJobContext*>(job)->stages = &kSnapshot;
    DWORD written = 0;
    ASSERT_TRUE(DrvSplWritePrinter(job, all.data(), static_cast<DWORD>(all.size()), &written));
    // The last record's group can still be pending when the write returns, so results are read
    // only after the close.
    DrvSplClose(job);
  }
  // Searches from the newest snapshot back, so a code sent twice gives its later state. The
  // reference points into g_seen and lasts until that is cleared or grows. A missing code fails
  // the test and yields a zeroed entry with empty vectors.
  const Seen& Last(BYTE code) {
    for (auto it = g_seen.rbegin(); it != g_seen.rend(); ++it)
      if (it->code == code) return *it;
    static Seen none{};
    ADD_FAILURE() << "no record " << int(code);
    return none;
  }
};

TEST_F(CtlRecTest, BlocksTakeOnlyTheirExactSizes) {
  struct Case {
    BYTE code;
    size_t size;
    bool kept;
  } cases[] = {
      {XLIC_SETDEVMODE, 8192, true},  {XLIC_SETDEVMODE, 5368, true},  {XLIC_SETDEVMODE, 5367, false},
      {XLIC_SETPRINTERDATA, 4472, true}, {XLIC_SETPRINTERDATA, 4471, false},
      {XLIC_SETPRINTERDATA, 4473, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.code) << " " << c.size);
    // SetUp clears this once per test, not per case. Without it, a record that never ran would be
    // answered by the snapshot of the case before.
    g_seen.clear();
    Stream s;
    Bytes payload(c.size);
    // Neighbouring bytes differ and the first is 1, so a shifted copy or an untouched field cannot
    // pass for the payload.
    for (size_t i = 0; i < c.size; ++i) payload[i] = static_cast<BYTE>(i * 7 + 1);
    s.record(c.code, payload, true);
    Run(s);
    const Seen& seen = Last(c.code);
    const Bytes& field = c.code == XLIC_SETDEVMODE ? seen.devmode : seen.printerData;
    // Only as many bytes as the field holds are compared, so an 8192-byte devmode is checked by
    // its leading part. A refused size must leave the zeros of a new job.
    Bytes expect = c.kept ? Bytes(payload.begin(), payload.begin() + static_cast<long>(field.size()))
                          : Bytes(field.size(), 0);
    EXPECT_EQ(field, expect);
  }
}

TEST_F(CtlRecTest, PageControlKeepsTheLocalStates) {
  Stream s;
  Bytes pc(XLIC_SIZE_SETPAGECTRL, 0xAB);
  s.record(XLIC_SETPAGECTRL, pc, true);
  Run(s);
  const Seen& seen = Last(XLIC_SETPAGECTRL);
  DWORD state = SjcGet32(seen.pageCtrl.data());
  EXPECT_EQ(state, 0xFu);  // as the open left it
  // Bytes 12 to 87 (88 - 12 = 76) also stay local, although the record carries 0xAB there. The
  // checks below sample bytes on both sides of that gap.
  EXPECT_EQ(Bytes(seen.pageCtrl.begin() + 12, seen.pageCtrl.begin() + 88), Bytes(76, 0));
  EXPECT_EQ(seen.pageCtrl[4], 0xAB);
  EXPECT_EQ(seen.pageCtrl[88], 0xAB);
  EXPECT_EQ(seen.pageCtrl[139], 0xAB);
}

TEST_F(CtlRecTest, DocumentNameKeepsItsTerminator) {
  Stream s;
  // 520 bytes are 260 UTF-16 units, all 'a' with no terminator. One unit is given up for the
  // terminator, which leaves 259.
  Bytes name(520, 0);
  for (size_t i = 0; i < 520; i += 2) name[i] = 'a';
  s.record(XLIC_SETDOCNAME, name, true);
  s.record(XLIC_SETDOCNAME, Bytes(522, 'b'), true);  // too long: ignored
  Run(s);
  // The newest snapshot follows the overlong record, so this also shows that refusing it keeps the
  // earlier name.
  EXPECT_EQ(g_seen.back().docName, std::u16string(259, u'a'));
}

TEST_F(CtlRecTest, ColourModeStampAndIgnoredRecords) {
  Stream s;
  XlIcColorMode cm{1, 2, 0};
  s.recordOf(XLIC_SETCOLORMODE, cm);
  s.record(XLIC_BEGINSTAMP);
  s.record(XLIC_OPENPRINTER);
  s.record(XLIC_CLOSEPRINTER, {1}, true);
  s.record(XLIC_SETCOLORMODE, {9, 9, 9}, true);  // wrong size: ignored
  s.record(XLIC_ENDSTAMP);
  Run(s);
  // Last finds the later, wrongly sized record, so these two values prove both that the first one
  // was stored and that the second changed nothing.
  EXPECT_EQ(Last(XLIC_SETCOLORMODE).vagueAuto, 1u);
  EXPECT_EQ(SjcGet32(Last(XLIC_SETCOLORMODE).pageCtrl.data() + 8), 2u);
  EXPECT_EQ(Last(XLIC_BEGINSTAMP).stamp, 1u);
  EXPECT_EQ(Last(XLIC_CLOSEPRINTER).stamp, 1u);
  EXPECT_EQ(Last(XLIC_ENDSTAMP).stamp, 0u);
}

TEST_F(CtlRecTest, HeaderBlockIsCheckedAndReplaced) {
  // Builds a 16-byte header, then count items, each a 4-byte text length followed by the fill,
  // then room for the offsets. itemSize must be at least 4, or n wraps around.
  auto block = [](DWORD count, DWORD itemSize, char fill) {
    Bytes b(jclHeaderBlock_size(count, itemSize), 0);
    // The last two fields are arbitrary; the handler must replace them with the real positions.
    JCLHeaderBlock h{count, itemSize, 0xDEAD, 0xBEEF};
    memcpy(b.data(), &h, sizeof h);
    for (DWORD i = 0; i < count; ++i) {
      DWORD n = itemSize - 4;
      memcpy(b.data() + 16 + i * itemSize, &n, 4);
      memset(b.data() + 20 + i * itemSize, fill, n);
    }
    return b;
  };
  Stream s;
  s.record(XLIC_SETJCLHEADERS, block(1, 12, 'x'), true);
  Bytes shortBlock = block(2, 12, 'y');
  shortBlock.pop_back();
  s.record(XLIC_SETJCLHEADERS, shortBlock, true);  // does not cover its offsets
  s.record(XLIC_SETJCLHEADERS, block(2, 8, 'z'), true);
  Run(s);
  std::vector<Bytes> seen;
  for (const Seen& x : g_seen)
    if (x.code == XLIC_SETJCLHEADERS) seen.push_back(x.jcl);
  ASSERT_EQ(seen.size(), 3u);
  ASSERT_EQ(seen[0].size(), jclHeaderBlock_size(1, 12));
  // The refused block leaves the one before it in place.
  EXPECT_EQ(seen[1], seen[0]);
  ASSERT_EQ(seen[2].size(), jclHeaderBlock_size(2, 8));
  JCLHeaderBlock h;
  memcpy(&h, seen[2].data(), sizeof h);
  EXPECT_EQ(h.items, 16u);
  // Items start right after the 16-byte header, and two items of 8 bytes put the offsets at 16 +
  // 16 = 32.
  EXPECT_EQ(h.offsets, 32u);
  EXPECT_EQ(seen[2][20], 'z');
}

TEST_F(CtlRecTest, TimingCommentsWriteNamesAsText) {
  Stream s;
  Bytes name;
  // The percent signs would be taken as conversions if the name were ever used as a format string;
  // it must come out unchanged.
  for (char c : std::string("100%s%n")) {
    name.push_back(static_cast<BYTE>(c));
    name.push_back(0);
  }
  name.push_back(0);
  name.push_back(0);
  s.record(XLIC_SETDOCNAME, name, true);
  s.record(XLIC_TIMEOUT, {XLIC_TIME_JOBSTART}, true);
  s.record(XLIC_TIMEOUT, {XLIC_TIME_PAGESTART}, true);
  s.record(XLIC_TIMEOUT, {XLIC_TIME_VERSION}, true);
  s.record(XLIC_TIMEOUT, {77}, true);
  s.record(XLIC_CLOSE);
  Run(s);
  EXPECT_TRUE(contains(g_out, "][100%s%n]["));
  EXPECT_TRUE(contains(g_out, "ms]StartPage\""));
  EXPECT_TRUE(contains(g_out, "][NO Versions]"));
  EXPECT_TRUE(contains(g_out, "\"[0ms]\"") || contains(g_out, "ms]\""));
}

TEST_F(CtlRecTest, StartPageWithAWrongSizeWritesNothing) {
  Stream s;
  s.record(XLIC_STARTPAGE, {1, 2, 3}, true);
  s.record(XLIC_CLOSE);
  Run(s);
  EXPECT_EQ(find(g_out, Bytes{xl::kBeginPage}), std::string::npos);
}

TEST_F(CtlRecTest, OnlyTheFirstStartPageTakesTheJobStartDevmode) {
  // Works without Run, which closes the job before a page could be started and the context read.
  HANDLE job = SpoolStartJobWithoutModel(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(1)), 1);
  ASSERT_NE(job, nullptr);
  auto* ctx = static_cast<StreamJobContext*>(job);
  auto send = [job](BYTE fill) {
    Stream s;
    s.record(XLIC_SETDEVMODE, Bytes(XLIC_SIZE_SETDEVMODE, fill), true);
    Bytes b = s.bytes();
    DWORD written = 0;
    ASSERT_TRUE(DrvSplWritePrinter(job, b.data(), static_cast<DWORD>(b.size()), &written));
    // The record's group has run once the parser takes the next buffer.
    BYTE next = xl::kComment;
    ASSERT_TRUE(DrvSplWritePrinter(job, &next, 1, &written));
  };
  send(0x11);
  EXPECT_TRUE(DrvSplStartPage(job));
  send(0x22);
  EXPECT_TRUE(DrvSplStartPage(job));
  EXPECT_EQ(ctx->devmode[0], 0x22);
  EXPECT_EQ(ctx->jobStartDevmode[0], 0x11);
  EXPECT_EQ(ctx->jobStartDevmode[VRD_FULL_SIZE - 1], 0x11);
  DrvSplClose(job);
}

}  // namespace
