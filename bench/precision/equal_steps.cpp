// bench_equal_steps: the error constants of erk8 and of Boost.Odeint's runge_kutta_fehlberg78,
// both of order 8: each takes the same N equal steps over Arenstorf's orbit (one period) and
// Kepler's orbit of eccentricity 0.9 (t from 0 to 10), in cpp_bin_float_50 so that rounding
// stays far below the errors, for N and 2 N. Prints the errors at the end (against Kepler's
// closed form; for Arenstorf's orbit against erk8 with 8 N steps), the order they show, the
// ratio of Odeint's error to erk8's at equal steps, and what that ratio gives at equal achieved
// error: with err = C h^8, Odeint needs (C_odeint / C_erk8)^(1/8) times erk8's steps, at 13
// evaluations per step against erk8's 12.
//
// Usage: bench_equal_steps [--quick]   (--quick: fewer steps, to show that it builds and runs)
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <erk8/erk8.hpp>

#include "closed_form.hpp"
#include "precision/odeint_rkf78.hpp"
#include "problems.hpp"

namespace bench::precision {
namespace {

using T = boost::multiprecision::cpp_bin_float_50;
using State = std::vector<T>;
using Rhs = std::function<void(T, std::span<const T>, std::span<T>)>;

struct Orbit {
  std::string name;
  Rhs rhs;
  T t0;
  T t1;
  State y0;
  State exact;
  int steps;  // N
};

State erk8_equal_steps(const Orbit& o, const T& h);

// Arenstorf's orbit from bench's initial value (in double, so that it closes to about 1e-12
// only): the reference is erk8 with 8 N steps, whose error is 8^-8 times that of N.
Orbit arenstorf_orbit(int steps) {
  const Problem p = arenstorf();
  const State y0(p.y0.begin(), p.y0.end());
  const Rhs rhs = [](T, std::span<const T> y, std::span<T> dydt) {
    arenstorf_rhs(y.data(), dydt.data());
  };
  Orbit o{"arenstorf", rhs, T(p.t0), T(p.t1), y0, {}, 8 * steps};
  o.exact = erk8_equal_steps(o, (o.t1 - o.t0) / o.steps);
  o.steps = steps;
  return o;
}

Orbit kepler_orbit(int steps) {
  const closed_form::Problem<T> p = closed_form::kepler<T>(T(0.9), T(0), T(10));
  const Rhs rhs = [p](T t, std::span<const T> y, std::span<T> dydt) { p.rhs(p, t, y, dydt); };
  return {"kepler-0.9", rhs, p.t0, p.t1, p.y0(), p.solution(p, p.t1), steps};
}

// erk8 with the step fixed to h: first and largest step h, a tolerance no step fails.
State erk8_equal_steps(const Orbit& o, const T& h) {
  erk8::BasicOptions<T> options;
  options.rtol = options.atol = T(1e3);
  options.first_step = h;
  options.max_step = h;
  options.max_steps = 10 * o.steps;
  const erk8::BasicResult<T> r = erk8::solve(o.rhs, o.t0, o.t1, o.y0, options);
  if (!r.success() || r.counts.naccept != o.steps) {
    std::fprintf(stderr, "erk8 took %lld steps: %s\n", static_cast<long long>(r.counts.naccept),
                 r.message.c_str());
  }
  return r.y;
}

State odeint_equal_steps(const Orbit& o, const T& h) {
  boost::numeric::odeint::runge_kutta_fehlberg78<State, T, State, T> stepper;
  State y = o.y0;
  const auto system = [&](const State& x, State& dxdt, const T& t) {
    o.rhs(t, std::span<const T>(x), std::span<T>(dxdt));
  };
  for (int k = 0; k < o.steps; ++k) stepper.do_step(system, y, o.t0 + k * h, h);
  return y;
}

double error_of(const State& y, const State& exact) {
  return static_cast<double>(closed_form::relative_error<T>(y, exact));
}

void compare(const Orbit& coarse, const Orbit& fine) {
  double errors[2][2];  // [erk8, odeint][N, 2N]
  for (int k = 0; k < 2; ++k) {
    const Orbit& o = k == 0 ? coarse : fine;
    const T h = (o.t1 - o.t0) / o.steps;
    errors[0][k] = error_of(erk8_equal_steps(o, h), o.exact);
    errors[1][k] = error_of(odeint_equal_steps(o, h), o.exact);
    const double ratio = errors[1][k] / errors[0][k];
    std::printf("%-11s %7d steps: erk8 %.3e, odeint %.3e; odeint / erk8 %.3g -> evaluations "
                "at equal error %.3f\n",
                o.name.c_str(), o.steps, errors[0][k], errors[1][k], ratio,
                13.0 / 12.0 * std::pow(ratio, 1.0 / 8.0));
  }
  std::printf("%-11s order from N to 2N: erk8 %.2f, odeint %.2f\n", coarse.name.c_str(),
              std::log2(errors[0][0] / errors[0][1]), std::log2(errors[1][0] / errors[1][1]));
}

}  // namespace
}  // namespace bench::precision

int main(int argc, char** argv) {
  using namespace bench::precision;
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int arenstorf_steps = quick ? 1000 : 10000;
  const int kepler_steps = quick ? 1000 : 10000;
  std::printf("equal steps in cpp_bin_float_50; at least 2 fewer evaluations needs odeint / erk8 "
              ">= %.0f in error\n", std::pow(2.0 * 12.0 / 13.0, 8.0));
  compare(arenstorf_orbit(arenstorf_steps), arenstorf_orbit(2 * arenstorf_steps));
  compare(kepler_orbit(kepler_steps), kepler_orbit(2 * kepler_steps));
  return 0;
}
