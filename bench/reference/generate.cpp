// Computes the reference solutions of the work-precision problems: erk8's modern face on 50-digit
// binary floating-point numbers (cpp_bin_float_50), at a tolerance far below the benchmark's
// sweep in double, so that its own error is far below the errors it measures. Each problem is
// solved twice, at two tolerances, and the agreement of the two is recorded with the result.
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
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <erk8/erk8.hpp>

#include "problems.hpp"

namespace {

using Real = boost::multiprecision::cpp_bin_float_50;
using State = std::vector<Real>;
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
  const auto rhs = [&eq](Real, std::span<const Real> y, std::span<Real> dydt) {
    eq.rhs(y.data(), dydt.data());
  };
  erk8::BasicOptions<Real> options;
  options.rtol = Real(tolerance);
  options.atol = Real(tolerance);
  options.max_steps = 100000000;
  const auto start = std::chrono::steady_clock::now();
  erk8::BasicResult<Real> result =
      erk8::solve(rhs, Real(p.t0), Real(p.t1), State(p.y0.begin(), p.y0.end()), options);
  if (!result.success()) throw std::runtime_error(p.name + ": " + result.message);
  return {std::move(result.y), std::size_t(result.counts.naccept),
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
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
      << ": erk8 (modern face) on cpp_bin_float_50\n"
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
    try {
      if (!write_reference(argv[1], name, found->second)) return 1;
    } catch (const std::runtime_error& e) {
      std::cerr << "bench_reference: " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
