// The private escapes: every code with good and bad payload sizes, and the
// state they keep.
#include <gtest/gtest.h>

#include <string.h>

#include "render/devdesc.h"
#include "tests/render/kmfixture.h"

namespace kmtest {
namespace {

// Sends the driver's private escapes good and bad payloads and checks the return code, the answer
// written and the state left in the device. Esc carries the calls to the fixture's device, with
// Gate and Query building two common small requests. Direct images, layout and page colour answer
// 0 until Gate(1, 0) has opened them, so their tests open the gate and set a PDL version first.
// Tests of what reaches the printer call psflush before reading the job's bytes, because output is
// buffered. Success is mostly 1 and failure 0 or -1, while the gated escapes use further negative
// codes to tell the causes apart.
constexpr LONG kFail = -1;

class EscapeTest : public KmTest {
 protected:
  // The result is cast to LONG so that failure codes such as -4 compare as negative numbers.
  // Lengths come after their pointers here but before them in Escape.
  LONG Esc(ULONG code, const void *in, ULONG cjIn, void *out = nullptr, ULONG cjOut = 0) {
    return static_cast<LONG>(Escape(p_, code, cjIn, in, cjOut, out));
  }
  // The request is 8 bytes: its own size as a DWORD, then the subcode and the function as WORDs.
  // Gate(3, 0x1101) therefore sends 08 00 00 00 03 00 01 11.
  LONG Gate(WORD sub, WORD func, void *out = nullptr, ULONG cjOut = 0) {
    BYTE g[8];
    DWORD size = 8;
    memcpy(g, &size, 4);
    memcpy(g + 4, &sub, 2);
    memcpy(g + 6, &func, 2);
    return Esc(PESC_GATE, g, 8, out, cjOut);
  }
  // The payload is the code being asked about, not the code being sent. An answer of 0 means not
  // supported.
  LONG Query(ULONG code) {
    DWORD c = code;
    return Esc(ESC_QUERYESCSUPPORT, &c, 4);
  }
  // DrvStartDoc has to come first, as jobCtrl_informStartDDI opens the job it started. A failed
  // ASSERT leaves just this helper, and the calling test runs on.
  void StartJob() {
    ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
    ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);  // opened, a page open
  }
};

// Fixed-size escapes: one byte short, exact, one byte long.
struct SizeCase {
  ULONG code;
  bool input;  // the size is that of the input, else of the output
  ULONG size;
};

// Each size is tried one byte off in both directions before the exact one, so a check that merely
// asks for enough room fails as well. For the 768-byte header and footer block that means 767, 769
// and then 768.
TEST_F(EscapeTest, FixedSizePayloadsAreCheckedBothWays) {
  const SizeCase cases[] = {
      {CTLFC_GETDEVMODE, false, VRD_FULL_SIZE},     {CTLFC_SETDEVMODE, true, VRD_FULL_SIZE},
      {CTLFC_SETPRINTERDATA, true, DDM_PRINTERDATA_SIZE}, {CTLFC_GETHEADERFOOTER, false, HEADERFOOTER_SIZE},
      {CTLFC_SETHEADERFOOTER, true, HEADERFOOTER_SIZE}, {CTLFC_SETAPPMARGIN, true, APPMARGIN_SIZE},
      {CTLFC_GETPESCSTATUS, false, PESCSTATUS_SIZE},  {CTLFC_SETPESCSTATUS, true, PESCSTATUS_SIZE},
      {CTLFC_QUERYEMFSPOOL, false, 4},             {CTLFC_DISABLEFORMFILE, true, 4},
      {CTLFC_SETCSDX, true, CSDX_SIZE},            {CTLFC_SETSWBSTATUS, true, 8},
      {CTLFC_GETPAGEINFO, false, STAMPPAGEINFO_SIZE},
  };
  // Both buffers are shared by all the cases and must hold the largest size plus one byte.
  std::vector<BYTE> in(8192, 0), out(8192, 0);
  // A DEVMODE and printer data that are the device's own.
  memcpy(in.data(), p_->devmode, VRD_FULL_SIZE);
  // The order of the table matters: the header and footer block is read before the case that sets
  // it, and that is why the exact read still finds nothing and gives -1.
  for (const SizeCase &c : cases) {
    for (long delta : {-1L, 1L}) {
      ULONG n = static_cast<ULONG>(static_cast<long>(c.size) + delta);
      SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " size " << n);
      // The shared input still holds another case's bytes, so it is refilled to leave the size as
      // the sole reason for a refusal.
      if (c.code == CTLFC_SETPRINTERDATA) memcpy(in.data(), p_->printerData, DDM_PRINTERDATA_SIZE);
      LONG r = c.input ? Esc(c.code, in.data(), n) : Esc(c.code, nullptr, 0, out.data(), n);
      EXPECT_EQ(r, kFail);
    }
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " exact");
    if (c.code == CTLFC_SETPRINTERDATA) memcpy(in.data(), p_->printerData, DDM_PRINTERDATA_SIZE);
    // The exact call really stores its input, so it is given the device's own DEVMODE and changes
    // nothing for the cases after it.
    if (c.code == CTLFC_SETDEVMODE) memcpy(in.data(), p_->devmode, VRD_FULL_SIZE);
    LONG r = c.input ? Esc(c.code, in.data(), c.size) : Esc(c.code, nullptr, 0, out.data(), c.size);
    if (c.code == CTLFC_GETHEADERFOOTER || c.code == CTLFC_QUERYEMFSPOOL) {
      EXPECT_EQ(r, kFail);  // nothing set yet / no job: answered, but -1
    } else {
      EXPECT_EQ(r, 1);
    }
  }
}

