#include "corvane/base/lhs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "velta/errors.h"

namespace corvane::lhs {
namespace {

using velta::Json;

// Uniform integers from std::mt19937_64 by rejection, the same on every
// standard library (std::uniform_int_distribution is not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : engine_(seed) {}

  // REQUIRES: bound >= 1. Uniform in [0, bound).
  uint64_t below(uint64_t bound) {
    const uint64_t threshold = (0 - bound) % bound;  // 2^64 mod bound
    for (;;) {
      uint64_t x = engine_();
      if (x >= threshold) return x % bound;
    }
  }

  // Two distinct values of [0, bound). REQUIRES: bound >= 2.
  std::pair<int64_t, int64_t> distinct_pair(int64_t bound) {
    int64_t i = static_cast<int64_t>(below(bound));
    int64_t j = static_cast<int64_t>(below(bound - 1));
    if (j >= i) ++j;
    return {i, j};
  }

 private:
  std::mt19937_64 engine_;
};

Design random_design(int64_t n, int64_t d, Rng& rng) {
  Design design;
  design.n = n;
  design.d = d;
  design.strata.assign(d, std::vector<int32_t>(n));
  for (auto& column : design.strata) {
    for (int64_t i = 0; i < n; ++i) column[i] = static_cast<int32_t>(i);
    for (int64_t i = n - 1; i > 0; --i) std::swap(column[i], column[rng.below(i + 1)]);
  }
  return design;
}

// The centred L2 discrepancy of a design, kept up to date under swaps so that
// the change a swap would make costs O(n) to evaluate.
//
// n^2 CD^2 = n^2 (13/12)^d - 2n sum_i P_i + sum_i sum_m C_im, with
//   P_i  = prod_k (1 + |x_ik - 1/2|/2 - (x_ik - 1/2)^2 / 2) and
//   C_im = prod_k (1 + |x_ik - 1/2|/2 + |x_mk - 1/2|/2 - |x_ik - x_mk|/2).
// Swapping two points' coordinates in dimension k changes only P and the C
// rows of those two points, one factor each.
class DiscrepancyTracker {
 public:
  explicit DiscrepancyTracker(const Design& design)
      : n_(design.n), d_(design.d), x_(d_, std::vector<double>(n_)), p_(n_),
        c_(static_cast<size_t>(n_ * n_)) {
    for (int64_t k = 0; k < d_; ++k) {
      for (int64_t i = 0; i < n_; ++i) x_[k][i] = design.unit(i, k);
    }
    fill_table();
    scaled_ = 0;
    for (int64_t i = 0; i < n_; ++i) {
      scaled_ -= 2.0 * n_ * p_[i];
      for (int64_t m = 0; m < n_; ++m) scaled_ += c(i, m);
    }
  }

  // The change of n^2 CD^2 when points i and j swap their coordinate k.
  double swap_delta(int64_t k, int64_t i, int64_t j) const {
    const std::vector<double>& col = x_[k];
    const double a = col[i], b = col[j];
    const double ha = half_offset(a), hb = half_offset(b);
    const double* ci = &c_[i * n_];
    const double* cj = &c_[j * n_];
    double cross = 0;
    for (int64_t m = 0; m < n_; ++m) {
      const double xm = col[m];
      const double hm = half_offset(xm);
      const double fa = 1.0 + ha + hm - 0.5 * std::fabs(a - xm);
      const double fb = 1.0 + hb + hm - 0.5 * std::fabs(b - xm);
      // c_im * (fb/fa - 1) + c_jm * (fa/fb - 1) with one division.
      cross += (fb - fa) * (ci[m] * fb - cj[m] * fa) / (fa * fb);
    }
    // The loop took m = i and m = j as ordinary partners; C_ij is unchanged
    // by the swap and the diagonal changes differently, so correct both.
    const double fab = 1.0 + ha + hb - 0.5 * std::fabs(a - b);
    const double faa = 1.0 + 2 * ha, fbb = 1.0 + 2 * hb;
    auto ratio_term = [&](double value, double from, double to) {
      return value * (to / from - 1.0);
    };
    // Terms the loop counted for m = i and m = j.
    cross -= ratio_term(ci[i], faa, fab) + ratio_term(cj[i], fab, faa);
    cross -= ratio_term(ci[j], fab, fbb) + ratio_term(cj[j], fbb, fab);
    const double diag = ratio_term(ci[i], faa, fbb) + ratio_term(cj[j], fbb, faa);
    const double pa = point_factor(a), pb = point_factor(b);
    const double dp = ratio_term(p_[i], pa, pb) + ratio_term(p_[j], pb, pa);
    return -2.0 * n_ * dp + diag + 2.0 * cross;
  }

