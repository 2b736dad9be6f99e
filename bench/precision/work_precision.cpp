// bench_precision: work-precision in extended precision. erk8 against Boost.Odeint's
// runge_kutta_fehlberg78 on the same number type, boost::multiprecision::float128 (__float128
// through libquadmath) and cpp_bin_float_50, on Arenstorf's orbit and Kepler's orbit of
// eccentricity 0.9, at rtol = atol from 1e-15 down to 1e-30 (float128) and 1e-40
// (cpp_bin_float_50); erk8 also on the raw __float128, which Odeint cannot take (it needs the
// wrapper's functions), against Odeint on the wrapper. Prints the samples and Odeint's
// evaluations and time over erk8's at equal achieved error, and writes them to
// DIR/work_precision.csv and DIR/ratios.csv (type: erk8's number type).
//
// Usage: bench_precision [--quick] [--out DIR]   (DIR by default BENCH_PRECISION_DIR in the
// build tree; --quick: two tolerances, to show that it builds and runs)
//        bench_precision --cell SOLVER TYPE PROBLEM TOLERANCE   (one solve, for a profiler:
// SOLVER erk8 or odeint-rkf78, TYPE float128, __float128 (erk8 only) or bin50, PROBLEM
// arenstorf or kepler-0.9; prints its evaluations and steps)
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/float128.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <erk8/erk8.hpp>
#include <erk8/quad.hpp>

#include "closed_form.hpp"
#include "measure.hpp"
#include "precision/odeint_rkf78.hpp"
#include "problems.hpp"

