// Whole jobs through the print runner, for the end-to-end tests.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace e2e {

struct Printed {
  int status = -1;
  std::string output;  // stdout and stderr
  std::string job;     // the printer's job file
};

inline std::string Slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Prints a job script (its text) with the print runner in a fresh host root.
inline Printed Print(const std::string &script) {
  char dir[] = "/tmp/e2e-XXXXXX";
  Printed r;
  if (!mkdtemp(dir)) return r;
  const std::string d = dir, jobFile = d + "/job.txt", out = d + "/job.prn", log = d + "/log.txt";
  std::ofstream(jobFile) << script;
  const std::string cmd = std::string(ORVU_BIN_DIR) + "/printjob " + jobFile + " " + out + " > " + log + " 2>&1";
  int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.output = Slurp(log);
  r.job = Slurp(out);
  std::system(("rm -rf " + d).c_str());
  return r;
}

inline size_t Count(const std::string &hay, const std::string &needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace e2e
