/* C interface of the erk8 solver: one call integrates y' = f(t, y) from t0 to t1 with the
 * explicit Runge-Kutta 8(5,3) pair, with an output grid, a dense solution and the counts of work.
 * Usable from C11 and from any language with a C foreign-function interface. No function lets an
 * exception or a failure pass: each reports a return code of enum erk8_code, and the message of
 * the last failing call on the thread is erk8_last_message(). */
#ifndef ERK8_H
#define ERK8_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
/* The libraries are built with hidden visibility; what is declared here is their interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* How a call ended. The first six are the ends of an integration. */
enum erk8_code {
  ERK8_SUCCESS = 0,          /* the end of the interval was reached; any other call succeeded */
  ERK8_STOPPED = 1,          /* the right-hand side returned nonzero and so ended the run */
  ERK8_INVALID_INPUT = -1,   /* the input was refused; nothing was integrated */
  ERK8_STEP_LIMIT = -2,      /* more than max_steps steps were needed */
  ERK8_STEP_TOO_SMALL = -3,  /* the step size fell below what the rounding unit resolves */
  ERK8_STIFF = -4,           /* the stiffness monitor's verdict ended the run (stop_when_stiff) */
  ERK8_NONFINITE = -5,       /* the right-hand side gave a non-finite derivative at a solution */
  ERK8_OUT_OF_RANGE = -6,    /* a dense solution was asked for a point or component it lacks */
  ERK8_OUT_OF_MEMORY = -7,   /* storage could not be had */
  ERK8_INTERNAL_ERROR = -8   /* the library failed in a way none of the above describes */
};

/* The right-hand side: writes f(t, y) into dydt[0 .. n-1] and returns 0 to go on; any other
 * value ends the integration with ERK8_STOPPED. */
typedef int (*erk8_rhs)(double t, const double* y, double* dydt, size_t n, void* user_data);

/* The settings of an integration; erk8_options_init gives the defaults. */
typedef struct erk8_options {
  double rtol;                /* relative tolerance of every component, unless rtol_values */
  double atol;                /* absolute tolerance of every component, unless atol_values */
  const double* rtol_values;  /* NULL, or one relative tolerance per component */
  const double* atol_values;  /* NULL, or one absolute tolerance per component */
  int64_t max_steps;          /* trial steps beyond which the run ends */
  double first_step;          /* 0: chosen from f at t0; otherwise signed as t1 - t0 */
  double max_step;            /* 0: |t1 - t0| */
  double safety;              /* safety factor of the step-size controller */
  double min_step_ratio;      /* smallest ratio of new to old step size */
  double max_step_ratio;      /* largest ratio of new to old step size */
  double beta;                /* stabilisation of the controller, 0 ... 0.2 */
  double uround;              /* rounding unit */
  int64_t stiffness_period;   /* accepted steps between stiffness tests; 0: none */
  int stop_when_stiff;        /* nonzero: a stiff verdict ends the run with ERK8_STIFF */
  int dense_output;           /* nonzero: the result holds the dense solution */
  const size_t* dense_components; /* the components it keeps (0-based); NULL: all */
  size_t n_dense_components;
  const double* t_eval;       /* the points at which the result holds the solution */
  size_t n_eval;
  int guarded_error;          /* nonzero: the guarded error estimate (0: the combined one) */
} erk8_options;

/* The dense solution of a whole integration (opaque). */
typedef struct erk8_solution erk8_solution;

/* What an integration gives back; erk8_result_free releases what it holds. */
typedef struct erk8_result {
  int code;             /* an enum erk8_code */
  const char* message;  /* how the run ended, or every problem of refused input, one a line */
  double t;             /* where the run ended; with ERK8_STOPPED the t the right-hand side got */
  size_t n;             /* components of y */
  const double* y;      /* the state at t; NULL with ERK8_STOPPED and ERK8_INVALID_INPUT */
  int64_t nfev, nstep, naccept, nreject; /* with ERK8_STOPPED only nfev is counted */
  double h;             /* the step size proposed for a next step */
  int stiff;            /* nonzero when the stiffness monitor gave its verdict ... */
  double stiff_at;      /* ... first at this t */
  size_t n_eval;        /* the points of the output grid reached */
  const double* t_eval;
  const double* y_eval; /* the states there: n_eval rows of n */
  erk8_solution* solution; /* with dense_output: freed with the result unless set to NULL */
  struct erk8_result_storage* storage; /* owned by the library */
  uintptr_t check;      /* owned by the library: marks a result that holds storage */
} erk8_result;

/* Fills options with the defaults: no arrays, the C++ face's defaults for the rest. */
int erk8_options_init(erk8_options* options);

/* Integrates y' = rhs(t, y) from (t0, y0[0 .. n-1]) to t1; options may be NULL for the defaults.
 * Returns result->code, and fills result even for refused input; release it with
 * erk8_result_free. Refused input gives the same message as the C++ face's erk8::invalid_input.
 * result may be uninitialised; one that still holds an earlier result is freed first. */
int erk8_solve(erk8_rhs rhs, void* user_data, double t0, double t1, const double* y0, size_t n,
               const erk8_options* options, erk8_result* result);

/* Releases what result holds and clears it, so freeing it again does nothing. Its solution goes
 * too, unless the caller took it (set result->solution to NULL or to another value) or freed it
 * already with erk8_solution_free. A result that erk8_solve never filled is left alone.
 * A copy of an erk8_result shares its storage: free only one of them. A result and its solution
 * are not to be freed from two threads at once. */
void erk8_result_free(erk8_result* result);

/* The dense solution's components at t, n_out of them (every dense component, in order). */
int erk8_solution_eval(const erk8_solution* solution, double t, double* out, size_t n_out);
/* Component i (0-based) at t. */
int erk8_solution_eval_component(const erk8_solution* solution, double t, size_t i,
                                 double* value);
/* The interval the solution covers: t0 and the end of the last step. */
double erk8_solution_t_first(const erk8_solution* solution);
double erk8_solution_t_last(const erk8_solution* solution);
/* Releases a solution; NULL does nothing. Freeing it before its result is freed is safe (the
 * result then leaves it alone). After it, the pointer is invalid: freeing or evaluating it again
 * is undefined. */
void erk8_solution_free(erk8_solution* solution);

/* The message of the last call on this thread that did not return ERK8_SUCCESS; "" before. */
const char* erk8_last_message(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* ERK8_H */
