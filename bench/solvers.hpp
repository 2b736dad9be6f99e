// The solvers under comparison, each behind one adapter of the same signature, and the
// right-hand side through which every one of them is counted alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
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
  // One evaluation by the problem's system, given by its type so that the call inlines it.
  template <class S>
  void operator()(const S& system, double t, const double* y, double* dydt) {
    ++count_;
    system(problem_, t, y, dydt);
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

// The state type that the solvers taking one get for a system: std::array where the system fixes
// the size, else std::vector.
template <class S>
using StateOf = std::conditional_t<S::size == std::dynamic_extent, std::vector<double>,
                                   std::array<double, S::size>>;

template <class S>
StateOf<S> initial_state(const Problem& problem) {
  StateOf<S> y{};
  if constexpr (S::size == std::dynamic_extent) {
    y.resize(problem.y0.size());
  } else if (problem.y0.size() != S::size) {
    throw std::invalid_argument(problem.name + ": y0 has " + std::to_string(problem.y0.size()) +
                                " components, its system " + std::to_string(S::size));
  }
  std::copy(problem.y0.begin(), problem.y0.end(), y.begin());
  return y;
}

// The initial state for a solver that only reads it: the problem's own vector where the system
// does not fix the size (a user passes theirs, uncopied, and the memory figures count no copy),
// else the std::array of initial_state.
template <class S>
decltype(auto) initial_state_to_read(const Problem& problem) {
  if constexpr (S::size == std::dynamic_extent) {
    return (problem.y0);
  } else {
    return initial_state<S>(problem);
  }
}

// Calls fn with the problem's system, as its own type.
template <class Fn>
decltype(auto) with_system(const Problem& problem, Fn&& fn) {
  return std::visit(fn, problem.system);
}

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
