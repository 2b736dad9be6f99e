// Initial step size guess.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver_fixture.hpp"

namespace erk8::tests {
namespace {

double trial_x = 0.0;

// y' = RPAR(1) * y + RPAR(2), componentwise; remembers where it was evaluated.
void affine(const int& N, const double& X, const double* Y, double* F, double* RPAR, int*) {
  trial_x = X;
  for (int i = 0; i < N; ++i) F[i] = RPAR[0] * Y[i] + RPAR[1 + i];
}

struct Guess {
  double h;
  double heul;  // the trial step: the point of the trial evaluation, as X = 0
};

// HINIT for y' = lambda y + c from y0 at X = 0 with the tolerances atol, rtol: one element each
// with ITOL = 0, one per component with ITOL = 1.
Guess guess_with(std::vector<double> y0, double lambda, std::vector<double> c,
                 std::vector<double> atol, std::vector<double> rtol, int itol, double hmax,
                 double posneg) {
  const int N = static_cast<int>(y0.size());
  Workspace ws(N);
  ws.Y = y0;
  std::vector<double> rpar{lambda};
  rpar.insert(rpar.end(), c.begin(), c.end());
  StageVectors K = ws.stages();
  int IPAR = 0;
  affine(N, 0.0, ws.Y.data(), K.K1.data(), rpar.data(), &IPAR);
  const int tolerances = static_cast<int>(atol.size());
  const double h = HINIT(N, affine, 0.0, ws.y(), 5.0, posneg, K.K1, K.K2, K.K3, 8, hmax,
                         ConstRealArray(atol.data(), tolerances, "ATOL"),
                         ConstRealArray(rtol.data(), tolerances, "RTOL"), itol, rpar.data(),
                         &IPAR);
  const double heul = trial_x;
  for (int i = 1; i <= N; ++i) EXPECT_EQ(K.K3(i), ws.Y[i - 1] + heul * K.K1(i));
  return {h, heul};
}

Guess guess(std::vector<double> y0, double lambda, std::vector<double> c, double atol,
            double rtol, double hmax, double posneg = 1.0) {
  return guess_with(y0, lambda, c, {atol}, {rtol}, 0, hmax, posneg);
}

// For y' = lambda y from y = 1 with both tolerances tol: the trial step is 0.01 / lambda, the
// curvature estimate lambda^2 / (2 tol), and h = min(100 HEUL, (0.01 / DBIG)^(1/8), HMAX).
TEST(InitialStep, LinearProblemFollowsTheOrderCondition) {
  const Guess g = guess({1.0}, 2.0, {0.0}, 1e-6, 1e-6, 10.0);
  EXPECT_NEAR(g.heul, 0.005, 1e-17);
  EXPECT_NEAR(g.h, std::pow(0.01 / 2.0e6, 0.125), 1e-15);
}

// With ITOL = 1 each component is scaled by its own tolerances, SCAL_i = 2 tol_i here, so that
// DBIG = lambda^2 sqrt(S) with S the sum of 1 / SCAL_i^2.
TEST(InitialStep, PerComponentTolerancesScaleTheirOwnComponent) {
  const Guess g =
      guess_with({1.0, 1.0}, 2.0, {0.0, 0.0}, {1e-6, 1e-3}, {1e-6, 1e-3}, 1, 10.0, 1.0);
  const double S = 1.0 / (2e-6 * 2e-6) + 1.0 / (2e-3 * 2e-3);
  EXPECT_NEAR(g.heul, 0.005, 1e-17);
  EXPECT_NEAR(g.h, std::pow(0.01 / (4.0 * std::sqrt(S)), 0.125), 1e-15);
}

TEST(InitialStep, BoundedByHundredTrialStepsAndByHmax) {
  EXPECT_NEAR(guess({1.0}, 2.0, {0.0}, 1.0, 1.0, 10.0).h, 0.5, 1e-15);  // 100 * HEUL
  const Guess capped = guess({1.0}, 2.0, {0.0}, 1e-6, 1e-6, 0.001);
  EXPECT_EQ(capped.heul, 0.001);
  EXPECT_EQ(capped.h, 0.001);
  const Guess zero = guess({1.0}, 2.0, {0.0}, 1e-6, 1e-6, 0.0);
  EXPECT_EQ(zero.heul, 0.0);
  EXPECT_EQ(zero.h, 0.0);
}

TEST(InitialStep, BackwardTrialStepAndNegativeResult) {
  const Guess g = guess({1.0}, 2.0, {0.0}, 1e-6, 1e-6, 10.0, -1.0);
  EXPECT_NEAR(g.heul, -0.005, 1e-17);
  EXPECT_NEAR(g.h, -std::pow(0.01 / 2.0e6, 0.125), 1e-15);
}

TEST(InitialStep, StateAtRestTakesTheSmallestGuess) {
  const Guess g = guess({1.0, -3.0}, 0.0, {0.0, 0.0}, 1e-6, 1e-6, 10.0);
  EXPECT_EQ(g.heul, 1.0e-6);
  EXPECT_EQ(g.h, 1.0e-6);
  EXPECT_EQ(guess({1.0}, 0.0, {0.0}, 1e-6, 1e-6, 1e-7).h, 1e-7);
}

TEST(InitialStep, ZeroStateTakesTheSmallestTrialStep) {
  const Guess g = guess({0.0}, 0.0, {1.0}, 1e-6, 1e-6, 10.0);
  EXPECT_EQ(g.heul, 1.0e-6);
  EXPECT_NEAR(g.h, 1.0e-4, 1e-19);
}

// The two thresholds are inclusive: sums exactly at 1e-10 and DBIG exactly 1e-15 take the
// fallbacks (the chosen components make the sum of squares exactly 1e-10).
TEST(InitialStep, ThresholdsAreInclusive) {
  const Guess at_threshold =
      guess({1.0, 1.0}, 0.0, {9.999999999999999e-06, 1.6077746776921858e-13}, 1.0, 0.0, 1e9);
  EXPECT_EQ(at_threshold.heul, 1.0e-6);
  EXPECT_EQ(guess({0.0}, 0.0, {1e-15}, 1.0, 0.0, 10.0).h, 1.0e-6);
  EXPECT_NEAR(guess({0.0}, 0.0, {2e-15}, 1.0, 0.0, 10.0).h, 1.0e-4, 1e-19);
}

}  // namespace
}  // namespace erk8::tests
