// The relaxation oscillator y1' = y2, y2' = ((1 - y1^2) y2 - y1) / eps with eps = 1.0e-3,
// integrated by ERK8 from x = 0 to 2 from (2, 0); prints the solution table on the grid of 0.1,
// the final state, the tolerance and the solver's statistics.
#include "checked.hpp"
#include "erk8.hpp"
#include "rec.hpp"
#include "relax.hpp"

int main() {
  rec::rec_set_reentrancy(2);

  constexpr int N = 2;
  constexpr int LWORK = 59;
  constexpr int LIWORK = 23;
  double YS[N] = {};
  double RTOLS[N] = {};
  double ATOLS[N] = {};
  double WORKS[LWORK] = {};
  int IWORKS[LIWORK] = {};
  const rec::RealArray Y(YS, N, "Y");
  const rec::RealArray RTOL(RTOLS, N, "RTOL");
  const rec::RealArray ATOL(ATOLS, N, "ATOL");
  const rec::RealArray WORK(WORKS, LWORK, "WORK");
  const rec::IntArray IWORK(IWORKS, LIWORK, "IWORK");
  double RPAR = 1.0e-3;
  int IPAR = 0;
  int IDID = 0;

  const int IOUT = 3;
  double X = 0.0;
  Y(1) = 2.0;
  Y(2) = 0.0;
  const double XEND = 2.0;
  const double TOL = 1.0e-9;
  const int ITOL = 0;
  for (int i = 1; i <= N; ++i) RTOL(i) = TOL;
  for (int i = 1; i <= N; ++i) ATOL(i) = TOL;
  for (int i = 1; i <= 10; ++i) {
    IWORK(i) = 0;
    WORK(i) = 0.0;
  }
  IWORK(5) = N;  // dense output of both components
  IWORK(4) = 1;  // stiffness test after every accepted step

  erk8::ERK8(N, relax::FRELX, X, Y.data(), XEND, RTOL.data(), ATOL.data(), ITOL, relax::SOLOUT,
             IOUT, WORK.data(), LWORK, IWORK.data(), LIWORK, &RPAR, &IPAR, IDID);

  static const rec::Layout FINAL_STATE(R"((1X,"X =",F5.2,"    Y =",2E18.10))");
  static const rec::Layout TOLERANCE(R"(("       tol=",D8.2))");
  static const rec::Layout STATISTICS(R"((" fcn=",I5," step=",I4," accpt=",I4," rejct=",I3))");
  rec::rec_print(6, FINAL_STATE, X, Y(1), Y(2));
  rec::rec_print(6, TOLERANCE, TOL);
  rec::rec_print(6, STATISTICS, IWORK(17), IWORK(18), IWORK(19), IWORK(20));
  rec::rec_stop();
}
