/* The C-linkage entry points behind the Fortran module erk8_fortran: the classic ERK8 and DENS8
 * with every argument by reference, and the callbacks' types, whose arguments are all references
 * too. Plain C, so that the declarations serve any foreign-function interface. */
#ifndef ERK8_FORTRAN_H
#define ERK8_FORTRAN_H

#ifdef __cplusplus
extern "C" {
#endif
/* The libraries are built with hidden visibility; what is declared here is their interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

typedef void erk8_fortran_fderiv(const int* N, const double* X, const double* Y, double* F,
                                 double* RPAR, int* IPAR);
typedef void erk8_fortran_solout(const int* ICALL, const double* XPREV, const double* X,
                                 double* Y, const int* N, const double* CONT, const int* ICOMP,
                                 const int* NRDENS, double* RPAR, int* IPAR, int* IRTRN,
                                 double* XOUT);

void erk8_fortran_erk8(const int* N, erk8_fortran_fderiv* FCN, double* X, double* Y,
                       const double* XEND, const double* RTOL, const double* ATOL,
                       const int* ITOL, erk8_fortran_solout* SOLOUT, const int* IOUT,
                       double* WORK, const int* LWORK, int* IWORK, const int* LIWORK,
                       double* RPAR, int* IPAR, int* IDID);

double erk8_fortran_dens8(const int* IC, const double* X, const double* CON, const int* ICOMP,
                          const int* NRDENS);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* ERK8_FORTRAN_H */
