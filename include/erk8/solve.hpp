// solve(): one call integrates from t0 to t1 and returns a result object; a loop over the
// Stepper that adds the output grid, the dense solution and the observer.
#pragma once

#include "compiler_checks.hpp"

#include <cassert>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "dense_step.hpp"
#include "event_locator.hpp"
#include "events.hpp"
#include "options.hpp"
#include "orientation.hpp"
#include "status.hpp"
#include "stepper.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// The dense solution of a Result, present with Options::dense_output. It reads as a
// std::optional<Solution> (a test, *, ->, value()), but reaching into an absent one throws
// std::logic_error naming dense_output instead of being undefined.
template <class T>
class BasicOptionalSolution {
 public:
  bool has_value() const { return solution_.has_value(); }
  explicit operator bool() const { return has_value(); }
  BasicSolution<T>& value() {
    present();
    return *solution_;
  }
  const BasicSolution<T>& value() const {
    present();
    return *solution_;
  }
  BasicSolution<T>& operator*() { return value(); }
  const BasicSolution<T>& operator*() const { return value(); }
  BasicSolution<T>* operator->() { return &value(); }
  const BasicSolution<T>* operator->() const { return &value(); }
  BasicSolution<T>& emplace(std::size_t n, std::span<const std::size_t> components) {
    return solution_.emplace(n, components);
  }

 private:
  void present() const {
    if (!solution_) {
      throw std::logic_error("erk8: the result holds no dense solution; set Options::dense_output");
    }
  }
  std::optional<BasicSolution<T>> solution_;
};
using OptionalSolution = BasicOptionalSolution<double>;

template <class T>
struct BasicResult {
  Status status = Status::running;
  std::string message;
  T t = 0.0;         // where the integration ended
  std::vector<T> y;  // the state there
  Counts counts;
  T next_step_size = 0.0;  // the step size proposed for a next step
  std::optional<T> stiff_at;  // where the stiffness monitor first gave its verdict
  std::vector<T> t_eval;  // the grid points reached
  std::vector<T> y_eval;  // the states there, one row of n per point
  BasicOptionalSolution<T> solution;         // with dense_output
  std::vector<BasicEventHits<T>> events;     // the occurrences of options.events[k] in events[k]

  bool success() const { return succeeded(status); }
  // The state at t_eval[i]. Precondition (asserted): i < t_eval.size().
  std::span<const T> y_at(std::size_t i) const {
    assert(i < t_eval.size());
    return std::span<const T>(y_eval).subspan(i * y.size(), y.size());
  }
};
using Result = BasicResult<double>;

