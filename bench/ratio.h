// Benchmarks that matter as ratios: each one's speed is read from the same
// run as its baseline's (memcpy, libjpeg alone, LittleCMS), so the figure
// holds on any machine. A benchmark reports its speed with
// SetBytesProcessed or SetItemsProcessed; the main prints every ratio whose
// two sides ran.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

namespace bench {

struct Ratio {
  const char *what;      // printed
  const char *subject;   // benchmark name with its arguments, "BM_Code/2"
  const char *baseline;  // benchmark name; none: the goal is a speed itself
  double goal;           // subject speed / baseline speed at least this; 0: no goal
};

// The baseline of a writer into memory: its bytes appended to a reserved
// vector again and again, as its memory sink takes them.
void CopyLoop(benchmark::State &state, const std::vector<unsigned char> &bytes);

// Runs the benchmarks and prints the ratios; exit status 0 unless a
// benchmark failed to run (goals are shown, never enforced: machines differ).
int Main(int argc, char **argv, std::initializer_list<Ratio> ratios);

}  // namespace bench
