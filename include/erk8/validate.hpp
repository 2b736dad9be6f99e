// The checks of an integration's input, made once before anything is integrated: the classic
// face's checks of the options and what it leaves unchecked (empty or non-finite states and
// intervals, tolerances, NaN settings, a first step against the direction, output grids), each
// problem with the option's name and value.
#pragma once

#include "compiler_checks.hpp"

#include <climits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/number.hpp"
#include "core/views.hpp"
#include "event_locator.hpp"
#include "invalid_input.hpp"
#include "number_text.hpp"
#include "options.hpp"
#include "orientation.hpp"

namespace [[gnu::visibility("default")]] erk8 {

namespace detail {

using core::min2;

inline std::string indexed(const char* name, std::size_t i) {
  return std::string(name) + "[" + std::to_string(i) + "]";
}

class Problems {
 public:
  void add(std::string text) { list_.push_back(std::move(text)); }
  // Adds "name = value: rule" unless ok. The name is a string, or a callable that makes it only
  // for a problem: a label per component would cost more than the test of its value.
  template <class Name, class Value>
  void require(bool ok, const Name& name, const Value& value, const char* rule) {
    if (ok) return;
    if constexpr (std::is_invocable_v<const Name&>) {
      add(name() + " = " + number(value) + ": " + rule);
    } else {
      add(std::string(name) + " = " + number(value) + ": " + rule);
    }
  }
  void raise() {
    if (!list_.empty()) throw invalid_input(std::move(list_));
  }

