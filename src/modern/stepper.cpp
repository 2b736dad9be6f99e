// The messages with which a Stepper refuses a call.
#include <erk8/stepper.hpp>

#include <erk8/number_text.hpp>

namespace erk8::detail {

// Words the errors for calls that a Stepper cannot serve; refusal returns its exception instead of
// throwing it, so the throw is left to the caller.
std::logic_error refusal(Refusal what) {
  switch (what) {
    case Refusal::moved_from:
      return std::logic_error("erk8::Stepper: used after it was moved from");
    case Refusal::interrupted:
      return std::logic_error(
          "erk8::Stepper: an exception interrupted its last step; make a new one");
    case Refusal::no_step: return std::logic_error("erk8::Stepper::dense: no step taken");
  }
  return std::logic_error("erk8::Stepper: refused");
}

// Here t is the end of the step whose data was lost, and status is the one that ended the run
// afterwards.
std::string dense_lost_message(Status status, double t) {
  return "erk8::Stepper::dense: the dense output of the step that ended at t = " + number(t) +
         " is no longer at hand: the trial steps of the step() that ended the run with " +
         std::string(to_string(status)) + " overwrote its data; ask for it before the next step()";
}

}  // namespace erk8::detail
