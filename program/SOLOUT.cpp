// Output callback of the program: the solution table at the initial point and on the grid
// 0.1, 0.2, ... formed by repeated addition of 0.1.
#include "checked.hpp"
#include "erk8.hpp"
#include "rec.hpp"
#include "relax.hpp"

namespace relax {

namespace {

constexpr double SPACING = 0.1;

void table_line(double X, double Y1, double Y2, int step) {
  static const rec::Layout LINE(R"((1X,"X =",F5.2,"    Y =",2E18.10,"    NSTEP =",I4))");
  rec::rec_print(6, LINE, X, Y1, Y2, step);
}

}  // namespace

void SOLOUT(const int& ICALL, const double& XPREV, const double& X, const double* Y, const int& N,
            const double* CONT, const int* ICOMP, const int& NRDENS, double* RPAR, int* IPAR,
            int& IRTRN, double& XOUT) {
  (void)XPREV;
  (void)RPAR;
  (void)IPAR;
  (void)IRTRN;
  if (ICALL == 1) {
    const rec::ConstRealArray YV(Y, N, "Y");
    table_line(X, YV(1), YV(2), ICALL - 1);
    XOUT = SPACING;
    return;
  }
  while (X >= XOUT) {
    const double Y1 = erk8::DENS8(1, XOUT, CONT, ICOMP, NRDENS);
    const double Y2 = erk8::DENS8(2, XOUT, CONT, ICOMP, NRDENS);
    table_line(XOUT, Y1, Y2, ICALL - 1);
    XOUT = XOUT + SPACING;
  }
}

}  // namespace relax
