// The fax sample jobs, printed on the sample printer's fax side: each
// destination reaches the printer in a job header, a fax sent to each
// destination in turn is one session per destination with its cover sheet
// ahead of the pages, and an accounted fax carries the IDs its user typed
// at the print-time prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/printed.h"
#include "tools/xlread/printerfile.h"

namespace {

// One job header and the PCL XL session behind it.
struct Session {
  std::string header;
  xlread::PrinterFile stream;
};

// The sessions of a printer file: each begins with its job header's
// comment lines (the monitor's wrapper stands ahead of the first).
std::vector<Session> Sessions(const std::string &job) {
  const std::string uel = "\x1b%-12345X", mark = "@PJL COMMENT DATE=";
  std::vector<size_t> starts;
  for (size_t at = job.find(mark); at != std::string::npos; at = job.find(mark, at + 1)) starts.push_back(at);
  std::vector<Session> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : job.size();
    const std::string part = uel + job.substr(starts[i], end - starts[i]);
    Session s;
    s.header = part.substr(0, part.find(") HP-PCL XL;"));
    s.stream = xlread::ReadPrinterFile(part);
    out.push_back(std::move(s));
  }
  return out;
}

size_t Drawn(const xlread::Page &p) { return p.texts.size() + p.paths + p.images.size(); }

std::vector<Session> PrintedSessions(const char *sample) {
  e2e::Printed r = e2e::PrintSample(sample);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" 0 drawing command(s) not drawn"), std::string::npos) << r.output;
  return Sessions(r.job);
}

TEST(FaxJobs, EachDestinationGetsItsOwnSendWithItsCoverSheet) {
  const std::vector<Session> sends = PrintedSessions("fax.job");
  const char *numbers[] = {"@FANU=0301234567{20}{30}", "@FANU=0407654321{20}{30}"};
  ASSERT_EQ(sends.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Session &s = sends[i];
    EXPECT_EQ(e2e::Count(s.header, "@FANU="), 1u) << s.header;
    EXPECT_NE(s.header.find(std::string("@PJL SET JOBATTR=\"") + numbers[i] + "\"\r\n"), std::string::npos)
        << s.header;
    ASSERT_TRUE(s.stream.ok) << s.stream.error;
    // The cover sheet, a blank page, then the fax's two pages.
    ASSERT_EQ(s.stream.pages.size(), 3u) << xlread::Describe(s.stream);
    EXPECT_EQ(Drawn(s.stream.pages[0]), 0u);
    EXPECT_EQ(s.stream.pages[0].mediaSize, xl::eA4Paper);
    EXPECT_GT(Drawn(s.stream.pages[1]), 0u);
    EXPECT_GT(Drawn(s.stream.pages[2]), 0u);
    EXPECT_NE(s.stream.trailer.find("@PJL EOJ"), std::string::npos) << "each send ends its session";
  }
}

TEST(FaxJobs, OneSendNamesEveryDestination) {
  const std::vector<Session> sends = PrintedSessions("fax-once.job");
  ASSERT_EQ(sends.size(), 1u);
  const std::string &h = sends[0].header;
  const size_t a = h.find("@FANU=0301111111"), b = h.find("@FANU=0302222222"), c = h.find("@FANU=0303333333");
  ASSERT_NE(a, std::string::npos) << h;
  ASSERT_NE(b, std::string::npos) << h;
  ASSERT_NE(c, std::string::npos) << h;
  EXPECT_TRUE(a < b && b < c) << "in the list's order";
  ASSERT_TRUE(sends[0].stream.ok) << sends[0].stream.error;
  EXPECT_EQ(sends[0].stream.pages.size(), 1u) << "no cover sheet";
}

TEST(FaxJobs, AccountedFaxCarriesTheTypedIds) {
  const std::vector<Session> sends = PrintedSessions("fax-accounted.job");
  ASSERT_EQ(sends.size(), 1u);
  const std::string &h = sends[0].header;
  EXPECT_NE(h.find("@PJL SET JOBATTR=\"@JOAU=3:U1234:"), std::string::npos) << "the typed user ID owns the job\n" << h;
  EXPECT_NE(h.find("@PJL SET JOBATTR=\"@ACNT=ACC-77\""), std::string::npos) << h;
  EXPECT_NE(h.find("@FANU=0301234567"), std::string::npos) << h;
}

}  // namespace

namespace {

// Without the document's job header the spool side could only write one
// of its own, which names no destination: the fax must fail, not go out.
TEST(FaxJobs, FaxWithoutTheDocumentsHeaderFailsInsteadOfGoingOutToNobody) {
  const e2e::Printed r = e2e::Print("printer fax\ndocument \"Memo\"\nfax \"0301234567\"\nset 0x0535 0\n"
                                    "page\n  text 320 700 120 #000000 \"Memo\"\nend\n");
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_EQ(r.job.find("@FANU="), std::string::npos);
  EXPECT_EQ(xlread::ReadPrinterFile(r.job).pages.size(), 0u) << r.output;
}

}  // namespace
