// solve(): one call integrates from t0 to t1 and returns a result object; a loop over the
// Stepper that adds the output grid, the dense solution and the observer.
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "dense_step.hpp"
#include "event_locator.hpp"
#include "events.hpp"
#include "options.hpp"
#include "status.hpp"
#include "stepper.hpp"

namespace [[gnu::visibility("default")]] erk8 {

struct Result {
  Status status = Status::running;
  std::string message;
  double t = 0.0;         // where the integration ended
  std::vector<double> y;  // the state there
  std::int64_t nfev = 0;
  std::int64_t nstep = 0;
  std::int64_t naccept = 0;
  std::int64_t nreject = 0;
  double h = 0.0;  // the step size proposed for a next step
  std::optional<double> stiff_at;  // where the stiffness monitor first gave its verdict
  std::vector<double> t_eval;  // the grid points reached
  std::vector<double> y_eval;  // the states there, one row of n per point
  std::optional<Solution> solution;  // with dense_output
  std::vector<EventHits> events;     // the occurrences of options.events[k] in events[k]

  bool success() const { return succeeded(status); }
  // The state at t_eval[i]. Precondition (asserted): i < t_eval.size().
  std::span<const double> y_at(std::size_t i) const {
    assert(i < t_eval.size());
    return std::span<const double>(y_eval).subspan(i * y.size(), y.size());
  }
};

namespace detail {

// Fills the output grid's points up to until, from the dense output of the last step.
template <class Stepping>
void fill_grid(Stepping& stepper, std::span<const double> grid, std::size_t& next,
               double direction, double until, Result& result) {
  for (; next < grid.size() && (grid[next] - until) * direction <= 0.0; ++next) {
    const DenseStep dense = stepper.dense();
    result.t_eval.push_back(grid[next]);
    const std::size_t row = result.y_eval.size();
    result.y_eval.resize(row + stepper.y().size());
    dense.evaluate(grid[next], std::span<double>(result.y_eval).subspan(row));
  }
}

// The grid's points at t0 take the initial state.
void start_grid(double t0, std::span<const double> y0, std::span<const double> grid,
                std::size_t& next, Result& result);

template <class F, class Storage>
Result finish(const Stepper<F, Storage>& stepper, Status status, Result result) {
  result.status = status;
  result.message = status == Status::stopped
                       ? status_message(status, stepper.t(), stepper.next_step_size(), 0)
                       : stepper.message();
  result.t = stepper.t();
  result.y.assign(stepper.y().begin(), stepper.y().end());
  const Counts c = stepper.counts();
  result.nfev = c.nfev;
  result.nstep = c.nstep;
  result.naccept = c.naccept;
  result.nreject = c.nreject;
  result.h = stepper.next_step_size();
  result.stiff_at = stepper.stiff_at();
  return result;
}

// The end of a run at a terminal event: t and y are the event's.
template <class F, class Storage>
Result finish_at_event(const Stepper<F, Storage>& stepper, EventStop stop, Result result) {
  result = finish(stepper, Status::event, std::move(result));
  result.message = status_message(Status::event, stop.t, stepper.next_step_size(), 0);
  result.t = stop.t;
  result.y = std::move(stop.y);
  return result;
}

// The loop of solve over a stepper that starts at (t0, y0) and ends at t1.
template <class F, class Storage>
Result run(Stepper<F, Storage>& stepper, double t0, double t1, std::span<const double> y0,
           const Options& options) {
  Result result;
  const double direction = t1 < t0 ? -1.0 : 1.0;
  std::size_t next = 0;
  detail::start_grid(t0, y0, options.t_eval, next, result);
  if (options.dense_output) result.solution.emplace(y0.size(), options.dense_components);
  detail::EventLocator events(options.events, t0, y0);
  result.events.assign(options.events.size(), EventHits{y0.size(), {}, {}});
  for (;;) {
    const Status status = stepper.step();
    if (stepper.advanced()) {
      const StepView view(stepper.t_previous(), stepper.t(), stepper.y(),
                          &Stepper<F, Storage>::prepare, &stepper);
      std::optional<detail::EventStop> stop = events.examine(view, result.events);
      if (options.dense_output) result.solution->append(stepper.dense());
      detail::fill_grid(stepper, options.t_eval, next, direction, stop ? stop->t : stepper.t(),
                        result);
      if (stop) return detail::finish_at_event(stepper, std::move(*stop), std::move(result));
      if (options.observer) {
        if (options.observer(view) == Observe::stop) {
          return detail::finish(stepper, Status::stopped, std::move(result));
        }
      }
    }
    if (status != Status::running) break;
  }
  if (options.dense_output && result.solution->steps() == 0) result.solution->append_point(t0, y0);
  return detail::finish(stepper, stepper.status(), std::move(result));
}

// The number of components of a state whose type fixes it (std::array, a C array, a span of
// fixed extent), else std::dynamic_extent.
template <class Range>
constexpr std::size_t static_size = decltype(std::span(std::declval<const Range&>()))::extent;

// The largest state that solve keeps in fixed-size storage when its type fixes the size.
inline constexpr std::size_t largest_fixed_size = 8;

}  // namespace detail

// Integrates y' = rhs(t, y) from (t0, y0) to t1. Invalid input throws invalid_input; a failure
// of the integration is a status of the result. Exceptions of rhs, the observer or an event
// function propagate; an event function that returns NaN throws std::domain_error.
// A terminal event ends the run in the middle of a step: the grid is filled up to the event, the
// dense solution keeps that whole last step, and the observer does not see it.
template <RightHandSide F>
Result solve(F rhs, double t0, double t1, std::span<const double> y0, const Options& options = {}) {
  Stepper<F> stepper(std::move(rhs), t0, y0, t1, options);
  return detail::run(stepper, t0, t1, y0, options);
}

// A state whose type fixes a size of at most largest_fixed_size (std::array<double, 2>, say) is
// integrated in fixed-size storage: the same steps, bit for bit, in less time.
template <RightHandSide F, std::ranges::contiguous_range Range>
  requires std::same_as<std::ranges::range_value_t<Range>, double>
Result solve(F rhs, double t0, double t1, const Range& y0, const Options& options = {}) {
  const std::span<const double> y(std::ranges::data(y0), std::ranges::size(y0));
  constexpr std::size_t size = detail::static_size<Range>;
  if constexpr (size >= 1 && size <= detail::largest_fixed_size) {
    Stepper<F, core::FixedArrays<static_cast<int>(size)>> stepper(std::move(rhs), t0, y, t1,
                                                                  options);
    return detail::run(stepper, t0, t1, y, options);
  } else {
    return solve(std::move(rhs), t0, t1, y, options);
  }
}

}  // namespace erk8
