// Cost per right-hand-side evaluation of the modern face against a bound: a hand-written,
// unchecked, fixed-step loop of the same twelve stages with the right-hand side inlined. Both
// faces are measured on the relaxation oscillator and on a four-component orbit, with no output.
#include <erk8/core/coefficients.hpp>
#include <erk8/erk8.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../examples/orbit.hpp"
#include "erk8.hpp"

namespace {

using namespace erk8::coef;
using Clock = std::chrono::steady_clock;

struct Oscillator {
  static constexpr int N = 2;
  static constexpr const char* name = "oscillator";
  static constexpr double t0 = 0.0, t1 = 2.0;
  static std::array<double, N> y0() { return {2.0, 0.0}; }
  template <class Y, class F>
  static void f(double, const Y& y, F& dy) {
    dy[0] = y[1];
    dy[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / 1.0e-3;
  }
};

// The restricted three-body orbit of Arenstorf over one period.
struct Orbit {
  static constexpr int N = 4;
  static constexpr const char* name = "orbit";
  static constexpr double t0 = 0.0, t1 = orbit::PERIOD;
  static std::array<double, N> y0() {
    std::array<double, N> y;
    std::copy(orbit::START.begin(), orbit::START.end(), y.begin());
    return y;
  }
  template <class Y, class F>
  static void f(double t, const Y& y, F& dy) {
    orbit::ThreeBody{}(t, std::span<const double>(&y[0], N), std::span<double>(&dy[0], N));
  }
};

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
template <class P, bool CONTROLLED = false>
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

// The fastest of seven timings of `run`, each repeated until it takes at least 50 ms: seconds
// per run, least disturbed by whatever else the machine does.
template <class Run>
double seconds_per_run(Run run) {
  std::vector<double> samples;
  for (int sample = 0; sample < 7; ++sample) {
    long repeats = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    do {
      run();
      ++repeats;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.05);
    samples.push_back(elapsed / repeats);
  }
  return *std::min_element(samples.begin(), samples.end());
}

volatile double sink;

template <class P>
void classic_rhs(const int&, const double& X, const double* Y, double* F, double*, int*) {
  P::f(X, Y, F);
}

template <class P>
erk8::Result modern_solve(double tol) {
  erk8::Options o;
  o.rtol = tol;
  o.atol = tol;
  const auto rhs = [](double t, std::span<const double> y, std::span<double> f) { P::f(t, y, f); };
  return erk8::solve(rhs, P::t0, P::t1, P::y0(), o);
}

template <class P>
long classic_solve(double tol) {
  constexpr int N = P::N;
  int IDID = 0;
  double X = P::t0;
  std::array<double, N> Y = P::y0();
  double RTOL[1] = {tol}, ATOL[1] = {tol};
  std::array<double, 11 * N + 20> WORK{};
  std::array<int, 20> IWORK{};
  erk8::ERK8(N, classic_rhs<P>, X, Y.data(), P::t1, RTOL, ATOL, 0, nullptr, 0, WORK.data(),
             static_cast<int>(WORK.size()), IWORK.data(), 20, nullptr, nullptr, IDID);
  sink = Y[0];
  return IWORK[16];
}

template <class P>
void measure(double tol) {
  const erk8::Result r = modern_solve<P>(tol);
  const double modern = seconds_per_run([&] { sink = modern_solve<P>(tol).y[0]; }) / r.nfev;
  const long classic_nfev = classic_solve<P>(tol);
  const double classic = seconds_per_run([&] { classic_solve<P>(tol); }) / classic_nfev;
  const int steps = static_cast<int>(r.naccept);
  const double bound = seconds_per_run([&] { sink = fixed_steps<P>(steps); }) / (12.0 * steps);
  const double control =
      seconds_per_run([&] { sink = fixed_steps<P, true>(steps); }) / (12.0 * steps);
  std::printf("%-10s tol %.0e  nfev %6ld   bound %6.2f ns   bound with the controller's "
              "arithmetic %6.2f ns (%.2fx)\n%27s modern %6.2f ns (%.2fx)   classic %6.2f ns "
              "(%.2fx)\n",
              P::name, tol, static_cast<long>(r.nfev), bound * 1e9, control * 1e9,
              control / bound, "", modern * 1e9, modern / bound, classic * 1e9, classic / bound);
}

}  // namespace

int main() {
  measure<Oscillator>(1e-9);
  measure<Orbit>(1e-9);
}
