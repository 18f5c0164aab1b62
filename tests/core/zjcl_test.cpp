// The ZJCL header writer over small models of its own and the sample model.
#include <string.h>

#include <regex>
#include <string>
#include <vector>

#include "win/hostspool.h"
#include "win/winspool.h"
#include "zjcltest.h"

namespace {

using zjcltest::Fixture;

const std::string kHead =
    "\x1B%-12345X@PJL COMMENT DATE=03/14/2026\n@PJL COMMENT TIME=09:30:15\n@PJL COMMENT DNAME=Report\n";

std::string Model(DWORD caps, const std::string &records, int device = 0) {
  char k[32];
  snprintf(k, sizeof k, "0x%08X", caps);
  return "file \"ZT.DDD\" version \"ZT:1.0.0\" model \"ZJCL Test\" format 0x1600\n"
         "key 2 = 1024\nkey 20 = \"ORVUZJ.DLL\"\nkey 23 = " +
         std::to_string(device) + "\nkey 24 = 16\nkey 25 = 4\nkey 26 = " + k + "\n" + records;
}

// The lines of a job (plain dialect).
const std::string kPlainRecords = R"(
zjcl 1 { setting = 0 command = "@PJL JOB" argument = " NAME=ZJ" }
zjcl 2 { setting = 0x000C command = "@PJL SET QTY=" }
zjcl 3 { setting = 0x0012 conditions = [(5, 0x000C, short 1, 0)] command = "@PJL SET COLLATE=" }
zjcl 4 { setting = 0x0011 conditions = [(2, 0x0011, short 1, 0)] command = "@PJL SET DUPLEX=" }
zjcl 5 { setting = 0x9026 conditions = [(1, 0x014E, word 1, 0)] command = "@PJL SET SECNAME=" }
zjcl 6 { setting = 0 conditions = [(1, 0x014E, byte 2, 0)] command = "@PJL SET HOLD=" argument = "ON" }
zjcl 7 { setting = 0 command = "%HARDCODED" }
zjcl 8 { setting = 0x2009 command = "@PJL SET DMID=" }
zjcl 9 { setting = 0x2001 command = "@PJL SET USER=" }
)";

// Every header is the universal exit and then lines of the PJL grammar: each
// ended by LF (CR LF for fax lines), starting with "@", free of control
// bytes, with balanced quotes; only the booklet placeholder is blank.
void ExpectPjl(const std::string &h) {
  ASSERT_EQ(h.compare(0, 9, "\x1B%-12345X"), 0);
  size_t pos = 9;
  while (pos < h.size()) {
    size_t e = h.find('\n', pos);
    ASSERT_NE(e, std::string::npos) << "unterminated line at " << pos;
    std::string line = h.substr(pos, e - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = e + 1;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    EXPECT_EQ(line[0], '@') << line;
    size_t quotes = 0;
    for (char c : line) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
      quotes += c == '"';
    }
    EXPECT_EQ(quotes % 2, 0u) << line;
  }
}

class ZjclHeader : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    args.devmode = dm.data();
    args.printerData = pd.data();
    args.documentName = u"Report";
    args.hardCoded = 1;
  }
  // The header, or its error code as text.
  std::string Write(const std::string &src, DWORD capacity = 0) {
    dddtest::Opened m(src);
    EXPECT_EQ(m.rc, 0);
    int size = zjcl_bufferSizeHead(&m.main, &m.linked);
    if (size < 0) return "error " + std::to_string(size);
    std::vector<char> buf(capacity ? capacity : static_cast<DWORD>(size), 'x');
    int n = zjcl_getZJCLCommandsHead(&m.main, &m.linked, &args, buf.data(), DWORD(buf.size()));
    if (n < 0) {
      EXPECT_EQ(buf[0], 0) << "a failed header leaves an empty text";
      return "error " + std::to_string(n);
    }
    EXPECT_LT(size_t(n), buf.size());
    EXPECT_EQ(buf[size_t(n)], 0);
    std::string h(buf.data(), size_t(n));
    ExpectPjl(h);
    return h;
  }
  ZJCLHeaderArgs args{};
};

