// bench_erk8: work-precision benchmark of ERK8 against Boost.Odeint and GSL on the relaxation
// oscillator, Arenstorf's orbit and the Pleiades, the cost per step of a particle chain of
// growing length, and the memory of a solve of the longest chain. Prints tables and writes them
// as TSV files for bench/plot.py.
//
// Usage: bench_erk8 [--quick] [--out DIR] [--problem PROBLEM] [--solver SOLVER ...]
//          (DIR by default BENCH_RESULTS_DIR in the build tree; --problem runs the sweep of that
//          problem alone, without the chain's growth and the memory; the --solver options name
//          the solvers to run beside the base of the ratios, erk8-modern, which always runs)
//        bench_erk8 --memory SOLVER|none PARTICLES   (one solve of the chain; prints its memory)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "heap_count.hpp"
#include "measure.hpp"
#include "problems.hpp"
#include "solvers.hpp"

namespace bench {

namespace {

struct Settings {
  bool quick = false;
  std::string out_dir = BENCH_RESULTS_DIR;
  int rounds = 9;                  // measurements per median
  double min_batch_seconds = 0.04;
  std::string problem;             // the one work-precision problem to run; empty for all
  std::vector<std::string> peers;  // the solvers to run beside the base; empty for all
};

// The work-precision problems of the run, in the order of the tables.
std::vector<Problem> problems_of(const Settings& s) {
  std::vector<Problem> chosen;
  for (Problem& problem : work_precision_problems()) {
    if (s.problem.empty() || problem.name == s.problem) chosen.push_back(std::move(problem));
  }
  return chosen;
}

// The solvers of the run: the base of the ratios first, then the peers chosen.
std::vector<Solver> solvers_of(const Settings& s) {
  std::vector<Solver> chosen{solvers().front()};
  for (const Solver& peer : solvers().subspan(1)) {
    if (s.peers.empty() || std::ranges::find(s.peers, peer.name) != s.peers.end()) {
      chosen.push_back(peer);
    }
  }
  return chosen;
}

// rtol = atol from 1e-3 to 1e-13, three points per decade; quick mode takes one.
std::vector<double> tolerance_sweep(const Settings& s) {
  if (s.quick) return {1.0e-8};
  std::vector<double> sweep;
  for (int k = 0; k <= 30; ++k) sweep.push_back(std::pow(10.0, -3.0 - k / 3.0));
  return sweep;
}

constexpr double chain_tolerance = 1.0e-8;
std::vector<int> chain_lengths(const Settings& s) {
  if (s.quick) return {16, 4096};
  std::vector<int> lengths;
  for (int n = 16; n <= 4096; n *= 2) lengths.push_back(n);
  return lengths;
}
constexpr int memory_particles = 4096;

// One solve and its timing.
struct Sample {
  std::string problem;
  std::string solver;
  int particles = 0;
  double tolerance = 0.0;
  double error = NAN;
  std::int64_t evaluations = 0;
  Outcome outcome;
  double seconds = NAN;
};

// Every solver on one problem at each tolerance: one solve for the counts and the result, then
// the timing of those that reached the end. Each round of the timing goes round every solver at
// every tolerance, so that a burst of the machine's load falls on all tolerances alike.
std::vector<Sample> measure_all(const Settings& s, const Problem& problem,
                                const std::vector<double>& tolerances) {
  std::vector<Sample> samples;
  std::vector<std::function<void()>> runs;
  const std::vector<Solver> chosen = solvers_of(s);
  for (const double tolerance : tolerances) {
    for (const Solver& solver : chosen) {
      Sample x;
      x.problem = problem.name;
      x.solver = solver.name;
      x.particles = problem.particles;
      x.tolerance = tolerance;
      CountedRhs counted(problem);
      x.outcome = solver.solve(counted, problem, tolerance);
      x.evaluations = counted.count();
      if (x.outcome.failure.empty()) {
        runs.push_back([&problem, solver, tolerance] {
          CountedRhs f(problem);
          solver.solve(f, problem, tolerance);
        });
      }
      samples.push_back(std::move(x));
    }
  }
  const std::vector<double> seconds = median_seconds(runs, s.rounds, s.min_batch_seconds);
  std::size_t next = 0;
  for (Sample& x : samples) {
    if (x.outcome.failure.empty()) x.seconds = seconds[next++];
  }
  return samples;
}

std::string count_text(std::int64_t count) { return count < 0 ? "-" : std::to_string(count); }

std::string number(double value, const char* format = "%.3g") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// An output file in the results folder; a failure to write it ends the run with a message.
std::ofstream open_output(const Settings& s, const std::string& name) {
  const std::string path = s.out_dir + "/" + name;
  std::filesystem::create_directories(s.out_dir);
  std::ofstream out(path);
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

void print_sample_header() {
  std::printf("%-11s %-19s %8s %10s %10s %9s %8s %11s  %s\n", "problem", "solver", "tol",
              "error", "evals", "steps", "rejected", "time [s]", "note");
}

void print_sample(const Sample& x) {
  std::printf("%-11s %-19s %8.2e %10.3e %10lld %9s %8s %11.4e  %s\n", x.problem.c_str(),
              x.solver.c_str(), x.tolerance, x.error, static_cast<long long>(x.evaluations),
              count_text(x.outcome.steps).c_str(), count_text(x.outcome.rejected).c_str(),
              x.seconds, x.outcome.failure.c_str());
  std::fflush(stdout);
}

void write_samples(std::ofstream& out, const std::vector<Sample>& samples) {
  out << "problem\tparticles\tsolver\ttolerance\terror\tevaluations\tsteps\trejected\tseconds\t"
         "failure\n";
  for (const Sample& x : samples) {
    out << x.problem << '\t' << x.particles << '\t' << x.solver << '\t' << number(x.tolerance, "%.6e")
        << '\t' << number(x.error, "%.6e") << '\t' << x.evaluations << '\t' << x.outcome.steps
        << '\t' << x.outcome.rejected << '\t' << number(x.seconds, "%.6e") << '\t'
        << x.outcome.failure << '\n';
  }
}

std::vector<Sample> work_precision(const Settings& s) {
  std::vector<Sample> samples;
  print_sample_header();
  for (const Problem& problem : problems_of(s)) {
    const std::vector<double> reference = read_reference(
        std::string(BENCH_REFERENCE_DIR) + "/" + problem.name + ".tsv", problem.y0.size());
    for (Sample& sample : measure_all(s, problem, tolerance_sweep(s))) {
      sample.error = relative_error(sample.outcome.y, reference);
      print_sample(sample);
      samples.push_back(std::move(sample));
    }
  }
  return samples;
}

// The work-precision line of one solver on one problem, loosest tolerance first.
std::vector<WorkPoint> line_of(const std::vector<Sample>& samples, const std::string& problem,
                               const std::string& solver, bool by_time) {
  std::vector<WorkPoint> line;
  for (const Sample& x : samples) {
    if (x.problem != problem || x.solver != solver || !x.outcome.failure.empty()) continue;
    line.push_back({x.error, by_time ? x.seconds : double(x.evaluations)});
  }
  return line;
}

// The achieved errors at which the ratios are taken.
constexpr double ratio_levels[] = {1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};

// Each peer's time and evaluations over the base solver's at the same achieved error.
void ratios(const Settings& s, const std::vector<Sample>& samples) {
  const std::vector<Solver> chosen = solvers_of(s);
  const std::string base = chosen.front().name;
  std::ofstream out = open_output(s, "ratios.tsv");
  out << "problem\tlevel\tsolver\ttime_ratio\tevaluation_ratio\n";
  std::printf("\nPeer / %s at equal achieved error (time, evaluations); '-' where one of the two "
              "does not reach the level\n",
              base.c_str());
  std::printf("%-11s %-19s", "problem", "solver");
  for (const double level : ratio_levels) std::printf(" %15.0e", level);
  std::printf("\n");
  for (const Problem& problem : problems_of(s)) {
    const auto base_time = line_of(samples, problem.name, base, true);
    const auto base_evals = line_of(samples, problem.name, base, false);
    for (const Solver& peer : std::span(chosen).subspan(1)) {
      const auto time = line_of(samples, problem.name, peer.name, true);
      const auto evals = line_of(samples, problem.name, peer.name, false);
      std::printf("%-11s %-19s", problem.name.c_str(), peer.name.c_str());
      for (const double level : ratio_levels) {
        const auto t0 = cost_at_error(base_time, level);
        const auto t1 = cost_at_error(time, level);
        const auto e0 = cost_at_error(base_evals, level);
        const auto e1 = cost_at_error(evals, level);
        if (!(t0 && t1 && e0 && e1)) {
          std::printf(" %15s", "-");
          continue;
        }
        std::printf("  %6.2f, %6.2f", *t1 / *t0, *e1 / *e0);
        out << problem.name << '\t' << number(level, "%.0e") << '\t' << peer.name << '\t'
            << number(*t1 / *t0, "%.4f") << '\t' << number(*e1 / *e0, "%.4f") << '\n';
      }
      std::printf("\n");
    }
  }
}

// Time per step and per evaluation of the chain as it grows, at one tolerance.
std::vector<Sample> chain_cost(const Settings& s) {
  std::ofstream out = open_output(s, "chain.tsv");
  std::vector<Sample> samples;
  std::printf("\nParticle chain at rtol = atol = %.0e: cost per step and per evaluation; time "
              "and evaluations over %s's at the same tolerance (the chain has no reference)\n",
              chain_tolerance, solvers_of(s).front().name.c_str());
  std::printf("%9s %-19s %8s %8s %11s %12s %12s %7s %7s\n", "particles", "solver", "evals",
              "steps", "time [s]", "s / step", "s / eval", "time x", "evals x");
  for (const int particles : chain_lengths(s)) {
    const Problem problem = chain(particles);
    const std::vector<Sample> group = measure_all(s, problem, {chain_tolerance});
    const Sample& base = group.front();
    for (const Sample& x : group) {
      std::printf("%9d %-19s %8lld %8s %11.4e %12.4e %12.4e %7.2f %7.2f  %s\n", particles,
                  x.solver.c_str(), static_cast<long long>(x.evaluations),
                  count_text(x.outcome.steps).c_str(), x.seconds,
                  x.seconds / double(x.outcome.steps), x.seconds / double(x.evaluations),
                  x.seconds / base.seconds, double(x.evaluations) / double(base.evaluations),
                  x.outcome.failure.c_str());
      samples.push_back(x);
    }
  }
  write_samples(out, samples);
  std::printf("log-log slope of the time per step against the length:");
  for (const Solver& solver : solvers_of(s)) {
    std::vector<double> lengths;
    std::vector<double> per_step;
    for (const Sample& x : samples) {
      if (x.solver != solver.name || !x.outcome.failure.empty()) continue;
      lengths.push_back(x.particles);
      per_step.push_back(x.seconds / double(x.outcome.steps));
    }
    std::printf(" %s %.2f;", solver.name.c_str(), loglog_slope(lengths, per_step));
  }
  std::printf("\n");
  return samples;
}

// Memory of one solve of the chain, measured in a fresh process so that the resident set of the
// earlier runs does not hide it. "none" measures the process without a solve; the modern face
// is measured once more with its dense solution kept.
constexpr const char* no_solve = "none";
constexpr const char* modern_dense = "erk8-modern-dense";

struct MemoryFigures {
  long rss_before_kib = 0;
  long rss_after_kib = 0;
  long long heap_peak_bytes = 0;  // the most the solve held at once
  long long heap_kept_bytes = 0;  // what its result holds
  long long steps = 0;
};

MemoryFigures memory_of_solve(const std::string& name, int particles) {
  const Problem problem = chain(particles);
  const Solver* solver = find_solver(name);
  if (solver == nullptr && name != no_solve && name != modern_dense) {
    throw std::runtime_error("unknown solver '" + name + "'");
  }
  MemoryFigures m;
  m.rss_before_kib = max_rss_kib();
  const std::int64_t heap_before = heap_in_use();
  reset_heap_peak();
  if (name == modern_dense) {
    const DenseFootprint footprint = modern_dense_footprint(problem, chain_tolerance);
    m.heap_kept_bytes = footprint.result_bytes;
    m.steps = footprint.stored_steps;
  } else if (solver != nullptr) {
    CountedRhs f(problem);
    const Outcome outcome = solver->solve(f, problem, chain_tolerance);
    if (!outcome.failure.empty()) throw std::runtime_error(outcome.failure);
    m.heap_kept_bytes = heap_in_use() - heap_before;
    m.steps = outcome.steps;
  }
  m.heap_peak_bytes = heap_peak() - heap_before;
  m.rss_after_kib = max_rss_kib();
  return m;
}

MemoryFigures measure_in_child(const char* self, const std::string& name) {
  const std::string command =
      std::string(self) + " --memory " + name + " " + std::to_string(memory_particles);
  const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  MemoryFigures m;
  if (!pipe || std::fscanf(pipe.get(), "%ld %ld %lld %lld %lld", &m.rss_before_kib,
                           &m.rss_after_kib, &m.heap_peak_bytes, &m.heap_kept_bytes,
                           &m.steps) != 5) {
    throw std::runtime_error("the memory measurement '" + command + "' failed");
  }
  return m;
}

void memory(const Settings& s, const char* self) {
  std::ofstream out = open_output(s, "memory.tsv");
  const long long dimension = 2LL * memory_particles;
  const long long workspace = 11 * dimension * 8;
  std::printf("\nMemory of one solve of the chain of %d particles (N = %lld components); 11 N "
              "doubles are %lld bytes. The heap is what operator new gave (GSL's malloc is not "
              "counted)\n",
              memory_particles, dimension, workspace);
  std::printf("%-19s %13s %12s %15s %10s %15s %7s\n", "solver", "max RSS [KiB]", "RSS growth",
              "heap peak [B]", "peak / 11N", "heap kept [B]", "steps");
  out << "solver\tparticles\tmax_rss_kib\trss_growth_kib\theap_peak_bytes\theap_kept_bytes\t"
         "steps\tworkspace_bytes\n";
  std::vector<std::string> names{no_solve};
  for (const Solver& solver : solvers_of(s)) names.push_back(solver.name);
  names.push_back(modern_dense);
  std::map<std::string, MemoryFigures> figures;
  for (const std::string& name : names) {
    const MemoryFigures m = measure_in_child(self, name);
    figures[name] = m;
    const long growth = m.rss_after_kib - m.rss_before_kib;
    std::printf("%-19s %13ld %12ld %15lld %10.3f %15lld %7lld\n", name.c_str(), m.rss_after_kib,
                growth, m.heap_peak_bytes, double(m.heap_peak_bytes) / double(workspace),
                m.heap_kept_bytes, m.steps);
    out << name << '\t' << memory_particles << '\t' << m.rss_after_kib << '\t' << growth << '\t'
        << m.heap_peak_bytes << '\t' << m.heap_kept_bytes << '\t' << m.steps << '\t'
        << workspace << '\n';
  }
  const MemoryFigures& dense = figures[modern_dense];
  if (dense.steps > 0) {
    const double per_step = double(dense.heap_kept_bytes - figures["erk8-modern"].heap_kept_bytes) /
                            double(dense.steps);
    std::printf("dense solution: %.0f bytes per stored step = %.3f x 8 N doubles\n", per_step,
                per_step / double(8 * dimension * 8));
  }
}

std::size_t failures(const std::vector<Sample>& samples) {
  std::size_t count = 0;
  for (const Sample& x : samples) count += x.outcome.failure.empty() ? 0 : 1;
  return count;
}

int usage(const std::string& fault) {
  std::string problems;
  for (const Problem& problem : work_precision_problems()) problems += " " + problem.name;
  std::string names;
  for (const Solver& solver : solvers()) names += " " + solver.name;
  std::fprintf(stderr,
               "bench_erk8: %s\nusage: bench_erk8 [--quick] [--out DIR] [--problem PROBLEM] "
               "[--solver SOLVER ...]\n"
               "       bench_erk8 --memory SOLVER|none PARTICLES\n  PROBLEM:%s\n  SOLVER:%s\n",
               fault.c_str(), problems.c_str(), names.c_str());
  return 2;
}

int run(int argc, char** argv) {
  Settings s;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--quick") {
      s.quick = true;
      s.rounds = 1;
      s.min_batch_seconds = 0.0;
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      s.out_dir = args[++i];
    } else if (args[i] == "--problem" && i + 1 < args.size()) {
      s.problem = args[++i];
      if (!find_problem(work_precision_problems(), s.problem)) {
        return usage("unknown problem '" + s.problem + "'");
      }
    } else if (args[i] == "--solver" && i + 1 < args.size()) {
      s.peers.push_back(args[++i]);
      if (!find_solver(s.peers.back())) return usage("unknown solver '" + s.peers.back() + "'");
    } else if (args[i] == "--memory" && args.size() == 3) {
      const int particles = std::atoi(args[i + 2].c_str());
      if (particles < 1 || particles > 1 << 20) return usage("PARTICLES must be 1 to 1048576");
      const MemoryFigures m = memory_of_solve(args[i + 1], particles);
      std::printf("%ld %ld %lld %lld %lld\n", m.rss_before_kib, m.rss_after_kib,
                  m.heap_peak_bytes, m.heap_kept_bytes, m.steps);
      return 0;
    } else {
      return usage("unknown or incomplete argument '" + args[i] + "'");
    }
  }
  std::ofstream samples_out = open_output(s, "workprecision.tsv");  // opened first: fails early
  const std::vector<Sample> samples = work_precision(s);
  write_samples(samples_out, samples);
  samples_out.close();  // complete while the chain and the memory are still measured
  ratios(s, samples);
  std::vector<Sample> chain_samples;
  if (s.problem.empty()) {
    chain_samples = chain_cost(s);
    memory(s, argv[0]);
  }
  // At the quick run's moderate tolerance every solver must reach the end of every problem.
  if (s.quick && (failures(samples) > 0 || failures(chain_samples) > 0)) {
    std::fprintf(stderr, "bench_erk8: a solver failed at the quick run's tolerance\n");
    return 1;
  }
  return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_erk8: %s\n", e.what());
    return 1;
  }
}
