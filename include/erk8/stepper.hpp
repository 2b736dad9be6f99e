// A stepper for callers who drive the loop themselves: one accepted step per call, with the
// state, the counts and the dense output of the last step at hand.
#pragma once

#include "compiler_checks.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/counts.hpp"
#include "core/integrator.hpp"
#include "core/storage.hpp"
#include "core/views.hpp"
#include "dense_step.hpp"
#include "number_text.hpp"
#include "options.hpp"
#include "orientation.hpp"
#include "status.hpp"
#include "validate.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// A right-hand side: f(t, y, dydt) writes the derivative at (t, y) into dydt.
template <class F, class T = double>
concept RightHandSide = std::invocable<F&, T, std::span<const T>, std::span<T>>;

namespace detail {

// The core's view of a right-hand side on spans; Size is a constant for fixed-size storage. A
// callable of another shape has been reported by the Stepper's static_assert; it is not called,
// so that no further errors follow.
template <class F, class Size, class T>
struct SpanRhs {
  F f;
  Size n;
  void operator()(T t, const T* y, T* dydt) {
    if constexpr (RightHandSide<F, T>) {
      f(t, std::span<const T>(y, n), std::span<T>(dydt, n));
    }
  }
};

template <class>
constexpr bool always_false = false;

// The core's settings from the options, in the number of the step-size control.
template <class T>
core::BasicSettings<ValueOf<T>> core_settings(const BasicStepOptions<T>& options) {
  core::BasicSettings<ValueOf<T>> s;
  s.NMAX = options.max_steps;
  s.UROUND = value_of(options.uround);
  s.SAFE = value_of(options.safety);
  s.BETA = value_of(options.beta);
  s.FAC1 = value_of(options.min_step_ratio);
  s.FAC2 = value_of(options.max_step_ratio);
  // Without the test, a period beyond every count of accepted steps.
  constexpr std::int64_t LARGEST = std::numeric_limits<std::int64_t>::max();
  const std::int64_t beyond = options.max_steps < LARGEST - 10 ? options.max_steps + 10 : LARGEST;
  s.NSTIFF = options.stiffness_period > 0 ? options.stiffness_period : beyond;
  s.REJECT_NONFINITE_ERROR = true;
  s.END_AT_XEND = true;
  s.GUARDED_ERROR = options.guarded_error;
  return s;
}

// True when either tolerance has one value per component; then both are given per component.
template <class T>
bool per_component(const BasicStepOptions<T>& options) {
  return options.rtol.values().size() > 1 || options.atol.values().size() > 1;
}

// A tolerance's values: one, or one for each of n components when per_component.
template <class T>
std::vector<T> tolerance_values(const BasicTolerance<T>& t, std::size_t n, bool per_component) {
  if (per_component && t.values().size() == 1) return std::vector<T>(n, t.values()[0]);
  return std::vector<T>(t.values().begin(), t.values().end());
}

// The tolerances of an integration of n components, as its loop reads them: one of each, or
// both per component.
template <class T>
struct ToleranceValues {
  ToleranceValues(const BasicStepOptions<T>& options, std::size_t n)
      : per_component(detail::per_component(options)),
        rtol(tolerance_values(options.rtol, n, per_component)),
        atol(tolerance_values(options.atol, n, per_component)) {}
  core::Tolerances<core::Plain<const T>> view() const {
    return {per_component ? 1 : 0, bounded(rtol), bounded(atol)};
  }
  static core::Plain<const T> bounded(const std::vector<T>& v) {
    return {v.data(), static_cast<int>(v.size())};
  }

