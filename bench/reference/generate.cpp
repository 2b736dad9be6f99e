// Computes the reference solutions of the work-precision problems, independently of the solver
// under test: Boost.Odeint's runge_kutta_fehlberg78, step-size controlled, on 50-digit binary
// floating-point numbers at a tolerance far below the benchmark's sweep. Each problem is solved
// twice, at two tolerances, and the agreement of the two is recorded with the result.
//
// Usage: bench_reference DIR [PROBLEM...]  writes DIR/PROBLEM.tsv for each problem (all four
// when none is named).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "problems.hpp"
#include "reference/multiprecision.hpp"

namespace {

using bench::Real;
using State = bench::RealState;
using Rhs = std::function<void(const Real*, Real*)>;

// The tolerance of the reference and that of the run it is checked against. The chain, of 512
// components, takes looser ones, which still leave its reference far more accurate than the
// sweep's finest results.
struct Tolerances {
  double fine = 1.0e-30;
  double check = 1.0e-26;
};

struct Equations {
  bench::Problem problem;
  Rhs rhs;
  Tolerances tolerances;
};

std::map<std::string, Equations> equations() {
  const auto chain = [](const Real* y, Real* dydt) {
    bench::chain_rhs<Real>(bench::chain_reference_particles, y, dydt);
  };
  return {
      {"oscillator", {bench::oscillator(), bench::oscillator_rhs<Real>, {}}},
      {"arenstorf", {bench::arenstorf(), bench::arenstorf_rhs<Real>, {}}},
      {"pleiades", {bench::pleiades(), bench::pleiades_rhs<Real>, {}}},
      {"chain-256", {bench::chain_256(), chain, {1.0e-22, 1.0e-19}}},
  };
}

struct Run {
  State y;
  std::size_t steps = 0;
  double seconds = 0.0;
};

Run integrate(const Equations& eq, double tolerance) {
  const bench::Problem& p = eq.problem;
  Run run;
  run.y.assign(p.y0.begin(), p.y0.end());
  const auto system = [&](const Real&, const Real* y, Real* dydt) { eq.rhs(y, dydt); };
  const auto start = std::chrono::steady_clock::now();
  run.steps = bench::integrate_reference(system, run.y, p.t0, p.t1, tolerance);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// max_i |a_i - b_i| / max_i |b_i|
Real relative_difference(const State& a, const State& b) {
  Real diff = 0;
  Real size = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = std::max(diff, Real(abs(a[i] - b[i])));
    size = std::max(size, Real(abs(b[i])));
  }
  return diff / size;
}

bool write_reference(const std::string& dir, const std::string& name, const Equations& eq) {
  const double fine_tolerance = eq.tolerances.fine;
  const double check_tolerance = eq.tolerances.check;
  const Run fine = integrate(eq, fine_tolerance);
  const Run check = integrate(eq, check_tolerance);
  const Real agreement = relative_difference(check.y, fine.y);
  const std::string path = dir + "/" + name + ".tsv";
  std::ofstream out(path);
  if (!out) {
    std::cerr << "bench_reference: cannot write " << path << "\n";
    return false;
  }
  out << std::setprecision(3)
      << "# " << name << " at t = " << std::setprecision(17) << eq.problem.t1
      << ": Boost.Odeint runge_kutta_fehlberg78 (controlled) on cpp_bin_float_50\n"
      << std::setprecision(3) << "# tolerance " << fine_tolerance << ": " << fine.steps
      << " steps, " << fine.seconds << " s; tolerance " << check_tolerance << ": "
      << check.steps << " steps, " << check.seconds << " s\n"
      << "# relative max-norm difference of the two: " << agreement.convert_to<double>() << "\n"
      << "index\tvalue\n";
  for (std::size_t i = 0; i < fine.y.size(); ++i) {
    out << i << "\t" << std::setprecision(40) << std::scientific << fine.y[i] << "\n";
    out.unsetf(std::ios::floatfield);
  }
  std::cout << name << ": " << fine.steps << " steps in " << fine.seconds << " s, agreement "
            << agreement.convert_to<double>() << " with the run at " << check_tolerance << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_reference DIR [oscillator|arenstorf|pleiades|chain-256 ...]\n";
    return 2;
  }
  const auto all = equations();
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) {
    for (const auto& entry : all) names.push_back(entry.first);
  }
  for (const auto& name : names) {
    const auto found = all.find(name);
    if (found == all.end()) {
      std::cerr << "bench_reference: unknown problem '" << name << "'\n";
      return 2;
    }
    if (!write_reference(argv[1], name, found->second)) return 1;
  }
  return 0;
}
