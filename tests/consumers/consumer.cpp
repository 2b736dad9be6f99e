// A program outside this tree using the installed package: integrates y' = -y from 0 to 1 with
// the classic face and with the modern face and prints y(1) of each; exits with status 1 unless
// both reached the end with y(1) = exp(-1).
#include <cstdio>

#include "erk8.hpp"
#include "modern_decay.hpp"

namespace {

void decay(const int& N, const double& X, const double* Y, double* F, double* RPAR, int* IPAR) {
  (void)X;
  (void)RPAR;
  (void)IPAR;
  for (int i = 0; i < N; ++i) F[i] = -Y[i];
}

bool classic() {
  int N = 1, ITOL = 0, IOUT = 0, IDID = 0;
  double X = 0.0, XEND = 1.0, Y[1] = {1.0}, RTOL[1] = {1e-10}, ATOL[1] = {1e-10};
  double WORK[31] = {};  // 11*N + 20
  int IWORK[20] = {};
  erk8::ERK8(N, decay, X, Y, XEND, RTOL, ATOL, ITOL, nullptr, IOUT, WORK, 31, IWORK, 20, nullptr,
             nullptr, IDID);
  std::printf("classic: y(1) = %.10f\n", Y[0]);
  return IDID == 1 && near_exp_minus_one(Y[0]);
}

}  // namespace

int main() {
  const bool classic_ok = classic();
  const bool modern_ok = modern_decay("modern");
  return classic_ok && modern_ok ? 0 : 1;
}
