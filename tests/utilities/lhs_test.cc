// The Latin hypercube sampler of corvane.base.lhs: the Latin property,
// reproducibility, better space filling than a plain design, and the checks
// of the bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "corvane/base/lhs.h"
#include "velta/errors.h"

namespace {

using corvane::lhs::Design;
using corvane::lhs::DesignOptions;
using corvane::lhs::generate_lhs_samples;
using corvane::lhs::latin_hypercube;
using velta::Json;

// Every one of the n strata of every dimension holds exactly one point, and
// the point sits at the stratum's centre.
void expect_latin(const Design& design) {
  ASSERT_EQ(design.strata.size(), static_cast<size_t>(design.d));
  for (int64_t k = 0; k < design.d; ++k) {
    std::vector<int> seen(design.n, 0);
    for (int64_t i = 0; i < design.n; ++i) {
      const double u = design.unit(i, k);
      const auto stratum = static_cast<int64_t>(std::floor(u * design.n));
      ASSERT_GE(stratum, 0);
      ASSERT_LT(stratum, design.n);
      EXPECT_DOUBLE_EQ(u, (stratum + 0.5) / design.n);
      ++seen[stratum];
    }
    for (int64_t s = 0; s < design.n; ++s) {
      ASSERT_EQ(seen[s], 1) << "n=" << design.n << " d=" << design.d << " dim " << k;
    }
  }
}

TEST(LhsDesignTest, LatinForManySizes) {
  const std::vector<std::pair<int64_t, int64_t>> sizes = {
      {1, 1}, {1, 4}, {2, 1}, {2, 3}, {3, 2}, {7, 4}, {16, 1}, {50, 5}, {100, 20}, {257, 3},
      // Past the optimisation limit the design stays a plain Latin hypercube.
      {corvane::lhs::kMaxOptimizedSamples + 1, 2}};
  for (auto [n, d] : sizes) {
    SCOPED_TRACE("n=" + std::to_string(n) + " d=" + std::to_string(d));
    expect_latin(latin_hypercube(n, d));
  }
}

TEST(LhsDesignTest, ReproducibleFromItsSeed) {
  const Design first = latin_hypercube(60, 4);
  EXPECT_EQ(first.strata, latin_hypercube(60, 4).strata);
  EXPECT_EQ(first.strata, latin_hypercube(60, 4, DesignOptions{.seed = 0}).strata);
  EXPECT_NE(first.strata, latin_hypercube(60, 4, DesignOptions{.seed = 1}).strata);
}

TEST(LhsDesignTest, ClearlyBetterThanAPlainDesign) {
  for (auto [n, d] : std::vector<std::pair<int64_t, int64_t>>{{30, 2}, {100, 5}, {80, 12}}) {
    SCOPED_TRACE("n=" + std::to_string(n) + " d=" + std::to_string(d));
    const Design plain =
        latin_hypercube(n, d, DesignOptions{.discrepancy_swaps = 0, .distance_swaps = 0});
    const Design optimized = latin_hypercube(n, d);
    expect_latin(optimized);
    const double plain_cd = corvane::lhs::centred_l2_discrepancy(plain);
    const double cd = corvane::lhs::centred_l2_discrepancy(optimized);
    EXPECT_LT(cd, 0.8 * plain_cd);
    EXPECT_GT(corvane::lhs::min_pairwise_distance(optimized),
              1.3 * corvane::lhs::min_pairwise_distance(plain));
    // The distance stage keeps the discrepancy the first stage reached.
    const Design cd_only = latin_hypercube(n, d, DesignOptions{.distance_swaps = 0});
    EXPECT_LE(cd, corvane::lhs::centred_l2_discrepancy(cd_only) * (1 + 1e-12));
  }
}

TEST(LhsDesignTest, DiscrepancyMatchesTheDirectFormula) {
  // Two points in one dimension at 1/4 and 3/4: worked by hand,
  // 13/12 - 2/2 * 2 * (1 + 1/8 - 1/32) + 1/4 * (2 * 5/4 + 2 * 1).
  Design design{2, 1, {{0, 1}}};
  EXPECT_NEAR(corvane::lhs::centred_l2_discrepancy(design),
              13.0 / 12 - 2 * (1 + 1.0 / 8 - 1.0 / 32) + (2 * 1.25 + 2 * 1.0) / 4, 1e-15);
  EXPECT_DOUBLE_EQ(corvane::lhs::min_pairwise_distance(design), 0.5);
}

TEST(LhsSamplerTest, RowsFollowTheBoundsOrderAndStayInside) {
  Json bounds = Json::object();
  bounds["zeta"] = {-1, 1};
  bounds["alpha"] = {0.5, 0.75};
  bounds["mach"] = {100, 200.5};
  auto [parameters, samples] = generate_lhs_samples(bounds, 40);
  EXPECT_EQ(velta::dump_json(parameters),
            "{\n  \"zeta\": [\n    -1.0,\n    1.0\n  ],\n  \"alpha\": [\n    0.5,\n    0.75\n"
            "  ],\n  \"mach\": [\n    100.0,\n    200.5\n  ]\n}");
  ASSERT_EQ(samples.size(), 40u);
  for (const auto& [name, range] : bounds.items()) {
    const double lower = range[0].get<double>(), upper = range[1].get<double>();
    std::set<int64_t> strata;
    for (const auto& row : samples) {
      const double v = row.at(name).get<double>();
      ASSERT_GT(v, lower);
      ASSERT_LT(v, upper);
      strata.insert(static_cast<int64_t>(std::floor((v - lower) / (upper - lower) * 40)));
    }
    EXPECT_EQ(strata.size(), 40u) << name;
  }
  std::vector<std::string> keys;
  for (const auto& [key, value] : samples[7].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mach"}));
  // The same request gives the same rows.
  EXPECT_EQ(velta::dump_json(generate_lhs_samples(bounds, 40).second), velta::dump_json(samples));
}

TEST(LhsSamplerTest, OneSampleSitsInTheMiddleAndWideRangesStayFinite) {
  auto [parameters, samples] =
      generate_lhs_samples(Json{{"x", {2, 4}}, {"wide", {-1.7e308, 1.7e308}}}, 1);
  EXPECT_EQ(samples, Json::array({Json{{"x", 3.0}, {"wide", 0.0}}}));
  auto many = generate_lhs_samples(Json{{"wide", {-1.7e308, 1.7e308}}}, 9).second;
  for (const auto& row : many) EXPECT_TRUE(std::isfinite(row["wide"].get<double>()));
}

TEST(LhsSamplerTest, BadBoundsNameTheParameter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"x", 3}}, "Bounds of parameter `x` must be a list [lower, upper], not integer."},
      {Json{{"x", "0..1"}}, "Bounds of parameter `x` must be a list [lower, upper], not string."},
      {Json{{"x", Json::object({{"lo", 0}})}},
       "Bounds of parameter `x` must be a list [lower, upper], not object."},
      {Json{{"x", Json::array({1})}},
       "Bounds of parameter `x` must hold exactly two numbers [lower, upper], not 1."},
      {Json{{"x", {0, 1, 2}}},
       "Bounds of parameter `x` must hold exactly two numbers [lower, upper], not 3."},
      {Json{{"x", Json::array({"0", 1})}},
       "Lower bound of parameter `x` must be a number, not string."},
      {Json{{"x", {0, nullptr}}}, "Upper bound of parameter `x` must be a number, not null."},
      {Json{{"x", {true, 1}}}, "Lower bound of parameter `x` must be a number, not boolean."},
      {Json{{"x", {nan, 1}}}, "Lower bound of parameter `x` must be finite."},
      {Json{{"x", {0, -inf}}}, "Upper bound of parameter `x` must be finite."},
      {Json{{"x", {1, 1}}}, "Bounds of parameter `x` must have lower < upper, got [1.0, 1.0]."},
      {Json{{"x", {2.5, -1}}},
       "Bounds of parameter `x` must have lower < upper, got [2.5, -1.0]."},
      // The first bad parameter is named.
      {Json{{"ok", {0, 1}}, {"bad", {3, 2}}, {"worse", 1}},
       "Bounds of parameter `bad` must have lower < upper, got [3.0, 2.0]."},
      {Json::object(), "parameter_bounds must name at least one parameter."},
  };
  for (const auto& [bounds, message] : cases) {
    try {
      generate_lhs_samples(bounds, 5);
      ADD_FAILURE() << bounds.dump();
    } catch (const velta::ValueError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

TEST(LhsSamplerTest, BadCountsAndKinds) {
  const Json bounds{{"x", {0, 1}}};
  for (int64_t n : {0L, -3L, corvane::lhs::kMaxSamples + 1}) {
    try {
      generate_lhs_samples(bounds, n);
      ADD_FAILURE() << n;
    } catch (const velta::ValueError& error) {
      EXPECT_EQ(error.message(), n > 0 ? "n_samples must be at most 100000."
                                       : "n_samples must be greater than zero.");
    }
  }
  EXPECT_THROW(generate_lhs_samples(Json::array({Json::array({0, 1})}), 3), velta::TypeError);
}

}  // namespace