  // Records that points i and j swapped their coordinate k. Only one
  // factor of each changed product moves, so the table is scaled in place;
  // the products drift by a few ulps over many swaps, far below the
  // differences the optimisation compares.
  void apply_swap(int64_t k, int64_t i, int64_t j, double delta) {
    std::vector<double>& col = x_[k];
    const double a = col[i], b = col[j];
    const double ha = half_offset(a), hb = half_offset(b);
    double* ci = &c_[i * n_];
    double* cj = &c_[j * n_];
    for (int64_t m = 0; m < n_; ++m) {
      if (m == i || m == j) continue;
      const double hm = half_offset(col[m]);
      const double fa = 1.0 + ha + hm - 0.5 * std::fabs(a - col[m]);
      const double fb = 1.0 + hb + hm - 0.5 * std::fabs(b - col[m]);
      ci[m] *= fb / fa;
      cj[m] *= fa / fb;
      c_[m * n_ + i] = ci[m];
      c_[m * n_ + j] = cj[m];
    }
    const double faa = 1.0 + 2 * ha, fbb = 1.0 + 2 * hb;
    ci[i] *= fbb / faa;
    cj[j] *= faa / fbb;
    const double pa = point_factor(a), pb = point_factor(b);
    p_[i] *= pb / pa;
    p_[j] *= pa / pb;
    std::swap(col[i], col[j]);
    scaled_ += delta;
  }

  // n^2 CD^2 minus its constant part, the quantity the swaps lower.
  double scaled() const { return scaled_; }
  // CD^2 itself.
  double value() const {
    return std::pow(13.0 / 12.0, static_cast<double>(d_)) + scaled_ / (double(n_) * n_);
  }

 private:
  static double half_offset(double x) { return 0.5 * std::fabs(x - 0.5); }
  static double point_factor(double x) {
    const double z = std::fabs(x - 0.5);
    return 1.0 + 0.5 * z - 0.5 * z * z;
  }
  double c(int64_t i, int64_t m) const { return c_[i * n_ + m]; }

  // Computes P and the upper triangle of C row by row, so that the row
  // being filled stays in cache across the dimensions, then mirrors it.
  void fill_table() {
    for (int64_t i = 0; i < n_; ++i) {
      double p = 1.0;
      for (int64_t k = 0; k < d_; ++k) p *= point_factor(x_[k][i]);
      p_[i] = p;
      double* row = &c_[i * n_];
      std::fill(row + i, row + n_, 1.0);
      for (int64_t k = 0; k < d_; ++k) {
        const double* col = x_[k].data();
        const double a = col[i], ha = half_offset(a);
        for (int64_t m = i; m < n_; ++m) {
          row[m] *= 1.0 + ha + half_offset(col[m]) - 0.5 * std::fabs(a - col[m]);
        }
      }
    }
    for (int64_t i = 0; i < n_; ++i) {
      for (int64_t m = 0; m < i; ++m) c_[i * n_ + m] = c_[m * n_ + i];
    }
  }

