// How an integration ended, or that it goes on.
#pragma once

#include "compiler_checks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace [[gnu::visibility("default")]] erk8 {

enum class Status {
  running,         // the stepper has more steps to take
  success,         // the end of the interval was reached
  stopped,         // the observer stopped the integration
  event,           // a terminal event ended the integration
  step_limit,      // more than max_steps steps were needed
  step_too_small,  // the step size fell below the rounding unit's reach
  stiff,           // the stiffness monitor's verdict ended the run (stop_when_stiff)
  nonfinite,       // the right-hand side gave a non-finite derivative at an accepted point
};

// A short name of the status, such as "step_limit".
std::string_view to_string(Status status);

// The text of a final status, with the point and step size where the run ended. A failure names
// where the problem appeared stiff, when it did; with nonfinite_trials a status nonfinite says
// that trial steps from t gave non-finite values until the step size became too small.
std::string status_message(Status status, double t, double h, std::int64_t max_steps,
                           std::optional<double> stiff_at = std::nullopt,
                           bool nonfinite_trials = false);

// True for the statuses that end an integration as the caller asked: the end of the interval,
// the observer's stop, a terminal event.
constexpr bool succeeded(Status status) {
  return status == Status::success || status == Status::stopped || status == Status::event;
}

}  // namespace erk8
