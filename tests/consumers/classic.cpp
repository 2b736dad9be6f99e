// A program outside this tree using the installed classic face: integrates y' = -y from 0 to 1
// and prints y(1); exits with status 1 unless the solver reached the end with y(1) = exp(-1).
#include <cmath>
#include <cstdio>

#include "erk8.hpp"

namespace {

void decay(const int& N, const double& X, const double* Y, double* F, double* RPAR, int* IPAR) {
  (void)X;
  (void)RPAR;
  (void)IPAR;
  for (int i = 0; i < N; ++i) F[i] = -Y[i];
}

}  // namespace

int main() {
  int N = 1, ITOL = 0, IOUT = 0, IDID = 0;
  double X = 0.0, XEND = 1.0, Y[1] = {1.0}, RTOL[1] = {1e-10}, ATOL[1] = {1e-10};
  double WORK[31] = {};  // 11*N + 20
  int IWORK[20] = {};
  erk8::ERK8(N, decay, X, Y, XEND, RTOL, ATOL, ITOL, nullptr, IOUT, WORK, 31, IWORK, 20, nullptr,
             nullptr, IDID);
  std::printf("classic: y(1) = %.10f\n", Y[0]);
  return IDID == 1 && std::fabs(Y[0] - std::exp(-1.0)) < 1e-9 ? 0 : 1;
}
