// Every job of samples/jobs printed on the sample printer through the whole
// driver set, its printer file read back by the project's PCL XL reader:
// well formed, framed page by page, on PCL XL media sizes, in the colour
// the job asks for, and holding what the script drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"
#include "tools/printjob/jobscript.h"
#include "tools/xlread/printerfile.h"

namespace {

namespace fs = std::filesystem;
using xlread::PrinterFile;

enum Colour { kColour, kMono, kAuto };
constexpr int kCustom = -1, kAny = -2;

struct Expect {
  const char *job;
  size_t pages;  // 0: the job is stopped before it prints, and the run fails
  int media;     // the PCL XL media size of every page, kCustom for a custom size
  Colour colour;
  int rotation;  // SetPageRotation of every page, kAny
  int repeat;    // how often each text and image of the script is printed;
                 // negative: at least that often (stamps and headers add text)
  const char *pjl;  // in the PJL ahead of the stream, or none
  std::function<void(const PrinterFile &)> more;
};

size_t Chars(const xlread::Page &p) {
  size_t n = 0;
  for (const std::u16string &t : p.texts) n += t.size();
  return n;
}

std::u16string Joined(const xlread::Page &p) {
  std::u16string all;
  for (const std::u16string &t : p.texts) all += t;
  return all;
}

size_t Paths(const PrinterFile &f) {
  size_t n = 0;
  for (const xlread::Page &p : f.pages) n += p.paths;
  return n;
}

int Bits(const xlread::Image &im) {
  return im.depth == xl::e1Bit ? 1 : im.depth == xl::e4Bit ? 4 : im.mapping == xl::eDirectPixel ? 24 : 8;
}

// The top row of a printed image as the printer unpacked it.
std::vector<BYTE> TopRow(const xlread::Image &im) {
  const size_t n = std::min(im.pixels.size(), size_t((im.width * Bits(im) + 7) / 8));
  return std::vector<BYTE>(im.pixels.begin(), im.pixels.begin() + std::ptrdiff_t(n));
}

// The top row of a printed image with its pixels in the opposite order.
std::vector<BYTE> Mirrored(const xlread::Image &im) {
  const int bits = Bits(im);
  const std::vector<BYTE> top = TopRow(im);
  std::vector<BYTE> out(top.size(), 0);
  auto bit = [&](const std::vector<BYTE> &row, int64_t b) { return (row[size_t(b / 8)] >> (7 - b % 8)) & 1; };
  for (int64_t x = 0; x < im.width; ++x)
    for (int b = 0; b < bits; ++b) {
      const int64_t from = (im.width - 1 - x) * bits + b, to = x * bits + b;
      if (bit(top, from)) out[size_t(to / 8)] |= BYTE(0x80 >> (to % 8));
    }
  return out;
}

// Every image the script mirrors against its plain twin of the same size
// and depth: the printer gets the twin's pixels in the opposite order.
void CheckMirrored(const printjob::Job &script, const PrinterFile &f) {
  std::vector<const printjob::Command *> drawn;
  for (const printjob::Page &p : script.pages)
    for (const printjob::Command &c : p.commands)
      if (c.kind == printjob::Command::Image) drawn.push_back(&c);
  std::vector<const xlread::Image *> printed;
  for (const xlread::Page &p : f.pages)
    for (const xlread::Image &im : p.images) printed.push_back(&im);
  if (printed.size() != drawn.size()) return;  // the counts are checked on their own
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (!drawn[i]->mirror) continue;
    SCOPED_TRACE("mirrored image of line " + std::to_string(drawn[i]->line));
    size_t twin = drawn.size();
    for (size_t j = 0; j < drawn.size(); ++j)
      if (!drawn[j]->mirror && drawn[j]->n[2] == drawn[i]->n[2] && drawn[j]->n[3] == drawn[i]->n[3] &&
          drawn[j]->bits == drawn[i]->bits && drawn[j]->destWidth == drawn[i]->destWidth)
        twin = j;
    ASSERT_LT(twin, drawn.size()) << "the job has no plain twin of it";
    ASSERT_FALSE(TopRow(*printed[i]).empty());
    EXPECT_NE(TopRow(*printed[i]), TopRow(*printed[twin])) << "the pattern must show its direction";
    EXPECT_EQ(TopRow(*printed[i]), Mirrored(*printed[twin]));
  }
}

