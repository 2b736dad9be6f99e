// One step of the explicit 8(5,3) pair with its scaled error estimate. The right-hand side is
// any callable F(x, y, f) on pointers to N numbers; the arrays are 1-based views. The number is
// double, or the lanes of members stepped in lockstep (lanes.hpp), each lane doing the
// operations of its own step in the same order.
#pragma once

#include <cmath>
#include <type_traits>

#include "coefficients.hpp"
#include "stage_vectors.hpp"
#include "views.hpp"

namespace erk8::core {

using namespace erk8::coef;

// The sums over the components of the squared scaled fifth- and third-order estimates of a step,
// or of the steps of the lanes.
template <class Real>
struct Sums {
  Real SUM5 = 0.0;
  Real SUM3 = 0.0;
};
using ErrorSums = Sums<double>;

// The two estimates combined into one scaled error of the step H: |H| err5^2 / sqrt(err5^2 +
// 0.01 err3^2) with err_p = sqrt(SUMp / N), which behaves as h^8.
template <class Size>
double combined_error(const Size& N, double H, const ErrorSums& SUMS) {
  double MIXSUM = SUMS.SUM5 + 0.01 * SUMS.SUM3;
  if (MIXSUM <= 0.0) MIXSUM = 1.0;
  return (std::fabs(H) * SUMS.SUM5) * std::sqrt(1.0 / (static_cast<double>(N) * MIXSUM));
}

// Stages 2 to 12. Each fills Y1 with Y + H * (the stage's weighted sum, left to right) and
// evaluates f there. k11 goes to K2 and k12 to K3, whose stage derivatives are no longer needed.
template <class Size, class Rhs, class YView, class Vec, class Real>
void stages(const Size& N, Rhs& F, const Real& X, const YView& Y, const Real& H,
            const StageVectors<Vec>& K, Real& XPH) {
  // References, not a structured binding: the lambdas below capture them.
  const Vec &K1 = K.K1, &K2 = K.K2, &K3 = K.K3, &K4 = K.K4, &K5 = K.K5, &K6 = K.K6, &K7 = K.K7,
            &K8 = K.K8, &K9 = K.K9, &K10 = K.K10, &Y1 = K.Y1;
  const Real HA21 = H * A2_1;
  each_component(N, [&](int I) { Y1(I) = Y(I) + HA21 * K1(I); });
  F(X + C2 * H, Y1.data(), K2.data());
  each_component(N, [&](int I) { Y1(I) = Y(I) + H * (A3_1 * K1(I) + A3_2 * K2(I)); });
  F(X + C3 * H, Y1.data(), K3.data());
  each_component(N, [&](int I) { Y1(I) = Y(I) + H * (A4_1 * K1(I) + A4_3 * K3(I)); });
  F(X + C4 * H, Y1.data(), K4.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A5_1 * K1(I) + A5_3 * K3(I) + A5_4 * K4(I));
  });
  F(X + C5 * H, Y1.data(), K5.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A6_1 * K1(I) + A6_4 * K4(I) + A6_5 * K5(I));
  });
  F(X + C6 * H, Y1.data(), K6.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A7_1 * K1(I) + A7_4 * K4(I) + A7_5 * K5(I) + A7_6 * K6(I));
  });
  F(X + C7 * H, Y1.data(), K7.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A8_1 * K1(I) + A8_4 * K4(I) + A8_5 * K5(I) + A8_6 * K6(I) +
                        A8_7 * K7(I));
  });
  F(X + C8 * H, Y1.data(), K8.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A9_1 * K1(I) + A9_4 * K4(I) + A9_5 * K5(I) + A9_6 * K6(I) +
                        A9_7 * K7(I) + A9_8 * K8(I));
  });
  F(X + C9 * H, Y1.data(), K9.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A10_1 * K1(I) + A10_4 * K4(I) + A10_5 * K5(I) + A10_6 * K6(I) +
                        A10_7 * K7(I) + A10_8 * K8(I) + A10_9 * K9(I));
  });
  F(X + C10 * H, Y1.data(), K10.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A11_1 * K1(I) + A11_4 * K4(I) + A11_5 * K5(I) + A11_6 * K6(I) +
                        A11_7 * K7(I) + A11_8 * K8(I) + A11_9 * K9(I) + A11_10 * K10(I));
  });
  F(X + C11 * H, Y1.data(), K2.data());
  XPH = X + H;
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (A12_1 * K1(I) + A12_4 * K4(I) + A12_5 * K5(I) + A12_6 * K6(I) +
                        A12_7 * K7(I) + A12_8 * K8(I) + A12_9 * K9(I) + A12_10 * K10(I) +
                        A12_11 * K2(I));
  });
  F(XPH, Y1.data(), K3.data());
}

