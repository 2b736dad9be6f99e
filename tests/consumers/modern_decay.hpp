// The consumers' integration through the modern face: y' = -y from 0 to 1.
#pragma once

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include <erk8/erk8.hpp>

inline bool near_exp_minus_one(double y) { return std::fabs(y - std::exp(-1.0)) < 1e-9; }

// Prints "LABEL: y(1) = ..." and returns whether the run reached the end with y(1) = exp(-1).
inline bool modern_decay(const char* label) {
  erk8::Options options;
  options.rtol = 1e-10;
  options.atol = 1e-10;
  const auto rhs = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = -y[0];
  };
  const erk8::Result r = erk8::solve(rhs, 0.0, 1.0, std::vector<double>{1.0}, options);
  std::printf("%s: y(1) = %.10f\n", label, r.y[0]);
  return r.success() && near_exp_minus_one(r.y[0]);
}
