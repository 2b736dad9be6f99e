// The dense solution of a whole integration: what it refuses, and which step it uses at an
// exact step end.
#include <gtest/gtest.h>

#include <erk8/erk8.hpp>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "modern_problems.hpp"

namespace erk8::tests {
namespace {

Result dense_run() {
  Options o;
  o.rtol = 1e-10;
  o.atol = 1e-10;
  o.dense_output = true;
  return solve(ExpSin{}, 0.0, 5.0, std::vector<double>{1.0, 1.0}, o);
}

TEST(Solution, RefusesWhatItCannotHold) {
  EXPECT_THROW(Solution(2, std::vector<std::size_t>{5}), std::invalid_argument);
  EXPECT_THROW(Solution(2, std::vector<std::size_t>{0, 2}), std::invalid_argument);
  const Result r = dense_run();
  const Solution& sol = *r.solution;
  EXPECT_THROW(sol.step(sol.steps()), std::out_of_range);
  Solution three(3, {});
  EXPECT_THROW(three.append(sol.step(0)), std::invalid_argument);
  EXPECT_THROW(three.append_point(0.0, std::vector<double>{1.0}), std::invalid_argument);
  EXPECT_EQ(three.steps(), 0u);
}

// Step k covers (t_begin, t_end]: at an exact step end the solution evaluates the step that ends
// there (the first step also covers its start), and the next step's start agrees to rounding.
TEST(Solution, AnExactStepEndBelongsToTheStepThatEndsThere) {
  const Result r = dense_run();
  const Solution& sol = *r.solution;
  ASSERT_GT(sol.steps(), 2u);
  EXPECT_EQ(sol(0.0), sol.step(0)(0.0));
  bool sides_differ = false;
  for (std::size_t k = 0; k + 1 < sol.steps(); ++k) {
    const double end = sol.step(k).t_end();
    const std::vector<double> left = sol.step(k)(end), right = sol.step(k + 1)(end);
    EXPECT_EQ(sol(end), left) << "step " << k;
    for (std::size_t i = 0; i < 2; ++i) {
      // At the end the interpolant adds y_new - y_old to y_old: rounding at the state's scale,
      // which is about 1 here.
      EXPECT_NEAR(left[i], right[i], 1e-15);
      sides_differ = sides_differ || left[i] != right[i];
    }
  }
  EXPECT_TRUE(sides_differ) << "no step end tells the two sides apart";
}

}  // namespace
}  // namespace erk8::tests
