// Convergence orders: a wrong coefficient shows as a lower order of the step or the dense output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "problems.hpp"
#include "solver_fixture.hpp"

namespace erk8::tests {
namespace {

constexpr double XEND = 1.6;
constexpr int N = 2;

const Tolerances& loose() {
  static double tol[1] = {1.0};
  static const Tolerances TOL(0, ConstRealArray(tol, 1, "RTOL"), ConstRealArray(tol, 1, "ATOL"));
  return TOL;
}

// Takes `steps` fixed steps over [0, XEND] of the exp-sin problem; returns the largest error of
// the step results and, when `dense` is set, of the dense output inside every step.
double max_error(int steps, bool dense) {
  Workspace ws(N, N);
  ws.Y = exp_sin_solution(0.0);
  StageVectors K = ws.stages();
  const double H = XEND / steps;
  int IPAR = 0;
  Count NFCN = 0;
  double error = 0.0;
  for (int s = 0; s < steps; ++s) {
    const double X = s * H;
    if (dense) ws.Y = exp_sin_solution(X);  // local error of the dense output alone
    exp_sin(N, X, ws.Y.data(), K.K1.data(), nullptr, &IPAR);
    double XPH = 0.0, ERRNRM = 0.0;
    STEP8(N, exp_sin, X, ws.y(), H, K, loose(), nullptr, &IPAR, NFCN, XPH, ERRNRM);
    if (dense) {
      exp_sin(N, XPH, K.K5.data(), K.K4.data(), nullptr, &IPAR);
      DPREP8(N, exp_sin, X, ws.y(), H, K, ws.cont(), ws.icomp(), N, nullptr, &IPAR, NFCN);
      STEPREC.XBEG = X;
      for (double theta : {0.15, 0.4, 0.6, 0.85}) {
        const std::vector<double> exact = exp_sin_solution(X + theta * H);
        for (int i = 1; i <= N; ++i) {
          const double u = DENS8(i, X + theta * H, ws.CONT.data(), ws.ICOMP.data(), N);
          error = std::max(error, std::fabs(u - exact[i - 1]));
        }
      }
    }
    for (int i = 1; i <= N; ++i) ws.Y[i - 1] = K.K5(i);
    if (!dense) {
      const std::vector<double> exact = exp_sin_solution(XPH);
      for (int i = 1; i <= N; ++i) error = std::max(error, std::fabs(ws.Y[i - 1] - exact[i - 1]));
    }
  }
  return error;
}

// From `steps` to twice as many steps; an order condition of order 8 that fails gives about 7
// or less, a wrong low-order coefficient much less.
double observed_order(bool dense, int steps) {
  return std::log2(max_error(steps, dense) / max_error(2 * steps, dense));
}

TEST(Order, StepSolutionConvergesWithOrderEight) {
  for (int steps : {4, 8}) {
    const double order = observed_order(false, steps);
    EXPECT_GT(order, 7.4) << steps;
    EXPECT_LT(order, 8.8) << steps;
  }
}

// The continuous extension has order 7: its local error falls like h^8.
TEST(Order, DenseOutputLocalErrorFallsLikeTheEighthPower) {
  for (int steps : {4, 8}) {
    const double order = observed_order(true, steps);
    EXPECT_GT(order, 7.4) << steps;
    EXPECT_LT(order, 8.8) << steps;
  }
}

}  // namespace
}  // namespace erk8::tests
