// The guide's ensemble: a sweep of pendulum lengths on all hardware threads, with a progress
// callback, each member's result the same as its own solve.
#include <erk8/ensemble.hpp>

#include <cmath>
#include <cstdio>
#include <span>

// [ensemble]
struct Pendulum {
  double length;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    dydt[0] = y[1];
    dydt[1] = -9.81 / length * std::sin(y[0]);
  }
};

int main() {
  auto build = [](std::size_t i) {  // member i: its rhs, interval, initial state and options
    erk8::Member<Pendulum> m{Pendulum{1.0 + 0.01 * i}, 0.0, 10.0, {0.5, 0.0}, {}};
    m.options.rtol = m.options.atol = 1e-10;
    return m;
  };
  erk8::EnsembleOptions options;
  options.threads = 0;  // all hardware threads
  options.progress = [](std::size_t finished, std::size_t count) {
    if (finished == count) std::printf("%zu of %zu members solved\n", finished, count);
  };
  const erk8::EnsembleResult r = erk8::ensemble(1000, build, options);
  std::printf("%zu succeeded, %zu failed, %lld evaluations in all\n", r.totals.succeeded,
              r.totals.failed, static_cast<long long>(r.totals.counts.nfev));
  std::printf("member 999: angle %.6f at t = %g\n", r.members[999].y[0], r.members[999].t);
}
// [ensemble]
