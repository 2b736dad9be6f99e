// Names and messages of the statuses.
#include <erk8/status.hpp>

#include <erk8/number_text.hpp>

namespace erk8 {

// Turns a status into text for programs and for people. to_string gives the bare name, while
// status_message takes a full sentence from ending and may add a hint about stiffness. A value
// outside the listed statuses leaves the switches and gives "unknown" or an empty text.
std::string_view to_string(Status status) {
  switch (status) {
    case Status::running: return "running";
    case Status::success: return "success";
    case Status::stopped: return "stopped";
    case Status::event: return "event";
    case Status::step_limit: return "step_limit";
    case Status::step_too_small: return "step_too_small";
    case Status::stiff: return "stiff";
    case Status::nonfinite: return "nonfinite";
  }
  return "unknown";
}

namespace {

std::string ending(Status status, double t, double h, std::int64_t max_steps,
                   bool nonfinite_trials) {
  using detail::number;
  switch (status) {
    case Status::running: return "";
    case Status::success: return "The end of the interval was reached.";
    case Status::stopped: return "The observer stopped the integration at t = " + number(t) + ".";
    case Status::event: return "A terminal event ended the integration at t = " + number(t) + ".";
    case Status::step_limit:
      return "More than max_steps = " + std::to_string(max_steps) +
             " steps are needed; stopped at t = " + number(t) + ".";
    case Status::step_too_small:
      return "The step size became too small at t = " + number(t) + " (h = " + number(h) + ").";
    case Status::stiff:
      return "The problem seems to have become stiff at t = " + number(t) + ".";
    case Status::nonfinite:
      // One status covers two causes: trial steps that stayed non-finite while the step size
      // shrank, where h helps the reader, and a non-finite derivative at t itself, where h would
      // say nothing.
      if (nonfinite_trials) {
        return "Trial steps from t = " + number(t) +
               " gave non-finite values until the step size became too small (h = " + number(h) +
               ").";
      }
      return "The right-hand side gave a non-finite derivative at t = " + number(t) + ".";
  }
  return "";
}

}  // namespace

std::string status_message(Status status, double t, double h, std::int64_t max_steps,
                           std::optional<double> stiff_at, bool nonfinite_trials) {
  std::string text = ending(status, t, h, max_steps, nonfinite_trials);
  // The hint is for runs that ended early for another reason: the stiff status already says as
  // much, and running has no sentence to extend. A step_limit run with max_steps = 1000, t = 2.5
  // and stiff_at = 1.5 reports the limit at 2.5, then adds that the problem appeared stiff from t
  // = 1.5 on.
  if (stiff_at && !succeeded(status) && status != Status::stiff && status != Status::running) {
    text += " The problem appeared stiff from t = " + detail::number(*stiff_at) +
            " on: a solver for stiff problems suits it.";
  }
  return text;
}

}  // namespace erk8
