// The problems of the modern face's fuzz targets, decoded from the input: a few right-hand sides
// (linear, blow-up, NaN-producing, stiff), every option, output grids and events with actions.
#pragma once

#include <erk8/erk8.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_input.hpp"

namespace fuzz {

// Keeps one input to milliseconds.
inline constexpr std::int64_t kMaxSteps = 500;
inline constexpr int kMaxComponents = 6;
inline constexpr int kMaxGrid = 8;

struct Rhs {
  int kind;
  double a, b;
  void operator()(double t, std::span<const double> y, std::span<double> f) const {
    const std::size_t n = y.size();
    for (std::size_t i = 0; i < n; ++i) {
      switch (kind) {
        case 0: f[i] = a * y[i] + b * y[(i + 1) % n]; break;
        case 1: f[i] = 1.0 + y[i] * y[i]; break;
        case 2: f[i] = y[i] * std::log(b - t); break;
        default: f[i] = 1000.0 * a * (y[i] - std::cos(t)); break;
      }
    }
  }
};

inline std::optional<double> maybe(Input& in, double ordinary) {
  if (!in.flag()) return std::nullopt;
  return in.real(ordinary);
}

// An event on the first component: a level crossing or an oscillating function, or none at all,
// with an action or none.
inline erk8::Event decode_event(Input& in) {
  erk8::Event e;
  const int kind = in.byte() % 3;
  const double level = in.real(0.5);
  if (kind == 0) e.g = [level](double, std::span<const double> y) { return y[0] - level; };
  if (kind == 1) {
    e.g = [level](double t, std::span<const double> y) { return std::sin(level * t) + y[0]; };
  }
  e.direction = static_cast<erk8::Direction>(in.byte() % 3);
  e.stop_after = in.integer(0, -1, 3);
  // Samples beyond a few make one input slow; invalid counts still reach the checks.
  const int samples = in.integer(0, -1, 4);
  e.samples = samples < 0 || samples > 1000 ? samples : std::min(samples, 4);
  e.tolerance = maybe(in, 1e-9);
  // An action: none, one that changes nothing, a jump of the first component, or a stop.
  const int action = in.byte() % 4;
  const double jump = in.real(-0.5);
  if (action == 1) e.action = [](double, std::span<double>) { return erk8::Action::proceed; };
  if (action == 2) {
    e.action = [jump](double, std::span<double> y) {
      y[0] = jump * y[0];
      return erk8::Action::proceed;
    };
  }
  if (action == 3) e.action = [](double, std::span<double>) { return erk8::Action::stop; };
  return e;
}

inline erk8::Options decode_options(Input& in, int n) {
  erk8::Options o;
  if (in.flag()) {
    const int values = std::clamp(in.integer(n, 0, n + 1), 0, n + 1);
    std::vector<double> rtol(static_cast<std::size_t>(values));
    for (double& v : rtol) v = in.real(1e-6);
    o.rtol = rtol;
  } else {
    o.rtol = in.real(1e-6);
  }
  o.atol = in.real(1e-6);
  o.max_steps = std::min<std::int64_t>(in.integer(100, -2, 1000), kMaxSteps);
  o.first_step = maybe(in, 0.01);
  o.max_step = maybe(in, 0.5);
  o.safety = in.real(0.9);
  o.min_step_ratio = in.real(0.333);
  o.max_step_ratio = in.real(6.0);
  o.beta = in.real(0.0, 0.04);
  o.uround = in.real(2.3e-16);
  o.stiffness_period = in.integer(1000, -2, 20);
  o.stop_when_stiff = in.flag();
  o.dense_output = in.flag();
  const int components = std::clamp(in.integer(0, 0, n + 1), 0, n + 1);
  for (int k = 0; k < components; ++k) o.dense_components.push_back(in.byte() % (n + 2));
  const int points = std::clamp(in.integer(0, 0, kMaxGrid), 0, kMaxGrid);
  for (int k = 0; k < points; ++k) o.t_eval.push_back(in.real(0.5));
  std::sort(o.t_eval.begin(), o.t_eval.end());
  if (in.flag()) std::reverse(o.t_eval.begin(), o.t_eval.end());
  const int events = std::clamp(in.integer(0, 0, 2), 0, 2);
  for (int k = 0; k < events; ++k) o.events.push_back(decode_event(in));
  return o;
}

inline bool documented(erk8::Status s) {
  using erk8::Status;
  for (Status known : {Status::success, Status::stopped, Status::event, Status::step_limit,
                       Status::step_too_small, Status::stiff, Status::nonfinite}) {
    if (s == known) return true;
  }
  return false;
}

// An initial value problem and its options.
struct Problem {
  Rhs rhs;
  double t0, t1;
  std::vector<double> y0;
  erk8::Options options;
};

inline Problem decode_problem(Input& in) {
  const int count = std::clamp(in.integer(2, 0, kMaxComponents), 0, kMaxComponents);
  Problem p;
  p.rhs = Rhs{in.byte() % 4, in.real(-1.0), in.real(2.0)};
  p.t0 = in.real(0.0, 1.0);
  p.t1 = in.real(1.0);
  p.y0.resize(static_cast<std::size_t>(count));
  for (double& v : p.y0) v = in.real(1.0);
  p.options = decode_options(in, count);
  return p;
}

}  // namespace fuzz
