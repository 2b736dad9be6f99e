/* The C interface used from C: an integration with an output grid and a dense solution, refused
 * input, a right-hand side that ends the run, a failing run, who owns what, the mistakes with
 * results' memory that the library absorbs, events whose action doses the state against the
 * piecewise closed form, and the stepper. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "erk8.h"

/* Shared by all tests: a failed check adds one and the test carries on, so one run can report
   several failures. main() turns the total into the exit status. */
static int failures = 0;

/* A macro, so that the text of the condition and the line of the call reach the report; the
   condition itself is evaluated once. */
#define CHECK(condition) check((condition), #condition, __LINE__)
static void check(int holds, const char* what, int line) {
  if (!holds) {
    ++failures;
    fprintf(stderr, "test_c_api.c:%d: failed: %s\n", line, what);
  }
}

static int contains(const char* text, const char* part) {
  /* A null text counts as not containing the part, so a missing message fails its check instead of
     crashing strstr. */
  return text != NULL && strstr(text, part) != NULL;
}

/* y' = -y for every component; the user data counts the calls, and a call at a t beyond
 * stop_after returns stop_code. */
struct decay_data {
  long calls;
  double stop_after;
  int stop_code;
};

static int decay(double t, const double* y, double* dydt, size_t n, void* user_data) {
  struct decay_data* data = user_data;
  /* Counted before the stop test, so the call that ends a run is included; the tests compare this
     number with the library's nfev. */
  ++data->calls;
  /* With stop_after = INFINITY this is never true. When it is, dydt stays unwritten and the caller
     must go by the returned code. */
  if (t > data->stop_after) return data->stop_code;
  for (size_t i = 0; i < n; ++i) dydt[i] = -y[i];
  return 0;
}

static void solves_with_grid_and_dense_output(void) {
  struct decay_data data = {0, INFINITY, 0};
  const double y0[2] = {1.0, 2.0};
  const double grid[3] = {0.0, 0.5, 1.0};
  erk8_options options;
  CHECK(erk8_options_init(&options) == ERK8_SUCCESS);
  /* The checks below allow 1e-9, ten times the tolerance, because the errors of single steps add
     up over the run. */
  options.rtol = options.atol = 1e-10;
  options.t_eval = grid;
  options.n_eval = 3;
  options.dense_output = 1;
  erk8_result r;
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 2, &options, &r) == ERK8_SUCCESS);
  CHECK(r.code == ERK8_SUCCESS);
  CHECK(strcmp(r.message, "The end of the interval was reached.") == 0);
  CHECK(r.t == 1.0 && r.n == 2);
  CHECK(fabs(r.y[0] - exp(-1.0)) < 1e-9 && fabs(r.y[1] - 2.0 * exp(-1.0)) < 1e-9);
  CHECK(r.counts.nfev == data.calls && r.counts.naccept > 0 &&
        r.counts.nstep >= r.counts.naccept + r.counts.nreject);
  /* y_eval holds one row of n values per grid point. With n = 2, index 3 is point 1, component 1,
     which is 2 e^-0.5, about 1.213. */
  CHECK(r.n_eval == 3 && r.t_eval[1] == 0.5 && r.y_eval[0] == 1.0);
  CHECK(fabs(r.y_eval[3] - 2.0 * exp(-0.5)) < 1e-9);

  double at[2] = {0.0, 0.0};
  CHECK(erk8_solution_eval(r.solution, 0.25, at, 2) == ERK8_SUCCESS);
  CHECK(fabs(at[0] - exp(-0.25)) < 1e-9 && fabs(at[1] - 2.0 * exp(-0.25)) < 1e-9);
  CHECK(erk8_solution_t_first(r.solution) == 0.0 && erk8_solution_t_last(r.solution) == 1.0);
  CHECK(erk8_solution_eval(r.solution, 1.5, at, 2) == ERK8_OUT_OF_RANGE);
  CHECK(contains(erk8_last_message(), "t = 1.5 lies outside the solution from 0 to 1"));
  /* The last argument is the room in the output array; 1 is refused because this solution has two
     components. */
  CHECK(erk8_solution_eval(r.solution, 0.5, at, 1) == ERK8_INVALID_INPUT);
  CHECK(erk8_solution_eval(NULL, 0.5, at, 2) == ERK8_INVALID_INPUT);
  CHECK(contains(erk8_last_message(), "solution is a null pointer"));

  /* The caller may keep the solution beyond the result. */
  erk8_solution* kept = r.solution;
  /* Clearing the pointer takes the solution out of the result, so erk8_result_free() leaves it
     alone and the caller must free it. */
  r.solution = NULL;
  erk8_result_free(&r);
  CHECK(r.storage == NULL && r.y == NULL && r.message == NULL);
  /* The first call left the pointers null, so freeing the same result again must do nothing. */
  erk8_result_free(&r);
  double value = 0.0;
  CHECK(erk8_solution_eval_component(kept, 0.75, 1, &value) == ERK8_SUCCESS);
  CHECK(fabs(value - 2.0 * exp(-0.75)) < 1e-9);
  erk8_solution_free(kept);
}

