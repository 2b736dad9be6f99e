// The relaxation-oscillator program: its right-hand side and its output callback.
#pragma once

namespace relax {

// y1' = y2, y2' = ((1 - y1^2) * y2 - y1) / eps, with eps in RPAR(1).
void FRELX(const int& N, const double& X, const double* Y, double* F, double* RPAR, int* IPAR);

// Prints the table line of the initial point and of every multiple of 0.1 that the integration
// has passed, from the dense output of the step just accepted.
void SOLOUT(const int& ICALL, const double& XPREV, const double& X, const double* Y, const int& N,
            const double* CONT, const int* ICOMP, const int& NRDENS, double* RPAR, int* IPAR,
            int& IRTRN, double& XOUT);

}  // namespace relax
