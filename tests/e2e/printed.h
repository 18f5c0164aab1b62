// Printing a job script with the print runner, and reading what reached
// the printer: the job file and the PCL XL operators of its stream.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/xl/xltags.h"
#include "tests/render/xl/xlreader.h"

namespace e2e {

struct Printed {
  int status = -1;
  std::string output;  // stdout and stderr
  std::string job;     // the printer's job file
  bool rootLeft = false;  // a host root of the run's own stayed behind
};

inline std::string Slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// `printjob`: the runner to run, the build's own when empty.
inline Printed Print(const std::string &script, const std::string &extraArgs = "", const std::string &printjob = "") {
  char dir[] = "/tmp/e2e-XXXXXX";
  Printed r;
  if (!mkdtemp(dir)) return r;
  const std::string d = dir, jobFile = d + "/job.txt", out = d + "/job.prn", log = d + "/log.txt";
  std::ofstream(jobFile) << script;
  const std::string runner = printjob.empty() ? std::string(ORVU_BIN_DIR) + "/printjob" : printjob;
  const std::string cmd = "TMPDIR=" + d + " " + runner + " " + extraArgs + jobFile +
                          " " + out + " > " + log + " 2>&1";
  int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.output = Slurp(log);
  r.job = Slurp(out);
  r.rootLeft = std::system(("ls -d " + d + "/printjob-* > /dev/null 2>&1").c_str()) == 0;
  std::system(("rm -rf " + d).c_str());
  return r;
}

inline Printed PrintSample(const std::string &name) {
  return Print(Slurp(std::string(ORVU_SOURCE_DIR) + "/samples/jobs/" + name));
}

inline size_t Count(const std::string &hay, const std::string &needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The operators of the job's PCL XL stream (between its stream header line
// and the end of the job); not ok when there is none or it is malformed.
inline xltest::ReadResult Operators(const std::string &job) {
  xltest::ReadResult bad;
  size_t at = job.find(") HP-PCL XL;");
  if (at == std::string::npos || (at = job.find('\n', at)) == std::string::npos) {
    bad.error = "no PCL XL stream";
    return bad;
  }
  size_t end = job.find("\x1b%-12345X", at);
  if (end == std::string::npos) end = job.size();
  std::vector<BYTE> bytes(job.begin() + long(at + 1), job.begin() + long(end));
  return xltest::readXl(bytes, xltest::ReadMode::Operators);
}

// The origin each page of a printed job sets, in order.
inline std::vector<std::pair<int64_t, int64_t>> PageOrigins(const Printed &r) {
  EXPECT_EQ(r.status, 0) << r.output;
  xltest::ReadResult ops = Operators(r.job);
  EXPECT_TRUE(ops.ok) << ops.error;
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const xltest::Operator &o : ops.ops)
    if (o.tag == xl::kSetPageOrigin)
      if (const xltest::Attribute *a = o.find(xl::kPageOrigin)) out.emplace_back(a->value.integer(0), a->value.integer(1));
  return out;
}

}  // namespace e2e