  int64_t n_, d_;
  std::vector<std::vector<double>> x_;  // x_[k][i]
  std::vector<double> p_;
  std::vector<double> c_;  // n_ by n_, symmetric
  double scaled_ = 0;
};

// Squared distances between points in stratum units, exact in integers, and
// the maximin criterion over them: the smallest distance, then how many
// pairs are that close (fewer is better). Each point also keeps its nearest
// distance and how many partners share it, so that a new smallest distance
// is found in O(n) when the last closest pair moves apart.
class DistanceTracker {
 public:
  explicit DistanceTracker(const Design& design)
      : n_(design.n), dist_(static_cast<size_t>(n_ * n_), 0), nearest_(n_),
        nearest_count_(n_), closest_partners_(n_) {
    for (const auto& col : design.strata) {
      for (int64_t i = 0; i < n_; ++i) {
        for (int64_t m = i + 1; m < n_; ++m) {
          const int64_t diff = col[i] - col[m];
          dist_[i * n_ + m] += diff * diff;
        }
      }
    }
    for (int64_t i = 0; i < n_; ++i) {
      for (int64_t m = i + 1; m < n_; ++m) dist_[m * n_ + i] = dist_[i * n_ + m];
    }
    for (int64_t i = 0; i < n_; ++i) refresh_nearest(i);
    find_closest_pairs();
  }

  // One of the points of a closest pair, chosen by rng.
  int64_t closest_point(Rng& rng) const {
    for (;;) {
      const int64_t i = static_cast<int64_t>(rng.below(n_));
      if (closest_partners_[i] > 0) return i;
    }
  }

  // Whether swapping the coordinate of points i and j in col improves the
  // criterion: no pair comes closer than the smallest distance and fewer
  // pairs stay at it.
  bool swap_improves(const std::vector<int32_t>& col, int64_t i, int64_t j) const {
    const int64_t a = col[i], b = col[j];
    const int64_t* di = &dist_[i * n_];
    const int64_t* dj = &dist_[j * n_];
    int64_t old_at_min = 0, new_at_min = 0;
    for (int64_t m = 0; m < n_; ++m) {
      if (m == i || m == j) continue;
      const int64_t xm = col[m];
      const int64_t change = (b - xm) * (b - xm) - (a - xm) * (a - xm);
      const int64_t ni = di[m] + change, nj = dj[m] - change;
      if (ni < min_ || nj < min_) return false;
      old_at_min += (di[m] == min_) + (dj[m] == min_);
      new_at_min += (ni == min_) + (nj == min_);
    }
    return new_at_min < old_at_min;
  }

  // REQUIRES: col is the column before the swap.
  void apply_swap(const std::vector<int32_t>& col, int64_t i, int64_t j) {
    const int64_t a = col[i], b = col[j];
    stale_.clear();
    for (int64_t m = 0; m < n_; ++m) {
      if (m == i || m == j) continue;
      const int64_t xm = col[m];
      const int64_t change = (b - xm) * (b - xm) - (a - xm) * (a - xm);
      set_distance(i, m, dist_[i * n_ + m] + change);
      set_distance(j, m, dist_[j * n_ + m] - change);
    }
    refresh_nearest(i);
    refresh_nearest(j);
    for (int64_t m : stale_) refresh_nearest(m);
    // The last closest pair moved apart: the smallest distance grew.
    if (count_ == 0) find_closest_pairs();
  }

 private:
  // Sets the distance of pair (i, m), m's nearest-partner record included;
  // i's record is refreshed by the caller.
  void set_distance(int64_t i, int64_t m, int64_t value) {
    const int64_t before = dist_[i * n_ + m];
    if (value == before) return;
    const int64_t shift = (value == min_) - (before == min_);
    closest_partners_[i] += shift;
    closest_partners_[m] += shift;
    count_ += shift;
    dist_[i * n_ + m] = value;
    dist_[m * n_ + i] = value;
    if (value < nearest_[m]) {
      nearest_[m] = value;
      nearest_count_[m] = 1;
    } else if (value == nearest_[m]) {
      ++nearest_count_[m];
    } else if (before == nearest_[m] && --nearest_count_[m] == 0) {
      stale_.push_back(m);
    }
  }

  void refresh_nearest(int64_t i) {
    int64_t best = std::numeric_limits<int64_t>::max(), count = 0;
    const int64_t* row = &dist_[i * n_];
    for (int64_t m = 0; m < n_; ++m) {
      if (m == i) continue;
      if (row[m] < best) {
        best = row[m];
        count = 1;
      } else if (row[m] == best) {
        ++count;
      }
    }
    nearest_[i] = best;
    nearest_count_[i] = count;
  }

