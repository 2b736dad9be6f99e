// Event actions: a jump of the state at an event, after which the run goes on from there, against
// the piecewise closed form; the grid and the dense solution on both sides of a jump; an action
// that changes nothing leaves the run bit for bit as it was; an action's stop; the stepper's
// restart and what it refuses.
#include <gtest/gtest.h>

#include <erk8/erk8.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "modern_problems.hpp"

namespace erk8::tests {
namespace {

// y' = -y from y(0) = 1 with a dose of 1 at t = 1, 2, 3: y = e^-t (1 + sum of e^k over the doses
// k <= t), right-continuous at the doses.
double dosed(double t) {
  double sum = 1.0;
  for (int k = 1; k <= 3 && k <= t; ++k) sum = sum + std::exp(static_cast<double>(k));
  return std::exp(-t) * sum;
}

struct Dosing {
  Options options;
  int calls = 0;      // of the right-hand side
  double next = 1.0;  // the time of the next dose
  std::vector<double> step_ends;
  std::vector<double> states;  // at the step ends, as the observer saw them

  Dosing() {
    options.rtol = 1e-11;
    options.atol = 1e-11;
    options.dense_output = true;
    options.t_eval = {0.5, 1.0, 1.5, 2.0, 2.5, 3.5};
    Event dose;
    dose.g = [this](double t, std::span<const double>) { return t - next; };
    dose.action = [this](double, std::span<double> y) {
      y[0] = y[0] + 1.0;
      next = next + 1.0;
      return Action::proceed;
    };
    options.events = {dose};
    options.observer = [this](const StepView& step) {
      step_ends.push_back(step.t_end());
      states.push_back(step.y()[0]);
      return Observe::proceed;
    };
  }
  Result run() {
    const auto decay = [this](double, std::span<const double> y, std::span<double> f) {
      ++calls;
      f[0] = -y[0];
    };
    return solve(decay, 0.0, 3.5, {1.0}, options);
  }
};

TEST(Actions, DosesAtKnownTimesMeetThePiecewiseClosedForm) {
  Dosing dosing;
  const Result r = dosing.run();
  ASSERT_EQ(r.status, Status::success) << r.message;
  ASSERT_EQ(r.events[0].size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const double t = r.events[0].t[k];
    SCOPED_TRACE(t);
    EXPECT_NEAR(t, k + 1.0, 1e-14);
    EXPECT_NEAR(r.events[0].y_at(k)[0], dosed(t - 1e-9), 1e-9) << "the state before the dose";
    // The dense solution is right-continuous: at the dose it has the state after it.
    EXPECT_NEAR((*r.solution)(t, 0), dosed(t), 1e-10);
    EXPECT_NEAR((*r.solution)(t - 1e-6, 0), dosed(t - 1e-6), 1e-10);
    EXPECT_NEAR((*r.solution)(t + 1e-6, 0), dosed(t + 1e-6), 1e-10);
    // The observer saw the step end at the dose, with the state after it.
    const auto end = std::find(dosing.step_ends.begin(), dosing.step_ends.end(), t);
    ASSERT_NE(end, dosing.step_ends.end());
    EXPECT_NEAR(dosing.states[end - dosing.step_ends.begin()], dosed(t), 1e-10);
  }
  ASSERT_EQ(r.t_eval, dosing.options.t_eval);
  for (std::size_t i = 0; i < r.t_eval.size(); ++i) {
    EXPECT_NEAR(r.y_at(i)[0], dosed(r.t_eval[i]), 1e-10) << "t = " << r.t_eval[i];
  }
  EXPECT_EQ(r.t, 3.5);
  EXPECT_NEAR(r.y[0], dosed(3.5), 1e-10);
  EXPECT_EQ(r.counts.nfev, dosing.calls) << "the evaluation after each jump is counted";
}

// Every event of the sine: the action returns proceed and leaves the state, or changes nothing
// but a copy; the run is the one without actions, bit for bit.
TEST(Actions, AnActionThatChangesNothingLeavesTheRunAsItWas) {
  const auto run = [](bool with_action) {
    Options o;
    o.t_eval = {1.0, 3.5, 7.0};
    o.dense_output = true;
    Event crossing;
    crossing.g = [](double, std::span<const double> y) { return y[0]; };
    Event level;
    level.g = [](double, std::span<const double> y) { return y[1] - 0.5; };
    if (with_action) {
      crossing.action = [](double, std::span<double>) { return Action::proceed; };
      level.action = [](double, std::span<double> y) {
        const double same = y[1];
        y[1] = same;
        return Action::proceed;
      };
    }
    o.events = {crossing, level};
    const auto harmonic = [](double, std::span<const double> y, std::span<double> f) {
      f[0] = y[1];
      f[1] = -y[0];
    };
    return solve(harmonic, 0.0, 10.0, {0.0, 1.0}, o);
  };
  const Result plain = run(false);
  const Result acted = run(true);
  EXPECT_EQ(acted.y, plain.y);
  EXPECT_EQ(acted.counts.nfev, plain.counts.nfev);
  EXPECT_EQ(acted.counts.nstep, plain.counts.nstep);
  EXPECT_EQ(acted.counts.naccept, plain.counts.naccept);
  EXPECT_EQ(acted.counts.nreject, plain.counts.nreject);
  EXPECT_EQ(acted.next_step_size, plain.next_step_size);
  EXPECT_EQ(acted.y_eval, plain.y_eval);
  for (std::size_t e = 0; e < 2; ++e) {
    EXPECT_EQ(acted.events[e].t, plain.events[e].t);
    EXPECT_EQ(acted.events[e].y, plain.events[e].y);
  }
  EXPECT_EQ(acted.solution->steps(), plain.solution->steps());
  EXPECT_EQ((*acted.solution)(4.321), (*plain.solution)(4.321));
}

// An action's stop ends the run at its event with the state it left; the grid and the dense
// solution end there with that state.
TEST(Actions, StopEndsTheRunWithTheChangedState) {
  Options o;
  o.dense_output = true;
  o.t_eval = {0.25, 0.5, 0.75};
  Event half;
  half.g = [](double t, std::span<const double>) { return t - 0.5; };
  half.action = [](double, std::span<double> y) {
    y[0] = -7.0;
    return Action::stop;
  };
  o.events = {half};
  const auto decay = [](double, std::span<const double> y, std::span<double> f) { f[0] = -y[0]; };
  const Result r = solve(decay, 0.0, 1.0, {1.0}, o);
  EXPECT_EQ(r.status, Status::event);
  ASSERT_EQ(r.t, 0.5);  // the root of a linear g is found exactly
  EXPECT_EQ(r.y, std::vector<double>{-7.0});
  ASSERT_EQ(r.t_eval.size(), 2u);
  EXPECT_NEAR(r.y_at(0)[0], std::exp(-0.25), 1e-6);
  EXPECT_EQ(r.y_at(1)[0], -7.0) << "the grid point at the event: the state after the action";
  EXPECT_EQ(r.solution->t_last(), r.t);
  EXPECT_EQ((*r.solution)(r.t, 0), -7.0);
  EXPECT_NEAR(r.events[0].y_at(0)[0], std::exp(-0.5), 1e-6) << "the state located, before";
}

// The stepper goes on from a point of its last step with a changed state; it refuses a point
// outside that step, a state of another size and a run that failed, and has no dense output
// until the next step.
TEST(Actions, StepperRestartsWithinItsLastStep) {
  const auto decay = [](double, std::span<const double> y, std::span<double> f) { f[0] = -y[0]; };
  Stepper stepper(decay, 0.0, 2.0, {1.0});
  ASSERT_EQ(stepper.step(), Status::running);
  const double middle = 0.5 * (stepper.t_previous() + stepper.t());
  const std::int64_t evaluations = stepper.counts().nfev;
  EXPECT_THROW(stepper.restart(stepper.t() * 1.5, std::vector<double>{1.0}),
               std::invalid_argument);
  EXPECT_THROW(stepper.restart(middle, std::vector<double>{1.0, 2.0}), std::invalid_argument);
  EXPECT_EQ(stepper.restart(middle, std::vector<double>{2.0}), Status::running);
  EXPECT_EQ(stepper.t(), middle);
  EXPECT_EQ(stepper.y()[0], 2.0);
  EXPECT_EQ(stepper.counts().nfev, evaluations + 1);
  EXPECT_THROW(stepper.dense(), std::logic_error);
  while (stepper.step() == Status::running) {}
  EXPECT_EQ(stepper.status(), Status::success);
  EXPECT_NEAR(stepper.y()[0], 2.0 * std::exp(middle - 2.0), 1e-6);
  EXPECT_NEAR(stepper.dense()(2.0, 0), stepper.y()[0], 1e-12);
  EXPECT_EQ(stepper.restart(2.0, std::vector<double>{3.0}), Status::success);

  Options few;
  few.max_steps = 1;
  Stepper limited(decay, 0.0, 2.0, {1.0}, few);
  while (limited.step() == Status::running) {}
  ASSERT_EQ(limited.status(), Status::step_limit);
  EXPECT_THROW(limited.restart(limited.t(), std::vector<double>{1.0}), std::logic_error);
}

// A jump inside a step whose end has a non-finite derivative (the run would end there with
// nonfinite) restarts from the jump, where everything is finite, and the run goes on.
TEST(Actions, AJumpBeforeANonFiniteStepEndGoesOn) {
  int calls = 0;
  // The 13th call is the derivative at the end of the first step (1 at t0, 11 stages, then it).
  const auto ramp = [&calls](double, std::span<const double>, std::span<double> f) {
    f[0] = ++calls == 13 ? std::nan("") : 1.0;
  };
  Options options;
  options.first_step = 0.5;
  Event jump;
  jump.g = [](double t, std::span<const double>) { return t - 0.25; };
  jump.action = [](double, std::span<double> y) {
    y[0] = 2.0;
    return Action::proceed;
  };
  options.events = {jump};
  const Result r = solve(ramp, 0.0, 1.0, {0.0}, options);
  EXPECT_EQ(r.status, Status::success) << r.message;
  EXPECT_EQ(r.t, 1.0);
  EXPECT_NEAR(r.y[0], 2.75, 1e-12);
}

}  // namespace
}  // namespace erk8::tests