namespace detail {

// Fills the output grid's points up to until (and at it, with at_until), from the dense output
// of the last step.
template <class Stepping, class T>
void fill_grid(Stepping& stepper, std::span<const std::type_identity_t<T>> grid, std::size_t& next,
               Orientation<std::type_identity_t<T>> along, std::type_identity_t<T> until,
               bool at_until, BasicResult<T>& result) {
  for (; next < grid.size(); ++next) {
    const T beyond = along.beyond(grid[next], until);
    if (beyond > 0.0 || (beyond == 0.0 && !at_until)) break;
    const BasicDenseStep<T> dense = stepper.dense();
    result.t_eval.push_back(grid[next]);
    const std::size_t row = result.y_eval.size();
    result.y_eval.resize(row + stepper.y().size());
    dense.evaluate(grid[next], std::span<T>(result.y_eval).subspan(row));
  }
}

// The grid's points at t take the state y there: the initial state at t0, the state after the
// actions at a cut.
template <class T>
void fill_grid_at(std::type_identity_t<T> t, std::span<const std::type_identity_t<T>> y,
                  std::span<const std::type_identity_t<T>> grid, std::size_t& next,
                  BasicResult<T>& result) {
  for (; next < grid.size() && grid[next] == t; ++next) {
    result.t_eval.push_back(t);
    result.y_eval.insert(result.y_eval.end(), y.begin(), y.end());
  }
}

// The result of a run that ended with status where the stepper stands.
template <class F, class Storage, class T = typename Stepper<F, Storage>::Number>
BasicResult<T> final_result(const Stepper<F, Storage>& stepper, Status status,
                            BasicResult<T> result) {
  result.status = status;
  result.message = status == Status::stopped
                       ? status_message_of(status, stepper.t(), stepper.next_step_size(), 0)
                       : stepper.message();
  result.t = stepper.t();
  result.y.assign(stepper.y().begin(), stepper.y().end());
  result.counts = stepper.counts();
  result.next_step_size = stepper.next_step_size();
  result.stiff_at = stepper.stiff_at();
  return result;
}

// The end of a run where events cut the last step: t and y are the cut's.
template <class F, class Storage, class T = typename Stepper<F, Storage>::Number>
BasicResult<T> final_result_at(const Stepper<F, Storage>& stepper, Status status,
                               EventCut<T> cut, BasicResult<T> result) {
  result = final_result(stepper, status, std::move(result));
  result.message = status_message_of(status, cut.t, stepper.next_step_size(), 0);
  result.t = cut.t;
  result.y = std::move(cut.y);
  return result;
}

// The step that events cut at cut.t: the dense solution and the grid end there, and the grid's
// points at cut.t take the state after the actions. The run ends there (a terminal event), or
// the observer sees the step up to the cut and the stepper goes on from the changed state; the
// dense solution is right-continuous at the jump. Returns the result when the run ended there.
template <class F, class Storage, class T = typename Stepper<F, Storage>::Number>
std::optional<BasicResult<T>> cut_step(Stepper<F, Storage>& stepper, EventCut<T>& cut,
                                       const BasicOptions<T>& options, std::size_t& next,
                                       Orientation<T> along, BasicResult<T>& result) {
  if (options.dense_output) {
    result.solution->append(stepper.dense().ending_at(cut.t));
    if (cut.changed) result.solution->mark_jump();
  }
  fill_grid<Stepper<F, Storage>, T>(stepper, options.t_eval, next, along, cut.t, false, result);
  fill_grid_at<T>(cut.t, cut.y, options.t_eval, next, result);
  // A run that ends at a jump keeps the state after it as a point of the dense solution.
  const auto keep_jump = [&] {
    if (options.dense_output && cut.changed) result.solution->append_point(cut.t, cut.y);
  };
  if (cut.stops) {
    keep_jump();
    return final_result_at(stepper, Status::event, std::move(cut), std::move(result));
  }
  if (options.observer) {
    // The observer's view of the cut step has its dense output up to the cut.
    const auto dense_to_cut = [&stepper, &cut] { return stepper.dense().ending_at(cut.t); };
    const BasicStepView<T> view(stepper.t_previous(), cut.t, cut.y, dense_to_cut);
    if (options.observer(view) == Observe::stop) {
      keep_jump();
      return final_result_at(stepper, Status::stopped, std::move(cut), std::move(result));
    }
  }
  if (stepper.restart(cut.t, cut.y) != Status::running) keep_jump();
  return std::nullopt;
}

// True when something happens between the steps of a run: events, the grid, the dense solution
// or the observer. Without them solve's loop only steps.
template <class T>
bool watches_steps(const BasicOptions<T>& options) {
  return !options.events.empty() || !options.t_eval.empty() || options.dense_output ||
         static_cast<bool>(options.observer);
}

// The loop of solve over a stepper that starts at (t0, y0) and ends at t1.
template <class F, class Storage, class T = typename Stepper<F, Storage>::Number>
BasicResult<T> run(Stepper<F, Storage>& stepper, T t0, T t1, std::span<const T> y0,
                   const BasicOptions<T>& options) {
  BasicResult<T> result;
  const Orientation<T> along(t0, t1);
  std::size_t next = 0;
  fill_grid_at<T>(t0, y0, options.t_eval, next, result);
  if (options.dense_output) result.solution.emplace(y0.size(), options.dense_components);
  BasicEventLocator<T> events(options.events, t0, y0);
  result.events.assign(options.events.size(), BasicEventHits<T>{y0.size(), {}, {}});
  const bool watched = watches_steps(options);
  for (;;) {
    stepper.step();
    if (watched && stepper.advanced()) {
      const auto dense = [&stepper] { return stepper.dense(); };
      const BasicStepView<T> view(stepper.t_previous(), stepper.t(), stepper.y(), dense);
      if (std::optional<EventCut<T>> cut = events.examine(view, result.events)) {
        std::optional<BasicResult<T>> ended =
            cut_step(stepper, *cut, options, next, along, result);
        if (ended) return std::move(*ended);
      } else {
        if (options.dense_output) result.solution->append(stepper.dense());
        fill_grid<Stepper<F, Storage>, T>(stepper, options.t_eval, next, along, stepper.t(), true,
                                          result);
        if (options.observer && options.observer(view) == Observe::stop) {
          return final_result(stepper, Status::stopped, std::move(result));
        }
      }
    }
    if (stepper.status() != Status::running) break;
  }
  if (options.dense_output && result.solution->steps() == 0) result.solution->append_point(t0, y0);
  return final_result(stepper, stepper.status(), std::move(result));
}

// The number of components of a state whose type fixes it (std::array, a C array, a span of
// fixed extent), else std::dynamic_extent.
template <class Range>
constexpr std::size_t static_size = decltype(std::span(std::declval<const Range&>()))::extent;

// The largest state that solve keeps in fixed-size storage when its type fixes the size: on 4 to
// 28 components a spring chain ran 2 to 20% faster there than in the padded heap block, on 32 as
// fast (bench_storage_sizes), and the Pleiades' 28 about 3% faster. The step's loops are unrolled
// over the fixed size, so the code grows with it.
inline constexpr std::size_t largest_fixed_size = 28;

}  // namespace detail

