// The search for events in the accepted steps of solve(): the sign of every event function at
// the step's ends and at samples of the dense output, and each crossing located by a bracketing
// root finder on the dense output.
#pragma once

#include "requires_cxx20.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "events.hpp"
#include "options.hpp"

namespace erk8::detail {

// Where a terminal event ended the run, and the state there.
struct EventStop {
  double t = 0.0;
  std::vector<double> y;
};

class EventLocator {
 public:
  // Evaluates every event function at the initial point; a zero there is no event.
  EventLocator(const std::vector<Event>& events, double t0, std::span<const double> y0);

  // Searches the accepted step that the view shows and appends the occurrences, in the order of
  // integration, to hits (one entry per event). Returns where a terminal event cut the step;
  // occurrences after that point are left out.
  std::optional<EventStop> examine(const StepView& step, std::vector<EventHits>& hits);

 private:
  struct Tracked {
    const Event* event;
    double g_last;  // g at the end of the last step searched
    int occurrences = 0;
  };
  std::vector<Tracked> tracked_;
};

// Every problem of the events, for the list that invalid_input reports.
std::vector<std::string> event_problems(const std::vector<Event>& events);

}  // namespace erk8::detail