TEST_F(EscapeTest, SetDevModeOfAWrongSizeLeavesTheDevmode) {
  // The filler is no meaningful DEVMODE. It is accepted at the right size, so this escape judges
  // the length and not the contents.
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0x5A), before(p_->devmode, p_->devmode + VRD_FULL_SIZE);
  EXPECT_EQ(Esc(CTLFC_SETDEVMODE, dm.data(), VRD_FULL_SIZE - 1), kFail);
  EXPECT_EQ(std::vector<BYTE>(p_->devmode, p_->devmode + VRD_FULL_SIZE), before);
  EXPECT_EQ(Esc(CTLFC_SETDEVMODE, dm.data(), VRD_FULL_SIZE), 1);
  EXPECT_EQ(p_->devmode[100], 0x5A);
}

// The answer is more than yes or no: the copy count escape reports its limit of 999 and the
// technology escape reports the code of PESC_GATE. Subcode 1 opens the gate and 2 closes it, and
// the direct image escape changes between 0 and 1 with it.
TEST_F(EscapeTest, SupportQueryFollowsTheGate) {
  EXPECT_EQ(Query(ESC_SETCOPYCOUNT), 999);
  EXPECT_EQ(Query(ESC_GETTECHNOLOGY), static_cast<LONG>(PESC_GATE));
  EXPECT_EQ(Query(CTLFC_SETJCLHEADER), 1);
  EXPECT_EQ(Query(CTLFC_SETLETTERFLAG), 1);
  EXPECT_EQ(Query(0x5011), 0);
  EXPECT_EQ(Query(PESC_DIRECTBLT), 0);
  EXPECT_EQ(Gate(1, 0), 1);
  EXPECT_EQ(Query(PESC_DIRECTBLT), 1);
  EXPECT_EQ(Query(PESC_LAYOUT), 1);
  EXPECT_EQ(Gate(2, 0), 1);
  EXPECT_EQ(Query(PESC_DIRECTBLT), 0);
  // Without a code to ask about the query fails with -1, which differs from the 0 of an unknown
  // code.
  EXPECT_EQ(Esc(ESC_QUERYESCSUPPORT, nullptr, 0), kFail);
  // Support is answered for a device that is not valid; other escapes are not.
  p_->signatureEnd = 0;
  SetLastError(0);
  EXPECT_EQ(Query(ESC_SETCOPYCOUNT), 999);
  // The same escape gives 1 on a valid device, so the 0 and the error code come from the broken
  // signature.
  EXPECT_EQ(Esc(CTLFC_STARTDOCFLAG, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  p_->signatureEnd = PDEV_SIGNATURE;
}

// Requests are brought into the range 1 to 999 and not refused: 0 becomes 1 and 5000 becomes 999.
// 0xFFFFFFFF also gives 999, so it is not taken as -1. The adjusted number goes both to the caller
// and into the device.
TEST_F(EscapeTest, CopyCountIsLimitedByTheModel) {
  struct {
    DWORD in, copies;
  } cases[] = {{0, 1}, {5, 5}, {999, 999}, {5000, 999}, {0xFFFFFFFF, 999}};
  for (auto c : cases) {
    DWORD out = 0;
    EXPECT_EQ(Esc(ESC_SETCOPYCOUNT, &c.in, 4, &out, 4), 1);
    EXPECT_EQ(out, c.copies) << c.in;
    EXPECT_EQ(p_->copies, c.copies);
  }
  EXPECT_EQ(Esc(ESC_SETCOPYCOUNT, "\1", 1), kFail);
}

// "PCL6" and its terminator take 5 bytes, so an output of 4 is refused and 5 is enough. The input
// must be present too, even when the output has room.
TEST_F(EscapeTest, TechnologyNeedsRoomForItsText) {
  char out[8] = {};
  DWORD in = 0;
  SetLastError(0);
  EXPECT_EQ(Esc(ESC_GETTECHNOLOGY, &in, 4, out, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Esc(ESC_GETTECHNOLOGY, nullptr, 0, out, 8), 0);
  EXPECT_EQ(Esc(ESC_GETTECHNOLOGY, &in, 4, out, 5), 1);
  EXPECT_STREQ(out, "PCL6");
}

TEST_F(EscapeTest, GateSubcodesAndTheFunctionTable) {
  // The first DWORD claims 7 bytes where a request has 8, so -4 is returned although 8 bytes were
  // passed.
  BYTE bad[8] = {7, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(Esc(PESC_GATE, bad, 8), -4);
  EXPECT_EQ(Esc(PESC_GATE, bad, 4), -4);
  // An unknown subcode gives -2, while an unknown function under the known subcode 3 gives -3.
  EXPECT_EQ(Gate(9, 0), -2);
  DWORD sig = 0;
  EXPECT_EQ(Gate(0x6585, 0, &sig, 4), 1);
  EXPECT_EQ(sig, 0x4B565045u);
  BYTE info[18] = {};
  EXPECT_EQ(Gate(3, 0x1101, info, 17), -4);
  EXPECT_EQ(Gate(3, 0x1101, info, 18), 1);
  WORD esc;
  DWORD v1, v2;
  // The fields sit at offsets 4, 6 and 10, so the two DWORDs are not aligned and are copied out
  // instead of being read through a pointer.
  memcpy(&esc, info + 4, 2);
  memcpy(&v1, info + 6, 4);
  memcpy(&v2, info + 10, 4);
  EXPECT_EQ(esc, 0x1071);
  EXPECT_EQ(v1, 15u);
  EXPECT_EQ(v2, 0xFF00u);
  EXPECT_EQ(Gate(3, 0x1999, info, 18), -3);
  // Page colour modes are offered only by a model that has them.
  p_->pesc.pdlVersion = 0x02010000;
  p_->pesc.pageColorSupported = 0;
  EXPECT_EQ(Gate(3, 0x1103, info, 18), -3);
  p_->pesc.pageColorSupported = 1;
  EXPECT_EQ(Gate(3, 0x1103, info, 18), 1);
  // Layout functions without setting 4103 lose bits 0xC.
  p_->pesc.layoutFunctions = 0;
  EXPECT_EQ(Gate(3, 0x1104, info, 18), 1);
  memcpy(&v1, info + 6, 4);
  EXPECT_EQ(v1, 0x313u);
  // Outside the PDL range nothing applies.
  p_->pesc.pdlVersion = 0x03000000;
  // Function 0x1101 was answered with 1 further up. Now the PDL version alone turns that into -3.
  EXPECT_EQ(Gate(3, 0x1101, info, 18), -3);
}

// The same WORD 0 has two outcomes. Without a job it sets the lock, and between StartDoc and the
// header it leaves the batch open. WORD 1 clears the lock and marks the batch.
TEST_F(EscapeTest, LockIgnoresTheBatchOnlyWhenTheJobIsNotOpenToIt) {
  WORD zero = 0, one = 1;
  // No job: the batch is locked out.
  EXPECT_EQ(Esc(CTLFC_SETSTATUS, &zero, 2), 1);
  EXPECT_TRUE(p_->ji.escapeStatus & ESCST_LOCKED);
  // A locked batch still answers 1, so the name has to be read back to see that it was dropped.
  // The length is in bytes with the terminator: 7 characters make 14.
  EXPECT_EQ(Esc(CTLFC_SETDOCNAME, u"locked", 14), 1);
  EXPECT_NE(std::u16string(p_->ji.docName), u"locked");
  EXPECT_EQ(Esc(CTLFC_SETSTATUS, &one, 2), 1);
  EXPECT_EQ(p_->ji.escapeStatus & (ESCST_LOCKED | ESCST_BATCH), ESCST_BATCH);
  // Started, header not yet out: the batch applies.
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  EXPECT_EQ(Esc(CTLFC_SETSTATUS, &zero, 2), 1);
  EXPECT_FALSE(p_->ji.escapeStatus & ESCST_LOCKED);
  EXPECT_EQ(Esc(CTLFC_SETDOCNAME, u"applied", 16), 1);
  EXPECT_EQ(std::u16string(p_->ji.docName), u"applied");
  // Two bytes hold nothing but the terminator, and an empty name is refused.
  EXPECT_EQ(Esc(CTLFC_SETDOCNAME, u"", 2), kFail);
  EXPECT_EQ(Esc(CTLFC_SETSTATUS, nullptr, 0), kFail);
}

TEST_F(EscapeTest, JclHeaderBlockMustHoldWhatItClaims) {
  // count 1, item size 8: 16 + 1 * (8 + 4) = 28 bytes.
  BYTE block[28] = {1, 0, 0, 0, 8, 0, 0, 0};
  block[16] = 2;  // text length
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  EXPECT_EQ(Esc(CTLFC_SETJCLHEADER, block, 15), kFail);
  EXPECT_EQ(Esc(CTLFC_SETJCLHEADER, block, 27), kFail);  // claims more than given
  // A count of 255 would need 16 + 255 * 12 = 3076 bytes, while 28 are given.
  block[0] = 0xFF;                                         // a count far beyond the bytes
  EXPECT_EQ(Esc(CTLFC_SETJCLHEADER, block, 28), kFail);
  block[0] = 1;
  // Flushed first so that the bytes of StartDoc are counted in the size before and not in the
  // difference.
  ASSERT_TRUE(psflush(p_));
  size_t before = TheJob().Bytes().size();
  EXPECT_EQ(Esc(CTLFC_SETJCLHEADER, block, 28), 1);
  ASSERT_TRUE(psflush(p_));
  std::vector<BYTE> b = TheJob().Bytes();
  // The whole 28-byte block is sent on, 35 bytes in total with what is put in front of it. The
  // record's code is the second of them.
  ASSERT_EQ(b.size() - before, 5u + 2u + 28u);
  EXPECT_EQ(b[before + 1], 156);
}

// At the end of a page the current page is added to those done: 3 + 1 = 4 fills a side of four, 2
// + 1 = 3 does not. At the end of the document the remainder counts: 5 pages leave 1 over, 4 leave
// none. The header flag follows the physical side.
TEST_F(EscapeTest, PageInfoCountsSheetSidesOfAFourUpJob) {
  StartJob();
  p_->ji.nup = 4;
  p_->ji.stampPhysical = 1;
  p_->ji.stampLogical = 1;
  p_->ji.headerFooter = 1;
  DWORD endOfPage = 0, endOfDoc = 1;
  // Three DWORD flags take 12 bytes and two rectangles of four floats take 32, together 44.
  BYTE out[44];
  struct {
    WORD logicalDone;
    DWORD input;
    DWORD physical, logical, header;
  } cases[] = {
      {3, endOfPage, 1, 1, 1},  // page 4 of 4 ends the side
      {2, endOfPage, 0, 1, 0},  // page 3: the side goes on
      {5, endOfDoc, 1, 0, 1},   // 5 pages: a partly filled side at the end
      {4, endOfDoc, 0, 0, 0},   // 4 pages: nothing left over
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.logicalDone);
    p_->pc.logicalPages = c.logicalDone;
    ASSERT_EQ(Esc(CTLFC_GETPAGEINFO, &c.input, 4, out, 44), 1);
    DWORD f[3];
    memcpy(f, out, 12);
    EXPECT_EQ(f[0], c.physical);
    EXPECT_EQ(f[1], c.logical);
    EXPECT_EQ(f[2], c.header);
  }
  // The flag is one DWORD: a longer input counts as the end of a page.
  p_->pc.logicalPages = 3;
  // Read as a flag, the leading 1 would mean the end of the document, and 3 pages would then
  // report no logical page. With 8 bytes it counts as a page end, so 3 + 1 fills the side and both
  // flags are set.
  const DWORD longer[2] = {1, 1};
  ASSERT_EQ(Esc(CTLFC_GETPAGEINFO, longer, 8, out, 44), 1);
  DWORD f[3];
  memcpy(f, out, 12);
  EXPECT_EQ(f[1], 1u) << "a logical page ended";
  EXPECT_EQ(f[0], 1u);
  p_->ji.nup = 0;
  // With 0 pages to a side no side can be worked out, so the query fails.
  EXPECT_EQ(Esc(CTLFC_GETPAGEINFO, &endOfPage, 4, out, 44), kFail);
}

TEST_F(EscapeTest, PageInfoRectanglesAreInDevicePixels) {
  DEVMODEW *dm = reinterpret_cast<DEVMODEW *>(p_->devmode);
  dm->dmFields = DM_PAPERSIZE;
  dm->dmPaperSize = 1;  // the model's A4, margins 4.2 mm
  dm->dmPrintQuality = 600;
  // The form metrics are worked out from the paper and resolution just set, so this has to follow
  // those lines.
  ASSERT_TRUE(SetFormMetrics(p_));
  StartJob();
  p_->ji.nup = 1;
  p_->ji.stampLogical = 1;
  // The layout's input paper: margins 1 mm beyond the centred ones.
  p_->li.input.left = p_->li.input.top = 40;
  // In tenths of a millimetre: 50 asked for less the 40 the paper has leaves 10, the 1 mm by which
  // the first rectangle is moved in on each side.
  p_->li.input.marginLeft = p_->li.input.marginTop = p_->li.input.marginRight = p_->li.input.marginBottom = 50;
  DWORD endOfPage = 0;
  BYTE out[44];
  ASSERT_EQ(Esc(CTLFC_GETPAGEINFO, &endOfPage, 4, out, 44), 1);
  float r[8];
  memcpy(r, out + 12, sizeof r);
  const KmForm &c = p_->curForm, &o = p_->outForm;
  LONG in = psr_FromTenthMM(10);
  // The first four floats are the logical page, drawn in by that 1 mm. The last four are the
  // output form without it.
  EXPECT_EQ(r[0], static_cast<float>(psr_ToPixels(c.left + in, 600)));
  EXPECT_EQ(r[1], static_cast<float>(psr_ToPixels(c.top + in, 600)));
  EXPECT_EQ(r[2], static_cast<float>(psr_ToPixels(c.right - in, 600)));
  EXPECT_EQ(r[3], static_cast<float>(psr_ToPixels(c.bottom - in, 600)));
  EXPECT_EQ(r[4], static_cast<float>(psr_ToPixels(o.left, 600)));
  EXPECT_EQ(r[7], static_cast<float>(psr_ToPixels(o.bottom, 600)));
  // A cross-check that does not use the driver's own conversions: 4.2 mm is 99.2 pixels at 600 dpi
  // and 1 mm is 23.6, so about 122.8, with 2 pixels allowed for rounding.
  EXPECT_NEAR(r[0], 4.2 / 25.4 * 600 + 1 / 2.54 * 60, 2.0);
  // The output form's corners turn with the output sheet, not with the
  // N-up direction.
  struct Case {
    // The two inputs are set against each other, so code that followed the N-up direction would
    // get both cases wrong. When turned, the left and top edges change places.
    DWORD landscape, nupDirection;
    bool turned;
  } cases[] = {{0, 1, false}, {1, 0, true}};
  for (const Case &k : cases) {
    p_->li.landscapeInput = k.landscape;
    p_->li.nupDirection = k.nupDirection;
    ASSERT_EQ(Esc(CTLFC_GETPAGEINFO, &endOfPage, 4, out, 44), 1);
    memcpy(r, out + 12, sizeof r);
    EXPECT_EQ(r[4], static_cast<float>(psr_ToPixels(k.turned ? o.top : o.left, 600))) << k.landscape;
    EXPECT_EQ(r[5], static_cast<float>(psr_ToPixels(k.turned ? o.left : o.top, 600))) << k.landscape;
  }
}

TEST_F(EscapeTest, HeaderFooterTextsAreKeptForTheJob) {
  BYTE hf[768] = {};
  DWORD one = 1;
  memcpy(hf, &one, 4);
  // The byte counts leave out the terminators, which the zeroed block supplies.
  memcpy(hf + 16, u"user", 8);
  memcpy(hf + 208, u"document", 16);
  memcpy(hf + 732, u"2026-12-27", 20);
  BYTE out[768];
  EXPECT_EQ(Esc(CTLFC_GETHEADERFOOTER, nullptr, 0, out, 768), kFail);
  EXPECT_EQ(Esc(CTLFC_SETHEADERFOOTER, hf, 768), 1);
  p_->ji.headerFooter = 1;
  SHORT pos[6] = {1, -1, 2, 3, 4, -1};
  memcpy(p_->ji.hfPositions, pos, sizeof pos);
  // The page number is filled in when the block is read: 6 sides done make the current one 7,
  // found in the WORD at offset 730.
  p_->pc.physicalPages = 6;
  ASSERT_EQ(Esc(CTLFC_GETHEADERFOOTER, nullptr, 0, out, 768), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out + 16)), u"user");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out + 732)), u"2026-12-27");
  WORD page;
  memcpy(&page, out + 730, 2);
  EXPECT_EQ(page, 7);
  // A later block with an empty date keeps the date already given.
  BYTE again[768] = {};
  memcpy(again + 16, u"other", 10);
  EXPECT_EQ(Esc(CTLFC_SETHEADERFOOTER, again, 768), 1);
  // The name is replaced while the date stays, so a later block is merged into the stored one and
  // does not simply overwrite it.
  ASSERT_EQ(Esc(CTLFC_GETHEADERFOOTER, nullptr, 0, out, 768), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out + 16)), u"other");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out + 732)), u"2026-12-27");
  jobCtrl_FreeJobMemory(p_);  // the end of the job drops them
  EXPECT_EQ(Esc(CTLFC_GETHEADERFOOTER, nullptr, 0, out, 768), kFail);
}