// Integrates y' = rhs(t, y) from (t0, y0) to t1. Invalid input throws invalid_input; a failure
// of the integration is a status of the result. Exceptions of rhs, the observer, an event
// function or an action propagate; an event function that returns NaN throws std::domain_error.
// A terminal event ends the run in the middle of a step: the grid and the dense solution end at
// the event, and the observer does not see that step. An action that changes the state cuts the
// step at its event: the observer sees the step up to there with the changed state, and the
// run goes on from there.
template <class F, class T, std::enable_if_t<detail::require_scalar<T>(), int> = 0>
BasicResult<T> solve(F rhs, std::type_identity_t<T> t0, std::type_identity_t<T> t1,
                     std::span<const T> y0,
                     const BasicOptions<std::type_identity_t<T>>& options = {}) {
  Stepper<F, core::PaddedBlockOf<T>> stepper(detail::validated<T>(t0, t1, y0, options),
                                             std::move(rhs), t0, t1, y0, options);
  return detail::run<F, core::PaddedBlockOf<T>, T>(stepper, t0, t1, y0, options);
}

// A state whose type fixes a size of at most largest_fixed_size (std::array<double, 2>, say) is
// integrated in fixed-size storage: the same steps, bit for bit, in less time. The numbers of
// any contiguous range of them serve as y0 (std::vector<long double>, say).
template <class F, std::ranges::contiguous_range Range,
          class T = std::ranges::range_value_t<Range>,
          std::enable_if_t<detail::require_scalar<T>(), int> = 0>
  requires(!std::same_as<Range, std::span<const T>>)
BasicResult<T> solve(F rhs, std::type_identity_t<T> t0, std::type_identity_t<T> t1,
                     const Range& y0, const BasicOptions<std::type_identity_t<T>>& options = {}) {
  const std::span<const T> y(std::ranges::data(y0), std::ranges::size(y0));
  constexpr std::size_t size = detail::static_size<Range>;
  if constexpr (size >= 1 && size <= detail::largest_fixed_size) {
    Stepper<F, core::FixedArrays<static_cast<int>(size), T>> stepper(
        detail::validated<T>(t0, t1, y, options), std::move(rhs), t0, t1, y, options);
    return detail::run<F, core::FixedArrays<static_cast<int>(size), T>, T>(stepper, t0, t1, y,
                                                                           options);
  } else {
    return solve<F, T>(std::move(rhs), t0, t1, y, options);
  }
}

// y0 as a braced list: solve(rhs, 0.0, 1.0, {1.0, 0.0}).
template <class F, class T, std::enable_if_t<detail::require_scalar<T>(), int> = 0>
BasicResult<T> solve(F rhs, std::type_identity_t<T> t0, std::type_identity_t<T> t1,
                     std::initializer_list<T> y0,
                     const BasicOptions<std::type_identity_t<T>>& options = {}) {
  return solve<F, T>(std::move(rhs), t0, t1, std::span<const T>(y0.begin(), y0.size()), options);
}

}  // namespace erk8
