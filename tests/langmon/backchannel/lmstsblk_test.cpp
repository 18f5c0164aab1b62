// Device-ID fields and the Base64 status block: strict decoding, the
// status-code table with its ranges, and what a block packed here says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "langmon/backchannel/lmback.h"
#include "pjlsim.h"
#include "tests/langmon/backchannel/lmblock_test.h"

namespace {

using lm2test::Sts;
using lm2test::Tray;

// A ready printer with all covers closed and every supply fine.
LmStatusBlock ReadyBlock() {
  // Every field not set below stays zero: no tray is installed, and the error word reports neither
  // a second open cover nor a paper jam. Tests change single fields of this block, so what they
  // see differ comes from their own edit.
  LmStatusBlock b{};
  b.code = 0x0E10;  // state 44
  b.cover = 1;
  for (auto &t : b.toner) t = 0x6403;  // level 100, state bits 3: condition 0
  b.drum = 0x6403;
  b.units = 0x3C;  // both units condition 0
  b.cru2 = 90;
  b.memory32 = 4;
  b.bufferUnit = 16;
  b.bufferUnitsFree = 3;
  return b;
}

TEST(StatusBlock, DecodeIsStrict) {
  LmStatusBlock b = ReadyBlock();
  b.code = 0x0B03;
  // The values have unequal bytes, so a decoder that swaps the byte order of a word or a double
  // word fails the comparisons below.
  b.error = 0x10000005;
  b.tray[4] = 0xABCD;
  std::string t = Sts(b);
  // Sixty Base64 characters of six bits each carry 45 bytes, so a whole block needs no padding.
  ASSERT_EQ(t.size(), 60u);
  LmStatusBlock d;
  ASSERT_TRUE(LmDecodeStatusBlock(t.data(), t.size(), &d));
  EXPECT_EQ(d.code, 0x0B03u);
  EXPECT_EQ(d.error, 0x10000005u);
  EXPECT_EQ(d.tray[4], 0xABCD);
  EXPECT_EQ(d.memory32, 4);
  EXPECT_EQ(d.bufferUnitsFree, 3);

  struct Bad {
    const char *what;
    std::string text;
  };
  // Each text breaks one rule only. The last three keep the length of 60, so nothing but the wrong
  // character can refuse them; "-" belongs to the URL-safe Base64 alphabet, not to the standard
  // one. The length is passed along with the text, so the NUL does not end it early.
  const Bad bad[] = {
      {"59 characters", t.substr(0, 59)},
      {"61 characters", t + "A"},
      {"outside the alphabet", t.substr(0, 30) + "-" + t.substr(31)},
      {"a NUL inside", t.substr(0, 10) + std::string(1, '\0') + t.substr(11)},
      {"a space", t.substr(0, 59) + " "},
  };
  for (const auto &x : bad) EXPECT_FALSE(LmDecodeStatusBlock(x.text.data(), x.text.size(), &d)) << x.what;
  // "=" is a zero digit, not padding.
  std::string eq(60, 'A');
  // "A" is the digit zero, so if "=" counts as zero too, all sixty digits are zero and the code
  // must come out as 0. A decoder that took "=" for padding would fail or stop at the first
  // character.
  eq[0] = '=';
  ASSERT_TRUE(LmDecodeStatusBlock(eq.data(), eq.size(), &d));
  EXPECT_EQ(d.code, 0u);
}

TEST(StatusBlock, StateOfCodeStaysInsideItsTables) {
  struct C {
    DWORD code, state;
  };
  // The codes sit on and just beyond the ends of the ranges: 0x0820 still gives state 13 and
  // 0x0821 gives 0, the answer for an unknown code. The last two rows lie above the highest group,
  // where an index taken from the code without a bound would leave the table.
  const C cases[] = {
      {0x0000, 7},  {0x03FF, 7},  {0x0A77, 10}, {0x0400, 4},  {0x0402, 0},  {0x0403, 0},  {0x0601, 18},
      {0x0704, 17}, {0x0706, 0},  {0x0800, 11}, {0x0807, 14}, {0x080B, 19}, {0x0816, 12}, {0x0820, 13},
      {0x0821, 0},  {0x08FF, 0},  {0x0902, 22}, {0x0B08, 27}, {0x0C02, 43}, {0x0C07, 0},  {0x0D04, 19},
      {0x0E10, 44}, {0x0E13, 0},  {0x0E14, 0},  {0x0F01, 44}, {0x0F02, 0},  {0x1000, 0},  {0xFFFFFFFF, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(LmStateOfCode(c.code), c.state) << std::hex << c.code;
  DWORD w[3], icon;
  ASSERT_TRUE(LmPrinterStatusOfState(34, w, &icon));
  EXPECT_EQ(w[2], 0x10u);
  EXPECT_EQ(icon, 2u);
  // State 0 has no row. The words and the icon still hold the values of state 34 here, so the
  // zeros checked next prove that a failed lookup clears its outputs too.
  EXPECT_FALSE(LmPrinterStatusOfState(0, w, &icon));
  EXPECT_EQ(w[0] | w[1] | w[2] | icon, 0u);
}

TEST(StatusBlock, ReadyPrinterValues) {
  LmStatusBlock b = ReadyBlock();
  b.options = 0x0802;  // hard disk, RAM disk
  LmBlockEval e;
  LmEvalStatusBlock(&b, FALSE, &e);
  // The block counts memory in units of 32 MB: 4 * 32 = 128 MB, which is 131072 KB.
  EXPECT_EQ(e.memoryKb, 131072u);
  EXPECT_EQ(e.memoryMb, 128u);
  EXPECT_EQ(e.coverOpen, 0u);
  EXPECT_EQ(e.state, 44u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e.tonerRemain[k], 100);
  EXPECT_EQ(e.cruRemain[0], 100);
  EXPECT_EQ(e.cruRemain[1], 90);
  EXPECT_EQ(e.cruRemain[2], 100);
  EXPECT_TRUE(e.hardDisk);
  EXPECT_TRUE(e.ramDisk);
  EXPECT_FALSE(e.option3001);
  // Three free units of 16 KB each make 49152 bytes.
  EXPECT_EQ(e.bufferFree, 3u * 16 * 1024);
  EXPECT_FALSE(e.hwErrorSet);
  EXPECT_EQ(e.binCount, 0u);
}

TEST(StatusBlock, TraysAndTheInstalledTrayList) {
  LmStatusBlock b = ReadyBlock();
  b.tray[0] = Tray(1, 0, 1, 2);    // tray 2001: A4, plain
  b.tray[1] = 0;                   // no tray 1
  b.tray[2] = Tray(3, 3, 3, 6);    // tray 2: letter, state 3 keeps its level bits
  b.tray[3] = Tray(2, 0, 9, 31);   // tray 3: a size code beyond the table, media 9
  b.tray[4] = 0;
  // Installed trays are packed without gaps: the words at 0, 2 and 3 become bins 0, 1 and 2, so a
  // bin's index says nothing about its tray number.
  LmBlockEval e;
  LmEvalStatusBlock(&b, FALSE, &e);
  ASSERT_EQ(e.binCount, 3u);
  EXPECT_EQ(e.bins[0].tray, 2001);
  EXPECT_EQ(e.bins[0].capacity, 2001);
  // Paper sizes come out as Windows paper numbers, 9 for A4 and 1 for letter; a size code without
  // a table row gives 0xFFFF.
  EXPECT_EQ(e.bins[0].size, 9);
  EXPECT_EQ(e.bins[0].level, 0);  // bit 13 set: level code 2
  EXPECT_EQ(e.bins[0].media, 0);
  EXPECT_EQ(e.bins[1].tray, 2);
  EXPECT_EQ(e.bins[1].capacity, 3);
  EXPECT_EQ(e.bins[1].size, 1);
  EXPECT_EQ(e.bins[1].level, 254);
  EXPECT_EQ(e.bins[2].tray, 3);
  EXPECT_EQ(e.bins[2].size, 0xFFFF);
  // A row is eight DWORDs, 32 bytes. It starts with the position in the list counted from 1, not
  // the tray number: tray 2001 has 1 there. The sixth and seventh values are the paper's length
  // and width in tenths of a millimetre, 2970 by 2100 for A4, and both are -1 for an unknown size.
  const DWORD first[8] = {1, 5, 0, 1, 25, 2970, 2100, 3};
  const DWORD second[8] = {2, 4, 0, 3, 1, 2794, 2159, 3};
  const DWORD third[8] = {3, 4, 0, 0, 10000, DWORD(-1), DWORD(-1), 3};
  EXPECT_EQ(memcmp(e.trayList[0], first, 32), 0);
  EXPECT_EQ(memcmp(e.trayList[1], second, 32), 0);
  EXPECT_EQ(memcmp(e.trayList[2], third, 32), 0);
}

TEST(StatusBlock, CoverJamSuppliesAndHardwareErrorCapTheState) {
  struct C {
    const char *what;
    void (*edit)(LmStatusBlock &);
    DWORD state;
  };
  // Each edit works on a fresh ready block, whose own code gives state 44, so any other result
  // comes from the edited field. The two toner words 0x0A01 and 0x0A00 share the level 10 and
  // differ in one state bit, yet give 19 and 11. In the last two rows the cover is open as well,
  // but the states 7 and 0 of the code stand instead of the cover's 10.
  const C cases[] = {
      {"ready", [](LmStatusBlock &) {}, 44},
      {"cover open", [](LmStatusBlock &b) { b.cover = 0; }, 10},
      {"second cover", [](LmStatusBlock &b) { b.error = 0x10000000; }, 28},
      {"paper jam", [](LmStatusBlock &b) { b.error = 3; }, 18},
      {"toner low", [](LmStatusBlock &b) { b.toner[2] = 0x0A01; }, 19},
      {"toner condition 1", [](LmStatusBlock &b) { b.toner[2] = 0x0A00; }, 11},
      {"toner alarm", [](LmStatusBlock &b) { b.toner[0] = 0x0042; }, 12},
      {"toner gone", [](LmStatusBlock &b) { b.toner[3] = 0x080A; }, 13},
      {"second unit alarm", [](LmStatusBlock &b) { b.units = 0x1C | 0x80; }, 13},
      {"hardware error", [](LmStatusBlock &b) { b.code = 0x0101; b.cover = 0; }, 7},
      {"unknown code stays unknown", [](LmStatusBlock &b) { b.code = 0x1000; b.cover = 0; }, 0},
  };
  for (const auto &c : cases) {
    LmStatusBlock b = ReadyBlock();
    c.edit(b);
    LmBlockEval e;
    LmEvalStatusBlock(&b, FALSE, &e);
    EXPECT_EQ(e.state, c.state) << c.what;
  }
  LmStatusBlock b = ReadyBlock();
  b.code = 0x0101;
  // The error goes into the high word and its detail into the low word: 0x12 and 0x34 give
  // 0x00120034.
  b.hwError = 0x12;
  b.hwDetail = 0x34;
  b.error = 2;
  LmBlockEval e;
  LmEvalStatusBlock(&b, FALSE, &e);
  EXPECT_TRUE(e.hwErrorSet);
  EXPECT_EQ(e.hwError, 0x00120034u);
  EXPECT_EQ(e.paperJam, 2u);
  // A toner whose supply priority is 14 or less reads 0xFF as its level.
  b = ReadyBlock();
  // The high byte holds level 8, but the alarm in the low byte makes the reading 0xFF; the toner
  // beside it keeps its 100.
  b.toner[1] = 0x0842;  // alarm: condition 7, priority 12
  LmEvalStatusBlock(&b, FALSE, &e);
  EXPECT_EQ(e.supplies[1], 7);
  EXPECT_EQ(e.tonerRemain[1], 0xFF);
  EXPECT_EQ(e.tonerRemain[0], 100);
  // "no level" reads 254 and is condition 6.
  b = ReadyBlock();
  // The low byte is the same as in the ready block, so the level byte 0x7F alone brings about
  // condition 6.
  b.toner[0] = 0x7F03;
  LmEvalStatusBlock(&b, FALSE, &e);
  EXPECT_EQ(e.supplies[0], 6);
  EXPECT_EQ(e.tonerRemain[0], 254);
}

TEST(StatusBlock, FeederOnlyWhileJobsWait) {
  LmStatusBlock b = ReadyBlock();
  b.code = 0x0B03;                  // state 20: paper out
  b.tray[1] = Tray(1, 2, 1, 2);     // tray 1: A4, empty
  // The word is 0x2201: the slot stands in the top three bits, the size code from bit 8 up and the
  // media code at the bottom.
  b.feed = WORD(1 << 13 | 2 << 8 | 1);  // slot 1, A4 asked, media 1
  LmBlockEval e;
  LmEvalStatusBlock(&b, FALSE, &e);
  EXPECT_FALSE(e.feederKnown);
  EXPECT_EQ(e.state, 20u);
  // The block is the same as before; only the flag for waiting jobs differs. With it the feeder is
  // looked up, and the empty tray 1 turns the general state 20 into 30.
  LmEvalStatusBlock(&b, TRUE, &e);
  ASSERT_TRUE(e.feederKnown);
  EXPECT_EQ(e.currentFeeder, 1u);
  EXPECT_EQ(e.state, 30u);
  WORD tray, size;
  // The tray and the size are 16-bit values inside a byte array, so they are copied out and not
  // read through a cast pointer. Size code 2 in the request becomes 9, as it does for an installed
  // tray.
  memcpy(&tray, e.noPaper2, 2);
  memcpy(&size, e.noPaper2 + 2, 2);
  EXPECT_EQ(tray, 1);
  EXPECT_EQ(size, 9);
  EXPECT_EQ(e.noPaper2[5], 0);  // media code 1 through the media table
  // A slot with no tray there leaves the feeder unknown.
  b.feed = WORD(7 << 13);
  // The result structure still says that the feeder is known, so this also shows that each
  // evaluation resets the flag.
  LmEvalStatusBlock(&b, TRUE, &e);
  EXPECT_FALSE(e.feederKnown);
}

// The model table: a printer's MDL or a printer's driver name gives the
// model's class; only whole names match.
TEST(DeviceId, ModelTableByPrinterAndByDriver) {
  struct Case {
    const char *mdl;
    const char16_t *driver;
    // A row tests two separate lookups that must agree on the class. The refused names differ from
    // real ones by a trailing space, by letter case, by a missing ending or by one character too
    // many.
    uint64_t cls;
  } cases[] = {
      {"Laser Printer M770", u"Tarvo Printer M770 PS", LM_SUPPORTED_CLASS},
      {"Laser Printer M770", u"Tarvo Printer M770 mono PS", LM_SUPPORTED_CLASS},
      {"Laser Printer M770", u"Tarvo Laser Printer M770 PCL6", LM_SUPPORTED_CLASS},
      {"Laser Printer M770 ", u"Tarvo Printer M770", 0},
      {"laser printer m770", u"Tarvo Printer M770 PS2", 0},
      {"", u"", 0},
  };
  for (const auto &k : cases) {
    EXPECT_EQ(LmModelClassOf(k.mdl, strlen(k.mdl)), k.cls) << k.mdl;
    EXPECT_EQ(LmModelClassOfDriver(k.driver), k.cls) << k.mdl;
  }
  size_t n = 0;
  const LmModelRow *rows = LmModelTable(&n);
  ASSERT_GE(n, 3u);
  // Looking up every row by its own driver name would fail if an earlier row had the same name
  // with another class.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(LmModelClassOfDriver(rows[i].driver), rows[i].modelClass);
  EXPECT_EQ(LmModelClassOfDriver(nullptr), 0u);
}

TEST(DeviceId, FieldsAndCompleteness) {
  std::string id = "MFG:Tarvo;CMD:NPDL2,PJL,NMPS-C;MDL:Laser Printer M770;CLS:PRINTER;STS:abc;";
  LmDeviceIdFields f;
  LmScanDeviceId(id.data(), id.size(), &f);
  EXPECT_EQ(std::string(f.mfg, f.mfgLen), "Tarvo");
  EXPECT_EQ(std::string(f.mdl, f.mdlLen), "Laser Printer M770");
  EXPECT_EQ(std::string(f.cmd, f.cmdLen), "NPDL2,PJL,NMPS-C");
  EXPECT_EQ(std::string(f.sts, f.stsLen), "abc");
  EXPECT_EQ(LmModelClassOf(f.mdl, f.mdlLen), LM_SUPPORTED_CLASS);
  EXPECT_EQ(LmModelClassOf("Laser Printer M77", 17), 0u);
  DWORD emu[3];
  // The result is a length in bytes: one DWORD for the count and one for each language listed, so
  // two languages give 12. PJL adds no entry, and a list with no known language returns 4, the
  // count alone.
  EXPECT_EQ(LmEmulationInfo(f.cmd, f.cmdLen, emu), 12u);
  EXPECT_EQ(emu[0], 2u);
  EXPECT_EQ(emu[1], 0u);
  EXPECT_EQ(emu[2], 5u);
  EXPECT_EQ(LmEmulationInfo("PJL,PCLXL", 9, emu), 4u);

  // A field cut by the count returned is cut there, never read beyond.
  std::string cut = "MDL:Laser Printer M770;STS:QUJD";
  // Twelve characters are the four of "MDL:" and eight of the name. The STS field starts after the
  // cut, so its pointer must be null.
  LmScanDeviceId(cut.data(), 12, &f);
  EXPECT_EQ(std::string(f.mdl, f.mdlLen), "Laser Pr");
  EXPECT_EQ(f.sts, nullptr);

  struct C {
    std::string text;
    bool complete;
  };
  // A complete ID ends in a semicolon, with up to 256 spaces allowed after it; one more space and
  // it counts as incomplete.
  const C cases[] = {{"MDL:X;", true}, {"MDL:X;   ", true}, {"MDL:X", false}, {"", false},
                     {"MDL:X;" + std::string(256, ' '), true}, {"MDL:X;" + std::string(257, ' '), false}};
  for (const auto &c : cases) EXPECT_EQ(LmDeviceIdComplete(c.text.data(), c.text.size()), c.complete ? TRUE : FALSE);

  // The byte after the 32-byte field is a guard: a copy that put its terminator behind the field
  // would overwrite the "Z".
  char field[33];
  field[32] = 'Z';
  std::string longName(63, 'm');
  LmCopyField32(field, longName.data(), longName.size());
  EXPECT_EQ(strlen(field), 31u);
  EXPECT_EQ(field[32], 'Z');
}

TEST(DeviceId, TheSimulatedPrintersAnswerIsOneOfTheSupportedModel) {
  pjlsim::Printer printer(pjlsim::Options{});
  std::string id = printer.DeviceId();
  ASSERT_GE(id.size(), 2u);
  // The ID starts with its length, high byte first, and that length includes the two length bytes.
  // The scanner takes the text alone, so the calls below skip them.
  EXPECT_EQ(size_t(BYTE(id[0])) << 8 | BYTE(id[1]), id.size());
  LmDeviceIdFields f;
  LmScanDeviceId(id.data() + 2, id.size() - 2, &f);
  EXPECT_TRUE(LmDeviceIdComplete(id.data() + 2, id.size() - 2));
  EXPECT_EQ(LmModelClassOf(f.mdl, f.mdlLen), LM_SUPPORTED_CLASS);
  LmStatusBlock b;
  ASSERT_TRUE(LmDecodeStatusBlock(f.sts, f.stsLen, &b));
  // The block reads as a ready printer: covers closed, no hardware error.
  LmBlockEval e;
  LmEvalStatusBlock(&b, FALSE, &e);
  EXPECT_EQ(e.coverOpen, 0u);
  EXPECT_FALSE(e.hwErrorSet);
  DWORD words[3], icon;
  ASSERT_TRUE(LmPrinterStatusOfState(e.state, words, &icon));
  EXPECT_EQ(words[1] & 0x80u, 0u);
  EXPECT_EQ(words[0], 0u);
  for (BYTE t : e.tonerRemain) EXPECT_EQ(t, 100);
}

}  // namespace