const std::vector<Expect> &Table() {
  using namespace xl;
  static const std::vector<Expect> rows = {
      {"sample", 2, eA4Paper, kColour, 0, 1, "@CLMD=COLOR", nullptr},
      {"paper-a4", 1, eA4Paper, kColour, 0, 1, "@DUPX=OFF\"",
       [](const PrinterFile &f) {
         EXPECT_EQ(f.pages[0].originX, 99) << "the model's 4.2 mm margins at 600 dpi";
         EXPECT_EQ(f.pages[0].originY, 99);
       }},
      {"margins", 1, eA4Paper, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         EXPECT_EQ(f.pages[0].originX, 236) << "the user's 10 mm left margin at 600 dpi";
         EXPECT_EQ(f.pages[0].originY, 472) << "and 20 mm top";
       }},
      {"paper-letter", 1, eLetterPaper, kColour, 0, 1, nullptr, nullptr},
      {"paper-legal", 1, eLegalPaper, kColour, 0, 1, nullptr, nullptr},
      {"paper-a5", 1, eA5Paper, kColour, 0, 1, nullptr, nullptr},
      {"paper-user", 1, kCustom, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         EXPECT_FLOAT_EQ(f.pages[0].customWidth, 150);
         EXPECT_FLOAT_EQ(f.pages[0].customHeight, 200);
       }},
      {"landscape", 2, eA4Paper, kColour, 90, 1, nullptr, nullptr},
      {"duplex-long", 2, eA4Paper, kColour, 0, 1, "@DUPX=LONG\"", nullptr},
      {"duplex-short", 2, eA4Paper, kColour, kAny, 1, "@DUPX=SHORT\"", nullptr},
      {"reverse", 3, eA4Paper, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         EXPECT_EQ(Chars(f.pages[0]), 5u) << "\"Three\" comes first";
         EXPECT_EQ(Chars(f.pages[2]), 3u) << "\"One\" comes last";
       }},
      {"copies-collated", 4, eA4Paper, kColour, 0, 2, "@CPYS=1\"", nullptr},
      {"copies-printer", 2, eA4Paper, kColour, 0, 1, "@CPYS=3\"", nullptr},
      {"nup-2", 2, eA4Paper, kColour, kAny, 1, nullptr, nullptr},
      {"nup-4", 2, eA4Paper, kColour, kAny, 1, nullptr, nullptr},
      {"nup-8", 2, eA4Paper, kColour, kAny, 1, nullptr, nullptr},
      {"nup-16", 2, eA4Paper, kColour, kAny, 1, nullptr, nullptr},
      {"nup-2-frames", 2, eA4Paper, kColour, kAny, 1, nullptr,
       [](const PrinterFile &f) { EXPECT_GE(Paths(f), 3u) << "a frame around each page"; }},
      {"nup-4-frames", 2, eA4Paper, kColour, kAny, 1, nullptr,
       [](const PrinterFile &f) { EXPECT_GE(Paths(f), 5u) << "a frame around each page"; }},
      {"poster", 4, eA4Paper, kColour, kAny, 4, nullptr,
       [](const PrinterFile &f) {
         for (const xlread::Page &p : f.pages) {
           EXPECT_GE(p.paths, 12u) << "crop marks on every sheet";
         }
       }},
      {"booklet", 2, eA4Paper, kColour, kAny, 1, nullptr, nullptr},
      {"form-overlay", 2, eA4Paper, kColour, 0, 1, nullptr, nullptr},
      {"form-registration", 1, eA4Paper, kColour, 0, 1, nullptr, nullptr},
      {"device-fonts", 1, eA4Paper, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         const std::u16string all = Joined(f.pages[0]);
         EXPECT_NE(all.find(u"Orvu Sans device font"), std::u16string::npos) << "device fonts print as characters";
         EXPECT_NE(all.find(u"Orvu Mono device font"), std::u16string::npos);
       }},
      {"substitution", 1, eA4Paper, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         // Each script text (cut into runs) in the device font that stands in for its face.
         const std::pair<std::u16string, std::string> want[] = {
             {u"Arial", "OrvuSans"}, {u"Courier", "OrvuMono"}, {u"Serif", "OrvuSans"}};
         const xlread::Page &p = f.pages[0];
         for (const auto &[start, font] : want) {
           size_t i = 0;
           while (i < p.texts.size() && p.texts[i].rfind(start, 0) != 0) ++i;
           ASSERT_LT(i, p.texts.size()) << xlread::Describe(f);
           EXPECT_EQ(p.textFonts[i].rfind(font, 0), 0u) << xlread::Describe(f);
         }
       }},
      {"text-styles", 1, eA4Paper, kColour, 0, 1, nullptr, nullptr},
      {"images", 1, eA4Paper, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         std::set<int> depths;
         for (const xlread::Image &im : f.pages[0].images) depths.insert(im.depth);
         EXPECT_EQ(depths, (std::set<int>{xl::e1Bit, xl::e8Bit}));
         bool stretched = false;
         for (const xlread::Image &im : f.pages[0].images)
           stretched |= im.width == 60 && im.destWidth == 600 && im.destHeight == 400;
         EXPECT_TRUE(stretched);
       }},
      {"direct-jpeg", 1, eA4Paper, kColour, 0, 1, nullptr, nullptr},
      {"shapes", 1, eA4Paper, kColour, 0, 1, nullptr,
       [](const PrinterFile &f) {
         EXPECT_GE(f.pages[0].paths, 4u);
         EXPECT_TRUE(f.pages[0].clipped);
       }},
      {"mono", 1, eA4Paper, kMono, 0, 1, "@CLMD=GRAYSCALE", nullptr},
      {"auto-colour", 2, eA4Paper, kAuto, 0, 1, "@CLMD=AUTO",
       [](const PrinterFile &f) {
         EXPECT_EQ(f.pages[0].colorComment, 1) << "the black page is judged gray";
         EXPECT_EQ(f.pages[1].colorComment, 3) << "the red one colour";
       }},
      // The overlays' own test reads their texts and places; here they are
      // printed jobs like any other.
      {"overlay_header", 3, eA4Paper, kColour, 0, -1, nullptr, nullptr},
      {"overlay_stamp", 2, eA4Paper, kColour, 0, -1, nullptr, nullptr},
      {"overlay_tiled", 1, eA4Paper, kColour, 0, -1, nullptr, nullptr},
      // The fax side; the first send of a fax sent to each destination in
      // turn (its cover sheet and pages); the fax jobs' own test reads every
      // send and header.
      {"fax", 3, eA4Paper, kMono, 0, 1, "@FANU=0301234567", nullptr},
      {"fax-once", 1, eA4Paper, kMono, 0, 1, "@FANU=0303333333", nullptr},
      {"fax-accounted", 1, eA4Paper, kMono, 0, 1, "@JOAU=3:U1234:", nullptr},
      {"resetdc", 2, eA4Paper, kColour, kAny, 1, nullptr,
       [](const PrinterFile &f) {
         EXPECT_EQ(f.pages[0].rotation, 0);
         EXPECT_EQ(f.pages[1].rotation, 90) << "landscape after ResetDC";
       }},
  };
  return rows;
}

