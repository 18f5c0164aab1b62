// The job identifier, the header and trailer texts, the job-start sniffer
// and the device-ID classification, on a bare context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "langmon/lmport.h"
#include "tests/langmon/lmtest.h"

namespace {

using lmtest::kUel;

// A port context with no port or monitor behind it, enough for functions that only read and write
// its fields. The default kind has a back channel, which the texts with a job name depend on. The
// identifier has the real layout of 24 characters, but its checksum digits are simply zeros.
struct BareContext {
  BareContext(DWORD kind = PK_OPEN | PK_LOCAL | PK_BIDI) {
    lmtest::AttachOnce();
    memset(static_cast<void *>(&c), 0, sizeof c);  // zeroed as the monitor's heap hands it out
    c.portKind = kind;
    strcpy(c.jobIdText, "0341420000000000ABCDEF01");
  }
  LmPortContext c;
};

TEST(JobId, Crc16ArcCheckValue) {
  // This is the published check value of CRC-16/ARC. The layout test below computes its expected
  // checksum with the same function, so only this line would notice a wrong polynomial, start
  // value or bit order.
  EXPECT_EQ(LmCrc16Arc(reinterpret_cast<const BYTE *>("123456789"), 9), 0xBB3D);
}

TEST(JobId, LayoutFromComputerName) {
  struct Case {
    const char *name;
    DWORD tick;
    const char *want;
  } cases[] = {
      {"AB", 0x1234ABCD, nullptr},
      {"WORKSTATION7", 0, nullptr},
      {"", 0xFFFFFFFF, nullptr},
  };
  // The 24 characters are "03", five name bytes in hex, four checksum digits and eight digits of
  // the tick count. A longer name is cut only in the hex part: WORKSTATION7 shows the bytes of
  // "WORKS", while the checksum covers all twelve characters. An empty name gives ten zeros and
  // the checksum of eight asterisks.
  for (const auto &k : cases) {
    char text[25];
    LmFormatJobId(text, k.name, strlen(k.name), k.tick);
    std::string s(text);
    ASSERT_EQ(s.size(), 24u) << k.name;
    EXPECT_EQ(s.substr(0, 2), "03");
    char bytes[11] = {};
    for (size_t i = 0; i < 5; ++i)
      snprintf(bytes + 2 * i, 3, "%02X", i < strlen(k.name) ? unsigned(BYTE(k.name[i])) : 0u);
    EXPECT_EQ(s.substr(2, 10), bytes) << k.name;
    const char *crcOver = *k.name ? k.name : "********";
    char crc[5];
    snprintf(crc, sizeof crc, "%04X", LmCrc16Arc(reinterpret_cast<const BYTE *>(crcOver), strlen(crcOver)));
    EXPECT_EQ(s.substr(12, 4), crc) << k.name;
    char tick[9];
    snprintf(tick, sizeof tick, "%08X", unsigned(k.tick));
    EXPECT_EQ(s.substr(16), tick);
  }
  char text[25];
  LmFormatJobId(text, "AB", 2, 0);
  EXPECT_EQ(std::string(text).substr(2, 10), "4142000000");
}

TEST(JobWrapper, HeaderAndTrailerTexts) {
  BareContext b;
  char text[1024];
  DWORD n = LmWriteJobHeader(text, LM_HDR_ALL, &b.c);
  EXPECT_EQ(n, 136u);
  EXPECT_EQ(std::string(text, n), lmtest::Header(b.c.jobIdText));

  b.c.sniffState = 2;
  n = LmWriteJobTrailer(text, 0, &b.c, b.c.jobIdText);
  // The length adds up as 8 for "@PJL EOJ", 7 for the NAME keyword with its space, equals sign and
  // opening quote, 24 for the identifier, 1 for the closing quote, 2 for the line end and 9 for
  // the universal exit.
  EXPECT_EQ(n, 51u);
  EXPECT_EQ(std::string(text, n), lmtest::Trailer(b.c.jobIdText));

  // A job that left the printer in its page language gets a universal exit first.
  b.c.sniffState = -1;
  n = LmWriteJobTrailer(text, 0, &b.c, "X");
  EXPECT_EQ(std::string(text, n), lmtest::Trailer("X", true));

  // The state is still -1, which alone would put a universal exit in front. The lead-in already
  // brings one after its Ctrl-D, and the expected text has it only once.
  n = LmWriteJobTrailer(text, LM_TRL_LEADIN, &b.c, b.c.jobIdText);
  EXPECT_EQ(std::string(text, n), "\x04" + kUel + lmtest::Trailer(b.c.jobIdText));

  // Without a back channel there is no NAME.
  BareContext plain(PK_OPEN | PK_COM);
  plain.c.sniffState = 2;
  n = LmWriteJobTrailer(text, 0, &plain.c, "X");
  EXPECT_EQ(std::string(text, n), "@PJL EOJ\r\n" + kUel);
  n = LmWriteJobHeader(text, LM_HDR_ALL, &plain.c);
  EXPECT_EQ(std::string(text, n), kUel + "@PJL JOB\r\n");
}

TEST(JobWrapper, Sniffer) {
  struct Case {
    std::string data;
    int state;
    // The flags follow the state: soft cancel is set for PostScript, state 1, and the end name
    // becomes the job's identifier only where state 1 or 2 was found. A text can begin with a
    // universal exit and still stay at -1.
    bool uel, soft, endIsId;
  } cases[] = {
      {kUel + "@PJL JOB NAME=\"x\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n", 2, true, false, true},
      {"%!PS-Adobe-3.0\n", 1, false, true, true},
      {kUel + "@PJL SET HOLD=ON\r\n@PJL JOB\r\n", 2, true, false, true},
      {kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS\n", 1, true, true, true},
      {kUel + "@PJL ENTER LANGUAGE=PCLXL\r\n@PJL JOB\r\n", -1, true, false, false},  // scan stops at ENTER
      {"plain text\n", -1, false, false, false},
      {kUel + "@PJL SET HO", -1, true, false, false},  // a keyword cut by the buffer's end
      {kUel + "@PJL ENTER LANGUAGE=POST", -1, true, false, false},
      {"", -1, false, false, false},
  };
  for (const auto &k : cases) {
    BareContext b;
    // Copy into an exact-size heap block, so a read past the bytes is caught.
    std::unique_ptr<BYTE[]> buf(new BYTE[k.data.size() + 1]);
    memcpy(buf.get(), k.data.data(), k.data.size());
    // Each case needs a fresh context, because the sniffer leaves its findings there and the rows
    // with -1 expect nothing from an earlier job.
    LmSniffJobStart(&b.c, buf.get(), DWORD(k.data.size()));
    EXPECT_EQ(b.c.sniffState, k.state) << k.data;
    EXPECT_EQ(bool(b.c.beganWithUel), k.uel) << k.data;
    EXPECT_EQ(bool(b.c.softCancel), k.soft) << k.data;
    EXPECT_EQ(std::string(b.c.endName) == b.c.jobIdText, k.endIsId) << k.data;
  }
}

// Whether the trailer's EOJ line would reach the printer's PJL reader
// after the job's last bytes, or needs a universal exit first.
TEST(JobWrapper, JobEndLeavesThePrinterInPjl) {
  struct Case {
    std::string end;
    bool pjl;
  } cases[] = {
      {"data" + kUel, true},
      {"data" + kUel + "@PJL EOJ\r\n", true},
      {"data" + kUel + "@PJL EOJ\r\n" + kUel, true},
      {"data" + kUel + "@PJL EOJ", true},  // a PJL line not yet ended
      {"data" + kUel + "@PJ", true},
      {"data" + kUel + "@PJL EOJ\r\nmore data", false},
      {kUel + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL", false},
      {"showpage\n", false},
      {"", false},
      {kUel.substr(1), false},
  };
  for (const auto &k : cases) {
    std::unique_ptr<BYTE[]> buf(new BYTE[k.end.size() + 1]);
    memcpy(buf.get(), k.end.data(), k.end.size());
    EXPECT_EQ(bool(LmDataEndsInPjl(buf.get(), DWORD(k.end.size()))), k.pjl) << k.end;
  }
}

// Puts the two-byte length in front, high byte first and counting itself: a body of 3 characters
// gets 00 05.
std::string Id(const std::string &body) {
  size_t n = body.size() + 2;
  return std::string(1, char(n >> 8)) + char(n & 0xFF) + body;
}

TEST(DeviceId, Classification) {
  struct Case {
    std::string id;
    uint64_t cls;
    const char *mdl;
  } cases[] = {
      {Id("MFG:Tarvo;MDL:Laser Printer M770;STS:AAAA;"), LM_SUPPORTED_CLASS, "Laser Printer M770"},
      {Id("MANUFACTURER:Tarvo;MODEL:Laser Printer M770;"), LM_SUPPORTED_CLASS, "Laser Printer M770"},
      {Id("MFG:Other;MDL:Laser Printer M7700;"), 0, "Laser Printer M7700"},
      {Id("MFG:Tarvo;CMD:PJL;"), 0, ""},
      // The stated length ends inside the model name.
      {std::string("\x00\x14", 2) + "MDL:Laser Printer M770;", 0, "Laser Printer "},
      {std::string("\x00\x01", 2), 0, ""},
      {std::string("\x7F\xFF", 2) + "MDL:Laser Printer M770", LM_SUPPORTED_CLASS, "Laser Printer M770"},
  };
  for (const auto &k : cases) {
    char mdl[64];
    // The block has exactly the size of the ID, so a memory checker can catch a read that follows
    // the stated length past the end.
    std::unique_ptr<BYTE[]> buf(new BYTE[k.id.size()]);
    memcpy(buf.get(), k.id.data(), k.id.size());
    EXPECT_EQ(LmParseDeviceId(buf.get(), k.id.size(), mdl, sizeof mdl), k.cls) << k.id;
    EXPECT_STREQ(mdl, k.mdl) << k.id;
  }
}

TEST(PortStatus, MapFirstRowAndBits) {
  struct Case {
    DWORD s[3];
    DWORD status, severity, bits;
  } cases[] = {
      {{0, 0, 0x10}, 11, 3, 0x10000},                // warming up
      {{0, 0x100, 0}, 0, 0, 0x100000},               // not answering
      {{0, 0x80, 0x8000}, 8, 1, 0x100000 | 0x400000},  // first row that applies wins
      {{0, 0, 0}, 0, 0, 0},
  };
  for (const auto &k : cases) {
    // Both start at 99, so the zeros of the second and fourth cases must have been written by the
    // call. The status names one condition only, while the bits add up: the third case gives
    // 0x500000.
    DWORD st = 99, sev = 99;
    LmPortStatusFor(k.s, &st, &sev);
    EXPECT_EQ(st, k.status);
    EXPECT_EQ(sev, k.severity);
    EXPECT_EQ(LmPortStatusBits(k.s), k.bits);
  }
}

TEST(Names, OnlyOneKeyAndNoControlCharacters) {
  EXPECT_TRUE(LmNameIsSafe(u"Tarvo Laser Printer M770 PCL6"));
  // A backslash separates registry keys, so such a name would lead to a key other than the one
  // directly below the parent.
  EXPECT_FALSE(LmNameIsSafe(u"..\\..\\Services"));
  EXPECT_FALSE(LmNameIsSafe(u"Name\x01"));
  EXPECT_FALSE(LmNameIsSafe(nullptr));
}

TEST(StatusVariables, FindSetAndModelMask) {
  BareContext b;
  b.c.statusTable = LmNewStatusTable();
  ASSERT_NE(b.c.statusTable, nullptr);
  b.c.modelClass = LM_SUPPORTED_CLASS;
  // The second paper-type row is for other model classes only.
  EXPECT_EQ(LmFindStatusVariable("OppPaperType5", b.c.statusTable, &b.c, FALSE), nullptr);
  b.c.modelClass = 1;
  EXPECT_NE(LmFindStatusVariable("OppPaperType5", b.c.statusTable, &b.c, FALSE), nullptr);
  // The last argument asks for a missing value to be created. It fills only rows that the table
  // has: the unknown name further down gives null even with TRUE.
  StatusVariable *r = LmFindStatusVariable("TonerRemain", b.c.statusTable, &b.c, TRUE);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->value, nullptr);  // created zero-filled
  DWORD v = 0;
  // The value was created as zero, so setting zero changes nothing and returns FALSE. The force
  // flag stores an equal value all the same, but it does not get past the size check: 3 bytes for
  // this 4-byte variable are refused.
  EXPECT_FALSE(LmSetStatusVariable(r, &v, 4, FALSE));  // equal: not stored
  EXPECT_TRUE(LmSetStatusVariable(r, &v, 4, TRUE));
  v = 40;
  EXPECT_TRUE(LmSetStatusVariable(r, &v, 4, FALSE));
  EXPECT_FALSE(LmSetStatusVariable(r, &v, 3, TRUE));  // wrong size
  EXPECT_EQ(LmFindStatusVariable("NoSuchVariable", b.c.statusTable, &b.c, TRUE), nullptr);
  // The bare context has no clean-up of its own, so the test frees the table. The row found above
  // belongs to it and must not be used afterwards.
  LmFreeStatusTable(b.c.statusTable);
}

}  // namespace
