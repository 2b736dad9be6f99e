// The modern face erk8::solve with the classic defaults, a step limit no run of the sweep reaches
// and no output grid or dense solution; and, for the memory table, the same solve with the
// dense solution kept.
#include <erk8/erk8.hpp>

#include "heap_count.hpp"
#include "solvers.hpp"

namespace bench {

namespace {

erk8::Result solve_with(CountedRhs& f, const Problem& problem, double tolerance, bool dense) {
  erk8::Options options;
  options.rtol = tolerance;
  options.atol = tolerance;
  options.max_steps = 10000000;
  options.dense_output = dense;
  const auto rhs = [&f](double t, std::span<const double> y, std::span<double> dydt) {
    f(t, y.data(), dydt.data());
  };
  return erk8::solve(rhs, problem.t0, problem.t1, problem.y0, options);
}

}  // namespace

Outcome solve_modern(CountedRhs& f, const Problem& problem, double tolerance) {
  erk8::Result result = solve_with(f, problem, tolerance, false);
  Outcome out;
  out.y = std::move(result.y);
  // nstep counts every step tried, so the difference counts all rejections, as for the peers.
  out.steps = result.naccept;
  out.rejected = result.nstep - result.naccept;
  if (!result.success()) out.failure = result.message;
  return out;
}

DenseFootprint modern_dense_footprint(const Problem& problem, double tolerance) {
  CountedRhs f(problem);
  const std::int64_t before = heap_in_use();
  const erk8::Result result = solve_with(f, problem, tolerance, true);
  DenseFootprint footprint;
  footprint.result_bytes = heap_in_use() - before;
  footprint.stored_steps = result.solution ? std::int64_t(result.solution->steps()) : 0;
  return footprint;
}

}  // namespace bench
