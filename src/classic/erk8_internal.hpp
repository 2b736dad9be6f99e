// Routines inside the solver: the integration loop, the step, the dense-output preparation and
// the initial step size. Each works in checked views of the caller's arrays and calls the core
// that the modern face shares.
#pragma once

#include <erk8/core/stage_vectors.hpp>
#include <erk8/core/views.hpp>

#include "checked.hpp"
#include "erk8.hpp"

namespace erk8 {

using rec::ConstIntArray;
using rec::ConstRealArray;
using rec::IntArray;
using rec::RealArray;

using core::Count;
using core::max2;
using core::min2;

// The classic face reaches the core through checked views.
using Tolerances = core::Tolerances<ConstRealArray>;
using StageVectors = core::StageVectors<RealArray>;

// A classic right-hand side with its parameter arrays, called as the core calls a right-hand side.
struct ClassicRhs {
  int N;
  FDERIV f;
  double* RPAR;
  int* IPAR;
  void operator()(const double& X, const double* Y, double* F) const { f(N, X, Y, F, RPAR, IPAR); }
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
