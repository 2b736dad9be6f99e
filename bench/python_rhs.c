/* Right-hand sides of bench/python_compiled.py compiled by the C compiler with the project's
 * flags, loaded through ctypes: the C signature of the C face's right-hand side (erk8.h). */
#include <stddef.h>

#include "erk8.h"

static void oscillator_derivative(const double* y, double* dydt) {
  dydt[0] = y[1];
  dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / 1.0e-3;
}

int oscillator(double t, const double* y, double* dydt, size_t n, void* user_data) {
  (void)t, (void)n, (void)user_data;
  oscillator_derivative(y, dydt);
  return 0;
}

/* The oscillator called as a Numba cfunc's C entry point calls the cfunc's body: the result
 * through a pointer, and 0 (no exception) returned. bench/python_entry.S has copies of that entry
 * point around it. */
int oscillator_body(int* result, void** exception, double t, const double* y, double* dydt,
                    size_t n, void* user_data) {
  (void)exception, (void)t, (void)n, (void)user_data;
  oscillator_derivative(y, dydt);
  *result = 0;
  return 0;
}

static double spring(double r) { return r + 0.25 * r * r + 1.0 * r * r * r; }

/* The spring chain of bench/problems.hpp: n / 2 particles, the state (q, p). */
int chain(double t, const double* y, double* dydt, size_t n, void* user_data) {
  (void)t, (void)user_data;
  const size_t particles = n / 2;
  for (size_t j = 0; j < particles; ++j) dydt[j] = y[particles + j];
  double left = spring(y[0]);
  for (size_t j = 0; j < particles; ++j) {
    const double right = spring((j + 1 < particles ? y[j + 1] : 0.0) - y[j]);
    dydt[particles + j] = right - left;
    left = right;
  }
  return 0;
}

_Static_assert(_Generic(&oscillator, erk8_rhs: 1, default: 0), "oscillator is an erk8_rhs");
_Static_assert(_Generic(&chain, erk8_rhs: 1, default: 0), "chain is an erk8_rhs");
