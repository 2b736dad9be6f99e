// Ensembles on threads: results equal to serial solves bit for bit whatever the thread count and
// the lanes stepped in lockstep, failures reported by index, dynamic hand-out, and the progress
// callback.
#include <erk8/ensemble.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ensemble_fixture.hpp"

namespace {

using erk8::tests::GridStudy;
using erk8::tests::MixedStudy;
using erk8::tests::same_bits;

void expect_equal_to_solve(const erk8::MemberResult& m, const erk8::Result& r) {
  SCOPED_TRACE("member " + std::to_string(m.index));
  EXPECT_FALSE(m.threw);
  EXPECT_EQ(m.status, r.status);
  EXPECT_EQ(m.message, r.message);
  EXPECT_TRUE(same_bits(m.t, r.t));
  EXPECT_TRUE(same_bits(m.y, r.y));
  EXPECT_TRUE(same_bits(m.h, r.h));
  EXPECT_EQ(m.counts.nfev, r.nfev);
  EXPECT_EQ(m.counts.nstep, r.nstep);
  EXPECT_EQ(m.counts.naccept, r.naccept);
  EXPECT_EQ(m.counts.nreject, r.nreject);
  EXPECT_EQ(m.stiff_at, r.stiff_at);
  EXPECT_TRUE(same_bits(m.t_eval, r.t_eval));
  EXPECT_TRUE(same_bits(m.y_eval, r.y_eval));
}

class EnsembleThreads : public testing::TestWithParam<unsigned> {};

TEST_P(EnsembleThreads, EqualsSerialSolvesBitForBit) {
  const std::size_t count = 40;
  const GridStudy build;
  const erk8::EnsembleResult result = erk8::ensemble(count, build, {.threads = GetParam()});
  ASSERT_EQ(result.members.size(), count);
  EXPECT_TRUE(result.failures.empty());
  erk8::Counts sum;
  for (std::size_t i = 0; i < count; ++i) {
    auto m = build(i);
    const erk8::Result r = erk8::solve(m.rhs, m.t0, m.t1, m.y0, m.options);
    EXPECT_EQ(result.members[i].index, i);
    expect_equal_to_solve(result.members[i], r);
    sum.nfev += r.nfev;
    sum.naccept += r.naccept;
  }
  EXPECT_EQ(result.totals.members, count);
  EXPECT_EQ(result.totals.succeeded, count);
  EXPECT_EQ(result.totals.counts.nfev, sum.nfev);
  EXPECT_EQ(result.totals.counts.naccept, sum.naccept);
}

INSTANTIATE_TEST_SUITE_P(Counts, EnsembleThreads, testing::Values(1u, 2u, 8u));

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

// y' = -y, or a throwing right-hand side, chosen per member.
struct Decay {
  bool fail = false;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    if (fail) throw std::runtime_error("rhs of a failing member");
    dydt[0] = -y[0];
  }
};

TEST(Ensemble, ReportsEveryFailureByIndexAndSolvesTheOthers) {
  // 2: its rhs throws; 4: too few steps; 6: its build throws; 8: refused options.
  const auto build = [](std::size_t i) {
    erk8::Member<Decay> m{Decay{i == 2}, 0.0, 1.0, {1.0}, {}};
    if (i == 4) {
      m.t1 = 50.0;
      m.options.max_steps = 2;
    }
    if (i == 6) throw std::invalid_argument("no parameters for member 6");
    if (i == 8) m.options.rtol = -1.0;
    return m;
  };
  const erk8::EnsembleResult result = erk8::ensemble(10, build, {.threads = 4});
  ASSERT_EQ(result.failures.size(), 4u);
  const std::size_t indices[] = {2, 4, 6, 8};
  const bool threw[] = {true, false, true, true};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(result.failures[k].index, indices[k]);
    EXPECT_EQ(result.failures[k].threw, threw[k]);
    EXPECT_FALSE(result.members[indices[k]].success());
  }
  EXPECT_EQ(result.failures[0].message, "rhs of a failing member");
  EXPECT_EQ(result.failures[1].status, erk8::Status::step_limit);
  EXPECT_EQ(result.failures[1].message, result.members[4].message);
  EXPECT_EQ(result.failures[2].message, "no parameters for member 6");
  EXPECT_NE(result.failures[3].message.find("rtol"), std::string::npos);
  EXPECT_EQ(result.members[2].counts.nfev, 0);
  EXPECT_EQ(result.totals.succeeded, 6u);
  EXPECT_EQ(result.totals.failed, 4u);
  for (std::size_t i : {0, 1, 3, 5, 7, 9}) {
    EXPECT_TRUE(result.members[i].success()) << i;
    EXPECT_NEAR(result.members[i].y[0], std::exp(-1.0), 1e-6);
  }
}

