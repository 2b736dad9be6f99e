// bench_detest_local: where the achieved error of a DETEST run comes from. For every solver of
// bench_detest it takes each accepted step's local error: the step's end against the exact flow
// from the step's start (the 50-digit reference integrator at a millionth of the tolerance), in
// the achieved error's weights (max_i |e_i| / (1 + |y_i|)) over the tolerance. It prints the
// largest, the share of steps above the tolerance, their sum (what the achieved error would be if
// the local errors only added up, as where the flow neither damps nor amplifies them) and the
// achieved error at t = 20 over the tolerance: an achieved error far above the sum while each step
// keeps within the tolerance is growth along the flow, which no local control bounds.
//
// Usage: bench_detest_local [PROBLEM...]   (default: B1 B4 D1 ... D5; tolerances 1e-4 ... 1e-12,
//                                           every second decade)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "detest/detest.hpp"
#include "reference/multiprecision.hpp"
#include "solvers.hpp"

namespace bench::detest {

namespace {

const std::vector<std::string> solver_names = {"erk8-modern", "erk8-guarded", "odeint-rkf78",
                                               "gsl-rk8pd"};

struct LocalErrors {
  double largest = 0.0;  // each over the tolerance
  double sum = 0.0;
  int above = 0;  // steps whose local error exceeds the tolerance
};

// The step from (t0, y0) to (t1, y1) against the exact flow from (t0, y0).
double local_error(const Equations<Real>& eq, double t0, const std::vector<double>& y0, double t1,
                   const std::vector<double>& y1, double tolerance) {
  RealState y(y0.begin(), y0.end());
  integrate_reference(eq.rhs, y, t0, t1, 1.0e-6 * tolerance);
  std::vector<double> exact(y.size());
  std::transform(y.begin(), y.end(), exact.begin(), [](const Real& v) { return double(v); });
  return scaled_error(y1, exact) / tolerance;
}

LocalErrors local_errors(const Equations<Real>& eq, const Path& path, double tolerance) {
  LocalErrors errors;
  for (std::size_t k = 0; k + 1 < path.t.size(); ++k) {
    const double e = local_error(eq, path.t[k], path.y[k], path.t[k + 1], path.y[k + 1], tolerance);
    errors.largest = std::max(errors.largest, e);
    errors.sum += e;
    if (e > 1.0) ++errors.above;
  }
  return errors;
}

void report(const Problem& problem, const Equations<Real>& eq, const std::vector<double>& ref,
            double tolerance) {
  for (const std::string& solver : solver_names) {
    Path path;
    CountedRhs f(problem, &path);
    const Outcome outcome = find_solver(solver)->solve(f, problem, tolerance);
    if (!outcome.failure.empty()) throw std::runtime_error(solver + ": " + outcome.failure);
    if (path.t.front() != problem.t0 || path.t.back() != problem.t1 || path.y.back() != outcome.y) {
      throw std::runtime_error(solver + " on " + problem.name + ": the path misses an end");
    }
    const LocalErrors errors = local_errors(eq, path, tolerance);
    const std::size_t steps = path.t.size() - 1;
    std::printf("%-3s %7.0e %-13s %6zu %10.3g %8.1f%% %10.3g %10.3g\n", problem.name.c_str(),
                tolerance, solver.c_str(), steps, errors.largest,
                100.0 * errors.above / double(steps), errors.sum,
                scaled_error(outcome.y, ref) / tolerance);
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) names = {"B1", "B4", "D1", "D2", "D3", "D4", "D5"};
  const References refs = read_references(BENCH_DETEST_REFERENCE);
  const std::vector<Problem> all = problems();
  const std::vector<Equations<Real>> real_equations = equations<Real>();
  std::printf("%-3s %7s %-13s %6s %10s %9s %10s %10s\n", "", "tol", "solver", "steps",
              "max local", "deceived", "sum local", "achieved");
  for (const std::string& name : names) {
    const auto at = std::find_if(all.begin(), all.end(), [&](const Problem& p) { return p.name == name; });
    if (at == all.end()) throw std::runtime_error("no DETEST problem " + name);
    const std::size_t index = std::size_t(at - all.begin());
    for (int k = 4; k <= 12; k += 2) {
      report(*at, real_equations[index], refs.at(name), std::pow(10.0, -k));
    }
  }
  return 0;
}

}  // namespace

}  // namespace bench::detest

int main(int argc, char** argv) {
  try {
    return bench::detest::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_detest_local: %s\n", e.what());
    return 1;
  }
}
