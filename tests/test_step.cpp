// The eighth-order step: what it computes, the stage points, and what it leaves in the vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <erk8/core/coefficients.hpp>
#include "problems.hpp"
#include "solver_fixture.hpp"

namespace erk8::tests {
namespace {

// Records every evaluation of f(x, y) = (y2 * x, -y1 + x * x), a nonlinear non-autonomous field.
struct Evaluation {
  double x;
  std::vector<double> y;
  std::vector<double> f;
};
std::vector<Evaluation> evaluations;

void recorded(const int& N, const double& X, const double* Y, double* F, double* RPAR, int* IPAR) {
  (void)RPAR;
  (void)IPAR;
  F[0] = Y[1] * X;
  F[1] = -Y[0] + X * X;
  evaluations.push_back({X, std::vector<double>(Y, Y + N), std::vector<double>(F, F + N)});
}

void zero(const int& N, const double&, const double*, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = 0.0;
}

void constant(const int& N, const double&, const double*, double* F, double* RPAR, int*) {
  for (int i = 0; i < N; ++i) F[i] = RPAR[i];
}

struct StepResult {
  double XPH = 0.0;
  double ERRNRM = 0.0;
  Count NFCN = 0;
};

// Takes one step from (X, ws.Y) with K1 = f(X, Y) and the tolerance tol for every component.
StepResult step(Workspace& ws, FDERIV f, double X, double H, double* RPAR, double tol = 1.0e-6) {
  StageVectors K = ws.stages();
  int IPAR = 0;
  f(ws.N, X, ws.Y.data(), K.K1.data(), RPAR, &IPAR);
  std::vector<double> tols(ws.N, tol);
  const Tolerances TOL(1, ConstRealArray(tols.data(), ws.N, "RTOL"),
                       ConstRealArray(tols.data(), ws.N, "ATOL"));
  StepResult r;
  STEP8(ws.N, f, X, ws.y(), H, K, TOL, RPAR, &IPAR, r.NFCN, r.XPH, r.ERRNRM);
  return r;
}

TEST(Step, ZeroRightHandSideKeepsTheStateAndHasNoError) {
  Workspace ws(3);
  ws.Y = {1.0, -2.0, 3.5};
  const StepResult r = step(ws, zero, 0.25, 0.5, nullptr);
  StageVectors K = ws.stages();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(K.K5(i), ws.y()(i));
  EXPECT_EQ(r.ERRNRM, 0.0);
  EXPECT_EQ(r.NFCN, 11);
  EXPECT_EQ(r.XPH, 0.75);
}

TEST(Step, ConstantRightHandSideIsFollowedExactlyUpToRounding) {
  Workspace ws(2);
  ws.Y = {1.0, 2.0};
  double v[2] = {3.0, -0.7};
  const StepResult r = step(ws, constant, 1.0, 0.125, v);
  StageVectors K = ws.stages();
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(K.K4(i), v[i - 1], 1e-14);
    EXPECT_NEAR(K.K5(i), ws.y()(i) + 0.125 * v[i - 1], 1e-14);
  }
  EXPECT_LT(r.ERRNRM, 1e-8);
}

// f = (d + 1) x^d: the update is exact up to degree 7; the fifth-order estimate vanishes up to
// degree 4 and the third-order one up to degree 2, so the error is at rounding level only there.
TEST(Step, PolynomialsInXUpToDegreeSevenAreIntegratedExactly) {
  for (double H : {0.5, -0.5}) {
    for (int d = 0; d <= 8; ++d) {
      SCOPED_TRACE(::testing::Message() << "degree " << d << ", H = " << H);
      Workspace ws(1);
      ws.Y = {1.0};
      double rpar[1] = {static_cast<double>(d)};
      const double X = 0.75;
      const StepResult r = step(ws, x_power, X, H, rpar, 1.0e-10);
      const double exact = 1.0 + std::pow(X + H, d + 1) - std::pow(X, d + 1);
      const double error = std::fabs(ws.stages().K5(1) - exact);
      if (d <= 7) {
        EXPECT_LT(error, 1e-14);
      } else {
        EXPECT_GT(error, 1e-10);
      }
      if (d <= 4) {
        EXPECT_LT(r.ERRNRM, 1e-3);
      } else {
        EXPECT_GT(r.ERRNRM, 1.0);
      }
    }
  }
}

TEST(Step, StagesRunInOrderAtTheirPointsAndLeaveTheVectorsAsTheLoopExpects) {
  for (double H : {0.3, -0.3}) {
    SCOPED_TRACE(H);
    Workspace ws(2);
    ws.Y = {0.4, -1.1};
    const double X = 0.9;
    evaluations.clear();
    const StepResult r = step(ws, recorded, X, H, nullptr);
    ASSERT_EQ(evaluations.size(), 12u);  // k1 by the caller, then stages 2 to 12
    const double nodes[12] = {0.0,        coef::C2, coef::C3, coef::C4, coef::C5,  coef::C6,
                              coef::C7,   coef::C8, coef::C9, coef::C10, coef::C11, 1.0};
    for (int s = 1; s < 12; ++s) EXPECT_EQ(evaluations[s].x, X + nodes[s] * H) << "stage " << s + 1;
    EXPECT_EQ(r.XPH, X + H);
    EXPECT_EQ(evaluations[11].x, r.XPH);
    StageVectors K = ws.stages();
    const RealArray* derivative[11] = {&K.K1, nullptr, nullptr, nullptr, nullptr, &K.K6,
                                       &K.K7, &K.K8,   &K.K9,   &K.K10,  &K.K2};
    for (int s = 0; s < 11; ++s) {
      if (!derivative[s]) continue;
      for (int i = 1; i <= 2; ++i) EXPECT_EQ((*derivative[s])(i), evaluations[s].f[i - 1]);
    }
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(K.K3(i), evaluations[11].f[i - 1]);  // k12
      EXPECT_EQ(K.Y1(i), evaluations[11].y[i - 1]);  // argument of stage 12
      EXPECT_EQ(K.K5(i), ws.y()(i) + H * K.K4(i));
      const double increment = coef::B1 * K.K1(i) + coef::B6 * K.K6(i) + coef::B7 * K.K7(i) +
                               coef::B8 * K.K8(i) + coef::B9 * K.K9(i) + coef::B10 * K.K10(i) +
                               coef::B11 * K.K2(i) + coef::B12 * K.K3(i);
      EXPECT_EQ(K.K4(i), increment);
    }
  }
}

