#include "bench/ratio.h"

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace bench {
namespace {

// Keeps each run's speed by the benchmark's base name while the console
// reporter prints as usual. With repetitions the median is kept: on a shared
// machine one run of a pair may meet a load the other did not
// (--benchmark_enable_random_interleaving spreads it over both).
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> speed;
  std::map<std::string, bool> fromMedian;
  bool failed = false;

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.error_occurred) failed = true;
      if (r.error_occurred) continue;
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      std::string name = r.run_name.str();
      if (!median && fromMedian[name]) continue;
      fromMedian[name] = median;
      for (const char *key : {"bytes_per_second", "items_per_second"}) {
        auto it = r.counters.find(key);
        if (it != r.counters.end() && it->second.value > 0) speed[name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

void CopyLoop(benchmark::State &state, const std::vector<unsigned char> &bytes) {
  std::vector<unsigned char> to;
  to.reserve(bytes.size());
  for (auto _ : state) {
    to.clear();
    to.insert(to.end(), bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

int Main(int argc, char **argv, std::initializer_list<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  benchmark::Shutdown();
  for (const Ratio &r : ratios) {
    auto s = c.speed.find(r.subject);
    if (s == c.speed.end()) continue;
    if (!r.baseline) {
      double ratio = s->second / r.goal;
      printf("ratio %-48s %8.3f  (speed %.1f, goal %.0f: %s)\n", r.what, ratio, s->second, r.goal,
             ratio >= 1 ? "met" : "NOT met");
      continue;
    }
    auto b = c.speed.find(r.baseline);
    if (b == c.speed.end()) continue;
    double ratio = s->second / b->second;
    if (r.goal > 0)
      printf("ratio %-48s %8.3f  (goal >= %.2f: %s)\n", r.what, ratio, r.goal, ratio >= r.goal ? "met" : "NOT met");
    else
      printf("ratio %-48s %8.3f\n", r.what, ratio);
  }
  return c.failed ? 1 : 0;
}

}  // namespace bench