TEST_F(ZjclHeader, PlainJobAndItsVariants) {
  InstallLibrary();
  const std::string tail = "@PJL SET USER=tester\n";
  const std::string owner = "@JOAU=3,user@host,1,11\n";
  EXPECT_EQ(Write(Model(0, kPlainRecords)), kHead + "@PJL JOB NAME=ZJ\n@PJL SET QTY=1\n" + owner + tail);
  EXPECT_EQ(LibLog(), "OwnerUserHost(@JOAU=3,user@host,1,11);");

  // Copies and collation, duplex.
  Set(DDMID_COPIES, 3);
  Set(0x0012, 1);
  Set(0x0011, 2);
  EXPECT_EQ(Write(Model(0, kPlainRecords)), kHead +
                                                "@PJL JOB NAME=ZJ\n@PJL SET QTY=3\n@PJL SET COLLATE=1\n"
                                                "@PJL SET DUPLEX=2\n" +
                                                owner + tail);
  // Collated copies go as one copy when the model collates itself.
  Set(0x200D, 0x01010903);
  EXPECT_NE(Write(Model(ZJCL_CAP_COLLATE1 | ZJCL_CAP_COLLATE2, kPlainRecords)).find("@PJL SET QTY=1\n"),
            std::string::npos);
  Set(DDMID_COPIES, 1);
  Set(0x0011, 1);

  // A secure job carries its document name, a held job the hold command.
  Set(0x014E, 1);
  EXPECT_EQ(Write(Model(0, kPlainRecords)),
            kHead + "@PJL JOB NAME=ZJ\n@PJL SET QTY=1\n@PJL SET SECNAME=Report\n" + owner + tail);
  Set(0x014E, 2);
  EXPECT_EQ(Write(Model(0, kPlainRecords)),
            kHead + "@PJL JOB NAME=ZJ\n@PJL SET QTY=1\n@PJL SET HOLD=ON\n" + owner + tail);

  // The document monitor's identifier only when the monitor follows the job.
  strcpy(args.docMonJobId, "CLIENT1.JOB42");
  EXPECT_EQ(Write(Model(0, kPlainRecords)).find("DMID"), std::string::npos);
  args.docMonFlag = 1;
  EXPECT_NE(Write(Model(0, kPlainRecords)).find("@PJL SET DMID=CLIENT1.JOB42\n"), std::string::npos);
}

