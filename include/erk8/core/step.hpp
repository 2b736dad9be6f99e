// One step of the explicit 8(5,3) pair with its scaled error estimate. The right-hand side is
// any callable F(x, y, f) on pointers to N numbers; the arrays are 1-based views. The number is
// double, another number type (number.hpp), or the lanes of members stepped in lockstep
// (lanes.hpp), each lane doing the operations of its own step in the same order.
#pragma once

#include <cmath>
#include <type_traits>

#include "number.hpp"
#include "stage_vectors.hpp"
#include "tableau.hpp"
#include "views.hpp"

namespace erk8::core {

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
template <class Size, class Real>
Real combined_error(Size N, Real H, const Sums<Real>& SUMS) {
  using Math = NumberTraits<Real>;
  Real MIXSUM = SUMS.SUM5 + 0.01 * SUMS.SUM3;
  if (MIXSUM <= 0.0) MIXSUM = 1.0;
  return (Math::fabs(H) * SUMS.SUM5) * Math::sqrt(1.0 / (static_cast<Real>(N) * MIXSUM));
}

// Stages 2 to 12. Each fills Y1 with Y + H * (the stage's weighted sum, left to right) and
// evaluates f there. k11 goes to K2 and k12 to K3, whose stage derivatives are no longer needed.
// Returns the step's end X + H. X and H go by reference: the lanes' numbers are wide vectors,
// whose passing by value changes the calling convention (GCC notes it). H is copied once: the
// stores into Y1 might alias the reference, so every iteration would load it again, and GCC then
// left the twelfth stage's loop scalar (10% more instructions in the chain of 256 masses' stages).
// The stages and the step are always inlined into the caller's loop: with fixed-size storage
// that keeps the stage values in registers, which GCC's own choice stopped doing once the core
// became generic (the Arenstorf orbit in std::array<double, 4> ran about 10% more instructions).
template <class Size, class Rhs, class YView, class Vec, class Real>
[[gnu::always_inline]] inline Real stages(Size N, Rhs& F, const Real& X, const YView& Y,
                                          const Real& STEP, const StageVectors<Vec>& K) {
  // References, not a structured binding: the lambdas below capture them.
  const Vec &K1 = K.K1, &K2 = K.K2, &K3 = K.K3, &K4 = K.K4, &K5 = K.K5, &K6 = K.K6, &K7 = K.K7,
            &K8 = K.K8, &K9 = K.K9, &K10 = K.K10, &Y1 = K.Y1;
  const Constants<typename ConstantOf<Real>::type> c;
  const Real H = STEP;
  const Real HA21 = H * c->A2_1;
  each_component(N, [&](int I) { Y1(I) = Y(I) + HA21 * K1(I); });
  F(X + c->C2 * H, Y1.data(), K2.data());
  each_component(N, [&](int I) { Y1(I) = Y(I) + H * (c->A3_1 * K1(I) + c->A3_2 * K2(I)); });
  F(X + c->C3 * H, Y1.data(), K3.data());
  each_component(N, [&](int I) { Y1(I) = Y(I) + H * (c->A4_1 * K1(I) + c->A4_3 * K3(I)); });
  F(X + c->C4 * H, Y1.data(), K4.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A5_1 * K1(I) + c->A5_3 * K3(I) + c->A5_4 * K4(I));
  });
  F(X + c->C5 * H, Y1.data(), K5.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A6_1 * K1(I) + c->A6_4 * K4(I) + c->A6_5 * K5(I));
  });
  F(X + c->C6 * H, Y1.data(), K6.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A7_1 * K1(I) + c->A7_4 * K4(I) + c->A7_5 * K5(I) + c->A7_6 * K6(I));
  });
  F(X + c->C7 * H, Y1.data(), K7.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A8_1 * K1(I) + c->A8_4 * K4(I) + c->A8_5 * K5(I) + c->A8_6 * K6(I) +
                        c->A8_7 * K7(I));
  });
  F(X + c->C8 * H, Y1.data(), K8.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A9_1 * K1(I) + c->A9_4 * K4(I) + c->A9_5 * K5(I) + c->A9_6 * K6(I) +
                        c->A9_7 * K7(I) + c->A9_8 * K8(I));
  });
  F(X + c->C9 * H, Y1.data(), K9.data());
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A10_1 * K1(I) + c->A10_4 * K4(I) + c->A10_5 * K5(I) + c->A10_6 * K6(I) +
                        c->A10_7 * K7(I) + c->A10_8 * K8(I) + c->A10_9 * K9(I));
  });
  F(X + c->C10 * H, Y1.data(), K10.data());
  each_component(N, [&](int I) {
    Y1(I) =
        Y(I) + H * (c->A11_1 * K1(I) + c->A11_4 * K4(I) + c->A11_5 * K5(I) + c->A11_6 * K6(I) +
                    c->A11_7 * K7(I) + c->A11_8 * K8(I) + c->A11_9 * K9(I) + c->A11_10 * K10(I));
  });
  F(X + c->C11 * H, Y1.data(), K2.data());
  const Real XPH = X + H;
  each_component(N, [&](int I) {
    Y1(I) = Y(I) + H * (c->A12_1 * K1(I) + c->A12_4 * K4(I) + c->A12_5 * K5(I) + c->A12_6 * K6(I) +
                        c->A12_7 * K7(I) + c->A12_8 * K8(I) + c->A12_9 * K9(I) +
                        c->A12_10 * K10(I) + c->A12_11 * K2(I));
  });
  F(XPH, Y1.data(), K3.data());
  return XPH;
}

