// Boost.Odeint's steppers runge_kutta_fehlberg78 and runge_kutta_cash_karp54, each step-size
// controlled by make_controlled and driven by integrate_adaptive, whose observer reports each
// accepted step's end.
// Of Boost.Odeint only the two steppers, their step-size control and the adaptive driver.
#include <boost/numeric/odeint/integrate/integrate_adaptive.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_runge_kutta_cash_karp54.hpp>
#include <boost/numeric/odeint/stepper/generation/generation_runge_kutta_fehlberg78.hpp>
#include <boost/numeric/odeint/stepper/generation/make_controlled.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_cash_karp54.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>

#include "solvers.hpp"

namespace bench {

namespace {

namespace odeint = boost::numeric::odeint;
using State = std::vector<double>;

// integrate_adaptive returns the accepted steps. Every try of a controlled step evaluates f at its
// start and then at the stepper's other stages, so the tries are the evaluations divided by the
// stages, and the rejections the tries less the accepted steps.
template <class Stepper>
Outcome solve_controlled(CountedRhs& f, const Problem& problem, double tolerance, int stages) {
  const auto system = [&f](const State& y, State& dydt, double t) { f(t, y.data(), dydt.data()); };
  const auto observer = [&f](const State& y, double t) { f.accepted(t, y.data()); };
  Outcome out;
  out.y = problem.y0;
  const std::int64_t before = f.count();
  out.steps = static_cast<std::int64_t>(odeint::integrate_adaptive(
      odeint::make_controlled<Stepper>(tolerance, tolerance), system, out.y, problem.t0,
      problem.t1, first_step(problem, tolerance), observer));
  const std::int64_t evaluations = f.count() - before;
  if (evaluations % stages == 0) out.rejected = evaluations / stages - out.steps;
  return out;
}

}  // namespace

Outcome solve_odeint_rkf78(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_controlled<odeint::runge_kutta_fehlberg78<State>>(f, problem, tolerance, 13);
}

Outcome solve_odeint_cash_karp54(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_controlled<odeint::runge_kutta_cash_karp54<State>>(f, problem, tolerance, 6);
}

}  // namespace bench
