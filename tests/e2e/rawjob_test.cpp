// A raw job through the print runner: the file's bytes reach the printer
// unchanged inside the language monitor's job wrapper.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/printed.h"

namespace {

struct RawRun {
  int status = -1;
  std::string output, received, printerTimes;
};

RawRun PrintRaw(const std::string *data, bool timed = false) {
  char dir[] = "/tmp/e2e-raw-XXXXXX";
  RawRun r;
  if (!mkdtemp(dir)) return r;
  const std::string d = dir, in = d + "/in.bin", out = d + "/out.prn", log = d + "/log.txt", times = d + "/times";
  if (data) std::ofstream(in, std::ios::binary) << *data;
  const std::string cmd = std::string(ORVU_BIN_DIR) + "/printjob " + (timed ? "--printer-times " + times + " " : "") +
                          "--raw " + in + " " + out + " > " + log + " 2>&1";
  int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.output = e2e::Slurp(log);
  r.received = e2e::Slurp(out);
  r.printerTimes = e2e::Slurp(times);
  std::system(("rm -rf " + d).c_str());
  return r;
}

TEST(RawJob, TheFileReachesThePrinterByteForByte) {
  // Several of the runner's pieces, with what a PJL scanner might take
  // for its own: universal exits, PJL lines, NULs, a stretch of no line
  // end. (A leading universal exit is the monitor's to replace by its own
  // header, so the file starts with other bytes.)
  std::string data = "%!raw\n\x1b%-12345X@PJL JOB NAME=\"inner\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
  std::mt19937 rng(26);
  for (size_t i = 0; i < 200 * 1024; ++i) data += static_cast<char>(rng());
  data += std::string(100 * 1024, '\0') + "\x1b%-12345X@PJL EOJ\r\n";
  RawRun r = PrintRaw(&data);
  ASSERT_EQ(r.status, 0) << r.output;
  size_t at = r.received.find(data.substr(0, 64));
  ASSERT_NE(at, std::string::npos) << "the file's first bytes";
  EXPECT_EQ(r.received.compare(at, data.size(), data), 0) << "every byte in order";
  EXPECT_NE(r.received.find("@PJL EOJ NAME=", at + data.size()), std::string::npos) << "the monitor's end of job";
}

TEST(RawJob, ThePrintersOwnTimesAreWrittenWhereAsked) {
  const std::string data(4 << 20, 'r');
  RawRun r = PrintRaw(&data, true);
  ASSERT_EQ(r.status, 0) << r.output;
  double user = -1, sys = -1;
  ASSERT_EQ(std::sscanf(r.printerTimes.c_str(), "user %lf\nsystem %lf", &user, &sys), 2) << r.printerTimes;
  EXPECT_GE(user, 0.0);
  EXPECT_GE(sys, 0.0);
  EXPECT_GT(user + sys, 0.0) << "4 MB received and written";
}

TEST(RawJob, AFileThatIsNotThereFailsWithItsName) {
  RawRun r = PrintRaw(nullptr);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;
}

}  // namespace
