// The integration loop: exits, the callback protocol, the step-size rules and the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "call_fixture.hpp"
#include "rec.hpp"

namespace erk8::tests {
namespace {

// What the callback saw at each call; `act` answers through IRTRN and XOUT.
struct Seen {
  int ICALL;
  double XPREV;
  double X;
  double dense;  // DENS8 of component 1 at the middle of the step, when it has dense output
};
std::vector<Seen> seen;
std::function<void(int ICALL, int& IRTRN, double& XOUT, double X)> act;

void logging(const int& ICALL, const double& XPREV, const double& X, const double*, const int&,
             const double* CONT, const int* ICOMP, const int& NRDENS, double*, int*, int& IRTRN,
             double& XOUT) {
  const double middle = 0.5 * (XPREV + X);
  const double dense = NRDENS > 0 && ICALL > 1 ? DENS8(1, middle, CONT, ICOMP, NRDENS) : 0.0;
  seen.push_back({ICALL, XPREV, X, dense});
  if (act) act(ICALL, IRTRN, XOUT, X);
}

int evaluations = 0;
void counted_decay(const int& N, const double& X, const double* Y, double* F, double* R, int* I) {
  ++evaluations;
  decay(N, X, Y, F, R, I);
}
void zero(const int& N, const double&, const double*, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = 0.0;
}
void not_a_number(const int& N, const double&, const double*, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = std::numeric_limits<double>::quiet_NaN();
}
void reciprocal(const int& N, const double&, const double* Y, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = 1.0 / Y[i];
}
// y' = -500 (y - cos x): stiff once the solution has settled on cos x.
void stiff(const int& N, const double& X, const double* Y, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = -500.0 * (Y[i] - std::cos(X));
}

std::string header(double X) {
  return " EXIT OF ERK8 AT X=" + rec::format_field({rec::Field::Kind::Exponent, "", 18, 4}, X);
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    act = nullptr;
    evaluations = 0;
    c.solout = logging;
  }
  // The stiff problem on [0, 5] with the stiffness period and message unit given.
  void stiff_problem(int NSTIFF, int IPRINT) {
    c.f = stiff;
    c.N = 1;
    c.XEND = 5.0;
    c.iwork(4) = NSTIFF;
    c.iwork(3) = IPRINT;
  }
  Call c;
};

TEST_F(Loop, StepLimitAllowsOneStepMoreThanNmax) {
  c.XEND = 100.0;
  c.RTOL = c.ATOL = {1e-12, 1e-12};
  c.iwork(1) = 3;
  c.run();
  EXPECT_EQ(c.IDID, -2);
  EXPECT_EQ(c.NSTEP(), 4);
  EXPECT_EQ(c.lines(), (std::vector<std::string>{header(c.X), "  MORE THAN NMAX = 3 STEPS ARE NEEDED"}));
}

TEST_F(Loop, StepTooSmallAfterTheInitialCall) {
  c.X = 1.0;
  c.XEND = 2.0;
  c.IOUT = 1;
  c.work(7) = 1e-16;
  c.run();
  EXPECT_EQ(c.IDID, -3);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(c.NSTEP(), 0);
  EXPECT_EQ(c.work(7), 1e-16);
  EXPECT_EQ(c.lines(), (std::vector<std::string>{header(1.0), "  STEP SIZE TOO SMALL, H= 1e-16"}));
}

TEST_F(Loop, EmptyIntervalWithDefaultStepSizeEndsAsTooSmall) {
  c.XEND = 0.0;
  c.IOUT = 1;
  c.run();
  EXPECT_EQ(c.IDID, -3);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(c.lines(), (std::vector<std::string>{header(0.0), "  STEP SIZE TOO SMALL, H= 0"}));
}

TEST_F(Loop, EmptyIntervalWithGivenStepSizeTakesOneStepOfLengthZero) {
  c.XEND = 0.0;
  c.IOUT = 1;
  c.work(7) = 0.5;
  c.run();
  EXPECT_EQ(c.IDID, 1);
  EXPECT_EQ(c.work(7), 0.0);
  EXPECT_EQ(c.NSTEP(), 1);
  EXPECT_EQ(c.NACCPT(), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].X, 0.0);
}

TEST_F(Loop, CallbackStopsAtTheInitialCall) {
  c.IOUT = 1;
  act = [](int, int& IRTRN, double&, double) { IRTRN = -1; };
  c.run();
  EXPECT_EQ(c.IDID, 2);
  EXPECT_EQ(c.NSTEP(), 0);
  EXPECT_EQ(c.NFCN(), 2);
  EXPECT_EQ(c.X, 0.0);
  EXPECT_EQ(c.lines(), std::vector<std::string>{header(0.0)});
}

