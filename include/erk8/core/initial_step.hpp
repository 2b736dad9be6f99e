// Initial step size: an explicit Euler trial step gives an estimate of the second derivative,
// and the step is chosen so that h^IORD times the larger of that estimate and the scaled size of
// the first derivative equals 0.01.
#pragma once

#include "number.hpp"
#include "stage_vectors.hpp"
#include "views.hpp"

namespace erk8::core {

// Scale of component i, always from the initial state, as a value (number.hpp).
template <class ConstVec, class YView>
auto initial_scale(const Tolerances<ConstVec>& TOL, const YView& Y, int i) {
  return value_of(TOL.ATOL(i)) + value_of(TOL.RTOL(i)) * magnitude(value_of(Y(i)));
}

template <class Real>
Real with_sign_of(Real value, Real POSNEG) {
  return POSNEG < 0.0 ? Real(-magnitude(value)) : magnitude(value);
}

// The first step from (X, Y) with derivative F0, signed as POSNEG; F1 and Y1 are scratch. The
// caller counts one evaluation. The step is a value (number.hpp): it does not depend on inputs
// that a number with derivatives follows.
template <class Size, class Rhs, class Real, class YView, class F0View, class Vec, class ConstVec>
ValueOf<Real> initial_step(Size N, Rhs& F, Real X, const YView& Y, ValueOf<Real> POSNEG,
                           const F0View& F0, const Vec& F1, const Vec& Y1, int IORD,
                           ValueOf<Real> HMAX, const Tolerances<ConstVec>& TOL) {
  using R = ValueOf<Real>;
  using Math = NumberTraits<R>;
  R SUMF0 = 0.0;
  R SUMY0 = 0.0;
  for (int i = 1; i <= N; ++i) {
    const R SCAL = initial_scale(TOL, Y, i);
    const R RF = value_of(F0(i)) / SCAL;
    SUMF0 = SUMF0 + RF * RF;
    const R RY = value_of(Y(i)) / SCAL;
    SUMY0 = SUMY0 + RY * RY;
  }
  R HEUL = 0.0;
  if (SUMF0 <= 1.0e-10 || SUMY0 <= 1.0e-10) {
    HEUL = 1.0e-6;
  } else {
    HEUL = 0.01 * Math::sqrt(SUMY0 / SUMF0);
  }
  HEUL = with_sign_of(min2(HEUL, HMAX), POSNEG);

  for (int i = 1; i <= N; ++i) Y1(i) = Y(i) + HEUL * F0(i);
  F(X + HEUL, Y1.data(), F1.data());

  R SUMDF = 0.0;
  for (int i = 1; i <= N; ++i) {
    const R RD = (value_of(F1(i)) - value_of(F0(i))) / initial_scale(TOL, Y, i);
    SUMDF = SUMDF + RD * RD;
  }
  const R CURV = Math::sqrt(SUMDF) / HEUL;
  const R DBIG = max2(magnitude(CURV), Math::sqrt(SUMF0));

  R HORD = 0.0;
  if (DBIG <= 1.0e-15) {
    HORD = max2(R(1.0e-6), R(0.001 * magnitude(HEUL)));
  } else {
    HORD = Math::pow(0.01 / DBIG, 1.0 / static_cast<R>(IORD));
  }
  const R h = min2(R(100.0 * magnitude(HEUL)), min2(HORD, HMAX));
  return POSNEG < 0.0 ? R(-h) : h;
}

}  // namespace erk8::core
