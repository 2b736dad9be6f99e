// bench_estimate_cost: the guarded error estimate's evaluations over the combined one's on the
// four problems of bench/run.sh, from evaluation counts alone (no timing), at N tolerances per
// decade from 1e-3 to 1e-13 (default 20). Beside the guarded line it measures the combined
// estimate against itself with every tolerance scaled by 0.95 and by 1.05: where the achieved
// error of a problem jumps from one tolerance to the next (orbits whose final error passes near
// zero), that is how far the measures below move for a line of the same cost.
//
// Per problem and line: the geometric mean of the ratio at equal tolerance, and at equal achieved
// error 1e-6 ... 1e-12 the ratio of two least-squares lines (log evaluations against log error,
// through each sweep) and the ratio interpolated between neighbouring tolerances (as the tables
// of bench_erk8 take it), where both lines reach the level.
//
// Usage: bench_estimate_cost [--per-decade N]   (N from 1 to 100)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure.hpp"
#include "solvers.hpp"

namespace bench {

namespace {

struct Line {
  std::vector<double> errors;
  std::vector<double> evaluations;
};

Line sweep(const Problem& problem, const std::vector<double>& reference, SolveFn solve,
           const std::vector<double>& tolerances, double scale) {
  Line line;
  for (const double tolerance : tolerances) {
    CountedRhs f(problem);
    const Outcome outcome = solve(f, problem, tolerance * scale);
    if (!outcome.failure.empty()) throw std::runtime_error(problem.name + ": " + outcome.failure);
    line.errors.push_back(relative_error(outcome.y, reference));
    line.evaluations.push_back(double(f.count()));
  }
  return line;
}

double mean_log(const std::vector<double>& v) {
  double sum = 0.0;
  for (const double x : v) sum += std::log(x);
  return sum / double(v.size());
}

// The evaluations that the least-squares line of the sweep gives at the achieved error `level`;
// empty outside the errors the sweep reached.
std::optional<double> fitted(const Line& line, double level) {
  double low = INFINITY, high = 0.0;
  for (const double e : line.errors) {
    low = std::min(low, e);
    high = std::max(high, e);
  }
  if (level < low || level > high) return std::nullopt;
  const double slope = loglog_slope(line.errors, line.evaluations);
  return std::exp(mean_log(line.evaluations) +
                  slope * (std::log(level) - mean_log(line.errors)));
}

std::optional<double> interpolated(const Line& line, double level) {
  std::vector<WorkPoint> points;
  for (std::size_t i = 0; i < line.errors.size(); ++i) {
    points.push_back({line.errors[i], line.evaluations[i]});
  }
  return cost_at_error(points, level);
}

void print_ratios(const char* measure, const Line& base, const Line& other,
                  std::optional<double> (*cost)(const Line&, double)) {
  std::printf("  %-13s", measure);
  for (int k = 6; k <= 12; ++k) {
    const double level = std::pow(10.0, -k);
    const auto a = cost(base, level);
    const auto b = cost(other, level);
    if (a && b) {
      std::printf(" %6.3f", *b / *a);
    } else {
      std::printf(" %6s", "-");
    }
  }
  std::printf("\n");
}

void compare(const char* name, const Line& base, const Line& other) {
  std::printf(" %s: at equal tolerance %.3f\n", name,
              std::exp(mean_log(other.evaluations) - mean_log(base.evaluations)));
  std::printf("  %-13s", "error level");
  for (int k = 6; k <= 12; ++k) std::printf("  1e-%02d", k);
  std::printf("\n");
  print_ratios("fitted", base, other, fitted);
  print_ratios("interpolated", base, other, interpolated);
}

int run(int argc, char** argv) {
  int per_decade = 20;
  if (argc == 3 && std::string(argv[1]) == "--per-decade" && std::atoi(argv[2]) >= 1 &&
      std::atoi(argv[2]) <= 100) {
    per_decade = std::atoi(argv[2]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: bench_estimate_cost [--per-decade 1..100]\n");
    return 2;
  }
  std::vector<double> tolerances;
  for (int k = 3 * per_decade; k <= 13 * per_decade; ++k) {
    tolerances.push_back(std::pow(10.0, -double(k) / per_decade));
  }
  std::printf("evaluations over erk8-modern's, %d tolerances per decade\n", per_decade);
  for (const Problem& problem : work_precision_problems()) {
    const std::vector<double> reference = read_reference(
        std::string(BENCH_REFERENCE_DIR) + "/" + problem.name + ".tsv", problem.y0.size());
    const Line base = sweep(problem, reference, solve_modern, tolerances, 1.0);
    std::printf("%s\n", problem.name.c_str());
    compare("erk8-guarded", base, sweep(problem, reference, solve_modern_guarded, tolerances, 1.0));
    compare("erk8-modern, tolerances x 0.95", base,
            sweep(problem, reference, solve_modern, tolerances, 0.95));
    compare("erk8-modern, tolerances x 1.05", base,
            sweep(problem, reference, solve_modern, tolerances, 1.05));
  }
  return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_estimate_cost: %s\n", e.what());
    return 1;
  }
}
