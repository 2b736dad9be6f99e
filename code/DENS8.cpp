// Evaluation of the dense output of the last prepared step at a point X.
#include <limits>

#include "erk8_internal.hpp"
#include "rec.hpp"

namespace erk8 {

StepRecord STEPREC;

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
  if (STEPREC.HLAST == 0.0) return R(JPOS);  // a step of length zero: the solution at its point
  const double THETA = (X - STEPREC.XBEG) / STEPREC.HLAST;
  const double THETA1 = 1.0 - THETA;
  const double INNER =
      R(4 * NRDENS + JPOS) +
      THETA * (R(5 * NRDENS + JPOS) +
               THETA1 * (R(6 * NRDENS + JPOS) + THETA * R(7 * NRDENS + JPOS)));
  return R(JPOS) +
         THETA * (R(NRDENS + JPOS) +
                  THETA1 * (R(2 * NRDENS + JPOS) +
                            THETA * (R(3 * NRDENS + JPOS) + THETA1 * INNER)));
}

}  // namespace erk8
