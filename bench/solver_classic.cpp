// The classic entry erk8::ERK8 with the minimum workspace, no output callback and its messages
// silenced; the right-hand side, a function with the system's code inlined, reaches the counted
// function and the system through a global, as the classic face runs one integration at a time.
#include <string>

#include "erk8.hpp"
#include "solvers.hpp"

namespace bench {

namespace {

CountedRhs* active_rhs = nullptr;
template <class S>
const S* active_system = nullptr;

template <class S>
void classic_rhs(const int&, const double& x, const double* y, double* dydt, double*, int*) {
  (*active_rhs)(*active_system<S>, x, y, dydt);
}

template <class S>
Outcome solve_classic(CountedRhs& f, const S& system, const Problem& problem, double tolerance) {
  const int n = static_cast<int>(problem.y0.size());
  const int lwork = 11 * n + 20;
  const int liwork = 20;
  std::vector<double> work(lwork, 0.0);
  std::vector<int> iwork(liwork, 0);
  iwork[0] = 10000000;  // IWORK(1): no run of the sweep reaches this step limit
  iwork[2] = -1;        // IWORK(3): no messages
  Outcome out;
  out.y = problem.y0;
  double x = problem.t0;
  const double rtol = tolerance;
  const double atol = tolerance;
  int idid = 0;
  active_rhs = &f;
  active_system<S> = &system;
  erk8::ERK8(n, classic_rhs<S>, x, out.y.data(), problem.t1, &rtol, &atol, 0, nullptr, 0,
             work.data(), lwork, iwork.data(), liwork, nullptr, nullptr, idid);
  active_rhs = nullptr;
  active_system<S> = nullptr;
  // IWORK(18) counts every step tried, IWORK(19) the accepted ones. Their difference counts all
  // rejections, also those before the first accepted step, as for the peers.
  out.steps = iwork[18];
  out.rejected = iwork[17] - iwork[18];
  if (idid != 1) out.failure = "ERK8 returned IDID = " + std::to_string(idid);
  return out;
}

}  // namespace

Outcome solve_classic(CountedRhs& f, const Problem& problem, double tolerance) {
  return with_system(problem, [&](const auto& system) {
    return solve_classic(f, system, problem, tolerance);
  });
}

}  // namespace bench
