// The search for events in the accepted steps of solve(): the sign of every event function at
// the step's ends and at samples of the dense output, each crossing located by a bracketing root
// finder on the dense output, and the checks of the events' settings.
#pragma once

#include "compiler_checks.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/number.hpp"
#include "core/views.hpp"
#include "dense_step.hpp"
#include "events.hpp"
#include "number_text.hpp"
#include "options.hpp"
#include "orientation.hpp"

namespace [[gnu::visibility("default")]] erk8 {
namespace detail {

// Where events cut a step, and the state there after their actions: the run ends there (a
// terminal event or an action's stop) or goes on from there with the changed state.
template <class T>
struct EventCut {
  T t = 0.0;
  std::vector<T> y;
  bool stops = false;    // the run ends at t
  bool changed = false;  // an action changed the state
};

template <class T>
class BasicEventLocator {
 public:
  // Evaluates every event function at the initial point; a zero there is no event.
  BasicEventLocator(const std::vector<BasicEvent<T>>& events, T t0, std::span<const T> y0);

  // Searches the accepted step that the view shows and appends the occurrences, in the order of
  // integration, to hits (one entry per event), calling the actions. Returns where a terminal
  // event or an action cut the step; occurrences after that point are left out. After a change
  // of the state every event function is evaluated anew there, and the events that occurred
  // there count as being at their zero.
  std::optional<EventCut<T>> examine(const BasicStepView<T>& step,
                                     std::vector<BasicEventHits<T>>& hits);

 private:
  struct Tracked {
    const BasicEvent<T>* event;
    T g_last;  // g at the end of the last step searched
    int occurrences = 0;
  };
  // g anew at a cut that goes on; an event whose last occurrence was there is at its zero.
  void restart(const EventCut<T>& cut, const std::vector<T>& last_hit);

  std::vector<Tracked> tracked_;
};
using EventLocator = BasicEventLocator<double>;

// Every problem of the events, for the list that invalid_input reports.
template <class T>
std::vector<std::string> event_problems(const std::vector<BasicEvent<T>>& events);

// More samples than this per step would make every step slow for no gain in detection.
inline constexpr int LARGEST_SAMPLES = 1000;
// The root finder halves its bracket at least every third iteration: 52 halvings take a step's
// width to a few ulps of t. The bound ends the search near t = 0, where the ulps shrink further.
inline constexpr int MAX_ITERATIONS = 200;

// An occurrence found in a step, before the occurrences of all events are put in order.
template <class T>
struct Found {
  T t;
  std::size_t event;
  std::vector<T> y;
};

// The states of one accepted step: the end state as the stepper has it, other points from the
// dense output, which is prepared on first use only.
template <class T>
class StepStates {
 public:
  explicit StepStates(const BasicStepView<T>& step) : step_(step), y_(step.y().size()) {}

  const BasicDenseStep<T>& dense() {
    if (!dense_) dense_.emplace(step_.dense());
    return *dense_;
  }
  // The state at t, valid until the next call.
  std::span<const T> at(T t) {
    if (t == step_.t_end()) return step_.y();
    dense().evaluate(t, y_);
    return y_;
  }