// A layout value is held in the device first and reaches the DEVMODE later, when
// pesc_ApplyForcedLayout runs. The test follows value 4 through both steps and back.
TEST_F(EscapeTest, LayoutForcingAndItsQueries) {
  EXPECT_EQ(Esc(PESC_LAYOUT, nullptr, 0), 0);  // support query: gate closed
  Gate(1, 0);
  p_->pesc.pdlVersion = 0x02000000;
  // The same 8-byte shape as a gate request, but sent to PESC_LAYOUT with the value in the second
  // WORD.
  auto layout = [&](WORD sub, WORD value, void *out = nullptr, ULONG cjOut = 0) {
    BYTE g[8];
    DWORD size = 8;
    memcpy(g, &size, 4);
    memcpy(g + 4, &sub, 2);
    memcpy(g + 6, &value, 2);
    return Esc(PESC_LAYOUT, g, 8, out, cjOut);
  };
  WORD answer = 0;
  Set(p_, 16, 2);
  EXPECT_EQ(layout(0x1301, 0, &answer, 2), 1);
  EXPECT_EQ(answer, 0x1312);
  // The query that has just answered gives -4 when there is no room for its answer.
  EXPECT_EQ(layout(0x1301, 0), -4);
  // Value 3 is refused with -5 and nothing is forced. Value 4 is taken.
  EXPECT_EQ(layout(0x1304, 3), -5);
  EXPECT_EQ(layout(0x1304, 4), 1);
  EXPECT_EQ(p_->pesc.forced[0], 4);
  EXPECT_EQ(p_->pesc.forced[1], 3);
  EXPECT_EQ(layout(0x1399, 0), -3);
  // Forcing writes into the DEVMODE at the job's preparation and is put back.
  LONG nup = Get(p_, 295);
  ASSERT_EQ(pesc_ApplyForcedLayout(p_), 0);
  EXPECT_EQ(Get(p_, 295), 4);
  // The setting must read as it did before forcing, or the job's layout would stay in the device's
  // DEVMODE.
  pesc_RestoreForcedLayout(p_);
  EXPECT_EQ(Get(p_, 295), nup);
}