TEST(Ensemble, KeepsOnlyWhatWasAskedFor) {
  const erk8::EnsembleResult result =
      erk8::ensemble(3, GridStudy{}, {.threads = 2, .keep_state = false, .keep_grid = false});
  for (const erk8::MemberResult& m : result.members) {
    EXPECT_TRUE(m.success());
    EXPECT_TRUE(m.y.empty());
    EXPECT_TRUE(m.t_eval.empty());
    EXPECT_TRUE(m.y_eval.empty());
    EXPECT_GT(m.counts.nfev, 0);
    EXPECT_EQ(m.t, orbit::PERIOD);
  }
}

TEST(Ensemble, NoMembersGiveAnEmptyResult) {
  bool called = false;
  const erk8::EnsembleResult result = erk8::ensemble(
      0, [](std::size_t) { return erk8::Member<Decay>{}; },
      {.progress = [&](std::size_t, std::size_t) { called = true; }});
  EXPECT_TRUE(result.members.empty());
  EXPECT_EQ(result.totals.members, 0u);
  EXPECT_FALSE(called);
}

// One member that can finish only after all the others: with a static split of the members
// between two threads it would wait for members queued behind it on its own thread.
TEST(Ensemble, AnotherThreadTakesTheRestWhileOneMemberIsSlow) {
  const std::size_t count = 20;
  std::mutex mutex;
  std::condition_variable others_done;
  std::size_t finished_others = 0;
  bool waited_out = false;
  const auto build = [&](std::size_t i) {
    std::unique_lock lock(mutex);
    if (i == 0) {
      waited_out = !others_done.wait_for(lock, std::chrono::seconds(20),
                                         [&] { return finished_others == count - 1; });
    } else if (++finished_others == count - 1) {
      others_done.notify_all();
    }
    return erk8::Member<Decay>{Decay{}, 0.0, 1.0, {1.0}, {}};
  };
  const erk8::EnsembleResult result = erk8::ensemble(count, build, {.threads = 2});
  EXPECT_FALSE(waited_out);
  EXPECT_EQ(result.totals.succeeded, count);
}

TEST(Ensemble, ProgressCountsUpOneCallAtATime) {
  const std::size_t count = 200;
  std::vector<std::size_t> seen;
  std::atomic<int> inside{0};
  bool overlapped = false;
  const auto progress = [&](std::size_t finished, std::size_t total) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    seen.push_back(finished);
    EXPECT_EQ(total, count);
    inside.fetch_sub(1);
  };
  const auto build = [](std::size_t i) {
    return erk8::Member<Decay>{Decay{}, 0.0, 1.0 + static_cast<double>(i % 7), {1.0}, {}};
  };
  erk8::ensemble(count, build, {.threads = 8, .progress = progress});
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(seen.size(), count);
  for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(seen[k], k + 1);
}

TEST(Ensemble, AnExceptionOfProgressIsRethrownAfterEveryMemberFinished) {
  std::atomic<std::size_t> built{0};
  const auto build = [&](std::size_t) {
    ++built;
    return erk8::Member<Decay>{Decay{}, 0.0, 1.0, {1.0}, {}};
  };
  int calls = 0;
  const auto progress = [&](std::size_t, std::size_t) {
    ++calls;
    throw std::runtime_error("display closed");
  };
  EXPECT_THROW(erk8::ensemble(50, build, {.threads = 4, .progress = progress}),
               std::runtime_error);
  EXPECT_EQ(built.load(), 50u);
  EXPECT_EQ(calls, 1);
}

TEST(Ensemble, WorkerCountFollowsThreadsAndMembers) {
  struct Case {
    unsigned threads;
    std::size_t count;
    unsigned workers;
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  for (const Case& c : {Case{4, 100, 4}, Case{8, 3, 3}, Case{2, 0, 1},
                        Case{0, 100000, hardware}, Case{0, 1, 1}}) {
    EXPECT_EQ(erk8::detail::worker_count(c.threads, c.count), c.workers)
        << c.threads << " threads, " << c.count << " members";
  }
}

}  // namespace
