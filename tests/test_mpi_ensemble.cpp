// The MPI layer of ensembles, run under mpirun with several ranks: every test is collective.
// Rank 0 checks the gathered results against the single-process run bit for bit.
#include <erk8/mpi/ensemble.hpp>
#include <gtest/gtest.h>
#include <mpi.h>

#include <stdexcept>
#include <vector>

#include "../src/mpi/wire.hpp"
#include "ensemble_fixture.hpp"

namespace {

using erk8::tests::GridStudy;

int rank() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

class MpiEnsemble : public testing::TestWithParam<unsigned> {};

TEST_P(MpiEnsemble, GathersTheSingleProcessResultsBitForBit) {
  const std::size_t count = 150;
  const GridStudy build{.failures = true};
  const erk8::EnsembleResult gathered =
      erk8::mpi::ensemble(MPI_COMM_WORLD, count, build, {.threads = GetParam()});
  if (rank() != 0) {
    EXPECT_TRUE(gathered.members.empty());
    return;
  }
  const erk8::EnsembleResult single = erk8::ensemble(count, build, {.threads = 1, .lanes = 1});
  ASSERT_EQ(gathered.members.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    erk8::tests::expect_same(gathered.members[i], single.members[i]);
  }
  ASSERT_EQ(gathered.failures.size(), single.failures.size());
  for (std::size_t k = 0; k < single.failures.size(); ++k) {
    EXPECT_EQ(gathered.failures[k].index, single.failures[k].index);
  }
  EXPECT_EQ(gathered.totals.counts.nfev, single.totals.counts.nfev);
  EXPECT_EQ(gathered.totals.failed, single.totals.failed);
  // The throwing member 3 and the member 5 that ran out of steps.
  EXPECT_TRUE(gathered.members[3].threw);
  EXPECT_EQ(gathered.members[3].message, "no orbit here");
  EXPECT_EQ(gathered.members[5].status, erk8::Status::step_limit);
}

INSTANTIATE_TEST_SUITE_P(ThreadsPerRank, MpiEnsemble, testing::Values(1u, 3u));

// Members in lockstep on every rank, with every way of ending, against one at a time.
TEST(MpiEnsembleLockstep, EqualsOneAtATimeBitForBit) {
  const std::size_t count = 91;
  const erk8::tests::MixedStudy build;
  const erk8::EnsembleResult gathered =
      erk8::mpi::ensemble(MPI_COMM_WORLD, count, build, {.threads = 2, .lanes = 8});
  if (rank() != 0) return;
  const erk8::EnsembleResult single = erk8::ensemble(count, build, {.threads = 1, .lanes = 1});
  ASSERT_EQ(gathered.members.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    erk8::tests::expect_same(gathered.members[i], single.members[i]);
  }
}

TEST(MpiEnsembleProgress, CountsEveryRanksMembersOnRankZero) {
  const std::size_t count = 400;
  std::vector<std::size_t> seen;
  const auto progress = [&](std::size_t finished, std::size_t) { seen.push_back(finished); };
  const auto build = [](std::size_t i) {
    return erk8::Member<orbit::ThreeBody>{{}, 0.0, 0.5 + 0.01 * static_cast<double>(i % 10),
                                          orbit::START, {}};
  };
  erk8::mpi::ensemble(MPI_COMM_WORLD, count, build, {.threads = 2, .progress = progress});
  if (rank() != 0) {
    EXPECT_TRUE(seen.empty());
    return;
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), count);
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_GT(seen[k], seen[k - 1]);
}

TEST(MpiEnsembleInput, DifferentCountsThrowOnEveryRank) {
  const auto build = [](std::size_t) { return erk8::Member<orbit::ThreeBody>{}; };
  EXPECT_THROW(erk8::mpi::ensemble(MPI_COMM_WORLD, 10 + static_cast<std::size_t>(rank()), build),
               std::invalid_argument);
}

TEST(MpiEnsembleWire, ResultsThatEndEarlyAreRefused) {
  const erk8::EnsembleResult result = erk8::ensemble(2, GridStudy{}, {.threads = 1});
  std::vector<char> bytes;
  erk8::mpi::detail::serialise(result.members, bytes);
  const std::vector<erk8::MemberResult> back = erk8::mpi::detail::deserialise(bytes);
  ASSERT_EQ(back.size(), 2u);
  erk8::tests::expect_same(back[1], result.members[1]);
  // Each cut ends inside a record (two records of equal size).
  for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2 + 5, std::size_t{3}}) {
    EXPECT_THROW(erk8::mpi::detail::deserialise(std::span(bytes).first(cut)), std::runtime_error)
        << cut;
  }
}

// Fields that a plain run leaves at their defaults: a flag, an optional, a message, the counts.
TEST(MpiEnsembleWire, EveryFieldTravels) {
  erk8::MemberResult m;
  m.index = 7;
  m.status = erk8::Status::stiff;
  m.threw = true;
  m.message = "stiff";
  m.t = -0.25;
  m.y = {1.0, -2.0};
  m.counts = {12, 3, 2, 1};
  m.next_step_size = 1e-3;
  m.stiff_at = -0.125;
  m.t_eval = {0.5};
  m.y_eval = {3.0, 4.0};
  std::vector<char> bytes;
  erk8::mpi::detail::serialise(std::span(&m, 1), bytes);
  const std::vector<erk8::MemberResult> back = erk8::mpi::detail::deserialise(bytes);
  ASSERT_EQ(back.size(), 1u);
  erk8::tests::expect_same(back[0], m);
}

}  // namespace

// GoogleTest inside MPI: rank 0 prints, every rank runs every test, and the exit code reports a
// failure on any rank.
int main(int argc, char** argv) {
  int support = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &support);
  testing::InitGoogleTest(&argc, argv);
  if (rank() != 0) {
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  const int failed = RUN_ALL_TESTS();
  int any_failed = 0;
  MPI_Allreduce(&failed, &any_failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return any_failed;
}