// The order of the calls is the point. A value is refused with -6 until control is on, and control
// can no longer be turned off once the document has started. An unknown code gives -3 even while
// control is off.
TEST_F(EscapeTest, PageColourModeFollowsItsStates) {
  WORD on = 0x1201, value2 = 0x1204, off = 0x1202, bad = 0x1206;
  EXPECT_EQ(Esc(PESC_PAGECOLOR, &on, 2), 0);  // gate closed
  Gate(1, 0);
  p_->pesc.pdlVersion = 0x02010000;
  p_->pesc.pageColorSupported = 1;
  EXPECT_EQ(Esc(PESC_PAGECOLOR, &value2, 2), -6);  // control off
  EXPECT_EQ(Esc(PESC_PAGECOLOR, &bad, 2), -3);
  EXPECT_EQ(Esc(PESC_PAGECOLOR, &on, 2), 1);
  EXPECT_EQ(Esc(PESC_PAGECOLOR, &value2, 2), 1);
  EXPECT_EQ(p_->pesc.pageColorValue, 2);
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  EXPECT_EQ(Esc(PESC_PAGECOLOR, &off, 2), -6);
  BYTE st[12];
  ASSERT_EQ(Esc(CTLFC_GETPESCSTATUS, nullptr, 0, st, 12), 1);
  DWORD v[3];
  memcpy(v, st, 12);
  // The refused off has changed nothing: the third DWORD still reports the colour value 2.
  EXPECT_EQ(v[0], 1u);
  EXPECT_EQ(v[1], 1u);
  EXPECT_EQ(v[2], 2u);
}