 private:
  const BasicStepView<T>& step_;
  std::optional<BasicDenseStep<T>> dense_;
  std::vector<T> y_;
};

template <class T>
T value(const BasicEvent<T>& event, std::size_t index, T t,
        std::span<const std::type_identity_t<T>> y) {
  const T g = event.g(t, y);
  if (NumberTraits<T>::isnan(g)) {
    throw std::domain_error("erk8: events[" + std::to_string(index) +
                            "].g returned nan at t = " + number(t));
  }
  return g;
}

// A crossing from g_before to g_after that the direction accepts; reaching zero counts, leaving
// zero does not (that crossing was counted when g reached it, or g was zero at the start).
template <class T>
bool crosses(T g_before, T g_after, Direction direction) {
  const bool rising = g_before < 0.0 && g_after >= 0.0;
  const bool falling = g_before > 0.0 && g_after <= 0.0;
  switch (direction) {
    case Direction::rising: return rising;
    case Direction::falling: return falling;
    case Direction::either: break;
  }
  return rising || falling;
}

template <class T>
bool strictly_between(T c, T before, T after) {
  return (c - before) * (after - before) > 0.0 && (after - c) * (after - before) > 0.0;
}

// The crossing of g between before and after, where g has opposite nonzero signs, to within
// width (default: a few ulps): the end of the final bracket on the side of after, or a point
// where g is zero. Anderson-Björck: regula falsi whose retained end has its value scaled down,
// with a bisection whenever two iterations have not halved the bracket.
template <class T, class G>
T locate(G g, T before, T g_before, T after, T g_after,
              std::optional<T> width) {
  enum class Moved { none, before, after } last = Moved::none;
  T reference = core::magnitude<T>(after - before);
  int slow = 0;
  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    const T span = core::magnitude<T>(after - before);
    const T enough =
        width.value_or(2.0 * NumberTraits<ValueOf<T>>::epsilon() *
                       std::max(core::magnitude(before), core::magnitude(after)));
    if (span <= enough) break;
    T c = after - g_after * (after - before) / (g_after - g_before);
    if (slow >= 2 || !strictly_between(c, before, after)) c = before + 0.5 * (after - before);
    if (c == before || c == after) break;  // no number lies between them
    const T g_c = g(c);
    if (g_c == 0.0) return c;
    if ((g_c < 0.0) == (g_before < 0.0)) {
      if (last == Moved::before) {
        const T m = 1.0 - g_c / g_before;
        g_after = g_after * (m > 0.0 ? m : 0.5);
      }
      before = c;
      g_before = g_c;
      last = Moved::before;
    } else {
      if (last == Moved::after) {
        const T m = 1.0 - g_c / g_after;
        g_before = g_before * (m > 0.0 ? m : 0.5);
      }
      after = c;
      g_after = g_c;
      last = Moved::after;
    }
    if (core::magnitude<T>(after - before) <= 0.5 * reference) {
      reference = core::magnitude<T>(after - before);
      slow = 0;
    } else {
      slow = slow + 1;
    }
  }
  return after;
}

// True when an action left every component as it was: to the bit for double, equal for other
// types (whose objects may hold padding or pointers).
template <class T>
bool same_bits(std::span<const T> a, std::span<const T> b) {
  if constexpr (std::is_same_v<T, double>) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  } else {
    return std::equal(a.begin(), a.end(), b.begin());
  }
}

// The j-th of the equally spaced points that split the step into pieces.
template <class T>
T interior(const BasicDenseStep<T>& dense, int j, int pieces) {
  return dense.t_begin() + dense.h() * (static_cast<T>(j) / pieces);
}

template <class T>
BasicEventLocator<T>::BasicEventLocator(const std::vector<BasicEvent<T>>& events, T t0,
                                        std::span<const T> y0) {
  for (std::size_t k = 0; k < events.size(); ++k) {
    tracked_.push_back({&events[k], value(events[k], k, t0, y0)});
  }
}

