// The Latin hypercube sampler of corvane.base.lhs: design points for
// training data over given parameter ranges.
//
// A design of n points in d dimensions is a true Latin hypercube: each of the
// n equal strata of every dimension holds exactly one point, placed at the
// stratum's centre. The design starts from one random permutation per
// dimension and is then improved by swapping two points' strata within one
// dimension, which keeps the Latin property: first towards a low centred L2
// discrepancy (uniform coverage), then towards a larger smallest pairwise
// distance (no two points close together) without giving back more than a
// sliver of the discrepancy won. The effort is bounded by a number of
// candidate swaps that grows with n and d up to a fixed ceiling.
//
// Randomness comes from std::mt19937_64 with our own integer transform, so a
// seed gives the same design with every standard library. The orchestrator's
// records state the seed 0, which is the seed generate_lhs_samples uses.

#ifndef CORVANE_BASE_LHS_H_
#define CORVANE_BASE_LHS_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "velta/json.h"

namespace corvane::lhs {

inline constexpr uint64_t kSeed = 0;
// Beyond this many rows the design is a plain random Latin hypercube: the
// optimisation keeps an n-by-n table, which would grow past a few tens of
// megabytes.
inline constexpr int64_t kMaxOptimizedSamples = 2048;
// Nor is it optimised when setting up its tables (n * n * d steps) would take
// more than a few seconds.
inline constexpr int64_t kMaxOptimizedWork = 1'000'000'000;
// The most rows one call produces, so that a request cannot exhaust memory.
inline constexpr int64_t kMaxSamples = 100000;
inline constexpr double kDiscrepancySlack = 0.0;

struct DesignOptions {
  uint64_t seed = kSeed;
  // Candidate swaps of each improvement stage; negative: chosen from n and d.
  int64_t discrepancy_swaps = -1;
  int64_t distance_swaps = -1;
  // How far (relative) the distance stage may raise the discrepancy that
  // the discrepancy stage reached.
  double discrepancy_slack = kDiscrepancySlack;
};

// n points in d dimensions. strata[k][i] is the stratum (0..n-1) of point i
// in dimension k; every column is a permutation of 0..n-1.
struct Design {
  int64_t n = 0;
  int64_t d = 0;
  std::vector<std::vector<int32_t>> strata;

  // The point's coordinate in the unit cube: the centre of its stratum.
  double unit(int64_t point, int64_t dimension) const {
    return (strata[dimension][point] + 0.5) / static_cast<double>(n);
  }
};

// REQUIRES: 1 <= n <= kMaxSamples, d >= 1.
Design latin_hypercube(int64_t n, int64_t d, const DesignOptions& options = {});

// Squared centred L2 discrepancy of the design's unit-cube points (the value
// scipy.stats.qmc.discrepancy(method="CD") reports). O(n^2 d).
double centred_l2_discrepancy(const Design& design);

// Smallest Euclidean distance between two of the design's unit-cube points;
// 0 for fewer than two points. O(n^2 d).
double min_pairwise_distance(const Design& design);

// The sampler the orchestrator calls. parameter_bounds maps each parameter
// name to [lower, upper]; returns (the bounds as floating-point pairs, one
// row per sample mapping every parameter name to its value, both in the
// order of the bounds). Throws TypeError when parameter_bounds is not an
// object; ValueError naming the parameter for malformed bounds, and for
// n_samples outside 1..kMaxSamples or no parameter at all.
std::pair<velta::Json, velta::Json> generate_lhs_samples(const velta::Json& parameter_bounds,
                                                         int64_t n_samples);

}  // namespace corvane::lhs

#endif  // CORVANE_BASE_LHS_H_