TEST_F(Loop, CallbackStopsAfterAStepAndAfterTheLastStep) {
  c.IOUT = 1;
  act = [](int ICALL, int& IRTRN, double&, double) { IRTRN = ICALL == 3 ? -1 : 0; };
  c.run();
  EXPECT_EQ(c.IDID, 2);
  EXPECT_EQ(c.NACCPT(), 2);
  EXPECT_EQ(c.X, seen.back().X);
  EXPECT_NEAR(c.work(7), seen.back().X - seen.back().XPREV, 1e-15);

  seen.clear();
  c.X = 0.0;
  c.work(7) = 0.0;
  act = [](int, int& IRTRN, double&, double X) { IRTRN = X < 1.0 - 1e-9 ? 1 : -1; };
  c.run();
  EXPECT_EQ(c.IDID, 2);
  EXPECT_DOUBLE_EQ(c.X, 1.0);
}

// IRTRN = 2 asks for k1 anew at every head; those evaluations are not counted, also at the head
// that repeats a rejected step. Set-up counts 2 evaluations, but with a given H only one is made.
TEST_F(Loop, ReevaluationsAfterIrtrnTwoAreNotCounted) {
  c.f = counted_decay;
  c.IOUT = 1;
  c.work(7) = 1.0;  // too large: the first attempt is rejected
  c.RTOL = c.ATOL = {1e-10, 1e-10};
  act = [](int, int& IRTRN, double&, double) { IRTRN = 2; };
  c.run();
  EXPECT_EQ(c.IDID, 1);
  EXPECT_GT(c.NSTEP(), c.NACCPT());
  EXPECT_EQ(evaluations, c.NFCN() - 1 + c.NSTEP());
}

TEST_F(Loop, LastStepIsStretchedByUpToOnePercent) {
  c.f = zero;
  c.IOUT = 1;
  c.work(7) = 1.0;
  c.XEND = 1.005;
  c.run();
  EXPECT_EQ(c.IDID, 1);
  EXPECT_EQ(c.NSTEP(), 1);
  EXPECT_EQ(c.X, 1.005);

  seen.clear();
  c.X = 0.0;
  c.XEND = 1.02;
  c.work(7) = 1.0;
  c.run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].X, 1.0);
  EXPECT_DOUBLE_EQ(seen[2].X, 1.02);
}

TEST_F(Loop, BackwardIntegrationWithDenseOutput) {
  c.X = 1.0;
  c.XEND = 0.0;
  c.Y = {std::exp(-1.0), 2.0 * std::exp(-1.0)};
  c.RTOL = c.ATOL = {1e-10, 1e-10};
  c.IOUT = 2;
  c.iwork(5) = 2;
  c.run();
  EXPECT_EQ(c.IDID, 1);
  EXPECT_NEAR(c.X, 0.0, 1e-15);
  EXPECT_NEAR(c.Y[0], 1.0, 1e-8);
  EXPECT_NEAR(c.Y[1], 2.0, 2e-8);
  ASSERT_GT(seen.size(), 2u);
  for (size_t k = 1; k < seen.size(); ++k) {
    EXPECT_LT(seen[k].X, seen[k].XPREV);
    EXPECT_NEAR(seen[k].dense, std::exp(-0.5 * (seen[k].X + seen[k].XPREV)), 1e-8);
  }
  EXPECT_LT(STEPREC.HLAST, 0.0);
}

TEST_F(Loop, StiffnessIsReportedAndTheIntegrationGoesOn) {
  stiff_problem(1, 0);
  c.run();
  EXPECT_EQ(c.IDID, 1);
  const auto lines = c.lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("  THE PROBLEM SEEMS TO BECOME STIFF AT X =  ", 0), 0u) << line;
  }
}

// The message names the start of the step whose verdict it was: the callback, called right
// after that step, stops the integration there.
TEST_F(Loop, StiffnessMessageNamesTheStartOfTheStep) {
  stiff_problem(1, 7);
  c.IOUT = 1;
  std::ostringstream unit7;
  rec::rec_attach_unit(7, unit7);
  act = [&unit7](int, int& IRTRN, double&, double) { IRTRN = unit7.str().empty() ? 0 : -1; };
  c.run();
  rec::rec_detach_unit(7);
  ASSERT_EQ(c.IDID, 2);
  const std::string expected = "  THE PROBLEM SEEMS TO BECOME STIFF AT X =  " +
                               rec::format_free_real(seen.back().XPREV) + "\n" + header(c.X) +
                               "\n";
  EXPECT_EQ(unit7.str(), expected);
}

TEST_F(Loop, StiffnessEndsASilentIntegration) {
  stiff_problem(1, -1);
  c.IOUT = 1;
  c.run();
  EXPECT_EQ(c.IDID, -4);
  EXPECT_EQ(c.messages, "");
  EXPECT_LT(c.X, 5.0);
  EXPECT_EQ(c.X, seen.back().X);  // the step that gave the verdict is not taken over
  EXPECT_EQ(c.NACCPT(), seen.back().ICALL);
}

TEST_F(Loop, NegativeStiffnessPeriodSwitchesTheTestOff) {
  stiff_problem(-1, -1);
  c.run();
  EXPECT_EQ(c.IDID, 1);
}