std::string JobPath(const char *name) { return std::string(ORVU_SOURCE_DIR) + "/samples/jobs/" + name + ".job"; }

void Check(const Expect &e, const e2e::Printed &r) {
  SCOPED_TRACE(e.job);
  if (e.pages == 0) {
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_TRUE(r.job.empty()) << "nothing reached the printer";
    return;
  }
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" 0 drawing command(s) not drawn"), std::string::npos) << r.output;
  const PrinterFile f = xlread::ReadPrinterFile(r.job);
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.pages.size(), e.pages) << xlread::Describe(f);
  if (e.pjl) {
    EXPECT_NE(f.pjl.find(e.pjl), std::string::npos) << f.pjl;
  }

  for (size_t i = 0; i < f.pages.size(); ++i) {
    const xlread::Page &p = f.pages[i];
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(p.mediaSize, e.media);
    if (e.rotation != kAny) {
      EXPECT_EQ(p.rotation, e.rotation);
    }
    switch (e.colour) {
      case kMono:
        EXPECT_EQ(p.colorComment, 1);
        for (int c : p.colorSpaces) {
          EXPECT_EQ(c, xl::eGray);
        }
        for (const xlread::Image &im : p.images) {
          EXPECT_EQ(im.colorSpace, xl::eGray);
        }
        break;
      case kColour:
        // Replayed poster and booklet sides carry no page-colour comment.
        EXPECT_TRUE(p.colorComment == 3 || p.colorComment == -1) << p.colorComment;
        for (const xlread::Image &im : p.images) {
          EXPECT_NE(im.colorSpace, xl::eGray);
        }
        break;
      case kAuto: EXPECT_TRUE(p.colorComment == 1 || p.colorComment == 3) << p.colorComment; break;
    }
  }

  // What the script drew: its characters and its images, as often as the
  // job prints them.
  printjob::Job script;
  std::string err;
  ASSERT_TRUE(printjob::ParseScript(e2e::Slurp(JobPath(e.job)), &script, &err)) << err;
  size_t chars = 0, jpegs = 0;
  std::map<std::pair<int64_t, int64_t>, int> images;
  for (const printjob::Page &p : script.pages)
    for (const printjob::Command &c : p.commands) {
      if (c.kind == printjob::Command::Text || c.kind == printjob::Command::DevText) chars += c.text.size();
      if (c.kind == printjob::Command::Image || c.kind == printjob::Command::Jpeg) images[{c.n[2], c.n[3]}] += 1;
      if (c.kind == printjob::Command::Jpeg) ++jpegs;
    }
  size_t printedChars = 0, printedJpegs = 0;
  std::map<std::pair<int64_t, int64_t>, int> printed;
  for (const xlread::Page &p : f.pages) {
    printedChars += Chars(p);
    for (const xlread::Image &im : p.images) {
      printed[{im.width, im.height}] += 1;
      printedJpegs += im.jpeg ? 1 : 0;
    }
  }
  const int times = e.repeat < 0 ? -e.repeat : e.repeat;
  if (e.repeat < 0) {
    EXPECT_GE(printedChars, chars * size_t(times)) << xlread::Describe(f);
  } else {
    EXPECT_EQ(printedChars, chars * size_t(times)) << xlread::Describe(f);
  }
  EXPECT_EQ(printedJpegs, jpegs * size_t(times));
  for (const auto &[size, n] : images) {
    EXPECT_EQ(printed[size], n * times) << "image " << size.first << "x" << size.second;
  }
  CheckMirrored(script, f);
  if (e.more) e.more(f);
}

TEST(SampleJobs, EveryJobHasItsExpectations) {
  std::set<std::string> files, rows;
  for (const auto &entry : fs::directory_iterator(std::string(ORVU_SOURCE_DIR) + "/samples/jobs"))
    if (entry.path().extension() == ".job") files.insert(entry.path().stem().string());
  for (const Expect &e : Table()) rows.insert(e.job);
  EXPECT_EQ(files, rows);
}

TEST(SampleJobs, EveryJobPrintsRightOnTheSamplePrinter) {
  // Four jobs at a time, each with its own host root and printer.
  const std::vector<Expect> &rows = Table();
  std::vector<e2e::Printed> results(rows.size());
  for (size_t first = 0; first < rows.size(); first += 4) {
    std::vector<std::future<void>> running;
    for (size_t i = first; i < rows.size() && i < first + 4; ++i)
      running.push_back(std::async(std::launch::async,
                                   [&, i] { results[i] = e2e::Print(e2e::Slurp(JobPath(rows[i].job))); }));
    for (auto &r : running) r.get();
  }
  for (size_t i = 0; i < rows.size(); ++i) Check(rows[i], results[i]);
}

}  // namespace