static void refuses_invalid_input(void) {
  struct decay_data data = {0, INFINITY, 0};
  const double y0[1] = {1.0};
  erk8_options options;
  erk8_options_init(&options);
  options.rtol = -1.0;
  options.max_steps = 0;
  erk8_result r;
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 1, &options, &r) == ERK8_INVALID_INPUT);
  /* No call of the right-hand side shows that the options are checked before any integration work. */
  CHECK(r.code == ERK8_INVALID_INPUT && r.y == NULL && r.solution == NULL && data.calls == 0);
  /* Both wrong options must appear in one message: the checking does not stop at the first
     problem. */
  CHECK(contains(r.message, "erk8: invalid input (2 problems):"));
  CHECK(contains(r.message, "\n  rtol = -1: must be finite and >= 0"));
  CHECK(contains(r.message, "\n  max_steps = 0: must be > 0"));
  CHECK(strcmp(r.message, erk8_last_message()) == 0);
  erk8_result_free(&r);

  CHECK(erk8_solve(NULL, NULL, 0.0, 1.0, NULL, 2, NULL, &r) == ERK8_INVALID_INPUT);
  CHECK(contains(r.message, "rhs is a null pointer"));
  CHECK(contains(r.message, "y0 is a null pointer with n = 2"));
  erk8_result_free(&r);

  /* Without a result there is nowhere to put the message, so it can be read only through
     erk8_last_message(). */
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 1, NULL, NULL) == ERK8_INVALID_INPUT);
  CHECK(contains(erk8_last_message(), "result is a null pointer"));
  CHECK(erk8_options_init(NULL) == ERK8_INVALID_INPUT);
}

static void right_hand_side_ends_the_run(void) {
  /* The first call at a t beyond 0.5 returns 7, and that number must come back in the message. */
  struct decay_data data = {0, 0.5, 7};
  const double y0[1] = {1.0};
  erk8_result r;
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 1, NULL, &r) == ERK8_STOPPED);
  /* Here t is expected beyond 0.5, where the refusing call was made, and no state is returned with
     it. The stepper behaves differently: its t stays at or before 0.5. */
  CHECK(r.t > 0.5 && r.t <= 1.0);
  CHECK(r.counts.nfev == data.calls);
  CHECK(contains(r.message, "The right-hand side returned 7 at t = "));
  CHECK(r.y == NULL && r.solution == NULL);
  CHECK(strcmp(r.message, erk8_last_message()) == 0);
  erk8_result_free(&r);
}

static void reports_a_failed_run(void) {
  struct decay_data data = {0, INFINITY, 0};
  const double y0[1] = {1.0};
  erk8_options options;
  erk8_options_init(&options);
  options.max_steps = 3;
  erk8_result r;
  CHECK(erk8_solve(decay, &data, 0.0, 100.0, y0, 1, &options, &r) == ERK8_STEP_LIMIT);
  CHECK(contains(r.message, "More than max_steps = 3 steps are needed"));
  /* A run that hits the step limit still returns the state it reached, so y is compared with e^-t
     at the returned t and not at 100. */
  CHECK(r.t > 0.0 && r.t < 100.0 && r.y != NULL && fabs(r.y[0] - exp(-r.t)) < 1e-5);
  erk8_result_free(&r);
}

/* y' = -y from y(0) = 1 with a dose of 1 at t = 1 and 2: y = e^-t (1 + the sum of e^k over the
 * doses k <= t), right-continuous at the doses. */
static double dosed(double t) {
  double sum = 1.0;
  /* The test k <= t includes a dose at its own instant. For t = 1.5 only k = 1 counts: e^-1.5 (1 +
     e), about 0.830. */
  for (int k = 1; k <= 2 && k <= t; ++k) sum += exp((double)k);
  return exp(-t) * sum;
}

static double next_dose(double t, const double* y, size_t n, void* user_data) {
  (void)y;
  (void)n;
  /* The event fires where this is zero, at the time the user data holds. dose() shares that
     variable and moves it on. */
  return t - *(const double*)user_data;
}

