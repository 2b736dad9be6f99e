// Cost per right-hand-side evaluation of both faces against a bound: a hand-written, unchecked,
// fixed-step loop of the same twelve stages with the right-hand side inlined, in two builds
// (with and without GCC's vectorisers), of which the faster counts. Measured on the relaxation
// oscillator, Arenstorf's orbit and the particle chain of 256 masses, with no output; the modern
// face also in each storage policy of the core.
//
// Usage: face_cost [ROUNDS]   (default 7: every round times every variant once, in turn; the
//                              fastest round of each variant counts)
#include <erk8/erk8.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "erk8.hpp"
#include "problems.hpp"

namespace face_cost {

namespace {

using Clock = std::chrono::steady_clock;

volatile double sink;

// Seconds per call of `run`, repeated until the batch takes at least 50 ms.
double seconds_per_call(const std::function<void()>& run) {
  long repeats = 0;
  const auto start = Clock::now();
  double elapsed = 0.0;
  do {
    run();
    ++repeats;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < 0.05);
  return elapsed / repeats;
}

// One measured variant: its label, what one call does and how many evaluations it makes.
struct Variant {
  std::string label;
  std::function<void()> run;
  double evaluations = 0.0;
  double best = 1e300;  // seconds per evaluation, the fastest round
};

// Every round times each variant once in turn, so a change of the machine's load falls on all.
void measure(std::vector<Variant>& variants, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (Variant& v : variants) v.best = std::min(v.best, seconds_per_call(v.run) / v.evaluations);
  }
}

template <class P>
void classic_rhs(const int&, const double& X, const double* Y, double* F, double*, int*) {
  P::f(X, Y, F);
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

// The modern face's solve, whose storage follows the state's type: fixed-size arrays for the
// std::array states of up to 8 components, the padded heap block otherwise.
template <class P>
erk8::Result modern_solve(double tol) {
  return erk8::solve(rhs<P>(), P::t0, P::t1, P::y0(), options<P>(tol));
}

// The same integration in a stepper with the given storage policy.
template <class P, class Storage>
double modern_stepper(double tol) {
  const std::array<double, P::N> y0 = P::y0();
  erk8::Stepper<decltype(rhs<P>()), Storage> stepper(rhs<P>(), P::t0, std::span<const double>(y0),
                                                     P::t1, options<P>(tol));
  while (stepper.step() == erk8::Status::running) {
  }
  return stepper.y()[0];
}

template <class P>
long classic_solve(double tol) {
  constexpr int N = P::N;
  int IDID = 0;
  double X = P::t0;
  std::array<double, N> Y = P::y0();
  double RTOL[1] = {tol}, ATOL[1] = {tol};
  std::vector<double> WORK(11 * N + 20, 0.0);
  std::array<int, 20> IWORK{};
  erk8::ERK8(N, classic_rhs<P>, X, Y.data(), P::t1, RTOL, ATOL, 0, nullptr, 0, WORK.data(),
             static_cast<int>(WORK.size()), IWORK.data(), 20, nullptr, nullptr, IDID);
  sink = Y[0];
  return IWORK[16];
}

template <class P>
void report(double tol, int rounds) {
  const erk8::Result r = modern_solve<P>(tol);
  const double nfev = static_cast<double>(r.nfev);
  const int steps = static_cast<int>(r.naccept);
  const double bound_evaluations = 12.0 * steps;
  std::vector<Variant> v{
      {"bound, -O2", [=] { sink = bound_vectorised<P>(steps, false); }, bound_evaluations},
      {"bound, -O2 without vectorisers", [=] { sink = bound_scalar<P>(steps, false); },
       bound_evaluations},
      {"bound with the controller's arithmetic, -O2",
       [=] { sink = bound_vectorised<P>(steps, true); }, bound_evaluations},
      {"bound with the controller's arithmetic, no vectorisers",
       [=] { sink = bound_scalar<P>(steps, true); }, bound_evaluations},
      {"modern solve", [=] { sink = modern_solve<P>(tol).y[0]; }, nfev},
      {"modern stepper, padded heap block",
       [=] { sink = modern_stepper<P, erk8::core::PaddedBlock>(tol); }, nfev},
      {"modern stepper, unpadded heap block",
       [=] { sink = modern_stepper<P, erk8::core::HeapBlock<0>>(tol); }, nfev},
      {"classic ERK8", [=] { classic_solve<P>(tol); }, static_cast<double>(classic_solve<P>(tol))},
  };
  if constexpr (P::N <= 8) {  // fixed-size arrays are for small states
    v.insert(v.begin() + 5, {"modern stepper, fixed-size arrays",
                             [=] { sink = modern_stepper<P, erk8::core::FixedArrays<P::N>>(tol); },
                             nfev});
  }
  measure(v, rounds);
  const double bound = std::min(v[0].best, v[1].best);
  std::printf("\n%s (N = %d), rtol = atol = %.0e: %lld evaluations, %d accepted steps\n", P::name,
              P::N, tol, static_cast<long long>(r.nfev), steps);
  for (const Variant& x : v) {
    std::printf("  %-56s %8.2f ns  %5.2fx\n", x.label.c_str(), x.best * 1e9, x.best / bound);
  }
}

}  // namespace

}  // namespace face_cost

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds < 1 || argc > 2) {
    std::fprintf(stderr, "usage: face_cost [ROUNDS]\n");
    return 2;
  }
  std::printf("Seconds per evaluation, fastest of %d interleaved rounds; ratios to the faster "
              "build of the bound\n",
              rounds);
  face_cost::report<face_cost::Oscillator>(1e-9, rounds);
  face_cost::report<face_cost::Arenstorf>(1e-9, rounds);
  face_cost::report<face_cost::Chain>(1e-9, rounds);
}
