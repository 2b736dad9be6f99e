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

#include "dense_step.hpp"
#include "events.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// A tolerance: one value for every component, or one per component.
class Tolerance {
 public:
  Tolerance(double value) : values_{value} {}
  Tolerance(std::vector<double> values) : values_(std::move(values)) {}
  Tolerance(std::initializer_list<double> values) : values_(values) {}
  std::span<const double> values() const { return values_; }

 private:
  std::vector<double> values_;
};

// What the observer sees after an accepted step: the step's ends, the state at its end, and its
// dense output, prepared on first use (three evaluations of the right-hand side).
class StepView {
 public:
  // dense() returns make_dense(); the view refers to make_dense, which must outlive it.
  template <class MakeDense>
    requires std::same_as<std::invoke_result_t<const MakeDense&>, DenseStep>
  StepView(double t_begin, double t_end, std::span<const double> y, const MakeDense& make_dense)
      : t_begin_(t_begin), t_end_(t_end), y_(y), make_dense_(&make_dense),
        call_(&call<MakeDense>) {}
  // A temporary would not outlive the view.
  template <class MakeDense>
  StepView(double, double, std::span<const double>, const MakeDense&&) = delete;

  double t_begin() const { return t_begin_; }
  double t_end() const { return t_end_; }
  std::span<const double> y() const { return y_; }
  DenseStep dense() const { return call_(make_dense_); }

 private:
  template <class MakeDense>
  static DenseStep call(const void* make_dense) {
    return (*static_cast<const MakeDense*>(make_dense))();
  }

  double t_begin_;
  double t_end_;
  std::span<const double> y_;
  const void* make_dense_;
  DenseStep (*call_)(const void*);
};

enum class Observe { proceed, stop };
using Observer = std::function<Observe(const StepView&)>;

// The settings of the step-size controller and the stiffness monitor: all that a Stepper takes.
struct StepOptions {
  Tolerance rtol = 1e-6;  // relative tolerance: a scalar or one per component
  Tolerance atol = 1e-6;  // absolute tolerance: a scalar or one per component
  std::int64_t max_steps = 100000;  // trial steps beyond which the run ends
  std::optional<double> first_step;  // signed as t1 - t0; default: chosen from f at t0
  std::optional<double> max_step;    // largest step size; default: |t1 - t0|
  double safety = 0.9;               // safety factor of the step-size controller
  double min_step_ratio = 0.333;     // smallest ratio of new to old step size
  double max_step_ratio = 6.0;       // largest ratio of new to old step size
  double beta = 0.0;                 // stabilisation of the controller, 0 ... 0.2
  double uround = 2.3e-16;           // rounding unit
  std::int64_t stiffness_period = 1000;  // accepted steps between stiffness tests; 0: none
  bool stop_when_stiff = false;  // a stiff verdict ends the run (else it is reported)
  // The guarded error estimate: the combined one, held up where its fifth-order part passes
  // near zero (include/erk8/core/error_estimate.hpp). Off: the classic face's steps exactly.
  bool guarded_error = false;
};

// The settings of solve: the controller's, and what solve keeps of the steps and whom it tells.
struct Options : StepOptions {
  bool dense_output = false;                  // keep the dense solution of the whole interval
  std::vector<std::size_t> dense_components;  // the components it keeps (empty: all)
  std::vector<double> t_eval;                 // the solution at these points
  Observer observer;                          // called after every accepted step
  std::vector<Event> events;                  // located on the dense output (events.hpp)
};

}  // namespace erk8