TEST_F(ZjclHeader, OutsideTextCannotInjectCommands) {
  InstallLibrary();
  args.documentName = u"Report\n@PJL SET HOLD=ON\r\x1B%-12345X\"";
  Set(0x014E, 1);  // the secure name refuses such a name outright
  HostSetUser(u"eve\n@PJL ECHO", FALSE);
  Call<void (*)(const char *)>("zjclstub_SetOwnerAnswer")("x\"\n@PJL RESET");
  std::string h = Write(Model(ZJCL_CAP_JOBOWNER, kPlainRecords + R"(
zjcl 10 { setting = 0x0129 command = "@PJL SET STAMP=" })"));
  EXPECT_NE(h.find("@PJL COMMENT DNAME=Report @PJL SET HOLD=ON  %-12345X'\n"), std::string::npos) << h;
  EXPECT_EQ(h.find("SECNAME"), std::string::npos);
  EXPECT_EQ(h.find("\n@PJL SET HOLD"), std::string::npos);
  EXPECT_EQ(h.find("\n@PJL ECHO"), std::string::npos);
  EXPECT_EQ(h.find('\r'), std::string::npos);
  EXPECT_EQ(h.find('\x1B', 1), std::string::npos);

  // A text setting and the library's answer are cleaned in the same way.
  SetText(0x0129, u"A\nB\"C");
  Set(0x142C, 1);
  SetText(0x1436, u"boss");
  h = Write(Model(ZJCL_CAP_JOBOWNER, kPlainRecords + R"(
zjcl 10 { setting = 0x0129 command = "@PJL SET STAMP=" })"));
  EXPECT_NE(h.find("@PJL SET STAMP=A B'C\n"), std::string::npos) << h;
  EXPECT_NE(h.find("@JOAU=3,x' @PJL RESET,1,11\n"), std::string::npos) << h;
}

TEST_F(ZjclHeader, CutMemoryAndFormCreation) {
  const std::string recs = R"(
zjcl 1 { setting = 0 command = "@A=" argument = "1" flag = 0 }
zjcl 2 { setting = 0 command = "@A=" argument = "2" flag = 1 }
zjcl 3 { setting = 0 conditions = [(1, 0x000C, short 9, 0)] command = "@B=" argument = "1" flag = 1 }
zjcl 4 { setting = 0 command = "@B=" argument = "2" flag = 1 }
zjcl 5 { setting = 0 command = "@C=" argument = "1" flag = 0 }
)";
  // The second @A is a repeat of an applied command; the second @B follows
  // one whose conditions failed.
  EXPECT_EQ(Write(Model(0, recs)), kHead + "@A=1\n@B=2\n@C=1\n");
  // Form creation: only marked records, and a marked repeat of a cut one is
  // cut too.
  Set(DDMID_FORM_CREATE, 1);
  EXPECT_EQ(Write(Model(0, recs)), kHead + "@B=2\n");
}

TEST_F(ZjclHeader, Conditions) {
  Set(DDMID_COPIES, 3);
  Set(0x0011, 2);
  struct Case {
    const char *conds;
    bool applies;
  } cases[] = {
      {"(1, 0x000C, short 3, 0)", true},
      {"(1, 0x000C, short 4, 0)", false},
      {"(1, 0x0501, flag 0, 0)", true},
      {"(2, 0x0501, flag 0, 0)", false},
      {"(1, 0x0129, str \"x\", 0)", false},
      {"(2, 0x000C, short 4, 0)", true},
      {"(3, 0x000C, short 4, 0)", true},
      {"(3, 0x000C, short 3, 0)", false},
      {"(4, 0x000C, short 3, 0)", true},
      {"(5, 0x000C, short 3, 0)", false},
      {"(6, 0x000C, short 3, 0)", true},
      {"(12, 0x000C, short 3, 0)", true},
      {"(1, 0x000C, short 3, 0), (1, 0x0011, short 1, 0)", false},
      {"(1, 0x000C, short 9, 2), (1, 0x000C, short 3, 0)", true},
      {"(1, 0x000C, short 3, 2), (1, 0x000C, short 9, 0)", true},
      {"(1, 0x000C, short 9, 2), (1, 0x000C, short 8, 0)", false},
      {"(1, 0x000C, short 9, 2), (1, 0x000C, short 3, 2), (1, 0x0011, short 7, 0)", true},
      {"(1, 0x000C, short 9, 2), (1, 0x000C, short 3, 2), (1, 0x0011, short 7, 0), (1, 0x0011, short 7, 0)", false},
      {"(1, 0x000C, short 9, 0), (1, 0x0011, short 2, 3), (1, 0x0011, short 2, 0)", true},
      {"(1, 0x000C, short 3, 3), (1, 0x000C, short 9, 0)", true},
      {"(1, 0x000C, short 3, 0), (1, 0x0011, short 9, 4)", false},
      {"(1, 0x000C, short 9, 4), (1, 0x0011, short 2, 4)", true},
      // Skipped conditions are not evaluated, so their errors do not count.
      {"(1, 0x000C, short 3, 3), (9, 0x000C, short 3, 0)", true},
      {"(1, 0x000C, short 3, 0), (1, 0x000C, none, 0)", false},
  };
  for (const Case &c : cases) {
    std::string h = Write(Model(0, "zjcl 1 { setting = 0 conditions = [" + std::string(c.conds) +
                                       "] command = \"@X=\" argument = \"1\" }"));
    EXPECT_EQ(h.find("@X=1\n") != std::string::npos, c.applies) << c.conds << "\n" << h;
  }
}

TEST_F(ZjclHeader, ErrorCodes) {
  struct Case {
    const char *records;
    int code;
  } cases[] = {
      {"zjcl 1 { setting = 0 conditions = [(9, 0x000C, short 1, 0)] command = \"@X=\" argument = \"1\" }", -160},
      {"zjcl 1 { setting = 0 conditions = [(0, 0x000C, short 1, 0)] command = \"@X=\" argument = \"1\" }", -160},
      {"zjcl 1 { setting = 0 conditions = [(3, 0x0129, str \"a\", 0)] command = \"@X=\" argument = \"1\" }", -175},
      {"zjcl 1 { setting = 0 conditions = [(1, 0x000C, float 1.0, 0)] command = \"@X=\" argument = \"1\" }", -170},
      {"zjcl 1 { setting = 0 conditions = [(1, 0x000C, dword 1, 0)] command = \"@X=\" argument = \"1\" }", -420},
      {"zjcl 1 { setting = 0 conditions = [(1, 0x7FFF, short 1, 0)] command = \"@X=\" argument = \"1\" }", -410},
      {"zjcl 1 { setting = 0 command = none argument = \"1\" }", -120},
      {"zjcl 1 { setting = 0 command = \"@X=\" }", -130},
      {"zjcl 1 { setting = 0x7FFF command = \"@X=\" }", -410},
      {"zjcl 1 { setting = 0x0130 command = \"@FONT=\" }", -220},
      {"zjcl 1 { setting = 0x01B3 command = \"@BOX=\" }", -440},
      {"zjcl 1 { setting = 0x019A command = \"@MPAPER=\" }", -610},
      {"zjcl 1 { setting = 0x0727 command = \"@SEC=\" }", -610},
      {"zjcl 1 { setting = 0 command = \"%\" }", -510},
  };
  SetText(0x01B3, u"000");
  for (const Case &c : cases) EXPECT_EQ(Write(Model(0, c.records)), "error " + std::to_string(c.code)) << c.records;
  Set(0x014F, 2);
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0x0727 command = \"@SEC=\" }")), "error -620");

  // The library refusing one function fails the header.
  InstallLibrary();
  Call<void (*)(const char *)>("zjclstub_Refuse")("OwnerUserHost");
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0 command = \"%\" }")), "error -510");

  // A job attribute without '=' is malformed.
  EXPECT_EQ(Write(Model(ZJCL_CAP_JOBATTR,
                        "zjcl 1 { setting = 0 command = \"@PJL SET JOBATTR=\" argument = \"\\\"@JOBN\" }")),
            "error -440");
}

