// The benchmark's initial value problems. The right-hand sides are templates on the number type,
// so that the reference generator integrates exactly the same equations in extended precision;
// every constant is a double, so both see the same problem.
#pragma once

#if __has_include(<quadmath.h>)
#include <quadmath.h>
#endif

#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bench {

// sqrt of the right-hand sides' numbers: std's, libquadmath's for raw __float128 (bench/precision
// runs erk8 on it; clang, which builds the fuzz targets with the rest of bench/, finds no
// libquadmath), and a class type's found by argument-dependent lookup.
using std::sqrt;
#if __has_include(<quadmath.h>)
inline __float128 sqrt(__float128 x) { return sqrtq(x); }
#endif

// Relaxation oscillator y1' = y2, y2' = ((1 - y1^2) y2 - y1) / eps.
constexpr double oscillator_eps = 1.0e-3;
template <class T>
void oscillator_rhs(const T* y, T* dydt) {
  dydt[0] = y[1];
  dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / oscillator_eps;
}

// Restricted three-body problem (Earth, Moon, satellite) in the rotating frame; the state is
// (x, y, x', y'). The initial value of Arenstorf's orbit closes after one period.
constexpr double arenstorf_mu = 0.012277471;
constexpr double arenstorf_period = 17.0652165601579625588917206249;
constexpr double arenstorf_vy0 = -2.00158510637908252240537862224;
template <class T>
void arenstorf_rhs(const T* y, T* dydt) {
  const double mu = arenstorf_mu;
  const double mu_earth = 1.0 - mu;
  const T r1sq = (y[0] + mu) * (y[0] + mu) + y[1] * y[1];
  const T r2sq = (y[0] - mu_earth) * (y[0] - mu_earth) + y[1] * y[1];
  const T d1 = r1sq * sqrt(r1sq);
  const T d2 = r2sq * sqrt(r2sq);
  dydt[0] = y[2];
  dydt[1] = y[3];
  dydt[2] = y[0] + 2.0 * y[3] - mu_earth * (y[0] + mu) / d1 - mu * (y[0] - mu_earth) / d2;
  dydt[3] = y[1] - 2.0 * y[2] - mu_earth * y[1] / d1 - mu * y[1] / d2;
}

// Seven bodies in the plane, body i of mass i attracting every other; the state is
// (x1..x7, y1..y7, x1'..x7', y1'..y7').
constexpr int pleiades_bodies = 7;
template <class T>
void pleiades_rhs(const T* y, T* dydt) {
  using std::sqrt;
  constexpr int n = pleiades_bodies;
  const T* x = y;
  const T* z = y + n;
  for (int i = 0; i < 2 * n; ++i) dydt[i] = y[2 * n + i];
  T* ax = dydt + 2 * n;
  T* az = dydt + 3 * n;
  for (int i = 0; i < n; ++i) {
    ax[i] = 0.0;
    az[i] = 0.0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const T dx = x[j] - x[i];
      const T dz = z[j] - z[i];
      const T rsq = dx * dx + dz * dz;
      const T scale = double(j + 1) / (rsq * sqrt(rsq));
      ax[i] += scale * dx;
      az[i] += scale * dz;
    }
  }
}

// A chain of n unit masses between two fixed walls, neighbours joined by springs whose force at
// extension r is r + alpha r^2 + beta r^3 (Fermi-Pasta-Ulam-Tsingou); the state is
// (q1..qn, p1..pn).
constexpr double chain_alpha = 0.25;
constexpr double chain_beta = 1.0;
template <class T>
T chain_spring(const T& r) {
  return r + chain_alpha * r * r + chain_beta * r * r * r;
}
template <class T>
void chain_rhs(int n, const T* y, T* dydt) {
  const T* q = y;
  T* force = dydt + n;
  for (int j = 0; j < n; ++j) dydt[j] = y[n + j];
  T left = chain_spring(q[0]);
  for (int j = 0; j < n; ++j) {
    const T right = chain_spring((j + 1 < n ? q[j + 1] : T(0.0)) - q[j]);
    force[j] = right - left;
    left = right;
  }
}

struct Problem;