  bool per_component;
  std::vector<T> rtol;
  std::vector<T> atol;
};

// The loop of an integration of n components from (t0, y) to t_end, as a Stepper sets it up
// (and members in lockstep): the largest step, the first one, the tolerances and the settings
// from the options.
template <class Loop, class Rhs, class Vec, class T>
Loop loop_of(int n, Rhs rhs, T t0, T t_end, const Vec& y, const core::StageVectors<Vec>& stages,
             const ToleranceValues<T>& tolerances, const BasicStepOptions<T>& options,
             BasicStepRecord<T>& rec) {
  return Loop(n, std::move(rhs), t0, y, t_end, value_of(options.max_step.value_or(t_end - t0)),
              options.first_step.value_or(T(0.0)), tolerances.view(), stages,
              core_settings(options), rec);
}

// status_message for a run in numbers T, shown by their values rounded to double.
template <class T>
std::string status_message_of(Status status, const T& t, const T& h, std::int64_t max_steps,
                              const std::optional<T>& stiff_at = std::nullopt,
                              bool nonfinite_trials = false) {
  const std::optional<double> stiff =
      stiff_at ? std::optional<double>(to_double(*stiff_at)) : std::nullopt;
  return status_message(status, to_double(t), to_double(h), max_steps, stiff, nonfinite_trials);
}

// That the input of an integration was validated: by a Stepper for the controller's options, by
// solve for all of its Options before it makes its Stepper.
struct Validated {};
template <class T, class AnyOptions>
Validated validated(T t0, T t1, std::span<const T> y0, const AnyOptions& options) {
  validate(t0, t1, y0, options);
  return {};
}

// What a Stepper refuses to do, and the exception that says so.
enum class Refusal { moved_from, interrupted, no_step };
std::logic_error refusal(Refusal what);
// The refusal of dense() when the trial steps of the failed step() that ended the run with
// status at t overwrote the last step's data.
std::string dense_lost_message(Status status, double t);

}  // namespace detail

// Storage is the core's storage policy (core/storage.hpp): a padded heap block by default, or
// core::FixedArrays<N> for a small N known at compile time.
template <class F, class Storage = core::PaddedBlock>
class Stepper {
 public:
  // The number type, of y0 and of the storage.
  using Number = core::NumberOf<typename Storage::Vec>;

 private:
  using T = Number;
  static_assert(detail::require_scalar<T>());
  static_assert(RightHandSide<F, T>,
                "erk8: the right-hand side must be callable as "
                "rhs(double t, std::span<const double> y, std::span<double> dydt), with double "
                "the number type of y0");

 public:
  // Integrates from (t0, y0) to t1: the arguments of solve, in its order. The options of solve's
  // output are not part of a Stepper's; an Options converts to its StepOptions.
  Stepper(F rhs, T t0, T t1, std::span<const T> y0,
          const BasicStepOptions<T>& options = {})
      : Stepper(detail::validated(t0, t1, y0, options), std::move(rhs), t0, t1, y0, options) {}

  // For input that has been validated.
  Stepper(detail::Validated, F rhs, T t0, T t1, std::span<const T> y0,
          const BasicStepOptions<T>& options)
      : state_(make_state(std::move(rhs), t0, t1, y0, options)) {}

  template <std::ranges::contiguous_range Range>
    requires std::same_as<std::ranges::range_value_t<Range>, T>
  Stepper(F rhs, T t0, T t1, const Range& y0, const BasicStepOptions<T>& options = {})
      : Stepper(std::move(rhs), t0, t1,
                std::span<const T>(std::ranges::data(y0), std::ranges::size(y0)), options) {}

  Stepper(F rhs, T t0, T t1, std::initializer_list<T> y0,
          const BasicStepOptions<T>& options = {})
      : Stepper(std::move(rhs), t0, t1, std::span<const T>(y0.begin(), y0.size()),
                options) {}

  // The order of earlier versions, (rhs, t0, y0, t_end), is refused with a message.
  template <std::ranges::contiguous_range Range>
  Stepper(F, T, const Range&, T, const BasicStepOptions<T>& = {}) {
    static_assert(detail::always_false<Range>,
                  "erk8::Stepper takes (rhs, t0, t1, y0, options), the order of erk8::solve");
  }

  // Takes one accepted step (rejected trials inside it) and returns the status: running while
  // the end is not reached. After the run has ended it returns the final status again. An
  // exception of the right-hand side propagates and leaves the step half-done: the stepper then
  // refuses further steps and dense outputs (std::logic_error).
  Status step() {
    State& s = usable();
    s.advanced = false;
    if (s.status != Status::running) return s.status;
    const core::Advance outcome = guarded(s, [&] { return s.loop.advance(false); });
    if (outcome == core::Advance::step_limit) return end_run(Status::step_limit);
    if (outcome == core::Advance::step_too_small) {
      return end_run(s.loop.nonfinite_trial() ? Status::nonfinite : Status::step_too_small);
    }
    if (s.loop.stiff()) {
      if (!s.stiff_at) s.stiff_at = s.loop.x();
      if (s.stop_when_stiff) return end_run(Status::stiff);
    }
    s.loop.commit();
    s.advanced = true;
    s.h_last = s.loop.accepted_step();
    if (!s.derivative_finite()) {
      return end_run(Status::nonfinite);
    }
    if (s.loop.close_step()) return end_run(Status::success);
    return Status::running;
  }