TEST_F(ZjclHeader, SizeAndCapacity) {
  dddtest::Opened plain(Model(0, ""));
  // 1024 + 9 + 84 + job owner 47 + 178 + comments 3 x 234 + 16.
  EXPECT_EQ(zjcl_bufferSizeHead(&plain.main, &plain.linked), 1024 + 9 + 84 + 47 + 178 + 702 + 16);
  dddtest::Opened all(Model(ZJCL_CAP_JOBATTR | ZJCL_CAP_BOOKLET | ZJCL_CAP_NUP | ZJCL_CAP_HOSTADDRESS |
                                ZJCL_CAP_COMPUTERNAME,
                            "", 1));
  EXPECT_EQ(zjcl_bufferSizeHead(&all.main, &all.linked),
            1024 + 9 + 84 + 20 + 41 + 37 + 47 + 66 + 66 + 178 + 64 + 40 + 702 + 16);
  EXPECT_EQ(Write(Model(0, "").replace(Model(0, "").find("key 2 = 1024"), 12, "key 2 = 0")), "error -140");
  std::string fax = Model(0, "", 1);
  EXPECT_EQ(Write(fax.replace(fax.find("key 24 = 16"), 11, "key 24 = 0")), "error -140");

  // No records: the exit and the comments alone.
  EXPECT_EQ(Write(Model(0, "")), kHead);
  // A buffer one byte short fails with an error instead of overrunning.
  EXPECT_EQ(Write(Model(0, ""), DWORD(kHead.size())), "error -310");
  EXPECT_EQ(Write(Model(0, ""), DWORD(kHead.size() + 1)), kHead);

  // A long double-byte document name fits the size the writer asked for.
  HostSetAnsiCodePage(932);
  args.documentName = std::u16string(260, u'\u3042').c_str();
  std::u16string name(260, u'\u3042');
  args.documentName = name.c_str();
  std::string h = Write(Model(0, ""));
  EXPECT_EQ(h.size(), kHead.size() - 6 + 220);
  HostSetAnsiCodePage(1252);
}

