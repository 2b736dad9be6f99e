// One step of the explicit 8(5,3) pair with its scaled error estimate. The right-hand side is
// any callable F(x, y, f) on pointers to N numbers; the arrays are 1-based views. The number is
// double, or the lanes of members stepped in lockstep (lanes.hpp), each lane doing the
// operations of its own step in the same order.
#pragma once

#include <cmath>

#include "coefficients.hpp"
#include "stage_vectors.hpp"
#include "views.hpp"

namespace erk8::core {

using namespace erk8::coef;

// Stages 2 to 12. Each fills Y1 with Y + H * (the stage's weighted sum, left to right) and
// evaluates f there. k11 goes to K2 and k12 to K3, whose stage derivatives are no longer needed.
template <class Rhs, class YView, class Vec, class Real>
void stages(const int& N, Rhs& F, const Real& X, const YView& Y, const Real& H,
            const StageVectors<Vec>& K, Real& XPH) {
  const auto& [K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1] = K;
  const Real HA21 = H * A2_1;
  for (int I = 1; I <= N; ++I) Y1(I) = Y(I) + HA21 * K1(I);
  F(X + C2 * H, Y1.data(), K2.data());
  for (int I = 1; I <= N; ++I) Y1(I) = Y(I) + H * (A3_1 * K1(I) + A3_2 * K2(I));
  F(X + C3 * H, Y1.data(), K3.data());
  for (int I = 1; I <= N; ++I) Y1(I) = Y(I) + H * (A4_1 * K1(I) + A4_3 * K3(I));
  F(X + C4 * H, Y1.data(), K4.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A5_1 * K1(I) + A5_3 * K3(I) + A5_4 * K4(I));
  }
  F(X + C5 * H, Y1.data(), K5.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A6_1 * K1(I) + A6_4 * K4(I) + A6_5 * K5(I));
  }
  F(X + C6 * H, Y1.data(), K6.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A7_1 * K1(I) + A7_4 * K4(I) + A7_5 * K5(I) + A7_6 * K6(I));
  }
  F(X + C7 * H, Y1.data(), K7.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A8_1 * K1(I) + A8_4 * K4(I) + A8_5 * K5(I) + A8_6 * K6(I) +
                        A8_7 * K7(I));
  }
  F(X + C8 * H, Y1.data(), K8.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A9_1 * K1(I) + A9_4 * K4(I) + A9_5 * K5(I) + A9_6 * K6(I) +
                        A9_7 * K7(I) + A9_8 * K8(I));
  }
  F(X + C9 * H, Y1.data(), K9.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A10_1 * K1(I) + A10_4 * K4(I) + A10_5 * K5(I) + A10_6 * K6(I) +
                        A10_7 * K7(I) + A10_8 * K8(I) + A10_9 * K9(I));
  }
  F(X + C10 * H, Y1.data(), K10.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A11_1 * K1(I) + A11_4 * K4(I) + A11_5 * K5(I) + A11_6 * K6(I) +
                        A11_7 * K7(I) + A11_8 * K8(I) + A11_9 * K9(I) + A11_10 * K10(I));
  }
  F(X + C11 * H, Y1.data(), K2.data());
  XPH = X + H;
  for (int I = 1; I <= N; ++I) {
    Y1(I) = Y(I) + H * (A12_1 * K1(I) + A12_4 * K4(I) + A12_5 * K5(I) + A12_6 * K6(I) +
                        A12_7 * K7(I) + A12_8 * K8(I) + A12_9 * K9(I) + A12_10 * K10(I) +
                        A12_11 * K2(I));
  }
  F(XPH, Y1.data(), K3.data());
}

// The eighth-order update K4 = sum of b_j k_j, K5 = Y + H * K4, and the fifth- and third-order
// estimates combined into one error, scaled by the tolerances; one pass over the components.
// The scaled error from the sums of the squared scaled fifth- and third-order estimates.
inline double scaled_error(const int& N, const double& H, const double& SUM5,
                           const double& SUM3) {
  double MIXSUM = SUM5 + 0.01 * SUM3;
  if (MIXSUM <= 0.0) MIXSUM = 1.0;
  return (std::fabs(H) * SUM5) * std::sqrt(1.0 / (static_cast<double>(N) * MIXSUM));
}

// The eighth-order update K4 = sum of b_j k_j, K5 = Y + H * K4, and the fifth- and third-order
// estimates combined into one error, scaled by the tolerances; one pass over the components.
template <class YView, class Vec, class Tol, class Real>
Real update_and_error(const int& N, const YView& Y, const Real& H, const StageVectors<Vec>& K,
                      const Tol& TOL) {
  const auto& [K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1] = K;
  Real SUM5 = 0.0;
  Real SUM3 = 0.0;
  for (int I = 1; I <= N; ++I) {
    const Real k1 = K1(I), k2 = K2(I), k3 = K3(I), k6 = K6(I), k7 = K7(I), k8 = K8(I),
               k9 = K9(I), k10 = K10(I), y = Y(I);
    const Real INC = B1 * k1 + B6 * k6 + B7 * k7 + B8 * k8 + B9 * k9 + B10 * k10 + B11 * k2 +
                     B12 * k3;
    const Real YNEW = y + H * INC;
    K4(I) = INC;
    K5(I) = YNEW;
    const Real TOLW = TOL.ATOL(I) + TOL.RTOL(I) * max2(magnitude(y), magnitude(YNEW));
    const Real EST3 = INC - T1 * k1 - T9 * k9 - T12 * k3;
    const Real R3 = EST3 / TOLW;
    SUM3 = SUM3 + R3 * R3;
    const Real EST5 = E1 * k1 + E6 * k6 + E7 * k7 + E8 * k8 + E9 * k9 + E10 * k10 + E11 * k2 +
                      E12 * k3;
    const Real R5 = EST5 / TOLW;
    SUM5 = SUM5 + R5 * R5;
  }
  return scaled_error(N, H, SUM5, SUM3);
}

// One step from (X, Y) with step H; K.K1 holds f(X, Y) on entry. On return: XPH = X + H, K5 the
// new solution, K4 its increment per unit step, K2 = k11, K3 = k12, K6 ... K10 = k6 ... k10, Y1
// the argument of stage 12. Returns the scaled error; the caller counts 11 evaluations.
template <class Rhs, class YView, class Vec, class Tol, class Real>
Real step(const int& N, Rhs& F, const Real& X, const YView& Y, const Real& H,
          const StageVectors<Vec>& K, const Tol& TOL, Real& XPH) {
  stages(N, F, X, Y, H, K, XPH);
  return update_and_error(N, Y, H, K, TOL);
}

}  // namespace erk8::core
