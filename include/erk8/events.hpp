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

template <class T>
struct BasicEvent {
  // The event function; its zeros are the events. It must not return NaN.
  std::function<T(T t, std::span<const T> y)> g;
  Direction direction = Direction::either;
  // The run ends at the stop_after-th occurrence (1: a terminal event); 0: it never ends the run.
  int stop_after = 0;
  // Points of the dense output at which g is sampled inside every step, equally spaced, besides
  // the step's ends: with k of them, up to k + 1 crossings in one step are told apart. Each
  // sample costs an evaluation of g, and samples make every step prepare its dense output.
  int samples = 0;
  // The width in t to which a crossing is located; default: a few units in the last place.
  std::optional<T> tolerance;
  // Called at each occurrence with the located state, which it may change (a bounce, an impulse,
  // a switch): the integration then goes on from the event with the changed state, keeping its
  // step size, counts and stiffness monitor. Action::stop ends the run there, as a terminal
  // event does. Empty: no action.
  std::function<Action(T t, std::span<T> y)> action;
};
using Event = BasicEvent<double>;

// The occurrences of one event in the order of integration: the points and the states there.
template <class T>
struct BasicEventHits {
  std::size_t n = 0;      // components of a state
  std::vector<T> t;       // where the event occurred
  std::vector<T> y;       // the states there, one row of n per point

  std::size_t size() const { return t.size(); }
  // The state at t[i]. Precondition (asserted): i < size().
  std::span<const T> y_at(std::size_t i) const {
    assert(i < size());
    return std::span<const T>(y).subspan(i * n, n);
  }
};
using EventHits = BasicEventHits<double>;

}  // namespace erk8
