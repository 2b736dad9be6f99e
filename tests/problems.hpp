// Right-hand sides with known solutions, shared by the solver tests.
#pragma once

#include <cmath>
#include <vector>

namespace erk8::tests {

// y' = (d + 1) x^d with the degree d in RPAR(1): y(x) = y(0) + x^(d + 1), for every component.
inline void x_power(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                    int* IPAR) {
  (void)Y;
  (void)IPAR;
  const double d = RPAR[0];
  for (int i = 0; i < N; ++i) F[i] = (d + 1.0) * std::pow(X, d);
}

// y' = -2 x y^2 (one component): y(x) = 1 / (1 + x^2) for y(0) = 1.
inline void rational(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                     int* IPAR) {
  (void)N;
  (void)RPAR;
  (void)IPAR;
  F[0] = -2.0 * X * Y[0] * Y[0];
}
inline double rational_solution(double x) { return 1.0 / (1.0 + x * x); }

// A nonlinear, non-autonomous pair with solution y1 = exp(sin x), y2 = cos x:
// y1' = y1 y2, y2' = -sin x.
inline void exp_sin(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                    int* IPAR) {
  (void)N;
  (void)RPAR;
  (void)IPAR;
  F[0] = Y[0] * Y[1];
  F[1] = -std::sin(X);
}
inline std::vector<double> exp_sin_solution(double x) { return {std::exp(std::sin(x)), std::cos(x)}; }

}  // namespace erk8::tests
