// Dense output: the preparation after an accepted step and its evaluation by DENS8.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "problems.hpp"
#include "rec.hpp"
#include "solver_fixture.hpp"

namespace erk8::tests {
namespace {

int evaluations = 0;

void counted_exp_sin(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                     int* IPAR) {
  ++evaluations;
  exp_sin(N, X, Y, F, RPAR, IPAR);
}

// Takes one step of f from (X, Y), evaluates k13 into K4 as the loop does after an acceptance,
// prepares the dense output and records the step in STEPREC.
struct PreparedStep {
  PreparedStep(FDERIV f, int n, std::vector<double> y0, double x, double h,
               std::vector<int> icomp, double* rpar = nullptr)
      : ws(n, static_cast<int>(icomp.size())), K(ws.stages()), X(x), H(h) {
    ws.Y = y0;
    ws.ICOMP = icomp;
    int IPAR = 0;
    f(n, X, ws.Y.data(), K.K1.data(), rpar, &IPAR);
    std::vector<double> tol(n, 1e-6);
    const Tolerances TOL(0, ConstRealArray(tol.data(), 1, "RTOL"), ConstRealArray(tol.data(), 1, "ATOL"));
    double ERRNRM = 0.0;
    STEP8(n, f, X, ws.y(), H, K, TOL, rpar, &IPAR, NFCN, XPH, ERRNRM);
    f(n, XPH, K.K5.data(), K.K4.data(), rpar, &IPAR);
    before = ws.store;
    evaluations = 0;
    DPREP8(n, f, X, ws.y(), H, K, ws.cont(), ws.icomp(), ws.NRDENS, rpar, &IPAR, NFCN);
    STEPREC.XBEG = X;
  }
  double at(int ic, double x) {
    return DENS8(ic, x, ws.CONT.data(), ws.ICOMP.data(), ws.NRDENS);
  }
  double stored(int j, int i) const { return before[(j - 1) * ws.N + (i - 1)]; }

  Workspace ws;
  StageVectors K;
  double X, H, XPH = 0.0;
  Count NFCN = 0;
  std::vector<double> before;  // the vectors as the step left them
};

TEST(DenseOutput, PreparationEvaluatesThreeStagesAndKeepsTheStepResults) {
  PreparedStep p(counted_exp_sin, 2, {1.0, 1.0}, 0.0, 0.4, {2, 1});
  EXPECT_EQ(evaluations, 3);
  EXPECT_EQ(p.NFCN, 11 + 3);
  EXPECT_EQ(STEPREC.HLAST, 0.4);
  for (int i = 1; i <= 2; ++i) {
    for (int j : {1, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(p.ws.vector(j, "K")(i), p.stored(j, i));
  }
  // Blocks 0 and 1 hold the old solution and the change over the step, in ICOMP's order.
  EXPECT_EQ(p.ws.CONT[0], 1.0);
  EXPECT_EQ(p.ws.CONT[1], 1.0);
  EXPECT_EQ(p.ws.CONT[2], p.K.K5(2) - 1.0);
  EXPECT_EQ(p.ws.CONT[3], p.K.K5(1) - 1.0);
}

// A step of length zero (X = XEND with a given step size) has both ends at one point.
TEST(DenseOutput, EndsOfTheStepGiveTheOldAndTheNewSolution) {
  for (double H : {0.4, -0.4, 0.0}) {
    SCOPED_TRACE(H);
    PreparedStep p(exp_sin, 2, {1.0, 1.0}, 0.5, H, {1, 2});
    for (int ic = 1; ic <= 2; ++ic) {
      EXPECT_EQ(p.at(ic, p.X), p.ws.Y[ic - 1]);
      EXPECT_EQ(p.at(ic, p.X + H), p.ws.CONT[ic - 1] + p.ws.CONT[2 + ic - 1]);
      EXPECT_NEAR(p.at(ic, p.X + H), p.K.K5(ic), 1e-15);
    }
  }
}

// At the start of a step, and everywhere in a step of length zero, the value is the stored
// solution itself, even where a coefficient overflowed: no 0 * Inf reaches it.
TEST(DenseOutput, StartOfTheStepIsTheStoredSolutionDespiteOverflow) {
  const double INF = std::numeric_limits<double>::infinity();
  for (double H : {0.4, 0.0}) {
    SCOPED_TRACE(H);
    PreparedStep p(exp_sin, 2, {1.0, 1.0}, 0.5, H, {1, 2});
    for (int k = 1; k < 8; ++k) p.ws.CONT[2 * k] = k % 2 == 0 ? INF : -INF;  // component 1
    EXPECT_EQ(p.at(1, p.X), 1.0);
    EXPECT_EQ(p.at(2, p.X), 1.0);
  }
}

// f = 3 x^2 has the cubic solution x^3, which the dense output reproduces everywhere.
TEST(DenseOutput, CubicSolutionIsReproducedAndTheHighBlocksVanish) {
  double degree[1] = {2.0};
  PreparedStep p(x_power, 1, {0.0}, 0.5, 0.8, {1}, degree);
  for (double theta = 0.0; theta <= 1.0; theta += 0.125) {
    const double x = 0.5 + theta * 0.8;
    EXPECT_NEAR(p.at(1, x), x * x * x - 0.125, 1e-14) << theta;
  }
  // The high blocks sum coefficients of size up to 500, so rounding leaves them near 1e-13.
  for (int k = 4; k <= 7; ++k) EXPECT_NEAR(p.ws.CONT[k], 0.0, 1e-12) << "block " << k;
}

TEST(DenseOutput, MissingComponentGivesAMessageAndNaN) {
  PreparedStep p(exp_sin, 2, {1.0, 1.0}, 0.0, 0.4, {2});
  std::ostringstream out;
  rec::rec_attach_unit(6, out);
  const double value = p.at(1, 0.2);
  rec::rec_detach_unit(6);
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(out.str(), "  NO DENSE OUTPUT AVAILABLE FOR COMP. 1\n");
  EXPECT_FALSE(std::isnan(p.at(2, 0.2)));
}

TEST(DenseOutput, RepeatedComponentUsesItsLastPosition) {
  PreparedStep p(exp_sin, 2, {1.0, 1.0}, 0.0, 0.4, {1, 2, 1});
  EXPECT_EQ(p.ws.CONT[0], p.ws.CONT[2]);
  p.ws.CONT[2] = 7.0;  // block 0 of position 3
  EXPECT_EQ(p.at(1, 0.0), 7.0);
}

TEST(DenseOutput, WithoutComponentsTheStagesStillRun) {
  PreparedStep p(counted_exp_sin, 2, {1.0, 1.0}, 0.0, 0.4, {});
  EXPECT_EQ(evaluations, 3);
  EXPECT_EQ(STEPREC.HLAST, 0.4);
}

}  // namespace
}  // namespace erk8::tests
