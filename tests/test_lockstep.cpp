// Ensembles whose members are stepped in lockstep, K lanes per thread: every member bit for bit
// its own solve whatever the lanes and threads, the lanes' interleaving, right-hand sides that
// evaluate all lanes at once, and the lane counts refused.
#include <erk8/ensemble.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ensemble_fixture.hpp"

namespace {

using erk8::tests::GridStudy;
using erk8::tests::MixedStudy;

// Every member, whatever the lanes and threads, as run_member solves it alone: solve's result, or
// the exception of its build or solve.
TEST(Ensemble, LockstepMembersEqualTheirOwnSolveBitForBit) {
  const std::size_t count = 52;
  const MixedStudy build;
  std::vector<erk8::MemberResult> alone;
  for (std::size_t i = 0; i < count; ++i) {
    alone.push_back(erk8::detail::run_member(i, build, true, true));
  }
  // The study means what it says: each way of ending is there.
  EXPECT_TRUE(alone[2].stiff_at.has_value());
  const std::pair<std::size_t, erk8::Status> endings[] = {
      {3, erk8::Status::step_limit}, {4, erk8::Status::nonfinite},
      {5, erk8::Status::nonfinite}, {15, erk8::Status::stiff}};
  for (const auto& [i, status] : endings) EXPECT_EQ(alone[i].status, status) << i;
  for (std::size_t i : {6, 9, 12}) EXPECT_TRUE(alone[i].threw) << i;
  struct Case {
    unsigned lanes;
    unsigned threads;
  };
  for (const Case c : {Case{2, 1}, Case{4, 1}, Case{8, 1}, Case{4, 3}, Case{8, 2}, Case{0, 4}}) {
    SCOPED_TRACE(std::to_string(c.lanes) + " lanes, " + std::to_string(c.threads) + " threads");
    const erk8::EnsembleResult result =
        erk8::ensemble(count, build, {.threads = c.threads, .lanes = c.lanes});
    ASSERT_EQ(result.members.size(), count);
    for (std::size_t i = 0; i < count; ++i) erk8::tests::expect_same(result.members[i], alone[i]);
  }
}

// y' = -y, logging which member each evaluation is for.
struct LoggedDecay {
  std::size_t member;
  std::vector<std::size_t>* log;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    log->push_back(member);
    dydt[0] = -y[0];
  }
};

TEST(Ensemble, LanesInterleaveTheStagesOfTheirMembers) {
  std::vector<std::size_t> log;
  const auto build = [&](std::size_t i) {
    return erk8::Member<LoggedDecay>{LoggedDecay{i, &log}, 0.0, 1.0, {1.0}, {}};
  };
  erk8::ensemble(4, build, {.threads = 1, .lanes = 4});
  // Each member's start takes two evaluations; then stage by stage, lane by lane.
  ASSERT_GT(log.size(), 8u + 44u);
  for (std::size_t k = 0; k < 44; ++k) EXPECT_EQ(log[8 + k], k % 4) << k;
}

// A damped oscillator that also evaluates all lanes at once, with the same operations. The
// lanes' evaluation throws when a lane's damping is negative; operator() never does.
struct LaneDamped {
  double damping = 0.0;
  template <class Number>
  static void derivative(const Number& damping, std::span<const Number> y,
                         std::span<Number> dydt) {
    dydt[0] = y[1];
    dydt[1] = -y[0] - damping * y[1] / sqrt(1.0 + y[0] * y[0]);
  }
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    using std::sqrt;
    derivative(damping, y, dydt);
  }
  template <std::size_t K>
  static void lanes(std::span<const LaneDamped* const, K> members,
                    const erk8::Lanes<static_cast<int>(K)>&,
                    std::span<const erk8::Lanes<static_cast<int>(K)>> y,
                    std::span<erk8::Lanes<static_cast<int>(K)>> dydt) {
    for (const LaneDamped* m : members) {
      if (m->damping < 0.0) throw std::runtime_error("no lanes for negative damping");
    }
    derivative(erk8::gather(members, &LaneDamped::damping), y, dydt);
  }
};

TEST(Ensemble, LaneWiseRightHandSidesGiveEveryMemberItsOwnSolve) {
  static_assert(erk8::LaneRightHandSide<LaneDamped, 4>);
  static_assert(!erk8::LaneRightHandSide<LoggedDecay, 4>);
  // Lengths, tolerances and grids differ; member 9 makes its lanes' evaluations throw, so they
  // are solved again one at a time.
  const auto build = [](std::size_t i) {
    const double k = static_cast<double>(i % 7);
    erk8::Member<LaneDamped> m{{i == 9 ? -0.1 : 0.1 * k}, 0.0, 2.0 + k, {1.0, 0.5}, {}};
    m.options.rtol = m.options.atol = i % 2 == 0 ? 1e-10 : 1e-7;
    m.options.t_eval = {1.0, 2.0};
    return m;
  };
  const std::size_t count = 30;
  for (unsigned lanes : {2u, 4u, 8u}) {
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    const erk8::EnsembleResult result =
        erk8::ensemble(count, build, {.threads = 2, .lanes = lanes});
    for (std::size_t i = 0; i < count; ++i) {
      erk8::tests::expect_same(result.members[i], erk8::detail::run_member(i, build, true, true));
    }
  }
}

