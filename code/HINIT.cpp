// Initial step size: an explicit Euler trial step gives an estimate of the second derivative,
// and the step is chosen so that h^IORD times the larger of that estimate and the scaled size of
// the first derivative equals 0.01.
#include <cmath>

#include "erk8_internal.hpp"

namespace erk8 {

namespace {

// Scale of component i, always from the initial state.
double scale(const Tolerances& TOL, ConstRealArray Y, int i) {
  return TOL.ATOL(i) + TOL.RTOL(i) * std::fabs(Y(i));
}

double with_sign_of(double value, double POSNEG) {
  return POSNEG < 0.0 ? -std::fabs(value) : std::fabs(value);
}

}  // namespace

double HINIT(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& XEND,
             const double& POSNEG, ConstRealArray F0, RealArray F1, RealArray Y1, const int& IORD,
             const double& HMAX, ConstRealArray ATOL, ConstRealArray RTOL, const int& ITOL,
             double* RPAR, int* IPAR) {
  (void)XEND;
  const Tolerances TOL(ITOL, RTOL, ATOL);
  double SUMF0 = 0.0;
  double SUMY0 = 0.0;
  for (int i = 1; i <= N; ++i) {
    const double SCAL = scale(TOL, Y, i);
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
  FDERIV(N, X + HEUL, Y1.data(), F1.data(), RPAR, IPAR);

  double SUMDF = 0.0;
  for (int i = 1; i <= N; ++i) {
    const double RD = (F1(i) - F0(i)) / scale(TOL, Y, i);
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

}  // namespace erk8
