// Evaluation of the dense output of the last prepared step at a point X.
#include <erk8/core/dense.hpp>
#include <limits>

#include "erk8_internal.hpp"
#include "rec.hpp"

namespace erk8 {

double DENS8(const int& IC, const double& X, const double* CON, const int* ICOMP,
             const int& NRDENS) {
  const ConstIntArray COMPS(ICOMP, NRDENS, "ICOMP");
  int JPOS = 0;
  for (int J = 1; J <= NRDENS; ++J) {
    if (COMPS(J) == IC) JPOS = J;
  }
  if (JPOS == 0) {
    rec::rec_print_list(6, " NO DENSE OUTPUT AVAILABLE FOR COMP.", IC);
    return std::numeric_limits<double>::quiet_NaN();
  }
  const ConstRealArray R(CON, 8 * NRDENS, "CON");
  return core::dense_value(R, NRDENS, JPOS, X, STEPREC.XBEG, STEPREC.HLAST);
}

}  // namespace erk8