TEST_F(ZjclHeader, ValuesOfSettings) {
  // Insert positions between 2 and 9998, once each, in order.
  const WORD pos[] = {5, 3, 3, 1, 9999};
  for (WORD i = 0; i < 5; ++i) Set(WORD(0x072A + i), pos[i]);
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0x072A command = \"@INSP=\" }")), kHead + "@INSP=3:5\n");

  // Plain values by type: a switch, a signed word, a text.
  Set(0x0501, 1);
  SetText(0x0129, u"Draft");
  Set(0x0112, DWORD(WORD(-5)));
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0x0501 command = \"@SW=\" }\n"
                           "zjcl 2 { setting = 0x0112 command = \"@SH=\" }\n"
                           "zjcl 3 { setting = 0x0129 command = \"@TX=\" }")),
            kHead + "@SW=ON\n@SH=-5\n@TX=Draft\n");

  // Delayed print: the current minute is today, an earlier one tomorrow.
  Set(0x01C3, 9);
  Set(0x01C4, 30);
  const std::string delayed = Model(0, "zjcl 1 { setting = 0x8010 command = \"@DLPT=\" }");
  EXPECT_EQ(Write(delayed), kHead + "@DLPT=2026:03:14:09:30\n");
  Set(0x01C4, 29);
  EXPECT_EQ(Write(delayed), kHead + "@DLPT=2026:03:15:09:29\n");

  // Document-box number without its leading zeros.
  SetText(0x01B3, u"0042");
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0x01B3 command = \"@BOX=\" }")), kHead + "@BOX=42\n");

  // Manual-feed paper and direction.
  Set(0x019A, 9);
  Set(0x01B6, 2);
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0x019A command = \"@MP=\" }\n"
                           "zjcl 2 { setting = 0x019C command = \"@MD=\" }\n"
                           "zjcl 3 { setting = 0x01B6 command = \"@MO=\" }")),
            kHead + "@MP=A4\n@MD=SEF\n@MO=SEF\n");

  // Secure document names: 12 single bytes whole, 13 only with the flag.
  const std::string secure = "zjcl 1 { setting = 0x9026 command = \"@SDN=\" }";
  std::u16string thirteen = u"ABCDEFGHIJKLM";
  args.documentName = thirteen.c_str();
  EXPECT_EQ(Write(Model(0, secure)), std::string(kHead).replace(kHead.find("Report"), 6, "ABCDEFGHIJKLM"));
  EXPECT_NE(Write(Model(ZJCL_CAP_SECURE_DBCS, secure)).find("@SDN=ABCDEFGHIJKLM\n"), std::string::npos);
  std::u16string blanks = u"   ";
  args.documentName = blanks.c_str();
  EXPECT_EQ(Write(Model(ZJCL_CAP_SECURE_DBCS, secure)).find("@SDN"), std::string::npos);
  std::u16string name = u"Report";
  args.documentName = name.c_str();

  // Text 329 goes once and is cleared; not while the monitor follows the job.
  SetText(0x0149, u"once");
  const std::string once = Model(0, "zjcl 1 { setting = 0x0149 command = \"@ONCE=\" }");
  Set(0x0529, 1);
  EXPECT_EQ(Write(once), kHead);
  Set(0x0529, 0);
  EXPECT_EQ(Write(once), kHead + "@ONCE=once\n");
  EXPECT_EQ(Write(once), kHead);
}

TEST_F(ZjclHeader, JobAttributesAndBooklet) {
  InstallLibrary();
  const std::string recs = R"(
zjcl 1 { setting = 0x000C command = "@PJL SET JOBATTR=" argument = "@CPYS=" }
zjcl 2 { setting = 0 command = "@PJL SET JOBATTR=" argument = "\"@JOBN=ZJ\"" }
zjcl 3 { setting = 0 command = "@PJL SET JOBATTR=" argument = "\"@JOBN=ZJ2\"" }
zjcl 4 { setting = 0x01B3 command = "@PJL SET JOBATTR=" argument = "@BOX=" }
zjcl 5 { setting = 0 command = "%" }
)";
  DWORD caps = ZJCL_CAP_JOBATTR | ZJCL_CAP_BOOKLET | ZJCL_CAP_NUP;
  Set(DDMID_COPIES, 2);
  Set(0x0141, 2);
  Set(0x01BE, 1);
  Set(0x0530, 1);
  SetText(0x01B3, u"000");  // a failed job attribute is left out
  std::string h = Write(Model(caps, recs));
  const std::string body = "@PJL SET JOBATTR=\"@CPYS=2\"\n@PJL SET JOBATTR=\"@JOBN=ZJ\"\n";
  const std::string hard = "@PJL SET JOBATTR=\"@NLPP=1\"\n@PJL SET JOBATTR=\"@JOAU=1,user@host,0,0\"\n";
  EXPECT_EQ(h, kHead + body + std::string(38, ' ') + "\n" + hard);
  EXPECT_EQ(args.bookletOffset, kHead.size() + body.size());
  EXPECT_EQ(LibLog(), "Nup(@NLPP=1);OwnerUserHost(@JOAU=1,user@host,0,0);");

  // The spool side's own header knows the sheet count.
  args.booklet = 12;
  h = Write(Model(caps, recs));
  EXPECT_EQ(h, kHead + body + "@PJL SET JOBATTR=\"@BKTP=12\"\n" + hard);
  EXPECT_EQ(args.bookletOffset, 0u);

  // Plain dialect placeholder: 20 spaces.
  args.booklet = 0;
  h = Write(Model(ZJCL_CAP_BOOKLET, "zjcl 1 { setting = 0 command = \"%\" }"));
  EXPECT_EQ(h.substr(args.bookletOffset, 21), std::string(20, ' ') + "\n");
}

