// Prints one design of the corvane.base.lhs sampler for bench/lhs_bench.sh:
// the first line is "seconds <wall time> <processor time>" of building the
// design, then one line per point with its unit-cube coordinates.
//
// Usage: lhs_bench <n> <d> [discrepancy_swaps distance_swaps [slack]]
// Without arguments (as scripts/bench.sh runs every benchmark binary) it only
// says where the comparison is: bench/lhs_bench.sh runs it with SciPy.

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "corvane/base/lhs.h"

namespace {

// Processor time of this process, which a busy machine inflates less than
// the wall clock.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::printf("lhs_bench is the point driver of bench/lhs_bench.sh, which compares the "
                "sampler with SciPy\n");
    return 0;
  }
  if (argc != 3 && argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s <n> <d> [discrepancy_swaps distance_swaps [slack]]\n",
                 argv[0]);
    return 2;
  }
  const int64_t n = std::atoll(argv[1]), d = std::atoll(argv[2]);
  if (n < 1 || n > corvane::lhs::kMaxSamples || d < 1) {
    std::fprintf(stderr, "n must be in 1..%lld and d at least 1\n",
                 static_cast<long long>(corvane::lhs::kMaxSamples));
    return 2;
  }
  corvane::lhs::DesignOptions options;
  if (argc >= 5) {
    options.discrepancy_swaps = std::atoll(argv[3]);
    options.distance_swaps = std::atoll(argv[4]);
  }
  if (argc == 6) options.discrepancy_slack = std::atof(argv[5]);

  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const corvane::lhs::Design design = corvane::lhs::latin_hypercube(n, d, options);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpu = cpu_seconds() - cpu_start;

  std::printf("seconds %.6f %.6f\n", elapsed.count(), cpu);
  for (int64_t i = 0; i < n; ++i) {
    for (int64_t k = 0; k < d; ++k) {
      std::printf(k ? " %.17g" : "%.17g", design.unit(i, k));
    }
    std::printf("\n");
  }
  return 0;
}