// Prepares what the direct image escape needs: an open gate, a PDL version in range and a started
// job. Part builds one piece of an image and Send passes it on, returning the image's number or an
// error code.
class DirectImageTest : public EscapeTest {
 protected:
  // One part of a JPEG image: the input, its header, the information
  // header and the part's bytes.
  std::vector<BYTE> Part(DWORD total, DWORD offset, DWORD size, WORD number) {
    // Offsets within the input: a 40-byte head, a 32-byte image header up to 72, a 40-byte bitmap
    // information header up to 112, then the data. A part of 100 bytes is thus 212 long.
    constexpr DWORD kHeader = 40, kBih = 72, kData = 112;
    std::vector<BYTE> in(kData + size, 0);
    DWORD all = static_cast<DWORD>(in.size());
    memcpy(&in[0], &all, 4);
    memcpy(&in[8], &kHeader, 4);
    memcpy(&in[12], &total, 4);
    memcpy(&in[16], &offset, 4);
    memcpy(&in[20], &size, 4);
    memcpy(&in[24], &number, 2);
    WORD w = 64, h = 32;
    memcpy(&in[kHeader + 16], &w, 2);
    memcpy(&in[kHeader + 18], &h, 2);
    memcpy(&in[kHeader + 20], &kData, 4);
    memcpy(&in[kHeader + 24], &kBih, 4);
    // This is SRCCOPY, a plain copy. A different raster operation is turned away with 0.
    DWORD rop = 0xCC0020;
    memcpy(&in[kHeader + 28], &rop, 4);
    LONG bw = 64, bh = 32;
    // Compression 4 is BI_JPEG in a bitmap information header.
    DWORD jpeg = 4;
    memcpy(&in[kBih + 4], &bw, 4);
    memcpy(&in[kBih + 8], &bh, 4);
    memcpy(&in[kBih + 16], &jpeg, 4);
    if (offset == 0 && size >= 2) {
      // The JPEG start marker FF D8 belongs at the start of the image, so a later part does not
      // carry it.
      in[kData] = 0xFF;
      in[kData + 1] = 0xD8;
    }
    return in;
  }
  LONG Send(const std::vector<BYTE> &in) {
    return Esc(PESC_DIRECTBLT, in.data(), static_cast<ULONG>(in.size()));
  }
  void SetUp() override {
    // The base comes first because it provides the device that the next lines work on.
    EscapeTest::SetUp();
    Gate(1, 0);
    p_->pesc.pdlVersion = 0x02010000;
    StartJob();
    // Cleared last, so that the tests see the calls made for their images and none from starting
    // the job.
    Calls().clear();
  }
};