TEST(Step, ScalarTolerancesWeighEveryComponentWithTheFirstEntries) {
  const auto errnrm = [](int ITOL, std::vector<double> rtol, std::vector<double> atol) {
    Workspace ws(2);
    ws.Y = {1.0, 0.5};
    StageVectors K = ws.stages();
    double XPH = 0.0, ERRNRM = 0.0;
    Count NFCN = 0;
    int IPAR = 0;
    exp_sin(2, 0.0, ws.Y.data(), K.K1.data(), nullptr, &IPAR);
    const Tolerances TOL(ITOL, ConstRealArray(rtol.data(), 2, "RTOL"),
                         ConstRealArray(atol.data(), 2, "ATOL"));
    STEP8(2, exp_sin, 0.0, ws.y(), 0.5, K, TOL, nullptr, &IPAR, NFCN, XPH, ERRNRM);
    return ERRNRM;
  };
  const double scalar = errnrm(0, {1e-7, 5.0}, {2e-7, 9.0});
  EXPECT_EQ(scalar, errnrm(1, {1e-7, 1e-7}, {2e-7, 2e-7}));
  EXPECT_NE(scalar, errnrm(1, {1e-7, 5.0}, {2e-7, 9.0}));
}

// The loop takes its trial steps in unchecked views of the classic face's checked ones, each
// checked once over the N components the step's loops reach.
TEST(StepDeathTest, CheckedViewsAreCheckedOnceOverTheComponentsAndReachTheSameNumbers) {
  double storage[3] = {1.0, 2.0, 3.0};
  const RealArray y(storage, 3, "Y");
  const core::Plain<double> plain = core::unchecked(3, y);
  EXPECT_EQ(plain.data(), storage);
  EXPECT_EQ(plain.bound(), 3);
  EXPECT_EXIT(core::unchecked(4, y), testing::ExitedWithCode(2),
              "array Y has value 4 which is greater than the upper bound of 3");
}

}  // namespace
}  // namespace erk8::tests
