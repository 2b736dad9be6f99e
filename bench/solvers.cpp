// The table of solvers: adding one is an adapter and a line here.
#include "solvers.hpp"

namespace bench {

std::span<const Solver> solvers() {
  static const std::vector<Solver> table = {
      {"erk8-modern", solve_modern},
      {"erk8-classic", solve_classic},
      {"erk8-guarded", solve_modern_guarded},
      {"odeint-rkf78", solve_odeint_rkf78},
      {"odeint-cash-karp54", solve_odeint_cash_karp54},
      {"gsl-rk8pd", solve_gsl_rk8pd},
      {"gsl-rkf45", solve_gsl_rkf45},
  };
  return table;
}

const Solver* find_solver(const std::string& name) {
  for (const Solver& solver : solvers()) {
    if (solver.name == name) return &solver;
  }
  return nullptr;
}

}  // namespace bench
