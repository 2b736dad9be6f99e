// Preparation of the dense output of an accepted step: the coefficients of a polynomial of
// degree 7 in the position within the step, for the components listed in ICOMP.
#include <erk8/core/dense.hpp>

#include "erk8_internal.hpp"

namespace erk8 {

void DPREP8(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& H,
            const StageVectors& K, RealArray CONT, ConstIntArray ICOMP, const int& NRDENS,
            double* RPAR, int* IPAR, Count& NFCN) {
  const ClassicRhs F{N, FDERIV, RPAR, IPAR};
  core::prepare_dense(N, F, X, Y, H, K, CONT, ICOMP, NRDENS);
  core::record_dense(NFCN, STEPREC, H);
}

}  // namespace erk8
