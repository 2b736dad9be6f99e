/* A C program outside this tree using the installed C interface: integrates y' = -y from 0 to 1
 * and prints y(1); exits with status 1 unless the solver reached the end with y(1) = exp(-1). */
#include <math.h>
#include <stdio.h>

#include "erk8.h"

static int decay(double t, const double* y, double* dydt, size_t n, void* user_data) {
  (void)t;
  (void)user_data;
  for (size_t i = 0; i < n; ++i) dydt[i] = -y[i];
  return 0;
}

int main(void) {
  const double y0[1] = {1.0};
  erk8_options options;
  erk8_options_init(&options);
  options.rtol = options.atol = 1e-10;
  erk8_result r;
  if (erk8_solve(decay, NULL, 0.0, 1.0, y0, 1, &options, &r) != ERK8_SUCCESS) {
    fprintf(stderr, "%s\n", r.message);
    erk8_result_free(&r);
    return 1;
  }
  printf("c: y(1) = %.10f\n", r.y[0]);
  const int ok = fabs(r.y[0] - exp(-1.0)) < 1e-9;
  erk8_result_free(&r);
  return ok ? 0 : 1;
}