TEST_F(DirectImageTest, TwoPartsMakeOneImage) {
  LONG first = Send(Part(60000, 0, 40000, 0));
  ASSERT_GT(first, 0);
  // The number returned for the first part names the image in the next one. 40000 + 20000 reaches
  // the total of 60000, which ends the image and sets the current one back to 0.
  EXPECT_EQ(Send(Part(60000, 40000, 20000, static_cast<WORD>(first))), first);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"image:first", "image:last"}));
  EXPECT_EQ(p_->pesc.currentImage, 0);
}

TEST_F(DirectImageTest, PartsOutOfSequenceAreRefused) {
  LONG first = Send(Part(60000, 0, 40000, 0));
  ASSERT_GT(first, 0);
  // The next part had to start at 40000, where the first one ended, so an offset of 30000 is
  // refused.
  EXPECT_EQ(Send(Part(60000, 30000, 20000, static_cast<WORD>(first))), -4);
  // Drops the unfinished image by hand, so that the next part is judged as a first one.
  p_->pesc.currentImage = 0;
  // 70000 is above the limit of 65280. Offset and total agree with each other, so the size alone
  // is at fault and gives -1.
  EXPECT_EQ(Send(Part(70000, 0, 70000, 0)), -1);    // a part above 0xFF00 bytes
  p_->pesc.currentImage = 0;
  EXPECT_EQ(Send(Part(100, 0, 200, 0)), -4);        // a part beyond its image's total
  EXPECT_EQ(Send(Part(60000, 100, 100, 0)), -4);    // no image in progress: must start at 0
}