// The eighth-order update K4 = sum of b_j k_j, K5 = Y + H * K4, and the sums of the squared
// fifth- and third-order estimates, scaled by the tolerances. Block by block, the update and the
// quotients of the estimates by their weights come first, free of dependences, then the two sums
// over the block's components in order. H is copied once, as in stages. The loops and their
// lambdas are always inlined here: called through their captures, the two sums made a store and
// a load per component (17% more instructions in the chain of 256 masses' update).
template <class Size, class YView, class Vec, class Tol, class Real>
ERK8_STEP_INLINE Sums<Real> update_and_error(Size N, const YView& Y, const Real& STEP,
                                              const StageVectors<Vec>& K, const Tol& TOL) {
  // References, not a structured binding: the lambda below captures them.
  const Vec &K1 = K.K1, &K2 = K.K2, &K3 = K.K3, &K4 = K.K4, &K5 = K.K5, &K6 = K.K6, &K7 = K.K7,
            &K8 = K.K8, &K9 = K.K9, &K10 = K.K10;
  const Constants<typename ConstantOf<Real>::type> c;
  const Real H = STEP;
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
  const auto update = [&](auto PER_COMPONENT) __attribute__((always_inline)) {
    constexpr bool EACH = decltype(PER_COMPONENT)::value;
    const auto quotients = [&](int I, int J) __attribute__((always_inline)) {
      const Real k1 = K1(I), k2 = K2(I), k3 = K3(I), k6 = K6(I), k7 = K7(I), k8 = K8(I), k9 = K9(I),
                 k10 = K10(I), y = Y(I);
      const Real INC = c->B1 * k1 + c->B6 * k6 + c->B7 * k7 + c->B8 * k8 + c->B9 * k9 +
                       c->B10 * k10 + c->B11 * k2 + c->B12 * k3;
      const Real YNEW = y + H * INC;
      K4(I) = INC;
      K5(I) = YNEW;
      const Real TOLW = TOL.template ATOL<EACH>(I) +
                        TOL.template RTOL<EACH>(I) * max2(magnitude(y), magnitude(YNEW));
      const Real EST3 = INC - c->T1 * k1 - c->T9 * k9 - c->T12 * k3;
      R3[J] = EST3 / TOLW;
      const Real EST5 = c->E1 * k1 + c->E6 * k6 + c->E7 * k7 + c->E8 * k8 + c->E9 * k9 +
                        c->E10 * k10 + c->E11 * k2 + c->E12 * k3;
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

// Where a trial step ends, XPH = X + H, and the sums of its error estimates.
template <class Real>
struct TrialStep {
  Real XPH;
  Sums<Real> SUMS;
};

// One step from (X, Y) with step H; K.K1 holds f(X, Y) on entry. On return: K5 the new solution,
// K4 its increment per unit step, K2 = k11, K3 = k12, K6 ... K10 = k6 ... k10, Y1 the argument of
// stage 12. The caller counts the step with count_step.
template <class Size, class Rhs, class YView, class Vec, class Tol, class Real>
[[gnu::always_inline]] inline TrialStep<Real> step(Size N, Rhs& F, const Real& X, const YView& Y,
                                                   const Real& H, const StageVectors<Vec>& K,
                                                   const Tol& TOL) {
  const Real XPH = stages(N, F, X, Y, H, K);
  return {XPH, update_and_error(N, Y, H, K, TOL)};
}

// The same step for fixed-size storage, without GCC's vectorisers: on a state of a few
// components they pack pairs of components, whose loads of a derivative the right-hand side has
// just stored one number at a time wait for those stores to complete (a failed store
// forwarding), and pairs of values held in registers cost shuffles. At -O2 the oscillator took
// 2.2 times the bound per evaluation with them and 1.7 without, Arenstorf's orbit 1.6 and 1.4.
template <class Size, class Rhs, class YView, class Vec, class Tol, class Real>
ERK8_WITHOUT_VECTORISERS TrialStep<Real> scalar_step(Size N, Rhs& F, const Real& X, const YView& Y,
                                                     const Real& H, const StageVectors<Vec>& K,
                                                     const Tol& TOL) {
  return step(N, F, X, Y, H, K, TOL);
}

// The bookkeeping of a trial step, the loop's and the classic face's routine's alike: its 11
// evaluations (stages 2 to 12).
inline void count_step(Count& NFCN) { NFCN += 11; }

}  // namespace erk8::core
