// One step of the explicit 8(5,3) pair with its scaled error estimate.
#include <erk8/core/step.hpp>

#include "erk8_internal.hpp"

namespace erk8 {

void STEP8(const int& N, FDERIV FDERIV, const double& X, ConstRealArray Y, const double& H,
           const StageVectors& K, const Tolerances& TOL, double* RPAR, int* IPAR, Count& NFCN,
           double& XPH, double& ERRNRM) {
  const ClassicRhs F{N, FDERIV, RPAR, IPAR};
  const core::TrialStep<double> TRIAL = core::step(N, F, X, Y, H, K, TOL);
  XPH = TRIAL.XPH;
  ERRNRM = core::combined_error(N, H, TRIAL.SUMS);
  core::count_step(NFCN);
}

}  // namespace erk8
