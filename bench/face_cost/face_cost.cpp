// Cost per right-hand-side evaluation of both faces against a bound: a hand-written, unchecked,
// fixed-step loop of the same twelve stages with the right-hand side inlined, in two builds
// (with and without GCC's vectorisers), of which the faster counts. Measured on the relaxation
// oscillator, Arenstorf's orbit and the particle chain of 256 masses, with no output; the modern
// face also in each storage policy of the core, and the core's trial step in the smallest loop that
// takes solve's steps (what the layers above the step add).
//
// Usage: face_cost [ROUNDS]   (default 7: every round times every variant once, in turn; the
//                              fastest round of each variant counts)
//        face_cost --solves oscillator|arenstorf COUNT   (COUNT untimed solves, for callgrind)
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

// The variants of one build of variants.cpp.
template <Build B, class P>
void add_build(std::vector<Variant>& v, const std::string& build, double tol, double nfev,
               int steps) {
  const double bound_evaluations = 12.0 * steps;
  v.push_back({"bound, " + build, [=] { sink = bound<B, P>(steps, false); }, bound_evaluations});
  v.push_back({"bound with the controller's arithmetic, " + build,
               [=] { sink = bound<B, P>(steps, true); }, bound_evaluations});
  v.push_back({"modern solve, " + build, [=] { sink = modern_solve<B, P>(tol).y[0]; }, nfev});
  if constexpr (P::N <= 8) {  // fixed-size arrays are for small states
    v.push_back({"modern stepper, fixed-size arrays, " + build,
                 [=] { sink = modern_stepper<B, P, erk8::core::FixedArrays<P::N>>(tol); }, nfev});
    if (core_loop_evaluations<B, P>(tol) != static_cast<long>(nfev)) {
      std::fprintf(stderr, "face_cost: the core's loop on %s does not take solve's steps\n",
                   P::name);
      std::exit(1);
    }
    v.push_back({"core trial step in a minimal loop, " + build,
                 [=] { sink = static_cast<double>(core_loop_evaluations<B, P>(tol)); }, nfev});
  }
  v.push_back({"modern stepper, padded heap block, " + build,
               [=] { sink = modern_stepper<B, P, erk8::core::PaddedBlock>(tol); }, nfev});
  v.push_back({"modern stepper, unpadded heap block, " + build,
               [=] { sink = modern_stepper<B, P, erk8::core::HeapBlock<0>>(tol); }, nfev});
}

template <class P>
void report(double tol, int rounds) {
  const erk8::Result r = modern_solve<Build::vectorised, P>(tol);
  const double nfev = static_cast<double>(r.counts.nfev);
  const int steps = static_cast<int>(r.counts.naccept);
  std::vector<Variant> v;
  add_build<Build::vectorised, P>(v, "-O2", tol, nfev, steps);
  const std::size_t scalar_bound = v.size();  // the first of the second build
  add_build<Build::scalar, P>(v, "no vectorisers", tol, nfev, steps);
  v.push_back({"classic ERK8 (the library's build)", [=] { classic_solve<P>(tol); },
               static_cast<double>(classic_solve<P>(tol))});
  measure(v, rounds);
  const double bound = std::min(v[0].best, v[scalar_bound].best);
  std::printf("\n%s (N = %d), rtol = atol = %.0e: %lld evaluations, %d accepted steps\n", P::name,
              P::N, tol, static_cast<long long>(r.counts.nfev), steps);
  for (const Variant& x : v) {
    std::printf("  %-56s %8.2f ns  %5.2fx\n", x.label.c_str(), x.best * 1e9, x.best / bound);
  }
}

// `solves` runs of erk8::solve (the library's build) on P, untimed: a fixed amount of work whose
// instructions a counter such as callgrind compares between builds of the library.
template <class P>
void solves_only(int solves) {
  for (int i = 0; i < solves; ++i) sink = modern_solve<Build::vectorised, P>(1e-9).y[0];
}

}  // namespace

}  // namespace face_cost

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--solves") {
    const std::string problem = argv[2];
    const int solves = std::atoi(argv[3]);
    if (solves >= 1 && problem == face_cost::Oscillator::name) {
      face_cost::solves_only<face_cost::Oscillator>(solves);
      return 0;
    }
    if (solves >= 1 && problem == face_cost::Arenstorf::name) {
      face_cost::solves_only<face_cost::Arenstorf>(solves);
      return 0;
    }
  }
  const int rounds = argc == 2 ? std::atoi(argv[1]) : 7;
  if (rounds < 1 || argc > 2) {
    std::fprintf(stderr, "usage: face_cost [ROUNDS]\n       face_cost --solves oscillator|arenstorf "
                         "COUNT\n");
    return 2;
  }
  std::printf("Seconds per evaluation, fastest of %d interleaved rounds; ratios to the faster "
              "build of the bound\n",
              rounds);
  face_cost::report<face_cost::Oscillator>(1e-9, rounds);
  face_cost::report<face_cost::Arenstorf>(1e-9, rounds);
  face_cost::report<face_cost::Chain>(1e-9, rounds);
}
