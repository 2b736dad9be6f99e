/* C interface of the erk8 solver: one call integrates y' = f(t, y) from t0 to t1 with the
 * explicit Runge-Kutta 8(5,3) pair, with an output grid, a dense solution, events and the counts
 * of work; a stepper takes one step at a time. Usable from C11 and from any language with a C
 * foreign-function interface. No function lets an exception or a failure pass: each reports a
 * return code of enum erk8_code, and the message of the last failing call on the thread is
 * erk8_last_message(). Everything maps one to one to the C++ face (erk8/erk8.hpp). */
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

/* How a call ended. The first eight are the ends of an integration or of a step. */
enum erk8_code {
  ERK8_SUCCESS = 0,          /* the end of the interval was reached; any other call succeeded */
  ERK8_STOPPED = 1,          /* the right-hand side returned nonzero and so ended the run */
  ERK8_EVENT = 2,            /* a terminal event or an event's action ended the run */
  ERK8_RUNNING = 3,          /* erk8_stepper_step: the stepper has more steps to take */
  ERK8_INVALID_INPUT = -1,   /* the input was refused; nothing was integrated */
  ERK8_STEP_LIMIT = -2,      /* more than max_steps steps were needed */
  ERK8_STEP_TOO_SMALL = -3,  /* the step size fell below what the rounding unit resolves */
  ERK8_STIFF = -4,           /* the stiffness monitor's verdict ended the run (stop_when_stiff) */
  ERK8_NONFINITE = -5,       /* a non-finite derivative at a solution, trial steps that gave
                                non-finite values until the step was too small, or an event
                                function that returned NaN */
  ERK8_OUT_OF_RANGE = -6,    /* a dense solution was asked for a point or component it lacks */
  ERK8_OUT_OF_MEMORY = -7,   /* storage could not be had */
  ERK8_INTERNAL_ERROR = -8   /* the library failed in a way none of the above describes */
};

/* The right-hand side: writes f(t, y) into dydt[0 .. n-1] and returns 0 to go on; any other
 * value ends the integration with ERK8_STOPPED. */
typedef int (*erk8_rhs)(double t, const double* y, double* dydt, size_t n, void* user_data);

/* An event function: g(t, y[0 .. n-1]), whose zeros erk8_solve locates on the dense output. It
 * must not return NaN. */
typedef double (*erk8_event_function)(double t, const double* y, size_t n, void* user_data);

/* What an event's action returns: go on, or end the run at the event. */
enum erk8_action { ERK8_PROCEED = 0, ERK8_STOP = 1 };

/* An event's action, called at each occurrence with the located state, which it may change: the
 * run then goes on from the event with the changed state (its counts, step size and stiffness
 * monitor kept). Returns ERK8_PROCEED, or ERK8_STOP (any nonzero value) to end the run there. */
typedef int (*erk8_event_action)(double t, double* y, size_t n, void* user_data);

/* Which sign changes of g count, in the direction of integration. */
enum erk8_direction { ERK8_EITHER = 0, ERK8_RISING = 1, ERK8_FALLING = -1 };

/* An event, as the C++ face's erk8::Event; zero-filled it has no function. */
typedef struct erk8_event {
  erk8_event_function g;
  erk8_event_action action; /* NULL: none */
  void* user_data;          /* passed to g and action */
  int direction;            /* an enum erk8_direction */
  int stop_after;           /* the run ends at this occurrence (1: terminal); 0: never */
  int samples;              /* interior samples of g per step (0 ... 1000) */
  double tolerance;         /* the width in t to which a crossing is located; 0: a few ulps */
} erk8_event;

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
  const erk8_event* events;   /* located during erk8_solve (a stepper ignores them) */
  size_t n_events;
} erk8_options;

/* The occurrences of one event, in the order of integration. */
typedef struct erk8_event_hits {
  size_t count;
  const double* t; /* where it occurred */
  const double* y; /* the states there (before the event's action): count rows of n */
} erk8_event_hits;