// The right-hand side of a problem as a type, so that every solver that takes a callable (the
// modern face, Odeint) inlines the same code, and the state's size where the type fixes it
// (std::dynamic_extent where it does not), so that those solvers get a std::array for it as a
// user of a system of fixed size gives them.
struct Oscillator {
  static constexpr std::size_t size = 2;
  void operator()(const Problem&, double, const double* y, double* dydt) const {
    oscillator_rhs(y, dydt);
  }
};
struct Arenstorf {
  static constexpr std::size_t size = 4;
  void operator()(const Problem&, double, const double* y, double* dydt) const {
    arenstorf_rhs(y, dydt);
  }
};
struct Pleiades {
  static constexpr std::size_t size = 4 * pleiades_bodies;
  void operator()(const Problem&, double, const double* y, double* dydt) const {
    pleiades_rhs(y, dydt);
  }
};
struct Chain {
  static constexpr std::size_t size = std::dynamic_extent;
  int particles = 0;
  void operator()(const Problem&, double, const double* y, double* dydt) const {
    chain_rhs(particles, y, dydt);
  }
};
// A right-hand side known only through Problem::rhs (the DETEST problems).
struct ThroughPointer {
  static constexpr std::size_t size = std::dynamic_extent;
  void operator()(const Problem& problem, double t, const double* y, double* dydt) const;
};
using System = std::variant<ThroughPointer, Oscillator, Arenstorf, Pleiades, Chain>;

// A problem as the solvers see it: f(t, y) into dydt, from t0 to t1 starting at y0. `system`
// evaluates f; `rhs` only for the default system, ThroughPointer.
struct Problem {
  std::string name;
  double t0 = 0.0;
  double t1 = 0.0;
  std::vector<double> y0;
  int particles = 0;  // the chain's length; 0 for the other problems
  void (*rhs)(const Problem& problem, double t, const double* y, double* dydt) = nullptr;
  System system{};
};

inline void ThroughPointer::operator()(const Problem& problem, double t, const double* y,
                                       double* dydt) const {
  problem.rhs(problem, t, y, dydt);
}

inline Problem oscillator() {
  return {"oscillator", 0.0, 2.0, {2.0, 0.0}, 0, nullptr, Oscillator{}};
}

inline Problem arenstorf() {
  return {"arenstorf", 0.0, arenstorf_period, {0.994, 0.0, 0.0, arenstorf_vy0}, 0,
          nullptr, Arenstorf{}};
}

inline Problem pleiades() {
  return {"pleiades", 0.0, 3.0,
          {3.0, 3.0, -1.0, -3.0, 2.0, -2.0, 2.0,     //
           3.0, -3.0, 2.0, 0.0, 0.0, -4.0, 4.0,      //
           0.0, 0.0, 0.0, 0.0, 0.0, 1.75, -1.5,      //
           0.0, 0.0, 0.0, -1.25, 1.0, 0.0, 0.0},
          0, nullptr, Pleiades{}};
}

// The chain starts at rest, displaced by a wave of fixed wavelength, so that the step sizes the
// solvers need do not depend on its length.
inline Problem chain(int particles) {
  Problem p{"chain", 0.0, 100.0, std::vector<double>(2 * std::size_t(particles), 0.0),
            particles, nullptr, Chain{particles}};
  for (int j = 0; j < particles; ++j) p.y0[j] = 0.1 * std::sin(0.5 * (j + 1));
  return p;
}

// The chain of 256 masses (N = 512) as a work-precision problem with a reference solution.
constexpr int chain_reference_particles = 256;
inline Problem chain_256() {
  Problem p = chain(chain_reference_particles);
  p.name = "chain-256";
  return p;
}

// The problems that have a reference solution, in the order of the tables.
inline std::vector<Problem> work_precision_problems() {
  return {oscillator(), arenstorf(), pleiades(), chain_256()};
}

// The problem of that name among problems, or nullptr.
inline const Problem* find_problem(const std::vector<Problem>& problems, const std::string& name) {
  for (const Problem& problem : problems) {
    if (problem.name == name) return &problem;
  }
  return nullptr;
}

}  // namespace bench
