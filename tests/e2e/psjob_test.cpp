// Whole jobs through the sample PostScript printer: the host's core driver,
// the rendering plug-in, the spool side and the language monitor to the
// simulated printer. What arrives must be one PJL job around a conforming
// PostScript document that carries every feature the job asked for; where
// Ghostscript is installed, the document is also interpreted.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t Occurrences(const std::string &hay, const std::string &needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// One run of the runner on the PostScript printer, split into the PJL
// before the document, the document and what follows it.
struct PsJob {
  int status = -1;
  std::string log, head, ps, tail;
};

PsJob PrintOnPostScript(const std::string &script) {
  PsJob r;
  char dir[] = "/tmp/e2eps-XXXXXX";
  if (!mkdtemp(dir)) return r;
  const std::string d = dir;
  std::ofstream(d + "/job.txt") << script;
  const std::string cmd = std::string(ORVU_BIN_DIR) + "/printjob --driver postscript " + d + "/job.txt " + d +
                          "/job.prn > " + d + "/log.txt 2>&1";
  int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.log = ReadAll(d + "/log.txt");
  const std::string all = ReadAll(d + "/job.prn");
  fs::remove_all(d);
  size_t begin = all.find("%!PS-Adobe-3.0"), end = all.find("%%EOF\r\n");
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    r.head = all;
    return r;
  }
  end += 7;
  r.head = all.substr(0, begin);
  r.ps = all.substr(begin, end - begin);
  r.tail = all.substr(end);
  return r;
}

bool HaveGhostscript() { return std::system("command -v gs > /dev/null 2>&1") == 0; }

// Ghostscript's verdict: the sheet sides it printed, or -1 on any error.
int Interpret(const std::string &ps) {
  char dir[] = "/tmp/e2egs-XXXXXX";
  if (!mkdtemp(dir)) return -1;
  const std::string d = dir;
  std::ofstream(d + "/doc.ps", std::ios::binary) << ps;
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + d + "/doc.ps > " + d + "/out.txt 2>&1";
  int rc = std::system(cmd.c_str());
  std::string out = ReadAll(d + "/out.txt");
  fs::remove_all(d);
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0 || out.find("Error") != std::string::npos) {
    ADD_FAILURE() << out.substr(0, 2000);
    return -1;
  }
  return int(Occurrences(out, "%%BoundingBox:"));
}

// What every job on this printer must be. notDrawn: commands the printer
// cannot draw, which the runner reports (and so fails) while the rest of
// the job still prints.
void CheckWhole(const PsJob &r, size_t pages, const std::string &what, size_t notDrawn = 0) {
  SCOPED_TRACE(what);
  ASSERT_EQ(r.status, notDrawn ? 1 : 0) << r.log;
  EXPECT_NE(r.log.find(" " + std::to_string(notDrawn) + " drawing command(s) not drawn"), std::string::npos) << r.log;
  ASSERT_FALSE(r.ps.empty()) << r.head.substr(0, 400);
  const std::string all = r.head + r.ps + r.tail;
  EXPECT_EQ(Occurrences(all, "@PJL JOB"), 1u);
  EXPECT_EQ(Occurrences(all, "@PJL EOJ"), 1u);
  EXPECT_NE(r.head.find("@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"), std::string::npos);
  // The property records were taken by the spool side: none reach the printer.
  EXPECT_EQ(all.find("%KVPS PROPERTY"), std::string::npos);
  EXPECT_EQ(Occurrences(r.ps, "\r\n%%Page: "), pages);
  EXPECT_NE(r.ps.find("%%Pages: " + std::to_string(pages) + "\r\n"), std::string::npos);
  for (const char *section : {"%%EndComments", "%%BeginProlog", "%%EndProlog", "%%BeginSetup", "%%EndSetup",
                              "%%Trailer"})
    EXPECT_EQ(Occurrences(r.ps, std::string("\r\n") + section + "\r\n"), 1u) << section;
  // Plug-in insertions are balanced.
  EXPECT_EQ(Occurrences(r.ps, "%-OEMPluginInsertBegin"), Occurrences(r.ps, "%-OEMPluginInsertEnd"));
}

