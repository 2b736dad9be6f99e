// bench_detest: the solvers on DETEST, the 25 non-stiff problems of classes A to E on [0, 20],
// at rtol = atol = 1e-3 ... 1e-13 (one per decade), and on A3 (y' = y cos t) at 21 tolerances
// from 1e-10 to 1e-12. The achieved error is the scaled error at t = 20, max_i |y_i - ref_i| /
// (1 + |ref_i|), the error in the controller's own weights over the tolerance's common value; the
// relative max-norm error of bench_erk8, max_i |y_i - ref_i| / max_i |ref_i|, is given beside it.
// Writes detest.tsv and detest_a3.tsv for bench/detest/plot.py and prints a summary: how often
// the error exceeds 10 and 100 times the tolerance, and the guarded estimate's evaluations over
// the default's at equal achieved error.
//
// Usage: bench_detest [--quick] [--per-decade N] [--out DIR]
//   --quick: one tolerance, no summary; --per-decade N: N tolerances per decade (1 ... 100)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "detest/detest.hpp"
#include "measure.hpp"
#include "solvers.hpp"

namespace bench::detest {

namespace {

const std::vector<std::string> solver_names = {"erk8-modern", "erk8-guarded", "odeint-rkf78",
                                               "gsl-rk8pd"};
constexpr char classes[] = {'A', 'B', 'C', 'D', 'E'};

struct Run {
  std::string problem;
  std::string solver;
  double tolerance = 0.0;
  double error = NAN;
  double relative = NAN;
  std::int64_t evaluations = 0;
  Outcome outcome;
  double ratio() const { return error / tolerance; }
};

Run run(const Problem& problem, const std::vector<double>& ref, const std::string& solver,
        double tolerance) {
  Run r;
  r.problem = problem.name;
  r.solver = solver;
  r.tolerance = tolerance;
  CountedRhs counted(problem);
  r.outcome = find_solver(solver)->solve(counted, problem, tolerance);
  r.evaluations = counted.count();
  if (r.outcome.failure.empty()) {
    r.error = scaled_error(r.outcome.y, ref);
    r.relative = relative_error(r.outcome.y, ref);
  }
  return r;
}

std::vector<Run> sweep(const std::vector<Problem>& problems, const References& refs,
                       const std::vector<double>& tolerances) {
  std::vector<Run> runs;
  for (const Problem& problem : problems) {
    const std::vector<double>& ref = refs.at(problem.name);
    if (ref.size() != problem.y0.size()) throw std::runtime_error("reference of " + problem.name);
    for (const std::string& solver : solver_names) {
      for (const double tolerance : tolerances) {
        runs.push_back(run(problem, ref, solver, tolerance));
      }
    }
  }
  return runs;
}

void write(const std::string& path, const std::vector<Run>& runs) {
  std::ofstream out(path);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << "problem\tsolver\ttolerance\terror\tratio\trelative\tevaluations\tsteps\trejected\t"
         "failure\n";
  char line[256];
  for (const Run& r : runs) {
    std::snprintf(line, sizeof line, "%s\t%s\t%.6e\t%.6e\t%.4g\t%.6e\t%lld\t%lld\t%lld\t",
                  r.problem.c_str(), r.solver.c_str(), r.tolerance, r.error, r.ratio(), r.relative,
                  static_cast<long long>(r.evaluations), static_cast<long long>(r.outcome.steps),
                  static_cast<long long>(r.outcome.rejected));
    out << line << r.outcome.failure << '\n';
  }
}

// The guarded estimate's evaluations over the default's at equal achieved error: the geometric
// mean over every problem and every decade 1e-3 ... 1e-13 that both lines reach.
void cost_ratio(const std::vector<Run>& runs, const std::vector<Problem>& problems) {
  double log_sum = 0.0;
  int count = 0;
  for (const Problem& p : problems) {
    std::map<std::string, std::vector<WorkPoint>> lines;
    for (const Run& r : runs) {
      if (r.problem == p.name && r.outcome.failure.empty()) {
        lines[r.solver].push_back({r.error, double(r.evaluations)});
      }
    }
    for (int k = 3; k <= 13; ++k) {
      const auto base = cost_at_error(lines["erk8-modern"], std::pow(10.0, -k));
      const auto guarded = cost_at_error(lines["erk8-guarded"], std::pow(10.0, -k));
      if (!base || !guarded) continue;
      log_sum += std::log(*guarded / *base);
      ++count;
    }
  }
  std::printf("erk8-guarded / erk8-modern evaluations at equal error: geometric mean %.4f over "
              "%d (problem, decade) pairs\n",
              std::exp(log_sum / count), count);
}

// How often the error exceeds 10 times the tolerance outside class D and 100 times anywhere.
struct Exceeded {
  int above10 = 0;
  int above100 = 0;
  void count(const std::string& problem, double ratio) {
    if (ratio > 10.0 && problem[0] != 'D') ++above10;
    if (ratio > 100.0) ++above100;
  }
};

void summary(const std::vector<Run>& runs, const std::vector<Run>& a3) {
  std::printf("%-14s %5s %9s %22s %22s %21s\n", "solver", "runs", "failures",
              "scaled: >10x (not D)", "relative: >10x (not D)", "A3 sweep error/tol");
  std::printf("%-14s %5s %9s %22s %22s\n", "", "", "", "/ >100x", "/ >100x");
  for (const std::string& solver : solver_names) {
    int total = 0, failed = 0;
    Exceeded scaled, relative;
    for (const Run& r : runs) {
      if (r.solver != solver) continue;
      ++total;
      if (!r.outcome.failure.empty()) ++failed;
      scaled.count(r.problem, r.ratio());
      relative.count(r.problem, r.relative / r.tolerance);
    }
    double low = INFINITY, high = 0.0;
    for (const Run& r : a3) {
      if (r.solver != solver) continue;
      low = std::min(low, r.ratio());
      high = std::max(high, r.ratio());
    }
    std::printf("%-14s %5d %9d %17d / %2d %17d / %2d %10.3g ... %-8.3g\n", solver.c_str(), total,
                failed, scaled.above10, scaled.above100, relative.above10, relative.above100, low,
                high);
  }
  std::printf("\nruns above 10 / 100 times the tolerance, per class (scaled error)\n%-14s", "solver");
  for (const char c : classes) std::printf(" %9c", c);
  std::printf("\n");
  for (const std::string& solver : solver_names) {
    std::printf("%-14s", solver.c_str());
    for (const char c : classes) {
      int above10 = 0, above100 = 0;
      for (const Run& r : runs) {
        if (r.solver != solver || r.problem[0] != c) continue;
        above10 += r.ratio() > 10.0;
        above100 += r.ratio() > 100.0;
      }
      std::printf(" %4d / %2d", above10, above100);
    }
    std::printf("\n");
  }
  for (const Run& r : runs) {
    if (r.ratio() > 10.0) {
      std::printf("  %s %s tol %.0e: error / tol = %.3g\n", r.solver.c_str(), r.problem.c_str(),
                  r.tolerance, r.ratio());
    }
  }
}

int run_all(int argc, char** argv) {
  bool quick = false;
  int per_decade = 1;
  std::string out_dir = ".";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (arg == "--per-decade" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1 &&
               std::atoi(argv[i + 1]) <= 100) {
      per_decade = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_detest [--quick] [--per-decade 1..100] [--out DIR]\n");
      return 2;
    }
  }
  const References refs = read_references(BENCH_DETEST_REFERENCE);
  const std::vector<Problem> all = problems();
  std::vector<double> tolerances;
  for (int k = 3 * per_decade; k <= 13 * per_decade; ++k) {
    tolerances.push_back(std::pow(10.0, -double(k) / per_decade));
  }
  if (quick) tolerances = {1.0e-6};
  const std::vector<Run> runs = sweep(all, refs, tolerances);
  write(out_dir + "/detest.tsv", runs);
  std::vector<double> a3_tolerances;
  for (int k = 0; k <= 20; ++k) a3_tolerances.push_back(std::pow(10.0, -10.0 - k / 10.0));
  std::vector<Problem> a3_only;
  std::copy_if(all.begin(), all.end(), std::back_inserter(a3_only),
               [](const Problem& p) { return p.name == "A3"; });
  const std::vector<Run> a3 = sweep(a3_only, refs, quick ? tolerances : a3_tolerances);
  write(out_dir + "/detest_a3.tsv", a3);
  for (const Run& r : runs) {
    if (!r.outcome.failure.empty()) {
      std::fprintf(stderr, "bench_detest: %s on %s at %.0e: %s\n", r.solver.c_str(),
                   r.problem.c_str(), r.tolerance, r.outcome.failure.c_str());
      return 1;
    }
  }
  summary(runs, a3);
  if (!quick) cost_ratio(runs, all);
  return 0;
}

}  // namespace

}  // namespace bench::detest

int main(int argc, char** argv) {
  try {
    return bench::detest::run_all(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_detest: %s\n", e.what());
    return 1;
  }
}
