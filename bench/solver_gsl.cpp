// GSL's odeiv2 steppers gsl_odeiv2_step_rk8pd and gsl_odeiv2_step_rkf45 with the standard
// control on y alone (epsabs = epsrel = tolerance, a_y = 1, a_dydt = 0), evolved step by step
// with gsl_odeiv2_evolve_apply as gsl_odeiv2_driver_apply does without step limits. GSL calls
// the right-hand side through a pointer; the function behind it has the system's code inlined.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_odeiv2.h>

#include <memory>
#include <string>

#include "solvers.hpp"

namespace bench {

namespace {

template <class S>
struct Call {
  CountedRhs& f;
  S system;
};

template <class S>
int gsl_rhs(double t, const double y[], double dydt[], void* params) {
  Call<S>& call = *static_cast<Call<S>*>(params);
  call.f(call.system, t, y, dydt);
  return GSL_SUCCESS;
}

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

template <class S>
Outcome solve_evolved(CountedRhs& f, const S& rhs, const Problem& problem, double tolerance,
                      const gsl_odeiv2_step_type* stepper) {
  gsl_set_error_handler_off();  // failures come back as status codes, not as messages
  const std::size_t n = problem.y0.size();
  Call<S> call{f, rhs};
  gsl_odeiv2_system system{gsl_rhs<S>, nullptr, n, &call};
  const Owned<gsl_odeiv2_step, gsl_odeiv2_step_free> step(gsl_odeiv2_step_alloc(stepper, n));
  const Owned<gsl_odeiv2_control, gsl_odeiv2_control_free> control(
      gsl_odeiv2_control_y_new(tolerance, tolerance));
  const Owned<gsl_odeiv2_evolve, gsl_odeiv2_evolve_free> evolve(gsl_odeiv2_evolve_alloc(n));
  Outcome out;
  out.y = problem.y0;
  double t = problem.t0;
  double h = first_step(problem, tolerance);
  f.accepted(t, out.y.data());
  int status = GSL_SUCCESS;
  while (t < problem.t1 && status == GSL_SUCCESS) {
    status = gsl_odeiv2_evolve_apply(evolve.get(), control.get(), step.get(), &system, &t,
                                     problem.t1, &h, out.y.data());
    if (status == GSL_SUCCESS) f.accepted(t, out.y.data());
  }
  // The evolve object counts every step tried, the rejected ones included.
  out.rejected = static_cast<std::int64_t>(evolve->failed_steps);
  out.steps = static_cast<std::int64_t>(evolve->count) - out.rejected;
  if (status != GSL_SUCCESS) {
    out.failure = std::string("gsl_odeiv2_evolve_apply: ") + gsl_strerror(status);
  }
  return out;
}

Outcome solve_evolved(CountedRhs& f, const Problem& problem, double tolerance,
                      const gsl_odeiv2_step_type* stepper) {
  return with_system(problem, [&](const auto& system) {
    return solve_evolved(f, system, problem, tolerance, stepper);
  });
}

}  // namespace

Outcome solve_gsl_rk8pd(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_evolved(f, problem, tolerance, gsl_odeiv2_step_rk8pd);
}

Outcome solve_gsl_rkf45(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_evolved(f, problem, tolerance, gsl_odeiv2_step_rkf45);
}

}  // namespace bench
