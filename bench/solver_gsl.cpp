// GSL's odeiv2 driver with the steppers gsl_odeiv2_step_rk8pd and gsl_odeiv2_step_rkf45 and
// the standard control on y alone (epsabs = epsrel = tolerance, a_y = 1, a_dydt = 0).
#include <gsl/gsl_errno.h>
#include <gsl/gsl_odeiv2.h>

#include <memory>
#include <string>

#include "solvers.hpp"

namespace bench {

namespace {

int gsl_rhs(double t, const double y[], double dydt[], void* params) {
  (*static_cast<CountedRhs*>(params))(t, y, dydt);
  return GSL_SUCCESS;
}

Outcome solve_driver(CountedRhs& f, const Problem& problem, double tolerance,
                     const gsl_odeiv2_step_type* stepper) {
  gsl_set_error_handler_off();  // failures come back as status codes, not as messages
  gsl_odeiv2_system system{gsl_rhs, nullptr, problem.y0.size(), &f};
  const std::unique_ptr<gsl_odeiv2_driver, decltype(&gsl_odeiv2_driver_free)> driver(
      gsl_odeiv2_driver_alloc_y_new(&system, stepper, first_step(problem, tolerance), tolerance,
                                    tolerance),
      gsl_odeiv2_driver_free);
  Outcome out;
  out.y = problem.y0;
  double t = problem.t0;
  const int status = gsl_odeiv2_driver_apply(driver.get(), &t, problem.t1, out.y.data());
  // The evolve object counts every step tried, the rejected ones included.
  out.rejected = static_cast<std::int64_t>(driver->e->failed_steps);
  out.steps = static_cast<std::int64_t>(driver->e->count) - out.rejected;
  if (status != GSL_SUCCESS) {
    out.failure = std::string("gsl_odeiv2_driver_apply: ") + gsl_strerror(status);
  }
  return out;
}

}  // namespace

Outcome solve_gsl_rk8pd(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_driver(f, problem, tolerance, gsl_odeiv2_step_rk8pd);
}

Outcome solve_gsl_rkf45(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_driver(f, problem, tolerance, gsl_odeiv2_step_rkf45);
}

}  // namespace bench