// NMAX + 10 does not fit 32 bits here; the test must still be off, not run with a wrapped period.
TEST_F(Loop, StiffnessTestStaysOffWithTheLargestStepLimit) {
  stiff_problem(-1, -1);
  c.iwork(1) = std::numeric_limits<int>::max();
  c.run();
  EXPECT_EQ(c.IDID, 1);
}

TEST_F(Loop, NotANumberEndsAtTheStepLimit) {
  c.f = not_a_number;
  c.iwork(1) = 20;
  c.run();
  EXPECT_EQ(c.IDID, -2);
  EXPECT_EQ(c.NSTEP(), 21);
  EXPECT_EQ(c.NACCPT(), 0);
  EXPECT_TRUE(std::isnan(c.work(7)));
  EXPECT_EQ(c.lines().back(), "  MORE THAN NMAX = 20 STEPS ARE NEEDED");
}

// y1 = 1e-300 with y1' = 1 / y1 overflows in the first steps: the new solution is not finite,
// its error would count as zero, and yet every such step is rejected until it is too small.
TEST_F(Loop, NewSolutionThatIsNotFiniteIsRejected) {
  c.f = reciprocal;
  c.N = 3;
  c.Y = {1e-300, 1.0, 1.0};
  c.RTOL = c.ATOL = {1e-6};
  c.X = 1e300;
  c.XEND = 1.0;
  c.work(7) = -1e300;
  c.run();
  EXPECT_EQ(c.IDID, -3);
  EXPECT_EQ(c.NACCPT(), 0);
  EXPECT_GT(c.NSTEP(), 1);
  EXPECT_EQ(c.Y, (std::vector<double>{1e-300, 1.0, 1.0}));
  EXPECT_EQ(c.X, 1e300);
}

TEST_F(Loop, RejectionsBeforeTheFirstAcceptanceCountOnlyAsSteps) {
  c.work(7) = 1.0;
  c.RTOL = c.ATOL = {1e-10, 1e-10};
  c.run();
  EXPECT_EQ(c.IDID, 1);
  EXPECT_GT(c.NSTEP() - c.NACCPT() - c.NREJCT(), 0);
  EXPECT_EQ(c.NFCN(), 2 + 12 * c.NACCPT() + 11 * (c.NSTEP() - c.NACCPT()));
}

struct ModeCase {
  int IOUT;
  int extra_per_accepted;  // evaluations of the dense output
};

TEST_F(Loop, CallbackModes) {
  for (const ModeCase m : {ModeCase{0, 0}, ModeCase{1, 0}, ModeCase{2, 3}, ModeCase{4, 0}}) {
    SCOPED_TRACE(m.IOUT);
    seen.clear();
    Call run;
    run.solout = logging;
    run.IOUT = m.IOUT;
    STEPREC.HLAST = 0.0;
    run.run();
    ASSERT_EQ(run.IDID, 1);
    const int rejected = run.NSTEP() - run.NACCPT();
    EXPECT_EQ(run.NFCN(), 2 + (12 + m.extra_per_accepted) * run.NACCPT() + 11 * rejected);
    const size_t calls = m.IOUT == 0 ? 0 : m.IOUT == 4 ? 1 : 1 + run.NACCPT();
    EXPECT_EQ(seen.size(), calls);
    if (m.IOUT == 1) {
      EXPECT_EQ(STEPREC.HLAST, 1.0);
    }
    if (m.IOUT == 2) {
      EXPECT_NEAR(STEPREC.HLAST, seen.back().X - seen.back().XPREV, 1e-15);
    }
  }
}

// Mode 3: the callback is called, and the dense output prepared, only after the steps that reach
// the point it asked for.
TEST_F(Loop, ModeThreeCallsOnlyWhenTheRequestedPointIsReached) {
  c.IOUT = 3;
  c.iwork(5) = 2;
  c.RTOL = c.ATOL = {1e-10, 1e-10};
  act = [](int, int&, double& XOUT, double X) { XOUT = X + 0.3; };
  c.run();
  EXPECT_EQ(c.IDID, 1);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].ICALL, 1);
  for (size_t k = 1; k < seen.size(); ++k) {
    EXPECT_GE(seen[k].X, seen[k - 1].X + 0.3);
    EXPECT_GT(seen[k].ICALL, seen[k - 1].ICALL);
  }
  const int prepared = static_cast<int>(seen.size()) - 1;
  EXPECT_LT(prepared, c.NACCPT());
  EXPECT_EQ(c.NFCN(), 2 + 12 * c.NACCPT() + 3 * prepared + 11 * (c.NSTEP() - c.NACCPT()));
}

TEST_F(Loop, HmaxCapsProposalsButNotTheGivenFirstStep) {
  c.f = zero;
  c.IOUT = 1;
  c.work(7) = 0.05;
  c.work(6) = 0.01;
  c.run();
  ASSERT_EQ(c.IDID, 1);
  EXPECT_EQ(seen[1].X, 0.05);
  for (size_t k = 2; k + 1 < seen.size(); ++k) {
    EXPECT_NEAR(seen[k].X - seen[k].XPREV, 0.01, 1e-12);
  }
}

}  // namespace
}  // namespace erk8::tests
