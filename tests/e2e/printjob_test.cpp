// Whole print jobs through the print runner: what reaches the printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/printed.h"

namespace {

using e2e::Count;
using e2e::Print;
using e2e::Printed;
using e2e::Slurp;

TEST(PrintJob, TheSampleJobReachesThePrinterWrappedAndWhole) {
  Printed r = Print(Slurp(std::string(ORVU_SOURCE_DIR) + "/samples/jobs/sample.job"));
  ASSERT_EQ(r.status, 0) << r.output;
  // Every rectangle, line, polygon, text and image was drawn: a layer of
  // the renderer that is missing or refuses fails its drawing call.
  EXPECT_NE(r.output.find("2 page(s), 0 drawing command(s) not drawn"), std::string::npos) << r.output;
  const std::string uel = "\x1b%-12345X";
  // The language monitor's wrapper around the spool side's job.
  ASSERT_EQ(r.job.compare(0, uel.size(), uel), 0);
  EXPECT_NE(r.job.find("@PJL JOB NAME=\""), std::string::npos);
  EXPECT_NE(r.job.find("@PJL COMMENT DNAME=Sample job"), std::string::npos) << "the ZJCL header names the document";
  EXPECT_NE(r.job.find("@PJL SET JOBATTR=\"@CLMD=COLOR\""), std::string::npos) << "the model's colour command";
  size_t stream = r.job.find(") HP-PCL XL;2;1");
  ASSERT_NE(stream, std::string::npos) << "the PCL XL stream header";
  // Two pages, each with its page-colour comment ahead of BeginPage.
  EXPECT_EQ(Count(r.job, "KVPC="), 2u);
  // The trailer, then the monitor's end of job.
  size_t eoj = r.job.rfind("@PJL EOJ");
  ASSERT_NE(eoj, std::string::npos);
  EXPECT_GT(eoj, stream);
  EXPECT_EQ(r.job.compare(r.job.size() - uel.size(), uel.size(), uel), 0);
}

TEST(PrintJob, LandscapeAndSeveralCopiesShowInTheJob) {
  Printed r = Print(
      "document \"Copies\"\norientation landscape\ncopies 3\n"
      "page\n  line 100 100 2000 100 #000000 4\nend\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.job.find("@PJL SET JOBATTR=\"@CPYS=3\""), std::string::npos) << "the copy count's command";
  EXPECT_NE(r.job.find("@PJL COMMENT DNAME=Copies"), std::string::npos);
}

// The manual feed tray's orientation goes out only with jobs fed from it.
TEST(PrintJob, TheManualFeedOrientationGoesWithJobsFromTheManualFeedTray) {
  struct Case {
    const char *name;
    const char *settings;
    const char *attribute;  // nullptr: no orientation line
  } cases[] = {
      {"short edge first", "set 0x000D 4\nset 0x01B6 2\n", "@PJL SET JOBATTR=\"@MFOR=SEF\""},
      {"long edge first by default", "set 0x000D 4\n", "@PJL SET JOBATTR=\"@MFOR=LEF\""},
      {"another tray", "set 0x000D 1\nset 0x01B6 2\n", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Printed r = Print(std::string("document \"Manual feed\"\n") + c.settings +
                      "page\n  line 100 100 2000 100 #000000 4\nend\n");
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.attribute) {
      EXPECT_EQ(Count(r.job, c.attribute), 1u) << r.job.substr(0, 600);
    } else {
      EXPECT_EQ(Count(r.job, "@MFOR="), 0u) << r.job.substr(0, 600);
    }
  }
}

// The font each Text of a printed job is printed in: the one set last
// before it.
void TextFonts(const Printed &r, std::vector<std::string> *fonts) {
  xltest::ReadResult ops = e2e::Operators(r.job);
  ASSERT_TRUE(ops.ok) << ops.error;
  std::string font;
  for (const xltest::Operator &op : ops.ops) {
    if (op.tag == xl::kSetFont)
      if (const xltest::Attribute *a = op.find(xl::kFontName)) font = a->value.text();
    if (op.tag == xl::kText) fonts->push_back(font);
  }
}