TEST_F(DirectImageTest, BadInputsGetTheirCodes) {
  std::vector<BYTE> in = Part(100, 0, 100, 0);
  // One byte short of the 40-byte head, so its fields cannot be read.
  EXPECT_EQ(Esc(PESC_DIRECTBLT, in.data(), 39), -4);
  DWORD huge = 0xFFFFFF00;
  std::vector<BYTE> far = in;
  memcpy(&far[8], &huge, 4);  // header beyond the input
  EXPECT_EQ(Send(far), -4);
  std::vector<BYTE> rop = in;
  // Changes the lowest byte of the raster operation and makes it 0xCC0021.
  rop[40 + 28] = 0x21;
  EXPECT_EQ(Send(rop), 0);
  std::vector<BYTE> total = in;
  DWORD more = static_cast<DWORD>(in.size()) + 1;
  memcpy(&total[0], &more, 4);
  EXPECT_EQ(Send(total), -4);
  std::vector<BYTE> origin = in;
  origin[40 + 12] = 1;
  EXPECT_EQ(Send(origin), -5);
  // Each refusal came before any drawing: no image call was logged.
  EXPECT_TRUE(Calls().empty());
}

// Reading takes two calls: subcode 0 gives the size and subcode 1 the bytes, for which the output
// must be exactly that size. Here 6 bytes of room fail and 5 succeed.
TEST_F(EscapeTest, SecurityMarkDataIsStoredAndReadBack) {
  BYTE data[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Esc(CTLFC_SETSWBDATA, data, 5), 1);
  WORD sub0 = 0, sub1 = 1;
  DWORD size = 0;
  EXPECT_EQ(Esc(CTLFC_GETSWBDATA, &sub0, 2, &size, 4), 1);
  EXPECT_EQ(size, 5u);
  BYTE back[6] = {};
  EXPECT_EQ(Esc(CTLFC_GETSWBDATA, &sub1, 2, back, 6), kFail);
  EXPECT_EQ(Esc(CTLFC_GETSWBDATA, &sub1, 2, back, 5), 1);
  EXPECT_EQ(memcmp(back, data, 5), 0);
  // A DWORD length of 3 and then the bytes, 7 in total. Once accepted it replaces the 5 bytes
  // stored before.
  BYTE inter[8] = {3, 0, 0, 0, 9, 8, 7};
  EXPECT_EQ(Esc(PESC_SWB_INTERACTION, inter, 6), -4);  // claims 3 bytes, holds 2
  EXPECT_EQ(Esc(PESC_SWB_INTERACTION, inter, 7), 1);
  EXPECT_EQ(p_->swbSize, 3u);
  EXPECT_EQ(p_->swbData[0], 9);
}

TEST_F(EscapeTest, LetterFlagIsDriverWide) {
  // A value other than 1 or 2 is answered with 1 and ignored, so 7 leaves the flag as it was.
  BYTE a4 = 2, letter = 1, other = 7;
  EXPECT_EQ(km_GetLetterFlag(TRUE), 2);
  EXPECT_EQ(Esc(CTLFC_SETLETTERFLAG, &letter, 1), 1);
  EXPECT_EQ(km_GetLetterFlag(TRUE), 1);
  EXPECT_EQ(km_GetLetterFlag(FALSE), 2);
  EXPECT_EQ(Esc(CTLFC_SETLETTERFLAG, &other, 1), 1);
  EXPECT_EQ(km_GetLetterFlag(TRUE), 1);
  // The flag outlives this test's device, so it is set back to 2 for the tests that follow.
  EXPECT_EQ(Esc(CTLFC_SETLETTERFLAG, &a4, 1), 1);
  EXPECT_EQ(km_GetLetterFlag(TRUE), 2);
}