 private:
  std::vector<std::string> list_;
};

// The largest state the core's 32-bit subscripts reach: CONT holds 8 blocks of N.
inline constexpr std::size_t LARGEST_N = INT_MAX / 12;

template <class T>
void check_state(T t0, T t1, std::span<const T> y0, Problems& p) {
  p.require(NumberTraits<T>::isfinite(t0), "t0", t0, "must be finite");
  p.require(NumberTraits<T>::isfinite(t1), "t1", t1, "must be finite");
  if (y0.empty()) p.add("y0 is empty: at least one component is needed");
  if (y0.size() > LARGEST_N) {
    p.add("y0 has " + std::to_string(y0.size()) + " components: at most " +
          std::to_string(LARGEST_N));
  }
  for (std::size_t i = 0; i < y0.size(); ++i) {
    p.require(
        NumberTraits<T>::isfinite(y0[i]), [i] { return indexed("y0", i); }, y0[i],
        "must be finite");
  }
}

template <class T>
void check_tolerances(std::span<const T> y0, const BasicStepOptions<T>& o, Problems& p) {
  const auto rtol = o.rtol.values();
  const auto atol = o.atol.values();
  bool sizes_fit = true;
  for (const auto& [name, values] : {std::pair{"rtol", rtol}, std::pair{"atol", atol}}) {
    if (values.size() != 1 && values.size() != y0.size()) {
      p.add(std::string(name) + " has " + std::to_string(values.size()) +
            " values: give 1 or one per component (" + std::to_string(y0.size()) + ")");
      sizes_fit = false;
      continue;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto label = [option = name, one = values.size() == 1, i] {
        return one ? std::string(option) : indexed(option, i);
      };
      p.require(NumberTraits<T>::isfinite(values[i]) && values[i] >= 0.0, label, values[i],
                "must be finite and >= 0");
    }
  }
  if (!sizes_fit) return;
  // A component whose error weight atol + rtol * |y| is zero at the start divides by zero.
  for (std::size_t i = 0; i < y0.size(); ++i) {
    const T a = atol[atol.size() == 1 ? 0 : i];
    const T r = rtol[rtol.size() == 1 ? 0 : i];
    if (a == 0.0 && (r == 0.0 || y0[i] == 0.0)) {
      p.add((atol.size() == 1 ? std::string("atol") : indexed("atol", i)) + " = 0 with " +
            (r == 0.0 ? "rtol = 0" : indexed("y0", i) + " = 0") +
            ": the error weight of component " + std::to_string(i) +
            " is zero; give atol > 0");
    }
  }
}

template <class T>
void check_controller(const BasicStepOptions<T>& o, Problems& p) {
  // 1e-35, or less for a type whose epsilon is not far above it.
  const T least = min2(T(1.0e-35), T(NumberTraits<ValueOf<T>>::epsilon() / 1000.0));
  p.require(o.uround > least && o.uround < 1.0, "uround", o.uround,
            ("must lie strictly between " + number(least) + " and 1").c_str());
  p.require(o.safety > 1.0e-4 && o.safety < 1.0, "safety", o.safety,
            "must lie strictly between 1e-4 and 1");
  p.require(o.min_step_ratio > 0.0 && o.min_step_ratio <= 1.0, "min_step_ratio", o.min_step_ratio,
            "must be > 0 and <= 1");
  p.require(o.max_step_ratio >= 1.0 && NumberTraits<T>::isfinite(o.max_step_ratio),
            "max_step_ratio", o.max_step_ratio, "must be finite and >= 1");
  p.require(o.beta >= 0.0 && o.beta <= 0.2, "beta", o.beta, "must lie in [0, 0.2]");
  if (o.max_steps <= 0) p.add("max_steps = " + std::to_string(o.max_steps) + ": must be > 0");
  if (o.stiffness_period < 0) {
    p.add("stiffness_period = " + std::to_string(o.stiffness_period) +
          ": must be >= 0 (0 switches the test off)");
  }
}

template <class T>
void check_steps(T t0, T t1, const BasicStepOptions<T>& o, Problems& p) {
  if (o.max_step) p.require(*o.max_step > 0.0, "max_step", *o.max_step, "must be > 0");
  if (!o.first_step) return;
  const T h = *o.first_step;
  if (!NumberTraits<T>::isfinite(h) || h == 0.0) {
    p.add("first_step = " + number(h) + ": must be finite and nonzero");
  } else if (t0 != t1 && !((h > 0.0) == (t1 > t0))) {
    p.add("first_step = " + number(h) + ": points against the direction of integration from t0 = " +
          number(t0) + " to t1 = " + number(t1));
  }
}

template <class T>
void check_output(T t0, T t1, std::size_t n, const BasicOptions<T>& o, Problems& p) {
  const Orientation<T> along(t0, t1);
  const auto& grid = o.t_eval;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const T t = grid[i];
    if (!along.within(t, t0, t1)) {
      p.add(indexed("t_eval", i) + " = " + number(t) + ": outside the interval from t0 = " +
            number(t0) + " to t1 = " + number(t1));
    } else if (i > 0 && along.before(t, grid[i - 1])) {
      p.add(indexed("t_eval", i) + " = " + number(t) +
            ": not monotone in the direction of integration (after " + number(grid[i - 1]) +
            ")");
    }
  }
  for (std::size_t i = 0; i < o.dense_components.size(); ++i) {
    if (o.dense_components[i] >= n) {
      p.add(indexed("dense_components", i) + " = " + std::to_string(o.dense_components[i]) +
            ": no such component (there are " + std::to_string(n) + ")");
    }
  }
}

// The problems of the input that a Stepper takes.
template <class T>
Problems step_problems(T t0, T t1, std::span<const T> y0, const BasicStepOptions<T>& options) {
  Problems problems;
  check_state(t0, t1, y0, problems);
  check_tolerances(y0, options, problems);
  check_controller(options, problems);
  check_steps(t0, t1, options, problems);
  return problems;
}

}  // namespace detail

// Throws invalid_input listing every problem of the initial point, the interval and the
// controller's options; returns when there is none. T is the options' number.
template <class T>
void validate(std::type_identity_t<T> t0, std::type_identity_t<T> t1,
              std::span<const std::type_identity_t<T>> y0, const BasicStepOptions<T>& options) {
  detail::step_problems(t0, t1, y0, options).raise();
}

// The same, and the problems of the output options and the events as well.
template <class T>
void validate(std::type_identity_t<T> t0, std::type_identity_t<T> t1,
              std::span<const std::type_identity_t<T>> y0, const BasicOptions<T>& options) {
  detail::Problems problems = detail::step_problems(t0, t1, y0, options);
  detail::check_output(t0, t1, y0.size(), options, problems);
  for (std::string& problem : detail::event_problems(options.events)) problems.add(problem);
  problems.raise();
}

// Compiled once in the library for double.
extern template void validate(double, double, std::span<const double>, const StepOptions&);
extern template void validate(double, double, std::span<const double>, const Options&);

}  // namespace erk8
