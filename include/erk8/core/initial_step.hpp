// Initial step size: an explicit Euler trial step gives an estimate of the second derivative,
// and the step is chosen so that h^IORD times the larger of that estimate and the scaled size of
// the first derivative equals 0.01.
#pragma once

#include <cmath>

#include "stage_vectors.hpp"
#include "views.hpp"

namespace erk8::core {

// Scale of component i, always from the initial state.
template <class ConstVec, class YView>
double initial_scale(const Tolerances<ConstVec>& TOL, const YView& Y, int i) {
  return TOL.ATOL(i) + TOL.RTOL(i) * std::fabs(Y(i));
}

inline double with_sign_of(double value, double POSNEG) {
  return POSNEG < 0.0 ? -std::fabs(value) : std::fabs(value);
}

// The first step from (X, Y) with derivative F0, signed as POSNEG; F1 and Y1 are scratch. The
// caller counts one evaluation.
template <class Size, class Rhs, class YView, class F0View, class Vec, class ConstVec>
double initial_step(Size N, Rhs& F, double X, const YView& Y, double POSNEG,
                    const F0View& F0, const Vec& F1, const Vec& Y1, int IORD,
                    double HMAX, const Tolerances<ConstVec>& TOL) {
  double SUMF0 = 0.0;
  double SUMY0 = 0.0;
  for (int i = 1; i <= N; ++i) {
    const double SCAL = initial_scale(TOL, Y, i);
    const double RF = F0(i) / SCAL;
    SUMF0 = SUMF0 + RF * RF;
    const double RY = Y(i) / SCAL;
    SUMY0 = SUMY0 + RY * RY;
  }
  double HEUL = 0.0;
  if (SUMF0 <= 1.0e-10 || SUMY0 <= 1.0e-10) {
    HEUL = 1.0e-6;
  } else {
    HEUL = 0.01 * std::sqrt(SUMY0 / SUMF0);
  }
  HEUL = with_sign_of(min2(HEUL, HMAX), POSNEG);

  for (int i = 1; i <= N; ++i) Y1(i) = Y(i) + HEUL * F0(i);
  F(X + HEUL, Y1.data(), F1.data());

  double SUMDF = 0.0;
  for (int i = 1; i <= N; ++i) {
    const double RD = (F1(i) - F0(i)) / initial_scale(TOL, Y, i);
    SUMDF = SUMDF + RD * RD;
  }
  const double CURV = std::sqrt(SUMDF) / HEUL;
  const double DBIG = max2(std::fabs(CURV), std::sqrt(SUMF0));

  double HORD = 0.0;
  if (DBIG <= 1.0e-15) {
    HORD = max2(1.0e-6, 0.001 * std::fabs(HEUL));
  } else {
    HORD = std::pow(0.01 / DBIG, 1.0 / static_cast<double>(IORD));
  }
  const double h = min2(100.0 * std::fabs(HEUL), min2(HORD, HMAX));
  return POSNEG < 0.0 ? -h : h;
}

}  // namespace erk8::core
