// Benchmarks that matter as ratios: each one's speed is read from the same
// run as its baseline's (memcpy, libjpeg alone, LittleCMS), so the figure
// holds on any machine. A benchmark reports its speed with
// SetBytesProcessed or SetItemsProcessed; the main prints every ratio whose
// two sides ran.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>

namespace bench {

struct Ratio {
  const char *what;      // printed
  const char *subject;   // benchmark name with its arguments, "BM_Code/2"
  const char *baseline;  // benchmark name
  double goal;           // subject speed / baseline speed at least this; 0: no goal
};

// Runs the benchmarks and prints the ratios; exit status 0 unless a
// benchmark failed to run (goals are shown, never enforced: machines differ).
int Main(int argc, char **argv, std::initializer_list<Ratio> ratios);

}  // namespace bench
