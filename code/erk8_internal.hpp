// Routines inside the solver: the integration loop, the step, the dense-output preparation and
// the initial step size. Each works in checked views of the caller's arrays.
#pragma once

#include <cstdint>

#include "checked.hpp"
#include "erk8.hpp"

namespace erk8 {

using rec::ConstIntArray;
using rec::ConstRealArray;
using rec::IntArray;
using rec::RealArray;

// Counts of work done. They run in 64 bits so that no limit a caller can set makes them overflow.
using Count = std::int64_t;

// Minimum and maximum that pass the second operand through when either is not a number, so a NaN
// step size stays NaN instead of being clamped to a bound.
inline double min2(double a, double b) { return a < b ? a : b; }
inline double max2(double a, double b) { return a > b ? a : b; }

// The tolerances of the error weights: with ITOL = 0 the first elements serve every component and
// are read once, otherwise component i has its own.
class Tolerances {
 public:
  Tolerances(int ITOL, ConstRealArray RTOL, ConstRealArray ATOL)
      : ITOL_(ITOL), RTOL_(RTOL), ATOL_(ATOL),
        RTOL1_(ITOL == 0 ? RTOL(1) : 0.0), ATOL1_(ITOL == 0 ? ATOL(1) : 0.0) {}
  double RTOL(int i) const { return ITOL_ == 0 ? RTOL1_ : RTOL_(i); }
  double ATOL(int i) const { return ITOL_ == 0 ? ATOL1_ : ATOL_(i); }

 private:
  int ITOL_;
  ConstRealArray RTOL_;
  ConstRealArray ATOL_;
  double RTOL1_;
  double ATOL1_;
};

// The eleven vectors of N components in which a step works: K1 ... K10 and Y1.
struct StageVectors {
  RealArray K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1;
};

// One step of the 8(5,3) pair from (X, Y) with step H; K.K1 holds f(X, Y) on entry.
// On return: XPH = X + H, K5 the new solution, K4 its increment per unit step, K2 = k11, K3 = k12,
// K6 ... K10 = k6 ... k10, Y1 the argument of stage 12, ERRNRM the scaled error; NFCN + 11.
void STEP8(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& H,
           const StageVectors& K, const Tolerances& TOL, double* RPAR, int* IPAR, Count& NFCN,
           double& XPH, double& ERRNRM);

// Dense output of the accepted step from X to XPH: Y the old and K.K5 the new solution, K.K4 the
// derivative at the new solution, the other vectors as STEP8 left them. Fills CONT for the
// components ICOMP, evaluates stages 14 to 16 (into K10, K2, K3), sets STEPREC.HLAST = H; NFCN + 3.
void DPREP8(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& H,
            const StageVectors& K, RealArray CONT, ConstIntArray ICOMP, const int& NRDENS,
            double* RPAR, int* IPAR, Count& NFCN);

// First step size guess from one explicit Euler trial step; its sign is that of POSNEG.
double HINIT(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& XEND,
             const double& POSNEG, ConstRealArray F0, RealArray F1, RealArray Y1, const int& IORD,
             const double& HMAX, ConstRealArray ATOL, ConstRealArray RTOL, const int& ITOL,
             double* RPAR, int* IPAR);

// The integration loop: steps from X towards XEND with step-size control, stiffness monitor,
// dense output and output callback, and sets IDID.
void ERK8CO(const int& N, FDERIV FDERIV, double& X, RealArray Y, const double& XEND, double& HMAX,
            double& H, ConstRealArray RTOL, ConstRealArray ATOL, const int& ITOL,
            const int& IPRINT, SOLOUT SOLOUT, const int& IOUT, int& IDID, const int& NMAX,
            const double& UROUND, const int& METH, const Count& NSTIFF, const double& SAFE,
            const double& BETA, const double& FAC1, const double& FAC2, RealArray K1,
            RealArray K2, RealArray K3, RealArray K4, RealArray K5, RealArray K6, RealArray K7,
            RealArray K8, RealArray K9, RealArray K10, RealArray Y1, RealArray CONT,
            ConstIntArray ICOMP, const int& NRDENS, double* RPAR, int* IPAR, Count& NFCN,
            Count& NSTEP, Count& NACCPT, Count& NREJCT);

}  // namespace erk8
