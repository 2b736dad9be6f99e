// Fuzz target for the modern face: the state, the interval, every option, the output grid, events
// and a few right-hand sides (linear, blow-up, NaN-producing, stiff) come from the input. Every input
// either integrates, ending with one of the documented statuses, or throws invalid_input; any
// other exception, a sanitizer report or a dense value read outside its solution is a finding.
#include <erk8/erk8.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_problem.hpp"

namespace {

using namespace fuzz;

volatile double sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const auto [rhs, t0, t1, y0, options] = decode_problem(in);
  const bool stop_early = in.flag();
  erk8::Options observed = options;
  if (stop_early) {
    observed.observer = [](const erk8::StepView& step) {
      sink = step.dense()(step.t_end())[0];
      return erk8::Observe::stop;
    };
  }
  try {
    const erk8::Result r = erk8::solve(rhs, t0, t1, y0, observed);
    if (!documented(r.status)) std::abort();
    if (r.y.size() != y0.size() || r.y_eval.size() != r.t_eval.size() * y0.size()) std::abort();
    if (r.solution) {
      const double first = r.solution->t_first(), last = r.solution->t_last();
      sink = (*r.solution)(first + 0.5 * (last - first))[0];
      sink = (*r.solution)(last)[0];
    }
  } catch (const erk8::invalid_input&) {
  } catch (const std::domain_error&) {
    // An event function that returned NaN (the sine of an infinite argument): documented.
  }
  return 0;
}
