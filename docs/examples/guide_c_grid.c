/* The guide's C example: a solution on a grid and a dense solution kept by the caller. */
#include <math.h>
#include <stdio.h>

#include "erk8.h"

/* [rhs] */
/* y = (position, velocity) of an oscillator; user_data holds its angular frequency. */
static int oscillator(double t, const double* y, double* dydt, size_t n, void* user_data) {
  const double omega = *(const double*)user_data;
  (void)t;
  (void)n;
  dydt[0] = y[1];
  dydt[1] = -omega * omega * y[0];
  return 0;
}
/* [rhs] */

int main(void) {
  /* [grid] */
  double omega = 2.0;
  const double y0[2] = {1.0, 0.0};
  const double grid[3] = {1.0, 2.0, 3.0};
  erk8_options options;
  erk8_options_init(&options);
  options.rtol = options.atol = 1e-10;
  options.t_eval = grid;
  options.n_eval = 3;
  options.dense_output = 1;
  erk8_result r;
  if (erk8_solve(oscillator, &omega, 0.0, 3.0, y0, 2, &options, &r) != ERK8_SUCCESS) {
    fprintf(stderr, "FAILED: %s\n", r.message);
    erk8_result_free(&r);
    return 1;
  }
  for (size_t k = 0; k < r.n_eval; ++k) {
    printf("t = %.1f  y = %13.10f  cos(2t) = %13.10f\n", r.t_eval[k], r.y_eval[k * r.n],
           cos(omega * r.t_eval[k]));
  }
  erk8_solution* solution = r.solution; /* taken: the result no longer frees it */
  r.solution = NULL;
  erk8_result_free(&r);
  double y[2];
  erk8_solution_eval(solution, 1.5, y, 2);
  printf("dense at t = 1.5: %.10f %.10f\n", y[0], y[1]);
  erk8_solution_free(solution);
  /* [grid] */
  return 0;
}