/* The dense solution of a whole integration (opaque). */
typedef struct erk8_solution erk8_solution;

/* The counts of work. */
typedef struct erk8_counts {
  int64_t nfev, nstep, naccept, nreject;
} erk8_counts;

/* What an integration gives back; erk8_result_free releases what it holds. */
typedef struct erk8_result {
  int code;             /* an enum erk8_code */
  const char* message;  /* how the run ended, or every problem of refused input, one a line */
  double t;             /* where the run ended; with ERK8_STOPPED the t the right-hand side got */
  size_t n;             /* components of y */
  const double* y;      /* the state at t; NULL with ERK8_STOPPED and ERK8_INVALID_INPUT */
  erk8_counts counts;   /* with ERK8_STOPPED only counts.nfev is counted */
  double next_step_size; /* the step size proposed for a next step */
  int stiff;            /* nonzero when the stiffness monitor gave its verdict ... */
  double stiff_at;      /* ... first at this t */
  size_t n_eval;        /* the points of the output grid reached */
  const double* t_eval;
  const double* y_eval; /* the states there: n_eval rows of n */
  erk8_solution* solution; /* with dense_output: freed with the result unless set to NULL */
  size_t n_events;      /* the events of the options ... */
  const erk8_event_hits* events; /* ... and the occurrences of each */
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

/* One step at a time, as the C++ face's erk8::Stepper: from (t0, y0[0 .. n-1]) to t1 with the
 * options' settings (its output fields t_eval, dense_output and events are not used). */
typedef struct erk8_stepper erk8_stepper;

/* Makes a stepper into *stepper (NULL unless the call succeeds); refused input gives the C++
 * face's message. Release it with erk8_stepper_free. */
int erk8_stepper_new(erk8_rhs rhs, void* user_data, double t0, double t1, const double* y0,
                     size_t n, const erk8_options* options, erk8_stepper** stepper);
void erk8_stepper_free(erk8_stepper* stepper);
/* Takes one accepted step: ERK8_RUNNING while the end is not reached, then the final code, again
 * at every further call. When the right-hand side returns nonzero the step is left half-done:
 * ERK8_STOPPED, and the stepper has no dense output and no restart any more. */
int erk8_stepper_step(erk8_stepper* stepper);
/* The last code of erk8_stepper_step (ERK8_RUNNING before the first) and its message ("" while
 * running). */
int erk8_stepper_status(const erk8_stepper* stepper);
const char* erk8_stepper_message(const erk8_stepper* stepper);
/* The current point and state (n values), the last step's start and size, the proposed next
 * step size; NaN or NULL for a null stepper. */
double erk8_stepper_t(const erk8_stepper* stepper);
const double* erk8_stepper_y(const erk8_stepper* stepper);
double erk8_stepper_t_previous(const erk8_stepper* stepper);
double erk8_stepper_step_size(const erk8_stepper* stepper);
double erk8_stepper_next_step_size(const erk8_stepper* stepper);
/* Nonzero when the stiffness monitor gave its verdict, first at *t (when t is not NULL). */
int erk8_stepper_stiff_at(const erk8_stepper* stepper, double* t);
/* Nonzero when the last erk8_stepper_step moved t. */
int erk8_stepper_advanced(const erk8_stepper* stepper);
erk8_counts erk8_stepper_counts(const erk8_stepper* stepper);
/* The last step's dense output at t, every component into out[0 .. n_out-1]; prepared at the
 * first call after the step (three evaluations of the right-hand side). */
int erk8_stepper_dense(erk8_stepper* stepper, double t, double* out, size_t n_out);
/* Goes on from (t, y[0 .. n-1]), t within the last step, for a state that jumps: the derivative
 * there is evaluated and counted. Returns ERK8_RUNNING, or ERK8_SUCCESS at t1, or the code of a
 * failure. */
int erk8_stepper_restart(erk8_stepper* stepper, double t, const double* y, size_t n);

/* The message of the last call on this thread that did not return ERK8_SUCCESS; "" before. */
const char* erk8_last_message(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* ERK8_H */