TEST_F(ZjclHeader, HardCodedCommandsByCapability) {
  InstallLibrary();
  const std::string pct = "zjcl 1 { setting = 0 command = \"%\" }";
  // Poster 2x2: N-up code 8; host address and computer name; owner kind 5.
  Set(0x0141, 1);
  Set(0x0128, 0x202);
  std::string h = Write(Model(ZJCL_CAP_NUP | ZJCL_CAP_HOSTADDRESS | ZJCL_CAP_COMPUTERNAME, pct));
  EXPECT_EQ(h, kHead + "@NLPP=8\n@HOAD=192.0.2.7\n@JOAU=5,user@host,0,0\n@CNAM=HOST32\n");
  // Owner from the job owner setting (type 1), bin and layout from the job.
  Set(0x0141, 0);
  Set(0x1407, 1);
  SetText(0x1401, u"alice");
  Set(DDMID_NUP_COUNT, 4);
  Set(0x0109, 4);
  Set(0x0184, 3);
  h = Write(Model(0, pct));
  EXPECT_EQ(h, kHead + "@JOAU=3,alice,4,9\n");
  // Without the hard-coded flag nothing comes from the library.
  args.hardCoded = 0;
  Call<void (*)()>("zjclstub_Reset")();
  EXPECT_EQ(Write(Model(ZJCL_CAP_NUP, pct)), kHead);
  EXPECT_EQ(LibLog(), "");
}

// Whose name the owner line carries: the accounting mode picks the prompt
// switch and the owner-name type of its own; a prompt that applies hands
// over the user ID typed (a charge user ID owns the job unnamed) on a model
// whose owner comes from the job-owner settings.
TEST_F(ZjclHeader, TheOwnerFollowsTheAccountingModeAndItsPrompt) {
  InstallLibrary();
  const std::string pct = "zjcl 1 { setting = 0 command = \"%\" }";
  SetText(0x1401, u"desk0");
  SetText(0x141E, u"desk1");
  SetText(0x1436, u"alice");
  struct Case {
    const char *name;
    DWORD caps, mode, prompt0, prompt1, idType, type0, type1;
    const char *owner;
  } cases[] = {
      {"prompt of mode 0", ZJCL_CAP_JOBOWNER, 0, 1, 0, 0, 0, 0, "alice"},
      {"prompt of mode 1", ZJCL_CAP_JOBOWNER, 1, 0, 1, 0, 0, 0, "alice"},
      {"charge user ID", ZJCL_CAP_JOBOWNER, 0, 1, 0, 1, 0, 0, "UnknownUser"},
      // The other mode's prompt switch does not apply.
      {"mode 1, prompt of mode 0 on", ZJCL_CAP_JOBOWNER, 1, 1, 0, 0, 0, 7, "desk1"},
      {"mode 0, prompt of mode 1 on", ZJCL_CAP_JOBOWNER, 0, 0, 1, 0, 7, 0, "desk0"},
      {"no prompt, automatic owner", ZJCL_CAP_JOBOWNER, 1, 0, 0, 0, 7, 0, "user@host"},
      // Without the capability the prompt's ID is not the owner.
      {"prompt without the capability", 0, 0, 1, 0, 0, 0, 0, "user@host"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Set(0x142B, c.mode);
    Set(0x142C, c.prompt0);
    Set(0x142D, c.prompt1);
    Set(0x143F, c.idType);
    Set(0x1407, c.type0);
    Set(0x143A, c.type1);
    EXPECT_EQ(Write(Model(c.caps, pct)), kHead + "@JOAU=3," + c.owner + ",1,11\n");
  }
}

// A fax address book image: tag, count, headers, then 742-byte records.
BYTE *Book(const std::vector<std::u16string> &numbers) {
  SIZE_T n = 1442 + 742 * numbers.size();
  BYTE *b = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, n));
  memcpy(b, u"QFAX001", 14);
  WORD c = WORD(numbers.size());
  memcpy(b + 16, &c, 2);
  for (size_t i = 0; i < numbers.size(); ++i)
    memcpy(b + 1442 + 742 * i + 2, numbers[i].data(), numbers[i].size() * 2);
  return b;
}

