// The C interface gives what the C++ face gives for the same problem and options: the same
// state, counts, grid and dense values bit for bit, the same status and message, and for refused
// input the same list of problems.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <erk8/erk8.hpp>

#include "erk8.h"

namespace {

// y1' = y1 y2, y2' = -sin t, with solution y1 = exp(sin t), y2 = cos t.
int exp_sin_c(double t, const double* y, double* dydt, size_t, void*) {
  dydt[0] = y[0] * y[1];
  dydt[1] = -std::sin(t);
  return 0;
}
void exp_sin(double t, std::span<const double> y, std::span<double> dydt) {
  // Calls the C function, so both faces evaluate the same arithmetic and their results can be
  // compared bit for bit.
  exp_sin_c(t, y.data(), dydt.data(), y.size(), nullptr);
}

// Van der Pol with a large stiffness parameter: the stiffness monitor gives its verdict.
int van_der_pol_c(double, const double* y, double* dydt, size_t, void*) {
  dydt[0] = y[1];
  dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / 1.0e-3;
  return 0;
}
void van_der_pol(double t, std::span<const double> y, std::span<double> dydt) {
  van_der_pol_c(t, y.data(), dydt.data(), y.size(), nullptr);
}

// One setting made on both faces' options; the arrays it points the C options at live here.
struct Case {
  const char* name;
  // The two functions of a case must make the same setting, one on each options type; a difference
  // between them would show up as a difference between the faces.
  std::function<void(erk8_options&)> c;
  std::function<void(erk8::Options&)> cpp;
  // All runs start at 0, so a negative end makes the integration go backwards.
  double t1 = 3.0;
};

// The C options store only pointers to these arrays, so they live at namespace scope and outlast
// every solve that uses them.
const std::vector<double> tolerances{1e-9, 1e-7};
const std::vector<double> grid{0.0, 0.7, 1.4, 2.1};
// Components count from 0, so this selects y2.
const std::vector<std::size_t> second_only{1};

struct Faces {
  // Zeroed at the start, so the destructor has an empty result to free if run_both() returns
  // before solving.
  erk8_result c{};
  erk8::Result cpp;
  // Frees the C result even when an ASSERT leaves the test early. Pass a Faces by reference: a
  // copy would hand the same result to erk8_result_free() twice.
  ~Faces() { erk8_result_free(&c); }
};

// Returns its results through out because ASSERT_EQ needs a function returning void. A failed
// assertion leaves only this function, and the calling test goes on.
void run_both(const Case& k, bool stiff, Faces& out) {
  // (1, 1) is the exact solution of the first problem at t = 0: exp(sin 0) = 1 and cos 0 = 1.
  const std::vector<double> y0 = stiff ? std::vector<double>{2.0, 0.0}
                                       : std::vector<double>{1.0, 1.0};
  erk8_options c;
  ASSERT_EQ(erk8_options_init(&c), ERK8_SUCCESS);
  erk8::Options cpp;
  k.c(c);
  k.cpp(cpp);
  // The returned code is not looked at here; the tests read the outcome from out.c.
  erk8_solve(stiff ? van_der_pol_c : exp_sin_c, nullptr, 0.0, k.t1, y0.data(), 2, &c, &out.c);
  out.cpp = stiff ? erk8::solve(van_der_pol, 0.0, k.t1, y0, cpp)
                  : erk8::solve(exp_sin, 0.0, k.t1, y0, cpp);
}

std::vector<double> as_vector(const double* data, std::size_t size) {
  // A null array becomes an empty vector, so output that was not asked for compares equal to the
  // empty vector of the C++ face.
  return data ? std::vector<double>(data, data + size) : std::vector<double>{};
}

// The C code of a final C++ status, for the cases here.
int code_of_cpp(erk8::Status status) {
  // Every status other than success maps to the step limit, so a test whose run can end in another
  // way must not use this.
  return status == erk8::Status::success ? ERK8_SUCCESS : ERK8_STEP_LIMIT;
}

TEST(CFace, RunsAsTheCppFaceDoes) {
  const std::vector<Case> cases{
      {"defaults", [](erk8_options&) {}, [](erk8::Options&) {}},
      {"tolerances per component, first and largest step",
       [](erk8_options& o) {
         // The C options have separate pointers for tolerances per component, while the C++ option
         // takes a number or a vector. The pointer comes without a length, so the array must have
         // one entry per component.
         o.rtol_values = tolerances.data();
         o.atol_values = tolerances.data();
         o.first_step = 1e-3;
         o.max_step = 0.25;
       },
       [](erk8::Options& o) {
         o.rtol = tolerances;
         o.atol = tolerances;
         o.first_step = 1e-3;
         o.max_step = 0.25;
       }},
      {"controller",
       [](erk8_options& o) {
         o.safety = 0.8;
         o.min_step_ratio = 0.2;
         o.max_step_ratio = 4.0;
         o.beta = 0.04;
         o.uround = 1e-15;
       },
       [](erk8::Options& o) {
         o.safety = 0.8;
         o.min_step_ratio = 0.2;
         o.max_step_ratio = 4.0;
         o.beta = 0.04;
         o.uround = 1e-15;
       }},
      {"grid and dense output of one component",
       [](erk8_options& o) {
         o.t_eval = grid.data();
         // C needs the length next to the pointer; the vector on the C++ side carries both.
         o.n_eval = grid.size();
         o.dense_output = 1;
         o.dense_components = second_only.data();
         o.n_dense_components = 1;
       },
       [](erk8::Options& o) {
         o.t_eval = grid;
         o.dense_output = true;
         o.dense_components = second_only;
       }},
      {"step limit", [](erk8_options& o) { o.max_steps = 4; },
       [](erk8::Options& o) { o.max_steps = 4; }},
      {"guarded error estimate",  // its steps differ from the combined estimate's here
       [](erk8_options& o) {
         o.rtol = o.atol = 1e-8;
         o.guarded_error = 1;
       },
       [](erk8::Options& o) {
         o.rtol = o.atol = 1e-8;
         o.guarded_error = true;
       }},
      {"backwards", [](erk8_options&) {}, [](erk8::Options&) {}, -3.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Made anew for each case, so the C result of one case is freed before the next one runs.
    Faces f;
    run_both(k, false, f);
    EXPECT_EQ(std::string(f.c.message), f.cpp.message);
    // Exact equality is meant, here and below: both faces should run the same computation, so any
    // difference in the last bit is a failure.
    EXPECT_EQ(f.c.t, f.cpp.t);
    EXPECT_EQ(as_vector(f.c.y, f.c.n), f.cpp.y);
    EXPECT_EQ(f.c.counts.nfev, f.cpp.counts.nfev);
    EXPECT_EQ(f.c.counts.nstep, f.cpp.counts.nstep);
    EXPECT_EQ(f.c.counts.naccept, f.cpp.counts.naccept);
    EXPECT_EQ(f.c.counts.nreject, f.cpp.counts.nreject);
    EXPECT_EQ(f.c.next_step_size, f.cpp.next_step_size);
    EXPECT_EQ(as_vector(f.c.t_eval, f.c.n_eval), f.cpp.t_eval);
    // There are n values per grid point: the case with a grid has 4 points and 2 components, so 8
    // values. Without a grid both sides are empty.
    EXPECT_EQ(as_vector(f.c.y_eval, f.c.n_eval * f.c.n), f.cpp.y_eval);
    // Must hold before going on, because the lines below use both solutions after testing only the
    // C one.
    ASSERT_EQ(f.c.solution != nullptr, f.cpp.solution.has_value());
    if (f.c.solution) {
      double value = 0.0;
      EXPECT_EQ(erk8_solution_eval_component(f.c.solution, 1.1, 1, &value), ERK8_SUCCESS);
      EXPECT_EQ(value, (*f.cpp.solution)(1.1, 1));
      // The dense output was limited to component 1, so component 0 exists in the problem but not
      // in the solution and must be refused.
      EXPECT_EQ(erk8_solution_eval_component(f.c.solution, 1.1, 0, &value), ERK8_OUT_OF_RANGE);
    }
  }
}

TEST(CFace, StatusCodesFollowTheCppStatuses) {
  const Case stiff_stop{"stop when stiff",
                        [](erk8_options& o) {
                          o.stiffness_period = 1;
                          o.stop_when_stiff = 1;
                        },
                        [](erk8::Options& o) {
                          o.stiffness_period = 1;
                          o.stop_when_stiff = true;
                        },
                        2.0};
  Faces f;
  run_both(stiff_stop, true, f);
  // Asserted first, because stiff_at.value() below throws if the run did not end as stiff.
  ASSERT_EQ(f.cpp.status, erk8::Status::stiff);
  EXPECT_EQ(f.c.code, ERK8_STIFF);
  EXPECT_TRUE(f.c.stiff);
  EXPECT_EQ(f.c.stiff_at, f.cpp.stiff_at.value());
  EXPECT_EQ(std::string(f.c.message), f.cpp.message);

  Faces limit;
  run_both({"", [](erk8_options& o) { o.max_steps = 4; }, [](erk8::Options& o) { o.max_steps = 4; }},
           false, limit);
  ASSERT_EQ(limit.cpp.status, erk8::Status::step_limit);
  EXPECT_EQ(limit.c.code, ERK8_STEP_LIMIT);
}

// The failures whose messages name their cause: stiffness behind a step limit, and trial steps
// that gave non-finite values until the step size collapsed.
int stiff_decay_c(double t, const double* y, double* dydt, size_t, void*) {
  // Departures from cos t decay at the rate 1e5, a time scale of 1e-5 against an interval of 10.
  // The test expects this to use up the default step limit.
  dydt[0] = -1.0e5 * (y[0] - std::cos(t));
  return 0;
}
int nan_beyond_half_c(double t, const double* y, double* dydt, size_t, void*) {
  // Returns 0 even with a NaN, so the library has to notice the bad value itself; a nonzero code
  // would end the run as ERK8_STOPPED instead.
  dydt[0] = t > 0.5 ? std::nan("") : -y[0];
  return 0;
}

TEST(CFace, FailureMessagesAsTheCppFace) {
  struct Failure {
    erk8_rhs rhs;
    int code;
    erk8::Status status;
    const char* part;
  };
  for (const Failure& k :
       {Failure{stiff_decay_c, ERK8_STEP_LIMIT, erk8::Status::step_limit, "stiff problems"},
        Failure{nan_beyond_half_c, ERK8_NONFINITE, erk8::Status::nonfinite, "non-finite values"}}) {
    SCOPED_TRACE(k.part);
    const double y0[1] = {1.0};
    Faces f;
    // Null options stand for the defaults, matching the C++ call below, which passes no options.
    EXPECT_EQ(erk8_solve(k.rhs, nullptr, 0.0, 10.0, y0, 1, nullptr, &f.c), k.code);
    const auto rhs = [&](double t, std::span<const double> y, std::span<double> dydt) {
      k.rhs(t, y.data(), dydt.data(), y.size(), nullptr);
    };
    f.cpp = erk8::solve(rhs, 0.0, 10.0, std::span<const double>(y0, 1));
    EXPECT_EQ(f.cpp.status, k.status);
    EXPECT_EQ(std::string(f.c.message), f.cpp.message);
    // Equal messages could both lack the cause, so the text is also searched for the words that
    // name it.
    EXPECT_NE(f.cpp.message.find(k.part), std::string::npos) << f.cpp.message;
    EXPECT_EQ(std::string(erk8_last_message()), f.cpp.message);
  }
}

// Events on y1' = y2, y2' = -y1 from (0, 1): the zeros of sin t, a level of cos t whose action
// kicks the state, and a terminal falling zero.
int harmonic_c(double, const double* y, double* dydt, size_t, void*) {
  dydt[0] = y[1];
  dydt[1] = -y[0];
  return 0;
}
double first_c(double, const double* y, size_t, void*) { return y[0]; }
double level_c(double, const double* y, size_t, void*) { return y[1] - 0.5; }
int kick_c(double, double* y, size_t, void* user_data) {
  // Adds the amount with the same expression as the C++ action below, so the kicked states agree
  // to the last bit. Only y1 changes, so the level event's own function keeps its value through
  // the kick.
  y[0] = y[0] + *static_cast<const double*>(user_data);
  return ERK8_PROCEED;
}

TEST(CFace, EventsAndActionsAsTheCppFace) {
  double kick = 0.125;
  // The third event has the same function as the first but counts only falling zeros and ends the
  // run at the third one; its tolerance is 1e-6.
  const std::vector<erk8_event> c_events{
      {first_c, nullptr, nullptr, ERK8_EITHER, 0, 1, 0.0},
      {level_c, kick_c, &kick, ERK8_RISING, 0, 0, 0.0},
      {first_c, nullptr, nullptr, ERK8_FALLING, 3, 0, 1e-6}};
  erk8_options c;
  erk8_options_init(&c);
  c.events = c_events.data();
  c.n_events = c_events.size();
  c.t_eval = grid.data();
  c.n_eval = grid.size();
  c.dense_output = 1;
  // The same events written for the C++ face.
  erk8::Event crossing;
  crossing.g = [](double, std::span<const double> y) { return y[0]; };
  crossing.samples = 1;
  erk8::Event level;
  level.g = [](double, std::span<const double> y) { return y[1] - 0.5; };
  level.direction = erk8::Direction::rising;
  // Captures the same kick variable that the C event reaches through its user data.
  level.action = [&](double, std::span<double> y) {
    y[0] = y[0] + kick;
    return erk8::Action::proceed;
  };
  erk8::Event terminal;
  terminal.g = crossing.g;
  terminal.direction = erk8::Direction::falling;
  terminal.stop_after = 3;
  terminal.tolerance = 1e-6;
  erk8::Options cpp;
  cpp.events = {crossing, level, terminal};
  cpp.t_eval = grid;
  cpp.dense_output = true;
  const std::vector<double> y0{0.0, 1.0};
  Faces f;
  // Without kicks the falling zeros of sin t lie at pi, 3 pi and 5 pi, about 15.7, so the third is
  // expected well before 30 and the run should end with the event.
  EXPECT_EQ(erk8_solve(harmonic_c, nullptr, 0.0, 30.0, y0.data(), 2, &c, &f.c), ERK8_EVENT);
  const auto harmonic = [](double t, std::span<const double> y, std::span<double> dydt) {
    harmonic_c(t, y.data(), dydt.data(), 2, nullptr);
  };
  f.cpp = erk8::solve(harmonic, 0.0, 30.0, y0, cpp);
  ASSERT_EQ(f.cpp.status, erk8::Status::event);
  EXPECT_EQ(std::string(f.c.message), f.cpp.message);
  EXPECT_EQ(f.c.t, f.cpp.t);
  EXPECT_EQ(as_vector(f.c.y, 2), f.cpp.y);
  EXPECT_EQ(f.c.counts.nfev, f.cpp.counts.nfev);
  EXPECT_EQ(f.c.counts.naccept, f.cpp.counts.naccept);
  EXPECT_EQ(as_vector(f.c.y_eval, f.c.n_eval * 2), f.cpp.y_eval);
  // Checked before the loop, which indexes the three entries.
  ASSERT_EQ(f.c.n_events, 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const erk8_event_hits& hits = f.c.events[k];
    EXPECT_EQ(as_vector(hits.t, hits.count), f.cpp.events[k].t);
    // Each hit stores the whole state, so there are two values per hit.
    EXPECT_EQ(as_vector(hits.y, 2 * hits.count), f.cpp.events[k].y);
  }
  EXPECT_GT(f.cpp.events[1].size(), 0u) << "the kicks happened";
  double value = 0.0;
  // Evaluated at the instant of the first kick, where y1 jumps by 0.125: both faces must return
  // the value from the same side of the jump.
  ASSERT_EQ(erk8_solution_eval_component(f.c.solution, f.cpp.events[1].t[0], 0, &value),
            ERK8_SUCCESS);
  EXPECT_EQ(value, (*f.cpp.solution)(f.cpp.events[1].t[0], 0));
}

TEST(CFace, EventProblemsAreRefusedAsByTheCppFace) {
  // The C direction is a plain number and can hold 7, which is none of the named directions. The
  // check therefore looks for its line in the message and does not compare with the C++ face.
  const erk8_event bad{nullptr, nullptr, nullptr, 7, -1, 0, 0.0};
  erk8_options c;
  erk8_options_init(&c);
  c.events = &bad;
  c.n_events = 1;
  const double y0[2] = {0.0, 1.0};
  erk8_result r;
  EXPECT_EQ(erk8_solve(harmonic_c, nullptr, 0.0, 1.0, y0, 2, &c, &r), ERK8_INVALID_INPUT);
  EXPECT_NE(std::string(r.message).find("events[0].direction = 7"), std::string::npos) << r.message;
  erk8_result_free(&r);
  // Only the pointer is cleared; n_events is still 1, and that mismatch is what must be reported.
  c.events = nullptr;
  EXPECT_EQ(erk8_solve(harmonic_c, nullptr, 0.0, 1.0, y0, 2, &c, &r), ERK8_INVALID_INPUT);
  EXPECT_NE(std::string(r.message).find("events is a null pointer with n_events = 1"),
            std::string::npos) << r.message;
  erk8_result_free(&r);
  // Has only problems that both faces can express, a missing function and a negative stop_after,
  // so the two messages can be compared whole.
  const erk8_event no_g{nullptr, nullptr, nullptr, ERK8_EITHER, -1, 0, 0.0};
  c.events = &no_g;
  EXPECT_EQ(erk8_solve(harmonic_c, nullptr, 0.0, 1.0, y0, 2, &c, &r), ERK8_INVALID_INPUT);
  erk8::Event empty;
  empty.stop_after = -1;
  erk8::Options cpp;
  cpp.events = {empty};
  try {
    erk8::solve([](double, std::span<const double>, std::span<double>) {}, 0.0, 1.0,
                std::span<const double>(y0, 2), cpp);
    ADD_FAILURE() << "the C++ face accepted the event";
  } catch (const erk8::invalid_input& e) {
    // The C++ face throws where the C face returns a code; the text must be the same.
    EXPECT_EQ(std::string(r.message), e.what());
  }
  erk8_result_free(&r);
}

// The C stepper beside the C++ one, step by step: the same points, states, step sizes, counts
// and dense output; a restart with a changed state in the middle; the same end and message.
TEST(CFace, StepperAsTheCppStepper) {
  // The large limit leaves room to reach the end, while 12 is meant to stop the run early, so both
  // kinds of ending are compared.
  for (const std::int64_t max_steps : {std::int64_t{100000}, std::int64_t{12}}) {
    SCOPED_TRACE(max_steps);
    erk8_options c;
    erk8_options_init(&c);
    c.max_steps = max_steps;
    erk8::Options cpp;
    cpp.max_steps = max_steps;
    const std::vector<double> y0{1.0, 1.0};
    erk8_stepper* stepper = nullptr;
    ASSERT_EQ(erk8_stepper_new(exp_sin_c, nullptr, 0.0, 3.0, y0.data(), 2, &c, &stepper),
              ERK8_SUCCESS);
    erk8::Stepper reference(exp_sin, 0.0, 3.0, y0, cpp);
    EXPECT_EQ(erk8_stepper_status(stepper), ERK8_RUNNING);
    // Has no condition of its own: the loop ends at the first status other than running, or when
    // an assertion leaves the test.
    for (int k = 0;; ++k) {
      const int code = erk8_stepper_step(stepper);
      const erk8::Status status = reference.step();
      // Both steppers have moved once by now. If only one advanced, the comparisons after this
      // would set different steps side by side, so the test stops here.
      ASSERT_EQ(erk8_stepper_advanced(stepper) != 0, reference.advanced());
      EXPECT_EQ(erk8_stepper_t(stepper), reference.t());
      EXPECT_EQ(as_vector(erk8_stepper_y(stepper), 2), as_vector(reference.y().data(), 2));
      EXPECT_EQ(erk8_stepper_t_previous(stepper), reference.t_previous());
      EXPECT_EQ(erk8_stepper_step_size(stepper), reference.step_size());
      EXPECT_EQ(erk8_stepper_next_step_size(stepper), reference.next_step_size());
      EXPECT_EQ(erk8_stepper_counts(stepper).nfev, reference.counts().nfev);
      EXPECT_EQ(erk8_stepper_counts(stepper).nreject, reference.counts().nreject);
      if (status != erk8::Status::running) {
        // Only shows that the C stepper has ended too; the exact code is checked after the loop.
        EXPECT_NE(code, ERK8_RUNNING);
        EXPECT_EQ(std::string(erk8_stepper_message(stepper)), reference.message());
        break;
      }
      ASSERT_EQ(code, ERK8_RUNNING);
      // The midpoint lies inside the step just taken, the range the dense output covers.
      const double middle = 0.5 * (reference.t_previous() + reference.t());
      double dense[2] = {0.0, 0.0};
      ASSERT_EQ(erk8_stepper_dense(stepper, middle, dense, 2), ERK8_SUCCESS);
      EXPECT_EQ(as_vector(dense, 2), reference.dense()(middle));
      // k starts at 0, so the restart follows the sixth step. It goes back to the middle of that
      // step with 0.5 added to y1, and the loop then compares both steppers from there.
      if (k == 5) {
        const double kicked[2] = {dense[0] + 0.5, dense[1]};
        EXPECT_EQ(erk8_stepper_restart(stepper, middle, kicked, 2), ERK8_RUNNING);
        reference.restart(middle, std::span<const double>(kicked, 2));
        // After a restart no step has been taken from the new state, so there is nothing to
        // interpolate until the next one.
        EXPECT_EQ(erk8_stepper_dense(stepper, middle, dense, 2), ERK8_INVALID_INPUT);
      }
    }
    EXPECT_EQ(erk8_stepper_status(stepper), code_of_cpp(reference.status()));
    erk8_stepper_free(stepper);
  }
}

TEST(CFace, RefusesInputWithTheCppFacesMessage) {
  // The interval is 0 to 3, so 0.5 is allowed and only 9.0 is wrong.
  const std::vector<double> outside{0.5, 9.0};
  // With two components the valid numbers are 0 and 1.
  const std::vector<std::size_t> no_such_component{2};
  const std::vector<Case> cases{
      {"tolerance and beta",
       [](erk8_options& o) {
         // Two wrong options at once, so the comparison also covers the order and the count of the
         // problems listed.
         o.rtol = -1.0;
         o.beta = 0.5;
       },
       [](erk8::Options& o) {
         o.rtol = -1.0;
         o.beta = 0.5;
       }},
      {"first step against the direction", [](erk8_options& o) { o.first_step = -0.1; },
       [](erk8::Options& o) { o.first_step = -0.1; }},
      {"grid outside the interval",
       [&](erk8_options& o) {
         o.t_eval = outside.data();
         o.n_eval = outside.size();
       },
       [&](erk8::Options& o) { o.t_eval = outside; }},
      {"dense output of a component that does not exist",
       [&](erk8_options& o) {
         o.dense_components = no_such_component.data();
         o.n_dense_components = 1;
       },
       [&](erk8::Options& o) { o.dense_components = no_such_component; }},
      {"stiffness period and step limit",
       [](erk8_options& o) {
         o.stiffness_period = -1;
         o.max_steps = -5;
       },
       [](erk8::Options& o) {
         o.stiffness_period = -1;
         o.max_steps = -5;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    erk8_options c;
    erk8_options_init(&c);
    k.c(c);
    erk8::Options cpp;
    k.cpp(cpp);
    const double y0[2] = {1.0, 1.0};
    erk8_result r;
    EXPECT_EQ(erk8_solve(exp_sin_c, nullptr, 0.0, 3.0, y0, 2, &c, &r), ERK8_INVALID_INPUT);
    try {
      erk8::solve(exp_sin, 0.0, 3.0, std::span<const double>(y0, 2), cpp);
      // Reached only if the C++ face does not throw. Without it, input that was wrongly accepted
      // would skip the comparison unnoticed.
      ADD_FAILURE() << "the C++ face accepted the input";
    } catch (const erk8::invalid_input& e) {
      EXPECT_EQ(std::string(r.message), e.what());
    }
    // Comes after the comparison because the message belongs to the result and goes with it.
    erk8_result_free(&r);
  }
}

}  // namespace