template <class T>
std::optional<EventCut<T>> BasicEventLocator<T>::examine(const BasicStepView<T>& step,
                                                        std::vector<BasicEventHits<T>>& hits) {
  if (tracked_.empty()) return std::nullopt;  // a run without events pays nothing per step
  StepStates<T> states(step);
  std::vector<Found<T>> found;
  for (std::size_t k = 0; k < tracked_.size(); ++k) {
    Tracked& tracked = tracked_[k];
    const BasicEvent<T>& event = *tracked.event;
    const auto g = [&](T t) { return value(event, k, t, states.at(t)); };
    const int pieces = event.samples + 1;
    T t_before = step.t_begin();
    T g_before = tracked.g_last;
    for (int j = 1; j <= pieces; ++j) {
      const T t = j == pieces ? step.t_end() : interior(states.dense(), j, pieces);
      const T g_t = g(t);
      if (crosses(g_before, g_t, event.direction)) {
        const T root =
            g_t == 0.0 ? t : locate(g, t_before, g_before, t, g_t, event.tolerance);
        const std::span<const T> y = states.at(root);
        found.push_back({root, k, std::vector<T>(y.begin(), y.end())});
      }
      t_before = t;
      g_before = g_t;
    }
    tracked.g_last = g_before;
  }

  // In the order of integration; occurrences at the same point in the order of the events.
  const detail::Orientation<T> along(step.t_begin(), step.t_end());
  std::stable_sort(found.begin(), found.end(),
                   [&](const Found<T>& a, const Found<T>& b) { return along.before(a.t, b.t); });
  std::optional<EventCut<T>> cut;
  std::vector<T> last_hit(tracked_.size(), NumberTraits<T>::quiet_nan());
  for (Found<T>& f : found) {
    if (cut && f.t != cut->t) break;
    if (cut) f.y = cut->y;  // an earlier action at the same point changed the state
    BasicEventHits<T>& h = hits[f.event];
    h.t.push_back(f.t);
    h.y.insert(h.y.end(), f.y.begin(), f.y.end());
    Tracked& tracked = tracked_[f.event];
    tracked.occurrences = tracked.occurrences + 1;
    last_hit[f.event] = f.t;
    bool stops = tracked.occurrences == tracked.event->stop_after;
    bool changed = false;
    if (tracked.event->action) {
      std::vector<T> y = f.y;
      stops = tracked.event->action(f.t, y) == Action::stop || stops;
      changed = !same_bits<T>(y, f.y);
      f.y = std::move(y);
    }
    if (!stops && !changed) continue;
    if (!cut) cut = EventCut<T>{f.t, {}, false, false};
    cut->y = f.y;
    cut->stops = cut->stops || stops;
    cut->changed = cut->changed || changed;
  }
  if (cut && !cut->stops) restart(*cut, last_hit);
  return cut;
}

template <class T>
void BasicEventLocator<T>::restart(const EventCut<T>& cut, const std::vector<T>& last_hit) {
  for (std::size_t k = 0; k < tracked_.size(); ++k) {
    tracked_[k].g_last = last_hit[k] == cut.t
                             ? T(0.0)
                             : value(*tracked_[k].event, k, cut.t, std::span<const T>(cut.y));
  }
}

template <class T>
std::vector<std::string> event_problems(const std::vector<BasicEvent<T>>& events) {
  std::vector<std::string> problems;
  for (std::size_t k = 0; k < events.size(); ++k) {
    const BasicEvent<T>& e = events[k];
    const std::string name = "events[" + std::to_string(k) + "]";
    if (!e.g) problems.push_back(name + ".g is empty: give the event function");
    if (e.stop_after < 0) {
      problems.push_back(name + ".stop_after = " + std::to_string(e.stop_after) +
                         ": must be >= 0 (0: the event never ends the run)");
    }
    if (e.samples < 0 || e.samples > LARGEST_SAMPLES) {
      problems.push_back(name + ".samples = " + std::to_string(e.samples) + ": must lie in [0, " +
                         std::to_string(LARGEST_SAMPLES) + "]");
    }
    if (e.tolerance && !(NumberTraits<T>::isfinite(*e.tolerance) && *e.tolerance > 0.0)) {
      problems.push_back(name + ".tolerance = " + detail::number(*e.tolerance) +
                         ": must be finite and > 0");
    }
  }
  return problems;
}

// Compiled once in the library for double.
extern template class BasicEventLocator<double>;
extern template std::vector<std::string> event_problems(const std::vector<Event>& events);

}  // namespace detail
}  // namespace erk8
