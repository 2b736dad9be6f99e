// Boost.Odeint's runge_kutta_fehlberg78 in a number type T, step-size controlled by
// make_controlled and driven by integrate_adaptive, with the right-hand side counted.
#pragma once

// Of Boost.Odeint only the stepper, its step-size control and the adaptive driver.
#include <boost/numeric/odeint/integrate/integrate_adaptive.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_runge_kutta_fehlberg78.hpp>
#include <boost/numeric/odeint/stepper/generation/make_controlled.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/float128.hpp>
#include <cstdint>
#include <span>
#include <vector>

// Boost 1.74's odeint looks for the scalar type through nested value_type members, which a
// Boost.Multiprecision number also has; the scalar of such a number is the number itself.
template <>
struct boost::numeric::odeint::detail::extract_value_type<boost::multiprecision::float128> {
  using type = boost::multiprecision::float128;
};
template <>
struct boost::numeric::odeint::detail::extract_value_type<boost::multiprecision::cpp_bin_float_50> {
  using type = boost::multiprecision::cpp_bin_float_50;
};

namespace bench::precision {

// The end of a run: the state, the accepted steps and the evaluations of f.
template <class T>
struct OdeintRun {
  std::vector<T> y;
  std::int64_t steps = 0;
  std::int64_t evaluations = 0;
};

// Integrates y' = rhs(t, y, dydt) from t0 to t1 with rtol = atol = tolerance, starting with the
// step first_step.
template <class T, class Rhs>
OdeintRun<T> solve_odeint_rkf78(const Rhs& rhs, T t0, T t1, std::vector<T> y0, T tolerance,
                                T first_step) {
  namespace odeint = boost::numeric::odeint;
  using State = std::vector<T>;
  using Stepper = odeint::runge_kutta_fehlberg78<State, T, State, T>;
  OdeintRun<T> run{std::move(y0), 0, 0};
  const auto system = [&](const State& y, State& dydt, const T& t) {
    ++run.evaluations;
    rhs(t, std::span<const T>(y), std::span<T>(dydt));
  };
  run.steps = std::int64_t(odeint::integrate_adaptive(
      odeint::make_controlled<Stepper>(tolerance, tolerance), system, run.y, t0, t1, first_step));
  return run;
}

}  // namespace bench::precision