namespace bench::precision {

namespace {

using Quad = boost::multiprecision::float128;
using Bin50 = boost::multiprecision::cpp_bin_float_50;
using RawQuad = __float128;
const std::string RAW_TYPE = "__float128";  // erk8's samples on the raw type

// One solve of --cell.
struct Cell {
  std::string solver;
  std::string type;
  std::string problem;
  double tolerance = 0.0;
};

struct Settings {
  bool quick = false;
  std::string out_dir = BENCH_PRECISION_DIR;
  std::optional<Cell> cell;
};

// rtol = atol from 1e-15 to `finest`, two points per five decades; quick mode takes two.
std::vector<double> tolerance_sweep(const Settings& s, double finest) {
  if (s.quick) return {1.0e-15, 1.0e-20};
  std::vector<double> sweep;
  for (double exponent = -15.0; exponent >= std::log10(finest) - 1e-9; exponent -= 2.5) {
    sweep.push_back(std::pow(10.0, exponent));
  }
  return sweep;
}

// A problem in T: its right-hand side, interval, initial value and the solution at t1.
template <class T>
struct Case {
  std::string name;
  std::function<void(T, std::span<const T>, std::span<T>)> rhs;
  T t0;
  T t1;
  std::vector<T> y0;
  std::vector<T> exact;
};

template <class T>
Case<T> kepler_case() {
  const closed_form::Problem<T> p = closed_form::kepler<T>(T(0.9), T(0), T(10));
  return {"kepler-0.9", [p](T t, std::span<const T> y, std::span<T> dydt) { p.rhs(p, t, y, dydt); },
          p.t0, p.t1, p.y0(), p.solution(p, p.t1)};
}

template <class T>
auto arenstorf_rhs_of() {
  return [](T, std::span<const T> y, std::span<T> dydt) { arenstorf_rhs(y.data(), dydt.data()); };
}

template <class T>
erk8::BasicOptions<T> options_of(T tolerance) {
  erk8::BasicOptions<T> options;
  options.rtol = tolerance;
  options.atol = tolerance;
  options.max_steps = 100000000;
  return options;
}

// x rounded to T; to the raw __float128 through the wrapper, which holds one.
template <class T>
T narrowed(const Bin50& x) {
  if constexpr (std::is_same_v<T, RawQuad>) {
    return static_cast<Quad>(x).backend().value();
  } else {
    return static_cast<T>(x);
  }
}

// Arenstorf's orbit has no closed form: its reference is erk8's solution in cpp_bin_float_50 at
// a tolerance 1e-4 of the sweep's finest, converted to T.
std::vector<Bin50> arenstorf_reference(double tolerance) {
  const Problem p = arenstorf();
  const std::vector<Bin50> y0(p.y0.begin(), p.y0.end());
  const erk8::BasicResult<Bin50> r = erk8::solve(arenstorf_rhs_of<Bin50>(), Bin50(p.t0),
                                                 Bin50(p.t1), y0, options_of(Bin50(tolerance)));
  if (!r.success()) throw std::runtime_error("arenstorf reference: " + r.message);
  std::printf("arenstorf reference: erk8 in cpp_bin_float_50 at %.0e, %lld steps\n", tolerance,
              static_cast<long long>(r.counts.naccept));
  return r.y;
}

template <class T>
Case<T> arenstorf_case(const std::vector<Bin50>& reference) {
  const Problem p = arenstorf();
  std::vector<T> exact;
  for (const Bin50& x : reference) exact.push_back(narrowed<T>(x));
  return {"arenstorf", arenstorf_rhs_of<T>(), T(p.t0), T(p.t1),
          std::vector<T>(p.y0.begin(), p.y0.end()), exact};
}

// One solve: its counts, its error against the exact solution and its time.
struct Sample {
  std::string type;
  std::string problem;
  std::string solver;
  double tolerance = 0.0;
  double error = NAN;
  std::int64_t evaluations = 0;
  std::int64_t steps = 0;
  double seconds = NAN;
  std::string failure;
};

template <class T>
double error_of(const std::vector<T>& y, const std::vector<T>& exact) {
  return static_cast<double>(closed_form::relative_error<T>(y, exact));
}

// erk8's sample of one solve.
template <class T>
Sample erk8_sample(const std::string& type, const Case<T>& c, double tolerance,
                   const erk8::BasicResult<T>& r, double seconds) {
  return {type, c.name, "erk8", tolerance, error_of(r.y, c.exact), r.counts.nfev,
          r.counts.naccept, seconds, r.success() ? "" : r.message};
}

// erk8 and Odeint on one problem at each tolerance, and erk8 on the raw type of the same
// problem if given, each solve timed once, interleaved; Odeint starts with the step that erk8
// chooses, as bench/ gives the peers for double.
template <class T, class Raw = T>
std::vector<Sample> measure(const std::string& type, const Case<T>& c,
                            const std::vector<double>& tolerances,
                            const std::optional<Case<Raw>>& raw = std::nullopt) {
  std::vector<Sample> samples;
  for (const double tolerance : tolerances) {
    const erk8::BasicOptions<T> options = options_of(T(tolerance));
    std::vector<std::function<void()>> runs;
    erk8::BasicResult<T> ours;
    OdeintRun<T> theirs;
    erk8::BasicResult<Raw> ours_raw;
    runs.push_back([&] { ours = erk8::solve(c.rhs, c.t0, c.t1, c.y0, options); });
    const T first = erk8::Stepper(c.rhs, c.t0, c.t1, c.y0, options).next_step_size();
    runs.push_back(
        [&] { theirs = solve_odeint_rkf78(c.rhs, c.t0, c.t1, c.y0, T(tolerance), first); });
    if (raw) {
      runs.push_back([&] {
        ours_raw = erk8::solve(raw->rhs, raw->t0, raw->t1, raw->y0, options_of(Raw(tolerance)));
      });
    }
    const std::vector<double> seconds = median_seconds(runs, 1, 0.0);
    const std::size_t first_new = samples.size();
    samples.push_back(erk8_sample(type, c, tolerance, ours, seconds[0]));
    samples.push_back({type, c.name, "odeint-rkf78", tolerance, error_of(theirs.y, c.exact),
                       theirs.evaluations, theirs.steps, seconds[1], ""});
    if (raw) samples.push_back(erk8_sample(RAW_TYPE, *raw, tolerance, ours_raw, seconds[2]));
    for (std::size_t i = first_new; i < samples.size(); ++i) {
      const Sample* x = &samples[i];
      std::printf("%-10s %-11s %-13s %8.1e %10.3e %10lld %9lld %10.4f  %s\n", x->type.c_str(),
                  x->problem.c_str(), x->solver.c_str(), x->tolerance, x->error,
                  static_cast<long long>(x->evaluations), static_cast<long long>(x->steps),
                  x->seconds, x->failure.c_str());
    }
    std::fflush(stdout);
  }
  return samples;
}

// The samples of solver in type on like's problem, as error and evaluations or time.
std::vector<WorkPoint> line_of(const std::vector<Sample>& samples, const Sample& like,
                               const std::string& type, const std::string& solver, bool by_time) {
  std::vector<WorkPoint> line;
  for (const Sample& x : samples) {
    if (x.type != type || x.problem != like.problem || x.solver != solver) continue;
    if (x.failure.empty()) line.push_back({x.error, by_time ? x.seconds : double(x.evaluations)});
  }
  return line;
}

std::ofstream open_output(const Settings& s, const std::string& name) {
  std::filesystem::create_directories(s.out_dir);
  const std::string path = s.out_dir + "/" + name;
  std::ofstream out(path);
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

void write_samples(const Settings& s, const std::vector<Sample>& samples) {
  std::ofstream out = open_output(s, "work_precision.csv");
  out << "type,problem,solver,tolerance,error,evaluations,steps,seconds,failure\n";
  char line[256];
  for (const Sample& x : samples) {
    std::snprintf(line, sizeof line, "%s,%s,%s,%.3e,%.6e,%lld,%lld,%.6e,", x.type.c_str(),
                  x.problem.c_str(), x.solver.c_str(), x.tolerance, x.error,
                  static_cast<long long>(x.evaluations), static_cast<long long>(x.steps),
                  x.seconds);
    out << line << '"' << x.failure << "\"\n";
  }
}

// Odeint's evaluations and time over erk8's at each achieved error level both lines enclose;
// erk8 on the raw __float128 against Odeint on the wrapper.
void write_ratios(const Settings& s, const std::vector<Sample>& samples) {
  std::ofstream out = open_output(s, "ratios.csv");
  out << "type,problem,level,evaluation_ratio,time_ratio\n";
  std::printf("\nOdeint rkf78 / erk8 at equal achieved error: evaluations, time\n");
  for (const Sample& x : samples) {
    if (x.solver != "erk8" || x.tolerance != samples.front().tolerance) continue;
    const std::string peer = x.type == RAW_TYPE ? "float128" : x.type;
    std::printf("%-10s %-11s", x.type.c_str(), x.problem.c_str());
    for (int exponent = -15; exponent >= -40; exponent -= 5) {
      const double level = std::pow(10.0, exponent);
      const auto e0 = cost_at_error(line_of(samples, x, x.type, "erk8", false), level);
      const auto e1 = cost_at_error(line_of(samples, x, peer, "odeint-rkf78", false), level);
      const auto t0 = cost_at_error(line_of(samples, x, x.type, "erk8", true), level);
      const auto t1 = cost_at_error(line_of(samples, x, peer, "odeint-rkf78", true), level);
      if (!(e0 && e1 && t0 && t1)) continue;
      std::printf("  1e%d: %.2f, %.2f", exponent, *e1 / *e0, *t1 / *t0);
      char line[128];
      std::snprintf(line, sizeof line, "%s,%s,%.0e,%.4f,%.4f\n", x.type.c_str(), x.problem.c_str(),
                    level, *e1 / *e0, *t1 / *t0);
      out << line;
    }
    std::printf("\n");
  }
}

// Both problems in T, and in Raw too when it is another type (erk8 alone).
template <class T, class Raw = T>
void measure_type(const std::string& type, double finest, const std::vector<Bin50>& reference,
                  const Settings& s, std::vector<Sample>& samples) {
  const std::vector<double> sweep = tolerance_sweep(s, finest);
  const std::vector<Case<T>> cases{arenstorf_case<T>(reference), kepler_case<T>()};
  std::vector<std::optional<Case<Raw>>> raw(cases.size());
  if constexpr (!std::is_same_v<T, Raw>) raw = {arenstorf_case<Raw>(reference), kepler_case<Raw>()};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (Sample& x : measure(type, cases[i], sweep, raw[i])) samples.push_back(std::move(x));
  }
}

// The cell's solve alone. Arenstorf's reference, a long solve, is left out: the initial value
// stands in for it, and no error is shown.
template <class T>
int run_cell(const Cell& cell) {
  const std::vector<Bin50> no_reference(4);
  const Case<T> c =
      cell.problem == "arenstorf" ? arenstorf_case<T>(no_reference) : kepler_case<T>();
  const T tolerance(cell.tolerance);
  std::int64_t evaluations = 0;
  std::int64_t steps = 0;
  if (cell.solver == "erk8") {
    const erk8::BasicResult<T> r = erk8::solve(c.rhs, c.t0, c.t1, c.y0, options_of(tolerance));
    evaluations = r.counts.nfev;
    steps = r.counts.naccept;
  } else if constexpr (!std::is_same_v<T, RawQuad>) {
    const T first = erk8::Stepper(c.rhs, c.t0, c.t1, c.y0, options_of(tolerance)).next_step_size();
    const OdeintRun<T> r = solve_odeint_rkf78(c.rhs, c.t0, c.t1, c.y0, tolerance, first);
    evaluations = r.evaluations;
    steps = r.steps;
  }
  std::printf("%s %s %s %.1e: %lld evaluations, %lld steps\n", cell.solver.c_str(),
              cell.type.c_str(), c.name.c_str(), cell.tolerance,
              static_cast<long long>(evaluations), static_cast<long long>(steps));
  return 0;
}

int run(const Settings& s) {
  if (s.cell) {
    if (s.cell->type == "float128") return run_cell<Quad>(*s.cell);
    if (s.cell->type == RAW_TYPE) return run_cell<RawQuad>(*s.cell);
    return run_cell<Bin50>(*s.cell);
  }
  const double finest_quad = 1.0e-30;
  const double finest_bin50 = 1.0e-40;
  const std::vector<Bin50> reference =
      arenstorf_reference(1.0e-4 * (s.quick ? 1.0e-20 : finest_bin50));
  std::printf("%-10s %-11s %-13s %8s %10s %10s %9s %10s\n", "type", "problem", "solver", "tol",
              "error", "evals", "steps", "time [s]");
  std::vector<Sample> samples;
  measure_type<Quad, RawQuad>("float128", finest_quad, reference, s, samples);
  measure_type<Bin50>("bin50", finest_bin50, reference, s, samples);
  write_samples(s, samples);
  write_ratios(s, samples);
  std::printf("tables written to %s\n", s.out_dir.c_str());
  return 0;
}

}  // namespace

// SOLVER TYPE PROBLEM TOLERANCE of --cell: known names (Odeint cannot take the raw __float128)
// and a positive tolerance.
bool valid_cell(char** words) {
  const std::string solver = words[0], type = words[1], problem = words[2];
  const bool types =
      type == "float128" || type == "bin50" || (type == RAW_TYPE && solver == "erk8");
  return (solver == "erk8" || solver == "odeint-rkf78") && types &&
         (problem == "arenstorf" || problem == "kepler-0.9") && std::atof(words[3]) > 0.0;
}

}  // namespace bench::precision

int main(int argc, char** argv) {
  bench::precision::Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      settings.quick = true;
    } else if (arg == "--out" && i + 1 < argc) {
      settings.out_dir = argv[++i];
    } else if (arg == "--cell" && i + 4 < argc && bench::precision::valid_cell(argv + i + 1)) {
      settings.cell = bench::precision::Cell{argv[i + 1], argv[i + 2], argv[i + 3],
                                             std::atof(argv[i + 4])};
      i += 4;
    } else {
      std::fprintf(stderr,
                   "usage: bench_precision [--quick] [--out DIR]\n"
                   "       bench_precision --cell erk8|odeint-rkf78 float128|__float128|bin50 "
                   "arenstorf|kepler-0.9 TOLERANCE\n");
      return 2;
    }
  }
  try {
    return bench::precision::run(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_precision: %s\n", e.what());
    return 1;
  }
}