// A job that sets the PCL XL printer's settings by number or its own margins
// and font substitutes, draws with its device fonts or the direct-image
// escape, or names its fax side, is that printer's own.
bool ForTheXlPrinter(const std::string &script) {
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    line.erase(0, line.find_first_not_of(" \t"));
    if (line.rfind("set ", 0) == 0 && line.size() > 4 && isdigit(static_cast<unsigned char>(line[4]))) return true;
    for (const char *own : {"devtext ", "jpeg ", "printer ", "margins ", "substitute "})
      if (line.rfind(own, 0) == 0) return true;
  }
  return false;
}

std::vector<fs::path> SampleJobs() {
  std::vector<fs::path> jobs;
  for (const auto &e : fs::directory_iterator(std::string(ORVU_SOURCE_DIR) + "/samples/jobs"))
    if (e.path().extension() == ".job" && !ForTheXlPrinter(ReadAll(e.path().string()))) jobs.push_back(e.path());
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

// The lines of a script that begin with a word.
size_t LinesOf(const std::string &script, const std::string &word) {
  size_t n = 0;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    line.erase(0, line.find_first_not_of(" \t"));
    if (line.rfind(word, 0) == 0 && (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\r'))
      ++n;
  }
  return n;
}

TEST(PostScriptJob, EverySampleJobPrintsAsOneJobAroundAConformingDocument) {
  const bool gs = HaveGhostscript();
  auto jobs = SampleJobs();
  ASSERT_FALSE(jobs.empty());
  for (const fs::path &job : jobs) {
    const std::string script = ReadAll(job.string());
    PsJob r = PrintOnPostScript(script);
    // The PCL XL model's device fonts and the PCL XL driver's direct-JPEG
    // escape are not the PostScript printer's: those commands are not drawn.
    CheckWhole(r, LinesOf(script, "page"), job.filename().string(),
               LinesOf(script, "devtext") + LinesOf(script, "jpeg"));
    if (gs && !r.ps.empty()) {
      EXPECT_GT(Interpret(r.ps), 0) << job.filename();
    }
  }
  if (!gs) GTEST_SKIP() << "Ghostscript is not installed: the documents were checked, not interpreted";
}

TEST(PostScriptJob, EachFeatureOfTheJobReachesThePrinter) {
  const std::string sample = ReadAll(std::string(ORVU_SOURCE_DIR) + "/samples/jobs/sample.job");
  const bool gs = HaveGhostscript();
  const struct {
    const char *name;
    std::string lines;              // set up after the sample job's own setup lines
    std::vector<std::string> head;  // in the PJL ahead of the document
    std::vector<std::string> ps;    // in the document
    std::vector<std::string> notInPs;
    int sheets;  // sheet sides Ghostscript prints (0: not checked)
  } cases[] = {
      {"normal", "", {}, {"%%BeginFeature: *PageSize A4", "%%BeginFeature: *ColorModel CMYK", " rgb\r\n"},
       {"NumCopies", "@PJL SET HOLD"}, 2},
      {"copies collated", "copies 3\n", {}, {"<</NumCopies 3>> setpagedevice", "%%BeginFeature: *Collate True"}, {},
       0},
      {"copies uncollated", "copies 2\nset Collate \"False\"\n", {}, {"%%BeginFeature: *Collate False"}, {}, 0},
      {"duplex long", "duplex long\n", {}, {"%%BeginFeature: *Duplex DuplexNoTumble"}, {}, 2},
      {"duplex short", "duplex short\n", {}, {"%%BeginFeature: *Duplex DuplexTumble"}, {}, 2},
      {"mono", "color off\n", {}, {"%%BeginFeature: *ColorModel Gray", "/DeviceGray setcolorspace"}, {" rgb\r\n"}, 2},
      {"letter", "paper letter\n", {}, {"%%BeginFeature: *PageSize Letter", "%%BoundingBox: 0 0 612 792"}, {}, 2},
      {"landscape", "orientation landscape\n", {}, {"OEMPluginPaperOrientation 1\r\n"}, {}, 2},
      {"2-up", "set %PagePerSheet 2\n", {},
       {"OEMPluginPaperOrientation 1\r\n", "180 rotate\r\n", "OEMPluginFrameNup False"}, {}, 1},
      {"4-up", "set %PagePerSheet 4\n", {}, {"OEMPluginPaperOrientation 0\r\n"}, {"180 rotate"}, 1},
      {"secure",
       "set $JobType \"Secure\"\nset OEMSecurePrintUserName \"ann\"\nset OEMSecurePrintPIN \"1234\"\n",
       {"@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"1234\"\r\n"
        "@PJL SET USERNAME=\"ann\"\r\n@PJL SET JOBNAME=\"Sample job\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"},
       {},
       {},
       2},
      {"proof", "copies 2\nset $JobType \"Proof\"\nset OEMSecurePrintUserName \"ann\"\n",
       {"@PJL SET HOLD=PROOF\r\n@PJL SET USERNAME=\"ann\"\r\n"}, {"<</NumCopies 2>> setpagedevice"}, {}, 0},
      {"image rotation", "set $ImageRotation \"All\"\n", {},
       {"%%BeginResource: file OEMVerticalRotation 1.0 0", "OEMPluginDict /VerticalRotation get exec",
        "%%+ procset OEMVerticalRotation 1.0 0"},
       {},
       2},
      {"binding margin",
       "set $BindMarginLocation \"LeftSef\"\nset $BindMarginFrontWidth 5000\nset $BindMarginBackWidth 3000\n", {},
       {"/Custom/ProcSet findresource/setimageshift get exec"}, {}, 2},
      {"portability", "set %OutputFormat \"Portability\"\n", {}, {"/pagesave save def"}, {}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = sample;
    script.insert(script.find("\npage") + 1, c.lines);
    PsJob r = PrintOnPostScript(script);
    CheckWhole(r, 2, c.name);
    for (const std::string &s : c.head) EXPECT_NE(r.head.find(s), std::string::npos) << s << "\n" << r.head;
    for (const std::string &s : c.ps) EXPECT_NE(r.ps.find(s), std::string::npos) << s;
    for (const std::string &s : c.notInPs) EXPECT_EQ((r.head + r.ps).find(s), std::string::npos) << s;
    if (gs && !r.ps.empty()) {
      int sides = Interpret(r.ps);
      if (c.sheets) {
        EXPECT_EQ(sides, c.sheets);
      } else {
        EXPECT_GT(sides, 0);
      }
    }
  }
}

TEST(PostScriptJob, SettingsThePrinterDoesNotHaveAreRefusedWithTheirLine) {
  for (const char *line : {"set $JobType \"Boxed\"", "set Collate \"Maybe\"", "set %Unknown 1"}) {
    PsJob r = PrintOnPostScript(std::string(line) + "\npage\nrect 0 0 10 10 #000000\nend\n");
    EXPECT_NE(r.status, 0) << line;
    EXPECT_NE(r.log.find("line 1"), std::string::npos) << r.log;
  }
}

// A script written for the PCL XL printer still prints here: its model's
// settings are passed over, each with a note.
TEST(PostScriptJob, SettingsOfThePclXlModelArePassedOverWithANote) {
  PsJob r = PrintOnPostScript("set 0x0127 2\nset \"Pages per Sheet\" 2\npage\nrect 0 0 10 10 #000000\nend\n");
  CheckWhole(r, 1, "PCL XL settings");
  EXPECT_EQ(Occurrences(r.log, "a setting of the PCL XL printer"), 2u) << r.log;
}

}  // namespace
