// The solvers under comparison, each behind one adapter of the same signature, and the
// right-hand side through which every one of them is counted alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "problems.hpp"

namespace bench {

// The accepted steps' ends of one solve, its start first.
struct Path {
  std::vector<double> t;
  std::vector<std::vector<double>> y;
};

// The problem's right-hand side as the solvers call it; counts every evaluation, and records the
// accepted steps' ends that the solvers report to it when given a path.
class CountedRhs {
 public:
  explicit CountedRhs(const Problem& problem, Path* path = nullptr)
      : problem_(problem), path_(path) {}
  void operator()(double t, const double* y, double* dydt) {
    ++count_;
    problem_.rhs(problem_, t, y, dydt);
  }
  std::int64_t count() const { return count_; }
  bool records() const { return path_ != nullptr; }
  void accepted(double t, const double* y) {
    if (!path_) return;
    path_->t.push_back(t);
    path_->y.emplace_back(y, y + problem_.y0.size());
  }

 private:
  const Problem& problem_;
  Path* path_;
  std::int64_t count_ = 0;
};

// What one solve reports. Counts a solver does not expose are -1.
struct Outcome {
  std::vector<double> y;
  std::int64_t steps = -1;
  std::int64_t rejected = -1;
  std::string failure;  // empty when the solver reached t1
};

// Solves the problem from t0 to t1 with rtol = atol = tolerance, calling only f, printing nothing;
// every adapter but the classic one (whose steps are the modern face's) reports the start and
// every accepted step's end to f.accepted.
using SolveFn = Outcome (*)(CountedRhs& f, const Problem& problem, double tolerance);

struct Solver {
  std::string name;
  SolveFn solve;
};

// Every solver; the first is the base of the ratios.
std::span<const Solver> solvers();
const Solver* find_solver(const std::string& name);

// The adapters.
Outcome solve_modern(CountedRhs& f, const Problem& problem, double tolerance);
Outcome solve_modern_guarded(CountedRhs& f, const Problem& problem, double tolerance);
Outcome solve_classic(CountedRhs& f, const Problem& problem, double tolerance);
Outcome solve_odeint_rkf78(CountedRhs& f, const Problem& problem, double tolerance);
Outcome solve_odeint_cash_karp54(CountedRhs& f, const Problem& problem, double tolerance);
Outcome solve_gsl_rk8pd(CountedRhs& f, const Problem& problem, double tolerance);
Outcome solve_gsl_rkf45(CountedRhs& f, const Problem& problem, double tolerance);

// The heap that the result of a modern solve with the dense solution holds, and the steps stored.
struct DenseFootprint {
  std::int64_t result_bytes = 0;
  std::int64_t stored_steps = 0;
};
DenseFootprint modern_dense_footprint(const Problem& problem, double tolerance);

// The first step the peers are given, which they all need and do not choose themselves: the one
// ERK8's initial-step routine chooses for the problem at rtol = atol = tolerance. Its two
// evaluations of f are not counted.
double first_step(const Problem& problem, double tolerance);

}  // namespace bench
