// Event location in solve(): the sign changes of each event function over the samples of an
// accepted step, each located by the Anderson-Björck bracketing method on the dense output, and
// the checks of the events' settings.
#include <erk8/dense_step.hpp>
#include <erk8/event_locator.hpp>
#include <erk8/orientation.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "number.hpp"

namespace erk8::detail {

namespace {

// More samples than this per step would make every step slow for no gain in detection.
constexpr int LARGEST_SAMPLES = 1000;
// The root finder halves its bracket at least every third iteration: 52 halvings take a step's
// width to a few ulps of t. The bound ends the search near t = 0, where the ulps shrink further.
constexpr int MAX_ITERATIONS = 200;

// An occurrence found in a step, before the occurrences of all events are put in order.
struct Found {
  double t;
  std::size_t event;
  std::vector<double> y;
};

// The states of one accepted step: the end state as the stepper has it, other points from the
// dense output, which is prepared on first use only.
class StepStates {
 public:
  explicit StepStates(const StepView& step) : step_(step), y_(step.y().size()) {}

  const DenseStep& dense() {
    if (!dense_) dense_.emplace(step_.dense());
    return *dense_;
  }
  // The state at t, valid until the next call.
  std::span<const double> at(double t) {
    if (t == step_.t_end()) return step_.y();
    dense().evaluate(t, y_);
    return y_;
  }