static int dose(double t, double* y, size_t n, void* user_data) {
  (void)t;
  (void)n;
  /* After the dose the shared time grows by 1, so the event function drops from 0 to -1 and
     reaches zero again one unit later. */
  y[0] += 1.0;
  *(double*)user_data += 1.0;
  return ERK8_PROCEED;
}

static void actions_dose_the_state(void) {
  struct decay_data data = {0, INFINITY, 0};
  double next = 1.0;
  /* The values after the user data are the direction, stop_after, samples and tolerance. With
     stop_after 0 the event does not end the run by itself. */
  erk8_event event = {next_dose, dose, &next, ERK8_EITHER, 0, 0, 0.0};
  const double y0[1] = {1.0};
  const double grid[3] = {0.5, 1.5, 2.25};
  erk8_options options;
  erk8_options_init(&options);
  options.rtol = options.atol = 1e-11;
  options.events = &event;
  options.n_events = 1;
  options.t_eval = grid;
  options.n_eval = 3;
  options.dense_output = 1;
  erk8_result r;
  CHECK(erk8_solve(decay, &data, 0.0, 2.5, y0, 1, &options, &r) == ERK8_SUCCESS);
  /* The doses fall at 1 and 2; the action then sets the next one to 3, past the end at 2.5, so
     there are two hits. */
  CHECK(r.n_events == 1 && r.events[0].count == 2);
  CHECK(fabs(r.events[0].t[0] - 1.0) < 1e-14 && fabs(r.events[0].t[1] - 2.0) < 1e-14);
  /* An event's recorded state is the one its action received: e^-2 (1 + e), about 0.503. dosed()
     includes the dose at t = 2 itself, hence the time just before it. */
  CHECK(fabs(r.events[0].y[1] - dosed(2.0 - 1e-9)) < 1e-9); /* before the second dose */
  for (size_t i = 0; i < 3; ++i) CHECK(fabs(r.y_eval[i] - dosed(grid[i])) < 1e-10);
  CHECK(fabs(r.y[0] - dosed(2.5)) < 1e-10 && r.counts.nfev == data.calls);
  double at = 0.0;
  /* At the same instant the dense solution must give the state after the dose, about 1.503, one
     more than the recorded state. */
  CHECK(erk8_solution_eval(r.solution, r.events[0].t[1], &at, 1) == ERK8_SUCCESS);
  CHECK(fabs(at - dosed(2.0)) < 1e-10); /* right-continuous: after the dose */
  erk8_result_free(&r);
}

static int stop_at_first(double t, double* y, size_t n, void* user_data) {
  (void)t;
  (void)y;
  (void)n;
  (void)user_data;
  /* This return value alone ends the run: stop_after is 0 in the event that uses it, and the solve
     still reports ERK8_EVENT. */
  return ERK8_STOP;
}

static void action_stops_the_run(void) {
  struct decay_data data = {0, INFINITY, 0};
  double at = 0.5;
  erk8_event event = {next_dose, stop_at_first, &at, ERK8_EITHER, 0, 0, 0.0};
  erk8_options options;
  erk8_options_init(&options);
  options.events = &event;
  options.n_events = 1;
  const double y0[1] = {1.0};
  erk8_result r;
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 1, &options, &r) == ERK8_EVENT);
  CHECK(r.t == 0.5 && contains(r.message, "A terminal event ended the integration at t = 0.5"));
  erk8_result_free(&r);
}