  void find_closest_pairs() {
    min_ = *std::min_element(nearest_.begin(), nearest_.end());
    count_ = 0;
    for (int64_t i = 0; i < n_; ++i) {
      closest_partners_[i] = nearest_[i] == min_ ? nearest_count_[i] : 0;
      count_ += closest_partners_[i];
    }
    count_ /= 2;
  }

  int64_t n_;
  std::vector<int64_t> dist_;
  std::vector<int64_t> nearest_;           // per point: its smallest distance
  std::vector<int64_t> nearest_count_;     // per point: partners at nearest_
  std::vector<int64_t> closest_partners_;  // per point: partners at min_
  std::vector<int64_t> stale_;             // points whose nearest_ needs a rescan
  int64_t min_ = 0, count_ = 0;
};

// Candidate swaps per stage: enough for every entry of the design to be
// tried a few times, within a ceiling that bounds the time on large designs
// (each candidate costs O(n)).
int64_t default_discrepancy_swaps(int64_t n, int64_t d) {
  return std::clamp<int64_t>(20 * n * d, 20000, 50000);
}

int64_t default_distance_swaps(int64_t n, int64_t d) {
  return std::clamp<int64_t>(2 * n * d, 5000, 10000);
}

void lower_discrepancy(Design& design, DiscrepancyTracker& cd, int64_t swaps, Rng& rng) {
  for (int64_t t = 0; t < swaps; ++t) {
    const int64_t k = static_cast<int64_t>(rng.below(design.d));
    auto [i, j] = rng.distinct_pair(design.n);
    const double delta = cd.swap_delta(k, i, j);
    if (delta < 0) {
      cd.apply_swap(k, i, j, delta);
      std::swap(design.strata[k][i], design.strata[k][j]);
    }
  }
}

// Spreads the closest pairs apart while the discrepancy stays within
// `slack` (relative) of where it started.
void raise_min_distance(Design& design, DiscrepancyTracker& cd, int64_t swaps, double slack,
                        Rng& rng) {
  DistanceTracker dist(design);
  const double limit = cd.scaled() + slack * cd.value() * design.n * design.n;
  for (int64_t t = 0; t < swaps; ++t) {
    const int64_t i = dist.closest_point(rng);
    const int64_t k = static_cast<int64_t>(rng.below(design.d));
    int64_t j = static_cast<int64_t>(rng.below(design.n - 1));
    if (j >= i) ++j;
    std::vector<int32_t>& col = design.strata[k];
    if (!dist.swap_improves(col, i, j)) continue;
    const double delta = cd.swap_delta(k, i, j);
    if (cd.scaled() + delta > limit) continue;
    dist.apply_swap(col, i, j);
    cd.apply_swap(k, i, j, delta);
    std::swap(col[i], col[j]);
  }
}

std::string kind_phrase(const Json& value) {
  return std::string(velta::json_kind_name(value));
}

// The bounds of one parameter as a checked (lower, upper) pair.
std::pair<double, double> checked_bounds(const std::string& name, const Json& value) {
  const std::string who = "Bounds of parameter `" + name + "`";
  if (!value.is_array()) {
    throw velta::ValueError(who + " must be a list [lower, upper], not " + kind_phrase(value) +
                            ".");
  }
  if (value.size() != 2) {
    throw velta::ValueError(who + " must hold exactly two numbers [lower, upper], not " +
                            std::to_string(value.size()) + ".");
  }
  double ends[2];
  const char* which[2] = {"Lower", "Upper"};
  for (int e = 0; e < 2; ++e) {
    const Json& end = value[e];
    const std::string bound = std::string(which[e]) + " bound of parameter `" + name + "`";
    if (!end.is_number()) {
      throw velta::ValueError(bound + " must be a number, not " + kind_phrase(end) + ".");
    }
    ends[e] = end.get<double>();
    if (!std::isfinite(ends[e])) throw velta::ValueError(bound + " must be finite.");
  }
  if (!(ends[0] < ends[1])) {
    std::string text = who + " must have lower < upper, got [";
    velta::append_python_float(text, ends[0]);
    text += ", ";
    velta::append_python_float(text, ends[1]);
    throw velta::ValueError(text + "].");
  }
  return {ends[0], ends[1]};
}

}  // namespace

