// The reference integrator of the benchmarks, which shares nothing with ERK8: Boost.Odeint's
// runge_kutta_fehlberg78, step-size controlled, on 50-digit binary floating-point numbers.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
// Of Boost.Odeint only the stepper, its step-size control and the adaptive driver.
#include <boost/numeric/odeint/integrate/integrate_adaptive.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_runge_kutta_fehlberg78.hpp>
#include <boost/numeric/odeint/stepper/generation/make_controlled.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>
#include <cstddef>
#include <vector>

namespace bench {

using Real = boost::multiprecision::cpp_bin_float_50;
using RealState = std::vector<Real>;

}  // namespace bench

// Boost 1.74's odeint looks for the scalar type through nested value_type members, which a
// multiprecision number also has; the scalar of a Real is the Real itself.
template <>
struct boost::numeric::odeint::detail::extract_value_type<bench::Real> {
  using type = bench::Real;
};

namespace bench {

// Integrates y' = system(t, y, dydt) from t0 to t1 with rtol = atol = tolerance, starting with
// the step 1e-6 (t1 - t0); returns the accepted steps.
template <class System>
std::size_t integrate_reference(System system, RealState& y, double t0, double t1,
                                double tolerance) {
  namespace odeint = boost::numeric::odeint;
  using Stepper = odeint::runge_kutta_fehlberg78<RealState, Real, RealState, Real>;
  const auto odeint_system = [&system](const RealState& x, RealState& dxdt, const Real& t) {
    system(t, x.data(), dxdt.data());
  };
  return odeint::integrate_adaptive(
      odeint::make_controlled<Stepper>(Real(tolerance), Real(tolerance)), odeint_system, y,
      Real(t0), Real(t1), Real(1.0e-6 * (t1 - t0)));
}

}  // namespace bench
