// The Stepper's dense output after a run ended by a failure or a stiff verdict, the Stepper's
// refusals (after an exception of the right-hand side, once moved from) and the options it takes.
#include <gtest/gtest.h>

#include <erk8/erk8.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace erk8::tests {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// y' = -y up to t = nan_after, NaN beyond: trial steps across that point are rejected.
struct DecayThenNaN {
  double nan_after;
  void operator()(double t, std::span<const double> y, std::span<double> f) const {
    f[0] = t > nan_after ? NaN : -y[0];
  }
};

// The dense output of a step at nine points of it.
std::vector<double> samples(const DenseStep& d) {
  std::vector<double> values;
  for (int k = 0; k <= 8; ++k) values.push_back(d(d.t_begin() + d.h() * (k / 8.0), 0));
  return values;
}

struct FailedRun {
  const char* name;
  double nan_after;
  std::optional<double> first_step;
  std::int64_t max_steps;
  Status status;  // how the run ends
  bool trials_after_the_last_step;  // whether the failing step() tried steps
};

const FailedRun failed_runs[] = {
    // The trials that collapse the step size meet the NaN: the status says so.
    {"step size collapses before the NaN", 0.5, std::nullopt, 100000, Status::nonfinite, true},
    {"step limit after a rejected trial", 0.3, 0.01, 2, Status::step_limit, true},
    {"step limit before any further trial", 0.3, 0.01, 1, Status::step_limit, false},
};

// Two steppers take the same steps: one asks for every step's dense output, the other for none.
// After the failure the first still has the last step's dense output, unchanged; the second has
// it only if no trial step overwrote its data, else dense() refuses, saying why.
TEST(StepperDense, AfterAFailedStepIsTheLastStepOrRefused) {
  for (const FailedRun& c : failed_runs) {
    SCOPED_TRACE(c.name);
    Options o;
    o.first_step = c.first_step;
    o.max_steps = c.max_steps;
    const std::vector<double> y0{1.0};
    Stepper asking(DecayThenNaN{c.nan_after}, 0.0, 1.0, y0, o);
    Stepper silent(DecayThenNaN{c.nan_after}, 0.0, 1.0, y0, o);
    std::vector<double> last;
    while (asking.step() == Status::running) {
      last = samples(asking.dense());
      silent.step();
    }
    ASSERT_EQ(asking.status(), c.status);
    ASSERT_EQ(silent.step(), c.status);
    ASSERT_EQ(silent.t(), asking.t());
    const DenseStep kept = asking.dense();
    EXPECT_EQ(kept.t_begin(), asking.t_previous());
    EXPECT_EQ(kept.t_end(), asking.t());
    EXPECT_EQ(samples(kept), last);
    const double middle = asking.t_previous() + 0.5 * asking.step_size();
    EXPECT_NEAR(kept(middle, 0), std::exp(-middle), 1e-6);
    if (c.trials_after_the_last_step) {
      try {
        silent.dense();
        ADD_FAILURE() << "a dense output from overwritten data";
      } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("no longer at hand"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(to_string(c.status)), std::string::npos) << e.what();
      }
    } else {
      EXPECT_EQ(samples(silent.dense()), last);
    }
  }
}

// After a restart the last step no longer leads to the state, whether or not its dense output
// was prepared: dense() refuses until the next step, which then starts at the restart.
TEST(StepperDense, AfterARestartWaitsForTheNextStep) {
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "not prepared");
    Stepper stepper(DecayThenNaN{2.0}, 0.0, 1.0, std::vector<double>{1.0});
    ASSERT_EQ(stepper.step(), Status::running);
    if (prepared) stepper.dense();
    const double cut = 0.5 * (stepper.t_previous() + stepper.t());
    ASSERT_EQ(stepper.restart(cut, std::vector<double>{2.0}), Status::running);
    try {
      stepper.dense();
      ADD_FAILURE() << "a dense output of the step before the restart";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("since the restart"), std::string::npos) << e.what();
    }
    ASSERT_EQ(stepper.step(), Status::running);
    EXPECT_EQ(stepper.t_previous(), cut);
    EXPECT_EQ(stepper.dense()(cut, 0), 2.0);
  }
}