TEST_F(EscapeTest, StampAndHeaderModesBracketTheirDrawing) {
  StartJob();
  p_->ji.stampPhysical = 1;
  ASSERT_TRUE(psflush(p_));
  size_t before = TheJob().Bytes().size();
  // The output starts at 7 so that the 0 read afterwards must have been written by the escape.
  // What comes back is the mode before the call, as the 1 on leaving header mode shows.
  DWORD on = 1, off = 0, mode = 7;
  EXPECT_EQ(Esc(CTLFC_STAMPMODE, &on, 4, &mode, 4), 1);
  EXPECT_EQ(mode, 0u);  // the value before
  EXPECT_TRUE(jobCtrl_isStampDrawMode(p_));
  EXPECT_EQ(Esc(CTLFC_STAMPMODE, &off, 4), 1);
  EXPECT_FALSE(jobCtrl_isStampDrawMode(p_));
  EXPECT_EQ(Esc(CTLFC_HEADERMODE, &on, 4), 1);
  EXPECT_EQ(p_->pc.headerMode, 1u);
  EXPECT_EQ(Esc(CTLFC_HEADERMODE, &off, 4, &mode, 4), 1);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(p_->pc.headerMode, 0u);
  ASSERT_TRUE(psflush(p_));
  std::vector<BYTE> b = TheJob().Bytes();
  // Just the bytes written since the flush are decoded. Stamp and header modes use the same pair,
  // 146 on entering and 147 on leaving.
  std::vector<int> codes = RecordCodes(std::vector<BYTE>(b.begin() + static_cast<long>(before), b.end()));
  EXPECT_EQ(codes, (std::vector<int>{146, 147, 146, 147}));
  // A stamp on a job without one is set, but reported as failed.
  p_->ji.stampPhysical = 0;
  EXPECT_EQ(Esc(CTLFC_STAMPMODE, &on, 4), kFail);
}

TEST_F(EscapeTest, PaperOffsetNeedsItsEightBytes) {
  StartJob();
  Calls().clear();
  LONG xy[2] = {100, 200};
  // A short input is answered with 1 as well, so the empty call log is what shows that no offset
  // was set.
  EXPECT_EQ(Esc(CTLFC_PAPEROFFSET, xy, 4), 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Esc(CTLFC_PAPEROFFSET, xy, 8), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stampOffset"}));
}

TEST_F(EscapeTest, TheBatchSendsTheDevmodeRecordOnceTheJobIsStarted) {
  std::vector<BYTE> dm(p_->devmode, p_->devmode + VRD_FULL_SIZE);
  EXPECT_EQ(Esc(CTLFC_SETDEVMODE, dm.data(), VRD_FULL_SIZE), 1);
  ASSERT_TRUE(psflush(p_));
  EXPECT_TRUE(TheJob().Bytes().empty());  // no job: kept, not sent
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  ASSERT_TRUE(psflush(p_));
  // Measured after StartDoc has been flushed, so that the two records compared below come from the
  // escapes alone, one for the DEVMODE and one for the printer data.
  size_t before = TheJob().Bytes().size();
  EXPECT_EQ(Esc(CTLFC_SETDEVMODE, dm.data(), VRD_FULL_SIZE), 1);
  EXPECT_EQ(Esc(CTLFC_SETPRINTERDATA, p_->printerData, DDM_PRINTERDATA_SIZE), 1);
  ASSERT_TRUE(psflush(p_));
  std::vector<BYTE> b = TheJob().Bytes();
  EXPECT_EQ(RecordCodes(std::vector<BYTE>(b.begin() + static_cast<long>(before), b.end())),
            (std::vector<int>{150, 150}));
}

// Gathers the small escapes, whose failures are not uniform: a short output gives 0 with an error
// code for the fax query but -1 for the page number.
TEST_F(EscapeTest, SmallQueriesAndFlags) {
  DWORD out = 7;
  SetLastError(0);
  EXPECT_EQ(Esc(CTLFC_GETISFAX, nullptr, 0, &out, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Esc(CTLFC_GETISFAX, nullptr, 0, &out, 4), 1);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(Esc(CTLFC_GETPAGENUMBER, nullptr, 0, &out, 2), kFail);
  EXPECT_EQ(Esc(CTLFC_STARTDOCFLAG, nullptr, 0), 1);
  EXPECT_EQ(p_->startDocFlag, 1u);
  // Without the start flag this query gives -1. The flag set just before is enough to make it 1,
  // even with no document started.
  EXPECT_EQ(Esc(CTLFC_QUERYEMFSPOOL, nullptr, 0, &out, 4), 1);
  EXPECT_EQ(out, 1u);  // flagged but no job yet
  EXPECT_EQ(Esc(CTLFC_SETFAXADDRESS, nullptr, 0), 0);
  EXPECT_EQ(Esc(0x5011, nullptr, 0), 0);
  // Without a surface there is no device to find, and the hook answers -1 itself.
  EXPECT_EQ(static_cast<LONG>(DDI_DrvEscape(nullptr, 8, 0, nullptr, 0, nullptr)), kFail);
}

}  // namespace
}  // namespace kmtest
