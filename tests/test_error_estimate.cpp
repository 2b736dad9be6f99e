// The guarded error estimate: where the fifth-order part collapses it is held up to the floor
// the last two accepted steps predict, a drop that the third-order part's change accounts for
// passes, the references are the estimates as computed, the norm does not dilute a component's
// error by those that do not move, and on y' = y cos t the achieved error stays near the
// tolerance where the combined estimate is deceived.
#include <gtest/gtest.h>

#include <erk8/core/error_estimate.hpp>
#include <erk8/erk8.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace erk8::tests {
namespace {

using core::combined_error;
using core::ErrorEstimate;
using core::ErrorSums;

constexpr double SAFE = 0.9;
constexpr double H_A = 0.1;
const ErrorSums ACCEPTED{1.0e-2, 1.0};  // R5 = 0.1, R3 = 1

// A guarded estimate whose last accepted step is (H_A, ACCEPTED).
ErrorEstimate after_accepted_step() {
  ErrorEstimate e(true, SAFE);
  e.of(1, H_A, ACCEPTED);
  e.accept();
  return e;
}

TEST(GuardedEstimate, FloorIsTheFifthOrderPartThatTheLastStepPredicts) {
  const double rho = std::pow(SAFE, 4.0);
  struct Case {
    const char* name;
    double h;
    ErrorSums sums;
    ErrorSums used;  // the sums the estimate is combined from
  };
  const double floor_same_step = (rho * 0.1) * (rho * 0.1);
  const std::vector<Case> cases{
      {"collapsed at the same step size", H_A, {0.0, 1.0}, {floor_same_step, 1.0}},
      // R5 ~ h^5 and R3 ~ h^3 with unchanged coefficients: the floor grows as q^5.
      {"collapsed at twice the step", 2 * H_A, {0.0, 64.0},
       {std::pow(rho * 0.1 * 32.0, 2.0), 64.0}},
      // c5 falls as c3^(3/2); in the sums, SUM5 as SUM3^(3/2).
      {"collapsed where the third-order part dropped: the floor drops with it", H_A,
       {0.0, 1.0e-4}, {floor_same_step * 1.0e-6, 1.0e-4}},
      {"a drop as the third-order part's to the power 3/2 passes", H_A, {1.0e-8, 1.0e-4},
       {1.0e-8, 1.0e-4}},
      {"a third-order part that rose is combined at its prediction", H_A, {0.0, 100.0},
       {floor_same_step, 1.0}},
      {"above the floor unchanged", H_A, {2.0e-2, 1.0}, {2.0e-2, 1.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ErrorEstimate e = after_accepted_step();
    EXPECT_DOUBLE_EQ(e.of(1, k.h, k.sums), combined_error(1, k.h, k.used));
  }
}

TEST(GuardedEstimate, FirstStepAndTheDefaultKeepTheCombinedEstimate) {
  const ErrorSums collapsed{0.0, 1.0};
  ErrorEstimate off(false, SAFE);
  off.of(1, H_A, ACCEPTED);
  off.accept();
  EXPECT_EQ(off.of(1, H_A, collapsed), 0.0);
  ErrorEstimate first(true, SAFE);
  EXPECT_EQ(first.of(1, H_A, collapsed), 0.0);
}

TEST(GuardedEstimate, StepsPredictAsComputedAndAFlooredOneWithTheOneBefore) {
  // A fifth-order part that stays small: the first step held up by the floor predicts too
  // little, so the one before it holds the second up too; the third passes as computed.
  ErrorEstimate e = after_accepted_step();
  const ErrorSums small{1.0e-12, 1.0};
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    EXPECT_GT(e.of(1, H_A, small), combined_error(1, H_A, small));
    e.accept();
  }
  EXPECT_EQ(e.of(1, H_A, small), combined_error(1, H_A, small));
  // After a step that passed on its own, only that step predicts.
  ErrorEstimate f = after_accepted_step();
  f.of(1, H_A, {5.0e-3, 1.0});
  f.accept();
  EXPECT_DOUBLE_EQ(f.of(1, H_A, {0.0, 1.0}),
                   combined_error(1, H_A, {std::pow(SAFE, 8.0) * 5.0e-3, 1.0}));
}

TEST(GuardedEstimate, VanishingPartsGiveNoNaNAndNaNPasses) {
  ErrorEstimate e(true, SAFE);
  e.of(1, H_A, {1.0e-2, 0.0});  // no third-order part to compare with
  e.accept();
  for (const ErrorSums collapsed : {ErrorSums{0.0, 1.0}, ErrorSums{0.0, 0.0}}) {
    const double held = e.of(1, H_A, collapsed);
    EXPECT_TRUE(std::isfinite(held));
    EXPECT_GT(held, 0.0);
  }
  EXPECT_TRUE(std::isnan(e.of(1, H_A, {std::numeric_limits<double>::quiet_NaN(), 1.0})));
}

// Components that do not move leave the guarded estimate as it is: y' = -y alone and beside
// seven constant components take the same steps to the same bits, where the root mean square of
// the combined estimate divides the moving component's error by sqrt(8) and lets its steps grow.
TEST(GuardedEstimate, ConstantComponentsDoNotDiluteTheError) {
  const auto decay = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = -y[0];
    for (std::size_t i = 1; i < y.size(); ++i) dydt[i] = 0.0;
  };
  Options options;
  options.rtol = options.atol = 1.0e-8;
  for (const bool guarded : {false, true}) {
    SCOPED_TRACE(guarded);
    options.guarded_error = guarded;
    const Result alone = solve(decay, 0.0, 10.0, std::vector<double>{1.0}, options);
    std::vector<double> padded_y0(8, 0.0);
    padded_y0[0] = 1.0;
    const Result padded = solve(decay, 0.0, 10.0, padded_y0, options);
    ASSERT_TRUE(alone.success() && padded.success());
    if (guarded) {
      EXPECT_EQ(padded.counts.naccept, alone.counts.naccept);
      EXPECT_EQ(padded.y[0], alone.y[0]);
    } else {
      EXPECT_LT(padded.counts.naccept, alone.counts.naccept);
    }
  }
}

// y' = y cos t on [0, 20], y(0) = 1: the fifth-order estimate of one component passes through
// zero, and at these tolerances the combined estimate accepts steps far too large.
TEST(GuardedEstimate, KeepsTheErrorOfYCosTNearTheTolerance) {
  const auto rhs = [](double t, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = y[0] * std::cos(t);
  };
  const double exact = std::exp(std::sin(20.0));
  for (const double tolerance : {1.0e-5, 1.0e-11, std::pow(10.0, -11.3)}) {
    SCOPED_TRACE(tolerance);
    Options options;
    options.rtol = options.atol = tolerance;
    const auto error_over_tolerance = [&](bool guarded) {
      options.guarded_error = guarded;
      const Result r = solve(rhs, 0.0, 20.0, std::vector<double>{1.0}, options);
      EXPECT_TRUE(r.success());
      return std::fabs(r.y[0] - exact) / (1.0 + exact) / tolerance;
    };
    EXPECT_GT(error_over_tolerance(false), 10.0);  // the fault this guards against
    EXPECT_LE(error_over_tolerance(true), 10.0);
  }
}

// The same over 1001 tolerances from 1e-3 to 1e-13: the combined estimate's error reaches 3400
// times the tolerance; a guard that took c5 to fall as c3, predicted from a floored step and let
// a rising err3 lower the estimate reached 340 (at 10^-3.89: a collapsed step whose third-order
// part shot up, then a step predicted by it alone).
TEST(GuardedEstimate, NoToleranceDeceivesItOnYCosT) {
  const auto rhs = [](double t, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = y[0] * std::cos(t);
  };
  const double exact = std::exp(std::sin(20.0));
  double worst_combined = 0.0, worst_guarded = 0.0;
  for (int k = 300; k <= 1300; ++k) {
    const double tolerance = std::pow(10.0, -k / 100.0);
    Options options;
    options.rtol = options.atol = tolerance;
    for (const bool guarded : {false, true}) {
      options.guarded_error = guarded;
      const Result r = solve(rhs, 0.0, 20.0, std::vector<double>{1.0}, options);
      const double ratio = std::fabs(r.y[0] - exact) / (1.0 + exact) / tolerance;
      double& worst = guarded ? worst_guarded : worst_combined;
      worst = std::max(worst, ratio);
    }
  }
  EXPECT_GT(worst_combined, 100.0);
  EXPECT_LE(worst_guarded, 100.0);
}

}  // namespace
}  // namespace erk8::tests