  // Goes on from (t, y) instead of the end of the last step, for a state that jumps (an event's
  // action): t lies in the last step, from t_previous() to t(), and y has a value per component.
  // The derivative at (t, y) is evaluated and counted; the proposed step size, the counts and
  // the stiffness monitor stay. Returns the status: running, or success at the end of the
  // interval, or nonfinite when the derivative there is not. dense() has no step until the
  // next. std::invalid_argument for a t or y outside these bounds, std::logic_error after a
  // failure that did not end with an accepted step. A step that ended the run at its end (at
  // t_end, or with a non-finite derivative there) may still be cut by a jump inside it.
  Status restart(T t, std::span<const T> y) {
    State& s = usable();
    if (s.status != Status::running && !s.advanced) {
      throw std::logic_error("erk8::Stepper::restart: the run ended with status " +
                             std::string(to_string(s.status)));
    }
    if (y.size() != s.n || !s.along.within(t, t_previous(), this->t())) {
      throw std::invalid_argument("erk8::Stepper::restart: needs a t in the last step and " +
                                  std::to_string(s.n) + " components");
    }
    guarded(s, [&] { s.loop.restart(t, y); });
    s.status = Status::running;
    s.message.clear();
    if (!s.derivative_finite()) {
      return end_run(Status::nonfinite);
    }
    if (t == s.t_end) return end_run(Status::success);
    return Status::running;
  }

  Status status() const { return state().status; }
  // The final status in words (empty while running).
  const std::string& message() const { return state().message; }
  T t() const { return state().loop.x(); }
  T t_previous() const { return state().rec.XBEG; }
  std::span<const T> y() const { return {state().loop.y().data(), state().n}; }
  // The size of the last accepted step, and the one proposed for the next.
  T step_size() const { return state().h_last; }
  T next_step_size() const { return state().loop.h(); }
  // The start of the first step at which the stiffness monitor gave its verdict.
  std::optional<T> stiff_at() const { return state().stiff_at; }
  // True when the last call of step() moved t.
  bool advanced() const { return state().advanced; }
  const Counts& counts() const { return state().loop.counts(); }

  // The dense output of the last accepted step for every component; prepared at the first call
  // after the step (three evaluations). Valid until the next step. That step is the one from
  // t_previous() to t(), except after a stiff stop: then it is the step the monitor judged, from
  // t() on, accepted by the error control but not taken. A failed step() (step_limit,
  // step_too_small) whose trials overwrote the last step's data before its dense output was
  // asked for leaves none: std::logic_error, as before the first step.
  BasicDenseStep<T> dense() {
    State& s = usable();
    if (s.loop.last_step() == core::LastStep::none) throw detail::refusal(detail::Refusal::no_step);
    if (s.loop.last_step() == core::LastStep::restarted) {
      throw std::logic_error("erk8::Stepper::dense: no step since the restart");
    }
    if (s.loop.last_step() == core::LastStep::lost) {
      throw std::logic_error(
          detail::dense_lost_message(s.status, detail::to_double(s.loop.x())));
    }
    // The coefficients' storage comes with the first dense output asked for.
    if (!s.layout) {
      s.layout.emplace(s.n, std::span<const std::size_t>());
      s.cont.resize(8 * s.n);
    }
    const int components = static_cast<int>(s.layout->size());
    guarded(s, [&] {
      return s.loop.prepare_dense(
          View(s.cont.data(), static_cast<int>(s.cont.size())),
          core::Plain<const int>(s.layout->components_one_based().data(), components),
          components);
    });
    return BasicDenseStep<T>(s.loop.accepted_start(), s.loop.accepted_step(), s.cont, *s.layout)
        .ending_at(s.loop.accepted_end());
  }

 private:
  using View = core::Plain<T>;
  using ConstView = core::Plain<const T>;
  using Vec = typename Storage::Vec;
  using Rhs = detail::SpanRhs<F, decltype(core::extent<Vec>(0)), T>;
  using Loop = core::Integrator<Rhs, Vec, ConstView, core::Commit::Swap>;

