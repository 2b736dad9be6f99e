// Ensembles on threads: results equal to serial solves bit for bit whatever the thread count,
// failures reported by index, dynamic hand-out, and the progress callback. The lanes stepped in
// lockstep are in test_lockstep.cpp (a unit of its own, as its instantiations take long to build).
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
using erk8::tests::same_bits;

void expect_equal_to_solve(const erk8::MemberResult& m, const erk8::Result& r) {
  SCOPED_TRACE("member " + std::to_string(m.index));
  EXPECT_FALSE(m.threw);
  EXPECT_EQ(m.status, r.status);
  EXPECT_EQ(m.message, r.message);
  EXPECT_TRUE(same_bits(m.t, r.t));
  EXPECT_TRUE(same_bits(m.y, r.y));
  EXPECT_TRUE(same_bits(m.next_step_size, r.next_step_size));
  EXPECT_EQ(m.counts.nfev, r.counts.nfev);
  EXPECT_EQ(m.counts.nstep, r.counts.nstep);
  EXPECT_EQ(m.counts.naccept, r.counts.naccept);
  EXPECT_EQ(m.counts.nreject, r.counts.nreject);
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
    sum += r.counts;
  }
  EXPECT_EQ(result.totals.members, count);
  EXPECT_EQ(result.totals.succeeded, count);
  EXPECT_EQ(result.totals.counts.nfev, sum.nfev);
  EXPECT_EQ(result.totals.counts.naccept, sum.naccept);
}

INSTANTIATE_TEST_SUITE_P(Counts, EnsembleThreads, testing::Values(1u, 2u, 8u));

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