TEST_F(ZjclHeader, FaxDestinationLines) {
  InstallLibrary();
  args.hardCoded = 0;
  BYTE *book = Book({u"111", u"222", u"333"});
  ZJCLFaxRange range{0, 2, book};
  args.fax = &range;
  Set(0x017C, 3);
  const std::string fax = Model(0, "zjcl 1 { setting = 0 command = \"%\" }", 1);
  EXPECT_EQ(Write(fax), kHead + "@FANU=111{20}{30}\r\n@FANU=222{20}{30}\r\n@FANU=333{20}{30}\r\n");
  range = {1, 1, book};
  EXPECT_EQ(Write(fax), kHead + "@FANU=222{20}{30}\r\n");
  // The job-attribute dialect and the second form.
  EXPECT_EQ(Write(Model(ZJCL_CAP_JOBATTR | ZJCL_CAP_FAEN, "zjcl 1 { setting = 0 command = \"%\" }", 1)),
            kHead + "@PJL SET JOBATTR=\"@FAEN=222{20}{30}\"\r\n");
  // A printer model writes no fax lines.
  EXPECT_EQ(Write(Model(0, "zjcl 1 { setting = 0 command = \"%\" }", 0)), kHead);

  struct Case {
    const char *what;
    ZJCLFaxRange r;
    DWORD count;
  } bad[] = {
      {"last beyond setting 380", {0, 3, book}, 3},
      {"first after last", {2, 1, book}, 3},
      {"book count differs from setting 380", {0, 1, book}, 2},
  };
  for (const Case &c : bad) {
    range = c.r;
    Set(0x017C, c.count);
    EXPECT_EQ(Write(fax), "error -610") << c.what;
  }
  GlobalFree(book);
  book = Book({u"1\n@PJL ECHO"});
  range = {0, 0, book};
  Set(0x017C, 1);
  EXPECT_EQ(Write(fax), "error -610");
  GlobalFree(book);
}

// The sample model, opened from its built images.
class ZjclSample : public ZjclHeader {
 protected:
  void SetUp() override {
    ZjclHeader::SetUp();
    std::string dir = dddtest::SampleDir();
    if (dir.empty()) GTEST_SKIP() << "sample model not built";
    m_ = dddtest::ReadFile(dir + "/ORVUC550.DDD"), l_ = dddtest::ReadFile(dir + "/ORVUC55L.DDD");
    ASSERT_EQ(ddd_OpenImage(m_.data(), m_.size(), l_.data(), l_.size(), &main, &linked), 0);
    // The model's own string library writes the owner line; the owner is
    // the name entered for the printer.
    std::filesystem::copy_file(dir + "/ORVUZJ.so", zjcltest::Unix(u"C:\\drv\\ORVUZJ.so"),
                               std::filesystem::copy_options::overwrite_existing);
    Set(0x1407, 7);
    SetText(0x1401, u"DESK7");
  }
  void TearDown() override {
    if (main.isOpen) ddd_CloseFile(&main, &linked);
    ZjclHeader::TearDown();
  }
  dddtest::Bytes m_, l_;
  DDDFILE main = {}, linked = {};
};

// The owner line: kind 3, the entered name, one page per sheet, the tray
// the job does not name.
constexpr char kOwnerLine[] = "@PJL SET JOBATTR=\"@JOAU=3:DESK7:1:11\"";
const std::string kOwner = std::string(kOwnerLine) + "\n";

TEST_F(ZjclSample, SampleModel) {
  int size = zjcl_bufferSizeHead(&main, &linked);
  EXPECT_EQ(size, 2048 + 9 + 84 + 20 + 66 + 178 + 702 + 16);
  std::vector<char> buf(size_t(size > 0 ? size : 1));
  // The sample's conditions name the colour mode as a stored byte.
  Set(DDMID_COLOR_MODE, 2);
  int n = zjcl_getZJCLCommandsHead(&main, &linked, &args, buf.data(), DWORD(buf.size()));
  ASSERT_GT(n, 0);
  std::string h(buf.data(), size_t(n));
  ExpectPjl(h);
  EXPECT_EQ(h, kHead + "@PJL SET JOBATTR=\"@CLMD=COLOR\"\n@PJL SET JOBATTR=\"@CPYS=1\"\n" + kOwner);
}