// The eighth-order update K4 = sum of b_j k_j, K5 = Y + H * K4, and the sums of the squared
// fifth- and third-order estimates, scaled by the tolerances. Block by block, the update and the
// quotients of the estimates by their weights come first, free of dependences, then the two sums
// over the block's components in order.
template <class Size, class YView, class Vec, class Tol, class Real>
Sums<Real> update_and_error(const Size& N, const YView& Y, const Real& H,
                            const StageVectors<Vec>& K, const Tol& TOL) {
  // References, not a structured binding: the lambda below captures them.
  const Vec &K1 = K.K1, &K2 = K.K2, &K3 = K.K3, &K4 = K.K4, &K5 = K.K5, &K6 = K.K6, &K7 = K.K7,
            &K8 = K.K8, &K9 = K.K9, &K10 = K.K10;
  Real SUM5 = 0.0;
  Real SUM3 = 0.0;
  Real R3[BLOCK];
  Real R5[BLOCK];
  const auto sums = [&](int COUNT) {
    for (int J = 0; J < COUNT; ++J) {
      SUM3 = SUM3 + R3[J] * R3[J];
      SUM5 = SUM5 + R5[J] * R5[J];
    }
  };
  // Instantiated for either kind of tolerance, so that the loop does not branch on it.
  const auto update = [&](auto PER_COMPONENT) {
    constexpr bool EACH = decltype(PER_COMPONENT)::value;
    const auto quotients = [&](int I, int J) __attribute__((always_inline)) {
      const Real k1 = K1(I), k2 = K2(I), k3 = K3(I), k6 = K6(I), k7 = K7(I), k8 = K8(I),
                 k9 = K9(I), k10 = K10(I), y = Y(I);
      const Real INC = B1 * k1 + B6 * k6 + B7 * k7 + B8 * k8 + B9 * k9 + B10 * k10 + B11 * k2 +
                       B12 * k3;
      const Real YNEW = y + H * INC;
      K4(I) = INC;
      K5(I) = YNEW;
      const Real TOLW = TOL.template ATOL<EACH>(I) +
                        TOL.template RTOL<EACH>(I) * max2(magnitude(y), magnitude(YNEW));
      const Real EST3 = INC - T1 * k1 - T9 * k9 - T12 * k3;
      R3[J] = EST3 / TOLW;
      const Real EST5 = E1 * k1 + E6 * k6 + E7 * k7 + E8 * k8 + E9 * k9 + E10 * k10 + E11 * k2 +
                        E12 * k3;
      R5[J] = EST5 / TOLW;
    };
    each_block(N, quotients, sums);
  };
  if (TOL.per_component()) {
    update(std::true_type{});
  } else {
    update(std::false_type{});
  }
  return {SUM5, SUM3};
}

// One step from (X, Y) with step H; K.K1 holds f(X, Y) on entry. On return: XPH = X + H, K5 the
// new solution, K4 its increment per unit step, K2 = k11, K3 = k12, K6 ... K10 = k6 ... k10, Y1
// the argument of stage 12. Returns the sums of the error estimates; the caller counts the step
// with count_step.
template <class Size, class Rhs, class YView, class Vec, class Tol, class Real>
Sums<Real> step(const Size& N, Rhs& F, const Real& X, const YView& Y, const Real& H,
                const StageVectors<Vec>& K, const Tol& TOL, Real& XPH) {
  stages(N, F, X, Y, H, K, XPH);
  return update_and_error(N, Y, H, K, TOL);
}

// The bookkeeping of a trial step, the loop's and the classic face's routine's alike: its 11
// evaluations (stages 2 to 12).
inline void count_step(Count& NFCN) { NFCN += 11; }

}  // namespace erk8::core