  // Storage and the loop of one integration; on the heap, so the stepper moves cheaply and the
  // loop's views stay valid.
  struct State {
    State(F rhs, T t0, T t_end, std::span<const T> y0, const BasicStepOptions<T>& options)
        : n(y0.size()), storage(y0), tolerances(options, n),
          stop_when_stiff(options.stop_when_stiff), t_end(t_end), along(t0, t_end),
          loop(detail::loop_of<Loop>(
              static_cast<int>(n), Rhs{std::move(rhs), core::extent<Vec>(static_cast<int>(n))},
              t0, t_end, storage.state(), storage.stages(), tolerances, options, rec)) {}

    // True when the derivative at the current point is finite; over a constant count of
    // components for fixed-size storage, so that the test unrolls.
    bool derivative_finite() const {
      return core::all_finite(core::extent<Vec>(static_cast<int>(n)), loop.derivative());
    }

    std::size_t n;
    Storage storage;  // Y, K1 ... K10, Y1
    detail::ToleranceValues<T> tolerances;
    std::optional<DenseLayout> layout;  // every component, once a dense output is asked for
    std::vector<T> cont;            // its 8 blocks of coefficients
    bool stop_when_stiff;
    T t_end;
    detail::Orientation<T> along;  // the direction of integration
    BasicStepRecord<T> rec;
    Loop loop;
    Status status = Status::running;
    std::string message;
    std::optional<T> stiff_at;
    T h_last = 0.0;
    bool advanced = false;
    bool interrupted = false;  // an exception cut a step or a preparation short
    std::int64_t max_steps = 0;
  };

  static std::unique_ptr<State> make_state(F rhs, T t0, T t_end,
                                           std::span<const T> y0,
                                           const BasicStepOptions<T>& options) {
    auto s = std::make_unique<State>(std::move(rhs), t0, t_end, y0, options);
    if (t0 == t_end) {
      s->rec.XBEG = t0;  // t_previous() of an empty interval
      s->status = Status::success;
    } else {
      s->loop.start();
      if (!s->derivative_finite()) {
        s->status = Status::nonfinite;
      }
    }
    s->max_steps = options.max_steps;
    if (s->status != Status::running) {
      s->message = detail::status_message_of(s->status, t0, s->loop.h(), s->max_steps);
    }
    return s;
  }

  // The state; a moved-from stepper has none.
  const State& state() const {
    if (!state_) throw detail::refusal(detail::Refusal::moved_from);
    return *state_;
  }
  // The state, for a call that steps or prepares: refused after an exception cut one short.
  State& usable() {
    if (!state_) throw detail::refusal(detail::Refusal::moved_from);
    if (state_->interrupted) throw detail::refusal(detail::Refusal::interrupted);
    return *state_;
  }
  // Runs a call of the loop that evaluates the right-hand side; an exception from it leaves the
  // stage vectors half overwritten, so the stepper is marked interrupted.
  template <class Call>
  static auto guarded(State& s, Call call) {
    try {
      return call();
    } catch (...) {
      s.interrupted = true;
      throw;
    }
  }

  // Ends the run with status, and says so in the message.
  Status end_run(Status status) {
    State& s = *state_;
    s.status = status;
    s.message = detail::status_message_of(status, s.loop.x(), s.loop.h(), s.max_steps,
                                          s.stiff_at, s.loop.nonfinite_trial());
    return status;
  }

  std::unique_ptr<State> state_;
};

// A Stepper for the number type of y0 (the class's default storage is double's). A T that is not
// a Scalar fails the deduction with the Scalar message, so that no Stepper of it is instantiated.
template <class F, std::ranges::contiguous_range Range, class... Rest>
  requires(detail::require_scalar<std::ranges::range_value_t<Range>>())
Stepper(F, std::ranges::range_value_t<Range>, std::ranges::range_value_t<Range>, const Range&,
        const Rest&...) -> Stepper<F, core::PaddedBlockOf<std::ranges::range_value_t<Range>>>;
template <class F, class T, class... Rest>
  requires(detail::require_scalar<T>())
Stepper(F, T, T, std::initializer_list<T>, const Rest&...) -> Stepper<F, core::PaddedBlockOf<T>>;

}  // namespace erk8
