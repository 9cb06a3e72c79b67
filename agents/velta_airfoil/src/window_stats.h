// Statistics of the tail of an iteration history: what a converged steady
// RANS coefficient is (the mean over the last iterations) and how settled it
// is (the spread over them).

#ifndef VELTA_AIRFOIL_WINDOW_STATS_H_
#define VELTA_AIRFOIL_WINDOW_STATS_H_

#include <vector>

namespace airfoil {

struct WindowStats {
  int samples = 0;
  double mean = 0;
  double min = 0;
  double max = 0;
  double spread = 0;  // max - min
  double std_dev = 0;
};

// Over the last `window` values (all of them when fewer).
// REQUIRES: !values.empty(), window >= 1.
WindowStats window_stats(const std::vector<double>& values, int window);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_WINDOW_STATS_H_
