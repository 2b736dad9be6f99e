// The modern face: the same trajectory as the classic face, the dense solution, the output grid,
// the observer, the stepper, statuses for failures and the refusal of invalid input.
#include <gtest/gtest.h>

#include <erk8/erk8.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "erk8.hpp"
#include "modern_problems.hpp"
#include "relax.hpp"

namespace erk8::tests {
namespace {

// Serves two roles: derivative values in the right-hand sides and spoiled inputs. A check written
// as x <= 0 is false for NaN, so the invalid-input table needs its own NaN cases beside the
// negative and zero ones.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Also works as a grid point beyond reach: no finite X satisfies X >= INF, which is how
// grid_callback stops asking for output.
constexpr double INF = std::numeric_limits<double>::infinity();

// The program's options on the modern face.
Options program_options() {
  // These values must stay equal to TOL and IWORK[3] in run_classic. The comparisons with the
  // classic face are exact, so a change on one side alone breaks them.
  Options o;
  o.rtol = 1.0e-9;
  o.atol = 1.0e-9;
  o.stiffness_period = 1;
  return o;
}

// The program's grid 0.1, 0.2, ... by repeated addition, while it stays within [0, 2].
std::vector<double> program_grid() {
  std::vector<double> grid;
  // The sums carry accumulated rounding, so whether a point close to 2.0 is included depends on
  // that rounding. Both faces take their grid from this function and therefore work on identical
  // doubles; computing k * 0.1 on one side would not match.
  for (double x = 0.1; x <= 2.0; x = x + 0.1) grid.push_back(x);
  return grid;
}

// What a classic run saw: the callback's points and states, the counts and the final step size.
struct ClassicRun {
  // X holds one entry per recorded point and Y two, stored point after point: Y[2 * i] and Y[2 * i
  // + 1] belong to X[i]. This is the layout of Result::y_eval, so the vectors can be compared
  // directly.
  std::vector<double> X;
  std::vector<double> Y;
  int IDID = 0;
  int NFCN = 0, NSTEP = 0, NACCPT = 0, NREJCT = 0;
  double H = 0.0;
};
// The callbacks are plain functions without captures, so they reach the current recording through
// these two globals. run_classic must set both before it calls ERK8, and two classic runs cannot
// overlap.
ClassicRun* classic_run = nullptr;
std::vector<double> classic_grid;

// IOUT = 3: the grid's values from DENS8, as the program's callback forms them.
void grid_callback(const int& ICALL, const double&, const double& X, const double*, const int&,
                   const double* CONT, const int* ICOMP, const int& NRDENS, double*, int*, int&,
                   double& XOUT) {
  // Index of the next grid point to record. It survives from call to call because one run makes
  // many calls, and the initial call (ICALL == 1) resets it so that a second run starts at the
  // front of the grid.
  static std::size_t next = 0;
  if (ICALL == 1) {
    next = 0;
    XOUT = classic_grid[0];
    return;
  }
  // A loop and not a single test, because one step can pass several grid points. With X = 0.35 and
  // XOUT = 0.1, the points 0.1, 0.2 and 0.3 are all read from this step's coefficients before the
  // next request stands at about 0.4.
  while (next < classic_grid.size() && X >= XOUT) {
    classic_run->X.push_back(XOUT);
    classic_run->Y.push_back(DENS8(1, XOUT, CONT, ICOMP, NRDENS));
    classic_run->Y.push_back(DENS8(2, XOUT, CONT, ICOMP, NRDENS));
    ++next;
    // After the last point the request moves to infinity, so no later step reaches it. The size
    // test in the loop condition also keeps classic_grid from being read past its end.
    XOUT = next < classic_grid.size() ? classic_grid[next] : INF;
  }
}

// IOUT = 1: every accepted step's end and state.
void step_callback(const int& ICALL, const double&, const double& X, const double* Y,
                   const int&, const double*, const int*, const int&, double*, int*, int&,
                   double&) {
  // The initial call reports the starting state and no step. The modern observer is called for
  // steps only, so recording this call would put one extra entry at the front of the classic
  // lists.
  if (ICALL == 1) return;
  classic_run->X.push_back(X);
  classic_run->Y.insert(classic_run->Y.end(), Y, Y + 2);
}

// Solves the reference problem on the classic face and gathers everything the modern results are
// compared with. The callback has to fit IOUT: grid_callback relies on dense output, which is
// requested for mode 3 only, while step_callback reads just X and Y.
ClassicRun run_classic(int IOUT, SOLOUT callback) {
  ClassicRun run;
  classic_run = &run;
  classic_grid = program_grid();
  const int N = 2, ITOL = 0, LWORK = 59, LIWORK = 23;
  // Interval, initial state and RPAR must pose the same problem as Oscillator{} does in the tests
  // below. The single TOL value is passed as both tolerances.
  double X = 0.0, XEND = 2.0, Y[2] = {2.0, 0.0}, TOL[1] = {1.0e-9}, RPAR = 1.0e-3;
  std::vector<double> WORK(LWORK, 0.0);
  std::vector<int> IWORK(LIWORK, 0);
  // Indices here are zero-based, so IWORK[4] is what the loop tests call iwork(5). Dense output is
  // requested for both components in mode 3, since grid_callback reads components 1 and 2; in mode
  // 1 nothing needs it.
  IWORK[4] = IOUT == 3 ? N : 0;
  // The stiffness test period, matching stiffness_period = 1 in program_options.
  IWORK[3] = 1;
  int IPAR = 0;
  ERK8(N, relax::FRELX, X, Y, XEND, TOL, TOL, ITOL, callback, IOUT, WORK.data(), LWORK,
       IWORK.data(), LIWORK, &RPAR, &IPAR, run.IDID);
  run.NFCN = IWORK[16];
  run.NSTEP = IWORK[17];
  run.NACCPT = IWORK[18];
  run.NREJCT = IWORK[19];
  // The step size left behind by the run, later compared with next_step_size. As it comes out of
  // the step-size control, it reveals a difference there even when the final states agree.
  run.H = WORK[6];
  // The pointer refers to a local variable of this function and must not outlive the call.
  classic_run = nullptr;
  return run;
}

// The step size is compared with EXPECT_EQ, so it has to agree exactly, not within a few ulps.
void expect_same_counts(const ClassicRun& classic, const Result& modern) {
  EXPECT_EQ(classic.IDID, 1);
  EXPECT_EQ(modern.status, Status::success);
  EXPECT_EQ(modern.counts.nfev, classic.NFCN);
  EXPECT_EQ(modern.counts.nstep, classic.NSTEP);
  EXPECT_EQ(modern.counts.naccept, classic.NACCPT);
  EXPECT_EQ(modern.counts.nreject, classic.NREJCT);
  EXPECT_EQ(modern.next_step_size, classic.H);
}

TEST(ModernFace, ProgramTableEqualsTheClassicFaceBitForBit) {
  const ClassicRun classic = run_classic(3, grid_callback);
  Options o = program_options();
  o.t_eval = program_grid();
  const Result r = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  expect_same_counts(classic, r);
  // Pins the absolute cost, which a comparison of the two faces cannot do if both change together.
  // The total includes the three additional evaluations for each step that holds a grid point.
  EXPECT_EQ(r.counts.nfev, 17552);
  // Asserted before the states, because y_eval can only be matched value by value when both runs
  // recorded the same points.
  ASSERT_EQ(r.t_eval, classic.X);
  EXPECT_EQ(r.y_eval, classic.Y);
  EXPECT_EQ(r.t, 2.0);
  // The stiffness test is active in this run, so an empty stiff_at means that no verdict was
  // reached, not that nobody looked.
  EXPECT_EQ(r.stiff_at, std::nullopt);
}

TEST(ModernFace, EveryAcceptedStepEqualsTheClassicFace) {
  const ClassicRun classic = run_classic(1, step_callback);
  std::vector<double> ends;
  std::vector<double> states;
  Options o = program_options();
  // The values are appended to vectors owned by the test, so nothing of the step view is kept
  // beyond the call. Neither side asks for dense output here, which keeps the evaluation counts
  // comparable.
  o.observer = [&](const StepView& step) {
    ends.push_back(step.t_end());
    states.insert(states.end(), step.y().begin(), step.y().end());
    return Observe::proceed;
  };
  const Result r = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  expect_same_counts(classic, r);
  EXPECT_EQ(ends, classic.X);
  EXPECT_EQ(states, classic.Y);
}

TEST(ModernFace, StepperGivesWhatSolveGives) {
  const Options o = program_options();
  const Result r = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  Stepper stepper(Oscillator{}, 0.0, 2.0, {2.0, 0.0}, o);
  std::int64_t calls = 0;
  double previous = 0.0;
  // step() returns running after every step except the last, which returns success. The body
  // therefore runs naccept - 1 times, which is why calls + 1 is compared below.
  while (stepper.step() == Status::running) {
    ++calls;
    EXPECT_EQ(stepper.t_previous(), previous);
    // Start plus step size gives the end without any rounding difference for the steps inside the
    // loop. The last step is not checked this way: its end is put on t1 even where the sum would
    // miss it.
    EXPECT_EQ(stepper.t_previous() + stepper.step_size(), stepper.t());
    previous = stepper.t();
  }
  EXPECT_EQ(stepper.status(), Status::success);
  EXPECT_EQ(calls + 1, r.counts.naccept);
  EXPECT_EQ(stepper.t(), r.t);
  EXPECT_EQ(std::vector<double>(stepper.y().begin(), stepper.y().end()), r.y);
  EXPECT_EQ(stepper.counts().nfev, r.counts.nfev);
  // The last step's dense output ends at the final state; preparing it costs three evaluations.
  const DenseStep last = stepper.dense();
  EXPECT_EQ(last.t_end(), 2.0);
  EXPECT_NEAR(last(2.0, 0), r.y[0], 1e-13);
  EXPECT_EQ(stepper.counts().nfev, r.counts.nfev + 3);
  // A second request for the same step must reuse what the first one prepared: the count stays at
  // three above the plain run and does not rise to six.
  stepper.dense();
  EXPECT_EQ(stepper.counts().nfev, r.counts.nfev + 3);
  // Stepping a finished stepper repeats the final status and leaves the state alone; advanced()
  // tells the caller that no new step was taken.
  EXPECT_EQ(stepper.step(), Status::success);
  EXPECT_FALSE(stepper.advanced());
}

// y' = -y from t0 to t1 = k / 1000: t0 + (t1 - t0) misses t1 by an ulp in about two runs of
// three. Every run ends at t1 exactly: the final t, the grid point there, the dense solution's
// domain and an event at t1.
TEST(ModernFace, RunsEndExactlyAtTheEndOfTheInterval) {
  const auto decay = [](double, std::span<const double> y, std::span<double> f) { f[0] = -y[0]; };
  // The 3 * 200 = 600 runs are summed up in one number, so a systematic miss gives one failure
  // with its count and not hundreds of messages.
  int missed = 0;
  for (const double t0 : {-1.0, -2.0, -0.5}) {
    for (int k = 1; k <= 200; ++k) {
      const double t1 = k * 0.001;
      Options o;
      o.t_eval = {t1};
      o.dense_output = true;
      Event end;
      // The event function is zero only at t1, so it is found only if the last step really reaches
      // t1. Stopping one ulp short would leave it without a sign change.
      end.g = [t1](double t, std::span<const double>) { return t - t1; };
      o.events = {end};
      const Result r = solve(decay, t0, t1, {1.0}, o);
      // The order of the conditions matters: the status is checked before the solution is read,
      // and the size of the event list before its first element.
      const bool exact = r.status == Status::success && r.t == t1 && r.t_eval.size() == 1 &&
                         r.solution->t_first() == t0 && r.solution->t_last() == t1 &&
                         r.events[0].size() == 1 && r.events[0].t[0] == t1;
      // A run that missed is skipped, because evaluating the dense solution at t1 could then lie
      // outside its domain and throw, ending the test before the count is complete.
      if (!exact) {
        ++missed;
        continue;
      }
      EXPECT_NEAR((*r.solution)(t1, 0), std::exp(t0 - t1), 1e-6);
      EXPECT_NEAR(r.y_at(0)[0], r.y[0], 1e-15);
    }
  }
  EXPECT_EQ(missed, 0);
  Stepper stepper(decay, -1.0, 0.037, {1.0});
  while (stepper.step() == Status::running) {}
  EXPECT_EQ(stepper.t(), 0.037);
  EXPECT_EQ(stepper.dense().t_end(), 0.037);
}

TEST(ModernFace, DenseSolutionIsContinuousAndAccurate) {
  Options o;
  o.rtol = 1e-10;
  o.atol = 1e-10;
  o.dense_output = true;
  const Result r = solve(ExpSin{}, 0.0, 5.0, std::vector<double>{1.0, 1.0}, o);
  ASSERT_EQ(r.status, Status::success);
  const Solution& sol = *r.solution;
  // One stored step for each accepted step; rejected trials leave no trace in the solution.
  ASSERT_EQ(sol.steps(), static_cast<std::size_t>(r.counts.naccept));
  for (std::size_t k = 1; k < sol.steps(); ++k) {
    const DenseStep before = sol.step(k - 1);
    const DenseStep after = sol.step(k);
    ASSERT_EQ(before.t_end(), after.t_begin());
    for (std::size_t i = 0; i < 2; ++i) {
      // Both steps evaluate the shared time from their own coefficients, so the two values may
      // differ by rounding. The bound allows a few ulps only, far below the 1e-8 accuracy checked
      // further down.
      EXPECT_NEAR(before(before.t_end(), i), after(after.t_begin(), i), 4e-16 * 3.0);
    }
  }
  for (double t = 0.0; t <= 5.0; t += 0.01) {
    const std::vector<double> exact = ExpSin::solution(t);
    const std::vector<double> dense = sol(t);
    EXPECT_NEAR(dense[0], exact[0], 1e-8);
    EXPECT_NEAR(sol(t, 1), exact[1], 1e-8);
  }
  // At the very end the dense solution has to return the final state exactly, not merely close to
  // it.
  EXPECT_EQ(sol(5.0), r.y);
  // The solution does not extrapolate: even 1e-9 beyond either end is refused.
  EXPECT_THROW(sol(5.0 + 1e-9), std::out_of_range);
  EXPECT_THROW(sol(-1e-9), std::out_of_range);
}

// The interpolant's local error within one step of size h, largest over the step.
double dense_error(double h) {
  // Tolerances this loose keep error control from rejecting or shrinking the step. Together with
  // first_step and max_step both set to h, the step taken is h itself, which the order measurement
  // depends on.
  Options o;
  o.rtol = 1.0;
  o.atol = 1.0;
  o.first_step = h;
  o.max_step = h;
  const double t0 = 0.3;
  // Starting on the exact solution leaves only the error made within this one step, with no error
  // inherited from earlier steps.
  const std::vector<double> y0 = ExpSin::solution(t0);
  // The interval is ten steps long, so the first step is not the last one and is not fitted to the
  // end of the interval.
  Stepper stepper(ExpSin{}, t0, t0 + 10.0 * h, y0, o);
  EXPECT_EQ(stepper.step(), Status::running);
  EXPECT_EQ(stepper.step_size(), h);
  const DenseStep d = stepper.dense();
  double worst = 0.0;
  // Seven interior points at h/8 to 7h/8. The ends are left out, since the interpolant joins the
  // step's states there and shows little of its own error.
  for (int k = 1; k < 8; ++k) {
    const double t = t0 + h * k / 8.0;
    worst = std::max(worst, std::fabs(d(t, 0) - ExpSin::solution(t)[0]));
  }
  return worst;
}

TEST(ModernFace, DenseOutputHasLocalErrorOfOrderEight) {
  const double e1 = dense_error(0.4), e2 = dense_error(0.2), e3 = dense_error(0.1);
  // If the error behaves like h^p, halving h divides it by 2^p, and the logarithm gives p. A ratio
  // of 256 means order 8; the limit of 7.3 corresponds to a ratio of about 158 and leaves room for
  // higher-order terms.
  const double order1 = std::log2(e1 / e2), order2 = std::log2(e2 / e3);
  EXPECT_GT(order1, 7.3) << e1 << " " << e2;
  EXPECT_GT(order2, 7.3) << e2 << " " << e3;
}

TEST(ModernFace, BackwardIntegrationWithGridAndDenseSolution) {
  Options o;
  o.rtol = 1e-10;
  o.atol = 1e-10;
  o.dense_output = true;
  // A backward run needs a decreasing grid. This one includes both ends of the interval: the first
  // entry is the initial state itself, so it is compared exactly below, and the others come from
  // dense output.
  o.t_eval = {2.0, 1.5, 1.0, 0.25, 0.0};
  const Result r = solve(ExpSin{}, 2.0, 0.0, ExpSin::solution(2.0), o);
  ASSERT_EQ(r.status, Status::success);
  ASSERT_EQ(r.t_eval, o.t_eval);
  EXPECT_EQ(r.y_at(0)[0], ExpSin::solution(2.0)[0]);
  for (std::size_t i = 1; i < r.t_eval.size(); ++i) {
    EXPECT_NEAR(r.y_at(i)[0], ExpSin::solution(r.t_eval[i])[0], 1e-8);
    EXPECT_NEAR((*r.solution)(r.t_eval[i], 1), ExpSin::solution(r.t_eval[i])[1], 1e-8);
  }
  EXPECT_NEAR(r.y[0], 1.0, 1e-8);
}

TEST(ModernFace, SparseGridCostsNoExtraEvaluations) {
  Options o = program_options();
  const Result plain = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  o.t_eval = {0.0, 1.0};
  const Result sparse = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  // One step holds t = 1; t = 0 is the initial state.
  EXPECT_EQ(sparse.counts.nfev, plain.counts.nfev + 3);
  // Dense output is computed beside the trajectory and must not feed back into it, so the final
  // states agree exactly.
  EXPECT_EQ(sparse.y, plain.y);
}

TEST(ModernFace, ObserverStopsAndSeesTheStepsDenseOutput) {
  Options o = program_options();
  int calls = 0;
  o.observer = [&](const StepView& step) {
    ++calls;
    const DenseStep d = step.dense();
    EXPECT_EQ(d.t_begin(), step.t_begin());
    EXPECT_NEAR(d(step.t_end(), 0), step.y()[0], 1e-12);
    // Stopping at the fifth call keeps the fifth step: it stays counted as accepted, and a stop
    // asked for by the observer still counts as success().
    return calls == 5 ? Observe::stop : Observe::proceed;
  };
  const Result r = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  EXPECT_EQ(r.status, Status::stopped);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(r.counts.naccept, 5);
}

TEST(ModernFace, EmptyIntervalIsSuccessWithTheInitialState) {
  Options o;
  o.dense_output = true;
  o.t_eval = {1.0};
  // Counted independently of the solver, so the test can tell an evaluation that was made but not
  // reported from one that was not made.
  int evaluations = 0;
  const auto rhs = [&](double, std::span<const double>, std::span<double> f) {
    ++evaluations;
    f[0] = 1.0;
  };
  const Result r = solve(rhs, 1.0, 1.0, std::vector<double>{3.0}, o);
  EXPECT_EQ(r.status, Status::success);
  EXPECT_EQ(r.y, std::vector<double>{3.0});
  EXPECT_EQ(r.y_eval, std::vector<double>{3.0});
  // The dense solution exists although no step was taken; its domain is the single point t = 1.
  EXPECT_EQ((*r.solution)(1.0, 0), 3.0);
  EXPECT_EQ(evaluations, 0);
  EXPECT_EQ(r.counts.nfev, 0);
}

// What would be undefined behaviour: the dense solution of a run without dense_output, and the
// interval of a Solution that holds no step.
TEST(ModernFace, AbsentDenseSolutionThrowsLogicError) {
  const Result r = solve(ExpSin{}, 0.0, 1.0, std::vector<double>{1.0, 1.0});
  EXPECT_FALSE(r.solution);
  // EXPECT_THROW would check the type only. The message must also name dense_output, the option
  // the caller has to set.
  try {
    (*r.solution)(0.5);
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("dense_output"), std::string::npos) << e.what();
  }
  EXPECT_THROW(r.solution->t_first(), std::logic_error);
  // Asking an empty solution for its interval is a logic error, while evaluating it is out of
  // range, since no time lies in its domain. std::out_of_range derives from std::logic_error, so
  // the last check is the stricter one.
  const Solution empty(2, {});
  EXPECT_THROW(empty.t_first(), std::logic_error);
  EXPECT_THROW(empty.t_last(), std::logic_error);
  EXPECT_THROW(empty(0.0), std::out_of_range);
}

// Non-finite values from the right-hand side: a NaN in one trial stage is rejected and retried;
// a NaN derivative at the start or at an accepted point ends the run promptly.
TEST(ModernFace, NonFiniteDerivativesAreHandled) {
  {
    // Set-up takes two evaluations, so the fifth call falls in the first trial step. The counter
    // passes 5 only once, the retry sees finite values, and exactly one step more is attempted
    // than accepted.
    int calls = 0;
    const auto once = [&](double, std::span<const double> y, std::span<double> f) {
      f[0] = ++calls == 5 ? NaN : -y[0];
    };
    const Result r = solve(once, 0.0, 1.0, std::vector<double>{1.0});
    EXPECT_EQ(r.status, Status::success);
    EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-6);
    EXPECT_EQ(r.counts.nstep, r.counts.naccept + 1);
  }
  {
    const auto always = [](double, std::span<const double>, std::span<double> f) { f[0] = NaN; };
    const Result r = solve(always, 0.0, 1.0, std::vector<double>{1.0});
    EXPECT_EQ(r.status, Status::nonfinite);
    // The two evaluations are those of set-up: the run ends before any trial step is made.
    EXPECT_EQ(r.counts.nfev, 2);
    EXPECT_EQ(r.t, 0.0);
  }
  {
    // Finite up to t = 0.5, NaN beyond: the step ending past 0.5 is accepted only if every stage
    // stayed below it, which the last stage's node c12 = 1 prevents; the run ends by a status.
    const auto beyond = [](double t, std::span<const double> y, std::span<double> f) {
      f[0] = t > 0.5 ? NaN : -y[0];
    };
    const Result r = solve(beyond, 0.0, 1.0, std::vector<double>{1.0});
    EXPECT_FALSE(r.success());
    // The bound shows that the run gives up through a shrinking step size and does not go on to
    // the default limit of 100000 steps. The state left behind is the last accepted one and hence
    // finite.
    EXPECT_LE(r.counts.nfev, 2000);
    EXPECT_TRUE(std::isfinite(r.y[0]));
  }
  {
    // y' = 1 / y from a tiny state far out: the classic face accepted an infinite solution here.
    Options o;
    // The derivative 1 / 1e-300 = 1e300 times a step of 1e300 is about 1e600, far beyond the
    // largest double. The direction shows in the sign of first_step, while max_step is a magnitude
    // and stays positive.
    o.first_step = -1e300;
    o.max_step = 1e300;
    const auto inverse = [](double, std::span<const double> y, std::span<double> f) {
      for (std::size_t i = 0; i < y.size(); ++i) f[i] = 1.0 / y[i];
    };
    const Result r = solve(inverse, 1e300, 1.0, std::vector<double>{1e-300, 1.0, 1.0}, o);
    EXPECT_NE(r.status, Status::success);
    for (double v : r.y) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(ModernFace, StiffVerdictIsReportedOrEndsTheRun) {
  const auto stiff = [](double t, std::span<const double> y, std::span<double> f) {
    f[0] = -500.0 * (y[0] - std::cos(t));
  };
  Options o;
  o.stiffness_period = 1;
  const Result reported = solve(stiff, 0.0, 20.0, std::vector<double>{0.0}, o);
  EXPECT_EQ(reported.status, Status::success);
  ASSERT_TRUE(reported.stiff_at.has_value());
  o.stop_when_stiff = true;
  const Result stopped = solve(stiff, 0.0, 20.0, std::vector<double>{0.0}, o);
  EXPECT_EQ(stopped.status, Status::stiff);
  // With one option changed, both runs are identical up to the verdict. The step that leads to it
  // is not taken over, so the stopped run stands at that step's start, the time the first run
  // reported.
  EXPECT_EQ(stopped.t, *reported.stiff_at);
  EXPECT_NE(stopped.message.find("stiff"), std::string::npos);
}

// The periodic stiffness test falls on the multiples of the period: with a stiff stop, the run
// ends at the fifteenth stiff verdict in a row after the first periodic test that found it stiff,
// so a test one step early or late moves the end (counts of the runs as the loop first took them).
TEST(ModernFace, StiffnessTestsFallOnMultiplesOfThePeriod) {
  const auto stiff = [](double t, std::span<const double> y, std::span<double> f) {
    f[0] = -500.0 * (y[0] - std::cos(t));
  };
  // The counts do not grow steadily with the period (84 for 5, but 80 for 7), because they depend
  // on where the multiples fall. They can only be pinned, not derived from one another.
  const struct {
    std::int64_t period;
    std::int64_t naccept;
  } cases[] = {{1, 74}, {5, 84}, {7, 80}, {13, 302}, {40, 102}};
  for (const auto& c : cases) {
    Options o;
    o.stiffness_period = c.period;
    o.stop_when_stiff = true;
    const Result r = solve(stiff, 0.0, 20.0, std::vector<double>{0.0}, o);
    EXPECT_EQ(r.status, Status::stiff) << c.period;
    EXPECT_EQ(r.counts.naccept, c.naccept) << c.period;
  }
}

// The stabilised controller (beta > 0) divides by the last accepted error to the power beta:
// the runs keep their counts and bits (as the loop first computed them) however that power is
// scheduled.
TEST(ModernFace, StabilisedControllerKeepsItsSteps) {
  // Hexadecimal literals state the doubles bit by bit, so EXPECT_EQ can demand identical results.
  // The counts fit together: 2 for set-up, 12 per accepted and 11 per rejected step give 2 + 12 *
  // 44 + 11 * 5 = 585, and 2 + 12 * 538 = 6458.
  const struct {
    double beta;
    std::int64_t nfev, naccept, nreject;
    double y0, next_step_size;
  } cases[] = {{0.04, 585, 44, 5, -0x1.94f384ee87f92p+0, 0x1.4e9ca4f7e5e96p-4},
               {0.2, 6458, 538, 0, -0x1.94f3852b29b25p+0, 0x1.624dbbf039fc2p-8}};
  for (const auto& c : cases) {
    Options o;
    o.beta = c.beta;
    o.rtol = o.atol = 1e-7;
    const Result r = solve(Oscillator{0.1}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
    EXPECT_EQ(r.status, Status::success) << c.beta;
    EXPECT_EQ(r.counts.nfev, c.nfev) << c.beta;
    EXPECT_EQ(r.counts.naccept, c.naccept) << c.beta;
    EXPECT_EQ(r.counts.nreject, c.nreject) << c.beta;
    EXPECT_EQ(r.y[0], c.y0) << c.beta;
    EXPECT_EQ(r.next_step_size, c.next_step_size) << c.beta;
  }
}

// Failures whose message names the cause: a stiff problem on the defaults runs into the step
// limit and says where it appeared stiff; a right-hand side that turns NaN mid-run ends with
// nonfinite where the trial steps began to fail, not with a step size "too small".
struct MessageCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*rhs)(double t, std::span<const double> y, std::span<double> f);
  Status status;
  std::vector<std::string> parts;  // "{t}" stands for the final t, "{stiff_at}" for stiff_at
};

std::string shortest(double value) {
  // to_chars without a precision writes the shortest text that reads back as the same double, at
  // most 24 characters. It adds no terminating zero, so the string is built from the start and the
  // returned end.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// In the first case stability holds the step to a few times 1 / 1e5, so ten time units take more
// than the default 100000 steps. The other two separate a NaN met by trial steps from one already
// present at the start.
const MessageCase message_cases[] = {
    {"stiff on the defaults",
     [](double t, std::span<const double> y, std::span<double> f) {
       f[0] = -1.0e5 * (y[0] - std::cos(t));
     },
     Status::step_limit,
     {"More than max_steps = 100000 steps are needed; stopped at t = {t}.",
      "The problem appeared stiff from t = {stiff_at} on: a solver for stiff problems suits it."}},
    {"NaN beyond t = 0.5",
     [](double t, std::span<const double> y, std::span<double> f) {
       f[0] = t > 0.5 ? NaN : -y[0];
     },
     Status::nonfinite,
     {"Trial steps from t = {t} gave non-finite values until the step size became too small"}},
    {"NaN from the start",
     [](double, std::span<const double>, std::span<double> f) { f[0] = NaN; }, Status::nonfinite,
     {"The right-hand side gave a non-finite derivative at t = 0."}},
};

TEST(ModernFace, FailureMessagesNameTheCause) {
  for (const MessageCase& c : message_cases) {
    SCOPED_TRACE(c.name);
    const Result r = solve(c.rhs, 0.0, 10.0, std::vector<double>{1.0});
    EXPECT_EQ(r.status, c.status);
    // Taken by value, because the placeholders are replaced in place and the table must stay
    // unchanged. The lengths 3 and 10 below are those of "{t}" and "{stiff_at}".
    for (std::string part : c.parts) {
      if (const auto at = part.find("{t}"); at != std::string::npos) {
        part.replace(at, 3, shortest(r.t));
      }
      if (const auto at = part.find("{stiff_at}"); at != std::string::npos) {
        ASSERT_TRUE(r.stiff_at.has_value());
        part.replace(at, 10, shortest(*r.stiff_at));
      }
      EXPECT_NE(r.message.find(part), std::string::npos) << r.message;
    }
    if (c.status == Status::nonfinite) {
      EXPECT_TRUE(std::isfinite(r.y[0]));
      // Neither case can get past 0.5: one turns NaN beyond that time, the other never leaves t =
      // 0.
      EXPECT_LE(r.t, 0.5);
    }
  }
}

TEST(ModernFace, StepLimitAndPerComponentTolerances) {
  Options o;
  o.max_steps = 10;
  o.rtol = std::vector<double>{1e-12, 1e-3};
  o.atol = {1e-12, 1e-3};
  const Result r = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  EXPECT_EQ(r.status, Status::step_limit);
  // The step that exceeds the limit is counted before the run ends, hence 10 + 1. The classic face
  // counts the same way.
  EXPECT_EQ(r.counts.nstep, 11);
  EXPECT_NE(r.message.find("max_steps = 10"), std::string::npos);
  // A scalar beside a vector serves every component.
  o.max_steps = 100000;
  // Two equal elements beside a scalar rtol must act exactly like the scalar 1e-9, so the mixed
  // and the scalar run are compared without a tolerance.
  o.atol = {1e-9, 1e-9};
  o.rtol = 1e-9;
  const Result mixed = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  o.atol = 1e-9;
  const Result scalar = solve(Oscillator{}, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o);
  EXPECT_EQ(mixed.y, scalar.y);
  EXPECT_EQ(mixed.counts.nfev, scalar.counts.nfev);
}

// Invalid input: each case names its option and value, and nothing is integrated.
struct InvalidCase {
  const char* name;
  // Receives valid input and damages one thing in it. The message is only searched for within the
  // full text, so a case may give just a part of it.
  void (*spoil)(Options&, double& t0, double& t1, std::vector<double>& y0);
  const char* message;
};

// The base input is [0, 1] with y0 = {1, 0}, which the expected texts rely on: atol = 0 fails
// because of y0[1] = 0, where rtol * 0 + 0 leaves no tolerance at all. Component numbers start at
// zero, so 2 is the first one that does not exist.
const InvalidCase invalid_cases[] = {
    {"empty state", [](Options&, double&, double&, std::vector<double>& y) { y.clear(); },
     "y0 is empty"},
    {"NaN state", [](Options&, double&, double&, std::vector<double>& y) { y[1] = NaN; },
     "y0[1] = nan: must be finite"},
    {"infinite t0", [](Options&, double& t0, double&, std::vector<double>&) { t0 = -INF; },
     "t0 = -inf: must be finite"},
    {"NaN t1", [](Options&, double&, double& t1, std::vector<double>&) { t1 = NaN; },
     "t1 = nan: must be finite"},
    {"negative rtol", [](Options& o, double&, double&, std::vector<double>&) { o.rtol = -1e-6; },
     "rtol = -1e-06: must be finite and >= 0"},
    {"NaN atol element",
     [](Options& o, double&, double&, std::vector<double>&) { o.atol = {1e-6, NaN}; },
     "atol[1] = nan: must be finite and >= 0"},
    {"zero atol with a zero component",
     [](Options& o, double&, double&, std::vector<double>&) { o.atol = 0.0; },
     "atol = 0 with y0[1] = 0"},
    {"tolerance vector of the wrong length",
     [](Options& o, double&, double&, std::vector<double>&) { o.rtol = {1e-6, 1e-6, 1e-6}; },
     "rtol has 3 values: give 1 or one per component (2)"},
    {"NaN rounding unit",
     [](Options& o, double&, double&, std::vector<double>&) { o.uround = NaN; },
     "uround = nan: must lie strictly between 1e-35 and 1"},
    {"NaN safety factor",
     [](Options& o, double&, double&, std::vector<double>&) { o.safety = NaN; },
     "safety = nan"},
    {"safety factor 1", [](Options& o, double&, double&, std::vector<double>&) { o.safety = 1.0; },
     "safety = 1: must lie strictly between 1e-4 and 1"},
    {"NaN beta", [](Options& o, double&, double&, std::vector<double>&) { o.beta = NaN; },
     "beta = nan: must lie in [0, 0.2]"},
    {"beta above 0.2", [](Options& o, double&, double&, std::vector<double>&) { o.beta = 0.25; },
     "beta = 0.25"},
    {"zero maximum step",
     [](Options& o, double&, double&, std::vector<double>&) { o.max_step = 0.0; },
     "max_step = 0: must be > 0"},
    {"NaN maximum step",
     [](Options& o, double&, double&, std::vector<double>&) { o.max_step = NaN; },
     "max_step = nan: must be > 0"},
    {"negative step ratio",
     [](Options& o, double&, double&, std::vector<double>&) { o.min_step_ratio = -0.5; },
     "min_step_ratio = -0.5: must be > 0 and <= 1"},
    {"NaN step ratio",
     [](Options& o, double&, double&, std::vector<double>&) { o.max_step_ratio = NaN; },
     "max_step_ratio = nan: must be finite and >= 1"},
    {"NaN first step",
     [](Options& o, double&, double&, std::vector<double>&) { o.first_step = NaN; },
     "first_step = nan: must be finite and nonzero"},
    {"first step against the direction",
     [](Options& o, double&, double&, std::vector<double>&) { o.first_step = -0.1; },
     "first_step = -0.1: points against the direction of integration"},
    {"no steps allowed", [](Options& o, double&, double&, std::vector<double>&) { o.max_steps = 0; },
     "max_steps = 0: must be > 0"},
    {"negative stiffness period",
     [](Options& o, double&, double&, std::vector<double>&) { o.stiffness_period = -1; },
     "stiffness_period = -1"},
    {"non-monotone grid",
     [](Options& o, double&, double&, std::vector<double>&) { o.t_eval = {0.5, 0.25}; },
     "t_eval[1] = 0.25: not monotone in the direction of integration (after 0.5)"},
    {"grid outside the interval",
     [](Options& o, double&, double&, std::vector<double>&) { o.t_eval = {0.5, 1.5}; },
     "t_eval[1] = 1.5: outside the interval"},
    {"no such dense component",
     [](Options& o, double&, double&, std::vector<double>&) { o.dense_components = {2}; },
     "dense_components[0] = 2: no such component"},
};

TEST(ModernFace, InvalidInputIsRefusedWithItsMessage) {
  for (const InvalidCase& c : invalid_cases) {
    SCOPED_TRACE(c.name);
    Options o;
    double t0 = 0.0, t1 = 1.0;
    std::vector<double> y0{1.0, 0.0};
    c.spoil(o, t0, t1, y0);
    int evaluations = 0;
    const auto rhs = [&](double, std::span<const double>, std::span<double> f) {
      // The counter must stay at zero, which shows that the input is checked before the right-hand
      // side is first called.
      ++evaluations;
      for (double& v : f) v = 0.0;
    };
    try {
      solve(rhs, t0, t1, y0, o);
      ADD_FAILURE() << "accepted";
    } catch (const invalid_input& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // One damaged value must give one problem, without follow-up complaints from checks that use
      // the same value.
      EXPECT_EQ(e.problems().size(), 1u) << e.what();
    }
    EXPECT_EQ(evaluations, 0);
  }
}

TEST(ModernFace, EveryProblemIsListedAtOnce) {
  Options o;
  o.rtol = NaN;
  o.uround = 2.0;
  o.max_steps = -3;
  try {
    solve([](double, std::span<const double>, std::span<double>) {}, 0.0, INF,
          std::vector<double>{1.0}, o);
    // Unlike ADD_FAILURE in the test above, FAIL leaves the function at once; there is no further
    // case to go through here.
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    const std::string text = e.what();
    // rfind with position 0 tests for a prefix, so the count of problems has to open the message.
    // The four parts are then looked for in any order.
    EXPECT_EQ(text.rfind("erk8: invalid input (4 problems):", 0), 0u) << text;
    for (const char* part : {"t1 = inf", "rtol = nan", "uround = 2", "max_steps = -3"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part;
    }
  }
}

}  // namespace
}  // namespace erk8::tests
