// The reference integrator of DETEST (bench/detest/reference.cpp), which shares nothing with
// erk8: Boost.Odeint's runge_kutta_fehlberg78, step-size controlled, on 50-digit binary
// floating-point numbers.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "precision/odeint_rkf78.hpp"

namespace bench {

using Real = boost::multiprecision::cpp_bin_float_50;
using RealState = std::vector<Real>;

// Integrates y' = system(t, y, dydt) from t0 to t1 with rtol = atol = tolerance, starting with
// the step 1e-6 (t1 - t0); returns the accepted steps.
template <class System>
std::size_t integrate_reference(System system, RealState& y, double t0, double t1,
                                double tolerance) {
  const auto rhs = [&system](const Real& t, std::span<const Real> x, std::span<Real> dxdt) {
    system(t, x.data(), dxdt.data());
  };
  precision::OdeintRun<Real> run = precision::solve_odeint_rkf78(
      rhs, Real(t0), Real(t1), std::move(y), Real(tolerance), Real(1.0e-6 * (t1 - t0)));
  y = std::move(run.y);
  return std::size_t(run.steps);
}

}  // namespace bench
