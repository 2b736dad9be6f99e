// Right-hand side of the relaxation oscillator.
#include "checked.hpp"
#include "relax.hpp"

namespace relax {

void FRELX(const int& N, const double& X, const double* Y, double* F, double* RPAR, int* IPAR) {
  (void)X;
  (void)IPAR;
  const rec::ConstRealArray YV(Y, N, "Y");
  const rec::RealArray FV(F, N, "F");
  // Only the first element is read, and it divides below, so it must be nonzero.
  const double EPS = rec::ConstRealArray(RPAR, 1, "RPAR")(1);
  FV(1) = YV(2);
  // At (2, 0) with EPS = 1.0e-3 this is -2 / 1.0e-3 = -2000.
  FV(2) = ((1.0 - YV(1) * YV(1)) * YV(2) - YV(1)) / EPS;
}

}  // namespace relax
