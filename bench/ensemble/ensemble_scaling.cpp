// Throughput of the orbit Monte Carlo ensemble (members per second) on a given number of
// threads, or under mpirun on MPI ranks. Prints one CSV row per run:
// mode,ranks,threads,workers,members,nfev,seconds,members_per_s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <erk8/ensemble.hpp>

#include "../../examples/orbit.hpp"

#ifdef ORBIT_WITH_MPI
#include <erk8/mpi/ensemble.hpp>
#include <mpi.h>
#endif

namespace {

// Carries the parsed options from read_arguments through main into run_once, which times one
// ensemble and hands the seconds and evaluation count back for main to print. In MPI mode main has
// to initialise MPI before the first run_once, which uses MPI_COMM_WORLD, and finalise it after
// the last.
struct Settings {
  bool mpi = false;
  unsigned threads = 1;
  std::size_t members = 12000;
  int repeats = 1;
};

bool read_arguments(int argc, char** argv, Settings& s) {
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string name = argv[k];
    const std::string value = argv[k + 1];
    // Text without a leading number gives 0, so the n > 0 tests below reject it along with zero
    // and negative counts.
    const long n = std::atol(value.c_str());
    if (name == "--mode" && (value == "threads" || value == "mpi")) {
      s.mpi = value == "mpi";
    } else if (name == "--threads" && n > 0) {
      s.threads = static_cast<unsigned>(n);
    } else if (name == "--members" && n > 0) {
      s.members = static_cast<std::size_t>(n);
    } else if (name == "--repeats" && n > 0) {
      s.repeats = static_cast<int>(n);
    } else {
      return false;
    }
  }
  // The loop skips a trailing option that has no value; the even argc exposes it. With "--threads
  // 8 --members", argc is 4 and the result is false.
  return argc % 2 == 1;
}

// Seconds for one ensemble run; the total evaluations go to nfev, which shows that every run
// did the same work.
double run_once(const Settings& s, std::int64_t& nfev) {
  const orbit::Study study;
  const erk8::EnsembleOptions options{.threads = s.threads, .keep_grid = false};
  const auto start = std::chrono::steady_clock::now();
#ifdef ORBIT_WITH_MPI
  if (s.mpi) {
    // Ranks wait for one another before the work, though the clock is already running, so the wait
    // counts in the seconds.
    MPI_Barrier(MPI_COMM_WORLD);
    nfev = erk8::mpi::ensemble(MPI_COMM_WORLD, s.members, study, options).totals.counts.nfev;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return seconds.count();
  }
#endif
  nfev = erk8::ensemble(s.members, study, options).totals.counts.nfev;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  return seconds.count();
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!read_arguments(argc, argv, s)) {
    std::fprintf(stderr,
                 "usage: ensemble_scaling [--mode threads|mpi] [--threads N] [--members N] "
                 "[--repeats N]\n");
    return 2;
  }
  int rank = 0;
  int ranks = 1;
#ifdef ORBIT_WITH_MPI
  if (s.mpi) {
    int support = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &support);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  }
#else
  if (s.mpi) {
    std::fprintf(stderr, "ensemble_scaling: built without MPI (RELAX_MPI=OFF)\n");
    return 2;
  }
#endif
  for (int r = 0; r < s.repeats; ++r) {
    std::int64_t nfev = 0;
    const double seconds = run_once(s, nfev);
    // The seconds are those measured on rank 0; the other ranks run the ensemble but print
    // nothing.
    if (rank == 0) {
      // Threads are counted per rank: 4 ranks with 8 threads give 32 workers.
      std::printf("%s,%d,%u,%u,%zu,%lld,%.4f,%.1f\n", s.mpi ? "mpi" : "threads", ranks, s.threads,
                  static_cast<unsigned>(ranks) * s.threads, s.members,
                  static_cast<long long>(nfev), seconds, static_cast<double>(s.members) / seconds);
      std::fflush(stdout);
    }
  }
#ifdef ORBIT_WITH_MPI
  // Finalises only in the mode that called MPI_Init_thread above.
  if (s.mpi) MPI_Finalize();
#endif
  return 0;
}