// The Font dialog's TrueType choice, set alone as its OK stores it, and an
// application's dmTTOption: what font each text line reached the printer
// in. The regular DejaVu face stands for the document's default font; Arial
// reaches the printer as its metric twin Liberation Sans.
TEST(PrintJob, TheTrueTypeChoicePrintsAsItSays) {
  const std::string device = "OrvuSans", mono = "OrvuMono", outlines = ":OL:", bitmaps = ":BM:";
  const std::string table = "substitute \"DejaVu Sans Book\" \"Orvu Mono\"\n";
  struct Case {
    const char *name;
    std::string settings;
    std::string sans, arial;  // what each line's font name holds
  } cases[] = {
      {"substitute device fonts", "set 0x0124 0\n", device, device},
      {"substitute: the user's table first", table + "set 0x0124 0\n", mono, device},
      {"download as soft fonts", "set 0x0124 2\n", outlines, outlines},
      {"download: the faces the user's table maps print in their device font", table + "set 0x0124 2\n", mono,
       outlines},
      {"download as glyph bitmaps", "set 0x0124 2\nset 0x0537 1\n", bitmaps, bitmaps},
      {"bitmaps apply to downloads only", "set 0x0124 0\nset 0x0537 1\n", device, device},
      {"application asks for downloads", table + "set 0x0011 2\n", mono, outlines},
      // The printer offers applications no bitmaps (DC_TRUETYPE): the
      // request is taken as one for no device fonts at all.
      {"application asks for bitmaps: every face downloaded", table + "set 0x0011 1\n", outlines, outlines},
      {"application asks for device fonts", "set 0x0011 3\n", device, device},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Printed r = Print("document \"TrueType\"\n" + c.settings +
                      "page\n  text 300 400 100 #000000 \"Sans\"\n"
                      "  text 300 800 100 #000000 \"Arial\" face \"Arial\"\nend\n");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> fonts;
    ASSERT_NO_FATAL_FAILURE(TextFonts(r, &fonts));
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0].find(c.sans), std::string::npos) << fonts[0];
    EXPECT_NE(fonts[1].find(c.arial), std::string::npos) << fonts[1];
  }
}

// A document prints its text as the model's default TrueType handling
// (device fonts) says, whether or not the user changed a setting that has
// nothing to do with fonts: a private one, a public field of the DEVMODE.
TEST(PrintJob, AnUnrelatedSettingLeavesHowTextPrints) {
  const std::string page = "page\n  text 300 400 100 #000000 \"Sans\"\n"
                           "  text 300 800 100 #000000 \"Arial\" face \"Arial\"\nend\n";
  for (const char *change : {"", "set 0x0528 0\n", "copies 2\n", "set 0x0528 0\ncopies 2\n"}) {
    SCOPED_TRACE(change);
    Printed r = Print(std::string("document \"Letter\"\n") + change + page);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> fonts;
    ASSERT_NO_FATAL_FAILURE(TextFonts(r, &fonts));
    // The device font's name as the stream pads it.
    EXPECT_EQ(fonts, (std::vector<std::string>{"OrvuSans        ", "OrvuSans        "}));
  }
}

