// The guide's classic face: ERK8 with the caller's workspace, an output callback that prints the
// solution at every 0.25 from the dense output, and the statistics in IWORK.
#include "erk8.hpp"

#include <cmath>
#include <cstdio>

// [classic]
// y' = -y, component by component.
void decay(const int& N, const double&, const double* Y, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = -Y[i];
}

// IOUT = 2: called after every accepted step; prints the points 0.25, 0.5, ... inside it.
void table(const int& ICALL, const double&, const double& X, const double* Y, const int&,
           const double* CONT, const int* ICOMP, const int& NRDENS, double* RPAR, int*, int& IRTRN,
           double&) {
  double& next = RPAR[0];  // the next point to print
  if (ICALL == 1) std::printf("x = %.2f  y = %.10f\n", X, Y[0]);
  for (; ICALL > 1 && next <= X; next += 0.25) {
    std::printf("x = %.2f  y = %.10f\n", next, erk8::DENS8(1, next, CONT, ICOMP, NRDENS));
  }
  IRTRN = 0;
}

int main() {
  int N = 1, ITOL = 0, IOUT = 2, IDID = 0;
  double X = 0.0, XEND = 1.0, Y[1] = {1.0}, RTOL[1] = {1e-10}, ATOL[1] = {1e-10};
  double WORK[39] = {};  // at least 11*N + 8*NRDENS + 20; slots 1-7 are options (0: default)
  int IWORK[21] = {};    // at least NRDENS + 20; slots 1-5 are options, 17-20 statistics
  IWORK[4] = 1;          // IWORK(5) = NRDENS: dense output of one component
  IWORK[2] = -1;         // IWORK(3): no messages
  double RPAR[1] = {0.25};
  erk8::ERK8(N, decay, X, Y, XEND, RTOL, ATOL, ITOL, table, IOUT, WORK, 39, IWORK, 21, RPAR,
             nullptr, IDID);
  // IDID = 1: X = XEND and Y holds the solution there.
  std::printf("IDID = %d  x = %.2f  y = %.10f  exp(-1) = %.10f\n", IDID, X, Y[0], std::exp(-1.0));
  std::printf("fcn=%d step=%d accpt=%d rejct=%d\n", IWORK[16], IWORK[17], IWORK[18], IWORK[19]);
}
// [classic]
