// The whole road: the mixed page (bench/mixed.page) printed through
// tools/printjob to the simulated printer, in pages per second of CPU (the
// runner's own CPU time, start-up and driver installation included), and
// the page pipeline alone: what each page past the first adds.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/ratio.h"

namespace {

std::string Job(int pages) {
  std::ifstream f(ORVU_SOURCE_DIR "/bench/mixed.page");
  std::stringstream page;
  page << f.rdbuf();
  std::string job = "document \"Road\"\ncolor on\n";
  for (int p = 1; p <= pages; ++p) {
    std::string one = page.str();
    for (size_t at; (at = one.find("@N@")) != std::string::npos;) one.replace(at, 3, std::to_string(p));
    job += one;
  }
  return job;
}

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of one run of the runner, or a negative value when it failed.
double Print(int pages) {
  char dir[] = "/tmp/road-bench-XXXXXX";
  if (!mkdtemp(dir)) return -1;
  const std::string d = dir;
  std::ofstream(d + "/job.txt") << Job(pages);
  const std::string cmd =
      std::string(ORVU_BIN_DIR "/printjob ") + d + "/job.txt " + d + "/out.prn > " + d + "/log 2>&1";
  double before = ChildCpuSeconds();
  int rc = std::system(cmd.c_str());
  double cpu = ChildCpuSeconds() - before;
  std::system(("rm -rf " + d).c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? cpu : -1;
}

void BM_WholeRoad(benchmark::State &state) {
  const int pages = int(state.range(0));
  for (auto _ : state) {
    double cpu = Print(pages);
    if (cpu < 0) {
      state.SkipWithError("printjob failed");
      return;
    }
    state.SetIterationTime(cpu);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pages);
}

// A one-page job beside a longer one: the difference is the pages' own.
void BM_PagePipeline(benchmark::State &state) {
  const int pages = int(state.range(0));
  for (auto _ : state) {
    double one = Print(1), many = Print(pages);
    if (one < 0 || many < 0) {
      state.SkipWithError("printjob failed");
      return;
    }
    state.SetIterationTime(many > one ? many - one : 1e-9);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * (pages - 1));
}

BENCHMARK(BM_WholeRoad)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PagePipeline)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
  // Speeds are pages per CPU second; the ratios are against the goal of
  // 100 pages per CPU second, read as a baseline of that speed.
  return bench::Main(argc, argv,
                     {{"whole road, pages per CPU second / 100", "BM_WholeRoad/100/iterations:1/manual_time",
                       nullptr, 100},
                      {"page pipeline, pages per CPU second / 100", "BM_PagePipeline/100/iterations:1/manual_time",
                       nullptr, 100}});
}