// "Follow with the Document Monitor": with a monitor installed the spool
// side registers the job, the monitor is started for it at the end of the
// job and the job's header carries its identifier; without the choice, or
// without a monitor, the job goes out unregistered.
TEST(PrintJob, AJobFollowedByTheDocumentMonitorIsRegisteredWithIt) {
  struct Case {
    const char *name;
    bool monitor;
    int follow;
    bool registered;
  } cases[] = {
      {"followed", true, 1, true},
      {"not followed", true, 0, false},
      {"no monitor installed", false, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Printed r = Print("document \"Followed\"\nset 0x0529 " + std::to_string(c.follow) +
                          "\npage\n  line 100 100 2000 100 #000000 4\nend\n",
                      c.monitor ? "--docmonitor " : "");
    ASSERT_EQ(r.status, 0) << r.output;
    // The stand-in's identifiers, as the client joins them.
    EXPECT_EQ(r.job.find("@PJL SET JOBATTR=\"@DMID=CLIENT1.JOB42\"") != std::string::npos, c.registered) << r.job;
    EXPECT_EQ(r.job.find("@DMID=") != std::string::npos, c.registered);
    EXPECT_EQ(r.output.find("ClientId;JobId;SetDataEx;Exec;UnInit;") != std::string::npos, c.registered) << r.output;
  }
}

TEST(PrintJob, ABadJobScriptIsRefusedWithItsLine) {
  struct Case {
    const char *script;
    const char *message;
  } cases[] = {
      {"page\n  rect 1 2 3 #FFFFFF\nend\n", "line 2"},
      {"paper b5\npage\nend\n", "line 1"},
      {"page\n  rect 1 2 3 4 #FFFFFF\n", "no end"},
      {"document \"unterminated\npage\nend\n", "line 1"},
      {"# nothing to print\n", "no page"},
      {"resetdc\npage\nend\n", "line 1: resetdc stands between pages"},
      {"page\nend\nresetdc\n", "resetdc after the last page"},
      {"page\n  text 1 1 10 #000000 \"a\" angle 360\nend\n", "line 2"},
      {"page\n  image 1 1 10 10 bits 4\nend\n", "line 2"},
      {"page\n  jpeg 1 1 100 100 interrupted\nend\n", "line 2"},
      {"page\n  bezier #000000 2 1,1 2,2 3,3\nend\n", "line 2"},
      {"page\n  text 1 1 10 #000000 \"a\" face \"No Such Face\"\nend\n", "line 2 was not drawn"},
      {"margins 100 200 100\npage\nend\n", "line 1: margins"},
      {"substitute \"Arial\"\npage\nend\n", "line 1: substitute"},
      {"fault \"explode\"\npage\nend\n", "not a line of the printer's fault script: explode"},
      {"driver postscript\nmargins 100 100 100 100\npage\nend\n", "settings of the PCL XL printer"},
      {"printer fax\nfax \"030 12a\"\npage\nend\n", "line 2: a fax number"},
      {"fax \"0301\"\npage\nend\n", "fax destinations need the fax printer"},
      {"printer fax\npage\nend\n", "the document did not start"},  // a fax to nobody
      {"printer fax\ndriver postscript\npage\nend\n", "the fax printer is a PCL XL printer"},
      {"dialog push 1092\npage\nend\n", "line 1"},
      // An answer the prompt has no control for: the prompt is left open,
      // so cancelled, and the job with it.
      {"printer fax\nfax \"0301\"\nset 0x142C 1\ndialog click 4242\npage\nend\n",
       "line 4: the dialog has no control 4242"},
  };
  for (const Case &c : cases) {
    Printed r = Print(c.script);
    EXPECT_NE(r.status, 0) << c.script;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.script << " gave: " << r.output;
    // A script that parses prints; one that does not prints nothing.
    if (std::string(c.message).find("not drawn") == std::string::npos) {
      EXPECT_TRUE(r.job.empty()) << "nothing is printed";
    }
  }
}

// Answers for a dialog the job never shows are a mistake of the script: the
// job prints, but the run fails with the line.
TEST(PrintJob, DialogAnswersWithoutADialogFailTheRun) {
  Printed r = Print("document \"No prompt\"\ndialog click 1092\npage\n  text 100 300 60 #000000 \"x\"\nend\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("line 2: the job showed no dialog to answer"), std::string::npos) << r.output;
}

// The runner's own host root holds a whole installed driver: it goes
// whichever way the run ends, or failed runs fill the disk.
TEST(PrintJob, NoHostRootStaysBehind) {
  const std::string page = "page\n  line 100 100 2000 100 #000000 4\nend\n";
  struct Case {
    const char *args;
    bool ok;
  } cases[] = {{"", true}, {"--fault no-such-fault-line ", false}, {"--driver postscript ", true}};
  for (const Case &c : cases) {
    Printed r = Print(page, c.args);
    EXPECT_EQ(r.status == 0, c.ok) << c.args << r.output;
    EXPECT_FALSE(r.rootLeft) << c.args;
  }
}

// `set` lines reach the DEVMODE (by ID or by the model's option name,
// whether the model gives it as text or as a resource string) and the
// printer data; what the driver cannot take fails the run with the line.
TEST(PrintJob, SetLinesReachTheJobOrFailWithTheirLine) {
  const std::string page = "page\n  text 100 300 60 #000000 \"Set\"\nend\n";
  struct Case {
    const char *lines;
    bool printed;
    const char *found;  // in the printer's job when printed, else in the output
  } cases[] = {
      {"set 0x000C 3\n", true, "@CPYS=3"},
      {"set 12 4\n", true, "@CPYS=4"},
      {"set \"Colour Mode\" 1\n", true, "@CLMD=GRAYSCALE"},
      {"set \"colour mode\" 1\nset 0x010E 2\n", true, "@CLMD=COLOR"},  // the later line wins
      {"set 0x200D 0x02010000\n", true, ";KVQPL2-1.0.0,"},          // the driver version names the stream
      {"set \"Optional Tray 3 Unit\" 1\n", true, "KVPC="},         // a printer-data setting
      {"set Zoom \"big\"\n", false, "line 1: setting 0x0107 takes a number"},
      {"set \"No Such Setting\" 1\n", false, "line 1: the model has no setting named"},
      {"\nset 0xF00D 1\n", false, "line 2: no setting 0xF00D"},
      {"set 0x000C\n", false, "line 1: set ID"},
      {"set 0 1\n", false, "line 1: set ID"},
  };
  for (const Case &c : cases) {
    Printed r = Print(c.lines + page);
    if (c.printed) {
      EXPECT_EQ(r.status, 0) << c.lines << r.output;
      EXPECT_NE(r.job.find(c.found), std::string::npos) << c.lines;
    } else {
      EXPECT_NE(r.status, 0) << c.lines;
      EXPECT_NE(r.output.find(c.found), std::string::npos) << c.lines << " gave: " << r.output;
      EXPECT_TRUE(r.job.empty()) << c.lines;
    }
  }
}

}  // namespace
