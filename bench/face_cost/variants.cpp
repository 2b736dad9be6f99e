// What bench/face_cost measures in two builds: the fixed-step bound, a hand-written, unchecked
// loop of the twelve stages with the right-hand side inlined, and the modern face, whose core is
// compiled with the caller's flags. CMake compiles this file twice, as BUILD = vectorised with
// the project's flags and as BUILD = scalar without GCC's loop and SLP vectorisers, since at -O2
// either build may be the faster one.
#include <erk8/core/coefficients.hpp>
#include <erk8/erk8.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "problems.hpp"

namespace face_cost {

namespace {

constexpr Build THIS = Build::BUILD;

using namespace erk8::coef;

volatile double sink;

// The step-size controller's arithmetic on a step's stages: the error norm, its power and the
// ratio of the next step, which then waits for them. It returns h as it was, so the steps stay
// fixed while their chain of dependencies is that of an adaptive loop.
template <class V>
double controlled_step(double h, const V& y, const V& increment, const V& k1, const V& k6,
                       const V& k7, const V& k8, const V& k9, const V& k10, const V& k11,
                       const V& k12) {
  const int N = static_cast<int>(y.size());
  double sum5 = 0.0, sum3 = 0.0;
  for (int i = 0; i < N; ++i) {
    const double weight = 1e-9 + 1e-9 * std::fabs(y[i]);
    const double r3 = (increment[i] - T1 * k1[i] - T9 * k9[i] - T12 * k12[i]) / weight;
    const double r5 = (E1 * k1[i] + E6 * k6[i] + E7 * k7[i] + E8 * k8[i] + E9 * k9[i] +
                       E10 * k10[i] + E11 * k11[i] + E12 * k12[i]) / weight;
    sum3 = sum3 + r3 * r3;
    sum5 = sum5 + r5 * r5;
  }
  const double error = (std::fabs(h) * sum5) * std::sqrt(1.0 / (N * (sum5 + 0.01 * sum3)));
  const double ratio = std::max(1.0 / 6.0, std::min(3.0, std::pow(error, 0.125) / 0.9));
  return h * (ratio / ratio);  // exactly h, once the ratio is known
}

// Fixed steps of the twelve stages and the eighth-order update: the floor for any loop over them.
// CONTROLLED adds the controller's arithmetic to every step.
template <class P, bool CONTROLLED>
double fixed_steps(int steps) {
  constexpr int N = P::N;
  using V = std::array<double, N>;
  V y = P::y0(), k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, z;
  double h = (P::t1 - P::t0) / steps;
  double t = P::t0;
  P::f(t, y, k1);
  for (int s = 0; s < steps; ++s) {
    for (int i = 0; i < N; ++i) z[i] = y[i] + h * A2_1 * k1[i];
    P::f(t + C2 * h, z, k2);
    for (int i = 0; i < N; ++i) z[i] = y[i] + h * (A3_1 * k1[i] + A3_2 * k2[i]);
    P::f(t + C3 * h, z, k3);
    for (int i = 0; i < N; ++i) z[i] = y[i] + h * (A4_1 * k1[i] + A4_3 * k3[i]);
    P::f(t + C4 * h, z, k4);
    for (int i = 0; i < N; ++i) z[i] = y[i] + h * (A5_1 * k1[i] + A5_3 * k3[i] + A5_4 * k4[i]);
    P::f(t + C5 * h, z, k5);
    for (int i = 0; i < N; ++i) z[i] = y[i] + h * (A6_1 * k1[i] + A6_4 * k4[i] + A6_5 * k5[i]);
    P::f(t + C6 * h, z, k6);
    for (int i = 0; i < N; ++i)
      z[i] = y[i] + h * (A7_1 * k1[i] + A7_4 * k4[i] + A7_5 * k5[i] + A7_6 * k6[i]);
    P::f(t + C7 * h, z, k7);
    for (int i = 0; i < N; ++i)
      z[i] = y[i] + h * (A8_1 * k1[i] + A8_4 * k4[i] + A8_5 * k5[i] + A8_6 * k6[i] + A8_7 * k7[i]);
    P::f(t + C8 * h, z, k8);
    for (int i = 0; i < N; ++i)
      z[i] = y[i] + h * (A9_1 * k1[i] + A9_4 * k4[i] + A9_5 * k5[i] + A9_6 * k6[i] +
                         A9_7 * k7[i] + A9_8 * k8[i]);
    P::f(t + C9 * h, z, k9);
    for (int i = 0; i < N; ++i)
      z[i] = y[i] + h * (A10_1 * k1[i] + A10_4 * k4[i] + A10_5 * k5[i] + A10_6 * k6[i] +
                         A10_7 * k7[i] + A10_8 * k8[i] + A10_9 * k9[i]);
    P::f(t + C10 * h, z, k10);
    for (int i = 0; i < N; ++i)
      z[i] = y[i] + h * (A11_1 * k1[i] + A11_4 * k4[i] + A11_5 * k5[i] + A11_6 * k6[i] +
                         A11_7 * k7[i] + A11_8 * k8[i] + A11_9 * k9[i] + A11_10 * k10[i]);
    P::f(t + C11 * h, z, k11);
    for (int i = 0; i < N; ++i)
      z[i] = y[i] + h * (A12_1 * k1[i] + A12_4 * k4[i] + A12_5 * k5[i] + A12_6 * k6[i] +
                         A12_7 * k7[i] + A12_8 * k8[i] + A12_9 * k9[i] + A12_10 * k10[i] +
                         A12_11 * k11[i]);
    P::f(t + h, z, k12);
    V increment;
    for (int i = 0; i < N; ++i) {
      increment[i] = B1 * k1[i] + B6 * k6[i] + B7 * k7[i] + B8 * k8[i] + B9 * k9[i] +
                     B10 * k10[i] + B11 * k11[i] + B12 * k12[i];
    }
    if constexpr (CONTROLLED) h = controlled_step(h, y, increment, k1, k6, k7, k8, k9, k10, k11, k12);
    for (int i = 0; i < N; ++i) y[i] = y[i] + h * increment[i];
    t = t + h;
    P::f(t, y, k1);
  }
  return y[0];
}

template <class P>
erk8::Options options(double tol) {
  erk8::Options o;
  o.rtol = tol;
  o.atol = tol;
  return o;
}

template <class P>
auto rhs() {
  return [](double t, std::span<const double> y, std::span<double> f) { P::f(t, y, f); };
}

// The core's trial step in the smallest adaptive loop that takes erk8::solve's steps on the
// default options: the same first step, error norm, controller, largest step and end. Returns
// the evaluations, which must be solve's. What solve costs beyond it is what the layers above the
// trial step add (head tests, counts, stiffness monitor, Stepper, solve).
template <class P>
long core_loop(double tol) {
  namespace core = erk8::core;
  using Vec = core::FixedVector<P::N>;
  const std::integral_constant<int, P::N> N;
  core::StageVectors<Vec> K;
  Vec Y;
  const std::array<double, P::N> y0 = P::y0();
  std::copy(y0.begin(), y0.end(), Y.data());
  const core::Tolerances<core::Plain<const double>> TOL(0, {&tol, 1}, {&tol, 1});
  auto F = [](double t, const double* y, double* f) { P::f(t, y, f); };
  const double HMAX = P::t1 - P::t0, SAFE = core::defaults::safety;
  const double QMAX = 1.0 / core::defaults::min_step_ratio;
  const double QMIN = 1.0 / core::defaults::max_step_ratio;
  double X = P::t0;
  F(X, Y.data(), K.K1.data());
  double H = core::initial_step(N, F, X, Y, 1.0, K.K1, K.K2, K.K3, 8, HMAX, TOL);
  long nfev = 2;
  bool rejected = false;
  for (;;) {
    const bool last = X + 1.01 * H - P::t1 > 0.0;
    if (last) H = P::t1 - X;
    const core::TrialStep<double> trial = core::scalar_step(N, F, X, Y, H, K, TOL);
    nfev += 11;
    const double error = core::combined_error(N, H, trial.SUMS);
    const double power = std::pow(error, 0.125);
    if (!(error <= 1.0)) {
      H = H / core::min2(QMAX, power / SAFE);
      rejected = true;
      continue;
    }
    F(trial.XPH, K.K5.data(), K.K4.data());
    nfev += 1;
    double next = H / core::max2(QMIN, core::min2(QMAX, power / SAFE));
    std::swap(Y, K.K5);
    std::swap(K.K1, K.K4);
    if (last) break;
    X = trial.XPH;
    if (std::fabs(next) > HMAX) next = HMAX;
    if (rejected) next = core::min2(std::fabs(next), std::fabs(H));
    rejected = false;
    H = next;
  }
  sink = Y(1);
  return nfev;
}

}  // namespace

template <Build, class P>
long core_loop_evaluations(double tol) {
  return core_loop<P>(tol);
}

template <Build, class P>
double bound(int steps, bool controlled) {
  return controlled ? fixed_steps<P, true>(steps) : fixed_steps<P, false>(steps);
}

template <Build, class P>
erk8::Result modern_solve(double tol) {
  return erk8::solve(rhs<P>(), P::t0, P::t1, P::y0(), options<P>(tol));
}

template <Build, class P, class Storage>
double modern_stepper(double tol) {
  const std::array<double, P::N> y0 = P::y0();
  erk8::Stepper<decltype(rhs<P>()), Storage> stepper(rhs<P>(), P::t0, P::t1,
                                                     std::span<const double>(y0), options<P>(tol));
  while (stepper.step() == erk8::Status::running) {
  }
  return stepper.y()[0];
}

template double bound<THIS, Oscillator>(int, bool);
template double bound<THIS, Arenstorf>(int, bool);
template double bound<THIS, Chain>(int, bool);
template erk8::Result modern_solve<THIS, Oscillator>(double);
template erk8::Result modern_solve<THIS, Arenstorf>(double);
template erk8::Result modern_solve<THIS, Chain>(double);
template long core_loop_evaluations<THIS, Oscillator>(double);
template long core_loop_evaluations<THIS, Arenstorf>(double);
template double modern_stepper<THIS, Oscillator, erk8::core::FixedArrays<Oscillator::N>>(double);
template double modern_stepper<THIS, Arenstorf, erk8::core::FixedArrays<Arenstorf::N>>(double);
template double modern_stepper<THIS, Oscillator, erk8::core::PaddedBlock>(double);
template double modern_stepper<THIS, Arenstorf, erk8::core::PaddedBlock>(double);
template double modern_stepper<THIS, Chain, erk8::core::PaddedBlock>(double);
template double modern_stepper<THIS, Oscillator, erk8::core::HeapBlock<0>>(double);
template double modern_stepper<THIS, Arenstorf, erk8::core::HeapBlock<0>>(double);
template double modern_stepper<THIS, Chain, erk8::core::HeapBlock<0>>(double);

}  // namespace face_cost
