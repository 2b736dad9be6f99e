// The search for events in the accepted steps of solve(): the sign of every event function at
// the step's ends and at samples of the dense output, and each crossing located by a bracketing
// root finder on the dense output.
#pragma once

#include "compiler_checks.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "events.hpp"
#include "options.hpp"

namespace [[gnu::visibility("default")]] erk8 {
namespace detail {

// Where events cut a step, and the state there after their actions: the run ends there (a
// terminal event or an action's stop) or goes on from there with the changed state.
struct EventCut {
  double t = 0.0;
  std::vector<double> y;
  bool stops = false;    // the run ends at t
  bool changed = false;  // an action changed the state
};

class EventLocator {
 public:
  // Evaluates every event function at the initial point; a zero there is no event.
  EventLocator(const std::vector<Event>& events, double t0, std::span<const double> y0);

  // Searches the accepted step that the view shows and appends the occurrences, in the order of
  // integration, to hits (one entry per event), calling the actions. Returns where a terminal
  // event or an action cut the step; occurrences after that point are left out. After a change
  // of the state every event function is evaluated anew there, and the events that occurred
  // there count as being at their zero.
  std::optional<EventCut> examine(const StepView& step, std::vector<EventHits>& hits);

 private:
  struct Tracked {
    const Event* event;
    double g_last;  // g at the end of the last step searched
    int occurrences = 0;
  };
  // g anew at a cut that goes on; an event whose last occurrence was there is at its zero.
  void restart(const EventCut& cut, const std::vector<double>& last_hit);

  std::vector<Tracked> tracked_;
};

// Every problem of the events, for the list that invalid_input reports.
std::vector<std::string> event_problems(const std::vector<Event>& events);

}  // namespace detail
}  // namespace erk8
