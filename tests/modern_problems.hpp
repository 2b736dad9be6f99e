// Problems for the tests of the modern face, as callables on spans.
#pragma once

#include <cmath>
#include <span>
#include <vector>

namespace erk8::tests {

// The relaxation oscillator y1' = y2, y2' = ((1 - y1^2) y2 - y1) / eps.
struct Oscillator {
  double eps = 1.0e-3;
  void operator()(double, std::span<const double> y, std::span<double> f) const {
    f[0] = y[1];
    f[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / eps;
  }
};

// y1' = y1 y2, y2' = -sin t: y1 = exp(sin t), y2 = cos t from (1, 1) at t = 0.
struct ExpSin {
  void operator()(double t, std::span<const double> y, std::span<double> f) const {
    f[0] = y[0] * y[1];
    f[1] = -std::sin(t);
  }
  static std::vector<double> solution(double t) { return {std::exp(std::sin(t)), std::cos(t)}; }
};

}  // namespace erk8::tests
