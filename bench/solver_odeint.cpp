// Boost.Odeint's steppers runge_kutta_fehlberg78 and runge_kutta_cash_karp54, each step-size
// controlled by make_controlled and driven by integrate_adaptive, whose observer reports each
// accepted step's end. The system's right-hand side is inlined, and the state is the system's
// state type (std::array where the size is fixed), as for the modern face.
// Of Boost.Odeint only the two steppers, their step-size control and the adaptive driver.
// With a std::array state the controller's copy of a stepper copies the stepper's temporary
// states before any step has written them, which GCC reports from within Odeint's headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

// integrate_adaptive returns the accepted steps. Every try of a controlled step evaluates f at its
// start and then at the stepper's other stages, so the tries are the evaluations divided by the
// stages, and the rejections the tries less the accepted steps.
template <template <class...> class Stepper, class S>
Outcome solve_controlled(CountedRhs& f, const S& rhs, const Problem& problem, double tolerance,
                         int stages) {
  using State = StateOf<S>;
  const auto system = [&f, rhs](const State& y, State& dydt, double t) {
    f(rhs, t, y.data(), dydt.data());
  };
  const auto observer = [&f](const State& y, double t) { f.accepted(t, y.data()); };
  State y = initial_state<S>(problem);
  const std::int64_t before = f.count();
  Outcome out;
  out.steps = static_cast<std::int64_t>(odeint::integrate_adaptive(
      odeint::make_controlled<Stepper<State>>(tolerance, tolerance), system, y, problem.t0,
      problem.t1, first_step(problem, tolerance), observer));
  out.y.assign(y.begin(), y.end());
  const std::int64_t evaluations = f.count() - before;
  if (evaluations % stages == 0) out.rejected = evaluations / stages - out.steps;
  return out;
}

template <template <class...> class Stepper>
Outcome solve_controlled(CountedRhs& f, const Problem& problem, double tolerance, int stages) {
  return with_system(problem, [&](const auto& system) {
    return solve_controlled<Stepper>(f, system, problem, tolerance, stages);
  });
}

}  // namespace

Outcome solve_odeint_rkf78(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_controlled<odeint::runge_kutta_fehlberg78>(f, problem, tolerance, 13);
}

Outcome solve_odeint_cash_karp54(CountedRhs& f, const Problem& problem, double tolerance) {
  return solve_controlled<odeint::runge_kutta_cash_karp54>(f, problem, tolerance, 6);
}

}  // namespace bench