// y' = -1e6 (y - cos t) is stiff from the first steps: the run stops at the start of the step
// the monitor judged, and dense() is that step, from t() on.
TEST(StepperDense, AfterAStiffStopIsTheStepTheMonitorJudged) {
  const auto stiff = [](double t, std::span<const double> y, std::span<double> f) {
    f[0] = -1e6 * (y[0] - std::cos(t));
  };
  Options o;
  o.stiffness_period = 1;
  o.stop_when_stiff = true;
  Stepper stepper(stiff, 0.0, 1.0, std::vector<double>{0.0}, o);
  while (stepper.step() == Status::running) {
  }
  ASSERT_EQ(stepper.status(), Status::stiff);
  const DenseStep d = stepper.dense();
  EXPECT_EQ(d.t_begin(), stepper.t());
  EXPECT_GT(d.t_end(), stepper.t());
  EXPECT_EQ(d(stepper.t(), 0), stepper.y()[0]);
  EXPECT_NEAR(d(d.t_end(), 0), std::cos(d.t_end()), 1e-5);
}

// A right-hand side that throws at its evaluation number `at`.
struct ThrowsAt {
  int* calls;
  int at;
  void operator()(double, std::span<const double> y, std::span<double> f) const {
    if (++*calls == at) throw std::runtime_error("fault");
    f[0] = -y[0];
    f[1] = y[0];
  }
};

// Three accepted steps take 2 + 3 * 12 evaluations; the fourth step's trial or the third step's
// dense output then meets the exception. Either way the stepper refuses to go on, while its state
// stays readable: a retried dense output would read stages that the exception left half written.
TEST(StepperRefusal, AfterAnExceptionOfTheRightHandSide) {
  for (const bool in_dense : {false, true}) {
    SCOPED_TRACE(in_dense ? "in dense" : "in a step");
    int calls = 0;
    Stepper stepper(ThrowsAt{&calls, 2 + 3 * 12 + 2}, 0.0, 10.0, std::vector<double>{1.0, 0.0});
    for (int k = 0; k < 3; ++k) ASSERT_EQ(stepper.step(), Status::running);
    const double t = stepper.t();
    if (in_dense) {
      EXPECT_THROW(stepper.dense(), std::runtime_error);
    } else {
      EXPECT_THROW(stepper.step(), std::runtime_error);
    }
    for (const auto& use : {+[](Stepper<ThrowsAt>& s) { s.step(); },
                            +[](Stepper<ThrowsAt>& s) { s.dense(); }}) {
      try {
        use(stepper);
        ADD_FAILURE() << "used after the exception";
      } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("make a new one"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(stepper.t(), t);
    EXPECT_EQ(stepper.status(), Status::running);
  }
}

TEST(StepperRefusal, AfterItWasMovedFrom) {
  using Decaying = Stepper<DecayThenNaN>;
  Decaying from(DecayThenNaN{2.0}, 0.0, 1.0, std::vector<double>{1.0});
  Decaying to(std::move(from));
  EXPECT_EQ(to.step(), Status::running);
  for (const auto& use : {+[](Decaying& s) { s.step(); }, +[](Decaying& s) { s.dense(); },
                          +[](Decaying& s) { (void)s.t(); }}) {
    try {
      use(from);
      ADD_FAILURE() << "a moved-from stepper was used";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("moved from"), std::string::npos) << e.what();
    }
  }
}

// A stepper takes the controller's options: solve's output options in an Options given to it are
// neither used nor checked, while solve lists their problems with the controller's.
TEST(StepperOptions, OutputOptionsAreSolvesAlone) {
  Options o;
  o.t_eval = {2.0};
  o.dense_components = {1};
  Stepper stepper(DecayThenNaN{2.0}, 0.0, 1.0, std::vector<double>{1.0}, o);
  while (stepper.step() == Status::running) {
  }
  EXPECT_EQ(stepper.status(), Status::success);
  o.max_steps = 0;
  try {
    solve(DecayThenNaN{2.0}, 0.0, 1.0, std::vector<double>{1.0}, o);
    ADD_FAILURE() << "accepted";
  } catch (const invalid_input& e) {
    EXPECT_EQ(e.problems().size(), 3u) << e.what();
  }
  try {
    Stepper(DecayThenNaN{2.0}, 0.0, 1.0, std::vector<double>{1.0}, o);
    ADD_FAILURE() << "accepted";
  } catch (const invalid_input& e) {
    EXPECT_EQ(e.problems().size(), 1u) << e.what();
  }
}

}  // namespace
}  // namespace erk8::tests
