// Events in solve(): detection at step ends and interior samples, the direction filters,
// terminal events and counts, crossings at step ends and at the start, backward runs, the order
// of several events in one step, the accuracy of location, its cost and the refusal of bad
// events.
#include <gtest/gtest.h>

#include <erk8/erk8.hpp>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "modern_problems.hpp"

namespace erk8::tests {
namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();
constexpr double PI = std::numbers::pi;

// y' = 1 from y(0) = 0: y = t, integrated from 0 to 1 in a single step, whose dense output is
// exact up to a few ulps.
struct Ramp {
  void operator()(double, std::span<const double>, std::span<double> f) const { f[0] = 1.0; }
};

// y1' = y2, y2' = -y1 from (0, 1): y = (sin t, cos t).
struct Harmonic {
  void operator()(double, std::span<const double> y, std::span<double> f) const {
    f[0] = y[1];
    f[1] = -y[0];
  }
};

Event on_first(double (*g)(double), Direction direction = Direction::either, int samples = 0) {
  Event e;
  e.g = [g](double, std::span<const double> y) { return g(y[0]); };
  e.direction = direction;
  e.samples = samples;
  return e;
}

Result ramp(std::vector<Event> events) {
  Options o;
  o.first_step = 1.0;
  o.events = std::move(events);
  const std::vector<double> y0{0.0};
  Result r = solve(Ramp{}, 0.0, 1.0, y0, o);
  EXPECT_EQ(r.counts.naccept, 1) << "the cases need a single step";
  return r;
}

Result harmonic(double t1, std::vector<Event> events, Options o = {}) {
  o.events = std::move(events);
  const std::vector<double> y0{0.0, 1.0};
  return solve(Harmonic{}, 0.0, t1, y0, o);
}

void expect_hits(const EventHits& hits, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(hits.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(hits.t[i], expected[i], tolerance) << "hit " << i;
  }
}

// One event on the single step of the ramp, where the state is t: each case's crossings in
// closed form, to a few ulps.
struct RampCase {
  const char* name;
  double (*g)(double);
  Direction direction;
  int samples;
  std::vector<double> expected;
};

double linear(double y) { return y - 0.3; }
double quadratic_one(double y) { return y * y - 0.25; }
double quadratic_two(double y) { return (y - 0.3) * (y - 0.6); }  // falls at 0.3, rises at 0.6
double cubic(double y) { return (y - 0.3) * (y - 0.3) * (y - 0.3); }  // flat at its root
double jump(double y) { return y < 0.3 ? -1.0 : 1.0; }
double lopsided_jump(double y) { return y < 0.3 ? -1.0 : 1e10; }  // regula falsi crawls

TEST(Events, CrossingsInsideOneStepAgainstTheClosedForm) {
  const std::vector<RampCase> cases = {
      {"linear", linear, Direction::either, 0, {0.3}},
      {"linear, wrong direction", linear, Direction::falling, 0, {}},
      {"quadratic, one crossing", quadratic_one, Direction::rising, 0, {0.5}},
      {"two crossings, ends only: same sign", quadratic_two, Direction::either, 0, {}},
      {"two crossings, one sample", quadratic_two, Direction::either, 1, {0.3, 0.6}},
      {"two crossings, three samples", quadratic_two, Direction::either, 3, {0.3, 0.6}},
      {"two crossings, falling", quadratic_two, Direction::falling, 3, {0.3}},
      {"two crossings, rising", quadratic_two, Direction::rising, 3, {0.6}},
      {"flat at the root", cubic, Direction::either, 0, {0.3}},
      {"a jump", jump, Direction::either, 0, {0.3}},
      {"a lopsided jump", lopsided_jump, Direction::either, 0, {0.3}},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = ramp({on_first(c.g, c.direction, c.samples)});
    EXPECT_EQ(r.status, Status::success);
    // The dense output of y = t is exact up to rounding: t to its reach, g there to ulps.
    expect_hits(r.events[0], c.expected, 1e-14);
    for (std::size_t i = 0; i < r.events[0].size(); ++i) {
      EXPECT_NEAR(r.events[0].y_at(i)[0], c.expected[i], 4 * EPS) << "the state at the event";
    }
  }
}

TEST(Events, SeveralEventsInOneStepComeOutInOrderAndATerminalOneCutsTheStep) {
  auto at = [](double c, int stop_after = 0) {
    Event e;
    e.g = [c](double t, std::span<const double>) { return t - c; };
    e.stop_after = stop_after;
    return e;
  };
  const Result r = ramp({at(0.9), at(0.7, 1), at(0.2), at(0.5, 1), at(0.5)});
  EXPECT_EQ(r.status, Status::event);
  EXPECT_TRUE(r.success());
  ASSERT_EQ(r.events[3].size(), 1u);
  EXPECT_EQ(r.t, r.events[3].t[0]);
  EXPECT_NEAR(r.t, 0.5, 4 * EPS);
  EXPECT_NEAR(r.y[0], 0.5, 1e-14);
  EXPECT_NE(r.message.find("terminal event"), std::string::npos) << r.message;
  expect_hits(r.events[0], {}, 0.0);     // after the cut
  expect_hits(r.events[1], {}, 0.0);     // a later terminal event
  expect_hits(r.events[2], {0.2}, 1e-14);
  expect_hits(r.events[4], {0.5}, 1e-14);  // at the same point as the cut
}

TEST(Events, CountEndsTheRunAndZeroAtTheStartIsNoEvent) {
  Event sine = on_first([](double y) { return y; });  // sin t: zero at t0 = 0
  sine.stop_after = 3;
  Options o;
  o.t_eval = {1.0, 5.0, 9.0, 10.0, 15.0};
  o.dense_output = true;
  const Result r = harmonic(20.0, {sine}, o);
  EXPECT_EQ(r.status, Status::event);
  expect_hits(r.events[0], {PI, 2 * PI, 3 * PI}, 1e-5);
  EXPECT_EQ(r.t, r.events[0].t[2]);
  EXPECT_NEAR(r.y[0], 0.0, 1e-5);
  EXPECT_NEAR(r.y[1], -1.0, 1e-5);
  EXPECT_EQ(r.t_eval, (std::vector<double>{1.0, 5.0, 9.0}));  // none beyond the event
  ASSERT_TRUE(r.solution);
  EXPECT_EQ(r.solution->t_last(), r.t);  // the dense solution ends at the event
  EXPECT_EQ((*r.solution)(r.t), r.y);
  EXPECT_THROW((*r.solution)(r.t + 1e-9), std::out_of_range);

  Event at_start;
  at_start.g = [](double t, std::span<const double>) { return t; };
  at_start.stop_after = 1;
  const Result none = harmonic(1.0, {at_start});
  EXPECT_EQ(none.status, Status::success);
  EXPECT_EQ(none.events[0].size(), 0u);
}

TEST(Events, CrossingExactlyAtAStepEndIsReportedOnce) {
  std::vector<double> ends;
  Options o;
  o.observer = [&](const StepView& step) {
    ends.push_back(step.t_end());
    return Observe::proceed;
  };
  const Result plain = harmonic(10.0, {}, o);
  ASSERT_GT(ends.size(), 4u);
  for (double end : {ends[2], ends.back()}) {
    SCOPED_TRACE(end);
    Event at_end;
    at_end.g = [end](double t, std::span<const double>) { return t - end; };
    at_end.samples = 2;
    const Result r = harmonic(10.0, {at_end});
    ASSERT_EQ(r.events[0].size(), 1u);
    EXPECT_EQ(r.events[0].t[0], end);
    EXPECT_EQ(r.counts.nfev, plain.counts.nfev + 3 * r.counts.naccept)
        << "the samples need every dense output";
  }
}

TEST(Events, BackwardIntegrationFiltersByTheDirectionOfIntegration) {
  // Going back from 0, sin t rises through zero at -pi and -3pi and falls at -2pi.
  const std::vector<double> y0{0.0, 1.0};
  Options o;
  o.rtol = 1e-10;
  o.atol = 1e-10;
  o.events = {on_first([](double y) { return y; }, Direction::rising),
              on_first([](double y) { return y; }, Direction::falling)};
  const Result r = solve(Harmonic{}, 0.0, -10.0, y0, o);
  EXPECT_EQ(r.status, Status::success);
  expect_hits(r.events[0], {-PI, -3 * PI}, 1e-8);
  expect_hits(r.events[1], {-2 * PI}, 1e-8);
}

// At tol 1e-12 the zeros of sin t and the levels cos t = 0.5 come within 1e-12 relative of the
// exact crossings, and the states there within the solver's global error of the exact ones.
TEST(Events, LocatedWithinATolerancesReachOfTheExactCrossing) {
  Options o;
  o.rtol = 1e-12;
  o.atol = 1e-12;
  Event level;
  level.g = [](double, std::span<const double> y) { return y[1] - 0.5; };
  const Result r = harmonic(30.0, {on_first([](double y) { return y; }), level}, o);
  std::vector<std::vector<double>> exact(2);
  for (int k = 1; k * PI < 30.0; ++k) exact[0].push_back(k * PI);
  for (double t = PI / 3; t < 30.0; t = t + 2 * PI) {
    exact[1].push_back(t);
    if (t + 4 * PI / 3 < 30.0) exact[1].push_back(t + 4 * PI / 3);
  }
  for (std::size_t e = 0; e < 2; ++e) {
    ASSERT_EQ(r.events[e].size(), exact[e].size());
    for (std::size_t i = 0; i < exact[e].size(); ++i) {
      const double t = exact[e][i];
      EXPECT_LE(std::fabs(r.events[e].t[i] - t), 1e-12 * t) << "event " << e << ", crossing " << i;
      EXPECT_NEAR(r.events[e].y_at(i)[0], std::sin(t), 1e-11);
      EXPECT_NEAR(r.events[e].y_at(i)[1], std::cos(t), 1e-11);
    }
  }
}

TEST(Events, CallersToleranceEndsTheSearchEarlier) {
  int calls = 0;
  auto counted = [&calls](std::optional<double> tolerance) {
    Event e;
    e.g = [&calls](double t, std::span<const double>) {
      calls = calls + 1;
      return std::exp(t) - 2.0;
    };
    e.tolerance = tolerance;
    return e;
  };
  const Result fine = ramp({counted(std::nullopt)});
  const int fine_calls = calls;
  calls = 0;
  const Result coarse = ramp({counted(0.1)});
  EXPECT_NEAR(fine.events[0].t[0], std::log(2.0), 1e-14);
  EXPECT_NEAR(coarse.events[0].t[0], std::log(2.0), 0.1);
  EXPECT_LT(calls, fine_calls);
}

// The reported t is the end of the final bracket past the crossing, in the direction of
// integration: with a wide tolerance it lies up to that width beyond the exact crossing, never
// before it. On the ramp y = t, forward and backward, for rising and falling crossings.
TEST(Events, ReportedTimeIsTheBracketsEndPastTheCrossing) {
  struct Case {
    const char* name;
    double t0, t1;
    double (*g)(double y);
    double crossing;
  };
  const Case cases[] = {
      {"forward, rising", 0.0, 1.0, [](double y) { return std::exp(y) - 2.0; }, std::log(2.0)},
      {"forward, falling", 0.0, 1.0, [](double y) { return 2.0 - std::exp(y); }, std::log(2.0)},
      {"backward, falling", 1.0, 0.0, [](double y) { return std::exp(y) - 2.0; }, std::log(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.first_step = c.t1 - c.t0;
    Event e = on_first(c.g);
    e.tolerance = 0.1;
    o.events = {e};
    const Result r = solve(Ramp{}, c.t0, c.t1, std::vector<double>{c.t0}, o);
    ASSERT_EQ(r.events[0].size(), 1u);
    const double beyond = (r.events[0].t[0] - c.crossing) * (c.t1 - c.t0);
    EXPECT_GE(beyond, 0.0);
    EXPECT_LE(beyond, 0.1);
  }
}

// Events that never trigger cost one evaluation of g per step and none of the right-hand side;
// a triggered one costs the dense output of its step.
TEST(Events, UntriggeredEventsCostNoRightHandSideEvaluations) {
  const std::vector<double> y0{2.0, 0.0};
  Options o;
  o.rtol = 1e-9;
  o.atol = 1e-9;
  const Result plain = solve(Oscillator{}, 0.0, 2.0, y0, o);
  int calls = 0;
  Event never;
  never.g = [&calls](double, std::span<const double> y) {
    calls = calls + 1;
    return y[0] + 10.0;
  };
  o.events = {never, never};
  const Result quiet = solve(Oscillator{}, 0.0, 2.0, y0, o);
  EXPECT_EQ(quiet.counts.nfev, plain.counts.nfev);
  EXPECT_EQ(quiet.counts.naccept, plain.counts.naccept);
  EXPECT_EQ(quiet.y, plain.y);
  EXPECT_EQ(calls, 2 * (1 + plain.counts.naccept));

  const Result crossings = harmonic(10.0, {on_first([](double y) { return y; })});
  const Result reference = harmonic(10.0, {});
  ASSERT_EQ(crossings.events[0].size(), 3u);  // pi, 2 pi, 3 pi, in three steps
  EXPECT_EQ(crossings.counts.nfev, reference.counts.nfev + 3 * 3);
}

TEST(Events, BadEventsAreInvalidInputAndNanIsAnError) {
  Event empty;
  Event negative = on_first([](double y) { return y; });
  negative.stop_after = -1;
  negative.samples = -2;
  negative.tolerance = 0.0;
  Event many = on_first([](double y) { return y; });
  many.samples = 1001;
  try {
    harmonic(1.0, {empty, negative, many});
    FAIL() << "no invalid_input";
  } catch (const invalid_input& e) {
    const std::vector<std::string> expected = {
        "events[0].g is empty", "events[1].stop_after = -1", "events[1].samples = -2",
        "events[1].tolerance = 0", "events[2].samples = 1001"};
    ASSERT_EQ(e.problems().size(), expected.size()) << e.what();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(e.problems()[i].rfind(expected[i], 0), 0u) << e.problems()[i];
    }
  }
  Event nan;
  nan.g = [](double t, std::span<const double>) {
    return t > 0.5 ? std::numeric_limits<double>::quiet_NaN() : 1.0;
  };
  EXPECT_THROW(harmonic(1.0, {nan}), std::domain_error);
}

}  // namespace
}  // namespace erk8::tests