Design latin_hypercube(int64_t n, int64_t d, const DesignOptions& options) {
  Rng rng(options.seed);
  Design design = random_design(n, d, rng);
  if (n < 3 || n > kMaxOptimizedSamples || n * n * d > kMaxOptimizedWork) return design;
  DiscrepancyTracker cd(design);
  lower_discrepancy(design, cd,
                    options.discrepancy_swaps >= 0 ? options.discrepancy_swaps
                                                   : default_discrepancy_swaps(n, d),
                    rng);
  raise_min_distance(design, cd,
                     options.distance_swaps >= 0 ? options.distance_swaps
                                                 : default_distance_swaps(n, d),
                     options.discrepancy_slack, rng);
  return design;
}

double centred_l2_discrepancy(const Design& design) {
  const int64_t n = design.n, d = design.d;
  double point_sum = 0, pair_sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    double p = 1.0;
    for (int64_t k = 0; k < d; ++k) {
      const double z = std::fabs(design.unit(i, k) - 0.5);
      p *= 1.0 + 0.5 * z - 0.5 * z * z;
    }
    point_sum += p;
    for (int64_t m = 0; m < n; ++m) {
      double c = 1.0;
      for (int64_t k = 0; k < d; ++k) {
        const double a = design.unit(i, k), b = design.unit(m, k);
        c *= 1.0 + 0.5 * std::fabs(a - 0.5) + 0.5 * std::fabs(b - 0.5) - 0.5 * std::fabs(a - b);
      }
      pair_sum += c;
    }
  }
  const double nn = static_cast<double>(n);
  return std::pow(13.0 / 12.0, static_cast<double>(d)) - 2.0 / nn * point_sum +
         pair_sum / (nn * nn);
}

double min_pairwise_distance(const Design& design) {
  double best = std::numeric_limits<double>::infinity();
  for (int64_t i = 0; i < design.n; ++i) {
    for (int64_t m = i + 1; m < design.n; ++m) {
      double sum = 0;
      for (int64_t k = 0; k < design.d; ++k) {
        const double diff = design.unit(i, k) - design.unit(m, k);
        sum += diff * diff;
      }
      best = std::min(best, sum);
    }
  }
  return design.n < 2 ? 0.0 : std::sqrt(best);
}

std::pair<Json, Json> generate_lhs_samples(const Json& parameter_bounds, int64_t n_samples) {
  if (!parameter_bounds.is_object()) {
    throw velta::TypeError("parameter_bounds must be a map of parameter name to [lower, upper], "
                           "not " + kind_phrase(parameter_bounds) + ".");
  }
  std::vector<std::string> names;
  std::vector<std::pair<double, double>> bounds;
  for (const auto& [name, value] : parameter_bounds.items()) {
    bounds.push_back(checked_bounds(name, value));
    names.push_back(name);
  }
  if (names.empty()) throw velta::ValueError("parameter_bounds must name at least one parameter.");
  if (n_samples <= 0) throw velta::ValueError("n_samples must be greater than zero.");
  if (n_samples > kMaxSamples) {
    throw velta::ValueError("n_samples must be at most " + std::to_string(kMaxSamples) + ".");
  }

  const int64_t d = static_cast<int64_t>(names.size());
  const Design design = latin_hypercube(n_samples, d);

  Json parameters = Json::object();
  for (int64_t k = 0; k < d; ++k) {
    velta::append_member(parameters, names[k], Json::array({bounds[k].first, bounds[k].second}));
  }
  Json samples = Json::array();
  for (int64_t i = 0; i < n_samples; ++i) {
    Json row = Json::object();
    for (int64_t k = 0; k < d; ++k) {
      // lower*(1-t) + upper*t stays finite where upper - lower would not.
      const double t = design.unit(i, k);
      velta::append_member(row, names[k], bounds[k].first * (1.0 - t) + bounds[k].second * t);
    }
    samples.push_back(std::move(row));
  }
  return {std::move(parameters), std::move(samples)};
}

}  // namespace corvane::lhs