static void steps_one_at_a_time(void) {
  struct decay_data data = {0, INFINITY, 0};
  const double y0[1] = {1.0};
  erk8_stepper* stepper = NULL;
  CHECK(erk8_stepper_new(decay, &data, 0.0, 1.0, y0, 1, NULL, &stepper) == ERK8_SUCCESS);
  double out = 0.0;
  CHECK(erk8_stepper_dense(stepper, 0.0, &out, 1) == ERK8_INVALID_INPUT); /* no step yet */
  int code = ERK8_RUNNING;
  while ((code = erk8_stepper_step(stepper)) == ERK8_RUNNING) {
    /* The dense output covers the latest step, so it is sampled halfway between that step's two
       ends. The call that reports the end of the run leaves the loop and is not sampled. */
    const double middle = 0.5 * (erk8_stepper_t_previous(stepper) + erk8_stepper_t(stepper));
    CHECK(erk8_stepper_dense(stepper, middle, &out, 1) == ERK8_SUCCESS);
    CHECK(fabs(out - exp(-middle)) < 1e-6);
  }
  CHECK(code == ERK8_SUCCESS && erk8_stepper_status(stepper) == ERK8_SUCCESS);
  CHECK(erk8_stepper_t(stepper) == 1.0 && fabs(erk8_stepper_y(stepper)[0] - exp(-1.0)) < 1e-6);
  CHECK(strcmp(erk8_stepper_message(stepper), "The end of the interval was reached.") == 0);
  CHECK(erk8_stepper_counts(stepper).nfev == data.calls);
  /* Stepping a finished stepper repeats its final code and does not advance. */
  CHECK(erk8_stepper_step(stepper) == ERK8_SUCCESS && !erk8_stepper_advanced(stepper));
  erk8_stepper_free(stepper);

  /* The right-hand side ends the run inside a step: the stepper keeps only its accessors. */
  struct decay_data stopping = {0, 0.5, 3};
  CHECK(erk8_stepper_new(decay, &stopping, 0.0, 1.0, y0, 1, NULL, &stepper) == ERK8_SUCCESS);
  while ((code = erk8_stepper_step(stepper)) == ERK8_RUNNING) {}
  CHECK(code == ERK8_STOPPED && erk8_stepper_step(stepper) == ERK8_STOPPED);
  CHECK(contains(erk8_stepper_message(stepper), "The right-hand side returned 3 at t = "));
  CHECK(erk8_stepper_dense(stepper, erk8_stepper_t(stepper), &out, 1) == ERK8_INVALID_INPUT);
  /* The step that failed is not taken, so t stays where the right-hand side still accepted calls. */
  CHECK(erk8_stepper_t(stepper) <= 0.5 + 1e-12);
  erk8_stepper_free(stepper);

  CHECK(erk8_stepper_new(decay, &data, 0.0, 1.0, NULL, 1, NULL, &stepper) == ERK8_INVALID_INPUT);
  /* The variable still held the address of the freed stepper, so a null here shows that a failed
     erk8_stepper_new() writes it. */
  CHECK(stepper == NULL && contains(erk8_last_message(), "y0 is a null pointer with n = 1"));
  CHECK(erk8_stepper_step(NULL) == ERK8_INVALID_INPUT);
}

/* Mistakes with the results' memory that the library absorbs; the sanitizer build would report
 * a double free, a leak or a wild free. */
static void absorbs_mistakes_with_results(void) {
  struct decay_data data = {0, INFINITY, 0};
  const double y0[1] = {1.0};
  erk8_options options;
  erk8_options_init(&options);
  options.dense_output = 1;
  erk8_result r;
  /* The solution freed by hand while the result still points to it. */
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 1, &options, &r) == ERK8_SUCCESS);
  erk8_solution_free(r.solution);
  /* r.solution still holds the old address here, and this call must not free it a second time. */
  erk8_result_free(&r);
  /* A second solve into a result that was not freed. */
  CHECK(erk8_solve(decay, &data, 0.0, 1.0, y0, 1, &options, &r) == ERK8_SUCCESS);
  CHECK(erk8_solve(decay, &data, 0.0, 2.0, y0, 1, &options, &r) == ERK8_SUCCESS);
  /* The values must be those of the second run; the memory of the first has to be released by the
     second solve, since nothing points to it any more. */
  CHECK(r.t == 2.0 && erk8_solution_t_last(r.solution) == 2.0);
  /* The solution taken, then the result freed twice. */
  erk8_solution* kept = r.solution;
  r.solution = NULL;
  erk8_result_free(&r);
  erk8_result_free(&r);
  /* The solution must stay usable after both calls, because it was taken out of the result before
     the first. */
  CHECK(erk8_solution_t_last(kept) == 2.0);
  erk8_solution_free(kept);
  /* A result that no solve filled. */
  memset(&r, 0xA5, sizeof r);
  /* Every pointer in r is now a non-null value that no solve stored. The call must not follow
     them, and must leave the result empty. */
  erk8_result_free(&r);
  CHECK(r.storage == NULL);
}

int main(void) {
  solves_with_grid_and_dense_output();
  refuses_invalid_input();
  right_hand_side_ends_the_run();
  reports_a_failed_run();
  absorbs_mistakes_with_results();
  actions_dose_the_state();
  action_stops_the_run();
  steps_one_at_a_time();
  if (failures > 0) fprintf(stderr, "test_c_api: %d checks failed\n", failures);
  /* Returns 0 or 1 and not the count, because a system that keeps only eight bits of the exit
     status would show 256 failures as success. */
  return failures > 0;
}
