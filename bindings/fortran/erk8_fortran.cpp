// C-linkage entry points of the classic solver for Fortran's ISO_C_BINDING (erk8_fortran.h): the
// Fortran callbacks are reached through adapters of the classic routine types. The module
// erk8_fortran (erk8.f90) declares the entry points for Fortran callers.
#include "erk8_fortran.h"

#include "erk8.hpp"

namespace {

struct Callbacks {
  erk8_fortran_fderiv* fderiv = nullptr;
  erk8_fortran_solout* solout = nullptr;
};

// The callbacks of the integration in progress on this thread.
thread_local Callbacks active;

// Makes a call's callbacks the active ones and restores the previous ones afterwards, so that a
// callback may itself run an integration.
class ActiveCallbacks {
 public:
  explicit ActiveCallbacks(Callbacks callbacks) : previous_(active) { active = callbacks; }
  ~ActiveCallbacks() { active = previous_; }
  ActiveCallbacks(const ActiveCallbacks&) = delete;
  ActiveCallbacks& operator=(const ActiveCallbacks&) = delete;

 private:
  Callbacks previous_;
};

void fderiv_adapter(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                    int* IPAR) {
  active.fderiv(&N, &X, Y, F, RPAR, IPAR);
}

// Y is the caller's own solution array: a Fortran callback may change it and say so with
// IRTRN >= 2, as the classic calling convention allows.
void solout_adapter(const int& ICALL, const double& XPREV, const double& X, const double* Y,
                    const int& N, const double* CONT, const int* ICOMP, const int& NRDENS,
                    double* RPAR, int* IPAR, int& IRTRN, double& XOUT) {
  active.solout(&ICALL, &XPREV, &X, const_cast<double*>(Y), &N, CONT, ICOMP, &NRDENS, RPAR, IPAR,
                &IRTRN, &XOUT);
}

}  // namespace

extern "C" {

void erk8_fortran_erk8(const int* N, erk8_fortran_fderiv* FCN, double* X, double* Y,
                       const double* XEND, const double* RTOL, const double* ATOL,
                       const int* ITOL, erk8_fortran_solout* SOLOUT, const int* IOUT,
                       double* WORK, const int* LWORK, int* IWORK, const int* LIWORK,
                       double* RPAR, int* IPAR, int* IDID) {
  const ActiveCallbacks scope({FCN, SOLOUT});
  // A missing routine stays missing, so that the solver refuses it as it does for C++ callers.
  erk8::ERK8(*N, FCN ? fderiv_adapter : nullptr, *X, Y, *XEND, RTOL, ATOL, *ITOL,
             SOLOUT ? solout_adapter : nullptr, *IOUT, WORK, *LWORK, IWORK, *LIWORK, RPAR, IPAR,
             *IDID);
}

double erk8_fortran_dens8(const int* IC, const double* X, const double* CON, const int* ICOMP,
                          const int* NRDENS) {
  return erk8::DENS8(*IC, *X, CON, ICOMP, *NRDENS);
}

}  // extern "C"