 private:
  const StepView& step_;
  std::optional<DenseStep> dense_;
  std::vector<double> y_;
};

double value(const Event& event, std::size_t index, double t, std::span<const double> y) {
  const double g = event.g(t, y);
  if (std::isnan(g)) {
    throw std::domain_error("erk8: events[" + std::to_string(index) + "].g returned nan at t = " +
                            number(t));
  }
  return g;
}

// A crossing from g_before to g_after that the direction accepts; reaching zero counts, leaving
// zero does not (that crossing was counted when g reached it, or g was zero at the start).
bool crosses(double g_before, double g_after, Direction direction) {
  const bool rising = g_before < 0.0 && g_after >= 0.0;
  const bool falling = g_before > 0.0 && g_after <= 0.0;
  switch (direction) {
    case Direction::rising: return rising;
    case Direction::falling: return falling;
    case Direction::either: break;
  }
  return rising || falling;
}

bool strictly_between(double c, double before, double after) {
  return (c - before) * (after - before) > 0.0 && (after - c) * (after - before) > 0.0;
}

// The crossing of g between before and after, where g has opposite nonzero signs, to within
// width (default: a few ulps): the end of the final bracket on the side of after, or a point
// where g is zero. Anderson-Björck: regula falsi whose retained end has its value scaled down,
// with a bisection whenever two iterations have not halved the bracket.
template <class G>
double locate(G g, double before, double g_before, double after, double g_after,
              std::optional<double> width) {
  enum class Moved { none, before, after } last = Moved::none;
  double reference = std::fabs(after - before);
  int slow = 0;
  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    const double span = std::fabs(after - before);
    const double enough =
        width.value_or(2.0 * std::numeric_limits<double>::epsilon() *
                       std::max(std::fabs(before), std::fabs(after)));
    if (span <= enough) break;
    double c = after - g_after * (after - before) / (g_after - g_before);
    if (slow >= 2 || !strictly_between(c, before, after)) c = before + 0.5 * (after - before);
    if (c == before || c == after) break;  // no double lies between them
    const double g_c = g(c);
    if (g_c == 0.0) return c;
    if ((g_c < 0.0) == (g_before < 0.0)) {
      if (last == Moved::before) {
        const double m = 1.0 - g_c / g_before;
        g_after = g_after * (m > 0.0 ? m : 0.5);
      }
      before = c;
      g_before = g_c;
      last = Moved::before;
    } else {
      if (last == Moved::after) {
        const double m = 1.0 - g_c / g_after;
        g_before = g_before * (m > 0.0 ? m : 0.5);
      }
      after = c;
      g_after = g_c;
      last = Moved::after;
    }
    if (std::fabs(after - before) <= 0.5 * reference) {
      reference = std::fabs(after - before);
      slow = 0;
    } else {
      slow = slow + 1;
    }
  }
  return after;
}

// True when an action left every component as it was, to the bit.
bool same_bits(std::span<const double> a, std::span<const double> b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The j-th of the equally spaced points that split the step into pieces.
double interior(const DenseStep& dense, int j, int pieces) {
  return dense.t_begin() + dense.h() * (static_cast<double>(j) / pieces);
}

}  // namespace

EventLocator::EventLocator(const std::vector<Event>& events, double t0,
                           std::span<const double> y0) {
  for (std::size_t k = 0; k < events.size(); ++k) {
    tracked_.push_back({&events[k], value(events[k], k, t0, y0)});
  }
}

std::optional<EventCut> EventLocator::examine(const StepView& step,
                                                std::vector<EventHits>& hits) {
  if (tracked_.empty()) return std::nullopt;  // a run without events pays nothing per step
  StepStates states(step);
  std::vector<Found> found;
  for (std::size_t k = 0; k < tracked_.size(); ++k) {
    Tracked& tracked = tracked_[k];
    const Event& event = *tracked.event;
    const auto g = [&](double t) { return value(event, k, t, states.at(t)); };
    const int pieces = event.samples + 1;
    double t_before = step.t_begin();
    double g_before = tracked.g_last;
    for (int j = 1; j <= pieces; ++j) {
      const double t = j == pieces ? step.t_end() : interior(states.dense(), j, pieces);
      const double g_t = g(t);
      if (crosses(g_before, g_t, event.direction)) {
        const double root =
            g_t == 0.0 ? t : locate(g, t_before, g_before, t, g_t, event.tolerance);
        const std::span<const double> y = states.at(root);
        found.push_back({root, k, std::vector<double>(y.begin(), y.end())});
      }
      t_before = t;
      g_before = g_t;
    }
    tracked.g_last = g_before;
  }

  // In the order of integration; occurrences at the same point in the order of the events.
  const detail::Orientation along(step.t_begin(), step.t_end());
  std::stable_sort(found.begin(), found.end(),
                   [&](const Found& a, const Found& b) { return along.before(a.t, b.t); });
  std::optional<EventCut> cut;
  std::vector<double> last_hit(tracked_.size(), std::numeric_limits<double>::quiet_NaN());
  for (Found& f : found) {
    if (cut && f.t != cut->t) break;
    if (cut) f.y = cut->y;  // an earlier action at the same point changed the state
    EventHits& h = hits[f.event];
    h.t.push_back(f.t);
    h.y.insert(h.y.end(), f.y.begin(), f.y.end());
    Tracked& tracked = tracked_[f.event];
    tracked.occurrences = tracked.occurrences + 1;
    last_hit[f.event] = f.t;
    bool stops = tracked.occurrences == tracked.event->stop_after;
    bool changed = false;
    if (tracked.event->action) {
      std::vector<double> y = f.y;
      stops = tracked.event->action(f.t, y) == Action::stop || stops;
      changed = !same_bits(y, f.y);
      f.y = std::move(y);
    }
    if (!stops && !changed) continue;
    if (!cut) cut = EventCut{f.t, {}, false, false};
    cut->y = f.y;
    cut->stops = cut->stops || stops;
    cut->changed = cut->changed || changed;
  }
  if (cut && !cut->stops) restart(*cut, last_hit);
  return cut;
}

void EventLocator::restart(const EventCut& cut, const std::vector<double>& last_hit) {
  for (std::size_t k = 0; k < tracked_.size(); ++k) {
    tracked_[k].g_last = last_hit[k] == cut.t ? 0.0 : value(*tracked_[k].event, k, cut.t, cut.y);
  }
}

std::vector<std::string> event_problems(const std::vector<Event>& events) {
  std::vector<std::string> problems;
  for (std::size_t k = 0; k < events.size(); ++k) {
    const Event& e = events[k];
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
    if (e.tolerance && !(std::isfinite(*e.tolerance) && *e.tolerance > 0.0)) {
      problems.push_back(name + ".tolerance = " + number(*e.tolerance) +
                         ": must be finite and > 0");
    }
  }
  return problems;
}

}  // namespace erk8::detail
