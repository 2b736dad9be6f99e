// ERK8: explicit Runge-Kutta solver for initial value problems y' = f(x, y) with the embedded
// 8(5,3) pair of twelve stages, automatic step-size control, a stiffness monitor and a dense
// output of order 7.
//
// Arrays are passed as pointers to their first element and numbered from 1 in the solver's
// messages; their lengths travel separately. The caller owns all storage: the solver allocates
// nothing and works in slices of WORK and IWORK.
#pragma once

#include <erk8/core/step_record.hpp>

namespace [[gnu::visibility("default")]] erk8 {

// Right-hand side: writes f(X, Y) into F(1..N) and changes nothing else.
using FDERIV = void (*)(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                        int* IPAR);

// Output callback. ICALL is 1 at the initial point, then the number of accepted steps plus 1;
// XPREV and X bound the step just accepted; CONT, ICOMP and NRDENS serve DENS8. Setting IRTRN < 0
// stops the integration; IRTRN >= 2 says the callback altered Y. With IOUT = 3 the callback sets
// XOUT to the next point at which it wants to be called.
using SOLOUT = void (*)(const int& ICALL, const double& XPREV, const double& X, const double* Y,
                        const int& N, const double* CONT, const int* ICOMP, const int& NRDENS,
                        double* RPAR, int* IPAR, int& IRTRN, double& XOUT);

// Integrates from X towards XEND. Options come in WORK(1..7) and IWORK(1..5), a 0 selecting the
// default; the step size comes back in WORK(7), the counts of evaluations, steps, accepted and
// rejected steps in IWORK(17..20). IDID: 1 XEND reached, 2 stopped by SOLOUT, -1 bad input,
// -2 step limit, -3 step too small, -4 stiff.
void ERK8(const int& N, FDERIV FDERIV, double& X, double* Y, const double& XEND,
          const double* RTOL, const double* ATOL, const int& ITOL, SOLOUT SOLOUT, const int& IOUT,
          double* WORK, const int& LWORK, int* IWORK, const int& LIWORK, double* RPAR, int* IPAR,
          int& IDID);

// The dense output of component IC at X, within the last step whose dense output was prepared.
// A component without dense output gets a message on standard output and a NaN.
double DENS8(const int& IC, const double& X, const double* CON, const int* ICOMP,
             const int& NRDENS);

// Start and signed length of the step that the dense output describes. There is one record for
// the program, so one integration at a time may use the dense output.
extern StepRecord STEPREC;

}  // namespace erk8
