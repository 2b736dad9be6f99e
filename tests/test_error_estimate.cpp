// The guarded error estimate: where the fifth-order part collapses it is held up to the floor
// the last accepted step predicts, a drop the third-order part shares passes, the reference is
// the estimate as computed, and on y' = y cos t the achieved error stays near the tolerance
// where the combined estimate is deceived.
#include <gtest/gtest.h>

#include <erk8/core/error_estimate.hpp>
#include <erk8/erk8.hpp>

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
    double sum5_used;  // the fifth-order sum the estimate is combined from
  };
  const double floor_same_step = (rho * 0.1) * (rho * 0.1);
  const std::vector<Case> cases{
      {"collapsed at the same step size", H_A, {0.0, 1.0}, floor_same_step},
      // R5 ~ h^5 and R3 ~ h^3 with unchanged coefficients: the floor grows as q^5.
      {"collapsed at twice the step", 2 * H_A, {0.0, std::pow(2.0, 6.0)},
       std::pow(rho * 0.1 * 32.0, 2.0)},
      {"a third-order part that grew does not raise the prediction", H_A, {0.0, 100.0},
       floor_same_step},
      {"a drop the third-order part shares passes", H_A, {1.0e-6, 1.0e-4}, 1.0e-6},
      {"collapsed where the third-order part dropped: the floor drops with it", H_A,
       {0.0, 1.0e-4}, floor_same_step * 1.0e-4},
      {"above the floor unchanged", H_A, {2.0e-2, 1.0}, 2.0e-2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ErrorEstimate e = after_accepted_step();
    EXPECT_DOUBLE_EQ(e.of(1, k.h, k.sums), combined_error(1, k.h, {k.sum5_used, k.sums.SUM3}));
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

TEST(GuardedEstimate, ReferenceIsTheEstimateAsComputed) {
  // A fifth-order part that stays small is not held up by the floor of an earlier step.
  ErrorEstimate e = after_accepted_step();
  const ErrorSums small{1.0e-12, 1.0};
  EXPECT_GT(e.of(1, H_A, small), combined_error(1, H_A, small));
  e.accept();
  EXPECT_EQ(e.of(1, H_A, small), combined_error(1, H_A, small));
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

}  // namespace
}  // namespace erk8::tests
