// The modern face erk8::solve with the classic defaults, a step limit no run of the sweep reaches
// and no output grid or dense solution (an observer only where the steps are recorded), with the
// combined or the guarded error estimate; for the memory table, the same solve with the dense
// solution kept; and the first step it chooses.
#include <erk8/erk8.hpp>

#include "heap_count.hpp"
#include "solvers.hpp"

namespace bench {

namespace {

erk8::Options options_of(double tolerance) {
  erk8::Options options;
  options.rtol = tolerance;
  options.atol = tolerance;
  options.max_steps = 10000000;
  return options;
}

// The system's right-hand side is inlined, and its state type chooses the storage as it would
// for a user (fixed-size arrays for a std::array of up to 28 components).
template <class S>
erk8::Result solve_with(CountedRhs& f, const S& system, const Problem& problem,
                        erk8::Options options) {
  const auto rhs = [&f, system](double t, std::span<const double> y, std::span<double> dydt) {
    f(system, t, y.data(), dydt.data());
  };
  if (f.records()) {
    f.accepted(problem.t0, problem.y0.data());
    options.observer = [&f](const erk8::StepView& step) {
      f.accepted(step.t_end(), step.y().data());
      return erk8::Observe::proceed;
    };
  }
  return erk8::solve(rhs, problem.t0, problem.t1, initial_state_to_read<S>(problem), options);
}

erk8::Result solve_with(CountedRhs& f, const Problem& problem, const erk8::Options& options) {
  return with_system(problem,
                     [&](const auto& system) { return solve_with(f, system, problem, options); });
}

Outcome outcome_of(erk8::Result result) {
  Outcome out;
  out.y = std::move(result.y);
  // nstep counts every step tried, so the difference counts all rejections, as for the peers.
  out.steps = result.counts.naccept;
  out.rejected = result.counts.nstep - result.counts.naccept;
  if (!result.success()) out.failure = result.message;
  return out;
}

}  // namespace

Outcome solve_modern(CountedRhs& f, const Problem& problem, double tolerance) {
  return outcome_of(solve_with(f, problem, options_of(tolerance)));
}

Outcome solve_modern_guarded(CountedRhs& f, const Problem& problem, double tolerance) {
  erk8::Options options = options_of(tolerance);
  options.guarded_error = true;
  return outcome_of(solve_with(f, problem, options));
}

double first_step(const Problem& problem, double tolerance) {
  return with_system(problem, [&](const auto& system) {
    const auto rhs = [&problem, system](double t, std::span<const double> y,
                                        std::span<double> dydt) {
      system(problem, t, y.data(), dydt.data());
    };
    return erk8::Stepper(rhs, problem.t0, problem.t1, problem.y0, options_of(tolerance))
        .next_step_size();
  });
}

DenseFootprint modern_dense_footprint(const Problem& problem, double tolerance) {
  CountedRhs f(problem);
  const std::int64_t before = heap_in_use();
  erk8::Options options = options_of(tolerance);
  options.dense_output = true;
  const erk8::Result result = solve_with(f, problem, options);
  DenseFootprint footprint;
  footprint.result_bytes = heap_in_use() - before;
  footprint.stored_steps = result.solution ? std::int64_t(result.solution->steps()) : 0;
  return footprint;
}

}  // namespace bench
