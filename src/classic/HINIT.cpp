// Initial step size from one explicit Euler trial step.
#include <erk8/core/initial_step.hpp>

#include "erk8_internal.hpp"

namespace erk8 {

// Wraps FDERIV with its parameter arrays and hands the rest to the core's routine; XEND takes no
// part, so the direction comes from POSNEG alone.
double HINIT(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& XEND,
             const double& POSNEG, ConstRealArray F0, RealArray F1, RealArray Y1, const int& IORD,
             const double& HMAX, ConstRealArray ATOL, ConstRealArray RTOL, const int& ITOL,
             double* RPAR, int* IPAR) {
  (void)XEND;
  const ClassicRhs F{N, FDERIV, RPAR, IPAR};
  // RTOL goes first here, the reverse of this function's own parameter order; both have one type,
  // so a swap would compile.
  return core::initial_step(N, F, X, Y, POSNEG, F0, F1, Y1, IORD, HMAX,
                            Tolerances(ITOL, RTOL, ATOL));
}

}  // namespace erk8
