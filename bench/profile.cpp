// bench_profile: one solver on one work-precision problem at one tolerance, solved over and over
// for a while, for a profiler to sample (bench/profile.py). Prints the counts of one solve and
// the time per solve, per evaluation and per step tried (accepted or rejected).
//
// Usage: bench_profile PROBLEM SOLVER TOLERANCE [SECONDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "problems.hpp"
#include "solvers.hpp"

namespace bench {

namespace {

int usage(const std::string& fault) {
  std::string problems;
  for (const Problem& problem : work_precision_problems()) problems += " " + problem.name;
  std::string names;
  for (const Solver& solver : solvers()) names += " " + solver.name;
  std::fprintf(stderr,
               "bench_profile: %s\nusage: bench_profile PROBLEM SOLVER TOLERANCE [SECONDS]\n"
               "  PROBLEM:%s\n  SOLVER:%s\n",
               fault.c_str(), problems.c_str(), names.c_str());
  return 2;
}

// A number from the command line, or NAN when the text is not one.
double parse(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return (end == text || *end != '\0') ? NAN : value;
}

int run(int argc, char** argv) {
  if (argc != 4 && argc != 5) return usage("three or four arguments expected");
  const std::vector<Problem> problems = work_precision_problems();
  const Problem* problem = find_problem(problems, argv[1]);
  if (problem == nullptr) return usage(std::string("unknown problem '") + argv[1] + "'");
  const Solver* solver = find_solver(argv[2]);
  if (solver == nullptr) return usage(std::string("unknown solver '") + argv[2] + "'");
  const double tolerance = parse(argv[3]);
  if (!(tolerance >= 1e-15 && tolerance <= 1e-1)) return usage("TOLERANCE must be 1e-15 to 0.1");
  const double seconds = argc == 5 ? parse(argv[4]) : 2.0;
  if (!(seconds > 0.0 && seconds <= 600.0)) return usage("SECONDS must be above 0, at most 600");

  CountedRhs counted(*problem);
  const Outcome outcome = solver->solve(counted, *problem, tolerance);
  if (!outcome.failure.empty()) throw std::runtime_error(outcome.failure);
  const std::int64_t evaluations = counted.count();

  // Batches of solves lasting at least 50 ms each; the fastest batch gives the times, so that
  // a burst of other work on the machine does not count.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long solves = 0;
  double best = INFINITY;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    const auto batch_start = Clock::now();
    long batch = 0;
    double elapsed = 0.0;
    while (elapsed < 0.05) {
      CountedRhs f(*problem);
      solver->solve(f, *problem, tolerance);
      ++batch;
      elapsed = std::chrono::duration<double>(Clock::now() - batch_start).count();
    }
    best = std::min(best, elapsed / double(batch));
    solves += batch;
  }
  const double tries = double(outcome.steps + std::max<std::int64_t>(outcome.rejected, 0));
  std::printf("problem\tsolver\ttolerance\tevaluations\tsteps\trejected\tsolves\tus_per_solve\t"
              "ns_per_evaluation\tns_per_step\n");
  std::printf("%s\t%s\t%.3g\t%lld\t%lld\t%lld\t%ld\t%.3f\t%.3f\t%.3f\n", problem->name.c_str(),
              solver->name.c_str(), tolerance, static_cast<long long>(evaluations),
              static_cast<long long>(outcome.steps), static_cast<long long>(outcome.rejected),
              solves, best * 1e6, best * 1e9 / double(evaluations), best * 1e9 / tries);
  return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_profile: %s\n", e.what());
    return 1;
  }
}
