// The settings of an integration, with the classic defaults, and what an observer sees.
#pragma once

#include "compiler_checks.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/defaults.hpp"
#include "core/number.hpp"
#include "dense_step.hpp"
#include "events.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// A tolerance: one value for every component, or one per component.
template <class T>
class BasicTolerance {
 public:
  BasicTolerance(T value) : values_{value} {}
  // A value that converts to T, such as a double for a multiple-precision T.
  template <class U>
    requires(!std::same_as<U, T> && std::convertible_to<U, T>)
  BasicTolerance(const U& value) : values_{T(value)} {}
  BasicTolerance(std::vector<T> values) : values_(std::move(values)) {}
  BasicTolerance(std::initializer_list<T> values) : values_(values) {}
  std::span<const T> values() const { return values_; }

 private:
  std::vector<T> values_;
};
using Tolerance = BasicTolerance<double>;

// What the observer sees after an accepted step: the step's ends, the state at its end, and its
// dense output, prepared on first use (three evaluations of the right-hand side).
template <class T>
class BasicStepView {
 public:
  // dense() returns make_dense(); the view refers to make_dense, which must outlive it.
  template <class MakeDense>
    requires std::same_as<std::invoke_result_t<const MakeDense&>, BasicDenseStep<T>>
  BasicStepView(T t_begin, T t_end, std::span<const T> y, const MakeDense& make_dense)
      : t_begin_(t_begin), t_end_(t_end), y_(y), make_dense_(&make_dense),
        call_(&call<MakeDense>) {}
  // A temporary would not outlive the view.
  template <class MakeDense>
  BasicStepView(T, T, std::span<const T>, const MakeDense&&) = delete;

  T t_begin() const { return t_begin_; }
  T t_end() const { return t_end_; }
  std::span<const T> y() const { return y_; }
  BasicDenseStep<T> dense() const { return call_(make_dense_); }

 private:
  template <class MakeDense>
  static BasicDenseStep<T> call(const void* make_dense) {
    return (*static_cast<const MakeDense*>(make_dense))();
  }

  T t_begin_;
  T t_end_;
  std::span<const T> y_;
  const void* make_dense_;
  BasicDenseStep<T> (*call_)(const void*);
};
using StepView = BasicStepView<double>;

enum class Observe { proceed, stop };
template <class T>
using BasicObserver = std::function<Observe(const BasicStepView<T>&)>;
using Observer = BasicObserver<double>;

// The settings of the step-size controller and the stiffness monitor: all that a Stepper takes.
// The tolerances' and the rounding unit's defaults follow T (core/number.hpp): for double 1e-6
// and 2.3e-16; the others are core/defaults.hpp's.
template <class T>
struct BasicStepOptions {
  BasicTolerance<T> rtol = default_tolerance<T>();  // relative: a scalar or one per component
  BasicTolerance<T> atol = default_tolerance<T>();  // absolute: a scalar or one per component
  std::int64_t max_steps = core::defaults::max_steps;  // trial steps beyond which the run ends
  std::optional<T> first_step;  // signed as t1 - t0; default: chosen from f at t0
  std::optional<T> max_step;    // largest step size; default: |t1 - t0|
  T safety = core::defaults::safety;  // safety factor of the step-size controller
  T min_step_ratio = core::defaults::min_step_ratio;  // smallest ratio of new to old step size
  T max_step_ratio = core::defaults::max_step_ratio;  // largest ratio of new to old step size
  T beta = core::defaults::beta;      // stabilisation of the controller, 0 ... 0.2
  T uround = default_uround<T>();     // rounding unit
  // Accepted steps between stiffness tests; 0: none.
  std::int64_t stiffness_period = core::defaults::stiffness_period;
  bool stop_when_stiff = false;  // a stiff verdict ends the run (else it is reported)
  // The guarded error estimate: the combined one, held up where its fifth-order part passes
  // near zero, in the Euclidean norm over the components (include/erk8/core/error_estimate.hpp).
  // Off: the classic face's steps exactly.
  bool guarded_error = false;
};
using StepOptions = BasicStepOptions<double>;

// The settings of solve: the controller's, and what solve keeps of the steps and whom it tells.
template <class T>
struct BasicOptions : BasicStepOptions<T> {
  bool dense_output = false;                  // keep the dense solution of the whole interval
  std::vector<std::size_t> dense_components;  // the components it keeps (empty: all)
  std::vector<T> t_eval;                      // the solution at these points
  BasicObserver<T> observer;                  // called after every accepted step
  std::vector<BasicEvent<T>> events;          // located on the dense output (events.hpp)
};
using Options = BasicOptions<double>;

}  // namespace erk8
