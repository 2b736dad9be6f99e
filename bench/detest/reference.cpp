// Computes the reference solutions of DETEST at t = 20 in 50 digits: the closed form where one
// exists, else Boost.Odeint's runge_kutta_fehlberg78 on cpp_bin_float_50 at rtol = atol = 1e-30.
// Every problem is also integrated at a second tolerance (1e-26 without a closed form, 1e-20
// with one), and the scaled difference max_i |a_i - b_i| / (1 + |b_i|) of the two is recorded:
// for the closed forms it checks the equations and the formula against each other.
//
// Usage: detest_reference FILE   (writes the table "problem, index, value, source")
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

#include "detest/detest.hpp"
#include "reference/multiprecision.hpp"

namespace {

using bench::Real;
using bench::RealState;
using Equations = bench::detest::Equations<Real>;

RealState integrated(const Equations& eq, double tolerance) {
  RealState y(eq.y0.begin(), eq.y0.end());
  bench::integrate_reference(eq.rhs, y, 0.0, bench::detest::t_end, tolerance);
  return y;
}

double scaled_difference(const RealState& a, const RealState& b) {
  Real largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    largest = std::max(largest, Real(abs(a[i] - b[i]) / (1 + abs(b[i]))));
  }
  return largest.convert_to<double>();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: detest_reference FILE\n";
    return 2;
  }
  std::ofstream out(argv[1]);
  if (!out) {
    std::cerr << "detest_reference: cannot write " << argv[1] << "\n";
    return 1;
  }
  out << "# DETEST at t = 20 in 50 digits: closed forms, else Boost.Odeint "
         "runge_kutta_fehlberg78 (controlled) on cpp_bin_float_50 at 1e-30; 'check' is the "
         "scaled difference to a second run (1e-26, or 1e-20 against a closed form)\n"
         "problem\tindex\tvalue\tsource\tcheck\n";
  for (const Equations& eq : bench::detest::equations<Real>()) {
    const auto start = std::chrono::steady_clock::now();
    const bool closed = eq.exact != nullptr;
    const RealState value = closed ? eq.exact(Real(bench::detest::t_end)) : integrated(eq, 1e-30);
    const double check = scaled_difference(integrated(eq, closed ? 1e-20 : 1e-26), value);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << eq.name << (closed ? " closed form" : " integrated") << ", check " << check
              << ", " << seconds << " s" << std::endl;
    for (std::size_t i = 0; i < value.size(); ++i) {
      out << eq.name << '\t' << i << '\t' << std::setprecision(40) << std::scientific << value[i]
          << '\t' << (closed ? "closed" : "rkf78") << '\t' << std::setprecision(3) << check
          << '\n';
      out.unsetf(std::ios::floatfield);
    }
  }
  return 0;
}
