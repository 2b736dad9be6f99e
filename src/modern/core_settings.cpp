// The core's settings from the controller's options: the modern face's decoding of them.
#include <erk8/stepper.hpp>

#include <cstdint>
#include <limits>

namespace erk8::detail {

core::Settings core_settings(const StepOptions& options) {
  core::Settings s;
  s.NMAX = options.max_steps;
  s.UROUND = options.uround;
  s.SAFE = options.safety;
  s.BETA = options.beta;
  s.FAC1 = options.min_step_ratio;
  s.FAC2 = options.max_step_ratio;
  // Without the test, a period beyond every count of accepted steps.
  constexpr std::int64_t LARGEST = std::numeric_limits<std::int64_t>::max();
  const std::int64_t beyond = options.max_steps < LARGEST - 10 ? options.max_steps + 10 : LARGEST;
  s.NSTIFF = options.stiffness_period > 0 ? options.stiffness_period : beyond;
  s.REJECT_NONFINITE_ERROR = true;
  s.END_AT_XEND = true;
  s.GUARDED_ERROR = options.guarded_error;
  return s;
}

}  // namespace erk8::detail
