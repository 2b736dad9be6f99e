// Events: functions of the solution whose zeros solve() locates on the dense output, and the
// points it found.
#pragma once

#include "compiler_checks.hpp"

#include <cassert>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace [[gnu::visibility("default")]] erk8 {

// Which sign changes of g count: from negative to positive (rising), the reverse (falling), or
// both.
enum class Direction { either, rising, falling };

// What an event's action asks for: go on, or end the run at the event.
enum class Action { proceed, stop };

struct Event {
  // The event function; its zeros are the events. It must not return NaN.
  std::function<double(double t, std::span<const double> y)> g;
  Direction direction = Direction::either;
  // The run ends at the stop_after-th occurrence (1: a terminal event); 0: it never ends the run.
  int stop_after = 0;
  // Points of the dense output at which g is sampled inside every step, equally spaced, besides
  // the step's ends: with k of them, up to k + 1 crossings in one step are told apart. Each
  // sample costs an evaluation of g, and samples make every step prepare its dense output.
  int samples = 0;
  // The width in t to which a crossing is located; default: a few units in the last place.
  std::optional<double> tolerance;
  // Called at each occurrence with the located state, which it may change (a bounce, an impulse,
  // a switch): the integration then goes on from the event with the changed state, keeping its
  // step size, counts and stiffness monitor. Action::stop ends the run there, as a terminal
  // event does. Empty: no action.
  std::function<Action(double t, std::span<double> y)> action;
};

// The occurrences of one event in the order of integration: the points and the states there.
struct EventHits {
  std::size_t n = 0;      // components of a state
  std::vector<double> t;  // where the event occurred
  std::vector<double> y;  // the states there, one row of n per point

  std::size_t size() const { return t.size(); }
  // The state at t[i]. Precondition (asserted): i < size().
  std::span<const double> y_at(std::size_t i) const {
    assert(i < size());
    return std::span<const double>(y).subspan(i * n, n);
  }
};

}  // namespace erk8