// The sample model's header of a plain job, line by line: the exit, the
// three comments and then only job attributes, each one whole ZJCL command
// in quotes.
TEST_F(ZjclSample, HeaderIsPjlLineByLine) {
  const std::regex comment(R"(@PJL COMMENT (DATE=\d\d/\d\d/\d{4}|TIME=\d\d:\d\d:\d\d|DNAME=[ -~]*))");
  const std::regex attribute(R"(@PJL SET JOBATTR="@[A-Z]{4}=[A-Z0-9:]+")");
  struct Case {
    DWORD colour, copies, duplex;  // duplex 0: none the model knows
    std::vector<std::string> lines;
  } cases[] = {
      {2, 1, 0, {"@PJL SET JOBATTR=\"@CLMD=COLOR\"", "@PJL SET JOBATTR=\"@CPYS=1\"", kOwnerLine}},
      {1, 3, 1,
       {"@PJL SET JOBATTR=\"@CLMD=GRAYSCALE\"", "@PJL SET JOBATTR=\"@CPYS=3\"", "@PJL SET JOBATTR=\"@DUPX=OFF\"",
        kOwnerLine}},
      {0, 2, 2,
       {"@PJL SET JOBATTR=\"@CLMD=AUTO\"", "@PJL SET JOBATTR=\"@CPYS=2\"", "@PJL SET JOBATTR=\"@DUPX=LONG\"",
        kOwnerLine}},
      {2, 1, 3,
       {"@PJL SET JOBATTR=\"@CLMD=COLOR\"", "@PJL SET JOBATTR=\"@CPYS=1\"", "@PJL SET JOBATTR=\"@DUPX=SHORT\"",
        kOwnerLine}},
  };
  for (const Case &c : cases) {
    Set(DDMID_COLOR_MODE, c.colour);
    Set(DDMID_COPIES, c.copies);
    Set(0x0010, c.duplex);
    int size = zjcl_bufferSizeHead(&main, &linked);
    ASSERT_GT(size, 0);
    std::vector<char> buf(static_cast<size_t>(size));
    int n = zjcl_getZJCLCommandsHead(&main, &linked, &args, buf.data(), DWORD(buf.size()));
    ASSERT_GT(n, 0);
    std::string h(buf.data(), size_t(n));
    ExpectPjl(h);
    ASSERT_EQ(h.compare(0, 9, "\x1B%-12345X"), 0);
    std::vector<std::string> got;
    for (size_t pos = 9, e; pos < h.size(); pos = e + 1) {
      e = h.find('\n', pos);
      ASSERT_NE(e, std::string::npos) << "the last line is ended";
      got.push_back(h.substr(pos, e - pos));
    }
    ASSERT_EQ(got.size(), 3 + c.lines.size()) << h;
    EXPECT_EQ(got[0], "@PJL COMMENT DATE=03/14/2026");
    EXPECT_EQ(got[1], "@PJL COMMENT TIME=09:30:15");
    EXPECT_EQ(got[2], "@PJL COMMENT DNAME=Report");
    for (size_t i = 0; i < got.size(); ++i) {
      if (i < 3) {
        EXPECT_TRUE(std::regex_match(got[i], comment)) << got[i];
        continue;
      }
      EXPECT_TRUE(std::regex_match(got[i], attribute)) << got[i];
      EXPECT_EQ(got[i], c.lines[i - 3]);
    }
  }
}

}  // namespace

namespace {

// A user-defined paper goes by the size of its form in the spooler.
class ZjclUserPaper : public ZjclHeader {
 protected:
  void SetUp() override {
    ZjclHeader::SetUp();
    HostSpoolReset();
    ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"LPT1:", u"Orvu C550"));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer_, nullptr));
    args.printer = printer_;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    HostSpoolReset();
    ZjclHeader::TearDown();
  }
  HANDLE printer_ = nullptr;
};

TEST_F(ZjclUserPaper, SizeInWholeMillimetres) {
  HostSetUser(u"tester", TRUE);  // forms are added by an administrator
  FORM_INFO_1W fi{FORM_USER, const_cast<LPWSTR>(u"My Card"), {100450, 148040}, {0, 0, 100450, 148040}};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&fi)));
  SetText(0x1729, u"My Card");
  Set(0x019A, 262);
  const std::string m = Model(0, "zjcl 1 { setting = 0x019A command = \"@MP=\" }");
  Set(0x0199, 4);
  Set(0x019C, 2);  // the insert-sheet direction: width first
  EXPECT_EQ(Write(m), kHead + "@MP=UNFIXED:101:148\n");
  Set(0x019C, 1);
  EXPECT_EQ(Write(m), kHead + "@MP=UNFIXED:148:101\n");
  Set(0x0199, 0);  // no insert-sheet direction
  EXPECT_EQ(Write(m), "error -610");
  Set(0x0199, 4);
  SetText(0x1729, u"Unknown");
  EXPECT_EQ(Write(m), "error -610");
}

}  // namespace