// y1' = 1 / y1 from y1 = 1e-300 overflows in the first steps: a trial's new solution is not
// finite while its error counts as zero, and every such trial is rejected until the step is too
// small, which ends the run as nonfinite. Its lanes' neighbours, y' = 1 / y from 1, run on.
struct Reciprocal {
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    for (std::size_t i = 0; i < y.size(); ++i) dydt[i] = 1.0 / y[i];
  }
};

TEST(Ensemble, LanesRejectTrialsWhoseNewSolutionIsNotFinite) {
  const auto build = [](std::size_t i) {
    erk8::Member<Reciprocal> m{{}, 1e300, 1.0, {1e-300, 1.0, 1.0}, {}};
    m.options.rtol = m.options.atol = 1e-6;
    m.options.first_step = -1e300;
    if (i % 2 == 1) m = {{}, 0.0, 1.0, {1.0, 2.0, 3.0}, {}};
    return m;
  };
  const erk8::MemberResult overflowing = erk8::detail::run_member(0, build, true, true);
  EXPECT_EQ(overflowing.status, erk8::Status::nonfinite);
  EXPECT_EQ(overflowing.counts.naccept, 0);
  for (unsigned lanes : {2u, 8u}) {
    const erk8::EnsembleResult result = erk8::ensemble(6, build, {.threads = 1, .lanes = lanes});
    for (std::size_t i = 0; i < 6; ++i) {
      erk8::tests::expect_same(result.members[i], erk8::detail::run_member(i, build, true, true));
    }
  }
}

// A ring of damped components, y_i' = y_(i+1) - c y_i / (1 + y_i^2), whose member throws at
// a given evaluation (0: never); the counter is the member's own.
struct Ring {
  double c = 0.0;
  int throw_at = 0;
  int evaluations = 0;
  void operator()(double, std::span<const double> y, std::span<double> dydt) {
    if (++evaluations == throw_at) throw std::runtime_error("ring broke");
    const std::size_t n = y.size();
    for (std::size_t i = 0; i < n; ++i) dydt[i] = y[(i + 1) % n] - c * y[i] / (1.0 + y[i] * y[i]);
  }
};

// The lanes' evaluation takes two ways: with every lane in the trial and up to 4 components,
// the lanes' calls side by side; with more components, or some lanes out (rejected trials, the
// last members), one after another. Members on both sides of that size, some throwing in the
// middle of a trial, are each their own solve.
TEST(Ensemble, LanesOfEverySizeAndTheirThrowsAreTheirMembersOwn) {
  const std::size_t count = 23;
  for (std::size_t n : {1u, 4u, 5u, 7u}) {
    const auto build = [n](std::size_t i) {
      erk8::Member<Ring> m{{0.5 + 0.1 * static_cast<double>(i % 5), i % 6 == 2 ? 60 : 0},
                           0.0, 3.0, std::vector<double>(n), {}};
      for (std::size_t j = 0; j < n; ++j) m.y0[j] = 1.0 / static_cast<double>(1 + j + i % 3);
      m.options.rtol = m.options.atol = 1e-9;
      return m;
    };
    for (unsigned lanes : {4u, 8u}) {
      SCOPED_TRACE(std::to_string(n) + " components, " + std::to_string(lanes) + " lanes");
      const erk8::EnsembleResult result =
          erk8::ensemble(count, build, {.threads = 1, .lanes = lanes});
      for (std::size_t i = 0; i < count; ++i) {
        const erk8::MemberResult alone = erk8::detail::run_member(i, build, true, true);
        EXPECT_EQ(alone.threw, i % 6 == 2) << i;
        erk8::tests::expect_same(result.members[i], alone);
      }
    }
  }
}

// The lanes' square root, two lanes per instruction, gives std::sqrt's bits in every lane, NaN
// of a negative number and signed zero included.
TEST(Ensemble, LaneSquareRootsAreStdSqrtInEveryLane) {
  const double values[8] = {2.0,  1e-310, -0.0, -1.0, std::numeric_limits<double>::infinity(),
                            0.81, 1e300,  std::numeric_limits<double>::quiet_NaN()};
  erk8::Lanes<8> lanes;
  for (int l = 0; l < 8; ++l) lanes[l] = values[l];
  const erk8::Lanes<8> roots = sqrt(lanes);
  for (int l = 0; l < 8; ++l) {
    EXPECT_TRUE(erk8::tests::same_bits(roots[l], std::sqrt(values[l]))) << values[l];
  }
}

TEST(Ensemble, LanesOutsideTheOfferedCountsAreRefused) {
  for (unsigned lanes : {3u, 16u}) {
    try {
      erk8::ensemble(1, GridStudy{}, {.lanes = lanes});
      ADD_FAILURE() << lanes << " lanes accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "erk8::ensemble: lanes = " + std::to_string(lanes) +
                                           ": must be 0 (the library's choice), 1, 2, 4 or 8");
    }
  }
}

}  // namespace
