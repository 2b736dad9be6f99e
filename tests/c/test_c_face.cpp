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
  std::function<void(erk8_options&)> c;
  std::function<void(erk8::Options&)> cpp;
  double t1 = 3.0;
};

const std::vector<double> tolerances{1e-9, 1e-7};
const std::vector<double> grid{0.0, 0.7, 1.4, 2.1};
const std::vector<std::size_t> second_only{1};

struct Faces {
  erk8_result c{};
  erk8::Result cpp;
  ~Faces() { erk8_result_free(&c); }
};

void run_both(const Case& k, bool stiff, Faces& out) {
  const std::vector<double> y0 = stiff ? std::vector<double>{2.0, 0.0}
                                       : std::vector<double>{1.0, 1.0};
  erk8_options c;
  ASSERT_EQ(erk8_options_init(&c), ERK8_SUCCESS);
  erk8::Options cpp;
  k.c(c);
  k.cpp(cpp);
  erk8_solve(stiff ? van_der_pol_c : exp_sin_c, nullptr, 0.0, k.t1, y0.data(), 2, &c, &out.c);
  out.cpp = stiff ? erk8::solve(van_der_pol, 0.0, k.t1, y0, cpp)
                  : erk8::solve(exp_sin, 0.0, k.t1, y0, cpp);
}

std::vector<double> as_vector(const double* data, std::size_t size) {
  return data ? std::vector<double>(data, data + size) : std::vector<double>{};
}

TEST(CFace, RunsAsTheCppFaceDoes) {
  const std::vector<Case> cases{
      {"defaults", [](erk8_options&) {}, [](erk8::Options&) {}},
      {"tolerances per component, first and largest step",
       [](erk8_options& o) {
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
      {"backwards", [](erk8_options&) {}, [](erk8::Options&) {}, -3.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Faces f;
    run_both(k, false, f);
    EXPECT_EQ(std::string(f.c.message), f.cpp.message);
    EXPECT_EQ(f.c.t, f.cpp.t);
    EXPECT_EQ(as_vector(f.c.y, f.c.n), f.cpp.y);
    EXPECT_EQ(f.c.nfev, f.cpp.nfev);
    EXPECT_EQ(f.c.nstep, f.cpp.nstep);
    EXPECT_EQ(f.c.naccept, f.cpp.naccept);
    EXPECT_EQ(f.c.nreject, f.cpp.nreject);
    EXPECT_EQ(f.c.h, f.cpp.h);
    EXPECT_EQ(as_vector(f.c.t_eval, f.c.n_eval), f.cpp.t_eval);
    EXPECT_EQ(as_vector(f.c.y_eval, f.c.n_eval * f.c.n), f.cpp.y_eval);
    ASSERT_EQ(f.c.solution != nullptr, f.cpp.solution.has_value());
    if (f.c.solution) {
      double value = 0.0;
      EXPECT_EQ(erk8_solution_eval_component(f.c.solution, 1.1, 1, &value), ERK8_SUCCESS);
      EXPECT_EQ(value, (*f.cpp.solution)(1.1, 1));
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
  dydt[0] = -1.0e5 * (y[0] - std::cos(t));
  return 0;
}
int nan_beyond_half_c(double t, const double* y, double* dydt, size_t, void*) {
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
    EXPECT_EQ(erk8_solve(k.rhs, nullptr, 0.0, 10.0, y0, 1, nullptr, &f.c), k.code);
    const auto rhs = [&](double t, std::span<const double> y, std::span<double> dydt) {
      k.rhs(t, y.data(), dydt.data(), y.size(), nullptr);
    };
    f.cpp = erk8::solve(rhs, 0.0, 10.0, std::span<const double>(y0, 1));
    EXPECT_EQ(f.cpp.status, k.status);
    EXPECT_EQ(std::string(f.c.message), f.cpp.message);
    EXPECT_NE(f.cpp.message.find(k.part), std::string::npos) << f.cpp.message;
    EXPECT_EQ(std::string(erk8_last_message()), f.cpp.message);
  }
}

TEST(CFace, RefusesInputWithTheCppFacesMessage) {
  const std::vector<double> outside{0.5, 9.0};
  const std::vector<std::size_t> no_such_component{2};
  const std::vector<Case> cases{
      {"tolerance and beta",
       [](erk8_options& o) {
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
      ADD_FAILURE() << "the C++ face accepted the input";
    } catch (const erk8::invalid_input& e) {
      EXPECT_EQ(std::string(r.message), e.what());
    }
    erk8_result_free(&r);
  }
}

}  // namespace
